// Screen records without a display: error names, visual creation, the
// device-record and version checks, the first bring-up steps, and the exit
// handler's order over several screens.
#include <gtest/gtest.h>

#include "core/screen.h"
#include "core/xmesa.h"
#include "fake_dri_host.h"
#include "fake_kernel.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The test passes the code with both signs, so the table holds non-negative codes and still covers
// the negative half.
struct ErrorNameCase {
    int code;
    const char* name;
};

class ErrorNames : public ::testing::TestWithParam<ErrorNameCase> {};

TEST_P(ErrorNames, NameByAbsoluteValue)
{
    // Positive and negated codes must give the same text; for code 0 the two checks coincide.
    EXPECT_STREQ(GetErrorName(GetParam().code), GetParam().name);
    EXPECT_STREQ(GetErrorName(-GetParam().code), GetParam().name);
}

// Codes 1000 to 1024 are listed without a gap, and 1021 in the middle of that range has no name of
// its own. 1025 lies one past the last name and 22 far below the first, so both test the range
// check. Note that 1000 has a real entry, "xf86_UNKNOWN", distinct from the fallback "unknown".
// The test name is built from the code, so a code may appear here once only.
INSTANTIATE_TEST_SUITE_P(
    Screen, ErrorNames,
    ::testing::Values(ErrorNameCase{0, "OK"}, ErrorNameCase{1000, "xf86_UNKNOWN"}, ErrorNameCase{1001, "xf86_EACCES"},
                      ErrorNameCase{1002, "xf86_EAGAIN"}, ErrorNameCase{1003, "xf86_EBADF"},
                      ErrorNameCase{1004, "xf86_EEXIST"}, ErrorNameCase{1005, "xf86_EFAULT"},
                      ErrorNameCase{1006, "xf86_EINTR"}, ErrorNameCase{1007, "xf86_EINVAL"},
                      ErrorNameCase{1008, "xf86_EISDIR"}, ErrorNameCase{1009, "xf86_ELOOP"},
                      ErrorNameCase{1010, "xf86_EMFILE"}, ErrorNameCase{1011, "xf86_ENAMETOOLONG"},
                      ErrorNameCase{1012, "xf86_ENFILE"}, ErrorNameCase{1013, "xf86_ENOENT"},
                      ErrorNameCase{1014, "xf86_ENOMEM"}, ErrorNameCase{1015, "xf86_ENOSPC"},
                      ErrorNameCase{1016, "xf86_ENOTDIR"}, ErrorNameCase{1017, "xf86_EPIPE"},
                      ErrorNameCase{1018, "xf86_EROFS"}, ErrorNameCase{1019, "xf86_ETXTBSY"},
                      ErrorNameCase{1020, "xf86_ENOTTY"}, ErrorNameCase{1021, "unknown"},
                      ErrorNameCase{1022, "xf86_EBUSY"}, ErrorNameCase{1023, "xf86_ENODEV"},
                      ErrorNameCase{1024, "xf86_EIO"}, ErrorNameCase{22, "unknown"}, ErrorNameCase{1025, "unknown"}),
    [](const auto& info) { return "code" + std::to_string(info.param.code); });

// INT32_MIN has no positive counterpart in 32 bits, so negating it overflows. The parameterised
// test negates its code and therefore cannot carry this value; the lookup has to cope with it
// without relying on a valid absolute value.
TEST(Screen, ErrorNameOfMostNegativeCodeIsUnknown)
{
    EXPECT_STREQ(GetErrorName(INT32_MIN), "unknown");
}

// A baseline that visual creation accepts; tests change single fields of the copy they get. Two
// sizes sit on their upper limit: stencil 4 passes where 5 is refused, and accumulation 16 passes
// where 17 is refused.
GlxVisualConfig rgbaConfig()
{
    GlxVisualConfig c{};
    c.visualID = 0x21;
    c.rgba = 1;
    c.redSize = c.greenSize = c.blueSize = c.alphaSize = 8;
    c.accumRedSize = c.accumGreenSize = c.accumBlueSize = c.accumAlphaSize = 16;
    c.doubleBuffer = 1;
    c.bufferSize = 32;
    c.depthSize = 24;
    c.stencilSize = 4;
    return c;
}

// The edit is a plain function pointer, so the lambdas in the table cannot capture anything. For a
// refused configuration the two depth fields are never compared and are just filled with 0.
struct VisualCase {
    const char* name;
    void (*edit)(GlxVisualConfig&);
    bool accepted;
    uint32_t depthMax;
    float depthMaxF;
};

// GoogleTest uses this operator to print the parameter of a failing case; without it the message
// would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const VisualCase& c)
{
    return os << c.name;
}

// For depth n from 1 up, the integer maximum is 2^n - 1, so 24 gives 0xffffff. Depth 0 gives 1
// instead of 0. Depth 32 is an edge of its own because shifting a 32-bit 1 by 32 is undefined. A
// float has 24 significant bits: 16777215 is still exact, but 0x7fffffff rounds up to 2147483648
// and 0xffffffff to 4294967296.
const VisualCase kVisualCases[] = {
    {"Depth24", [](GlxVisualConfig&) {}, true, 0xffffff, 16777215.0f},
    {"Depth0", [](GlxVisualConfig& c) { c.depthSize = 0; }, true, 1, 1.0f},
    {"Depth1", [](GlxVisualConfig& c) { c.depthSize = 1; }, true, 1, 1.0f},
    {"Depth31", [](GlxVisualConfig& c) { c.depthSize = 31; }, true, 0x7fffffff, 2147483648.0f},
    {"Depth32", [](GlxVisualConfig& c) { c.depthSize = 32; }, true, 0xffffffff, 4294967296.0f},
    {"Depth33", [](GlxVisualConfig& c) { c.depthSize = 33; }, false, 0, 0},
    {"DepthNegative", [](GlxVisualConfig& c) { c.depthSize = -1; }, false, 0, 0},
    {"Stencil8", [](GlxVisualConfig& c) { c.stencilSize = 8; }, false, 0, 0},
    {"Stencil5", [](GlxVisualConfig& c) { c.stencilSize = 5; }, false, 0, 0},
    {"AccumRed17", [](GlxVisualConfig& c) { c.accumRedSize = 17; }, false, 0, 0},
    {"AccumAlpha17", [](GlxVisualConfig& c) { c.accumAlphaSize = 17; }, false, 0, 0},
    {"AccumNegative", [](GlxVisualConfig& c) { c.accumGreenSize = -1; }, false, 0, 0},
};

class VisualCreation : public ::testing::TestWithParam<VisualCase> {};

TEST_P(VisualCreation, ChecksSizesAndComputesDepthRange)
{
    GlxVisualConfig c = rgbaConfig();
    GetParam().edit(c);
    // The first three arguments are null because the outcome checked here depends on the
    // configuration alone.
    XMesaVisual* v = XMesaCreateVisual(nullptr, nullptr, nullptr, &c);
    // This compares acceptance, not the pointer, and must be an ASSERT: an unexpected null ends
    // the test here, and an expected one leaves at the return below before the visual is read.
    ASSERT_EQ(v != nullptr, GetParam().accepted);
    if (!v)
        return;
    EXPECT_EQ(v->depthMax, GetParam().depthMax);
    // Exact comparison is fine for these floats, since the expected values are all representable
    // without rounding.
    EXPECT_EQ(v->depthMaxF, GetParam().depthMaxF);
    EXPECT_EQ(v->rgbaMode, 1);
    EXPECT_EQ(v->doubleBuffer, 1);
    // The configuration has a buffer size of 32, yet an RGBA visual reports no index bits.
    EXPECT_EQ(v->indexBits, 0);
    EXPECT_EQ(v->accumAlphaBits, 16);
    EXPECT_EQ(v->stencilBits, 4);
    std::free(v);
}

INSTANTIATE_TEST_SUITE_P(Screen, VisualCreation, ::testing::ValuesIn(kVisualCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Screen, ColorIndexVisualTakesBufferSizeAsIndexBits)
{
    // Only the mode, the buffer size and stereo change; the component sizes stay at 8 from the
    // baseline.
    GlxVisualConfig c = rgbaConfig();
    c.rgba = 0;
    c.bufferSize = 8;
    c.stereo = 1;
    XMesaVisual* v = XMesaCreateVisual(nullptr, nullptr, nullptr, &c);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->indexBits, 8);
    EXPECT_EQ(v->stereo, 1);
    std::free(v);
}

// A context sees its visual's colour bits (GL_INDEX_BITS comes from them):
// a colour-index configuration gives them as its buffer size, with
// component sizes of 0.
TEST(Screen, ContextModesCarryTheVisualsColorBits)
{
    // In each row the expected colour bits equal the buffer size. The last row is a 3-3-2 visual,
    // where 3 + 3 + 2 + 0 = 8.
    struct {
        int rgba, red, alpha, bufferSize, colorBits;
    } const cases[] = {{0, 0, 0, 8, 8}, {1, 8, 0, 24, 24}, {1, 8, 8, 32, 32}, {1, 3, 0, 8, 8}};
    for (const auto& k : cases) {
        GlxVisualConfig c = rgbaConfig();
        c.rgba = k.rgba;
        c.redSize = c.greenSize = k.red;
        // Blue follows red except in the 3-bit row, where it is 2 so that the components add up to
        // the 8-bit buffer size.
        c.blueSize = k.red == 3 ? 2 : k.red;
        c.alphaSize = k.alpha;
        c.bufferSize = k.bufferSize;
        XMesaVisual* v = XMesaCreateVisual(nullptr, nullptr, nullptr, &c);
        ASSERT_NE(v, nullptr);
        const ContextModes m = kxContextModesOf(v);
        EXPECT_EQ(m.colorBits, k.colorBits) << "rgba " << k.rgba << " buffer size " << k.bufferSize;
        EXPECT_EQ(m.colorIndexMode, !k.rgba);
        std::free(v);
    }
}

// The device record and version checks come before anything that needs
// the display or the device.
class InitDriverChecks : public ::testing::Test {
protected:
    DriScreen screen{};
    // The buffer is one word longer than the 84 bytes the driver expects, so the largest size
    // reported by the tests, 88, still describes real storage. The alignment is needed because
    // word() reads the bytes as 32-bit integers.
    alignas(4) uint8_t record[88] = {};
    void SetUp() override
    {
        // Size and version start at the values that the two error messages name as expected, so
        // that a derived test spoils one of them and reaches exactly the check it is after.
        screen.devicePrivate = reinterpret_cast<DevicePrivate*>(record);
        screen.devicePrivateSize = 84;
        screen.ddxMajor = 1;
        screen.ddxMinor = 9;
        screen.ddxPatch = 26;
        // The fill makes writes visible: a word the driver did not touch still reads 0x55555555.
        std::memset(record, 0x55, sizeof record);
    }
    // The index counts 32-bit words, so valid values are 0 to 21 for the 88-byte record.
    uint32_t word(int i) { return reinterpret_cast<uint32_t*>(record)[i]; }
};

class DevicePrivateSize : public InitDriverChecks, public ::testing::WithParamInterface<int> {};

TEST_P(DevicePrivateSize, WrongSizeFailsAndLeavesRecordUnmarked)
{
    screen.devicePrivateSize = GetParam();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(XMesaInitDriver(&screen));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ERROR: DDX driver parameter mismatch: got " + std::to_string(GetParam()) +
                  " bytes, but expected 84 bytes.\n");
    // The first word still holds the fill, so the size is checked before the record is written to.
    EXPECT_EQ(word(0), 0x55555555u);
    // The process id is stored even on this failing path, so a set drawLockId does not mean that
    // the screen was initialised.
    EXPECT_EQ(screen.drawLockId, uint32_t(getpid()));
    EXPECT_EQ(screen.screenPrivate, nullptr);
}

// 80 and 88 are one word either side of the expected 84; 0 stands for a record of no length.
INSTANTIATE_TEST_SUITE_P(Screen, DevicePrivateSize, ::testing::Values(80, 88, 0),
                         [](const auto& info) { return "size" + std::to_string(info.param); });

struct VersionCase {
    int major, minor, patch;
};

class DisplayDriverVersion : public InitDriverChecks, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(DisplayDriverVersion, OnlyOneNineIsAccepted)
{
    const VersionCase& v = GetParam();
    screen.ddxMajor = v.major;
    screen.ddxMinor = v.minor;
    screen.ddxPatch = v.patch;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(XMesaInitDriver(&screen));
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "ERROR: DDX driver version mismatch: [%d.%d.%d] incompatible with client library [1.9.26].\n",
                  v.major, v.minor, v.patch);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected);
    // The size was accepted: marked, with no functions yet.
    EXPECT_EQ(word(0), 0xfedcba98u);
    // Words 1 and 2 are cleared while word 3 keeps the fill, so marking reaches the first three
    // words and has already happened when the version is refused.
    EXPECT_EQ(word(1), 0u);
    EXPECT_EQ(word(2), 0u);
    EXPECT_EQ(word(3), 0x55555555u);
}

// The minor number is tried on both sides of 9, as 8 and 10, and the major on both sides of 1, as
// 0 and 2.
INSTANTIATE_TEST_SUITE_P(Screen, DisplayDriverVersion,
                         ::testing::Values(VersionCase{1, 8, 26}, VersionCase{2, 9, 26}, VersionCase{0, 9, 0},
                                           VersionCase{1, 10, 26}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the version parts cannot be joined with dots.
                             return "v" + std::to_string(info.param.major) + "_" + std::to_string(info.param.minor) +
                                    "_" + std::to_string(info.param.patch);
                         });

TEST(Screen, BringUpWithoutDirectRenderingAsksNothingElse)
{
    // The fake host keeps its answers and call log in globals shared by the tests, so each
    // scenario starts with a reset.
    fakehost::reset();
    // The two settings differ: answers says whether the call itself succeeds, directCapable is the
    // result it reports. Here the call succeeds and reports no direct rendering.
    fakehost::answers["QueryDirectRenderingCapable"] = true;
    fakehost::directCapable = false;
    HostScreenRecord host{};
    EXPECT_EQ(__driCreateScreen(nullptr, 0, &host, 0, nullptr), nullptr);
    EXPECT_EQ(fakehost::calls, (std::vector<std::string>{"QueryDirectRenderingCapable"}));
    fakehost::reset();
    fakehost::directCapable = true;  // but the call itself fails
    EXPECT_EQ(__driCreateScreen(nullptr, 0, &host, 0, nullptr), nullptr);
    EXPECT_EQ(fakehost::calls, (std::vector<std::string>{"QueryDirectRenderingCapable"}));
    // Neither failed attempt may install a callback in the host's record.
    EXPECT_EQ(host.destroyScreen, nullptr);
}

TEST(Screen, BringUpWithoutConnectionClosesNothing)
{
    fakehost::reset();
    fakehost::answers["QueryDirectRenderingCapable"] = true;
    fakehost::directCapable = true;
    HostScreenRecord host{};
    EXPECT_EQ(__driCreateScreen(nullptr, 0, &host, 0, nullptr), nullptr);
    // OpenConnection has no answer set and so fails. The log must end with it, since no connection
    // exists that would have to be closed.
    EXPECT_EQ(fakehost::calls, (std::vector<std::string>{"QueryDirectRenderingCapable", "OpenConnection"}));
}

TEST(Screen, MessagesOnlyWithLibGLDebug)
{
    // The developer's environment may already have the variable set, which would make the quiet
    // half fail.
    unsetenv("LIBGL_DEBUG");
    ::testing::internal::CaptureStderr();
    __driMesaMessage("quiet");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    setenv("LIBGL_DEBUG", "", 1);
    ::testing::internal::CaptureStderr();
    __driMesaMessage("loud");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "libGL error: loud\n");
    // The environment belongs to the whole process, so the variable is removed before other tests
    // run.
    unsetenv("LIBGL_DEBUG");
}

// The kernel requests a test saw: code and first word.
std::vector<std::pair<uint32_t, uint32_t>> kernelCalls()
{
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    // A request without payload is listed with 0 as its first word, so 0 in an expected list can
    // mean either no words or a first word of 0.
    for (const auto& c : fakekernel::calls)
        seen.emplace_back(c.code, c.words.empty() ? 0 : c.words[0]);
    return seen;
}

constexpr uint32_t kUnregisterTexture = 0x40046448, kReleaseTextureMutex = 0x6456, kFreeMutex = 0x40046446;

// An initialised screen as the exit handler and the reset find it: a
// texture manager started on an empty area (nothing of the process in it)
// and a device mutex of its own, free, so that the manager takes it
// without asking the kernel.
constexpr uint32_t kAreaBytes = 8192;

// One zeroed allocation holds the record, then the texture area, then the mutex word, so freeing
// the record releases all three.
ScreenPrivate* initialisedScreen(uint32_t clientId, uint32_t mutexId)
{
    auto* priv = static_cast<ScreenPrivate*>(std::calloc(1, sizeof(ScreenPrivate) + kAreaBytes + sizeof(uint32_t)));
    auto* area = reinterpret_cast<uint8_t*>(priv + 1);
    // The word sits directly behind the area and gets the bare mutex id, which is its free state.
    auto* mutexWord = reinterpret_cast<volatile uint32_t*>(area + kAreaBytes);
    *mutexWord = mutexId;
    priv->tmBinding.fd = fakekernel::fd;
    priv->tmBinding.mutexWord = mutexWord;
    priv->tmInfo.base = area;
    priv->tmInfo.size = kAreaBytes;
    priv->tmInfo.headerOffset = 0x44;
    // The client id ends up as the first word of the unregister request, which lets the tests tell
    // the screens apart.
    priv->tmInfo.pid = int(clientId);
    // The id is kept both in the record and in the texture manager's binding, and both must match
    // the id in the mutex word.
    priv->mutexId = priv->tmBinding.mutexId = mutexId;
    return priv;
}

// Two screens with a started texture manager: the newer screen is cleaned
// first and keeps the kernel texture mutex; the last one releases it.  Each
// gives its device mutex back.
TEST(Screen, ExitHandlerCleansNewestFirstAndReleasesTextureMutexLast)
{
    // The fake device is opened first because initialisedScreen() copies its descriptor into the
    // binding.
    fakekernel::open();
    ScreenPrivate* older = initialisedScreen(100, 7);
    ScreenPrivate* newer = initialisedScreen(200, 8);
    newer->next = older;
    screenList = newer;
    XMesaExitHandler();
    EXPECT_EQ(screenList, nullptr);
    // In the unregister entries the second number is a client id, in the free entries a mutex id.
    // The full comparison also shows that no request to take a device mutex was made.
    EXPECT_EQ(kernelCalls(), (std::vector<std::pair<uint32_t, uint32_t>>{
                                 {kUnregisterTexture, 200},  // newer: unregister only
                                 {kFreeMutex, 8},
                                 {kReleaseTextureMutex, 0},  // older, last: texture mutex
                                 {kUnregisterTexture, 100},
                                 {kFreeMutex, 7}}));
    // A second run (the handler is registered once per screen) finds nothing.
    fakekernel::calls.clear();
    // The first run emptied the list, so the second must not send the same ids to the kernel
    // again.
    XMesaExitHandler();
    EXPECT_TRUE(fakekernel::calls.empty());
    fakekernel::close();
}

// The host's destroy-screen callback resets the screen: its texture
// manager leaves, its device mutex goes back to the kernel and the screen
// leaves the list, so the exit handler finds nothing left of it.
TEST(Screen, ResetGivesTheDeviceMutexBack)
{
    fakekernel::open();
    DriScreen screen{};
    ScreenPrivate* other = initialisedScreen(100, 7);
    ScreenPrivate* priv = initialisedScreen(300, 9);
    // The reset is given the DriScreen and reaches the private record through it, so the two are
    // linked in both directions.
    priv->driScreen = &screen;
    screen.screenPrivate = priv;
    priv->next = other;
    screenList = priv;
    XMesaResetDriver(&screen);
    EXPECT_EQ(screen.screenPrivate, nullptr);
    EXPECT_EQ(screenList, other);
    // The texture mutex is not released here, because the other screen is still on the list and
    // has a started manager.
    EXPECT_EQ(kernelCalls(), (std::vector<std::pair<uint32_t, uint32_t>>{{kUnregisterTexture, 300}, {kFreeMutex, 9}}));
    fakekernel::calls.clear();
    XMesaExitHandler();
    // Now the other screen is the last one, so its cleanup begins with the texture mutex that the
    // reset left alone; ids 300 and 9 must not appear again.
    EXPECT_EQ(kernelCalls(), (std::vector<std::pair<uint32_t, uint32_t>>{
                                 {kReleaseTextureMutex, 0}, {kUnregisterTexture, 100}, {kFreeMutex, 7}}));
    fakekernel::close();
}

}  // namespace
