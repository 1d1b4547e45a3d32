// Lighting validation: the cache the processor lighting reads, colour
// material tracking, and the colour conversions the colour setters and
// queries share.
#pragma once

#include "context.h"

#include <cstdint>

// Rebuilds the whole lighting cache from the light state, the light
// enables and the visual, and clears lightingChanged.
void _glValidateLightState(GLContext* gc);
// The unit vector of v's first three components (v must not be zero).
void _glNormalizeVector(float* out, const float* v);
// Copies the current colour into the material parameters colour material
// selects, and marks the cache stale.
void _glChangeMaterialColor(GLContext* gc);

// A signed 32-bit colour component as a float: (2c + 1) / (2^32 - 2500),
// in double, so that no integer overflows.
inline float scaleColorComponent(int32_t c) { return float((2.0 * double(c) + 1.0) * (1.0 / 4294965000.0)); }

// An alpha clamped to [0, 1] by its bit pattern, as 0..255 rounded to
// nearest even.
int32_t alphaByte(float alpha);

// The colour conversions, four components each.  Clamping works on the
// bit pattern (clampUnitByBits).
void _glClampAndScaleColorf(GLContext* gc, float* dst, const float* src);
void _glClampAndScaleColori(GLContext* gc, float* dst, const int32_t* src);
void _glScaleColorf(GLContext* gc, float* dst, const float* src);
void _glScaleColori(GLContext* gc, float* dst, const int32_t* src);
void _glUnScaleColorf(GLContext* gc, float* dst, const float* src);
// floor(v x 4294965000 / 2) in double: 1.0 answers 2147482500.
void _glUnScaleColori(GLContext* gc, int32_t* dst, const float* src);
