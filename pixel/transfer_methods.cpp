// The texture transfers.  Inline, each slice of a box of texels is one
// image packet whose rows follow it in the buffer and run on into later
// buffers as a continuation; by DMA, a frame packet in the buffer names the
// box and the kernel moves the rows between host memory and the adapter.
// Loads and copies from the frame buffer run inside the texture-write
// frame that points the adapter's writes at texture memory.
#include "pixel/transfer_methods.h"

#include "context.h"
#include "core/configuration.h"
#include "core/flush.h"
#include "core/kernel.h"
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

namespace {

constexpr uint32_t kSlackWords = kBufferSlackBytes / 4;
constexpr uint32_t kSyncEnd[2] = {kSyncEndHeader, 0};
constexpr uint32_t kBankSwitch = 0x10000000;
constexpr uint32_t kDmaTransferWords = 17;
constexpr uint32_t kToAdapter = 32, kToHost = 50;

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

// The level's shape as the adapter's texel packets carry it: the border
// flag, log2 of the interior width and height.
uint32_t levelShapeWord(const TextureLevel& l, uint32_t border)
{
    const uint32_t lw = floorLog2(l.width - 2u * l.border[0]), lh = floorLog2(l.height - 2u * l.border[1]);
    return (border ? 0x10000000u : 0u) | lw << 24 | lh << 20;
}
uint32_t levelShapeWord(const TextureLevel& l) { return levelShapeWord(l, l.border[0]); }

// The texture units' format and control words around a read of texture
// memory: all off before, the saved words after.
template <class Sink>
void unitWords(Sink& s, uint32_t control, uint32_t unit0, uint32_t unit1)
{
    put(s, {kSyncBeginHeader, 0, kSyncEndHeader, 0x87, textureControlHeader(0xC0), control,
            unitFormatHeader(0, false), unit0, unitFormatHeader(1, false), unit1});
}

// The read buffer a copy reads, as the read-buffer table of the visual
// names it.
uint32_t readBufferSelectWord(GLContext* gc)
{
    const auto* table = static_cast<const uint32_t*>(gc->pixel.readBufferTable);
    if (!table)
        return 0;
    return table[gc->pixel.readBuffer * 3 + 1 + gc->visual.overlayMode];
}

// Where one box of a level's host texels lies and how the adapter is
// told its place: the words of the load packet or frame after the header.
struct LoadPlan {
    uint32_t B;          // bytes per texel
    uint32_t rowPitch;   // host bytes per row and per slice
    uint32_t slicePitch;
    uint32_t rowBytes;   // bytes of one row of the box
    uint32_t width, height;
    uint32_t placeWord, shapeWord;
    bool own;            // the box lies in the level's own host copy
};

LoadPlan planLoad(const TexLoadRequest& r)
{
    const TextureLevel& l = *r.level;
    const uint16_t* box = r.region;
    LoadPlan p{};
    p.B = uint32_t(r.bitsPerTexel) / 8;
    p.own = r.region == r.levelRegion;
    p.rowPitch = p.B * (p.own ? l.width : r.levelRegion[3]);
    p.slicePitch = p.rowPitch * (p.own ? l.height : r.levelRegion[4]);
    p.width = box[3];
    p.height = box[4];
    p.rowBytes = p.width * p.B;
    p.placeWord = uint32_t(box[0] - l.border[0]) << 16 | uint16_t(box[1] - l.border[1]);
    p.shapeWord = levelShapeWord(l);
    return p;
}

const uint8_t* sliceTexels(const TexLoadRequest& r, const LoadPlan& p, uint32_t i)
{
    const uint16_t* box = r.region;
    if (!p.own)
        return r.level->image + i * p.slicePitch;
    return r.level->image + (box[2] + i) * p.slicePitch + uint32_t(box[1]) * p.rowPitch + uint32_t(box[0]) * p.B;
}

// The slices of a 3-D level alternate between the banks; each bank holds
// every other slice one footprint after the last.  walk(i, origin, field)
// sends slice i of the box.
template <class Walk>
void walkSlices(const TexLoadRequest& r, const LoadPlan& p, Walk walk)
{
    const uint16_t* box = r.region;
    uint32_t origin = r.origin, slice = 0, field = uint32_t(r.dimensions);
    if (r.dimensions == 3) {
        slice = tmSliceFootprint(r.level->width, r.level->height, p.B == 3 ? 4 : p.B).bytes;
        origin += slice * (box[2] / 2u);
        if (box[2] & 1)
            origin ^= kBankSwitch;
        field = 2;
    }
    for (uint32_t i = 0; i < box[5]; ++i) {
        walk(i, origin, field);
        if (r.dimensions == 3) {
            origin ^= kBankSwitch;
            if ((box[2] + i) & 1)
                origin += slice;
        }
    }
}

bool emptyLoad(const TexLoadRequest& r) { return !r.level->image || !r.region[3] || !r.region[4] || !r.region[5]; }

template <class Sink>
int loadTexture(Sink& s, GLContext* gc, const TexLoadRequest& r)
{
    if (emptyLoad(r))
        return 0;
    const LoadPlan p = planLoad(r);
    uint8_t* staging = nullptr;
    if (p.rowBytes != p.rowPitch) {
        staging = static_cast<uint8_t*>(std::malloc(size_t(p.rowBytes) * p.height));
        if (!staging)
            return -1;
    }
    textureWriteSetUp(s);
    walkSlices(r, p, [&](uint32_t i, uint32_t origin, uint32_t field) {
        const uint8_t* first = sliceTexels(r, p, i);
        put(s, {texelLoadHeader(field), origin, p.placeWord, p.shapeWord, p.rowBytes << 11,
                p.width << 16 | p.height});
        if (staging) {
            for (uint32_t y = 0; y < p.height; ++y)
                std::memcpy(staging + y * p.rowBytes, first + y * p.rowPitch, p.rowBytes);
            streamBytes(s, staging, size_t(p.rowBytes) * p.height);
        } else {
            streamBytes(s, first, size_t(p.rowBytes) * p.height);
        }
        put(s, {kSyncEnd[0], kSyncEnd[1]});
        s.submit();
    });
    std::free(staging);
    textureWriteRestore(s, gc);
    s.done();
    return 0;
}

// One client DMA: its command words go into the buffer as the frame packet
// that tells the adapter where the rows go (or come from), and the buffer
// reaches the adapter together with the kernel's transfer of the host
// rows.  The host address is given word-aligned with the bits before the
// first byte as the start bit.
struct HostRows {
    const uint8_t* first;
    uint32_t pitch;    // bytes
    uint32_t rowBits;
    uint32_t rows;
    uint32_t direction;
};

uint32_t startBit(const uint8_t* address) { return uint32_t(reinterpret_cast<uintptr_t>(address) & 3) * 8; }

void dmaTransfer(ContextSink& s, std::initializer_list<uint32_t> frame, const HostRows& host)
{
    put(s, frame);
    uint32_t record[kDmaTransferWords] = {};
    std::copy(frame.begin(), frame.end(), record);
    const uintptr_t address = reinterpret_cast<uintptr_t>(host.first);
    record[10] = uint32_t(frame.size());
    record[11] = uint32_t(address & ~uintptr_t(3));
    record[12] = host.pitch * 8;
    record[13] = startBit(host.first);
    record[14] = host.rowBits;
    record[15] = host.rows;
    record[16] = host.direction;
    s.w = _glUQUpdateFlushPollDMA(s.gc, s.w, record);
}

}  // namespace

int ZarnUQLoadTexture(GLContext* gc, void* request)
{
    ContextSink s(gc);
    return loadTexture(s, gc, *static_cast<const TexLoadRequest*>(request));
}

int ZarnDMALoadTexture(GLContext* gc, void* request)
{
    const TexLoadRequest& r = *static_cast<const TexLoadRequest*>(request);
    if (emptyLoad(r))
        return 0;
    const LoadPlan p = planLoad(r);
    ContextSink s(gc);
    textureWriteSetUp(s);
    walkSlices(r, p, [&](uint32_t i, uint32_t origin, uint32_t field) {
        dmaTransfer(s,
                    {texelLoadFrameHeader(field), origin, p.placeWord, p.shapeWord, p.rowBytes << 11,
                     p.width << 16 | p.height},
                    {sliceTexels(r, p, i), p.rowPitch, p.rowBytes * 8, p.height, kToAdapter});
        put(s, {kDmaEndHeader, 0});
    });
    put(s, {kFlushSyncHeader, 0});
    textureWriteRestore(s, gc);
    s.done();
    return 0;
}

int ZarnDMAReadTexture(GLContext* gc, void* request)
{
    if (GlobalConfiguration.discardRasterStream)
        return 0;
    const TexLoadRequest& r = *static_cast<const TexLoadRequest*>(request);
    const TextureLevel& l = *r.level;
    const uint16_t* box = r.region;
    const uint32_t B = uint32_t(r.bitsPerTexel) / 8, pitch = B * l.width;
    if (!l.image || !box[3] || !box[4])
        return 0;
    const uint32_t hostBytes = pitch * l.height * l.depth;
    if (korvex_VerifyArea(gc->tail.drmFd, l.image, hostBytes, 1) != 0)
        return -1;
    const uint8_t* first = l.image + (uint32_t(box[2]) * l.height + box[1]) * pitch + uint32_t(box[0]) * B;
    ContextSink s(gc);
    const uint32_t* hw = gc->texture.textureHwWords;
    const bool unitsOn = gc->enable.textureEnables != 0;
    if (unitsOn)
        unitWords(s, 0, 0, 0);
    put(s, {kReadBufferSelectHeader, kReadTextureMemory});
    dmaTransfer(s,
                {texelReadHeader(uint32_t(r.dimensions)), r.origin, uint32_t(box[0]) << 16 | box[1],
                 levelShapeWord(l) | box[2], startBit(first) | (pitch * 8) << 8, uint32_t(box[3]) << 16 | box[4]},
                {first, pitch, B * 8 * box[3], box[4], kToHost});
    if (unitsOn)
        unitWords(s, hw[2], hw[0], hw[1]);
    s.submit();
    s.done();
    return 0;
}

int ZarnCopyTexture(GLContext* gc, const TexCopyRequest& c)
{
    ContextSink s(gc);
    put(s, {kReadBufferSelectHeader, readBufferSelectWord(gc)});
    TextureBackEndState& be = gc->texBackEnd;
    if (be.textureSyncPending) {
        put(s, {kSyncBeginHeader, 0, kSyncEndHeader, 0x87});
        be.textureSyncPending &= 1;
    }
    textureWriteSetUp(s);
    const uint32_t shape = levelShapeWord(*c.level, c.border) | uint32_t(c.z);
    for (uint32_t i = 0; i < uint32_t(c.rows); ++i)
        put(s, {textureCopyHeader(uint32_t(c.dimensions)), c.origin, uint32_t(c.x) << 16 | uint16_t(c.y + int(i)),
                shape, uint32_t(c.sourceX) << 16 | uint16_t(-(c.sourceY + int(i))), uint32_t(c.width) << 16 | 1});
    textureWriteRestore(s, gc);
    s.done();
    return 0;
}

int ZarnTMUQLoadTexture(GLContext* gc, void* request)
{
    ManagerSink s(gc);
    return loadTexture(s, gc, *static_cast<const TexLoadRequest*>(request));
}
