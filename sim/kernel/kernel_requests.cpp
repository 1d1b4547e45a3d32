// The simulated kernel module's requests: the DRM core requests libdrm
// makes and the adapter's private requests, one table row each.
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <drm.h>
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "adapter/adapter.h"
#include "device/device_state.h"
#include "kernel/kernel.h"
#include "kernel/kernel_module.h"

namespace kxsim {

namespace {

constexpr uint32_t kGranted = 0x10;  // GrabMutex status: bit 4
constexpr int kWaitSliceMs = 20;     // blocking waits re-check this often (dead holders, lost wakes)

uint32_t load(const volatile uint32_t* w) { return std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(w)).load(); }
bool cas(volatile uint32_t* w, uint32_t expected, uint32_t desired)
{
    return std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(w)).compare_exchange_strong(expected, desired);
}
uint32_t addTo(uint32_t& f, int32_t d) { return std::atomic_ref<uint32_t>(f).fetch_add(uint32_t(d)) + uint32_t(d); }

uint32_t self() { return uint32_t(getpid()); }

// Context ownership: which process a hardware context belongs to.  The
// adapter checks FIFO words against it.
ContextOwner* findContext(KernelState* k, uint32_t ctx)
{
    for (ContextOwner& c : k->contexts)
        if (c.hwContext == ctx)
            return &c;
    return nullptr;
}

MutexOwner* findMutex(KernelState* k, uint32_t id)
{
    for (MutexOwner& m : k->mutexes)
        if (m.id == id)
            return &m;
    return nullptr;
}

// The server's own context: the dummy context of the SharedArea.
uint32_t serverContext(Device* dev) { return load(sharedWord(dev, sarea::kDummyContext)); }

// A context's entry goes with its page.
void dropContext(KernelState* k, ContextOwner& c)
{
    if (c.page)
        k->contextPageUsed[c.page - 1] = 0;
    c = ContextOwner{};
}

// Empties the first used slot of a table that pred picks; false when none.
template <class T, size_t N, class P>
bool eraseFirst(T (&items)[N], P pred)
{
    for (T& item : items)
        if (pred(item)) {
            item = T{};
            return true;
        }
    return false;
}

bool validContext(uint32_t ctx) { return ctx != 0 && ctx <= sarea::kIdMask; }

struct Call {
    Device* dev;
    KernelState* k;
    Client& client;
    uint32_t* w;  // the request record as words
    void* arg;
};

// The entry of the context a request names, registered to the caller's
// open file on its first use.  A context of another client is refused, as a
// DRM kernel refuses a context its client did not create, unless the process
// that registered it has died: then the context is free again.  The
// server's context is everybody's.  Called under the table lock.
int useContext(Call& c, uint32_t ctx, ContextOwner** out)
{
    bool server = ctx == serverContext(c.dev);
    ContextOwner* e = findContext(c.k, ctx);
    if (e && !server && e->file != c.client.file) {
        if (processAlive(e->owner))
            return -EINVAL;
        dropContext(c.k, *e);
        addTo(c.k->reclaimed, 1);
        e = nullptr;
    }
    if (!e) {
        for (ContextOwner& slot : c.k->contexts)
            if (slot.hwContext == 0) {
                e = &slot;
                break;
            }
        if (!e)
            return -ENOMEM;
        *e = server ? ContextOwner{ctx, 0, 0, 0, 0} : ContextOwner{ctx, c.client.file, self(), self(), 0};
    }
    *out = e;
    return 0;
}

// --- blocking locks on SharedArea words -----------------------------------
//
// Both the hardware lock and the device mutex are words of the SharedArea
// that the driver takes with a compare-and-swap when nobody else wants them.
// The kernel path marks contention (bit 30) before it sleeps, so the holder's
// compare-and-swap release fails and comes to the kernel, which wakes the
// sleepers.  A grant keeps bit 30 while others still wait.

struct LockWord {
    volatile uint32_t* word;
    uint32_t* waiters;
    // The process the kernel knows to hold the word under an id, 0 when it
    // cannot tell.
    uint32_t (*holder)(KernelState* k, uint32_t id);
    // Told of every release, or null.
    void (*released)(Device* dev);
};

uint32_t contextHolder(KernelState* k, uint32_t ctx)
{
    ContextOwner* c = findContext(k, ctx);
    return c ? c->pid : 0;
}

uint32_t mutexHolder(KernelState* k, uint32_t id)
{
    MutexOwner* m = findMutex(k, id);
    return m ? m->pid : 0;
}

LockWord hardwareLock(Device* dev)
{
    // The adapter ends a locked run when the hardware lock goes.
    return LockWord{sharedWord(dev, sarea::kHardwareLock), &kernelState(dev)->lockWaiters, contextHolder,
                    adapterLockReleased};
}

LockWord deviceMutex(Device* dev)
{
    return LockWord{sharedWord(dev, sarea::kGlobalMutex), &kernelState(dev)->mutexWaiters, mutexHolder, nullptr};
}

// Takes the word back from a holder that has died (a process killed or
// ended while holding it can never release it); true when it did.  The
// word keeps the dead holder's id as its last holder.
bool takeBackFromDead(Device* dev, LockWord lw)
{
    KernelState* k = kernelState(dev);
    uint32_t v = load(lw.word);
    if (!(v & sarea::kHeld))
        return false;
    uint32_t pid;
    {
        TableLock g(dev);
        pid = lw.holder(k, v & sarea::kIdMask);
    }
    if (!pid || processAlive(pid) || !cas(lw.word, v, v & sarea::kIdMask))
        return false;
    addTo(k->brokenLocks, 1);
    if (lw.released)
        lw.released(dev);
    wakeWord(lw.word);
    return true;
}

// Takes the word for id; false when doNotWait and it is held elsewhere.
bool takeLockWord(Device* dev, LockWord lw, uint32_t id, bool doNotWait)
{
    addTo(*lw.waiters, 1);
    for (;;) {
        uint32_t v = load(lw.word);
        if (!(v & sarea::kHeld)) {
            uint32_t others = std::atomic_ref<uint32_t>(*lw.waiters).load() - 1;
            if (cas(lw.word, v, id | sarea::kHeld | (others ? sarea::kContended : 0))) {
                addTo(*lw.waiters, -1);
                return true;
            }
            continue;
        }
        if (takeBackFromDead(dev, lw))
            continue;
        if (doNotWait) {
            addTo(*lw.waiters, -1);
            return false;
        }
        if (!(v & sarea::kContended) && !cas(lw.word, v, v | sarea::kContended))
            continue;
        waitOnWord(lw.word, v | sarea::kContended, kWaitSliceMs);
    }
}

int releaseLockWord(Device* dev, LockWord lw, uint32_t id)
{
    for (;;) {
        uint32_t v = load(lw.word);
        if (!(v & sarea::kHeld) || (v & sarea::kIdMask) != id)
            return -EINVAL;
        if (cas(lw.word, v, id))
            break;
    }
    if (lw.released)
        lw.released(dev);
    wakeWord(lw.word);
    return 0;
}

// --- DRM core --------------------------------------------------------------

void copyOut(char* to, uint32_t room, const char* text, uint32_t& length)
{
    uint32_t n = uint32_t(std::strlen(text));
    if (to && room)
        std::memcpy(to, text, n < room ? n : room);
    length = n;
}

int drmVersion(Call& c)
{
    auto* v = static_cast<drm_version*>(c.arg);
    v->version_major = kDriverMajor;
    v->version_minor = kDriverMinor;
    v->version_patchlevel = kDriverPatch;
    uint32_t n;
    copyOut(v->name, uint32_t(v->name_len), kDriverName, n);
    v->name_len = n;
    copyOut(v->date, uint32_t(v->date_len), kDriverDate, n);
    v->date_len = n;
    copyOut(v->desc, uint32_t(v->desc_len), kDriverDesc, n);
    v->desc_len = n;
    return 0;
}

int drmGetUnique(Call& c)
{
    auto* u = static_cast<drm_unique*>(c.arg);
    uint32_t n;
    copyOut(u->unique, uint32_t(u->unique_len), busId(c.dev), n);
    u->unique_len = n;
    return 0;
}

int drmGetMagic(Call& c)
{
    auto* a = static_cast<drm_auth*>(c.arg);
    if (!c.client.magic) {
        reclaimDead(c.dev);
        TableLock g(c.dev);
        MagicEntry* slot = nullptr;
        for (MagicEntry& m : c.k->magics)
            if (m.magic == 0 || !processAlive(m.pid)) {
                slot = &m;
                break;
            }
        if (!slot)
            return -EBUSY;
        uint32_t magic = c.k->nextMagic++;
        *slot = MagicEntry{magic, self(), 0, 0};
        c.client.magic = magic;
    }
    a->magic = c.client.magic;
    return 0;
}

int drmAuthMagic(Call& c)
{
    auto* a = static_cast<drm_auth*>(c.arg);
    return authenticateMagic(c.dev, a->magic) ? 0 : -EINVAL;
}

int drmSetVersion(Call& c)
{
    auto* sv = static_cast<drm_set_version*>(c.arg);
    if (sv->drm_di_major != -1 && (sv->drm_di_major != 1 || sv->drm_di_minor < 0 || sv->drm_di_minor > 4))
        return -EINVAL;
    if (sv->drm_dd_major != -1 &&
        (sv->drm_dd_major != kDriverMajor || sv->drm_dd_minor < 0 || sv->drm_dd_minor > kDriverMinor))
        return -EINVAL;
    sv->drm_di_major = 1;
    sv->drm_di_minor = 4;
    sv->drm_dd_major = kDriverMajor;
    sv->drm_dd_minor = kDriverMinor;
    return 0;
}

int drmNoop(Call&) { return 0; }

// --- hardware lock -----------------------------------------------------------

// Process-local: a test's hook runs in the process that asks for the lock.
void (*lockHook)(void*) = nullptr;
void* lockHookArg = nullptr;

int lockHardware(Call& c)
{
    uint32_t ctx = c.w[0];
    if (!validContext(ctx))
        return -EINVAL;
    if (lockHook)
        lockHook(lockHookArg);
    volatile uint32_t* word = sharedWord(c.dev, sarea::kHardwareLock);
    {
        TableLock g(c.dev);
        ContextOwner* e = nullptr;
        if (int r = useContext(c, ctx, &e))
            return r;
        // The holder asking again has the lock already: a client holding
        // under its own context, or the process the kernel granted the
        // server's context to (other clients wait for that one).
        uint32_t v = load(word);
        bool server = ctx == serverContext(c.dev);
        if ((v & sarea::kHeld) && (v & sarea::kIdMask) == ctx && (!server || e->pid == self())) {
            addTo(c.k->relocks, 1);
            return 0;
        }
    }
    takeLockWord(c.dev, hardwareLock(c.dev), ctx, false);
    TableLock g(c.dev);
    if (ContextOwner* e = findContext(c.k, ctx))
        e->pid = self();
    return 0;
}

int unlockHardware(Call& c)
{
    uint32_t ctx = c.w[0];
    if (!validContext(ctx))
        return -EINVAL;
    // A lock held under another client's context is that client's to
    // release.  The server's context is shared by every client's
    // context-less swap and taken by compare-and-swap without the kernel,
    // so the kernel cannot tell which client holds it.
    bool server = ctx == serverContext(c.dev);
    {
        TableLock g(c.dev);
        ContextOwner* e = findContext(c.k, ctx);
        if (e && !server && e->file != c.client.file)
            return -EINVAL;
    }
    int r = releaseLockWord(c.dev, hardwareLock(c.dev), ctx);
    if (r == 0 && !server) {
        // Until the kernel grants it again, whoever takes it with a
        // compare-and-swap is the context's owner.  The server's context
        // keeps its last grantee: the one the kernel can tell.
        TableLock g(c.dev);
        if (ContextOwner* e = findContext(c.k, ctx))
            e->pid = e->owner;
    }
    return r;
}

// --- DMA buffers ---------------------------------------------------------------

// The pool a buffer type is taken from: 4096-byte units of the DMA pool
// (types 0 and 2) or of AGP memory (type 1).
RegionInfo poolOf(Device* dev, uint32_t type) { return region(dev, type == 1 ? Region::Agp : Region::DmaPool); }

bool unitUsed(KernelState* k, uint32_t type, uint32_t handle)
{
    bool agp = type == 1;
    for (const DmaAllocation& a : k->dma)
        if (a.handle && (a.type == 1) == agp && handle >= a.handle &&
            handle < a.handle + a.count * kDmaBufferSize)
            return true;
    return false;
}

int allocDmaBufs(Call& c)
{
    uint32_t* w = c.w;
    uint32_t count = w[2], type = w[4];
    if (w[0] != 20 || count == 0 || type > 2)
        return -EINVAL;
    RegionInfo pool = poolOf(c.dev, type);
    uint32_t units = pool.size / kDmaBufferSize;
    if (count > units)
        return -ENOMEM;
    reclaimDead(c.dev);
    TableLock g(c.dev);
    DmaAllocation* slot = nullptr;
    for (DmaAllocation& a : c.k->dma)
        if (!a.handle) {
            slot = &a;
            break;
        }
    if (!slot)
        return -ENOMEM;
    // First fit over the pool's units: all buffers of one request form one
    // mapping.
    uint32_t run = 0;
    for (uint32_t u = 0; u < units; ++u) {
        uint32_t handle = pool.handle + u * kDmaBufferSize;
        run = unitUsed(c.k, type, handle) ? 0 : run + 1;
        if (run < count)
            continue;
        uint32_t first = pool.handle + (u + 1 - count) * kDmaBufferSize;
        *slot = DmaAllocation{first, count, type, self(), uint32_t(c.client.fd), c.client.file};
        uint8_t* base = c.dev->base + first;
        std::memset(base, 0, size_t(count) * kDmaBufferSize);
        // Types 0 and 2 tell each buffer's bus address in its first word;
        // AGP buffers are at handle + i * size.
        if (type != 1)
            for (uint32_t i = 0; i < count; ++i)
                reinterpret_cast<uint32_t*>(base + i * kDmaBufferSize)[0] = first + i * kDmaBufferSize;
        w[1] = first;
        w[3] = kDmaBufferSize;
        return 0;
    }
    return -ENOMEM;
}

int freeDmaBufs(Call& c)
{
    if (c.w[0] != 20)
        return -EINVAL;
    TableLock g(c.dev);
    for (DmaAllocation& a : c.k->dma)
        if (a.handle && a.handle == c.w[1]) {
            // Another client's buffers are not the caller's to free.
            if (a.file != c.client.file)
                return -EINVAL;
            adapterForgetBuffers(c.dev, a.handle, a.count * kDmaBufferSize);
            a = DmaAllocation{};
            return 0;
        }
    return -EINVAL;
}

// --- device mutex ------------------------------------------------------------

int grabMutex(Call& c)
{
    uint32_t id = c.w[0];
    if (!validContext(id))
        return -EINVAL;
    volatile uint32_t* word = sharedWord(c.dev, sarea::kGlobalMutex);
    uint32_t v = load(word);
    bool granted = (v & sarea::kHeld) && (v & sarea::kIdMask) == id;
    if (!granted)
        granted = takeLockWord(c.dev, deviceMutex(c.dev), id, (c.w[1] & 1) != 0);
    c.w[0] = granted ? kGranted : 0;
    return 0;
}

int releaseMutex(Call& c)
{
    if (!validContext(c.w[0]))
        return -EINVAL;
    return releaseLockWord(c.dev, deviceMutex(c.dev), c.w[0]);
}

int allocMutex(Call& c)
{
    reclaimDead(c.dev);
    TableLock g(c.dev);
    MutexOwner* slot = findMutex(c.k, 0);
    if (!slot)
        return -ENOMEM;
    uint32_t id = c.k->nextMutexId++;
    if (!validContext(id))
        return -ENOSPC;
    *slot = MutexOwner{id, c.client.file, self()};
    c.w[0] = id;
    return 0;
}

// Only the client's own id leaves the table; any valid id is accepted.
int freeMutex(Call& c)
{
    if (!validContext(c.w[0]))
        return -EINVAL;
    TableLock g(c.dev);
    if (MutexOwner* m = findMutex(c.k, c.w[0]); m && m->file == c.client.file)
        *m = MutexOwner{};
    return 0;
}

// --- host memory checks --------------------------------------------------------

// Whether [start, start + length) of this process is mapped with the access
// a transfer needs, from the process's own map list.
bool rangeAccessible(uint32_t start, uint32_t length, bool write)
{
    if (length == 0)
        return true;
    uint64_t lo = start, hi = uint64_t(start) + length;
    FILE* f = std::fopen("/proc/self/maps", "r");
    if (!f)
        return false;
    char line[512];
    while (lo < hi && std::fgets(line, sizeof line, f)) {
        unsigned long long a, b;
        char perms[8] = {};
        if (std::sscanf(line, "%llx-%llx %7s", &a, &b, perms) != 3)
            continue;
        bool ok = perms[0] == 'r' && (!write || perms[1] == 'w');
        if (ok && lo >= a && lo < b)
            lo = b;  // maps are listed in address order
    }
    std::fclose(f);
    return lo >= hi;
}

// A converting transfer (direction bit 31): 4:2:2 rows of the host into a
// level of texture memory.  Its words are the box (x, y, width, height),
// the packet dimension and the display driver's four words, then the host
// rows (address, pitch in bytes) and the level (address word, width,
// height).  Two bytes a texel on the host side.
int convertingDma(Call& c)
{
    const uint32_t* w = c.w;
    const uint32_t width = w[2], height = w[3], pitch = w[12];
    if ((w[16] & 0xff) != 32 || !width || !height || width % 2 || pitch < width * 2)
        return -EINVAL;
    const uint64_t span = uint64_t(height - 1) * pitch + width * 2;
    if (span > 0xffffffffu || !rangeAccessible(w[11], uint32_t(span), false))
        return -EFAULT;
    return adapterConvertingDma(c.dev, w, uint32_t(span));
}

int clientDma(Call& c)
{
    const uint32_t* w = c.w;
    if (w[16] & 0x80000000u)
        return convertingDma(c);
    uint32_t rows = w[15], pitchBits = w[12], rowBits = w[14], direction = w[16];
    uint32_t kind = direction & 0xff;
    if (kind != 32 && kind != 50)
        return -EINVAL;
    if (pitchBits % 8 || rowBits == 0 || rows == 0)
        return -EINVAL;
    uint64_t span = uint64_t(rows - 1) * (pitchBits / 8) + (uint64_t(w[13]) + rowBits + 7) / 8;
    if (span > 0xffffffffu || !rangeAccessible(w[11], uint32_t(span), kind == 50))
        return -EFAULT;
    return adapterClientDma(c.dev, w, uint32_t(span));
}

int verifyArea(Call& c)
{
    return rangeAccessible(c.w[0], c.w[1], c.w[2] != 0) ? 0 : -EFAULT;
}

// --- texture-manager registration --------------------------------------------

int registerTexture(Call& c)
{
    uint32_t pid = c.w[0];
    if (pid == 0)
        return -EINVAL;
    TableLock g(c.dev);
    // A registered process that died without unregistering is reported to
    // the next registrant, one per call, and forgotten.
    for (TextureUser& u : c.k->textureUsers)
        if (u.pid && u.pid != pid && !processAlive(u.pid)) {
            c.w[1] = u.pid;
            if (c.k->textureMutexPid == u.pid)
                c.k->textureMutexPid = 0;
            u = TextureUser{};
            return 0;
        }
    TextureUser* slot = nullptr;
    for (TextureUser& u : c.k->textureUsers) {
        if (u.pid == pid) {
            slot = &u;
            break;
        }
        if (!slot && u.pid == 0)
            slot = &u;
    }
    if (!slot)
        return -ENOSPC;
    slot->pid = pid;
    c.w[1] = 0;
    return 0;
}

int unregisterTexture(Call& c)
{
    TableLock g(c.dev);
    return eraseFirst(c.k->textureUsers, [&](const TextureUser& u) { return u.pid && u.pid == c.w[0]; }) ? 0
                                                                                                         : -EINVAL;
}

int releaseTextureMutex(Call& c)
{
    TableLock g(c.dev);
    if (c.k->textureMutexPid == self())
        c.k->textureMutexPid = 0;
    return 0;
}

// --- page locking ---------------------------------------------------------------

int lockPages(Call& c)
{
    uint32_t* w = c.w;
    uint32_t start = w[1], length = w[2];
    if (start == 0 || length == 0)
        return -EINVAL;
    uint32_t pages = ((start % 4096) + length) / 4096 + ((start + length) % 4096 ? 1 : 0);
    if (w[3] != pages || w[4] == 0)
        return -EINVAL;
    if (!rangeAccessible(start, length, false) || !rangeAccessible(w[4], pages * 4, true))
        return -EFAULT;
    reclaimDead(c.dev);
    TableLock g(c.dev);
    for (PageLock& p : c.k->pageLocks) {
        if (p.handle)
            continue;
        uint32_t handle = ++c.k->nextPageLockHandle;
        p = PageLock{handle, start, length, pages, self()};
        // Host pages have no bus address the simulated adapter can reach;
        // the answer is a unique page-aligned token per page, above the
        // device file, so a fetch from one is reported.
        uint32_t* array = reinterpret_cast<uint32_t*>(uintptr_t(w[4]));
        uint32_t base = 0xc0000000u + (handle % 0x1000) * 0x40000u;
        for (uint32_t i = 0; i < pages; ++i)
            array[i] = base + i * 4096;
        w[0] = handle;
        return 0;
    }
    return -ENOMEM;
}

int unlockPages(Call& c)
{
    TableLock g(c.dev);
    return eraseFirst(c.k->pageLocks, [&](const PageLock& p) { return p.handle && p.handle == c.w[0]; }) ? 0
                                                                                                        : -EINVAL;
}

// --- small requests ---------------------------------------------------------------

int enableAuthentication(Call& c)
{
    c.client.authenticationEnabled = c.w[0] != 0;
    return 0;
}

int flushCache(Call& c)
{
    addTo(c.k->flushCacheCount, 1);
    return 0;
}

int moduleParm(Call& c)
{
    const char* text = static_cast<const char*>(c.arg);
    if (!std::memchr(text, 0, 256))
        return -EINVAL;
    TableLock g(c.dev);
    std::memcpy(c.k->moduleParm, text, 256);
    return 0;
}

int rmMap(Call& c)
{
    // Maps of this module are never removed by a client; the handle must
    // name one.
    return c.w[4] ? 0 : -EINVAL;
}

int acquireWid(Call& c)
{
    uint32_t* w = c.w;
    uint32_t xid = w[1];
    if (xid == 0)
        return -EINVAL;
    TableLock g(c.dev);
    uint32_t id = kNoWindowId;
    for (uint32_t i = 0; i < kWindowIds; ++i)
        if (c.k->windows[i].used && c.k->windows[i].xid == xid) {
            id = i;
            break;
        }
    if (id == kNoWindowId)
        for (uint32_t i = 0; i < kWindowIds; ++i)
            if (!c.k->windows[i].used) {
                id = i;
                break;
            }
    // Exhausted: the drawable goes without a hardware window id.
    if (id != kNoWindowId) {
        c.k->windows[id] = WindowEntry{1, xid, w[0], self(), w[2] & 1, w[4] & 2};
        c.k->lastWindowEntry = id + 1;
    }
    w[3] = id;
    return 0;
}

constexpr const char kKernelInfoText[] = "korvex23 simulated kernel module 1.9.26";

int getKernelInfo(Call& c)
{
    uint32_t* w = c.w;
    uint32_t n = uint32_t(std::strlen(kKernelInfoText));
    if (w[1])
        std::memcpy(reinterpret_cast<char*>(uintptr_t(w[1])), kKernelInfoText, n);
    w[0] = n;
    w[2] = uint32_t(kDriverMajor);
    w[3] = uint32_t(kDriverMinor);
    w[4] = uint32_t(kDriverPatch);
    w[5] = kDmaBufferSize;
    w[6] = deviceConfig(c.dev).dmaBufferCount;
    return 0;
}

int waitForRetrace(Call& c)
{
    addTo(c.k->retraceCount, 1);
    uint32_t us = c.k->knobs.retraceDelayUs;
    if (us)
        usleep(us);
    return 0;
}

int vsStereo(Call& c)
{
    if (c.w[0] >= 32)
        return -EINVAL;
    std::atomic_ref<uint32_t>(c.k->stereoRenderBit[c.w[0]]).fetch_xor(1);
    return 0;
}

int validateFrameBuffer(Call& c)
{
    if (c.w[0] >= 32)
        return -EINVAL;
    // The kernel flips stereo windows itself: render into the buffer that
    // is not displayed.
    c.w[1] = std::atomic_ref<uint32_t>(c.k->stereoRenderBit[c.w[0]]).load();
    return 0;
}

int getCtxHandle(Call& c)
{
    uint32_t ctx = c.w[0];
    if (!validContext(ctx))
        return -EINVAL;
    reclaimDead(c.dev);
    TableLock g(c.dev);
    ContextOwner* owner = nullptr;
    if (int r = useContext(c, ctx, &owner))
        return r;
    if (!owner->page) {
        uint32_t pages = deviceConfig(c.dev).contextPageCount;
        for (uint32_t i = 0; i < pages && !owner->page; ++i)
            if (!c.k->contextPageUsed[i]) {
                c.k->contextPageUsed[i] = 1;
                owner->page = i + 1;
                std::memset(regionBase(c.dev, Region::ContextPages) + i * kContextPageSize, 0, kContextPageSize);
            }
        if (!owner->page)
            return -ENOMEM;
    }
    c.w[1] = region(c.dev, Region::ContextPages).handle + (owner->page - 1) * kContextPageSize;
    return 0;
}

// --- the request table ----------------------------------------------------------

struct RequestRow {
    uint32_t code;
    const char* name;
    int (*handler)(Call&);
    bool adapter;  // a private request of the adapter (authentication applies)
};

constexpr uint32_t ioc(uint32_t dir, uint32_t nr, uint32_t size) { return dir << 30 | size << 16 | 'd' << 8 | nr; }
constexpr uint32_t kW = 1, kR = 2, kRW = 3;

const RequestRow kRequests[] = {
    {uint32_t(DRM_IOCTL_VERSION), "VERSION", drmVersion, false},
    {uint32_t(DRM_IOCTL_GET_UNIQUE), "GET_UNIQUE", drmGetUnique, false},
    {uint32_t(DRM_IOCTL_GET_MAGIC), "GET_MAGIC", drmGetMagic, false},
    {uint32_t(DRM_IOCTL_SET_VERSION), "SET_VERSION", drmSetVersion, false},
    {uint32_t(DRM_IOCTL_AUTH_MAGIC), "AUTH_MAGIC", drmAuthMagic, false},
    {uint32_t(DRM_IOCTL_SET_MASTER), "SET_MASTER", drmNoop, false},
    {uint32_t(DRM_IOCTL_DROP_MASTER), "DROP_MASTER", drmNoop, false},
    {ioc(kW, kLockHardware, 8), "LockHardware", lockHardware, true},
    {ioc(kW, kUnlockHardware, 8), "UnlockHardware", unlockHardware, true},
    {ioc(kRW, kAllocDMABufs, 20), "AllocDMABufs", allocDmaBufs, true},
    {ioc(kW, kFreeDMABufs, 20), "FreeDMABufs", freeDmaBufs, true},
    {ioc(kRW, kGrabMutex, 8), "GrabMutex", grabMutex, true},
    {ioc(kW, kReleaseMutex, 8), "ReleaseMutex", releaseMutex, true},
    {ioc(kW, kClientDma, 68), "ClientDma", clientDma, true},
    {ioc(kR, kAllocMutex, 4), "AllocMutex", allocMutex, true},
    {ioc(kW, kFreeMutex, 4), "FreeMutex", freeMutex, true},
    {ioc(kW, kRegisterTexture, 8), "RegisterTexture", registerTexture, true},
    {ioc(kW, kUnregisterTexture, 4), "UnregisterTexture", unregisterTexture, true},
    {ioc(kW, kEnableAuthentication, 4), "EnableAuthentication", enableAuthentication, true},
    {ioc(kRW, kLockPages, 20), "LockPages", lockPages, true},
    {ioc(kW, kUnlockPages, 20), "UnlockPages", unlockPages, true},
    {ioc(0, kFlushCache, 0), "FlushCache", flushCache, true},
    {ioc(kW, kModuleParm, 256), "ModuleParm", moduleParm, true},
    {ioc(kW, kRmMap, 24), "RmMap", rmMap, true},
    {ioc(kRW, kAcquireWID, 20), "AcquireWID", acquireWid, true},
    {ioc(kRW, kGetKernelInfo, 28), "GetKernelInfo", getKernelInfo, true},
    {ioc(kW, kVerifyArea, 12), "VerifyArea", verifyArea, true},
    {ioc(0, kWaitForVerticalRetrace, 0), "WaitForVerticalRetrace", waitForRetrace, true},
    {ioc(kRW, kInitIrq, 8), "InitIrq", drmNoop, true},
    {ioc(0, kReleaseTextureMutex, 0), "ReleaseTextureMutex", releaseTextureMutex, true},
    {ioc(kW, kVSStereo, 4), "VSStereo", vsStereo, true},
    {ioc(kRW, kValidateCurrentFrameRenderingBuffer, 8), "ValidateCurrentFrameRenderingBuffer", validateFrameBuffer,
     true},
    {ioc(kRW, kGetCtxHandle, 8), "GetCtxHandle", getCtxHandle, true},
};

static_assert(ioc(kW, kLockHardware, 8) == 0x4008642a && ioc(kRW, kAllocDMABufs, 20) == 0xc0146440);
static_assert(ioc(kW, kClientDma, 68) == 0x40446444 && ioc(kR, kAllocMutex, 4) == 0x80046445);
static_assert(ioc(kW, kModuleParm, 256) == 0x4100644f && ioc(kRW, kGetKernelInfo, 28) == 0xc01c6452);
static_assert(ioc(0, kFlushCache, 0) == 0x644e && ioc(kRW, kGetCtxHandle, 8) == 0xc0086459);
static_assert(ioc(kRW, kAcquireWID, 20) == 0xc0146451 && ioc(kW, kRmMap, 24) == 0x40186450);
static_assert(uint32_t(DRM_IOCTL_LOCK) == 0x4008642a && uint32_t(DRM_IOCTL_UNLOCK) == 0x4008642b,
              "the hardware lock requests are the DRM core lock requests");

bool authenticated(KernelState* k, const Client& c)
{
    for (const MagicEntry& m : k->magics)
        if (c.magic && m.magic == c.magic)
            return m.authenticated != 0;
    return false;
}

}  // namespace

int kernelRequest(Device* dev, Client& client, unsigned long request, void* arg)
{
    if (!dev)
        return -ENODEV;
    KernelState* k = kernelState(dev);
    uint32_t nr = uint32_t(request & 0xff);
    addTo(k->ioctlCount[nr], 1);
    Knobs& knobs = k->knobs;
    if (knobs.failIoctl == nr && knobs.failCount) {
        if (knobs.failCount != 0xffffffffu)
            addTo(knobs.failCount, -1);
        return -int(knobs.failErrno ? knobs.failErrno : EIO);
    }
    for (const RequestRow& row : kRequests) {
        if (row.code != uint32_t(request))
            continue;
        uint32_t size = (row.code >> 16) & 0x3fff;
        if (size && !arg)
            return -EFAULT;
        if (row.adapter && knobs.requireAuth && !authenticated(k, client))
            return -EACCES;
        Call call{dev, k, client, static_cast<uint32_t*>(arg), arg};
        return row.handler(call);
    }
    return -EINVAL;
}

const char* kernelRequestName(uint32_t nr)
{
    for (const RequestRow& row : kRequests)
        if ((row.code & 0xff) == nr && (row.code >> 8 & 0xff) == 'd')
            return row.name;
    return nullptr;
}

void reclaimDead(Device* dev)
{
    KernelState* k = kernelState(dev);
    // The lock words first: their holders are found through the tables.
    takeBackFromDead(dev, hardwareLock(dev));
    takeBackFromDead(dev, deviceMutex(dev));
    // One look per process: /proc is read for each pid at most once.
    struct Seen {
        uint32_t pid;
        bool alive;
    } seen[32];
    uint32_t seenCount = 0;
    auto dead = [&](uint32_t pid) {
        for (uint32_t i = 0; i < seenCount; ++i)
            if (seen[i].pid == pid)
                return !seen[i].alive;
        bool alive = processAlive(pid);
        if (seenCount < 32)
            seen[seenCount++] = Seen{pid, alive};
        return !alive;
    };
    uint32_t server = serverContext(dev);
    TableLock g(dev);
    uint32_t freed = 0;
    // Empties the entries of one table whose process died (key non-zero),
    // after letting go what the entry stands for.
    auto sweep = [&](auto& table, auto key, auto letGo) {
        for (auto& e : table)
            if (e.*key && e.pid && dead(e.pid) && letGo(e)) {
                e = {};
                ++freed;
            }
    };
    auto nothing = [](auto&) { return true; };
    // A context goes with the process that registered it; a dead grantee
    // only hands the context back to its owner (the server's context stays).
    for (ContextOwner& c : k->contexts) {
        if (!c.hwContext)
            continue;
        if (c.owner && dead(c.owner) && c.hwContext != server) {
            dropContext(k, c);
            ++freed;
        } else if (c.pid && dead(c.pid)) {
            c.pid = c.owner;
        }
    }
    sweep(k->dma, &DmaAllocation::handle, [&](DmaAllocation& a) {
        adapterForgetBuffers(dev, a.handle, a.count * kDmaBufferSize);
        return true;
    });
    sweep(k->magics, &MagicEntry::magic, nothing);
    sweep(k->mutexes, &MutexOwner::id, nothing);
    sweep(k->pageLocks, &PageLock::handle, nothing);
    // Registered texture users stay: RegisterTexture reports each dead one
    // to the next registrant.
    if (k->textureMutexPid && dead(k->textureMutexPid))
        k->textureMutexPid = 0;
    addTo(k->reclaimed, int32_t(freed));
}

void kernelRelease(Device* dev, Client& client)
{
    if (!dev)
        return;
    KernelState* k = kernelState(dev);
    uint32_t pid = self();
    bool lastDescriptor = moduleOpenCount() <= 1;
    {
        TableLock g(dev);
        for (DmaAllocation& a : k->dma)
            if (a.handle && a.pid == pid && a.fd == uint32_t(client.fd)) {
                adapterForgetBuffers(dev, a.handle, a.count * kDmaBufferSize);
                a = DmaAllocation{};
            }
        for (MagicEntry& m : k->magics)
            if (client.magic && m.magic == client.magic)
                m = MagicEntry{};
    }
    // Closing the last descriptor lets go of a hardware lock the process
    // still holds, so other clients are not locked out for good.
    if (lastDescriptor) {
        volatile uint32_t* word = sharedWord(dev, sarea::kHardwareLock);
        uint32_t v = load(word);
        ContextOwner* owner = findContext(k, v & sarea::kIdMask);
        if ((v & sarea::kHeld) && owner && owner->pid == pid)
            releaseLockWord(dev, hardwareLock(dev), v & sarea::kIdMask);
    }
}

uint32_t kernelOpenFile(Device* dev)
{
    return std::atomic_ref<uint32_t>(kernelState(dev)->nextFile).fetch_add(1) + 1;
}

int kernelDmaMapping(Device* dev, uint32_t file, uint32_t handle, size_t length)
{
    KernelState* k = kernelState(dev);
    TableLock g(dev);
    for (const DmaAllocation& a : k->dma)
        if (a.handle && a.handle == handle) {
            if (a.file != file)
                return -EACCES;  // another client's buffers
            return length <= size_t(a.count) * kDmaBufferSize ? 0 : -EINVAL;
        }
    return -EINVAL;
}

uint32_t contextOwnerPid(Device* dev, uint32_t hwContext)
{
    ContextOwner* c = findContext(kernelState(dev), hwContext);
    return c ? c->pid : 0;
}

void setLockHook(void (*hook)(void* arg), void* arg)
{
    lockHook = hook;
    lockHookArg = arg;
}

void waitOnWord(volatile uint32_t* word, uint32_t expected, int timeoutMs)
{
    timespec ts{timeoutMs / 1000, long(timeoutMs % 1000) * 1000000L};
    syscall(SYS_futex, const_cast<uint32_t*>(word), FUTEX_WAIT, expected, &ts, nullptr, 0);
}

void wakeWord(volatile uint32_t* word)
{
    syscall(SYS_futex, const_cast<uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace kxsim
