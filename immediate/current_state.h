// The current vertex attributes of a context (colour and its tag, normal,
// texture coordinates of both units, pending flags of deferred attributes,
// secondary colour, index, fog coordinate, edge flag).  Owned by immediate
// mode; its setters fill it.
#pragma once

#include <cstdint>

// colorTag: bits 0-2 the colour kind (1 three floats, 2 four floats,
// 4 packed 0xAARRGGBB in the first word of color); 0x08 set since the
// colour last went out as the current-colour register; 0x10 a Color3
// colour not yet sent.
inline constexpr uint32_t kColorKindMask = 0x7;
inline constexpr uint32_t kColorKindRgb = 1;
inline constexpr uint32_t kColorKindRgba = 2;
inline constexpr uint32_t kColorKindPacked = 4;
inline constexpr uint32_t kColorChanged = 0x08;
inline constexpr uint32_t kColorPending = 0x10;

struct CurrentState {
    uint32_t colorTag;
    float color[4];
    float normal[3];
    uint32_t normalPending;
    float texCoord[2][4];
    uint32_t texCoordPending;
    uint32_t secondaryColor;
    float index;
    float fogCoordinate;
    uint32_t edgeFlag;
};
