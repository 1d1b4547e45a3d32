// Binding and releasing a context on the simulated device: the first
// bind's set-up, the published table and the host dispatch table in both
// thread kinds, the state sent at a bind, and the submission at release.
#include <gtest/gtest.h>

#include "queue_fixture.h"

#include "context.h"
#include "core/configuration.h"
#include "core/kernel.h"
#include "core/pipe_context.h"
#include "core/proc_tables.h"
#include "core/screen.h"
#include "core/shared_area.h"
#include "core/stubs.h"
#include "core/uqueue.h"
#include "packets.h"
#include "state_packets.h"
#include "proc_registry.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Names reported through kxStandInHook, in call order. SetUp empties it, and a test that looks at
// a second bind clears it again in between.
std::vector<std::string> seen;
void noteStandIn(const char* name) { seen.push_back(name); }

// Tells whether a registry record is marked standIn. Only such procedures are expected to report
// their calls, so checks on call counts are guarded by this; a name absent from the registry gives
// false.
bool standsIn(const char* name)
{
    for (const ProcRecord& r : kxProcRegistry())
        if (std::strcmp(r.name, name) == 0)
            return r.standIn;
    return false;
}

// Owns everything a bind refers to. The context keeps the addresses of pipe, cell and procCell, so
// these members must outlive its binding.
class ContextBind : public kxsim::SimDeviceTest {
protected:
    void SetUp() override
    {
        kxsim::SimDeviceTest::SetUp();
        ASSERT_TRUE(client.open());
        uint32_t mutexId = 0;
        ASSERT_EQ(korvex_AllocMutex(client.fd, &mutexId), 0);
        queuetest::bindPipeToClient(pipe, screen, client, mutexId);
        pipe.width = 640;
        pipe.height = 480;
        // Has to be set before PipeCreateContext, because the size of the context record depends
        // on it. It matches the 4 given to UQ_CREATE.
        GlobalConfiguration.settings.NumUQB = 4;
        queue = UQ_CREATE(4, client.fd, 0);
        ASSERT_NE(queue, nullptr);
        ContextModes modes{};
        modes.rgbaMode = 1;
        modes.redBits = modes.greenBits = modes.blueBits = 8;
        modes.colorBits = 24;
        gc = PipeCreateContext(&modes, client.fd, nullptr);
        ASSERT_NE(gc, nullptr);
        // The two words that a bind receives: the window's pipe record and the accumulation
        // record.
        cell[0] = &pipe;
        cell[1] = accumulation;
        dispatch.assign(640, nullptr);
        // The hook goes in after creation, so the list starts with the calls of the first bind.
        seen.clear();
        kxStandInHook = noteStandIn;
    }
    // GoogleTest runs this even when an ASSERT in SetUp has failed, hence the null checks on the
    // context and the queue.
    void TearDown() override
    {
        kxStandInHook = nullptr;
        // The configuration is global and would carry discard mode into the next test.
        GlobalConfiguration.discardRasterStream = 0;
        if (gc) {
            // A current buffer marks a context that is still bound; a release leaves it null, so a
            // test may release by itself.
            if (gc->cmd.currentBuffer)
                PipeReleaseContext(gc);
            PipeDestroyContext(gc);
        }
        // Destroyed after the context, which keeps the queue in boundQueue even once it has been
        // released.
        if (queue)
            UQ_DESTROY(queue);
        // Needs the client's descriptor, so it comes before the close.
        korvex_FreeMutex(client.fd, pipe.mutexId);
        client.close();
        kxsim::SimDeviceTest::TearDown();
    }
    void bind(bool threadSafe, bool withDispatch = true)
    {
        // A null dispatch pointer stands for a host without a dispatch table.
        PipeSetContext(gc, {cell, queue}, &procCell, withDispatch ? dispatch.data() : nullptr, threadSafe);
    }
    size_t timesSeen(const char* name) const { return size_t(std::count(seen.begin(), seen.end(), name)); }

    kxsim::test::Client client;
    DriScreen screen{};
    PipeInfo pipe{};
    UQueue* queue = nullptr;
    GLContext* gc = nullptr;
    void* cell[2] = {};
    uint32_t accumulation[3] = {};
    ProcTable* procCell = nullptr;
    std::vector<void*> dispatch;
};

// Index of the first packet with this header, or -1.
int firstPacket(const std::vector<kxsim::SimPacket>& packets, uint32_t h)
{
    for (size_t i = 0; i < packets.size(); ++i)
        if (packets[i].header == h)
            return int(i);
    return -1;
}

TEST_F(ContextBind, FirstBindSizesViewportAndScissorToTheWindow)
{
    bind(false);
    // Points into the context, so the checks after the second bind read the current values and not
    // a copy of the first ones.
    const float* v = gc->transform.viewport;
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[2], 640.0f);
    EXPECT_EQ(v[3], 480.0f);
    EXPECT_TRUE(gc->bind.boundOnce);
    EXPECT_EQ(gc->bind.occlusionResultWord, &pipe.occlusionResult);
    EXPECT_EQ(gc->bind.pipeInfo, &pipe);
    EXPECT_EQ(gc->bind.binding, static_cast<void*>(cell));
    // The texture manager hears of the context, then the hardware context
    // is set up, once.
    std::vector<std::string> order;
    // Reduces the expected sequence to procedures that can report. Comparing whole vectors
    // afterwards checks both the order and that each name came exactly once.
    for (const char* name : {"ZarnManageTexture", "ZarnInitHWContext"})
        if (standsIn(name))
            order.push_back(name);
    std::vector<std::string> got;
    for (const std::string& n : seen)
        if (std::find(order.begin(), order.end(), n) != order.end())
            got.push_back(n);
    EXPECT_EQ(got, order);
    // The scissor box goes out before the viewport.
    PipeReleaseContext(gc);
    // Read after the release, because a bind merely writes into the command buffer and the release
    // submits it.
    const std::vector<kxsim::SimPacket> packets = kxsim::simPackets();
    const int scissor = firstPacket(packets, header(kBlockPacket, blk::Scissor, 0x3));
    const int viewport = firstPacket(packets, stateHeader(statereg::ViewportOffset, 0xFF));
    // Both must be found before the comparison: a missing scissor packet gives -1, which would
    // count as less than any viewport index.
    ASSERT_GE(scissor, 0);
    ASSERT_GE(viewport, 0);
    EXPECT_LT(scissor, viewport);

    pipe.width = 800;
    pipe.height = 600;
    seen.clear();
    // Marks where the second bind's packets begin; the search below would otherwise find the
    // viewport packet of the first.
    const size_t before = kxsim::simPackets().size();
    bind(false);
    PipeReleaseContext(gc);
    EXPECT_EQ(v[2], 640.0f) << "a later bind keeps the viewport";
    EXPECT_EQ(v[3], 480.0f);
    EXPECT_EQ(timesSeen("ZarnManageTexture"), 0u);
    const std::vector<kxsim::SimPacket> later = kxsim::simPackets();
    EXPECT_EQ(firstPacket(std::vector<kxsim::SimPacket>(later.begin() + long(before), later.end()),
                          stateHeader(statereg::ViewportOffset, 0xFF)),
              -1);
}

TEST_F(ContextBind, TheBoundThreadsTablesFollowItsKind)
{
    bind(false);
    // The cell given to the bind now holds the context's table. A release points it at
    // _noopProcTable, so it never holds null between binds.
    EXPECT_EQ(procCell, gc->header.procs);
    EXPECT_EQ(gc->header.procCell, &procCell);
    EXPECT_STREQ(kxProcName(dispatch[7]), "_rout_Begin_asm");
    EXPECT_FALSE(gc->bind.threadSafeTables);
    PipeReleaseContext(gc);
    EXPECT_EQ(procCell, &_noopProcTable);

    // The same context is bound again with the other thread kind: host entries and the compile
    // table both switch to the _TS procedures, and the next bind switches them back.
    bind(true);
    EXPECT_TRUE(gc->bind.threadSafeTables);
    EXPECT_STREQ(kxProcName(dispatch[7]), "_rout_Begin_TS");
    EXPECT_STREQ(kxProcName(dispatch[136]), "_rin_Vertex3f_v_TS");
    EXPECT_STREQ(kxProcName(procTableEntries(gc->tables.compileProcs)[0]), "_com_Begin_TS");
    PipeReleaseContext(gc);

    bind(false);
    EXPECT_FALSE(gc->bind.threadSafeTables);
    EXPECT_STREQ(kxProcName(dispatch[7]), "_rout_Begin_asm");
    PipeReleaseContext(gc);

    // Without a host dispatch table the cell is published, nothing else.
    std::fill(dispatch.begin(), dispatch.end(), nullptr);
    // Thread-safe is requested, yet without a host table the flag stays false and none of the 640
    // entries is written.
    bind(true, false);
    EXPECT_EQ(procCell, gc->header.procs);
    EXPECT_FALSE(gc->bind.threadSafeTables);
    EXPECT_EQ(gc->header.dispatchTable, nullptr);
    EXPECT_EQ(std::count(dispatch.begin(), dispatch.end(), nullptr), 640);
}

TEST_F(ContextBind, ReleaseSubmitsTheBufferAndLeavesNone)
{
    bind(false);
    // What the first bind wrote goes out first.
    _glUQUpdateFlush(gc);
    // The flush above sends the first bind's output, and a current buffer must be in place before
    // words are written through the pointer.
    _glUQPoll(gc);
    ASSERT_NE(gc->cmd.currentBuffer, nullptr);
    uint32_t* w = gc->cmd.writePointer;
    *w++ = header(RegisterBlockPacket, NormalBank, 0x7);
    *w++ = 0x3f800000;
    *w++ = 0;
    *w++ = 0;
    // The advanced pointer has to be stored back, or the context would not know of the four words
    // just written.
    gc->cmd.writePointer = w;
    // Taken after the flush, so the expected increase of one belongs to the release alone.
    const uint32_t before = kxsim::simCounters().buffersFetched;
    PipeReleaseContext(gc);
    EXPECT_EQ(kxsim::simCounters().buffersFetched, before + 1);
    EXPECT_EQ(gc->cmd.currentBuffer, nullptr);
    EXPECT_EQ(gc->cmd.writePointer, nullptr);
    EXPECT_EQ(gc->cmd.queue, nullptr);
    EXPECT_EQ(gc->bind.pipeInfo, nullptr);
    // The release clears cmd.queue but not boundQueue, and boundOnce stays set, so a later bind
    // skips the first-time set-up.
    EXPECT_EQ(gc->cmd.boundQueue, queue);
    EXPECT_TRUE(gc->bind.boundOnce);
    // The next bind claims a buffer before anything is written.
    bind(false);
    EXPECT_NE(gc->cmd.currentBuffer, nullptr);
    // The end minus the buffer's length is its start, so the later bind has written nothing yet.
    EXPECT_EQ(gc->cmd.writePointer, gc->cmd.end - gc->cmd.bufferDwords);
}

TEST_F(ContextBind, DiscardModeBindsWithoutASubmittingQueue)
{
    // Must be set before the bind, which decides there whether the context gets a submitting
    // queue.
    GlobalConfiguration.discardRasterStream = 1;
    bind(false);
    EXPECT_EQ(gc->cmd.queue, nullptr);
    EXPECT_EQ(gc->cmd.boundQueue, queue);
}

// What a bind sends: the marked state groups (both words, then cleared),
// and the pending start or stop of the occlusion test.
TEST_F(ContextBind, PendingStateGoesOutAtTheBind)
{
    // One bit in each word, to show that either word is cleared by the bind.
    gc->attrib.attributeDirty = 0x40;
    gc->attrib.attributeDirty2 = 0x800;
    gc->visibility.occlusionTestPending = 1;
    // With a test pending, this bit decides the direction: set starts the occlusion test, clear
    // stops it, as the second bind below shows.
    gc->enable.rasterEnables = 0x80000;
    bind(false);
    EXPECT_EQ(gc->attrib.attributeDirty, 0u);
    EXPECT_EQ(gc->attrib.attributeDirty2, 0u);
    EXPECT_EQ(gc->visibility.occlusionTestPending, 0);
    if (standsIn("_glValidateAttributeState")) {
        EXPECT_EQ(timesSeen("_glValidateAttributeState"), 1u);
    }
    if (standsIn("_glInitiateOcclusionTest")) {
        EXPECT_EQ(timesSeen("_glInitiateOcclusionTest"), 1u);
        EXPECT_EQ(timesSeen("_glTerminateOcclusionTest"), 0u);
    }
    PipeReleaseContext(gc);
    seen.clear();
    gc->visibility.occlusionTestPending = 1;
    gc->enable.rasterEnables = 0;
    bind(false);
    if (standsIn("_glTerminateOcclusionTest")) {
        EXPECT_EQ(timesSeen("_glTerminateOcclusionTest"), 1u);
    }
    EXPECT_EQ(timesSeen("_glValidateAttributeState"), 0u) << "nothing was marked";
}

}  // namespace
