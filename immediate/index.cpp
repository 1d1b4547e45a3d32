// glIndex in s, i, f, d, ub: the store form (RGBA render tables, feedback and
// select), the marking store form, the render form of colour-index contexts,
// and the thread-safe twins of the first and the last.  Every form first
// sends a colour a Color3 left pending.
#include "immediate/context_policy.h"
#include "immediate/emit.h"
#include "immediate/immediate.h"
#include "immediate/neighbours.h"
#include "unpack/unpack.h"

#include <bit>
#include <type_traits>

namespace {

enum class IndexForm { Store, Marking, Render };

// The pending colour as the packed current-colour register and as the
// ColorBank's red, green and blue.  Room for both packets is asked for
// once, so that writePointer stays below limit after them.
void sendPendingColor(GLContext* gc)
{
    CurrentState& cur = gc->current;
    if (!(cur.colorTag & colorPending))
        return;
    const Word* c = wordsOf(cur.color);
    auto f = [&](int i) { return std::bit_cast<float>(uint32_t(c[i])); };
    uint32_t packed;
    switch (cur.colorTag & colorKind) {
    case kColorKindRgba: packed = PackColorARGB(f(0), f(1), f(2), f(3)); break;
    case kColorKindPacked: packed = c[0]; break;
    default: packed = PackColorARGB(f(0), f(1), f(2), 1.0f); break;
    }
    uint32_t* w = kxReserveWords(gc, 6);
    gc->cmd.writePointer = putWords(w, kCurrentColorHeader, packed, kColor3Header, uint32_t(c[0]),
                                    uint32_t(c[1]), uint32_t(c[2]));
}

// The index as the ColorBank's register-0 word, 8 fraction bits: integer
// calls shift the whole word, float and double calls take the low half of
// index * indexScale + 1.25 * 2^23 rounded to single precision, which holds
// the product rounded to an integer.
template <class T>
uint32_t indexWord(const T& c, float indexScale)
{
    if constexpr (std::is_integral_v<T>)
        return uint32_t(int32_t(c)) << 8;
    else
        return roundedBits(c, indexScale, 10485760.0L) & 0xFFFF;
}

template <class Ctx, IndexForm F, class T>
void setIndex(const T& c)
{
    GLContext* gc = Ctx::get();
    CurrentState& cur = gc->current;
    sendPendingColor(gc);
    *wordsOf(&cur.index) = valueBits(c);
    // An RGBA context keeps the kind: its colour still reads and validates.
    if (gc->visual.rgbaMode)
        cur.colorTag &= ~colorPending;
    else
        cur.colorTag = kIndexTag;
    if constexpr (F == IndexForm::Marking)
        markCurrentDirty(gc);
    if constexpr (F == IndexForm::Render) {
        uint32_t word = indexWord(c, gc->strings.indexScale);
        if (lightingEnabled(gc))
            return;
        kxCommitWords(gc, putWords(gc->cmd.writePointer, kColorWordHeader, word));
    }
}

}  // namespace

#define KX_DEFINE_INDEX_FORM(t, T, prefix, suffix, F, Ctx, twin)                                             \
    void prefix##Index##t##suffix##twin(T a0) { setIndex<Ctx, IndexForm::F>(a0); }                           \
    void prefix##Index##t##v##suffix##twin(const T* v) { setIndex<Ctx, IndexForm::F>(*v); }
#define KX_DEFINE_INDEX(N, t, T, ...)                                                                        \
    KX_DEFINE_INDEX_FORM(t, T, _inv_, _RGB, Store, FastContext, )                                            \
    KX_DEFINE_INDEX_FORM(t, T, _inv_, _RGB, Store, ThreadContext, _TS)                                       \
    KX_DEFINE_INDEX_FORM(t, T, _inv_, _cmap, Marking, FastContext, )                                         \
    KX_DEFINE_INDEX_FORM(t, T, _rinv_, _cmap, Render, FastContext, )                                         \
    KX_DEFINE_INDEX_FORM(t, T, _rinv_, _cmap, Render, ThreadContext, _TS)
KX_INDEX_CALLS(KX_DEFINE_INDEX, )
