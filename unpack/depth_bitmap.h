// Depth components of the seven component types to depth words, and
// GL_BITMAP rows (one bit per pixel) to RGBA8 words, indices or 0/1 words.
// None of them is in unpackRGBTable.
#pragma once

#include "pixel/pixel_descriptor.h"

#include <cstdint>

struct GLContext;

// One 32-bit depth word per pixel, the depth as a fraction of 2^32 - 1 with
// 24 significant bits in bits 8-31; destination rows follow without gaps.
void UnpackPixDepth(GLContext* gc, int width, int height, const uint8_t* source, uint32_t* destination,
                    int typeIndex, const PixelDescriptor* descriptor);
// Bitmap to RGBA8 words through the index-to-RGBA table: clear bits take the
// colour of index GL_INDEX_OFFSET, set bits that of 1 shifted and offset.
void UnpackPixRGBBitmap(GLContext* gc, int width, int height, const uint8_t* source,
                        uint32_t* destination, int destRowLength, const PixelDescriptor* descriptor);

// Members of the family kept in the library's interface.
extern "C" {
void UnpackPixBitmapI80(GLContext* gc, int width, int height, const uint8_t* source, uint8_t* destination,
                        int destRowLength, const PixelDescriptor* descriptor);
void UnpackPixBitmapI160(GLContext* gc, int width, int height, const uint8_t* source,
                         uint16_t* destination, int destRowLength, const PixelDescriptor* descriptor);
// 1 for a set bit, 0 for a clear one; always most significant bit first.
void UnpackPixBitmapSet(GLContext* gc, int width, int height, const uint8_t* source,
                        uint32_t* destination, int destRowLength, const PixelDescriptor* descriptor);
}
