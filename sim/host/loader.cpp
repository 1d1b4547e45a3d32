// Loading the driver the way a DRI host does: the display driver names the
// client driver, the host finds "<name>_dri.so" on its search path, lets it
// register its extra function names, and asks it for each screen with the
// screen's visual configurations.  From then on the host only calls what the
// driver wrote into its records.
#include "host.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <X11/Xlibint.h>
#undef min
#undef max

extern "C" {
// ensureDirect copies the returned name and then releases it with std::free, so the string belongs
// to the caller.
Bool XF86DRIGetClientDriverName(Display*, int, int*, int*, int*, char**);
Bool XF86DRIQueryExtension(Display*, int*, int*);
}

namespace kxhost {

namespace {

// Recursive because errorMessage locks it again while ensureDirect already holds it; a plain mutex
// would deadlock on the first failure reported there.
std::recursive_mutex hostLock;  // the displays list and driver loading
// Owns its entries: displayState allocates them and onClose deletes them. Holding pointers keeps
// each DisplayState in place when the vector grows, which matters because screenState hands out
// addresses inside them.
std::vector<DisplayState*> displays;
std::string loaderMessage;

// The driver library, loaded once per process.
struct Driver {
    std::string name;
    void* handle = nullptr;
    CreateScreenFn createScreen = nullptr;
    // Set by the first failed load and not cleared here, so later screens do not search the path
    // again, whatever driver they name.
    bool failed = false;
};
Driver driver;

// Base 0 lets the value be decimal, hex or octal: "0x10" gives 16 and "010" gives 8. Unset, empty
// or partly numeric text such as "12k" gives the fallback.
int envInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 0);
    return *end ? fallback : int(n);
}

int onClose(Display* dpy, XExtCodes*);

// Turns a colour mask into a channel size: 0xf800 has five bits set, so the channel is 5 bits
// wide.
unsigned popcount(unsigned long v)
{
    return unsigned(__builtin_popcountl(v));
}

// Loads "<name>_dri.so" from the first directory of the search path that
// has it.
bool loadDriver(const std::string& name)
{
    // A process holds one driver. Asking for the same name again succeeds at once, and a different
    // name is refused.
    if (driver.handle) return driver.name == name;
    if (driver.failed) return false;
    driver.name = name;
    const char* env = std::getenv("LIBGL_DRIVERS_PATH");
    const std::string path = env && *env ? env : KORVEX_DEFAULT_DRIVERS_PATH;
    const std::string file = name + "_dri.so";
    std::string why;
    size_t pos = 0;
    // Each pass moves pos one past the separator, so the last directory leaves it at size + 1 and
    // ends the loop. For "/a:/b" pos goes 0, 3, 6 against a size of 5.
    while (pos <= path.size()) {
        size_t end = path.find(':', pos);
        if (end == std::string::npos) end = path.size();
        const std::string dir = path.substr(pos, end - pos);
        pos = end + 1;
        if (dir.empty()) continue;
        const std::string full = dir + "/" + file;
        debugMessage("trying driver %s", full.c_str());
        // RTLD_NOW makes unresolved symbols fail here, where the next directory can still be
        // tried, instead of at a later call.
        void* h = ::dlopen(full.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!h) {
            const char* e = ::dlerror();
            // Overwritten for each directory, so the final message gives the reason from the last
            // one tried.
            why = e ? e : "not found";
            continue;
        }
        auto reg = reinterpret_cast<RegisterExtensionsFn>(::dlsym(h, "__driRegisterExtensions"));
        auto create = reinterpret_cast<CreateScreenFn>(::dlsym(h, "__driCreateScreen"));
        // A library that loads but lacks the entry point ends the search; later directories are
        // not tried.
        if (!create) {
            errorMessage("driver %s has no __driCreateScreen; direct rendering is not available", full.c_str());
            ::dlclose(h);
            driver.failed = true;
            return false;
        }
        driver.handle = h;
        driver.createScreen = create;
        // Optional for a driver, and run before ensureDirect can call createScreen.
        if (reg) reg();
        debugMessage("loaded driver %s", full.c_str());
        return true;
    }
    errorMessage("cannot load driver %s (search path %s): %s; direct rendering is not available", file.c_str(),
                 path.c_str(), why.c_str());
    driver.failed = true;
    return false;
}

}  // namespace

void debugMessage(const char* fmt, ...)
{
    if (!std::getenv("LIBGL_DEBUG")) return;
    va_list ap;
    va_start(ap, fmt);
    std::fputs("libGL: ", stderr);
    std::vfprintf(stderr, fmt, ap);
    std::fputc('\n', stderr);
    va_end(ap);
}

// Formats once into a fixed buffer, cutting text beyond 1023 characters, so the stored message and
// the printed one are the same.
void errorMessage(const char* fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    {
        std::lock_guard<std::recursive_mutex> g(hostLock);
        loaderMessage = buf;
    }
    std::fprintf(stderr, "libGL error: %s\n", buf);
}

const std::string& lastLoaderMessage()
{
    return loaderMessage;
}

// Produces one configuration per visual, in the same order, before the skew is applied at the end.
std::vector<VisualConfig> buildConfigs(const std::vector<XVisualInfo>& visuals)
{
    // Every visual is offered with the adapter's ancillary buffers; the
    // knobs change them so that a test can hand the driver a configuration
    // it must refuse, or one configuration too many or too few.
    const int depth = envInt("KORVEX_SIM_GLX_DEPTH", 24);
    const int stencil = envInt("KORVEX_SIM_GLX_STENCIL", 4);
    const int accum = envInt("KORVEX_SIM_GLX_ACCUM", 16);
    std::vector<VisualConfig> out;
    for (size_t i = 0; i < visuals.size(); ++i) {
        const XVisualInfo& v = visuals[i];
        VisualConfig c{};
        c.visualID = int(v.visualid);
        c.visualClass = v.c_class;
        c.rgba = v.c_class == TrueColor || v.c_class == DirectColor;
        if (c.rgba) {
            c.redSize = int(popcount(v.red_mask));
            c.greenSize = int(popcount(v.green_mask));
            c.blueSize = int(popcount(v.blue_mask));
            // Only 32-bit visuals get alpha: with 8-bit colour channels, depth 24 gives a
            // bufferSize of 24 and depth 32 gives 32.
            c.alphaSize = v.depth == 32 ? 8 : 0;
            c.redMask = unsigned(v.red_mask);
            c.greenMask = unsigned(v.green_mask);
            c.blueMask = unsigned(v.blue_mask);
            c.accumRedSize = c.accumGreenSize = c.accumBlueSize = accum;
            c.accumAlphaSize = c.alphaSize ? accum : 0;
            c.bufferSize = c.redSize + c.greenSize + c.blueSize + c.alphaSize;
        } else {
            c.bufferSize = v.depth;
        }
        // The first visual of each kind (class, depth and masks) is
        // double-buffered, the next one single-buffered, and so on: the X
        // server side offers every kind twice, so both are there to choose.
        int earlier = 0;
        for (size_t j = 0; j < i; ++j)
            earlier += visuals[j].c_class == v.c_class && visuals[j].depth == v.depth &&
                       visuals[j].red_mask == v.red_mask && visuals[j].green_mask == v.green_mask &&
                       visuals[j].blue_mask == v.blue_mask;
        // Three identical visuals see 0, 1 and 2 earlier ones and become double, single and
        // double-buffered.
        c.doubleBuffer = earlier % 2 == 0;
        c.depthSize = depth;
        c.stencilSize = stencil;
        c.visualRating = 0x8000;  // GLX_NONE
        c.transparentPixel = 0x8000;
        out.push_back(c);
    }
    const int skew = envInt("KORVEX_SIM_GLX_CONFIG_SKEW", 0);
    // A skew of -1 drops the last configuration and 2 appends two copies of it, visualID included.
    // A negative skew larger than the list changes nothing.
    if (skew < 0 && size_t(-skew) <= out.size()) out.resize(out.size() - size_t(-skew));
    for (int i = 0; i < skew && !out.empty(); ++i) out.push_back(out.back());
    return out;
}

// Finds the display's entry or builds it on first use, with visuals and configurations for every
// screen. No driver is loaded here; that waits for ensureDirect.
DisplayState* displayState(Display* dpy)
{
    if (!dpy) return nullptr;
    std::lock_guard<std::recursive_mutex> g(hostLock);
    for (DisplayState* d : displays)
        if (d->dpy == dpy) return d;
    auto* d = new DisplayState{dpy, {}};
    for (int s = 0; s < ScreenCount(dpy); ++s) {
        HostScreen screen;
        screen.number = s;
        XVisualInfo templ{};
        templ.screen = s;
        int n = 0;
        XVisualInfo* list = XGetVisualInfo(dpy, VisualScreenMask, &templ, &n);
        for (int i = 0; i < n; ++i) screen.visuals.push_back(list[i]);
        if (list) XFree(list);
        screen.configs = buildConfigs(screen.visuals);
        d->screens.push_back(std::move(screen));
    }
    // Screens go when the display closes.
    if (XExtCodes* codes = XAddExtension(dpy)) XESetCloseDisplay(dpy, codes->extension, onClose);
    displays.push_back(d);
    return d;
}

// The pointer refers into the display's entry and stays good until onClose deletes that entry.
HostScreen* screenState(Display* dpy, int screen)
{
    DisplayState* d = displayState(dpy);
    if (!d || screen < 0 || screen >= int(d->screens.size())) return nullptr;
    return &d->screens[size_t(screen)];
}

bool ensureDirect(Display* dpy, HostScreen* s)
{
    std::lock_guard<std::recursive_mutex> g(hostLock);
    if (s->tried) return s->direct;
    // Set before any step that can fail, so a failure is remembered and later calls return false
    // without repeating the work or the message.
    s->tried = true;
    int major = 0, minor = 0, patch = 0;
    char* name = nullptr;
    if (!XF86DRIQueryExtension(dpy, nullptr, nullptr)) {
        errorMessage("the display has no XFree86-DRI extension; direct rendering is not available");
        return false;
    }
    if (!XF86DRIGetClientDriverName(dpy, s->number, &major, &minor, &patch, &name) || !name) {
        errorMessage("the display driver names no client driver for screen %d", s->number);
        return false;
    }
    const std::string driverName = name;
    std::free(name);
    if (!loadDriver(driverName)) return false;
    // The driver fills this record in place, so it starts from a clean state.
    s->record = HostScreenRecord{};
    void* priv = driver.createScreen(dpy, s->number, &s->record, int(s->configs.size()), s->configs.data());
    if (!priv) {
        errorMessage("%s_dri.so could not bring up screen %d; direct rendering is not available",
                     driverName.c_str(), s->number);
        // Discards whatever the driver wrote before it gave up.
        s->record = HostScreenRecord{};
        return false;
    }
    // Kept so that onClose can pass it back to destroyScreen.
    s->record.priv = priv;
    s->direct = true;
    debugMessage("screen %d: direct rendering through %s_dri.so", s->number, driverName.c_str());
    return true;
}

namespace {

// Calls destroyScreen just for screens that reached direct rendering, before their records are
// freed. The driver library stays loaded for other displays.
int onClose(Display* dpy, XExtCodes*)
{
    std::lock_guard<std::recursive_mutex> g(hostLock);
    for (auto it = displays.begin(); it != displays.end(); ++it) {
        if ((*it)->dpy != dpy) continue;
        for (HostScreen& s : (*it)->screens)
            if (s.direct && s.record.destroyScreen) s.record.destroyScreen(dpy, s.number, s.record.priv);
        // The iterator is still needed to reach the entry, so delete comes before erase; erase
        // then invalidates it, which is why the loop stops there.
        delete *it;
        displays.erase(it);
        break;
    }
    return 0;
}

}  // namespace

}  // namespace kxhost

extern "C" __attribute__((visibility("default"))) void* __glXFindDRIScreen(Display* dpy, int screen)
{
    // Does not start the driver itself: the result is null until ensureDirect has succeeded for
    // this screen.
    kxhost::HostScreen* s = kxhost::screenState(dpy, screen);
    return s && s->direct ? &s->record : nullptr;
}

// The loader's last report, for tests.
extern "C" __attribute__((visibility("default"))) const char* korvexHostLoaderMessage(void)
{
    // The text stays the loader's own, and the pointer is good only until the next errorMessage
    // replaces it.
    return kxhost::lastLoaderMessage().c_str();
}
