// The simulated kernel module: what the interposed system calls hand to the
// request handlers.
#pragma once

#include <cstdint>

#include "device/device.h"
#include "device/device_state.h"

namespace kxsim {

// Request numbers of the adapter's private requests (ioctl type 'd').
enum KernelRequest : uint32_t {
    kLockHardware = 0x2a,
    kUnlockHardware = 0x2b,
    kAllocDMABufs = 0x40,
    kFreeDMABufs = 0x41,
    kGrabMutex = 0x42,
    kReleaseMutex = 0x43,
    kClientDma = 0x44,
    kAllocMutex = 0x45,
    kFreeMutex = 0x46,
    kRegisterTexture = 0x47,
    kUnregisterTexture = 0x48,
    kEnableAuthentication = 0x4a,
    kLockPages = 0x4c,
    kUnlockPages = 0x4d,
    kFlushCache = 0x4e,
    kModuleParm = 0x4f,
    kRmMap = 0x50,
    kAcquireWID = 0x51,
    kGetKernelInfo = 0x52,
    kVerifyArea = 0x53,
    kWaitForVerticalRetrace = 0x54,
    kInitIrq = 0x55,
    kReleaseTextureMutex = 0x56,
    kVSStereo = 0x57,
    kValidateCurrentFrameRenderingBuffer = 0x58,
    kGetCtxHandle = 0x59,
};

// One open descriptor of the device node in this process.
struct Client {
    int fd;
    uint32_t magic;  // 0 until GET_MAGIC
    uint32_t authenticationEnabled;
    uint32_t file;   // the open file: what the kernel's resources belong to
};

// Answers one request on a device descriptor: 0, or a negated errno.
int kernelRequest(Device* dev, Client& client, unsigned long request, void* arg);
// Drops what a closing descriptor holds in the shared tables.
void kernelRelease(Device* dev, Client& client);
// Frees what processes that have died (killed or ended, reaped or not) left
// in the shared tables, and takes back the hardware lock or device mutex a
// dead process holds.  The module notices deaths where a client arrives and
// before it hands out table entries.
void reclaimDead(Device* dev);

// The text GetKernelInfo answers and the DRM identity of the module.
inline constexpr const char kDriverName[] = "korvex23";
inline constexpr const char kDriverDate[] = "20261217";
inline constexpr const char kDriverDesc[] = "Korvex2/Korvex3 adapter (simulated)";
inline constexpr int kDriverMajor = 1, kDriverMinor = 9, kDriverPatch = 26;

// A test's hook, run in this process inside every LockHardware request
// before the lock is granted (sim_control.h, simSetLockHook).
void setLockHook(void (*hook)(void* arg), void* arg);

// The futex wait and wake the blocking requests use on shared words.
void waitOnWord(volatile uint32_t* word, uint32_t expected, int timeoutMs);
void wakeWord(volatile uint32_t* word);


}  // namespace kxsim
