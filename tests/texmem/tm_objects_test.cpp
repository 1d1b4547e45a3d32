// The texture-manager commands of a drawing context: registering and
// activating objects, the copy handed back, residency, deactivation,
// context records, unloading everything, and the failures a command
// reports.
#include <gtest/gtest.h>

#include "area_fixture.h"
#include "context.h"
#include "core/shared_area.h"
#include "pixel/texmem/tm_malloc.h"
#include "pixel/texmem/tm_objects.h"
#include "proc_functions.h"

#include <cstdlib>
#include <cstring>

namespace {

using texmemtest::Area;
using namespace tmcmd;

// A context of this process on the area, holding a device mutex that
// nobody else wants, and one texture object's descriptor: 64 x 64 RGBA
// with three levels needed.
struct Commands : ::testing::Test {
    // The area is a member, so each test begins with a new one, and the commands of a test build
    // on each other only through that area and the descriptor d.
    void SetUp() override
    {
        // The word and the id start out equal, at 7. TearDown compares the word with 7 and the
        // depth with 0, so a command that returns with the mutex still held fails in the test that
        // sent it.
        mutexWord = pipe.mutexId = 7;
        pipe.mutexWord = &mutexWord;
        // The context is zeroed memory with no constructor run, so TearDown gives it back with
        // free. Only the two bind pointers set below are filled in.
        gc = static_cast<GLContext*>(std::calloc(1, sizeof(GLContext)));
        gc->bind.tmInfo = &area.tm;
        gc->bind.pipeInfo = &pipe;
        // The area is new, so this process gets the first slot. The tests rely on that when they
        // read gp[0] directly.
        ASSERT_EQ(tm_AddGP(&area.tm), 0);
        d.dimensions = 2;
        d.texelSizeCode = 4;
        d.log2Width = d.log2Height = 6;
        d.neededLevels = 0x7;
        d.lruKey = 100;
    }
    void TearDown() override
    {
        EXPECT_EQ(pipe.mutexDepth, 0u) << "the mutex is given back";
        EXPECT_EQ(mutexWord, 7u);
        std::free(gc);
    }
    // The descriptor goes by address, so what a command writes back, such as sharedOffset or
    // loadCount, is the input of the next one. The answer is preset to 0x5555 so that an untouched
    // answer can be told from 0 and from kFailed.
    int send(uint32_t command, uint32_t* a = nullptr)
    {
        answer = 0x5555;
        return ZarnManageTexture(gc, command, &d, a ? a : &answer);
    }
    // Looked up anew on each call, because registering again stores a new sharedOffset. It needs a
    // registered d.
    TMObject* object() const { return area.at<TMObject>(d.sharedOffset); }
    RCX* rcx() const { return area.at<RCX>(area.shm()->gp[0].rcxList); }

    Area area;
    volatile uint32_t mutexWord = 0;
    PipeInfo pipe{};
    GLContext* gc = nullptr;
    TMDescriptor d{};
    uint32_t answer = 0;
};

TEST_F(Commands, WithoutTheAreaEveryCommandFails)
{
    // Two ways to be without the area: first a manager record whose base is null, then no record
    // at all.
    area.tm.base = nullptr;
    EXPECT_EQ(send(kRegister | kActivate), -1);
    EXPECT_EQ(answer, 0x5555u) << "the answer is left alone";
    gc->bind.tmInfo = nullptr;
    EXPECT_EQ(send(kContextCreated), -1);
}

TEST_F(Commands, InitializingTheBanksMarksTheAreaUnderTheMutex)
{
    ASSERT_EQ(area.shm()->banksInitialised, 0u);
    ZarnInitializeBanks(gc);
    EXPECT_EQ(area.shm()->banksInitialised, 1u);
    EXPECT_EQ(area.shm()->lastPipe, 0u) << "only a command records the pipe";
}

TEST_F(Commands, RegisterAndActivatePlacesTheNeededLevels)
{
    // The context record has to exist first, since kActivate hangs its activation record on it.
    ASSERT_EQ(send(kContextCreated), 0);
    EXPECT_EQ(area.shm()->banksInitialised, 1u);
    EXPECT_EQ(area.shm()->lastPipe, tmAddressWord(&pipe));
    ASSERT_EQ(send(kRegister | kActivate), 0);
    EXPECT_EQ(answer, 0u);
    TMObject* o = object();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->d.sharedOffset, d.sharedOffset);
    EXPECT_EQ(o->allocatedLevels, 0x7);
    EXPECT_EQ(o->inUse, 1) << "the caller clears it";
    EXPECT_EQ(o->d.lruKey, 100u) << "the key comes back after placement";
    // What the context's copy got back.
    EXPECT_EQ(d.loadLevels, 0x7);
    EXPECT_EQ(d.loadCount, 1u);
    for (int level = 0; level < 3; ++level) {
        const TMBlock* b = area.at<TMBlock>(o->levelBlocks[level]);
        EXPECT_EQ(d.origins[level], b->address + (level == 0 ? 0x80000000u : 0)) << level;
        // Bit 28 is the bank, so levels 0 and 2 lie in bank 0 and level 1 in bank 1. The
        // 0x80000000 added for level 0 is bit 31 and leaves this bit alone.
        EXPECT_EQ(d.origins[level] >> 28 & 1, uint32_t(level % 2));
    }
    // Level 3 is outside neededLevels, 0x7 being bits 0 to 2, so it gets no origin.
    EXPECT_EQ(d.origins[3], 0u);
    EXPECT_EQ(o->activeCount, 1u);
    EXPECT_NE(rcx()->activeList, 0u);
    ASSERT_EQ(send(kQueryResident), 0);
    EXPECT_EQ(answer, 1u);
    // Activated again with nothing changed: nothing to load.
    ASSERT_EQ(send(kActivate), 0);
    EXPECT_EQ(d.loadLevels, 0);
    // The count moves only when there is something to load: it stays 1 here and becomes 2 after
    // the dirty level below.
    EXPECT_EQ(d.loadCount, 1u);
    // A level image changed: only that level is loaded.
    d.dirtyLevels = 0x2;
    ASSERT_EQ(send(kActivate), 0);
    EXPECT_EQ(d.loadLevels, 0x2);
    EXPECT_EQ(d.loadCount, 2u);
}

TEST_F(Commands, ReRegisteringReplacesTheCopyAndLoadsEverythingAgain)
{
    ASSERT_EQ(send(kContextCreated), 0);
    ASSERT_EQ(send(kRegister | kActivate), 0);
    d.log2Width = 5;  // a new image of another size
    // All three steps go in one command, and the old copy is dropped before the new one is made.
    ASSERT_EQ(send(kUnregister | kRegister | kActivate), 0);
    TMObject* o = object();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->d.log2Width, 5);
    EXPECT_EQ(d.loadLevels, 0x7);
    EXPECT_EQ(d.loadCount, 2u);
    // Width is now 2^5 = 32, height still 2^6 = 64, at 4 bytes a texel: 8192 bytes.
    EXPECT_EQ(area.at<TMBlock>(o->levelBlocks[0])->size, 32u * 64 * 4);
    // One link, one activation record: the old copy left both.
    EXPECT_EQ(area.at<TMObjectLink>(area.shm()->gp[0].objectList)->next, 0u);
    EXPECT_EQ(area.at<TMActiveRecord>(rcx()->activeList)->next, 0u);
}

TEST_F(Commands, FailedRegistrationAnswersF000AndLeavesTheObjectOut)
{
    // Nothing left in the allocator for a 644-byte record.
    ShmAllocator* a = area.alloc();
    // With the pool empty, a request can still be met by splitting a larger free block. A 644-byte
    // record needs bucket 7, so the lists from 7 upwards are emptied too.
    a->poolRemaining = 0;
    for (int b = 7; b < tmarea::kBuckets; ++b)
        a->freeLists[b] = 0;
    EXPECT_EQ(send(kRegister | kActivate | kQueryResident), -1);
    EXPECT_EQ(answer, kFailed);
    EXPECT_EQ(d.sharedOffset, 0u);
    EXPECT_EQ(area.shm()->gp[0].objectList, 0u);
}

TEST_F(Commands, CommandsOnAnUnregisteredObjectFail)
{
    for (uint32_t command : {kActivate, kDeactivate, kCopyLruKey, kQueryResident}) {
        EXPECT_EQ(send(command), -1) << command;
        EXPECT_EQ(answer, kFailed) << command;
    }
    // Unregistering what is not registered is no failure.
    EXPECT_EQ(send(kUnregister), 0);
}

TEST_F(Commands, ActivationWithoutContextRecordFailsUnlessUnrecorded)
{
    ASSERT_EQ(send(kRegister), 0);
    EXPECT_EQ(send(kActivate), -1);
    EXPECT_EQ(answer, kFailed);
    // Levels are placed and reported for loading as usual, but no activation record is made, so
    // activeCount stays 0.
    EXPECT_EQ(send(kActivateUnrecorded), 0);
    EXPECT_EQ(object()->activeCount, 0u);
    EXPECT_EQ(d.loadLevels, 0x7);
}

TEST_F(Commands, DeactivateDropsTheRecordUnlessTheRegistryIsKept)
{
    ASSERT_EQ(send(kContextCreated), 0);
    ASSERT_EQ(send(kRegister | kActivate), 0);
    ASSERT_EQ(send(kDeactivate | kKeepRegistry), 0);
    EXPECT_EQ(object()->activeCount, 1u);
    ASSERT_EQ(send(kDeactivate), 0);
    EXPECT_EQ(object()->activeCount, 0u);
    EXPECT_EQ(rcx()->activeList, 0u);
}

TEST_F(Commands, DeletedContextLeavesItsObjectsRegistered)
{
    ASSERT_EQ(send(kContextCreated), 0);
    ASSERT_EQ(send(kRegister | kActivate), 0);
    // Called directly because send would pass d, and this command concerns the context, not one
    // object.
    ASSERT_EQ(ZarnManageTexture(gc, kContextDeleted, nullptr, &answer), 0);
    EXPECT_EQ(area.shm()->gp[0].rcxList, 0u);
    EXPECT_EQ(object()->activeCount, 0u);
    // Objects hang on the process slot, not on the context record, so the link and the placed
    // levels outlast the context.
    EXPECT_NE(area.shm()->gp[0].objectList, 0u);
    EXPECT_EQ(object()->allocatedLevels, 0x7);
}

TEST_F(Commands, UnloadAllMakesObjectsNonResident)
{
    ASSERT_EQ(send(kContextCreated), 0);
    ASSERT_EQ(send(kRegister | kActivate), 0);
    ASSERT_EQ(ZarnManageTexture(gc, kUnloadAll, nullptr, &answer), 0);
    // The query succeeds with answer 0 rather than failing, which shows that the object is still
    // registered.
    ASSERT_EQ(send(kQueryResident), 0);
    EXPECT_EQ(answer, 0u);
    EXPECT_EQ(object()->allocatedLevels, 0);
    // The next activation places and loads every needed level again.
    ASSERT_EQ(send(kActivate), 0);
    EXPECT_EQ(d.loadLevels, 0x7);
}

TEST_F(Commands, CopiesOfKeyAndRegions)
{
    ASSERT_EQ(send(kRegister), 0);
    d.lruKey = 42;
    // 0x5 is bits 0 and 2, so level 1 is left out and its nines must not reach the shared copy,
    // where the width stays 0.
    d.regionLevels = 0x5;
    d.levelEntries[0].region = TMRegion{1, 2, 0, 3, 4, 1};
    d.levelEntries[1].region = TMRegion{9, 9, 9, 9, 9, 9};  // not in regionLevels
    d.levelEntries[2].region = TMRegion{5, 6, 0, 7, 8, 1};
    // A mask of its own: level 1 has its unsaved region copied although its ordinary region is
    // not.
    d.unsavedLevels = 0x2;
    d.levelEntries[1].unsavedRegion = TMRegion{0, 0, 0, 16, 16, 1};
    ASSERT_EQ(send(kCopyLruKey | kCopyRegions | kCopyUnsaved), 0);
    const TMObject* o = object();
    EXPECT_EQ(o->d.lruKey, 42u);
    EXPECT_EQ(o->d.regionLevels, 0x5);
    EXPECT_EQ(o->d.levelEntries[0].region.width, 3);
    EXPECT_EQ(o->d.levelEntries[1].region.width, 0);
    EXPECT_EQ(o->d.levelEntries[2].region.height, 8);
    EXPECT_EQ(o->d.levelEntries[1].unsavedRegion.width, 16);
}

}  // namespace
