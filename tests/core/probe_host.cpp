/*
 * Turns the X server's list of visuals into GLX configurations: id and class are copied from the
 * visual, the other fields set here are fixed.
 */
#include "probe_host.h"

#include <X11/Xutil.h>

std::vector<GlxVisualConfig> hostConfigs(Display* dpy)
{
    XVisualInfo templ{};
    templ.screen = 0;
    int n = 0;
    XVisualInfo* visuals = XGetVisualInfo(dpy, VisualScreenMask, &templ, &n);
    std::vector<GlxVisualConfig> configs(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        GlxVisualConfig& c = configs[size_t(i)];
        c.visualID = int(visuals[i].visualid);
        c.visualClass = visuals[i].c_class;
        c.rgba = 1;
        c.redSize = c.greenSize = c.blueSize = 8;
        c.doubleBuffer = 1;
        c.bufferSize = 24;
        c.depthSize = 24;
    }
    // XGetVisualInfo returns null when nothing matches; the vector is then empty.
    if (visuals)
        XFree(visuals);
    return configs;
}
