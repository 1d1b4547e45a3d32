// The hand-tuned members of the fast RGBA render tables: Color3f, Color4f,
// the deferring Normal3f and TexCoord2f, and Vertex3f in the forms of
// variants 0 to 3, each with its pointer form.  The thread-safe tables hold
// the twins of the general forms instead.
//
// They differ from the general forms in what they send: the texture-
// carrying vertices send s and t only (the adapter's r is left as it was),
// and in the builds whose traits say so (kVertexNormalSendsW) the position-
// and-normal vertex sends w = 1.0 explicitly.
//
// The vertex members' common path (no pending colour) is written in
// assembly: it finds the context relative to its own address, tests the
// pending bit, stores header and words and tests the limit, with no call and
// no register saved.  Everything else - a pending colour, a full buffer - is
// C++ reached by a tail jump.
#include "core/thread_state.h"
#include "cpu_target.h"
#include "immediate/color.h"
#include "immediate/emit.h"
#include "immediate/immediate.h"
#include "immediate/tex_coord.h"

#include <cstddef>

namespace {

// Builds whose processor has SSE registers to move four words at once.
constexpr bool kMovesWithSse = kCpu.blockCopy == BlockCopy::Sse;

enum class Form { v, vn, vt, vnt };

struct Layout {
    uint32_t header;
    uint32_t words;  // header included
};

// The packet without and with a pending colour.
constexpr Layout layout(Form f, bool pending)
{
    uint32_t t = vtx::ST;
    switch (f) {
    case Form::v: return pending ? Layout{vertexHeader(vtx::XYZ | vtx::RGB), 7} : Layout{vertexHeader(vtx::XYZ), 4};
    case Form::vn:
        if (pending)
            return {vertexHeader(vtx::XYZ | vtx::RGB | vtx::Normal), 10};
        return kVertexNormalSendsW ? Layout{vertexHeader(vtx::XYZW | vtx::Normal), 8}
                                   : Layout{vertexHeader(vtx::XYZ | vtx::Normal), 7};
    case Form::vt:
        return pending ? Layout{vertexHeader(vtx::XYZ | t | vtx::RGB), 9} : Layout{vertexHeader(vtx::XYZ | t), 6};
    case Form::vnt:
        return pending ? Layout{vertexHeader(vtx::XYZ | t | vtx::RGB | vtx::Normal), 12}
                       : Layout{vertexHeader(vtx::XYZ | t | vtx::Normal), 9};
    }
    return {};
}
static_assert(layout(Form::vt, false).header == 0x30000067 && layout(Form::vnt, true).header == 0x3000FC67);
static_assert(layout(Form::vn, true).header == 0x3000FC07 && layout(Form::vnt, false).words == 9);
static_assert(layout(Form::vnt, true).words <= kMaxTestAfterWords);

// The whole job in C++: the pending-colour packet and the flush.
template <Form F>
void vertexWithColor(const uint32_t (&xyz)[3])
{
    GLContext* gc = glCurrentGC;
    CurrentState& cur = gc->current;
    bool pending = cur.colorTag & colorPending;
    cur.colorTag &= ~colorPending;
    uint32_t* w = gc->cmd.writePointer;
    *w++ = layout(F, pending).header;
    w = copyWords(w, xyz, 3);
    if (F == Form::vn && !pending && kVertexNormalSendsW)
        *w++ = kOneBits;
    if (F == Form::vt || F == Form::vnt)
        w = copyWords(w, cur.texCoord[0], 2);
    if (pending)
        w = copyWords(w, cur.color, 3);
    if (F == Form::vn || F == Form::vnt)
        w = copyWords(w, cur.normal, 3);
    kxCommitWords(gc, w);
}

}  // namespace

// Targets of the assembly's tail jumps: same arguments as the member.
#define KX_HAND_TUNED_FALLBACK(form)                                                                         \
    extern "C" [[gnu::visibility("hidden")]] void kxVertex3fWithColor_##form(GLfloat x, GLfloat y, GLfloat z) \
    {                                                                                                        \
        const uint32_t c[3] = {floatBits(x), floatBits(y), floatBits(z)};                                   \
        vertexWithColor<Form::form>(c);                                                                      \
    }                                                                                                        \
    extern "C" [[gnu::visibility("hidden")]] void kxVertex3fvWithColor_##form(const GLfloat* v)             \
    {                                                                                                        \
        const uint32_t c[3] = {floatBits(v[0]), floatBits(v[1]), floatBits(v[2])};                          \
        vertexWithColor<Form::form>(c);                                                                      \
    }
KX_HAND_TUNED_VERTEX_FORMS(KX_HAND_TUNED_FALLBACK)

extern "C" [[gnu::visibility("hidden")]] void kxFlushAfterVertex()
{
    _glUQUpdateFlushPollGC(glCurrentGC);
}

// The address of the instruction after the call, for finding kxCurrentGC.
asm(".pushsection .text\n"
    "\t.p2align 4\n"
    "\t.type kx_pc_thunk_ecx, @function\n"
    "kx_pc_thunk_ecx:\n"
    "\tmovl (%esp), %ecx\n"
    "\tret\n"
    "\t.size kx_pc_thunk_ecx, .-kx_pc_thunk_ecx\n"
    "\t.popsection");

// Assembly pieces.  eax holds the context, ecx the write pointer, edx and
// xmm0-xmm2 are scratch.  The four-word SSE stores may write one word past
// the packet, inside the slack behind limit; the next packet overwrites it.
// The context is found relative to label 1, whose address the thunk
// returns or (processors without a return stack) the pop takes.
#define KX_ASM_FIND_CONTEXT_THUNK "call kx_pc_thunk_ecx\n1:\t"
#define KX_ASM_FIND_CONTEXT_POP "call 1f\n1:\tpopl %%ecx\n\t"
#define KX_ASM_FIND_CONTEXT(pc)                                                                              \
    KX_ASM_FIND_CONTEXT_##pc "movl kxCurrentGC-1b(%%ecx), %%eax\n\t"                                          \
                             "testb %[pending], %c[tag](%%eax)\n\t"
#define KX_ASM_WRITE_POINTER "movl %c[wp](%%eax), %%ecx\n\t"
#define KX_ASM_XYZ_VALUES_SSE "movups 4(%%esp), %%xmm0\n\tmovups %%xmm0, 4(%%ecx)\n\t"
#define KX_ASM_XYZ_VALUES_INT                                                                                \
    "movl 4(%%esp), %%edx\n\tmovl %%edx, 4(%%ecx)\n\t"                                                       \
    "movl 8(%%esp), %%edx\n\tmovl %%edx, 8(%%ecx)\n\t"                                                       \
    "movl 12(%%esp), %%edx\n\tmovl %%edx, 12(%%ecx)\n\t"
// Through the pointer: exactly three words, never past the caller's array,
// after the build's hint for what the caller reads next.
#define KX_ASM_PREFETCH_NoHint ""
#define KX_ASM_PREFETCH_NonTemporal "prefetchnta 44(%%eax)\n\t"
#define KX_ASM_PREFETCH_ThreeDNow "prefetch 112(%%eax)\n\t"
#define KX_ASM_XYZ_POINTER_SSE                                                                               \
    "movlps (%%eax), %%xmm0\n\tmovlps %%xmm0, 4(%%ecx)\n\t"                                                  \
    "movl 8(%%eax), %%edx\n\tmovl %%edx, 12(%%ecx)\n\t"
#define KX_ASM_XYZ_POINTER_INT                                                                               \
    "movl (%%eax), %%edx\n\tmovl %%edx, 4(%%ecx)\n\t"                                                        \
    "movl 4(%%eax), %%edx\n\tmovl %%edx, 8(%%ecx)\n\t"                                                       \
    "movl 8(%%eax), %%edx\n\tmovl %%edx, 12(%%ecx)\n\t"
#define KX_ASM_W_ONE(at) "movl $0x3f800000, " at "(%%ecx)\n\t"
#define KX_ASM_NORMAL_SSE(at) "movups %c[normal](%%eax), %%xmm1\n\tmovups %%xmm1, " at "(%%ecx)\n\t"
#define KX_ASM_NORMAL_INT(at0, at1, at2)                                                                     \
    "movl %c[normal](%%eax), %%edx\n\tmovl %%edx, " at0 "(%%ecx)\n\t"                                        \
    "movl 4+%c[normal](%%eax), %%edx\n\tmovl %%edx, " at1 "(%%ecx)\n\t"                                      \
    "movl 8+%c[normal](%%eax), %%edx\n\tmovl %%edx, " at2 "(%%ecx)\n\t"
#define KX_ASM_ST_SSE "movlps %c[tex](%%eax), %%xmm2\n\tmovlps %%xmm2, 16(%%ecx)\n\t"
#define KX_ASM_ST_INT                                                                                        \
    "movl %c[tex](%%eax), %%edx\n\tmovl %%edx, 16(%%ecx)\n\t"                                                \
    "movl 4+%c[tex](%%eax), %%edx\n\tmovl %%edx, 20(%%ecx)\n\t"
// Header, new write pointer stored and compared with limit; the moves
// after the compare leave the flags alone.
#define KX_ASM_COMMIT                                                                                        \
    "movl %[header], (%%ecx)\n\t"                                                                            \
    "leal %c[bytes](%%ecx), %%edx\n\t"                                                                       \
    "movl %%edx, %c[wp](%%eax)\n\t"                                                                          \
    "cmpl %c[limit](%%eax), %%edx\n\t"
#define KX_ASM_RETURN "jae kxFlushAfterVertex\n\tret\n\t"

#define KX_ASM_OPERANDS(form)                                                                                \
    : : [pending] "i"(colorPending), [tag] "i"(offsetof(GLContext, current.colorTag)),                 \
        [wp] "i"(offsetof(GLContext, cmd.writePointer)), [limit] "i"(offsetof(GLContext, cmd.limit)),        \
        [normal] "i"(offsetof(GLContext, current.normal)), [tex] "i"(offsetof(GLContext, current.texCoord)), \
        [header] "i"(layout(Form::form, false).header), [bytes] "i"(4 * layout(Form::form, false).words)

// Value forms copy the position first: its four-word store is then
// overwritten by whatever follows it.  Pointer forms copy it last, after
// the compare, with the pointer in the context's register.  isa is SSE or
// INT, attributes names the words behind x, y, z, hint the prefetch of the
// pointer forms.
#define KX_ASM_VALUE_FORM(form, attributes, isa, hint, pc)                                                   \
    asm(KX_ASM_FIND_CONTEXT(pc) "jne kxVertex3fWithColor_" #form "\n\t" KX_ASM_WRITE_POINTER                \
            KX_ASM_XYZ_VALUES_##isa KX_ASM_ATTRIBUTES_##attributes##_##isa KX_ASM_COMMIT KX_ASM_RETURN       \
                KX_ASM_OPERANDS(form))
#define KX_ASM_POINTER_FORM(form, attributes, isa, hint, pc)                                                 \
    asm(KX_ASM_FIND_CONTEXT(pc) "jne kxVertex3fvWithColor_" #form "\n\t" KX_ASM_WRITE_POINTER               \
            KX_ASM_ATTRIBUTES_##attributes##_##isa KX_ASM_COMMIT "movl 4(%%esp), %%eax\n\t"                   \
                KX_ASM_PREFETCH_##hint KX_ASM_XYZ_POINTER_##isa KX_ASM_RETURN KX_ASM_OPERANDS(form))
#define KX_ASM_FOR_PC(shape, form, attributes, isa, hint)                                                    \
    if constexpr (kCpu.returnStack)                                                                          \
        shape(form, attributes, isa, hint, THUNK);                                                           \
    else                                                                                                     \
        shape(form, attributes, isa, hint, POP);
#define KX_ASM_FOR_HINT(shape, form, attributes, isa)                                                        \
    if constexpr (kCpu.emitterHint == PrefetchHint::NonTemporal) {                                           \
        KX_ASM_FOR_PC(shape, form, attributes, isa, NonTemporal)                                             \
    } else if constexpr (kCpu.emitterHint == PrefetchHint::ThreeDNow) {                                      \
        KX_ASM_FOR_PC(shape, form, attributes, isa, ThreeDNow)                                               \
    } else {                                                                                                 \
        KX_ASM_FOR_PC(shape, form, attributes, isa, NoHint)                                                  \
    }
#define KX_ASM_FOR_BUILD(shape, form, attributes)                                                            \
    if constexpr (kMovesWithSse) {                                                                           \
        KX_ASM_FOR_HINT(shape, form, attributes, SSE)                                                        \
    } else {                                                                                                 \
        KX_ASM_FOR_HINT(shape, form, attributes, INT)                                                        \
    }

// Attribute words of each form behind x, y, z (word offsets 4 and up).
#define KX_ASM_ATTRIBUTES_v_SSE ""
#define KX_ASM_ATTRIBUTES_v_INT ""
#define KX_ASM_ATTRIBUTES_vt_SSE KX_ASM_ST_SSE
#define KX_ASM_ATTRIBUTES_vt_INT KX_ASM_ST_INT
#define KX_ASM_ATTRIBUTES_vnt_SSE KX_ASM_ST_SSE KX_ASM_NORMAL_SSE("24")
#define KX_ASM_ATTRIBUTES_vnt_INT KX_ASM_ST_INT KX_ASM_NORMAL_INT("24", "28", "32")
#define KX_ASM_ATTRIBUTES_vnw_SSE KX_ASM_W_ONE("16") KX_ASM_NORMAL_SSE("20")
#define KX_ASM_ATTRIBUTES_vnw_INT KX_ASM_W_ONE("16") KX_ASM_NORMAL_INT("20", "24", "28")
#define KX_ASM_ATTRIBUTES_vn_SSE KX_ASM_NORMAL_SSE("16")
#define KX_ASM_ATTRIBUTES_vn_INT KX_ASM_NORMAL_INT("16", "20", "24")

// The position-and-normal form differs between builds in its words.
#define KX_ASM_FORM_BODY(shape, form)                                                                        \
    if constexpr (Form::form != Form::vn) {                                                                  \
        KX_ASM_FOR_BUILD(shape, form, form)                                                                  \
    } else if constexpr (kVertexNormalSendsW) {                                                              \
        KX_ASM_FOR_BUILD(shape, vn, vnw)                                                                     \
    } else {                                                                                                 \
        KX_ASM_FOR_BUILD(shape, vn, vn)                                                                      \
    }

#define KX_DEFINE_HAND_TUNED_VERTEX(form)                                                                    \
    [[gnu::naked]] void _rin_Vertex3f_##form##_asm(GLfloat, GLfloat, GLfloat)                                \
    {                                                                                                        \
        KX_ASM_FORM_BODY(KX_ASM_VALUE_FORM, form)                                                            \
    }                                                                                                        \
    [[gnu::naked]] void _rin_Vertex3fv_##form##_asm(const GLfloat*)                                          \
    {                                                                                                        \
        KX_ASM_FORM_BODY(KX_ASM_POINTER_FORM, form)                                                          \
    }
KX_HAND_TUNED_VERTEX_FORMS(KX_DEFINE_HAND_TUNED_VERTEX)

// --- attribute members: C++ ----------------------------------------------

namespace {

// The build's hint for what the caller of a pointer form reads next.
inline void prefetchAhead(const GLfloat* v)
{
    const char* p = reinterpret_cast<const char*>(v);
    if constexpr (kCpu.emitterHint == PrefetchHint::NonTemporal)
        prefetchHint<PrefetchHint::NonTemporal>(p + 44);
    else if constexpr (kCpu.emitterHint == PrefetchHint::ThreeDNow)
        prefetchHint<PrefetchHint::ThreeDNow>(p + 112);
}

inline void color3(uint32_t r, uint32_t g, uint32_t b)
{
    GLContext* gc = glCurrentGC;
    CurrentState& cur = gc->current;
    Word* color = wordsOf(cur.color);
    if (!adapterAlphaIsOne(gc)) {
        // GL's alpha of 1.0 goes to the adapter with the colour.
        uint32_t* w = gc->cmd.writePointer;
        color[0] = w[1] = r;
        color[1] = w[2] = g;
        color[2] = w[3] = b;
        color[3] = w[4] = kOneBits;
        w[0] = kColor4Header;
        cur.colorTag = kColor4Tag;
        gc->tail.arrayDrawnAttributes &= ~kArrayDrawnColor;
        kxCommitWords(gc, w + 5);
        return;
    }
    color[0] = r;
    color[1] = g;
    color[2] = b;
    cur.colorTag = kColor3Tag;
}

inline void color4(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    GLContext* gc = glCurrentGC;
    Word* color = wordsOf(gc->current.color);
    uint32_t* w = gc->cmd.writePointer;
    gc->cmd.writePointer = w + 5;
    gc->current.colorTag = kColor4Tag;
    w[0] = kColor4Header;
    color[0] = w[1] = r;
    color[1] = w[2] = g;
    color[2] = w[3] = b;
    color[3] = w[4] = a;
    if (w + 5 >= gc->cmd.limit)
        _glUQUpdateFlushPollGC(gc);
}

inline void normalDefer(uint32_t x, uint32_t y, uint32_t z)
{
    CurrentState& cur = glCurrentGC->current;
    Word* n = wordsOf(cur.normal);
    n[0] = x;
    n[1] = y;
    n[2] = z;
    cur.normalPending = 1;
}

// The coordinate that cannot wait; it takes the setter's own arguments so
// that the setter reaches it by a jump.
[[gnu::noinline]] void texCoordAtOnce(uint32_t s, uint32_t t)
{
    const uint32_t c[2] = {s, t};
    sendDeferredTexCoord(glCurrentGC, c);
}

inline void texCoordDefer(uint32_t s, uint32_t t)
{
    GLContext* gc = glCurrentGC;
    if (deferredCoordinateNeedsItsPacket(gc)) [[unlikely]]
        return texCoordAtOnce(s, t);
    CurrentState& cur = gc->current;
    Word* tc = wordsOf(cur.texCoord[0]);
    tc[0] = s;
    tc[1] = t;
    tc[2] = kZeroBits;
    tc[3] = kOneBits;
    cur.texCoordPending = 1;
}

}  // namespace

void _rinv_Color3f_RGB_asm(GLfloat r, GLfloat g, GLfloat b) { color3(floatBits(r), floatBits(g), floatBits(b)); }
void _rinv_Color3fv_RGB_asm(const GLfloat* v)
{
    prefetchAhead(v);
    color3(floatBits(v[0]), floatBits(v[1]), floatBits(v[2]));
}
void _rinv_Color4f_RGB_asm(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    color4(floatBits(r), floatBits(g), floatBits(b), floatBits(a));
}
void _rinv_Color4fv_RGB_asm(const GLfloat* v)
{
    prefetchAhead(v);
    color4(floatBits(v[0]), floatBits(v[1]), floatBits(v[2]), floatBits(v[3]));
}
void _rinv_NormalDefer3f_asm(GLfloat x, GLfloat y, GLfloat z) { normalDefer(floatBits(x), floatBits(y), floatBits(z)); }
void _rinv_NormalDefer3fv_asm(const GLfloat* v)
{
    prefetchAhead(v);
    normalDefer(floatBits(v[0]), floatBits(v[1]), floatBits(v[2]));
}
void _rinv_TexCoordDefer2f_asm(GLfloat s, GLfloat t) { texCoordDefer(floatBits(s), floatBits(t)); }
void _rinv_TexCoordDefer2fv_asm(const GLfloat* v)
{
    prefetchAhead(v);
    texCoordDefer(floatBits(v[0]), floatBits(v[1]));
}
