// DrawPixels' road and write-path words, CopyPixels' road and blits, and
// the values Clear loads.
#include "pixel/pixel_fixture.h"

#include "immediate/current_state.h"
#include "pixel/clear_words.h"
#include "pixel/copy_pixels.h"
#include "pixel/draw_setup.h"

#include <cmath>
#include <string>
#include <vector>

using namespace pixeltest;

namespace {

// Checks the decisions and register values behind DrawPixels, CopyPixels, bitmaps and Clear
// without drawing anything. For a draw, format, type, transfer flags and row stride decide whether
// the client's bytes go straight to the adapter or are converted first, and words for the
// placement and the format go with them. For a copy, the transfer state decides between the host
// and the adapter's blits, which are then planned so that overlapping rows survive. The clear
// functions pack colour, index, depth and stencil into the words to load. Each function gets its
// whole input as arguments, so the tests need no call order.
struct DrawRoadCase {
    const char* name;
    int format, type;
    uint32_t flags;
    int width, height;
    int32_t rowStride;
    bool direct;
    int clampedWidth;
};

class DrawRoad : public ::testing::TestWithParam<DrawRoadCase> {};

TEST_P(DrawRoad, DirectOnlyWhenTheAdapterTakesTheBytes)
{
    const DrawRoadCase& c = GetParam();
    // Width and height are passed by pointer because the call may cut them, so the caller has to
    // go on with the values it gets back.
    int w = c.width, h = c.height;
    // A new context's flags, with the bit the write routines carry.
    uint32_t flags = c.flags | PT_RGBA_MODE | PT_NOT_YCBCR_CLASS | 0x800000;
    EXPECT_EQ(drawIsDirect(c.format, c.type, flags, &w, &h, c.rowStride), c.direct);
    // The width is cut even when the answer is false: 5000 comes back as 4000, and the draw is
    // then converted.
    EXPECT_EQ(w, c.clampedWidth);
}

// A scale or bias sets two flags, the component's own and the common one, and the cases pass both
// as a pair.
constexpr uint32_t kRedScale = PT_SCALE_BIAS_R | PT_SCALE_BIAS;
constexpr uint32_t kAlphaBias = PT_SCALE_BIAS_A | PT_SCALE_BIAS;

// The cases come in groups that differ in one point. A row stride of 0x20000 is still direct,
// 0x20004 is not. An alpha bias does not stop RGB or luminance, which carry no alpha, but it does
// stop BGR. Byte swapping counts only for types wider than a byte. YCbCr shares its chroma between
// two pixels and needs an even width.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawRoad,
    ::testing::Values(DrawRoadCase{"RgbaUByte", PF_RGBA, PT_UNSIGNED_BYTE, 0, 8, 8, 0x20000, true, 8},
                      DrawRoadCase{"RowsTooFarApart", PF_RGBA, PT_UNSIGNED_BYTE, 0, 8, 8, 0x20004, false, 8},
                      DrawRoadCase{"RgbRedScale", PF_RGB, PT_UNSIGNED_BYTE, kRedScale, 8, 8, 24, false, 8},
                      DrawRoadCase{"RgbAlphaBias", PF_RGB, PT_UNSIGNED_BYTE, kAlphaBias, 8, 8, 24, true, 8},
                      DrawRoadCase{"LuminanceAlphaBias", PF_LUMINANCE, PT_UNSIGNED_BYTE, kAlphaBias, 8, 8, 8, true, 8},
                      DrawRoadCase{"BgrAlphaBias", PF_BGR, PT_UNSIGNED_BYTE, kAlphaBias, 8, 8, 24, false, 8},
                      DrawRoadCase{"Swapped565", PF_RGB, PT_UNSIGNED_SHORT_5_6_5, PT_UNPACK_SWAP_BYTES, 8, 8, 16,
                                   false, 8},
                      DrawRoadCase{"SwappedUByte", PF_RGB, PT_UNSIGNED_BYTE, PT_UNPACK_SWAP_BYTES, 8, 8, 24, true, 8},
                      DrawRoadCase{"Width5000", PF_RGBA, PT_UNSIGNED_BYTE, 0, 5000, 8, 0x4E20, false, 4000},
                      DrawRoadCase{"YCbCrOddWidth", PF_YCBCR_8474, PT_UNSIGNED_BYTE, 0, 5, 2, 12, false, 5},
                      DrawRoadCase{"YCbCrEvenWidth", PF_YCBCR_8474, PT_UNSIGNED_BYTE, 0, 6, 2, 12, true, 6},
                      DrawRoadCase{"YCbCrColorMatrix", PF_YCBCR_8474, PT_UNSIGNED_BYTE, PT_COLOR_MATRIX, 6, 2, 12,
                                   false, 6},
                      DrawRoadCase{"DepthFloat", PF_DEPTH_COMPONENT, PT_FLOAT, 0, 8, 8, 32, false, 8},
                      DrawRoadCase{"DepthUInt", PF_DEPTH_COMPONENT, PT_UNSIGNED_INT, 0, 8, 8, 32, true, 8},
                      // The RGBA flag bit keeps every COLOR_INDEX draw of an RGBA context converted.
                      DrawRoadCase{"IndexInRgbaMode", PF_COLOR_INDEX, PT_UNSIGNED_BYTE, 0, 8, 8, 8, false, 8},
                      DrawRoadCase{"Rev2101010", PF_RGBA, PT_UNSIGNED_INT_2_10_10_10_REV, 0, 8, 8, 32, false, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DrawWords, PlacementAndFormatWords)
{
    EXPECT_EQ(drawColorPlacement(PF_RGBA, PT_UNSIGNED_BYTE), 0xC7074787u);
    EXPECT_EQ(drawColorPlacement(PF_LUMINANCE_ALPHA, PT_UNSIGNED_SHORT), 0x87070707u);
    EXPECT_EQ(drawColorPlacement(PF_RGB, PT_UNSIGNED_SHORT_5_6_5), 0x00042D5Cu);
    EXPECT_EQ(drawColorPlacement(PF_RGB, PT_UNSIGNED_BYTE_2_3_3_REV), 0x002A1201u);
    EXPECT_EQ(drawColorPlacement(PF_BGRA, PT_UNSIGNED_SHORT_4_4_4_4), 0x63432303u);
    // The second argument is the bytes per pixel and enters the word as bits: 2 gives 16 and 3
    // gives 24. For this format the last argument turns 0xA000 into 0xE000.
    EXPECT_EQ(drawFormatWord(PF_YCBCR_8474, 2, false), 0x400700u | 16 | 0xA000);
    EXPECT_EQ(drawFormatWord(PF_YCBCR_8474, 2, true), 0x400700u | 16 | 0xE000);
    EXPECT_EQ(drawFormatWord(PF_422_REV, 2, true), 0x400700u | 16 | 0x6000);
    EXPECT_EQ(drawFormatWord(PF_422, 2, false), 0x408700u | 16 | 0xA000);
    EXPECT_EQ(drawFormatWord(PF_BGR, 3, true), 0x700u | 24 | 0x3000);
    EXPECT_EQ(drawFormatWord(PF_BLUE, 1, false), 0x100u | 8 | 0x3000);
    EXPECT_FALSE(firstPixelOddColumn(0, 10.0f));
    EXPECT_TRUE(firstPixelOddColumn(0, 11.0f));
    // The first argument is added to the position before the column is tested: 1 + 10 is odd.
    EXPECT_TRUE(firstPixelOddColumn(1, 10.0f));
    EXPECT_FALSE(firstPixelOddColumn(0, 10.5f));  // the middle of a pixel still rounds down
    EXPECT_TRUE(firstPixelOddColumn(0, 10.51f));
}

TEST(DrawWords, CurrentColourByKind)
{
    float rgb[4] = {1.0f, 0.5f, -0.0f, 0.25f};
    // The word has alpha on top, then red, green and blue. A three-component colour is opaque
    // whatever its fourth value, here 0.25, and 0.5 x 255 = 127.5 rounds up to 0x80.
    EXPECT_EQ(currentColorWord(kColor3Tag, rgb), 0xFFFF8000u);
    EXPECT_EQ(currentColorWord(kColor4Tag, rgb), 0x40FF8000u);
    float over[4] = {2.0f, -1.0f, std::nanf(""), 1.0f};
    // Values outside 0 to 1 are clamped, and a NaN, here in blue, comes out as 255.
    EXPECT_EQ(currentColorWord(kColor4Tag, over), 0xFFFF00FFu);
    uint32_t packed[4] = {0x12345678u, 0, 0, 0};
    float asFloats[4];
    // A packed colour lies as raw bits in the float array. The bytes are copied, because
    // converting the number would change them, and the word has to come back as it went in.
    std::memcpy(asFloats, packed, sizeof packed);
    EXPECT_EQ(currentColorWord(kColorKindPacked, asFloats), 0x12345678u);
}

// The bitmap's lower-left pixel: the raster position less the origin,
// rounded down (an integer position is its own pixel, as for an image, also
// when a transform left it a hair below).
TEST(DrawWords, BitmapPosition)
{
    struct Case {
        float rx, ry, xorig, yorig, x, y;
    };
    // 10 - 0.5 = 9.5 gives 9, and -0.5 gives -1, so the rounding goes down and not towards zero.
    // The allowance for a hair below an integer is small: 2.9999998 counts as 3, while 7.99 stays
    // 7.
    for (const Case& c : {Case{10, 20, 0, 0, 10, 20}, Case{10, 20, 0.5f, 1.5f, 9, 18}, Case{3.25f, 2.75f, 0, 0, 3, 2},
                          Case{0, 0, 2, 1, -2, -1}, Case{-0.5f, 7.99f, 0, 0, -1, 7},
                          Case{2.9999998f, 0.99999994f, 0, 0, 3, 1}}) {
        float x, y;
        bitmapImagePosition(c.rx, c.ry, c.xorig, c.yorig, &x, &y);
        EXPECT_EQ(x, c.x) << c.rx << " - " << c.xorig;
        EXPECT_EQ(y, c.y) << c.ry << " - " << c.yorig;
    }
}

TEST(CopyRoad, TransferZoomAndTexturing)
{
    struct Case {
        uint32_t type, flags, textures, hint;
        bool rgba, host;
    };
    // Each kind of copy looks only at its own state. RGBA colour goes through the host for scale
    // and bias, zoom, an enabled texture or the GL_NICEST hint, but not for a colour matrix alone.
    // An index context ignores scale, textures and the hint, and reacts to the index shift and
    // offset. Depth reacts to its scale and bias and to textures, stencil to its map and not to
    // textures or the hint.
    for (const Case& c : {Case{GL_COLOR, 0, 0, GL_DONT_CARE, true, false},
                          Case{GL_COLOR, PT_COLOR_MATRIX, 0, GL_DONT_CARE, true, false},
                          Case{GL_COLOR, PT_SCALE_BIAS_R | PT_SCALE_BIAS, 0, GL_DONT_CARE, true, true},
                          Case{GL_COLOR, PT_ZOOM_X_MAGNIFY, 0, GL_DONT_CARE, true, true},
                          Case{GL_COLOR, 0, 0x2, GL_DONT_CARE, true, true},
                          Case{GL_COLOR, 0, 0, GL_NICEST, true, true},
                          Case{GL_COLOR, PT_INDEX_SHIFT_OFFSET, 0, GL_DONT_CARE, false, true},
                          Case{GL_COLOR, PT_SCALE_BIAS_R | PT_SCALE_BIAS, 0x2, GL_NICEST, false, false},
                          Case{GL_DEPTH, 0, 0x2, GL_DONT_CARE, true, true},
                          Case{GL_DEPTH, PT_DEPTH_SCALE_BIAS, 0, GL_DONT_CARE, true, true},
                          Case{GL_DEPTH, PT_MAP_STENCIL, 0, GL_DONT_CARE, true, false},
                          Case{GL_STENCIL, PT_MAP_STENCIL, 0, GL_DONT_CARE, true, true},
                          Case{GL_STENCIL, 0, 0x2, GL_NICEST, true, false}})
        EXPECT_EQ(copyThroughHost(c.type, c.flags, c.textures, c.hint, c.rgba), c.host)
            << std::hex << c.type << " " << c.flags;
}

TEST(CopyBlits, DisjointRectanglesTakeOneBlit)
{
    BlitWords b[64];
    bool overlap;
    // The arguments are source x and y, destination x and y, width and height, with y counted
    // upwards as in GL.
    ASSERT_EQ(planCopyBlits(0, 0, copyDestination(200.0f), copyDestination(0.0f), 100, 50, b, &overlap), 1);
    EXPECT_FALSE(overlap);
    // Blit rows run downwards, so a rectangle is named by its top row, negated, in the low 16
    // bits. Rows 0 to 49 give -49, which is 0xFFCF. The x lies in the high half.
    EXPECT_EQ(b[0].source, 0xFFCFu);  // row -49
    EXPECT_EQ(b[0].destination, 200u << 16 | 0xFFCFu);
    EXPECT_EQ(b[0].size, 100u << 16 | 50);
}

TEST(CopyBlits, OverlapCopiesRowByRowInASafeOrder)
{
    BlitWords b[64];
    bool overlap;
    // Upward: the top row first.
    ASSERT_EQ(planCopyBlits(10, 10, 10, 20, 30, 20, b, &overlap), 20);
    // Source rows 10 to 29 go to rows 20 to 39. Copied from the bottom, row 10 would overwrite row
    // 20 before that had been read, so row 29 goes first, to row 39. Each row is a blit of its
    // own, and the array needs room for all 20.
    EXPECT_TRUE(overlap);
    EXPECT_EQ(b[0].source, 10u << 16 | uint16_t(-29));
    EXPECT_EQ(b[0].destination, 10u << 16 | uint16_t(-39));
    EXPECT_EQ(b[19].source, 10u << 16 | uint16_t(-10));
    EXPECT_EQ(b[0].size, 30u << 16 | 1);
    // Downward: the bottom row first.
    ASSERT_EQ(planCopyBlits(10, 10, 10, 5, 30, 20, b, &overlap), 20);
    // Moving down turns the order round: row 10 goes to row 5 first, and row 29 to row 24 last.
    EXPECT_EQ(b[0].source, 10u << 16 | uint16_t(-10));
    EXPECT_EQ(b[0].destination, 10u << 16 | uint16_t(-5));
    EXPECT_EQ(b[19].destination, 10u << 16 | uint16_t(-24));
    // Side by side but apart in x: one blit.
    EXPECT_EQ(planCopyBlits(0, 0, 30, 0, 30, 20, b, &overlap), 1);
    // The destination is not cut to a signed 16-bit range.
    EXPECT_EQ(copyDestination(40000.0f), 40000);
}

TEST(ClearWords, ColourIndexDepthAndStencil)
{
    float c[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    EXPECT_EQ(clearColorWord(c), 0xFFFF8000u);
    // The index is fixed-point with eight fraction bits: 3 x 256 = 768, and 2.5 keeps its half as
    // 640.
    EXPECT_EQ(clearIndexWord(3.0f), 768u);
    EXPECT_EQ(clearIndexWord(2.5f), 640u);
    // The arguments are whether depth is cleared, its write mask, its value, whether stencil is
    // cleared, and its value. Stencil takes the top byte of the word and depth the 24 bits below.
    DepthStencilClear d = depthStencilClear(true, true, 1.0f, true, 0x5A);
    EXPECT_EQ(d.value, 0x5AFFFFFFu);
    EXPECT_EQ(d.enable, 0x11000u);
    d = depthStencilClear(true, false, 1.0f, true, 3);
    EXPECT_EQ(d.value, 0x03000000u);  // depth write mask off: the stencil alone
    // 0x10000 enables the stencil and 0x1000 the depth, so a masked part drops out of both the
    // value and the enable word.
    EXPECT_EQ(d.enable, 0x10000u);
    d = depthStencilClear(true, true, 0.5f, false, 3);
    // 0.5 x 16777215 is 8388607.5, and the fraction is cut off. The stencil value 3 stays out
    // because its clear was not asked for.
    EXPECT_EQ(d.value, 8388607u);
    EXPECT_EQ(d.enable, 0x1000u);
}

}  // namespace
