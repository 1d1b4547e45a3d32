// FIFO-space and idle waits, hang detection and the adapter reset, against
// an adapter in plain memory.  The fatal paths run in a child process; what
// the child printed on standard output is compared whole.
#include <gtest/gtest.h>

#include "adapter_fixture.h"
#include "named_packets.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

namespace {

using fakeadapter::Adapter;
using fakeadapter::runInChild;

// Printed by the child at exit, after the driver's own report: the last
// control value and the FIFO packets of the wait and the reset, by name.
Adapter* dumped = nullptr;
void dumpAtExit()
{
    std::printf("control=0x%x fifo=", unsigned(dumped->reg(aperture::kControl)));
    for (const namedpackets::NamedPacket& p : namedpackets::namedWords(fakeadapter::fifo)) {
        std::ostringstream line;
        line << p;
        std::printf("%s;", line.str().c_str());
    }
    std::printf("\n");
}

TEST(ChipStatus, FifoSpaceAvailableReturnsAtOnce)
{
    Adapter a;
    a.reg(aperture::kFifoFree) = 16 + 8;
    GetFifoSpace(&a.pipe, 8);
    EXPECT_EQ(a.pipe.statusSnapshot, 0u);  // StateCheck never ran
    EXPECT_TRUE(fakeadapter::fifo.empty());
}

TEST(ChipStatus, WaitForChipIdleSendsIdleRequest)
{
    Adapter a;
    WaitForChipIdle(&a.pipe);
    EXPECT_EQ(namedpackets::namedWords(fakeadapter::fifo),
              (std::vector<namedpackets::NamedPacket>{{"idle request", 0x0001, {3}}}));
    EXPECT_EQ(a.pipe.statusSnapshot, 0u);
}

TEST(ChipStatus, StateCheckStartsObservationAndComputesTimeoutOnce)
{
    Adapter a;
    a.sarea(sarea::kClock) = 2000;  // time-out beyond 32 bits
    a.reg(aperture::kFifoFree) = 16 + 40;
    a.reg(aperture::kProgress) = 0x1234;
    a.reg(aperture::kLog) = 77;
    a.pipe.statusSnapshot = 0xffffffffu;
    StateCheck(&a.pipe, kWaitFifoSpace);
    EXPECT_EQ(a.pipe.timeout, 6000000000ull);
    EXPECT_EQ(a.pipe.statusSnapshot, aperture::kStatusIdle);
    EXPECT_EQ(a.pipe.fifoSnapshot, 40u);
    EXPECT_EQ(a.pipe.registerSnapshot, 0x1234u);
    EXPECT_EQ(a.pipe.logSnapshot, 77u);
    EXPECT_NE(a.pipe.timeStamp, 0u);
    // A second observation on the same record keeps the first time-out.
    a.sarea(sarea::kClock) = 5;
    a.pipe.statusSnapshot = 0xffffffffu;
    StateCheck(&a.pipe, kWaitFifoSpace);
    EXPECT_EQ(a.pipe.timeout, 6000000000ull);
}

TEST(ChipStatus, ClockZeroCountsAsSmallestClock)
{
    Adapter a;
    a.sarea(sarea::kClock) = 0;
    EXPECT_EQ(kxClockValue(&a.pipe), 1u);
    a.pipe.statusSnapshot = 0xffffffffu;
    StateCheck(&a.pipe, kWaitIdle);
    EXPECT_EQ(a.pipe.timeout, 3000000u);
}

TEST(ChipStatus, StatusBitsOutsideProgressMaskAreNotProgress)
{
    Adapter a;
    a.sarea(sarea::kClock) = 100000;  // a time-out this test never reaches
    a.pipe.statusSnapshot = 0xffffffffu;
    StateCheck(&a.pipe, kWaitIdle);
    uint64_t stamp = a.pipe.timeStamp;
    a.reg(aperture::kStatus) = aperture::kStatusIdle | 0x100;  // not in 0x700b
    StateCheck(&a.pipe, kWaitIdle);
    EXPECT_EQ(a.pipe.timeStamp, stamp);
    a.reg(aperture::kStatus) = aperture::kStatusIdle | 0x1000;  // in 0x700b
    StateCheck(&a.pipe, kWaitIdle);
    EXPECT_GT(a.pipe.timeStamp, stamp);
}

// The fatal paths: adapter state, the wait, and the whole standard output.
struct FatalCase {
    const char* name;
    uint32_t status;
    uint32_t fifoFree;
    uint32_t resetOption;
    int wait;  // 1 FIFO space for 8 entries, 2 idle
    const char* output;
};

std::ostream& operator<<(std::ostream& os, const FatalCase& c)
{
    return os << c.name;
}

const FatalCase kFatalCases[] = {
    // A fault is reported without a time-out; the reset then finds DMA running.
    {"BusErrorDuringFifoWait", 0x80, 16, 0, 1,
     "STATUS=0x00000080 LOG=1\nPCI error or fifo stalled\nDMA did not halt.\ncontrol=0x40004 fifo=\n"},
    {"FifoStallDuringIdleWait", 0x10000, 16 + 64, 0, 2,
     "STATUS=0x00010000 LOG=2\nPCI error or fifo stalled\nDMA did not halt.\ncontrol=0x40004 fifo=idle request/0001: 3;\n"},
    // DMA halts, but the fault keeps the adapter busy after the reset.
    {"FaultThenStillBusy", 0x90, 16, 0, 1,
     "STATUS=0x00000090 LOG=1\nPCI error or fifo stalled\nAdapter is still busy.\ncontrol=0x80000 fifo=\n"},
    {"FaultThenStillBusyWithResetOption", 0x90, 16, 1, 1,
     "STATUS=0x00000090 LOG=1\nPCI error or fifo stalled\nAdapter is still busy.\ncontrol=0x100000 fifo=\n"},
    // No progress: the FIFO free register below 16 reads as 0 free entries.
    {"HungFifoWaitNoHalt", 0xa, 10, 0, 1,
     "STATUS=0x0000000A FIFO_FREE_SPACE=0 LOG=1\nAdapter hung\nDMA did not halt.\ncontrol=0x40004 fifo=\n"},
    // Halted and idle: the reset completes and sends its FIFO words.
    {"HungFifoWaitResetCompletes", 0x1a, 16 + 5, 0, 1,
     "STATUS=0x0000001A FIFO_FREE_SPACE=5 LOG=1\nAdapter hung\n"
     "control=0x80000 fifo=sync begin/00FF: 0;reset/0001: 0;\n"},
    {"HungIdleWaitStillBusy", 0x1b, 16 + 64, 0, 2,
     "STATUS=0x0000001B FIFO_FREE_SPACE=64 LOG=2\nAdapter hung\nAdapter is still busy.\n"
     "control=0x80000 fifo=idle request/0001: 3;\n"},
};

class ChipStatusFatal : public ::testing::TestWithParam<FatalCase> {};

TEST_P(ChipStatusFatal, ReportsResetsAndExits)
{
    const FatalCase& c = GetParam();
    Adapter a;
    a.reg(aperture::kStatus) = c.status;
    a.reg(aperture::kFifoFree) = c.fifoFree;
    a.sarea(sarea::kResetOption) = c.resetOption;
    auto result = runInChild([&] {
        dumped = &a;
        std::atexit(dumpAtExit);
        if (c.wait == 1)
            GetFifoSpace(&a.pipe, 8);
        else
            WaitForChipIdle(&a.pipe);
    });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, c.output);
}

INSTANTIATE_TEST_SUITE_P(ChipStatus, ChipStatusFatal, ::testing::ValuesIn(kFatalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An adapter that keeps moving never times out, however long the wait.
TEST(ChipStatus, ProgressOnEveryLookNeverTimesOut)
{
    Adapter a;
    a.reg(aperture::kFifoFree) = 16;
    // A time-out of about a tenth of a second: the moving adapter outlives
    // several, and a descheduled thread does not look like a hang.
    a.sarea(sarea::kClock) = 100;
    auto result = runInChild([&] {
        std::atomic<bool> stop{false};
        std::thread adapter([&] {
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            volatile uint32_t* progress = &a.aperture[aperture::kProgress / 4];
            while (std::chrono::steady_clock::now() < until)
                *progress = *progress + 1;
            a.aperture[aperture::kFifoFree / 4] = 16 + 64;
            while (!stop) {
            }
        });
        GetFifoSpace(&a.pipe, 8);
        stop = true;
        adapter.join();
        std::printf("done\n");
    });
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.output, "done\n");
}

// The time-out runs in 64-bit time-stamp ticks from the last progress:
// 3,000,000 ticks a clock unit, so a clock of 2000 gives 6,000,000,000
// ticks, beyond 32 bits.  The wait is pretended to have made no progress
// for `since` ticks; a 32-bit comparison would report the first case.
struct TimeoutCase {
    const char* name;
    uint32_t clock;
    uint64_t since;
    bool fires;
};

class HangTimeout : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(HangTimeout, FiresOnceTheSixtyFourBitDifferenceReachesIt)
{
    const TimeoutCase& c = GetParam();
    Adapter a;
    a.sarea(sarea::kClock) = c.clock;
    auto result = runInChild([&] {
        a.pipe.statusSnapshot = 0xffffffffu;
        StateCheck(&a.pipe, kWaitIdle);  // starts the observation
        a.pipe.timeStamp -= c.since;
        StateCheck(&a.pipe, kWaitIdle);  // nothing moved since
        std::printf("still waiting\n");
    });
    if (c.fires) {
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.output, "STATUS=0x0000000A FIFO_FREE_SPACE=256 LOG=2\nAdapter hung\nDMA did not halt.\n");
    } else {
        EXPECT_EQ(result.exitCode, -1);
        EXPECT_EQ(result.output, "still waiting\n");
    }
}

INSTANTIATE_TEST_SUITE_P(ChipStatus, HangTimeout,
                         ::testing::Values(TimeoutCase{"clock2000After4e9Ticks", 2000, 4000000000ull, false},
                                           TimeoutCase{"clock2000After6e9Ticks", 2000, 6000000000ull, true},
                                           TimeoutCase{"clock1After3e6Ticks", 1, 3000000ull, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
