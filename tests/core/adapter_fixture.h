// An adapter in plain memory for tests of the status waits and of direct
// FIFO programming: a register aperture, a shared area with a small clock,
// a binding record pointing at both, and the FIFO words the driver wrote.
#pragma once

#include "core/chip_status.h"
#include "core/screen.h"
#include "child_process.h"

#include <functional>
#include <string>
#include <vector>

namespace fakeadapter {

// Every word the driver sent to the FIFO port since the last clear.
extern std::vector<uint32_t> fifo;

struct Adapter {
    std::vector<uint32_t> aperture = std::vector<uint32_t>(0x20000 / 4);
    alignas(8) uint8_t sharedArea[8192] = {};
    DriScreen screen{};
    XMesaBuffer buffer{};
    PipeInfo pipe{};

    Adapter();
    uint32_t& reg(uint32_t offset) { return aperture[offset / 4]; }
    uint32_t& sarea(uint32_t offset) { return *reinterpret_cast<uint32_t*>(sharedArea + offset); }
};

}  // namespace fakeadapter
