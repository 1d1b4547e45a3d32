// The ubyte component template, compiled once for this type.
#include "unpack/component.h"

KX_COMPILE_COMPONENT(UByteTraits, false)
