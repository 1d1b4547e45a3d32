// The registry in the area: slots of processes, context records, object
// links and activation records, and the restore hook before a batch.
#include <gtest/gtest.h>

#include "area_fixture.h"
#include "context.h"
#include "core/shared_area.h"
#include "pixel/texmem/tm_malloc.h"
#include "pixel/texmem/tm_space.h"

#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

using texmemtest::Area;

std::vector<GLContext*> restored;
void noteRestore(GLContext* gc)
{
    restored.push_back(gc);
}

// An area with this process started, one context bound on pipe.
struct Registry : ::testing::Test {
    void SetUp() override
    {
        restored.clear();
        area.tm.restoreObjects = noteRestore;
        ASSERT_EQ(tm_AddGP(&area.tm), 0);
        gc = static_cast<GLContext*>(std::calloc(1, sizeof(GLContext)));
        gc->bind.tmInfo = &area.tm;
        gc->bind.pipeInfo = &pipe;
        ASSERT_EQ(tm_CreatingRCX(gc), 0);
        records = allocated();
    }
    void TearDown() override { std::free(gc); }

    TMObject* object(uint16_t needed = 1)
    {
        TMObject* o = area.at<TMObject>(tm_malloc(&area.tm, sizeof(TMObject)));
        std::memset(o, 0, sizeof(TMObject));
        o->d.dimensions = 2;
        o->d.texelSizeCode = 4;
        o->d.log2Width = o->d.log2Height = 4;
        o->d.neededLevels = needed;
        return o;
    }
    GP& slot() const { return area.shm()->gp[0]; }
    RCX* rcx() const { return area.at<RCX>(slot().rcxList); }
    uint32_t allocated() const
    {
        const auto& counts = area.alloc()->inUseCounts;
        return std::accumulate(std::begin(counts), std::end(counts), 0u);
    }
    size_t length(uint32_t head) const
    {
        size_t n = 0;
        for (; head; head = area.at<TMActiveRecord>(head)->next)
            ++n;
        return n;
    }

    Area area;
    PipeInfo pipe{};
    GLContext* gc = nullptr;
    uint32_t records = 0;
};

TEST_F(Registry, ObjectIsLinkedOnce)
{
    TMObject* o = object();
    EXPECT_EQ(tm_RegisterObject(&area.tm, o), 0);
    EXPECT_EQ(tm_RegisterObject(&area.tm, o), 0);
    EXPECT_EQ(length(slot().objectList), 1u);
    EXPECT_EQ(tm_UnregisterObject(&area.tm, area.tm.pid, o), 0);
    EXPECT_EQ(slot().objectList, 0u);
    EXPECT_EQ(tm_UnregisterObject(&area.tm, area.tm.pid, o), 1);
}

TEST_F(Registry, ActivationIsRecordedOncePerContextAndCounted)
{
    TMObject* o = object();
    o->d.loadCount = 3;
    ASSERT_EQ(tm_ActivateObject(&area.tm, o, &pipe), 0);
    o->d.loadCount = 5;
    ASSERT_EQ(tm_ActivateObject(&area.tm, o, &pipe), 0);
    EXPECT_EQ(length(rcx()->activeList), 1u);
    EXPECT_EQ(area.at<TMActiveRecord>(rcx()->activeList)->loadCount, 5u);
    EXPECT_EQ(o->activeCount, 2u);
    // Deactivating what the context never activated changes nothing.
    TMObject* other = object();
    EXPECT_EQ(tm_DeactivateObject(&area.tm, other, &pipe), 0);
    EXPECT_EQ(other->activeCount, 0u);
    EXPECT_EQ(length(rcx()->activeList), 1u);
    EXPECT_EQ(tm_DeactivateObject(&area.tm, o, &pipe), 0);
    EXPECT_EQ(o->activeCount, 1u);
    EXPECT_EQ(rcx()->activeList, 0u);
    // A binding without a context record has nothing to work on.
    PipeInfo stranger{};
    EXPECT_EQ(tm_ActivateObject(&area.tm, o, &stranger), 1);
    EXPECT_EQ(tm_DeactivateObject(&area.tm, o, &stranger), 1);
}

TEST_F(Registry, DestroyedContextDropsItsActivations)
{
    TMObject* a = object();
    TMObject* b = object();
    for (TMObject* o : {a, b, a})
        ASSERT_EQ(tm_ActivateObject(&area.tm, o, &pipe), 0);
    ASSERT_EQ(a->activeCount, 2u);
    EXPECT_EQ(tm_DeletingRCX(&area.tm, area.tm.pid, &pipe), 0);
    EXPECT_EQ(a->activeCount, 1u);  // one record, one drop
    EXPECT_EQ(b->activeCount, 0u);
    EXPECT_EQ(slot().rcxList, 0u);
    EXPECT_EQ(tm_DeletingRCX(&area.tm, area.tm.pid, &pipe), 1);
    EXPECT_EQ(tm_DeletingRCX(&area.tm, 99, &pipe), 1);
}

TEST_F(Registry, RestoreCallsTheHookOnlyWhenAnActiveObjectLostMemory)
{
    TMObject* o = object(1);
    ASSERT_EQ(tm_ActivateObject(&area.tm, o, &pipe), 0);
    EXPECT_EQ(tm_RestoreContext(&area.tm, area.tm.pid, &pipe), 0);
    EXPECT_EQ(restored, std::vector<GLContext*>{gc}) << "level 0 has no memory";
    restored.clear();
    ASSERT_EQ(TMAllocateSpaceForObject(&area.tm, o, 1), 1);
    EXPECT_EQ(tm_RestoreContext(&area.tm, area.tm.pid, &pipe), 0);
    EXPECT_TRUE(restored.empty());
    // Evicted by someone else: restored again.
    TMUnloadAllObjects(&area.tm);
    EXPECT_EQ(tm_RestoreContext(&area.tm, area.tm.pid, &pipe), 0);
    EXPECT_EQ(restored.size(), 1u);
    restored.clear();
    // Before a context's first binding there is no record: nothing to do.
    PipeInfo fresh{};
    EXPECT_EQ(tm_RestoreContext(&area.tm, area.tm.pid, &fresh), 0);
    // A record without an object ends the walk.
    area.at<TMActiveRecord>(rcx()->activeList)->object = 0;
    EXPECT_EQ(tm_RestoreContext(&area.tm, area.tm.pid, &pipe), 1);
    EXPECT_TRUE(restored.empty());
}

TEST_F(Registry, ProcessExitingGivesEverythingBack)
{
    const uint32_t before = records;  // the slot's context record is among them
    for (int i = 0; i < 3; ++i) {
        TMObject* o = object(3);
        ASSERT_EQ(tm_RegisterObject(&area.tm, o), 0);
        ASSERT_EQ(TMAllocateSpaceForObject(&area.tm, o, 3), 3);
        ASSERT_EQ(tm_ActivateObject(&area.tm, o, &pipe), 0);
    }
    EXPECT_EQ(tm_ProcessExiting(&area.tm, area.tm.pid), 0);
    EXPECT_EQ(slot().inUse, 0u);
    EXPECT_EQ(area.shm()->gpCount, 0u);
    EXPECT_EQ(area.shm()->lruHead, 0u);
    // The objects, links, activations, level blocks and the context record.
    EXPECT_EQ(allocated(), before - 1);
    // A second call, and one for a process never seen, find nothing.
    EXPECT_EQ(tm_ProcessExiting(&area.tm, area.tm.pid), 0);
    EXPECT_EQ(tm_ProcessExiting(&area.tm, 1234), 0);
}

TEST_F(Registry, SlotsRunOutAfter128)
{
    for (int i = 1; i < tmarea::kMaxProcesses; ++i) {
        area.tm.pid = 5000 + i;
        ASSERT_EQ(tm_AddGP(&area.tm), i);
    }
    area.tm.pid = 9999;
    EXPECT_EQ(tm_AddGP(&area.tm), tmarea::kNoSlot);
    // Registry operations that would add a slot fail instead.
    EXPECT_EQ(tm_RegisterObject(&area.tm, object()), 1);
    EXPECT_EQ(tm_CreatingRCX(gc), 1);
    // A freed slot is the next one taken.
    ASSERT_EQ(tm_ProcessExiting(&area.tm, 5007), 0);
    EXPECT_EQ(tm_AddGP(&area.tm), 7);
    EXPECT_EQ(area.shm()->gp[7].tmPid, 9999u);
}

}  // namespace
