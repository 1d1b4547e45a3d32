// Start and end of the texture memory manager for one screen of this
// process, and the restore hook of command submission.
//
// The first process to find the area's set-up flag 0 sets the area up for
// all; every process registers with the kernel module, which answers, one
// per call, the ids of registered processes that died without leaving: the
// newcomer gives back what each left in the area before it takes its own
// slot.
#include "pixel/texmem/tm_services.h"

#include "core/flush.h"
#include "core/kernel.h"
#include "core/shared_area.h"
#include "core/uqueue.h"
#include "pixel/texmem/tm_heap.h"
#include "pixel/texmem/tm_registry.h"
#include "proc_functions.h"

#include <unistd.h>

namespace {

// The header and the allocator's first words must lie inside the area.
constexpr uint32_t kMinAreaSize = tmarea::kHeaderOffset + tmarea::kHeaderSize + 4;

volatile uint32_t* setupFlag(const TmInfo* tm)
{
    return reinterpret_cast<volatile uint32_t*>(tm->base + tmarea::kSetupFlag);
}

// Gives back what a process left in the area: its texture memory, its
// objects and its contexts.
void reclaim(TmInfo* tm, int pid)
{
    FreeTextureMemory(tm, pid);
    tm_ProcessExiting(tm, pid);
}

}  // namespace

extern "C" int tm_Init(TmInfo* tm, PipeInfo* binding, void* area, uint32_t areaSize, uint32_t texMemStart,
                       uint32_t texMemEnd)
{
    *tm = TmInfo{};
    if (!UQ_GRAB_MUTEX(binding, kUQForced))
        return 0;
    tm->pid = getpid();
    tm->restoreObjects = ZarnRestoreTextureObject;
    tm->headerOffset = tmarea::kHeaderOffset;
    tm->texMemStart = texMemStart;
    tm->texMemEnd = texMemEnd;
    if (!area || areaSize < kMinAreaSize) {
        UQ_RELEASE_MUTEX(binding);
        return 0;
    }
    tm->base = static_cast<uint8_t*>(area);
    tm->size = areaSize;
    if (*setupFlag(tm) == 0) {
        tm_Setup(tm);
        EnableOffscreenHeap(tm);
        *setupFlag(tm) = 1;
    }
    const ShmMap* shm = tmShm(tm);
    tm->texMemInfo = TexMemInfo{0, shm->freeBank0, 0, shm->freeBank1, 0, shm->freeBothBanks};
    int answer;
    while ((answer = korvex_RegisterTexture(binding->fd, uint32_t(tm->pid))) > 0)
        reclaim(tm, answer);
    tmRepairDamage(tm);
    bool started = answer == 0;
    if (started && tm_AddGP(tm) >= tmarea::kMaxProcesses) {
        // Without a slot the process does not use the area: the kernel
        // need not keep it either.
        korvex_UnregisterTexture(binding->fd, uint32_t(tm->pid));
        started = false;
    }
    UQ_RELEASE_MUTEX(binding);
    if (!started)
        tm->base = nullptr;
    return started ? 1 : 0;
}

extern "C" int tm_ExitCleanup(TmInfo* tm, PipeInfo* binding, bool releaseKernelMutex)
{
    if (!tm || !tm->base)
        return 0;
    TMCleanupUQueues(tm);
    if (releaseKernelMutex)
        korvex_ReleaseTextureMutex(binding->fd);
    // Without the mutex the area is left alone and the process stays
    // registered: the kernel reports it to the next process that starts,
    // which gives back what it left.
    int answer = 0;
    if (UQ_GRAB_MUTEX(binding, kUQForced)) {
        reclaim(tm, tm->pid);
        tmRepairDamage(tm);
        UQ_RELEASE_MUTEX(binding);
        answer = korvex_UnregisterTexture(binding->fd, uint32_t(tm->pid));
    }
    tm->base = nullptr;
    return answer;
}

extern "C" void tm_RestoreContextIfRequired(PipeInfo* pipe)
{
    TmInfo* tm = tmInfoOfPipe(pipe);
    if (!tm || !tm->base)
        return;
    tm_RestoreContext(tm, tm->pid, pipe);
    tmRepairDamage(tm);
}

extern "C" PipeInfo* tm_GetUctxPtr()
{
    return nullptr;
}
