// Make-current when the window changes while the hardware lock is being
// taken: the driver must let go of the lock, refresh the drawable and take
// the lock again before it programs the window.  The executable's own
// ioctl() stands in front of the kernel module and moves the window inside
// the first LockHardware request.
#include <gtest/gtest.h>

#include "control/sim_control.h"
#include "xhost/platform_fixture.h"

#include "core/dri_host.h"
#include "core/kernel.h"
#include "core/screen.h"
#include "core/xmesa.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Armed by the test: the window to move at the next LockHardware, through a
// connection of its own, and the stamp word to watch until the X server
// side has noted the move.
struct MoveOnLock {
    Display* connection = nullptr;
    Window window = 0;
    volatile uint32_t* stamp = nullptr;
    int locks = 0;
    bool moved = false;
} moveOnLock;

void moveWindowNow()
{
    const uint32_t before = *moveOnLock.stamp;
    XMoveWindow(moveOnLock.connection, moveOnLock.window, 20, 40);
    XSync(moveOnLock.connection, False);
    for (int i = 0; i < 500 && *moveOnLock.stamp == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    moveOnLock.moved = *moveOnLock.stamp != before;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    using Ioctl = int (*)(int, unsigned long, void*);
    static const auto next = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
    if (request == kxioctl::kLockHardware && moveOnLock.window && moveOnLock.locks++ == 0)
        moveWindowNow();
    return next(fd, request, arg);
}

namespace {

TEST(Relock, WindowMovedWhileTheHardwareLockIsTaken)
{
    kxtest::SimDisplay server;
    std::string error;
    ASSERT_TRUE(server.start({}, &error)) << error;
    setenv("KORVEX_SIM_DEVICE", server.device.c_str(), 1);
    Display* dpy = XOpenDisplay(server.display.c_str());
    ASSERT_NE(dpy, nullptr);
    XVisualInfo templ{};
    int n = 0;
    XVisualInfo* visuals = XGetVisualInfo(dpy, VisualScreenMask, &templ, &n);
    std::vector<GlxVisualConfig> configs(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        configs[size_t(i)].visualID = int(visuals[i].visualid);
        configs[size_t(i)].rgba = 1;
        configs[size_t(i)].redSize = configs[size_t(i)].greenSize = configs[size_t(i)].blueSize = 8;
    }
    HostScreenRecord host{};
    DriScreen* screen = __driCreateScreen(dpy, 0, &host, n, configs.data());
    ASSERT_NE(screen, nullptr);

    DriContext context{};
    context.display = dpy;
    context.driScreen = screen;
    drm_context_t hw = 0;
    ASSERT_TRUE(XF86DRICreateContext(dpy, 0, visuals[0].visual, &context.contextId, &hw));
    context.hwContext = hw;
    XMesaVisual* visual = screen->visuals[0].visual;
    ASSERT_TRUE(XMesaCreateContext(dpy, visual, &context));

    Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 100, 100, 300, 200, 0, 0, 0);
    XMapWindow(dpy, win);
    XSync(dpy, False);
    DriDrawable drawable{};
    drawable.drawable = win;
    drm_drawable_t hwDrawable = 0;
    ASSERT_TRUE(XF86DRICreateDrawable(dpy, 0, win, &hwDrawable));
    drawable.hwDrawable = hwDrawable;
    drawable.driScreen = screen;
    drawable.driContext = &context;
    drawable.xmesaBuffer = XMesaCreateWindowBuffer(dpy, screen, &drawable, visual);
    ASSERT_NE(drawable.xmesaBuffer, nullptr);
    ASSERT_NE(drawable.xmesaBuffer->stampPointer, nullptr);

    moveOnLock.connection = XOpenDisplay(server.display.c_str());
    ASSERT_NE(moveOnLock.connection, nullptr);
    moveOnLock.stamp = drawable.xmesaBuffer->stampPointer;
    moveOnLock.window = win;
    EXPECT_TRUE(XMesaMakeCurrent(&context, &drawable, &drawable));
    moveOnLock.window = 0;

    ASSERT_TRUE(moveOnLock.moved) << "the X server side did not note the move";
    const XMesaBuffer* buffer = drawable.xmesaBuffer;
    EXPECT_EQ(buffer->x, 20);
    EXPECT_EQ(buffer->y, 40);
    EXPECT_EQ(*buffer->stampPointer, buffer->stamp);
    // Without the relock the window would be programmed from the refresh
    // made before the lock: at its old origin.
    EXPECT_EQ(kxsim::simRegister(0xE, 0xbb), uint32_t(20) << 16 | (40 + 200 - 1));
    EXPECT_EQ(*sareaWord(screen->sharedArea, sarea::kDrawableLock), 0u);
    EXPECT_EQ(*sareaWord(screen->sharedArea, sarea::kHardwareLock) & sarea::kLockHeld, 0u);

    XMesaUnbindContext(&context);
    XMesaDestroyContext(&context);
    std::free(buffer->clipRects);
    std::free(drawable.xmesaBuffer);
    XCloseDisplay(moveOnLock.connection);
    driMesaDestroyScreen(dpy, 0, screen);
    XFree(visuals);
    XCloseDisplay(dpy);
    server.stop();
}

}  // namespace
