#include "state/services.h"

#include "stand_in.h"

KX_STAND_IN(state) void _glChangeMaterialColor(GLContext*) {}
