// Texture names and objects: the name space that contexts sharing lists
// share, binding to the two units, and the helpers the texture setters,
// queries and attribute stacks share.
#pragma once

#include "context.h"
#include "pixel/texture_object.h"

extern "C" {
// The lock word of every object whose own word could not be allocated;
// never freed.
extern uint32_t globalTexObjectLock;
}

// Binds the object named texture (0: the context's default object) to the
// target's slot of unit, creating it on first use.
void _glBindTexture(GLContext* gc, int unit, GLenum target, GLuint texture);

// The dimension code of a texture target, 0 for any other enumerant.
inline int textureDimension(GLenum target)
{
    switch (target) {
    case GL_TEXTURE_1D: return 1;
    case GL_TEXTURE_2D: return 2;
    case GL_TEXTURE_3D: return 3;
    default: return 0;
    }
}

// The object bound to the active unit for a dimension code.
inline TextureObject* boundObject(GLContext* gc, int dimension)
{
    return gc->texture.textureUnits[gc->texture.activeTexture].boundTexture[dimension - 1];
}

// The largest width, height and depth a level of a dimension may have
// without its border, and the deepest level that can hold an image: log2
// of that size.
inline int textureSizeLimit(const GLContext* gc, int dimension)
{
    return dimension == 3 ? gc->texture.max3DTextureSize : gc->texture.maxTextureSize;
}
inline int textureLevelLimit(const GLContext* gc, int dimension)
{
    int level = 0;
    for (int size = textureSizeLimit(gc, dimension); size > 1; size >>= 1)
        ++level;
    return level;
}

// Gives an object the parameters of a new texture and its own lock word.
void initTextureObject(TextureObject* object, GLuint name, int dimension);
