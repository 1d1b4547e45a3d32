// The every-form list program: a GLX program, run under korvex-run, that
// draws each scene twice, by the calls made at once and by display lists
// compiled from the same calls, and prints whether the two drew the same.
// The lists are compiled under each EndList pass alone, under all of them
// and under none (the context that compiles them reads _OGL_DL_OPT_LVL
// when it is created); each drawing runs in a fresh context sharing the
// lists, on an adapter that has forgotten what came before.
//
// What counts as drawn: the whole points, segments and triangles the
// adapter assembled (its vertex log, tests/support/primitive_log.h), less
// those wholly outside the view volume, which a list may cull; the frame
// buffer the images went to; the protocol errors the adapter recorded; and
// the GL error left.  The matrices stay the identity, so positions are clip
// coordinates.
//
// The scenes: Begin/End groups of every mode (a mesh of triangles that
// share edges, every attribute kind, groups that are not whole primitives
// and one too short for any), array draws of every call (with the multi-
// draws' batches, off-screen ones, DrawElementsQUVA), lists three deep and
// lists called inside Begin/End, CallLists of every name type and of 9000
// names, a pixel map of 8192 entries with DrawPixels and Bitmap, and lists
// shared by two contexts on two threads (one compiled in compile-and-
// execute mode on the second thread).
//
// Output: one line "PASSES SCENE same" or "PASSES SCENE differs: ..." per
// scene and pass set, then "N differences".  Run with _OGL_DL_STRIPIFY=1
// (the strip pass is allowed) and KORVEX_SIM_VERTEX_LOG naming a file the
// program may replace.
#define GL_GLEXT_PROTOTYPES
#include "control/sim_control.h"
#include "device/device.h"
#include "support/primitive_log.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

Display* dpy = nullptr;
XVisualInfo* visual = nullptr;
Window window = 0;
GLXContext owner = nullptr;  // holds the lists of the pass set under test
std::string logPath;
constexpr int kSize = 128;

// ---------------------------------------------------------------------
// Drawing, and reading what was drawn.

struct Drawn {
    std::vector<std::string> primitives;
    uint64_t frame = 0;  // digest of the frame buffer
    size_t protocolErrors = 0;
    GLenum error = GL_NO_ERROR;
};

uint64_t frameDigest()
{
    const kxsim::FrameBufferInfo fb = kxsim::frameBufferInfo(kxsim::simDevice());
    const uint8_t* p = kxsim::simFrameBuffer();
    uint64_t h = 1469598103934665603ull;
    for (uint32_t i = 0; i < fb.size; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// A fresh context sharing the owner's lists, current on this thread, with
// the state every drawing starts from.
GLXContext bindFresh()
{
    GLXContext c = glXCreateContext(dpy, visual, owner, True);
    glXMakeCurrent(dpy, window, c);
    return c;
}

void release(GLXContext c)
{
    glXMakeCurrent(dpy, None, nullptr);
    glXDestroyContext(dpy, c);
}

// Runs draw on an adapter that has forgotten everything, into a blank
// frame buffer and an empty vertex log; `draw` binds its own contexts.
Drawn section(const std::function<GLenum()>& draw, bool lit)
{
    kxsim::simClear();
    const kxsim::FrameBufferInfo fb = kxsim::frameBufferInfo(kxsim::simDevice());
    std::memset(kxsim::simFrameBuffer(), 0, fb.size);
    std::ofstream(logPath, std::ios::trunc);
    Drawn d;
    d.error = draw();
    std::vector<std::string> lines;
    std::ifstream in(logPath);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    d.primitives = primlog::primitives(lines, lit, true);
    d.frame = frameDigest();
    d.protocolErrors = kxsim::simErrors().size();
    return d;
}

// One context on this thread: binds it, runs the calls, finishes.
std::function<GLenum()> onOneContext(const std::function<void()>& calls)
{
    return [calls] {
        GLXContext c = bindFresh();
        calls();
        glFinish();
        const GLenum e = glGetError();
        release(c);
        return e;
    };
}

// ---------------------------------------------------------------------
// Scenes.  Each is one body of calls: in list form its parts are lists
// (part() calls the list, or makes the part's calls at once), and the
// scene's own list holds the body.  compileParts() makes the part lists,
// innermost first, in the owner.

bool inLists = false;

struct Part {
    GLuint name;
    std::function<void()> calls;
};

void part(const Part& p)
{
    if (inLists)
        glCallList(p.name);
    else
        p.calls();
}

void compile(GLuint name, const std::function<void()>& calls, GLenum mode = GL_COMPILE)
{
    glNewList(name, mode);
    calls();
    glEndList();
}

float wave(int i, int k) { return float((i * 37 + k * 11) % 97) / 96.0f; }
float coord(int i, int k) { return float((i * 53 + k * 29) % 181) / 100.0f - 0.9f; }

// Triangles of a grid, each pair a quad, neighbours sharing edges with one
// winding: the strip pass joins them.
void mesh()
{
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glBegin(GL_TRIANGLES);
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 10; ++col) {
            const float x0 = -0.9f + 0.18f * float(col), y0 = -0.9f + 0.3f * float(row);
            const float corners[4][2] = {{x0, y0}, {x0 + 0.18f, y0}, {x0 + 0.18f, y0 + 0.3f}, {x0, y0 + 0.3f}};
            for (int t : {0, 1, 2, 0, 2, 3}) {
                glColor3f(corners[t][0] * 0.5f + 0.5f, corners[t][1] * 0.5f + 0.5f, 0.25f);
                glNormal3f(0.0f, 0.0f, 1.0f);
                glTexCoord2f(corners[t][0], corners[t][1]);
                glVertex3f(corners[t][0], corners[t][1], 0.1f * float(row % 3));
            }
        }
    glEnd();
    glDisable(GL_LIGHTING);
}

// A group of n vertices of mode, each with what `each` gives it.
void group(GLenum mode, int n, int seed, const std::function<void(int)>& each)
{
    glBegin(mode);
    for (int i = 0; i < n; ++i) {
        each(seed + i);
        glVertex3f(coord(seed + i, 0), coord(seed + i, 1), coord(seed + i, 2));
    }
    glEnd();
}

void color3(int i) { glColor3f(wave(i, 0), wave(i, 1), wave(i, 2)); }

// Every mode, every attribute kind and vertex size, and rectangles.
void kinds()
{
    const GLenum modes[] = {GL_POINTS, GL_LINES, GL_LINE_LOOP, GL_LINE_STRIP, GL_TRIANGLES,
                            GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS, GL_QUAD_STRIP, GL_POLYGON};
    int seed = 0;
    for (GLenum m : modes)
        group(m, 24, seed += 24, color3);
    group(GL_TRIANGLES, 30, 300, [](int i) {
        const GLubyte c[4] = {GLubyte(i * 7), GLubyte(i * 13), GLubyte(255 - i), 200};
        glColor4ubv(c);
        glTexCoord4f(wave(i, 3), wave(i, 4), 0.5f, 1.0f);
        glFogCoordfEXT(wave(i, 5));
        glSecondaryColor3fEXT(wave(i, 6), 0.5f, wave(i, 7));
    });
    group(GL_LINE_STRIP, 20, 400, [](int i) {
        glColor4f(wave(i, 0), wave(i, 1), wave(i, 2), wave(i, 3));
        glTexCoord1f(wave(i, 4));
        glEdgeFlag(i % 2 ? GL_TRUE : GL_FALSE);
    });
    glBegin(GL_TRIANGLE_FAN);
    for (int i = 0; i < 12; ++i) {
        glTexCoord3f(wave(i, 0), wave(i, 1), wave(i, 2));
        glVertex2f(coord(i, 0), coord(i, 1));
    }
    glEnd();
    glBegin(GL_QUADS);
    for (int i = 0; i < 8; ++i)
        glVertex4f(coord(i, 0), coord(i, 1), 0.0f, 1.0f);
    glEnd();
    glColor3f(0.2f, 0.4f, 0.6f);
    glRectf(-0.5f, -0.5f, 0.25f, 0.75f);
    glRecti(0, 0, 1, 1);
}

// Groups that are not whole primitives, each vertex coloured, a point after
// each showing the colour left current; one group too short for any.  Lit:
// a draw without colours then takes the colour left current into the colour
// registers, which the adapter's vertex log shows (unlit it sets the
// current-colour register, which the log does not show).
void incomplete()
{
    glEnable(GL_LIGHTING);
    const struct {
        GLenum mode;
        int n;
    } groups[] = {{GL_TRIANGLES, 8}, {GL_LINES, 5}, {GL_QUAD_STRIP, 7}, {GL_QUADS, 6}, {GL_TRIANGLES, 2}};
    int seed = 500;
    for (auto g : groups) {
        for (int repeat = 0; repeat < 2; ++repeat)
            group(g.mode, g.n, seed += 10, color3);
        glBegin(GL_POINTS);
        glVertex3f(0.5f, 0.5f, 0.5f);
        glEnd();
    }
    glDisable(GL_LIGHTING);
}

// The arrays every array call draws from.
constexpr int kArrayVertices = 1200;
std::vector<float> positions, colors, normals, interleaved;
std::vector<GLubyte> bytes;

void makeArrays()
{
    positions.resize(3 * kArrayVertices);
    colors.resize(4 * kArrayVertices);
    normals.resize(3 * kArrayVertices);
    bytes.resize(4 * kArrayVertices);
    interleaved.resize(10 * kArrayVertices);
    for (int i = 0; i < kArrayVertices; ++i) {
        for (int k = 0; k < 3; ++k) {
            positions[size_t(3 * i + k)] = coord(i, k);
            normals[size_t(3 * i + k)] = wave(i, k + 4) - 0.5f;
        }
        // A stretch far to the right, which culls.
        if (i >= 1000)
            positions[size_t(3 * i)] += 5.0f;
        for (int k = 0; k < 4; ++k) {
            colors[size_t(4 * i + k)] = wave(i, k);
            bytes[size_t(4 * i + k)] = GLubyte(i * 3 + k * 50);
        }
        float* e = &interleaved[size_t(10 * i)];
        e[0] = wave(i, 0), e[1] = wave(i, 1), e[2] = wave(i, 2), e[3] = 1.0f;
        e[4] = 0.0f, e[5] = 0.0f, e[6] = 1.0f;
        e[7] = coord(i, 0), e[8] = coord(i, 1), e[9] = coord(i, 2);
    }
}

void arrays()
{
    glVertexPointer(3, GL_FLOAT, 0, positions.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, bytes.data());
    glNormalPointer(GL_FLOAT, 0, normals.data());
    for (GLenum a : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY})
        glEnableClientState(a);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 300);
    glDrawArrays(GL_TRIANGLES, 1000, 120);  // off to the right: culled
    std::vector<GLubyte> i8(90);
    std::vector<GLushort> i16(90);
    std::vector<GLuint> i32(90);
    for (int i = 0; i < 90; ++i)
        i8[size_t(i)] = GLubyte(i * 7 % 250), i16[size_t(i)] = GLushort(300 + i * 5), i32[size_t(i)] = GLuint(i * 11);
    glDrawElements(GL_TRIANGLES, 90, GL_UNSIGNED_BYTE, i8.data());
    glDrawElements(GL_LINE_STRIP, 90, GL_UNSIGNED_SHORT, i16.data());
    glDrawRangeElements(GL_TRIANGLE_FAN, 0, 979, 90, GL_UNSIGNED_INT, i32.data());
    glColorPointer(4, GL_FLOAT, 0, colors.data());
    // Batches of many primitives: with few primitives each, a hardware item
    // gets a bounding tree.
    std::vector<GLint> firsts;
    std::vector<GLsizei> counts;
    std::vector<GLenum> modes;
    for (int p = 0; p < 40; ++p) {
        firsts.push_back(p * 24);
        counts.push_back(p % 7 == 3 ? 0 : 12 + p % 5);
        modes.push_back(p % 2 ? GL_TRIANGLE_STRIP : GL_LINES);
    }
    glMultiDrawArraysEXT(GL_TRIANGLES, firsts.data(), counts.data(), 30);
    glMultiModeDrawArraysIBM(modes.data(), firsts.data(), counts.data(), 40, sizeof(GLenum));
    glDisableClientState(GL_COLOR_ARRAY);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 30; ++i)
        glArrayElement(i * 3 % 200);
    glEnd();
    glDisableClientState(GL_NORMAL_ARRAY);
    glInterleavedArrays(GL_C4F_N3F_V3F, 0, interleaved.data());
    glDrawArrays(GL_QUADS, 40, 80);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    // Positions picked by one index list, normals by another.
    using Quva = void (*)(GLenum, GLint, const GLuint*, const GLuint*, const GLuint*, const GLuint*);
    static const auto quva =
        reinterpret_cast<Quva>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glDrawElementsQUVA")));
    glVertexPointer(3, GL_FLOAT, 0, positions.data());
    glNormalPointer(GL_FLOAT, 0, normals.data());
    glEnableClientState(GL_NORMAL_ARRAY);
    std::vector<GLuint> vertexList(60), normalList(60);
    for (int i = 0; i < 60; ++i)
        vertexList[size_t(i)] = GLuint(i * 13 % 900), normalList[size_t(i)] = GLuint(i * 5 % 700);
    if (quva)
        quva(GL_TRIANGLES, 60, vertexList.data(), normalList.data(), nullptr, nullptr);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Lists three deep, and a list of vertices called inside Begin/End.
const Part kLeaf{11, [] { group(GL_TRIANGLE_STRIP, 40, 600, color3); }};
const Part kVertices{12, [] {
                         for (int i = 0; i < 30; ++i)
                             glVertex3f(coord(i, 3), coord(i, 4), 0.0f);
                     }};
const Part kMiddle{13, [] {
                       glColor3f(0.9f, 0.1f, 0.1f);
                       part(kLeaf);
                       group(GL_LINES, 40, 700, color3);
                   }};
void nested()
{
    part(kMiddle);
    glBegin(GL_POINTS);
    part(kVertices);
    glEnd();
    glBegin(GL_TRIANGLES);
    glColor3f(0.1f, 0.9f, 0.1f);
    part(kVertices);
    glEnd();
}

// Eight small lists named by CallLists in every name type, from a base.
constexpr GLuint kNameBase = 100;
void nameList(GLuint k)
{
    glColor3f(wave(int(k), 0), wave(int(k), 1), wave(int(k), 2));
    glVertex3f(coord(int(k), 0), coord(int(k), 1), coord(int(k), 2));
}

// glCallLists in list form; at once, the named lists' calls (the names
// read as GL reads them).
void callNames(GLsizei n, GLenum type, const void* names)
{
    if (inLists) {
        glCallLists(n, type, names);
        return;
    }
    const auto* b = static_cast<const uint8_t*>(names);
    for (GLsizei i = 0; i < n; ++i) {
        int64_t v = 0;
        switch (type) {
        case GL_BYTE: v = int8_t(b[i]); break;
        case GL_UNSIGNED_BYTE: v = b[i]; break;
        case GL_SHORT: v = reinterpret_cast<const int16_t*>(b)[i]; break;
        case GL_UNSIGNED_SHORT: v = reinterpret_cast<const uint16_t*>(b)[i]; break;
        case GL_INT: v = reinterpret_cast<const int32_t*>(b)[i]; break;
        case GL_UNSIGNED_INT: v = reinterpret_cast<const uint32_t*>(b)[i]; break;
        case GL_FLOAT: v = int64_t(reinterpret_cast<const float*>(b)[i]); break;
        case GL_2_BYTES: v = b[2 * i] << 8 | b[2 * i + 1]; break;
        case GL_3_BYTES: v = b[3 * i] << 16 | b[3 * i + 1] << 8 | b[3 * i + 2]; break;
        default: v = int64_t(b[4 * i]) << 24 | b[4 * i + 1] << 16 | b[4 * i + 2] << 8 | b[4 * i + 3]; break;
        }
        const GLuint name = GLuint(v) + kNameBase - 8;
        if (name >= kNameBase && name < kNameBase + 8)
            nameList(name);
    }
}

void names()
{
    glListBase(kNameBase - 8);
    // Names 8 to 15 in each type: lists kNameBase to kNameBase + 7.
    const int8_t s8[8] = {8, 9, 10, 11, 12, 13, 14, 15};
    const int16_t s16[8] = {15, 14, 13, 12, 11, 10, 9, 8};
    const int32_t s32[8] = {9, 11, 13, 15, 8, 10, 12, 14};
    const float f32[8] = {8.5f, 9.9f, 10.2f, 11.0f, 12.7f, 13.1f, 14.4f, 15.8f};
    const uint8_t two[16] = {0, 8, 0, 9, 0, 10, 0, 11, 0, 12, 0, 13, 0, 14, 0, 15};
    const uint8_t three[24] = {0, 0, 15, 0, 0, 14, 0, 0, 13, 0, 0, 12, 0, 0, 11, 0, 0, 10, 0, 0, 9, 0, 0, 8};
    const uint8_t four[32] = {0, 0, 0, 8, 0, 0, 0, 10, 0, 0, 0, 12, 0, 0, 0, 14,
                              0, 0, 0, 9, 0, 0, 0, 11, 0, 0, 0, 13, 0, 0, 0, 15};
    const struct {
        GLenum type;
        const void* names;
    } lists[] = {{GL_BYTE, s8},  {GL_UNSIGNED_BYTE, s8}, {GL_SHORT, s16}, {GL_UNSIGNED_SHORT, s16},
                 {GL_INT, s32},  {GL_UNSIGNED_INT, s32}, {GL_FLOAT, f32}, {GL_2_BYTES, two},
                 {GL_3_BYTES, three}, {GL_4_BYTES, four}};
    glBegin(GL_POINTS);
    for (auto l : lists)
        callNames(8, l.type, l.names);
    glEnd();
    // 9000 names, past what a short item holds.
    std::vector<GLuint> many(9000);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = GLuint(8 + i * 5 % 8);
    glBegin(GL_LINE_STRIP);
    callNames(GLsizei(many.size()), GL_UNSIGNED_INT, many.data());
    glEnd();
    glListBase(0);
}

// A map of 8192 entries for colour indices, images through it and plain,
// and a bitmap.
void pixels()
{
    // Taken at once, by a list when it is compiled.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<GLfloat> map(8192);
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = float(i % 251) / 250.0f;
    glPixelMapfv(GL_PIXEL_MAP_I_TO_R, GLsizei(map.size()), map.data());
    std::reverse(map.begin(), map.end());
    glPixelMapfv(GL_PIXEL_MAP_I_TO_G, GLsizei(map.size()), map.data());
    glPixelTransferi(GL_MAP_COLOR, GL_TRUE);
    std::vector<GLushort> index(16 * 12);
    for (size_t i = 0; i < index.size(); ++i)
        index[i] = GLushort(i * 41 % 8192);
    glRasterPos2f(-0.8f, -0.8f);
    glDrawPixels(16, 12, GL_COLOR_INDEX, GL_UNSIGNED_SHORT, index.data());
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    std::vector<GLubyte> rgba(4 * 20 * 10);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = GLubyte(i * 7);
    glRasterPos2f(0.1f, -0.5f);
    glDrawPixels(20, 10, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    static const GLubyte bitmap[16] = {0xff, 0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42,
                                       0x81, 0xff, 0x00, 0xaa, 0x55, 0xaa, 0x55, 0xf0};
    glColor3f(1.0f, 1.0f, 0.0f);
    glRasterPos2f(-0.2f, 0.3f);
    glBitmap(8, 16, 0.0f, 0.0f, 10.0f, 0.0f, bitmap);
    glBitmap(8, 16, 0.0f, 0.0f, 10.0f, 0.0f, bitmap);
}

struct Scene {
    const char* name;
    std::vector<const Part*> parts;  // innermost first
    void (*body)();
    bool lit;
};

const Scene kScenes[] = {
    {"mesh", {}, mesh, true},
    {"kinds", {}, kinds, false},
    {"incomplete", {}, incomplete, false},
    {"arrays", {}, arrays, false},
    {"nested", {&kLeaf, &kVertices, &kMiddle}, nested, false},
    {"names", {}, names, false},
    {"pixels", {}, pixels, false},
};
constexpr GLuint kSceneList = 1;  // scene i's list is kSceneList + i

void compileScenes()
{
    inLists = true;
    for (GLuint k = 0; k < 8; ++k)
        compile(kNameBase + k, [k] { nameList(kNameBase + k); });
    for (size_t i = 0; i < std::size(kScenes); ++i) {
        for (const Part* p : kScenes[i].parts)
            compile(p->name, p->calls);
        compile(kSceneList + GLuint(i), kScenes[i].body);
    }
    inLists = false;
}

// The thread scene: the main thread draws a part, then a second thread
// with a context of its own draws a part the owner compiled and compiles
// (and draws at once) one of its own, which the main thread draws after.
constexpr GLuint kThreadList = 40;
const Part kMainPart{41, [] { group(GL_QUAD_STRIP, 30, 800, color3); }};
const Part kOtherPart{42, [] { group(GL_POLYGON, 20, 900, color3); }};
void threadCalls(bool lists)
{
    inLists = lists;
    part(kMainPart);
    glFinish();
    std::thread other([lists] {
        inLists = lists;
        GLXContext c = bindFresh();
        part(kOtherPart);
        if (lists)
            compile(kThreadList, [] { group(GL_LINE_LOOP, 15, 950, color3); }, GL_COMPILE_AND_EXECUTE);
        else
            group(GL_LINE_LOOP, 15, 950, color3);
        glFinish();
        release(c);
    });
    other.join();
    if (lists)
        glCallList(kThreadList);
    else
        group(GL_LINE_LOOP, 15, 950, color3);
    inLists = false;
}

std::function<GLenum()> onTwoThreads(bool lists)
{
    return [lists] {
        GLXContext c = bindFresh();
        threadCalls(lists);
        glFinish();
        const GLenum e = glGetError();
        release(c);
        return e;
    };
}

std::string differences(const Drawn& a, const Drawn& b)
{
    std::string d;
    if (a.primitives != b.primitives) {
        d += " primitives " + std::to_string(a.primitives.size()) + "/" + std::to_string(b.primitives.size());
        size_t i = 0;
        while (i < a.primitives.size() && i < b.primitives.size() && a.primitives[i] == b.primitives[i])
            ++i;
        auto at = [i](const std::vector<std::string>& p) { return i < p.size() ? p[i] : std::string("none"); };
        d += ", first at " + std::to_string(i) + ": [" + at(a.primitives) + "] for [" + at(b.primitives) + "]";
    }
    if (a.frame != b.frame)
        d += " frame";
    if (a.protocolErrors != b.protocolErrors)
        d += " protocol-errors " + std::to_string(a.protocolErrors) + "/" + std::to_string(b.protocolErrors);
    if (a.error != b.error)
        d += " error " + std::to_string(a.error) + "/" + std::to_string(b.error);
    return d;
}

struct PassSet {
    const char* name;
    const char* level;  // _OGL_DL_OPT_LVL
};
const PassSet kPassSets[] = {
    {"none", "0"},        {"strips", "4,80"},       {"arrays", "4,400"}, {"strips+arrays", "4,480"},
    {"merged", "4,c00"},  {"hardware", "4,1400"},   {"trees", "4,3400"}, {"global-box", "4,100"},
    {"local-boxes", "4,200"}, {"all", "3"},
};

}  // namespace

int main()
{
    const char* log = std::getenv("KORVEX_SIM_VERTEX_LOG");
    XInitThreads();
    dpy = XOpenDisplay(nullptr);
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, None};
    visual = dpy ? glXChooseVisual(dpy, DefaultScreen(dpy), attributes) : nullptr;
    if (!log || !visual) {
        std::fprintf(stderr, "usage: list_probe (with a display and KORVEX_SIM_VERTEX_LOG)\n");
        return 2;
    }
    logPath = log;
    XSetWindowAttributes wa{};
    wa.colormap = XCreateColormap(dpy, DefaultRootWindow(dpy), visual->visual, AllocNone);
    window = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, kSize, kSize, 0, visual->depth, InputOutput,
                           visual->visual, CWColormap, &wa);
    XMapWindow(dpy, window);
    XSync(dpy, False);
    makeArrays();

    std::vector<Drawn> atOnce;
    for (const Scene& s : kScenes)
        atOnce.push_back(section(onOneContext(s.body), s.lit));
    const Drawn threadsAtOnce = section(onTwoThreads(false), false);

    int differing = 0;
    auto report = [&](const char* passes, const char* scene, const Drawn& list, const Drawn& calls) {
        const std::string d = differences(list, calls);
        differing += !d.empty();
        std::printf("%s %s %s%s\n", passes, scene, d.empty() ? "same" : "differs:", d.c_str());
    };
    // 4: a multi-draw of more than four sub-draws gets a bounding tree.
    setenv("_OGL_MIN_BTREE_PRIMS", "4", 1);
    for (const PassSet& p : kPassSets) {
        setenv("_OGL_DL_OPT_LVL", p.level, 1);
        owner = glXCreateContext(dpy, visual, nullptr, True);
        glXMakeCurrent(dpy, window, owner);
        compileScenes();
        compile(kMainPart.name, kMainPart.calls);
        compile(kOtherPart.name, kOtherPart.calls);
        glXMakeCurrent(dpy, None, nullptr);
        for (size_t i = 0; i < std::size(kScenes); ++i) {
            const Drawn list =
                section(onOneContext([i] { glCallList(kSceneList + GLuint(i)); }), kScenes[i].lit);
            report(p.name, kScenes[i].name, list, atOnce[i]);
        }
        const Drawn threads = section(onTwoThreads(true), false);
        report(p.name, "threads", threads, threadsAtOnce);
        glXDestroyContext(dpy, owner);
        owner = nullptr;
    }
    std::printf("%d differences\n", differing);
    XDestroyWindow(dpy, window);
    XFree(visual);
    XCloseDisplay(dpy);
    return 0;
}
