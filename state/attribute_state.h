// The attribute stacks and the words that record which attribute groups
// the adapter has not seen yet.
#pragma once

#include <cstdint>

struct AttribStackEntry;
struct ClientAttribStackEntry;

inline constexpr int kAttribStackDepth = 16;

// AttributeDirtyMask: the glPushAttrib group bits.  Bit 29 is set in a new
// context's mask and means nothing; it is cleared like the others.
inline constexpr uint32_t kGroupCurrent = 0x1;
inline constexpr uint32_t kGroupPoint = 0x2;
inline constexpr uint32_t kGroupLine = 0x4;
inline constexpr uint32_t kGroupPolygon = 0x8;
inline constexpr uint32_t kGroupPolygonStipple = 0x10;
inline constexpr uint32_t kGroupPixelMode = 0x20;
inline constexpr uint32_t kGroupLighting = 0x40;
inline constexpr uint32_t kGroupFog = 0x80;
inline constexpr uint32_t kGroupDepthBuffer = 0x100;
inline constexpr uint32_t kGroupAccumBuffer = 0x200;
inline constexpr uint32_t kGroupStencilBuffer = 0x400;
inline constexpr uint32_t kGroupViewport = 0x800;
inline constexpr uint32_t kGroupTransform = 0x1000;
inline constexpr uint32_t kGroupEnable = 0x2000;
inline constexpr uint32_t kGroupColorBuffer = 0x4000;
inline constexpr uint32_t kGroupHint = 0x8000;
inline constexpr uint32_t kGroupEval = 0x10000;
inline constexpr uint32_t kGroupList = 0x20000;
inline constexpr uint32_t kGroupTexture = 0x40000;
inline constexpr uint32_t kGroupScissor = 0x80000;
inline constexpr uint32_t kAttributeDirtyInitial = 0x200FFFFF;

struct AttributeState {
    AttribStackEntry* attribStack[kAttribStackDepth];              // allocated on first use, kept
    ClientAttribStackEntry* clientAttribStack[kAttribStackDepth];
    AttribStackEntry** attribStackTop;                             // next free slot
    ClientAttribStackEntry** clientAttribStackTop;
    uint32_t attributeDirty;   // groups changed on the record path, sent at the next validation
    uint32_t attributeDirty2;  // groups a context copy marked, sent at the next bind
};
