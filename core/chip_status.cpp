#include "core/chip_status.h"

#include "core/screen.h"
#include "packets.h"

#include <cpuid.h>
#include <x86intrin.h>

#include <cstdio>
#include <cstdlib>

// The simulated adapter, when it is in the process, takes the FIFO words
// through this function and answers the FIFO free count through the other;
// on the real adapter both are absent, the words go to the mapped port and
// the count is a load of its register.
extern "C" void korvexSimPortWrite(volatile uint32_t* port, uint32_t word) __attribute__((weak));
extern "C" uint32_t korvexSimFifoFree(volatile uint32_t* registers) __attribute__((weak));
extern "C" void korvexSimOcclusionWord(uint32_t hwContext, volatile uint32_t* word) __attribute__((weak));

void kxFifoWrite(volatile uint32_t* port, uint32_t word)
{
    if (korvexSimPortWrite)
        korvexSimPortWrite(port, word);
    else
        *port = word;
}

uint32_t kxFifoFree(const PipeInfo* pipe)
{
    if (korvexSimFifoFree)
        return korvexSimFifoFree(pipe->registers);
    return readRegister(pipe, aperture::kFifoFree);
}

// The real adapter writes its occlusion results where the kernel module's
// binding of the context tells it; the simulated one is told here.
void kxOcclusionResultWord(const PipeInfo* pipe, volatile uint32_t* word)
{
    if (korvexSimOcclusionWord)
        korvexSimOcclusionWord(pipe->hwContext, word);
}

namespace {

// The time-stamp counter behind a serialising instruction, so that the read
// is not moved across the register reads it is compared with.
uint64_t timeStamp()
{
    unsigned a, b, c, d;
    __cpuid(0, a, b, c, d);
    return __rdtsc();
}

void busyWait(uint64_t ticks)
{
    uint64_t start = timeStamp();
    while (timeStamp() - start < ticks) {
    }
}

int freeEntries(const PipeInfo* pipe)
{
    return int(kxFifoFree(pipe)) - int(aperture::kFifoFreeBias);
}

bool chipIdle(const PipeInfo* pipe)
{
    return (readRegister(pipe, aperture::kStatus) & aperture::kStatusIdleMask) == aperture::kStatusIdle;
}

[[noreturn]] void endProcess()
{
    std::fflush(stdout);
    std::exit(1);
}

}  // namespace

namespace {

// The shared area of the binding: its HardwareLock word is the area's first
// word.
void* sharedAreaOf(const PipeInfo* pipe)
{
    if (pipe->hwLockWord)
        return const_cast<uint32_t*>(pipe->hwLockWord);
    return pipe->driScreen ? pipe->driScreen->sharedArea : nullptr;
}

}  // namespace

uint32_t kxClockValue(const PipeInfo* pipe)
{
    // A clock of 0 would make every time-out zero and end the process at
    // the first look; take the smallest clock instead.
    void* area = sharedAreaOf(pipe);
    uint32_t clock = area ? *sareaWord(area, sarea::kClock) : 0;
    return clock ? clock : 1;
}

// A first look, then the spin budget.
void GetFifoSpace(PipeInfo* pipe, int n)
{
    kxWaitWatched(pipe, kWaitFifoSpace, kSpinBudget + 1, [&] { return n <= freeEntries(pipe); });
}

void kxFifoPut(PipeInfo* pipe, const uint32_t* words, uint32_t count)
{
    GetFifoSpace(pipe, int(count));
    for (uint32_t i = 0; i < count; ++i)
        kxFifoWrite(pipe->registers, words[i]);
}

void WaitForChipIdle(PipeInfo* pipe)
{
    kxFifoPut(pipe, {kIdleRequestHeader, 3});
    kxWaitWatched(pipe, kWaitIdle, kSpinBudget + 1, [&] { return chipIdle(pipe); });
}

void StateCheck(PipeInfo* pipe, int log)
{
    if (pipe->statusSnapshot == 0xffffffffu) {
        if (pipe->timeout == 0)
            pipe->timeout = uint64_t(3000000) * kxClockValue(pipe);
        pipe->fifoSnapshot = 0xffffffffu;
        pipe->registerSnapshot = 0xffffffffu;
        pipe->logSnapshot = 0xffffffffu;
    }
    uint32_t s = readRegister(pipe, aperture::kStatus);
    if (s & aperture::kStatusFault) {
        std::printf("STATUS=0x%08X LOG=%d\n", s, log);
        std::printf("PCI error or fifo stalled\n");
        ResetAdapter(pipe);
        endProcess();
    }
    uint32_t fifoFree = kxFifoFree(pipe);
    uint32_t f = fifoFree > aperture::kFifoFreeBias ? fifoFree - aperture::kFifoFreeBias : 0;
    uint32_t p = readRegister(pipe, aperture::kProgress);
    uint32_t l = readRegister(pipe, aperture::kLog);
    uint64_t now = timeStamp();
    bool noProgress = f == pipe->fifoSnapshot && l == pipe->logSnapshot &&
                      ((pipe->statusSnapshot ^ s) & aperture::kStatusProgressMask) == 0 &&
                      p == pipe->registerSnapshot;
    if (noProgress) {
        if (now - pipe->timeStamp >= pipe->timeout) {
            std::printf("STATUS=0x%08X FIFO_FREE_SPACE=%d LOG=%d\n", s, int(f), log);
            std::printf("Adapter hung\n");
            ResetAdapter(pipe);
            endProcess();
        }
        return;
    }
    pipe->statusSnapshot = s;
    pipe->fifoSnapshot = f;
    pipe->registerSnapshot = p;
    pipe->logSnapshot = l;
    pipe->timeStamp = now;
}

void ResetAdapter(PipeInfo* pipe)
{
    uint64_t clock = kxClockValue(pipe);
    writeRegister(pipe, aperture::kControl, 0x40004);
    for (int i = 0; i < 10; ++i) {
        if (readRegister(pipe, aperture::kStatus) & aperture::kStatusDmaHalted)
            break;
        busyWait(10 * clock);
    }
    if (!(readRegister(pipe, aperture::kStatus) & aperture::kStatusDmaHalted)) {
        std::printf("DMA did not halt.\n");
        endProcess();
    }
    writeRegister(pipe, aperture::kControl, 0x80008);
    writeRegister(pipe, aperture::kControl, 0x100010);
    busyWait(100 * clock);
    writeRegister(pipe, aperture::kControl, 0x40000);
    writeRegister(pipe, aperture::kControl, 0x80000);
    void* area = sharedAreaOf(pipe);
    if (area && *sareaWord(area, sarea::kResetOption))
        writeRegister(pipe, aperture::kControl, 0x100000);
    if (!chipIdle(pipe)) {
        std::printf("Adapter is still busy.\n");
        endProcess();
    }
    // Room for the sync and the reset word together; each pair then finds
    // its room at once.
    GetFifoSpace(pipe, 4);
    kxFifoPut(pipe, {kSyncBeginHeader, 0});
    busyWait(40 * clock);
    kxFifoPut(pipe, {kResetHeader, 0});
    busyWait(40 * clock);
}
