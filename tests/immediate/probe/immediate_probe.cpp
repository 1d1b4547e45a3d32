// An ordinary GLX program that draws with Begin/End in immediate mode, for
// the whole simulated platform through korvex-run.  Its argument names what
// it does:
//   scene [variant]  the scene of immediate_scene.h: every primitive mode,
//                    colours, normals, both texture units; the variant
//                    enables lighting (1), 2-D texturing (2), both (3),
//                    3-D texturing (4), or a four-component texture
//                    coordinate inside 2-D texturing (trap)
//   threads [variant]  the scene on this thread, then on a second thread
//                    with the same context, then here again
//   errors           the Begin/End error table: one line per case, the case
//                    and what glGetError answered
//   long N           one GL_POINTS primitive of N vertices
//   incomplete       primitives GL draws in part: an empty glBegin/glEnd,
//                    too few vertices, a remainder after whole primitives,
//                    by glBegin/glEnd, glDrawArrays and glDrawElements
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include "immediate_scene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

Display* display;
Window window;
GLXContext context;

void drawScene()
{
    for (int mode = 0; mode < scene::kModes; ++mode) {
        glBegin(GLenum(mode));
        for (int k = 0; k < scene::kCounts[mode]; ++k) {
            scene::Vertex v = scene::vertexOf(mode, k);
            if (v.bytes)
                glColor4ub(GLubyte(17 * k), GLubyte(25 * mode), 255, 255);
            else
                glColor3f(v.r, v.g, v.b);
            glNormal3f(v.nx, v.ny, v.nz);
            glTexCoord2f(v.s0, v.t0);
            glMultiTexCoord2fARB(GL_TEXTURE1_ARB, v.s1, v.t1);
            glVertex3f(v.x, v.y, v.z);
        }
        glEnd();
    }
}

void enableVariant(const std::string& variant)
{
    if (variant == "1" || variant == "3")
        glEnable(GL_LIGHTING);
    if (variant == "2" || variant == "3" || variant == "trap")
        glEnable(GL_TEXTURE_2D);
    if (variant == "4")
        glEnable(GL_TEXTURE_3D);
    if (variant == "trap")
        glTexCoord4f(0, 0, 0, 1);
}

void printErrors()
{
    auto report = [](const char* name) { std::printf("%s 0x%04X\n", name, glGetError()); };
    glBegin(GL_POLYGON + 1);
    report("begin_mode_above_polygon");
    glBegin(GLenum(-1));
    report("begin_mode_minus_one");
    glEnd();
    report("end_outside");
    glBegin(GL_POINTS);
    glBegin(GL_LINES);
    glVertex2f(1, 2);
    glEnd();
    report("begin_inside_begin");
    glBegin(GL_LINES + 100);
    glEnd();
    glEnd();
    report("first_error_sticks");
    glBegin(GL_TRIANGLES);
    glVertex2f(0, 0);
    glVertex2f(1, 0);
    glVertex2f(0, 1);
    glEnd();
    report("after_a_good_primitive");
}

// Seven primitives that leave vertices over or draw nothing, 354 vertices
// in all, then one whole triangle.
void drawIncomplete()
{
    static GLfloat grid[337][2];
    for (int i = 0; i < 337; ++i) {
        grid[i][0] = float(i % 32);
        grid[i][1] = float(i / 32);
    }
    auto vertices = [](GLenum mode, int n) {
        glBegin(mode);
        for (int i = 0; i < n; ++i)
            glVertex2fv(grid[i]);
        glEnd();
    };
    vertices(GL_TRIANGLES, 0);
    vertices(GL_TRIANGLES, 2);
    vertices(GL_LINES, 3);
    vertices(GL_QUADS, 6);
    glVertexPointer(2, GL_FLOAT, 0, grid);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDrawArrays(GL_TRIANGLES, 0, 337);
    glDrawArrays(GL_LINES, 0, 1);
    static const GLubyte indices[5] = {0, 1, 2, 3, 4};
    glDrawElements(GL_TRIANGLES, 5, GL_UNSIGNED_BYTE, indices);
    glDisableClientState(GL_VERTEX_ARRAY);
    vertices(GL_TRIANGLES, 3);
}

bool open()
{
    display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 1, GLX_DEPTH_SIZE, 1, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (!visual)
        return false;
    Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes wa{};
    wa.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    window = XCreateWindow(display, root, 0, 0, 64, 64, 0, visual->depth, InputOutput, visual->visual, CWColormap,
                           &wa);
    XMapWindow(display, window);
    XSync(display, False);
    context = glXCreateContext(display, visual, nullptr, True);
    return context && glXMakeCurrent(display, window, context) && glXIsDirect(display, context);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || !open()) {
        std::fprintf(stderr, "usage: immediate_probe scene [variant] | threads | errors | incomplete | long N (with a display)\n");
        return 1;
    }
    const std::string what = argv[1];
    if (what == "scene") {
        enableVariant(argc > 2 ? argv[2] : "0");
        drawScene();
    } else if (what == "threads") {
        enableVariant(argc > 2 ? argv[2] : "0");
        drawScene();
        glFinish();
        glXMakeCurrent(display, None, nullptr);
        std::thread([] {
            glXMakeCurrent(display, window, context);
            drawScene();
            glFinish();
            glXMakeCurrent(display, None, nullptr);
        }).join();
        glXMakeCurrent(display, window, context);
        drawScene();
    } else if (what == "errors") {
        printErrors();
    } else if (what == "incomplete") {
        drawIncomplete();
    } else if (what == "long" && argc > 2) {
        int n = std::atoi(argv[2]);
        glBegin(GL_POINTS);
        for (int i = 0; i < n; ++i)
            glVertex2f(float(i % 1024), float(i / 1024));
        glEnd();
    } else {
        return 1;
    }
    glFinish();
    glXMakeCurrent(display, None, nullptr);
    glXDestroyContext(display, context);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
