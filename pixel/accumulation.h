// The accumulation buffer: kept in host memory beside the drawable, four
// signed 16-bit components per pixel (A, R, G, B), 1.0 = 32640 (255 x 128).
// Colours reach it through a staging area of 32-bit words that the image
// read and write methods fill and drain (R in bits 24-31, G 16-23, B 8-15,
// A 0-7).
#pragma once

#include <cstddef>
#include <cstdint>

struct GLContext;

struct AccumRecord {
    uint32_t accumWidth;   // the drawable width rounded up to a multiple of 32
    uint32_t accumHeight;  // the drawable height likewise
    int16_t* accumBuffer;  // accumWidth x accumHeight pixels, then as many staging words; null: none
};

// The staging words follow the pixels in the same block.
inline uint32_t* accumStaging(const AccumRecord* r)
{
    return reinterpret_cast<uint32_t*>(r->accumBuffer + size_t(r->accumWidth) * r->accumHeight * 4);
}

// The accumulation clear colour as the four stored components A, R, G, B:
// each component times 32640 in double precision, truncated, low 16 bits.
void accumClearComponents(const float* rgba, int16_t* argb);

// Sizes the buffer to the drawable (both sides rounded up to 32): keeps the
// overlapping pixels, fills the new ones with the clear value, frees it for
// an empty drawable.  1 when a buffer of the current size exists afterwards;
// 0 for an empty drawable or when the allocation fails (the old buffer then
// stays).
int ValidateAccumBufferSize(const float* accumClearValue, AccumRecord* r, int drawableWidth, int drawableHeight);
// The same for the drawable the context is bound to.
int ValidateAccumBuffer(GLContext* gc, AccumRecord* r);
// Frees the buffer when there is one; always 1.
int FreeAccumBuffer(uint32_t ignored, void* buffer);

// The rectangle an accumulation operation covers: the buffer, cut by the
// scissor box when the scissor test is on.  Empty when x0 >= x1 or y0 >= y1.
struct AccumRegion {
    int32_t x0, y0, x1, y1;
};
AccumRegion accumRegion(const AccumRecord* r, bool scissor, const int32_t* scissorBox);

// Stores the clear components into every pixel of the region.
void clearAccumRegion(AccumRecord* r, AccumRegion g, const int16_t* argb);

// One accumulation operation (GL_ACCUM .. GL_ADD) with its value over the
// region.  GL_ACCUM and GL_LOAD read the staging words (the region's w x h
// words, row after row), GL_RETURN writes them.
void accumulateRegion(AccumRecord* r, AccumRegion g, uint32_t op, float value);
