// The int component routines: instances of the component template.
#include "unpack/component.h"

KX_COMPONENT_ROUTINES(IntTraits, UnpackPixRGBInt, UnpackPixRGBSwapInt)
