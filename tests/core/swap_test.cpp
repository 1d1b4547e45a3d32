// Buffer swap, glFinish and glFlush on the simulated device: what the
// window table, the FIFO and the kernel module see.
#include <gtest/gtest.h>

#include "queue_fixture.h"

#include "core/chip_status.h"
#include "core/swap.h"
#include "named_packets.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using queuetest::QueueTest;

constexpr uint32_t kRetraceRequest = 0x54;
constexpr uint32_t kStereoRequest = 0x57;

using namedpackets::NamedPacket;
using Named = std::vector<NamedPacket>;

// What the adapter took straight from the FIFO, by register name.
Named fifoPackets()
{
    return namedpackets::namedLog(kxsim::simPackets(), true);
}

// The data words of every FIFO packet of this register and mask, in order.
std::vector<uint32_t> fifoValuesOf(const char* name, uint32_t mask)
{
    std::vector<uint32_t> values;
    for (const NamedPacket& p : fifoPackets())
        if (p.name == name && p.mask == mask && !p.data.empty())
            values.push_back(p.data[0]);
    return values;
}

// A context bound to one drawable of the simulated device: a current stamp
// (no refresh needed), geometry already programmed, and the device record
// and shared area the swap reads its settings from.
class SwapTest : public QueueTest {
protected:
    void bind(uint32_t windowId)
    {
        bindQueue(3);
        stamp = sareaWord(screen.sharedArea, sarea::kStampTable + 8 * 7);
        *stamp = 0x21;
        buffer.stampPointer = stamp;
        buffer.stamp = 0x21;
        buffer.x = 10;
        buffer.y = 20;
        buffer.w = 200;
        buffer.h = 100;
        buffer.windowId = windowId;
        device.settingsFlags = 0;
        screen.devicePrivate = &device;
        pipe.buffer = &buffer;
        pipe.windowId = windowId;
        pipe.geometryStamp = 0x21;
    }
    void setRects(std::vector<ClipRect> r)
    {
        rects = std::move(r);
        buffer.clipRects = rects.data();
        buffer.numClipRects = int(rects.size());
    }
    volatile uint32_t* aperture(uint32_t offset) { return client.port + offset / 4; }
    volatile uint32_t& stereoMode() { return *sareaWord(screen.sharedArea, sarea::kStereoMode); }

    volatile uint32_t* stamp = nullptr;
    DevicePrivate device{};
    XMesaBuffer buffer{};
    std::vector<ClipRect> rects;
};

// --- Flip ----------------------------------------------------------------

struct FlipCase {
    const char* name;
    uint32_t windowId;
    bool eightBit;
    bool stereo;
    uint32_t stereoMode;
    uint32_t before;         // the table word that shows the displayed buffer
    uint32_t after;          // that word after one swap
    bool kernelFlip;         // VSStereo asked instead of writing the table
};

class SwapFlip : public SwapTest, public ::testing::WithParamInterface<FlipCase> {};

TEST_P(SwapFlip, ShowsTheOtherBuffer)
{
    const FlipCase& c = GetParam();
    bind(c.windowId);
    pipe.eightBit = c.eightBit;
    pipe.stereo = c.stereo;
    stereoMode() = c.stereoMode;
    uint32_t e = windowTableIndex(c.windowId);
    uint32_t at = c.eightBit ? aperture::eightBitWindowDisplayed(e) : aperture::windowDisplayed(e);
    *aperture(at) = c.before;
    uint32_t stereoCalls = kxsim::simIoctlCount(kStereoRequest);

    EXPECT_TRUE(_icd_SwapBuffers(gc, nullptr, 0));

    EXPECT_EQ(*aperture(at), c.after);
    EXPECT_EQ(kxsim::simIoctlCount(kStereoRequest) - stereoCalls, c.kernelFlip ? 1u : 0u);
    // The displayed buffer changes only once the adapter is idle: the idle
    // wait's words are all the FIFO sees.
    EXPECT_EQ(fifoPackets(), (Named{{"idle request", 0x0001, {3}}}));
    EXPECT_FALSE(holdsHardwareLock(&pipe));
}

INSTANTIATE_TEST_SUITE_P(
    Sim, SwapFlip,
    ::testing::Values(
        // window id 5 owns entry 6: the word at 0x4108 + 96
        FlipCase{"window5FrontToBack", 5, false, false, 0, 0x0, 0x1, false},
        FlipCase{"window5BackToFrontClearsOtherBits", 5, false, false, 0, 0xfffffff1u, 0x0, false},
        FlipCase{"window0OtherBitsCleared", 0, false, false, 0, 0x80000006u, 0x1, false},
        FlipCase{"window30", 30, false, false, 0, 0x1, 0x0, false},
        FlipCase{"eightBitTogglesBit3OfLowByte", 5, true, false, 0, 0xabcd1200u | 0x35, 0x3d, false},
        FlipCase{"eightBitBackAgain", 2, true, false, 1, 0x8, 0x0, false},
        FlipCase{"stereoKernelFlips", 4, false, true, 1, 0x1, 0x1, true},
        FlipCase{"stereoWithoutKernelModeUsesTable", 4, false, true, 0, 0x1, 0x0, false},
        FlipCase{"monoWindowInKernelStereoModeUsesTable", 4, false, false, 1, 0x0, 0x1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The queue picks its render buffer from the table word at every
// submission: after each swap the next buffer opens with the select word of
// the buffer that is no longer displayed.
TEST_F(SwapTest, NextSubmissionRendersIntoTheHiddenBuffer)
{
    bind(5);
    *aperture(aperture::windowDisplayed(6)) = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(_icd_SwapBuffers(gc, nullptr, 0));
        packet(2);
        rout_Flush(gc);
    }
    EXPECT_EQ(fifoValuesOf("draw buffer select", 0x80), (std::vector<uint32_t>{0x10000000u, 0, 0x10000000u}));
    EXPECT_EQ(fetched(), 3u);
}

TEST_F(SwapTest, StereoKernelFlipSelectsTheKernelsBuffer)
{
    bind(4);
    pipe.stereo = 1;
    stereoMode() = 1;
    uint32_t before = kxsim::simIoctlCount(0x58);
    ASSERT_TRUE(_icd_SwapBuffers(gc, nullptr, 0));
    packet(2);
    rout_Flush(gc);
    EXPECT_EQ(kxsim::simIoctlCount(0x58) - before, 1u);
    EXPECT_EQ(pipe.lastFrameBit, 1u);
    EXPECT_TRUE(fifoValuesOf("draw buffer select", 0x80).empty());
}

// --- Blit ----------------------------------------------------------------

struct BlitCase {
    bool eightBit;
    std::vector<ClipRect> rects;
};

class SwapBlit : public SwapTest, public ::testing::WithParamInterface<BlitCase> {};

TEST_P(SwapBlit, FixedFramesAroundOneRectanglePerClipRect)
{
    const BlitCase& c = GetParam();
    bind(31);
    pipe.eightBit = c.eightBit;
    setRects(c.rects);
    uint32_t table = *aperture(aperture::windowDisplayed(0));

    EXPECT_TRUE(_icd_SwapBuffers(nullptr, &pipe, 0));

    // The frames set the blit up and put the state back; between them one
    // blit packet per clip rectangle.
    Named expected;
    if (c.eightBit)
        expected = {{"blit mode", 0x01, {1}},
                    {"pixel format", 0xaf, {0xc0003108}},
                    {"dither", 0x7c, {0x00c00800}},
                    {"overlay index write mask", 0xc0, {0xff000000}},
                    {"colour write mask", 0xff, {0}},
                    {"current colour", 0xff, {0}},
                    {"draw buffer select", 0x78, {0}},
                    {"raster plane control", 0xff, {0}},
                    {"read buffer select", 0x01, {7}},
                    {"draw buffer select (eight-bit)", 0x60, {0x01000000}}};
    else
        expected = {{"draw buffer select", 0xf8, {0x01000000}}, {"read buffer select", 0x01, {3}}};
    for (const ClipRect& r : c.rects) {
        uint32_t origin = uint32_t(r.x1) << 16 | r.y1;
        expected.push_back({"blit", 0xe0, {origin, origin, uint32_t(r.x2 - r.x1) << 16 | uint32_t(r.y2 - r.y1)}});
    }
    if (c.eightBit)
        expected.insert(expected.end(), {{"pixel format", 0xaf, {0xf20}},
                                         {"blit mode", 0x01, {2}},
                                         {"dither", 0xff, {0x88800}},
                                         {"overlay index write mask", 0xc0, {0}},
                                         {"colour write mask", 0xff, {0xffffffff}},
                                         {"draw buffer select (eight-bit)", 0x60, {0}},
                                         {"current colour", 0xff, {0xffffffff}}});
    else
        expected.push_back({"sync", 0xff, {0}});
    EXPECT_EQ(fifoPackets(), expected);
    EXPECT_EQ(*aperture(aperture::windowDisplayed(0)), table) << "a blit leaves the window table alone";
    EXPECT_FALSE(holdsHardwareLock(&pipe));
}

INSTANTIATE_TEST_SUITE_P(
    Sim, SwapBlit,
    ::testing::Values(BlitCase{false, {}}, BlitCase{false, {{10, 20, 210, 120}}},
                      BlitCase{false, {{0, 0, 64, 32}, {64, 0, 128, 16}, {1200, 1000, 1280, 1024}}},
                      BlitCase{true, {}}, BlitCase{true, {{5, 6, 7, 9}, {300, 400, 301, 401}}}),
    [](const auto& info) {
        return std::string(info.param.eightBit ? "eightBit" : "trueColour") + std::to_string(info.param.rects.size()) +
               "rects";
    });

// --- Which swaps happen, and retrace ----------------------------------------

struct SwapCallCase {
    const char* name;
    bool withContext;
    uint32_t windowId;
    bool atRetrace;
    int forceSwap;
    bool result;
    uint32_t retraceCalls;
    bool flipped;   // the window table changed
    bool blitted;   // the FIFO carried the blit
};

class SwapCall : public SwapTest, public ::testing::WithParamInterface<SwapCallCase> {};

TEST_P(SwapCall, ResultRetraceAndWhatReachedTheAdapter)
{
    const SwapCallCase& c = GetParam();
    bind(c.windowId);
    device.settingsFlags = c.atRetrace ? 0xff01u : 0xff00u;
    setRects({{0, 0, 8, 8}});
    uint32_t at = aperture::windowDisplayed(windowTableIndex(c.windowId));
    *aperture(at) = 0;
    uint32_t retrace = kxsim::simIoctlCount(kRetraceRequest);

    EXPECT_EQ(_icd_SwapBuffers(c.withContext ? gc : nullptr, c.withContext ? nullptr : &pipe, c.forceSwap), c.result);

    EXPECT_EQ(kxsim::simIoctlCount(kRetraceRequest) - retrace, c.retraceCalls);
    EXPECT_EQ(*aperture(at), c.flipped ? 1u : 0u);
    Named sent = fifoPackets();
    bool blitted = std::any_of(sent.begin(), sent.end(), [](const NamedPacket& p) { return p.name == "blit"; });
    EXPECT_EQ(blitted, c.blitted);
    if (!c.result) {
        EXPECT_TRUE(sent.empty()) << "nothing done touches the adapter";
    }
    EXPECT_FALSE(holdsHardwareLock(&pipe));
}

INSTANTIATE_TEST_SUITE_P(
    Sim, SwapCall,
    ::testing::Values(SwapCallCase{"contextWindow", true, 5, false, 0, true, 0, true, false},
                      SwapCallCase{"contextWindowAtRetrace", true, 5, true, 0, true, 1, true, false},
                      SwapCallCase{"contextNoWindowId", true, 31, false, 0, false, 0, false, false},
                      SwapCallCase{"contextNoWindowIdAtRetrace", true, 31, true, 1, false, 0, false, false},
                      SwapCallCase{"bindingWindowFlips", false, 5, false, 0, true, 0, true, false},
                      SwapCallCase{"bindingNoWindowBlits", false, 31, false, 0, true, 0, false, true},
                      SwapCallCase{"bindingAtRetraceNotForced", false, 5, true, 0, false, 0, false, false},
                      SwapCallCase{"bindingAtRetraceForced", false, 5, true, 1, true, 1, true, false},
                      SwapCallCase{"bindingBlitAtRetraceForced", false, 31, true, 1, true, 1, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A current context reprograms a window whose geometry changed before it
// flips; a temporary binding does not program the window at all.
TEST_F(SwapTest, OnlyASwapWithAContextProgramsTheWindow)
{
    bind(5);
    pipe.geometryStamp = 0x20;
    ASSERT_TRUE(_icd_SwapBuffers(nullptr, &pipe, 0));
    EXPECT_EQ(kxsim::simRegister(StateRegisterPacket, statereg::WindowSize), 0u);
    EXPECT_EQ(pipe.geometryStamp, 0x20u);
    ASSERT_TRUE(_icd_SwapBuffers(gc, nullptr, 0));
    EXPECT_EQ(kxsim::simRegister(StateRegisterPacket, statereg::WindowSize), uint32_t(200) << 16 | 100);
    EXPECT_EQ(pipe.geometryStamp, 0x21u);
}

TEST_F(SwapTest, NoContextAndNoBindingDoesNothing)
{
    bind(5);
    EXPECT_FALSE(_icd_SwapBuffers(nullptr, nullptr, 1));
    EXPECT_TRUE(fifoPackets().empty());
}

// Discard mode: every form of the call answers true and nothing is asked of
// the kernel or written to the adapter.
class SwapDiscard : public SwapTest, public ::testing::WithParamInterface<SwapCallCase> {};

TEST_P(SwapDiscard, ReturnsAtOnce)
{
    const SwapCallCase& c = GetParam();
    bind(c.windowId);
    device.settingsFlags = c.atRetrace ? 1u : 0u;
    GlobalConfiguration.discardRasterStream = 1;
    uint32_t at = aperture::windowDisplayed(windowTableIndex(c.windowId));
    *aperture(at) = 0;
    uint32_t retrace = kxsim::simIoctlCount(kRetraceRequest);

    EXPECT_TRUE(_icd_SwapBuffers(c.withContext ? gc : nullptr, c.withContext ? nullptr : &pipe, c.forceSwap));

    EXPECT_EQ(kxsim::simIoctlCount(kRetraceRequest), retrace);
    EXPECT_EQ(*aperture(at), 0u);
    EXPECT_TRUE(fifoPackets().empty());
    EXPECT_FALSE(holdsHardwareLock(&pipe));
}

INSTANTIATE_TEST_SUITE_P(Sim, SwapDiscard,
                         ::testing::Values(SwapCallCase{"contextWindow", true, 5, true, 0, true, 0, false, false},
                                           SwapCallCase{"contextNoWindowId", true, 31, false, 0, true, 0, false, false},
                                           SwapCallCase{"bindingAtRetrace", false, 5, true, 0, true, 0, false, false},
                                           SwapCallCase{"bindingBlit", false, 31, false, 1, true, 0, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SwapInterval, FixedAnswers)
{
    EXPECT_EQ(out_GlSwapIntervalEXT(1), 0);
    EXPECT_EQ(out_WglSwapIntervalEXT(2), 0);
    EXPECT_EQ(out_GlGetSwapIntervalEXT(), 1);
    EXPECT_EQ(out_WglGetSwapIntervalEXT(), 1);
    EXPECT_EQ(out_GlxSwapIntervalSGI(0), 5);
    EXPECT_EQ(out_GlxGetSwapIntervalSGI(), 5);
}

// --- Finish and Flush ------------------------------------------------------

struct SyncCase {
    const char* name;
    void (*call)(GLContext*);
    bool submits;
};

const SyncCase kSyncCases[] = {
    {"routFinish", rout_Finish, true},
    {"routFlush", rout_Flush, true},
    {"outFinish", out_Finish, false},
    {"outFlush", out_Flush, false},
};

class SyncCall : public SwapTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(SyncCall, SendsTheBufferAndLeavesAFreshOne)
{
    const SyncCase& c = GetParam();
    bind(5);
    packet(3);
    c.call(gc);
    EXPECT_EQ(gc->bind.error, GLenum(0));
    ASSERT_NE(gc->cmd.currentBuffer, nullptr);
    if (c.submits) {
        EXPECT_EQ(fetched(), 1u);
        EXPECT_EQ(gc->cmd.writePointer, gc->cmd.currentBuffer->start);
        EXPECT_EQ(pending(), 0u);
    } else {
        EXPECT_EQ(fetched(), 0u);
        EXPECT_EQ(dataOffset(), 3u);
    }
}

TEST_P(SyncCall, InsideBeginEndOnlyRecordsTheError)
{
    const SyncCase& c = GetParam();
    bind(5);
    packet(3);
    gc->beginEnd.beginMode = GL_TRIANGLES;
    gc->beginEnd.flushCounter = 0;
    c.call(gc);
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_OPERATION));
    gc->bind.error = GL_OUT_OF_MEMORY;
    c.call(gc);
    EXPECT_EQ(gc->bind.error, GLenum(GL_OUT_OF_MEMORY)) << "a pending error is kept";
    EXPECT_EQ(fetched(), 0u);
    EXPECT_EQ(dataOffset(), 3u);
    EXPECT_TRUE(fifoPackets().empty());
}

INSTANTIATE_TEST_SUITE_P(Sim, SyncCall, ::testing::ValuesIn(kSyncCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With fetches held in flight, glFinish and glFlush both return while the
// adapter still has the buffer: they submit and claim, they do not wait for
// the commands to run.
TEST_F(SwapTest, FinishAndFlushDoNotWaitForTheAdapter)
{
    bind(5);
    kxsim::simSetKnob(kxsim::Knob::Hold, true);
    for (void (*call)(GLContext*) : {rout_Flush, rout_Finish}) {
        packet(3);
        UQBuffer* sent = gc->cmd.currentBuffer;
        call(gc);
        EXPECT_EQ(kxsim::simInFlight(), 1u);
        EXPECT_NE(gc->cmd.currentBuffer, sent) << "a free buffer of the ring is current";
        EXPECT_EQ(gc->cmd.writePointer, gc->cmd.currentBuffer->start);
        kxsim::simRelease();
    }
    EXPECT_EQ(fetched(), 2u);
}

class SyncEmpty : public SwapTest, public ::testing::WithParamInterface<SyncCase> {};

// A discarded stream never reaches the adapter, so there is nothing to
// wait for: not even the idle wait's own FIFO words go out.
TEST_P(SyncEmpty, DiscardModeTouchesNoAdapter)
{
    bind(5);
    // A context made in discard mode has no queue to submit to.
    GlobalConfiguration.discardRasterStream = 1;
    gc->cmd.queue = nullptr;
    packet(3);
    GetParam().call(gc);
    EXPECT_EQ(fetched(), 0u);
    EXPECT_TRUE(fifoPackets().empty());
    EXPECT_EQ(gc->cmd.writePointer, gc->cmd.currentBuffer->start);
}

// An empty buffer with nothing pending: no buffer is fetched, and the
// context still has a buffer to write into.
TEST_P(SyncEmpty, NothingWrittenFetchesNothing)
{
    bind(5);
    GetParam().call(gc);
    EXPECT_EQ(fetched(), 0u);
    EXPECT_TRUE(fifoPackets().empty()) << "no FIFO word at all";
    ASSERT_NE(gc->cmd.currentBuffer, nullptr);
    EXPECT_EQ(gc->cmd.writePointer, gc->cmd.currentBuffer->start);
}

INSTANTIATE_TEST_SUITE_P(Sim, SyncEmpty, ::testing::ValuesIn(kSyncCases, kSyncCases + 2),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
