// The fixed-function state parts of a context: enables, transform, light,
// fog, raster, texture units, attribute stacks, the lighting cache,
// visibility and the texture words shared with the back end.  Each record
// grows into a header of its own area as its setters land.
#pragma once

#include <cstdint>

struct EnableState {
    uint32_t lightEnables;  // bit 0x20000: GL_LIGHTING
};
// Stand-in for the transform state until it lands: the matrix records and
// the colour-matrix selection that the pixel paths read.
struct Matrix {
    float elements[16];    // column-major: row r, column c at 4c + r
    uint32_t nonIdentity;  // 0: the identity, and elements may be stale
};
struct MatrixStack {
    Matrix* base;
    Matrix* top;
    int maxDepth;
    int depth;
    uint32_t dirtyBits;
};
struct TransformState {
    MatrixStack colorStack;
    Matrix colorMatrices[2];
    int matrixModeIndex;  // colour matrix of the pixel paths: 0 identity, 1 YCbCr->RGB, 2 RGB->YCbCr, 3 colorStack top
};
struct LightState {
    uint32_t lightModelTwoSide;  // GL_LIGHT_MODEL_TWO_SIDE
};
struct FogState {
    uint32_t fogMode;  // GL_EXP, GL_EXP2 or GL_LINEAR
    float fogDensity;
    float fogStart;
    float fogEnd;
};
struct RasterState {};
struct TextureUnitsState {
    uint32_t* textureGeneration;  // the generation word texture changes advance
};
struct AttributeState {
    uint32_t attributeDirty;  // glPushAttrib group bits validation re-sends; 0x1 the current attributes
    uint32_t attributeDirty2;
};
struct LightingCache {};
struct TransformMatrices {
    uint32_t transformDirty;        // matrix groups to re-send
    uint32_t transformDirtyEnable;  // the groups the current state uses
    uint32_t polyclipFlags;         // bit 1: polygons clipped in software
};
struct RasterDerivedState {};
struct VisibilityState {};
struct TextureSharedWords {
    uint32_t ownTextureGeneration;  // the generation the textures were last validated against
};
