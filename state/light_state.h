// The lighting state of a context: colour material, shade model, the light
// model, the front and back material and the sixteen light sources, with
// the light counts the enables keep.
#pragma once

#include "gl.h"
#include "swgeom/exp_table.h"

#include <cstdint>

inline constexpr int kMaxLights = 16;

struct MaterialState {
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float emission[4];
    float shininess;
    ExpTable shininessTable;  // power table of shininess
    float colorIndexAmbient;
    float colorIndexSpecular;
    float colorIndexDiffuse;
};

struct LightSource {
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float position[4];           // as the application passed it
    float eyePosition[4];
    float spotDirection[4];      // eye space, not normalised; w: the plane through position
    float spotDirectionUnit[4];  // first three: spotDirection normalised
    float spotExponent;
    ExpTable spotTable;          // power table of spotExponent
    float spotCutoff;
    float spotCosCutoff;
    float constantAttenuation;
    float linearAttenuation;
    float quadraticAttenuation;
    // Set while the eye position is (0, 0, 0, 0): the adapter then holds a
    // neutral light in this slot instead of the application's colours.
    uint8_t nullPosition;
};

struct LightState {
    GLenum colorMaterialFace;
    GLenum colorMaterialParameter;
    GLenum shadeModel;
    float lightModelAmbient[4];
    uint8_t lightModelLocalViewer;
    uint8_t lightModelTwoSide;
    uint8_t lightModelColorControl;  // 1: GL_SEPARATE_SPECULAR_COLOR
    MaterialState materials[2];      // front, back
    LightSource lights[kMaxLights];
    int enabledLightCount;           // lights enabled by the application
    uint8_t lightingChanged;         // the processor-side lighting cache is stale
};
