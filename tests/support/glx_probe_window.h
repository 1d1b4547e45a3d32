// A probe program's window and direct-rendering context on the X display,
// as an ordinary GLX program makes them; for the probes that run through
// korvex-run.
#pragma once

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>

struct GlxProbeWindow {
    Display* display = nullptr;
    Window window = 0;
    GLXContext context = nullptr;

    // Opens a width x height window of a visual with the given GLX
    // attributes and makes a new context current on it; false, with the
    // reason on standard error, when any step fails.
    bool open(int width, int height, int* attributes)
    {
        display = XOpenDisplay(nullptr);
        if (!display) {
            std::fprintf(stderr, "no display\n");
            return false;
        }
        XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
        if (!visual) {
            std::fprintf(stderr, "no visual\n");
            return false;
        }
        Window root = RootWindow(display, visual->screen);
        XSetWindowAttributes wa{};
        wa.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
        // A visual of another depth than the root's needs its own border.
        wa.border_pixel = 0;
        window = XCreateWindow(display, root, 0, 0, unsigned(width), unsigned(height), 0, visual->depth, InputOutput,
                               visual->visual, CWColormap | CWBorderPixel, &wa);
        XMapWindow(display, window);
        XSync(display, False);
        context = glXCreateContext(display, visual, nullptr, True);
        if (!context || !glXMakeCurrent(display, window, context)) {
            std::fprintf(stderr, "no context\n");
            return false;
        }
        if (!glXIsDirect(display, context))
            std::fprintf(stderr, "the context is not direct\n");
        return true;
    }

    void close()
    {
        glXMakeCurrent(display, None, nullptr);
        glXDestroyContext(display, context);
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
};
