// What the colour-index probe draws and its test expects: cases of
// vertices with a colour index (given by each of the ten glIndex calls, or
// by an index array of each type), a normal and a fog coordinate, drawn
// unlit, lit by the lightings below, or fogged.  The probe makes the GL calls
// from these tables; the test computes from the same tables what GL 1.2
// gives each vertex.  Every value is exact in single precision and every
// index a multiple of 1/256.
#pragma once

#include <GL/gl.h>

#include <cstddef>

namespace indexscene {

// One light as glLight sets it; a cutoff of 180 is no spot light.
struct LightSource {
    float position[4];
    float diffuse[3], specular[3];
    float spotDirection[3], spotCutoff, spotExponent;
    float attenuation[3];  // constant, linear, quadratic
};

// A material's GL_COLOR_INDEXES (ambient, diffuse, specular) and shininess.
struct IndexMaterial {
    float indexes[3];
    float shininess;
};

struct Lighting {
    const char* name;
    int lights;  // the first `lights` of kLights are on
    bool localViewer, twoSided;
};

inline constexpr LightSource kLights[2] = {
    // Directional, from above and in front.
    {{0.0f, 0.6f, 0.8f, 0.0f}, {0.9f, 0.5f, 0.25f}, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, -1.0f}, 180.0f, 0.0f,
     {1.0f, 0.0f, 0.0f}},
    // Positional spot light with attenuation.
    {{0.5f, -0.25f, 1.5f, 1.0f}, {0.25f, 0.75f, 0.5f}, {0.5f, 0.625f, 0.25f}, {-0.25f, 0.125f, -1.0f}, 60.0f, 2.0f,
     {1.0f, 0.25f, 0.125f}},
};
inline constexpr IndexMaterial kFront = {{2.0f, 40.0f, 60.0f}, 8.0f};
inline constexpr IndexMaterial kBack = {{5.0f, 25.0f, 33.0f}, 4.0f};

inline constexpr Lighting kLightings[] = {
    {"unlit", 0, false, false},
    {"directional", 1, false, false},
    {"spot_local_viewer", 2, true, false},
    {"two_sided", 2, false, true},
};

// The modelview every case is drawn under (lights are given under it too): a
// quarter turn about z and a shift, column-major.  The projection is the
// identity and the viewport the window's 64 x 64 pixels.
inline constexpr float kModelview[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0.25f, -0.125f, 0, 1};
inline constexpr int kWindowSize = 64;

// The ten glIndex calls, in the order vertex k of a case uses them (k % 10).
enum Form { kIndexs, kIndexsv, kIndexi, kIndexiv, kIndexf, kIndexfv, kIndexd, kIndexdv, kIndexub, kIndexubv };
inline constexpr int kForms = 10;

struct Case {
    const char* name;
    GLenum mode;
    int vertices;
    // The index array's type, whose values the immediate path gives with the
    // call of that type; 0: no arrays, every vertex with its own call form.
    GLenum indexType;
    int lighting;  // into kLightings
    GLenum fog;    // 0, or the fog mode of the fog coordinates
    // Components of a position: 2 (z is 0), 3, or 4 (x, y, z and w all
    // times kW, the same point).
    int positionSize = 3;
    // The normals' type (calls and arrays); for GL_FLOAT, the enable that
    // makes them unit again after their length of kLongNormal, if any.
    GLenum normalType = GL_FLOAT;
    GLenum normalEnable = 0;
};

inline constexpr float kW = 2.0f, kLongNormal = 2.0f;

inline constexpr Case kCases[] = {
    {"forms", GL_POINTS, 20, 0, 0, 0},
    {"ubyte_lines", GL_LINES, 8, GL_UNSIGNED_BYTE, 0, 0},
    {"short_loop", GL_LINE_LOOP, 5, GL_SHORT, 0, 0, 2},
    {"int_strip", GL_LINE_STRIP, 6, GL_INT, 0, 0},
    {"float_triangles", GL_TRIANGLES, 6, GL_FLOAT, 0, 0},
    {"double_strip", GL_TRIANGLE_STRIP, 6, GL_DOUBLE, 0, 0},
    {"short_fan", GL_TRIANGLE_FAN, 6, GL_SHORT, 0, 0},
    {"int_quads", GL_QUADS, 8, GL_INT, 0, 0, 4},
    {"ubyte_quad_strip", GL_QUAD_STRIP, 6, GL_UNSIGNED_BYTE, 0, 0},
    {"float_polygon", GL_POLYGON, 5, GL_FLOAT, 0, 0},
    {"lit_directional", GL_TRIANGLES, 9, GL_FLOAT, 1, 0, 3, GL_BYTE},
    {"lit_spot_local_viewer", GL_QUADS, 8, GL_FLOAT, 2, 0, 4, GL_SHORT},
    {"lit_two_sided", GL_TRIANGLES, 9, GL_FLOAT, 3, 0, 3, GL_INT},
    {"lit_points", GL_POINTS, 12, GL_FLOAT, 3, 0, 2, GL_DOUBLE},
    {"lit_normalize", GL_TRIANGLE_STRIP, 6, GL_FLOAT, 2, 0, 3, GL_FLOAT, GL_NORMALIZE},
    {"lit_rescale", GL_LINES, 8, GL_FLOAT, 1, 0, 3, GL_FLOAT, GL_RESCALE_NORMAL},
    {"fog_linear", GL_LINE_STRIP, 7, GL_FLOAT, 0, GL_LINEAR},
    {"fog_exp", GL_TRIANGLES, 6, GL_FLOAT, 0, GL_EXP},
    {"fog_exp2", GL_POINTS, 8, GL_FLOAT, 0, GL_EXP2, 4},
};
inline constexpr size_t kCaseCount = sizeof kCases / sizeof kCases[0];

// Fog parameters: start and end of GL_LINEAR, the density of GL_EXP and
// GL_EXP2, and the fog index (which leaves the vertices alone).
inline constexpr float kFogStart = 0.5f, kFogEnd = 4.0f, kFogDensity = 0.375f, kFogIndex = 7.0f;

struct Vertex {
    float x, y, z;
    float index;
    float nx, ny, nz;
    float fog;
};

// Unit normals, exact in single precision, some facing the lights and some
// away from them.
inline constexpr float kNormals[][3] = {
    {0.0f, 0.0f, 1.0f},     {0.6f, 0.0f, 0.8f},  {0.0f, 0.28f, 0.96f}, {-0.48f, 0.6f, 0.64f},
    {0.0f, -0.6f, 0.8f},    {0.8f, 0.0f, -0.6f}, {0.0f, 0.0f, -1.0f},  {-0.36f, -0.48f, 0.8f},
    {0.48f, -0.64f, -0.6f}, {0.0f, 1.0f, 0.0f},  {0.28f, 0.96f, 0.0f},
};
inline constexpr int kNormalCount = sizeof kNormals / sizeof kNormals[0];

// The index of vertex k of case c, representable by its call or array type.
inline float indexOf(const Case& c, int caseNumber, int k)
{
    const int base = (k * 37 + caseNumber * 11) % 251;
    switch (c.indexType) {
    case GL_UNSIGNED_BYTE: return float(base);
    case GL_SHORT: return float(k % 3 == 0 ? base - 300 : base + 256 * (k % 5));
    case GL_INT: return float(k % 4 == 1 ? -base : base + 512 * k);
    case GL_FLOAT:
    case GL_DOUBLE: return float(base) + float((k * 3) % 8) * 0.125f + float(k % 2) / 256.0f;
    default:
        break;
    }
    // Each of the ten calls with the values its type takes: integers for the
    // short, int and byte calls (beyond the buffer's 8 bits and below zero
    // too), fractions for the float and double ones.
    switch (k % kForms) {
    case kIndexub:
    case kIndexubv: return float(base);
    case kIndexs:
    case kIndexsv:
    case kIndexi:
    case kIndexiv: return float(k % 4 == 0 ? -base : base + 256 * (k % 3));
    default: return float(k % 4 == 2 ? -base : base) + float(k % 7) * 0.0625f + 3.0f / 256.0f;
    }
}

// Vertex k of a case as a point (w 1) with its unit normal, whatever form
// the case gives them in.
inline Vertex vertexOf(int caseNumber, int k)
{
    const Case& c = kCases[caseNumber];
    Vertex v{};
    // Within the view volume of the identity projection after the
    // modelview's quarter turn and shift, and distinct in window x and y.
    v.x = -0.5f + 0.0625f * float(k) + 0.015625f * float(caseNumber % 4);
    v.y = -0.625f + 0.125f * float((k * 5) % 9);
    v.z = c.positionSize == 2 ? 0.0f : -0.25f + 0.0625f * float(k % 5);
    v.index = indexOf(c, caseNumber, k);
    const float* n = kNormals[(k + caseNumber) % kNormalCount];
    v.nx = n[0], v.ny = n[1], v.nz = n[2];
    v.fog = 0.375f * float((k * 3) % 17);
    return v;
}

// The position as the case gives it: positionSize components.
inline void positionOf(const Case& c, const Vertex& v, float out[4])
{
    const float s = c.positionSize == 4 ? kW : 1.0f;
    out[0] = v.x * s, out[1] = v.y * s, out[2] = v.z * s, out[3] = s;
}

// The normal as the case gives it: for the integer types the unit normal
// times the type's largest value, rounded; for the floating types the unit
// normal, times kLongNormal when an enable is to make it unit again.
inline double normalTypeMax(GLenum type)
{
    return type == GL_BYTE ? 127.0 : type == GL_SHORT ? 32767.0 : type == GL_INT ? 2147483647.0 : 0.0;
}
inline void normalOf(const Case& c, const Vertex& v, double out[3])
{
    const double n[3] = {v.nx, v.ny, v.nz}, max = normalTypeMax(c.normalType);
    for (int i = 0; i < 3; ++i)
        out[i] = max ? double((long long)(n[i] * max + (n[i] < 0 ? -0.5 : 0.5)))
                     : n[i] * (c.normalEnable ? double(kLongNormal) : 1.0);
}

// The paths that draw a case: immediate mode, its calls compiled into a
// list and called, immediate mode on a second thread, the combined vertex
// calls of GL_SUN_vertex (whose colours and texture coordinates colour
// index ignores); and, for the cases with arrays, every array draw (two of
// them compiled into lists).
inline constexpr const char* kCallPaths[] = {"immediate", "list", "thread"};
inline constexpr const char* kSunPath = "sun";
inline constexpr const char* kArrayPaths[] = {"draw_arrays",   "elements_ubyte",    "elements_ushort",
                                              "elements_uint", "range_elements",    "array_element",
                                              "multi_arrays",  "multi_elements",    "list_arrays",
                                              "list_elements"};

// The cases the probe also draws in feedback mode (GL_3D_COLOR), whose
// indices all lie in the 8 bits of the buffer.
inline constexpr const char* kFeedbackCases[] = {"ubyte_lines", "float_triangles", "lit_directional",
                                                 "lit_two_sided", "lit_points"};

// The feedback types, each given one unlit point of kRasterVertex with the
// texture coordinates kFeedbackTexCoord: the values of a vertex are the
// window x, y (z, w), the index and s, t, r, q as the type has them.
struct FeedbackType {
    const char* name;
    GLenum type;
    bool z, w, index, texture;
};
inline constexpr FeedbackType kFeedbackTypes[] = {{"2d", GL_2D, false, false, false, false},
                                                  {"3d", GL_3D, true, false, false, false},
                                                  {"3d_color", GL_3D_COLOR, true, false, true, false},
                                                  {"3d_color_texture", GL_3D_COLOR_TEXTURE, true, false, true, true},
                                                  {"4d_color_texture", GL_4D_COLOR_TEXTURE, true, true, true, true}};
inline constexpr float kFeedbackTexCoord[4] = {0.25f, -0.5f, 2.0f, 1.5f};

// glRasterPos in feedback mode under each lighting, then a glDrawPixels, a
// glBitmap and a glCopyPixels: the raster position and index each token
// reports.
inline constexpr Vertex kRasterVertex = {0.25f, -0.375f, 0.125f, 19.5f, 0.6f, 0.0f, 0.8f, 0.0f};

// An index given while lighting is on reaches the vertices drawn once it
// is off: a lit point with index kLitIndex, then kLaterIndex, lighting off
// and an unlit point, drawn by each call path.
inline constexpr float kLitIndex = 9.0f, kLaterIndex = 13.5f;
inline constexpr Vertex kRelitVertices[2] = {{0.125f, 0.25f, 0.0f, kLitIndex, 0.0f, 0.0f, 1.0f, 0.0f},
                                             {-0.25f, 0.125f, 0.0f, kLaterIndex, 0.0f, 0.0f, 1.0f, 0.0f}};

// Evaluators in colour index: a quadratic curve with a quadratic index map,
// unlit, at kCurveSteps + 1 evenly spaced parameters; a bilinear patch lit
// with two-sided lighting and the automatic normal, at (kPatchSteps + 1)^2
// grid points; and a curve point without an index map drawn with a Color3
// colour pending after the index kPendingIndex.
inline constexpr float kCurvePoints[3][3] = {{-0.5f, -0.5f, 0.0f}, {0.0f, 0.5f, -0.25f}, {0.5f, -0.25f, 0.125f}};
inline constexpr float kCurveIndexes[3] = {10.0f, 90.0f, 30.0f};
inline constexpr int kCurveSteps = 8;
// Control points [v][u]: a twisted patch, so that the normal changes over it.
inline constexpr float kPatchPoints[2][2][3] = {{{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.25f}},
                                                {{-0.5f, 0.5f, -0.25f}, {0.5f, 0.5f, 0.0f}}};
inline constexpr int kPatchSteps = 3;
inline constexpr int kPatchLighting = 3;
inline constexpr float kPendingIndex = 21.25f, kPendingParameter = 0.5f;
inline constexpr const char* kEvalPaths[] = {"mesh", "coord", "list"};

// Vertex arrays without an index array take the current index kPendingIndex
// with a Color3 colour pending: float positions by each array call and from
// a list, double positions by glDrawArrays; and the same by glVertex.
inline constexpr float kPendingPoints[3][3] = {{-0.25f, 0.5f, 0.0f}, {0.375f, -0.125f, 0.25f}, {0.0f, 0.0f, -0.5f}};
inline constexpr const char* kPendingArrayPaths[] = {"draw_arrays", "draw_arrays_double", "elements", "array_element",
                                                     "list"};

}  // namespace indexscene
