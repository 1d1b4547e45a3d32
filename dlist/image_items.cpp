// Image, texture, stipple and evaluator-map items: capture at compile time,
// replay through the back end.
#include "dlist/image_items.h"

#include "core/error.h"
#include "dlist/compile_forms.h"
#include "dlist/list_items.h"
#include "pixel/texture_object.h"
#include "proc_functions.h"
#include "state/spin_lock.h"
#include "state/texture_names.h"
#include "state/state_common.h"
#include "swgeom/evaluator.h"
#include "swgeom/swgeom.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Raised in pixelDirty each time withListStore switches the active pixel store, on the way in and
// on the way back.
constexpr uint32_t kPixelStoreDirty = 0xC00;

// The default covers the one-component formats, such as colour index, red, luminance, depth and
// stencil, and also values no check has accepted, so a size can be computed for whatever format
// comes in.
int components(GLenum format)
{
    switch (format) {
    case GL_RGB:
    case GL_BGR: return 3;
    case GL_RGBA:
    case GL_BGRA:
    case GL_ABGR_EXT: return 4;
    case GL_LUMINANCE_ALPHA:
    case 0x80CC:
    case 0x80CD:
    case 0x80CE:
    case 0x80CF: return 2;
    default: return 1;
    }
}

// Bytes of one stored element and the elements of a pixel: packed types
// are one element of their unit.
struct PixelLayout {
    // Also the unit in which bytes are reversed when the application has asked for swapping.
    uint32_t elementBytes;
    uint32_t elements;
};

// The product of both fields is the size of a pixel: GL_RGBA with GL_UNSIGNED_BYTE gives {1, 4}, 4
// bytes; GL_RGB with GL_UNSIGNED_SHORT_5_6_5 gives {2, 1}, 2 bytes; GL_RGB with GL_FLOAT falls to
// the default {4, 3}, 12 bytes. GL_BITMAP has no whole bytes per pixel, so callers must branch off
// for it before they ask here.
PixelLayout layoutOf(GLenum format, GLenum type)
{
    const uint32_t c = uint32_t(components(format));
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return {1, c};
    case GL_SHORT:
    case GL_UNSIGNED_SHORT: return {2, c};
    case GL_UNSIGNED_BYTE_3_3_2:
    case GL_UNSIGNED_BYTE_2_3_3_REV: return {1, 1};
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_5_6_5_REV:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV: return {2, 1};
    case GL_UNSIGNED_INT_8_8_8_8:
    case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_INT_8_8_8_8_REV:
    case GL_UNSIGNED_INT_2_10_10_10_REV: return {4, 1};
    default: return {4, c};
    }
}

// Divides instead of masking, so the alignment need not be a power of two; zero or a negative
// alignment counts as 1. 10 bytes at alignment 4 become 12.
uint32_t roundTo(uint32_t bytes, int32_t alignment)
{
    const uint32_t a = alignment > 0 ? uint32_t(alignment) : 1;
    return (bytes + a - 1) / a * a;
}

// Swaps the nibbles, then the bit pairs, then neighbouring bits: 0x01 becomes 0x10, 0x40 and
// finally 0x80.
uint8_t reversedBits(uint8_t b)
{
    b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Capture reads the application's own settings straight from pixelStore, not through
// activePixelStore, which replay points at the list's packed settings for a while.
const PixelStoreState& unpackStore(GLContext* gc) { return gc->pixel.pixelStore; }

// One image of `height` rows from `src`, whose rows are `stride` bytes
// apart, packed at `dst`; answers the bytes written.
uint32_t fillRows(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type, const uint8_t* src,
                  uint32_t stride, uint8_t* dst)
{
    const PixelStoreState& s = unpackStore(gc);
    if (type == GL_BITMAP) {
        // imageStart has already stepped over the whole bytes of the skip; what remains here is
        // the bit position within the first byte. A skip of 11 pixels is one byte there and 3 bits
        // here.
        const uint32_t bitOffset = uint32_t(s.unpackSkipPixels) % 8;
        const uint32_t outRow = (uint32_t(width) + 7) / 8;
        // Bytes of a source row that hold wanted bits: no byte beyond them
        // is read.
        const uint32_t inRow = (bitOffset + uint32_t(width) + 7) / 8;
        auto load = [&](const uint8_t* row, uint32_t i) -> uint8_t {
            if (i >= inRow)
                return 0;
            // With least-significant-first input each byte is turned round on loading, so the
            // shifts below and the stored bitmap are most significant bit first in both cases.
            return s.unpackLsbFirst ? reversedBits(row[i]) : row[i];
        };
        for (GLsizei y = 0; y < height; ++y, src += stride) {
            // Each output byte is joined from two neighbours. With bitOffset 3 and width 8, inRow
            // is 2 and the byte takes the low 5 bits of the first source byte and the top 3 of the
            // second. With width 5, inRow is 1 and the missing low bits are zero. Bits past the
            // width that share a wanted source byte are stored as they are.
            for (uint32_t i = 0; i < outRow; ++i) {
                const uint32_t hi = load(src, i) << bitOffset;
                const uint32_t lo = bitOffset ? load(src, i + 1) >> (8 - bitOffset) : 0;
                *dst++ = uint8_t(hi | lo);
            }
        }
        return outRow * uint32_t(height);
    }
    const PixelLayout l = layoutOf(format, type);
    const uint32_t rowBytes = l.elementBytes * l.elements * uint32_t(width);
    // The destination stride equals rowBytes, so the stored rows have no gaps, and swapped input
    // is stored already swapped back. The replay must therefore read it with packed settings and
    // no swapping, whatever the application has set by then.
    CopyImageRows(dst, src, rowBytes, uint32_t(height), stride, rowBytes, s.unpackSwapBytes != 0, l.elementBytes);
    return rowBytes * uint32_t(height);
}

// The first wanted byte of a client image and its row stride.
const uint8_t* imageStart(GLContext* gc, GLsizei width, GLenum format, GLenum type, const void* src, uint32_t& stride)
{
    const PixelStoreState& s = unpackStore(gc);
    // A row length of zero, or a negative one, means that the rows are as long as the image is
    // wide.
    const uint32_t length = uint32_t(s.unpackRowLength > 0 ? s.unpackRowLength : width);
    const auto* p = static_cast<const uint8_t*>(src);
    if (type == GL_BITMAP) {
        stride = roundTo((length + 7) / 8, s.unpackAlignment);
        // Steps over whole bytes only; fillRows takes care of the remaining skipPixels % 8 bits.
        return p + uint32_t(s.unpackSkipRows) * stride + uint32_t(s.unpackSkipPixels) / 8;
    }
    const PixelLayout l = layoutOf(format, type);
    const uint32_t group = l.elementBytes * l.elements;
    // The alignment pads the source rows. A GL_RGB, GL_UNSIGNED_BYTE image 5 pixels wide at
    // alignment 4 has a stride of 16 for its 15 bytes; skipping 2 rows and 1 pixel then starts at
    // byte 2 * 16 + 3 = 35.
    stride = roundTo(group * length, s.unpackAlignment);
    return p + uint32_t(s.unpackSkipRows) * stride + uint32_t(s.unpackSkipPixels) * group;
}

}  // namespace

// Size of the image as the fill routines pack it, with no row alignment and regardless of the
// unpack settings: a bitmap of 10 x 4 takes 2 * 4 = 8 bytes, a GL_RGB byte image of 3 x 2 takes
// 18. For a volume the caller passes height * depth as the height.
int _glGetImageSize(int width, int height, GLenum format, GLenum type)
{
    const int row = type == GL_BITMAP ? components(format) * ((width + 7) / 8)
                                      : int(layoutOf(format, type).elementBytes * layoutOf(format, type).elements) * width;
    return row * height;
}

// Copies rows between two strides and reverses the bytes of each element if asked. Source and
// destination must not overlap, as both memcpy and reverse_copy require.
void CopyImageRows(void* dst, const void* src, uint32_t rowBytes, uint32_t rows, uint32_t srcStride,
                   uint32_t dstStride, bool swap, uint32_t elementSize)
{
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    if (!swap || elementSize == 1) {
        // Without gaps on either side the rows form one run and go in a single copy.
        if (srcStride == rowBytes && dstStride == rowBytes) {
            std::memcpy(d, s, rowBytes * rows);
            return;
        }
        for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(d + r * dstStride, s + r * srcStride, rowBytes);
        return;
    }
    // An element size that cannot be swapped leaves the destination unwritten.
    if (elementSize != 2 && elementSize != 4 && elementSize != 8)
        return;
    // With 2-byte elements the bytes 12 34 arrive as 34 12. A remainder of the row shorter than
    // one element is not written.
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t i = 0; i + elementSize <= rowBytes; i += elementSize)
            std::reverse_copy(s + r * srcStride + i, s + r * srcStride + i + elementSize, d + r * dstStride + i);
}

// Packs one client image at dst, which must have room for _glGetImageSize bytes. imageStart
// applies the skips and works out the stride, fillRows does the packing.
void _icd_glFillImage(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type, const void* src,
                      void* dst)
{
    uint32_t stride = 0;
    const uint8_t* start = imageStart(gc, width, format, type, src, stride);
    fillRows(gc, width, height, format, type, start, stride, static_cast<uint8_t*>(dst));
}

void _glFillImage3D(GLContext* gc, GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                    const void* src, void* dst)
{
    const PixelStoreState& s = unpackStore(gc);
    uint32_t stride = 0;
    const uint8_t* start = imageStart(gc, width, format, type, src, stride);
    // An image height of zero means that the slices follow each other directly. With an image
    // height of 8 and a height of 6, each slice copies 6 rows but the source moves on by 8.
    const uint32_t imageRows = uint32_t(s.unpackImageHeight > 0 ? s.unpackImageHeight : height);
    start += uint32_t(s.unpackSkipImages) * imageRows * stride;
    auto* out = static_cast<uint8_t*>(dst);
    // Source and destination advance at different rates: the source by the client's slice size,
    // the output by the packed bytes that fillRows reports.
    for (GLsizei z = 0; z < depth; ++z, start += imageRows * stride)
        out += fillRows(gc, width, height, format, type, start, stride, out);
}

// ---------------------------------------------------------------------
// Argument checks of the texture entries.

namespace {

using compileform::executeFirst;

// The range GL_RED to GL_LUMINANCE_ALPHA leaves out colour index, stencil index and depth, whose
// values lie just below it; callers that take those add them on their own.
bool colorFormat(GLenum format)
{
    return (format >= GL_RED && format <= GL_LUMINANCE_ALPHA) || format == GL_ABGR_EXT ||
           (format >= 0x80CC && format <= 0x80CF) || format == GL_BGR || format == GL_BGRA;
}

bool textureFormat(GLenum format)
{
    return format == GL_COLOR_INDEX || colorFormat(format) || format == 0x8470 || format == 0x8474;
}

// GL_NO_ERROR, or the code of a type the format does not take.
GLenum typeError(GLenum format, GLenum type, bool bitmapWithStencil)
{
    // A type unknown here is an enum error, while a known packed type with the wrong format is an
    // operation error: GL_UNSIGNED_SHORT_5_6_5 passes with GL_RGB but gives GL_INVALID_OPERATION
    // with GL_RGBA or GL_BGR. GL_BITMAP with the wrong format is an enum error as well.
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT: return GL_NO_ERROR;
    case GL_BITMAP:
        return format == GL_COLOR_INDEX || (bitmapWithStencil && format == GL_STENCIL_INDEX) ? GL_NO_ERROR
                                                                                           : GL_INVALID_ENUM;
    case GL_UNSIGNED_BYTE_3_3_2:
    case GL_UNSIGNED_BYTE_2_3_3_REV:
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_5_6_5_REV: return format == GL_RGB ? GL_NO_ERROR : GL_INVALID_OPERATION;
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_INT_8_8_8_8:
    case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV:
    case GL_UNSIGNED_INT_8_8_8_8_REV:
    case GL_UNSIGNED_INT_2_10_10_10_REV:
        return format == GL_RGBA || format == GL_BGRA || format == GL_ABGR_EXT ? GL_NO_ERROR : GL_INVALID_OPERATION;
    default: return GL_INVALID_ENUM;
    }
}

// A packed type the format cannot serve is the operation error for the
// depth and stencil formats too, which images of a texture do not take.
GLenum formatTypeError(GLenum format, GLenum type)
{
    // Worked out before the format is judged, as its result can decide the code:
    // GL_DEPTH_COMPONENT with GL_UNSIGNED_SHORT_5_6_5 gives GL_INVALID_OPERATION, but with
    // GL_FLOAT it gives GL_INVALID_ENUM.
    const GLenum typed = typeError(format, type, false);
    if (!textureFormat(format))
        return (format == GL_DEPTH_COMPONENT || format == GL_STENCIL_INDEX) && typed == GL_INVALID_OPERATION
                   ? typed
                   : GL_INVALID_ENUM;
    return typed;
}

// withCounts also admits the plain component counts 1 to 4, which TexImage and ColorTable take and
// CopyTexImage does not. The cast turns a negative value into a large one that lies in none of the
// ranges.
bool internalFormat(GLint f, bool withCounts)
{
    const uint32_t u = uint32_t(f);
    return (withCounts && u >= 1 && u <= 4) || (u >= 0x1906 && u <= 0x190A) || u == 0x2A10 ||
           (u >= 0x803B && u <= 0x804D) || (u >= 0x804F && u <= 0x805B) || u == 0x8470 || u == 0x8474;
}

// Zero passes, so empty images are accepted; negative values fail before v - 1 is computed. 64 &
// 63 is 0, while 6 & 5 is 4.
bool powerOfTwo(GLint v) { return v >= 0 && (v & (v - 1)) == 0; }

// The code of the last failing check, as the texture entries keep it.
struct Checks {
    GLenum error = GL_NO_ERROR;
    // A later failure overwrites an earlier one, so the order of the calls decides which code is
    // reported: a wrong target followed by a border of 2 ends as GL_INVALID_VALUE. Reordering
    // checks changes the error the application sees.
    void operator()(bool failed, GLenum code)
    {
        if (failed)
            error = code;
    }
};

// These tables are indexed by the number of dimensions minus one.
constexpr GLenum kTextureTargets[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D};
constexpr GLenum kProxyTargets[] = {GL_PROXY_TEXTURE_1D, GL_PROXY_TEXTURE_2D, GL_PROXY_TEXTURE_3D};
constexpr uint8_t kTexImageOps[] = {kOpTexImage1D, kOpTexImage2D, kOpTexImage3D};
constexpr uint8_t kTexSubImageOps[] = {kOpTexSubImage1D, kOpTexSubImage2D, kOpTexSubImage3D};

// What a long image item holds when the call passed no image: texture
// items then hold none, and the draws hold a zero image, so that their
// replay never reads past the item.
enum class NullImage { None, Zeros };

// Writes a long item: the header words, then the image captured from
// `pixels`.
void writeImageItem(GLContext* gc, uint8_t op, std::initializer_list<uint32_t> words, int dims, GLsizei width,
                    GLsizei height, GLsizei depth, GLenum format, GLenum type, const void* pixels,
                    NullImage null = NullImage::None)
{
    // Without pixels a texture item gets no image bytes at all; storedImage later recognises this
    // by the payload's length. The image is rounded up to whole words so that the next item starts
    // on a word.
    const uint32_t image = pixels || null == NullImage::Zeros
                               ? compileform::roundUp4(uint32_t(_glGetImageSize(width, height * depth, format, type)))
                               : 0;
    const uint32_t payload = 4 * uint32_t(words.size()) + image;
    // Room for the complete item is secured before the first byte is written; without it nothing
    // is recorded.
    if (!kxListItemRoom(gc, 8 + payload))
        return;
    // The first 8 bytes are left for the op and length words in front of a long item's payload.
    uint8_t* p = gc->list.listWritePointer + 8;
    for (uint32_t w : words) {
        storeWord(p, w);
        p += 4;
    }
    if (image && !pixels) {
        std::memset(p, 0, image);
    } else if (image) {
        // Must come before the image is filled in, since the last word may hold image bytes too.
        // Three GL_RGB byte pixels take 9 bytes in a 12-byte image, and the last 3 stay zero.
        std::memset(p + image - 4, 0, 4);  // padding of the last word
        // The 3D routine alone applies the image height and the skipped images; the 2D one ignores
        // both settings.
        if (dims == 3)
            _glFillImage3D(gc, width, height, depth, format, type, pixels, p);
        else
            _icd_glFillImage(gc, width, height, format, type, pixels, p);
    }
    // Comes last, when header words and image are complete.
    kxCommitLongItem(gc, op, payload);
}

}  // namespace

// TexImage of 1, 2 or 3 dimensions: a proxy target takes effect at once
// and is not recorded.
template <int Dims, auto Member>
void texImage(GLContext* gc, GLenum target, GLint level, GLint internal, GLsizei width, GLsizei height, GLsizei depth,
              GLint border, GLenum format, GLenum type, const GLvoid* pixels, auto call)
{
    if (target == kProxyTargets[Dims - 1]) {
        call(gc->tables.executeTable);
        return;
    }
    // The call is executed before the checks, with the application's own arguments and pointer, so
    // the executing entry also sees a call that is then refused for the list.
    if (gc->list.listMode == GL_COMPILE_AND_EXECUTE)
        call(gc->tables.executeTable);
    Checks check;
    // The last failing check wins, so a bad size hides a bad target, format or type. Level and
    // largest size are not tested here; the replay tests them against the limits of its context.
    check(target != kTextureTargets[Dims - 1], GL_INVALID_ENUM);
    const GLenum ft = formatTypeError(format, type);
    check(ft != GL_NO_ERROR, ft);
    check(!internalFormat(internal, true), GL_INVALID_VALUE);
    check(border > 1, GL_INVALID_VALUE);
    // The border texels are taken off both sides before the test: with a border of 1 a width of 66
    // passes as 64, while 65 is refused. A width of 0 without a border passes.
    check(!powerOfTwo(width - 2 * border), GL_INVALID_VALUE);
    check(Dims >= 2 && !powerOfTwo(height - 2 * border), GL_INVALID_VALUE);
    check(Dims == 3 && !powerOfTwo(depth - 2 * border), GL_INVALID_VALUE);
    if (check.error) {
        com_Error(gc, check.error);
        return;
    }
    const uint32_t t = target, l = uint32_t(level), i = uint32_t(internal), w = uint32_t(width), h = uint32_t(height),
                   d = uint32_t(depth), b = uint32_t(border);
    // The order of the words is the layout the replay reads by index. The counts of 7, 8 and 9
    // words must equal those that the _glle_TexImage routines pass to storedImage, or the image
    // would be looked for at the wrong place.
    if constexpr (Dims == 1)
        writeImageItem(gc, kTexImageOps[0], {t, l, i, w, b, format, type}, 1, width, 1, 1, format, type, pixels);
    else if constexpr (Dims == 2)
        writeImageItem(gc, kTexImageOps[1], {t, l, i, w, h, b, format, type}, 2, width, height, 1, format, type,
                       pixels);
    else
        writeImageItem(gc, kTexImageOps[2], {t, l, i, w, h, d, b, format, type}, 3, width, height, depth, format, type,
                       pixels);
}

void com_TexImage1D(GLContext* gc, GLenum target, GLint level, GLint internal, GLsizei width, GLint border,
                    GLenum format, GLenum type, const GLvoid* pixels)
{
    // Height and depth are filled in as 1 for the shared checks and the capture; the lambda
    // repeats the call as the application made it, for whichever table it is handed.
    texImage<1, &ProcTable::TexImage1D>(gc, target, level, internal, width, 1, 1, border, format, type, pixels,
                                        [&](ProcTable* t) {
                                            t->TexImage1D(gc, target, level, internal, width, border, format, type,
                                                          pixels);
                                        });
}

void com_TexImage2D(GLContext* gc, GLenum target, GLint level, GLint internal, GLsizei width, GLsizei height,
                    GLint border, GLenum format, GLenum type, const GLvoid* pixels)
{
    texImage<2, &ProcTable::TexImage2D>(gc, target, level, internal, width, height, 1, border, format, type, pixels,
                                        [&](ProcTable* t) {
                                            t->TexImage2D(gc, target, level, internal, width, height, border, format,
                                                          type, pixels);
                                        });
}

void com_TexImage3D(GLContext* gc, GLenum target, GLint level, GLenum internal, GLsizei width, GLsizei height,
                    GLsizei depth, GLint border, GLenum format, GLenum type, const GLvoid* pixels)
{
    texImage<3, &ProcTable::TexImage3D>(gc, target, level, GLint(internal), width, height, depth, border, format, type,
                                        pixels, [&](ProcTable* t) {
                                            t->TexImage3D(gc, target, level, internal, width, height, depth, border,
                                                          format, type, pixels);
                                        });
}

// TexSubImage of 1, 2 or 3 dimensions; the image is always captured.
template <int Dims>
bool subImageChecks(GLContext* gc, GLenum target, GLsizei width, GLsizei height, GLsizei depth, GLenum format,
                    GLenum type)
{
    // Sizes need only be non-negative here, not powers of two. The level is tested at replay, and
    // the offsets are handed to the back end there.
    Checks check;
    check(target != kTextureTargets[Dims - 1], GL_INVALID_ENUM);
    const GLenum ft = formatTypeError(format, type);
    check(ft != GL_NO_ERROR, ft);
    check(width < 0 || height < 0 || depth < 0, GL_INVALID_VALUE);
    if (check.error)
        com_Error(gc, check.error);
    return check.error == GL_NO_ERROR;
}

void com_TexSubImage1D(GLContext* gc, GLenum target, GLint level, GLint x, GLsizei width, GLenum format, GLenum type,
                       const GLvoid* pixels)
{
    executeFirst<&ProcTable::TexSubImage1D>(gc, target, level, x, width, format, type, pixels);
    // Six header words, so the replay finds the image at byte 24. The 2D form has 8 words and its
    // image at byte 32, the 3D form 10 words and byte 40.
    if (subImageChecks<1>(gc, target, width, 1, 1, format, type))
        writeImageItem(gc, kTexSubImageOps[0], {target, uint32_t(level), uint32_t(x), uint32_t(width), format, type}, 1,
                       width, 1, 1, format, type, pixels);
}

void com_TexSubImage2D(GLContext* gc, GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                       GLenum format, GLenum type, const GLvoid* pixels)
{
    executeFirst<&ProcTable::TexSubImage2D>(gc, target, level, x, y, width, height, format, type, pixels);
    if (subImageChecks<2>(gc, target, width, height, 1, format, type))
        writeImageItem(gc, kTexSubImageOps[1],
                       {target, uint32_t(level), uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height), format,
                        type},
                       2, width, height, 1, format, type, pixels);
}

void com_TexSubImage3D(GLContext* gc, GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei width,
                       GLsizei height, GLsizei depth, GLenum format, GLenum type, const GLvoid* pixels)
{
    executeFirst<&ProcTable::TexSubImage3D>(gc, target, level, x, y, z, width, height, depth, format, type, pixels);
    if (subImageChecks<3>(gc, target, width, height, depth, format, type))
        writeImageItem(gc, kTexSubImageOps[2],
                       {target, uint32_t(level), uint32_t(x), uint32_t(y), uint32_t(z), uint32_t(width),
                        uint32_t(height), uint32_t(depth), format, type},
                       3, width, height, depth, format, type, pixels);
}

// CopyTexImage: target, internal format (no component counts), border and
// sizes checked as TexImage; CopyTexSubImage: the target only.
template <int Dims, uint8_t Op, auto Member, class... A>
void copyTexImage(GLContext* gc, GLenum target, GLint internal, GLsizei width, GLsizei height, GLint border, A... a)
{
    // The pack a holds the complete argument list of the call after gc, used both to execute and
    // to store it. The named parameters repeat some of these values just for the checks, so a
    // caller must pass the same value in both places.
    executeFirst<Member>(gc, a...);
    Checks check;
    check(target != kTextureTargets[Dims - 1], GL_INVALID_ENUM);
    check(!internalFormat(internal, false), GL_INVALID_VALUE);
    check(border > 1, GL_INVALID_VALUE);
    // As for TexImage, a width of 34 with a border of 1 passes as 32. The 1D caller passes a
    // height of 1, which is not tested.
    check(!powerOfTwo(width - 2 * border), GL_INVALID_VALUE);
    check(Dims == 2 && !powerOfTwo(height - 2 * border), GL_INVALID_VALUE);
    if (check.error)
        com_Error(gc, check.error);
    else
        compileform::writeArguments<Op>(gc, false, 0, a...);
}

void com_CopyTexImage1D(GLContext* gc, GLenum target, GLint level, GLenum internal, GLint x, GLint y, GLsizei width,
                        GLint border)
{
    copyTexImage<1, kOpCopyTexImage1D, &ProcTable::CopyTexImage1D>(gc, target, GLint(internal), width, 1, border,
                                                                    target, level, internal, x, y, width, border);
}

void com_CopyTexImage2D(GLContext* gc, GLenum target, GLint level, GLenum internal, GLint x, GLint y, GLsizei width,
                        GLsizei height, GLint border)
{
    copyTexImage<2, kOpCopyTexImage2D, &ProcTable::CopyTexImage2D>(gc, target, GLint(internal), width, height, border,
                                                                    target, level, internal, x, y, width, height,
                                                                    border);
}

template <int Dims, uint8_t Op, auto Member, class... A>
void copyTexSubImage(GLContext* gc, GLenum target, A... a)
{
    // A negative size or a bad level is stored as given and refused when the item is replayed, by
    // levelBeyond and negativeRectangle.
    executeFirst<Member>(gc, target, a...);
    if (target != kTextureTargets[Dims - 1])
        com_Error(gc, GL_INVALID_ENUM);
    else
        compileform::writeArguments<Op>(gc, false, 0, target, a...);
}

void com_CopyTexSubImage1D(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width)
{
    copyTexSubImage<1, kOpCopyTexSubImage1D, &ProcTable::CopyTexSubImage1D>(gc, target, level, xoffset, x, y, width);
}

void com_CopyTexSubImage2D(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,
                           GLsizei width, GLsizei height)
{
    copyTexSubImage<2, kOpCopyTexSubImage2D, &ProcTable::CopyTexSubImage2D>(gc, target, level, xoffset, yoffset, x, y,
                                                                            width, height);
}

void com_CopyTexSubImage3D(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                           GLint x, GLint y, GLsizei width, GLsizei height)
{
    copyTexSubImage<3, kOpCopyTexSubImage3D, &ProcTable::CopyTexSubImage3D>(gc, target, level, xoffset, yoffset,
                                                                            zoffset, x, y, width, height);
}

// A short item has a header of 4 bytes, not 8, hence the different offset. The pattern is 32 rows
// of 32 bits, 32 * 4 = 128 bytes, unpacked here with the application's settings so that later
// changes to them do not affect the list.
void com_PolygonStipple(GLContext* gc, const GLubyte* mask)
{
    executeFirst<&ProcTable::PolygonStipple>(gc, mask);
    if (!kxListItemRoom(gc, 4 + 128))
        return;
    _icd_glFillImage(gc, 32, 32, GL_COLOR_INDEX, GL_BITMAP, mask, gc->list.listWritePointer + 4);
    kxCommitShortItem(gc, kOpPolygonStipple, 128);
}

// ---------------------------------------------------------------------
// Pixel draws and colour tables.

namespace {

// Wider than textureFormat by stencil index and depth, which can be drawn but not used as texture
// images, and narrower by the two extra values accepted there.
bool drawPixelsFormat(GLenum format)
{
    return format == GL_COLOR_INDEX || format == GL_STENCIL_INDEX || format == GL_DEPTH_COMPONENT ||
           colorFormat(format);
}

bool colorTableSize(GLsizei width) { return powerOfTwo(width); }

// A colour table's target, size and internal format, as ColorTable and
// CopyColorTable check them; the last failing check's code.
GLenum colorTableError(GLenum target, GLint internal, GLsizei width)
{
    Checks check;
    check(target != GL_TEXTURE_COLOR_TABLE_SGI, GL_INVALID_ENUM);
    // Tested only with the right target, and a later check can still replace the code: a width of
    // 512 reports GL_TABLE_TOO_LARGE, while 300 fails the power-of-two test as well and ends as
    // GL_INVALID_VALUE.
    check(target == GL_TEXTURE_COLOR_TABLE_SGI && width > 256, GL_TABLE_TOO_LARGE);
    check(!colorTableSize(width), GL_INVALID_VALUE);
    check(!internalFormat(internal, true), GL_INVALID_VALUE);
    return check.error;
}

// The client data of the colour-table calls: a format of the colour
// formats (refused whatever the other checks found) and a type it takes.
GLenum tableDataError(GLenum format, GLenum type, GLenum earlier)
{
    // Format first, then type, then the code found before: a wrong target together with GL_RGBA
    // and GL_UNSIGNED_SHORT_5_6_5 gives GL_INVALID_OPERATION, not the target's GL_INVALID_ENUM.
    if (!colorFormat(format))
        return GL_INVALID_ENUM;
    const GLenum t = typeError(format, type, false);
    return t != GL_NO_ERROR ? t : earlier;
}

}  // namespace

// The six values first, as the bitmap record lays them out, then the
// bitmap most significant bit first.
void com_Bitmap(GLContext* gc, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,
                GLfloat ymove, const GLubyte* bitmap)
{
    executeFirst<&ProcTable::Bitmap>(gc, width, height, xorig, yorig, xmove, ymove, bitmap);
    if (width < 0 || height < 0) {
        com_Error(gc, GL_INVALID_VALUE);
        return;
    }
    // The floats are stored bit for bit and read back by floatWord. Six words put the bitmap at
    // byte 24, where _glle_Bitmap expects it. A null bitmap becomes zeros, so the item can still
    // move the raster position.
    writeImageItem(gc, kOpBitmap,
                   {uint32_t(width), uint32_t(height), std::bit_cast<uint32_t>(xorig), std::bit_cast<uint32_t>(yorig),
                    std::bit_cast<uint32_t>(xmove), std::bit_cast<uint32_t>(ymove)},
                   2, width, height, 1, GL_COLOR_INDEX, GL_BITMAP, bitmap, NullImage::Zeros);
}

// Only the first failing check is recorded.
void com_DrawPixels(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels)
{
    executeFirst<&ProcTable::DrawPixels>(gc, width, height, format, type, pixels);
    GLenum error = GL_NO_ERROR;
    if (width < 0 || height < 0)
        error = GL_INVALID_VALUE;
    else if (!drawPixelsFormat(format))
        error = GL_INVALID_ENUM;
    else
        error = typeError(format, type, true);
    // Unlike the texture entries, a draw accepts GL_BITMAP data for the stencil format too.
    if (error) {
        com_Error(gc, error);
        return;
    }
    // Four header words, so the replay reads the image at byte 16.
    writeImageItem(gc, kOpDrawPixels, {uint32_t(width), uint32_t(height), format, type}, 2, width, height, 1, format,
                   type, pixels, NullImage::Zeros);
}

// The proxy target takes effect at once and is not recorded; the table
// is captured as one row of width entries.
void com_ColorTable(GLContext* gc, GLenum target, GLenum internal, GLsizei width, GLenum format, GLenum type,
                    const GLvoid* table)
{
    if (target == GL_PROXY_TEXTURE_COLOR_TABLE_SGI) {
        gc->tables.executeTable->ColorTable(gc, target, internal, width, format, type, table);
        return;
    }
    executeFirst<&ProcTable::ColorTable>(gc, target, internal, width, format, type, table);
    // Target, size and internal format are judged first, and their code is handed on as the one to
    // report if format and type are in order.
    if (const GLenum error = tableDataError(format, type, colorTableError(target, GLint(internal), width))) {
        com_Error(gc, error);
        return;
    }
    // Five header words put the entries at byte 20; ColorSubTable uses the same arrangement.
    writeImageItem(gc, kOpColorTable, {target, internal, uint32_t(width), format, type}, 1, width, 1, 1, format, type,
                   table, NullImage::Zeros);
}

// A negative count would capture a negative number of entries: it is
// refused as the call refuses it.
void com_ColorSubTable(GLContext* gc, GLenum target, GLsizei start, GLsizei count, GLenum format, GLenum type,
                       const GLvoid* data)
{
    executeFirst<&ProcTable::ColorSubTable>(gc, target, start, count, format, type, data);
    Checks check;
    check(target != GL_TEXTURE_COLOR_TABLE_SGI, GL_INVALID_ENUM);
    check(count < 0, GL_INVALID_VALUE);
    if (const GLenum error = tableDataError(format, type, check.error)) {
        com_Error(gc, error);
        return;
    }
    // The range start + count is not tested here; start is stored and handed to the back end at
    // replay.
    writeImageItem(gc, kOpColorSubTable, {target, uint32_t(start), uint32_t(count), format, type}, 1, count, 1, 1,
                   format, type, data, NullImage::Zeros);
}

void com_CopyColorTable(GLContext* gc, GLenum target, GLenum internal, GLint x, GLint y, GLsizei width)
{
    executeFirst<&ProcTable::CopyColorTable>(gc, target, internal, x, y, width);
    if (const GLenum error = colorTableError(target, GLint(internal), width))
        com_Error(gc, error);
    else
        compileform::writeArguments<kOpCopyColorTable>(gc, false, 0, target, internal, x, y, width);
}

void com_CopyColorSubTable(GLContext* gc, GLenum target, GLsizei start, GLint x, GLint y, GLsizei width)
{
    executeFirst<&ProcTable::CopyColorSubTable>(gc, target, start, x, y, width);
    // Just the target is tested; start, position and width are stored as given.
    if (target != GL_TEXTURE_COLOR_TABLE_SGI)
        com_Error(gc, GL_INVALID_ENUM);
    else
        compileform::writeArguments<kOpCopyColorSubTable>(gc, false, 0, target, start, x, y, width);
}

// Maps: target, order(s), the range(s) in the call's type, then the
// control points packed as floats.
template <class T, uint8_t Op>
void map1(GLContext* gc, GLenum target, T u1, T u2, GLint stride, GLint order, const T* points)
{
    // k is the number of values per control point, and negative for a target that is not a map of
    // this kind.
    const int k = _icd_glEvalComputeK(target);
    Checks check;
    check(k < 0, GL_INVALID_ENUM);
    // The test of k keeps an unknown target an enum error: without it stride < k and the other
    // conditions could replace the code, since the last failure wins. The stride must cover a
    // whole point, the order lies in 1 to 16, and the range must not be empty.
    check(k >= 0 && (order < 1 || order > 16 || stride < k || u1 == u2), GL_INVALID_VALUE);
    if (check.error) {
        com_Error(gc, check.error);
        return;
    }
    const uint32_t values = uint32_t(k * order);
    // Two words, the range in the call's own type, then the points as floats. A Map1d with k = 4
    // and order 4 takes 8 + 16 + 64 = 88 bytes.
    const uint32_t payload = 8 + 2 * sizeof(T) + 4 * values;
    if (!kxListItemRoom(gc, 8 + payload))
        return;
    uint8_t* p = gc->list.listWritePointer + 8;
    storeWord(p, target);
    storeWord(p + 4, uint32_t(order));
    // Copied bytewise, as a double at this place need not lie on an 8-byte boundary.
    std::memcpy(p + 8, &u1, sizeof(T));
    std::memcpy(p + 8 + sizeof(T), &u2, sizeof(T));
    auto* out = reinterpret_cast<float*>(p + 8 + 2 * sizeof(T));
    // Both variants write floats, so the item holds no double points even for Map1d. The client's
    // stride is used up here and not stored; the replay reads the points as one dense run.
    if constexpr (std::is_same_v<T, GLfloat>)
        _icd_glFillMap1f(k, order, stride, points, out);
    else
        _icd_glFillMap1d(k, order, stride, points, out);
    kxCommitLongItem(gc, Op, payload);
}

template <class T, uint8_t Op>
void map2(GLContext* gc, GLenum target, T u1, T u2, GLint ustride, GLint uorder, T v1, T v2, GLint vstride,
          GLint vorder, const T* points)
{
    const int k = _icd_glEvalComputeK(target);
    Checks check;
    check(k < 0, GL_INVALID_ENUM);
    // The same rules as for one dimension, applied to u and v separately; one failing direction
    // refuses the whole map.
    check(k >= 0 && (uorder < 1 || uorder > 16 || vorder < 1 || vorder > 16 || ustride < k || vstride < k ||
                     u1 == u2 || v1 == v2),
          GL_INVALID_VALUE);
    if (check.error) {
        com_Error(gc, check.error);
        return;
    }
    const uint32_t values = uint32_t(k * uorder * vorder);
    // Three words, four range values, then the points. A Map2f with k = 3 and orders 4 x 4 takes
    // 12 + 16 + 192 = 220 bytes.
    const uint32_t payload = 12 + 4 * sizeof(T) + 4 * values;
    if (!kxListItemRoom(gc, 8 + payload))
        return;
    uint8_t* p = gc->list.listWritePointer + 8;
    storeWord(p, target);
    storeWord(p + 4, uint32_t(uorder));
    storeWord(p + 8, uint32_t(vorder));
    // The order u1, u2, v1, v2 is the one replayMap2 reads back as r[0] to r[3]. The range comes
    // after three words, so doubles are again copied bytewise.
    const T range[4] = {u1, u2, v1, v2};
    std::memcpy(p + 12, range, sizeof range);
    auto* out = reinterpret_cast<float*>(p + 12 + sizeof range);
    if constexpr (std::is_same_v<T, GLfloat>)
        _icd_glFillMap2f(k, uorder, vorder, ustride, vstride, points, out);
    else
        _icd_glFillMap2d(k, uorder, vorder, ustride, vstride, points, out);
    kxCommitLongItem(gc, Op, payload);
}

void com_Map1f(GLContext* gc, GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order, const GLfloat* points)
{
    // The execution gets the client's own stride and points; map1 then checks and packs them again
    // for the list.
    executeFirst<&ProcTable::Map1f>(gc, target, u1, u2, stride, order, points);
    map1<GLfloat, kOpMap1f>(gc, target, u1, u2, stride, order, points);
}

void com_Map1d(GLContext* gc, GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order,
               const GLdouble* points)
{
    executeFirst<&ProcTable::Map1d>(gc, target, u1, u2, stride, order, points);
    map1<GLdouble, kOpMap1d>(gc, target, u1, u2, stride, order, points);
}

void com_Map2f(GLContext* gc, GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1,
               GLfloat v2, GLint vstride, GLint vorder, const GLfloat* points)
{
    executeFirst<&ProcTable::Map2f>(gc, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
    map2<GLfloat, kOpMap2f>(gc, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
}

void com_Map2d(GLContext* gc, GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder, GLdouble v1,
               GLdouble v2, GLint vstride, GLint vorder, const GLdouble* points)
{
    executeFirst<&ProcTable::Map2d>(gc, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
    map2<GLdouble, kOpMap2d>(gc, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
}

// ---------------------------------------------------------------------
// Replay.

namespace {

// The replays are refused between Begin and End, as the calls are.
bool insideBeginEnd(GLContext* gc) { return refusedInsideBeginEnd(gc); }

// Answers the condition it was given, so tests can be chained with ||. The first one that fails
// ends the chain, and just that one sets an error.
bool refused(GLContext* gc, bool failed, GLenum code)
{
    if (failed)
        _glSetError(gc, code);
    return failed;
}

// A stored image is read with the packed settings of listPixelStore; the
// pixel path is rebuilt for the application's own settings afterwards.
template <class F>
void withListStore(GLContext* gc, F f)
{
    // Must not be nested: leaving restores pixelStore itself, not the store that was active
    // before, so an outer call would go on with the application's settings.
    gc->pixel.activePixelStore = &gc->pixel.listPixelStore;
    gc->pixel.pixelDirty |= kPixelStoreDirty;
    f();
    gc->pixel.activePixelStore = &gc->pixel.pixelStore;
    // Raised again after the switch back, or state worked out for the packed list settings would
    // remain in use for the application's next image.
    gc->pixel.pixelDirty |= kPixelStoreDirty;
}

// The bound object of the active unit for the dimension, held as writer
// around the back-end call; its change and the generation move after it,
// unless the call changes no texel (an empty copy).
template <class F>
void withBoundTexture(GLContext* gc, int dims, F f, bool changes = true)
{
    // The object is looked up when the list runs, so the item changes whatever texture is bound to
    // the active unit then, not the one bound when the list was compiled.
    TextureState& t = gc->texture;
    TextureObject* object = t.textureUnits[t.activeTexture].boundTexture[dims - 1];
    SpinLockWrite(object->lockWord);
    f();
    if (changes) {
        // Both counters move while the lock is still held, so whoever takes the lock next finds
        // the new texels together with the new count.
        ++object->changeCount;
        BumpTextureGeneration(t.textureGeneration);
    }
    SpinUnlockWrite(object->lockWord);
}

uint32_t word(const uint8_t* payload, int i) { return loadWord(payload + 4 * i); }

// The image of a long texture item, or none when it was compiled without.
const void* storedImage(const uint8_t* payload, int headerWords)
{
    // The word before the payload is its length. A 2D item without an image has exactly 8 * 4 = 32
    // bytes and answers null; anything longer has its image at byte 32. An image of zero size also
    // answers null.
    return loadWord(payload - 4) > uint32_t(4 * headerWords) ? payload + 4 * headerWords : nullptr;
}

// The context's own limits for a dimension, as the image entries keep
// them: levels to log2 of the largest size (negative ones too far), sizes
// to it.
template <int Dims>
bool levelBeyond(const GLContext* gc, GLint level)
{
    // The cast folds two tests into one: with a limit of 11, level 11 passes, 12 is too far, and
    // -1 becomes 0xFFFFFFFF and is too far as well.
    return uint32_t(level) > uint32_t(textureLevelLimit(gc, Dims));
}
template <int Dims>
bool tooLarge(const GLContext* gc, GLint extent, GLint border)
{
    // The border does not count towards the limit: 2050 with a border of 1 passes a limit of 2048.
    // An extent smaller than its borders wraps to a huge value and is refused.
    return uint32_t(extent - 2 * border) > uint32_t(textureSizeLimit(gc, Dims));
}

// A copied rectangle with a negative side is refused; the back end checks
// where an empty one lies and copies nothing.
bool negativeRectangle(GLContext* gc, GLsizei width, GLsizei height)
{
    return refused(gc, width < 0 || height < 0, GL_INVALID_VALUE);
}

}  // namespace

void _glle_TexImage1D(GLContext* gc, const uint8_t* p)
{
    // Words in order: target, level, internal format, width, border, format, type; then the image,
    // if there is one.
    const GLint level = GLint(word(p, 1)), width = GLint(word(p, 3)), border = GLint(word(p, 4));
    // Begin/End is tested first, so a list run between Begin and End reports that error even when
    // level or size are bad too. Level and size are tested here because the compile entry does not
    // look at them.
    if (insideBeginEnd(gc) ||
        refused(gc, levelBeyond<1>(gc, level) || tooLarge<1>(gc, width, border), GL_INVALID_VALUE))
        return;
    // The store is switched outside the lock, so the texture is held just for the back-end call
    // and the counters.
    withListStore(gc, [&] {
        withBoundTexture(gc, 1, [&] {
            RenTexImage1D(gc, word(p, 0), level, GLint(word(p, 2)), width, border, word(p, 5), word(p, 6),
                          storedImage(p, 7));
        });
    });
}

void _glle_TexImage2D(GLContext* gc, const uint8_t* p)
{
    // Height comes in as word 4 and moves the border to word 5, format and type to 6 and 7, and
    // the image to byte 32.
    const GLint level = GLint(word(p, 1)), width = GLint(word(p, 3)), height = GLint(word(p, 4)),
                border = GLint(word(p, 5));
    if (insideBeginEnd(gc) ||
        refused(gc, levelBeyond<2>(gc, level) || tooLarge<2>(gc, width, border) || tooLarge<2>(gc, height, border),
                GL_INVALID_VALUE))
        return;
    withListStore(gc, [&] {
        withBoundTexture(gc, 2, [&] {
            RenTexImage2D(gc, word(p, 0), level, GLint(word(p, 2)), width, height, border, word(p, 6), word(p, 7),
                          storedImage(p, 8));
        });
    });
}

void _glle_TexImage3D(GLContext* gc, const uint8_t* p)
{
    const GLint level = GLint(word(p, 1)), width = GLint(word(p, 3)), height = GLint(word(p, 4)),
                depth = GLint(word(p, 5)), border = GLint(word(p, 6));
    // Depth has to meet the same 3D limit as width and height, each without its borders.
    if (insideBeginEnd(gc) || refused(gc,
                                      levelBeyond<3>(gc, level) || tooLarge<3>(gc, width, border) ||
                                          tooLarge<3>(gc, height, border) || tooLarge<3>(gc, depth, border),
                                      GL_INVALID_VALUE))
        return;
    withListStore(gc, [&] {
        withBoundTexture(gc, 3, [&] {
            RenTexImage3D(gc, word(p, 0), level, GLint(word(p, 2)), width, height, depth, border, word(p, 7),
                          word(p, 8), storedImage(p, 9));
        });
    });
}

// The sub-image routines test the level before Begin/End.
void _glle_TexSubImage1D(GLContext* gc, const uint8_t* p)
{
    // A bad level between Begin and End therefore reports GL_INVALID_VALUE, while the TexImage
    // replays report the Begin/End error in that case.
    if (refused(gc, levelBeyond<1>(gc, GLint(word(p, 1))), GL_INVALID_VALUE) || insideBeginEnd(gc))
        return;
    withListStore(gc, [&] {
        withBoundTexture(gc, 1, [&] {
            // The image starts behind the six header words, at byte 24; the offset must change
            // together with the word list in com_TexSubImage1D.
            RenTexSubImage1D(gc, word(p, 0), GLint(word(p, 1)), GLint(word(p, 2)), GLsizei(word(p, 3)), word(p, 4),
                             word(p, 5), p + 24);
        });
    });
}

void _glle_TexSubImage2D(GLContext* gc, const uint8_t* p)
{
    if (refused(gc, levelBeyond<2>(gc, GLint(word(p, 1))), GL_INVALID_VALUE) || insideBeginEnd(gc))
        return;
    withListStore(gc, [&] {
        withBoundTexture(gc, 2, [&] {
            // Words 2 and 3 are the offsets, 4 and 5 the sizes; the image follows eight words, at
            // byte 32.
            RenTexSubImage2D(gc, word(p, 0), GLint(word(p, 1)), GLint(word(p, 2)), GLint(word(p, 3)),
                             GLsizei(word(p, 4)), GLsizei(word(p, 5)), word(p, 6), word(p, 7), p + 32);
        });
    });
}

void _glle_TexSubImage3D(GLContext* gc, const uint8_t* p)
{
    if (refused(gc, levelBeyond<3>(gc, GLint(word(p, 1))), GL_INVALID_VALUE) || insideBeginEnd(gc))
        return;
    withListStore(gc, [&] {
        withBoundTexture(gc, 3, [&] {
            // Words 2 to 4 are the offsets, 5 to 7 the sizes; the image follows ten words, at byte
            // 40.
            RenTexSubImage3D(gc, word(p, 0), GLint(word(p, 1)), GLint(word(p, 2)), GLint(word(p, 3)),
                             GLint(word(p, 4)), GLsizei(word(p, 5)), GLsizei(word(p, 6)), GLsizei(word(p, 7)),
                             word(p, 8), word(p, 9), p + 40);
        });
    });
}

void _glle_CopyTexImage1D(GLContext* gc, const uint8_t* p)
{
    // The arguments were stored in call order, so x and y take words 3 and 4, and width and border
    // come after them, unlike in the TexImage items.
    const GLint level = GLint(word(p, 1)), width = GLint(word(p, 5)), border = GLint(word(p, 6));
    if (insideBeginEnd(gc) ||
        refused(gc, levelBeyond<1>(gc, level) || tooLarge<1>(gc, width, border), GL_INVALID_VALUE))
        return;
    // No list store is needed, as the item holds no image to unpack. The counters move even for an
    // empty copy, because the level itself is defined anew.
    withBoundTexture(gc, 1, [&] {
        RenCopyTexImage1D(gc, word(p, 0), level, word(p, 2), GLint(word(p, 3)), GLint(word(p, 4)), width, border);
    });
}

void _glle_CopyTexImage2D(GLContext* gc, const uint8_t* p)
{
    // Same order as in the 1D copy, with the height at word 6 and the border moved to word 7.
    const GLint level = GLint(word(p, 1)), width = GLint(word(p, 5)), height = GLint(word(p, 6)),
                border = GLint(word(p, 7));
    if (insideBeginEnd(gc) ||
        refused(gc, levelBeyond<2>(gc, level) || tooLarge<2>(gc, width, border) || tooLarge<2>(gc, height, border),
                GL_INVALID_VALUE))
        return;
    withBoundTexture(gc, 2, [&] {
        RenCopyTexImage2D(gc, word(p, 0), level, word(p, 2), GLint(word(p, 3)), GLint(word(p, 4)), width, height,
                          border);
    });
}

void _glle_CopyTexSubImage1D(GLContext* gc, const uint8_t* p)
{
    // The compile entry tested the target only, so level and width are judged here. The 1 stands
    // for the height that a 1D copy does not have.
    if (insideBeginEnd(gc) || refused(gc, levelBeyond<1>(gc, GLint(word(p, 1))), GL_INVALID_VALUE) ||
        negativeRectangle(gc, GLsizei(word(p, 5)), 1))
        return;
    // With a width of 0 the back end is still called, so that its own checks run, but the change
    // count and the generation stay put and nothing that depends on them is renewed for nothing.
    withBoundTexture(
        gc, 1,
        [&] {
            RenCopyTexSubImage1D(gc, word(p, 0), GLint(word(p, 1)), GLint(word(p, 2)), GLint(word(p, 3)),
                                 GLint(word(p, 4)), GLsizei(word(p, 5)));
        },
        word(p, 5) != 0);
}

void _glle_CopyTexSubImage2D(GLContext* gc, const uint8_t* p)
{
    if (insideBeginEnd(gc) || refused(gc, levelBeyond<2>(gc, GLint(word(p, 1))), GL_INVALID_VALUE) ||
        negativeRectangle(gc, GLsizei(word(p, 6)), GLsizei(word(p, 7))))
        return;
    // One empty side is enough for an empty copy: 16 x 0 changes no texel and leaves the counters
    // alone.
    withBoundTexture(
        gc, 2,
        [&] {
            RenCopyTexSubImage2D(gc, word(p, 0), GLint(word(p, 1)), GLint(word(p, 2)), GLint(word(p, 3)),
                                 GLint(word(p, 4)), GLint(word(p, 5)), GLsizei(word(p, 6)), GLsizei(word(p, 7)));
        },
        word(p, 6) != 0 && word(p, 7) != 0);
}

void _glle_CopyTexSubImage3D(GLContext* gc, const uint8_t* p)
{
    if (insideBeginEnd(gc) || refused(gc, levelBeyond<3>(gc, GLint(word(p, 1))), GL_INVALID_VALUE) ||
        negativeRectangle(gc, GLsizei(word(p, 7)), GLsizei(word(p, 8))))
        return;
    // The third offset shifts the rest by one word: x and y are words 5 and 6, width and height 7
    // and 8. The copy fills part of a single slice, so there is no depth to test.
    withBoundTexture(
        gc, 3,
        [&] {
            RenCopyTexSubImage3D(gc, word(p, 0), GLint(word(p, 1)), GLint(word(p, 2)), GLint(word(p, 3)),
                                 GLint(word(p, 4)), GLint(word(p, 5)), GLint(word(p, 6)), GLsizei(word(p, 7)),
                                 GLsizei(word(p, 8)));
        },
        word(p, 7) != 0 && word(p, 8) != 0);
}

void _glle_PolygonStipple(GLContext* gc, const uint8_t* payload)
{
    if (insideBeginEnd(gc))
        return;
    // The 128 bytes were unpacked at compile time, so they are read with the list's settings; the
    // application's current skips or bit order would garble them.
    withListStore(gc, [&] { gc->tables.specialistProcs->PolygonStipple(gc, payload); });
}

namespace {

template <class T>
T rangeValue(const uint8_t* p)
{
    T v;
    // Copied bytewise, because a double in the payload need not be aligned for a direct load.
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A stored map (its k x order control points packed as floats) loaded
// into the evaluator: the map set up for the target, then the points.
template <class T>
void loadMap1(GLContext* gc, GLenum target, GLint order, T u1, T u2, const GLfloat* points)
{
    // The range is narrowed to float here, even for maps recorded as doubles. A null map or a
    // missing point array leaves the stored points unused.
    if (const EvalMap1* map = _icd_glSetUpMap1(gc, target, order, float(u1), float(u2)))
        if (float* to = gc->evalMaps.map1Points[target - GL_MAP1_COLOR_4])
            std::memcpy(to, points, 4 * uint32_t(map->k * order));
}

template <class T>
void loadMap2(GLContext* gc, GLenum target, GLint uorder, GLint vorder, T u1, T u2, T v1, T v2, const GLfloat* points)
{
    // As in one dimension, but the points form a dense grid: orders 4 x 4 with k = 3 copy 48
    // floats, 192 bytes. The target again serves as an index, here counted from GL_MAP2_COLOR_4.
    if (const EvalMap2* map = _icd_glSetUpMap2(gc, target, uorder, vorder, float(u1), float(u2), float(v1), float(v2)))
        if (float* to = gc->evalMaps.map2Points[target - GL_MAP2_COLOR_4])
            std::memcpy(to, points, 4 * uint32_t(map->k * uorder * vorder));
}

template <class T>
void replayMap1(GLContext* gc, const uint8_t* p)
{
    if (insideBeginEnd(gc))
        return;
    const GLenum target = word(p, 0);
    const GLint order = GLint(word(p, 1));
    // The points follow two words and the range: byte 16 for floats, byte 24 for doubles. This has
    // to agree with the payload map1 lays out.
    const auto* points = reinterpret_cast<const GLfloat*>(p + 8 + 2 * sizeof(T));
    loadMap1(gc, target, order, rangeValue<T>(p + 8), rangeValue<T>(p + 8 + sizeof(T)), points);
}

template <class T>
void replayMap2(GLContext* gc, const uint8_t* p)
{
    if (insideBeginEnd(gc))
        return;
    const GLenum target = word(p, 0);
    const GLint uorder = GLint(word(p, 1)), vorder = GLint(word(p, 2));
    T r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = rangeValue<T>(p + 12 + i * sizeof(T));
    // Three words and four range values come first: byte 28 for floats, byte 44 for doubles, as
    // map2 writes them.
    const auto* points = reinterpret_cast<const GLfloat*>(p + 12 + 4 * sizeof(T));
    loadMap2(gc, target, uorder, vorder, r[0], r[1], r[2], r[3], points);
}

}  // namespace

// Entry for a caller that already holds the separate values. Unlike the _glle_ replay of the same
// map, it does not test for Begin/End; the points must be dense floats, as a list item stores
// them.
void _gllei_Map1f(GLContext* gc, GLenum target, GLint order, GLfloat u1, GLfloat u2, const GLfloat* points)
{
    loadMap1(gc, target, order, u1, u2, points);
}
// The range is given in doubles, but the points are floats here too.
void _gllei_Map1d(GLContext* gc, GLenum target, GLint order, GLdouble u1, GLdouble u2, const GLfloat* points)
{
    loadMap1(gc, target, order, u1, u2, points);
}
void _gllei_Map2f(GLContext* gc, GLenum target, GLint uorder, GLint vorder, GLfloat u1, GLfloat u2, GLfloat v1,
                  GLfloat v2, const GLfloat* points)
{
    loadMap2(gc, target, uorder, vorder, u1, u2, v1, v2, points);
}
void _gllei_Map2d(GLContext* gc, GLenum target, GLint uorder, GLint vorder, GLdouble u1, GLdouble u2, GLdouble v1,
                  GLdouble v2, const GLfloat* points)
{
    loadMap2(gc, target, uorder, vorder, u1, u2, v1, v2, points);
}

void _glle_Map1f(GLContext* gc, const uint8_t* p) { replayMap1<GLfloat>(gc, p); }
void _glle_Map1d(GLContext* gc, const uint8_t* p) { replayMap1<GLdouble>(gc, p); }
void _glle_Map2f(GLContext* gc, const uint8_t* p) { replayMap2<GLfloat>(gc, p); }
void _glle_Map2d(GLContext* gc, const uint8_t* p) { replayMap2<GLdouble>(gc, p); }

// ---------------------------------------------------------------------
// Replay of the pixel draws and colour tables.

namespace {

// Where the stored image of a draw comes from, and what a draw does in
// each render mode: the back end in GL_RENDER, the token in GL_FEEDBACK,
// nothing in selection.
template <class Render, class Feedback>
void drawAtRasterPosition(GLContext* gc, Render render, Feedback feedback)
{
    // An invalid raster position makes the draw do nothing, without an error.
    if (!gc->rasterPos.rasterPosValid)
        return;
    // The list store is switched in for the back end alone; the feedback token is written from the
    // raster vertex and gets no image.
    if (gc->header.renderMode == GL_RENDER)
        withListStore(gc, render);
    else if (gc->header.renderMode == GL_FEEDBACK)
        feedback(&gc->rasterPos.rasterVertex);
}

float floatWord(const uint8_t* payload, int i) { return std::bit_cast<float>(word(payload, i)); }

}  // namespace

void _glle_Bitmap(GLContext* gc, const uint8_t* p)
{
    // The raster position is tested here as well as in drawAtRasterPosition, because an invalid
    // one must also keep the move at the end from happening.
    if (insideBeginEnd(gc) || !gc->rasterPos.rasterPosValid)
        return;
    const GLsizei width = GLsizei(word(p, 0)), height = GLsizei(word(p, 1));
    drawAtRasterPosition(
        gc, [&] { RenBitmap(gc, width, height, floatWord(p, 2), floatWord(p, 3), p + 24, &gc->rasterPos); },
        [&](SFVertex* v) { _glFeedbackBitmap(gc, v); });
    // The move comes after the draw, which uses the old position, and happens in each render mode,
    // selection included. At x = 10 with an xmove of 8, the next draw starts at 18.
    float* window = gc->rasterPos.rasterVertex.windowPos;
    window[0] += floatWord(p, 4);
    window[1] += floatWord(p, 5);
}

void _glle_DrawPixels(GLContext* gc, const uint8_t* p)
{
    if (insideBeginEnd(gc))
        return;
    const GLsizei width = GLsizei(word(p, 0)), height = GLsizei(word(p, 1));
    const GLenum format = word(p, 2), type = word(p, 3);
    drawAtRasterPosition(
        gc,
        [&] {
            // Bitmap data has its own back-end routine; both read the image at byte 16, behind the
            // four header words. The raster position stays where it is.
            if (type == GL_BITMAP)
                RenDrawPixelsBitmap(gc, width, height, format, type, p + 16, &gc->rasterPos);
            else
                RenDrawPixels(gc, width, height, format, type, p + 16, &gc->rasterPos);
        },
        [&](SFVertex* v) { _glFeedbackDrawPixels(gc, v); });
}

void _glle_ColorTable(GLContext* gc, const uint8_t* p)
{
    if (insideBeginEnd(gc))
        return;
    withListStore(gc, [&] {
        // Words: target, internal format, width, format, type; the entries follow at byte 20.
        RenColorTable(gc, word(p, 0), word(p, 1), GLsizei(word(p, 2)), word(p, 3), word(p, 4), p + 20);
    });
}

void _glle_ColorSubTable(GLContext* gc, const uint8_t* p)
{
    if (insideBeginEnd(gc))
        return;
    withListStore(gc, [&] {
        // Words 1 and 2 are start and count here, so format and type keep their places at 3 and 4
        // and the entries still begin at byte 20.
        RenColorSubTable(gc, word(p, 0), GLsizei(word(p, 1)), GLsizei(word(p, 2)), word(p, 3), word(p, 4), p + 20);
    });
}

void _glle_CopyColorTable(GLContext* gc, const uint8_t* p)
{
    if (insideBeginEnd(gc))
        return;
    // The target in word 0 is not passed on; com_CopyColorTable records the item for one target
    // only. No list store is switched in, as there is no stored image to read.
    RenCopyColorTable(gc, word(p, 1), GLint(word(p, 2)), GLint(word(p, 3)), GLsizei(word(p, 4)));
}

void _glle_CopyColorSubTable(GLContext* gc, const uint8_t* p)
{
    if (insideBeginEnd(gc))
        return;
    // Here word 0 is passed along, followed by start, x, y and width in the order in which
    // com_CopyColorSubTable stored them.
    RenCopyColorSubTable(gc, word(p, 0), GLsizei(word(p, 1)), GLint(word(p, 2)), GLint(word(p, 3)),
                         GLsizei(word(p, 4)));
}
