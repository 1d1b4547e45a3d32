// The unpack rows whose fastest form depends on the processor class,
// compiled once per build.  Each writes, word for word, what the shared
// rows write: integer packing that every class computes alike, and float
// conversions that round exactly once, as the shared rows do.
#include "cpu_target.h"
#include "unpack/component.h"

#include <emmintrin.h>
#include <mmintrin.h>

namespace kxunpack {

namespace {

constexpr bool kMmx = kCpu.mmx;
constexpr bool kSse2 = kCpu.sse2;

// Unsigned shorts as RGBA under the identity transfer: each component's
// byte is the unit's high byte, which packing the units' high bytes (or,
// byte-swapped, their low bytes) with unsigned saturation gathers in place.
template <bool Swap, bool Mmx = kMmx>
void ushortRgbaRows(const GeneralArgs& a)
{
    if constexpr (!Mmx) {
        kPlainRows<UShortTraits, Swap>[colourFormatSlot(PF_RGBA)](a);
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

// Floats as RGBA under the identity transfer: each component held to at
// most 1 (a NaN stays NaN), widened exactly to double, times 255 (exact)
// and rounded once to the nearest integer, ties to even, by the conversion.
// What the conversion cannot represent (NaN, and -infinity and the like)
// becomes the most negative integer, and negative integers pack to 0, as
// NaN and negative values do in the shared rows.
template <bool Sse2 = kSse2>
void floatRgbaRows(const GeneralArgs& a)
{
    if constexpr (!Sse2) {
        kPlainRows<FloatTraits, false>[colourFormatSlot(PF_RGBA)](a);
    } else {
        const Geometry& g = a.g;
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128d k255 = _mm_set1_pd(255.0);
        // min(1, x) keeps a NaN x.
        auto round4 = [&](const uint8_t* p) {
            const __m128 x = _mm_min_ps(one, _mm_loadu_ps(reinterpret_cast<const float*>(p)));
            const __m128i lo = _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtps_pd(x), k255));
            const __m128i hi = _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), k255));
            return _mm_unpacklo_epi64(lo, hi);
        };
        for (int y = 0; y < g.height; ++y) {
            const uint8_t* s = g.src + ptrdiff_t(y) * g.srcStride;
            uint32_t* d = g.dst + ptrdiff_t(y) * g.dstStride;
            int x = 0;
            for (; x + 4 <= g.width; x += 4, s += 64, d += 4) {
                const __m128i w01 = _mm_packs_epi32(round4(s), round4(s + 16));
                const __m128i w23 = _mm_packs_epi32(round4(s + 32), round4(s + 48));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(w01, w23));
            }
            for (; x < g.width; ++x, s += 16, d += 1) {
                const __m128i w = _mm_packs_epi32(round4(s), _mm_setzero_si128());
                *d = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
            }
        }
    }
}

}  // namespace

const CpuRows kCpuRows = {
    {&ushortRgbaRows<false>, &ushortRgbaRows<true>},
    &floatRgbaRows<>,
};

}  // namespace kxunpack
