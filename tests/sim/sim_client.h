// A client of the simulated device as the tests drive it: the node opened
// through libdrm, authenticated, a hardware context, the maps, and raw
// request records.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/ioctl.h>
#include <vector>
#include <xf86drm.h>

#include "control/sim_control.h"

extern "C" void korvexSimPortWrite(volatile uint32_t* port, uint32_t word);

namespace kxsim::test {

// A request on the node: 0 or the negated errno.
inline int request(int fd, unsigned long code, void* record)
{
    return ::ioctl(fd, code, record) == 0 ? 0 : -errno;
}

constexpr unsigned long kLockCode = 0x4008642a, kUnlockCode = 0x4008642b, kAllocDmaCode = 0xc0146440,
                        kFreeDmaCode = 0x40146441, kGrabMutexCode = 0xc0086442, kReleaseMutexCode = 0x40086443,
                        kClientDmaCode = 0x40446444, kAllocMutexCode = 0x80046445, kFreeMutexCode = 0x40046446,
                        kRegisterTextureCode = 0x40086447, kUnregisterTextureCode = 0x40046448,
                        kEnableAuthCode = 0x4004644a, kLockPagesCode = 0xc014644c, kUnlockPagesCode = 0x4014644d,
                        kFlushCacheCode = 0x644e, kModuleParmCode = 0x4100644f, kRmMapCode = 0x40186450,
                        kAcquireWidCode = 0xc0146451, kKernelInfoCode = 0xc01c6452, kVerifyAreaCode = 0x400c6453,
                        kRetraceCode = 0x6454, kInitIrqCode = 0xc0086455, kReleaseTexMutexCode = 0x6456,
                        kVsStereoCode = 0x40046457, kValidateFrameCode = 0xc0086458, kCtxHandleCode = 0xc0086459;

struct Buffers {
    uint32_t handle = 0, count = 0, size = 0, type = 0;
    uint8_t* map = nullptr;
    uint32_t bus(uint32_t i) const { return handle + i * size; }
    uint32_t* words(uint32_t i) const { return reinterpret_cast<uint32_t*>(map + size_t(i) * size); }
};

struct Client {
    int fd = -1;
    uint32_t ctx = 0;
    volatile uint32_t* port = nullptr;
    volatile uint32_t* sarea = nullptr;
    Device* dev = nullptr;

    // Opens the node as the driver does and authenticates it through the
    // server-side service; takes a fresh hardware context, or the one given
    // (which becomes this process's with its context page).
    bool open(uint32_t context = 0)
    {
        dev = simDevice();
        if (!dev)
            return false;
        fd = drmOpen(nullptr, busId(dev));
        if (fd < 0)
            return false;
        drm_magic_t magic = 0;
        if (drmGetMagic(fd, &magic) != 0 || !authenticateMagic(dev, magic))
            return false;
        ctx = context ? context : allocateHwContext(dev);
        uint32_t page[2] = {ctx, 0};
        if (request(fd, kCtxHandleCode, page) != 0)
            return false;
        drmAddress a = nullptr;
        RegionInfo ap = region(dev, Region::Aperture);
        if (drmMap(fd, ap.handle, ap.size, &a) != 0)
            return false;
        port = static_cast<volatile uint32_t*>(a);
        RegionInfo sa = region(dev, Region::SharedArea);
        if (drmMap(fd, sa.handle, sa.size, &a) != 0)
            return false;
        sarea = static_cast<volatile uint32_t*>(a);
        return true;
    }

    void close()
    {
        if (port)
            drmUnmap(const_cast<uint32_t*>(port), region(dev, Region::Aperture).size);
        if (sarea)
            drmUnmap(const_cast<uint32_t*>(sarea), kSharedAreaSize);
        port = sarea = nullptr;
        if (fd >= 0)
            drmClose(fd);
        fd = -1;
    }

    void lock() { drmGetLock(fd, ctx, drmLockFlags{}); }
    void unlock() { drmUnlock(fd, ctx); }

    Buffers alloc(uint32_t count, uint32_t type = 0)
    {
        Buffers b;
        uint32_t rec[5] = {20, 0, count, 0, type};
        if (request(fd, kAllocDmaCode, rec) != 0)
            return b;
        b.handle = rec[1];
        b.count = rec[2];
        b.size = rec[3];
        b.type = type;
        drmAddress a = nullptr;
        if (drmMap(fd, b.handle, b.size * b.count, &a) != 0)
            return Buffers{};
        b.map = static_cast<uint8_t*>(a);
        return b;
    }

    void free(Buffers& b)
    {
        drmUnmap(b.map, b.size * b.count);
        uint32_t rec[5] = {20, b.handle, 0, 0, 0};
        request(fd, kFreeDmaCode, rec);
        b = Buffers{};
    }

    void fifo(std::initializer_list<uint32_t> words)
    {
        for (uint32_t w : words)
            korvexSimPortWrite(port, w);
    }

    // Puts words at the start of buffer i, marks its status word submitted
    // (11 at the first 32-byte boundary at or after the commands) and
    // returns the command bytes.
    static uint32_t fill(const Buffers& b, uint32_t i, const std::vector<uint32_t>& words)
    {
        uint32_t* w = b.words(i);
        std::memcpy(w, words.data(), words.size() * 4);
        uint32_t bytes = uint32_t(words.size() * 4);
        w[((bytes + 31) & ~31u) / 4] = 11;
        return bytes;
    }

    // Fills buffer i and hands it to the FIFO as a queue-buffer fetch.
    void submit(const Buffers& b, uint32_t i, const std::vector<uint32_t>& words)
    {
        uint32_t bytes = fill(b, i, words);
        fifo({0x4217f000u | (b.type == 1 ? 0x80000u : 0u) | (bytes - 4), b.bus(i)});
    }

    uint32_t status(const Buffers& b, uint32_t i, uint32_t bytes) const { return b.words(i)[((bytes + 31) & ~31u) / 4]; }
};

}  // namespace kxsim::test
