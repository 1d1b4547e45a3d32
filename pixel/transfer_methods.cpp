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
#include "core/screen.h"
#include "core/uqueue.h"
#include "pixel/pixel_descriptor.h"
#include "pixel/pixel_ops.h"
#include "pixel/pixel_packets.h"
#include "pixel/pixel_transfer.h"
#include "pixel/tex_formats.h"
#include "state/enable_state.h"
#include "state/primitive_state.h"
#include "state_packets.h"
#include "pixel/texmem/tm_services.h"
#include "pixel/texmem/tm_space.h"
#include "pixel/texture_object.h"
#include "pixel/tex_image.h"
#include "pixel/texture_packets.h"
#include "stand_in.h"

#include <algorithm>
#include <array>
#include <bit>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <vector>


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

// The level's shape as the adapter's texel packets carry it: the border
// flag, log2 of the interior width and height.
uint32_t levelShapeWord(const TextureLevel& l, uint32_t border)
{
    const uint32_t lw = floorLog2(l.width - 2u * l.border[0]), lh = floorLog2(l.height - 2u * l.border[1]);
    return (border ? 0x10000000u : 0u) | lw << 24 | lh << 20;
}
uint32_t levelShapeWord(const TextureLevel& l) { return levelShapeWord(l, l.border[0]); }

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

// The bytes a texel of the level takes in texture memory: its class's
// size, which the texture manager placed the level by.  The host data may
// be narrower (4:2:2 texels are two bytes and become the class's texels
// on the way).
uint32_t memoryTexelBytes(const TextureLevel& l, const LoadPlan& p)
{
    const uint32_t classBytes = l.hwClass < kTexClasses ? TextureHWFormatSizes[l.hwClass] : 0;
    return classBytes ? classBytes : p.B;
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
        slice = ZarnAlignedImageSize(r.level->width, r.level->height, 1, memoryTexelBytes(*r.level, p), nullptr);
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

// The 17-word client DMA record: command words, their count, then the
// host side of the transfer.
struct DmaTransfer {
    uint32_t words[10];
    uint32_t count;
    uint32_t hostAddress, pitchBits, startBit, rowBits, rows, direction;
};
static_assert(sizeof(DmaTransfer) == 17 * 4);
constexpr uint32_t kDmaToAdapter = 32, kDmaToHost = 50;
// The converting transfer's direction bit for 4:2:2 data whose chroma
// comes first (TexDataFormat 13; 12 has Y first).
constexpr uint32_t kDmaChromaFirst = 0x40000000;
constexpr int kYuvChromaFirst = 13;

// The bytes a descriptor's rows span, from its start to the end of its last row.
// The host bytes a DMA of the descriptor's rows spans, in 64 bits: a span
// the address space cannot hold is never handed to the kernel to check.
uint64_t descriptorSpan(const PixelDescriptor& d, int rows)
{
    return uint64_t(uint32_t(rows - 1)) * uint32_t(d.rowStride) + uint32_t(d.rowBytes);
}

bool hostRangeUsable(GLContext* gc, const PixelDescriptor& d, int rows, bool write)
{
    const uint64_t span = descriptorSpan(d, rows);
    return span <= UINT32_MAX && korvex_VerifyArea(gc->tail.drmFd, d.start, uint32_t(span), write ? 1 : 0) == 0;
}

void runDma(ContextSink& s, DmaTransfer& t)
{
    s.w = _glUQUpdateFlushPollDMA(s.gc, s.w, reinterpret_cast<ClientDmaRequest>(&t));
}

// The texture units switched off around a read, and given back after it.
void unitsOff(ContextSink& s, GLContext* gc)
{
    if (!gc->enable.textureEnables)
        return;
    put(s, {kSyncBeginHeader, 0, kSyncEndHeader, kSyncPairEnd, textureControlHeader(0xC0), 0,
            unitFormatHeader(0, false), 0, unitFormatHeader(1, false), 0});
}
void unitsBack(ContextSink& s, GLContext* gc)
{
    if (!gc->enable.textureEnables)
        return;
    const uint32_t* hw = gc->texture.textureHwWords;
    put(s, {kSyncBeginHeader, 0, kSyncEndHeader, kSyncPairEnd, textureControlHeader(0xC0), hw[2],
            unitFormatHeader(0, false), hw[0], unitFormatHeader(1, false), hw[1]});
}

// A DMA transfer closes the visibility mode's open occlusion stream first,
// so that the stream's count stops before the transfer's pixels move.
void occlusionClose(ContextSink& s, GLContext* gc)
{
    uint8_t& active = gc->visibility.occlusionStreamsActive;
    if (!active)
        return;
    active = 0;
    put(s, {kResetHeader, 0, kSyncEndHeader, 0x5F, kResetHeader, 1});
}

// The texture sync a texture write waits for when one is pending; the
// pending mark keeps only its low bit after it.
void textureSync(ContextSink& s, GLContext* gc)
{
    TextureBackEndState& be = gc->texBackEnd;
    if (!be.textureSyncPending)
        return;
    put(s, {kSyncBeginHeader, 0, kSyncEndHeader, 0x87});
    be.textureSyncPending &= 1;
}

// One client DMA of a texture box: the command words describe where the
// rows go (or come from), the kernel moves the host rows with the buffer.
// The host address is given word-aligned with the bits before the first
// byte as the start bit.
struct HostRows {
    const uint8_t* first;
    uint32_t pitch;  // bytes
    uint32_t rowBits;
    uint32_t rows;
    uint32_t direction;
};

uint32_t startBit(const uint8_t* address) { return uint32_t(reinterpret_cast<uintptr_t>(address) & 3) * 8; }

void dmaTransfer(ContextSink& s, std::initializer_list<uint32_t> frame, const HostRows& host)
{
    DmaTransfer t{};
    std::copy(frame.begin(), frame.end(), t.words);
    t.count = uint32_t(frame.size());
    t.hostAddress = uint32_t(reinterpret_cast<uintptr_t>(host.first) & ~uintptr_t(3));
    t.pitchBits = host.pitch * 8;
    t.startBit = startBit(host.first);
    t.rowBits = host.rowBits;
    t.rows = host.rows;
    t.direction = host.direction;
    runDma(s, t);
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
    occlusionClose(s, gc);
    textureWriteSetUp(s);
    walkSlices(r, p, [&](uint32_t i, uint32_t origin, uint32_t field) {
        dmaTransfer(s,
                    {texelLoadFrameHeader(field), origin, p.placeWord, p.shapeWord, p.rowBytes << 11,
                     p.width << 16 | p.height},
                    {sliceTexels(r, p, i), p.rowPitch, p.rowBytes * 8, p.height, kDmaToAdapter});
        put(s, {kDmaEndHeader, 0});
    });
    put(s, {kFlushSyncHeader, 0});
    textureWriteRestore(s, gc);
    s.done();
    return 0;
}

const uint32_t* yuvDmaWords(const GLContext* gc)
{
    const PipeInfo* pipe = gc->bind.pipeInfo;
    const DriScreen* screen = pipe ? pipe->driScreen : nullptr;
    const DevicePrivate* record = screen ? screen->devicePrivate : nullptr;
    if (!record || record->yuvDma[2] < 0x20 || record->yuvDma[3] < 0x20)
        return nullptr;
    return record->yuvDma;
}

bool yuvConvertingLoad(const GLContext* gc, const TextureLevel& level)
{
    return yuvDmaWords(gc) && !level.border[0] && !level.border[1] && !level.border[2];
}

// Each slice goes by one converting transfer: the kernel reads the 4:2:2
// rows and writes the level's texels itself, so the transfer carries no
// frame for the adapter but the box, the display driver's words and the
// level's place and size.
int ZarnYUVLoadTexture(GLContext* gc, void* request)
{
    const TexLoadRequest& r = *static_cast<const TexLoadRequest*>(request);
    const uint32_t* device = yuvDmaWords(gc);
    if (!yuvConvertingLoad(gc, *r.level))
        return -1;
    if (emptyLoad(r))
        return 0;
    const LoadPlan p = planLoad(r);
    const TextureLevel& l = *r.level;
    const uint32_t direction = kDmaConverting | (l.dataFormat == kYuvChromaFirst ? kDmaChromaFirst : 0) | kDmaToAdapter;
    ContextSink s(gc);
    occlusionClose(s, gc);
    textureWriteSetUp(s);
    walkSlices(r, p, [&](uint32_t i, uint32_t origin, uint32_t field) {
        DmaTransfer t{};
        const uint32_t words[9] = {uint32_t(r.region[0] - l.border[0]), uint32_t(r.region[1] - l.border[1]),
                                   p.width, p.height, field, device[0], device[1], device[2], device[3]};
        std::copy(std::begin(words), std::end(words), t.words);
        t.count = 9;
        // Words 11 to 15 of this transfer are the host rows (address and
        // pitch in bytes) and the level (address word, width and height).
        t.hostAddress = uint32_t(reinterpret_cast<uintptr_t>(sliceTexels(r, p, i)));
        t.pitchBits = p.rowPitch;
        t.startBit = origin;
        t.rowBits = uint32_t(l.width);
        t.rows = uint32_t(l.height);
        t.direction = direction;
        runDma(s, t);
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
    occlusionClose(s, gc);
    unitsOff(s, gc);
    put(s, {kReadBufferSelectHeader, kReadTextureMemory});
    dmaTransfer(s,
                {texelReadHeader(uint32_t(r.dimensions)), r.origin, uint32_t(box[0]) << 16 | box[1],
                 levelShapeWord(l) | box[2], startBit(first) | (pitch * 8) << 8, uint32_t(box[3]) << 16 | box[4]},
                {first, pitch, B * 8 * box[3], box[4], kDmaToHost});
    unitsBack(s, gc);
    s.submit();
    s.done();
    return 0;
}

int ZarnCopyTexture(GLContext* gc, const TexCopyRequest& c)
{
    ContextSink s(gc);
    put(s, {kReadBufferSelectHeader, readBufferSelect(gc)});
    textureSync(s, gc);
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

// ---------------------------------------------------------------------------
// Images


namespace {

constexpr int32_t kWindowMin = -0x8000, kWindowMax = 0x7FFF;
constexpr uint32_t kImageSlackBytes = 40;  // a buffer's bytes an inline image leaves to its frame

bool inWindowRange(int32_t v) { return v >= kWindowMin && v <= kWindowMax; }

// The pixel an image's lower-left corner lands on.
struct ImagePlace {
    int32_t x, row;  // row: the negated window row, as the adapter counts rows
};
ImagePlace imagePlace(const float* position)
{
    return {windowFixed(position[0]) >> 10, -(windowFixed(position[1]) >> 10)};
}
void applyDirection(ImagePlace& p, uint32_t flags)
{
    if (flags & kImageRightToLeft)
        p.x -= 1;
    if (flags & kImageTopToBottom)
        p.row += 1;
}
// The last two fixed words of an image: place, and the signed size (rows go
// up the window unless the image runs top to bottom).
uint32_t placeWord(const ImagePlace& p) { return uint32_t(p.x) << 16 | uint16_t(p.row); }
uint32_t sizeWord(int width, int rows, uint32_t flags)
{
    const int w = (flags & kImageRightToLeft) ? -width : width;
    const int r = (flags & kImageTopToBottom) ? rows : -rows;
    return uint32_t(w) << 16 | uint16_t(r);
}

// What the texture units were given, back after an image write.
void unitFormatWords(ContextSink& s, GLContext* gc)
{
    const uint32_t* hw = gc->texture.textureHwWords;
    put(s, {unitFormatHeader(0, false), hw[0], unitFormatHeader(1, false), hw[1]});
}

// Bytes into the buffers as one packet's data, whole words at a time:
// what does not fill a word waits for the next call.
struct ByteStream {
    ContextSink& s;
    uint8_t carry[4] = {};
    size_t held = 0;
    void add(const uint8_t* p, size_t n)
    {
        while (held && n) {
            carry[held++] = *p++;
            --n;
            if (held == 4) {
                streamBytes(s, carry, 4);
                held = 0;
            }
        }
        const size_t whole = n & ~size_t(3);
        streamBytes(s, p, whole);
        for (size_t i = whole; i < n; ++i)
            carry[held++] = p[i];
    }
    void finish()
    {
        if (held)
            streamBytes(s, carry, held);
        held = 0;
    }
};

// Rows of an image back to back as one packet's data; a bitmap stored
// least significant bit first is bit-reversed on the way.
void streamRows(ContextSink& s, const PixelDescriptor& d, int firstRow, int rows, bool reverseBits)
{
    ByteStream out{s};
    std::vector<uint8_t> reversed(reverseBits ? size_t(d.rowBytes) : 0);
    for (int r = 0; r < rows; ++r) {
        const uint8_t* src = d.start + ptrdiff_t(firstRow + r) * d.rowStride;
        if (reverseBits) {
            for (int32_t i = 0; i < d.rowBytes; ++i)
                reversed[size_t(i)] = __glMsbToLsbTable[src[i]];
            src = reversed.data();
        }
        out.add(src, size_t(d.rowBytes));
    }
    out.finish();
}

}  // namespace

int ZarnUQWriteImage(GLContext* gc, void* request)
{
    const ImageWriteRequest& q = *static_cast<const ImageWriteRequest*>(request);
    const PixelDescriptor& d = *q.descriptor;
    ImagePlace p = imagePlace(q.position);
    if (!inWindowRange(p.x) || !inWindowRange(p.row) || q.width <= 0 || q.height <= 0)
        return 0;
    applyDirection(p, q.flags);
    const uint32_t bufferBytes = gc->cmd.bufferDwords * 4;
    const bool lsbBitmap = d.bytesPerPixel == 0 && (d.transferFlags & PT_UNPACK_LSB_FIRST);
    ContextSink s(gc);
    if (!lsbBitmap && uint64_t(q.height) * uint32_t(d.rowStride) < bufferBytes - kImageSlackBytes &&
        d.rowStride >= d.rowBytes && d.rowStride - d.rowBytes < 4) {
        // Small: the rows with their stride, in one packet of a fresh part
        // of the buffer.  The last row ends at its own last byte: the bytes
        // after it are not the image's and may not be readable.  Rows that
        // overlap (a row length below the width) go by rows instead.
        const size_t bytes = size_t(q.height - 1) * uint32_t(d.rowStride) + uint32_t(d.rowBytes);
        const size_t words = (size_t(q.height) * uint32_t(d.rowStride) + 3) / 4;
        s.reserve(uint32_t(2 + 4 + words + 2));
        put(s, {kSyncOpenHeader, 0, kImageWriteHeader, uint32_t(d.bitOffset) | uint32_t(d.rowStride) << 11,
                placeWord(p), sizeWord(q.width, q.height, q.flags)});
        std::fill(s.w + bytes / 4, s.w + words, 0u);
        std::memcpy(s.w, d.start, bytes);
        s.w += words;
        put(s, {kSyncEndHeader, 0});
        s.submit();
        unitFormatWords(s, gc);
    } else if (lsbBitmap || uint32_t(d.rowBytes) >= bufferBytes - kImageSlackBytes) {
        // Rows longer than a buffer: one packet streamed across buffers.
        put(s, {kImageWriteHeader, uint32_t(d.bitOffset) | uint32_t(d.rowBytes) << 11, placeWord(p),
                sizeWord(q.width, q.height, q.flags)});
        streamRows(s, d, 0, q.height, lsbBitmap);
        s.submit();
        put(s, {kSyncEndHeader, 0});
        if (lsbBitmap)
            put(s, {kPixelPlacementHeader, kPlacementRgba8});
    } else {
        // Bands of whole rows, each its own packet in a fresh buffer.
        const int band = int((bufferBytes - kImageSlackBytes) / uint32_t(d.rowBytes));
        for (int first = 0; first < q.height; first += band) {
            const int rows = std::min(band, q.height - first);
            const ImagePlace b{p.x, (q.flags & kImageTopToBottom) ? p.row + first : p.row - first};
            s.submit();
            put(s, {kImageWriteHeader, uint32_t(d.bitOffset) | uint32_t(d.rowBytes) << 11, placeWord(b),
                    sizeWord(q.width, rows, q.flags)});
            streamRows(s, d, first, rows, false);
        }
        s.submit();
        put(s, {kSyncEndHeader, 0});
    }
    s.done();
    return 0;
}

namespace {

// The colour write mask the draw buffer takes: the colour mask in RGBA
// mode, nothing on an overlay visual, else the index mask in two bytes.
uint32_t drawWriteMask(GLContext* gc)
{
    uint32_t m;
    if (gc->visual.rgbaMode)
        m = gc->raster.colorWriteMask;
    else if (gc->visual.overlayMode)
        m = 0;
    else
        m = (gc->raster.indexWriteMask & 0xFF) * 0x0101u;
    return m & gc->rasterDerived.drawBufferWriteEnable;
}

}  // namespace

int ZarnDMAWriteImage(GLContext* gc, void* request)
{
    const ImageWriteRequest& q = *static_cast<const ImageWriteRequest*>(request);
    const PixelDescriptor& d = *q.descriptor;
    ImagePlace p = imagePlace(q.position);
    applyDirection(p, q.flags);
    if (!inWindowRange(p.x) || !inWindowRange(p.row) || q.width <= 0 || q.height <= 0)
        return 0;
    if (!hostRangeUsable(gc, d, q.height, false))
        return 0;
    const uint32_t start = uint32_t(uintptr_t(d.start));
    ContextSink s(gc);
    occlusionClose(s, gc);
    put(s, {kSyncOpenHeader, 0});
    DmaTransfer t{};
    t.words[0] = kImageWriteDmaHeader;
    t.words[1] = uint32_t(d.rowStride) << 11 | (uint32_t(d.bitOffset) + (start & 3) * 8);
    t.words[2] = placeWord(p);
    t.words[3] = sizeWord(q.width, q.height, q.flags);
    t.count = 4;
    t.hostAddress = start & ~3u;
    t.pitchBits = uint32_t(d.rowStride) * 8;
    t.startBit = d.bytesPerPixel == 1 ? (start & 4) * 4 : 0;
    t.rowBits = uint32_t(d.rowBytes) * 8;
    t.rows = uint32_t(q.height);
    t.direction = kDmaToAdapter;
    runDma(s, t);
    put(s, {kImageDmaDoneHeader, 0});
    unitFormatWords(s, gc);
    s.done();
    return 0;
}

int ZarnDMAReadImage(GLContext* gc, void* request)
{
    const ImageReadRequest& q = *static_cast<const ImageReadRequest*>(request);
    const PixelDescriptor& d = *q.descriptor;
    if (q.width <= 0 || q.height <= 0 || !hostRangeUsable(gc, d, q.height, true))
        return 0;
    const RasterDerivedState& r = gc->rasterDerived;
    const uint32_t m0 = r.fragmentWriteSelect, m1 = r.drawBufferSelect26, m2 = r.drawBufferSelect27;
    const uint32_t start = uint32_t(uintptr_t(d.start));
    ContextSink s(gc);
    unitsOff(s, gc);
    // The read frame: every plane writable, no depth or stencil write, the
    // read path's own buffer selects.
    put(s, {kSyncBeginHeader, 0, kSyncEndHeader, 0, kColorWriteMaskHeader, 0xFFFFFFFF,
            fragmentWriteMaskHeader(m0 & 0x18), 0, drawBufferRestoreHeader(m1 & 0x78), 0x100000,
            stateHeader(statereg::EightBitDrawBufferSelect, m2 & 0x60), 0});
    put(s, {kSyncBeginHeader, 0, kSyncEndHeader, kSyncPairEnd, kFragmentEnableHeader, 0});
    occlusionClose(s, gc);
    uint32_t startBit = 0;
    if (d.bytesPerPixel == 1)
        startBit = (start & 3) * 8 | (start & 4) * 4;
    else if (d.bytesPerPixel == 2)
        startBit = (start & 1) << 4;
    DmaTransfer t{};
    t.words[0] = kImageReadDmaHeader;
    t.words[1] = (uint32_t(d.rowStride) * 8) << 8 | startBit;
    t.words[2] = uint32_t(q.x) << 16 | uint16_t(-q.y);
    t.words[3] = uint32_t(q.width) << 16 | uint16_t(-q.height);
    t.count = 4;
    t.hostAddress = start & ~3u;
    t.pitchBits = uint32_t(d.rowStride) * 8;
    t.startBit = startBit;
    t.rowBits = uint32_t(d.rowBytes) * 8;
    t.rows = uint32_t(q.height);
    t.direction = kDmaToHost;
    runDma(s, t);
    put(s, {kSyncBeginHeader, 0, kSyncEndHeader, 0, kColorWriteMaskHeader, drawWriteMask(gc),
            fragmentWriteMaskHeader(m0 & 0x18), r.fragmentWriteWord, drawBufferRestoreHeader(m1 & 0x78),
            r.drawBufferRegister26, stateHeader(statereg::EightBitDrawBufferSelect, m2 & 0x60),
            r.drawBufferRegister27});
    put(s, {kSyncBeginHeader, 0, kSyncEndHeader, kSyncPairEnd, kFragmentEnableHeader, r.fragmentEnableWord,
            kReadPlacementHeader, kPlacementRgba8, kPixelPlacementHeader, kPlacementRgba8});
    unitsBack(s, gc);
    s.done();
    return 0;
}

namespace {

// The read-back's bytes come as the image's rows back to back; they go
// into the descriptor's rows, which may lie further apart.
struct RowSink {
    const PixelDescriptor& d;
    uint32_t row = 0, column = 0;
    static void take(void* arg, const uint8_t* data, uint32_t bytes)
    {
        RowSink& s = *static_cast<RowSink*>(arg);
        const uint32_t rowBytes = uint32_t(s.d.rowBytes);
        while (bytes) {
            const uint32_t n = std::min(bytes, rowBytes - s.column);
            uint8_t* out = const_cast<uint8_t*>(s.d.start) + size_t(s.row) * uint32_t(s.d.rowStride) + s.column;
            std::memcpy(out, data, n);
            data += n;
            bytes -= n;
            s.column += n;
            if (s.column == rowBytes) {
                s.column = 0;
                ++s.row;
            }
        }
    }
};

}  // namespace

int ZarnUQExtractImageData(GLContext* gc, uint32_t size, const PixelDescriptor* descriptor)
{
    if (!descriptor || !size || descriptor->rowBytes <= 0)
        return 0;
    UQueue* queue = gc->cmd.queue;
    PipeInfo* pipe = gc->bind.pipeInfo;
    if (!queue || !pipe)
        return -1;
    QueueMutexHold hold(gc);
    // The read frame goes first, and the buffers come free for the data.
    _glUQUpdateFlush(gc);
    RowSink rows{*descriptor};
    UQ_READ_BACK(pipe, queue, size, &RowSink::take, &rows);
    _glUQPoll(gc);
    uint32_t* w = kxReserveWords(gc, 4);
    for (uint32_t v : {kLoadReadPlacementHeader, kPlacementRgba8, kLoadPlacementHeader, kPlacementRgba8})
        *w++ = v;
    gc->cmd.writePointer = w;
    return 0;
}

int ZarnUQLoadTexturePixels(GLContext* gc, const PixelLoadRequest& q)
{
    const PixelDescriptor& d = *q.descriptor;
    if (q.width <= 0 || q.rows <= 0)
        return 0;
    // The first pixel as a bit address: whole pixels, single bits for a
    // bitmap, after the descriptor's own bit offset.
    const uint32_t pixelBits = d.bytesPerPixel ? uint32_t(d.bytesPerPixel) * 8 : 1;
    const uint64_t firstBit = uint64_t(d.bitOffset) + uint64_t(q.x) * pixelBits;
    const uint8_t* first = d.start + ptrdiff_t(q.y) * d.rowStride + ptrdiff_t(firstBit / 8);
    const uint32_t bit = uint32_t(firstBit % 8);
    const uint32_t rowLength = uint32_t((uint64_t(q.width) * pixelBits + bit + 7) / 8);
    const uint32_t bytes = rowLength * uint32_t(q.rows);
    const bool contiguous = uint32_t(d.rowStride) == rowLength || q.rows == 1;
    const bool dma = contiguous && bytes >= uint32_t(GlobalConfiguration.writeThreshold) &&
                     uintptr_t(first) % 8 == 0;
    if (dma && korvex_VerifyArea(gc->tail.drmFd, first, bytes, 0) != 0)
        return -1;
    ContextSink s(gc);
    textureSync(s, gc);
    textureWriteSetUp(s);
    put(s, {kPixelPlacementHeader, q.placement, kPixelFormatWideHeader, q.format});
    const uint32_t fixed[5] = {q.origin, 0, q.shapeWord, rowLength << 11 | bit,
                               uint32_t(q.width) << 16 | uint32_t(q.rows)};
    if (dma) {
        dmaTransfer(s, {texelLoadFrameHeader(2), fixed[0], fixed[1], fixed[2], fixed[3], fixed[4]},
                    {first, rowLength, rowLength * 8, uint32_t(q.rows), kDmaToAdapter});
        put(s, {kDmaEndHeader, 0});
    } else {
        put(s, {texelLoadHeader(2), fixed[0], fixed[1], fixed[2], fixed[3], fixed[4]});
        ByteStream out{s};
        if (contiguous) {
            out.add(first, bytes);
        } else {
            for (int r = 0; r < q.rows; ++r)
                out.add(first + ptrdiff_t(r) * d.rowStride, rowLength);
        }
        out.finish();
        s.submit();
    }
    put(s, {kPixelPlacementHeader, kPlacementRgba8});
    textureWriteRestore(s, gc);
    s.done();
    return 0;
}
