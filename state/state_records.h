// The fixed-function state parts of a context: enables, transform, light,
// fog, raster, texture units, attribute stacks, the lighting cache,
// visibility and the texture words shared with the back end.  Each record
// grows into a header of its own area as its setters land.
#pragma once

#include <cstdint>

struct EnableState {};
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
struct LightState {};
struct FogState {};
struct RasterState {};
struct TextureUnitsState {};
struct AttributeState {};
struct LightingCache {};
struct TransformMatrices {};
struct RasterDerivedState {};
struct VisibilityState {};
struct TextureSharedWords {};
