/*
 * Speaks the display driver's X extension over Xlib's internal request interface. A request first
 * looks up the extension's major opcode for its display, then is built and sent between
 * LockDisplay and UnlockDisplay. Drawable information is kept current by comparing a stamp in
 * shared memory with the buffer's copy: ValidateDrawableInfo loops while they differ, and
 * UpdateDrawableInfo fetches stamp, geometry and clip rectangles anew. The drawable lock guards
 * that comparison but is given up during the server round trip.
 */
#include <X11/Xlibint.h>
// The extension utilities carry no C++ linkage guards of their own.
extern "C" {
#include <X11/extensions/Xext.h>
#include <X11/extensions/extutil.h>
}

#include "core/korvex_ext.h"

#include "core/screen.h"

#include <cstdio>
#include <cstdlib>

namespace {

// One registry for all displays, created by the first findDisplay; each display has its own entry
// in it.
XExtensionInfo* extensionInfo = nullptr;

// Xlib calls this when the display closes. Without it the entry would outlive the connection, and
// a later Display at the same address could find it.
int KORVEXDRICloseDisplay(Display* display, XExtCodes*)
{
    return XextRemoveDisplay(extensionInfo, display);
}

XExtensionHooks extensionHooks = {
    nullptr,       // create_gc
    nullptr,       // copy_gc
    nullptr,       // flush_gc
    nullptr,       // free_gc
    nullptr,       // create_font
    nullptr,       // free_font
    KORVEXDRICloseDisplay,  // close_display
    nullptr,       // wire_to_event
    nullptr,       // event_to_wire
    nullptr,       // error
    nullptr,       // error_string
};

// The display's entry, added on its first use.
XExtDisplayInfo* findDisplay(Display* display)
{
    if (!extensionInfo && !(extensionInfo = XextCreateExtension()))
        return nullptr;
    // An entry is also added when the server lacks the extension, so finding one proves nothing:
    // callers must still test XextHasExtension.
    XExtDisplayInfo* info = XextFindDisplay(extensionInfo, display);
    if (!info)
        info = XextAddDisplay(extensionInfo, display, const_cast<char*>(kKorvexExtensionName), &extensionHooks, 0,
                              nullptr);
    return info;
}

// Call with the display locked. _XGetRequest reserves the space and fills in the major opcode and
// the length in 4-byte units, so callers set only the fields after the header.
template <class Req>
Req* startRequest(Display* display, int major, uint8_t minor)
{
    auto* req = static_cast<Req*>(_XGetRequest(display, CARD8(major), sizeof(Req)));
    req->kvxReqType = minor;
    return req;
}

// Pairs with the malloc in fetchDrawableInfo. Clearing pointer and count together makes a second
// call harmless.
void releaseClipRects(XMesaBuffer* buffer)
{
    std::free(buffer->clipRects);
    buffer->clipRects = nullptr;
    buffer->numClipRects = 0;
}

// Asks the server for the buffer's information.  Answers false without a
// usable reply (the buffer keeps stamp and rectangle, and has no clip
// rectangles).
bool fetchDrawableInfo(PipeInfo* pipe, int major)
{
    Display* display = pipe->display;
    XMesaBuffer* buffer = pipe->buffer;
    LockDisplay(display);
    auto* req = startRequest<KvxGetDrawableInfoReq>(display, major, kvxreq::kGetDrawableInfo);
    req->screen = uint32_t(pipe->screen);
    req->drawable = uint32_t(buffer->drawable);
    KvxGetDrawableInfoReply rep;
    // The reply record is 36 bytes and a basic X reply 32, so one extra word is read with it.
    // xFalse leaves the rest of the reply on the connection for the code below.
    constexpr int kExtraWords = (sizeof rep - sizeof(xReply)) / 4;
    bool replied = _XReply(display, reinterpret_cast<xReply*>(&rep), kExtraWords, xFalse);
    if (replied) {
        // Whatever the reply carries beyond the fixed part is taken off the
        // connection, rectangles or not, so the next reply lines up.
        uint32_t dataBytes = rep.length > uint32_t(kExtraWords) ? (rep.length - kExtraWords) * 4 : 0;
        uint32_t rectBytes = 0;
        if (rep.index >= sarea::kStampEntries) {
            replied = false;  // a stamp entry outside the shared area's table
        } else {
            buffer->stamp = rep.stamp;
            buffer->x = rep.x;
            buffer->y = rep.y;
            buffer->w = rep.w;
            buffer->h = rep.h;
            // The count is believed only if the reply really carries that many bytes; otherwise
            // _XRead would wait for data that never comes. A length of 7 leaves (7 - 1) * 4 = 24
            // bytes for rectangles.
            if (rep.numRects != 0 && rep.numRects <= dataBytes / sizeof(ClipRect)) {
                rectBytes = rep.numRects * sizeof(ClipRect);
                auto* rects = static_cast<ClipRect*>(std::malloc(rectBytes));
                if (rects) {
                    _XRead(display, reinterpret_cast<char*>(rects), long(rectBytes));
                    buffer->clipRects = rects;
                    buffer->numClipRects = int(rep.numRects);
                } else {
                    // Makes the discard below take all the data. The call still succeeds, with a
                    // new stamp but no clip rectangles.
                    rectBytes = 0;
                }
            }
        }
        if (dataBytes > rectBytes)
            _XEatData(display, dataBytes - rectBytes);
        // Points at the live stamp, while buffer->stamp is the copy the geometry belongs to.
        // Entries are 8 apart, so index 3 selects table offset 24. After a refused index the
        // former pointer stays.
        if (replied)
            buffer->stampPointer = sareaWord(pipe->driScreen->sharedArea, sarea::kStampTable + 8 * rep.index);
    }
    UnlockDisplay(display);
    // Runs after the unlock because in synchronous mode the handler makes a round trip of its own,
    // which takes the display lock.
    if (display->synchandler)
        display->synchandler(display);
    return replied;
}

}  // namespace

// 0 means the extension cannot be used on this display.
int KORVEXDRISetupForRequest(Display* display)
{
    XExtDisplayInfo* info = findDisplay(display);
    if (!info || !XextHasExtension(info))
        return 0;
    return info->codes->major_opcode;
}

bool KORVEXDRICheckExtension(DriScreen* screen)
{
    Display* display = screen->display;
    int major = KORVEXDRISetupForRequest(display);
    if (!major) {
        std::fprintf(stderr, "ERROR: %s - extension not found\n", kKorvexExtensionName);
        return false;
    }
    LockDisplay(display);
    startRequest<KvxQueryVersionReq>(display, major, kvxreq::kQueryVersion);
    KvxQueryVersionReply rep;
    bool replied = _XReply(display, reinterpret_cast<xReply*>(&rep), 0, xTrue);
    UnlockDisplay(display);
    if (display->synchandler)
        display->synchandler(display);
    if (!replied) {
        std::fprintf(stderr, "ERROR: %s - no reply\n", kKorvexExtensionName);
        return false;
    }
    // All three numbers must match exactly: with 1.9.26 needed, a server with 1.9.27 is refused
    // too.
    if (rep.major != kExtMajor || rep.minor != kExtMinor || rep.patch != uint32_t(kExtPatch)) {
        std::fprintf(stderr, "ERROR: %s - got version %i.%i.%i, but needed version %i.%i.%i\n",
                     kKorvexExtensionName, int(rep.major), int(rep.minor), int(rep.patch), kExtMajor, kExtMinor,
                     kExtPatch);
        return false;
    }
    return true;
}

extern "C" XID XMesaCreatePbuffer(Display* display, int screen, const GlxVisualConfig* config, const int* attribList)
{
    int major = KORVEXDRISetupForRequest(display);
    if (!major)
        return 0;
    uint32_t width = 0, height = 0, largest = 0;
    // Parsed before the display is locked, so an unknown attribute can return 0 with nothing sent.
    // Width, height and largest take two ints each, preserved takes one; a wrong step would read a
    // value as an attribute.
    for (const int* a = attribList; a && *a != 0;) {
        switch (a[0]) {
        case kvxreq::kAttrWidth: width = uint32_t(a[1]); a += 2; break;
        case kvxreq::kAttrHeight: height = uint32_t(a[1]); a += 2; break;
        case kvxreq::kAttrLargest: largest = uint32_t(a[1]); a += 2; break;
        case kvxreq::kAttrPreserved: a += 1; break;
        default: return 0;
        }
    }
    LockDisplay(display);
    // The client picks the id, and XAllocID needs the display lock. The request has no reply, so a
    // returned id does not prove that the server created the pbuffer; a refusal arrives later as
    // an X error.
    XID id = XAllocID(display);
    auto* req = startRequest<KvxCreatePbufferReq>(display, major, kvxreq::kCreatePbuffer);
    req->screen = uint32_t(screen);
    req->visualId = uint32_t(config->visualID);
    req->colorBits = uint32_t(config->redSize + config->greenSize + config->blueSize);
    req->pbuffer = uint32_t(id);
    req->width = width;
    req->height = height;
    req->largest = largest;
    UnlockDisplay(display);
    if (display->synchandler)
        display->synchandler(display);
    return id;
}

extern "C" void XMesaDestroyPbuffer(Display* display, XID pbuffer)
{
    int major = KORVEXDRISetupForRequest(display);
    if (!major)
        return;
    LockDisplay(display);
    auto* req = startRequest<KvxDestroyPbufferReq>(display, major, kvxreq::kDestroyPbuffer);
    req->pbuffer = uint32_t(pbuffer);
    UnlockDisplay(display);
    if (display->synchandler)
        display->synchandler(display);
}

bool UpdateDrawableInfo(PipeInfo* pipe)
{
    XMesaBuffer* buffer = pipe->buffer;
    // Dropped before asking, since fetchDrawableInfo only overwrites the pointer when new
    // rectangles arrive: old ones would otherwise leak, or survive a failed request.
    releaseClipRects(buffer);
    releaseDrawableLock(pipe->drawLockWord, pipe->drawLockId);
    bool replied = false;
    int major = KORVEXDRISetupForRequest(pipe->display);
    if (!major)
        XMissingExtension(pipe->display, kKorvexExtensionName);
    else
        replied = fetchDrawableInfo(pipe, major);
    // Taken again on both paths, because the caller expects to hold it. Without a usable reply,
    // width and height below repeat the buffer's former values.
    takeDrawableLock(pipe->drawLockWord, pipe->drawLockId);
    pipe->width = buffer->w;
    pipe->height = buffer->h;
    return replied;
}

// Call without the drawable lock: it is taken here and released before returning.
void ValidateDrawableInfo(PipeInfo* pipe)
{
    XMesaBuffer* buffer = pipe->buffer;
    takeDrawableLock(pipe->drawLockWord, pipe->drawLockId);
    // A buffer whose information cannot be had is left without clip
    // rectangles instead of asking the server again and again.
    while (!buffer->stampPointer || *buffer->stampPointer != buffer->stamp) {
        // The lock was free during the round trip, so the stamp may have moved again; the loop
        // compares once more under the lock before accepting the new information.
        if (!UpdateDrawableInfo(pipe))
            break;
    }
    releaseDrawableLock(pipe->drawLockWord, pipe->drawLockId);
}
