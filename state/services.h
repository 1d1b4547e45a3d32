// What the state code calls in other subsystems: the host dispatch table,
// texture validation of the back end, the occlusion test and the colour
// material of the lighting code.
#pragma once

#include "context.h"

// Copies the APIENTRY slots of table into the host dispatch table.
void SetGLAPIDispatchTable(void** dispatch, const ProcTable* table);

// Brings the adapter's texture units up to date with the texture state.
void RenValidateTexture(GLContext* gc);

// Starts and stops the adapter's occlusion count.
void _glInitiateOcclusionTest(GLContext* gc);
void _glTerminateOcclusionTest(GLContext* gc);

// Copies the current colour into the material parameters that follow it.
void _glChangeMaterialColor(GLContext* gc);
