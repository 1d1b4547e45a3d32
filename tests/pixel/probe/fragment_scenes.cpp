// The scenes of the fragment probe, on whatever GL is current.
#include "fragment_scenes.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

constexpr int N = kFragmentSize, W = kFragmentWidth, H = kFragmentHeight;

// Window coordinates: an orthographic view of the window's pixels, depths
// from 0 at z = 1 to 1 at z = -1.
void resetState()
{
    glViewport(0, 0, W, H);
    glDepthRange(0.0, 1.0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, W, 0, H, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDepthFunc(GL_LESS);
    glPixelZoom(1, 1);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// The pixels of a rectangle as one record: RGBA bytes ('c'), depths as
// floats ('d') or stencil values ('s').
void region(std::ostringstream& out, const std::string& name, char kind, int x, int y, int width, int height)
{
    const size_t n = size_t(width) * height;
    out << name << ' ' << kind;
    if (kind == 'd') {
        std::vector<float> p(n);
        glReadPixels(x, y, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, p.data());
        for (float v : p)
            out << ' ' << v;
    } else {
        std::vector<unsigned char> p(n * (kind == 'c' ? 4 : 1));
        glReadPixels(x, y, width, height, kind == 'c' ? GL_RGBA : GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, p.data());
        for (unsigned char v : p)
            out << ' ' << int(v);
    }
    out << '\n';
}

void colors(std::ostringstream& out, const std::string& name, int width = N, int height = N)
{
    region(out, name, 'c', 0, 0, width, height);
}

void depths(std::ostringstream& out, const std::string& name) { region(out, name, 'd', 0, 0, N, N); }

void stencils(std::ostringstream& out, const std::string& name) { region(out, name, 's', 0, 0, N, N); }

// A width x height image of distinct RGBA colours.
std::vector<unsigned char> pattern(int width, int height, int seed)
{
    std::vector<unsigned char> p(size_t(width) * height * 4);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = (unsigned char)(seed * 37 + i * 11);
    return p;
}

void drawPattern(float x, float y, float z, int width, int height, int seed)
{
    const std::vector<unsigned char> p = pattern(width, height, seed);
    glRasterPos3f(x, y, z);
    glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
}

// Clears of every buffer inside a scissor box.
void scissorClear(std::ostringstream& out)
{
    resetState();
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(4, 3, 6, 5);
    glClearColor(0, 1, 0, 1);
    glClearDepth(0.25);
    glClearStencil(3);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    colors(out, "scissor_clear");
    depths(out, "scissor_clear");
    stencils(out, "scissor_clear");
}

// A bitmap cut by a scissor box (at a raster position half a pixel in,
// where every GL puts the bitmap's first column and row on pixel 1).
void scissorBitmap(std::ostringstream& out)
{
    resetState();
    static const unsigned char bits[16] = {0xFF, 0xFF, 0x81, 0x81, 0xBD, 0xBD, 0xA5, 0xA5,
                                           0xA5, 0xA5, 0xBD, 0xBD, 0x81, 0x81, 0xFF, 0xFF};
    glEnable(GL_SCISSOR_TEST);
    glScissor(3, 5, 7, 6);
    glColor4f(0.0f, 0.6f, 1.0f, 1.0f);
    glRasterPos2f(1.5f, 1.5f);
    glBitmap(16, 8, 0, 0, 0, 0, bits);
    glDisable(GL_SCISSOR_TEST);
    colors(out, "scissor_bitmap");
}

// Stencil clears through write masks of one bit each: the other bits
// keep the value of the first clear.
void maskedStencilClear(std::ostringstream& out)
{
    for (int mask : {2, 4, 8}) {
        resetState();
        glClearStencil(5);
        glClear(GL_STENCIL_BUFFER_BIT);
        glStencilMask(GLuint(mask));
        glClearStencil(10);
        glClear(GL_STENCIL_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, N / 2, N);
        glStencilMask(0xF);
        glClearStencil(1);
        glClear(GL_STENCIL_BUFFER_BIT);
        stencils(out, "masked_stencil_clear_" + std::to_string(mask));
    }
}

// DrawPixels under the depth test: the fragments take the raster
// position's depth; nearer ones are drawn and, with the depth mask on,
// write it.
void depthTestedDrawPixels(std::ostringstream& out)
{
    resetState();
    glClearDepth(0.5);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    drawPattern(1, 1, 0.5f, 5, 4, 1);    // depth 0.25: drawn
    drawPattern(9, 1, -0.5f, 5, 4, 2);   // depth 0.75: hidden
    glDepthMask(GL_FALSE);
    drawPattern(3, 9, 0.8f, 6, 5, 3);    // depth 0.1: drawn, depth kept
    glDepthMask(GL_TRUE);
    drawPattern(4, 10, 0.7f, 3, 3, 4);   // depth 0.15: drawn over it
    glDepthFunc(GL_GREATER);
    drawPattern(0, 0, 0.0f, 3, 3, 5);    // depth 0.5: drawn over the first image's 0.25 only
    glDisable(GL_DEPTH_TEST);
    colors(out, "depth_drawpixels");
    depths(out, "depth_drawpixels");
}

// CopyPixels under the scissor and the depth test: the copied fragments
// take the raster position's depth.
void copyPixels(std::ostringstream& out)
{
    resetState();
    drawPattern(0, 0, 0, 6, 6, 8);
    glEnable(GL_SCISSOR_TEST);
    glScissor(8, 0, 8, 3);
    glRasterPos2i(7, 1);
    glCopyPixels(0, 0, 6, 6, GL_COLOR);
    glDisable(GL_SCISSOR_TEST);
    glClearDepth(0.5);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glRasterPos3f(1, 8, 0.5f);   // depth 0.25: copied
    glCopyPixels(0, 0, 4, 4, GL_COLOR);
    glRasterPos3f(8, 8, -0.5f);  // depth 0.75: hidden
    glCopyPixels(0, 0, 4, 4, GL_COLOR);
    glDisable(GL_DEPTH_TEST);
    colors(out, "copy_pixels");
    depths(out, "copy_pixels");
}

// A valid raster position moved to (x, y), which may lie outside the
// window.
void moveRasterTo(int x, int y)
{
    glRasterPos2i(W / 2, H / 2);
    glBitmap(0, 0, 0, 0, float(x - W / 2), float(y - H / 2), nullptr);
}

// Copies that leave the window: only the pixels inside it are written.
// The records hold the destinations whose sources lie inside the window;
// the others take undefined values.
void copyPixelsAtTheEdges(std::ostringstream& out)
{
    resetState();
    drawPattern(0, 0, 0, 12, 10, 14);
    moveRasterTo(-4, 20);
    glCopyPixels(0, 0, 10, 8, GL_COLOR);
    region(out, "copy_left_edge", 'c', 0, 20, 6, 8);
    moveRasterTo(W - 3, H - 2);
    glCopyPixels(0, 0, 6, 6, GL_COLOR);
    region(out, "copy_top_right", 'c', W - 3, H - 2, 3, 2);
    moveRasterTo(30, 20);
    glCopyPixels(-3, -2, 8, 8, GL_COLOR);
    region(out, "copy_source_outside", 'c', 33, 22, 5, 6);
    // Through host memory (a transfer operation acts on the pixels).
    glPixelTransferf(GL_RED_SCALE, 0.5f);
    moveRasterTo(-2, 50);
    glCopyPixels(0, 0, 8, 6, GL_COLOR);
    moveRasterTo(50, 20);
    glCopyPixels(-3, -2, 8, 8, GL_COLOR);
    glPixelTransferf(GL_RED_SCALE, 1.0f);
    region(out, "copy_scaled_left_edge", 'c', 0, 50, 6, 6);
    region(out, "copy_scaled_source_outside", 'c', 53, 22, 5, 6);
    // Depths past the left edge and stencil values past the right one.
    std::vector<float> depth(8 * 6);
    for (size_t i = 0; i < depth.size(); ++i)
        depth[i] = float(i) / 64.0f;  // exact in 24 bits
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glRasterPos2i(40, 0);
    glDrawPixels(8, 6, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    moveRasterTo(-3, 40);
    glCopyPixels(40, 0, 8, 6, GL_DEPTH);
    glDisable(GL_DEPTH_TEST);
    region(out, "copy_depth_left_edge", 'd', 0, 40, 5, 6);
    std::vector<unsigned char> stencil(6 * 5);
    for (size_t i = 0; i < stencil.size(); ++i)
        stencil[i] = (unsigned char)(i % 16);
    glRasterPos2i(60, 0);
    glDrawPixels(6, 5, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    moveRasterTo(W - 4, 30);
    glCopyPixels(60, 0, 6, 5, GL_STENCIL);
    region(out, "copy_stencil_right_edge", 's', W - 4, 30, 4, 5);
    // Overlapping rectangles whose source starts left of the window.
    moveRasterTo(3, 1);
    glCopyPixels(-2, 0, 10, 10, GL_COLOR);
    region(out, "copy_overlap_outside", 'c', 5, 1, 8, 10);
}

// Stencil images through a stencil write mask, and a display list's
// depth-tested image.
void stencilImageAndList(std::ostringstream& out)
{
    resetState();
    glClearStencil(5);
    glClear(GL_STENCIL_BUFFER_BIT);
    std::vector<unsigned char> s(6 * 4);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = (unsigned char)(i % 16);
    glStencilMask(0x6);
    glRasterPos2i(2, 2);
    glDrawPixels(6, 4, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, s.data());
    glStencilMask(0xF);
    stencils(out, "stencil_drawpixels");
    glClearDepth(0.5);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    drawPattern(1, 1, 0.5f, 4, 4, 9);
    drawPattern(9, 9, -0.5f, 4, 4, 10);
    glEndList();
    glCallList(list);
    glDeleteLists(list, 1);
    glDisable(GL_DEPTH_TEST);
    colors(out, "list_drawpixels");
}

// Images of one- and two-byte pixels zoomed by the adapter.
void zoomedSmallPixels(std::ostringstream& out)
{
    resetState();
    const unsigned char pixels[16] = {10, 60, 110, 160, 210, 250, 30, 90, 0x1F, 0xE3, 0x5A, 0xA5, 200, 40, 7, 255};
    glPixelZoom(2, 2);
    const struct {
        GLenum format, type;
    } images[] = {{GL_LUMINANCE, GL_UNSIGNED_BYTE}, {GL_RED, GL_UNSIGNED_BYTE},
                  {GL_ALPHA, GL_UNSIGNED_BYTE},     {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
                  {GL_RGB, GL_UNSIGNED_BYTE_3_3_2}, {GL_RGB, GL_UNSIGNED_BYTE_2_3_3_REV}};
    int y = 0;
    for (const auto& image : images) {
        glRasterPos2i(y % 2 ? 8 : 0, y / 2 * 4);
        glDrawPixels(4, 2, image.format, image.type, pixels);
        ++y;
    }
    glPixelZoom(1, 1);
    colors(out, "zoomed_small_pixels");
}

// One value of a client pixel of the given type, as a number.
double valueAt(const unsigned char* p, GLenum type)
{
    switch (type) {
    case GL_UNSIGNED_BYTE: return *p;
    case GL_BYTE: return *reinterpret_cast<const signed char*>(p);
    case GL_UNSIGNED_SHORT: return *reinterpret_cast<const unsigned short*>(p);
    case GL_SHORT: return *reinterpret_cast<const short*>(p);
    case GL_UNSIGNED_INT: return *reinterpret_cast<const unsigned*>(p);
    case GL_INT: return *reinterpret_cast<const int*>(p);
    default: return *reinterpret_cast<const float*>(p);
    }
}

void storeValue(unsigned char* p, GLenum type, double v)
{
    switch (type) {
    case GL_UNSIGNED_BYTE: *p = (unsigned char)v; break;
    case GL_BYTE: *reinterpret_cast<signed char*>(p) = (signed char)v; break;
    case GL_UNSIGNED_SHORT: *reinterpret_cast<unsigned short*>(p) = (unsigned short)v; break;
    case GL_SHORT: *reinterpret_cast<short*>(p) = (short)v; break;
    case GL_UNSIGNED_INT: *reinterpret_cast<unsigned*>(p) = unsigned(v); break;
    case GL_INT: *reinterpret_cast<int*>(p) = int(v); break;
    default: *reinterpret_cast<float*>(p) = float(v);
    }
}

// Depth and stencil images of every integer type and floats, drawn and
// read back in each.  Records: depth_image_<type> and stencil_image_<type>
// the planes as drawn (read as floats and bytes), depth_read_<type> and
// stencil_read_<type> the values read back in the type ('i').
void depthStencilTypes(std::ostringstream& out)
{
    struct Type {
        GLenum type;
        const char* name;
        int bytes;
        double top;  // the type's largest value
    };
    const Type types[] = {{GL_UNSIGNED_BYTE, "ubyte", 1, 255},     {GL_BYTE, "byte", 1, 127},
                          {GL_UNSIGNED_SHORT, "ushort", 2, 65535}, {GL_SHORT, "short", 2, 32767},
                          {GL_UNSIGNED_INT, "uint", 4, 4294967295.0}, {GL_INT, "int", 4, 2147483647.0},
                          {GL_FLOAT, "float", 4, 1}};
    for (const Type& t : types) {
        resetState();
        // Depths from 0 to the top of the type, the low bits varied.
        std::vector<unsigned char> depth(size_t(N) * t.bytes), stencil(size_t(N) * t.bytes);
        for (int i = 0; i < N; ++i) {
            const double v = t.type == GL_FLOAT ? i / double(N - 1) : std::floor(t.top * i / (N - 1)) - (i % 3);
            storeValue(&depth[size_t(i) * t.bytes], t.type, i == 0 ? 0 : v);
            storeValue(&stencil[size_t(i) * t.bytes], t.type, i);
        }
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glRasterPos2i(0, 0);
        glDrawPixels(N, 1, GL_DEPTH_COMPONENT, t.type, depth.data());
        glDisable(GL_DEPTH_TEST);
        glRasterPos2i(0, 1);
        glDrawPixels(N, 1, GL_STENCIL_INDEX, t.type, stencil.data());
        depths(out, std::string("depth_image_") + t.name);
        stencils(out, std::string("stencil_image_") + t.name);
        for (GLenum format : {GL_DEPTH_COMPONENT, GL_STENCIL_INDEX}) {
            std::vector<unsigned char> back(size_t(N) * t.bytes);
            glReadPixels(0, format == GL_DEPTH_COMPONENT ? 0 : 1, N, 1, format, t.type, back.data());
            out << (format == GL_DEPTH_COMPONENT ? "depth_read_" : "stencil_read_") << t.name << " i";
            out.precision(17);
            for (int i = 0; i < N; ++i)
                out << ' ' << valueAt(&back[size_t(i) * t.bytes], t.type);
            out.precision(9);
            out << '\n';
        }
    }
}

// An 8 x 8 glyph of a bitmap font, rows from the bottom.
const unsigned char kGlyphK[8] = {0xC6, 0xCC, 0xD8, 0xF0, 0xF0, 0xD8, 0xCC, 0xC6};
const unsigned char kGlyphX[8] = {0xC3, 0x66, 0x3C, 0x18, 0x18, 0x3C, 0x66, 0xC3};

// A picture made with the pixel paths: a zoomed gradient image, a
// scissored clear, an image seen through a stencil disc, two images whose
// nearer one hides the other whatever their order, bitmap glyphs and a
// copy of them.
void picture()
{
    glClearColor(0.05f, 0.1f, 0.3f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    std::vector<unsigned char> gradient(24 * 12 * 3);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 24; ++x) {
            unsigned char* p = &gradient[size_t(y * 24 + x) * 3];
            p[0] = (unsigned char)(x * 11);
            p[1] = (unsigned char)(y * 21);
            p[2] = (unsigned char)(255 - x * 10);
        }
    glPixelZoom(2, 2);
    glRasterPos2i(4, 36);
    glDrawPixels(24, 12, GL_RGB, GL_UNSIGNED_BYTE, gradient.data());
    glPixelZoom(1, 1);
    glEnable(GL_SCISSOR_TEST);
    glScissor(58, 34, 34, 26);
    glClearColor(1.0f, 0.6f, 0.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    std::vector<unsigned char> disc(24 * 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            disc[size_t(y * 24 + x)] = (x - 11.5) * (x - 11.5) + (y - 11.5) * (y - 11.5) < 121 ? 1 : 0;
    glRasterPos2i(63, 35);
    glDrawPixels(24, 24, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, disc.data());
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, 1, 0xF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    drawPattern(58, 34, 0, 34, 26, 11);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    drawPattern(62, 4, 0.5f, 18, 18, 12);   // depth 0.25
    drawPattern(72, 12, 0.0f, 20, 18, 13);  // depth 0.5: behind the first
    glDisable(GL_DEPTH_TEST);
    glColor3f(1, 1, 1);
    glRasterPos2f(6.5f, 8.5f);
    glBitmap(8, 8, 0, 0, 10, 0, kGlyphK);
    glBitmap(8, 8, 0, 0, 10, 0, kGlyphX);
    glPixelZoom(2, 2);
    glRasterPos2i(28, 4);
    glCopyPixels(6, 8, 18, 8, GL_COLOR);
    glPixelZoom(1, 1);
}

// Drawing into the back buffer and swapping: the front buffer shows what
// was drawn before the swap while the back buffer takes the next frame.
void swapBuffers(std::ostringstream& out, void (*swap)())
{
    resetState();
    glDrawBuffer(swap ? GL_BACK : GL_FRONT);
    picture();
    if (swap) {
        swap();
        glDrawBuffer(GL_BACK);
    } else {
        glReadBuffer(GL_FRONT);
        colors(out, "swap_front", W, H);
    }
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    drawPattern(5, 1, 0, 4, 8, 7);
    if (swap) {
        glReadBuffer(GL_FRONT);
        colors(out, "swap_front", W, H);
        glReadBuffer(GL_BACK);
    }
    colors(out, "swap_back", W, H);
    glFinish();
}

}  // namespace

std::string runFragmentScenes(void (*swap)())
{
    std::ostringstream out;
    out.precision(9);
    scissorClear(out);
    scissorBitmap(out);
    maskedStencilClear(out);
    depthTestedDrawPixels(out);
    copyPixels(out);
    copyPixelsAtTheEdges(out);
    stencilImageAndList(out);
    depthStencilTypes(out);
    zoomedSmallPixels(out);
    swapBuffers(out, swap);
    out << "errors c " << glGetError() << '\n';
    return out.str();
}
