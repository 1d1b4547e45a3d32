// Transform validation: the derived matrices and the matrix, normal-matrix,
// texture-matrix and frustum-plane packets, done for the marked bits just
// before geometry needs them.
#pragma once

#include "context.h"

#include <cstdint>

// Does the work of the given TransformDirtyMask bits and clears them.
void _glValidateTransformState(GLContext* gc, uint32_t bits);

// The six clip-space planes the frustum planes are carried back from, in
// slot order.
inline constexpr float frustumClipPlanes[6][4] = {
    {1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1},
};
