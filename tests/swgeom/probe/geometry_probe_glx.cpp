// The geometry probe as an ordinary GLX program: a window of the probe's
// size with a direct-rendering RGBA context, then the report of every
// scene on standard output.  Run it on the simulated platform through
// korvex-run.
#include "support/glx_probe_window.h"

#include "geometry_scenes.h"

int main()
{
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 1, GLX_DEPTH_SIZE, 1, None};
    GlxProbeWindow w;
    if (!w.open(kGeometryWidth, kGeometryHeight, attributes))
        return 1;
    std::fputs(runGeometryScenes(false).c_str(), stdout);
    w.close();
    return 0;
}
