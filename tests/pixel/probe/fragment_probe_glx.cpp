// The fragment probe as an ordinary GLX program: a double-buffered window
// of the probe's size with depth and stencil planes, then the report of
// every scene on standard output.  Run it on the simulated platform
// through korvex-run.
#include "support/glx_probe_window.h"

#include "fragment_scenes.h"

namespace {

GlxProbeWindow w;

void swap() { glXSwapBuffers(w.display, w.window); }

}  // namespace

int main()
{
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 1, GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 1, None};
    if (!w.open(kFragmentWidth, kFragmentHeight, attributes))
        return 1;
    std::fputs(runFragmentScenes(swap).c_str(), stdout);
    w.close();
    return 0;
}
