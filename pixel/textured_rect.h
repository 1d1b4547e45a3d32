// The hardware zoom's rectangle: one textured quadrilateral of four
// vertices (x, y, s, t, 1.0) in the adapter's biased window coordinates.
#pragma once

#include <cstdint>

struct GLContext;

inline constexpr uint32_t kTexturedRectWords = 22;

// The 22 words of the rectangle (x0, y0) - (x1, y1) textured from (s0, t0)
// to (s1, t1): y lowered by one, coordinates beyond +-2047 clamped with
// their texture coordinate cut in proportion.
void texturedRectWords(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
                       uint32_t* out);
void DrawTexturedRect(GLContext* gc, float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1);
