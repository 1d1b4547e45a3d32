// glTexCoord1-4 (APIENTRY, with thread-safe twins) and glMultiTexCoord1-4
// (context slots) in s, i, f, d: the record forms, the render forms, and the
// deferring forms of RGBA variants 2 and 3 for one and two components.
// The four-component traps of those variants are with the variants.
#include "immediate/tex_coord.h"

#include "immediate/attribute_form.h"
#include "immediate/context_policy.h"
#include "immediate/emit.h"
#include "immediate/immediate.h"
#include "immediate/neighbours.h"

namespace {

// Render forms send only the components the call names: the defaults are
// stored, not sent.  Unit 1 is never deferred, nor is a coordinate whose
// r and q the adapter may hold otherwise.
template <AttributeForm F, int N>
[[gnu::always_inline]] inline void setTexCoord(GLContext* gc, int unit, const uint32_t (&c)[N])
{
    CurrentState& cur = gc->current;
    // The record form writes no packet, so it must return before the sending code below.
    if constexpr (F == AttributeForm::Record) {
        storeTexCoord(cur, unit, c);
        markCurrentDirty(gc);
        return;
    }
    // The unit is a run-time value, so this cannot be decided wholly at compile time. A deferring
    // call for unit 1 falls through and is sent like a render call.
    if (F == AttributeForm::Defer && unit == 0) {
        // This test must precede the store, because it reads the r and q left by the previous
        // coordinate, which storing one or two components would overwrite with 0 and 1. After a
        // coordinate with q = 2, for example, the next two-component call sends its packet; that
        // leaves r = 0 and q = 1 stored and the array-draw flag cleared, so the call after it can
        // be deferred.
        if (deferredCoordinateNeedsItsPacket(gc))
            return sendDeferredTexCoord(gc, c);
        storeTexCoord(cur, unit, c);
        // From here the coordinate reaches the adapter inside the vertices, whose emitters copy s,
        // t and r from cur.texCoord[0]. The trap clears the flag once it has sent a whole
        // coordinate.
        cur.texCoordPending = 1;
        return;
    }
    // sendTexCoord also stores the coordinate, so no store is needed on this path. Its header mask
    // has one bit per component sent: N = 2 gives 0x3.
    sendTexCoord(gc, unit, c);
}

template <AttributeForm F, int N>
void setMultiTexCoord(GLContext* gc, GLenum target, const uint32_t (&c)[N])
{
    int unit;
    // textureUnitOf writes unit even when it refuses the target, so unit may be used only inside
    // this branch. A target below GL_TEXTURE0_ARB wraps to a large unsigned number and is refused
    // by the same comparison as one that is too high; a refused call changes no state.
    if (textureUnitOf(target, unit))
        setTexCoord<F, N>(gc, unit, c);
}

}  // namespace

// glTexCoord names no target, so the unit is always 0. The pasted names read, for instance,
// _rinv_TexCoord2f and, for the thread-safe pointer form, _rinv_TexCoord2fv_TS.
#define KX_DEFINE_TEXCOORD_FORM(N, t, T, prefix, F, Ctx, twin)                                              \
    void prefix##N##t##twin KX_VALUES_##N(T)                                                                 \
    {                                                                                                        \
        const uint32_t c[N] = KX_CONVERT_VALUES_##N(valueBits);                                              \
        setTexCoord<AttributeForm::F, N>(Ctx::get(), 0, c);                                                  \
    }                                                                                                        \
    void prefix##N##t##v##twin(const T* v)                                                                   \
    {                                                                                                        \
        const uint32_t c[N] = KX_CONVERT_POINTER_##N(valueBits);                                             \
        setTexCoord<AttributeForm::F, N>(Ctx::get(), 0, c);                                                  \
    }
#define KX_DEFINE_TEXCOORD_TWINS(N, t, T, prefix, F)                                                         \
    KX_DEFINE_TEXCOORD_FORM(N, t, T, prefix, F, FastContext, )                                               \
    KX_DEFINE_TEXCOORD_FORM(N, t, T, prefix, F, ThreadContext, _TS)
// The context arrives as an argument, so there is no Ctx parameter and no thread-safe twin.
#define KX_DEFINE_MULTITEXCOORD_FORM(N, t, T, prefix, F)                                                     \
    void prefix##N##t##ARB KX_TARGET_VALUES_##N(T)                                                           \
    {                                                                                                        \
        const uint32_t c[N] = KX_CONVERT_VALUES_##N(valueBits);                                              \
        setMultiTexCoord<AttributeForm::F, N>(gc, target, c);                                                \
    }                                                                                                        \
    void prefix##N##t##vARB(GLContext* gc, GLenum target, const T* v)                                        \
    {                                                                                                        \
        const uint32_t c[N] = KX_CONVERT_POINTER_##N(valueBits);                                             \
        setMultiTexCoord<AttributeForm::F, N>(gc, target, c);                                                \
    }

#define KX_DEFINE_TEXCOORD(N, t, T, ...)                                                                     \
    KX_DEFINE_TEXCOORD_TWINS(N, t, T, _inv_TexCoord, Record)                                                 \
    KX_DEFINE_TEXCOORD_TWINS(N, t, T, _rinv_TexCoord, Render)                                                \
    KX_DEFINE_MULTITEXCOORD_FORM(N, t, T, inv_MultiTexCoord, Record)                                         \
    KX_DEFINE_MULTITEXCOORD_FORM(N, t, T, rinv_MultiTexCoord, Render)
// Kept apart from KX_DEFINE_TEXCOORD because only one- and two-component calls may wait: the
// stored r and q are then the defaults 0 and 1, which the test in setTexCoord relies on.
#define KX_DEFINE_TEXCOORD_DEFER(N, t, T, ...)                                                               \
    KX_DEFINE_TEXCOORD_TWINS(N, t, T, _rinv_TexCoordDefer, Defer)                                            \
    KX_DEFINE_MULTITEXCOORD_FORM(N, t, T, rinv_MultiTexCoordDefer, Defer)
KX_TEXCOORD_CALLS(KX_DEFINE_TEXCOORD, )
KX_TEXCOORD_DEFER_CALLS(KX_DEFINE_TEXCOORD_DEFER, )
