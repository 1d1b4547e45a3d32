// The exact roundings of a float: f * Max to the nearest integer and f to
// the nearest integer word, ties to even, checked around every kind of
// halfway point against the product formed exactly in the x87's 64-bit
// mantissa and rounded once.  A float just off a half is where a rounding
// through a wider intermediate (the x87 register, or a double) first makes
// a tie and then rounds it the wrong way.
#include <gtest/gtest.h>

#include "float_rounding.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The floats at and next to a value: two steps either way.
std::vector<float> around(long double x)
{
    std::vector<float> r;
    float f = float(x);
    for (int i = 0; i < 2; ++i)
        f = std::nextafter(f, -INFINITY);
    for (int i = 0; i < 5; ++i, f = std::nextafter(f, INFINITY))
        r.push_back(f);
    return r;
}

// f * max, exact in long double, rounded once in the default mode.
uint32_t exactProduct(float f, uint32_t max)
{
    return uint32_t(std::nearbyint((long double)f * max));
}

template <uint32_t Max>
void checkHalfwayPoints(uint32_t stride)
{
    for (uint32_t n = 0; n < Max; n += stride) {
        for (float f : around(((long double)n + 0.5L) / Max)) {
            if (!(f >= 0.0f && f <= 1.0f))
                continue;
            ASSERT_EQ(roundedProduct<Max>(f), exactProduct(f, Max)) << std::hexfloat << f << " * " << Max;
        }
    }
}

TEST(RoundedProduct, HalfwayPointsOfBytes)
{
    checkHalfwayPoints<255>(1);
}

TEST(RoundedProduct, HalfwayPointsOfShorts)
{
    checkHalfwayPoints<65535>(61);
}

TEST(RoundedProduct, HalfwayPointsOfDepths)
{
    checkHalfwayPoints<16777215>(9973);
}

struct ProductCase {
    const char* name;
    uint32_t bits;
    uint32_t byte, shortValue, depth;
};

std::ostream& operator<<(std::ostream& os, const ProductCase& c)
{
    return os << c.name;
}

const ProductCase kProducts[] = {
    {"Zero", 0x00000000, 0, 0, 0},
    {"SmallestDenormal", 0x00000001, 0, 0, 0},
    {"LargestDenormal", 0x007FFFFF, 0, 0, 0},
    {"One", 0x3F800000, 255, 65535, 16777215},
    {"JustBelowOne", 0x3F7FFFFF, 255, 65535, 16777214},
    {"Half", 0x3F000000, 128, 32768, 8388608},  // 127.5, 32767.5 and 8388607.5 go to even
    // 128.50001514, 33024.50389, 8454401.49608: a wider intermediate first
    // rounds the byte's product to 128.5 and then to 128.
    {"JustAboveAByteHalf", 0x3F010102, 129, 33025, 8454401},
    {"JustBelowAByteHalf", 0x3F010101, 128, 33024, 8454400},
    // 8388735.4999924: rounded through a wider intermediate, 8388736.
    {"JustBelowADepthHalf", 0x3F000080, 128, 32768, 8388735},
};

class RoundedProductCases : public ::testing::TestWithParam<ProductCase> {};

TEST_P(RoundedProductCases, ExactProductRoundedOnce)
{
    const float f = std::bit_cast<float>(GetParam().bits);
    EXPECT_EQ(roundedProduct<255>(f), GetParam().byte);
    EXPECT_EQ(roundedProduct<65535>(f), GetParam().shortValue);
    EXPECT_EQ(roundedProduct<16777215>(f), GetParam().depth);
}

INSTANTIATE_TEST_SUITE_P(Corners, RoundedProductCases, ::testing::ValuesIn(kProducts),
                         [](const auto& info) { return std::string(info.param.name); });

// The nearest integer, as the low 32 bits of its two's complement.
uint32_t exactInteger(float f)
{
    const long double r = std::nearbyint((long double)f);
    if (std::fabs(r) >= 0x1p63L)
        return 0;  // a multiple of 2^32
    return uint32_t(uint64_t(int64_t(r)));
}

TEST(RoundedInteger, HalfwayPointsAndLargeMagnitudes)
{
    for (int n = -600; n <= 600; ++n)
        for (float f : around(n + 0.5L))
            ASSERT_EQ(roundedInteger(f), exactInteger(f)) << std::hexfloat << f;
    for (int e = 20; e <= 70; ++e)
        for (float f : around(std::ldexp(1.0L, e)))
            for (float g : {f, -f})
                ASSERT_EQ(roundedInteger(g), exactInteger(g)) << std::hexfloat << g;
}

TEST(RoundedInteger, NotANumberAndInfinitiesGiveZero)
{
    for (uint32_t bits : {0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFC00000u, 0x7F800001u, 0x7FFFFFFFu})
        EXPECT_EQ(roundedInteger(std::bit_cast<float>(bits)), 0u) << std::hex << bits;
}

// asSingle rounds a float product the register holds wider: the product of
// 1 + 2^-23 with itself is 1 + 2^-22 + 2^-46, which single precision
// cannot hold.
TEST(AsSingle, RoundsWhatTheRegisterHoldsWider)
{
    volatile float a = 1.0f + 0x1p-23f;
    const float p = asSingle(a * a);
    // Compared where it is computed: a store for the comparison would round
    // it anyway.
    EXPECT_TRUE(p - 1.0f == 0x1p-22f);
}

}  // namespace
