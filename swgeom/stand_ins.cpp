// Stand-ins for the software-geometry services immediate mode calls, until
// that code provides them.  Weak, so that the real definition wins wherever
// both are linked.
#include "immediate/neighbours.h"
#include "stand_in.h"

#include <cmath>

// Unlit: the current index, scaled and rounded, on both faces.
KX_STAND_IN(swgeom) [[gnu::weak]] void _glLightVertex(GLContext* gc, SFVertex* v)
{
    long scaled = std::lrint(double(gc->current.index) * gc->strings.indexScale);
    v->frontColor = v->backColor = uint32_t(scaled) & 0xFFFF;
}

KX_STAND_IN(swgeom) [[gnu::weak]] void _glSFProcessClipLine(GLContext*, SFVertex*, SFVertex*) {}

KX_STAND_IN(swgeom) [[gnu::weak]] void _glSFProcessClipTriangle(GLContext*, SFVertex*, SFVertex*, SFVertex*) {}
