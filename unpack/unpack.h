// The pixel-unpack contract: one routine per GL pixel type and byte order
// turns a client rectangle into rows of RGBA8 words (red in bits 0-7, green
// 8-15, blue 16-23, alpha 24-31), applying the pixel-transfer operations the
// descriptor's flag word selects.  The back end picks the routine from
// unpackRGBTable by type and by the unpack swap-bytes setting.
#pragma once

#include "pixel/pixel_descriptor.h"

#include <array>
#include <cstdint>

struct GLContext;

// The format vocabulary of the pixel paths.
enum PixelFormatIndex : int {
    PF_COLOR_INDEX = 0,
    PF_STENCIL_INDEX = 1,
    PF_DEPTH_COMPONENT = 2,
    PF_RED = 3,
    PF_GREEN = 4,
    PF_BLUE = 5,
    PF_ALPHA = 6,
    PF_RGB = 7,
    PF_RGBA = 8,
    PF_LUMINANCE = 9,
    PF_LUMINANCE_ALPHA = 10,
    PF_ABGR = 11,
    PF_BGR = 12,
    PF_BGRA = 13,
    PF_422 = 14,              // pairs Cb Y0 Cr Y1
    PF_422_REV = 15,          // pairs Y0 Cb Y1 Cr
    PF_422_AVERAGE = 16,      // as 14, chroma averaged with the next pair
    PF_422_REV_AVERAGE = 17,  // as 15, chroma averaged with the next pair
    PF_YCBCR_8470 = 18,       // pairs Y0 Cb Y1 Cr, always through a colour matrix
    PF_YCBCR_8474 = 19,       // pairs Cb Y0 Cr Y1, always through a colour matrix
    PF_COUNT = 20,
};

// The type vocabulary; slot of unpackRGBTable = type * 2 + swap.
enum PixelTypeIndex : int {
    PT_BYTE = 0,
    PT_UNSIGNED_BYTE = 1,
    PT_SHORT = 2,
    PT_UNSIGNED_SHORT = 3,
    PT_INT = 4,
    PT_UNSIGNED_INT = 5,
    PT_FLOAT = 6,
    PT_UNSIGNED_BYTE_3_3_2 = 7,
    PT_UNSIGNED_SHORT_4_4_4_4 = 8,
    PT_UNSIGNED_SHORT_5_5_5_1 = 9,
    PT_UNSIGNED_INT_8_8_8_8 = 10,
    PT_UNSIGNED_INT_10_10_10_2 = 11,
    PT_UNSIGNED_BYTE_2_3_3_REV = 12,
    PT_UNSIGNED_SHORT_5_6_5 = 13,
    PT_UNSIGNED_SHORT_5_6_5_REV = 14,
    PT_UNSIGNED_SHORT_4_4_4_4_REV = 15,
    PT_UNSIGNED_SHORT_1_5_5_5_REV = 16,
    PT_UNSIGNED_INT_8_8_8_8_REV = 17,
    PT_UNSIGNED_INT_2_10_10_10_REV = 18,
    PT_BITMAP = 19,
    PT_COUNT = 20,
};

// (ctx, width, height, source, destination, PixelFormatIndex, base-pixel word,
//  destination row length in words, descriptor).  Source row k starts at
// source + k * rowStride; output row k at destination + k * destRowLength.
// Exactly width words of each row are written; the rest stays untouched.
using UnpackPixProc = void (*)(GLContext* gc, int width, int height, const uint8_t* source,
                               uint32_t* destination, int format, uint32_t basePixel,
                               int destRowLength, const PixelDescriptor* descriptor);

inline constexpr int kUnpackSlots = 38;
extern const UnpackPixProc unpackRGBTable[kUnpackSlots];
constexpr int unpackSlot(int typeIndex, bool swapBytes) { return typeIndex * 2 + (swapBytes ? 1 : 0); }

// Every routine of the table, one row per PixelTypeIndex below GL_BITMAP:
// UNPACK_TYPE(typeIndex, native, swapped).  One-byte types name their native
// routine twice, since swapping a single byte changes nothing.
#define UNPACK_TYPE_LIST(X)                                                 \
    X(0, UnpackPixRGBByte, UnpackPixRGBByte)                                \
    X(1, UnpackPixRGBUByte, UnpackPixRGBUByte)                              \
    X(2, UnpackPixRGBShort, UnpackPixRGBSwapShort)                          \
    X(3, UnpackPixRGBUShort, UnpackPixRGBSwapUShort)                        \
    X(4, UnpackPixRGBInt, UnpackPixRGBSwapInt)                              \
    X(5, UnpackPixRGBUInt, UnpackPixRGBSwapUInt)                            \
    X(6, UnpackPixRGBFloat, UnpackPixRGBSwapFloat)                          \
    X(7, UnpackPixRGBUB332, UnpackPixRGBUB332)                              \
    X(8, UnpackPixRGBUS4444, UnpackPixRGBSwapUS4444)                        \
    X(9, UnpackPixRGBUS5551, UnpackPixRGBSwapUS5551)                        \
    X(10, UnpackPixRGBUI8888, UnpackPixRGBSwapUI8888)                       \
    X(11, UnpackPixRGBUI1010102, UnpackPixRGBSwapUI1010102)                 \
    X(12, UnpackPixRGBUB233Rev, UnpackPixRGBUB233Rev)                       \
    X(13, UnpackPixRGBUS565, UnpackPixRGBSwapUS565)                         \
    X(14, UnpackPixRGBUS565Rev, UnpackPixRGBSwapUS565Rev)                   \
    X(15, UnpackPixRGBUS4444Rev, UnpackPixRGBSwapUS4444Rev)                 \
    X(16, UnpackPixRGBUS1555Rev, UnpackPixRGBSwapUS1555Rev)                 \
    X(17, UnpackPixRGBUI8888Rev, UnpackPixRGBSwapUI8888Rev)                 \
    X(18, UnpackPixRGBUI2101010Rev, UnpackPixRGBSwapUI2101010Rev)

#define UNPACK_DECLARE_ROUTINES(type, native, swapped)                                           \
    void native(GLContext*, int, int, const uint8_t*, uint32_t*, int, uint32_t, int,             \
                const PixelDescriptor*);                                                         \
    void swapped(GLContext*, int, int, const uint8_t*, uint32_t*, int, uint32_t, int,            \
                 const PixelDescriptor*);
UNPACK_TYPE_LIST(UNPACK_DECLARE_ROUTINES)
#undef UNPACK_DECLARE_ROUTINES

// Bit replication of an N-bit field to 8 bits: the field's bits repeated
// downward (for N <= 4 equal to round(v * 255 / (2^N - 1))).
template <int N>
constexpr std::array<uint8_t, (1 << N)> bitExpandTable()
{
    std::array<uint8_t, (1 << N)> t{};
    for (int v = 0; v < (1 << N); ++v) {
        int out = 0;
        for (int pos = 8 - N; pos > -N; pos -= N)
            out |= pos >= 0 ? v << pos : v >> -pos;
        t[v] = uint8_t(out);
    }
    return t;
}
inline constexpr auto BitExpand1to8 = bitExpandTable<1>();
inline constexpr auto BitExpand2to8 = bitExpandTable<2>();
inline constexpr auto BitExpand3to8 = bitExpandTable<3>();
inline constexpr auto BitExpand4to8 = bitExpandTable<4>();
inline constexpr auto BitExpand5to8 = bitExpandTable<5>();
inline constexpr auto BitExpand6to8 = bitExpandTable<6>();

// The format's first and third source components for GL_RGB / GL_BGR: which
// output component each feeds (0 red, 2 blue), their bit shifts when
// wantShifts is non-zero, and the scales and biases in source order when
// scaleBiasBits is non-zero.
void GetRGBOrder(const float* scaleBias, int format, uint32_t scaleBiasBits, int wantShifts,
                 int* firstComponent, int* thirdComponent, int* firstShift, int* thirdShift,
                 float* firstScale, float* greenScale, float* thirdScale,
                 float* firstBias, float* greenBias, float* thirdBias);

// Four floats to a word: each clamped to [0, 1] by its bit pattern (negative
// values and -0.0 give 0, anything above 1.0 and NaN patterns above it give
// 1.0), times 255, rounded to nearest even; c | b << 8 | a << 16 | d << 24.
// Called with (blue, green, red, alpha) it gives the RGBA8 word.
uint32_t PackColorARGB(float a, float b, float c, float d);
