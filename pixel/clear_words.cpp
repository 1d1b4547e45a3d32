/*
 * Converts a clear's colour, index, depth and stencil values to register words, with no state
 * shared between the functions.
 */
#include "pixel/clear_words.h"

#include <bit>

namespace {
// Near 1.25 x 2^23 a float's last bit is worth 1, so the sum's low byte is the rounded integer:
// 0.5 gives 127.5, a tie that goes to 128, 0x80.
uint32_t roundedByte(float c) { return std::bit_cast<uint32_t>(c * 255.0f + 10485760.0f) & 0xFF; }
}  // namespace

uint32_t clearColorWord(const float* rgba)
{
    return roundedByte(rgba[3]) << 24 | roundedByte(rgba[0]) << 16 | roundedByte(rgba[1]) << 8 | roundedByte(rgba[2]);
}

uint32_t clearIndexWord(float index) { return uint32_t(int32_t(index * 256.0f + 0.5f)); }

DepthStencilClear depthStencilClear(bool depth, bool depthWriteMask, float depthValue, bool stencil,
                                    int32_t stencilValue)
{
    DepthStencilClear c{0, 0};
    if (depth && depthWriteMask) {
        c.enable = 0x1000;
        c.value = uint32_t(int64_t(double(depthValue) * 16777215.0));
    }
    if (stencil) {
        c.value |= uint32_t(stencilValue) << 24;
        c.enable |= 0x10000;
    }
    return c;
}
