// The texture-manager area shared by processes on the simulated device:
// the first process sets it up and later ones join it, a process that
// leaves gives back what it held, one killed without a word is cleaned up
// by the next process that starts, a start without a free slot fails and
// leaves the device mutex free, and damage a faulty peer writes into the
// area is found, reported and repaired without a hang.
#include <gtest/gtest.h>

#include "control/sim_fixture.h"
#include "support/korvex_run.h"
#include "sim/sim_client.h"

#include "context.h"
#include "proc_functions.h"
#include "core/kernel.h"
#include "core/shared_area.h"
#include "core/uqueue.h"
#include "pixel/texmem/tm_area.h"
#include "pixel/texmem/tm_heap.h"
#include "pixel/texmem/tm_malloc.h"
#include "pixel/texmem/tm_objects.h"
#include "pixel/texmem/tm_registry.h"
#include "pixel/texmem/tm_services.h"
#include "pixel/texmem/tm_space.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// One process's use of the device as screen bring-up leaves it: a client,
// its device mutex, the mapped area and the manager's record.
struct Proc {
    kxsim::test::Client client;
    PipeInfo binding{};
    TmInfo tm{};
    void* area = nullptr;
    uint32_t areaSize = 0;

    bool open()
    {
        if (!client.open())
            return false;
        binding.fd = client.fd;
        binding.mutexWord = client.sarea + sarea::kGlobalMutex / 4;
        if (korvex_AllocMutex(client.fd, &binding.mutexId) != 0)
            return false;
        kxsim::RegionInfo r = kxsim::region(client.dev, kxsim::Region::TextureArea);
        areaSize = r.size;
        drmAddress a = nullptr;
        if (drmMap(client.fd, r.handle, r.size, &a) != 0)
            return false;
        area = a;
        return true;
    }
    bool start()
    {
        return tm_Init(&tm, &binding, area, areaSize, 0, kxsim::deviceConfig(client.dev).textureMemorySize) != 0;
    }
    ShmMap* shm() const { return reinterpret_cast<ShmMap*>(static_cast<uint8_t*>(area) + tmarea::kHeaderOffset); }
    void lock() { ASSERT_EQ(UQ_GRAB_MUTEX(&binding, kUQForced), 1u); }
    void unlock() { UQ_RELEASE_MUTEX(&binding); }
};

// What a process leaves in the area: rectangles of texture memory and a
// registered, activated object with two resident levels.
void useTextureMemory(Proc& p, GLContext* gc)
{
    p.lock();
    for (uint32_t flags : {0u, kTexBank1, kTexBank0 | kTexBank1}) {
        TexAllocRequest r{};
        r.flags = flags;
        r.size = 0x3000;
        ASSERT_TRUE(AllocateTexture(&p.tm, &r));
    }
    gc->bind.tmInfo = &p.tm;
    gc->bind.pipeInfo = &p.binding;
    ASSERT_EQ(tm_CreatingRCX(gc), 0);
    TMObject* o = tmAt<TMObject>(&p.tm, tm_malloc(&p.tm, sizeof(TMObject)));
    ASSERT_NE(o, nullptr);
    std::memset(o, 0, sizeof(TMObject));
    o->d.dimensions = 2;
    o->d.texelSizeCode = 4;
    o->d.log2Width = o->d.log2Height = 6;
    o->d.neededLevels = 3;
    ASSERT_EQ(tm_RegisterObject(&p.tm, o), 0);
    ASSERT_EQ(TMAllocateSpaceForObject(&p.tm, o, 3), 3);
    ASSERT_EQ(tm_ActivateObject(&p.tm, o, &p.binding), 0);
    p.unlock();
}

// The owners of the rectangles in the used list (the heap's own are -1).
std::vector<int32_t> usedOwners(const Proc& p)
{
    std::vector<int32_t> owners;
    const uint32_t head = tmarea::kHeaderOffset + uint32_t(offsetof(ShmMap, usedHead));
    for (uint32_t at = tmAt<OH>(&p.tm, head)->next; at && at != head; at = tmAt<OH>(&p.tm, at)->next)
        owners.push_back(tmAt<OH>(&p.tm, at)->owner);
    return owners;
}

class TmProcesses : public kxsim::SimDeviceTest {
protected:
    // Runs fn in a child that then says it is ready and waits for the
    // parent's word: 'x' leave through tm_ExitCleanup, anything else (or
    // nothing, when killed) just ends.
    void startChild(const std::function<void(Proc&, GLContext*)>& fn)
    {
        ASSERT_EQ(pipe(toParent), 0);
        ASSERT_EQ(pipe(toChild), 0);
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Proc p;
            auto* gc = static_cast<GLContext*>(std::calloc(1, sizeof(GLContext)));
            char ok = p.open() && p.start() ? 'r' : 'f';
            if (ok == 'r')
                fn(p, gc);
            if (::testing::Test::HasFailure())
                ok = 'f';
            (void)!write(toParent[1], &ok, 1);
            char word = 0;
            (void)!read(toChild[0], &word, 1);
            if (word == 'x')
                tm_ExitCleanup(&p.tm, &p.binding, true);
            _exit(0);
        }
        char ready = 0;
        ASSERT_EQ(read(toParent[0], &ready, 1), 1);
        ASSERT_EQ(ready, 'r') << "the child's start or work failed";
    }
    void tellChild(char word)
    {
        (void)!write(toChild[1], &word, 1);
        int status = 0;
        waitpid(child, &status, 0);
    }
    void killChild()
    {
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
    }
    void TearDown() override
    {
        for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
            if (fd >= 0)
                close(fd);
        kxsim::SimDeviceTest::TearDown();
    }

    int toParent[2] = {-1, -1};
    int toChild[2] = {-1, -1};
    pid_t child = -1;
};

TEST_F(TmProcesses, SecondProcessJoinsTheAreaAndTheFirstLeavesCleanly)
{
    startChild(useTextureMemory);
    Proc me;
    ASSERT_TRUE(me.open());
    ShmMap* shm = me.shm();
    EXPECT_EQ(shm->magic, tmarea::kMagic);
    EXPECT_EQ(shm->setupPid, uint32_t(child));
    ASSERT_TRUE(me.start());
    // Set up once: the child's rectangles, objects and slot are untouched,
    // this process has the next slot and the sizes of the set-up.
    EXPECT_EQ(shm->setupPid, uint32_t(child));
    EXPECT_EQ(shm->gpCount, 2u);
    EXPECT_EQ(shm->gp[0].tmPid, uint32_t(child));
    EXPECT_EQ(shm->gp[1].tmPid, uint32_t(getpid()));
    EXPECT_NE(shm->gp[0].objectList, 0u);
    EXPECT_NE(shm->gp[0].rcxList, 0u);
    const uint32_t sizes[3] = {shm->freeBank0, shm->freeBank1, shm->freeBothBanks};
    EXPECT_EQ(me.tm.texMemInfo.freeBank0, sizes[0]);
    EXPECT_EQ(me.tm.texMemInfo.freeBank1, sizes[1]);
    EXPECT_EQ(me.tm.texMemInfo.freeBothBanks, sizes[2]);
    EXPECT_EQ(sizes[2], (16u << 20) / 2 - 4);
    std::vector<int32_t> owners = usedOwners(me);
    EXPECT_EQ(std::count(owners.begin(), owners.end(), int32_t(child)), 5);  // three rectangles, two levels

    tellChild('x');
    owners = usedOwners(me);
    EXPECT_EQ(std::count(owners.begin(), owners.end(), int32_t(child)), 0);
    EXPECT_EQ(shm->gp[0].inUse, 0u);
    EXPECT_EQ(shm->gpCount, 1u);
    EXPECT_EQ(shm->lruHead, 0u);
    EXPECT_EQ(tm_ExitCleanup(&me.tm, &me.binding, true), 0);
    EXPECT_EQ(shm->gpCount, 0u);
    EXPECT_EQ(me.tm.base, nullptr);
}

TEST_F(TmProcesses, KilledProcessIsCleanedUpByTheNextStart)
{
    startChild(useTextureMemory);
    Proc me;
    ASSERT_TRUE(me.open());
    ShmMap* shm = me.shm();
    // What a process that never used textures holds of the allocator.
    const uint32_t recordsBefore = [&] {
        uint32_t n = 0;
        for (uint32_t c : shm->alloc.inUseCounts)
            n += c;
        return n;
    }();
    killChild();
    // Killed: its slot and everything it held are still there.
    EXPECT_EQ(shm->gpCount, 1u);
    EXPECT_EQ(shm->gp[0].inUse, 1u);
    ASSERT_TRUE(me.start());
    // The start received the dead process's id, gave back its rectangles,
    // level blocks, object, link and context records, and only then took
    // a slot: the first, which was the dead one's.
    EXPECT_EQ(shm->gpCount, 1u);
    EXPECT_EQ(shm->gp[0].tmPid, uint32_t(getpid()));
    EXPECT_EQ(shm->gp[0].objectList, 0u);
    EXPECT_EQ(shm->gp[0].rcxList, 0u);
    for (int32_t owner : usedOwners(me))
        EXPECT_EQ(owner, -1);
    EXPECT_EQ(shm->lruHead, 0u);
    uint32_t recordsAfter = 0;
    for (uint32_t c : shm->alloc.inUseCounts)
        recordsAfter += c;
    // Heap node blocks stay with the heap; every other record went back.
    EXPECT_LT(recordsAfter, recordsBefore);
    EXPECT_EQ(recordsAfter, 1u) << "only the heap's block of node records is left";
    // And the memory can be placed again.
    me.lock();
    TexAllocRequest whole{};
    whole.flags = kTexBank0 | kTexBank1;
    whole.size = 0x100000;
    EXPECT_TRUE(AllocateTexture(&me.tm, &whole));
    me.unlock();
    EXPECT_EQ(tm_ExitCleanup(&me.tm, &me.binding, true), 0);
}

TEST_F(TmProcesses, NoFreeSlotFailsTheStartAndFreesTheMutex)
{
    Proc me;
    ASSERT_TRUE(me.open());
    ASSERT_TRUE(me.start());
    ShmMap* shm = me.shm();
    // 127 more processes, all alive as far as anyone can tell.
    me.lock();
    for (int i = 1; i < tmarea::kMaxProcesses; ++i)
        shm->gp[i] = GP{1, uint32_t(getpid()), 0x7000u + uint32_t(i), 0, 0};
    shm->gpCount = tmarea::kMaxProcesses;
    me.unlock();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        Proc p;
        bool opened = p.open();
        bool started = opened && p.start();
        // The device mutex is free again: this process can take it at once.
        bool relock = opened && UQ_GRAB_MUTEX(&p.binding, kUQDeferrable) == 1;
        if (relock)
            UQ_RELEASE_MUTEX(&p.binding);
        _exit(!opened ? 3 : started ? 4 : relock ? 0 : 5);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no device, 4: started, 5: mutex still held";
    EXPECT_EQ(shm->gpCount, uint32_t(tmarea::kMaxProcesses));
    shm->gpCount = 1;
    for (int i = 1; i < tmarea::kMaxProcesses; ++i)
        shm->gp[i] = GP{};
    EXPECT_EQ(tm_ExitCleanup(&me.tm, &me.binding, true), 0);
}

// Damage a faulty peer writes into the records of the process victim, as
// the second process sees the area (view).
struct Damage {
    const char* name;
    void (*write)(const TmInfo& view, GP& victim);
};

RCX* firstContext(const TmInfo& view, const GP& slot) { return tmAt<RCX>(&view, slot.rcxList); }

const Damage kDamages[] = {
    {"ActiveRecordsInACircle",
     [](const TmInfo& view, GP& slot) {
         RCX* rcx = firstContext(view, slot);
         tmAt<TMActiveRecord>(&view, rcx->activeList)->next = rcx->activeList;
     }},
    {"ContextRecordsInACircle",
     [](const TmInfo& view, GP& slot) {
         RCX* rcx = firstContext(view, slot);
         rcx->pipe = 0;
         rcx->next = slot.rcxList;
     }},
    {"ObjectLinkOutsideTheArea",
     [](const TmInfo& view, GP& slot) { tmAt<TMObjectLink>(&view, slot.objectList)->next = 0xfffffff0u; }},
    {"LevelBlocksInACircle",
     [](const TmInfo& view, GP&) {
         ShmMap* shm = tmShm(&view);
         tmAt<TMBlock>(&view, shm->lruHead)->next = shm->lruHead;
     }},
    {"FreeBlockInTheHeader", [](const TmInfo& view, GP&) { tmShm(&view)->alloc.freeLists[2] = 0x48; }},
    {"ActiveObjectOutsideTheArea",
     [](const TmInfo& view, GP& slot) {
         RCX* rcx = firstContext(view, slot);
         tmAt<TMActiveRecord>(&view, rcx->activeList)->object = 0xffffff00u;
     }},
    {"ContextOfNoProcess", [](const TmInfo& view, GP& slot) { firstContext(view, slot)->context = 0x1234560u; }},
};

// The contexts the restore called back into.
std::vector<GLContext*> restored;

class TmDamage : public TmProcesses, public ::testing::WithParamInterface<Damage> {};

// The damage is found by the walks and checks of the manager's entries,
// whichever meets it first: none hangs (the alarm would end the test), none
// calls into a context the area names, the area is set up afresh once with
// a message, and the object is registered and placed again.
TEST_P(TmDamage, IsFoundReportedAndRepairedWithoutAHang)
{
    Proc me;
    ASSERT_TRUE(me.open());
    ASSERT_TRUE(me.start());
    me.tm.restoreObjects = [](GLContext* gc) { restored.push_back(gc); };
    auto* gc = static_cast<GLContext*>(std::calloc(1, sizeof(GLContext)));
    gc->bind.tmInfo = &me.tm;
    gc->bind.pipeInfo = &me.binding;
    GLuint answer = 0;
    auto descriptor = [] {
        TMDescriptor d{};
        d.dimensions = 2;
        d.texelSizeCode = 4;
        d.log2Width = d.log2Height = 5;
        d.neededLevels = 3;
        return d;
    };
    TMDescriptor d = descriptor(), d2 = descriptor();
    ASSERT_EQ(ZarnManageTexture(gc, tmcmd::kContextCreated, nullptr, &answer), 0);
    ASSERT_EQ(ZarnManageTexture(gc, tmcmd::kRegister | tmcmd::kActivate, &d, &answer), 0);
    ASSERT_NE(d.sharedOffset, 0u);
    const uint32_t setups = me.shm()->setupCount;

    const pid_t victim = getpid();
    const pid_t peer = fork();
    ASSERT_GE(peer, 0);
    if (peer == 0) {
        Proc p;
        if (!p.open())
            _exit(3);
        const TmInfo view{0, 0, 0, {}, static_cast<uint8_t*>(p.area), tmarea::kHeaderOffset, 0, p.areaSize};
        p.lock();
        for (GP& slot : tmShm(&view)->gp)
            if (slot.inUse && slot.tmPid == uint32_t(victim))
                GetParam().write(view, slot);
        p.unlock();
        _exit(0);
    }
    int status = 0;
    waitpid(peer, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    char log[] = "/tmp/korvex-damage-XXXXXX";
    const int logFd = mkstemp(log);
    ASSERT_GE(logFd, 0);
    std::fflush(stderr);
    const int savedErr = dup(2);
    dup2(logFd, 2);
    alarm(60);
    restored.clear();
    ZarnManageTexture(gc, tmcmd::kRegister | tmcmd::kActivate, &d2, &answer);
    ZarnManageTexture(gc, tmcmd::kUnloadAll, nullptr, &answer);
    me.lock();
    tm_RestoreContext(&me.tm, me.tm.pid, &me.binding);
    me.unlock();
    ZarnManageTexture(gc, tmcmd::kActivate, &d, &answer);
    const int result = ZarnManageTexture(gc, tmcmd::kActivate, &d, &answer);
    alarm(0);
    std::fflush(stderr);
    dup2(savedErr, 2);
    close(savedErr);
    close(logFd);
    const std::string messages = kxtest::slurp(log);
    unlink(log);

    EXPECT_NE(messages.find("texture manager's shared area is damaged"), std::string::npos) << messages;
    EXPECT_EQ(me.shm()->setupCount, setups + 1) << "set up afresh once";
    for (GLContext* c : restored)
        EXPECT_EQ(c, gc) << "called back into a context the area named";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(answer, 0u);
    EXPECT_NE(d.sharedOffset, 0u);
    EXPECT_NE(d.origins[0], 0u) << "placed again";
    std::free(gc);
    EXPECT_EQ(tm_ExitCleanup(&me.tm, &me.binding, true), 0);
}

INSTANTIATE_TEST_SUITE_P(Peers, TmDamage, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
