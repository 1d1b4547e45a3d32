// The state probe as an ordinary GLX program: a window of the probe's size,
// a direct-rendering context with depth and stencil, then the probe's
// report on standard output.  Run it on the simulated platform through
// korvex-run.  With the argument "ortho" it reports only the glOrtho of
// its window.
#define GL_GLEXT_PROTOTYPES
#include "support/glx_probe_window.h"

#include "state_probe.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const bool orthoOnly = argc > 1 && std::string(argv[1]) == "ortho";
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 1, GLX_DEPTH_SIZE, 1, GLX_STENCIL_SIZE, 1, None};
    GlxProbeWindow w;
    if (!w.open(kProbeWidth, kProbeHeight, attributes))
        return 1;
    ProbeGl gl{};
#define KX_PROBE_FROM_GL(name, result, params) gl.name = gl##name;
    KX_PROBE_FUNCTIONS(KX_PROBE_FROM_GL)
#undef KX_PROBE_FROM_GL
    gl.LoadNamedMatrixIBM = reinterpret_cast<void (*)(GLenum, GLenum)>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glLoadNamedMatrixIBM")));
    std::fputs(formatProbe(orthoOnly ? runOrthoProbe(gl) : runStateProbe(gl)).c_str(), stdout);
    w.close();
    return 0;
}
