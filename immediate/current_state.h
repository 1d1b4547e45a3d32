// The current vertex attributes of a context: colour and its tag, normal,
// texture coordinates of both units, the pending flags of deferred
// attributes, secondary colour, index, fog coordinate and edge flag.
//
// How an attribute reaches the adapter: a Color4 goes out at once in the
// ColorBank; a Color3 waits with the pending bit set and rides in the next
// vertex packet; in the deferring render variants a Normal or a TexCoord of
// one or two components only stores and raises its pending flag, and every
// sender of vertices that does not carry the attribute in each vertex sends
// it first (the normal as 0x30100007 and three words, unit 0's coordinates
// as 0x3030000F and four words) and clears the flag.  Secondary colour, fog
// coordinate, unit-1 coordinates and the edge flag go out at once.
#pragma once

#include <cstddef>
#include <cstdint>

// ColorTag: bits 0-2 (colorKind) the kind (1 three floats, alpha reading 1.0;
// 2 four floats; 4 packed 0xAARRGGBB in the first word of color); colorChanged
// set since the colour last went out as the current-colour register;
// colorPending a Color3 colour not yet sent, which the next vertex packet
// carries.
inline constexpr uint32_t colorKind = 0x7;
inline constexpr uint32_t kColorKindRgb = 1;
inline constexpr uint32_t kColorKindRgba = 2;
inline constexpr uint32_t kColorKindPacked = 4;
inline constexpr uint32_t colorChanged = 0x08;
inline constexpr uint32_t colorPending = 0x10;
// The whole tag as the setters write it.
inline constexpr uint32_t kColor3Tag = kColorKindRgb | colorChanged | colorPending;  // 0x19
inline constexpr uint32_t kColor4Tag = kColorKindRgba | colorChanged;                 // 0x0A
inline constexpr uint32_t kIndexTag = colorChanged;                                   // colour-index contexts
static_assert(kColor3Tag == 0x19 && kColor4Tag == 0x0A && kIndexTag == 0x08);
using ColorTag = uint32_t;

struct CurrentState {
    ColorTag colorTag;
    float color[4];          // red, green, blue, alpha; word 0 is 0xAARRGGBB for kind 4
    float normal[3];
    uint32_t normalPending;  // 1: set by a deferring Normal setter, not yet in the NormalBank
    float texCoord[2][4];    // s, t, r, q of unit 0, then of unit 1
    uint32_t texCoordPending;  // 1: unit 0 set by a deferring TexCoord setter, not yet in its TextureBank
    uint32_t secondaryColor;   // 0x00RRGGBB
    float index;
    float fogCoordinate;
    uint32_t edgeFlag;         // the byte the caller passed, zero-extended
};
static_assert(sizeof(CurrentState) == 22 * 4);
static_assert(offsetof(CurrentState, normalPending) == 32 && offsetof(CurrentState, texCoord) == 36);
static_assert(offsetof(CurrentState, edgeFlag) == 84);

// What an array draw may have left in the adapter's attribute registers
// unlike the current attributes (GLContext tail.arrayDrawnAttributes): the
// registers keep each stream's last vertex.  A setter whose next vertex
// packet would carry only part of its attribute - a deferred texture
// coordinate without r and q, a Color3 without alpha - sends the attribute
// whole once after such a draw.
inline constexpr uint32_t kArrayDrawnTexCoord0 = 0x1;  // unit 0's coordinate
inline constexpr uint32_t kArrayDrawnColor = 0x2;
inline constexpr uint32_t kArrayDrawnAll = kArrayDrawnTexCoord0 | kArrayDrawnColor;

struct GLContext;
void _glInitCurrentState(GLContext* gc);
// Sends a pending normal and a pending unit-0 coordinate and clears their
// flags: what a render variant deferred, before another variant's vertices.
void kxSendPendingAttributes(GLContext* gc);
