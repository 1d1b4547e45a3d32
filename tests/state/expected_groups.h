// The words attribute validation sends for each group of a context as
// created (RGBA, double buffered, depth and 8 stencil bits, or colour
// index), as literal packets.
#pragma once

#include "state_fixture.h"

namespace statetest {

// Builds the packet words that the state tests expect, as plain vectors joined with + in sending
// order. wholeValidationRgba chains the blocks into one full validation, and the first-bind test
// joins the blocks without Rgba in their names for a colour-index context. Order counts as much as
// content, and some tests patch single words by position, so adding, dropping or moving a word
// here changes what those tests check.
inline std::vector<uint32_t> colorBufferRgba()
{
    return std::vector<uint32_t>{0xE0260078, 0x00001000, 0xE0270000, 0x00100000} + syncPair() +
           std::vector<uint32_t>{0xE0210004, 0x700,      0xE02200C0, 0,          0xE037001B, 0x00010010,
                                 0xE02B00FF, 0xFFFFFFFF, 0xE00200FF, 0,          0xE0370024, 0,
                                 0xE03700C0, 0xCC000000};
}

// Mirrors the current attributes the first-bind test stores before binding: colour all ones, edge
// flag 1, normal (0, 0, 1) and (0, 0, 0, 1) for both texture units. Change the two together.
inline std::vector<uint32_t> currentRgba()
{
    return {0x3020000F, f(1), f(1), f(1), f(1), 0x22100001, 1, 0x30100007, f(0), f(0), f(1),
            0x3030000F, f(0), f(0), f(0), f(1), 0x3040000F, f(0), f(0), f(0), f(1)};
}

inline std::vector<uint32_t> lightingRgba()
{
    std::vector<uint32_t> w = {0x33500007, f(0.2f), f(0.2f), f(0.2f), 0x23800001, 0, 0x23900001, 0, 0x23030001, 3,
                               0x10900006, 0};
    w = w + materialWords(1) + materialWords(2);
    for (int n = 0; n < 16; ++n)
        w = w + lightWords(n);
    return w;
}

inline std::vector<uint32_t> stipple()
{
    // Each header has sixteen mask bits set and is followed by sixteen words, so the 32 rows of
    // the polygon stipple take two packets, 34 words in all.
    std::vector<uint32_t> w = {0x80E0FFFF};
    w.insert(w.end(), 16, 0xFFFFFFFF);
    w.push_back(0x80F0FFFF);
    w.insert(w.end(), 16, 0xFFFFFFFF);
    return w;
}

inline std::vector<uint32_t> texture()
{
    // S and T planes (1, 0, 0, 0) and (0, 1, 0, 0); R and Q zero; eye linear.
    static const uint32_t enables[8] = {0x20700001, 0x20800001, 0x20600001, 0x20900001,
                                        0x20B00001, 0x20C00001, 0x20A00001, 0x20D00001};
    // The headers do not rise evenly with n (R comes before S), so they are tabulated and not
    // computed as in clipBlock. Entries 0 to 3 are S, T, R, Q of the first unit, 4 to 7 those of
    // the second.
    static const uint32_t modes[8] = {0x24100001, 0x24200001, 0x24000001, 0x24300001,
                                      0x24500001, 0x24600001, 0x24400001, 0x24700001};
    static const uint32_t objects[8] = {0x3550000F, 0x3560000F, 0x3540000F, 0x3570000F,
                                        0x35D0000F, 0x35E0000F, 0x35C0000F, 0x35F0000F};
    static const uint32_t eyes[8] = {0x3510000F, 0x3520000F, 0x3500000F, 0x3530000F,
                                     0x3590000F, 0x35A0000F, 0x3580000F, 0x35B0000F};
    std::vector<uint32_t> w;
    for (int n = 0; n < 8; ++n) {
        // The low two bits of n pick the coordinate within a unit: n = 5 gives 1, a T plane, so s
        // = 0 and t = 1.
        const uint32_t s = (n & 3) == 0 ? f(1) : 0, t = (n & 3) == 1 ? f(1) : 0;
        w = w + std::vector<uint32_t>{enables[n], 0, modes[n], 2, objects[n], s, t, 0, 0, eyes[n], s, t, 0, 0};
    }
    return w;
}

inline std::vector<uint32_t> transformPlanes()
{
    std::vector<uint32_t> w;
    for (uint32_t k = 0; k < 6; ++k)
        w = w + std::vector<uint32_t>{0x3900000F + (k << 20), 0, 0, 0, 0};
    return w;
}

inline std::vector<uint32_t> clipBlock()
{
    std::vector<uint32_t> w;
    for (uint32_t k = 0; k < 6; ++k)
        w = w + std::vector<uint32_t>{0x26000001 + (k << 20), 0};
    return w + std::vector<uint32_t>{0x20300001, 0};
}

// The first-bind test sets the scissor enable at the third word from the end, so the last four
// words must keep their places.
inline std::vector<uint32_t> rasterBlockRgba()
{
    return syncPair() + std::vector<uint32_t>{0x120000ED, 0,          0x12800018, 0, 0xE0040080, 0, 0xE00600B5, 0,
                                              0xE005005F, 1,          0xE0BC0001, 0, 0x10900008, 0};
}

inline std::vector<uint32_t> lightsBlockRgba()
{
    std::vector<uint32_t> w = {0x10900010, 0};
    for (uint32_t n = 0; n < 16; ++n)
        w = w + std::vector<uint32_t>{0x23200001 + (n << 16), 0};
    return w + std::vector<uint32_t>{0x23100001, 0};
}

// The viewport group's words for a viewport at (x, y) of w x h: the
// adapter's y runs downwards.
inline std::vector<uint32_t> viewportWords(int x, int y, int w, int h)
{
    const float xScale = float(w) * 0.5f, xBias = xScale + float(x);
    const float yScale = float(h) * 0.5f, yBias = yScale + float(y);
    // Truncation goes towards zero, so a height of 5 at y = 0 gives yBias 2.5, iy = -2 and a
    // remainder of -0.5.
    const int ix = int(xBias), iy = int(-yBias);
    // For 640 x 480 at the origin, ix = 320 and iy = -240 pack to 0x0140FF10; the mask stops the
    // sign bits of iy from overwriting ix. The depth range must stay in the last three words,
    // since the first-bind test cuts them off with resize(7) and patches words 8 and 9.
    return {0x3A00000F, f((xBias - float(ix)) + 0.00048828125f), f(((-yBias - float(iy)) - 0.00048828125f) + 1.0f),
            f(xScale), f(-yScale), 0xE0C200FF, (uint32_t(ix) << 16) | (uint32_t(iy) & 0xFFFF), 0x3A100003, f(0),
            f(1)};
}

inline std::vector<uint32_t> groupsFromFogToHint()
{
    return syncPair() + std::vector<uint32_t>{0xE0210010, 0x10000, 0xE03600FF, 0, 0x25000001, 2, 0x251000FF, f(1),
                                              0x252000FF, f(0), 0x253000FF, f(1), 0x21200001, 1, 0xE0180040, 0x1010};
}

inline std::vector<uint32_t> lineToPolygon()
{
    return {0xE018000F, 0x1010, 0xE005000F, 1, 0xE05000FF, 0xFFFF0000, 0xE0590003, 0, 0xE05A0003, 0,
            0xE0040007, 0x10,   0xE0060002, 0, 0xE00B00FF, 0,          0xE00A00FF, 0};
}

inline std::vector<uint32_t> stencilGroup()
{
    return syncPair() + std::vector<uint32_t>{0xE02C00C0, 0xFF000000, 0xE02400FF, 0x00FF7111};
}

// A whole validation of an RGBA context as created, with its scissor
// words and viewport group.
inline std::vector<uint32_t> wholeValidationRgba(std::vector<uint32_t> scissor, std::vector<uint32_t> viewport)
{
    // The scissor argument holds only the two data words; their header is added here.
    return colorBufferRgba() + currentRgba() + groupsFromFogToHint() + lightingRgba() + lineToPolygon() + stipple() +
           std::vector<uint32_t>{0x80BE0003} + scissor + stencilGroup() + texture() + transformPlanes() + viewport +
           clipBlock() + rasterBlockRgba() + lightsBlockRgba();
}

}  // namespace statetest
