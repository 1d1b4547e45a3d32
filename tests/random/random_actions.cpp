// The random program's actions.  Each draws its calls from the session's
// generator, makes at most one mistake (with a small chance, never while a
// list is being compiled), and checks glGetError against what GL 1.2
// records for it.  The session's model keeps only what decides an error:
// stack depths, the matrix mode, the render mode, texture levels and the
// thread's own lists.
#include "random_forms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

namespace rgl {
namespace {

// Two numbers no GL takes as an enum.
constexpr GLenum kBadEnums[] = {0x12345, 0xABCDE};
// The chance applies to each fault() call, not to each action. An action with several choices
// therefore asks again only while its expected error is still GL_NO_ERROR, which keeps it to one
// mistake.
constexpr int kFaultPercent = 6;

// Client data every pointer and image of the program points into.  The
// arrays are valid for elements 0 to 63 with any stride the program uses.
constexpr int kElements = 64;
// The sizes cover the widest reach the actions ask for. With the interleaved stride of up to 80
// bytes, element 63 starts at byte 5040 and its 60 bytes of data end at 5100, inside the 8192
// bytes here. The 2048 entries of the index arrays also match the largest count actDraw passes, so
// raising a stride, a count or kElements means checking these sizes again.
alignas(16) GLfloat gFloats[2048];
alignas(16) GLdouble gDoubles[2048];
alignas(16) GLint gInts[2048];
alignas(16) GLuint gUInts[2048];
alignas(16) GLshort gShorts[2048];
alignas(16) GLushort gUShorts[2048];
alignas(16) GLbyte gBytes[4096];
alignas(16) GLubyte gUBytes[4096];
alignas(16) GLubyte gImage[1 << 18];  // source of every image

// Fills every array from one fixed seed, so the client data is the same in each run and for each
// session seed. The threads share these arrays and the actions only read them, so they have to be
// filled before any thread starts.
void fillClientData()
{
    Rng r{0x5eed};
    for (int i = 0; i < 2048; ++i) {
        gFloats[i] = r.real(-1.0f, 1.0f);
        gDoubles[i] = r.real(-1.0f, 1.0f);
        gInts[i] = r.range(-3, 3);
        // The unsigned arrays serve both as vertex data and as index arrays for glDrawElements.
        // Values from 0 to 63 keep each index on an element the client arrays really have; a
        // larger value would make GL read past them.
        gUInts[i] = GLuint(r.range(0, kElements - 1));
        gShorts[i] = GLshort(r.range(-3, 3));
        gUShorts[i] = GLushort(r.range(0, kElements - 1));
    }
    for (int i = 0; i < 4096; ++i) {
        gBytes[i] = GLbyte(r.next());
        gUBytes[i] = GLubyte(r.range(0, kElements - 1));
    }
    for (GLubyte& b : gImage)
        b = GLubyte(r.next());
}

// Picks a valid enum, or (with the fault chance) a bad one and the error
// it must raise.
template <size_t N>
GLenum chooseEnum(struct Ctx& c, const GLenum (&valid)[N], GLenum& expected);

// What an action works with: the session, its generator by reference, and whether a list is open.
// Because the generator is shared and not copied, each draw moves the whole sequence on, and an
// added or removed draw changes everything that follows for the same seed.
struct Ctx {
    Session& s;
    Rng& r;
    bool listSafe = false;  // compiling: no mistakes, nothing that changes the model or fails at execution

    // While a list is compiled this returns false without drawing a number, since && stops at
    // listSafe. Code that tests fault() therefore needs no separate check for lists.
    bool fault() { return !listSafe && r.chance(kFaultPercent); }
    GLenum bad() { return r.pick(kBadEnums); }
    ContextModel& gc() { return s.gc(); }
    void check(GLenum expected) { s.check(expected); }
};

// Draws the fault first and the enum second. A caller with two enums in one call makes the second
// choice only if the first was valid, and otherwise passes a fixed legal value, so that a single
// bad argument accounts for the error.
template <size_t N>
GLenum chooseEnum(Ctx& c, const GLenum (&valid)[N], GLenum& expected)
{
    // expected is written only on a mistake and left alone otherwise, so the caller has to start
    // it at GL_NO_ERROR. The callers also use it afterwards to tell whether the value they got
    // back is valid.
    if (c.fault()) {
        expected = GL_INVALID_ENUM;
        return c.bad();
    }
    return c.r.pick(valid);
}

// ---------------------------------------------------------------------
// Tables of GL 1.2 enums.

constexpr GLenum kCaps[] = {
    GL_ALPHA_TEST,      GL_AUTO_NORMAL,     GL_BLEND,           GL_CLIP_PLANE0,     GL_CLIP_PLANE1,
    GL_CLIP_PLANE2,     GL_CLIP_PLANE3,     GL_CLIP_PLANE4,     GL_CLIP_PLANE5,     GL_COLOR_LOGIC_OP,
    GL_COLOR_MATERIAL,  GL_CULL_FACE,       GL_DEPTH_TEST,      GL_DITHER,          GL_FOG,
    GL_LIGHT0,          GL_LIGHT1,          GL_LIGHT2,          GL_LIGHT7,          GL_LIGHTING,
    GL_LINE_SMOOTH,     GL_LINE_STIPPLE,    GL_MAP1_COLOR_4,    GL_MAP1_INDEX,      GL_MAP1_NORMAL,
    GL_MAP1_TEXTURE_COORD_2, GL_MAP1_VERTEX_3, GL_MAP1_VERTEX_4, GL_MAP2_COLOR_4,   GL_MAP2_NORMAL,
    GL_MAP2_TEXTURE_COORD_4, GL_MAP2_VERTEX_3, GL_MAP2_VERTEX_4, GL_NORMALIZE,      GL_POINT_SMOOTH,
    GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT, GL_POLYGON_SMOOTH,
    GL_POLYGON_STIPPLE, GL_SCISSOR_TEST,    GL_STENCIL_TEST,    GL_TEXTURE_1D,      GL_TEXTURE_2D,
    GL_TEXTURE_3D,      GL_TEXTURE_GEN_S,   GL_TEXTURE_GEN_T,   GL_TEXTURE_GEN_R,   GL_TEXTURE_GEN_Q,
    GL_RESCALE_NORMAL,  GL_INDEX_LOGIC_OP};

constexpr GLenum kModes[] = {GL_POINTS,         GL_LINES,          GL_LINE_LOOP, GL_LINE_STRIP, GL_TRIANGLES,
                             GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN,   GL_QUADS,     GL_QUAD_STRIP, GL_POLYGON};
constexpr GLenum kCompare[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
constexpr GLenum kFaces[] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK};
// A selection from the eight lights GL guarantees, with the first and the last among them.
constexpr GLenum kLights[] = {GL_LIGHT0, GL_LIGHT1, GL_LIGHT3, GL_LIGHT7};
constexpr GLenum kTexTargets[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D};

// Pixel formats with their component counts, and types with their size in
// bytes (0: a bitmap) and the formats a packed type allows.
struct PixelFormat {
    GLenum format;
    int components;
};
// The component count feeds layoutOf, which multiplies it by the type's size to get the bytes of
// one pixel. A wrong count here would make the guard checks of the reads look at the wrong bytes.
constexpr PixelFormat kColorFormats[] = {
    {GL_RED, 1}, {GL_GREEN, 1}, {GL_BLUE, 1},      {GL_ALPHA, 1},          {GL_RGB, 3},
    {GL_RGBA, 4}, {GL_BGR, 3},  {GL_BGRA, 4},      {GL_LUMINANCE, 1},      {GL_LUMINANCE_ALPHA, 2}};
struct PixelType {
    GLenum type;
    int bytes;
    int packedComponents;  // 0: not packed; otherwise the formats' component count it takes
};
// The order matters, because other code indexes this table: entry 0, GL_UNSIGNED_BYTE, is the
// plain type used as a fallback, and entry 6, GL_FLOAT, is used for depth. The first seven entries
// are not packed and go with every colour format, which is what lets randomColorFormatType finish.
constexpr PixelType kTypes[] = {
    {GL_UNSIGNED_BYTE, 1, 0},          {GL_BYTE, 1, 0},
    {GL_UNSIGNED_SHORT, 2, 0},         {GL_SHORT, 2, 0},
    {GL_UNSIGNED_INT, 4, 0},           {GL_INT, 4, 0},
    {GL_FLOAT, 4, 0},                  {GL_UNSIGNED_BYTE_3_3_2, 1, 3},
    {GL_UNSIGNED_BYTE_2_3_3_REV, 1, 3}, {GL_UNSIGNED_SHORT_5_6_5, 2, 3},
    {GL_UNSIGNED_SHORT_5_6_5_REV, 2, 3}, {GL_UNSIGNED_SHORT_4_4_4_4, 2, 4},
    {GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, 4}, {GL_UNSIGNED_SHORT_5_5_5_1, 2, 4},
    {GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 4}, {GL_UNSIGNED_INT_8_8_8_8, 4, 4},
    {GL_UNSIGNED_INT_8_8_8_8_REV, 4, 4}, {GL_UNSIGNED_INT_10_10_10_2, 4, 4},
    {GL_UNSIGNED_INT_2_10_10_10_REV, 4, 4}};
// Kept out of kTypes because only index and stencil formats may use it. Its size of 0 sends
// layoutOf down the path that counts bits.
constexpr PixelType kBitmapType{GL_BITMAP, 0, 0};

// A packed type takes RGB (3 components) or RGBA and BGRA (4); 5_6_5 and
// 3_3_2 only RGB.
bool packedFits(const PixelType& t, const PixelFormat& f)
{
    if (!t.packedComponents)
        return true;
    // The test names the format instead of comparing counts: GL_BGR has three components as well,
    // but GL 1.2 refuses it with these types.
    if (t.packedComponents == 3)
        return f.format == GL_RGB;
    return f.format == GL_RGBA || f.format == GL_BGRA;
}

// The client store of one transfer, set by the action itself.
struct Store {
    // The defaults are GL's own initial pixel-store values, so a plain Store that is passed to
    // applyStore resets whatever an earlier action left.
    GLint alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0, imageHeight = 0, skipImages = 0;
    GLboolean swap = GL_FALSE, lsbFirst = GL_FALSE;
};

// Draws a store that is legal for an image of this size. The width and height must not be
// negative, so callers clamp a spoiled size to 0 first. The image height and skipped images are
// drawn only for 3D transfers and stay 0 otherwise.
Store randomStore(Ctx& c, int width, int height, bool images)
{
    Store st;
    st.alignment = c.r.pick((const GLint[]){1, 2, 4, 8});
    // A row length of 0 tells GL to use the image's width. Otherwise the length is at least the
    // width, so successive rows never overlap: a width of 5 gives 0 or a value from 5 to 8.
    st.rowLength = c.r.chance(50) ? 0 : width + c.r.range(0, 3);
    st.skipRows = c.r.range(0, 2);
    st.skipPixels = c.r.range(0, 3);
    if (images) {
        st.imageHeight = c.r.chance(50) ? 0 : height + c.r.range(0, 2);
        st.skipImages = c.r.range(0, 1);
    }
    st.swap = c.r.chance(20);
    st.lsbFirst = c.r.chance(20);
    return st;
}

// Sets all eight values for one direction, not only those that differ from the defaults. The pixel
// store lasts between calls and may have been changed by actPixelStore or a popped client state,
// and layoutOf describes the transfer correctly only if GL uses exactly this store.
void applyStore(const Store& st, bool pack)
{
    glPixelStorei(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, st.alignment);
    glPixelStorei(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH, st.rowLength);
    glPixelStorei(pack ? GL_PACK_SKIP_ROWS : GL_UNPACK_SKIP_ROWS, st.skipRows);
    glPixelStorei(pack ? GL_PACK_SKIP_PIXELS : GL_UNPACK_SKIP_PIXELS, st.skipPixels);
    glPixelStorei(pack ? GL_PACK_IMAGE_HEIGHT : GL_UNPACK_IMAGE_HEIGHT, st.imageHeight);
    glPixelStorei(pack ? GL_PACK_SKIP_IMAGES : GL_UNPACK_SKIP_IMAGES, st.skipImages);
    glPixelStorei(pack ? GL_PACK_SWAP_BYTES : GL_UNPACK_SWAP_BYTES, st.swap);
    glPixelStorei(pack ? GL_PACK_LSB_FIRST : GL_UNPACK_LSB_FIRST, st.lsbFirst);
}

// Where each row of an image starts in client memory and how many bytes of
// it the image covers, by GL's client-store rules.
struct Layout {
    // All fields are byte counts from the start of client memory. first is where the first wanted
    // pixel lies after the skips, rowBytes is what one row covers without its padding, and total
    // runs from the start of the memory to the end of the last row, so it is also the size a
    // buffer needs.
    size_t rowStride, imageStride, first, rowBytes, total;
    size_t rowStart(int image, int row) const { return first + size_t(image) * imageStride + size_t(row) * rowStride; }
};

// Works out the client memory of a transfer from its store, size and type. actTexImage uses the
// total to see whether gImage is large enough, and the reading actions use it to size a
// GuardedBuffer and to tell the bytes GL may write from those it must leave alone.
Layout layoutOf(const Store& st, int width, int height, int depth, int components, const PixelType& t)
{
    Layout l{};
    const size_t rowPixels = size_t(st.rowLength > 0 ? st.rowLength : width);
    const size_t rows = size_t(st.imageHeight > 0 ? st.imageHeight : height);
    if (t.bytes == 0) {  // bitmap: bits, rows padded to the alignment
        // Rounds the row up to whole alignment units, counted in bits. With 20 pixels and
        // alignment 4 this is 4 * ((20 + 31) / 32) = 4 bytes; with 10 pixels and alignment 1 it is
        // (10 + 7) / 8 = 2 bytes.
        l.rowStride = size_t(st.alignment) * ((rowPixels + 8 * size_t(st.alignment) - 1) / (8 * size_t(st.alignment)));
        l.imageStride = l.rowStride * rows;
        // Skipped pixels are bits here, so only whole groups of eight move the start. The
        // remainder goes into rowBytes on the next line: skipping 3 pixels of an 8-pixel row
        // starts at the same byte but touches (3 + 8 + 7) / 8 = 2 bytes.
        l.first = size_t(st.skipImages) * l.imageStride + size_t(st.skipRows) * l.rowStride + size_t(st.skipPixels) / 8;
        l.rowBytes = (size_t(st.skipPixels % 8) + size_t(width) + 7) / 8;
    } else {
        // A packed type holds the whole pixel in one element, so the component count drops out.
        // RGB as 5_6_5 takes 1 * 2 = 2 bytes a pixel, while RGB as plain shorts takes 3 * 2 = 6.
        const size_t group = size_t(t.packedComponents ? 1 : components) * size_t(t.bytes);
        const size_t raw = rowPixels * group;
        const size_t a = size_t(st.alignment);
        // GL pads a row only when the element is smaller than the alignment. Five RGB byte pixels
        // are 15 bytes, which alignment 4 rounds up to 16; rows of 4-byte elements are already
        // multiples of 4 and stay as they are.
        l.rowStride = size_t(t.bytes) >= a ? raw : (raw + a - 1) / a * a;
        l.imageStride = l.rowStride * rows;
        l.first = size_t(st.skipImages) * l.imageStride + size_t(st.skipRows) * l.rowStride + size_t(st.skipPixels) * group;
        l.rowBytes = size_t(width) * group;
    }
    // An image with any side 0 covers no bytes. Without the test the formula would ask for row or
    // image -1, which turns into a huge number as a size_t.
    l.total = width && height && depth ? l.rowStart(depth - 1, height - 1) + l.rowBytes : 0;
    return l;
}

// A client buffer for a read, with guard bytes on both sides; after the
// read only the bytes of the image's rows may differ.
struct GuardedBuffer {
    // A read gets data() as its target, so kGuard bytes lie before and after the size asked for.
    // An image of 0 bytes still yields a valid pointer between the guards, which lets the actions
    // pass the buffer for empty and refused reads as well.
    static constexpr size_t kGuard = 64;
    static constexpr unsigned char kFill = 0xA5;
    std::vector<unsigned char> bytes;
    size_t size;
    explicit GuardedBuffer(size_t n) : bytes(n + 2 * kGuard, kFill), size(n) {}
    unsigned char* data() { return bytes.data() + kGuard; }

    // False when a byte outside the image (guards, padding, skipped rows
    // and pixels) was written.
    bool onlyImageWritten(const Layout& l, int height, int depth, bool bitmap) const
    {
        // Marks the bytes that the layout assigns to the image and then requires every other byte
        // to hold the fill value. The layout must be the one the buffer was sized from, and the
        // store it describes must have been applied before the read.
        std::vector<bool> mayChange(bytes.size(), false);
        for (int i = 0; i < depth; ++i)
            for (int row = 0; row < height; ++row) {
                // rowStart counts from the pointer GL was given, while the vector begins one guard
                // earlier, hence the added kGuard.
                size_t at = kGuard + l.rowStart(i, row);
                // A bitmap's first and last bytes may keep bits that are not the image's.
                for (size_t b = 0; b < l.rowBytes + (bitmap ? 1 : 0) && at + b < bytes.size(); ++b)
                    mayChange[at + b] = true;
            }
        for (size_t i = 0; i < bytes.size(); ++i)
            if (!mayChange[i] && bytes[i] != kFill)
                return false;
        return true;
    }
};

// ---------------------------------------------------------------------
// State setters.

void actEnable(Ctx& c)
{
    GLenum expected = GL_NO_ERROR;
    GLenum cap = chooseEnum(c, kCaps, expected);
    // glIsEnabled is left out while a list is compiled. It is a query, which GL runs at once and
    // never puts into a list.
    switch (c.r.range(0, c.listSafe ? 1 : 2)) {
    case 0: glEnable(cap); break;
    case 1: glDisable(cap); break;
    default: glIsEnabled(cap); break;
    }
    c.check(expected);
}

// Either changes the matrix mode or runs one command on the current stack. The errors of push and
// pop depend on the stack's depth, so the model tracks the mode and three depths; the matrices
// themselves are not modelled, as their values raise no error.
void actMatrix(Ctx& c)
{
    ContextModel& gc = c.gc();
    const Limits& lim = c.s.limits;
    GLenum expected = GL_NO_ERROR;
    // A list must not hold a mode change: it would take effect whenever the list is called, and
    // the model would then count pushes on the wrong stack.
    if (!c.listSafe && c.r.chance(40)) {
        static constexpr GLenum kMatrixModes[] = {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE};
        GLenum mode = chooseEnum(c, kMatrixModes, expected);
        glMatrixMode(mode);
        // GL ignores a command it refuses, so the model follows only an accepted mode. The same
        // rule holds for the other model updates in these actions.
        if (expected == GL_NO_ERROR)
            gc.matrixMode = mode;
        c.check(expected);
        return;
    }
    // Index into gc.depth: 0 for modelview, 1 for projection and 2 for texture. The limit is
    // chosen by the same index, since GL gives each stack a maximum of its own.
    int stack = gc.matrixMode == GL_MODELVIEW ? 0 : gc.matrixMode == GL_PROJECTION ? 1 : 2;
    int maxDepth = stack == 0 ? lim.modelview : stack == 1 ? lim.projection : lim.texture;
    GLfloat m[16];
    for (GLfloat& x : m)
        x = c.r.real(-2.0f, 2.0f);
    GLdouble md[16];
    for (int i = 0; i < 16; ++i)
        md[i] = m[i];
    // Push and pop are cases 8 and 9 and stay out of lists, because a list may run many times and
    // each run would move a depth the model could not follow.
    switch (c.r.range(0, c.listSafe ? 7 : 9)) {
    case 0: glLoadIdentity(); break;
    case 1: glRotatef(c.r.real(-360, 360), c.r.real(-1, 1), c.r.real(-1, 1), c.r.real(-1, 1)); break;
    case 2: glTranslatef(c.r.real(-1, 1), c.r.real(-1, 1), c.r.real(-1, 1)); break;
    // One time in ten the z scale is exactly 0, which makes the matrix singular. GL accepts that
    // without an error, so nothing is expected here.
    case 3: glScaled(c.r.real(-2, 2), c.r.real(-2, 2), c.r.chance(10) ? 0.0 : c.r.real(-2, 2)); break;
    case 4: c.r.chance(50) ? glLoadMatrixf(m) : glLoadMatrixd(md); break;
    case 5: c.r.chance(50) ? glMultMatrixf(m) : glMultMatrixd(md); break;
    case 6: {
        // The ranges keep the sides apart: left, bottom and near are at most 0, while right, top
        // and far are at least about 0.1. glOrtho refuses only equal pairs, so the mistake sets
        // right equal to left.
        GLdouble l = c.r.real(-2, 0), r = c.r.real(0.1f, 2), b = c.r.real(-2, 0), t = c.r.real(0.1f, 2);
        GLdouble n = c.r.real(-2, 0), f = c.r.real(0.1f, 2);
        if (c.fault()) {
            expected = GL_INVALID_VALUE;
            r = l;
        }
        glOrtho(l, r, b, t, n, f);
        break;
    }
    case 7: {
        // glFrustum needs both distances positive and different. Near starts at 0.1 and far lies
        // at least 0.1 beyond it; the mistake makes near either 0 or negative.
        GLdouble n = c.r.real(0.1f, 1), f = n + c.r.real(0.1f, 5);
        if (c.fault()) {
            expected = GL_INVALID_VALUE;
            n = c.r.chance(50) ? 0.0 : -n;
        }
        glFrustum(-1, 1, -1, 1, n, f);
        break;
    }
    case 8:
        glPushMatrix();
        // The depth counts the matrices on the stack, the current one included, so it starts at 1
        // and a push fails once it equals the limit. For the same reason the pop below underflows
        // at 1 and not at 0.
        if (gc.depth[stack] == maxDepth)
            expected = GL_STACK_OVERFLOW;
        else
            ++gc.depth[stack];
        break;
    default:
        glPopMatrix();
        if (gc.depth[stack] == 1)
            expected = GL_STACK_UNDERFLOW;
        else
            --gc.depth[stack];
        break;
    }
    c.check(expected);
}

// A sane view now and then, so that geometry lands in the window.
void actResetView(Ctx& c)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, c.s.limits.width, c.s.limits.height);
    // The commands above end in modelview mode whatever the mode was before, so the model has to
    // follow. They replace only the top matrix of each stack, which leaves the depths unchanged.
    c.gc().matrixMode = GL_MODELVIEW;
    c.check(GL_NO_ERROR);
}

// Pushes and pops the server and client attribute stacks. The server stack is modelled in detail
// because a pop can bring back the matrix mode and the texture bindings, on which later errors
// depend. For the client stack a depth is enough.
void actAttrib(Ctx& c)
{
    ContextModel& gc = c.gc();
    GLenum expected = GL_NO_ERROR;
    static constexpr GLbitfield kBits[] = {
        GL_CURRENT_BIT,  GL_POINT_BIT,   GL_LINE_BIT,    GL_POLYGON_BIT, GL_POLYGON_STIPPLE_BIT, GL_PIXEL_MODE_BIT,
        GL_LIGHTING_BIT, GL_FOG_BIT,     GL_DEPTH_BUFFER_BIT, GL_ACCUM_BUFFER_BIT, GL_STENCIL_BUFFER_BIT,
        GL_VIEWPORT_BIT, GL_TRANSFORM_BIT, GL_ENABLE_BIT, GL_COLOR_BUFFER_BIT, GL_HINT_BIT, GL_EVAL_BIT,
        GL_LIST_BIT,     GL_TEXTURE_BIT, GL_SCISSOR_BIT};
    switch (c.r.range(0, 3)) {
    case 0: {
        // Up to four random bits are added to either nothing or everything. A bit drawn twice
        // changes nothing, so the mask holds at least one group and is always legal.
        GLbitfield mask = c.r.chance(30) ? GL_ALL_ATTRIB_BITS : 0;
        for (int i = c.r.range(1, 4); i > 0; --i)
            mask |= c.r.pick(kBits);
        c.s.note("glPushAttrib(%#x) bound %u %u %u", mask, gc.bound[0], gc.bound[1], gc.bound[2]);
        glPushAttrib(mask);
        // On a full stack GL saves nothing and reports an overflow, so the model must not push
        // either.
        if (int(gc.attribStack.size()) == c.s.limits.attrib) {
            expected = GL_STACK_OVERFLOW;
        } else {
            // A matrix mode of 0 means that the transform group was not pushed, which a pop reads
            // as leaving the mode alone. The bindings are copied in any case, but the textures
            // flag decides whether a pop restores them.
            SavedAttribs saved{mask & GL_TRANSFORM_BIT ? gc.matrixMode : 0, (mask & GL_TEXTURE_BIT) != 0, {}, {}};
            for (int d = 0; d < 3; ++d)
                saved.bound[d] = gc.bound[d], saved.boundObjects[d] = gc.boundObjects[d];
            gc.attribStack.push_back(saved);
        }
        break;
    }
    case 1:
        c.s.note("glPopAttrib() bound %u %u %u", gc.bound[0], gc.bound[1], gc.bound[2]);
        glPopAttrib();
        if (gc.attribStack.empty()) {
            expected = GL_STACK_UNDERFLOW;
        } else {
            // saved refers into the vector, so the entry may be removed only after its values have
            // been copied back. The restored object pointers go with the names, so the levels
            // known for each binding come back too.
            const SavedAttribs& saved = gc.attribStack.back();
            if (saved.matrixMode)
                gc.matrixMode = saved.matrixMode;
            if (saved.textures)
                for (int d = 0; d < 3; ++d)
                    gc.bound[d] = saved.bound[d], gc.boundObjects[d] = saved.boundObjects[d];
            gc.attribStack.pop_back();
        }
        break;
    case 2: {
        static constexpr GLbitfield kClientBits[] = {GL_CLIENT_PIXEL_STORE_BIT, GL_CLIENT_VERTEX_ARRAY_BIT,
                                                     GL_CLIENT_ALL_ATTRIB_BITS};
        glPushClientAttrib(c.r.pick(kClientBits));
        // Unlike the matrix depths, this one counts saved entries and starts at 0: a push fails
        // when it equals the limit and a pop fails at 0.
        if (gc.clientDepth == c.s.limits.clientAttrib)
            expected = GL_STACK_OVERFLOW;
        else
            ++gc.clientDepth;
        break;
    }
    default:
        // This can bring back older array pointers and pixel-store values, and neither is
        // modelled. Every pointer the program sets leads into its client data, and the actions
        // that draw a random store apply all of it before their transfer.
        glPopClientAttrib();
        if (gc.clientDepth == 0)
            expected = GL_STACK_UNDERFLOW;
        else
            --gc.clientDepth;
        break;
    }
    c.check(expected);
}

// One state command a visit, with values chosen to be legal or to break exactly one rule. Nothing
// here touches the model, so most cases may also go into a list; the draw and read buffers and the
// polygon stipple, cases 21 to 23, are left out of lists.
void actRasterState(Ctx& c)
{
    GLenum expected = GL_NO_ERROR;
    const Limits& lim = c.s.limits;
    switch (c.r.range(0, c.listSafe ? 20 : 23)) {
    case 0: {
        GLfloat w = c.r.real(0.5f, 4);
        if (c.fault()) {
            expected = GL_INVALID_VALUE;
            // Zero and negative widths are both errors. The width drawn is at least 0.5, so
            // negating it always gives a negative number.
            w = c.r.chance(50) ? 0.0f : -w;
        }
        glLineWidth(w);
        break;
    }
    case 1: {
        GLfloat s = c.r.real(0.5f, 4);
        if (c.fault()) {
            expected = GL_INVALID_VALUE;
            s = -s;
        }
        glPointSize(s);
        break;
    }
    // The factor may lie outside 1 to 256, because GL clamps it instead of raising an error.
    case 2: glLineStipple(c.r.range(-2, 300), GLushort(c.r.next())); break;
    case 3: {
        static constexpr GLenum kPolygonModes[] = {GL_POINT, GL_LINE, GL_FILL};
        GLenum face = chooseEnum(c, kFaces, expected);
        GLenum mode = expected == GL_NO_ERROR ? chooseEnum(c, kPolygonModes, expected) : GL_FILL;
        glPolygonMode(face, mode);
        break;
    }
    case 4: glCullFace(chooseEnum(c, kFaces, expected)); break;
    case 5: {
        static constexpr GLenum kWinding[] = {GL_CW, GL_CCW};
        glFrontFace(chooseEnum(c, kWinding, expected));
        break;
    }
    case 6: {
        static constexpr GLenum kShade[] = {GL_FLAT, GL_SMOOTH};
        glShadeModel(chooseEnum(c, kShade, expected));
        break;
    }
    case 7: glPolygonOffset(c.r.real(-2, 2), c.r.real(-2, 2)); break;
    case 8: {
        // GL 1.2 has different sets for the two factors: only the source may use the destination
        // colour or the saturated alpha, and only the destination may use the source colour.
        // Sharing one table would produce errors the action does not expect.
        static constexpr GLenum kSrc[] = {GL_ZERO,      GL_ONE,       GL_DST_COLOR,           GL_ONE_MINUS_DST_COLOR,
                                          GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
                                          GL_SRC_ALPHA_SATURATE};
        static constexpr GLenum kDst[] = {GL_ZERO,      GL_ONE,       GL_SRC_COLOR,           GL_ONE_MINUS_SRC_COLOR,
                                          GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
        GLenum src = chooseEnum(c, kSrc, expected);
        GLenum dst = expected == GL_NO_ERROR ? chooseEnum(c, kDst, expected) : GL_ZERO;
        glBlendFunc(src, dst);
        break;
    }
    case 9: glAlphaFunc(chooseEnum(c, kCompare, expected), c.r.real(-0.5f, 1.5f)); break;
    case 10: glDepthFunc(chooseEnum(c, kCompare, expected)); break;
    case 11:
        glDepthMask(c.r.chance(50));
        glColorMask(c.r.chance(70), c.r.chance(70), c.r.chance(70), c.r.chance(70));
        glStencilMask(GLuint(c.r.next()));
        glIndexMask(GLuint(c.r.next()));
        break;
    // Values below 0 and above 1 are intended. GL clamps the depth range, as it does the alpha
    // reference above, so no error follows.
    case 12: glDepthRange(c.r.real(-0.5f, 1.5f), c.r.real(-0.5f, 1.5f)); break;
    case 13: glStencilFunc(chooseEnum(c, kCompare, expected), c.r.range(-2, 300), GLuint(c.r.next())); break;
    case 14: {
        static constexpr GLenum kOps[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT};
        // Three enums in one call: once one of them is bad, the rest fall back to GL_KEEP, so the
        // call holds a single mistake.
        GLenum a = chooseEnum(c, kOps, expected);
        GLenum b = expected == GL_NO_ERROR ? chooseEnum(c, kOps, expected) : GL_KEEP;
        GLenum d = expected == GL_NO_ERROR ? chooseEnum(c, kOps, expected) : GL_KEEP;
        glStencilOp(a, b, d);
        break;
    }
    case 15: {
        // The sixteen logic operations have consecutive values from GL_CLEAR to GL_SET, so an
        // offset of 0 to 15 reaches each of them.
        GLenum op = GLenum(GL_CLEAR + c.r.range(0, 15));
        if (c.fault()) {
            expected = GL_INVALID_ENUM;
            op = c.bad();
        }
        glLogicOp(op);
        break;
    }
    case 16: {
        GLsizei w = c.r.range(0, lim.width), h = c.r.range(0, lim.height);
        if (c.fault()) {
            expected = GL_INVALID_VALUE;
            // Zero is a legal scissor width, so plain negation could leave a valid call. -1 - w is
            // negative in every case: 0 becomes -1 and 5 becomes -6.
            w = -1 - w;
        }
        glScissor(c.r.range(-8, lim.width), c.r.range(-8, lim.height), w, h);
        break;
    }
    case 17: {
        GLsizei w = c.r.range(1, lim.width * 2), h = c.r.range(1, lim.height * 2);
        if (c.fault()) {
            expected = GL_INVALID_VALUE;
            h = -h;
        }
        glViewport(c.r.range(-8, lim.width), c.r.range(-8, lim.height), w, h);
        break;
    }
    case 18:
        glClearColor(c.r.real(-0.5f, 1.5f), c.r.real(0, 1), c.r.real(0, 1), c.r.real(0, 1));
        glClearDepth(c.r.real(-0.5f, 1.5f));
        glClearStencil(c.r.range(-3, 300));
        glClearIndex(c.r.real(0, 300));
        glClearAccum(c.r.real(-1, 1), c.r.real(-1, 1), c.r.real(-1, 1), c.r.real(-1, 1));
        break;
    case 19: {
        static constexpr GLenum kHints[] = {GL_PERSPECTIVE_CORRECTION_HINT, GL_POINT_SMOOTH_HINT, GL_LINE_SMOOTH_HINT,
                                            GL_POLYGON_SMOOTH_HINT, GL_FOG_HINT};
        static constexpr GLenum kHintModes[] = {GL_FASTEST, GL_NICEST, GL_DONT_CARE};
        GLenum target = chooseEnum(c, kHints, expected);
        GLenum mode = expected == GL_NO_ERROR ? chooseEnum(c, kHintModes, expected) : GL_DONT_CARE;
        glHint(target, mode);
        break;
    }
    case 20: {
        GLdouble eq[4] = {c.r.real(-1, 1), c.r.real(-1, 1), c.r.real(-1, 1), c.r.real(-1, 1)};
        static constexpr GLenum kPlanes[] = {GL_CLIP_PLANE0, GL_CLIP_PLANE1, GL_CLIP_PLANE2,
                                             GL_CLIP_PLANE3, GL_CLIP_PLANE4, GL_CLIP_PLANE5};
        glClipPlane(chooseEnum(c, kPlanes, expected), eq);
        break;
    }
    case 21:
    case 22: {
        // The buffers of a double-buffered window without stereo or
        // auxiliary buffers.
        const bool draw = c.r.chance(50);
        GLenum mode = c.r.pick((const GLenum[]){GL_FRONT, GL_BACK, GL_LEFT, GL_FRONT_LEFT, GL_BACK_LEFT,
                                                GL_FRONT_AND_BACK, GL_NONE});
        // GL_FRONT_AND_BACK and GL_NONE are legal only for drawing, so a read falls back to the
        // front buffer. The next test does the same for the back buffers of a single-buffered
        // window, which would raise GL_INVALID_OPERATION.
        if (!draw && (mode == GL_FRONT_AND_BACK || mode == GL_NONE))
            mode = GL_FRONT;
        if (!lim.doubleBuffered && (mode == GL_BACK || mode == GL_BACK_LEFT))
            mode = GL_FRONT;
        if (c.fault()) {
            switch (c.r.range(0, 2)) {
            case 0: expected = GL_INVALID_ENUM, mode = c.bad(); break;
            // GL_RIGHT is a valid enum that names a buffer a window without stereo lacks, so the
            // error is GL_INVALID_OPERATION and not GL_INVALID_ENUM. GL_AUX0 below works the same
            // way, but where the window does have auxiliary buffers the call is right and no error
            // is expected.
            case 1: expected = GL_INVALID_OPERATION, mode = GL_RIGHT; break;
            default: expected = lim.auxBuffers ? GL_NO_ERROR : GL_INVALID_OPERATION, mode = GL_AUX0; break;
            }
        }
        draw ? glDrawBuffer(mode) : glReadBuffer(mode);
        break;
    }
    default: {
        GLubyte stipple[128];
        for (GLubyte& b : stipple)
            b = GLubyte(c.r.next());
        glPolygonStipple(stipple);
        break;
    }
    }
    c.check(expected);
}

void actLight(Ctx& c)
{
    GLenum expected = GL_NO_ERROR;
    // Four values satisfy the longest vector parameter. The spot direction and the colour indexes
    // read only the first three.
    GLfloat v[4] = {c.r.real(-1, 1), c.r.real(-1, 1), c.r.real(-1, 1), c.r.real(0, 1)};
    switch (c.r.range(0, 5)) {
    case 0: {
        static constexpr GLenum kVectors[] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_POSITION, GL_SPOT_DIRECTION};
        GLenum light = chooseEnum(c, kLights, expected);
        GLenum pname = expected == GL_NO_ERROR ? chooseEnum(c, kVectors, expected) : GL_AMBIENT;
        glLightfv(light, pname, v);
        break;
    }
    case 1: {
        // Scalar parameters and their ranges.
        GLenum light = c.r.pick(kLights);
        switch (c.r.range(0, 2)) {
        case 0: {
            // The legal spot exponents run from 0 to 128, so the two mistakes step just outside
            // either end.
            GLfloat e = c.r.real(0, 128);
            if (c.fault())
                expected = GL_INVALID_VALUE, e = c.r.chance(50) ? -1.0f : 129.0f;
            glLightf(light, GL_SPOT_EXPONENT, e);
            break;
        }
        case 1: {
            // A cutoff may be 0 to 90 or exactly 180. It is passed as an integer, which cuts off
            // the fraction; the bad values 91 and -2 are whole numbers and stay out of range after
            // the conversion.
            GLfloat a = c.r.chance(30) ? 180.0f : c.r.real(0, 90);
            if (c.fault())
                expected = GL_INVALID_VALUE, a = c.r.chance(50) ? 91.0f : -2.0f;
            glLighti(light, GL_SPOT_CUTOFF, GLint(a));
            break;
        }
        default: {
            GLenum pname = c.r.pick((const GLenum[]){GL_CONSTANT_ATTENUATION, GL_LINEAR_ATTENUATION,
                                                     GL_QUADRATIC_ATTENUATION});
            GLfloat k = c.r.real(0, 2);
            if (c.fault())
                expected = GL_INVALID_VALUE, k = -0.5f;
            glLightf(light, pname, k);
            break;
        }
        }
        break;
    }
    case 2: {
        static constexpr GLenum kMaterials[] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION,
                                                GL_AMBIENT_AND_DIFFUSE, GL_COLOR_INDEXES};
        GLenum face = chooseEnum(c, kFaces, expected);
        GLenum pname = expected == GL_NO_ERROR ? chooseEnum(c, kMaterials, expected) : GL_AMBIENT;
        glMaterialfv(face, pname, v);
        break;
    }
    case 3: {
        // The shininess has the same legal range as the spot exponent, 0 to 128, with both ends
        // allowed.
        GLfloat shininess = c.r.real(0, 128);
        if (c.fault())
            expected = GL_INVALID_VALUE, shininess = c.r.chance(50) ? -3.0f : 200.0f;
        glMaterialf(c.r.pick(kFaces), GL_SHININESS, shininess);
        break;
    }
    case 4:
        switch (c.r.range(0, 3)) {
        case 0: glLightModelfv(GL_LIGHT_MODEL_AMBIENT, v); break;
        case 1: glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, c.r.range(0, 1)); break;
        case 2: glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, c.r.range(0, 1)); break;
        default: {
            static constexpr GLenum kControl[] = {GL_SINGLE_COLOR, GL_SEPARATE_SPECULAR_COLOR};
            glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GLint(chooseEnum(c, kControl, expected)));
            break;
        }
        }
        break;
    default: {
        static constexpr GLenum kColorModes[] = {GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR,
                                                 GL_AMBIENT_AND_DIFFUSE};
        GLenum face = chooseEnum(c, kFaces, expected);
        GLenum mode = expected == GL_NO_ERROR ? chooseEnum(c, kColorModes, expected) : GL_AMBIENT;
        glColorMaterial(face, mode);
        break;
    }
    }
    c.check(expected);
}

void actFog(Ctx& c)
{
    GLenum expected = GL_NO_ERROR;
    switch (c.r.range(0, 3)) {
    case 0: {
        static constexpr GLenum kFogModes[] = {GL_LINEAR, GL_EXP, GL_EXP2};
        glFogi(GL_FOG_MODE, GLint(chooseEnum(c, kFogModes, expected)));
        break;
    }
    case 1: {
        GLfloat d = c.r.real(0, 3);
        if (c.fault())
            expected = GL_INVALID_VALUE, d = -1.0f;
        glFogf(GL_FOG_DENSITY, d);
        break;
    }
    case 2:
        glFogf(GL_FOG_START, c.r.real(-2, 2));
        // Fog start and end have no illegal values, so even a NaN must pass without an error. The
        // density, by contrast, is refused when negative.
        glFogf(GL_FOG_END, c.r.chance(5) ? std::numeric_limits<float>::quiet_NaN() : c.r.real(-2, 2));
        glFogf(GL_FOG_INDEX, c.r.real(0, 10));
        break;
    default: {
        GLfloat color[4] = {c.r.real(0, 1), c.r.real(0, 1), c.r.real(0, 1), c.r.real(0, 1)};
        glFogfv(GL_FOG_COLOR, color);
        break;
    }
    }
    c.check(expected);
}

void actTexState(Ctx& c)
{
    GLenum expected = GL_NO_ERROR;
    // Two of the four draws reach the default case, so texture parameters come up twice as often
    // as the environment or coordinate generation.
    switch (c.r.range(0, 3)) {
    case 0: {
        static constexpr GLenum kEnvModes[] = {GL_MODULATE, GL_DECAL, GL_BLEND, GL_REPLACE};
        if (c.r.chance(30)) {
            GLfloat color[4] = {c.r.real(0, 1), c.r.real(0, 1), c.r.real(0, 1), c.r.real(0, 1)};
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color);
        } else {
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(chooseEnum(c, kEnvModes, expected)));
        }
        break;
    }
    case 1: {
        static constexpr GLenum kCoords[] = {GL_S, GL_T, GL_R, GL_Q};
        GLenum coord = c.r.pick(kCoords);
        if (c.r.chance(40)) {
            GLfloat plane[4] = {c.r.real(-1, 1), c.r.real(-1, 1), c.r.real(-1, 1), c.r.real(-1, 1)};
            glTexGenfv(coord, c.r.chance(50) ? GL_OBJECT_PLANE : GL_EYE_PLANE, plane);
            break;
        }
        GLenum mode = c.r.pick((const GLenum[]){GL_OBJECT_LINEAR, GL_EYE_LINEAR, GL_SPHERE_MAP});
        // Sphere mapping exists only for S and T. A valid draw that lands on R or Q is therefore
        // turned into eye-linear, and the mistake below makes use of the same rule by forcing that
        // pair.
        if (mode == GL_SPHERE_MAP && (coord == GL_R || coord == GL_Q))
            mode = GL_EYE_LINEAR;
        if (c.fault()) {
            expected = GL_INVALID_ENUM;
            if (c.r.chance(50))
                coord = c.r.chance(50) ? GL_R : GL_Q, mode = GL_SPHERE_MAP;
            else
                mode = c.bad();
        }
        glTexGeni(coord, GL_TEXTURE_GEN_MODE, GLint(mode));
        break;
    }
    default: {
        GLenum target = chooseEnum(c, kTexTargets, expected);
        // A bad target is tried with one fixed legal parameter, so that the target alone causes
        // the error.
        if (expected != GL_NO_ERROR) {
            glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            break;
        }
        switch (c.r.range(0, 6)) {
        case 0: {
            static constexpr GLenum kMin[] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST,
                                              GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR,
                                              GL_LINEAR_MIPMAP_LINEAR};
            glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(chooseEnum(c, kMin, expected)));
            break;
        }
        case 1: {
            static constexpr GLenum kMag[] = {GL_NEAREST, GL_LINEAR};
            glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(chooseEnum(c, kMag, expected)));
            break;
        }
        case 2: {
            static constexpr GLenum kWrap[] = {GL_CLAMP, GL_REPEAT, GL_CLAMP_TO_EDGE};
            GLenum pname = c.r.pick((const GLenum[]){GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R});
            glTexParameteri(target, pname, GLint(chooseEnum(c, kWrap, expected)));
            break;
        }
        case 3: {
            GLfloat color[4] = {c.r.real(-1, 2), c.r.real(0, 1), c.r.real(0, 1), c.r.real(0, 1)};
            glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, color);
            break;
        }
        // Priorities outside 0 to 1 are clamped by GL and raise no error.
        case 4: glTexParameterf(target, GL_TEXTURE_PRIORITY, c.r.real(-1, 2)); break;
        case 5:
            glTexParameterf(target, c.r.chance(50) ? GL_TEXTURE_MIN_LOD : GL_TEXTURE_MAX_LOD, c.r.real(-100, 100));
            break;
        default: {
            // A level beyond those the texture has is legal here; only a negative one is refused.
            GLint level = c.r.range(0, 12);
            if (c.fault())
                expected = GL_INVALID_VALUE, level = -1;
            glTexParameteri(target, c.r.chance(50) ? GL_TEXTURE_BASE_LEVEL : GL_TEXTURE_MAX_LEVEL, level);
            break;
        }
        }
        break;
    }
    }
    c.check(expected);
}

// ---------------------------------------------------------------------
// Textures.

int dimsOf(GLenum target) { return target == GL_TEXTURE_1D ? 1 : target == GL_TEXTURE_2D ? 2 : 3; }

// model is a borrowed pointer into the binding held by the context's model. It is good only until
// that binding changes, so an action fetches it, uses it and does not keep it.
struct BoundTexture {
    TexModel* model;
    int dims;
    GLenum target;
};

// The texture the current context has bound to target (its own texture 0,
// or one of the thread's names, possibly deleted since in another
// context, whose object the binding keeps).
// Texture 0 is shared by every context of the share group, the other
// thread's among them: its levels are not the thread's to know, so the
// calls whose error depends on them skip it (model null).
BoundTexture boundTexture(Ctx& c, GLenum target)
{
    // The bindings are indexed by the target's dimensions less one: 1D is 0, 2D is 1 and 3D is 2.
    // The object is read from the binding and not looked up by name, because a deleted name may be
    // gone from the session's map while the binding still holds the object.
    ContextModel& gc = c.gc();
    int d = dimsOf(target);
    return {gc.bound[d - 1] ? gc.boundObjects[d - 1].get() : nullptr, d, target};
}

// Describes a level for the session's notes only, so that a failed sub-image shows what the model
// believed about it. It looks the level up without adding one.
std::string levelText(const TexModel* m, int level)
{
    if (!m)
        return "texture 0";
    auto found = m->levels.find(level);
    if (found == m->levels.end())
        return "no such level";
    char text[64];
    std::snprintf(text, sizeof text, "level %dx%dx%d border %d", found->second.width, found->second.height,
                  found->second.depth, found->second.border);
    return text;
}

void actBindTexture(Ctx& c)
{
    ContextModel& gc = c.gc();
    GLenum expected = GL_NO_ERROR;
    GLenum target = chooseEnum(c, kTexTargets, expected);
    // One bind in five goes to texture 0, after which the actions that need a model skip this
    // target until another name is bound.
    GLuint name = c.r.chance(20) ? 0 : c.s.ownTexture();
    if (expected != GL_NO_ERROR) {
        glBindTexture(target, name);
        c.check(expected);
        return;
    }
    int d = dimsOf(target);
    // The lookup creates an empty entry when the name is new, 0 included. The reference stays
    // valid while the action runs, and the entry for 0 is erased at the end so that the map holds
    // only names of the thread's own.
    std::shared_ptr<TexModel>& object = c.s.textures[name];
    if (name && !object)
        object = std::make_shared<TexModel>();
    // The first successful bind fixes a texture's dimensions. Until then dims is 0 and any target
    // will do; afterwards another target is an error. A name first bound as 2D, for example, gives
    // GL_INVALID_OPERATION when bound as 3D.
    if (name && object->dims && object->dims != d)
        expected = GL_INVALID_OPERATION;
    c.s.note("glBindTexture(%#x, %u), the name's dimensions %d", target, name, name ? object->dims : 0);
    glBindTexture(target, name);
    if (expected == GL_NO_ERROR) {
        if (name)
            object->dims = d;
        gc.bound[d - 1] = name;
        // The binding shares ownership of the object with the map, so the known levels live on as
        // long as something is bound to them, even after the name is erased.
        gc.boundObjects[d - 1] = name ? object : nullptr;
    }
    if (!name)
        c.s.textures.erase(0);
    c.check(expected);
}

// True when another context of the thread binds the name or a glPushAttrib
// saved a binding of it: GL 1.2 leaves open what the name means there
// once it is deleted.
bool boundElsewhere(Session& s, GLuint name)
{
    // The current context's own bindings are skipped, since deleting a texture resets those to 0
    // and actDeleteTextures does the same in the model. The saved attribute stacks are searched in
    // every context, the current one too, because a later pop would bring the name back.
    for (size_t k = 0; k < s.contexts.size(); ++k) {
        const ContextModel& gc = s.contexts[k];
        for (int d = 0; d < 3; ++d)
            if (int(k) != s.current && gc.bound[d] == name)
                return true;
        // An entry pushed without the texture group still carries copies of the bindings, but they
        // are never restored and so do not count.
        for (const SavedAttribs& saved : gc.attribStack)
            if (saved.textures && (saved.bound[0] == name || saved.bound[1] == name || saved.bound[2] == name))
                return true;
    }
    return false;
}

void actDeleteTextures(Ctx& c)
{
    GLuint names[4];
    int n = 0;
    for (int i = c.r.range(0, 4); i > 0; --i) {
        // The same name may be drawn twice. GL ignores names that are not in use, and erasing a
        // missing entry from the map does nothing, so repeats need no handling.
        GLuint name = c.s.ownTexture();
        if (!boundElsewhere(c.s, name))
            names[n++] = name;
    }
    if (c.fault()) {
        glDeleteTextures(-1, names);
        c.check(GL_INVALID_VALUE);
        return;
    }
    c.s.note("glDeleteTextures(%d, %u...)", n, n ? names[0] : 0);
    glDeleteTextures(n, names);
    ContextModel& gc = c.gc();
    for (int i = 0; i < n; ++i) {
        c.s.textures.erase(names[i]);
        // Deleting a bound texture makes its targets fall back to texture 0 in the current
        // context. The model has to follow, or later calls would expect errors by the levels of a
        // texture that is no longer bound.
        for (int d = 0; d < 3; ++d)
            if (gc.bound[d] == names[i]) {
                gc.bound[d] = 0;
                gc.boundObjects[d] = nullptr;
            }
    }
    c.check(GL_NO_ERROR);
}

// Names GL hands out are only looked at, never bound: another thread may
// take the same name for its own texture.
void actTextureNames(Ctx& c)
{
    GLuint names[8];
    GLenum expected = GL_NO_ERROR;
    GLsizei n = c.r.range(0, 8);
    switch (c.r.range(0, 3)) {
    case 0:
        if (c.fault())
            expected = GL_INVALID_VALUE, n = -2;
        glGenTextures(n, names);
        if (expected == GL_NO_ERROR && n > 0) {
            // GL hands out names nothing uses: none of the thread's bound ones.
            for (GLsizei i = 0; i < n; ++i) {
                auto found = c.s.textures.find(names[i]);
                // Only a name that has been bound at least once, and so has dimensions, is really
                // in use. An entry without them does not make a handed-out name wrong.
                if (found != c.s.textures.end() && found->second && found->second->dims) {
                    c.s.note("name %u", names[i]);
                    c.s.fault("glGenTextures handed out a name in use");
                }
            }
        }
        break;
    case 1: glIsTexture(c.s.ownTexture()); break;
    case 2: {
        // Residency of the thread's textures that exist.
        GLuint own[8];
        GLboolean resident[8];
        GLsizei k = 0;
        // glAreTexturesResident raises an error if any name is not an existing texture, so only
        // names with known dimensions are passed. At most eight fit the arrays, and with none at
        // all the call is skipped.
        for (auto& [name, object] : c.s.textures)
            if (name && object && object->dims && k < 8)
                own[k++] = name;
        if (k)
            glAreTexturesResident(k, own, resident);
        break;
    }
    default: {
        // All eight entries are filled even when n is smaller. Names that are no textures are
        // ignored by GL and priorities are clamped, so only a negative count is an error.
        GLclampf priorities[8];
        for (int i = 0; i < 8; ++i) {
            names[i] = c.s.ownTexture();
            priorities[i] = c.r.real(-1, 2);
        }
        if (c.fault())
            expected = GL_INVALID_VALUE, n = -1;
        glPrioritizeTextures(n, names, priorities);
        break;
    }
    }
    c.check(expected);
}

// A level whose size is not a power of two: GL 1.2 refuses it; a GL
// with non-power-of-two textures takes it.
GLenum nonPowerOfTwo(Ctx& c)
{
    // Where the quirk applies no error is expected, and the callers then record the odd size as an
    // ordinary level. Later sub-images are drawn from that size.
    return c.s.backend->quirks & kQuirkNonPowerOfTwo ? GL_NO_ERROR : GL_INVALID_VALUE;
}

struct ImageSpec {
    // The sizes include the border on both sides, as GL takes them.
    GLint level, width, height, depth, border;
};

// A level's size: powers of two (plus the border) up to 16.
ImageSpec randomImage(Ctx& c, int dims)
{
    // The level is drawn apart from the size, so the levels of one texture need not form a
    // complete mipmap chain; GL accepts each on its own. An exponent of 4 with a border gives 16 +
    // 2 = 18. Dimensions the target lacks stay at 1, so that size arithmetic works for every
    // target.
    ImageSpec im{};
    im.level = c.r.range(0, 3);
    im.border = c.r.chance(15) ? 1 : 0;
    im.width = (1 << c.r.range(0, 4)) + 2 * im.border;
    im.height = dims >= 2 ? (1 << c.r.range(0, 4)) + 2 * im.border : 1;
    im.depth = dims == 3 ? (1 << c.r.range(0, 2)) + 2 * im.border : 1;
    return im;
}

// Stores what GL is taken to hold after an accepted call, replacing an earlier image of the same
// level. randomSubRegion draws its offsets from this record, so it has to be skipped when the call
// was refused.
void recordLevel(Ctx& c, TexModel& model, const ImageSpec& im, int dims)
{
    TexLevel lv{im.width, im.height, im.depth, im.border};
    // A GL with this quirk keeps only the inside of a bordered image. An 18 by 18 level with
    // border 1 is recorded as 16 by 16 with border 0, so an offset of -1 later counts as a
    // mistake. Only the dimensions the target has are reduced.
    if (im.border && (c.s.backend->quirks & kQuirkStripsBorders)) {
        lv.width -= 2;
        lv.height -= dims >= 2 ? 2 : 0;
        lv.depth -= dims == 3 ? 2 : 0;
        lv.border = 0;
    }
    model.levels[im.level] = lv;
}

struct FormatType {
    PixelFormat format;
    PixelType type;
};

// Draws pairs until one is legal. This ends because seven of the nineteen types are not packed and
// fit any format.
FormatType randomColorFormatType(Ctx& c)
{
    for (;;) {
        FormatType ft{c.r.pick(kColorFormats), c.r.pick(kTypes)};
        if (packedFits(ft.type, ft.format))
            return ft;
    }
}

// One mistake in a format and type pair, and the error it raises.
GLenum spoilFormatType(Ctx& c, FormatType& ft)
{
    switch (c.r.range(0, 2)) {
    case 0:
        // A bad format with a packed type could be taken as a bad pair.
        ft.format.format = c.bad();
        ft.type = kTypes[0];
        return GL_INVALID_ENUM;
    // Only the enum is replaced; the size in bytes stays that of the valid type, so the layout of
    // the refused call can still be computed.
    case 1: ft.type.type = c.bad(); return GL_INVALID_ENUM;
    default:
        // Each enum is valid by itself, but a packed type with one-component luminance is not a
        // legal pair, which makes this GL_INVALID_OPERATION and not GL_INVALID_ENUM.
        ft.format = {GL_LUMINANCE, 1};
        ft.type = c.r.pick((const PixelType[]){{GL_UNSIGNED_SHORT_5_6_5, 2, 3}, {GL_UNSIGNED_INT_8_8_8_8, 4, 4}});
        return GL_INVALID_OPERATION;
    }
}

// The first four entries are the old component counts. actCopyTexImage starts at index 4 to leave
// them out, so they have to stay in front.
constexpr GLint kInternalFormats[] = {
    1, 2, 3, 4, GL_ALPHA, GL_ALPHA4, GL_ALPHA8, GL_ALPHA12, GL_ALPHA16, GL_LUMINANCE, GL_LUMINANCE4, GL_LUMINANCE8,
    GL_LUMINANCE12, GL_LUMINANCE16, GL_LUMINANCE_ALPHA, GL_LUMINANCE4_ALPHA4, GL_LUMINANCE6_ALPHA2,
    GL_LUMINANCE8_ALPHA8, GL_LUMINANCE12_ALPHA4, GL_LUMINANCE12_ALPHA12, GL_LUMINANCE16_ALPHA16, GL_INTENSITY,
    GL_INTENSITY4, GL_INTENSITY8, GL_INTENSITY12, GL_INTENSITY16, GL_R3_G3_B2, GL_RGB, GL_RGB4, GL_RGB5, GL_RGB8,
    GL_RGB10, GL_RGB12, GL_RGB16, GL_RGBA, GL_RGBA2, GL_RGBA4, GL_RGB5_A1, GL_RGBA8, GL_RGB10_A2, GL_RGBA12,
    GL_RGBA16};

// Specifies a whole level. The mistakes are put into the image description first, then the store
// is drawn and applied for the final size, and only after an accepted call on a real target does
// the model learn the new level.
void actTexImage(Ctx& c)
{
    GLenum target = c.r.pick(kTexTargets);
    int dims = dimsOf(target);
    BoundTexture bound = boundTexture(c, target);
    ImageSpec im = randomImage(c, dims);
    FormatType ft = randomColorFormatType(c);
    GLint internal = c.r.pick(kInternalFormats);
    GLenum expected = GL_NO_ERROR;
    bool proxy = c.r.chance(10);
    if (c.fault()) {
        switch (c.r.range(0, 4)) {
        case 0: expected = GL_INVALID_VALUE, im.level = -1; break;
        // The inside of the image becomes 3 texels wide whatever the border: 3 without one and 5
        // with a border of 1. Adding the border keeps the size itself the only mistake.
        case 1: expected = nonPowerOfTwo(c), im.width = 3 + 2 * im.border; break;
        case 2: expected = GL_INVALID_VALUE, im.border = 2; break;
        case 3: expected = GL_INVALID_VALUE, internal = c.r.chance(50) ? 0 : 5; break;
        default: expected = spoilFormatType(c, ft); break;
        }
        // A proxy may answer an image it cannot take with zeroed level state instead of an error,
        // so mistakes are tried on real targets only.
        proxy = false;
    }
    if (proxy)
        target = dims == 1 ? GL_PROXY_TEXTURE_1D : dims == 2 ? GL_PROXY_TEXTURE_2D : GL_PROXY_TEXTURE_3D;
    Store st = randomStore(c, im.width, im.height, dims == 3);
    applyStore(st, false);
    Layout l = layoutOf(st, im.width, im.height, im.depth, ft.format.components, ft.type);
    // A null pointer is legal and gives a level with undefined contents. It is also the way out if
    // the layout needs more bytes than gImage has, since GL would otherwise read past the array.
    const void* pixels = c.r.chance(10) || l.total > sizeof gImage ? nullptr : gImage;
    c.s.note("target %#x level %d internal %#x %dx%dx%d border %d format %#x type %#x", target, im.level, internal,
             im.width, im.height, im.depth, im.border, ft.format.format, ft.type.type);
    switch (dims) {
    case 1: glTexImage1D(target, im.level, internal, im.width, im.border, ft.format.format, ft.type.type, pixels); break;
    case 2:
        glTexImage2D(target, im.level, internal, im.width, im.height, im.border, ft.format.format, ft.type.type,
                     pixels);
        break;
    default:
        glTexImage3D(target, im.level, internal, im.width, im.height, im.depth, im.border, ft.format.format,
                     ft.type.type, pixels);
        break;
    }
    // A proxy call stores no image, and texture 0 has no model, so neither is recorded.
    if (expected == GL_NO_ERROR && !proxy && bound.model)
        recordLevel(c, *bound.model, im, dims);
    c.check(expected);
}

// A sub-rectangle of a specified level, or a mistake in it.
struct SubRegion {
    GLint level, x, y, z, width, height, depth;
};

// Fills sr and returns the error it must raise. The caller adds a mistake of its own only if this
// is GL_NO_ERROR. A negative width can come back, so sizes have to be clamped before they are used
// for a layout.
GLenum randomSubRegion(Ctx& c, const BoundTexture& bound, SubRegion& sr)
{
    // An empty model stands in for texture 0, so the function needs no null case. It then reports
    // a missing level, but the callers drop the call when the model is null.
    static const TexModel kNone;
    const TexModel& model = bound.model ? *bound.model : kNone;
    sr = {c.r.range(0, 3), 0, 0, 0, 1, 1, 1};
    auto found = model.levels.find(sr.level);
    // Changing part of a level that was never specified is GL_INVALID_OPERATION, even with a
    // harmless region of one texel.
    if (found == model.levels.end()) {
        sr.width = sr.height = sr.depth = 1;
        return GL_INVALID_OPERATION;
    }
    const TexLevel& lv = found->second;
    // An empty region stays off the far edge, where GLs differ.
    auto span = [&](int size, int border, GLint& offset, GLint& extent) {
        // The recorded size includes the border, and offsets start at minus the border. For size
        // 18, border 1 and extent 10 the offset is -1 to 7, and at 7 the region ends at 17,
        // exactly the far edge.
        extent = c.r.range(0, size);
        offset = extent ? c.r.range(-border, -border + size - extent) : 0;
    };
    span(lv.width, lv.border, sr.x, sr.width);
    if (bound.dims >= 2)
        span(lv.height, lv.border, sr.y, sr.height);
    if (bound.dims == 3)
        span(lv.depth, lv.border, sr.z, sr.depth);
    if (c.fault()) {
        switch (c.r.range(0, 2)) {
        // One texel too far: with width 18, border 1 and extent 10 this gives 18 - 1 - 10 + 1 = 8,
        // and 8 + 10 = 18 passes the edge at 17.
        case 0: sr.x = lv.width - lv.border - sr.width + 1; break;  // past the right edge
        case 1: sr.x = -lv.border - 1; break;                          // left of the border
        default: sr.width = -1; break;
        }
        return GL_INVALID_VALUE;
    }
    return GL_NO_ERROR;
}

// Replaces part of a level. The size the model holds does not change, so there is nothing to
// record afterwards.
void actTexSubImage(Ctx& c)
{
    GLenum target = c.r.pick(kTexTargets);
    BoundTexture bound = boundTexture(c, target);
    SubRegion sr;
    GLenum expected = randomSubRegion(c, bound, sr);
    FormatType ft = randomColorFormatType(c);
    if (!bound.model)
        return;
    // The region may already hold a mistake, or its level may be missing; the format is spoiled
    // only when neither is so.
    if (expected == GL_NO_ERROR && c.fault())
        expected = spoilFormatType(c, ft);
    Store st = randomStore(c, std::max(sr.width, 0), std::max(sr.height, 0), bound.dims == 3);
    applyStore(st, false);
    c.s.note("target %#x name %u level %d at %d,%d,%d size %dx%dx%d format %#x type %#x %s", target,
             c.gc().bound[bound.dims - 1], sr.level, sr.x, sr.y, sr.z, sr.width, sr.height, sr.depth,
             ft.format.format, ft.type.type, levelText(bound.model, sr.level).c_str());
    switch (bound.dims) {
    case 1: glTexSubImage1D(target, sr.level, sr.x, sr.width, ft.format.format, ft.type.type, gImage); break;
    case 2:
        glTexSubImage2D(target, sr.level, sr.x, sr.y, sr.width, sr.height, ft.format.format, ft.type.type, gImage);
        break;
    default:
        glTexSubImage3D(target, sr.level, sr.x, sr.y, sr.z, sr.width, sr.height, sr.depth, ft.format.format,
                        ft.type.type, gImage);
        break;
    }
    c.check(expected);
}

void actCopyTexImage(Ctx& c)
{
    // GL has no call that copies the frame buffer into a whole 3D level, so only the first two
    // targets are drawn.
    GLenum target = c.r.chance(50) ? GL_TEXTURE_1D : GL_TEXTURE_2D;
    BoundTexture bound = boundTexture(c, target);
    ImageSpec im = randomImage(c, bound.dims);
    // The frame buffer copies take the named formats, not the counts 1 to 4.
    GLint internal = kInternalFormats[c.r.range(4, int(std::size(kInternalFormats)) - 1)];
    GLenum expected = GL_NO_ERROR;
    if (c.fault()) {
        if (c.r.chance(50))
            expected = GL_INVALID_VALUE, im.level = -2;
        else
            expected = nonPowerOfTwo(c), im.width = 5 + 2 * im.border;
    }
    // The rectangle may start left of or below the window, or run past it. Texels copied from
    // outside are undefined, but that is no error.
    GLint x = c.r.range(-8, c.s.limits.width), y = c.r.range(-8, c.s.limits.height);
    c.s.note("target %#x level %d internal %#x at %d,%d size %dx%d border %d", target, im.level, unsigned(internal),
             x, y, im.width, im.height, im.border);
    if (bound.dims == 1)
        glCopyTexImage1D(target, im.level, GLenum(internal), x, y, im.width, im.border);
    else
        glCopyTexImage2D(target, im.level, GLenum(internal), x, y, im.width, im.height, im.border);
    if (expected == GL_NO_ERROR && bound.model)
        recordLevel(c, *bound.model, im, bound.dims);
    c.check(expected);
}

void actCopyTexSubImage(Ctx& c)
{
    GLenum target = c.r.pick(kTexTargets);
    BoundTexture bound = boundTexture(c, target);
    SubRegion sr;
    GLenum expected = randomSubRegion(c, bound, sr);
    GLint x = c.r.range(-8, c.s.limits.width), y = c.r.range(-8, c.s.limits.height);
    if (!bound.model)
        return;
    c.s.note("target %#x name %u level %d at %d,%d,%d size %dx%d %s", target, c.gc().bound[bound.dims - 1],
             sr.level, sr.x, sr.y, sr.z, sr.width, sr.height, levelText(bound.model, sr.level).c_str());
    switch (bound.dims) {
    case 1: glCopyTexSubImage1D(target, sr.level, sr.x, x, y, sr.width); break;
    case 2: glCopyTexSubImage2D(target, sr.level, sr.x, sr.y, x, y, sr.width, sr.height); break;
    // A 3D copy writes a single slice at z and ignores sr.depth. z always names an existing slice:
    // an extent of 1 or more keeps it at or before the last one, and an extent of 0 leaves z at 0.
    default: glCopyTexSubImage3D(target, sr.level, sr.x, sr.y, sr.z, x, y, sr.width, sr.height); break;
    }
    c.check(expected);
}

// Reads a level back into a guarded buffer sized from the model's record. The error and the bytes
// written are checked apart, so a call that reports the right error but strays outside the image
// is still caught.
void actGetTexImage(Ctx& c)
{
    GLenum target = c.r.pick(kTexTargets);
    BoundTexture bound = boundTexture(c, target);
    GLint level = c.r.range(0, 3);
    FormatType ft = randomColorFormatType(c);
    GLenum expected = GL_NO_ERROR;
    if (c.fault()) {
        switch (c.r.range(0, 2)) {
        case 0: expected = GL_INVALID_VALUE, level = -1; break;
        case 1:
            // A GL with this quirk is not held to refusing these formats, so the mistake is
            // dropped and the call stays valid.
            if (c.s.backend->quirks & kQuirkGetTexImageFormats)
                break;
            expected = GL_INVALID_ENUM;
            ft.format = c.r.pick((const PixelFormat[]){{GL_COLOR_INDEX, 1}, {GL_STENCIL_INDEX, 1}, {GL_DEPTH_COMPONENT, 1}});
            ft.type = kTypes[0];
            break;
        default: expected = spoilFormatType(c, ft); break;
        }
    }
    if (!bound.model)
        return;
    auto found = bound.model->levels.find(level);
    // A level the model does not know counts as an image of size 0. No error is expected for it,
    // and the whole buffer must stay untouched.
    TexLevel lv = found == bound.model->levels.end() ? TexLevel{0, 0, 0, 0} : found->second;
    // Only the alignment varies; applying the full store also sets the other pack values back to
    // 0, so the image starts at the first byte of the buffer.
    Store st;
    st.alignment = c.r.pick((const GLint[]){1, 2, 4, 8});
    applyStore(st, true);
    Layout l = layoutOf(st, lv.width, lv.height, lv.depth, ft.format.components, ft.type);
    GuardedBuffer buffer(l.total);
    c.s.note("target %#x name %u level %d (%dx%dx%d border %d) format %#x type %#x", target,
             c.gc().bound[bound.dims - 1], level, lv.width, lv.height, lv.depth, lv.border, ft.format.format,
             ft.type.type);
    glGetTexImage(target, level, ft.format.format, ft.type.type, buffer.data());
    c.check(expected);
    if (!buffer.onlyImageWritten(l, lv.height, lv.depth, false))
        c.s.fault("glGetTexImage wrote outside the image");
}

void actTexLevelQuery(Ctx& c)
{
    GLenum expected = GL_NO_ERROR;
    static constexpr GLenum kQueryTargets[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_PROXY_TEXTURE_1D,
                                               GL_PROXY_TEXTURE_2D, GL_PROXY_TEXTURE_3D};
    static constexpr GLenum kLevelNames[] = {GL_TEXTURE_WIDTH, GL_TEXTURE_HEIGHT, GL_TEXTURE_DEPTH,
                                             GL_TEXTURE_BORDER, GL_TEXTURE_INTERNAL_FORMAT, GL_TEXTURE_RED_SIZE,
                                             GL_TEXTURE_ALPHA_SIZE, GL_TEXTURE_LUMINANCE_SIZE,
                                             GL_TEXTURE_INTENSITY_SIZE};
    GLenum target = chooseEnum(c, kQueryTargets, expected);
    GLenum pname = expected == GL_NO_ERROR ? chooseEnum(c, kLevelNames, expected) : GL_TEXTURE_WIDTH;
    GLint level = c.r.range(0, 4);
    // Levels that were never specified may be queried without an error. Only a negative level is
    // refused, and it is tried only when both enums are good.
    if (expected == GL_NO_ERROR && c.fault())
        expected = GL_INVALID_VALUE, level = -1;
    GLint v[8];
    // Each of these names answers with one integer. The pattern lets the last test see whether the
    // second element was written as well.
    std::fill(std::begin(v), std::end(v), 0x5A5A5A5A);
    glGetTexLevelParameteriv(target, level, pname, v);
    c.check(expected);
    if (v[1] != 0x5A5A5A5A)
        c.s.fault("glGetTexLevelParameteriv wrote more than one value");
}

// ---------------------------------------------------------------------
// Pixel rectangles.

void actPixelStore(Ctx& c)
{
    GLenum expected = GL_NO_ERROR;
    static constexpr GLenum kNames[] = {GL_UNPACK_ALIGNMENT, GL_PACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH,
                                        GL_PACK_SKIP_ROWS,   GL_UNPACK_SWAP_BYTES, GL_PACK_LSB_FIRST,
                                        GL_UNPACK_IMAGE_HEIGHT, GL_PACK_SKIP_IMAGES};
    GLenum pname = chooseEnum(c, kNames, expected);
    GLint value = c.r.range(0, 3);
    // Alignments must be 1, 2, 4 or 8, so 3 is the mistake. Lengths and skips are refused only
    // when negative. The byte-swap and bit-order flags take any number as true or false, so no bad
    // value is tried for them.
    if (pname == GL_UNPACK_ALIGNMENT || pname == GL_PACK_ALIGNMENT) {
        value = c.r.pick((const GLint[]){1, 2, 4, 8});
        if (expected == GL_NO_ERROR && c.fault())
            expected = GL_INVALID_VALUE, value = 3;
    } else if (expected == GL_NO_ERROR && pname != GL_UNPACK_SWAP_BYTES && pname != GL_PACK_LSB_FIRST &&
               c.fault()) {
        expected = GL_INVALID_VALUE, value = -1;
    }
    c.s.note("glPixelStorei(%#x, %d)", pname, value);
    glPixelStorei(pname, value);
    c.check(expected);
}

void actPixelTransfer(Ctx& c)
{
    GLenum expected = GL_NO_ERROR;
    switch (c.r.range(0, 3)) {
    case 0: {
        static constexpr GLenum kFloats[] = {GL_RED_SCALE, GL_GREEN_BIAS, GL_BLUE_SCALE, GL_ALPHA_BIAS,
                                             GL_DEPTH_SCALE, GL_DEPTH_BIAS, GL_RED_BIAS, GL_ALPHA_SCALE};
        GLenum pname = chooseEnum(c, kFloats, expected);
        glPixelTransferf(pname, c.r.real(-0.5f, 2));
        break;
    }
    case 1: {
        static constexpr GLenum kInts[] = {GL_MAP_COLOR, GL_MAP_STENCIL, GL_INDEX_SHIFT, GL_INDEX_OFFSET};
        GLenum pname = c.r.pick(kInts);
        glPixelTransferi(pname, pname == GL_MAP_COLOR || pname == GL_MAP_STENCIL ? c.r.range(0, 1)
                                                                                   : c.r.range(-3, 3));
        break;
    }
    case 2: glPixelZoom(c.r.real(-3, 3), c.r.real(-3, 3)); break;
    default: {
        static constexpr GLenum kMaps[] = {GL_PIXEL_MAP_I_TO_I, GL_PIXEL_MAP_S_TO_S, GL_PIXEL_MAP_I_TO_R,
                                           GL_PIXEL_MAP_I_TO_A, GL_PIXEL_MAP_R_TO_R, GL_PIXEL_MAP_A_TO_A};
        GLenum map = chooseEnum(c, kMaps, expected);
        // Maps that are looked up by an index need a size that is a power of two. The drawn sizes
        // are 1 to 64 in powers of two for these and any number from 1 to 64 for the others.
        const bool indexed = map == GL_PIXEL_MAP_I_TO_I || map == GL_PIXEL_MAP_S_TO_S ||
                             map == GL_PIXEL_MAP_I_TO_R || map == GL_PIXEL_MAP_I_TO_A;
        GLsizei size = indexed ? 1 << c.r.range(0, 6) : c.r.range(1, 64);
        if (expected == GL_NO_ERROR && c.fault()) {
            expected = GL_INVALID_VALUE;
            // For an indexed map half the mistakes use 3, which is positive but no power of two.
            // The remaining ones, and those of the other maps, are split between a negative size
            // and one of 65537.
            size = indexed && c.r.chance(50) ? 3 : c.r.chance(50) ? -1 : 65537;
            // A GL with this quirk is not expected to refuse the size 3 for the index-to-index
            // map, so the same mistake is made on the stencil map.
            if (size == 3 && map == GL_PIXEL_MAP_I_TO_I && (c.s.backend->quirks & kQuirkIToISize))
                map = GL_PIXEL_MAP_S_TO_S;
        }
        c.s.note("map %#x size %d", map, size);
        if (size > 64 && expected == GL_INVALID_VALUE) {
            // Too large for the table; GL must refuse it before reading.
            glPixelMapfv(map, size, gFloats);
        } else if (c.r.chance(50)) {
            glPixelMapfv(map, size, gFloats);
        } else {
            glPixelMapusv(map, size, gUShorts);
        }
        break;
    }
    }
    c.check(expected);
}

// Depth and stencil transfers in a window without that buffer raise GL_INVALID_OPERATION. These
// two tests keep such transfers out of the valid calls and let the spoiling code use them as
// mistakes.
bool hasDepth(Ctx& c) { return c.s.limits.depthBits > 0; }
bool hasStencil(Ctx& c) { return c.s.limits.stencilBits > 0; }

// Any format and type DrawPixels takes, with its component count.
FormatType randomDrawFormatType(Ctx& c)
{
    // A case whose buffer is missing falls through to the next one, so a window without stencil
    // and depth ends at colour formats. The pair returned may join an index, stencil or depth
    // format with a packed type; callers pass it through unpackAsPlain to mend that.
    switch (c.r.range(0, 5)) {
    case 0: return {{GL_COLOR_INDEX, 1}, c.r.chance(30) ? kBitmapType : c.r.pick(kTypes)};
    case 1:
        if (hasStencil(c))
            return {{GL_STENCIL_INDEX, 1}, c.r.chance(30) ? kBitmapType : c.r.pick(kTypes)};
        [[fallthrough]];
    case 2:
        if (hasDepth(c))
            return {{GL_DEPTH_COMPONENT, 1}, c.r.pick(kTypes)};
        [[fallthrough]];
    default: return randomColorFormatType(c);
    }
}

// Packed types belong to colour formats only.
void unpackAsPlain(FormatType& ft)
{
    // For example, a stencil format drawn with a packed 5_6_5 type becomes unsigned bytes. Pairs
    // from randomColorFormatType already fit and pass unchanged.
    if (ft.type.packedComponents && ft.format.format != GL_RGB && ft.format.format != GL_RGBA &&
        ft.format.format != GL_BGRA)
        ft.type = kTypes[0];
}

GLenum spoilDrawFormatType(Ctx& c, FormatType& ft)
{
    switch (c.r.range(0, 3)) {
    case 0: ft = {{GL_RGBA, 4}, kBitmapType}; return GL_INVALID_ENUM;
    case 1:
        // Reached only when a buffer is really missing: the format and the type are both legal,
        // and the window is what makes the call wrong. With both buffers present the mistake comes
        // from spoilFormatType instead.
        if (!hasDepth(c)) {
            ft = {{GL_DEPTH_COMPONENT, 1}, kTypes[6]};
            return GL_INVALID_OPERATION;
        }
        if (!hasStencil(c)) {
            ft = {{GL_STENCIL_INDEX, 1}, kTypes[0]};
            return GL_INVALID_OPERATION;
        }
        [[fallthrough]];
    default: return spoilFormatType(c, ft);
    }
}

void stencilBitmapQuirk(Ctx& c, FormatType& ft)
{
    // Called after the mistakes are made. It changes only the pair of stencil and bitmap, which
    // none of the spoiling functions produces, so it cannot undo an expected error.
    if ((c.s.backend->quirks & kQuirkNoStencilBitmaps) && ft.format.format == GL_STENCIL_INDEX &&
        ft.type.type == GL_BITMAP)
        ft.type = kTypes[0];
}

void actDrawPixels(Ctx& c)
{
    FormatType ft = randomDrawFormatType(c);
    unpackAsPlain(ft);
    GLsizei w = c.r.range(0, 8), h = c.r.range(0, 8);
    GLenum expected = GL_NO_ERROR;
    if (c.fault()) {
        if (c.r.chance(30))
            expected = GL_INVALID_VALUE, w = -w - 1;
        else
            expected = spoilDrawFormatType(c, ft);
    }
    Store st = randomStore(c, std::max(w, 0), h, false);
    applyStore(st, false);
    stencilBitmapQuirk(c, ft);
    c.s.note("glDrawPixels(%d, %d, %#x, %#x)", w, h, ft.format.format, ft.type.type);
    glDrawPixels(w, h, ft.format.format, ft.type.type, gImage);
    c.check(expected);
}

// Reads a block of the window into a guarded buffer. The format has to be final before the layout
// is computed, so every adjustment and mistake comes first and the store, layout and buffer
// follow.
void actReadPixels(Ctx& c)
{
    FormatType ft = randomDrawFormatType(c);
    unpackAsPlain(ft);
    if (ft.format.format == GL_COLOR_INDEX)  // an RGBA window has no indices to read
        ft = randomColorFormatType(c);
    // After colour indices are replaced above, stencil is the only format left that may be read as
    // a bitmap.
    if (ft.type.type == GL_BITMAP && ft.format.format != GL_STENCIL_INDEX)
        ft.type = kTypes[0];
    GLsizei w = c.r.range(0, 8), h = c.r.range(0, 8);
    GLenum expected = GL_NO_ERROR;
    if (c.fault()) {
        switch (c.r.range(0, 2)) {
        case 0: expected = GL_INVALID_VALUE, h = -1; break;
        // Colour indices are a legal format, but an RGBA window has none to give, which makes this
        // an invalid operation.
        case 1: expected = GL_INVALID_OPERATION, ft = {{GL_COLOR_INDEX, 1}, kTypes[0]}; break;
        default: expected = spoilDrawFormatType(c, ft); break;
        }
    }
    stencilBitmapQuirk(c, ft);
    Store st = randomStore(c, std::max(w, 0), std::max(h, 0), false);
    applyStore(st, true);
    Layout l = layoutOf(st, std::max(w, 0), std::max(h, 0), 1, ft.format.components,
                        ft.type.type == GL_BITMAP ? kBitmapType : ft.type);
    GuardedBuffer buffer(l.total);
    c.s.note("glReadPixels(%d, %d, %#x, %#x)", w, h, ft.format.format, ft.type.type);
    // Part of the block may lie outside the window. Those pixels are undefined, but they still
    // belong to the image's rows, so the guard check treats them like the others.
    glReadPixels(c.r.range(-4, c.s.limits.width), c.r.range(-4, c.s.limits.height), w, h, ft.format.format,
                 ft.type.type, buffer.data());
    c.check(expected);
    if (!buffer.onlyImageWritten(l, std::max(h, 0), 1, ft.type.type == GL_BITMAP))
        c.s.fault("glReadPixels wrote outside the image");
}

void actCopyPixels(Ctx& c)
{
    GLenum expected = GL_NO_ERROR;
    GLenum type = GL_COLOR;
    if (c.r.chance(30) && hasDepth(c))
        type = GL_DEPTH;
    else if (c.r.chance(30) && hasStencil(c))
        type = GL_STENCIL;
    GLsizei w = c.r.range(0, 10), h = c.r.range(0, 10);
    if (c.fault()) {
        switch (c.r.range(0, 2)) {
        case 0: expected = GL_INVALID_ENUM, type = c.bad(); break;
        case 1: expected = GL_INVALID_VALUE, w = -3; break;
        // The mistake needs a buffer the window does not have. If both are present the call stays
        // valid and no error is expected.
        default:
            if (!hasStencil(c))
                expected = GL_INVALID_OPERATION, type = GL_STENCIL;
            else if (!hasDepth(c))
                expected = GL_INVALID_OPERATION, type = GL_DEPTH;
            break;
        }
    }
    const GLint x = c.r.range(-4, c.s.limits.width), y = c.r.range(-4, c.s.limits.height);
    c.s.note("glCopyPixels(%d, %d, %d, %d, %#x)", x, y, w, h, type);
    glCopyPixels(x, y, w, h, type);
    c.check(expected);
}

void actRasterPos(Ctx& c)
{
    switch (c.r.range(0, 3)) {
    // Coordinates slightly beyond 1 let the position fall outside the view at times. GL then marks
    // the raster position invalid without raising an error, and later pixel and bitmap calls draw
    // nothing.
    case 0: glRasterPos2f(c.r.real(-1.2f, 1.2f), c.r.real(-1.2f, 1.2f)); break;
    case 1: glRasterPos3d(c.r.real(-1.2f, 1.2f), c.r.real(-1.2f, 1.2f), c.r.real(-1.2f, 1.2f)); break;
    case 2: glRasterPos4i(c.r.range(-1, 1), c.r.range(-1, 1), c.r.range(-1, 1), c.r.range(0, 2)); break;
    default: glRasterPos2s(0, 0); break;
    }
    c.check(GL_NO_ERROR);
}

void actBitmap(Ctx& c)
{
    GLsizei w = c.r.range(0, 20), h = c.r.range(0, 8);
    GLenum expected = GL_NO_ERROR;
    if (c.fault())
        expected = GL_INVALID_VALUE, h = -2;
    Store st = randomStore(c, w, std::max(h, 0), false);
    applyStore(st, false);
    GLfloat xorig = c.r.real(-4, 4), yorig = c.r.real(-4, 4), xmove = c.r.real(-6, 6), ymove = c.r.real(-6, 6);
    // Programs move the raster position with an empty bitmap and no bits.
    const GLubyte* bits = c.r.chance(10) && (w == 0 || h <= 0) ? nullptr : gImage;
    c.s.note("glBitmap(%d, %d, %g, %g, %g, %g, %s) zoom-free, align %d row %d skip %d %d lsb %d", w, h, xorig, yorig,
             xmove, ymove, bits ? "bits" : "null", st.alignment, st.rowLength, st.skipRows, st.skipPixels, st.lsbFirst);
    glBitmap(w, h, xorig, yorig, xmove, ymove, bits);
    c.check(expected);
}

void actClearAccum(Ctx& c)
{
    GLenum expected = GL_NO_ERROR;
    if (c.r.chance(60)) {
        static constexpr GLbitfield kClearBits[] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT,
                                                    GL_ACCUM_BUFFER_BIT};
        GLbitfield mask = 0;
        for (int i = c.r.range(1, 3); i > 0; --i)
            mask |= c.r.pick(kClearBits);
        // 0x1 is not the bit of any buffer, and one unknown bit is enough for GL to refuse the
        // whole mask.
        if (c.fault())
            expected = GL_INVALID_VALUE, mask |= 0x1;
        glClear(mask);
    } else {
        static constexpr GLenum kOps[] = {GL_ACCUM, GL_LOAD, GL_RETURN, GL_MULT, GL_ADD};
        GLenum op = chooseEnum(c, kOps, expected);
        // Without an accumulation buffer every valid operation is GL_INVALID_OPERATION. A bad enum
        // keeps its own error, since expected is already set then.
        if (expected == GL_NO_ERROR && !c.s.limits.accumBits)
            expected = GL_INVALID_OPERATION;
        // Very large values and NaN are legal arguments, so they must pass without an error.
        GLfloat value = c.r.chance(5) ? 1e6f : c.r.chance(3) ? std::numeric_limits<float>::quiet_NaN()
                                                              : c.r.real(-2, 2);
        if (c.listSafe && expected != GL_NO_ERROR)
            return;
        glAccum(op, value);
    }
    c.check(expected);
}

// ---------------------------------------------------------------------
// Begin/End and the vertex calls.

void noteArrays(Ctx& c);

// One call of a form of the set, named for --verbose.
void callFrom(Ctx& c, Attr attr, GLenum unit = 0)
{
    const FormSet& s = formSet(attr);
    // A set can be empty, for instance when the forms of an extension were not loaded; the call is
    // then skipped.
    if (!s.count)
        return;
    const Form& f = s.forms[c.r.range(0, s.count - 1)];
    c.s.trace(f.name ? f.name : "glMultiTexCoord*ARB");
    callForm(f, c.r, unit);
}

// For each vertex, issues up to three attribute or material calls and then one call that makes a
// vertex: six times in ten a plain vertex form, otherwise an array element or an evaluator. All of
// them are allowed between Begin and End, so listBody can use this for its vertex-only lists.
void vertexCalls(Ctx& c, int vertices)
{
    for (int i = 0; i < vertices; ++i) {
        for (int a = c.r.range(0, 3); a > 0; --a) {
            switch (c.r.range(0, 9)) {
            case 0: case 1: callFrom(c, Attr::Color); break;
            case 2: callFrom(c, Attr::Normal); break;
            case 3: case 4: callFrom(c, Attr::TexCoord); break;
            case 5: callFrom(c, Attr::MultiTexCoord, GL_TEXTURE0_ARB + GLenum(c.r.range(0, 1))); break;
            case 6: callFrom(c, Attr::Index); break;
            case 7:
                c.s.trace("glEdgeFlag");
                c.r.chance(50) ? glEdgeFlag(GLboolean(c.r.range(0, 1))) : glEdgeFlagv((const GLboolean[]){1});
                break;
            case 8: {
                GLfloat m[4] = {c.r.real(0, 1), c.r.real(0, 1), c.r.real(0, 1), 1};
                c.s.trace("glMaterialfv");
                glMaterialfv(c.r.pick(kFaces), c.r.pick((const GLenum[]){GL_DIFFUSE, GL_EMISSION, GL_SPECULAR}), m);
                break;
            }
            default:
                c.s.trace("glMaterialf");
                glMaterialf(c.r.pick(kFaces), GL_SHININESS, c.r.real(0, 128));
                break;
            }
        }
        switch (c.r.range(0, 9)) {
        // This reads the arrays enabled at the moment, all of which have at least kElements
        // elements, so the index stays below 64.
        case 0: c.s.trace("glArrayElement"), glArrayElement(c.r.range(0, kElements - 1)); break;
        case 1: c.s.trace("glEvalCoord1f"), glEvalCoord1f(c.r.real(0, 1)); break;
        case 2: c.s.trace("glEvalCoord2d"), glEvalCoord2d(c.r.real(0, 1), c.r.real(0, 1)); break;
        case 3: c.s.trace("glEvalPoint1"), glEvalPoint1(c.r.range(0, 4)); break;
        default: callFrom(c, Attr::Vertex); break;
        }
    }
}

// Vertex-only lists of the thread, to call between Begin and End.
GLuint vertexList(Ctx& c)
{
    // The map holds true for a list compiled from vertex calls only. Other lists may hold commands
    // GL refuses between Begin and End. Four tries are made, and 0 tells the caller to do without
    // a list.
    for (int tries = 0; tries < 4; ++tries) {
        GLuint name = c.s.ownList();
        auto found = c.s.lists.find(name);
        if (found != c.s.lists.end() && found->second)
            return name;
    }
    return 0;
}

// Commands GL refuses between Begin and End.  Each is refused without
// effect, so none of them changes the model.
void forbiddenCommand(Ctx& c)
{
    static GLint ints[16];
    // The number goes into the note, so a report can be matched to its case here. Changing the
    // cases means changing this range as well.
    const int which = c.r.range(0, 21);
    c.s.note("forbidden command %d inside Begin/End", which);
    switch (which) {
    case 0: glEnable(GL_BLEND); break;
    case 1: glMatrixMode(GL_PROJECTION); break;
    case 2: glLoadIdentity(); break;
    case 3: glPushMatrix(); break;
    case 4: glViewport(0, 0, 4, 4); break;
    case 5: glLineWidth(2); break;
    case 6: glShadeModel(GL_FLAT); break;
    case 7: glGenLists(1); break;
    case 8: glNewList(c.s.ownList(), GL_COMPILE); break;
    case 9: glIsList(c.s.ownList()); break;
    case 10: glEndList(); break;
    case 11: glGetIntegerv(GL_VIEWPORT, ints); break;
    case 12: glFlush(); break;
    case 13: glBindTexture(GL_TEXTURE_2D, c.s.ownTexture()); break;
    case 14: glRasterPos2f(0, 0); break;
    case 15: glClear(GL_COLOR_BUFFER_BIT); break;
    case 16: glPushAttrib(GL_ALL_ATTRIB_BITS); break;
    case 17: glRenderMode(GL_SELECT); break;
    case 18: glDepthFunc(GL_LESS); break;
    case 19: glBegin(GL_POINTS); break;
    case 20: glDrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, gImage); break;
    default: glDeleteLists(c.s.ownList(), 1); break;
    }
}

// One Begin/End group (no mistake and nothing forbidden when listSafe).
GLenum beginEndGroup(Ctx& c)
{
    GLenum expected = GL_NO_ERROR;
    GLenum mode = chooseEnum(c, kModes, expected);
    // A refused glBegin leaves GL outside a group, so there must be no vertices and no glEnd; a
    // glEnd here would be a mistake of its own.
    if (expected != GL_NO_ERROR) {
        glBegin(mode);
        return expected;
    }
    const int vertices = c.r.chance(3) ? c.r.range(20, 120) : c.r.range(0, 12);
    // The forbidden command may come before any vertex, from 0, or after the last one, at
    // vertices. -1 matches no turn of the loop.
    const int forbiddenAt = c.fault() ? c.r.range(0, vertices) : -1;
    // The array notes query GL, which is refused between Begin and End, so they have to come
    // before glBegin.
    if (c.s.shared->verbose) {
        noteArrays(c);
        c.s.note("glBegin(%#x)", mode);
    }
    glBegin(mode);
    // The loop runs one turn more than there are vertices. With 3 vertices, turn 3 only gives a
    // forbidden command its place just before glEnd and then leaves.
    for (int i = 0; i <= vertices; ++i) {
        if (i == forbiddenAt) {
            forbiddenCommand(c);
            expected = GL_INVALID_OPERATION;
        }
        if (i == vertices)
            break;
        if (c.r.chance(5)) {
            if (GLuint list = vertexList(c))
                glCallList(list);
        }
        vertexCalls(c, 1);
    }
    c.s.trace("glEnd");
    glEnd();
    // glGetError is itself not allowed between Begin and End, so the expected error is returned
    // and the caller checks it once the group is closed.
    return expected;
}

void actBeginEnd(Ctx& c)
{
    if (c.fault() && c.r.chance(30)) {
        glEnd();  // without a Begin
        c.check(GL_INVALID_OPERATION);
        return;
    }
    c.check(beginEndGroup(c));
}

// The vertex calls outside Begin/End set the current values.
void actCurrent(Ctx& c)
{
    // The vertex forms are left out: outside Begin and End a vertex has no defined effect, while
    // the attributes here simply replace the current values.
    for (int i = c.r.range(1, 4); i > 0; --i)
        callFrom(c, c.r.pick((const Attr[]){Attr::Color, Attr::Normal, Attr::TexCoord, Attr::Index,
                                             Attr::MultiTexCoord}),
                 GL_TEXTURE0_ARB + GLenum(c.r.range(0, 1)));
    c.check(GL_NO_ERROR);
}

// ---------------------------------------------------------------------
// Client arrays.

struct ArrayType {
    GLenum type;
    const void* data;
    int bytes;
};
// Joins each array type to client data of that type and its size in bytes. Entry 6, GL_FLOAT, is
// what arrayType falls back to, so the order matters.
constexpr ArrayType kArrayTypes[] = {
    {GL_BYTE, gBytes, 1},    {GL_UNSIGNED_BYTE, gUBytes, 1}, {GL_SHORT, gShorts, 2},   {GL_UNSIGNED_SHORT, gUShorts, 2},
    {GL_INT, gInts, 4},      {GL_UNSIGNED_INT, gUInts, 4},   {GL_FLOAT, gFloats, 4},   {GL_DOUBLE, gDoubles, 8}};

const ArrayType& arrayType(GLenum type)
{
    for (const ArrayType& t : kArrayTypes)
        if (t.type == type)
            return t;
    return kArrayTypes[6];
}

// A stride of 0 means tightly packed. Otherwise it is the element's size plus up to three spare
// components: three floats give 12 to 24 bytes. Whole components keep every element aligned for
// its type.
GLsizei randomStride(Ctx& c, int size, int bytes) { return c.r.chance(40) ? 0 : GLsizei((size + c.r.range(0, 3)) * bytes); }

// Points one of six arrays at client data: 0 vertex, 1 normal, 2 colour, 3 index, 4 texture
// coordinates and 5 edge flags. A refused call leaves GL's former pointer in place, which is still
// one into the client data.
void setPointer(Ctx& c, int which, GLenum& expected)
{
    static constexpr GLenum kVertexTypes[] = {GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE};
    static constexpr GLenum kNormalTypes[] = {GL_BYTE, GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE};
    static constexpr GLenum kColorTypes[] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
                                             GL_INT,  GL_UNSIGNED_INT,  GL_FLOAT, GL_DOUBLE};
    static constexpr GLenum kIndexTypes[] = {GL_UNSIGNED_BYTE, GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE};
    const bool spoil = c.fault();
    int size;
    GLenum type;
    switch (which) {
    case 0: size = c.r.range(2, 4), type = c.r.pick(kVertexTypes); break;
    case 1: size = 3, type = c.r.pick(kNormalTypes); break;
    case 2: size = c.r.range(3, 4), type = c.r.pick(kColorTypes); break;
    case 3: size = 1, type = c.r.pick(kIndexTypes); break;
    case 4: size = c.r.range(1, 4), type = c.r.pick(kVertexTypes); break;
    default: size = 1, type = GL_UNSIGNED_BYTE; break;
    }
    // The data and the stride are looked up from the valid type, before a mistake can replace it
    // with an enum the table does not know.
    const ArrayType& t = arrayType(type);
    GLsizei stride = randomStride(c, size, t.bytes);
    if (spoil) {
        // Not every array has a size or a type argument. A mistake that does not apply becomes a
        // negative stride, which all six can have: kind 0 for normals, for example, ends there.
        // The bad sizes sit just outside each legal range: 1 for vertices, 2 for colours and 5 for
        // texture coordinates.
        int kind = c.r.range(0, 2);
        if (kind == 0 && which != 1 && which != 3 && which != 5) {
            expected = GL_INVALID_VALUE, size = which == 2 ? 2 : which == 4 ? 5 : 1;
        } else if (kind == 1 && which != 5) {
            expected = GL_INVALID_ENUM, type = c.bad();
        } else {
            expected = GL_INVALID_VALUE, stride = -4;
        }
    }
    switch (which) {
    case 0: glVertexPointer(size, type, stride, t.data); break;
    case 1: glNormalPointer(type, stride, t.data); break;
    case 2: glColorPointer(size, type, stride, t.data); break;
    case 3: glIndexPointer(type, stride, t.data); break;
    case 4: glTexCoordPointer(size, type, stride, t.data); break;
    default: glEdgeFlagPointer(stride, gUBytes); break;
    }
}

constexpr GLenum kClientArrays[] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_INDEX_ARRAY,
                                    GL_TEXTURE_COORD_ARRAY, GL_EDGE_FLAG_ARRAY};

void actArrayState(Ctx& c)
{
    GLenum expected = GL_NO_ERROR;
    switch (c.r.range(0, 3)) {
    case 0: setPointer(c, c.r.range(0, 5), expected); break;
    case 1: {
        GLenum array = chooseEnum(c, kClientArrays, expected);
        c.r.chance(60) ? glEnableClientState(array) : glDisableClientState(array);
        break;
    }
    case 2: {
        static constexpr GLenum kUnits[] = {GL_TEXTURE0_ARB, GL_TEXTURE1_ARB};
        auto clientActive = reinterpret_cast<void (*)(GLenum)>(c.s.clientActiveTexture);
        // Without the extension there is no unit to choose, so the case does nothing. Otherwise
        // the chosen unit stays active, and later texture coordinate pointers and enables apply to
        // it.
        if (!clientActive)
            break;
        GLenum unit = chooseEnum(c, kUnits, expected);
        clientActive(unit);
        if (expected == GL_NO_ERROR) {
            setPointer(c, 4, expected);
            c.r.chance(60) ? glEnableClientState(GL_TEXTURE_COORD_ARRAY) : glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        break;
    }
    default: {
        static constexpr GLenum kInterleaved[] = {GL_V2F, GL_V3F, GL_C4UB_V2F, GL_C4UB_V3F, GL_C3F_V3F, GL_N3F_V3F,
                                                  GL_C4F_N3F_V3F, GL_T2F_V3F, GL_T4F_V4F, GL_T2F_C4UB_V3F,
                                                  GL_T2F_C3F_V3F, GL_T2F_N3F_V3F, GL_T2F_C4F_N3F_V3F,
                                                  GL_T4F_C4F_N3F_V4F};
        GLenum format = chooseEnum(c, kInterleaved, expected);
        // The longest interleaved format holds 15 floats, 60 bytes, so a stride of 64 to 80 leaves
        // no two elements overlapping.
        GLsizei stride = c.r.chance(50) ? 0 : GLsizei(64 + 4 * c.r.range(0, 4));
        if (expected == GL_NO_ERROR && c.fault())
            expected = GL_INVALID_VALUE, stride = -8;
        glInterleavedArrays(format, stride, gFloats);
        break;
    }
    }
    c.check(expected);
}

// The enabled arrays as the GL reports them, for --verbose.
void noteArrays(Ctx& c)
{
    if (!c.s.shared->verbose)
        return;
    // One row for each array with the names that query it. A 0 marks a query GL does not have,
    // such as the size of the normal array, and is skipped below.
    static constexpr struct {
        GLenum array, size, type, stride, pointer;
    } kArrays[] = {
        {GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE, GL_VERTEX_ARRAY_STRIDE, GL_VERTEX_ARRAY_POINTER},
        {GL_NORMAL_ARRAY, 0, GL_NORMAL_ARRAY_TYPE, GL_NORMAL_ARRAY_STRIDE, GL_NORMAL_ARRAY_POINTER},
        {GL_COLOR_ARRAY, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE, GL_COLOR_ARRAY_STRIDE, GL_COLOR_ARRAY_POINTER},
        {GL_INDEX_ARRAY, 0, GL_INDEX_ARRAY_TYPE, GL_INDEX_ARRAY_STRIDE, GL_INDEX_ARRAY_POINTER},
        {GL_TEXTURE_COORD_ARRAY, GL_TEXTURE_COORD_ARRAY_SIZE, GL_TEXTURE_COORD_ARRAY_TYPE,
         GL_TEXTURE_COORD_ARRAY_STRIDE, GL_TEXTURE_COORD_ARRAY_POINTER},
        {GL_EDGE_FLAG_ARRAY, 0, 0, GL_EDGE_FLAG_ARRAY_STRIDE, GL_EDGE_FLAG_ARRAY_POINTER}};
    for (const auto& a : kArrays) {
        if (!glIsEnabled(a.array))
            continue;
        GLint size = 0, type = 0, stride = 0;
        void* pointer = nullptr;
        if (a.size)
            glGetIntegerv(a.size, &size);
        if (a.type)
            glGetIntegerv(a.type, &type);
        glGetIntegerv(a.stride, &stride);
        glGetPointerv(a.pointer, &pointer);
        c.s.note("array %#x size %d type %#x stride %d at %p", a.array, size, type, stride, pointer);
    }
}

// Draws from whatever arrays are enabled at the time. The rule to keep is that no element past
// kElements - 1 is fetched, since the enabled arrays and their strides are not modelled.
void actDraw(Ctx& c)
{
    noteArrays(c);
    static constexpr GLenum kIndexTypes[] = {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT};
    GLenum expected = GL_NO_ERROR;
    GLenum mode = chooseEnum(c, kModes, expected);
    GLsizei count = c.r.chance(2) ? 2048 : c.r.range(0, 40);
    switch (c.r.range(0, 2)) {
    case 0: {
        // The large count is meant for the indexed draws, whose indices repeat elements. Here the
        // count is cut to 64 and first is chosen so that first + count stays within 64.
        count = std::min(count, GLsizei(kElements));
        GLint first = c.r.range(0, kElements - count);
        if (expected == GL_NO_ERROR && c.fault())
            expected = GL_INVALID_VALUE, count = -1;
        c.s.note("glDrawArrays(%#x, %d, %d)", mode, first, count);
        glDrawArrays(mode, first, count);
        break;
    }
    case 1: {
        GLenum type = expected == GL_NO_ERROR ? chooseEnum(c, kIndexTypes, expected) : GL_UNSIGNED_BYTE;
        if (expected == GL_NO_ERROR && c.fault())
            expected = GL_INVALID_VALUE, count = -5;
        const void* indices = type == GL_UNSIGNED_BYTE ? static_cast<const void*>(gUBytes)
                              : type == GL_UNSIGNED_SHORT ? static_cast<const void*>(gUShorts)
                                                          : static_cast<const void*>(gUInts);
        c.s.note("glDrawElements(%#x, %d, %#x)", mode, count, type);
        glDrawElements(mode, count, type, indices);
        break;
    }
    default: {
        // The range has to cover every index used. gUInts holds values from 0 to 63, so 0 and
        // kElements - 1 are true for any count. The mistake puts the end before the start.
        GLuint start = 0, end = kElements - 1;
        if (expected == GL_NO_ERROR && c.fault())
            expected = GL_INVALID_VALUE, start = 10, end = 5;
        c.s.note("glDrawRangeElements(%#x, %u, %u, %d)", mode, start, end, count);
        glDrawRangeElements(mode, start, end, count, GL_UNSIGNED_INT, gUInts);
        break;
    }
    }
    c.check(expected);
}

// ---------------------------------------------------------------------
// Evaluators.

void actEval(Ctx& c)
{
    GLenum expected = GL_NO_ERROR;
    struct Map {
        GLenum target;
        int k;
    };
    // k is the number of values in one control point. A stride must be at least k, so both the
    // valid strides and the bad one, k - 1, come from it.
    static constexpr Map kMaps1[] = {{GL_MAP1_VERTEX_3, 3}, {GL_MAP1_VERTEX_4, 4}, {GL_MAP1_INDEX, 1},
                                     {GL_MAP1_COLOR_4, 4},  {GL_MAP1_NORMAL, 3},   {GL_MAP1_TEXTURE_COORD_2, 2}};
    static constexpr Map kMaps2[] = {{GL_MAP2_VERTEX_3, 3}, {GL_MAP2_VERTEX_4, 4}, {GL_MAP2_COLOR_4, 4},
                                     {GL_MAP2_NORMAL, 3},   {GL_MAP2_TEXTURE_COORD_4, 4}};
    switch (c.r.range(0, 4)) {
    case 0: {
        Map m = c.r.pick(kMaps1);
        // GL guarantees a maximum order of at least 8, so these orders are legal everywhere. The
        // mistakes use 0 or one more than this GL's own limit.
        GLint order = c.r.range(1, 8), stride = m.k + c.r.range(0, 2);
        GLfloat u1 = c.r.real(-1, 1), u2 = u1 + c.r.real(0.1f, 2);
        if (c.fault()) {
            switch (c.r.range(0, 3)) {
            case 0: expected = GL_INVALID_VALUE, u2 = u1; break;
            case 1: expected = GL_INVALID_VALUE, order = c.r.chance(50) ? 0 : c.s.limits.evalOrder + 1; break;
            case 2: expected = GL_INVALID_VALUE, stride = m.k - 1; break;
            default: expected = GL_INVALID_ENUM, m.target = c.bad(); break;
            }
        }
        if (order > 8)  // refused before reading; any pointer
            glMap1f(m.target, u1, u2, stride, order, gFloats);
        else
            c.r.chance(50) ? glMap1f(m.target, u1, u2, stride, order, gFloats)
                           : glMap1d(m.target, u1, u2, stride, order, gDoubles);
        break;
    }
    case 1: {
        Map m = c.r.pick(kMaps2);
        GLint uorder = c.r.range(1, 6), vorder = c.r.range(1, 6);
        // Lays the control points out with u running fastest. With 3 values a point and a u order
        // of 4, the u stride is 3 and the v stride 12 to 14.
        GLint ustride = m.k, vstride = m.k * uorder + c.r.range(0, 2);
        if (c.r.chance(50))
            std::swap(ustride, vstride), ustride = m.k * vorder;
        if (c.fault()) {
            switch (c.r.range(0, 2)) {
            case 0: expected = GL_INVALID_VALUE, vorder = 0; break;
            case 1: expected = GL_INVALID_VALUE, vstride = m.k - 1; break;
            // This target is a valid enum for a curve but not for a surface, so glMap2 refuses it.
            default: expected = GL_INVALID_ENUM, m.target = GL_MAP1_VERTEX_3; break;
            }
        }
        c.r.chance(50) ? glMap2f(m.target, 0, 1, ustride, uorder, 0, 1, vstride, vorder, gFloats)
                       : glMap2d(m.target, 0, 1, ustride, uorder, 0, 1, vstride, vorder, gDoubles);
        break;
    }
    case 2: {
        GLint n = c.r.range(1, 10);
        if (c.fault())
            expected = GL_INVALID_VALUE, n = 0;
        c.r.chance(50) ? glMapGrid1f(n, c.r.real(-1, 1), c.r.real(-1, 2))
                       : glMapGrid2d(n, c.r.real(-1, 1), c.r.real(-1, 2), c.r.range(1, 10), 0, 1);
        break;
    }
    case 3: {
        // A mesh in one dimension has no faces, so GL_FILL belongs to the second table only.
        static constexpr GLenum kMesh1[] = {GL_POINT, GL_LINE};
        GLenum mode = chooseEnum(c, kMesh1, expected);
        glEvalMesh1(mode, c.r.range(-2, 4), c.r.range(0, 10));
        break;
    }
    default: {
        static constexpr GLenum kMesh2[] = {GL_POINT, GL_LINE, GL_FILL};
        GLenum mode = chooseEnum(c, kMesh2, expected);
        glEvalMesh2(mode, c.r.range(0, 3), c.r.range(0, 6), c.r.range(-1, 3), c.r.range(0, 6));
        break;
    }
    }
    c.check(expected);
}

// ---------------------------------------------------------------------
// Display lists.

// What a list may hold: calls that are right at execution whatever the
// state then, and that leave the model as it was.
void listBody(Ctx& c, GLuint name, bool vertexOnly)
{
    if (vertexOnly) {
        vertexCalls(c, c.r.range(1, 6));
        return;
    }
    // The actions in this table leave the model alone when listSafe is set, and an action added
    // here has to do the same. GL runs glPixelStorei and glGetError at once instead of compiling
    // them, so a transfer's store is in force while its pixels are taken into the list, and the
    // checks work while it is open.
    static void (*const kBody[])(Ctx&) = {actEnable,   actRasterState, actLight, actFog,   actTexState,
                                          actDrawPixels, actBitmap,    actRasterPos, actDraw, actEval,
                                          actCopyPixels, actCurrent,   actMatrix};
    for (int i = c.r.range(1, 5); i > 0; --i) {
        if (c.r.chance(20)) {
            c.check(beginEndGroup(c));
        } else if (c.r.chance(8) && name > c.s.listBase) {
            // One call of another list of the thread, lower in name, so
            // that lists form chains and never cycles.
            glCallList(c.s.listBase + GLuint(c.r.range(0, int(name - c.s.listBase) - 1)));
            c.check(GL_NO_ERROR);
        } else {
            auto body = c.r.pick(kBody);
            body(c);
        }
    }
}

// Compiles, calls, deletes and queries lists. The session's map records for each compiled name
// whether it holds vertex calls only, which is what vertexList needs to know.
void actList(Ctx& c)
{
    GLenum expected = GL_NO_ERROR;
    switch (c.r.range(0, 6)) {
    case 0:
    case 1: {
        GLuint name = c.s.ownList();
        GLenum mode = c.r.chance(50) ? GL_COMPILE : GL_COMPILE_AND_EXECUTE;
        if (c.fault()) {
            switch (c.r.range(0, 2)) {
            // None of these three opens a list, so the action returns without a glEndList.
            case 0: glNewList(0, mode), expected = GL_INVALID_VALUE; break;
            case 1: glNewList(name, c.bad()), expected = GL_INVALID_ENUM; break;
            default: glEndList(), expected = GL_INVALID_OPERATION; break;
            }
            c.check(expected);
            return;
        }
        const bool vertexOnly = c.r.chance(40);
        // On a backend with this quirk no list is compiled, so the map stays empty and vertexList
        // finds nothing.
        if (c.s.backend->quirks & kQuirkNoLists)
            return;
        c.s.note("glNewList(%u, %#x)%s", name, mode, vertexOnly ? ", vertex calls only" : "");
        glNewList(name, mode);
        // From here to the end of the body no mistakes are made and nothing changes the model. The
        // flag must be cleared again, or the following actions of this session would never make a
        // mistake.
        c.listSafe = true;
        listBody(c, name, vertexOnly);
        c.listSafe = false;
        if (c.r.chance(5)) {
            glNewList(name + 1, GL_COMPILE);  // refused: a list is open; not compiled
            c.check(GL_INVALID_OPERATION);
        }
        glEndList();
        // A new definition replaces the old one at glEndList, and the entry is overwritten at the
        // same point.
        c.s.lists[name] = vertexOnly;
        c.check(GL_NO_ERROR);
        return;
    }
    case 2:
        // The name may have no list. GL ignores such a call, so no error is expected.
        glCallList(c.s.ownList());
        break;
    case 3: {
        static constexpr GLenum kNameTypes[] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT, GL_INT,
                                                GL_UNSIGNED_INT, GL_FLOAT, GL_2_BYTES, GL_3_BYTES, GL_4_BYTES};
        GLenum type = chooseEnum(c, kNameTypes, expected);
        GLsizei n = c.r.chance(2) ? 9000 : c.r.range(0, 8);
        if (expected == GL_NO_ERROR && c.fault())
            expected = GL_INVALID_VALUE, n = -1;
        // Offsets 0 to 31 from the thread's base, in the type's encoding.
        static thread_local unsigned char names[9000 * 4];
        for (GLsizei i = 0; i < std::max(n, 0); ++i) {
            unsigned offset = unsigned(c.r.range(0, 31));
            switch (type) {
            case GL_FLOAT: {
                GLfloat f = GLfloat(offset);
                std::memcpy(names + 4 * i, &f, 4);
                break;
            }
            case GL_SHORT: case GL_UNSIGNED_SHORT: {
                GLushort s = GLushort(offset);
                std::memcpy(names + 2 * i, &s, 2);
                break;
            }
            case GL_INT: case GL_UNSIGNED_INT: std::memcpy(names + 4 * i, &offset, 4); break;
            // GL reads these types with the highest byte first, whatever the machine's byte order,
            // so the small offset goes into the last byte and the others are 0.
            case GL_2_BYTES: names[2 * i] = 0, names[2 * i + 1] = GLubyte(offset); break;
            case GL_3_BYTES: names[3 * i] = 0, names[3 * i + 1] = 0, names[3 * i + 2] = GLubyte(offset); break;
            case GL_4_BYTES: names[4 * i] = names[4 * i + 1] = names[4 * i + 2] = 0, names[4 * i + 3] = GLubyte(offset); break;
            default: names[i] = GLubyte(offset); break;
            }
        }
        // GL adds the base to every offset, so with a base of 10000 the offset 5 calls list 10005.
        // The base is set right before the call because a popped attribute group may have changed
        // it.
        glListBase(c.s.listBase);
        glCallLists(n, type, names);
        break;
    }
    case 4: {
        GLsizei range = c.r.range(0, 4);
        GLuint first = c.s.ownList();
        if (c.fault())
            expected = GL_INVALID_VALUE, range = -1;
        glDeleteLists(first, range);
        // The names must leave the map together with the lists, or vertexList could go on offering
        // a list that no longer exists. Erasing names that were never compiled does nothing.
        if (expected == GL_NO_ERROR)
            for (GLuint n = first; n < first + GLuint(range); ++n)
                c.s.lists.erase(n);
        break;
    }
    case 5: {
        GLsizei n = c.r.range(0, 3);
        if (c.fault())
            expected = GL_INVALID_VALUE, n = -1;
        glGenLists(n);  // reserved names are left alone: another thread may use them
        break;
    }
    default: glIsList(c.s.ownList()); break;
    }
    c.check(expected);
}

// ---------------------------------------------------------------------
// Feedback and selection.

// Walks what feedback returned: every token with its vertices, exactly
// `count` values.
bool feedbackWellFormed(const std::vector<GLfloat>& buffer, GLint count, GLenum type)
{
    // Values per vertex in an RGBA context: 2 or 3 coordinates, then 4 for the colour, then 4 for
    // the texture coordinates. That gives 3 + 4 = 7, 7 + 4 = 11, and 12 with a fourth coordinate.
    int vertex = type == GL_2D ? 2 : type == GL_3D ? 3 : type == GL_3D_COLOR ? 7 : type == GL_3D_COLOR_TEXTURE ? 11 : 12;
    GLint at = 0;
    while (at < count) {
        GLint token = GLint(buffer[size_t(at++)]);
        int values;
        switch (token) {
        case GL_POINT_TOKEN: case GL_BITMAP_TOKEN: case GL_DRAW_PIXEL_TOKEN: case GL_COPY_PIXEL_TOKEN:
            values = vertex;
            break;
        case GL_LINE_TOKEN: case GL_LINE_RESET_TOKEN: values = 2 * vertex; break;
        case GL_POLYGON_TOKEN:
            if (at >= count)
                return false;
            // A polygon starts with its number of vertices. A triangle in GL_3D takes 1 + 3 * 3 =
            // 10 values after the token.
            values = 1 + GLint(buffer[size_t(at)]) * vertex;
            if (buffer[size_t(at)] < 3)
                return false;
            break;
        case GL_PASS_THROUGH_TOKEN: values = 1; break;
        default: return false;
        }
        at += values;
    }
    // A record that claims more values than remain pushes the position past count. The loop then
    // stops, and this comparison reports it.
    return at == count;
}

bool hitsWellFormed(const std::vector<GLuint>& buffer, GLint hits, GLint size, GLint maxNames)
{
    GLint at = 0;
    for (GLint h = 0; h < hits; ++h) {
        // Each hit has three fixed values, the number of names and the smallest and largest depth,
        // followed by the names. A hit with 2 names takes 5 values, and both the fixed part and
        // the names must end within the buffer.
        if (at + 3 > size)
            return false;
        GLuint names = buffer[size_t(at)];
        if (GLint(names) > maxNames)
            return false;
        at += 3 + GLint(names);
        if (at > size)
            return false;
    }
    return true;
}

// The smallest feedback or select buffer: none, unless the GL takes an
// empty buffer for a missing one.
int emptyBuffer(Ctx& c) { return c.s.backend->quirks & kQuirkEmptyRenderBuffers ? 1 : 0; }

// Moves from the present render mode to `next`, giving feedback or
// selection a buffer first; the count GL returns for the mode it leaves
// must describe what it wrote.
void switchRenderMode(Ctx& c, GLenum next)
{
    ContextModel& gc = c.gc();
    c.s.note("from %#x to %#x", gc.renderMode, next);
    // GL refuses to enter either mode without a buffer, so the buffer is given first. The size and
    // type stored here belong to the new mode. The callers never ask for the mode already in
    // force, so the records checked below still have their own values.
    if (next == GL_FEEDBACK) {
        static constexpr GLenum kTypes[] = {GL_2D, GL_3D, GL_3D_COLOR, GL_3D_COLOR_TEXTURE, GL_4D_COLOR_TEXTURE};
        gc.feedbackType = c.r.pick(kTypes);
        gc.feedbackSize = c.r.range(emptyBuffer(c), GLint(gc.feedback.size()));
        // GL keeps this pointer and writes through it until the mode is left. The memory therefore
        // belongs to the context's model, and the vector must not be resized meanwhile.
        glFeedbackBuffer(gc.feedbackSize, gc.feedbackType, gc.feedback.data());
    } else if (next == GL_SELECT) {
        gc.selectSize = c.r.range(emptyBuffer(c), GLint(gc.select.size()));
        glSelectBuffer(gc.selectSize, gc.select.data());
    }
    // The return value belongs to the mode being left: the number of values for feedback, the
    // number of hits for selection, 0 for rendering and -1 when the buffer was too small. That is
    // why gc.renderMode is changed only after the checks.
    GLint count = glRenderMode(next);
    if (gc.renderMode == GL_FEEDBACK) {
        if (count < -1 || count > gc.feedbackSize)
            c.s.fault("feedback count out of range");
        else if (count >= 0 && !feedbackWellFormed(gc.feedback, count, gc.feedbackType))
            c.s.fault("feedback records malformed");
    } else if (gc.renderMode == GL_SELECT) {
        c.s.note("%d hits in %d: %u %u %u %u %u %u %u %u", count, gc.selectSize, gc.select[0], gc.select[1],
                 gc.select[2], gc.select[3], gc.select[4], gc.select[5], gc.select[6], gc.select[7]);
        if (count < -1)
            c.s.fault("hit count out of range");
        else if (count > 0 && !hitsWellFormed(gc.select, count, gc.selectSize, c.s.limits.names))
            c.s.fault("hit records malformed");
    } else if (count != 0) {
        c.s.fault("leaving render mode answered a count");
    }
    gc.renderMode = next;
    if (next == GL_SELECT) {
        // GL ignores name commands outside selection, so the stack can be cleared only after the
        // switch. It puts GL's stack and nameDepth at the same starting point.
        glInitNames();
        gc.nameDepth = 0;
    }
}

// Enters or leaves feedback and selection, or makes one mistake about them. The mistakes change
// neither the mode nor a buffer, so the model needs no update after them.
void actRenderMode(Ctx& c)
{
    ContextModel& gc = c.gc();
    GLenum expected = GL_NO_ERROR;
    if (c.fault()) {
        switch (c.r.range(0, 2)) {
        case 0: glRenderMode(c.bad()), expected = GL_INVALID_ENUM; break;
        case 1:
            // A new buffer while feedback uses the old one, or a bad size
            // or type.
            if (gc.renderMode == GL_FEEDBACK)
                glFeedbackBuffer(16, GL_3D, gc.feedback.data()), expected = GL_INVALID_OPERATION;
            else if (c.r.chance(50))
                glFeedbackBuffer(-1, GL_3D, gc.feedback.data()), expected = GL_INVALID_VALUE;
            else
                glFeedbackBuffer(16, c.bad(), gc.feedback.data()), expected = GL_INVALID_ENUM;
            break;
        default:
            // While selection is active its buffer is in use and a new one is refused, whatever
            // its size. Outside selection the mistake has to be a negative size.
            if (gc.renderMode == GL_SELECT)
                glSelectBuffer(4, gc.select.data()), expected = GL_INVALID_OPERATION;
            else
                glSelectBuffer(-1, gc.select.data()), expected = GL_INVALID_VALUE;
            break;
        }
        c.check(expected);
        return;
    }
    if (gc.renderMode != GL_RENDER) {
        GLenum other = gc.renderMode == GL_FEEDBACK ? GL_SELECT : GL_FEEDBACK;
        // Four times in five the mode goes back to rendering. Otherwise it changes straight to the
        // other special mode, which checks the old records and sets a new buffer in one step.
        switchRenderMode(c, c.r.chance(80) ? GL_RENDER : other);
        c.check(GL_NO_ERROR);
        return;
    }
    switchRenderMode(c, c.r.chance(50) ? GL_FEEDBACK : GL_SELECT);
    c.check(GL_NO_ERROR);
    // Some visits draw and leave at once; the others stay in the mode for
    // the actions that follow.
    if (c.r.chance(40)) {
        if (gc.renderMode == GL_SELECT)
            glPushName(7), ++gc.nameDepth;
        c.check(beginEndGroup(c));
        if (gc.renderMode == GL_FEEDBACK)
            glPassThrough(c.r.real(0, 10));
        switchRenderMode(c, GL_RENDER);
        c.check(GL_NO_ERROR);
    }
}

// GL accepts the name commands in any mode but ignores them outside selection. The model therefore
// counts depths, and expects stack errors, only while selecting.
void actNames(Ctx& c)
{
    ContextModel& gc = c.gc();
    const bool selecting = gc.renderMode == GL_SELECT;
    GLenum expected = GL_NO_ERROR;
    switch (c.r.range(0, 4)) {
    case 0: glInitNames(); gc.nameDepth = selecting ? 0 : gc.nameDepth; break;
    case 1:
        glPushName(GLuint(c.r.next()));
        if (selecting && gc.nameDepth == c.s.limits.names)
            expected = GL_STACK_OVERFLOW;
        else if (selecting)
            ++gc.nameDepth;
        break;
    case 2:
        glPopName();
        if (selecting && gc.nameDepth == 0)
            expected = GL_STACK_UNDERFLOW;
        else if (selecting)
            --gc.nameDepth;
        break;
    case 3:
        glLoadName(GLuint(c.r.next()));
        // Loading replaces the top name, so an empty stack is GL_INVALID_OPERATION and not an
        // underflow.
        if (selecting && gc.nameDepth == 0)
            expected = GL_INVALID_OPERATION;
        break;
    default: glPassThrough(c.r.real(-5, 5)); break;
    }
    c.check(expected);
}

// ---------------------------------------------------------------------
// Queries.

constexpr GLenum kGetNames[] = {
    GL_CURRENT_COLOR, GL_CURRENT_INDEX, GL_CURRENT_NORMAL, GL_CURRENT_TEXTURE_COORDS, GL_CURRENT_RASTER_COLOR,
    GL_CURRENT_RASTER_POSITION, GL_CURRENT_RASTER_POSITION_VALID, GL_CURRENT_RASTER_DISTANCE, GL_EDGE_FLAG,
    GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE, GL_VERTEX_ARRAY_STRIDE, GL_COLOR_ARRAY_SIZE,
    GL_MODELVIEW_MATRIX, GL_PROJECTION_MATRIX, GL_TEXTURE_MATRIX, GL_VIEWPORT, GL_DEPTH_RANGE,
    GL_MODELVIEW_STACK_DEPTH, GL_PROJECTION_STACK_DEPTH, GL_MATRIX_MODE, GL_NORMALIZE, GL_RESCALE_NORMAL,
    GL_CLIP_PLANE0, GL_FOG_COLOR, GL_FOG_INDEX, GL_FOG_DENSITY, GL_FOG_START, GL_FOG_END, GL_FOG_MODE, GL_FOG,
    GL_SHADE_MODEL, GL_LIGHTING, GL_COLOR_MATERIAL, GL_LIGHT_MODEL_AMBIENT, GL_LIGHT_MODEL_TWO_SIDE,
    GL_LIGHT_MODEL_COLOR_CONTROL, GL_POINT_SIZE, GL_POINT_SMOOTH, GL_LINE_WIDTH, GL_LINE_STIPPLE_PATTERN,
    GL_LINE_STIPPLE_REPEAT, GL_CULL_FACE_MODE, GL_FRONT_FACE, GL_POLYGON_MODE, GL_POLYGON_OFFSET_FACTOR,
    GL_TEXTURE_BINDING_1D, GL_TEXTURE_BINDING_2D, GL_TEXTURE_BINDING_3D, GL_TEXTURE_GEN_S, GL_SCISSOR_BOX,
    GL_ALPHA_TEST_FUNC, GL_ALPHA_TEST_REF, GL_STENCIL_FUNC, GL_STENCIL_VALUE_MASK, GL_STENCIL_REF,
    GL_STENCIL_FAIL, GL_DEPTH_FUNC, GL_BLEND_SRC, GL_BLEND_DST, GL_LOGIC_OP_MODE, GL_DRAW_BUFFER,
    GL_INDEX_WRITEMASK, GL_COLOR_WRITEMASK, GL_DEPTH_WRITEMASK, GL_STENCIL_WRITEMASK, GL_COLOR_CLEAR_VALUE,
    GL_DEPTH_CLEAR_VALUE, GL_STENCIL_CLEAR_VALUE, GL_ACCUM_CLEAR_VALUE, GL_UNPACK_SWAP_BYTES,
    GL_UNPACK_ROW_LENGTH, GL_PACK_ALIGNMENT, GL_UNPACK_IMAGE_HEIGHT, GL_MAP_COLOR, GL_INDEX_SHIFT,
    GL_RED_SCALE, GL_DEPTH_BIAS, GL_ZOOM_X, GL_ZOOM_Y, GL_PIXEL_MAP_I_TO_I_SIZE, GL_PIXEL_MAP_R_TO_R_SIZE,
    GL_READ_BUFFER, GL_MAP1_GRID_DOMAIN, GL_MAP1_GRID_SEGMENTS, GL_MAP2_GRID_DOMAIN, GL_MAP2_GRID_SEGMENTS,
    GL_AUTO_NORMAL, GL_PERSPECTIVE_CORRECTION_HINT, GL_FOG_HINT, GL_MAX_LIGHTS, GL_MAX_CLIP_PLANES,
    GL_MAX_MODELVIEW_STACK_DEPTH, GL_MAX_TEXTURE_SIZE, GL_MAX_3D_TEXTURE_SIZE, GL_MAX_PIXEL_MAP_TABLE,
    GL_MAX_NAME_STACK_DEPTH, GL_MAX_LIST_NESTING, GL_MAX_EVAL_ORDER, GL_MAX_VIEWPORT_DIMS,
    GL_MAX_ATTRIB_STACK_DEPTH, GL_MAX_CLIENT_ATTRIB_STACK_DEPTH, GL_MAX_ELEMENTS_VERTICES,
    GL_MAX_ELEMENTS_INDICES, GL_SUBPIXEL_BITS, GL_INDEX_BITS, GL_RED_BITS, GL_ALPHA_BITS, GL_DEPTH_BITS,
    GL_STENCIL_BITS, GL_ACCUM_RED_BITS, GL_ALIASED_POINT_SIZE_RANGE, GL_SMOOTH_LINE_WIDTH_RANGE,
    GL_LIST_BASE, GL_LIST_INDEX, GL_LIST_MODE, GL_ATTRIB_STACK_DEPTH, GL_CLIENT_ATTRIB_STACK_DEPTH,
    GL_NAME_STACK_DEPTH, GL_RENDER_MODE, GL_FEEDBACK_BUFFER_SIZE, GL_FEEDBACK_BUFFER_TYPE,
    GL_SELECTION_BUFFER_SIZE, GL_RGBA_MODE, GL_DOUBLEBUFFER, GL_STEREO, GL_AUX_BUFFERS};

void actGet(Ctx& c)
{
    GLenum expected = GL_NO_ERROR;
    // One block of 256 bytes seen as each result type. It is filled with a pattern first, so that
    // a query writing more than its answer can be found.
    union {
        GLint i[64];
        GLfloat f[64];
        GLdouble d[32];
        GLboolean b[256];
    } v;
    constexpr unsigned char kFill = 0x5C;
    std::memset(&v, kFill, sizeof v);
    size_t written = 0;  // bytes a form may write: 16 values of its type
    switch (c.r.range(0, 6)) {
    case 0: case 1: case 2: {
        GLenum name = chooseEnum(c, kGetNames, expected);
        c.s.note("name %#x", name);
        switch (c.r.range(0, 3)) {
        // The longest answer among these names is a matrix of 16 values, so each form may write 16
        // of its own type. Anything beyond that is reported by the last loop.
        case 0: glGetIntegerv(name, v.i), written = 16 * 4; break;
        case 1: glGetFloatv(name, v.f), written = 16 * 4; break;
        case 2: glGetDoublev(name, v.d), written = 16 * 8; break;
        default: glGetBooleanv(name, v.b), written = 16; break;
        }
        break;
    }
    case 3: {
        GLenum light = chooseEnum(c, kLights, expected);
        glGetLightfv(light, c.r.pick((const GLenum[]){GL_AMBIENT, GL_POSITION, GL_SPOT_CUTOFF, GL_SPOT_DIRECTION}), v.f);
        written = 16;
        break;
    }
    case 4: {
        // Both faces at once may be set but not queried, so GL_FRONT_AND_BACK serves as the
        // mistake.
        GLenum face = c.r.chance(50) ? GL_FRONT : GL_BACK;
        if (c.fault())
            expected = GL_INVALID_ENUM, face = GL_FRONT_AND_BACK;
        glGetMaterialfv(face, c.r.pick((const GLenum[]){GL_AMBIENT, GL_SHININESS, GL_COLOR_INDEXES}), v.f);
        written = 16;
        break;
    }
    case 5: {
        static constexpr GLenum kStrings[] = {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_EXTENSIONS};
        GLenum name = chooseEnum(c, kStrings, expected);
        const GLubyte* s = glGetString(name);
        // glGetString returns null exactly when it raises an error, so a null answer to a valid
        // name and a string for a bad one are both reported.
        if ((s == nullptr) != (expected != GL_NO_ERROR))
            c.s.fault("glGetString answered wrongly");
        break;
    }
    default: {
        static constexpr GLenum kPointers[] = {GL_VERTEX_ARRAY_POINTER, GL_COLOR_ARRAY_POINTER,
                                               GL_FEEDBACK_BUFFER_POINTER, GL_SELECTION_BUFFER_POINTER,
                                               GL_EDGE_FLAG_ARRAY_POINTER};
        GLenum pname = chooseEnum(c, kPointers, expected);
        glGetPointerv(pname, reinterpret_cast<GLvoid**>(v.d));
        written = sizeof(void*);
        break;
    }
    }
    c.check(expected);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&v);
    // Starts at the first byte the query had no right to write. For glGetString that is 0, so the
    // whole block must be unchanged.
    for (size_t i = written; i < sizeof v; ++i)
        if (bytes[i] != kFill) {
            c.s.fault("a query wrote past what it answers");
            break;
        }
}

void actFinish(Ctx& c)
{
    switch (c.r.range(0, 3)) {
    case 0: glFlush(); break;
    case 1: glFinish(); break;
    default:
        // A backend need not have a swap function; the action then only checks that no error is
        // pending.
        if (c.s.backend->swap)
            c.s.backend->swap();
        break;
    }
    c.check(GL_NO_ERROR);
}

// The main thread moves between its two contexts.
void actSwitchContext(Ctx& c)
{
    if (c.s.contexts.size() < 2)
        return;
    // Turns 0 into 1 and 1 into 0. The index decides both which model gc() returns and which
    // context is bound, so bindCurrent has to follow directly.
    c.s.current = 1 - c.s.current;
    c.s.bindCurrent();
    c.check(GL_NO_ERROR);
}

// An action's weight counts against the sum of all weights; it is not a percentage.
struct Action {
    const char* name;
    int weight;
    void (*run)(Ctx&);
};

// The weights add up to 146, so begin-end comes up in 14 of 146 steps. The order and the weights
// decide how a drawn number maps to an action, so changing either gives a different sequence for
// the same seed.
constexpr Action kActions[] = {
    {"enable", 8, actEnable},           {"matrix", 7, actMatrix},
    {"reset-view", 3, actResetView},    {"attrib", 4, actAttrib},
    {"raster-state", 9, actRasterState}, {"light", 5, actLight},
    {"fog", 2, actFog},                 {"texture-state", 4, actTexState},
    {"bind-texture", 4, actBindTexture}, {"delete-textures", 1, actDeleteTextures},
    {"texture-names", 1, actTextureNames}, {"tex-image", 5, actTexImage},
    {"tex-sub-image", 3, actTexSubImage}, {"copy-tex-image", 2, actCopyTexImage},
    {"copy-tex-sub-image", 2, actCopyTexSubImage}, {"get-tex-image", 2, actGetTexImage},
    {"tex-level-query", 1, actTexLevelQuery}, {"pixel-store", 2, actPixelStore},
    {"pixel-transfer", 3, actPixelTransfer}, {"draw-pixels", 4, actDrawPixels},
    {"read-pixels", 4, actReadPixels},   {"copy-pixels", 2, actCopyPixels},
    {"raster-pos", 3, actRasterPos},     {"bitmap", 3, actBitmap},
    {"clear-accum", 3, actClearAccum},   {"begin-end", 14, actBeginEnd},
    {"current", 3, actCurrent},          {"array-state", 6, actArrayState},
    {"draw", 8, actDraw},                {"eval", 4, actEval},
    {"list", 8, actList},                {"render-mode", 3, actRenderMode},
    {"names", 3, actNames},              {"get", 7, actGet},
    {"finish", 1, actFinish},            {"switch-context", 2, actSwitchContext},
};

}  // namespace

// Has to run before the threads start, because it writes the client data that all of them read and
// loads the forms they share. Without a lookup function the multitexture forms are not loaded.
void prepareProgram(Backend& backend)
{
    fillClientData();
    if (backend.lookup)
        loadMultiTexCoord(backend.lookup);
}

// Mixes the thread's number into the seed and takes one output of a first generator as the state
// of the session's own. Threads of one run thus get different sequences, and each can be repeated
// from the same seed. Using t + 1 keeps the factor from being 0 for thread 0.
Session::Session(Shared& sh, Backend& b, uint64_t s, int t, int context)
    : shared(&sh), backend(&b), seed(s), thread(t), rng{Rng{s ^ (0xd1b54a32d192ed03ull * uint64_t(t + 1))}.next()},
      firstContext(context)
{
    // Only thread 0 gets two contexts, which is what actSwitchContext needs to do anything.
    contexts.resize(t == 0 ? 2 : 1);
    // Each thread has its own block of names: thread 0 starts at 10000 and thread 1 at 20000. The
    // contexts share lists and textures, so overlapping blocks would let one thread change what
    // another thread's model relies on.
    listBase = 10000u * GLuint(t + 1);
    textureBase = 10000u * GLuint(t + 1);
    clientActiveTexture = b.lookup ? b.lookup("glClientActiveTextureARB") : nullptr;
}

// Must run with the context current and before any action has changed its state, once for each
// context, since the array pointers belong to the context.
void Session::prepare()
{
    // Limits first, then every array pointer at the client data so that
    // any array a sequence enables can be read.
    auto get = [](GLenum name) {
        GLint v[2] = {0, 0};
        glGetIntegerv(name, v);
        return v[0];
    };
    limits.modelview = get(GL_MAX_MODELVIEW_STACK_DEPTH);
    limits.projection = get(GL_MAX_PROJECTION_STACK_DEPTH);
    limits.texture = get(GL_MAX_TEXTURE_STACK_DEPTH);
    limits.attrib = get(GL_MAX_ATTRIB_STACK_DEPTH);
    limits.clientAttrib = get(GL_MAX_CLIENT_ATTRIB_STACK_DEPTH);
    limits.names = get(GL_MAX_NAME_STACK_DEPTH);
    limits.evalOrder = get(GL_MAX_EVAL_ORDER);
    limits.depthBits = get(GL_DEPTH_BITS);
    limits.stencilBits = get(GL_STENCIL_BITS);
    limits.accumBits = get(GL_ACCUM_RED_BITS);
    limits.auxBuffers = get(GL_AUX_BUFFERS);
    limits.doubleBuffered = get(GL_DOUBLEBUFFER) != 0;
    // A context's first viewport is the size of its window, which is where width and height come
    // from. After a random glViewport the same query would give something else.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    limits.width = viewport[2];
    limits.height = viewport[3];

    glVertexPointer(3, GL_FLOAT, 0, gFloats);
    glNormalPointer(GL_FLOAT, 0, gFloats);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, gUBytes);
    glIndexPointer(GL_INT, 0, gInts);
    glTexCoordPointer(2, GL_FLOAT, 0, gFloats);
    glEdgeFlagPointer(0, gUBytes);
    // The second texture unit has a pointer of its own, which must be valid before actArrayState
    // may enable it. Unit 0 is made active again afterwards.
    if (clientActiveTexture) {
        auto clientActive = reinterpret_cast<void (*)(GLenum)>(clientActiveTexture);
        clientActive(GL_TEXTURE1_ARB);
        glTexCoordPointer(2, GL_FLOAT, 0, gFloats);
        clientActive(GL_TEXTURE0_ARB);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    check(GL_NO_ERROR);
}

// The backend numbers the contexts of all threads together, and firstContext is where this
// thread's begin. Callers set current first.
void Session::bindCurrent()
{
    if (!backend->bind(firstContext + current))
        fault("the context could not be made current");
}

// Prepares every context and then runs the given number of weighted random actions. The contexts
// are prepared in turn, so the steps begin in the last of them, and the limits kept for the
// session are the ones read from it.
void Session::runSteps(int steps)
{
    for (size_t k = 0; k < contexts.size(); ++k) {
        current = int(k);
        bindCurrent();
        prepare();
    }
    int total = 0;
    for (const Action& a : kActions)
        total += a.weight;
    Ctx c{*this, rng};
    for (step = 0; step < steps; ++step) {
        // Walks down the table, taking off each weight until the number falls within one. A pick
        // of 16 loses 8 for enable and 7 for matrix, and the remaining 1 is below 3, so reset-view
        // runs. As pick starts below the total, the walk cannot leave the table.
        int pick = rng.range(0, total - 1);
        const Action* a = kActions;
        while (pick >= a->weight)
            pick -= a->weight, ++a;
        // The action's name and an emptied detail are set before it runs, so a note left by the
        // previous step is not taken for one of this step.
        action = a->name;
        detail[0] = 0;
        if (shared->verbose) {
            // The lock keeps lines of different threads apart. Flushing before the action runs
            // means that after a crash the last line of a thread still names the step it was in.
            std::lock_guard<std::mutex> hold(shared->printLock);
            std::printf("thread %d step %d %s\n", thread, step, action);
            std::fflush(stdout);
        }
        a->run(c);
    }
}

// Leaves every context of the thread in render mode, so that a sequence
// ends with its feedback and select records checked.
void Session::finish()
{
    Ctx c{*this, rng};
    action = "finish";
    for (size_t k = 0; k < contexts.size(); ++k) {
        current = int(k);
        bindCurrent();
        // switchRenderMode checks the records of the mode it leaves, so feedback or selection
        // still open at the end is verified here too.
        if (gc().renderMode != GL_RENDER)
            switchRenderMode(c, GL_RENDER);
        glFinish();
        check(GL_NO_ERROR);
    }
}

}  // namespace rgl
