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
#include <cstring>
#include <string>
#include <vector>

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

// Instructions per unit of work of case `name`: the runs with n and with
// 2n units differ by n units alone.
inline double perUnit(const InsnCounter& counter, const char* name, int n)
{
    const long long once = counter.count(std::string("--one ") + name + " " + std::to_string(n));
    const long long twice = counter.count(std::string("--one ") + name + " " + std::to_string(2 * n));
    return once < 0 || twice < 0 ? -1 : double(twice - once) / n;
}

// The command line of a counting program over a table of cases (records
// with a name, a reference case's name or none for a reference row, and
// run(units)):
//   PROGRAM                every case that has a reference
//   PROGRAM CASE...        the named cases
//   PROGRAM --one CASE N   one case for N units (what is counted)
template <class Case, size_t N>
const Case* findCase(const Case (&cases)[N], const char* name)
{
    for (const Case& c : cases)
        if (std::strcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

// The --one form's exit status, or -1 for the other forms.
template <class Case, size_t N>
int runOne(const Case (&cases)[N], int argc, char** argv)
{
    if (argc != 4 || std::strcmp(argv[1], "--one") != 0)
        return -1;
    const Case* c = findCase(cases, argv[2]);
    return c ? c->run(std::atoi(argv[3])) : 2;
}

// The cases to report; false after an unknown name (reported).
template <class Case, size_t N>
bool selectCases(const Case (&cases)[N], int argc, char** argv, std::vector<const Case*>& out)
{
    for (int i = 1; i < argc; ++i) {
        const Case* c = findCase(cases, argv[i]);
        if (!c || !c->reference) {
            std::fprintf(stderr, "unknown case %s\n", argv[i]);
            return false;
        }
        out.push_back(c);
    }
    if (out.empty())
        for (const Case& c : cases)
            if (c.reference)
                out.push_back(&c);
    return true;
}

// A counting program's main over its table of cases: the --one form's
// exit status, 2 for a bad command line or no counter, else the status
// report(counter, cases) gives after printing the chosen cases.
template <class Case, size_t N, class Report>
int runCounting(const Case (&cases)[N], int argc, char** argv, Report report)
{
    if (const int status = runOne(cases, argc, argv); status >= 0)
        return status;
    const InsnCounter counter = insnCounter();
    std::vector<const Case*> chosen;
    if (counter.self.empty() || !selectCases(cases, argc, argv, chosen))
        return 2;
    return report(counter, chosen);
}

}  // namespace kxbench
