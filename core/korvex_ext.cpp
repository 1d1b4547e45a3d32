#include <X11/Xlibint.h>
// The extension utilities carry no C++ linkage guards of their own.
extern "C" {
#include <X11/extensions/Xext.h>
#include <X11/extensions/extutil.h>
}

#include "core/korvex_ext.h"

#include "core/chip_status.h"
#include "core/screen.h"
#include "packets.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

XExtensionInfo* extensionInfo = nullptr;

int closeDisplay(Display* display, XExtCodes*)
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
    closeDisplay,  // close_display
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
    XExtDisplayInfo* info = XextFindDisplay(extensionInfo, display);
    if (!info)
        info = XextAddDisplay(extensionInfo, display, const_cast<char*>(kKorvexExtensionName), &extensionHooks, 0,
                              nullptr);
    return info;
}

template <class Req>
Req* startRequest(Display* display, int major, uint8_t minor)
{
    auto* req = static_cast<Req*>(_XGetRequest(display, CARD8(major), sizeof(Req)));
    req->kvxReqType = minor;
    return req;
}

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
            if (rep.numRects != 0 && rep.numRects <= dataBytes / sizeof(ClipRect)) {
                rectBytes = rep.numRects * sizeof(ClipRect);
                auto* rects = static_cast<ClipRect*>(std::malloc(rectBytes));
                if (rects) {
                    _XRead(display, reinterpret_cast<char*>(rects), long(rectBytes));
                    buffer->clipRects = rects;
                    buffer->numClipRects = int(rep.numRects);
                } else {
                    rectBytes = 0;
                }
            }
        }
        if (dataBytes > rectBytes)
            _XEatData(display, dataBytes - rectBytes);
        if (replied)
            buffer->stampPointer = sareaWord(pipe->driScreen->sharedArea, sarea::kStampTable + 8 * rep.index);
    }
    UnlockDisplay(display);
    if (display->synchandler)
        display->synchandler(display);
    return replied;
}

// Ends a clip programming step: the adapter takes the new clip state.
void clipSync(PipeInfo* pipe)
{
    kxFifoPut(pipe, {kSyncBeginHeader, 0, kSyncEndHeader, 0});
}

void writeClipRects(PipeInfo* pipe, const XMesaBuffer* buffer)
{
    for (int i = 0; i < buffer->numClipRects; ++i) {
        const ClipRect& r = buffer->clipRects[i];
        kxFifoPut(pipe, {clipWordTopLeft(r.x1, r.y1), clipWordBottomRight(r.x2, r.y2)});
    }
}

// The clip-rectangle register block: E enables the first n rectangles, G
// selects them.  With no rectangle the window is clipped away entirely.
struct ClipEnable {
    uint32_t e, g;
};
constexpr ClipEnable kClipEnables[6] = {
    {0x1, 0x20003}, {0x7, 0x3}, {0x1f, 0xf}, {0x7f, 0x3f}, {0x1ff, 0xff}, {0x7ff, 0x3ff},
};
constexpr int kMaxRegisterClipRects = 5;

// The registers complex clipping overwrites and puts back, with the byte
// masks of their restore writes.
struct SavedRegister {
    uint32_t reg, mask;
};
constexpr SavedRegister kSavedRegisters[14] = {
    {0xbb, 0xff}, {0xc0, 0xff}, {0x20, 0xed}, {0x2f, 0xc0}, {0x62, 0x80}, {0x72, 0x80}, {0xbc, 0x01},
    {0x40, 0xaf}, {0x42, 0xff}, {0x26, 0x78}, {0x28, 0xff}, {0x2d, 0xc0}, {0x25, 0xff}, {0x01, 0xff},
};

}  // namespace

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
    releaseClipRects(buffer);
    releaseDrawableLock(pipe->drawLockWord, pipe->drawLockId);
    bool replied = false;
    int major = KORVEXDRISetupForRequest(pipe->display);
    if (!major)
        XMissingExtension(pipe->display, kKorvexExtensionName);
    else
        replied = fetchDrawableInfo(pipe, major);
    takeDrawableLock(pipe->drawLockWord, pipe->drawLockId);
    pipe->width = buffer->w;
    pipe->height = buffer->h;
    return replied;
}

void ValidateDrawableInfo(PipeInfo* pipe)
{
    XMesaBuffer* buffer = pipe->buffer;
    takeDrawableLock(pipe->drawLockWord, pipe->drawLockId);
    // A buffer whose information cannot be had is left without clip
    // rectangles instead of asking the server again and again.
    while (!buffer->stampPointer || *buffer->stampPointer != buffer->stamp) {
        if (!UpdateDrawableInfo(pipe))
            break;
    }
    releaseDrawableLock(pipe->drawLockWord, pipe->drawLockId);
}

void UpdateWinGeom(PipeInfo* pipe)
{
    XMesaBuffer* buffer = pipe->buffer;
    int n = buffer->numClipRects;
    if (n <= kMaxRegisterClipRects) {
        kxFifoPut(pipe, {windowClipHeader(kClipEnables[n].e), kClipEnables[n].g});
        writeClipRects(pipe, buffer);
        clipSync(pipe);
        kxFifoPut(pipe, {kClipMaskEnableHeader, 0});
        pipe->complexClip = 0;
    } else {
        UpdateComplexClipping(pipe, true);
        pipe->complexClip = 1;
    }
    // The origin register takes the window's bottom row.
    kxFifoPut(pipe, {kWindowOriginHeader, uint32_t(uint16_t(buffer->x)) << 16 | uint16_t(buffer->y + buffer->h - 1),
                     kWindowSizeHeader, uint32_t(uint16_t(buffer->w)) << 16 | uint16_t(buffer->h)});
}

void UpdateComplexClipping(PipeInfo* pipe, bool forced)
{
    XMesaBuffer* buffer = pipe->buffer;
    volatile uint32_t* owner = sareaWord(pipe->driScreen->sharedArea, sarea::kClipMaskOwner);
    if (buffer->numClipRects <= kMaxRegisterClipRects || (!forced && *owner == pipe->hwContext))
        return;
    WaitForChipIdle(pipe);
    uint32_t saved[14];
    for (int i = 0; i < 14; ++i)
        saved[i] = readRegister(pipe, aperture::kReadBack + 4 * kSavedRegisters[i].reg);
    clipSync(pipe);

    const DriScreen* screen = pipe->driScreen;
    uint32_t s = uint32_t(uint16_t(screen->fbWidth - 1)) << 16 | uint16_t(screen->fbHeight - 1);
    using namespace statereg;
    kxFifoPut(pipe, {
        kWindowOriginHeader, 0,                             // window origin 0
        kWindowSizeHeader, s,                               // window size: the whole screen
        stateHeader(FragmentEnable, 0xef), 0,
        stateHeader(TextureControl, 0xc0), 0,
        stateHeader(TextureUnit0Control, 0x80), 0,
        stateHeader(TextureUnit1Control, 0x80), 0,
        stateHeader(ScissorEnable, 0x01), 0,
        stateHeader(PixelFormat, 0xaf), 0x3f20,
        stateHeader(PixelPlacement, 0xff), 0x074787c7,
        windowClipHeader(kClipEnables[1].e), kClipEnables[1].g, 0, s,  // one clip rectangle: the whole screen
        stateHeader(DrawBufferSelect, 0x78), 0,
        stateHeader(RasterPlaneControl, 0xff), 0x10,
        stateHeader(OverlayIndexWriteMask, 0xc0), 0xf0000000,
        stateHeader(Dither, 0xff), 0x00400800,
        kCurrentColorHeader, 0,                             // clear the mask ...
        kRectangleFillHeader, 1, 0, s,                      // ... over the whole screen
        kCurrentColorHeader, 0x11111111,                    // then mark the window's rectangles
        kRectangleFillHeader, uint32_t(buffer->numClipRects),
    });
    writeClipRects(pipe, buffer);
    clipSync(pipe);
    for (int i = 0; i < 14; ++i)
        kxFifoPut(pipe, {stateHeader(kSavedRegisters[i].reg, kSavedRegisters[i].mask), saved[i]});
    kxFifoPut(pipe, {kClipMaskEnableHeader, 0x10, stateHeader(ClipMaskTest, 0xf0), 0x10f00000});
    *owner = pipe->hwContext;
}

void SetStereo(PipeInfo* pipe, bool on)
{
    uint32_t entry = pipe->windowId == 31 ? 0 : pipe->windowId + 1;
    volatile uint32_t* word = &pipe->registers[(aperture::kWindowTable + 0xc + 16 * entry) / 4];
    bool stereoByKernel = *sareaWord(pipe->driScreen->sharedArea, sarea::kStereoMode) == 1;
    uint32_t value = *word;
    *word = on && !stereoByKernel ? value | 2u : value & ~2u;
}
