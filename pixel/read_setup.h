// The decisions and set-up blocks of ReadPixels: whether the adapter can
// write the client's layout itself (the direct read) or delivers plain
// bytes for a packer (the converted read), which plain layout it delivers,
// and the state-register words that program its read path.
#pragma once

#include <cstdint>

#include "pixel/pixel_descriptor.h"

struct GLContext;

// A set bit forbids the direct read: bits 24-30 the component types BYTE ..
// FLOAT, bit 31 every packed type, bits 0-23 pixel-transfer flag bits.
extern const uint32_t ReadDirectMask[20];
// Bytes per pixel of the converted read, by read format.
extern const uint8_t ReadFormatBytes[20];
extern const uint32_t RCOLOFF_RGBA[17];  // by read format - 3
extern const uint32_t RCOLOFF_CI[20];    // by type
extern const uint32_t RCOLOFF_CI4[20];   // by type
extern const uint32_t RCOLOFF_Z24[8];    // by type
extern const uint8_t PackedReadOrder[20];
// By packed type - 7, then PackedReadOrder.
inline constexpr uint32_t PackedReadFormatWords[12][4] = {
    {0x47021A31, 0, 0, 0},                               // UNSIGNED_BYTE_3_3_2
    {0, 0x63032343, 0x63432303, 0x03634323},             // UNSIGNED_SHORT_4_4_4_4
    {0, 0x78042C54, 0x78542C04, 0x0478542C},             // UNSIGNED_SHORT_5_5_5_1
    {0, 0xC7074787, 0xC7874707, 0x07C78747},             // UNSIGNED_INT_8_8_8_8
    {0, 0xF10757A7, 0xF1A75707, 0x07F1A757},             // UNSIGNED_INT_10_10_10_2
    {0x472A1201, 0, 0, 0},                               // UNSIGNED_BYTE_2_3_3_REV
    {0x87042D5C, 0, 0, 0},                               // UNSIGNED_SHORT_5_6_5
    {0x875C2D04, 0, 0, 0},                               // UNSIGNED_SHORT_5_6_5_REV
    {0, 0x03634323, 0x03234363, 0x63032343},             // UNSIGNED_SHORT_4_4_4_4_REV
    {0, 0x005C340C, 0x000C345C, 0x5C000C34},             // UNSIGNED_SHORT_1_5_5_5_REV
    {0, 0x07C78747, 0x074787C7, 0xC7074787},             // UNSIGNED_INT_8_8_8_8_REV
    {0, 0x01B76717, 0x011767B7, 0xB7011767},             // UNSIGNED_INT_2_10_10_10_REV
};
// The RGB-to-YCbCr matrix in 16.16 fixed point, column-major.
extern const int32_t RgbToYcbcrFixed[16];

// The type bit of the direct masks.
constexpr uint32_t typeMaskBit(int typeIndex) { return typeIndex < 8 ? 1u << (typeIndex + 24) : 0x80000000u; }

// Packed types the adapter cannot lay out itself.  Its placement words
// address the bytes of a pixel in memory order, so a 32-bit element of
// 8-bit fields, which the host stores least significant byte first, reads
// backwards (and would read the same with either field order); and the
// 2_10_10_10_REV fields have no placement at all.  Those go the converted
// way in both directions.
constexpr bool adapterLaysOutType(int typeIndex)
{
    return typeIndex != PT_UNSIGNED_INT_8_8_8_8 && typeIndex != PT_UNSIGNED_INT_8_8_8_8_REV &&
           typeIndex != PT_UNSIGNED_INT_2_10_10_10_REV;
}

// The direct read: nothing in the format's mask word is on, no swapped
// multi-byte elements (the adapter writes host order), and never a packed
// type its read path cannot lay out (nor fields wider than 8 bits).
bool readIsDirect(int formatIndex, int typeIndex, uint32_t flags);

// The format the converted read delivers for a client format, and whether
// the colour-matrix step runs on it.
struct ReadFormatChoice {
    int readFormat;
    bool colorMatrixStep;
};
ReadFormatChoice chooseReadFormat(int formatIndex, uint32_t flags, bool rgbaMode, bool alphaBufferPresent,
                                  float alphaScale, float alphaBias);

// The set-up blocks, written at w; each returns the word after its last.
// Blocks that load the current-colour register with something else (index,
// stencil, depth) are reported through *colorRegisterUsed.
uint32_t* ReadSetupIndex(uint32_t* w, uint32_t bufferSelect, int typeIndex);
uint32_t* ReadSetupStencil(uint32_t* w, int typeIndex);
uint32_t* ReadSetupDepth(uint32_t* w, int typeIndex);
uint32_t* ReadSetupColor(uint32_t* w, uint32_t bufferSelect, int bytesPerPixel, uint32_t placement);
// The placement word of a direct colour read.
uint32_t directColorPlacement(int formatIndex, int typeIndex);

// RGB pixels (3 bytes each) to 4:2:2 bytes with the fixed-point matrix: one
// byte per component, chroma of each pair from its first pixel; an odd last
// pixel gives two bytes.  chromaFirst: Cb, Y0, Cr, Y1 (else Y0, Cb, Y1, Cr).
void rgbRowTo422(const uint8_t* rgb, int width, bool chromaFirst, uint8_t* out);
