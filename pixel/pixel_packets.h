// Header words of the pixel paths' set-up blocks: state-register writes of
// the read and write paths (which buffer, how wide a pixel is, where each
// component goes) and the sync pair around them.  Every header comes from
// include/packets.h's header() and is pinned here to its value.
#pragma once

#include "packets.h"

namespace pixreg {
inline constexpr uint32_t ReadComponentPlacement = 0x041;  // where each read component lands
inline constexpr uint32_t ImageRead = 0x010;               // rectangle of the read buffer to the host
inline constexpr uint32_t ImageWrite = 0x020;              // rectangle of pixels into the draw buffer
inline constexpr uint32_t ImageDmaDone = 0x016;            // closes an image written by DMA
}  // namespace pixreg

inline constexpr uint32_t kReadBufferSelectHeader = stateHeader(statereg::ReadBufferSelect, 0x0001);
// The pixel-format register under its different field masks: colour reads
// and writes (0x2F), index reads (0xA7), depth reads and writes (0xAF).
inline constexpr uint32_t kPixelFormatColorHeader = stateHeader(statereg::PixelFormat, 0x002F);
inline constexpr uint32_t kPixelFormatIndexHeader = stateHeader(statereg::PixelFormat, 0x00A7);
inline constexpr uint32_t kPixelFormatWideHeader = stateHeader(statereg::PixelFormat, 0x00AF);
inline constexpr uint32_t kPixelPlacementHeader = stateHeader(statereg::PixelPlacement, 0x00FF);
inline constexpr uint32_t kReadPlacementHeader = stateHeader(pixreg::ReadComponentPlacement, 0x00FF);
// The placement word of one 8-bit component per lane, in register order.
inline constexpr uint32_t kPlacementRgba8 = 0x074787C7;

// The image write: three fixed words (bit offset | pitch << 11; x << 16 |
// row; width << 16 | rows, both signed), then the rows inline, or by DMA
// from the host when the packet is the rectangle form.
inline constexpr uint32_t kImageWriteHeader = header(kImagePacket, pixreg::ImageWrite, 0x00D0);
inline constexpr uint32_t kImageWriteDmaHeader = header(kRectanglePacket, pixreg::ImageWrite, 0x00D0);
inline constexpr uint32_t kImageReadDmaHeader = header(kRectanglePacket, pixreg::ImageRead, 0x00B0);
inline constexpr uint32_t kImageDmaDoneHeader = stateHeader(pixreg::ImageDmaDone, 0x0000);
// The sync begin that opens an image without touching the register.
inline constexpr uint32_t kSyncOpenHeader = stateHeader(statereg::SyncBegin, 0x0000);
// The fragment-write control word under a field mask (depth and stencil
// writes, 0x18).
constexpr uint32_t fragmentWriteMaskHeader(uint32_t bits) { return header(ControlPacket, 0x280, bits); }
// The write mask of every colour plane.
inline constexpr uint32_t kColorWriteMaskHeader = stateHeader(statereg::ColorWriteMask, 0x00FF);

static_assert(kImageWriteHeader == 0xB02000D0 && kImageWriteDmaHeader == 0xA02000D0);
static_assert(kImageReadDmaHeader == 0xA01000B0 && kImageDmaDoneHeader == 0xE0160000);
static_assert(kSyncOpenHeader == 0xEF610000 && kColorWriteMaskHeader == 0xE02B00FF);
static_assert(kReadBufferSelectHeader == 0xE02A0001 && kPixelFormatColorHeader == 0xE040002F);
static_assert(kPixelFormatIndexHeader == 0xE04000A7 && kPixelFormatWideHeader == 0xE04000AF);
static_assert(kPixelPlacementHeader == 0xE04200FF && kReadPlacementHeader == 0xE04100FF);
