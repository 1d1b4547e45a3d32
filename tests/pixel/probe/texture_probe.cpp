// The sections of the texture probe, on whatever GL is current.
#include "texture_probe.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <functional>
#include <sstream>

namespace {

// Every section appends its lines here through record(). runTextureProbe empties it before the
// first section and returns a copy after the last, so a section can add records but must not clear
// it or expect to be the only writer.
std::string report;

// Appends one line: the kind, the key, then the values, each with a space before it. Nine
// significant digits are enough to give a GLfloat back exactly, and GL enums and sizes print as
// plain integers. For example, kind 'e', key "error.x" and GL_INVALID_VALUE make "e error.x 1281".
// An empty vector leaves just the kind and the key. Keys must hold no spaces, or the line could
// not be split again.
void record(char kind, const std::string& key, const std::vector<double>& values)
{
    report += kind;
    report += ' ';
    report += key;
    char number[32];
    for (double v : values) {
        std::snprintf(number, sizeof number, " %.9g", v);
        report += number;
    }
    report += '\n';
}

// glGetError returns one flag and clears it, and a GL may hold several, so one call is not enough
// to start clean. Needs a current context, and must not be called between glBegin and glEnd.
void drainErrors()
{
    while (glGetError() != GL_NO_ERROR) {
    }
}

// Names formats inside record keys. At least four digits, zero padded, in lower case: the
// component count 3 gives "0x0003" and GL_RGB gives "0x1907", so both forms of internal format
// make keys of one shape.
std::string hex(unsigned v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", v);
    return text;
}

// Floor of the base-2 logarithm, used to turn a size limit into the highest mipmap level. For 2048
// the loop stops at 11, as 1 << 12 is already larger; 0 and 1 both give 0. The argument must stay
// below 2^30, so that the shifted 1 remains within an int.
int log2Of(int v)
{
    int l = 0;
    while ((1 << (l + 1)) <= v)
        ++l;
    return l;
}

// The GL's own limits, read once.
int maxSize, max3DSize, maxLevel, max3DLevel;

// Texel components that are multiples of 0x11: every GL that keeps at
// least four bits of a component gives them back exactly.
unsigned char component(int texel, int c) { return (unsigned char)(0x11 * ((5 * texel + 3 * c + 1) % 16)); }

// width x height x depth texels of `components` bytes each.
std::vector<unsigned char> texels(int count, int components)
{
    // Texels are packed without padding, which is why the probe unpacks with alignment 1. Texel i
    // depends only on i and the component index, so a shorter texel holds the first components of
    // a longer one: texel 0 is 11 44 77 AA in hex as RGBA and 11 44 77 as RGB. The pattern repeats
    // after 16 texels.
    std::vector<unsigned char> t(size_t(count) * size_t(components));
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < components; ++c)
            t[size_t(i * components + c)] = component(i, c);
    return t;
}

// 256 bytes, shared as the source of nearly all the small images: exactly 8 x 8 or 4 x 4 x 4 RGBA
// texels of unsigned bytes. An accepted call that reads more than that from it would run past the
// end, which is why the images of limit size in the tables pass a null pointer instead.
std::vector<unsigned char> gRgba = texels(64, 4);

// Fresh objects on the three targets, each with a defined level 0 of
// RGBA texels (8, 8 x 8, 4 x 4 x 4): what the error cases start from.
GLuint gObjects[3];
// Leaves each object bound to its own target, in the order 1-D, 2-D, 3-D of gObjects. Only level 0
// is defined, and the cases named undefined_level depend on the levels above it staying undefined.
// The first bind also fixes the dimension of a name, which bind.other_dimension uses when it binds
// the 2-D name to the 1-D target.
void freshObjects()
{
    glGenTextures(3, gObjects);
    glBindTexture(GL_TEXTURE_1D, gObjects[0]);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, gRgba.data());
    glBindTexture(GL_TEXTURE_2D, gObjects[1]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, gRgba.data());
    glBindTexture(GL_TEXTURE_3D, gObjects[2]);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, gRgba.data());
}
// Returns the three targets to the default object whatever the case left bound, then frees the
// names. Called after every freshObjects, or the names of the earlier case would be lost when
// gObjects is overwritten.
void dropObjects()
{
    glBindTexture(GL_TEXTURE_1D, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_3D, 0);
    glDeleteTextures(3, gObjects);
}

// The pointer stays good because nothing resizes gRgba after it is built. That lets the table
// store it in its entries and use it later.
const unsigned char* px() { return gRgba.data(); }
// Takes the read-backs of the error cases; its contents are not looked at. At 65536 bytes it is
// far larger than the 8 x 8 levels those cases read, so a GL that accepts a questionable format or
// type still has room to write.
unsigned char gOut[64 * 64 * 4 * 4];

// One call with the name it is reported under. The call is held back in a function object because
// the table is built before the objects it works on exist; errorSection makes them anew just
// before running it.
struct ErrorCase {
    const char* name;
    std::function<void()> call;
};

// Every case starts from fresh objects with no error pending and records
// the error its call leaves.  Where several rules of a call are broken at
// once, the GLs may choose between the errors: each case breaks one.
std::vector<ErrorCase> errorCases()
{
    // The limits are copied here, so runTextureProbe must have read them before the table is
    // built. With a maximum size of 2048, l is 11: level_at_limit uses level 11,
    // level_beyond_limit level 12, and the twice_limit cases 4096.
    const int m = maxSize, m3 = max3DSize, l = maxLevel, l3 = max3DLevel;
    const GLenum ub = GL_UNSIGNED_BYTE;
    // These helpers bind the arguments of one GL call and return it for later. The inner lambda
    // captures by value because the helper's parameters are gone by the time the call is run.
    auto tex1 = [](GLenum t, GLint lv, GLint i, GLsizei w, GLint b, GLenum f, GLenum ty, const void* p) {
        return [=] { glTexImage1D(t, lv, i, w, b, f, ty, p); };
    };
    auto tex2 = [](GLenum t, GLint lv, GLint i, GLsizei w, GLsizei h, GLint b, GLenum f, GLenum ty, const void* p) {
        return [=] { glTexImage2D(t, lv, i, w, h, b, f, ty, p); };
    };
    auto tex3 = [](GLenum t, GLint lv, GLint i, GLsizei w, GLsizei h, GLsizei d, GLint b, GLenum f, GLenum ty,
                   const void* p) { return [=] { glTexImage3D(t, lv, i, w, h, d, b, f, ty, p); }; };
    auto sub2 = [](GLenum t, GLint lv, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum ty) {
        return [=] { glTexSubImage2D(t, lv, x, y, w, h, f, ty, px()); };
    };
    // The source rectangle starts at the lower left corner of the window, where drawFrame has put
    // its pixels. The 8 x 8 copies therefore lie within the 16 x 8 frame.
    auto copy2 = [](GLenum t, GLint lv, GLenum i, GLsizei w, GLsizei h, GLint b) {
        return [=] { glCopyTexImage2D(t, lv, i, 0, 0, w, h, b); };
    };
    auto copySub2 = [](GLenum t, GLint lv, GLint x, GLint y, GLsizei w, GLsizei h) {
        return [=] { glCopyTexSubImage2D(t, lv, x, y, 0, 0, w, h); };
    };
    auto get = [](GLenum t, GLint lv, GLenum f, GLenum ty) { return [=] { glGetTexImage(t, lv, f, ty, gOut); }; };
    auto level = [](GLenum t, GLint lv, GLenum pname) {
        return [=] {
            GLint v[4];
            glGetTexLevelParameteriv(t, lv, pname, v);
        };
    };
    auto param = [](GLenum t, GLenum pname, GLint v) { return [=] { glTexParameteri(t, pname, v); }; };
    // Runs a call between glBegin and glEnd, where GL allows little besides vertex data and
    // answers other commands with GL_INVALID_OPERATION. The vertex lies outside the view, so no
    // pixel changes. The glEnd is needed before the error can be read, as glGetError itself is not
    // allowed inside the pair.
    auto inside = [](std::function<void()> call) {
        return [=] {
            glBegin(GL_POINTS);
            glVertex2f(-10.0f, -10.0f);
            call();
            glEnd();
        };
    };
    const GLenum T1 = GL_TEXTURE_1D, T2 = GL_TEXTURE_2D, T3 = GL_TEXTURE_3D;
    const GLenum P1 = GL_PROXY_TEXTURE_1D, P2 = GL_PROXY_TEXTURE_2D, P3 = GL_PROXY_TEXTURE_3D;
    // The table holds no expected errors: the report carries what the GL answered, to be set
    // beside another GL's report. Sizes are chosen so that one rule is broken at a time. Twice the
    // limit is still a power of two, so only the size is wrong; with border 1, width 6 is 4 + 2
    // and legal, while width 5 is 3 + 2 and is not.
    return {
        // glTexImage
        {"teximage2d.ok", tex2(T2, 0, GL_RGBA, 4, 4, 0, GL_RGBA, ub, px())},
        {"teximage2d.no_pixels", tex2(T2, 0, GL_RGBA, 4, 4, 0, GL_RGBA, ub, nullptr)},
        {"teximage2d.target_1d", tex2(T1, 0, GL_RGBA, 4, 4, 0, GL_RGBA, ub, px())},
        {"teximage2d.target_3d", tex2(T3, 0, GL_RGBA, 4, 4, 0, GL_RGBA, ub, px())},
        {"teximage2d.target_proxy_1d", tex2(P1, 0, GL_RGBA, 4, 4, 0, GL_RGBA, ub, px())},
        {"teximage2d.target_env", tex2(GL_TEXTURE_ENV, 0, GL_RGBA, 4, 4, 0, GL_RGBA, ub, px())},
        {"teximage2d.level_negative", tex2(T2, -1, GL_RGBA, 4, 4, 0, GL_RGBA, ub, px())},
        {"teximage2d.level_at_limit", tex2(T2, l, GL_RGBA, 1, 1, 0, GL_RGBA, ub, px())},
        {"teximage2d.level_beyond_limit", tex2(T2, l + 1, GL_RGBA, 1, 1, 0, GL_RGBA, ub, px())},
        {"teximage2d.npot_width", tex2(T2, 0, GL_RGBA, 3, 4, 0, GL_RGBA, ub, px())},
        {"teximage2d.npot_height", tex2(T2, 0, GL_RGBA, 4, 6, 0, GL_RGBA, ub, px())},
        {"teximage2d.width_negative", tex2(T2, 0, GL_RGBA, -4, 4, 0, GL_RGBA, ub, px())},
        {"teximage2d.width_zero", tex2(T2, 0, GL_RGBA, 0, 4, 0, GL_RGBA, ub, px())},
        {"teximage2d.width_twice_limit", tex2(T2, 0, GL_RGBA, 2 * m, 1, 0, GL_RGBA, ub, nullptr)},
        {"teximage2d.height_twice_limit", tex2(T2, 0, GL_RGBA, 1, 2 * m, 0, GL_RGBA, ub, nullptr)},
        {"teximage2d.limit_at_level_1", tex2(T2, 1, GL_RGBA, m, 1, 0, GL_RGBA, ub, nullptr)},
        {"teximage2d.border_6", tex2(T2, 0, GL_RGBA, 6, 6, 1, GL_RGBA, ub, px())},
        {"teximage2d.npot_bordered", tex2(T2, 0, GL_RGBA, 5, 6, 1, GL_RGBA, ub, px())},
        {"teximage2d.border_2", tex2(T2, 0, GL_RGBA, 8, 8, 2, GL_RGBA, ub, px())},
        {"teximage2d.border_negative", tex2(T2, 0, GL_RGBA, 4, 4, -1, GL_RGBA, ub, px())},
        {"teximage2d.internal_0", tex2(T2, 0, 0, 4, 4, 0, GL_RGBA, ub, px())},
        {"teximage2d.internal_5", tex2(T2, 0, 5, 4, 4, 0, GL_RGBA, ub, px())},
        {"teximage2d.internal_format_rgba", tex2(T2, 0, GL_UNSIGNED_BYTE, 4, 4, 0, GL_RGBA, ub, px())},
        {"teximage2d.format_internal", tex2(T2, 0, GL_RGBA, 4, 4, 0, GL_RGBA8, ub, px())},
        {"teximage2d.format_color_index", tex2(T2, 0, GL_RGBA, 4, 4, 0, GL_COLOR_INDEX, ub, px())},
        {"teximage2d.format_stencil", tex2(T2, 0, GL_RGBA, 4, 4, 0, GL_STENCIL_INDEX, ub, px())},
        {"teximage2d.type_format", tex2(T2, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_RGBA, px())},
        {"teximage2d.type_bitmap_rgba", tex2(T2, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_BITMAP, px())},
        {"teximage2d.type_bitmap_index", tex2(T2, 0, GL_RGBA, 8, 8, 0, GL_COLOR_INDEX, GL_BITMAP, px())},
        {"teximage2d.packed_565_rgba", tex2(T2, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, px())},
        {"teximage2d.packed_565_rgb", tex2(T2, 0, GL_RGBA, 4, 4, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, px())},
        {"teximage2d.packed_4444_rgb", tex2(T2, 0, GL_RGBA, 4, 4, 0, GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4, px())},
        {"teximage2d.packed_1010102_depth",
         tex2(P2, 0, GL_RGBA, 8, 8, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT_10_10_10_2, nullptr)},
        {"teximage2d.inside_begin", inside(tex2(T2, 0, GL_RGBA, 4, 4, 0, GL_RGBA, ub, px()))},
        {"teximage1d.ok", tex1(T1, 0, GL_RGBA, 8, 0, GL_RGBA, ub, px())},
        {"teximage1d.target_2d", tex1(T2, 0, GL_RGBA, 8, 0, GL_RGBA, ub, px())},
        {"teximage1d.level_beyond_limit", tex1(T1, l + 1, GL_RGBA, 1, 0, GL_RGBA, ub, px())},
        {"teximage1d.width_twice_limit", tex1(T1, 0, GL_RGBA, 2 * m, 0, GL_RGBA, ub, nullptr)},
        {"teximage1d.npot_width", tex1(T1, 0, GL_RGBA, 3, 0, GL_RGBA, ub, px())},
        {"teximage3d.ok", tex3(T3, 0, GL_RGBA, 4, 2, 2, 0, GL_RGBA, ub, px())},
        {"teximage3d.target_2d", tex3(T2, 0, GL_RGBA, 4, 2, 2, 0, GL_RGBA, ub, px())},
        {"teximage3d.level_beyond_limit", tex3(T3, l3 + 1, GL_RGBA, 1, 1, 1, 0, GL_RGBA, ub, px())},
        {"teximage3d.npot_depth", tex3(T3, 0, GL_RGBA, 4, 4, 3, 0, GL_RGBA, ub, px())},
        {"teximage3d.depth_twice_limit", tex3(T3, 0, GL_RGBA, 1, 1, 2 * m3, 0, GL_RGBA, ub, nullptr)},
        // the proxy targets
        {"proxy2d.twice_limit", tex2(P2, 0, GL_RGBA, 2 * m, 2 * m, 0, GL_RGBA, ub, nullptr)},
        {"proxy2d.npot_width", tex2(P2, 0, GL_RGBA, 3, 4, 0, GL_RGBA, ub, nullptr)},
        {"proxy2d.npot_beyond_limit", tex2(P2, 0, GL_RGBA, m + 1, m + 1, 0, GL_RGBA, GL_FLOAT, nullptr)},
        {"proxy2d.width_negative", tex2(P2, 0, GL_RGBA, -4, 4, 0, GL_RGBA, ub, nullptr)},
        {"proxy2d.level_negative", tex2(P2, -1, GL_RGBA, 4, 4, 0, GL_RGBA, ub, nullptr)},
        {"proxy2d.level_beyond_limit", tex2(P2, l + 1, GL_RGBA, 1, 1, 0, GL_RGBA, ub, nullptr)},
        {"proxy2d.border_2", tex2(P2, 0, GL_RGBA, 8, 8, 2, GL_RGBA, ub, nullptr)},
        {"proxy2d.internal_0", tex2(P2, 0, 0, 4, 4, 0, GL_RGBA, ub, nullptr)},
        {"proxy1d.twice_limit", tex1(P1, 0, GL_RGBA, 2 * m, 0, GL_RGBA, ub, nullptr)},
        {"proxy1d.level_beyond_limit", tex1(P1, l + 1, GL_RGBA, 1, 0, GL_RGBA, ub, nullptr)},
        {"proxy3d.twice_limit", tex3(P3, 0, GL_RGBA, 2 * m3, 2 * m3, 2 * m3, 0, GL_RGBA, ub, nullptr)},
        {"proxy3d.level_beyond_limit", tex3(P3, l3 + 1, GL_RGBA, 1, 1, 1, 0, GL_RGBA, ub, nullptr)},
        // glTexSubImage
        {"texsubimage2d.ok", sub2(T2, 0, 2, 2, 4, 4, GL_RGBA, ub)},
        {"texsubimage2d.target_proxy", sub2(P2, 0, 0, 0, 4, 4, GL_RGBA, ub)},
        {"texsubimage2d.target_1d", sub2(T1, 0, 0, 0, 4, 4, GL_RGBA, ub)},
        {"texsubimage2d.undefined_level", sub2(T2, 1, 0, 0, 2, 2, GL_RGBA, ub)},
        {"texsubimage2d.undefined_level_empty", sub2(T2, 1, 0, 0, 0, 0, GL_RGBA, ub)},
        {"texsubimage2d.level_negative", sub2(T2, -1, 0, 0, 2, 2, GL_RGBA, ub)},
        {"texsubimage2d.level_beyond_limit", sub2(T2, l + 1, 0, 0, 1, 1, GL_RGBA, ub)},
        {"texsubimage2d.x_negative", sub2(T2, 0, -1, 0, 2, 2, GL_RGBA, ub)},
        {"texsubimage2d.past_the_right", sub2(T2, 0, 6, 0, 4, 2, GL_RGBA, ub)},
        {"texsubimage2d.past_the_top", sub2(T2, 0, 0, 7, 2, 2, GL_RGBA, ub)},
        {"texsubimage2d.width_negative", sub2(T2, 0, 0, 0, -1, 2, GL_RGBA, ub)},
        {"texsubimage2d.width_zero", sub2(T2, 0, 0, 0, 0, 2, GL_RGBA, ub)},
        {"texsubimage2d.format_internal", sub2(T2, 0, 0, 0, 2, 2, GL_RGBA8, ub)},
        {"texsubimage2d.type_format", sub2(T2, 0, 0, 0, 2, 2, GL_RGBA, GL_RGB)},
        {"texsubimage2d.packed_565_rgba", sub2(T2, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5)},
        {"texsubimage2d.inside_begin", inside(sub2(T2, 0, 0, 0, 2, 2, GL_RGBA, ub))},
        {"texsubimage1d.past_the_right", [] { glTexSubImage1D(GL_TEXTURE_1D, 0, 6, 4, GL_RGBA, GL_UNSIGNED_BYTE, px()); }},
        {"texsubimage1d.target_2d", [] { glTexSubImage1D(GL_TEXTURE_2D, 0, 0, 4, GL_RGBA, GL_UNSIGNED_BYTE, px()); }},
        {"texsubimage3d.past_the_back",
         [] { glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 2, 4, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, px()); }},
        {"texsubimage3d.ok", [] { glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 2, 4, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, px()); }},
        // glCopyTexImage
        {"copyteximage2d.ok", copy2(T2, 0, GL_RGBA, 8, 8, 0)},
        {"copyteximage2d.target_proxy", copy2(P2, 0, GL_RGBA, 8, 8, 0)},
        {"copyteximage2d.target_3d", copy2(T3, 0, GL_RGBA, 8, 8, 0)},
        {"copyteximage2d.level_negative", copy2(T2, -1, GL_RGBA, 8, 8, 0)},
        {"copyteximage2d.level_beyond_limit", copy2(T2, l + 1, GL_RGBA, 1, 1, 0)},
        {"copyteximage2d.internal_3", copy2(T2, 0, 3, 8, 8, 0)},
        {"copyteximage2d.internal_0", copy2(T2, 0, 0, 8, 8, 0)},
        {"copyteximage2d.npot_width", copy2(T2, 0, GL_RGBA, 3, 8, 0)},
        {"copyteximage2d.width_negative", copy2(T2, 0, GL_RGBA, -8, 8, 0)},
        {"copyteximage2d.width_zero", copy2(T2, 0, GL_RGBA, 0, 8, 0)},
        {"copyteximage2d.width_twice_limit", copy2(T2, 0, GL_RGBA, 2 * m, 1, 0)},
        {"copyteximage2d.border_2", copy2(T2, 0, GL_RGBA, 8, 8, 2)},
        {"copyteximage2d.inside_begin", inside(copy2(T2, 0, GL_RGBA, 8, 8, 0))},
        {"copyteximage1d.target_2d", [] { glCopyTexImage1D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 8, 0); }},
        {"copyteximage1d.ok", [] { glCopyTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 0, 0, 8, 0); }},
        // glCopyTexSubImage
        {"copytexsubimage2d.ok", copySub2(T2, 0, 2, 2, 4, 4)},
        {"copytexsubimage2d.target_proxy", copySub2(P2, 0, 0, 0, 4, 4)},
        {"copytexsubimage2d.undefined_level", copySub2(T2, 1, 0, 0, 2, 2)},
        {"copytexsubimage2d.undefined_level_empty", copySub2(T2, 1, 0, 0, 0, 0)},
        {"copytexsubimage2d.level_beyond_limit", copySub2(T2, l + 1, 0, 0, 1, 1)},
        {"copytexsubimage2d.past_the_right", copySub2(T2, 0, 6, 0, 4, 2)},
        {"copytexsubimage2d.x_negative", copySub2(T2, 0, -1, 0, 2, 2)},
        {"copytexsubimage2d.width_negative", copySub2(T2, 0, 0, 0, -2, 2)},
        {"copytexsubimage2d.height_zero", copySub2(T2, 0, 0, 0, 2, 0)},
        {"copytexsubimage2d.inside_begin", inside(copySub2(T2, 0, 0, 0, 2, 2))},
        {"copytexsubimage3d.past_the_back", [] { glCopyTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 4, 0, 0, 2, 2); }},
        {"copytexsubimage3d.ok", [] { glCopyTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 3, 0, 0, 2, 2); }},
        {"copytexsubimage1d.target_2d", [] { glCopyTexSubImage1D(GL_TEXTURE_2D, 0, 0, 0, 0, 2); }},
        // glGetTexImage
        {"getteximage.ok", get(T2, 0, GL_RGBA, ub)},
        {"getteximage.target_proxy", get(P2, 0, GL_RGBA, ub)},
        {"getteximage.target_env", get(GL_TEXTURE_ENV, 0, GL_RGBA, ub)},
        {"getteximage.level_negative", get(T2, -1, GL_RGBA, ub)},
        {"getteximage.level_beyond_limit", get(T2, l + 1, GL_RGBA, ub)},
        {"getteximage.undefined_level", get(T2, 2, GL_RGBA, ub)},
        {"getteximage.format_color_index", get(T2, 0, GL_COLOR_INDEX, ub)},
        {"getteximage.format_stencil", get(T2, 0, GL_STENCIL_INDEX, ub)},
        {"getteximage.format_internal", get(T2, 0, GL_RGBA8, ub)},
        {"getteximage.type_bitmap", get(T2, 0, GL_RGBA, GL_BITMAP)},
        {"getteximage.type_format", get(T2, 0, GL_RGBA, GL_RGBA)},
        {"getteximage.packed_565_rgba", get(T2, 0, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5)},
        {"getteximage.inside_begin", inside(get(T2, 0, GL_RGBA, ub))},
        // glGetTexLevelParameter
        {"level.ok", level(T2, 0, GL_TEXTURE_WIDTH)},
        {"level.proxy", level(P3, 0, GL_TEXTURE_DEPTH)},
        {"level.target_env", level(GL_TEXTURE_ENV, 0, GL_TEXTURE_WIDTH)},
        {"level.level_negative", level(T2, -1, GL_TEXTURE_WIDTH)},
        {"level.level_beyond_limit", level(T2, l + 1, GL_TEXTURE_WIDTH)},
        {"level.level_beyond_3d_limit", level(T3, l3 + 1, GL_TEXTURE_WIDTH)},
        {"level.pname_min_filter", level(T2, 0, GL_TEXTURE_MIN_FILTER)},
        {"level.inside_begin", inside(level(T2, 0, GL_TEXTURE_WIDTH))},
        // glTexParameter
        {"parameter.ok", param(T2, GL_TEXTURE_MIN_FILTER, GL_LINEAR)},
        {"parameter.target_proxy", param(P2, GL_TEXTURE_MIN_FILTER, GL_LINEAR)},
        {"parameter.pname_width", param(T2, GL_TEXTURE_WIDTH, 1)},
        {"parameter.min_filter_rgba", param(T2, GL_TEXTURE_MIN_FILTER, GL_RGBA)},
        {"parameter.mag_filter_mipmap", param(T2, GL_TEXTURE_MAG_FILTER, GL_LINEAR_MIPMAP_LINEAR)},
        {"parameter.wrap_linear", param(T2, GL_TEXTURE_WRAP_S, GL_LINEAR)},
        {"parameter.wrap_edge", param(T2, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE)},
        {"parameter.wrap_r", param(T3, GL_TEXTURE_WRAP_R, GL_CLAMP)},
        {"parameter.base_level_negative", param(T2, GL_TEXTURE_BASE_LEVEL, -1)},
        {"parameter.max_level_negative", param(T2, GL_TEXTURE_MAX_LEVEL, -1)},
        {"parameter.border_color_scalar", param(T2, GL_TEXTURE_BORDER_COLOR, 0)},
        {"parameter.inside_begin", inside(param(T2, GL_TEXTURE_MIN_FILTER, GL_LINEAR))},
        {"get_parameter.pname_width",
         [] {
             // Four elements because the longest texture parameter, the border colour, has four. A
             // GL that wrongly accepts the name would still write within the array.
             GLint v[4];
             glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WIDTH, v);
         }},
        {"get_parameter.target_proxy",
         [] {
             GLint v[4];
             glGetTexParameteriv(GL_PROXY_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, v);
         }},
        // glBindTexture and the names
        {"bind.target_proxy", [] { glBindTexture(GL_PROXY_TEXTURE_2D, 77); }},
        {"bind.other_dimension", [] { glBindTexture(GL_TEXTURE_1D, gObjects[1]); }},
        {"bind.inside_begin", inside([] { glBindTexture(GL_TEXTURE_2D, 78); })},
        {"gen.negative",
         [] {
             // The count is negative, so GL must refuse the call with GL_INVALID_VALUE and write
             // no name.
             GLuint n[1];
             glGenTextures(-1, n);
         }},
        {"delete.negative", [] { glDeleteTextures(-1, nullptr); }},
    };
}

// The order of the steps keeps the cases apart. The first drain removes whatever creating the
// objects left, so that the recorded error belongs to the call; the second removes further flags
// the call may have raised. An error from dropObjects is caught by the first drain of the next
// case. Errors are recorded in decimal: 1280 is GL_INVALID_ENUM, 1281 GL_INVALID_VALUE and 1282
// GL_INVALID_OPERATION.
void errorSection()
{
    for (const ErrorCase& c : errorCases()) {
        freshObjects();
        drainErrors();
        c.call();
        record('e', "error." + std::string(c.name), {double(glGetError())});
        drainErrors();
        dropObjects();
    }
}

// The internal formats of GL 1.2 and the component-count forms.
const GLenum kInternalFormats[] = {
    1, 2, 3, 4, GL_ALPHA, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_INTENSITY, GL_RGB, GL_RGBA, GL_R3_G3_B2, GL_ALPHA4,
    GL_ALPHA8, GL_ALPHA12, GL_ALPHA16, GL_LUMINANCE4, GL_LUMINANCE8, GL_LUMINANCE12, GL_LUMINANCE16,
    GL_LUMINANCE4_ALPHA4, GL_LUMINANCE6_ALPHA2, GL_LUMINANCE8_ALPHA8, GL_LUMINANCE12_ALPHA4, GL_LUMINANCE12_ALPHA12,
    GL_LUMINANCE16_ALPHA16, GL_INTENSITY4, GL_INTENSITY8, GL_INTENSITY12, GL_INTENSITY16, GL_RGB4, GL_RGB5, GL_RGB8,
    GL_RGB10, GL_RGB12, GL_RGB16, GL_RGBA2, GL_RGBA4, GL_RGB5_A1, GL_RGBA8, GL_RGB10_A2, GL_RGBA12, GL_RGBA16,
};

// The order here is the order of the values in each ".sizes" record, so a new name belongs at the
// end. A GL that does not know one of the names raises an error, and the value keeps the -7 that
// levelRecords put there.
const GLenum kSizeNames[] = {GL_TEXTURE_RED_SIZE,       GL_TEXTURE_GREEN_SIZE,     GL_TEXTURE_BLUE_SIZE,
                             GL_TEXTURE_ALPHA_SIZE,     GL_TEXTURE_LUMINANCE_SIZE, GL_TEXTURE_INTENSITY_SIZE,
                             GL_TEXTURE_DEPTH_SIZE_ARB, 0x88F1 /* stencil size */};

// What glGetTexLevelParameteriv answers for one level: width, height,
// depth, border, internal format ('i'; the sizes as a fraction of the
// expected ones where those are the GL's own limits), the component sizes
// ('z'), each with the error it leaves.
void levelRecords(const std::string& key, GLenum target, GLint level, const double expected[3] = nullptr)
{
    // The shape record has six values: the five answers in the order of the loop below, then the
    // error.
    std::vector<double> shape;
    int k = 0;
    for (GLenum pname : {GL_TEXTURE_WIDTH, GL_TEXTURE_HEIGHT, GL_TEXTURE_DEPTH, GL_TEXTURE_BORDER,
                         GL_TEXTURE_INTERNAL_FORMAT}) {
        // A GL that refuses a query leaves the variable alone. No size is negative, so a -7 in the
        // report means that nothing was written, which a 0 could not tell from a real answer.
        GLint v = -7;
        glGetTexLevelParameteriv(target, level, pname, &v);
        // Dividing by the requested size makes reports comparable between GLs with different
        // limits: 2048 of 2048 and 4096 of 4096 both give 1, and a proxy that was turned down
        // answers 0 and gives 0. Only width, height and depth are scaled; border and internal
        // format stay as they are. The expected sizes must not be zero.
        shape.push_back(expected && k < 3 ? v / expected[k] : v);
        ++k;
    }
    // Read once for all five queries, and before the size queries, so that an error here is not
    // charged to them. An error still pending when the function is entered would show up here too.
    shape.push_back(glGetError());
    record('i', key + ".shape", shape);
    std::vector<double> sizes;
    for (GLenum pname : kSizeNames) {
        GLint v = -7;
        glGetTexLevelParameteriv(target, level, pname, &v);
        sizes.push_back(v);
    }
    record('z', key + ".sizes", sizes);
    record('e', key + ".sizes_error", {double(glGetError())});
    // Asks for the width again through the float entry point, scaled in the same way, so that the
    // two forms of the query can be checked against each other.
    GLfloat f = -7;
    glGetTexLevelParameterfv(target, level, GL_TEXTURE_WIDTH, &f);
    record('i', key + ".width_float", {expected ? f / expected[0] : f});
}

// Proxies at and beyond the GL's limits, at level 0 and at deeper levels,
// with and without a border, and what their records answer afterwards.
void proxySection()
{
    // The limits themselves are written under a kind of their own, 'l', since they may rightly
    // differ between GLs; the shapes that follow are written relative to them.
    record('l', "limit.max_texture_size", {double(maxSize)});
    record('l', "limit.max_3d_texture_size", {double(max3DSize)});
    // Sizes include the border on both sides. Dimensions a target does not have are given as 1,
    // because they become the divisors in levelRecords.
    struct Proxy {
        const char* name;
        int dimensions, width, height, depth, level, border;
        GLenum internal;
    };
    const int m = maxSize, m3 = max3DSize;
    // With a limit of 2048, limit_bordered asks for 2050, which is 2048 + 2 * 1. At level 2 a
    // width of 512 corresponds to 2048 at level 0 and is the largest that fits; beyond_at_level_2
    // asks for 1024, which corresponds to 4096.
    const Proxy proxies[] = {
        {"2d.at_limit", 2, m, m, 1, 0, 0, GL_RGBA},
        {"2d.twice_limit", 2, 2 * m, 2 * m, 1, 0, 0, GL_LUMINANCE8},
        {"2d.npot_beyond_limit", 2, m + 1, m + 1, 1, 0, 0, GL_RGBA8},
        {"2d.limit_bordered", 2, m + 2, m + 2, 1, 0, 1, GL_RGBA},
        {"2d.limit_at_level_2", 2, m / 4, m / 4, 1, 2, 0, GL_RGBA},
        {"2d.beyond_at_level_2", 2, m / 2, m / 2, 1, 2, 0, GL_RGBA},
        {"2d.small_alpha", 2, 8, 8, 1, 0, 0, GL_ALPHA4},
        {"2d.small_la", 2, 8, 8, 1, 0, 0, GL_LUMINANCE12_ALPHA12},
        {"2d.small_bordered", 2, 10, 10, 1, 0, 1, GL_RGB5},
        {"1d.at_limit", 1, m, 1, 1, 0, 0, GL_RGBA},
        {"1d.twice_limit", 1, 2 * m, 1, 1, 0, 0, GL_RGBA},
        {"1d.small", 1, 16, 1, 1, 3, 0, GL_INTENSITY},
        {"3d.at_limit", 3, m3, 1, 1, 0, 0, GL_RGBA},
        {"3d.twice_limit", 3, 1, 2 * m3, 1, 0, 0, GL_RGBA},
        {"3d.small", 3, 4, 4, 4, 1, 0, GL_LUMINANCE8},
    };
    for (const Proxy& p : proxies) {
        drainErrors();
        const std::string key = std::string("proxy.") + p.name;
        // The 2-D and 3-D branches assign the target inside their call, so that levelRecords
        // afterwards queries the same proxy that was just set.
        GLenum target = GL_PROXY_TEXTURE_1D;
        if (p.dimensions == 1)
            glTexImage1D(target, p.level, GLint(p.internal), p.width, p.border, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        else if (p.dimensions == 2)
            glTexImage2D(target = GL_PROXY_TEXTURE_2D, p.level, GLint(p.internal), p.width, p.height, p.border,
                         GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        else
            glTexImage3D(target = GL_PROXY_TEXTURE_3D, p.level, GLint(p.internal), p.width, p.height, p.depth,
                         p.border, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // Taken before the queries so that it speaks for the glTexImage call alone. An image that
        // is merely too large for a proxy raises no error in GL: the refusal shows as zeros in the
        // shape record.
        record('e', key + ".error", {double(glGetError())});
        const double expected[3] = {double(p.width), double(p.height), double(p.depth)};
        levelRecords(key, target, p.level, expected);
    }
}

// The level records of a defined level, of levels never defined, and of
// every internal format.
void levelSection()
{
    // Each object is given a gap to ask about. The 1-D object has level 1 but no level 0, the 2-D
    // object has levels 0 and 2 but no level 1, and the 3-D object has level 0 only. Level 2 of
    // the 2-D object is 6 x 6 with a border, which leaves 4 x 4 texels inside.
    GLuint objects[3];
    glGenTextures(3, objects);
    glBindTexture(GL_TEXTURE_1D, objects[0]);
    glTexImage1D(GL_TEXTURE_1D, 1, GL_RGB, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, gRgba.data());
    glBindTexture(GL_TEXTURE_2D, objects[1]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, gRgba.data());
    glTexImage2D(GL_TEXTURE_2D, 2, GL_RGB5_A1, 6, 6, 1, GL_RGBA, GL_UNSIGNED_BYTE, gRgba.data());
    glBindTexture(GL_TEXTURE_3D, objects[2]);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_ALPHA, 2, 4, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, gRgba.data());
    drainErrors();
    levelRecords("level.1d_defined", GL_TEXTURE_1D, 1);
    levelRecords("level.1d_undefined", GL_TEXTURE_1D, 0);
    levelRecords("level.2d_defined", GL_TEXTURE_2D, 0);
    levelRecords("level.2d_bordered", GL_TEXTURE_2D, 2);
    levelRecords("level.2d_undefined", GL_TEXTURE_2D, 1);
    levelRecords("level.3d_defined", GL_TEXTURE_3D, 0);
    levelRecords("level.3d_undefined", GL_TEXTURE_3D, 3);
    // Level 5 must stay unused by the 2-D proxy calls of the earlier sections, since proxy state
    // lasts from one section to the next.
    levelRecords("level.proxy_never_used", GL_PROXY_TEXTURE_2D, 5);
    // The default object answers only while name 0 is bound, and it is expected to have no image:
    // nothing before this may define one on it.
    glBindTexture(GL_TEXTURE_2D, 0);
    levelRecords("level.default_object", GL_TEXTURE_2D, 0);
    for (GLenum internal : kInternalFormats) {
        // The default object is still bound on the first pass. Each pass then replaces level 0 of
        // the same object, so its earlier format has no bearing on the answers.
        glBindTexture(GL_TEXTURE_2D, objects[1]);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, gRgba.data());
        record('e', "format." + hex(internal) + ".error", {double(glGetError())});
        levelRecords("format." + hex(internal), GL_TEXTURE_2D, 0);
        // No error record follows this call. If it fails, the error appears as the last value of
        // the proxy's shape record.
        glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GLint(internal), 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        levelRecords("format." + hex(internal) + ".proxy", GL_PROXY_TEXTURE_2D, 0);
    }
    glBindTexture(GL_TEXTURE_1D, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_3D, 0);
    glDeleteTextures(3, objects);
    drainErrors();
}

// The client layouts a level is stored from, and the formats and types it
// is read back in.
struct Source {
    // The format and type go to glTexImage2D as they stand, while the component count tells
    // texels() how many bytes to make for each texel. The float entry takes its data from a
    // separate float array.
    const char* name;
    GLenum format, type;
    int components;  // of the source texels
};
const Source kSources[] = {
    {"rgba", GL_RGBA, GL_UNSIGNED_BYTE, 4},          {"bgra", GL_BGRA, GL_UNSIGNED_BYTE, 4},
    {"abgr", GL_ABGR_EXT, GL_UNSIGNED_BYTE, 4},      {"rgb", GL_RGB, GL_UNSIGNED_BYTE, 3},
    {"bgr", GL_BGR, GL_UNSIGNED_BYTE, 3},            {"luminance", GL_LUMINANCE, GL_UNSIGNED_BYTE, 1},
    {"la", GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2}, {"alpha", GL_ALPHA, GL_UNSIGNED_BYTE, 1},
    {"red", GL_RED, GL_UNSIGNED_BYTE, 1},            {"rgba_float", GL_RGBA, GL_FLOAT, 4},
};
// A format added here that has more than one component needs a case in componentsOf as well.
const GLenum kReadFormats[] = {GL_RED, GL_GREEN, GL_BLUE,   GL_ALPHA, GL_RGB,     GL_RGBA,
                               GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_BGR, GL_BGRA, GL_ABGR_EXT};
// One internal format of every texel class, and the forms of RGBA and RGB
// a program names most.
const GLenum kReadInternalFormats[] = {
    GL_ALPHA8,  GL_LUMINANCE8, GL_LUMINANCE4_ALPHA4, GL_LUMINANCE8_ALPHA8, GL_INTENSITY8, GL_RGB4, GL_RGB8,
    GL_RGBA4,   GL_RGBA8,      GL_RGB5_A1,           GL_R3_G3_B2,          3,             4,       GL_LUMINANCE,
};

// Sizes the buffers of readBack. Anything not listed counts as one component, which suits red,
// green, blue, alpha and luminance. A larger format left to the default would get too small a
// buffer, and glGetTexImage would write past its end.
int componentsOf(GLenum format)
{
    switch (format) {
    case GL_RGB:
    case GL_BGR: return 3;
    case GL_RGBA:
    case GL_BGRA:
    case GL_ABGR_EXT: return 4;
    case GL_LUMINANCE_ALPHA: return 2;
    default: return 1;
    }
}

// Eight texels: half of the 16-texel pattern, so no two texels of the level are alike.
constexpr int kReadWidth = 4, kReadHeight = 2;

// Reads the bound 2-D level back in every format, as unsigned bytes and
// as floats, each value scaled to [0, 1].
void readBack(const std::string& key)
{
    // Each pair of format and type leaves a value record and an error record, under keys such as
    // "read.0x8058.bgra.0x1907.ub" and the same with ".error".
    for (GLenum format : kReadFormats)
        for (GLenum type : {GL_UNSIGNED_BYTE, GL_FLOAT}) {
            const int n = kReadWidth * kReadHeight * componentsOf(format);
            std::vector<double> values;
            if (type == GL_FLOAT) {
                // Filled with -1, which lies outside the range of a colour, so elements the GL did
                // not write stand out in the record.
                std::vector<GLfloat> out(size_t(n), -1.0f);
                glGetTexImage(GL_TEXTURE_2D, 0, format, type, out.data());
                values.assign(out.begin(), out.end());
            } else {
                // The fill 0x5A is not a multiple of 0x11, so it cannot be mistaken for a
                // component of the source texels. Untouched bytes are recorded as 90 / 255, about
                // 0.353.
                std::vector<GLubyte> out(size_t(n), 0x5A);
                glGetTexImage(GL_TEXTURE_2D, 0, format, type, out.data());
                // Brings bytes to the scale of the float read-back: 0x44 is 68, and 68 / 255 gives
                // 0.266666667.
                for (GLubyte v : out)
                    values.push_back(v / 255.0);
            }
            const std::string where = key + "." + hex(format) + (type == GL_FLOAT ? ".f" : ".ub");
            record('f', where, values);
            record('e', where + ".error", {double(glGetError())});
        }
}

// Every class of level, stored from every client layout, read in every
// format.
void readBackSection()
{
    GLuint object;
    glGenTextures(1, &object);
    glBindTexture(GL_TEXTURE_2D, object);
    // The same colours as the byte source "rgba", divided by 255, so the two sources differ only
    // in the type the GL has to convert from.
    std::vector<GLfloat> floats(gRgba.begin(), gRgba.end());
    for (GLfloat& f : floats)
        f /= 255.0f;
    // One object serves all the combinations, because glTexImage2D replaces level 0 completely,
    // format included. The store error is read before readBack, which would otherwise record it
    // against its first format.
    for (GLenum internal : kReadInternalFormats)
        for (const Source& s : kSources) {
            const std::vector<unsigned char> bytes = texels(kReadWidth * kReadHeight, s.components);
            const void* pixels = s.type == GL_FLOAT ? static_cast<const void*>(floats.data()) : bytes.data();
            glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), kReadWidth, kReadHeight, 0, s.format, s.type, pixels);
            const std::string key = "read." + hex(internal) + "." + s.name;
            record('e', key + ".store_error", {double(glGetError())});
            readBack(key);
        }
    // The pack store shapes the read-back: alignment, row length and the
    // skips place the rows; swapped bytes turn the shorts around.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kReadWidth, kReadHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, gRgba.data());
    // Large enough for the whole layout, and recorded in full, so a byte written in the wrong
    // place shows against the fill. A row of 7 RGB texels is 21 bytes, rounded up to 24 by the
    // alignment. Two skipped rows are 48 bytes and one skipped texel is 3, so the rows start at
    // bytes 51 and 75 and hold 12 bytes each.
    std::vector<GLubyte> out(256, 0x5A);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glPixelStorei(GL_PACK_ROW_LENGTH, 7);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 1);
    glPixelStorei(GL_PACK_SKIP_ROWS, 2);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, out.data());
    // These are the raw byte values from 0 to 255, not scaled as in readBack.
    record('f', "read.pack_store.rgb", std::vector<double>(out.begin(), out.end()));
    // Sets the alignment to 4, GL's default, and not back to the 1 of runTextureProbe. The
    // read-backs that follow have rows of whole four-byte units, so they stay free of padding; a
    // later one with odd rows would have to set 1 itself.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SWAP_BYTES, 1);
    // Room for 4 x 2 texels of two shorts each. The rows are 16 bytes, so the alignment adds
    // nothing.
    std::vector<GLushort> shorts(kReadWidth * kReadHeight * 2, 0x5A5A);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_SHORT, shorts.data());
    record('f', "read.pack_store.swapped_shorts", std::vector<double>(shorts.begin(), shorts.end()));
    // Has to be turned off before the next section, which reads floats: their bytes would be
    // swapped as well.
    glPixelStorei(GL_PACK_SWAP_BYTES, 0);
    record('e', "read.pack_store.error", {double(glGetError())});
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &object);
}

// The frame buffer the copies read: distinct colours, opaque.
constexpr int kFrameWidth = 16, kFrameHeight = 8;
// Called before the error cases and again by copySection, as both copy from the frame buffer.
// Texturing is turned off because glDrawPixels fragments are textured like any others and would
// lose their colours. The raster position counts as one unit per pixel, so it needs the projection
// of runTextureProbe, which puts the frame at the lower left corner of the window.
void drawFrame()
{
    std::vector<unsigned char> frame = texels(kFrameWidth * kFrameHeight, 4);
    for (int i = 0; i < kFrameWidth * kFrameHeight; ++i)
        frame[size_t(i * 4 + 3)] = 255;
    glDisable(GL_TEXTURE_2D);
    glRasterPos2i(0, 0);
    glDrawPixels(kFrameWidth, kFrameHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
}

// A draw that brings the bound level into texture memory and changes no
// pixel: a point outside the view.
void useForDrawing()
{
    // Works on whatever is bound to GL_TEXTURE_2D. The level has to form a complete texture, hence
    // the nearest filter set by the caller. glFinish makes sure the draw has been carried out
    // before the caller goes on to copy into the level. Texturing is left disabled.
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_POINTS);
    glVertex2f(-10.0f, -10.0f);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glFinish();
}

// The copied level as RGBA floats.
void recordLevel(const std::string& key, int width, int height)
{
    // The width and height must be those of the level that is bound: glGetTexImage writes the
    // entire level, and the buffer is sized from the arguments.
    std::vector<GLfloat> out(size_t(width * height * 4), -1.0f);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, out.data());
    record('f', key, std::vector<double>(out.begin(), out.end()));
    record('e', key + ".error", {double(glGetError())});
}

// Copies into levels of every class: a whole-level copy and a copy into
// part of a level, each into a level the GL has not drawn with and into
// one it has; and a level stored from BGR, BGRA and ABGR data.
void copySection()
{
    drawFrame();
    const GLenum internals[] = {GL_ALPHA8, GL_LUMINANCE8, GL_LUMINANCE4_ALPHA4, GL_LUMINANCE8_ALPHA8, GL_INTENSITY8,
                                GL_RGB4,   GL_RGB8,       GL_RGBA4,             GL_RGBA8,             GL_RGB5_A1,
                                GL_R3_G3_B2, GL_RGB,      GL_RGBA};
    struct Layout {
        const char* name;
        GLenum internal, format;
    };
    const Layout layouts[] = {{"bgr", GL_RGB8, GL_BGR}, {"bgra", GL_RGBA8, GL_BGRA}, {"abgr", GL_RGBA8, GL_ABGR_EXT}};
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // Everything is done twice under different keys, "copy.fresh..." and "copy.drawn...". The
    // results can then be compared for levels the GL has only stored and for levels it has already
    // used.
    for (bool drawn : {false, true}) {
        const std::string road = drawn ? "drawn" : "fresh";
        auto level = [&](GLint internal, GLenum format) {
            glTexImage2D(GL_TEXTURE_2D, 0, internal, 8, 4, 0, format, GL_UNSIGNED_BYTE, gRgba.data());
            // The filter belongs to the texture object, so each new object needs it again. The
            // default minifying filter wants mipmaps; with level 0 alone the texture would be
            // incomplete and the draw would not use it.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            if (drawn)
                useForDrawing();
        };
        GLuint object;
        for (GLenum internal : internals) {
            // A new object for every format: one kept from an earlier pass could already have been
            // drawn with, and the "fresh" case would no longer be fresh.
            glGenTextures(1, &object);
            glBindTexture(GL_TEXTURE_2D, object);
            level(GLint(internal), GL_RGBA);
            // Copies window pixels x 3 to 7, y 2 to 4 into texels x 2 to 6, y 1 to 3 of the 8 x 4
            // level. The texels around them must keep the stored values, and the record covers
            // both.
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 2, 1, 3, 2, 5, 3);
            recordLevel("copy." + road + ".sub." + hex(internal), 8, 4);
            // Stores the level again, with a draw if asked for, so that the whole-level copy does
            // not start from the result of the partial one.
            level(GLint(internal), GL_RGBA);
            // Takes window pixels x 4 to 11, y 1 to 4, all within the 16 x 8 frame. The level
            // keeps its 8 x 4 size, which recordLevel relies on.
            glCopyTexImage2D(GL_TEXTURE_2D, 0, internal, 4, 1, 8, 4, 0);
            recordLevel("copy." + road + ".whole." + hex(internal), 8, 4);
            glBindTexture(GL_TEXTURE_2D, 0);
            glDeleteTextures(1, &object);
        }
        for (const Layout& l : layouts) {
            glGenTextures(1, &object);
            glBindTexture(GL_TEXTURE_2D, object);
            level(GLint(l.internal), l.format);
            // Fills columns 1 to 6 over all four rows from window x 6 to 11, y 3 to 6. Columns 0
            // and 7 keep texels that came in through the BGR, BGRA or ABGR layout, so a mix-up of
            // component order between stored and copied texels would be visible.
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 1, 0, 6, 3, 6, 4);
            // Drawn again, the level keeps the copied texels.
            if (drawn)
                useForDrawing();
            recordLevel("copy." + road + ".layout." + l.name, 8, 4);
            glBindTexture(GL_TEXTURE_2D, 0);
            glDeleteTextures(1, &object);
        }
    }
    // A 1-D level and a slice of a 3-D level.
    GLuint object;
    glGenTextures(1, &object);
    glBindTexture(GL_TEXTURE_1D, object);
    // Reads eight pixels of window row 3, starting at x 2. The level is RGB, so its alpha reads
    // back as 1.
    glCopyTexImage1D(GL_TEXTURE_1D, 0, GL_RGB8, 2, 3, 8, 0);
    // Serves both read-backs below. Each fills 32 of the 64 floats, eight texels of four
    // components, and only those are recorded.
    std::vector<GLfloat> out(64, -1.0f);
    glGetTexImage(GL_TEXTURE_1D, 0, GL_RGBA, GL_FLOAT, out.data());
    record('f', "copy.1d", std::vector<double>(out.begin(), out.begin() + 32));
    glBindTexture(GL_TEXTURE_1D, 0);
    glDeleteTextures(1, &object);
    glGenTextures(1, &object);
    glBindTexture(GL_TEXTURE_3D, object);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, gRgba.data());
    // Writes the 2 x 2 window pixels at x 7, y 2 into slice 1. Slice 0, the first 16 values of the
    // record, must still hold the stored texels.
    glCopyTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 1, 7, 2, 2, 2);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_FLOAT, out.data());
    record('f', "copy.3d_slice", std::vector<double>(out.begin(), out.begin() + 32));
    record('e', "copy.error", {double(glGetError())});
    glBindTexture(GL_TEXTURE_3D, 0);
    glDeleteTextures(1, &object);
}

// Sub-images and copies placed at and past every edge of a level with and
// without a border, along each of its dimensions.  Each record counts the
// calls whose error is not GL's (GL_INVALID_VALUE where an offset lies
// before minus the border, or the offset plus the size past the size less
// the border; none else) and names the first of them.
void regionSection()
{
    std::vector<unsigned char> pixels = texels(8 * 8 * 8, 4);
    for (int dims = 1; dims <= 3; ++dims)
        for (bool copy : {false, true})
            for (int border = 0; border <= 1; ++border) {
                const GLenum target = dims == 1 ? GL_TEXTURE_1D : dims == 2 ? GL_TEXTURE_2D : GL_TEXTURE_3D;
                // The size inside the border is a power of two, as GL 1.2 demands; the border adds
                // a texel on each side, so 4 becomes 6. The 3-D levels use 2 to stay small.
                const int inner = dims == 3 ? 2 : 4, size = inner + 2 * border;
                const int sizes[3] = {size, dims >= 2 ? size : 1, dims == 3 ? size : 1};
                GLuint object;
                glGenTextures(1, &object);
                glBindTexture(target, object);
                if (dims == 1)
                    glTexImage1D(target, 0, GL_RGBA, size, border, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
                else if (dims == 2)
                    glTexImage2D(target, 0, GL_RGBA, size, size, border, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
                else
                    glTexImage3D(target, 0, GL_RGBA, size, size, size, border, GL_RGBA, GL_UNSIGNED_BYTE,
                                 pixels.data());
                drainErrors();
                // Offsets x, y, z, extents x, y, z, the error the GL gave, and the number of wrong
                // calls. All eight stay zero when the GL agrees everywhere. For dimensions the
                // target lacks, the offset and extent are just the filler values -border and 1.
                std::vector<double> first(8, 0.0);
                int wrong = 0;
                // Along each axis in turn, the others a one-texel region at
                // their first texel; a copy covers one slice of a 3-D level.
                for (int axis = 0; axis < dims; ++axis) {
                    // Texel coordinates run from -border to size - border - 1, so this is one past
                    // the last. A level of size 6 with border 1 has texels -1 to 4 and its top at
                    // 5.
                    const int top = sizes[axis] - border;
                    // Offsets lie just outside, on and just inside both edges, and extents end
                    // short of the top, exactly at it and one past it. For size 6 with border 1
                    // the offsets are -2, -1, 0, 1, 4, 5 and 6. Some values coincide when there is
                    // no border; such a call is simply repeated, and if it is wrong it is counted
                    // each time.
                    for (int offset : {-border - 1, -border, 0, 1, top - 1, top, top + 1})
                        for (int extent : {0, 1, inner, top - offset, top - offset + 1}) {
                            // An offset beyond the top makes top - offset negative, and negative
                            // sizes are not the subject here. glCopyTexSubImage3D has no depth
                            // argument, so along the third axis only an extent of 1 describes what
                            // it does.
                            if (extent < 0 || (copy && axis == 2 && extent != 1))
                                continue;
                            // The axes not under test get one texel at the lowest valid
                            // coordinate, which is always within the level. The outcome then
                            // depends on the tested axis alone.
                            int o[3] = {-border, -border, -border}, e[3] = {1, 1, 1};
                            o[axis] = offset;
                            e[axis] = extent;
                            if (copy && dims == 1)
                                glCopyTexSubImage1D(target, 0, o[0], 0, 0, e[0]);
                            else if (copy && dims == 2)
                                glCopyTexSubImage2D(target, 0, o[0], o[1], 0, 0, e[0], e[1]);
                            else if (copy)
                                glCopyTexSubImage3D(target, 0, o[0], o[1], o[2], 0, 0, e[0], e[1]);
                            else if (dims == 1)
                                glTexSubImage1D(target, 0, o[0], e[0], GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
                            else if (dims == 2)
                                glTexSubImage2D(target, 0, o[0], o[1], e[0], e[1], GL_RGBA, GL_UNSIGNED_BYTE,
                                                pixels.data());
                            else
                                glTexSubImage3D(target, 0, o[0], o[1], o[2], e[0], e[1], e[2], GL_RGBA,
                                                GL_UNSIGNED_BYTE, pixels.data());
                            const GLenum error = glGetError();
                            // The rule the GL is held to, over the dimensions the target has.
                            // Without a border and with size 4, offset 3 with extent 1 ends at 4
                            // and is inside, and with extent 2 it ends at 5 and is not. An empty
                            // region at offset 4 is still inside.
                            bool inside = true;
                            for (int d = 0; d < dims; ++d)
                                inside = inside && o[d] >= -border && o[d] + e[d] <= sizes[d] - border;
                            // The increment is part of the condition: it runs for each mismatch,
                            // but only the first finds the count at zero and stores its arguments.
                            // Swapping the two operands would count the correct calls as well.
                            if (error != (inside ? GLenum(GL_NO_ERROR) : GLenum(GL_INVALID_VALUE)) && !wrong++)
                                first = {double(o[0]), double(o[1]), double(o[2]), double(e[0]),
                                         double(e[1]), double(e[2]), double(error), 0.0};
                            drainErrors();
                        }
                }
                first[7] = wrong;
                // The digits are built into the key, giving for example "region.copy3d.border1".
                // One record is left for each combination of dimension, call and border, even when
                // no call was wrong.
                record('e',
                       std::string("region.") + (copy ? "copy" : "sub") + char('0' + dims) + "d.border" +
                           char('0' + border),
                       first);
                glBindTexture(target, 0);
                glDeleteTextures(1, &object);
            }
}

}  // namespace

// Sets up the state the sections share, then runs them in a fixed order. The order matters:
// levelSection asks about proxy and default-object levels that earlier sections must have left
// alone, and readBackSection changes the pack alignment for those after it. Needs a current GL
// context; the viewport, matrices and pixel store settings are not put back at the end.
std::string runTextureProbe()
{
    report.clear();
    // Maps one unit to one pixel with the origin at the lower left. drawFrame counts on it to
    // place the frame, and the vertices at -10 count on it to fall outside the view.
    glViewport(0, 0, kTextureProbeWidth, kTextureProbeHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kTextureProbeWidth, 0, kTextureProbeHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Must come before the sections, which build their tables from these limits. Levels run from 0
    // to the base-2 logarithm of the size, so 2048 gives 11 as the highest level.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3DSize);
    maxLevel = log2Of(maxSize);
    max3DLevel = log2Of(max3DSize);
    drainErrors();
    // The copy cases of errorSection read the frame buffer, so it needs defined contents by then.
    drawFrame();
    errorSection();
    proxySection();
    levelSection();
    readBackSection();
    copySection();
    regionSection();
    return report;
}
