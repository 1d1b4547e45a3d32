// The host library's records, as the driver reads and writes them, and the
// internals its parts share.  The layouts are the driver's contract: a
// screen record of five words, a context record of four, a drawable record of
// three, a GLX context with the visual id at byte 28 and the driver's context
// at byte 1304, and visual configurations of 116 bytes.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kxhost {

struct HostContextRecord;
struct HostDrawableRecord;
struct HostGLXContext;
struct VisualConfig;

// Callbacks the driver writes into the records.
using DestroyScreenFn = void (*)(Display*, int screen, void* driScreen);
using CreateContextFn = void* (*)(Display*, XVisualInfo*, void* sharedDriContext, HostContextRecord*);
using CreateDrawableFn = void* (*)(Display*, int screen, XID drawable, VisualID, HostDrawableRecord*);
using GetDrawableFn = HostDrawableRecord* (*)(Display*, XID drawable, void* driScreen);
using DestroyContextFn = void (*)(Display*, int screen, void* driContext);
using BindContextFn = Bool (*)(Display*, int screen, XID drawable, HostGLXContext*);
using UnbindContextFn = Bool (*)(Display*, int screen, XID drawable, HostGLXContext*, Bool willRebind);
using DestroyDrawableFn = void (*)(Display*, void* driDrawable);
using SwapBuffersFn = void (*)(Display*, void* driDrawable);
// The driver's exports.
using CreateScreenFn = void* (*)(Display*, int screen, struct HostScreenRecord*, int numConfigs, VisualConfig*);
using RegisterExtensionsFn = void (*)(void);
// The driver's pbuffer functions, found through the device record.
using CreatePbufferFn = XID (*)(Display*, int screen, const VisualConfig*, const int* attribs);
using DestroyPbufferFn = void (*)(Display*, XID pbuffer);

struct HostScreenRecord {
    DestroyScreenFn destroyScreen;
    CreateContextFn createContext;
    CreateDrawableFn createDrawable;
    GetDrawableFn getDrawable;
    void* priv;  // what __driCreateScreen answered
};
static_assert(sizeof(HostScreenRecord) == 20);

struct HostContextRecord {
    DestroyContextFn destroy;
    BindContextFn bind;
    UnbindContextFn unbind;
    void* priv;  // the driver's context
};
static_assert(sizeof(HostContextRecord) == 16);

struct HostDrawableRecord {
    DestroyDrawableFn destroy;
    SwapBuffersFn swap;
    void* priv;
};
static_assert(sizeof(HostDrawableRecord) == 12);

// One GLX visual configuration, 29 ints in the published order.
struct VisualConfig {
    int visualID, visualClass, rgba;
    int redSize, greenSize, blueSize, alphaSize;
    unsigned redMask, greenMask, blueMask, alphaMask;
    int accumRedSize, accumGreenSize, accumBlueSize, accumAlphaSize;
    int doubleBuffer, stereo;
    int bufferSize, depthSize, stencilSize, auxBuffers, level;
    int visualRating, transparentPixel;
    int transparentRed, transparentGreen, transparentBlue, transparentAlpha, transparentIndex;
};
static_assert(sizeof(VisualConfig) == 116);

// A GLX context.  The driver reads the visual id and its own context out of
// it at fixed offsets when it binds and unbinds.
struct HostGLXContext {
    Display* dpy;
    int screen;
    XID id;
    int config;          // index into the screen's configurations
    int renderType;
    int currentThreads;  // 1 while some thread has it current
    XID drawable;
    VisualID visualId;   // byte 28
    XID readable;
    HostGLXContext* share;
    unsigned char reserved[1292 - 40];
    HostContextRecord dri;  // its private word is byte 1304
};
static_assert(offsetof(HostGLXContext, visualId) == 28);
static_assert(offsetof(HostGLXContext, dri) + offsetof(HostContextRecord, priv) == 1304);

// What the host knows of one screen of one display.
struct HostScreen {
    int number = 0;
    std::vector<XVisualInfo> visuals;  // the screen's X visuals, in server order
    std::vector<VisualConfig> configs;  // paired with visuals by position
    bool tried = false;                 // the driver was asked for this screen
    bool direct = false;                // __driCreateScreen answered a screen
    HostScreenRecord record{};
    void* devicePrivate = nullptr;  // the device record handed to the driver
};

struct DisplayState {
    Display* dpy;
    std::vector<HostScreen> screens;
};

// Finds (or sets up) the host's record of a display; null without X.
DisplayState* displayState(Display* dpy);
HostScreen* screenState(Display* dpy, int screen);
// Loads the driver and creates its screen on first use; false when direct
// rendering is not to be had (the reason was reported on stderr).
bool ensureDirect(Display* dpy, HostScreen* s);

// Builds the screen's visual configurations from its X visuals.
std::vector<VisualConfig> buildConfigs(const std::vector<XVisualInfo>& visuals);

// One GLX attribute of a configuration; false for one GLX does not define
// for configurations.
bool configAttrib(const VisualConfig& c, int attrib, int* value);
// The buffer sizes of GLX 1.2, which a visual list gives as minimums.
bool isSizeAttribute(int attrib);
// The configurations a glXChooseFBConfig list selects, as indices into
// configs, in the order GLX sorts them; false when the list names an
// attribute that configurations do not have.
bool chooseConfigs(const std::vector<VisualConfig>& configs, const int* attribs, std::vector<size_t>* chosen);

// The dispatch interface's name table: which exported GL function sits at
// which offset.
void* findEntryPoint(const char* name);
int entryPointOffset(const char* name);

// Driver loading, for tests: the last message the loader reported.
const std::string& lastLoaderMessage();

void debugMessage(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void errorMessage(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kxhost
