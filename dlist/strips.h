// The EndList strip pass: GL_TRIANGLES groups whose triangles share edges
// become GL_TRIANGLE_STRIP groups, which replay fewer vertices.
#pragma once

#include "dlist/compile.h"

#include <cstdint>

// One vertex of a group being rewritten: the attribute items given just
// before its Vertex3fv item, and the position.
struct StripVertex {
    float position[3];
    float normal[3];
    float color[3];
    float texCoord[2];
    uint32_t flags;  // StripHas* bits
};
inline constexpr uint32_t StripHasPosition = 0x1, StripHasNormal = 0x2, StripHasColor = 0x4,
                          StripHasTexCoord = 0x8;

// Writes the vertex's Normal3fv, Color3fv and TexCoord2fv items (those it
// has) and its Vertex3fv item at `out`; answers the position after them.
uint8_t* EmitStripVertex(uint8_t* out, const StripVertex& v);

void StripifyList(GLContext* gc, DisplayList* list, ListScanSummary* summary);

// For callers outside the driver, not run by EndList: empty groups leave
// the list, neighbouring groups of one layout join, and with colour
// compression on, colours that fit a byte are given as bytes.
extern "C" void _glCleanLists(GLContext* gc, DisplayList* list, ListScanSummary* summary);
