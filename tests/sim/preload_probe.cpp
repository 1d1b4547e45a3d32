// Run with libkorvexsim.so preloaded: the stock libdrm, which knows nothing
// of the simulation, opens, authenticates, maps and locks the simulated
// device, and two processes contend for the hardware lock.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <xf86drm.h>

#include "device/device.h"

namespace {

int fail(const char* what)
{
    std::fprintf(stderr, "preload probe: %s\n", what);
    return 1;
}

// The other process changes this word through the same shared mapping, so it is read atomically;
// the cast drops volatile to give atomic_ref a plain uint32_t.
uint32_t load(volatile uint32_t* w) { return std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(w)).load(); }

int probe(kxsim::Device* dev)
{
    int fd = drmOpen(nullptr, kxsim::busId(dev));
    if (fd < 0)
        return fail("drmOpen(NULL, busid) found no device");
    drmVersionPtr v = drmGetVersion(fd);
    if (!v || std::strcmp(v->name, "korvex23") != 0)
        return fail("drmGetVersion");
    drmFreeVersion(v);
    // Starts at 0 so that a call that reports success without storing a magic is caught below.
    drm_magic_t magic = 0;
    if (drmGetMagic(fd, &magic) != 0 || magic == 0 || !kxsim::authenticateMagic(dev, magic))
        return fail("drmGetMagic");
    kxsim::RegionInfo sa = kxsim::region(dev, kxsim::Region::SharedArea);
    drmAddress map = nullptr;
    if (drmMap(fd, sa.handle, sa.size, &map) != 0)
        return fail("drmMap of the shared area");
    volatile uint32_t* lock = static_cast<volatile uint32_t*>(map);
    uint32_t a = kxsim::allocateHwContext(dev), b = kxsim::allocateHwContext(dev);
    drmGetLock(fd, a, drmLockFlags{});
    // The second comparison reads the word through the device's own pointer, which shows that
    // drmMap returned the same memory and not a copy.
    if (load(lock) != (a | kxsim::sarea::kHeld) || *kxsim::sharedWord(dev, 0) != load(lock))
        return fail("drmGetLock did not set the lock word in the shared map");
    pid_t child = fork();
    // The child inherits fd and the shared map, and leaves with _exit so that the parent's exit
    // handlers and buffered output don't run twice.
    if (child == 0) {
        drmGetLock(fd, b, drmLockFlags{});  // blocks: the parent holds it
        bool mine = (load(lock) & ~kxsim::sarea::kContended) == (b | kxsim::sarea::kHeld);
        drmUnlock(fd, b);
        _exit(mine ? 0 : 3);
    }
    // Polls for about five seconds at most. Unlocking before the contended bit shows could let the
    // child take a free lock without ever waiting.
    for (int i = 0; i < 5000 && !(load(lock) & kxsim::sarea::kContended); ++i)
        usleep(1000);
    if (!(load(lock) & kxsim::sarea::kContended))
        return fail("the waiting process did not mark contention");
    if (drmUnlock(fd, a) != 0)
        return fail("drmUnlock");
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fail("the second process did not get the lock");
    // Once the child has unlocked, the held and contended bits are both clear, leaving the bare
    // context number b.
    if (load(lock) != b)
        return fail("the lock word does not name its last holder");
    drmUnmap(map, sa.size);
    drmClose(fd);
    return 0;
}

}  // namespace

int main()
{
    char path[] = "/tmp/korvex-probe-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return fail("mkstemp");
    close(fd);
    kxsim::Device* dev = kxsim::createDevice(path, kxsim::DeviceConfig{});
    if (!dev)
        return fail("createDevice");
    setenv("KORVEX_SIM_DEVICE", path, 1);
    // The result is kept so that the device is detached and its file removed after a failed probe
    // too.
    int r = probe(dev);
    kxsim::detachDevice(dev);
    unlink(path);
    if (r == 0)
        std::puts("preload probe: libdrm works on the simulated device");
    return r;
}
