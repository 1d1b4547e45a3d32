// The description of one client pixel rectangle that every pixel operation
// builds before it touches a pixel, the format and type vocabulary of the
// pixel paths, and the per-type and per-format size tables a descriptor is
// built from.  The unpack routines walk the rectangle only through it.
#pragma once

#include <cstddef>
#include <cstdint>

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
// Any zoom but (1, 1): a mirror of zoom -1 moves and turns the image too.
inline constexpr uint32_t PT_ZOOM_ANY = 0x3F;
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
inline constexpr uint8_t BytesPerComponent[PT_COUNT] = {1, 1, 2, 2, 4, 4, 4, 1, 2, 2,
                                                        4, 4, 1, 2, 2, 2, 2, 4, 4, 0};
// Indexed by PixelFormatIndex.  A 4:2:2 pixel carries a luma and one chroma.
inline constexpr uint8_t ComponentsPerPixel[PF_COUNT] = {1, 1, 1, 1, 1, 1, 1, 3, 4, 1,
                                                         2, 4, 3, 4, 2, 2, 2, 2, 2, 2};
inline constexpr uint8_t BitsPerComponent[PT_COUNT] = {8,  8,  16, 16, 32, 32, 32, 8,  16, 16,
                                                       32, 32, 8,  16, 16, 16, 16, 32, 32, 0};
static_assert([] {
    for (int i = 0; i < PT_COUNT; ++i)
        if (BitsPerComponent[i] != BytesPerComponent[i] * 8)
            return false;
    return true;
}());

struct GLContext;

// GL enums to the indices above.  The ranges are the adapter's: every enum
// the entry points accepted maps into 0 .. 19.
int pixelFormatIndex(uint32_t format);
int pixelTypeIndex(uint32_t type);

// The descriptor routines: each fills the whole descriptor from the store
// part of the active pixel store its direction uses (unpack for data coming
// from the application, pack for data going back) and never fails.  The
// 3-D forms skip whole images; the bitmap forms count bits; the colour-table
// forms describe one row and carry the colour-table transfer state (unpack)
// or none of the scale, bias and map state (pack).  base is the address the
// application passed.
void ComputeUnpack2D(GLContext* gc, int width, int height, int formatIndex, int typeIndex,
                     PixelDescriptor* d, const void* base);
void ComputeUnpack2DBitmap(GLContext* gc, int width, int height, int formatIndex, int typeIndex,
                           PixelDescriptor* d, const void* base);
void ComputeUnpack3D(GLContext* gc, int width, int height, int depth, int formatIndex, int typeIndex,
                     PixelDescriptor* d, const void* base);
void ComputeUnpack3DBitmap(GLContext* gc, int width, int height, int depth, int formatIndex,
                           int typeIndex, PixelDescriptor* d, const void* base);
void ComputePack2D(GLContext* gc, int width, int height, int formatIndex, int typeIndex,
                   PixelDescriptor* d, const void* base);
void ComputePack2DBitmap(GLContext* gc, int width, int height, int formatIndex, int typeIndex,
                         PixelDescriptor* d, const void* base);
void ComputePack3D(GLContext* gc, int width, int height, int depth, int formatIndex, int typeIndex,
                   PixelDescriptor* d, const void* base);
void ComputePack3DBitmap(GLContext* gc, int width, int height, int depth, int formatIndex, int typeIndex,
                         PixelDescriptor* d, const void* base);
void ComputeUnpackTCT(GLContext* gc, int width, int formatIndex, int typeIndex, PixelDescriptor* d,
                      const void* base);
void ComputePackTCT(GLContext* gc, int width, int formatIndex, int typeIndex, PixelDescriptor* d,
                    const void* base);

// The flag bits a colour-table read-back never applies: the four
// per-component scale/bias bits and the colour maps.
inline constexpr uint32_t kPackTCTClearedFlags = PT_SCALE_BIAS_RGBA | PT_MAP_COLOR;
// The scale/bias block of that read-back: scales 1, biases 0.
extern const float identityScaleBias[8];
