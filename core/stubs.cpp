/*
 * Turns the signature and slot lists into code by including them under local macro definitions:
 * first the stub bodies, then the table of no-ops, last a compile-time check that ties the two
 * lists together. Kind A stubs have no context parameter and look the context up, while kind C
 * stubs are handed theirs.
 */
#include "core/stubs.h"

#include "context.h"
#include "core/error.h"
#include "core/thread_state.h"

namespace {

// The zero answer of a stub: nothing, 0, GL_FALSE or a null pointer.
template <class R>
inline R zeroResult()
{
    // Value-initialization is also legal for void, so one template serves the stubs that return
    // nothing.
    return R();
}

}  // namespace

// The lookup without election lets a stub record its error without building dispatch tables as a
// side effect.
#define KX_STUB_DEF_A(sig, ret, types)                               \
    ret Nop##sig##_APIENTRY types { return zeroResult<ret>(); }      \
    ret InvalidOp##sig##_APIENTRY types                              \
    {                                                                \
        _glSetError(kxCurrentContextNoElect(), GL_INVALID_OPERATION); \
        return zeroResult<ret>();                                    \
    }
// The comma appears only when parameters follow: () becomes (GLContext*), and (GLint) becomes
// (GLContext*, GLint).
#define KX_STUB_UNNAMED_GC(...) (GLContext* __VA_OPT__(, ) __VA_ARGS__)
#define KX_STUB_DEF_C(sig, ret, types)                                   \
    ret Nop##sig KX_STUB_UNNAMED_GC types { return zeroResult<ret>(); }  \
    ret InvalidOp##sig KX_WITH_GC_PARAMS types                           \
    {                                                                    \
        _glSetError(gc, GL_INVALID_OPERATION);                           \
        return zeroResult<ret>();                                        \
    }
#define KX_STUB(sig, kind, ret, types) KX_STUB_DEF_##kind(sig, ret, types)
// Stub parameters are unnamed and never read.
#include "stub_signatures.def"

#define KX_ATTRIBUTE_STUB_DEF(code)                          \
    void Noop_##code(GLContext*, const GLfloat*) {}          \
    void InvalidOp_##code(GLContext* gc, const GLfloat*)     \
    {                                                        \
        _glSetError(gc, GL_INVALID_OPERATION);               \
    }
KX_ATTRIBUTE_STUBS(KX_ATTRIBUTE_STUB_DEF)

#define KX_NOP_A(sig) Nop##sig##_APIENTRY
#define KX_NOP_C(sig) Nop##sig
const ProcTable _noopProcTable = {
#define KX_SLOT(n, name, kind, sig, ...) KX_NOP_##kind(sig),
#include "slots.def"
};

// Every stub signature serves some slot of its kind: the family holds no
// parameter list that no table can install.
namespace {
constexpr bool signatureServesSlot(const char* sig, SlotKind kind)
{
    // One leading underscore is dropped before comparing, so "_3f" matches a slot whose signature
    // reads "3f"; the kind must match as well.
    const char* code = sig[0] == '_' ? sig + 1 : sig;
    for (const SlotInfo& s : kSlotInfo)
        if (s.kind == kind && slotlist::equal(s.signature, code))
            return true;
    return false;
}
}  // namespace
#define KX_STUB(sig, kind, ret, types) \
    static_assert(signatureServesSlot(#sig, KX_SLOT_KIND_##kind), "stub signature " #sig " serves no slot");
#include "stub_signatures.def"
