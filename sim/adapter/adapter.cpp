// The simulated adapter.
//
// The FIFO port is driven synchronously: every word a client writes runs
// here, in the writing process, under that process's hardware lock.  FIFO
// words and fetched buffers are split into packets by the one packet decoder
// and executed against the register file and memories in the device file.
// A fetch of a queue buffer completes by writing 0 to the buffer's status
// word (the first 32-byte boundary at or after its end); AGP chunks complete
// silently.  In hold mode, or while progress is frozen, fetches stay in
// flight and the FIFO words behind them wait in the FIFO.
#include "adapter/adapter.h"
#include "adapter/vertex_model.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "decoder/packet_decoder.h"
#include "device/device_state.h"
#include "kernel/kernel.h"
#include "kernel/kernel_module.h"

namespace kxsim {

namespace {

constexpr uint32_t kFresh = 15, kSubmitted = 11, kConsumed = 0;
constexpr uint32_t kFetchQueueReg = 0x217, kFetchQueueAgpReg = 0x21F, kFetchAgpReg = 0x218;
constexpr uint32_t kBeginReg = 0x200, kEndReg = 0x220;
constexpr uint32_t kIdleRequestReg = 0x0C1, kResetReg = 0x01F, kSyncReg = 0xF60, kSyncBeginReg = 0xF61;
constexpr uint32_t kCurrentColorReg = 0x001;
constexpr uint32_t kOcclusionArmReg = 0x011, kOcclusionControlReg = 0x012;
constexpr uint32_t kOcclusionReport = 0x10000000;  // occlusion control: report the armed slots
constexpr uint32_t kMaxOcclusionWords = 64;
constexpr uint32_t kNoPrimitive = 0xffffffffu;

// The reset path's FIFO words, allowed without the lock right after the
// adapter saw the control register written.
constexpr uint32_t kResetWords[4] = {0xef6100ffu, 0, 0xe01f0001u, 0};

uint32_t pid() { return uint32_t(getpid()); }
uint32_t roundup32(uint32_t a) { return (a + 31) & ~31u; }

// Nibble write mask of control and state registers: bit i of the mask
// writes bits 4i to 4i+3.
uint32_t nibbleMask(uint32_t mask)
{
    uint32_t m = 0;
    for (unsigned i = 0; i < 8; ++i)
        if (mask & (1u << i))
            m |= 0xFu << (4 * i);
    return m;
}

// Process-local decoding state.  A packet runs on across the fetches of one
// client's locked run; only that client's process continues it, so the
// decoders live here and the shared state says whose packet is open.
struct LocalState {
    kxdecode::Decoder fifo;
    kxdecode::Decoder buffers;
    uint32_t buffersGeneration = 0;
    Device* dev = nullptr;
    uint32_t fifoIndex = 0;
    Device* sinkDevice = nullptr;  // the device the decoders' sinks were made for
    // What the sinks need while a feed runs.
    uint32_t feedContext = 0;
    uint32_t feedAddress = 0;
    bool feedFromFifo = false;
    // Occlusion result words of this process's contexts (process memory).
    struct OcclusionWord {
        uint32_t hwContext;
        volatile uint32_t* word;
    } occlusion[kMaxOcclusionWords] = {};
};

LocalState& local()
{
    static LocalState* s = new LocalState;
    return *s;
}

void bump(uint32_t& w, uint32_t by = 1) { std::atomic_ref<uint32_t>(w).fetch_add(by); }

void vrecord(Device* dev, ProtocolError code, uint32_t word, uint32_t where, const char* format, va_list ap)
{
    AdapterState* a = adapterState(dev);
    uint32_t i = std::atomic_ref<uint32_t>(a->errorCount).fetch_add(1);
    if (i >= kMaxErrors)
        return;
    ErrorRecord& e = a->errors[i];
    e.code = uint32_t(code);
    e.pid = pid();
    e.word = word;
    e.where = where;
    std::vsnprintf(e.text, sizeof e.text, format, ap);
}

// --- status words ----------------------------------------------------------------

void updateStatus(Device* dev)
{
    AdapterState* a = adapterState(dev);
    const Knobs& k = kernelState(dev)->knobs;
    volatile uint32_t* free = apertureWord(dev, aperture::kFifoFree);
    volatile uint32_t* status = apertureWord(dev, aperture::kStatus);
    bool busy = a->inFlightCount > 0 || a->queued > 0;
    uint32_t s = aperture::kIdleStatus;
    // A frozen adapter shows what it showed when it stopped; the fault bits
    // still come and go with their knobs.
    if (k.hang) {
        s = *status & ~(aperture::kBusError | aperture::kFifoStalled | aperture::kDmaHalted);
        s |= aperture::kDmaHalted;
    } else {
        if (busy)
            s |= aperture::kBusy;
        if (!(busy && a->inFlightCount))
            s |= aperture::kDmaHalted;
        *free = kFifoDepth - std::min(a->queued, kFifoDepth) + 16;
    }
    if (k.dmaNoHalt)
        s &= ~aperture::kDmaHalted;
    if (k.busyAfterReset)
        s |= aperture::kBusy;
    if (k.busError)
        s |= aperture::kBusError;
    if (k.fifoStall)
        s |= aperture::kFifoStalled;
    *status = s;
}

// Progress indicators move only while the adapter is not frozen.
void progress(Device* dev, bool fetchDone)
{
    if (kernelState(dev)->knobs.hang)
        return;
    bump(*const_cast<uint32_t*>(apertureWord(dev, aperture::kProgress)));
    if (fetchDone)
        bump(*const_cast<uint32_t*>(apertureWord(dev, aperture::kLog)));
}

// --- registers -------------------------------------------------------------------

void mirrorReadBack(Device* dev, uint32_t reg, uint32_t value)
{
    if (reg < kReadBackRegisters)
        *apertureWord(dev, aperture::kReadBack + 4 * reg) = value;
}

bool checkRegister(Device* dev, uint32_t type, uint32_t reg, uint32_t header)
{
    if (!kernelState(dev)->knobs.strictRegisters || kxdecode::knownRegister(type, reg))
        return true;
    adapterError(dev, ProtocolError::UnknownRegister, header, local().feedAddress,
                 "unknown register 0x%03X of packet type 0x%X", unsigned(reg), unsigned(type));
    return false;
}

// --- primitives ------------------------------------------------------------------

PrimitiveRecord* openPrimitive(AdapterState* a, uint32_t opcode, bool stream)
{
    uint32_t i = a->primitiveCount++;
    bump(a->counters.primitives);
    if (i >= kMaxPrimitives)
        return nullptr;
    PrimitiveRecord& p = a->primitives[i];
    p = PrimitiveRecord{opcode, a->vertexCount, 0, stream ? 1u : 0u, stream ? 1u : 0u};
    return &p;
}

VertexRecord* newVertex(AdapterState* a, uint32_t format, bool inPrimitive)
{
    uint32_t i = a->vertexCount++;
    bump(a->counters.vertices);
    uint32_t prim = inPrimitive && a->primitiveCount ? a->primitiveCount - 1 : kNoPrimitive;
    if (prim != kNoPrimitive && prim < kMaxPrimitives)
        a->primitives[prim].vertexCount++;
    if (prim == kNoPrimitive)
        bump(a->counters.strayVertices);
    if (i >= kMaxVertices)
        return nullptr;
    VertexRecord& v = a->vertices[i];
    std::memset(&v, 0, sizeof v);
    v.format = format;
    v.primitive = prim;
    return &v;
}

// A vertex outside Begin/End belongs to no primitive: the array paths'
// fast members send one when ArrayElement is called there, and the adapter
// keeps its attributes only.
void assembleVertex(AdapterState* a)
{
    VertexRecord* v = newVertex(a, 0, a->inPrimitive != 0);
    VertexRecord beyond{};  // past the kept ones: assembled for the vertex log only
    if (!v) {
        v = &beyond;
        v->primitive = a->inPrimitive && a->primitiveCount ? a->primitiveCount - 1 : kNoPrimitive;
    }
    for (uint32_t i = 0; i < 16; ++i)
        v->words[i] = bankRegister(a, 0x000, i);
    for (uint32_t i = 0; i < 4; ++i)
        v->words[16 + i] = a->banks3[0x040][i];
    v->words[20] = a->regs2[0x210];
    v->words[21] = a->regs2[0x230];
    v->words[22] = a->regs2[0x240];
    v->words[23] = a->regs2[0x260];
    v->words[24] = a->regs2[0x280];
    vertexModelAssembled(a, *v);
}

void vertexStream(Device* dev, AdapterState* a, const kxdecode::Packet& p)
{
    uint32_t opcode = p.reg;
    bool known = false;
    for (uint32_t code : {0xC00u, 0xC11u, 0xC21u, 0xC31u, 0xC41u, 0xC51u, 0xC61u, 0xC71u, 0xC81u, 0xC91u, 0xC30u,
                          0xC90u})
        known |= code == opcode;
    if (!known)
        adapterError(dev, ProtocolError::UnknownRegister, p.header, local().feedAddress,
                     "unknown primitive opcode 0x%03X", unsigned(opcode));
    if (a->inPrimitive)
        adapterError(dev, ProtocolError::PrimitiveOrder, p.header, local().feedAddress,
                     "vertex stream inside Begin/End");
    if (p.count == 0)
        return;
    uint32_t format = p.data[0];
    uint32_t dwords = uint32_t(std::popcount(format));
    if (dwords == 0) {
        adapterError(dev, ProtocolError::MalformedPacket, p.header, local().feedAddress,
                     "vertex stream with an empty format word");
        return;
    }
    openPrimitive(a, opcode, true);
    for (uint32_t i = 0; i < p.mask; ++i) {
        VertexRecord* v = newVertex(a, format, true);
        if (v)
            std::memcpy(v->words, p.data + 1 + i * dwords, dwords * 4);
    }
}

// --- occlusion results ---------------------------------------------------------------

void reportOcclusion(Device* dev, AdapterState* a)
{
    LocalState& l = local();
    for (const auto& o : l.occlusion) {
        if (!o.word || o.hwContext != l.feedContext)
            continue;
        uint32_t armed = a->regsE[kOcclusionArmReg], passed = kernelState(dev)->knobs.occlusionFails ? 0 : 1;
        uint32_t bits = 0;
        for (uint32_t slot = 0; slot < 16; ++slot)
            if (armed & (2u << (2 * slot)))
                bits |= (2u | passed) << (2 * slot);
        std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(o.word)).fetch_or(bits);
        bump(a->counters.occlusionReports);
    }
}

// --- memories ----------------------------------------------------------------------

// Rectangle corners of fills and window clips: x << 16 | y, both corners
// included.
void fillRectangles(Device* dev, AdapterState* a, const kxdecode::Packet& p)
{
    FrameBufferInfo fb = frameBufferInfo(dev);
    uint8_t* base = regionBase(dev, Region::FrameBuffer);
    uint32_t value = a->regsE[kCurrentColorReg];
    uint32_t n = p.data[0];
    for (uint32_t r = 0; r < n; ++r) {
        uint32_t from = p.data[1 + 2 * r], to = p.data[2 + 2 * r];
        uint32_t x1 = from >> 16, y1 = from & 0xffff, x2 = to >> 16, y2 = to & 0xffff;
        x2 = std::min(x2, fb.width - 1);
        y2 = std::min(y2, fb.height - 1);
        for (uint32_t y = y1; y <= y2; ++y)
            for (uint32_t x = x1; x <= x2; ++x)
                std::memcpy(base + y * fb.stride + x * fb.bytesPerPixel, &value, std::min(fb.bytesPerPixel, 4u));
        if (x1 <= x2 && y1 <= y2)
            bump(a->counters.bytesMoved, (x2 - x1 + 1) * (y2 - y1 + 1) * fb.bytesPerPixel);
    }
    bump(a->counters.fills);
}

// Blit: source x << 16 | y, destination x << 16 | y, width << 16 | height.
void blit(Device* dev, AdapterState* a, const kxdecode::Packet& p)
{
    FrameBufferInfo fb = frameBufferInfo(dev);
    uint8_t* base = regionBase(dev, Region::FrameBuffer);
    uint32_t sx = p.data[0] >> 16, sy = p.data[0] & 0xffff, dx = p.data[1] >> 16, dy = p.data[1] & 0xffff;
    uint32_t w = p.data[2] >> 16, h = p.data[2] & 0xffff;
    bump(a->counters.blits);
    if (sx + w > fb.width || dx + w > fb.width || sy + h > fb.height || dy + h > fb.height) {
        adapterError(dev, ProtocolError::MalformedPacket, p.header, local().feedAddress,
                     "blit %ux%u from (%u,%u) to (%u,%u) leaves the frame buffer", unsigned(w), unsigned(h),
                     unsigned(sx), unsigned(sy), unsigned(dx), unsigned(dy));
        return;
    }
    size_t row = size_t(w) * fb.bytesPerPixel;
    // Overlapping copies run in the direction that reads rows before they
    // are overwritten.
    for (uint32_t i = 0; i < h; ++i) {
        uint32_t r = dy > sy ? h - 1 - i : i;
        std::memmove(base + (dy + r) * fb.stride + dx * fb.bytesPerPixel,
                     base + (sy + r) * fb.stride + sx * fb.bytesPerPixel, row);
    }
    bump(a->counters.bytesMoved, uint32_t(row * h));
}

// --- packets -----------------------------------------------------------------------

void logPacket(AdapterState* a, const kxdecode::Packet& p)
{
    LocalState& l = local();
    bump(a->counters.packets);
    bump(a->counters.packetsByType[p.header >> 28]);
    if (a->logOverflow)
        return;
    uint32_t header = sizeof(LogEntry) / 4;
    if (a->logUsed + header > kLogWords) {
        a->logOverflow = 1;
        return;
    }
    uint32_t room = kLogWords - a->logUsed - header;
    uint32_t logged = std::min(p.count, room);
    LogEntry e{p.header, p.count, logged, l.feedContext, l.feedFromFifo ? 1u : 0u};
    std::memcpy(&a->log[a->logUsed], &e, sizeof e);
    std::memcpy(&a->log[a->logUsed + header], p.data, logged * 4);
    a->logUsed += header + logged;
    a->logPackets++;
    if (logged < p.count)
        a->logOverflow = 1;
}

void fetch(Device* dev, AdapterState* a, uint32_t header, uint32_t busAddress);

void executePacket(Device* dev, const kxdecode::Packet& p)
{
    AdapterState* a = adapterState(dev);
    LocalState& l = local();
    logPacket(a, p);
    uint32_t type = p.header >> 28;
    switch (p.kind) {
    case kxdecode::Kind::Control:
        if (checkRegister(dev, type, p.reg, p.header)) {
            uint32_t m = nibbleMask(p.mask);
            a->regs1[p.reg] = (a->regs1[p.reg] & ~m) | (p.data[0] & m);
        }
        bump(a->counters.registerWrites);
        break;
    case kxdecode::Kind::Register:
        if (p.reg == kBeginReg) {
            if (a->inPrimitive)
                adapterError(dev, ProtocolError::PrimitiveOrder, p.header, l.feedAddress, "Begin inside Begin/End");
            if (p.data[0] < 0xCC0 || p.data[0] > 0xCC9)
                adapterError(dev, ProtocolError::MalformedPacket, p.header, l.feedAddress,
                             "Begin with primitive word 0x%X", unsigned(p.data[0]));
            a->inPrimitive = 1;
            openPrimitive(a, p.data[0], false);
        } else if (p.reg == kEndReg) {
            if (!a->inPrimitive)
                adapterError(dev, ProtocolError::PrimitiveOrder, p.header, l.feedAddress, "End without Begin");
            else if (a->primitiveCount && a->primitiveCount <= kMaxPrimitives)
                a->primitives[a->primitiveCount - 1].closed = 1;
            a->inPrimitive = 0;
        }
        if (checkRegister(dev, type, p.reg, p.header))
            a->regs2[p.reg] = p.data[0];
        bump(a->counters.registerWrites);
        break;
    case kxdecode::Kind::RegisterBlock: {
        checkRegister(dev, type, p.reg, p.header);
        uint32_t k = 0;
        for (uint32_t bit = 0; bit < 16 && k < p.count; ++bit)
            if (p.mask & (1u << bit)) {
                bankRegister(a, p.reg, bit) = p.data[k++];
                bump(a->counters.registerWrites);
            }
        vertexModelWrite(a, p.reg, p.mask);
        if (p.reg == 0x000 && (p.mask & 0xF))
            assembleVertex(a);
        break;
    }
    case kxdecode::Kind::Block: {
        checkRegister(dev, type, p.reg, p.header);
        uint32_t k = 0;
        for (uint32_t bit = 0; bit < 16 && k < p.count; ++bit)
            if (p.mask & (1u << bit))
                a->banks8[p.reg][bit] = p.data[k++];
        bump(a->counters.registerWrites, k);
        break;
    }
    case kxdecode::Kind::StateRegister:
        if (checkRegister(dev, type, p.reg, p.header)) {
            uint32_t m = nibbleMask(p.mask);
            uint32_t v = (a->regsE[p.reg] & ~m) | (p.data[0] & m);
            a->regsE[p.reg] = v;
            mirrorReadBack(dev, p.reg, v);
        }
        bump(a->counters.registerWrites);
        if (p.reg == kIdleRequestReg)
            bump(a->counters.idleRequests);
        else if (p.reg == kResetReg)
            bump(a->counters.resets);
        else if (p.reg == kSyncReg || p.reg == kSyncBeginReg)
            bump(a->counters.syncs);
        else if (p.reg == kOcclusionControlReg && (p.mask & 0x80) && (p.data[0] & kOcclusionReport))
            reportOcclusion(dev, a);
        break;
    case kxdecode::Kind::Fill:
        checkRegister(dev, type, p.reg, p.header);
        fillRectangles(dev, a, p);
        break;
    case kxdecode::Kind::Rectangle:
        if (p.reg == 0x000 && p.mask == 0x00e0) {
            blit(dev, a, p);
        } else {
            // A DMA frame: the transfer itself comes with the kernel's
            // ClientDma request.
            a->lastFrame[0] = p.header;
            for (uint32_t i = 0; i < 16; ++i)
                a->lastFrame[1 + i] = i < p.count ? p.data[i] : 0;
        }
        break;
    case kxdecode::Kind::Image:
        bump(a->counters.images);
        bump(a->counters.bytesMoved, p.count * 4);
        break;
    case kxdecode::Kind::VertexStream:
        vertexStream(dev, a, p);
        break;
    case kxdecode::Kind::Fetch:
        if (!l.feedFromFifo)
            adapterError(dev, ProtocolError::MalformedPacket, p.header, l.feedAddress,
                         "fetch packet inside a command buffer");
        else
            fetch(dev, a, p.header, p.data[0]);
        break;
    }
}

// --- fetches -----------------------------------------------------------------------

// The DMA or AGP allocation holding [address, address + length), as its
// 4096-byte buffer: false when the range is no buffer of a live allocation.
bool bufferRange(Device* dev, uint32_t address, uint32_t& unitEnd)
{
    KernelState* k = kernelState(dev);
    for (const DmaAllocation& d : k->dma) {
        if (!d.handle || address < d.handle || address >= d.handle + d.count * kDmaBufferSize)
            continue;
        unitEnd = d.handle + ((address - d.handle) / kDmaBufferSize + 1) * kDmaBufferSize;
        return true;
    }
    return false;
}

// The decoders' sinks, made once per device and again after a decoder was
// reset.
void installSinks(Device* dev)
{
    LocalState& l = local();
    if (l.sinkDevice == dev && l.fifo.sink.packet && l.buffers.sink.packet)
        return;
    l.sinkDevice = dev;
    l.fifo.sink.packet = [dev](const kxdecode::Packet& p) {
        local().feedFromFifo = true;
        executePacket(dev, p);
        progress(dev, false);
    };
    l.fifo.sink.error = [dev](const kxdecode::Error& e) {
        adapterError(dev, ProtocolError::MalformedPacket, e.word, local().fifoIndex, "FIFO: %s", e.message.c_str());
    };
    l.buffers.sink.packet = [dev](const kxdecode::Packet& p) { executePacket(dev, p); };
    l.buffers.sink.error = [dev](const kxdecode::Error& e) {
        adapterError(dev, ProtocolError::MalformedPacket, e.word, local().feedAddress + e.offset * 4, "%s",
                     e.message.c_str());
    };
}

void parseBuffer(Device* dev, AdapterState* a, const InFlight& f)
{
    LocalState& l = local();
    // Another process parsed since this one last did: its decoder state is
    // stale.  A packet left open belongs to its client alone.
    if (a->parseOpen && (a->parseContext != f.hwContext || a->parsePid != pid() ||
                         l.buffersGeneration != a->parseGeneration)) {
        adapterError(dev, ProtocolError::MalformedPacket, 0, f.busAddress,
                     "packet of context %u left open, continued by context %u", unsigned(a->parseContext),
                     unsigned(f.hwContext));
        a->parseOpen = 0;
    }
    if (!a->parseOpen)
        l.buffers = kxdecode::Decoder{};
    installSinks(dev);
    l.feedContext = f.hwContext;
    l.feedAddress = f.busAddress;
    l.feedFromFifo = false;
    const uint32_t* words = reinterpret_cast<const uint32_t*>(dev->base + f.busAddress);
    kxdecode::feed(l.buffers, words, f.length / 4);
    a->parseOpen = l.buffers.open ? 1 : 0;
    a->parseContext = f.hwContext;
    a->parsePid = pid();
    l.buffersGeneration = ++a->parseGeneration;
}

void consume(Device* dev, AdapterState* a, const InFlight& f)
{
    parseBuffer(dev, a, f);
    if (f.agp) {
        bump(a->counters.agpChunks);
    } else {
        bump(a->counters.buffersFetched);
        uint32_t* status = reinterpret_cast<uint32_t*>(dev->base + roundup32(f.busAddress + f.length));
        if (*status != kSubmitted)
            adapterError(dev, ProtocolError::StatusWordOverwritten, *status, roundup32(f.busAddress + f.length),
                         "status word of the buffer at 0x%08X reads %u before completion, not %u",
                         unsigned(f.busAddress), unsigned(*status), unsigned(kSubmitted));
        std::atomic_ref<uint32_t>(*status).store(kConsumed, std::memory_order_release);
    }
    bump(a->counters.bytesFetched, f.length);
    progress(dev, true);
}

void fetch(Device* dev, AdapterState* a, uint32_t header, uint32_t busAddress)
{
    LocalState& l = local();
    uint32_t reg = (header >> 16) & 0xFFF, low = header & 0xFFFF;
    bool agp = reg == kFetchAgpReg;
    bool queueForm = reg == kFetchQueueReg || reg == kFetchQueueAgpReg;
    if ((!agp && !queueForm) || (queueForm && (low & 0xF000) != 0xF000) || (agp && (low & 0xF000) != 0)) {
        adapterError(dev, ProtocolError::MalformedPacket, header, l.fifoIndex, "unknown fetch word 0x%08X",
                     unsigned(header));
        return;
    }
    uint32_t length = (low & 0x0FFF) + 4;
    if (busAddress & 3) {
        adapterError(dev, ProtocolError::BadBusAddress, busAddress, l.fifoIndex,
                     "fetch from unaligned bus address 0x%08X", unsigned(busAddress));
        return;
    }
    uint32_t unitEnd = 0;
    if (!bufferRange(dev, busAddress, unitEnd)) {
        adapterError(dev, ProtocolError::BadBusAddress, busAddress, l.fifoIndex,
                     "fetch of %u bytes from 0x%08X, which is no DMA or AGP buffer", unsigned(length),
                     unsigned(busAddress));
        return;
    }
    // A fetch stays inside its 4096-byte buffer, and a queue buffer's status
    // word too.
    uint64_t end = queueForm ? uint64_t(roundup32(busAddress + length)) + 4 : uint64_t(busAddress) + length;
    if (end > unitEnd) {
        adapterError(dev, ProtocolError::BufferOverrun, header, busAddress,
                     "fetch of %u bytes at 0x%08X runs past its buffer's end at 0x%08X", unsigned(length),
                     unsigned(busAddress), unsigned(unitEnd));
        return;
    }
    InFlight f{busAddress, length, agp ? 1u : 0u, l.feedContext, pid()};
    const Knobs& k = kernelState(dev)->knobs;
    if (k.hold || k.hang) {
        if (a->inFlightCount >= kMaxInFlight) {
            adapterError(dev, ProtocolError::FifoOverrun, header, busAddress, "more than %u fetches in flight",
                         unsigned(kMaxInFlight));
            return;
        }
        a->inFlight[a->inFlightCount++] = f;
        a->blocked = 1;
        return;
    }
    consume(dev, a, f);
}

// --- the FIFO ------------------------------------------------------------------------

void executeWord(Device* dev, AdapterState* a, uint32_t word, uint32_t hwContext)
{
    LocalState& l = local();
    if (a->fifoOpenPid && a->fifoOpenPid != pid()) {
        adapterError(dev, ProtocolError::MalformedPacket, word, l.fifoIndex,
                     "FIFO packet of process %u left half written", unsigned(a->fifoOpenPid));
        a->fifoOpenPid = 0;
        l.fifo = kxdecode::Decoder{};
    }
    if (!a->fifoOpenPid && l.fifo.open)
        l.fifo = kxdecode::Decoder{};
    installSinks(dev);
    l.feedContext = hwContext;
    l.feedAddress = l.fifoIndex;
    l.feedFromFifo = true;
    kxdecode::feed(l.fifo, &word, 1);
    a->fifoOpenPid = l.fifo.open ? pid() : 0;
}

// Runs queued FIFO words until the queue is empty or a fetch holds the
// engine again.
void drainQueue(Device* dev, AdapterState* a)
{
    uint32_t i = 0;
    while (i < a->queued && !a->blocked) {
        QueuedWord q = a->queue[i++];
        executeWord(dev, a, q.word, q.hwContext);
    }
    std::memmove(a->queue, a->queue + i, (a->queued - i) * sizeof(QueuedWord));
    a->queued -= i;
}

// The control register is written directly, not through the FIFO: the
// adapter notices a reset at the next FIFO word and drops whatever it was
// doing.
bool noticeReset(Device* dev, AdapterState* a)
{
    volatile uint32_t* control = apertureWord(dev, aperture::kControl);
    if (*control == 0)
        return false;
    *control = 0;
    a->inFlightCount = 0;
    a->queued = 0;
    a->blocked = 0;
    a->fifoOpenPid = 0;
    a->parseOpen = 0;
    a->inPrimitive = 0;
    a->resetWindow = 4;
    local().fifo = kxdecode::Decoder{};
    local().buffers = kxdecode::Decoder{};
    return true;
}

// The hardware context whose holder may write the FIFO now, or 0.
uint32_t lockHolder(Device* dev)
{
    uint32_t v = *sharedWord(dev, sarea::kHardwareLock);
    if (!(v & sarea::kHeld))
        return 0;
    uint32_t ctx = v & sarea::kIdMask;
    return contextOwnerPid(dev, ctx) == pid() ? ctx : 0;
}

}  // namespace

void adapterSetOcclusionWord(uint32_t hwContext, volatile uint32_t* word)
{
    LocalState& l = local();
    for (auto& o : l.occlusion)
        if (o.hwContext == hwContext || !o.word) {
            o = LocalState::OcclusionWord{hwContext, word};
            return;
        }
}

void adapterError(Device* dev, ProtocolError code, uint32_t word, uint32_t where, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    vrecord(dev, code, word, where, format, ap);
    va_end(ap);
}

void adapterPortWrite(Device* dev, uint32_t word)
{
    AdapterState* a = adapterState(dev);
    TableLock engine(&a->engineLock);
    LocalState& l = local();
    l.fifoIndex = a->counters.fifoWords;
    bump(a->counters.fifoWords);
    noticeReset(dev, a);
    uint32_t ctx = lockHolder(dev);
    if (!ctx) {
        uint32_t step = 4 - a->resetWindow;
        if (a->resetWindow && word == kResetWords[step]) {
            a->resetWindow--;
        } else {
            uint32_t v = *sharedWord(dev, sarea::kHardwareLock);
            adapterError(dev, ProtocolError::WordWithoutLock, word, l.fifoIndex,
                         "FIFO word 0x%08X from process %u, hardware lock word 0x%08X", unsigned(word), unsigned(pid()),
                         unsigned(v));
            return;
        }
    } else {
        a->resetWindow = 0;
    }
    if (a->blocked || a->queued) {
        if (a->queued >= kFifoDepth) {
            adapterError(dev, ProtocolError::FifoOverrun, word, l.fifoIndex,
                         "FIFO word 0x%08X written with %u entries queued (depth %u)", unsigned(word),
                         unsigned(a->queued), unsigned(kFifoDepth));
            return;
        }
        a->queue[a->queued++] = QueuedWord{word, ctx, pid()};
    } else {
        executeWord(dev, a, word, ctx);
    }
    updateStatus(dev);
}

uint32_t adapterRelease(Device* dev, uint32_t count)
{
    AdapterState* a = adapterState(dev);
    TableLock engine(&a->engineLock);
    uint32_t done = 0;
    while (done < count && a->inFlightCount) {
        InFlight f = a->inFlight[0];
        std::memmove(a->inFlight, a->inFlight + 1, (a->inFlightCount - 1) * sizeof(InFlight));
        a->inFlightCount--;
        a->blocked = a->inFlightCount > 0;
        consume(dev, a, f);
        ++done;
        if (!a->blocked)
            drainQueue(dev, a);
    }
    updateStatus(dev);
    return done;
}

void adapterFinishStream(Device* dev)
{
    AdapterState* a = adapterState(dev);
    TableLock engine(&a->engineLock);
    LocalState& l = local();
    if (a->parseOpen && a->parsePid == pid()) {
        installSinks(dev);
        kxdecode::finish(l.buffers);
    } else if (a->parseOpen) {
        adapterError(dev, ProtocolError::MalformedPacket, 0, 0, "packet of context %u left open at the end",
                     unsigned(a->parseContext));
    }
    a->parseOpen = 0;
    if (a->fifoOpenPid)
        adapterError(dev, ProtocolError::MalformedPacket, 0, 0, "FIFO packet left half written at the end");
    a->fifoOpenPid = 0;
    l.fifo = kxdecode::Decoder{};
    l.buffers = kxdecode::Decoder{};
}

void adapterUpdateStatus(Device* dev) { updateStatus(dev); }

void adapterClear(Device* dev)
{
    AdapterState* a = adapterState(dev);
    {
        TableLock engine(&a->engineLock);
        std::memset(reinterpret_cast<uint8_t*>(a) + sizeof a->engineLock, 0,
                    offsetof(AdapterState, vertices) - sizeof a->engineLock);
    }
    local().fifo = kxdecode::Decoder{};
    local().buffers = kxdecode::Decoder{};
    std::memset(const_cast<uint32_t*>(apertureWord(dev, aperture::kReadBack)), 0, kReadBackRegisters * 4);
    *apertureWord(dev, aperture::kControl) = 0;
    updateStatus(dev);
}

void adapterForgetBuffers(Device* dev, uint32_t handle, uint32_t bytes)
{
    AdapterState* a = adapterState(dev);
    for (uint32_t i = 0; i < a->inFlightCount; ++i)
        if (a->inFlight[i].busAddress >= handle && a->inFlight[i].busAddress < handle + bytes)
            adapterError(dev, ProtocolError::BadBusAddress, a->inFlight[i].busAddress, handle,
                         "DMA buffers at 0x%08X freed while a fetch from them is in flight", unsigned(handle));
}

// Client DMA: the rows of host memory the record describes (words 11 to
// 15: address, pitch in bits, start bit, row bits, rows).  What a transfer
// to the adapter read is kept as a checksum of its row bytes, so tests can
// tell which pixels arrived.
int adapterClientDma(Device* dev, const uint32_t* record, uint32_t hostBytes)
{
    AdapterState* a = adapterState(dev);
    TableLock engine(&a->engineLock);
    uint32_t sum = 2166136261u;
    if ((record[16] & 0xff) == 32) {
        const uint8_t* host = reinterpret_cast<const uint8_t*>(uintptr_t(record[11]));
        uint32_t rowBytes = (record[13] % 8 + record[14] + 7) / 8, pitch = record[12] / 8;
        for (uint32_t r = 0; r < record[15]; ++r)
            for (uint32_t b = 0; b < rowBytes; ++b)
                sum = (sum ^ host[r * pitch + record[13] / 8 + b]) * 16777619u;
    }
    uint32_t i = a->dmaCount++;
    if (i < kMaxDmaLog) {
        std::memcpy(a->dma[i].record, record, sizeof a->dma[i].record);
        a->dma[i].bytes = hostBytes;
        a->dma[i].checksum = sum;
    }
    bump(a->counters.dmaTransfers);
    bump(a->counters.bytesMoved, hostBytes);
    return 0;
}

}  // namespace kxsim

// The FIFO port as the driver reaches it when this library is in the
// process: every FIFO word comes here instead of being stored to the port.
extern "C" __attribute__((visibility("default"))) void korvexSimPortWrite(volatile uint32_t* port, uint32_t word)
{
    kxsim::Device* dev = kxsim::moduleDevice();
    if (!dev) {
        *port = word;
        return;
    }
    kxsim::adapterPortWrite(dev, word);
}
