// The two X extensions the display driver answers, as they travel on the
// wire (little-endian clients only): names, request numbers and the fixed
// parts of their replies.  Shared by the X server side, which writes the
// replies, and the host library, which sends the requests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kxwire {

inline constexpr char kDriName[] = "XFree86-DRI";
inline constexpr char kKorvexName[] = "KORVEX23DRI";

// XFree86-DRI: the public DRI protocol, minor numbers in request byte 1.
enum DriRequest : uint8_t {
    DriQueryVersion = 0,
    DriQueryDirectRenderingCapable = 1,
    DriOpenConnection = 2,
    DriCloseConnection = 3,
    DriGetClientDriverName = 4,
    DriCreateContext = 5,
    DriDestroyContext = 6,
    DriCreateDrawable = 7,
    DriDestroyDrawable = 8,
    DriGetDrawableInfo = 9,
    DriGetDeviceInfo = 10,
    DriAuthConnection = 11,
    DriOpenFullScreen = 12,
    DriCloseFullScreen = 13,
};
inline constexpr int kDriRequestCount = 14;
// The protocol version the server side speaks.
inline constexpr uint16_t kDriMajor = 4, kDriMinor = 1;
inline constexpr uint32_t kDriPatch = 0;

// KORVEX23DRI.
enum KorvexRequest : uint8_t {
    KxQueryVersion = 0,
    KxGetDrawableInfo = 1,
    KxCreatePbuffer = 2,
    KxDestroyPbuffer = 3,
};
inline constexpr int kKorvexRequestCount = 4;

// Core requests the server side substitutes for the ones it answers itself,
// so that the X server's sequence numbers stay those the client counts.
inline constexpr uint8_t kGetInputFocus = 43;    // has a reply
inline constexpr uint8_t kNoOperation = 127;     // has none
inline constexpr uint8_t kQueryExtension = 98;
inline constexpr uint8_t kListExtensions = 99;

// Every reply begins like this; the words after it are the request's own.
struct ReplyHeader {
    uint8_t type;  // 1
    uint8_t data;
    uint16_t sequence;
    uint32_t length;  // 4-byte units beyond the first 32 bytes
};
static_assert(sizeof(ReplyHeader) == 8);

struct QueryExtensionReply {
    ReplyHeader hdr;
    uint8_t present, majorOpcode, firstEvent, firstError;
    uint8_t pad[20];
};
static_assert(sizeof(QueryExtensionReply) == 32);

// XFree86-DRI replies.
struct DriVersionReply {
    ReplyHeader hdr;
    uint16_t major, minor;
    uint32_t patch;
    uint32_t pad[4];
};
struct DriCapableReply {
    ReplyHeader hdr;
    uint8_t capable, pad0[3];
    uint32_t pad[5];
};
struct DriOpenConnectionReply {
    ReplyHeader hdr;
    uint32_t sareaLow, sareaHigh, busIdLength;
    uint32_t pad[3];
    // busIdLength bytes of bus id, padded to 4
};
struct DriClientDriverNameReply {
    ReplyHeader hdr;
    uint32_t major, minor, patch, nameLength;
    uint32_t pad[2];
    // nameLength bytes of driver name, padded to 4
};
struct DriWordReply {  // CreateContext, CreateDrawable, AuthConnection, full screen
    ReplyHeader hdr;
    uint32_t value;
    uint32_t pad[5];
};
struct DriDrawableInfoReply {
    ReplyHeader hdr;
    uint32_t index, stamp;
    int16_t x, y, w, h;
    uint32_t numClipRects;
    int16_t backX, backY;
    uint32_t numBackClipRects;
    // front then back rectangles, 8 bytes each
};
struct DriDeviceInfoReply {
    ReplyHeader hdr;
    uint32_t fbHandleLow, fbHandleHigh, fbOrigin, fbSize, fbStride, devPrivSize;
    // devPrivSize bytes of device record, padded to 4
};
static_assert(sizeof(DriVersionReply) == 32 && sizeof(DriCapableReply) == 32);
static_assert(sizeof(DriOpenConnectionReply) == 32 && sizeof(DriClientDriverNameReply) == 32);
static_assert(sizeof(DriWordReply) == 32 && sizeof(DriDeviceInfoReply) == 32);
static_assert(sizeof(DriDrawableInfoReply) == 36);

// KORVEX23DRI replies.
struct KxVersionReply {
    ReplyHeader hdr;
    uint16_t major, minor;
    uint32_t patch;
    uint32_t pad[4];
};
struct KxDrawableInfoReply {
    ReplyHeader hdr;
    uint32_t index, stamp;
    int16_t x, y, w, h;
    uint32_t numClipRects;
    uint32_t unused[2];
    // numClipRects rectangles of 8 bytes
};
static_assert(sizeof(KxVersionReply) == 32 && sizeof(KxDrawableInfoReply) == 36);
static_assert(offsetof(KxDrawableInfoReply, numClipRects) == 24);

// A clip rectangle: exclusive right and bottom edges.
struct ClipRect {
    uint16_t x1, y1, x2, y2;
};
static_assert(sizeof(ClipRect) == 8);

// The display driver's device record as the client library expects it.
inline constexpr uint32_t kDevicePrivateSize = 84;
inline constexpr int kDevicePrivateWords = 21;
inline constexpr uint32_t kDevicePrivateMarker = 0xfedcba98u;

// Pbuffer attribute tokens of the driver's attribute list.
inline constexpr int kPbufferWidth = 0x8041, kPbufferHeight = 0x8040, kPbufferLargest = 0x801C,
                     kPbufferPreserved = 0x801B;

}  // namespace kxwire
