// The current vertex attributes of a context: colour and its tag, normal,
// texture coordinates of both units, the pending flags of deferred
// attributes, secondary colour, index, fog coordinate and edge flag.
//
// How an attribute reaches the adapter: a Color4 goes out at once in the
// ColorBank; a Color3 waits with colorPending set and rides in the next
// vertex packet; in the deferring render variants a Normal or a TexCoord of
// one or two components only stores and raises its pending flag, and every
// sender of vertices that does not carry the attribute in each vertex sends
// it first (the normal as 0x30100007 and three words, unit 0's coordinates
// as 0x3030000F and four words) and clears the flag.  Secondary colour, fog
// coordinate, unit-1 coordinates and the edge flag go out at once.
#pragma once

#include <cstddef>
#include <cstdint>

// ColorTag: what `color` holds (kind in bits 0-2) and what the adapter
// lacks of it.
namespace colortag {
inline constexpr uint32_t KindMask = 0x07;
inline constexpr uint32_t ThreeFloats = 1;  // red, green, blue; alpha reads as 1.0
inline constexpr uint32_t FourFloats = 2;   // red, green, blue, alpha
inline constexpr uint32_t Packed = 4;       // 0xAARRGGBB in the first word
inline constexpr uint32_t Changed = 0x08;   // not yet sent as the packed current-colour register
inline constexpr uint32_t Pending = 0x10;   // red, green, blue not yet sent: the next vertex carries them
inline constexpr uint32_t Color3 = ThreeFloats | Changed | Pending;  // 0x19
inline constexpr uint32_t Color4 = FourFloats | Changed;             // 0x0A
inline constexpr uint32_t Index = Changed;                           // 0x08, colour-index contexts
}  // namespace colortag
static_assert(colortag::Color3 == 0x19 && colortag::Color4 == 0x0A);

struct CurrentState {
    uint32_t colorTag;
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

struct GLContext;
void _glInitCurrentState(GLContext* gc);
