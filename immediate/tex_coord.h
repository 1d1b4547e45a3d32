// Storing a texture coordinate: all four components of the unit are always
// written, the ones a call does not name with GL's defaults t = 0, r = 0,
// q = 1.
#pragma once

#include "immediate/convert.h"
#include "immediate/current_state.h"

#include <cstdint>

template <int N>
inline void storeTexCoord(CurrentState& cur, int unit, const uint32_t (&c)[N])
{
    Word* tc = wordsOf(cur.texCoord[unit]);
    tc[0] = c[0];
    tc[1] = N > 1 ? c[N > 1 ? 1 : 0] : kZeroBits;
    tc[2] = N > 2 ? c[N > 2 ? 2 : 0] : kZeroBits;
    tc[3] = N > 3 ? c[N > 3 ? 3 : 0] : kOneBits;
}

// glMultiTexCoord's unit: targets other than GL_TEXTURE0 and GL_TEXTURE1 are
// ignored, with no error.
inline bool textureUnitOf(GLenum target, int& unit)
{
    uint32_t u = target - GL_TEXTURE0_ARB;
    unit = int(u);
    return u < 2;
}
