// The entry points that move pixels: glDrawPixels, glReadPixels,
// glCopyPixels, glBitmap and the colour-table loads.  They check their
// arguments here and hand the work to the pixel back end, or in feedback
// mode write the feedback record of the raster position.
#include "proc_functions.h"
#include "state/pixel_setters.h"

#include "core/error.h"
#include "state/state_common.h"
#include "swgeom/swgeom.h"

namespace {

constexpr bool in(GLenum v, GLenum first, GLenum last) { return v >= first && v <= last; }

// The formats of colour data (not index, depth or stencil).
bool colorFormat(GLenum format)
{
    // The first range runs over the single channels, RGB, RGBA and the luminance formats. Colour
    // index, stencil and depth lie just below GL_RED and so stay out.
    return in(format, GL_RED, GL_LUMINANCE_ALPHA) || format == GL_ABGR_EXT || in(format, 0x80CC, 0x80CF) ||
           format == GL_BGR || format == GL_BGRA;
}

constexpr GLenum kYcbcrFormats[2] = {0x8470, 0x8474};
bool ycbcrFormat(GLenum format) { return format == kYcbcrFormats[0] || format == kYcbcrFormats[1]; }

// The type of pixel data against its format: 0, or the error.  GL_BITMAP
// goes with the formats that take it; the packed types only with the
// formats of their component count.
GLenum typeError(GLenum format, GLenum type, bool stencilBitmaps)
{
    // The plain types are consecutive and go with every format, so the format is not looked at;
    // callers check it separately.
    if (in(type, GL_BYTE, GL_FLOAT))
        return 0;
    if (type == GL_BITMAP)
        return format == GL_COLOR_INDEX || (stencilBitmaps && format == GL_STENCIL_INDEX) ? 0 : GL_INVALID_ENUM;
    // The three-component packed types take GL_RGB alone: GL_BGR has as many components but gives
    // GL_INVALID_OPERATION. GL_UNSIGNED_BYTE_3_3_2 is tested by itself because its value lies
    // apart from the others.
    if (type == GL_UNSIGNED_BYTE_3_3_2 || in(type, GL_UNSIGNED_BYTE_2_3_3_REV, GL_UNSIGNED_SHORT_5_6_5_REV))
        return format == GL_RGB ? 0 : GL_INVALID_OPERATION;
    if (in(type, GL_UNSIGNED_SHORT_4_4_4_4, GL_UNSIGNED_INT_10_10_10_2) ||
        in(type, GL_UNSIGNED_SHORT_4_4_4_4_REV, GL_UNSIGNED_INT_2_10_10_10_REV))
        return format == GL_RGBA || format == GL_BGRA || format == GL_ABGR_EXT ? 0 : GL_INVALID_OPERATION;
    // A type that is not known at all is a bad enumerant, while a known one paired with the wrong
    // format is a bad operation.
    return GL_INVALID_ENUM;
}

// A negative size is an error.  An empty image is checked like any other
// (its format and type errors are recorded) and then moves nothing.
bool sizeAccepted(GLContext* gc, GLsizei width, GLsizei height)
{
    if (width < 0 || height < 0) {
        recordError(gc, GL_INVALID_VALUE);
        return false;
    }
    return true;
}

// Used as the last link of the argument checks, so an empty image stops the call without an error
// of its own.
bool notEmpty(GLsizei width, GLsizei height) { return width > 0 && height > 0; }

// The result reads opposite to the name: true means there was no error and the caller may go on,
// false means the error has been recorded.
bool refuse(GLContext* gc, GLenum error)
{
    if (error)
        recordError(gc, error);
    return error == 0;
}

GLenum drawFormatError(const GLContext* gc, GLenum format)
{
    switch (format) {
    case GL_COLOR_INDEX:
    case GL_DEPTH_COMPONENT: return 0;
    case GL_STENCIL_INDEX: return gc->visual.hasStencilBuffer ? 0 : GL_INVALID_OPERATION;
    default:
        // Colour data needs an RGBA visual; in colour index mode the format is known but not
        // allowed, hence the operation error instead of the enum one.
        if (colorFormat(format) || ycbcrFormat(format))
            return gc->visual.colorIndexMode ? GL_INVALID_OPERATION : 0;
        return GL_INVALID_ENUM;
    }
}

GLenum readFormatError(const GLContext* gc, GLenum format, GLsizei width)
{
    switch (format) {
    case GL_COLOR_INDEX: return gc->visual.rgbaMode ? GL_INVALID_OPERATION : 0;
    case GL_DEPTH_COMPONENT: return gc->visual.hasDepthBuffer ? 0 : GL_INVALID_OPERATION;
    case GL_STENCIL_INDEX: return gc->visual.hasStencilBuffer ? 0 : GL_INVALID_OPERATION;
    default:
        if (colorFormat(format))
            return 0;
        // The YCbCr formats can be read at even widths only: 6 passes, 5 gives GL_INVALID_ENUM.
        // That is why this check needs the width.
        if (ycbcrFormat(format))
            return width % 2 == 0 ? 0 : GL_INVALID_ENUM;
        return GL_INVALID_ENUM;
    }
}

// ---------------------------------------------------------------------------
// Colour tables.  Their checks run in a fixed order and the last failing
// one is reported, except a bad format, which is reported at once.

constexpr GLsizei kColorTableEntries = 256;

bool internalFormatAccepted(GLenum f)
{
    // Besides the named formats, the plain counts 1 to 4 are taken, as for old-style texture
    // images. The range from GL_ALPHA to GL_LUMINANCE_ALPHA also covers GL_RGB and GL_RGBA.
    return in(f, 1, 4) || in(f, GL_ALPHA, GL_LUMINANCE_ALPHA) || f == GL_R3_G3_B2 || in(f, GL_ALPHA4, GL_INTENSITY16) ||
           in(f, GL_RGB4, GL_RGBA16) || ycbcrFormat(f);
}

// Accepts powers of two and 0. For 64, 64 & 63 is 0; for 96, 96 & 95 is 64, so it is refused. The
// sign is tested first, so w - 1 cannot overflow.
bool widthAccepted(GLsizei w) { return w >= 0 && (w & (w - 1)) == 0; }

// The texture table, or (when allowed) its proxy; a texture table above
// 256 entries is too large.
GLenum targetError(GLenum target, GLsizei width, bool proxyAllowed)
{
    // The limit applies to the real table alone: a width of 512 is too large here but gets past
    // this check for the proxy.
    if (target == GL_TEXTURE_COLOR_TABLE_SGI)
        return width > kColorTableEntries ? GL_TABLE_TOO_LARGE : 0;
    return proxyAllowed && target == GL_PROXY_TEXTURE_COLOR_TABLE_SGI ? 0 : GL_INVALID_ENUM;
}

// The target, width and internal format checks of a whole table: the last
// failing one.
GLenum tableError(GLenum target, GLenum internalformat, GLsizei width, bool proxyAllowed)
{
    // Later failures overwrite earlier ones. On the texture table a width of 512 keeps
    // GL_TABLE_TOO_LARGE, while 300 is also no power of two and ends as GL_INVALID_VALUE.
    GLenum pending = targetError(target, width, proxyAllowed);
    if (!widthAccepted(width))
        pending = GL_INVALID_VALUE;
    if (!internalFormatAccepted(internalformat))
        pending = GL_INVALID_VALUE;
    return pending;
}

// The data checks of a colour-table load: the type (GL_BITMAP never
// passes), then the format.
bool tableDataAccepted(GLContext* gc, GLenum pending, GLenum format, GLenum type)
{
    // Overwrites the pending code from the table checks when the type fails. GL_BITMAP with
    // GL_COLOR_INDEX gets through this call, and it is the format check below that stops the pair.
    if (GLenum e = typeError(format, type, false))
        pending = e;
    // The YCbCr formats are accepted as internal formats but not as the format of the data, since
    // colorFormat leaves them out.
    if (!colorFormat(format))
        pending = GL_INVALID_ENUM;
    return refuse(gc, pending);
}

SFVertex* rasterVertex(GLContext* gc) { return &gc->rasterPos.rasterVertex; }
bool rasterValid(const GLContext* gc) { return gc->rasterPos.rasterPosValid != 0; }
bool feedbackMode(const GLContext* gc) { return gc->header.renderMode == GL_FEEDBACK; }

// glBitmap moves a valid raster position by the bitmap's advance.
void advanceRasterPosition(GLContext* gc, GLfloat xmove, GLfloat ymove)
{
    // Only the window x and y move; depth, colour and the valid flag of the raster position stay
    // as they are.
    rasterVertex(gc)->windowPos[0] += xmove;
    rasterVertex(gc)->windowPos[1] += ymove;
}

}  // namespace

bool checkDrawPixelsArgs(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type)
{
    // The chain stops at the first failure, so at most one error is recorded. The emptiness test
    // has to stay last, or a 0 by 0 image with a bad format would go unreported.
    return sizeAccepted(gc, width, height) && refuse(gc, drawFormatError(gc, format)) &&
           refuse(gc, typeError(format, type, true)) && notEmpty(width, height);
}

bool _glCheckReadPixelArgs(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type)
{
    // Same order as for drawing, but the format is judged by the read rules, which also depend on
    // the width.
    return sizeAccepted(gc, width, height) && refuse(gc, readFormatError(gc, format, width)) &&
           refuse(gc, typeError(format, type, true)) && notEmpty(width, height);
}

bool checkCopyPixelsArgs(GLContext* gc, GLsizei width, GLsizei height, GLenum type)
{
    if (!sizeAccepted(gc, width, height))
        return false;
    // The type names a buffer to copy: depth and stencil need that buffer in the visual, colour
    // does not depend on it.
    GLenum error = 0;
    switch (type) {
    case GL_COLOR: break;
    case GL_DEPTH: error = gc->visual.hasDepthBuffer ? 0 : GL_INVALID_OPERATION; break;
    case GL_STENCIL: error = gc->visual.hasStencilBuffer ? 0 : GL_INVALID_OPERATION; break;
    default: error = GL_INVALID_ENUM; break;
    }
    return refuse(gc, error) && notEmpty(width, height);
}

void rout_DrawPixels(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels)
{
    // The raster position is tested after the arguments, so bad arguments are reported even when
    // it is invalid. An invalid position by itself drops the call silently.
    if (refusedInsideBeginEnd(gc) || !checkDrawPixelsArgs(gc, width, height, format, type) || !rasterValid(gc))
        return;
    if (type == GL_BITMAP)
        RenDrawPixelsBitmap(gc, width, height, format, type, pixels, &gc->rasterPos);
    else
        RenDrawPixels(gc, width, height, format, type, pixels, &gc->rasterPos);
}

void out_DrawPixels(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid*)
{
    // Makes the same checks, and records the same errors, as the rendering entry point, even when
    // the mode is not feedback and nothing gets written.
    if (refusedInsideBeginEnd(gc) || !checkDrawPixelsArgs(gc, width, height, format, type) || !rasterValid(gc))
        return;
    if (feedbackMode(gc))
        _glFeedbackDrawPixels(gc, rasterVertex(gc));
}

void out_ReadPixels(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                    GLvoid* pixels)
{
    // Reading takes its place from x and y, so the raster position plays no part and is not
    // checked.
    if (refusedInsideBeginEnd(gc) || !_glCheckReadPixelArgs(gc, width, height, format, type))
        return;
    RenReadPixels(gc, x, y, width, height, format, type, pixels);
}

void rout_CopyPixels(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum type)
{
    if (refusedInsideBeginEnd(gc) || !checkCopyPixelsArgs(gc, width, height, type) || !rasterValid(gc))
        return;
    RenCopyPixels(gc, x, y, width, height, type, &gc->rasterPos);
}

void out_CopyPixels(GLContext* gc, GLint, GLint, GLsizei width, GLsizei height, GLenum type)
{
    if (refusedInsideBeginEnd(gc) || !checkCopyPixelsArgs(gc, width, height, type) || !rasterValid(gc))
        return;
    if (feedbackMode(gc))
        _glFeedbackCopyPixels(gc, rasterVertex(gc));
}

void rout_Bitmap(GLContext* gc, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,
                 GLfloat ymove, const GLubyte* bitmap)
{
    // An empty bitmap is not turned away here, unlike an empty image: a 0 by 0 glBitmap is the
    // usual way to move the raster position.
    if (refusedInsideBeginEnd(gc) || !refuse(gc, width < 0 || height < 0 ? GL_INVALID_VALUE : 0) || !rasterValid(gc))
        return;
    // The back end gets the position before it is advanced, so the bitmap lands at the old place
    // and the next one follows it.
    RenBitmap(gc, width, height, xorig, yorig, bitmap, &gc->rasterPos);
    advanceRasterPosition(gc, xmove, ymove);
}

void out_Bitmap(GLContext* gc, GLsizei width, GLsizei height, GLfloat, GLfloat, GLfloat xmove, GLfloat ymove,
                const GLubyte*)
{
    if (refusedInsideBeginEnd(gc) || !refuse(gc, width < 0 || height < 0 ? GL_INVALID_VALUE : 0) || !rasterValid(gc))
        return;
    // The feedback record has to be written before the advance, so that it reports where the
    // bitmap was placed. The advance below happens in any render mode.
    if (feedbackMode(gc))
        _glFeedbackBitmap(gc, rasterVertex(gc));
    advanceRasterPosition(gc, xmove, ymove);
}

BitmapRecord* _glAllocBitmap(GLContext* gc, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig,
                             GLfloat xmove, GLfloat ymove)
{
    // Returns null when the allocation fails, so the caller must test the result. The record holds
    // the size, origin and advance, not the bits, and no pointer to it is kept here.
    auto* b = static_cast<BitmapRecord*>(_glMalloc(gc, sizeof(BitmapRecord)));
    if (b)
        *b = BitmapRecord{width, height, xorig, yorig, xmove, ymove};
    return b;
}

void rout_ColorTable(GLContext* gc, GLenum target, GLenum internalformat, GLsizei width, GLenum format, GLenum type,
                     const GLvoid* table)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // The proxy target is allowed for this load. The table checks run first and their code is
    // passed on, so a bad type or format can still replace it before one error is recorded.
    if (tableDataAccepted(gc, tableError(target, internalformat, width, true), format, type))
        RenColorTable(gc, target, internalformat, width, format, type, table);
}

void rout_ColorSubTable(GLContext* gc, GLenum target, GLsizei start, GLsizei count, GLenum format, GLenum type,
                        const GLvoid* data)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // A partial load has no internal format or table width to check, so the target alone supplies
    // the pending code; start and count go to the back end as given.
    if (tableDataAccepted(gc, target == GL_TEXTURE_COLOR_TABLE_SGI ? 0 : GL_INVALID_ENUM, format, type))
        RenColorSubTable(gc, target, start, count, format, type, data);
}

void rout_CopyColorTable(GLContext* gc, GLenum target, GLenum internalformat, GLint x, GLint y, GLsizei width)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // The source is the framebuffer, so there is no data format or type to check. The proxy is
    // refused, which leaves one possible target, and the back end call does without it.
    if (refuse(gc, tableError(target, internalformat, width, false)))
        RenCopyColorTable(gc, internalformat, x, y, width);
}

void rout_CopyColorSubTable(GLContext* gc, GLenum target, GLsizei start, GLint x, GLint y, GLsizei width)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // The target is the one argument judged here; start, position and width are handed on
    // unchanged.
    if (refuse(gc, target == GL_TEXTURE_COLOR_TABLE_SGI ? 0 : GL_INVALID_ENUM))
        RenCopyColorSubTable(gc, target, start, x, y, width);
}
