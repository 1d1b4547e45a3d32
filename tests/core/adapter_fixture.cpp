#include "adapter_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace fakeadapter {
std::vector<uint32_t> fifo;

Adapter::Adapter()
{
    fifo.clear();
    reg(aperture::kStatus) = aperture::kStatusIdle;
    reg(aperture::kFifoFree) = 16 + 256;
    sarea(sarea::kClock) = 1;
    screen.sharedArea = sharedArea;
    screen.fbWidth = 1280;
    screen.fbHeight = 1024;
    buffer.windowId = 31;
    pipe.registers = aperture.data();
    pipe.hwLockWord = reinterpret_cast<volatile uint32_t*>(sharedArea);
    pipe.driScreen = &screen;
    pipe.buffer = &buffer;
    pipe.hwContext = 5;
    pipe.windowId = 31;
}

ChildResult runInChild(const std::function<void()>& fn)
{
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0)
        return {-2, "pipe failed"};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        fn();
        std::fflush(stdout);
        _exit(255);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    return {code == 255 ? -1 : code, out};
}
}  // namespace fakeadapter

// The port seam of the driver: in these tests the adapter is memory, and
// every FIFO word is recorded.
extern "C" void korvexSimPortWrite(volatile uint32_t*, uint32_t word)
{
    fakeadapter::fifo.push_back(word);
}
