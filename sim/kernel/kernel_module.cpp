// The simulated kernel module's entry: system-call interposition for the
// device node.
//
// Loaded ahead of the C library (preloaded, or linked before it), this file
// defines open, close, ioctl, mmap, stat and their large-file forms.  Calls
// about /dev/dri/card0, the /dev/dri directory or a descriptor handed out for
// the node are answered here; every other call goes to the next definition
// (the C library) unchanged.  A descriptor of the node is a real descriptor
// of the device file, so a map of handle H is the file range at offset H.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "adapter/adapter.h"
#include "device/device_state.h"
#include "kernel/kernel.h"
#include "kernel/kernel_module.h"

namespace kxsim {

namespace {

constexpr const char kNodePath[] = "/dev/dri/card0";
constexpr const char kDirPath[] = "/dev/dri";
constexpr unsigned kDrmMajor = 226;
constexpr int kMaxFds = 4096;

template <class F>
F nextSymbol(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char*, int, ...);
using CloseFn = int (*)(int);
using IoctlFn = int (*)(int, unsigned long, ...);
using MmapFn = void* (*)(void*, size_t, int, int, int, off_t);
using Mmap64Fn = void* (*)(void*, size_t, int, int, int, off64_t);
using MunmapFn = int (*)(void*, size_t);
using StatFn = int (*)(const char*, struct stat*);
using Stat64Fn = int (*)(const char*, struct stat64*);
using FstatFn = int (*)(int, struct stat*);
using Fstat64Fn = int (*)(int, struct stat64*);
using XstatFn = int (*)(int, const char*, struct stat*);
using Xstat64Fn = int (*)(int, const char*, struct stat64*);
using FxstatFn = int (*)(int, int, struct stat*);
using Fxstat64Fn = int (*)(int, int, struct stat64*);
using AccessFn = int (*)(const char*, int);

struct Libc {
    OpenFn open = nextSymbol<OpenFn>("open");
    OpenFn open64 = nextSymbol<OpenFn>("open64");
    CloseFn close = nextSymbol<CloseFn>("close");
    IoctlFn ioctl = nextSymbol<IoctlFn>("ioctl");
    MmapFn mmap = nextSymbol<MmapFn>("mmap");
    Mmap64Fn mmap64 = nextSymbol<Mmap64Fn>("mmap64");
    MunmapFn munmap = nextSymbol<MunmapFn>("munmap");
    StatFn stat = nextSymbol<StatFn>("stat");
    Stat64Fn stat64 = nextSymbol<Stat64Fn>("stat64");
    StatFn lstat = nextSymbol<StatFn>("lstat");
    Stat64Fn lstat64 = nextSymbol<Stat64Fn>("lstat64");
    FstatFn fstat = nextSymbol<FstatFn>("fstat");
    Fstat64Fn fstat64 = nextSymbol<Fstat64Fn>("fstat64");
    XstatFn xstat = nextSymbol<XstatFn>("__xstat");
    Xstat64Fn xstat64 = nextSymbol<Xstat64Fn>("__xstat64");
    FxstatFn fxstat = nextSymbol<FxstatFn>("__fxstat");
    Fxstat64Fn fxstat64 = nextSymbol<Fxstat64Fn>("__fxstat64");
    AccessFn access = nextSymbol<AccessFn>("access");
};

const Libc& libc()
{
    static const Libc l;
    return l;
}

// Process-local: the attached device and the descriptors of the node.
struct ModuleState {
    std::recursive_mutex lock;
    Device* dev = nullptr;
    std::string path;
    Client clients[kMaxFds];
    bool open[kMaxFds] = {};
    int openCount = 0;
};

ModuleState& state()
{
    static ModuleState* s = new ModuleState;  // never destroyed: exit handlers may still close descriptors
    return *s;
}

bool isNode(const char* path) { return path && std::strcmp(path, kNodePath) == 0; }
bool isDir(const char* path)
{
    return path && (std::strcmp(path, kDirPath) == 0 || std::strcmp(path, "/dev/dri/") == 0);
}

// The device named by KORVEX_SIM_DEVICE, attached on first use and again
// when the variable names another file while no descriptor is open.
Device* currentDevice()
{
    ModuleState& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    // With a node open the device stays: the common case of every FIFO
    // word and free-count read.
    if (s.dev && s.openCount > 0)
        return s.dev;
    const char* env = std::getenv("KORVEX_SIM_DEVICE");
    if (s.dev && (!env || s.path == env))
        return s.dev;
    if (!env || !*env)
        return s.dev;
    Device* dev = attachDevice(env);
    if (!dev)
        return s.dev;
    if (s.dev) {
        adapterProcessDetach(s.dev);
        detachDevice(s.dev);
    }
    s.dev = dev;
    s.path = env;
    adapterProcessAttach(dev);
    return dev;
}

Client* clientOf(int fd)
{
    ModuleState& s = state();
    if (fd < 0 || fd >= kMaxFds || !s.open[fd])
        return nullptr;
    return &s.clients[fd];
}

int openNode(int flags)
{
    if ((flags & O_ACCMODE) != O_RDWR) {
        errno = EACCES;
        return -1;
    }
    ModuleState& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    int fd = libc().open(s.path.c_str(), O_RDWR | (flags & O_CLOEXEC));
    if (fd < 0)
        return -1;
    if (fd >= kMaxFds) {
        libc().close(fd);
        errno = EMFILE;
        return -1;
    }
    s.clients[fd] = Client{fd, 0, 0, kernelOpenFile(s.dev)};
    s.open[fd] = true;
    ++s.openCount;
    reclaimDead(s.dev);
    return fd;
}

// The node is ours while a device is configured; any other path goes on
// with the mode the caller gave (present only when the flags create a file).
int openPath(OpenFn next, const char* path, int flags, va_list ap)
{
    if (isNode(path) && currentDevice())
        return openNode(flags);
    mode_t mode = (flags & (O_CREAT | __O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
    return next(path, flags, mode);
}

template <class Stat>
void fillNodeStat(Stat* st, bool directory)
{
    std::memset(st, 0, sizeof *st);
    st->st_mode = directory ? (S_IFDIR | 0755) : (S_IFCHR | 0666);
    st->st_nlink = directory ? 2 : 1;
    st->st_rdev = directory ? 0 : makedev(kDrmMajor, 0);
    st->st_blksize = 4096;
}

template <class Stat>
bool statNode(const char* path, Stat* st)
{
    if (!(isNode(path) || isDir(path)) || !currentDevice())
        return false;
    fillNodeStat(st, isDir(path));
    return true;
}

template <class Stat>
bool statClient(int fd, Stat* st)
{
    if (!clientOf(fd))
        return false;
    fillNodeStat(st, false);
    return true;
}

// A map request on a node descriptor: the handle must start a mappable
// region (or a part of one the kernel handed out) and the length must stay
// inside it.  0 or a negated errno.
int mappable(Device* dev, const Client& client, uint64_t handle, size_t length)
{
    if (length == 0)
        return -EINVAL;
    uint64_t end = handle + length;
    for (Region r : {Region::SharedArea, Region::Aperture, Region::FrameBuffer, Region::TextureArea}) {
        RegionInfo info = region(dev, r);
        if (handle == info.handle)
            return end <= uint64_t(info.handle) + pageRoundUp(info.size) ? 0 : -EINVAL;
    }
    RegionInfo pages = region(dev, Region::ContextPages);
    if (handle >= pages.handle && handle < uint64_t(pages.handle) + pages.size)
        return (handle - pages.handle) % kContextPageSize == 0 && length <= kContextPageSize ? 0 : -EINVAL;
    return kernelDmaMapping(dev, client.file, uint32_t(handle), length);
}

void* mapNode(void* addr, size_t length, int prot, int flags, int fd, uint64_t offset)
{
    Device* dev = state().dev;
    const Client* client = clientOf(fd);
    int r = !dev || !client || (flags & MAP_TYPE) != MAP_SHARED || offset > 0xffffffffu
                ? -EINVAL
                : mappable(dev, *client, offset, length);
    if (r != 0) {
        errno = -r;
        return MAP_FAILED;
    }
    return libc().mmap64(addr, length, prot, flags, fd, off64_t(offset));
}

int ioctlNode(Client& c, unsigned long request, void* arg)
{
    Device* dev = state().dev;
    int r = kernelRequest(dev, c, request, arg);
    if (r < 0) {
        errno = -r;
        return -1;
    }
    return r;
}

}  // namespace

Device* moduleDevice() { return currentDevice(); }

void moduleUseDevice(Device* dev, const char* path)
{
    ModuleState& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (s.dev == dev)
        return;
    if (s.dev)
        adapterProcessDetach(s.dev);
    s.dev = dev;
    s.path = path ? path : "";
    if (dev)
        adapterProcessAttach(dev);
}

int moduleOpenCount() { return state().openCount; }

}  // namespace kxsim

using namespace kxsim;

extern "C" {

__attribute__((visibility("default"))) int open(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    int fd = openPath(libc().open, path, flags, ap);
    va_end(ap);
    return fd;
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    int fd = openPath(libc().open64, path, flags, ap);
    va_end(ap);
    return fd;
}

__attribute__((visibility("default"))) int close(int fd)
{
    ModuleState& s = state();
    {
        std::lock_guard<std::recursive_mutex> g(s.lock);
        if (Client* c = clientOf(fd)) {
            kernelRelease(s.dev, *c);
            s.open[fd] = false;
            --s.openCount;
        }
    }
    return libc().close(fd);
}

__attribute__((visibility("default"))) int ioctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (Client* c = clientOf(fd))
        return ioctlNode(*c, request, arg);
    return libc().ioctl(fd, request, arg);
}

__attribute__((visibility("default"))) void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    if (clientOf(fd))
        return mapNode(addr, length, prot, flags, fd, uint64_t(uint32_t(offset)));
    return libc().mmap(addr, length, prot, flags, fd, offset);
}

__attribute__((visibility("default"))) void* mmap64(void* addr, size_t length, int prot, int flags, int fd,
                                                    off64_t offset)
{
    if (clientOf(fd))
        return mapNode(addr, length, prot, flags, fd, uint64_t(offset));
    return libc().mmap64(addr, length, prot, flags, fd, offset);
}

__attribute__((visibility("default"))) int munmap(void* addr, size_t length)
{
    return libc().munmap(addr, length);
}

__attribute__((visibility("default"))) int stat(const char* path, struct stat* st)
{
    return statNode(path, st) ? 0 : libc().stat(path, st);
}

__attribute__((visibility("default"))) int stat64(const char* path, struct stat64* st)
{
    return statNode(path, st) ? 0 : libc().stat64(path, st);
}

__attribute__((visibility("default"))) int lstat(const char* path, struct stat* st)
{
    return statNode(path, st) ? 0 : libc().lstat(path, st);
}

__attribute__((visibility("default"))) int lstat64(const char* path, struct stat64* st)
{
    return statNode(path, st) ? 0 : libc().lstat64(path, st);
}

__attribute__((visibility("default"))) int fstat(int fd, struct stat* st)
{
    return statClient(fd, st) ? 0 : libc().fstat(fd, st);
}

__attribute__((visibility("default"))) int fstat64(int fd, struct stat64* st)
{
    return statClient(fd, st) ? 0 : libc().fstat64(fd, st);
}

// Binaries built against older C libraries reach stat through these.
__attribute__((visibility("default"))) int __xstat(int ver, const char* path, struct stat* st)
{
    return statNode(path, st) ? 0 : libc().xstat ? libc().xstat(ver, path, st) : libc().stat(path, st);
}

__attribute__((visibility("default"))) int __xstat64(int ver, const char* path, struct stat64* st)
{
    return statNode(path, st) ? 0 : libc().xstat64 ? libc().xstat64(ver, path, st) : libc().stat64(path, st);
}

__attribute__((visibility("default"))) int __fxstat(int ver, int fd, struct stat* st)
{
    return statClient(fd, st) ? 0 : libc().fxstat ? libc().fxstat(ver, fd, st) : libc().fstat(fd, st);
}

__attribute__((visibility("default"))) int __fxstat64(int ver, int fd, struct stat64* st)
{
    return statClient(fd, st) ? 0 : libc().fxstat64 ? libc().fxstat64(ver, fd, st) : libc().fstat64(fd, st);
}

__attribute__((visibility("default"))) int access(const char* path, int mode)
{
    if ((isNode(path) || isDir(path)) && currentDevice())
        return 0;
    return libc().access(path, mode);
}

}  // extern "C"
