// The XMesaAPI entries: driver contexts with their binding record, queue
// and GL context; window buffers with their hardware window id; make-current
// under the drawable and hardware locks; unbind and swap.  Every entry but
// the two full-screen ones runs under driverLock; the bodies that other
// entries reuse while holding it are the functions without the lock.
#include "core/xmesa.h"

#include "context.h"
#include "core/chip_status.h"
#include "core/configuration.h"
#include "core/dri_host.h"
#include "core/kernel.h"
#include "core/korvex_ext.h"
#include "core/swap.h"
#include "core/thread_state.h"
#include "core/uqueue.h"

#include <xf86drm.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kContextPageBytes = 8192;
// Device record settings bit 1: every binding goes without a window id.
constexpr uint32_t kSettingsNoWindowIds = 0x2;

uint32_t windowIdOf(const DriScreen* screen, const XMesaBuffer* buffer)
{
    if (!buffer || (screen->devicePrivate->settingsFlags & kSettingsNoWindowIds))
        return kNoWindowId;
    return buffer->windowId;
}

// The driver context a GL context was bound through: its binding field is
// the address of that record's bindingCell.
XMesaContext* ownerOf(GLContext* gc)
{
    return reinterpret_cast<XMesaContext*>(static_cast<char*>(gc->bind.binding) - offsetof(XMesaContext, bindingCell));
}

void unlinkContext(XMesaContext* xmc)
{
    ScreenPrivate* priv = xmc->driContext->driScreen->screenPrivate;
    for (XMesaContext** link = &priv->contexts; *link; link = &(*link)->next) {
        if (*link == xmc) {
            *link = xmc->next;
            return;
        }
    }
}

// Everything a driver context holds, the record last.
void releaseDriverContext(XMesaContext* xmc)
{
    if (xmc->gc)
        PipeDestroyContext(xmc->gc);
    if (xmc->queue)
        UQ_DESTROY(xmc->queue);
    // The result word lives in this record: nothing may report into it
    // once it is freed.
    kxOcclusionResultWord(&xmc->pipe, nullptr);
    drmUnmap(xmc->pipe.contextPage, kContextPageBytes);
    korvex_FreeMutex(xmc->pipe.fd, xmc->pipe.mutexId);
    std::free(xmc);
}

void destroyDriverContext(XMesaContext* xmc)
{
    unlinkContext(xmc);
    xmc->driContext->xmesaContext = nullptr;
    releaseDriverContext(xmc);
}

// Lets go of the calling thread's current context: finish its commands,
// release it and clear the thread's cells.  A context whose destruction
// waited for this thread goes now.
void releaseCurrent(GLContext** contextCell, ProcTable** procCell)
{
    GLContext* gc = *contextCell;
    if (!gc)
        return;
    rout_Finish(gc);
    PipeReleaseContext(gc);
    *contextCell = nullptr;
    *procCell = nullptr;
    XMesaContext* xmc = ownerOf(gc);
    xmc->boundCells = nullptr;
    if (xmc->destroyPending)
        kxFinishContextDestruction(xmc->driContext);
}

struct ThreadCells {
    ThreadState* record;
    GLContext** context;
    ProcTable** procs;
    void** dispatch;
};

ThreadCells callingThread()
{
    ThreadCells c{};
    c.record = KorvexGetTSD(&c.context, &c.procs, &c.dispatch);
    return c;
}

bool makeCurrent(DriContext* k, DriDrawable* d, const ThreadCells& cells)
{
    XMesaContext* xmc = k ? k->xmesaContext : nullptr;
    // A context is current in at most one thread.
    if (xmc && xmc->boundCells && xmc->boundCells != cells.context)
        return false;
    releaseCurrent(cells.context, cells.procs);
    if (!xmc || !d || !d->xmesaBuffer)
        return true;
    PipeInfo* pipe = &xmc->pipe;
    DriScreen* screen = k->driScreen;
    XMesaBuffer* buffer = d->xmesaBuffer;
    *cells.context = xmc->gc;
    pipe->display = k->display;
    pipe->screen = screen->screen;
    pipe->drawLockId = screen->drawLockId;
    pipe->windowId = windowIdOf(screen, buffer);
    xmc->bindingCell[0] = pipe;
    xmc->bindingCell[1] = xmc->accumulation;
    pipe->driScreen = screen;
    pipe->eightBit = buffer->colorBits == 8;
    if (pipe->buffer != buffer) {
        pipe->buffer = buffer;
        pipe->geometryStamp = kNoStamp;
    }
    // Refresh, lock the hardware, refresh again while the window moved in
    // between, program the window; then let go of the hardware.
    LockDrawableForSubmission(pipe, kLockProgramWindow);
    UQ_UNLOCK_DOMAIN(pipe);
    pipe->width = buffer->w;
    pipe->height = buffer->h;
    pipe->stereo = buffer->stereo;
    PipeSetContext(xmc->gc, {xmc->bindingCell, xmc->queue}, cells.procs, cells.dispatch, cells.record != nullptr);
    xmc->boundCells = cells.context;
    return true;
}

// The bits of a visual's colour buffer: its components' sizes, or the index
// bits of a colour-index visual (whose component sizes are 0).
int visualColorBits(const XMesaVisual* v)
{
    return v->rgbaMode ? v->redBits + v->greenBits + v->blueBits + v->alphaBits : v->indexBits;
}

}  // namespace

ContextModes kxContextModesOf(const XMesaVisual* v)
{
    ContextModes m{};
    m.redBits = v->redBits;
    m.greenBits = v->greenBits;
    m.blueBits = v->blueBits;
    m.alphaBits = v->alphaBits;
    m.accumRedBits = v->accumRedBits;
    m.accumGreenBits = v->accumGreenBits;
    m.accumBlueBits = v->accumBlueBits;
    m.accumAlphaBits = v->accumAlphaBits;
    m.rgbaMode = v->rgbaMode;
    m.doubleBuffer = v->doubleBuffer;
    m.stereo = v->stereo;
    // GL_INDEX_BITS answers these bits, so a colour-index visual's are its
    // index bits.
    m.colorBits = uint8_t(visualColorBits(v));
    m.depthBits = uint8_t(v->depthBits);
    m.stencilBits = uint8_t(v->stencilBits);
    m.colorIndexMode = v->rgbaMode ? 0 : 1;
    return m;
}

namespace {

bool contextBusyElsewhere(const DriContext* context, GLContext** callerCell)
{
    const XMesaContext* xmc = context ? context->xmesaContext : nullptr;
    return xmc && xmc->boundCells && xmc->boundCells != callerCell;
}

}  // namespace

bool kxContextBusyElsewhere(const DriContext* context)
{
    DriverLockGuard lock;
    return contextBusyElsewhere(context, callingThread().context);
}

void kxFinishContextDestruction(DriContext* context)
{
    destroyDriverContext(context->xmesaContext);
    gl_destroy_context(context->shell);
    XF86DRIDestroyContext(context->display, context->driScreen->screen, context->contextId);
    std::free(context);
}

bool kxDeferContextDestruction(DriContext* context)
{
    DriverLockGuard lock;
    if (!contextBusyElsewhere(context, callingThread().context))
        return false;
    context->xmesaContext->destroyPending = true;
    return true;
}

extern "C" Bool XMesaCreateContext(Display* display, XMesaVisual* visual, DriContext* context)
{
    DriverLockGuard lock;
    DriScreen* screen = context->driScreen;
    ScreenPrivate* priv = screen->screenPrivate;
    if (!priv) {
        std::fprintf(stderr, "failed to access kvx screen private data.\n");
        return False;
    }
    const int fd = screen->fd;
    uint32_t mutexId = 0;
    if (korvex_AllocMutex(fd, &mutexId) != 0) {
        std::fprintf(stderr, "korvex_AllocMutex() failed.\n");
        return False;
    }
    uint32_t handle = 0;
    if (korvex_GetCtxHandle(fd, context->hwContext, &handle) != 0) {
        std::fprintf(stderr, "korvex_GetCtxHandle() failed.\n");
        korvex_FreeMutex(fd, mutexId);
        return False;
    }
    drmAddress page = nullptr;
    if (drmMap(fd, handle, kContextPageBytes, &page) < 0) {
        std::fprintf(stderr, "drmMap failed for context <0x%x>\n", context->hwContext);
        korvex_FreeMutex(fd, mutexId);
        return False;
    }
    XMesaContext* shared = context->shell ? context->shell->share : nullptr;
    auto* xmc = static_cast<XMesaContext*>(std::calloc(1, sizeof(XMesaContext)));
    if (!xmc) {
        korvex_FreeMutex(fd, mutexId);
        drmUnmap(page, kContextPageBytes);
        return False;
    }
    xmc->driContext = context;
    PipeInfo& pipe = xmc->pipe;
    pipe.fd = fd;
    pipe.registers = priv->registers;
    pipe.hwLockWord = sareaWord(screen->sharedArea, sarea::kHardwareLock);
    pipe.drawLockWord = sareaWord(screen->sharedArea, sarea::kDrawableLock);
    pipe.mutexWord = sareaWord(screen->sharedArea, sarea::kGlobalMutex);
    pipe.hwContext = context->hwContext;
    pipe.mutexId = mutexId;
    pipe.display = display;
    pipe.screen = screen->screen;
    pipe.complexClip = 0;
    pipe.geometryStamp = kNoStamp;
    pipe.lastFrameBit = kNoStamp;
    pipe.windowId = kNoWindowId;
    pipe.tmArea = priv->tmArea;
    pipe.tmAreaSize = screen->devicePrivate->tmAreaSize;
    pipe.contextPage = page;

    TmInfo& tm = priv->tmInfo;
    tm.texMemStart = screen->devicePrivate->texMemStart;
    tm.texMemEnd = screen->devicePrivate->texMemEnd;
    tm.agp = (*sareaWord(screen->sharedArea, sarea::kQueueFlags) & sarea::kQueueFlagAgp) ? 1 : 0;

    xmc->queue = UQ_CREATE(uint32_t(GlobalConfiguration.settings.NumUQB), fd, tm.agp != 0);
    context->xmesaContext = xmc;
    if (xmc->queue) {
        xmc->modes = kxContextModesOf(visual);
        xmc->gc = PipeCreateContext(&xmc->modes, fd, context);
    }
    if (!xmc->gc) {
        context->xmesaContext = nullptr;
        releaseDriverContext(xmc);
        return False;
    }
    if (shared)
        PipeShareLists(xmc->gc, shared->gc);
    xmc->next = priv->contexts;
    priv->contexts = xmc;
    return True;
}

extern "C" void XMesaDestroyContext(DriContext* context)
{
    DriverLockGuard lock;
    ThreadCells cells = callingThread();
    if (XMesaContext* xmc = context->xmesaContext) {
        if (*cells.context == xmc->gc)
            releaseCurrent(cells.context, cells.procs);
        destroyDriverContext(xmc);
    }
    KorvexSetTSD(cells.record);
}

extern "C" XMesaBuffer* XMesaCreateWindowBuffer(Display* display, DriScreen* screen, DriDrawable* drawable,
                                                XMesaVisual* visual)
{
    DriverLockGuard lock;
    auto* buffer = static_cast<XMesaBuffer*>(std::calloc(1, sizeof(XMesaBuffer)));
    if (!buffer)
        return nullptr;
    buffer->drawable = drawable->drawable;
    buffer->colorBits = visualColorBits(visual);
    const bool kernelStereo = *sareaWord(screen->sharedArea, sarea::kStereoMode) == 1 && visual->stereo;
    // Without an answer the drawable has no hardware window: window id 0 is
    // a real window, which another drawable's programming would then hit.
    uint32_t windowId = kNoWindowId;
    if (korvex_AcquireWID(screen->fd, drawable->hwDrawable, uint32_t(drawable->drawable), buffer->colorBits == 8,
                          kernelStereo ? 2 : 0, &windowId) != 0)
        windowId = kNoWindowId;
    buffer->windowId = windowId;

    PipeInfo pipe{};
    pipe.display = display;
    pipe.screen = screen->screen;
    pipe.drawLockWord = sareaWord(screen->sharedArea, sarea::kDrawableLock);
    pipe.drawLockId = screen->drawLockId;
    pipe.driScreen = screen;
    pipe.buffer = buffer;
    takeDrawableLock(pipe.drawLockWord, pipe.drawLockId);
    UpdateDrawableInfo(&pipe);
    releaseDrawableLock(pipe.drawLockWord, pipe.drawLockId);
    buffer->stereo = visual->stereo;
    return buffer;
}

extern "C" XMesaBuffer* XMesaCreatePixmapBuffer(void)
{
    return nullptr;
}

extern "C" void XMesaSwapBuffers(DriDrawable* drawable)
{
    DriverLockGuard lock;
    GLContext** contextCell = nullptr;
    KorvexGetTSD(&contextCell, nullptr, nullptr);
    GLContext* gc = *contextCell;
    if (gc)
        rout_Finish(gc);
    DriScreen* screen = drawable->driScreen;
    XMesaBuffer* buffer = drawable->xmesaBuffer;
    const uint32_t windowId = windowIdOf(screen, buffer);
    // The current context's own binding swaps only the drawable it is bound
    // to; any other drawable goes through a binding of its own.
    if (gc && windowId != kNoWindowId && gc->bind.pipeInfo && gc->bind.pipeInfo->buffer == buffer) {
        _icd_SwapBuffers(gc, nullptr, 0);
        return;
    }
    ScreenPrivate* priv = screen->screenPrivate;
    PipeInfo pipe{};
    pipe.fd = screen->fd;
    pipe.registers = priv->registers;
    pipe.hwLockWord = sareaWord(screen->sharedArea, sarea::kHardwareLock);
    pipe.drawLockWord = sareaWord(screen->sharedArea, sarea::kDrawableLock);
    pipe.mutexWord = sareaWord(screen->sharedArea, sarea::kGlobalMutex);
    pipe.hwContext = screen->dummyContext.hwContext;
    pipe.mutexId = priv->mutexId;
    pipe.display = screen->display;
    pipe.screen = screen->screen;
    pipe.eightBit = buffer && buffer->colorBits == 8;
    pipe.buffer = buffer;
    pipe.driScreen = screen;
    pipe.stereo = buffer ? buffer->stereo : 0;
    pipe.drawLockId = screen->drawLockId;
    pipe.windowId = windowId;
    _icd_SwapBuffers(nullptr, &pipe, 0);
}

extern "C" Bool XMesaMakeCurrent(DriContext* context, DriDrawable* draw, DriDrawable*)
{
    DriverLockGuard lock;
    ThreadCells cells = callingThread();
    bool done = makeCurrent(context, draw, cells);
    KorvexSetTSD(cells.record);
    return done ? True : False;
}

extern "C" Bool XMesaUnbindContext(DriContext*)
{
    DriverLockGuard lock;
    ThreadCells cells = callingThread();
    releaseCurrent(cells.context, cells.procs);
    KorvexSetTSD(cells.record);
    return True;
}

extern "C" Bool XMesaOpenFullScreen(DriContext*)
{
    return True;
}

extern "C" Bool XMesaCloseFullScreen(DriContext*)
{
    return True;
}
