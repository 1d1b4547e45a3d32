// The power tables of the specular and spot exponents against pow(), and
// the process-wide cache that builds each of its first 17 exponents once.
#include <gtest/gtest.h>

#include "support/context_fixture.h"

#include "core/error.h"
#include "swgeom/exp_table.h"
#include "swgeom/swgeom.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

ExpTable tableFor(GLContext* gc, float e)
{
    ExpTable t{};
    t.exponent = e;
    ExpCacheNode scratch{};
    _glNewExpCacheEntry(gc, &t, &scratch, int(e), e);
    return t;
}

class ExpTables : public ::testing::TestWithParam<float> {
protected:
    void SetUp() override { ExpCache = {}; }
    void TearDown() override { ExpCache = {}; }
    ContextPtr ctx = makeBareContext();
};

// Every argument from the threshold to 1.0 is within the error of a chord
// over a segment of width h (h^2 / 8 times the largest second derivative)
// and of the single-precision fit, which grows with the segments per unit.
// A segment picked one off misses by about the slope times h, far more.
TEST_P(ExpTables, FollowThePowerFunctionAboveTheirThreshold)
{
    const float e = GetParam();
    const ExpTable t = tableFor(ctx.get(), e);
    ASSERT_EQ(t.inUse, 1u);
    EXPECT_NEAR(std::pow(double(t.threshold), double(e)), 1.0 / 512.0, 1e-6);
    const double h = (1.0 - t.threshold) / 127.0;
    const double bound = 1.1 * h * h / 8.0 * double(e) * (double(e) - 1.0) + 4.0 * std::ldexp(t.scale, -24) + 1e-6;
    for (int k = 0; k <= 4000; ++k) {
        float x = t.threshold + (1.0f - t.threshold) * float(k) / 4000.0f;
        EXPECT_NEAR(expTableValue(&t, x), std::pow(double(x), double(e)), bound) << "x " << x;
    }
    EXPECT_EQ(expTableValue(&t, std::nextafter(t.threshold, 0.0f)), 0.0f);
    EXPECT_EQ(expTableValue(&t, -0.5f), 0.0f);
}

// A normal longer than 1 that lighting does not normalise gives arguments
// past 1.0: the term goes on growing as x^e does (saturating the light), it
// does not fall back to the values near the threshold.
TEST_P(ExpTables, GoOnGrowingPastOne)
{
    const float e = GetParam();
    const ExpTable t = tableFor(ctx.get(), e);
    for (float x : {1.0001f, 1.002f, 1.02f, 1.3f})
        EXPECT_NEAR(expTableValue(&t, x), std::pow(double(x), double(e)), 1e-6 * std::pow(double(x), double(e)))
            << "x " << x;
}

INSTANTIATE_TEST_SUITE_P(Exponents, ExpTables, ::testing::Values(1.0f, 2.0f, 7.25f, 64.0f, 128.0f),
                         [](const auto& info) { return "e" + std::to_string(int(info.param * 100)); });

TEST_F(ExpTables, SmallExponentsTakeTheConstantOrThePowerFunction)
{
    const ExpTable zero = tableFor(ctx.get(), 0.0f);
    for (float x : {0.0f, 0.001f, 0.5f, 1.0f})
        EXPECT_EQ(expTableValue(&zero, x), 1.0f) << x;
    const ExpTable root = tableFor(ctx.get(), 0.5f);
    EXPECT_EQ(root.inUse, 0u);
    EXPECT_EQ(expTableValue(&root, 0.25f), 0.5f);
    EXPECT_EQ(ExpCache.count, 0u);
}

TEST_F(ExpTables, HaveTheThresholdsAndSegmentsOfTheirExponent)
{
    const ExpTable one = tableFor(ctx.get(), 1.0f);
    EXPECT_FLOAT_EQ(one.threshold, 1.0f / 512.0f);
    EXPECT_NEAR(one.scale, 127.2485f, 1e-4);
    for (int i = 0; i < 128; ++i) {
        EXPECT_NEAR(one.slopes[i], 1.0f, 1e-4) << i;
        EXPECT_NEAR(one.intercepts[i], 0.0f, 1e-6) << i;
    }
    EXPECT_NEAR(tableFor(ctx.get(), 2.0f).threshold, 0.0441942f, 1e-7);
    EXPECT_NEAR(tableFor(ctx.get(), 128.0f).threshold, 0.952432f, 4e-6);
}

TEST_F(ExpTables, CacheTheFirstSeventeenExponentsOnTheirLists)
{
    GLContext* gc = ctx.get();
    ExpTable dest{};
    dest.exponent = 3.0f;
    _glNewExpCacheEntry(gc, &dest, &ExpCache.heads[3], 3, 3.0f);
    ASSERT_NE(ExpCache.heads[3].table, nullptr);
    EXPECT_EQ(ExpCache.heads[3].table->exponent, 3.0f);
    EXPECT_EQ(std::memcmp(&dest, ExpCache.heads[3].table, sizeof dest), 0);
    // A second exponent of list 3 goes behind the first.
    _glNewExpCacheEntry(gc, &dest, &ExpCache.heads[3], 3, 3.5f);
    ASSERT_NE(ExpCache.heads[3].next, nullptr);
    EXPECT_EQ(ExpCache.heads[3].next->table->exponent, 3.5f);
    EXPECT_EQ(ExpCache.count, 2u);
    for (int k = 10; ExpCache.count < 17; ++k)
        _glNewExpCacheEntry(gc, &dest, &ExpCache.heads[k], k, float(k));
    // Full: the eighteenth exponent is built in place only.
    dest = {};
    _glNewExpCacheEntry(gc, &dest, &ExpCache.heads[100], 100, 100.0f);
    EXPECT_EQ(ExpCache.count, 17u);
    EXPECT_EQ(ExpCache.heads[100].table, nullptr);
    EXPECT_EQ(dest.exponent, 100.0f);
    EXPECT_NEAR(expTableValue(&dest, 0.99f), std::pow(0.99, 100.0), 1e-3);
}

TEST_F(ExpTables, AreBuiltInPlaceWhenTheHeapRefuses)
{
    kxAllocFailHook = [](uint32_t) { return true; };
    ExpTable dest{};
    _glNewExpCacheEntry(ctx.get(), &dest, &ExpCache.heads[5], 5, 5.0f);
    kxAllocFailHook = nullptr;
    EXPECT_EQ(ExpCache.count, 0u);
    EXPECT_EQ(ExpCache.heads[5].table, nullptr);
    EXPECT_EQ(ctx->bind.error, GLenum(GL_OUT_OF_MEMORY));
    EXPECT_NEAR(expTableValue(&dest, 0.5f), std::pow(0.5, 5.0), 1e-3);
}

}  // namespace
