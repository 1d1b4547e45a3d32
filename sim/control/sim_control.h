// Control of the simulated adapter from tests, in the test's own process.
//
// The functions live in libkorvexsim.so, so a test links that library (ahead
// of the C library, which makes it the kernel module of the process too).
// They act on the device the kernel module answers for: the file named by
// KORVEX_SIM_DEVICE, or the one simCreateDevice made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/device_state.h"

namespace kxsim {

// Creates a device file at path, points KORVEX_SIM_DEVICE at it and makes
// the kernel module of this process answer for it.  Null on failure.
Device* simCreateDevice(const char* path, const DeviceConfig& config = {});
// Makes the kernel module forget the device simCreateDevice made, unmaps
// it and removes the file.
void simDestroyDevice(Device* dev, const char* path);
// The device the kernel module answers for (attaching from
// KORVEX_SIM_DEVICE when needed), or null.
Device* simDevice();

// Knobs.  Each is also read from the environment when a process attaches:
//   KORVEX_SIM_HOLD, KORVEX_SIM_HANG, KORVEX_SIM_BUS_ERROR,
//   KORVEX_SIM_FIFO_STALL, KORVEX_SIM_DMA_NO_HALT,
//   KORVEX_SIM_BUSY_AFTER_RESET, KORVEX_SIM_REQUIRE_AUTH,
//   KORVEX_SIM_STRICT_REGISTERS, KORVEX_SIM_OCCLUSION_FAILS (0 or 1),
//   KORVEX_SIM_FAIL_IOCTL=nr:errno[:count] (nr in hex or decimal),
//   KORVEX_SIM_RETRACE_DELAY_US, KORVEX_SIM_CLOCK, KORVEX_SIM_FIFO_FREE.
enum class Knob : uint32_t {
    Hold,             // fetched queue buffers stay in flight until simRelease
    Hang,             // progress frozen: fetches never complete, progress and LOG stand still
    BusError,         // STATUS shows 0x80
    FifoStall,        // STATUS shows 0x10000
    DmaNoHalt,        // STATUS bit 4 (DMA halted) never rises
    BusyAfterReset,   // STATUS stays busy, also after a reset
    RequireAuth,      // adapter requests need an authenticated descriptor
    StrictRegisters,  // registers the decoder does not name are protocol errors
    OcclusionFails,   // occlusion results say no fragment passed (else every test passes)
};
void simSetKnob(Knob knob, bool on);
bool simKnob(Knob knob);
// Fails request number nr with err, count times (0xffffffff: every time; 0:
// stop failing).
void simFailIoctl(uint32_t nr, int err, uint32_t count = 1);
void simSetRetraceDelay(uint32_t microseconds);
// A busy FIFO: after every store the free count a reader is told starts at
// entries and grows by entries with every read (0: the FIFO's own count),
// so that the driver's waits for room loop.
void simSetFifoFree(uint32_t entries);
// The clock value in the SharedArea (scales the driver's time-outs).
void simSetClock(uint32_t clock);

// Test hook: runs in this process inside every LockHardware request, before
// the lock is granted, as if the window system changed something while the
// client waited for the lock.  Null removes it.
void simSetLockHook(void (*hook)(void* arg), void* arg);

// Occlusion results.  The adapter writes a context's results into a word of
// the client's memory; the driver names that word at the adapter port when
// a context is first bound, and a test that drives a context without
// binding it names it here, in the process that submits for that context.
// Arming slot s (state register 0x11, bit 2s + 1) forgets its old result;
// an occlusion control (state register 0x12) acts on the nibbles it writes:
// a start (bit 25) or stop (bit 24) ends the counting slot, a report (bit
// 28) then writes every result since the slots were armed (bit 2s + 1
// reported, bit 2s when a primitive was drawn while slot s counted and
// KORVEX_SIM_OCCLUSION_FAILS is off), and a start counts in the slot of the
// low nibble.  A null word forgets the context's word.
void simSetOcclusionResultWord(uint32_t hwContext, volatile uint32_t* word);

// Hold mode: consumes up to count fetches in flight; returns how many.
uint32_t simRelease(uint32_t count = 0xffffffffu);
uint32_t simInFlight();

// What the adapter received.
struct SimPacket {
    uint32_t header;
    uint32_t hwContext;
    bool fromFifo;
    uint32_t count;               // data words of the packet
    std::vector<uint32_t> data;   // those kept in the log (all, unless the log overflowed)
};
std::vector<SimPacket> simPackets();
// Register files: types 1, 2 and 0xE by register; types 3 and 8 by bank
// and register of the bank (the VertexBank's attribute registers read the
// attribute banks).
uint32_t simRegister(uint32_t type, uint32_t reg);
uint32_t simBankRegister(uint32_t type, uint32_t bank, uint32_t index);

struct SimPrimitive {
    uint32_t opcode;
    bool fromStream;
    bool closed;
    std::vector<VertexRecord> vertices;
};
std::vector<SimPrimitive> simPrimitives();
Counters simCounters();
// VertexBank packets that carried a position, by register mask.
std::vector<VertexMaskCount> simVertexMasks();

struct SimError {
    ProtocolError code;
    uint32_t pid, word, where;
    std::string text;
};
std::vector<SimError> simErrors();
const char* protocolErrorName(ProtocolError code);
// One line per error, for test failure messages.
std::string simErrorText();
// Reports an open packet left at the end of the stream as an error.
void simFinishStream();

// Client DMA transfers the kernel performed (the 17-word records).
std::vector<DmaRecord> simDmaTransfers();
uint32_t simIoctlCount(uint32_t nr);

// The frame buffer as the adapter keeps it.
uint8_t* simFrameBuffer();
// bytes of texture memory from a texture-unit address (bank << 28 |
// offset); empty when they lie outside a bank.
std::vector<uint8_t> simTextureMemory(uint32_t address, uint32_t bytes);
// The 256 entries of the texture colour table the adapter last loaded.
std::vector<uint32_t> simTextureColorTable();

// Forgets registers, logs, counters and errors; knobs stay.
void simClear();

// The summary: counts by packet kind, vertices, primitives, register writes,
// bytes moved and protocol errors, as text or JSON: of the device the kernel
// module answers for, or of any device a process attached (the runner's
// report of a program that has ended, however it ended).
std::string simReportText();
std::string simReportJson();
std::string simReportText(const Device* dev);
std::string simReportJson(const Device* dev);
// Writes the JSON and the text report of dev (a null path skips its form).
bool simWriteReport(const Device* dev, const char* jsonPath, const char* textPath);

}  // namespace kxsim
