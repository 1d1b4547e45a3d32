// The base-pixel word: what the pixel (0, 0, 0, 1) becomes under the
// caller's transfer state, kept in the lanes of the components a format
// lacks.  The component routines OR it into every word of such a format.
#include "unpack/unpack.h"

const uint32_t basePixelMasks[PF_COUNT] = {
    0,          0,          0,          0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF, 0x00FFFFFF,
    0xFF000000, 0,          0xFF000000, 0,          0,          0xFF000000, 0,
    0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000,
};

uint32_t ZarnValidateBasePixel(GLContext* gc, int formatIndex, const PixelDescriptor* descriptor)
{
    if (formatIndex < 0 || formatIndex >= PF_COUNT)
        return 0;
    uint32_t mask = basePixelMasks[formatIndex];
    if (mask == 0)
        return 0;
    static const uint8_t kDefaults[4] = {0, 0, 0, 255};
    PixelDescriptor one{};
    one.bytesPerPixel = 4;
    one.start = kDefaults;
    one.rowBytes = 4;
    one.rowStride = 4;
    one.imageStride = 4;
    one.transferFlags = descriptor->transferFlags;
    one.scaleBias = descriptor->scaleBias;
    uint32_t word = 0;
    UnpackPixRGBUByte(gc, 1, 1, kDefaults, &word, PF_RGBA, 0, 1, &one);
    return word & mask;
}
