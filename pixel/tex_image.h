// The back end of the texture images: each level of an object keeps a
// host copy in the adapter's texel layout, and the levels a store changed
// are loaded into texture memory at the next validation before a draw.
#pragma once

#include "gl.h"
#include "pixel/texture_object.h"

#include <cstdint>

struct GLContext;

// Resets the texture-manager part of an object made before the context
// had a texture manager; null does nothing.
void RenInitTextureObject(GLContext* gc, TextureObject* object);

// A whole level: the host copy, its layout and the marks that load it.
void StoreTexImage(GLContext* gc, TextureObject* object, GLint internalFormat, GLint level, GLsizei width,
                   GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type, const GLvoid* pixels);
// A box of a level.
void RenTexSubImage(GLContext* gc, TextureObject* object, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                    GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type, const GLvoid* pixels);

// Grows a box of a level to the smallest one that also holds b; a
// dimension of size 0 has no extent yet.
void growRegion(TMRegion& region, const TMRegion& b);

// Reads the level's unsaved box back from texture memory into its host
// copy; the caller holds the command-queue mutex and clears the level's
// unsaved bit.
void ZarnSaveUnsavedRegion(GLContext* gc, TextureObject* object, TextureLevel* level, TMLevelEntry* entry,
                           int levelIndex);
// The host copy of a level the adapter copied into is brought up to date
// before it is read or changed.
void saveUnsavedLevel(GLContext* gc, TextureObject* object, int level);

// The descriptor copy of a registered object lives in the area.
inline bool isRegistered(const TextureObject* object) { return object->tmDescriptor.sharedOffset != 0; }

// The command-queue mutex for the span of a scope; nothing on a context
// without a binding.
struct QueueMutexHold {
    explicit QueueMutexHold(GLContext* gc);
    ~QueueMutexHold();
    QueueMutexHold(const QueueMutexHold&) = delete;
    QueueMutexHold& operator=(const QueueMutexHold&) = delete;
    struct PipeInfo* pipe;
};
