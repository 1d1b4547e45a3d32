// glCopyPixels and the colour-table copies: frame-buffer rectangles moved
// by the adapter's blits when no pixel operation has to act on them, and
// through host memory (a raw read, then a draw or an unpack) otherwise.
#include "proc_functions.h"

#include "context.h"
#include "core/error.h"
#include "core/flush.h"
#include "core/shared_area.h"
#include "core/uqueue.h"
#include "pixel/color_tables.h"
#include "pixel/copy_pixels.h"
#include "pixel/draw_pixels.h"
#include "pixel/pixel_descriptor.h"
#include "pixel/pixel_ops.h"
#include "pixel/pixel_packets.h"
#include "pixel/texture_packets.h"
#include "state/enable_state.h"
#include "state_packets.h"
#include "swgeom/swgeom_state.h"
#include "unpack/unpack.h"

#include <memory>
#include <vector>

namespace {

// The blit packet keeps coordinates in 16-bit two's-complement fields, so a value outside this
// range would wrap to another place.
constexpr int32_t kCoordinateMin = -32768, kCoordinateMax = 32767;
constexpr uint32_t kDepthStencilBuffer = 5;
constexpr uint32_t kCopyFormatHeader = stateHeader(statereg::PixelFormat, 0x00A4);
constexpr uint32_t kCopyClosingHeader = stateHeader(statereg::PixelFormat, 0x0020);
constexpr uint32_t kDepthCopyClosingHeader = stateHeader(statereg::PixelFormat, 0x00A0);
constexpr uint32_t kDepthImageDoneHeader = stateHeader(statereg::PixelFormat, 0x0080);
constexpr uint32_t kCopyClosingWord = 0x800000;
static_assert(kCopyFormatHeader == 0xE04000A4 && kCopyClosingHeader == 0xE0400020);
static_assert(kDepthCopyClosingHeader == 0xE04000A0);

bool inCoordinateRange(int32_t v) { return v >= kCoordinateMin && v <= kCoordinateMax; }

struct FreeWith {
    GLContext* gc;
    void operator()(void* p) const { _glFree(gc, p); }
};

// The blits of a hardware copy under the format word: one packet for
// disjoint rectangles, closed by closingHeader; one per row for
// overlapping ones, without a closing word.  Reports whether they overlapped.
bool writeBlits(GLContext* gc, const CopyRect& c, uint32_t format, uint32_t closingHeader)
{
    // planCopyBlits writes up to one entry a row, and blits[0] is read below, so the height must
    // be at least 1; RenCopyPixels has returned on empty rectangles by then.
    std::vector<BlitWords> blits(static_cast<size_t>(c.height));
    bool overlapping = false;
    const int n = planCopyBlits(c.x, c.y, c.dx, c.dy, c.width, c.height, blits.data(), &overlapping);
    uint32_t* w = gc->cmd.writePointer;
    if (!overlapping) {
        const BlitWords& b = blits[0];
        w = putWords(w, kCopyFormatHeader, format | 0x800000u, kBlitRectHeader, b.source, b.destination, b.size,
                     closingHeader, kCopyClosingWord);
        gc->cmd.writePointer = w;
        return false;
    }
    w = putWords(w, kCopyFormatHeader, format);
    // The pointer is stored before pixelRoom is called, so the format words count as used. Each
    // row then claims room for its own four words, since thousands of rows would not fit the
    // caller's reservation.
    gc->cmd.writePointer = w;
    for (int i = 0; i < n; ++i) {
        w = pixelRoom(gc, 16);
        gc->cmd.writePointer = putWords(w, kBlitRectHeader, blits[size_t(i)].source, blits[size_t(i)].destination,
                                        blits[size_t(i)].size);
    }
    return true;
}

// Submit the copy and wait for it, then claim a fresh buffer.
void finishCopy(GLContext* gc)
{
    _glUQUpdateFlush(gc);
    _glUQPoll(gc);
}

struct HostRoad {
    GLenum format, type;
    int bytesPerPixel;
};
HostRoad hostRoad(GLContext* gc, GLenum type)
{
    switch (type) {
    case GL_STENCIL: return {GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 1};
    case GL_DEPTH: return {GL_DEPTH_COMPONENT, GL_FLOAT, 4};
    default:
        return gc->visual.rgbaMode ? HostRoad{GL_RGBA, GL_UNSIGNED_BYTE, 4} : HostRoad{GL_COLOR_INDEX, GL_UNSIGNED_BYTE, 1};
    }
}

}  // namespace

void RenCopyPixels(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum type, RasterVertex* rv)
{
    pixelValidate(gc);
    const uint32_t F = gc->pixel.pixelTransferFlags;
    const float* pos = gc->rasterPos.rasterVertex.windowPos;
    const int32_t dx = copyDestination(pos[0]), dy = copyDestination(pos[1]);
    // dy is tested negated because the packet counts rows downward: 32768 passes as -32768, and
    // -32768 fails.
    if (!inCoordinateRange(dx) || !inCoordinateRange(-dy) || !inCoordinateRange(x) || !inCoordinateRange(y))
        return;
    // The cut also bounds the host buffer: 4000 x 4000 x 4 bytes is 64,000,000, which fits the
    // 32-bit size passed to _glMalloc.
    width = std::min(width, 4000);
    height = std::min(height, 4000);
    if (width <= 0 || height <= 0)
        return;
    const bool rgba = gc->visual.rgbaMode;

    if (copyThroughHost(type, F, gc->enable.textureEnables, gc->raster.pixelFilterHint, rgba)) {
        const HostRoad r = hostRoad(gc, type);
        std::unique_ptr<uint8_t, FreeWith> buffer(
            static_cast<uint8_t*>(_glMalloc(gc, uint32_t(width) * uint32_t(height) * uint32_t(r.bytesPerPixel))),
            FreeWith{gc});
        if (!buffer)
            return;
        // The read must leave the pixels raw, and readDone has to end it before the draw:
        // RenDrawPixels applies the transfer operations, and they must act once only.
        RawReadScope raw(gc);
        RenReadPixels(gc, x, y, width, height, r.format, r.type, buffer.get());
        raw.readDone();
        RenDrawPixels(gc, width, height, r.format, r.type, buffer.get(), rv);
        return;
    }

    // The adapter's blits must stay inside the frame buffer, and GL writes
    // only the window's pixels: the hardware copies move the part whose
    // source and destination both lie in the window.
    CopyRect c{x, y, dx, dy, width, height};
    // The clip changes c in place, so the packets below take their rectangle from c and not from
    // the arguments. Without a pipe there is no window size to clip to.
    if (const PipeInfo* pipe = gc->bind.pipeInfo; pipe && !clipCopyToWindow(c, pipe->width, pipe->height))
        return;
    const RasterDerivedState& rd = gc->rasterDerived;
    if (type == GL_STENCIL) {
        uint32_t* w = pixelRoom(gc, 0x90);
        // writeStencilPlanesOnly leaves the context's fragmentEnableWord alone, unlike
        // StencilWriteSetup, so the restore after the blits can take the current word as the saved
        // one.
        w = writeStencilPlanesOnly(gc, w);
        w = putWords(w, kReadBufferSelectHeader, kDepthStencilBuffer, kPixelPlacementHeader, kPlacementRgba8);
        gc->cmd.writePointer = w;
        writeBlits(gc, c, 0xF00, kCopyClosingHeader);
        gc->cmd.writePointer = StencilWriteRestore(gc, pixelRoom(gc, 0x30), rd.fragmentEnableWord);
        finishCopy(gc);
        return;
    }

    // One reservation covers the attribute block, the flush sequence, the select and placement
    // words and the packet writeBlits begins with; a longer sequence needs a larger number here.
    uint32_t* w = pixelRoom(gc, 0xDC);
    const DrawAttributes a = drawAttributeEnables(gc);
    uint32_t depthWord = 0;
    if (type == GL_DEPTH) {
        // The pixels of a depth copy also carry the raster colour, so the attributes go out only
        // when some colour or index plane can be written.
        const bool planes = rgba ? gc->raster.colorWriteMask != 0 : gc->raster.indexWriteMask != 0;
        if (planes) {
            const DrawAttributes e{0, rgba ? a.enables : (gc->enable.rasterEnables & 0x2)};
            w = RasterAttributeBlock(gc, w, e, &depthWord);
            w = TextureUnitFlushSequence(gc, w, depthWord);
        }
        w = putWords(w, kReadBufferSelectHeader, kDepthStencilBuffer, kPixelPlacementHeader, kPlacementRgba8);
        gc->cmd.writePointer = w;
        // The closing header of the disjoint case, 0x00A0, already includes the 0x0080 of this
        // one. The copy by rows writes no closing word, so it gets this one afterwards.
        if (writeBlits(gc, c, 0x10000F00, kDepthCopyClosingHeader))
            gc->cmd.writePointer = putWords(pixelRoom(gc, 8), kDepthImageDoneHeader, 0u);
        finishCopy(gc);
        return;
    }

    if (!rgba) {
        if (a.enables) {
            w = RasterAttributeBlock(gc, w, DrawAttributes{0, a.enables}, &depthWord);
            w = TextureUnitFlushSequence(gc, w, depthWord);
        }
        w = putWords(w, kReadBufferSelectHeader, readBufferSelect(gc), kCurrentColorHeader, 0u, kCopyFormatHeader,
                     gc->visual.overlayMode ? 0xC0000100u : 0x80000100u, kPixelPlacementHeader, kPlacementRgba8);
        // The packet loaded 0 into the current-colour register, so bit 0x08 marks it as no longer
        // holding the current colour; RenDrawPixels clears the bit when it loads that colour
        // again.
        gc->current.colorTag |= 0x08;
        // One blit of the whole rectangle, overlapping or not.
        const uint32_t source = uint32_t(c.x) << 16 | uint16_t(1 - c.y - c.height);
        // The row field names the rectangle's top row, counted downward: dy 10 and height 5 give 1
        // - 10 - 5 = -14, stored as 0xFFF2.
        const uint32_t destination = uint32_t(c.dx) << 16 | uint16_t(1 - c.dy - c.height);
        gc->cmd.writePointer =
            putWords(w, kBlitRectHeader, source, destination, uint32_t(c.width) << 16 | uint16_t(c.height));
        return;
    }

    // The device mutex keeps other clients' commands from coming between
    // the raster attributes and the copy.
    const bool mutex = a.enables != 0 && gc->bind.pipeInfo;
    if (mutex)
        UQ_GRAB_MUTEX(gc->bind.pipeInfo, 1);
    // Textures can be left out: with one enabled, copyThroughHost has already sent an RGBA copy
    // through host memory.
    if (a.enables) {
        w = RasterAttributeBlock(gc, w, DrawAttributes{0, a.enables}, &depthWord);
        w = TextureUnitFlushSequence(gc, w, depthWord);
    }
    w = putWords(w, kReadBufferSelectHeader, readBufferSelect(gc), kPixelPlacementHeader, kPlacementRgba8);
    gc->cmd.writePointer = w;
    writeBlits(gc, c, 0xF00, kCopyClosingHeader);
    // The copy is submitted before the mutex is let go, so the attributes and the blit leave
    // together.
    finishCopy(gc);
    if (mutex)
        UQ_RELEASE_MUTEX(gc->bind.pipeInfo);
}
