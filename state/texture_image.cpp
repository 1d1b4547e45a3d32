// The texture image entry points: each runs its list of argument checks,
// then hands the call to the back end with the bound object's writer lock
// held, and tells every context sharing the object that it changed.
#include "proc_functions.h"

#include "state/spin_lock.h"
#include "state/state_common.h"
#include "state/texture_image.h"
#include "state/texture_names.h"

#include <bit>
#include <initializer_list>

namespace {

// The arguments the checks look at, whatever the entry, and the context's
// limits for the entry's dimension.
struct ImageCall {
    GLenum target;
    int dimensions;       // of the entry: 1, 2 or 3
    GLint level;
    GLint internalFormat;
    GLsizei size[3];      // width, height, depth as given
    GLint border;
    GLenum format;
    GLenum type;
    uint32_t sizeLimit;   // largest size without the border
    uint32_t levelLimit;  // deepest level
};

ImageCall imageCall(const GLContext* gc, GLenum target, int dimensions, GLint level, GLint internalFormat,
                    GLsizei width, GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type)
{
    return ImageCall{target, dimensions, level, internalFormat, {width, height, depth}, border, format, type,
                     uint32_t(textureSizeLimit(gc, dimensions)), uint32_t(textureLevelLimit(gc, dimensions))};
}

// A check answers the code it records, or 0.
using Check = GLenum (*)(const ImageCall&);

GLenum targetOf(int dimensions)
{
    return dimensions == 1 ? GL_TEXTURE_1D : dimensions == 2 ? GL_TEXTURE_2D : GL_TEXTURE_3D;
}

GLenum proxyOf(int dimensions)
{
    return dimensions == 1 ? GL_PROXY_TEXTURE_1D : dimensions == 2 ? GL_PROXY_TEXTURE_2D : GL_PROXY_TEXTURE_3D;
}

// The size less twice the border, as an unsigned value: negative sizes
// come out huge and fail every test.
uint32_t innerSize(const ImageCall& c, int d) { return uint32_t(c.size[d]) - 2u * uint32_t(c.border); }

bool powerOfTwoOrZero(uint32_t s) { return s == 0 || std::has_single_bit(s); }

bool inRange(GLenum v, GLenum first, GLenum last) { return v >= first && v <= last; }

// --- the checks, in the terms of the tables below

// A size beyond the context's limit is refused here; on a proxy target it
// only makes the proxy test fail.
GLenum imageTarget(const ImageCall& c)
{
    if (c.target == proxyOf(c.dimensions))
        return 0;
    if (c.target != targetOf(c.dimensions))
        return GL_INVALID_ENUM;
    GLenum code = 0;
    for (int d = 0; d < c.dimensions; ++d)
        if (innerSize(c, d) > c.sizeLimit)
            code = GL_INVALID_VALUE;
    return code;
}

GLenum exactTarget(const ImageCall& c) { return c.target == targetOf(c.dimensions) ? 0 : GL_INVALID_ENUM; }

// A size that is not a power of two plus twice the border is refused; a
// proxy target refuses only negative sizes, and reports any other size the
// image entries would refuse in its record, as it reports sizes beyond the
// limit.
GLenum powerOfTwo(const ImageCall& c)
{
    const bool proxy = c.target == proxyOf(c.dimensions);
    GLenum code = 0;
    for (int d = 0; d < c.dimensions; ++d)
        if (proxy ? c.size[d] < 0 : !powerOfTwoOrZero(innerSize(c, d)))
            code = GL_INVALID_VALUE;
    return code;
}

// Levels run from 0 to log2 of the largest size (compared unsigned, so a
// negative level fails).
GLenum level(const ImageCall& c) { return uint32_t(c.level) <= c.levelLimit ? 0 : GL_INVALID_VALUE; }

bool listedFormat(GLenum f)
{
    return f == GL_COLOR_INDEX || inRange(f, GL_RED, GL_LUMINANCE_ALPHA) || f == GL_ABGR_EXT ||
           inRange(f, GL_422_EXT, GL_422_REV_AVERAGE_EXT) || f == GL_BGR || f == GL_BGRA || f == 0x8470 ||
           f == 0x8474;
}

// A pixel format of GL, whether or not an image of a texture takes it.
bool pixelFormat(GLenum f) { return listedFormat(f) || f == GL_STENCIL_INDEX || f == GL_DEPTH_COMPONENT; }

// The type, and the type against the format.  A packed type whose
// components the format does not have is an operation error for every
// pixel format, the depth and stencil formats too; with any other
// enumerant the format's own check speaks.
GLenum type(const ImageCall& c)
{
    const GLenum t = c.type, f = c.format;
    const GLenum mismatch = pixelFormat(f) ? GLenum(GL_INVALID_OPERATION) : 0;
    if (inRange(t, GL_BYTE, GL_FLOAT))
        return 0;
    if (t == GL_BITMAP)
        return f == GL_COLOR_INDEX ? 0 : GL_INVALID_ENUM;
    if (t == GL_UNSIGNED_BYTE_3_3_2 || inRange(t, GL_UNSIGNED_BYTE_2_3_3_REV, GL_UNSIGNED_SHORT_5_6_5_REV))
        return f == GL_RGB ? 0 : mismatch;
    if (inRange(t, GL_UNSIGNED_SHORT_4_4_4_4, GL_UNSIGNED_INT_10_10_10_2) ||
        inRange(t, GL_UNSIGNED_SHORT_4_4_4_4_REV, GL_UNSIGNED_INT_2_10_10_10_REV))
        return f == GL_RGBA || f == GL_BGRA || f == GL_ABGR_EXT ? 0 : mismatch;
    return GL_INVALID_ENUM;
}

GLenum format(const ImageCall& c) { return listedFormat(c.format) ? 0 : GL_INVALID_ENUM; }

bool copyableInternalFormat(GLint f)
{
    const GLenum e = GLenum(f);
    return inRange(e, GL_ALPHA, GL_LUMINANCE_ALPHA) || e == GL_R3_G3_B2 || inRange(e, GL_ALPHA4, GL_INTENSITY16) ||
           inRange(e, GL_RGB4, GL_RGBA16) || e == 0x8470 || e == 0x8474;
}

GLenum internalFormat(const ImageCall& c)
{
    return (c.internalFormat >= 1 && c.internalFormat <= 4) || copyableInternalFormat(c.internalFormat)
               ? 0
               : GL_INVALID_VALUE;
}

GLenum copyInternalFormat(const ImageCall& c) { return copyableInternalFormat(c.internalFormat) ? 0 : GL_INVALID_VALUE; }

GLenum border(const ImageCall& c) { return uint32_t(c.border) <= 1 ? 0 : GL_INVALID_VALUE; }

template <int D>
GLenum copySize(const ImageCall& c)
{
    const uint32_t s = innerSize(c, D);
    return powerOfTwoOrZero(s) && s <= c.sizeLimit ? 0 : GL_INVALID_VALUE;
}

// A rectangle copied into part of a level has no negative side.
GLenum copyRectangle(const ImageCall& c) { return c.size[0] < 0 || c.size[1] < 0 ? GL_INVALID_VALUE : 0; }

// The check lists, in order: every check runs and the last failing one
// gives the code.  The format comes before the type, so that a packed
// type given with a pixel format it cannot serve is the operation error
// whatever else is wrong with the format.
constexpr Check kTexImageChecks[] = {imageTarget, powerOfTwo, level, format, type, internalFormat, border};
constexpr Check kTexSubImageChecks[] = {exactTarget, format, type, level};
constexpr Check kCopyTexImage1DChecks[] = {exactTarget, level, copyInternalFormat, border, copySize<0>};
constexpr Check kCopyTexImage2DChecks[] = {exactTarget, level, copyInternalFormat, border, copySize<0>, copySize<1>};
constexpr Check kCopyTexSubImageChecks[] = {exactTarget, copyRectangle, level};

template <size_t N>
bool refused(GLContext* gc, const ImageCall& c, const Check (&checks)[N])
{
    if (refusedInsideBeginEnd(gc))
        return true;
    GLenum code = 0;
    for (Check check : checks)
        if (GLenum failed = check(c))
            code = failed;
    if (code)
        recordError(gc, code);
    return code != 0;
}

// The back end works on the object bound for the entry's dimension (for a
// proxy target too) with its writer lock held throughout.  A call that
// changes no texel (an empty copy, whose place the back end still checks)
// leaves the object's change count and the generation alone.
template <class Upload>
void upload(GLContext* gc, int dimensions, Upload&& call, bool changes = true)
{
    TextureObject* object = boundObject(gc, dimensions);
    SpinWriteHold hold(object->lockWord);
    call();
    if (!changes)
        return;
    ++object->changeCount;
    BumpTextureGeneration(gc->texture.textureGeneration);
}

}  // namespace

void out_TexImage1D(GLContext* gc, GLenum target, GLint lvl, GLint internalformat, GLsizei width, GLint brd,
                    GLenum fmt, GLenum typ, const GLvoid* pixels)
{
    const ImageCall c = imageCall(gc, target, 1, lvl, internalformat, width, 1, 1, brd, fmt, typ);
    if (refused(gc, c, kTexImageChecks))
        return;
    upload(gc, 1, [&] { RenTexImage1D(gc, target, lvl, internalformat, width, brd, fmt, typ, pixels); });
}

void out_TexImage2D(GLContext* gc, GLenum target, GLint lvl, GLint internalformat, GLsizei width, GLsizei height,
                    GLint brd, GLenum fmt, GLenum typ, const GLvoid* pixels)
{
    const ImageCall c = imageCall(gc, target, 2, lvl, internalformat, width, height, 1, brd, fmt, typ);
    if (refused(gc, c, kTexImageChecks))
        return;
    upload(gc, 2, [&] { RenTexImage2D(gc, target, lvl, internalformat, width, height, brd, fmt, typ, pixels); });
}

void out_TexImage3D(GLContext* gc, GLenum target, GLint lvl, GLenum internalformat, GLsizei width, GLsizei height,
                    GLsizei depth, GLint brd, GLenum fmt, GLenum typ, const GLvoid* pixels)
{
    const ImageCall c = imageCall(gc, target, 3, lvl, GLint(internalformat), width, height, depth, brd, fmt, typ);
    if (refused(gc, c, kTexImageChecks))
        return;
    upload(gc, 3, [&] {
        RenTexImage3D(gc, target, lvl, GLint(internalformat), width, height, depth, brd, fmt, typ, pixels);
    });
}

void out_TexSubImage1D(GLContext* gc, GLenum target, GLint lvl, GLint xoffset, GLsizei width, GLenum fmt, GLenum typ,
                       const GLvoid* pixels)
{
    const ImageCall c = imageCall(gc, target, 1, lvl, 0, width, 1, 1, 0, fmt, typ);
    if (refused(gc, c, kTexSubImageChecks))
        return;
    upload(gc, 1, [&] { RenTexSubImage1D(gc, target, lvl, xoffset, width, fmt, typ, pixels); });
}

void out_TexSubImage2D(GLContext* gc, GLenum target, GLint lvl, GLint xoffset, GLint yoffset, GLsizei width,
                       GLsizei height, GLenum fmt, GLenum typ, const GLvoid* pixels)
{
    const ImageCall c = imageCall(gc, target, 2, lvl, 0, width, height, 1, 0, fmt, typ);
    if (refused(gc, c, kTexSubImageChecks))
        return;
    upload(gc, 2, [&] { RenTexSubImage2D(gc, target, lvl, xoffset, yoffset, width, height, fmt, typ, pixels); });
}

void out_TexSubImage3D(GLContext* gc, GLenum target, GLint lvl, GLint xoffset, GLint yoffset, GLint zoffset,
                       GLsizei width, GLsizei height, GLsizei depth, GLenum fmt, GLenum typ, const GLvoid* pixels)
{
    const ImageCall c = imageCall(gc, target, 3, lvl, 0, width, height, depth, 0, fmt, typ);
    if (refused(gc, c, kTexSubImageChecks))
        return;
    upload(gc, 3, [&] {
        RenTexSubImage3D(gc, target, lvl, xoffset, yoffset, zoffset, width, height, depth, fmt, typ, pixels);
    });
}

void out_CopyTexImage1D(GLContext* gc, GLenum target, GLint lvl, GLenum internalformat, GLint x, GLint y,
                        GLsizei width, GLint brd)
{
    const ImageCall c = imageCall(gc, target, 1, lvl, GLint(internalformat), width, 1, 1, brd, 0, 0);
    if (refused(gc, c, kCopyTexImage1DChecks) || width == 0)
        return;
    upload(gc, 1, [&] { RenCopyTexImage1D(gc, target, lvl, internalformat, x, y, width, brd); });
}

void out_CopyTexImage2D(GLContext* gc, GLenum target, GLint lvl, GLenum internalformat, GLint x, GLint y,
                        GLsizei width, GLsizei height, GLint brd)
{
    const ImageCall c = imageCall(gc, target, 2, lvl, GLint(internalformat), width, height, 1, brd, 0, 0);
    if (refused(gc, c, kCopyTexImage2DChecks) || width == 0 || height == 0)
        return;
    upload(gc, 2, [&] { RenCopyTexImage2D(gc, target, lvl, internalformat, x, y, width, height, brd); });
}

void out_CopyTexSubImage1D(GLContext* gc, GLenum target, GLint lvl, GLint xoffset, GLint x, GLint y, GLsizei width)
{
    const ImageCall c = imageCall(gc, target, 1, lvl, 0, width, 1, 1, 0, 0, 0);
    if (refused(gc, c, kCopyTexSubImageChecks))
        return;
    upload(gc, 1, [&] { RenCopyTexSubImage1D(gc, target, lvl, xoffset, x, y, width); }, width != 0);
}

void out_CopyTexSubImage2D(GLContext* gc, GLenum target, GLint lvl, GLint xoffset, GLint yoffset, GLint x, GLint y,
                           GLsizei width, GLsizei height)
{
    const ImageCall c = imageCall(gc, target, 2, lvl, 0, width, height, 1, 0, 0, 0);
    if (refused(gc, c, kCopyTexSubImageChecks))
        return;
    upload(
        gc, 2, [&] { RenCopyTexSubImage2D(gc, target, lvl, xoffset, yoffset, x, y, width, height); },
        width != 0 && height != 0);
}

void out_CopyTexSubImage3D(GLContext* gc, GLenum target, GLint lvl, GLint xoffset, GLint yoffset, GLint zoffset,
                           GLint x, GLint y, GLsizei width, GLsizei height)
{
    const ImageCall c = imageCall(gc, target, 3, lvl, 0, width, height, 1, 0, 0, 0);
    if (refused(gc, c, kCopyTexSubImageChecks))
        return;
    upload(
        gc, 3, [&] { RenCopyTexSubImage3D(gc, target, lvl, xoffset, yoffset, zoffset, x, y, width, height); },
        width != 0 && height != 0);
}

GLenum readBackFormatError(GLenum format)
{
    const bool packable = inRange(format, GL_RED, GL_LUMINANCE_ALPHA) || format == GL_ABGR_EXT ||
                          inRange(format, GL_422_EXT, GL_422_REV_AVERAGE_EXT) || format == GL_BGR ||
                          format == GL_BGRA;
    return packable ? 0 : GL_INVALID_ENUM;
}

GLenum readBackTypeError(GLenum format, GLenum typ)
{
    ImageCall c{};
    c.format = format;
    c.type = typ;
    return typ == GL_BITMAP ? GLenum(GL_INVALID_ENUM) : type(c);
}

// Checks in order, each recording at once.
void out_GetTexImage(GLContext* gc, GLenum target, GLint lvl, GLenum fmt, GLenum typ, GLvoid* pixels)
{
    if (refusedInsideBeginEnd(gc))
        return;
    const int dimension = textureDimension(target);
    const ImageCall c = imageCall(gc, target, dimension, lvl, 0, 0, 0, 0, 0, fmt, typ);
    GLenum code = dimension == 0 ? GLenum(GL_INVALID_ENUM) : level(c);
    if (!code)
        code = readBackFormatError(fmt);
    if (!code)
        code = readBackTypeError(fmt, typ);
    if (!code && !pixels)
        code = GL_INVALID_VALUE;
    if (code) {
        recordError(gc, code);
        return;
    }
    SpinReadHold hold(boundObject(gc, dimension)->lockWord);
    RenGetTexImage(gc, target, lvl, fmt, typ, pixels);
}

// The compressed-image calls of an extension the driver does not offer:
// no check, no error, no change.
void out_CompressedTexImage1DARB(GLContext*, GLenum, GLint, GLint, GLsizei, GLint, GLsizei, const GLvoid*) {}
void out_CompressedTexImage2DARB(GLContext*, GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLsizei, const GLvoid*) {}
void out_CompressedTexImage3DARB(GLContext*, GLenum, GLint, GLint, GLsizei, GLsizei, GLsizei, GLint, GLsizei,
                                 const GLvoid*)
{
}
void out_CompressedTexSubImage1DARB(GLContext*, GLenum, GLint, GLint, GLsizei, GLenum, GLsizei, const GLvoid*) {}
void out_CompressedTexSubImage2DARB(GLContext*, GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLsizei,
                                    const GLvoid*)
{
}
void out_CompressedTexSubImage3DARB(GLContext*, GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLenum,
                                    GLsizei, const GLvoid*)
{
}
void out_GetCompressedTexImageARB(GLContext*, GLenum, GLint, GLvoid*) {}
