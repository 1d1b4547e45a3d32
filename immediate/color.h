// The current colour's alpha as GL reads it, by the kind in the tag.
//
// GL makes a Color3 call set alpha to 1.0.  The tag of a Color3 (kind 1)
// says alpha reads 1.0, but a vertex packet carries only red, green and
// blue and leaves the adapter's alpha as it is, so a Color3 made while the
// adapter's alpha may be anything else goes out as a Color4 with alpha 1.0;
// while it is 1.0 it stays the pending three-component colour.
#pragma once

#include "context.h"
#include "immediate/convert.h"
#include "immediate/current_state.h"

inline bool alphaReadsOne(const CurrentState& cur)
{
    const Word* c = wordsOf(cur.color);
    switch (cur.colorTag & colorKind) {
    case kColorKindRgba: return c[3] == kOneBits;
    case kColorKindPacked: return (c[0] >> 24) == 0xFF;
    default: return true;
    }
}

// The adapter's alpha is GL's 1.0: the current colour's reads so, and no
// array draw has left a colour of its own since.
inline bool adapterAlphaIsOne(const GLContext* gc)
{
    return alphaReadsOne(gc->current) && !(gc->tail.arrayDrawnAttributes & kArrayDrawnColor);
}
