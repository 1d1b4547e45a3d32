// The native block copy: n dwords from client memory into the command
// buffer, by the build's means.  Every kind writes the same words; none
// needs aligned source or destination.  The MMX kind clears the MMX state
// with emms (never femms, which current processors lack).
#pragma once

#include "cpu_target.h"

#include <cstdint>
#include <cstring>
#include <mmintrin.h>
#include <xmmintrin.h>

// 64 bytes a round (one prefetch a cache line), then 16-byte units, then
// single dwords; every unaligned 16-byte move one instruction (the Pentium
// III's own tuning would split each into two halves).
template <PrefetchHint H>
__attribute__((target("sse,tune=generic"))) inline void copyBlockSse(uint32_t* d, const uint32_t* s, uint32_t n)
{
    for (uint32_t rounds = n / 16; rounds; --rounds, d += 16, s += 16) {
        prefetchHint<H>(s + 16);
        const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(s));
        const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(s + 4));
        const __m128 c = _mm_loadu_ps(reinterpret_cast<const float*>(s + 8));
        const __m128 e = _mm_loadu_ps(reinterpret_cast<const float*>(s + 12));
        _mm_storeu_ps(reinterpret_cast<float*>(d), a);
        _mm_storeu_ps(reinterpret_cast<float*>(d + 4), b);
        _mm_storeu_ps(reinterpret_cast<float*>(d + 8), c);
        _mm_storeu_ps(reinterpret_cast<float*>(d + 12), e);
    }
    for (uint32_t units = n % 16 / 4; units; --units, d += 4, s += 4)
        _mm_storeu_ps(reinterpret_cast<float*>(d), _mm_loadu_ps(reinterpret_cast<const float*>(s)));
    for (uint32_t i = 0; i < n % 4; ++i)
        d[i] = s[i];
}

template <PrefetchHint H>
__attribute__((target("mmx"))) inline void copyBlockMmx(uint32_t* d, const uint32_t* s, uint32_t n)
{
    for (uint32_t rounds = n / 16; rounds; --rounds, d += 16, s += 16) {
        prefetchHint<H>(s + 16);
        __m64 m[8];
        std::memcpy(m, s, sizeof m);
        std::memcpy(d, m, sizeof m);
    }
    for (uint32_t units = n % 16 / 2; units; --units, d += 2, s += 2) {
        __m64 m;
        std::memcpy(&m, s, 8);
        std::memcpy(d, &m, 8);
    }
    _mm_empty();
    if (n % 2)
        *d = *s;
}

inline void copyBlockIntegers(uint32_t* d, const uint32_t* s, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        d[i] = s[i];
}

template <BlockCopy C, PrefetchHint H>
inline void copyBlock(uint32_t* d, const uint32_t* s, uint32_t n)
{
    if constexpr (C == BlockCopy::Sse)
        copyBlockSse<H>(d, s, n);
    else if constexpr (C == BlockCopy::Mmx)
        copyBlockMmx<H>(d, s, n);
    else
        copyBlockIntegers(d, s, n);
}
