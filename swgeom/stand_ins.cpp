// What the software geometry calls of subsystems not built yet: the
// occlusion streams of the visibility mode.
// Weak, so that the real definitions win wherever both are linked.
#include "swgeom/swgeom.h"

#include "stand_in.h"

KX_STAND_IN(state) [[gnu::weak]] void _glStartOcclusionStream(GLContext*) {}
