/*
 * Decides how a frame-buffer read is carried out and encodes the register words for it.
 * readIsDirect tests a format, a type and the transfer flags against one mask word; when it
 * refuses, chooseReadFormat names the plain layout to fetch instead. The ReadSetup functions then
 * append header and data pairs at the caller's pointer and return the advanced pointer, leaving
 * the caller to reserve room and publish it. rgbRowTo422 works later, on pixels already fetched.
 * Nothing here keeps state: the tables are constant and indexed by format or type, so their order
 * must follow those indices.
 */
#include "pixel/read_setup.h"

#include "pixel/pixel_descriptor.h"
#include "pixel/pixel_packets.h"

// An entry of all ones rules out the direct read altogether, because each type contributes at
// least one bit to the test.
const uint32_t ReadDirectMask[20] = {0xC100A800, 0xC0004800, 0xD5001000, 0x7D00A040, 0x7D00A080,
                                     0x7D00A100, 0x7D00A200, 0x7D00A1C0, 0x7D00A3C0, 0xFFFFFFFF,
                                     0xFFFFFFFF, 0x7D00A3C0, 0x7D00A3C0, 0x7D00A3C0, 0xFFFFFFFF,
                                     0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
// RenReadPixels sizes its buffer from these values and ReadSetupColor turns the same value into
// bits per pixel, so an entry must agree with what the adapter delivers.
const uint8_t ReadFormatBytes[20] = {1, 1, 4, 1, 1, 1, 1, 3, 4, 3, 4, 4, 3, 4, 3, 3, 3, 3, 3, 3};
const uint32_t RCOLOFF_RGBA[17] = {0x470787C7, 0x478707C7, 0x4787C707, 0x074787C7, 0xC7074787, 0xC7074787,
                                   0xC7074787, 0xC7074787, 0x07C78747, 0xC7874707, 0xC7874707, 0xC7074787,
                                   0xC7074787, 0xC7074787, 0xC7074787, 0xC7074787, 0xC7074787};
const uint32_t RCOLOFF_CI[20] = {0xC7874707, 0xC7874707, 0xC7870747, 0x87C70747, 0x074787C7,
                                 0x074787C7, 0x074787C7, 0xC7874707, 0xC7870747, 0xC7870747,
                                 0x074787C7, 0x074787C7, 0xC7874707, 0xC7870747, 0xC7870747,
                                 0xC7870747, 0xC7870747, 0x074787C7, 0x074787C7, 0};
const uint32_t RCOLOFF_CI4[20] = {0x234787C7, 0x234787C7, 0x634787C7, 0x634787C7, 0x234787C7,
                                  0x234787C7, 0x234787C7, 0x234787C7, 0x634787C7, 0x634787C7,
                                  0x234787C7, 0x234787C7, 0x234787C7, 0x634787C7, 0x634787C7,
                                  0x634787C7, 0x634787C7, 0x234787C7, 0x234787C7, 0};
const uint32_t RCOLOFF_Z24[8] = {0x07C78747, 0xC7074787, 0x07C78747, 0xC7470787,
                                 0x07C78747, 0x07C78747, 0x07C78747, 0};
// Selects the column of PackedReadFormatWords. Three-component types fill column 0 only and
// four-component types columns 1 to 3, so a mismatched pair finds the word 0.
const uint8_t PackedReadOrder[20] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 3, 0, 2, 0, 0, 0, 0, 0, 0};
// The last group of four holds the offsets, about 16.13 for luma and 128.51 for chroma.
const int32_t RgbToYcbcrFixed[16] = {16842, -9699,  28770, 0, 33030,   -19070,  -24117,  0,
                                     6422,  28770, -4653, 0, 1056964, 8422162, 8422162, 16777216};

bool readIsDirect(int f, int t, uint32_t flags)
{
    // Types use the top byte and flags the lower bits, so a single AND tests both.
    if (ReadDirectMask[f] & (flags | typeMaskBit(t)))
        return false;
    // Swapping changes nothing in one-byte elements, so those may still be read directly.
    if ((flags & PT_PACK_SWAP_BYTES) && BytesPerComponent[t] > 1)
        return false;
    // A placement field is at most 8 bits: the read path would fill the top
    // 8 bits of a 10-bit field and leave the rest 0, where GL scales the
    // component to the field.
    return adapterLaysOutType(t) && t != PT_UNSIGNED_INT_10_10_10_2;
}

ReadFormatChoice chooseReadFormat(int f, uint32_t flags, bool rgbaMode, bool alphaBufferPresent, float alphaScale,
                                  float alphaBias)
{
    // Index, stencil and depth leave before the matrix flag is looked at, so the colour step never
    // runs on them.
    if (f <= PF_DEPTH_COMPONENT)
        return {f, false};
    if (f == PF_YCBCR_8470 || f == PF_YCBCR_8474)
        flags |= PT_COLOR_MATRIX;
    bool step = flags & PT_COLOR_MATRIX;
    if (!rgbaMode)
        return {PF_COLOR_INDEX, step};
    if (!step)
        return {f, false};
    bool is422 = f == PF_422 || f == PF_422_REV || f == PF_YCBCR_8470 || f == PF_YCBCR_8474;
    // Alpha is fetched only if scale or bias would change it: scale 1 and bias 0 give PF_RGB at 3
    // bytes, scale 0.5 gives PF_RGBA at 4. The 4:2:2 formats have no alpha and stay with PF_RGB.
    bool alphaMatters = alphaBufferPresent && !(alphaScale == 1.0f && alphaBias == 0.0f);
    return {!is422 && alphaMatters ? PF_RGBA : PF_RGB, true};
}

namespace {

// A header and its data word.
uint32_t* put(uint32_t* w, uint32_t h, uint32_t v)
{
    w[0] = h;
    w[1] = v;
    return w + 2;
}

}  // namespace

uint32_t* ReadSetupIndex(uint32_t* w, uint32_t bufferSelect, int t)
{
    w = put(w, kReadBufferSelectHeader, bufferSelect);
    w = put(w, kCurrentColorHeader, 0);
    w = put(w, kPixelFormatIndexHeader, BitsPerComponent[t] | 0xC0000100u);
    w = put(w, kReadPlacementHeader, RCOLOFF_CI[t]);
    return put(w, kPixelPlacementHeader, kPlacementRgba8);
}

uint32_t* ReadSetupStencil(uint32_t* w, int t)
{
    // Depth and stencil live in buffer 5.
    w = put(w, kReadBufferSelectHeader, 5);
    w = put(w, kCurrentColorHeader, 0);
    w = put(w, kPixelFormatIndexHeader, BitsPerComponent[t] | 0x800u);
    w = put(w, kReadPlacementHeader, RCOLOFF_CI4[t]);
    return put(w, kPixelPlacementHeader, 0x234787C7);
}

uint32_t* ReadSetupDepth(uint32_t* w, int t)
{
    w = put(w, kReadBufferSelectHeader, 5);
    w = put(w, kCurrentColorHeader, 0);
    w = put(w, kPixelFormatWideHeader, BitsPerComponent[t] | 0x3700u);
    w = put(w, kPixelPlacementHeader, kPlacementRgba8);
    // The table ends at type 7; higher types get 0 instead of an index past its end.
    return put(w, kReadPlacementHeader, t < 8 ? RCOLOFF_Z24[t] : 0);
}

uint32_t* ReadSetupColor(uint32_t* w, uint32_t bufferSelect, int bytesPerPixel, uint32_t placement)
{
    w = put(w, kReadBufferSelectHeader, bufferSelect);
    // The low byte is the pixel size in bits: 3 bytes give 0x3F18 and 4 bytes give 0x3F20.
    w = put(w, kPixelFormatColorHeader, uint32_t(bytesPerPixel * 8) | 0x3F00u);
    w = put(w, kPixelPlacementHeader, kPlacementRgba8);
    return put(w, kReadPlacementHeader, placement);
}

uint32_t directColorPlacement(int f, int t)
{
    // Packed types need a word for the type and component order together; for other types the
    // format alone decides. The second table starts at PF_RED, so index, stencil and depth must
    // not come here.
    if (t >= PT_UNSIGNED_BYTE_3_3_2 && t < PT_BITMAP)
        return PackedReadFormatWords[t - PT_UNSIGNED_BYTE_3_3_2][PackedReadOrder[f]];
    return RCOLOFF_RGBA[f - PF_RED];
}

void rgbRowTo422(const uint8_t* rgb, int width, bool chromaFirst, uint8_t* out)
{
    const int32_t* m = RgbToYcbcrFixed;
    auto comp = [&](const uint8_t* p, int k) {
        // White gives (255 x 56294 + 1056964) >> 16 = 235 for luma, and black gives 16. Chroma
        // stays within 16..240, so no clamp is needed before the narrowing.
        return uint8_t((int32_t(p[0]) * m[k] + int32_t(p[1]) * m[4 + k] + int32_t(p[2]) * m[8 + k] + m[12 + k]) >> 16);
    };
    int x = 0;
    for (; x + 1 < width; x += 2, rgb += 6) {
        uint8_t y0 = comp(rgb, 0), y1 = comp(rgb + 3, 0), cb = comp(rgb, 1), cr = comp(rgb, 2);
        if (chromaFirst) {
            *out++ = cb; *out++ = y0; *out++ = cr; *out++ = y1;
        } else {
            *out++ = y0; *out++ = cb; *out++ = y1; *out++ = cr;
        }
    }
    // The odd pixel keeps its luma and Cb and drops Cr, so a row is 2 x width bytes for any width.
    if (x < width) {
        uint8_t y0 = comp(rgb, 0), cb = comp(rgb, 1);
        *out++ = chromaFirst ? cb : y0;
        *out++ = chromaFirst ? y0 : cb;
    }
}
