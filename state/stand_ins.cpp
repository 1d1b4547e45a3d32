// Stand-ins for the state services immediate mode calls, until the state
// code provides them.  Weak, so that the real definition wins wherever both
// are linked.
#include "immediate/neighbours.h"
#include "stand_in.h"

KX_STAND_IN(state) [[gnu::weak]] void _glValidateTransformState(GLContext* gc, GLbitfield mask)
{
    gc->matrices.transformDirty &= ~mask;
}
