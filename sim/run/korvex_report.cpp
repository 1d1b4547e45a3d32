// korvex-report: what korvex-run takes from the device file once the
// program it ran has ended, however it ended (its own exit, a signal, the
// runner's time-out).  Everything comes from the device the adapter keeps
// its state in, so nothing depends on the program's own exit path.
//
//   korvex-report DEVICE [--json FILE] [--text FILE]
//
// Each option names one output; the runner asks for the ones it shows or
// keeps.  Exit status 0 when every output was written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/sim_control.h"
#include "device/device.h"

namespace {

using kxsim::Device;

struct Output {
    const char* option;
    bool (*write)(const Device* dev, const char* path);
};

constexpr Output kOutputs[] = {
    {"--json", [](const Device* dev, const char* path) { return kxsim::simWriteReport(dev, path, nullptr); }},
    {"--text", [](const Device* dev, const char* path) { return kxsim::simWriteReport(dev, nullptr, path); }},
};

int usage()
{
    std::fprintf(stderr, "usage: korvex-report DEVICE");
    for (const Output& o : kOutputs)
        std::fprintf(stderr, " [%s FILE]", o.option);
    std::fprintf(stderr, "\n");
    return 2;
}

const Output* outputNamed(const char* option)
{
    for (const Output& o : kOutputs)
        if (std::strcmp(o.option, option) == 0)
            return &o;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc % 2 != 0)
        return usage();
    for (int i = 2; i < argc; i += 2)
        if (!outputNamed(argv[i]))
            return usage();
    Device* dev = kxsim::attachDevice(argv[1]);
    if (!dev) {
        std::fprintf(stderr, "korvex-report: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    int status = 0;
    for (int i = 2; i < argc; i += 2)
        if (!outputNamed(argv[i])->write(dev, argv[i + 1])) {
            std::fprintf(stderr, "korvex-report: cannot write %s\n", argv[i + 1]);
            status = 1;
        }
    kxsim::detachDevice(dev);
    return status;
}
