// The uint component routines: instances of the component template.
#include "unpack/component.h"

KX_COMPONENT_ROUTINES(UIntTraits, UnpackPixRGBUInt, UnpackPixRGBSwapUInt)
