// The adapter's port as a client process reaches it: the FIFO words and
// free-count reads the driver hands to the simulated port, checked against
// the hardware lock the kernel module granted, and the client DMA transfers
// the kernel performs on host memory.
#include "adapter/adapter.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "kernel/kernel_module.h"

namespace kxsim {

namespace {

// Enters a performed client DMA in the transfer log and the counters.
void logDma(AdapterState* a, const uint32_t* record, uint32_t hostBytes, uint32_t checksum)
{
    uint32_t i = a->dmaCount++;
    if (i < kMaxDmaLog) {
        std::memcpy(a->dma[i].record, record, sizeof a->dma[i].record);
        a->dma[i].bytes = hostBytes;
        a->dma[i].checksum = checksum;
    }
    std::atomic_ref<uint32_t>(a->counters.dmaTransfers).fetch_add(1);
    std::atomic_ref<uint32_t>(a->counters.bytesMoved).fetch_add(hostBytes);
}

// The hardware context whose holder may write the FIFO now: the lock's
// holder when this process registered it, else 0.
uint32_t lockHolder(Device* dev)
{
    uint32_t v = *sharedWord(dev, sarea::kHardwareLock);
    if (!(v & sarea::kHeld))
        return 0;
    uint32_t ctx = v & sarea::kIdMask;
    return contextOwnerPid(dev, ctx) == uint32_t(getpid()) ? ctx : 0;
}

}  // namespace

void adapterPortWrite(Device* dev, uint32_t word)
{
    adapterFifoWord(dev, word, lockHolder(dev));
}

// Client DMA: the rows of host memory the record describes (words 11 to
// 15: address, pitch in bits, start bit, row bits, rows), moved as its
// command words (words 0 to 9, count in word 10) say.  What a transfer to the adapter read
// is also kept as a checksum of its row bytes, so tests can tell which
// pixels arrived.
int adapterClientDma(Device* dev, const uint32_t* record, uint32_t hostBytes)
{
    AdapterState* a = adapterState(dev);
    TableLock engine(&a->engineLock);
    uint32_t sum = 2166136261u;
    if ((record[16] & 0xff) == 32) {
        const uint8_t* host = reinterpret_cast<const uint8_t*>(uintptr_t(record[11]));
        uint32_t rowBytes = (record[13] % 8 + record[14] + 7) / 8, pitch = record[12] / 8;
        for (uint32_t r = 0; r < record[15]; ++r)
            for (uint32_t b = 0; b < rowBytes; ++b)
                sum = (sum ^ host[r * pitch + record[13] / 8 + b]) * 16777619u;
    }
    // The transfer's command words are the frame that says where its rows
    // go: images between the host rows and the frame buffer, texels
    // between them and a level in texture memory.
    if (record[10] >= 1 && record[10] <= 10) {
        a->lastFrame[0] = record[0];
        for (uint32_t i = 1; i < 17; ++i)
            a->lastFrame[i] = i < record[10] ? record[i] : 0;
    }
    uint8_t* host = reinterpret_cast<uint8_t*>(uintptr_t(record[11])) + record[13] / 8;
    const uint32_t pitch = record[12] / 8;
    if (a->lastFrame[0] == kImageWriteFrame && (record[16] & 0xff) == 32)
        imageWrite(dev, a->lastFrame + 1, [&](uint32_t r) -> const uint8_t* {
            return r < record[15] ? host + size_t(r) * pitch : nullptr;
        });
    else if (a->lastFrame[0] == kImageReadFrame && (record[16] & 0xff) == 50)
        imageRead(dev, a->lastFrame + 1, [&](uint32_t r) { return host + size_t(r) * pitch; });
    adapterDmaFrame(dev, record);
    logDma(a, record, hostBytes, sum);
    return 0;
}

namespace {

// Video-range YCbCr to RGB, in 1/256 steps: Y 16..235, Cb and Cr 16..240
// around 128.
uint8_t clampByte(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }
void yuvToRgba(int y, int cb, int cr, uint8_t* out)
{
    const int l = 298 * (y - 16);
    cb -= 128;
    cr -= 128;
    out[0] = clampByte((l + 409 * cr) >> 8);
    out[1] = clampByte((l - 100 * cb - 208 * cr) >> 8);
    out[2] = clampByte((l + 516 * cb) >> 8);
    out[3] = 255;
}

}  // namespace

int adapterConvertingDma(Device* dev, const uint32_t* record, uint32_t hostBytes)
{
    AdapterState* a = adapterState(dev);
    TableLock engine(&a->engineLock);
    // The box counts from the level's first texel; the transfer has no
    // word for a border, so a box reaching before the level (a border
    // taken off a bordered level's box) or past it is refused.
    const int64_t bx = int32_t(record[0]), by = int32_t(record[1]);
    const uint32_t width = record[2], rows = record[3];
    const uint32_t pitch = record[12], origin = record[13], levelWidth = record[14], levelHeight = record[15];
    const bool chromaFirst = record[16] & 0x40000000u;
    if (bx < 0 || by < 0 || bx + width > levelWidth || by + rows > levelHeight)
        return -EINVAL;
    const uint32_t x = uint32_t(bx), y = uint32_t(by);
    const uint8_t* host = reinterpret_cast<const uint8_t*>(uintptr_t(record[11]));
    for (uint32_t r = 0; r < rows; ++r) {
        uint8_t* out = textureMemoryAt(dev, origin + ((y + r) * levelWidth + x) * 4, width * 4);
        if (!out)
            return -EFAULT;
        const uint8_t* in = host + size_t(r) * pitch;
        for (uint32_t i = 0; i < width; i += 2, in += 4, out += 8) {
            const int y0 = chromaFirst ? in[1] : in[0], y1 = chromaFirst ? in[3] : in[2];
            const int cb = chromaFirst ? in[0] : in[1], cr = chromaFirst ? in[2] : in[3];
            yuvToRgba(y0, cb, cr, out);
            yuvToRgba(y1, cb, cr, out + 4);
        }
    }
    logDma(a, record, hostBytes, 0);
    return 0;
}

}  // namespace kxsim

// The FIFO port as the driver reaches it when this library is in the
// process: every FIFO word comes here instead of being stored to the port,
// and every read of the FIFO free count instead of a load of the register.
extern "C" __attribute__((visibility("default"))) void korvexSimPortWrite(volatile uint32_t* port, uint32_t word)
{
    kxsim::Device* dev = kxsim::moduleDevice();
    if (!dev) {
        *port = word;
        return;
    }
    kxsim::adapterPortWrite(dev, word);
}

extern "C" __attribute__((visibility("default"))) uint32_t korvexSimFifoFree(volatile uint32_t* registers)
{
    kxsim::Device* dev = kxsim::moduleDevice();
    if (!dev)
        return registers[kxsim::aperture::kFifoFree / 4];
    return kxsim::adapterFifoFree(dev);
}

// Where the results of the occlusion counts of a hardware context go: a
// word of this process's memory, named by the driver at its context's
// first bind.
extern "C" __attribute__((visibility("default"))) void korvexSimOcclusionWord(uint32_t hwContext,
                                                                              volatile uint32_t* word)
{
    kxsim::adapterSetOcclusionWord(hwContext, word);
}
