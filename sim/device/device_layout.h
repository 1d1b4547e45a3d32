// The device file's header record: where each region lives and what the
// device was created with.  Shared by every process, so plain words only.
#pragma once

#include <cstdint>

#include "device/device.h"

namespace kxsim {

struct DeviceHeader {
    uint32_t magic;
    uint32_t version;
    uint32_t fileSize;
    uint32_t reserved;
    RegionInfo regions[uint32_t(Region::Count)];
    uint32_t fbWidth, fbHeight, fbBytesPerPixel;
    uint32_t apertureSize, textureAreaSize, contextPageCount, dmaBufferCount, agpSize, textureMemorySize;
    uint32_t clock, stereoMode, agpQueues, resetOption;
    char busId[64];
};
static_assert(sizeof(DeviceHeader) == 16 + 8 * uint32_t(Region::Count) + 13 * 4 + 64);
static_assert(sizeof(DeviceHeader) <= 4096);

inline DeviceHeader* header(const Device* dev) { return reinterpret_cast<DeviceHeader*>(dev->base); }

}  // namespace kxsim
