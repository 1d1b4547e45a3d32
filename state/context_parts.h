// The parts of GLContext that the state, vertex, array, list, pixel and
// software-geometry subsystems own.  Each subsystem replaces its part's
// declaration with the full record in a header of its own folder and
// includes it here; until then a part is an empty record.
#pragma once

#include "pixel/pixel_maps.h"
#include "state/pixel_state.h"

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
struct EvaluatorGrids {};
struct ListBaseState {};
struct CurrentState {};
struct RasterVertex {};
struct VertexArrayState {};
struct RasterState {};
struct TextureUnitsState {};
struct AttributeState {};
struct SFVertexScratch {};
struct LightingCache {};
struct EvaluatorMaps {};
struct TransformMatrices {};
struct ClipScratch {};
struct RasterDerivedState {};
struct FeedbackState {};
struct SelectState {};
struct VisibilityState {};
struct ListState {};
struct TextureSharedWords {};
struct EvaluatorWork {};
