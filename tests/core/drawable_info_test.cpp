// The driver's X extension on the whole simulated platform: drawable
// information (geometry, clip rectangles, the stamp in the shared area) as
// windows change, a drawable the server does not know, and pbuffers.  One
// server and one screen serve the whole executable.
#include <gtest/gtest.h>

#include "xhost/platform_fixture.h"
#include "sim/sim_client.h"

#include "core/korvex_ext.h"
#include "core/screen.h"
#include "core/uqueue.h"
#include "packets.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

kxtest::SimDisplay server;
Display* dpy = nullptr;
DriScreen* screen = nullptr;
std::vector<GlxVisualConfig> configs;

int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

class DrawableInfo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_TRUE(server.start({}, &error)) << error;
        setenv("KORVEX_SIM_DEVICE", server.device.c_str(), 1);
        dpy = XOpenDisplay(server.display.c_str());
        ASSERT_NE(dpy, nullptr);
        XVisualInfo templ{};
        int n = 0;
        XVisualInfo* visuals = XGetVisualInfo(dpy, VisualScreenMask, &templ, &n);
        configs.assign(size_t(n), GlxVisualConfig{});
        for (int i = 0; i < n; ++i) {
            configs[size_t(i)].visualID = int(visuals[i].visualid);
            configs[size_t(i)].rgba = 1;
            configs[size_t(i)].redSize = configs[size_t(i)].greenSize = configs[size_t(i)].blueSize = 8;
        }
        XFree(visuals);
        HostScreenRecord host{};
        screen = __driCreateScreen(dpy, 0, &host, n, configs.data());
        ASSERT_NE(screen, nullptr);
    }
    static void TearDownTestSuite()
    {
        if (screen)
            driMesaDestroyScreen(dpy, 0, screen);
        if (dpy)
            XCloseDisplay(dpy);
        server.stop();
    }

    void SetUp() override
    {
        ASSERT_NE(screen, nullptr);
        pipe.display = dpy;
        pipe.screen = 0;
        pipe.driScreen = screen;
        pipe.buffer = &buffer;
        pipe.drawLockWord = sareaWord(screen->sharedArea, sarea::kDrawableLock);
        pipe.drawLockId = screen->drawLockId;
    }
    void TearDown() override { std::free(buffer.clipRects); }

    Window window(int x, int y, int w, int h)
    {
        Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), x, y, unsigned(w), unsigned(h), 0, 0, 0);
        XMapWindow(dpy, win);
        XSync(dpy, False);
        return win;
    }

    // The server updates stamps from the window events it sees; give it a
    // moment after a change.
    void waitForStale()
    {
        for (int i = 0; i < 200 && *buffer.stampPointer == buffer.stamp; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    XMesaBuffer buffer{};
    PipeInfo pipe{};
};

TEST_F(DrawableInfo, WindowGeometryClipsAndStamp)
{
    Window win = window(10, 100, 300, 200);
    buffer.drawable = win;
    ValidateDrawableInfo(&pipe);
    EXPECT_EQ(buffer.x, 10);
    EXPECT_EQ(buffer.y, 100);
    EXPECT_EQ(buffer.w, 300);
    EXPECT_EQ(buffer.h, 200);
    EXPECT_EQ(pipe.width, 300);
    EXPECT_EQ(pipe.height, 200);
    ASSERT_EQ(buffer.numClipRects, 1);
    EXPECT_EQ(buffer.clipRects[0].x1, 10);
    EXPECT_EQ(buffer.clipRects[0].y1, 100);
    EXPECT_EQ(buffer.clipRects[0].x2, 310);
    EXPECT_EQ(buffer.clipRects[0].y2, 300);
    ASSERT_NE(buffer.stampPointer, nullptr);
    auto offset = reinterpret_cast<const char*>(const_cast<uint32_t*>(buffer.stampPointer)) -
                  static_cast<const char*>(screen->sharedArea);
    EXPECT_GE(offset, 0x80);
    EXPECT_LT(offset, 0x880);
    EXPECT_EQ(offset % 8, 0);
    EXPECT_EQ(*buffer.stampPointer, buffer.stamp);
    EXPECT_EQ(*pipe.drawLockWord, 0u) << "the drawable lock is left taken";

    // Moved and partly covered: stale, then two rectangles or more.
    uint32_t oldStamp = buffer.stamp;
    XMoveResizeWindow(dpy, win, 20, 40, 200, 100);
    Window cover = window(20, 40, 50, 50);
    waitForStale();
    ValidateDrawableInfo(&pipe);
    EXPECT_NE(buffer.stamp, oldStamp);
    EXPECT_EQ(buffer.x, 20);
    EXPECT_EQ(buffer.y, 40);
    EXPECT_EQ(buffer.w, 200);
    EXPECT_EQ(buffer.h, 100);
    EXPECT_GE(buffer.numClipRects, 2);
    int area = 0;
    for (int i = 0; i < buffer.numClipRects; ++i) {
        const ClipRect& r = buffer.clipRects[i];
        area += (r.x2 - r.x1) * (r.y2 - r.y1);
    }
    EXPECT_EQ(area, 200 * 100 - 50 * 50);
    XDestroyWindow(dpy, cover);
    XDestroyWindow(dpy, win);
    XSync(dpy, False);
}

// A drawable the server refuses: the refresh stops, with no clip rectangles
// and the stamp unset, instead of asking again for ever.
TEST_F(DrawableInfo, UnknownDrawableLeavesNoClipRectangles)
{
    XErrorHandler old = XSetErrorHandler(ignoreErrors);
    buffer.drawable = 0x3fffff0;
    buffer.numClipRects = 1;
    buffer.clipRects = static_cast<ClipRect*>(std::calloc(1, sizeof(ClipRect)));
    ValidateDrawableInfo(&pipe);
    XSync(dpy, False);
    XSetErrorHandler(old);
    EXPECT_EQ(buffer.numClipRects, 0);
    EXPECT_EQ(buffer.clipRects, nullptr);
    EXPECT_EQ(buffer.stampPointer, nullptr);
    EXPECT_EQ(*pipe.drawLockWord, 0u);
}

// A window that moves while the client waits for the hardware lock: the
// refresh under the drawable lock saw the old place, the stamp changes
// inside the lock request, and the submission's revalidation lets the lock
// go, refreshes and takes it again, so the window is programmed where it
// now is.
struct MoveDuringLock {
    Display* display;
    Window window;
    XMesaBuffer* buffer;
    int requests = 0;
};

void moveOnFirstLockRequest(void* arg)
{
    auto* m = static_cast<MoveDuringLock*>(arg);
    if (m->requests++)
        return;
    XMoveWindow(m->display, m->window, 50, 60);
    XSync(m->display, False);
    // The server gives the window a new stamp once it sees the move.
    for (int i = 0; i < 200 && *m->buffer->stampPointer == m->buffer->stamp; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST_F(DrawableInfo, WindowMovedWhileWaitingForTheHardwareLock)
{
    Window win = window(10, 100, 300, 200);
    buffer.drawable = win;
    buffer.windowId = 31;
    ValidateDrawableInfo(&pipe);
    kxsim::test::Client client;
    ASSERT_TRUE(client.open());
    pipe.fd = client.fd;
    pipe.hwContext = client.ctx;
    pipe.hwLockWord = sareaWord(screen->sharedArea, sarea::kHardwareLock);
    pipe.registers = client.port;
    pipe.windowId = 31;
    pipe.geometryStamp = buffer.stamp;  // programmed at the old place
    uint32_t oldStamp = buffer.stamp;

    MoveDuringLock move{dpy, win, &buffer};
    kxsim::simSetLockHook(moveOnFirstLockRequest, &move);
    LockForSubmission(&pipe);
    kxsim::simSetLockHook(nullptr, nullptr);

    EXPECT_GE(move.requests, 1);
    EXPECT_TRUE(holdsHardwareLock(&pipe));
    EXPECT_NE(buffer.stamp, oldStamp);
    EXPECT_EQ(*buffer.stampPointer, buffer.stamp);
    EXPECT_EQ(buffer.x, 50);
    EXPECT_EQ(buffer.y, 60);
    EXPECT_EQ(pipe.geometryStamp, buffer.stamp);
    EXPECT_EQ(kxsim::simRegister(StateRegisterPacket, statereg::WindowOrigin), uint32_t(50) << 16 | (60 + 200 - 1));
    EXPECT_EQ(*pipe.drawLockWord, 0u);
    UQ_UNLOCK_DOMAIN(&pipe);
    client.close();
    XDestroyWindow(dpy, win);
    XSync(dpy, False);
}

TEST_F(DrawableInfo, PbufferFromAttributeList)
{
    const int attributes[] = {0x8041, 64, 0x801B, 0x8040, 32, 0};
    XID id = XMesaCreatePbuffer(dpy, 0, &configs[0], attributes);
    ASSERT_NE(id, 0u);
    buffer.drawable = id;
    ValidateDrawableInfo(&pipe);
    EXPECT_EQ(buffer.w, 64);
    EXPECT_EQ(buffer.h, 32);
    EXPECT_EQ(buffer.numClipRects, 1);

    XMesaDestroyPbuffer(dpy, id);
    XErrorHandler old = XSetErrorHandler(ignoreErrors);
    buffer.stampPointer = nullptr;
    ValidateDrawableInfo(&pipe);
    XSync(dpy, False);
    XSetErrorHandler(old);
    EXPECT_EQ(buffer.numClipRects, 0) << "the pbuffer outlived its destruction";
}

TEST_F(DrawableInfo, PbufferAttributesOutsideTheFourSendNothing)
{
    unsigned long before = NextRequest(dpy);
    const int unknown[] = {0x801B, 1, 0};  // 1 is read as an attribute
    EXPECT_EQ(XMesaCreatePbuffer(dpy, 0, &configs[0], unknown), 0u);
    const int other[] = {0x8041, 16, 0x8012, 1, 0};
    EXPECT_EQ(XMesaCreatePbuffer(dpy, 0, &configs[0], other), 0u);
    EXPECT_EQ(NextRequest(dpy), before);
}

}  // namespace

namespace {

// A display driver without the extension: pbuffer calls answer 0 and send
// nothing; a drawable refresh reports the missing extension and leaves the
// buffer without clip rectangles.
TEST(DrawableInfoWithoutExtension, PbuffersAndRefreshDoNothing)
{
    kxtest::SimDisplay bare;
    std::string error;
    ASSERT_TRUE(bare.start({"--ext-version", "none"}, &error)) << error;
    Display* d = XOpenDisplay(bare.display.c_str());
    ASSERT_NE(d, nullptr);
    GlxVisualConfig config{};
    const int attributes[] = {0x8041, 64, 0x8040, 32, 0};
    // The first look at a display asks the server for the extension once.
    EXPECT_EQ(KORVEXDRISetupForRequest(d), 0);
    unsigned long before = NextRequest(d);
    EXPECT_EQ(XMesaCreatePbuffer(d, 0, &config, attributes), 0u);
    XMesaDestroyPbuffer(d, 0x200001);
    EXPECT_EQ(NextRequest(d), before);

    alignas(8) static uint8_t area[8192];
    DriScreen s{};
    s.sharedArea = area;
    XMesaBuffer buffer{};
    buffer.drawable = DefaultRootWindow(d);
    buffer.w = 7;
    PipeInfo pipe{};
    pipe.display = d;
    pipe.driScreen = &s;
    pipe.buffer = &buffer;
    pipe.drawLockWord = sareaWord(area, sarea::kDrawableLock);
    pipe.drawLockId = uint32_t(getpid());
    testing::internal::CaptureStderr();
    ValidateDrawableInfo(&pipe);
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("KORVEX23DRI"), std::string::npos) << message;
    EXPECT_EQ(buffer.numClipRects, 0);
    EXPECT_EQ(buffer.stampPointer, nullptr);
    EXPECT_EQ(pipe.width, 7);
    EXPECT_EQ(*pipe.drawLockWord, 0u);
    XCloseDisplay(d);
}

}  // namespace
