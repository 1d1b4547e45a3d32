// The adapter's kernel-module requests (ioctl type 'd'), one wrapper each.
// Every wrapper takes the DRM descriptor first.  Results are 0 or the
// negated errno unless noted at the wrapper: the conventions differ per
// request and callers rely on each.
#pragma once

#include <cstdint>

namespace kxioctl {
// _IOC encoding: direction in bits 30-31 (1 write, 2 read), size in bits
// 16-29, type 'd' in bits 8-15, number in bits 0-7.
inline constexpr uint32_t code(uint32_t dir, uint32_t nr, uint32_t size)
{
    return (dir << 30) | (size << 16) | (uint32_t('d') << 8) | nr;
}
inline constexpr uint32_t kNone = 0, kW = 1, kR = 2, kRW = 3;

inline constexpr uint32_t kLockHardware = code(kW, 0x2a, 8);
inline constexpr uint32_t kUnlockHardware = code(kW, 0x2b, 8);
inline constexpr uint32_t kAllocDMABufs = code(kRW, 0x40, 20);
inline constexpr uint32_t kFreeDMABufs = code(kW, 0x41, 20);
inline constexpr uint32_t kGrabMutex = code(kRW, 0x42, 8);
inline constexpr uint32_t kReleaseMutex = code(kW, 0x43, 8);
inline constexpr uint32_t kClientDma = code(kW, 0x44, 68);
inline constexpr uint32_t kAllocMutex = code(kR, 0x45, 4);
inline constexpr uint32_t kFreeMutex = code(kW, 0x46, 4);
inline constexpr uint32_t kRegisterTexture = code(kW, 0x47, 8);
inline constexpr uint32_t kUnregisterTexture = code(kW, 0x48, 4);
inline constexpr uint32_t kEnableAuthentication = code(kW, 0x4a, 4);
inline constexpr uint32_t kLockPages = code(kRW, 0x4c, 20);
inline constexpr uint32_t kUnlockPages = code(kW, 0x4d, 20);
inline constexpr uint32_t kFlushCache = code(kNone, 0x4e, 0);
inline constexpr uint32_t kModuleParm = code(kW, 0x4f, 256);
inline constexpr uint32_t kRmMap = code(kW, 0x50, 24);
inline constexpr uint32_t kAcquireWID = code(kRW, 0x51, 20);
inline constexpr uint32_t kGetKernelInfo = code(kRW, 0x52, 28);
inline constexpr uint32_t kVerifyArea = code(kW, 0x53, 12);
inline constexpr uint32_t kWaitForVerticalRetrace = code(kNone, 0x54, 0);
inline constexpr uint32_t kInitIrq = code(kRW, 0x55, 8);
inline constexpr uint32_t kReleaseTextureMutex = code(kNone, 0x56, 0);
inline constexpr uint32_t kVSStereo = code(kW, 0x57, 4);
inline constexpr uint32_t kValidateCurrentFrameRenderingBuffer = code(kRW, 0x58, 8);
inline constexpr uint32_t kGetCtxHandle = code(kRW, 0x59, 8);

static_assert(kLockHardware == 0x4008642a && kAllocDMABufs == 0xc0146440 && kAllocMutex == 0x80046445);
static_assert(kClientDma == 0x40446444 && kModuleParm == 0x4100644f && kFlushCache == 0x644e);
static_assert(kGetKernelInfo == 0xc01c6452 && kGetCtxHandle == 0xc0086459 && kRmMap == 0x40186450);

// Kernel buffer types of AllocDMABufs.
inline constexpr int kBufOrdinary = 0, kBufAgp = 1, kBufHeapPages = 2;
inline constexpr uint32_t kGrabGranted = 0x10;      // GrabMutex status bit
inline constexpr uint32_t kDmaCallerReportsEio = 0x20;  // ClientDma word 16
}  // namespace kxioctl

// Kernel DMA buffers, all in one mapping: entry i lies at mapping + i * size.
struct DmaBufferEntry {
    void* address;
    uint32_t busAddress;
};
static_assert(sizeof(DmaBufferEntry) == 8);

struct DmaBufferList {
    uint32_t handle;
    uint32_t type;
    uint32_t size;        // bytes per buffer
    uint32_t count;
    DmaBufferEntry* entries;
};
static_assert(sizeof(DmaBufferList) == 20);

struct PageLockList {
    uint32_t handle;
    void* start;
    uint32_t length;
    uint32_t pages;
    uint32_t* pageArray;
};

struct KernelInfo {
    char* text;
    uint32_t words[5];
};

// One LockHardware request: 0 when granted, else the negated errno of a
// failure worth asking again about.  errno 12, 19 and 22 end the process
// with a message, as korvex_LockHardware does.
int kxLockHardwareRequest(int fd, uint32_t context);

extern "C" {
// Retries until granted; ends the process on errno 12, 19 or 22.  Returns 0.
int korvex_LockHardware(int fd, uint32_t context);
// The ioctl's own result: 0 or -1.
int korvex_UnlockHardware(int fd, uint32_t context);
int korvex_AllocDMABufs(int fd, int count, DmaBufferList** list, int type);
int korvex_FreeDMABufs(int fd, DmaBufferList* list);
// 1 granted, 0 not granted, the raw negative ioctl result on failure.
int korvex_GrabMutex(int fd, uint32_t id, int doNotWait);
int korvex_ReleaseMutex(int fd, uint32_t id);
// EIO with word 16 bit 0x20 clear ends the process; otherwise -errno.
int korvex_ClientDma(int fd, uint32_t* request);
// *id is 0 after a failure.
int korvex_AllocMutex(int fd, uint32_t* id);
int korvex_FreeMutex(int fd, uint32_t id);
// -errno, or the kernel's answer word: a positive answer names a client
// whose texture memory the caller must reclaim.
int korvex_RegisterTexture(int fd, uint32_t id);
int korvex_UnregisterTexture(int fd, uint32_t id);
int korvex_EnableAuthentication(int fd, int enable);
int korvex_LockPages(int fd, void* start, uint32_t length, PageLockList** list);
int korvex_UnlockPages(int fd, PageLockList* list);
int korvex_FlushCache(int fd);
int korvex_ModuleParm(int fd, const char* parameter);
int korvex_RmMap(int fd, uint32_t handle);
int korvex_AcquireWID(int fd, uint32_t hwDrawable, uint32_t drawable, int eightBit, int stereo, uint32_t* windowId);
int korvex_GetKernelInfo(int fd, KernelInfo* info);
void korvex_FreeKernelInfo(KernelInfo* info);
// 0 also once the kernel has said it does not check (EINVAL): from then on
// the process asks no more.
int korvex_VerifyArea(int fd, const void* start, uint32_t length, int write);
int korvex_WaitForVerticalRetrace(int fd);
int korvex_InitIrq(int fd, void* record);
int korvex_ReleaseTextureMutex(int fd);
int korvex_VSStereo(int fd, uint32_t index);
// The bit to render into; the current bit when the request fails.
uint32_t korvex_ValidateCurrentFrameRenderingBuffer(int fd, uint32_t index, uint32_t current);
int korvex_GetCtxHandle(int fd, uint32_t context, uint32_t* handle);
void korvex_ParportDebugSet(void);
void korvex_ParportDebugClear(void);
}
