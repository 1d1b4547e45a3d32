// The whole stack without a GL program of its own: the host library brings
// the real driver up on the simulated kernel module and X server side, and
// a pbuffer asked for through GLX reaches the X server through the
// functions the driver put into the device record.
#include <gtest/gtest.h>

#include "platform_fixture.h"

#include <GL/glx.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" void* __glXFindDRIScreen(Display*, int);

namespace {

using kxtest::half;
using kxtest::request;
using kxtest::word;

TEST(Stack, DriverBringsUpTheScreenAndServesPbuffers)
{
    kxtest::SimDisplay sim;
    std::string error;
    ASSERT_TRUE(sim.start({}, &error)) << error;
    setenv("KORVEX_SIM_DEVICE", sim.device.c_str(), 1);
    // Each build's run names its library's directory; the Pentium3 build's
    // otherwise.
    const char* drivers = std::getenv("KORVEX_STACK_DRIVER_DIR");
    setenv("LIBGL_DRIVERS_PATH", drivers ? drivers : KORVEX_DRIVER_DIR, 1);

    Display* d = kxtest::openDisplay(sim.display);
    ASSERT_NE(d, nullptr);
    int n = 0;
    GLXFBConfig* configs = glXGetFBConfigs(d, 0, &n);
    ASSERT_GT(n, 0);
    const int attribs[] = {GLX_PBUFFER_WIDTH, 96, GLX_PBUFFER_HEIGHT, 48, None};
    const GLXPbuffer pb = glXCreatePbuffer(d, configs[0], attribs);
    XFree(configs);
    ASSERT_NE(pb, GLXPbuffer(0)) << "the driver's pbuffer function was not reached";
    EXPECT_NE(__glXFindDRIScreen(d, 0), nullptr) << "screen brought up";
    XSync(d, False);

    // The X server side now knows the pbuffer.
    kxtest::RawConnection c;
    ASSERT_TRUE(c.open(sim.display));
    std::vector<unsigned> q(4, 0);
    q[0] = 11;
    std::memcpy(reinterpret_cast<char*>(q.data()) + 4, "KORVEX23DRI", 11);
    ASSERT_TRUE(c.send(request(98, 0, q)));
    const auto ext = c.receive();
    ASSERT_EQ(ext[8], 1);
    ASSERT_TRUE(c.send(request(ext[9], 1, {0, unsigned(pb)})));
    const auto info = c.receive();
    ASSERT_EQ(info[0], 1);
    EXPECT_EQ(half(info, 20), 96);
    EXPECT_EQ(half(info, 22), 48);

    glXDestroyPbuffer(d, pb);
    XSync(d, False);
    ASSERT_TRUE(c.send(request(ext[9], 1, {0, unsigned(pb)})));
    EXPECT_EQ(c.receive()[0], 0) << "destroyed";
    XCloseDisplay(d);
}

}  // namespace
