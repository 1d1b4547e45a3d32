// The lit colour-index packets of the colour-index vertex emitters and
// combined calls: with lighting on, the vertex is lit on the processor and
// its front index (and, with two-sided lighting, its back index) goes out
// in front of the position.
#pragma once

#include "immediate/neighbours.h"
#include "packets.h"

#include <cstring>

// pos holds the call's n coordinate words; z = 0.0 and w = 1.0 where the
// call has none.  Returns the write position after the packets; nothing is
// written with lighting off.
inline uint32_t* putLitIndex(GLContext* gc, uint32_t* w, const uint32_t* pos, int n)
{
    if (!lightingEnabled(gc))
        return w;
    const uint32_t one = 0x3f800000;
    uint32_t xyzw[4] = {pos[0], pos[1], n > 2 ? pos[2] : 0u, n > 3 ? pos[3] : one};
    SFVertex v{};
    std::memcpy(v.objectPos, xyzw, sizeof xyzw);
    v.normalRef = gc->current.normal;
    _glLightVertex(gc, &v);
    w = putWords(w, kFrontIndexHeader, v.frontColor);
    if (twoSidedLighting(gc))
        w = putWords(w, kBackIndexHeader, v.backColor);
    return w;
}
