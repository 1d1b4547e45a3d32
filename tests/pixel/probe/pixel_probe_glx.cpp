// The pixel probe as an ordinary GLX program: a double-buffered RGBA window
// with alpha, depth, stencil and accumulation planes, then the report of
// every case on standard output.  Run it on the simulated platform through
// korvex-run; an argument "fragments" adds the cases of depth, stencil,
// masks and scissor.
#include "support/glx_probe_window.h"

#include "pixel_cases.h"

#include <cstring>

int main(int argc, char** argv)
{
    int attributes[] = {GLX_RGBA,         GLX_DOUBLEBUFFER,   GLX_RED_SIZE, 1, GLX_ALPHA_SIZE,       1, GLX_DEPTH_SIZE, 1,
                        GLX_STENCIL_SIZE,  1, GLX_ACCUM_RED_SIZE, 1, GLX_ACCUM_ALPHA_SIZE, 1, None};
    GlxProbeWindow w;
    if (!w.open(kPixelWidth, kPixelHeight, attributes))
        return 1;
    const bool fragments = argc > 1 && std::strcmp(argv[1], "fragments") == 0;
    auto filterQuality = reinterpret_cast<void (*)(GLuint)>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glFilterQualityQUVA")));
    std::fputs(runPixelCases(fragments, filterQuality).c_str(), stdout);
    w.close();
    return 0;
}
