// The DRI client calls: the XFree86-DRI protocol as the driver asks for it.
// Every text and array handed out comes from malloc; the driver frees it.
#include "host.h"

#include "xserver/wire.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <X11/Xlibint.h>
#include <X11/extensions/Xext.h>
extern "C" {  // this header has no C++ guards
#include <X11/extensions/extutil.h>
}
#undef min
#undef max

using namespace kxwire;

namespace {

// One record list for the whole process, created by the first findDisplay call and then shared by
// the calls on each display.
XExtensionInfo* driInfo;
const char* driName = kDriName;

int closeDisplay(Display* dpy, XExtCodes* codes);
// Xlib calls the one hook set here, close_display, when a display is closed; the extension asks
// for no part in GCs, fonts, events or errors.
XExtensionHooks driHooks = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, closeDisplay, nullptr, nullptr, nullptr, nullptr,
};

// Returns the extension's record for this display, adding it on first use. A server without the
// extension still gets a record, only with null codes, so a non-null result does not prove the
// extension is there and callers also test XextHasExtension.
XExtDisplayInfo* findDisplay(Display* dpy)
{
    if (!driInfo && !(driInfo = XextCreateExtension())) return nullptr;
    XExtDisplayInfo* info = XextFindDisplay(driInfo, dpy);
    // The 0 declares no events of the extension's own. Adding the display asks the server for the
    // opcode and bases; later calls find the stored record and skip that.
    if (!info) info = XextAddDisplay(driInfo, dpy, driName, &driHooks, 0, nullptr);
    return info;
}

// Drops the record of a closing display. If it stayed, a new Display allocated at the same address
// would be matched with stale codes.
int closeDisplay(Display* dpy, XExtCodes*)
{
    return XextRemoveDisplay(driInfo, dpy);
}

// Begins a request of the extension with `words` 32-bit words after the
// header; null (display unlocked) when the extension is missing.
uint32_t* beginRequest(Display* dpy, uint8_t minor, int words)
{
    // The lookup comes before the lock because the first one for a display may send a request
    // itself.
    XExtDisplayInfo* info = findDisplay(dpy);
    if (!info || !XextHasExtension(info)) return nullptr;
    LockDisplay(dpy);
    // The size is the 4-byte header plus the body, so two words make a 12-byte request.
    // _XGetRequest fills in the major opcode and the length; the minor opcode goes in the header's
    // data byte, and the returned pointer skips the header.
    auto* req = static_cast<xReq*>(_XGetRequest(dpy, uint8_t(info->codes->major_opcode), size_t(4 + 4 * words)));
    req->data = minor;
    return reinterpret_cast<uint32_t*>(req) + 1;
}

void endRequest(Display* dpy)
{
    // The order matters: SyncHandle may call a handler that makes a round trip of its own, so the
    // display has to be unlocked first.
    UnlockDisplay(dpy);
    SyncHandle();
}

// Waits for the reply of the request just sent; the fixed part is `size`
// bytes (32 or more).
bool awaitReply(Display* dpy, void* reply, size_t size)
{
    // _XReply wants the words beyond the standard 32 bytes: a 36-byte reply gives 1, a 32-byte one
    // 0. xFalse leaves the variable data after the fixed part unread, for the caller to read or
    // discard.
    const int extra = int((size - 32) / 4);
    if (!_XReply(dpy, static_cast<xReply*>(reply), extra, xFalse)) {
        // Failure ends the request here, so callers of awaitReply and exchange return at once and
        // must not end it again.
        endRequest(dpy);
        return false;
    }
    return true;
}

// Sends a request whose body is `words` and waits for no reply.
template <class... Words>
Bool sendRequest(Display* dpy, uint8_t minor, Words... words)
{
    // The number of arguments sets the request's length, and the fold below stores them in
    // argument order. Each is cut to 32 bits, the width of a protocol word, even where an XID is a
    // wider type.
    uint32_t* body = beginRequest(dpy, minor, int(sizeof...(Words)));
    if (!body) return False;
    ((*body++ = uint32_t(words)), ...);
    endRequest(dpy);
    // True means only that the request was queued; an error from the server arrives later through
    // Xlib's error handling.
    return True;
}

// Sends a request whose body is `words` and reads its reply's fixed part
// into `rep`; on success the display stays locked for the reply's data and
// the caller ends the request.
template <class Reply, class... Words>
bool exchange(Display* dpy, uint8_t minor, Reply& rep, Words... words)
{
    uint32_t* body = beginRequest(dpy, minor, int(sizeof...(Words)));
    if (!body) return false;
    ((*body++ = uint32_t(words)), ...);
    return awaitReply(dpy, &rep, sizeof rep);
}

// A request answered by one word.
template <class... Words>
bool askWord(Display* dpy, uint8_t minor, uint32_t& answer, Words... words)
{
    DriWordReply rep{};
    if (!exchange(dpy, minor, rep, words...)) return false;
    // The answer is written only on success, so the caller's initial value survives a failure.
    answer = rep.value;
    endRequest(dpy);
    return true;
}

// Reads `len` bytes of reply data into a new malloc'd buffer (a NUL after
// it), discarding the rest of the reply's `total` padded bytes.
char* readData(Display* dpy, size_t len, size_t total)
{
    // Needs len <= total. With len 5 and total 8, five bytes are read, buf[5] becomes the NUL and
    // three padding bytes are discarded.
    char* buf = static_cast<char*>(std::malloc(len + 1));
    if (!buf) {
        // Even without a buffer the data must leave the connection, or the next reply would be
        // read from the middle of this one. The display stays locked; the caller ends the request.
        _XEatData(dpy, static_cast<unsigned long>(total));
        return nullptr;
    }
    _XRead(dpy, buf, long(len));
    buf[len] = 0;
    if (total > len) _XEatData(dpy, static_cast<unsigned long>(total - len));
    return buf;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) Bool XF86DRIQueryExtension(Display* dpy, int* eventBase, int* errorBase)
{
    XExtDisplayInfo* info = findDisplay(dpy);
    // Answered from the stored record, with no DRI request sent. Either base pointer may be null.
    if (!info || !XextHasExtension(info)) return False;
    if (eventBase) *eventBase = info->codes->first_event;
    if (errorBase) *errorBase = info->codes->first_error;
    return True;
}

__attribute__((visibility("default"))) Bool XF86DRIQueryVersion(Display* dpy, int* major, int* minor, int* patch)
{
    DriVersionReply rep{};
    if (!exchange(dpy, DriQueryVersion, rep)) return False;
    *major = rep.major;
    *minor = rep.minor;
    *patch = int(rep.patch);
    endRequest(dpy);
    return True;
}

__attribute__((visibility("default"))) Bool XF86DRIQueryDirectRenderingCapable(Display* dpy, int screen, Bool* capable)
{
    DriCapableReply rep{};
    // The return value tells whether the server answered; whether it can render directly is in
    // *capable alone.
    if (!exchange(dpy, DriQueryDirectRenderingCapable, rep, screen)) return False;
    *capable = rep.capable ? True : False;
    endRequest(dpy);
    return True;
}

__attribute__((visibility("default"))) Bool XF86DRIOpenConnection(Display* dpy, int screen, unsigned* sarea, char** busId)
{
    DriOpenConnectionReply rep{};
    if (!exchange(dpy, DriOpenConnection, rep, screen)) return False;
    *sarea = rep.sareaLow;
    *busId = nullptr;
    // The header's length counts 4-byte words. The text is cut to what was sent: a claimed length
    // of 10 with two words of data reads 8 bytes. Without data the call still succeeds, with a
    // null bus id.
    if (rep.hdr.length) {
        *busId = readData(dpy, std::min<size_t>(rep.busIdLength, 4 * size_t(rep.hdr.length)), 4 * size_t(rep.hdr.length));
        // Null here means malloc failed; readData has already drained the reply, so only the
        // unlock is left.
        if (!*busId) {
            endRequest(dpy);
            return False;
        }
    }
    endRequest(dpy);
    return True;
}

__attribute__((visibility("default"))) Bool XF86DRIAuthConnection(Display* dpy, int screen, unsigned magic)
{
    uint32_t granted = 0;
    // Both are needed: a reply that arrived and a nonzero word in it.
    return askWord(dpy, DriAuthConnection, granted, screen, magic) && granted ? True : False;
}

__attribute__((visibility("default"))) Bool XF86DRICloseConnection(Display* dpy, int screen)
{
    return sendRequest(dpy, DriCloseConnection, screen);
}

__attribute__((visibility("default"))) Bool XF86DRIGetClientDriverName(Display* dpy, int screen, int* major,
                                                                        int* minor, int* patch, char** name)
{
    DriClientDriverNameReply rep{};
    if (!exchange(dpy, DriGetClientDriverName, rep, screen)) return False;
    *major = int(rep.major);
    *minor = int(rep.minor);
    *patch = int(rep.patch);
    *name = nullptr;
    if (rep.hdr.length) {
        *name = readData(dpy, std::min<size_t>(rep.nameLength, 4 * size_t(rep.hdr.length)), 4 * size_t(rep.hdr.length));
        if (!*name) {
            endRequest(dpy);
            return False;
        }
    }
    endRequest(dpy);
    return True;
}

__attribute__((visibility("default"))) Bool XF86DRICreateContext(Display* dpy, int screen, Visual* visual,
                                                                  XID* context, unsigned* hwContext)
{
    // Written out instead of using exchange, because the context id has to be allocated between
    // locking the display and sending the body.
    uint32_t* body = beginRequest(dpy, DriCreateContext, 3);
    if (!body) return False;
    body[0] = uint32_t(screen);
    body[1] = uint32_t(visual->visualid);
    body[2] = uint32_t(*context = XAllocID(dpy));  // the id is taken under the display lock
    DriWordReply rep{};
    if (!awaitReply(dpy, &rep, sizeof rep)) return False;
    *hwContext = rep.value;
    endRequest(dpy);
    return True;
}

__attribute__((visibility("default"))) Bool XF86DRIDestroyContext(Display* dpy, int screen, XID context)
{
    return sendRequest(dpy, DriDestroyContext, screen, context);
}

__attribute__((visibility("default"))) Bool XF86DRICreateDrawable(Display* dpy, int screen, Drawable drawable,
                                                                   unsigned* hwDrawable)
{
    uint32_t hw = 0;
    if (!askWord(dpy, DriCreateDrawable, hw, screen, drawable)) return False;
    *hwDrawable = hw;
    return True;
}

__attribute__((visibility("default"))) Bool XF86DRIDestroyDrawable(Display* dpy, int screen, Drawable drawable)
{
    return sendRequest(dpy, DriDestroyDrawable, screen, drawable);
}

__attribute__((visibility("default"))) Bool XF86DRIGetDrawableInfo(Display* dpy, int screen, Drawable drawable,
                                                                    unsigned* index, unsigned* stamp, int* x,
                                                                    int* y, int* w, int* h, int* numClipRects,
                                                                    ClipRect** clipRects, int* backX, int* backY,
                                                                    int* numBackClipRects, ClipRect** backClipRects)
{
    *numClipRects = 0;
    *clipRects = nullptr;
    *numBackClipRects = 0;
    *backClipRects = nullptr;
    DriDrawableInfoReply rep{};
    if (!exchange(dpy, DriGetDrawableInfo, rep, screen, drawable)) return False;
    // The header's length includes the fixed word past 32 bytes, hence the 4 taken off: a length
    // of 9 leaves 32 bytes, room for four 8-byte rectangles, front and back together.
    const size_t data = rep.hdr.length ? 4 * size_t(rep.hdr.length) - 4 : 0;  // beyond the 36 fixed bytes
    const size_t front = 8 * size_t(rep.numClipRects), back = 8 * size_t(rep.numBackClipRects);
    if (front + back > data) {  // a reply that contradicts itself: take nothing from it
        _XEatData(dpy, static_cast<unsigned long>(data));
        endRequest(dpy);
        return False;
    }
    // Both arrays are allocated before anything is read, so a failure can discard the data in one
    // piece. An empty list stays null without calling malloc, whose null for zero bytes would look
    // like a failure.
    ClipRect* f = front ? static_cast<ClipRect*>(std::malloc(front)) : nullptr;
    ClipRect* b = back ? static_cast<ClipRect*>(std::malloc(back)) : nullptr;
    if ((front && !f) || (back && !b)) {
        std::free(f);
        std::free(b);
        _XEatData(dpy, static_cast<unsigned long>(data));
        endRequest(dpy);
        return False;
    }
    // The front rectangles come first in the reply, then the back ones; the reads must keep that
    // order.
    if (front) _XRead(dpy, reinterpret_cast<char*>(f), long(front));
    if (back) _XRead(dpy, reinterpret_cast<char*>(b), long(back));
    if (data > front + back) _XEatData(dpy, static_cast<unsigned long>(data - front - back));
    *index = rep.index;
    *stamp = rep.stamp;
    *x = rep.x;
    *y = rep.y;
    *w = rep.w;
    *h = rep.h;
    *numClipRects = int(rep.numClipRects);
    *clipRects = f;
    *backX = rep.backX;
    *backY = rep.backY;
    *numBackClipRects = int(rep.numBackClipRects);
    *backClipRects = b;
    endRequest(dpy);
    return True;
}

__attribute__((visibility("default"))) Bool XF86DRIGetDeviceInfo(Display* dpy, int screen, unsigned* fbHandle,
                                                                  int* fbOrigin, int* fbSize, int* fbStride,
                                                                  int* devPrivSize, void** devPriv)
{
    *devPriv = nullptr;
    DriDeviceInfoReply rep{};
    if (!exchange(dpy, DriGetDeviceInfo, rep, screen)) return False;
    const size_t total = 4 * size_t(rep.hdr.length);
    // The smaller of the claimed size and the data received; this, not the claimed size, is what
    // *devPrivSize reports.
    const size_t size = std::min<size_t>(rep.devPrivSize, total);
    void* priv = nullptr;
    if (size) {
        priv = readData(dpy, size, total);
        if (!priv) {
            endRequest(dpy);
            return False;
        }
    } else if (total) {
        // No record to keep, but data did arrive and must be cleared before the next reply.
        _XEatData(dpy, static_cast<unsigned long>(total));
    }
    *fbHandle = rep.fbHandleLow;
    *fbOrigin = int(rep.fbOrigin);
    *fbSize = int(rep.fbSize);
    *fbStride = int(rep.fbStride);
    *devPrivSize = int(size);
    *devPriv = priv;
    endRequest(dpy);
    // The host finds the driver's pbuffer functions in this record later.
    if (kxhost::HostScreen* s = kxhost::screenState(dpy, screen)) s->devicePrivate = priv;
    return True;
}

// Opening and closing full screen have the same request and reply; only the minor opcode differs.
// A zero answer counts as failure, like a missing reply.
static Bool fullScreen(Display* dpy, int screen, Drawable drawable, uint8_t minor)
{
    uint32_t done = 0;
    return askWord(dpy, minor, done, screen, drawable) && done ? True : False;
}

__attribute__((visibility("default"))) Bool XF86DRIOpenFullScreen(Display* dpy, int screen, Drawable drawable)
{
    return fullScreen(dpy, screen, drawable, DriOpenFullScreen);
}

__attribute__((visibility("default"))) Bool XF86DRICloseFullScreen(Display* dpy, int screen, Drawable drawable)
{
    return fullScreen(dpy, screen, drawable, DriCloseFullScreen);
}

}  // extern "C"
