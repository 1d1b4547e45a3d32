// Window programming received by the simulated adapter: the origin and size
// registers, the clip-rectangle block, and the clip mask drawn for complex
// clipping with the saved registers put back.
#include <gtest/gtest.h>

#include "control/sim_fixture.h"
#include "sim/sim_client.h"

#include "core/chip_status.h"
#include "core/screen.h"
#include "core/window.h"
#include "packets.h"

#include <vector>

namespace {

// Builds by hand the pipe, screen and drawable that the window code works on, and points them at a
// simulated client. They refer to each other by address, which holds because all are members of
// the same fixture object.
class SimWindow : public kxsim::SimDeviceTest {
protected:
    void SetUp() override
    {
        kxsim::SimDeviceTest::SetUp();
        ASSERT_TRUE(client.open());
        screen.sharedArea = const_cast<uint32_t*>(client.sarea);
        screen.fbWidth = 1280;
        screen.fbHeight = 1024;
        pipe.fd = client.fd;
        pipe.hwContext = client.ctx;
        pipe.registers = client.port;
        // The pipe's lock word is the first word of the shared area.
        pipe.hwLockWord = client.sarea;
        pipe.driScreen = &screen;
        pipe.buffer = &buffer;
        buffer.x = 16;
        buffer.y = 100;
        buffer.w = 300;
        buffer.h = 200;
        // Held for the whole test body, so the tests call the window functions without locking.
        // TearDown must release it before the client closes, since the release uses the client's
        // descriptor and shared area.
        takeHardwareLock(client.fd, pipe.hwLockWord, client.ctx);
    }
    void TearDown() override
    {
        releaseHardwareLock(client.fd, pipe.hwLockWord, client.ctx);
        client.close();
        kxsim::SimDeviceTest::TearDown();
    }
    // Gives the drawable n separate rectangles, 30 pixels wide and 40 apart: the first spans x 16
    // to 46, the second 56 to 86. The pointer is stored after the last push_back because growing
    // the vector can move its data, and it holds until the next call.
    void useRects(int n)
    {
        rects.clear();
        for (int i = 0; i < n; ++i)
            rects.push_back({uint16_t(16 + 40 * i), 100, uint16_t(16 + 40 * i + 30), 300});
        buffer.numClipRects = n;
        buffer.clipRects = rects.data();
    }

    kxsim::test::Client client;
    DriScreen screen{};
    XMesaBuffer buffer{};
    PipeInfo pipe{};
    std::vector<ClipRect> rects;
};

class SimWindowRects : public SimWindow, public ::testing::WithParamInterface<int> {};

TEST_P(SimWindowRects, OriginAndSizeReachTheAdapter)
{
    useRects(GetParam());
    UpdateWinGeom(&pipe);
    // The high half is x. The low half is the window's last line, not its first: 100 + 200 - 1 =
    // 299.
    EXPECT_EQ(kxsim::simRegister(StateRegisterPacket, statereg::WindowOrigin), uint32_t(16) << 16 | 299);
    EXPECT_EQ(kxsim::simRegister(StateRegisterPacket, statereg::WindowSize), uint32_t(300) << 16 | 200);
    // Five rectangles still count as simple clipping; the sixth makes it complex. The parameters 5
    // and 6 sit on both sides of that limit.
    EXPECT_EQ(pipe.complexClip, GetParam() > 5 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Sim, SimWindowRects, ::testing::Values(0, 1, 5, 6, 9),
                         [](const auto& info) { return "rects" + std::to_string(info.param); });

TEST_F(SimWindow, ComplexClippingPutsSavedRegistersBack)
{
    // What the window registers held before: the mask drawing overwrites
    // them and must restore them through their read-back values.
    volatile uint32_t* readBack = client.port + aperture::kReadBack / 4;
    // Both values have to be read before the call, which overwrites these registers.
    uint32_t before28 = readBack[statereg::RasterPlaneControl], before42 = readBack[statereg::PixelPlacement];
    useRects(6);
    UpdateComplexClipping(&pipe, true);
    // For this register just the low eight bits of the read-back value are expected to return;
    // PixelPlacement must come back whole.
    EXPECT_EQ(kxsim::simRegister(StateRegisterPacket, statereg::RasterPlaneControl), before28 & 0xff);
    EXPECT_EQ(kxsim::simRegister(StateRegisterPacket, statereg::PixelPlacement), before42);
    EXPECT_EQ(*sareaWord(screen.sharedArea, sarea::kClipMaskOwner), client.ctx);
}

}  // namespace
