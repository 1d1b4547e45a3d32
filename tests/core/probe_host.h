// What a host library does before it calls the driver's screen entry, for
// the probe programs that korvex-run runs: one GLX visual configuration per
// X visual of screen 0, paired by position.
#pragma once

#include "core/screen.h"

#include <X11/Xlib.h>

#include <vector>

// RGBA, 8 bits a component, double-buffered, depth 24: what a host hands
// over for every visual of the screen.
std::vector<GlxVisualConfig> hostConfigs(Display* dpy);
