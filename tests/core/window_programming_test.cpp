// Window origin, size and clipping programmed straight into the FIFO, the
// clip mask for complex clipping, and the window-table stereo bit.
#include <gtest/gtest.h>

#include "adapter_fixture.h"
#include "core/korvex_ext.h"

namespace {

using fakeadapter::Adapter;
using Words = std::vector<uint32_t>;

void setRects(Adapter& a, std::vector<ClipRect>& rects)
{
    a.buffer.numClipRects = int(rects.size());
    a.buffer.clipRects = rects.data();
}

Words originAndSize(int x, int y, int w, int h)
{
    return {0xe0bb00ff, uint32_t(uint16_t(x)) << 16 | uint16_t(y + h - 1), 0xe0c000ff,
            uint32_t(uint16_t(w)) << 16 | uint16_t(h)};
}

Words concat(std::initializer_list<Words> parts)
{
    Words all;
    for (const Words& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct ClipCase {
    int n;
    uint32_t e, g;
};

class RegisterClipping : public ::testing::TestWithParam<ClipCase> {};

TEST_P(RegisterClipping, ProgramsRectanglesThroughRegisterBlock)
{
    const ClipCase& c = GetParam();
    Adapter a;
    a.buffer.x = 10;
    a.buffer.y = 100;
    a.buffer.w = 300;
    a.buffer.h = 200;
    std::vector<ClipRect> rects;
    Words rectWords;
    for (int i = 0; i < c.n; ++i) {
        ClipRect r{uint16_t(10 + i), uint16_t(100 + 2 * i), uint16_t(50 + i), uint16_t(120 + i)};
        rects.push_back(r);
        rectWords.push_back(uint32_t(r.x1) << 16 | r.y1);
        rectWords.push_back(uint32_t(r.x2 - 1) << 16 | uint32_t(r.y2 - 1));
    }
    setRects(a, rects);
    a.pipe.complexClip = 1;
    UpdateWinGeom(&a.pipe);
    EXPECT_EQ(fakeadapter::fifo, concat({{0x80b00000u | c.e, c.g},
                                         rectWords,
                                         {0xef6100ff, 0, 0xef6000ff, 0, 0xe0200002, 0},
                                         originAndSize(10, 100, 300, 200)}));
    EXPECT_EQ(a.pipe.complexClip, 0);
}

INSTANTIATE_TEST_SUITE_P(Window, RegisterClipping,
                         ::testing::Values(ClipCase{0, 0x1, 0x20003}, ClipCase{1, 0x7, 0x3}, ClipCase{2, 0x1f, 0xf},
                                           ClipCase{3, 0x7f, 0x3f}, ClipCase{4, 0x1ff, 0xff},
                                           ClipCase{5, 0x7ff, 0x3ff}),
                         [](const auto& info) { return "rects" + std::to_string(info.param.n); });

TEST(Window, OriginUsesBottomRowAndSixteenBitHalves)
{
    Adapter a;
    a.buffer.x = -2;  // a window partly off screen
    a.buffer.y = 100;
    a.buffer.w = 70000;
    a.buffer.h = 200;
    UpdateWinGeom(&a.pipe);
    Words tail(fakeadapter::fifo.end() - 4, fakeadapter::fifo.end());
    EXPECT_EQ(tail, (Words{0xe0bb00ff, 0xfffe0000u | 299, 0xe0c000ff, uint32_t(70000 & 0xffff) << 16 | 200}));
}

TEST(Window, ClipRectangleWordsTakeUnsignedHalves)
{
    EXPECT_EQ(clipWordTopLeft(3, 4), 0x00030004u);
    EXPECT_EQ(clipWordBottomRight(640, 480), 0x027f01dfu);
    EXPECT_EQ(clipWordBottomRight(0, 0), 0xffffffffu);
}

// Six rectangles and more go into the chip's clip mask.
Words complexClipWords(Adapter& a, const std::vector<ClipRect>& rects)
{
    uint32_t s = uint32_t(a.screen.fbWidth - 1) << 16 | uint32_t(a.screen.fbHeight - 1);
    Words w = {0xe0c10001, 3, 0xef6100ff, 0, 0xef6000ff, 0,
               0xe0bb00ff, 0, 0xe0c000ff, s, 0xe02000ef, 0, 0xe02f00c0, 0, 0xe0620080, 0, 0xe0720080, 0,
               0xe0bc0001, 0, 0xe04000af, 0x3f20, 0xe04200ff, 0x074787c7, 0x80b00007, 3, 0, s,
               0xe0260078, 0, 0xe02800ff, 0x10, 0xe02d00c0, 0xf0000000, 0xe02500ff, 0x00400800,
               0xe00100ff, 0, 0x65000007, 1, 0, s, 0xe00100ff, 0x11111111, 0x65000007, uint32_t(rects.size())};
    for (const ClipRect& r : rects) {
        w.push_back(clipWordTopLeft(r.x1, r.y1));
        w.push_back(clipWordBottomRight(r.x2, r.y2));
    }
    Words restore = {0xef6100ff, 0, 0xef6000ff, 0};
    const uint32_t regs[14][2] = {{0xbb, 0xff}, {0xc0, 0xff}, {0x20, 0xed}, {0x2f, 0xc0}, {0x62, 0x80},
                                  {0x72, 0x80}, {0xbc, 0x01}, {0x40, 0xaf}, {0x42, 0xff}, {0x26, 0x78},
                                  {0x28, 0xff}, {0x2d, 0xc0}, {0x25, 0xff}, {0x01, 0xff}};
    for (auto& r : regs) {
        restore.push_back(0xe0000000u | r[0] << 16 | r[1]);
        restore.push_back(0xabc00000u + r[0]);  // what the read-back window held
    }
    restore.insert(restore.end(), {0xe0200002, 0x10, 0xe02e00f0, 0x10f00000});
    return concat({w, restore});
}

TEST(Window, SixRectanglesDrawTheClipMaskOnce)
{
    Adapter a;
    for (uint32_t r = 0; r < 0x100; ++r)
        a.reg(aperture::kReadBack + 4 * r) = 0xabc00000u + r;
    a.buffer.x = 1;
    a.buffer.y = 2;
    a.buffer.w = 3;
    a.buffer.h = 4;
    std::vector<ClipRect> rects;
    for (int i = 0; i < 6; ++i)
        rects.push_back({uint16_t(i * 10), 0, uint16_t(i * 10 + 5), 8});
    setRects(a, rects);
    UpdateWinGeom(&a.pipe);
    EXPECT_EQ(fakeadapter::fifo, concat({complexClipWords(a, rects), originAndSize(1, 2, 3, 4)}));
    EXPECT_EQ(a.pipe.complexClip, 1);
    EXPECT_EQ(a.sarea(sarea::kClipMaskOwner), 5u);

    // The mask is this context's: an unforced redraw writes nothing.
    fakeadapter::fifo.clear();
    UpdateComplexClipping(&a.pipe, false);
    EXPECT_TRUE(fakeadapter::fifo.empty());
    // Another context drew it meanwhile: redrawn.
    a.sarea(sarea::kClipMaskOwner) = 9;
    UpdateComplexClipping(&a.pipe, false);
    EXPECT_EQ(fakeadapter::fifo, complexClipWords(a, rects));
    EXPECT_EQ(a.sarea(sarea::kClipMaskOwner), 5u);
}

TEST(Window, FewRectanglesNeverDrawTheMask)
{
    Adapter a;
    std::vector<ClipRect> rects(5, ClipRect{0, 0, 1, 1});
    setRects(a, rects);
    UpdateComplexClipping(&a.pipe, true);
    EXPECT_TRUE(fakeadapter::fifo.empty());
}

struct StereoCase {
    const char* name;
    uint32_t windowId;
    uint32_t stereoMode;
    bool on;
    uint32_t offset;
    bool bitSet;
};

class Stereo : public ::testing::TestWithParam<StereoCase> {};

TEST_P(Stereo, SetsWindowTableBit)
{
    const StereoCase& c = GetParam();
    Adapter a;
    a.pipe.windowId = c.windowId;
    a.sarea(sarea::kStereoMode) = c.stereoMode;
    a.reg(c.offset) = c.on ? 0x5 : 0x7;
    SetStereo(&a.pipe, c.on);
    EXPECT_EQ(a.reg(c.offset), c.bitSet ? 0x7u : 0x5u);
    EXPECT_TRUE(fakeadapter::fifo.empty());  // a direct register write
}

INSTANTIATE_TEST_SUITE_P(Window, Stereo,
                         ::testing::Values(StereoCase{"NoWindowUsesEntry0", 31, 0, true, 0x410c, true},
                                           StereoCase{"Window0UsesEntry1", 0, 0, true, 0x411c, true},
                                           StereoCase{"Window30", 30, 0, true, 0x410c + 16 * 31, true},
                                           StereoCase{"Off", 4, 0, false, 0x410c + 16 * 5, false},
                                           StereoCase{"KernelStereoKeepsBitClear", 4, 1, true, 0x410c + 16 * 5,
                                                      false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
