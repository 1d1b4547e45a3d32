// Depth components to depth words, and bitmaps to colours or indices.
//
// A depth word is the depth as a fraction of 2^32 - 1.  The scaled rule
// gives 24 significant bits, d * (2^24 - 1) rounded into bits 8-31; the
// identity shortcuts of the signed types give (2c + 1) / (2^n - 1)
// replicated into all 32 bits, which agrees with the scaled rule in bits
// 8-31.
#include "unpack/depth_bitmap.h"

#include "context.h"
#include "pixel/pixel_maps.h"
#include "unpack/transfer_math.h"
#include "unpack/unpack.h"

#include <array>
#include <bit>
#include <utility>

namespace {

struct DepthCall {
    const uint8_t* source;
    int32_t rowStride;
    uint32_t* destination;
    int width;
    int height;
    float factor;  // depth scale over the type's full scale, in single precision
    float bias;
};

// d clamped to [0, 1] and scaled to 24 bits: d * (2^24 - 1) rounded once,
// half to even.  A NaN depth gives 0 rather than an undefined conversion.
inline uint32_t depthWord(float d)
{
    if (!(d > 0.0f))
        return 0;
    if (d > 1.0f)
        return 0xFFFFFF00u;
    return roundedProduct<16777215>(d) << 8;
}

// x exact in double, times the per-call factor, plus the bias, rounded
// once to single precision.
inline float scaledDepth(double x, const DepthCall& c)
{
    return float(x * double(c.factor) + double(c.bias));
}

template <int Type, bool Swap, bool ScaleBias>
inline uint32_t depthOfElement(const uint8_t* s, const DepthCall& c)
{
    if constexpr (Type == PT_BYTE) {
        const int32_t v = int8_t(*s);
        if constexpr (!ScaleBias)
            return v < 0 ? 0 : uint32_t(2 * v + 1) * 0x01010100u;
        return depthWord(scaledDepth(2 * v + 1, c));
    } else if constexpr (Type == PT_UNSIGNED_BYTE) {
        return depthWord(scaledDepth(*s, c));
    } else if constexpr (Type == PT_SHORT) {
        const int32_t v = int16_t(loadUnit<uint16_t, Swap>(s));
        if constexpr (!ScaleBias)
            return v < 0 ? 0 : uint32_t(2 * v + 1) * 0x00010001u;
        return depthWord(scaledDepth(2 * v + 1, c));
    } else if constexpr (Type == PT_UNSIGNED_SHORT) {
        return depthWord(scaledDepth(loadUnit<uint16_t, Swap>(s), c));
    } else if constexpr (Type == PT_INT) {
        const int64_t v = int32_t(loadUnit<uint32_t, Swap>(s));
        if constexpr (!ScaleBias)
            return v < 0 ? 0 : uint32_t(2 * v + 1);
        return depthWord(scaledDepth(double(2 * v + 1), c));
    } else if constexpr (Type == PT_UNSIGNED_INT) {
        return depthWord(scaledDepth(loadUnit<uint32_t, Swap>(s), c));
    } else {
        static_assert(Type == PT_FLOAT);
        const float v = std::bit_cast<float>(loadUnit<uint32_t, Swap>(s));
        if constexpr (!ScaleBias)
            return depthWord(v);
        return depthWord(scaledDepth(v, c));
    }
}

constexpr int depthElementBytes(int type) { return type <= PT_UNSIGNED_BYTE ? 1 : type <= PT_UNSIGNED_SHORT ? 2 : 4; }

template <int Type, bool Swap, bool ScaleBias>
void depthRows(const DepthCall& c)
{
    const uint8_t* row = c.source;
    uint32_t* d = c.destination;
    for (int y = 0; y < c.height; ++y) {
        const uint8_t* s = row;
        for (int x = 0; x < c.width; ++x, s += depthElementBytes(Type))
            *d++ = depthOfElement<Type, Swap, ScaleBias>(s, c);
        row += c.rowStride;
    }
}

using DepthRowFn = void (*)(const DepthCall&);

// Flat index: type * 4 + swap * 2 + scale/bias.
template <size_t... I>
constexpr std::array<DepthRowFn, sizeof...(I)> makeDepthRows(std::index_sequence<I...>)
{
    return {&depthRows<int(I / 4), (I / 2) % 2 == 1, I % 2 == 1>...};
}
constexpr auto kDepthRows = makeDepthRows(std::make_index_sequence<(PT_FLOAT + 1) * 4>{});

// The per-call factor: the scale over 2^8 - 1, 2^16 - 1 or 2^32, with the
// reciprocals held in single precision.
float depthFactor(int type, float scale)
{
    switch (type) {
    case PT_BYTE:
    case PT_UNSIGNED_BYTE: return scale * std::bit_cast<float>(0x3B808081u);
    case PT_SHORT:
    case PT_UNSIGNED_SHORT: return scale * std::bit_cast<float>(0x37800080u);
    case PT_INT:
    case PT_UNSIGNED_INT: return scale * std::bit_cast<float>(0x2F800000u);
    default: return scale;
    }
}

// Walk of one bitmap row: most significant bit first from bit 7 - bitOffset
// of the first byte, or least significant first from bit bitOffset.
template <bool LsbFirst, class Elem>
void bitmapRows(int width, int height, const uint8_t* source, const PixelDescriptor* descriptor,
                Elem* destination, int destRowLength, Elem zero, Elem one)
{
    const uint32_t bitOffset = uint32_t(descriptor->bitOffset) & 7;
    const uint8_t* row = source;
    Elem* d = destination;
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = row;
        uint32_t bit = LsbFirst ? bitOffset : 7 - bitOffset;
        for (int x = 0; x < width; ++x) {
            *d++ = (*s >> bit) & 1 ? one : zero;
            if constexpr (LsbFirst) {
                if (++bit == 8) {
                    bit = 0;
                    ++s;
                }
            } else if (bit-- == 0) {
                bit = 7;
                ++s;
            }
        }
        d += destRowLength - width;
        row += descriptor->rowStride;
    }
}

template <class Elem>
void walkBitmap(bool lsbFirst, int width, int height, const uint8_t* source, const PixelDescriptor* descriptor,
                Elem* destination, int destRowLength, Elem zero, Elem one)
{
    if (width <= 0 || height <= 0)
        return;
    if (lsbFirst)
        bitmapRows<true>(width, height, source, descriptor, destination, destRowLength, zero, one);
    else
        bitmapRows<false>(width, height, source, descriptor, destination, destRowLength, zero, one);
}

// The indices of a clear and a set bit: offset, and 1 shifted and offset.
struct BitIndices {
    uint32_t zero;
    uint32_t one;
};

BitIndices bitIndices(const GLContext* gc)
{
    const uint32_t offset = uint32_t(gc->pixel.indexOffset);
    return {offset, offset + shiftIndex(1, gc->pixel.indexShift)};
}

// Build the index-to-RGBA table when glPixelMap or a colour-matrix change
// marked it stale, or when it was never built.
void validateIndexToRgba(GLContext* gc)
{
    const uint32_t dirty = gc->pixel.pixelDirty & kDirtyIndexToRgba;
    if (dirty || !gc->pixelMaps.pixelMapItoRgbaLookup)
        ValidatePixelItoMaps(gc, dirty);
}

// Index bitmaps: the two indices, through I_TO_I when GL_MAP_COLOR is on.
BitIndices mappedBitIndices(GLContext* gc, const PixelDescriptor* descriptor)
{
    BitIndices idx = bitIndices(gc);
    if (descriptor->transferFlags & PT_MAP_COLOR) {
        if ((gc->pixel.pixelDirty & kDirtyIndexToIndex) || !gc->pixelMaps.pixelMapItoILookup)
            ValidatePixelItoIMap(gc);
        const int32_t* table = gc->pixelMaps.pixelMapItoILookup;
        const uint32_t mask = uint32_t(gc->pixelMaps.pixelMapItoILookupSize) - 1;
        idx.zero = uint32_t(table[idx.zero & mask] >> 8);
        idx.one = uint32_t(table[idx.one & mask] >> 8);
    }
    return idx;
}

bool lsbFirst(const GLContext* gc) { return gc->pixel.activePixelStore->unpackLsbFirst != 0; }

}  // namespace

void UnpackPixDepth(GLContext* gc, int width, int height, const uint8_t* source, uint32_t* destination,
                    int typeIndex, const PixelDescriptor* descriptor)
{
    const float scale = gc->pixel.depthScale;
    const float bias = gc->pixel.depthBias;
    // A NaN scale or bias compares unequal and so counts as set.
    const bool scaleBiasOn = scale != 1.0f || bias != 0.0f;
    const bool swap = gc->pixel.activePixelStore->unpackSwapBytes != 0;
    if (uint32_t(typeIndex) > PT_FLOAT || width <= 0 || height <= 0)
        return;
    const DepthCall c{source, descriptor->rowStride, destination, width, height, depthFactor(typeIndex, scale), bias};
    kDepthRows[size_t(typeIndex) * 4 + (swap ? 2 : 0) + (scaleBiasOn ? 1 : 0)](c);
}

void UnpackPixRGBBitmap(GLContext* gc, int width, int height, const uint8_t* source, uint32_t* destination,
                        int destRowLength, const PixelDescriptor* descriptor)
{
    validateIndexToRgba(gc);
    uint32_t zero = 0;
    uint32_t one = 0;
    // Without a table (its allocation failed) both colours are 0.
    if (const uint32_t* table = gc->pixelMaps.pixelMapItoRgbaLookup) {
        const uint32_t mask = uint32_t(gc->pixelMaps.pixelMapItoRgbaLookupSize) - 1;
        const BitIndices idx = bitIndices(gc);
        zero = table[idx.zero & mask];
        one = table[idx.one & mask];
    }
    walkBitmap(lsbFirst(gc), width, height, source, descriptor, destination, destRowLength, zero, one);
}

extern "C" void UnpackPixBitmapI80(GLContext* gc, int width, int height, const uint8_t* source,
                                   uint8_t* destination, int destRowLength, const PixelDescriptor* descriptor)
{
    const BitIndices idx = mappedBitIndices(gc, descriptor);
    walkBitmap(lsbFirst(gc), width, height, source, descriptor, destination, destRowLength, uint8_t(idx.zero),
               uint8_t(idx.one));
}

extern "C" void UnpackPixBitmapI160(GLContext* gc, int width, int height, const uint8_t* source,
                                    uint16_t* destination, int destRowLength, const PixelDescriptor* descriptor)
{
    const BitIndices idx = mappedBitIndices(gc, descriptor);
    walkBitmap(lsbFirst(gc), width, height, source, descriptor, destination, destRowLength, uint16_t(idx.zero),
               uint16_t(idx.one));
}

extern "C" void UnpackPixBitmapSet(GLContext* gc, int width, int height, const uint8_t* source,
                                   uint32_t* destination, int destRowLength, const PixelDescriptor* descriptor)
{
    validateIndexToRgba(gc);
    walkBitmap(false, width, height, source, descriptor, destination, destRowLength, 0u, 1u);
}
