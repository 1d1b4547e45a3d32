// An ordinary GLX program that draws the same geometry by every path of
// GL 1.2 and the driver's multi-draw extensions: glBegin/glEnd, glDrawArrays,
// glDrawElements with unsigned byte, short and int indices,
// glDrawRangeElements, glArrayElement, glMultiDrawArraysEXT and
// glMultiDrawElementsEXT.  The geometry: every one of the 48 common vertex
// formats (double or float positions, two or four texture coordinates,
// colours as four bytes, three or four floats, float normals) in two modes
// and counts, a few general arrays (shorts with a stride, doubles, two
// texture units), every mode once, and draws above one packet's 65532
// vertices.
//
// After each path of each case the program finishes and appends a marker
// line "# CASE PATH" to the adapter's vertex log (KORVEX_SIM_VERTEX_LOG), so
// the test can compare the vertices each path gave.  Paths that cannot
// draw a case (byte or short indices beyond their range) are left out.
//
//   arrays_probe [lit]         every case but the draws above 65532
//                              vertices, lit or not
//   arrays_probe large [lit]   those draws alone, by three paths
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// One case: arrays set by `setup`, and the same vertex k sent by
// immediate-mode calls in `immediate`.
struct Case {
    std::string name;
    GLenum mode;
    GLsizei count;
    std::function<void()> setup;
    std::function<void(GLsizei k)> immediate;
};

float value(int k, int component) { return float((k * 7 + component * 3) % 97) * 0.125f - 4.0f; }
float unit(int k, int component) { return float((k * 5 + component * 11) % 64) / 64.0f; }

// The interleaved block of a format key, in stream order: position (three
// floats or doubles), texture coordinates, colour, normal.  Double
// positions are exact in single precision.
struct FormatBlock {
    unsigned key;
    std::vector<unsigned char> bytes;
    int stride = 0, tex = 0, color = 0, colorAt = 0, texAt = 0, normalAt = 0;

    FormatBlock(unsigned k, int vertices) : key(k)
    {
        const bool dbl = k & 1, normal = k & 8;
        tex = int((k >> 4) & 3) * 2;
        color = int((k >> 1) & 3);  // 1 four bytes, 2 three floats, 3 four floats
        texAt = dbl ? 24 : 12;
        colorAt = texAt + 4 * tex;
        normalAt = colorAt + (color == 1 ? 4 : color == 2 ? 12 : color == 3 ? 16 : 0);
        stride = normalAt + (normal ? 12 : 0);
        bytes.resize(size_t(stride) * size_t(vertices));
        for (int v = 0; v < vertices; ++v) {
            unsigned char* e = &bytes[size_t(v) * size_t(stride)];
            for (int c = 0; c < 3; ++c) {
                if (dbl) {
                    const double d = value(v, c);
                    std::memcpy(e + 8 * c, &d, 8);
                } else {
                    const float f = value(v, c);
                    std::memcpy(e + 4 * c, &f, 4);
                }
            }
            for (int c = 0; c < tex; ++c) {
                const float f = unit(v, c + 3);
                std::memcpy(e + texAt + 4 * c, &f, 4);
            }
            if (color == 1)
                for (int c = 0; c < 4; ++c)
                    e[colorAt + c] = (unsigned char)(v * 37 + c * 91);
            for (int c = 0; color > 1 && c < color + 1; ++c) {
                const float f = unit(v, c + 7);
                std::memcpy(e + colorAt + 4 * c, &f, 4);
            }
            for (int c = 0; normal && c < 3; ++c) {
                const float f = unit(v, c + 11) - 0.5f;
                std::memcpy(e + normalAt + 4 * c, &f, 4);
            }
        }
    }

    void setup() const
    {
        const unsigned char* b = bytes.data();
        glVertexPointer(3, key & 1 ? GL_DOUBLE : GL_FLOAT, stride, b);
        glEnableClientState(GL_VERTEX_ARRAY);
        if (tex) {
            glTexCoordPointer(tex, GL_FLOAT, stride, b + texAt);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        if (color) {
            glColorPointer(color == 2 ? 3 : 4, color == 1 ? GL_UNSIGNED_BYTE : GL_FLOAT, stride, b + colorAt);
            glEnableClientState(GL_COLOR_ARRAY);
        }
        if (key & 8) {
            glNormalPointer(GL_FLOAT, stride, b + normalAt);
            glEnableClientState(GL_NORMAL_ARRAY);
        }
    }

    void immediate(GLsizei k) const
    {
        const unsigned char* e = &bytes[size_t(k) * size_t(stride)];
        auto floats = [](const unsigned char* p) { return reinterpret_cast<const GLfloat*>(p); };
        if (tex == 2)
            glTexCoord2fv(floats(e + texAt));
        else if (tex == 4)
            glTexCoord4fv(floats(e + texAt));
        if (color == 1)
            glColor4ubv(e + colorAt);
        else if (color == 2)
            glColor3fv(floats(e + colorAt));
        else if (color == 3)
            glColor4fv(floats(e + colorAt));
        if (key & 8)
            glNormal3fv(floats(e + normalAt));
        if (key & 1)
            glVertex3dv(reinterpret_cast<const GLdouble*>(e));
        else
            glVertex3fv(floats(e));
    }
};

// Vertices per mode: whole primitives, small and larger.
constexpr GLsizei kSmall[10] = {1, 2, 3, 2, 3, 3, 3, 4, 4, 3};
constexpr GLsizei kLarger[10] = {40, 40, 17, 23, 39, 41, 18, 40, 40, 19};
constexpr int kMostVertices = 66000;

// Arrays of general types, with what immediate mode sends for them.
struct General {
    std::vector<GLshort> shorts;
    std::vector<GLdouble> doubles;
    std::vector<GLfloat> floats;

    explicit General(int vertices) : shorts(size_t(4 * vertices)), doubles(size_t(4 * vertices)),
                                     floats(size_t(4 * vertices))
    {
        for (int v = 0; v < 4 * vertices; ++v) {
            shorts[size_t(v)] = GLshort((v * 13) % 200 - 100);
            doubles[size_t(v)] = double(unit(v, 1));
            floats[size_t(v)] = unit(v, 2);
        }
    }
};

std::vector<Case> cases(bool large)
{
    static std::vector<FormatBlock> blocks;
    static General general(kMostVertices);
    std::vector<Case> out;
    const General* g = &general;
    if (large) {
        // Independent primitives: the pieces of a split draw are exactly
        // the primitives of the whole.
        out.push_back({"large_triangles", GL_TRIANGLES, 66000,
                       [g] {
                           glVertexPointer(3, GL_FLOAT, 16, g->floats.data());
                           glEnableClientState(GL_VERTEX_ARRAY);
                       },
                       [g](GLsizei k) { glVertex3fv(&g->floats[size_t(4 * k)]); }});
        return out;
    }
    blocks.clear();
    blocks.reserve(48);
    for (unsigned key = 0; key < 0x30; ++key) {
        if (((key >> 4) & 3) == 3)
            continue;
        blocks.emplace_back(key, 64);
        const FormatBlock* b = &blocks.back();
        const GLenum modes[2] = {GLenum(key % 10), GLenum((key + 3) % 10)};
        const GLsizei counts[2] = {kSmall[key % 10], kLarger[(key + 3) % 10]};
        for (int i = 0; i < 2; ++i)
            out.push_back({"key" + std::to_string(key) + "_mode" + std::to_string(modes[i]), modes[i], counts[i],
                           [b] { b->setup(); }, [b](GLsizei k) { b->immediate(k); }});
    }
    for (GLenum mode = GL_POINTS; mode <= GL_POLYGON; ++mode) {
        out.push_back({"shorts_strided_mode" + std::to_string(mode), mode, kLarger[mode],
                       [g] {
                           glVertexPointer(3, GL_SHORT, 8, g->shorts.data());
                           glEnableClientState(GL_VERTEX_ARRAY);
                       },
                       [g](GLsizei k) { glVertex3sv(&g->shorts[size_t(4 * k)]); }});
    }
    out.push_back({"doubles", GL_TRIANGLE_STRIP, 20,
                   [g] {
                       glVertexPointer(2, GL_DOUBLE, 0, g->doubles.data());
                       glColorPointer(4, GL_DOUBLE, 0, g->doubles.data());
                       glEnableClientState(GL_VERTEX_ARRAY);
                       glEnableClientState(GL_COLOR_ARRAY);
                   },
                   [g](GLsizei k) {
                       glColor4dv(&g->doubles[size_t(4 * k)]);
                       glVertex2dv(&g->doubles[size_t(2 * k)]);
                   }});
    out.push_back({"two_texture_units", GL_QUADS, 24,
                   [g] {
                       glVertexPointer(3, GL_FLOAT, 16, g->floats.data());
                       glEnableClientState(GL_VERTEX_ARRAY);
                       glTexCoordPointer(2, GL_FLOAT, 0, g->floats.data());
                       glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                       glClientActiveTextureARB(GL_TEXTURE1_ARB);
                       glTexCoordPointer(2, GL_SHORT, 0, g->shorts.data());
                       glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                       glClientActiveTextureARB(GL_TEXTURE0_ARB);
                   },
                   [g](GLsizei k) {
                       glTexCoord2fv(&g->floats[size_t(2 * k)]);
                       glMultiTexCoord2svARB(GL_TEXTURE1_ARB, &g->shorts[size_t(2 * k)]);
                       glVertex3fv(&g->floats[size_t(4 * k)]);
                   }});
    return out;
}

// The same starting state for every path: no arrays, the same current
// attributes.
void reset()
{
    glColor4f(0.5f, 0.25f, 0.75f, 1.0f);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glTexCoord4f(0.0f, 0.0f, 0.0f, 1.0f);
    glMultiTexCoord4fARB(GL_TEXTURE1_ARB, 0.0f, 0.0f, 0.0f, 1.0f);
    for (GLenum a : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_INDEX_ARRAY, GL_TEXTURE_COORD_ARRAY,
                     GL_EDGE_FLAG_ARRAY}) {
        glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glDisableClientState(a);
        glClientActiveTextureARB(GL_TEXTURE0_ARB);
        glDisableClientState(a);
    }
}

// The same vertices of a case, by one path; false when the path cannot
// draw it.
struct Path {
    const char* name;
    bool (*draw)(const Case& c, const std::vector<GLuint>& indices);
};

template <class Index>
bool drawIndexed(const Case& c, const std::vector<GLuint>& indices, GLenum type)
{
    if (uint64_t(c.count) > uint64_t(Index(~Index(0))) + 1)
        return false;
    std::vector<Index> narrow(indices.begin(), indices.begin() + c.count);
    glDrawElements(c.mode, c.count, type, narrow.data());
    return true;
}

const Path kPaths[] = {
    {"begin_end",
     [](const Case& c, const std::vector<GLuint>&) {
         glBegin(c.mode);
         for (GLsizei k = 0; k < c.count; ++k)
             c.immediate(k);
         glEnd();
         return true;
     }},
    {"draw_arrays",
     [](const Case& c, const std::vector<GLuint>&) {
         glDrawArrays(c.mode, 0, c.count);
         return true;
     }},
    {"elements_ubyte",
     [](const Case& c, const std::vector<GLuint>& i) { return drawIndexed<GLubyte>(c, i, GL_UNSIGNED_BYTE); }},
    {"elements_ushort",
     [](const Case& c, const std::vector<GLuint>& i) { return drawIndexed<GLushort>(c, i, GL_UNSIGNED_SHORT); }},
    {"elements_uint",
     [](const Case& c, const std::vector<GLuint>& i) { return drawIndexed<GLuint>(c, i, GL_UNSIGNED_INT); }},
    {"range_elements",
     [](const Case& c, const std::vector<GLuint>& i) {
         glDrawRangeElements(c.mode, 0, GLuint(c.count - 1), c.count, GL_UNSIGNED_INT, i.data());
         return true;
     }},
    {"array_element",
     [](const Case& c, const std::vector<GLuint>&) {
         glBegin(c.mode);
         for (GLsizei k = 0; k < c.count; ++k)
             glArrayElement(k);
         glEnd();
         return true;
     }},
    {"multi_draw_arrays",
     [](const Case& c, const std::vector<GLuint>&) {
         const GLint first = 0;
         glMultiDrawArraysEXT(c.mode, &first, &c.count, 1);
         return true;
     }},
    {"multi_draw_elements",
     [](const Case& c, const std::vector<GLuint>& i) {
         const void* lists[1] = {i.data()};
         glMultiDrawElementsEXT(c.mode, &c.count, GL_UNSIGNED_INT, lists, 1);
         return true;
     }},
};

// Appends a line to the adapter's vertex log, after what it logged so far.
void mark(const std::string& line)
{
    glFinish();
    if (FILE* f = std::fopen(std::getenv("KORVEX_SIM_VERTEX_LOG"), "a")) {
        std::fprintf(f, "# %s\n", line.c_str());
        std::fclose(f);
    }
}

bool openWindow(Display*& display, Window& window, GLXContext& context)
{
    display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int attributes[] = {GLX_RGBA, GLX_RED_SIZE, 1, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (!visual)
        return false;
    XSetWindowAttributes wa{};
    wa.colormap = XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
    window = XCreateWindow(display, RootWindow(display, visual->screen), 0, 0, 32, 32, 0, visual->depth,
                           InputOutput, visual->visual, CWColormap, &wa);
    XMapWindow(display, window);
    context = glXCreateContext(display, visual, nullptr, True);
    return context && glXMakeCurrent(display, window, context);
}

}  // namespace

int main(int argc, char** argv)
{
    Display* display;
    Window window;
    GLXContext context;
    if (!std::getenv("KORVEX_SIM_VERTEX_LOG") || !openWindow(display, window, context)) {
        std::fprintf(stderr, "usage: arrays_probe [large] [lit] (with a display and KORVEX_SIM_VERTEX_LOG)\n");
        return 1;
    }
    bool large = false;
    for (int i = 1; i < argc; ++i) {
        large |= std::strcmp(argv[i], "large") == 0;
        if (std::strcmp(argv[i], "lit") == 0)
            glEnable(GL_LIGHTING);
    }
    std::vector<GLuint> indices(kMostVertices);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = GLuint(i);
    int drawn = 0;
    // A large draw goes by two paths that split it differently: the
    // emitters' and the general multi-draw walker's.
    const auto largePath = [](const Path& p) {
        for (const char* name : {"begin_end", "draw_arrays", "multi_draw_elements"})
            if (std::strcmp(p.name, name) == 0)
                return true;
        return false;
    };
    for (const Case& c : cases(large)) {
        for (const Path& p : kPaths) {
            if (large && !largePath(p))
                continue;
            reset();
            c.setup();
            if (p.draw(c, indices)) {
                mark(c.name + " " + p.name);
                ++drawn;
            }
        }
    }
    std::printf("%d draws, %d errors\n", drawn, int(glGetError()));
    glXMakeCurrent(display, None, nullptr);
    glXDestroyContext(display, context);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
