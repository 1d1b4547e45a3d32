#include "pixel/packers.h"

#include "byte_swap.h"
#include "context.h"
#include "pixel/pixel_descriptor.h"
#include "pixel/pixel_maps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr int kEntries = 256;

bool packSwap(const GLContext* gc)
{
    const PixelStoreState* s = gc->pixel.activePixelStore ? gc->pixel.activePixelStore : &gc->pixel.pixelStore;
    return s->packSwapBytes != 0;
}
bool packLsbFirst(const GLContext* gc)
{
    const PixelStoreState* s = gc->pixel.activePixelStore ? gc->pixel.activePixelStore : &gc->pixel.pixelStore;
    return s->packLsbFirst != 0;
}

// Largest value of each component type (BYTE .. UNSIGNED_INT).
constexpr uint32_t kTypeMax[6] = {127, 255, 32767, 65535, 2147483647u, 4294967295u};
constexpr uint32_t kTypeMask[6] = {0x7F, 0xFF, 0x7FFF, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF};

float clampUnit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Round to nearest, halves to even: up to 16-bit results through the
// single-precision addend, 32-bit results through the double one.
uint32_t roundSmall(float x) { return std::bit_cast<uint32_t>(x + 10485760.0f) & 0xFFFF; }
uint32_t roundLarge(double x) { return uint32_t(std::bit_cast<uint64_t>(x + 5629499534213120.0)); }

// A clamped value as an element of a component type.  Reads from an RGBA
// visual scale signed types by 2^(n-1) - 1; reads of index-to-colour maps
// follow ((2^n - 1) v - 1) / 2.
enum class SignedRule { Rgba, Index };

uint32_t convertUnit(float v, int type, SignedRule rule)
{
    switch (type) {
    case PT_BYTE: return rule == SignedRule::Rgba ? roundSmall(v * 127.0f) : roundSmall(v * 127.5f - 0.5f);
    case PT_UNSIGNED_BYTE: return roundSmall(v * 255.0f);
    case PT_SHORT:
        return rule == SignedRule::Rgba ? roundSmall(v * 32767.0f) : roundSmall(v * 32767.5f - 0.5f);
    case PT_UNSIGNED_SHORT: return roundSmall(v * 65535.0f);
    case PT_INT:
        return rule == SignedRule::Rgba ? roundLarge(double(v) * 2147483647.0)
                                        : roundLarge(double(v) * 2147483647.5 - 0.5);
    case PT_UNSIGNED_INT: return roundLarge(double(v) * 4294967295.0);
    default: return std::bit_cast<uint32_t>(v);
    }
}

// The nearest integer to i x top / (count - 1): a component value that no
// transfer operation touched, as an element whose largest value is top.
// Exact in integers, as GL converts it (an 8-bit c read as 32 bits is
// c x 0x01010101); the quotient never lies halfway between two integers
// for the tops used (2^n - 1 and 2^(n-1) - 1 over 255).
uint32_t exactScaled(uint32_t i, int count, uint32_t top)
{
    const uint64_t d = uint64_t(count > 1 ? count - 1 : 1);
    return uint32_t((2 * uint64_t(i) * top + d) / (2 * d));
}

uint32_t exactElement(uint32_t i, int count, int type)
{
    if (type == PT_FLOAT)
        return std::bit_cast<uint32_t>(float(i) / float(count > 1 ? count - 1 : 1));
    return exactScaled(i, count, kTypeMax[type]);
}

// A packed field of `bits` bits.
uint32_t fieldTop(int bits) { return (1u << bits) - 1; }

int elementBytes(int type) { return type == PT_FLOAT ? 4 : BytesPerComponent[type]; }

// The index after GL_INDEX_SHIFT and GL_INDEX_OFFSET, wrapping in 32 bits.
uint32_t shiftedIndex(const GLContext* gc, uint32_t i)
{
    int32_t s = gc->pixel.indexShift;
    uint32_t shifted = (s >= 32 || s <= -32) ? 0 : (s >= 0 ? i << s : i >> -s);
    return shifted + uint32_t(gc->pixel.indexOffset);
}

// Unmapped index as a float: i * 2^shift + offset, a negative shift keeping
// its fraction.
float shiftedIndexFloat(const GLContext* gc, uint32_t i)
{
    return float(std::ldexp(double(i), gc->pixel.indexShift) + double(gc->pixel.indexOffset));
}

// Index and stencil tables share their frame: mapped or not, then masked to
// the type (integers) or as a float, then swapped.
template <class Mapped, class MappedFloat>
void indexTable(GLContext* gc, int type, int count, uint32_t* table, bool map, Mapped mapped,
                MappedFloat mappedFloat)
{
    bool swap = packSwap(gc);
    int bytes = elementBytes(type);
    for (int i = 0; i < count; ++i) {
        uint32_t j = shiftedIndex(gc, uint32_t(i));
        uint32_t v;
        if (type == PT_FLOAT)
            v = std::bit_cast<uint32_t>(map ? mappedFloat(j) : shiftedIndexFloat(gc, uint32_t(i)));
        else
            v = (map ? mapped(j) : j) & kTypeMask[type];
        table[i] = swap ? swapUnitBytes(v, bytes) : v;
    }
}

}  // namespace

void PackPixItoITable(GLContext* gc, int type, int count, uint32_t* table)
{
    if (gc->pixel.pixelDirty & kDirtyIndexToIndex)
        ValidatePixelItoIMap(gc);
    const PixelMapState& pm = gc->pixelMaps;
    const int32_t* lookup = pm.pixelMapItoILookup ? pm.pixelMapItoILookup : zeroLengthTable;
    uint32_t mask = uint32_t(pm.pixelMapItoILookup ? pm.pixelMapItoILookupSize : 1) - 1;
    indexTable(
        gc, type, count, table, gc->pixel.mapColor != 0,
        [&](uint32_t j) { return uint32_t(lookup[j & mask] >> 8); },
        [&](uint32_t j) { return float(lookup[j & mask]) * (1.0f / 256.0f); });
}

void PackPixStoSTable(GLContext* gc, int type, int count, uint32_t* table)
{
    const PixelState& ps = gc->pixel;
    int32_t size = ps.pixelMapS2S ? ps.pixelMapS2SSize : 0;
    auto entry = [&](uint32_t j) { return size > 0 ? ps.pixelMapS2S[j & uint32_t(size - 1)] : 0; };
    indexTable(
        gc, type, count, table, ps.mapStencil != 0, [&](uint32_t j) { return uint32_t(entry(j)); },
        [&](uint32_t j) { return float(entry(j)); });
}

namespace {

// The clamped value of colour component c for entry i of a count-entry
// table, and whether any transfer operation touched it: i / (count - 1)
// in single precision, times the scale plus the bias, then through the
// colour map at its nearest entry to the clamped value times size - 1.
bool componentValues(GLContext* gc, int c, int count, const PixelDescriptor* d, float* out)
{
    const bool scaled = d->transferFlags & (PT_SCALE_BIAS_R << c);
    const bool mapped = d->transferFlags & PT_MAP_COLOR;
    const float scale = scaled ? d->scaleBias[c] : 1.0f;
    const float bias = scaled ? d->scaleBias[4 + c] : 0.0f;
    const float* map = gc->pixel.pixelMapRgbaTables[c];
    const int32_t size = map ? gc->pixel.pixelMapRgbaSizes[c] : 0;
    const float last = float(count > 1 ? count - 1 : 1);
    for (int i = 0; i < count; ++i) {
        float v = float(i) / last;
        if (scaled)
            v = v * scale + bias;
        if (mapped)
            v = size > 0 ? map[uint32_t(std::nearbyint(clampUnit(v) * float(size - 1)))] : 0.0f;
        out[i] = clampUnit(v);
    }
    return !scaled && !mapped;
}

// Entries of a component table as elements of a type (fieldBits 0) or as
// fields of a packed type.
void rgbTable(GLContext* gc, int c, int type, int count, uint32_t* table, const PixelDescriptor* d, bool swap,
              int fieldBits = 0)
{
    float values[kEntries];
    float* v = count <= kEntries ? values : new float[size_t(count)];
    const bool exact = componentValues(gc, c, count, d, v);
    const int bytes = elementBytes(type);
    for (int i = 0; i < count; ++i) {
        uint32_t e;
        if (fieldBits)
            e = exact ? exactScaled(uint32_t(i), count, fieldTop(fieldBits))
                      : roundSmall(v[i] * float(fieldTop(fieldBits)));
        else
            e = exact ? exactElement(uint32_t(i), count, type) : convertUnit(v[i], type, SignedRule::Rgba);
        table[i] = swap ? swapUnitBytes(e, bytes) : e;
    }
    if (v != values)
        delete[] v;
}

// The four index-to-colour map values of index j, through the colour
// matrix of the pixel paths when one applies.
void indexColor(const GLContext* gc, uint32_t j, const float* matrix, float* rgba)
{
    const PixelState& ps = gc->pixel;
    float in[4];
    for (int k = 0; k < 4; ++k) {
        int32_t size = ps.pixelMapIndexTables[k] ? ps.pixelMapIndexSizes[k] : 0;
        in[k] = size > 0 ? ps.pixelMapIndexTables[k][j & uint32_t(size - 1)] : 0.0f;
    }
    for (int k = 0; k < 4; ++k)
        rgba[k] = matrix ? matrix[k] * in[0] + matrix[4 + k] * in[1] + matrix[8 + k] * in[2] +
                               matrix[12 + k] * in[3]
                         : in[k];
}

void itoRgbTable(GLContext* gc, int component, int type, int count, uint32_t* table, bool swap, int fieldBits = 0)
{
    const float* matrix = activeColorMatrix(gc);
    int bytes = elementBytes(type);
    for (int i = 0; i < count; ++i) {
        float rgba[4];
        indexColor(gc, shiftedIndex(gc, uint32_t(i)), matrix, rgba);
        float v = component == PF_LUMINANCE ? clampUnit(clampUnit(rgba[0]) + clampUnit(rgba[1]) + clampUnit(rgba[2]))
                                            : clampUnit(rgba[component - PF_RED]);
        uint32_t e = fieldBits ? roundSmall(v * float(fieldTop(fieldBits))) : convertUnit(v, type, SignedRule::Index);
        table[i] = swap ? swapUnitBytes(e, bytes) : e;
    }
}

}  // namespace

void PackPixRGBTable(GLContext* gc, int component, int type, int count, uint32_t* table, const PixelDescriptor* d)
{
    rgbTable(gc, component - PF_RED, type, count, table, d, packSwap(gc));
}

void PackPixItoRGBTable(GLContext* gc, int component, int type, int count, uint32_t* table)
{
    itoRgbTable(gc, component, type, count, table, packSwap(gc));
}

namespace {

template <int E>
void storeElement(uint8_t* p, uint32_t v)
{
    if constexpr (E == 1)
        *p = uint8_t(v);
    else if constexpr (E == 2) {
        uint16_t h = uint16_t(v);
        std::memcpy(p, &h, 2);
    } else {
        std::memcpy(p, &v, 4);
    }
}

void storeAny(uint8_t* p, uint32_t v, int bytes)
{
    if (bytes == 1)
        storeElement<1>(p, v);
    else if (bytes == 2)
        storeElement<2>(p, v);
    else
        storeElement<4>(p, v);
}

// The common loop: each output position k of a pixel looks up table k at
// source byte sourceByte[k].
template <int E>
void lookupLoop(int width, int height, const uint8_t* src, int srcBytes, uint8_t* dst, int32_t rowStride,
                int positions, const uint32_t* const* tables, const int* sourceByte)
{
    for (int y = 0; y < height; ++y, dst += rowStride) {
        uint8_t* out = dst;
        for (int x = 0; x < width; ++x, src += srcBytes)
            for (int k = 0; k < positions; ++k, out += E)
                storeElement<E>(out, tables[k][src[sourceByte[k]]]);
    }
}

void runLookup(int bytes, int width, int height, const void* source, int srcBytes, void* destination,
               int32_t rowStride, int positions, const uint32_t* const* tables, const int* sourceByte)
{
    auto* src = static_cast<const uint8_t*>(source);
    auto* dst = static_cast<uint8_t*>(destination);
    if (bytes == 1)
        lookupLoop<1>(width, height, src, srcBytes, dst, rowStride, positions, tables, sourceByte);
    else if (bytes == 2)
        lookupLoop<2>(width, height, src, srcBytes, dst, rowStride, positions, tables, sourceByte);
    else
        lookupLoop<4>(width, height, src, srcBytes, dst, rowStride, positions, tables, sourceByte);
}

// One-table packers (indices and stencil values).
void packSingle(void (*build)(GLContext*, int, int, uint32_t*), GLContext* gc, int width, int height, int type,
                const PixelDescriptor* d, const void* source, void* destination)
{
    uint32_t table[kEntries];
    build(gc, type, kEntries, table);
    const uint32_t* tables[1] = {table};
    const int sourceByte[1] = {0};
    runLookup(elementBytes(type), width, height, source, 1, destination, d->rowStride, 1, tables, sourceByte);
}

// Component order of each colour format as the read path delivers it;
// 4 stands for luminance (built from red, green and blue).
constexpr int kLum = 4;
struct FormatLayout {
    int sourceBytes;  // per pixel of PackPixelsRGB8's source
    int positions;
    int component[4];
};
constexpr FormatLayout layoutOf(int format)
{
    switch (format) {
    case PF_RED: return {1, 1, {0}};
    case PF_GREEN: return {1, 1, {1}};
    case PF_BLUE: return {1, 1, {2}};
    case PF_ALPHA: return {1, 1, {3}};
    case PF_RGB: return {3, 3, {0, 1, 2}};
    case PF_RGBA: return {4, 4, {0, 1, 2, 3}};
    case PF_LUMINANCE: return {3, 1, {kLum}};
    case PF_LUMINANCE_ALPHA: return {4, 2, {kLum, 3}};
    case PF_ABGR: return {4, 4, {3, 2, 1, 0}};
    case PF_BGR: return {3, 3, {2, 1, 0}};
    case PF_BGRA: return {4, 4, {2, 1, 0, 3}};
    default: return {3, 0, {}};  // the 4:2:2 formats: Y, Cb, Cr per pixel
    }
}

bool is422(int format) { return format >= PF_422 && format <= PF_YCBCR_8474; }

// Packed types: field widths in the order of the format's components, and
// whether the first component takes the lowest field (the REV types).
struct PackedLayout {
    int fields;
    int width[4];
    bool fromBitZero;
};
constexpr PackedLayout packedLayout(int type)
{
    switch (type) {
    case PT_UNSIGNED_BYTE_3_3_2: return {3, {3, 3, 2}, false};
    case PT_UNSIGNED_BYTE_2_3_3_REV: return {3, {3, 3, 2}, true};
    case PT_UNSIGNED_SHORT_5_6_5: return {3, {5, 6, 5}, false};
    case PT_UNSIGNED_SHORT_5_6_5_REV: return {3, {5, 6, 5}, true};
    case PT_UNSIGNED_SHORT_4_4_4_4: return {4, {4, 4, 4, 4}, false};
    case PT_UNSIGNED_SHORT_4_4_4_4_REV: return {4, {4, 4, 4, 4}, true};
    case PT_UNSIGNED_SHORT_5_5_5_1: return {4, {5, 5, 5, 1}, false};
    case PT_UNSIGNED_SHORT_1_5_5_5_REV: return {4, {5, 5, 5, 1}, true};
    case PT_UNSIGNED_INT_8_8_8_8: return {4, {8, 8, 8, 8}, false};
    case PT_UNSIGNED_INT_8_8_8_8_REV: return {4, {8, 8, 8, 8}, true};
    case PT_UNSIGNED_INT_10_10_10_2: return {4, {10, 10, 10, 2}, false};
    default: return {4, {10, 10, 10, 2}, true};  // UNSIGNED_INT_2_10_10_10_REV
    }
}

// Packed elements from tables of field values, one per component in the
// format's order.  byIndex: every field reads the pixel's one index byte.
void packPacked(const GLContext* gc, int width, int height, int type, const PixelDescriptor* d, const uint8_t* src,
                uint8_t* dst, const uint32_t (*tables)[kEntries], bool byIndex)
{
    PackedLayout l = packedLayout(type);
    int shift[4];
    int bit = 0;
    for (int k = 0; k < l.fields; ++k) {
        if (l.fromBitZero) {
            shift[k] = bit;
        } else {
            int total = 0;
            for (int m = 0; m < l.fields; ++m)
                total += l.width[m];
            shift[k] = total - bit - l.width[k];
        }
        bit += l.width[k];
    }
    int bytes = BytesPerComponent[type];
    bool swap = packSwap(gc);
    int srcBytes = byIndex ? 1 : l.fields;
    for (int y = 0; y < height; ++y, dst += d->rowStride) {
        uint8_t* out = dst;
        for (int x = 0; x < width; ++x, src += srcBytes, out += bytes) {
            uint32_t e = 0;
            for (int k = 0; k < l.fields; ++k)
                e |= tables[k][src[byIndex ? 0 : k]] << shift[k];
            storeAny(out, swap ? swapUnitBytes(e, bytes) : e, bytes);
        }
    }
}

// A sum of element values clamped to the type's largest value (luminance).
uint32_t clampedSum(uint32_t a, uint32_t b, uint32_t c, int type)
{
    if (type == PT_FLOAT)
        return std::bit_cast<uint32_t>(
            std::min(std::bit_cast<float>(a) + std::bit_cast<float>(b) + std::bit_cast<float>(c), 1.0f));
    uint64_t sum = uint64_t(a) + b + c;
    return uint32_t(std::min<uint64_t>(sum, kTypeMax[type]));
}

// Average of two chroma elements of the type.
uint32_t average(uint32_t a, uint32_t b, int type)
{
    if (type == PT_FLOAT)
        return std::bit_cast<uint32_t>((std::bit_cast<float>(a) + std::bit_cast<float>(b)) * 0.5f);
    if (type == PT_INT)
        return uint32_t(int32_t((int64_t(int32_t(a)) + int32_t(b)) / 2));
    return uint32_t((uint64_t(a) + b) / 2);
}

// The 4:2:2 rows from Y, Cb, Cr per pixel (the R, G and B tables, built
// without swap so that averages are taken on values; each element is
// swapped as it is stored).
void pack422(const GLContext* gc, int width, int height, int format, int type, const PixelDescriptor* d,
             const uint8_t* src, int srcBytes, uint8_t* dst, const uint32_t (*t)[kEntries])
{
    bool chromaFirst = format == PF_422 || format == PF_422_AVERAGE || format == PF_YCBCR_8474;
    bool averaged = format == PF_422_AVERAGE || format == PF_422_REV_AVERAGE;
    bool swap = packSwap(gc);
    int bytes = elementBytes(type);
    auto put = [&](uint8_t*& out, uint32_t v) {
        storeAny(out, swap ? swapUnitBytes(v, bytes) : v, bytes);
        out += bytes;
    };
    // Source byte of Y, Cb, Cr: the three component bytes, or the one index.
    int yb = 0, cbb = srcBytes > 1 ? 1 : 0, crb = srcBytes > 1 ? 2 : 0;
    for (int row = 0; row < height; ++row, dst += d->rowStride) {
        uint8_t* out = dst;
        int x = 0;
        for (; x + 1 < width; x += 2, src += 2 * srcBytes) {
            const uint8_t* p1 = src + srcBytes;
            uint32_t y0 = t[0][src[yb]], y1 = t[0][p1[yb]];
            uint32_t cb = t[1][src[cbb]], cr = t[2][src[crb]];
            if (averaged) {
                cb = average(cb, t[1][p1[cbb]], type);
                cr = average(cr, t[2][p1[crb]], type);
            }
            if (chromaFirst) {
                put(out, cb);
                put(out, y0);
                put(out, cr);
                put(out, y1);
            } else {
                put(out, y0);
                put(out, cb);
                put(out, y1);
                put(out, cr);
            }
        }
        if (x < width) {
            uint32_t y0 = t[0][src[yb]], cb = t[1][src[cbb]];
            put(out, chromaFirst ? cb : y0);
            put(out, chromaFirst ? y0 : cb);
            src += srcBytes;
        }
    }
}

// Luminance elements: the clamped sum of the red, green and blue elements
// (built without swap), swapped as stored; LUMINANCE_ALPHA adds the alpha
// table's element.
void packLuminance(const GLContext* gc, int width, int height, int type, const PixelDescriptor* d,
                   const uint8_t* src, int srcBytes, bool alpha, uint8_t* dst, const uint32_t (*t)[kEntries],
                   const uint32_t* alphaTable)
{
    bool swap = packSwap(gc);
    int bytes = elementBytes(type);
    for (int row = 0; row < height; ++row, dst += d->rowStride) {
        uint8_t* out = dst;
        for (int x = 0; x < width; ++x, src += srcBytes) {
            uint32_t l = clampedSum(t[0][src[0]], t[1][src[1]], t[2][src[2]], type);
            storeAny(out, swap ? swapUnitBytes(l, bytes) : l, bytes);
            out += bytes;
            if (alpha) {
                storeAny(out, alphaTable[src[3]], bytes);
                out += bytes;
            }
        }
    }
}

}  // namespace

void PackPixelsI8(GLContext* gc, int width, int height, int, int type, const PixelDescriptor* d, const void* source,
                  void* destination)
{
    if (gc->pixel.pixelDirty & kDirtyIndexToIndex)
        ValidatePixelItoIMap(gc);
    packSingle(PackPixItoITable, gc, width, height, type, d, source, destination);
}

void PackPixelsS8(GLContext* gc, int width, int height, int, int type, const PixelDescriptor* d, const void* source,
                  void* destination)
{
    packSingle(PackPixStoSTable, gc, width, height, type, d, source, destination);
}

void PackPixelsZ24(GLContext* gc, int width, int height, int, int type, const PixelDescriptor* d, const void* source,
                   void* destination)
{
    const long double k = (long double)(gc->pixel.depthScale) / 4294967040.0L;
    const long double bias = gc->pixel.depthBias;
    bool swap = packSwap(gc);
    int bytes = elementBytes(type);
    auto* src = static_cast<const uint8_t*>(source);
    auto* dst = static_cast<uint8_t*>(destination);
    for (int y = 0; y < height; ++y, dst += d->rowStride) {
        uint8_t* out = dst;
        for (int x = 0; x < width; ++x, src += 4, out += bytes) {
            uint32_t word;
            std::memcpy(&word, src, 4);
            long double v = (long double)(word) * k + bias;
            uint32_t e;
            if (type == PT_FLOAT)
                e = std::bit_cast<uint32_t>(v < 0 ? 0.0f : v > 1 ? 1.0f : float(v));
            else if (v < 0)
                e = 0;
            else if (v > 1)
                e = kTypeMax[type];
            else
                e = uint32_t(std::nearbyint(v * (long double)(kTypeMax[type])));
            storeAny(out, swap ? swapUnitBytes(e, bytes) : e, bytes);
        }
    }
}

void PackPixelsRGB8(GLContext* gc, int width, int height, int format, int type, const PixelDescriptor* d,
                    const void* source, void* destination)
{
    auto* src = static_cast<const uint8_t*>(source);
    auto* dst = static_cast<uint8_t*>(destination);
    uint32_t t[4][kEntries];
    if (type >= PT_UNSIGNED_BYTE_3_3_2) {
        FormatLayout l = layoutOf(format);
        const PackedLayout pl = packedLayout(type);
        for (int k = 0; k < pl.fields; ++k)
            rgbTable(gc, l.component[k], type, kEntries, t[k], d, false, pl.width[k]);
        packPacked(gc, width, height, type, d, src, dst, t, false);
        return;
    }
    if (is422(format)) {
        for (int c = 0; c < 3; ++c)
            rgbTable(gc, c, type, kEntries, t[c], d, false);
        pack422(gc, width, height, format, type, d, src, 3, dst, t);
        return;
    }
    if (format == PF_LUMINANCE || format == PF_LUMINANCE_ALPHA) {
        for (int c = 0; c < 3; ++c)
            rgbTable(gc, c, type, kEntries, t[c], d, false);
        bool alpha = format == PF_LUMINANCE_ALPHA;
        if (alpha)
            rgbTable(gc, 3, type, kEntries, t[3], d, packSwap(gc));
        packLuminance(gc, width, height, type, d, src, alpha ? 4 : 3, alpha, dst, t, t[3]);
        return;
    }
    FormatLayout l = layoutOf(format);
    const uint32_t* tables[4];
    int sourceByte[4];
    for (int k = 0; k < l.positions; ++k) {
        rgbTable(gc, l.component[k], type, kEntries, t[k], d, packSwap(gc));
        tables[k] = t[k];
        sourceByte[k] = k;
    }
    runLookup(elementBytes(type), width, height, source, l.sourceBytes, destination, d->rowStride, l.positions,
              tables, sourceByte);
}

void PackPixelsRGBI8(GLContext* gc, int width, int height, int format, int type, const PixelDescriptor* d,
                     const void* source, void* destination)
{
    auto* src = static_cast<const uint8_t*>(source);
    auto* dst = static_cast<uint8_t*>(destination);
    uint32_t t[4][kEntries];
    FormatLayout l = layoutOf(format);
    if (type >= PT_UNSIGNED_BYTE_3_3_2) {
        const PackedLayout pl = packedLayout(type);
        for (int k = 0; k < pl.fields; ++k)
            itoRgbTable(gc, PF_RED + l.component[k], type, kEntries, t[k], false, pl.width[k]);
        packPacked(gc, width, height, type, d, src, dst, t, true);
        return;
    }
    if (is422(format)) {
        for (int c = 0; c < 3; ++c)
            itoRgbTable(gc, PF_RED + c, type, kEntries, t[c], false);
        pack422(gc, width, height, format, type, d, src, 1, dst, t);
        return;
    }
    const uint32_t* tables[4];
    const int sourceByte[4] = {0, 0, 0, 0};
    for (int k = 0; k < l.positions; ++k) {
        itoRgbTable(gc, l.component[k] == kLum ? PF_LUMINANCE : PF_RED + l.component[k], type, kEntries, t[k],
                    packSwap(gc));
        tables[k] = t[k];
    }
    runLookup(elementBytes(type), width, height, source, 1, destination, d->rowStride, l.positions, tables,
              sourceByte);
}

void PackPixelsBitmap(GLContext* gc, int width, int height, int, int, const PixelDescriptor* d, const void* source,
                      void* destination)
{
    bool lsb = packLsbFirst(gc);
    auto* src = static_cast<const uint8_t*>(source);
    auto* row = static_cast<uint8_t*>(destination);
    for (int y = 0; y < height; ++y, row += d->rowStride) {
        for (int x = 0; x < width; ++x, ++src) {
            int bit = d->bitOffset + x;
            uint8_t mask = uint8_t(lsb ? 1u << (bit & 7) : 0x80u >> (bit & 7));
            uint8_t& byte = row[bit >> 3];
            byte = uint8_t((*src & 1) ? byte | mask : byte & ~mask);
        }
    }
}
