// The simulated kernel module: libdrm on the device node, the request codes
// and record layouts, and the locks across processes.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_processes.h"
#include "client_fixture.h"

namespace kxsim::test {
namespace {

using KernelTest = ClientTest;

// --- libdrm on the node ----------------------------------------------------------

TEST_F(KernelTest, LibdrmOpensTheNodeByBusIdAndReadsTheModule)
{
    // drmGetVersion returns a record that libdrm allocates, so the null check has to stop the test
    // before the fields are read, and drmFreeVersion has to follow the last use of v->name. The
    // bus id string further down follows the same pattern with drmFreeBusid.
    drmVersionPtr v = drmGetVersion(client.fd);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->version_major, 1);
    EXPECT_EQ(v->version_minor, 9);
    EXPECT_EQ(v->version_patchlevel, 26);
    EXPECT_STREQ(v->name, "korvex23");
    drmFreeVersion(v);
    char* bus = drmGetBusid(client.fd);
    ASSERT_NE(bus, nullptr);
    EXPECT_STREQ(bus, busId(dev_));
    drmFreeBusid(bus);
    EXPECT_LT(drmOpen(nullptr, "PCI:9:9:9"), 0) << "another bus id names no device";
}

// The path lookup and the open descriptor are checked separately, because stat goes by name and
// fstat by descriptor, and both must report a character device. Major number 226 is the one Linux
// gives to DRM nodes.
TEST_F(KernelTest, NodeAndDirectoryLookLikeDeviceFiles)
{
    struct stat st;
    ASSERT_EQ(stat("/dev/dri/card0", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(major(st.st_rdev), 226u);
    ASSERT_EQ(stat("/dev/dri", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ASSERT_EQ(fstat(client.fd, &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// Two descriptors are open at once so that their magics can be compared. Magic b is authenticated
// twice, first on the device side and then through drmAuthMagic, so a first authentication must
// not use the magic up.
TEST_F(KernelTest, MagicsAreDistinctAndOnlyHandedOutOnesAuthenticate)
{
    Client other;
    ASSERT_TRUE(other.open());
    drm_magic_t a = 0, b = 0;
    ASSERT_EQ(drmGetMagic(client.fd, &a), 0);
    ASSERT_EQ(drmGetMagic(other.fd, &b), 0);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(authenticateMagic(dev_, b));
    // Barring wrap-around, a + b + 1 is larger than both magics, so it cannot equal one of the two
    // just handed out.
    EXPECT_FALSE(authenticateMagic(dev_, a + b + 1));
    EXPECT_EQ(drmAuthMagic(client.fd, b), 0) << "the server's own request";
    EXPECT_NE(drmAuthMagic(client.fd, 0x7777777), 0);
    other.close();
}

// One mappable region per row; the name becomes the suffix of the test's name, so it must be
// unique and hold only characters gtest accepts.
struct MapCase {
    const char* name;
    Region region;
};

class KernelMapTest : public KernelTest, public ::testing::WithParamInterface<MapCase> {};

// The same memory is reached by two routes, the client's drmMap and the device's own pointer, and
// a store through one must show through the other. Each direction uses its own word, 3 and 5, so a
// value left by the first check cannot satisfy the second.
TEST_P(KernelMapTest, MapsAreTheDeviceRegionsShared)
{
    RegionInfo r = region(dev_, GetParam().region);
    drmAddress a = nullptr;
    ASSERT_EQ(drmMap(client.fd, r.handle, r.size, &a), 0);
    // The pointers are volatile so that each check really loads from memory; the compiler cannot
    // know that the two addresses share storage.
    volatile uint32_t* mine = static_cast<volatile uint32_t*>(a);
    volatile uint32_t* device = regionWord(dev_, GetParam().region, 0);
    mine[3] = 0x1234abcd;
    EXPECT_EQ(device[3], 0x1234abcdu);
    device[5] = 0x55aa;
    EXPECT_EQ(mine[5], 0x55aau);
    // Both words go back to 0 while the mapping still exists, so the pattern does not stay behind
    // in the region.
    mine[3] = 0;
    device[5] = 0;
    EXPECT_EQ(drmUnmap(a, r.size), 0);
}

INSTANTIATE_TEST_SUITE_P(Regions, KernelMapTest,
                         ::testing::Values(MapCase{"SharedArea", Region::SharedArea},
                                           MapCase{"FrameBuffer", Region::FrameBuffer},
                                           MapCase{"TextureArea", Region::TextureArea}),
                         [](const auto& info) { return std::string(info.param.name); });

// A map request must give a region's own start as its handle and a length that stays within that
// region. The kernel tables and the DMA pool are refused even at their exact start: the first is
// never for clients, the second becomes mappable by way of an allocation.
TEST_F(KernelTest, MapsOutsideTheRegionsAreRefused)
{
    drmAddress a = nullptr;
    RegionInfo sa = region(dev_, Region::SharedArea);
    EXPECT_NE(drmMap(client.fd, sa.handle + 4096, 4096, &a), 0) << "inside a region";
    EXPECT_NE(drmMap(client.fd, sa.handle, sa.size + 4096, &a), 0) << "longer than the region";
    EXPECT_NE(drmMap(client.fd, region(dev_, Region::KernelState).handle, 4096, &a), 0) << "kernel tables";
    EXPECT_NE(drmMap(client.fd, region(dev_, Region::DmaPool).handle, 4096, &a), 0) << "unallocated buffers";
    void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE, client.fd, sa.handle);
    EXPECT_EQ(p, MAP_FAILED) << "maps of the device are shared";
}

// --- hardware lock ----------------------------------------------------------------------

TEST_F(KernelTest, LockSetsHeldAndUnlockLeavesTheLastHolder)
{
    // The word holds the context number plus the held bit while locked, and the bare context
    // number after unlock. Keeping the number lets the last holder take the lock again by a
    // compare-and-swap from ctx to ctx | kHeld without a request.
    drmGetLock(client.fd, client.ctx, drmLockFlags{});
    EXPECT_EQ(lockWord(), client.ctx | sarea::kHeld);
    EXPECT_EQ(drmUnlock(client.fd, client.ctx), 0);
    EXPECT_EQ(lockWord(), client.ctx);
    EXPECT_NE(drmUnlock(client.fd, client.ctx), 0) << "unlock of a free lock";
    // The raw request is used here because it gives the negative error number, which shows that
    // context 0 is refused as an invalid argument.
    uint32_t zero[2] = {0, 0};
    EXPECT_EQ(request(client.fd, kLockCode, zero), -EINVAL) << "context 0";
}

// A second lock request by the context that already holds the lock must return at once; if it
// waited for a release it would wait for itself. The module counts it in relocks, and
// client.lock() before it must not count, hence exactly 1.
TEST_F(KernelTest, HolderLockingAgainKeepsTheLock)
{
    client.lock();
    uint32_t rec[2] = {client.ctx, 0};
    EXPECT_EQ(request(client.fd, kLockCode, rec), 0);
    EXPECT_EQ(lockWord(), client.ctx | sarea::kHeld);
    EXPECT_EQ(kernelState(dev_)->relocks, 1u);
    client.unlock();
}

TEST_F(KernelTest, ContendedLockMarksContentionAndPassesOnRelease)
{
    client.lock();
    // The context number is allocated before the child is spawned, so that parent and child both
    // know it and the parent can compare the final lock word with it.
    uint32_t otherCtx = allocateHwContext(dev_);
    pid_t child = spawn([&] {
        Client other;
        if (!other.open(otherCtx))
            return 2;
        other.lock();  // blocks until the parent lets go
        uint32_t v = *sharedWord(other.dev, sarea::kHardwareLock);
        // The contention bit is masked out because it may still be set when the lock is handed
        // over; only the owner and the held bit matter. The child exits with 2 if it cannot open
        // the device and 1 if the word is wrong.
        int ok = (v & ~sarea::kContended) == (otherCtx | sarea::kHeld);
        other.unlock();
        return ok ? 0 : 1;
    });
    // The parent must see the contention bit before it lets go. Released earlier, the lock could
    // be free before the child asks for it, and the failing compare-and-swap below would then
    // succeed.
    ASSERT_TRUE(eventually([&] { return (lockWord() & sarea::kContended) != 0; }))
        << "the waiter marks contention";
    // The holder's compare-and-swap release fails on the contention bit and
    // goes to the kernel, which hands the lock on.
    uint32_t expected = client.ctx | sarea::kHeld;
    EXPECT_FALSE(std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(sharedWord(dev_, 0))).compare_exchange_strong(
        expected, client.ctx));
    // The kernel release is what wakes the waiter. Waiting for the child's exit next ensures that
    // its own unlock is done before the lock word is read again.
    EXPECT_EQ(drmUnlock(client.fd, client.ctx), 0);
    EXPECT_EQ(exitStatus(child), 0);
    EXPECT_EQ(lockWord(), otherCtx) << "free, last holder the child";
    // Another context held the hardware since: the fast path fails.
    expected = client.ctx;
    // The failed exchange above overwrote expected with the value it found, which is why it is set
    // afresh before this one. The word now holds otherCtx, so an exchange that expects client.ctx
    // cannot match.
    EXPECT_FALSE(std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(sharedWord(dev_, 0))).compare_exchange_strong(
        expected, client.ctx | sarea::kHeld));
}

// The fixture's client is closed first so that the other client's descriptor is the last one when
// it closes. The lock must then lose its held bit without an unlock request, leaving the context
// number as after a normal unlock. The fixture's client is opened again at the end, so the test
// finishes with it open as it began.
TEST_F(KernelTest, ClosingTheLastDescriptorLetsGoOfTheLock)
{
    client.close();
    Client other;
    ASSERT_TRUE(other.open());
    other.lock();
    ASSERT_EQ(lockWord(), other.ctx | sarea::kHeld);
    other.close();
    EXPECT_EQ(lockWord(), other.ctx);
    ASSERT_TRUE(client.open());
}

// The lock is left held by a process that no longer exists, and the next locker has to detect this
// rather than block for good. The child must be waited for first, since a living holder would be a
// case of ordinary contention.
TEST_F(KernelTest, LockOfAProcessThatDiedIsTakenBack)
{
    pid_t child = spawn([&] {
        Client other;
        if (!other.open())
            return 2;
        other.lock();
        // _exit ends the process without destructors or exit handlers, so no cleanup code can
        // release the lock on the way out. The return after it is not reached.
        _exit(0);  // dies holding it, descriptor still open
        return 0;
    });
    ASSERT_EQ(exitStatus(child), 0);
    // The child's descriptor closed with its process, without a close the
    // module saw, so the lock stays marked held until a waiter notices.
    client.lock();
    // The contention bit is ignored here, as the client may have marked it while it was still a
    // waiter.
    EXPECT_EQ(lockWord() & ~sarea::kContended, client.ctx | sarea::kHeld);
    client.unlock();
}

// --- device mutex -------------------------------------------------------------------------

TEST_F(KernelTest, MutexGrantSetsTheWordAndStatusBit4)
{
    uint32_t id[1] = {0};
    ASSERT_EQ(request(client.fd, kAllocMutexCode, id), 0);
    ASSERT_NE(id[0], 0u);
    uint32_t again[1] = {0};
    ASSERT_EQ(request(client.fd, kAllocMutexCode, again), 0);
    EXPECT_NE(again[0], id[0]);
    // On input the record holds the mutex id and a do-not-wait flag; on output word 0 is
    // overwritten with the status. The id is lost by the call, so each grab and release builds its
    // own record.
    uint32_t rec[2] = {id[0], 1};
    ASSERT_EQ(request(client.fd, kGrabMutexCode, rec), 0);
    EXPECT_EQ(rec[0], 0x10u);
    EXPECT_EQ(mutexWord(), id[0] | sarea::kHeld);
    uint32_t busy[2] = {again[0], 1};
    // The request itself succeeds although the mutex was not granted. A caller has to test bit 4
    // of the status, as a return value of 0 does not mean ownership.
    ASSERT_EQ(request(client.fd, kGrabMutexCode, busy), 0);
    EXPECT_EQ(busy[0] & 0x10, 0u) << "held elsewhere and do-not-wait: not granted";
    uint32_t rel[2] = {id[0], 0};
    ASSERT_EQ(request(client.fd, kReleaseMutexCode, rel), 0);
    // As with the hardware lock, the last holder's id stays in the word when the held bit goes.
    // For an id of 3 the word goes from 3 | kHeld to 3.
    EXPECT_EQ(mutexWord(), id[0]);
    EXPECT_EQ(request(client.fd, kReleaseMutexCode, rel), -EINVAL) << "release of a free mutex";
}

// The flag word is 0 in these grabs, so the child blocks inside the request instead of getting a
// refusal. Both ids are allocated before the spawn, which gives the child its copy of b.
TEST_F(KernelTest, WaitingMutexGrabBlocksUntilRelease)
{
    uint32_t a[1], b[1];
    ASSERT_EQ(request(client.fd, kAllocMutexCode, a), 0);
    ASSERT_EQ(request(client.fd, kAllocMutexCode, b), 0);
    uint32_t grab[2] = {a[0], 0};
    ASSERT_EQ(request(client.fd, kGrabMutexCode, grab), 0);
    pid_t child = spawn([&] {
        uint32_t rec[2] = {b[0], 0};
        if (request(client.fd, kGrabMutexCode, rec) != 0 || rec[0] != 0x10)
            return 1;
        uint32_t rel[2] = {b[0], 0};
        return request(client.fd, kReleaseMutexCode, rel) == 0 ? 0 : 2;
    });
    // Only once the child has marked contention is it certain that the parent's release has a
    // waiter to wake and that the plain exchange below must fail.
    ASSERT_TRUE(eventually([&] { return (mutexWord() & sarea::kContended) != 0; }));
    uint32_t expected = a[0] | sarea::kHeld;
    EXPECT_FALSE(std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(sharedWord(dev_, sarea::kGlobalMutex)))
                     .compare_exchange_strong(expected, a[0]))
        << "the holder's release must come to the kernel";
    uint32_t rel[2] = {a[0], 0};
    ASSERT_EQ(request(client.fd, kReleaseMutexCode, rel), 0);
    EXPECT_EQ(exitStatus(child), 0);
    EXPECT_EQ(mutexWord(), b[0]);
}

// --- DMA buffers ------------------------------------------------------------------------------

struct AllocCase {
    // The expected result is 0 or a negative error number; a failing case ends after that check,
    // since the record then carries no answer.
    const char* name;
    uint32_t count, type;
    int result;
};

class KernelAllocTest : public KernelTest, public ::testing::WithParamInterface<AllocCase> {};

// The request takes the count in word 2 and the type in word 4, and answers the handle in word 1
// and the size of one buffer in word 3. The buffers of one request are contiguous, so a single map
// of size times count covers them: 33 buffers make 33 * 4096 = 135168 bytes.
TEST_P(KernelAllocTest, BuffersAnswerHandleSizeAndBusAddresses)
{
    const AllocCase& c = GetParam();
    uint32_t rec[5] = {20, 0, c.count, 0, c.type};
    ASSERT_EQ(request(client.fd, kAllocDmaCode, rec), c.result);
    if (c.result)
        return;
    EXPECT_EQ(rec[2], c.count);
    EXPECT_EQ(rec[3], 4096u);
    EXPECT_EQ(rec[1] % 4096, 0u);
    drmAddress a = nullptr;
    ASSERT_EQ(drmMap(client.fd, rec[1], rec[3] * rec[2], &a), 0);
    // Type 1 is served from the AGP region, types 0 and 2 from the DMA pool. The two bounds check
    // that the whole run lies in that region, not just its first buffer.
    RegionInfo pool = region(dev_, c.type == 1 ? Region::Agp : Region::DmaPool);
    EXPECT_GE(rec[1], pool.handle);
    EXPECT_LE(rec[1] + c.count * 4096, pool.handle + pool.size);
    for (uint32_t i = 0; i < c.count; ++i) {
        // The map is indexed in 32-bit words, and 1024 words make one 4096-byte buffer.
        uint32_t first = static_cast<uint32_t*>(a)[i * 1024];
        // Types 0 and 2 tell their bus address in word 0; AGP buffers sit at
        // handle + i * size.
        EXPECT_EQ(first, c.type == 1 ? 0u : rec[1] + i * 4096) << i;
    }
    drmUnmap(a, rec[3] * rec[2]);
    // A free names the run by its handle alone; count and type stay 0. The second free must find
    // no such run.
    uint32_t freeRec[5] = {20, rec[1], 0, 0, 0};
    EXPECT_EQ(request(client.fd, kFreeDmaCode, freeRec), 0);
    EXPECT_EQ(request(client.fd, kFreeDmaCode, freeRec), -EINVAL) << "freed twice";
}

// A count of 0 or an unknown type is a malformed request and gives -EINVAL. A well-formed request
// for 5000 buffers, 20480000 bytes, does not fit and gives -ENOMEM.
INSTANTIATE_TEST_SUITE_P(Types, KernelAllocTest,
                         ::testing::Values(AllocCase{"Ordinary4", 4, 0, 0}, AllocCase{"Agp3", 3, 1, 0},
                                           AllocCase{"HeapPages33", 33, 2, 0}, AllocCase{"CountZero", 0, 0, -EINVAL},
                                           AllocCase{"TypeThree", 2, 3, -EINVAL},
                                           AllocCase{"MoreThanThePool", 5000, 0, -ENOMEM}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KernelTest, BufferAllocationsDoNotOverlapAndAreReused)
{
    Buffers a = client.alloc(3), b = client.alloc(2);
    ASSERT_NE(a.map, nullptr);
    ASSERT_NE(b.map, nullptr);
    // Two runs are disjoint when either starts at or after the other's end; the order in which the
    // allocator places them is left open.
    EXPECT_TRUE(b.handle >= a.handle + 3 * 4096 || a.handle >= b.handle + 2 * 4096);
    // The handle is saved before the free. Run b stays allocated meanwhile, so the three freed
    // buffers form a gap that a request for three fits exactly.
    uint32_t first = a.handle;
    client.free(a);
    Buffers c = client.alloc(3);
    EXPECT_EQ(c.handle, first) << "first fit takes the freed run again";
    client.free(b);
    client.free(c);
}

// --- the other requests ----------------------------------------------------------------------------

TEST_F(KernelTest, ContextPagesAreOnePerContextAndMappable)
{
    // Word 0 is the context and word 1 receives the handle of its pages. Asking twice for one
    // context must give the same handle, and a different context must get its own.
    uint32_t a[2] = {client.ctx, 0}, again[2] = {client.ctx, 0}, other[2] = {allocateHwContext(dev_), 0};
    ASSERT_EQ(request(client.fd, kCtxHandleCode, a), 0);
    ASSERT_EQ(request(client.fd, kCtxHandleCode, again), 0);
    ASSERT_EQ(request(client.fd, kCtxHandleCode, other), 0);
    EXPECT_EQ(a[1], again[1]);
    EXPECT_NE(a[1], other[1]);
    drmAddress p = nullptr;
    ASSERT_EQ(drmMap(client.fd, a[1], 8192, &p), 0);
    // Offset 0x1ae4 is 6884, past the first 4096 bytes, so the store also shows that the second
    // page of the 8192 is mapped. The device side reads it at the handle's distance from the
    // region's start plus that offset.
    static_cast<uint32_t*>(p)[0x1ae4 / 4] = 42;
    EXPECT_EQ(regionWord(dev_, Region::ContextPages, a[1] - region(dev_, Region::ContextPages).handle + 0x1ae4)[0],
              42u);
    drmUnmap(p, 8192);
    uint32_t zero[2] = {0, 0};
    EXPECT_EQ(request(client.fd, kCtxHandleCode, zero), -EINVAL);
}

// The drawable in word 1 decides which id comes back in word 3: the second request differs in
// other words and still gets the same id. The 99 is a filler that the answer must replace.
TEST_F(KernelTest, WindowIdsAreReusedPerDrawableAndRunOut)
{
    uint32_t first[5] = {7, 0x400001, 1, 99, 2};
    ASSERT_EQ(request(client.fd, kAcquireWidCode, first), 0);
    EXPECT_LT(first[3], 31u);
    uint32_t same[5] = {8, 0x400001, 0, 99, 0};
    ASSERT_EQ(request(client.fd, kAcquireWidCode, same), 0);
    EXPECT_EQ(same[3], first[3]);
    uint32_t last = 0;
    // One id is already taken, so 31 further drawables make 32 claims on the 31 ids 0 to 30. The
    // last claim gets 31, which means none, and the request still returns 0, so callers must check
    // the id.
    for (uint32_t i = 0; i < 31; ++i) {
        uint32_t rec[5] = {i, 0x500000 + i, 0, 0, 0};
        ASSERT_EQ(request(client.fd, kAcquireWidCode, rec), 0);
        last = rec[3];
    }
    EXPECT_EQ(last, 31u) << "all 31 ids taken: the drawable gets none";
    // The server gives an id back when it destroys the drawable.
    EXPECT_TRUE(releaseWindowId(dev_, 0x400001));
    EXPECT_FALSE(releaseWindowId(dev_, 0x400001));
    // Every other id is still in use, so the new drawable can only get the one just released.
    uint32_t next[5] = {9, 0x600000, 0, 0, 0};
    ASSERT_EQ(request(client.fd, kAcquireWidCode, next), 0);
    EXPECT_EQ(next[3], first[3]);
}

// The child registers and exits without unregistering, so its entry outlives it. The next
// registrant is told that process id in word 1, and this one report clears the entry. The 0xdead
// filler shows that the module really writes an answer, including an answer of 0.
TEST_F(KernelTest, TextureRegistrationReportsADeadRegistrantOnce)
{
    pid_t child = spawn([&] {
        uint32_t rec[2] = {uint32_t(getpid()), 0xdead};
        return request(client.fd, kRegisterTextureCode, rec) == 0 && rec[1] == 0 ? 0 : 1;
    });
    // The child must have ended and been waited for; otherwise its process would still exist when
    // the parent registers.
    ASSERT_EQ(exitStatus(child), 0);
    uint32_t rec[2] = {uint32_t(getpid()), 0xdead};
    ASSERT_EQ(request(client.fd, kRegisterTextureCode, rec), 0);
    EXPECT_EQ(rec[1], uint32_t(child)) << "the answer names the dead process";
    rec[1] = 0xdead;
    ASSERT_EQ(request(client.fd, kRegisterTextureCode, rec), 0);
    EXPECT_EQ(rec[1], 0u) << "registered now";
    uint32_t un[1] = {uint32_t(getpid())};
    EXPECT_EQ(request(client.fd, kUnregisterTextureCode, un), 0);
    EXPECT_EQ(request(client.fd, kUnregisterTextureCode, un), -EINVAL);
    EXPECT_EQ(request(client.fd, kReleaseTexMutexCode, nullptr), 0);
}

// The record is an address, a length in bytes and a flag that is 1 for a write check and 0 for a
// read check. One read-only mapping separates the cases: refused for writing, accepted for
// reading, then refused for reading as well once it is unmapped.
TEST_F(KernelTest, VerifyAreaTellsMappedFromUnmappedMemory)
{
    static uint32_t data[64];
    uint32_t ok[3] = {uint32_t(uintptr_t(data)), sizeof data, 1};
    EXPECT_EQ(request(client.fd, kVerifyAreaCode, ok), 0);
    void* gone = mmap(nullptr, 8192, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(gone, MAP_FAILED);
    uint32_t readOnly[3] = {uint32_t(uintptr_t(gone)), 8192, 1};
    EXPECT_EQ(request(client.fd, kVerifyAreaCode, readOnly), -EFAULT) << "write into read-only memory";
    readOnly[2] = 0;
    EXPECT_EQ(request(client.fd, kVerifyAreaCode, readOnly), 0);
    munmap(gone, 8192);
    EXPECT_EQ(request(client.fd, kVerifyAreaCode, readOnly), -EFAULT) << "unmapped";
}

TEST_F(KernelTest, LockPagesChecksThePageCountAndAnswersOneAddressAPage)
{
    static uint8_t data[3 * 4096];
    // Setting the bits of 0xffc puts the start within the last four bytes of a page, so a length
    // of 8 always crosses into the next one and needs a page count of 2. The three-page array
    // keeps the range inside it wherever the linker places it.
    uint32_t start = uint32_t(uintptr_t(data)) | 0xffc;
    uint32_t pages[2] = {};
    uint32_t rec[5] = {0, start, 8, 2, uint32_t(uintptr_t(pages))};
    ASSERT_EQ(request(client.fd, kLockPagesCode, rec), 0);
    EXPECT_NE(rec[0], 0u);
    EXPECT_EQ(pages[1], pages[0] + 4096);
    uint32_t un[5] = {rec[0], 0, 0, 0, 0};
    EXPECT_EQ(request(client.fd, kUnlockPagesCode, un), 0);
    EXPECT_EQ(request(client.fd, kUnlockPagesCode, un), -EINVAL);
    // The same range with a count of 1 does not match the two pages it touches. An empty range is
    // refused too, even though its count of 0 agrees with its length.
    uint32_t wrong[5] = {0, start, 8, 1, uint32_t(uintptr_t(pages))};
    EXPECT_EQ(request(client.fd, kLockPagesCode, wrong), -EINVAL);
    uint32_t empty[5] = {0, start, 0, 0, uint32_t(uintptr_t(pages))};
    EXPECT_EQ(request(client.fd, kLockPagesCode, empty), -EINVAL);
}

// The first call passes no buffer and learns the text's length in word 0; the second passes a
// buffer in word 1 and gets the text. The length leaves out the terminating zero, hence the extra
// byte in the allocation.
TEST_F(KernelTest, KernelInfoIsATwoCallProtocol)
{
    uint32_t rec[7] = {};
    ASSERT_EQ(request(client.fd, kKernelInfoCode, rec), 0);
    ASSERT_GT(rec[0], 0u);
    std::vector<char> text(rec[0] + 1, '\0');
    rec[1] = uint32_t(uintptr_t(text.data()));
    ASSERT_EQ(request(client.fd, kKernelInfoCode, rec), 0);
    EXPECT_EQ(std::string(text.data()).size(), rec[0]);
    EXPECT_EQ(rec[5], 4096u);
}

// The same number, 6, goes into both requests so that the flip acts on the state the validation
// reads. Only the lowest bit of the answer may change, so 0 becomes 1 and 1 becomes 0; the
// starting value is read first rather than assumed.
TEST_F(KernelTest, KernelFlippedStereoAnswersTheRenderBit)
{
    uint32_t v[2] = {6, 1};
    ASSERT_EQ(request(client.fd, kValidateFrameCode, v), 0);
    uint32_t before = v[1];
    uint32_t flip[1] = {6};
    ASSERT_EQ(request(client.fd, kVsStereoCode, flip), 0);
    ASSERT_EQ(request(client.fd, kValidateFrameCode, v), 0);
    EXPECT_EQ(v[1], before ^ 1);
    uint32_t bad[1] = {32};
    EXPECT_EQ(request(client.fd, kVsStereoCode, bad), -EINVAL);
}

// One request with its leading record words and the expected return value, for requests whose
// result alone is checked.
struct SmallCase {
    const char* name;
    unsigned long code;
    std::vector<uint32_t> record;
    int result;
};

class KernelSmallRequestTest : public KernelTest, public ::testing::WithParamInterface<SmallCase> {};

TEST_P(KernelSmallRequestTest, Answers)
{
    std::vector<uint32_t> rec = GetParam().record;
    // The parameter is constant, so a copy is sent, padded with zeros to 64 words. A handler may
    // then read or write more words than a case lists without leaving the buffer.
    rec.resize(64);
    EXPECT_EQ(request(client.fd, GetParam().code, rec.data()), GetParam().result);
}

// The unterminated module parameter fills all 64 words with non-zero bytes, so the padding adds no
// end to it. In the lock case the ioctl code carries a size of 0x10, 16 bytes, while a lock record
// is two words, 8 bytes; the size in the code must match as well as the number.
INSTANTIATE_TEST_SUITE_P(
    Requests, KernelSmallRequestTest,
    ::testing::Values(SmallCase{"FlushCache", kFlushCacheCode, {}, 0},
                      SmallCase{"EnableAuthentication", kEnableAuthCode, {1}, 0},
                      SmallCase{"InitIrq", kInitIrqCode, {1, 2}, 0},
                      SmallCase{"RmMap", kRmMapCode, {0, 0, 0, 0, 0x1000, 0}, 0},
                      SmallCase{"RmMapWithoutHandle", kRmMapCode, {0, 0, 0, 0, 0, 0}, -EINVAL},
                      SmallCase{"ModuleParm", kModuleParmCode, {0x3d61, 0}, 0},
                      SmallCase{"ModuleParmWithoutEnd", kModuleParmCode, std::vector<uint32_t>(64, 0x41414141), -EINVAL},
                      SmallCase{"FreeMutex", kFreeMutexCode, {5}, 0},
                      SmallCase{"FreeMutexZero", kFreeMutexCode, {0}, -EINVAL},
                      SmallCase{"WrongSizeOfLock", 0x4010642a, {1, 0}, -EINVAL},
                      SmallCase{"UnknownNumber", 0x6499, {}, -EINVAL}),
    [](const auto& info) { return std::string(info.param.name); });

// --- client DMA ----------------------------------------------------------------------------------

uint32_t fnv(const uint8_t* p, uint32_t rows, uint32_t pitch, uint32_t rowBytes)
{
    // This is 32-bit FNV-1a: XOR the byte in, then multiply. Only the first rowBytes of each row
    // are hashed, so the padding up to the pitch has no influence.
    uint32_t h = 2166136261u;
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t b = 0; b < rowBytes; ++b)
            h = (h ^ p[r * pitch + b]) * 16777619u;
    return h;
}

// Words 12 and 14 give pitch and row length in bits, 64 * 8 = 512 and 40 * 8 = 320, and word 15
// the number of rows. As 7 is odd, i * 7 modulo 256 gives each of the 256 image bytes a different
// value, so reading from a wrong row or pitch shows in the checksum.
TEST_F(KernelTest, ClientDmaReadsTheHostRowsItDescribes)
{
    static uint8_t image[4 * 64];
    for (uint32_t i = 0; i < sizeof image; ++i)
        image[i] = uint8_t(i * 7);
    // Three rows of 40 bytes at a pitch of 64 bytes, host to adapter.
    uint32_t rec[17] = {0xa02000d0, 64u << 11, 0, (10u << 16) | 3};
    rec[10] = 4;
    rec[11] = uint32_t(uintptr_t(image));
    rec[12] = 64 * 8;
    rec[13] = 0;
    rec[14] = 40 * 8;
    rec[15] = 3;
    rec[16] = 32;
    ASSERT_EQ(request(client.fd, kClientDmaCode, rec), 0);
    std::vector<DmaRecord> log = simDmaTransfers();
    ASSERT_EQ(log.size(), 1u);
    // The logged size runs from the first row's start to the last row's end: two full pitches plus
    // 40 bytes, 168 in all. The checksum covers only the 3 * 40 = 120 bytes inside the rows.
    EXPECT_EQ(log[0].bytes, 2u * 64 + 40);
    EXPECT_EQ(log[0].checksum, fnv(image, 3, 64, 40));
    EXPECT_EQ(log[0].record[16], 32u);
    rec[16] = 7;
    EXPECT_EQ(request(client.fd, kClientDmaCode, rec), -EINVAL) << "unknown direction";
    // Word 16 is set to a direction the module accepts again, so that the bad host address is what
    // the request fails on.
    rec[16] = 50;
    rec[11] = 0x1000;
    EXPECT_EQ(request(client.fd, kClientDmaCode, rec), -EFAULT) << "host rows not mapped";
    // The record still holds the unmapped address, yet the answer is -EIO and not -EFAULT: the
    // injected failure comes before the record is checked.
    simFailIoctl(0x44, EIO);
    EXPECT_EQ(request(client.fd, kClientDmaCode, rec), -EIO) << "the fault knob";
}

// A converting 4:2:2 transfer writes RGBA texels at its box of the level;
// the box counts from the level's first texel, and one reaching before or
// past the level is refused with nothing written.
struct ConvertingBox {
    // The box's position is unsigned, as in the record, so a column or row before the level is
    // written as 0xFFFFFFFF.
    const char* name;
    uint32_t x, y;
    int result;
};

class KernelConvertingDmaTest : public KernelTest, public ::testing::WithParamInterface<ConvertingBox> {};

TEST_P(KernelConvertingDmaTest, BoxMustLieInTheLevel)
{
    const ConvertingBox& c = GetParam();
    constexpr uint32_t kOrigin = 0x100, kLevelWidth = 6, kLevelHeight = 4;
    // Two rows of two Y-first pairs: white texels (Y 235, no colour).
    static uint8_t pairs[2 * 8];
    // Even bytes are luma and odd bytes chroma; 128 is the neutral chroma value. Each 8-byte row
    // holds four pixels, which matches the 4 by 2 box in the record.
    for (uint32_t i = 0; i < sizeof pairs; ++i)
        pairs[i] = i % 2 ? 128 : 235;
    uint32_t rec[17] = {c.x, c.y, 4, 2, 2, 0, 0, 0x20, 0x20};
    rec[10] = 9;
    rec[11] = uint32_t(uintptr_t(pairs));
    rec[12] = 8;
    rec[13] = kOrigin;
    rec[14] = kLevelWidth;
    rec[15] = kLevelHeight;
    rec[16] = 0x80000020;
    // A copy of the whole level, 6 * 4 * 4 = 96 bytes, is kept so that texels outside the box, or
    // all of them after a refusal, can be compared with their old contents.
    const std::vector<uint8_t> before = simTextureMemory(kOrigin, kLevelWidth * kLevelHeight * 4);
    ASSERT_EQ(request(client.fd, kClientDmaCode, rec), c.result);
    const std::vector<uint8_t> after = simTextureMemory(kOrigin, kLevelWidth * kLevelHeight * 4);
    if (c.result) {
        EXPECT_EQ(after, before);
        EXPECT_TRUE(simDmaTransfers().empty());
        return;
    }
    for (uint32_t y = 0; y < kLevelHeight; ++y)
        for (uint32_t x = 0; x < kLevelWidth; ++x) {
            // This is reached only for accepted boxes, so c.x + 4 and c.y + 2 cannot wrap here.
            // For the box at (2, 1) it selects columns 2 to 5 and rows 1 to 2, and texel (2, 1)
            // starts at byte (1 * 6 + 2) * 4 = 32.
            const bool inBox = x >= c.x && x < c.x + 4 && y >= c.y && y < c.y + 2;
            const auto at = [&](const std::vector<uint8_t>& m) {
                const auto texel = m.begin() + (y * kLevelWidth + x) * 4;
                return std::vector<uint8_t>(texel, texel + 4);
            };
            // The conversion takes luma 235 to 254 rather than 255, while alpha is set to full.
            const std::vector<uint8_t> white = {254, 254, 254, 255};
            EXPECT_EQ(at(after), inBox ? white : at(before)) << x << "," << y;
        }
}

// The accepted box ends exactly at the right edge, 2 + 4 = 6. The refused ones include values that
// a careless check would let through: 0xFFFFFFFF + 4 wraps to 3 in 32 bits, and 0x10000 cut to 16
// bits is 0. The plain overruns are 3 + 4 = 7 columns of 6 and 3 + 2 = 5 rows of 4.
INSTANTIATE_TEST_SUITE_P(Boxes, KernelConvertingDmaTest,
                         ::testing::Values(ConvertingBox{"Inside", 2, 1, 0},
                                           ConvertingBox{"OneColumnBefore", 0xFFFFFFFF, 0, -EINVAL},
                                           ConvertingBox{"OneRowBefore", 0, 0xFFFFFFFF, -EINVAL},
                                           ConvertingBox{"PastTheRight", 3, 0, -EINVAL},
                                           ConvertingBox{"PastTheBottom", 0, 3, -EINVAL},
                                           ConvertingBox{"ColumnBeyondSixteenBits", 0x10000, 0, -EINVAL}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- knobs -------------------------------------------------------------------------------------

TEST_F(KernelTest, FailKnobFailsTheChosenRequestTheChosenNumberOfTimes)
{
    // The arguments are the request number, the error and how many calls fail. After two failures
    // the same request works with no reset, and the count of 3 shows that failed calls are counted
    // too.
    simFailIoctl(0x45, EINTR, 2);
    uint32_t id[1];
    EXPECT_EQ(request(client.fd, kAllocMutexCode, id), -EINTR);
    EXPECT_EQ(request(client.fd, kAllocMutexCode, id), -EINTR);
    EXPECT_EQ(request(client.fd, kAllocMutexCode, id), 0);
    EXPECT_EQ(simIoctlCount(0x45), 3u);
}

TEST_F(KernelTest, RetraceWaitsAreCountedAndDelayed)
{
    // The delay is set before the first wait so that it applies to both. Each request adds one to
    // the count and takes no record.
    simSetRetraceDelay(2000);
    EXPECT_EQ(request(client.fd, kRetraceCode, nullptr), 0);
    EXPECT_EQ(request(client.fd, kRetraceCode, nullptr), 0);
    EXPECT_EQ(kernelState(dev_)->retraceCount, 2u);
}

// The knob is set before the new descriptor is opened. Asking for a magic must still work on an
// unauthenticated descriptor, since that is how it becomes authenticated; the same descriptor is
// then accepted without being opened again.
TEST_F(KernelTest, RequireAuthRefusesUnauthenticatedDescriptors)
{
    simSetKnob(Knob::RequireAuth, true);
    int fd = drmOpen(nullptr, busId(dev_));
    ASSERT_GE(fd, 0);
    uint32_t id[1];
    EXPECT_EQ(request(fd, kAllocMutexCode, id), -EACCES);
    drm_magic_t magic;
    ASSERT_EQ(drmGetMagic(fd, &magic), 0);
    ASSERT_TRUE(authenticateMagic(dev_, magic));
    EXPECT_EQ(request(fd, kAllocMutexCode, id), 0);
    drmClose(fd);
}

}  // namespace
}  // namespace kxsim::test
