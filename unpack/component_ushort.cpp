// The ushort component routines: instances of the component template.
#include "unpack/component.h"

KX_COMPONENT_ROUTINES(UShortTraits, UnpackPixRGBUShort, UnpackPixRGBSwapUShort)
