// What the state code calls in other subsystems: the host dispatch table,
// texture validation of the back end and the colour material of the
// lighting code; the occlusion test comes with the services of the proc
// lists (proc_functions.h).
#pragma once

#include "context.h"
#include "proc_functions.h"

// Copies the APIENTRY slots of table into the host dispatch table.
void SetGLAPIDispatchTable(void** dispatch, const ProcTable* table);

// Brings the adapter's texture units up to date with the texture state.
void RenValidateTexture(GLContext* gc);

// Copies the current colour into the material parameters that follow it.
void _glChangeMaterialColor(GLContext* gc);
