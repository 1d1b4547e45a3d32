// Depth words from the seven component types, and the bitmap unpackers:
// bit walk, colours and indices of clear and set bits.
#include <gtest/gtest.h>

#include "core/error.h"
#include "unpack/depth_bitmap.h"
#include "unpack/packed_fixture.h"
#include "unpack/unpack.h"

#include <bit>
#include <string>

namespace {

// Gives the bytes in host order. The cases written out by hand, such as FloatSwapped with 3F 00 00
// 00 read swapped as 0.5, count on a little-endian host.
std::vector<uint8_t> floatBytes(float f)
{
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &f, 4);
    return b;
}

struct DepthCase {
    const char* name;
    int type;
    std::vector<uint8_t> bytes;  // one element, memory order
    bool swap;
    float scale;
    float bias;
    // Most results hold 24 bits of depth above a zero low byte: unsigned byte 1 gives 16777215 /
    // 255 = 0x010101, stored as 0x01010100. Signed shorts and ints under scale 1 and bias 0 fill
    // all 32 bits instead, which the cases show as (2s + 1) * 0x10001 for a short s and 2i + 1 for
    // a non-negative int i, with negative values giving 0.
    uint32_t expected;
};

class DepthElements : public ::testing::TestWithParam<DepthCase> {};

TEST_P(DepthElements, ConvertOneElement)
{
    const DepthCase& c = GetParam();
    UnpackContext uc;
    uc.pixel().pixelStore.unpackSwapBytes = c.swap;
    uc.pixel().depthScale = c.scale;
    uc.pixel().depthBias = c.bias;
    // The second word is a guard: a single element must leave it alone.
    std::vector<uint32_t> dst(2, kSentinel);
    // The element's size doubles as the row stride, so a case needs no stride of its own.
    const PixelDescriptor d = uc.descriptor(int32_t(c.bytes.size()), 0);
    UnpackPixDepth(uc.gc(), 1, 1, c.bytes.data(), dst.data(), c.type, &d);
    EXPECT_EQ(dst[0], c.expected) << std::hex << dst[0];
    EXPECT_EQ(dst[1], kSentinel);
}

const float kNaN = std::bit_cast<float>(0x7FC00000u);

// The float 0.5 scales to 8388607.5, a tie that goes to the even 8388608, or 0x800000.
// UShortSwapped reads 0x8000, whose exact ratio 32768 / 65535 would scale to about 8388735.502 and
// round up to 0x800080; the expected 0x80007F comes from rounding the ratio to a float first, the
// same float as in FloatJustBelowAHalf. ShortScaledDropsLowByte has a bias too small to alter the
// depth, yet any bias other than 0 takes the short off its 32-bit rule and clears the low byte.
INSTANTIATE_TEST_SUITE_P(
    Examples, DepthElements,
    ::testing::Values(
        DepthCase{"FloatHalfTiesToEven", PT_FLOAT, floatBytes(0.5f), false, 1, 0, 0x80000000},
        // 8388735.4999924 rounded once, not first to the half.
        DepthCase{"FloatJustBelowAHalf", PT_FLOAT, floatBytes(std::bit_cast<float>(0x3F000080u)), false, 1, 0,
                  0x80007F00},
        DepthCase{"FloatAboveOne", PT_FLOAT, floatBytes(1.5f), false, 1, 0, 0xFFFFFF00},
        DepthCase{"FloatOne", PT_FLOAT, floatBytes(1.0f), false, 1, 0, 0xFFFFFF00},
        DepthCase{"FloatNegative", PT_FLOAT, floatBytes(-0.25f), false, 1, 0, 0},
        DepthCase{"FloatNaNGivesZero", PT_FLOAT, floatBytes(kNaN), false, 1, 0, 0},
        DepthCase{"FloatScaledAndBiased", PT_FLOAT, floatBytes(0.5f), false, 0.5f, 0.25f, 0x80000000},
        DepthCase{"FloatSwapped", PT_FLOAT, {0x3F, 0x00, 0x00, 0x00}, true, 1, 0, 0x80000000},
        DepthCase{"UByteMax", PT_UNSIGNED_BYTE, {255}, false, 1, 0, 0xFFFFFF00},
        DepthCase{"UByteZero", PT_UNSIGNED_BYTE, {0}, false, 1, 0, 0},
        DepthCase{"UByteOne", PT_UNSIGNED_BYTE, {1}, false, 1, 0, 0x01010100},
        DepthCase{"ByteMax", PT_BYTE, {127}, false, 1, 0, 0xFFFFFF00},
        DepthCase{"ByteMinusOne", PT_BYTE, {0xFF}, false, 1, 0, 0},
        DepthCase{"ByteZero", PT_BYTE, {0}, false, 1, 0, 0x01010100},
        DepthCase{"ShortMax", PT_SHORT, {0xFF, 0x7F}, false, 1, 0, 0xFFFFFFFF},
        DepthCase{"ShortZero", PT_SHORT, {0, 0}, false, 1, 0, 0x00010001},
        DepthCase{"ShortNegativeUnswapped", PT_SHORT, {0x7F, 0xFF}, false, 1, 0, 0},
        DepthCase{"ShortSwapped", PT_SHORT, {0x7F, 0xFF}, true, 1, 0, 0xFFFFFFFF},
        DepthCase{"ShortScaledDropsLowByte", PT_SHORT, {0xFF, 0x7F}, false, 1, 1e-30f, 0xFFFFFF00},
        DepthCase{"IntMax", PT_INT, {0xFF, 0xFF, 0xFF, 0x7F}, false, 1, 0, 0xFFFFFFFF},
        DepthCase{"IntZero", PT_INT, {0, 0, 0, 0}, false, 1, 0, 1},
        DepthCase{"IntNegative", PT_INT, {0, 0, 0, 0x80}, false, 1, 0, 0},
        DepthCase{"IntSwapped", PT_INT, {0x7F, 0xFF, 0xFF, 0xFF}, true, 1, 0, 0xFFFFFFFF},
        DepthCase{"UShortHalfScale", PT_UNSIGNED_SHORT, {0xFF, 0xFF}, false, 0.5f, 0, 0x80000000},
        DepthCase{"UShortBiasOne", PT_UNSIGNED_SHORT, {0x34, 0x12}, false, 1, 1.0f, 0xFFFFFF00},
        DepthCase{"UShortSwapped", PT_UNSIGNED_SHORT, {0x80, 0x00}, true, 1, 0, 0x80007F00},
        DepthCase{"UIntMax", PT_UNSIGNED_INT, {0xFF, 0xFF, 0xFF, 0xFF}, false, 1, 0, 0xFFFFFF00},
        DepthCase{"UIntHalf", PT_UNSIGNED_INT, {0, 0, 0, 0x80}, false, 1, 0, 0x80000000},
        DepthCase{"UIntSwapped", PT_UNSIGNED_INT, {0x80, 0, 0, 0}, true, 1, 0, 0x80000000},
        DepthCase{"NaNScaleGivesZero", PT_UNSIGNED_SHORT, {0xFF, 0xFF}, false, kNaN, 0, 0},
        DepthCase{"NaNBiasTakesScaledRuleOfShort", PT_SHORT, {0xFF, 0x7F}, false, 1, kNaN, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The 0xAA bytes are row padding, which would show up as 0xAAAAAA00 if the stride were ignored.
// Destination rows have no stride of their own: the second follows directly after the two words of
// the first.
TEST(DepthRows, RowsFollowEachOtherAndStrideIsHonoured)
{
    UnpackContext uc;
    // Two rows of two GL_UNSIGNED_BYTE depths, 3 bytes apart.
    const uint8_t src[6] = {0, 255, 0xAA, 255, 0, 0xAA};
    std::vector<uint32_t> dst(5, kSentinel);
    const PixelDescriptor d = uc.descriptor(3, 0);
    UnpackPixDepth(uc.gc(), 2, 2, src, dst.data(), PT_UNSIGNED_BYTE, &d);
    EXPECT_EQ(dst, (std::vector<uint32_t>{0, 0xFFFFFF00, 0xFFFFFF00, 0, kSentinel}));
}

TEST(DepthRows, RefusedTypesAndEmptyRectanglesWriteNothing)
{
    UnpackContext uc;
    const uint8_t src[16] = {1, 2, 3, 4, 5, 6, 7, 8};
    const PixelDescriptor d = uc.descriptor(8, 0);
    // Columns are type, width and height. The refused types come with a valid 1x1 rectangle and
    // the empty rectangles with a valid type, so each row has one reason to write nothing.
    const int cases[][3] = {{7, 1, 1}, {19, 1, 1}, {-1, 1, 1}, {PT_FLOAT, 0, 1}, {PT_FLOAT, 1, 0}, {PT_BYTE, -3, 2}};
    for (const auto& c : cases) {
        std::vector<uint32_t> dst(4, kSentinel);
        UnpackPixDepth(uc.gc(), c[1], c[2], src, dst.data(), c[0], &d);
        EXPECT_EQ(dst, std::vector<uint32_t>(4, kSentinel)) << c[0] << " " << c[1] << "x" << c[2];
    }
}

// ---------------------------------------------------------------------------
// Bitmaps.

enum class BitmapRoutine { Rgba, I80, I160, Set };

const char* bitmapName(BitmapRoutine r)
{
    switch (r) {
    case BitmapRoutine::Rgba: return "Rgba";
    case BitmapRoutine::I80: return "I80";
    case BitmapRoutine::I160: return "I160";
    case BitmapRoutine::Set: return "Set";
    }
    // Reached just for a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new routine lacks a case.
    return "";
}

// Runs a bitmap routine; returns the destination elements widened, and
// untouched elements as 0xEEEEEEEE.
std::vector<uint32_t> runBitmap(UnpackContext& uc, BitmapRoutine r, const std::vector<uint8_t>& src, int width,
                                int height, int rowStride, int bitOffset, uint32_t flags, int destRowLength)
{
    PixelDescriptor d = uc.descriptor(rowStride, flags);
    d.bitOffset = bitOffset;
    // One guard element follows the last row. The max keeps the size positive for the empty cases:
    // height -1 with a row length of 2 gives 3 elements, where the bare product would turn into a
    // huge size_t.
    const size_t n = size_t(destRowLength * std::max(height, 1)) + 1;
    std::vector<uint32_t> out(n, 0xEEEEEEEE);
    switch (r) {
    case BitmapRoutine::Rgba:
        UnpackPixRGBBitmap(uc.gc(), width, height, src.data(), out.data(), destRowLength, &d);
        break;
    case BitmapRoutine::Set:
        UnpackPixBitmapSet(uc.gc(), width, height, src.data(), out.data(), destRowLength, &d);
        break;
    // The narrow routines write elements of their own width, so they get a buffer of that type,
    // which is widened afterwards. A stored 0xEE here, or 0xEEEE for I160, would be taken for an
    // untouched element, so no case may expect those values.
    case BitmapRoutine::I80: {
        std::vector<uint8_t> dst(n, 0xEE);
        UnpackPixBitmapI80(uc.gc(), width, height, src.data(), dst.data(), destRowLength, &d);
        for (size_t i = 0; i < n; ++i)
            out[i] = dst[i] == 0xEE ? 0xEEEEEEEE : dst[i];
        break;
    }
    case BitmapRoutine::I160: {
        std::vector<uint16_t> dst(n, 0xEEEE);
        UnpackPixBitmapI160(uc.gc(), width, height, src.data(), dst.data(), destRowLength, &d);
        for (size_t i = 0; i < n; ++i)
            out[i] = dst[i] == 0xEEEE ? 0xEEEEEEEE : dst[i];
        break;
    }
    }
    return out;
}

// The bit walk, seen through UnpackPixBitmapI80 with offset 0 and shift 0:
// a clear bit stores 0, a set bit 1.
struct WalkCase {
    const char* name;
    // One row of bitmap; its length is also passed as the row stride.
    std::vector<uint8_t> bytes;
    int width;
    int bitOffset;
    bool lsbFirst;
    // One entry per pixel, so the length must equal width.
    std::vector<uint32_t> bits;
};

class BitmapWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(BitmapWalk, VisitsTheBitsInOrder)
{
    const WalkCase& c = GetParam();
    UnpackContext uc;
    uc.pixel().pixelStore.unpackLsbFirst = c.lsbFirst;
    auto out = runBitmap(uc, BitmapRoutine::I80, c.bytes, c.width, 1, int(c.bytes.size()), c.bitOffset, 0, c.width);
    // The last element lies past the row and must be untouched; it is then dropped so that the
    // rest compares directly with the expected bits.
    EXPECT_EQ(out.back(), 0xEEEEEEEEu);
    out.pop_back();
    EXPECT_EQ(out, c.bits);
}

// With offset 3, 0x10 has its set bit fourth from the top and 0x08 fourth from the bottom, so
// pixel 0 is set in either order. Five pixels use up the first byte and the sixth is the first bit
// of the next. Offset 7 leaves one pixel in the first byte, and PartialLastByte stops two bits
// into its second.
INSTANTIATE_TEST_SUITE_P(
    Examples, BitmapWalk,
    ::testing::Values(
        WalkCase{"MsbFirst", {0xAA, 0x55}, 16, 0, false, {1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1}},
        WalkCase{"LsbFirst", {0xAA, 0x55}, 16, 0, true, {0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0}},
        WalkCase{"MsbFirstOffset3", {0x10, 0x80}, 6, 3, false, {1, 0, 0, 0, 0, 1}},
        WalkCase{"LsbFirstOffset3", {0x08, 0x01}, 6, 3, true, {1, 0, 0, 0, 0, 1}},
        WalkCase{"MsbFirstOffset7", {0x01, 0x80}, 2, 7, false, {1, 1}},
        WalkCase{"LsbFirstOffset7", {0x80, 0x01}, 2, 7, true, {1, 1}},
        WalkCase{"PartialLastByte", {0xF0, 0xC0}, 10, 0, false, {1, 1, 1, 1, 0, 0, 0, 0, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BitmapRows, EveryRowStartsAtItsOwnBitOffset)
{
    UnpackContext uc;
    // Two rows, 2 bytes apart, offset 2: each row's first pixel is bit 5.
    const std::vector<uint8_t> src = {0x20, 0x00, 0x10, 0x00};
    // Bit 5 is set in row 0 and bit 4 in row 1, giving pixel 0 and then pixel 1. The row length of
    // 4 against a width of 3 leaves one untouched element after each row.
    const auto out = runBitmap(uc, BitmapRoutine::I160, src, 3, 2, 2, 2, 0, 4);
    EXPECT_EQ(out, (std::vector<uint32_t>{1, 0, 0, 0xEEEEEEEE, 0, 1, 0, 0xEEEEEEEE, 0xEEEEEEEE}));
}

TEST(BitmapSet, AlwaysMostSignificantBitFirst)
{
    for (bool lsb : {false, true}) {
        UnpackContext uc;
        uc.pixel().pixelStore.unpackLsbFirst = lsb;
        uc.pixel().indexOffset = 5;  // no part of what Set stores
        // 0xC1 is no mirror image of itself: read from the low end it would give 1, 0, 0, 0, 0, 0,
        // 1, 1, so a routine that followed unpackLsbFirst would fail on the second pass.
        const auto out = runBitmap(uc, BitmapRoutine::Set, {0xC1}, 8, 1, 1, 0, 0, 8);
        EXPECT_EQ(out, (std::vector<uint32_t>{1, 1, 0, 0, 0, 0, 0, 1, 0xEEEEEEEE})) << lsb;
    }
}

// Values of a clear and a set bit under index offset and shift, with and
// without maps, for every bitmap routine.
struct ColourCase {
    const char* name;
    BitmapRoutine routine;
    int32_t shift;
    int32_t offset;
    // Reaches the routine as PT_MAP_COLOR in the descriptor's flags, not through the pixel state.
    bool mapColor;
    uint32_t zero;
    uint32_t one;
};

class BitmapColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(BitmapColours, ClearAndSetBits)
{
    const ColourCase& c = GetParam();
    UnpackContext uc;
    uc.pixel().indexShift = c.shift;
    uc.pixel().indexOffset = c.offset;
    // Index-to-RGBA table of 4 entries: red 0, 51, 102, 255, alpha 255.
    uc.loadIndexMap(0, {0.0f, 0.2f, 0.4f, 1.0f});
    // A single entry serves every index, so alpha is 255 throughout.
    uc.loadIndexMap(3, {1.0f});
    uc.loadIndexToIndex({5.0f, 6.0f, 7.0f, 8.5f});
    // 0x40 makes the first pixel a clear bit and the second a set one, which is why out[0] is
    // compared with zero and out[1] with one.
    const auto out = runBitmap(uc, c.routine, {0x40}, 2, 1, 1, 0, c.mapColor ? PT_MAP_COLOR : 0, 2);
    EXPECT_EQ(out[0], c.zero) << std::hex << out[0];
    EXPECT_EQ(out[1], c.one) << std::hex << out[1];
}

INSTANTIATE_TEST_SUITE_P(
    Examples, BitmapColours,
    ::testing::Values(
        ColourCase{"RgbaOffset2Shift1", BitmapRoutine::Rgba, 1, 2, false, 0xFF000066, 0xFF000000},
        ColourCase{"RgbaPlainIndices", BitmapRoutine::Rgba, 0, 0, false, 0xFF000000, 0xFF000033},
        ColourCase{"RgbaShift32SetBitLikeClear", BitmapRoutine::Rgba, 32, 3, false, 0xFF0000FF, 0xFF0000FF},
        ColourCase{"RgbaNegativeShift", BitmapRoutine::Rgba, -1, 1, false, 0xFF000033, 0xFF000033},
        ColourCase{"RgbaIgnoresMapColor", BitmapRoutine::Rgba, 0, 0, true, 0xFF000000, 0xFF000033},
        ColourCase{"I80Unmapped", BitmapRoutine::I80, 2, 300, false, 44, 48},
        ColourCase{"I160Unmapped", BitmapRoutine::I160, 2, 300, false, 300, 304},
        ColourCase{"I160Shift40", BitmapRoutine::I160, 40, 300, false, 300, 300},
        ColourCase{"I80Mapped", BitmapRoutine::I80, 0, 2, true, 7, 8},
        ColourCase{"I160MappedWraps", BitmapRoutine::I160, 0, 6, true, 7, 8},
        ColourCase{"SetIgnoresIndices", BitmapRoutine::Set, 3, 9, true, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BitmapRgba, FreshContextBuildsTheTableFromTheInitialMaps)
{
    UnpackContext uc;
    const auto out = runBitmap(uc, BitmapRoutine::Rgba, {0x80}, 2, 1, 1, 0, 0, 2);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 0u);
    // The table has one entry, so the set and the clear bit read the same word, and that word is 0
    // even in alpha.
    EXPECT_EQ(uc.gc()->pixelMaps.pixelMapItoRgbaLookupSize, 1);
}

TEST(BitmapRgba, FailedTableWritesZeroForEveryPixel)
{
    UnpackContext uc;
    uc.loadIndexMap(0, {1.0f, 1.0f});
    uc.loadIndexMap(3, {1.0f});
    // Set after the maps are loaded, so that the refusal meets the building of the table and not
    // the set-up. The hook is global and has to be cleared again before another test allocates.
    kxAllocFailHook = [](uint32_t) { return true; };
    const auto out = runBitmap(uc, BitmapRoutine::Rgba, {0xA0}, 3, 1, 1, 0, 0, 3);
    kxAllocFailHook = nullptr;
    EXPECT_EQ(out, (std::vector<uint32_t>{0, 0, 0, 0xEEEEEEEE}));
    EXPECT_EQ(uc.gc()->bind.error, GLenum(GL_OUT_OF_MEMORY));
}

TEST(BitmapRgba, StaleTableIsRebuiltBeforeUse)
{
    UnpackContext uc;
    uc.loadIndexMap(0, {0.2f, 0.4f});
    uc.loadIndexMap(3, {1.0f});
    // The set bit selects entry 1: 0.4 gives 102, or 0x66. After the reload the same entry is 1.0,
    // so a table kept from this call would repeat 0x66 below instead of giving 0xFF.
    EXPECT_EQ(runBitmap(uc, BitmapRoutine::Rgba, {0x80}, 1, 1, 1, 0, 0, 1)[0], 0xFF000066u);
    uc.loadIndexMap(0, {0.2f, 1.0f});
    EXPECT_EQ(runBitmap(uc, BitmapRoutine::Rgba, {0x80}, 1, 1, 1, 0, 0, 1)[0], 0xFF0000FFu);
    // The rebuild must also clear its dirty bit, or later calls would still see the table as
    // stale.
    EXPECT_EQ(uc.pixel().pixelDirty & kDirtyIndexToRgba, 0u);
}

struct EmptyCase {
    BitmapRoutine routine;
    int width;
    int height;
};

class BitmapEmpty : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(BitmapEmpty, WritesNothing)
{
    const auto [r, width, height] = GetParam();
    UnpackContext uc;
    // The source bits are all set, so a pixel written by mistake would differ from the fill value.
    const auto out = runBitmap(uc, r, {0xFF, 0xFF}, width, height, 2, 0, 0, 2);
    for (uint32_t v : out)
        EXPECT_EQ(v, 0xEEEEEEEEu);
}

INSTANTIATE_TEST_SUITE_P(
    AllRoutines, BitmapEmpty,
    ::testing::ValuesIn([] {
        std::vector<EmptyCase> v;
        // Each pair has one dimension that is zero or negative and one that is positive, so width
        // and height must each be refused without help from the other.
        for (BitmapRoutine r : {BitmapRoutine::Rgba, BitmapRoutine::I80, BitmapRoutine::I160, BitmapRoutine::Set})
            for (auto [w, h] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-1, 2}, std::pair{2, -1}})
                v.push_back({r, w, h});
        return v;
    }()),
    [](const auto& info) {
        // Test names cannot hold a minus sign, so both dimensions are raised by one: width -1 and
        // height 2 appear as 0x3.
        return std::string(bitmapName(info.param.routine)) + "_" + std::to_string(info.param.width + 1) + "x" +
               std::to_string(info.param.height + 1);
    });

}  // namespace
