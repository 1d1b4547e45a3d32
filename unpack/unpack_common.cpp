// Helpers shared by every unpack routine: the float-to-word packer and the
// RGB/BGR order of the component routines.
#include "unpack/unpack.h"

#include "unpack/transfer_math.h"

#include <bit>

static_assert(BitExpand1to8[1] == 255 && BitExpand2to8[1] == 85 && BitExpand4to8[3] == 51);
static_assert(BitExpand3to8[5] == (5 << 5 | 5 << 2 | 5 >> 1));
static_assert(BitExpand5to8[17] == (17 << 3 | 17 >> 2) && BitExpand6to8[33] == (33 << 2 | 33 >> 4));

// Clamp by bit pattern: every pattern above that of 1.0 is either negative
// (sign set: 0.0) or above 1.0, +infinity or NaN (1.0).  v * 255 is then
// rounded once.
static uint32_t packUnit(float v)
{
    uint32_t bits = std::bit_cast<uint32_t>(v);
    if (bits > 0x3F800000u)
        return (bits & 0x80000000u) ? 0 : 255;
    return roundedProduct<255>(v);
}

uint32_t PackColorARGB(float a, float b, float c, float d)
{
    return packUnit(c) | packUnit(b) << 8 | packUnit(a) << 16 | packUnit(d) << 24;
}

void GetRGBOrder(const float* scaleBias, int format, uint32_t scaleBiasBits, int wantShifts,
                 int* firstComponent, int* thirdComponent, int* firstShift, int* thirdShift,
                 float* firstScale, float* greenScale, float* thirdScale,
                 float* firstBias, float* greenBias, float* thirdBias)
{
    int first = format == PF_BGR ? 2 : 0;
    int third = 2 - first;
    *firstComponent = first;
    *thirdComponent = third;
    if (wantShifts) {
        *firstShift = first * 8;
        *thirdShift = third * 8;
    }
    if (scaleBiasBits) {
        *firstScale = scaleBias[first];
        *greenScale = scaleBias[1];
        *thirdScale = scaleBias[third];
        *firstBias = scaleBias[4 + first];
        *greenBias = scaleBias[5];
        *thirdBias = scaleBias[4 + third];
    }
}
