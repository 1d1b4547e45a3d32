// The pixel-transfer flag word and the zoom of one image: what every pixel
// operation condenses from the state before it touches a pixel.
#pragma once

#include <cstdint>

struct GLContext;

// Rebuilds pixelTransferFlags, colorTableTransferFlags and the two zoom
// steps from the pixel state, the store in force, the visual and the
// colour-matrix class; clears the flag-word bits of pixelDirty.
void ZarnValidatePixels(GLContext* gc);
// Runs ZarnValidatePixels when pixelDirty asks for it.
void validatePixelFlagsIfDirty(GLContext* gc);

// The zoomed size and start phases of a width x height image whose first
// pixel lies at window position (x, y), for the zoom steps in force.  A
// phase is the start value of the zoom routines' 1.15 accumulator: the part
// of a source (magnify) or destination (minify) pixel the sub-pixel
// position of the image has already used up.
void ZarnValidateZoomHW(GLContext* gc, int width, int height, float x, float y);

// The window-pixel rule of the image writes: c * 1024 + 511 truncated, in
// 1/1024 pixel units.
int32_t windowFixed(float c);
