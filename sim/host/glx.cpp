// GLX for direct rendering through the driver: visuals and framebuffer
// configurations from the screen's configurations, contexts and make-current
// through the driver's callbacks, pbuffers through the driver's pbuffer
// functions, and the name lookup of glXGetProcAddress.  Calls that mean
// nothing here answer as GLX does for an unsupported request.
#include "host.h"

#include "xserver/wire.h"

#include <GL/glx.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace kxhost {
namespace {

// Turns GLX handles back into the host's records and passes the rendering work to the callbacks
// the driver stored there. A configuration handle is an address inside a screen's configs, a
// context handle is a HostGLXContext pointer, and windows and pixmaps keep their X ids. Contexts
// and pbuffers first need the driver's screen, which ensureDirect brings up. makeCurrent binds a
// context and notes it in a thread-local that the swap, the waits and the current-state queries
// read. State shared between threads sits in tables behind one mutex.
constexpr const char kVendor[] = "korvex platform";
constexpr const char kVersion[] = "1.3";
// The client, server and per-screen queries all return this one list, so a name added here is
// advertised by all three.
constexpr const char kExtensions[] = "GLX_ARB_get_proc_address";

// The calling thread's binding.
struct Current {
    // Null when the thread has nothing current. release resets all four fields together, so a null
    // ctx goes with a null display and zero drawables.
    HostGLXContext* ctx = nullptr;
    Display* dpy = nullptr;
    GLXDrawable draw = 0, read = 0;
};
thread_local Current current;

// What glXCreatePbuffer was asked for, kept because glXQueryDrawable answers from here and does
// not ask the driver.
struct Pbuffer {
    Display* dpy;
    int screen;
    int config;
    unsigned width, height;
    bool largest, preserved;
};

// No driver callback runs with this held. The mutex is not recursive, so a callback that came back
// into a GLX call taking it would deadlock.
std::mutex glxLock;  // GLX windows, pbuffers, selected events and pending destructions
// A GLX window is its X window, and answers for the configuration it was
// made with.
std::map<GLXDrawable, int> glxWindows;
std::map<GLXDrawable, Pbuffer> pbuffers;
std::map<GLXDrawable, unsigned long> selectedEvents;
// Being a key is what counts: release looks for the key and not the value.
std::map<HostGLXContext*, bool> destroyWhenReleased;

// A GLXFBConfig is the address of one of a screen's configurations.
bool locate(Display* dpy, GLXFBConfig config, HostScreen** screen, int* index)
{
    DisplayState* d = displayState(dpy);
    if (!d || !config) return false;
    auto* c = reinterpret_cast<const VisualConfig*>(config);
    // The handle is only compared with each array's bounds and not read through, so a stray
    // pointer is turned down. The subtraction yields an index: entries are 116 bytes, so an
    // address 232 bytes past the start is index 2. Handles stay good only while the configs vector
    // is not reallocated.
    for (HostScreen& s : d->screens)
        if (!s.configs.empty() && c >= s.configs.data() && c < s.configs.data() + s.configs.size()) {
            *screen = &s;
            *index = int(c - s.configs.data());
            return true;
        }
    return false;
}

// Gives the first index with this visual id, or -1. Callers must test for -1 before casting the
// result to size_t.
int configOfVisual(const HostScreen* s, VisualID id)
{
    for (size_t i = 0; i < s->configs.size(); ++i)
        if (VisualID(s->configs[i].visualID) == id) return int(i);
    return -1;
}

// The caller frees the result with XFree, so it has to be a separate malloc'ed copy and not a
// pointer into the screen's vector. A configuration's index also finds its visual because the two
// vectors are paired by position.
XVisualInfo* copyVisual(const HostScreen* s, int config)
{
    if (config < 0 || size_t(config) >= s->visuals.size()) return nullptr;
    auto* v = static_cast<XVisualInfo*>(std::malloc(sizeof(XVisualInfo)));
    if (v) *v = s->visuals[size_t(config)];
    return v;
}

// The caller must pass an index valid in both configs and visuals, as it is not checked here. Null
// means no direct rendering, no memory, or a refusal by the driver.
HostGLXContext* createContext(Display* dpy, HostScreen* s, int config, int renderType, HostGLXContext* share)
{
    if (!ensureDirect(dpy, s)) return nullptr;
    // Zeroed memory makes the context start as not current, and leaves null any callback the
    // driver does not fill in, which the later null tests depend on.
    auto* ctx = static_cast<HostGLXContext*>(std::calloc(1, sizeof(HostGLXContext)));
    if (!ctx) return nullptr;
    ctx->dpy = dpy;
    ctx->screen = s->number;
    // A context id of the host's own: the display's resource ids are for
    // the driver's requests.
    static XID nextContextId = 1;
    ctx->id = nextContextId++;
    ctx->config = config;
    ctx->renderType = renderType;
    ctx->visualId = VisualID(s->configs[size_t(config)].visualID);
    ctx->share = share;
    // The callback takes a non-const pointer, so it gets a local copy and cannot alter the
    // screen's own entry.
    XVisualInfo vis = s->visuals[size_t(config)];
    // For sharing, the driver wants its own context pointer, not the host's record around it.
    void* priv = s->record.createContext(dpy, &vis, share ? share->dri.priv : nullptr, &ctx->dri);
    if (!priv) {
        // The driver made no context, so there is nothing for its destroy callback to do.
        std::free(ctx);
        return nullptr;
    }
    ctx->dri.priv = priv;
    return ctx;
}

// The driver goes first, because its call needs the display and private pointer held in the record
// that is then freed. ctx must not be touched afterwards.
void destroyNow(HostGLXContext* ctx)
{
    if (ctx->dri.destroy) ctx->dri.destroy(ctx->dpy, ctx->screen, ctx->dri.priv);
    std::free(ctx);
}

// Lets go of the thread's context; true when that destroyed it (its
// destruction was waiting for the release).
bool release(bool willRebind)
{
    HostGLXContext* ctx = current.ctx;
    if (!ctx) return false;
    // Has to come before current is reset, since the display and drawable to unbind are read from
    // it.
    if (ctx->dri.unbind) ctx->dri.unbind(current.dpy, ctx->screen, current.draw, ctx, willRebind ? True : False);
    ctx->currentThreads = 0;
    current = Current{};
    bool destroy = false;
    {
        std::lock_guard<std::mutex> g(glxLock);
        if (auto it = destroyWhenReleased.find(ctx); it != destroyWhenReleased.end()) {
            // Taking the mark out matters beyond tidiness: a later context allocated at the same
            // address would otherwise be destroyed at its first release.
            destroyWhenReleased.erase(it);
            destroy = true;
        }
    }
    if (destroy) destroyNow(ctx);
    return destroy;
}

// Releases the old binding, then binds the new one, and tries to return to the old one if that
// fails. A null ctx is a plain release and succeeds even when nothing was current.
Bool makeCurrent(Display* dpy, GLXDrawable draw, GLXDrawable read, HostGLXContext* ctx)
{
    // Asking for the binding already in place skips the driver. With no context on either side the
    // display is not compared.
    if (ctx == current.ctx && draw == current.draw && read == current.read && (!ctx || dpy == current.dpy))
        return True;
    // A context current in this thread passes, so it can be moved to another drawable by an unbind
    // and a new bind.
    if (ctx && ctx != current.ctx && ctx->currentThreads) return False;  // current in another thread
    if (ctx && !draw) return False;
    // release clears current, so the way back after a failed bind needs this copy.
    const Current previous = current;
    // When this is true, previous.ctx points to freed memory and must not be bound again.
    const bool previousGone = release(ctx != nullptr);
    if (!ctx) return True;
    if (!ctx->dri.bind || !ctx->dri.bind(dpy, ctx->screen, draw, ctx)) {
        // A failed make-current leaves the thread's previous binding in place.
        if (previous.ctx && !previousGone &&
            previous.ctx->dri.bind(previous.dpy, previous.ctx->screen, previous.draw, previous.ctx)) {
            // release had set this to 0, so binding the old context again must restore it, or
            // another thread could take the context.
            previous.ctx->currentThreads = 1;
            current = previous;
        }
        return False;
    }
    ctx->currentThreads = 1;
    ctx->drawable = draw;
    ctx->readable = read;
    // Set only once the driver has accepted the bind, so current does not name a context it
    // refused.
    current = Current{ctx, dpy, draw, read};
    return True;
}

// Finds the file this function was loaded from and gets a handle to it, so dlsym searches from
// this library and not in the process's global order. RTLD_NOLOAD keeps a second copy from being
// loaded. The static runs the lookup once, so a failure is remembered as null too.
void* selfHandle()
{
    static void* self = [] {
        Dl_info info{};
        if (!::dladdr(reinterpret_cast<void*>(&selfHandle), &info) || !info.dli_fname) return static_cast<void*>(nullptr);
        return ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    }();
    return self;
}

}  // namespace
}  // namespace kxhost

using namespace kxhost;

// C linkage keeps the names unmangled, which the dlsym lookup in glXGetProcAddressARB needs.
// Default visibility exports them even in a build that hides symbols.
#define KX_PUBLIC extern "C" __attribute__((visibility("default")))

// Rewrites the old list as name and value pairs for chooseConfigs. {GLX_RGBA, GLX_DEPTH_SIZE, 16,
// None} becomes GLX_DEPTH_SIZE 16, GLX_RENDER_TYPE GLX_RGBA_BIT, GLX_DOUBLEBUFFER 0, GLX_STEREO 0,
// GLX_DRAWABLE_TYPE GLX_WINDOW_BIT, GLX_X_RENDERABLE True, None.
KX_PUBLIC XVisualInfo* glXChooseVisual(Display* dpy, int screen, int* attribs)
{
    HostScreen* s = screenState(dpy, screen);
    if (!s) return nullptr;
    // A GLX 1.2 list (booleans stand alone, sizes are minimums, a boolean
    // left out asks for its absence) is the framebuffer-configuration list
    // of a window with an X visual; the first configuration GLX sorts to
    // the front is the visual.  Without GLX_RGBA it asks for colour index.
    bool rgba = false, doubleBuffer = false, stereo = false;
    std::vector<int> list;
    // A null list counts as an empty one. Each turn steps one slot, and the default case steps
    // over the value as well.
    for (int* a = attribs; a && *a != None; ++a) {
        switch (*a) {
        case GLX_USE_GL: break;
        case GLX_RGBA: rgba = true; break;
        case GLX_DOUBLEBUFFER: doubleBuffer = true; break;
        case GLX_STEREO: stereo = true; break;
        default:
            // Refused before going on, because it is not known whether an unknown name is followed
            // by a value.
            if (*a != GLX_LEVEL && !isSizeAttribute(*a)) return nullptr;  // an attribute GLX 1.2 does not know
            list.push_back(a[0]);
            list.push_back(*++a);
            break;
        }
    }
    list.insert(list.end(), {GLX_RENDER_TYPE, rgba ? GLX_RGBA_BIT : GLX_COLOR_INDEX_BIT, GLX_DOUBLEBUFFER,
                             doubleBuffer, GLX_STEREO, stereo, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_X_RENDERABLE,
                             True, None});
    std::vector<size_t> chosen;
    if (!chooseConfigs(s->configs, list.data(), &chosen)) return nullptr;
    // chosen is in sorted order, so this takes the best match that has an X visual, not the lowest
    // index.
    for (size_t i : chosen)
        if (i < s->visuals.size()) return copyVisual(s, int(i));
    return nullptr;
}

KX_PUBLIC int glXGetConfig(Display* dpy, XVisualInfo* vis, int attrib, int* value)
{
    if (!vis) return GLX_BAD_VISUAL;
    HostScreen* s = screenState(dpy, vis->screen);
    if (!s) return GLX_BAD_SCREEN;
    const int config = configOfVisual(s, vis->visualid);
    if (config < 0) {
        // GLX: a visual without GL support answers GLX_USE_GL with False.
        if (attrib == GLX_USE_GL) {
            *value = False;
            return Success;
        }
        return GLX_BAD_VISUAL;
    }
    return configAttrib(s->configs[size_t(config)], attrib, value) ? Success : GLX_BAD_ATTRIBUTE;
}

// A visual names no render type, so it is taken from the matching configuration. The last
// argument, the wish for direct rendering, is ignored because contexts are made by the driver
// either way.
KX_PUBLIC GLXContext glXCreateContext(Display* dpy, XVisualInfo* vis, GLXContext share, Bool)
{
    if (!vis) return nullptr;
    HostScreen* s = screenState(dpy, vis->screen);
    if (!s) return nullptr;
    const int config = configOfVisual(s, vis->visualid);
    if (config < 0) return nullptr;
    const int renderType = s->configs[size_t(config)].rgba ? GLX_RGBA_TYPE : GLX_COLOR_INDEX_TYPE;
    return reinterpret_cast<GLXContext>(
        createContext(dpy, s, config, renderType, reinterpret_cast<HostGLXContext*>(share)));
}

KX_PUBLIC GLXContext glXCreateNewContext(Display* dpy, GLXFBConfig config, int renderType, GLXContext share, Bool)
{
    HostScreen* s = nullptr;
    int index = 0;
    // locate fills in s and index only when it succeeds, so neither may be used after a false.
    if (!locate(dpy, config, &s, &index)) return nullptr;
    // A configuration renders in RGBA or in colour index, not both: a
    // context of the other type is GLX's BadMatch.
    const bool rgba = s->configs[size_t(index)].rgba;
    if (renderType != (rgba ? GLX_RGBA_TYPE : GLX_COLOR_INDEX_TYPE)) return nullptr;
    return reinterpret_cast<GLXContext>(
        createContext(dpy, s, index, renderType, reinterpret_cast<HostGLXContext*>(share)));
}

KX_PUBLIC void glXDestroyContext(Display*, GLXContext context)
{
    auto* ctx = reinterpret_cast<HostGLXContext*>(context);
    if (!ctx) return;
    if (ctx->currentThreads) {
        // GLX keeps a current context until it is released.
        std::lock_guard<std::mutex> g(glxLock);
        destroyWhenReleased[ctx] = true;
        return;
    }
    destroyNow(ctx);
}

KX_PUBLIC Bool glXMakeCurrent(Display* dpy, GLXDrawable drawable, GLXContext ctx)
{
    return makeCurrent(dpy, drawable, drawable, reinterpret_cast<HostGLXContext*>(ctx));
}

KX_PUBLIC Bool glXMakeContextCurrent(Display* dpy, GLXDrawable draw, GLXDrawable read, GLXContext ctx)
{
    return makeCurrent(dpy, draw, read, reinterpret_cast<HostGLXContext*>(ctx));
}

// The drawable need not be the current one. The current context only supplies the screen, and only
// if it is on the same display; otherwise the default screen is used. Without a driver screen the
// call does nothing.
KX_PUBLIC void glXSwapBuffers(Display* dpy, GLXDrawable drawable)
{
    const int screen = current.ctx && current.dpy == dpy ? current.ctx->screen : DefaultScreen(dpy);
    HostScreen* s = screenState(dpy, screen);
    if (!s || !s->direct || !s->record.getDrawable) return;
    // Two private pointers are in play: the lookup takes the driver's screen, and swap takes the
    // driver's drawable from the record found.
    HostDrawableRecord* rec = s->record.getDrawable(dpy, drawable, s->record.priv);
    if (rec && rec->swap) rec->swap(dpy, rec->priv);
}

// createContext makes only direct contexts, so being non-null is enough and the pointer is not
// read.
KX_PUBLIC Bool glXIsDirect(Display*, GLXContext ctx)
{
    return ctx ? True : False;
}

KX_PUBLIC void glXCopyContext(Display*, GLXContext, GLXContext, unsigned long)
{
    // Contexts live in the driver; there is no state to copy from here.
}

KX_PUBLIC GLXContext glXGetCurrentContext(void)
{
    return reinterpret_cast<GLXContext>(current.ctx);
}

KX_PUBLIC GLXDrawable glXGetCurrentDrawable(void)
{
    return current.draw;
}

KX_PUBLIC GLXDrawable glXGetCurrentReadDrawable(void)
{
    return current.read;
}

KX_PUBLIC Display* glXGetCurrentDisplay(void)
{
    return current.dpy;
}

KX_PUBLIC void glXWaitGL(void)
{
    if (current.ctx) glFinish();
}

KX_PUBLIC void glXWaitX(void)
{
    // False leaves queued events in place; True would throw away events the application has not
    // read yet.
    if (current.dpy) XSync(current.dpy, False);
}

KX_PUBLIC void glXUseXFont(Font, int, int, int)
{
    // Server fonts are not rendered into display lists here.
}

KX_PUBLIC Bool glXQueryExtension(Display* dpy, int* errorBase, int* eventBase)
{
    // GLX is served by this library for the display driver's screens.
    if (!displayState(dpy)) return False;
    // Either pointer may be null. No GLX events are generated here, so there is no real event base
    // to give.
    if (errorBase) *errorBase = 0;
    if (eventBase) *eventBase = 0;
    return True;
}

KX_PUBLIC Bool glXQueryVersion(Display* dpy, int* major, int* minor)
{
    if (!displayState(dpy)) return False;
    // These numbers must agree with kVersion, which the string queries return.
    if (major) *major = 1;
    if (minor) *minor = 3;
    return True;
}

KX_PUBLIC const char* glXQueryExtensionsString(Display* dpy, int screen)
{
    return screenState(dpy, screen) ? kExtensions : nullptr;
}

// The host plays the server's part too, so once the screen is known to exist the client strings
// serve.
KX_PUBLIC const char* glXQueryServerString(Display* dpy, int screen, int name)
{
    if (!screenState(dpy, screen)) return nullptr;
    return glXGetClientString(dpy, name);
}

KX_PUBLIC const char* glXGetClientString(Display*, int name)
{
    switch (name) {
    case GLX_VENDOR: return kVendor;
    case GLX_VERSION: return kVersion;
    case GLX_EXTENSIONS: return kExtensions;
    default: return nullptr;
    }
}

// The pixmap's own id is the GLX handle. Nothing is recorded, which is why destroying it has
// nothing to undo.
KX_PUBLIC GLXPixmap glXCreateGLXPixmap(Display*, XVisualInfo*, Pixmap pixmap)
{
    return pixmap;
}

KX_PUBLIC void glXDestroyGLXPixmap(Display*, GLXPixmap) {}

// The caller frees the array, but the handles in it point at the screen's own entries, which
// locate later recognises by their address.
KX_PUBLIC GLXFBConfig* glXGetFBConfigs(Display* dpy, int screen, int* count)
{
    *count = 0;
    HostScreen* s = screenState(dpy, screen);
    if (!s || s->configs.empty()) return nullptr;
    auto* list = static_cast<GLXFBConfig*>(std::malloc(s->configs.size() * sizeof(GLXFBConfig)));
    if (!list) return nullptr;
    for (size_t i = 0; i < s->configs.size(); ++i) list[i] = reinterpret_cast<GLXFBConfig>(&s->configs[i]);
    *count = int(s->configs.size());
    return list;
}

// The handles come in chooseConfigs' order, best match first. A bad attribute and a list that
// matches nothing look the same to the caller: null and a count of 0.
KX_PUBLIC GLXFBConfig* glXChooseFBConfig(Display* dpy, int screen, const int* attribs, int* count)
{
    *count = 0;
    HostScreen* s = screenState(dpy, screen);
    std::vector<size_t> chosen;
    if (!s || !chooseConfigs(s->configs, attribs, &chosen) || chosen.empty()) return nullptr;
    auto* list = static_cast<GLXFBConfig*>(std::malloc(chosen.size() * sizeof(GLXFBConfig)));
    if (!list) return nullptr;
    for (size_t i = 0; i < chosen.size(); ++i) list[i] = reinterpret_cast<GLXFBConfig>(&s->configs[chosen[i]]);
    *count = int(chosen.size());
    return list;
}

KX_PUBLIC int glXGetFBConfigAttrib(Display* dpy, GLXFBConfig config, int attrib, int* value)
{
    HostScreen* s = nullptr;
    int index = 0;
    // A handle that belongs to none of this display's screens is answered with an error code and
    // not read.
    if (!locate(dpy, config, &s, &index)) return GLX_BAD_VISUAL;
    return configAttrib(s->configs[size_t(index)], attrib, value) ? Success : GLX_BAD_ATTRIBUTE;
}

KX_PUBLIC XVisualInfo* glXGetVisualFromFBConfig(Display* dpy, GLXFBConfig config)
{
    HostScreen* s = nullptr;
    int index = 0;
    if (!locate(dpy, config, &s, &index)) return nullptr;
    return copyVisual(s, index);
}

KX_PUBLIC GLXWindow glXCreateWindow(Display* dpy, GLXFBConfig config, Window win, const int*)
{
    HostScreen* s = nullptr;
    int index = 0;
    if (!locate(dpy, config, &s, &index)) return None;
    const VisualConfig& c = s->configs[size_t(index)];
    // Starting from 0 makes the window test below fail if configAttrib gives no answer.
    int drawables = 0;
    configAttrib(c, GLX_DRAWABLE_TYPE, &drawables);
    // The window must have been made with the configuration's visual.
    XWindowAttributes wa{};
    if (!(drawables & GLX_WINDOW_BIT) || !XGetWindowAttributes(dpy, win, &wa) || !wa.visual ||
        wa.visual->visualid != VisualID(c.visualID))
        return None;
    std::lock_guard<std::mutex> g(glxLock);
    // The visual id is stored, not the index, because that is what glXQueryDrawable reports for
    // GLX_FBCONFIG_ID.
    glxWindows[win] = c.visualID;
    return win;
}

// Drops only the host's note; the X window itself stays with the application.
KX_PUBLIC void glXDestroyWindow(Display*, GLXWindow window)
{
    std::lock_guard<std::mutex> g(glxLock);
    glxWindows.erase(window);
}

KX_PUBLIC GLXPixmap glXCreatePixmap(Display* dpy, GLXFBConfig config, Pixmap pixmap, const int*)
{
    HostScreen* s = nullptr;
    int index = 0;
    return locate(dpy, config, &s, &index) ? pixmap : None;
}

KX_PUBLIC void glXDestroyPixmap(Display*, GLXPixmap) {}

KX_PUBLIC GLXPbuffer glXCreatePbuffer(Display* dpy, GLXFBConfig config, const int* attribs)
{
    HostScreen* s = nullptr;
    int index = 0;
    // The driver's screen must be up before the device record is read, since the driver marks the
    // record and puts its functions there.
    if (!locate(dpy, config, &s, &index) || !ensureDirect(dpy, s)) return None;
    // The driver's pbuffer functions are in its device record once it has
    // marked the record as its own.
    const auto* words = static_cast<const uint32_t*>(s->devicePrivate);
    // Word 0 must hold the marker before words 1 (create) and 2 (destroy) are taken as function
    // addresses. Casting a 32-bit word to a pointer needs 4-byte pointers, which the header's
    // assertion of 20 bytes for five pointers ensures.
    if (!words || words[0] != kxwire::kDevicePrivateMarker || !words[1]) return None;
    auto create = reinterpret_cast<CreatePbufferFn>(words[1]);
    // The driver's list: width, height and largest as pairs, preserved
    // contents as a token alone.
    Pbuffer pb{dpy, s->number, index, 0, 0, false, true};
    std::vector<int> list;
    // GLX attributes come in pairs, so the step is two. {GLX_PBUFFER_WIDTH, 64,
    // GLX_PBUFFER_HEIGHT, 32, None} becomes the driver's width token, 64, its height token, 32,
    // and the closing 0.
    for (const int* a = attribs; a && *a != None; a += 2) {
        switch (a[0]) {
        case GLX_PBUFFER_WIDTH: pb.width = unsigned(a[1]); list.insert(list.end(), {kxwire::kPbufferWidth, a[1]}); break;
        case GLX_PBUFFER_HEIGHT: pb.height = unsigned(a[1]); list.insert(list.end(), {kxwire::kPbufferHeight, a[1]}); break;
        case GLX_LARGEST_PBUFFER: pb.largest = a[1] != 0; list.insert(list.end(), {kxwire::kPbufferLargest, a[1]}); break;
        case GLX_PRESERVED_CONTENTS: pb.preserved = a[1] != 0; list.push_back(kxwire::kPbufferPreserved); break;
        default: return None;
        }
    }
    list.push_back(0);
    const XID id = create(dpy, s->number, &s->configs[size_t(index)], list.data());
    if (!id) return None;
    std::lock_guard<std::mutex> g(glxLock);
    // Recorded only after the driver has made the pbuffer, so a failed creation leaves no entry
    // behind.
    pbuffers[id] = pb;
    return id;
}

// The entry is taken out under the lock before the driver is called, so of two calls with the same
// id only one reaches it. An id not in the table is ignored.
KX_PUBLIC void glXDestroyPbuffer(Display* dpy, GLXPbuffer pbuffer)
{
    Pbuffer pb{};
    {
        std::lock_guard<std::mutex> g(glxLock);
        auto it = pbuffers.find(pbuffer);
        if (it == pbuffers.end()) return;
        pb = it->second;
        pbuffers.erase(it);
    }
    HostScreen* s = screenState(dpy, pb.screen);
    const auto* words = s ? static_cast<const uint32_t*>(s->devicePrivate) : nullptr;
    if (words && words[0] == kxwire::kDevicePrivateMarker && words[2])
        reinterpret_cast<DestroyPbufferFn>(words[2])(dpy, pbuffer);
}

// Looks among the pbuffers, then the GLX windows, and last asks the X server. An attribute with no
// answer leaves *value as it was.
KX_PUBLIC void glXQueryDrawable(Display* dpy, GLXDrawable draw, int attrib, unsigned* value)
{
    {
        std::lock_guard<std::mutex> g(glxLock);
        if (auto it = pbuffers.find(draw); it != pbuffers.end()) {
            const Pbuffer& pb = it->second;
            switch (attrib) {
            case GLX_WIDTH: *value = pb.width; return;
            case GLX_HEIGHT: *value = pb.height; return;
            case GLX_LARGEST_PBUFFER: *value = pb.largest; return;
            case GLX_PRESERVED_CONTENTS: *value = pb.preserved; return;
            case GLX_FBCONFIG_ID: *value = unsigned(screenState(dpy, pb.screen)->configs[size_t(pb.config)].visualID); return;
            default: return;
            }
        }
        // Only the configuration is answered from the table. A window's size can change, so width
        // and height go on to the server query below.
        if (auto it = glxWindows.find(draw); it != glxWindows.end() && attrib == GLX_FBCONFIG_ID) {
            *value = unsigned(it->second);
            return;
        }
    }
    Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    // The lock has been let go by now, so other threads are not held up by this round trip to the
    // server.
    if (!XGetGeometry(dpy, draw, &root, &x, &y, &w, &h, &border, &depth)) return;
    if (attrib == GLX_WIDTH) *value = w;
    if (attrib == GLX_HEIGHT) *value = h;
}

KX_PUBLIC int glXQueryContext(Display*, GLXContext context, int attrib, int* value)
{
    auto* ctx = reinterpret_cast<HostGLXContext*>(context);
    if (!ctx) return GLX_BAD_CONTEXT;
    switch (attrib) {
    // The visual id doubles as the configuration's id, so this number compares directly with the
    // one glXQueryDrawable gives.
    case GLX_FBCONFIG_ID: *value = int(ctx->visualId); return Success;
    case GLX_RENDER_TYPE: *value = ctx->renderType; return Success;
    case GLX_SCREEN: *value = ctx->screen; return Success;
    default: return GLX_BAD_ATTRIBUTE;
    }
}

KX_PUBLIC void glXSelectEvent(Display*, GLXDrawable drawable, unsigned long mask)
{
    // No GLX events are generated here; the mask is kept to be read back.
    std::lock_guard<std::mutex> g(glxLock);
    selectedEvents[drawable] = mask;
}

KX_PUBLIC void glXGetSelectedEvent(Display*, GLXDrawable drawable, unsigned long* mask)
{
    std::lock_guard<std::mutex> g(glxLock);
    // find does not add an entry for a drawable with no recorded mask, as the index operator
    // would; such a drawable reads as 0.
    auto it = selectedEvents.find(drawable);
    *mask = it == selectedEvents.end() ? 0 : it->second;
}

// Names starting with glX also start with gl, so they must be picked out before the general
// lookup. glXSwapBuffers is sought in this library's exports, glFinish goes to findEntryPoint, and
// a name without the gl prefix, or a null one, gives null.
KX_PUBLIC __GLXextFuncPtr glXGetProcAddressARB(const GLubyte* name)
{
    const char* n = reinterpret_cast<const char*>(name);
    if (!n || std::strncmp(n, "gl", 2) != 0) return nullptr;
    if (std::strncmp(n, "glX", 3) == 0) {
        void* self = selfHandle();
        return self ? reinterpret_cast<__GLXextFuncPtr>(::dlsym(self, n)) : nullptr;
    }
    return reinterpret_cast<__GLXextFuncPtr>(findEntryPoint(n));
}

KX_PUBLIC void (*glXGetProcAddress(const GLubyte* name))(void)
{
    return glXGetProcAddressARB(name);
}
