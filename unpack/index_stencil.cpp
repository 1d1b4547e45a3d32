// Colour-index and stencil rectangles to index or stencil elements.
//
// Integer elements: u = element (unsigned of its width, bytes exchanged
// when the client stored them swapped), then u << s or u >> -s and + offset
// in 32-bit wrap-around arithmetic, then the map.  Float elements: f * 2^s +
// offset rounded once, half to even, by the single-precision add of
// 1.25 * 2^23 (+ offset), whose low bits are the result.  That is exact for
// sums from -2^21 to 3 * 2^21 - 1; beyond them the element still takes only
// the low bits of the sum's pattern, so no value leaves its element.
//
// One row loop per (output, element group, byte order, map, shift mode),
// chosen once per call.
#include "unpack/index_stencil.h"

#include "context.h"
#include "pixel/pixel_maps.h"
#include "unpack/transfer_math.h"
#include "unpack/unpack.h"

#include <array>
#include <bit>
#include <cmath>
#include <utility>

namespace {

enum class IndexOut : uint8_t {
    I80,   // low 8 bits of the index
    I160,  // low 16 bits of the index
    I88,   // 8 integer bits, 8 fraction bits
    S80,   // low 8 bits of the stencil value
};

enum class ElementGroup : uint8_t { U8, U16, U32, F32 };

// Integer elements only; a float element carries its shift in the factor.
enum class ShiftMode : uint8_t {
    None,   // no shift and no offset
    Left,   // u << s, + offset
    Right,  // u >> s (logical), + offset
    Lost,   // a shift of 32 or more either way: nothing of u is left, offset only
};

template <IndexOut O>
using OutElement = std::conditional_t<O == IndexOut::I160 || O == IndexOut::I88, uint16_t, uint8_t>;

struct IndexCall {
    const uint8_t* source;
    int32_t rowStride;
    void* destination;
    int width;
    int height;
    int destSkip;  // destination row length minus width, in elements
    uint32_t shift;  // magnitude, below 32
    uint32_t offset;
    const int32_t* table;  // I_TO_I in 24.8, or S_TO_S values
    uint32_t mask;         // table size - 1
    float factor;          // float elements: 2^s (times 256 for I88 unmapped)
    float addend;          // 1.25 * 2^23 + offset (times 256 for I88 unmapped)
};

// What a routine stores for a mapped entry: the I_TO_I lookup holds the
// index in 24.8 fixed point, the S_TO_S lookup the stencil value itself.
template <IndexOut O>
inline OutElement<O> fromMapEntry(int32_t e)
{
    if constexpr (O == IndexOut::I80)
        return uint8_t(e >> 8);
    else if constexpr (O == IndexOut::I160)
        return uint16_t(e >> 8);
    else if constexpr (O == IndexOut::I88)
        return uint16_t(e);
    else
        return uint8_t(e);
}

template <IndexOut O>
inline OutElement<O> fromIndex(uint32_t u)
{
    if constexpr (O == IndexOut::I88)
        return uint16_t((u & 0xFF) << 8);
    else
        return OutElement<O>(u);
}

template <ElementGroup G>
struct ElementUnit;
template <> struct ElementUnit<ElementGroup::U8> { using type = uint8_t; };
template <> struct ElementUnit<ElementGroup::U16> { using type = uint16_t; };
template <> struct ElementUnit<ElementGroup::U32> { using type = uint32_t; };
template <> struct ElementUnit<ElementGroup::F32> { using type = uint32_t; };

template <IndexOut O, ElementGroup G, bool Swap, bool Map, ShiftMode S>
void indexRows(const IndexCall& c)
{
    using Unit = typename ElementUnit<G>::type;
    const uint8_t* row = c.source;
    OutElement<O>* d = static_cast<OutElement<O>*>(c.destination);
    for (int y = 0; y < c.height; ++y) {
        const uint8_t* s = row;
        for (int x = 0; x < c.width; ++x, s += sizeof(Unit)) {
            if constexpr (G == ElementGroup::F32) {
                const float f = std::bit_cast<float>(loadUnit<uint32_t, Swap>(s));
                const uint32_t r = std::bit_cast<uint32_t>(f * c.factor + c.addend) & 0xFFFF;
                if constexpr (Map)
                    *d++ = fromMapEntry<O>(c.table[r & c.mask]);
                else
                    *d++ = OutElement<O>(r);
            } else {
                uint32_t u = loadUnit<Unit, Swap>(s);
                if constexpr (S == ShiftMode::Left)
                    u = (u << c.shift) + c.offset;
                else if constexpr (S == ShiftMode::Right)
                    u = (u >> c.shift) + c.offset;
                else if constexpr (S == ShiftMode::Lost)
                    u = c.offset;
                if constexpr (Map)
                    *d++ = fromMapEntry<O>(c.table[u & c.mask]);
                else
                    *d++ = fromIndex<O>(u);
            }
        }
        d += c.destSkip;
        row += c.rowStride;
    }
}

using IndexRowFn = void (*)(const IndexCall&);

// Flat index: group * 16 + swap * 8 + map * 4 + shift mode.
template <IndexOut O, size_t... I>
constexpr std::array<IndexRowFn, sizeof...(I)> makeIndexRows(std::index_sequence<I...>)
{
    return {&indexRows<O, ElementGroup(I / 16), (I / 8) % 2 == 1, (I / 4) % 2 == 1,
                       // Float elements take their shift through the factor.
                       I / 16 == size_t(ElementGroup::F32) ? ShiftMode::None : ShiftMode(I % 4)>...};
}

template <IndexOut O>
constexpr auto kIndexRows = makeIndexRows<O>(std::make_index_sequence<64>{});

constexpr ElementGroup groupOfType(int typeIndex)
{
    return typeIndex == PT_FLOAT ? ElementGroup::F32 : ElementGroup(typeIndex / 2);
}

template <IndexOut O>
void unpackIndices(GLContext* gc, int width, int height, const uint8_t* source, OutElement<O>* destination,
                   int typeIndex, int destRowLength, const PixelDescriptor* descriptor)
{
    const PixelState& ps = gc->pixel;
    const int32_t shift = ps.indexShift;
    const int32_t offset = ps.indexOffset;
    const bool shiftOn = shift != 0 || offset != 0;

    IndexCall c{};
    bool mapOn;
    if constexpr (O == IndexOut::S80) {
        mapOn = ps.mapStencil != 0;
        if (mapOn) {
            // An S_TO_S map without entries has nothing to read: it maps
            // every value to 0, as an empty I_TO_I map does.
            c.table = ps.pixelMapS2S;
            int32_t size = ps.pixelMapS2SSize;
            if (!c.table || size <= 0) {
                c.table = zeroLengthTable;
                size = 1;
            }
            c.mask = uint32_t(size) - 1;
        }
    } else {
        mapOn = descriptor->transferFlags & PT_MAP_COLOR;
        if (mapOn) {
            if ((ps.pixelDirty & kDirtyIndexToIndex) || !gc->pixelMaps.pixelMapItoILookup)
                ValidatePixelItoIMap(gc);
            c.table = gc->pixelMaps.pixelMapItoILookup;
            c.mask = uint32_t(gc->pixelMaps.pixelMapItoILookupSize) - 1;
        }
    }
    const bool swap = ps.activePixelStore->unpackSwapBytes != 0;
    if (uint32_t(typeIndex) > PT_FLOAT || width <= 0 || height <= 0)
        return;

    const bool shiftLost = shift >= 32 || shift <= -32;
    ShiftMode mode = ShiftMode::None;
    if (shiftOn)
        mode = shiftLost ? ShiftMode::Lost : shift >= 0 ? ShiftMode::Left : ShiftMode::Right;
    c.shift = shiftLost ? 0 : uint32_t(shift >= 0 ? shift : -shift);
    c.offset = uint32_t(offset);

    float factor = 1.0f;
    float floatOffset = 0.0f;
    if (shiftOn) {
        factor = shiftLost ? 0.0f : std::ldexp(1.0f, shift);
        floatOffset = float(offset);
    }
    if (O == IndexOut::I88 && !mapOn) {
        // Keep the fraction: round (f * 2^s + offset) * 256.
        factor *= 256.0f;
        floatOffset *= 256.0f;
    }
    c.factor = factor;
    c.addend = kRoundAddend + floatOffset;

    c.source = source;
    c.rowStride = descriptor->rowStride;
    c.destination = destination;
    c.width = width;
    c.height = height;
    c.destSkip = destRowLength - width;
    const size_t slot = size_t(groupOfType(typeIndex)) * 16 + (swap ? 8 : 0) + (mapOn ? 4 : 0) + size_t(mode);
    kIndexRows<O>[slot](c);
}

}  // namespace

void UnpackPixI80(GLContext* gc, int width, int height, const uint8_t* source, uint8_t* destination,
                  int typeIndex, int destRowLength, const PixelDescriptor* descriptor)
{
    unpackIndices<IndexOut::I80>(gc, width, height, source, destination, typeIndex, destRowLength, descriptor);
}

void UnpackPixI160(GLContext* gc, int width, int height, const uint8_t* source, uint16_t* destination,
                   int typeIndex, int destRowLength, const PixelDescriptor* descriptor)
{
    unpackIndices<IndexOut::I160>(gc, width, height, source, destination, typeIndex, destRowLength, descriptor);
}

void UnpackPixI88(GLContext* gc, int width, int height, const uint8_t* source, uint16_t* destination,
                  int typeIndex, int destRowLength, const PixelDescriptor* descriptor)
{
    unpackIndices<IndexOut::I88>(gc, width, height, source, destination, typeIndex, destRowLength, descriptor);
}

void UnpackPixS80(GLContext* gc, int width, int height, const uint8_t* source, uint8_t* destination,
                  int typeIndex, const PixelDescriptor* descriptor)
{
    unpackIndices<IndexOut::S80>(gc, width, height, source, destination, typeIndex, width, descriptor);
}
