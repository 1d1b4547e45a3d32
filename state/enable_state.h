// The enable words of a context: what glEnable, glDisable and glIsEnabled
// read and write, saved whole by every glPushAttrib.
#pragma once

#include <cstdint>

struct EnableState {
    uint32_t clipEnables;     // bits 0-5 user clip planes; kClip* below
    uint32_t lightEnables;    // bits 0-15 lights; kLightColorMaterial, kLightLighting
    int32_t waLightSlot;      // light slot of the zero-intensity light kept for two lights, -1 for none
    uint32_t waLightMask;     // slots holding zero-intensity filler lights
    uint16_t map1Enables;     // bit cap - GL_MAP1_COLOR_4
    uint16_t map2Enables;     // bit cap - GL_MAP2_COLOR_4
    uint8_t autoNormal;
    uint32_t rasterEnables;   // kRaster* below
    uint32_t texGenEnables;   // bit coordinate + 4 * unit (S 0, T 1, R 2, Q 3)
    uint32_t textureEnables;  // a nibble per unit: kTexture1D .. kTextureColorTable << 4 * unit
};

// clipEnables
inline constexpr uint32_t kClipPlaneBits = 0x3F;
inline constexpr uint32_t kClipCullVertex = 0x40;
inline constexpr uint32_t kClipRasterPositionUnclipped = 0x80;
inline constexpr uint32_t kClipRescaleNormal = 0x100;
inline constexpr uint32_t kClipNormalize = 0x200;

// lightEnables
inline constexpr uint32_t kLightBits = 0xFFFF;
inline constexpr uint32_t kLightColorMaterial = 0x10000;
inline constexpr uint32_t kLightLighting = 0x20000;

// rasterEnables
inline constexpr uint32_t kRasterColorSum = 0x1;
inline constexpr uint32_t kRasterFog = 0x2;
inline constexpr uint32_t kRasterAlphaTest = 0x4;
inline constexpr uint32_t kRasterStencilTest = 0x8;
inline constexpr uint32_t kRasterBlend = 0x10;
inline constexpr uint32_t kRasterIndexLogicOp = 0x20;
inline constexpr uint32_t kRasterDither = 0x40;
inline constexpr uint32_t kRasterDepthTest = 0x80;
inline constexpr uint32_t kRasterPolygonStipple = 0x100;
inline constexpr uint32_t kRasterPolygonSmooth = 0x200;
inline constexpr uint32_t kRasterPointSmooth = 0x400;
inline constexpr uint32_t kRasterLineStipple = 0x800;
inline constexpr uint32_t kRasterLineSmooth = 0x1000;
inline constexpr uint32_t kRasterPolygonOffsetFill = 0x2000;
inline constexpr uint32_t kRasterPolygonOffsetPoint = 0x4000;
inline constexpr uint32_t kRasterPolygonOffsetLine = 0x8000;
inline constexpr uint32_t kRasterScissorTest = 0x10000;
inline constexpr uint32_t kRasterColorLogicOp = 0x20000;
inline constexpr uint32_t kRasterCullFace = 0x40000;
inline constexpr uint32_t kRasterOcclusionTest = 0x80000;
inline constexpr uint32_t kRasterInitial = kRasterDither;

// textureEnables, per unit nibble
inline constexpr uint32_t kTexture1D = 0x1;
inline constexpr uint32_t kTexture2D = 0x2;
inline constexpr uint32_t kTexture3D = 0x4;
inline constexpr uint32_t kTextureColorTable = 0x8;
inline constexpr uint32_t kAnyUnitTexture3D = 0x44444444;
inline constexpr uint32_t kAnyUnitTexture = 0x77777777;  // 1D, 2D or 3D on any unit
