// Counting a benchmark's own instructions: the program runs itself again
// with a case's arguments under the instruction-counting plugin of
// qemu-user, on the emulated processor of its build's class, and reads the
// count back.  Two runs that differ only in how much work a case does give,
// by their difference, the cost of that work alone.
//
// The counter is KORVEX_QEMU_INSN (a directory holding count.sh), by default
// the one this tree was configured with; the emulated processor is the
// build's class as the build system names it (KORVEX_BENCH_QEMU_CPU), and
// KORVEX_BENCH_CPU overrides it.
#pragma once

#include "cpu_target.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace kxbench {

struct InsnCounter {
    std::string self, counter, cpu;

    // Instructions of one run of this program with args, or -1.
    long long count(const std::string& args) const
    {
        char result[] = "/tmp/korvex_bench.XXXXXX";
        int fd = mkstemp(result);
        if (fd < 0)
            return -1;
        close(fd);
        std::string cmd = "QEMU_CPU='" + cpu + "' '" + counter + "/count.sh' -q -o " + result + " '" + self + "' " +
                          args;
        long long n = -1;
        if (std::system(cmd.c_str()) == 0) {
            if (FILE* f = std::fopen(result, "r")) {
                char line[128];
                while (std::fgets(line, sizeof line, f))
                    if (std::sscanf(line, "insns: %lld", &n) == 1)
                        break;
                std::fclose(f);
            }
        }
        std::remove(result);
        return n;
    }
};

// The counter for this program and build; empty self when it cannot be found.
inline InsnCounter insnCounter()
{
    InsnCounter c;
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0)
        c.self.assign(self, size_t(n));
    const char* counter = std::getenv("KORVEX_QEMU_INSN");
    c.counter = counter ? counter : KORVEX_QEMU_INSN_DIR;
    const char* cpu = std::getenv("KORVEX_BENCH_CPU");
    c.cpu = cpu ? cpu : KORVEX_BENCH_QEMU_CPU;
    return c;
}

}  // namespace kxbench
