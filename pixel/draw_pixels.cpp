// The image draws at the raster position: glDrawPixels of every type,
// DrawPixels of a bitmap, and glBitmap.  Each programs the adapter's write
// path (raster attributes, component placement, pixel format, for stencil
// the write masks) and hands the pixels to a write method or a zoom
// routine.  DrawPixels gives the adapter the client's bytes when it can
// take them as they are (the direct draw); otherwise the pixel-transfer
// operations run on the processor first (the converted draw).
#include "proc_functions.h"

#include "context.h"
#include "core/configuration.h"
#include "core/error.h"
#include "core/flush.h"
#include "core/shared_area.h"
#include "core/uqueue.h"
#include "core/xmesa.h"
#include "immediate/current_state.h"
#include "pixel/draw_pixels.h"
#include "pixel/draw_setup.h"
#include "pixel/pixel_descriptor.h"
#include "pixel/pixel_maps.h"
#include "pixel/pixel_ops.h"
#include "pixel/pixel_packets.h"
#include "pixel/pixel_transfer.h"
#include "pixel/pixel_zoom.h"
#include "pixel/texture_packets.h"
#include "pixel/transfer_methods.h"
#include "state/enable_state.h"
#include "state_packets.h"
#include "swgeom/swgeom_state.h"
#include "unpack/depth_bitmap.h"
#include "unpack/index_stencil.h"
#include "unpack/unpack.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kZoomBits = PT_ZOOM_ANY;
constexpr uint32_t kRasterAttributeHeader = header(VertexStreamPacket, 0x8B0, 0x0001);
constexpr uint32_t kRasterDepthHeader = header(kBlockPacket, 0x00C, 0x0003);
constexpr uint32_t kCompareFunctionsHeader = stateHeader(0x021, 0x0010);
constexpr uint32_t kUnitsInUseHeader = stateHeader(0x0A0, 0x0002);
constexpr uint32_t kFragmentControlHeader = header(ControlPacket, 0x200, 0x0004);
constexpr uint32_t kStencilFragmentControlHeader = header(ControlPacket, 0x200, 0x002C);
constexpr uint32_t kBackgroundColorHeader = stateHeader(0x000, 0x00FF);
constexpr uint32_t kPixelFormatAllHeader = stateHeader(statereg::PixelFormat, 0x00FF);
constexpr uint32_t kDepthImageDoneHeader = stateHeader(statereg::PixelFormat, 0x0080);
static_assert(kRasterAttributeHeader == 0xC8B00001 && kRasterDepthHeader == 0x800C0003);
static_assert(kCompareFunctionsHeader == 0xE0210010 && kUnitsInUseHeader == 0xE0A00002);
static_assert(kFragmentControlHeader == 0x12000004 && kStencilFragmentControlHeader == 0x1200002C);
static_assert(kBackgroundColorHeader == 0xE00000FF && kPixelFormatAllHeader == 0xE04000FF);
static_assert(kDepthImageDoneHeader == 0xE0400080);

uint32_t* syncPair(uint32_t* w) { return putSyncPair(w); }

}  // namespace

// The bits returned select what RasterAttributeBlock writes: 0x80 depth, 0x2 fog, 0x1 the
// secondary colour. Colour-index mode has neither textures nor a secondary colour. With lighting
// on, the secondary colour follows the light model and not the enable bit: raster enables of 0x83
// with a zero lightModelColorControl give 0x82.
DrawAttributes drawAttributeEnables(const GLContext* gc)
{
    const uint32_t raster = gc->enable.rasterEnables;
    if (!gc->visual.rgbaMode)
        return {0, raster & 0x82};
    uint32_t e = raster & 0x83;
    if (gc->enable.lightEnables & kLightLighting)
        e = (raster & 0x82) | (gc->light.lightModelColorControl ? 0x1u : 0u);
    return {gc->enable.textureEnables, e};
}

// Writes a block whose length depends on the enables: the content word's slot is skipped and
// filled at the end, when W has gathered a bit for each word. The words follow the order of their
// bits, lowest first. Depth and fog alone give five words (header, content 0xC0008, depth, fog,
// colour); with everything on there are fourteen. The new write pointer is returned, not stored in
// the context.
uint32_t* RasterAttributeBlock(GLContext* gc, uint32_t* w, DrawAttributes a, uint32_t* depthWord)
{
    const SFVertex& v = gc->rasterPos.rasterVertex;
    uint32_t* content = w + 1;
    uint32_t W = 0x80000;
    *w = kRasterAttributeHeader;
    w += 2;
    *depthWord = 0;
    // The depth goes back to the caller too, for TextureUnitFlushSequence, and stays 0 when bit
    // 0x80 is off. A window depth of 0.5 gives 8388607, which is 8388607.5 truncated.
    if (a.enables & 0x80) {
        *depthWord = uint32_t(int32_t(std::trunc(double(v.windowPos[2]) * 16777215.0)));
        *w++ = *depthWord;
        W |= 0x8;
    }
    if (a.textures & 0x7) {
        for (int i = 0; i < 4; ++i)
            *w++ = floatWord(v.texCoords[0][i]);
        W |= 0x3C00;
    }
    if (a.textures & 0x70) {
        for (int i = 0; i < 4; ++i)
            *w++ = floatWord(v.texCoords[1][i]);
        W |= 0x3C000;
    }
    if (a.enables & 0x2) {
        *w++ = floatWord(v.fogFactor + 3120.0f);
        W |= 0x40000;
    }
    *w++ = v.frontColor;
    if (a.enables & 0x1) {
        *w++ = v.frontSecondaryColor;
        W |= 0x100000;
    }
    *content = W;
    return w;
}

// Writes the raster depth packet twice, first with the depth and then with zeros, while the depth
// compare and the fragment controls are set aside; both are then put back from the context. It
// must follow RasterAttributeBlock, which supplies depthWord. With no active unit nothing is
// written.
uint32_t* TextureUnitFlushSequence(GLContext* gc, uint32_t* w, uint32_t depthWord)
{
    const uint32_t units = gc->texBackEnd.activeUnitCount;
    if (units == 0)
        return w;
    w = syncPair(w);
    w = putWords(w, kCompareFunctionsHeader, 0u, kFragmentControlHeader, 0x100u);
    if (units < 2)
        w = putWords(w, kUnitsInUseHeader, 0x10u);
    // Bit 31 is free for the flag, as a depth from 0 to 1 needs the low 24 bits only.
    w = putWords(w, kRasterDepthHeader, depthWord | 0x80000000u, 0u, kRasterDepthHeader, 0u, 0u);
    if (units < 2)
        w = putWords(w, kUnitsInUseHeader, 0u);
    w = syncPair(w);
    // GL's compare functions are numbered from 0x200, so the subtraction leaves 0 to 7: GL_LESS,
    // 0x201, becomes 0x00010000.
    w = putWords(w, kCompareFunctionsHeader, uint32_t(gc->raster.depthFunc - 0x200) << 16, kFragmentControlHeader,
                 gc->rasterDerived.fragmentEnableWord);
    return putWords(w, unitFormatHeader(0, false), 0u, unitFormatHeader(1, false), 0u);
}

uint32_t* writeTextureSync(GLContext* gc, uint32_t* w)
{
    if (!gc->texBackEnd.textureSyncPending)
        return w;
    // Bit 0 outlives the sync: a value of 2 becomes 0 and gets one sync, while 3 becomes 1 and
    // brings another sync at the next call.
    gc->texBackEnd.textureSyncPending &= 1;
    return syncPair(w);
}

uint32_t* writeStencilPlanesOnly(GLContext* gc, uint32_t* w)
{
    // The context's record is read here but not changed. The masks 0x18, 0x78 and 0x60 must match
    // those in StencilWriteRestore, or a register changed here would not be put back.
    const RasterDerivedState& r = gc->rasterDerived;
    w = syncPair(w);
    return putWords(w, kStencilFragmentControlHeader, 0u, fragmentWriteMaskHeader(r.fragmentWriteSelect & 0x18),
                    0x10000u, drawBufferRestoreHeader(r.drawBufferSelect26 & 0x78), 0u,
                    stateHeader(statereg::EightBitDrawBufferSelect, r.drawBufferSelect27 & 0x60), 0u);
}

uint32_t* StencilWriteSetup(GLContext* gc, uint32_t* w, uint32_t* savedControl)
{
    const RasterDerivedState& r = gc->rasterDerived;
    w = writeStencilPlanesOnly(gc, w);
    w = writeTextureSync(gc, w);
    *savedControl = r.fragmentEnableWord;
    // Clears the bits 0x00101100 in the context's copy, so words built from it during the draw go
    // without them. The old word is in savedControl, and a return without StencilWriteRestore
    // would lose those bits.
    gc->rasterDerived.fragmentEnableWord &= 0xFFEFEEFFu;
    return w;
}

uint32_t* StencilWriteRestore(GLContext* gc, uint32_t* w, uint32_t savedControl)
{
    RasterDerivedState& r = gc->rasterDerived;
    // The context's word goes back first, because the packet below is built from it.
    r.fragmentEnableWord = savedControl;
    const DrawBufferEntry& e = r.drawBufferEntries[r.drawBuffer < 14 ? r.drawBuffer : 0];
    w = syncPair(w);
    return putWords(w, kStencilFragmentControlHeader, r.fragmentEnableWord,
                    fragmentWriteMaskHeader(r.fragmentWriteSelect & 0x18), r.fragmentWriteWord,
                    drawBufferRestoreHeader(r.drawBufferSelect26 & 0x78), e.register26,
                    stateHeader(statereg::EightBitDrawBufferSelect, r.drawBufferSelect27 & 0x60), e.register27);
}

namespace {

// The device mutex of a draw with raster attributes: held from the
// attribute block until the image is written, so that no other client's
// commands come between them.
struct DrawMutex {
    GLContext* gc;
    bool held = false;
    void take()
    {
        // A second call does nothing, so the mutex is grabbed once and released once. Without a
        // pipe there is no mutex to grab, and held stays false.
        if (!held && gc->bind.pipeInfo) {
            UQ_GRAB_MUTEX(gc->bind.pipeInfo, 1);
            held = true;
        }
    }
    ~DrawMutex()
    {
        if (held)
            UQ_RELEASE_MUTEX(gc->bind.pipeInfo);
    }
};

// Blocks 1 to 4 of every colour, index and depth draw.
uint32_t* writeDrawPreamble(GLContext* gc, uint32_t* w, DrawMutex& mutex, bool alwaysAttributes)
{
    const DrawAttributes a = drawAttributeEnables(gc);
    // With no attributes to send, the mutex and the flush sequence are skipped and only the
    // texture sync may be written. Depth draws pass alwaysAttributes, since their pixels take
    // their colour from the attribute block.
    if (a.textures || a.enables || alwaysAttributes) {
        mutex.take();
        uint32_t depthWord = 0;
        w = RasterAttributeBlock(gc, w, a, &depthWord);
        w = TextureUnitFlushSequence(gc, w, depthWord);
    }
    return writeTextureSync(gc, w);
}

struct FreeWith {
    GLContext* gc;
    void operator()(void* p) const { _glFree(gc, p); }
};

float* rasterPosition(GLContext* gc) { return gc->rasterPos.rasterVertex.windowPos; }

// The write method a draw of n bytes takes.
TransferMethod writeMethod(const PixelDescriptor& d, int height)
{
    const GlobalConfigurationRecord& c = GlobalConfiguration;
    const uint32_t n = uint32_t(d.rowBytes) * uint32_t(height);
    // The large method needs both the size and a start aligned to 8 bytes: a big image at an
    // address ending in 4 takes the small one. A method left null falls back to ZarnUQWriteImage.
    TransferMethod m = n >= uint32_t(c.writeThreshold) && uintptr_t(d.start) % 8 == 0 ? c.writeLarge : c.writeSmall;
    return m ? m : ZarnUQWriteImage;
}

// The flags of a zoomed write: the negative zooms turn the image round.
uint32_t zoomDirection(uint32_t flags) { return flags & 0x3; }

void writeImage(GLContext* gc, int width, int height, const PixelDescriptor& d, uint32_t flags, bool zoom)
{
    if (zoom) {
        ZarnSWZoomImage(gc, rasterPosition(gc), width, height, &d, flags);
        return;
    }
    ImageWriteRequest q{rasterPosition(gc), width, height, &d, 0};
    writeMethod(d, height)(gc, &q);
}

}  // namespace

namespace {

// The outputs of one zoomed axis whose pixels lie inside the drawable's
// extent: output c lands on pixel first + c, or first - 1 - c when the
// axis is mirrored.
struct VisibleAxis {
    uint32_t from, count;
};
VisibleAxis visibleAxis(int32_t first, bool mirrored, uint32_t outputs, int64_t extent)
{
    // On an extent of 100, 20 outputs from first = -5 keep outputs 5 to 19, so {5, 15}. Mirrored
    // from first = 110, output c lands on 109 - c, and lo = 10 skips the ten beyond the edge. The
    // sums are 64-bit because the extent may be INT32_MAX and first negative.
    int64_t lo = mirrored ? int64_t(first) - extent : -int64_t(first);
    int64_t hi = mirrored ? int64_t(first) : extent - first;
    lo = std::max<int64_t>(lo, 0);
    hi = std::min<int64_t>(hi, outputs);
    return hi > lo ? VisibleAxis{uint32_t(lo), uint32_t(hi - lo)} : VisibleAxis{0, 0};
}

}  // namespace

void ZarnSWZoomImage(GLContext* gc, const float* position, int width, int height, const PixelDescriptor* d,
                     uint32_t flags)
{
    // The zoomed sizes in gc->pixelMaps are read below, so they have to be validated for this
    // image and position first.
    ZarnValidateZoomHW(gc, width, height, position[0], position[1]);
    const PixelMapState& z = gc->pixelMaps;
    // Only the part inside the drawable is made: a large zoom of a small
    // image covers far more pixels than the window has (or memory holds).
    const int32_t px = windowFixed(position[0]) >> 10, py = windowFixed(position[1]) >> 10;
    const PipeInfo* pipe = gc->bind.pipeInfo;
    const int64_t W = pipe ? pipe->width : INT32_MAX, H = pipe ? pipe->height : INT32_MAX;
    const bool mirrorX = flags & PT_ZOOM_X_NEGATIVE, mirrorY = flags & PT_ZOOM_Y_NEGATIVE;
    const VisibleAxis vx = visibleAxis(px, mirrorX, z.zoomedWidth, W);
    const VisibleAxis vy = visibleAxis(py, mirrorY, z.zoomedHeight, H);
    if (!vx.count || !vy.count)
        return;
    const uint32_t rowBytes = zoomedRowBytes(vx.count, d->bytesPerPixel);
    const uint64_t bytes = uint64_t(rowBytes) * vy.count;
    // The allocator takes a 32-bit size; a larger product would wrap to a small buffer that
    // zoomImage would then overrun.
    if (bytes > UINT32_MAX) {
        _glSetError(gc, GL_OUT_OF_MEMORY);
        return;
    }
    std::unique_ptr<uint8_t, FreeWith> out(static_cast<uint8_t*>(_glMalloc(gc, uint32_t(bytes))), FreeWith{gc});
    if (!out || !zoomImage(gc, width, height, d, ZoomWindow{vx.from, vy.from, vx.count, vy.count}, out.get()))
        return;
    // A copy is changed, so the caller's descriptor still describes the unzoomed image. The pixels
    // belong to out and must last until ZarnUQWriteImage returns.
    PixelDescriptor zoomed = *d;
    zoomed.start = out.get();
    zoomed.rowBytes = zoomed.rowStride = int32_t(rowBytes);
    zoomed.imageStride = int32_t(bytes);
    zoomed.bitOffset = 0;
    // The zoom packs a bitmap's output from the lowest bit of each byte.
    if (d->bytesPerPixel == 0)
        zoomed.transferFlags |= PT_UNPACK_LSB_FIRST;
    // The part's first pixel, as a whole pixel the write places as it is.
    const float place[2] = {float(mirrorX ? px - int32_t(vx.from) : px + int32_t(vx.from)),
                            float(mirrorY ? py - int32_t(vy.from) : py + int32_t(vy.from))};
    // place counts from the first visible output: mirrored from px 110 with vx.from 10 it is 100,
    // and the image runs left from pixel 99. The direction bits tell the write to turn the image
    // round.
    ImageWriteRequest q{place, int(vx.count), int(vy.count), &zoomed, zoomDirection(flags)};
    ZarnUQWriteImage(gc, &q);
}

// A bitmap needs no routine of its own, because ZarnSWZoomImage knows one by its bytesPerPixel of
// 0.
void ZarnSWZoomBitmapImage(GLContext* gc, const float* position, int width, int height, const PixelDescriptor* d,
                           uint32_t flags)
{
    ZarnSWZoomImage(gc, position, width, height, d, flags);
}

// Settles first whether the client's bytes can go out as they are. If not, a converted copy is
// made and f, t and d are rewritten to describe it, so the later code can treat the image like a
// client's. Each kind of image then reserves room, writes its setup, stores the write pointer and
// sends the pixels; stencil and depth images also need words after the pixels.
void RenDrawPixels(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels,
                   RasterVertex*)
{
    pixelValidate(gc);
    int f = pixelFormatIndex(format);
    int t = pixelTypeIndex(type);
    PixelDescriptor d;
    ComputeUnpack2D(gc, width, height, f, t, &d, pixels);
    const uint32_t F = gc->pixel.pixelTransferFlags | 0x800000;
    // drawIsDirect is given the addresses of width and height, so the empty test comes after it
    // and sees the values it leaves.
    bool direct = drawIsDirect(f, t, F, &width, &height, d.rowStride);
    if (width <= 0 || height <= 0)
        return;
    // The zoom texture holds RGBA8 texels: a colour image of other pixels
    // that goes through it is converted to them first.
    const bool throughZoomTexture = (F & kZoomBits) || gc->raster.pixelFilterHint == GL_NICEST;
    if (direct && throughZoomTexture && f >= PF_RED && f <= PF_BGRA && !(f == PF_RGBA && t == PT_UNSIGNED_BYTE))
        direct = false;

    std::unique_ptr<uint8_t, FreeWith> converted(nullptr, FreeWith{gc});
    if (!direct) {
        // Four bytes a pixel is the largest of the converted forms; 16-bit indices and stencil
        // bytes use less. The buffer lives until the function returns, past the write that reads
        // it.
        converted.reset(static_cast<uint8_t*>(_glMalloc(gc, uint32_t(width) * uint32_t(height) * 4)));
        if (!converted)
            return;
        const PixelStoreState* store = gc->pixel.activePixelStore ? gc->pixel.activePixelStore : &gc->pixel.pixelStore;
        const bool swap = store->unpackSwapBytes != 0;
        uint8_t* out = converted.get();
        int bytes = 4;
        if (f == PF_COLOR_INDEX && gc->visual.rgbaMode) {
            unpackRGBTable[unpackSlot(t, swap)](gc, width, height, d.start, reinterpret_cast<uint32_t*>(out),
                                                PF_COLOR_INDEX, 0, width, &d);
            f = PF_RGBA;
        } else if (f == PF_COLOR_INDEX) {
            UnpackPixI88(gc, width, height, d.start, reinterpret_cast<uint16_t*>(out), t, width, &d);
            bytes = 2;
            t = PT_UNSIGNED_SHORT;
        } else if (f == PF_STENCIL_INDEX) {
            UnpackPixS80(gc, width, height, d.start, out, t, &d);
            bytes = 1;
            t = PT_UNSIGNED_BYTE;
        } else if (f == PF_DEPTH_COMPONENT) {
            UnpackPixDepth(gc, width, height, d.start, reinterpret_cast<uint32_t*>(out), t, &d);
            t = PT_UNSIGNED_INT;
        } else {
            const bool fourComponents = f == PF_RGBA || f == PF_LUMINANCE_ALPHA || f == PF_ABGR || f == PF_BGRA;
            // Formats with four components fill each lane themselves; the others need a base pixel
            // for the lanes they lack.
            const uint32_t base = fourComponents ? 0 : ZarnValidateBasePixel(gc, f, &d);
            unpackRGBTable[unpackSlot(t, swap)](gc, width, height, d.start, reinterpret_cast<uint32_t*>(out), f,
                                                base, width, &d);
            f = PF_RGBA;
        }
        if (f == PF_RGBA)
            t = PT_UNSIGNED_BYTE;
        // The new rows are packed without gaps, whatever the client's store modes were: an RGBA
        // image 100 pixels wide has rowBytes and rowStride 400.
        d.bytesPerPixel = bytes;
        d.start = out;
        d.rowBytes = d.rowStride = width * bytes;
        d.imageStride = 0;
        d.bitOffset = 0;
    }

    const bool zoom = (F & kZoomBits) != 0;
    // Declared outside the branches so that its destructor runs after the image is written, on
    // each return below.
    DrawMutex mutex{gc};
    if (f == PF_STENCIL_INDEX) {
        uint32_t saved = 0;
        uint32_t* w = pixelRoom(gc, 0x50);
        w = StencilWriteSetup(gc, w, &saved);
        w = putWords(w, kPixelPlacementHeader, DrawPlacementWords[PF_STENCIL_INDEX][t / 2], kPixelFormatWideHeader,
                     uint32_t(d.bytesPerPixel * 8) | 0x3F00u);
        // The write pointer is stored before writeImage, which adds commands of its own; w is
        // stale afterwards, so the restore asks pixelRoom for a new one.
        gc->cmd.writePointer = w;
        writeImage(gc, width, height, d, F, zoom);
        w = pixelRoom(gc, 0x30);
        gc->cmd.writePointer = StencilWriteRestore(gc, w, saved);
        return;
    }
    if (f == PF_COLOR_INDEX) {
        uint32_t* w = pixelRoom(gc, 0xF8);
        w = writeDrawPreamble(gc, w, mutex, false);
        if (direct) {
            w = putWords(w, kPixelPlacementHeader, DrawPlacementWords[PF_COLOR_INDEX][t / 2], kCurrentColorHeader, 0u);
            gc->current.colorTag |= 0x08;
        } else {
            w = putWords(w, kPixelPlacementHeader, 0x00000747u);
        }
        // A direct image of one-byte indices gets 0x3E08 here, a converted one of 16-bit indices
        // 0x3F10.
        w = putWords(w, kPixelFormatWideHeader, uint32_t(d.bytesPerPixel * 8) | (direct ? 0x3E00u : 0x3F00u));
        gc->cmd.writePointer = w;
        writeImage(gc, width, height, d, F, zoom);
        return;
    }
    if (f == PF_DEPTH_COMPONENT) {
        uint32_t* w = pixelRoom(gc, 0xCC);
        w = writeDrawPreamble(gc, w, mutex, true);
        // Type codes share a placement word in pairs, hence t / 2; for an unpacked image t is
        // already the converted type.
        const uint32_t placement = gc->visual.rgbaMode ? DrawPlacementWords[PF_DEPTH_COMPONENT][t / 2]
                                                       : DepthPlacementWordsCI[t / 2];
        w = putWords(w, kPixelPlacementHeader, placement, kPixelFormatWideHeader,
                     uint32_t(d.bytesPerPixel * 8) | 0x10003F00u);
        gc->cmd.writePointer = w;
        writeImage(gc, width, height, d, F, zoom);
        // A depth image is closed with a zero under this header, as RenCopyPixels does after a
        // depth copy by rows.
        gc->cmd.writePointer = putWords(pixelRoom(gc, 8), kDepthImageDoneHeader, 0u);
        return;
    }

    uint32_t* w = pixelRoom(gc, 0xE0);
    w = writeDrawPreamble(gc, w, mutex, false);
    // These defaults fit the converted image, RGBA bytes with a format word of 0x3F20; the direct
    // road replaces both.
    uint32_t placement = DrawPlacementWords[PF_RGBA][0];  // RGBA, UNSIGNED_BYTE
    uint32_t D = 4 * 8 | 0x3F00u;
    if (direct) {
        placement = drawColorPlacement(f, t);
        w = putWords(w, kPixelPlacementHeader, placement);
        // The current colour itself is loaded here, so bit 0x08 can be cleared: the register and
        // the context agree again.
        if (!(gc->enable.lightEnables & kLightLighting)) {
            w = putWords(w, kCurrentColorHeader, currentColorWord(gc->current.colorTag, gc->current.color));
            gc->current.colorTag &= ~0x08u;
        }
        const XMesaBuffer* buffer = gc->bind.pipeInfo ? gc->bind.pipeInfo->buffer : nullptr;
        if (buffer)
            ValidateDrawableInfo(gc->bind.pipeInfo);
        // The drawable is validated before buffer->x is read, so the odd-column test works from
        // the refreshed origin.
        D = drawFormatWord(f, d.bytesPerPixel, firstPixelOddColumn(buffer ? buffer->x : 0, rasterPosition(gc)[0]));
    } else {
        w = putWords(w, kPixelPlacementHeader, placement);
    }
    w = putWords(w, kPixelFormatWideHeader, D);
    gc->cmd.writePointer = w;
    // A zoomed colour image takes the first branch, so writeImage is told not to zoom.
    if (throughZoomTexture)
        ZarnScaleFilterImage(gc, rasterPosition(gc), width, height, &d, F, f, placement, D);
    else
        writeImage(gc, width, height, d, F, false);
}

namespace {

// The two values a bitmap's 0 and 1 bits stand for, through a two-pixel
// descriptor of the bytes 0 and 1.
PixelDescriptor twoPixels(const uint8_t* bytes, uint32_t flags)
{
    return {1, bytes, 2, 2, 0, 0, flags, nullptr};
}

}  // namespace

// Draws a bitmap by working out just two values: the transfer operations run on the pixels 0 and
// 1, and the results go to the background and current-colour registers for the adapter to choose
// between by each bit. The bits themselves are not converted. Formats other than stencil and
// colour index draw nothing.
void RenDrawPixelsBitmap(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum, const GLvoid* pixels,
                         RasterVertex*)
{
    pixelValidate(gc);
    const int f = pixelFormatIndex(format);
    PixelDescriptor d;
    ComputeUnpack2DBitmap(gc, width, height, f, PT_BITMAP, &d, pixels);
    const uint32_t F = gc->pixel.pixelTransferFlags;
    static const uint8_t kBits[2] = {0, 1};
    const PixelDescriptor two = twoPixels(kBits, F);
    const bool zoom = (F & kZoomBits) != 0;
    if (f == PF_STENCIL_INDEX) {
        uint8_t s[2] = {};
        UnpackPixS80(gc, 2, 1, kBits, s, PT_UNSIGNED_BYTE, &two);
        uint32_t saved = 0;
        uint32_t* w = pixelRoom(gc, 0x60);
        w = StencilWriteSetup(gc, w, &saved);
        // The stencil value sits in the top byte, above the 24 depth bits: a 1 bit mapped to 5
        // loads 0x05000000.
        w = putWords(w, kPixelFormatAllHeader, 0xF01u, kBackgroundColorHeader, uint32_t(s[0]) << 24,
                     kCurrentColorHeader, uint32_t(s[1]) << 24);
        gc->current.colorTag |= 0x08;
        gc->cmd.writePointer = w;
        if (zoom) {
            ZarnSWZoomBitmapImage(gc, rasterPosition(gc), width, height, &d, F);
        } else {
            ImageWriteRequest q{rasterPosition(gc), width, height, &d, 0};
            ZarnUQWriteImage(gc, &q);
        }
        gc->cmd.writePointer = StencilWriteRestore(gc, pixelRoom(gc, 0x30), saved);
        return;
    }
    if (f != PF_COLOR_INDEX)
        return;
    uint32_t c[2] = {};
    bool filtered = false;
    if (gc->visual.rgbaMode) {
        uint32_t rgba[2] = {};
        unpackRGBTable[unpackSlot(PT_UNSIGNED_BYTE, false)](gc, 2, 1, kBits, rgba, PF_COLOR_INDEX, 0, 2, &two);
        // Exchanges red and blue, from RGBA8 with red low to 0xAARRGGBB: opaque red 0xFF0000FF
        // becomes 0xFFFF0000.
        for (int i = 0; i < 2; ++i)
            c[i] = (rgba[i] & 0xFF00FF00u) | (rgba[i] & 0xFF) << 16 | (rgba[i] >> 16 & 0xFF);
        filtered = gc->raster.pixelFilterHint == GL_NICEST;
    } else {
        uint16_t idx[2] = {};
        UnpackPixI88(gc, 2, 1, kBits, idx, PT_UNSIGNED_BYTE, 2, &two);
        c[0] = idx[0];
        c[1] = idx[1];
    }
    DrawMutex mutex{gc};
    uint32_t* w = pixelRoom(gc, 0xDC);
    w = writeDrawPreamble(gc, w, mutex, false);
    // The 1 bits take the current-colour register and the 0 bits the background. The first now
    // holds c[1] and not the context's current colour, so bit 0x08 is set.
    w = putWords(w, kPixelFormatAllHeader, 0xF01u, kCurrentColorHeader, c[1], kBackgroundColorHeader, c[0]);
    gc->current.colorTag |= 0x08;
    gc->cmd.writePointer = w;
    if (!zoom && !filtered) {
        ImageWriteRequest q{rasterPosition(gc), width, height, &d, 0};
        ZarnUQWriteImage(gc, &q);
    } else {
        ZarnScaleFilterImage(gc, rasterPosition(gc), width, height, &d, F, PF_COLOR_INDEX, kPlacementRgba8, 0xF01);
    }
}

// Draws the 1 bits in the raster position's colour. place is a copy, shifted by the bitmap's
// origin, so the raster position itself is not changed here. The zoom and transfer flags are not
// consulted, in keeping with glBitmap.
void RenBitmap(GLContext* gc, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, const GLubyte* bitmap,
               RasterVertex*)
{
    if (width <= 0 || height <= 0)
        return;
    const SFVertex& v = gc->rasterPos.rasterVertex;
    float place[4] = {v.windowPos[0], v.windowPos[1], v.windowPos[2], v.windowPos[3]};
    bitmapImagePosition(v.windowPos[0], v.windowPos[1], xorig, yorig, &place[0], &place[1]);
    pixelValidate(gc);
    PixelDescriptor d;
    ComputeUnpack2DBitmap(gc, width, height, PF_COLOR_INDEX, PT_BITMAP, &d, bitmap);
    DrawMutex mutex{gc};
    uint32_t* w = pixelRoom(gc, 0xE4);
    w = writeDrawPreamble(gc, w, mutex, false);
    w = putWords(w, kPixelFormatAllHeader, 0x13F01u, kCurrentColorHeader, v.frontColor, kReadPlacementHeader,
                 kPlacementRgba8, kPixelPlacementHeader, kPlacementRgba8);
    gc->current.colorTag |= 0x08;
    gc->cmd.writePointer = w;
    ImageWriteRequest q{place, width, height, &d, 0};
    ZarnUQWriteImage(gc, &q);
}
