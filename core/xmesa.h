// Contexts, drawables and make-current: the records the host library's
// callbacks keep (DriDrawable, ContextShell) and the driver's own records
// of a context (XMesaContext) and a drawable (XMesaBuffer, core/screen.h),
// and the XMesaAPI entries that bind a GL context to a thread and a window.
#pragma once

#include "core/pipe_context.h"
#include "core/screen.h"
#include "core/shared_area.h"

#include <X11/Xlib.h>

#include <cstdint>

struct GLContext;
struct UQueue;

// The host's records, as the callbacks read and write them.
struct HostContextRecord {
    void* destroy;  // driMesaDestroyContext
    void* bind;     // driMesaBindContext
    void* unbind;   // driMesaUnbindContext
    DriContext* priv;
};
struct HostDrawableRecord {
    void* destroy;  // driMesaDestroyDrawable
    void* swap;     // driMesaSwapBuffers
    struct DriDrawable* priv;
};
static_assert(sizeof(HostContextRecord) == 16 && sizeof(HostDrawableRecord) == 12);
// The host's GLX context: the visual id at byte 28, the DriContext (its DRI
// context's private word) at byte 1304.
inline constexpr uint32_t kGlxContextVisualId = 28;
inline constexpr uint32_t kGlxContextDriContext = 1304;

// A context's share word (the XMesaContext it shares lists with) and own
// word (its XMesaContext once created).
struct ContextShell {
    XMesaContext* share;
    XMesaContext* own;
};

struct DriDrawable {
    uint32_t hwDrawable;             // DRM drawable handle
    XMesaBuffer* xmesaBuffer;
    XID drawable;
    uint32_t refCount;               // binds not yet undone by an unbind
    int stampIndex;                  // entry of the shared area's stamp table
    volatile uint32_t* stampPointer; // that entry's stamp word
    uint32_t lastStamp;              // stamp of the last fetched information
    int x, y, w, h;
    int numClipRects;
    ClipRect* clipRects;
    int backX, backY;
    int numBackClipRects;
    ClipRect* backClipRects;
    DriContext* driContext;          // context of the last bind; the dummy context before
    DriScreen* driScreen;
};

struct XMesaContext {
    XMesaContext* next;      // the screen's contexts, newest first
    GLContext* gc;
    PipeInfo pipe;
    UQueue* queue;
    ContextModes modes;
    // Word 0 the PipeInfo, word 1 the address of accumulation, which the
    // accumulation-buffer operations read as their three-word record.
    void* bindingCell[2];
    uint32_t accumulation[3];
    // Whose context this is, which thread has it current, and whether its
    // destruction waits for that thread to let go of it.
    DriContext* driContext;
    void* boundCells;        // the context cell of the thread it is current in, or none
    bool destroyPending;
};

extern "C" {
// Window-system callbacks (screen record: create context, create and get
// drawable; context record: destroy, bind, unbind; drawable record:
// destroy, swap).
DriContext* driMesaCreateContext(Display* display, XVisualInfo* visual, DriContext* shared,
                                 HostContextRecord* record);
void driMesaDestroyContext(Display* display, int screen, DriContext* context);
Bool driMesaBindContext(Display* display, int screen, XID drawable, void* glxContext);
Bool driMesaUnbindContext(Display* display, int screen, XID drawable, void* glxContext, Bool willRebind);
DriDrawable* driMesaCreateDrawable(Display* display, int screen, XID drawable, VisualID visualId,
                                   HostDrawableRecord* record);
HostDrawableRecord* driMesaGetDrawable(Display* display, XID drawable, DriScreen* screen);
void driMesaDestroyDrawable(Display* display, DriDrawable* drawable);
void driMesaSwapBuffers(Display* display, DriDrawable* drawable);
void driMesaUpdateDrawableInfo(Display* display, int screen, DriDrawable* drawable);
int driMesaWindowErrorHandler(Display* display, XErrorEvent* event);

// The XMesaAPI entries.
Bool XMesaCreateContext(Display* display, XMesaVisual* visual, DriContext* context);
void XMesaDestroyContext(DriContext* context);
XMesaBuffer* XMesaCreateWindowBuffer(Display* display, DriScreen* screen, DriDrawable* drawable,
                                     XMesaVisual* visual);
XMesaBuffer* XMesaCreatePixmapBuffer(void);
void XMesaSwapBuffers(DriDrawable* drawable);
Bool XMesaMakeCurrent(DriContext* context, DriDrawable* draw, DriDrawable* read);
Bool XMesaUnbindContext(DriContext* context);
Bool XMesaOpenFullScreen(DriContext* context);
Bool XMesaCloseFullScreen(DriContext* context);

// Record helpers with the effects of steps inside the callbacks.
ContextShell* gl_create_context(XMesaVisual* visual, ContextShell* shared);
void gl_destroy_context(ContextShell* shell);
void _mesa_destroy_visual(XMesaVisual* visual);
void gl_destroy_framebuffer(void* buffer);
}

// The screen's XMesaAPI table and its callbacks for the host's screen record.
extern const XMesaAPI kXMesaAPI;

// The visual as a context created for it sees it.
ContextModes kxContextModesOf(const XMesaVisual* visual);

// Whether a DriContext's GL context is current in a thread other than the
// calling one.
bool kxContextBusyElsewhere(const DriContext* context);
// A context current in another thread is not destroyed under that thread:
// it is marked, and that thread completes the destruction (driver context,
// shell, the server's context and the DriContext) when it lets go of it.
// Answers whether the destruction was deferred.
bool kxDeferContextDestruction(DriContext* context);
// The deferred destruction; driverLock is held.
void kxFinishContextDestruction(DriContext* context);
