// The fixed-function state parts of a context: enables, transform, light,
// fog, raster, texture units, attribute stacks, the lighting cache,
// visibility and the texture words shared with the back end.  Each record
// grows into a header of its own area as its setters land.
#pragma once

#include <cstdint>

// What context creation, binding and release read or set in these records
// is declared now with the names it has; the rest of each record lands
// with its setters.
struct EnableState {
    uint32_t rasterEnables;  // bit 0x80000: the occlusion test is enabled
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
    float viewport[4];    // x, y, width, height; width -1.0 until the first Viewport or bind
    MatrixStack colorStack;
    Matrix colorMatrices[2];
    int matrixModeIndex;  // colour matrix of the pixel paths: 0 identity, 1 YCbCr->RGB, 2 RGB->YCbCr, 3 colorStack top
};
struct LightState {};
struct FogState {};
struct RasterState {};
struct TextureUnitsState {
    volatile uint32_t* textureGeneration;  // the generation word this context watches
};
struct AttributeState {
    uint32_t attributeDirty;   // groups the adapter has not seen; sent at the next bind
    uint32_t attributeDirty2;  // groups marked for this context by a context copy
};
struct LightingCache {};
struct TransformMatrices {};
struct RasterDerivedState {
    uint32_t drawBuffer;  // GL draw buffer less 0x400; 8 is GL_FRONT_AND_BACK
};
struct VisibilityState {
    void* occlusionSlots;          // the 16 occlusion stream slots, or none
    uint8_t occlusionTestPending;  // the occlusion test is started or stopped at the next bind
};
// The texture name space shared by the contexts that share lists: its
// share count, lock word and the generation word every RGBA context of the
// group watches.  528 bytes; the rest of it lands with texture objects.
struct TextureSharedState {
    uint32_t shareCount;
    uint32_t lockWord;
    volatile uint32_t generation;
    uint32_t rest[129];
};
static_assert(sizeof(TextureSharedState) == 528);

// The texture objects the texture memory manager keeps active for the two
// units: one used word, pointing at four words of which 0 and 1 name them.
struct ActiveTextureRecord {
    uint32_t* objects;
};

struct TextureSharedWords {
    uint32_t ownTextureGeneration;  // the generation last seen; watched itself in colour index
    ActiveTextureRecord* activeTextureRecord;
    TextureSharedState* textureSharedState;
};
