// The driver's record of one GL texture object, and the back-end services
// the texture state calls to create, destroy, query, size-test and load
// objects.  The state code owns the leading GL fields (name, binding
// count, parameters, lock word); the back end owns the level records and
// the texture-manager part that follow them.
#pragma once

#include "gl.h"

#include <cstddef>
#include <cstdint>

struct GLContext;

struct TextureObject {
    uint32_t name;            // 0 for a context's own default objects
    uint8_t dirtyFlags;       // bit 0: parameters changed; non-zero makes validation re-derive the levels
    uint8_t deletePending;    // deleted while another context still binds it
    uint16_t dimension;       // 0 never bound, else 1, 2 or 3; fixed by the first bind
    uint32_t refCount;        // binding slots, over all contexts, that hold the object
    TextureObject* next;      // next object of the same name-space bucket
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
    uint8_t backEnd[876 - 80];  // validation state, 13 level records, texture-manager descriptor
};
static_assert(!kLayoutChecked || (offsetof(TextureObject, borderColor) == 16 && offsetof(TextureObject, lockWord) == 68));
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
