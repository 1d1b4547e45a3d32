// The ushort component template, compiled once for this type and both byte orders.
#include "unpack/component.h"

KX_COMPILE_COMPONENT(UShortTraits, false)
KX_COMPILE_COMPONENT(UShortTraits, true)
