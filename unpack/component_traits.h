// What each GL component type brings to the component unpack template: how
// a source component becomes the 8-bit value, the map index, the colour
// index and the exact value the scale-and-bias rules start from, and the
// per-call constants of those rules.  Native and byte-swapped routines share
// one traits record, so a swapped routine is the native one on exchanged
// bytes by construction.
#pragma once

#include "unpack/transfer_math.h"

#include <bit>
#include <cstdint>

namespace kxunpack {

// Per-call factors of a linear rule y = x * mul + add, held in single
// precision.
struct Coef {
    float mul;
    float add;
};

// The single-precision values nearest the fractions the rules name.
inline constexpr float kOneOver255f = 1.0f / 255.0f;     // 0x3b808081
inline constexpr float kTwoOver255f = 2.0f / 255.0f;
inline constexpr float kOneOver257f = 1.0f / 257.0f;
inline constexpr float kTwoOver257f = 2.0f / 257.0f;
inline constexpr float kOneOver65535f = 1.0f / 65535.0f;
inline constexpr float kTwoOver65535f = 2.0f / 65535.0f;
inline constexpr double kTwoPow31 = 2147483648.0;
inline constexpr double kTwoPow32 = 4294967296.0;
inline constexpr double kUInt32Max = 4294967295.0;

// 16.16 factor of the fixed-point colour-matrix rows: trunc(scale * KMUL *
// KMAX * 65536) formed at extended precision; saturated to 32 bits.
inline int32_t fixedFactor(long double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0L)
        return INT32_MAX;
    if (v <= -2147483648.0L)
        return INT32_MIN;
    return int32_t(v);
}

inline Coef coef(double mul, double add) { return {float(mul), float(add)}; }

struct UByteTraits {
    using Raw = uint8_t;
    using Acc = double;
    static constexpr int kMapBits = 8;
    static constexpr bool kConv8IsTopByte = true;  // the 8-bit value is the unit's top byte
    static constexpr bool kPremultipliedBuiltin = false;
    static uint32_t conv8(Raw c) { return c; }
    static uint32_t mapValue(Raw c) { return c; }
    static uint32_t index(Raw c) { return c; }
    static Acc exact(Raw c) { return c; }
    static Coef sb16(float s, float b) { return coef(double(s) * 257.0, double(b) * 65535.0); }
    static Coef sb8(float s, float b) { return coef(s, double(b) * 255.0); }
    static Coef unit(float s, float b) { return coef(s * kOneOver255f, b); }
    static int32_t fixedM(float s) { return fixedFactor((long double)s * kOneOver255f * 255.0L * 65536.0L); }
    static int32_t fixedK(float, float b) { return fixedFactor((long double)b * 255.0L * 65536.0L); }
    static Raw chromaMean(Raw a, Raw b) { return Raw((uint32_t(a) + b) >> 1); }
    static uint32_t directMean(uint32_t a, uint32_t b) { return (a + b) >> 1; }
};

// Signed types follow (2c + 1) / (2^n - 1): 0 is a small positive amount
// and negative values count as 0 wherever nothing scales them first.
struct ByteTraits {
    using Raw = int8_t;
    using Acc = double;
    static constexpr int kMapBits = 8;
    static constexpr bool kConv8IsTopByte = false;  // the 8-bit value is the unit's top byte
    static constexpr bool kPremultipliedBuiltin = false;
    static uint32_t conv8(Raw c) { return c < 0 ? 0 : 2 * uint32_t(c) + 1; }
    static uint32_t mapValue(Raw c) { return conv8(c); }
    static uint32_t index(Raw c) { return uint32_t(int32_t(c)); }
    static Acc exact(Raw c) { return c; }
    static Coef sb16(float s, float b) { return coef(double(s) * 514.0, double(s) * 257.0 + double(b) * 65535.0); }
    static Coef sb8(float s, float b) { return coef(double(s) + s, double(s) + double(b) * 255.0); }
    static Coef unit(float s, float b) { return coef(s * kTwoOver255f, double(s) * (1.0 / 255.0) + b); }
    static int32_t fixedM(float s) { return fixedFactor((long double)s * kTwoOver255f * 127.5L * 65536.0L); }
    static int32_t fixedK(float, float b) { return fixedFactor((long double)b * 255.0L * 65536.0L); }
    static Raw chromaMean(Raw a, Raw b) { return Raw((int32_t(a) + b) / 2); }
    static uint32_t directMean(uint32_t a, uint32_t b) { return (a + b) >> 1; }
};

struct ShortTraits {
    using Raw = int16_t;
    using Acc = double;
    static constexpr int kMapBits = 16;
    static constexpr bool kConv8IsTopByte = false;  // the 8-bit value is the unit's top byte
    static constexpr bool kPremultipliedBuiltin = false;
    static uint32_t conv16(Raw c) { return c < 0 ? 0 : 2 * uint32_t(c) + 1; }
    static uint32_t conv8(Raw c) { return conv16(c) >> 8; }
    static uint32_t mapValue(Raw c) { return conv16(c); }
    static uint32_t index(Raw c) { return uint32_t(int32_t(c)); }
    static Acc exact(Raw c) { return c; }
    static Coef sb16(float s, float b) { return coef(double(s) + s, double(s) + double(b) * 65535.0); }
    static Coef sb8(float s, float b) { return coef(s * kTwoOver257f, double(s) * (1.0 / 257.0) + double(b) * 255.0); }
    static Coef unit(float s, float b) { return coef(s * kTwoOver65535f, double(s) * (1.0 / 65535.0) + b); }
    static int32_t fixedM(float s) { return fixedFactor((long double)s * kTwoOver65535f * 32767.5L * 65536.0L); }
    static int32_t fixedK(float, float b) { return fixedFactor((long double)b * 255.0L * 65536.0L); }
    static Raw chromaMean(Raw a, Raw b) { return Raw((int32_t(a) + b) / 2); }
    static uint32_t directMean(uint32_t a, uint32_t b) { return (a + b) >> 1; }
};

// The unsigned-short routine converts built-in matrices in fixed point with
// their translation column pre-multiplied, where the pixel has no alpha.
struct UShortTraits {
    using Raw = uint16_t;
    using Acc = double;
    static constexpr int kMapBits = 16;
    static constexpr bool kConv8IsTopByte = true;  // the 8-bit value is the unit's top byte
    static constexpr bool kPremultipliedBuiltin = true;
    static uint32_t conv8(Raw c) { return c >> 8; }
    static uint32_t mapValue(Raw c) { return c; }
    static uint32_t index(Raw c) { return c; }
    static Acc exact(Raw c) { return c; }
    static Coef sb16(float s, float b) { return coef(s, double(b) * 65535.0); }
    static Coef sb8(float s, float b) { return coef(s * kOneOver257f, double(b) * 255.0); }
    static Coef unit(float s, float b) { return coef(s * kOneOver65535f, b); }
    static int32_t fixedM(float s) { return fixedFactor((long double)s * 65536.0L); }
    static int32_t fixedK(float, float b) { return fixedFactor((long double)b * 255.0L * 65536.0L); }
    static Raw chromaMean(Raw a, Raw b) { return Raw((uint32_t(a) + b) >> 1); }
    static uint32_t directMean(uint32_t a, uint32_t b) { return (a + b) >> 1; }
};

// 32-bit words: the products of the scale-and-bias rules need more than a
// double's mantissa, so they run in long double.
struct IntTraits {
    using Raw = int32_t;
    using Acc = long double;
    static constexpr int kMapBits = 16;
    static constexpr bool kConv8IsTopByte = false;  // the 8-bit value is the unit's top byte
    static constexpr bool kPremultipliedBuiltin = false;
    static uint32_t conv8(Raw x) { return x < 0 ? 0 : uint32_t(x) >> 23; }
    static uint32_t mapValue(Raw x) { return x < 0 ? 0 : uint32_t(x) >> 15; }
    static uint32_t index(Raw x) { return uint32_t(x); }
    static Acc exact(Raw x) { return x; }
    static Coef sb16(float s, float b)
    {
        return coef(double(s) * (65535.0 / kTwoPow31), double(s) * (65535.0 / kUInt32Max) + double(b) * 65535.0);
    }
    static Coef sb8(float s, float b)
    {
        return coef(double(s) * (255.0 / kTwoPow31), double(s) * (255.0 / kUInt32Max) + double(b) * 255.0);
    }
    static Coef unit(float s, float b) { return coef(double(s) / kTwoPow31, double(s) / kUInt32Max + b); }
    static int32_t fixedM(float s) { return fixedFactor((long double)s / kTwoPow31 * 2147483647.5L * 65536.0L); }
    static int32_t fixedK(float s, float b)
    {
        return fixedFactor(((long double)b + (long double)s / kUInt32Max) * 255.0L * 65536.0L);
    }
    // Each word halved toward zero before the sum, so the sum cannot overflow.
    static Raw chromaMean(Raw a, Raw b) { return a / 2 + b / 2; }
    static uint32_t directMean(uint32_t a, uint32_t b) { return (a >> 1) + (b >> 1); }
};

struct UIntTraits {
    using Raw = uint32_t;
    using Acc = long double;
    static constexpr int kMapBits = 16;
    static constexpr bool kConv8IsTopByte = true;  // the 8-bit value is the unit's top byte
    static constexpr bool kPremultipliedBuiltin = false;
    static uint32_t conv8(Raw x) { return x >> 24; }
    static uint32_t mapValue(Raw x) { return x >> 16; }
    static uint32_t index(Raw x) { return x; }
    static Acc exact(Raw x) { return x; }
    static Coef sb16(float s, float b) { return coef(double(s) * (65535.0 / kTwoPow32), double(b) * 65535.0); }
    static Coef sb8(float s, float b) { return coef(double(s) * (255.0 / kTwoPow32), double(b) * 255.0); }
    static Coef unit(float s, float b) { return coef(double(s) / kTwoPow32, b); }
    static int32_t fixedM(float s) { return fixedFactor((long double)s / kTwoPow32 * 4294967295.0L * 65536.0L); }
    static int32_t fixedK(float, float b) { return fixedFactor((long double)b * 255.0L * 65536.0L); }
    static Raw chromaMean(Raw a, Raw b) { return (a >> 1) + (b >> 1); }
    static uint32_t directMean(uint32_t a, uint32_t b) { return (a >> 1) + (b >> 1); }
};

// f * Max rounded once, ties to even.  NaN gives 0 so that no pattern bits
// reach the word.
template <uint32_t Max>
inline uint32_t roundUnitFloat(float f)
{
    if (!(f > 0.0f))
        return 0;
    if (f > 1.0f)
        return Max;
    return roundedProduct<Max>(f);
}

struct FloatTraits {
    using Raw = float;
    using Acc = double;
    static constexpr int kMapBits = 16;
    static constexpr bool kConv8IsTopByte = false;  // the 8-bit value is the unit's top byte
    static constexpr bool kPremultipliedBuiltin = false;
    static uint32_t conv8(Raw f) { return roundUnitFloat<255>(f); }
    static uint32_t mapValue(Raw f) { return roundUnitFloat<65535>(f); }
    // Rounded to the nearest integer, ties to even, before any shift.
    static uint32_t index(Raw f) { return roundedInteger(f); }
    static Acc exact(Raw f) { return f; }
    static Coef sb16(float s, float b) { return coef(double(s) * 65535.0, double(b) * 65535.0); }
    static Coef sb8(float s, float b) { return coef(double(s) * 255.0, double(b) * 255.0); }
    static Coef unit(float s, float b) { return {s, b}; }
    static int32_t fixedM(float s) { return fixedFactor((long double)s * 65536.0L); }
    static int32_t fixedK(float, float b) { return fixedFactor((long double)b * 255.0L * 65536.0L); }
    static Raw chromaMean(Raw a, Raw b) { return (a + b) * 0.5f; }
    static uint32_t directMean(uint32_t a, uint32_t b) { return (a + b) >> 1; }
};

}  // namespace kxunpack
