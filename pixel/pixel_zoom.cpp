/*
 * Resamples images through index lists and turns 4:2:2 groups into RGBA8 words. zoomImage asks
 * zoomAxisSources once for the columns and once for the rows, then copies source pixels by those
 * lists into packed output rows. The steps, phases and magnify flags come from the context, so
 * they must already have been computed for this same image. The colour conversion stands apart:
 * ZarnConvertYuv2rgba walks the rows and yuvGroupToRgba sums entries of constant tables, with no
 * context involved.
 */
#include "pixel/pixel_zoom.h"

#include "context.h"
#include "pixel/pixel_descriptor.h"
#include "pixel/pixel_maps.h"

#include <algorithm>
#include <cstring>

namespace {

// The cast drops the fraction: k 1.164 with centre 16 gives 278 for byte 255 (278.196) and -18 for
// byte 0 (-18.624). Entries can leave 0..255, hence the signed type and the clamp after summing.
constexpr std::array<int16_t, 256> yuvTable(double k, int centre)
{
    std::array<int16_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = int16_t(k * (i - centre));
    return t;
}

uint32_t clampByte(int v) { return uint32_t(std::clamp(v, 0, 255)); }

}  // namespace

const YuvTables yuvTables = {yuvTable(1.164, 16), yuvTable(1.596, 128), yuvTable(-0.813, 128),
                             yuvTable(-0.391, 128), yuvTable(2.018, 128)};

void yuvGroupToRgba(int formatIndex, const uint8_t* g, uint32_t* out)
{
    bool lumaFirst = formatIndex == PF_422_REV || formatIndex == PF_YCBCR_8470;
    int y0 = lumaFirst ? g[0] : g[1];
    int cb = lumaFirst ? g[1] : g[0];
    int y1 = lumaFirst ? g[2] : g[3];
    int cr = lumaFirst ? g[3] : g[2];
    const YuvTables& t = yuvTables;
    // Both pixels share one Cb and one Cr. Luma 235 with both chroma bytes at 128 gives 254 + 0 in
    // each channel, so the word is 0xFFFEFEFE.
    int y[2] = {t.cY[size_t(y0)], t.cY[size_t(y1)]};
    for (int k = 0; k < 2; ++k) {
        uint32_t r = clampByte(y[k] + t.cCr1[size_t(cr)]);
        uint32_t gr = clampByte(y[k] + t.cCb1[size_t(cb)] + t.cCr2[size_t(cr)]);
        uint32_t b = clampByte(y[k] + t.cCb2[size_t(cb)]);
        out[k] = r | gr << 8 | b << 16 | 0xFF000000u;
    }
}

void ZarnConvertYuv2rgba(int width, int rows, const PixelDescriptor* destination, const PixelDescriptor* source,
                         int formatIndex)
{
    const uint8_t* srow = source->start;
    auto* drow = const_cast<uint8_t*>(destination->start);
    for (int r = 0; r < rows; ++r, srow += source->rowStride, drow += destination->rowStride) {
        for (int x = 0; x < width; x += 2) {
            uint32_t two[2];
            yuvGroupToRgba(formatIndex, srow + 2 * x, two);
            // The last group of an odd width yields two words but has room for one: at width 5, x
            // = 4 copies 4 bytes, not 8.
            std::memcpy(drow + 4 * x, two, width - x >= 2 ? 8 : 4);
        }
    }
}

uint32_t zoomAxisSources(bool magnify, uint32_t step, uint32_t phase, uint32_t sourceCount, uint32_t first,
                         uint32_t outCount, uint32_t* sources)
{
    uint32_t n = 0;
    if (magnify) {
        // The accumulator crosses 0x8000 at most once an output: output c
        // shows source (phase + c x step) / 0x8000 while that exists.
        for (; n < outCount; ++n) {
            // Computed directly, so a window can start at any output; 64 bits keep the product
            // from wrapping. Step 0x4000 with phase 0 shows sources 0, 0, 1, 1.
            const uint64_t s = (uint64_t(phase) + uint64_t(first + n) * step) >> 15;
            if (s >= sourceCount)
                break;
            sources[n] = uint32_t(s);
        }
        return n;
    }
    uint32_t acc = phase, kept = 0;
    for (uint32_t s = 0; n < outCount && s < sourceCount; ++s) {
        // The minifying walk starts at source 0 even for a later window, and kept counts the
        // survivors to skip. Step 0x4000 with phase 0 keeps sources 1, 3, 5.
        acc += step;
        if (acc >= 0x8000) {
            acc -= 0x8000;
            if (kept++ >= first)
                sources[n++] = s;
        }
    }
    return n;
}

uint32_t zoomAxisSources(bool magnify, uint32_t step, uint32_t phase, uint32_t sourceCount, uint32_t outCount,
                         uint32_t* sources)
{
    return zoomAxisSources(magnify, step, phase, sourceCount, 0, outCount, sources);
}

uint32_t zoomedRowBytes(uint32_t zoomedWidth, int bytesPerPixel)
{
    return bytesPerPixel == 0 ? (zoomedWidth + 7) / 8 : zoomedWidth * uint32_t(bytesPerPixel);
}

bool zoomImage(GLContext* gc, int width, int height, const PixelDescriptor* d, uint8_t* out)
{
    const PixelMapState& pm = gc->pixelMaps;
    return zoomImage(gc, width, height, d, ZoomWindow{0, 0, pm.zoomedWidth, pm.zoomedHeight}, out);
}

bool zoomImage(GLContext* gc, int width, int height, const PixelDescriptor* d, const ZoomWindow& part, uint8_t* out)
{
    const PixelMapState& pm = gc->pixelMaps;
    uint32_t flags = gc->pixel.pixelTransferFlags;
    const uint32_t outW = part.width, outH = part.height;
    // One block holds both index lists, columns first; the extra 4 bytes keep the request above
    // zero for an empty window.
    auto* cols = static_cast<uint32_t*>(pixelHeapAlloc((size_t(outW) + outH) * 4 + 4));
    if (!cols)
        return false;
    uint32_t* rows = cols + outW;
    uint32_t nw = zoomAxisSources(flags & PT_ZOOM_X_MAGNIFY, gc->pixel.zoomStepX, pm.zoomPhaseX, uint32_t(width),
                                  part.x, outW, cols);
    uint32_t nh = zoomAxisSources(flags & PT_ZOOM_Y_MAGNIFY, gc->pixel.zoomStepY, pm.zoomPhaseY,
                                  uint32_t(height), part.y, outH, rows);
    int bpp = d->bytesPerPixel;
    uint32_t rowBytes = zoomedRowBytes(outW, bpp);
    bool lsbFirst = d->transferFlags & PT_UNPACK_LSB_FIRST;
    // Bitmap bits are only ever ORed in, and outputs past the last source are not written, so both
    // rely on this clearing.
    std::memset(out, 0, size_t(rowBytes) * outH);  // fits: the caller allocated it
    for (uint32_t r = 0; r < nh; ++r) {
        const uint8_t* src = d->start + size_t(rows[r]) * uint32_t(d->rowStride);
        uint8_t* dst = out + size_t(r) * rowBytes;
        // A magnified source row repeats on consecutive outputs, so the finished row above is
        // copied instead of being resampled.
        if (r > 0 && rows[r] == rows[r - 1]) {
            std::memcpy(dst, dst - rowBytes, rowBytes);
            continue;
        }
        for (uint32_t c = 0; c < nw; ++c) {
            if (bpp == 0) {
                // With bitOffset 3, column 6 is bit 9: byte 1, mask 0x02 when the lowest bit comes
                // first, else 0x40.
                uint32_t bit = uint32_t(d->bitOffset) + cols[c];
                uint8_t byte = src[bit >> 3];
                bool set = lsbFirst ? (byte >> (bit & 7)) & 1 : (byte >> (7 - (bit & 7))) & 1;
                if (set)
                    dst[c >> 3] = uint8_t(dst[c >> 3] | 1u << (c & 7));
            } else {
                std::memcpy(dst + c * uint32_t(bpp), src + cols[c] * uint32_t(bpp), size_t(bpp));
            }
        }
    }
    pixelHeapFree(cols);
    return true;
}
