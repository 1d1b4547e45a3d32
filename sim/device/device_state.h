// The kernel module's tables and the adapter's state, as they lie in the
// device file.  Every field is a plain word that several processes touch:
// update with std::atomic_ref, or under KernelState::tableLock.
#pragma once

#include <cstdint>

#include "device/device.h"
#include "device/device_layout.h"

namespace kxsim {

constexpr uint32_t kMaxContextPages = 256;
constexpr uint32_t kMaxDmaBuffers = 4096;
constexpr uint32_t kMaxAgpPages = 4096;
constexpr uint32_t kMaxMagics = 64;
constexpr uint32_t kWindowIds = 31;     // ids 0-30; 31 means "no window id"
constexpr uint32_t kNoWindowId = 31;
constexpr uint32_t kMaxTextureUsers = 64;
constexpr uint32_t kMaxPageLocks = 32;
constexpr uint32_t kFifoDepth = 256;    // FIFO entries; the free word reads entries + 16

struct MagicEntry {
    uint32_t magic;
    uint32_t pid;
    uint32_t authenticated;
    uint32_t reserved;
};

struct WindowEntry {
    uint32_t used;
    uint32_t xid;
    uint32_t hwDrawable;
    uint32_t pid;
    uint32_t eightBit;
    uint32_t stereo;
};

struct TextureUser {
    uint32_t pid;
    uint32_t reported;  // its death was already answered to one RegisterTexture
};

struct PageLock {
    uint32_t handle;  // 0: free slot
    uint32_t start, length, pages, pid;
};

// Test knobs, shared by every process of the device.
struct Knobs {
    uint32_t hold;             // fetched queue buffers stay in flight until released
    uint32_t hang;             // progress frozen: FIFO stops draining, STATUS stays busy
    uint32_t busError;         // STATUS shows 0x80
    uint32_t fifoStall;        // STATUS shows 0x10000
    uint32_t dmaNoHalt;        // bit 4 (DMA halted) never rises after 0x40004
    uint32_t busyAfterReset;   // STATUS stays busy after the reset sequence
    uint32_t failIoctl;        // request number (nr) to fail, 0 = none
    uint32_t failErrno;
    uint32_t failCount;        // failures left; 0xffffffff = every call
    uint32_t retraceDelayUs;   // WaitForVerticalRetrace sleeps this long
    uint32_t requireAuth;      // adapter requests need an authenticated client
    uint32_t strictRegisters;  // registers without a name are protocol errors
};

struct KernelState {
    uint32_t tableLock;        // spin lock over the tables below
    uint32_t nextHwContext, nextDrawable, nextMutexId, nextMagic;
    uint32_t lockWaiters;      // processes blocked in LockHardware
    uint32_t mutexWaiters;     // processes blocked in GrabMutex
    uint32_t textureMutexPid;  // holder of the kernel texture mutex, 0 = free
    uint32_t textureMutexWaiters;
    uint32_t contextPageOwner[kMaxContextPages];  // hwContext of each page, 0 = free
    uint32_t dmaOwner[kMaxDmaBuffers];            // handle of the allocation, 0 = free
    uint32_t dmaType[kMaxDmaBuffers];
    uint32_t agpOwner[kMaxAgpPages];
    MagicEntry magics[kMaxMagics];
    WindowEntry windows[kWindowIds];
    uint32_t stereoRenderBit[32];  // kernel-flipped stereo windows, by table index e
    TextureUser textureUsers[kMaxTextureUsers];
    PageLock pageLocks[kMaxPageLocks];
    uint32_t nextPageLockHandle;
    uint32_t ioctlCount[256];
    uint32_t retraceCount;
    uint32_t flushCacheCount;
    Knobs knobs;
};

// The adapter: registers, FIFO, in-flight fetches, counters and the logs
// tests read.  Logs are bounded rings of records; overflowing one is noted,
// never fatal.
constexpr uint32_t kRegisterSpace = 0x1000;       // 12-bit register numbers
constexpr uint32_t kMaxInFlight = 256;
constexpr uint32_t kLogWords = 1u << 20;          // decoded packet log, words
constexpr uint32_t kMaxVertices = 1u << 16;
constexpr uint32_t kMaxPrimitives = 1u << 14;
constexpr uint32_t kMaxErrors = 256;
constexpr uint32_t kErrorText = 120;
constexpr uint32_t kVertexWords = 16;             // the VertexBank image of one vertex

enum class ProtocolError : uint32_t {
    MalformedPacket = 1,
    UnknownRegister,
    FifoOverrun,
    WordWithoutLock,
    BufferOverrun,
    StatusWordOverwritten,
    BadFifoWord,
    BadBusAddress,
};

struct ErrorRecord {
    uint32_t code;    // ProtocolError
    uint32_t pid;
    uint32_t word;    // the offending word
    uint32_t where;   // bus address or FIFO word count
    char text[kErrorText];
};

struct InFlight {
    uint32_t busAddress, length, statusAddress, statusValue, pid;
};

struct VertexRecord {
    uint32_t words[kVertexWords];  // VertexBank registers 0-15 at assembly
    uint32_t color[4], normal[3], tex0[4], tex1[4];
    uint32_t primitive;            // index of its primitive, or 0xffffffff outside Begin/End
};

struct PrimitiveRecord {
    uint32_t mode;        // Begin's data word (0xCC0 + mode) or the stream opcode
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t fromStream;  // 1: a vertex-stream packet
};

struct Counters {
    uint32_t fifoWords;
    uint32_t buffersFetched;
    uint32_t agpChunks;
    uint32_t bytesFetched;
    uint32_t packets;
    uint32_t packetsByKind[16];   // by packet type (header bits 28-31)
    uint32_t registerWrites;
    uint32_t vertices;
    uint32_t primitives;
    uint32_t fills, blits, images;
    uint32_t bytesMoved;          // fill, blit and image bytes written to memory
    uint32_t directRegisterWrites;
    uint32_t resets;
    uint32_t idleRequests;
};

struct AdapterState {
    uint32_t fifoDepth;
    uint32_t fifoPending;          // entries queued while progress is frozen
    uint32_t fifoExpect;           // words still expected by the current FIFO command
    uint32_t fifoCommand;          // the command word being gathered
    uint32_t fifoArgs[40];
    uint32_t fifoArgCount;
    uint32_t controlValue;         // control register as the write-mask/value pairs left it
    uint32_t registers[16][kRegisterSpace];  // last value by packet type and register
    uint32_t written[16][kRegisterSpace / 32];  // which registers were ever written
    // Parse state across consecutive fetches of one client.
    uint32_t parsePid;
    uint32_t parseOpen;            // a packet continues into the next fetch
    uint32_t parseHeader;
    uint32_t parseNeed;
    uint32_t parseGathered;
    uint32_t parseWords[4096];
    InFlight inFlight[kMaxInFlight];
    uint32_t inFlightCount;
    // Primitive assembly.
    uint32_t inPrimitive;
    uint32_t openPrimitive;
    Counters counters;
    uint32_t logWords;             // words used in log
    uint32_t logOverflow;
    uint32_t vertexCount;
    uint32_t primitiveCount;
    uint32_t errorCount;           // may exceed kMaxErrors; the first ones are kept
    ErrorRecord errors[kMaxErrors];
    PrimitiveRecord primitives[kMaxPrimitives];
    VertexRecord vertices[kMaxVertices];
    uint32_t log[kLogWords];       // per packet: header, data count, pid, then the data words
};

inline KernelState* kernelState(const Device* dev)
{
    return reinterpret_cast<KernelState*>(dev->base + header(dev)->regions[uint32_t(Region::KernelState)].handle);
}
inline AdapterState* adapterState(const Device* dev)
{
    return reinterpret_cast<AdapterState*>(dev->base + header(dev)->regions[uint32_t(Region::AdapterState)].handle);
}

}  // namespace kxsim
