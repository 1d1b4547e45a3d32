// The current colour's alpha as GL reads it, by the kind in the tag.
//
// GL makes a Color3 call set alpha to 1.0.  The tag of a Color3 (kind 1)
// says alpha reads 1.0, but a vertex packet carries only red, green and
// blue, so a Color3 made while the alpha is anything else goes out as a
// Color4 with alpha 1.0; while the alpha is 1.0 it stays the pending
// three-component colour.
#pragma once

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
