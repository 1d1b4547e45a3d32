// Make-current as a GL program meets it, run under korvex-run: GLX through
// the host library, the driver loaded as the host loads it, and what the
// simulated adapter and kernel module saw.  Each mode prints one line per
// fact for the test to compare.
//
//   make_current_probe clips        window programming for 0, 1, 5 and 6 clip rectangles
//   make_current_probe move         origin and size after the window moved and grew
//   make_current_probe swap         what a swap of the bound window does
//   make_current_probe refcount     bind twice, unbind three times
//   make_current_probe sweep        drawables whose window went, named by a context or not
//   make_current_probe threads      two threads, two contexts, then one context on both
//   make_current_probe destroy      a context destroyed while current in another thread
//   make_current_probe fullscreen   automatic full screen for an obscured and a whole window
//   make_current_probe drawables    GLX windows destroyed before and after the context that
//                                   drew to them, on one thread and across two
//   make_current_probe firstbind    two threads make two contexts current on one new window
//                                   at the same moment
#include "control/sim_control.h"
#include "core/dri_host.h"
#include "core/xmesa.h"
#include "host/host.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern "C" void* const* korvexHostCurrentDispatch(void);

namespace {

Display* dpy = nullptr;
XVisualInfo* visual = nullptr;

struct Box {
    int x, y, w, h;
};

Window window(Box b)
{
    XSetWindowAttributes a{};
    a.colormap = XCreateColormap(dpy, DefaultRootWindow(dpy), visual->visual, AllocNone);
    Window w = XCreateWindow(dpy, DefaultRootWindow(dpy), b.x, b.y, unsigned(b.w), unsigned(b.h), 0, visual->depth,
                             InputOutput, visual->visual, CWColormap, &a);
    XMapWindow(dpy, w);
    XSync(dpy, False);
    return w;
}

// The server's view of a window: its clip rectangles (and, asked for, a
// stamp brought up to date after a change).
int clipRectsOf(Window w)
{
    unsigned index = 0, stamp = 0;
    int x = 0, y = 0, width = 0, height = 0, n = 0, bx = 0, by = 0, nb = 0;
    drm_clip_rect_t* front = nullptr;
    drm_clip_rect_t* back = nullptr;
    if (!XF86DRIGetDrawableInfo(dpy, 0, w, &index, &stamp, &x, &y, &width, &height, &n, &front, &bx, &by, &nb, &back))
        return -1;
    std::free(front);
    std::free(back);
    return n;
}

GLXContext context()
{
    return glXCreateContext(dpy, visual, nullptr, True);
}

kxhost::HostGLXContext* host(GLXContext c)
{
    return reinterpret_cast<kxhost::HostGLXContext*>(c);
}

size_t packetsSoFar()
{
    return kxsim::simPackets().size();
}

// The window-clip packets among those received since `from`.
std::vector<kxsim::SimPacket> windowClipPacketsSince(size_t from)
{
    std::vector<kxsim::SimPacket> all = kxsim::simPackets(), found;
    for (size_t i = from; i < all.size(); ++i)
        if ((all[i].header >> 16) == 0x80b0)
            found.push_back(all[i]);
    return found;
}

void geometryLine(const char* label)
{
    std::printf("%s origin=0x%08x size=0x%08x\n", label, kxsim::simRegister(0xE, 0xbb), kxsim::simRegister(0xE, 0xc0));
}

void clips()
{
    const Box target{100, 100, 300, 200};
    struct Layout {
        const char* name;
        std::vector<Box> occluders;
    };
    const Box centre{150, 150, 200, 100}, top{200, 90, 50, 70}, bottom{200, 240, 50, 70};
    const Layout layouts[] = {
        {"covered", {{50, 50, 400, 300}}},
        {"whole", {}},
        {"five", {centre, top}},
        {"six", {centre, top, bottom}},
    };
    GLXContext ctx = context();
    for (const Layout& l : layouts) {
        Window w = window(target);
        std::vector<Window> others;
        for (Box b : l.occluders)
            others.push_back(window(b));
        const int n = clipRectsOf(w);
        const size_t from = packetsSoFar();
        const uint32_t fills = kxsim::simCounters().fills;
        glXMakeCurrent(dpy, w, ctx);
        std::vector<kxsim::SimPacket> clip = windowClipPacketsSince(from);
        std::printf("%s rects=%d", l.name, n);
        for (const kxsim::SimPacket& p : clip)
            std::printf(" clip=0x%08x,0x%x,%u", p.header, p.data.empty() ? 0 : p.data[0], p.count);
        std::printf(" mask=%s\n", kxsim::simCounters().fills > fills ? "drawn" : "none");
        geometryLine(l.name);
        glXMakeCurrent(dpy, None, nullptr);
        for (Window o : others)
            XDestroyWindow(dpy, o);
        XDestroyWindow(dpy, w);
        XSync(dpy, False);
    }
    glXDestroyContext(dpy, ctx);
}

void move()
{
    GLXContext ctx = context();
    Window w = window({100, 100, 300, 200});
    glXMakeCurrent(dpy, w, ctx);
    geometryLine("before");
    XMoveResizeWindow(dpy, w, 20, 40, 500, 320);
    XSync(dpy, False);
    clipRectsOf(w);  // the server notes the change in the drawable's stamp
    glXMakeCurrent(dpy, None, nullptr);
    glXMakeCurrent(dpy, w, ctx);
    geometryLine("after");
    glXMakeCurrent(dpy, None, nullptr);
    glXDestroyContext(dpy, ctx);
}

// The window-table entries whose displayed buffer changed since `before`.
std::string flippedSince(const std::vector<uint32_t>& before)
{
    std::string entries;
    for (uint32_t e = 0; e < before.size(); ++e)
        if (((*kxsim::apertureWord(kxsim::simDevice(), kxsim::aperture::kWindowTable + 16 * e + 8) ^ before[e]) & 1) != 0)
            entries += (entries.empty() ? "" : ",") + std::to_string(e);
    return entries.empty() ? "none" : entries;
}

std::vector<uint32_t> windowTable()
{
    std::vector<uint32_t> words(33);
    for (uint32_t e = 0; e < words.size(); ++e)
        words[e] = *kxsim::apertureWord(kxsim::simDevice(), kxsim::aperture::kWindowTable + 16 * e + 8);
    return words;
}

void swapAndReport(const char* label, Window w)
{
    const std::vector<uint32_t> table = windowTable();
    const uint32_t blits = kxsim::simCounters().blits;
    glXSwapBuffers(dpy, w);
    std::printf("%s flipped=%s blits=+%u\n", label, flippedSince(table).c_str(), kxsim::simCounters().blits - blits);
}

void swap()
{
    GLXContext ctx = context(), second = context();
    Window w = window({100, 100, 300, 200});
    Window other = window({500, 100, 100, 100});
    // A bind makes the host's drawable record of each window.
    glXMakeCurrent(dpy, other, second);
    glXMakeCurrent(dpy, w, ctx);
    swapAndReport("bound", w);
    swapAndReport("other", other);
    swapAndReport("bound", w);
    glXMakeCurrent(dpy, None, nullptr);
    glXDestroyContext(dpy, second);
    glXDestroyContext(dpy, ctx);
}

// Whether the driver's drawable table (through the screen record's
// get-drawable callback) still holds a drawable.
const char* inTable(Window w)
{
    auto* screen = static_cast<kxhost::HostScreenRecord*>(__glXFindDRIScreen(dpy, 0));
    return screen && screen->getDrawable(dpy, w, screen->priv) ? "present" : "absent";
}

// Windows destroyed behind the driver's back leave its drawable table at
// the next context creation, unless a context still names them as its
// last drawable.
void sweep()
{
    GLXContext a = context(), b = context();
    Window gone = window({100, 100, 300, 200}), kept = window({500, 100, 100, 100});
    Window last = window({100, 400, 200, 100});
    glXMakeCurrent(dpy, gone, a);
    glXMakeCurrent(dpy, last, a);
    glXMakeCurrent(dpy, kept, b);
    glXMakeCurrent(dpy, None, nullptr);
    const char* before = inTable(gone);
    XDestroyWindow(dpy, gone);
    XDestroyWindow(dpy, kept);
    XSync(dpy, False);
    GLXContext c = context();
    std::printf("before=%s unnamed=%s named=%s", before, inTable(gone), inTable(kept));
    glXDestroyContext(dpy, b);
    GLXContext d = context();
    std::printf(" released=%s live=%s\n", inTable(kept), inTable(last));
    glXDestroyContext(dpy, d);
    glXDestroyContext(dpy, c);
    glXDestroyContext(dpy, a);
}

void refcount()
{
    GLXContext ctx = context();
    Window w = window({100, 100, 300, 200});
    kxhost::HostGLXContext* h = host(ctx);
    auto bind = [&] { return h->dri.bind(dpy, 0, w, h); };
    auto unbind = [&] { return h->dri.unbind(dpy, 0, w, h, False); };
    const Bool b1 = bind(), b2 = bind();
    const Bool u1 = unbind(), u2 = unbind(), u3 = unbind();
    std::printf("bind=%d,%d unbind=%d,%d,%d\n", b1, b2, u1, u2, u3);
    glXDestroyContext(dpy, ctx);
}

// Runs fn on a thread of its own and waits for it.
void onThread(const std::function<void()>& fn)
{
    std::thread t(fn);
    t.join();
}

const char* renderer()
{
    const GLubyte* s = glGetString(GL_RENDERER);
    return s ? reinterpret_cast<const char*>(s) : "none";
}

void threads()
{
    GLXContext first = context(), second = context();
    Window w1 = window({100, 100, 300, 200}), w2 = window({500, 100, 200, 200});
    glXMakeCurrent(dpy, w1, first);
    void* mainBegin = korvexHostCurrentDispatch()[7];
    std::string mainRenderer = renderer(), otherRenderer;
    onThread([&] {
        glXMakeCurrent(dpy, w2, second);
        otherRenderer = renderer();
        glXMakeCurrent(dpy, None, nullptr);
    });
    std::printf("renderers=%s\n", mainRenderer == otherRenderer && mainRenderer != "none" ? "same" : "differ");
    glXMakeCurrent(dpy, None, nullptr);

    // One context, first on the main thread, then on another: its per-vertex
    // entries change kind with the thread; back on the main thread they are
    // the main thread's again.
    void* otherBegin = nullptr;
    Bool secondBind = True, releasedBind = False;
    std::string releasedRenderer;
    onThread([&] {
        // Released on the main thread just before: free to bind here.
        releasedBind = glXMakeCurrent(dpy, w1, first);
        releasedRenderer = renderer();
        otherBegin = korvexHostCurrentDispatch()[7];
        // The same context bound in this thread again, from the main thread:
        // refused while it is current here.
        std::thread intruder([&] { secondBind = host(first)->dri.bind(dpy, 0, w1, host(first)); });
        intruder.join();
        glXMakeCurrent(dpy, None, nullptr);
    });
    glXMakeCurrent(dpy, w1, first);
    void* mainAgain = korvexHostCurrentDispatch()[7];
    std::printf("released-binds-elsewhere=%d draws=%d\n", releasedBind, releasedRenderer == mainRenderer);
    std::printf("begin-kind-follows-thread=%d back-on-main=%d bound-elsewhere=%d\n", otherBegin != mainBegin,
                mainAgain == mainBegin, secondBind);
    glXMakeCurrent(dpy, None, nullptr);
    glXDestroyContext(dpy, first);
    glXDestroyContext(dpy, second);
}

void destroy()
{
    constexpr uint32_t kFreeMutex = 0x46;
    GLXContext ctx = context();
    Window w = window({100, 100, 300, 200});
    // A window that goes behind the driver's back, named by no context: the
    // destruction sweeps it, deferred or not.
    Window vanishing = window({500, 100, 100, 100});
    {
        GLXContext once = context();
        glXMakeCurrent(dpy, vanishing, once);
        glXMakeCurrent(dpy, None, nullptr);
        glXDestroyContext(dpy, once);
        XDestroyWindow(dpy, vanishing);
        XSync(dpy, False);
    }
    kxhost::HostGLXContext* h = host(ctx);
    bool bound = false, released = false, destroyed = false;
    std::string whilePending;
    uint32_t freedBefore = 0, freedPending = 0;
    std::thread other([&] {
        glXMakeCurrent(dpy, w, ctx);
        __atomic_store_n(&bound, true, __ATOMIC_RELEASE);
        while (!__atomic_load_n(&destroyed, __ATOMIC_ACQUIRE))
            std::this_thread::yield();
        whilePending = renderer();
        glXMakeCurrent(dpy, None, nullptr);
        __atomic_store_n(&released, true, __ATOMIC_RELEASE);
    });
    while (!__atomic_load_n(&bound, __ATOMIC_ACQUIRE))
        std::this_thread::yield();
    freedBefore = kxsim::simIoctlCount(kFreeMutex);
    // The driver's own destroy callback, as a host that does not wait
    // would call it.
    h->dri.destroy(dpy, 0, h->dri.priv);
    freedPending = kxsim::simIoctlCount(kFreeMutex);
    const std::string vanishedPending = inTable(vanishing);
    __atomic_store_n(&destroyed, true, __ATOMIC_RELEASE);
    other.join();
    std::printf("freed-while-current=%u renderer-while-pending=%s freed-at-release=%u\n", freedPending - freedBefore,
                whilePending.c_str(), kxsim::simIoctlCount(kFreeMutex) - freedBefore);
    std::printf("vanished-window while-pending=%s after-release=%s\n", vanishedPending.c_str(), inTable(vanishing));
    (void)released;
}

void fullscreen()
{
    using namespace kxsim::sarea;
    volatile uint32_t* flag = kxsim::sharedWord(kxsim::simDevice(), kFullScreenFlag);
    GLXContext ctx = context();
    Window obscured = window({100, 100, 300, 200});
    Window corner = window({350, 50, 100, 100});
    *flag = 0;
    glXMakeCurrent(dpy, obscured, ctx);
    std::printf("obscured rects=%d fullscreen=%u\n", clipRectsOf(obscured), *flag);
    glXMakeCurrent(dpy, None, nullptr);
    XDestroyWindow(dpy, corner);
    Window whole = window({600, 400, 200, 150});
    *flag = 0;
    glXMakeCurrent(dpy, whole, ctx);
    std::printf("whole rects=%d fullscreen=%u\n", clipRectsOf(whole), *flag);
    glXMakeCurrent(dpy, None, nullptr);
    // Once the server keeps a full-screen rectangle, only a window on it
    // qualifies.
    Window elsewhere = window({50, 60, 200, 150});
    *flag = 0;
    glXMakeCurrent(dpy, elsewhere, ctx);
    std::printf("elsewhere rects=%d fullscreen=%u\n", clipRectsOf(elsewhere), *flag);
    glXMakeCurrent(dpy, None, nullptr);
    glXDestroyContext(dpy, ctx);
}

// The driver's records of a context, as the host keeps them.
DriContext* driContextOf(GLXContext c)
{
    return static_cast<DriContext*>(host(c)->dri.priv);
}

// A GLX window of the probe's visual.
GLXWindow glxWindow(Window w)
{
    int n = 0;
    GLXFBConfig* configs = glXGetFBConfigs(dpy, 0, &n);
    GLXFBConfig config = nullptr;
    for (int i = 0; i < n && !config; ++i) {
        int id = 0;
        if (glXGetFBConfigAttrib(dpy, configs[i], GLX_VISUAL_ID, &id) == Success && VisualID(id) == visual->visualid)
            config = configs[i];
    }
    XFree(configs);
    return config ? glXCreateWindow(dpy, config, w, nullptr) : None;
}

// Whether the context's last drawable and its binding's window buffer are
// still those of a destroyed window (by the window they name: a new record
// may take the old one's place in memory), another window's, or none.
std::string heldAfterDestroy(GLXContext ctx, XID gone)
{
    const DriContext* k = driContextOf(ctx);
    const XMesaBuffer* buffer = k->xmesaContext->pipe.buffer;
    auto whose = [&](const void* record, XID id) { return !record ? "none" : id == gone ? "kept" : "other"; };
    return std::string("last-drawable=") + whose(k->drawable, k->drawable ? k->drawable->drawable : 0) +
           " binding-buffer=" + whose(buffer, buffer ? buffer->drawable : 0);
}

// Draws a little and finishes: the binding's window buffer is read again.
void drawSomething()
{
    glBegin(GL_TRIANGLES);
    glVertex3f(0, 0, 0);
    glVertex3f(1, 0, 0);
    glVertex3f(0, 1, 0);
    glEnd();
    glFinish();
}

// Binds ctx to the drawable on a thread of its own and, while it stays
// current there, runs `meanwhile` on this thread; then that thread draws,
// runs `then` and lets go of its context.  Answers whether it drew.
bool drawnWhileCurrentElsewhere(GLXContext ctx, GLXDrawable draw, const std::function<void()>& meanwhile,
                                const std::function<void()>& then)
{
    bool bound = false, done = false;
    std::string drawn;
    std::thread other([&] {
        glXMakeCurrent(dpy, draw, ctx);
        __atomic_store_n(&bound, true, __ATOMIC_RELEASE);
        while (!__atomic_load_n(&done, __ATOMIC_ACQUIRE))
            std::this_thread::yield();
        drawSomething();
        drawn = renderer();
        then();
        glXMakeCurrent(dpy, None, nullptr);
    });
    while (!__atomic_load_n(&bound, __ATOMIC_ACQUIRE))
        std::this_thread::yield();
    meanwhile();
    __atomic_store_n(&done, true, __ATOMIC_RELEASE);
    other.join();
    return drawn != "none" && !drawn.empty();
}

// Drawables destroyed as GLX destroys them: at once when no thread has them
// current, else when the last thread lets go of them; and once by the
// driver's callback directly while another thread has the window current,
// as a host that does not wait would.
void drawables()
{
    for (bool drawableFirst : {true, false}) {
        GLXContext ctx = context();
        Window w = window({100, 100, 300, 200});
        GLXWindow gw = glxWindow(w);
        glXMakeCurrent(dpy, gw, ctx);
        drawSomething();
        glXMakeCurrent(dpy, None, nullptr);
        if (drawableFirst) {
            glXDestroyWindow(dpy, gw);
            std::printf("drawable-first table=%s %s\n", inTable(gw), heldAfterDestroy(ctx, gw).c_str());
            // The context drew to the gone drawable last; binding it
            // elsewhere and destroying it must not read that drawable's
            // records.
            Window other = window({500, 100, 100, 100});
            glXMakeCurrent(dpy, other, ctx);
            drawSomething();
            glXMakeCurrent(dpy, None, nullptr);
            glXDestroyContext(dpy, ctx);
            XDestroyWindow(dpy, other);
        } else {
            glXDestroyContext(dpy, ctx);
            glXDestroyWindow(dpy, gw);
            std::printf("context-first table=%s\n", inTable(gw));
        }
        XDestroyWindow(dpy, w);
    }
    {
        // Destroyed on the main thread while another thread draws to it.
        GLXContext ctx = context();
        Window w = window({100, 100, 300, 200});
        GLXWindow gw = glxWindow(w);
        std::string whileCurrent;
        const bool drew = drawnWhileCurrentElsewhere(ctx, gw, [&] {
            glXDestroyWindow(dpy, gw);
            whileCurrent = inTable(gw);
        }, [] {});
        std::printf("other-thread while-current=%s drew=%s after-release=%s %s\n", whileCurrent.c_str(),
                    drew ? "yes" : "no", inTable(gw), heldAfterDestroy(ctx, gw).c_str());
        glXDestroyContext(dpy, ctx);
        XDestroyWindow(dpy, w);
    }
    {
        // The driver's destroy callback while another thread has the window
        // current: that thread's binding keeps the window buffer until it
        // lets go of it, here by binding another window (the host's unbind
        // of a drawable the driver no longer knows does not reach it).
        GLXContext ctx = context();
        Window w = window({100, 100, 300, 200}), next = window({500, 100, 100, 100});
        std::string held;
        const bool drew = drawnWhileCurrentElsewhere(ctx, w, [&] {
            auto* screen = static_cast<kxhost::HostScreenRecord*>(__glXFindDRIScreen(dpy, 0));
            auto* record = reinterpret_cast<HostDrawableRecord*>(screen->getDrawable(dpy, w, screen->priv));
            reinterpret_cast<void (*)(Display*, DriDrawable*)>(record->destroy)(dpy, record->priv);
            std::free(record);
            held = heldAfterDestroy(ctx, w);
        }, [&] {
            glXMakeCurrent(dpy, next, ctx);
            drawSomething();
        });
        std::printf("callback-while-current drew=%s %s then %s\n", drew ? "yes" : "no", held.c_str(),
                    heldAfterDestroy(ctx, w).c_str());
        glXDestroyContext(dpy, ctx);
        XDestroyWindow(dpy, next);
        XDestroyWindow(dpy, w);
    }
}

// Two threads make their contexts current on one new window at the same
// moment, round after round: both binds hold, and the driver makes one
// record of the window, which both contexts name.
void firstBind()
{
    constexpr int kRounds = 8;
    GLXContext contexts[2] = {context(), context()};
    int bothBound = 0, oneRecord = 0;
    for (int round = 0; round < kRounds; ++round) {
        Window w = window({100 + 10 * round, 100, 300, 200});
        int ready = 0;
        Bool bound[2] = {False, False};
        auto bind = [&](int i) {
            __atomic_add_fetch(&ready, 1, __ATOMIC_ACQ_REL);
            while (__atomic_load_n(&ready, __ATOMIC_ACQUIRE) < 2) {
            }
            bound[i] = glXMakeCurrent(dpy, w, contexts[i]);
            glXMakeCurrent(dpy, None, nullptr);
        };
        std::thread first(bind, 0), second(bind, 1);
        first.join();
        second.join();
        bothBound += bound[0] && bound[1];
        auto* screen = static_cast<kxhost::HostScreenRecord*>(__glXFindDRIScreen(dpy, 0));
        auto* record = reinterpret_cast<HostDrawableRecord*>(screen->getDrawable(dpy, w, screen->priv));
        oneRecord += record && driContextOf(contexts[0])->drawable == record->priv &&
                     driContextOf(contexts[1])->drawable == record->priv;
        XDestroyWindow(dpy, w);
    }
    std::printf("rounds=%d both-bound=%d one-record=%d\n", kRounds, bothBound, oneRecord);
    glXDestroyContext(dpy, contexts[0]);
    glXDestroyContext(dpy, contexts[1]);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    XInitThreads();
    dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 2;
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 16, None};
    visual = glXChooseVisual(dpy, 0, attributes);
    if (!visual)
        return 2;
    static const struct {
        const char* name;
        void (*run)();
    } kModes[] = {{"clips", clips},       {"move", move},       {"swap", swap},           {"refcount", refcount},
                  {"sweep", sweep},       {"threads", threads},   {"destroy", destroy}, {"fullscreen", fullscreen},
                  {"drawables", drawables}, {"firstbind", firstBind}};
    const auto* mode = std::find_if(std::begin(kModes), std::end(kModes),
                                    [&](const auto& m) { return std::strcmp(m.name, argv[1]) == 0; });
    if (mode == std::end(kModes))
        return 2;
    mode->run();
    std::fflush(stdout);
    XFree(visual);
    XCloseDisplay(dpy);
    return 0;
}
