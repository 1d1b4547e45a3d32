// Small exact helpers of the unpack loops: unit loads in either byte order,
// the single-precision round-to-integer, colour-map indexing and the index
// shift.  Everything here is inline; the loops are built from it.
#pragma once

#include "byte_swap.h"
#include "float_rounding.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

// One 1-, 2- or 4-byte unit at any address, its bytes reversed when the
// client stored it in the other byte order (GL_UNPACK_SWAP_BYTES).
template <class U, bool Swap>
inline U loadUnit(const uint8_t* p)
{
    U v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (Swap)
        v = swapUnitBytes(v);
    return v;
}

// 1.25 * 2^23: a float in [0, 2^21) added to it lands where the unit in the
// last place is 1, so the low bits of the sum's pattern are the value
// rounded to the nearest integer, halves to even.
inline constexpr float kRoundAddend = 10485760.0f;
static_assert(std::bit_cast<uint32_t>(kRoundAddend) == 0x4B200000);

// A working value, held in single precision, clamped to 0..Top and rounded
// half to even.  The lower test is written so that a NaN also gives 0:
// whatever a NaN scale makes of a component, it must stay inside that
// component's byte.  The sum with the addend is exact at any x87 precision
// wherever a tie can arise, so the store rounds it once.
template <uint32_t Top>
inline uint32_t clampRound(float y)
{
    static_assert(Top == 255 || Top == 65535);
    y = asSingle(y);
    if (!(y > 0.0f))
        return 0;
    if (y > float(Top))
        return Top;
    return std::bit_cast<uint32_t>(y + kRoundAddend) & 0xFFFF;
}

// Entry of a colour map of `size` entries picked by a Bits-wide working
// value v, which stands for v / (2^Bits - 1): the entry nearest to that
// times size - 1, as GL picks it.  The quotient never lies halfway (the
// divisor is odd), so rounding up from half is exact; the product is
// formed in 64 bits so that maps of any size pick the right entry.
template <int Bits>
inline uint32_t mapIndex(uint32_t v, uint32_t size)
{
    constexpr uint64_t kTop = (uint64_t(1) << Bits) - 1;
    return size ? uint32_t((2 * uint64_t(v) * (size - 1) + kTop) / (2 * kTop)) : 0;
}

// GL_INDEX_SHIFT applied to an index: left for a positive shift, logical
// right for a negative one.  A shift of 32 or more either way leaves no bit
// of the index; the offset is added afterwards by the caller.
inline uint32_t shiftIndex(uint32_t index, int32_t shift)
{
    if (shift >= 32 || shift <= -32)
        return 0;
    return shift >= 0 ? index << shift : index >> -shift;
}

// One row of a short pixel function, eight pixels a step at constant
// offsets from one source and one destination pointer, so the loop's own
// work is shared by eight pixels.
template <int kPixelBytes, class PixelFn>
inline void convertRow(const uint8_t* s, uint32_t* d, int width, PixelFn&& pixel)
{
    if (width <= 0)
        return;
    uint32_t* const end = d + width;
    uint32_t* const blocksEnd = d + (width & ~7);
    for (; d != blocksEnd; d += 8, s += 8 * kPixelBytes)
        [&]<size_t... I>(std::index_sequence<I...>) {
            ((d[I] = pixel(s + I * kPixelBytes)), ...);
        }(std::make_index_sequence<8>{});
    for (; d != end; ++d, s += kPixelBytes)
        *d = pixel(s);
}
