// unpackRGBTable: slot = PixelTypeIndex * 2 + swap, generated from the type
// list, so a slot and the routine named for its type cannot disagree.
#include "unpack/unpack.h"

namespace {
#define KX_TYPE_NUMBER(type, native, swapped) type,
constexpr int kListedTypes[] = {UNPACK_TYPE_LIST(KX_TYPE_NUMBER)};
#undef KX_TYPE_NUMBER
constexpr bool listedInSlotOrder()
{
    for (int i = 0; i < int(sizeof kListedTypes / sizeof kListedTypes[0]); ++i)
        if (kListedTypes[i] != i)
            return false;
    return sizeof kListedTypes / sizeof kListedTypes[0] * 2 == kUnpackSlots;
}
static_assert(listedInSlotOrder(), "one row per PixelTypeIndex below GL_BITMAP, in order");
}  // namespace

#define KX_SLOT_PAIR(type, native, swapped) &native, &swapped,
const UnpackPixProc unpackRGBTable[kUnpackSlots] = {UNPACK_TYPE_LIST(KX_SLOT_PAIR)};
#undef KX_SLOT_PAIR
