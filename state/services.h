// What the state code calls in other subsystems: texture validation of
// the back end and the colour material of the lighting code.  The
// occlusion test comes with the services of the proc lists
// (proc_functions.h).
#pragma once

#include "context.h"
#include "proc_functions.h"

// Brings the adapter's texture units up to date with the texture state.
void RenValidateTexture(GLContext* gc);

// Copies the current colour into the material parameters that follow it.
void _glChangeMaterialColor(GLContext* gc);
