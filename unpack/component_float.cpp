// The float component template, compiled once for this type and both byte orders.
#include "unpack/component.h"

KX_COMPILE_COMPONENT(FloatTraits, false)
KX_COMPILE_COMPONENT(FloatTraits, true)
