// glFogCoordEXT (context slots): the record form and the render form, which
// sends the fog factor of the coordinate; and the fog tables, which the
// array walkers and the software vertex path read too.
#include "immediate/attribute_form.h"
#include "immediate/emit.h"
#include "immediate/immediate.h"
#include "immediate/neighbours.h"

#include <algorithm>
#include <bit>
#include <cmath>

// Entry i, 1 <= i <= 64: the chord of e^-x between x = (2i - 1)/16 and
// (2i + 1)/16, slope and intercept rounded to six decimal places; entry 0
// is fitted to [0, 1/16] on its own; entry 65 is never reached.
const float __glFOGgexp[66] = {
    -0.969387f, -0.883072f, -0.779308f, -0.687737f, -0.606926f, -0.53561f, -0.472674f, -0.417133f,
    -0.368119f, -0.324864f, -0.286691f, -0.253004f, -0.223275f, -0.19704f, -0.173887f, -0.153455f,
    -0.135423f, -0.119511f, -0.105468f, -0.093075f, -0.082138f, -0.072487f, -0.063969f, -0.056453f,
    -0.049819f, -0.043966f, -0.038799f, -0.03424f, -0.030217f, -0.026666f, -0.023533f, -0.020768f,
    -0.018328f, -0.016174f, -0.014274f, -0.012596f, -0.011116f, -0.00981f, -0.008657f, -0.00764f,
    -0.006742f, -0.00595f, -0.005251f, -0.004634f, -0.004089f, -0.003609f, -0.003185f, -0.002811f,
    -0.00248f, -0.002189f, -0.001932f, -0.001705f, -0.001504f, -0.001328f, -0.001172f, -0.001034f,
    -0.000912f, -0.000805f, -0.000711f, -0.000627f, -0.000553f, -0.000488f, -0.000431f, -0.00038f,
    -0.000336f, 0.0f,
};
const float __glFOGhexp[66] = {
    1.0f, 0.994605f, 0.975149f, 0.946533f, 0.911178f, 0.871063f, 0.827795f, 0.782668f,
    0.736717f, 0.690759f, 0.645429f, 0.601214f, 0.558479f, 0.517486f, 0.478416f, 0.441382f,
    0.406447f, 0.373627f, 0.342908f, 0.314249f, 0.287591f, 0.262859f, 0.239969f, 0.218828f,
    0.199343f, 0.181415f, 0.164948f, 0.149846f, 0.136016f, 0.123367f, 0.111813f, 0.10127f,
    0.091662f, 0.082913f, 0.074955f, 0.067722f, 0.061154f, 0.055194f, 0.049791f, 0.044895f,
    0.040463f, 0.036452f, 0.032825f, 0.029547f, 0.026587f, 0.023914f, 0.021502f, 0.019327f,
    0.017366f, 0.015599f, 0.014007f, 0.012575f, 0.011285f, 0.010125f, 0.009082f, 0.008144f,
    0.007301f, 0.006544f, 0.005864f, 0.005253f, 0.004705f, 0.004213f, 0.003772f, 0.003376f,
    0.003022f, 0.0f,
};

namespace {

// One single-precision operation: the exact result rounded once, and kept
// in memory so that no excess precision survives into the next step.
inline float single(long double v)
{
    float f = float(v);
    asm("" : "+m"(f));
    return f;
}

// The fog factor of coordinate z, in the adapter's word: f + 3120.0 rounded
// to single precision, whose low half holds f in 4.12 fixed point.  The
// factor is computed whatever the fog enable and coordinate source say.
template <class Z>
uint32_t fogWord(const GLContext* gc, Z z)
{
    float f;
    if (fogMode(gc) == GL_LINEAR) {
        float start = fogStart(gc), end = fogEnd(gc);
        float toEnd = std::bit_cast<float>(roundedBits(z, -1.0L, end));
        f = start == end ? 1.0f : single(toEnd / single((long double)end - start));
        // A coordinate that is not a number reads as no fog, as in the
        // exponential modes.
        if (f != f)
            f = 1.0f;
    } else {
        float x = std::bit_cast<float>(roundedBits(fogDensity(gc), z, 0.0L));
        if (fogMode(gc) == GL_EXP2)
            x = single((long double)x * x);
        // The tables cover [0, 8): a negative product or a NaN would index
        // outside them, and reads as no fog at all.
        if (!(x > 0.0f)) {
            f = 1.0f;
        } else if (x >= 8.0f) {
            f = 0.0f;
        } else {
            long i = std::min(std::lrint(8.0L * x), 64L);
            f = single(single((long double)__glFOGgexp[i] * x) + __glFOGhexp[i]);
        }
    }
    f = std::clamp(f, -7.99f, 7.99f);
    return roundedBits((long double)f + 3120.0L);
}

template <AttributeForm F, class T>
void setFogCoord(GLContext* gc, const T& z)
{
    *wordsOf(&gc->current.fogCoordinate) = valueBits(z);
    if constexpr (F == AttributeForm::Record)
        markCurrentDirty(gc);
    else
        kxCommitWords(gc, putWords(gc->cmd.writePointer, kFogCoordHeader, fogWord(gc, z)));
}

}  // namespace

#define KX_DEFINE_FOG(N, t, T, ...)                                                                          \
    void inv_FogCoord##t(GLContext* gc, T a0) { setFogCoord<AttributeForm::Record>(gc, a0); }                \
    void inv_FogCoord##t##v(GLContext* gc, const T* v) { setFogCoord<AttributeForm::Record>(gc, *v); }       \
    void rinv_FogCoord##t(GLContext* gc, T a0) { setFogCoord<AttributeForm::Render>(gc, a0); }               \
    void rinv_FogCoord##t##v(GLContext* gc, const T* v) { setFogCoord<AttributeForm::Render>(gc, *v); }
KX_FOG_CALLS(KX_DEFINE_FOG, )

uint32_t kxFogFactorWord(const GLContext* gc, float z)
{
    return fogWord(gc, z);
}
