// The simulated adapter's device file.
//
// Everything a real adapter and its kernel module keep (the shared area, the
// register aperture, the frame buffer, the texture-manager area, the context
// pages, the DMA buffer pool, AGP memory, the adapter's own texture memory,
// the kernel's lock/mutex/window/texture-user/magic tables and the adapter's
// register file) lives in one file that every process maps MAP_SHARED.  A
// process that attaches to the file is one more client of the same adapter,
// so lock contention and cross-process visibility behave as on hardware.
//
// Map handles are file offsets of the regions ("a map is the shared file
// range at offset = handle"); bus addresses are file offsets too, so they
// are unique, 4 KB aligned and below 2^32.  Offset 0 holds the device
// header, so no region has handle 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kxsim {

// The regions of the device file, in file order.
enum class Region : uint32_t {
    Header,          // device header and configuration (not mappable by clients)
    SharedArea,      // 8 KB SharedArea, handle answered by OpenConnection
    Aperture,        // register aperture (FIFO port, STATUS, window tables, read-back)
    FrameBuffer,     // on-screen and off-screen pixels
    TextureArea,     // texture-manager area shared by all clients
    ContextPages,    // one 8 KB page per hardware context
    DmaPool,         // 4096-byte DMA buffers (types 0 and 2)
    Agp,             // AGP memory (type 1 buffers)
    TextureMemory,   // the adapter's local texture memory
    KernelState,     // kernel-side tables
    AdapterState,    // adapter registers, counters, error list
    Planes,          // the adapter's other colour buffers, depth and stencil planes (not mappable by clients)
    Count
};

struct DeviceConfig {
    uint32_t fbWidth = 1280;          // pixels per line
    uint32_t fbHeight = 2048;         // lines of frame-buffer memory
    uint32_t fbBytesPerPixel = 4;
    uint32_t apertureSize = 0x20000;  // must cover 0x10c8c
    uint32_t textureAreaSize = 1u << 20;
    uint32_t contextPageCount = 64;
    uint32_t dmaBufferCount = 1024;   // 4096-byte buffers
    uint32_t agpSize = 4u << 20;
    uint32_t textureMemorySize = 16u << 20;
    // SharedArea words the server side owns; written at creation.
    uint32_t clock = 1;               // 0x9e0, must be non-zero
    uint32_t stereoMode = 0;          // 0xa24
    bool agpQueues = false;           // 0x9d8 bit 8
    uint32_t resetOption = 0;         // 0x9dc
    // DRM identity answered to drmGetVersion / drmGetBusid.
    const char* busId = "PCI:1:0:0";
};

// Fixed sizes the platform promises.
constexpr uint32_t kSharedAreaSize = 8192;
constexpr uint32_t kContextPageSize = 8192;
constexpr uint32_t kDmaBufferSize = 4096;
constexpr uint32_t kDeviceMagic = 0x4b565853;  // "SXVK"
constexpr uint32_t kDeviceVersion = 1;
constexpr uint32_t kMaxHwContext = (1u << 30) - 1;

// Byte offsets of the SharedArea words.
namespace sarea {
constexpr uint32_t kHardwareLock = 0x000;
constexpr uint32_t kDrawableLock = 0x040;
constexpr uint32_t kStampTable = 0x080;  // + 8 * index: stamp word, then an unread word
constexpr uint32_t kStampEntries = 256;
constexpr uint32_t kFullScreenX = 0x880;
constexpr uint32_t kFullScreenY = 0x884;
constexpr uint32_t kFullScreenW = 0x888;
constexpr uint32_t kFullScreenH = 0x88c;
constexpr uint32_t kFullScreenFlag = 0x890;
constexpr uint32_t kDummyContext = 0x894;
constexpr uint32_t kGlobalMutex = 0x898;
constexpr uint32_t kAgpFlags = 0x9d8;  // bit 8: queues use AGP buffers
constexpr uint32_t kResetOption = 0x9dc;
constexpr uint32_t kClock = 0x9e0;
constexpr uint32_t kClipOwner = 0x9e4;
constexpr uint32_t kStereoMode = 0xa24;
// Lock word bits.
constexpr uint32_t kHeld = 0x80000000u;
constexpr uint32_t kContended = 0x40000000u;
constexpr uint32_t kIdMask = 0x3fffffffu;
}  // namespace sarea

// Byte offsets of the aperture words the adapter keeps current.
namespace aperture {
constexpr uint32_t kFifoPort = 0x0000;
constexpr uint32_t kStatus = 0x1000;
constexpr uint32_t kControl = 0x1004;
constexpr uint32_t kFifoFree = 0x1030;         // free entries + kFifoFreeBias
constexpr uint32_t kFifoFreeBias = 16;
constexpr uint32_t kProgress = 0x1038;
constexpr uint32_t kWindowTable = 0x4100;       // + 16e: +8 displayed buffer (bit 0), +0xc stereo (bit 1)
constexpr uint32_t kEightBitWindowTable = 0x4300;  // + 16e + 0xc: displayed buffer (bit 3)
constexpr uint32_t kReadBack = 0x10000;         // + 4r: value of register r
constexpr uint32_t kLog = 0x10c88;
constexpr uint32_t kMinimumSize = 0x10c8c;
constexpr uint32_t kIdleStatus = 0x0000000a;  // (STATUS & kIdleMask) == kIdleStatus: idle
constexpr uint32_t kIdleMask = 0x1778b;
constexpr uint32_t kDmaHalted = 0x10;
constexpr uint32_t kBusy = 0x1000;
constexpr uint32_t kBusError = 0x80;
constexpr uint32_t kFifoStalled = 0x10000;
}  // namespace aperture

struct RegionInfo {
    uint32_t handle;  // file offset = map handle = bus address of its first byte
    uint32_t size;
};

// One process's mapping of the device file (fd -1: a device in this
// process's memory alone).
struct Device {
    int fd;
    uint8_t* base;
    size_t size;
};

// Creates (or truncates) the device file, lays out the regions, zero-fills
// them and sets the server-owned SharedArea words, the idle adapter and a
// dummy hardware context.  Returns the creator's mapping, or null with errno
// set.
Device* createDevice(const char* path, const DeviceConfig& config);
// The same device in this process's memory, for running the adapter where
// no other process shares it (no file, no kernel module).
Device* createMemoryDevice(const DeviceConfig& config);
// Maps an existing device file; null with errno set when it is not one.
Device* attachDevice(const char* path);
// Unmaps and closes (or frees a device in memory).  The file stays.
void detachDevice(Device* dev);

RegionInfo region(const Device* dev, Region r);
uint8_t* regionBase(const Device* dev, Region r);
// The word at a byte offset of a region.
volatile uint32_t* regionWord(const Device* dev, Region r, uint32_t byteOffset);
inline volatile uint32_t* sharedWord(const Device* dev, uint32_t byteOffset) {
    return regionWord(dev, Region::SharedArea, byteOffset);
}
inline volatile uint32_t* apertureWord(const Device* dev, uint32_t byteOffset) {
    return regionWord(dev, Region::Aperture, byteOffset);
}

// Frame-buffer geometry as GetDeviceInfo reports it.
struct FrameBufferInfo {
    uint32_t handle;
    uint32_t origin;  // byte offset of the visible origin in the frame buffer
    uint32_t size;
    uint32_t stride;  // bytes per line
    uint32_t width, height, bytesPerPixel;
};
FrameBufferInfo frameBufferInfo(const Device* dev);
// The configuration the device was created with (busId is not kept).
DeviceConfig deviceConfig(const Device* dev);
const char* busId(const Device* dev);

// Server-side services.  They work on the shared tables, so any process may
// call them.
//   A new hardware context id, unique for the device, non-zero, below 2^30.
uint32_t allocateHwContext(Device* dev);
// The server destroyed the context: its kernel entry and context page are
// free again.
void releaseHwContext(Device* dev, uint32_t hwContext);
//   A new hardware drawable handle (what AcquireWID is later given).
uint32_t allocateDrawableHandle(Device* dev);
//   Gives back the hardware window id the kernel assigned to an X drawable
//   (there is no client request for it); false when it has none.
bool releaseWindowId(Device* dev, uint32_t xid);
//   Marks the client that obtained this magic as authenticated; false when
//   no client holds it.
bool authenticateMagic(Device* dev, uint32_t magic);

}  // namespace kxsim
