// The lock words of the shared area: the hardware lock's compare-and-swap
// fast path and its kernel fallback, and the drawable lock between two
// processes on one shared page.
#include <gtest/gtest.h>

#include "core/shared_area.h"
#include "fake_kernel.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Checks the lock words from single calls up to real contention. The fixture opens a fake kernel
// around each hardware lock test, so the recorded calls show whether a take or release stayed in
// user space. The drawable lock needs no fixture: its word holds the owner's id, or 0 when free,
// and is tried first in one process, then across a fork. The driver lock is tried between two
// threads.
class HardwareLock : public ::testing::Test {
protected:
    void SetUp() override { fakekernel::open(); }
    void TearDown() override { fakekernel::close(); }
    volatile uint32_t word = 0;
};

TEST_F(HardwareLock, LastHolderTakesAndReleasesWithoutKernel)
{
    word = 7;
    EXPECT_TRUE(takeHardwareLock(fakekernel::fd, &word, 7));
    EXPECT_EQ(word, 0x80000007u);
    releaseHardwareLock(fakekernel::fd, &word, 7);
    EXPECT_EQ(word, 7u);
    EXPECT_TRUE(fakekernel::calls.empty());
}

TEST_F(HardwareLock, TakeAfterAnotherContextGoesToKernel)
{
    // The word still names context 9, so a compare against 7 fails although nobody holds the lock;
    // the false result below marks this path.
    word = 9;
    fakekernel::handler = [this](uint32_t, uint32_t* r) {
        word = r[0] | sarea::kLockHeld;  // the kernel grants
        return 0;
    };
    EXPECT_FALSE(takeHardwareLock(fakekernel::fd, &word, 7));
    ASSERT_EQ(fakekernel::calls.size(), 1u);
    EXPECT_EQ(fakekernel::calls[0].code, 0x4008642au);
    EXPECT_EQ(fakekernel::calls[0].words, (std::vector<uint32_t>{7, 0}));
    EXPECT_EQ(word, 0x80000007u);
}

TEST_F(HardwareLock, ReleaseOfContendedWordGoesToKernel)
{
    // Held by 7, but with the contended bit also set, the word no longer equals 0x80000007, so a
    // plain swap back to 7 cannot succeed.
    word = 0x80000007u | sarea::kLockContended;
    releaseHardwareLock(fakekernel::fd, &word, 7);
    ASSERT_EQ(fakekernel::calls.size(), 1u);
    EXPECT_EQ(fakekernel::calls[0].code, 0x4008642bu);
    EXPECT_EQ(fakekernel::calls[0].words, (std::vector<uint32_t>{7, 0}));
}

TEST(DrawableLock, ReleaseByNonHolderChangesNothing)
{
    volatile uint32_t word = 1234;
    releaseDrawableLock(&word, 99);
    EXPECT_EQ(word, 1234u);
    releaseDrawableLock(&word, 1234);
    EXPECT_EQ(word, 0u);
    takeDrawableLock(&word, 55);
    EXPECT_EQ(word, 55u);
    releaseDrawableLock(&word, 55);
}

// Two processes, one page: each increments a plain counter under the lock.
// A lost update shows a broken lock; the word ends free.
TEST(DrawableLock, ExcludesAcrossProcesses)
{
    constexpr int kRounds = 3000;
    // Shared, so both processes see the same words after the fork; anonymous, so they start at
    // zero and the lock begins free.
    auto* page = static_cast<volatile uint32_t*>(
        mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(page, MAP_FAILED);
    volatile uint32_t* lock = page;
    volatile uint32_t* counter = page + 16;
    volatile uint32_t* overlap = page + 32;
    auto work = [&](uint32_t id) {
        for (int i = 0; i < kRounds; ++i) {
            takeDrawableLock(lock, id);
            if (*lock != id)
                *overlap = *overlap + 1;
            // Yielding between read and write invites the other process in: if both read 41, both
            // write 42 and the total falls short of 6000.
            uint32_t v = *counter;
            sched_yield();
            *counter = v + 1;
            releaseDrawableLock(lock, id);
        }
    };
    pid_t child = fork();
    if (child == 0) {
        work(uint32_t(getpid()));
        // Skips the parent's test teardown and the flushing of inherited output buffers.
        _exit(0);
    }
    work(uint32_t(getpid()));
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(*counter, uint32_t(2 * kRounds));
    EXPECT_EQ(*overlap, 0u);
    EXPECT_EQ(*lock, 0u);
    munmap(const_cast<uint32_t*>(page), 4096);
}

TEST(DriverLock, SerialisesThreads)
{
    constexpr int kRounds = 20000;
    static volatile int counter = 0;
    // The static outlives one run of the test, so a repeat must start from zero.
    counter = 0;
    auto work = [] {
        for (int i = 0; i < kRounds; ++i) {
            DriverLockGuard guard;
            counter = counter + 1;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 2 * kRounds);
    EXPECT_EQ(driverLock & 1u, 0u);
}

}  // namespace
