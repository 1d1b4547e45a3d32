// The adapter on the driver's own streams: the FIFO sequences of window
// programming, complex clipping, frame selection, swap blits, idle and
// reset, and command buffers of immediate-mode packets.  Registers are
// checked strictly: every register these streams write must be known.
#include <gtest/gtest.h>

#include <bit>
#include <functional>

#include "control/sim_fixture.h"
#include "sim_client.h"

namespace kxsim::test {
namespace {

// Packets and registers carry raw 32-bit words, so a float is sent and compared by its bit
// pattern: f(1) is 0x3f800000, not 1.
uint32_t f(float v) { return std::bit_cast<uint32_t>(v); }

// One stream and what it must leave behind. The check runs after the words are handed over and
// reads the simulator's registers, counters or primitives.
struct StreamCase {
    const char* name;
    bool fifo;  // written to the FIFO port, else fetched from a buffer
    std::vector<uint32_t> words;
    std::function<void()> check;
};

class StreamTest : public SimDeviceTest, public ::testing::WithParamInterface<StreamCase> {
protected:
    // The base fixture comes up first. The lock is taken before the alloc and held until TearDown,
    // so the test body writes its words under it. A failed open ends SetUp here, and gtest then
    // skips the body.
    void SetUp() override
    {
        SimDeviceTest::SetUp();
        ASSERT_TRUE(client.open());
        client.lock();
        bufs = client.alloc(1);
    }
    void TearDown() override
    {
        client.unlock();
        client.free(bufs);
        client.close();
        SimDeviceTest::TearDown();
    }
    Client client;
    Buffers bufs;
};

TEST_P(StreamTest, IsAcceptedAndExecuted)
{
    ASSERT_TRUE(simKnob(Knob::StrictRegisters));
    const StreamCase& c = GetParam();
    if (c.fifo) {
        for (uint32_t w : c.words)
            korvexSimPortWrite(client.port, w);
    } else {
        // The buffered route also reads a status, which must be 0 for the stream's length in
        // bytes: the two words of TraceExample give 8.
        client.submit(bufs, 0, c.words);
        EXPECT_EQ(client.status(bufs, 0, uint32_t(c.words.size() * 4)), 0u);
    }
    c.check();
}

// Window rectangles of the examples: corners x << 16 | y.
constexpr uint32_t kR1a = (10u << 16) | 20, kR1b = (110u << 16) | 70, kR2a = (200u << 16) | 20,
                   kR2b = (260u << 16) | 90;
constexpr uint32_t kScreen = (1279u << 16) | 1023;

// Builds register setup, a fill of the whole screen, a fill of n rectangles and the restore of the
// registers. A fill packet 0x65000007 is followed by a count and two corner words per rectangle,
// so n must match the pairs pushed below, or headers would be taken for corners.
std::vector<uint32_t> complexClip(uint32_t n)
{
    std::vector<uint32_t> w = {0xef6100ff, 0, 0xef6000ff, 0,
                               0xe0bb00ff, 0, 0xe0c000ff, kScreen, 0xe02000ef, 0, 0xe02f00c0, 0, 0xe0620080, 0,
                               0xe0720080, 0, 0xe0bc0001, 0, 0xe04000af, 0x3f20, 0xe04200ff, 0x074787c7,
                               0x80b00007, 3, 0, kScreen, 0xe0260078, 0, 0xe02800ff, 0x10, 0xe02d00c0, 0xf0000000,
                               0xe02500ff, 0x00400800, 0xe00100ff, 0, 0x65000007, 1, 0, kScreen, 0xe00100ff,
                               0x11111111, 0x65000007, n};
    // Rectangle i runs from (10i, i) to (10i + 5, i + 3): for i = 6, from (60, 6) to (65, 9).
    for (uint32_t i = 0; i < n; ++i) {
        w.push_back((i * 10) << 16 | i);
        w.push_back((i * 10 + 5) << 16 | (i + 3));
    }
    for (uint32_t x : {0xef6100ffu, 0u, 0xef6000ffu, 0u})
        w.push_back(x);
    // The saved registers come back with their restore masks.
    const uint32_t saved[14][2] = {{0xbb, 0xff}, {0xc0, 0xff}, {0x20, 0xed}, {0x2f, 0xc0}, {0x62, 0x80},
                                   {0x72, 0x80}, {0xbc, 0x01}, {0x40, 0xaf}, {0x42, 0xff}, {0x26, 0x78},
                                   {0x28, 0xff}, {0x2d, 0xc0}, {0x25, 0xff}, {0x01, 0xff}};
    // Each value is 0x100 plus the register number, so the first pair is 0xe0bb00ff, 0x1bb.
    // Register 0x20 was set with mask 0xef but comes back with 0xed; the bit 1 left out follows
    // below as 0xe0200002.
    for (const auto& s : saved) {
        w.push_back(0xe0000000u | s[0] << 16 | s[1]);
        w.push_back(0x100 + s[0]);
    }
    for (uint32_t x : {0xe0200002u, 0x10u, 0xe02e00f0u, 0x10f00000u})
        w.push_back(x);
    return w;
}

// An 0xe0 header names a register and a mask, and one value follows; each mask bit passes four
// bits of it. In 0x80b and 0x30 headers the mask tells which words follow, one per set bit, so
// 0x80b0001f takes five. A word too many or too few would shift the rest of the stream.
INSTANTIATE_TEST_SUITE_P(
    Streams, StreamTest,
    ::testing::Values(
        StreamCase{"WindowWithTwoRectangles",
                   true,
                   {0x80b0001f, 0xf, kR1a, kR1b, kR2a, kR2b, 0xef6100ff, 0, 0xef6000ff, 0, 0xe0200002, 0,
                    0xe0bb00ff, (10u << 16) | (20 + 70 - 1), 0xe0c000ff, (250u << 16) | 70},
                   [] {
                       EXPECT_EQ(simBankRegister(8, 0xb0, 0), 0xfu);
                       EXPECT_EQ(simBankRegister(8, 0xb0, 4), kR2b);
                       EXPECT_EQ(simRegister(0xE, 0xbb), (10u << 16) | 89);
                       EXPECT_EQ(simRegister(0xE, 0xc0), (250u << 16) | 70);
                   }},
        StreamCase{"WindowWithoutRectangles",
                   true,
                   {0x80b00001, 0x20003, 0xef6100ff, 0, 0xef6000ff, 0, 0xe0200002, 0},
                   [] { EXPECT_EQ(simBankRegister(8, 0xb0, 0), 0x20003u); }},
        StreamCase{"ComplexClippingOfSevenRectangles", true, complexClip(7),
                   [] {
                       // One fill for the whole screen and one for the seven rectangles: the count
                       // goes by packet, not by rectangle.
                       EXPECT_EQ(simCounters().fills, 2u);
                       EXPECT_EQ(simRegister(0xE, 0xbb), 0x100u + 0xbb) << "restored";
                       // Mask 0xf0 passes only the upper 16 bits, hence the 0xffff0000.
                       EXPECT_EQ(simRegister(0xE, 0x2e), 0x10f00000u & 0xffff0000u);
                   }},
        StreamCase{"FrameSelectOfAnEightBitWindow",
                   true,
                   {0xe0270080, 0x30000000},
                   [] { EXPECT_EQ(simRegister(0xE, 0x27), 0x30000000u); }},
        StreamCase{"IdleRequest", true, {0xe0c10001, 3}, [] { EXPECT_EQ(simCounters().idleRequests, 1u); }},
        StreamCase{"SwapBlitOfTwoRectangles",
                   true,
                   {0xe02600f8, 0x01000000, 0xe02a0001, 3, 0xa00000e0, kR1a, kR1a, (100u << 16) | 50, 0xa00000e0,
                    kR2a, kR2a, (60u << 16) | 70, 0xef6000ff, 0},
                   [] {
                       // Each 0xa00000e0 packet is one blit: the same corner twice, then width and
                       // height. The first rectangle gives 110 - 10 = 100 by 70 - 20 = 50.
                       EXPECT_EQ(simCounters().blits, 2u);
                       EXPECT_EQ(simRegister(0xE, 0x2a), 3u);
                   }},
        StreamCase{"EightBitSwapBlit",
                   true,
                   {0xe0090001, 1, 0xe04000af, 0xc0003108, 0xe025007c, 0x00c00800, 0xe02d00c0, 0xff000000,
                    0xe02b00ff, 0, 0xe00100ff, 0, 0xe0260078, 0, 0xe02800ff, 0, 0xe02a0001, 7, 0xe0270060,
                    0x01000000, 0xa00000e0, kR1a, kR1a, (100u << 16) | 50, 0xe04000af, 0xf20, 0xe0090001, 2,
                    0xe02500ff, 0x88800, 0xe02d00c0, 0, 0xe02b00ff, 0xffffffff, 0xe0270060, 0, 0xe00100ff,
                    0xffffffff},
                   [] {
                       // Register 0x09 is 1 ahead of the blit and 2 after it, and 0x2b goes from 0
                       // to 0xffffffff, so these two checks see the closing writes.
                       EXPECT_EQ(simRegister(0xE, 0x09), 2u);
                       EXPECT_EQ(simRegister(0xE, 0x2b), 0xffffffffu);
                   }},
        StreamCase{"TraceExample", false, {0xEF600000, 0}, [] { EXPECT_EQ(simCounters().syncs, 1u); }},
        StreamCase{"FullVertexWithTexturesNormalAndPendingColour",
                   false,
                   {0x22000001, 0xCC0, 0x3000FCEF, f(1), f(2), f(3), f(4), f(5), f(6), f(7), f(0.1f), f(0.2f),
                    f(0.3f), f(0), f(0), f(1), 0x22200001, 0},
                   [] {
                       std::vector<SimPrimitive> p = simPrimitives();
                       ASSERT_EQ(p.size(), 1u);
                       EXPECT_EQ(p[0].opcode, 0xCC0u);
                       ASSERT_EQ(p[0].vertices.size(), 1u);
                       // Bit n of the mask fills vertex word n. Mask 0xFCEF has bits 0 to 3, 5 to
                       // 7 and 10 to 15, thirteen for the thirteen floats. Bit 4 is clear, so f(4)
                       // lands in word 3 and f(5) in word 5.
                       const uint32_t* v = p[0].vertices[0].words;
                       EXPECT_EQ(v[3], f(4)) << "w";
                       EXPECT_EQ(v[7], f(7)) << "r of unit 0";
                       EXPECT_EQ(v[10], f(0.1f)) << "red after the texture coordinates";
                       EXPECT_EQ(v[15], f(1)) << "normal z last";
                       // The vertex's attributes also stay behind in the attribute banks: word 7
                       // is register 2 of bank 0x030, word 15 register 2 of bank 0x010.
                       EXPECT_EQ(simBankRegister(3, 0x030, 2), f(7));
                       EXPECT_EQ(simBankRegister(3, 0x010, 2), f(1));
                   }},
        StreamCase{"AlphaComesBeforeRed",
                   false,
                   {0x22000001, 0xCC0, 0x30001E07, f(1), f(2), f(3), f(0.5f), f(0.25f), f(0.125f), f(1), 0x22200001,
                    0},
                   [] {
                       // Mask 0x1E07 has bits 9 to 12, so the fourth float is alpha in word 9 and
                       // red follows in word 10. The bank has red first and alpha at index 3.
                       EXPECT_EQ(simBankRegister(3, 0x020, 3), f(0.5f)) << "alpha";
                       EXPECT_EQ(simBankRegister(3, 0x020, 0), f(0.25f)) << "red";
                   }},
        StreamCase{"AttributesOutsideAVertex",
                   false,
                   {0x30400003, f(0.5f), f(0.75f), 0x30300003, f(1), f(2), 0x30100007, f(0), f(1), f(0), 0x22100001,
                    1, 0x228003FF, 0x00102030, 0x22300001, f(0.5f), 0xE00100FF, 0x80402010, 0x30200001, 0x00000300,
                    0x22000001, 0xCC0, 0x10900000, 0, 0x224000FF, 0x1200, 0x30000003, f(1), f(1), 0x22200001, 0},
                   [] {
                       std::vector<SimPrimitive> p = simPrimitives();
                       // Only the 0x30000003 packet carries a position, so one vertex comes out
                       // and picks up what the packets before it left, on either side of Begin.
                       ASSERT_EQ(p.size(), 1u);
                       const uint32_t* v = p[0].vertices.at(0).words;
                       EXPECT_EQ(v[5], f(1)) << "unit 0 s";
                       EXPECT_EQ(v[16], f(0.5f)) << "unit 1 s";
                       EXPECT_EQ(v[14], f(1)) << "normal y";
                       EXPECT_EQ(v[10], 0x300u) << "the colour-index word in ColorBank register 0";
                       EXPECT_EQ(v[20], 1u) << "edge flag";
                       EXPECT_EQ(v[22], 0x1200u) << "front index";
                       EXPECT_EQ(v[24], 0x00102030u) << "secondary colour";
                       EXPECT_EQ(simRegister(0xE, 0x001), 0x80402010u);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kxsim::test
