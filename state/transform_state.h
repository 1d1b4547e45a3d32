// The transform state of a context: matrix stacks and the matrices derived
// from them, the viewport and depth range with the window transform, the
// scissor box and the user clip planes, and the frustum planes that stand
// in spare clip-plane slots while the driver clips polygons through them.
#pragma once

#include "gl.h"

#include <cstdint>

// One stack entry, and the derived matrices.  Whoever reads a Matrix tests
// nonIdentity first: a matrix flagged as the identity keeps whatever
// elements it had before and is read as identityMatrixValues.
struct Matrix {
    float elements[16];    // column-major: row r, column c at 4c + r
    uint32_t nonIdentity;  // 0: the identity, and elements may be stale
};

struct MatrixStack {
    Matrix* base;
    Matrix* top;          // always base + depth
    int maxDepth;
    int depth;            // entries pushed below the top; the GL depth is depth + 1
    uint32_t dirtyBits;   // ORed into transformDirty when the top changes
};

inline constexpr float identityMatrixValues[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The values a reader takes for m.
inline const float* matrixValues(const Matrix& m)
{
    return m.nonIdentity ? m.elements : identityMatrixValues;
}

// TransformDirtyMask: the work transform validation does before geometry.
inline constexpr uint32_t kDirtyModelview = 0x1;       // modelview packet
inline constexpr uint32_t kDirtyInverse = 0x2;         // inverseModelview and viewDirection
inline constexpr uint32_t kDirtyNormalMatrix = 0x4;    // normal-matrix packet
inline constexpr uint32_t kDirtyProjection = 0x8;      // projection packet, frustum planes, polygon clipping
inline constexpr uint32_t kDirtyComposite = 0x10;      // mvp
inline constexpr uint32_t kDirtyTextureMatrices = 0x1FE0;  // both units' texture packets
inline constexpr uint32_t kDirtyAllTransform = 0x1FFF;
inline constexpr uint32_t kDirtyModelviewStack = 0x17;
inline constexpr uint32_t kDirtyProjectionStack = 0x18;
inline constexpr uint32_t kDirtyEnableInitial = 0x19;
inline constexpr uint32_t kDirtyEyeSpaceNormals = kDirtyInverse | kDirtyNormalMatrix;

// polyclipFlags
inline constexpr uint32_t kFrustumPlanesLoaded = 0x1;  // frustum planes sit in spare clip slots
inline constexpr uint32_t kTpPolyclip = 0x2;           // the polygon-clipping render variant is wanted

inline constexpr int kModelviewStackDepth = 32;
inline constexpr int kProjectionStackDepth = 4;
inline constexpr int kTextureStackDepth = 4;
inline constexpr int kColorStackDepth = 2;
inline constexpr int kTextureUnits = 2;
inline constexpr int kClipPlanes = 6;
inline constexpr int kMaxViewportDim = 4000;

struct TransformState {
    float viewport[4];            // x, y, width, height as stored; width -1 until the first glViewport
    double depthRange[2];
    // x scale, x bias, y scale, y bias, z scale, z bias: window = clip / w * scale + bias.
    float windowTransform[6];
    int32_t scissorBox[4];        // as the application passed it
    uint32_t scissorDerived[2];   // the two scissor register words
    GLenum matrixMode;
    MatrixStack* currentMatrixStack;
    // Colour matrix of the pixel paths: 0 identity, 1 YCbCr to RGB,
    // 2 RGB to YCbCr, 3 the top of colorStack.
    int matrixModeIndex;
    float clipPlanes[kClipPlanes][4];  // eye space

    uint32_t transformDirty;
    uint32_t transformDirtyEnable;  // the marked bits the draw paths validate
    MatrixStack modelviewStack;
    MatrixStack projectionStack;
    MatrixStack textureStacks[kTextureUnits];
    MatrixStack colorStack;
    Matrix modelviewMatrices[kModelviewStackDepth];
    Matrix projectionMatrices[kProjectionStackDepth];
    Matrix textureMatrices[kTextureUnits][kTextureStackDepth];
    Matrix colorMatrices[kColorStackDepth];
    // Derived by transform validation only.  mvp: stale while the
    // modelview or projection stack has marked kDirtyComposite.
    // inverseModelview (stored transposed, so that read as a Matrix it is
    // the inverse-transpose) and viewDirection: stale while kDirtyInverse
    // is marked.  frustumPlanes: rebuilt with every projection packet.
    Matrix mvp;
    Matrix inverseModelview;
    float viewDirection[3];
    float frustumPlanes[kClipPlanes][4];
    uint32_t polyclipFlags;
    uint32_t negateMatrices;  // 1 while the adapter holds the negated front-cull lighting set
};
