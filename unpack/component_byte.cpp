// The byte component template, compiled once for this type.
#include "unpack/component.h"

KX_COMPILE_COMPONENT(ByteTraits, false)
