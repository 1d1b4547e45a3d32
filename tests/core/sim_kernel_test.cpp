// The kernel-module requests and the lock words on the simulated kernel
// module: what the wrappers build is what the module understands, and the
// locks hold between processes.
#include <gtest/gtest.h>

#include "control/sim_fixture.h"
#include "sim/sim_client.h"

#include "core/dma_heap.h"
#include "core/kernel.h"
#include "core/shared_area.h"

#include <chrono>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>

namespace {

// Runs each test with one client connected to the simulated device. If open() fails, the fatal
// assertion skips the test body, so tests use client.fd, client.ctx and client.sarea without
// checking them; gtest still calls TearDown in that case.
class SimKernel : public kxsim::SimDeviceTest {
protected:
    void SetUp() override
    {
        kxsim::SimDeviceTest::SetUp();
        ASSERT_TRUE(client.open());
    }
    void TearDown() override
    {
        // The client goes first and the device fixture after it, the reverse of SetUp, because the
        // client is connected to the device that the base class takes down.
        client.close();
        kxsim::SimDeviceTest::TearDown();
    }
    // Casts away const so that the word can go to the lock functions, which write it. The result
    // stays volatile because the module and other processes change the same memory.
    volatile uint32_t* word(uint32_t offset) { return sareaWord(const_cast<uint32_t*>(client.sarea), offset); }
    kxsim::test::Client client;
};

// The parameter is passed on as the last argument of korvex_AllocDMABufs, so the same checks run
// for the values 0, 1 and 2.
class SimDmaBuffers : public SimKernel, public ::testing::WithParamInterface<int> {};

TEST_P(SimDmaBuffers, BusAddressesAgreeWithTheModule)
{
    DmaBufferList* list = nullptr;
    // Must be fatal: list is still null if the request fails, and the checks below read through
    // it.
    ASSERT_EQ(korvex_AllocDMABufs(client.fd, 3, &list, GetParam()), 0);
    EXPECT_EQ(list->size, 4096u);
    EXPECT_EQ(list->count, 3u);
    // The process sees the three buffers as one run, with buffer 2 starting 8192 bytes after
    // buffer 0. Bus addresses need not be consecutive: they must be page-aligned, non-zero and
    // different from the one before.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list->entries[i].busAddress % 4096, 0u);
        EXPECT_NE(list->entries[i].busAddress, 0u);
        if (i > 0) {
            EXPECT_EQ(static_cast<char*>(list->entries[i].address),
                      static_cast<char*>(list->entries[0].address) + 4096 * i);
            EXPECT_NE(list->entries[i].busAddress, list->entries[i - 1].busAddress);
        }
    }
    EXPECT_EQ(korvex_FreeDMABufs(client.fd, list), 0);
}

INSTANTIATE_TEST_SUITE_P(Sim, SimDmaBuffers, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return "type" + std::to_string(info.param); });

TEST_F(SimKernel, DeviceMutexGrantAndRefusal)
{
    uint32_t a = 0, b = 0;
    ASSERT_EQ(korvex_AllocMutex(client.fd, &a), 0);
    ASSERT_EQ(korvex_AllocMutex(client.fd, &b), 0);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(korvex_GrabMutex(client.fd, a, 1), 1);
    // The contended flag is masked out because it may be set or clear here; what remains must be
    // the owner's handle together with the held flag.
    EXPECT_EQ(*word(sarea::kGlobalMutex) & ~sarea::kLockContended, a | sarea::kLockHeld);
    EXPECT_EQ(korvex_GrabMutex(client.fd, b, 1), 0);  // held by a, and b will not wait
    EXPECT_EQ(korvex_ReleaseMutex(client.fd, a), 0);
    EXPECT_EQ(korvex_GrabMutex(client.fd, b, 1), 1);
    EXPECT_EQ(korvex_ReleaseMutex(client.fd, b), 0);
    EXPECT_EQ(korvex_FreeMutex(client.fd, a), 0);
    EXPECT_EQ(korvex_FreeMutex(client.fd, b), 0);
}

TEST_F(SimKernel, ContextPageMapsAndFailedRequestsKeepConventions)
{
    // The handle from korvex_GetCtxHandle is what drmMap takes to find the context's page.
    uint32_t handle = 0;
    ASSERT_EQ(korvex_GetCtxHandle(client.fd, client.ctx, &handle), 0);
    drmAddress page = nullptr;
    ASSERT_EQ(drmMap(client.fd, handle, 8192, &page), 0);
    // The division turns a byte offset into a word index. Byte 0x1ae4 (6884) lies past the first
    // 4096 bytes, so the write also proves that the second page of the 8192-byte mapping is there.
    static_cast<uint32_t*>(page)[0x1ae4 / 4] = 0x5a5a;
    drmUnmap(page, 8192);
    // The wrappers report a failed request in different ways, and callers depend on each one: this
    // one answers 1, korvex_AllocMutex answers the negative errno and clears the handle, and
    // korvex_UnlockHardware answers a plain -1 whatever the errno.
    kxsim::simFailIoctl(0x58, EIO);
    EXPECT_EQ(korvex_ValidateCurrentFrameRenderingBuffer(client.fd, 1, 1), 1u);
    kxsim::simFailIoctl(0x45, ENOMEM);
    // Starts non-zero so that the check for 0 below shows the wrapper really overwrote it.
    uint32_t id = 7;
    EXPECT_EQ(korvex_AllocMutex(client.fd, &id), -ENOMEM);
    EXPECT_EQ(id, 0u);
    kxsim::simFailIoctl(0x2b, EINVAL);
    EXPECT_EQ(korvex_UnlockHardware(client.fd, client.ctx), -1);
    EXPECT_EQ(korvex_FlushCache(client.fd), 0);
    // An absolute count, not a difference: it also requires that nothing counted before
    // korvex_FlushCache, the client's opening included, sent this request.
    EXPECT_EQ(kxsim::simIoctlCount(0x4e), 1u);
}

TEST_F(SimKernel, DmaHeapPagesCarryTheModulesBusAddresses)
{
    QvaHeap* heap = QvaHeapCreate(client.fd, 1);
    auto* first = static_cast<uint8_t*>(QvaHeapAlloc(heap, 64));
    // 9000 bytes are more than two pages (8192), which pushes the next small block into the third
    // page while the first block stays in page 0.
    auto* later = static_cast<uint8_t*>(QvaHeapAlloc(heap, 9000));
    auto* third = static_cast<uint8_t*>(QvaHeapAlloc(heap, 64));  // in the third page
    ASSERT_NE(third, nullptr);
    // The page arithmetic below is relative to this arena, so it relies on all three blocks having
    // been placed in it.
    QvaArena* arena = heap->ring.next;
    ASSERT_NE(arena->dmaList, nullptr);
    uint32_t* e0 = QvaHeapGetLockedPages(heap, first);
    uint32_t* e2 = QvaHeapGetLockedPages(heap, third);
    EXPECT_EQ(e0[0], arena->dmaList->entries[0].busAddress);
    // Each page has two words in the locked-page table. The page index is counted from eight bytes
    // before the returned pointer: for the third page it is 2, so e2 is e0 + 4, and halving that
    // distance on the next line gives DMA entry 2 again.
    EXPECT_EQ(e2, e0 + 2 * ((third - 8 - reinterpret_cast<uint8_t*>(arena)) / 4096));
    EXPECT_EQ(e2[0], arena->dmaList->entries[(e2 - e0) / 2].busAddress);
    QvaHeapFree(heap, first);
    QvaHeapFree(heap, later);
    QvaHeapFree(heap, third);
    EXPECT_EQ(QvaHeapAllocatedBytes(heap), 0u);
    QvaHeapDestroy(heap);
}

// The last holder retakes without the kernel; another process's take
// waits in the kernel until the holder lets go.
TEST_F(SimKernel, HardwareLockBetweenTwoProcesses)
{
    volatile uint32_t* lock = word(sarea::kHardwareLock);
    // The result is not checked, since this first take may go either way. It makes this context
    // the last holder, which the retake below depends on.
    takeHardwareLock(client.fd, lock, client.ctx);
    EXPECT_EQ(*lock & (sarea::kLockHeld | 0x3fffffff), client.ctx | sarea::kLockHeld);
    releaseHardwareLock(client.fd, lock, client.ctx);
    // Read after the first take, so that a request made by that one is not held against the
    // retake.
    uint32_t kernelTakes = kxsim::simIoctlCount(0x2a);
    EXPECT_TRUE(takeHardwareLock(client.fd, lock, client.ctx));  // nobody came in between
    EXPECT_EQ(kxsim::simIoctlCount(0x2a), kernelTakes);

    // Ordinary memory is copied by fork, so the two processes can only signal each other through a
    // shared mapping. An anonymous mapping starts zeroed, which is why the flags need no
    // initialising.
    auto* shared = static_cast<volatile uint32_t*>(
        mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    pid_t child = fork();
    // The child opens its own client to get a context of its own. It reports through its exit
    // code, as a gtest failure recorded here would not reach the parent: 2 for no client, 3 for a
    // lock taken without the kernel, 0 for the expected wait. _exit skips the fixture's teardown
    // and the exit handlers inherited from the parent.
    if (child == 0) {
        kxsim::test::Client other;
        if (!other.open())
            _exit(2);
        volatile uint32_t* otherLock = sareaWord(const_cast<uint32_t*>(other.sarea), sarea::kHardwareLock);
        shared[0] = 1;  // about to take
        bool fast = takeHardwareLock(other.fd, otherLock, other.ctx);
        // Copied right after the take returns: 1 if the parent had already finished, 0 if the lock
        // was granted while the parent still held it.
        shared[1] = shared[2];  // what the holder had done by then
        releaseHardwareLock(other.fd, otherLock, other.ctx);
        _exit(fast ? 3 : 0);
    }
    while (shared[0] == 0) {
    }
    // Gives the child time to get from its flag into the take while the lock is still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Must be stored before the release, or the child could take the lock and still read 0.
    shared[2] = 1;  // done with the hardware
    releaseHardwareLock(client.fd, lock, client.ctx);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(shared[1], 1u) << "the other process got the lock while it was held";
    // The other context used the hardware: this one goes through the kernel.
    kernelTakes = kxsim::simIoctlCount(0x2a);
    EXPECT_FALSE(takeHardwareLock(client.fd, lock, client.ctx));
    EXPECT_EQ(kxsim::simIoctlCount(0x2a), kernelTakes + 1);
    releaseHardwareLock(client.fd, lock, client.ctx);
    munmap(const_cast<uint32_t*>(shared), 4096);
}

}  // namespace
