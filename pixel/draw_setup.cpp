/*
 * Chooses how a pixel image is sent and computes register words for it, from constant tables and
 * the arguments alone, keeping no state between calls. drawIsDirect comes first: it may cut the
 * sizes the caller goes on to use, and the placement and format words serve direct draws.
 * firstPixelOddColumn answers what drawFormatWord takes as oddColumn. Format and type arguments
 * index the tables unchecked.
 */
#include "pixel/draw_setup.h"

#include "immediate/current_state.h"

#include "pixel/pixel_descriptor.h"
#include "pixel/pixel_maps.h"
#include "pixel/pixel_transfer.h"
#include "pixel/read_setup.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>

const uint32_t DrawDirectMask[20] = {0x40102800, 0x40004800, 0x55001000, 0x7D00A040, 0x7D00A080,
                                     0x7D00A100, 0x7D00A200, 0x7D00A1C0, 0x7D00A3C0, 0x7D00A1C0,
                                     0x7D00A3C0, 0x7D00A3C0, 0x7D00A3C0, 0x7D00A3C0, 0x7D4001C0,
                                     0x7D4021C0, 0x7F80A1FC, 0x7F80A1FC, 0x7D00A1C0, 0x7D00A1C0};
const uint32_t DrawPlacementWords[20][3] = {
    {0x00000700, 0x00004707, 0xC7C7C7C7},  // COLOR_INDEX
    {0x07070707, 0x07070707, 0x07070707},  // STENCIL_INDEX
    {0x00070707, 0x00074707, 0x00C78747},  // DEPTH_COMPONENT
    {0x00070000, 0x00070000, 0x00070000},  // RED
    {0x00000700, 0x00000700, 0x00000700},  // GREEN
    {0x00000007, 0x00000007, 0x00000007},  // BLUE
    {0x07000000, 0x07000000, 0x07000000},  // ALPHA
    {0x00074787, 0, 0},                    // RGB
    {0xC7074787, 0, 0},                    // RGBA
    {0x00070707, 0x00070707, 0x00070707},  // LUMINANCE
    {0x47070707, 0x87070707, 0},           // LUMINANCE_ALPHA
    {0x07C78747, 0, 0},                    // ABGR
    {0x00874707, 0, 0},                    // BGR
    {0xC7874707, 0, 0},                    // BGRA
    {0xC7874707, 0, 0},                    // 0x80CC
    {0xC7874707, 0, 0},                    // 0x80CD
    {0, 0, 0},                             // 0x80CE
    {0, 0, 0},                             // 0x80CF
    {0xC7874707, 0, 0},                    // 0x8470
    {0xC7874707, 0, 0},                    // 0x8474
};
const uint32_t DepthPlacementWordsCI[3] = {0x00070707, 0x00070747, 0x00078747};
// The low byte of each entry is clear, because drawFormatWord ORs the bits per pixel in there.
const uint32_t DrawFormatBits[20] = {0,     0,     0,     0x400,    0x200,    0x100, 0x800, 0x700, 0xF00, 0x700,
                                     0xF00, 0xF00, 0x700, 0xF00,    0x408700, 0x400700, 0,   0,     0x400700, 0x400700};

// No test returns early: both sizes must be clamped even when an earlier test has already ruled
// out the direct draw.
bool drawIsDirect(int f, int t, uint32_t flags, int* width, int* height, int32_t rowStride)
{
    bool direct = !(DrawDirectMask[f] & (flags | typeMaskBit(t)));
    if ((flags & PT_UNPACK_SWAP_BYTES) && BytesPerComponent[t] > 1)
        direct = false;
    if (!adapterLaysOutType(t))
        direct = false;
    if (f >= PF_422 && (*width & 1))
        direct = false;
    for (int* v : {width, height}) {
        // Exactly 4000 passes untouched, while 5000 becomes 4000 and -5000 becomes -4000, so the
        // sign survives the cut.
        if (*v > kMaxDrawSize || *v < -kMaxDrawSize) {
            *v = *v > 0 ? kMaxDrawSize : -kMaxDrawSize;
            direct = false;
        }
    }
    if (rowStride > kMaxDirectRowStride)
        direct = false;
    return direct;
}

uint32_t drawColorPlacement(int f, int t)
{
    if (t >= PT_UNSIGNED_BYTE_3_3_2 && t < PT_BITMAP) {
        return PackedDrawFormatWords[size_t(t - PT_UNSIGNED_BYTE_3_3_2)][PackedReadOrder[f]];
    }
    // t / 2 must stay below 3, so only types 0 to 5 may reach this line; types 2 and 3 both read
    // column 1.
    return DrawPlacementWords[f][t / 2];
}

uint32_t drawFormatWord(int f, int bytesPerPixel, bool oddColumn)
{
    uint32_t mode;
    if (f == PF_422 || f == PF_YCBCR_8474)
        mode = oddColumn ? 0xE000 : 0xA000;
    else if (f == PF_422_REV || f == PF_YCBCR_8470)
        mode = oddColumn ? 0x6000 : 0x2000;
    else
        mode = 0x3000;
    // RGBA (index 8) at 4 bytes a pixel gives 0xF00 | 0x20 | 0x3000 = 0x3F20.
    return DrawFormatBits[f] | uint32_t(bytesPerPixel * 8) | mode;
}

bool firstPixelOddColumn(int drawableOriginX, float rasterX)
{
    // A pixel is 1024 units, so 0x400 is the lowest bit of the whole column: 13.5 becomes 13824
    // (0x3600), which has it set, as column 13 is odd.
    return uint32_t(windowFixed(float(drawableOriginX) + rasterX)) & 0x400;
}

uint32_t currentColorWord(uint32_t colorTag, const float* color)
{
    switch (colorTag & colorKind) {
    case kColorKindRgb: return PackColorARGB(color[0], color[1], color[2], 1.0f);
    case kColorKindRgba: return PackColorARGB(color[0], color[1], color[2], color[3]);
    default: {
        // The packed word lies in the first float's place; copying its bytes keeps the bits, which
        // a conversion from float would change.
        uint32_t w;
        std::memcpy(&w, color, 4);
        return w;
    }
    }
}

// Differences of 9.9995, 9.998 and -0.5 give 10, 9 and -1; floor rounds down below zero too, where
// a cast to int would give 0.
void bitmapImagePosition(float rasterX, float rasterY, float xorig, float yorig, float* x, float* y)
{
    // The write path places images in 1/1024 of a pixel: a position that
    // falls short of an integer by less (a transformed integer) is that
    // integer, as it is for an image.
    constexpr float kSubPixel = 1.0f / 1024.0f;
    *x = std::floor(rasterX - xorig + kSubPixel);
    *y = std::floor(rasterY - yorig + kSubPixel);
}
