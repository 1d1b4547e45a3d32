// The description of one client pixel rectangle that every pixel operation
// builds before it touches a pixel, and the per-type and per-format size
// tables it is built from.  The unpack routines walk the rectangle only
// through it.
#pragma once

#include <cstddef>
#include <cstdint>

// Eight 32-bit words on the driver's 32-bit build.
struct PixelDescriptor {
    int32_t bytesPerPixel;      // 0 in the bitmap forms
    const uint8_t* start;       // first pixel used, after the skips
    int32_t rowBytes;
    int32_t rowStride;          // bytes between row starts; 0x7fffffff when not positive
    int32_t imageStride;
    int32_t bitOffset;          // GL_BITMAP: bit of the first pixel in its byte; 0 otherwise
    uint32_t transferFlags;     // PixelTransferFlags as they were when the descriptor was built
    const float* scaleBias;     // scale R, G, B, A, then bias R, G, B, A
};
static_assert(sizeof(void*) != 4 || sizeof(PixelDescriptor) == 32);
static_assert(sizeof(void*) != 4 || offsetof(PixelDescriptor, transferFlags) == 24);

// PixelTransferFlags: the pixel-transfer state condensed into one word.
inline constexpr uint32_t PT_ZOOM_X_NEGATIVE = 0x1;
inline constexpr uint32_t PT_ZOOM_Y_NEGATIVE = 0x2;
inline constexpr uint32_t PT_ZOOM_X_MAGNIFY = 0x4;
inline constexpr uint32_t PT_ZOOM_X_MINIFY = 0x8;
inline constexpr uint32_t PT_ZOOM_Y_MAGNIFY = 0x10;
inline constexpr uint32_t PT_ZOOM_Y_MINIFY = 0x20;
inline constexpr uint32_t PT_SCALE_BIAS_R = 0x40;   // colour or post-colour-matrix scale/bias of red
inline constexpr uint32_t PT_SCALE_BIAS_G = 0x80;
inline constexpr uint32_t PT_SCALE_BIAS_B = 0x100;
inline constexpr uint32_t PT_SCALE_BIAS_A = 0x200;
inline constexpr uint32_t PT_SCALE_BIAS = 0x400;    // any of the four above
inline constexpr uint32_t PT_INDEX_SHIFT_OFFSET = 0x800;
inline constexpr uint32_t PT_DEPTH_SCALE_BIAS = 0x1000;
inline constexpr uint32_t PT_MAP_COLOR = 0x2000;
inline constexpr uint32_t PT_MAP_STENCIL = 0x4000;
inline constexpr uint32_t PT_COLOR_MATRIX = 0x8000; // a colour matrix other than the identity applies
inline constexpr uint32_t PT_UNPACK_SWAP_BYTES = 0x10000;
inline constexpr uint32_t PT_PACK_SWAP_BYTES = 0x20000;
inline constexpr uint32_t PT_UNPACK_LSB_FIRST = 0x40000;
inline constexpr uint32_t PT_PACK_LSB_FIRST = 0x80000;
inline constexpr uint32_t PT_RGBA_MODE = 0x100000;
inline constexpr uint32_t PT_RAW_READ = 0x200000;
inline constexpr uint32_t PT_NOT_YCBCR_CLASS = 0x400000;  // colour-matrix class is not 1
// Unions the unpack routines test: any of R, G, B; any of the four.
inline constexpr uint32_t PT_SCALE_BIAS_RGB = PT_SCALE_BIAS_R | PT_SCALE_BIAS_G | PT_SCALE_BIAS_B;
inline constexpr uint32_t PT_SCALE_BIAS_RGBA = PT_SCALE_BIAS_RGB | PT_SCALE_BIAS_A;

// Indexed by PixelTypeIndex: bytes of one component, or of one whole packed
// pixel for the packed types; GL_BITMAP 0.
inline constexpr uint8_t BytesPerComponent[20] = {1, 1, 2, 2, 4, 4, 4, 1, 2, 2,
                                                  4, 4, 1, 2, 2, 2, 2, 4, 4, 0};
// Indexed by PixelFormatIndex.  A 4:2:2 pixel carries a luma and one chroma.
inline constexpr uint8_t ComponentsPerPixel[20] = {1, 1, 1, 1, 1, 1, 1, 3, 4, 1,
                                                   2, 4, 3, 4, 2, 2, 2, 2, 2, 2};
inline constexpr uint8_t BitsPerComponent[20] = {8,  8,  16, 16, 32, 32, 32, 8,  16, 16,
                                                 32, 32, 8,  16, 16, 16, 16, 32, 32, 0};
static_assert([] {
    for (int i = 0; i < 20; ++i)
        if (BitsPerComponent[i] != BytesPerComponent[i] * 8)
            return false;
    return true;
}());
