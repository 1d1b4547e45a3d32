// The window-system callbacks the host library calls: contexts and
// drawables as it knows them (DriContext, DriDrawable, the per-screen
// drawable table), the sweep of drawables whose window is gone, and
// automatic full screen.  Any thread may call them: the drawable table,
// the drawables' records and the window probe are driverLock's, and the
// callbacks reach the driver through the XMesaAPI entries once they have
// let go of it (or through the entries' bodies while they hold it).
#include "core/xmesa.h"

#include "core/dri_host.h"

#include <xf86drm.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Result word of the window-exists probe (under driverLock).
int windowExists = 0;

// LIBGL_DRI_AUTOFULLSCREEN, read at the first bind.
struct AutoFullScreen {
    bool parsed = false;
    bool on = false;
} autoFullScreen;

bool valueTurnsOn(const char* value)
{
    static const char* const kOn[] = {"enable", "1", "on", "true", "t", "yes", "y"};
    if (!value)
        return false;
    for (const char* word : kOn)
        if (strcasecmp(value, word) == 0)
            return true;
    return false;
}

DriScreen* findScreen(Display* display, int screen)
{
    auto* record = static_cast<HostScreenRecord*>(__glXFindDRIScreen(display, screen));
    return record ? record->priv : nullptr;
}

// Whether the window still exists, through an X error handler of our own.
// The caller holds driverLock: the result word and the process's error
// handler are one probe's at a time.
bool probeWindow(Display* display, XID drawable, bool sync)
{
    if (sync)
        XSync(display, False);
    windowExists = 1;
    XErrorHandler previous = XSetErrorHandler(driMesaWindowErrorHandler);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, drawable, &attributes);
    XSetErrorHandler(previous);
    return windowExists != 0;
}

XMesaVisual* visualWithId(const DriScreen* screen, VisualID id)
{
    for (int i = 0; i < screen->numVisuals; ++i)
        if (screen->visuals[i].visualId == id)
            return screen->visuals[i].visual;
    return nullptr;
}

HostDrawableRecord* lookup(const DriScreen* screen, XID drawable)
{
    void* value = nullptr;
    if (!screen->drawables || drmHashLookup(screen->drawables, drawable, &value) != 0)
        return nullptr;
    return static_cast<HostDrawableRecord*>(value);
}

// Whether some driver context of the screen still names the drawable as its
// last bound one, or binds its window buffer.
bool drawableInUse(const DriScreen* screen, const DriDrawable* drawable)
{
    for (XMesaContext* xmc = screen->screenPrivate ? screen->screenPrivate->contexts : nullptr; xmc; xmc = xmc->next) {
        if (xmc->driContext->drawable == drawable)
            return true;
        if (drawable->xmesaBuffer && xmc->pipe.buffer == drawable->xmesaBuffer)
            return true;
    }
    return false;
}

// A drawable on its way out: no context names it as its last drawable any
// more, and the bindings of contexts that are not current let go of its
// window buffer.  Answers how many bindings of current contexts still hold
// the buffer (they free it when they let go).  The screen leaves full
// screen when the drawable had it.
uint32_t forgetDrawable(Display* display, DriScreen* screen, DriDrawable* drawable)
{
    uint32_t holders = 0;
    for (XMesaContext* xmc = screen->screenPrivate ? screen->screenPrivate->contexts : nullptr; xmc; xmc = xmc->next) {
        if (xmc->driContext->drawable == drawable)
            xmc->driContext->drawable = nullptr;
        if (!drawable->xmesaBuffer || xmc->pipe.buffer != drawable->xmesaBuffer)
            continue;
        if (xmc->boundCells) {
            ++holders;
        } else {
            xmc->pipe.buffer = nullptr;
            xmc->pipe.geometryStamp = kNoStamp;
        }
    }
    if (screen->fullScreenDrawable == drawable) {
        screen->api.closeFullScreen(drawable->driContext);
        XF86DRICloseFullScreen(display, screen->screen, drawable->drawable);
        screen->fullScreenDrawable = nullptr;
    }
    return holders;
}

// The bodies of the drawable callbacks, for callers that hold driverLock.
DriDrawable* createDrawable(Display* display, int screenNumber, XID drawable, VisualID visualId,
                            HostDrawableRecord* record)
{
    auto* d = static_cast<DriDrawable*>(std::calloc(1, sizeof(DriDrawable)));
    if (!d)
        return nullptr;
    drm_drawable_t hwDrawable = 0;
    if (!XF86DRICreateDrawable(display, screenNumber, drawable, &hwDrawable)) {
        std::free(d);
        return nullptr;
    }
    d->hwDrawable = hwDrawable;
    d->drawable = drawable;
    DriScreen* screen = findScreen(display, screenNumber);
    XMesaVisual* visual = screen ? visualWithId(screen, visualId) : nullptr;
    if (visual) {
        d->driContext = &screen->dummyContext;
        d->driScreen = screen;
        d->xmesaBuffer = kxCreateWindowBuffer(display, screen, d, visual);
    }
    if (!d->xmesaBuffer) {
        XF86DRIDestroyDrawable(display, screenNumber, drawable);
        std::free(d);
        return nullptr;
    }
    record->destroy = reinterpret_cast<void*>(&driMesaDestroyDrawable);
    record->swap = reinterpret_cast<void*>(&driMesaSwapBuffers);
    return d;
}

void destroyDrawable(Display* display, DriDrawable* d)
{
    DriScreen* screen = d->driScreen;
    if (probeWindow(display, d->drawable, false))
        XF86DRIDestroyDrawable(display, screen ? screen->screen : 0, d->drawable);
    // The table forgets the drawable with it, so no later bind finds a freed
    // record.
    if (HostDrawableRecord* record = screen ? lookup(screen, d->drawable) : nullptr; record && record->priv == d)
        drmHashDelete(screen->drawables, d->drawable);
    // The window buffer goes too, or, while bindings of current contexts
    // hold it, with the last of them.
    const uint32_t holders = screen ? forgetDrawable(display, screen, d) : 0;
    if (d->xmesaBuffer) {
        d->xmesaBuffer->orphanHolders = holders;
        if (holders == 0)
            kxReleaseWindowBuffer(d->xmesaBuffer);
    }
    std::free(d->clipRects);
    std::free(d->backClipRects);
    std::free(d);
}

// Drawables whose window was destroyed behind the driver's back leave the
// table with everything they own, unless a context still names them: they
// go at a later sweep.  The caller holds driverLock.
void sweepVanishedDrawables(Display* display, DriScreen* screen)
{
    if (!screen->drawables)
        return;
    std::vector<std::pair<unsigned long, HostDrawableRecord*>> entries;
    unsigned long key = 0;
    void* value = nullptr;
    for (int more = drmHashFirst(screen->drawables, &key, &value); more; more = drmHashNext(screen->drawables, &key, &value))
        entries.emplace_back(key, static_cast<HostDrawableRecord*>(value));
    for (auto [id, record] : entries) {
        if (probeWindow(display, id, true))
            continue;
        DriDrawable* drawable = record->priv;
        if (drawable && drawableInUse(screen, drawable))
            continue;
        drmHashDelete(screen->drawables, id);
        if (drawable)
            destroyDrawable(display, drawable);
        std::free(record);
    }
}

// At the end of every bind: full screen when the drawable's single clip
// rectangle is its whole window and that window is the server's full-screen
// rectangle (or the server has none).
void automaticFullScreen(Display* display, int screenNumber, DriScreen* screen, DriDrawable* d, DriContext* context)
{
    if (!autoFullScreen.parsed) {
        autoFullScreen.on = valueTurnsOn(std::getenv("LIBGL_DRI_AUTOFULLSCREEN"));
        autoFullScreen.parsed = true;
    }
    if (!autoFullScreen.on || d->numClipRects != 1 || !d->clipRects)
        return;
    const ClipRect& r = d->clipRects[0];
    if (r.x1 != d->x || r.y1 != d->y || r.x2 - r.x1 != d->w || r.y2 - r.y1 != d->h)
        return;
    auto word = [&](uint32_t offset) { return int(*sareaWord(screen->sharedArea, offset)); };
    const bool serverHasNone = word(sarea::kFullScreenW) == 0 || word(sarea::kFullScreenH) == 0;
    const bool isTheRectangle = d->x == word(sarea::kFullScreenX) && d->y == word(sarea::kFullScreenY) &&
                                d->w == word(sarea::kFullScreenW) && d->h == word(sarea::kFullScreenH);
    if (!serverHasNone && !isTheRectangle)
        return;
    if (screen->fullScreenDrawable && word(sarea::kFullScreenFlag) == 0) {
        __driMesaMessage("server closed fullscreen mode");
        screen->fullScreenDrawable = nullptr;
    }
    if (XF86DRIOpenFullScreen(display, screenNumber, d->drawable)) {
        screen->fullScreenDrawable = d;
        screen->api.openFullScreen(context);
    }
}

DriContext* driContextOf(void* glxContext)
{
    return *reinterpret_cast<DriContext**>(static_cast<char*>(glxContext) + kGlxContextDriContext);
}

VisualID visualIdOf(void* glxContext)
{
    return *reinterpret_cast<VisualID*>(static_cast<char*>(glxContext) + kGlxContextVisualId);
}

// The drawable steps of a bind, under driverLock: find the window's record
// or create it, name the context its last one and bring its geometry up to
// date.  Answers none when the record cannot be made.
DriDrawable* bindDrawable(Display* display, int screenNumber, DriScreen* screen, XID drawable, DriContext* context,
                          VisualID visualId)
{
    HostDrawableRecord* record = lookup(screen, drawable);
    if (!record) {
        record = static_cast<HostDrawableRecord*>(std::calloc(1, sizeof(HostDrawableRecord)));
        if (!record)
            return nullptr;
        DriDrawable* d = createDrawable(display, screenNumber, drawable, visualId, record);
        if (!d) {
            std::free(record);
            return nullptr;
        }
        record->priv = d;
        if (drmHashInsert(screen->drawables, drawable, record) != 0) {
            destroyDrawable(display, d);
            std::free(record);
            return nullptr;
        }
    }
    DriDrawable* d = record->priv;
    context->drawable = d;
    ++d->refCount;
    d->driContext = context;
    if (!d->stampPointer || *d->stampPointer != d->lastStamp) {
        volatile uint32_t* lock = sareaWord(screen->sharedArea, sarea::kDrawableLock);
        takeDrawableLock(lock, screen->drawLockId);
        driMesaUpdateDrawableInfo(display, screenNumber, d);
        releaseDrawableLock(lock, screen->drawLockId);
    }
    return d;
}

}  // namespace

extern "C" int driMesaWindowErrorHandler(Display*, XErrorEvent* event)
{
    if (event->error_code == BadWindow)
        windowExists = 0;
    return 0;
}

extern "C" ContextShell* gl_create_context(XMesaVisual*, ContextShell* shared)
{
    auto* shell = static_cast<ContextShell*>(std::calloc(1, sizeof(ContextShell)));
    if (shell && shared)
        shell->share = shared->own;
    return shell;
}

extern "C" void gl_destroy_context(ContextShell* shell)
{
    std::free(shell);
}

extern "C" void _mesa_destroy_visual(XMesaVisual* visual)
{
    std::free(visual);
}

extern "C" void gl_destroy_framebuffer(void*) {}

extern "C" DriContext* driMesaCreateContext(Display* display, XVisualInfo* visual, DriContext* shared,
                                            HostContextRecord* record)
{
    DriScreen* screen = findScreen(display, visual->screen);
    if (!screen)
        return nullptr;
    {
        DriverLockGuard lock;
        if (!screen->drawables)
            screen->drawables = drmHashCreate();
        if (!screen->dummyContext.driScreen) {
            screen->dummyContext = DriContext{};
            screen->dummyContext.hwContext = *sareaWord(screen->sharedArea, sarea::kDummyContext);
            screen->dummyContext.driScreen = screen;
        }
    }
    auto* context = static_cast<DriContext*>(std::calloc(1, sizeof(DriContext)));
    if (!context)
        return nullptr;
    context->display = display;
    context->driScreen = screen;
    drm_context_t hwContext = 0;
    if (!XF86DRICreateContext(display, visual->screen, visual->visual, &context->contextId, &hwContext)) {
        std::free(context);
        return nullptr;
    }
    context->hwContext = hwContext;
    if (XMesaVisual* v = visualWithId(screen, visual->visualid)) {
        context->shell = gl_create_context(v, shared ? shared->shell : nullptr);
        if (context->shell) {
            if (screen->api.createContext(display, v, context)) {
                context->shell->own = context->xmesaContext;
            } else {
                gl_destroy_context(context->shell);
                context->shell = nullptr;
                context->xmesaContext = nullptr;
            }
        }
    }
    if (!context->shell) {
        XF86DRIDestroyContext(display, visual->screen, context->contextId);
        std::free(context);
        return nullptr;
    }
    record->destroy = reinterpret_cast<void*>(&driMesaDestroyContext);
    record->bind = reinterpret_cast<void*>(&driMesaBindContext);
    record->unbind = reinterpret_cast<void*>(&driMesaUnbindContext);
    DriverLockGuard lock;
    sweepVanishedDrawables(display, screen);
    return context;
}

void kxContextLeavesDrawables(Display* display, int screenNumber, DriContext* context)
{
    DriverLockGuard lock;
    DriScreen* screen = context->driScreen;
    if (DriDrawable* last = context->drawable; last && last->driScreen && last->driScreen->fullScreenDrawable) {
        last->driScreen->api.closeFullScreen(context);
        XF86DRICloseFullScreen(display, screenNumber, last->drawable);
        last->driScreen->fullScreenDrawable = nullptr;
    }
    sweepVanishedDrawables(display, screen);
    if (!screen->drawables)
        return;
    unsigned long key = 0;
    void* value = nullptr;
    for (int more = drmHashFirst(screen->drawables, &key, &value); more; more = drmHashNext(screen->drawables, &key, &value))
        if (DriDrawable* d = static_cast<HostDrawableRecord*>(value)->priv; d && d->driContext == context)
            d->driContext = &screen->dummyContext;
}

extern "C" void driMesaDestroyContext(Display* display, int screenNumber, DriContext* context)
{
    if (!context)
        return;
    if (kxDeferContextDestruction(context))
        return;
    DriScreen* screen = context->driScreen;
    kxContextLeavesDrawables(display, screenNumber, context);
    screen->api.destroyContext(context);
    gl_destroy_context(context->shell);
    XF86DRIDestroyContext(display, screenNumber, context->contextId);
    std::free(context);
}

extern "C" DriDrawable* driMesaCreateDrawable(Display* display, int screenNumber, XID drawable, VisualID visualId,
                                              HostDrawableRecord* record)
{
    DriverLockGuard lock;
    return createDrawable(display, screenNumber, drawable, visualId, record);
}

extern "C" HostDrawableRecord* driMesaGetDrawable(Display*, XID drawable, DriScreen* screen)
{
    DriverLockGuard lock;
    return screen ? lookup(screen, drawable) : nullptr;
}

extern "C" void driMesaDestroyDrawable(Display* display, DriDrawable* d)
{
    DriverLockGuard lock;
    destroyDrawable(display, d);
}

extern "C" void driMesaSwapBuffers(Display*, DriDrawable* d)
{
    d->driScreen->api.swapBuffers(d);
}

extern "C" void driMesaUpdateDrawableInfo(Display* display, int screenNumber, DriDrawable* d)
{
    DriScreen* screen = d->driScreen;
    if (!d->driContext || d->driContext->drawable != d || !screen)
        return;
    std::free(d->clipRects);
    std::free(d->backClipRects);
    d->clipRects = d->backClipRects = nullptr;
    volatile uint32_t* lock = sareaWord(screen->sharedArea, sarea::kDrawableLock);
    if (*lock == screen->drawLockId)
        releaseDrawableLock(lock, screen->drawLockId);
    unsigned index = 0, stamp = 0;
    drm_clip_rect_t* front = nullptr;
    drm_clip_rect_t* back = nullptr;
    if (XF86DRIGetDrawableInfo(display, screenNumber, d->drawable, &index, &stamp, &d->x, &d->y, &d->w, &d->h,
                               &d->numClipRects, &front, &d->backX, &d->backY, &d->numBackClipRects, &back) &&
        index < sarea::kStampEntries) {
        d->stampIndex = int(index);
        d->lastStamp = stamp;
        d->clipRects = reinterpret_cast<ClipRect*>(front);
        d->backClipRects = reinterpret_cast<ClipRect*>(back);
    } else {
        // No answer (or a stamp entry outside the table): no rectangles.
        std::free(front);
        std::free(back);
        d->numClipRects = d->numBackClipRects = 0;
    }
    takeDrawableLock(lock, screen->drawLockId);
    d->stampPointer = sareaWord(screen->sharedArea, sarea::kStampTable + 8 * uint32_t(d->stampIndex));
}

extern "C" Bool driMesaBindContext(Display* display, int screenNumber, XID drawable, void* glxContext)
{
    if (!glxContext || !drawable)
        return False;
    DriScreen* screen = findScreen(display, screenNumber);
    if (!screen || !screen->drawables)
        return False;
    DriContext* context = driContextOf(glxContext);
    // A context is current in one thread at a time.
    if (kxContextBusyElsewhere(context))
        return False;
    DriDrawable* d = nullptr;
    {
        // Another thread may bind the same new window at once: one of them
        // creates its record, the other finds it.
        DriverLockGuard lock;
        d = bindDrawable(display, screenNumber, screen, drawable, context, visualIdOf(glxContext));
    }
    if (!d)
        return False;
    screen->api.makeCurrent(context, d, d);
    automaticFullScreen(display, screenNumber, screen, d, context);
    return True;
}

extern "C" Bool driMesaUnbindContext(Display* display, int screenNumber, XID drawable, void* glxContext,
                                     Bool willRebind)
{
    if (!glxContext || !drawable)
        return False;
    DriScreen* screen = findScreen(display, screenNumber);
    if (!screen)
        return False;
    {
        DriverLockGuard lock;
        if (!lookup(screen, drawable))
            return False;
    }
    DriContext* context = driContextOf(glxContext);
    if (!willRebind && screen->fullScreenDrawable) {
        screen->api.closeFullScreen(context);
        XF86DRICloseFullScreen(display, screenNumber, drawable);
        screen->fullScreenDrawable = nullptr;
    }
    screen->api.unbindContext(context);
    DriverLockGuard lock;
    HostDrawableRecord* record = lookup(screen, drawable);
    if (!record || record->priv->refCount == 0)
        return False;
    --record->priv->refCount;
    return True;
}
