// Colour indices and stencil indices of the seven component types to index
// or stencil elements, with GL_INDEX_SHIFT, GL_INDEX_OFFSET and the I_TO_I
// or S_TO_S map.  Not in unpackRGBTable: each routine reads the unpack
// swap-bytes setting itself.  A signed type is read as the unsigned value of
// its width (GL_BYTE -1 is 255).
#pragma once

#include "pixel/pixel_descriptor.h"

#include <cstdint>

struct GLContext;

// 8-bit indices; destination rows destRowLength bytes apart.
void UnpackPixI80(GLContext* gc, int width, int height, const uint8_t* source, uint8_t* destination,
                  int typeIndex, int destRowLength, const PixelDescriptor* descriptor);
// 16-bit indices; destination rows destRowLength elements apart.
void UnpackPixI160(GLContext* gc, int width, int height, const uint8_t* source, uint16_t* destination,
                   int typeIndex, int destRowLength, const PixelDescriptor* descriptor);
// 8.8 fixed-point indices (integer part in the high byte), as the adapter's
// colour-index planes take them; destination rows destRowLength elements apart.
void UnpackPixI88(GLContext* gc, int width, int height, const uint8_t* source, uint16_t* destination,
                  int typeIndex, int destRowLength, const PixelDescriptor* descriptor);
// 8-bit stencil values; destination rows follow each other without gaps.
void UnpackPixS80(GLContext* gc, int width, int height, const uint8_t* source, uint8_t* destination,
                  int typeIndex, const PixelDescriptor* descriptor);
