// The simulated adapter's engine.
//
// The FIFO port is driven synchronously: every word a client writes runs
// here, in the writing process, under that process's hardware lock.  FIFO
// words and fetched buffers are split into packets by the one packet decoder
// and executed against the register file and memories in the device file.
// A fetch of a queue buffer completes by writing 0 to the buffer's status
// word (the first 32-byte boundary at or after its end); AGP chunks complete
// silently.  In hold mode, or while progress is frozen, fetches stay in
// flight and the FIFO words behind them wait in the FIFO.
//
// The engine knows the device's memory and tables only: which context holds
// the hardware lock is told by its caller (port.cpp asks the kernel), so the
// same engine runs on a device in one process's memory.  It refuses what the
// hardware would: unknown registers and banks (never written), masks beyond
// a bank, vertex streams and primitives it cannot draw, fetches that do not
// fit their buffer, buffers rewritten while in flight, packets continued
// across an unlock, FIFO words beyond the free count the writer was told,
// and control values no reset writes.
#include "adapter/adapter.h"
#include "adapter/fragments.h"
#include "adapter/vertex_model.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>
#include <unistd.h>

#include "decoder/packet_decoder.h"
#include "device/device_state.h"

namespace kxsim {

namespace {

constexpr uint32_t kSubmitted = 11, kConsumed = 0, kReadBackDone = 15;
constexpr uint32_t kFetchQueueReg = 0x217, kFetchQueueAgpReg = 0x21F, kFetchAgpReg = 0x218, kReadBackReg = 0x219;
constexpr uint32_t kBeginReg = 0x200, kEndReg = 0x220;
constexpr uint32_t kIdleRequestReg = 0x0C1, kResetReg = 0x01F, kSyncReg = 0xF60, kSyncBeginReg = 0xF61;
constexpr uint32_t kCurrentColorReg = 0x001;
constexpr uint32_t kBackgroundColorReg = 0x000;
constexpr uint32_t kPixelFormatReg = 0x040, kReadPlacementReg = 0x041, kPixelPlacementReg = 0x042;
constexpr uint32_t kNeutralPlacement = 0x074787C7;
constexpr uint32_t kWindowOriginReg = 0x0BB;
constexpr uint32_t kRasterAttributeOpcode = 0x8B0;
// The textured rectangle of the pixel zoom: four vertices of x, y, s, t, q.
constexpr uint32_t kTexturedRectOpcode = 0x870, kTexturedRectFormat = 0x2C06;
constexpr uint32_t kUnit0ParametersReg = 0x620, kUnit0LevelAddressBank = 0x080;
// Unit 0's combiner and environment-colour state registers, and the format
// code (bits 24-27 of its format word) of 32-bit texels.
constexpr uint32_t kAlphaCombinerReg = 0x030, kColorCombinerReg = 0x032, kEnvColorReg = 0x034;
constexpr uint32_t kTexelFormat32 = 5;
constexpr uint32_t kWindowFillReg = 0x510, kFillSelectReg = 0x007, kWindowSizeReg = 0x0C0;
constexpr uint32_t kFillColorPlanes = 0x10;  // fill-select mask: the colour planes (else depth and stencil)
constexpr uint32_t kRasterPlaneControlReg = 0x028, kClipMaskPlane = 0x10;
constexpr uint32_t kReadBufferSelectReg = 0x02A;
constexpr uint32_t kDepthFormat = 0x10000000;  // pixel-format bit: the pixels are depths
constexpr uint32_t kImageWriteReg = 0x020;
constexpr uint32_t kTexelLoadRegs[2] = {0x061, 0x062}, kTexelReadRegs[2] = {0x051, 0x052};
constexpr uint32_t kTextureCopyRegs[2] = {0x041, 0x043};
constexpr uint32_t kTextureColorTableReg = 0x100, kTextureColorTableEntries = 256;
constexpr uint32_t kOcclusionArmReg = 0x011, kOcclusionControlReg = 0x012;
// Occlusion control bits (register 0x012): the low nibble names a slot.
constexpr uint32_t kOcclusionReport = 0x10000000;  // write every finished slot's result
constexpr uint32_t kOcclusionStart = 0x02000000;   // finish the counting slot, count in the named one
constexpr uint32_t kOcclusionStop = 0x01000000;    // finish the counting slot
constexpr uint32_t kMaxOcclusionWords = 64;
constexpr uint32_t kNoPrimitive = 0xffffffffu;
constexpr uint32_t kFenceBytes = 8;  // a fence fetches the two-word end packet

// The reset path's FIFO words, allowed without the lock right after the
// adapter saw the control register written.
constexpr uint32_t kResetWords[4] = {0xef6100ffu, 0, 0xe01f0001u, 0};

// Control-register values the reset sequence writes (the last one only
// with the shared area's reset option).
constexpr uint32_t kResetControlValues[] = {0x40004, 0x80008, 0x100010, 0x40000, 0x80000};
constexpr uint32_t kResetOptionControlValue = 0x100000;

// Primitives by the opcode of their Begin word (0xCC0 + mode) or vertex
// stream: the fewest vertices that draw one, and the step of whole
// primitives after that.  The stream continuation codes of split draws: a
// continued line strip repeats its last vertex, a later piece of a split
// polygon its pivot.  A primitive whose count does not fit its rule draws
// its whole primitives and ignores the rest, as GL does; the adapter counts
// it (incomplete primitives).
struct PrimitiveRule {
    uint32_t opcode;
    uint32_t least;
    uint32_t step;
};
constexpr PrimitiveRule kBeginPrimitives[] = {
    {0xCC0, 1, 1}, {0xCC1, 2, 2}, {0xCC2, 2, 1}, {0xCC3, 2, 1}, {0xCC4, 3, 3},
    {0xCC5, 3, 1}, {0xCC6, 3, 1}, {0xCC7, 4, 4}, {0xCC8, 4, 2}, {0xCC9, 3, 1},
};
constexpr PrimitiveRule kStreamPrimitives[] = {
    {0xC00, 1, 1}, {0xC11, 2, 2}, {0xC21, 2, 1}, {0xC31, 2, 1}, {0xC41, 3, 3}, {0xC51, 3, 1},
    {0xC61, 3, 1}, {0xC71, 4, 4}, {0xC81, 4, 2}, {0xC91, 3, 1}, {0xC30, 2, 1}, {0xC90, 3, 1},
};

template <size_t N>
const PrimitiveRule* primitiveRule(const PrimitiveRule (&rules)[N], uint32_t opcode)
{
    for (const PrimitiveRule& r : rules)
        if (r.opcode == opcode)
            return &r;
    return nullptr;
}

bool countFits(const PrimitiveRule& r, uint32_t count) { return count >= r.least && count % r.step == 0; }

// The vertex-format word of a stream: each field holds one of the values
// the array paths compute for it (0 = the stream is not sent), the position
// is always sent, and no bit lies outside the fields.
struct FormatField {
    uint32_t mask;
    uint32_t values[5];  // the values it may hold besides 0 (0 past the last)
    bool required;
};
constexpr FormatField kFormatFields[] = {
    {0x0000001f, {0x6, 0xe, 0x1e}, true},                       // position, size 2 / 3 / 4
    {0x00000200, {0x200}, false},                                // edge flag
    {0x00003c00, {0x400, 0xc00, 0x1c00, 0x3c00}, false},         // texture unit 0, size 1 to 4
    {0x0003c000, {0x4000, 0xc000, 0x1c000, 0x3c000}, false},     // texture unit 1, size 1 to 4
    {0x00040000, {0x40000}, false},                              // fog coordinate
    {0x00080000, {0x80000}, false},                              // lit front colour index
    {0x00200000, {0x200000}, false},                             // lit back colour index
    {0x00800000, {0x800000}, false},                             // packed colour or colour-index word
    {0x0f000000, {0xe000000, 0xf000000}, false},                 // float colour, size 3 / 4
    {0x70000000, {0x70000000}, false},                           // normal
    {0x80000000, {0x80000000}, false},                           // packed secondary colour
};

const char* formatFault(uint32_t format)
{
    uint32_t covered = 0;
    for (const FormatField& f : kFormatFields) {
        covered |= f.mask;
        uint32_t v = format & f.mask;
        if (v == 0) {
            if (f.required)
                return "sends no position";
            continue;
        }
        if (std::find(std::begin(f.values), std::end(f.values), v) == std::end(f.values))
            return "has a field value no array makes";
    }
    if (format & ~covered)
        return "has bits outside every field";
    if ((format & 0x00800000) && (format & 0x0f000000))
        return "sends a packed and a float colour";
    return nullptr;
}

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
    uint32_t fifoIndex = 0;
    Device* sinkDevice = nullptr;  // the device the decoders' sinks were made for
    // What the sinks need while a feed runs.
    uint32_t feedContext = 0;
    uint32_t feedAddress = 0;
    bool feedFromFifo = false;
    // The FIFO free count this process was last told, and the words it
    // stored since (the check is armed by its first free-count read).
    bool creditKnown = false;
    uint32_t credit = 0;
    uint32_t shownFree = 0;  // the free count the fifoFree knob lets this process see
    // Occlusion counting of this process's contexts, and the words of
    // process memory their results go to.  results holds, for every slot
    // reported since it was last armed, bit 2s + 1 and (when something was
    // drawn while it counted) bit 2s; finished holds the same bits of the
    // slots that stopped counting but were not reported yet.
    struct OcclusionWord {
        uint32_t hwContext;
        volatile uint32_t* word;
        int32_t counting = -1;  // the slot counting now
        bool drawn = false;     // a primitive was drawn since it started
        uint32_t finished = 0;
        uint32_t results = 0;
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

uint32_t freeEntries(const AdapterState* a)
{
    uint32_t queued = std::atomic_ref<uint32_t>(const_cast<uint32_t&>(a->queued)).load(std::memory_order_relaxed);
    return kFifoDepth - std::min(queued, kFifoDepth);
}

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
        *free = freeEntries(a) + aperture::kFifoFreeBias;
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

// --- the hardware lock ---------------------------------------------------------------

// While a packet is left open for the next fetch, the release of the lock
// must be seen: the contention bit makes the holder's compare-and-swap
// release fail, so the release goes through the kernel, which reports it
// (adapterLockReleased) and clears the bit.
void watchLockRelease(Device* dev)
{
    std::atomic_ref<uint32_t> lock(*const_cast<uint32_t*>(sharedWord(dev, sarea::kHardwareLock)));
    uint32_t v = lock.load();
    while ((v & sarea::kHeld) && !(v & sarea::kContended) && !lock.compare_exchange_weak(v, v | sarea::kContended)) {
    }
}

// --- registers -------------------------------------------------------------------

void mirrorReadBack(Device* dev, uint32_t reg, uint32_t value)
{
    if (reg < kReadBackRegisters)
        *apertureWord(dev, aperture::kReadBack + 4 * reg) = value;
}

// Whether a packet may write its register: a register the table does not
// name does not exist (an error while strict registers are on) and a mask
// beyond its bank or off its form is refused; neither is ever written.
bool checkRegister(Device* dev, const kxdecode::Packet& p)
{
    uint32_t type = p.header >> 28;
    if (!kxdecode::knownRegister(type, p.reg)) {
        if (kernelState(dev)->knobs.strictRegisters)
            adapterError(dev, ProtocolError::UnknownRegister, p.header, local().feedAddress,
                         "unknown register 0x%03X of packet type 0x%X", unsigned(p.reg), unsigned(type));
        return false;
    }
    if (const char* fault = kxdecode::maskFault(type, p.reg, p.mask)) {
        adapterError(dev, ProtocolError::RegisterMask, p.header, local().feedAddress,
                     "%s of packet type 0x%X: mask 0x%04X %s", kxdecode::registerName(type, p.reg).c_str(),
                     unsigned(type), unsigned(p.mask), fault);
        return false;
    }
    return true;
}

// --- occlusion results ---------------------------------------------------------------
//
// A context counts in one slot at a time.  Arming a slot (register 0x011,
// bit 2s + 1) forgets its old result.  An occlusion control (register
// 0x012) acts on the nibbles it writes: a start or a stop ends the counting
// slot, whose result is then finished; a report writes every finished
// result into the context's word, together with all results reported
// before, so a word the driver cleared gets the whole set again; a start
// then counts in the slot its low nibble names.  A slot passes when a
// primitive was drawn while it counted, unless KORVEX_SIM_OCCLUSION_FAILS
// makes every slot fail.

LocalState::OcclusionWord* occlusionOf(uint32_t hwContext)
{
    for (auto& o : local().occlusion)
        if (o.word && o.hwContext == hwContext)
            return &o;
    return nullptr;
}

void occlusionDrawn()
{
    if (LocalState::OcclusionWord* o = occlusionOf(local().feedContext))
        o->drawn = true;
}

void occlusionArm(uint32_t value)
{
    LocalState::OcclusionWord* o = occlusionOf(local().feedContext);
    if (!o)
        return;
    for (uint32_t slot = 0; slot < 16; ++slot)
        if (value & (2u << (2 * slot))) {
            o->results &= ~(3u << (2 * slot));
            o->finished &= ~(3u << (2 * slot));
        }
}

void occlusionControl(Device* dev, AdapterState* a, uint32_t value, uint32_t written)
{
    LocalState::OcclusionWord* o = occlusionOf(local().feedContext);
    if (!o)
        return;
    const uint32_t acts = value & written;
    if ((acts & (kOcclusionStart | kOcclusionStop)) && o->counting >= 0) {
        const bool passed = o->drawn && !kernelState(dev)->knobs.occlusionFails;
        o->finished |= (2u | (passed ? 1u : 0u)) << (2 * o->counting);
        o->counting = -1;
    }
    if (acts & kOcclusionReport) {
        o->results |= o->finished;
        o->finished = 0;
        std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(o->word)).store(o->results);
        bump(a->counters.occlusionReports);
    }
    if (acts & kOcclusionStart) {
        o->counting = int32_t(value & 0xF);
        o->drawn = false;
    }
}

// --- primitives ------------------------------------------------------------------

PrimitiveRecord* openPrimitive(AdapterState* a, uint32_t opcode, bool stream)
{
    uint32_t i = a->primitiveCount++;
    a->openPrimitive = i;
    bump(a->counters.primitives);
    occlusionDrawn();
    if (i >= kMaxPrimitives)
        return nullptr;
    PrimitiveRecord& p = a->primitives[i];
    p = PrimitiveRecord{opcode, a->vertexCount, 0, stream ? 1u : 0u, stream ? 1u : 0u};
    return &p;
}

// The primitive record a vertex of the open Begin belongs to.
uint32_t beginPrimitive(const AdapterState* a) { return a->inPrimitive ? a->openPrimitive : kNoPrimitive; }

VertexRecord* newVertex(AdapterState* a, uint32_t format, uint32_t prim)
{
    uint32_t i = a->vertexCount++;
    bump(a->counters.vertices);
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

// The attribute registers as a vertex takes them, logged.
void registerVertex(AdapterState* a, VertexRecord* v)
{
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

// A vertex outside Begin/End belongs to no primitive: the array paths'
// fast members send one when ArrayElement is called there, and the adapter
// keeps its attributes only.
void assembleVertex(AdapterState* a)
{
    VertexRecord* v = newVertex(a, 0, beginPrimitive(a));
    VertexRecord beyond{};  // past the kept ones: assembled for the vertex log only
    if (!v) {
        v = &beyond;
        v->primitive = beginPrimitive(a);
    }
    registerVertex(a, v);
}

// A stream vertex writes the registers its format word names, in stream
// order, as the register packets of the same attributes would: position
// (size 2 to 4), edge flag, texture coordinates of both units, fog word,
// lit indices, the packed or float colour (four floats alpha first),
// normal and packed secondary colour.  Attributes go through their banks,
// so a texture coordinate or colour of fewer components is completed as
// GL completes an array's elements.
void streamVertexRegisters(AdapterState* a, uint32_t format, const uint32_t* w)
{
    auto bank = [&](uint32_t b, uint32_t first, uint32_t n) {
        uint32_t mask = 0;
        for (uint32_t i = 0; i < n; ++i) {
            bankRegister(a, b, first + i) = *w++;
            mask |= 1u << (first + i);
        }
        vertexModelWrite(a, b, mask);
    };
    auto reg = [&](uint32_t r) { a->regs2[r] = *w++; };
    bank(0x000, 0, uint32_t(std::popcount(format & 0x1F)));
    if (format & 0x200)
        reg(0x210);
    if (format & 0x3C00)
        bank(0x030, 0, uint32_t(std::popcount(format & 0x3C00)));
    if (format & 0x3C000)
        bank(0x040, 0, uint32_t(std::popcount(format & 0x3C000)));
    if (format & 0x40000)
        reg(0x230);
    if (format & 0x80000)
        reg(0x240);
    if (format & 0x200000)
        reg(0x260);
    if (format & 0x800000)
        bank(0x020, 0, 1);
    if ((format & 0xF000000) == 0xE000000)
        bank(0x020, 0, 3);
    if ((format & 0xF000000) == 0xF000000) {
        // Alpha first in the stream, register 3 of the bank.
        const uint32_t alpha = *w++;
        bank(0x020, 0, 3);
        bankRegister(a, 0x020, 3) = alpha;
        vertexModelWrite(a, 0x020, 0xF);
    }
    if (format & 0x70000000)
        bank(0x010, 0, 3);
    if (format & 0x80000000)
        reg(0x280);
}

void beginPacket(Device* dev, AdapterState* a, const kxdecode::Packet& p)
{
    LocalState& l = local();
    if (a->inPrimitive)
        adapterError(dev, ProtocolError::PrimitiveOrder, p.header, l.feedAddress, "Begin inside Begin/End");
    if (!primitiveRule(kBeginPrimitives, p.data[0]))
        adapterError(dev, ProtocolError::MalformedPacket, p.header, l.feedAddress, "Begin with primitive word 0x%X",
                     unsigned(p.data[0]));
    a->inPrimitive = 1;
    a->primitiveContext = l.feedContext;
    openPrimitive(a, p.data[0], false);
}

void endPacket(Device* dev, AdapterState* a, const kxdecode::Packet& p)
{
    LocalState& l = local();
    if (!a->inPrimitive) {
        adapterError(dev, ProtocolError::PrimitiveOrder, p.header, l.feedAddress, "End without Begin");
        return;
    }
    a->inPrimitive = 0;
    if (a->openPrimitive >= kMaxPrimitives)
        return;
    PrimitiveRecord& prim = a->primitives[a->openPrimitive];
    prim.closed = 1;
    const PrimitiveRule* r = primitiveRule(kBeginPrimitives, prim.opcode);
    if (r && !countFits(*r, prim.vertexCount))
        bump(a->counters.incompletePrimitives);
}

// A Begin stays open across the buffers of its client (the flush layer
// submits them with the lock released in between).  Another client may
// write in between: the context switch parks the open Begin with its
// hardware context, and that context's next packet takes it up again.
void switchPrimitive(Device* dev, AdapterState* a, const kxdecode::Packet& p)
{
    LocalState& l = local();
    if (a->inPrimitive) {
        if (a->primitiveContext == l.feedContext)
            return;
        if (a->parkedCount == kMaxParkedPrimitives) {
            adapterError(dev, ProtocolError::PrimitiveOrder, p.header, l.feedAddress,
                         "Begin of context %u still open when context %u writes, %u others parked",
                         unsigned(a->primitiveContext), unsigned(l.feedContext), unsigned(a->parkedCount));
        } else {
            a->parked[a->parkedCount++] = ParkedPrimitive{a->primitiveContext, a->openPrimitive};
        }
        a->inPrimitive = 0;
    }
    for (uint32_t i = 0; i < a->parkedCount; ++i) {
        if (a->parked[i].context != l.feedContext)
            continue;
        a->inPrimitive = 1;
        a->primitiveContext = l.feedContext;
        a->openPrimitive = a->parked[i].primitive;
        a->parked[i] = a->parked[--a->parkedCount];
        return;
    }
}

void texturedRect(Device* dev, AdapterState* a, const kxdecode::Packet& p);

// Unit 0's level 0 at the nearest texel to (s, t), coordinates clamped to
// the level: four bytes R, G, B, A of an RGBA8 texel, or null.
const uint8_t* unit0Texel(Device* dev, const AdapterState* a, double s, double t)
{
    const uint32_t unit = a->regs1[kUnit0ParametersReg];
    const uint32_t levelWidth = 1u << ((unit >> 8) & 0xF), levelHeight = 1u << ((unit >> 4) & 0xF);
    const uint32_t address = a->banks8[kUnit0LevelAddressBank][0];
    const int64_t tx = std::clamp<int64_t>(int64_t(std::floor(s * levelWidth)), 0, levelWidth - 1);
    const int64_t ty = std::clamp<int64_t>(int64_t(std::floor(t * levelHeight)), 0, levelHeight - 1);
    return textureMemoryAt(dev, address + uint32_t((ty * levelWidth + tx) * 4), 4);
}

// The texture combiners, on 0xAARRGGBB words: each channel is
// op1 x in1 + op2 x in2.  An operand field (8 bits) names a source in its
// low 3 bits (0 zero, 1 one, 2 the previous colour, 3 the primary colour,
// 4 the texel, 5 the environment colour), takes the source's alpha with
// 0x40 and one minus it with 0x80; in the second operand 0x10 takes one
// minus the second input.  An input field (4 bits) names a source the same
// way and takes its colour channel with 8, its alpha without.  The alpha
// combiner takes alphas throughout.
struct CombinerSources {
    uint32_t previous, primary, texel, environment;
};

uint32_t sourceWord(const CombinerSources& s, uint32_t code)
{
    switch (code & 7) {
    case 1: return 0xFFFFFFFFu;
    case 2: return s.previous;
    case 3: return s.primary;
    case 4: return s.texel;
    case 5: return s.environment;
    default: return 0;
    }
}

uint32_t channelOf(uint32_t word, uint32_t shift) { return word >> shift & 0xFF; }

uint32_t combineChannel(const CombinerSources& s, uint32_t word, uint32_t shift, bool alpha)
{
    const uint32_t op1 = word >> 24, in1 = word >> 20 & 0xF, op2 = word >> 12 & 0xFF, in2 = word >> 8 & 0xF;
    auto operand = [&](uint32_t field) {
        const uint32_t v = channelOf(sourceWord(s, field), alpha || (field & 0x40) ? 24 : shift);
        return field & 0x80 ? 255 - v : v;
    };
    auto input = [&](uint32_t field) { return channelOf(sourceWord(s, field), alpha || !(field & 8) ? 24 : shift); };
    const uint32_t second = op2 & 0x10 ? 255 - input(in2) : input(in2);
    const uint32_t sum = (operand(op1) * input(in1) + 127) / 255 + (operand(op2) * second + 127) / 255;
    return std::min(sum, 255u);
}

uint32_t textureImageFragment(const AdapterState* a, uint32_t fragment)
{
    const ImageTexture& t = a->imageTexture;
    const CombinerSources s{fragment, fragment, t.texel, t.envColor};
    uint32_t out = combineChannel(s, t.alphaCombiner, 24, true) << 24;
    for (uint32_t shift : {16u, 8u, 0u})
        out |= combineChannel(s, t.colorCombiner, shift, false) << shift;
    return out;
}

// A raster-attribute vertex: unit 0's texel at its coordinates (content
// word bits 0x3C00; they follow the depth word when bit 0x8 is set) while
// unit 0 is on (its format word's dimension nibble) holds a 32-bit level.
void latchImageTexture(Device* dev, AdapterState* a, const kxdecode::Packet& p)
{
    ImageTexture& t = a->imageTexture;
    t.active = 0;
    const uint32_t content = p.data[0], unit = a->regs1[kUnit0ParametersReg];
    const uint32_t at = 1 + ((content & 0x8) ? 1 : 0);
    if (!(content & 0x3C00) || !(unit >> 28) || ((unit >> 24) & 0xF) != kTexelFormat32 || p.count < at + 4)
        return;
    float st[4];
    std::memcpy(st, &p.data[at], sizeof st);
    const double q = st[3] != 0.0f ? double(st[3]) : 1.0;
    const uint8_t* texel = unit0Texel(dev, a, double(st[0]) / q, double(st[1]) / q);
    if (!texel)
        return;
    t = ImageTexture{1, uint32_t(texel[3]) << 24 | uint32_t(texel[0]) << 16 | uint32_t(texel[1]) << 8 | texel[2],
                     a->regsE[kColorCombinerReg], a->regsE[kAlphaCombinerReg], a->regsE[kEnvColorReg]};
}

// The attributes of the next image's fragments (depth, texture coordinates,
// fog, colours) in one vertex whose content word names them: bit 0x8 the
// depth, 0x3C00 and 0x3C000 the four coordinates of units 0 and 1, 0x40000
// the fog, 0x80000 the colour (always there), 0x100000 the secondary
// colour, in that order.  Depth and coordinates not named are 0.
constexpr uint32_t kRasterColorWord = 0x80000;
void rasterAttributes(AdapterState* a, const kxdecode::Packet& p)
{
    RasterAttributes r{};
    r.content = p.data[0];
    uint32_t k = 1;
    auto next = [&](uint32_t& word) {
        if (k < p.count)
            word = p.data[k++];
    };
    if (r.content & 0x8)
        next(r.depth);
    for (uint32_t unit = 0; unit < 2; ++unit)
        if (r.content & (0x3C00u << (4 * unit)))
            for (uint32_t i = 0; i < 4; ++i)
                next(r.texCoords[4 * unit + i]);
    if (r.content & 0x40000)
        next(r.fog);
    next(r.color);
    if (r.content & 0x100000)
        next(r.secondaryColor);
    a->raster = r;
}

void vertexStream(Device* dev, AdapterState* a, const kxdecode::Packet& p)
{
    LocalState& l = local();
    uint32_t opcode = p.reg, count = p.mask;
    if (opcode == kTexturedRectOpcode) {
        if (count != 4 || p.count != 21 || p.data[0] != kTexturedRectFormat) {
            adapterError(dev, ProtocolError::MalformedPacket, p.header, l.feedAddress,
                         "textured rectangle of %u vertices or with the format word 0x%08X", unsigned(count),
                         unsigned(p.count ? p.data[0] : 0));
            return;
        }
        texturedRect(dev, a, p);
        return;
    }
    if (opcode == kRasterAttributeOpcode) {
        if (count != 1 || !p.count || !(p.data[0] & kRasterColorWord)) {
            adapterError(dev, ProtocolError::MalformedPacket, p.header, l.feedAddress,
                         "raster attributes of %u vertices or without a colour", unsigned(count));
            return;
        }
        rasterAttributes(a, p);
        latchImageTexture(dev, a, p);
        return;
    }
    const PrimitiveRule* r = primitiveRule(kStreamPrimitives, opcode);
    if (!r) {
        adapterError(dev, ProtocolError::UnknownRegister, p.header, l.feedAddress, "unknown primitive opcode 0x%03X",
                     unsigned(opcode));
        return;
    }
    if (a->inPrimitive)
        adapterError(dev, ProtocolError::PrimitiveOrder, p.header, l.feedAddress, "vertex stream inside Begin/End");
    uint32_t format = p.data[0];
    if (const char* fault = formatFault(format)) {
        adapterError(dev, ProtocolError::MalformedPacket, p.header, l.feedAddress,
                     "vertex stream whose format word 0x%08X %s", unsigned(format), fault);
        return;
    }
    if (!countFits(*r, count))
        bump(a->counters.incompletePrimitives);
    // A stream of no vertices (the per-primitive render path's empty
    // primitive) is logged and draws nothing.
    if (count == 0)
        return;
    uint32_t dwords = uint32_t(std::popcount(format));
    openPrimitive(a, opcode, true);
    const uint32_t prim = a->openPrimitive;
    for (uint32_t i = 0; i < count && 1 + (i + 1) * dwords <= p.count; ++i) {
        VertexRecord* v = newVertex(a, format, prim);
        const uint32_t* words = p.data + 1 + i * dwords;
        if (v)
            std::memcpy(v->words, words, dwords * 4);
        streamVertexRegisters(a, format, words);
        VertexRecord logged{};
        logged.primitive = prim;
        registerVertex(a, &logged);
    }
}

// --- memories ----------------------------------------------------------------------

// Where a packet of the pixel paths addresses the frame buffer: x << 16 |
// row, both signed and counted from the window origin register (x << 16 |
// the window's bottom line), rows running down the screen.  Words written
// straight to the FIFO (the swap's blits) address the screen itself.
struct ScreenPoint {
    int32_t x, y;
};
ScreenPoint screenPoint(const AdapterState* a, uint32_t word, bool windowRelative)
{
    if (!windowRelative)
        return {int32_t(word >> 16), int32_t(word & 0xffff)};
    const uint32_t origin = a->regsE[kWindowOriginReg];
    return {int32_t(origin >> 16) + int16_t(word >> 16), int32_t(origin & 0xffff) + int16_t(word & 0xffff)};
}

// The fragment of a fill: the current-colour register is its colour, its
// low 24 bits the depth and its top byte the stencil value.
Fragment fillFragment(const AdapterState* a)
{
    const uint32_t value = a->regsE[kCurrentColorReg];
    return {value, value & 0xFFFFFF, value >> 24};
}

// Rectangle corners of fills and window clips: x << 16 | y on the screen,
// both corners included.  The rectangles are those the packet carries,
// whatever its count word says.  The fill writes the selected colour
// planes, or, while the raster plane control names the clip mask, only
// that mask, which the model does not keep.
void fillRectangles(Device* dev, AdapterState* a, const kxdecode::Packet& p)
{
    FrameBufferInfo fb = frameBufferInfo(dev);
    const bool clipMask = (a->regsE[kRasterPlaneControlReg] & kClipMaskPlane) != 0;
    const FragmentOps ops = screenCopyOps(a);
    const Fragment f = fillFragment(a);
    uint32_t n = std::min(p.data[0], (p.count - 1) / 2);
    for (uint32_t r = 0; r < n; ++r) {
        uint32_t from = p.data[1 + 2 * r], to = p.data[2 + 2 * r];
        uint32_t x1 = from >> 16, y1 = from & 0xffff, x2 = to >> 16, y2 = to & 0xffff;
        x2 = std::min(x2, fb.width - 1);
        y2 = std::min(y2, fb.height - 1);
        for (uint32_t y = y1; y <= y2 && !clipMask; ++y)
            for (uint32_t x = x1; x <= x2; ++x)
                writeFragment(dev, ops, int32_t(x), int32_t(y), f);
        if (x1 <= x2 && y1 <= y2)
            bump(a->counters.bytesMoved, (x2 - x1 + 1) * (y2 - y1 + 1) * fb.bytesPerPixel);
    }
    bump(a->counters.fills);
}

// The window fill: the window the origin and size registers give (rows up
// from its bottom line), cut to its corner words (x << 16 | row, rows
// counted down from the window's top).  When the last fill select named the
// colour planes the fill's fragments go to the colour planes, otherwise to
// the depth and stencil planes, through the fragment operations.
void fillWindow(Device* dev, AdapterState* a, const kxdecode::Packet& p)
{
    bump(a->counters.fills);
    if (p.count < 2)
        return;
    FragmentOps ops = fragmentOps(dev, a);
    if (a->fillPlanes & kFillColorPlanes)
        ops.depthWrite = ops.stencilWrite = false;
    else
        ops.colorPlanes = 0;
    const uint32_t origin = a->regsE[kWindowOriginReg], size = a->regsE[kWindowSizeReg];
    const int32_t left = int32_t(origin >> 16), bottom = int32_t(origin & 0xffff);
    const int32_t width = int32_t(std::min(size >> 16, (p.data[1] >> 16) + 1));
    const int32_t height = int32_t(std::min(size & 0xffff, (p.data[1] & 0xffff) + 1));
    const Fragment f = fillFragment(a);
    for (int32_t y = bottom - int32_t(size & 0xffff) + 1; y < bottom - int32_t(size & 0xffff) + 1 + height; ++y)
        for (int32_t x = left; x < left + width; ++x)
            writeFragment(dev, ops, x, y, f);
}

// Blit: source x << 16 | y, destination x << 16 | y, width << 16 | height.
// The source pixels come from the read buffer and are all read before any
// is written, so overlapping rectangles copy as if through a buffer.  A
// colour copy's fragments take the depth of the raster attributes; a copy
// of the depth and stencil buffer under a depth format (bit 28 of the
// pixel format) is one of depths, whose fragments take the raster colour,
// and otherwise one of stencil values.
void blit(Device* dev, AdapterState* a, const kxdecode::Packet& p)
{
    FrameBufferInfo fb = frameBufferInfo(dev);
    const bool windowRelative = !local().feedFromFifo;
    const ScreenPoint from = screenPoint(a, p.data[0], windowRelative), to = screenPoint(a, p.data[1], windowRelative);
    if (from.x < 0 || from.y < 0 || to.x < 0 || to.y < 0) {
        adapterError(dev, ProtocolError::MalformedPacket, p.header, local().feedAddress,
                     "blit from (%d,%d) to (%d,%d) leaves the frame buffer", int(from.x), int(from.y), int(to.x),
                     int(to.y));
        return;
    }
    uint32_t sx = uint32_t(from.x), sy = uint32_t(from.y), dx = uint32_t(to.x), dy = uint32_t(to.y);
    uint32_t w = p.data[2] >> 16, h = p.data[2] & 0xffff;
    bump(a->counters.blits);
    if (sx + w > fb.width || dx + w > fb.width || sy + h > fb.height || dy + h > fb.height) {
        adapterError(dev, ProtocolError::MalformedPacket, p.header, local().feedAddress,
                     "blit %ux%u from (%u,%u) to (%u,%u) leaves the frame buffer", unsigned(w), unsigned(h),
                     unsigned(sx), unsigned(sy), unsigned(dx), unsigned(dy));
        return;
    }
    std::vector<uint32_t> source(size_t(w) * h);
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t i = 0; i < w; ++i)
            source[size_t(r) * w + i] = readBufferPixel(dev, a, int32_t(sx + i), int32_t(sy + r));
    const FragmentOps ops = windowRelative ? fragmentOps(dev, a) : screenCopyOps(a);
    const bool depths =
        a->regsE[kReadBufferSelectReg] == kDepthStencilBuffer && (a->regsE[kPixelFormatReg] & kDepthFormat);
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t i = 0; i < w; ++i) {
            const uint32_t v = source[size_t(r) * w + i];
            const Fragment f = depths ? Fragment{a->raster.color, v, v >> 24} : Fragment{v, a->raster.depth, v >> 24};
            writeFragment(dev, ops, int32_t(dx + i), int32_t(dy + r), f);
        }
    bump(a->counters.bytesMoved, w * h * fb.bytesPerPixel);
}

// --- images ------------------------------------------------------------------------
//
// A frame-buffer pixel is 0xAARRGGBB.  The pixel-format register (0x040)
// gives the bits of one host pixel in its low byte (1: a bitmap) and which
// of A, R, G, B the host pixels carry in bits 11, 10, 9, 8; the placement
// registers (0x042 for writes, 0x041 for reads) give per frame-buffer
// lane (A, R, G, B from the top byte down) the field of the host pixel it
// comes from or goes to: offset << 3 | (bits - 1), the offset counted from
// the most significant bit.  With bits 12-13 of the format register set
// and every field a whole byte, the host pixel is read as bytes in memory
// order (offset 0 the first byte); otherwise as one integer of its bytes
// in host order.  Lanes the host pixels do not carry are written as 0
// (alpha 0xff) and read from the current-colour register.  A field
// narrower than its lane holds the lane's top bits, except the stencil
// lane (A) of the depth and stencil buffer, an integer that it holds
// whole.
//
// Written pixels are fragments (fragments.h).  A colour pixel brings its
// colour, the raster attributes' depth and its alpha lane as stencil
// value, which is what a stencil image writes.  With bit 28 of the format
// register the pixels are depths, in lanes R, G and B (the whole-byte rule
// looks at those lanes alone), and their fragments take the raster
// colour.  With bit 22 they are 4:2:2 pairs: each pair of 16-bit pixels is
// placed as one 32-bit pixel in memory order, whose lanes B, G, R, A hold
// Cb, Y0, Cr, Y1 when bit 15 is set and Y0, Cb, Y1, Cr otherwise, and
// each pixel of the pair is its Y with the pair's chroma, converted by
// the fixed-point luma-chroma rule below (a half pair at the end of a row
// is not drawn).  Bitmaps draw their 1 bits in the current colour and
// their 0 bits in register 0x000, or leave them when bit 16 of the format
// register is set.  Pixels outside the frame buffer are dropped, as the
// window clip would.

constexpr uint32_t kBitmapTransparent = 0x10000, kFormat422 = 0x400000, kFormatChromaFirst = 0x8000;

struct PixelLayout {
    uint32_t bits;         // of one host pixel
    uint32_t lanes;        // bit 3 A, 2 R, 1 G, 0 B: carried by the host pixels
    uint32_t placement;
    bool memoryOrder;
    bool integerAlpha;     // the A lane is the stencil value, an integer
};

PixelLayout pixelLayout(const AdapterState* a, uint32_t placementReg, bool integerAlpha)
{
    const uint32_t format = a->regsE[kPixelFormatReg], placement = a->regsE[placementReg];
    const uint32_t lanes = (format >> 8) & 0xF, ordered = (format & kDepthFormat) ? lanes & 0x7 : lanes;
    bool wholeBytes = true;
    for (uint32_t lane = 0; lane < 4; ++lane) {
        const uint32_t f = (placement >> (8 * lane)) & 0xFF;
        if ((ordered >> lane) & 1)
            wholeBytes = wholeBytes && (f & 7) == 7 && ((f >> 3) % 8) == 0;
    }
    return {format & 0xFF, lanes, placement, (format & 0x3000) == 0x3000 && wholeBytes, integerAlpha};
}

// The field [offset, offset + size) of a host pixel of `bits` bits, counted
// from its most significant bit.
uint32_t fieldShift(const PixelLayout& l, uint32_t offset, uint32_t size)
{
    return l.bits - offset - size;
}

uint64_t loadPixel(const PixelLayout& l, const uint8_t* p)
{
    uint64_t v = 0;
    const uint32_t bytes = l.bits / 8;
    for (uint32_t i = 0; i < bytes; ++i)
        v = l.memoryOrder ? (v << 8 | p[i]) : (v | uint64_t(p[i]) << (8 * i));
    return v;
}

void storePixel(const PixelLayout& l, uint8_t* p, uint64_t v)
{
    const uint32_t bytes = l.bits / 8;
    for (uint32_t i = 0; i < bytes; ++i)
        p[i] = uint8_t(l.memoryOrder ? v >> (8 * (bytes - 1 - i)) : v >> (8 * i));
}

// A field of `size` bits widened to 8 by repeating its bits, or cut to its
// top bits.
uint32_t widen(uint32_t v, uint32_t size)
{
    return size >= 8 ? v >> (size - 8) : repeatBits(v, size, 8);
}

// An 8-bit component narrowed to a field of `size` bits (at most 8): the
// nearest of the field's values, as GL converts a component.
uint32_t narrow(uint32_t c, uint32_t size)
{
    const uint32_t top = (1u << size) - 1;
    return (c * top + 127) / 255;
}

uint32_t framePixelFrom(const PixelLayout& l, uint64_t host)
{
    uint32_t out = 0;
    for (uint32_t lane = 0; lane < 4; ++lane) {
        uint32_t c = lane == 3 ? 0xFF : 0;
        if ((l.lanes >> lane) & 1) {
            const uint32_t f = (l.placement >> (8 * lane)) & 0xFF, offset = f >> 3, size = (f & 7) + 1;
            if (offset + size <= l.bits)
                c = widen(uint32_t(host >> fieldShift(l, offset, size)) & ((1u << size) - 1), size);
        }
        out |= c << (8 * lane);
    }
    return out;
}

// A frame pixel in a host layout.  Reads narrow each component to the
// nearest field value; copies into texels keep its top bits, as the
// driver's texel conversions do.
enum class Narrowing { Nearest, TopBits };
uint64_t hostPixelFrom(const PixelLayout& l, uint32_t frame, uint32_t currentColor, Narrowing n)
{
    uint64_t out = 0;
    for (uint32_t lane = 0; lane < 4; ++lane) {
        const uint32_t f = (l.placement >> (8 * lane)) & 0xFF, offset = f >> 3, size = (f & 7) + 1;
        if (offset + size > l.bits)
            continue;
        const uint32_t c = (((l.lanes >> lane) & 1) ? frame : currentColor) >> (8 * lane) & 0xFF;
        const uint32_t field = lane == 3 && l.integerAlpha ? c & ((1u << std::min(size, 8u)) - 1)
                             : n == Narrowing::Nearest ? narrow(c, std::min(size, 8u))
                                                       : c >> (8 - std::min(size, 8u));
        out |= uint64_t(field) << fieldShift(l, offset, size);
    }
    return out;
}

// The luma-chroma rule of the 4:2:2 writes, in 16.16 fixed point.
uint32_t rgbOfLumaChroma(int32_t y, int32_t cb, int32_t cr)
{
    auto clamp = [](int32_t v) { return uint32_t(std::clamp(v >> 16, 0, 255)); };
    const uint32_t r = clamp(76283 * y + 104595 * cr - 14663286);
    const uint32_t g = clamp(76283 * y - 25690 * cb - 53280 * cr + 8925478);
    const uint32_t b = clamp(76283 * y + 132186 * cb - 18203279);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// The three fixed words of an image packet or frame: pitch and bit offset,
// place, signed size.
struct ImageFrame {
    uint32_t bitOffset, pitch;
    ScreenPoint first;
    int32_t width, rows;
};
ImageFrame imageFrame(const AdapterState* a, const uint32_t* fixed, uint32_t pitch)
{
    return {fixed[0] & 0x7FF, pitch, screenPoint(a, fixed[1], true), int16_t(fixed[2] >> 16),
            int16_t(fixed[2] & 0xFFFF)};
}

// Host row r of an image and the screen pixel its i-th pixel lands on.
ScreenPoint imagePixelAt(const ImageFrame& f, uint32_t r, uint32_t i)
{
    return {f.first.x + (f.width < 0 ? -int32_t(i) : int32_t(i)), f.first.y + (f.rows < 0 ? -int32_t(r) : int32_t(r))};
}

// The colours of one host row of 4:2:2 pairs, two pixels a pair.
void lumaChromaRow(const AdapterState* a, const uint8_t* row, uint32_t width, uint32_t* out)
{
    PixelLayout pair = pixelLayout(a, kPixelPlacementReg, false);
    pair.bits = 32;
    pair.lanes = 0xF;
    pair.memoryOrder = true;
    const bool chromaFirst = (a->regsE[kPixelFormatReg] & kFormatChromaFirst) != 0;
    for (uint32_t i = 0; i + 1 < width; i += 2) {
        const uint32_t lanes = framePixelFrom(pair, loadPixel(pair, row + size_t(i) * 2));
        const int32_t b = int32_t(lanes & 0xFF), g = int32_t((lanes >> 8) & 0xFF);
        const int32_t r = int32_t((lanes >> 16) & 0xFF), al = int32_t(lanes >> 24);
        const int32_t cb = chromaFirst ? b : g, cr = chromaFirst ? r : al;
        out[i] = rgbOfLumaChroma(chromaFirst ? g : b, cb, cr);
        out[i + 1] = rgbOfLumaChroma(chromaFirst ? al : r, cb, cr);
    }
}

}  // namespace

void imageWrite(Device* dev, const uint32_t* fixed, const std::function<const uint8_t*(uint32_t row)>& hostRow)
{
    AdapterState* a = adapterState(dev);
    a->placementArmed = 0;
    const uint32_t format = a->regsE[kPixelFormatReg];
    const PixelLayout l = pixelLayout(a, kPixelPlacementReg, false);
    const ImageFrame f = imageFrame(a, fixed, fixed[0] >> 11);
    const uint32_t width = uint32_t(std::abs(f.width)), rows = uint32_t(std::abs(f.rows));
    const bool bitmap = l.bits == 1, depths = (format & kDepthFormat) != 0, pairs = (format & kFormat422) != 0;
    if (!bitmap && (l.bits % 8 || l.bits == 0 || l.bits > 32 || !l.lanes || (pairs && l.bits != 16)))
        return;
    const FragmentOps ops = fragmentOps(dev, a);
    std::vector<uint32_t> converted(pairs ? width : 0);
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* row = hostRow(r);
        if (!row)
            return;
        if (pairs)
            lumaChromaRow(a, row, width, converted.data());
        for (uint32_t i = 0; i < width; ++i) {
            const ScreenPoint s = imagePixelAt(f, r, i);
            uint32_t color;
            if (bitmap) {
                const uint32_t bit = f.bitOffset + i;
                const bool set = (row[bit / 8] >> (7 - bit % 8)) & 1;
                if (!set && (format & kBitmapTransparent))
                    continue;
                color = a->regsE[set ? kCurrentColorReg : kBackgroundColorReg];
            } else if (pairs) {
                if (i + 1 == width && width % 2)
                    continue;  // half a pair
                color = converted[i];
            } else {
                color = framePixelFrom(l, loadPixel(l, row + size_t(i) * (l.bits / 8)));
            }
            if (a->imageTexture.active && !depths)
                color = textureImageFragment(a, color);
            const Fragment fragment =
                depths ? Fragment{a->raster.color, color, color >> 24} : Fragment{color, a->raster.depth, color >> 24};
            writeFragment(dev, ops, s.x, s.y, fragment);
        }
    }
}

void imageRead(Device* dev, const uint32_t* fixed, const std::function<uint8_t*(uint32_t row)>& hostRow)
{
    AdapterState* a = adapterState(dev);
    a->placementArmed = 0;
    const PixelLayout l =
        pixelLayout(a, kReadPlacementReg, a->regsE[kReadBufferSelectReg] == kDepthStencilBuffer);
    // The read frame: pitch in bits << 8 | start bit; rows counted up the
    // window when negative.
    const ImageFrame f = imageFrame(a, fixed, 0);
    const uint32_t width = uint32_t(std::abs(f.width)), rows = uint32_t(std::abs(f.rows));
    if (l.bits % 8 || l.bits == 0 || l.bits > 32)
        return;
    for (uint32_t r = 0; r < rows; ++r) {
        uint8_t* row = hostRow(r);
        for (uint32_t i = 0; i < width; ++i) {
            const ScreenPoint s = imagePixelAt(f, r, i);
            storePixel(l, row + size_t(i) * (l.bits / 8),
                       hostPixelFrom(l, readBufferPixel(dev, a, s.x, s.y), a->regsE[kCurrentColorReg],
                                     Narrowing::Nearest));
        }
    }
}

namespace {

// Lengths a packet may not have on this device, refused before its data is
// gathered: more fill rectangles than the frame buffer has pixels, or more
// image data than the frame buffer and texture memory hold.
std::string refuseLength(Device* dev, uint32_t header, const uint32_t* fixed, uint64_t payload)
{
    FrameBufferInfo fb = frameBufferInfo(dev);
    char msg[128];
    switch (header >> 28) {
    case 0x6:
        if (fixed[0] <= uint64_t(fb.width) * fb.height)
            return {};
        std::snprintf(msg, sizeof msg, "fill of %u rectangles, more than the frame buffer's %u pixels",
                      unsigned(fixed[0]), unsigned(fb.width * fb.height));
        return msg;
    case 0xB: {
        uint64_t room = uint64_t(fb.size) + region(dev, Region::TextureMemory).size;
        if (payload * 4 <= room)
            return {};
        std::snprintf(msg, sizeof msg, "image of %llu bytes, more than frame buffer and texture memory hold",
                      static_cast<unsigned long long>(payload * 4));
        return msg;
    }
    }
    return {};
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

// Texture memory as the texel moves see a level: row after row from its
// address, each row as wide as the level with its border.  The shape word
// carries the border flag in bit 28 and log2 of the interior width in bits
// 24-27.
struct LevelRows {
    uint32_t address;
    uint32_t levelWidth;
    uint32_t texel;  // bytes
};

uint32_t levelWidthOf(uint32_t shape) { return (1u << ((shape >> 24) & 0xF)) + 2 * ((shape >> 28) & 1); }
uint32_t levelHeightOf(uint32_t shape) { return (1u << ((shape >> 20) & 0xF)) + 2 * ((shape >> 28) & 1); }

// Moves rows texels wide from (x, y) of the level on; move(row, memory)
// copies one row.  A row outside texture memory is an error of the packet
// and ends the move.
template <class Move>
void moveTexelRows(Device* dev, AdapterState* a, uint32_t header, uint32_t where, const LevelRows& level,
                   int64_t x, int64_t y, uint32_t width, uint32_t rows, Move move)
{
    const uint32_t rowBytes = width * level.texel;
    for (uint32_t r = 0; r < rows; ++r) {
        const int64_t at = ((y + r) * level.levelWidth + x) * level.texel;
        uint8_t* memory = at < 0 || x < 0 ? nullptr : textureMemoryAt(dev, level.address + uint32_t(at), rowBytes);
        if (!memory) {
            adapterError(dev, ProtocolError::MalformedPacket, header, where, "texel row %u outside texture memory",
                         unsigned(r));
            return;
        }
        if (!move(r, memory))
            return;
    }
    bump(a->counters.bytesMoved, rows * rowBytes);
}

// A texel load (image packet or DMA frame of register 0x061 or 0x062):
// five fixed words (address word; x and y of the box less the border,
// signed; the shape word with log2 of the interior height in bits 20-23;
// row bytes << 11; width << 16 | rows), then the rows back to back (from
// the stream, or from host memory by the kernel's DMA).  The texel size is
// what the row bytes give.  A load of image pixels (the pixel zoom's) is
// the first transfer after the placement register took another word than
// the neutral 0x074787C7 (which the pixel paths leave in it after every
// load and read) with no read placement written since, as texture loads
// write one with their format words, when its pixels have the pixel
// format's size: its pixels are placed as an image write places them and
// stored as texels of four bytes R, G, B, A.  Every other load stores its
// bytes as they come.
template <class Source>
void loadTexels(Device* dev, AdapterState* a, uint32_t header, uint32_t where, const uint32_t* f, Source rowAt)
{
    const uint32_t border = (f[2] >> 28) & 1;
    const uint32_t width = f[4] >> 16, rows = f[4] & 0xFFFF, rowBytes = f[3] >> 11;
    const bool armed = a->placementArmed != 0;
    a->placementArmed = 0;
    if (!width || rowBytes % width)
        return;
    const PixelLayout l = pixelLayout(a, kPixelPlacementReg, false);
    const bool pixels = armed && l.bits == 8 * (rowBytes / width);
    const LevelRows level{f[0], levelWidthOf(f[2]), pixels ? 4 : rowBytes / width};
    const int64_t x = int16_t(f[1] >> 16) + int32_t(border), y = int16_t(f[1] & 0xFFFF) + int32_t(border);
    moveTexelRows(dev, a, header, where, level, x, y, width, rows, [&](uint32_t r, uint8_t* memory) {
        const uint8_t* row = rowAt(r);
        if (row && pixels) {
            for (uint32_t i = 0; i < width; ++i) {
                const uint32_t c = framePixelFrom(l, loadPixel(l, row + size_t(i) * (l.bits / 8)));
                const uint8_t texel[4] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)};
                std::memcpy(memory + 4 * i, texel, 4);
            }
        } else if (row) {
            std::memcpy(memory, row, rowBytes);
        }
        return row != nullptr;
    });
}

void loadTexelPacket(Device* dev, AdapterState* a, const kxdecode::Packet& p)
{
    if (p.count < 5)
        return;
    const uint32_t rowBytes = p.data[3] >> 11;
    const auto* data = reinterpret_cast<const uint8_t*>(p.data + 5);
    const uint64_t available = uint64_t(p.count - 5) * 4;
    loadTexels(dev, a, p.header, p.offset, p.data, [&](uint32_t r) {
        return uint64_t(r + 1) * rowBytes <= available ? data + size_t(r) * rowBytes : nullptr;
    });
}

// A copy from the frame buffer into a level (rectangle packet of register
// 0x041 to 0x043, the register's low bits the level's dimensions):
// address word; destination x << 16 | y in the level, border included; the
// shape word (destination z in its low bits); the window point of the first
// source pixel; width << 16 | rows, rows going up the window.  The texels
// are the read buffer's pixels in the layout the pixel-format register (bits of a texel) and the write
// placement (which field of the texel each frame-buffer lane goes to) give,
// in memory order; rows lie a level row apart.  A box reaching past the
// level is refused whole; pixels outside the frame buffer read as 0, as an
// image read has them.
void copyTexels(Device* dev, AdapterState* a, const kxdecode::Packet& p)
{
    if (p.count < 5)
        return;
    const uint32_t* f = p.data;
    PixelLayout layout = pixelLayout(a, kPixelPlacementReg, false);
    layout.memoryOrder = true;
    if (layout.bits % 8 || layout.bits == 0 || layout.bits > 32) {
        adapterError(dev, ProtocolError::MalformedPacket, p.header, p.offset,
                     "texture copy into texels of %u bits", unsigned(layout.bits));
        return;
    }
    const ScreenPoint first = screenPoint(a, f[3], true);
    const uint32_t x = f[1] >> 16, y = f[1] & 0xFFFF, width = f[4] >> 16, rows = f[4] & 0xFFFF;
    const uint32_t levelWidth = levelWidthOf(f[2]);
    const uint32_t levelHeight = (p.reg & 3) == 1 ? 1 : levelHeightOf(f[2]);
    if (uint64_t(x) + width > levelWidth || uint64_t(y) + rows > levelHeight) {
        adapterError(dev, ProtocolError::MalformedPacket, p.header, p.offset,
                     "texture copy of %ux%u at (%u, %u), past its %ux%u level", unsigned(width), unsigned(rows),
                     unsigned(x), unsigned(y), unsigned(levelWidth), unsigned(levelHeight));
        return;
    }
    const uint32_t texel = layout.bits / 8;
    const LevelRows level{f[0], levelWidth, texel};
    moveTexelRows(dev, a, p.header, p.offset, level, x, y, width, rows, [&](uint32_t r, uint8_t* memory) {
        for (uint32_t i = 0; i < width; ++i) {
            const uint32_t pixel = readBufferPixel(dev, a, first.x + int32_t(i), first.y - int32_t(r));
            storePixel(layout, memory + texel * i,
                       hostPixelFrom(layout, pixel, a->regsE[kCurrentColorReg], Narrowing::TopBits));
        }
        return true;
    });
}

// The textured rectangle: vertices 0 and 1 give the x edges and s, 0 and 3
// the y edges and t, in the adapter's window coordinates (x + 12288,
// 12288 - y with y lowered by one: the bottom row of the window has its
// centre at 0.5 below the bias).  Every pixel whose centre lies inside takes
// the texel of unit 0's level 0 nearest to its texture coordinates, the
// level's RGBA bytes as the colour of a fragment at the raster attributes'
// depth.  The model filters nothing: a linear filter samples as a nearest
// one.
void texturedRect(Device* dev, AdapterState* a, const kxdecode::Packet& p)
{
    bump(a->counters.images);
    auto f = [&](uint32_t vertex, uint32_t field) {
        float v;
        std::memcpy(&v, &p.data[1 + vertex * 5 + field], 4);
        return double(v);
    };
    constexpr double kBias = 12288.0;
    const double x0 = f(0, 0) - kBias, x1 = f(1, 0) - kBias, v0 = f(0, 1) - kBias, v1 = f(3, 1) - kBias;
    const double s0 = f(0, 2), s1 = f(1, 2), t0 = f(0, 3), t1 = f(3, 3);
    const uint32_t origin = a->regsE[kWindowOriginReg];
    const int32_t left = int32_t(origin >> 16), bottom = int32_t(origin & 0xffff);
    if (x0 == x1 || v0 == v1)
        return;
    const double xl = std::min(x0, x1), xr = std::max(x0, x1), vt = std::min(v0, v1), vb = std::max(v0, v1);
    const FragmentOps ops = fragmentOps(dev, a);
    for (int32_t row = int32_t(std::floor(vt)) - 1; row <= int32_t(std::ceil(vb)); ++row) {
        const double vc = row + 0.5;
        if (vc < vt || vc >= vb)
            continue;
        const double t = t0 + (vc - v0) / (v1 - v0) * (t1 - t0);
        for (int32_t col = int32_t(std::floor(xl)) - 1; col <= int32_t(std::ceil(xr)); ++col) {
            const double xc = col + 0.5;
            if (xc < xl || xc >= xr)
                continue;
            const double s = s0 + (xc - x0) / (x1 - x0) * (s1 - s0);
            const uint8_t* texel = unit0Texel(dev, a, s, t);
            // Row 0 of the adapter's coordinates is the window's bottom line.
            if (!texel)
                continue;
            const uint32_t color = uint32_t(texel[3]) << 24 | uint32_t(texel[0]) << 16 | uint32_t(texel[1]) << 8 | texel[2];
            writeFragment(dev, ops, left + col, bottom + row, Fragment{color, a->raster.depth, color >> 24});
        }
    }
}

void executePacket(Device* dev, const kxdecode::Packet& p)
{
    AdapterState* a = adapterState(dev);
    LocalState& l = local();
    logPacket(a, p);
    if (a->inPrimitive || a->parkedCount)
        switchPrimitive(dev, a, p);
    switch (p.kind) {
    case kxdecode::Kind::Control:
        if (checkRegister(dev, p)) {
            uint32_t m = nibbleMask(p.mask);
            a->regs1[p.reg] = (a->regs1[p.reg] & ~m) | (p.data[0] & m);
            bump(a->counters.registerWrites);
            // Unit 0 on again: the images' texture stage is over.
            if (p.reg == kUnit0ParametersReg && (a->regs1[p.reg] >> 28))
                a->imageTexture.active = 0;
        }
        break;
    case kxdecode::Kind::Register:
        if (!checkRegister(dev, p))
            break;
        if (p.reg == kBeginReg)
            beginPacket(dev, a, p);
        else if (p.reg == kEndReg)
            endPacket(dev, a, p);
        a->regs2[p.reg] = p.data[0];
        bump(a->counters.registerWrites);
        break;
    case kxdecode::Kind::RegisterBlock: {
        if (!checkRegister(dev, p))
            break;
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
        if (!checkRegister(dev, p))
            break;
        uint32_t k = 0;
        for (uint32_t bit = 0; bit < 16 && k < p.count; ++bit)
            if (p.mask & (1u << bit))
                a->banks8[p.reg][bit] = p.data[k++];
        bump(a->counters.registerWrites, k);
        break;
    }
    case kxdecode::Kind::StateRegister:
        if (!checkRegister(dev, p))
            break;
        if (p.reg == kFillSelectReg)
            a->fillPlanes = p.mask;
        if (p.reg == kPixelPlacementReg)
            a->placementArmed = ((a->regsE[p.reg] & ~nibbleMask(p.mask)) | (p.data[0] & nibbleMask(p.mask))) !=
                                kNeutralPlacement;
        else if (p.reg == kReadPlacementReg)
            a->placementArmed = 0;
        {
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
        else if (p.reg == kOcclusionArmReg)
            occlusionArm(p.data[0] & nibbleMask(p.mask));
        else if (p.reg == kOcclusionControlReg)
            occlusionControl(dev, a, p.data[0], nibbleMask(p.mask));
        break;
    case kxdecode::Kind::Fill:
        if (!checkRegister(dev, p))
            break;
        if (p.reg == kWindowFillReg)
            fillWindow(dev, a, p);
        else
            fillRectangles(dev, a, p);
        break;
    case kxdecode::Kind::Rectangle:
        if (!checkRegister(dev, p))
            break;
        if (p.reg == 0x000) {
            a->placementArmed = 0;
            blit(dev, a, p);
        } else if (p.reg >= kTextureCopyRegs[0] && p.reg <= kTextureCopyRegs[1]) {
            a->placementArmed = 0;
            copyTexels(dev, a, p);
        } else {
            // A DMA frame: the transfer itself comes with the kernel's
            // ClientDma request, or a read frame's image with read-backs
            // into queue buffers.
            a->lastFrame[0] = p.header;
            a->readBackOffset = 0;
            for (uint32_t i = 0; i < 16; ++i)
                a->lastFrame[1 + i] = i < p.count ? p.data[i] : 0;
        }
        break;
    case kxdecode::Kind::Image:
        if (!checkRegister(dev, p))
            break;
        bump(a->counters.images);
        if (p.reg == kTexelLoadRegs[0] || p.reg == kTexelLoadRegs[1]) {
            loadTexelPacket(dev, a, p);
        } else if (p.reg == kImageWriteReg && p.count >= 3) {
            const auto* rows = reinterpret_cast<const uint8_t*>(p.data + 3);
            const uint32_t pitch = p.data[0] >> 11;
            const uint64_t available = uint64_t(p.count - 3) * 4;
            imageWrite(dev, p.data, [&](uint32_t r) {
                return uint64_t(r + 1) * pitch <= available ? rows + size_t(r) * pitch : nullptr;
            });
            bump(a->counters.bytesMoved, p.count * 4);
        } else {
            bump(a->counters.bytesMoved, p.count * 4);
        }
        break;
    case kxdecode::Kind::VertexStream:
        vertexStream(dev, a, p);
        break;
    case kxdecode::Kind::Table:
        // The texture colour table is loaded whole: 256 entries, no more,
        // no fewer.
        if (!checkRegister(dev, p))
            break;
        if (p.count != kTextureColorTableEntries) {
            adapterError(dev, ProtocolError::MalformedPacket, p.header, p.offset,
                         "texture colour table of %u entries, not %u", unsigned(p.count),
                         unsigned(kTextureColorTableEntries));
            break;
        }
        if (p.reg == kTextureColorTableReg)
            std::memcpy(a->textureColorTable, p.data, sizeof a->textureColorTable);
        bump(a->counters.registerWrites, p.count);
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

// The live DMA or AGP allocation holding a bus address, and the 4096-byte
// buffer of it that the address lies in.
const DmaAllocation* allocationOf(Device* dev, uint32_t address, uint32_t& unitStart)
{
    KernelState* k = kernelState(dev);
    for (const DmaAllocation& d : k->dma) {
        if (!d.handle || address < d.handle || address >= d.handle + d.count * kDmaBufferSize)
            continue;
        unitStart = d.handle + (address - d.handle) / kDmaBufferSize * kDmaBufferSize;
        return &d;
    }
    return nullptr;
}

// What is wrong with a fetch of a buffer of this kernel type, or null.
// Queue buffers are the ordinary (type 0) or AGP (type 1) buffers of a
// queue, fetched whole from their start with the AGP bit telling which; a
// fence fetches the two-word end packet anywhere in a page of the DMA heap
// (type 2), with the bit of the queue it was sent through.  AGP chunks are
// command streams in heap pages or AGP memory, never in a queue's buffers.
const char* fetchFault(bool chunk, bool agpBit, uint32_t type, uint32_t length, bool atStart)
{
    if (chunk)
        return type == 0 ? "an AGP chunk from a queue buffer" : nullptr;
    if (type == 2)
        return length == kFenceBytes ? nullptr : "a queue fetch from a page of the DMA heap";
    if (agpBit != (type == 1))
        return agpBit ? "the AGP bit on an ordinary DMA buffer" : "an AGP buffer without the AGP bit";
    return atStart ? nullptr : "a queue fetch starting inside its buffer";
}

// A cheap checksum of a fetch's words, kept from its fetch word to its
// consumption.
uint32_t checksum(const Device* dev, uint32_t busAddress, uint32_t length)
{
    const uint8_t* p = dev->base + busAddress;
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < length; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

// The decoders' sinks, made once per device and again after a decoder was
// reset.
void installSinks(Device* dev)
{
    LocalState& l = local();
    if (l.sinkDevice == dev && l.fifo.sink.packet && l.buffers.sink.packet)
        return;
    l.sinkDevice = dev;
    auto refuse = [dev](uint32_t h, const uint32_t* fixed, uint64_t payload) {
        return refuseLength(dev, h, fixed, payload);
    };
    l.fifo.sink.packet = [dev](const kxdecode::Packet& p) {
        local().feedFromFifo = true;
        executePacket(dev, p);
        progress(dev, false);
    };
    l.fifo.sink.error = [dev](const kxdecode::Error& e) {
        adapterError(dev, ProtocolError::MalformedPacket, e.word, local().fifoIndex, "FIFO: %s", e.message.c_str());
    };
    l.fifo.sink.refuse = refuse;
    l.buffers.sink.packet = [dev](const kxdecode::Packet& p) { executePacket(dev, p); };
    l.buffers.sink.error = [dev](const kxdecode::Error& e) {
        adapterError(dev, ProtocolError::MalformedPacket, e.word, local().feedAddress + e.offset * 4, "%s",
                     e.message.c_str());
    };
    l.buffers.sink.refuse = refuse;
}

void parseBuffer(Device* dev, AdapterState* a, const InFlight& f)
{
    LocalState& l = local();
    // Another process parsed since this one last did: its decoder state is
    // stale.  A packet left open belongs to its client alone, and to the
    // locked run it was fetched in.
    if (a->parseOpen && (a->parseContext != f.hwContext || a->parsePid != pid() ||
                         l.buffersGeneration != a->parseGeneration)) {
        adapterError(dev, ProtocolError::MalformedPacket, 0, f.busAddress,
                     "packet of context %u left open, continued by context %u", unsigned(a->parseContext),
                     unsigned(f.hwContext));
        a->parseOpen = 0;
    } else if (a->parseOpen && a->parseEpoch != f.lockEpoch) {
        adapterError(dev, ProtocolError::LockedRun, 0, f.busAddress,
                     "packet of context %u left open, continued after the hardware lock was released",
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
    // A vertex stream that runs on into the next buffer breaks between
    // whole vertices: a vertex split across buffers means the writer lost
    // count of the format, and what follows would be read as commands.
    // AGP chunks are the exception: they are one stream in AGP memory that
    // the fetch cuts at page boundaries, wherever a vertex lies.
    const std::vector<uint32_t>& g = l.buffers.gathered;
    if (!f.agp && l.buffers.open && (l.buffers.openHeader >> 28) == 0xC && g.size() > 1) {
        const uint32_t dwords = uint32_t(std::popcount(g[0]));
        if (dwords == 0 || (g.size() - 1) % dwords != 0)
            adapterError(dev, ProtocolError::MalformedPacket, l.buffers.openHeader, f.busAddress,
                         "vertex stream of format 0x%08X broken off inside a vertex at a buffer's end",
                         unsigned(g[0]));
    }
    a->parseContext = f.hwContext;
    a->parsePid = pid();
    a->parseEpoch = f.lockEpoch;
    l.buffersGeneration = ++a->parseGeneration;
    if (a->parseOpen)
        watchLockRelease(dev);
}

void consume(Device* dev, AdapterState* a, const InFlight& f, bool held)
{
    if (held && checksum(dev, f.busAddress, f.length) != f.checksum)
        adapterError(dev, ProtocolError::BufferRewritten, 0, f.busAddress,
                     "buffer at 0x%08X rewritten after its fetch word and before the adapter consumed it",
                     unsigned(f.busAddress));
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

// A read-back into a queue buffer: the next bytes of the image the last
// read frame named, its rows back to back in the read placement's pixels,
// written at the bus address; then 15 in the buffer's status word at the
// first 32-byte boundary after them.
void readBack(Device* dev, AdapterState* a, uint32_t header, uint32_t busAddress)
{
    LocalState& l = local();
    const uint32_t length = (header & 0x0FFF) + 4;
    uint32_t unitStart = 0;
    const DmaAllocation* alloc = (busAddress & 3) ? nullptr : allocationOf(dev, busAddress, unitStart);
    if (!alloc || (header & 0xF000) != 0xF000) {
        adapterError(dev, ProtocolError::BadBusAddress, busAddress, l.fifoIndex,
                     "read-back of %u bytes into 0x%08X, which is no DMA buffer", unsigned(length),
                     unsigned(busAddress));
        return;
    }
    if (uint64_t(roundup32(busAddress + length)) + 4 > uint64_t(unitStart) + kDmaBufferSize) {
        adapterError(dev, ProtocolError::BufferOverrun, header, busAddress,
                     "read-back of %u bytes at 0x%08X leaves no room for the status word", unsigned(length),
                     unsigned(busAddress));
        return;
    }
    const PixelLayout layout = pixelLayout(a, kReadPlacementReg, false);
    const uint32_t* f = a->lastFrame + 1;
    const uint32_t width = uint32_t(std::abs(int16_t(f[2] >> 16))), rows = uint32_t(std::abs(int16_t(f[2] & 0xFFFF)));
    if (a->lastFrame[0] != kImageReadFrame || layout.bits % 8 || !layout.bits || layout.bits > 32) {
        adapterError(dev, ProtocolError::MalformedPacket, header, l.fifoIndex,
                     "read-back without a frame of a whole-byte image read");
        return;
    }
    const uint32_t rowBytes = width * layout.bits / 8;
    std::vector<uint8_t> image(size_t(rowBytes) * rows);
    imageRead(dev, f, [&](uint32_t r) { return image.data() + size_t(r) * rowBytes; });
    uint8_t* out = dev->base + busAddress;
    const uint32_t from = std::min<uint32_t>(a->readBackOffset, uint32_t(image.size()));
    const uint32_t n = std::min<uint32_t>(length, uint32_t(image.size()) - from);
    std::memcpy(out, image.data() + from, n);
    std::memset(out + n, 0, length - n);
    a->readBackOffset = from + n;
    bump(a->counters.bytesMoved, n);
    std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(dev->base + roundup32(busAddress + length)))
        .store(kReadBackDone, std::memory_order_release);
}

void fetch(Device* dev, AdapterState* a, uint32_t header, uint32_t busAddress)
{
    LocalState& l = local();
    uint32_t reg = (header >> 16) & 0xFFF, low = header & 0xFFFF;
    if (reg == kReadBackReg) {
        readBack(dev, a, header, busAddress);
        return;
    }
    bool chunk = reg == kFetchAgpReg;
    bool queueForm = reg == kFetchQueueReg || reg == kFetchQueueAgpReg;
    if ((!chunk && !queueForm) || (queueForm && (low & 0xF000) != 0xF000) || (chunk && (low & 0xF000) != 0)) {
        adapterError(dev, ProtocolError::MalformedPacket, header, l.fifoIndex, "unknown fetch word 0x%08X",
                     unsigned(header));
        return;
    }
    uint32_t length = (low & 0x0FFF) + 4;
    if (length % 4) {
        adapterError(dev, ProtocolError::FetchForm, header, l.fifoIndex,
                     "fetch of %u bytes, not a whole number of words", unsigned(length));
        return;
    }
    if (busAddress & 3) {
        adapterError(dev, ProtocolError::BadBusAddress, busAddress, l.fifoIndex,
                     "fetch from unaligned bus address 0x%08X", unsigned(busAddress));
        return;
    }
    uint32_t unitStart = 0;
    const DmaAllocation* alloc = allocationOf(dev, busAddress, unitStart);
    if (!alloc) {
        adapterError(dev, ProtocolError::BadBusAddress, busAddress, l.fifoIndex,
                     "fetch of %u bytes from 0x%08X, which is no DMA or AGP buffer", unsigned(length),
                     unsigned(busAddress));
        return;
    }
    if (const char* fault = fetchFault(chunk, reg == kFetchQueueAgpReg, alloc->type, length, busAddress == unitStart)) {
        adapterError(dev, ProtocolError::FetchForm, header, busAddress, "fetch word 0x%08X at 0x%08X: %s",
                     unsigned(header), unsigned(busAddress), fault);
        return;
    }
    // A fetch stays inside its 4096-byte buffer, and a queue buffer's status
    // word too.
    uint32_t unitEnd = unitStart + kDmaBufferSize;
    uint64_t end = queueForm ? uint64_t(roundup32(busAddress + length)) + 4 : uint64_t(busAddress) + length;
    if (end > unitEnd) {
        adapterError(dev, ProtocolError::BufferOverrun, header, busAddress,
                     "fetch of %u bytes at 0x%08X runs past its buffer's end at 0x%08X", unsigned(length),
                     unsigned(busAddress), unsigned(unitEnd));
        return;
    }
    InFlight f{busAddress, length, chunk ? 1u : 0u, l.feedContext, pid(), a->lockEpoch, 0};
    const Knobs& k = kernelState(dev)->knobs;
    if (k.hold || k.hang) {
        if (a->inFlightCount >= kMaxInFlight) {
            adapterError(dev, ProtocolError::FifoOverrun, header, busAddress, "more than %u fetches in flight",
                         unsigned(kMaxInFlight));
            return;
        }
        // Parsing waits, so whether this fetch leaves a packet open is not
        // known yet: watch for a release all the same.
        f.checksum = checksum(dev, busAddress, length);
        a->inFlight[a->inFlightCount++] = f;
        a->blocked = 1;
        watchLockRelease(dev);
        return;
    }
    consume(dev, a, f, false);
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
    } else if (a->fifoOpenPid && a->fifoOpenEpoch != a->lockEpoch) {
        adapterError(dev, ProtocolError::LockedRun, word, l.fifoIndex,
                     "FIFO packet left half written, continued after the hardware lock was released");
        a->fifoOpenPid = 0;
        l.fifo = kxdecode::Decoder{};
    }
    if (!a->fifoOpenPid && l.fifo.open)
        l.fifo = kxdecode::Decoder{};
    installSinks(dev);
    l.feedContext = hwContext;
    l.feedAddress = l.fifoIndex;
    l.feedFromFifo = true;
    bool wasOpen = a->fifoOpenPid != 0;
    kxdecode::feed(l.fifo, &word, 1);
    a->fifoOpenPid = l.fifo.open ? pid() : 0;
    if (a->fifoOpenPid && !wasOpen) {
        a->fifoOpenEpoch = a->lockEpoch;
        watchLockRelease(dev);
    }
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

void resetLocalDecoders()
{
    local().fifo = kxdecode::Decoder{};
    local().buffers = kxdecode::Decoder{};
}

// The control register is written directly, not through the FIFO: the
// adapter notices a reset at the next FIFO word and drops whatever it was
// doing.  Only the values of the reset sequence mean anything to it.
bool noticeReset(Device* dev, AdapterState* a)
{
    volatile uint32_t* control = apertureWord(dev, aperture::kControl);
    uint32_t value = *control;
    if (value == 0)
        return false;
    *control = 0;
    bool known = std::find(std::begin(kResetControlValues), std::end(kResetControlValues), value) !=
                     std::end(kResetControlValues) ||
                 (value == kResetOptionControlValue && *sharedWord(dev, sarea::kResetOption) != 0);
    if (!known) {
        adapterError(dev, ProtocolError::ControlValue, value, local().fifoIndex,
                     "control register written with 0x%08X, which no reset writes", unsigned(value));
        return false;
    }
    a->inFlightCount = 0;
    a->queued = 0;
    a->blocked = 0;
    a->fifoOpenPid = 0;
    a->parseOpen = 0;
    a->inPrimitive = 0;
    a->parkedCount = 0;
    a->resetWindow = 4;
    resetLocalDecoders();
    return true;
}

// The free count a writer may rely on: the FIFO's own, or with the fifoFree
// knob a count that starts at N after every store and grows by N with
// every read, so that waits for more room loop a while.
uint32_t answerFree(Device* dev, AdapterState* a)
{
    LocalState& l = local();
    const Knobs& k = kernelState(dev)->knobs;
    uint32_t free = freeEntries(a);
    if (k.hang) {
        // Frozen: the count the adapter showed when it stopped.
        uint32_t shown = *apertureWord(dev, aperture::kFifoFree);
        free = shown > aperture::kFifoFreeBias ? shown - aperture::kFifoFreeBias : 0;
    } else if (k.fifoFree) {
        l.shownFree = std::min(free, l.shownFree + k.fifoFree);
        free = l.shownFree;
    }
    l.creditKnown = true;
    l.credit = free;
    return free + aperture::kFifoFreeBias;
}

// A FIFO store counts against the free count its writer was last told.
// The word still runs (this FIFO drains at once); the overrun is reported
// once until the writer reads the count again.
void spendCredit(Device* dev, uint32_t word)
{
    LocalState& l = local();
    l.shownFree = 0;
    if (!l.creditKnown)
        return;
    if (l.credit == 0) {
        adapterError(dev, ProtocolError::FifoOverrun, word, l.fifoIndex,
                     "FIFO word 0x%08X beyond the free entries the last free-count read answered", unsigned(word));
        l.creditKnown = false;
        return;
    }
    --l.credit;
}

}  // namespace

// The rows of a client DMA go where its frame says: a texel load
// frame takes them from host memory into its level, a texel read frame
// (address word; x << 16 | y in the level, border included; the shape
// word; start bit | level row bits << 8; width << 16 | rows) writes them
// from its level into host memory, at the texel size its level row gives.
// Any other frame is an image the frame-buffer model does not keep.  One
// frame serves one transfer.
void adapterDmaFrame(Device* dev, const uint32_t* record)
{
    AdapterState* a = adapterState(dev);
    const uint32_t header = a->lastFrame[0], reg = (header >> 16) & 0xFFF;
    const uint32_t* f = a->lastFrame + 1;
    a->lastFrame[0] = 0;
    if (header >> 28 != 0xA)
        return;
    auto* host = reinterpret_cast<uint8_t*>(uintptr_t(record[11])) + record[13] / 8;
    const uint32_t pitch = record[12] / 8, kind = record[16] & 0xFF;
    if (kind == 32 && (reg == kTexelLoadRegs[0] || reg == kTexelLoadRegs[1])) {
        loadTexels(dev, a, header, 0, f,
                   [&](uint32_t r) -> const uint8_t* { return r < record[15] ? host + size_t(r) * pitch : nullptr; });
        return;
    }
    a->placementArmed = 0;
    if (kind != 50 || (reg != kTexelReadRegs[0] && reg != kTexelReadRegs[1]))
        return;
    const LevelRows level{f[0], levelWidthOf(f[2]), 0};
    const uint32_t width = f[4] >> 16, rows = std::min(f[4] & 0xFFFF, record[15]);
    if (!width || (f[3] >> 8) % (8 * level.levelWidth))
        return;
    LevelRows read = level;
    read.texel = (f[3] >> 8) / 8 / level.levelWidth;
    const uint32_t rowBytes = std::min(width * read.texel, record[14] / 8);
    moveTexelRows(dev, a, header, 0, read, f[1] >> 16, f[1] & 0xFFFF, width, rows, [&](uint32_t r, uint8_t* memory) {
        std::memcpy(host + size_t(r) * pitch, memory, rowBytes);
        return true;
    });
}

uint8_t* textureMemoryAt(Device* dev, uint32_t address, uint32_t bytes)
{
    const RegionInfo r = region(dev, Region::TextureMemory);
    const uint64_t bankBytes = r.size / 2;
    const uint64_t offset = address & 0x0FFFFFFFu;
    const uint64_t bank = (address >> 28) & 0x7;
    if (bank > 1 || offset + bytes > bankBytes)
        return nullptr;
    return regionBase(dev, Region::TextureMemory) + bank * bankBytes + offset;
}

void adapterSetOcclusionWord(uint32_t hwContext, volatile uint32_t* word)
{
    LocalState& l = local();
    for (auto& o : l.occlusion)
        if (o.hwContext == hwContext && o.word) {
            o.word = word;
            return;
        }
    for (auto& o : l.occlusion)
        if (!o.word) {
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

void adapterResetProcess()
{
    LocalState& l = local();
    resetLocalDecoders();
    l.sinkDevice = nullptr;
    l.creditKnown = false;
    l.credit = 0;
    l.shownFree = 0;
}

void adapterFifoWord(Device* dev, uint32_t word, uint32_t hwContext)
{
    AdapterState* a = adapterState(dev);
    TableLock engine(&a->engineLock);
    LocalState& l = local();
    l.fifoIndex = a->counters.fifoWords;
    bump(a->counters.fifoWords);
    noticeReset(dev, a);
    if (!hwContext) {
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
    spendCredit(dev, word);
    if (a->blocked || a->queued) {
        if (a->queued >= kFifoDepth) {
            adapterError(dev, ProtocolError::FifoOverrun, word, l.fifoIndex,
                         "FIFO word 0x%08X written with %u entries queued (depth %u)", unsigned(word),
                         unsigned(a->queued), unsigned(kFifoDepth));
            return;
        }
        a->queue[a->queued++] = QueuedWord{word, hwContext, pid()};
    } else {
        executeWord(dev, a, word, hwContext);
    }
    updateStatus(dev);
}

// A register read: no engine lock (the waits spin on it), like a load of
// the register racing the engine.
uint32_t adapterFifoFree(Device* dev)
{
    AdapterState* a = adapterState(dev);
    bump(a->counters.fifoFreeReads);
    return answerFree(dev, a);
}

void adapterLockReleased(Device* dev)
{
    bump(adapterState(dev)->lockEpoch);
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
        consume(dev, a, f, true);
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
    if (a->inPrimitive)
        adapterError(dev, ProtocolError::PrimitiveOrder, 0, 0, "Begin of context %u still open at the end",
                     unsigned(a->primitiveContext));
    for (uint32_t i = 0; i < a->parkedCount; ++i)
        adapterError(dev, ProtocolError::PrimitiveOrder, 0, 0, "Begin of context %u still open at the end",
                     unsigned(a->parked[i].context));
    a->inPrimitive = 0;
    a->parkedCount = 0;
    resetLocalDecoders();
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
    resetLocalDecoders();
    std::memset(const_cast<uint32_t*>(apertureWord(dev, aperture::kReadBack)), 0, kReadBackRegisters * 4);
    powerOnRegisters(dev);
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

}  // namespace kxsim
