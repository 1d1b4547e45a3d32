// Initialisers of the state parts the attribute validation reads: light,
// fog, raster and texture units.  Each sets the documented initial values
// of its part on the zero-filled context, after the visual is known.
#pragma once

#include "context.h"

void _glInitLightState(GLContext* gc);
void _glInitFogState(GLContext* gc);
void _glInitRasterState(GLContext* gc);
void _glInitTextureState(GLContext* gc);

// The draw-buffer entries of a visual, by draw-buffer code, as every
// context starts from them.
const DrawBufferEntry* drawBufferTableFor(bool stereo, bool doubleBuffer);
