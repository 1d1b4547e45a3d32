// GL types and enumerants as the driver uses them: the published GL 1.2
// headers with the extension tokens, without prototypes of their own.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

static_assert(sizeof(void*) == 4, "the driver is 32-bit x86 code");
static_assert(sizeof(GLenum) == 4 && sizeof(GLfloat) == 4 && sizeof(GLdouble) == 8);
