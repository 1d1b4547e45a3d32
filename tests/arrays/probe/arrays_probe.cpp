// An ordinary GLX program that draws the same geometry by every path of
// GL 1.2 and the driver's multi-draw extensions: glBegin/glEnd, glDrawArrays,
// glDrawElements with unsigned byte, short and int indices,
// glDrawRangeElements, glArrayElement, glMultiDrawArraysEXT,
// glMultiDrawElementsEXT, glMultiModeDrawArraysIBM and
// glMultiModeDrawElementsIBM.  The geometry: every one of the 48 common
// vertex formats (double or float positions, two or four texture
// coordinates, colours as four bytes, three or four floats, float normals)
// in two modes and counts, and in batches of several primitives (of one
// mode, of mixed modes, and set by pointer lists); a few general arrays
// (shorts with a stride, doubles, two texture units), every mode once, and
// draws above one packet's 65532 vertices, alone and in the middle of a
// batch.
//
// After each path of each case the program finishes and appends a marker
// line "# CASE PATH" to the adapter's vertex log (KORVEX_SIM_VERTEX_LOG), so
// the test can compare the vertices each path gave.  Paths that cannot
// draw a case (byte or short indices beyond their range, a multi-draw of
// one mode for a batch of several) are left out.  A batch drawn by
// glBegin/glEnd or glDrawArrays is the sequence of its primitives.
//
//   arrays_probe [lit]         every case but the draws above 65532
//                              vertices, lit or not
//   arrays_probe large [lit]   those draws alone, by the paths that take
//                              them
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// One primitive of a case: its mode and its run of elements.  With
// pointer lists, `base` is where the primitive's list entries point, in
// elements from the start of the arrays.
struct Prim {
    GLenum mode;
    GLint first;
    GLsizei count;
    GLint base = 0;
};

// One case: arrays set by `setup`, the primitives drawn from them, and the
// same element k sent by immediate-mode calls in `immediate`.  `lists`:
// the arrays are set by pointer lists, which only the multi-draws follow.
struct Case {
    std::string name;
    std::vector<Prim> prims;
    std::function<void()> setup;
    std::function<void(GLsizei k)> immediate;
    bool lists = false;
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
    mutable std::vector<const void*> lists[4];  // vertex, texture, colour, normal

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

    // The same arrays by pointer lists: primitive i's entries point at
    // element bases[i].  The entries lie two pointers apart, the second of
    // each pair null, so that a list read at the wrong stride shows.
    void setupLists(const std::vector<GLint>& bases) const
    {
        const int ptrStride = int(2 * sizeof(void*));
        auto list = [&](int which, int offset) {
            std::vector<const void*>& l = lists[which];
            l.assign(2 * bases.size(), nullptr);
            for (size_t i = 0; i < bases.size(); ++i)
                l[2 * i] = &bytes[size_t(bases[i]) * size_t(stride) + size_t(offset)];
            return l.data();
        };
        glVertexPointerListIBM(3, key & 1 ? GL_DOUBLE : GL_FLOAT, stride, list(0, 0), ptrStride);
        glEnableClientState(GL_VERTEX_ARRAY);
        if (tex) {
            glTexCoordPointerListIBM(tex, GL_FLOAT, stride, list(1, texAt), ptrStride);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        if (color) {
            glColorPointerListIBM(color == 2 ? 3 : 4, color == 1 ? GL_UNSIGNED_BYTE : GL_FLOAT, stride,
                                  list(2, colorAt), ptrStride);
            glEnableClientState(GL_COLOR_ARRAY);
        }
        if (key & 8) {
            glNormalPointerListIBM(GL_FLOAT, stride, list(3, normalAt), ptrStride);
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

// The batches of a format, over its block of kBlockVertices elements:
// one mode with an empty primitive among the others, the first primitive
// long enough for the block copy; mixed modes, one of them among the modes
// the polygon-clipping path draws vertex by vertex, long enough that the
// largest formats continue over locked buffers; and the mixed modes again
// by pointer lists, for the formats in kListKeys.
constexpr GLsizei kBlockVertices = 96;
constexpr GLenum kPerVertexModes[4] = {GL_LINES, GL_LINE_STRIP, GL_TRIANGLE_FAN, GL_POLYGON};

// Every part once, and double positions.
constexpr unsigned kListKeys[] = {0x00, 0x05, 0x0B, 0x16, 0x1D, 0x2E};

std::vector<Prim> oneModeBatch(unsigned key)
{
    const GLenum m = key % 10;
    return {{m, 5, kLarger[m]}, {m, 0, kSmall[m]}, {m, 9, 0}, {m, 50, kSmall[m]}};
}

std::vector<Prim> mixedBatch(unsigned key, bool lists)
{
    const GLenum a = (key + 1) % 10, b = kPerVertexModes[key % 4], c = (key + 5) % 10;
    if (lists)
        return {{b, 0, kSmall[b], 10}, {a, 3, kLarger[a], 0}, {c, 0, 0, 50}, {c, 2, kLarger[c], 30}};
    return {{a, 2, kLarger[a]}, {b, 0, kSmall[b]}, {c, 30, 0}, {c, 11, kLarger[c]}, {b, 50, kSmall[b]}};
}

std::vector<GLint> basesOf(const std::vector<Prim>& prims)
{
    std::vector<GLint> bases;
    for (const Prim& p : prims)
        bases.push_back(p.base);
    return bases;
}

std::vector<Case> cases(bool large)
{
    static std::vector<FormatBlock> blocks;
    static General general(kMostVertices);
    std::vector<Case> out;
    const General* g = &general;
    const auto floats = [g] {
        glVertexPointer(3, GL_FLOAT, 16, g->floats.data());
        glEnableClientState(GL_VERTEX_ARRAY);
    };
    const auto floatVertex = [g](GLsizei k) { glVertex3fv(&g->floats[size_t(4 * k)]); };
    if (large) {
        // Independent primitives: the pieces of a split draw are exactly
        // the primitives of the whole.  In the batch the large primitive
        // has primitives on both sides.
        out.push_back({"large_triangles", {{GL_TRIANGLES, 0, 66000}}, floats, floatVertex});
        out.push_back({"large_batch", {{GL_POINTS, 0, 5}, {GL_TRIANGLES, 3, 65535}, {GL_LINES, 10, 4}}, floats,
                       floatVertex});
        return out;
    }
    blocks.clear();
    blocks.reserve(48);
    for (unsigned key = 0; key < 0x30; ++key) {
        if (((key >> 4) & 3) == 3)
            continue;
        blocks.emplace_back(key, kBlockVertices);
        const FormatBlock* b = &blocks.back();
        const auto setup = [b] { b->setup(); };
        const auto immediate = [b](GLsizei k) { b->immediate(k); };
        const GLenum modes[2] = {GLenum(key % 10), GLenum((key + 3) % 10)};
        const GLsizei counts[2] = {kSmall[key % 10], kLarger[(key + 3) % 10]};
        const std::string name = "key" + std::to_string(key);
        for (int i = 0; i < 2; ++i)
            out.push_back({name + "_mode" + std::to_string(modes[i]), {{modes[i], 0, counts[i]}}, setup, immediate});
        out.push_back({name + "_batch", oneModeBatch(key), setup, immediate});
        out.push_back({name + "_modes", mixedBatch(key, false), setup, immediate});
        if (std::find(std::begin(kListKeys), std::end(kListKeys), key) == std::end(kListKeys))
            continue;
        const std::vector<Prim> listed = mixedBatch(key, true);
        out.push_back({name + "_lists", listed, [b, bases = basesOf(listed)] { b->setupLists(bases); }, immediate,
                       true});
    }
    for (GLenum mode = GL_POINTS; mode <= GL_POLYGON; ++mode) {
        out.push_back({"shorts_strided_mode" + std::to_string(mode), {{mode, 0, kLarger[mode]}},
                       [g] {
                           glVertexPointer(3, GL_SHORT, 8, g->shorts.data());
                           glEnableClientState(GL_VERTEX_ARRAY);
                       },
                       [g](GLsizei k) { glVertex3sv(&g->shorts[size_t(4 * k)]); }});
    }
    out.push_back({"doubles", {{GL_TRIANGLE_STRIP, 0, 20}},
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
    out.push_back({"two_texture_units", {{GL_QUADS, 0, 24}},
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
// draw it.  Besides what it can draw, a path takes some kinds of case:
// glBegin/glEnd and glDrawArrays every kind (a batch as the sequence of its
// primitives), the other single-draw paths single primitives, the one-mode
// multi-draws batches of one mode (and single primitives, but by byte and
// short indices), the multi-mode forms batches of mixed modes; only the
// multi-draws follow pointer lists.  Of the draws above 65532 vertices,
// glBegin/glEnd takes all, glDrawArrays and the multi-draw by int indices
// the single ones, the multi-mode forms by arrays and by int indices the
// batch.
enum Takes : uint8_t { Single = 0x1, OneMode = 0x2, MixedModes = 0x4, Every = 0x7 };

struct Path {
    const char* name;
    uint8_t takes;
    bool lists;  // draws cases set by pointer lists
    uint8_t large;  // the kinds it takes among the cases above 65532 vertices
    bool (*draw)(const Case& c, const std::vector<GLuint>& indices);
};

// The identity index list narrowed to Index as far as the case's elements
// reach; empty when one is beyond Index's range.
template <class Index>
std::vector<Index> narrowIndices(const Case& c, const std::vector<GLuint>& indices)
{
    uint64_t end = 0;
    for (const Prim& p : c.prims)
        end = std::max(end, uint64_t(p.first) + uint64_t(std::max(p.count, 0)));
    if (end > uint64_t(Index(~Index(0))) + 1)
        return {};
    return std::vector<Index>(indices.begin(), indices.begin() + ptrdiff_t(end));
}

template <class Index>
bool drawIndexed(const Case& c, const std::vector<GLuint>& indices, GLenum type)
{
    const std::vector<Index> narrow = narrowIndices<Index>(c, indices);
    if (narrow.empty())
        return false;
    for (const Prim& p : c.prims)
        glDrawElements(p.mode, p.count, type, narrow.data() + p.first);
    return true;
}

// A batch as the multi-draws take it.  The IBM forms find the modes two
// GLenums apart, with a bad mode between them that a mode list read at the
// wrong stride would meet.
struct Batch {
    std::vector<GLenum> modes;
    std::vector<GLint> firsts;
    std::vector<GLsizei> counts;
    bool oneMode = true;

    explicit Batch(const Case& c)
    {
        for (const Prim& p : c.prims) {
            modes.push_back(p.mode);
            modes.push_back(0xFFFF);
            firsts.push_back(p.first);
            counts.push_back(p.count);
            oneMode &= p.mode == c.prims[0].mode;
        }
    }
    GLsizei size() const { return GLsizei(counts.size()); }
    static constexpr GLint kModeStride = 2 * sizeof(GLenum);
};

template <class Index>
bool multiDrawElements(const Case& c, const std::vector<GLuint>& indices, GLenum type, bool mixedModes)
{
    const Batch b(c);
    const std::vector<Index> narrow = narrowIndices<Index>(c, indices);
    if (narrow.empty() || (!mixedModes && !b.oneMode))
        return false;
    std::vector<const void*> lists;
    for (const Prim& p : c.prims)
        lists.push_back(narrow.data() + p.first);
    if (mixedModes)
        glMultiModeDrawElementsIBM(b.modes.data(), b.counts.data(), type, lists.data(), b.size(), Batch::kModeStride);
    else
        glMultiDrawElementsEXT(b.modes[0], b.counts.data(), type, lists.data(), b.size());
    return true;
}

// One path of each index type.
#define KX_INDEX_PATHS(X)                                                                                      \
    X(ubyte, GLubyte, GL_UNSIGNED_BYTE) X(ushort, GLushort, GL_UNSIGNED_SHORT) X(uint, GLuint, GL_UNSIGNED_INT)
#define KX_ELEMENTS_PATH(name, Index, type)                                                                    \
    {"elements_" #name, Single, false, 0,                                                                      \
     [](const Case& c, const std::vector<GLuint>& i) { return drawIndexed<Index>(c, i, type); }},
#define KX_MULTI_ELEMENTS_PATH(name, Index, type)                                                              \
    {"multi_elements_" #name, uint8_t(type == GL_UNSIGNED_INT ? Single | OneMode : OneMode), true,             \
     uint8_t(type == GL_UNSIGNED_INT ? Single : 0),                                                            \
     [](const Case& c, const std::vector<GLuint>& i) { return multiDrawElements<Index>(c, i, type, false); }},
#define KX_MULTI_MODE_ELEMENTS_PATH(name, Index, type)                                                         \
    {"multi_mode_elements_" #name, MixedModes, true, uint8_t(type == GL_UNSIGNED_INT ? MixedModes : 0),        \
     [](const Case& c, const std::vector<GLuint>& i) { return multiDrawElements<Index>(c, i, type, true); }},

const Path kPaths[] = {
    {"begin_end", Every, true, Every,
     [](const Case& c, const std::vector<GLuint>&) {
         for (const Prim& p : c.prims) {
             if (p.count <= 0)
                 continue;
             glBegin(p.mode);
             for (GLsizei k = 0; k < p.count; ++k)
                 c.immediate(p.base + p.first + k);
             glEnd();
         }
         return true;
     }},
    {"draw_arrays", Every, false, Single,
     [](const Case& c, const std::vector<GLuint>&) {
         for (const Prim& p : c.prims)
             glDrawArrays(p.mode, p.first, p.count);
         return true;
     }},
    KX_INDEX_PATHS(KX_ELEMENTS_PATH)
    {"range_elements", Single, false, 0,
     [](const Case& c, const std::vector<GLuint>& i) {
         for (const Prim& p : c.prims)
             glDrawRangeElements(p.mode, GLuint(p.first), GLuint(p.first + p.count - 1), p.count, GL_UNSIGNED_INT,
                                 i.data() + p.first);
         return true;
     }},
    {"array_element", Single, false, 0,
     [](const Case& c, const std::vector<GLuint>&) {
         for (const Prim& p : c.prims) {
             glBegin(p.mode);
             for (GLsizei k = 0; k < p.count; ++k)
                 glArrayElement(p.first + k);
             glEnd();
         }
         return true;
     }},
    {"multi_draw_arrays", Single | OneMode, true, 0,
     [](const Case& c, const std::vector<GLuint>&) {
         const Batch b(c);
         if (!b.oneMode)
             return false;
         glMultiDrawArraysEXT(b.modes[0], b.firsts.data(), b.counts.data(), b.size());
         return true;
     }},
    KX_INDEX_PATHS(KX_MULTI_ELEMENTS_PATH)
    {"multi_mode_arrays", MixedModes, true, MixedModes,
     [](const Case& c, const std::vector<GLuint>&) {
         const Batch b(c);
         glMultiModeDrawArraysIBM(b.modes.data(), b.firsts.data(), b.counts.data(), b.size(), Batch::kModeStride);
         return true;
     }},
    KX_INDEX_PATHS(KX_MULTI_MODE_ELEMENTS_PATH)
};

bool takes(const Path& p, const Case& c, bool large)
{
    if (c.lists && !p.lists)
        return false;
    const bool oneMode = std::all_of(c.prims.begin(), c.prims.end(),
                                     [&](const Prim& q) { return q.mode == c.prims[0].mode; });
    return (large ? p.large : p.takes) & (c.prims.size() == 1 ? Single : oneMode ? OneMode : MixedModes);
}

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
    for (const Case& c : cases(large)) {
        for (const Path& p : kPaths) {
            if (!takes(p, c, large))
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
