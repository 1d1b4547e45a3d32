// Screen bring-up on the whole simulated platform: the X server side with
// its display-driver knobs, the host library, the kernel module and the
// adapter.  Each case runs the bring-up probe under korvex-run and compares
// its standard output and standard error whole: every failure prints its
// message, gives no screen and releases every descriptor and map.
#include <gtest/gtest.h>

#include "support/korvex_run.h"

#include <string>

namespace {

// Runs the bring-up probe once per table row, each row bending one part of the platform or the
// probe's arguments and giving the exact text expected. The test joins a row's environment,
// runOptions and probeArgs into one shell command, runs it and compares both captured streams with
// out and err. The probe exits with 0 whether or not it got a screen, so a refused bring-up shows
// in the text and not in the exit status.
struct BringUpCase {
    const char* name;
    const char* runOptions;  // korvex-run's display-driver knobs
    const char* environment; // kernel-module knobs
    const char* probeArgs;
    const char* out;
    const char* err;
};

// GoogleTest prints a parameter through this operator, so a failure names the case instead of
// dumping the struct's bytes.
std::ostream& operator<<(std::ostream& os, const BringUpCase& c)
{
    return os << c.name;
}

// The counts are taken while the screen is up, and unwound is judged after the probe has destroyed
// it, so a good run must show both the gain and its release.
constexpr const char* kUp = "screen=up marker=0xfedcba98 create=match destroy=match\n"
                            "maps=+4 fds=+1\n"
                            "callbacks=set screenList=head\n"
                            "unwound=yes\n";
// Without a screen the probe skips the record, count and callback lines, but still compares
// descriptors and maps with those counted before the attempt.
constexpr const char* kNone = "screen=none\nunwound=yes\n";

// Rows probe both sides of a limit where there is one. The device record must be 84 bytes, so 80
// and 88 fail. The display driver may differ in its last number (1.9.0 and 1.9.99 pass) but not in
// the first two, while the extension is already refused at 1.9.25 when 1.9.26 is needed. 0x45 and
// 69 are the same request number, which checks that the knob reads both notations.
const BringUpCase kCases[] = {
    {"Up", "", "", "", kUp, ""},
    {"DeviceRecord80", "--devpriv-size 80", "", "", kNone,
     "ERROR: DDX driver parameter mismatch: got 80 bytes, but expected 84 bytes.\n"},
    {"DeviceRecord88", "--devpriv-size 88", "", "", kNone,
     "ERROR: DDX driver parameter mismatch: got 88 bytes, but expected 84 bytes.\n"},
    {"DisplayDriver1_9_0", "--ddx-version 1.9.0", "", "", kUp, ""},
    {"DisplayDriver1_9_99", "--ddx-version 1.9.99", "", "", kUp, ""},
    {"DisplayDriver1_8_26", "--ddx-version 1.8.26", "", "", kNone,
     "ERROR: DDX driver version mismatch: [1.8.26] incompatible with client library [1.9.26].\n"},
    {"DisplayDriver2_9_26", "--ddx-version 2.9.26", "", "", kNone,
     "ERROR: DDX driver version mismatch: [2.9.26] incompatible with client library [1.9.26].\n"},
    {"ExtensionMissing", "--ext-version none", "", "", kNone,
     "ERROR: KORVEX23DRI - extension not found\n"
     "ERROR: Extension \"KORVEX23DRI\" not found or incompatible.\n"},
    {"ExtensionNoReply", "--ext-version noreply", "", "", kNone,
     "ERROR: KORVEX23DRI - no reply\n"
     "ERROR: Extension \"KORVEX23DRI\" not found or incompatible.\n"},
    {"Extension1_9_25", "--ext-version 1.9.25", "", "", kNone,
     "ERROR: KORVEX23DRI - got version 1.9.25, but needed version 1.9.26\n"
     "ERROR: Extension \"KORVEX23DRI\" not found or incompatible.\n"},
    {"Extension1_10_26", "--ext-version 1.10.26", "", "", kNone,
     "ERROR: KORVEX23DRI - got version 1.10.26, but needed version 1.9.26\n"
     "ERROR: Extension \"KORVEX23DRI\" not found or incompatible.\n"},
    {"NoDirectRendering", "--no-direct", "", "", kNone, ""},
    {"FewerConfigurationsThanVisuals", "", "", "drop-config", kNone, ""},
    {"Stencil8", "", "", "stencil8", kNone, ""},
    {"DrmOpenFails", "", "KORVEX_SIM_FAIL_IOCTL=0x01:19", "", kNone,
     "libGL error: failed to open DRM: Operation not permitted\n"
     "libGL error: reverting to (slow) indirect rendering\n"},
    {"MagicFails", "", "KORVEX_SIM_FAIL_IOCTL=0x02:19", "", kNone, ""},
    {"MutexAllocationFails", "", "KORVEX_SIM_FAIL_IOCTL=0x45:12", "", kNone, "korvex_AllocMutex() failed.\n"},
    {"MutexAllocationFailsByDecimalNumber", "", "KORVEX_SIM_FAIL_IOCTL=69:12:1", "", kNone,
     "korvex_AllocMutex() failed.\n"},
    // The kernel answers adapter requests only on an authenticated
    // descriptor: bring-up authenticates before its first one.
    {"AuthenticationRequired", "", "KORVEX_SIM_REQUIRE_AUTH=1", "", kUp, ""},
    {"RegisterApertureMapFails", "--settings 3=0x7777000", "", "", kNone,
     "drmMap() for domain failed. (error -22=unknown)\n"},
    {"TextureAreaMapFails", "--settings 5=0x7777000", "", "", kNone,
     "drmMap() for texture manager failed. (error -22=unknown)\n"},
    {"TextureManagerRefuses", "", "KORVEX_SIM_FAIL_IOCTL=0x47:28", "", kNone, "InitRasterizer() failed.\n"},
};

class BringUp : public ::testing::TestWithParam<BringUpCase> {};

TEST_P(BringUp, MessagesAndUnwinding)
{
    const BringUpCase& c = GetParam();
    // The order matters: env takes its assignments before the program name, korvex-run its own
    // options before the "--", and the probe what follows. LIBGL_DEBUG is removed because a value
    // inherited from the caller could change the libGL messages on standard error.
    std::string command = std::string("env -u LIBGL_DEBUG ") + c.environment + " " KORVEX_RUN " --quiet " +
                          c.runOptions + " -- " BRINGUP_PROBE " " + c.probeArgs;
    const kxtest::RunResult r = kxtest::runCaptured(command);
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
}

// The row's name becomes the test name's suffix, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Screen, BringUp, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
