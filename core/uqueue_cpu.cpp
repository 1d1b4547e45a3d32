// The command queue: buffer ring, claiming, the GlobalMutex, revalidation
// under the locks and the FIFO words of every kind of submission.
#include "core/uqueue.h"

#include "core/chip_status.h"
#include "core/error.h"
#include "core/kernel.h"
#include "core/screen.h"
#include "core/shared_area.h"
#include "core/window.h"
#include "pixel/texmem/tm_services.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

uint32_t kxQueueSpinBudget = kSpinBudget;

namespace {

constexpr uint32_t kPage = 4096;

inline bool compareAndSwap(volatile uint32_t* word, uint32_t expected, uint32_t desired)
{
    return __atomic_compare_exchange_n(word, &expected, desired, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

inline uintptr_t alignUp(uintptr_t v, uintptr_t a)
{
    return (v + a - 1) & ~(a - 1);
}

// The first 32-byte boundary at or after the commands: where the adapter
// writes its completion value.
inline uint32_t statusOffset(const UQBuffer* b)
{
    return uint32_t(alignUp(uintptr_t(b->writePointer) - uintptr_t(b->start), 32));
}

template <class Node>
inline void setDmaAddress(Node* b, uint32_t* dma)
{
    if constexpr (kStagedQueue)
        b->dmaAddress = dma;
}

// The quick path of every submission: this context still holds the lock, or
// nobody took it since this context let it go.
bool quickHardwareLock(PipeInfo* pipe)
{
    return holdsHardwareLock(pipe) || compareAndSwap(pipe->hwLockWord, pipe->hwContext, pipe->hwContext | sarea::kLockHeld);
}

uint32_t grabMutex(PipeInfo* pipe, int doNotWait)
{
    if (pipe->mutexDepth > 0)
        return ++pipe->mutexDepth;
    if (compareAndSwap(pipe->mutexWord, pipe->mutexId, pipe->mutexId | sarea::kLockHeld)) {
        pipe->mutexDepth = 1;
        return 1;
    }
    int r = korvex_GrabMutex(pipe->fd, pipe->mutexId, doNotWait);
    if (r < 0)
        std::exit(1);
    if (r > 0) {
        pipe->mutexDepth = 1;
        return 1;
    }
    return 0;
}

// The AGP stream, client DMA and fence paths cannot leave their work
// pending: without the mutex the process cannot go on, and it ends as a
// failure.
void grabMutexOrDie(PipeInfo* pipe)
{
    grabMutex(pipe, 0);
    if (pipe->mutexDepth == 0)
        FatalAppExit(1, "UQ_GRAB_MUTEX has failed.\n");
}

void takeHardware(PipeInfo* pipe)
{
    takeHardwareLock(pipe);
}

void releaseHardware(PipeInfo* pipe)
{
    releaseHardwareLock(pipe->fd, pipe->hwLockWord, pipe->hwContext);
}

bool stampStale(const XMesaBuffer* buffer)
{
    return buffer && buffer->stampPointer && *buffer->stampPointer != buffer->stamp;
}

// Two words per buffer; the status word moves behind the commands so that
// the adapter's completion value lands where the claim looks for it.
void sendBuffers(PipeInfo* pipe, UQueue* queue, UQBuffer** buffers, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        UQBuffer* b = buffers[i];
        uint32_t offset = statusOffset(b);
        b->status = reinterpret_cast<volatile uint32_t*>(reinterpret_cast<char*>(dmaBufferOf(b)) + offset);
        // A staged buffer had its 11 written into the staging copy, which
        // the flush layer has copied over.
        if constexpr (!kStagedQueue)
            *b->status = kUQStatusBusy;
        uint32_t bytes = uint32_t(reinterpret_cast<char*>(b->writePointer) - reinterpret_cast<char*>(b->start));
        kxFifoPut(pipe, {kFifoFetchBuffer | queue->fifoFlags | (bytes - 4), b->busAddress});
    }
}

}  // namespace

bool holdsHardwareLock(const PipeInfo* pipe)
{
    return (*pipe->hwLockWord & ~sarea::kLockContended) == (pipe->hwContext | sarea::kLockHeld);
}

void FatalAppExit(int status, const char* message)
{
    std::fputs(message, stderr);
    std::exit(status);
}

UQueue* UQ_CREATE(uint32_t n, int fd, int type)
{
    DmaBufferList* list = nullptr;
    if (korvex_AllocDMABufs(fd, int(n), &list, type) < 0 || !list)
        return nullptr;
    // A shorter grant than asked for would leave nodes without buffers:
    // the queue uses what the kernel gave.
    if (list->count < n)
        n = list->count;
    size_t bytes = kPage + sizeof(UQueue) + n * sizeof(UQBuffer);
    if constexpr (kStagedQueue)
        bytes += kPage + list->size;
    void* block = _glCalloc(nullptr, 1, uint32_t(bytes));
    if (!block) {
        korvex_FreeDMABufs(fd, list);
        return nullptr;
    }
    auto* q = reinterpret_cast<UQueue*>(alignUp(uintptr_t(block), kPage));
    auto* nodes = reinterpret_cast<UQBuffer*>(q + 1);
    q->buffers = nodes;
    q->bufferCount = n;
    q->usableBytes = list->size - kUQReservedBytes;
    q->fd = fd;
    q->dmaList = list;
    q->fifoFlags = type == kxioctl::kBufAgp ? kFifoAgpFlag : 0;
    q->allocation = block;
    // Every node of a staging queue fills the one staging buffer behind
    // the nodes.
    auto* staging = reinterpret_cast<uint32_t*>(alignUp(uintptr_t(nodes + n), kPage));
    for (uint32_t i = 0; i < n; ++i) {
        UQBuffer* b = &nodes[i];
        b->next = i + 1 < n ? &nodes[i + 1] : nullptr;
        b->busAddress = list->entries[i].busAddress;
        auto* dma = static_cast<uint32_t*>(list->entries[i].address);
        setDmaAddress(b, dma);
        b->start = b->writePointer = kStagedQueue ? staging : dma;
        b->end = b->start + q->usableBytes / 4;
        b->status = dma + q->usableBytes / 4;
        *b->status = kUQStatusFresh;
    }
    return q;
}

void UQ_DESTROY(UQueue* queue)
{
    if (!queue)
        return;
    korvex_FreeDMABufs(queue->fd, queue->dmaList);
    _glFree(nullptr, queue->allocation);
}

int UQ_BIND(UQueue*)
{
    return 1;
}

int UQ_UNBIND(UQueue*)
{
    return 1;
}

UQBuffer* UQ_POLL(PipeInfo* pipe, UQueue* queue, uint32_t** start, int block)
{
    UQBuffer* claimed = nullptr;
    auto claim = [&] {
        for (UQBuffer* b = queue->buffers; b; b = b->next) {
            if (*b->status == kUQStatusBusy)
                continue;
            b->status = dmaBufferOf(b) + queue->usableBytes / 4;
            b->writePointer = b->start;
            *b->status = kUQStatusBusy;
            if (start)
                *start = b->start;
            claimed = b;
            return true;
        }
        return false;
    };
    if (!claim() && block == 1)
        kxWaitWatched(pipe, kWaitQueueBuffer, kxQueueSpinBudget, claim);
    return claimed;
}

int UQ_WAIT_DONE(PipeInfo* pipe, UQueue*, UQBuffer** buffers, uint32_t count)
{
    for (uint32_t i = count; i-- > 0;) {
        volatile uint32_t* status = buffers[i]->status;
        kxWaitWatched(pipe, kWaitQueueBuffer, kxQueueSpinBudget, [&] { return *status != kUQStatusBusy; });
    }
    return 0;
}

uint32_t UQ_GRAB_MUTEX(PipeInfo* pipe, int type)
{
    // The texture manager's binding has no pipe of its own here.
    if (!pipe)
        return 1;
    return grabMutex(pipe, type == kUQForced || type == kUQForcedWait ? 0 : 1);
}

void UQ_RELEASE_MUTEX(PipeInfo* pipe)
{
    if (!pipe || pipe->mutexDepth == 0)
        return;
    if (--pipe->mutexDepth > 0)
        return;
    // Anything but our own held value means a waiter is queued in the
    // kernel: only the kernel can hand the mutex on.
    if (!compareAndSwap(pipe->mutexWord, pipe->mutexId | sarea::kLockHeld, pipe->mutexId))
        korvex_ReleaseMutex(pipe->fd, pipe->mutexId);
}

void inline_UQ_RELEASE_MUTEX(PipeInfo* pipe)
{
    UQ_RELEASE_MUTEX(pipe);
}

void UQ_UNLOCK_DOMAIN(PipeInfo* pipe)
{
    releaseHardware(pipe);
}

void LockForSubmission(PipeInfo* pipe)
{
    LockDrawableForSubmission(pipe, kLockRestoreTextures | kLockProgramWindow);
}

void LockDrawableForSubmission(PipeInfo* pipe, unsigned extras)
{
    if ((extras & kLockRestoreTextures) && pipe->textureRestore)
        tm_RestoreContextIfRequired(pipe);
    XMesaBuffer* buffer = pipe->buffer;
    if (buffer)
        ValidateDrawableInfo(pipe);
    takeHardware(pipe);
    // The window changed between the refresh and the lock: the DrawableLock
    // is never held while waiting for the hardware, so drop the hardware and
    // refresh again.  A refresh that cannot move the stamp ends the loop.
    while (stampStale(buffer)) {
        uint32_t before = buffer->stamp;
        releaseHardware(pipe);
        ValidateDrawableInfo(pipe);
        takeHardware(pipe);
        if (buffer->stamp == before)
            break;
    }
    if (!buffer || !(extras & kLockProgramWindow))
        return;
    if (buffer->stamp != pipe->geometryStamp) {
        UpdateWinGeom(pipe);
        pipe->geometryStamp = buffer->stamp;
    } else if (pipe->complexClip) {
        UpdateComplexClipping(pipe, false);
    }
}

int UQ_FLUSH(PipeInfo* pipe, UQueue* queue, UQBuffer** buffers, uint32_t count, int keepLock, int type)
{
    if (!quickHardwareLock(pipe)) {
        // While another client holds the hardware, ordinary buffer changes
        // wait in the pending list until only one buffer is left free.
        if (type == kUQDeferrable && count < queue->bufferCount - 1)
            return 0;
        if (type == kUQTextureQueue) {
            takeHardware(pipe);
        } else {
            if (!UQ_GRAB_MUTEX(pipe, type))
                return 0;
            LockForSubmission(pipe);
            UQ_RELEASE_MUTEX(pipe);
        }
    }
    SelectRenderBuffer(pipe);
    submissionFence();
    sendBuffers(pipe, queue, buffers, count);
    if (!keepLock)
        releaseHardware(pipe);
    return 1;
}

int FLUSH_AGP_UQ(PipeInfo* pipe, UQueue*, const uint32_t* pages, uint32_t offset, uint32_t dwords)
{
    if (!quickHardwareLock(pipe)) {
        grabMutexOrDie(pipe);
        LockForSubmission(pipe);
        UQ_RELEASE_MUTEX(pipe);
    }
    SelectRenderBuffer(pipe);
    uint32_t bytes = dwords * 4;
    const uint32_t* page = pages + 2 * (offset >> 12);
    uint32_t o = offset & 0xfff;
    while (bytes > 0) {
        uint32_t chunk = kPage - o < bytes ? kPage - o : bytes;
        kxFifoPut(pipe, {kFifoFetchAgpPage | (chunk - 4), page[0] + o});
        bytes -= chunk;
        o = 0;
        page += 2;
    }
    releaseHardware(pipe);
    return 1;
}

int SEND_AND_WAIT_FOR_AGP_WRITE_BACK_UQ(PipeInfo* pipe, UQueue* queue, const uint32_t* pages, uint32_t offset,
                                        volatile uint32_t* fence)
{
    if (!quickHardwareLock(pipe)) {
        grabMutexOrDie(pipe);
        LockForSubmission(pipe);
        inline_UQ_RELEASE_MUTEX(pipe);
    }
    SelectRenderBuffer(pipe);
    // A fence already reading 11 is in flight from an earlier call: wait for
    // that one instead of sending another.
    if (*fence != kUQStatusBusy) {
        *fence = kUQStatusBusy;
        kxFifoPut(pipe, {kFifoFetchBuffer | queue->fifoFlags | 4, pages[2 * (offset >> 12)] + (offset & 0xfff)});
    }
    kxWaitWatched(pipe, kWaitQueueBuffer, kxQueueSpinBudget, [&] { return *fence != kUQStatusBusy; });
    releaseHardware(pipe);
    return 1;
}

int UQ_DMA(PipeInfo* pipe, UQueue* queue, UQBuffer** buffers, uint32_t count, ClientDmaRequest request)
{
    grabMutexOrDie(pipe);
    LockForSubmission(pipe);
    SelectRenderBuffer(pipe);
    submissionFence();
    sendBuffers(pipe, queue, buffers, count);
    int r = korvex_ClientDma(pipe->fd, request);
    releaseHardware(pipe);
    UQ_RELEASE_MUTEX(pipe);
    if (r == -5)
        FatalAppExit(1, "korvex23: Fatal DMA error (EIO) - aborting OpenGL client.\n");
    return 1;
}

void UQ_DO_DMA_READ_REG_WB_KEEP(PipeInfo* pipe, UQueue* queue, UQBuffer* first, UQBuffer* second)
{
    if (!quickHardwareLock(pipe)) {
        grabMutexOrDie(pipe);
        LockForSubmission(pipe);
        UQ_RELEASE_MUTEX(pipe);
    }
    SelectRenderBuffer(pipe);
    if (first && first->writePointer != first->start) {
        submissionFence();
        sendBuffers(pipe, queue, &first, 1);
    }
    const uint32_t bytes = second ? uint32_t(second->writePointer - second->start) * 4 : 0;
    if (bytes) {
        // The data lands in the DMA buffer itself, the status word behind it.
        second->status = dmaBufferOf(second) + alignUp(bytes, 32) / 4;
        *second->status = kUQStatusBusy;
        kxFifoPut(pipe, {kFifoReadBack | (bytes - 4), second->busAddress});
    }
    releaseHardware(pipe);
}

namespace {

constexpr uint32_t kReadBackBuffers = 4;
constexpr uint32_t kReadBackChunk = 4096;

}  // namespace

void UQ_READ_BACK(PipeInfo* pipe, UQueue* queue, uint32_t bytes, UQReadBackSink take, void* arg)
{
    // One buffer at least, waited for; up to three more when they are free.
    UQBuffer* claimed[kReadBackBuffers] = {};
    uint32_t n = 0;
    while (n < kReadBackBuffers) {
        UQBuffer* b = UQ_POLL(pipe, queue, nullptr, n == 0 ? 1 : 0);
        if (!b)
            break;
        claimed[n++] = b;
    }
    if (n == 0)
        return;
    // A chunk fills a buffer up to whole words and leaves room for the
    // status word behind it.
    const uint32_t room = std::min(kReadBackChunk, queue->usableBytes) & ~3u;
    uint32_t asked = 0, handed = 0;
    uint32_t chunks[kReadBackBuffers] = {};
    auto ask = [&](uint32_t k) {
        chunks[k] = std::min(room, bytes - asked);
        UQBuffer* b = claimed[k];
        b->writePointer = b->start + (chunks[k] + 3) / 4;
        UQ_DO_DMA_READ_REG_WB_KEEP(pipe, queue, nullptr, b);
        asked += chunks[k];
    };
    for (uint32_t k = 0; k < n && asked < bytes; ++k)
        ask(k);
    for (uint32_t k = 0; handed < bytes; k = (k + 1) % n) {
        UQBuffer* b = claimed[k];
        volatile uint32_t* status = b->status;
        kxWaitWatched(pipe, kWaitQueueBuffer, kxQueueSpinBudget, [&] { return *status == kUQStatusFresh; });
        take(arg, reinterpret_cast<const uint8_t*>(dmaBufferOf(b)), chunks[k]);
        handed += chunks[k];
        if (asked < bytes)
            ask(k);
    }
    // Given back free: a status other than 11 is what a claim takes.
    for (uint32_t k = 0; k < n; ++k) {
        UQBuffer* b = claimed[k];
        b->writePointer = b->start;
        b->status = dmaBufferOf(b) + queue->usableBytes / 4;
        *b->status = kUQStatusFresh;
    }
}
