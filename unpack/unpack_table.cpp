// unpackRGBTable: slot = PixelTypeIndex * 2 + swap.  A null slot is a type
// whose routines have not been built yet; the back end never reaches it.
#include "unpack/unpack.h"

const UnpackPixProc unpackRGBTable[kUnpackSlots] = {
    nullptr, nullptr,                                          // GL_BYTE
    nullptr, nullptr,                                          // GL_UNSIGNED_BYTE
    nullptr, nullptr,                                          // GL_SHORT
    nullptr, nullptr,                                          // GL_UNSIGNED_SHORT
    nullptr, nullptr,                                          // GL_INT
    nullptr, nullptr,                                          // GL_UNSIGNED_INT
    nullptr, nullptr,                                          // GL_FLOAT
    UnpackPixRGBUB332, UnpackPixRGBUB332,                      // GL_UNSIGNED_BYTE_3_3_2
    UnpackPixRGBUS4444, UnpackPixRGBSwapUS4444,                // GL_UNSIGNED_SHORT_4_4_4_4
    UnpackPixRGBUS5551, UnpackPixRGBSwapUS5551,                // GL_UNSIGNED_SHORT_5_5_5_1
    UnpackPixRGBUI8888, UnpackPixRGBSwapUI8888,                // GL_UNSIGNED_INT_8_8_8_8
    UnpackPixRGBUI1010102, UnpackPixRGBSwapUI1010102,          // GL_UNSIGNED_INT_10_10_10_2
    UnpackPixRGBUB233Rev, UnpackPixRGBUB233Rev,                // GL_UNSIGNED_BYTE_2_3_3_REV
    UnpackPixRGBUS565, UnpackPixRGBSwapUS565,                  // GL_UNSIGNED_SHORT_5_6_5
    UnpackPixRGBUS565Rev, UnpackPixRGBSwapUS565Rev,            // GL_UNSIGNED_SHORT_5_6_5_REV
    UnpackPixRGBUS4444Rev, UnpackPixRGBSwapUS4444Rev,          // GL_UNSIGNED_SHORT_4_4_4_4_REV
    UnpackPixRGBUS1555Rev, UnpackPixRGBSwapUS1555Rev,          // GL_UNSIGNED_SHORT_1_5_5_5_REV
    UnpackPixRGBUI8888Rev, UnpackPixRGBSwapUI8888Rev,          // GL_UNSIGNED_INT_8_8_8_8_REV
    UnpackPixRGBUI2101010Rev, UnpackPixRGBSwapUI2101010Rev,    // GL_UNSIGNED_INT_2_10_10_10_REV
};
