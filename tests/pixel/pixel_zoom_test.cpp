// The 4:2:2 conversion tables and the processor zoom's replication and
// dropping of pixels, rows and bits.
#include "pixel/pixel_fixture.h"

#include "pixel/pixel_maps.h"
#include "pixel/pixel_transfer.h"
#include "pixel/pixel_zoom.h"
#include "pixel/scale_filter.h"
#include "pixel/textured_rect.h"

#include <bit>
#include <cmath>
#include <string>
#include <algorithm>
#include <vector>

using namespace pixeltest;

namespace {

TEST(YuvTables, EveryEntryTruncatesTowardZero)
{
    struct Table {
        const std::array<int16_t, 256>* t;
        double k;
        int centre;
    };
    for (Table tb : {Table{&yuvTables.cY, 1.164, 16}, {&yuvTables.cCr1, 1.596, 128}, {&yuvTables.cCr2, -0.813, 128},
                     {&yuvTables.cCb1, -0.391, 128}, {&yuvTables.cCb2, 2.018, 128}})
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ((*tb.t)[size_t(i)], int16_t(std::trunc(tb.k * (i - tb.centre)))) << i;
    EXPECT_EQ(yuvTables.cY[0], -18);
    EXPECT_EQ(yuvTables.cCr2[0], 104);
}

TEST(YuvTables, GroupsInEveryByteOrder)
{
    struct Case {
        int format;
        uint8_t group[4];
        uint32_t first, second;
    };
    // Black and near-white at the video-range luma limits (16 and 235), and
    // a saturated colour that clamps; the luma-first formats read the same
    // values from other bytes.
    for (const Case& c : {Case{PF_422, {128, 16, 128, 235}, 0xFF000000u, 0xFFFEFEFEu},
                          Case{PF_YCBCR_8474, {128, 16, 128, 235}, 0xFF000000u, 0xFFFEFEFEu},
                          Case{PF_422_AVERAGE, {128, 16, 128, 235}, 0xFF000000u, 0xFFFEFEFEu},
                          Case{PF_422_REV, {16, 128, 235, 128}, 0xFF000000u, 0xFFFEFEFEu},
                          Case{PF_YCBCR_8470, {16, 128, 235, 128}, 0xFF000000u, 0xFFFEFEFEu},
                          Case{PF_422, {0, 128, 255, 128}, 0xFF004DFFu, 0}}) {
        uint32_t out[2];
        yuvGroupToRgba(c.format, c.group, out);
        EXPECT_EQ(out[0], c.first) << c.format;
        if (c.second) {
            EXPECT_EQ(out[1], c.second) << c.format;
        }
    }
}

TEST(YuvTables, RectangleWithAnOddWidth)
{
    uint8_t src[2][8] = {{128, 16, 128, 235, 128, 16, 128, 16}, {128, 235, 128, 16, 0, 0, 0, 0}};
    uint32_t dst[2][4];
    std::fill(&dst[0][0], &dst[0][0] + 8, 0xDEADBEEFu);
    PixelDescriptor s{2, &src[0][0], 6, 8, 16, 0, 0, nullptr};
    PixelDescriptor d{4, reinterpret_cast<uint8_t*>(&dst[0][0]), 12, 16, 32, 0, 0, nullptr};
    ZarnConvertYuv2rgba(3, 2, &d, &s, PF_422);
    EXPECT_EQ(dst[0][0], 0xFF000000u);
    EXPECT_EQ(dst[0][1], 0xFFFEFEFEu);
    EXPECT_EQ(dst[0][2], 0xFF000000u);
    EXPECT_EQ(dst[0][3], 0xDEADBEEFu);  // past the odd last pixel
    EXPECT_EQ(dst[1][0], 0xFFFEFEFEu);
    EXPECT_EQ(dst[1][3], 0xDEADBEEFu);
}

TEST(ZoomAxis, MagnifyRepeatsAndMinifyDrops)
{
    std::vector<uint32_t> s(16, 99);
    EXPECT_EQ(zoomAxisSources(true, 16384, 8176, 3, 6, s.data()), 6u);
    EXPECT_EQ(std::vector<uint32_t>(s.begin(), s.begin() + 6), (std::vector<uint32_t>{0, 0, 1, 1, 2, 2}));
    EXPECT_EQ(zoomAxisSources(false, 16384, 16416, 6, 3, s.data()), 3u);
    EXPECT_EQ(std::vector<uint32_t>(s.begin(), s.begin() + 3), (std::vector<uint32_t>{0, 2, 4}));
    // Three times: 10922 per output pixel, each source three times.
    EXPECT_EQ(zoomAxisSources(true, 10922, 5450, 2, 6, s.data()), 6u);
    EXPECT_EQ(std::vector<uint32_t>(s.begin(), s.begin() + 6), (std::vector<uint32_t>{0, 0, 0, 1, 1, 1}));
    // Never more outputs than asked for, never a source past the end.
    EXPECT_EQ(zoomAxisSources(true, 16384, 0, 2, 3, s.data()), 3u);
    EXPECT_EQ(s[2], 1u);
    EXPECT_EQ(zoomAxisSources(false, 0, 0, 5, 5, s.data()), 0u);
}

// A part of an axis gives the same sources as the whole axis from its
// first output on, magnified or minified.
TEST(ZoomAxis, PartEqualsTheWholeFromItsFirstOutput)
{
    struct Axis {
        bool magnify;
        uint32_t step, phase, sources, outputs;
    };
    for (const Axis& a : {Axis{true, 10922, 5450, 7, 21}, Axis{true, 32, 17, 64, 65536}, Axis{false, 16384, 16416, 9, 100},
                          Axis{false, 21845, 100, 30, 100}}) {
        std::vector<uint32_t> whole(a.outputs), part(a.outputs);
        const uint32_t n = zoomAxisSources(a.magnify, a.step, a.phase, a.sources, a.outputs, whole.data());
        for (uint32_t first : {1u, n / 3, n - 1}) {
            const uint32_t m = zoomAxisSources(a.magnify, a.step, a.phase, a.sources, first, a.outputs, part.data());
            ASSERT_EQ(m, n - first) << a.step << " from " << first;
            EXPECT_TRUE(std::equal(part.begin(), part.begin() + m, whole.begin() + first)) << a.step << " from " << first;
        }
    }
}

struct Zooming : PixelFixture {
    std::vector<uint8_t> zoom(float zx, float zy, int width, int height, const PixelDescriptor& d)
    {
        gc->pixel.zoomX = zx;
        gc->pixel.zoomY = zy;
        ZarnValidatePixels(gc);
        ZarnValidateZoomHW(gc, width, height, 10.0f, 20.0f);
        std::vector<uint8_t> out(zoomedRowBytes(gc->pixelMaps.zoomedWidth, d.bytesPerPixel) *
                                     gc->pixelMaps.zoomedHeight + 1,
                                 0xEE);
        EXPECT_TRUE(zoomImage(gc, width, height, &d, out.data()));
        return out;
    }
};

TEST(ZoomImage, TwoByTwoRepeatsPixelsAndRows)
{
    Zooming z;
    uint16_t src[2][4] = {{1, 2, 0, 0}, {3, 4, 0, 0}};  // 2 x 2 pixels, rows 8 bytes apart
    PixelDescriptor d{2, reinterpret_cast<uint8_t*>(src), 4, 8, 16, 0, 0, nullptr};
    auto out = z.zoom(2.0f, 2.0f, 2, 2, d);
    ASSERT_EQ(z.gc->pixelMaps.zoomedWidth, 4u);
    ASSERT_EQ(z.gc->pixelMaps.zoomedHeight, 4u);
    std::vector<uint16_t> px(16);
    std::memcpy(px.data(), out.data(), 32);
    EXPECT_EQ(px, (std::vector<uint16_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
    EXPECT_EQ(out[32], 0xEE);
}

TEST(ZoomImage, HalfDropsEverySecondPixelAndRow)
{
    Zooming z;
    uint8_t src[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    PixelDescriptor d{1, &src[0][0], 4, 4, 16, 0, 0, nullptr};
    auto out = z.zoom(0.5f, 0.5f, 4, 4, d);
    ASSERT_EQ(z.gc->pixelMaps.zoomedWidth, 2u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), (std::vector<uint8_t>{1, 3, 9, 11}));
}

TEST(ZoomImage, BitmapBitsFollowTheSourceOrder)
{
    Zooming z;
    // One row of 4 bits from bit offset 2, most significant first: 1, 0, 1, 1.
    uint8_t src[1] = {0x2C};
    PixelDescriptor d{0, src, 1, 1, 0, 2, 0, nullptr};
    auto out = z.zoom(2.0f, 1.0f, 4, 1, d);
    ASSERT_EQ(z.gc->pixelMaps.zoomedWidth, 8u);
    EXPECT_EQ(out[0], 0xF3);  // 1 1 0 0 1 1 1 1 from the lowest bit
    // The same bits least significant first.
    uint8_t lsb[1] = {0x34};
    PixelDescriptor l{0, lsb, 1, 1, 0, 2, PT_UNPACK_LSB_FIRST, nullptr};
    auto out2 = z.zoom(2.0f, 1.0f, 4, 1, l);
    EXPECT_EQ(out2[0], 0xF3);
}

}  // namespace

namespace {

TEST(TexturedRect, WordsAndClamping)
{
    uint32_t w[kTexturedRectWords];
    texturedRectWords(10.0f, 20.0f, 210.0f, 120.0f, 0.0f, 0.0f, 0.78125f, 0.78125f, w);
    EXPECT_EQ(w[0], 0xC8700004u);
    EXPECT_EQ(w[1], 0x2C06u);
    auto f = [&](int i) { return std::bit_cast<float>(w[i]); };
    // Vertex 0: (12288 + x0, 12288 - (y0 - 1), s0, t0, 1).
    EXPECT_EQ(f(2), 12298.0f);
    EXPECT_EQ(f(3), 12269.0f);
    EXPECT_EQ(f(6), 1.0f);
    // Vertex 2: (x1, y1, s1, t1).
    EXPECT_EQ(f(12), 12498.0f);
    EXPECT_EQ(f(13), 12169.0f);
    EXPECT_EQ(f(14), 0.78125f);
    EXPECT_EQ(f(15), 0.78125f);
    // x1 = 5000 is cut to 2047, s moved in proportion along the edge.
    texturedRectWords(0.0f, 1.0f, 5000.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, w);
    EXPECT_EQ(f(7), 12288.0f + 2047.0f);
    EXPECT_FLOAT_EQ(f(9), 2047.0f / 5000.0f);
    EXPECT_EQ(f(4), 0.0f);
}


struct TileCase {
    const char* name;
    int size, tile, margin;
    std::vector<ZoomTile> tiles;
};

class ZoomTiles : public ::testing::TestWithParam<TileCase> {};

// Drawn parts cover the axis once, end to end; every tile loads its margin
// towards a neighbour and draws none of it.
TEST_P(ZoomTiles, DrawnPartsMeetAndMarginsStayUndrawn)
{
    const TileCase& c = GetParam();
    EXPECT_EQ(zoomTiles(c.size, c.tile, c.margin), c.tiles);
}

INSTANTIATE_TEST_SUITE_P(
    Axes, ZoomTiles,
    ::testing::Values(TileCase{"Fits", 100, 128, 2, {{0, 100, 0, 100}}},
                      TileCase{"ExactFit", 8, 8, 2, {{0, 8, 0, 8}}},
                      TileCase{"SmallTileThatFits", 2, 2, 1, {{0, 2, 0, 2}}},
                      TileCase{"Columns", 20, 8, 2, {{0, 8, 0, 6}, {4, 8, 6, 10}, {8, 8, 10, 14}, {12, 8, 14, 20}}},
                      TileCase{"Rows", 40, 16, 1, {{0, 16, 0, 15}, {14, 16, 15, 29}, {28, 12, 29, 40}}},
                      TileCase{"TooSmallForItsMargins", 20, 4, 2, {}},
                      TileCase{"Empty", 0, 8, 2, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// 1- and 2-byte pixels spread over RGBA words, each row's own pixels only:
// the padding after a row is neither read nor converted.
TEST(Convert2rgba, SpreadsEachRowsPixels)
{
    const uint8_t one[] = {1, 2, 3, 0xEE, 4, 5, 6};  // rows of 3, 4 bytes apart; no padding after the last
    PixelDescriptor d{1, one, 3, 4, 0, 0, 0, nullptr};
    std::vector<uint32_t> out(8, 0xDDDDDDDD);
    ASSERT_TRUE(ZarnConvert2rgba(2, &d, reinterpret_cast<uint8_t*>(out.data())));
    EXPECT_EQ(out, (std::vector<uint32_t>{0xFF01, 0xFF02, 0xFF03, 0xDDDDDDDD, 0xFF04, 0xFF05, 0xFF06, 0xDDDDDDDD}));
    const uint8_t two[] = {1, 9, 2, 8};
    d = PixelDescriptor{2, two, 4, 4, 0, 0, 0, nullptr};
    ASSERT_TRUE(ZarnConvert2rgba(1, &d, reinterpret_cast<uint8_t*>(out.data())));
    EXPECT_EQ(out[0], 0x0901u);
    EXPECT_EQ(out[1], 0x0802u);
    EXPECT_FALSE(ZarnConvert2rgba(1, &d, nullptr));
    d.start = nullptr;
    EXPECT_FALSE(ZarnConvert2rgba(1, &d, reinterpret_cast<uint8_t*>(out.data())));
}

}  // namespace
