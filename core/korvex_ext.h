// The client side of the display driver's X extension "KORVEX23DRI": the
// version check, the drawable information every window's stamp, geometry
// and clip rectangles come from, and pbuffers.  What the driver programs on
// the adapter from that information is in core/window.h.
#pragma once

#include "core/shared_area.h"

#include <X11/Xlib.h>

#include <cstdint>

struct DriScreen;
struct GlxVisualConfig;

inline constexpr const char kKorvexExtensionName[] = "KORVEX23DRI";
inline constexpr int kExtMajor = 1, kExtMinor = 9, kExtPatch = 26;

namespace kvxreq {
inline constexpr uint8_t kQueryVersion = 0;
inline constexpr uint8_t kGetDrawableInfo = 1;
inline constexpr uint8_t kCreatePbuffer = 2;
inline constexpr uint8_t kDestroyPbuffer = 3;

// Pbuffer attributes the driver understands.
inline constexpr int kAttrWidth = 0x8041;
inline constexpr int kAttrHeight = 0x8040;
inline constexpr int kAttrLargest = 0x801C;
inline constexpr int kAttrPreserved = 0x801B;  // stands alone, no value follows
}  // namespace kvxreq

// Wire records of the requests (little-endian, 4-byte units).
struct KvxQueryVersionReq {
    uint8_t reqType;
    uint8_t kvxReqType;
    uint16_t length;
};
struct KvxGetDrawableInfoReq {
    uint8_t reqType;
    uint8_t kvxReqType;
    uint16_t length;
    uint32_t screen;
    uint32_t drawable;
};
struct KvxCreatePbufferReq {
    uint8_t reqType;
    uint8_t kvxReqType;
    uint16_t length;
    uint32_t screen;
    uint32_t visualId;
    uint32_t colorBits;
    uint32_t pbuffer;
    uint32_t width;
    uint32_t height;
    uint32_t largest;
};
struct KvxDestroyPbufferReq {
    uint8_t reqType;
    uint8_t kvxReqType;
    uint16_t length;
    uint32_t pbuffer;
};
static_assert(sizeof(KvxQueryVersionReq) == 4 && sizeof(KvxGetDrawableInfoReq) == 12);
static_assert(sizeof(KvxCreatePbufferReq) == 32 && sizeof(KvxDestroyPbufferReq) == 8);

// Replies as the driver reads them.
struct KvxQueryVersionReply {
    uint8_t type;
    uint8_t pad0;
    uint16_t sequence;
    uint32_t length;
    uint16_t major;
    uint16_t minor;
    uint32_t patch;
    uint32_t pad[4];
};
struct KvxGetDrawableInfoReply {
    uint8_t type;
    uint8_t pad0;
    uint16_t sequence;
    uint32_t length;     // 1 + 2n
    uint32_t index;      // entry of the shared area's stamp table
    uint32_t stamp;
    int16_t x, y, w, h;
    uint32_t numRects;
    uint32_t unused[2];
};
static_assert(sizeof(KvxQueryVersionReply) == 32 && sizeof(KvxGetDrawableInfoReply) == 36);

int KORVEXDRISetupForRequest(Display* display);
bool KORVEXDRICheckExtension(DriScreen* screen);

extern "C" {
XID XMesaCreatePbuffer(Display* display, int screen, const GlxVisualConfig* config, const int* attribList);
void XMesaDestroyPbuffer(Display* display, XID pbuffer);
}

// Refreshes the bound buffer from the server.  Called and returns with the
// DrawableLock held; gives it up while it waits.  Answers whether the
// server replied.
bool UpdateDrawableInfo(PipeInfo* pipe);
