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

// Every routine of the table, one row per PixelTypeIndex below GL_BITMAP, in
// slot order, with what builds it: the component template over the type's
// traits (Component) or the packed template over the pixel's layout
// (Packed).  Types with 2- and 4-byte units have a native and a swapped
// routine; a one-byte type's one routine fills both of its slots, since
// swapping a single byte changes nothing.
//   WIDE(typeIndex, native, swapped, family, form)
//   BYTE(typeIndex, routine, family, form)
#define UNPACK_TYPE_LIST(WIDE, BYTE)                                                       \
    BYTE(0, UnpackPixRGBByte, Component, ByteTraits)                                       \
    BYTE(1, UnpackPixRGBUByte, Component, UByteTraits)                                     \
    WIDE(2, UnpackPixRGBShort, UnpackPixRGBSwapShort, Component, ShortTraits)              \
    WIDE(3, UnpackPixRGBUShort, UnpackPixRGBSwapUShort, Component, UShortTraits)           \
    WIDE(4, UnpackPixRGBInt, UnpackPixRGBSwapInt, Component, IntTraits)                    \
    WIDE(5, UnpackPixRGBUInt, UnpackPixRGBSwapUInt, Component, UIntTraits)                 \
    WIDE(6, UnpackPixRGBFloat, UnpackPixRGBSwapFloat, Component, FloatTraits)              \
    BYTE(7, UnpackPixRGBUB332, Packed, UB332)                                              \
    WIDE(8, UnpackPixRGBUS4444, UnpackPixRGBSwapUS4444, Packed, US4444)                    \
    WIDE(9, UnpackPixRGBUS5551, UnpackPixRGBSwapUS5551, Packed, US5551)                    \
    WIDE(10, UnpackPixRGBUI8888, UnpackPixRGBSwapUI8888, Packed, UI8888)                   \
    WIDE(11, UnpackPixRGBUI1010102, UnpackPixRGBSwapUI1010102, Packed, UI1010102)          \
    BYTE(12, UnpackPixRGBUB233Rev, Packed, UB233Rev)                                       \
    WIDE(13, UnpackPixRGBUS565, UnpackPixRGBSwapUS565, Packed, US565)                      \
    WIDE(14, UnpackPixRGBUS565Rev, UnpackPixRGBSwapUS565Rev, Packed, US565Rev)             \
    WIDE(15, UnpackPixRGBUS4444Rev, UnpackPixRGBSwapUS4444Rev, Packed, US4444Rev)          \
    WIDE(16, UnpackPixRGBUS1555Rev, UnpackPixRGBSwapUS1555Rev, Packed, US1555Rev)          \
    WIDE(17, UnpackPixRGBUI8888Rev, UnpackPixRGBSwapUI8888Rev, Packed, UI8888Rev)          \
    WIDE(18, UnpackPixRGBUI2101010Rev, UnpackPixRGBSwapUI2101010Rev, Packed, UI2101010Rev)

// A family's routines from the list: a file that defines them sets
// UNPACK_ROUTINE_<family>(name, form, swap) to the definition and the other
// families' to nothing, then expands UNPACK_FAMILY_ROUTINES.
#define UNPACK_ROUTINE_WIDE(type, native, swapped, family, form) \
    UNPACK_ROUTINE_##family(native, form, false) UNPACK_ROUTINE_##family(swapped, form, true)
#define UNPACK_ROUTINE_BYTE(type, routine, family, form) UNPACK_ROUTINE_##family(routine, form, false)
#define UNPACK_FAMILY_ROUTINES UNPACK_TYPE_LIST(UNPACK_ROUTINE_WIDE, UNPACK_ROUTINE_BYTE)

#define UNPACK_DECLARE_ROUTINE(name)                                                            \
    void name(GLContext*, int, int, const uint8_t*, uint32_t*, int, uint32_t, int, const PixelDescriptor*);
#define UNPACK_DECLARE_WIDE(type, native, swapped, family, form) \
    UNPACK_DECLARE_ROUTINE(native) UNPACK_DECLARE_ROUTINE(swapped)
#define UNPACK_DECLARE_BYTE(type, routine, family, form) UNPACK_DECLARE_ROUTINE(routine)
UNPACK_TYPE_LIST(UNPACK_DECLARE_WIDE, UNPACK_DECLARE_BYTE)
#undef UNPACK_DECLARE_WIDE
#undef UNPACK_DECLARE_BYTE
#undef UNPACK_DECLARE_ROUTINE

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

// The base-pixel word for a format: the transferred defaults of the
// components the format lacks (0 for formats that lack none).
uint32_t ZarnValidateBasePixel(GLContext* gc, int formatIndex, const PixelDescriptor* descriptor);
// Lanes of the RGBA8 word each PixelFormatIndex lacks.
extern const uint32_t basePixelMasks[PF_COUNT];
