// Texture copies from the frame buffer.  A level that lives in texture
// memory with no load pending is copied into by the adapter itself; its
// host copy is then older than texture memory in a box (the unsaved
// region) that is read back before anything reads or changes the host
// copy.  Any other level is defined from a raw read of the frame buffer
// through the texture image entries, which apply the pixel transfer once.
#include "proc_functions.h"

#include "context.h"
#include "core/configuration.h"
#include "core/error.h"
#include "pixel/pixel_descriptor.h"
#include "pixel/pixel_packets.h"
#include "pixel/pixel_transfer.h"
#include "pixel/tex_formats.h"
#include "pixel/tex_image.h"
#include "pixel/transfer_methods.h"
#include "state/services.h"
#include "state/state_common.h"
#include "state/texture_names.h"

#include <algorithm>

namespace {

// The client format a copy reads the frame buffer in for a level of that
// data format (or, for a whole-level copy, of that class), and its bytes
// per pixel.
constexpr GLenum TexReadFormats[15] = {GL_ALPHA, GL_RED,      GL_RGBA, GL_RGBA, GL_RED,  GL_RGB, GL_RGB, GL_RGBA,
                                       GL_RGBA,  GL_ABGR_EXT, GL_BGR,  GL_BGRA, GL_RGB,  GL_RGB, GL_RGBA};
constexpr uint8_t TexReadPixelBytes[15] = {1, 1, 4, 4, 1, 3, 3, 4, 4, 4, 3, 4, 3, 3, 4};

// The read path's placement and format words that bring a level's texels
// back in its own layout (the 4:2:2 layouts have none).
constexpr uint32_t TexSavePlacementWords[kTexDataFormats] = {
    0x07474747, 0x07474747, 0x07474747, 0x43630323, 0x07474747, 0x03234363, 0xC7074787,
    0x03234363, 0xC7074787, 0xC7074787, 0xC7074787, 0xC7074787, 0,          0};
constexpr uint32_t TexSaveFormatWords[kTexDataFormats] = {
    0x074787C7, 0x074787C7, 0x074787C7, 0x034383C3, 0x074787C7, 0x034383C3, 0x074787C7,
    0x034383C3, 0x074787C7, 0x074787C7, 0x074787C7, 0x074787C7, 0,          0};

constexpr uint16_t levelBit(int level) { return uint16_t(1u << level); }

int levelIndex(GLint level) { return std::clamp<int>(level, 0, kTextureLevels - 1); }

// The layouts the adapter writes frame-buffer pixels into: those whose
// write placement sends every lane the layout keeps to the layout's field
// of it, and nothing else.  The luminance, intensity and L4A4 layouts share
// the alpha layout's placement (alpha into the byte), RGB4's places the
// frame's alpha where the layout keeps 0xF (the units sample it as RGBA4),
// and 4:2:2 texels hold no lanes at all: copies into them go through the
// host.
constexpr bool kAdapterWritesLayout[kTexDataFormats] = {true, false, false, true, false, false, true,
                                                        true, true,  true,  true, true,  false, false};

bool adapterWritesLayout(int dataFormat) { return dataFormat < kTexDataFormats && kAdapterWritesLayout[dataFormat]; }

// Whether the adapter can copy into the level: it has texture memory and no
// load pending, after a validation when it lacked either.
bool adapterHoldsLevel(GLContext* gc, const TextureObject* o, int level)
{
    auto resident = [&] { return o->tmDescriptor.origins[level] && !(o->tmDescriptor.dirtyLevels & levelBit(level)); };
    if (!resident())
        RenValidateTexture(gc);
    return resident();
}

// The hardware road: the adapter copies the rectangle into the level as it
// is defined; the box is marked unsaved.
void copyByAdapter(GLContext* gc, TextureObject* o, int level, int dimensions, int xo, int yo, GLint x, GLint y,
                   GLsizei width, GLsizei height, int border)
{
    TMLevelEntry& e = o->tmDescriptor.levelEntries[level];
    o->tmDescriptor.unsavedLevels |= levelBit(level);
    growRegion(e.unsavedRegion, TMRegion{uint16_t(xo), uint16_t(yo), 0, uint16_t(width), uint16_t(height), 1});
    ZarnCopyTexture(gc, TexCopyRequest{dimensions, o->tmDescriptor.origins[level], xo, yo, 0, x, y, width, height,
                                       border, &o->levels[level]});
}

// The software road: a raw read of the rectangle in format into a buffer
// of tightly packed rows, then store(buffer) under the same packed store.
template <class Store>
void copyThroughHost(GLContext* gc, GLenum format, int bytesPerPixel, GLint x, GLint y, GLsizei width,
                     GLsizei height, Store store)
{
    void* buffer = _glCalloc(gc, uint32_t(bytesPerPixel) * uint32_t(width), uint32_t(height));
    if (!buffer)
        return;
    PixelState& p = gc->pixel;
    const PixelStoreState saved = p.pixelStore;
    PixelStoreState* savedActive = p.activePixelStore;
    p.pixelStore = PixelStoreState{};
    p.pixelStore.packAlignment = p.pixelStore.unpackAlignment = 1;
    p.activePixelStore = &p.pixelStore;
    p.pixelTransferFlags |= PT_RAW_READ;
    RenReadPixels(gc, x, y, width, height, format, GL_UNSIGNED_BYTE, buffer);
    p.pixelTransferFlags &= ~PT_RAW_READ;
    store(buffer);
    p.pixelStore = saved;
    p.activePixelStore = savedActive;
    _glFree(gc, buffer);
}

// A whole-level copy takes the adapter's road only into the level as it
// is already defined: same size, border and class.
bool sameDefinition(const TextureLevel& l, uint8_t hwClass, int dimensions, GLsizei width, GLsizei height,
                    GLint border)
{
    return l.image && l.hwClass == hwClass && l.border[0] == border && l.width == width &&
           l.height == (dimensions == 2 ? height : 1) && l.depth == 1;
}

void copyTexImage(GLContext* gc, int dimensions, GLenum target, GLint levelArg, GLenum internalFormat, GLint x,
                  GLint y, GLsizei width, GLsizei height, GLint border)
{
    validatePixelFlagsIfDirty(gc);
    const int level = levelIndex(levelArg);
    TextureObject* o = boundObject(gc, dimensions);
    TextureLevel& l = o->levels[level];
    const uint8_t hwClass = TexInternalFormatClass(internalFormat);
    const uint8_t layout =
        l.dataFormat != kDataFormatUnset
            ? l.dataFormat
            : ChooseTexDataFormat(gc, pixelFormatIndex(TexReadFormats[std::min<int>(hwClass, kTexClassInvalid)]),
                                  pixelTypeIndex(GL_UNSIGNED_BYTE), hwClass, kDataFormatUnset, true, (width & 1) != 0);
    if (sameDefinition(l, hwClass, dimensions, width, height, border) && adapterWritesLayout(layout) &&
        adapterHoldsLevel(gc, o, level)) {
        l.dataFormat = layout;
        copyByAdapter(gc, o, level, dimensions, 0, 0, x, y, width, height, border);
        return;
    }
    const int c = std::min<int>(hwClass, kTexClassInvalid);
    const GLenum format = TexReadFormats[c];
    copyThroughHost(gc, format, TexReadPixelBytes[c], x, y, width, height, [&](const void* pixels) {
        if (dimensions == 1)
            RenTexImage1D(gc, target, levelArg, GLint(internalFormat), width, border, format, GL_UNSIGNED_BYTE,
                          pixels);
        else
            RenTexImage2D(gc, target, levelArg, GLint(internalFormat), width, height, border, format,
                          GL_UNSIGNED_BYTE, pixels);
    });
}

void copyTexSubImage(GLContext* gc, int dimensions, GLenum target, GLint levelArg, GLint xoffset, GLint yoffset,
                     GLint zoffset, GLint x, GLint y, GLsizei width, GLsizei height)
{
    validatePixelFlagsIfDirty(gc);
    const int level = levelIndex(levelArg);
    TextureObject* o = boundObject(gc, dimensions);
    const TextureLevel& l = o->levels[level];
    if (!l.image) {
        recordError(gc, GL_INVALID_OPERATION);
        return;
    }
    const int64_t xo = int64_t(xoffset) + l.border[0], yo = int64_t(yoffset) + l.border[1],
                  zo = int64_t(zoffset) + l.border[2];
    if (xo < 0 || yo < 0 || zo < 0 || xo + width > l.width || (dimensions >= 2 && yo + height > l.height) ||
        (dimensions == 3 && zo + 1 > l.depth)) {
        recordError(gc, GL_INVALID_VALUE);
        return;
    }
    // An empty rectangle, once its place is checked, copies nothing.
    if (width <= 0 || height <= 0)
        return;
    if (dimensions < 3 && adapterWritesLayout(l.dataFormat) && adapterHoldsLevel(gc, o, level)) {
        copyByAdapter(gc, o, level, dimensions, int(xo), dimensions == 2 ? int(yo) : 0, x, y, width, height,
                      o->tmDescriptor.border);
        return;
    }
    const int d = std::min<int>(l.dataFormat, kDataFormatUnset);
    const GLenum format = TexReadFormats[d];
    copyThroughHost(gc, format, TexReadPixelBytes[d], x, y, width, height, [&](const void* pixels) {
        if (dimensions == 1)
            RenTexSubImage1D(gc, target, levelArg, xoffset, width, format, GL_UNSIGNED_BYTE, pixels);
        else if (dimensions == 2)
            RenTexSubImage2D(gc, target, levelArg, xoffset, yoffset, width, height, format, GL_UNSIGNED_BYTE,
                             pixels);
        else
            RenTexSubImage3D(gc, target, levelArg, xoffset, yoffset, zoffset, width, height, 1, format,
                             GL_UNSIGNED_BYTE, pixels);
    });
}

}  // namespace

void ZarnSaveUnsavedRegion(GLContext* gc, TextureObject* o, TextureLevel* l, TMLevelEntry* e, int level)
{
    if (!l->image)
        return;
    if (l->dataFormat == 12 || l->dataFormat == 13) {
        const TMRegion& r = e->region;
        const uint16_t box[6] = {r.x, r.y, r.z, r.width, r.height, r.depth};
        ZarnConvertTexToHWFormat(gc, l, l->image, 0, box);
        l->dataFormat = l->hwClass;
    }
    if (l->dataFormat >= kTexDataFormats)
        return;
    const uint32_t bytes = TextureDataFormatSizes[l->dataFormat];
    uint32_t* w = kxReserveWords(gc, 6);
    *w++ = kPixelFormatColorHeader;
    *w++ = bytes * 8 | 0x3F00;
    *w++ = kReadPlacementHeader;
    *w++ = TexSavePlacementWords[l->dataFormat];
    *w++ = kPixelPlacementHeader;
    *w++ = TexSaveFormatWords[l->dataFormat];
    gc->cmd.writePointer = w;
    const TMRegion& u = e->unsavedRegion;
    const GlobalConfigurationRecord& c = GlobalConfiguration;
    TransferMethod read = bytes * u.width * u.height < uint32_t(c.texReadThreshold) ? c.texReadSmall : c.texReadLarge;
    TexLoadRequest request{o->dimension, o->tmDescriptor.origins[level], int(bytes * 8), l, &u.x, &u.x};
    (read ? read : ZarnDMAReadTexture)(gc, &request);
}

void RenCopyTexImage1D(GLContext* gc, GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                       GLsizei width, GLint border)
{
    copyTexImage(gc, 1, target, level, internalFormat, x, y, width, 1, border);
}

void RenCopyTexImage2D(GLContext* gc, GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                       GLsizei width, GLsizei height, GLint border)
{
    copyTexImage(gc, 2, target, level, internalFormat, x, y, width, height, border);
}

void RenCopyTexSubImage1D(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width)
{
    copyTexSubImage(gc, 1, target, level, xoffset, 0, 0, x, y, width, 1);
}

void RenCopyTexSubImage2D(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,
                          GLsizei width, GLsizei height)
{
    copyTexSubImage(gc, 2, target, level, xoffset, yoffset, 0, x, y, width, height);
}

void RenCopyTexSubImage3D(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                          GLint x, GLint y, GLsizei width, GLsizei height)
{
    copyTexSubImage(gc, 3, target, level, xoffset, yoffset, zoffset, x, y, width, height);
}
