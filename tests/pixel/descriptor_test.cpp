// The descriptor routines: where the first pixel lies and how rows and
// images are spaced under the store settings, and the transfer state each
// form carries.
#include "pixel/pixel_fixture.h"

#include <ostream>
#include <string>

using namespace pixeltest;

namespace {

// Checks how a format, a type and the store settings become a PixelDescriptor. Enums are first
// turned into small table indices, which the Compute routines take. Each routine then reads the
// pack or the unpack half of the store in force, works out the first pixel's address and the
// spacing of rows and images, and attaches the transfer flags and the scale and bias of its kind.
// The parameterised cases cover the geometry, and the tests after them cover the transfer state
// and the choice of store.
TEST(PixelIndices, EnumsMapOntoTheTables)
{
    struct Case {
        uint32_t e;
        int index;
    };
    // The enums come from separate ranges, so no single subtraction turns them into indices.
    for (Case c : {Case{0x1900, PF_COLOR_INDEX}, {0x1908, PF_RGBA}, {0x190A, PF_LUMINANCE_ALPHA},
                   {0x8000, PF_ABGR}, {0x80E0, PF_BGR}, {0x80E1, PF_BGRA}, {0x80CC, PF_422},
                   {0x80CF, PF_422_REV_AVERAGE}, {0x8470, PF_YCBCR_8470}, {0x8474, PF_YCBCR_8474}})
        EXPECT_EQ(pixelFormatIndex(c.e), c.index) << std::hex << c.e;
    for (Case c : {Case{0x1400, PT_BYTE}, {0x1406, PT_FLOAT}, {0x1A00, PT_BITMAP},
                   {0x8032, PT_UNSIGNED_BYTE_3_3_2}, {0x8036, PT_UNSIGNED_INT_10_10_10_2},
                   {0x8362, PT_UNSIGNED_BYTE_2_3_3_REV}, {0x8363, PT_UNSIGNED_SHORT_5_6_5},
                   {0x8368, PT_UNSIGNED_INT_2_10_10_10_REV}})
        EXPECT_EQ(pixelTypeIndex(c.e), c.index) << std::hex << c.e;
}

// A new routine needs a value here, a case in run and, if it packs, a place in isPack. Otherwise
// its settings go to the unpack half.
enum class Routine { Unpack2D, Unpack2DBitmap, Unpack3D, Unpack3DBitmap, Pack2D, Pack2DBitmap, Pack3D };

struct StoreCase {
    const char* name;
    Routine routine;
    int width, height, format, type;
    // These six are written to the store in this order, which has to match the order of its
    // members.
    int alignment, rowLength, skipRows, skipPixels, skipImages, imageHeight;
    // Expected: bytes per pixel, start offset, row bytes, row stride, image stride, bit offset.
    int bpp, startOffset, rowBytes, rowStride, imageStride, bitOffset;
};

// Lets a failure print the name of the case instead of its raw bytes.
std::ostream& operator<<(std::ostream& o, const StoreCase& c) { return o << c.name; }

class DescriptorStore : public ::testing::TestWithParam<StoreCase> {};

void run(GLContext* gc, Routine r, const StoreCase& c, PixelDescriptor* d, const void* base)
{
    // The depth of the 3D forms is fixed at 9, as no expected value depends on it: an image stride
    // comes from the row stride and the image height.
    switch (r) {
    case Routine::Unpack2D: ComputeUnpack2D(gc, c.width, c.height, c.format, c.type, d, base); break;
    case Routine::Unpack2DBitmap: ComputeUnpack2DBitmap(gc, c.width, c.height, c.format, c.type, d, base); break;
    case Routine::Unpack3D: ComputeUnpack3D(gc, c.width, c.height, 9, c.format, c.type, d, base); break;
    case Routine::Unpack3DBitmap:
        ComputeUnpack3DBitmap(gc, c.width, c.height, 9, c.format, c.type, d, base);
        break;
    case Routine::Pack2D: ComputePack2D(gc, c.width, c.height, c.format, c.type, d, base); break;
    case Routine::Pack2DBitmap: ComputePack2DBitmap(gc, c.width, c.height, c.format, c.type, d, base); break;
    case Routine::Pack3D: ComputePack3D(gc, c.width, c.height, 9, c.format, c.type, d, base); break;
    }
}

bool isPack(Routine r) { return r == Routine::Pack2D || r == Routine::Pack2DBitmap || r == Routine::Pack3D; }

TEST_P(DescriptorStore, FollowsTheStoreSettings)
{
    const StoreCase& c = GetParam();
    PixelFixture px;
    // The other direction holds different settings, so a routine reading the
    // wrong part shows.
    PixelStoreState& s = px.store();
    s = PixelStoreState{};
    // The six settings of a direction are reached from its alignment member by index. This holds
    // only while PixelStoreState keeps alignment, row length, skipped rows, pixels and images, and
    // image height side by side in that order for both directions.
    int32_t* mine = isPack(c.routine) ? &s.packAlignment : &s.unpackAlignment;
    int32_t* other = isPack(c.routine) ? &s.unpackAlignment : &s.packAlignment;
    int32_t values[6] = {c.alignment, c.rowLength, c.skipRows, c.skipPixels, c.skipImages, c.imageHeight};
    for (int i = 0; i < 6; ++i) {
        mine[i] = values[i];
        // Alignment 8 and 3 for all the rest: values that would move the start or the strides if
        // they were read.
        other[i] = i == 0 ? 8 : 3;
    }
    alignas(8) static uint8_t base[16];
    PixelDescriptor d;
    // A field that the routine leaves unset keeps this pattern and fails its check.
    std::memset(&d, 0xA5, sizeof d);
    run(px.gc, c.routine, c, &d, base);
    EXPECT_EQ(d.bytesPerPixel, c.bpp);
    // Only the address is compared. The array gives a base to measure from, and its contents play
    // no part.
    EXPECT_EQ(d.start - base, c.startOffset);
    EXPECT_EQ(d.rowBytes, c.rowBytes);
    EXPECT_EQ(d.rowStride, c.rowStride);
    EXPECT_EQ(d.imageStride, c.imageStride);
    EXPECT_EQ(d.bitOffset, c.bitOffset);
}

constexpr int kMax = 0x7FFFFFFF;

// RowLengthAndSkips: rows of 7 x 4 = 28 bytes, start 2 x 28 + 3 x 4 = 68, and the 5 skipped images
// have no effect in 2D. ThreeDImageHeight4: images of 4 x 8 = 32 bytes, start 8 + 4 + 64 = 76. A
// bitmap counts pixels in bits: skipping 11 is one byte and bit offset 3, and 20 pixels take 3
// bytes, aligned to 4. A 2D bitmap has image stride 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptorStore,
    ::testing::Values(
        // name, routine, w, h, format, type, A, L, SR, SP, SI, IH, bpp, start, rowBytes, stride, image, bit
        StoreCase{"ZeroWidthHasMaxStride", Routine::Unpack2D, 0, 1, PF_RGBA, PT_UNSIGNED_BYTE, 4, 0, 0, 0, 0, 0,
                  4, 0, 0, kMax, kMax, 0},
        StoreCase{"RgbAlign8", Routine::Unpack2D, 5, 2, PF_RGB, PT_UNSIGNED_BYTE, 8, 0, 0, 0, 0, 0, 3, 0, 15,
                  16, 32, 0},
        StoreCase{"RgbAlign1", Routine::Unpack2D, 5, 2, PF_RGB, PT_UNSIGNED_BYTE, 1, 0, 0, 0, 0, 0, 3, 0, 15,
                  15, 30, 0},
        StoreCase{"Packed565IsOnePixel", Routine::Unpack2D, 3, 1, PF_RGB, PT_UNSIGNED_SHORT_5_6_5, 1, 0, 0, 0, 0,
                  0, 2, 0, 6, 6, 6, 0},
        StoreCase{"FourTwoTwoIsTwoBytes", Routine::Unpack2D, 4, 1, PF_422, PT_UNSIGNED_BYTE, 4, 0, 0, 0, 0, 0, 2,
                  0, 8, 8, 8, 0},
        StoreCase{"RowLengthAndSkips", Routine::Pack2D, 2, 2, PF_LUMINANCE_ALPHA, PT_SHORT, 4, 7, 2, 3, 5, 0, 4,
                  2 * 28 + 3 * 4, 8, 28, 56, 0},
        StoreCase{"BitmapSkip11", Routine::Unpack2DBitmap, 3, 2, PF_COLOR_INDEX, PT_BITMAP, 1, 0, 0, 11, 4, 0, 0,
                  1, 1, 1, 0, 3},
        StoreCase{"BitmapRowsAligned", Routine::Pack2DBitmap, 20, 2, PF_COLOR_INDEX, PT_BITMAP, 4, 0, 1, 0, 0, 0,
                  0, 4, 3, 4, 0, 0},
        StoreCase{"ThreeDImageHeightZeroUsesHeight", Routine::Unpack3D, 2, 3, PF_RGBA, PT_UNSIGNED_BYTE, 4, 0, 0,
                  0, 1, 0, 4, 24, 8, 8, 24, 0},
        StoreCase{"ThreeDImageHeight4", Routine::Pack3D, 2, 2, PF_RGBA, PT_UNSIGNED_BYTE, 4, 0, 1, 1, 2, 4, 4,
                  8 + 4 + 2 * 32, 8, 8, 32, 0},
        StoreCase{"ThreeDBitmapSkipsImages", Routine::Unpack3DBitmap, 9, 2, PF_COLOR_INDEX, PT_BITMAP, 2, 0, 0,
                  9, 1, 0, 0, 4 + 1, 2, 2, 4, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DescriptorTransfer, EachFormCarriesItsTransferState)
{
    PixelFixture px;
    px.gc->pixel.pixelTransferFlags = 0x2FFFFF;
    px.gc->pixel.colorTableTransferFlags = 0x440;
    uint8_t base[4] = {};
    PixelDescriptor d;
    ComputeUnpack2D(px.gc, 1, 1, PF_RGBA, PT_UNSIGNED_BYTE, &d, base);
    EXPECT_EQ(d.transferFlags, 0x2FFFFFu);
    // The descriptor points at the context's own scale and bias values and holds no copy, so it
    // must not outlive the context.
    EXPECT_EQ(d.scaleBias, px.gc->pixel.colorScale);
    ComputeUnpackTCT(px.gc, 4, PF_RGBA, PT_UNSIGNED_BYTE, &d, base);
    EXPECT_EQ(d.transferFlags, 0x440u);
    EXPECT_EQ(d.scaleBias, px.gc->pixel.colorTableScale);
    // A colour table is a single row, so an image is as long as a row.
    EXPECT_EQ(d.imageStride, d.rowStride);
    // A colour-table read-back never scales, biases or maps.
    ComputePackTCT(px.gc, 4, PF_RGBA, PT_UNSIGNED_BYTE, &d, base);
    // Packing starts from the pixel transfer flags, not the colour table's, and clears the bits of
    // 0x23C0, which leaves 0x2FDC3F.
    EXPECT_EQ(d.transferFlags, 0x2FFFFFu & ~0x23C0u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(d.scaleBias[i], i < 4 ? 1.0f : 0.0f);
}

TEST(DescriptorTransfer, ReadsTheStoreInForce)
{
    PixelFixture px;
    PixelStoreState list{};
    list.unpackAlignment = 1;
    px.store().unpackAlignment = 8;
    // From here the routine has to read the list's settings. Three luminance bytes then make a
    // stride of 3, where the context's own alignment of 8 would make it 8.
    px.gc->pixel.activePixelStore = &list;
    uint8_t base[4] = {};
    PixelDescriptor d;
    ComputeUnpack2D(px.gc, 3, 1, PF_LUMINANCE, PT_UNSIGNED_BYTE, &d, base);
    EXPECT_EQ(d.rowStride, 3);
}

}  // namespace
