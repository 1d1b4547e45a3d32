// Header words of the pixel paths' set-up blocks: state-register writes of
// the read and write paths (which buffer, how wide a pixel is, where each
// component goes) and the sync pair around them.  Every header comes from
// include/packets.h's header() and is pinned here to its value.
#pragma once

#include "packets.h"

namespace pixreg {
inline constexpr uint32_t ReadComponentPlacement = 0x041;  // where each read component lands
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

static_assert(kReadBufferSelectHeader == 0xE02A0001 && kPixelFormatColorHeader == 0xE040002F);
static_assert(kPixelFormatIndexHeader == 0xE04000A7 && kPixelFormatWideHeader == 0xE04000AF);
static_assert(kPixelPlacementHeader == 0xE04200FF && kReadPlacementHeader == 0xE04100FF);
