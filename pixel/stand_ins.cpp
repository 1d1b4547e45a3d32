// Stand-ins for the texture back-end services immediate mode calls, until
// that code provides them.  Weak, so that the real definition wins wherever
// both are linked.
#include "immediate/neighbours.h"
#include "stand_in.h"

KX_STAND_IN(pixel) [[gnu::weak]] void RenValidateTexture(GLContext*) {}
