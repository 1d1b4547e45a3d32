// Fuzz target of the adapter's packet path: the engine on a device in this
// process's memory, driven by a little language of operations.  Each input
// is a sequence of records, an operation byte and its arguments:
//
//   0  FIFO word (4 bytes), from the lock holder
//   1  command buffer: selector byte (bits 0-1 pool: 0 queue, 1 AGP queue,
//      2 heap page as an AGP chunk; bits 2-7 buffer), count byte, count
//      words; written, marked submitted and fetched in the pool's form
//   2  fetch word (4 bytes) and a byte offset into the DMA memory (4 bytes)
//   3  hold mode on, or off with every held fetch released
//   4  a read of the FIFO free count
//   5  the kernel reports the hardware lock released
//   6  a control-register value (4 bytes)
//   7  the busy-FIFO knob (1 byte)
//   8  FIFO word (4 bytes) from another context
//
// The bytes of a command buffer that its fetch does not cover are poisoned
// (outside hold mode) until a fetch word of operation 2, which may name any
// range, so reading past a packet is caught.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "adapter/adapter.h"
#include "device/device.h"
#include "device/device_state.h"
#include "sim/memory_device.h"

namespace {

using namespace kxsim;

constexpr uint32_t kCtx = 5, kOtherCtx = 6;
constexpr uint32_t kMaxWords = 1016;  // a queue buffer's commands

struct Rig {
    Device* dev = nullptr;
    test::MemoryPool pools[3];
};

Rig& rig()
{
    static Rig r = [] {
        test::MemoryDevice m = test::makeMemoryDevice();
        if (!m.dev)
            __builtin_trap();
        return Rig{m.dev, {m.queue, m.agp, m.heap}};
    }();
    return r;
}

struct Input {
    const uint8_t* p;
    size_t left;
    bool take(void* out, size_t n)
    {
        if (left < n)
            return false;
        std::memcpy(out, p, n);
        p += n;
        left -= n;
        return true;
    }
};

uint8_t* dmaBase(const Rig& r) { return r.dev->base + region(r.dev, Region::DmaPool).handle; }
size_t dmaSpan(const Rig& r)
{
    return size_t(region(r.dev, Region::DmaPool).size) + region(r.dev, Region::Agp).size;
}

void unpoisonAll(const Rig& r) { ASAN_UNPOISON_MEMORY_REGION(dmaBase(r), dmaSpan(r)); }

void commandBuffer(Rig& r, Input& in, bool held)
{
    uint8_t selector = 0, count = 0;
    if (!in.take(&selector, 1) || !in.take(&count, 1))
        return;
    const test::MemoryPool& pool = r.pools[selector % 3];
    uint32_t bus = pool.handle + (selector >> 2) % pool.count * kDmaBufferSize;
    uint8_t* buffer = r.dev->base + bus;
    uint32_t words = 0;
    ASAN_UNPOISON_MEMORY_REGION(buffer, kDmaBufferSize);
    while (words < count && words < kMaxWords && in.take(buffer + words * 4, 4))
        ++words;
    if (words == 0)
        return;
    uint32_t bytes = words * 4, status = (bytes + 31) & ~31u;
    uint32_t* w = reinterpret_cast<uint32_t*>(buffer);
    w[status / 4] = 11;
    // A fetch held in flight may still cover any part of a buffer written
    // over in hold mode.
    if (held) {
        unpoisonAll(r);
    } else {
        ASAN_POISON_MEMORY_REGION(buffer + bytes, status - bytes);
        ASAN_POISON_MEMORY_REGION(buffer + status + 4, kDmaBufferSize - status - 4);
    }
    uint32_t header = pool.type == 2 ? 0x42180000u : 0x4217f000u | (pool.type == 1 ? 0x80000u : 0u);
    adapterFifoWord(r.dev, header | (bytes - 4), kCtx);
    adapterFifoWord(r.dev, bus, kCtx);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Rig& r = rig();
    Knobs& knobs = kernelState(r.dev)->knobs;
    knobs = Knobs{};
    knobs.strictRegisters = 1;
    unpoisonAll(r);
    adapterClear(r.dev);
    adapterResetProcess();
    *sharedWord(r.dev, sarea::kHardwareLock) = kCtx | sarea::kHeld;
    *sharedWord(r.dev, sarea::kResetOption) = 0;
    Input in{data, size};
    uint8_t op = 0;
    while (in.take(&op, 1)) {
        uint32_t a = 0, b = 0;
        uint8_t n = 0;
        switch (op % 9) {
        case 0:
            if (in.take(&a, 4))
                adapterFifoWord(r.dev, a, kCtx);
            break;
        case 1:
            commandBuffer(r, in, knobs.hold != 0);
            break;
        case 2:
            if (in.take(&a, 4) && in.take(&b, 4)) {
                unpoisonAll(r);
                adapterFifoWord(r.dev, a, kCtx);
                adapterFifoWord(r.dev, region(r.dev, Region::DmaPool).handle + uint32_t(b % dmaSpan(r)), kCtx);
            }
            break;
        case 3:
            knobs.hold = !knobs.hold;
            if (!knobs.hold)
                adapterRelease(r.dev, 0xffffffffu);
            break;
        case 4:
            adapterFifoFree(r.dev);
            break;
        case 5:
            adapterLockReleased(r.dev);
            break;
        case 6:
            if (in.take(&a, 4))
                *apertureWord(r.dev, aperture::kControl) = a;
            break;
        case 7:
            if (in.take(&n, 1))
                knobs.fifoFree = n;
            break;
        case 8:
            if (in.take(&a, 4))
                adapterFifoWord(r.dev, a, kOtherCtx);
            break;
        }
    }
    knobs.hold = 0;
    adapterRelease(r.dev, 0xffffffffu);
    adapterFinishStream(r.dev);
    unpoisonAll(r);
    return 0;
}
