// The decisions and set-up blocks of ReadPixels: whether the adapter can
// write the client's layout itself (the direct read) or delivers plain
// bytes for a packer (the converted read), which plain layout it delivers,
// and the state-register words that program its read path.
#pragma once

#include <cstdint>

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
extern const uint32_t PackedReadFormatWords[12][4];  // by packed type - 7, then PackedReadOrder
// The RGB-to-YCbCr matrix in 16.16 fixed point, column-major.
extern const int32_t RgbToYcbcrFixed[16];

// The type bit of the direct masks.
constexpr uint32_t typeMaskBit(int typeIndex) { return typeIndex < 8 ? 1u << (typeIndex + 24) : 0x80000000u; }

// The direct read: nothing in the format's mask word is on, no swapped
// multi-byte elements (the adapter writes host order), and never the one
// packed type its read path cannot lay out.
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
uint32_t* writeReadSetupIndex(uint32_t* w, uint32_t bufferSelect, int typeIndex);
uint32_t* writeReadSetupStencil(uint32_t* w, int typeIndex);
uint32_t* writeReadSetupDepth(uint32_t* w, int typeIndex);
uint32_t* writeReadSetupColor(uint32_t* w, uint32_t bufferSelect, int bytesPerPixel, uint32_t placement);
// The placement word of a direct colour read.
uint32_t directColorPlacement(int formatIndex, int typeIndex);

// RGB pixels (3 bytes each) to 4:2:2 bytes with the fixed-point matrix: one
// byte per component, chroma of each pair from its first pixel; an odd last
// pixel gives two bytes.  chromaFirst: Cb, Y0, Cr, Y1 (else Y0, Cb, Y1, Cr).
void rgbRowTo422(const uint8_t* rgb, int width, bool chromaFirst, uint8_t* out);
