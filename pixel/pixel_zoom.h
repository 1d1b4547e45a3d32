// Pixel zoom on the processor and the 4:2:2 / YCbCr conversion to RGBA:
// what glDrawPixels and glBitmap do with a zoom the adapter's textured
// rectangle cannot take.
#pragma once

#include <array>
#include <cstdint>

struct GLContext;
struct PixelDescriptor;

// The integer conversion tables of a 4:2:2 pixel, indexed by the byte:
// each entry truncated toward zero.
struct YuvTables {
    std::array<int16_t, 256> cY, cCr1, cCr2, cCb1, cCb2;
};
extern const YuvTables yuvTables;

// Two pixels of one 4:2:2 group (4 bytes in the format's order) as RGBA8
// words, red in the low byte.
void yuvGroupToRgba(int formatIndex, const uint8_t* group, uint32_t* out);
// Converts width x rows pixels of a 4:2:2 rectangle (rows the source
// descriptor's rowStride apart; an odd last pixel uses its group's chroma)
// into RGBA8 words at the destination descriptor's start, rows its
// rowStride apart.
void ZarnConvertYuv2rgba(int width, int rows, const PixelDescriptor* destination, const PixelDescriptor* source,
                         int formatIndex);

// Source index of every output column (or row) of a zoomed axis, from the
// 1.15 step and start phase: magnified, the accumulator advances per output
// and a source is left each time it reaches 0x8000; minified, it advances
// per source and a source is kept each time it reaches 0x8000.  Writes at
// most outCount indices and returns how many it wrote.
uint32_t zoomAxisSources(bool magnify, uint32_t step, uint32_t phase, uint32_t sourceCount, uint32_t outCount,
                         uint32_t* sources);
// The same for the outputs first .. first + outCount - 1 only.
uint32_t zoomAxisSources(bool magnify, uint32_t step, uint32_t phase, uint32_t sourceCount, uint32_t first,
                         uint32_t outCount, uint32_t* sources);

// Bytes of one row of the zoomed output: whole pixels, or bits packed from
// the lowest bit for a bitmap (bytesPerPixel 0).
uint32_t zoomedRowBytes(uint32_t zoomedWidth, int bytesPerPixel);
// Replicates and drops the descriptor's pixels into the zoomed size that
// ZarnValidateZoomHW left in the context (zoomedWidth x zoomedHeight, rows
// zoomedRowBytes apart).  False when the index arrays cannot be allocated;
// nothing is written then.
bool zoomImage(GLContext* gc, int width, int height, const PixelDescriptor* d, uint8_t* out);
// The columns x .. x + width - 1 and rows y .. y + height - 1 of the zoomed
// image only, rows zoomedRowBytes(width) apart.
struct ZoomWindow {
    uint32_t x, y, width, height;
};
bool zoomImage(GLContext* gc, int width, int height, const PixelDescriptor* d, const ZoomWindow& part, uint8_t* out);
