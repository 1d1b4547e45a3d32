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

template <PrefetchHint H>
__attribute__((target("sse"))) inline void copyBlockSse(uint32_t* d, const uint32_t* s, uint32_t n)
{
    uint32_t units = n / 4;
    for (uint32_t i = 0; i < units; ++i, d += 4, s += 4) {
        prefetchHint<H>(s + 16);
        _mm_storeu_ps(reinterpret_cast<float*>(d), _mm_loadu_ps(reinterpret_cast<const float*>(s)));
    }
    for (uint32_t i = 0; i < n % 4; ++i)
        d[i] = s[i];
}

template <PrefetchHint H>
__attribute__((target("mmx"))) inline void copyBlockMmx(uint32_t* d, const uint32_t* s, uint32_t n)
{
    uint32_t units = n / 4;
    for (uint32_t i = 0; i < units; ++i, d += 4, s += 4) {
        prefetchHint<H>(s + 16);
        __m64 a, b;
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + 2, 8);
        std::memcpy(d, &a, 8);
        std::memcpy(d + 2, &b, 8);
    }
    _mm_empty();
    for (uint32_t i = 0; i < n % 4; ++i)
        d[i] = s[i];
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
