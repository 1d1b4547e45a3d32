/*
 * Wraps the kernel module's requests: arguments are packed into a small record, sent through one
 * ioctl helper, and answers are read back from the same record. Wrappers that hand out a list
 * allocate it with drmMalloc and undo their earlier steps when a later one fails; the matching
 * free or unlock call takes the list back. Apart from one process-wide flag that turns area
 * checking off, nothing is remembered between calls, so callers keep the handles and ids
 * themselves.
 */
#include "core/kernel.h"

#include <xf86drm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>

using namespace kxioctl;

namespace {

// Issues one request; the ioctl's raw result (errno is left as the kernel
// set it).
inline int request(int fd, uint32_t code, void* record)
{
    return ioctl(fd, code, record);
}

// Must be applied straight to a request's result, before another call can change errno. Positive
// results also become 0, so wrappers whose callers need the kernel's answer do not use it.
inline int negatedErrnoOf(int result)
{
    return result < 0 ? -errno : 0;
}

inline uint32_t addressWord(const void* p)
{
    return uint32_t(reinterpret_cast<uintptr_t>(p));
}

// Once the kernel answers EINVAL it has no range check: every later request
// would only cost a system call.
volatile int verifyAreaChecking = 1;

}  // namespace

int kxLockHardwareRequest(int fd, uint32_t context)
{
    uint32_t record[2] = {context, 0};
    if (request(fd, kLockHardware, record) == 0)
        return 0;
    int e = errno;
    if (e == ENOMEM || e == ENODEV || e == EINVAL) {
        std::fprintf(stderr, "korvex: LockHardware failed with kernel error code %i\n", e);
        // exit passes on only the low eight bits of the status, so ENOMEM (12) ends the process
        // with status 244.
        std::exit(-e);
    }
    // Interrupted or refused for the moment: the caller asks again.
    return -e;
}

extern "C" {

int korvex_LockHardware(int fd, uint32_t context)
{
    while (kxLockHardwareRequest(fd, context) != 0) {
    }
    return 0;
}

int korvex_UnlockHardware(int fd, uint32_t context)
{
    // The result is passed on untranslated, so after -1 the caller reads the reason from errno
    // itself.
    uint32_t record[2] = {context, 0};
    return request(fd, kUnlockHardware, record);
}

int korvex_AllocDMABufs(int fd, int count, DmaBufferList** list, int type)
{
    // This rejection leaves *list untouched, while the later failures set it to null, so callers
    // must go by the result and not by the pointer.
    if (count == 0 || type < kBufOrdinary || type > kBufHeapPages)
        return -EINVAL;
    auto* l = static_cast<DmaBufferList*>(drmMalloc(sizeof(DmaBufferList)));
    if (!l) {
        *list = nullptr;
        return -ENOMEM;
    }
    // After the request, words 1, 2 and 3 hold the handle, the count and the bytes per buffer. The
    // count is read back instead of taken from the argument, so mapping and entries follow what
    // the kernel reports.
    uint32_t record[5] = {20, 0, uint32_t(count), 0, uint32_t(type)};
    if (request(fd, kAllocDMABufs, record) < 0) {
        // Saved first because drmFree may change errno.
        int e = errno;
        drmFree(l);
        *list = nullptr;
        return -e;
    }
    l->handle = record[1];
    l->type = uint32_t(type);
    l->size = record[3];
    l->count = record[2];
    drmAddress mapping = nullptr;
    int r = drmMap(fd, l->handle, drmSize(l->size * l->count), &mapping);
    if (r != 0) {
        // The record still carries the handle in word 1, where the free request looks for it, so
        // it can be sent as it is.
        request(fd, kFreeDMABufs, record);
        drmFree(l);
        *list = nullptr;
        return r;
    }
    l->entries = static_cast<DmaBufferEntry*>(drmMalloc(l->count * sizeof(DmaBufferEntry)));
    if (!l->entries) {
        drmUnmap(mapping, drmSize(l->size * l->count));
        request(fd, kFreeDMABufs, record);
        drmFree(l);
        *list = nullptr;
        return -ENOMEM;
    }
    // With 65536-byte buffers, entry 2 lies 131072 bytes into the mapping. For AGP its bus address
    // is handle + 131072: the handle doubles as the bus base there.
    for (uint32_t i = 0; i < l->count; ++i) {
        char* va = static_cast<char*>(mapping) + i * l->size;
        l->entries[i].address = va;
        // AGP buffers are contiguous on the bus; the kernel leaves the bus
        // address of every other buffer in its first word.
        l->entries[i].busAddress = type == kBufAgp ? l->handle + i * l->size : *reinterpret_cast<uint32_t*>(va);
    }
    *list = l;
    return 0;
}

int korvex_FreeDMABufs(int fd, DmaBufferList* list)
{
    // Entry 0's address is the start of the whole mapping, so one unmap covers every buffer; the
    // size must be the product that was used to map it. The list's memory is freed only after both
    // the unmap and the kernel request succeed.
    int r = drmUnmap(list->entries[0].address, drmSize(list->count * list->size));
    if (r != 0)
        return r;
    uint32_t record[5] = {20, list->handle, 0, 0, 0};
    if (request(fd, kFreeDMABufs, record) < 0)
        return -errno;
    drmFree(list->entries);
    drmFree(list);
    return 0;
}

int korvex_GrabMutex(int fd, uint32_t id, int doNotWait)
{
    uint32_t record[2];
    int r;
    do {
        // Refilled on every round because the kernel writes its status into word 0; a retry with
        // the old contents could name another mutex. Only bit 0 of doNotWait is passed on, so 2
        // counts as 0.
        record[0] = id;
        record[1] = uint32_t(doNotWait) & 1;
        r = request(fd, kGrabMutex, record);
    } while (r > 0);  // a positive answer asks the caller to try again
    if (r < 0)
        return r;
    return (record[0] & kGrabGranted) ? 1 : 0;
}

int korvex_ReleaseMutex(int fd, uint32_t id)
{
    uint32_t record[2] = {id, 0};
    return negatedErrnoOf(request(fd, kReleaseMutex, record));
}

int korvex_ClientDma(int fd, uint32_t* dmaRequest)
{
    // The caller's own record goes to the kernel, so it must hold 17 words (68 bytes); the last
    // one, word 16, carries the flag tested below.
    if (request(fd, kClientDma, dmaRequest) == 0)
        return 0;
    int e = errno;
    if (e == EIO && !(dmaRequest[16] & kDmaCallerReportsEio)) {
        std::fprintf(stderr, "Fatal DMA error (EIO) - aborting client\n");
        std::exit(1);
    }
    return -e;
}

int korvex_AllocMutex(int fd, uint32_t* id)
{
    uint32_t record[1] = {0};
    if (request(fd, kAllocMutex, record) < 0) {
        int e = errno;
        *id = 0;
        return -e;
    }
    *id = record[0];
    return 0;
}

int korvex_FreeMutex(int fd, uint32_t id)
{
    uint32_t record[1] = {id};
    return negatedErrnoOf(request(fd, kFreeMutex, record));
}

int korvex_RegisterTexture(int fd, uint32_t id)
{
    // Word 1 starts at 0, so the result is 0 unless the kernel writes an answer there.
    uint32_t record[2] = {id, 0};
    if (request(fd, kRegisterTexture, record) < 0)
        return -errno;
    return int(record[1]);
}

int korvex_UnregisterTexture(int fd, uint32_t id)
{
    uint32_t record[1] = {id};
    return negatedErrnoOf(request(fd, kUnregisterTexture, record));
}

int korvex_EnableAuthentication(int fd, int enable)
{
    uint32_t record[1] = {uint32_t(enable)};
    return negatedErrnoOf(request(fd, kEnableAuthentication, record));
}

int korvex_LockPages(int fd, void* start, uint32_t length, PageLockList** list)
{
    if (!start || length == 0)
        return -EINVAL;
    uint32_t s = addressWord(start);
    // Counts the pages touched, partial ones included. A start 4000 bytes into a page with length
    // 200 gives 4200 / 4096 = 1, plus 1 because the end falls 104 bytes into a page: 2 pages.
    uint32_t pages = ((s % 4096) + length) / 4096 + ((s + length) % 4096 != 0 ? 1 : 0);
    auto* l = static_cast<PageLockList*>(drmMalloc(sizeof(PageLockList)));
    auto* array = static_cast<uint32_t*>(drmMalloc(pages * sizeof(uint32_t)));
    // Both allocations are tried before either is checked, so one of them may have succeeded and
    // must be given back.
    if (!l || !array) {
        if (l)
            drmFree(l);
        if (array)
            drmFree(array);
        return -ENOMEM;
    }
    uint32_t record[5] = {0, s, length, pages, addressWord(array)};
    if (request(fd, kLockPages, record) < 0) {
        int e = errno;
        drmFree(array);
        drmFree(l);
        return -e;
    }
    *l = PageLockList{record[0], start, length, record[3], array};
    *list = l;
    return 0;
}

int korvex_UnlockPages(int fd, PageLockList* list)
{
    uint32_t record[5] = {list->handle, 0, 0, 0, 0};
    // If the kernel refuses, list and page array stay allocated and the caller still owns them.
    if (request(fd, kUnlockPages, record) < 0)
        return -errno;
    drmFree(list->pageArray);
    drmFree(list);
    return 0;
}

int korvex_FlushCache(int fd)
{
    return negatedErrnoOf(request(fd, kFlushCache, nullptr));
}

int korvex_ModuleParm(int fd, const char* parameter)
{
    // At most 255 characters and the terminating NUL.
    char record[256] = {};
    // Longer parameters are cut silently. The request is declared with 256 bytes, so the zero fill
    // also gives the unused tail a defined value.
    std::strncpy(record, parameter, sizeof record - 1);
    return negatedErrnoOf(request(fd, kModuleParm, record));
}

int korvex_RmMap(int fd, uint32_t handle)
{
    uint32_t record[6] = {0, 0, 0, 0, handle, 0};
    return negatedErrnoOf(request(fd, kRmMap, record));
}

int korvex_AcquireWID(int fd, uint32_t hwDrawable, uint32_t drawable, int eightBit, int stereo, uint32_t* windowId)
{
    // Only bit 0 of eightBit and bit 1 of stereo get through: stereo 2 or 3 passes 2, but 1 passes
    // 0.
    uint32_t record[5] = {hwDrawable, drawable, uint32_t(eightBit) & 1, 0, uint32_t(stereo) & 2};
    if (request(fd, kAcquireWID, record) < 0)
        return -errno;
    *windowId = record[3];
    return 0;
}

int korvex_GetKernelInfo(int fd, KernelInfo* info)
{
    if (!info)
        return -EINVAL;
    // Asked twice: the all-zero record first brings back the text length in word 0, then the
    // second request supplies a buffer of that length in word 1.
    uint32_t record[7] = {};
    if (request(fd, kGetKernelInfo, record) < 0)
        return -errno;
    char* text = nullptr;
    if (record[0] != 0) {
        // Kept apart from the record, which the second request may overwrite; the extra byte
        // allocated below is for the NUL.
        uint32_t length = record[0];
        text = static_cast<char*>(drmMalloc(length + 1));
        if (!text)
            return -ENOMEM;
        record[1] = addressWord(text);
        if (request(fd, kGetKernelInfo, record) < 0 && errno != 0) {
            int e = errno;
            drmFree(text);
            return -e;
        }
        text[length] = '\0';
    }
    info->text = text;
    // Words 2 to 6 are the five information words, taken after the last request made. The text now
    // belongs to the caller, who releases it with korvex_FreeKernelInfo; it is null when the
    // length was 0.
    std::memcpy(info->words, &record[2], sizeof info->words);
    return 0;
}

void korvex_FreeKernelInfo(KernelInfo* info)
{
    if (info && info->text) {
        drmFree(info->text);
        info->text = nullptr;
    }
}

int korvex_VerifyArea(int fd, const void* start, uint32_t length, int write)
{
    if (!verifyAreaChecking)
        return 0;
    uint32_t record[3] = {addressWord(start), length, write ? 1u : 0u};
    if (request(fd, kVerifyArea, record) == 0)
        return 0;
    // The flag covers the whole process, not just this descriptor, so a result of 0 can mean that
    // the area was not checked at all.
    if (errno == EINVAL) {
        verifyAreaChecking = 0;
        return 0;
    }
    return -errno;
}

int korvex_WaitForVerticalRetrace(int fd)
{
    return negatedErrnoOf(request(fd, kWaitForVerticalRetrace, nullptr));
}

int korvex_InitIrq(int fd, void* record)
{
    // The record is passed through unseen; the request is declared read-write with 8 bytes, so it
    // must be writable and at least that long.
    return negatedErrnoOf(request(fd, kInitIrq, record));
}

int korvex_ReleaseTextureMutex(int fd)
{
    return negatedErrnoOf(request(fd, kReleaseTextureMutex, nullptr));
}

int korvex_VSStereo(int fd, uint32_t index)
{
    uint32_t record[1] = {index};
    return negatedErrnoOf(request(fd, kVSStereo, record));
}

uint32_t korvex_ValidateCurrentFrameRenderingBuffer(int fd, uint32_t index, uint32_t current)
{
    uint32_t record[2] = {index, current};
    if (request(fd, kValidateCurrentFrameRenderingBuffer, record) < 0)
        return current;
    return record[1];
}

int korvex_GetCtxHandle(int fd, uint32_t context, uint32_t* handle)
{
    uint32_t record[2] = {context, 0};
    if (request(fd, kGetCtxHandle, record) < 0)
        return -errno;
    *handle = record[1];
    return 0;
}

// Both entry points have empty bodies: calling them has no effect.
void korvex_ParportDebugSet(void) {}
void korvex_ParportDebugClear(void) {}

}  // extern "C"
