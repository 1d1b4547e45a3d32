/*
 * Creates, maps and describes the single block of memory that stands for the adapter, in a shared
 * file or on the heap. Creation checks the configuration, sizes the regions, lays them out and
 * writes the magic word last; attaching maps an existing file and accepts it only if that magic,
 * the version and the recorded size agree. The accessors turn region numbers into pointers through
 * the header's region table, so that table must be filled before they are used. The remaining
 * functions change the shared tables, some with atomic operations and some under TableLock, whose
 * word holds the owner's process id.
 */
#include "device/device.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/device_layout.h"
#include "device/device_state.h"

namespace kxsim {

namespace {

constexpr uint32_t kPage = 4096;

// Rounds up to whole pages: 1 and 4096 both give 4096, 4097 gives 8192, and 0 stays 0.
constexpr uint32_t pageRound(uint64_t n) { return uint32_t((n + kPage - 1) & ~uint64_t(kPage - 1)); }

// The raw libc calls: inside the kernel-module library these names are
// interposed, so the device itself goes straight to the system.
Device* mapFile(int fd, size_t size)
{
    // The descriptor belongs to this function from here on: each failure path closes it, so
    // callers just return null.
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        // close() may change errno, so the reason mmap failed is kept across it.
        int e = errno;
        ::close(fd);
        errno = e;
        return nullptr;
    }
    Device* dev = new (std::nothrow) Device{fd, static_cast<uint8_t*>(p), size};
    if (!dev) {
        ::munmap(p, size);
        ::close(fd);
        // Set after munmap and close so that neither can overwrite it.
        errno = ENOMEM;
    }
    return dev;
}

// The upper limits are the lengths of fixed arrays or page limits in the kernel state; the default
// 4 MB of AGP memory makes 1024 pages of the 4096 allowed.
bool validConfig(const DeviceConfig& c)
{
    return c.fbWidth && c.fbHeight && c.fbBytesPerPixel && c.apertureSize >= aperture::kMinimumSize &&
           c.textureAreaSize && c.contextPageCount && c.contextPageCount <= kMaxContextPages && c.dmaBufferCount &&
           c.dmaBufferCount <= kMaxDmaBuffers && c.agpSize && c.agpSize / kDmaBufferSize <= kMaxAgpPages &&
           c.textureMemorySize && c.clock;
}

}  // namespace

namespace {

// The sizes of the regions, in file order; false when they do not fit in
// 32-bit bus addresses.
bool regionSizes(const DeviceConfig& config, uint32_t (&sizes)[uint32_t(Region::Count)], uint64_t& total)
{
    // Entries are indexed by Region, so their order must match the enum. The context-page and DMA
    // products need no rounding, since their units are already multiples of a page.
    uint32_t s[uint32_t(Region::Count)] = {
        kPage,
        kSharedAreaSize,
        pageRound(config.apertureSize),
        pageRound(uint64_t(config.fbWidth) * config.fbHeight * config.fbBytesPerPixel),
        pageRound(config.textureAreaSize),
        config.contextPageCount * kContextPageSize,
        config.dmaBufferCount * kDmaBufferSize,
        pageRound(config.agpSize),
        pageRound(config.textureMemorySize),
        pageRound(sizeof(KernelState)),
        pageRound(sizeof(AdapterState)),
        pageRound(uint64_t(config.fbWidth) * config.fbHeight * kPlaneBytesPerPixel),
    };
    total = 0;
    for (uint32_t r = 0; r < uint32_t(Region::Count); ++r) {
        sizes[r] = s[r];
        total += s[r];
    }
    return total < (uint64_t(1) << 32);
}

// Lays the regions out in zero-filled device memory and sets what the
// server side owns, the idle adapter and the server's context.
void initDevice(Device* dev, const DeviceConfig& config, const uint32_t (&sizes)[uint32_t(Region::Count)])
{
    // Each region starts where the previous one ends: the header takes 0 to 4095, the SharedArea
    // starts at 4096 and the aperture at 12288. This loop comes first because sharedWord,
    // apertureWord and kernelState below all read the table.
    DeviceHeader* h = header(dev);
    uint32_t offset = 0;
    for (uint32_t r = 0; r < uint32_t(Region::Count); ++r) {
        h->regions[r] = RegionInfo{offset, sizes[r]};
        offset += sizes[r];
    }
    h->fileSize = uint32_t(dev->size);
    h->fbWidth = config.fbWidth;
    h->fbHeight = config.fbHeight;
    h->fbBytesPerPixel = config.fbBytesPerPixel;
    h->apertureSize = config.apertureSize;
    h->textureAreaSize = config.textureAreaSize;
    h->contextPageCount = config.contextPageCount;
    h->dmaBufferCount = config.dmaBufferCount;
    // The rounded size is stored here, so deviceConfig may answer a larger agpSize than was asked
    // for.
    h->agpSize = sizes[uint32_t(Region::Agp)];
    h->textureMemorySize = config.textureMemorySize;
    h->clock = config.clock;
    h->stereoMode = config.stereoMode;
    h->agpQueues = config.agpQueues;
    h->resetOption = config.resetOption;
    // Copies at most 63 characters; the last byte stays zero from the zero-filled memory and ends
    // the string.
    std::strncpy(h->busId, config.busId ? config.busId : "", sizeof h->busId - 1);

    *sharedWord(dev, sarea::kClock) = config.clock;
    *sharedWord(dev, sarea::kStereoMode) = config.stereoMode;
    *sharedWord(dev, sarea::kAgpFlags) = config.agpQueues ? 0x100u : 0u;
    *sharedWord(dev, sarea::kResetOption) = config.resetOption;

    // Counters start above zero because 0 marks a free slot or a missing id in the tables.
    KernelState* k = kernelState(dev);
    k->nextHwContext = 1;
    k->nextDrawable = 1;
    k->nextMutexId = 1;
    k->nextMagic = 0x1000;
    // Registers the decoder does not name are protocol errors unless a test
    // says otherwise.
    k->knobs.strictRegisters = 1;
    // The server's own context: what the dummy-context word names and the
    // lock's initial last holder.
    uint32_t dummy = allocateHwContext(dev);
    *sharedWord(dev, sarea::kDummyContext) = dummy;
    *sharedWord(dev, sarea::kHardwareLock) = dummy;

    powerOnRegisters(dev);
    *apertureWord(dev, aperture::kStatus) = aperture::kIdleStatus | aperture::kDmaHalted;
    *apertureWord(dev, aperture::kFifoFree) = kFifoDepth + 16;

    // Published last: attachers check the magic.
    std::atomic_ref<uint32_t>(h->version).store(kDeviceVersion);
    // The release store pairs with the acquire load in attachDevice: a process that sees the magic
    // also sees everything written above.
    std::atomic_ref<uint32_t>(h->magic).store(kDeviceMagic, std::memory_order_release);
}

}  // namespace

Device* createDevice(const char* path, const DeviceConfig& config)
{
    uint32_t sizes[uint32_t(Region::Count)];
    uint64_t total = 0;
    // Checked before the open, because O_TRUNC would already have emptied an existing file at this
    // path.
    if (!path || !validConfig(config)) {
        errno = EINVAL;
        return nullptr;
    }
    if (!regionSizes(config, sizes, total)) {
        errno = EFBIG;
        return nullptr;
    }
    int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    // A sparse file: untouched regions read as zero and cost nothing.
    if (::ftruncate(fd, off_t(total)) != 0) {
        int e = errno;
        ::close(fd);
        errno = e;
        return nullptr;
    }
    Device* dev = mapFile(fd, size_t(total));
    if (!dev)
        return nullptr;
    initDevice(dev, config, sizes);
    return dev;
}

// calloc gives the same zero-filled start as the sparse file, and fd -1 later tells detachDevice
// to free the block instead of unmapping it. Unlike createDevice, a total that is too large is
// reported as EINVAL.
Device* createMemoryDevice(const DeviceConfig& config)
{
    uint32_t sizes[uint32_t(Region::Count)];
    uint64_t total = 0;
    if (!validConfig(config) || !regionSizes(config, sizes, total)) {
        errno = EINVAL;
        return nullptr;
    }
    // One heap block, so that a bounds checker sees the device's end.
    uint8_t* base = static_cast<uint8_t*>(std::calloc(1, size_t(total)));
    Device* dev = base ? new (std::nothrow) Device{-1, base, size_t(total)} : nullptr;
    if (!dev) {
        std::free(base);
        errno = ENOMEM;
        return nullptr;
    }
    initDevice(dev, config, sizes);
    return dev;
}

Device* attachDevice(const char* path)
{
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    // A file shorter than the header's page is refused before mapping, since reading a mapped page
    // past the end of a file raises SIGBUS.
    if (::fstat(fd, &st) != 0 || st.st_size < off_t(kPage)) {
        ::close(fd);
        errno = ENODEV;
        return nullptr;
    }
    Device* dev = mapFile(fd, size_t(st.st_size));
    if (!dev)
        return nullptr;
    DeviceHeader* h = header(dev);
    // The magic is loaded first, with acquire, so the version and size read after it are the
    // finished ones. A file whose length differs from the recorded one is refused too.
    if (std::atomic_ref<uint32_t>(h->magic).load(std::memory_order_acquire) != kDeviceMagic ||
        h->version != kDeviceVersion || h->fileSize != dev->size) {
        detachDevice(dev);
        errno = ENODEV;
        return nullptr;
    }
    return dev;
}

void detachDevice(Device* dev)
{
    if (!dev)
        return;
    if (dev->fd < 0) {
        std::free(dev->base);
    } else {
        ::munmap(dev->base, dev->size);
        ::close(dev->fd);
    }
    delete dev;
}

// Register 0x026, for example, is mirrored at aperture offset 0x10000 + 4 * 0x26 = 0x10098. Other
// registers are left as they are.
void powerOnRegisters(Device* dev)
{
    AdapterState* a = adapterState(dev);
    for (const RegisterValue& r : kPowerOnRegisters) {
        a->regsE[r.reg] = r.value;
        *apertureWord(dev, aperture::kReadBack + 4 * r.reg) = r.value;
    }
}

RegionInfo region(const Device* dev, Region r)
{
    return header(dev)->regions[uint32_t(r)];
}

uint8_t* regionBase(const Device* dev, Region r)
{
    return dev->base + header(dev)->regions[uint32_t(r)].handle;
}

// The offset counts bytes, not words, and must be a multiple of 4 inside the region. The result is
// volatile because other processes may change the word at any time.
volatile uint32_t* regionWord(const Device* dev, Region r, uint32_t byteOffset)
{
    return reinterpret_cast<volatile uint32_t*>(regionBase(dev, r) + byteOffset);
}

FrameBufferInfo frameBufferInfo(const Device* dev)
{
    const DeviceHeader* h = header(dev);
    RegionInfo fb = region(dev, Region::FrameBuffer);
    // The default 1280 pixels of 4 bytes give a stride of 5120. The size is that of the region,
    // rounded up to whole pages.
    return FrameBufferInfo{fb.handle,  0,           fb.size, h->fbWidth * h->fbBytesPerPixel,
                           h->fbWidth, h->fbHeight, h->fbBytesPerPixel};
}

DeviceConfig deviceConfig(const Device* dev)
{
    const DeviceHeader* h = header(dev);
    DeviceConfig c;
    c.fbWidth = h->fbWidth;
    c.fbHeight = h->fbHeight;
    c.fbBytesPerPixel = h->fbBytesPerPixel;
    c.apertureSize = h->apertureSize;
    c.textureAreaSize = h->textureAreaSize;
    c.contextPageCount = h->contextPageCount;
    c.dmaBufferCount = h->dmaBufferCount;
    c.agpSize = h->agpSize;
    c.textureMemorySize = h->textureMemorySize;
    c.clock = h->clock;
    c.stereoMode = h->stereoMode;
    c.agpQueues = h->agpQueues != 0;
    c.resetOption = h->resetOption;
    // Points into the mapping, so it is valid only until the device is detached.
    c.busId = h->busId;
    return c;
}

const char* busId(const Device* dev)
{
    return header(dev)->busId;
}

// In doubt the answer is alive, because TableLock takes the lock away from a process reported
// dead. kill() failing with anything but ESRCH, such as EPERM, still means the process exists.
bool processAlive(uint32_t pid)
{
    if (pid == 0 || (kill(pid_t(pid), 0) != 0 && errno == ESRCH))
        return false;
    // A process that was killed but not yet reaped still answers kill(),
    // yet it can never let go of what it holds: its state in
    // /proc/PID/stat (after the command name, which may itself hold
    // parentheses) is Z, or X while it is being reaped.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%u/stat", unsigned(pid));
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    char buf[512];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0)
        return true;
    buf[n] = 0;
    // The last parenthesis ends the command name: in "12 (a) b) Z 1" the state is the character
    // two places after it, Z.
    const char* paren = std::strrchr(buf, ')');
    if (!paren || paren[1] != ' ')
        return true;
    return paren[2] != 'Z' && paren[2] != 'X';
}

TableLock::TableLock(Device* dev) : TableLock(&kernelState(dev)->tableLock) {}

// The word is 0 when free, else the holder's process id. The lock is not recursive: a process that
// takes it again while holding it finds a living owner and spins forever.
TableLock::TableLock(uint32_t* lockWord) : word(lockWord)
{
    std::atomic_ref<uint32_t> l(*word);
    for (unsigned spins = 0;; ++spins) {
        // Reset on every pass, because a failed exchange overwrites it with the value found.
        uint32_t expected = 0;
        if (l.compare_exchange_weak(expected, uint32_t(getpid())))
            return;
        // A process that died inside the tables leaves the lock behind.
        if (expected && spins > 1000 && !processAlive(expected))
            l.compare_exchange_strong(expected, 0);
        sched_yield();
    }
}

TableLock::~TableLock()
{
    std::atomic_ref<uint32_t>(*word).store(0);
}

// fetch_add returns the old value, so the first context, made by initDevice, gets 1. Past
// kMaxHwContext the result is 0, which callers must treat as failure; released ids are not handed
// out again here.
uint32_t allocateHwContext(Device* dev)
{
    uint32_t id = std::atomic_ref<uint32_t>(kernelState(dev)->nextHwContext).fetch_add(1);
    return id <= kMaxHwContext ? id : 0;
}

void releaseHwContext(Device* dev, uint32_t hwContext)
{
    KernelState* k = kernelState(dev);
    TableLock g(dev);
    for (ContextOwner& c : k->contexts)
        if (c.hwContext == hwContext) {
            // The page is stored plus one, so 3 frees contextPageUsed[2]. This must come before
            // the entry is cleared, which loses the number.
            if (c.page)
                k->contextPageUsed[c.page - 1] = 0;
            c = ContextOwner{};
        }
}

uint32_t allocateDrawableHandle(Device* dev)
{
    return std::atomic_ref<uint32_t>(kernelState(dev)->nextDrawable).fetch_add(1);
}

bool releaseWindowId(Device* dev, uint32_t xid)
{
    KernelState* k = kernelState(dev);
    TableLock g(dev);
    // The used flag is tested as well, since a cleared entry has xid 0 and would otherwise match a
    // request for 0.
    for (WindowEntry& w : k->windows)
        if (w.used && w.xid == xid) {
            w = WindowEntry{};
            return true;
        }
    return false;
}

bool authenticateMagic(Device* dev, uint32_t magic)
{
    KernelState* k = kernelState(dev);
    for (MagicEntry& m : k->magics) {
        // Zero is refused because a zero-filled entry holds it. No table lock is taken here; each
        // word is read or written atomically.
        if (magic != 0 && std::atomic_ref<uint32_t>(m.magic).load() == magic) {
            std::atomic_ref<uint32_t>(m.authenticated).store(1);
            return true;
        }
    }
    return false;
}

}  // namespace kxsim
