// Executing lists: CallList and CallLists, and the executor that replays a
// list's items through the execute table.
#include "dlist/executor.h"

#include "core/error.h"
#include "dlist/array_items.h"
#include "dlist/bounding_volumes.h"
#include "dlist/hw_items.h"
#include "dlist/image_items.h"
#include "dlist/list_items.h"
#include "dlist/name_space.h"
#include "proc_functions.h"
#include "state/spin_lock.h"

#include <tuple>
#include <type_traits>

namespace {

constexpr int32_t kMaxListNesting = 64;

ProcTable* executeTable(GLContext* gc) { return *gc->tables.executeTableCell; }

// One argument of an execute-table call, read from the payload the way the
// compile entries store it: one byte for the one-byte types (flags), a
// word for the others up to four bytes (16-bit values in its low half),
// eight bytes for a double; an array argument is a pointer into the
// payload and ends the arguments the payload holds by value.
template <class T>
T takeArgument(const uint8_t*& p)
{
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(p);
    } else if constexpr (sizeof(T) == 1 || sizeof(T) == 8) {
        T v;
        std::memcpy(&v, p, sizeof(T));
        p += sizeof(T);
        return v;
    } else if constexpr (std::is_floating_point_v<T>) {
        T v;
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    } else {
        const uint32_t w = loadWord(p);
        p += 4;
        return static_cast<T>(w);
    }
}

template <class Fn>
struct PayloadCall;

template <class... A>
struct PayloadCall<void (*)(GLContext*, A...)> {
    template <auto Member>
    static void run(GLContext* gc, [[maybe_unused]] const uint8_t* p)
    {
        std::tuple<A...> args{takeArgument<A>(p)...};  // braces: read in order
        std::apply([&](A... a) { (executeTable(gc)->*Member)(gc, a...); }, args);
    }
};

template <class... A>
struct PayloadCall<void (*)(A...)> {
    template <auto Member>
    static void run(GLContext* gc, [[maybe_unused]] const uint8_t* p)
    {
        std::tuple<A...> args{takeArgument<A>(p)...};
        std::apply([&](A... a) { (executeTable(gc)->*Member)(a...); }, args);
    }
};

template <auto Member>
void execCall(GLContext* gc, const uint8_t* payload)
{
    using Fn = std::remove_cvref_t<decltype(std::declval<ProcTable>().*Member)>;
    PayloadCall<Fn>::template run<Member>(gc, payload);
}

void execNothing(GLContext*, const uint8_t*) {}

// A nested list: one level deeper, at most kMaxListNesting levels in all.
template <class F>
void nested(GLContext* gc, F run)
{
    if (++gc->list.listNesting < kMaxListNesting)
        run();
    else
        _glSetError(gc, GL_INVALID_OPERATION);
    --gc->list.listNesting;
}

void execCallList(GLContext* gc, const uint8_t* payload)
{
    nested(gc, [&] { ExecuteList(gc, loadWord(payload)); });
}

void execCallLists(GLContext* gc, const uint8_t* payload)
{
    nested(gc, [&] { ExecuteListArray(gc, GLsizei(loadWord(payload)), loadWord(payload + 4), payload + 8); });
}

void execRectfv(GLContext* gc, const uint8_t* payload)
{
    const auto* v = reinterpret_cast<const GLfloat*>(payload);
    executeTable(gc)->Rectfv(gc, v, v + 2);
}

// The equation's four doubles come first, the plane after them.
void execClipPlane(GLContext* gc, const uint8_t* payload)
{
    executeTable(gc)->ClipPlane(gc, loadWord(payload + 32), reinterpret_cast<const GLdouble*>(payload));
}

// The item's descriptor is rewritten in place when its streams move into
// AGP memory at its first execution.
template <int Tree>
void execHardwareDraw(GLContext* gc, const uint8_t* payload)
{
    _glle_MultiDrawArraysHW(gc, reinterpret_cast<HWMultiDrawDescriptor*>(const_cast<uint8_t*>(payload)), Tree);
}

void execError(GLContext* gc, const uint8_t* payload) { _glSetError(gc, loadWord(payload)); }

// n, the n names, the n priorities.
void execPrioritizeTextures(GLContext* gc, const uint8_t* payload)
{
    const GLsizei n = GLsizei(loadWord(payload));
    const auto* names = reinterpret_cast<const GLuint*>(payload + 4);
    executeTable(gc)->PrioritizeTextures(gc, n, names, reinterpret_cast<const GLclampf*>(names + n));
}

using ItemExecutor = void (*)(GLContext*, const uint8_t*);

#define KX_EXEC_CALL(slot) execCall<&ProcTable::slot>
constexpr ItemExecutor kItemExecutors[kListOpcodes] = {
#define KX_LIST_OP(op, name, exec, scan, box, region) exec,
#include "dlist/list_ops.def"
};
#undef KX_EXEC_CALL

// The name of entry i of a CallLists array.
GLuint listName(GLenum type, const uint8_t* names, GLsizei i, GLuint base)
{
    const uint8_t* p;
    switch (type) {
    case GL_BYTE: return GLuint(int8_t(names[i])) + base;
    case GL_UNSIGNED_BYTE: return names[i] + base;
    case GL_SHORT: {
        int16_t v;
        std::memcpy(&v, names + 2 * i, 2);
        return GLuint(v) + base;
    }
    case GL_UNSIGNED_SHORT: {
        uint16_t v;
        std::memcpy(&v, names + 2 * i, 2);
        return v + base;
    }
    case GL_INT:
    case GL_UNSIGNED_INT: return loadWord(names + 4 * i) + base;
    case GL_FLOAT: {
        float v;
        std::memcpy(&v, names + 4 * i, 4);
        // Truncated toward zero; a name beyond the 32-bit range wraps.
        return GLuint(int64_t(v + float(base)));
    }
    case GL_2_BYTES: p = names + 2 * i; return (p[0] << 8 | p[1]) + base;
    case GL_3_BYTES: p = names + 3 * i; return (p[0] << 16 | p[1] << 8 | p[2]) + base;
    case GL_4_BYTES: p = names + 4 * i; return (uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]) + base;
    default: return 0;
    }
}

}  // namespace

// The type is checked first, whatever n is (an empty call with a bad
// type is refused too).
int _icd_glCallLists_size(GLsizei n, GLenum type)
{
    int bytesEach;
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: bytesEach = 1; break;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_2_BYTES: bytesEach = 2; break;
    case GL_3_BYTES: bytesEach = 3; break;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
    case GL_4_BYTES: bytesEach = 4; break;
    default: return -GL_INVALID_ENUM;
    }
    return n < 0 ? -GL_INVALID_VALUE : bytesEach * n;
}

void ExecuteList(GLContext* gc, GLuint name)
{
    const DisplayList* list = kxFindList(gc->list.listSharedState, name);
    if (!list || list->size == 0)
        return;
    for (const ListBlock* b = list->firstBlock; b; b = b->next) {
        const uint8_t* p = b->items();
        const uint8_t* end = p + b->used;
        // The octagon test and the jump choose the next item themselves; a
        // target at or past the block's end continues with the next block.
        while (p < end) {
            const uint32_t word = loadWord(p);
            const uint32_t op = word & 0xff;
            const uint8_t* payload = p + ((word & kLongItem) ? 8 : 4);
            const uint8_t* next = p + itemBytes(p);
            if (op == kOpOctagonTest) [[unlikely]]
                next = _glle_OctagonTest(gc, payload, next);
            else if (op == kOpJump) [[unlikely]]
                next = _glle_Jump(gc, payload);
            else if (op < kListOpcodes)
                kItemExecutors[op](gc, payload);
            p = next;
        }
    }
}

void ExecuteListArray(GLContext* gc, GLsizei n, GLenum type, const void* lists)
{
    if (_icd_glCallLists_size(n, type) == -GL_INVALID_ENUM) {
        _glSetError(gc, GL_INVALID_ENUM);
        return;
    }
    const GLuint base = gc->listBase.listBase;
    const auto* names = static_cast<const uint8_t*>(lists);
    for (GLsizei i = 0; i < n; ++i)
        ExecuteList(gc, listName(type, names, i, base));
}

void inv_CallList(GLContext* gc, GLuint list)
{
    gc->list.listNesting = 0;
    SpinReadHold hold(kxListLock(gc->list.listSharedState));
    ExecuteList(gc, list);
}

void inv_CallLists(GLContext* gc, GLsizei n, GLenum type, const GLvoid* lists)
{
    if (const int bytes = _icd_glCallLists_size(n, type); bytes < 0) {
        _glSetError(gc, GLenum(-bytes));
        return;
    }
    if (n == 0)
        return;
    gc->list.listNesting = 0;
    SpinReadHold hold(kxListLock(gc->list.listSharedState));
    ExecuteListArray(gc, n, type, lists);
}
