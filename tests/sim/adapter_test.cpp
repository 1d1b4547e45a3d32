// The simulated adapter: FIFO grammar, fetches and completion words, the
// parser on example streams, hold mode and the fault knobs.
#include <gtest/gtest.h>

#include <bit>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <atomic>
#include <unistd.h>

#include "control/sim_fixture.h"
#include "sim_client.h"

namespace kxsim::test {
namespace {

// Drives a simulated adapter by writing command words to a client's port, or by filling buffers
// that the adapter then fetches, and checks what the simulator recorded: packets, primitives,
// registers, counters, errors and completion words. The common fixture opens the client, takes the
// hardware lock and allocates buffers, so a test body begins as the lock holder and has to release
// the lock itself when it wants a state without one. The parameterised suites build on the same
// fixture and take their cases from tables of words, lambdas or knobs. Knobs that a test switches
// on are switched off again before it ends.
uint32_t f(float v) { return std::bit_cast<uint32_t>(v); }

class AdapterTest : public SimDeviceTest {
protected:
    // Ordinary buffers are indexed up to 3, the last one by the killed child process near the end,
    // and AGP buffers up to 1. The lock is taken before a test sends anything, because a FIFO word
    // written without it is reported as WordWithoutLock.
    void SetUp() override
    {
        SimDeviceTest::SetUp();
        ASSERT_TRUE(client.open());
        client.lock();
        bufs = client.alloc(4);
        agp = client.alloc(2, 1);
        ASSERT_NE(bufs.map, nullptr);
        ASSERT_NE(agp.map, nullptr);
    }
    void TearDown() override
    {
        // Some tests end with the lock already released, so it is given back only while the held
        // bit is still set. The case that forges a foreign lock holder clears that bit before it
        // returns, which keeps this from unlocking on behalf of a context that is not the
        // client's.
        if (*sharedWord(dev_, sarea::kHardwareLock) & sarea::kHeld)
            client.unlock();
        client.free(bufs);
        client.free(agp);
        client.close();
        SimDeviceTest::TearDown();
    }

public:
    // These helpers are public because the lambdas in the case tables take an AdapterTest& and
    // call them from outside the class.
    uint32_t status() const { return *apertureWord(dev_, aperture::kStatus); }
    // Compares just the masked bits, so a change elsewhere in the word does not count as busy: the
    // DmaNoHalt case clears 0x10 and still expects true here.
    bool idle() const { return (status() & aperture::kIdleMask) == aperture::kIdleStatus; }
    std::vector<ProtocolError> errorCodes() const
    {
        std::vector<ProtocolError> out;
        for (const SimError& e : simErrors())
            out.push_back(e.code);
        return out;
    }
    // The stride is in bytes and a pixel takes 4, so pixel (2, 3) lies 3 * stride + 8 bytes into
    // the frame buffer. Coordinates are not checked against its size; the caller has to stay
    // inside. The memcpy avoids reading the bytes through a pointer of another type.
    uint32_t pixel(uint32_t x, uint32_t y) const
    {
        FrameBufferInfo fb = frameBufferInfo(dev_);
        uint32_t v;
        std::memcpy(&v, simFrameBuffer() + y * fb.stride + x * 4, 4);
        return v;
    }
    void setPixel(uint32_t x, uint32_t y, uint32_t v)
    {
        FrameBufferInfo fb = frameBufferInfo(dev_);
        std::memcpy(simFrameBuffer() + y * fb.stride + x * 4, &v, 4);
    }

    Client client;
    // Buffer i of a set is reached through words(i) by the test and through bus(i) by the adapter.
    // The tests treat each as 4096 bytes, or 1024 words, with the status word inside that space.
    Buffers bufs, agp;
};

// A triangle with a current colour: the example stream of immediate mode.
const std::vector<uint32_t> kTriangle = {
    0x3020000F, f(1.0f), f(0.5f), f(0.25f), f(1.0f),  // ColorBank red green blue alpha
    0x22000001, 0xCC4,                                  // Begin GL_TRIANGLES
    0x30000007, f(0), f(0), f(0),                       // x y z
    0x30000007, f(1), f(0), f(0),
    0x30001C07, f(0), f(1), f(0), f(0.0f), f(1.0f), f(0.0f),  // x y z with red green blue
    0x22200001, 0,                                      // End
};

TEST_F(AdapterTest, SubmittedBufferIsFetchedDecodedCompletedAndReported)
{
    client.submit(bufs, 0, kTriangle);
    EXPECT_EQ(client.status(bufs, 0, uint32_t(kTriangle.size() * 4)), 0u) << "completion word";
    std::vector<SimPacket> packets = simPackets();
    std::vector<uint32_t> headers;
    for (const SimPacket& p : packets)
        headers.push_back(p.header);
    // The fetch is itself recorded, ahead of the packets it brings in. Its size field is the byte
    // count less 4: kTriangle has 24 words, or 96 bytes, so the field is 92 (0x5c) and the header
    // 0x4217f05c.
    EXPECT_EQ(headers, (std::vector<uint32_t>{0x4217f000u | uint32_t(kTriangle.size() * 4 - 4), 0x3020000F,
                                              0x22000001, 0x30000007, 0x30000007, 0x30001C07, 0x22200001}));
    EXPECT_TRUE(packets[0].fromFifo);
    EXPECT_FALSE(packets[1].fromFifo);
    EXPECT_EQ(packets[1].hwContext, client.ctx);
    Counters c = simCounters();
    EXPECT_EQ(c.buffersFetched, 1u);
    EXPECT_EQ(c.bytesFetched, kTriangle.size() * 4);
    EXPECT_EQ(c.vertices, 3u);
    EXPECT_EQ(c.primitives, 1u);
    std::string json = simReportJson();
    EXPECT_NE(json.find("\"buffers_fetched\": 1,"), std::string::npos) << json;
    // The four are the packets whose headers start with 3: one for the current colour and one for
    // each of the three vertices.
    EXPECT_NE(json.find("\"RegisterBlock\": 4"), std::string::npos) << json;
    EXPECT_NE(json.find("\"protocol_errors\": []"), std::string::npos) << json;
    EXPECT_NE(simReportText().find("buffers_fetched  1"), std::string::npos);
}

TEST_F(AdapterTest, VerticesCarryTheCurrentAttributesAndShareTheAttributeBanks)
{
    client.submit(bufs, 0, kTriangle);
    std::vector<SimPrimitive> prims = simPrimitives();
    ASSERT_EQ(prims.size(), 1u);
    EXPECT_EQ(prims[0].opcode, 0xCC4u);
    EXPECT_TRUE(prims[0].closed);
    ASSERT_EQ(prims[0].vertices.size(), 3u);
    const VertexRecord& v0 = prims[0].vertices[0];
    // A vertex record is indexed by the bit positions of the packet's mask. 0x1C07 has bits 0 to 2
    // and 10 to 12 set, so the third vertex's six floats land in words 0, 1, 2, 10, 11 and 12. The
    // first vertex has mask 0x07 and brings a position alone; its words 9 and 10 are filled from
    // the current colour.
    EXPECT_EQ(v0.words[10], f(1.0f)) << "red from ColorBank";
    EXPECT_EQ(v0.words[9], f(1.0f)) << "alpha from ColorBank";
    EXPECT_EQ(prims[0].vertices[1].words[0], f(1));
    const VertexRecord& v2 = prims[0].vertices[2];
    EXPECT_EQ(v2.words[10], f(0.0f)) << "its own red";
    EXPECT_EQ(v2.words[11], f(1.0f)) << "its own green";
    // The vertex packet's colour is the ColorBank's colour from now on.
    EXPECT_EQ(simBankRegister(3, 0x020, 1), f(1.0f));
    // Green seen through the other bank: bit 11 of the vertex mask and register 1 of bank 0x020
    // are the same value. The colour packet had set it to 0.5, so reading 1.0 in both places shows
    // that the third vertex overwrote it.
    EXPECT_EQ(simBankRegister(3, 0x000, 11), f(1.0f));
}

TEST_F(AdapterTest, VertexOutsideBeginEndKeepsItsAttributesButMakesNoPrimitive)
{
    // Mask 0x1C03 picks bits 0, 1, 10, 11 and 12: x = 1, y = 2, then red 0.5, green 0.25 and blue
    // 0.125. With no Begin before it the vertex is counted both as a vertex and as a stray one.
    client.submit(bufs, 0, {0x30001C03, f(1), f(2), f(0.5f), f(0.25f), f(0.125f)});
    EXPECT_TRUE(simPrimitives().empty());
    EXPECT_EQ(simCounters().vertices, 1u);
    EXPECT_EQ(simCounters().strayVertices, 1u);
    EXPECT_EQ(simBankRegister(3, 0x020, 0), f(0.5f)) << "the colour stays current";
}

TEST_F(AdapterTest, VertexStreamIsOnePrimitiveOfItsVertices)
{
    // The top 12 bits of the header give the opcode 0xC41 and the low bits the vertex count, 3.
    // The format word 0xE stands for three floats a vertex here, so the nine floats make (0,0,0),
    // (1,0,0) and (0,1,0).
    client.submit(bufs, 0, {0xCC410003, 0xE, f(0), f(0), f(0), f(1), f(0), f(0), f(0), f(1), f(0)});
    std::vector<SimPrimitive> prims = simPrimitives();
    ASSERT_EQ(prims.size(), 1u);
    EXPECT_EQ(prims[0].opcode, 0xC41u);
    EXPECT_TRUE(prims[0].fromStream);
    ASSERT_EQ(prims[0].vertices.size(), 3u);
    EXPECT_EQ(prims[0].vertices[2].format, 0xEu);
    EXPECT_EQ(prims[0].vertices[2].words[1], f(1));
}

TEST_F(AdapterTest, PacketContinuedIntoTheNextFetchOfTheClientIsOnePacket)
{
    // A vertex stream of 4 points, split after the second vertex.
    std::vector<uint32_t> first = {0xCC000004, 0x6, f(1), f(2), f(3), f(4)};
    // The first four floats have no header: they are vertices three and four of the stream opened
    // in the other buffer, at two floats a vertex. The parser must leave the stream exactly after
    // f(8), or it would miss the Begin that follows and the second primitive with its single
    // point.
    std::vector<uint32_t> second = {f(5), f(6), f(7), f(8), 0x22000001, 0xCC0, 0x30000003, f(9), f(9), 0x22200001, 0};
    client.submit(bufs, 0, first);
    client.submit(bufs, 1, second);
    std::vector<SimPrimitive> prims = simPrimitives();
    ASSERT_EQ(prims.size(), 2u);
    ASSERT_EQ(prims[0].vertices.size(), 4u);
    EXPECT_EQ(prims[0].vertices[3].words[0], f(7));
    EXPECT_EQ(prims[1].vertices.size(), 1u);
}

TEST_F(AdapterTest, VertexStreamBrokenOffInsideAVertexIsAnError)
{
    expectProtocolErrors();
    // Two vertices of two floats need four floats and the buffer ends after three. A buffer may
    // end between vertices, as in the test above, but not within one; the AGP chunk test below
    // sends the same words and has to succeed.
    client.submit(bufs, 0, {0xCC000002, 0x6, f(1), f(2), f(3)});  // half of the second vertex
    EXPECT_EQ(errorCodes(), std::vector<ProtocolError>{ProtocolError::MalformedPacket});
}

// AGP chunks are one stream in memory that the fetches cut at page
// boundaries: a vertex may run on into the next chunk.
TEST_F(AdapterTest, VertexStreamMayBreakInsideAVertexBetweenAgpChunks)
{
    // The five words are placed flush against the end of the page, at words 1019 to 1023, which is
    // byte 4076 on the bus. Both size fields are again the byte count less 4: 16 for these 20
    // bytes, and 0 for the single word f(4) at the start of the next buffer.
    uint32_t* end = agp.words(0) + 1024 - 5;
    const uint32_t head[5] = {0xCC000002, 0x6, f(1), f(2), f(3)};
    std::copy(std::begin(head), std::end(head), end);
    agp.words(1)[0] = f(4);
    client.fifo({0x42180000u | (20 - 4), agp.bus(0) + 4096 - 20, 0x42180000u | 0, agp.bus(1)});
    std::vector<SimPrimitive> prims = simPrimitives();
    ASSERT_EQ(prims.size(), 1u);
    ASSERT_EQ(prims[0].vertices.size(), 2u);
    EXPECT_EQ(prims[0].vertices[1].words[1], f(4));
}

TEST_F(AdapterTest, PacketLeftOpenIsTruncatedAtTheEndAndForeignContinuationIsAnError)
{
    expectProtocolErrors();
    // Mask 0xF asks for four values and the buffer brings two. That is no error yet, since a later
    // fetch could supply the rest; simFinishStream declares that nothing more will come, and the
    // open packet is then reported.
    client.submit(bufs, 0, {0x3000000F, f(1), f(2)});
    EXPECT_TRUE(simErrors().empty()) << "may continue in the next fetch";
    simFinishStream();
    EXPECT_EQ(errorCodes(), std::vector<ProtocolError>{ProtocolError::MalformedPacket});
}

TEST_F(AdapterTest, MalformedBufferIsReportedAsAProtocolError)
{
    expectProtocolErrors();
    // The two bad headers give one error each, which shows that the parser goes on with the next
    // word after rejecting the first. The second has a known form but a mask that selects no
    // register.
    client.submit(bufs, 0, {0x50000000, 0x30000000});
    std::vector<SimError> errors = simErrors();
    ASSERT_EQ(errors.size(), 2u) << simErrorText();
    EXPECT_EQ(errors[0].code, ProtocolError::MalformedPacket);
    EXPECT_EQ(errors[0].word, 0x50000000u);
    EXPECT_EQ(errors[1].code, ProtocolError::MalformedPacket) << "empty register mask";
    EXPECT_EQ(client.status(bufs, 0, 8), 0u) << "the buffer still completes";
    EXPECT_NE(simReportJson().find("\"kind\": \"malformed packet\""), std::string::npos);
}

// --- completion words ---------------------------------------------------------------

class CompletionTest : public AdapterTest, public ::testing::WithParamInterface<uint32_t> {};

// Rounds the byte length up to a multiple of 32 to find the status word. Two words are 8 bytes and
// give byte 32, word 8; eight words end exactly on byte 32 and also give word 8; ten words are 40
// bytes and give byte 64, word 16. 1016 words, or 4064 bytes, is the longest case: its status word
// is word 1016, and the next boundary would be the end of the buffer.
TEST_P(CompletionTest, StatusWordIsTheFirst32ByteBoundaryAtOrAfterTheEnd)
{
    uint32_t words = GetParam();
    std::vector<uint32_t> cmds;
    for (uint32_t i = 0; i < words; ++i)
        cmds.push_back(0xE0010000);  // state register 1 with no fields: a no-op
    uint32_t* w = bufs.words(1);
    // The pattern has to be laid down before fill writes the commands. Whatever still shows it
    // afterwards was touched neither by fill nor by the adapter.
    for (uint32_t i = 0; i < 1024; ++i)
        w[i] = 0x5a5a5a5a;
    uint32_t bytes = Client::fill(bufs, 1, cmds);
    client.fifo({0x4217f000u | (bytes - 4), bufs.bus(1)});
    uint32_t s = ((bytes + 31) & ~31u) / 4;
    EXPECT_EQ(w[s], 0u);
    for (uint32_t i = words; i < 1024; ++i) {
        if (i == s)
            continue;
        ASSERT_EQ(w[i], 0x5a5a5a5au) << "word " << i << " was touched";
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, CompletionTest, ::testing::Values(2u, 6u, 8u, 10u, 1014u, 1016u),
                         [](const auto& info) { return "Words" + std::to_string(info.param); });

TEST_F(AdapterTest, AgpChunksAndAgpQueueBuffersComplete)
{
    // An AGP queue buffer completes like any other; a chunk writes nothing.
    client.submit(agp, 0, {0xE0010000, 0});
    EXPECT_EQ(client.status(agp, 0, 8), 0u);
    uint32_t* w = agp.words(1);
    w[0] = 0xE0010000;
    w[1] = 0;
    w[8] = 11;
    // This chunk is 8 bytes long, so a queue buffer of that length would have its status word at
    // w[8]. The 11 put there is the value a pending buffer shows in the hold tests; finding it
    // unchanged shows that a chunk has no completion write.
    client.fifo({0x42180000u | 4, agp.bus(1)});
    EXPECT_EQ(w[8], 11u);
    Counters c = simCounters();
    EXPECT_EQ(c.buffersFetched, 1u);
    EXPECT_EQ(c.agpChunks, 1u);
}

// --- the FIFO word grammar --------------------------------------------------------------

struct FifoCase {
    // The words go to the port one at a time, and check then looks at the state they left behind.
    const char* name;
    std::vector<uint32_t> words;
    std::function<void(AdapterTest&)> check;
};

class FifoGrammarTest : public AdapterTest, public ::testing::WithParamInterface<FifoCase> {};

TEST_P(FifoGrammarTest, Executes)
{
    // Nothing waits between the last write and the check, so these cases rely on the adapter
    // having executed a word by the time the port write returns, which holds while neither Hold
    // nor Hang is on.
    for (uint32_t w : GetParam().words)
        korvexSimPortWrite(client.port, w);
    GetParam().check(*this);
}

// The low byte of a state register header selects which of the eight nibbles are written. In the
// first case 0x80 writes nibble 7 alone, giving 0x30000000; then 0x01 takes just the F of
// 0x1234567F, and the register ends as 0x3000000F. Headers ending in ff write the whole word.
INSTANTIATE_TEST_SUITE_P(
    Words, FifoGrammarTest,
    ::testing::Values(
        FifoCase{"StateRegisterWritesItsNibbles",
                 {0xe0260080, 0x30000000, 0xe0260001, 0x1234567F},
                 [](AdapterTest&) { EXPECT_EQ(simRegister(0xE, 0x26), 0x3000000Fu); }},
        FifoCase{"StateRegisterMirrorsIntoTheReadBackWindow",
                 {0xe0bb00ff, 0x00100020},
                 [](AdapterTest& t) {
                     // The window has one 32-bit word per register number, so register 0xbb is
                     // found 0x2ec bytes into it.
                     EXPECT_EQ(*apertureWord(t.dev_, aperture::kReadBack + 4 * 0xbb), 0x00100020u);
                 }},
        FifoCase{"ClipBlockFillsTheBank",
                 {0x80b00007, 3, 0, 0x04ff03ff},
                 [](AdapterTest&) {
                     // Mask 7 selects registers 0 to 2, which take the three data words in order.
                     EXPECT_EQ(simBankRegister(8, 0xb0, 0), 3u);
                     EXPECT_EQ(simBankRegister(8, 0xb0, 2), 0x04ff03ffu);
                 }},
        FifoCase{"FillWritesTheCurrentColourIntoTheRectangle",
                 {0xe00100ff, 0x11223344, 0x65000007, 1, (2u << 16) | 3, (4u << 16) | 5},
                 [](AdapterTest& t) {
                     // Each corner word holds x in its high half and y in its low half, and both
                     // corners belong to the rectangle. From (2, 3) to (4, 5) is 3 by 3, so 9
                     // pixels or 36 bytes; (5, 5) and (1, 3) lie just outside its right and left
                     // edges.
                     EXPECT_EQ(t.pixel(2, 3), 0x11223344u);
                     EXPECT_EQ(t.pixel(4, 5), 0x11223344u);
                     EXPECT_EQ(t.pixel(5, 5), 0u);
                     EXPECT_EQ(t.pixel(1, 3), 0u);
                     EXPECT_EQ(simCounters().fills, 1u);
                     EXPECT_EQ(simCounters().bytesMoved, 9u * 4);
                 }},
        FifoCase{"IdleRequestIsCounted",
                 {0xe0c10001, 3},
                 [](AdapterTest& t) {
                     EXPECT_EQ(simCounters().idleRequests, 1u);
                     EXPECT_TRUE(t.idle());
                 }},
        FifoCase{"SyncPairs",
                 {0xef6100ff, 0, 0xef6000ff, 0, 0xef600000, 0},
                 [](AdapterTest&) { EXPECT_EQ(simCounters().syncs, 3u); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdapterTest, BlitCopiesTheRectangle)
{
    // The marked pixels are opposite corners of the 2 by 2 source, so a copy that dropped a row or
    // a column would lose the second one. Moving from (10, 10) to (20, 20) puts (11, 11) at (21,
    // 21).
    setPixel(10, 10, 0xabcdef01);
    setPixel(11, 11, 0x01020304);
    client.fifo({0xa00000e0, (10u << 16) | 10, (20u << 16) | 20, (2u << 16) | 2});
    EXPECT_EQ(pixel(20, 20), 0xabcdef01u);
    EXPECT_EQ(pixel(21, 21), 0x01020304u);
    EXPECT_EQ(simCounters().blits, 1u);
}

// The texture colour table is loaded whole: the adapter keeps the 256
// entries the packet brings.
TEST_F(AdapterTest, ColourTablePacketLoadsTheWholeTable)
{
    // The size field is the table's byte count less 4: 256 entries are 1024 bytes, hence 0x3FC.
    // The entries all differ, so a shifted or swapped one would show in the comparison.
    std::vector<uint32_t> words = {0x710003FC};
    for (uint32_t i = 0; i < 256; ++i)
        words.push_back(i * 0x01020304u);
    client.submit(bufs, 0, words);
    EXPECT_TRUE(simErrors().empty()) << simErrorText();
    EXPECT_EQ(simTextureColorTable(), std::vector<uint32_t>(words.begin() + 1, words.end()));
}

// --- protocol errors ---------------------------------------------------------------------

struct ErrorCase {
    const char* name;
    std::function<void(AdapterTest&)> act;
    ProtocolError expected;
};

class ProtocolErrorTest : public AdapterTest, public ::testing::WithParamInterface<ErrorCase> {};

// Compares the first error alone, because one bad word can lead to others after it. A new case
// must therefore not cause a different error before the one it is about.
TEST_P(ProtocolErrorTest, IsReported)
{
    expectProtocolErrors();
    GetParam().act(*this);
    std::vector<ProtocolError> codes = errorCodes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes[0], GetParam().expected) << simErrorText();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProtocolErrorTest,
    ::testing::Values(
        ErrorCase{"WordWithoutTheLock",
                  [](AdapterTest& t) {
                      t.client.unlock();
                      t.client.fifo({0xe0260080, 0});
                  },
                  ProtocolError::WordWithoutLock},
        ErrorCase{"WordUnderAnotherProcessesLock",
                  [](AdapterTest& t) {
                      // The lock word held by a context nobody registered.
                      t.client.unlock();
                      *sharedWord(t.dev_, sarea::kHardwareLock) = 0x3ffffff0 | sarea::kHeld;
                      t.client.fifo({0xe0260080, 0});
                      *sharedWord(t.dev_, sarea::kHardwareLock) = 0x3ffffff0;
                  },
                  ProtocolError::WordWithoutLock},
        ErrorCase{"UnknownRegister", [](AdapterTest& t) { t.client.fifo({0xe3ff00ff, 1}); },
                  ProtocolError::UnknownRegister},
        ErrorCase{"UnknownFetchForm", [](AdapterTest& t) { t.client.fifo({0x42170004, t.bufs.bus(0)}); },
                  ProtocolError::MalformedPacket},
        ErrorCase{"FetchFromNoBuffer", [](AdapterTest& t) { t.client.fifo({0x4217f004, 0x7ff000}); },
                  ProtocolError::BadBusAddress},
        ErrorCase{"FetchPastTheBuffersEnd",
                  [](AdapterTest& t) {
                      // 4096 bytes leave no room for the status word.
                      t.client.fifo({0x4217f000 | 4092, t.bufs.bus(0)});
                  },
                  ProtocolError::BufferOverrun},
        ErrorCase{"ChunkAcrossAPage",
                  [](AdapterTest& t) { t.client.fifo({0x42180000 | 60, t.agp.bus(0) + 4064}); },
                  ProtocolError::BufferOverrun},
        ErrorCase{"StatusWordWrittenOver",
                  [](AdapterTest& t) {
                      // Eight bytes of commands put the status word at byte 32, which is word 8.
                      // It has to be changed after fill and before the fetch is sent, so that the
                      // adapter meets the wrong value when it handles the buffer.
                      uint32_t bytes = Client::fill(t.bufs, 0, {0xE0010000, 0});
                      t.bufs.words(0)[8] = 15;
                      t.client.fifo({0x4217f000 | (bytes - 4), t.bufs.bus(0)});
                  },
                  ProtocolError::StatusWordOverwritten},
        ErrorCase{"FetchInsideABuffer",
                  [](AdapterTest& t) { t.client.submit(t.bufs, 0, {0x4217f004, t.bufs.bus(1)}); },
                  ProtocolError::MalformedPacket},
        ErrorCase{"BeginInsideBegin",
                  [](AdapterTest& t) { t.client.submit(t.bufs, 0, {0x22000001, 0xCC1, 0x22000001, 0xCC1}); },
                  ProtocolError::PrimitiveOrder},
        ErrorCase{"EndWithoutBegin", [](AdapterTest& t) { t.client.submit(t.bufs, 0, {0x22200001, 0}); },
                  ProtocolError::PrimitiveOrder},
        ErrorCase{"BeginOfAnUnknownMode", [](AdapterTest& t) { t.client.submit(t.bufs, 0, {0x22000001, 0xCCA}); },
                  ProtocolError::MalformedPacket},
        ErrorCase{"PacketContinuedAfterTheLockWasReleasedAndTakenAgain",
                  [](AdapterTest& t) {
                      // Mask 0xF needs four values and two are given. The f(3) and f(4) of the
                      // second buffer would complete the packet had the lock been kept; releasing
                      // it in between is what turns them into an error.
                      t.client.submit(t.bufs, 0, {0x3000000F, f(1), f(2)});
                      // The open packet makes the holder's compare-and-swap
                      // release fail: the release goes through the kernel.
                      uint32_t held = t.client.ctx | sarea::kHeld;
                      // The strong form matters: a weak exchange may fail for no reason, and
                      // failure is the result expected here.
                      EXPECT_FALSE(std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(t.client.sarea))
                                       .compare_exchange_strong(held, t.client.ctx));
                      t.client.unlock();
                      t.client.lock();
                      t.client.submit(t.bufs, 1, {f(3), f(4), 0xE0010000, 0});
                  },
                  ProtocolError::LockedRun},
        ErrorCase{"ColourTableOfTooFewEntries",
                  [](AdapterTest& t) {
                      // One header and 255 entries: 255 * 4 - 4 is 1016, or 0x3F8. The packet is
                      // complete by its own count and is rejected purely for being shorter than
                      // the table.
                      std::vector<uint32_t> words(256, 0);
                      words[0] = 0x710003F8;  // 255 entries
                      t.client.submit(t.bufs, 0, words);
                  },
                  ProtocolError::MalformedPacket},
        ErrorCase{"ReadBackWithoutAReadFrame",
                  [](AdapterTest& t) { t.client.fifo({0x4219F000 | 60, t.bufs.bus(0)}); },
                  ProtocolError::MalformedPacket},
        ErrorCase{"ReadBackIntoNoBuffer", [](AdapterTest& t) { t.client.fifo({0x4219F000 | 60, 0x7ff000}); },
                  ProtocolError::BadBusAddress},
        ErrorCase{"ReadBackLeavingNoRoomForTheStatusWord",
                  [](AdapterTest& t) { t.client.fifo({0x4219F000 | 4092, t.bufs.bus(0)}); },
                  ProtocolError::BufferOverrun},
        ErrorCase{"FifoOverrunBehindAHeldFetch",
                  [](AdapterTest& t) {
                      // The held fetch blocks the FIFO, so the words behind it pile up. The loop
                      // sends two words a turn for kFifoDepth / 2 + 1 turns, which is more than
                      // kFifoDepth words. Hold is switched off and the fetch released afterwards
                      // so that the queue can drain.
                      simSetKnob(Knob::Hold, true);
                      t.client.submit(t.bufs, 0, {0xE0010000, 0});
                      for (uint32_t i = 0; i < kFifoDepth / 2 + 1; ++i)
                          t.client.fifo({0xe0260080, 0});
                      simSetKnob(Knob::Hold, false);
                      simRelease();
                  },
                  ProtocolError::FifoOverrun}),
    [](const auto& info) { return std::string(info.param.name); });

// --- occlusion results ----------------------------------------------------------------------

// Slot 0 counts from the start word, slot 1 from the stream start; each
// draws a triangle or not; the stop reports both.
struct OcclusionCase {
    const char* name;
    bool fails;
    bool draw0, draw1;
    // Two bits a slot, with slot 0 lowest: the upper bit says that a result was reported, the
    // lower that something was drawn. 0xe is binary 1110, so both slots reported and slot 1 alone
    // drew; 0xa is 1010, both reported and neither drew.
    uint32_t expected;
};

class OcclusionTest : public AdapterTest, public ::testing::WithParamInterface<OcclusionCase> {};

// Yields one whole Begin to End triangle, or no words at all, so that the caller can splice it
// between the words that arm the slots. 0x3F800000 is the bit pattern of 1.0f.
std::vector<uint32_t> triangleWords(bool draw)
{
    if (!draw)
        return {};
    return {0x22000001, 0xCC4, 0x30000007, 0, 0, 0, 0x30000007, 0x3F800000, 0, 0, 0x30000007, 0, 0x3F800000, 0,
            0x22200001, 0};
}

TEST_P(OcclusionTest, ReportsEverySlotIntoTheRegisteredWord)
{
    const OcclusionCase& c = GetParam();
    simSetKnob(Knob::OcclusionFails, c.fails);
    volatile uint32_t mine = 0, other = 0;
    simSetOcclusionResultWord(client.ctx, &mine);
    simSetOcclusionResultWord(client.ctx + 1000, &other);
    std::vector<uint32_t> words{0xe01100ff, 2, 0xe01200e1, 0x02100000};
    for (uint32_t w : triangleWords(c.draw0))
        words.push_back(w);
    for (uint32_t w : {0xe01100ffu, 8u, 0xe0120061u, 0x02100001u})
        words.push_back(w);
    for (uint32_t w : triangleWords(c.draw1))
        words.push_back(w);
    client.submit(bufs, 0, words);
    EXPECT_EQ(mine, 0u) << "nothing is reported before a report";
    client.submit(bufs, 1, {0xe01200c1, 0x11000001});
    EXPECT_EQ(mine, c.expected);
    EXPECT_EQ(other, 0u) << "another context's word";
    // A cleared word gets every result again with the next report, until a
    // slot is armed anew.
    mine = 0;
    // Slot 0 is armed anew in the same packet that asks for the report, so its two bits are
    // missing this time while slot 1 delivers its old result again: 0xf becomes 0xc, and 0xa
    // becomes 0x8.
    client.submit(bufs, 2, {0xe01100ff, 2, 0xe01200e1, 0x12000000});
    EXPECT_EQ(mine, c.expected & ~3u);
    EXPECT_EQ(simCounters().occlusionReports, 2u);
    simSetKnob(Knob::OcclusionFails, false);
}

INSTANTIATE_TEST_SUITE_P(Slots, OcclusionTest,
                         ::testing::Values(OcclusionCase{"BothDraw", false, true, true, 0xf},
                                           OcclusionCase{"OnlySlot1Draws", false, false, true, 0xe},
                                           OcclusionCase{"NothingDrawn", false, false, false, 0xa},
                                           OcclusionCase{"KnobFailsEverySlot", true, true, true, 0xa}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- reset --------------------------------------------------------------------------------

TEST_F(AdapterTest, ResetWordsAfterAControlWriteNeedNoLock)
{
    simSetKnob(Knob::Hold, true);
    client.submit(bufs, 0, {0xE0010000, 0});
    ASSERT_EQ(simInFlight(), 1u);
    client.unlock();
    // What a waiter's reset writes: control values, then the reset words.
    for (uint32_t v : {0x40004u, 0x80008u, 0x100010u, 0x40000u, 0x80000u})
        *apertureWord(dev_, aperture::kControl) = v;
    // Sent after the unlock, these words would normally count as WordWithoutLock. The control
    // writes just before them are what lets the adapter accept them as a reset.
    client.fifo({0xef6100ff, 0, 0xe01f0001, 0});
    EXPECT_EQ(simInFlight(), 0u) << "the reset dropped the held fetch";
    EXPECT_EQ(simCounters().resets, 1u);
    EXPECT_EQ(client.status(bufs, 0, 8), 11u) << "a dropped fetch never completes";
    simSetKnob(Knob::Hold, false);
}

// --- hold mode and the fault knobs --------------------------------------------------------------

TEST_F(AdapterTest, HoldKeepsFetchesInFlightUntilReleased)
{
    simSetKnob(Knob::Hold, true);
    client.submit(bufs, 0, {0xE0010000, 0});
    client.submit(bufs, 1, {0xE0010000, 0});
    client.submit(bufs, 2, {0xE0010000, 0});
    client.fifo({0xe0260080, 0x10000000});
    // Three fetches were sent but one is in flight: the other two are still words in the FIFO, and
    // so is the register write after them.
    EXPECT_EQ(simInFlight(), 1u) << "the engine waits on the first";
    EXPECT_EQ(client.status(bufs, 0, 8), 11u);
    EXPECT_FALSE(idle());
    EXPECT_EQ(status() & aperture::kDmaHalted, 0u);
    EXPECT_EQ(simRegister(0xE, 0x26), 0u) << "the words behind the fetch wait in the FIFO";
    // Six words are waiting, two for each of the two queued fetches and two for the register
    // write. The free word reads 16 higher than the number of free entries.
    EXPECT_EQ(*apertureWord(dev_, aperture::kFifoFree), kFifoDepth - 6 + 16);
    EXPECT_EQ(simRelease(1), 1u);
    EXPECT_EQ(client.status(bufs, 0, 8), 0u);
    EXPECT_EQ(client.status(bufs, 1, 8), 11u);
    // Releases the second fetch and also the third, which can start only once the second is done.
    // After that the register write at the back of the queue runs.
    EXPECT_EQ(simRelease(), 2u);
    EXPECT_EQ(client.status(bufs, 2, 8), 0u);
    EXPECT_EQ(simRegister(0xE, 0x26), 0x10000000u);
    EXPECT_TRUE(idle());
    simSetKnob(Knob::Hold, false);
}

TEST_F(AdapterTest, ReleaseFromAnotherThreadEndsAWaitForCompletion)
{
    simSetKnob(Knob::Hold, true);
    client.submit(bufs, 0, {0xE0010000, 0});
    volatile uint32_t* word = &bufs.words(0)[8];
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        // The atomic load makes the loop read the word afresh each time while another thread
        // completes the buffer; 11 is the value it holds until then.
        while (std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(word)).load() == 11)
            std::this_thread::yield();
        done = true;
    });
    // Gives the waiter 20 ms in which to notice a completion that came too early. Without the
    // pause, done could still be false simply because the thread had not run yet.
    usleep(20000);
    EXPECT_FALSE(done) << "in flight until released";
    EXPECT_EQ(simRelease(), 1u);
    waiter.join();
    EXPECT_TRUE(done);
    simSetKnob(Knob::Hold, false);
}

TEST_F(AdapterTest, HangFreezesProgressAndCompletion)
{
    uint32_t progressBefore = *apertureWord(dev_, aperture::kProgress);
    client.fifo({0xe0260080, 0});
    uint32_t progressed = *apertureWord(dev_, aperture::kProgress);
    // Shows that the progress word does move in normal operation. Without this, finding it
    // unchanged under Hang would prove nothing.
    EXPECT_NE(progressed, progressBefore);
    simSetKnob(Knob::Hang, true);
    uint32_t log = *apertureWord(dev_, aperture::kLog), freeWord = *apertureWord(dev_, aperture::kFifoFree);
    // The mask leaves out the halt bit, 0x10, which is checked on its own below.
    uint32_t s = status() & 0x700b;
    client.submit(bufs, 0, {0xE0010000, 0});
    client.fifo({0xe0260080, 0});
    EXPECT_EQ(client.status(bufs, 0, 8), 11u);
    EXPECT_EQ(*apertureWord(dev_, aperture::kProgress), progressed);
    EXPECT_EQ(*apertureWord(dev_, aperture::kLog), log);
    EXPECT_EQ(*apertureWord(dev_, aperture::kFifoFree), freeWord);
    EXPECT_EQ(status() & 0x700b, s);
    EXPECT_NE(status() & aperture::kDmaHalted, 0u) << "a reset can still halt it";
    simSetKnob(Knob::Hang, false);
    simRelease();
}

struct StatusCase {
    const char* name;
    Knob knob;
    // Bits that must be one and bits that must be zero while the knob is on. A 0 in either field
    // makes its check pass trivially, so a case fills in just the side it is about.
    uint32_t set, clear;
    bool idle;
};

class StatusKnobTest : public AdapterTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusKnobTest, ShowsInStatus)
{
    const StatusCase& c = GetParam();
    simSetKnob(c.knob, true);
    EXPECT_EQ(status() & c.set, c.set);
    EXPECT_EQ(status() & c.clear, 0u);
    EXPECT_EQ(idle(), c.idle);
    client.fifo({0xe0c10001, 3});
    EXPECT_EQ(status() & c.set, c.set) << "after FIFO words too";
    simSetKnob(c.knob, false);
    // Compares the whole word without a mask, so a knob that left a trace behind after being
    // switched off would be caught.
    EXPECT_EQ(status(), aperture::kIdleStatus | aperture::kDmaHalted);
}

INSTANTIATE_TEST_SUITE_P(Knobs, StatusKnobTest,
                         ::testing::Values(StatusCase{"BusError", Knob::BusError, 0x80, 0, false},
                                           StatusCase{"FifoStall", Knob::FifoStall, 0x10000, 0, false},
                                           StatusCase{"DmaNoHalt", Knob::DmaNoHalt, 0, 0x10, true},
                                           StatusCase{"BusyAfterReset", Knob::BusyAfterReset, 0x1000, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the report of a process that has ended ---------------------------------------------------

TEST_F(AdapterTest, ReportComesFromTheDeviceAfterAProcessWasKilled)
{
    std::string report = path_ + ".report";
    // The child takes the lock through a client of its own, so the parent has to let go first or
    // the child would wait for it.
    client.unlock();
    pid_t child = fork();
    if (child == 0) {
        // A process of its own: its own context and lock, killed before any
        // exit path of its own could run.
        Client own;
        if (!own.open())
            _exit(1);
        own.lock();
        // The child writes through the mapping inherited across the fork, into a buffer that the
        // parent leaves alone in this test.
        own.submit(bufs, 3, {0xE0010000, 0});
        own.unlock();
        // SIGKILL cannot be caught, so no destructor or exit handler runs in the child. The _exit
        // calls keep a child that fails to open, or somehow survives, from running on into the
        // parent's test code; WIFSIGNALED tells those ends from the intended one.
        raise(SIGKILL);
        _exit(1);
    }
    int st = 0;
    ASSERT_EQ(waitpid(child, &st, 0), child);
    ASSERT_TRUE(WIFSIGNALED(st));
    // Read as the runner reads it: the device file attached anew.
    Device* seen = attachDevice(path_.c_str());
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(simWriteReport(seen, report.c_str(), (report + ".txt").c_str()));
    detachDevice(seen);
    std::ifstream in(report);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"buffers_fetched\": 1,"), std::string::npos) << text.str();
    std::ifstream txt(report + ".txt");
    std::stringstream lines;
    lines << txt.rdbuf();
    EXPECT_NE(lines.str().find("buffers_fetched  1\n"), std::string::npos) << lines.str();
    unlink(report.c_str());
    unlink((report + ".txt").c_str());
}

}  // namespace
}  // namespace kxsim::test
