// The accumulation buffer in host memory: its size and growth, the region
// an operation covers, and the fixed-point arithmetic of every operation.
#include <gtest/gtest.h>

#include "pixel/accumulation.h"

#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Drives the accumulation functions on a record in host memory, with no context behind it. A pixel
// is four int16_t in the order alpha, red, green, blue, and 1.0 is 32640, which is 128 steps for
// each step of a byte. ValidateAccumBufferSize must run first, since it allocates what the region
// functions write. After that accumulateRegion works between the staging words and the buffer, or
// on the buffer alone, for the pixels of one AccumRegion. Accum owns the buffer and frees it in
// its destructor, so it must not be copied.
struct Accum {
    AccumRecord r{};
    float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ~Accum() { FreeAccumBuffer(0, r.accumBuffer); }
    // The row stride is accumWidth, the rounded width of the buffer, not the width that was asked
    // for. The coordinates are not checked, and a pointer from here must not be kept across a call
    // that resizes the buffer.
    const int16_t* pixel(uint32_t x, uint32_t y) const { return r.accumBuffer + (size_t(y) * r.accumWidth + x) * 4; }
    std::vector<int16_t> argb(uint32_t x, uint32_t y) const { return {pixel(x, y), pixel(x, y) + 4}; }
};

TEST(AccumBuffer, ClearValueIsFixedPointAndWraps)
{
    int16_t argb[4];
    float rgba[4] = {1.0f, 0.5f, -1.0f, 2.5f};
    accumClearComponents(rgba, argb);
    // 2.5 x 32640 is 81600, which leaves 16 bits: 81600 - 65536 = 16064 is stored.
    EXPECT_EQ(argb[0], int16_t(uint16_t(81600)));  // alpha 2.5 wraps
    EXPECT_EQ(argb[1], 32640);
    EXPECT_EQ(argb[2], 16320);
    EXPECT_EQ(argb[3], -32640);
}

TEST(AccumBuffer, GrowsKeepingPixelsAndFillingTheRest)
{
    Accum a;
    a.clear[0] = 1.0f;
    ASSERT_EQ(ValidateAccumBufferSize(a.clear, &a.r, 64, 64), 1);
    EXPECT_EQ(a.r.accumWidth, 64u);
    // The last pixel shows that a new buffer is filled with the clear value to its very end: red
    // 1.0 lands in the second component.
    EXPECT_EQ(a.argb(63, 63), (std::vector<int16_t>{0, 32640, 0, 0}));
    int16_t mark[4] = {1, 2, 3, 4};
    clearAccumRegion(&a.r, AccumRegion{0, 0, 64, 64}, mark);
    a.clear[0] = 0.0f;
    a.clear[3] = 0.5f;
    // The size is rounded up to whole steps of 32, so 100 x 70 becomes 128 x 96. The stride grows
    // from 64 to 128 pixels with it, so the old rows have to be moved one by one.
    ASSERT_EQ(ValidateAccumBufferSize(a.clear, &a.r, 100, 70), 1);
    EXPECT_EQ(a.r.accumWidth, 128u);
    EXPECT_EQ(a.r.accumHeight, 96u);
    EXPECT_EQ(a.argb(0, 0), (std::vector<int16_t>{1, 2, 3, 4}));
    // The far corner of the old area catches a copy made with the wrong stride, which pixel (0, 0)
    // would not.
    EXPECT_EQ(a.argb(63, 63), (std::vector<int16_t>{1, 2, 3, 4}));
    // The first column and the first row outside the old area hold the clear value of this call,
    // alpha 0.5 x 32640 = 16320, not that of the first one.
    EXPECT_EQ(a.argb(64, 0), (std::vector<int16_t>{16320, 0, 0, 0}));
    EXPECT_EQ(a.argb(0, 64), (std::vector<int16_t>{16320, 0, 0, 0}));
    // Same rounded size: the buffer stays as it is.
    const int16_t* same = a.r.accumBuffer;
    ASSERT_EQ(ValidateAccumBufferSize(a.clear, &a.r, 97, 65), 1);
    EXPECT_EQ(a.r.accumBuffer, same);
    // An empty drawable frees it.
    EXPECT_EQ(ValidateAccumBufferSize(a.clear, &a.r, 0, 65), 0);
    EXPECT_EQ(a.r.accumBuffer, nullptr);
    EXPECT_EQ(a.r.accumWidth, 0u);
}

TEST(AccumBuffer, RegionIsCutByTheScissorBox)
{
    // The region follows from the size alone, so no buffer is needed.
    AccumRecord r{64, 32, nullptr};
    struct Case {
        bool scissor;
        // The box is x, y, width, height, while the region holds its first and its end
        // coordinates, the end excluded. {-5, 10, 20, 100} gives x from 0 to -5 + 20 = 15 and y
        // from 10 to 110, cut to 32.
        int32_t box[4];
        AccumRegion g;
    };
    // A box right of the buffer keeps its x0, here 100 against x1 = 64. Such a region is empty, so
    // code that walks it must compare the two and not rely on their difference. In the last case x
    // + width exceeds 32 bits, and the end must still come out as 64.
    for (const Case& c : {Case{false, {5, 5, 1, 1}, {0, 0, 64, 32}}, Case{true, {-5, 10, 20, 100}, {0, 10, 15, 32}},
                          Case{true, {100, 0, 10, 10}, {100, 0, 64, 10}},
                          Case{true, {0x7FFFFFF0, 0, 0x7FFFFFF0, 4}, {0x7FFFFFF0, 0, 64, 4}}}) {
        AccumRegion g = accumRegion(&r, c.scissor, c.box);
        EXPECT_EQ(g.x0, c.g.x0);
        EXPECT_EQ(g.y0, c.g.y0);
        EXPECT_EQ(g.x1, c.g.x1);
        EXPECT_EQ(g.y1, c.g.y1);
    }
}

struct Op {
    Accum a;
    AccumRegion g{1, 1, 3, 2};  // two pixels
    Op()
    {
        // The clear value is all zeros, so a pixel that no test has set reads as zero.
        ValidateAccumBufferSize(a.clear, &a.r, 32, 32);
    }
    // One word for each pixel of the region, from its first: red in the top byte, alpha in the
    // lowest.
    void staging(uint32_t w0, uint32_t w1)
    {
        accumStaging(&a.r)[0] = w0;
        accumStaging(&a.r)[1] = w1;
    }
    // Writes row 1, the only row of the region, so x is 1 or 2. The vector must hold exactly four
    // components.
    void set(uint32_t x, std::vector<int16_t> argb)
    {
        std::copy(argb.begin(), argb.end(), a.r.accumBuffer + (size_t(1) * a.r.accumWidth + x) * 4);
    }
};

TEST(Accumulate, FullByteAccumulatesToOne)
{
    Op o;
    o.staging(0xFF000080u, 0x00000000u);  // R 255, A 128
    // GL_ACCUM adds byte x 128 x value: 255 gives 32640 and 128 gives 16384.
    accumulateRegion(&o.a.r, o.g, 0x100, 1.0f);
    EXPECT_EQ(o.a.argb(1, 1), (std::vector<int16_t>{16384, 32640, 0, 0}));
    accumulateRegion(&o.a.r, o.g, 0x100, 1.0f);
    EXPECT_EQ(o.a.argb(1, 1)[1], int16_t(uint16_t(65280)));  // wraps, nothing saturates
    EXPECT_EQ(o.a.argb(0, 1), (std::vector<int16_t>{0, 0, 0, 0}));  // outside the region
}

TEST(Accumulate, LoadThenReturnGivesTheBytesBack)
{
    Op o;
    o.staging(0x12345678u, 0xFF00FF00u);
    accumulateRegion(&o.a.r, o.g, 0x101, 1.0f);
    accumulateRegion(&o.a.r, o.g, 0x102, 1.0f);
    EXPECT_EQ(accumStaging(&o.a.r)[0], 0x12345678u);
    EXPECT_EQ(accumStaging(&o.a.r)[1], 0xFF00FF00u);
}

TEST(Accumulate, AddMultAndReturnClamps)
{
    Op o;
    o.set(1, {32640, 32640, -100, 16320});
    o.set(2, {0, 0, 0, 0});
    accumulateRegion(&o.a.r, o.g, 0x104, 0.5f);  // + 16320
    EXPECT_EQ(o.a.argb(1, 1), (std::vector<int16_t>{int16_t(uint16_t(48960)), int16_t(uint16_t(48960)), 16220, 32640}));
    // The addition has changed the pixel, so it is set anew before the multiplication.
    o.set(1, {32640, 32640, -100, 16320});
    accumulateRegion(&o.a.r, o.g, 0x103, 0.5f);  // * 32768 >> 16
    EXPECT_EQ(o.a.argb(1, 1), (std::vector<int16_t>{16320, 16320, -50, 8160}));
    o.set(1, {32640, -50, 16320, 32640});
    o.set(2, {0, 0, 0, 0});
    accumulateRegion(&o.a.r, o.g, 0x102, 2.0f);
    EXPECT_EQ(accumStaging(&o.a.r)[0], 0x00FFFFFFu);  // 510 -> 255, negative -> 0
    EXPECT_EQ(accumStaging(&o.a.r)[1], 0u);
}

// GL_RETURN rounds each component to the nearest step, halves up:
// acc x value / 128 (1.0 is 32640, 255 steps), clamped to 0 .. 255.
TEST(Accumulate, ReturnRoundsToTheNearestStep)
{
    for (const float value : {1.0f, 0.5f, 2.0f, 0.25f, 1.5f}) {
        // 64, 191 and 192 lie around the halves at value 1.0: 0.5 goes up to 1, 1.49 down to 1 and
        // 1.5 up to 2.
        for (const int16_t acc : {int16_t(64), int16_t(191), int16_t(192), int16_t(16320), int16_t(16383),
                                  int16_t(16384), int16_t(-64), int16_t(32767), int16_t(100)}) {
            Op o;
            // Four equal components make the expected word one byte repeated four times.
            o.set(1, {acc, acc, acc, acc});
            accumulateRegion(&o.a.r, o.g, 0x102, value);
            const double exact = std::floor(double(acc) * value / 128.0 + 0.5);
            const uint32_t t = uint32_t(std::clamp(exact, 0.0, 255.0));
            EXPECT_EQ(accumStaging(&o.a.r)[0], t * 0x01010101u) << acc << " x " << value;
        }
    }
}

// Values whose products leave 32 bits, and NaN: the arithmetic saturates
// (the component then keeps the low 16 bits of its result, as any other
// result), a NaN counts as 0.
TEST(Accumulate, OverflowingValuesSaturate)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        uint32_t op;
        float value;
        int16_t before;
        int16_t after;      // the component after the operation
        uint32_t returned;  // or, for GL_RETURN, the staging byte
    };
    // Adding 1e6 stops at 0x7FFFFFFF, whose low 16 bits are -1. Adding -1e6 stops at 0x80000000,
    // and with the 100 already there the low bits read 100.
    for (const Case& c : {Case{0x104, 1e6f, 100, -1, 0}, Case{0x104, -1e6f, 100, 100, 0},
                          Case{0x104, nan, 100, 100, 0}, Case{0x103, nan, 100, 0, 0}, Case{0x101, nan, 100, 0, 0},
                          Case{0x100, nan, 100, 100, 0}, Case{0x102, 1e6f, 32640, 0, 255}, Case{0x102, 1e6f, -5, 0, 0},
                          Case{0x102, -1e6f, 32640, 0, 0}, Case{0x102, nan, 32640, 0, 0}}) {
        Op o;
        // With the staging all ones, a GL_RETURN that wrote nothing could not pass for a result of
        // 0.
        o.staging(0xFFFFFFFFu, 0xFFFFFFFFu);
        o.set(1, {c.before, c.before, c.before, c.before});
        accumulateRegion(&o.a.r, o.g, c.op, c.value);
        if (c.op == 0x102)
            EXPECT_EQ(accumStaging(&o.a.r)[0], c.returned * 0x01010101u) << c.value << " of " << c.before;
        else
            EXPECT_EQ(o.a.argb(1, 1)[1], c.after) << std::hex << c.op << std::dec << " " << c.value;
    }
}

}  // namespace
