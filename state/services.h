// What the state code calls in other subsystems: texture validation of
// the back end, and (state/lighting.h) the colour material of the lighting
// code.  The occlusion test comes with the services of the proc lists
// (proc_functions.h).
#pragma once

#include "context.h"
#include "proc_functions.h"
#include "state/lighting.h"

// Brings the adapter's texture units up to date with the texture state.
void RenValidateTexture(GLContext* gc);
