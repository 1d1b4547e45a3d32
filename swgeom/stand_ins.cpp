// What context creation and immediate mode need of the software geometry
// before it lands: the vertex-state initialiser's choice of render variant
// 0, processor lighting and the select/feedback clipper.
#include "context.h"
#include "proc_functions.h"
#include "proc_registry.h"
#include "immediate/neighbours.h"
#include "stand_in.h"

#include <cmath>

KX_STAND_IN(swgeom) void _glInitVertexState(GLContext* gc)
{
    kxStandInRan("_glInitVertexState");
    gc->bind.specialistIndex = 0;
    gc->tables.specialistProcs = gc->tables.renderProcs[0];
}

// What immediate mode calls of the software geometry.  Weak, so that the
// real definitions win wherever both are linked.

// Unlit: the current index, scaled and rounded, on both faces.
KX_STAND_IN(swgeom) [[gnu::weak]] void _glLightVertex(GLContext* gc, SFVertex* v)
{
    kxStandInRan("_glLightVertex");
    long scaled = std::lrint(double(gc->current.index) * gc->strings.indexScale);
    v->frontColor = v->backColor = uint32_t(scaled) & 0xFFFF;
}

KX_STAND_IN(swgeom) [[gnu::weak]] void _glSFProcessClipLine(GLContext*, SFVertex*, SFVertex*)
{
    kxStandInRan("_glSFProcessClipLine");
}

KX_STAND_IN(swgeom) [[gnu::weak]] void _glSFProcessClipTriangle(GLContext*, SFVertex*, SFVertex*, SFVertex*)
{
    kxStandInRan("_glSFProcessClipTriangle");
}
