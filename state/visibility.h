// Occlusion counting on the adapter: the visibility mode's streams, the
// occlusion test and the exported bounding-box test.
#pragma once

#include "context.h"

// The IBM extension's queries of the visibility state.
inline constexpr GLenum kVisibilityBufferSize = 0x192C7;
inline constexpr GLenum kVisibilityThreshold = 0x192C9;
inline constexpr GLenum kVisibilityReserved = 0x192CA;  // answers 0

void _glFlushOcclusionStreams(GLContext* gc);

// The bounding-box test, for a caller outside the driver: bracket one box
// between the first and the last; the last answers 1 when no fragment of
// the box would have been drawn.  The box is xmin, xmax, ymin, ymax, zmin,
// zmax.
extern "C" {
void _glInitiateBBoxOcclusionTest(GLContext* gc);
void _glRenderBBox(GLContext* gc, const float box[6]);
GLboolean _glTerminateBBoxOcclusionTest(GLContext* gc);
}
