// Helpers shared by every unpack routine: the RGB/BGR order of the
// component routines.
#include "unpack/unpack.h"

#include <bit>

// Checks sample bit-expansion entries at compile time, then maps the outer two components of a
// three-component pixel to their output places.
static_assert(BitExpand1to8[1] == 255 && BitExpand2to8[1] == 85 && BitExpand4to8[3] == 51);
static_assert(BitExpand3to8[5] == (5 << 5 | 5 << 2 | 5 >> 1));
static_assert(BitExpand5to8[17] == (17 << 3 | 17 >> 2) && BitExpand6to8[33] == (33 << 2 | 33 >> 4));

void GetRGBOrder(const float* scaleBias, int format, uint32_t scaleBiasBits, int wantShifts,
                 int* firstComponent, int* thirdComponent, int* firstShift, int* thirdShift,
                 float* firstScale, float* greenScale, float* thirdScale,
                 float* firstBias, float* greenBias, float* thirdBias)
{
    // Every format other than PF_BGR is taken as red first, without a check.
    int first = format == PF_BGR ? 2 : 0;
    int third = 2 - first;
    *firstComponent = first;
    *thirdComponent = third;
    if (wantShifts) {
        *firstShift = first * 8;
        *thirdShift = third * 8;
    }
    // Scales sit at indices 0 to 2 and biases at 4 to 6, so for PF_BGR firstBias is scaleBias[6].
    // With no bits set, scaleBias is not read and these six outputs stay unwritten.
    if (scaleBiasBits) {
        *firstScale = scaleBias[first];
        *greenScale = scaleBias[1];
        *thirdScale = scaleBias[third];
        *firstBias = scaleBias[4 + first];
        *greenBias = scaleBias[5];
        *thirdBias = scaleBias[4 + third];
    }
}
