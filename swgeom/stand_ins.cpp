// What context creation needs of the software geometry before it lands:
// the vertex-state initialiser's choice of render variant 0.
#include "context.h"
#include "proc_functions.h"
#include "proc_registry.h"
#include "stand_in.h"

KX_STAND_IN(swgeom) void _glInitVertexState(GLContext* gc)
{
    kxStandInRan("_glInitVertexState");
    gc->bind.specialistIndex = 0;
    gc->tables.specialistProcs = gc->tables.renderProcs[0];
}
