// Texture objects and their level images on the back-end side: creation
// and destruction with the texture manager, whole-level stores, sub-images
// and the proxy records.
#include "proc_functions.h"

#include "context.h"
#include "core/error.h"
#include "core/uqueue.h"
#include "pixel/tex_formats.h"
#include "pixel/tex_image.h"
#include "pixel/tex_validate.h"
#include "pixel/texmem/tm_objects.h"
#include "pixel/texmem/tm_services.h"
#include "pixel/texmem/tm_space.h"
#include "state/services.h"
#include "state/state_common.h"
#include "state/texture_names.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

QueueMutexHold::QueueMutexHold(GLContext* gc) : pipe(gc->bind.pipeInfo)
{
    if (pipe)
        UQ_GRAB_MUTEX(pipe, kUQForced);
}

QueueMutexHold::~QueueMutexHold()
{
    if (pipe)
        UQ_RELEASE_MUTEX(pipe);
}

namespace {

// The texture-manager part as a new object has it: to be registered and
// activated at its first validation.
void resetManagerFields(TextureObject* o)
{
    TMDescriptor& d = o->tmDescriptor;
    d.dirtyLevels = d.regionLevels = d.unsavedLevels = 0;
    d.sharedOffset = 0;
    d.loadCount = 0;
    d.needsActivation = 1;
}

void freeLevelImages(TextureObject* o)
{
    for (int l = 0; l < kTextureLevels; ++l) {
        // A locked level holds no image outside its store.
        std::free(o->levels[l].image);
        o->levels[l].image = nullptr;
        o->tmDescriptor.levelEntries[l].image = 0;
    }
}

uint16_t levelBit(int level) { return uint16_t(1u << level); }

TMRegion box(int x, int y, int z, int w, int h, int d)
{
    return TMRegion{uint16_t(x), uint16_t(y), uint16_t(z), uint16_t(w), uint16_t(h), uint16_t(d)};
}

void setImage(TextureObject* o, int level, uint8_t* image)
{
    o->levels[level].image = image;
    o->tmDescriptor.levelEntries[level].image = tmAddressWord(image);
}

// A new definition of the level replaces what the adapter copied into it.
void dropUnsavedMark(GLContext* gc, TextureObject* o, int level)
{
    if (!(o->tmDescriptor.unsavedLevels & levelBit(level)))
        return;
    QueueMutexHold hold(gc);
    o->tmDescriptor.unsavedLevels &= uint16_t(~levelBit(level));
}

// An object active in texture memory leaves its units before its levels change.
void leaveTextureMemory(GLContext* gc, TextureObject* o)
{
    if (o->tmDescriptor.needsActivation)
        return;
    {
        QueueMutexHold hold(gc);
        RenDeactivateTextureObject(gc, o);
    }
    o->tmDescriptor.needsActivation = 1;
}

void describeTexels(PixelDescriptor* d, uint8_t* start, int bytes, int width, int height)
{
    *d = PixelDescriptor{};
    d->bytesPerPixel = bytes;
    d->start = start;
    d->rowBytes = d->rowStride = width * bytes;
    d->imageStride = width * height * bytes;
}

int levelOf(GLint level) { return std::clamp<int>(level, 0, kTextureLevels - 1); }

// Whether a locked load can take the application's texels where they lie:
// they are the layout's bytes as they stand, and the unpack store skips
// nothing and pads no row beyond whole texels, so that rows follow each
// other rowTexels texels apart and images one image of rows apart.  Any
// other source is converted under the unpack store first: a locked image
// honours the unpack store as every other image does.
bool clientTexelsLoad(GLContext* gc, int dataFormat, int fi, int ti, int width, int height, int depth,
                      const GLvoid* pixels, int* rowTexels)
{
    if (!texLayoutIsClientLayout(gc, dataFormat, fi, ti))
        return false;
    PixelDescriptor src{};
    ComputeUnpack3D(gc, width, height, depth, fi, ti, &src, pixels);
    const int bytes = TextureDataFormatSizes[dataFormat];
    if (src.start != pixels || src.rowStride % bytes || (depth > 1 && src.imageStride != src.rowStride * height))
        return false;
    *rowTexels = src.rowStride / bytes;
    return true;
}

// The texels of a locked store in the level's layout, in a buffer of the
// class's texel size; none when memory ran out (GL_OUT_OF_MEMORY recorded).
uint8_t* convertedTexels(GLContext* gc, const TextureLevel& l, int fi, int ti, const GLvoid* pixels)
{
    const int s = TextureHWFormatSizes[l.hwClass];
    auto* buffer = static_cast<uint8_t*>(_glMalloc(gc, uint32_t(l.width * l.height * l.depth * s)));
    if (!buffer)
        return nullptr;
    PixelDescriptor dst;
    describeTexels(&dst, buffer, TextureDataFormatSizes[l.dataFormat], l.width, l.height);
    ConvertTexImage(gc, fi, ti, l.dataFormat, l.width, l.height, l.depth, pixels, &dst);
    return buffer;
}

// A locked level is loaded now and keeps no host copy.  A level the
// validation could not load (its object is not drawn with: texturing off,
// or a mipmap filter and missing levels) keeps its texels in a host copy
// instead, which the next validation that draws with it loads.
void storeLocked(GLContext* gc, TextureObject* o, int level, int fi, int ti, const GLvoid* pixels)
{
    TextureLevel& l = o->levels[level];
    TMLevelEntry& e = o->tmDescriptor.levelEntries[level];
    const uint16_t bit = levelBit(level);
    setImage(o, level, nullptr);
    e.region = box(0, 0, 0, 0, 0, 0);
    e.unsavedRegion = box(0, 0, 0, 0, 0, 0);
    o->tmDescriptor.regionLevels &= uint16_t(~bit);
    o->tmDescriptor.unsavedLevels &= uint16_t(~bit);
    o->tmDescriptor.pinned = 1;
    l.dataFormat = ChooseTexDataFormat(gc, fi, ti, l.hwClass, kDataFormatUnset, true, l.width & 1);
    uint8_t* converted = nullptr;
    if (pixels && l.dataFormat < kTexDataFormats) {
        e.region = box(0, 0, 0, l.width, l.height, l.depth);
        // The load takes whole rows of the level from the image.
        int rowTexels = 0;
        if (clientTexelsLoad(gc, l.dataFormat, fi, ti, l.width, l.height, l.depth, pixels, &rowTexels) &&
            rowTexels == l.width) {
            setImage(o, level, static_cast<uint8_t*>(const_cast<GLvoid*>(pixels)));
        } else {
            converted = convertedTexels(gc, l, fi, ti, pixels);
            if (!converted) {
                e.region = box(0, 0, 0, 0, 0, 0);
                return;
            }
            setImage(o, level, converted);
        }
    }
    o->tmDescriptor.dirtyLevels |= bit;
    o->tmDescriptor.border = l.border[0];
    o->revalidate |= 0x02;
    ++o->changeCount;
    RenValidateTexture(gc);
    if (!(o->tmDescriptor.dirtyLevels & bit) || !l.image) {
        _glFree(gc, converted);
        setImage(o, level, nullptr);
        return;
    }
    if (converted)
        return;
    // Not loaded from the application's memory: a copy of it stays.
    uint8_t* kept = convertedTexels(gc, l, fi, ti, pixels);
    setImage(o, level, kept);
    if (!kept)
        e.region = box(0, 0, 0, 0, 0, 0);
}

// A texture entry's proxy target: the outcome of the size test goes into
// the context's proxy record, never an error.  A failed test leaves the
// record as no image has it: no size, no class, no internal format.
void proxyImage(GLContext* gc, int dimensions, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                GLsizei depth, GLint border)
{
    const uint8_t hwClass = TexInternalFormatClass(uint32_t(internalFormat));
    TextureLevel& p = gc->texBackEnd.proxyLevels[dimensions - 1][levelOf(level)];
    p = kUndefinedLevel;
    // Sizes that are not a power of two (or 0) plus twice the border fail
    // as sizes beyond the limit do.
    const int64_t given[3] = {width, height, depth};
    bool shaped = true;
    for (int d = 0; d < dimensions; ++d) {
        const int64_t inner = given[d] - 2 * int64_t(border);
        shaped = shaped && inner >= 0 && (inner == 0 || std::has_single_bit(uint64_t(inner)));
    }
    if (shaped && RenProxyTexture(gc, hwClass, width, height, depth, border, level, dimensions)) {
        p.image = reinterpret_cast<uint8_t*>(1);
        p.width = uint16_t(width);
        p.height = uint16_t(dimensions >= 2 ? height : 1);
        p.depth = uint16_t(dimensions == 3 ? depth : 1);
        p.border[0] = uint8_t(border);
        p.hwClass = hwClass;
        p.internalFormat = uint32_t(internalFormat);
    }
}

void texImage(GLContext* gc, int dimensions, GLenum proxyTarget, GLenum target, GLint level, GLint internalFormat,
              GLsizei width, GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type,
              const GLvoid* pixels)
{
    if (target == proxyTarget) {
        proxyImage(gc, dimensions, level, internalFormat, width, height, depth, border);
        return;
    }
    TextureObject* o = boundObject(gc, dimensions);
    TextureLevel& l = o->levels[levelOf(level)];
    const uint8_t b = uint8_t(border);
    l.border[0] = b;
    l.border[1] = dimensions >= 2 ? b : 0;
    l.border[2] = dimensions == 3 ? b : 0;
    StoreTexImage(gc, o, internalFormat, level, width, height, depth, border, format, type, pixels);
}

}  // namespace

bool RenProxyTexture(GLContext* gc, int texClass, GLsizei width, GLsizei height, GLsizei depth, GLint border,
                     GLint level, int dimensions)
{
    const int64_t b = border;
    const int64_t limit = dimensions == 3 ? gc->texture.max3DTextureSize : gc->texture.maxTextureSize;
    const bool known = dimensions >= 1 && dimensions <= 3;
    int64_t size[3] = {1, 1, 1};
    const GLsizei given[3] = {width, height, depth};
    for (int d = 0; known && d < dimensions; ++d)
        size[d] = (int64_t(given[d]) - 2 * b) << std::clamp(level, 0, 31);
    // Once the context knows its limit, the limit is the answer: an image
    // the proxy passes must be one the image entries take, and they refuse
    // every size beyond it.  The search for the limit itself (limit 0)
    // asks the texture memory.
    const bool withinLimit = size[0] <= limit && size[1] <= limit && size[2] <= limit;
    if (limit > 0 || withinLimit)
        return withinLimit;
    for (int64_t s : size)
        if (s > 4096 || s < 0)
            return false;
    // Without a texture manager there is no memory to run out of.
    const TmInfo* tm = gc->bind.tmInfo;
    if (!tm || !tm->base)
        return true;
    // The whole chain must fit the free memory the manager found at set-up:
    // every 1-D and 2-D level into each bank, the slices of a 3-D level
    // into the two banks together.
    const uint32_t texel = TextureHWFormatSizes[std::clamp(texClass, 0, kTexClasses - 1)];
    uint64_t free0 = tm->texMemInfo.freeBank0, free1 = tm->texMemInfo.freeBank1;
    uint64_t freeBoth = tm->texMemInfo.freeBothBanks;
    for (;;) {
        const uint64_t W = uint64_t(size[0] + 2 * b);
        const uint64_t H = dimensions == 1 ? uint64_t(std::max<GLsizei>(height, 0)) : uint64_t(size[1] + 2 * b);
        const uint64_t D = dimensions == 3 ? uint64_t(size[2] + 2 * b) : 1;
        const uint64_t footprint = ZarnAlignedImageSize(W, H, D, texel, nullptr);
        if (dimensions == 3) {
            if (freeBoth < footprint)
                return false;
            freeBoth -= footprint;
        } else {
            if (free0 < footprint || free1 < footprint)
                return false;
            free0 -= footprint;
            free1 -= footprint;
        }
        if (level == 0 || (size[0] == 1 && size[1] == 1 && size[2] == 1))
            return true;
        for (int64_t& s : size)
            s = std::max<int64_t>(s / 2, 1);
    }
}

TextureObject* RenCreateTextureObject(GLContext*)
{
    if (kxAllocFailHook && kxAllocFailHook(sizeof(TextureObject)))
        return nullptr;
    auto* o = static_cast<TextureObject*>(std::calloc(1, sizeof(TextureObject)));
    if (!o)
        return nullptr;
    for (TextureLevel& l : o->levels)
        l = kUndefinedLevel;
    o->tmDirty = tmcmd::kRegister;
    resetManagerFields(o);
    return o;
}

void RenInitTextureObject(GLContext*, TextureObject* object)
{
    if (object)
        resetManagerFields(object);
}

void RenDestroyTextureObject(GLContext* gc, TextureObject* object)
{
    if (!object)
        return;
    RenDeactivateTextureObject(gc, object);
    if (isRegistered(object)) {
        GLuint answer = 0;
        ZarnManageTexture(gc, tmcmd::kUnregister, &object->tmDescriptor, &answer);
    }
    freeLevelImages(object);
    std::free(object);
}

GLboolean RenIsTextureResident(GLContext* gc, TextureObject* object)
{
    if (!isRegistered(object))
        return GL_FALSE;
    GLuint answer = 0;
    if (ZarnManageTexture(gc, tmcmd::kQueryResident, &object->tmDescriptor, &answer) != 0)
        return GL_TRUE;  // no texture manager on this screen
    return answer ? GL_TRUE : GL_FALSE;
}

void StoreTexImage(GLContext* gc, TextureObject* o, GLint internalFormat, GLint levelArg, GLsizei width,
                   GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type, const GLvoid* pixels)
{
    const int level = levelOf(levelArg);
    const uint8_t hwClass = TexInternalFormatClass(uint32_t(internalFormat));
    if (!RenProxyTexture(gc, hwClass, width, height, depth, border, level, o->dimension)) {
        recordError(gc, GL_INVALID_VALUE);
        return;
    }
    const int s = TextureHWFormatSizes[hwClass];
    const uint32_t size = uint32_t(width) * uint32_t(height) * uint32_t(depth) * uint32_t(s);
    const uint16_t bit = levelBit(level);
    dropUnsavedMark(gc, o, level);
    if (!o->tmDescriptor.needsActivation) {
        leaveTextureMemory(gc, o);
        o->tmDirty |= tmcmd::kRegister;
    }
    TextureLevel& l = o->levels[level];
    TMLevelEntry& e = o->tmDescriptor.levelEntries[level];
    const int fi = pixelFormatIndex(format), ti = pixelTypeIndex(type);
    auto describe = [&] {
        l.internalFormat = uint32_t(internalFormat);
        l.hwClass = hwClass;
        l.dataFormat = kDataFormatUnset;
        l.width = uint16_t(width);
        l.height = uint16_t(height);
        l.depth = uint16_t(depth);
    };
    if (o->textureLock) {
        std::free(l.image);
        setImage(o, level, nullptr);
        describe();
        storeLocked(gc, o, level, fi, ti, pixels);
        return;
    }
    const bool reuse = l.image && l.width == width && l.height == height && l.depth == depth &&
                       TextureHWFormatSizes[l.hwClass < kTexClasses ? l.hwClass : kTexClassInvalid] == s;
    uint8_t* buffer = reuse ? l.image : nullptr;
    if (!reuse) {
        std::free(l.image);
        setImage(o, level, nullptr);
        if (size > 0) {
            buffer = static_cast<uint8_t*>(_glMalloc(gc, size));
            if (!buffer)
                return;
        }
    }
    describe();
    setImage(o, level, buffer);
    e.unsavedRegion = box(0, 0, 0, 0, 0, 0);
    e.region = box(0, 0, 0, 0, 0, 0);
    o->tmDescriptor.unsavedLevels &= uint16_t(~bit);
    if (!buffer || !pixels) {
        // Defined without texels: sub-images build the region up.
        if (buffer)
            o->tmDescriptor.regionLevels |= bit;
        else
            o->tmDescriptor.regionLevels &= uint16_t(~bit);
    } else {
        e.region = box(0, 0, 0, width, height, depth);
        o->tmDescriptor.regionLevels &= uint16_t(~bit);
        l.dataFormat = ChooseTexDataFormat(gc, fi, ti, hwClass, kDataFormatUnset, true, width & 1);
        PixelDescriptor dst;
        describeTexels(&dst, buffer, TextureDataFormatSizes[l.dataFormat], width, height);
        ConvertTexImage(gc, fi, ti, l.dataFormat, width, height, depth, pixels, &dst);
    }
    o->tmDescriptor.dirtyLevels |= bit;
    o->tmDescriptor.border = uint8_t(border);
    o->revalidate |= 0x02;
}

void RenTexSubImage(GLContext* gc, TextureObject* o, GLint levelArg, GLint xoffset, GLint yoffset, GLint zoffset,
                    GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type, const GLvoid* pixels)
{
    const int level = levelOf(levelArg);
    const uint16_t bit = levelBit(level);
    saveUnsavedLevel(gc, o, level);
    leaveTextureMemory(gc, o);
    TextureLevel& l = o->levels[level];
    TMLevelEntry& e = o->tmDescriptor.levelEntries[level];
    const int64_t x = int64_t(xoffset) + l.border[0], y = int64_t(yoffset) + l.border[1],
                  z = int64_t(zoffset) + l.border[2];
    const bool lockedResident = o->tmDescriptor.pinned && o->tmDescriptor.origins[level];
    if (!l.image && !lockedResident) {
        recordError(gc, GL_INVALID_OPERATION);
        return;
    }
    if (x < 0 || y < 0 || z < 0 || width < 0 || height < 0 || depth < 0 || x + width > l.width ||
        y + height > l.height || z + depth > l.depth) {
        recordError(gc, GL_INVALID_VALUE);
        return;
    }
    // No pixels change no texel.
    if (width <= 0 || height <= 0 || depth <= 0 || !pixels)
        return;
    const int fi = pixelFormatIndex(format), ti = pixelTypeIndex(type);
    const TMRegion& r = e.region;
    const bool covers = l.dataFormat == kDataFormatUnset ||
                        (x <= r.x && x + width >= r.x + r.width && y <= r.y && y + height >= r.y + r.height &&
                         z <= r.z && z + depth >= r.z + r.depth);
    uint8_t d = ChooseTexDataFormat(gc, fi, ti, l.hwClass, l.dataFormat, covers, ((width | x) & 1) != 0);
    // A locked level the adapter holds takes the texels straight into
    // texture memory; one that kept a host copy takes them there.
    if (o->textureLock && !l.image) {
        if (l.dataFormat >= kTexDataFormats)
            return;
        const int es = TextureDataFormatSizes[l.dataFormat];
        uint8_t* buffer = nullptr;
        TextureLevel source = l;
        source.image = static_cast<uint8_t*>(const_cast<GLvoid*>(pixels));
        int sourceRow = 0;
        if (d != l.dataFormat ||
            !clientTexelsLoad(gc, l.dataFormat, fi, ti, width, height, depth, pixels, &sourceRow)) {
            buffer = static_cast<uint8_t*>(_glMalloc(gc, uint32_t(width * height * depth * es)));
            if (!buffer)
                return;
            PixelDescriptor dst;
            describeTexels(&dst, buffer, es, width, height);
            ConvertTexImage(gc, fi, ti, l.dataFormat, width, height, depth, pixels, &dst);
            source.image = buffer;
            sourceRow = width;
        }
        const uint16_t dest[6] = {uint16_t(x), uint16_t(y), uint16_t(z), uint16_t(width), uint16_t(height),
                                  uint16_t(depth)};
        const uint16_t from[6] = {0, 0, 0, uint16_t(sourceRow), uint16_t(height), uint16_t(depth)};
        LoadTexSubImage(gc, o, level, o->tmDescriptor.origins[level], l.dataFormat, &source, dest, from);
        _glFree(gc, buffer);
        return;
    }
    // A layout that cannot take this data becomes the class's canonical
    // one first (4:2:2 layouts take only 4:2:2 data).
    if ((d == 12 || d == 13) && !texLayoutTakes(gc, d, fi, ti)) {
        const uint16_t all[6] = {0, 0, 0, l.width, l.height, l.depth};
        ZarnConvertTexToHWFormat(gc, &l, l.image, 0, all);
        l.dataFormat = l.hwClass;
        d = l.hwClass;
    }
    if (d >= kTexDataFormats)
        return;
    l.dataFormat = d;
    const int es = TextureDataFormatSizes[d];
    const ptrdiff_t W = l.width, H = l.height;
    PixelDescriptor dst{};
    dst.bytesPerPixel = es;
    dst.start = l.image + es * x + W * es * y + W * H * es * z;
    dst.rowBytes = width * es;
    dst.rowStride = int32_t(W * es);
    dst.imageStride = int32_t(W * H * es);
    if (!ConvertTexImage(gc, fi, ti, d, width, height, depth, pixels, &dst))
        return;
    if (o->tmDescriptor.regionLevels & bit)
        growRegion(e.region, box(int(x), int(y), int(z), width, height, depth));
    o->tmDescriptor.dirtyLevels |= bit;
    o->revalidate |= 0x02;
}

void growRegion(TMRegion& r, const TMRegion& b)
{
    auto grow = [](uint16_t& at, uint16_t& size, int from, int extent) {
        const int lo = size ? std::min<int>(at, from) : from;
        const int hi = size ? std::max<int>(at + size, from + extent) : from + extent;
        at = uint16_t(lo);
        size = uint16_t(hi - lo);
    };
    grow(r.x, r.width, b.x, b.width);
    grow(r.y, r.height, b.y, b.height);
    grow(r.z, r.depth, b.z, b.depth);
}

void saveUnsavedLevel(GLContext* gc, TextureObject* o, int level)
{
    if (!(o->tmDescriptor.unsavedLevels & levelBit(level)))
        return;
    QueueMutexHold hold(gc);
    ZarnSaveUnsavedRegion(gc, o, &o->levels[level], &o->tmDescriptor.levelEntries[level], level);
    o->tmDescriptor.unsavedLevels &= uint16_t(~levelBit(level));
    o->tmDescriptor.levelEntries[level].unsavedRegion = box(0, 0, 0, 0, 0, 0);
}

void RenTexImage1D(GLContext* gc, GLenum target, GLint level, GLint internalFormat, GLsizei width, GLint border,
                   GLenum format, GLenum type, const GLvoid* pixels)
{
    texImage(gc, 1, GL_PROXY_TEXTURE_1D, target, level, internalFormat, width, 1, 1, border, format, type, pixels);
}

void RenTexImage2D(GLContext* gc, GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                   GLint border, GLenum format, GLenum type, const GLvoid* pixels)
{
    texImage(gc, 2, GL_PROXY_TEXTURE_2D, target, level, internalFormat, width, height, 1, border, format, type,
             pixels);
}

void RenTexImage3D(GLContext* gc, GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                   GLsizei depth, GLint border, GLenum format, GLenum type, const GLvoid* pixels)
{
    texImage(gc, 3, GL_PROXY_TEXTURE_3D, target, level, internalFormat, width, height, depth, border, format, type,
             pixels);
}

void RenTexSubImage1D(GLContext* gc, GLenum, GLint level, GLint xoffset, GLsizei width, GLenum format, GLenum type,
                      const GLvoid* pixels)
{
    RenTexSubImage(gc, boundObject(gc, 1), level, xoffset, 0, 0, width, 1, 1, format, type, pixels);
}

void RenTexSubImage2D(GLContext* gc, GLenum, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                      GLsizei height, GLenum format, GLenum type, const GLvoid* pixels)
{
    RenTexSubImage(gc, boundObject(gc, 2), level, xoffset, yoffset, 0, width, height, 1, format, type, pixels);
}

void RenTexSubImage3D(GLContext* gc, GLenum, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                      GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type, const GLvoid* pixels)
{
    RenTexSubImage(gc, boundObject(gc, 3), level, xoffset, yoffset, zoffset, width, height, depth, format, type,
                   pixels);
}
