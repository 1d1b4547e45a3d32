// Make-current on the whole simulated platform: the make-current probe runs
// under korvex-run (its own X server, the host library, the driver as the
// host loads it, the kernel module and the adapter) and its report is
// compared whole.
#include <gtest/gtest.h>

#include "support/korvex_run.h"

#include <string>

namespace {

struct ProbeCase {
    const char* name;
    const char* runOptions;
    const char* environment;
    const char* mode;
    const char* out;
};

std::ostream& operator<<(std::ostream& os, const ProbeCase& c) { return os << c.name; }

// Windows of 300 x 200 at (100, 100) unless moved: origin 0x0064012b (the
// bottom row), size 0x012c00c8.  Up to five rectangles go into the clip
// registers (enables E, selects G, two words each); six make the driver
// draw the clip mask.
constexpr const char* kClips = "covered rects=0 clip=0x80b00001,0x20003,1 mask=none\n"
                               "covered origin=0x0064012b size=0x012c00c8\n"
                               "whole rects=1 clip=0x80b00007,0x3,3 mask=none\n"
                               "whole origin=0x0064012b size=0x012c00c8\n"
                               "five rects=5 clip=0x80b007ff,0x3ff,11 mask=none\n"
                               "five origin=0x0064012b size=0x012c00c8\n"
                               "six rects=6 clip=0x80b00007,0x3,3 mask=drawn\n"
                               "six origin=0x0064012b size=0x012c00c8\n";

// The window bound second got window id 1 (table entry 2), the other one id
// 0: each swap flips its own window's entry.
constexpr const char* kSwap = "bound flipped=2 blits=+0\n"
                              "other flipped=1 blits=+0\n"
                              "bound flipped=2 blits=+0\n";
constexpr const char* kSwapWithoutWindowIds = "bound flipped=none blits=+1\n"
                                              "other flipped=none blits=+1\n"
                                              "bound flipped=none blits=+1\n";

constexpr const char* kFullScreenOn = "obscured rects=2 fullscreen=0\n"
                                      "whole rects=1 fullscreen=1\n"
                                      "elsewhere rects=1 fullscreen=0\n";
constexpr const char* kFullScreenOff = "obscured rects=2 fullscreen=0\n"
                                       "whole rects=1 fullscreen=0\n"
                                       "elsewhere rects=1 fullscreen=0\n";

const ProbeCase kCases[] = {
    {"ClipRectangles", "", "", "clips", kClips},
    {"WindowMovedAndGrown", "", "", "move",
     "before origin=0x0064012b size=0x012c00c8\nafter origin=0x00140167 size=0x01f40140\n"},
    {"SwapFlipsTheSwappedWindow", "", "", "swap", kSwap},
    {"NoWindowIdsSwapByBlit", "--settings 9=0x2", "", "swap", kSwapWithoutWindowIds},
    // A window id the kernel refuses leaves the drawable without one, not
    // with window 0, which belongs to another drawable.
    {"WindowIdRefused", "", "KORVEX_SIM_FAIL_IOCTL=0x51:16:100", "swap", kSwapWithoutWindowIds},
    {"BindTwiceUnbindOnce", "", "", "refcount", "bind=1,1 unbind=1,1,0\n"},
    // A window gone behind the driver's back leaves the table at the next
    // context creation, unless a context still names it; then it goes once
    // that context is destroyed.
    {"SweepOfVanishedWindows", "", "", "sweep",
     "before=present unnamed=absent named=present released=absent live=present\n"},
    {"TwoThreads", "", "", "threads",
     "renderers=same\nreleased-binds-elsewhere=1 draws=1\nbegin-kind-follows-thread=1 back-on-main=1 "
     "bound-elsewhere=0\n"},
    {"DestroyedWhileCurrentElsewhere", "", "", "destroy",
     "freed-while-current=0 renderer-while-pending=Korvex2 / Korvex3 (Pentium3) freed-at-release=1\n"
     "vanished-window while-pending=present after-release=absent\n"},
    // Freed blocks are filled (and none kept aside in the thread cache), so
    // that a record read after it went does not read as it was.
    {"DestroyedDrawables", "", "MALLOC_PERTURB_=165 GLIBC_TUNABLES=glibc.malloc.tcache_count=0", "drawables",
     "drawable-first table=absent last-drawable=none binding-buffer=none\n"
     "context-first table=absent\n"
     "other-thread while-current=present drew=yes after-release=absent last-drawable=none binding-buffer=none\n"
     "callback-while-current drew=yes last-drawable=none binding-buffer=kept then last-drawable=other "
     "binding-buffer=other\n"},
    // Both binds of a new window at once hold, through one record of it.
    {"FirstBindOnTwoThreads", "", "", "firstbind", "rounds=8 both-bound=8 one-record=8\n"},
    {"FullScreenYes", "", "LIBGL_DRI_AUTOFULLSCREEN=YES", "fullscreen", kFullScreenOn},
    {"FullScreenEnable", "", "LIBGL_DRI_AUTOFULLSCREEN=enable", "fullscreen", kFullScreenOn},
    {"FullScreenEnableX", "", "LIBGL_DRI_AUTOFULLSCREEN=enableX", "fullscreen", kFullScreenOff},
    {"FullScreenUnset", "", "", "fullscreen", kFullScreenOff},
};

class MakeCurrent : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(MakeCurrent, ProbeReport)
{
    const ProbeCase& c = GetParam();
    const std::string command = std::string("env -u LIBGL_DEBUG -u LIBGL_DRI_AUTOFULLSCREEN ") + c.environment +
                                " " KORVEX_RUN " --quiet " + c.runOptions + " -- " MAKE_CURRENT_PROBE " " + c.mode;
    const kxtest::RunResult r = kxtest::runCaptured(command);
    EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Contexts, MakeCurrent, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
