// GL component types to the single-precision words the adapter takes, one
// trait for every attribute.
//
// Floats are moved as 32-bit words and never loaded into the x87 stack:
// a load there would quiet a signalling NaN, and a float argument is
// passed on bit for bit.  Every other conversion is formed exactly in
// extended precision and rounded once, to nearest with ties to even, so the
// five builds store the same bits.
#pragma once

#include "gl.h"

#include <array>
#include <bit>
#include <cstdint>
#include <type_traits>

// A 32-bit word that may alias a float of the context or of client memory.
using Word = uint32_t __attribute__((may_alias));
inline Word* wordsOf(float* f) { return reinterpret_cast<Word*>(f); }
inline const Word* wordsOf(const float* f) { return reinterpret_cast<const Word*>(f); }

inline uint32_t floatBits(const float& f)
{
    uint32_t u;
    asm("movl %1, %0" : "=r"(u) : "m"(f));
    return u;
}

// The value rounded once to single precision, as its bits.
inline uint32_t roundedBits(long double v)
{
    float f = float(v);
    return floatBits(f);
}

// a * b + c rounded once to single precision, for exact a, b and c.  The
// extended-precision result s is exact for the products of single floats
// and integers; for a double factor it is not, and s may then fall on the
// midpoint between two floats while the exact value lies off it: the
// rounding errors, kept exactly (Dekker's product, Knuth's sum), decide.
inline uint32_t roundedBits(long double a, long double b, long double c)
{
    constexpr long double split = 4294967297.0L;  // 2^32 + 1: halves of a 64-bit significand
    long double p = a * b;
    long double ta = a * split, ah = ta - (ta - a), al = a - ah;
    long double tb = b * split, bh = tb - (tb - b), bl = b - bh;
    long double productError = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    long double s = p + c;
    long double bv = s - p;
    long double sumError = (p - (s - bv)) + (c - bv);
    long double rest = productError + sumError;
    float f = float(s);
    uint32_t bits = floatBits(f);
    long double off = s - (long double)std::bit_cast<float>(bits);
    if (rest == 0 || off == 0 || (rest > 0) != (off > 0))
        return bits;
    // Only a midpoint of s can round the wrong way: one step on, past it.
    float next = std::bit_cast<float>(bits + ((off > 0) == !(bits >> 31) ? 1u : uint32_t(-1)));
    long double step = (long double)next - (long double)std::bit_cast<float>(bits);
    return 2 * off == step ? floatBits(next) : bits;
}

inline constexpr uint32_t kOneBits = 0x3f800000;  // 1.0f
inline constexpr uint32_t kZeroBits = 0;

// How integer components become floats: by value (positions, texture
// coordinates, indexes) or normalised (colours, normals): signed c to
// (2c + 1) / (2^n - 1) as c * K2 + K1, unsigned c to c / (2^n - 1) as c * K1,
// with the stored single-precision reciprocals.
enum class Scale { Value, Normalized };

template <class T>
struct Reciprocals;
template <>
struct Reciprocals<GLbyte> {
    static constexpr uint32_t twice = 0x3c008081, once = 0x3b808081;  // nearest 2/255, 1/255
};
template <>
struct Reciprocals<GLshort> {
    static constexpr uint32_t twice = 0x38000080, once = 0x37800080;  // nearest 2/65535, 1/65535
};
template <>
struct Reciprocals<GLint> {
    static constexpr uint32_t twice = 0x30000004, once = 0x2f800004;  // 2 and 1 over 4294965000
};
template <>
struct Reciprocals<GLubyte> : Reciprocals<GLbyte> {};
template <>
struct Reciprocals<GLushort> : Reciprocals<GLshort> {};
template <>
struct Reciprocals<GLuint> : Reciprocals<GLint> {};

template <uint32_t Bits>
inline constexpr long double kConstant = std::bit_cast<float>(Bits);

// Normalised bytes, all 256 of each type, from the same rule at compile
// time: one load instead of the arithmetic.
template <class T>
inline constexpr auto kNormalizedByteBits = [] {
    std::array<uint32_t, 256> bits{};
    for (int i = 0; i < 256; ++i) {
        T c = T(i);
        long double v = std::is_signed_v<T> ? c * kConstant<Reciprocals<T>::twice> + kConstant<Reciprocals<T>::once>
                                            : c * kConstant<Reciprocals<T>::once>;
        bits[uint8_t(c)] = std::bit_cast<uint32_t>(float(v));
    }
    return bits;
}();

template <Scale S, class T>
inline uint32_t componentBits(const T& c)
{
    if constexpr (S == Scale::Normalized && sizeof(T) == 1) {
        return kNormalizedByteBits<T>[uint8_t(c)];
    } else if constexpr (std::is_same_v<T, GLfloat>) {
        return floatBits(c);
    } else if constexpr (std::is_same_v<T, GLdouble>) {
        return roundedBits(c);
    } else if constexpr (S == Scale::Value) {
        return roundedBits(c);
    } else if constexpr (std::is_signed_v<T>) {
        using K = Reciprocals<T>;
        return roundedBits(c * kConstant<K::twice> + kConstant<K::once>);
    } else {
        return roundedBits(c * kConstant<Reciprocals<T>::once>);
    }
}

inline uint32_t valueBits(const auto& c) { return componentBits<Scale::Value>(c); }
inline uint32_t normalizedBits(const auto& c) { return componentBits<Scale::Normalized>(c); }
