/*
 * Plays one fixed list of attribute setters, each with a vertex after it, so that two GLs can be
 * compared value by value. runPass looks up the entry points, resets the attributes, enables a
 * variant and walks the list, then ends with carryOver. Without an observer the positions go out
 * through glVertex inside Begin/End; with one, the setters still reach GL but each position is
 * handed to the observer. Most values are computed from a step's index, so inserting or moving a
 * step changes the values of the steps after it. The define makes glext.h declare the prototypes
 * whose types Entries takes.
 */
#define GL_GLEXT_PROTOTYPES
#include "setter_sequence.h"

#include <GL/glext.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <tuple>
#include <type_traits>
#include <vector>

namespace setters {

namespace {

// --- the families, by component type ---------------------------------------------

#define COLOR_TYPES(X, ...) \
    X(b, GLbyte, __VA_ARGS__) X(s, GLshort, __VA_ARGS__) X(i, GLint, __VA_ARGS__) X(f, GLfloat, __VA_ARGS__) \
    X(d, GLdouble, __VA_ARGS__) X(ub, GLubyte, __VA_ARGS__) X(us, GLushort, __VA_ARGS__) X(ui, GLuint, __VA_ARGS__)
// X receives the suffix used in the GL name, the component type and whatever else the caller
// passes on. glNormal3 has no unsigned forms, so those types are left out here.
#define NORMAL_TYPES(X, ...) \
    X(b, GLbyte, __VA_ARGS__) X(s, GLshort, __VA_ARGS__) X(i, GLint, __VA_ARGS__) X(f, GLfloat, __VA_ARGS__) \
    X(d, GLdouble, __VA_ARGS__)
// glVertex, glTexCoord and glMultiTexCoord exist for these four types only, so a byte type added
// here would name functions GL does not have.
#define COORD_TYPES(X, ...) \
    X(s, GLshort, __VA_ARGS__) X(i, GLint, __VA_ARGS__) X(f, GLfloat, __VA_ARGS__) X(d, GLdouble, __VA_ARGS__)
// glIndex takes the coordinate types and, since GL 1.1, unsigned bytes.
#define INDEX_TYPES(X, ...) \
    X(s, GLshort, __VA_ARGS__) X(i, GLint, __VA_ARGS__) X(f, GLfloat, __VA_ARGS__) X(d, GLdouble, __VA_ARGS__) \
    X(ub, GLubyte, __VA_ARGS__)

// Entry points beyond GL 1.1, found by name.
#define MULTI_ENTRIES(t, T, N) X_ENTRY(glMultiTexCoord##N##t##ARB) X_ENTRY(glMultiTexCoord##N##t##vARB)
// The third parameter swallows the empty argument COLOR_TYPES passes on. X_ENTRY is left to
// whoever expands the list, so one list both declares the pointers and looks them up.
#define SECONDARY_ENTRIES(t, T, _) X_ENTRY(glSecondaryColor3##t##EXT) X_ENTRY(glSecondaryColor3##t##vEXT)

// The combined calls: name, unit 0's coordinate components (0, 2 or 4),
// colour, normal, position components.
enum class Color { None, Ub4, F3, F4 };
// A row must agree with the real signature, since combined() builds the argument list from it in
// the order coordinate, colour, normal, position. TexCoord2fColor4fNormal3fVertex3f, for example,
// gives 2 + 4 + 3 + 3 = 12 floats; a wrong count in the value form does not compile.
#define SUN_CALLS(X)                                                                                             \
    X(Color4ubVertex2f, 0, Ub4, false, 2) X(Color4ubVertex3f, 0, Ub4, false, 3)                                  \
    X(Color3fVertex3f, 0, F3, false, 3) X(Normal3fVertex3f, 0, None, true, 3)                                    \
    X(Color4fNormal3fVertex3f, 0, F4, true, 3) X(TexCoord2fVertex3f, 2, None, false, 3)                          \
    X(TexCoord4fVertex4f, 4, None, false, 4) X(TexCoord2fColor4ubVertex3f, 2, Ub4, false, 3)                     \
    X(TexCoord2fColor3fVertex3f, 2, F3, false, 3) X(TexCoord2fNormal3fVertex3f, 2, None, true, 3)                 \
    X(TexCoord2fColor4fNormal3fVertex3f, 2, F4, true, 3)                                                        \
    X(TexCoord4fColor4fNormal3fVertex4f, 4, F4, true, 4)

// Only the name matters for the lookup; the ellipsis takes the rest of the row.
#define SUN_ENTRIES(name, ...) X_ENTRY(gl##name##SUN) X_ENTRY(gl##name##vSUN)

// Function pointers for the calls that are not linked directly, each with the type of its
// prototype. The lists are expanded twice under different definitions of X_ENTRY, first as members
// and then as lookups, so an entry added to a list gets both.
struct Entries {
// The leading :: names the global prototype; without it the name would refer to the member being
// declared.
#define X_ENTRY(name) decltype(&::name) name = nullptr;
    // Four sizes of four types in value and pointer form make 32 multitexture pointers, and eight
    // types in two forms make 16 for the secondary colour.
    COORD_TYPES(MULTI_ENTRIES, 1) COORD_TYPES(MULTI_ENTRIES, 2) COORD_TYPES(MULTI_ENTRIES, 3)
    COORD_TYPES(MULTI_ENTRIES, 4) COLOR_TYPES(SECONDARY_ENTRIES, )
    X_ENTRY(glFogCoordfEXT) X_ENTRY(glFogCoordfvEXT) X_ENTRY(glFogCoorddEXT) X_ENTRY(glFogCoorddvEXT)
    X_ENTRY(glActiveTextureARB)
    SUN_CALLS(SUN_ENTRIES)
#undef X_ENTRY
    bool sun = true;  // the combined calls are there

    // False when a GL 1.2 entry point with its extensions is missing.
    bool resolve(Resolver r)
    {
        // Missing combined calls do not count here: they clear sun instead, and runPass decides
        // whether the pass needs them.
        bool all = true;
// The &= does not short-circuit, so the remaining pointers are still looked up after one is
// missing. #name turns the pasted name into the string the resolver is asked for.
#define X_ENTRY(name) all &= (name = reinterpret_cast<decltype(name)>(r(#name))) != nullptr;
        COORD_TYPES(MULTI_ENTRIES, 1) COORD_TYPES(MULTI_ENTRIES, 2) COORD_TYPES(MULTI_ENTRIES, 3)
        COORD_TYPES(MULTI_ENTRIES, 4) COLOR_TYPES(SECONDARY_ENTRIES, )
        X_ENTRY(glFogCoordfEXT) X_ENTRY(glFogCoordfvEXT) X_ENTRY(glFogCoorddEXT) X_ENTRY(glFogCoorddvEXT)
        X_ENTRY(glActiveTextureARB)
#undef X_ENTRY
#define X_ENTRY(name) sun &= (name = reinterpret_cast<decltype(name)>(r(#name))) != nullptr;
        SUN_CALLS(SUN_ENTRIES)
#undef X_ENTRY
        return all;
    }
};

// --- values ------------------------------------------------------------------------

// Both GLs are given the same values.  Coordinates are small integers and
// halves, exact in every type; r is never 0 and q never 1, so a component
// left at its default shows.
template <class T>
T coordinate(int component, int k)
{
    // For k 2 an integer type gets s 2, t -4, r -3 and q 4. Across k, s and t run from -4 to 6, r
    // from -4 to -1 and q from 2 to 4.
    double v;
    if (component == 3)
        v = 2 + k % 3;
    else if (component == 2)
        v = -1 - k % 4;
    else
        v = (k * 3 + component * 5) % 11 - 4;
    // The half shows up a path that rounds floats to integers. It keeps the rule above: r rises to
    // -0.5 at most and q starts at 2.5.
    if constexpr (std::is_floating_point_v<T>)
        v += 0.5;
    return T(v);
}

// Colours and normals in GL's normalised ranges; a Color4's alpha is never
// 1, and signed types give negative components too.
template <class T>
T normalized(int component, int k)
{
    // For k 1 the four components are 0.6, 0.9, 0.3 and 0.6. Neither 0 nor 1 can come out, so a
    // component replaced by a default is visible.
    const double u = double((k * 5 + component * 3) % 9 + 1) / 10.0;  // 0.1 to 0.9
    // Only the second component (green, or a normal's y) turns negative, and only on odd steps;
    // alpha stays positive. Float and double count as signed here.
    const bool negative = std::is_signed_v<T> && component == 1 && k % 2;
    if constexpr (std::is_floating_point_v<T>) {
        return T(negative ? -u : u);
    } else {
        constexpr double top = double(std::numeric_limits<T>::max());
        // Scaling by the type's maximum keeps the result in range with either sign: 0.9 in a
        // GLbyte is 114.3, floored to 114 or negated to -114. Flooring before the sign is applied
        // keeps both magnitudes equal.
        const double c = std::floor(u * top);
        return T(negative ? -c : c);
    }
}

// A secondary colour in [0, 1]: the adapter keeps it as bytes.
template <class T>
T secondary(int component, int k)
{
    // Takes the magnitude: where normalized gives a GLbyte -114, this gives 114. Negating cannot
    // overflow, because normalized stays above the type's minimum.
    const T v = normalized<T>(component, k);
    return v < T(0) ? T(-v) : v;
}

// Calls f(component, k) for components 0 to N - 1. N may be 0, which gives an empty array;
// combined() relies on that for the parts a call does not have.
template <class T, size_t N, class F>
std::array<T, N> values(F f, int k)
{
    std::array<T, N> a{};
    for (size_t c = 0; c < N; ++c)
        a[c] = f(int(c), k);
    return a;
}

// --- the pass ------------------------------------------------------------------------

class Pass {
public:
    // Keeps a reference to the entry points and the bare observer pointer, so both must outlive
    // the pass.
    Pass(const Entries& e, Observer* o) : gl(e), observer(o) {}

    // With an observer no glVertex is issued, so no primitive is opened. The setters are legal
    // outside Begin/End as well, and there GL also allows the current values to be queried.
    void begin()
    {
        if (!observer)
            glBegin(GL_POINTS);
    }
    void end()
    {
        if (!observer)
            glEnd();
    }

    // The vertex of step k: Vertex3f and Vertex3fv, the hand-tuned calls,
    // every other step, and the 24 Vertex forms (sizes 2 to 4, types s, i,
    // f, d, value and pointer) in turn between them.
    void vertex(int k)
    {
        // Even steps alternate between forms 12 and 13. Odd steps count through the 24 forms: k 1
        // is form 0, k 3 is form 1, k 47 is form 23 and k 49 starts over.
        const int form = k % 2 ? (k / 2) % 24 : kVertex3f + k / 2 % 2;
        // A form number packs size, type and pointer flag: 13 gives size 3, type 2 and pointer,
        // which is glVertex3fv, and 23 gives size 4, type 3 and pointer, glVertex4dv. kVertex3f
        // depends on this packing.
        const int size = 2 + form / 8, type = (form / 2) % 4;
        const bool pointer = form % 2;
        switch (type) {
        case 0: vertexOf<GLshort>(size, pointer, k); break;
        case 1: vertexOf<GLint>(size, pointer, k); break;
        case 2: vertexOf<GLfloat>(size, pointer, k); break;
        default: vertexOf<GLdouble>(size, pointer, k); break;
        }
    }

    // A position for the combined calls.
    void observed(float x, float y, float z, float w = 1)
    {
        // The array lives only for the duration of the observer's call.
        const float p[4] = {x, y, z, w};
        if (observer)
            observer->vertex(p);
    }

    static constexpr int kVertex3f = 12;  // the vertex form of vertex(0)
    const Entries& gl;
    // Null when the pass draws through glVertex; otherwise it receives the positions instead.
    Observer* observer;

private:
    template <class T>
    void vertexOf(int size, bool pointer, int k)
    {
        // x, y and z use k + 1 so that they differ from a texture coordinate set in the same step
        // with k. w runs from 1 to 3 (k 2 gives 1, k 1 gives 2, k 5 gives 3), so it is never 0.
        const std::array<T, 4> v = values<T, 4>(
            [&](int c, int) { return c == 3 ? T(1 + k % 2 + (k % 5 == 0 ? 1 : 0)) : coordinate<T>(c, k + 1); }, k);
        if (observer) {
            // Fills in z 0 and w 1 for the shorter sizes, as GL does for glVertex2 and glVertex3.
            const float p[4] = {float(v[0]), float(v[1]), size > 2 ? float(v[2]) : 0.0f,
                                size > 3 ? float(v[3]) : 1.0f};
            observer->vertex(p);
            return;
        }
        call(size, pointer, v);
    }

    template <class T>
    static void call(int size, bool pointer, const std::array<T, 4>& v)
    {
// The if constexpr discards the calls of the other three types; with a plain if, a GLint array
// would be passed to glVertex2sv and the template would not compile.
#define VERTEX_CALLS(t, Type, _)                                                                                  \
    if constexpr (std::is_same_v<T, Type>) {                                                                     \
        if (size == 2)                                                                                           \
            pointer ? glVertex2##t##v(v.data()) : glVertex2##t(v[0], v[1]);                                      \
        else if (size == 3)                                                                                      \
            pointer ? glVertex3##t##v(v.data()) : glVertex3##t(v[0], v[1], v[2]);                                \
        else                                                                                                     \
            pointer ? glVertex4##t##v(v.data()) : glVertex4##t(v[0], v[1], v[2], v[3]);                          \
    }
        COORD_TYPES(VERTEX_CALLS, )
#undef VERTEX_CALLS
    }
};

// One step: a setter and the vertex after it, or a combined call; a group
// of steps is one primitive, and the variant is chosen again after it (a
// four-component coordinate moves the texture variants to variant 4).
struct Step {
    // k is the step's index in the list, from which its values and its vertex form are worked out.
    std::function<void(Pass&, int k)> run;
    bool endsGroup = false;
};

// Spreads the array into separate arguments, so {a, b, c} becomes f(a, b, c). The generic lambdas
// passed in forward to one GL function, so an N that differs from its parameter count fails to
// compile.
template <class T, size_t N, class F>
void apply(F f, const std::array<T, N>& v)
{
    std::apply(f, v);
}

// Color3 and Color4 of one type, then their pointer forms: every Color3
// follows a Color4 whose alpha is not 1.
#define COLOR_STEPS(t, T, steps)                                                                                  \
    steps.push_back({[](Pass& p, int k) {                                                                        \
        apply([](auto... c) { glColor4##t(c...); }, values<T, 4>(normalized<T>, k));                            \
        p.vertex(k);                                                                                             \
    }});                                                                                                         \
    steps.push_back({[](Pass& p, int k) {                                                                        \
        apply([](auto... c) { glColor3##t(c...); }, values<T, 3>(normalized<T>, k));                            \
        p.vertex(k);                                                                                             \
    }});                                                                                                         \
    steps.push_back({[](Pass& p, int k) {                                                                        \
        glColor4##t##v(values<T, 4>(normalized<T>, k).data());                                                  \
        p.vertex(k);                                                                                             \
    }});                                                                                                         \
    steps.push_back({[](Pass& p, int k) {                                                                        \
        glColor3##t##v(values<T, 3>(normalized<T>, k).data());                                                  \
        p.vertex(k);                                                                                             \
    }});
// In the pointer form the array is a temporary that lives to the end of the statement, long enough
// for GL to copy the three components during the call.
#define NORMAL_STEPS(t, T, steps)                                                                                 \
    steps.push_back({[](Pass& p, int k) {                                                                        \
        apply([](auto... c) { glNormal3##t(c...); }, values<T, 3>(normalized<T>, k));                           \
        p.vertex(k);                                                                                             \
    }});                                                                                                         \
    steps.push_back({[](Pass& p, int k) {                                                                        \
        glNormal3##t##v(values<T, 3>(normalized<T>, k).data());                                                 \
        p.vertex(k);                                                                                             \
    }});
// Called through the resolved pointers in p.gl, unlike the colours and normals, which are linked
// directly. The lambda captures by reference only to reach p, and it runs before the step returns.
#define SECONDARY_STEPS(t, T, steps)                                                                              \
    steps.push_back({[](Pass& p, int k) {                                                                        \
        apply([&](auto... c) { p.gl.glSecondaryColor3##t##EXT(c...); }, values<T, 3>(secondary<T>, k));         \
        p.vertex(k);                                                                                             \
    }});                                                                                                         \
    steps.push_back({[](Pass& p, int k) {                                                                        \
        p.gl.glSecondaryColor3##t##vEXT(values<T, 3>(secondary<T>, k).data());                                  \
        p.vertex(k);                                                                                             \
    }});
// The value form sends 3 to 7 and the pointer form 4 to 6, so neither repeats the index of 1 that
// resetAttributes leaves.
#define INDEX_STEPS(t, T, steps)                                                                                  \
    steps.push_back({[](Pass& p, int k) {                                                                        \
        glIndex##t(T(3 + k % 5));                                                                                \
        p.vertex(k);                                                                                             \
    }});                                                                                                         \
    steps.push_back({[](Pass& p, int k) {                                                                        \
        const T i = T(4 + k % 3);                                                                                \
        glIndex##t##v(&i);                                                                                       \
        p.vertex(k);                                                                                             \
    }});

// Texture coordinates of one type: sizes in the order 3, 1, 2, 4 and then
// the pointer forms 2, 3, 1, 4, so that fewer components follow more and a
// deferred coordinate follows one with r and q; a four-component call ends
// its group.
#define TEXCOORD_STEP(N, t, T, pointer, last)                                                                     \
    steps.push_back({[](Pass& p, int k) {                                                                        \
                         const std::array<T, N> c = values<T, N>(coordinate<T>, k);                             \
                         if (pointer)                                                                            \
                             glTexCoord##N##t##v(c.data());                                                      \
                         else                                                                                    \
                             apply([](auto... v) { glTexCoord##N##t(v...); }, c);                               \
                         p.vertex(k);                                                                            \
                     },                                                                                          \
                     last});
// The third parameter is unused, and steps is picked up from the function that expands the macro,
// so it must have a vector of that name in scope.
#define TEXCOORD_STEPS(t, T, _)                                                                                   \
    TEXCOORD_STEP(3, t, T, false, false)                                                                         \
    TEXCOORD_STEP(1, t, T, false, false)                                                                         \
    TEXCOORD_STEP(2, t, T, false, false)                                                                         \
    TEXCOORD_STEP(4, t, T, false, true)                                                                          \
    TEXCOORD_STEP(2, t, T, true, false)                                                                          \
    TEXCOORD_STEP(3, t, T, true, false)                                                                          \
    TEXCOORD_STEP(1, t, T, true, false)                                                                          \
    TEXCOORD_STEP(4, t, T, true, true)
// Unit 1 takes its values from k + 7, so the two units never share a set for the same k: at k 0 an
// integer s is -4 on unit 0 and 6 on unit 1. The unit is pasted in as a literal, so the stored
// lambda captures nothing.
#define MULTI_STEP(N, t, T, pointer, unit, last)                                                                  \
    steps.push_back({[](Pass& p, int k) {                                                                        \
                         const std::array<T, N> c = values<T, N>(coordinate<T>, k + 7 * unit);                  \
                         if (pointer)                                                                            \
                             p.gl.glMultiTexCoord##N##t##vARB(GL_TEXTURE0_ARB + unit, c.data());                 \
                         else                                                                                    \
                             apply([&](auto... v) { p.gl.glMultiTexCoord##N##t##ARB(GL_TEXTURE0_ARB + unit, v...); }, \
                                   c);                                                                           \
                         p.vertex(k);                                                                            \
                     },                                                                                          \
                     last});
// Fewer components follow more here too. Only unit 0's four-component calls end the group; those
// of unit 1 run on inside the same primitive.
#define MULTI_STEPS(t, T, unit)                                                                                   \
    MULTI_STEP(4, t, T, false, unit, unit == 0)                                                                  \
    MULTI_STEP(2, t, T, false, unit, false)                                                                      \
    MULTI_STEP(3, t, T, false, unit, false)                                                                      \
    MULTI_STEP(1, t, T, false, unit, false)                                                                      \
    MULTI_STEP(1, t, T, true, unit, false)                                                                       \
    MULTI_STEP(3, t, T, true, unit, false)                                                                       \
    MULTI_STEP(2, t, T, true, unit, false)                                                                       \
    MULTI_STEP(4, t, T, true, unit, unit == 0)

// A part of a combined call: its components as the value form's arguments
// and as the pointer form's pointer (none when the call lacks it).
template <class T, size_t N>
struct Part {
    // Empty when the call lacks this part. N then also decides that the two methods below
    // contribute no argument.
    std::array<T, N> values;
    // tuple_cat turns the array into a tuple of N separate values, so parts can be joined into one
    // argument list.
    auto arguments() const { return std::tuple_cat(values); }
    // The pointer refers to this object's own array, so the Part must stay alive until the call
    // has been made.
    auto pointer() const
    {
        // An absent part must add nothing: a pointer for it would shift the later arguments of the
        // combined call.
        if constexpr (N == 0)
            return std::tuple<>();
        else
            return std::tuple<const T*>(values.data());
    }
};

// One combined call of step k with its value or pointer form: the call on
// the driver, or on the reference GL the calls it stands for and the
// position they complete.
template <int Tex, Color C, bool Normal, int Size, class Value, class Pointer>
void combined(Pass& p, int k, bool pointer, Value value, Pointer pointerForm)
{
    // Without a colour the type falls back to GLfloat, which has no effect because the array is
    // then empty.
    constexpr size_t colorN = C == Color::None ? 0 : C == Color::F3 ? 3 : 4;
    using ColorT = std::conditional_t<C == Color::Ub4, GLubyte, GLfloat>;
    // The offsets keep the parts of one call apart: at k 0 the coordinate's s is 5.5 while the
    // position's x is -3.5, and the normal uses k + 1 where the colour uses k.
    const Part<GLfloat, size_t(Tex)> t{values<GLfloat, size_t(Tex)>(coordinate<GLfloat>, k + 3)};
    const Part<ColorT, colorN> c{values<ColorT, colorN>(normalized<ColorT>, k)};
    const Part<GLfloat, Normal ? 3 : 0> n{values<GLfloat, Normal ? 3 : 0>(normalized<GLfloat>, k + 1)};
    const Part<GLfloat, size_t(Size)> v{values<GLfloat, size_t(Size)>(coordinate<GLfloat>, k)};
    // On the driver the combined call itself is under test, so it is made once and supplies its
    // own vertex.
    if (!p.observer) {
        if (pointer)
            std::apply(pointerForm, std::tuple_cat(t.pointer(), c.pointer(), n.pointer(), v.pointer()));
        else
            std::apply(value, std::tuple_cat(t.arguments(), c.arguments(), n.arguments(), v.arguments()));
        return;
    }
    // The separate setters must all come before the position is observed, since a combined call
    // applies its attributes to its own vertex.
    if constexpr (Tex == 2)
        glTexCoord2fv(t.values.data());
    if constexpr (Tex == 4)
        glTexCoord4fv(t.values.data());
    if constexpr (C == Color::Ub4)
        glColor4ubv(c.values.data());
    if constexpr (C == Color::F3)
        glColor3fv(c.values.data());
    if constexpr (C == Color::F4)
        glColor4fv(c.values.data());
    if constexpr (Normal)
        glNormal3fv(n.values.data());
    // The inner conditions keep the index inside the array when the position has only 2 or 3
    // components; the outer ones then choose the default z 0 or w 1.
    p.observed(v.values[0], v.values[1], Size > 2 ? v.values[Size > 2 ? 2 : 0] : 0.0f,
               Size > 3 ? v.values[Size > 3 ? 3 : 0] : 1.0f);
}

// A four-component coordinate ends its group, as TexCoord4 does.
void sunSteps(std::vector<Step>& steps)
{
// Adds two steps to the list for each row, value form first. The flag is captured by value because
// the loop variable is gone when the step runs. Both function pointers are handed over each time,
// but with an observer neither is called, so they may be null there.
#define SUN_STEP(name, tex, color, normal, size)                                                                  \
    for (bool pointer : {false, true})                                                                           \
        steps.push_back({[pointer](Pass& p, int k) {                                                            \
                             combined<tex, Color::color, normal, size>(p, k, pointer, p.gl.gl##name##SUN,        \
                                                                       p.gl.gl##name##vSUN);                     \
                         },                                                                                      \
                         tex == 4});
    SUN_CALLS(SUN_STEP)
#undef SUN_STEP
}

// The order is part of the test, as it fixes each step's k and what was set before it. The
// combined calls come last, after 170 single setters, and bring the list to 194 steps.
std::vector<Step> everySetter()
{
    std::vector<Step> steps;
    COLOR_TYPES(COLOR_STEPS, steps)
    NORMAL_TYPES(NORMAL_STEPS, steps)
    COORD_TYPES(TEXCOORD_STEPS, )
    COORD_TYPES(MULTI_STEPS, 0)
    COORD_TYPES(MULTI_STEPS, 1)
    COLOR_TYPES(SECONDARY_STEPS, steps)
    steps.push_back({[](Pass& p, int k) {
        // By its place in the list this step has k 154 and sends 0.5; the next three send 0.375,
        // 0.5 and 0.75. Neighbours differ, so a fog coordinate that is not updated shows.
        p.gl.glFogCoordfEXT(0.25f * float(k % 4));
        p.vertex(k);
    }});
    steps.push_back({[](Pass& p, int k) {
        const GLfloat c = 0.125f * float(k % 8);
        p.gl.glFogCoordfvEXT(&c);
        p.vertex(k);
    }});
    steps.push_back({[](Pass& p, int k) {
        p.gl.glFogCoorddEXT(0.5 + 0.125 * (k % 3));
        p.vertex(k);
    }});
    steps.push_back({[](Pass& p, int k) {
        const GLdouble c = 0.75;
        p.gl.glFogCoorddvEXT(&c);
        p.vertex(k);
    }});
    INDEX_TYPES(INDEX_STEPS, steps)
    steps.push_back({[](Pass& p, int k) {
        // False differs from the reset value, so the step has an effect; the pointer form after it
        // puts the flag back to true.
        glEdgeFlag(GL_FALSE);
        p.vertex(k);
    }});
    steps.push_back({[](Pass& p, int k) {
        const GLboolean flag = GL_TRUE;
        glEdgeFlagv(&flag);
        p.vertex(k);
    }});
    sunSteps(steps);
    return steps;
}

// --- the variants --------------------------------------------------------------------

const GLenum kVariantCaps[kVariants][2] = {
    {0, 0},
    {GL_LIGHTING, 0},
    {GL_TEXTURE_2D, 0},
    {GL_TEXTURE_2D, GL_LIGHTING},
    {GL_TEXTURE_3D, 0},
    {GL_CLIP_PLANE0, 0},
};

// Zero marks an unused slot in the table and is skipped, since glEnable(0) would raise
// GL_INVALID_ENUM. Must be called outside Begin/End, where enabling and disabling are not allowed.
void enableVariant(int variant, bool on)
{
    for (GLenum cap : kVariantCaps[variant])
        if (cap)
            on ? glEnable(cap) : glDisable(cap);
}

// Every attribute set whole, outside any variant: a pass starts from the
// same current values and adapter registers whichever pass ran before it.
void resetAttributes(const Entries& gl)
{
    // These are GL's own initial current values. The caller turns the variants off first.
    glColor4f(1, 1, 1, 1);
    gl.glSecondaryColor3fEXT(0, 0, 0);
    glNormal3f(0, 0, 1);
    // All four components are given, so that r and q are written as well.
    glTexCoord4f(0, 0, 0, 1);
    gl.glMultiTexCoord4fARB(GL_TEXTURE1_ARB, 0, 0, 0, 1);
    gl.glFogCoordfEXT(0);
    glIndexf(1);
    glEdgeFlag(GL_TRUE);
}

// The sequences that meet what the adapter still holds from before: r after
// a three-component coordinate, q after a combined four-component call, the
// alpha of a Color4, and the coordinate and colour an array draw leaves.
void carryOver(Pass& p, int variant)
{
    p.begin();
    glTexCoord3f(0.5f, 0.25f, 0.75f);
    p.vertex(0);  // Vertex3f: r stays 0.75
    glTexCoord2f(1.5f, 1.25f);
    p.vertex(0);  // r back to 0
    // No vertex comes between the two calls, so the 3 and 4 must not survive: the next vertex has
    // coordinate (5, 6, 0, 1).
    glTexCoord4f(1, 2, 3, 4);
    glTexCoord2f(5, 6);
    // Step number 2 selects form 13, glVertex3fv, so the pointer call meets this case as well.
    p.vertex(2);
    // The Color3 must bring alpha back to 1 although 0.5 was set just before it.
    glColor4f(0.25f, 0.5f, 0.75f, 0.5f);
    glColor3f(0.5f, 0.25f, 0.125f);
    p.vertex(0);
    p.end();
    // The four-component coordinate above may have moved a texture variant to variant 4, so the
    // variant is chosen again before the array draw.
    enableVariant(variant, false);
    enableVariant(variant, true);

    // The array's last vertex has q 3 and alpha 0.25.
    static const GLfloat position[2][3] = {{1, 2, 0.5f}, {3, 4, 0.25f}};
    static const GLfloat texCoord[2][4] = {{0.5f, 1.5f, 2.5f, 2}, {1, 2, 0.75f, 3}};
    static const GLfloat color[2][4] = {{0.5f, 0.5f, 0.5f, 0.5f}, {0.75f, 0.125f, 0.25f, 0.25f}};
    glVertexPointer(3, GL_FLOAT, 0, position);
    glTexCoordPointer(4, GL_FLOAT, 0, texCoord);
    glColorPointer(4, GL_FLOAT, 0, color);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // The observer is given the two array elements directly, with w 1 for the three-component
    // positions, in place of the draw.
    if (p.observer) {
        for (int i = 0; i < 2; ++i)
            p.observer->arrayVertex({position[i][0], position[i][1], position[i][2], 1}, texCoord[i], color[i]);
    } else {
        glDrawArrays(GL_POINTS, 0, 2);
    }
    // The client state has to be switched off here, because runPass resets only attributes and
    // capabilities and a later pass would start with the arrays enabled.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    p.begin();
    // Whatever the array draw left behind, this vertex must have q 1 and, after the Color3, alpha
    // 1, not the array's 3 and 0.25.
    glTexCoord2f(0.5f, 0.5f);
    glColor3f(1, 0.5f, 0);
    p.vertex(0);
    p.end();

    // What a deferring variant holds back, then a vertex of the polygon-
    // clipping variant, which carries neither normal nor coordinate.
    glTexCoord2f(2.5f, 3.5f);
    glNormal3f(0, 1, 0);
    // Plane 1 is used because the polygon-clip variant already has plane 0 enabled; disabling
    // plane 0 afterwards would switch that variant off.
    glEnable(GL_CLIP_PLANE1);
    p.begin();
    p.vertex(0);
    p.end();
    glDisable(GL_CLIP_PLANE1);
}

}  // namespace

// The names follow the row order of kVariantCaps. The index is not checked, so it must lie between
// 0 and kVariants - 1.
const char* variantName(int variant)
{
    static const char* const kNames[kVariants] = {"plain",    "normals", "texture", "texture_and_normals",
                                                  "texture_3d", "polygon_clip"};
    return kNames[variant];
}

// Returns false before any GL state is touched when entry points are missing. The combined calls
// are required only without an observer, since with one their separate setters are used. Needs a
// current context.
bool runPass(int variant, Resolver resolve, Observer* observer)
{
    static Entries gl;
    if (!gl.resolve(resolve) || (!observer && !gl.sun))
        return false;
    // The equation reduces to w >= 0. The positions here have w of 1 or more, so under an affine
    // modelview matrix enabling a plane selects the clipping variant without cutting anything
    // away.
    static const GLdouble plane[4] = {0, 0, 0, 1};
    glClipPlane(GL_CLIP_PLANE0, plane);
    glClipPlane(GL_CLIP_PLANE1, plane);
    // Clears whatever capabilities an earlier pass may have left on, so that the attributes are
    // reset outside any variant.
    for (int v = 0; v < kVariants; ++v)
        enableVariant(v, false);
    resetAttributes(gl);
    enableVariant(variant, true);
    Pass p(gl, observer);
    // Built on the first call and reused. The steps hold neither a Pass nor entry points, but
    // receive them on each run, so one list serves passes with and without an observer.
    static const std::vector<Step> steps = everySetter();
    p.begin();
    for (size_t k = 0; k < steps.size(); ++k) {
        steps[k].run(p, int(k));
        // The primitive has to be closed first, because glEnable and glDisable are errors between
        // Begin and End. For variant 0 the two calls change nothing.
        if (steps[k].endsGroup) {
            p.end();
            enableVariant(variant, false);
            enableVariant(variant, true);
            p.begin();
        }
    }
    // The last step of the list ends its group, so the primitive opened after it closes without a
    // vertex, which GL permits.
    p.end();
    carryOver(p, variant);
    enableVariant(variant, false);
    return true;
}

}  // namespace setters
