// Fog: the value counts of the glFog vector forms, which display-list
// compilation records by (-1280, the negated GL_INVALID_ENUM, for a pname
// glFog does not take).
#pragma once

#include "gl.h"

int _icd_glFogfv_size(GLenum pname);
int _icd_glFogiv_size(GLenum pname);
