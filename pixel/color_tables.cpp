/*
 * Builds a texture colour table's 256 entries from client pixels and reads them back. A load runs
 * from StoreColorTable, which unpacks to RGBA8 words in a block on the stack, to
 * fillColorTableEntries, which reshapes and repeats them. getColorTable goes the other way,
 * through colorTableValues, WriteColorTableRow and the packer. Both directions take their masks
 * from classWords, so a new class needs its row there as well as in colorTableClass. The entries
 * must be allocated before a store.
 */
#include "pixel/color_tables.h"

#include "context.h"
#include "pixel/packers.h"
#include "pixel/pixel_descriptor.h"
#include "pixel/pixel_transfer.h"
#include "unpack/unpack.h"

#include <algorithm>
#include <cstring>

uint32_t colorTableClass(uint32_t f)
{
    switch (f) {
    case GL_ALPHA: case GL_ALPHA4: case GL_ALPHA8: case GL_ALPHA12: case GL_ALPHA16: return CT_ALPHA;
    case 1: case GL_LUMINANCE: case GL_LUMINANCE4: case GL_LUMINANCE8: case GL_LUMINANCE12: case GL_LUMINANCE16:
        return CT_LUMINANCE;
    case GL_INTENSITY: case GL_INTENSITY4: case GL_INTENSITY8: case GL_INTENSITY12: case GL_INTENSITY16:
        return CT_INTENSITY;
    case 2: case GL_LUMINANCE_ALPHA: return CT_LUMINANCE_ALPHA;
    case 3: case GL_RGB: case GL_R3_G3_B2: return CT_RGB;
    case 4: case GL_RGBA: return CT_RGBA;
    default: break;
    }
    // The sized enumerants of these classes are consecutive in GL's numbering, so range tests take
    // them; GL_RGB10_A2, for one, lies between GL_RGBA2 and GL_RGBA16.
    if (f >= GL_LUMINANCE4_ALPHA4 && f <= GL_LUMINANCE16_ALPHA16)
        return CT_LUMINANCE_ALPHA;
    if (f >= GL_RGB4 && f <= GL_RGB16)
        return CT_RGB;
    if (f >= GL_RGBA2 && f <= GL_RGBA16)
        return CT_RGBA;
    return CT_OTHER;
}

namespace {

// rampStep times an entry's position fills the lanes that laneMask clears: position 9 gives
// 0x00090909 for CT_ALPHA and 0x09000000 for CT_LUMINANCE. readMask is narrower where lanes are
// copies, and keeps red alone of a luminance.
struct ClassWords {
    uint32_t laneMask, rampStep, readMask;
};
ClassWords classWords(uint32_t c)
{
    switch (c) {
    case CT_ALPHA: return {0xFF000000u, 0x00010101u, 0xFF000000u};
    case CT_LUMINANCE: return {0x00FFFFFFu, 0x01000000u, 0x00FF0000u};
    case CT_LUMINANCE_ALPHA: return {0xFFFFFFFFu, 0, 0xFFFF0000u};
    case CT_INTENSITY: return {0xFFFFFFFFu, 0, 0x00FF0000u};
    case CT_RGB: return {0x00FFFFFFu, 0x01000000u, 0x00FFFFFFu};
    case CT_RGBA: return {0xFFFFFFFFu, 0, 0xFFFFFFFFu};
    default: return {0, 0, 0};
    }
}

// Base pixel of the lanes a client format lacks, by PixelFormatIndex.
bool lacksLanes(int f)
{
    return f == PF_RED || f == PF_GREEN || f == PF_BLUE || f == PF_ALPHA || f == PF_RGB || f == PF_LUMINANCE ||
           f == PF_BGR || f >= PF_422;
}

}  // namespace

void fillColorTableEntries(uint32_t formatClass, int start, int count, int tableWidth, const uint32_t* unpacked,
                           uint32_t* entries)
{
    ClassWords w = classWords(formatClass);
    // A width of 64 gives n = 4, so value 2 fills entries 8 to 11. A width outside 1 .. 256 falls
    // back to one entry a value.
    int n = tableWidth > 0 && tableWidth <= 256 ? 256 / tableWidth : 1;
    // unpacked may be entries + start itself when the table is 256 wide: n is then 1, so each
    // value is read before its own slot is written.
    for (int i = 0; i < count; ++i) {
        uint32_t v = unpacked[i];
        uint32_t r = v & 0xFF;
        if (formatClass == CT_LUMINANCE || formatClass == CT_LUMINANCE_ALPHA)
            v = (v & 0xFF000000u) | r << 16 | r << 8 | r;
        else if (formatClass == CT_INTENSITY)
            v = r << 24 | r << 16 | r << 8 | r;
        // RGBA8 (red low) to 0xAARRGGBB: exchange bytes 0 and 2.
        uint32_t e = ((v & 0xFF) << 16 | (v >> 16 & 0xFF) | (v & 0xFF00FF00u)) & w.laneMask;
        for (int k = 0; k < n; ++k) {
            // Unsigned, so a negative position wraps to a large number and the test below drops it
            // along with those past the end. That test also keeps the ramp from carrying into the
            // next lane.
            uint32_t p = uint32_t((start + i) * n + k);
            if (p < 256)
                entries[p] = e | p * w.rampStep;
        }
    }
}

void StoreColorTable(GLContext* gc, uint32_t formatClass, int start, int count, int tableWidth, uint32_t format,
                     uint32_t type, const void* data, uint32_t* entries)
{
    if (count <= 0)
        return;
    validatePixelFlagsIfDirty(gc);
    int f = pixelFormatIndex(format), t = pixelTypeIndex(type);
    PixelDescriptor d;
    ComputeUnpackTCT(gc, tableWidth, f, t, &d, data);
    uint32_t base = 0;
    // Without scale and bias, missing colours are 0 and a missing alpha is 255. The test reads d,
    // so the descriptor has to be computed first.
    if (lacksLanes(f))
        base = (d.transferFlags & PT_SCALE_BIAS_RGBA) ? ZarnValidateBasePixel(gc, f, &d) : 0xFF000000u;
    const PixelStoreState* s = gc->pixel.activePixelStore ? gc->pixel.activePixelStore : &gc->pixel.pixelStore;
    UnpackPixProc unpack = unpackRGBTable[unpackSlot(t, s->unpackSwapBytes != 0)];
    uint32_t block[256];
    int n = std::min(count, 256);
    unpack(gc, n, 1, d.start, block, f, base, n, &d);
    fillColorTableEntries(formatClass, start, n, tableWidth, block, entries);
}

void colorTableValues(const ColorTableRecord* r, uint32_t* out)
{
    ClassWords w = classWords(r->formatClass);
    // The width must not be 0 here; getColorTable returns before the call when it is.
    int n = 256 / r->width;
    for (int i = 0; i < r->width; ++i)
        out[i] = (r->entries[i * n] & w.readMask) | (0xFF000000u & ~w.readMask);
}

void WriteColorTableRow(uint8_t* d, const uint32_t* entries, int count, int f)
{
    for (int i = 0; i < count; ++i) {
        uint32_t e = entries[i];
        uint8_t b = uint8_t(e), g = uint8_t(e >> 8), r = uint8_t(e >> 16), a = uint8_t(e >> 24);
        // Luminance reads back as R + G + B, clamped: 200, 100 and 50 give 255. A luminance table
        // still returns its own value, because readMask left green and blue at 0.
        uint8_t l = uint8_t(std::min(r + g + b, 255));
        switch (f) {
        case PF_RED: *d++ = r; break;
        case PF_GREEN: *d++ = g; break;
        case PF_BLUE: *d++ = b; break;
        case PF_ALPHA: *d++ = a; break;
        case PF_RGB: *d++ = r; *d++ = g; *d++ = b; break;
        case PF_RGBA: *d++ = r; *d++ = g; *d++ = b; *d++ = a; break;
        case PF_LUMINANCE: *d++ = l; break;
        case PF_LUMINANCE_ALPHA: *d++ = l; *d++ = a; break;
        case PF_ABGR: *d++ = a; *d++ = b; *d++ = g; *d++ = r; break;
        case PF_BGR: *d++ = b; *d++ = g; *d++ = r; break;
        case PF_BGRA: std::memcpy(d, &e, 4); d += 4; break;
        default: return;
        }
    }
}

void getColorTable(GLContext* gc, const ColorTableRecord* r, uint32_t format, uint32_t type, void* pixels)
{
    validatePixelFlagsIfDirty(gc);
    if (r->width <= 0 || !r->entries)
        return;
    int f = pixelFormatIndex(format), t = pixelTypeIndex(type);
    PixelDescriptor d;
    ComputePackTCT(gc, r->width, f, t, &d, pixels);
    uint32_t values[256];
    const uint32_t* source = r->entries;
    // A full-width RGBA table needs no masking or thinning, so its entries are read in place.
    if (!(r->width == 256 && r->formatClass == CT_RGBA)) {
        colorTableValues(r, values);
        source = values;
    }
    auto* out = const_cast<uint8_t*>(d.start);
    if (t == PT_UNSIGNED_BYTE) {
        WriteColorTableRow(out, source, r->width, f);
        return;
    }
    // Other types: the packer reads the components in the format's order.
    // A luminance packs from R, G, B; every other format from its own bytes.
    uint8_t row[256 * 4];
    // BGRA skips the row, as the entry words already hold the bytes in that order.
    if (f != PF_BGRA) {
        int order = f == PF_LUMINANCE ? PF_RGB : f == PF_LUMINANCE_ALPHA ? PF_RGBA : f;
        WriteColorTableRow(row, source, r->width, order);
        source = reinterpret_cast<const uint32_t*>(row);
    }
    PackPixelsRGB8(gc, r->width, 1, f, t, &d, source, out);
}
