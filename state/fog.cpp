// glFog in its four forms on both paths, the fog state of a new context and
// the value counts display-list compilation asks for.
#include "proc_functions.h"
#include "state/fog.h"

#include "state/attribute_groups.h"
#include "state/get.h"
#include "state/setter_path.h"
#include "state/state_common.h"
#include "immediate/immediate.h"
#include "swgeom/swgeom.h"

#include <algorithm>
#include <cmath>

namespace {

// How a form's values become fog state: plain values, enumerants and
// colours.
struct FloatValues {
    using T = GLfloat;
    static float plain(T v) { return v; }
    // Enumerants truncated toward zero; a value no enumerant can be is 0.
    static GLenum enumerant(T v) { return std::fabs(v) < 2147483648.0f ? GLenum(int32_t(v)) : 0; }
    // A NaN is no valid density either.
    static bool negative(T v) { return !(v >= 0.0f); }
    static float color(T v) { return clampUnitByBits(v); }
};

struct IntValues {
    using T = GLint;
    static float plain(T v) { return float(v); }
    static GLenum enumerant(T v) { return GLenum(v); }
    static bool negative(T v) { return v < 0; }
    // (2c + 1) / (2^32 - 2500) in double, so that no integer overflows,
    // then clamped to [0, 1].
    static float color(T v)
    {
        const double c = (2.0 * double(v) + 1.0) / 4294965000.0;
        return float(c < 0.0 ? 0.0 : c > 1.0 ? 1.0 : c);
    }
};

uint32_t byteOf(float unit) { return uint32_t(std::nearbyint(double(unit) * 255.0)); }

// The register word and value a pname's render path sends, or none.
struct FogWord {
    uint32_t header;
    uint32_t value;
};

bool scalarPname(GLenum pname)
{
    return (pname >= GL_FOG_INDEX && pname <= GL_FOG_MODE) || pname == GL_FOG_COORDINATE_SOURCE_EXT;
}

// Checks and stores one pname; answers whether it passed and the word to
// send (header 0: none).
template <class V>
bool storeFog(GLContext* gc, GLenum pname, const typename V::T* v, FogWord& word)
{
    FogState& f = gc->fog;
    const bool rgba = rgbaVisual(gc);
    word = {0, 0};
    switch (pname) {
    case GL_FOG_COLOR:
        for (int k = 0; k < 4; ++k)
            f.fogColor[k] = V::color(v[k]);
        if (rgba) {
            f.fogColorPacked = 0xFF000000 + (byteOf(f.fogColor[0]) << 16) + (byteOf(f.fogColor[1]) << 8) +
                               byteOf(f.fogColor[2]);
            word = {stateHeader(statereg::FogColor, 0xFF), f.fogColorPacked};
        }
        return true;
    case GL_FOG_INDEX:
        f.fogIndex = V::plain(v[0]);
        if (gc->visual.colorIndexMode) {
            f.fogColorPacked = uint32_t(lowWordOfTruncation(double(f.fogIndex) * 256.0 + 0.5));
            word = {stateHeader(statereg::FogColor, 0xFF), f.fogColorPacked};
        }
        return true;
    case GL_FOG_DENSITY:
        if (V::negative(v[0])) {
            recordError(gc, GL_INVALID_VALUE);
            return false;
        }
        f.fogDensity = V::plain(v[0]);
        word = {registerHeader(reg::FogDensity, 0xFF), floatWord(f.fogDensity)};
        return true;
    case GL_FOG_START:
        f.fogStart = V::plain(v[0]);
        word = {registerHeader(reg::FogStart, 0xFF), floatWord(f.fogStart)};
        return true;
    case GL_FOG_END:
        f.fogEnd = V::plain(v[0]);
        word = {registerHeader(reg::FogEnd, 0xFF), floatWord(f.fogEnd)};
        return true;
    case GL_FOG_MODE: {
        const GLenum mode = V::enumerant(v[0]);
        const uint8_t code = mode == GL_LINEAR ? 1 : mode == GL_EXP ? 2 : mode == GL_EXP2 ? 3 : 0;
        if (!code) {
            recordError(gc, GL_INVALID_ENUM);
            return false;
        }
        f.fogMode = mode;
        f.fogModeCode = code;
        word = {registerHeader(reg::FogMode), code};
        return true;
    }
    case GL_FOG_COORDINATE_SOURCE_EXT: {
        const GLenum source = V::enumerant(v[0]);
        if (source != GL_FOG_COORDINATE_EXT && source != GL_FRAGMENT_DEPTH_EXT) {
            recordError(gc, GL_INVALID_ENUM);
            return false;
        }
        f.fogCoordinateSource = source;
        word = {registerHeader(reg::FogSource), uint32_t(source == GL_FRAGMENT_DEPTH_EXT)};
        return true;
    }
    default: recordError(gc, GL_INVALID_ENUM); return false;
    }
}

// Scalar forms take every pname but GL_FOG_COLOR.
template <SetterPath P, class V>
void fogv(GLContext* gc, GLenum pname, const typename V::T* v, bool scalar)
{
    if (!enterSetter<P>(gc, kGroupFog))
        return;
    if (scalar && !scalarPname(pname)) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    FogWord word;
    if (!storeFog<V>(gc, pname, v, word) || P == SetterPath::Record || !word.header)
        return;
    gc->cmd.writePointer = putWords(kxReserveWords(gc, kRegisterWords), word.header, word.value);
}

}  // namespace

int _icd_glFogfv_size(GLenum pname)
{
    if (pname == GL_FOG_COLOR)
        return 4;
    return scalarPname(pname) ? 1 : -int(GL_INVALID_ENUM);
}

int _icd_glFogiv_size(GLenum pname) { return _icd_glFogfv_size(pname); }

void out_Fogf(GLContext* gc, GLenum pname, GLfloat v) { fogv<SetterPath::Record, FloatValues>(gc, pname, &v, true); }
void rout_Fogf(GLContext* gc, GLenum pname, GLfloat v) { fogv<SetterPath::Render, FloatValues>(gc, pname, &v, true); }
void out_Fogi(GLContext* gc, GLenum pname, GLint v) { fogv<SetterPath::Record, IntValues>(gc, pname, &v, true); }
void rout_Fogi(GLContext* gc, GLenum pname, GLint v) { fogv<SetterPath::Render, IntValues>(gc, pname, &v, true); }
void out_Fogfv(GLContext* gc, GLenum pname, const GLfloat* v)
{
    fogv<SetterPath::Record, FloatValues>(gc, pname, v, false);
}
void rout_Fogfv(GLContext* gc, GLenum pname, const GLfloat* v)
{
    fogv<SetterPath::Render, FloatValues>(gc, pname, v, false);
}
void out_Fogiv(GLContext* gc, GLenum pname, const GLint* v) { fogv<SetterPath::Record, IntValues>(gc, pname, v, false); }
void rout_Fogiv(GLContext* gc, GLenum pname, const GLint* v) { fogv<SetterPath::Render, IntValues>(gc, pname, v, false); }

void _glInitFogState(GLContext* gc)
{
    FogState& f = gc->fog;
    f.fogDensity = 1.0f;
    f.fogStart = 0;
    f.fogEnd = 1.0f;
    for (float& c : f.fogColor)
        c = 0;
    f.fogIndex = 0;
    f.fogColorPacked = 0;
    f.fogMode = GL_EXP;
    f.fogModeCode = 2;
    f.fogCoordinateSource = GL_FRAGMENT_DEPTH_EXT;
}

// The fog factor of a vertex of the software pipeline, as the fog
// coordinate packets give it: linear between start and end, or exp(-x)
// from the tables of the immediate paths.  The tables cover 0 <= x < 8;
// x at or below 0 (and NaN) is no fog at all.
void _glFogVertex(GLContext* gc, SFVertex* v)
{
    const FogState& s = gc->fog;
    const double c = s.fogCoordinateSource == GL_FRAGMENT_DEPTH_EXT ? std::fabs(double(v->eyePos[2]))
                                                                      : double(gc->current.fogCoordinate);
    float f;
    if (s.fogMode == GL_LINEAR) {
        f = s.fogEnd == s.fogStart ? 0.0f : float((s.fogEnd - c) * (1.0 / (double(s.fogEnd) - s.fogStart)));
    } else {
        const double d = s.fogDensity;
        const double x = s.fogMode == GL_EXP2 ? d * d * c * c : c * d;
        if (!(x > 0.0))
            f = 1.0f;
        else if (x >= 8.0)
            f = 0.0f;
        else {
            const long i = std::min(std::lrint(8.0 * x), 64L);
            f = float(x * __glFOGgexp[i] + __glFOGhexp[i]);
        }
    }
    v->fogFactor = f != f ? f : std::clamp(f, -7.99f, 7.99f);
}
