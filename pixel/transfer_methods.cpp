// The texture loads through a command queue: each slice of a box of texels
// is one image packet whose rows follow it in the buffer and run on into
// later buffers as a continuation, inside the texture-write frame that
// points the adapter's writes at texture memory.
#include "pixel/transfer_methods.h"

#include "context.h"
#include "core/flush.h"
#include "pixel/pixel_packets.h"
#include "pixel/texmem/tm_services.h"
#include "pixel/texmem/tm_space.h"
#include "pixel/texture_object.h"
#include "pixel/texture_packets.h"
#include "stand_in.h"

#include <algorithm>
#include <bit>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

KX_STAND_IN(pixel) int ZarnUQWriteImage(GLContext*, void*) { return 0; }
KX_STAND_IN(pixel) int ZarnDMAWriteImage(GLContext*, void*) { return 0; }
KX_STAND_IN(pixel) int ZarnDMAReadImage(GLContext*, void*) { return 0; }
KX_STAND_IN(pixel) int ZarnDMAReadTexture(GLContext*, void*) { return 0; }

namespace {

constexpr uint32_t kSlackWords = kBufferSlackBytes / 4;
constexpr uint32_t kSyncEnd[2] = {kSyncEndHeader, 0};
constexpr uint32_t kBankSwitch = 0x10000000;

// Where a load writes: the context's own buffer, or the texture manager's
// queue during a submission.  Both submit full buffers as continuations of
// the packet being written.
struct ContextSink {
    GLContext* gc;
    uint32_t* w;
    bool continued = false;
    explicit ContextSink(GLContext* c) : gc(c), w(c->cmd.writePointer) {}
    ptrdiff_t room() const { return gc->cmd.limit - w; }
    void reserve(uint32_t words)
    {
        if (room() <= ptrdiff_t(words))
            w = _glUQUpdateFlushPoll(gc, w);
    }
    void spill()
    {
        w = _glUQUpdateFlushPollLock(gc, w);
        continued = true;
    }
    void submit()
    {
        w = continued ? _glUQUpdateFlushPollUnlock(gc, w) : _glUQUpdateFlushPoll(gc, w);
        continued = false;
    }
    void done() { gc->cmd.writePointer = w; }
};

struct ManagerSink {
    GLContext* gc;
    TmInfo* tm;
    uint32_t* w;
    explicit ManagerSink(GLContext* c) : gc(c), tm(c->bind.tmInfo), w(tm->tmWritePointer) {}
    ptrdiff_t room() const { return tm->tmEnd - kSlackWords - w; }
    void reserve(uint32_t words)
    {
        if (room() <= ptrdiff_t(words))
            w = TMUQUpdateFlushPoll(gc, w);
    }
    void spill() { w = TMUQUpdateFlushPollLock(gc, w); }
    void submit() { w = TMUQUpdateFlushPoll(gc, w); }
    void done() { tm->tmWritePointer = w; }
};

template <class Sink>
void put(Sink& s, std::initializer_list<uint32_t> words)
{
    s.reserve(uint32_t(words.size()));
    for (uint32_t v : words)
        *s.w++ = v;
}

// The frame that turns the adapter's pixel writes into texel writes, and
// the one that gives the draw buffer back.
template <class Sink>
void textureWriteSetUp(Sink& s)
{
    put(s, {kFragmentWriteHeader, 0x100, kDrawBufferLoadHeader, 0, kSyncBeginHeader, 0, kSyncEndHeader, 0x87,
            kFragmentEnableHeader, 0});
}

template <class Sink>
void textureWriteRestore(Sink& s, GLContext* gc)
{
    const RasterDerivedState& r = gc->rasterDerived;
    put(s, {fragmentWriteRestoreHeader(r.fragmentWriteSelect & 0x18), r.fragmentWriteWord,
            drawBufferRestoreHeader(r.drawBufferSelect26 & 0x78), r.drawBufferRegister26, kSyncBeginHeader, 0,
            kSyncEndHeader, 0x87, kFragmentEnableHeader, r.fragmentEnableWord});
    s.submit();
}

// Bytes into the buffers, whole words at a time; the last word is padded.
template <class Sink>
void streamBytes(Sink& s, const uint8_t* bytes, size_t n)
{
    while (n) {
        if (s.room() <= 1)
            s.spill();
        const size_t words = std::min<size_t>(size_t(s.room() - 1), (n + 3) / 4);
        const size_t take = std::min(n, words * 4);
        s.w[words - 1] = 0;
        std::memcpy(s.w, bytes, take);
        s.w += words;
        bytes += take;
        n -= take;
    }
}

uint32_t floorLog2(uint32_t v) { return v ? uint32_t(std::bit_width(v)) - 1 : 0; }

template <class Sink>
int loadTexture(Sink& s, GLContext* gc, const TexLoadRequest& r)
{
    const TextureLevel& l = *r.level;
    const uint32_t B = uint32_t(r.bitsPerTexel) / 8;
    const uint16_t* box = r.region;
    const bool own = r.region == r.levelRegion;
    const uint32_t hostWidth = own ? l.width : r.levelRegion[3];
    const uint32_t hostHeight = own ? l.height : r.levelRegion[4];
    const uint32_t rowPitch = B * hostWidth, slicePitch = rowPitch * hostHeight;
    const uint32_t border = l.border[0];
    const uint32_t lw = floorLog2(l.width - 2 * border), lh = floorLog2(l.height - 2 * l.border[1]);
    const uint32_t width = box[3], height = box[4];
    if (!l.image || !width || !height || !box[5])
        return 0;
    const uint32_t rowBytes = width * B;
    uint8_t* staging = nullptr;
    if (rowBytes != rowPitch) {
        staging = static_cast<uint8_t*>(std::malloc(size_t(rowBytes) * height));
        if (!staging)
            return -1;
    }
    textureWriteSetUp(s);
    uint32_t origin = r.origin;
    uint32_t slice = 0, field = uint32_t(r.dimensions);
    if (r.dimensions == 3) {
        // Slices alternate between the banks; each bank holds every other
        // slice one footprint after the last.
        slice = tmSliceFootprint(l.width, l.height, B == 3 ? 4 : B).bytes;
        origin += slice * (box[2] / 2u);
        if (box[2] & 1)
            origin ^= kBankSwitch;
        field = 2;
    }
    for (uint32_t i = 0; i < box[5]; ++i) {
        const uint32_t z = box[2] + i;
        const uint8_t* first = own ? l.image + z * slicePitch + uint32_t(box[1]) * rowPitch + uint32_t(box[0]) * B
                                   : l.image + i * slicePitch;
        put(s, {texelLoadHeader(field), origin, uint32_t(box[0] - border) << 16 | uint16_t(box[1] - l.border[1]),
                (border ? 0x10000000u : 0u) | lw << 24 | lh << 20, rowBytes << 11, width << 16 | height});
        if (staging) {
            for (uint32_t y = 0; y < height; ++y)
                std::memcpy(staging + y * rowBytes, first + y * rowPitch, rowBytes);
            streamBytes(s, staging, size_t(rowBytes) * height);
        } else {
            streamBytes(s, first, size_t(rowBytes) * height);
        }
        put(s, {kSyncEnd[0], kSyncEnd[1]});
        s.submit();
        if (r.dimensions == 3) {
            origin ^= kBankSwitch;
            if (z & 1)
                origin += slice;
        }
    }
    std::free(staging);
    textureWriteRestore(s, gc);
    s.done();
    return 0;
}

}  // namespace

int ZarnUQLoadTexture(GLContext* gc, void* request)
{
    ContextSink s(gc);
    return loadTexture(s, gc, *static_cast<const TexLoadRequest*>(request));
}

// Until loads by DMA exist, large levels go inline too: a load must not be
// lost.
KX_STAND_IN(pixel) int ZarnDMALoadTexture(GLContext* gc, void* request)
{
    return ZarnUQLoadTexture(gc, request);
}

int ZarnTMUQLoadTexture(GLContext* gc, void* request)
{
    ManagerSink s(gc);
    return loadTexture(s, gc, *static_cast<const TexLoadRequest*>(request));
}
