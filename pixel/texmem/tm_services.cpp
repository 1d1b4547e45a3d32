// A minimal texture memory manager: it registers the process with the
// kernel module and takes the device mutex the way the full manager does,
// so that screen bring-up and teardown run their real sequence.  The shared
// area's allocator, process slots and texture queue are not kept yet.
#include "pixel/texmem/tm_services.h"

#include "core/kernel.h"
#include "core/shared_area.h"
#include "stand_in.h"

#include <xf86drm.h>

#include <unistd.h>

namespace {

int grabDeviceMutex(PipeInfo* binding)
{
    return korvex_GrabMutex(binding->fd, binding->mutexId, 0);
}

void releaseDeviceMutex(PipeInfo* binding)
{
    korvex_ReleaseMutex(binding->fd, binding->mutexId);
}

}  // namespace

KX_STAND_IN(pixel/texmem) int tm_Init(TmInfo* tm, PipeInfo* binding, void* area, uint32_t areaSize)
{
    *tm = TmInfo{};
    if (grabDeviceMutex(binding) < 0)
        return 0;
    tm->pid = getpid();
    tm->area = area;
    tm->areaSize = areaSize;
    tm->clientId = uint32_t(tm->pid);
    int answer = korvex_RegisterTexture(binding->fd, tm->clientId);
    releaseDeviceMutex(binding);
    if (answer < 0)
        return 0;
    tm->started = 1;
    return 1;
}

KX_STAND_IN(pixel/texmem) void tm_ExitCleanup(TmInfo* tm, PipeInfo* binding, bool last)
{
    if (!tm->started)
        return;
    int fd = binding->fd;
    if (last)
        korvex_ReleaseTextureMutex(fd);
    korvex_UnregisterTexture(fd, tm->clientId);
    tm->started = 0;
}

KX_STAND_IN(pixel/texmem) void tm_RestoreContextIfRequired(PipeInfo*)
{
    // Nothing is marked for restoring until texture objects live in adapter
    // memory.
}
