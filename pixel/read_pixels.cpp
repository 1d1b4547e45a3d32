// glReadPixels' back end, and the one way the frame buffer comes back to
// the host: the copies read through it too.  The adapter either writes the
// client's layout itself (the direct read) or plain bytes that a packer
// turns into the client's type with the pixel-transfer operations (the
// converted read).
#include "proc_functions.h"

#include "context.h"
#include "core/configuration.h"
#include "core/error.h"
#include "core/flush.h"
#include "pixel/packers.h"
#include "pixel/pixel_descriptor.h"
#include "pixel/pixel_ops.h"
#include "pixel/read_setup.h"
#include "pixel/transfer_methods.h"
#include "unpack/unpack.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

// The set-up blocks need at most this much before the limit.
constexpr uint32_t kSetupBytes = 40;

// Carries the context because _glFree needs it; every early return then releases its buffers
// without further code.
struct FreeWith {
    GLContext* gc;
    void operator()(void* p) const { _glFree(gc, p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeWith>;

// A buffer of the bytes a read needs, sized in 64 bits: what the address
// space cannot hold is refused as memory that could not be had.
Buffer allocate(GLContext* gc, uint64_t bytes)
{
    // _glMalloc takes a 32-bit size, so a larger one must be refused before the cast: 65536 x
    // 65536 bytes would otherwise become a request for 0.
    if (bytes > UINT32_MAX) {
        _glSetError(gc, GL_OUT_OF_MEMORY);
        return Buffer(nullptr, FreeWith{gc});
    }
    return Buffer(static_cast<uint8_t*>(_glMalloc(gc, uint32_t(bytes))), FreeWith{gc});
}

// An int32 descriptor field of a product that may not fit.
int32_t field(uint64_t v) { return v <= INT32_MAX ? int32_t(v) : INT32_MAX; }

// 15 becomes 16, and 16 stays 16.
constexpr uint64_t roundUp8(uint64_t v) { return (v + 7) & ~uint64_t(7); }

// Depends on the order of the format indices: a new non-colour format must not be placed above
// PF_DEPTH_COMPONENT.
bool isColorFormat(int f) { return f > PF_DEPTH_COMPONENT; }

// Writes the set-up block of a read of format f delivering type t.
// converted: the colour block places the read format's components.
void writeSetup(GLContext* gc, int f, int t, int bytesPerPixel, bool convertedColor)
{
    // The index, stencil and depth blocks are five header and data pairs, 10 words, which fills
    // the 40 bytes exactly; the colour block takes four pairs. A longer block needs a larger
    // kSetupBytes.
    uint32_t* w = pixelRoom(gc, kSetupBytes);
    const uint32_t select = readBufferSelect(gc);
    if (f == PF_STENCIL_INDEX) {
        w = ReadSetupStencil(w, t);
        // This block loads the current-colour register with 0, as the depth and index blocks do,
        // and the tag records it. The colour block leaves that register alone and sets no tag.
        gc->current.colorTag |= 0x08;
    } else if (f == PF_DEPTH_COMPONENT) {
        w = ReadSetupDepth(w, t);
        gc->current.colorTag |= 0x08;
    } else if (f == PF_COLOR_INDEX || !gc->visual.rgbaMode) {
        // Stencil and depth are tested first, so they keep their own blocks in an index visual;
        // any other format there is read as indices.
        w = ReadSetupIndex(w, select, t);
        gc->current.colorTag |= 0x08;
    } else {
        const uint32_t placement = convertedColor ? RCOLOFF_RGBA[f - PF_RED] : directColorPlacement(f, t);
        w = ReadSetupColor(w, select, bytesPerPixel, placement);
    }
    gc->cmd.writePointer = w;
}

void transfer(GLContext* gc, int x, int y, int width, int height, const PixelDescriptor* d)
{
    const GlobalConfigurationRecord& c = GlobalConfiguration;
    const uint32_t n = uint32_t(d->rowBytes) * uint32_t(height);
    // The size counts pixel bytes without row padding, and a size equal to the threshold takes the
    // large method. A method left null falls back to ZarnDMAReadImage.
    TransferMethod m = n < uint32_t(c.readThreshold) ? c.readSmall : c.readLarge;
    ImageReadRequest q{x, y, width, height, d};
    (m ? m : ZarnDMAReadImage)(gc, &q);
}

// RGBA8 words (red in the low byte) rearranged in place into the client
// format's component order, one byte per component.
void rgbaToFormatOrder(uint8_t* p, size_t pixels, int f)
{
    // Working in place is possible because each pixel is loaded before it is stored and writes at
    // most the 4 bytes it read. For BGR, the second pixel is read from bytes 4-7 and written to
    // bytes 3-5, so out never passes p.
    uint8_t* out = p;
    for (size_t i = 0; i < pixels; ++i, p += 4) {
        const uint8_t r = p[0], g = p[1], b = p[2], a = p[3];
        switch (f) {
        case PF_RED: *out++ = r; break;
        case PF_GREEN: *out++ = g; break;
        case PF_BLUE: *out++ = b; break;
        case PF_ALPHA: *out++ = a; break;
        case PF_RGBA: case PF_LUMINANCE_ALPHA: out += 4; break;
        case PF_ABGR: *out++ = a; *out++ = b; *out++ = g; *out++ = r; break;
        case PF_BGR: *out++ = b; *out++ = g; *out++ = r; break;
        case PF_BGRA: *out++ = b; *out++ = g; *out++ = r; *out++ = a; break;
        default: *out++ = r; *out++ = g; *out++ = b; break;  // RGB, LUMINANCE, the 4:2:2 formats
        }
    }
}

// These two formats store Cb before the first luma; the answer becomes the chromaFirst argument of
// rgbRowTo422.
bool is422Chroma(int f) { return f == PF_422 || f == PF_YCBCR_8474; }

}  // namespace

// Picks the direct or the converted read from the client descriptor's flags, format and type. A
// bitmap is first read as one byte per pixel and packed into bits at the very end, after either
// route.
void RenReadPixels(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                   GLvoid* pixels)
{
    if (width < 1 || height < 1)
        return;
    pixelValidate(gc);
    const int f = pixelFormatIndex(format);
    int t = pixelTypeIndex(type);
    const bool rgba = gc->visual.rgbaMode;
    if (f == PF_COLOR_INDEX && rgba) {
        _glSetError(gc, GL_INVALID_OPERATION);
        return;
    }

    PixelDescriptor client{}, bitmap{};
    Buffer bits(nullptr, FreeWith{gc});
    if (t == PT_BITMAP) {
        bits = allocate(gc, uint64_t(width) * uint32_t(height));
        if (!bits)
            return;
        ComputePack2DBitmap(gc, width, height, f, PT_BITMAP, &bitmap, pixels);
        // From here on client describes the temporary bytes, with rows width apart, and t is
        // changed to match, so both routes can ignore that bits were asked for. The bitmap's flags
        // and scale and bias carry over.
        client = {1, bits.get(), width, width, field(uint64_t(width) * uint32_t(height)), 0, bitmap.transferFlags,
                  bitmap.scaleBias};
        t = PT_UNSIGNED_BYTE;
    } else {
        ComputePack2D(gc, width, height, f, t, &client, pixels);
    }

    uint32_t F = client.transferFlags;
    // The raw flag takes the direct route without consulting the format's mask, and writeSetup
    // then places components by format alone, ignoring the type.
    const bool raw = (F & PT_RAW_READ) != 0;
    if (raw || readIsDirect(f, t, F)) {
        // The adapter writes the client's layout; its rows must start on
        // 8-byte boundaries, else they go through a buffer of such rows.
        PixelDescriptor target = client;
        Buffer aligned(nullptr, FreeWith{gc});
        if (uintptr_t(client.start) % 8 || client.rowStride % 8) {
            // Five RGB byte pixels in rows 15 bytes apart go through rows 16 bytes apart.
            const uint64_t stride = roundUp8(uint32_t(client.rowStride));
            aligned = allocate(gc, stride * uint32_t(height));
            if (!aligned)
                return;
            // rowBytes keeps the client's value, so the copy back moves pixels only and leaves the
            // padding between the client's rows as it was.
            target.rowStride = int32_t(stride);
            target.start = aligned.get();
        }
        writeSetup(gc, f, t, client.bytesPerPixel, raw);
        transfer(gc, x, y, width, height, &target);
        if (aligned)
            for (int r = 0; r < height; ++r)
                std::memcpy(const_cast<uint8_t*>(client.start) + ptrdiff_t(r) * client.rowStride,
                            aligned.get() + size_t(r) * uint32_t(target.rowStride), size_t(client.rowBytes));
    } else {
        const float* scale = gc->pixel.colorScale;
        const float* bias = gc->pixel.colorBias;
        // The YCbCr formats are produced by the colour-matrix step, so the flag is forced on. It
        // goes into the local copy F, which later also reaches the unpacker; the client descriptor
        // is not changed.
        if (rgba && (f == PF_YCBCR_8470 || f == PF_YCBCR_8474))
            F |= PT_COLOR_MATRIX;
        const ReadFormatChoice choice =
            chooseReadFormat(f, F, rgba, gc->visual.hasAlphaBits, scale[3], bias[3]);
        const int R = choice.readFormat;
        PixelDescriptor temp{};
        temp.bytesPerPixel = ReadFormatBytes[R];
        const uint64_t rowBytes = uint64_t(width) * uint32_t(temp.bytesPerPixel);
        const uint64_t stride = roundUp8(rowBytes);
        // A stride beyond the descriptor's int32 field is turned into UINT64_MAX, which allocate
        // refuses with GL_OUT_OF_MEMORY.
        Buffer read = allocate(gc, stride <= INT32_MAX ? stride * uint32_t(height) + 3 : UINT64_MAX);
        if (!read)
            return;
        temp.rowBytes = int32_t(rowBytes);
        temp.rowStride = int32_t(stride);
        temp.imageStride = field(stride * uint32_t(height));
        temp.start = read.get();
        // Depth is fetched in 4-byte elements, matching its ReadFormatBytes entry; everything else
        // arrives as single bytes.
        const int readType = f == PF_DEPTH_COMPONENT ? PT_UNSIGNED_INT : PT_UNSIGNED_BYTE;
        writeSetup(gc, isColorFormat(f) && !rgba ? PF_COLOR_INDEX : R, readType, temp.bytesPerPixel, true);
        transfer(gc, x, y, width, height, &temp);

        uint8_t* rows = read.get();
        // The packers are given no source stride, so the rows must be closed up. Going upward is
        // essential: row r lands at or below its old place and never on a row still to be moved.
        // At 15 bytes in a stride of 16, row 1 moves from 16 to 15 and overlaps itself, hence
        // memmove.
        if (temp.rowStride > temp.rowBytes) {
            for (int r = 1; r < height; ++r)
                std::memmove(rows + size_t(r) * uint32_t(temp.rowBytes), rows + size_t(r) * uint32_t(temp.rowStride),
                             size_t(temp.rowBytes));
            temp.rowStride = temp.rowBytes;
        }
        auto* out = const_cast<uint8_t*>(client.start);
        // Requiring PF_RGB keeps index visuals out. The two YCbCr formats then always take the
        // fixed-point matrix, while PF_422 and PF_422_REV do so only when the matrix mode index is
        // 2.
        const bool fixed422 = choice.colorMatrixStep && R == PF_RGB &&
                              (f == PF_YCBCR_8470 || f == PF_YCBCR_8474 ||
                               ((f == PF_422 || f == PF_422_REV) && gc->transform.matrixModeIndex == 2));
        if (fixed422) {
            for (int r = 0; r < height; ++r)
                rgbRowTo422(rows + size_t(r) * uint32_t(temp.rowBytes), width, is422Chroma(f),
                            out + ptrdiff_t(r) * client.rowStride);
        } else if (choice.colorMatrixStep) {
            Buffer rgbaWords = allocate(gc, uint64_t(width) * uint32_t(height) * 4);
            if (!rgbaWords)
                return;
            // temp must hold the flags and the client's scale and bias before
            // ZarnValidateBasePixel and the unpacker run, since both take it as input.
            temp.transferFlags = F;
            temp.scaleBias = client.scaleBias;
            const uint32_t base = ZarnValidateBasePixel(gc, R, &temp);
            unpackRGBTable[unpackSlot(PT_UNSIGNED_BYTE, false)](gc, width, height, rows,
                                                                 reinterpret_cast<uint32_t*>(rgbaWords.get()), R,
                                                                 base, width, &temp);
            // rows points into this buffer and must not be used from here on.
            read.reset();
            // The unpacker has already run with these flags; left on, they would hand the packer
            // the same operations a second time.
            client.transferFlags &= ~0xA7C0u;
            rgbaToFormatOrder(rgbaWords.get(), size_t(width) * size_t(height), f);
            PackPixelsRGB8(gc, width, height, f, t, &client, rgbaWords.get(), out);
        } else {
            // The stencil and depth tests precede the visual test, so only colour formats of an
            // index visual reach PackPixelsRGBI8.
            PackPixProc pack = PackPixelsRGB8;
            if (f == PF_COLOR_INDEX)
                pack = PackPixelsI8;
            else if (f == PF_STENCIL_INDEX)
                pack = PackPixelsS8;
            else if (f == PF_DEPTH_COMPONENT)
                pack = PackPixelsZ24;
            else if (!rgba)
                pack = PackPixelsRGBI8;
            pack(gc, width, height, f, t, &client, rows, out);
        }
    }
    // A failed allocation returns before this point, so the client's bitmap is then left
    // untouched.
    if (bits)
        PackPixelsBitmap(gc, width, height, f, PT_BITMAP, &bitmap, bits.get(), const_cast<uint8_t*>(bitmap.start));
}
