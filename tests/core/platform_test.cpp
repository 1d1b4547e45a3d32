// The driver against the platform's knobs in their environment forms, on the
// whole simulated platform: each case runs the platform probe under
// korvex-run (which starts the X server side with the same environment) and
// compares the probe's standard output, standard error and the run's exit
// status whole.  The X server side's words of the shared area (stereo mode,
// AGP queues, reset option, clock) reach the driver through its bring-up;
// the adapter's fault knobs end the driver's waits with their reports; and a
// run whose program broke the adapter's protocol fails.
#include <gtest/gtest.h>

#include "support/korvex_run.h"

#include <sys/wait.h>

#include <string>

namespace {

struct PlatformCase {
    const char* name;
    const char* runOptions;   // korvex-run's own options
    const char* environment;  // knobs of the kernel module, the adapter and the X server side
    const char* probeArgs;
    const char* out;
    const char* err;
    int status;
};

std::ostream& operator<<(std::ostream& os, const PlatformCase& c)
{
    return os << c.name;
}

constexpr const char* kProtocolErrorRun = "korvex-run: the adapter recorded protocol errors (1); exit status 3\n";

const PlatformCase kCases[] = {
    // A run that broke the protocol fails, unless asked to be lenient; a
    // program that failed keeps its own status.
    {"UnknownRegisterFailsTheRun", "", "", "unknown-register", "written\n", kProtocolErrorRun, 3},
    {"UnknownRegisterLenient", "--lenient", "", "unknown-register", "written\n", "", 0},
    {"UnknownRegisterNotStrict", "", "KORVEX_SIM_STRICT_REGISTERS=0", "unknown-register", "written\n", "", 0},
    {"FailedProgramKeepsItsStatus", "", "", "unknown-register 5", "written\n", "", 5},
    {"CleanRun", "", "", "claim", "claimed\n", "", 0},
    // The waits that end in a hang diagnosis.
    {"HangDuringQueueClaim", "", "KORVEX_SIM_CLOCK=1 KORVEX_SIM_HANG=1", "claim",
     "STATUS=0x0000001A FIFO_FREE_SPACE=256 LOG=3\nAdapter hung\n", "", 1},
    {"HeldFetchesDuringQueueClaim", "", "KORVEX_SIM_CLOCK=1 KORVEX_SIM_HOLD=1", "claim",
     "STATUS=0x0000100A FIFO_FREE_SPACE=250 LOG=3\nAdapter hung\nDMA did not halt.\n", "", 1},
    {"BusErrorDuringIdleWait", "", "KORVEX_SIM_CLOCK=1 KORVEX_SIM_BUS_ERROR=1", "idle",
     "STATUS=0x0000009A LOG=2\nPCI error or fifo stalled\nAdapter is still busy.\n", "", 1},
    {"FifoStallDuringIdleWait", "", "KORVEX_SIM_CLOCK=1 KORVEX_SIM_FIFO_STALL=1", "idle",
     "STATUS=0x0001001A LOG=2\nPCI error or fifo stalled\nAdapter is still busy.\n", "", 1},
    {"BusyAfterResetDuringIdleWait", "", "KORVEX_SIM_CLOCK=1 KORVEX_SIM_BUSY_AFTER_RESET=1", "idle",
     "STATUS=0x0000101A FIFO_FREE_SPACE=256 LOG=2\nAdapter hung\nAdapter is still busy.\n", "", 1},
    {"DmaNoHaltDuringIdleWait", "", "KORVEX_SIM_CLOCK=1 KORVEX_SIM_BUSY_AFTER_RESET=1 KORVEX_SIM_DMA_NO_HALT=1",
     "idle", "STATUS=0x0000100A FIFO_FREE_SPACE=256 LOG=2\nAdapter hung\nDMA did not halt.\n", "", 1},
    // The X server side's words of the shared area.
    {"StereoThroughTheWindowTable", "", "", "stereo", "window word=0x00000002\n", "", 0},
    {"StereoThroughTheKernel", "", "KORVEX_SIM_STEREO_MODE=1", "stereo", "window word=0x00000000\n", "", 0},
    {"OrdinaryQueueBuffers", "", "", "agp", "fifo flags=0x00000 consumed=yes\n", "", 0},
    {"AgpQueueBuffers", "", "KORVEX_SIM_AGP=1", "agp", "fifo flags=0x80000 consumed=yes\n", "", 0},
    {"ResetWithoutTheOption", "", "KORVEX_SIM_CLOCK=1 KORVEX_SIM_BUSY_AFTER_RESET=1", "reset",
     "Adapter is still busy.\ncontrol=0x00080000\n", "", 1},
    {"ResetWithTheOption", "", "KORVEX_SIM_CLOCK=1 KORVEX_SIM_BUSY_AFTER_RESET=1 KORVEX_SIM_RESET_OPTION=1", "reset",
     "Adapter is still busy.\ncontrol=0x00100000\n", "", 1},
    {"CompletedReset", "", "KORVEX_SIM_CLOCK=1 KORVEX_SIM_RESET_OPTION=1", "reset", "reset\ncontrol=0x00000000\n", "",
     0},
    {"Clock", "", "KORVEX_SIM_CLOCK=7", "clock", "clock=7\n", "", 0},
};

class Platform : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(Platform, OutputAndStatus)
{
    const PlatformCase& c = GetParam();
    std::string command = std::string("env -u LIBGL_DEBUG ") + c.environment + " " KORVEX_RUN " --quiet " +
                          c.runOptions + " -- " PLATFORM_PROBE " " + c.probeArgs;
    const kxtest::RunResult r = kxtest::runCaptured(command);
    ASSERT_TRUE(WIFEXITED(r.status)) << command;
    EXPECT_EQ(WEXITSTATUS(r.status), c.status) << command;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Knobs, Platform, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
