// The context's side of its command queue: the entry points packet writers
// call when the write pointer reaches limit, the syncs of Finish and Flush,
// the AGP command streams, and the texture manager's own queue.
//
// Reservation rule of every packet writer: a fixed-size group (at most
// kMaxTestAfterWords words) is written at writePointer first and limit
// tested after; a writer of more, or of a run-time size, asks for room first
// and calls _glUQUpdateFlushPoll when limit - writePointer is not larger
// than what it will write.  Between packets writePointer stays strictly
// below limit.  The two forms writers use are at the end of this file and
// described at the top of packets.h.
#pragma once

#include "context.h"
#include "core/uqueue.h"
#include "packets.h"

#include <cstdint>

struct GLContext;
struct TmInfo;

// Flushes inside one Begin/End after which the sync pair goes out.
inline constexpr int kFlushesPerSync = 191;

// Close the current buffer and make the next free one current; each returns
// the write pointer to continue at.
uint32_t* _glUQUpdateFlushPoll(GLContext* gc, uint32_t* p);
void _glUQUpdateFlushPollGC(GLContext* gc);
uint32_t* _glUQUpdateFlushPollLock(GLContext* gc, uint32_t* p);
uint32_t* _glUQUpdateFlushPollUnlock(GLContext* gc, uint32_t* p);
uint32_t* _glUQUpdateFlushPollDMA(GLContext* gc, uint32_t* p, ClientDmaRequest request);
// p none: the context's writePointer.
uint32_t* _glUQSyncPoll(GLContext* gc, uint32_t* p);
// Submits and leaves the context without a buffer until _glUQPoll.
void _glUQSync(GLContext* gc, uint32_t* p);
void _glUQUpdateFlush(GLContext* gc);
void _glUQPoll(GLContext* gc);
void _glUQPollQueue(GLContext* gc, UQueue* queue);
int _glFlushAGPUQ(GLContext* gc, const uint32_t* pages, uint32_t offset, uint32_t dwords);
int _glSendAndWaitForAGPWriteBackUQ(GLContext* gc, const uint32_t* pages, uint32_t offset, volatile uint32_t* fence);

// The pending list: appends buffer (when given) and hands the list to the
// queue with the given type; emptied when the queue took it.
void _glUQSubmitList(GLContext* gc, UQueue* queue, UQBuffer* buffer, int keepLock, int type,
                     ClientDmaRequest request);

// The texture manager's queue, in the context's tmInfo.
void TMInitUQueues(GLContext* gc);
void TMCleanupUQueues(TmInfo* tm);
uint32_t* TMUQUpdateFlushPoll(GLContext* gc, uint32_t* p);
uint32_t* TMUQUpdateFlushPollLock(GLContext* gc, uint32_t* p);

extern "C" {
uint32_t* _glUQSyncPollDone(GLContext* gc, uint32_t* p);
void _glUQPurge(GLContext* gc);
void _glUQTrace(GLContext* gc, const uint32_t* words, uint32_t count);
void* TSUQ_Poll(const void* owner, void* const* table, int flag);
}

// A fixed-size writer's store of its advanced pointer: at or past limit the
// buffer goes at once, so that between packets the pointer stays below it.
inline void kxCommitWords(GLContext* gc, uint32_t* w)
{
    gc->cmd.writePointer = w;
    if (w >= gc->cmd.limit)
        _glUQUpdateFlushPollGC(gc);
}

// A writer of `words` asks for room first: the buffer goes when what is
// left before limit is not larger, so at least one word stays free after
// the write.  Returns where to write.
inline uint32_t* kxReserveWords(GLContext* gc, uint32_t words)
{
    uint32_t* w = gc->cmd.writePointer;
    if (gc->cmd.limit - w <= ptrdiff_t(words))
        w = _glUQUpdateFlushPoll(gc, w);
    return w;
}

// The two writer forms (packets.h): a fixed-size group at the write pointer,
// limit tested at the commit; and a run in room reserved first.
template <uint32_t N, bool Check = kCheckWriters>
inline PacketGroup<N, Check> kxOpenGroup(GLContext* gc)
{
    static_assert(N > 0);
    return PacketGroup<N, Check>(gc->cmd.writePointer);
}

template <bool Check = kCheckWriters>
inline PacketRun<Check> kxReserveRun(GLContext* gc, uint32_t words)
{
    uint32_t* w = kxReserveWords(gc, words);
    if constexpr (Check)
        if (gc->cmd.limit - w <= ptrdiff_t(words))
            packetRunTooLarge(words);
    return PacketRun<Check>(w, words);
}

// A group tests the limit now; a run's reservation left room for it, so the
// pointer stays below limit.
template <uint32_t N, bool Check>
inline void kxCommit(GLContext* gc, const PacketWriter<N, Check>& words)
{
    if constexpr (N > 0)
        kxCommitWords(gc, words.done());
    else
        gc->cmd.writePointer = words.done();
}
