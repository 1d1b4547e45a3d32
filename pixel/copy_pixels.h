// CopyPixels' choices that do not need the command buffer: whether the
// copy must go through host memory, where the destination lies, and the
// blits of a hardware copy (one for disjoint rectangles, one per row, in a
// safe order, for overlapping ones).
#pragma once

#include <cstdint>

// The host-memory road: pixel-transfer operations, zoom or texturing act on
// the pixels.  type is GL_COLOR, GL_DEPTH or GL_STENCIL.
bool copyThroughHost(uint32_t type, uint32_t flags, uint32_t textureEnables, uint32_t pixelFilterHint, bool rgbaMode);

// The blit packet's three words: source, destination and size, rows
// counted downward as 16-bit two's-complement fields.
struct BlitWords {
    uint32_t source, destination, size;
};
// Blits of a width x height copy from (x, y) to (dx, dy), written to out
// (height entries at most); returns their count and whether the rectangles
// overlap (then one row each, ordered so no source row is overwritten
// before it is read).
int planCopyBlits(int x, int y, int dx, int dy, int width, int height, BlitWords* out, bool* overlapping);

// A hardware copy's rectangle: width x height pixels from (x, y) to
// (dx, dy), window coordinates.
struct CopyRect {
    int32_t x, y, dx, dy, width, height;
};
// Cuts r to the pixels whose source and destination both lie inside a
// window of windowWidth x windowHeight: pixels outside the window are not
// written, and the values read from outside it are undefined, so their
// destinations keep what they hold.  False when nothing is left.
bool clipCopyToWindow(CopyRect& r, int32_t windowWidth, int32_t windowHeight);

// The destination pixel of a raster coordinate: c * 1024 + 511 truncated,
// shifted down by 10.
int32_t copyDestination(float c);
