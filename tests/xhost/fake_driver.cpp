// A stand-in driver for the host library's loader tests: it records what the
// host calls, in order, and answers through the host's records the way the
// driver does.  Built three times: FAKE_MODE 0 works, 1 refuses every
// screen, 2 lacks the screen entry point.
#include "fake_driver.h"

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

extern "C" {
GLboolean _glapi_add_entrypoint(const char*, GLuint);
GLuint _glapi_get_dispatch_table_size(void);
void _glapi_set_dispatch(void*);
void _glapi_check_multithread(void);
Bool XF86DRIGetDeviceInfo(Display*, int, unsigned*, int*, int*, int*, int*, void**);
}

namespace {

// Static storage starts it zeroed, which note() relies on: calls must be an empty string before
// the first append.
FakeDriverLog fakeLog;

void note(const char* what)
{
    std::strncat(fakeLog.calls, what, sizeof fakeLog.calls - std::strlen(fakeLog.calls) - 2);
    std::strncat(fakeLog.calls, ";", sizeof fakeLog.calls - std::strlen(fakeLog.calls) - 1);
}

#if FAKE_MODE != 2
// The dispatch table a bound context installs: glClear counts.
void** table;
// Takes glClear's argument so that it can sit in glClear's slot; a rising count shows that GL
// calls reach the table bind installed.
void countClear(GLbitfield)
{
    ++fakeLog.clears;
}

// Only the addresses matter. They are handed out as the private pointers, and later calls compare
// against them to log "(wrong)" when something else comes back.
int fakeScreen, fakeContext;
void* drawableRecord[3];

void destroyScreen(Display*, int, void*)
{
    note("destroyScreen");
}

Bool bind(Display*, int, XID drawable, unsigned char* glxContext)
{
    // The refusal returns before anything is recorded or installed, so the previous binding's log
    // entries and dispatch stay as they were.
    if (drawable == fakeLog.refuseDrawable) {
        note("bind(refused)");
        return False;
    }
    note("bind");
    // Raw byte offsets into the GLX context record, which must follow its layout. The copy avoids
    // any alignment demand on the byte pointer.
    std::memcpy(&fakeLog.boundVisualId, glxContext + 28, 4);
    std::memcpy(&fakeLog.boundPrivate, glxContext + 1304, 4);
    fakeLog.boundDrawable = drawable;
    // Comes before the table is set, as glapi keeps the dispatch per thread once it has seen a
    // second thread.
    _glapi_check_multithread();
    _glapi_set_dispatch(table);
    return True;
}

// Whether a rebind follows changes only the logged name; the dispatch is dropped either way.
Bool unbind(Display*, int, XID, unsigned char*, Bool willRebind)
{
    note(willRebind ? "unbind(rebind)" : "unbind");
    _glapi_check_multithread();
    _glapi_set_dispatch(nullptr);
    return True;
}

void destroyContext(Display*, int, void* priv)
{
    note(priv == &fakeContext ? "destroyContext" : "destroyContext(wrong)");
}

void* createContext(Display*, XVisualInfo* vis, void* shared, void** record)
{
    note("createContext");
    fakeLog.contextVisualId = unsigned(vis->visualid);
    fakeLog.contextShared = shared;
    // The host finds these functions by slot alone: destroy in 0, bind in 1, unbind in 2.
    record[0] = reinterpret_cast<void*>(&destroyContext);
    record[1] = reinterpret_cast<void*>(&bind);
    record[2] = reinterpret_cast<void*>(&unbind);
    return &fakeContext;
}

void swap(Display*, void* priv)
{
    note(priv == &fakeContext ? "swap" : "swap(wrong)");
}

void* getDrawable(Display*, XID drawable, void* screen)
{
    // Answers only for the drawable bound last. Unbinding does not clear boundDrawable, so the
    // lookup still works afterwards.
    if (screen != &fakeScreen || drawable != fakeLog.boundDrawable) return nullptr;
    drawableRecord[1] = reinterpret_cast<void*>(&swap);
    // The private pointer that swap checks when it is called through slot 1.
    drawableRecord[2] = &fakeContext;
    return drawableRecord;
}

unsigned long createPbuffer(Display*, int screen, const int* config, const int* attribs)
{
    note("createPbuffer");
    fakeLog.pbufferScreen = screen;
    fakeLog.pbufferVisualId = unsigned(config[0]);
    int n = 0;
    // Stops at the first zero or after 15 values, which leaves element 15 for the closing zero.
    while (attribs[n] && n < 15) {
        fakeLog.pbufferAttribs[n] = attribs[n];
        ++n;
    }
    fakeLog.pbufferAttribs[n] = 0;
    // A fixed id that destroyPbuffer recognises.
    return 0x700001;
}

void destroyPbuffer(Display*, unsigned long id)
{
    note(id == 0x700001 ? "destroyPbuffer" : "destroyPbuffer(wrong)");
}
#endif

}  // namespace

extern "C" {

__attribute__((visibility("default"))) FakeDriverLog* fakeDriverLog(void)
{
    return &fakeLog;
}

__attribute__((visibility("default"))) void __driRegisterExtensions(void)
{
    note("register");
    // The same name is offered at two offsets; both answers are only recorded here, for the test
    // to judge.
    fakeLog.addKnown = _glapi_add_entrypoint("glFilterQualityQUVA", 621);
    fakeLog.addWrongOffset = _glapi_add_entrypoint("glFilterQualityQUVA", 620);
}

#if FAKE_MODE != 2
// Left out altogether in mode 2, so looking the symbol up fails there.
__attribute__((visibility("default"))) void* __driCreateScreen(Display* dpy, int screen, void** record, int n,
                                                               const int* configs)
{
    note("createScreen");
    fakeLog.numConfigs = n;
    // A configuration takes 29 ints with its visual id first, so the third starts at int 58. At
    // most 16 ids are kept, though numConfigs holds the full count.
    for (int i = 0; i < n && i < 16; ++i) fakeLog.configVisualIds[i] = unsigned(configs[29 * i]);
    // The refusal is logged but leaves the record unfilled and claims nothing on the device.
    if (FAKE_MODE == 1) return nullptr;
    const unsigned size = _glapi_get_dispatch_table_size();
    // Sized by the host's own table so that its slots all exist; those other than 203 stay null,
    // so a test may call only glClear through it.
    table = static_cast<void**>(std::calloc(size, sizeof(void*)));
    table[203] = reinterpret_cast<void*>(&countClear);
    // Claim the device record as the driver does, with the pbuffer
    // functions in words 1 and 2.
    unsigned fb = 0;
    int origin = 0, fbSize = 0, stride = 0, privSize = 0;
    void* priv = nullptr;
    // Three words of 4 bytes are written below, hence at least 12.
    if (XF86DRIGetDeviceInfo(dpy, screen, &fb, &origin, &fbSize, &stride, &privSize, &priv) && privSize >= 12) {
        auto* w = static_cast<unsigned*>(priv);
        w[0] = 0xfedcba98u;
        w[1] = unsigned(reinterpret_cast<uintptr_t>(&createPbuffer));
        w[2] = unsigned(reinterpret_cast<uintptr_t>(&destroyPbuffer));
    }
    record[0] = reinterpret_cast<void*>(&destroyScreen);
    record[1] = reinterpret_cast<void*>(&createContext);
    record[2] = nullptr;
    record[3] = reinterpret_cast<void*>(&getDrawable);
    return &fakeScreen;
}
#endif

}  // extern "C"
