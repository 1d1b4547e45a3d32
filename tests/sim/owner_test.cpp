// The simulated kernel module ties every resource to the client (the open
// file of the node) that owns it: another client's context, lock and DMA
// buffers are refused, and what a killed process held (locks, spin locks,
// table entries) is taken back once its death is noticed, whether or not it
// has been reaped.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "child_processes.h"
#include "client_fixture.h"

namespace kxsim::test {
namespace {

using OwnerTest = ClientTest;

// --- another process's resources -----------------------------------------

// What the owner (the test's process) holds when the other process asks.
struct Owned {
    Client& owner;
    Buffers buffers;
};

struct RefusalCase {
    const char* name;
    std::function<void(Owned&)> setUp;               // in the owner
    std::function<int(Client& other, Owned&)> ask;  // in another process: the answer
    int refusal;
    std::function<void(OwnerTest&, Owned&)> unchanged;  // in the owner, afterwards
};

std::ostream& operator<<(std::ostream& os, const RefusalCase& c)
{
    return os << c.name;
}

class OwnerRefusal : public OwnerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(OwnerRefusal, AnotherProcessIsRefusedAndNothingChanges)
{
    const RefusalCase& c = GetParam();
    Owned owned{client, {}};
    c.setUp(owned);
    SharedWords answer;
    pid_t child = spawn([&] {
        Client other;
        if (!other.open())
            return 2;
        answer[0] = uint32_t(c.ask(other, owned));
        return 0;
    });
    ASSERT_EQ(exitStatus(child), 0);
    EXPECT_EQ(int(answer[0]), c.refusal);
    c.unchanged(*this, owned);
}

int lockRequest(Client& other, unsigned long code, uint32_t ctx)
{
    uint32_t rec[2] = {ctx, 0};
    return request(other.fd, code, rec);
}

const RefusalCase kRefusals[] = {
    {"LockWithItsContext", [](Owned&) {},
     [](Client& other, Owned& o) { return lockRequest(other, kLockCode, o.owner.ctx); }, -EINVAL,
     [](OwnerTest& t, Owned& o) { EXPECT_EQ(t.lockWord() & sarea::kHeld, 0u) << std::hex << o.owner.ctx; }},
    {"UnlockOfTheLockItHolds", [](Owned& o) { o.owner.lock(); },
     [](Client& other, Owned& o) { return lockRequest(other, kUnlockCode, o.owner.ctx); }, -EINVAL,
     [](OwnerTest& t, Owned& o) {
         EXPECT_EQ(t.lockWord(), o.owner.ctx | sarea::kHeld);
         o.owner.unlock();
     }},
    {"ContextPageOfItsContext", [](Owned&) {},
     [](Client& other, Owned& o) {
         uint32_t rec[2] = {o.owner.ctx, 0};
         return request(other.fd, kCtxHandleCode, rec);
     },
     -EINVAL, [](OwnerTest&, Owned&) {}},
    {"FreeOfItsDmaBuffers", [](Owned& o) { o.buffers = o.owner.alloc(2); },
     [](Client& other, Owned& o) {
         uint32_t rec[5] = {20, o.buffers.handle, 0, 0, 0};
         return request(other.fd, kFreeDmaCode, rec);
     },
     -EINVAL,
     [](OwnerTest&, Owned& o) {
         uint32_t rec[5] = {20, o.buffers.handle, 0, 0, 0};
         drmUnmap(o.buffers.map, o.buffers.size * o.buffers.count);
         EXPECT_EQ(request(o.owner.fd, kFreeDmaCode, rec), 0) << "still the owner's to free";
     }},
    {"MapOfItsDmaBuffers", [](Owned& o) { o.buffers = o.owner.alloc(2); },
     [](Client& other, Owned& o) {
         drmAddress a = nullptr;
         return drmMap(other.fd, o.buffers.handle, 2 * 4096, &a);
     },
     -EACCES, [](OwnerTest&, Owned& o) { o.owner.free(o.buffers); }},
};

INSTANTIATE_TEST_SUITE_P(Kernel, OwnerRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OwnerTest, AChildThatInheritedTheDescriptorIsTheSameClient)
{
    // As for a DRM kernel, the resources belong to the open file: a forked
    // child using its parent's descriptor may use them.
    Buffers b = client.alloc(1);
    ASSERT_NE(b.map, nullptr);
    pid_t child = spawn([&] {
        drmAddress a = nullptr;
        int ok = lockRequest(client, kLockCode, client.ctx) == 0 && lockRequest(client, kUnlockCode, client.ctx) == 0 &&
                 drmMap(client.fd, b.handle, 4096, &a) == 0;
        return ok ? 0 : 1;
    });
    EXPECT_EQ(exitStatus(child), 0);
    EXPECT_EQ(lockWord(), client.ctx);
    client.free(b);
}

TEST_F(OwnerTest, EveryClientMayLockWithTheServersContext)
{
    // Swaps without a current context lock with the server's context, from
    // any process, one after the other.
    uint32_t server = *sharedWord(dev_, sarea::kDummyContext);
    EXPECT_EQ(lockRequest(client, kLockCode, server), 0);
    EXPECT_EQ(lockRequest(client, kUnlockCode, server), 0);
    pid_t child = spawn([&] {
        Client other;
        if (!other.open())
            return 2;
        return lockRequest(other, kLockCode, server) == 0 && lockRequest(other, kUnlockCode, server) == 0 ? 0 : 1;
    });
    EXPECT_EQ(exitStatus(child), 0);
    EXPECT_EQ(lockWord(), server);
}

// --- what a killed process held --------------------------------------------

enum class Held { HardwareLock, DeviceMutex, DeviceMutexNoWait, TableLock, EngineLock };

struct DeadHolderCase {
    const char* name;
    Held held;
    bool reaped;
    bool waiting;  // the next taker waits already when the holder is killed
};

std::ostream& operator<<(std::ostream& os, const DeadHolderCase& c)
{
    return os << c.name;
}

class DeadHolder : public OwnerTest, public ::testing::WithParamInterface<DeadHolderCase> {};

// The holder takes it as a client of its own and is killed with SIGKILL
// holding it; the next taker, waiting already or coming after, gets it
// instead of waiting for ever.
TEST_P(DeadHolder, IsTakenBackFromAKilledProcess)
{
    const DeadHolderCase& c = GetParam();
    Device* dev = dev_;
    SharedWords shared;
    pid_t holder = holdUntilKilled(shared, [&] {
        Client own;
        if (!own.open())
            return false;
        switch (c.held) {
        case Held::HardwareLock:
            own.lock();
            return true;
        case Held::DeviceMutex:
        case Held::DeviceMutexNoWait: {
            uint32_t id[1] = {0};
            if (request(own.fd, kAllocMutexCode, id) != 0)
                return false;
            uint32_t grab[2] = {id[0], 0};
            return request(own.fd, kGrabMutexCode, grab) == 0 && grab[0] == 0x10;
        }
        case Held::TableLock:
            new kxsim::TableLock(dev);
            return true;
        case Held::EngineLock:
            new kxsim::TableLock(&adapterState(dev)->engineLock);
            return true;
        }
        return false;
    });
    ASSERT_EQ(shared[0], 1u) << "the holder could not take it";
    auto take = [&] {
        switch (c.held) {
        case Held::HardwareLock: {
            Client next;
            if (!next.open())
                return false;
            next.lock();
            bool mine = (*sharedWord(dev, sarea::kHardwareLock) & ~sarea::kContended) == (next.ctx | sarea::kHeld);
            next.unlock();
            return mine;
        }
        case Held::DeviceMutex:
        case Held::DeviceMutexNoWait: {
            uint32_t id[1] = {0};
            if (request(client.fd, kAllocMutexCode, id) != 0)
                return false;
            uint32_t grab[2] = {id[0], c.held == Held::DeviceMutexNoWait ? 1u : 0u};
            return request(client.fd, kGrabMutexCode, grab) == 0 && grab[0] == 0x10 &&
                   *sharedWord(dev, sarea::kGlobalMutex) == (id[0] | sarea::kHeld);
        }
        case Held::TableLock: {
            kxsim::TableLock g(dev);
            return true;
        }
        case Held::EngineLock: {
            kxsim::TableLock g(&adapterState(dev)->engineLock);
            return true;
        }
        }
        return false;
    };
    // A taker that never gets it is ended by its alarm and fails the test.
    auto spawnTaker = [&] { return spawnWithAlarm(20, take); };
    pid_t taker = -1;
    if (c.waiting) {
        taker = spawnTaker();
        uint32_t word = c.held == Held::HardwareLock ? sarea::kHardwareLock : sarea::kGlobalMutex;
        ASSERT_TRUE(eventually([&] { return (*sharedWord(dev, word) & sarea::kContended) != 0; }))
            << "the taker does not wait";
        killChild(holder, c.reaped);
    } else {
        killChild(holder, c.reaped);
        taker = spawnTaker();
    }
    EXPECT_EQ(exitStatus(taker), 0);
    if (!c.reaped)
        waitpid(holder, nullptr, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kernel, DeadHolder,
    ::testing::Values(DeadHolderCase{"HardwareLockReaped", Held::HardwareLock, true, false},
                      DeadHolderCase{"HardwareLockZombie", Held::HardwareLock, false, false},
                      DeadHolderCase{"HardwareLockZombieWhileWaited", Held::HardwareLock, false, true},
                      DeadHolderCase{"HardwareLockReapedWhileWaited", Held::HardwareLock, true, true},
                      DeadHolderCase{"DeviceMutexReaped", Held::DeviceMutex, true, false},
                      DeadHolderCase{"DeviceMutexZombie", Held::DeviceMutex, false, false},
                      DeadHolderCase{"DeviceMutexZombieWhileWaited", Held::DeviceMutex, false, true},
                      DeadHolderCase{"DeviceMutexNoWaitZombie", Held::DeviceMutexNoWait, false, false},
                      DeadHolderCase{"TableLockReaped", Held::TableLock, true, false},
                      DeadHolderCase{"TableLockZombie", Held::TableLock, false, false},
                      DeadHolderCase{"EngineLockReaped", Held::EngineLock, true, false},
                      DeadHolderCase{"EngineLockZombie", Held::EngineLock, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

class DeadClient : public OwnerTest, public ::testing::WithParamInterface<bool> {};

// A killed client had the whole DMA pool, a magic, a context with its page
// and a device mutex: all of it is free again once a request notices.
TEST_P(DeadClient, TableEntriesAreFreedWhenItsDeathIsNoticed)
{
    uint32_t poolBuffers = deviceConfig(dev_).dmaBufferCount;
    SharedWords shared;
    pid_t holder = holdUntilKilled(shared, [&] {
        Client own;
        drm_magic_t magic = 0;
        uint32_t id[1] = {0};
        if (!own.open() || drmGetMagic(own.fd, &magic) != 0 || request(own.fd, kAllocMutexCode, id) != 0)
            return false;
        shared[1] = magic;
        return own.alloc(poolBuffers).map != nullptr;
    });
    ASSERT_EQ(shared[0], 1u) << "the client could not take its resources";
    killChild(holder, GetParam());
    // The next allocation notices the death and finds the pool free.
    Buffers b = client.alloc(4);
    EXPECT_NE(b.map, nullptr) << "the dead client's buffers were not freed";
    EXPECT_FALSE(authenticateMagic(dev_, shared[1])) << "its magic is gone";
    KernelState* k = kernelState(dev_);
    uint32_t named = 0;
    for (const ContextOwner& e : k->contexts)
        named += e.hwContext && e.pid == uint32_t(holder);
    for (const DmaAllocation& e : k->dma)
        named += e.handle && e.pid == uint32_t(holder);
    for (const MagicEntry& e : k->magics)
        named += e.magic && e.pid == uint32_t(holder);
    for (const MutexOwner& e : k->mutexes)
        named += e.id && e.pid == uint32_t(holder);
    EXPECT_EQ(named, 0u) << "table entries still name the dead process";
    if (b.map)
        client.free(b);
    if (!GetParam())
        waitpid(holder, nullptr, 0);
}

INSTANTIATE_TEST_SUITE_P(Kernel, DeadClient, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Reaped" : "Zombie"); });

}  // namespace
}  // namespace kxsim::test
