// The transfer methods wait for the pixel and texture back end; until then
// each does nothing.
#include "pixel/transfer_methods.h"

#include "stand_in.h"

KX_STAND_IN(pixel) int ZarnUQWriteImage(GLContext*, void*) { return 0; }
KX_STAND_IN(pixel) int ZarnDMAWriteImage(GLContext*, void*) { return 0; }
KX_STAND_IN(pixel) int ZarnDMAReadImage(GLContext*, void*) { return 0; }
KX_STAND_IN(pixel) int ZarnUQLoadTexture(GLContext*, void*) { return 0; }
KX_STAND_IN(pixel) int ZarnDMALoadTexture(GLContext*, void*) { return 0; }
KX_STAND_IN(pixel) int ZarnDMAReadTexture(GLContext*, void*) { return 0; }
