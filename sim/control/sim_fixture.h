// A gtest fixture on the simulated platform: a fresh device file per test,
// and the adapter's protocol error list checked empty at the end.
//
// Include gtest before this header (and before any X11 header).
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "control/sim_control.h"

namespace kxsim {

class SimDeviceTest : public ::testing::Test {
protected:
    // Override to create the device with another configuration.
    virtual DeviceConfig config() const { return DeviceConfig{}; }

    void SetUp() override
    {
        char name[] = "/tmp/korvex-sim-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        ::close(fd);
        path_ = name;
        dev_ = simCreateDevice(path_.c_str(), config());
        ASSERT_NE(dev_, nullptr) << "device file " << path_;
    }

    void TearDown() override
    {
        if (!dev_)
            return;
        if (checkErrors_) {
            simFinishStream();
            EXPECT_EQ(simErrorText(), "") << "the adapter reported protocol errors";
        }
        simDestroyDevice(dev_, path_.c_str());
        dev_ = nullptr;
    }

public:
    // For tests whose point is a protocol error: they check the list
    // themselves.
    void expectProtocolErrors() { checkErrors_ = false; }

    Device* dev_ = nullptr;
    std::string path_;
    bool checkErrors_ = true;
};

}  // namespace kxsim
