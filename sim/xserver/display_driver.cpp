/*
 * Answers the requests of two X extensions, one with the DRI protocol and one of the driver's own,
 * as a display driver would. serveRequest hands a request to serveDri or serveKorvex, which check
 * minor opcode and length before acting and return finished reply or error bytes. Requests about
 * drawables go through track, which claims an entry of the shared stamp table, and refreshOne,
 * which publishes a new stamp when the geometry has changed; drainEvents starts the same refresh
 * from window events. All state sits in DisplayDriver without a lock, so calls on one instance
 * must not overlap.
 */
#include "display_driver.h"

#include "device/device.h"

#include <X11/Xproto.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

namespace kxserver {

using namespace kxwire;

namespace {

// The major opcodes the display driver's extensions answer on.  The X server
// hands out extension opcodes from 128 upwards, so the top of the range is
// free.
constexpr uint8_t kDriOpcode = 250;
constexpr uint8_t kKorvexOpcode = 251;

// Error codes of the core X protocol, placed in byte 1 of an error packet.
constexpr uint8_t kBadValue = 2, kBadDrawable = 9, kBadAlloc = 11, kBadLength = 16;

// The client driver the display driver names.
constexpr char kClientDriverName[] = "korvex23";

// A drawable a client renders to: a window or a pbuffer.
struct Tracked {
    int index = -1;        // entry of the SharedArea stamp table
    // Stays 0 until the first CreateDrawable; a drawable tracked only through a geometry query has
    // no handle yet.
    uint32_t hwDrawable = 0;
    int refs = 0;          // CreateDrawable calls not yet undone
    // A pbuffer stays tracked when refs drops to 0, until KxDestroyPbuffer removes it.
    bool pbuffer = false;
    DrawableGeometry geometry;  // as last handed out
    // 0 means that no stamp has been published yet, which forces refreshOne to write one.
    uint32_t stamp = 0;
};

// Copies the word out, so the request buffer needs no alignment. The value is taken in host byte
// order, and the caller must have checked that off + 4 lies within the request.
uint32_t readWord(const uint8_t* p, size_t off)
{
    uint32_t v;
    std::memcpy(&v, p + off, 4);
    return v;
}

// Builds the fixed 32-byte X error: code in byte 1, the offending value or resource in bytes 4 to
// 7, then minor and major opcode. Bytes 2 and 3, the sequence number, stay 0 for the caller to
// fill in.
std::vector<uint8_t> errorPacket(uint8_t code, uint32_t value, uint8_t major, uint8_t minor)
{
    std::vector<uint8_t> e(32, 0);
    e[0] = 0;
    e[1] = code;
    std::memcpy(&e[4], &value, 4);
    e[8] = minor;
    e[10] = major;
    return e;
}

// Serialises a reply struct followed by optional variable data. The length field counts 4-byte
// units beyond the first 32 bytes, so the extra data is padded with zeros: 5 extra bytes occupy 8
// and add 2 to the length. Exact byte counts, such as that of a string, have to travel in the
// reply struct itself.
template <class Reply>
std::vector<uint8_t> replyBytes(Reply r, const void* extra = nullptr, size_t extraLen = 0)
{
    const size_t padded = (extraLen + 3) & ~size_t(3);
    r.hdr.type = 1;
    r.hdr.length = uint32_t((sizeof(Reply) - 32 + padded) / 4);
    std::vector<uint8_t> out(sizeof(Reply) + padded, 0);
    std::memcpy(out.data(), &r, sizeof(Reply));
    if (extraLen) std::memcpy(out.data() + sizeof(Reply), extra, extraLen);
    return out;
}

// Narrows the rectangles to the 16-bit wire format. Window clips have already been cut to the
// screen, so their coordinates are not negative here.
std::vector<ClipRect> wireRects(const Region& region)
{
    std::vector<ClipRect> out;
    out.reserve(region.size());
    for (const Rect& r : region)
        out.push_back({uint16_t(r.x1), uint16_t(r.y1), uint16_t(r.x2), uint16_t(r.y2)});
    return out;
}

}  // namespace

// The maps are keyed by the XIDs clients send. An id can be in both pbuffers and drawables: the
// first holds its fixed place in the frame buffer, the second its stamp entry and reference count.
// The display connection and the device are borrowed and must outlive this object.
struct DisplayDriver {
    Display* own;
    kxsim::Device* dev;
    Knobs knobs;
    uint8_t bigRequestsOpcode;
    std::map<XID, Tracked> drawables;
    std::map<XID, uint32_t> contexts;          // hardware context of each context
    std::map<XID, DrawableGeometry> pbuffers;  // off-screen geometry
    int pbufferTop = 0;                        // next free off-screen line
    // One counter serves all drawables, so a table entry that is freed and reused gets a fresh
    // stamp instead of repeating its former owner's. It starts at 1 because 0 marks an unpublished
    // stamp.
    uint32_t nextStamp = 1;
    // True for each stamp table entry held by a member of drawables; track and untrack keep the
    // two in step.
    std::array<bool, kxsim::sarea::kStampEntries> indexUsed{};
};

bool parseVersion(std::string_view text, Version* out)
{
    Version v{};
    char tail = 0;
    const std::string s(text);
    // The extra %c detects trailing text: "1.9.26" converts three items, "1.9.26x" four and "1.9"
    // two, so only the first is accepted. *out is left alone on failure.
    if (std::sscanf(s.c_str(), "%d.%d.%d%c", &v.major, &v.minor, &v.patch, &tail) != 3) return false;
    *out = v;
    return true;
}

bool parseExtensionVersion(std::string_view text, Knobs* knobs)
{
    Version ext{};
    if (text == "none") {
        // Without a version the extension counts as absent: extensionPresent does not find it and
        // extensionOfOpcode returns -1 for its opcode.
        knobs->extensionVersion.reset();
    } else if (text == "noreply") {
        // The version itself is kept, so the extension is still found and only its version query
        // fails.
        knobs->versionRefused = true;
    } else if (parseVersion(text, &ext)) {
        knobs->extensionVersion = ext;
    } else {
        return false;
    }
    return true;
}

// Splits the text at commas and stores each pair as it is read, so pairs before a bad one stay set
// when this returns false. For "9=0x10,18=2" word 9 becomes 16 and word 18 becomes 2. A repeated
// index takes the last value, a trailing comma is accepted, and an empty item between two commas
// is an error.
bool parseDeviceWords(std::string_view text, Knobs* knobs, std::string* error)
{
    std::string s(text);
    size_t pos = 0;
    while (pos < s.size()) {
        size_t end = s.find(',', pos);
        if (end == std::string::npos) end = s.size();
        const std::string item = s.substr(pos, end - pos);
        char* rest = nullptr;
        // Cleared once per item and tested after the second conversion, so an overflow in either
        // the index or the value is caught.
        errno = 0;
        const long word = std::strtol(item.c_str(), &rest, 10);
        if (rest == item.c_str() || *rest != '=' || word < 0 || word >= kDevicePrivateWords) {
            *error = "bad device-record setting \"" + item + "\" (want WORD=VALUE, WORD 0-20)";
            return false;
        }
        const char* value = rest + 1;
        // Base 0 lets the value be decimal, octal or hexadecimal, while the index above is decimal
        // only.
        const unsigned long v = std::strtoul(value, &rest, 0);
        if (rest == value || *rest != 0 || errno != 0 || v > 0xffffffffUL) {
            *error = "bad device-record value \"" + item + "\"";
            return false;
        }
        knobs->deviceWords[word] = uint32_t(v);
        pos = end + 1;
    }
    return true;
}

// A variable that is unset or empty leaves its knob as it was. Parsing stops at the first
// malformed value, with the knobs before it already changed, so the caller should not go on with
// *knobs after a false return.
bool knobsFromEnvironment(Knobs* knobs, std::string* error)
{
    if (const char* v = std::getenv("KORVEX_SIM_DEVPRIV_SIZE"); v && *v) {
        char* rest = nullptr;
        const long n = std::strtol(v, &rest, 0);
        if (*rest != 0 || n < 0 || n > 4096) {
            *error = std::string("bad KORVEX_SIM_DEVPRIV_SIZE \"") + v + "\"";
            return false;
        }
        knobs->devicePrivateSize = uint32_t(n);
    }
    if (const char* v = std::getenv("KORVEX_SIM_DDX_VERSION"); v && *v) {
        if (!parseVersion(v, &knobs->ddxVersion)) {
            *error = std::string("bad KORVEX_SIM_DDX_VERSION \"") + v + "\"";
            return false;
        }
    }
    if (const char* v = std::getenv("KORVEX_SIM_EXT_VERSION"); v && *v) {
        if (!parseExtensionVersion(v, knobs)) {
            *error = std::string("bad KORVEX_SIM_EXT_VERSION \"") + v + "\"";
            return false;
        }
    }
    // The text "0" counts as off; any other non-empty text turns direct rendering off.
    if (const char* v = std::getenv("KORVEX_SIM_NO_DIRECT"); v && *v && std::string_view(v) != "0")
        knobs->noDirect = true;
    if (const char* v = std::getenv("KORVEX_SIM_SETTINGS"); v && *v)
        return parseDeviceWords(v, knobs, error);
    return true;
}

DisplayDriver* createDisplayDriver(Display* own, kxsim::Device* dev, const Knobs& knobs)
{
    // The initialisers follow the order of the struct's fields; a field added in the middle needs
    // its value added here at the same place.
    auto* dd = new DisplayDriver{own, dev, knobs, 0, {}, {}, {}, 0, 1, {}};
    // The lines of the visible screen come first in the frame buffer, so the first pbuffer may
    // start right after them.
    dd->pbufferTop = DisplayHeight(own, DefaultScreen(own));
    // The relay frames each client's requests as the X server does, which
    // depends on whether the client enabled BIG-REQUESTS.
    int major = 0, firstEvent = 0, firstError = 0;
    if (XQueryExtension(own, "BIG-REQUESTS", &major, &firstEvent, &firstError)) dd->bigRequestsOpcode = uint8_t(major);
    // Window changes made by any client show up here as structure events.
    XSelectInput(own, DefaultRootWindow(own), SubstructureNotifyMask);
    // Selecting events has no reply to wait for, so without the flush the request could sit in
    // Xlib's output buffer and early window changes would go unreported.
    XFlush(own);
    return dd;
}

// Frees only the driver's own bookkeeping; the display connection stays open and the device stays
// with its owner.
void destroyDisplayDriver(DisplayDriver* dd)
{
    delete dd;
}

// *majorOpcode is written only when the result is true.
bool extensionPresent(const DisplayDriver* dd, std::string_view name, uint8_t* majorOpcode)
{
    if (name == kDriName) {
        *majorOpcode = kDriOpcode;
        return true;
    }
    if (name == kKorvexName && dd->knobs.extensionVersion) {
        *majorOpcode = kKorvexOpcode;
        return true;
    }
    return false;
}

int extensionOfOpcode(const DisplayDriver* dd, uint8_t opcode)
{
    if (opcode == kDriOpcode) return 0;
    if (opcode == kKorvexOpcode && dd->knobs.extensionVersion) return 1;
    return -1;
}

uint8_t bigRequestsOpcode(const DisplayDriver* dd)
{
    return dd->bigRequestsOpcode;
}

uint8_t majorOpcode(int extension)
{
    return extension == 0 ? kDriOpcode : kKorvexOpcode;
}

std::vector<uint8_t> lengthError(int extension, uint8_t minor)
{
    return errorPacket(kBadLength, 0, majorOpcode(extension), minor);
}

// Tells whether success produces a reply. A request without one can still come back from
// serveRequest as an error, for example when it is too short.
bool requestHasReply(int extension, uint8_t minor)
{
    if (extension == 0)
        return minor != DriCloseConnection && minor != DriDestroyContext && minor != DriDestroyDrawable;
    return minor == KxQueryVersion || minor == KxGetDrawableInfo;
}

// Fills the record from the device's regions and configuration, then fits it to the size knob: a
// smaller size cuts off the last words, a larger one adds zeros. With a size of 40 only words 0 to
// 9 are sent.
std::vector<uint8_t> devicePrivateBytes(const DisplayDriver* dd)
{
    using kxsim::Region;
    const kxsim::RegionInfo aperture = kxsim::region(dd->dev, Region::Aperture);
    const kxsim::RegionInfo texArea = kxsim::region(dd->dev, Region::TextureArea);
    const kxsim::DeviceConfig config = kxsim::deviceConfig(dd->dev);
    std::array<uint32_t, kDevicePrivateWords> w{};
    w[3] = aperture.handle;
    w[4] = aperture.size;
    w[5] = texArea.handle;
    w[6] = texArea.size;
    w[7] = 0;                         // texture memory: the whole of it,
    w[8] = config.textureMemorySize;  // counted over both banks
    w[12] = 4;                        // buffers per context queue
    w[13] = 4;                        // buffers of the texture-manager queue
    w[18] = 1;                        // driver variant
    // Overrides come after the computed values, so a knob can replace any word, even a region's
    // handle or size.
    for (int i = 0; i < kDevicePrivateWords; ++i)
        if (dd->knobs.deviceWords[i]) w[i] = *dd->knobs.deviceWords[i];
    std::vector<uint8_t> out(dd->knobs.devicePrivateSize, 0);
    std::memcpy(out.data(), w.data(), std::min<size_t>(out.size(), sizeof(w)));
    return out;
}

namespace {

// Table entries are 8 bytes apart and the stamp is the word at the start of each, so index 3 lies
// 24 bytes into the table. Volatile, as the word is in memory shared with clients.
volatile uint32_t* stampWord(DisplayDriver* dd, int index)
{
    return kxsim::sharedWord(dd->dev, kxsim::sarea::kStampTable + 8 * uint32_t(index));
}

DrawableGeometry currentGeometry(DisplayDriver* dd, XID id)
{
    // Pbuffers are looked up first because the X server knows no window by their id.
    if (auto p = dd->pbuffers.find(id); p != dd->pbuffers.end()) return p->second;
    return queryWindow(dd->own, id);
}

// Keeps the stamp of a tracked drawable in step with its geometry.
void refreshOne(DisplayDriver* dd, XID id, Tracked& t)
{
    DrawableGeometry g = currentGeometry(dd, id);
    // An unchanged drawable keeps its stamp, so clients are not made to fetch the same clip list
    // again. The zero test lets a new entry through even if its geometry equals the default one.
    if (t.stamp != 0 && g == t.geometry) return;
    t.geometry = std::move(g);
    t.stamp = dd->nextStamp++;
    *stampWord(dd, t.index) = t.stamp;
}

// Finds or starts tracking a drawable; null when the stamp table is full.
Tracked* track(DisplayDriver* dd, XID id)
{
    // The returned pointer stays valid while other drawables come and go, since std::map does not
    // move its elements, but it dies with untrack of the same id.
    if (auto it = dd->drawables.find(id); it != dd->drawables.end()) return &it->second;
    int index = -1;
    for (int i = 0; i < int(dd->indexUsed.size()); ++i)
        if (!dd->indexUsed[i]) {
            index = i;
            break;
        }
    if (index < 0) return nullptr;
    dd->indexUsed[index] = true;
    Tracked& t = dd->drawables[id];
    t.index = index;
    t.pbuffer = dd->pbuffers.count(id) != 0;
    if (!t.pbuffer) {
        // Structure events of the window and its ancestors tell when its
        // geometry or clip list may have changed.
        XSelectInput(dd->own, id, StructureNotifyMask | SubstructureNotifyMask);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        Window cur = id;
        // Climbs to the root, whose parent is 0. Each level is selected because moving or
        // restacking an ancestor changes what is visible of the window without an event on the
        // window itself.
        while (XQueryTree(dd->own, cur, &root, &parent, &children, &n) && parent) {
            if (children) XFree(children);
            children = nullptr;
            XSelectInput(dd->own, parent, SubstructureNotifyMask);
            cur = parent;
        }
        if (children) XFree(children);
    }
    // Publishes a first stamp at once, so the table entry does not keep the value of an earlier
    // drawable.
    refreshOne(dd, id, t);
    return &t;
}

// Frees the stamp entry for the next drawable; an unknown id is ignored. Pointers and references
// to the Tracked are invalid afterwards.
void untrack(DisplayDriver* dd, XID id)
{
    auto it = dd->drawables.find(id);
    if (it == dd->drawables.end()) return;
    dd->indexUsed[it->second.index] = false;
    dd->drawables.erase(it);
}

// Shared by both extensions, which differ only in the reply layout. Asking about an untracked
// drawable starts tracking it, with a reference count of 0.
std::vector<uint8_t> drawableInfo(DisplayDriver* dd, int extension, XID id, uint8_t major, uint8_t minor)
{
    Tracked* t = track(dd, id);
    if (!t) return errorPacket(kBadAlloc, id, major, minor);
    // track refreshes only new entries, so one already known is brought up to date here before its
    // stamp and clips are sent together.
    refreshOne(dd, id, *t);
    if (!t->geometry.exists) {
        // A vanished window gives its stamp entry back here, so the table does not fill up with
        // dead drawables.
        untrack(dd, id);
        return errorPacket(kBadDrawable, id, major, minor);
    }
    const std::vector<ClipRect> rects = wireRects(t->geometry.clips);
    const DrawableGeometry& g = t->geometry;
    if (extension == 1) {
        KxDrawableInfoReply r{};
        r.index = uint32_t(t->index);
        r.stamp = t->stamp;
        r.x = int16_t(g.x);
        r.y = int16_t(g.y);
        r.w = int16_t(g.w);
        r.h = int16_t(g.h);
        r.numClipRects = uint32_t(rects.size());
        return replyBytes(r, rects.data(), rects.size() * sizeof(ClipRect));
    }
    // The back buffer shares the window's position and clip list.
    DriDrawableInfoReply r{};
    r.index = uint32_t(t->index);
    r.stamp = t->stamp;
    r.x = int16_t(g.x);
    r.y = int16_t(g.y);
    r.w = int16_t(g.w);
    r.h = int16_t(g.h);
    r.numClipRects = uint32_t(rects.size());
    r.backX = int16_t(g.x);
    r.backY = int16_t(g.y);
    r.numBackClipRects = uint32_t(rects.size());
    // The list goes out twice in a row, front clips and then back clips, matching the two counts:
    // with 3 rectangles both counts are 3 and 6 rectangles follow.
    std::vector<ClipRect> both(rects);
    both.insert(both.end(), rects.begin(), rects.end());
    return replyBytes(r, both.data(), both.size() * sizeof(ClipRect));
}

DriWordReply wordReply(uint32_t value)
{
    DriWordReply r{};
    r.value = value;
    return r;
}

std::vector<uint8_t> serveDri(DisplayDriver* dd, const uint8_t* req, size_t len)
{
    const uint8_t minor = req[1];
    // Every request but QueryVersion names a screen; the simulated display
    // has one.
    const size_t need = minor == DriQueryVersion                                    ? 4
                        : (minor == DriCreateContext)                              ? 16
                        : (minor == DriQueryDirectRenderingCapable ||
                           minor == DriOpenConnection || minor == DriCloseConnection ||
                           minor == DriGetClientDriverName || minor == DriGetDeviceInfo) ? 8
                                                                                   : 12;
    // The opcode is judged before the length, so an unknown minor opcode gives BadRequest even
    // when the request is short.
    if (minor >= kDriRequestCount) return errorPacket(BadRequest, 0, kDriOpcode, minor);
    if (len < need) return lengthError(0, minor);
    if (minor != DriQueryVersion && readWord(req, 4) != 0) return errorPacket(kBadValue, readWord(req, 4), kDriOpcode, minor);
    // Third word of the request, the drawable, context or magic number in most cases. It is 0 for
    // 8-byte requests, whose cases do not use it.
    const uint32_t arg = len >= 12 ? readWord(req, 8) : 0;

    switch (minor) {
    case DriQueryVersion: {
        DriVersionReply r{};
        r.major = kDriMajor;
        r.minor = kDriMinor;
        r.patch = kDriPatch;
        return replyBytes(r);
    }
    case DriQueryDirectRenderingCapable: {
        DriCapableReply r{};
        r.capable = dd->knobs.noDirect ? 0 : 1;
        return replyBytes(r);
    }
    case DriOpenConnection: {
        DriOpenConnectionReply r{};
        const char* bus = kxsim::busId(dd->dev);
        r.sareaLow = kxsim::region(dd->dev, kxsim::Region::SharedArea).handle;
        r.busIdLength = uint32_t(std::strlen(bus));
        return replyBytes(r, bus, r.busIdLength);
    }
    case DriGetClientDriverName: {
        DriClientDriverNameReply r{};
        r.major = uint32_t(dd->knobs.ddxVersion.major);
        r.minor = uint32_t(dd->knobs.ddxVersion.minor);
        r.patch = uint32_t(dd->knobs.ddxVersion.patch);
        r.nameLength = sizeof kClientDriverName - 1;
        return replyBytes(r, kClientDriverName, r.nameLength);
    }
    case DriCreateContext: {
        const uint32_t hw = kxsim::allocateHwContext(dd->dev);
        // The client's id for the context is in the fourth word, which is why this request needs
        // 16 bytes. The map lets DestroyContext find the hardware context again.
        dd->contexts[readWord(req, 12)] = hw;
        return replyBytes(wordReply(hw));
    }
    case DriDestroyContext: {
        // The context's kernel entry and page go with it, as a DRM server's
        // context removal takes them.
        if (auto it = dd->contexts.find(arg); it != dd->contexts.end()) {
            kxsim::releaseHwContext(dd->dev, it->second);
            dd->contexts.erase(it);
        }
        return {};
    }
    case DriCreateDrawable: {
        Tracked* t = track(dd, arg);
        if (!t) return errorPacket(kBadAlloc, arg, kDriOpcode, minor);
        if (!t->geometry.exists) {
            untrack(dd, arg);
            return errorPacket(kBadDrawable, arg, kDriOpcode, minor);
        }
        // Further CreateDrawable calls for the same id return the same handle and only raise the
        // count.
        if (t->hwDrawable == 0) t->hwDrawable = kxsim::allocateDrawableHandle(dd->dev);
        ++t->refs;
        return replyBytes(wordReply(t->hwDrawable));
    }
    case DriDestroyDrawable: {
        auto it = dd->drawables.find(arg);
        // The window is dropped with the last reference; an unknown id is silently ignored, as
        // this request has no reply.
        if (it != dd->drawables.end() && --it->second.refs <= 0 && !it->second.pbuffer) untrack(dd, arg);
        return {};
    }
    case DriGetDrawableInfo:
        return drawableInfo(dd, 0, arg, kDriOpcode, minor);
    case DriGetDeviceInfo: {
        const kxsim::FrameBufferInfo fb = kxsim::frameBufferInfo(dd->dev);
        const std::vector<uint8_t> priv = devicePrivateBytes(dd);
        DriDeviceInfoReply r{};
        r.fbHandleLow = fb.handle;
        r.fbOrigin = fb.origin;
        r.fbSize = fb.size;
        r.fbStride = fb.stride;
        r.devPrivSize = uint32_t(priv.size());
        return replyBytes(r, priv.data(), priv.size());
    }
    case DriAuthConnection:
        return replyBytes(wordReply(kxsim::authenticateMagic(dd->dev, arg) ? 1 : 0));
    case DriOpenFullScreen: {
        const DrawableGeometry g = currentGeometry(dd, arg);
        // A missing drawable is answered with 0 rather than an error, and the shared full-screen
        // words keep their values.
        if (!g.exists) return replyBytes(wordReply(0));
        using namespace kxsim::sarea;
        *kxsim::sharedWord(dd->dev, kFullScreenX) = uint32_t(g.x);
        *kxsim::sharedWord(dd->dev, kFullScreenY) = uint32_t(g.y);
        *kxsim::sharedWord(dd->dev, kFullScreenW) = uint32_t(g.w);
        *kxsim::sharedWord(dd->dev, kFullScreenH) = uint32_t(g.h);
        *kxsim::sharedWord(dd->dev, kFullScreenFlag) = 1;
        return replyBytes(wordReply(1));
    }
    case DriCloseFullScreen:
        *kxsim::sharedWord(dd->dev, kxsim::sarea::kFullScreenFlag) = 0;
        return replyBytes(wordReply(1));
    default:  // CloseConnection: nothing kept per connection
        return {};
    }
}

std::vector<uint8_t> serveKorvex(DisplayDriver* dd, const uint8_t* req, size_t len)
{
    const uint8_t minor = req[1];
    // Smallest length in bytes by minor opcode. Each covers the last word its case reads:
    // CreatePbuffer reads the word at offset 28 and so needs 32.
    static constexpr size_t need[kKorvexRequestCount] = {4, 12, 32, 8};
    if (minor >= kKorvexRequestCount) return errorPacket(BadRequest, 0, kKorvexOpcode, minor);
    if (len < need[minor]) return lengthError(1, minor);
    switch (minor) {
    case KxQueryVersion: {
        // A server that cannot answer: the client gets no reply.
        if (dd->knobs.versionRefused) return errorPacket(kBadAlloc, 0, kKorvexOpcode, minor);
        KxVersionReply r{};
        r.major = uint16_t(dd->knobs.extensionVersion->major);
        r.minor = uint16_t(dd->knobs.extensionVersion->minor);
        r.patch = uint32_t(dd->knobs.extensionVersion->patch);
        return replyBytes(r);
    }
    case KxGetDrawableInfo:
        if (readWord(req, 4) != 0) return errorPacket(kBadValue, readWord(req, 4), kKorvexOpcode, minor);
        return drawableInfo(dd, 1, readWord(req, 8), kKorvexOpcode, minor);
    case KxCreatePbuffer: {
        // Pbuffers live in the frame buffer below the visible screen, one
        // under the other.  The largest flag shrinks one that does not fit.
        const XID id = readWord(req, 16);
        const kxsim::FrameBufferInfo fb = kxsim::frameBufferInfo(dd->dev);
        int w = int(readWord(req, 20)), h = int(readWord(req, 24));
        const bool largest = readWord(req, 28) != 0;
        // With a 768-line screen, a 2048-line frame buffer and no pbuffer yet, 1280 lines are
        // free; a "largest" request for 2000 lines is then cut to 1280, while a plain one is
        // refused.
        const int freeLines = int(fb.height) - dd->pbufferTop;
        if (largest) {
            w = std::min(w, int(fb.width));
            h = std::min(h, freeLines);
        }
        // Sizes above the int range turn negative in the conversion and fail here too. A refusal
        // is silent, since the request has no reply, and leaves pbufferTop unchanged.
        if (w <= 0 || h <= 0 || w > int(fb.width) || h > freeLines || dd->pbuffers.count(id) ||
            dd->drawables.count(id))
            return {};
        DrawableGeometry g;
        g.exists = true;
        g.x = 0;
        g.y = dd->pbufferTop;
        g.w = w;
        g.h = h;
        // Nothing can cover a pbuffer, so its clip list is one rectangle over its whole area, in
        // frame buffer lines.
        g.clips.push_back({0, g.y, w, g.y + h});
        dd->pbufferTop += h;
        dd->pbuffers[id] = g;
        return {};
    }
    case KxDestroyPbuffer: {
        const XID id = readWord(req, 4);
        // Both records have to go: the geometry, and the stamp entry if a client ever asked about
        // the pbuffer. Outstanding references do not hold it.
        dd->pbuffers.erase(id);
        untrack(dd, id);
        return {};
    }
    }
    return {};
}

}  // namespace

std::vector<uint8_t> serveRequest(DisplayDriver* dd, int extension, const uint8_t* req, size_t len)
{
    return extension == 0 ? serveDri(dd, req, len) : serveKorvex(dd, req, len);
}

// A window that has vanished also gets a new stamp, because its exists flag changed. It stays in
// the map until a request about it or its last DestroyDrawable removes it.
void refreshDrawables(DisplayDriver* dd)
{
    for (auto& [id, t] : dd->drawables) refreshOne(dd, id, t);
}

// Events serve only as a hint that something moved; their contents are not looked at. The queue is
// emptied first, so a burst of events costs one refresh of the drawables instead of one per event.
void drainEvents(DisplayDriver* dd)
{
    bool any = false;
    while (XPending(dd->own)) {
        XEvent ev;
        XNextEvent(dd->own, &ev);
        any = true;
    }
    if (any) refreshDrawables(dd);
}

}  // namespace kxserver
