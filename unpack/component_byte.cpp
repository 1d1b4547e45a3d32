// The byte component routines: instances of the component template.
#include "unpack/component.h"

KX_COMPONENT_ROUTINE(ByteTraits, UnpackPixRGBByte)
