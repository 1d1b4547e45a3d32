// The derived pixel-map lookups, the base pixel, the routine table and the
// bit-replication tables the unpack routines index.
#include "unpack/unpack_fixture.h"

#include "core/error.h"

using namespace unpacktest;

namespace {

// Returns true for any size, so while this is installed in kxAllocFailHook, no request that
// consults the hook succeeds.
bool failAll(uint32_t) { return true; }
// Scoped guard for out-of-memory tests. The destructor stores nullptr instead of the previous
// hook, so guards must not be nested: the inner one would switch failures off for the rest of the
// outer scope.
struct FailAllocations {
    FailAllocations() { kxAllocFailHook = failAll; }
    ~FailAllocations() { kxAllocFailHook = nullptr; }
};

TEST(ValidatePixelMaps, ClampsAndRoundsEachEntry)
{
    PixelContext px;
    px.setMap(0, {-0.5f, 0.25f, 1.5f, 0.5f, 1.0f});
    ValidatePixelMaps(px.gc, kDirtyMapR);
    const uint8_t* t = px.gc->pixelMaps.pixelMapRgbaLookups[0];
    // ASSERT rather than EXPECT, so a wrong size ends the test before the entries below are read
    // past the end of the table.
    ASSERT_EQ(px.gc->pixelMaps.pixelMapRgbaLookupSizes[0], 5);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 64);   // 63.75
    EXPECT_EQ(t[2], 255);
    EXPECT_EQ(t[3], 128);  // 127.5, ties to even
    EXPECT_EQ(t[4], 255);
    EXPECT_EQ(px.gc->pixel.pixelDirty & kDirtyMapR, 0u);
}

TEST(ValidatePixelMaps, EmptyMapIsTheZeroTable)
{
    PixelContext px;
    px.setMap(2, {});
    ValidatePixelMaps(px.gc, kDirtyMapB);
    EXPECT_EQ(px.gc->pixelMaps.pixelMapRgbaLookups[2], zeroLengthBytes());
    // An empty map reports one entry, not none, so a lookup clamped to size - 1 still has an index
    // to land on.
    EXPECT_EQ(px.gc->pixelMaps.pixelMapRgbaLookupSizes[2], 1);
    // Rebuilding from the zero table allocates a real one again.
    px.setMap(2, {1.0f, 1.0f});
    ValidatePixelMaps(px.gc, kDirtyMapB);
    // The zero table is shared by whichever maps are empty, so the new entries have to go into a
    // separate allocation; writing them in place would change the other maps too.
    EXPECT_NE(px.gc->pixelMaps.pixelMapRgbaLookups[2], zeroLengthBytes());
    EXPECT_EQ(px.gc->pixelMaps.pixelMapRgbaLookups[2][1], 255);
}

TEST(ValidatePixelMaps, SmallerMapReusesTheTable)
{
    PixelContext px;
    px.setMap(1, {0.0f, 0.0f, 0.0f, 0.0f});
    ValidatePixelMaps(px.gc, kDirtyMapG);
    const uint8_t* first = px.gc->pixelMaps.pixelMapRgbaLookups[1];
    px.setMap(1, {1.0f, 1.0f});
    ValidatePixelMaps(px.gc, kDirtyMapG);
    // Going from four entries to two keeps the same pointer and only lowers the recorded size.
    EXPECT_EQ(px.gc->pixelMaps.pixelMapRgbaLookups[1], first);
    EXPECT_EQ(px.gc->pixelMaps.pixelMapRgbaLookupSizes[1], 2);
}

TEST(ValidatePixelMaps, FailedAllocationLeavesZeroTableAndRetries)
{
    PixelContext px;
    px.setMap(3, {1.0f, 1.0f, 1.0f});
    {
        FailAllocations fail;
        ValidatePixelMaps(px.gc, kDirtyMapA);
    }
    EXPECT_EQ(px.gc->pixelMaps.pixelMapRgbaLookups[3], zeroLengthBytes());
    EXPECT_EQ(px.gc->pixelMaps.pixelMapRgbaLookupSizes[3], 1);
    // The dirty bit survives the failure, which is what marks the lookup as still needing a
    // rebuild.
    EXPECT_EQ(px.gc->pixel.pixelDirty & kDirtyMapA, kDirtyMapA);
    EXPECT_EQ(px.gc->bind.error, GLenum(GL_OUT_OF_MEMORY));
    // The guard's scope has ended, so this call can allocate. The map is not set again: the retry
    // works from the source entries that are still in the context.
    ValidatePixelMaps(px.gc, kDirtyMapA);
    EXPECT_EQ(px.gc->pixelMaps.pixelMapRgbaLookupSizes[3], 3);
}

// One table serves all four components and takes the length of the longest map, here 8. Shorter
// maps wrap around: entry 5 takes red from 5 % 4 = 1 and green from 5 * 10 = 50, giving rgba(1,
// 50, 0, 0). The empty blue map contributes 0 throughout.
TEST(ValidatePixelItoMaps, LargestMapSetsTheSizeAndSmallerOnesRepeat)
{
    PixelContext px;
    px.setMap(4, {0.0f, 1.0f / 255, 2.0f / 255, 3.0f / 255});
    std::vector<float> g(8);
    for (int i = 0; i < 8; ++i)
        g[i] = float(10 * i) / 255.0f;
    px.setMap(5, g);
    px.setMap(6, {});
    ValidatePixelItoMaps(px.gc, px.gc->pixel.pixelDirty & kDirtyIndexToRgba);
    ASSERT_EQ(px.gc->pixelMaps.pixelMapItoRgbaLookupSize, 8);
    const uint32_t* t = px.gc->pixelMaps.pixelMapItoRgbaLookup;
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(t[i], rgba(i % 4, 10 * i, 0, 0)) << i;
    EXPECT_EQ(px.gc->pixel.pixelDirty & kDirtyIndexToRgba, 0u);
}

TEST(ValidatePixelItoMaps, ColourMatrixIsFoldedIn)
{
    PixelContext px;
    px.setMap(4, {1.0f});
    px.setMap(7, {1.0f});
    // The values are in column order, so the first four say where input red goes. Red 1.0 becomes
    // green 0.5, which is 127.5 and rounds to 128, and no red is left; alpha passes through
    // unchanged as 255.
    px.setColorMatrix({0, 0.5f, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});  // red -> half green
    ValidatePixelItoMaps(px.gc, kDirtyIndexToRgba);
    EXPECT_EQ(px.gc->pixelMaps.pixelMapItoRgbaLookup[0], rgba(0, 128, 0, 255));
}

TEST(ValidatePixelItoMaps, FailedAllocationLeavesNoTable)
{
    PixelContext px;
    {
        FailAllocations fail;
        ValidatePixelItoMaps(px.gc, kDirtyIndexToRgba);
    }
    // Unlike the per-component lookups, a failure here leaves a null pointer and size 0, not a
    // one-entry stand-by table.
    EXPECT_EQ(px.gc->pixelMaps.pixelMapItoRgbaLookup, nullptr);
    EXPECT_EQ(px.gc->pixelMaps.pixelMapItoRgbaLookupSize, 0);
    EXPECT_EQ(px.gc->bind.error, GLenum(GL_OUT_OF_MEMORY));
}

TEST(ValidatePixelItoIMap, FixedPointEntriesAndEmptyMap)
{
    PixelContext px;
    px.gc->pixel.pixelMapI2I = mapOf({3.7f, 0.0f});
    px.gc->pixel.pixelMapI2ISize = 2;
    px.gc->pixel.pixelDirty = kDirtyIndexToIndex;
    ValidatePixelItoIMap(px.gc);
    // Entries carry eight fractional bits: 3.7 * 256 = 947.2, stored as 947.
    EXPECT_EQ(px.gc->pixelMaps.pixelMapItoILookup[0], 947);
    EXPECT_EQ(px.gc->pixelMaps.pixelMapItoILookupSize, 2);
    EXPECT_EQ(px.gc->pixel.pixelDirty, 0u);
    px.gc->pixel.pixelMapI2ISize = 0;
    // The dirty bits are already clear at this point, so this relies on the function rebuilding
    // whenever it is called.
    ValidatePixelItoIMap(px.gc);
    EXPECT_EQ(px.gc->pixelMaps.pixelMapItoILookup, zeroLengthTable);
    EXPECT_EQ(px.gc->pixelMaps.pixelMapItoILookupSize, 1);
}

// One format with its transfer state and the packed pixel expected from it. Red is in the low byte
// and alpha in the high byte, so a red bias of 0.5 gives 128 and an alpha scale of 0.5 gives
// 0x80000000.
struct BaseCase {
    const char* name;
    int format;
    void (*setup)(PixelContext&);
    uint32_t expect;
};
const BaseCase kBaseCases[] = {
    {"Rgb", PF_RGB, [](PixelContext&) {}, 0xFF000000},
    {"Luminance", PF_LUMINANCE, [](PixelContext&) {}, 0xFF000000},
    {"Ycbcr", PF_YCBCR_8470, [](PixelContext&) {}, 0xFF000000},
    {"Alpha", PF_ALPHA, [](PixelContext&) {}, 0},
    {"Rgba", PF_RGBA, [](PixelContext& p) { p.setBias(0, 1.0f); }, 0},
    {"ColorIndex", PF_COLOR_INDEX, [](PixelContext& p) { p.setBias(3, -1.0f); }, 0},
    {"RedWithGreenBias", PF_RED, [](PixelContext& p) { p.setBias(1, 1.0f); }, 0xFF00FF00},
    {"AlphaWithRedBiasHalf", PF_ALPHA, [](PixelContext& p) { p.setBias(0, 0.5f); }, 128},
    {"RgbAlphaScaleHalf", PF_BGR, [](PixelContext& p) { p.setScale(3, 0.5f); }, 0x80000000},
    {"RgbAlphaMapped", PF_RGB,
     [](PixelContext& p) {
         // The absent alpha defaults to 1.0, which selects the last of the two entries: 0.2 * 255
         // = 51, or 0x33.
         p.setMap(3, {0.0f, 0.2f});
         p.gc->pixel.mapColor = 1;
     },
     0x33000000},
};

class BasePixel : public ::testing::TestWithParam<BaseCase> {};
// Components the format lacks start at 0 for colour and 1 for alpha, then go through scale, bias
// and map. Components it does have stay 0 in the base pixel, which is why a red bias leaves the
// RGBA case at 0.
TEST_P(BasePixel, TransferredDefaultsOfTheAbsentComponents)
{
    PixelContext px;
    GetParam().setup(px);
    PixelDescriptor d = px.descriptor(0);
    EXPECT_EQ(ZarnValidateBasePixel(px.gc, GetParam().format, &d), GetParam().expect);
}
// The case name becomes part of the test name, so it must be unique and use only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Unpack, BasePixel, ::testing::ValuesIn(kBaseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UnpackTable, ComponentSlotsHoldTheirRoutines)
{
    const struct {
        int slot;
        UnpackPixProc proc;
    } expect[] = {
        {0, UnpackPixRGBByte},       {1, UnpackPixRGBByte},      {2, UnpackPixRGBUByte},
        {3, UnpackPixRGBUByte},      {4, UnpackPixRGBShort},     {5, UnpackPixRGBSwapShort},
        {6, UnpackPixRGBUShort},     {7, UnpackPixRGBSwapUShort}, {8, UnpackPixRGBInt},
        {9, UnpackPixRGBSwapInt},    {10, UnpackPixRGBUInt},     {11, UnpackPixRGBSwapUInt},
        {12, UnpackPixRGBFloat},     {13, UnpackPixRGBSwapFloat}, {14, UnpackPixRGBUB332},
        {15, UnpackPixRGBUB332},     {24, UnpackPixRGBUB233Rev}, {25, UnpackPixRGBUB233Rev},
    };
    for (auto& e : expect)
        EXPECT_EQ(unpackRGBTable[e.slot], e.proc) << "slot " << e.slot;
    // Every slot is filled, and every type wider than a byte has two routines.
    for (int t = 0; t < PT_BITMAP; ++t) {
        EXPECT_NE(unpackRGBTable[unpackSlot(t, false)], nullptr) << t;
        EXPECT_NE(unpackRGBTable[unpackSlot(t, true)], nullptr) << t;
        // Both sides are booleans: the two routines must match exactly when the type is one byte
        // wide, since swapping bytes then has no effect.
        EXPECT_EQ(unpackRGBTable[unpackSlot(t, false)] == unpackRGBTable[unpackSlot(t, true)],
                  BytesPerComponent[t] == 1)
            << t;
    }
}

TEST(BitExpand, ReplicationEqualsRoundingUpToFourBits)
{
    const uint8_t* tables[] = {BitExpand1to8.data(), BitExpand2to8.data(), BitExpand3to8.data(),
                               BitExpand4to8.data(), BitExpand5to8.data(), BitExpand6to8.data()};
    for (int n = 1; n <= 6; ++n) {
        int top = (1 << n) - 1;
        for (int v = 0; v <= top; ++v) {
            // The field's bits repeated downward.
            int rep = 0;
            // For n = 3 and v = 5 the shifts are 5, 2 and -1, giving 160 | 20 | 2 = 182. The loop
            // stops at -n, where a right shift would leave no bits.
            for (int pos = 8 - n; pos > -n; pos -= n)
                rep |= pos >= 0 ? v << pos : v >> -pos;
            EXPECT_EQ(tables[n - 1][v], rep) << n << " bits, " << v;
            if (n <= 4) {
                // Integer form of v * 255 / top rounded to nearest; for v = 5 and top = 7 it is
                // 2557 / 14 = 182.
                EXPECT_EQ(tables[n - 1][v], (v * 255 * 2 + top) / (2 * top)) << n << " bits, " << v;
            }
        }
    }
    // Five and six bits are where the two methods part. Rounding would give 25, 45 and 194 for
    // these three entries, so they pin the tables to replication.
    EXPECT_EQ(BitExpand5to8[3], 24);
    EXPECT_EQ(BitExpand6to8[11], 44);
    EXPECT_EQ(BitExpand6to8[48], 195);
}

TEST(PackColorARGB, ClampsByPatternAndRoundsToEven)
{
    // Two NaNs that differ only in the sign bit, built from their bits so that the sign is
    // certain.
    const float nan = std::bit_cast<float>(0x7FC00000u), negNan = std::bit_cast<float>(0xFFC00000u);
    EXPECT_EQ(PackColorARGB(1.0f, 0.5f, 0.0f, 2.0f), 0xFFFF8000u);
    // The sign bit decides first: negative zero, -1 and the negative NaN all become 0. The
    // positive NaN has a larger bit pattern than 1.0 and so becomes 255, here in the blue byte.
    EXPECT_EQ(PackColorARGB(-0.0f, -1.0f, nan, negNan), 0x000000FFu);
}

}  // namespace
