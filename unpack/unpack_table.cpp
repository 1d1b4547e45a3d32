// unpackRGBTable: slot = PixelTypeIndex * 2 + swap, generated from the type
// list, so a slot and the routine named for its type cannot disagree.
#include "unpack/unpack.h"

namespace {
#define KX_TYPE_NUMBER_WIDE(type, native, swapped, family, form) type,
#define KX_TYPE_NUMBER_BYTE(type, routine, family, form) type,
constexpr int kListedTypes[] = {UNPACK_TYPE_LIST(KX_TYPE_NUMBER_WIDE, KX_TYPE_NUMBER_BYTE)};
#undef KX_TYPE_NUMBER_WIDE
#undef KX_TYPE_NUMBER_BYTE
constexpr bool listedInSlotOrder()
{
    for (int i = 0; i < int(sizeof kListedTypes / sizeof kListedTypes[0]); ++i)
        if (kListedTypes[i] != i)
            return false;
    return sizeof kListedTypes / sizeof kListedTypes[0] == PT_BITMAP && PT_BITMAP * 2 == kUnpackSlots;
}
static_assert(listedInSlotOrder(), "one row per PixelTypeIndex below GL_BITMAP, in order");
}  // namespace

#define KX_SLOT_PAIR_WIDE(type, native, swapped, family, form) &native, &swapped,
#define KX_SLOT_PAIR_BYTE(type, routine, family, form) &routine, &routine,
const UnpackPixProc unpackRGBTable[kUnpackSlots] = {UNPACK_TYPE_LIST(KX_SLOT_PAIR_WIDE, KX_SLOT_PAIR_BYTE)};
#undef KX_SLOT_PAIR_WIDE
#undef KX_SLOT_PAIR_BYTE
