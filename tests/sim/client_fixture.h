// A fresh simulated device per test with one client of it open.  Include
// gtest before this header.
#pragma once

#include "control/sim_fixture.h"
#include "sim_client.h"

namespace kxsim::test {

class ClientTest : public SimDeviceTest {
protected:
    void SetUp() override
    {
        SimDeviceTest::SetUp();
        ASSERT_TRUE(client.open());
    }
    void TearDown() override
    {
        client.close();
        SimDeviceTest::TearDown();
    }

public:
    uint32_t lockWord() const { return *sharedWord(dev_, sarea::kHardwareLock); }
    uint32_t mutexWord() const { return *sharedWord(dev_, sarea::kGlobalMutex); }
    Client client;
};

}  // namespace kxsim::test
