// The state probe as an ordinary GLX program: a window of the probe's size,
// a direct-rendering context with depth and stencil, then the probe's
// report on standard output.  Run it on the simulated platform through
// korvex-run.  With the argument "ortho" it reports only the glOrtho of
// its window.
#define GL_GLEXT_PROTOTYPES
#include <GL/glx.h>
#include <X11/Xlib.h>

#include "state_probe.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const bool orthoOnly = argc > 1 && std::string(argv[1]) == "ortho";
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 1, GLX_DEPTH_SIZE, 1, GLX_STENCIL_SIZE, 1, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (!visual) {
        std::fprintf(stderr, "no visual\n");
        return 1;
    }
    Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes wa{};
    wa.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    Window window = XCreateWindow(display, root, 0, 0, kProbeWidth, kProbeHeight, 0, visual->depth, InputOutput,
                                  visual->visual, CWColormap, &wa);
    XMapWindow(display, window);
    XSync(display, False);
    GLXContext context = glXCreateContext(display, visual, nullptr, True);
    if (!context || !glXMakeCurrent(display, window, context)) {
        std::fprintf(stderr, "no context\n");
        return 1;
    }
    if (!glXIsDirect(display, context))
        std::fprintf(stderr, "the context is not direct\n");
    ProbeGl gl{};
#define KX_PROBE_FROM_GL(name, result, params) gl.name = gl##name;
    KX_PROBE_FUNCTIONS(KX_PROBE_FROM_GL)
#undef KX_PROBE_FROM_GL
    gl.LoadNamedMatrixIBM = reinterpret_cast<void (*)(GLenum, GLenum)>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glLoadNamedMatrixIBM")));
    std::fputs(formatProbe(orthoOnly ? runOrthoProbe(gl) : runStateProbe(gl)).c_str(), stdout);
    glXMakeCurrent(display, None, nullptr);
    glXDestroyContext(display, context);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
