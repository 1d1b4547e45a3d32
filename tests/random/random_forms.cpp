// The vertex and attribute call forms of GL 1.2, generated from one list
// per attribute and called through one typed dispatcher.
#include "random_forms.h"

#include <climits>
#include <string>

namespace rgl {
namespace {

// Builds one table of call forms per vertex attribute and sends random calls through the entries.
// The macros turn a prefix, a component count and a suffix into a scalar and a vector entry, each
// holding its function under one common pointer type with a Type tag beside it. callForm finds the
// attribute from the entry's address and the C++ type from the tag; callTyped then draws the
// arguments and casts the pointer back. The glMultiTexCoord set stays empty until
// loadMultiTexCoord fills it, without a lock, so that must happen before threads use the tables.
template <class T>
constexpr Type typeOf();
template <> constexpr Type typeOf<GLbyte>() { return Type::Byte; }
template <> constexpr Type typeOf<GLubyte>() { return Type::UByte; }
template <> constexpr Type typeOf<GLshort>() { return Type::Short; }
template <> constexpr Type typeOf<GLushort>() { return Type::UShort; }
template <> constexpr Type typeOf<GLint>() { return Type::Int; }
template <> constexpr Type typeOf<GLuint>() { return Type::UInt; }
template <> constexpr Type typeOf<GLfloat>() { return Type::Float; }
template <> constexpr Type typeOf<GLdouble>() { return Type::Double; }

#define RGL_FORM(name, n, T) {#name, reinterpret_cast<void (*)()>(&name), n, typeOf<T>(), false, false}
#define RGL_FORMV(name, n, T) {#name, reinterpret_cast<void (*)()>(&name), n, typeOf<T>(), true, false}
// The name is pasted before RGL_FORM turns it into a string and takes its address: glVertex, 2, s
// gives glVertex2s and glVertex2sv.
#define RGL_FORMS_N(prefix, n, suffix, T) RGL_FORM(prefix##n##suffix, n, T), RGL_FORMV(prefix##n##suffix##v, n, T)

#define RGL_SIFD(prefix, n)                                                                                 \
    RGL_FORMS_N(prefix, n, s, GLshort), RGL_FORMS_N(prefix, n, i, GLint), RGL_FORMS_N(prefix, n, f, GLfloat), \
        RGL_FORMS_N(prefix, n, d, GLdouble)

const Form kVertex[] = {RGL_SIFD(glVertex, 2), RGL_SIFD(glVertex, 3), RGL_SIFD(glVertex, 4)};

#define RGL_COLOR(n)                                                                                    \
    RGL_FORMS_N(glColor, n, b, GLbyte), RGL_FORMS_N(glColor, n, ub, GLubyte), RGL_FORMS_N(glColor, n, s, GLshort), \
        RGL_FORMS_N(glColor, n, us, GLushort), RGL_FORMS_N(glColor, n, i, GLint),                        \
        RGL_FORMS_N(glColor, n, ui, GLuint), RGL_FORMS_N(glColor, n, f, GLfloat), RGL_FORMS_N(glColor, n, d, GLdouble)

const Form kColor[] = {RGL_COLOR(3), RGL_COLOR(4)};

// These names carry no component digit, so they do not fit RGL_FORMS_N and each pair is written
// out.
const Form kIndex[] = {RGL_FORM(glIndexs, 1, GLshort),   RGL_FORMV(glIndexsv, 1, GLshort),
                       RGL_FORM(glIndexi, 1, GLint),     RGL_FORMV(glIndexiv, 1, GLint),
                       RGL_FORM(glIndexf, 1, GLfloat),   RGL_FORMV(glIndexfv, 1, GLfloat),
                       RGL_FORM(glIndexd, 1, GLdouble),  RGL_FORMV(glIndexdv, 1, GLdouble),
                       RGL_FORM(glIndexub, 1, GLubyte),  RGL_FORMV(glIndexubv, 1, GLubyte)};

const Form kNormal[] = {RGL_FORMS_N(glNormal, 3, b, GLbyte), RGL_FORMS_N(glNormal, 3, s, GLshort),
                        RGL_FORMS_N(glNormal, 3, i, GLint), RGL_FORMS_N(glNormal, 3, f, GLfloat),
                        RGL_FORMS_N(glNormal, 3, d, GLdouble)};

const Form kTexCoord[] = {RGL_SIFD(glTexCoord, 1), RGL_SIFD(glTexCoord, 2), RGL_SIFD(glTexCoord, 3),
                          RGL_SIFD(glTexCoord, 4)};

// Filled by loadMultiTexCoord: names only until then.
Form gMulti[32];
int gMultiCount = 0;

// formSet indexes this by int(Attr), so the rows must keep the enum's order. It is not const
// because the last count is set at run time.
FormSet kSets[] = {
    {Attr::Vertex, kVertex, int(std::size(kVertex))},     {Attr::Color, kColor, int(std::size(kColor))},
    {Attr::Index, kIndex, int(std::size(kIndex))},        {Attr::Normal, kNormal, int(std::size(kNormal))},
    {Attr::TexCoord, kTexCoord, int(std::size(kTexCoord))}, {Attr::MultiTexCoord, gMulti, 0},
};

template <class T>
T value(Rng& rng, Attr attr)
{
    if constexpr (std::is_floating_point_v<T>) {
        // Now and then a value far outside the usual range.
        if (rng.chance(2))
            return T(rng.chance(50) ? 1e6 : -1e6);
        // Both ranges overshoot: vertices pass the -1 to 1 clip range of identity matrices, and
        // other values pass 0 to 1 on either side.
        return T(attr == Attr::Vertex ? rng.real(-1.5f, 1.5f) : rng.real(-0.2f, 1.2f));
    } else {
        // The limits of the type, 255 or 0 for GLubyte, come up about three times in a hundred.
        if (rng.chance(3))
            return rng.chance(50) ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
        // GL scales integer colors and normals by the range of their type, so any bit pattern is a
        // useful value; the cast keeps the low bits.
        if (attr == Attr::Color || attr == Attr::Normal)
            return T(rng.next());
        // Other integers are used unscaled and stay small: -2 to 2, or 0 to 2 for unsigned types.
        return T(rng.range(std::is_signed_v<T> ? -2 : 0, 2));
    }
}

template <class T>
void callTyped(const Form& f, Rng& rng, GLenum unit, Attr attr)
{
    // All four values are drawn even for a one-component form, so the numbers taken from rng do
    // not depend on n. A vector form gets the whole array and reads its first n.
    T v[4];
    for (T& x : v)
        x = value<T>(rng, attr);
    if (f.vector) {
        if (f.unit)
            reinterpret_cast<void (*)(GLenum, const T*)>(f.fn)(unit, v);
        else
            reinterpret_cast<void (*)(const T*)>(f.fn)(v);
        return;
    }
    if (f.unit) {
        switch (f.n) {
        case 1: reinterpret_cast<void (*)(GLenum, T)>(f.fn)(unit, v[0]); break;
        case 2: reinterpret_cast<void (*)(GLenum, T, T)>(f.fn)(unit, v[0], v[1]); break;
        case 3: reinterpret_cast<void (*)(GLenum, T, T, T)>(f.fn)(unit, v[0], v[1], v[2]); break;
        default: reinterpret_cast<void (*)(GLenum, T, T, T, T)>(f.fn)(unit, v[0], v[1], v[2], v[3]); break;
        }
        return;
    }
    // The cast must restore the function's exact signature, as a call through any other type is
    // undefined.
    switch (f.n) {
    case 1: reinterpret_cast<void (*)(T)>(f.fn)(v[0]); break;
    case 2: reinterpret_cast<void (*)(T, T)>(f.fn)(v[0], v[1]); break;
    case 3: reinterpret_cast<void (*)(T, T, T)>(f.fn)(v[0], v[1], v[2]); break;
    default: reinterpret_cast<void (*)(T, T, T, T)>(f.fn)(v[0], v[1], v[2], v[3]); break;
    }
}

}  // namespace

const FormSet& formSet(Attr a) { return kSets[int(a)]; }

void loadMultiTexCoord(void* (*lookup)(const char*))
{
    static const struct {
        char type;
        Type t;
    } kTypes[] = {{'s', Type::Short}, {'i', Type::Int}, {'f', Type::Float}, {'d', Type::Double}};
    // Starting from zero lets a repeated load overwrite the entries instead of running past
    // gMulti, whose 32 places are 4 counts by 4 types by 2 forms.
    gMultiCount = 0;
    for (int n = 1; n <= 4; ++n)
        for (const auto& ty : kTypes)
            for (bool vector : {false, true}) {
                std::string name = "glMultiTexCoord" + std::to_string(n) + ty.type + (vector ? "v" : "") + "ARB";
                void* fn = lookup(name.c_str());
                // Entries are packed, so a name the lookup does not find leaves no gap. The
                // entry's own name stays null, since a pointer into the local string would dangle.
                if (fn)
                    gMulti[gMultiCount++] = {nullptr, reinterpret_cast<void (*)()>(fn), n, ty.t, vector, true};
            }
    kSets[int(Attr::MultiTexCoord)].count = gMultiCount;
}

void callForm(const Form& f, Rng& rng, GLenum unit)
{
    // The attribute is found by address, so f must be an element of the tables; a copy would match
    // no set and draw its values as a texture coordinate.
    Attr attr = Attr::TexCoord;
    for (const FormSet& s : kSets)
        if (&f >= s.forms && &f < s.forms + s.count)
            attr = s.attr;
    switch (f.type) {
    case Type::Byte: callTyped<GLbyte>(f, rng, unit, attr); break;
    case Type::UByte: callTyped<GLubyte>(f, rng, unit, attr); break;
    case Type::Short: callTyped<GLshort>(f, rng, unit, attr); break;
    case Type::UShort: callTyped<GLushort>(f, rng, unit, attr); break;
    case Type::Int: callTyped<GLint>(f, rng, unit, attr); break;
    case Type::UInt: callTyped<GLuint>(f, rng, unit, attr); break;
    case Type::Float: callTyped<GLfloat>(f, rng, unit, attr); break;
    case Type::Double: callTyped<GLdouble>(f, rng, unit, attr); break;
    }
}

}  // namespace rgl
