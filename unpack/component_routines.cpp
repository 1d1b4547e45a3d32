// The component routines of unpackRGBTable, one per row of the type list:
// each is its type's instance of the component template.
#include "unpack/component.h"

#define UNPACK_ROUTINE_Component(name, form, swap)                                                    \
    void name(GLContext* gc, int width, int height, const uint8_t* source, uint32_t* destination,    \
              int format, uint32_t basePixel, int destRowLength, const PixelDescriptor* descriptor)    \
    {                                                                                                 \
        kxunpack::unpackComponent<kxunpack::form, swap>(gc, width, height, source, destination, format, \
                                                        basePixel, destRowLength, descriptor);        \
    }
#define UNPACK_ROUTINE_Packed(name, form, swap)
UNPACK_FAMILY_ROUTINES
#undef UNPACK_ROUTINE_Component
#undef UNPACK_ROUTINE_Packed
