// The flush layer: closing the context's current buffer, the pending list,
// claiming the next buffer, and the texture manager's queue.
#include "core/flush.h"

#include "context.h"
#include "core/configuration.h"
#include "core/trace.h"
#include "packets.h"
#include "pixel/texmem/tm_services.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

namespace {

inline uint32_t* bufferStart(const GLContext* gc)
{
    return gc->cmd.end - gc->cmd.bufferDwords;
}

inline bool bufferEmpty(const GLContext* gc, const uint32_t* p)
{
    return gc->cmd.end - p >= ptrdiff_t(gc->cmd.bufferDwords);
}

inline PipeInfo* pipeOf(GLContext* gc)
{
    return gc->bind.pipeInfo;
}

// Tracing and discarding take the stream before it reaches a queue.
inline bool discarding()
{
    return GlobalConfiguration.discardRasterStream & 1;
}

void traceCurrent(GLContext* gc, const uint32_t* p)
{
    if (GlobalConfiguration.traceFilePrefix && !bufferEmpty(gc, p))
        kxTraceBuffer(gc, bufferStart(gc), uint32_t(p - bufferStart(gc)));
}

// The staged build fills plain memory and moves it into the DMA buffer
// only now, with the status word and up to 12 bytes after it, in 16-byte
// streaming stores; the store fence of the submission orders them.
inline void stageIntoDma(UQBuffer* c)
{
    if constexpr (kStagedQueue) {
        uint32_t offset = uint32_t(((c->writePointer - c->start) * 4 + 31) & ~31);
        c->start[offset / 4] = kUQStatusBusy;
        auto* from = reinterpret_cast<const __m128i*>(c->start);
        auto* to = reinterpret_cast<__m128i*>(dmaBufferOf(c));
        for (uint32_t unit = 0; unit <= offset / 16; ++unit)
            _mm_stream_si128(to + unit, _mm_load_si128(from + unit));
    }
}

// Gives a claimed buffer that was never filled back to the ring.
inline void giveBack(UQBuffer* c)
{
    *c->status = kUQStatusFresh;
}

// The sync pair that follows the 191st buffer closed inside one primitive
// goes at the end of that buffer; only when the buffer was filled to its
// last two words does it open the next one instead, so that the status word
// behind the commands stays inside the DMA buffer.
struct Closing {
    UQueue* queue;     // none: the buffer was dropped
    bool syncCarried;  // the pair is still to be written into the next buffer
};

Closing closingPrologue(GLContext* gc, uint32_t*& p)
{
    Closing r{gc->cmd.queue, false};
    if (gc->beginEnd.beginMode >= 0) {
        int counter = gc->beginEnd.flushCounter + 1;
        if (counter >= kFlushesPerSync) {
            counter = 0;
            if (p + 2 <= gc->cmd.end) {
                p[0] = kFlushSyncHeader;
                p[1] = 0;
                p += 2;
            } else {
                r.syncCarried = true;
            }
        }
        gc->beginEnd.flushCounter = int16_t(counter);
    }
    if (!r.queue) {
        traceCurrent(gc, p);
        if (discarding()) {
            p = bufferStart(gc);
            gc->cmd.writePointer = p;
            return Closing{nullptr, false};
        }
        r.queue = gc->cmd.boundQueue;
    }
    return r;
}

// Submits the first count pending buffers; on success they leave the list
// (the rest move to its front) and directAccessLocked follows keepLock.
void submitPending(GLContext* gc, UQueue* queue, uint32_t count, int keepLock, int type, ClientDmaRequest request)
{
    CommandBuffer& cmd = gc->cmd;
    int r;
    if (type == kUQClientDma) {
        r = UQ_DMA(pipeOf(gc), queue, cmd.queueTail, count, request);
    } else {
        r = UQ_FLUSH(pipeOf(gc), queue, cmd.queueTail, count, keepLock, type);
        if (type == kUQForcedWait)
            UQ_WAIT_DONE(pipeOf(gc), queue, cmd.queueTail, count);
    }
    if (r != 1)
        return;
    uint32_t left = cmd.queueBookkeeping - count;
    std::memmove(cmd.queueTail, cmd.queueTail + count, left * sizeof(UQBuffer*));
    cmd.queueBookkeeping = left;
    cmd.directAccessLocked = uint32_t(keepLock);
}

void claimInto(GLContext* gc, UQBuffer* b)
{
    CommandBuffer& cmd = gc->cmd;
    cmd.currentBuffer = b;
    cmd.writePointer = b->start;
    cmd.end = b->start + cmd.bufferDwords;
    cmd.limit = cmd.end - kBufferSlackBytes / 4;
}

// How each closing entry point treats its buffer.
struct CloseRule {
    int type;
    bool lockOnly;        // keep the buffer pending as locked, submit nothing
};

uint32_t* closeBuffer(GLContext* gc, uint32_t* p, CloseRule rule, ClientDmaRequest request)
{
    Closing closing = closingPrologue(gc, p);
    if (!closing.queue)
        return p;
    CommandBuffer& cmd = gc->cmd;
    if (bufferEmpty(gc, p)) {
        if (!rule.lockOnly)
            _glUQSubmitList(gc, closing.queue, nullptr, 0, rule.type, request);
        cmd.writePointer = p;
        return p;
    }
    UQBuffer* c = cmd.currentBuffer;
    c->writePointer = p;
    stageIntoDma(c);
    if (rule.lockOnly) {
        c->locked = 1;
        cmd.queueTail[cmd.queueBookkeeping++] = c;
    } else {
        _glUQSubmitList(gc, closing.queue, c, 0, rule.type, request);
    }
    _glUQPollQueue(gc, closing.queue);
    if (closing.syncCarried) {
        cmd.writePointer[0] = kFlushSyncHeader;
        cmd.writePointer[1] = 0;
        cmd.writePointer += 2;
    }
    return cmd.writePointer;
}

constexpr CloseRule kOrdinary{kUQDeferrable, false};
constexpr CloseRule kLockedRun{kUQDeferrable, true};
constexpr CloseRule kForced{kUQForced, false};
constexpr CloseRule kForcedWait{kUQForcedWait, false};
constexpr CloseRule kWithDma{kUQClientDma, false};

uint32_t* texturePoll(GLContext* gc, uint32_t* p, int keepLock)
{
    TmInfo* tm = gc->bind.tmInfo;
    if (tm->tmEnd - p >= ptrdiff_t(tm->tmDwords))
        return p;
    uint32_t* start = tm->tmEnd - tm->tmDwords;
    // Tracing or discarding: the loads go where the context's stream goes,
    // into the trace file, then dropped (the same buffer is reused) or
    // submitted through the queue itself.
    UQueue* queue = tm->tmQueue;
    if (!queue) {
        if (GlobalConfiguration.traceFilePrefix)
            kxTraceBuffer(gc, start, uint32_t(p - start));
        if (discarding())
            return start;
        queue = tm->tmBoundQueue;
    }
    tm->tmBuffer->writePointer = p;
    stageIntoDma(tm->tmBuffer);
    UQ_FLUSH(pipeOf(gc), queue, &tm->tmBuffer, 1, keepLock, kUQTextureQueue);
    tm->tmBuffer = UQ_POLL(pipeOf(gc), queue, &start, 1);
    tm->tmEnd = start + tm->tmDwords;
    return start;
}

}  // namespace

void _glUQSubmitList(GLContext* gc, UQueue* queue, UQBuffer* buffer, int keepLock, int type,
                     ClientDmaRequest request)
{
    CommandBuffer& cmd = gc->cmd;
    if (buffer) {
        buffer->locked = uint32_t(keepLock);
        cmd.queueTail[cmd.queueBookkeeping++] = buffer;
    } else {
        keepLock = cmd.queueBookkeeping ? int(cmd.queueTail[cmd.queueBookkeeping - 1]->locked) : 0;
    }
    if (cmd.queueBookkeeping == 0 && type != kUQClientDma)
        return;
    submitPending(gc, queue, cmd.queueBookkeeping, keepLock, type, request);
}

void _glUQPollQueue(GLContext* gc, UQueue* queue)
{
    CommandBuffer& cmd = gc->cmd;
    UQBuffer* b = UQ_POLL(pipeOf(gc), queue, nullptr, 0);
    if (!b && cmd.queueBookkeeping > 0) {
        uint32_t n = cmd.queueBookkeeping;
        if (!cmd.queueTail[n - 1]->locked) {
            submitPending(gc, queue, n, 0, kUQForced, nullptr);
        } else {
            // An open locked run stays pending: only what precedes it must
            // go out to free a buffer.
            uint32_t j = n;
            while (j > 0 && cmd.queueTail[j - 1]->locked)
                --j;
            if (j == 0)
                submitPending(gc, queue, n, 1, kUQForced, nullptr);
            else
                submitPending(gc, queue, j, 0, kUQForced, nullptr);
        }
    }
    if (!b)
        b = UQ_POLL(pipeOf(gc), queue, nullptr, 1);
    claimInto(gc, b);
}

void _glUQPoll(GLContext* gc)
{
    _glUQPollQueue(gc, gc->cmd.queue ? gc->cmd.queue : gc->cmd.boundQueue);
}

uint32_t* _glUQUpdateFlushPoll(GLContext* gc, uint32_t* p)
{
    return closeBuffer(gc, p, kOrdinary, nullptr);
}

void _glUQUpdateFlushPollGC(GLContext* gc)
{
    gc->cmd.writePointer = closeBuffer(gc, gc->cmd.writePointer, kOrdinary, nullptr);
}

uint32_t* _glUQUpdateFlushPollLock(GLContext* gc, uint32_t* p)
{
    return closeBuffer(gc, p, kLockedRun, nullptr);
}

uint32_t* _glUQUpdateFlushPollUnlock(GLContext* gc, uint32_t* p)
{
    CommandBuffer& cmd = gc->cmd;
    if (bufferEmpty(gc, p) && cmd.queueBookkeeping == 0) {
        if (cmd.directAccessLocked == 1) {
            cmd.directAccessLocked = 0;
            UQ_UNLOCK_DOMAIN(pipeOf(gc));
        }
        return p;
    }
    // With the lock still held the submission takes its quick path.
    CloseRule rule{cmd.directAccessLocked == 1 ? kUQForced : kUQDeferrable, false};
    return closeBuffer(gc, p, rule, nullptr);
}

uint32_t* _glUQUpdateFlushPollDMA(GLContext* gc, uint32_t* p, ClientDmaRequest request)
{
    // The transfer's command words (word 10 counts them) close the buffer:
    // the adapter has taken them when the kernel starts the DMA.  The
    // caller left room for them below the limit.  A converting transfer
    // (direction bit 31) carries words for the kernel, which frames the
    // converted data for the adapter itself: they are not packets.
    const bool converting = request && (request[16] & kDmaConverting);
    const uint32_t n = request && !converting ? std::min<uint32_t>(request[10], 10) : 0;
    for (uint32_t i = 0; i < n; ++i)
        *p++ = request[i];
    return closeBuffer(gc, p, kWithDma, request);
}

uint32_t* _glUQSyncPoll(GLContext* gc, uint32_t* p)
{
    return closeBuffer(gc, p ? p : gc->cmd.writePointer, kForced, nullptr);
}

extern "C" uint32_t* _glUQSyncPollDone(GLContext* gc, uint32_t* p)
{
    return closeBuffer(gc, p ? p : gc->cmd.writePointer, kForcedWait, nullptr);
}

void _glUQSync(GLContext* gc, uint32_t* p)
{
    CommandBuffer& cmd = gc->cmd;
    if (!p)
        p = cmd.writePointer;
    UQueue* queue = cmd.queue;
    if (!queue) {
        if (!p)
            return;
        traceCurrent(gc, p);
        if (discarding()) {
            giveBack(cmd.currentBuffer);
            return;
        }
        queue = cmd.boundQueue;
    }
    if (!bufferEmpty(gc, p)) {
        UQBuffer* c = cmd.currentBuffer;
        c->writePointer = p;
        stageIntoDma(c);
        _glUQSubmitList(gc, queue, c, 0, kUQForced, nullptr);
        return;
    }
    _glUQSubmitList(gc, queue, nullptr, 0, kUQForced, nullptr);
    giveBack(cmd.currentBuffer);
}

void _glUQUpdateFlush(GLContext* gc)
{
    _glUQSync(gc, gc->cmd.writePointer);
}

extern "C" void _glUQPurge(GLContext* gc)
{
    gc->cmd.writePointer = bufferStart(gc);
}

int _glFlushAGPUQ(GLContext* gc, const uint32_t* pages, uint32_t offset, uint32_t dwords)
{
    return FLUSH_AGP_UQ(pipeOf(gc), gc->cmd.queue, pages, offset, dwords);
}

int _glSendAndWaitForAGPWriteBackUQ(GLContext* gc, const uint32_t* pages, uint32_t offset, volatile uint32_t* fence)
{
    if (!gc->cmd.queue)
        return 0;
    return SEND_AND_WAIT_FOR_AGP_WRITE_BACK_UQ(pipeOf(gc), gc->cmd.queue, pages, offset, fence);
}

void TMInitUQueues(GLContext* gc)
{
    TmInfo* tm = gc->bind.tmInfo;
    UQueue* q = UQ_CREATE(uint32_t(QueryNumTMUQs()), gc->tail.drmFd, tm->agp ? 1 : 0);
    if (!q)
        return;
    UQ_BIND(q);
    tm->tmBoundQueue = q;
    tm->tmDwords = gc->cmd.bufferDwords;
    tm->tmQueue = GlobalConfiguration.traceFilePrefix || GlobalConfiguration.discardRasterStream == 1 ? nullptr : q;
    uint32_t* start = nullptr;
    tm->tmBuffer = UQ_POLL(pipeOf(gc), q, &start, 1);
    tm->tmWritePointer = start;
    tm->tmEnd = start + tm->tmDwords;
}

void TMCleanupUQueues(TmInfo* tm)
{
    UQueue* q = tm->tmBoundQueue;
    if (!q)
        return;
    UQ_UNBIND(q);
    UQ_DESTROY(q);
    tm->tmQueue = tm->tmBoundQueue = nullptr;
    tm->tmBuffer = nullptr;
    tm->tmWritePointer = tm->tmEnd = nullptr;
}

uint32_t* TMUQUpdateFlushPoll(GLContext* gc, uint32_t* p)
{
    return texturePoll(gc, p, 0);
}

uint32_t* TMUQUpdateFlushPollLock(GLContext* gc, uint32_t* p)
{
    return texturePoll(gc, p, 1);
}

extern "C" void* TSUQ_Poll(const void* owner, void* const* table, int flag)
{
    if (flag)
        return table[0];
    return table[static_cast<const uint32_t*>(owner)[32]];
}
