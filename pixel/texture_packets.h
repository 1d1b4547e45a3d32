// Header words of the texture paths: the registers of the two texture
// units, the texture control word, the level addresses and the texel load
// packets.  Every header comes from include/packets.h's header() and is
// pinned here to its value.
#pragma once

#include "packets.h"

namespace texreg {
inline constexpr uint32_t AlphaCombiner[2] = {0x030, 0x031};
inline constexpr uint32_t ColorCombiner[2] = {0x032, 0x033};
inline constexpr uint32_t EnvColor[2] = {0x034, 0x035};
inline constexpr uint32_t BorderColor[2] = {0x060, 0x070};
inline constexpr uint32_t Lod[2] = {0x061, 0x071};
inline constexpr uint32_t FilterWrap[2] = {0x063, 0x073};
inline constexpr uint32_t UnitCount = 0x0A0;       // both units in use; which unit a load targets
inline constexpr uint32_t UnitParameters[2] = {0x620, 0x720};  // control packets: format word of a unit
inline constexpr uint32_t LevelAddresses[2] = {0x080, 0x090};  // block packet, a mask bit per level
inline constexpr uint32_t TextureEnable = 0x0E0;   // register packet: bit 24 of the control word
inline constexpr uint32_t TexelLoad = 0x060;       // image packet or DMA frame; | dimensions (1 or 2)
inline constexpr uint32_t TexelRead = 0x050;       // DMA frame; | dimensions
inline constexpr uint32_t TextureCopy = 0x040;     // rectangle packet; | dimensions
inline constexpr uint32_t DmaEnd = 0x016;          // written after the frame of a transfer
inline constexpr uint32_t ReadPlacement = 0x041;
inline constexpr uint32_t ColorTable = 0x100;      // table packet
}  // namespace texreg

inline constexpr uint32_t kFullMask = 0x00FF;
constexpr uint32_t texStateHeader(uint32_t reg) { return stateHeader(reg, kFullMask); }
constexpr uint32_t unitFormatHeader(int unit, bool on)
{
    return header(ControlPacket, texreg::UnitParameters[unit], on ? 0x00CF : 0x0080);
}
constexpr uint32_t levelAddressHeader(int unit, uint32_t levels)
{
    return header(kBlockPacket, texreg::LevelAddresses[unit], levels);
}
// The inline texel load of one slice: five fixed words, then the rows.
constexpr uint32_t texelLoadHeader(uint32_t dimensions)
{
    return header(kImagePacket, texreg::TexelLoad | dimensions, 0x009E);
}

// The DMA frames of texel loads and reads: the same fixed words as the
// inline load, the rows come by the kernel's transfer.
constexpr uint32_t texelLoadFrameHeader(uint32_t dimensions)
{
    return header(kRectanglePacket, texreg::TexelLoad | dimensions, 0x009E);
}
constexpr uint32_t texelReadHeader(uint32_t dimensions)
{
    return header(kRectanglePacket, texreg::TexelRead | dimensions, 0x009E);
}
// One row of the frame buffer into a level.
constexpr uint32_t textureCopyHeader(uint32_t dimensions)
{
    return header(kRectanglePacket, texreg::TextureCopy | dimensions, 0x00AE);
}
inline constexpr uint32_t kDmaEndHeader = stateHeader(texreg::DmaEnd, 0x0000);
// The texture colour table: its 256 entries follow the header.
inline constexpr uint32_t kColorTableEntries = 256;
inline constexpr uint32_t kTextureColorTableHeader = header(kTablePacket, texreg::ColorTable, kColorTableEntries * 4 - 4);
// The read-buffer select word that reads texture memory.
inline constexpr uint32_t kReadTextureMemory = 4;

// Registers 0x040 (texel bits), 0x042 (write placement) and 0x041 (read
// placement) that tell the adapter a texel layout (TexDataFormat 0 .. 13)
// for a load or a copy; after it both placements go back to the identity.
struct TexelLayoutWords {
    uint32_t format, placement, readPlacement;
};
inline constexpr uint32_t kIdentityPlacement = 0x074787c7;
inline constexpr TexelLayoutWords kTexelLayoutWords[14] = {
    {0x3f08, kIdentityPlacement, kIdentityPlacement},   {0x3f08, kIdentityPlacement, kIdentityPlacement},
    {0x3f08, kIdentityPlacement, kIdentityPlacement},   {0x3f10, 0x470787c7, kIdentityPlacement},
    {0x3f08, kIdentityPlacement, kIdentityPlacement},   {0x3f10, 0x03234363, 0x03234363},
    {0x3f18, 0xc7074787, kIdentityPlacement},           {0x3f10, 0x03234363, 0x03234363},
    {0x3f20, 0xc7074787, kIdentityPlacement},           {0x3f20, 0x07c78747, kIdentityPlacement},
    {0x3f18, 0xc7874707, kIdentityPlacement},           {0x3f20, 0xc7874707, kIdentityPlacement},
    {0x402f10, 0xc7874707, kIdentityPlacement},         {0x40af10, 0xc7874707, kIdentityPlacement},
};

inline constexpr uint32_t kTextureControlLoadHeader = stateHeader(statereg::TextureControl, 0x000C);
constexpr uint32_t textureControlHeader(uint32_t mask) { return stateHeader(statereg::TextureControl, mask); }
inline constexpr uint32_t kUnitCountHeader = stateHeader(texreg::UnitCount, 0x0001);
constexpr uint32_t loadUnitHeader(int unit) { return stateHeader(texreg::UnitCount, unit == 0 ? 0x80 : 0x40); }
inline constexpr uint32_t kTextureEnableHeader = header(RegisterPacket, texreg::TextureEnable, 0x0001);
inline constexpr uint32_t kLoadFormatHeader = texStateHeader(statereg::PixelFormat);
inline constexpr uint32_t kLoadPlacementHeader = texStateHeader(statereg::PixelPlacement);
inline constexpr uint32_t kLoadReadPlacementHeader = texStateHeader(texreg::ReadPlacement);
// The texture-write frame around a load.
inline constexpr uint32_t kFragmentWriteHeader = header(ControlPacket, 0x280, 0x001C);
constexpr uint32_t fragmentWriteRestoreHeader(uint32_t bits) { return header(ControlPacket, 0x280, 0x0004 | bits); }
inline constexpr uint32_t kDrawBufferLoadHeader = stateHeader(statereg::DrawBufferSelect, 0x0078);
constexpr uint32_t drawBufferRestoreHeader(uint32_t bits) { return stateHeader(statereg::DrawBufferSelect, bits); }
inline constexpr uint32_t kFragmentEnableHeader = header(ControlPacket, 0x200, 0x00ED);

static_assert(texStateHeader(texreg::BorderColor[0]) == 0xE06000FF && texStateHeader(texreg::Lod[1]) == 0xE07100FF);
static_assert(texStateHeader(texreg::FilterWrap[0]) == 0xE06300FF && texStateHeader(texreg::EnvColor[1]) == 0xE03500FF);
static_assert(texStateHeader(texreg::AlphaCombiner[0]) == 0xE03000FF);
static_assert(texStateHeader(texreg::ColorCombiner[1]) == 0xE03300FF);
static_assert(unitFormatHeader(0, true) == 0x162000CF && unitFormatHeader(1, false) == 0x17200080);
static_assert(levelAddressHeader(1, 0) == 0x80900000 && texelLoadHeader(2) == 0xB062009E);
static_assert(kTextureControlLoadHeader == 0xE02F000C && kUnitCountHeader == 0xE0A00001);
static_assert(loadUnitHeader(0) == 0xE0A00080 && loadUnitHeader(1) == 0xE0A00040);
static_assert(kTextureEnableHeader == 0x20E00001 && kLoadFormatHeader == 0xE04000FF);
static_assert(kLoadPlacementHeader == 0xE04200FF && kLoadReadPlacementHeader == 0xE04100FF);
static_assert(kFragmentWriteHeader == 0x1280001C && kDrawBufferLoadHeader == 0xE0260078);
static_assert(kFragmentEnableHeader == 0x120000ED);
static_assert(texelLoadFrameHeader(2) == 0xA062009E && texelReadHeader(1) == 0xA051009E);
static_assert(textureCopyHeader(2) == 0xA04200AE && kDmaEndHeader == 0xE0160000);
static_assert(textureControlHeader(0xC0) == 0xE02F00C0 && kTextureColorTableHeader == 0x710003FC);
