// Packed colour pixels to RGBA8 words, with colour scale and bias and the
// colour maps.  Packed types have no colour index, no 4:2:2 form and no
// colour matrix: a post-colour-matrix setting only shows here by turning a
// component's scale bit on, and then the colour scale and bias apply.
//
// One row loop per (layout, byte order, format, path), chosen once per call;
// the per-pixel work is a unit load, field cuts and per-field arithmetic.
#include "unpack/packed.h"

#include "context.h"
#include "pixel/pixel_maps.h"
#include "unpack/component.h"
#include "unpack/transfer_math.h"

#include <array>
#include <bit>
#include <utility>

namespace {

// The four transfer paths; the flags pick one for the whole call.
enum class PackedPath : uint8_t {
    Plain,       // field expanded to 8 bits
    Map,         // expanded, then the component's byte table at (c * size) >> 8
    Scale8,      // n * k + b rounded into 0..255
    Scale16Map,  // n * k + b rounded into 0..65535, then the table at (w * size) >> 16
};

// Destination component (0 red .. 3 alpha) fed by field i in a format.
constexpr int fieldComponent(int format, int i)
{
    switch (format) {
    case PF_BGRA: return i == 0 ? 2 : i == 2 ? 0 : i;
    case PF_ABGR: return 3 - i;
    default: return i;  // GL_RGBA, GL_RGB
    }
}

// The formats a layout converts, in the order of the row-loop table.
constexpr std::array<int, 3> kFourFieldFormats = {PF_RGBA, PF_ABGR, PF_BGRA};

constexpr int formatSlot(int fieldCount, int format)
{
    if (fieldCount == 3)
        return format == PF_RGB ? 0 : -1;
    for (int i = 0; i < 3; ++i)
        if (kFourFieldFormats[i] == format)
            return i;
    return -1;
}

// Per field width: the step that takes a raw field to 8-bit (F8) or 16-bit
// (F16) units, m / (2^bits - 1) held in single precision.  An 8-bit field
// in 8-bit units takes the scale as it is.
struct FieldSteps {
    float f8;
    float f16;
};

constexpr FieldSteps fieldSteps(int bits)
{
    switch (bits) {
    case 1: return {255.0f, 65535.0f};
    case 2: return {85.0f, 21845.0f};
    case 3: return {std::bit_cast<float>(0x4211B6DBu), std::bit_cast<float>(0x46124892u)};
    case 4: return {17.0f, 4369.0f};
    case 5: return {std::bit_cast<float>(0x41039CE7u), std::bit_cast<float>(0x45042084u)};
    case 6: return {std::bit_cast<float>(0x40818618u), std::bit_cast<float>(0x4482079Eu)};
    case 8: return {1.0f, 257.0f};
    case 10: return {std::bit_cast<float>(0x3E7F3FD0u), std::bit_cast<float>(0x42801F88u)};
    }
    return {0.0f, 0.0f};
}
static_assert(fieldSteps(3).f8 == float(255.0 / 7) && fieldSteps(3).f16 == float(65535.0 / 7));
static_assert(fieldSteps(5).f8 == float(255.0 / 31) && fieldSteps(5).f16 == float(65535.0 / 31));
static_assert(fieldSteps(6).f8 == float(255.0 / 63) && fieldSteps(6).f16 == float(65535.0 / 63));
static_assert(fieldSteps(10).f8 == float(255.0 / 1023) && fieldSteps(10).f16 == float(65535.0 / 1023));

// The 8-bit value of a raw field on the plain and map-only paths: bit
// replication up to 6 bits, the top 8 bits of a 10-bit field (truncated).
template <int Bits>
constexpr uint32_t expandField(uint32_t n)
{
    if constexpr (Bits == 1) return BitExpand1to8[n];
    else if constexpr (Bits == 2) return BitExpand2to8[n];
    else if constexpr (Bits == 3) return BitExpand3to8[n];
    else if constexpr (Bits == 4) return BitExpand4to8[n];
    else if constexpr (Bits == 5) return BitExpand5to8[n];
    else if constexpr (Bits == 6) return BitExpand6to8[n];
    else if constexpr (Bits == 8) return n;
    else {
        static_assert(Bits == 10);
        return n >> 2;
    }
}

// Everything a row loop needs, fixed for the call and indexed by
// destination component.
struct PackedCall {
    const uint8_t* source;
    int32_t rowStride;
    uint32_t* destination;
    int width;
    int height;
    int destSkip;  // destination row length minus width
    uint32_t basePixel;
    float k[4];  // scale times the field's step
    float b[4];  // bias times 255 or 65535
    const uint8_t* table[4];
    uint32_t size[4];
};

// The raw field is exact in double and the step has 24 bits, so the
// product is exact; the sum is rounded once to double and then to single.
inline float linear(uint32_t n, float k, float b)
{
    return float(double(n) * double(k) + double(b));
}

template <PackedField F, int Comp, PackedPath P>
constexpr uint32_t fieldToComponent(uint32_t pixel, const PackedCall& c)
{
    const uint32_t n = (pixel >> F.shift) & ((1u << F.bits) - 1);
    uint32_t v;
    if constexpr (P == PackedPath::Plain)
        v = expandField<F.bits>(n);
    else if constexpr (P == PackedPath::Map)
        v = c.table[Comp][mapIndex<8>(expandField<F.bits>(n), c.size[Comp])];
    else if constexpr (P == PackedPath::Scale8)
        v = clampRound<255>(linear(n, c.k[Comp], c.b[Comp]));
    else
        v = c.table[Comp][mapIndex<16>(clampRound<65535>(linear(n, c.k[Comp], c.b[Comp])), c.size[Comp])];
    return v << (8 * Comp);
}

template <int UnitBytes>
struct UnitOf;
template <> struct UnitOf<1> { using type = uint8_t; };
template <> struct UnitOf<2> { using type = uint16_t; };
template <> struct UnitOf<4> { using type = uint32_t; };

// The word of one pixel on the given path.
template <PackedKind K, int Format, PackedPath P>
constexpr uint32_t packedWord(uint32_t pixel, const PackedCall& c)
{
    return [&]<size_t... I>(std::index_sequence<I...>) {
        return (fieldToComponent<kPackedLayouts[int(K)].field[I], fieldComponent(Format, int(I)), P>(pixel, c) | ...);
    }(std::make_index_sequence<kPackedLayouts[int(K)].fieldCount>{});
}

// On the plain path every bit of the word is a copy of one bit of the pixel
// (bit replication, or the top bits of a 10-bit field), so the word of a
// pixel is the OR of what each of its bytes gives alone: 256 words per byte
// of a one- or two-byte pixel (low byte first), built at compile time.
template <PackedKind K, int Format>
constexpr auto kPlainByteWords = [] {
    constexpr int kBytes = kPackedLayouts[int(K)].unitBytes;
    std::array<uint32_t, 256 * kBytes> t{};
    for (int b = 0; b < kBytes; ++b)
        for (uint32_t v = 0; v < 256; ++v)
            t[size_t(256 * b + v)] = packedWord<K, Format, PackedPath::Plain>(v << (8 * b), PackedCall{});
    return t;
}();

template <PackedKind K, bool Swap, int Format, PackedPath P>
void packedRows(const PackedCall& c)
{
    constexpr PackedLayout L = kPackedLayouts[int(K)];
    using Unit = typename UnitOf<L.unitBytes>::type;
    const uint8_t* row = c.source;
    uint32_t* d = c.destination;
    const int width = c.width, height = c.height;
    const uint32_t base = L.fieldCount == 3 ? c.basePixel : 0;
    if constexpr (P == PackedPath::Plain && L.unitBytes <= 2) {
        // The byte that holds the unit's low bits comes first in host order.
        constexpr int kLow = Swap && L.unitBytes == 2 ? 1 : 0;
        const uint32_t* const t = kPlainByteWords<K, Format>.data();
        // A large image looks its words up in tables of the call, one per
        // byte in memory order with the base pixel folded into the first,
        // through the rows of the processor class.
        if (long(width) * height >= kxunpack::kTablePixels) {
            kxunpack::TableArgs ta;
            ta.g = {width, height, row, c.rowStride, d, ptrdiff_t(width) + c.destSkip};
            for (int b = 0; b < L.unitBytes; ++b) {
                const uint32_t* words = t + 256 * (b == 0 ? kLow : 1 - kLow);
                for (int v = 0; v < 256; ++v)
                    ta.t[b][v] = words[v] | (b == 0 ? base : 0);
            }
            kxunpack::kCpuRows.table[L.unitBytes - 1](ta);
            return;
        }
        for (int y = 0; y < height; ++y, d += width + c.destSkip, row += c.rowStride)
            convertRow<L.unitBytes>(row, d, width, [t, base](const uint8_t* s) {
                uint32_t word = t[s[kLow]] | base;
                if constexpr (L.unitBytes == 2)
                    word |= t[256 + s[1 - kLow]];
                return word;
            });
        return;
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = row;
        for (int x = 0; x < width; ++x, s += sizeof(Unit))
            *d++ = packedWord<K, Format, P>(loadUnit<Unit, Swap>(s), c) | base;
        d += c.destSkip;
        row += c.rowStride;
    }
}

using PackedRowFn = void (*)(const PackedCall&);
using PathRows = std::array<PackedRowFn, 4>;

template <PackedKind K, bool Swap, int Format>
constexpr PathRows kPathRows = {
    &packedRows<K, Swap, Format, PackedPath::Plain>,
    &packedRows<K, Swap, Format, PackedPath::Map>,
    &packedRows<K, Swap, Format, PackedPath::Scale8>,
    &packedRows<K, Swap, Format, PackedPath::Scale16Map>,
};

// Row loops by format slot (formatSlot) and path.
template <PackedKind K, bool Swap>
constexpr auto kPackedRows = [] {
    if constexpr (kPackedLayouts[int(K)].fieldCount == 3)
        return std::array<PathRows, 1>{kPathRows<K, Swap, PF_RGB>};
    else
        return std::array<PathRows, 3>{kPathRows<K, Swap, kFourFieldFormats[0]>,
                                       kPathRows<K, Swap, kFourFieldFormats[1]>,
                                       kPathRows<K, Swap, kFourFieldFormats[2]>};
}();

template <PackedKind K, bool Swap>
void unpackPacked(GLContext* gc, int width, int height, const uint8_t* source, uint32_t* destination,
                  int format, uint32_t basePixel, int destRowLength, const PixelDescriptor* descriptor)
{
    constexpr PackedLayout L = kPackedLayouts[int(K)];
    const int slot = formatSlot(L.fieldCount, format);
    if (slot < 0)
        return;

    // Three-field layouts carry no alpha: the alpha bit alone selects no
    // scale mode, and alpha comes from the base pixel.
    constexpr uint32_t componentBits = L.fieldCount == 4 ? 0xF : 0x7;
    constexpr uint32_t scaleBits = L.fieldCount == 4 ? PT_SCALE_BIAS_RGBA : PT_SCALE_BIAS_RGB;
    const uint32_t flags = descriptor->transferFlags;
    const bool mapOn = flags & PT_MAP_COLOR;
    const bool scaleOn = flags & scaleBits;

    PackedCall c{};
    if (mapOn) {
        ensureColorLookups(gc, componentBits);
        for (int comp = 0; comp < 4; ++comp) {
            c.table[comp] = gc->pixelMaps.pixelMapRgbaLookups[comp];
            c.size[comp] = uint32_t(gc->pixelMaps.pixelMapRgbaLookupSizes[comp]);
        }
    }
    if (scaleOn) {
        const float* scaleBias = descriptor->scaleBias;
        for (int i = 0; i < L.fieldCount; ++i) {
            const int comp = fieldComponent(format, i);
            const FieldSteps steps = fieldSteps(L.field[i].bits);
            c.k[comp] = scaleBias[comp] * (mapOn ? steps.f16 : steps.f8);
            c.b[comp] = scaleBias[4 + comp] * (mapOn ? 65535.0f : 255.0f);
        }
    }
    if (width <= 0 || height <= 0)
        return;

    c.source = source;
    c.rowStride = descriptor->rowStride;
    c.destination = destination;
    c.width = width;
    c.height = height;
    c.destSkip = destRowLength - width;
    c.basePixel = basePixel;
    const PackedPath path = scaleOn ? (mapOn ? PackedPath::Scale16Map : PackedPath::Scale8)
                                    : (mapOn ? PackedPath::Map : PackedPath::Plain);
    kPackedRows<K, Swap>[slot][int(path)](c);
}

}  // namespace

#define UNPACK_ROUTINE_Component(name, form, swap)
#define UNPACK_ROUTINE_Packed(name, form, swap)                                                    \
    void name(GLContext* gc, int width, int height, const uint8_t* source, uint32_t* destination, \
              int format, uint32_t basePixel, int destRowLength, const PixelDescriptor* descriptor) \
    {                                                                                              \
        unpackPacked<PackedKind::form, swap>(gc, width, height, source, destination, format,       \
                                             basePixel, destRowLength, descriptor);                \
    }
UNPACK_FAMILY_ROUTINES
#undef UNPACK_ROUTINE_Component
#undef UNPACK_ROUTINE_Packed
