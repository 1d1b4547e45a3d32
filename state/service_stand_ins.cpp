#include "state/services.h"

#include "stand_in.h"

KX_STAND_IN(pixel) void RenValidateTexture(GLContext*) {}
