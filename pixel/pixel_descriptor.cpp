// The descriptor routines.  All ten are one computation, told apart by a
// small record of what the form does: which store part it reads, whether it
// skips images, whether it counts bits, and where its transfer state comes
// from.  No other code applies the pixel-store rules.
#include "pixel/pixel_descriptor.h"

#include "context.h"

// Turns GL pixel-store and transfer state into a PixelDescriptor that pixel walkers can step
// through. Enums first become small table indices; each public routine then passes its constant
// Form to compute, which reads one half of the active store, derives strides, adds the skips to
// the base address and attaches transfer flags and a scale/bias pointer. Strides come before skips
// because the skips are multiples of them. This array is the neutral scale/bias set, four scales
// followed by four biases.
const float identityScaleBias[8] = {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};

// Maps runs of consecutive enums by subtraction, so 0x1903 gives 3 and 0x80E1 gives 13. Nothing is
// rejected: the argument must already be a valid format, since compute indexes a table with the
// result.
int pixelFormatIndex(uint32_t format)
{
    if (format < 0x8000)
        return int(format) - 0x1900;
    if (format <= 0x80CB)
        return PF_ABGR;
    // The tests run in ascending order, so this one sees only values above 0x80CB; 0x80CC becomes
    // 14.
    if (format <= 0x80DF)
        return int(format) - 0x80BE;
    if (format == 0x8470)
        return PF_YCBCR_8470;
    if (format == 0x8474)
        return PF_YCBCR_8474;
    return int(format) - 0x80D4;
}

// Same scheme for types: 0x1406 gives 6, 0x8032 gives 7 and 0x8362 gives 12, which keeps the
// packed types in one run after the component types.
int pixelTypeIndex(uint32_t type)
{
    if (type < 0x1A00)
        return int(type) - 0x1400;
    if (type == 0x1A00)
        return PT_BITMAP;
    if (type < 0x8362)
        return int(type) - 0x802B;
    return int(type) - 0x8356;
}

namespace {

enum class Transfer : uint8_t { Pixel, ColorTableUnpack, ColorTablePack };
// How the distance between images is found: height times row stride, none, the image-height
// setting times row stride, or a single row.
enum class ImageStride : uint8_t { Rows, Zero, Images, OneRow };

// The constants below fill this by position, so field order matters.
struct Form {
    bool pack;
    bool bitmap;
    bool skipImages;
    ImageStride imageStride;
    Transfer transfer;
};

// The six settings of one direction.
struct StorePart {
    // A rowLength or imageHeight of zero means the image's own width or height is used.
    int32_t alignment, rowLength, skipRows, skipPixels, skipImages, imageHeight;
};

StorePart storePart(const GLContext* gc, bool pack)
{
    // An active store, when set, replaces the context's own settings entirely.
    const PixelStoreState* s = gc->pixel.activePixelStore ? gc->pixel.activePixelStore : &gc->pixel.pixelStore;
    if (pack)
        return {s->packAlignment, s->packRowLength, s->packSkipRows, s->packSkipPixels, s->packSkipImages,
                s->packImageHeight};
    return {s->unpackAlignment, s->unpackRowLength, s->unpackSkipRows, s->unpackSkipPixels,
            s->unpackSkipImages, s->unpackImageHeight};
}

// A stride that came out zero or negative (zero width, an overflow) is
// replaced by the largest one, so no walker ever steps by nothing.
int32_t positiveOrMax(int64_t v) { return v > 0 && v <= 0x7FFFFFFF ? int32_t(v) : 0x7FFFFFFF; }

// Signed 32-bit products as the adapter's 32-bit arithmetic forms them:
// wrapping, never undefined.
int32_t mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// Rounds up to a multiple of a, which must be a power of two for the mask to work: 15 with
// alignment 4 gives 18 & ~3 = 16.
int32_t alignUp(int32_t n, int32_t a)
{
    if (a <= 0)
        a = 1;
    return int32_t((uint32_t(n) + uint32_t(a) - 1) & ~(uint32_t(a) - 1));
}

void compute(const Form& f, GLContext* gc, int width, int height, int formatIndex, int typeIndex,
             PixelDescriptor* d, const void* base)
{
    StorePart s = storePart(gc, f.pack);
    // Row length affects only the stride; rowBytes below still uses width, the part of the row
    // really touched.
    int32_t pixelsPerRow = s.rowLength > 0 ? s.rowLength : width;
    int32_t bpp = 0;
    if (!f.bitmap) {
        bpp = BytesPerComponent[typeIndex];
        // A packed type holds a whole pixel in one element, so its size is not multiplied by the
        // component count.
        if (typeIndex < PT_UNSIGNED_BYTE_3_3_2)
            bpp *= ComponentsPerPixel[formatIndex];
    }
    int32_t rowBytesUnaligned = f.bitmap ? int32_t((uint32_t(pixelsPerRow) + 7) >> 3) : mul32(pixelsPerRow, bpp);
    int32_t rowStride = alignUp(rowBytesUnaligned, s.alignment);
    if (rowStride <= 0)
        rowStride = 0x7FFFFFFF;
    int32_t imageStride = 0;
    switch (f.imageStride) {
    case ImageStride::Rows: imageStride = mul32(height, rowStride); break;
    case ImageStride::Zero: imageStride = 0; break;
    case ImageStride::Images:
        // The product is formed in 64 bits so that an overflow is seen and replaced, not wrapped.
        imageStride = positiveOrMax(int64_t(rowStride) * (s.imageHeight > 0 ? s.imageHeight : height));
        break;
    case ImageStride::OneRow: imageStride = rowStride; break;
    }
    // Sums are kept unsigned so that wrapping stays defined.
    uint32_t skip = uint32_t(mul32(s.skipRows, rowStride));
    if (f.skipImages)
        skip += uint32_t(mul32(s.skipImages, imageStride));
    int32_t bitOffset = 0;
    if (f.bitmap) {
        // Skipped bits split into whole bytes and a remainder: 13 gives 1 byte and bit offset 5.
        skip += uint32_t(s.skipPixels >> 3);
        bitOffset = s.skipPixels & 7;
    } else {
        skip += uint32_t(mul32(s.skipPixels, bpp));
    }
    // Offsets wrap as addresses do on the 32-bit build.
    auto start = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(base) + uintptr_t(int32_t(skip)));
    d->bytesPerPixel = bpp;
    d->start = start;
    // Bitmap rows count the leading offset too: offset 5 and width 10 touch (5 + 10 + 7) >> 3 = 2
    // bytes.
    d->rowBytes = f.bitmap ? int32_t((uint32_t(bitOffset) + uint32_t(width) + 7) >> 3) : mul32(width, bpp);
    d->rowStride = rowStride;
    d->imageStride = imageStride;
    d->bitOffset = bitOffset;
    switch (f.transfer) {
    case Transfer::Pixel:
        d->transferFlags = gc->pixel.pixelTransferFlags;
        // Only a pointer is stored, so the descriptor must not outlive the values it refers to.
        d->scaleBias = gc->pixel.colorScale;
        break;
    case Transfer::ColorTableUnpack:
        d->transferFlags = gc->pixel.colorTableTransferFlags;
        d->scaleBias = gc->pixel.colorTableScale;
        break;
    case Transfer::ColorTablePack:
        // Masked flags go with the identity scale and bias, so the context's colour scale is not
        // used here.
        d->transferFlags = gc->pixel.pixelTransferFlags & ~kPackTCTClearedFlags;
        d->scaleBias = identityScaleBias;
        break;
    }
}

constexpr Form kUnpack2D{false, false, false, ImageStride::Rows, Transfer::Pixel};
constexpr Form kUnpack2DBitmap{false, true, false, ImageStride::Zero, Transfer::Pixel};
constexpr Form kUnpack3D{false, false, true, ImageStride::Images, Transfer::Pixel};
constexpr Form kUnpack3DBitmap{false, true, true, ImageStride::Images, Transfer::Pixel};
constexpr Form kPack2D{true, false, false, ImageStride::Rows, Transfer::Pixel};
constexpr Form kPack2DBitmap{true, true, false, ImageStride::Zero, Transfer::Pixel};
constexpr Form kPack3D{true, false, true, ImageStride::Images, Transfer::Pixel};
constexpr Form kPack3DBitmap{true, true, true, ImageStride::Images, Transfer::Pixel};
constexpr Form kUnpackTCT{false, false, false, ImageStride::OneRow, Transfer::ColorTableUnpack};
constexpr Form kPackTCT{true, false, false, ImageStride::OneRow, Transfer::ColorTablePack};

}  // namespace

void ComputeUnpack2D(GLContext* gc, int w, int h, int f, int t, PixelDescriptor* d, const void* b)
{
    compute(kUnpack2D, gc, w, h, f, t, d, b);
}
void ComputeUnpack2DBitmap(GLContext* gc, int w, int h, int f, int t, PixelDescriptor* d, const void* b)
{
    compute(kUnpack2DBitmap, gc, w, h, f, t, d, b);
}
// The unnamed depth is ignored: start and strides depend on one image's size only.
void ComputeUnpack3D(GLContext* gc, int w, int h, int, int f, int t, PixelDescriptor* d, const void* b)
{
    compute(kUnpack3D, gc, w, h, f, t, d, b);
}
void ComputeUnpack3DBitmap(GLContext* gc, int w, int h, int, int f, int t, PixelDescriptor* d, const void* b)
{
    compute(kUnpack3DBitmap, gc, w, h, f, t, d, b);
}
void ComputePack2D(GLContext* gc, int w, int h, int f, int t, PixelDescriptor* d, const void* b)
{
    compute(kPack2D, gc, w, h, f, t, d, b);
}
void ComputePack2DBitmap(GLContext* gc, int w, int h, int f, int t, PixelDescriptor* d, const void* b)
{
    compute(kPack2DBitmap, gc, w, h, f, t, d, b);
}
void ComputePack3D(GLContext* gc, int w, int h, int, int f, int t, PixelDescriptor* d, const void* b)
{
    compute(kPack3D, gc, w, h, f, t, d, b);
}
void ComputePack3DBitmap(GLContext* gc, int w, int h, int, int f, int t, PixelDescriptor* d, const void* b)
{
    compute(kPack3DBitmap, gc, w, h, f, t, d, b);
}
// A colour table is handled as an image one row high.
void ComputeUnpackTCT(GLContext* gc, int w, int f, int t, PixelDescriptor* d, const void* b)
{
    compute(kUnpackTCT, gc, w, 1, f, t, d, b);
}
void ComputePackTCT(GLContext* gc, int w, int f, int t, PixelDescriptor* d, const void* b)
{
    compute(kPackTCT, gc, w, 1, f, t, d, b);
}
