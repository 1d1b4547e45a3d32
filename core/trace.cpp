#include "core/trace.h"

#include "core/configuration.h"
#include "core/flush.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t kNameBytes = 256;
constexpr size_t kLineBytes = 2048;

// Formats one line and writes it with one call, every line feed not already
// preceded by a carriage return expanded into the pair.
void writeLine(int fd, const char* text)
{
    char line[kLineBytes];
    size_t n = 0;
    char previous = 0;
    for (const char* s = text; *s && n + 2 < sizeof line; ++s) {
        if (*s == '\n' && previous != '\r')
            line[n++] = '\r';
        line[n++] = *s;
        previous = *s;
    }
    if (::write(fd, line, n) < 0) {
        // A trace is a debugging aid: a short disk does not stop rendering.
    }
}

}  // namespace

bool kxTraceFileName(char* name, size_t size, const char* prefix, int pid, const void* gc)
{
    int n = std::snprintf(name, size, "%s_%d_%p", prefix, pid, gc);
    return n >= 0 && size_t(n) < size;
}

void kxTraceBuffer(GLContext* gc, const uint32_t* words, uint32_t count)
{
    const char* prefix = GlobalConfiguration.traceFilePrefix;
    if (!prefix)
        return;
    char name[kNameBytes];
    if (!kxTraceFileName(name, sizeof name, prefix, int(getpid()), gc))
        return;
    // The name comes from the environment and a process id: a symbolic link
    // planted there must not redirect the trace into another file, so the
    // last component is never followed.  Every write goes to the end.
    int fd = ::open(name, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char text[16];
    for (uint32_t i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, "%08X\n", words[i]);
        writeLine(fd, text);
    }
    writeLine(fd, "//\n");
    ::close(fd);
}

extern "C" void _glUQTrace(GLContext* gc, const uint32_t* words, uint32_t count)
{
    kxTraceBuffer(gc, words, count);
}
