// Value counts the list compiler needs before the lighting and colour-table
// state provides them.  Weak, so that the state's own definitions replace
// them as they land.
#include "dlist/value_counts.h"

#include "stand_in.h"

namespace {
// Tells how many values a light, light model, material or colour table call passes for a given
// pname, so that a caller knows how much to read from its pointer. The float and integer entry
// points share one helper per call, since the count does not depend on the value type. An unknown
// pname gives the negated GL_INVALID_ENUM, so the sign separates an error from a count. No state
// is kept.
int lightCount(GLenum pname)
{
    switch (pname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_POSITION: return 4;
    case GL_SPOT_DIRECTION: return 3;
    case GL_SPOT_EXPONENT:
    case GL_SPOT_CUTOFF:
    case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION: return 1;
    default: return -int(GL_INVALID_ENUM);
    }
}

int lightModelCount(GLenum pname)
{
    switch (pname) {
    case GL_LIGHT_MODEL_AMBIENT: return 4;
    case GL_LIGHT_MODEL_LOCAL_VIEWER:
    case GL_LIGHT_MODEL_TWO_SIDE:
    // These three are single settings, unlike the ambient colour with its four components.
    case GL_LIGHT_MODEL_COLOR_CONTROL: return 1;
    default: return -int(GL_INVALID_ENUM);
    }
}

int materialCount(GLenum pname)
{
    switch (pname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE: return 4;
    case GL_SHININESS: return 1;
    // Three indexes: ambient, diffuse and specular.
    case GL_COLOR_INDEXES: return 3;
    default: return -int(GL_INVALID_ENUM);
    }
}

int colorTableParameterCount(GLenum pname)
{
    // Scale and bias each hold one value for red, green, blue and alpha; every other pname is an
    // error, -1280.
    return pname == GL_COLOR_TABLE_SCALE || pname == GL_COLOR_TABLE_BIAS ? 4 : -int(GL_INVALID_ENUM);
}
}  // namespace

KX_STAND_IN(state) __attribute__((weak)) int _icd_glLightfv_size(GLenum pname) { return lightCount(pname); }
KX_STAND_IN(state) __attribute__((weak)) int _icd_glLightiv_size(GLenum pname) { return lightCount(pname); }
KX_STAND_IN(state) __attribute__((weak)) int _icd_glLightModelfv_size(GLenum pname) { return lightModelCount(pname); }
KX_STAND_IN(state) __attribute__((weak)) int _icd_glLightModeliv_size(GLenum pname) { return lightModelCount(pname); }
KX_STAND_IN(state) __attribute__((weak)) int _icd_glMaterialfv_size(GLenum pname) { return materialCount(pname); }
KX_STAND_IN(state) __attribute__((weak)) int _icd_glMaterialiv_size(GLenum pname) { return materialCount(pname); }
KX_STAND_IN(state) __attribute__((weak)) int _glColorTableParameteriv_size(GLenum pname)
{
    return colorTableParameterCount(pname);
}
KX_STAND_IN(state) __attribute__((weak)) int _glColorTableParameterfv_size(GLenum pname)
{
    return colorTableParameterCount(pname);
}
