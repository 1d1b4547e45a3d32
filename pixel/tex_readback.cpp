// Texture read-back from the host copy of a level, and the level queries.
// Unsigned-byte colour requests are shuffled straight out of the stored
// layout (after expanding layouts no client format has to RGBA8); every
// other request goes through the read-back packer.
#include "proc_functions.h"

#include "context.h"
#include "core/error.h"
#include "pixel/packers.h"
#include "pixel/pixel_transfer.h"
#include "pixel/tex_formats.h"
#include "pixel/tex_image.h"
#include "state/texture_names.h"

#include <cstring>

namespace {

// Tested against the type bit ORed with the descriptor's flags: nonzero
// means the packer is needed.
constexpr uint32_t kPackUnlessUByte = 0xFD000000;
constexpr uint32_t TexReadNeedsPackMask[PF_COUNT] = {
    0,          0,          0,          kPackUnlessUByte, kPackUnlessUByte, kPackUnlessUByte, kPackUnlessUByte,
    kPackUnlessUByte, kPackUnlessUByte, 0xFFFFFFFF, 0xFFFFFFFF, kPackUnlessUByte, kPackUnlessUByte,
    kPackUnlessUByte, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
};
// The source layout the packer needs for a requested format.
constexpr uint8_t RequiredPackFormat[PF_COUNT] = {0, 0, 0, 3, 4, 5, 6, 7, 8, 7, 8, 11, 12, 13, 7, 7, 7, 7, 7, 7};

// The colour transfer bits a texture read-back never applies: scale and
// bias, colour maps, colour matrix.
constexpr uint32_t kReadBackClearedFlags = 0xA7C0;

constexpr uint32_t typeBit(int typeIndex) { return typeIndex < 8 ? 1u << (24 + typeIndex) : 0x80000000u; }

// Component order of the unsigned-byte layouts (0 R, 1 G, 2 B, 3 A; -1 none).
struct Layout {
    int8_t bytes;
    int8_t at[4];  // byte of R, G, B, A in a pixel
};
constexpr Layout layoutOf(int f)
{
    switch (f) {
    case PF_RED: return {1, {0, -1, -1, -1}};
    case PF_GREEN: return {1, {-1, 0, -1, -1}};
    case PF_BLUE: return {1, {-1, -1, 0, -1}};
    case PF_ALPHA: return {1, {-1, -1, -1, 0}};
    case PF_LUMINANCE: return {1, {0, -1, -1, -1}};
    case PF_LUMINANCE_ALPHA: return {2, {0, -1, -1, 1}};
    case PF_RGB: return {3, {0, 1, 2, -1}};
    case PF_BGR: return {3, {2, 1, 0, -1}};
    case PF_RGBA: return {4, {0, 1, 2, 3}};
    case PF_ABGR: return {4, {3, 2, 1, 0}};
    case PF_BGRA: return {4, {2, 1, 0, 3}};
    default: return {0, {-1, -1, -1, -1}};
    }
}

}  // namespace

void CopyPixelLayout(uint8_t* destination, const uint8_t* source, int width, int height, int destRowBytes,
                     int sourceLayout, int destLayout)
{
    const Layout s = layoutOf(sourceLayout), d = layoutOf(destLayout);
    const bool rowsUnchanged = sourceLayout == PF_RED || sourceLayout == PF_ALPHA ||
                               sourceLayout == PF_LUMINANCE_ALPHA;
    const bool fourBytes = s.bytes == 4;
    const bool threeBytes = sourceLayout == PF_RGB || sourceLayout == PF_BGR;
    if (!rowsUnchanged && !fourBytes && !threeBytes)
        return;
    const int sRow = width * s.bytes;
    const bool same = rowsUnchanged || sourceLayout == destLayout;
    const int dBytes = rowsUnchanged ? s.bytes : d.bytes;
    if (same && destRowBytes == sRow) {
        std::memcpy(destination, source, size_t(sRow) * size_t(height));
        return;
    }
    for (int y = 0; y < height; ++y, source += sRow, destination += destRowBytes) {
        if (same) {
            std::memcpy(destination, source, size_t(sRow));
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = source + x * s.bytes;
            uint8_t* q = destination + x * dBytes;
            for (int c = 0; c < 4; ++c)
                if (d.at[c] >= 0 && s.at[c] >= 0)
                    q[d.at[c]] = p[s.at[c]];
        }
    }
}

namespace {

uint8_t expand4(uint32_t v) { return uint8_t((v & 0xF) * 17); }

// One stored texel of a layout no client format has, as R, G, B, A.
void expandImage(const uint8_t* s, uint8_t* out, int width, int height, int dataFormat)
{
    const int count = width * height;
    if (dataFormat == 12 || dataFormat == 13) {
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; x += 2) {
                const uint8_t* p = s + (row * width + x) * 2;
                const int y0 = dataFormat == 12 ? p[0] : p[1], cb = dataFormat == 12 ? p[1] : p[0];
                const int y1 = dataFormat == 12 ? p[2] : p[3], cr = dataFormat == 12 ? p[3] : p[2];
                uint8_t rgb[6];
                yuvPairToRgb(y0, y1, cb, cr, kYuvReadOffsets, rgb);
                for (int k = 0; k < 2 && x + k < width; ++k) {
                    uint8_t* q = out + (row * width + x + k) * 4;
                    q[0] = rgb[3 * k], q[1] = rgb[3 * k + 1], q[2] = rgb[3 * k + 2], q[3] = 255;
                }
            }
        return;
    }
    for (int i = 0; i < count; ++i) {
        uint8_t* q = out + i * 4;
        const uint8_t* p = s + i * TextureDataFormatSizes[dataFormat];
        uint8_t r = 0, g = 0, b = 0, a = 255;
        switch (dataFormat) {
        case 0: a = p[0]; break;
        case 1:
        case 4: r = p[0]; break;
        case 2: r = expand4(p[0]), a = expand4(p[0] >> 4); break;
        case 3: r = p[0], a = p[1]; break;
        case 5: r = expand4(p[0]), g = expand4(p[1] >> 4), b = expand4(p[1]); break;
        case 6: r = p[0], g = p[1], b = p[2]; break;
        case 10: r = p[2], g = p[1], b = p[0]; break;
        case 7: r = expand4(p[0]), g = expand4(p[1] >> 4), b = expand4(p[1]), a = expand4(p[0] >> 4); break;
        default: break;
        }
        q[0] = r, q[1] = g, q[2] = b, q[3] = a;
    }
}

// Clears green and blue of count RGB or RGBA pixels.
void keepRedAlone(uint8_t* pixels, int count, int bytes)
{
    for (int i = 0; i < count; ++i, pixels += bytes)
        pixels[1] = pixels[2] = 0;
}

// The stored layout of a data format, and whether a request of format f
// reads it expanded to RGBA8.
int storedLayout(int dataFormat)
{
    switch (dataFormat) {
    case 0: return PF_ALPHA;
    case 1:
    case 4: return PF_RED;
    case 6: return PF_RGB;
    case 10: return PF_BGR;
    case 9: return PF_ABGR;
    case 11: return PF_BGRA;
    default: return PF_RGBA;
    }
}

bool expands(int dataFormat, int f)
{
    switch (dataFormat) {
    case 0: return f != PF_ALPHA;
    case 1:
    case 4: return f != PF_RED;
    case 6:
    case 10: return f != PF_RGB && f != PF_BGR;
    case 8:
    case 9:
    case 11: return false;
    default: return true;
    }
}

TextureLevel* levelRecord(GLContext* gc, GLenum target, GLint level)
{
    if (level < 0 || level >= kTextureLevels)
        return nullptr;
    switch (target) {
    case GL_TEXTURE_1D: return &boundObject(gc, 1)->levels[level];
    case GL_TEXTURE_2D: return &boundObject(gc, 2)->levels[level];
    case GL_TEXTURE_3D: return &boundObject(gc, 3)->levels[level];
    case GL_PROXY_TEXTURE_1D: return &gc->texBackEnd.proxyLevels[0][level];
    case GL_PROXY_TEXTURE_2D: return &gc->texBackEnd.proxyLevels[1][level];
    case GL_PROXY_TEXTURE_3D: return &gc->texBackEnd.proxyLevels[2][level];
    default: return nullptr;
    }
}

// The internal format of an image no store defined.
constexpr uint32_t kInitialInternalFormat = 1;

// The integer answer of a level query; false when the query writes nothing.
// A level no store defined, and a proxy whose test failed, answer the
// state of no image: no size, no border, no component.  No level has a
// depth or stencil component.
bool levelValue(GLContext* gc, GLenum target, GLint level, GLenum pname, uint32_t* value)
{
    const TextureLevel* l = levelRecord(gc, target, level);
    if (!l)
        return false;
    const bool defined = l->internalFormat != 0;
    const uint8_t hw = defined && l->hwClass < kTexClasses ? l->hwClass : kTexClassInvalid;
    const bool threeD = target == GL_TEXTURE_3D || target == GL_PROXY_TEXTURE_3D;
    switch (pname) {
    case GL_TEXTURE_WIDTH: *value = defined ? l->width : 0; return true;
    case GL_TEXTURE_HEIGHT: *value = !defined ? 0 : target == GL_TEXTURE_1D ? 1 : l->height; return true;
    case GL_TEXTURE_DEPTH: *value = !defined ? 0 : threeD ? l->depth : 1; return true;
    case GL_TEXTURE_INTERNAL_FORMAT: *value = defined ? l->internalFormat : kInitialInternalFormat; return true;
    case GL_TEXTURE_BORDER: *value = defined ? l->border[0] : 0; return true;
    case kTextureDepthSize:
    case kTextureStencilSize: *value = 0; return true;
    default:
        if (pname >= GL_TEXTURE_RED_SIZE && pname <= GL_TEXTURE_INTENSITY_SIZE) {
            *value = TexClassComponentBits[hw][pname - GL_TEXTURE_RED_SIZE];
            return true;
        }
        return false;
    }
}

}  // namespace

void RenGetTexImage(GLContext* gc, GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels)
{
    validatePixelFlagsIfDirty(gc);
    const int dimensions = textureDimension(target);
    if (!dimensions || level < 0 || level >= kTextureLevels)
        return;
    TextureObject* o = boundObject(gc, dimensions);
    const TextureLevel& l = o->levels[level];
    if (!l.image || l.dataFormat >= kTexDataFormats)
        return;
    const int fi = pixelFormatIndex(format), ti = pixelTypeIndex(type);
    const int w = l.width, h = l.height, images = dimensions == 3 ? l.depth : 1;
    PixelDescriptor pack{};
    if (dimensions == 3)
        ComputePack3D(gc, w, h, l.depth, fi, ti, &pack, pixels);
    else
        ComputePack2D(gc, w, h, fi, ti, &pack, pixels);
    pack.transferFlags &= ~kReadBackClearedFlags;
    saveUnsavedLevel(gc, o, level);
    const uint32_t packer = TexReadNeedsPackMask[fi] & (typeBit(ti) | pack.transferFlags);
    const bool expand = expands(l.dataFormat, fi);
    const int m = expand ? int(PF_RGBA) : storedLayout(l.dataFormat);
    const int required = RequiredPackFormat[fi];
    // The packer forms luminance as a frame-buffer read does, from red,
    // green and blue together; a texture's luminance is its red alone, so
    // it is given red with green and blue cleared.
    const bool redLuminance = fi == PF_LUMINANCE || fi == PF_LUMINANCE_ALPHA;
    const bool repack = packer && (required != m || redLuminance);
    const uint32_t bytes = uint32_t(w) * uint32_t(h) * 4;
    uint8_t* expanded = expand ? static_cast<uint8_t*>(_glMalloc(gc, bytes)) : nullptr;
    uint8_t* repacked = repack ? static_cast<uint8_t*>(_glMalloc(gc, bytes)) : nullptr;
    if ((expand && !expanded) || (repack && !repacked)) {
        _glFree(gc, expanded);
        _glFree(gc, repacked);
        return;
    }
    const uint8_t* host = l.image;
    uint8_t* out = const_cast<uint8_t*>(pack.start);
    const uint32_t hostImage = uint32_t(w) * uint32_t(h) * TextureDataFormatSizes[l.dataFormat];
    for (int z = 0; z < images; ++z, host += hostImage, out += pack.imageStride) {
        const uint8_t* source = host;
        if (expand) {
            expandImage(host, expanded, w, h, l.dataFormat);
            source = expanded;
        }
        if (packer) {
            if (repack) {
                CopyPixelLayout(repacked, source, w, h, w * ComponentsPerPixel[required], m, required);
                if (redLuminance)
                    keepRedAlone(repacked, w * h, ComponentsPerPixel[required]);
                source = repacked;
            }
            PackPixelsRGB8(gc, w, h, fi, ti, &pack, source, out);
        } else {
            CopyPixelLayout(out, source, w, h, pack.rowStride, m, fi);
        }
    }
    _glFree(gc, expanded);
    _glFree(gc, repacked);
}

void RenGetTexLevelParameteriv(GLContext* gc, GLenum target, GLint level, GLenum pname, GLint* params)
{
    uint32_t v = 0;
    if (levelValue(gc, target, level, pname, &v))
        *params = GLint(v);
}

void RenGetTexLevelParameterfv(GLContext* gc, GLenum target, GLint level, GLenum pname, GLfloat* params)
{
    uint32_t v = 0;
    if (levelValue(gc, target, level, pname, &v))
        *params = GLfloat(v);
}
