// The native block copy: n dwords from client memory into the command
// buffer, by the build's means.  Every kind writes the same words; none
// needs aligned source or destination.  The MMX kind clears the MMX state
// with emms (never femms, which current processors lack).
#pragma once

#include "cpu_target.h"

#include <cstdint>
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

// 64 bytes through the eight MMX registers, at displacement o from the
// addresses S and D (assembler operands).
#define KX_MMX_64(o, S, D)                                                                                 \
    "movq " #o "+0" S ", %%mm0\n\tmovq " #o "+8" S ", %%mm1\n\tmovq " #o "+16" S ", %%mm2\n\t"             \
    "movq " #o "+24" S ", %%mm3\n\tmovq " #o "+32" S ", %%mm4\n\tmovq " #o "+40" S ", %%mm5\n\t"           \
    "movq " #o "+48" S ", %%mm6\n\tmovq " #o "+56" S ", %%mm7\n\t"                                        \
    "movq %%mm0, " #o "+0" D "\n\tmovq %%mm1, " #o "+8" D "\n\tmovq %%mm2, " #o "+16" D "\n\t"             \
    "movq %%mm3, " #o "+24" D "\n\tmovq %%mm4, " #o "+32" D "\n\tmovq %%mm5, " #o "+40" D "\n\t"           \
    "movq %%mm6, " #o "+48" D "\n\tmovq %%mm7, " #o "+56" D "\n\t"
#define KX_MMX_CLOBBERS "memory", "cc", "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7"
// The rounds: one index counts up to zero over both blocks, the next
// round's four cache lines hinted first.
#define KX_MMX_ROUNDS(hint)                                                                                \
    asm volatile("1:\n\t" hint                                                                              \
                 KX_MMX_64(0, "(%[s],%[i])", "(%[d],%[i])") KX_MMX_64(64, "(%[s],%[i])", "(%[d],%[i])")       \
                 KX_MMX_64(128, "(%[s],%[i])", "(%[d],%[i])") KX_MMX_64(192, "(%[s],%[i])", "(%[d],%[i])")    \
                 "addl $256, %[i]\n\tjnz 1b"                                                                 \
                 : [i] "+r"(i)                                                                             \
                 : [s] "r"(s), [d] "r"(d)                                                                  \
                 : KX_MMX_CLOBBERS)
#define KX_MMX_HINTS(op)                                                                                   \
    op " 256(%[s],%[i])\n\t" op " 320(%[s],%[i])\n\t" op " 384(%[s],%[i])\n\t" op " 448(%[s],%[i])\n\t"

// 256 bytes a round, then 128 and 64 bytes at most once each, then 8-byte
// units, then the odd dword: the moves are written out, since the compiler
// moves __m64 values through integer registers.  emms leaves the x87
// usable behind the copy.
template <PrefetchHint H>
__attribute__((target("mmx"), noinline)) void copyBlockMmx(uint32_t* d, const uint32_t* s, uint32_t n)
{
    if (const uint32_t rounds = n / 64) {
        // Both pointers at the rounds' ends, the index from -bytes to 0.
        d += 64 * rounds;
        s += 64 * rounds;
        int32_t i = -int32_t(256 * rounds);
        if constexpr (H == PrefetchHint::ThreeDNow)
            KX_MMX_ROUNDS(KX_MMX_HINTS("prefetch"));
        else if constexpr (H == PrefetchHint::NonTemporal)
            KX_MMX_ROUNDS(KX_MMX_HINTS("prefetchnta"));
        else
            KX_MMX_ROUNDS("");
    }
    if (n & 32) {
        asm volatile(KX_MMX_64(0, "(%[s])", "(%[d])") KX_MMX_64(64, "(%[s])", "(%[d])")
                     :
                     : [s] "r"(s), [d] "r"(d)
                     : KX_MMX_CLOBBERS);
        d += 32;
        s += 32;
    }
    if (n & 16) {
        asm volatile(KX_MMX_64(0, "(%[s])", "(%[d])") : : [s] "r"(s), [d] "r"(d) : KX_MMX_CLOBBERS);
        d += 16;
        s += 16;
    }
    if (const uint32_t units = n % 16 / 2) {
        d += 2 * units;
        s += 2 * units;
        int32_t i = -int32_t(8 * units);
        asm volatile("1:\n\t"
                     "movq (%[s],%[i]), %%mm0\n\tmovq %%mm0, (%[d],%[i])\n\t"
                     "addl $8, %[i]\n\t"
                     "jnz 1b"
                     : [i] "+r"(i)
                     : [s] "r"(s), [d] "r"(d)
                     : "memory", "cc", "mm0");
    }
    _mm_empty();
    if (n % 2)
        *d = *s;
}
#undef KX_MMX_HINTS
#undef KX_MMX_ROUNDS
#undef KX_MMX_CLOBBERS
#undef KX_MMX_64

// Without vector registers: one string move of whole dwords.  Left to
// itself the compiler inlines the copy of an unknown length as a byte
// string move when tuning for some classes, four times the repeats.
inline void copyBlockIntegers(uint32_t* d, const uint32_t* s, uint32_t n)
{
    asm volatile("rep movsl" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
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
