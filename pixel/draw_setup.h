// The decisions and words of DrawPixels and Bitmap that do not depend on
// the command buffer: direct or converted draw, the placement and format
// words of the write path, the current-colour word, and where a bitmap's
// image lands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pixel/read_setup.h"

struct PixelDescriptor;

// A set bit forbids the direct draw (layout as the read masks).
extern const uint32_t DrawDirectMask[20];
// Placement register words by format and by type / 2 (bytes, shorts, ints).
extern const uint32_t DrawPlacementWords[20][3];
extern const uint32_t DepthPlacementWordsCI[3];
// Placement words of the packed types, by type - 7, then PackedReadOrder:
// the read path's, except that the RGB-only types take no alpha byte and
// have only the RGB column.
inline constexpr auto PackedDrawFormatWords = [] {
    std::array<std::array<uint32_t, 4>, 12> words{};
    for (std::size_t t = 0; t < words.size(); ++t) {
        const bool rgbOnly = PackedReadFormatWords[t][1] == 0;
        for (std::size_t c = 0; c < 4; ++c)
            words[t][c] = rgbOnly ? (c == 0 ? PackedReadFormatWords[t][0] & 0x00FFFFFFu : 0) : PackedReadFormatWords[t][c];
    }
    return words;
}();
static_assert(PackedDrawFormatWords[0][0] == 0x00021A31 && PackedDrawFormatWords[7][0] == 0x005C2D04);
// Component bits of the format register by format.
extern const uint32_t DrawFormatBits[20];

// The largest width or height a draw sends; larger images are cut.
inline constexpr int kMaxDrawSize = 4000;
// Rows further apart than this are never handed to the adapter as they are.
inline constexpr int32_t kMaxDirectRowStride = 0x20000;

// Road of a DrawPixels call.  flags is the word passed to the write
// routines (pixelTransferFlags with bit 0x800000).  The width and height
// come back clamped to +-4000; a clamp, a row stride beyond what the
// adapter takes, an odd-width 4:2:2 image, swapped multi-byte elements or
// a packed type the adapter cannot lay out make the draw converted.
bool drawIsDirect(int formatIndex, int typeIndex, uint32_t flags, int* width, int* height, int32_t rowStride);

// Placement word of a direct colour draw.
uint32_t drawColorPlacement(int formatIndex, int typeIndex);
// Format-register word of a direct colour draw; oddColumn: the first
// pixel lies on an odd screen column (the 4:2:2 formats start mid-pair).
uint32_t drawFormatWord(int formatIndex, int bytesPerPixel, bool oddColumn);
// The first pixel's screen column is odd: bit 10 of the 1/1024 window
// position of drawable origin x plus raster x.
bool firstPixelOddColumn(int drawableOriginX, float rasterX);

// The current colour as the current-colour register takes it (0xAARRGGBB)
// by the kind in its tag: three floats (alpha 255), four floats, or the
// packed word as stored.  Float channels are clamped to [0, 1] and rounded.
uint32_t currentColorWord(uint32_t colorTag, const float* color);

// Where glBitmap's image starts: the pixel whose lower-left corner is the
// raster position less the origin, rounded down, in single precision, a
// position within 1/1024 below an integer taken as that integer (so a
// bitmap at an integer position lands where an image would).  The write
// places that whole pixel as it is.
void bitmapImagePosition(float rasterX, float rasterY, float xorig, float yorig, float* x, float* y);
