// The kernel module's tables and the adapter's state, as they lie in the
// device file.  Every field is a plain word that several processes touch:
// update with std::atomic_ref, or under KernelState::tableLock.
#pragma once

#include <cstddef>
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
constexpr uint32_t kMaxContexts = 256;
constexpr uint32_t kMaxDmaAllocations = 512;
constexpr uint32_t kMaxMutexes = 256;
constexpr uint32_t kFifoDepth = 256;    // FIFO entries; the free word reads free entries + 16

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

// The kernel's resources belong to an open file of the node, as a DRM
// kernel's belong to its client: a process and the children that inherit
// its descriptor are one client, a process that opens the node itself is
// another.  Liveness is a process's: what the registering process leaves
// behind when it dies is freed.
//
// A hardware context belongs to the file that first names it in a request;
// the server's own context (the dummy context every client's context-less
// swap locks with) belongs to none.
struct ContextOwner {
    uint32_t hwContext;  // 0: free slot
    uint32_t file;       // owning open file; 0 for the server's context
    uint32_t owner;      // the process that registered it; 0 for the server's context
    uint32_t pid;        // the process the kernel last granted the lock under it, else the owner
    uint32_t page;       // its context page + 1, 0 = none yet
};

// A device-mutex id belongs to the file and process that allocated it.
struct MutexOwner {
    uint32_t id;  // 0: free slot
    uint32_t file;
    uint32_t pid;
};

struct DmaAllocation {
    uint32_t handle;  // 0: free slot; file offset = bus address of buffer 0
    uint32_t count;
    uint32_t type;
    uint32_t pid;
    uint32_t fd;
    uint32_t file;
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
    uint32_t occlusionFails;   // occlusion tests report that no fragment passed
    uint32_t fifoFree;         // N > 0: after a store the FIFO shows N free entries, N more per free-count read
    uint32_t depthBits;        // bits of the depth planes below 24 (the visuals' depth size); 0: 24
};

struct KernelState {
    uint32_t tableLock;        // spin lock over the tables below
    uint32_t nextHwContext, nextDrawable, nextMutexId, nextMagic, nextFile;
    uint32_t lockWaiters;      // processes blocked in LockHardware
    uint32_t mutexWaiters;     // processes blocked in GrabMutex
    uint32_t textureMutexPid;  // holder of the kernel texture mutex, 0 = free
    uint32_t textureMutexWaiters;
    ContextOwner contexts[kMaxContexts];
    MutexOwner mutexes[kMaxMutexes];
    uint32_t contextPageUsed[kMaxContextPages];
    DmaAllocation dma[kMaxDmaAllocations];
    MagicEntry magics[kMaxMagics];
    WindowEntry windows[kWindowIds];
    uint32_t lastWindowEntry;  // window-table index (window id + 1) of the last id handed out, 0 = none
    uint32_t stereoRenderBit[32];  // kernel-flipped stereo windows, by table index e
    TextureUser textureUsers[kMaxTextureUsers];
    PageLock pageLocks[kMaxPageLocks];
    uint32_t nextPageLockHandle;
    uint32_t ioctlCount[256];
    uint32_t retraceCount;
    uint32_t flushCacheCount;
    uint32_t relocks;          // LockHardware by the context that holds the lock
    uint32_t brokenLocks;      // lock and mutex words taken back from processes that died holding them
    uint32_t reclaimed;        // table entries freed because their process died
    uint32_t authenticationEnabled;
    char moduleParm[256];
    Knobs knobs;
};

// The adapter: registers, FIFO, in-flight fetches, counters and the logs
// tests read.  Logs are bounded; overflowing one is noted, never fatal.
constexpr uint32_t kRegisterSpace = 0x1000;   // 12-bit register numbers
constexpr uint32_t kBankSize = 16;            // registers of a type-3 or type-8 bank
constexpr uint32_t kFifoQueue = 4096;         // words waiting behind a held fetch
constexpr uint32_t kMaxInFlight = 256;
constexpr uint32_t kLogWords = 1u << 20;      // decoded packet log, words
constexpr uint32_t kMaxVertices = 1u << 16;
constexpr uint32_t kMaxPrimitives = 1u << 14;
constexpr uint32_t kMaxParkedPrimitives = 16;

// A Begin left open by one hardware context while another one writes: the
// context switch keeps it with its context until that context writes again.
struct ParkedPrimitive {
    uint32_t context;
    uint32_t primitive;
};
constexpr uint32_t kMaxErrors = 256;
constexpr uint32_t kErrorText = 116;
constexpr uint32_t kVertexWords = 32;         // a stream vertex has at most 32 dwords
constexpr uint32_t kMaxDmaLog = 256;
constexpr uint32_t kReadBackRegisters = (aperture::kLog - aperture::kReadBack) / 4;

// The planes region: as many pixels as the frame buffer, pixel (x, y) at
// index y * width + x, in three more colour planes of 4-byte pixels (the
// frame buffer is colour plane 0), one depth plane of 32-bit words and one
// stencil plane of bytes.
constexpr uint32_t kColorPlanes = 4;
constexpr uint32_t kPlaneBytesPerPixel = (kColorPlanes - 1) * 4 + 4 + 1;

// State registers whose power-on value is not 0: the draw-buffer select
// names the front buffer, and every colour and stencil plane is writable.
struct RegisterValue {
    uint32_t reg, value;
};
inline constexpr RegisterValue kPowerOnRegisters[] = {{0x026, 0x00100000}, {0x02B, 0xFFFFFFFF}, {0x02C, 0xFF000000}};

enum class ProtocolError : uint32_t {
    MalformedPacket = 1,
    UnknownRegister,
    FifoOverrun,
    WordWithoutLock,
    BufferOverrun,
    StatusWordOverwritten,
    BadBusAddress,
    PrimitiveOrder,      // Begin inside a primitive, End without Begin, a vertex stream inside Begin/End,
                         // a Begin left open under another client's words or at the end of the stream
    RegisterMask,        // a register block naming registers its bank lacks, a packet off its form
    FetchForm,           // a fetch word that does not fit the buffer it names
    BufferRewritten,     // a buffer's words changed between its fetch word and its consumption
    ControlValue,        // a control-register value no reset writes
    LockedRun,           // a packet continued after the hardware lock was released and taken again
};

struct ErrorRecord {
    uint32_t code;   // ProtocolError
    uint32_t pid;
    uint32_t word;   // the offending word
    uint32_t where;  // bus address, or the FIFO word's index
    char text[kErrorText];
};
static_assert(sizeof(ErrorRecord) == 132);

struct InFlight {
    uint32_t busAddress, length, agp, hwContext, pid;
    uint32_t lockEpoch;  // hardware-lock releases seen when the fetch word came
    uint32_t checksum;   // of the words fetched, when the fetch word came
};

struct QueuedWord {
    uint32_t word, hwContext, pid;
};

// A vertex as the adapter assembled it.  Register-assembled vertices hold the
// VertexBank image (x y z w r4 s t r q alpha red green blue nx ny nz, the
// attribute registers included, since they are the same state as the
// attribute banks) in words 0-15, then unit 1's s t r q in 16-19, then edge
// flag, fog coordinate, front index, back index and secondary colour in
// 20-24; word 25 is 1 when the colour registers held one word (a packed
// colour or an index) rather than floats.  Stream vertices hold their dwords as the format lays them out.
struct VertexRecord {
    uint32_t format;     // 0: assembled from registers; else the stream's format word
    uint32_t primitive;  // index of its primitive
    uint32_t words[kVertexWords];
};

struct PrimitiveRecord {
    uint32_t opcode;      // Begin's data word (0xCC0 + mode), or a stream packet's opcode
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t fromStream;
    uint32_t closed;      // End arrived (streams are closed at once)
};

// How many VertexBank packets carrying a position had this register mask.
struct VertexMaskCount {
    uint32_t mask;  // 0: unused entry
    uint32_t count;
};
constexpr uint32_t kVertexMaskKinds = 32;  // masks beyond these many kinds are not counted

struct DmaRecord {
    uint32_t record[17];
    uint32_t bytes;     // host bytes the transfer spans
    uint32_t checksum;  // FNV-1a of the row bytes a host-to-adapter transfer read
};

struct Counters {
    uint32_t fifoWords;
    uint32_t buffersFetched;
    uint32_t agpChunks;
    uint32_t bytesFetched;
    uint32_t packets;
    uint32_t packetsByType[16];  // by header bits 28-31
    uint32_t registerWrites;
    uint32_t vertices;
    uint32_t strayVertices;       // assembled outside Begin/End: no primitive
    uint32_t primitives;
    uint32_t incompletePrimitives;  // a count that leaves vertices over, or draws nothing at all
    uint32_t fills, blits, images;
    uint32_t bytesMoved;          // fill, blit, image and DMA bytes
    uint32_t dmaTransfers;
    uint32_t resets;
    uint32_t idleRequests;
    uint32_t syncs;
    uint32_t occlusionReports;    // result words written for an occlusion control with bit 28
    uint32_t fifoFreeReads;       // free-count reads through the port
};

// The adapter's decoded log: per packet a LogEntry, then its data words
// (all of them while they fit).
struct LogEntry {
    uint32_t header;
    uint32_t count;       // data words of the packet
    uint32_t logged;      // data words kept in the log
    uint32_t hwContext;   // client whose stream carried it
    uint32_t fromFifo;    // 1: written to the FIFO port, 0: fetched from a buffer
};

// The texture stage an image's fragments go through: a raster-attribute
// vertex with unit 0's coordinates, while unit 0 is on, latches the texel
// there and the unit's combiner words; the image writes after it combine
// every fragment with them, until the unit's format word is given back.
struct ImageTexture {
    uint32_t active;
    uint32_t texel;  // 0xAARRGGBB
    uint32_t colorCombiner, alphaCombiner, envColor;
};

// The attributes of the next image's fragments, as the last raster-attribute
// packet gave them (depth 0 and no texture coordinates when it named none).
struct RasterAttributes {
    uint32_t content;     // the packet's content word
    uint32_t depth;       // 24 bits
    uint32_t texCoords[8];  // units 0 and 1, s t r q, floats
    uint32_t fog;
    uint32_t color;       // 0xAARRGGBB
    uint32_t secondaryColor;
};

struct AdapterState {
    uint32_t engineLock;           // serialises the processes and threads that drive the engine
    uint32_t resetWindow;          // FIFO words of the reset sequence still allowed without the lock
    uint32_t fifoOpenPid;          // a FIFO packet is half written by this process
    uint32_t parseOpen;            // a fetched packet continues into the client's next fetch
    uint32_t parseContext;         // the client it belongs to
    uint32_t parsePid;
    uint32_t parseGeneration;      // bumped by every fetch parsed
    uint32_t parseEpoch;           // lock epoch of the fetch that left the packet open
    uint32_t fifoOpenEpoch;        // lock epoch of the FIFO word that left a FIFO packet open
    uint32_t lockEpoch;            // hardware-lock releases the kernel reported
    uint32_t blocked;              // the engine waits on the oldest in-flight fetch
    uint32_t queued;
    QueuedWord queue[kFifoQueue];
    uint32_t inFlightCount;
    InFlight inFlight[kMaxInFlight];
    uint32_t regs1[kRegisterSpace];
    uint32_t regs2[kRegisterSpace];
    uint32_t regsE[kRegisterSpace];
    uint32_t banks3[kRegisterSpace][kBankSize];
    uint32_t banks8[kRegisterSpace][kBankSize];
    uint32_t lastFrame[17];        // the last DMA frame (type 0xA, not a blit) header and words
    uint32_t readBackOffset;       // bytes of the last read frame's image already read back into buffers
    uint32_t inPrimitive;
    uint32_t primitiveContext;     // the client whose Begin is open
    uint32_t openPrimitive;        // its primitive record
    uint32_t parkedCount;          // open Begins of clients that lost the adapter to another
    ParkedPrimitive parked[kMaxParkedPrimitives];
    uint32_t colorWordForm;        // the colour registers hold one word (packed colour or index), not floats
    uint32_t fillPlanes;           // mask of the last fill-select write: 0x10 the colour planes
    uint32_t placementArmed;       // the placement register took a pixel placement since the last transfer
    RasterAttributes raster;
    uint32_t textureColorTable[256];  // the texture colour table last loaded (0xAARRGGBB entries)
    ImageTexture imageTexture;
    VertexMaskCount vertexMasks[kVertexMaskKinds];  // VertexBank packets with a position, by register mask
    Counters counters;
    uint32_t logUsed;
    uint32_t logPackets;
    uint32_t logOverflow;
    uint32_t vertexCount;          // may exceed kMaxVertices; the first ones are kept
    uint32_t primitiveCount;
    uint32_t errorCount;
    uint32_t dmaCount;
    ErrorRecord errors[kMaxErrors];
    DmaRecord dma[kMaxDmaLog];
    PrimitiveRecord primitives[kMaxPrimitives];
    VertexRecord vertices[kMaxVertices];
    uint32_t log[kLogWords];
};

// The VertexBank's attribute registers are the attribute banks' registers:
// one state, two ways to write it (texture unit 0 s t r q, alpha, red,
// green, blue, normal x y z).
struct BankAlias {
    uint32_t bank, index;
};
inline constexpr BankAlias kVertexBankAlias[kBankSize] = {
    {0x000, 0}, {0x000, 1}, {0x000, 2}, {0x000, 3}, {0x000, 4}, {0x030, 0}, {0x030, 1}, {0x030, 2},
    {0x030, 3}, {0x020, 3}, {0x020, 0}, {0x020, 1}, {0x020, 2}, {0x010, 0}, {0x010, 1}, {0x010, 2},
};

// The storage of register index of a type-3 bank.
inline uint32_t& bankRegister(AdapterState* a, uint32_t bank, uint32_t index)
{
    if (bank == 0x000) {
        BankAlias al = kVertexBankAlias[index];
        return a->banks3[al.bank][al.index];
    }
    return a->banks3[bank][index];
}

// A spin lock on a shared word that holds its owner's process id, so that
// the lock of a process that died inside it can be taken back.  TableLock
// guards the kernel tables, the adapter's lock its engine state.
struct TableLock {
    explicit TableLock(Device* dev);
    explicit TableLock(uint32_t* lockWord);
    ~TableLock();
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
    uint32_t* word;
};

// False only when no process has this id any more.
bool processAlive(uint32_t pid);

static_assert(offsetof(AdapterState, engineLock) == 0, "adapterClear keeps the lock word in front");

inline KernelState* kernelState(const Device* dev)
{
    return reinterpret_cast<KernelState*>(dev->base + header(dev)->regions[uint32_t(Region::KernelState)].handle);
}
inline AdapterState* adapterState(const Device* dev)
{
    return reinterpret_cast<AdapterState*>(dev->base + header(dev)->regions[uint32_t(Region::AdapterState)].handle);
}

// Writes the power-on values of the state registers, also into the
// read-back window.
void powerOnRegisters(Device* dev);

}  // namespace kxsim
