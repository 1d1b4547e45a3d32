// What the software geometry calls of subsystems not built yet.
// Weak, so that the real definitions win wherever both are linked.
#include "swgeom/swgeom.h"

#include "proc_registry.h"
#include "stand_in.h"
#include "immediate/neighbours.h"

#include <cmath>

// Unlit: the current index, scaled and rounded, on both faces.
KX_STAND_IN(swgeom) [[gnu::weak]] void _glLightVertex(GLContext* gc, SFVertex* v)
{
    kxStandInRan("_glLightVertex");
    long scaled = std::lrint(double(gc->current.index) * gc->strings.indexScale);
    v->frontColor = v->backColor = uint32_t(scaled) & 0xFFFF;
}
