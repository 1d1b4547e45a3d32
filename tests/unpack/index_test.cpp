// Colour-index and stencil unpack: shift, offset, the I_TO_I and S_TO_S
// maps, float rounding, byte order and the row walk.
#include <gtest/gtest.h>

#include "unpack/index_stencil.h"
#include "unpack/packed_fixture.h"
#include "unpack/unpack.h"

#include <random>
#include <string>

namespace {

// Drives the four index and stencil unpack routines through one helper, runIndex, which runs a
// routine into a sentinel-filled buffer and widens the result to 32 bits, so 8- and 16-bit
// destinations compare the same way. Shift, offset, byte order and maps live in an UnpackContext
// and must be set before the call; row stride and the colour-map flag travel in the descriptor
// built for each call. Parameterised suites check single elements against literal values, input
// that must write nothing, and swapped runs against host-order runs. The map tests reuse one
// context over several calls, so the order of their calls matters.
enum class Routine { I80, I160, I88, S80 };

// Supplies the routine part of generated test names, so each string must be unique and use only
// letters, digits or underscores, as gtest requires.
const char* routineName(Routine r)
{
    switch (r) {
    case Routine::I80: return "I80";
    case Routine::I160: return "I160";
    case Routine::I88: return "I88";
    case Routine::S80: return "S80";
    }
    return "";
}

// Runs one routine over height rows of width elements into a destination
// of destRowLength elements per row (S80: rows packed), sentinel-filled;
// returns every destination element, widened.
std::vector<uint32_t> runIndex(UnpackContext& uc, Routine r, int type, const std::vector<uint8_t>& src,
                               int width, int height, int rowStride, uint32_t flags, int destRowLength)
{
    const PixelDescriptor d = uc.descriptor(rowStride, flags);
    // Clamping both factors to 1 keeps the buffer non-empty for zero or negative sizes, and the
    // extra element is a guard behind the image. A row length of 4 and a height of 2 give 9
    // elements; a row length of 2 and a height of -1 give 3.
    const size_t n = size_t(std::max(destRowLength, 1) * std::max(height, 1)) + 1;
    std::vector<uint32_t> out;
    if (r == Routine::I160 || r == Routine::I88) {
        // The fill value must agree with untouched(), which the tests use to recognise elements
        // that were not written.
        std::vector<uint16_t> dst(n, 0xBEEF);
        (r == Routine::I160 ? UnpackPixI160 : UnpackPixI88)(uc.gc(), width, height, src.data(), dst.data(), type,
                                                             destRowLength, &d);
        out.assign(dst.begin(), dst.end());
    } else {
        std::vector<uint8_t> dst(n, 0xEE);
        // UnpackPixS80 takes no destination row length, so its rows land back to back and the
        // unused elements gather at the end of the buffer instead of after each row.
        if (r == Routine::I80)
            UnpackPixI80(uc.gc(), width, height, src.data(), dst.data(), type, destRowLength, &d);
        else
            UnpackPixS80(uc.gc(), width, height, src.data(), dst.data(), type, &d);
        out.assign(dst.begin(), dst.end());
    }
    return out;
}

uint32_t untouched(Routine r) { return r == Routine::I160 || r == Routine::I88 ? 0xBEEF : 0xEE; }

// Copies the float in host byte order, so a case that uses it must leave the swap flag off to get
// the same value back.
std::vector<uint8_t> floatBytes(float f)
{
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &f, 4);
    return b;
}

struct IndexCase {
    const char* name;
    Routine routine;
    int type;
    std::vector<uint8_t> bytes;  // one element, memory order
    bool swap;
    // Positive values shift left and negative ones right; float elements are scaled by the
    // matching power of two, so 1.25 with shift 2 gives 5.
    int32_t shift;
    // Added after the shift and before any map lookup: stencil 1 with shift 1 and offset 1 reads
    // map entry 3.
    int32_t offset;
    bool map;                    // GL_MAP_COLOR, or GL_MAP_STENCIL for S80
    std::vector<float> indexMap; // I_TO_I when given
    // Loaded for every S80 case, even with map off; an empty list gives the context a null map of
    // size 0.
    std::vector<int32_t> stencilMap;
    uint32_t expected;
};

class IndexElements : public ::testing::TestWithParam<IndexCase> {};

TEST_P(IndexElements, ConvertOneElement)
{
    const IndexCase& c = GetParam();
    UnpackContext uc;
    uc.pixel().pixelStore.unpackSwapBytes = c.swap;
    uc.pixel().indexShift = c.shift;
    uc.pixel().indexOffset = c.offset;
    // With no list the context keeps its initial one-entry 0.0 map and its stale bit stays clear.
    // The fresh-context case relies on this to show that a first mapped use works without a
    // preceding map load.
    if (!c.indexMap.empty())
        uc.loadIndexToIndex(c.indexMap);
    // The stencil routine takes its map switch from the context, the index routines from the
    // descriptor flag below, so c.map is routed to just one of the two.
    if (c.routine == Routine::S80) {
        uc.pixel().mapStencil = c.map;
        uc.loadStencilMap(c.stencilMap);
    }
    const uint32_t flags = c.map && c.routine != Routine::S80 ? PT_MAP_COLOR : 0;
    const auto out = runIndex(uc, c.routine, c.type, c.bytes, 1, 1, int(c.bytes.size()), flags, 1);
    EXPECT_EQ(out[0], c.expected);
    // The element behind the single converted one must keep its sentinel, which catches a store
    // that is too wide or one element too many.
    EXPECT_EQ(out[1], untouched(c.routine));
}

const std::vector<uint8_t> k300 = {0x2C, 0x01};  // GL_UNSIGNED_SHORT 300

// 300 is 0x012C: I80 and S80 keep the low byte, 44, while I88 stores 300 * 256 modulo 65536 =
// 11264. Signed types are read as unsigned, so byte 0xFF shifted right by one is 127. Indices wrap
// at the map size: index 6 in a four-entry map reads entry 2. I88 keeps the fraction of a map
// entry, 2.5 * 256 = 640, while I160 cuts 300.75 to 300. Shifts of 32 or more in either direction
// leave only the offset. Float ties go to the even integer: 2.5 gives 2 and 3.5 gives 4.
INSTANTIATE_TEST_SUITE_P(
    Examples, IndexElements,
    ::testing::Values(
        IndexCase{"UShort300_I80", Routine::I80, PT_UNSIGNED_SHORT, k300, false, 0, 0, false, {}, {}, 44},
        IndexCase{"UShort300_I160", Routine::I160, PT_UNSIGNED_SHORT, k300, false, 0, 0, false, {}, {}, 300},
        IndexCase{"UShort300_I88", Routine::I88, PT_UNSIGNED_SHORT, k300, false, 0, 0, false, {}, {}, 11264},
        IndexCase{"UShort300_S80", Routine::S80, PT_UNSIGNED_SHORT, k300, false, 0, 0, false, {}, {0}, 44},
        IndexCase{"ByteMinusOneShiftRight", Routine::I80, PT_BYTE, {0xFF}, false, -1, 0, false, {}, {}, 127},
        IndexCase{"OffsetMinusOne", Routine::I80, PT_UNSIGNED_BYTE, {5}, false, 0, -1, false, {}, {}, 4},
        IndexCase{"OffsetWrapsIn32Bits", Routine::I160, PT_UNSIGNED_INT, {0xFF, 0xFF, 0xFF, 0xFF}, false, 0, 2,
                  false, {}, {}, 1},
        IndexCase{"ShiftLeft", Routine::I160, PT_UNSIGNED_BYTE, {0x81}, false, 3, 1, false, {}, {}, 0x409},
        IndexCase{"ShiftLeft31", Routine::I160, PT_UNSIGNED_INT, {0x01, 0, 0, 0}, false, 31, 7, false, {}, {}, 7},
        IndexCase{"ShiftRight31", Routine::I80, PT_UNSIGNED_INT, {0xFF, 0xFF, 0xFF, 0xFF}, false, -31, 0, false, {},
                  {}, 1},
        IndexCase{"Shift40LeavesOffset", Routine::I80, PT_UNSIGNED_BYTE, {1}, false, 40, 0, false, {}, {}, 0},
        IndexCase{"ShiftMinus40LeavesOffset", Routine::I80, PT_UNSIGNED_INT, {0xFF, 0xFF, 0xFF, 0xFF}, false, -40, 3,
                  false, {}, {}, 3},
        IndexCase{"Shift32LeavesOffsetOfStencil", Routine::S80, PT_UNSIGNED_SHORT, {0xFF, 0xFF}, false, 32, 9,
                  false, {}, {0}, 9},
        IndexCase{"FloatShiftMinus40LeavesOffset", Routine::I160, PT_FLOAT, floatBytes(1.0e9f), false, -40, 5,
                  false, {}, {}, 5},
        IndexCase{"MapSizeFourIndexSix", Routine::I80, PT_UNSIGNED_BYTE, {6}, false, 0, 0, true, {10, 20, 30, 40},
                  {}, 30},
        IndexCase{"MapKeepsFractionForI88", Routine::I88, PT_UNSIGNED_BYTE, {1}, false, 0, 0, true, {0, 2.5f}, {},
                  640},
        IndexCase{"MapI160TakesIntegerPart", Routine::I160, PT_UNSIGNED_BYTE, {1}, false, 0, 0, true, {0, 300.75f},
                  {}, 300},
        IndexCase{"MapOneEntryForEveryIndex", Routine::I160, PT_UNSIGNED_SHORT, {0x34, 0x12}, false, 0, 0, true,
                  {7}, {}, 7},
        IndexCase{"MapFreshContextGivesZero", Routine::I80, PT_UNSIGNED_BYTE, {9}, false, 0, 0, true, {}, {}, 0},
        IndexCase{"FloatTwoAndAHalf", Routine::I80, PT_FLOAT, floatBytes(2.5f), false, 0, 0, false, {}, {}, 2},
        IndexCase{"FloatThreeAndAHalf", Routine::I80, PT_FLOAT, floatBytes(3.5f), false, 0, 0, false, {}, {}, 4},
        IndexCase{"FloatI88KeepsFraction", Routine::I88, PT_FLOAT, floatBytes(2.5f), false, 0, 0, false, {}, {},
                  640},
        IndexCase{"FloatShiftTwo", Routine::I80, PT_FLOAT, floatBytes(1.25f), false, 2, 0, false, {}, {}, 5},
        IndexCase{"FloatOffsetAndShift", Routine::I160, PT_FLOAT, floatBytes(3.0f), false, -1, 10, false, {}, {},
                  12},
        IndexCase{"FloatNegativeWraps", Routine::I160, PT_FLOAT, floatBytes(-1.0f), false, 0, 0, false, {}, {},
                  0xFFFF},
        IndexCase{"FloatThroughMap", Routine::I80, PT_FLOAT, floatBytes(2.6f), false, 0, 0, true, {1, 2, 3, 4}, {},
                  4},
        IndexCase{"FloatSwapped", Routine::I80, PT_FLOAT, {0x40, 0x20, 0x00, 0x00}, true, 0, 0, false, {}, {}, 2},
        IndexCase{"UShortSwappedShift12", Routine::I160, PT_UNSIGNED_SHORT, {0x01, 0x02}, true, -12, 0, false, {},
                  {}, 0},
        IndexCase{"UShortSwappedShift8", Routine::I160, PT_UNSIGNED_SHORT, {0x01, 0x02}, true, -8, 0, false, {}, {},
                  1},
        IndexCase{"ByteNeverSwapped", Routine::I80, PT_BYTE, {0x81}, true, 0, 0, false, {}, {}, 0x81},
        IndexCase{"ShortReadUnsigned", Routine::I160, PT_SHORT, {0xFF, 0xFF}, false, -4, 0, false, {}, {}, 0x0FFF},
        IndexCase{"StencilMapEntry300", Routine::S80, PT_UNSIGNED_BYTE, {2}, false, 0, 0, true, {}, {0, 1, 300, 3},
                  44},
        IndexCase{"StencilMapWraps", Routine::S80, PT_UNSIGNED_BYTE, {6}, false, 0, 0, true, {}, {0, 1, 300, 3}, 44},
        IndexCase{"StencilShiftBeforeMap", Routine::S80, PT_UNSIGNED_BYTE, {1}, false, 1, 1, true, {}, {0, 1, 2, 77},
                  77},
        IndexCase{"StencilEmptyMapGivesZero", Routine::S80, PT_UNSIGNED_BYTE, {5}, false, 0, 0, true, {}, {}, 0},
        IndexCase{"StencilMapOff", Routine::S80, PT_UNSIGNED_BYTE, {5}, false, 0, 0, false, {}, {99}, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IndexRows, StrideAndDestinationRowLength)
{
    UnpackContext uc;
    // Two rows of three GL_UNSIGNED_SHORT indices, 8 bytes apart.
    const std::vector<uint8_t> src = {1, 0, 2, 0, 3, 0, 0xAA, 0xAA, 4, 1, 5, 1, 6, 1, 0xAA, 0xAA};
    // A destination row length of 4 for three pixels leaves one sentinel after each row, and the
    // last one is the guard. A wrong source stride would bring in the 0xAA padding.
    const auto i160 = runIndex(uc, Routine::I160, PT_UNSIGNED_SHORT, src, 3, 2, 8, 0, 4);
    EXPECT_EQ(i160, (std::vector<uint32_t>{1, 2, 3, 0xBEEF, 0x104, 0x105, 0x106, 0xBEEF, 0xBEEF}));
    // The row length of 4 only sizes the buffer here. The second row follows the first directly,
    // and 0x104 to 0x106 are cut to 4 to 6.
    const auto s80 = runIndex(uc, Routine::S80, PT_UNSIGNED_SHORT, src, 3, 2, 8, 0, 4);
    EXPECT_EQ(s80, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 0xEE}));
}

struct NothingCase {
    Routine routine;
    int type;
    int width;
    int height;
};

class IndexWritesNothing : public ::testing::TestWithParam<NothingCase> {};

TEST_P(IndexWritesNothing, DestinationKeepsItsContents)
{
    const auto [r, type, width, height] = GetParam();
    UnpackContext uc;
    // Nonzero and different from both sentinels, so a conversion that runs by mistake shows up. 64
    // bytes cover two rows at the stride of 16 used below.
    const std::vector<uint8_t> src(64, 0x11);
    const auto out = runIndex(uc, r, type, src, width, height, 16, 0, 2);
    for (uint32_t v : out)
        EXPECT_EQ(v, untouched(r));
}

std::vector<NothingCase> nothingCases()
{
    std::vector<NothingCase> v;
    for (Routine r : {Routine::I80, Routine::I160, Routine::I88, Routine::S80}) {
        // The first three entries pair a valid 2x2 size with type codes the routines must refuse;
        // the last three pair a valid type with empty or negative sizes.
        v.push_back({r, 7, 2, 2});
        v.push_back({r, 19, 2, 2});
        v.push_back({r, -1, 2, 2});
        v.push_back({r, PT_UNSIGNED_BYTE, 0, 2});
        v.push_back({r, PT_UNSIGNED_BYTE, 2, 0});
        v.push_back({r, PT_UNSIGNED_BYTE, -1, -1});
    }
    return v;
}

// A minus sign is not allowed in a gtest name, so type, width and height are printed plus one:
// type -1 at 2x2 becomes "Type0_3x3".
INSTANTIATE_TEST_SUITE_P(Refused, IndexWritesNothing, ::testing::ValuesIn(nothingCases()), [](const auto& info) {
    const NothingCase& c = info.param;
    return std::string(routineName(c.routine)) + "_Type" + std::to_string(c.type + 1) + "_" +
           std::to_string(c.width + 1) + "x" + std::to_string(c.height + 1);
});

// With swap bytes set, every routine converts like the host-order run on the
// exchanged elements: all multi-byte types, with and without shift and map.
struct SwapCase {
    Routine routine;
    int type;
    int32_t shift;
    // Switches on both the stencil byte and the colour-map flag, so the same case works for every
    // routine.
    bool map;
};

class IndexSwapProperty : public ::testing::TestWithParam<SwapCase> {};

TEST_P(IndexSwapProperty, SwappedEqualsNativeOnExchangedBytes)
{
    const auto [r, type, shift, map] = GetParam();
    const int unit = BytesPerComponent[type];
    const int width = 5, height = 2, rowStride = width * unit + 2;
    // The seed depends only on type and shift, so failures reproduce and all four routines see the
    // same source, mapped or not. The 100 keeps the sum positive for shift -5.
    std::mt19937 rng(uint32_t(type * 7 + shift + 100));
    std::vector<uint8_t> src(size_t(rowStride * height));
    for (auto& b : src)
        b = uint8_t(rng());
    if (type == PT_FLOAT)  // keep the float indices in the exactly rounded range
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const float f = float(int(rng() % 4000) - 2000) / 8.0f;
                std::memcpy(src.data() + y * rowStride + x * 4, &f, 4);
            }
    std::vector<uint8_t> exchanged = src;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Only whole elements are reversed; the two padding bytes of each row stay as they are
            // in both buffers.
            uint8_t* u = exchanged.data() + y * rowStride + x * unit;
            std::reverse(u, u + unit);
        }
    std::vector<uint32_t> out[2];
    for (int swapped = 0; swapped < 2; ++swapped) {
        // A new context for each pass keeps a lookup built in the first pass from serving the
        // second.
        UnpackContext uc;
        uc.pixel().pixelStore.unpackSwapBytes = uint8_t(swapped);
        uc.pixel().indexShift = shift;
        uc.pixel().indexOffset = shift ? 3 : 0;
        // The entries include fractions and values too large for the destination, such as 300 for
        // 8 bits and 90000 for 16, so fraction handling and truncation are compared as well.
        uc.loadIndexToIndex({0.5f, 7.25f, 300.0f, 1.0f, 2.0f, 90000.0f, 6.0f, 9.75f});
        uc.pixel().mapStencil = map;
        uc.loadStencilMap({5, 6, 7, 300});
        // The swapped pass reads src with the flag set and the other reads the exchanged copy
        // without it, so both should convert the same element values. A row length of width + 1
        // adds a gap element that is compared too, except for S80.
        out[swapped] = runIndex(uc, r, type, swapped ? src : exchanged, width, height, rowStride,
                                map ? PT_MAP_COLOR : 0, width + 1);
    }
    EXPECT_EQ(out[1], out[0]);
}

// The type loop relies on PT_SHORT to PT_FLOAT being consecutive values. Shift 0 also means offset
// 0, so the plain conversion is covered beside the shifted ones.
std::vector<SwapCase> swapCases()
{
    std::vector<SwapCase> v;
    for (Routine r : {Routine::I80, Routine::I160, Routine::I88, Routine::S80})
        for (int type = PT_SHORT; type <= PT_FLOAT; ++type)
            for (int32_t shift : {0, 3, -5})
                for (bool map : {false, true})
                    v.push_back({r, type, shift, map});
    return v;
}

// Negative shifts are written with an M, as in "ShiftM5", because gtest names cannot hold a minus
// sign.
INSTANTIATE_TEST_SUITE_P(AllTypes, IndexSwapProperty, ::testing::ValuesIn(swapCases()), [](const auto& info) {
    const SwapCase& c = info.param;
    return std::string(routineName(c.routine)) + "_Type" + std::to_string(c.type) + "_Shift" +
           (c.shift < 0 ? "M" + std::to_string(-c.shift) : std::to_string(c.shift)) + (c.map ? "_Map" : "");
});

TEST(IndexMapValidation, RebuildsOnlyWhenStaleOrNeverBuilt)
{
    UnpackContext uc;
    uc.loadIndexToIndex({1, 2});
    // This first mapped call builds the lookup and must clear the stale bit set by the load.
    runIndex(uc, Routine::I80, PT_UNSIGNED_BYTE, {1}, 1, 1, 1, PT_MAP_COLOR, 1);
    EXPECT_EQ(uc.pixel().pixelDirty & kDirtyIndexToIndex, 0u);
    // Kept to show that the second mapped call reuses the table: the pointer must be unchanged
    // while entry 1 still reads 2.
    const int32_t* built = uc.gc()->pixelMaps.pixelMapItoILookup;
    EXPECT_EQ(runIndex(uc, Routine::I80, PT_UNSIGNED_BYTE, {1}, 1, 1, 1, PT_MAP_COLOR, 1)[0], 2u);
    EXPECT_EQ(uc.gc()->pixelMaps.pixelMapItoILookup, built);
    // Without GL_MAP_COLOR the stale bit stays for the next mapped use.
    uc.loadIndexToIndex({4, 5});
    EXPECT_EQ(runIndex(uc, Routine::I80, PT_UNSIGNED_BYTE, {1}, 1, 1, 1, 0, 1)[0], 1u);
    EXPECT_EQ(uc.pixel().pixelDirty & kDirtyIndexToIndex, kDirtyIndexToIndex);
    // The first mapped call after the reload must rebuild: entry 1 is now 5, where the old table
    // would give 2.
    EXPECT_EQ(runIndex(uc, Routine::I80, PT_UNSIGNED_BYTE, {1}, 1, 1, 1, PT_MAP_COLOR, 1)[0], 5u);
}

}  // namespace

namespace {

// The index routines follow GL_MAP_COLOR (the descriptor's flag), the
// stencil routine GL_MAP_STENCIL (the context's byte); neither the other.
TEST(IndexMapSelection, EachRoutineFollowsItsOwnSetting)
{
    UnpackContext uc;
    uc.loadIndexToIndex({0, 40});
    uc.loadStencilMap({0, 50});
    // The stencil switch is on while the descriptor flag is 0, so the index routine must return
    // index 1 unmapped and the stencil routine entry 1, which is 50. The second half reverses both
    // settings.
    uc.pixel().mapStencil = 1;
    EXPECT_EQ(runIndex(uc, Routine::I80, PT_UNSIGNED_BYTE, {1}, 1, 1, 1, 0, 1)[0], 1u);
    EXPECT_EQ(runIndex(uc, Routine::S80, PT_UNSIGNED_BYTE, {1}, 1, 1, 1, 0, 1)[0], 50u);
    uc.pixel().mapStencil = 0;
    EXPECT_EQ(runIndex(uc, Routine::S80, PT_UNSIGNED_BYTE, {1}, 1, 1, 1, PT_MAP_COLOR, 1)[0], 1u);
    EXPECT_EQ(runIndex(uc, Routine::I160, PT_UNSIGNED_BYTE, {1}, 1, 1, 1, PT_MAP_COLOR, 1)[0], 40u);
}

}  // namespace
