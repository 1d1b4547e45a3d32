// Screens: the per-screen records, the display driver's device record, the
// visuals, and the bring-up and teardown of a screen.
#pragma once

#include "core/shared_area.h"
#include "pixel/accumulation.h"
#include "pixel/texmem/tm_services.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

struct XMesaVisual;
struct XMesaContext;
struct DriDrawable;
struct ContextShell;

// The host's GLX visual configuration: 116 bytes in the published layout.
struct GlxVisualConfig {
    int visualID;
    int visualClass;
    int rgba;
    int redSize, greenSize, blueSize, alphaSize;
    unsigned long redMask, greenMask, blueMask, alphaMask;
    int accumRedSize, accumGreenSize, accumBlueSize, accumAlphaSize;
    int doubleBuffer;
    int stereo;
    int bufferSize;
    int depthSize;
    int stencilSize;
    int auxBuffers;
    int level;
    int visualRating;
    int transparentPixel;
    int transparentRed, transparentGreen, transparentBlue, transparentAlpha;
    int transparentIndex;
};
static_assert(sizeof(GlxVisualConfig) == 116);
static_assert(offsetof(GlxVisualConfig, stencilSize) == 19 * 4);

// The display driver's device record, 21 little-endian words, read and
// written in place in the host's copy.
struct DevicePrivate {
    uint32_t marker;             // kDevicePrivateMarker once accepted
    uint32_t createPbuffer;      // address of XMesaCreatePbuffer after a successful init
    uint32_t destroyPbuffer;     // address of XMesaDestroyPbuffer
    uint32_t registersHandle;
    uint32_t registersSize;
    uint32_t tmAreaHandle;
    uint32_t tmAreaSize;
    uint32_t texMemStart;        // -> tmInfo word 0 at every context creation
    uint32_t texMemEnd;          // -> tmInfo word 1
    uint32_t settingsFlags;      // DriverSettings word 0; bit 0 swap at retrace, bit 1 window id 31
    uint32_t arrayOptions;       // DriverSettings word 2
    uint32_t arrayFlags;         // DriverSettings word 1
    uint32_t numUQB;             // DriverSettings word 3
    uint32_t numTMUQs;           // DriverSettings word 4
    uint32_t yuvDma[4];          // handed unchanged to the kernel's converting 4:2:2 texture DMA;
                                 // the last two both at least 0x20 turn it on
    uint32_t driverVariant;      // DriverSettings word 5
    uint32_t unused19[2];
};
static_assert(sizeof(DevicePrivate) == 84);
static_assert(offsetof(DevicePrivate, settingsFlags) == 36 && offsetof(DevicePrivate, driverVariant) == 72);
static_assert(offsetof(DevicePrivate, yuvDma) == 14 * 4);
inline constexpr uint32_t kDevicePrivateMarker = 0xfedcba98u;
inline constexpr int kDevicePrivateSize = 84;

// The display-driver version this client works with.
inline constexpr int kDdxMajor = 1, kDdxMinor = 9, kDdxPatch = 26;

struct XMesaVisual {
    uint8_t rgbaMode;
    uint8_t doubleBuffer;
    uint8_t stereo;
    int redBits, greenBits, blueBits, alphaBits;
    int indexBits;
    int accumRedBits, accumGreenBits, accumBlueBits, accumAlphaBits;
    int depthBits;
    int stencilBits;
    uint32_t depthMax;
    float depthMaxF;
};

struct VisualTableEntry {
    XMesaVisual* visual;
    uint32_t visualId;
};

struct DriScreen;
struct DriContext;

// The twelve driver entry points every screen and context callback calls
// through.
struct XMesaAPI {
    bool (*initDriver)(DriScreen*);
    void (*resetDriver)(DriScreen*);
    XMesaVisual* (*createVisual)(Display*, DriScreen*, XVisualInfo*, const GlxVisualConfig*);
    Bool (*createContext)(Display*, XMesaVisual*, DriContext*);
    void (*destroyContext)(DriContext*);
    struct XMesaBuffer* (*createWindowBuffer)(Display*, DriScreen*, DriDrawable*, XMesaVisual*);
    struct XMesaBuffer* (*createPixmapBuffer)();
    void (*swapBuffers)(DriDrawable*);
    Bool (*makeCurrent)(DriContext*, DriDrawable*, DriDrawable*);
    Bool (*unbindContext)(DriContext*);
    Bool (*openFullScreen)(DriContext*);
    Bool (*closeFullScreen)(DriContext*);
};

struct DriContext {
    XID contextId;
    uint32_t hwContext;
    ContextShell* shell;
    XMesaContext* xmesaContext;
    Display* display;
    DriDrawable* drawable;
    DriScreen* driScreen;
};

// One X drawable as the driver keeps it: geometry and clip rectangles of the
// last fetch, and the stamp that tells when they went stale.
struct ClipRect {
    uint16_t x1, y1, x2, y2;  // right and bottom edges exclusive
};
static_assert(sizeof(ClipRect) == 8);

struct XMesaBuffer {
    XID drawable;
    volatile uint32_t* stampPointer;  // the drawable's stamp word in the shared area, unset before the first fetch
    uint32_t stamp;
    int x, y, w, h;
    int numClipRects;
    ClipRect* clipRects;
    uint32_t windowId;                // 31: none
    int colorBits;
    uint8_t stereo;
    AccumRecord accum;                // the accumulation buffer, kept on the host
    // Bindings of contexts current in some thread that still hold the
    // buffer after its drawable went; the last of them to let go frees it.
    uint32_t orphanHolders;
};


struct ScreenPrivate {
    ScreenPrivate* next;
    DriScreen* driScreen;
    volatile uint32_t* registers;
    uint32_t registersSize;
    PipeInfo tmBinding;
    void* tmArea;
    uint32_t tmAreaSize;
    TmInfo tmInfo;
    uint32_t mutexId;
    XMesaContext* contexts;
};

struct DriScreen {
    Display* display;
    int screen;
    VisualTableEntry* visuals;
    int numVisuals;
    XMesaAPI api;
    int ddxMajor, ddxMinor, ddxPatch;
    int drmMajor, drmMinor, drmPatch;
    uint32_t drawLockId;
    int fd;
    void* sharedArea;
    void* frameBuffer;
    int fbSize, fbOrigin, fbStride;
    int fbWidth, fbHeight;
    int fbBitsPerPixel;
    DevicePrivate* devicePrivate;
    int devicePrivateSize;
    DriContext dummyContext;
    void* drawables;
    ScreenPrivate* screenPrivate;
    DriDrawable* fullScreenDrawable;
};

// The host's screen record: four callbacks, then the DriScreen it keeps.
struct HostScreenRecord {
    void* destroyScreen;
    void* createContext;
    void* createDrawable;
    void* getDrawable;
    DriScreen* priv;
};

extern ScreenPrivate* screenList;

extern "C" {
DriScreen* __driCreateScreen(Display* display, int screen, HostScreenRecord* hostScreen, int numConfigs,
                             GlxVisualConfig* configs);
void driMesaDestroyScreen(Display* display, int screen, DriScreen* driScreen);
const char* GetErrorName(int code);
void __driMesaMessage(const char* text);
}

bool XMesaInitDriver(DriScreen* screen);
void XMesaResetDriver(DriScreen* screen);
XMesaVisual* XMesaCreateVisual(Display* display, DriScreen* screen, XVisualInfo* visualInfo,
                               const GlxVisualConfig* config);
void XMesaExitHandler();
bool InitRasterizer(ScreenPrivate* priv);
void RasterCleanup(ScreenPrivate* priv, bool last);
