// Texel classes, texel layouts and the conversion of client pixels into
// them: unsigned-byte data the layout takes directly is copied or shuffled
// byte by byte; everything else is unpacked to RGBA8 first (applying the
// pixel transfer) and shuffled from there.
#include "pixel/tex_formats.h"

#include "context.h"
#include "core/error.h"
#include "pixel/pixel_transfer.h"
#include "pixel/texture_object.h"
#include "unpack/depth_bitmap.h"
#include "unpack/unpack.h"

#include <algorithm>
#include <cstring>

// Rows are the class numbers TexInternalFormatClass returns; columns are the bits of red, green,
// blue, alpha, luminance and intensity in that order. Row 2, for instance, has 4 bits each of
// alpha and luminance. The two must be changed together.
const uint8_t TexClassComponentBits[kTexClasses][6] = {
    {0, 0, 0, 8, 0, 0}, {0, 0, 0, 0, 8, 0}, {0, 0, 0, 4, 4, 0}, {0, 0, 0, 8, 8, 0}, {0, 0, 0, 0, 0, 8},
    {4, 4, 4, 0, 0, 0}, {8, 8, 8, 0, 0, 0}, {4, 4, 4, 4, 0, 0}, {8, 8, 8, 8, 0, 0}, {0, 0, 0, 0, 0, 0},
};

// Reduces a requested internal format to the storage class that stands in for it, so precision is
// rounded to what the classes have: GL_ALPHA4 is kept in 8 bits, while GL_RGB5_A1 falls to class 7
// with 4 bits a channel. The plain numbers 1 to 4 are the old component counts.
uint8_t TexInternalFormatClass(uint32_t f)
{
    switch (f) {
    case GL_ALPHA: case GL_ALPHA4: case GL_ALPHA8: case GL_ALPHA12: case GL_ALPHA16: return 0;
    case 1: case GL_LUMINANCE: case GL_LUMINANCE4: case GL_LUMINANCE8: case GL_LUMINANCE12: case GL_LUMINANCE16:
        return 1;
    case GL_LUMINANCE4_ALPHA4: return 2;
    case 2: case GL_LUMINANCE_ALPHA: case GL_LUMINANCE6_ALPHA2: case GL_LUMINANCE8_ALPHA8:
    case GL_LUMINANCE12_ALPHA4: case GL_LUMINANCE12_ALPHA12: case GL_LUMINANCE16_ALPHA16:
        return 3;
    case GL_INTENSITY: case GL_INTENSITY4: case GL_INTENSITY8: case GL_INTENSITY12: case GL_INTENSITY16: return 4;
    case GL_R3_G3_B2: case GL_RGB4: case GL_RGB5: return 5;
    case 3: case GL_RGB: case GL_RGB8: case GL_RGB10: case GL_RGB12: case GL_RGB16: return 6;
    case GL_RGBA2: case GL_RGBA4: case GL_RGB5_A1: return 7;
    case 4: case GL_RGBA: case GL_RGBA8: case GL_RGB10_A2: case GL_RGBA12: case GL_RGBA16: return 8;
    // ChooseTexDataFormat has no layout for this result and hands back its `current` argument
    // unchanged.
    default: return kTexClassInvalid;
    }
}

namespace {

// Tested against the type bit ORed with the pixel-transfer flags: nonzero
// sends the data through the unpack routines.
constexpr uint32_t kDirectUnlessTransfer = 0xFD00A400;  // unsigned bytes without scale/bias, maps or matrix
// The top byte 0xFF covers every bit typeBit can return, unsigned bytes included, so a format with
// this mask is unpacked whatever the flags are.
constexpr uint32_t kNeverDirect = 0xFF00A400;
// Leaves out the 0x8000 flag that the other two masks test. texNeedsGeneralPath makes up for it
// with a separate check of which matrix is current.
constexpr uint32_t kDirectUnderYcbcrMatrix = 0xFD402400;  // ... while the matrix is the YCbCr one
constexpr uint32_t NeedsUnpackMask[PF_COUNT] = {
    kDirectUnlessTransfer, kNeverDirect, kNeverDirect, kDirectUnlessTransfer, kDirectUnlessTransfer,
    kDirectUnlessTransfer, kDirectUnlessTransfer, kDirectUnlessTransfer, kDirectUnlessTransfer,
    kDirectUnlessTransfer, kDirectUnlessTransfer, kDirectUnlessTransfer, kDirectUnlessTransfer,
    kDirectUnlessTransfer, kDirectUnderYcbcrMatrix, kDirectUnderYcbcrMatrix, kNeverDirect, kNeverDirect,
    kDirectUnlessTransfer, kDirectUnlessTransfer,
};

// Type index 1 gives 0x02000000, the one type bit that 0xFD in a mask's top byte leaves clear.
// Indices from 8 up share the top bit, which each mask sets, so those types are unpacked.
constexpr uint32_t typeBit(int typeIndex) { return typeIndex < 8 ? 1u << (24 + typeIndex) : 0x80000000u; }

// Layouts of classes 6 and 8 by source format (RGB then RGBA class).
constexpr uint8_t RGBClassDataFormat[PF_COUNT] = {6, 14, 14, 6, 6, 6, 6, 6, 6, 6, 6, 10, 10, 10, 13, 12, 8, 8, 12, 13};
// The 14s are no layout. ChooseTexDataFormat does not reach them, because those formats carry
// kNeverDirect and are looked up as PF_RGBA instead.
constexpr uint8_t RGBAClassDataFormat[PF_COUNT] = {8, 14, 14, 8, 8, 8, 8, 8, 8, 8, 8, 9, 8, 11, 8, 8, 8, 8, 8, 8};

// How one texel of a layout is formed from one unsigned-byte source pixel.
enum class Form : uint8_t {
    General,  // not taken directly
    Pick,     // output byte k = source byte from[k]
    L4A4,     // from = L, A
    RGB4,     // from = R, G, B
    RGBA4,    // from = R, G, B, A
};
// The meaning of `from` depends on the form: source byte offsets in output order for Pick, in
// channel order for the 4-bit forms. Entries beyond what the form or texel size needs are not
// read.
struct Recipe {
    Form form;
    uint8_t from[4];
};
// The refusal value: callers test the form for General before converting a row.
constexpr Recipe kGeneral{Form::General, {}};
constexpr Recipe pick(uint8_t a, uint8_t b = 0, uint8_t c = 0, uint8_t d = 0) { return {Form::Pick, {a, b, c, d}}; }
// Serves texels of one to four bytes alike, since convertRow and isIdentity look at no more
// entries than the texel has bytes.
constexpr Recipe copy = pick(0, 1, 2, 3);

// The direct-path matrix: per layout the source formats it takes without
// the unpack routines.
constexpr Recipe directRecipe(int dataFormat, int f)
{
    switch (dataFormat) {
    case 0:
        // Each choice is the offset of alpha in the source pixel: byte 1 after luminance, byte 3
        // in RGBA and BGRA, byte 0 in ABGR.
        return f == PF_ALPHA ? copy : f == PF_LUMINANCE_ALPHA ? pick(1) : (f == PF_RGBA || f == PF_BGRA) ? pick(3)
               : f == PF_ABGR ? pick(0) : kGeneral;
    case 1:
    case 4:
        // Luminance and intensity are taken from red alone, with no weighting of green and blue,
        // so a colour source is reduced by picking one byte.
        return (f == PF_RED || f == PF_LUMINANCE) ? copy
               : (f == PF_RGB || f == PF_RGBA || f == PF_LUMINANCE_ALPHA) ? pick(0)
               : (f == PF_BGR || f == PF_BGRA) ? pick(2)
               : f == PF_ABGR ? pick(3) : kGeneral;
    case 2:
    case 3: {
        // Layouts 2 and 3 accept the same sources in the same channel order; only the packing
        // differs, 4 bits or a byte per channel.
        const Form form = dataFormat == 2 ? Form::L4A4 : Form::Pick;
        return f == PF_LUMINANCE_ALPHA ? Recipe{form, {0, 1}} : f == PF_RGBA ? Recipe{form, {0, 3}}
               : f == PF_ABGR ? Recipe{form, {3, 0}} : f == PF_BGRA ? Recipe{form, {2, 3}} : kGeneral;
    }
    case 5:
    case 6: {
        const Form form = dataFormat == 5 ? Form::RGB4 : Form::Pick;
        return (f == PF_RGB || f == PF_RGBA) ? Recipe{form, {0, 1, 2}} : f == PF_ABGR ? Recipe{form, {3, 2, 1}}
               : (f == PF_BGR || f == PF_BGRA) ? Recipe{form, {2, 1, 0}} : kGeneral;
    }
    case 7:
    case 8: {
        const Form form = dataFormat == 7 ? Form::RGBA4 : Form::Pick;
        return f == PF_RGBA ? Recipe{form, {0, 1, 2, 3}} : f == PF_ABGR ? Recipe{form, {3, 2, 1, 0}}
               : f == PF_BGRA ? Recipe{form, {2, 1, 0, 3}} : kGeneral;
    }
    case 9:
        // This layout stores A, B, G, R. From BGRA bytes, offsets 3, 0, 1, 2 yield exactly that
        // order.
        return f == PF_ABGR ? copy : f == PF_RGBA ? pick(3, 2, 1, 0) : f == PF_BGRA ? pick(3, 0, 1, 2) : kGeneral;
    case 10:
        return f == PF_BGR ? copy : (f == PF_RGB || f == PF_RGBA) ? pick(2, 1, 0) : f == PF_ABGR ? pick(1, 2, 3)
               : f == PF_BGRA ? pick(0, 1, 2) : kGeneral;
    case 11:
        return f == PF_BGRA ? copy : f == PF_RGBA ? pick(2, 1, 0, 3) : f == PF_ABGR ? pick(1, 2, 3, 0) : kGeneral;
    case 12:
    case 13: {
        const bool yFirst = f == PF_422_REV || f == PF_YCBCR_8470;
        const bool chromaFirst = f == PF_422 || f == PF_YCBCR_8474;
        if (!yFirst && !chromaFirst)
            return kGeneral;
        // Layout 12 has luma first and layout 13 chroma first. When the source order differs,
        // swapping the two bytes of each 16-bit unit is enough: Y0 Cb Y1 Cr becomes Cb Y0 Cr Y1.
        return (yFirst == (dataFormat == 12)) ? copy : pick(1, 0);
    }
    default: return kGeneral;
    }
}

// Source pixel size of unsigned-byte data, and the texel size.
int sourceBytes(int formatIndex) { return ComponentsPerPixel[formatIndex]; }

// Compares only the first `bytes` entries, so a true result says nothing about the source pixel's
// size. Callers must compare the sizes too before treating rows as plain copies.
bool isIdentity(const Recipe& r, int bytes)
{
    if (r.form != Form::Pick)
        return false;
    for (int k = 0; k < bytes; ++k)
        if (r.from[k] != k)
            return false;
    return true;
}

// Source and texel sizes advance separately, so RGBA pixels can feed a one-byte layout. The rows
// must not overlap: a Pick writes byte 0 before it reads the source of byte 1.
void convertRow(const Recipe& r, const uint8_t* s, int sBytes, uint8_t* d, int dBytes, int width)
{
    for (int i = 0; i < width; ++i, s += sBytes, d += dBytes) {
        const uint8_t* f = r.from;
        switch (r.form) {
        case Form::Pick:
            for (int k = 0; k < dBytes; ++k)
                d[k] = s[f[k]];
            break;
        // Alpha takes the high nibble and luminance the low one; the low four bits of each are
        // dropped. L 0x5C with A 0xA7 gives 0xA5.
        case Form::L4A4: d[0] = uint8_t((s[f[1]] & 0xF0) | (s[f[0]] >> 4)); break;
        case Form::RGB4:
            // The nibble that RGBA4 uses for alpha is filled with 0xF, which makes the texel
            // opaque when sampled as RGBA4. R 0x12, G 0x34, B 0x56 give the bytes 0xF1, 0x35.
            d[0] = uint8_t(0xF0 | (s[f[0]] >> 4));
            d[1] = uint8_t((s[f[1]] & 0xF0) | (s[f[2]] >> 4));
            break;
        case Form::RGBA4:
            // Byte 0 holds alpha over red, byte 1 green over blue. R 0x12, G 0x34, B 0x56, A 0x78
            // give 0x71, 0x35.
            d[0] = uint8_t((s[f[3]] & 0xF0) | (s[f[0]] >> 4));
            d[1] = uint8_t((s[f[1]] & 0xF0) | (s[f[2]] >> 4));
            break;
        case Form::General: break;
        }
    }
}

// The direct path over whole images: a block copy where source and
// layout agree, a texel loop otherwise.
void convertDirect(const Recipe& r, int formatIndex, int dataFormat, int width, int height, int depth,
                   const PixelDescriptor& src, const PixelDescriptor& dst)
{
    const int sBytes = sourceBytes(formatIndex);
    const int dBytes = TextureDataFormatSizes[dataFormat];
    // 4:2:2 data moves in pairs of texels: one 16-bit unit per texel.
    const bool copies = sBytes == dBytes && isIdentity(r, dBytes);
    uint8_t* const out = const_cast<uint8_t*>(dst.start);
    for (int z = 0; z < depth; ++z)
        for (int y = 0; y < height; ++y) {
            // The factors are widened before multiplying, so that offsets deep into a large volume
            // are not computed in int.
            const uint8_t* s = src.start + ptrdiff_t(z) * src.imageStride + ptrdiff_t(y) * src.rowStride;
            uint8_t* d = out + ptrdiff_t(z) * dst.imageStride + ptrdiff_t(y) * dst.rowStride;
            // Even a plain copy goes row by row, because the two descriptors may space their rows
            // differently and the padding must stay untouched.
            if (copies)
                std::memcpy(d, s, size_t(width) * size_t(dBytes));
            else
                convertRow(r, s, sBytes, d, dBytes, width);
        }
}

// The formats excluded here carry their own alpha or are colour indices; ConvertTexImage passes 0
// as their base pixel.
bool needsBasePixel(int f)
{
    return !(f == PF_RGBA || f == PF_ABGR || f == PF_BGRA || f == PF_LUMINANCE_ALPHA || f == PF_COLOR_INDEX);
}

}  // namespace

// The flags are a parameter because callers differ: the layout choice uses the context's current
// flags, the conversion those that the unpack descriptor recorded.
bool texNeedsGeneralPath(GLContext* gc, int formatIndex, int typeIndex, uint32_t flags)
{
    if (NeedsUnpackMask[formatIndex] & (typeBit(typeIndex) | flags))
        return true;
    // A 4:2:2 source under any colour matrix but the YCbCr one.
    const bool pairs = formatIndex == PF_422 || formatIndex == PF_422_REV;
    // The mask lets a colour matrix through for these formats, so the current matrix is checked
    // here; index 1 is the YCbCr one.
    return pairs && (flags & PT_COLOR_MATRIX) && gc->transform.matrixModeIndex != 1;
}

// The range check comes first so that an unset layout does not reach the tables. The transfer
// flags are read as they stand, so they must have been validated before the call.
bool texLayoutTakes(GLContext* gc, int dataFormat, int formatIndex, int typeIndex)
{
    return dataFormat < kTexDataFormats &&
           !texNeedsGeneralPath(gc, formatIndex, typeIndex, gc->pixel.pixelTransferFlags) &&
           directRecipe(dataFormat, formatIndex).form != Form::General;
}

// True when a row of client bytes could serve as texels unchanged. The size test matters: PF_ABGR
// into layout 0 picks byte 0, an identity over one byte, yet its pixels are four bytes apart. Row
// spacing is not considered.
bool texLayoutIsClientLayout(GLContext* gc, int dataFormat, int formatIndex, int typeIndex)
{
    return texLayoutTakes(gc, dataFormat, formatIndex, typeIndex) &&
           sourceBytes(formatIndex) == TextureDataFormatSizes[dataFormat] &&
           isIdentity(directRecipe(dataFormat, formatIndex), TextureDataFormatSizes[dataFormat]);
}

uint8_t ChooseTexDataFormat(GLContext* gc, int formatIndex, int typeIndex, int hwClass, int current, bool forced,
                            bool oddWidth)
{
    validatePixelFlagsIfDirty(gc);
    // Data that must be unpacked arrives as RGBA8, so its layout is chosen as for an RGBA source;
    // matching the client's byte order would gain nothing.
    const int f = texNeedsGeneralPath(gc, formatIndex, typeIndex, gc->pixel.pixelTransferFlags) ? int(PF_RGBA)
                                                                                               : formatIndex;
    // These classes have a single layout each, numbered like the class, so neither the source nor
    // `current` matters.
    if ((hwClass >= 0 && hwClass <= 5) || hwClass == 7)
        return uint8_t(hwClass);
    if (hwClass == 6) {
        // Unless forced, a level that already has a layout keeps it, even where another would suit
        // this source better.
        if (!forced && current != kDataFormatUnset)
            return uint8_t(current);
        const uint8_t d = RGBClassDataFormat[f];
        // Two 4:2:2 texels share one Cb and Cr, so a row of odd width would end in half a pair;
        // such images get the RGB layout.
        return (d == 12 || d == 13) && oddWidth ? RGBClassDataFormat[PF_RGB] : d;
    }
    if (hwClass == 8)
        return forced || current == kDataFormatUnset ? RGBAClassDataFormat[f] : uint8_t(current);
    return uint8_t(current);
}

// Tries the direct recipe first and otherwise unpacks to RGBA8 and applies the layout's RGBA
// recipe. False means only that the scratch buffer could not be allocated; an empty image or unset
// layout writes nothing and returns true.
bool ConvertTexImage(GLContext* gc, int formatIndex, int typeIndex, int dataFormat, int width, int height, int depth,
                     const void* pixels, PixelDescriptor* destination)
{
    validatePixelFlagsIfDirty(gc);
    PixelDescriptor src{};
    if (typeIndex == PT_BITMAP)
        ComputeUnpack3DBitmap(gc, width, height, depth, formatIndex, typeIndex, &src, pixels);
    else
        ComputeUnpack3D(gc, width, height, depth, formatIndex, typeIndex, &src, pixels);
    if (dataFormat >= kTexDataFormats || width <= 0 || height <= 0 || depth <= 0)
        return true;
    if (!texNeedsGeneralPath(gc, formatIndex, typeIndex, src.transferFlags)) {
        const Recipe r = directRecipe(dataFormat, formatIndex);
        // A format can pass the mask and still have no recipe, as PF_ALPHA into layout 8; it then
        // continues on the general path.
        if (r.form != Form::General) {
            convertDirect(r, formatIndex, dataFormat, width, height, depth, src, *destination);
            return true;
        }
    }
    // The general path: RGBA8 rows, straight into an RGBA8 destination.
    const Recipe fromRgba = directRecipe(dataFormat, PF_RGBA);
    if (dataFormat != 8 && fromRgba.form == Form::General)
        return true;  // no layout of this kind takes RGBA data; the caller never asks for one
    // Layout 8 is RGBA8 itself, so the unpack routines write into the destination and both the
    // buffer and the second pass are saved.
    const bool straight = dataFormat == 8;
    uint8_t* buffer = nullptr;
    if (!straight) {
        buffer = static_cast<uint8_t*>(_glMalloc(gc, uint32_t(width) * uint32_t(height) * uint32_t(depth) * 4));
        if (!buffer)
            return false;
    }
    uint8_t* out = straight ? const_cast<uint8_t*>(destination->start) : buffer;
    // The unpack routines count row length in 32-bit words, so a destination stride of 64 bytes
    // becomes 16.
    const int rowLength = straight ? destination->rowStride / 4 : width;
    const ptrdiff_t outImage = straight ? destination->imageStride : ptrdiff_t(width) * height * 4;
    const uint32_t basePixel = needsBasePixel(formatIndex) ? ZarnValidateBasePixel(gc, formatIndex, &src) : 0;
    const bool swap = gc->pixel.activePixelStore && gc->pixel.activePixelStore->unpackSwapBytes;
    for (int z = 0; z < depth; ++z) {
        const uint8_t* s = src.start + ptrdiff_t(z) * src.imageStride;
        auto* d = reinterpret_cast<uint32_t*>(out + z * outImage);
        if (typeIndex == PT_BITMAP)
            UnpackPixRGBBitmap(gc, width, height, s, d, rowLength, &src);
        else
            unpackRGBTable[unpackSlot(typeIndex, swap)](gc, width, height, s, d, formatIndex, basePixel, rowLength,
                                                        &src);
    }
    if (!straight) {
        // Describes the scratch buffer as a tightly packed RGBA client image, so convertDirect can
        // finish the job. A 5 by 3 image has rows of 20 bytes and images of 60.
        PixelDescriptor rgba{};
        rgba.bytesPerPixel = 4;
        rgba.start = buffer;
        rgba.rowBytes = rgba.rowStride = width * 4;
        rgba.imageStride = width * height * 4;
        convertDirect(fromRgba, PF_RGBA, dataFormat, width, height, depth, rgba, *destination);
        _glFree(gc, buffer);
    }
    return true;
}

// Fixed point with 16 fraction bits: 76283 is about 1.164, so one step of luma adds that much to
// each channel. The offsets carry the constant terms in the same scale. Both texels use the one Cb
// and Cr, and six bytes are written at out.
void yuvPairToRgb(int y0, int y1, int cb, int cr, const int32_t offsets[3], uint8_t* out)
{
    auto clamp = [](int32_t v) {
        v >>= 16;
        // One test catches both ends: 300 is 0x012C and has a bit in 0xFF00, giving 255, while any
        // negative result of the shift has bits there too and gives 0.
        return uint8_t(v & 0xFF00 ? (v < 0 ? 0 : 255) : v);
    };
    const int ys[2] = {y0, y1};
    for (int k = 0; k < 2; ++k) {
        const int32_t y = 76283 * ys[k];
        out[3 * k + 0] = clamp(y + 104595 * cr + offsets[0]);
        out[3 * k + 1] = clamp(y - 25690 * cb - 53280 * cr + offsets[1]);
        out[3 * k + 2] = clamp(y + 132186 * cb + offsets[2]);
    }
}

// Rewrites a box of host texels from an alternative layout into the class's own; other
// combinations return untouched. The destination is the start of the level, not of the box, and
// rowBytes 0 means packed rows. The level's dataFormat is left for the caller to update, as
// ZarnSaveUnsavedRegion does.
void ZarnConvertTexToHWFormat(GLContext*, const TextureLevel* level, uint8_t* destination, uint32_t rowBytes,
                              const uint16_t box[6])
{
    const int df = level->dataFormat;
    const int hw = level->hwClass;
    const bool rgbFromBgr = hw == 6 && df == 10;
    const bool rgbFromPairs = hw == 6 && (df == 12 || df == 13);
    const bool rgbaFromAlt = hw == 8 && (df == 9 || df == 11);
    if (!rgbFromBgr && !rgbFromPairs && !rgbaFromAlt)
        return;
    const uint32_t sBytes = TextureDataFormatSizes[df];
    const uint32_t dBytes = TextureHWFormatSizes[hw];
    const uint32_t sRow = sBytes * level->width, sImage = sRow * level->height;
    // When converting in place, the buffer must already have room for the level at the
    // destination's texel size, which is larger for 4:2:2 sources.
    const uint32_t dRow = rowBytes ? rowBytes : dBytes * level->width, dImage = dRow * level->height;
    const uint8_t* source = level->image;
    // Pairs of 4:2:2 texels share their chroma: the box is widened to whole pairs.
    const uint32_t step = rgbFromPairs ? 2 : 1;
    // For a box at x 3 of width 4 in a level 8 wide, the pairs run from 2 up to 8.
    const uint32_t x0 = box[0] / step * step;
    const uint32_t x1 = std::min<uint32_t>((uint32_t(box[0]) + box[3] + step - 1) / step * step, level->width);
    // Backwards, so that a destination in the source's own buffer never
    // overwrites texels not yet read: every texel is at least as wide there.
    for (int z = int(box[2]) + box[5] - 1; z >= int(box[2]); --z)
        for (int y = int(box[1]) + box[4] - 1; y >= int(box[1]); --y)
            for (int x = int(x1) - int(step); x >= int(x0); x -= int(step)) {
                const uint8_t* s = source + z * sImage + y * sRow + uint32_t(x) * sBytes;
                // In place, the 4:2:2 pair at x 2 is read from bytes 4 to 7 and written to 6 to
                // 11; the pair at 0 then spreads over bytes 0 to 5, whose last two have been read
                // by then.
                uint8_t* d = destination + z * dImage + y * dRow + uint32_t(x) * dBytes;
                if (rgbFromBgr) {
                    // All three bytes are read before any is written, since s and d may be the
                    // same address.
                    const uint8_t b = s[0], g = s[1], r = s[2];
                    d[0] = r, d[1] = g, d[2] = b;
                } else if (rgbaFromAlt) {
                    const uint8_t c[4] = {s[0], s[1], s[2], s[3]};
                    static constexpr uint8_t kAbgr[4] = {3, 2, 1, 0}, kBgra[4] = {2, 1, 0, 3};
                    const uint8_t* order = df == 9 ? kAbgr : kBgra;
                    for (int k = 0; k < 4; ++k)
                        d[k] = c[order[k]];
                } else {
                    // 12: Y0 Cb Y1 Cr; 13: Cb Y0 Cr Y1.
                    const uint8_t p[4] = {s[0], s[1], s[2], s[3]};
                    const int y0 = df == 12 ? p[0] : p[1], cb = df == 12 ? p[1] : p[0];
                    const int y1 = df == 12 ? p[2] : p[3], cr = df == 12 ? p[3] : p[2];
                    if (uint32_t(x) + 1 < level->width) {
                        yuvPairToRgb(y0, y1, cb, cr, kYuvStoreOffsets, d);
                    } else {
                        uint8_t two[6];
                        yuvPairToRgb(y0, y1, cb, cr, kYuvStoreOffsets, two);
                        std::memcpy(d, two, 3);
                    }
                }
            }
}
