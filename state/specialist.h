// The render variant that matches the state, the frustum plane a user
// clip plane may displace, and the two adapter workarounds: the front-cull
// two-sided lighting set and the zero-intensity lights.
#pragma once

#include "context.h"

#include <cstdint>

// Installs the render variant of the current texture, texture-generation,
// lighting and polygon-clipping state.
void _glSelectVertexSpecialist(GLContext* gc);

// Index of the frustum plane most aligned with plane (result[0]) and the
// second best (result[1]); -1 when no value compares above -2.
void selectPlane(const float frustumPlanes[6][4], const float plane[4], int result[2]);

// The front-cull two-sided lighting set: back faces only, lit with negated
// normals and the back material in the front registers; and its undoing.
// Each writes at w (asking for room itself) and returns the position after
// its words; the caller sets or clears negateMatrices.
inline constexpr uint32_t kEnableSwwWords = 33;
inline constexpr uint32_t kDisableSwwWords = 52;
uint32_t* EnableSWWConstAlpha(GLContext* gc, uint32_t* w);
uint32_t* DisableSWWConstAlpha(GLContext* gc, uint32_t* w);

// A zero-intensity light in the highest free slot; answers the slot or -1.
// Both write at writePointer and advance it.
int EnableWALight(GLContext* gc);
void DisableWALight(GLContext* gc, int slot);
