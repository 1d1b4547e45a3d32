// Header words of the fixed-function state: the registers the setters and
// the attribute validation write, by packet type.  Register numbers belong
// to their packet type; the same number under two types names two
// unrelated registers.
#pragma once

#include "packets.h"

#include <array>
#include <cstdint>

// ControlPacket registers (low byte of the header: nibble write mask).
namespace ctl {
inline constexpr uint32_t ShadingControl = 0x090;  // 0x10 flat, 0x100 separate specular, 0x1000 colour sum, 0x10000 lighting
inline constexpr uint32_t FragmentEnable = 0x200;
inline constexpr uint32_t FragmentWrite = 0x280;
}  // namespace ctl
constexpr uint32_t controlHeader(uint32_t reg, uint32_t mask) { return header(ControlPacket, reg, mask); }

// RegisterPacket registers (one data word; the low bits are a field mask).
namespace reg {
inline constexpr uint32_t NormalizeEnable = 0x030;
inline constexpr uint32_t FogSource = 0x120;
inline constexpr uint32_t ColorMaterialFace = 0x300;  // + face code: 1 front, 2 back, 3 both
inline constexpr uint32_t ColorMaterialEnable = 0x310;
inline constexpr uint32_t LightEnable = 0x320;        // + light
inline constexpr uint32_t SpotCosCutoff = 0x330;      // + light
inline constexpr uint32_t SpotExponent = 0x340;       // + light
inline constexpr uint32_t ConstantAttenuation = 0x350;
inline constexpr uint32_t LinearAttenuation = 0x360;
inline constexpr uint32_t QuadraticAttenuation = 0x370;
inline constexpr uint32_t LocalViewer = 0x380;
inline constexpr uint32_t TwoSided = 0x390;
inline constexpr uint32_t Shininess = 0x3B0;          // + 1 front registers, + 2 back
inline constexpr uint32_t FogMode = 0x500;
inline constexpr uint32_t FogDensity = 0x510;
inline constexpr uint32_t FogStart = 0x520;
inline constexpr uint32_t FogEnd = 0x530;
inline constexpr uint32_t ClipPlaneEnable = 0x600;    // + 0x10 * plane
}  // namespace reg
constexpr uint32_t registerHeader(uint32_t reg, uint32_t mask = 0x1) { return header(RegisterPacket, reg, mask); }

// RegisterBlockPacket banks (one data word per mask bit).
namespace bank {
inline constexpr uint32_t NormalMatrix = 0x100;
inline constexpr uint32_t Modelview = 0x200;
inline constexpr uint32_t LightAmbient = 0x300;       // + light
inline constexpr uint32_t LightDiffuse = 0x310;
inline constexpr uint32_t LightSpecular = 0x320;
inline constexpr uint32_t LightPosition = 0x330;
inline constexpr uint32_t LightSpotDirection = 0x340;
inline constexpr uint32_t LightModelAmbient = 0x350;
inline constexpr uint32_t MaterialAmbient = 0x360;    // + 1 front registers, + 2 back
inline constexpr uint32_t MaterialDiffuse = 0x370;
inline constexpr uint32_t MaterialSpecular = 0x380;
inline constexpr uint32_t MaterialEmission = 0x390;
inline constexpr uint32_t TextureMatrix = 0x700;      // + 0x10 * unit
inline constexpr uint32_t Projection = 0x800;
inline constexpr uint32_t ClipPlane = 0x900;          // + 0x10 * slot
inline constexpr uint32_t Viewport = 0xA00;
inline constexpr uint32_t DepthRange = 0xA10;
}  // namespace bank
constexpr uint32_t blockHeader(uint32_t bank, uint32_t mask) { return header(RegisterBlockPacket, bank, mask); }

// Type-8 blocks.
namespace blk {
inline constexpr uint32_t Scissor = 0x0BE;
inline constexpr uint32_t StippleLow = 0x0E0;   // rows 0-15
inline constexpr uint32_t StippleHigh = 0x0F0;  // rows 16-31
}  // namespace blk

// The state registers (type 0xE, low byte of the header a nibble write
// mask) of the fixed-function state, beside those packets.h names; the
// names are the decoder's.
namespace statereg {
inline constexpr uint32_t BlendColor = 0x002;
inline constexpr uint32_t Point = 0x004;
inline constexpr uint32_t Line = 0x005;
inline constexpr uint32_t Polygon = 0x006;
inline constexpr uint32_t PolygonOffsetUnits = 0x00A;
inline constexpr uint32_t PolygonOffsetFactor = 0x00B;
inline constexpr uint32_t LineWidth = 0x018;
inline constexpr uint32_t CompareFunctions = 0x021;
inline constexpr uint32_t AlphaReference = 0x022;
inline constexpr uint32_t Stencil = 0x024;
inline constexpr uint32_t StencilWriteMask = 0x02C;
inline constexpr uint32_t FogColor = 0x036;
inline constexpr uint32_t BlendAndLogicOp = 0x037;
inline constexpr uint32_t LineStipple = 0x050;
inline constexpr uint32_t LineStippleRepeat = 0x059;
inline constexpr uint32_t LineStippleRepeat2 = 0x05A;
inline constexpr uint32_t ViewportOffset = 0x0C2;
inline constexpr uint32_t OcclusionArm = 0x011;
inline constexpr uint32_t OcclusionControl = 0x012;
}  // namespace statereg

// Occlusion counting.  Arming slot s writes bit 2s + 1 of register 0x011;
// the control register takes a slot number in its low nibble and the
// actions in its top nibbles.  A stream start leaves the report nibble
// alone; the stop writes no stream bit.
inline constexpr uint32_t kOcclusionArmHeader = stateHeader(statereg::OcclusionArm, 0xFF);
inline constexpr uint32_t kOcclusionStartHeader = stateHeader(statereg::OcclusionControl, 0xE1);
inline constexpr uint32_t kOcclusionStreamHeader = stateHeader(statereg::OcclusionControl, 0x61);
inline constexpr uint32_t kOcclusionStopHeader = stateHeader(statereg::OcclusionControl, 0xC1);
constexpr uint32_t occlusionArmBit(int slot) { return 2u << (2 * slot); }
inline constexpr uint32_t kOcclusionCount = 0x02100000;           // count in the slot
inline constexpr uint32_t kOcclusionReportAndCount = 0x12100000;  // report what finished, then count
inline constexpr uint32_t kOcclusionBoxCount = 0x12000000;        // the box test's count in slot 0
inline constexpr uint32_t kOcclusionStopAndReport = 0x11000000;

// The synchronisation pair in front of words that change write masks or
// fragment enables.
inline constexpr uint32_t kSyncPairEnd = 0x87;
inline uint32_t* putSyncPair(uint32_t* w)
{
    return putWords(w, kSyncBeginHeader, 0u, kSyncEndHeader, kSyncPairEnd);
}
inline constexpr uint32_t kSyncPairWords = 4;

// Clip-plane slots: the plane headers of slots 0-5 (the mask is ORed in
// when sent), then their enable headers.
inline constexpr uint32_t __glClipPlaneOpcodes[12] = {
    blockHeader(bank::ClipPlane + 0x00, 0), blockHeader(bank::ClipPlane + 0x10, 0),
    blockHeader(bank::ClipPlane + 0x20, 0), blockHeader(bank::ClipPlane + 0x30, 0),
    blockHeader(bank::ClipPlane + 0x40, 0), blockHeader(bank::ClipPlane + 0x50, 0),
    registerHeader(reg::ClipPlaneEnable + 0x00), registerHeader(reg::ClipPlaneEnable + 0x10),
    registerHeader(reg::ClipPlaneEnable + 0x20), registerHeader(reg::ClipPlaneEnable + 0x30),
    registerHeader(reg::ClipPlaneEnable + 0x40), registerHeader(reg::ClipPlaneEnable + 0x50),
};
static_assert(__glClipPlaneOpcodes[0] == 0x39000000 && __glClipPlaneOpcodes[5] == 0x39500000);
static_assert(__glClipPlaneOpcodes[6] == 0x26000001 && __glClipPlaneOpcodes[11] == 0x26500001);

inline constexpr uint32_t textureMatrixOpcodes[2] = {blockHeader(bank::TextureMatrix, 0),
                                                      blockHeader(bank::TextureMatrix + 0x10, 0)};
static_assert(textureMatrixOpcodes[0] == 0x37000000 && textureMatrixOpcodes[1] == 0x37100000);

// Texture-coordinate generation registers, indexed 4 * unit + coordinate
// (S, T, R, Q).  Within a unit the adapter orders the coordinates R, S, T, Q.
namespace texgen_detail {
constexpr uint32_t slot(int n) { return std::array<uint32_t, 4>{1, 2, 0, 3}[n & 3] * 0x10; }
template <class F>
constexpr std::array<uint32_t, 8> table(F f)
{
    std::array<uint32_t, 8> t{};
    for (int n = 0; n < 8; ++n)
        t[n] = f(n >> 2, slot(n));
    return t;
}
}  // namespace texgen_detail
inline constexpr auto texgenEnableCommands =
    texgen_detail::table([](int u, uint32_t s) { return registerHeader(0x060 + 0x40 * u + s); });
inline constexpr auto texgenModeCommands =
    texgen_detail::table([](int u, uint32_t s) { return registerHeader(0x400 + 0x40 * u + s); });
inline constexpr auto texgenObjectPlaneCommands =
    texgen_detail::table([](int u, uint32_t s) { return blockHeader(0x540 + 0x80 * u + s, 0xF); });
inline constexpr auto texgenEyePlaneCommands =
    texgen_detail::table([](int u, uint32_t s) { return blockHeader(0x500 + 0x80 * u + s, 0xF); });
static_assert(texgenEnableCommands[0] == 0x20700001 && texgenEnableCommands[2] == 0x20600001 &&
              texgenEnableCommands[7] == 0x20D00001);
static_assert(texgenModeCommands[1] == 0x24200001 && texgenModeCommands[6] == 0x24400001);
static_assert(texgenObjectPlaneCommands[0] == 0x3550000F && texgenObjectPlaneCommands[7] == 0x35F0000F);
static_assert(texgenEyePlaneCommands[3] == 0x3530000F && texgenEyePlaneCommands[6] == 0x3580000F);

// Headers checked against the words the adapter documentation gives.
static_assert(controlHeader(ctl::FragmentEnable, 0xED) == 0x120000ED);
static_assert(controlHeader(ctl::FragmentWrite, 0) == 0x12800000);
static_assert(controlHeader(ctl::ShadingControl, 0x10) == 0x10900010);
static_assert(registerHeader(reg::LightEnable + 3) == 0x23230001);
static_assert(registerHeader(reg::FogDensity, 0xFF) == 0x251000FF);
static_assert(blockHeader(bank::NormalMatrix, 0x1FF) == 0x310001FF);
static_assert(blockHeader(bank::LightPosition + 15, 0xF) == 0x333F000F);
static_assert(blockHeader(bank::MaterialDiffuse + 2, 0xF) == 0x3372000F);
static_assert(blockHeader(bank::Viewport, 0xF) == 0x3A00000F && blockHeader(bank::DepthRange, 0x3) == 0x3A100003);
static_assert(header(kBlockPacket, blk::Scissor, 0x3) == 0x80BE0003);
static_assert(header(kBlockPacket, blk::StippleHigh, 0xFFFF) == 0x80F0FFFF);
static_assert(stateHeader(statereg::Polygon, 0xB5) == 0xE00600B5 && stateHeader(statereg::ViewportOffset, 0xFF) == 0xE0C200FF);
static_assert(kOcclusionArmHeader == 0xE01100FF && kOcclusionStartHeader == 0xE01200E1 &&
              kOcclusionStreamHeader == 0xE0120061 && kOcclusionStopHeader == 0xE01200C1);
static_assert(stateHeader(statereg::BlendAndLogicOp, 0x1B) == 0xE037001B && stateHeader(statereg::ScissorEnable, 1) == 0xE0BC0001);
