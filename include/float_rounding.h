// Exact roundings of float values, for code whose floating point runs on
// the x87.  Its registers hold more precision than a float or a double, and
// a value is rounded to its type only when it is stored, so a sum meant to
// round once can round twice: first to the register, then at the store.
// Where a rule rounds exactly once, these helpers either pass the value
// through memory or round in integers.
#pragma once

#include <bit>
#include <cstdint>

// A float expression as the single-precision value it names: passing it
// through memory rounds whatever extra precision the register held.
inline float asSingle(float y)
{
    asm("" : "+m"(y));
    return y;
}

// The same for a double expression.
inline double asDouble(double y)
{
    asm("" : "+m"(y));
    return y;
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
