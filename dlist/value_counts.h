// How many values the counted vector calls take for a pname, as the
// compile entries record them: a count, or the negated GL error of a pname
// the call does not take.
#pragma once

#include "gl.h"
#include "state/fog.h"
#include "state/texture_unit.h"

int _icd_glLightfv_size(GLenum pname);
int _icd_glLightiv_size(GLenum pname);
int _icd_glLightModelfv_size(GLenum pname);
int _icd_glLightModeliv_size(GLenum pname);
int _icd_glMaterialfv_size(GLenum pname);
int _icd_glMaterialiv_size(GLenum pname);
int _glColorTableParameteriv_size(GLenum pname);
int _glColorTableParameterfv_size(GLenum pname);

// The values of a PixelMap call: its map size, which may not be negative.
constexpr int kxPixelMapCount(GLsizei mapsize) { return mapsize < 0 ? -int(GL_INVALID_VALUE) : mapsize; }
