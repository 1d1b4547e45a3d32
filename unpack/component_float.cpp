// The float component routines: instances of the component template.
#include "unpack/component.h"

KX_COMPONENT_ROUTINES(FloatTraits, UnpackPixRGBFloat, UnpackPixRGBSwapFloat)
