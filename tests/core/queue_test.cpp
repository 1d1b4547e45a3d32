// The command queue on the simulated device: buffers reach the adapter
// under the locks and come back, ordinary changes wait while another
// client holds the hardware, locked runs go out together, and a full queue
// forces its pending buffers out.
#include <gtest/gtest.h>

#include "child_process.h"
#include "core/chip_status.h"
#include "named_packets.h"
#include "queue_fixture.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <regex>
#include <thread>
#include <unistd.h>

namespace {

using namedpackets::NamedPacket;
using queuetest::QueueTest;

class QueueSubmit : public QueueTest {};

TEST_F(QueueSubmit, BuffersReachTheAdapterUnderTheLocksAndComeBack)
{
    bindQueue(3, false);
    // Nobody held the hardware before: the first submission goes through
    // the device mutex and the kernel's lock, and lets both go at its end.
    std::vector<uint32_t> bus;
    for (int round = 0; round < 7; ++round) {
        UQBuffer* b = gc->cmd.currentBuffer;
        bus.push_back(b->busAddress);
        packet(4, 0x100u * uint32_t(round));
        packet(2);
        _glUQUpdateFlush(gc);
        EXPECT_EQ(fetched(), uint32_t(round + 1));
        EXPECT_NE(*b->status, kUQStatusBusy) << "round " << round;
        EXPECT_NE(*b->status, kUQStatusFresh) << "round " << round;
        EXPECT_EQ(b->status, dmaBufferOf(b) + 8) << "status word at the first 32-byte boundary after six words";
        EXPECT_EQ(*pipe.hwLockWord & sarea::kLockHeld, 0u);
        EXPECT_EQ(*pipe.mutexWord, mutexId) << "the mutex was taken and given back";
        _glUQPoll(gc);
    }
    EXPECT_EQ(bus[3], bus[0]) << "three buffers used in turn";
    // Per buffer: the fetch word with the byte count less 4 and the bus
    // address, then the buffer's two packets.
    std::vector<kxsim::SimPacket> log = kxsim::simPackets();
    ASSERT_EQ(log.size(), 21u);
    for (int round = 0; round < 7; ++round) {
        const kxsim::SimPacket& fetch = log[3 * round];
        EXPECT_TRUE(fetch.fromFifo);
        EXPECT_EQ(fetch.header, kFifoFetchBuffer | (24 - 4));
        ASSERT_EQ(fetch.data.size(), 1u);
        EXPECT_EQ(fetch.data[0], bus[round]);
        const kxsim::SimPacket& first = log[3 * round + 1];
        EXPECT_FALSE(first.fromFifo);
        EXPECT_EQ(first.header, queuetest::normalHeader(3));
        ASSERT_EQ(first.data.size(), 3u);
        EXPECT_EQ(first.data[0], 0x100u * uint32_t(round) + 1);
        EXPECT_EQ(first.hwContext, client.ctx);
        EXPECT_EQ(log[3 * round + 2].header, queuetest::normalHeader(1));
    }
}

TEST_F(QueueSubmit, AlignedCommandsPutTheStatusWordRightBehindThem)
{
    bindQueue(2);
    UQBuffer* b = gc->cmd.currentBuffer;
    for (int i = 0; i < 4; ++i)
        packet(2);
    _glUQUpdateFlush(gc);
    EXPECT_EQ(b->status, dmaBufferOf(b) + 8);
    EXPECT_NE(*b->status, kUQStatusBusy);
}

TEST_F(QueueSubmit, EmptyBufferWithNothingPendingIsGivenBack)
{
    bindQueue(2);
    UQBuffer* b = gc->cmd.currentBuffer;
    _glUQUpdateFlush(gc);
    EXPECT_EQ(fetched(), 0u);
    EXPECT_EQ(*b->status, kUQStatusFresh);
    EXPECT_EQ(b->status, dmaBufferOf(b) + (b->end - b->start));
    _glUQPoll(gc);
    EXPECT_EQ(gc->cmd.currentBuffer, b) << "the given-back buffer is the first free one again";
}

// Another client holds the hardware: ordinary buffer changes wait until
// only one buffer is left free, then take the mutex and go together.
class QueueDeferral : public QueueTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(QueueDeferral, OrdinaryChangesWaitWhileTheHardwareIsBusy)
{
    uint32_t n = GetParam();
    bindQueue(n);
    kxsim::test::Client other;
    ASSERT_TRUE(other.open());
    other.lock();
    for (uint32_t i = 1; i + 1 < n; ++i) {
        packet(2);
        _glUQUpdateFlushPollGC(gc);
        EXPECT_EQ(pending(), i);
        EXPECT_EQ(fetched(), 0u);
    }
    other.unlock();
    // The lock word now names the other client: no quick path, but the
    // count reached bufferCount - 1.
    packet(2);
    _glUQUpdateFlushPollGC(gc);
    EXPECT_EQ(pending(), 0u);
    EXPECT_EQ(fetched(), n - 1);
    EXPECT_EQ(kxsim::simPackets().size(), 2 * (n - 1));
    other.close();
}

INSTANTIATE_TEST_SUITE_P(Sim, QueueDeferral, ::testing::Values(3u, 4u, 6u),
                         [](const auto& info) { return "buffers" + std::to_string(info.param); });

TEST_F(QueueSubmit, ForcedSubmissionDoesNotDefer)
{
    bindQueue(4);
    kxsim::test::Client other;
    ASSERT_TRUE(other.open());
    other.lock();
    packet(2);
    _glUQUpdateFlushPollGC(gc);
    ASSERT_EQ(pending(), 1u);
    other.unlock();
    packet(2);
    _glUQSyncPoll(gc, nullptr);
    EXPECT_EQ(pending(), 0u);
    EXPECT_EQ(fetched(), 2u);
    other.close();
}

TEST_F(QueueSubmit, LockedRunGoesOutInOneSubmissionAndReleasesTheLock)
{
    bindQueue(5);
    for (int i = 0; i < 3; ++i) {
        packet(4);
        _glUQUpdateFlushPollLock(gc, gc->cmd.writePointer);
        EXPECT_EQ(fetched(), 0u);
        EXPECT_EQ(pending(), uint32_t(i + 1));
    }
    packet(4);
    _glUQUpdateFlushPollGC(gc);
    EXPECT_EQ(fetched(), 4u);
    EXPECT_EQ(kxsim::simCounters().fifoWords, 8u) << "two words per buffer, no other FIFO traffic";
    EXPECT_EQ(pending(), 0u);
    EXPECT_EQ(gc->cmd.directAccessLocked, 0u);
    EXPECT_FALSE(holdsHardwareLock(&pipe));
}

TEST_F(QueueSubmit, FullQueueSubmitsWhatPrecedesAnOpenLockedRun)
{
    bindQueue(5);
    kxsim::test::Client other;
    ASSERT_TRUE(other.open());
    other.lock();
    std::vector<UQBuffer*> closed;
    for (int i = 0; i < 4; ++i) {
        closed.push_back(gc->cmd.currentBuffer);
        packet(2, 0x10u * uint32_t(i));
        if (i < 2)
            _glUQUpdateFlushPollGC(gc);
        else
            _glUQUpdateFlushPollLock(gc, gc->cmd.writePointer);
    }
    ASSERT_EQ(pending(), 4u);
    ASSERT_EQ(fetched(), 0u);
    other.unlock();
    // Every buffer is pending or current: claiming the next one must free
    // some, and only the unlocked two may go.
    _glUQPollQueue(gc, queue);
    EXPECT_EQ(fetched(), 2u);
    ASSERT_EQ(pending(), 2u);
    EXPECT_EQ(gc->cmd.queueTail[0], closed[2]);
    EXPECT_EQ(gc->cmd.queueTail[1], closed[3]);
    EXPECT_EQ(gc->cmd.directAccessLocked, 0u);
    EXPECT_TRUE(gc->cmd.currentBuffer == closed[0] || gc->cmd.currentBuffer == closed[1]);
    other.close();
}

TEST_F(QueueSubmit, FullQueueOfLockedBuffersKeepsTheLock)
{
    bindQueue(3);
    for (int i = 0; i < 2; ++i) {
        packet(2);
        _glUQUpdateFlushPollLock(gc, gc->cmd.writePointer);
    }
    ASSERT_EQ(pending(), 2u);
    _glUQPollQueue(gc, queue);
    EXPECT_EQ(fetched(), 2u);
    EXPECT_EQ(pending(), 0u);
    EXPECT_EQ(gc->cmd.directAccessLocked, 1u);
    EXPECT_TRUE(holdsHardwareLock(&pipe));
    // The end of the run with nothing left to send lets the lock go.
    _glUQUpdateFlushPollUnlock(gc, gc->cmd.writePointer);
    EXPECT_EQ(gc->cmd.directAccessLocked, 0u);
    EXPECT_FALSE(holdsHardwareLock(&pipe));
}

TEST_F(QueueSubmit, UnlockSubmitsTheRestOfARun)
{
    bindQueue(4);
    packet(2);
    _glUQUpdateFlushPollLock(gc, gc->cmd.writePointer);
    packet(2);
    uint32_t* w = _glUQUpdateFlushPollUnlock(gc, gc->cmd.writePointer);
    EXPECT_EQ(w, gc->cmd.currentBuffer->start);
    EXPECT_EQ(fetched(), 2u);
    EXPECT_FALSE(holdsHardwareLock(&pipe));
}

class QueueHold : public QueueTest {};

TEST_F(QueueHold, FullQueueBlocksUntilTheAdapterConsumes)
{
    kxsim::simSetKnob(kxsim::Knob::Hold, true);
    bindQueue(2);
    packet(2);
    _glUQSyncPoll(gc, nullptr);
    packet(2);
    _glUQSync(gc, nullptr);
    // The second fetch waits in the FIFO behind the first.
    ASSERT_GE(kxsim::simInFlight(), 1u);
    EXPECT_EQ(UQ_POLL(&pipe, queue, nullptr, 0), nullptr) << "every buffer is in flight";
    std::atomic<bool> released{false};
    std::thread adapter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        released = true;
        kxsim::simRelease(1);
    });
    uint32_t* start = nullptr;
    UQBuffer* b = UQ_POLL(&pipe, queue, &start, 1);
    EXPECT_TRUE(released.load());
    adapter.join();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(start, b->start);
    EXPECT_EQ(*b->status, kUQStatusBusy);
}

}  // namespace

namespace {

// Revalidation under the locks: a submission that could not take the
// hardware lock on the quick path programs the window first.
class QueueWindow : public QueueTest {
protected:
    void attachDrawable()
    {
        buffer.stampPointer = client.sarea + sarea::kStampTable / 4;
        buffer.stamp = *buffer.stampPointer;
        buffer.x = 40;
        buffer.y = 30;
        buffer.w = 200;
        buffer.h = 100;
        buffer.windowId = 31;
        pipe.buffer = &buffer;
        pipe.geometryStamp = 0xffffffffu;
    }
    static std::vector<kxsim::SimPacket> fifoPackets()
    {
        std::vector<kxsim::SimPacket> out;
        for (const kxsim::SimPacket& p : kxsim::simPackets())
            if (p.fromFifo)
                out.push_back(p);
        return out;
    }
    XMesaBuffer buffer{};
};

TEST_F(QueueWindow, WindowIsProgrammedAheadOfTheFirstBufferOnly)
{
    bindQueue(3, false);
    attachDrawable();
    packet(2);
    _glUQUpdateFlush(gc);
    EXPECT_EQ(pipe.geometryStamp, buffer.stamp);
    EXPECT_EQ(kxsim::simRegister(StateRegisterPacket, statereg::WindowOrigin), uint32_t(40) << 16 | 129);
    EXPECT_EQ(kxsim::simRegister(StateRegisterPacket, statereg::WindowSize), uint32_t(200) << 16 | 100);
    std::vector<NamedPacket> first = namedpackets::namedLog(fifoPackets(), true);
    ASSERT_GT(first.size(), 1u);
    EXPECT_EQ(first.back().name, "fetch queue buffer") << "the buffer goes after the window words";
    EXPECT_EQ(first[first.size() - 2].name, "window size");
    // This context held the hardware last: the next submission takes the
    // quick path and sends the fetch alone.
    _glUQPoll(gc);
    packet(2);
    _glUQUpdateFlush(gc);
    std::vector<NamedPacket> second = namedpackets::namedLog(fifoPackets(), true);
    ASSERT_EQ(second.size(), first.size() + 1);
    EXPECT_EQ(second.back().name, "fetch queue buffer");
}

// The frame-buffer select words that open a submission.
struct SelectCase {
    const char* name;
    bool eightBit;
    bool stereo;
    uint32_t tableOffset;                    // the window-table word read
    std::vector<uint32_t> table;             // its value at each submission
    std::vector<std::vector<uint32_t>> sent; // select data words sent by each
};

class QueueSelect : public QueueWindow, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(QueueSelect, SelectWordsFollowTheDisplayedBuffer)
{
    const SelectCase& c = GetParam();
    bindQueue(3);
    pipe.eightBit = c.eightBit;
    pipe.stereo = c.stereo;
    const char* select = c.eightBit ? "draw buffer select (eight-bit)" : "draw buffer select";
    for (size_t i = 0; i < c.table.size(); ++i) {
        client.port[c.tableOffset / 4] = c.table[i];
        kxsim::simClear();
        packet(2);
        _glUQUpdateFlush(gc);
        _glUQPoll(gc);
        std::vector<uint32_t> sent;
        for (const NamedPacket& p : namedpackets::namedLog(fifoPackets(), true)) {
            if (p.name == select) {
                EXPECT_EQ(p.mask, 0x80u);
                ASSERT_EQ(p.data.size(), 1u);
                sent.push_back(p.data[0]);
            }
        }
        EXPECT_EQ(sent, c.sent[i]) << "submission " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sim, QueueSelect,
    ::testing::Values(SelectCase{"plain", false, false, 0x4108, {1, 1, 0, 0}, {{0x10000000}, {}, {0}, {}}},
                      SelectCase{"eightBit", true, false, 0x430c, {8, 9, 0, 1}, {{0x30000000}, {}, {0x20000000}, {}}},
                      SelectCase{"stereo", false, true, 0x4108, {1, 1, 0}, {{0x30000000}, {0x30000000}, {0x20000000}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The device mutex is recursive per binding record: only the outermost
// take and release touch the shared word.
TEST_F(QueueTest, MutexWordChangesOnlyOnTheOutermostTakeAndRelease)
{
    bindQueue(2);
    ASSERT_EQ(*pipe.mutexWord & sarea::kLockHeld, 0u);
    EXPECT_EQ(UQ_GRAB_MUTEX(&pipe, kUQForced), 1u);
    uint32_t held = *pipe.mutexWord;
    EXPECT_EQ(held, mutexId | sarea::kLockHeld);
    EXPECT_EQ(UQ_GRAB_MUTEX(&pipe, kUQDeferrable), 2u);
    EXPECT_EQ(UQ_GRAB_MUTEX(&pipe, kUQForced), 3u);
    EXPECT_EQ(*pipe.mutexWord, held);
    UQ_RELEASE_MUTEX(&pipe);
    inline_UQ_RELEASE_MUTEX(&pipe);
    EXPECT_EQ(*pipe.mutexWord, held);
    UQ_RELEASE_MUTEX(&pipe);
    EXPECT_EQ(*pipe.mutexWord, mutexId);
    EXPECT_EQ(pipe.mutexDepth, 0u);
    UQ_RELEASE_MUTEX(&pipe);
    EXPECT_EQ(*pipe.mutexWord, mutexId) << "a release at depth 0 does nothing";
    // The texture manager's binding has no pipe: granted without a lock.
    EXPECT_EQ(UQ_GRAB_MUTEX(nullptr, kUQForced), 1u);
    UQ_RELEASE_MUTEX(nullptr);
}

// Another client used the hardware last and holds the device mutex: an
// ordinary buffer change that may no longer defer asks for the mutex
// without waiting, is refused, and keeps its buffers until the mutex is
// free again.
TEST_F(QueueTest, RefusedMutexKeepsTheBuffersPending)
{
    bindQueue(4);
    kxsim::test::Client other;
    ASSERT_TRUE(other.open());
    other.lock();
    other.unlock();
    uint32_t otherMutex = 0;
    ASSERT_EQ(korvex_AllocMutex(other.fd, &otherMutex), 0);
    ASSERT_EQ(korvex_GrabMutex(other.fd, otherMutex, 0), 1);
    for (uint32_t i = 1; i <= 3; ++i) {
        packet(2);
        _glUQUpdateFlushPollGC(gc);
        EXPECT_EQ(pending(), i);
    }
    EXPECT_EQ(fetched(), 0u);
    EXPECT_EQ(pipe.mutexDepth, 0u);
    EXPECT_EQ(*pipe.mutexWord & ~sarea::kLockContended, otherMutex | sarea::kLockHeld);
    ASSERT_EQ(korvex_ReleaseMutex(other.fd, otherMutex), 0);
    packet(2);
    _glUQUpdateFlushPollGC(gc);
    EXPECT_EQ(pending(), 0u);
    EXPECT_EQ(fetched(), 4u);
    EXPECT_EQ(*pipe.mutexWord, mutexId) << "taken and given back";
    other.close();
}

// A kernel that fails the mutex request ends the client, without a word.
TEST_F(QueueTest, FailedMutexRequestEndsTheClient)
{
    bindQueue(2, false);
    packet(2);
    fakeadapter::ChildResult child = fakeadapter::runInChild([&] {
        ::dup2(1, 2);
        kxsim::simFailIoctl(0x42, EINVAL);
        _glUQSyncPoll(gc, nullptr);
    });
    EXPECT_EQ(child.exitCode, 1);
    EXPECT_EQ(child.output, "");
    EXPECT_EQ(fetched(), 0u);
}

}  // namespace

namespace {

// The staged build writes commands into plain memory; the DMA buffer
// receives them, with the status word, only when the buffer is closed.
TEST_F(QueueTest, CommandsReachTheDmaBufferWhenTheBufferIsClosed)
{
    bindQueue(2);
    UQBuffer* b = gc->cmd.currentBuffer;
    uint32_t* dma = dmaBufferOf(b);
    uint32_t before = dma[0];
    packet(4, 0x500);
    std::vector<uint32_t> words(b->start, gc->cmd.writePointer);
    EXPECT_EQ(dma[0], kStagedQueue ? before : words[0]);
    _glUQUpdateFlush(gc);
    EXPECT_EQ(std::vector<uint32_t>(dma, dma + 4), words);
    EXPECT_NE(dma[8], kUQStatusBusy) << "the adapter completed the buffer";
    EXPECT_EQ(kxsim::simPackets().back().data, std::vector<uint32_t>(words.begin() + 1, words.end()));
}

// A read-back of an image through the queue's buffers: more chunks than
// the queue has buffers, each read into the DMA buffer itself (not the
// staging copy of the staged build), handed over in order, and every
// buffer free again afterwards.
TEST_F(QueueTest, ReadBackComesThroughTheBuffersInOrder)
{
    bindQueue(3);
    constexpr uint32_t kWidth = 64, kHeight = 80, kOrigin = 255;
    const kxsim::FrameBufferInfo fb = kxsim::frameBufferInfo(kxsim::simDevice());
    std::vector<uint8_t> expected;
    for (uint32_t row = 0; row < kHeight; ++row)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t v = 0xFF000000u | row << 12 | x * 3;
            std::memcpy(kxsim::simFrameBuffer() + size_t(kOrigin - row) * fb.stride + x * 4, &v, 4);
            for (int k = 3; k >= 0; --k)  // the placement puts alpha, red, green, blue in that order
                expected.push_back(uint8_t(v >> (8 * k)));
        }
    // Window origin, 32-bit pixels as the frame buffer holds them, and the
    // read frame of the rectangle from the window's bottom row up.
    const uint32_t words[] = {0xE0BB00FF, kOrigin, 0xE040002F, 0x3F20, 0xE04100FF, 0x074787C7,
                              0xA01000B0, (kWidth * 4 * 8) << 8, 0, kWidth << 16 | uint16_t(-int(kHeight))};
    uint32_t* w = gc->cmd.writePointer;
    for (uint32_t v : words)
        *w++ = v;
    gc->cmd.writePointer = w;
    _glUQUpdateFlush(gc);
    std::vector<uint8_t> got;
    std::vector<uint32_t> sizes;
    struct Sink {
        std::vector<uint8_t>* bytes;
        std::vector<uint32_t>* sizes;
    } sink{&got, &sizes};
    const uint32_t total = uint32_t(expected.size());
    UQ_READ_BACK(&pipe, queue, total, [](void* arg, const uint8_t* data, uint32_t n) {
        Sink* s = static_cast<Sink*>(arg);
        s->bytes->insert(s->bytes->end(), data, data + n);
        s->sizes->push_back(n);
    }, &sink);
    ASSERT_GT(sizes.size(), size_t(queue->bufferCount));
    EXPECT_EQ(got, expected);
    for (uint32_t n : sizes)
        EXPECT_LE(n, queue->usableBytes);
    for (UQBuffer* b = queue->buffers; b; b = b->next)
        EXPECT_NE(*b->status, kUQStatusBusy);
    EXPECT_TRUE(kxsim::simErrors().empty()) << kxsim::simErrorText();
    _glUQPoll(gc);
}

}  // namespace

namespace {

// A queue whose buffers never come back: after the spin budget every pass
// asks for a hang diagnosis, which ends the client.
TEST_F(QueueTest, BlockedClaimDiagnosesAHungAdapter)
{
    kxsim::simSetClock(1);
    kxsim::simSetKnob(kxsim::Knob::Hang, true);
    bindQueue(2);
    packet(2);
    _glUQSyncPoll(gc, nullptr);
    packet(2);
    _glUQSync(gc, nullptr);
    EXPECT_EQ(UQ_POLL(&pipe, queue, nullptr, 0), nullptr);
    fakeadapter::ChildResult child = fakeadapter::runInChild([&] {
        kxQueueSpinBudget = 1000;
        UQ_POLL(&pipe, queue, nullptr, 1);
    });
    kxsim::simSetKnob(kxsim::Knob::Hang, false);
    EXPECT_EQ(child.exitCode, 1);
    // Frozen idle with both buffers in flight; the reset then completes.
    EXPECT_EQ(child.output, "STATUS=0x0000001A FIFO_FREE_SPACE=256 LOG=3\nAdapter hung\n");
}

}  // namespace

namespace {

// A fence on AGP memory, as display lists leave them: an end packet at the
// start of a page and the fence word at the first 32-byte boundary behind
// it, where the adapter writes the fetch's completion value.
class QueueFence : public QueueTest {
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        bindQueue(2, true, kxioctl::kBufAgp);
        agp = client.alloc(1, kxioctl::kBufAgp);
        ASSERT_EQ(agp.count, 1u);
        uint32_t* page = agp.words(0);
        page[0] = kFlushSyncHeader;
        page[1] = 0;
        fence = page + 8;
        *fence = 0;
        pages[0] = agp.bus(0);
    }
    void TearDown() override
    {
        client.free(agp);
        QueueTest::TearDown();
    }
    kxsim::test::Buffers agp;
    volatile uint32_t* fence = nullptr;
    uint32_t pages[2] = {0, 0};
};

// A fence not yet in flight is sent: one fetch of the eight bytes of the
// end packet, which the adapter runs and completes by rewriting the fence.
TEST_F(QueueFence, FenceNotInFlightIsSentAndWaitedFor)
{
    EXPECT_EQ(_glSendAndWaitForAGPWriteBackUQ(gc, pages, 0, fence), 1);
    EXPECT_NE(*fence, kUQStatusBusy);
    std::vector<kxsim::SimPacket> log = kxsim::simPackets();
    EXPECT_EQ(namedpackets::namedLog(log, true),
              (std::vector<NamedPacket>{{"fetch queue buffer (AGP)", 0xF000 | (8 - 4), {agp.bus(0)}}}));
    EXPECT_EQ(namedpackets::namedLog(log, false), (std::vector<NamedPacket>{{"sync", 0x0000, {0}}}));
    EXPECT_FALSE(holdsHardwareLock(&pipe));
}

// The waits the queue used to spin in for ever end in the hang diagnosis of
// the chip-status code: a frozen adapter, or a hardware lock the kernel
// keeps refusing, is reported and the client ends with status 1 once the
// time-out of a small clock has passed.
struct HangCase {
    const char* name;
    void (*wait)(GLContext* gc, const uint32_t* pages, volatile uint32_t* fence);
    int log;
};

std::ostream& operator<<(std::ostream& os, const HangCase& c)
{
    return os << c.name;
}

void onePacket(GLContext* gc)
{
    uint32_t* w = gc->cmd.writePointer;
    *w++ = queuetest::normalHeader(1);
    *w++ = 1;
    kxCommitWords(gc, w);
}

const HangCase kHangCases[] = {
    {"bufferCompletion",
     [](GLContext* gc, const uint32_t*, volatile uint32_t*) {
         kxsim::simSetKnob(kxsim::Knob::Hang, true);
         onePacket(gc);
         _glUQSyncPollDone(gc, nullptr);
     },
     kWaitQueueBuffer},
    {"fence",
     [](GLContext* gc, const uint32_t* pages, volatile uint32_t* fence) {
         kxsim::simSetKnob(kxsim::Knob::Hang, true);
         _glSendAndWaitForAGPWriteBackUQ(gc, pages, 0, fence);
     },
     kWaitQueueBuffer},
    {"hardwareLockRefused",
     [](GLContext* gc, const uint32_t*, volatile uint32_t*) {
         kxsim::simSetKnob(kxsim::Knob::Hang, true);
         kxsim::simFailIoctl(0x2a, EAGAIN, 0xffffffffu);
         onePacket(gc);
         _glUQSyncPoll(gc, nullptr);
     },
     kWaitHardwareLock},
};

class QueueHang : public QueueFence, public ::testing::WithParamInterface<HangCase> {};

TEST_P(QueueHang, EndsInTheHangDiagnosis)
{
    const HangCase& c = GetParam();
    kxsim::simSetClock(1);
    // Another client held the hardware last: every take goes to the kernel.
    kxsim::test::Client other;
    ASSERT_TRUE(other.open());
    other.lock();
    other.unlock();
    fakeadapter::ChildResult child = fakeadapter::runInChild([&] {
        ::alarm(60);  // a wait that never ends fails the test instead of hanging it
        kxQueueSpinBudget = 1000;
        c.wait(gc, pages, fence);
    });
    kxsim::simSetKnob(kxsim::Knob::Hang, false);
    kxsim::simFailIoctl(0x2a, 0, 0);
    other.close();
    EXPECT_EQ(child.exitCode, 1);
    std::regex report("STATUS=0x[0-9A-F]{8} FIFO_FREE_SPACE=[0-9]+ LOG=" + std::to_string(c.log) +
                      "\nAdapter hung\n(Adapter is still busy\\.\n|DMA did not halt\\.\n)?");
    EXPECT_TRUE(std::regex_match(child.output, report)) << child.output;
}

INSTANTIATE_TEST_SUITE_P(Sim, QueueHang, ::testing::ValuesIn(kHangCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A lock request the kernel refuses a few times is asked again until it is
// granted; the hang observation it starts only watches.
TEST_F(QueueTest, RefusedLockRequestsAreRetriedUntilGranted)
{
    bindQueue(2, false);
    uint32_t requests = kxsim::simIoctlCount(0x2a);
    kxsim::simFailIoctl(0x2a, EAGAIN, 3);
    onePacket(gc);
    _glUQSyncPoll(gc, nullptr);
    EXPECT_EQ(fetched(), 1u);
    EXPECT_EQ(kxsim::simIoctlCount(0x2a) - requests, 4u);
    EXPECT_FALSE(holdsHardwareLock(&pipe));
}

}  // namespace
