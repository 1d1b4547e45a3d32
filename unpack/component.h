// The component unpack template: one body for every component type (byte,
// short, int, float, signed and unsigned) and both byte orders.  A routine
// is unpackComponent<Traits, Swap>; the order of operations is
//   4:2:2 / YCbCr expansion -> colour index | general path | colour-matrix path
// and every combination of format group and transfer option has its own row
// loop, chosen once per call from constexpr tables of instantiations.
#pragma once

#include "context.h"
#include "pixel/pixel_maps.h"
#include "unpack/component_traits.h"
#include "unpack/transfer_math.h"
#include "unpack/unpack.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace kxunpack {

inline uint32_t clampByte(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : uint32_t(v); }
inline uint32_t clamp255(int32_t v) { return uint32_t(v) <= 255u ? uint32_t(v) : uint32_t(~v >> 31) & 255u; }

// Products of the 16.16 steps are formed in 64 bits so large scales
// saturate instead of wrapping; the value entering a product is held to the
// 32-bit range first, which keeps every product inside 64 bits.
inline int64_t limit32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v; }
inline int64_t fixedStep(int64_t x, int32_t mul, int32_t add) { return (limit32(x) * mul + add) >> 16; }

enum Group : int { G1, G3, G4, GL, GLA, kGroups };

// Source values a pixel carries, and whether the base pixel supplies the rest.
constexpr int sourceCount(Group g) { return g == G1 ? 1 : g == G3 ? 3 : g == G4 ? 4 : g == GL ? 1 : 2; }
constexpr bool usesBasePixel(Group g) { return g == G1 || g == G3 || g == GL; }

inline Group groupOf(int format)
{
    switch (format) {
    case PF_RED: case PF_GREEN: case PF_BLUE: case PF_ALPHA: return G1;
    case PF_RGB: case PF_BGR: return G3;
    case PF_RGBA: case PF_ABGR: case PF_BGRA: return G4;
    case PF_LUMINANCE: return GL;
    default: return GLA;
    }
}

// The output component fed by each source value, in memory order.  LUMINANCE
// feeds red, green and blue from its one value; LUMINANCE_ALPHA then alpha.
inline void sourceComponents(int format, int comp[4])
{
    auto order = [comp](int a, int b, int c, int d) {
        comp[0] = a;
        comp[1] = b;
        comp[2] = c;
        comp[3] = d;
    };
    switch (format) {
    case PF_RED: case PF_GREEN: case PF_BLUE: case PF_ALPHA:
        comp[0] = format - PF_RED;
        return;
    case PF_RGB:
    case PF_BGR: {
        int shifts[2];
        GetRGBOrder(nullptr, format, 0, 1, &comp[0], &comp[2], &shifts[0], &shifts[1], nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr);
        comp[1] = 1;
        comp[3] = 3;
        return;
    }
    case PF_ABGR:
        return order(3, 2, 1, 0);
    case PF_BGRA:
        return order(2, 1, 0, 3);
    default:
        return order(0, 1, 2, 3);
    }
}

struct Geometry {
    int width;
    int height;
    const uint8_t* src;
    ptrdiff_t srcStride;  // bytes
    uint32_t* dst;
    ptrdiff_t dstStride;  // words
};

// Every pixel of the rectangle, rows rowStride bytes and dstStride words
// apart; the pixel function turns the bytes of one source pixel into its word.
// Short pixel functions ask for their loop to be unrolled.
template <int kPixelBytes, int kUnroll = 1, class PixelFn>
inline void forEachPixel(const Geometry& g, PixelFn&& pixel)
{
    const int width = g.width, height = g.height;
    const ptrdiff_t srcStride = g.srcStride, dstStride = g.dstStride;
    const uint8_t* row = g.src;
    uint32_t* out = g.dst;
    for (int y = 0; y < height; ++y, row += srcStride, out += dstStride) {
        if constexpr (kUnroll > 1) {
            convertRow<kPixelBytes>(row, out, width, pixel);
        } else {
            const uint8_t* p = row;
            for (int x = 0; x < width; ++x, p += kPixelBytes)
                out[x] = pixel(p);
        }
    }
}

// ---- general path -----------------------------------------------------

// Everything one output component needs, formed once per call.
struct ComponentXfer {
    Coef sb;               // 16-bit rule with maps, 8-bit rule without
    const uint8_t* table;  // byte lookup of the component's colour map
    uint32_t size;
    int32_t ps, pb;        // post-colour-matrix 16.16 scale and bias
    int shift;             // 8 * component
};

struct GeneralArgs {
    Geometry g;
    uint32_t base;
    ComponentXfer x[4];  // per source value (LUMINANCE: red, green, blue, then alpha)
};

template <class T, bool SB, bool Map, bool Post>
inline uint32_t transfer8(typename T::Raw c, const ComponentXfer& x)
{
    uint32_t v;
    if constexpr (Map) {
        uint32_t i;
        if constexpr (SB)
            i = mapIndex<16>(clampRound<65535>(float(T::exact(c) * x.sb.mul + x.sb.add)), x.size);
        else
            i = mapIndex<T::kMapBits>(T::mapValue(c), x.size);
        v = x.table[i];
    } else if constexpr (SB) {
        v = clampRound<255>(float(T::exact(c) * x.sb.mul + x.sb.add));
    } else {
        v = T::conv8(c);
    }
    if constexpr (Post)
        v = clampByte(fixedStep(v, x.ps, x.pb));
    return v;
}

template <class T, bool Swap, Group G, bool SB, bool Map, bool Post>
void generalRows(const GeneralArgs& a)
{
    using Raw = typename T::Raw;
    constexpr int kUnit = sizeof(Raw);
    forEachPixel<sourceCount(G) * kUnit>(a.g, [&a](const uint8_t* p) {
        uint32_t word = 0;
        if constexpr (G == GL || G == GLA) {
            Raw l = loadUnit<Raw, Swap>(p);
            for (int k = 0; k < 3; ++k)
                word |= transfer8<T, SB, Map, Post>(l, a.x[k]) << (8 * k);
            if constexpr (G == GLA)
                word |= transfer8<T, SB, Map, Post>(loadUnit<Raw, Swap>(p + kUnit), a.x[3]) << 24;
        } else {
            for (int i = 0; i < sourceCount(G); ++i)
                word |= transfer8<T, SB, Map, Post>(loadUnit<Raw, Swap>(p + i * kUnit), a.x[i]) << a.x[i].shift;
        }
        if constexpr (usesBasePixel(G))
            word |= a.base;
        return word;
    });
}

using GeneralRowsFn = void (*)(const GeneralArgs&);

template <class T, bool Swap, size_t... I>
constexpr std::array<GeneralRowsFn, sizeof...(I)> generalRowTable(std::index_sequence<I...>)
{
    return {{&generalRows<T, Swap, Group(I >> 3), bool(I & 4), bool(I & 2), bool(I & 1)>...}};
}
template <class T, bool Swap>
inline constexpr auto kGeneralRows = generalRowTable<T, Swap>(std::make_index_sequence<kGroups * 8>());

// ---- specialised rows -----------------------------------------------------
//
// What a call's transfer state makes constant, as template parameters: the
// format (how many source values, which output byte each feeds, whether the
// base pixel fills the rest) and, for the identity transfer, the conversion
// itself.  Each gives, word for word, what the general rows give.

struct FormatLayout {
    int sources;     // source values per pixel
    int comp[4];     // output component of each (LUMINANCE: 0, fed to red, green and blue)
    bool luminance;  // the first value feeds red, green and blue
    bool base;       // the base pixel supplies the components the format lacks
};

constexpr FormatLayout formatLayout(int format)
{
    switch (format) {
    case PF_RED: return {1, {0}, false, true};
    case PF_GREEN: return {1, {1}, false, true};
    case PF_BLUE: return {1, {2}, false, true};
    case PF_ALPHA: return {1, {3}, false, true};
    case PF_RGB: return {3, {0, 1, 2}, false, true};
    case PF_BGR: return {3, {2, 1, 0}, false, true};
    case PF_RGBA: return {4, {0, 1, 2, 3}, false, false};
    case PF_ABGR: return {4, {3, 2, 1, 0}, false, false};
    case PF_BGRA: return {4, {2, 1, 0, 3}, false, false};
    case PF_LUMINANCE: return {1, {0}, true, true};
    default: return {2, {0, 3}, true, false};  // LUMINANCE_ALPHA
    }
}

// The colour formats, RED to BGRA, index the specialised row tables.
inline constexpr int kColourFormatCount = PF_BGRA - PF_RED + 1;
constexpr int colourFormatSlot(int format) { return format - PF_RED; }

// The 8-bit value of a component read where it lies: the types whose value
// is the top byte of the unit read that byte alone.
template <class T, bool Swap>
inline uint32_t conv8At(const uint8_t* p)
{
    using Raw = typename T::Raw;
    if constexpr (T::kConv8IsTopByte)
        return p[Swap ? 0 : sizeof(Raw) - 1];
    else
        return T::conv8(loadUnit<Raw, Swap>(p));
}

// The identity transfer: every component its 8-bit value, in its own byte.
template <class T, bool Swap, int Format>
void plainRows(const GeneralArgs& a)
{
    static constexpr FormatLayout F = formatLayout(Format);
    constexpr int kUnit = sizeof(typename T::Raw);
    const uint32_t base = a.base;
    forEachPixel<F.sources * kUnit, 4>(a.g, [base](const uint8_t* p) {
        uint32_t word;
        if constexpr (F.luminance) {
            word = conv8At<T, Swap>(p) * 0x010101u;
            if constexpr (F.sources == 2)
                word |= conv8At<T, Swap>(p + kUnit) << 24;
        } else {
            word = 0;
            [&]<size_t... I>(std::index_sequence<I...>) {
                ((word |= conv8At<T, Swap>(p + I * kUnit) << (8 * F.comp[I])), ...);
            }(std::make_index_sequence<F.sources>{});
        }
        if constexpr (F.base)
            word |= base;
        return word;
    });
}

template <class T, bool Swap, size_t... I>
constexpr std::array<GeneralRowsFn, sizeof...(I)> plainRowTable(std::index_sequence<I...>)
{
    return {{&plainRows<T, Swap, PF_RED + int(I)>...}};
}
template <class T, bool Swap>
inline constexpr auto kPlainRows = plainRowTable<T, Swap>(std::make_index_sequence<kColourFormatCount>());

// Unsigned bytes under the identity transfer, where the word is a
// rearrangement of the pixel's bytes: RGBA is a copy, ABGR a byte reversal,
// BGRA a reversal rotated by one byte, RGB and BGR a 4-byte read of the
// pixel with the fourth byte replaced by the base pixel.  A 4-byte read of
// a 3-byte pixel takes one byte of the next pixel, so the last pixel of a
// row is read byte by byte.
inline uint32_t load32(const uint8_t* p) { return loadUnit<uint32_t, false>(p); }

template <int Format>
void byteIdentityRows(const GeneralArgs& a)
{
    const Geometry& g = a.g;
    if constexpr (Format == PF_RGBA) {
        if (g.width <= 0 || g.height <= 0)
            return;
        const size_t rowBytes = size_t(g.width) * 4;
        if (g.srcStride == ptrdiff_t(rowBytes) && g.dstStride == g.width) {
            std::memcpy(g.dst, g.src, rowBytes * size_t(g.height));
            return;
        }
        for (int y = 0; y < g.height; ++y)
            std::memcpy(g.dst + y * g.dstStride, g.src + y * g.srcStride, rowBytes);
    } else if constexpr (Format == PF_ABGR || Format == PF_BGRA) {
        forEachPixel<4, 4>(g, [](const uint8_t* p) {
            const uint32_t reversed = __builtin_bswap32(load32(p));
            return Format == PF_ABGR ? reversed : std::rotr(reversed, 8);
        });
    } else {
        static_assert(Format == PF_RGB || Format == PF_BGR);
        const uint32_t base = a.base;
        auto word = [base](uint32_t bytes) {
            const uint32_t rgb = Format == PF_RGB ? bytes & 0xFFFFFFu : __builtin_bswap32(bytes) >> 8;
            return rgb | base;
        };
        const uint8_t* row = g.src;
        uint32_t* out = g.dst;
        for (int y = 0; y < g.height; ++y, row += g.srcStride, out += g.dstStride) {
            if (g.width <= 0)
                continue;
            const int last = g.width - 1;
            convertRow<3>(row, out, last, [&word](const uint8_t* p) { return word(load32(p)); });
            const uint8_t* p = row + 3 * last;
            out[last] = word(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
        }
    }
}

// One-byte types under any transfer of the general path: what a component
// becomes depends on its byte alone, so the call tabulates it once, 256
// words per source value, each the component's byte in its place of the
// word (the base pixel folded into the first), and the rows look them up.
// Packed pixels of one or two bytes take their words the same way, one
// table per byte of the pixel in memory order.
struct TableArgs {
    Geometry g;
    uint32_t t[4][256];
};
using TableRowsFn = void (*)(const TableArgs&);

// Instance tells apart copies of a row template compiled with different
// instruction sets: the per-class copies (rows_cpu.cpp) pass a type of
// their own unit, so the linker cannot fold them into the shared copy.
template <int Bytes, class Instance = void>
void tableRows(const TableArgs& a)
{
    static_assert(Bytes >= 1 && Bytes <= 4);
    forEachPixel<Bytes, 4>(a.g, [&a](const uint8_t* p) {
        uint32_t word = a.t[0][p[0]];
        if constexpr (Bytes > 1)
            word |= a.t[1][p[1]];
        if constexpr (Bytes > 2)
            word |= a.t[2][p[2]];
        if constexpr (Bytes > 3)
            word |= a.t[3][p[3]];
        return word;
    });
}

// By bytes per pixel, 1 to 4.
template <class Instance>
inline constexpr std::array<TableRowsFn, 4> kTableRowsOf = {&tableRows<1, Instance>, &tableRows<2, Instance>,
                                                            &tableRows<3, Instance>, &tableRows<4, Instance>};

template <class T, bool SB, bool Map, bool Post>
void tabulate(TableArgs& t, const GeneralArgs& a, int format)
{
    const FormatLayout F = formatLayout(format);
    for (int c = 0; c < 256; ++c) {
        const auto raw = typename T::Raw(c);
        if (F.luminance) {
            uint32_t word = 0;
            for (int k = 0; k < 3; ++k)
                word |= transfer8<T, SB, Map, Post>(raw, a.x[k]) << (8 * k);
            t.t[0][c] = word;
            if (F.sources == 2)
                t.t[1][c] = transfer8<T, SB, Map, Post>(raw, a.x[3]) << 24;
        } else {
            for (int i = 0; i < F.sources; ++i)
                t.t[i][c] = transfer8<T, SB, Map, Post>(raw, a.x[i]) << a.x[i].shift;
        }
        if (F.base)
            t.t[0][c] |= a.base;
    }
}

using TabulateFn = void (*)(TableArgs&, const GeneralArgs&, int);
template <class T, size_t... I>
constexpr std::array<TabulateFn, sizeof...(I)> tabulateTable(std::index_sequence<I...>)
{
    return {{&tabulate<T, bool(I & 4), bool(I & 2), bool(I & 1)>...}};
}
template <class T>
inline constexpr auto kTabulate = tabulateTable<T>(std::make_index_sequence<8>());

struct LumaChromaArgs;
using LumaChromaRowsFn = void (*)(const LumaChromaArgs&);

// Rows whose fastest form depends on the processor class (rows_cpu.cpp,
// compiled once per build): each writes exactly what the shared rows of
// the same call write.
struct CpuRows {
    GeneralRowsFn ushortRgba[2];             // unsigned shorts, RGBA, identity transfer; [swapped]
    GeneralRowsFn floatRgba;                 // native floats, RGBA, identity transfer
    std::array<TableRowsFn, 4> table;        // per-call byte tables, by bytes per pixel - 1
    std::array<LumaChromaRowsFn, 6> lumaChromaTable;  // unsigned-byte pairs through tables (kLumaChromaTableRowsOf)
};
extern const CpuRows kCpuRows;

// Below this many pixels a call converts directly: building the tables
// would cost more than it saves.
inline constexpr long kTablePixels = 256;

// ---- colour-matrix path -------------------------------------------------

struct MatrixArgs {
    Geometry g;
    uint32_t base;
    float m[16];            // float rows: the matrix, identity values when it is the identity
    float defaults[4];      // the pixel (0, 0, 0, 1) after scale, bias and maps
    float ps[4], pb[4];     // post-colour-matrix scale and bias
    int comp[4];            // output component of each source value
    Coef sb16[4];           // by output component
    Coef unit[4];
    const float* map[4];    // float colour maps, by output component
    uint32_t mapSize[4];
    // fixed-point rows
    int32_t m16[16];
    int32_t fourth;         // fourth input of formats without alpha
    int32_t M[4], K[4];     // by output component
    int32_t ps16[4], pb16[4];
};

template <class T, bool SB, bool Map>
inline float matrixInput(typename T::Raw c, const MatrixArgs& a, int k)
{
    if constexpr (Map) {
        uint32_t i;
        if constexpr (SB)
            i = mapIndex<16>(clampRound<65535>(float(T::exact(c) * a.sb16[k].mul + a.sb16[k].add)), a.mapSize[k]);
        else
            i = mapIndex<T::kMapBits>(T::mapValue(c), a.mapSize[k]);
        return a.map[k][i];
    } else {
        return float(T::exact(c) * a.unit[k].mul + a.unit[k].add);
    }
}

template <bool Post>
inline uint32_t matrixWord(const float v[4], const MatrixArgs& a)
{
    float o[4];
    for (int i = 0; i < 4; ++i) {
        float sum = a.m[12 + i] * v[3];
        sum = sum + a.m[8 + i] * v[2];
        sum = sum + a.m[4 + i] * v[1];
        sum = sum + a.m[i] * v[0];
        if constexpr (Post)
            sum = sum * a.ps[i] + a.pb[i];
        o[i] = sum;
    }
    return PackColorARGB(o[2], o[1], o[0], o[3]);
}

// Float rows: single-component formats always; the others with maps on.
template <class T, bool Swap, Group G, bool SB, bool Map, bool Post>
void floatRows(const MatrixArgs& a)
{
    using Raw = typename T::Raw;
    constexpr int kUnit = sizeof(Raw);
    forEachPixel<sourceCount(G) * kUnit>(a.g, [&a](const uint8_t* p) {
        float v[4] = {a.defaults[0], a.defaults[1], a.defaults[2], a.defaults[3]};
        if constexpr (G == GL || G == GLA) {
            Raw l = loadUnit<Raw, Swap>(p);
            for (int k = 0; k < 3; ++k)
                v[k] = matrixInput<T, SB, Map>(l, a, k);
            if constexpr (G == GLA)
                v[3] = matrixInput<T, SB, Map>(loadUnit<Raw, Swap>(p + kUnit), a, 3);
        } else {
            for (int i = 0; i < sourceCount(G); ++i)
                v[a.comp[i]] = matrixInput<T, SB, Map>(loadUnit<Raw, Swap>(p + i * kUnit), a, a.comp[i]);
        }
        return matrixWord<Post>(v, a);
    });
}

// Fixed-point rows (maps off, every group but the single-component one):
// 8-bit inputs, optionally x * M + K, the 16.16 matrix, the post step, clamp.
// Narrow rows run in 32-bit arithmetic; the call picks them only when its
// coefficients bound every intermediate value inside 32 bits, where both
// forms give the same words.
template <bool Narrow>
using Fixed = std::conditional_t<Narrow, int32_t, int64_t>;
template <bool Narrow>
inline Fixed<Narrow> fixedMulAdd(Fixed<Narrow> x, int32_t mul, int32_t add)
{
    if constexpr (Narrow)
        return (x * mul + add) >> 16;
    else
        return fixedStep(x, mul, add);
}

template <class T, bool Swap, Group G, bool Narrow, bool Scaled, bool Mult, bool Post>
void fixedRows(const MatrixArgs& a)
{
    using Raw = typename T::Raw;
    using Acc = Fixed<Narrow>;
    constexpr int kUnit = sizeof(Raw);
    constexpr bool kOwnAlpha = G == G4 || G == GLA;
    constexpr int kOut = kOwnAlpha ? 4 : 3;
    auto input = [&a](Raw c, int k) -> Acc {
        Acc c8 = Acc(T::conv8(c));
        if constexpr (Scaled)
            return fixedMulAdd<Narrow>(c8, a.M[k], a.K[k]);
        else
            return c8;
    };
    forEachPixel<sourceCount(G) * kUnit>(a.g, [&a, &input](const uint8_t* p) {
        Acc in[4] = {0, 0, 0, a.fourth};
        if constexpr (G == GL || G == GLA) {
            Raw l = loadUnit<Raw, Swap>(p);
            for (int k = 0; k < 3; ++k)
                in[k] = input(l, k);
            if constexpr (G == GLA)
                in[3] = input(loadUnit<Raw, Swap>(p + kUnit), 3);
        } else {
            for (int i = 0; i < sourceCount(G); ++i)
                in[a.comp[i]] = input(loadUnit<Raw, Swap>(p + i * kUnit), a.comp[i]);
        }
        uint32_t word = 0;
        for (int i = 0; i < kOut; ++i) {
            Acc o = in[i];
            if constexpr (Mult) {
                o = 0;
                for (int j = 0; j < 4; ++j)
                    o += (Narrow ? in[j] : Acc(limit32(in[j]))) * a.m16[4 * j + i];
                o >>= 16;
            }
            if constexpr (Post)
                o = fixedMulAdd<Narrow>(o, a.ps16[i], a.pb16[i]);
            word |= clampByte(o) << (8 * i);
        }
        if constexpr (!kOwnAlpha)
            word |= a.base;
        return word;
    });
}

using MatrixRowsFn = void (*)(const MatrixArgs&);

// The same in 32 bits with the format's component order as constants, so
// that every input and product stays in a register: the rows the call runs
// whenever its coefficients fit 32 bits.  For the formats without alpha the
// fourth input is constant and its products are formed once per call.
template <class T, bool Swap, int Format, bool Scaled, bool Mult, bool Post>
void fixedFormatRows(const MatrixArgs& a)
{
    using Raw = typename T::Raw;
    static constexpr FormatLayout F = formatLayout(Format);
    constexpr int kUnit = sizeof(Raw);
    constexpr bool kOwnAlpha = !F.base;
    constexpr int kOut = kOwnAlpha ? 4 : 3;
    int32_t fourthTerm[3];
    for (int i = 0; i < 3; ++i)
        fourthTerm[i] = a.m16[12 + i] * a.fourth;
    auto input = [&a](Raw c, int k) -> int32_t {
        const int32_t c8 = int32_t(T::conv8(c));
        if constexpr (Scaled)
            return (c8 * a.M[k] + a.K[k]) >> 16;
        else
            return c8;
    };
    forEachPixel<F.sources * kUnit>(a.g, [&](const uint8_t* p) {
        int32_t in[4];
        if constexpr (F.luminance) {
            const Raw l = loadUnit<Raw, Swap>(p);
            in[0] = input(l, 0);
            in[1] = input(l, 1);
            in[2] = input(l, 2);
            if constexpr (kOwnAlpha)
                in[3] = input(loadUnit<Raw, Swap>(p + kUnit), 3);
        } else {
            [&]<size_t... I>(std::index_sequence<I...>) {
                ((in[F.comp[I]] = input(loadUnit<Raw, Swap>(p + I * kUnit), F.comp[I])), ...);
            }(std::make_index_sequence<F.sources>{});
        }
        uint32_t word = 0;
        [&]<size_t... I>(std::index_sequence<I...>) {
            auto out = [&](auto i) {
                int32_t o = in[i];
                if constexpr (Mult) {
                    o = in[0] * a.m16[i] + in[1] * a.m16[4 + i] + in[2] * a.m16[8 + i];
                    if constexpr (kOwnAlpha)
                        o += in[3] * a.m16[12 + i];
                    else
                        o += fourthTerm[i];
                    o >>= 16;
                }
                if constexpr (Post)
                    o = (o * a.ps16[i] + a.pb16[i]) >> 16;
                return clamp255(o) << (8 * i);
            };
            ((word |= out(std::integral_constant<size_t, I>{})), ...);
        }(std::make_index_sequence<kOut>{});
        if constexpr (!kOwnAlpha)
            word |= a.base;
        return word;
    });
}

// The formats of the fixed rows, RGB to BGRA, by format - PF_RGB.
inline constexpr int kFixedFormatCount = PF_BGRA - PF_RGB + 1;

template <class T, bool Swap, size_t... I>
constexpr std::array<MatrixRowsFn, sizeof...(I)> fixedFormatRowTable(std::index_sequence<I...>)
{
    return {{&fixedFormatRows<T, Swap, PF_RGB + int(I / 8), bool(I & 4), bool(I & 2), bool(I & 1)>...}};
}
template <class T, bool Swap>
inline constexpr auto kFixedFormatRows = fixedFormatRowTable<T, Swap>(std::make_index_sequence<kFixedFormatCount * 8>());

template <class T, bool Swap, size_t... I>
constexpr std::array<MatrixRowsFn, sizeof...(I)> floatRowTable(std::index_sequence<I...>)
{
    return {{&floatRows<T, Swap, Group(I >> 3), bool(I & 4), bool(I & 2), bool(I & 1)>...}};
}
template <class T, bool Swap, size_t... I>
constexpr std::array<MatrixRowsFn, sizeof...(I)> fixedRowTable(std::index_sequence<I...>)
{
    return {{&fixedRows<T, Swap, Group(I >> 4), bool(I & 8), bool(I & 4), bool(I & 2), bool(I & 1)>...}};
}
template <class T, bool Swap>
inline constexpr auto kFloatRows = floatRowTable<T, Swap>(std::make_index_sequence<kGroups * 8>());
template <class T, bool Swap>
inline constexpr auto kFixedRows = fixedRowTable<T, Swap>(std::make_index_sequence<kGroups * 16>());

// ---- per-call set-up shared by every type (component.cpp) ---------------

struct PostSetup {
    bool active;
    int32_t ps16[4], pb16[4];
};
PostSetup postColorMatrixSetup(const GLContext* gc);

// Scale/bias gate of a format family: the block's own values for a single
// component, the flag unions otherwise.
bool scaleBiasActive(int format, uint32_t flags, const float* scaleBias);
// Map bits a family reads.
uint32_t mapBitsOf(int format);
// Have the byte lookups of the given components built if stale or absent.
// Matrix choice of the colour-matrix path; fills the float and 16.16 forms.
// Returns false when the fixed rows skip the product (identity stack top).
bool chooseColorMatrix(const GLContext* gc, bool premultiplied, float m[16], int32_t m16[16]);
// A float colour map usable at any index below its size: an empty or absent
// map reads as one entry 0.0.
void floatMapOf(const GLContext* gc, int k, const float** table, uint32_t* size);

void recordOutOfMemory(GLContext* gc);
// Whether every intermediate value of the fixed-point rows stays inside 32
// bits for these coefficients and any 8-bit input.
bool fixedRowsFitIn32(const MatrixArgs& a, Group group, bool scaled, bool mult, bool post);

// Fixed 16.16 luma-chroma-to-RGB with its translation column pre-multiplied
// into 8-bit units (x 256): the direct 4:2:2 conversion.
extern const int32_t YCbCrToRGBFixed[16];

// ---- the routine ----------------------------------------------------------

// Pairs that start with chroma 1 (Cb Y0 Cr Y1), and pairs whose second
// pixel averages its chroma with the next pair's.
inline bool chromaFirst(int format)
{
    return format == PF_422 || format == PF_422_AVERAGE || format == PF_YCBCR_8474;
}
inline bool averaged(int format) { return format == PF_422_AVERAGE || format == PF_422_REV_AVERAGE; }

// Where Y, C1 and C2 sit in a pair of four components.
struct PairLayout {
    int y0, c1, y1, c2;
};
inline PairLayout pairLayout(int format)
{
    return chromaFirst(format) ? PairLayout{1, 0, 3, 2} : PairLayout{0, 1, 2, 3};
}

// The rows of the identity transfer for a colour format.
template <class T, bool Swap>
GeneralRowsFn identityRows(int format)
{
    if (std::is_same_v<T, UByteTraits> && format >= PF_RGB && format != PF_LUMINANCE &&
        format != PF_LUMINANCE_ALPHA) {
        constexpr GeneralRowsFn kByteRows[] = {&byteIdentityRows<PF_RGB>,  &byteIdentityRows<PF_RGBA>, nullptr,
                                               nullptr,                    &byteIdentityRows<PF_ABGR>,
                                               &byteIdentityRows<PF_BGR>,  &byteIdentityRows<PF_BGRA>};
        return kByteRows[format - PF_RGB];
    }
    if (std::is_same_v<T, UShortTraits> && format == PF_RGBA)
        return kCpuRows.ushortRgba[Swap];
    if (std::is_same_v<T, FloatTraits> && !Swap && format == PF_RGBA)
        return kCpuRows.floatRgba;
    return kPlainRows<T, Swap>[colourFormatSlot(format)];
}

// The rows one call runs, chosen and set up once, then run over the whole
// rectangle or row by row.
struct ColourPlan {
    enum Kind : uint8_t { General, Table, Matrix } kind;
    GeneralRowsFn general;
    TableRowsFn table;
    MatrixRowsFn matrix;
    GeneralArgs ga;
    MatrixArgs ma;
    TableArgs ta;
    bool plainFixedProduct;  // fixed rows of RGB: product only, no scale/bias or post step, 32 bits
};

inline void runRows(ColourPlan& p, const Geometry& g)
{
    switch (p.kind) {
    case ColourPlan::General:
        p.ga.g = g;
        p.general(p.ga);
        return;
    case ColourPlan::Table:
        p.ta.g = g;
        p.table(p.ta);
        return;
    case ColourPlan::Matrix:
        p.ma.g = g;
        p.matrix(p.ma);
        return;
    }
}

// Tests set this to run every call on the general rows, the reference the
// specialised rows are compared with.
extern bool kxUnpackGeneralRowsOnly;

template <class T, bool Swap>
void planColour(ColourPlan& plan, GLContext* gc, int format, uint32_t base, const PixelDescriptor* d,
                bool ycbcrSource, long pixels)
{
    const uint32_t flags = d->transferFlags;
    const float* sb = d->scaleBias;
    const Group group = groupOf(format);
    const bool map = flags & PT_MAP_COLOR;
    const bool scaled = scaleBiasActive(format, flags, sb);
    int comp[4];
    sourceComponents(format, comp);
    const PostSetup post = postColorMatrixSetup(gc);
    const int sources = sourceCount(group);
    plan.plainFixedProduct = false;

    if (!(flags & PT_COLOR_MATRIX) && !ycbcrSource) {
        if (map)
            ensureColorLookups(gc, mapBitsOf(format));
        GeneralArgs& a = plan.ga;
        a.base = base;
        const bool luminance = group == GL || group == GLA;
        const int fed = group == GL ? 3 : group == GLA ? 4 : sources;
        for (int i = 0; i < fed; ++i) {
            const int k = luminance ? i : comp[i];
            ComponentXfer& x = a.x[i];
            x.sb = map ? T::sb16(sb[k], sb[4 + k]) : T::sb8(sb[k], sb[4 + k]);
            x.table = gc->pixelMaps.pixelMapRgbaLookups[k];
            x.size = uint32_t(gc->pixelMaps.pixelMapRgbaLookupSizes[k]);
            x.ps = post.ps16[k];
            x.pb = post.pb16[k];
            x.shift = 8 * k;
        }
        const int transfer = scaled * 4 + map * 2 + post.active;
        plan.kind = ColourPlan::General;
        plan.general = kGeneralRows<T, Swap>[group * 8 + transfer];
        if (kxUnpackGeneralRowsOnly)
            return;
        if constexpr (sizeof(typename T::Raw) == 1) {
            if (std::is_same_v<T, UByteTraits> && transfer == 0 && (group == G3 || group == G4)) {
                plan.general = identityRows<T, Swap>(format);
                return;
            }
            if (pixels >= kTablePixels) {
                kTabulate<T>[transfer](plan.ta, a, format);
                plan.kind = ColourPlan::Table;
                plan.table = kCpuRows.table[size_t(sources - 1)];
                return;
            }
        }
        if (transfer == 0)
            plan.general = identityRows<T, Swap>(format);
        return;
    }

    MatrixArgs& a = plan.ma;
    a.base = base;
    for (int i = 0; i < 4; ++i) {
        a.comp[i] = comp[i];
        a.ps[i] = gc->pixel.postColorMatrixScale[i];
        a.pb[i] = gc->pixel.postColorMatrixBias[i];
        a.ps16[i] = post.ps16[i];
        a.pb16[i] = post.pb16[i];
        a.sb16[i] = T::sb16(sb[i], sb[4 + i]);
        a.unit[i] = T::unit(sb[i], sb[4 + i]);
        a.M[i] = T::fixedM(sb[i]);
        a.K[i] = T::fixedK(sb[i], sb[4 + i]);
        floatMapOf(gc, i, &a.map[i], &a.mapSize[i]);
        a.defaults[i] = i < 3 ? sb[4 + i] : sb[3] + sb[7];
        if (map) {
            uint32_t u = clampRound<65535>(a.defaults[i] * 65535.0f);
            a.defaults[i] = a.map[i][mapIndex<16>(u, a.mapSize[i])];
        }
    }
    plan.kind = ColourPlan::Matrix;
    if (group == G1 || map) {
        chooseColorMatrix(gc, false, a.m, a.m16);
        plan.matrix = kFloatRows<T, Swap>[group * 8 + scaled * 4 + map * 2 + post.active];
        return;
    }
    // Formats without alpha weigh the translation column by the default
    // alpha, or by 1 where the built-in column is pre-multiplied.
    const bool premultiplied = T::kPremultipliedBuiltin && !(group == G4 || group == GLA) &&
                               gc->transform.matrixModeIndex != 3;
    const bool mult = chooseColorMatrix(gc, premultiplied, a.m, a.m16);
    a.fourth = premultiplied ? 1 : fixedFactor((long double)(sb[3] + sb[7]) * 255.0L);
    const bool fixedScaled = scaled || group == GL || group == GLA;
    const bool narrow = fixedRowsFitIn32(a, group, fixedScaled, mult, post.active);
    plan.matrix = kFixedRows<T, Swap>[group * 16 + narrow * 8 + fixedScaled * 4 + mult * 2 + post.active];
    if (narrow && !kxUnpackGeneralRowsOnly)
        plan.matrix = kFixedFormatRows<T, Swap>[(format - PF_RGB) * 8 + fixedScaled * 4 + mult * 2 + post.active];
    plan.plainFixedProduct = group == G3 && narrow && !fixedScaled && mult && !post.active;
    // Without scale and bias, product or post step the fixed rows pass every
    // 8-bit value through to its own byte: the identity rows.
    if (!fixedScaled && !mult && !post.active && !kxUnpackGeneralRowsOnly) {
        plan.kind = ColourPlan::General;
        plan.ga.base = base;
        plan.general = identityRows<T, Swap>(format);
    }
}

template <class T, bool Swap>
void unpackIndex(GLContext* gc, const Geometry& g)
{
    using Raw = typename T::Raw;
    PixelMapState& pm = gc->pixelMaps;
    uint32_t dirty = gc->pixel.pixelDirty & kDirtyIndexToRgba;
    if (dirty || !pm.pixelMapItoRgbaLookup)
        ValidatePixelItoMaps(gc, dirty);
    const uint32_t* table = pm.pixelMapItoRgbaLookup;
    if (!table)
        return;
    const uint32_t mask = uint32_t(pm.pixelMapItoRgbaLookupSize) - 1;
    const int32_t shift = gc->pixel.indexShift;
    const uint32_t offset = uint32_t(gc->pixel.indexOffset);
    forEachPixel<sizeof(Raw)>(g, [=](const uint8_t* p) {
        return table[(shiftIndex(T::index(loadUnit<Raw, Swap>(p)), shift) + offset) & mask];
    });
}

// Luma-chroma pairs straight to RGB under a matrix whose red, green and
// blue rows weigh the luma alike and leave out chroma 1 from red and chroma 2
// from blue (the named luma-chroma matrix): each pixel takes one luma
// product and its pair's chroma terms, formed once for both pixels, with the
// translation column already times its fourth input.  The sums are the
// fixed-point rows' sums, term for term.
struct LumaChromaArgs {
    Geometry g;  // the source pairs
    int32_t mY;
    int32_t mR2, mG1, mG2, mB1;
    int32_t kR, kG, kB;
    uint32_t alpha;  // ORed into every word
};
using LumaChromaRowsFn = void (*)(const LumaChromaArgs&);

// The second pixel's chroma: its pair's own, or the mean with the next
// pair's, of the raw values (as the expansion stores it) or of the 8-bit
// values (the direct conversion).
enum ChromaMean : int { OwnChroma, MeanOfRaw, MeanOf8Bit };

template <class T, bool Swap, bool ChromaFirst, int Mean>
void lumaChromaRows(const LumaChromaArgs& a)
{
    using Raw = typename T::Raw;
    constexpr int kUnit = sizeof(Raw);
    constexpr int kY0 = ChromaFirst ? 1 : 0, kC1 = ChromaFirst ? 0 : 1;
    constexpr int kY1 = kY0 + 2, kC2 = kC1 + 2;
    const Geometry& g = a.g;
    const int width = g.width, pairs = width / 2;
    const int32_t mY = a.mY;
    auto raw = [](const uint8_t* p, int slot) { return loadUnit<Raw, Swap>(p + slot * kUnit); };
    auto word = [&a](int32_t luma, int32_t r, int32_t gr, int32_t b) {
        return a.alpha | clamp255((luma + r) >> 16) | clamp255((luma + gr) >> 16) << 8 |
               clamp255((luma + b) >> 16) << 16;
    };
    auto pixel = [&](uint32_t y, uint32_t c1, uint32_t c2) {
        return word(mY * int32_t(y), a.mR2 * int32_t(c2) + a.kR,
                    a.mG1 * int32_t(c1) + a.mG2 * int32_t(c2) + a.kG, a.mB1 * int32_t(c1) + a.kB);
    };
    for (int y = 0; y < g.height; ++y) {
        const uint8_t* p = g.src + ptrdiff_t(y) * g.srcStride;
        uint32_t* out = g.dst + ptrdiff_t(y) * g.dstStride;
        for (int q = 0; q < pairs; ++q, p += 4 * kUnit, out += 2) {
            const uint32_t c1 = T::conv8(raw(p, kC1)), c2 = T::conv8(raw(p, kC2));
            const int32_t r = a.mR2 * int32_t(c2) + a.kR;
            const int32_t gr = a.mG1 * int32_t(c1) + a.mG2 * int32_t(c2) + a.kG;
            const int32_t b = a.mB1 * int32_t(c1) + a.kB;
            out[0] = word(mY * int32_t(T::conv8(raw(p, kY0))), r, gr, b);
            const uint32_t y1 = T::conv8(raw(p, kY1));
            if (Mean == OwnChroma || q + 1 == pairs) {
                out[1] = word(mY * int32_t(y1), r, gr, b);
            } else if (Mean == MeanOfRaw) {
                out[1] = pixel(y1, T::conv8(T::chromaMean(raw(p, kC1), raw(p, 4 + kC1))),
                               T::conv8(T::chromaMean(raw(p, kC2), raw(p, 4 + kC2))));
            } else {
                out[1] = pixel(y1, T::directMean(c1, T::conv8(raw(p, 4 + kC1))),
                               T::directMean(c2, T::conv8(raw(p, 4 + kC2))));
            }
        }
        // An odd width's last pixel keeps its own luma and first chroma and
        // takes the second chroma from the pair before it (its own first
        // chroma when alone).
        if (width & 1) {
            const uint32_t c1 = T::conv8(raw(p, 1 - kY0));
            const uint32_t c2 = pairs ? T::conv8(raw(p - 4 * kUnit, kC2)) : c1;
            *out = pixel(T::conv8(raw(p, kY0)), c1, c2);
        }
    }
}

// Unsigned bytes over a whole image: the products looked up instead of
// multiplied, 256 per input value and, for the mean of two chroma bytes,
// 511 per sum of the two, and the clamp and shift into place looked up by
// the sum's integer part, where the call's coefficients keep that inside
// the clamp tables.
inline constexpr int kClampLow = -512, kClampSpan = 1280;
inline constexpr auto kClampWords = [] {
    std::array<std::array<uint32_t, kClampSpan>, 3> t{};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < kClampSpan; ++i) {
            const int v = i + kClampLow;
            t[size_t(k)][size_t(i)] = uint32_t(v < 0 ? 0 : v > 255 ? 255 : v) << (8 * k);
        }
    return t;
}();

struct LumaChromaTables {
    uint32_t blueAlpha[kClampSpan];  // the blue clamp with the call's alpha ORed in
    int32_t y[256];
    int32_t r[256], g1[256], g2[256], b[256];  // chroma terms, translation included in r, g1 and b
    int32_t rSum[511], g1Sum[511], g2Sum[511], bSum[511];  // the same of the mean of two bytes, by their sum
};

// Whether every sum's integer part stays inside the clamp tables; and the
// tables of a call.
bool lumaChromaFitsClampTables(const LumaChromaArgs& a);
void lumaChromaTabulate(const LumaChromaArgs& a, LumaChromaTables& t, bool means);

// Every pixel of a rectangle of unsigned-byte luma-chroma pairs, with the
// chroma each takes: own(luma, c1, c2) for a pixel with its pair's chroma,
// mean(luma, s1, s2) for the second pixel of a pair that averages with the
// next one, s1 and s2 the sums of the two pairs' chroma bytes.
template <bool ChromaFirst, int Mean, class OwnFn, class MeanFn>
inline void forEachBytePairPixel(const Geometry& g, OwnFn&& own, MeanFn&& mean)
{
    constexpr int kY0 = ChromaFirst ? 1 : 0, kC1 = ChromaFirst ? 0 : 1;
    constexpr int kY1 = kY0 + 2, kC2 = kC1 + 2;
    const int width = g.width, pairs = width / 2;
    // The pairs that average with a next pair; the last takes its own chroma.
    const int meanPairs = Mean == OwnChroma || pairs == 0 ? 0 : pairs - 1;
    for (int y = 0; y < g.height; ++y) {
        const uint8_t* p = g.src + ptrdiff_t(y) * g.srcStride;
        uint32_t* out = g.dst + ptrdiff_t(y) * g.dstStride;
        for (int q = 0; q < meanPairs; ++q, p += 4, out += 2) {
            const uint32_t c1 = p[kC1], c2 = p[kC2];
            out[0] = own(p[kY0], c1, c2);
            out[1] = mean(p[kY1], c1 + p[4 + kC1], c2 + p[4 + kC2]);
        }
        for (int q = meanPairs; q < pairs; ++q, p += 4, out += 2) {
            const uint32_t c1 = p[kC1], c2 = p[kC2];
            out[0] = own(p[kY0], c1, c2);
            out[1] = own(p[kY1], c1, c2);
        }
        // An odd width's last pixel keeps its own luma and first chroma and
        // takes the second chroma from the pair before it (its own first
        // chroma when alone).
        if (width & 1)
            *out = own(p[kY0], p[1 - kY0], pairs ? p[kC2 - 4] : p[1 - kY0]);
    }
}

template <bool ChromaFirst, int Mean, class Instance = void>
void lumaChromaTableRows(const LumaChromaArgs& a)
{
    LumaChromaTables t;
    lumaChromaTabulate(a, t, Mean != OwnChroma);
    const uint32_t* const clampR = kClampWords[0].data() - kClampLow;
    const uint32_t* const clampG = kClampWords[1].data() - kClampLow;
    const uint32_t* const clampB = t.blueAlpha - kClampLow;
    auto word = [&](int32_t luma, int32_t r, int32_t gr, int32_t b) {
        return clampR[(luma + r) >> 16] | clampG[(luma + gr) >> 16] | clampB[(luma + b) >> 16];
    };
    forEachBytePairPixel<ChromaFirst, Mean>(
        a.g, [&](uint32_t luma, uint32_t c1, uint32_t c2) { return word(t.y[luma], t.r[c2], t.g1[c1] + t.g2[c2], t.b[c1]); },
        [&](uint32_t luma, uint32_t s1, uint32_t s2) {
            return word(t.y[luma], t.rSum[s2], t.g1Sum[s1] + t.g2Sum[s2], t.bSum[s1]);
        });
}

template <class Instance, size_t... I>
constexpr std::array<LumaChromaRowsFn, sizeof...(I)> lumaChromaTableRowTable(std::index_sequence<I...>)
{
    return {{&lumaChromaTableRows<bool(I / 3), int(I % 3), Instance>...}};
}
// By chroma-first pairs * 3 + ChromaMean; Instance as for tableRows.
template <class Instance>
inline constexpr auto kLumaChromaTableRowsOf = lumaChromaTableRowTable<Instance>(std::make_index_sequence<6>());

// Unsigned-byte pairs under the identity transfer without a colour matrix:
// luma, chroma 1 and chroma 2 are the word's red, green and blue bytes, as
// the expanded row gives them to the RGB rows, with the base pixel.
template <bool ChromaFirst, int Mean>
void lumaChromaBytesRows(const LumaChromaArgs& a)
{
    const uint32_t base = a.alpha;
    forEachBytePairPixel<ChromaFirst, Mean>(
        a.g, [base](uint32_t luma, uint32_t c1, uint32_t c2) { return luma | c1 << 8 | c2 << 16 | base; },
        [base](uint32_t luma, uint32_t s1, uint32_t s2) { return luma | (s1 >> 1) << 8 | (s2 >> 1) << 16 | base; });
}

template <size_t... I>
constexpr std::array<LumaChromaRowsFn, sizeof...(I)> lumaChromaBytesRowTable(std::index_sequence<I...>)
{
    return {{&lumaChromaBytesRows<bool(I / 3), int(I % 3)>...}};
}
inline constexpr auto kLumaChromaBytesRows = lumaChromaBytesRowTable(std::make_index_sequence<6>());

template <class T, bool Swap, size_t... I>
constexpr std::array<LumaChromaRowsFn, sizeof...(I)> lumaChromaRowTable(std::index_sequence<I...>)
{
    return {{&lumaChromaRows<T, Swap, bool(I / 3), int(I % 3)>...}};
}
template <class T, bool Swap>
inline constexpr auto kLumaChromaRows = lumaChromaRowTable<T, Swap>(std::make_index_sequence<6>());

// The luma-chroma rows for a format, or none when its matrix does not have
// their shape (m16, column-major, with the fourth input's weight).
bool lumaChromaShape(const int32_t m16[16], int32_t fourth, uint32_t alpha, LumaChromaArgs& a);

// Unsigned bytes over a whole image look the terms up; everything else
// multiplies.  Both sum the same terms.
template <class T, bool Swap>
void runLumaChroma(const LumaChromaArgs& a, bool chromaFirstPairs, int mean, long pixels)
{
    const int form = chromaFirstPairs * 3 + mean;
    if constexpr (std::is_same_v<T, UByteTraits>) {
        if (pixels >= kTablePixels && lumaChromaFitsClampTables(a)) {
            kCpuRows.lumaChromaTable[size_t(form)](a);
            return;
        }
    }
    kLumaChromaRows<T, Swap>[form](a);
}

// Expand pairs into three-component pixels (Y, C1, C2) in host order.
template <class T, bool Swap>
void expandPairs(const Geometry& g, int format, typename T::Raw* tmp)
{
    using Raw = typename T::Raw;
    constexpr int kUnit = sizeof(Raw);
    const PairLayout L = pairLayout(format);
    const bool average = averaged(format);
    const int pairs = g.width / 2;
    const uint8_t* row = g.src;
    Raw* out = tmp;
    for (int y = 0; y < g.height; ++y, row += g.srcStride, out += 3 * g.width) {
        auto at = [row](int q, int slot) { return loadUnit<Raw, Swap>(row + (4 * q + slot) * kUnit); };
        for (int q = 0; q < pairs; ++q) {
            Raw c1 = at(q, L.c1), c2 = at(q, L.c2);
            Raw n1 = c1, n2 = c2;
            if (average && q + 1 < pairs) {
                n1 = T::chromaMean(c1, at(q + 1, L.c1));
                n2 = T::chromaMean(c2, at(q + 1, L.c2));
            }
            Raw* px = out + 6 * q;
            px[0] = at(q, L.y0);
            px[1] = c1;
            px[2] = c2;
            px[3] = at(q, L.y1);
            px[4] = n1;
            px[5] = n2;
        }
        if (g.width & 1) {
            const uint8_t* half = row + 4 * pairs * kUnit;
            int ySlot = L.y0 < L.c1 ? 0 : 1;
            Raw* px = out + 6 * pairs;
            px[0] = loadUnit<Raw, Swap>(half + ySlot * kUnit);
            px[1] = loadUnit<Raw, Swap>(half + (1 - ySlot) * kUnit);
            px[2] = pairs ? at(pairs - 1, L.c2) : px[1];
        }
    }
}

bool directYCbCrApplies(const GLContext* gc, int format, uint32_t flags);
// Bytes of the expansion buffer, or 0 when they do not fit a heap block.
size_t expansionBytes(int width, int height, size_t pixelBytes);

template <class T, bool Swap>
void unpackComponent(GLContext* gc, int width, int height, const uint8_t* source, uint32_t* destination,
                     int format, uint32_t basePixel, int destRowLength, const PixelDescriptor* d)
{
    using Raw = typename T::Raw;
    if (format < 0 || format >= PF_COUNT || format == PF_STENCIL_INDEX || format == PF_DEPTH_COMPONENT)
        return;
    Geometry g{width, height, source, d->rowStride, destination, destRowLength};
    if (format == PF_COLOR_INDEX) {
        unpackIndex<T, Swap>(gc, g);
        return;
    }
    const long pixels = width > 0 && height > 0 ? long(width) * height : 0;
    ColourPlan plan;
    if (format < PF_422) {
        planColour<T, Swap>(plan, gc, format, basePixel, d, false, pixels);
        runRows(plan, g);
        return;
    }
    if (width <= 0 || height <= 0)
        return;
    // The named luma-chroma matrix straight from the pairs, without a buffer.
    if (directYCbCrApplies(gc, format, d->transferFlags)) {
        LumaChromaArgs lc;
        lumaChromaShape(YCbCrToRGBFixed, 1, 0xFF000000u, lc);
        lc.g = g;
        runLumaChroma<T, Swap>(lc, chromaFirst(format), MeanOf8Bit, kxUnpackGeneralRowsOnly ? 0 : pixels);
        return;
    }
    // Row by row through a buffer of one expanded row.  An image whose
    // expansion would not fit a heap block is refused as a whole, before
    // anything is read.  Every route but the direct one takes its row, even
    // where it reads the pairs straight, so that running out of memory
    // reads as it always has.
    const size_t rowBytes = size_t(width) * 3 * sizeof(Raw);
    Raw* row = expansionBytes(width, height, 3 * sizeof(Raw)) ? static_cast<Raw*>(pixelHeapAlloc(rowBytes)) : nullptr;
    if (!row) {
        recordOutOfMemory(gc);
        return;
    }
    const bool ycbcrSource = format >= PF_YCBCR_8470;
    const int pairForm = chromaFirst(format) * 3;
    // Unsigned bytes with nothing to transfer are the pairs' own bytes.
    if constexpr (std::is_same_v<T, UByteTraits>) {
        if (!kxUnpackGeneralRowsOnly && !ycbcrSource &&
            !(d->transferFlags & (PT_COLOR_MATRIX | PT_MAP_COLOR)) &&
            !scaleBiasActive(PF_RGB, d->transferFlags, d->scaleBias) && !postColorMatrixSetup(gc).active) {
            LumaChromaArgs lc{};
            lc.g = g;
            lc.alpha = basePixel;
            kLumaChromaBytesRows[pairForm + (averaged(format) ? MeanOfRaw : OwnChroma)](lc);
            pixelHeapFree(row);
            return;
        }
    }
    // The buffer holds host-order units: read it back with the native rows.
    planColour<T, false>(plan, gc, PF_RGB, basePixel, d, ycbcrSource, pixels);
    // Where the matrix has the named luma-chroma shape the pairs convert
    // straight.
    LumaChromaArgs lc;
    if (!kxUnpackGeneralRowsOnly && plan.plainFixedProduct &&
        lumaChromaShape(plan.ma.m16, plan.ma.fourth, basePixel, lc)) {
        lc.g = g;
        runLumaChroma<T, Swap>(lc, chromaFirst(format), averaged(format) ? MeanOfRaw : OwnChroma, pixels);
        pixelHeapFree(row);
        return;
    }
    for (int y = 0; y < height; ++y) {
        expandPairs<T, Swap>(Geometry{width, 1, source + ptrdiff_t(y) * d->rowStride, 0, nullptr, 0}, format, row);
        runRows(plan, Geometry{width, 1, reinterpret_cast<const uint8_t*>(row), ptrdiff_t(rowBytes),
                               destination + ptrdiff_t(y) * destRowLength, destRowLength});
    }
    pixelHeapFree(row);
}

}  // namespace kxunpack

// The exported routines are thin wrappers generated from the type list
// (component_routines.cpp).  The template bodies are compiled one component
// type per translation unit (component_<type>.cpp); everywhere else the list
// declares them compiled elsewhere, so a routine of the list whose instance
// no unit provides fails to link.
#define KX_COMPONENT_INSTANCE(form, swap)                                                          \
    void kxunpack::unpackComponent<kxunpack::form, swap>(GLContext*, int, int, const uint8_t*,    \
                                                         uint32_t*, int, uint32_t, int,           \
                                                         const PixelDescriptor*)
#define UNPACK_ROUTINE_Component(name, form, swap) extern template KX_COMPONENT_INSTANCE(form, swap);
#define UNPACK_ROUTINE_Packed(name, form, swap)
UNPACK_FAMILY_ROUTINES
#undef UNPACK_ROUTINE_Component
#undef UNPACK_ROUTINE_Packed

// The instances of one component type, in its own unit.
#define KX_COMPILE_COMPONENT(form, swap) template KX_COMPONENT_INSTANCE(form, swap);
