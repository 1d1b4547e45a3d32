// Window origin, size and clipping programmed straight into the FIFO, the
// clip mask for complex clipping, and the window-table stereo bit.
#include <gtest/gtest.h>

#include "adapter_fixture.h"
#include "core/window.h"
#include "named_packets.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using fakeadapter::Adapter;
using namedpackets::NamedPacket;
using Named = std::vector<NamedPacket>;
using Words = std::vector<uint32_t>;

// What the driver sent to the FIFO, by register name.
Named sent()
{
    // Names the whole capture, and fakeadapter::fifo is shared by the tests, so a test that checks
    // a second step has to clear it first or the earlier packets show up again.
    return namedpackets::namedWords(fakeadapter::fifo);
}

// Hands the driver a pointer into the caller's vector. The vector must outlive each driver call
// and must not grow in between, or clipRects dangles.
void setRects(Adapter& a, std::vector<ClipRect>& rects)
{
    a.buffer.numClipRects = int(rects.size());
    a.buffer.clipRects = rects.data();
}

// The origin word carries the bottom row, not the top one: y 100 and h 200 give 299, so x 10 makes
// 0x000a012b. The casts to 16 bits keep a negative x from spilling out of its half.
Named originAndSize(int x, int y, int w, int h)
{
    return {{"window origin", 0xff, {uint32_t(uint16_t(x)) << 16 | uint16_t(y + h - 1)}},
            {"window size", 0xff, {uint32_t(uint16_t(w)) << 16 | uint16_t(h)}}};
}

// The sync pair that ends a clip programming step.
const Named kClipSync = {{"sync begin", 0xff, {0}}, {"sync", 0xff, {0}}};

Named concat(std::initializer_list<Named> parts)
{
    Named all;
    for (const Named& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Builds on the driver's own packing helpers, so it proves nothing about them.
// ClipRectangleWordsTakeUnsignedHalves pins those against literal values.
Words rectWords(const std::vector<ClipRect>& rects)
{
    Words w;
    for (const ClipRect& r : rects) {
        w.push_back(clipWordTopLeft(r.x1, r.y1));
        w.push_back(clipWordBottomRight(r.x2, r.y2));
    }
    return w;
}

struct ClipCase {
    // With n rectangles the packet has 2n + 1 data words, the selector and two corners for each
    // rectangle.
    int n;
    // e is the expected packet mask, one bit for each data word: two rectangles make five words
    // and 0x1f. g is the expected selector word, with 2n low bits set, so 0xf for two. No
    // rectangles is the exception, with 0x20003 and no corners after it.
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
    Words clip = {c.g};
    for (int i = 0; i < c.n; ++i) {
        // The offsets differ by field, so a swapped coordinate or a repeated rectangle changes the
        // words. For i = 1 the corners are 11,102 and 51,121, which pack to 0x000b0066 and
        // 0x00320078.
        ClipRect r{uint16_t(10 + i), uint16_t(100 + 2 * i), uint16_t(50 + i), uint16_t(120 + i)};
        rects.push_back(r);
        clip.push_back(uint32_t(r.x1) << 16 | r.y1);
        // x2 and y2 lie one past the rectangle while the register wants the last pixel inside,
        // hence the subtraction. It is spelled out here so that the expectation does not lean on
        // the driver's helpers.
        clip.push_back(uint32_t(r.x2 - 1) << 16 | uint32_t(r.y2 - 1));
    }
    setRects(a, rects);
    // Starts as if the clip mask were in use, so that both the fragment enable write of 0 and the
    // cleared field below are real changes.
    a.pipe.complexClip = 1;
    UpdateWinGeom(&a.pipe);
    // The register block's mask enables the rectangles that follow its
    // selector word; the clip mask is switched off.
    EXPECT_EQ(sent(), concat({{{"window clip rectangles", c.e, clip}},
                              kClipSync,
                              {{"fragment enable", 0x02, {0}}},
                              originAndSize(10, 100, 300, 200)}));
    EXPECT_EQ(a.pipe.complexClip, 0);
}

// Five is the last count that goes through the register block; SixRectanglesDrawTheClipMaskOnce
// covers the first one that does not.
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
    Named all = sent();
    // Stops the test here if fewer than two packets came out, since end() - 2 would then point
    // before the start.
    ASSERT_GE(all.size(), 2u);
    // The clip packets come first and are not the subject here, so only the last two are compared.
    // An x of -2 becomes 0xfffe, and a width of 70000 keeps its low half, 0x1170.
    EXPECT_EQ(Named(all.end() - 2, all.end()),
              (Named{{"window origin", 0xff, {0xfffe0000u | 299}},
                     {"window size", 0xff, {uint32_t(70000 & 0xffff) << 16 | 200}}}));
}

TEST(Window, ClipRectangleWordsTakeUnsignedHalves)
{
    EXPECT_EQ(clipWordTopLeft(3, 4), 0x00030004u);
    // The bottom right corner is exclusive, so 640 and 480 become 639 (0x27f) and 479 (0x1df).
    EXPECT_EQ(clipWordBottomRight(640, 480), 0x027f01dfu);
    // Zero minus one wraps within each half on its own; the lower half must not borrow from the
    // upper.
    EXPECT_EQ(clipWordBottomRight(0, 0), 0xffffffffu);
}

// Six rectangles and more go into the chip's clip mask: idle, the window
// registers set for the whole screen, the mask cleared and the window's
// rectangles marked, then the saved registers put back from their
// read-back values and the mask test switched on.
Named complexClipPackets(Adapter& a, const std::vector<ClipRect>& rects)
{
    // Last column and last row of the screen, packed like a bottom right corner. The same word
    // serves as window size, clip corner and fill corner.
    uint32_t s = uint32_t(a.screen.fbWidth - 1) << 16 | uint32_t(a.screen.fbHeight - 1);
    // A fill starts with its rectangle count, then two words for each rectangle, so six rectangles
    // make 13 words. The packet mask stays 0x07 however many follow.
    Words marked = {uint32_t(rects.size())};
    Words r = rectWords(rects);
    marked.insert(marked.end(), r.begin(), r.end());
    // Order matters throughout. The first fill writes 0 over the whole screen and the second
    // writes 0x11111111 over the window's rectangles only, so the clip must already be the single
    // full-screen rectangle, the same 0x7 and 3 form as ClipCase with n = 1.
    Named mask = concat({{{"idle request", 0x01, {3}}},
                         kClipSync,
                         {{"window origin", 0xff, {0}},
                          {"window size", 0xff, {s}},
                          {"fragment enable", 0xef, {0}},
                          {"texture control", 0xc0, {0}},
                          {"texture unit 0 control", 0x80, {0}},
                          {"texture unit 1 control", 0x80, {0}},
                          {"scissor enable", 0x01, {0}},
                          {"pixel format", 0xaf, {0x3f20}},
                          {"pixel placement", 0xff, {0x074787c7}},
                          {"window clip rectangles", 0x07, {3, 0, s}},
                          {"draw buffer select", 0x78, {0}},
                          {"raster plane control", 0xff, {0x10}},
                          {"overlay index write mask", 0xc0, {0xf0000000}},
                          {"dither", 0xff, {0x00400800}},
                          {"current colour", 0xff, {0}},
                          {"rectangle fill", 0x07, {1, 0, s}},
                          {"current colour", 0xff, {0x11111111}},
                          {"rectangle fill", 0x07, marked}},
                         kClipSync});
    // Each entry pairs a packet mask with the register number whose read-back slot supplies the
    // value. Fragment enable is restored with 0xed, not the 0xef it was cleared with: bit 0x02 is
    // left to the separate write that follows. The clip rectangles are not in the list and so are
    // not put back.
    const struct {
        const char* name;
        uint32_t reg, mask;
    } saved[14] = {{"window origin", 0xbb, 0xff},
                   {"window size", 0xc0, 0xff},
                   {"fragment enable", 0x20, 0xed},
                   {"texture control", 0x2f, 0xc0},
                   {"texture unit 0 control", 0x62, 0x80},
                   {"texture unit 1 control", 0x72, 0x80},
                   {"scissor enable", 0xbc, 0x01},
                   {"pixel format", 0x40, 0xaf},
                   {"pixel placement", 0x42, 0xff},
                   {"draw buffer select", 0x26, 0x78},
                   {"raster plane control", 0x28, 0xff},
                   {"overlay index write mask", 0x2d, 0xc0},
                   {"dither", 0x25, 0xff},
                   {"current colour", 0x01, 0xff}};
    // The value carries the register number, so window size must come back as 0xabc000c0 and a
    // read from the wrong slot is noticed.
    for (const auto& r : saved)
        mask.push_back({r.name, r.mask, {0xabc00000u + r.reg}});  // what the read-back window held
    // Follows the restores, so the mask test comes on only after drawing into the mask is over.
    // The register path sends the same 0x02 write with 0 to turn it off.
    mask.push_back({"fragment enable", 0x02, {0x10}});
    mask.push_back({"clip mask test", 0xf0, {0x10f00000}});
    return mask;
}

TEST(Window, SixRectanglesDrawTheClipMaskOnce)
{
    Adapter a;
    // Gives every read-back slot a distinct value; the slots are four bytes apart.
    // complexClipPackets expects these same values.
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
    EXPECT_EQ(sent(), concat({complexClipPackets(a, rects), originAndSize(1, 2, 3, 4)}));
    // The draw leaves two marks, this field and the owner word in the shared area. The steps below
    // show that the owner word decides whether an unforced call draws again.
    EXPECT_EQ(a.pipe.complexClip, 1);
    EXPECT_EQ(a.sarea(sarea::kClipMaskOwner), 5u);

    // The mask is this context's: an unforced redraw writes nothing.
    fakeadapter::fifo.clear();
    UpdateComplexClipping(&a.pipe, false);
    EXPECT_TRUE(fakeadapter::fifo.empty());
    // Another context drew it meanwhile: redrawn.
    a.sarea(sarea::kClipMaskOwner) = 9;
    UpdateComplexClipping(&a.pipe, false);
    // Called directly, the function sends just the mask packets; the origin and size seen earlier
    // are added by UpdateWinGeom.
    EXPECT_EQ(sent(), complexClipPackets(a, rects));
    EXPECT_EQ(a.sarea(sarea::kClipMaskOwner), 5u);
}

// Five rectangles are the upper limit of the register path, so even a forced call must write
// nothing.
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
    // Window n uses the word at 0x410c + 16 * (n + 1), so window 0 lands on 0x411c. Id 31 stands
    // for no window and falls back to entry 0.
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
    // Starts with bit 0x2 opposite to the request, so doing nothing fails the plain on and off
    // cases. The bits of 0x5 are set in both values and must survive.
    a.reg(c.offset) = c.on ? 0x5 : 0x7;
    SetStereo(&a.pipe, c.on);
    EXPECT_EQ(a.reg(c.offset), c.bitSet ? 0x7u : 0x5u);
    EXPECT_TRUE(fakeadapter::fifo.empty());  // a direct register write
}

// In the last case stereo is requested while the shared mode word is 1, and the bit must stay as
// it was, clear.
INSTANTIATE_TEST_SUITE_P(Window, Stereo,
                         ::testing::Values(StereoCase{"NoWindowUsesEntry0", 31, 0, true, 0x410c, true},
                                           StereoCase{"Window0UsesEntry1", 0, 0, true, 0x411c, true},
                                           StereoCase{"Window30", 30, 0, true, 0x410c + 16 * 31, true},
                                           StereoCase{"Off", 4, 0, false, 0x410c + 16 * 5, false},
                                           StereoCase{"KernelStereoKeepsBitClear", 4, 1, true, 0x410c + 16 * 5,
                                                      false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The render-buffer select that opens a submission waits for FIFO room
// like every other FIFO write, in each of its forms: with one entry free
// the call cannot return before the adapter makes room.
struct SelectWaitCase {
    const char* name;
    bool eightBit, stereo;
    uint32_t tableOffset;  // the window-table word that shows the displayed buffer
    uint32_t tableValue;
    NamedPacket sent;
};

class SelectWaits : public ::testing::TestWithParam<SelectWaitCase> {};

TEST_P(SelectWaits, ForRoomInTheFifo)
{
    const SelectWaitCase& c = GetParam();
    Adapter a;
    a.sarea(sarea::kClock) = 1000000;  // no hang diagnosis during the wait
    a.pipe.eightBit = c.eightBit;
    a.pipe.stereo = c.stereo;
    a.reg(c.tableOffset) = c.tableValue;
    // One entry is free, but the select is a header and a data word, so it cannot fit yet.
    a.reg(aperture::kFifoFree) = 16 + 1;
    std::atomic<bool> roomMade{false};
    std::thread adapter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // The flag is set before the count is raised. The other way round, the call could see the
        // room, return and read the flag while it is still false.
        roomMade = true;
        __atomic_store_n(&a.aperture[aperture::kFifoFree / 4], 16 + 64, __ATOMIC_RELEASE);
    });
    SelectRenderBuffer(&a.pipe);
    // A non-fatal check on purpose: an ASSERT would return before the join, and destroying a
    // joinable std::thread terminates the program. The thread also writes into the adapter, which
    // must still exist.
    EXPECT_TRUE(roomMade.load()) << "the select words went out without room";
    adapter.join();
    EXPECT_EQ(sent(), Named{c.sent});
}

// The same table word, 0x4108, gives different selects by mode and value. The eight-bit form looks
// at another word, 0x430c, and goes out under its own register.
INSTANTIATE_TEST_SUITE_P(
    Window, SelectWaits,
    ::testing::Values(
        SelectWaitCase{"plain", false, false, 0x4108, 1, {"draw buffer select", 0x80, {0x10000000}}},
        SelectWaitCase{"eightBit", true, false, 0x430c, 8, {"draw buffer select (eight-bit)", 0x80, {0x30000000}}},
        SelectWaitCase{"stereo", false, true, 0x4108, 0, {"draw buffer select", 0x80, {0x20000000}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
