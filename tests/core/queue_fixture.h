// A context bound to a command queue on the simulated device: the queue's
// buffers come from the kernel module, submissions reach the simulated
// adapter, and the binding record carries real lock words and a device
// mutex.  Include gtest before this header.
#pragma once

#include "control/sim_fixture.h"
#include "sim/sim_client.h"

#include "context.h"
#include "core/configuration.h"
#include "core/flush.h"
#include "core/kernel.h"
#include "core/screen.h"
#include "core/shared_area.h"
#include "core/uqueue.h"
#include "packets.h"
#include "pixel/texmem/tm_services.h"

#include <cstdlib>
#include <vector>

namespace queuetest {

// Packets the adapter takes in any number: normal-bank writes of one to
// three words.
inline uint32_t normalHeader(uint32_t words)
{
    return header(RegisterBlockPacket, NormalBank, (1u << words) - 1);
}


// A binding record on the simulated device through a test client: real lock
// words, the client's hardware context, no window.
inline void bindPipeToClient(PipeInfo& pipe, DriScreen& screen, const kxsim::test::Client& client, uint32_t mutexId)
{
    screen.sharedArea = const_cast<uint32_t*>(client.sarea);
    pipe.fd = client.fd;
    pipe.hwContext = client.ctx;
    pipe.mutexId = mutexId;
    pipe.drawLockId = 0x1234;
    pipe.mutexWord = client.sarea + sarea::kGlobalMutex / 4;
    pipe.hwLockWord = client.sarea + sarea::kHardwareLock / 4;
    pipe.drawLockWord = client.sarea + sarea::kDrawableLock / 4;
    pipe.registers = client.port;
    pipe.driScreen = &screen;
    pipe.windowId = 31;
}

class QueueTest : public kxsim::SimDeviceTest {
protected:
    // Tests hold the adapter for a few milliseconds at a time; a clock of
    // 1000 puts the hang time-out (3,000,000 ticks a clock unit) near a
    // second, beyond those holds.  Tests of the hang endings lower it.
    void SetUp() override
    {
        kxsim::SimDeviceTest::SetUp();
        kxsim::simSetClock(1000);
    }

    // primeLock: the hardware lock was last held by this context, so that
    // submissions take the quick path, as they do once a context has run.
    // type: the kernel buffer type of the queue (1: AGP memory).
    void bindQueue(uint32_t buffers, bool primeLock = true, int type = 0)
    {
        ASSERT_TRUE(client.open());
        ASSERT_EQ(korvex_AllocMutex(client.fd, &mutexId), 0);
        bindPipeToClient(pipe, screen, client, mutexId);
        gc = static_cast<GLContext*>(std::calloc(1, sizeof(GLContext) + buffers * sizeof(UQBuffer*)));
        gc->cmd.queueTail = gc->tail.queueTailWords;
        gc->cmd.bufferDwords = kBufferDwords;
        gc->beginEnd.beginEndWord = -1;
        gc->bind.pipeInfo = &pipe;
        gc->bind.tmInfo = &tm;
        gc->tail.drmFd = client.fd;
        queue = UQ_CREATE(buffers, client.fd, type);
        ASSERT_NE(queue, nullptr);
        gc->cmd.queue = gc->cmd.boundQueue = queue;
        _glUQPoll(gc);
        if (primeLock) {
            takeHardwareLock(pipe.fd, pipe.hwLockWord, pipe.hwContext);
            releaseHardwareLock(pipe.fd, pipe.hwLockWord, pipe.hwContext);
        }
    }

    void TearDown() override
    {
        GlobalConfiguration.traceFilePrefix = nullptr;
        GlobalConfiguration.discardRasterStream = 0;
        if (holdsHardwareLock(&pipe) && pipe.hwLockWord)
            UQ_UNLOCK_DOMAIN(&pipe);
        if (kxsim::simKnob(kxsim::Knob::Hold)) {
            kxsim::simRelease();
            kxsim::simSetKnob(kxsim::Knob::Hold, false);
        }
        TMCleanupUQueues(&tm);
        UQ_DESTROY(queue);
        std::free(gc);
        if (client.fd >= 0)
            client.close();
        kxsim::SimDeviceTest::TearDown();
    }

    // A packet of n words (1 to 4) at the write pointer, test after writing.
    void packet(uint32_t words, uint32_t value = 0x3f800000)
    {
        uint32_t* w = gc->cmd.writePointer;
        *w++ = normalHeader(words - 1);
        for (uint32_t i = 1; i < words; ++i)
            *w++ = value + i;
        kxCommitWords(gc, w);
    }

    // Fills the current buffer with whole packets up to `offset` dwords
    // from its start (the last packet may be three words).
    void fillTo(uint32_t offset)
    {
        uint32_t* start = gc->cmd.end - gc->cmd.bufferDwords;
        uint32_t have = uint32_t(gc->cmd.writePointer - start);
        while (offset - have > 3 || offset - have == 2) {
            packet(2);
            have += 2;
        }
        if (offset - have == 3)
            packet(3);
    }

    uint32_t fetched() const { return kxsim::simCounters().buffersFetched; }
    uint32_t pending() const { return gc->cmd.queueBookkeeping; }
    uint32_t dataOffset() const { return uint32_t(gc->cmd.writePointer - (gc->cmd.end - gc->cmd.bufferDwords)); }

    kxsim::test::Client client;
    uint32_t mutexId = 0;
    DriScreen screen{};
    PipeInfo pipe{};
    TmInfo tm{};
    GLContext* gc = nullptr;
    UQueue* queue = nullptr;
};

}  // namespace queuetest
