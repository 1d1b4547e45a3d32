// The process's view of the simulated kernel module.
#pragma once

#include <cstddef>
#include <cstdint>

#include "device/device.h"

namespace kxsim {

// The device the module answers for in this process (attached from
// KORVEX_SIM_DEVICE on first use), or null.
Device* moduleDevice();
// Makes the module answer for dev (already attached by the caller, who keeps
// ownership); path is what node descriptors open.
void moduleUseDevice(Device* dev, const char* path);
// Node descriptors open in this process.
int moduleOpenCount();

// 0 when [handle, handle + length) lies inside one DMA or AGP allocation of
// the open file that starts at handle; -EACCES for another client's
// allocation, -EINVAL otherwise.
int kernelDmaMapping(Device* dev, uint32_t file, uint32_t handle, size_t length);
// A new open file of the node.
uint32_t kernelOpenFile(Device* dev);

constexpr uint64_t pageRoundUp(uint64_t n) { return (n + 4095) & ~uint64_t(4095); }

}  // namespace kxsim
