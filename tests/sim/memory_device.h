// A device in this process's memory for driving the adapter's engine
// without the kernel module: a 64 x 64 frame buffer, and the buffers the
// kernel would have handed out, 4096 bytes each: four queue buffers (type
// 0), two AGP queue buffers (type 1) and two pages of the DMA heap (type 2).
#pragma once

#include <cstdint>
#include <cstring>

#include "adapter/adapter.h"
#include "device/device.h"
#include "device/device_state.h"

namespace kxsim::test {

struct MemoryPool {
    uint32_t handle = 0, count = 0, type = 0;
    uint32_t bus(uint32_t i) const { return handle + i * kDmaBufferSize; }
};

struct MemoryDevice {
    Device* dev = nullptr;
    MemoryPool queue, agp, heap;
};

inline MemoryDevice makeMemoryDevice()
{
    DeviceConfig c;
    c.fbWidth = 64;
    c.fbHeight = 64;
    c.textureAreaSize = 1 << 16;
    c.contextPageCount = 1;
    c.dmaBufferCount = 16;
    c.agpSize = 1 << 16;
    c.textureMemorySize = 1 << 16;
    MemoryDevice m;
    m.dev = createMemoryDevice(c);
    if (!m.dev)
        return m;
    uint32_t dma = region(m.dev, Region::DmaPool).handle;
    m.queue = MemoryPool{dma, 4, 0};
    m.agp = MemoryPool{region(m.dev, Region::Agp).handle, 2, 1};
    m.heap = MemoryPool{dma + 4 * kDmaBufferSize, 2, 2};
    const MemoryPool* pools[] = {&m.queue, &m.agp, &m.heap};
    for (uint32_t i = 0; i < 3; ++i) {
        const MemoryPool& p = *pools[i];
        kernelState(m.dev)->dma[i] = DmaAllocation{p.handle, p.count, p.type, 1, 3};
        std::memset(m.dev->base + p.handle, 0, size_t(p.count) * kDmaBufferSize);
    }
    return m;
}

// The device with this process's decoders fresh and the hardware lock held
// by context ctx, ready for adapterFifoWord.
inline MemoryDevice makeEngineDevice(uint32_t ctx)
{
    MemoryDevice m = makeMemoryDevice();
    if (m.dev) {
        adapterResetProcess();
        *sharedWord(m.dev, sarea::kHardwareLock) = ctx | sarea::kHeld;
    }
    return m;
}

}  // namespace kxsim::test
