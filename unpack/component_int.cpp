// The int component template, compiled once for this type and both byte orders.
#include "unpack/component.h"

KX_COMPILE_COMPONENT(IntTraits, false)
KX_COMPILE_COMPONENT(IntTraits, true)
