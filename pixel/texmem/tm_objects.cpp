// Texture objects in the area and the texture-manager commands.
#include "proc_functions.h"

#include "context.h"
#include "core/shared_area.h"
#include "core/uqueue.h"
#include "pixel/texmem/tm_objects.h"
#include "pixel/texmem/tm_malloc.h"
#include "pixel/texmem/tm_registry.h"
#include "pixel/texmem/tm_space.h"

#include <cstddef>
#include <cstring>

namespace {

// Levels with the mask's bits, in order.
template <class Fn>
void forLevels(uint32_t mask, Fn fn)
{
    for (int level = 0; level < tmarea::kLevels; ++level)
        if (mask & (1u << level))
            fn(level);
}

// The descriptor words an activation hands back to the context's copy:
// sharedOffset through loadCount.
constexpr size_t kCopyBackStart = offsetof(TMDescriptor, sharedOffset);
// The extra sizeof puts the end one past loadCount, so the copy includes loadCount itself.
constexpr size_t kCopyBackEnd = offsetof(TMDescriptor, loadCount) + sizeof(uint32_t);


// The descriptor's registration went with an earlier set-up of the area:
// nothing of it is left, its levels have no texture memory.
void forgetRegistration(TMDescriptor* d)
{
    // With the offset at zero, tmRegisteredObject returns null for this descriptor until it is
    // registered again.
    d->sharedOffset = 0;
    std::memset(d->origins, 0, sizeof d->origins);
    d->loadLevels = 0;
    d->loadCount = 0;
    d->unsavedLevels = 0;
    d->needsActivation = 1;
}

}  // namespace

TMObject* tmRegisteredObject(const TmInfo* tm, const TMDescriptor* descriptor)
{
    // An offset counts only under the set-up it was made in. After a new set-up the same offset
    // may hold another record, so the counts are compared before the offset is used.
    if (!descriptor->sharedOffset || descriptor->areaSetup != tmShm(tm)->setupCount)
        return nullptr;
    return tmAt<TMObject>(tm, descriptor->sharedOffset);
}

// Copies the whole descriptor into a new area record and returns null when either the block or the
// registration fails. The caller stores the new offset in its own descriptor; here only areaSetup
// is written to it.
extern "C" TMObject* ZarnRegisterObject(TmInfo* tm, TMDescriptor* descriptor)
{
    const uint32_t offset = tm_malloc(tm, sizeof(TMObject));
    TMObject* object = tmAt<TMObject>(tm, offset);
    if (!object)
        return nullptr;
    if (tm_RegisterObject(tm, object) != 0) {
        tm_free(tm, offset);
        return nullptr;
    }
    // Set before the copy, so that the descriptor and the record carry the same set-up count.
    descriptor->areaSetup = tmShm(tm)->setupCount;
    std::memcpy(&object->d, descriptor, sizeof(TMDescriptor));
    // The copy brought over the descriptor's old sharedOffset, which has to be replaced with the
    // record's own.
    object->d.sharedOffset = offset;
    // With both masks empty, the first activation asks for space for every needed level and puts
    // all of them in loadLevels.
    object->allocatedLevels = object->loadedLevels = 0;
    std::memset(object->levelBlocks, 0, sizeof object->levelBlocks);
    object->activeCount = 0;
    return object;
}

extern "C" void ZarnUnregisterObject(TmInfo* tm, int pid, TMObject* object)
{
    // Unloading and unregistering both work on the record, so its block goes back to the allocator
    // last.
    TMUnloadObject(tm, object);
    tm_UnregisterObject(tm, pid, object);
    tm_free(tm, tmOffset(tm, object));
}

extern "C" void ZarnFillOrigins(TmInfo* tm, TMObject* object)
{
    for (int level = 0; level < tmarea::kLevels; ++level) {
        const TMBlock* block = tmAt<TMBlock>(tm, object->levelBlocks[level]);
        // Bit 31 marks an aligned level: address 0x10010000 becomes 0x90010000. A level without a
        // block gets 0.
        object->d.origins[level] = block ? block->address + (object->alignedLevel[level] ? 0x80000000u : 0) : 0;
    }
}

extern "C" bool ZarnActivateObject(TmInfo* tm, TMObject* object, PipeInfo* pipe, bool noRecord)
{
    // Placed behind every other object, and never chosen for eviction
    // while its own levels are placed.
    const uint32_t lruKey = object->d.lruKey;
    object->d.lruKey = 0xffffffffu;
    object->inUse = 1;
    // With needed levels 0b0111 and allocated levels 0b0011, only 0b0100 is requested.
    const uint16_t missing = object->d.neededLevels & uint16_t(~object->allocatedLevels);
    if (missing)
        TMAllocateSpaceForObject(tm, object, missing);
    // Success is read from the masks after the call, so a partial placement counts as failure.
    const bool placed = (object->d.neededLevels & ~object->allocatedLevels) == 0;
    if (!placed || (!noRecord && tm_ActivateObject(tm, object, pipe) != 0)) {
        object->d.lruKey = lruKey;
        return false;
    }
    // A needed level is loaded when it is dirty or was not loaded before: needed 0b0111, dirty
    // 0b0001 and loaded 0b0011 give 0b0101.
    object->d.loadLevels = object->d.neededLevels & (object->d.dirtyLevels | uint16_t(~object->loadedLevels));
    ZarnFillOrigins(tm, object);
    if (object->d.loadLevels)
        ++object->d.loadCount;
    // Must follow the loadLevels computation, which would otherwise find every needed level loaded
    // already. No data moves here; the caller learns from loadLevels what to load.
    object->loadedLevels |= object->d.neededLevels;
    object->d.lruKey = lruKey;
    return true;
}

extern "C" bool ZarnDeactivateObject(TmInfo* tm, TMObject* object, PipeInfo* pipe, bool noRecord)
{
    return noRecord || tm_DeactivateObject(tm, object, pipe) == 0;
}

extern "C" bool ZarnIsResident(TMObject* object)
{
    // True as well when no level is needed.
    return (object->d.neededLevels & ~object->loadedLevels) == 0;
}

extern "C" void ZarnInitializeBanks(GLContext* gc)
{
    TmInfo* tm = gc->bind.tmInfo;
    if (!tm || !tm->base)
        return;
    UQ_GRAB_MUTEX(gc->bind.pipeInfo, kUQForced);
    tmShm(tm)->banksInitialised = 1;
    UQ_RELEASE_MUTEX(gc->bind.pipeInfo);
}

// Runs one command under the mutex. The context and unload-all commands are compared as whole
// values; anything else is a set of bits whose steps run in the order below, so one call can
// unregister, register and activate. Without an area it returns -1 and leaves the answer
// unwritten.
int ZarnManageTexture(GLContext* gc, GLuint command, void* descriptorWords, GLuint* answer)
{
    using namespace tmcmd;
    TmInfo* tm = gc->bind.tmInfo;
    if (!tm || !tm->base)
        return -1;
    PipeInfo* pipe = gc->bind.pipeInfo;
    UQ_GRAB_MUTEX(pipe, kUQForced);
    ShmMap* shm = tmShm(tm);
    if (!shm->banksInitialised) {
        shm->banksInitialised = 1;
        shm->lastPipe = tmAddressWord(pipe);
    }
    int result = 0;
    uint32_t a = 0;
    if (command == kContextCreated) {
        tm_CreatingRCX(gc);
    } else if (command == kContextDeleted) {
        tm_DeletingRCX(tm, tm->pid, pipe);
    } else if (command == kUnloadAll) {
        TMUnloadAllObjects(tm);
    } else if (auto* d = static_cast<TMDescriptor*>(descriptorWords)) {
        // A registration the area lost when it was last set up is made
        // again by the activation that finds it.
        if (d->sharedOffset && !tmRegisteredObject(tm, d)) {
            // Has to precede the lookup of object below, which would otherwise turn the stale
            // offset into a pointer.
            forgetRegistration(d);
            if (command & (kActivate | kActivateUnrecorded))
                command |= kRegister;
        }
        TMObject* object = tmAt<TMObject>(tm, d->sharedOffset);
        auto fail = [&] {
            result = -1;
            a = kFailed;
            // Clearing the command skips every later step, which is what keeps them from using a
            // null object.
            command = 0;
        };
        if ((command & kUnregister) && object) {
            ZarnUnregisterObject(tm, tm->pid, object);
            object = nullptr;
            d->sharedOffset = 0;
        }
        if (command & kRegister) {
            // The fresh copy holds the key and regions already.
            command &= ~(kCopyLruKey | kCopyRegions | kCopyUnsaved);
            object = ZarnRegisterObject(tm, d);
            if (object)
                d->sharedOffset = tmOffset(tm, object);
            else
                fail();
        }
        // Every later step works on a registered object.
        if (!object && (command & ~kUnregister))
            fail();
        // Only a recorded activation needs the context's record; kActivateUnrecorded goes without
        // it.
        if ((command & kActivate) && tmEnsureContextRecord(gc) != 0)
            fail();
        if (command & kCopyLruKey)
            object->d.lruKey = d->lruKey;
        if (command & kCopyRegions) {
            object->d.regionLevels = d->regionLevels;
            forLevels(d->regionLevels,
                      [&](int l) { object->d.levelEntries[l].region = d->levelEntries[l].region; });
        }
        if (command & kCopyUnsaved)
            forLevels(d->unsavedLevels,
                      [&](int l) { object->d.levelEntries[l].unsavedRegion = d->levelEntries[l].unsavedRegion; });
        // Amounts to kDeactivate without kKeepRegistry; with kKeepRegistry set, the deactivation
        // is not recorded.
        if ((command & (kDeactivate | kKeepRegistry)) && !(command & kKeepRegistry) &&
            tm_DeactivateObject(tm, object, pipe) != 0)
            fail();
        if (command & (kActivate | kActivateUnrecorded)) {
            // The record's masks date from registration or the last activation, so the context's
            // current ones are brought in first.
            object->d.neededLevels = d->neededLevels;
            object->d.dirtyLevels = d->dirtyLevels;
            if (ZarnActivateObject(tm, object, pipe, (command & kActivateUnrecorded) != 0))
                std::memcpy(reinterpret_cast<uint8_t*>(d) + kCopyBackStart,
                            reinterpret_cast<const uint8_t*>(&object->d) + kCopyBackStart,
                            kCopyBackEnd - kCopyBackStart);
            else
                fail();
            shm->lastPipe = tmAddressWord(pipe);
        }
        if (command & kQueryResident)
            a = ZarnIsResident(object) ? 1 : 0;
    }
    // What a damaged area answered is no answer: the command fails and the
    // area is set up afresh; the caller's next try registers anew.
    if (tmDamage(tm)) {
        result = -1;
        a = kFailed;
        tmRepairDamage(tm);
    }
    if (answer)
        *answer = a;
    UQ_RELEASE_MUTEX(pipe);
    return result;
}
