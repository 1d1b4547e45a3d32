// The command queue: a context's ring of kernel DMA buffers and the ways
// their commands reach the adapter's FIFO under the hardware lock.
//
// The node layout differs in the build that stages commands in plain memory
// and copies them into the DMA buffer at submission, so only translation
// units compiled per build (files named *_cpu.cpp, or tests that define the
// build they link) see the records; everything else uses the operations.
#pragma once

#include "cpu_target.h"
#include "packets.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct UQueue;
struct UQBuffer;
struct PipeInfo;
struct DmaBufferList;

// Status word values.  Anything else is the adapter's completion value.
inline constexpr uint32_t kUQStatusFresh = 15;
inline constexpr uint32_t kUQStatusBusy = 11;
// Bytes at the end of every DMA buffer kept for the flush layer's Begin/End
// pair and the status word.
inline constexpr uint32_t kUQReservedBytes = 32;

// Submission types of UQ_FLUSH.
enum UQSubmitType : int {
    kUQDeferrable = 0,  // ordinary buffer change: may defer, takes the mutex without waiting
    kUQForced = 1,      // no free buffer, Finish, Flush, sync: waits for the mutex
    kUQClientDma = 2,   // buffers plus one client DMA transfer (UQ_DMA only)
    kUQTextureQueue = 3,// the texture manager's queue: its caller holds the mutex
    kUQForcedWait = 4,  // as forced; the caller then waits for completion
};

// A queue node.  The build that stages commands keeps one more field, the
// DMA buffer itself, and a spare word: its nodes are 36 bytes.
struct UQBufferPlain {
    UQBuffer* next;
    uint32_t busAddress;               // as the adapter sees the DMA buffer
    uint32_t* start;
    uint32_t* writePointer;            // start while filled; end of the commands once closed
    uint32_t* end;                     // start + usableBytes
    volatile uint32_t* status;         // end while claimed; behind the commands once submitted
    uint32_t locked;                   // ends inside a sequence continued in the next buffer
};
struct UQBufferStaged {
    UQBuffer* next;
    uint32_t busAddress;
    uint32_t* start;                   // start..end lie in the staging buffer
    uint32_t* writePointer;
    uint32_t* end;
    uint32_t* dmaAddress;              // the DMA buffer itself
    volatile uint32_t* status;         // always inside the DMA buffer
    uint32_t locked;
    uint32_t spare;
};
static_assert(sizeof(void*) == 4, "the queue records are 32-bit layouts");
static_assert(sizeof(UQBufferPlain) == 28 && sizeof(UQBufferStaged) == 36);
static_assert(offsetof(UQBufferPlain, end) == 16 && offsetof(UQBufferStaged, end) == 16);

#ifdef KORVEX_CPU_TARGET
struct UQBuffer : std::conditional_t<kStagedQueue, UQBufferStaged, UQBufferPlain> {};
static_assert(sizeof(UQBuffer) == (kStagedQueue ? 36 : 28));

// The DMA buffer behind a node: where its status word lives and what the
// adapter fetches.  Without staging it is the buffer the commands are
// written into.
template <class Node>
inline uint32_t* dmaBufferOf(const Node* b)
{
    if constexpr (kStagedQueue)
        return b->dmaAddress;
    else
        return b->start;
}

struct UQueue {
    UQBuffer* buffers;        // first node; the nodes follow the header
    uint32_t bufferCount;
    uint32_t usableBytes;     // DMA buffer size less kUQReservedBytes
    int fd;
    DmaBufferList* dmaList;
    uint32_t fifoFlags;       // kFifoAgpFlag for AGP buffers, ORed into every fetch word
    void* allocation;         // the heap block holding header and nodes
};
static_assert(sizeof(UQueue) == 28);
#endif

// The 17-word client DMA record the kernel performs after the buffers.
using ClientDmaRequest = uint32_t*;
// Direction word bit of a transfer the kernel converts on the way (the
// 4:2:2 texture loads): its command words are the kernel's parameters.
inline constexpr uint32_t kDmaConverting = 0x80000000u;

UQueue* UQ_CREATE(uint32_t n, int fd, int type);
void UQ_DESTROY(UQueue* queue);
int UQ_BIND(UQueue* queue);
int UQ_UNBIND(UQueue* queue);
UQBuffer* UQ_POLL(PipeInfo* pipe, UQueue* queue, uint32_t** start, int block);
// Waits until the adapter consumed every listed buffer; the binding's hang
// diagnosis ends a wait on an adapter that stopped.
int UQ_WAIT_DONE(PipeInfo* pipe, UQueue* queue, UQBuffer** buffers, uint32_t count);
uint32_t UQ_GRAB_MUTEX(PipeInfo* pipe, int type);
void UQ_RELEASE_MUTEX(PipeInfo* pipe);
void inline_UQ_RELEASE_MUTEX(PipeInfo* pipe);
void UQ_UNLOCK_DOMAIN(PipeInfo* pipe);
int UQ_FLUSH(PipeInfo* pipe, UQueue* queue, UQBuffer** buffers, uint32_t count, int keepLock, int type);
int FLUSH_AGP_UQ(PipeInfo* pipe, UQueue* queue, const uint32_t* pages, uint32_t offset, uint32_t dwords);
int SEND_AND_WAIT_FOR_AGP_WRITE_BACK_UQ(PipeInfo* pipe, UQueue* queue, const uint32_t* pages, uint32_t offset,
                                        volatile uint32_t* fence);
int UQ_DMA(PipeInfo* pipe, UQueue* queue, UQBuffer** buffers, uint32_t count, ClientDmaRequest request);
// Runs the commands of first (none: nothing to run), then has the adapter
// write the next bytes of its read-back into second: as many as second's
// writePointer lies after its start.  second stays claimed; its status
// word reads 15 once the bytes are there.
void UQ_DO_DMA_READ_REG_WB_KEEP(PipeInfo* pipe, UQueue* queue, UQBuffer* first, UQBuffer* second);
// Reads bytes of the adapter's read-back through up to four buffers of the
// queue, and hands the chunks to take in order.  The buffers go back to
// the queue free.
using UQReadBackSink = void (*)(void* arg, const uint8_t* data, uint32_t bytes);
void UQ_READ_BACK(PipeInfo* pipe, UQueue* queue, uint32_t bytes, UQReadBackSink take, void* arg);
[[noreturn]] void FatalAppExit(int status, const char* message);

// Drawable revalidation and the window programming it implies, under the
// hardware lock (taken here); swap runs it without the mutex.
void LockForSubmission(PipeInfo* pipe);
// The same revalidation with a choice of what it does besides taking the
// locks: LockForSubmission is both extras.  The swap leaves out the texture
// restore, and a swap without a context the window programming too.
enum LockExtras : unsigned { kLockRestoreTextures = 1, kLockProgramWindow = 2 };
void LockDrawableForSubmission(PipeInfo* pipe, unsigned extras);

// Whether this binding holds the HardwareLock (the contended bit aside).
bool holdsHardwareLock(const PipeInfo* pipe);

// Spins of the queue's waits (a blocking claim, a buffer's completion, a
// fence) before they start asking for a hang diagnosis.  Tests lower it;
// nothing else writes it.
extern uint32_t kxQueueSpinBudget;
