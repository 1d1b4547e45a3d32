// The registry of processes, contexts and texture objects in the
// texture-manager area.  A process's slot is found by the id kept in its
// TmInfo (tmPid), never by the system's current id.
#include "pixel/texmem/tm_registry.h"

#include "context.h"
#include "pixel/texmem/tm_malloc.h"
#include "pixel/texmem/tm_objects.h"
#include "pixel/texmem/tm_heap.h"
#include "pixel/texmem/tm_space.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// The contexts of this process that have a record in the area, by
// binding.  The area's record of a context holds its address too, but any
// process may have written that word: the restore calls back only into a
// context of this table.  Changed under the GlobalMutex.
struct LocalContext {
    const PipeInfo* pipe;
    GLContext* gc;
    uint32_t setupCount;  // the area's set-up its record was made in
};
std::vector<LocalContext> localContexts;

LocalContext* localContextOf(const PipeInfo* pipe)
{
    for (LocalContext& c : localContexts)
        if (c.pipe == pipe)
            return &c;
    return nullptr;
}

void forgetLocalContext(const PipeInfo* pipe)
{
    std::erase_if(localContexts, [&](const LocalContext& c) { return c.pipe == pipe; });
}

template <class T>
T* recordAt(const TmInfo* tm, uint32_t offset)
{
    return tmAt<T>(tm, offset);
}

GP* slotOf(const TmInfo* tm, int pid)
{
    ShmMap* shm = tmShm(tm);
    for (GP& slot : shm->gp)
        if (slot.inUse && slot.tmPid == uint32_t(pid))
            return &slot;
    return nullptr;
}

GP* slotOrNew(TmInfo* tm)
{
    if (GP* slot = slotOf(tm, tm->pid))
        return slot;
    int index = tm_AddGP(tm);
    return index < tmarea::kMaxProcesses ? &tmShm(tm)->gp[index] : nullptr;
}

// The link field that leads to the record whose `key` matches, in a list
// threaded through `next`: null when none does.
template <class T, class Match>
uint32_t* findLink(const TmInfo* tm, uint32_t* head, Match match)
{
    TmWalk walk(tm, sizeof(T));
    for (uint32_t* link = head; *link && walk.step(); link = &recordAt<T>(tm, *link)->next)
        if (match(*recordAt<T>(tm, *link)))
            return link;
    return nullptr;
}

RCX* contextOf(const TmInfo* tm, GP* slot, const PipeInfo* pipe)
{
    if (!slot)
        return nullptr;
    uint32_t* link = findLink<RCX>(tm, &slot->rcxList, [&](const RCX& r) { return r.pipe == tmAddressWord(pipe); });
    return link ? recordAt<RCX>(tm, *link) : nullptr;
}

uint32_t* activeLink(const TmInfo* tm, RCX* rcx, uint32_t object)
{
    return findLink<TMActiveRecord>(tm, &rcx->activeList, [&](const TMActiveRecord& a) { return a.object == object; });
}

// Allocates a record, fills it with `value` and puts it at the front of
// the list at *head (value's next is set here).  Answers 1 when the
// allocator has no room, else 0.
template <class T>
int pushRecord(TmInfo* tm, uint32_t* head, T value)
{
    uint32_t offset = tm_malloc(tm, sizeof(T));
    T* record = recordAt<T>(tm, offset);
    if (!record)
        return 1;
    value.next = *head;
    *record = value;
    *head = offset;
    return 0;
}

// Unlinks the record *link points at and gives it back.
template <class T>
void dropLink(TmInfo* tm, uint32_t* link)
{
    uint32_t record = *link;
    *link = recordAt<T>(tm, record)->next;
    tm_free(tm, record);
}

}  // namespace

extern "C" int tm_Setup(TmInfo* tm)
{
    ShmMap* shm = tmShm(tm);
    ++shm->setupCount;
    shm->magic = tmarea::kMagic;
    shm->setupPid = uint32_t(tm->pid);
    shm->gpCount = 0;
    shm->banksInitialised = 0;
    shm->stampCounter = 0;
    shm->lruHead = shm->lruTail = 0;
    for (GP& slot : shm->gp) {
        slot.inUse = 0;
        slot.tmPid = 0;
        slot.rcxList = 0;
        slot.objectList = 0;
    }
    // The heap's records come from the allocator set up here: none of an
    // earlier heap survives it.
    shm->freeHead = OH{};
    shm->usedHead = OH{};
    shm->spareNodes = shm->nodeBlocks = 0;
    shm->pinnedTotal = 0;
    shm->alloc.poolStart = tm->headerOffset + tmarea::kHeaderSize;
    shm->alloc.poolRemaining = tm->size - tm->headerOffset - (tmarea::kHeaderSize + 4);
    tm_initmalloc(tm);
    return 0;
}

extern "C" int tm_AddGP(TmInfo* tm)
{
    ShmMap* shm = tmShm(tm);
    if (shm->gpCount >= uint32_t(tmarea::kMaxProcesses))
        return tmarea::kNoSlot;
    for (int i = 0; i < tmarea::kMaxProcesses; ++i) {
        GP& slot = shm->gp[i];
        if (slot.inUse)
            continue;
        slot = GP{1, uint32_t(getpid()), uint32_t(tm->pid), 0, 0};
        ++shm->gpCount;
        return i;
    }
    return tmarea::kNoSlot;
}

extern "C" int tm_CreatingRCX(GLContext* gc)
{
    TmInfo* tm = gc->bind.tmInfo;
    GP* slot = slotOrNew(tm);
    if (!slot)
        return 1;
    forgetLocalContext(gc->bind.pipeInfo);
    localContexts.push_back({gc->bind.pipeInfo, gc, tmShm(tm)->setupCount});
    return pushRecord(tm, &slot->rcxList, RCX{tmAddressWord(gc->bind.pipeInfo), tmAddressWord(gc), 0, 0, 0});
}

int tmEnsureContextRecord(GLContext* gc)
{
    const LocalContext* c = localContextOf(gc->bind.pipeInfo);
    return c && c->setupCount != tmShm(gc->bind.tmInfo)->setupCount ? tm_CreatingRCX(gc) : 0;
}

extern "C" int tm_DeletingRCX(TmInfo* tm, int pid, PipeInfo* pipe)
{
    if (pid == tm->pid)
        forgetLocalContext(pipe);
    GP* slot = slotOf(tm, pid);
    if (!slot)
        return 1;
    uint32_t* link = findLink<RCX>(tm, &slot->rcxList, [&](const RCX& r) { return r.pipe == tmAddressWord(pipe); });
    if (!link)
        return 1;
    RCX* rcx = recordAt<RCX>(tm, *link);
    TmWalk walk(tm, sizeof(TMActiveRecord));
    while (rcx->activeList && walk.step()) {
        if (TMObject* object = recordAt<TMObject>(tm, recordAt<TMActiveRecord>(tm, rcx->activeList)->object))
            --object->activeCount;
        dropLink<TMActiveRecord>(tm, &rcx->activeList);
    }
    dropLink<RCX>(tm, link);
    return 0;
}

extern "C" int tm_RegisterObject(TmInfo* tm, TMObject* object)
{
    GP* slot = slotOrNew(tm);
    if (!slot)
        return 1;
    const uint32_t self = tmOffset(tm, object);
    if (findLink<TMObjectLink>(tm, &slot->objectList, [&](const TMObjectLink& l) { return l.object == self; }))
        return 0;
    return pushRecord(tm, &slot->objectList, TMObjectLink{0, self, 0, 0});
}

extern "C" int tm_UnregisterObject(TmInfo* tm, int pid, TMObject* object)
{
    GP* slot = slotOf(tm, pid);
    if (!slot)
        return 1;
    const uint32_t self = tmOffset(tm, object);
    uint32_t* link = findLink<TMObjectLink>(tm, &slot->objectList, [&](const TMObjectLink& l) { return l.object == self; });
    if (!link)
        return 1;
    dropLink<TMObjectLink>(tm, link);
    if (!object || !object->activeCount)
        return 0;
    TmWalk walk(tm, sizeof(RCX));
    for (RCX* rcx = recordAt<RCX>(tm, slot->rcxList); rcx && walk.step(); rcx = recordAt<RCX>(tm, rcx->next))
        if (uint32_t* active = activeLink(tm, rcx, self))
            dropLink<TMActiveRecord>(tm, active);
    return 0;
}

extern "C" int tm_ActivateObject(TmInfo* tm, TMObject* object, PipeInfo* pipe)
{
    RCX* rcx = contextOf(tm, slotOf(tm, tm->pid), pipe);
    if (!rcx)
        return 1;
    const uint32_t self = tmOffset(tm, object);
    if (uint32_t* link = activeLink(tm, rcx, self)) {
        recordAt<TMActiveRecord>(tm, *link)->loadCount = object->d.loadCount;
    } else if (pushRecord(tm, &rcx->activeList, TMActiveRecord{object->d.loadCount, self, 0, 0}) != 0) {
        return 1;
    }
    ++object->activeCount;
    return 0;
}

extern "C" int tm_DeactivateObject(TmInfo* tm, TMObject* object, PipeInfo* pipe)
{
    RCX* rcx = contextOf(tm, slotOf(tm, tm->pid), pipe);
    if (!rcx)
        return 1;
    if (uint32_t* link = activeLink(tm, rcx, tmOffset(tm, object))) {
        dropLink<TMActiveRecord>(tm, link);
        --object->activeCount;
    }
    return 0;
}

extern "C" bool tm_NeedTextureLoad(TMObject* object)
{
    return (object->d.neededLevels & ~object->allocatedLevels) != 0;
}

extern "C" int tm_ProcessExiting(TmInfo* tm, int pid)
{
    if (!tm->base)
        return 0;
    GP* slot = slotOf(tm, pid);
    if (!slot)
        return 0;
    TmWalk objects(tm, sizeof(TMObjectLink));
    while (slot->objectList && objects.step()) {
        TMObject* object = recordAt<TMObject>(tm, recordAt<TMObjectLink>(tm, slot->objectList)->object);
        if (object) {
            ZarnUnregisterObject(tm, pid, object);
        } else {
            // A link to nothing has nothing to unload.
            dropLink<TMObjectLink>(tm, &slot->objectList);
        }
    }
    TmWalk contexts(tm, sizeof(RCX));
    while (slot->rcxList && contexts.step()) {
        auto* pipe = reinterpret_cast<PipeInfo*>(uintptr_t(recordAt<RCX>(tm, slot->rcxList)->pipe));
        if (tm_DeletingRCX(tm, pid, pipe) != 0)
            return 1;
    }
    slot->inUse = 0;
    slot->rcxList = slot->objectList = 0;
    --tmShm(tm)->gpCount;
    return 0;
}

extern "C" int tm_RestoreContext(TmInfo* tm, int pid, PipeInfo* pipe)
{
    RCX* rcx = contextOf(tm, slotOf(tm, pid), pipe);
    if (!rcx)
        return 0;
    bool needed = false;
    TmWalk walk(tm, sizeof(TMActiveRecord));
    for (TMActiveRecord* a = recordAt<TMActiveRecord>(tm, rcx->activeList); a && walk.step();
         a = recordAt<TMActiveRecord>(tm, a->next)) {
        TMObject* object = recordAt<TMObject>(tm, a->object);
        if (!object)
            return 1;
        needed = needed || tm_NeedTextureLoad(object);
    }
    // The callback goes to a context of this process, found by its own
    // binding; a record that names another context is damage.
    const LocalContext* local = pid == tm->pid ? localContextOf(pipe) : nullptr;
    GLContext* gc = local ? local->gc : nullptr;
    if (!gc || rcx->context != tmAddressWord(gc)) {
        tmMarkDamaged(tm, "a context record naming a context of no process");
        return 1;
    }
    if (needed && tm->restoreObjects)
        tm->restoreObjects(gc);
    return 0;
}

void tmRepairDamage(TmInfo* tm)
{
    const char* damage = tmDamage(tm);
    if (!damage)
        return;
    std::fprintf(stderr,
                 "korvex: the texture manager's shared area is damaged (%s); it is set up afresh and every "
                 "process loads its textures again.\n",
                 damage);
    tmClearDamage();
    tm_Setup(tm);
    EnableOffscreenHeap(tm);
    tmClearDamage();
}

extern "C" ShmMap* tm_GetShmMapPtr_from_tmInfo(TmInfo* tm)
{
    return tm->headerOffset ? tmShm(tm) : nullptr;
}

extern "C" TexMemInfo* tm_GetTexMemInfo(TmInfo* tm)
{
    return &tm->texMemInfo;
}
