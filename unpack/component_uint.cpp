// The uint component template, compiled once for this type and both byte orders.
#include "unpack/component.h"

KX_COMPILE_COMPONENT(UIntTraits, false)
KX_COMPILE_COMPONENT(UIntTraits, true)
