/*
 * Turns environment variables and test calls into settings in a device's kernel state, and hands
 * back what the simulated adapter recorded as C++ values, plain text or JSON. The settings live in
 * one Knobs record, written by adapterProcessAttach from the environment and later by the setters.
 * Calls on the current device look it up through simDevice; without one, setters do nothing and
 * readers give zero, null or empty results. Readers of the packet, primitive, error and DMA logs
 * return copies cut to what the fixed-size logs hold. The report builders take a device, which may
 * be null, and share the list readers and the row table.
 */
#include "control/sim_control.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "adapter/adapter.h"
#include "decoder/packet_decoder.h"
#include "kernel/kernel.h"
#include "kernel/kernel_module.h"

namespace kxsim {

namespace {

// Ties a knob to its environment variable and, by pointer to member, to its word in Knobs, so that
// attaching, simSetKnob and simKnob work from the same table.
struct KnobRow {
    Knob knob;
    const char* env;
    uint32_t Knobs::*field;
};

constexpr KnobRow kKnobs[] = {
    {Knob::Hold, "KORVEX_SIM_HOLD", &Knobs::hold},
    {Knob::Hang, "KORVEX_SIM_HANG", &Knobs::hang},
    {Knob::BusError, "KORVEX_SIM_BUS_ERROR", &Knobs::busError},
    {Knob::FifoStall, "KORVEX_SIM_FIFO_STALL", &Knobs::fifoStall},
    {Knob::DmaNoHalt, "KORVEX_SIM_DMA_NO_HALT", &Knobs::dmaNoHalt},
    {Knob::BusyAfterReset, "KORVEX_SIM_BUSY_AFTER_RESET", &Knobs::busyAfterReset},
    {Knob::RequireAuth, "KORVEX_SIM_REQUIRE_AUTH", &Knobs::requireAuth},
    {Knob::StrictRegisters, "KORVEX_SIM_STRICT_REGISTERS", &Knobs::strictRegisters},
    {Knob::OcclusionFails, "KORVEX_SIM_OCCLUSION_FAILS", &Knobs::occlusionFails},
};

// A knob needs a row in kKnobs: one without falls through to the first row, and setting or reading
// it would act on hold.
const KnobRow& rowOf(Knob k)
{
    for (const KnobRow& r : kKnobs)
        if (r.knob == k)
            return r;
    return kKnobs[0];
}

struct ErrorName {
    ProtocolError code;
    const char* name;
};
// These names go into the error text and both reports, in the JSON as the value of "kind", so
// rewording one changes the output. A code without a row shows as "?".
constexpr ErrorName kErrorNames[] = {
    {ProtocolError::MalformedPacket, "malformed packet"},
    {ProtocolError::UnknownRegister, "unknown register"},
    {ProtocolError::FifoOverrun, "FIFO overrun"},
    {ProtocolError::WordWithoutLock, "word without the lock"},
    {ProtocolError::BufferOverrun, "buffer overrun"},
    {ProtocolError::StatusWordOverwritten, "status word written over"},
    {ProtocolError::BadBusAddress, "bad bus address"},
    {ProtocolError::PrimitiveOrder, "primitive order"},
    {ProtocolError::RegisterMask, "register mask"},
    {ProtocolError::FetchForm, "fetch form"},
    {ProtocolError::BufferRewritten, "buffer rewritten"},
    {ProtocolError::ControlValue, "control value"},
    {ProtocolError::LockedRun, "packet continued across an unlock"},
};

// Base 0 lets the prefix choose the base: "16" and "0x10" both give 16, while "010" is octal and
// gives 8. Text that doesn't start with a number gives 0.
uint32_t parseNumber(const char* s) { return uint32_t(std::strtoul(s, nullptr, 0)); }

}  // namespace

void adapterProcessAttach(Device* dev)
{
    adapterResetProcess();
    Knobs& k = kernelState(dev)->knobs;
    // An unset variable leaves the knob as it stands in the device. One set to 0, to nothing or to
    // text that is no number turns the knob off.
    for (const KnobRow& r : kKnobs)
        if (const char* v = std::getenv(r.env))
            k.*r.field = parseNumber(v) != 0;
    // The form is number[:errno[:count]]. "0x42:16:3" gives ioctl 0x42, errno 16 and count 3;
    // "0x42" alone gives errno 5 and count 0xffffffff. Parsing the errno moves end past it, so the
    // same test for a colon then finds the count.
    if (const char* v = std::getenv("KORVEX_SIM_FAIL_IOCTL")) {
        char* end = nullptr;
        uint32_t nr = uint32_t(std::strtoul(v, &end, 0));
        uint32_t err = end && *end == ':' ? uint32_t(std::strtoul(end + 1, &end, 0)) : 5;
        uint32_t count = end && *end == ':' ? uint32_t(std::strtoul(end + 1, nullptr, 0)) : 0xffffffffu;
        k.failErrno = err;
        k.failCount = count;
        k.failIoctl = nr;
    }
    if (const char* v = std::getenv("KORVEX_SIM_RETRACE_DELAY_US"))
        k.retraceDelayUs = parseNumber(v);
    if (const char* v = std::getenv("KORVEX_SIM_FIFO_FREE"))
        k.fifoFree = parseNumber(v);
    // A clock of 0, or text that is no number, is passed over and the shared clock word keeps its
    // value. simSetClock makes no such exception and stores 0 too.
    if (const char* v = std::getenv("KORVEX_SIM_CLOCK"))
        if (uint32_t c = parseNumber(v))
            *sharedWord(dev, sarea::kClock) = c;
    // Comes after the knobs are stored, as in simSetKnob, so that the update works from the new
    // values.
    adapterUpdateStatus(dev);
}

// Nothing is undone when a process leaves: knobs it set from its environment stay in the device's
// kernel state.
void adapterProcessDetach(Device*) {}

// A failed creation returns null before the environment or the module's current device is touched.
// On success the path replaces any earlier KORVEX_SIM_DEVICE, and child processes started
// afterwards inherit it.
Device* simCreateDevice(const char* path, const DeviceConfig& config)
{
    Device* dev = createDevice(path, config);
    if (!dev)
        return nullptr;
    setenv("KORVEX_SIM_DEVICE", path, 1);
    moduleUseDevice(dev, path);
    return dev;
}

// The module is told to let go of the device before it is detached; in the other order a call
// through simDevice could still be handed the detached device. A null path leaves the file in
// place. Otherwise unlink removes just the name, so a process that still has the file open or
// mapped keeps its contents.
void simDestroyDevice(Device* dev, const char* path)
{
    if (!dev)
        return;
    moduleUseDevice(nullptr, nullptr);
    detachDevice(dev);
    if (path)
        unlink(path);
}

Device* simDevice() { return moduleDevice(); }

void simSetKnob(Knob knob, bool on)
{
    Device* dev = simDevice();
    if (!dev)
        return;
    // The member access binds tighter than .*, so this reads as knobs.*(rowOf(knob).field). The
    // store is atomic and writes exactly 0 or 1.
    std::atomic_ref<uint32_t>(kernelState(dev)->knobs.*rowOf(knob).field).store(on ? 1 : 0);
    adapterUpdateStatus(dev);
}

// False means either that the knob is off or that there is no device.
bool simKnob(Knob knob)
{
    Device* dev = simDevice();
    return dev && kernelState(dev)->knobs.*rowOf(knob).field != 0;
}

void simFailIoctl(uint32_t nr, int err, uint32_t count)
{
    Device* dev = simDevice();
    if (!dev)
        return;
    Knobs& k = kernelState(dev)->knobs;
    k.failErrno = uint32_t(err);
    k.failCount = count;
    // A count of 0 stores ioctl number 0 whatever nr was passed, which is how a caller withdraws
    // an earlier request.
    k.failIoctl = count ? nr : 0;
}

void simSetRetraceDelay(uint32_t microseconds)
{
    if (Device* dev = simDevice())
        kernelState(dev)->knobs.retraceDelayUs = microseconds;
}

void simSetFifoFree(uint32_t entries)
{
    if (Device* dev = simDevice())
        std::atomic_ref<uint32_t>(kernelState(dev)->knobs.fifoFree).store(entries);
}

void simSetLockHook(void (*hook)(void* arg), void* arg)
{
    setLockHook(hook, arg);
}

void simSetClock(uint32_t clock)
{
    if (Device* dev = simDevice())
        *sharedWord(dev, sarea::kClock) = clock;
}

namespace {

// Looks the device up anew on each call, so readers follow a change of device. Null means there is
// none, and callers must test for it.
const AdapterState* adapter()
{
    Device* dev = simDevice();
    return dev ? adapterState(dev) : nullptr;
}

}  // namespace

void simSetOcclusionResultWord(uint32_t hwContext, volatile uint32_t* word)
{
    adapterSetOcclusionWord(hwContext, word);
}

uint32_t simRelease(uint32_t count)
{
    Device* dev = simDevice();
    return dev ? adapterRelease(dev, count) : 0;
}

uint32_t simInFlight()
{
    const AdapterState* a = adapter();
    return a ? a->inFlightCount : 0;
}

// The log is one run of words: a LogEntry, then its e.logged payload words, then the next entry.
// An entry at word n with 3 logged words has its payload at n + sizeof e / 4, and the next entry
// starts 3 words after that. The entry's count is handed on separately from the logged words, so
// index the vector by its own size and not by count.
std::vector<SimPacket> simPackets()
{
    std::vector<SimPacket> out;
    const AdapterState* a = adapter();
    if (!a)
        return out;
    uint32_t at = 0;
    // Stops at whichever comes first, the number of packets or the end of the used words, so no
    // entry is read from beyond logUsed.
    for (uint32_t i = 0; i < a->logPackets && at < a->logUsed; ++i) {
        LogEntry e;
        std::memcpy(&e, &a->log[at], sizeof e);
        at += sizeof e / 4;
        out.push_back(SimPacket{e.header, e.hwContext, e.fromFifo != 0, e.count,
                                std::vector<uint32_t>(a->log + at, a->log + at + e.logged)});
        at += e.logged;
    }
    return out;
}

// Type picks the register file: 0x1, 0x2 or 0xE. Another type, a register out of range or a
// missing device gives 0, which can't be told from a register that holds 0.
uint32_t simRegister(uint32_t type, uint32_t reg)
{
    Device* dev = simDevice();
    if (!dev || reg >= kRegisterSpace)
        return 0;
    const AdapterState* a = adapterState(dev);
    switch (type) {
    case 0x1: return a->regs1[reg];
    case 0x2: return a->regs2[reg];
    case 0xE: return a->regsE[reg];
    }
    return 0;
}

uint32_t simBankRegister(uint32_t type, uint32_t bank, uint32_t index)
{
    Device* dev = simDevice();
    if (!dev || bank >= kRegisterSpace || index >= kBankSize)
        return 0;
    AdapterState* a = adapterState(dev);
    if (type == 0x8)
        return a->banks8[bank][index];
    // Type 0x3 goes through bankRegister, the accessor the vertex model uses to fill in attribute
    // defaults, and not straight to banks3.
    return type == 0x3 ? bankRegister(a, bank, index) : 0;
}

std::vector<SimPrimitive> simPrimitives()
{
    std::vector<SimPrimitive> out;
    const AdapterState* a = adapter();
    if (!a)
        return out;
    // primitiveCount can be larger than the array, so it is clamped before it is used as a bound.
    uint32_t n = std::min(a->primitiveCount, kMaxPrimitives);
    for (uint32_t i = 0; i < n; ++i) {
        const PrimitiveRecord& p = a->primitives[i];
        SimPrimitive s{p.opcode, p.fromStream != 0, p.closed != 0, {}};
        // The vertex range is cut at the end of the vertex array: a primitive starting at
        // kMaxVertices - 2 with 5 vertices comes back with 2. The vector can therefore be shorter
        // than the recorded vertexCount.
        for (uint32_t v = p.firstVertex; v < p.firstVertex + p.vertexCount && v < kMaxVertices; ++v)
            s.vertices.push_back(a->vertices[v]);
        out.push_back(std::move(s));
    }
    return out;
}

Counters simCounters()
{
    const AdapterState* a = adapter();
    return a ? a->counters : Counters{};
}

namespace {

// The lists of one adapter's state (null: nothing recorded).
std::vector<VertexMaskCount> vertexMasksOf(const AdapterState* a)
{
    // Mask 0 marks a free slot. It can't be a real entry, because the vertex model counts a packet
    // only when its mask names a position register. A new mask that finds the table full isn't
    // entered and so is missing here.
    std::vector<VertexMaskCount> out;
    if (a)
        for (const VertexMaskCount& m : a->vertexMasks)
            if (m.mask)
                out.push_back(m);
    return out;
}

std::vector<SimError> errorsOf(const AdapterState* a)
{
    std::vector<SimError> out;
    if (!a)
        return out;
    // errorCount goes on past kMaxErrors while the records stop there; simErrorText gives the
    // difference as its last line.
    uint32_t n = std::min(a->errorCount, kMaxErrors);
    for (uint32_t i = 0; i < n; ++i) {
        const ErrorRecord& e = a->errors[i];
        out.push_back(SimError{ProtocolError(e.code), e.pid, e.word, e.where, std::string(e.text)});
    }
    return out;
}

}  // namespace

std::vector<VertexMaskCount> simVertexMasks() { return vertexMasksOf(adapter()); }

std::vector<SimError> simErrors() { return errorsOf(adapter()); }

const char* protocolErrorName(ProtocolError code)
{
    for (const ErrorName& e : kErrorNames)
        if (e.code == code)
            return e.name;
    return "?";
}

// Gives one line per kept error and an empty string when there are none, so a test can print it or
// compare it with "".
std::string simErrorText()
{
    std::string out;
    char line[64];
    for (const SimError& e : simErrors()) {
        std::snprintf(line, sizeof line, "%s (pid %u, word 0x%08X): ", protocolErrorName(e.code), unsigned(e.pid),
                      unsigned(e.word));
        out += line + e.text + "\n";
    }
    const AdapterState* a = adapter();
    // With kMaxErrors + 3 errors counted, the kept ones are listed and the last line reads "... 3
    // more".
    if (a && a->errorCount > kMaxErrors)
        out += "... " + std::to_string(a->errorCount - kMaxErrors) + " more\n";
    return out;
}

void simFinishStream()
{
    if (Device* dev = simDevice())
        adapterFinishStream(dev);
}

std::vector<DmaRecord> simDmaTransfers()
{
    std::vector<DmaRecord> out;
    const AdapterState* a = adapter();
    if (!a)
        return out;
    // logDma counts every transfer but stores a record only while there is room, so the list holds
    // the earliest ones. The checksum of a converting transfer is logged as 0.
    out.assign(a->dma, a->dma + std::min(a->dmaCount, kMaxDmaLog));
    return out;
}

uint32_t simIoctlCount(uint32_t nr)
{
    Device* dev = simDevice();
    return dev && nr < 256 ? kernelState(dev)->ioctlCount[nr] : 0;
}

// This is the live region, not a copy: it changes as the adapter draws, and the pointer must not
// outlive the device.
uint8_t* simFrameBuffer()
{
    Device* dev = simDevice();
    return dev ? regionBase(dev, Region::FrameBuffer) : nullptr;
}

// Returns a copy. An empty vector means no device, a range textureMemoryAt gave no pointer for, or
// a request for 0 bytes.
std::vector<uint8_t> simTextureMemory(uint32_t address, uint32_t bytes)
{
    Device* dev = simDevice();
    const uint8_t* at = dev ? textureMemoryAt(dev, address, bytes) : nullptr;
    return at ? std::vector<uint8_t>(at, at + bytes) : std::vector<uint8_t>{};
}

std::vector<uint32_t> simTextureColorTable()
{
    Device* dev = simDevice();
    if (!dev)
        return {};
    const AdapterState* a = adapterState(dev);
    return std::vector<uint32_t>(std::begin(a->textureColorTable), std::end(a->textureColorTable));
}

void simClear()
{
    if (Device* dev = simDevice())
        adapterClear(dev);
}

// --- the report ------------------------------------------------------------------

namespace {

struct ReportRow {
    const char* key;
    uint32_t Counters::*field;
};

// Row order is the order of the lines in the text report and of the members in the JSON, and the
// keys are the JSON names. A new counter needs a row here to show up in either.
constexpr ReportRow kReportRows[] = {
    {"fifo_words", &Counters::fifoWords},
    {"buffers_fetched", &Counters::buffersFetched},
    {"agp_chunks", &Counters::agpChunks},
    {"bytes_fetched", &Counters::bytesFetched},
    {"packets", &Counters::packets},
    {"register_writes", &Counters::registerWrites},
    {"vertices", &Counters::vertices},
    {"stray_vertices", &Counters::strayVertices},
    {"primitives", &Counters::primitives},
    {"incomplete_primitives", &Counters::incompletePrimitives},
    {"fills", &Counters::fills},
    {"blits", &Counters::blits},
    {"images", &Counters::images},
    {"dma_transfers", &Counters::dmaTransfers},
    {"bytes_moved", &Counters::bytesMoved},
    {"idle_requests", &Counters::idleRequests},
    {"resets", &Counters::resets},
    {"syncs", &Counters::syncs},
    {"occlusion_reports", &Counters::occlusionReports},
};

// Packet kinds by header type, named as the decoder names them.
const char* typeName(uint32_t type)
{
    // Indexed by header type, which must be below 16. Control stands at type 0x1 as a real kind
    // and fills the places that kValid marks false: 0x0, 0x5, 0x9, 0xD and 0xF. So 0xC gives the
    // vertex stream's name, while 0xD gives null and the reports print "?".
    static constexpr kxdecode::Kind kByType[16] = {
        kxdecode::Kind::Control,       kxdecode::Kind::Control,  kxdecode::Kind::Register,
        kxdecode::Kind::RegisterBlock, kxdecode::Kind::Fetch,    kxdecode::Kind::Control,
        kxdecode::Kind::Fill,          kxdecode::Kind::Table,    kxdecode::Kind::Block,
        kxdecode::Kind::Control,       kxdecode::Kind::Rectangle, kxdecode::Kind::Image,
        kxdecode::Kind::VertexStream,  kxdecode::Kind::Control,  kxdecode::Kind::StateRegister,
        kxdecode::Kind::Control,
    };
    static constexpr bool kValid[16] = {false, true, true, true, true, false, true, true,
                                        true,  false, true, true, true, false, true, false};
    return kValid[type] ? kxdecode::kindName(kByType[type]) : nullptr;
}

std::string jsonString(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (uint8_t(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(uint8_t(c)));
            out += buf;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

// A null device gives the full set of rows with zeros instead of an empty text.
std::string simReportText(const Device* dev)
{
    const AdapterState* a = dev ? adapterState(dev) : nullptr;
    const Counters c = a ? a->counters : Counters{};
    std::string out = "korvex simulated adapter report\n";
    char line[128];
    for (const ReportRow& r : kReportRows) {
        std::snprintf(line, sizeof line, "  %-16s %u\n", r.key, unsigned(c.*r.field));
        out += line;
    }
    out += "  packets by kind:\n";
    for (uint32_t t = 0; t < 16; ++t)
        if (c.packetsByType[t]) {
            std::snprintf(line, sizeof line, "    %-14s %u\n", typeName(t) ? typeName(t) : "?",
                          unsigned(c.packetsByType[t]));
            out += line;
        }
    std::vector<VertexMaskCount> masks = vertexMasksOf(a);
    if (!masks.empty())
        out += "  vertex packets by register mask:\n";
    for (const VertexMaskCount& m : masks) {
        std::snprintf(line, sizeof line, "    0x%04X         %u\n", unsigned(m.mask), unsigned(m.count));
        out += line;
    }
    std::vector<SimError> errors = errorsOf(a);
    // This is the number of kept records, at most kMaxErrors, and not the adapter's running
    // errorCount.
    std::snprintf(line, sizeof line, "  protocol errors  %zu\n", errors.size());
    out += line;
    for (const SimError& e : errors)
        out += std::string("    ") + protocolErrorName(e.code) + ": " + e.text + "\n";
    return out;
}

std::string simReportJson(const Device* dev)
{
    const AdapterState* a = dev ? adapterState(dev) : nullptr;
    const Counters c = a ? a->counters : Counters{};
    std::string out = "{";
    char buf[96];
    for (const ReportRow& r : kReportRows) {
        // The comma after every row needs no special case for the last one, because
        // packets_by_kind always follows. The lists further down can be empty, so they put the
        // comma in front and reset first before each list.
        std::snprintf(buf, sizeof buf, "\"%s\": %u, ", r.key, unsigned(c.*r.field));
        out += buf;
    }
    out += "\"packets_by_kind\": {";
    bool first = true;
    for (uint32_t t = 0; t < 16; ++t)
        if (c.packetsByType[t]) {
            std::snprintf(buf, sizeof buf, "%s\"%s\": %u", first ? "" : ", ", typeName(t) ? typeName(t) : "?",
                          unsigned(c.packetsByType[t]));
            out += buf;
            first = false;
        }
    out += "}, \"vertex_packets\": {";
    first = true;
    for (const VertexMaskCount& m : vertexMasksOf(a)) {
        std::snprintf(buf, sizeof buf, "%s\"0x%04X\": %u", first ? "" : ", ", unsigned(m.mask), unsigned(m.count));
        out += buf;
        first = false;
    }
    out += "}, \"protocol_errors\": [";
    first = true;
    for (const SimError& e : errorsOf(a)) {
        out += first ? "" : ", ";
        out += "{\"kind\": " + jsonString(protocolErrorName(e.code)) + ", \"pid\": " + std::to_string(e.pid) +
               ", \"word\": " + std::to_string(e.word) + ", \"where\": " + std::to_string(e.where) +
               ", \"text\": " + jsonString(e.text) + "}";
        first = false;
    }
    return out + "]}\n";
}

std::string simReportText() { return simReportText(simDevice()); }

std::string simReportJson() { return simReportJson(simDevice()); }

// A null path skips that report. The JSON goes first, and if writing it fails the text file isn't
// attempted.
bool simWriteReport(const Device* dev, const char* jsonPath, const char* textPath)
{
    auto write = [](const std::string& name, const std::string& text) {
        FILE* f = std::fopen(name.c_str(), "w");
        if (!f)
            return false;
        bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // fclose stands first so that the file is closed even after a short write. Its result
        // counts as well, since buffered data may reach the disk, and fail to, only at that point.
        return std::fclose(f) == 0 && ok;
    };
    return (!jsonPath || write(jsonPath, simReportJson(dev))) && (!textPath || write(textPath, simReportText(dev)));
}

}  // namespace kxsim
