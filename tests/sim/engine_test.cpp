// The adapter's engine on a device in this process's memory: what it
// refuses, as the hardware would, and the inputs that once crashed it.
// Runs in the i386 suite and in the x86-64 build under the address and
// undefined-behaviour sanitizers.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "adapter/adapter.h"
#include "device/device.h"
#include "device/device_state.h"
#include "sim/memory_device.h"

namespace kxsim::test {
namespace {

// Packets carry floats as raw 32-bit patterns, so the value goes through a bit cast: f(1) is the
// word 0x3f800000. A numeric conversion would send the integer 1 instead.
uint32_t f(float v) { return std::bit_cast<uint32_t>(v); }

// The fixture's device is made for kCtx, and the helpers below send as kCtx unless told otherwise.
// kOtherCtx serves the cases in which a second context's buffer comes between those of the first.
constexpr uint32_t kCtx = 5, kOtherCtx = 6;
constexpr uint32_t kHeld = sarea::kHeld;

// Builds a new device for each test, so registers, counters and the error log do not carry over
// from one case to the next. The helpers are public because the case tables hold lambdas that
// receive an EngineTest& and call them from outside the class.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MemoryDevice m = makeEngineDevice(kCtx);
        dev = m.dev;
        // A null device ends SetUp here, before the pools are copied, and gtest then skips the
        // test body.
        ASSERT_NE(dev, nullptr);
        queue = m.queue;
        agp = m.agp;
        heap = m.heap;
    }
    // For tests that expect no refusal the stream is finished before the log is read, because some
    // errors, such as a Begin still open, come up at the end of the stream. The device is detached
    // last, since errorText() reads the log out of its adapter state.
    void TearDown() override
    {
        if (checkErrors) {
            adapterFinishStream(dev);
            EXPECT_EQ(errorText(), "") << "the adapter reported protocol errors";
        }
        detachDevice(dev);
    }

public:
    AdapterState* state() const { return adapterState(dev); }
    // bus is a byte offset from the start of device memory and is added before the cast, while an
    // index on the result counts words: words(bus)[1] lies at bus + 4.
    uint32_t* words(uint32_t bus) const { return reinterpret_cast<uint32_t*>(dev->base + bus); }
    // Rounds a buffer's length up to the next multiple of 32, where its status word lies. 8 bytes
    // give (8 + 31) & ~31 = 32, which is word 8, the index the tests below read for two-word
    // buffers. A length of exactly 32 stays 32, so the status word then follows the data directly.
    static uint32_t statusOffset(uint32_t bytes) { return (bytes + 31) & ~31u; }

    // Words go in one at a time, so a packet may be split over several calls; the cases that leave
    // a FIFO packet half written depend on this.
    void fifo(std::initializer_list<uint32_t> ws, uint32_t ctx = kCtx)
    {
        for (uint32_t w : ws)
            adapterFifoWord(dev, w, ctx);
    }
    // Puts words at bus, marks the status word submitted, returns the bytes.
    uint32_t fill(uint32_t bus, const std::vector<uint32_t>& ws)
    {
        std::memcpy(words(bus), ws.data(), ws.size() * 4);
        uint32_t bytes = uint32_t(ws.size() * 4);
        // 11 is the mark of a submitted buffer. It is still there after a refused fetch and reads
        // 0 once the adapter has consumed the buffer, so the cases can tell the two apart.
        words(bus)[statusOffset(bytes) / 4] = 11;
        return bytes;
    }
    // Fills buffer i of the pool, then writes the two fetch words that hand it over. The fill
    // comes first because, unless buffers are held, the adapter may read the buffer as soon as the
    // fetch is complete. ws must hold at least one word, or the length below wraps.
    void submit(const MemoryPool& p, uint32_t i, const std::vector<uint32_t>& ws, uint32_t ctx = kCtx)
    {
        uint32_t bytes = fill(p.bus(i), ws);
        // The length field holds the byte offset of the last word, not the size: two words are 8
        // bytes and send 4, so a queue buffer's header becomes 0x4217f004. Pools of type 1 also
        // need bit 0x80000; leaving it out, or setting it for a queue buffer, is an error of its
        // own, tested below.
        fifo({0x4217f000u | (p.type == 1 ? 0x80000u : 0u) | (bytes - 4), p.bus(i)}, ctx);
    }

    std::vector<ErrorRecord> errors() const
    {
        const AdapterState* a = state();
        // The count is clamped to kMaxErrors so that the copy stays inside the array even if
        // errorCount is larger.
        return std::vector<ErrorRecord>(a->errors, a->errors + std::min(a->errorCount, kMaxErrors));
    }
    // Gives one line of code and text per recorded error. An empty string means no error was
    // logged, which is what TearDown compares against; elsewhere it is printed when an expectation
    // fails.
    std::string errorText() const
    {
        std::string out;
        for (const ErrorRecord& e : errors())
            out += std::to_string(e.code) + ": " + e.text + "\n";
        return out;
    }
    // Lets held buffers run. The cases that use it set the hold knob back to 0 just before.
    void release() { adapterRelease(dev, 0xffffffffu); }
    // Takes a pointer to member, so one helper sets any of the uint32_t knobs, as in
    // setKnob(&Knobs::hold, 1). A case that sets a knob puts it back to 0 before it ends, because
    // the checks after it write to the same device.
    void setKnob(uint32_t Knobs::*knob, uint32_t value) { kernelState(dev)->knobs.*knob = value; }

    Device* dev = nullptr;
    MemoryPool queue, heap, agp;
    // Refusal clears this because errors are its expected result. Everywhere else it stays true,
    // so a test fails on a protocol error even if its own body checks something different.
    bool checkErrors = true;
};

// --- inputs that must be refused -----------------------------------------------------

struct RefusalCase {
    // Becomes the last part of the gtest name, so it must be unique within the table and hold
    // nothing but letters, digits and underscores.
    const char* name;
    std::function<void(EngineTest&)> act;
    // Compared with the first error in the log; later ones that follow from the same bad input are
    // not looked at.
    ProtocolError code;
    const char* text;                         // part of the error's text
    // Left empty as {} where the error itself is the whole result; the test body checks for that
    // before the call.
    std::function<void(EngineTest&)> after;   // what must (not) have happened; may be empty
};

class Refusal : public EngineTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, IsAProtocolErrorAndTheAdapterGoesOn)
{
    // Cleared before act runs, so that TearDown does not report the expected error a second time,
    // even when an ASSERT leaves the body early.
    checkErrors = false;
    const RefusalCase& c = GetParam();
    c.act(*this);
    // Some refusals, such as a Begin left open, show up when the stream ends, so it is finished
    // before the log is copied.
    adapterFinishStream(dev);
    std::vector<ErrorRecord> e = errors();
    // Must be an ASSERT: the next lines read e[0], which does not exist in an empty vector.
    ASSERT_FALSE(e.empty()) << "refused nothing";
    EXPECT_EQ(ProtocolError(e[0].code), c.code) << errorText();
    EXPECT_NE(std::string(e[0].text).find(c.text), std::string::npos) << errorText();
    // An empty std::function tests as false, and calling one would throw std::bad_function_call.
    if (c.after)
        c.after(*this);
    // The adapter still runs: a state register written after the refusal
    // lands.
    uint32_t before = state()->errorCount;
    // The header 0xe0260080 is packet type 0xE, register 0x026, mask 0x0080, with one data word.
    // 0x10000000 >> 28 gives the 1 expected next. The unchanged error count shows that this write
    // was itself accepted and not mistaken for part of the refused input.
    fifo({0xe0260080, 0x10000000});
    EXPECT_EQ(state()->regsE[0x26] >> 28, 1u);
    EXPECT_EQ(state()->errorCount, before) << errorText();
}

// Words of a buffer that end with a packet left open.
const std::vector<uint32_t> kOpenVertex = {0x3000000F, f(1), f(2)};
// Completes kOpenVertex: mask 0x000F there calls for four data words and two were sent, so f(3)
// and f(4) are the missing ones. The whole packet behind them shows that parsing is back in step.
const std::vector<uint32_t> kRestOfVertex = {f(3), f(4), 0xE0010000, 0};

// In register packets the top nibble is the type, the next 12 bits the register and the low 16 the
// mask: 0x30500003 is type 3, register 0x050, mask 0x0003. A fill has one count word and two
// corner words per rectangle, so 0x80000000 rectangles make 2 x 2^31 + 1 = 4294967297 data words.
// In 32 bits that sum would wrap to 1, so the size must be worked out in a wider type.
INSTANTIATE_TEST_SUITE_P(
    Inputs, Refusal,
    ::testing::Values(
        // Crashes once: counts that wrapped, image forms read before checked.
        RefusalCase{"FillOf2To31RectanglesInTheFifo", [](EngineTest& t) { t.fifo({0x65000007, 0x80000000}); },
                    ProtocolError::MalformedPacket, "packet of 4294967297 data words", {}},
        RefusalCase{"FillOf2To31RectanglesInABuffer",
                    [](EngineTest& t) { t.submit(t.queue, 0, {0x65000007, 0x80000000, 0, 0x003f003f}); },
                    ProtocolError::MalformedPacket, "packet of 4294967297 data words",
                    [](EngineTest& t) { EXPECT_EQ(t.state()->counters.fills, 0u); }},
        RefusalCase{"FillBeyondTheFrameBuffer",
                    [](EngineTest& t) { t.submit(t.queue, 0, {0x65000007, 64 * 64 + 1, 0, 0x003f003f}); },
                    ProtocolError::MalformedPacket, "fill of 4097 rectangles, more than the frame buffer's 4096",
                    [](EngineTest& t) { EXPECT_EQ(t.state()->counters.fills, 0u); }},
        RefusalCase{"ImageHeaderWithOneFixedWord", [](EngineTest& t) { t.submit(t.queue, 0, {0xB0000001, 0}); },
                    ProtocolError::MalformedPacket, "image packet with an unknown set of fixed words", {}},
        RefusalCase{"ImageHeaderWithTwoFixedWordsInTheFifo", [](EngineTest& t) { t.fifo({0xB0200003}); },
                    ProtocolError::MalformedPacket, "image packet with an unknown set of fixed words", {}},
        RefusalCase{"ImageHeaderWithFourFixedWordsAtABuffersEnd",
                    [](EngineTest& t) { t.submit(t.queue, 0, {0xE0010000, 0, 0xB020000F}); },
                    ProtocolError::MalformedPacket, "image packet with an unknown set of fixed words", {}},
        // Registers and banks that do not exist are never written.
        RefusalCase{"UnknownBank", [](EngineTest& t) { t.submit(t.queue, 0, {0x30500003, 1, 2}); },
                    ProtocolError::UnknownRegister, "unknown register 0x050 of packet type 0x3",
                    [](EngineTest& t) { EXPECT_EQ(t.state()->banks3[0x050][0], 0u); }},
        RefusalCase{"UnknownBlock", [](EngineTest& t) { t.fifo({0x80AB0001, 7}); }, ProtocolError::UnknownRegister,
                    "unknown register 0x0AB of packet type 0x8",
                    [](EngineTest& t) { EXPECT_EQ(t.state()->banks8[0x0AB][0], 0u); }},
        RefusalCase{"UnknownRegisterPacket", [](EngineTest& t) { t.submit(t.queue, 0, {0x27770001, 9}); },
                    ProtocolError::UnknownRegister, "unknown register 0x777 of packet type 0x2",
                    [](EngineTest& t) { EXPECT_EQ(t.state()->regs2[0x777], 0u); }},
        RefusalCase{"UnknownStateRegister", [](EngineTest& t) { t.fifo({0xE3FF00FF, 9}); },
                    ProtocolError::UnknownRegister, "unknown register 0x3FF of packet type 0xE",
                    [](EngineTest& t) { EXPECT_EQ(t.state()->regsE[0x3FF], 0u); }},
        RefusalCase{"UnknownRectangleRegister", [](EngineTest& t) { t.fifo({0xA03000E0, 1, 2, 3}); },
                    ProtocolError::UnknownRegister, "unknown register 0x030 of packet type 0xA",
                    [](EngineTest& t) { EXPECT_EQ(t.state()->lastFrame[0], 0u); }},
        RefusalCase{"UnknownImageRegister",
                    [](EngineTest& t) { t.submit(t.queue, 0, {0xB03000D0, 8u << 11, 0, 0x00010001, 0, 0}); },
                    ProtocolError::UnknownRegister, "unknown register 0x030 of packet type 0xB",
                    [](EngineTest& t) { EXPECT_EQ(t.state()->counters.images, 0u); }},
        RefusalCase{"TextureLoadOfNoDimensions",
                    [](EngineTest& t) { t.submit(t.queue, 0, {0xB060009E, 0, 0, 0, 8u << 11, 0x00020001, 1, 2}); },
                    ProtocolError::UnknownRegister, "unknown register 0x060 of packet type 0xB", {}},
        // Masks beyond the bank: nothing of the packet is written.
        RefusalCase{"NormalBankWithAFourthRegister",
                    [](EngineTest& t) { t.submit(t.queue, 0, {0x3010000F, f(1), f(2), f(3), f(4)}); },
                    ProtocolError::RegisterMask, "mask 0x000F has bits beyond the bank's registers",
                    [](EngineTest& t) { EXPECT_EQ(t.state()->banks3[0x010][0], 0u); }},
        RefusalCase{"DepthRangeWithAThirdRegister",
                    [](EngineTest& t) { t.submit(t.queue, 0, {0x3A100007, f(0), f(1), f(2)}); },
                    ProtocolError::RegisterMask, "depth range", {}},
        RefusalCase{"ScissorWithAThirdWord", [](EngineTest& t) { t.fifo({0x80BE0007, 1, 2, 3}); },
                    ProtocolError::RegisterMask, "scissor",
                    [](EngineTest& t) { EXPECT_EQ(t.state()->banks8[0x0BE][0], 0u); }},
        RefusalCase{"BlitOffItsForm", [](EngineTest& t) { t.fifo({0xA00000F0, 0, 0, 0, 0}); },
                    ProtocolError::RegisterMask, "mask 0x00F0 is not the packet's form",
                    [](EngineTest& t) { EXPECT_EQ(t.state()->counters.blits, 0u); }},
        // Vertex streams the array paths never make.
        RefusalCase{"StreamFormatWithoutPosition",
                    [](EngineTest& t) { t.submit(t.queue, 0, {0xCC000001, 0x800000, 0xff0000ff}); },
                    ProtocolError::MalformedPacket, "sends no position", {}},
        RefusalCase{"StreamFormatWithAStrayBit",
                    [](EngineTest& t) { t.submit(t.queue, 0, {0xCC000001, 0x10e, f(0), f(0), f(0), 0}); },
                    ProtocolError::MalformedPacket, "bits outside every field", {}},
        RefusalCase{"StreamFormatWithAPositionOfOneWord",
                    [](EngineTest& t) { t.submit(t.queue, 0, {0xCC000001, 0x2, f(0)}); },
                    ProtocolError::MalformedPacket, "field value no array makes", {}},
        RefusalCase{"StreamFormatWithTwoColours",
                    [](EngineTest& t) {
                        // Format 0x0e80000e asks for seven words per vertex: three of position,
                        // one packed colour and three of float colour. The data supplies all
                        // seven, so the clash of the two colours is the fault and not a short
                        // packet.
                        t.submit(t.queue, 0, {0xCC000001, 0x0e80000e, f(0), f(0), f(0), 0, f(1), f(1), f(1)});
                    },
                    ProtocolError::MalformedPacket, "packed and a float colour", {}},
        RefusalCase{"StreamOfAnUnknownPrimitive",
                    [](EngineTest& t) { t.submit(t.queue, 0, {0xCCA10001, 0x6, f(0), f(0)}); },
                    ProtocolError::UnknownRegister, "unknown primitive opcode 0xCA1", {}},
        // Begin/End left open, or interleaved.
        RefusalCase{"BeginOpenAtTheEndOfTheStream",
                    [](EngineTest& t) { t.submit(t.queue, 0, {0x22000001, 0xCC0, 0x30000003, f(0), f(0)}); },
                    ProtocolError::PrimitiveOrder, "Begin of context 5 still open at the end", {}},
        RefusalCase{"BeginOfAContextThatLostTheAdapterOpenAtTheEnd",
                    [](EngineTest& t) {
                        t.submit(t.queue, 0, {0x22000001, 0xCC0, 0x30000003, f(0), f(0)});
                        // The other context's buffer takes the adapter over while context 5's
                        // Begin is open. The error must still name context 5, so the open Begin
                        // has to be kept per context and not dropped at the switch.
                        t.submit(t.queue, 1, {0xE0010000, 0}, kOtherCtx);
                    },
                    ProtocolError::PrimitiveOrder, "Begin of context 5 still open at the end", {}},
        // Buffers changed while in flight.
        RefusalCase{"BufferRewrittenWhileHeld",
                    [](EngineTest& t) {
                        t.setKnob(&Knobs::hold, 1);
                        t.submit(t.queue, 0, {0xE0260080, 0x10000000, 0xE0010000, 0});
                        // Changes the data word and leaves the header alone, so the buffer still
                        // parses as valid packets. The change can be found by comparing the buffer
                        // with what it held when its fetch word was written, not by parsing it.
                        t.words(t.queue.bus(0))[1] = 0x30000000;
                        t.setKnob(&Knobs::hold, 0);
                        t.release();
                    },
                    ProtocolError::BufferRewritten, "rewritten after its fetch word", {}},
        // Fetch words that do not fit their buffer.
        RefusalCase{"AgpBitOnAnOrdinaryBuffer",
                    [](EngineTest& t) {
                        t.fill(t.queue.bus(0), {0xE0010000, 0});
                        // Everything but bit 0x80000 is right here: the buffer is filled and
                        // marked, and 4 is the proper length for two words. That keeps the refusal
                        // down to the one bit.
                        t.fifo({0x4217f000 | 0x80000 | 4, t.queue.bus(0)});
                    },
                    ProtocolError::FetchForm, "the AGP bit on an ordinary DMA buffer",
                    [](EngineTest& t) { EXPECT_EQ(t.words(t.queue.bus(0))[8], 11u) << "never consumed"; }},
        RefusalCase{"AgpBufferWithoutTheAgpBit",
                    [](EngineTest& t) {
                        t.fill(t.agp.bus(0), {0xE0010000, 0});
                        // The reverse of the case above: memory from the AGP pool, correct length,
                        // bit 0x80000 left out.
                        t.fifo({0x4217f000 | 4, t.agp.bus(0)});
                    },
                    ProtocolError::FetchForm, "an AGP buffer without the AGP bit", {}},
        RefusalCase{"LengthOfHalfAWord", [](EngineTest& t) { t.fifo({0x4217f000 | 6, t.queue.bus(0)}); },
                    ProtocolError::FetchForm, "not a whole number of words", {}},
        RefusalCase{"ChunkLengthOfHalfAWord", [](EngineTest& t) { t.fifo({0x42180000 | 1, t.heap.bus(0)}); },
                    ProtocolError::FetchForm, "not a whole number of words", {}},
        RefusalCase{"QueueFetchInsideItsBuffer",
                    [](EngineTest& t) {
                        // The words and their status mark are placed relative to the shifted
                        // start, at +64 and +96, so the start address is all that is wrong with
                        // the fetch.
                        t.fill(t.queue.bus(0) + 64, {0xE0010000, 0});
                        t.fifo({0x4217f000 | 4, t.queue.bus(0) + 64});
                    },
                    ProtocolError::FetchForm, "starting inside its buffer", {}},
        RefusalCase{"HeapPageAsAQueueBuffer",
                    [](EngineTest& t) {
                        t.fill(t.heap.bus(0), {0xE0010000, 0, 0xE0010000, 0});
                        // Four words are 16 bytes, so 12 is the correct length; what is refused is
                        // the source. FenceInsideAHeapPage below fetches from a heap page with bit
                        // 0x80000 set and is accepted.
                        t.fifo({0x4217f000 | 12, t.heap.bus(0)});
                    },
                    ProtocolError::FetchForm, "a queue fetch from a page of the DMA heap", {}},
        RefusalCase{"ChunkFromAQueueBuffer",
                    [](EngineTest& t) {
                        t.fill(t.queue.bus(0), {0xE0010000, 0});
                        // 0x42180000 starts a chunk fetch, whose length is coded like a queue
                        // fetch's. Chunks are accepted from heap pages and AGP memory, as
                        // ChunksFromHeapPagesAndAgpMemory shows, but not from a queue buffer.
                        t.fifo({0x42180000 | 4, t.queue.bus(0)});
                    },
                    ProtocolError::FetchForm, "an AGP chunk from a queue buffer", {}},
        // Control values no reset writes.
        RefusalCase{"ControlValueOutsideTheReset",
                    [](EngineTest& t) {
                        *apertureWord(t.dev, aperture::kControl) = 0x12345;
                        t.fifo({0xE0010000, 0});
                    },
                    ProtocolError::ControlValue, "0x00012345, which no reset writes", {}},
        RefusalCase{"ResetOptionValueWithoutTheOption",
                    [](EngineTest& t) {
                        *apertureWord(t.dev, aperture::kControl) = 0x100000;
                        // 0x100000 is one of the values that ResetSequenceWithTheResetOption
                        // stores and gets accepted. The difference is the shared option word,
                        // which that case sets to 1 and this one leaves as it was.
                        t.fifo({0xE0010000, 0});
                    },
                    ProtocolError::ControlValue, "0x00100000", {}},
        // FIFO words beyond the count the writer was told.
        RefusalCase{"FifoWordsBeyondTheFreeCount",
                    [](EngineTest& t) {
                        t.setKnob(&Knobs::fifoFree, 2);
                        // The answer is the knob plus 16, and just the part above 16 may be used:
                        // 18 allows two words, so the third one below overruns. The read has to
                        // happen here, because the limit is what the last read answered.
                        EXPECT_EQ(adapterFifoFree(t.dev), 2u + 16);
                        t.fifo({0xE0010000, 0, 0xE0010000});
                        t.setKnob(&Knobs::fifoFree, 0);
                    },
                    ProtocolError::FifoOverrun, "beyond the free entries the last free-count read answered", {}},
        // Packets continued after the hardware lock was given up.
        RefusalCase{"PacketContinuedAfterAnUnlock",
                    [](EngineTest& t) {
                        t.submit(t.queue, 0, kOpenVertex);
                        // The unlock falls between the two halves of one packet.
                        // PacketContinuedWithinOneLockedRun submits the same two buffers without
                        // it and is accepted.
                        adapterLockReleased(t.dev);
                        t.submit(t.queue, 1, kRestOfVertex);
                    },
                    ProtocolError::LockedRun, "continued after the hardware lock was released", {}},
        RefusalCase{"HeldPacketContinuedAfterAnUnlock",
                    [](EngineTest& t) {
                        t.setKnob(&Knobs::hold, 1);
                        t.submit(t.queue, 0, kOpenVertex);
                        // With the hold on, neither buffer has run when the lock is given up; both
                        // run at the release further down. The adapter must therefore remember
                        // where in the stream the unlock fell, not just look at the lock while it
                        // parses.
                        adapterLockReleased(t.dev);
                        t.submit(t.queue, 1, kRestOfVertex);
                        t.setKnob(&Knobs::hold, 0);
                        t.release();
                    },
                    ProtocolError::LockedRun, "continued after the hardware lock was released", {}},
        RefusalCase{"FifoPacketContinuedAfterAnUnlock",
                    [](EngineTest& t) {
                        t.fifo({0xE0260080});
                        adapterLockReleased(t.dev);
                        // The one data word that the header 0xE0260080 still waits for, arriving
                        // after the unlock.
                        t.fifo({0x10000000});
                    },
                    ProtocolError::LockedRun, "FIFO packet left half written", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- primitives GL draws in part ------------------------------------------------------

// A Begin/End or a vertex stream whose count its mode cannot use whole - too
// few vertices, a remainder that completes no primitive, none at all - is
// legal GL: the adapter takes every vertex, draws the whole primitives and
// counts the primitive as incomplete, without a protocol error.
struct IncompleteCase {
    const char* name;
    std::vector<uint32_t> words;
    // A Begin/End or a stream counts as one primitive however many shapes it draws: 337 vertices
    // of a triangle stream are 112 triangles and one left over, yet give primitives 1, incomplete
    // 1, vertices 337. Leftover vertices are included in the vertex count.
    uint32_t incomplete, primitives, vertices;
};

class Incomplete : public EngineTest, public ::testing::WithParamInterface<IncompleteCase> {};

TEST_P(Incomplete, IsCountedNotRefused)
{
    const IncompleteCase& c = GetParam();
    // The counters are read straight after the submit, since nothing is held. checkErrors stays
    // on, so TearDown supplies the other half of the test: that no protocol error was logged.
    submit(queue, 0, c.words);
    EXPECT_EQ(state()->counters.incompletePrimitives, c.incomplete);
    EXPECT_EQ(state()->primitiveCount, c.primitives);
    EXPECT_EQ(state()->vertexCount, c.vertices);
}

// count vertices of x, y after head, each one behind its own header words
// (none in a stream), then tail.
std::vector<uint32_t> vertices(std::vector<uint32_t> w, uint32_t count, const std::vector<uint32_t>& each,
                               const std::vector<uint32_t>& tail)
{
    for (uint32_t i = 0; i < count; ++i) {
        w.insert(w.end(), each.begin(), each.end());
        w.insert(w.end(), {f(float(i)), f(0)});
    }
    w.insert(w.end(), tail.begin(), tail.end());
    return w;
}

// A stream of count vertices of format 0x6 (x, y) under opcode.
std::vector<uint32_t> stream(uint32_t opcode, uint32_t count)
{
    // The opcode sits above a 16-bit count: stream(0xC41, 3) starts with 0xCC410003. A count above
    // 0xFFFF would run into the opcode bits.
    return vertices({0xC0000000 | opcode << 16 | count, 0x6}, count, {}, {});
}

// Begin with mode word 0xCC0 + mode, count vertices of x, y, End.
std::vector<uint32_t> beginEnd(uint32_t mode, uint32_t count)
{
    // beginEnd(1, 1) gives 0x22000001, 0xCC1, 0x30000003, f(0), f(0), 0x22200001, 0. With a count
    // of 0 the End follows the Begin directly, which is how EmptyBeginEnd is made.
    return vertices({0x22000001, 0xCC0 + mode}, count, {0x30000003}, {0x22200001, 0});
}

// Appends the parts in argument order, so the arguments read in the order in which the adapter
// meets the packets.
template <class... V>
std::vector<uint32_t> joined(const V&... parts)
{
    std::vector<uint32_t> w;
    (w.insert(w.end(), parts.begin(), parts.end()), ...);
    return w;
}

// The first case's totals are ten Begin/Ends and five streams, so 15 primitives, with 36 + 14 = 50
// vertices. In the last case the lone vertex, the stream of five and the empty Begin/End are the 3
// incomplete ones out of 5, and 3 + 1 + 3 + 5 + 0 makes 12 vertices.
INSTANTIATE_TEST_SUITE_P(
    Inputs, Incomplete,
    ::testing::Values(
        IncompleteCase{"WholePrimitivesOfEveryMode",
                       joined(beginEnd(0, 1), beginEnd(1, 4), beginEnd(2, 2), beginEnd(3, 2), beginEnd(4, 6),
                              beginEnd(5, 3), beginEnd(6, 3), beginEnd(7, 8), beginEnd(8, 4), beginEnd(9, 3),
                              stream(0xC11, 2), stream(0xC41, 3), stream(0xC71, 4), stream(0xC30, 2),
                              stream(0xC90, 3)),
                       0, 15, 50},
        IncompleteCase{"TriangleStreamOfTwoVertices", stream(0xC41, 2), 1, 1, 2},
        IncompleteCase{"TriangleStreamOf337Vertices", stream(0xC41, 337), 1, 1, 337},
        IncompleteCase{"QuadStreamOfSixVertices", stream(0xC71, 6), 1, 1, 6},
        IncompleteCase{"LineStreamOfThreeVertices", stream(0xC11, 3), 1, 1, 3},
        IncompleteCase{"LineStreamOfOneVertex", stream(0xC11, 1), 1, 1, 1},
        IncompleteCase{"ContinuedLineStripOfOneVertex", stream(0xC30, 1), 1, 1, 1},
        IncompleteCase{"QuadStripStreamOfFiveVertices", stream(0xC81, 5), 1, 1, 5},
        // The per-primitive render path's empty primitive: logged, nothing drawn.
        IncompleteCase{"StreamOfNoVertices", stream(0xC41, 0), 1, 0, 0},
        IncompleteCase{"TrianglesOfTwoVertices", beginEnd(4, 2), 1, 1, 2},
        IncompleteCase{"TrianglesWithATrailingVertex", beginEnd(4, 4), 1, 1, 4},
        IncompleteCase{"LinesOfThreeVertices", beginEnd(1, 3), 1, 1, 3},
        IncompleteCase{"EmptyBeginEnd", beginEnd(1, 0), 1, 1, 0},
        IncompleteCase{"PolygonOfTwoVertices", beginEnd(9, 2), 1, 1, 2},
        IncompleteCase{"OneOfEachBetweenWholeOnes",
                       joined(beginEnd(4, 3), beginEnd(4, 1), stream(0xC41, 3), stream(0xC41, 5), beginEnd(0, 0)), 3,
                       5, 12}),
    [](const auto& info) { return std::string(info.param.name); });

// --- inputs that must be accepted ------------------------------------------------------

struct AcceptedCase {
    const char* name;
    std::function<void(EngineTest&)> act;
    // Called without a test for empty, unlike RefusalCase::after, so each case must supply one.
    std::function<void(EngineTest&)> check;
};

class Accepted : public EngineTest, public ::testing::WithParamInterface<AcceptedCase> {};

// The body runs the case and its check; the absence of errors is confirmed in TearDown, after the
// stream has been finished.
TEST_P(Accepted, RunsWithoutAnError)
{
    GetParam().act(*this);
    GetParam().check(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Accepted,
    ::testing::Values(
        AcceptedCase{"FillOfEveryPixel",
                     [](EngineTest& t) {
                         std::vector<uint32_t> w = {0xE00100FF, 0x01020304, 0x65000007, 64 * 64};
                         for (uint32_t i = 0; i < 64 * 64; ++i) {
                             // x goes in the high half and y in the low half: i = 4095 gives 63 <<
                             // 16 | 63 = 0x003f003f. Pushing the same corner twice makes a
                             // rectangle of one pixel, as both corners are inclusive. The 4096
                             // rectangles are the most a fill may have here; one more is refused
                             // above.
                             uint32_t corner = (i % 64) << 16 | (i / 64);
                             w.push_back(corner);
                             w.push_back(corner);
                         }
                         // fifo() takes an initializer_list, so a vector built at run time needs a
                         // loop of its own.
                         for (uint32_t word : w)
                             adapterFifoWord(t.dev, word, kCtx);
                     },
                     [](EngineTest& t) {
                         FrameBufferInfo fb = frameBufferInfo(t.dev);
                         uint32_t last;
                         // The pixel at (63, 63) belongs to the last rectangle, so finding the
                         // colour there shows that the fill ran to its end.
                         std::memcpy(&last, regionBase(t.dev, Region::FrameBuffer) + 63 * fb.stride + 63 * 4, 4);
                         EXPECT_EQ(last, 0x01020304u);
                     }},
        AcceptedCase{"StreamsOfWholePrimitives",
                     [](EngineTest& t) {
                         // The number of bits set in a format word equals the words per vertex:
                         // 0x1e has four, hence 6 * 4 data words after the two leading ones.
                         // Likewise 0x20e takes four and 0xf0800c0e takes ten. The streams hold 6,
                         // 2 and 1 vertices, which gives the 9 checked below. A wrong length would
                         // make the next header be read as data.
                         std::vector<uint32_t> w = {0xCC410006, 0x1e};
                         w.resize(2 + 6 * 4, f(1));
                         w.insert(w.end(), {0xCC300002, 0x20e, f(0), f(0), f(0), 1, f(1), f(1), f(0), 1});
                         w.insert(w.end(), {0xCC000001, 0xf0800c0e, f(0), f(0), f(0), f(0), f(0), 0x80ff0000,
                                            f(0), f(0), f(1), 0x00ff00ff});
                         t.submit(t.queue, 0, w);
                     },
                     [](EngineTest& t) {
                         EXPECT_EQ(t.state()->primitiveCount, 3u);
                         EXPECT_EQ(t.state()->vertexCount, 9u);
                     }},
        AcceptedCase{"BeginOpenAcrossBuffersOfItsOwnContext",
                     [](EngineTest& t) {
                         t.submit(t.queue, 0, {0x22000001, 0xCC0, 0x30000003, f(0), f(0)});
                         // An open Begin may outlast an unlock, while an open packet may not; each
                         // buffer here ends on a packet boundary. The FIFO state write that
                         // follows, inside the Begin, must be accepted too.
                         adapterLockReleased(t.dev);
                         t.fifo({0xE0260080, 0x10000000});
                         t.submit(t.queue, 1, {0x30000003, f(1), f(1), 0x22200001, 0});
                     },
                     [](EngineTest& t) { EXPECT_EQ(t.state()->primitives[0].vertexCount, 2u); }},
        // Two threads drawing at once: the other context's buffers, its own
        // primitives included, come between the buffers of an open Begin.
        AcceptedCase{"BeginOpenWhileAnotherContextDraws",
                     [](EngineTest& t) {
                         t.submit(t.queue, 0, {0x22000001, 0xCC0, 0x30000003, f(0), f(0)});
                         t.submit(t.queue, 1, {0x22000001, 0xCC0, 0x30000003, f(2), f(2), 0x22200001, 0},
                                  kOtherCtx);
                         t.submit(t.queue, 2, {0x30000003, f(1), f(1), 0x22200001, 0});
                     },
                     [](EngineTest& t) {
                         const AdapterState* a = t.state();
                         ASSERT_EQ(a->primitiveCount, 2u);
                         // Primitives are numbered by their Begin: context 5 opened first and so
                         // has index 0, although its End comes last. Its two vertices arrived on
                         // either side of the other context's buffer, so a count of 2 shows that
                         // the one vertex in between was not added to it.
                         EXPECT_EQ(a->primitives[0].vertexCount, 2u);
                         EXPECT_EQ(a->primitives[0].closed, 1u);
                         EXPECT_EQ(a->primitives[1].vertexCount, 1u);
                         // Both terms must be 0: no primitive is open on the adapter and none is
                         // still set aside for a context that was switched out.
                         EXPECT_EQ(a->inPrimitive + a->parkedCount, 0u);
                     }},
        AcceptedCase{"PacketContinuedWithinOneLockedRun",
                     [](EngineTest& t) {
                         t.submit(t.queue, 0, kOpenVertex);
                         // Read between the two submits, while the packet is still open, because
                         // that is when an unlock has to be noticed.
                         EXPECT_EQ(*sharedWord(t.dev, sarea::kHardwareLock), kCtx | kHeld | sarea::kContended)
                             << "the release must come to the kernel";
                         t.submit(t.queue, 1, kRestOfVertex);
                     },
                     [](EngineTest& t) { EXPECT_EQ(t.state()->banks3[0][3], f(4)); }},
        AcceptedCase{"HeldBuffersUnchangedUntilReleased",
                     [](EngineTest& t) {
                         t.setKnob(&Knobs::hold, 1);
                         t.submit(t.queue, 0, {0xE0260080, 0x10000000});
                         // The second buffer comes from the other pool, so the held fetches cover
                         // both forms of the fetch word. The check reads the register this buffer
                         // writes.
                         t.submit(t.agp, 0, {0xE0270080, 0x30000000});
                         t.setKnob(&Knobs::hold, 0);
                         t.release();
                     },
                     [](EngineTest& t) { EXPECT_EQ(t.state()->regsE[0x27], 0x30000000u); }},
        AcceptedCase{"FenceInsideAHeapPage",
                     [](EngineTest& t) {
                         uint32_t at = t.heap.bus(1) + 0x40;
                         t.fill(at, {0xEF6000FF, 0});
                         // Confirms the mark before the fetch, so that the 0 found afterwards must
                         // have been written by the adapter.
                         EXPECT_EQ(t.words(at)[8], 11u);
                         t.fifo({0x4217f000 | 0x80000 | 4, at});
                     },
                     [](EngineTest& t) { EXPECT_EQ(t.words(t.heap.bus(1) + 0x40)[8], 0u); }},
        AcceptedCase{"ChunksFromHeapPagesAndAgpMemory",
                     [](EngineTest& t) {
                         t.fill(t.heap.bus(0) + 0x100, {0xE0260080, 0x10000000});
                         t.fill(t.agp.bus(1), {0xE0270080, 0x30000000});
                         // Both chunks go through one run of FIFO words. The first starts 0x100
                         // bytes into its page, which a chunk may do, whereas a queue fetch from
                         // inside a queue buffer is refused.
                         t.fifo({0x42180000 | 4, t.heap.bus(0) + 0x100, 0x42180000 | 4, t.agp.bus(1)});
                     },
                     [](EngineTest& t) { EXPECT_EQ(t.state()->counters.agpChunks, 2u); }},
        AcceptedCase{"ResetSequenceWithTheResetOption",
                     [](EngineTest& t) {
                         *sharedWord(t.dev, sarea::kResetOption) = 1;
                         // The stores go to the same word, so 0x100000 is what remains when the
                         // FIFO words arrive: the value that is refused while the option word is
                         // not set.
                         for (uint32_t v : {0x40004u, 0x80008u, 0x100010u, 0x40000u, 0x80000u, 0x100000u})
                             *apertureWord(t.dev, aperture::kControl) = v;
                         t.fifo({0xef6100ff, 0, 0xe01f0001, 0}, 0);
                     },
                     [](EngineTest& t) { EXPECT_EQ(t.state()->counters.resets, 1u); }},
        AcceptedCase{"BusyFifoGrowsItsCountWithEveryRead",
                     [](EngineTest& t) {
                         t.setKnob(&Knobs::fifoFree, 3);
                         t.fifo({0xE0010000, 0});
                         // Successive reads add the knob's value each time, 3, 6, 9, as if entries
                         // drained between them. The last answer allows nine words, and exactly
                         // nine are written next.
                         for (uint32_t expected : {3u, 6u, 9u})
                             EXPECT_EQ(adapterFifoFree(t.dev), expected + 16);
                         // The ninth word is a header without its data, so a packet is open across
                         // the next free-count read. The read must not disturb it: the 0 that
                         // starts the last write completes it, and that write uses up the three
                         // words then allowed.
                         t.fifo({0xE0010000, 0, 0xE0010000, 0, 0xE0010000, 0, 0xE0010000, 0, 0xE0010000});
                         EXPECT_EQ(adapterFifoFree(t.dev), 3u + 16) << "stores make it busy again";
                         t.fifo({0, 0xE0010000, 0});
                         t.setKnob(&Knobs::fifoFree, 0);
                     },
                     [](EngineTest& t) { EXPECT_EQ(t.state()->counters.fifoFreeReads, 4u); }}),
    [](const auto& info) { return std::string(info.param.name); });


// --- the texture stage of image fragments ---------------------------------------------

struct ImageTextureCase {
    const char* name;
    uint32_t colorCombiner, alphaCombiner;  // the words of a GL texture environment
    // Modulate worked through: A 0x80 x 0x40 / 255 = 32.1, so 0x20; R 0x40 x 0xFF / 255 = 0x40; G
    // 0x20 x 0x80 / 255 = 16.1, so 0x10; B 0. Results are rounded to the nearest value: Decal's
    // red is (191 x 64 + 64 x 255) / 255 = 111.9 and is expected as 0x70, which is 112, where
    // cutting off would give 0x6F.
    uint32_t expected;                      // 0xAARRGGBB of the fragment below
};

class ImageTexture : public EngineTest, public ::testing::WithParamInterface<ImageTextureCase> {};

// A raster-attribute vertex with unit 0's coordinates latches the texel
// there; the image written after it goes through the unit's combiners with
// that texel, until the unit's format word comes back on.  The fragment
// is 0x80402010 (A 0x80, R 0x40, G 0x20, B 0x10), the texel at (0.75,
// 0.25) of a 2 x 2 level 0x40FF8000, the environment colour 0xFF0000FF.
TEST_P(ImageTexture, FragmentsTakeTheLatchedTexel)
{
    const ImageTextureCase& c = GetParam();
    constexpr uint32_t kAddress = 0x1000;
    uint8_t* memory = textureMemoryAt(dev, kAddress, 16);
    ASSERT_NE(memory, nullptr);
    // Texel (1, 0): bytes R, G, B, A = 0xFF, 0x80, 0x00, 0x40.
    const uint8_t level[16] = {1, 1, 1, 1, 0xFF, 0x80, 0x00, 0x40, 2, 2, 2, 2, 3, 3, 3, 3};
    // On a 2 x 2 level the coordinates (0.75, 0.25) scale to (1.5, 0.5), which is texel (1, 0),
    // the second group of four bytes. The other texels hold 1, 2 and 3 so that picking a wrong one
    // changes the result.
    std::memcpy(memory, level, sizeof level);
    // The order counts: the unit's format and the level's address must be in place before the
    // vertex, or there is no texel to latch, and the unit's format word is cleared after it, ahead
    // of the image. The vertex carries five data words, one for each bit set in 0x80000 | 0x3C00.
    fifo({0xE0BB00FF, 10u << 16 | 40u,         // window origin: column 10, bottom line 40
          0x162000CF, 0x25000110,              // unit 0: 2-D, 32-bit texels, 2 x 2
          0x80800001, kAddress,                // level 0's address
          0xE03000FF, c.alphaCombiner, 0xE03200FF, c.colorCombiner, 0xE03400FF, 0xFF0000FF,
          0xC8B00001, 0x80000u | 0x3C00u, f(0.75f), f(0.25f), f(0.0f), f(1.0f), 0xFFFFFFFF,
          0x16200080, 0,                       // the unit's flush before the image
          0xE04000FF, 0x3F20, 0xE04200FF, 0xC7074787});
    const uint8_t pixel[4] = {0x40, 0x20, 0x10, 0x80};  // R, G, B, A in memory order
    const uint32_t fixed[3] = {4u << 11, 3u << 16 | 0xFFFBu, 1u << 16 | 0xFFFFu};  // at (3, 5) of the window
    imageWrite(dev, fixed, [&](uint32_t) { return pixel; });
    const FrameBufferInfo fb = frameBufferInfo(dev);
    auto at = [&](int x, int y) {
        uint32_t v;
        std::memcpy(&v, regionBase(dev, Region::FrameBuffer) + size_t(y) * fb.stride + size_t(x) * 4, 4);
        return v;
    };
    EXPECT_EQ(at(13, 35), c.expected) << std::hex << at(13, 35);
    // The unit back on: the next image is not textured.
    fifo({0x16200080, 0x20000000});
    // Writes the same pixel again. The plain fragment 0x80402010 differs from the expected value
    // of each environment in the table, so a result left over from the first image would fail the
    // check.
    imageWrite(dev, fixed, [&](uint32_t) { return pixel; });
    EXPECT_EQ(at(13, 35), 0x80402010u);
}

// Environments as the words for an RGBA texture: MODULATE 0x2c00000 /
// 0x2400000, REPLACE 0x4100000 / 0x4100000, DECAL 0xc4a44c00 / 0x2100000,
// BLEND 0x84a04d00 / 0x2400000, ADD 0x2104100 / 0x2400000.  Texel R 0xFF,
// G 0x80, B 0x00, A 0x40 against the fragment R 0x40, G 0x20, B 0x10, A 0x80.
INSTANTIATE_TEST_SUITE_P(
    Environments, ImageTexture,
    ::testing::Values(ImageTextureCase{"Modulate", 0x2c00000, 0x2400000, 0x20401000},  // products
                      ImageTextureCase{"Replace", 0x4100000, 0x4100000, 0x40FF8000},
                      // (1 - 0x40) x fragment + 0x40 x texel per colour, fragment alpha.
                      ImageTextureCase{"Decal", 0xc4a44c00, 0x2100000, 0x8070380C},
                      // (1 - texel) x fragment + texel x environment colour (R 0, G 0, B 0xFF).
                      ImageTextureCase{"Blend", 0x84a04d00, 0x2400000, 0x20001010},
                      ImageTextureCase{"Add", 0x2104100, 0x2400000, 0x20FFA010}),  // sums, clamped
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kxsim::test
