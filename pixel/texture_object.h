// The driver's record of one GL texture object, and the back-end services
// the texture state calls to create, destroy, query, size-test and load
// objects.  The state code owns the leading GL fields (name, binding
// count, parameters, lock word); the back end owns the level records and
// the texture-manager part that follow them.
#pragma once

#include "gl.h"
#include "pixel/texmem/tm_area.h"

#include <cstddef>
#include <cstdint>

struct GLContext;

inline constexpr int kTextureLevels = 13;
// TexDataFormat of a level whose layout is not chosen yet.
inline constexpr uint8_t kDataFormatUnset = 14;
// TexHWClass of an internal format the adapter does not know.
inline constexpr uint8_t kTexClassInvalid = 9;
// The component sizes a program may ask of a level besides the colour
// ones: no level of the adapter has a depth or stencil component.
inline constexpr GLenum kTextureDepthSize = 0x884A, kTextureStencilSize = 0x88F1;

// One level of a texture object (or a proxy target's record of it).
struct TextureLevel {
    uint8_t* image;           // host copy in dataFormat; none: undefined.  Proxy: 1 passed, 0 failed
    uint32_t internalFormat;  // as the application gave it
    uint8_t hwClass;          // TexHWClass
    uint8_t dataFormat;       // TexDataFormat of the host copy
    uint16_t width, height, depth;  // border included; 1 for missing dimensions
    uint8_t border[3];        // s, t, r
};
static_assert(!kLayoutChecked || sizeof(TextureLevel) == 20);
// A level no store has defined: no image, no components, no layout yet.
inline constexpr TextureLevel kUndefinedLevel{nullptr, 0, kTexClassInvalid, kDataFormatUnset, 0, 0, 0, {0, 0, 0}};

struct TextureObject {
    uint32_t name;            // 0 for a context's own default objects
    uint8_t revalidate;       // 0x01 parameters changed, 0x02 a level image changed; non-zero makes
                              // validation re-derive the levels
    uint8_t deletePending;    // deleted while another context still binds it
    uint16_t dimension;       // 0 never bound, else 1, 2 or 3; fixed by the first bind
    uint32_t refCount;        // binding slots, over all contexts, that hold the object
    TextureObject* nextInBucket;  // next object of the same name-space bucket
    float borderColor[4];
    uint16_t minFilter;       // filter codes: 0, 1, 4 to 7
    uint16_t magFilter;
    uint32_t wrapS, wrapT, wrapR;  // wrap codes: 0, 1, 4, 5, 7
    float maxLod, minLod;
    int32_t baseLevel, maxLevel;
    float priority;
    uint32_t* lockWord;       // the object's SharedSpinLock word
    uint32_t changeCount;     // moves with every parameter, priority or image change
    int32_t textureLock;      // texture parameter 0x8480
    // What the mipmap validation derives from the levels and parameters.
    uint8_t complete;         // the base level is usable
    uint8_t mipmapComplete;   // every level of the chain is consistent with the base
    uint8_t internal;         // one of the back end's own objects: levels never loaded
    uint8_t unused83;
    uint16_t consistentLevels;  // bit per consistent level, from baseLevel on
    uint16_t unused86;
    uint32_t tmDirty;         // texture-manager command bits for the next activation
    uint8_t firstLevel, firstUsedLevel, lastUsedLevel;
    uint8_t unused95;
    int32_t minLodFixed, maxLodFixed;  // LOD range x 256, clamped
    TextureLevel levels[kTextureLevels];
    TMDescriptor tmDescriptor;
};
static_assert(!kLayoutChecked || (offsetof(TextureObject, borderColor) == 16 && offsetof(TextureObject, lockWord) == 68));
static_assert(!kLayoutChecked ||
              (offsetof(TextureObject, levels) == 104 && offsetof(TextureObject, tmDescriptor) == 364));
static_assert(!kLayoutChecked || sizeof(TextureObject) == 876);

// The texture class of an RGBA image with 8 bits per component, as the
// size probe asks for it.
inline constexpr int kTexClassRgba8 = 8;

// A new zero-filled object, or none when memory is exhausted (no GL error).
TextureObject* RenCreateTextureObject(GLContext* gc);
// Releases the object and its images; its lock word is the caller's.
void RenDestroyTextureObject(GLContext* gc, TextureObject* object);
GLboolean RenIsTextureResident(GLContext* gc, TextureObject* object);
// Whether an image of that class and size fits the texture memory.
bool RenProxyTexture(GLContext* gc, int texClass, GLsizei width, GLsizei height, GLsizei depth, GLint border,
                     GLint level, int dimensions);
