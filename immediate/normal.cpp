// glNormal3 in b, s, i, f, d: the record form, the render form, the
// deferring form of RGBA variants 1 and 3, and their thread-safe twins.
#include "immediate/attribute_form.h"
#include "immediate/context_policy.h"
#include "immediate/emit.h"
#include "immediate/immediate.h"
#include "immediate/neighbours.h"

namespace {

// Converts the arguments of a glNormal3 call to three words and makes them the current normal, in
// one of three forms fixed at compile time. The macros below generate the entry points, which do
// the conversion and pass the words to setNormal. The record form then marks the current group
// dirty, the deferring form raises a pending flag, and the render form writes a packet at once.
// Ctx decides only how the context is found.
template <class Ctx, AttributeForm F>
[[gnu::always_inline]] inline void setNormal(const uint32_t (&c)[3])
{
    GLContext* gc = Ctx::get();
    CurrentState& cur = gc->current;
    storeWords(cur.normal, c, 3);
    if constexpr (F == AttributeForm::Record)
        markCurrentDirty(gc);
    // Nothing is sent here: the vertex emitters that carry a normal copy cur.normal into their
    // packets, and the four-component coordinate trap sends a normal still pending before it
    // changes the variant.
    if constexpr (F == AttributeForm::Defer)
        cur.normalPending = 1;
    if constexpr (F == AttributeForm::Render) {
        uint32_t* w = gc->cmd.writePointer;
        *w++ = kNormalHeader;
        // The group is four words, the header and three components, written before the limit test
        // that comes with the commit.
        kxCommitWords(gc, copyWords(w, c, 3));
    }
}

}  // namespace

// An empty twin gives names such as _inv_Normal3f and _inv_Normal3fv, and _TS is appended for the
// thread-safe ones. Conversion goes through normalizedBits, not the valueBits of texture
// coordinates.
#define KX_DEFINE_NORMAL_FORM(t, T, prefix, F, Ctx, twin)                                                   \
    void prefix##3##t##twin KX_VALUES_3(T)                                                                   \
    {                                                                                                        \
        const uint32_t c[3] = KX_CONVERT_VALUES_3(normalizedBits);                                           \
        setNormal<Ctx, AttributeForm::F>(c);                                                                 \
    }                                                                                                        \
    void prefix##3##t##v##twin(const T* v)                                                                   \
    {                                                                                                        \
        const uint32_t c[3] = KX_CONVERT_POINTER_3(normalizedBits);                                          \
        setNormal<Ctx, AttributeForm::F>(c);                                                                 \
    }
#define KX_DEFINE_NORMAL_TWINS(t, T, prefix, F)                                                              \
    KX_DEFINE_NORMAL_FORM(t, T, prefix, F, FastContext, )                                                    \
    KX_DEFINE_NORMAL_FORM(t, T, prefix, F, ThreadContext, _TS)
// N goes unused, as a normal has three components in every call.
#define KX_DEFINE_NORMAL(N, t, T, ...)                                                                       \
    KX_DEFINE_NORMAL_TWINS(t, T, _inv_Normal, Record)                                                        \
    KX_DEFINE_NORMAL_TWINS(t, T, _rinv_Normal, Render)                                                       \
    KX_DEFINE_NORMAL_TWINS(t, T, _rinv_NormalDefer, Defer)
KX_NORMAL_CALLS(KX_DEFINE_NORMAL, )
