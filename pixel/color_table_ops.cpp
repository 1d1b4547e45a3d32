// The back-end entries of the texture colour tables: loads from client
// memory, the proxy target and the read-back, on the active unit's record.
#include "proc_functions.h"

#include "context.h"
#include "core/error.h"
#include "pixel/color_tables.h"
#include "pixel/pixel_descriptor.h"
#include "pixel/pixel_ops.h"
#include "pixel/pixel_transfer.h"
#include "unpack/unpack.h"
#include "state/enable_state.h"

#include <algorithm>

namespace {

constexpr GLenum kProxyColorTable = 0x80BD;

// Every load ends here: the adapter gets the unit's table at the next
// texture validation, which a drawing runs only when the generation moved;
// lowering the context's own copy forces it when the table is in use.
void colorTableLoaded(GLContext* gc, int unit)
{
    gc->texBackEnd.colorTableDirty[unit] = 1;
    if (gc->enable.textureEnables & (kTextureColorTable << (4 * unit)))
        gc->textureShared.ownTextureGeneration--;
}

// The unit's entries, allocated at its first load; null after recording
// GL_OUT_OF_MEMORY.
uint32_t* tableEntries(GLContext* gc, ColorTableRecord* r)
{
    if (!r->entries)
        r->entries = static_cast<uint32_t*>(_glMalloc(gc, 256 * sizeof(uint32_t)));
    return r->entries;
}

// A part of a loaded table: start and count inside its width (unsigned, so
// a negative start is outside too).
bool subRangeFits(const ColorTableRecord* r, GLsizei start, GLsizei count)
{
    return uint32_t(start) < uint32_t(r->width) && uint32_t(start) + uint32_t(count) <= uint32_t(r->width);
}

}  // namespace

void RenColorTable(GLContext* gc, GLenum target, GLenum internalFormat, GLsizei width, GLenum format, GLenum type,
                   const GLvoid* data)
{
    const int unit = gc->texture.activeTexture;
    const uint32_t formatClass = colorTableClass(internalFormat);
    if (target == kProxyColorTable) {
        ColorTableRecord& p = gc->texture.proxyTextureColorTables[unit];
        if (width <= 256)
            p = {internalFormat, formatClass, width, p.entries};
        else
            p = {0, CT_OTHER, 0, p.entries};
        return;
    }
    ColorTableRecord* r = &gc->texture.textureColorTables[unit];
    if (!tableEntries(gc, r))
        return;
    r->internalFormat = internalFormat;
    r->formatClass = formatClass;
    r->width = width;
    StoreColorTable(gc, formatClass, 0, width, width, format, type, data, r->entries);
    colorTableLoaded(gc, unit);
}

void RenColorSubTable(GLContext* gc, GLenum, GLsizei start, GLsizei count, GLenum format, GLenum type,
                      const GLvoid* data)
{
    const int unit = gc->texture.activeTexture;
    ColorTableRecord* r = &gc->texture.textureColorTables[unit];
    if (!subRangeFits(r, start, count)) {
        _glSetError(gc, GL_INVALID_VALUE);
        return;
    }
    StoreColorTable(gc, r->formatClass, start, count, r->width, format, type, data, r->entries);
    colorTableLoaded(gc, unit);
}

void RenGetColorTable(GLContext* gc, GLenum, GLenum format, GLenum type, GLvoid* pixels)
{
    getColorTable(gc, &gc->texture.textureColorTables[gc->texture.activeTexture], format, type, pixels);
}

namespace {

// Frame-buffer pixels from (x, y) on into count entries of a table of
// width W: straight into the entries when the adapter's BGRA bytes are
// already their layout, else as RGBA through the colour-table transfer.
void CopyColorTableFromBuffer(GLContext* gc, uint32_t formatClass, int start, int x, int y, int count,
                              int tableWidth, uint32_t* entries)
{
    if (count <= 0)
        return;
    validatePixelFlagsIfDirty(gc);
    RawReadScope raw(gc);
    const uint32_t flags = gc->pixel.colorTableTransferFlags;
    if (tableWidth == 256 && formatClass == CT_RGBA && !(flags & PT_SCALE_BIAS_RGBA)) {
        RenReadPixels(gc, x, y, count, 1, GL_BGRA, GL_UNSIGNED_BYTE, entries + start);
        return;
    }
    uint32_t block[256];
    count = std::min(count, 256);
    RenReadPixels(gc, x, y, count, 1, GL_RGBA, GL_UNSIGNED_BYTE, block);
    const PixelDescriptor d{4,     reinterpret_cast<const uint8_t*>(block), count * 4, count * 4, count * 4, 0,
                            flags, gc->pixel.colorTableScale};
    uint32_t* unpacked = tableWidth == 256 ? entries + start : block;
    unpackRGBTable[unpackSlot(PT_UNSIGNED_BYTE, false)](gc, count, 1, reinterpret_cast<const uint8_t*>(block),
                                                         unpacked, PF_RGBA, 0, count, &d);
    fillColorTableEntries(formatClass, start, count, tableWidth, unpacked, entries);
}

}  // namespace

void RenCopyColorTable(GLContext* gc, GLenum internalFormat, GLint x, GLint y, GLsizei width)
{
    const int unit = gc->texture.activeTexture;
    ColorTableRecord* r = &gc->texture.textureColorTables[unit];
    if (!tableEntries(gc, r))
        return;
    r->internalFormat = internalFormat;
    r->formatClass = colorTableClass(internalFormat);
    r->width = width;
    CopyColorTableFromBuffer(gc, r->formatClass, 0, x, y, width, width, r->entries);
    colorTableLoaded(gc, unit);
}

void RenCopyColorSubTable(GLContext* gc, GLenum, GLsizei start, GLint x, GLint y, GLsizei count)
{
    const int unit = gc->texture.activeTexture;
    ColorTableRecord* r = &gc->texture.textureColorTables[unit];
    if (!subRangeFits(r, start, count)) {
        _glSetError(gc, GL_INVALID_VALUE);
        return;
    }
    CopyColorTableFromBuffer(gc, r->formatClass, start, x, y, count, r->width, r->entries);
    colorTableLoaded(gc, unit);
}
