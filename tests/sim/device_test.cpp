// The device file: layout, handles and the words the server side owns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "device/device.h"

namespace {

using namespace kxsim;

// Checks a device file when it is created, when it is mapped a second time and when it is refused.
// A TempDevice makes a file of its own under /tmp, builds the device in it by path and detaches
// and removes it at the end of the scope, so tests share no state. A refused configuration leaves
// dev null, which the tests look at before using it, and the destructor then passes that null on
// to detachDevice.
struct TempDevice {
    std::string path;
    Device* dev = nullptr;
    explicit TempDevice(const DeviceConfig& c = {})
    {
        char name[] = "/tmp/korvex-device-XXXXXX";
        int fd = mkstemp(name);
        close(fd);
        path = name;
        dev = createDevice(path.c_str(), c);
    }
    ~TempDevice()
    {
        detachDevice(dev);
        unlink(path.c_str());
    }
};

TEST(Device, RegionsArePageAlignedDisjointAndNeverHandleZero)
{
    TempDevice t;
    ASSERT_NE(t.dev, nullptr);
    uint64_t end = 0;
    // Starts at 1, leaving region 0 out. Each handle must be at or past the previous region's end,
    // which demands ascending order as well as no overlap, though gaps may remain. The end is kept
    // in 64 bits so that handle plus size cannot wrap.
    for (uint32_t r = 1; r < uint32_t(Region::Count); ++r) {
        RegionInfo info = region(t.dev, Region(r));
        EXPECT_NE(info.handle, 0u) << r;
        EXPECT_EQ(info.handle % 4096, 0u) << r;
        EXPECT_GE(info.handle, end) << r;
        end = uint64_t(info.handle) + info.size;
    }
    EXPECT_LE(end, t.dev->size);
    EXPECT_EQ(region(t.dev, Region::SharedArea).size, 8192u);
    EXPECT_GE(region(t.dev, Region::Aperture).size, aperture::kMinimumSize);
    EXPECT_EQ(region(t.dev, Region::DmaPool).size % kDmaBufferSize, 0u);
}

TEST(Device, ServerWordsAndIdleAdapterAtCreation)
{
    DeviceConfig c;
    c.clock = 7;
    c.stereoMode = 1;
    c.agpQueues = true;
    c.resetOption = 1;
    TempDevice t(c);
    ASSERT_NE(t.dev, nullptr);
    EXPECT_EQ(*sharedWord(t.dev, sarea::kClock), 7u);
    EXPECT_EQ(*sharedWord(t.dev, sarea::kStereoMode), 1u);
    EXPECT_EQ(*sharedWord(t.dev, sarea::kAgpFlags), 0x100u);
    EXPECT_EQ(*sharedWord(t.dev, sarea::kResetOption), 1u);
    uint32_t dummy = *sharedWord(t.dev, sarea::kDummyContext);
    EXPECT_NE(dummy, 0u);
    // A new device names the dummy context in its lock word, with no other bits set, so no client
    // appears to hold the lock.
    EXPECT_EQ(*sharedWord(t.dev, sarea::kHardwareLock), dummy);
    EXPECT_EQ(*apertureWord(t.dev, aperture::kStatus) & 0x1778b, 0xau);
    EXPECT_GT(*apertureWord(t.dev, aperture::kFifoFree), 16u);
}

// Each configuration changes one field from the defaults, so the refusal can be put down to that
// field.
TEST(Device, ZeroClockAndSmallApertureAreRefused)
{
    DeviceConfig zeroClock;
    zeroClock.clock = 0;
    TempDevice a(zeroClock);
    EXPECT_EQ(a.dev, nullptr);
    DeviceConfig small;
    small.apertureSize = 0x10000;
    TempDevice b(small);
    EXPECT_EQ(b.dev, nullptr);
}

TEST(Device, SecondMappingSeesTheSameWordsAndIds)
{
    TempDevice t;
    Device* other = attachDevice(t.path.c_str());
    ASSERT_NE(other, nullptr);
    *sharedWord(t.dev, sarea::kFullScreenFlag) = 0x5a5a;
    EXPECT_EQ(*sharedWord(other, sarea::kFullScreenFlag), 0x5a5au);
    uint32_t a = allocateHwContext(t.dev), b = allocateHwContext(other);
    EXPECT_NE(a, b);
    // Ids below 1 << 30 leave the top two bits of a 32-bit word free.
    EXPECT_LT(a, 1u << 30);
    EXPECT_LT(b, 1u << 30);
    EXPECT_EQ(frameBufferInfo(other).stride, frameBufferInfo(t.dev).stride);
    EXPECT_STREQ(busId(other), "PCI:1:0:0");
    detachDevice(other);
}

TEST(Device, AttachRefusesAFileThatIsNoDevice)
{
    char name[] = "/tmp/korvex-notdev-XXXXXX";
    int fd = mkstemp(name);
    // The file opens normally and holds 8192 zero bytes, so the refusal has to come from its
    // contents or its size.
    ASSERT_EQ(ftruncate(fd, 8192), 0);
    close(fd);
    EXPECT_EQ(attachDevice(name), nullptr);
    unlink(name);
}

TEST(Device, UnknownMagicIsNotAuthenticated)
{
    TempDevice t;
    EXPECT_FALSE(authenticateMagic(t.dev, 0x1234));
    EXPECT_FALSE(authenticateMagic(t.dev, 0));
}

}  // namespace
