// The adapter's status registers, direct FIFO writes, and the waits that
// watch for a hung adapter.
#pragma once

#include "core/shared_area.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace aperture {
inline constexpr uint32_t kFifoPort = 0x0000;
inline constexpr uint32_t kStatus = 0x1000;
inline constexpr uint32_t kControl = 0x1004;
inline constexpr uint32_t kFifoFree = 0x1030;   // free entries + 16
inline constexpr uint32_t kProgress = 0x1038;
inline constexpr uint32_t kWindowTable = 0x4100;  // 16 bytes per window-table entry
inline constexpr uint32_t kWindowEntryBytes = 16;
// Which buffer of window-table entry e is displayed: bit 0 of this word, or
// bit 3 of the second word for a window of an eight-bit drawable.
constexpr uint32_t windowDisplayed(uint32_t e)
{
    return 0x4108 + kWindowEntryBytes * e;
}
constexpr uint32_t eightBitWindowDisplayed(uint32_t e)
{
    return 0x430c + kWindowEntryBytes * e;
}
inline constexpr uint32_t kReadBack = 0x10000;  // + 4 * register
inline constexpr uint32_t kLog = 0x10c88;
inline constexpr uint32_t kMinimumSize = kLog + 4;

inline constexpr uint32_t kStatusDmaHalted = 0x10;
inline constexpr uint32_t kStatusFault = 0x10080;  // bus error or FIFO stall
inline constexpr uint32_t kStatusIdleMask = 0x1778b;
inline constexpr uint32_t kStatusIdle = 0xa;
inline constexpr uint32_t kStatusProgressMask = 0x700b;
inline constexpr uint32_t kFifoFreeBias = 16;
}  // namespace aperture

// Entry 0 of the window table serves every drawable without a hardware
// window id (31); window id n owns entry n + 1.
inline constexpr uint32_t kNoWindowId = 31;
constexpr uint32_t windowTableIndex(uint32_t windowId)
{
    return windowId == kNoWindowId ? 0 : windowId + 1;
}

// What a wait was waiting for, printed as LOG= in a hang report.  A queue
// buffer, a buffer's completion and a fence all wait for a fetch's
// completion word; the hardware lock waits for a lock request the kernel
// keeps failing; the occlusion queries wait for the adapter's result word.
enum StateCheckLog : int { kWaitFifoSpace = 1, kWaitIdle = 2, kWaitQueueBuffer = 3, kWaitHardwareLock = 4,
                          kWaitOcclusionResult = 5 };

// Register reads are plain loads of the mapped aperture.
inline uint32_t readRegister(const PipeInfo* pipe, uint32_t offset)
{
    return pipe->registers[offset / 4];
}
inline void writeRegister(PipeInfo* pipe, uint32_t offset, uint32_t value)
{
    pipe->registers[offset / 4] = value;
}

// The one place where the driver writes the FIFO port, and the one where it
// reads the FIFO free count (free entries + kFifoFreeBias); the adapter
// holds the writer to the count it last read.
void kxFifoWrite(volatile uint32_t* port, uint32_t word);
uint32_t kxFifoFree(const PipeInfo* pipe);
// Names the word the adapter writes the binding's occlusion results into;
// null, before the word's memory is freed, ends the reports.
void kxOcclusionResultWord(const PipeInfo* pipe, volatile uint32_t* word);

// Writes a group of words straight into the FIFO, once it has room for all
// of them (GetFifoSpace).  This is how the core programs the adapter outside
// the command buffers: window and clipping, the render-buffer select and
// fetches of a submission, the idle request, the reset and the swap's blit.
// Header words come from packets.h.
void kxFifoPut(PipeInfo* pipe, const uint32_t* words, uint32_t count);
inline void kxFifoPut(PipeInfo* pipe, std::initializer_list<uint32_t> words)
{
    kxFifoPut(pipe, words.begin(), uint32_t(words.size()));
}
template <size_t N>
inline void kxFifoPut(PipeInfo* pipe, const uint32_t (&words)[N])
{
    kxFifoPut(pipe, words, uint32_t(N));
}

// Spins this many register reads before asking StateCheck.
inline constexpr uint32_t kSpinBudget = 8000000;

void StateCheck(PipeInfo* pipe, int log);

// Every wait on the adapter: looks until done() holds; after budget
// fruitless looks it starts a hang observation and asks StateCheck on every
// further look, which ends the process once the adapter has made no
// progress for the time-out.
template <class Done>
void kxWaitWatched(PipeInfo* pipe, int log, uint32_t budget, Done done)
{
    for (uint32_t i = 0; i < budget; ++i)
        if (done())
            return;
    pipe->statusSnapshot = 0xffffffffu;
    while (!done())
        StateCheck(pipe, log);
}

void GetFifoSpace(PipeInfo* pipe, int n);
void WaitForChipIdle(PipeInfo* pipe);
void ResetAdapter(PipeInfo* pipe);

// The clock value that scales the time-out and reset waits, never 0.
uint32_t kxClockValue(const PipeInfo* pipe);
