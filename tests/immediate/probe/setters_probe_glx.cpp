// The every-setter sequence on the driver, an ordinary GLX program for
// korvex-run: each render variant's pass on this thread, then on a second
// thread with the same context (whose tables then hold the thread-safe
// forms).  After each pass it appends the marker line "# VARIANT THREAD" to
// the adapter's vertex log (KORVEX_SIM_VERTEX_LOG).
#include "setter_sequence.h"

#include "support/glx_probe_window.h"

#include <GL/glx.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

GlxProbeWindow probe;

setters::Resolver resolver()
{
    return [](const char* name) { return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)); };
}

bool mark(int variant, const char* thread)
{
    glFinish();
    FILE* f = std::fopen(std::getenv("KORVEX_SIM_VERTEX_LOG"), "a");
    if (!f)
        return false;
    std::fprintf(f, "# %s %s\n", setters::variantName(variant), thread);
    std::fclose(f);
    return true;
}

}  // namespace

int main()
{
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 1, GLX_DEPTH_SIZE, 1, None};
    if (!std::getenv("KORVEX_SIM_VERTEX_LOG") || !probe.open(64, 64, attributes)) {
        std::fprintf(stderr, "usage: setters_probe_glx (with a display and KORVEX_SIM_VERTEX_LOG)\n");
        return 1;
    }
    for (int v = 0; v < setters::kVariants; ++v) {
        if (!setters::runPass(v, resolver(), nullptr) || !mark(v, "main")) {
            std::fprintf(stderr, "variant %s: an entry point is missing\n", setters::variantName(v));
            return 1;
        }
        glXMakeCurrent(probe.display, None, nullptr);
        bool ok = false;
        std::thread([&] {
            ok = glXMakeCurrent(probe.display, probe.window, probe.context) && setters::runPass(v, resolver(), nullptr)
                 && mark(v, "thread");
            glXMakeCurrent(probe.display, None, nullptr);
        }).join();
        if (!ok || !glXMakeCurrent(probe.display, probe.window, probe.context)) {
            std::fprintf(stderr, "variant %s: the second thread failed\n", setters::variantName(v));
            return 1;
        }
    }
    probe.close();
    return 0;
}
