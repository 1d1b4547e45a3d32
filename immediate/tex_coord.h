// Storing a texture coordinate: all four components of the unit are always
// written, the ones a call does not name with GL's defaults t = 0, r = 0,
// q = 1.
#pragma once

#include "context.h"
#include "immediate/convert.h"
#include "immediate/current_state.h"
#include "immediate/emit.h"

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

// The vertex packets of the texture-carrying variants carry unit 0's s and
// t (and r in the general forms) and leave the adapter's other components
// as they are, so a deferred coordinate needs r = 0 and q = 1 there
// already.  The adapter may hold anything else when the coordinate stored
// last has other components (it went out whole, or rode in vertices on
// registers that held them) or when an array draw left its own.
inline bool deferredCoordinateNeedsItsPacket(const GLContext* gc)
{
    const Word* tc = wordsOf(gc->current.texCoord[0]);
    return tc[2] != kZeroBits || tc[3] != kOneBits || (gc->tail.arrayDrawnAttributes & kArrayDrawnTexCoord0);
}

// The render form: the coordinate stored and its N components sent through
// the unit's TextureBank, which completes the others with the same
// defaults; the unit's registers then hold the stored coordinate.
template <int N>
[[gnu::always_inline]] inline void sendTexCoord(GLContext* gc, int unit, const uint32_t (&c)[N])
{
    storeTexCoord(gc->current, unit, c);
    uint32_t* w = gc->cmd.writePointer;
    *w++ = __glTexOpcodes[unit] | ((1u << N) - 1);
    kxCommitWords(gc, copyWords(w, c, N));
}

// A deferring setter's coordinate that cannot wait: sent as the render form
// sends it, after which unit 0's registers hold GL's r and q again.  Out of
// line, so that the setter's common path makes no call.
template <int N>
[[gnu::noinline]] void sendDeferredTexCoord(GLContext* gc, const uint32_t (&c)[N])
{
    gc->tail.arrayDrawnAttributes &= ~kArrayDrawnTexCoord0;
    sendTexCoord(gc, 0, c);
}

// glMultiTexCoord's unit: targets other than GL_TEXTURE0 and GL_TEXTURE1 are
// ignored, with no error.
inline bool textureUnitOf(GLenum target, int& unit)
{
    uint32_t u = target - GL_TEXTURE0_ARB;
    unit = int(u);
    return u < 2;
}
