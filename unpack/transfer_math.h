// Small exact helpers of the unpack loops: unit loads in either byte order,
// the single-precision round-to-integer, the exact roundings of a float,
// colour-map indexing and the index shift.  Everything here is inline; the
// loops are built from it.
//
// The shared code runs its floating point on the x87, whose registers hold
// more precision than a float or a double: a value is rounded to its type
// only when it is stored.  Where a rule rounds exactly once, the helpers
// below either force the value through memory or round in integers.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// One 1-, 2- or 4-byte unit at any address, its bytes reversed when the
// client stored it in the other byte order (GL_UNPACK_SWAP_BYTES).
template <class U, bool Swap>
inline U loadUnit(const uint8_t* p)
{
    static_assert(sizeof(U) == 1 || sizeof(U) == 2 || sizeof(U) == 4);
    U v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (Swap && sizeof(U) == 2)
        v = U(__builtin_bswap16(uint16_t(v)));
    else if constexpr (Swap && sizeof(U) == 4)
        v = std::bit_cast<U>(__builtin_bswap32(std::bit_cast<uint32_t>(v)));
    return v;
}

// 1.25 * 2^23: a float in [0, 2^21) added to it lands where the unit in the
// last place is 1, so the low bits of the sum's pattern are the value
// rounded to the nearest integer, halves to even.
inline constexpr float kRoundAddend = 10485760.0f;
static_assert(std::bit_cast<uint32_t>(kRoundAddend) == 0x4B200000);

// A float expression as the single-precision value it names: passing it
// through memory rounds whatever extra precision the register held.
inline float asSingle(float y)
{
    asm("" : "+m"(y));
    return y;
}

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

// f * Max rounded to the nearest integer, ties to even, for a float f in
// [+0, 1].  f is m * 2^-s with a 24-bit m and s >= 23, so m * Max is exact
// in 64 bits and the shift rounds it once; no floating-point format can
// round the product first.
template <uint32_t Max>
inline uint32_t roundedProduct(float f)
{
    constexpr uint32_t kProductBits = 24 + std::bit_width(Max);
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    const uint32_t shift = 150 - (bits >> 23);
    // Below 2^(shift - 1) the product rounds to 0: so do +0 and denormals.
    if (shift > kProductBits)
        return 0;
    const uint64_t product = uint64_t((bits & 0x7FFFFFu) | 0x800000u) * Max;
    const uint64_t toEven = (uint64_t(1) << (shift - 1)) - 1 + ((product >> shift) & 1);
    return uint32_t((product + toEven) >> shift);
}

// f rounded to the nearest integer, ties to even, as a 32-bit two's-
// complement word: an integer beyond 32 bits keeps its low 32 bits, and
// infinities and NaNs give 0.  Rounded in integers, as above.
inline uint32_t roundedInteger(float f)
{
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    const uint32_t exponent = (bits >> 23) & 0xFF;
    const uint32_t m = (bits & 0x7FFFFFu) | 0x800000u;
    uint32_t magnitude;
    if (exponent == 0xFF || exponent < 126) {
        magnitude = 0;  // not a number, or below one half
    } else if (exponent >= 150) {
        magnitude = exponent - 150 < 32 ? m << (exponent - 150) : 0;
    } else {
        const uint32_t shift = 150 - exponent;
        magnitude = (m + (1u << (shift - 1)) - 1 + ((m >> shift) & 1)) >> shift;
    }
    return bits >> 31 ? 0u - magnitude : magnitude;
}

// Entry of a colour map of `size` entries picked by a Bits-wide working
// value: floor(v * size / 2^Bits), always below size.  The product is
// formed in 64 bits so that maps of more than 2^16 + 1 entries still pick
// the right entry.
template <int Bits>
inline uint32_t mapIndex(uint32_t v, uint32_t size)
{
    return uint32_t((uint64_t(v) * size) >> Bits);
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
