// The values Clear loads into the current-colour register before a fill.
#pragma once

#include <cstdint>

// RGBA clear colour as 0xAARRGGBB: each byte the low byte of the pattern of
// c * 255 + 1.25 * 2^23 (a round to nearest, halves to even).
uint32_t clearColorWord(const float* rgba);
// Colour-index clear value in 8.8 fixed point: index * 256 + 0.5 truncated.
uint32_t clearIndexWord(float index);
// Depth and stencil clear: the depth in the low 24 bits when it is cleared
// (depth x 16777215 truncated), the stencil value in the top byte; and the
// enable word of the fill (0x1000 depth, 0x10000 stencil).
struct DepthStencilClear {
    uint32_t value, enable;
};
DepthStencilClear depthStencilClear(bool depth, bool depthWriteMask, float depthValue, bool stencil,
                                    int32_t stencilValue);
