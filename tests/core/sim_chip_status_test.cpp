// Hang detection on the simulated adapter: its fault knobs and a small
// clock drive the waits into each of their endings.  Every scenario runs in
// a child that opens the device as a client, takes the hardware lock and
// waits; the parent reads what the adapter received.
#include <gtest/gtest.h>

#include "control/sim_fixture.h"
#include "sim/sim_client.h"

#include "child_process.h"
#include "core/chip_status.h"
#include "named_packets.h"
#include "packets.h"

#include <regex>
#include <type_traits>

namespace {

using fakeadapter::runInChild;
using kxsim::Knob;

class SimChipStatus : public kxsim::SimDeviceTest {
protected:
    void SetUp() override
    {
        kxsim::SimDeviceTest::SetUp();
        kxsim::simSetClock(1);
    }
    void TearDown() override
    {
        for (Knob k : {Knob::BusError, Knob::FifoStall, Knob::DmaNoHalt, Knob::BusyAfterReset, Knob::Hang, Knob::Hold})
            kxsim::simSetKnob(k, false);
        kxsim::simSetFifoFree(0);
        kxsim::SimDeviceTest::TearDown();
    }

    // In the child: a client with the hardware lock and a binding record
    // on it, handed to the scenario.
    template <class F>
    static void asLockedClient(F scenario)
    {
        kxsim::test::Client c;
        if (!c.open()) {
            std::printf("client failed\n");
            return;
        }
        PipeInfo pipe{};
        pipe.fd = c.fd;
        pipe.hwContext = c.ctx;
        pipe.registers = c.port;
        pipe.hwLockWord = c.sarea;
        takeHardwareLock(c.fd, pipe.hwLockWord, c.ctx);
        if constexpr (std::is_invocable_v<F, PipeInfo*>)
            scenario(&pipe);
        else
            scenario(&pipe, c);
        releaseHardwareLock(c.fd, pipe.hwLockWord, c.ctx);
    }

    static std::vector<namedpackets::NamedPacket> fifoPackets()
    {
        return namedpackets::namedLog(kxsim::simPackets(), true);
    }
};

TEST_F(SimChipStatus, IdleWaitOnHealthyAdapterReturns)
{
    auto r = runInChild([] { asLockedClient([](PipeInfo* p) { WaitForChipIdle(p); }); });
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(fifoPackets(), (std::vector<namedpackets::NamedPacket>{{"idle request", 0x0001, {3}}}));
}

// The driver reads the FIFO free count through the adapter's port, which
// holds its stores to the count it answered (the fixture fails on any
// overrun).  With a busy FIFO (N free entries after a store, N more with
// every read) a group of words waits in the driver's loop for room: the
// idle request's 2 words take ceil(2 / N) reads, a group of 40 words
// ceil(40 / N).
struct BusyFifoCase {
    const char* name;
    uint32_t entries;  // 0: the FIFO's own count
    uint32_t reads;
};

class SimBusyFifo : public SimChipStatus, public ::testing::WithParamInterface<BusyFifoCase> {};

TEST_P(SimBusyFifo, GroupsWaitInTheDriverForTheRoomTheyNeed)
{
    kxsim::simSetFifoFree(GetParam().entries);
    auto r = runInChild([] {
        asLockedClient([](PipeInfo* p) {
            WaitForChipIdle(p);
            uint32_t group[40];
            for (uint32_t i = 0; i < 40; i += 2) {
                group[i] = kDrawSelectHeader;
                group[i + 1] = i % 4 ? kSelectSecond : kSelectFirst;
            }
            kxFifoPut(p, group);
        });
    });
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(kxsim::simCounters().fifoFreeReads, GetParam().reads);
    EXPECT_EQ(fifoPackets().size(), 21u) << "the idle request and 20 selects";
}

INSTANTIATE_TEST_SUITE_P(Sim, SimBusyFifo,
                         ::testing::Values(BusyFifoCase{"FifoOfItsOwn", 0, 2}, BusyFifoCase{"OneEntryAtATime", 1, 42},
                                           BusyFifoCase{"ThreeAtATime", 3, 15}, BusyFifoCase{"AllAtOnce", 64, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SimFatalCase {
    const char* name;
    std::vector<Knob> knobs;
    int wait;                 // 1: room for more entries than the FIFO has; 2: idle
    const char* pattern;      // the child's whole standard output
    bool resetCompletes;
};

std::ostream& operator<<(std::ostream& os, const SimFatalCase& c)
{
    return os << c.name;
}

const SimFatalCase kSimFatalCases[] = {
    {"BusErrorDuringIdleWait", {Knob::BusError}, 2,
     "STATUS=0x000000[0-9A-F]{2} LOG=2\nPCI error or fifo stalled\nAdapter is still busy\\.\n", false},
    {"FifoStallDuringFifoWait", {Knob::FifoStall}, 1,
     "STATUS=0x0001[0-9A-F]{4} LOG=1\nPCI error or fifo stalled\nAdapter is still busy\\.\n", false},
    {"StuckBusyAdapterHangs", {Knob::BusyAfterReset}, 2,
     "STATUS=0x[0-9A-F]{8} FIFO_FREE_SPACE=[0-9]+ LOG=2\nAdapter hung\nAdapter is still busy\\.\n", false},
    {"DmaThatWillNotHalt", {Knob::BusyAfterReset, Knob::DmaNoHalt}, 2,
     "STATUS=0x[0-9A-F]{8} FIFO_FREE_SPACE=[0-9]+ LOG=2\nAdapter hung\nDMA did not halt\\.\n", false},
    // The FIFO never gets that much room: a hang, and a reset that completes.
    {"FifoNeverFreeResetCompletes", {}, 1, "STATUS=0x0000001A FIFO_FREE_SPACE=[0-9]+ LOG=1\nAdapter hung\n", true},
};

class SimChipStatusFatal : public SimChipStatus, public ::testing::WithParamInterface<SimFatalCase> {};

TEST_P(SimChipStatusFatal, ReportsResetsAndExits)
{
    const SimFatalCase& c = GetParam();
    for (Knob k : c.knobs)
        kxsim::simSetKnob(k, true);
    auto r = runInChild([&] {
        if (c.wait == 1)
            asLockedClient([](PipeInfo* p) { GetFifoSpace(p, 1 << 20); });
        else
            asLockedClient([](PipeInfo* p) { WaitForChipIdle(p); });
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(std::regex_match(r.output, std::regex(c.pattern))) << r.output;
    // A reset that completes ends with the sync and the reset word.
    std::vector<namedpackets::NamedPacket> sent = fifoPackets();
    bool resetWords = sent.size() >= 2 && sent[sent.size() - 2].name == "sync begin" && sent.back().name == "reset";
    EXPECT_EQ(resetWords, c.resetCompletes);
}

INSTANTIATE_TEST_SUITE_P(Sim, SimChipStatusFatal, ::testing::ValuesIn(kSimFatalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An adapter that hangs with work in hand: a fetch in flight, and for the
// FIFO-space wait a FIFO filled behind it.  Each wait that can hang ends in
// the hang report with the status it froze at, and the reset that follows
// finds the adapter still busy.
struct SimHangCase {
    const char* name;
    int wait;  // 1: FIFO space, 2: idle
    const char* output;
};

std::ostream& operator<<(std::ostream& os, const SimHangCase& c)
{
    return os << c.name;
}

class SimHang : public SimChipStatus, public ::testing::WithParamInterface<SimHangCase> {};

TEST_P(SimHang, ReportsTheFrozenAdapterAndExits)
{
    const SimHangCase& c = GetParam();
    auto r = runInChild([&] {
        asLockedClient([&](PipeInfo* pipe, kxsim::test::Client& client) {
            kxsim::test::Buffers b = client.alloc(1);
            kxsim::simSetKnob(Knob::Hold, true);
            GetFifoSpace(pipe, 2);
            client.submit(b, 0, {kFlushSyncHeader, 0});
            if (c.wait == 1) {
                // Room for every entry, then all of them taken behind the fetch.
                uint32_t entries = uint32_t(readRegister(pipe, aperture::kFifoFree)) - aperture::kFifoFreeBias;
                std::vector<uint32_t> syncs;
                for (uint32_t i = 0; i < entries; i += 2)
                    syncs.insert(syncs.end(), {kFlushSyncHeader, 0});
                kxFifoPut(pipe, syncs.data(), uint32_t(syncs.size()));
            }
            kxsim::simSetKnob(Knob::Hang, true);
            if (c.wait == 1)
                GetFifoSpace(pipe, 1);
            else
                WaitForChipIdle(pipe);
        });
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Sim, SimHang,
    ::testing::Values(SimHangCase{"FifoSpace", 1,
                                  "STATUS=0x0000101A FIFO_FREE_SPACE=0 LOG=1\nAdapter hung\nAdapter is still busy.\n"},
                      SimHangCase{"ChipIdle", 2,
                                  "STATUS=0x0000101A FIFO_FREE_SPACE=256 LOG=2\nAdapter hung\nAdapter is still "
                                  "busy.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
