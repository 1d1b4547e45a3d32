// The random program on GLX: a double-buffered window with depth, stencil
// and, where the visual has one, an accumulation buffer, and the contexts
// of one share group, as an ordinary multi-threaded GLX program makes
// them.
#include "random_gl.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <vector>

namespace {

// Runs the random program on one 64 by 48 X window that all the contexts draw to. openGlx
// connects, chooses a visual, makes the window and then the contexts, and the other functions work
// on the globals it leaves behind. main hands them to rgl::run as a Backend.
Display* gDisplay;
Window gWindow;
std::vector<GLXContext> gContexts;

bool openGlx(int contexts)
{
    // Xlib requires XInitThreads before its other calls when several threads use a display.
    if (!XInitThreads() || !(gDisplay = XOpenDisplay(nullptr))) {
        std::fprintf(stderr, "no display\n");
        return false;
    }
    // Flags stand alone, sizes are pairs giving a minimum, and None ends the list.
    int withAccum[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 1, GLX_STENCIL_SIZE, 1, GLX_ACCUM_RED_SIZE, 1, None};
    int plain[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 1, None};
    XVisualInfo* visual = glXChooseVisual(gDisplay, DefaultScreen(gDisplay), withAccum);
    if (!visual)
        visual = glXChooseVisual(gDisplay, DefaultScreen(gDisplay), plain);
    if (!visual) {
        std::fprintf(stderr, "no visual\n");
        return false;
    }
    Window root = RootWindow(gDisplay, visual->screen);
    XSetWindowAttributes wa{};
    // The window needs a colormap of its own visual, which may differ from the root's.
    wa.colormap = XCreateColormap(gDisplay, root, visual->visual, AllocNone);
    gWindow = XCreateWindow(gDisplay, root, 0, 0, 64, 48, 0, visual->depth, InputOutput, visual->visual, CWColormap,
                            &wa);
    XMapWindow(gDisplay, gWindow);
    XSync(gDisplay, False);
    for (int i = 0; i < contexts; ++i) {
        // The first context shares with none and every later one with it, which puts them all in
        // one share group.
        GLXContext c = glXCreateContext(gDisplay, visual, i ? gContexts[0] : nullptr, True);
        if (!c) {
            std::fprintf(stderr, "no context\n");
            return false;
        }
        gContexts.push_back(c);
    }
    XFree(visual);
    return true;
}

bool bindGlx(int context) { return glXMakeCurrent(gDisplay, gWindow, gContexts[size_t(context)]); }

void unbindGlx() { glXMakeCurrent(gDisplay, None, nullptr); }

void closeGlx()
{
    // The display goes last because the other calls still need the connection.
    for (GLXContext c : gContexts)
        glXDestroyContext(gDisplay, c);
    XDestroyWindow(gDisplay, gWindow);
    XCloseDisplay(gDisplay);
}

void swapGlx() { glXSwapBuffers(gDisplay, gWindow); }

void* lookupGlx(const char* name)
{
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

}  // namespace

int main(int argc, char** argv)
{
    rgl::Backend glx{openGlx, bindGlx, unbindGlx, closeGlx, swapGlx, lookupGlx};
    return rgl::run(argc, argv, glx);
}
