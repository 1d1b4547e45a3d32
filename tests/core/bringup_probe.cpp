// A host's first steps on the simulated platform, as a program of its own:
// it brings up screen 0 with one GLX visual configuration per X visual (the
// arguments bend the configurations), prints what the driver left in the
// device record, tears the screen down, and checks that every descriptor
// and map the driver took has gone again.
//
//   bringup_probe [drop-config] [stencil8]
#include "core/screen.h"

#include "core/korvex_ext.h"
#include "probe_host.h"

#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int openDescriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

// Maps of the device file other than the kernel module's own view of it
// (which starts at offset 0, where no client region lies).
int deviceMaps()
{
    const char* device = std::getenv("KORVEX_SIM_DEVICE");
    if (!device)
        return -1;
    int n = 0;
    FILE* f = std::fopen("/proc/self/maps", "r");
    char line[512];
    while (f && std::fgets(line, sizeof line, f)) {
        unsigned long lo, hi, offset;
        if (std::strstr(line, device) && std::sscanf(line, "%lx-%lx %*s %lx", &lo, &hi, &offset) == 3 && offset != 0)
            ++n;
    }
    if (f)
        std::fclose(f);
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    bool dropConfig = false, stencil8 = false;
    for (int i = 1; i < argc; ++i) {
        dropConfig |= std::strcmp(argv[i], "drop-config") == 0;
        stencil8 |= std::strcmp(argv[i], "stencil8") == 0;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::printf("no display\n");
        return 2;
    }
    std::vector<GlxVisualConfig> configs = hostConfigs(dpy);
    int n = int(configs.size());
    if (stencil8)
        configs.back().stencilSize = 8;
    int count = dropConfig ? n - 1 : n;

    // The kernel module attaches at the first open of the node; do that
    // before counting.
    close(open("/dev/dri/card0", O_RDWR));
    int fds = openDescriptors(), maps = deviceMaps();

    HostScreenRecord host{};
    DriScreen* screen = __driCreateScreen(dpy, 0, &host, count, configs.data());
    std::fflush(stderr);
    if (!screen) {
        std::printf("screen=none\n");
    } else {
        const DevicePrivate* dp = screen->devicePrivate;
        std::printf("screen=up marker=0x%08x create=%s destroy=%s\n", unsigned(dp->marker),
                    dp->createPbuffer == uint32_t(reinterpret_cast<uintptr_t>(&XMesaCreatePbuffer)) ? "match" : "other",
                    dp->destroyPbuffer == uint32_t(reinterpret_cast<uintptr_t>(&XMesaDestroyPbuffer)) ? "match"
                                                                                                    : "other");
        // The frame buffer, shared area, register aperture and texture-manager
        // area, and the device descriptor.
        std::printf("maps=+%d fds=+%d\n", deviceMaps() - maps, openDescriptors() - fds);
        std::printf("callbacks=%s screenList=%s\n",
                    host.destroyScreen && host.createContext && host.createDrawable && host.getDrawable ? "set"
                                                                                                        : "missing",
                    screenList == screen->screenPrivate ? "head" : "other");
        driMesaDestroyScreen(dpy, 0, screen);
    }
    std::printf("unwound=%s\n", openDescriptors() == fds && deviceMaps() == maps ? "yes" : "no");
    XCloseDisplay(dpy);
    return 0;
}
