// unpackRGBTable: slot = PixelTypeIndex * 2 + swap.  A null slot is a type
// whose routines have not been built yet; the back end never reaches it.
#include "unpack/unpack.h"

const UnpackPixProc unpackRGBTable[kUnpackSlots] = {};
