// The checks the image read-backs share: glGetTexImage and the texture
// colour table's glGetColorTable.
#pragma once

#include "gl.h"

// GL_INVALID_ENUM for a format a read-back cannot write, else 0.
GLenum readBackFormatError(GLenum format);
// The code of a type a read-back cannot write in format, else 0.
GLenum readBackTypeError(GLenum format, GLenum type);
