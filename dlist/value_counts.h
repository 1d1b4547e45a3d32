// How many values the counted vector calls take for a pname, as the
// compile entries record them: a count, or the negated GL error of a pname
// the call does not take.
#pragma once

#include "gl.h"
#include "state/fog.h"
#include "state/light.h"
#include "state/pixel_setters.h"
#include "state/texture_unit.h"

// The values of a PixelMap call: its map size, which may not be negative.
constexpr int kxPixelMapCount(GLsizei mapsize) { return mapsize < 0 ? -int(GL_INVALID_VALUE) : mapsize; }
