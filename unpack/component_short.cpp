// The short component template, compiled once for this type and both byte orders.
#include "unpack/component.h"

KX_COMPILE_COMPONENT(ShortTraits, false)
KX_COMPILE_COMPONENT(ShortTraits, true)
