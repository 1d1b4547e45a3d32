// The zoomed and filtered draw of a pixel rectangle through the adapter:
// the rectangle goes into the zoom texture (the second of the back end's
// own texture objects) and is drawn as textured rectangles of the zoomed
// size, filtered linearly when the pixel-filter hint asks for the nicest
// result.  A texture too large for texture memory is cut into tiles, each
// drawn on its own; when no usable tile size is left, or texturing is on,
// the processor zoom draws the image instead.
#include "pixel/scale_filter.h"

#include "context.h"
#include "core/error.h"
#include "core/flush.h"
#include "pixel/draw_pixels.h"
#include "pixel/pixel_descriptor.h"
#include "pixel/pixel_packets.h"
#include "pixel/pixel_transfer.h"
#include "pixel/pixel_zoom.h"
#include "pixel/tex_image.h"
#include "pixel/texture_object.h"
#include "pixel/textured_rect.h"
#include "pixel/transfer_methods.h"
#include "state/enable_state.h"
#include "state/services.h"
#include "state_packets.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Texture coordinate generation of unit 0's S, T and Q: off while the
// rectangle is drawn, since its vertices carry their own coordinates.
constexpr uint32_t kGenerationBits[3] = {0x1, 0x2, 0x8};
constexpr uint32_t kUnit0Generation = kGenerationBits[0] | kGenerationBits[1] | kGenerationBits[2];
constexpr uint32_t kGenerationHeaders[3] = {texgenEnableCommands[0], texgenEnableCommands[1], texgenEnableCommands[3]};
constexpr uint32_t kPolygonClearHeader = stateHeader(statereg::Polygon, 0x11);
static_assert(kGenerationHeaders[0] == 0x20700001 && kGenerationHeaders[1] == 0x20800001 &&
              kGenerationHeaders[2] == 0x20900001);
static_assert(kPolygonClearHeader == 0xE0060011);

constexpr uint32_t kEnvReplace = 3;
constexpr uint32_t kFilterNearest = 0, kFilterLinear = 1;
// The format word of RGBA8 pixels, 32 bits each.
constexpr uint32_t kRgba8FormatWord = 0x3F20;
constexpr uint32_t kRgba8DrawPlacement = 0xC7074787;
// A tile keeps this many texels (columns) and rows towards each neighbour
// loaded but undrawn, so that linear filtering at the seam reads real
// neighbours.
constexpr int kColumnMargin = 2, kRowMargin = 1;

struct FreeWith {
    GLContext* gc;
    void operator()(void* p) const { _glFree(gc, p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeWith>;

bool isYuv(int f) { return f >= PF_422 && f <= PF_YCBCR_8474; }
// The 4:2:2 formats whose chroma is not averaged: the texture load
// converts them on the processor; the averaged ones the adapter takes as
// they are.
bool convertedYuv(int f) { return f == PF_422 || f == PF_422_REV || f == PF_YCBCR_8470 || f == PF_YCBCR_8474; }

uint32_t ceilPow2(int v) { return v <= 1 ? 1u : std::bit_ceil(uint32_t(v)); }
uint32_t log2Of(uint32_t v) { return uint32_t(std::bit_width(v)) - 1; }

// What the processor zoom draws when the adapter cannot.
void processorZoom(GLContext* gc, const float* position, int width, int height, const PixelDescriptor* d,
                   uint32_t flags, int formatIndex)
{
    if (d->bytesPerPixel == 0)
        ZarnSWZoomBitmapImage(gc, position, width, height, d, flags);
    else if (isYuv(formatIndex))
        ZarnSWZoomImageYUV(gc, position, width, height, d, flags, formatIndex);
    else
        ZarnSWZoomImage(gc, position, width, height, d, flags);
}

// The 4:2:2 pixels as RGBA8 rows, width * 4 bytes apart, in a buffer of
// their own that *converted describes; false when it cannot be had.
bool yuvToRgba(GLContext* gc, int width, int height, const PixelDescriptor& d, int formatIndex, Buffer& buffer,
               PixelDescriptor& converted)
{
    const uint32_t stride = uint32_t(width) * 4;
    buffer.reset(static_cast<uint8_t*>(_glMalloc(gc, stride * uint32_t(height))));
    if (!buffer)
        return false;
    converted = PixelDescriptor{4, buffer.get(), int32_t(stride), int32_t(stride), 0, 0, d.transferFlags, d.scaleBias};
    ZarnConvertYuv2rgba(width, height, &converted, &d, formatIndex);
    return true;
}

// The pixels the texture load reads, with the words that describe them to
// the adapter: the client's own, or a converted RGBA copy.
struct LoadSource {
    PixelDescriptor d;
    uint32_t placement, format;
    Buffer buffer;
};

bool prepareSource(GLContext* gc, int width, int height, const PixelDescriptor& d, int formatIndex,
                   uint32_t placement, uint32_t format, LoadSource& out)
{
    out.d = d;
    out.placement = placement;
    out.format = format;
    if (convertedYuv(formatIndex)) {
        if (!yuvToRgba(gc, width, height, d, formatIndex, out.buffer, out.d))
            return false;
        out.placement = kRgba8DrawPlacement;
        out.format = kRgba8FormatWord;
    } else if (d.bytesPerPixel == 1 || (formatIndex == PF_LUMINANCE_ALPHA && d.bytesPerPixel == 2)) {
        const uint32_t pixelsPerRow = uint32_t(d.rowStride) / uint32_t(d.bytesPerPixel);
        const uint64_t bytes = uint64_t(pixelsPerRow) * 4 * uint32_t(height);
        if (bytes > UINT32_MAX || pixelsPerRow * 4 > uint32_t(INT32_MAX)) {
            _glSetError(gc, GL_OUT_OF_MEMORY);
            return false;
        }
        out.buffer.reset(static_cast<uint8_t*>(_glMalloc(gc, uint32_t(bytes))));
        if (!out.buffer || !ZarnConvert2rgba(height, &d, out.buffer.get()))
            return false;
        out.d = PixelDescriptor{4, out.buffer.get(), width * 4, int32_t(pixelsPerRow * 4), 0, 0, d.transferFlags,
                                d.scaleBias};
        out.placement = kRgba8DrawPlacement;
        // The pixels are 32 bits wide now; the format's own bits stay.
        out.format = (format & ~0xFFu) | 32u;
    }
    return true;
}

// What the hardware zoom changes for its draw, kept to be put back.
struct SavedState {
    TextureObject* binding;
    uint32_t envMode;
    uint32_t textureEnables;
    uint32_t generation;  // unit 0's S, T, Q generation that was on
};

uint32_t* room(GLContext* gc, uint32_t words) { return kxReserveWords(gc, words); }

void restoreRegisters(GLContext* gc, const SavedState& s)
{
    const RasterState& r = gc->raster;
    const uint32_t cull = (gc->enable.rasterEnables & kRasterCullFace) ? r.cullFaceBits : 0;
    uint32_t* w = room(gc, 2 + 6);
    w = putWords(w, kPolygonClearHeader, r.polygonModeBits | cull);
    gc->enable.texGenEnables |= s.generation;
    for (int i = 0; i < 3; ++i)
        if (s.generation & kGenerationBits[i])
            w = putWords(w, kGenerationHeaders[i], 1u);
    gc->cmd.writePointer = _glUQUpdateFlushPoll(gc, w);
}

void restoreBinding(GLContext* gc, const SavedState& s)
{
    TextureUnit& u0 = gc->texture.textureUnits[0];
    u0.envMode = s.envMode;
    u0.envModeChanged = 1;
    gc->enable.textureEnables = s.textureEnables;
    u0.boundTexture2D = s.binding;
    RenValidateTexture(gc);
}

// Level 0 of the zoom texture at the tile size: a new size changes the
// object, so that the next validation places it again.
void sizeZoomTexture(TextureObject* t, uint32_t tw, uint32_t th)
{
    TextureLevel& l = t->levels[0];
    if (l.width == tw && l.height == th && l.depth == 1)
        return;
    l.width = uint16_t(tw);
    l.height = uint16_t(th);
    l.depth = 1;
    l.hwClass = uint8_t(kTexClassRgba8);
    l.dataFormat = 8;
    l.internalFormat = GL_RGBA;
    t->revalidate |= 0x02;
    t->changeCount++;
}

}  // namespace

std::vector<ZoomTile> zoomTiles(int size, int tile, int margin)
{
    std::vector<ZoomTile> tiles;
    if (size <= 0 || (tile < size && tile <= 2 * margin))
        return tiles;
    int start = 0;
    for (;;) {
        const int loadEnd = std::min(start + tile, size);
        ZoomTile t{start, loadEnd - start, start == 0 ? 0 : start + margin, loadEnd < size ? loadEnd - margin : size};
        tiles.push_back(t);
        if (loadEnd >= size)
            return tiles;
        start = t.drawEnd - margin;
    }
}

bool ZarnConvert2rgba(int rows, const PixelDescriptor* d, uint8_t* destination)
{
    if (!d || !d->start || !destination)
        return false;
    // Each row's own pixels only: the bytes between the last pixel and the
    // next row's start are not the image's, and after the last row they
    // may not be readable.  The destination keeps the source's row spacing.
    const uint32_t bpp = d->bytesPerPixel == 2 ? 2 : 1;
    const uint32_t pixels = uint32_t(d->rowBytes) / bpp, stride = uint32_t(d->rowStride) / bpp * 4;
    for (int r = 0; r < rows; ++r) {
        const uint8_t* s = d->start + ptrdiff_t(r) * d->rowStride;
        uint8_t* out = destination + size_t(r) * stride;
        for (uint32_t i = 0; i < pixels; ++i, s += bpp, out += 4) {
            out[0] = s[0];
            out[1] = bpp == 2 ? s[1] : 255;
            out[2] = out[3] = 0;
        }
    }
    return true;
}

void ZarnSWZoomImageYUV(GLContext* gc, const float* position, int width, int height, const PixelDescriptor* d,
                        uint32_t flags, int formatIndex)
{
    Buffer rgba(nullptr, FreeWith{gc});
    PixelDescriptor converted{};
    if (!yuvToRgba(gc, width, height, *d, formatIndex, rgba, converted))
        return;
    gc->cmd.writePointer =
        putWords(room(gc, 4), kPixelPlacementHeader, kRgba8DrawPlacement, kPixelFormatWideHeader, kRgba8FormatWord);
    ZarnSWZoomImage(gc, position, width, height, &converted, flags);
}

void ZarnScaleFilterImage(GLContext* gc, const float* position, int width, int height, const PixelDescriptor* d,
                          uint32_t flags, int formatIndex, uint32_t placement, uint32_t formatWord)
{
    TextureObject* zoomTexture = gc->texture.extraDefaultTexture;
    if ((gc->enable.textureEnables & kAnyUnitTexture) || d->bytesPerPixel == 0 || !zoomTexture) {
        processorZoom(gc, position, width, height, d, flags, formatIndex);
        return;
    }
    uint32_t tw = ceilPow2(width), th = ceilPow2(height);
    ZarnValidateZoomHW(gc, width, height, position[0], position[1]);
    const uint32_t zoomedWidth = gc->pixelMaps.zoomedWidth, zoomedHeight = gc->pixelMaps.zoomedHeight;
    // The converted copy is made before any state changes, so that a
    // failed allocation leaves nothing to undo.
    LoadSource source{*d, placement, formatWord, Buffer(nullptr, FreeWith{gc})};
    if (!prepareSource(gc, width, height, *d, formatIndex, placement, formatWord, source))
        return;

    TextureUnit& u0 = gc->texture.textureUnits[0];
    const SavedState saved{u0.boundTexture2D, u0.envMode, gc->enable.textureEnables,
                           gc->enable.texGenEnables & kUnit0Generation};
    zoomTexture->internal = 1;
    u0.boundTexture2D = zoomTexture;
    u0.envMode = kEnvReplace;
    u0.envModeChanged = 1;
    const uint16_t filter = gc->raster.pixelFilterHint == GL_NICEST ? kFilterLinear : kFilterNearest;
    if (zoomTexture->minFilter != filter || zoomTexture->magFilter != filter) {
        zoomTexture->minFilter = zoomTexture->magFilter = filter;
        zoomTexture->revalidate |= 0x01;
        zoomTexture->changeCount++;
    }

    bool placed = false;
    {
        QueueMutexHold hold(gc);
        // No target is on here: unit 0 gets 2-D alone, without its colour
        // table; unit 1 keeps its nibble.
        gc->enable.textureEnables = (saved.textureEnables & ~0xFu) | kTexture2D;
        uint32_t* w = room(gc, 8);
        if (saved.generation) {
            gc->enable.texGenEnables &= ~kUnit0Generation;
            for (uint32_t h : kGenerationHeaders)
                w = putWords(w, h, 0u);
        }
        gc->cmd.writePointer = putWords(w, kPolygonClearHeader, 0u);

        for (;;) {
            if (RenProxyTexture(gc, kTexClassRgba8, GLsizei(tw), GLsizei(th), 1, 0, 0, 2)) {
                sizeZoomTexture(zoomTexture, tw, th);
                RenValidateTexture(gc);
                placed = gc->texBackEnd.activeTextureObjects[0] == zoomTexture;
            }
            if (placed)
                break;
            if (tw >= th)
                tw /= 2;
            else
                th /= 2;
            if ((tw < uint32_t(width) || th < uint32_t(height)) && (tw <= 4 || th <= 2))
                break;
        }

        if (placed) {
            const std::vector<ZoomTile> columns = zoomTiles(width, int(tw), kColumnMargin);
            const std::vector<ZoomTile> rows = zoomTiles(height, int(th), kRowMargin);
            const bool whole = columns.size() == 1 && rows.size() == 1;
            const float zoomX = gc->pixel.zoomX, zoomY = gc->pixel.zoomY;
            const uint32_t shape = log2Of(tw) << 24 | log2Of(th) << 20;
            for (const ZoomTile& r : rows) {
                for (const ZoomTile& c : columns) {
                    const PixelLoadRequest load{&source.d, c.loadStart, r.loadStart, c.loadCount, r.loadCount,
                                                zoomTexture->tmDescriptor.origins[0], shape, source.placement,
                                                source.format};
                    // Rows the kernel refuses load nothing: the tile is
                    // not drawn from what the texture held before.
                    if (ZarnUQLoadTexturePixels(gc, load) != 0)
                        continue;
                    const float s0 = float(c.drawStart - c.loadStart) / float(tw);
                    const float s1 = float(c.drawEnd - c.loadStart) / float(tw);
                    const float t0 = float(r.drawStart - r.loadStart) / float(th);
                    const float t1 = float(r.drawEnd - r.loadStart) / float(th);
                    if (whole) {
                        const float x1 = position[0] + float(zoomedWidth) * ((flags & PT_ZOOM_X_NEGATIVE) ? -1 : 1);
                        const float y1 = position[1] + float(zoomedHeight) * ((flags & PT_ZOOM_Y_NEGATIVE) ? -1 : 1);
                        DrawTexturedRect(gc, position[0], position[1], x1, y1, s0, t0, s1, t1);
                    } else {
                        DrawTexturedRect(gc, position[0] + zoomX * float(c.drawStart),
                                         position[1] + zoomY * float(r.drawStart),
                                         position[0] + zoomX * float(c.drawEnd), position[1] + zoomY * float(r.drawEnd),
                                         s0, t0, s1, t1);
                    }
                }
            }
        }
        restoreRegisters(gc, saved);
    }
    restoreBinding(gc, saved);
    if (!placed)
        processorZoom(gc, position, width, height, d, flags, formatIndex);
}
