// The command queue's device mutex against a scripted kernel.  The paths
// that cannot leave their work pending (an AGP command stream, a client DMA
// transfer, a fence) end the process when the kernel does not grant the
// mutex, and say so in their exit status; a failing mutex request ends any
// submission.
#include <gtest/gtest.h>

#include "core/shared_area.h"
#include "core/uqueue.h"
#include "fake_kernel.h"

#include <cerrno>
#include <vector>

namespace {

constexpr uint32_t kGrabMutexCode = 0xc0086442;

struct MutexFailCase {
    const char* name;
    void (*submit)(PipeInfo* pipe);
    bool requestFails;  // the request itself fails, else the kernel refuses the grant
    const char* stderrPattern;
};

std::ostream& operator<<(std::ostream& os, const MutexFailCase& c)
{
    return os << c.name;
}

const uint32_t kPages[2] = {0x10000, 0};

const MutexFailCase kMutexFailCases[] = {
    {"agpStreamNotGranted", [](PipeInfo* p) { FLUSH_AGP_UQ(p, nullptr, kPages, 0, 16); }, false,
     "^UQ_GRAB_MUTEX has failed.\n$"},
    {"clientDmaNotGranted",
     [](PipeInfo* p) {
         uint32_t request[17] = {};
         UQ_DMA(p, nullptr, nullptr, 0, request);
     },
     false, "^UQ_GRAB_MUTEX has failed.\n$"},
    {"fenceNotGranted",
     [](PipeInfo* p) {
         volatile uint32_t fence = 0;
         SEND_AND_WAIT_FOR_AGP_WRITE_BACK_UQ(p, nullptr, kPages, 0, &fence);
     },
     false, "^UQ_GRAB_MUTEX has failed.\n$"},
    {"forcedFlushRequestFails", [](PipeInfo* p) { UQ_FLUSH(p, nullptr, nullptr, 0, 0, kUQForced); }, true, "^$"},
    {"agpStreamRequestFails", [](PipeInfo* p) { FLUSH_AGP_UQ(p, nullptr, kPages, 0, 16); }, true, "^$"},
};

class QueueMutexFailure : public ::testing::TestWithParam<MutexFailCase> {
protected:
    void SetUp() override
    {
        fakekernel::open();
        // Another client holds both the hardware and the mutex, so neither
        // quick path is open and the mutex goes to the kernel.
        hwLock = 9 | sarea::kLockHeld;
        mutex = 10 | sarea::kLockHeld;
        pipe.fd = fakekernel::fd;
        pipe.hwContext = 5;
        pipe.mutexId = 6;
        pipe.hwLockWord = &hwLock;
        pipe.mutexWord = &mutex;
        pipe.registers = aperture.data();
        pipe.windowId = 31;
    }
    void TearDown() override { fakekernel::close(); }

    volatile uint32_t hwLock = 0, mutex = 0;
    std::vector<uint32_t> aperture = std::vector<uint32_t>(0x20000 / 4);
    PipeInfo pipe{};
};

TEST_P(QueueMutexFailure, EndsTheProcessAsAFailure)
{
    const MutexFailCase& c = GetParam();
    bool fails = c.requestFails;
    fakekernel::handler = [fails](uint32_t code, uint32_t* r) {
        if (code != kGrabMutexCode)
            return 0;
        if (fails)
            return fakekernel::fail(EINVAL);
        r[0] = 0;  // not granted
        return 0;
    };
    EXPECT_EXIT(c.submit(&pipe), ::testing::ExitedWithCode(1), c.stderrPattern);
}

INSTANTIATE_TEST_SUITE_P(Queue, QueueMutexFailure, ::testing::ValuesIn(kMutexFailCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
