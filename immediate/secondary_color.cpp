// glSecondaryColor3EXT (context slots) in every component type: the record
// form (also the colour-index render tables') and the render form.  The
// colour is kept and sent as 0x00RRGGBB.
#include "immediate/attribute_form.h"
#include "immediate/emit.h"
#include "immediate/immediate.h"
#include "immediate/neighbours.h"
#include "unpack/unpack.h"

#include <type_traits>

namespace {

// One integer component to its 8 bits.
template <class T>
uint32_t secondaryByte(T c)
{
    if constexpr (std::is_same_v<T, GLbyte>)
        return 2 * c + 1 > 0 ? uint32_t(2 * c + 1) : 0;
    else if constexpr (std::is_same_v<T, GLshort>)
        return c >= 0 ? uint32_t(c >> 7) : 0;
    else if constexpr (std::is_same_v<T, GLint>)
        return c >= 0 ? uint32_t(c >> 23) : 0;
    else if constexpr (std::is_same_v<T, GLubyte>)
        return c;
    else if constexpr (std::is_same_v<T, GLushort>)
        return uint32_t(c) >> 8;
    else
        return uint32_t(c) >> 24;
}

// Floats are clamped by bit pattern, scaled by 255 and rounded to even, as
// every packed colour is; doubles are rounded to single precision first.
template <class T>
uint32_t secondaryWord(const T& r, const T& g, const T& b)
{
    if constexpr (std::is_floating_point_v<T>) {
        auto f = [](const T& c) { return std::bit_cast<float>(valueBits(c)); };
        return PackColorARGB(f(r), f(g), f(b), 0.0f) & 0x00FFFFFF;
    } else {
        return secondaryByte(r) << 16 | secondaryByte(g) << 8 | secondaryByte(b);
    }
}

template <AttributeForm F>
void setSecondaryColor(GLContext* gc, uint32_t word)
{
    gc->current.secondaryColor = word;
    if constexpr (F == AttributeForm::Record)
        markCurrentDirty(gc);
    else
        kxCommitWords(gc, putWords(gc->cmd.writePointer, kSecondaryColorHeader, word));
}

}  // namespace

#define KX_DEFINE_SECONDARY_FORM(t, T, prefix, F)                                                            \
    void prefix##SecondaryColor3##t##_RGB KX_GC_VALUES_3(T)                                                  \
    {                                                                                                        \
        setSecondaryColor<AttributeForm::F>(gc, secondaryWord(a0, a1, a2));                                  \
    }                                                                                                        \
    void prefix##SecondaryColor3##t##v_RGB(GLContext* gc, const T* v)                                        \
    {                                                                                                        \
        setSecondaryColor<AttributeForm::F>(gc, secondaryWord(v[0], v[1], v[2]));                            \
    }
#define KX_DEFINE_SECONDARY_COLOR(N, t, T, ...)                                                              \
    KX_DEFINE_SECONDARY_FORM(t, T, inv_, Record)                                                             \
    KX_DEFINE_SECONDARY_FORM(t, T, rinv_, Render)
KX_SECONDARY_COLOR_CALLS(KX_DEFINE_SECONDARY_COLOR, )
