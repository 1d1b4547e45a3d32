// The host's DRI client calls against the X server side: what the driver
// gets back from each, and that every array it is handed is its own.
#include <gtest/gtest.h>

#include "device/device.h"
#include "platform_fixture.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

// A clip rectangle with exclusive far corners: the window below at 40,30 with size 120 x 90 gives
// x1 = 40 and y2 = 30 + 90 = 120. The client calls fill arrays of it, so field order and width are
// part of the interface.
struct ClipRect {
    unsigned short x1, y1, x2, y2;
};

extern "C" {
// These have C linkage, so the linker matches names only; a wrong parameter list here would still
// link and then misread the arguments.
Bool XF86DRIQueryExtension(Display*, int*, int*);
Bool XF86DRIQueryVersion(Display*, int*, int*, int*);
Bool XF86DRIQueryDirectRenderingCapable(Display*, int, Bool*);
Bool XF86DRIOpenConnection(Display*, int, unsigned*, char**);
Bool XF86DRIAuthConnection(Display*, int, unsigned);
Bool XF86DRICloseConnection(Display*, int);
Bool XF86DRIGetClientDriverName(Display*, int, int*, int*, int*, char**);
Bool XF86DRICreateContext(Display*, int, Visual*, XID*, unsigned*);
Bool XF86DRIDestroyContext(Display*, int, XID);
Bool XF86DRICreateDrawable(Display*, int, Drawable, unsigned*);
Bool XF86DRIDestroyDrawable(Display*, int, Drawable);
Bool XF86DRIGetDrawableInfo(Display*, int, Drawable, unsigned*, unsigned*, int*, int*, int*, int*, int*,
                            ClipRect**, int*, int*, int*, ClipRect**);
Bool XF86DRIGetDeviceInfo(Display*, int, unsigned*, int*, int*, int*, int*, void**);
Bool XF86DRIOpenFullScreen(Display*, int, Drawable);
Bool XF86DRICloseFullScreen(Display*, int, Drawable);
}

namespace kxtest {
extern SimDisplay* hostSim;
}

namespace {

// At file scope because an Xlib error handler gets no user pointer to reach the fixture through.
int xErrors = 0;
// Returning lets the test go on, where Xlib's default handler would end the process.
int countErrors(Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

// Pairs a client connection with a direct attachment to the simulated device, so that a test can
// compare what a call returns with what the device itself holds.
struct DriClient : testing::Test {
    Display* d = nullptr;
    kxsim::Device* dev = nullptr;
    XErrorHandler previous = nullptr;
    void SetUp() override
    {
        d = kxtest::openDisplay(kxtest::hostSim->display);
        ASSERT_NE(d, nullptr);
        dev = kxsim::attachDevice(kxtest::hostSim->device.c_str());
        ASSERT_NE(dev, nullptr);
        // The handler is global to the process, so the old one is kept for TearDown to put back.
        previous = XSetErrorHandler(countErrors);
        xErrors = 0;
    }
    void TearDown() override
    {
        XSetErrorHandler(previous);
        // TearDown also runs after a failed assertion in SetUp, when either pointer can still be
        // null.
        if (dev) kxsim::detachDevice(dev);
        if (d) XCloseDisplay(d);
    }
};

TEST_F(DriClient, ConnectionBringUpAnswers)
{
    EXPECT_TRUE(XF86DRIQueryExtension(d, nullptr, nullptr));
    int major = 0, minor = 0, patch = 0;
    EXPECT_TRUE(XF86DRIQueryVersion(d, &major, &minor, &patch));
    EXPECT_EQ(major, 4);
    Bool capable = False;
    EXPECT_TRUE(XF86DRIQueryDirectRenderingCapable(d, 0, &capable));
    EXPECT_TRUE(capable);
    unsigned sarea = 0;
    char* bus = nullptr;
    ASSERT_TRUE(XF86DRIOpenConnection(d, 0, &sarea, &bus));
    EXPECT_EQ(sarea, kxsim::region(dev, kxsim::Region::SharedArea).handle);
    ASSERT_NE(bus, nullptr);
    EXPECT_STREQ(bus, kxsim::busId(dev));
    std::free(bus);  // the driver frees it
    char* name = nullptr;
    ASSERT_TRUE(XF86DRIGetClientDriverName(d, 0, &major, &minor, &patch, &name));
    // Packs the three numbers into one comparison: 1 * 10000 + 9 * 100 + 26 = 10926 is version
    // 1.9.26.
    EXPECT_EQ(major * 10000 + minor * 100 + patch, 10926);
    EXPECT_STREQ(name, "korvex23");
    std::free(name);
    // The refusal has to come back as a plain False: the error count at the end of the test must
    // still be 0.
    EXPECT_FALSE(XF86DRIAuthConnection(d, 0, 0x1234)) << "nobody holds this magic";
    EXPECT_TRUE(XF86DRICloseConnection(d, 0));
    // Requests without a reply can fail later; the round trip brings in their errors before the
    // count is read.
    XSync(d, False);
    EXPECT_EQ(xErrors, 0);
}

TEST_F(DriClient, DeviceInfoHandsOverTheRecord)
{
    unsigned fb = 0;
    int origin = -1, size = 0, stride = 0, privSize = 0;
    void* priv = nullptr;
    ASSERT_TRUE(XF86DRIGetDeviceInfo(d, 0, &fb, &origin, &size, &stride, &privSize, &priv));
    EXPECT_EQ(fb, kxsim::frameBufferInfo(dev).handle);
    EXPECT_EQ(unsigned(size), kxsim::frameBufferInfo(dev).size);
    EXPECT_EQ(unsigned(stride), kxsim::frameBufferInfo(dev).stride);
    // 84 bytes are 21 words of 4. Both this and the null check are fatal, since word 3 is read
    // from the record next.
    ASSERT_EQ(privSize, 84);
    ASSERT_NE(priv, nullptr);
    EXPECT_EQ(static_cast<unsigned*>(priv)[3], kxsim::region(dev, kxsim::Region::Aperture).handle);
    std::free(priv);
}

TEST_F(DriClient, ContextsAndDrawables)
{
    XID ctx = 0;
    unsigned hw = 0;
    ASSERT_TRUE(XF86DRICreateContext(d, 0, DefaultVisual(d, 0), &ctx, &hw));
    EXPECT_NE(ctx, 0u);
    // The two top bits of a 32-bit context number must be clear: the limit is 0x40000000.
    EXPECT_LT(hw, 1u << 30);
    EXPECT_TRUE(XF86DRIDestroyContext(d, 0, ctx));

    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 40, 30, 120, 90, 0, 0, 0);
    XSetWindowAttributes a{};
    // Set before the window is mapped, so that a window manager leaves it where it was put and the
    // position checks below hold.
    a.override_redirect = True;
    XChangeWindowAttributes(d, w, CWOverrideRedirect, &a);
    XMapWindow(d, w);
    unsigned hwDrawable = 0;
    ASSERT_TRUE(XF86DRICreateDrawable(d, 0, w, &hwDrawable));
    EXPECT_NE(hwDrawable, 0u);

    unsigned index = 0, stamp = 0;
    int x = 0, y = 0, width = 0, height = 0, n = 0, bx = 0, by = 0, nb = 0;
    ClipRect *front = nullptr, *back = nullptr;
    ASSERT_TRUE(XF86DRIGetDrawableInfo(d, 0, w, &index, &stamp, &x, &y, &width, &height, &n, &front, &bx, &by, &nb,
                                       &back));
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    EXPECT_EQ(width, 120);
    EXPECT_EQ(height, 90);
    // A mapped window that nothing covers has one rectangle in each list. The counts are asserted
    // before the arrays are indexed.
    ASSERT_EQ(n, 1);
    ASSERT_EQ(nb, 1);
    EXPECT_EQ(front[0].x1, 40);
    EXPECT_EQ(front[0].y2, 120);
    EXPECT_EQ(bx, 40);
    // Stamp entries lie 8 apart, so index 2 would be read at kStampTable + 16. The stamp returned
    // must equal the one in the shared area, as that is how a later change can be noticed.
    EXPECT_EQ(*kxsim::sharedWord(dev, kxsim::sarea::kStampTable + 8 * index), stamp);
    std::free(front);  // both arrays are the driver's to free
    std::free(back);

    EXPECT_TRUE(XF86DRIOpenFullScreen(d, 0, w));
    EXPECT_EQ(*kxsim::sharedWord(dev, kxsim::sarea::kFullScreenFlag), 1u);
    EXPECT_TRUE(XF86DRICloseFullScreen(d, 0, w));
    EXPECT_EQ(*kxsim::sharedWord(dev, kxsim::sarea::kFullScreenFlag), 0u);
    EXPECT_TRUE(XF86DRIDestroyDrawable(d, 0, w));
    XDestroyWindow(d, w);
    XSync(d, False);
    EXPECT_EQ(xErrors, 0);
}

TEST_F(DriClient, DrawableInfoOfAVanishedWindowFailsWithBothCountsZero)
{
    // The outputs start at odd nonzero values so that a write shows: the counts 3 and 4 must
    // become 0, while 9 in the stamp and 5 in x must survive.
    unsigned index = 7, stamp = 9;
    int x = 5, y = 6, width = 7, height = 8, n = 3, bx = 0, by = 0, nb = 4;
    // Address 1 is never dereferenced; it only proves that the call itself sets both pointers to
    // null, so a caller that frees them frees nothing.
    ClipRect *front = reinterpret_cast<ClipRect*>(1), *back = reinterpret_cast<ClipRect*>(1);
    EXPECT_FALSE(XF86DRIGetDrawableInfo(d, 0, 0x0abcdef, &index, &stamp, &x, &y, &width, &height, &n, &front, &bx,
                                        &by, &nb, &back));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(nb, 0);
    EXPECT_EQ(front, nullptr);
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(stamp, 9u) << "the rest stays";
    EXPECT_EQ(x, 5);
    XSync(d, False);
    // Just one error is expected from the one failed call, counted after the round trip.
    EXPECT_EQ(xErrors, 1) << "the X error reaches the application's handler";
}

}  // namespace
