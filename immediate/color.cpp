// glColor3 and glColor4 in every component type: the record form (feedback
// and select tables), the colour-index form and the render form of RGBA
// contexts, and their thread-safe twins.
#include "immediate/color.h"

#include "immediate/context_policy.h"
#include "immediate/emit.h"
#include "immediate/immediate.h"
#include "immediate/neighbours.h"

namespace {

// Record stores the colour and marks it for validation, ColorIndex only stores it, and Render
// stores it and may also send a packet.
enum class ColorForm { Record, ColorIndex, Render };

template <class Ctx, ColorForm F, int N>
[[gnu::always_inline]] inline void setColor(const uint32_t (&c)[N])
{
    GLContext* gc = Ctx::get();
    CurrentState& cur = gc->current;
    Word* color = wordsOf(cur.color);
    // Must be decided before the stores below, because both alpha tests read the old colour and
    // its tag. After a Color4 with alpha 0.5, a Color3 finds alpha not 1.0 and is stored whole
    // with alpha 1.0; the next Color3 then keeps to three components.
    bool four = N == 4 || (F == ColorForm::Render ? !adapterAlphaIsOne(gc) : !alphaReadsOne(cur));
    for (int i = 0; i < 3; ++i)
        color[i] = c[i];
    if (four)
        color[3] = N == 4 ? c[N - 1] : kOneBits;
    // The tag has to change with the words: in the three-component case color[3] keeps its old
    // value, and only the tag tells alphaReadsOne to ignore it.
    cur.colorTag = four ? kColor4Tag : kColor3Tag;
    if constexpr (F == ColorForm::Record)
        markCurrentDirty(gc);
    if constexpr (F == ColorForm::Render) {
        // A Color3 that leaves alpha alone sends nothing here and stays pending.
        if (four) {
            // Without this, each later Color3 would go out as a Color4 again.
            if (N == 3)  // the alpha that made it whole is the adapter's again
                gc->tail.arrayDrawnAttributes &= ~kArrayDrawnColor;
            uint32_t* w = gc->cmd.writePointer;
            *w++ = kColor4Header;
            // Alpha goes last in this packet, unlike the vertex packets, which put it before red.
            w = copyWords(w, c, 3);
            *w++ = N == 4 ? c[N - 1] : kOneBits;
            kxCommitWords(gc, w);
        }
    }
}

}  // namespace

// Defines the value and the pointer form of one call. Components become float bits before
// setColor, so its instantiations depend on context, form and count but not on the component type.
#define KX_DEFINE_COLOR_FORM(N, t, T, prefix, suffix, F, Ctx, twin)                                          \
    void prefix##Color##N##t##suffix##twin KX_VALUES_##N(T)                                                  \
    {                                                                                                        \
        const uint32_t c[N] = KX_CONVERT_VALUES_##N(normalizedBits);                                         \
        setColor<Ctx, ColorForm::F, N>(c);                                                                   \
    }                                                                                                        \
    void prefix##Color##N##t##v##suffix##twin(const T* v)                                                    \
    {                                                                                                        \
        const uint32_t c[N] = KX_CONVERT_POINTER_##N(normalizedBits);                                        \
        setColor<Ctx, ColorForm::F, N>(c);                                                                   \
    }
#define KX_DEFINE_COLOR_TWINS(N, t, T, prefix, suffix, F)                                                    \
    KX_DEFINE_COLOR_FORM(N, t, T, prefix, suffix, F, FastContext, )                                          \
    KX_DEFINE_COLOR_FORM(N, t, T, prefix, suffix, F, ThreadContext, _TS)
// One use defines twelve functions: three forms, two contexts, by value and by pointer.
#define KX_DEFINE_COLOR(N, t, T, ...)                                                                        \
    KX_DEFINE_COLOR_TWINS(N, t, T, _inv_, _RGB, Record)                                                      \
    KX_DEFINE_COLOR_TWINS(N, t, T, _inv_, _cmap, ColorIndex)                                                 \
    KX_DEFINE_COLOR_TWINS(N, t, T, _rinv_, _RGB, Render)
KX_COLOR_CALLS(KX_DEFINE_COLOR, )
