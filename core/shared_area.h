// The memory shared with the X server, the kernel module and the other
// processes of the adapter, the lock words in it, and PipeInfo, the binding
// record through which a context (or a temporary binding) reaches the device.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>

struct DriScreen;
struct XMesaBuffer;

// Byte offsets of the words of the 8 KB shared area that the client uses.
// Everything else in the area belongs to the X server.
namespace sarea {
inline constexpr uint32_t kSize = 8192;
inline constexpr uint32_t kHardwareLock = 0x000;    // bit 31 held, low bits hwContext of the (last) holder
inline constexpr uint32_t kDrawableLock = 0x040;    // 0 free, else the holder's drawLockId
inline constexpr uint32_t kStampTable = 0x080;      // 8 bytes per drawable; word 0 is the stamp
inline constexpr uint32_t kStampTableEnd = 0x880;
inline constexpr uint32_t kFullScreenX = 0x880;
inline constexpr uint32_t kFullScreenY = 0x884;
inline constexpr uint32_t kFullScreenW = 0x888;
inline constexpr uint32_t kFullScreenH = 0x88c;
inline constexpr uint32_t kFullScreenFlag = 0x890;
inline constexpr uint32_t kDummyContext = 0x894;
inline constexpr uint32_t kGlobalMutex = 0x898;     // start of the driver's part of the area
inline constexpr uint32_t kQueueFlags = 0x9d8;      // bit 8: queues use AGP memory
inline constexpr uint32_t kResetOption = 0x9dc;
inline constexpr uint32_t kClock = 0x9e0;           // scales the hang time-out and the reset waits
inline constexpr uint32_t kClipMaskOwner = 0x9e4;
inline constexpr uint32_t kStereoMode = 0xa24;      // 1: the kernel flips stereo windows

inline constexpr uint32_t kLockHeld = 0x80000000u;
inline constexpr uint32_t kLockContended = 0x40000000u;
inline constexpr uint32_t kQueueFlagAgp = 0x100;
inline constexpr uint32_t kStampEntries = (kStampTableEnd - kStampTable) / 8;
static_assert(kStampEntries == 256);
static_assert(kGlobalMutex == 2200);
}  // namespace sarea

// One word of the shared area, by byte offset.
inline volatile uint32_t* sareaWord(void* area, uint32_t offset)
{
    return reinterpret_cast<volatile uint32_t*>(static_cast<char*>(area) + offset);
}

// The binding record.  Embedded in every driver context; temporary copies
// live on the stack; each ScreenPrivate keeps one with only fd, mutexId and
// mutexWord set for the texture memory manager.
struct PipeInfo {
    int fd;
    uint32_t hwContext;            // what this binding writes into the HardwareLock
    uint32_t mutexId;              // GlobalMutex owner id
    uint32_t drawLockId;           // the process's DrawableLock value
    volatile uint32_t* mutexWord;  // the GlobalMutex word
    uint32_t mutexDepth;           // how often this record holds the GlobalMutex
    volatile uint32_t* registers;  // register aperture; word 0 is the FIFO port
    int width, height;
    volatile uint32_t* hwLockWord;
    volatile uint32_t* drawLockWord;
    Display* display;
    int screen;
    DriScreen* driScreen;
    XMesaBuffer* buffer;
    uint8_t eightBit;
    uint8_t stereo;
    uint32_t geometryStamp;        // -1 forces the window to be programmed again
    uint32_t textureRestore;
    uint32_t windowId;             // 31: none
    uint32_t lastFrameBit;
    uint8_t complexClip;           // the window's clipping lives in the chip's clip mask
    void* tmArea;
    uint32_t tmAreaSize;
    uint32_t occlusionResult;
    // Hang detection: a waiter that runs out of spins sets statusSnapshot to
    // -1, which makes the next StateCheck start a fresh observation.
    uint32_t statusSnapshot;
    uint32_t fifoSnapshot;
    uint32_t registerSnapshot;
    uint32_t logSnapshot;
    uint64_t timeStamp;
    uint64_t timeout;              // ticks; computed at the first observation and kept
    void* contextPage;
};

// The texture memory manager's record of the screen a binding works on;
// none before the binding first went current.
struct TmInfo;
TmInfo* tmInfoOfPipe(const PipeInfo* pipe);

// The geometryStamp (and lastFrameBit) of a binding that must program the
// window again before it renders.
inline constexpr uint32_t kNoStamp = 0xffffffffu;

// Process-wide lock around the window-system entry points (bit 0).
extern volatile uint32_t driverLock;
void takeDriverLock();
void releaseDriverLock();

// Scoped form for the entry points that hold driverLock for their whole run.
struct DriverLockGuard {
    DriverLockGuard() { takeDriverLock(); }
    ~DriverLockGuard() { releaseDriverLock(); }
    DriverLockGuard(const DriverLockGuard&) = delete;
    DriverLockGuard& operator=(const DriverLockGuard&) = delete;
};

// HardwareLock: a compare-and-swap from c to c | held succeeds only for the
// context that held the lock last and nobody has touched it since; every
// other take and release goes through the kernel.  Answers whether the fast
// path was taken (then nobody used the hardware in between).
bool takeHardwareLock(int fd, volatile uint32_t* word, uint32_t hwContext);
void releaseHardwareLock(int fd, volatile uint32_t* word, uint32_t hwContext);
// The binding's take, as the driver does it: a lock request that the kernel
// keeps refusing (errors other than the fatal ones) is retried under the
// hang diagnosis of the chip-status code instead of for ever.
bool takeHardwareLock(PipeInfo* pipe);

// DrawableLock: spin until the word goes from 0 to id.  No kernel help and no
// time-out; it is held only around a drawable refresh.
void takeDrawableLock(volatile uint32_t* word, uint32_t id);
// Clears the word only when this id holds it.
void releaseDrawableLock(volatile uint32_t* word, uint32_t id);

// Revalidation: take the DrawableLock, refresh while the buffer's stamp is
// stale, release the lock if still held.
void ValidateDrawableInfo(PipeInfo* pipe);
