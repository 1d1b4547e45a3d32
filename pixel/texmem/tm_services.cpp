// A minimal texture memory manager: it registers the process with the
// kernel module and takes the device mutex the way the full manager does,
// so that screen bring-up and teardown run their real sequence.  The shared
// area's allocator, process slots and texture queue are not kept yet.
#include "pixel/texmem/tm_services.h"

#include "core/kernel.h"
#include "core/screen.h"
#include "proc_functions.h"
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

KX_STAND_IN(pixel/texmem) int tm_Init(ScreenPrivate* priv)
{
    TmInfo* tm = &priv->tmInfo;
    *tm = TmInfo{};
    if (grabDeviceMutex(&priv->tmBinding) < 0)
        return 0;
    tm->pid = getpid();
    tm->area = priv->tmArea;
    tm->areaSize = priv->tmAreaSize;
    tm->clientId = uint32_t(tm->pid);
    int answer = korvex_RegisterTexture(priv->tmBinding.fd, tm->clientId);
    releaseDeviceMutex(&priv->tmBinding);
    if (answer < 0)
        return 0;
    tm->started = 1;
    return 1;
}

KX_STAND_IN(pixel/texmem) void tm_ExitCleanup(ScreenPrivate* priv, bool last)
{
    if (!priv || !priv->tmInfo.started)
        return;
    TmInfo* tm = &priv->tmInfo;
    int fd = priv->tmBinding.fd;
    if (last)
        korvex_ReleaseTextureMutex(fd);
    korvex_UnregisterTexture(fd, tm->clientId);
    tm->started = 0;
}

KX_STAND_IN(pixel/texmem) TmInfo* tm_GetTMInfo(ScreenPrivate* priv)
{
    return priv ? &priv->tmInfo : nullptr;
}

KX_STAND_IN(pixel) int ZarnUQWriteImage(GLContext*, void*) { return 0; }
KX_STAND_IN(pixel) int ZarnDMAWriteImage(GLContext*, void*) { return 0; }
KX_STAND_IN(pixel) int ZarnDMAReadImage(GLContext*, void*) { return 0; }
KX_STAND_IN(pixel) int ZarnUQLoadTexture(GLContext*, void*) { return 0; }
KX_STAND_IN(pixel) int ZarnDMALoadTexture(GLContext*, void*) { return 0; }
KX_STAND_IN(pixel) int ZarnDMAReadTexture(GLContext*, void*) { return 0; }

KX_STAND_IN(pixel/texmem) void tm_RestoreContextIfRequired(PipeInfo*)
{
    // Nothing is marked for restoring until texture objects live in adapter
    // memory.
}
