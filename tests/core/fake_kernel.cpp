/*
 * Defines ioctl() in the executable and routes requests by descriptor. Those on the open memory
 * file are logged, then answered by the handler; the rest go to the system through syscall(),
 * since calling ioctl() would recurse. open() must come first, as it creates the descriptor and
 * resets log and handler.
 */
#include "fake_kernel.h"

#include <cerrno>
#include <cstdarg>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fakekernel {
int fd = -1;
std::vector<Call> calls;
Handler handler;

void setErrno(int e)
{
    errno = e;
}

void open(uint32_t size)
{
    close();
    fd = int(syscall(SYS_memfd_create, "fake-kernel", 0));
    if (fd >= 0 && ftruncate(fd, size) != 0) {
        ::close(fd);
        fd = -1;
    }
    calls.clear();
    handler = [](uint32_t, uint32_t*) { return 0; };
}

void close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    calls.clear();
    handler = nullptr;
}
}  // namespace fakekernel

extern "C" int ioctl(int fd, unsigned long request, ...) __THROW
{
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    if (fd != fakekernel::fd || fd < 0)
        return int(syscall(SYS_ioctl, fd, request, arg));
    auto* record = static_cast<uint32_t*>(arg);
    // Bits 16 to 29 of a Linux request code hold the record size in bytes; 68 bytes give 17 words.
    uint32_t size = (uint32_t(request) >> 16) & 0x3fff;
    fakekernel::Call call{uint32_t(request), {}};
    if (record)
        call.words.assign(record, record + size / 4);
    fakekernel::calls.push_back(call);
    return fakekernel::handler ? fakekernel::handler(uint32_t(request), record) : 0;
}
