// The unpack rows whose fastest form depends on the processor class,
// compiled once per build.  Each writes, word for word, what the shared
// rows write: integer packing that every class computes alike, and float
// conversions that round exactly once, as the shared rows do.
#include "cpu_target.h"
#include "unpack/component.h"

#include <bit>

#include <emmintrin.h>
#include <mmintrin.h>
#include <xmmintrin.h>

namespace kxunpack {

namespace {

constexpr bool kMmx = kCpu.mmx;
constexpr bool kSse = kCpu.sse;
constexpr bool kSse2 = kCpu.sse2;

// Shared row templates compiled here for the build's class, as copies of
// this unit's own.
struct ThisClass;

// Unsigned shorts as RGBA under the identity transfer: each component's
// byte is the unit's high byte, which packing the units' high bytes (or,
// byte-swapped, their low bytes) with unsigned saturation gathers in place.
//
// Without MMX the four bytes are gathered in the two byte halves of a
// 16-bit register, blue and alpha first and shifted up, then red and
// green: the upper half of the register before the shift is shifted out.
template <bool Swap>
inline uint32_t gatherComponentBytes(const uint8_t* s)
{
    constexpr int k = Swap ? 0 : 1;  // the byte of each unit that is its component's
    uint32_t w;
    asm("movb %1, %b0\n\t"
        "movb %2, %h0\n\t"
        "shll $16, %0\n\t"
        "movb %3, %b0\n\t"
        "movb %4, %h0"
        : "=&Q"(w)
        : "m"(s[4 + k]), "m"(s[6 + k]), "m"(s[k]), "m"(s[2 + k]));
    return w;
}

template <bool Swap, bool Mmx = kMmx>
void ushortRgbaRows(const GeneralArgs& a)
{
    if constexpr (!Mmx) {
        forEachPixel<8, 4>(a.g, [](const uint8_t* p) { return gatherComponentBytes<Swap>(p); });
    } else {
        const Geometry& g = a.g;
        const __m64 lowBytes = _mm_set1_pi16(0x00FF);
        for (int y = 0; y < g.height; ++y) {
            const uint8_t* s = g.src + ptrdiff_t(y) * g.srcStride;
            uint32_t* d = g.dst + ptrdiff_t(y) * g.dstStride;
            int x = 0;
            auto high = [&lowBytes](const uint8_t* p) {
                const __m64 v = *reinterpret_cast<const __m64_u*>(p);
                return Swap ? _mm_and_si64(v, lowBytes) : _mm_srli_pi16(v, 8);
            };
            for (; x + 4 <= g.width; x += 4, s += 32, d += 4) {
                *reinterpret_cast<__m64_u*>(d) = _mm_packs_pu16(high(s), high(s + 8));
                *reinterpret_cast<__m64_u*>(d + 2) = _mm_packs_pu16(high(s + 16), high(s + 24));
            }
            _mm_empty();
            for (; x < g.width; ++x, s += 8)
                *d++ = uint32_t(s[Swap ? 0 : 1]) | uint32_t(s[Swap ? 2 : 3]) << 8 | uint32_t(s[Swap ? 4 : 5]) << 16 |
                       uint32_t(s[Swap ? 6 : 7]) << 24;
        }
    }
}

// Floats as RGBA under the identity transfer: each component's byte is
// 255 x f rounded once to the nearest integer, ties to even, for f held to
// at most 1; a NaN, and any f not above 0, gives 0.
//
// The SSE classes round down throughout (their control word set so for the
// call): with y = 255 x f rounded down, the byte is floor(y + 1/2) rounded
// down.  No half-integer lies between y and the exact product, since every
// half-integer below 256 is a float and y is the largest float not above
// the product, so adding 1/2 and flooring gives what flooring the exact
// product plus 1/2 gives; that is the nearest integer, and the one tie,
// f = 1/2 (255 x f = 127.5, as 255 divides no other odd multiple of a half
// up to 255), goes up to 128, its even neighbour.  min(1, f) keeps a NaN
// f, which the conversion makes the most negative integer; negative
// integers pack to 0.
//
// The x87 classes hold the exact product (32 significant bits) in the
// register and store it rounded to the nearest, ties to even, under a
// control word set so for the call; components outside [0, 1] take the
// shared rows' conversion.

// The SSE control word of a call: rounding down, every exception masked.
struct RoundDownSse {
    unsigned saved = _mm_getcsr();
    RoundDownSse() { _mm_setcsr((saved & ~unsigned(_MM_ROUND_MASK)) | _MM_ROUND_DOWN | _MM_MASK_MASK); }
    ~RoundDownSse() { _mm_setcsr(saved); }
    RoundDownSse(const RoundDownSse&) = delete;
    RoundDownSse& operator=(const RoundDownSse&) = delete;
};

// The x87 control word of a call: 64-bit precision, rounding to nearest,
// every exception masked.
struct RoundNearestX87 {
    uint16_t saved;
    RoundNearestX87()
    {
        asm volatile("fnstcw %0" : "=m"(saved));
        const uint16_t control = uint16_t((saved & ~0x0F00u) | 0x0300u | 0x003Fu);
        asm volatile("fldcw %0" : : "m"(control));
    }
    ~RoundNearestX87() { asm volatile("fldcw %0" : : "m"(saved)); }
    RoundNearestX87(const RoundNearestX87&) = delete;
    RoundNearestX87& operator=(const RoundNearestX87&) = delete;
};

constexpr uint32_t kOneBits = 0x3F800000u;  // 1.0f: patterns up to it are +0 to 1

// One row of floats on the SSE classes under RoundDownSse.  Where the row
// starts on a 16-byte boundary the loads are aligned ones, which the
// minimum takes straight from memory.
template <bool Aligned, bool Sse2>
void floatRowSse(const uint8_t* s, uint32_t* d, int width)
{
    const __m128 one = _mm_set1_ps(1.0f), k255 = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    auto floor4 = [&](const uint8_t* p) {
        const float* f = reinterpret_cast<const float*>(p);
        const __m128 x = _mm_min_ps(one, Aligned ? _mm_load_ps(f) : _mm_loadu_ps(f));
        return _mm_add_ps(_mm_mul_ps(x, k255), half);
    };
    uint32_t* const end = d + width;
    if constexpr (Sse2) {
        auto words = [&](const uint8_t* p) { return _mm_cvtps_epi32(floor4(p)); };
        for (uint32_t* const blocksEnd = d + (width & ~3); d != blocksEnd; s += 64, d += 4) {
            const __m128i w01 = _mm_packs_epi32(words(s), words(s + 16));
            const __m128i w23 = _mm_packs_epi32(words(s + 32), words(s + 48));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(w01, w23));
        }
        for (; d != end; s += 16, ++d) {
            const __m128i w = _mm_packs_epi32(words(s), _mm_setzero_si128());
            *d = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
        }
    } else {
        // Two components at a time through MMX registers.
        auto words = [&](const uint8_t* p) {
            const __m128 v = floor4(p);
            return _mm_packs_pi32(_mm_cvtps_pi32(v), _mm_cvtps_pi32(_mm_movehl_ps(v, v)));
        };
        for (uint32_t* const blocksEnd = d + (width & ~3); d != blocksEnd; s += 64, d += 4) {
            *reinterpret_cast<__m64_u*>(d) = _mm_packs_pu16(words(s), words(s + 16));
            *reinterpret_cast<__m64_u*>(d + 2) = _mm_packs_pu16(words(s + 32), words(s + 48));
        }
        for (; d != end; s += 16, ++d) {
            const __m64 w = words(s);
            *d = uint32_t(_mm_cvtsi64_si32(_mm_packs_pu16(w, w)));
        }
        _mm_empty();
    }
}

template <bool Sse = kSse, bool Sse2 = kSse2>
void floatRgbaRows(const GeneralArgs& a)
{
    const Geometry& g = a.g;
    if constexpr (Sse) {
        const RoundDownSse roundDown;
        const int width = g.width;
        for (int y = 0; y < g.height; ++y) {
            const uint8_t* s = g.src + ptrdiff_t(y) * g.srcStride;
            uint32_t* d = g.dst + ptrdiff_t(y) * g.dstStride;
            if (width <= 0)
                continue;
            if (reinterpret_cast<uintptr_t>(s) % 16 == 0)
                floatRowSse<true, Sse2>(s, d, width);
            else
                floatRowSse<false, Sse2>(s, d, width);
        }
    } else {
        const RoundNearestX87 roundNearest;
        // Each component's byte is stored as a 16-bit integer at its own
        // byte of the word, in order, so the zero upper byte of one store
        // is overwritten by the next and the last one's lands past the word.
        static constexpr float k255 = 255.0f;
        auto component = [](const uint8_t* p, uint8_t* byte) {
            if (loadUnit<uint32_t, false>(p) <= kOneBits) {
                asm("flds %1\n\t"
                    "fmuls %2\n\t"
                    "fistps %0"
                    : "=m"(*reinterpret_cast<int16_t*>(byte))
                    : "m"(*reinterpret_cast<const uint8_t(*)[4]>(p)), "m"(k255)
                    : "st");
            } else {
                const uint16_t v = uint16_t(FloatTraits::conv8(loadUnit<float, false>(p)));
                std::memcpy(byte, &v, 2);
            }
        };
        for (int y = 0; y < g.height; ++y) {
            const uint8_t* s = g.src + ptrdiff_t(y) * g.srcStride;
            uint32_t* d = g.dst + ptrdiff_t(y) * g.dstStride;
            for (uint32_t* const end = d + g.width; d < end; s += 16, ++d) {
                uint8_t bytes[5];
                component(s, bytes);
                component(s + 4, bytes + 1);
                component(s + 8, bytes + 2);
                component(s + 12, bytes + 3);
                std::memcpy(d, bytes, 4);
            }
        }
    }
}

// Unsigned-byte luma-chroma pairs through tables of the call, as
// lumaChromaTableRows computes them, with the three sums of a pixel formed
// in two MMX registers: red and green in one, blue and a zero lane in the
// other, each term a table entry of the lanes it feeds.  The arithmetic
// shift and the two saturating packs clamp each sum's integer part to a
// byte, as the clamp tables do for the integer parts the call admits
// (lumaChromaFitsClampTables: they fit 16 bits).
struct LumaChromaLanes {
    __m64 lumaRG[256], lumaB[256];        // {Y, Y}, {Y, 0}
    __m64 chroma1RG[256], chroma1B[256];  // {0, G1}, {B, 0}, translation included
    __m64 chroma2RG[256];                 // {R, G2}, red's translation included
    // The same of the mean of two bytes, by their sum.
    __m64 chroma1SumRG[511], chroma1SumB[511], chroma2SumRG[511];
};

template <bool ChromaFirst, int Mean, bool Mmx = kMmx>
void lumaChromaLaneRows(const LumaChromaArgs& a)
{
    if constexpr (!Mmx) {
        kLumaChromaTableRowsOf<ThisClass>[size_t(ChromaFirst * 3 + Mean)](a);
    } else {
        LumaChromaLanes t;
        for (int v = 0; v < 256; ++v) {
            const int32_t y = a.mY * v;
            t.lumaRG[v] = _mm_set_pi32(y, y);
            t.lumaB[v] = _mm_set_pi32(0, y);
            t.chroma1RG[v] = _mm_set_pi32(a.mG1 * v + a.kG, 0);
            t.chroma1B[v] = _mm_set_pi32(0, a.mB1 * v + a.kB);
            t.chroma2RG[v] = _mm_set_pi32(a.mG2 * v, a.mR2 * v + a.kR);
        }
        if constexpr (Mean != OwnChroma)
            for (int sum = 0; sum < 511; ++sum) {
                t.chroma1SumRG[sum] = t.chroma1RG[sum >> 1];
                t.chroma1SumB[sum] = t.chroma1B[sum >> 1];
                t.chroma2SumRG[sum] = t.chroma2RG[sum >> 1];
            }
        const __m64 alpha = _mm_cvtsi32_si64(int(a.alpha));
        auto word = [alpha](__m64 redGreen, __m64 blue) {
            const __m64 w = _mm_packs_pi32(_mm_srai_pi32(redGreen, 16), _mm_srai_pi32(blue, 16));
            return uint32_t(_mm_cvtsi64_si32(_mm_or_si64(_mm_packs_pu16(w, w), alpha)));
        };
        forEachBytePairPixel<ChromaFirst, Mean>(
            a.g,
            [&](uint32_t luma, uint32_t c1, uint32_t c2) {
                return word(_mm_add_pi32(_mm_add_pi32(t.lumaRG[luma], t.chroma1RG[c1]), t.chroma2RG[c2]),
                            _mm_add_pi32(t.lumaB[luma], t.chroma1B[c1]));
            },
            [&](uint32_t luma, uint32_t s1, uint32_t s2) {
                return word(_mm_add_pi32(_mm_add_pi32(t.lumaRG[luma], t.chroma1SumRG[s1]), t.chroma2SumRG[s2]),
                            _mm_add_pi32(t.lumaB[luma], t.chroma1SumB[s1]));
            });
        _mm_empty();
    }
}

template <size_t... I>
constexpr std::array<LumaChromaRowsFn, sizeof...(I)> lumaChromaLaneRowTable(std::index_sequence<I...>)
{
    return {{&lumaChromaLaneRows<bool(I / 3), int(I % 3)>...}};
}

}  // namespace

const CpuRows kCpuRows = {
    {&ushortRgbaRows<false>, &ushortRgbaRows<true>},
    &floatRgbaRows<>,
    kTableRowsOf<ThisClass>,
    lumaChromaLaneRowTable(std::make_index_sequence<6>()),
};

}  // namespace kxunpack
