// Primitive assembly of the select/feedback vertex path and the clipper,
// observed as the feedback records they leave.
#include <gtest/gtest.h>

#include "swgeom_fixture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>
#include <string>

namespace swgeomtest {
namespace {

// Vertex i sits at object x = i / 16, so its window x is 50 + 3.125 i.
float vertexX(int i) { return float(i) * 0.0625f; }
int vertexIndex(float windowX) { return int(std::lround((windowX - 50.0f) / 3.125f)); }

// Records as text: P<i>, R<i><j> / L<i><j> for reset and plain lines,
// T<i><j><k> for polygons; with colours (GL_3D_COLOR in colour-index
// mode, vertex i drawn with index i) each followed by ':' and the indices
// its vertices carry.
std::string describe(const std::vector<float>& f, bool colors = false)
{
    std::ostringstream out;
    size_t k = 0;
    auto record = [&](char kind, int n) {
        std::string where(1, kind), indices;
        for (int v = 0; v < n; ++v) {
            where += std::to_string(vertexIndex(f[k]));
            k += colors ? 3 : 2;
            if (colors)
                indices += std::to_string(int(f[k++]));
        }
        out << where << (colors ? ":" + indices : "");
    };
    while (k < f.size()) {
        float token = f[k++];
        if (!out.str().empty())
            out << ' ';
        if (token == kPointToken) {
            record('P', 1);
        } else if (token == kLineToken || token == kLineResetToken) {
            record(token == kLineToken ? 'L' : 'R', 2);
        } else if (token == kPolygonToken) {
            EXPECT_EQ(f[k++], 3.0f);
            record('T', 3);
        } else {
            out << "?" << token;
            break;
        }
    }
    return out.str();
}

struct AssemblyCase {
    const char* name;
    GLenum primitive;
    int vertices;
    const char* expected;
    GLenum polygonMode = GL_FILL;
    const char* edgeFlags = "";  // per vertex, '0' clears the flag; set where none is given
};

class Assembly : public SwGeomTest, public ::testing::WithParamInterface<AssemblyCase> {
protected:
    // The case's primitive, vertex i at x = i / 16 with colour index i.
    void draw(const AssemblyCase& c)
    {
        gc->raster.polygonMode[0] = gc->raster.polygonMode[1] = c.polygonMode;
        _out_Begin(c.primitive);
        for (int i = 0; i < c.vertices; ++i) {
            gc->current.edgeFlag = i < int(std::strlen(c.edgeFlags)) && c.edgeFlags[i] == '0' ? 0 : 1;
            gc->current.index = float(i);
            _fin_Vertex2f(vertexX(i), float(i % 3) * 0.125f);
        }
        _in_End();
        gc->current.edgeFlag = 1;
    }
};

TEST_P(Assembly, HandsOnThePrimitivesOfTheCurrentBegin)
{
    const AssemblyCase& c = GetParam();
    feedback(GL_2D);
    draw(c);
    EXPECT_EQ(describe(written()), c.expected);
    EXPECT_EQ(gc->sfVertices.sfVertexCount, 0u);
    EXPECT_EQ(gc->beginEnd.beginMode, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Primitives, Assembly,
    ::testing::Values(AssemblyCase{"points", GL_POINTS, 2, "P0 P1"},
                      AssemblyCase{"lines_three", GL_LINES, 3, "R01"},
                      AssemblyCase{"lines_four", GL_LINES, 4, "R01 R23"},
                      AssemblyCase{"line_strip", GL_LINE_STRIP, 3, "R01 L12"},
                      AssemblyCase{"line_loop_three", GL_LINE_LOOP, 3, "R01 L12 L20"},
                      AssemblyCase{"line_loop_two", GL_LINE_LOOP, 2, "R01 L10"},
                      AssemblyCase{"line_loop_one", GL_LINE_LOOP, 1, ""},
                      AssemblyCase{"line_loop_none", GL_LINE_LOOP, 0, ""},
                      AssemblyCase{"triangles_seven", GL_TRIANGLES, 7, "T012 T345"},
                      AssemblyCase{"strip_four", GL_TRIANGLE_STRIP, 4, "T012 T213"},
                      AssemblyCase{"strip_five", GL_TRIANGLE_STRIP, 5, "T012 T213 T234"},
                      AssemblyCase{"fan_four", GL_TRIANGLE_FAN, 4, "T012 T023"},
                      AssemblyCase{"quads_seven", GL_QUADS, 7, "T012 T023"},
                      AssemblyCase{"quad_strip_six", GL_QUAD_STRIP, 6, "T012 T213 T234 T435"},
                      AssemblyCase{"polygon_five", GL_POLYGON, 5, "T012 T023 T034"}),
    [](const auto& info) { return std::string(info.param.name); });

// Polygon mode GL_LINE writes the boundary of each triangle, quad and
// polygon, never the diagonals of the triangles it is split into, and no
// edge whose first vertex has its flag cleared; strips and fans outline
// every triangle and ignore the flags, a quad strip every quad.  Only the
// first outline after Begin starts with a reset, except that every
// triangle of GL_TRIANGLES does.  Polygon mode GL_POINT writes each vertex
// that starts a boundary edge, once.
INSTANTIATE_TEST_SUITE_P(
    Outlines, Assembly,
    ::testing::Values(AssemblyCase{"triangle", GL_TRIANGLES, 3, "R01 L12 L20", GL_LINE},
                      AssemblyCase{"two_triangles", GL_TRIANGLES, 6, "R01 L12 L20 R34 L45 L53", GL_LINE},
                      AssemblyCase{"triangle_flag", GL_TRIANGLES, 3, "R01 L20", GL_LINE, "101"},
                      AssemblyCase{"quad", GL_QUADS, 4, "R01 L12 L23 L30", GL_LINE},
                      AssemblyCase{"quad_flags", GL_QUADS, 4, "R12 L30", GL_LINE, "0101"},
                      AssemblyCase{"two_quads", GL_QUADS, 8, "R01 L12 L23 L30 L45 L56 L67 L74", GL_LINE},
                      AssemblyCase{"polygon", GL_POLYGON, 5, "R01 L12 L23 L34 L40", GL_LINE},
                      AssemblyCase{"polygon_flags", GL_POLYGON, 5, "R12 L23 L40", GL_LINE, "01101"},
                      AssemblyCase{"polygon_last_flag", GL_POLYGON, 4, "R01 L12 L23", GL_LINE, "1110"},
                      AssemblyCase{"polygon_three", GL_POLYGON, 3, "R01 L12 L20", GL_LINE},
                      AssemblyCase{"strip", GL_TRIANGLE_STRIP, 4, "R01 L12 L20 L21 L13 L32", GL_LINE, "0000"},
                      AssemblyCase{"fan", GL_TRIANGLE_FAN, 4, "R01 L12 L20 L02 L23 L30", GL_LINE, "0000"},
                      AssemblyCase{"quad_strip", GL_QUAD_STRIP, 6, "R01 L20 L13 L32 L23 L42 L35 L54", GL_LINE,
                                   "000000"},
                      AssemblyCase{"quad_points", GL_QUADS, 4, "P0 P1 P2 P3", GL_POINT},
                      AssemblyCase{"polygon_points", GL_POLYGON, 5, "P0 P1 P2 P3 P4", GL_POINT},
                      AssemblyCase{"polygon_flag_points", GL_POLYGON, 5, "P0 P1 P3 P4", GL_POINT, "11011"}),
    [](const auto& info) { return std::string(info.param.name); });

// Flat shading: every vertex of a line, triangle, quad or polygon carries
// the colour of its provoking vertex: the second of a line (the first for
// the closing line of a loop), the last of a triangle, of a strip's or
// fan's triangle and of a quad, the first of a polygon.
class FlatColors : public Assembly {};

TEST_P(FlatColors, EveryVertexCarriesTheProvokingVertexsColour)
{
    const AssemblyCase& c = GetParam();
    gc->visual.rgbaMode = false;
    gc->visual.colorIndexMode = true;
    gc->light.shadeModel = GL_FLAT;
    feedback(GL_3D_COLOR);
    draw(c);
    EXPECT_EQ(describe(written(), true), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Primitives, FlatColors,
    ::testing::Values(AssemblyCase{"points", GL_POINTS, 2, "P0:0 P1:1"},
                      AssemblyCase{"lines", GL_LINES, 4, "R01:11 R23:33"},
                      AssemblyCase{"line_strip", GL_LINE_STRIP, 3, "R01:11 L12:22"},
                      AssemblyCase{"line_loop", GL_LINE_LOOP, 3, "R01:11 L12:22 L20:00"},
                      AssemblyCase{"line_loop_two", GL_LINE_LOOP, 2, "R01:11 L10:00"},
                      AssemblyCase{"triangles", GL_TRIANGLES, 6, "T012:222 T345:555"},
                      AssemblyCase{"strip", GL_TRIANGLE_STRIP, 5, "T012:222 T213:333 T234:444"},
                      AssemblyCase{"fan", GL_TRIANGLE_FAN, 4, "T012:222 T023:333"},
                      AssemblyCase{"quads", GL_QUADS, 8, "T012:333 T023:333 T456:777 T467:777"},
                      AssemblyCase{"quad_strip", GL_QUAD_STRIP, 6, "T012:333 T213:333 T234:555 T435:555"},
                      AssemblyCase{"polygon", GL_POLYGON, 5, "T012:000 T023:000 T034:000"},
                      AssemblyCase{"quad_outline", GL_QUADS, 4, "R01:33 L12:33 L23:33 L30:33", GL_LINE},
                      AssemblyCase{"polygon_points", GL_POLYGON, 4, "P0:0 P1:0 P2:0 P3:0", GL_POINT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwGeomTest, PolygonModePointWritesTheVerticesWithEdgeFlags)
{
    gc->raster.polygonMode[0] = GL_POINT;
    feedback(GL_2D);
    _out_Begin(GL_TRIANGLES);
    _fin_Vertex2f(vertexX(0), 0);
    gc->current.edgeFlag = 0;
    _fin_Vertex2f(vertexX(1), 0);
    gc->current.edgeFlag = 1;
    _fin_Vertex2f(vertexX(2), 0.5f);
    _in_End();
    EXPECT_EQ(describe(written()), "P0 P2");
}

// Orientation and culling: the triangle (0,0) (1,0) (0,1) runs counter-
// clockwise.  A culled triangle leaves no feedback and no selection hit;
// lines are never culled.
struct FaceCase {
    const char* name;
    GLenum frontFace;
    bool cull;
    GLenum cullMode;
    GLenum backMode;
    const char* expected;
    bool triangleHit;
};

class Faces : public SwGeomTest, public ::testing::WithParamInterface<FaceCase> {
protected:
    // The triangle at depth 0.25 and, under name 1, the line at depth 0.75,
    // through the feedback or the select entries.
    void draw(bool select)
    {
        auto vertex = select ? _sin_Vertex3f : _fin_Vertex3f;
        _out_Begin(GL_TRIANGLES);
        vertex(vertexX(0), 0, -0.5f);
        vertex(vertexX(1), 0, -0.5f);
        vertex(vertexX(0), 0.5f, -0.5f);
        _in_End();
        out_PushName(gc, 1);
        _out_Begin(GL_LINES);
        vertex(vertexX(3), 0, 0.5f);
        vertex(vertexX(4), 0, 0.5f);
        _in_End();
    }
};

TEST_P(Faces, OrientationPicksCullingAndPolygonMode)
{
    const FaceCase& c = GetParam();
    gc->raster.frontFace = c.frontFace;
    gc->enable.rasterEnables = c.cull ? kRasterCullFace : 0;
    gc->raster.cullFaceMode = c.cullMode;
    gc->raster.polygonMode[1] = c.backMode;
    feedback(GL_2D);
    draw(false);
    EXPECT_EQ(describe(written()), c.expected);
    select();
    draw(true);
    const uint32_t quarter = 1073741824u, threeQuarters = 3221225471u;
    std::vector<uint32_t> hits;
    if (c.triangleHit)
        hits = {0, quarter, quarter};
    hits.insert(hits.end(), {1, threeQuarters, threeQuarters, 1});
    EXPECT_EQ(selected(), hits);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Faces,
    ::testing::Values(FaceCase{"ccw_front_filled", GL_CCW, false, GL_BACK, GL_LINE, "T010 R34", true},
                      FaceCase{"cw_makes_it_a_back_face", GL_CW, false, GL_BACK, GL_LINE, "R01 L10 L00 R34", true},
                      FaceCase{"back_culled", GL_CW, true, GL_BACK, GL_FILL, "R34", false},
                      FaceCase{"back_kept", GL_CCW, true, GL_BACK, GL_FILL, "T010 R34", true},
                      FaceCase{"front_culled", GL_CCW, true, GL_FRONT, GL_FILL, "R34", false},
                      FaceCase{"front_kept", GL_CW, true, GL_FRONT, GL_LINE, "R01 L10 L00 R34", true},
                      FaceCase{"front_and_back_keeps_lines", GL_CCW, true, GL_FRONT_AND_BACK, GL_FILL, "R34", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A triangle clipped into a fan is culled as a whole in GL_SELECT: none of
// its pieces is a hit.
TEST_F(SwGeomTest, ClippedBackFaceMakesNoHit)
{
    gc->enable.rasterEnables = kRasterCullFace;
    select();
    _out_Begin(GL_TRIANGLES);
    _sin_Vertex3f(-0.5f, 0, 0);
    _sin_Vertex3f(0, 0.5f, 3);  // beyond the far plane
    _sin_Vertex3f(0.5f, 0, 0);  // clockwise
    _in_End();
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(gc->select.selectHitCount, 0);
}

// Line loops in GL_SELECT: one vertex has no line and makes no hit, even
// inside the view; two vertices make their line there and back.
TEST_F(SwGeomTest, OneVertexLineLoopMakesNoHit)
{
    select();
    for (int n : {1, 2}) {
        out_PushName(gc, GLuint(n));
        _out_Begin(GL_LINE_LOOP);
        for (int k = 0; k < n; ++k)
            _sin_Vertex3f(0, 0, k ? 0.5f : 0.0f);
        _in_End();
    }
    EXPECT_EQ(selected(), (std::vector<uint32_t>{2, 2147483648u, 3221225471u, 1, 2}));
}

// A lit back face is written with the back colours only under two-sided
// lighting; one-sided lighting coloured it with the front colour.
class LitBackFace : public SwGeomTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LitBackFace, TakesTheBackColoursOnlyWithTwoSidedLighting)
{
    const bool twoSided = GetParam();
    gc->enable.lightEnables = kLightLighting;
    gc->light.lightModelTwoSide = twoSided;
    feedback(GL_3D_COLOR);
    SFVertex tri[3] = {clipVertex(0, 0, 0), clipVertex(0, 0.5f, 0), clipVertex(0.5f, 0, 0)};  // clockwise
    for (SFVertex& v : tri)
        v.frontColor = 0xFF0000FF, v.backColor = 0xFFFF0000;
    FeedbackCullTriangle(gc, tri);
    std::vector<float> f = written();
    ASSERT_EQ(f.size(), 2u + 3 * 7);
    const std::vector<float> want = twoSided ? std::vector<float>{1, 0, 0, 1} : std::vector<float>{0, 0, 1, 1};
    for (int k = 0; k < 3; ++k) {
        const float* rgba = &f[2 + 7 * size_t(k) + 3];
        EXPECT_EQ(std::vector<float>(rgba, rgba + 4), want) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Lighting, LitBackFace, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "two_sided" : "one_sided"; });

// Line clipping: exact end points after the cut, read back as GL_3D
// window coordinates (x 50 clip + 50, z 0.5 clip + 0.5).
struct LineCase {
    const char* name;
    float a[4], b[4];
    std::vector<float> expected;  // x, y, z of the two end points
};

class LineClip : public SwGeomTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineClip, MovesTheEndPointsOntoThePlanes)
{
    const LineCase& c = GetParam();
    feedback(GL_3D);
    gc->beginEnd.beginMode = GL_LINES;
    SFVertex a = clipVertex(c.a[0], c.a[1], c.a[2], c.a[3]);
    SFVertex b = clipVertex(c.b[0], c.b[1], c.b[2], c.b[3]);
    _glSFProcessClipLine(gc, &a, &b);
    std::vector<float> f = written();
    if (c.expected.empty()) {
        EXPECT_TRUE(f.empty());
        return;
    }
    ASSERT_EQ(f.size(), 7u);
    EXPECT_EQ(f[0], kLineResetToken);
    for (size_t k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ(f[k + 1], c.expected[k]) << k;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineClip,
    ::testing::Values(LineCase{"inside", {-0.5f, 0, 0, 1}, {0.5f, 0, 0, 1}, {25, 50, 0.5f, 75, 50, 0.5f}},
                      LineCase{"through_both_x_planes", {-2, 0, -0.5f, 1}, {2, 0, 0.5f, 1}, {0, 50, 0.375f, 100, 50, 0.625f}},
                      LineCase{"beyond_one_plane", {2, 0, 0, 1}, {3, 0.5f, 0, 1}, {}},
                      LineCase{"outside_two_planes_apart", {2, 0, 0, 1}, {0, 3, 0, 1}, {}},
                      LineCase{"cut_by_top_only", {0, 0, 0, 1}, {0, 4, 2, 1}, {50, 50, 0.5f, 50, 100, 0.75f}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each plane of the view volume, and a user plane, cutting a line and a
// triangle that have one vertex a beyond it.  Matrices are the identity,
// so clip, eye and object coordinates agree and the cut points follow from
// the plane's equation alone.
struct PlaneCase {
    const char* name;
    float plane[4];  // inside where plane . (x, y, z, 1) >= 0
    float a[3];
    bool user;
};

class PlaneCut : public SwGeomTest, public ::testing::WithParamInterface<PlaneCase> {
protected:
    using Point = std::array<double, 3>;

    static constexpr Point kB = {0.2, -0.1, 0.3}, kC = {-0.3, 0.25, -0.2};

    double distance(const Point& p) const
    {
        const float* e = GetParam().plane;
        return e[0] * p[0] + e[1] * p[1] + e[2] * p[2] + e[3];
    }
    // Where the segment from p to q crosses the plane.
    Point cut(const Point& p, const Point& q) const
    {
        const double t = distance(p) / (distance(p) - distance(q));
        return {p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1]), p[2] + t * (q[2] - p[2])};
    }
    Point a() const { return {GetParam().a[0], GetParam().a[1], GetParam().a[2]}; }
    static Point window(const float* f) { return {f[0], f[1], f[2]}; }
    static Point window(const Point& p) { return {50 * p[0] + 50, 50 * p[1] + 50, 0.5 * p[2] + 0.5}; }

    void draw(GLenum primitive, std::initializer_list<Point> points, bool select)
    {
        _out_Begin(primitive);
        for (const Point& p : points)
            (select ? _sin_Vertex3f : _fin_Vertex3f)(float(p[0]), float(p[1]), float(p[2]));
        _in_End();
    }

    void SetUp() override
    {
        SwGeomTest::SetUp();
        if (GetParam().user) {
            gc->enable.clipEnables = 1;
            std::copy(GetParam().plane, GetParam().plane + 4, gc->transform.clipPlanes[0]);
        }
    }
};

bool closeTo(const std::array<double, 3>& p, const std::array<double, 3>& q)
{
    return std::fabs(p[0] - q[0]) < 1e-4 && std::fabs(p[1] - q[1]) < 1e-4 && std::fabs(p[2] - q[2]) < 1e-6;
}

TEST_P(PlaneCut, KeepsThePartOnTheInsideOfThePlane)
{
    feedback(GL_3D);
    draw(GL_LINES, {kB, a()}, false);
    std::vector<float> f = written();
    ASSERT_EQ(f.size(), 7u);
    EXPECT_TRUE(closeTo(window(&f[1]), window(kB)));
    EXPECT_TRUE(closeTo(window(&f[4]), window(cut(kB, a())))) << f[4] << " " << f[5] << " " << f[6];

    // Two triangles over the quadrilateral of b, c and the two cut points.
    feedback(GL_3D);
    draw(GL_TRIANGLES, {a(), kB, kC}, false);
    f = written();
    ASSERT_EQ(f.size(), 2u * 11);
    const Point want[4] = {window(kB), window(kC), window(cut(kC, a())), window(cut(a(), kB))};
    bool seen[4] = {};
    for (size_t k = 0; k < f.size(); k += 11) {
        EXPECT_EQ(f[k], kPolygonToken);
        for (size_t v = 0; v < 3; ++v) {
            const Point got = window(&f[k + 2 + 3 * v]);
            bool matched = false;
            for (int w = 0; w < 4; ++w)
                if (closeTo(got, want[w]))
                    matched = seen[w] = true;
            EXPECT_TRUE(matched) << got[0] << " " << got[1] << " " << got[2];
        }
    }
    for (int w = 0; w < 4; ++w)
        EXPECT_TRUE(seen[w]) << w;
}

TEST_P(PlaneCut, SelectsTheDepthsOfThePartInside)
{
    auto depthWord = [](const Point& p) { return selectDepthWord(float(window(p)[2])); };
    const Point at = cut(kB, a());
    select();
    draw(GL_LINES, {kB, a()}, true);
    out_PushName(gc, 1);
    draw(GL_TRIANGLES, {a(), kB, kC}, true);
    std::vector<uint32_t> hits = selected();
    ASSERT_EQ(hits.size(), 7u);
    const uint32_t line[2] = {std::min(depthWord(kB), depthWord(at)), std::max(depthWord(kB), depthWord(at))};
    for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(double(hits[size_t(1 + k)]), double(line[k]), 1e4) << k;
    uint32_t lo = 0xFFFFFFFF, hi = 0;
    for (const Point& p : {kB, kC, cut(kC, a()), cut(a(), kB)}) {
        lo = std::min(lo, depthWord(p));
        hi = std::max(hi, depthWord(p));
    }
    EXPECT_NEAR(double(hits[4]), double(lo), 1e4);
    EXPECT_NEAR(double(hits[5]), double(hi), 1e4);
}

INSTANTIATE_TEST_SUITE_P(
    Planes, PlaneCut,
    ::testing::Values(PlaneCase{"left", {1, 0, 0, 1}, {-2.5f, 0.1f, 0.2f}, false},
                      PlaneCase{"right", {-1, 0, 0, 1}, {2.5f, 0.1f, 0.2f}, false},
                      PlaneCase{"bottom", {0, 1, 0, 1}, {0.1f, -2.5f, 0.2f}, false},
                      PlaneCase{"top", {0, -1, 0, 1}, {0.1f, 2.5f, 0.2f}, false},
                      PlaneCase{"near", {0, 0, 1, 1}, {0.1f, 0.2f, -2.5f}, false},
                      PlaneCase{"far", {0, 0, -1, 1}, {0.1f, 0.2f, 2.5f}, false},
                      PlaneCase{"user", {-1, 0.2f, 0.1f, 0.6f}, {0.9f, 0.1f, 0.2f}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwGeomTest, TriangleWithOneVertexOutsideBecomesAFanOfTwo)
{
    feedback(GL_2D);
    gc->beginEnd.beginMode = GL_TRIANGLES;
    SFVertex a = clipVertex(2, 0, 0), b = clipVertex(0, 0.5f, 0), c = clipVertex(0, -0.5f, 0);
    a.edge = 0;
    _glSFProcessClipTriangle(gc, &a, &b, &c);
    // e = (1, -0.25) on c-a, f = (1, 0.25) on a-b: triangles (e, f, b), (e, b, c).
    EXPECT_EQ(written(), (std::vector<float>{kPolygonToken, 3, 100, 37.5f, 100, 62.5f, 50, 75, kPolygonToken, 3, 100,
                                             37.5f, 50, 75, 50, 25}));
    // The new vertex on the plane starts a boundary edge; the other takes
    // a's flag; each vertex that starts one is written once, the fan's
    // inner edge from e to b starts none.
    gc->raster.polygonMode[0] = GL_POINT;
    gc->beginEnd.beginEndWord = -1;
    feedback(GL_2D);
    gc->beginEnd.beginMode = GL_TRIANGLES;
    a.clipCodes = 2;
    _glSFProcessClipTriangle(gc, &a, &b, &c);
    EXPECT_EQ(written(), (std::vector<float>{kPointToken, 100, 37.5f, kPointToken, 50, 75, kPointToken, 50, 25}));
    // Outlined: the polygon e, f, b, c without the diagonal from e to b.
    gc->raster.polygonMode[0] = GL_LINE;
    gc->beginEnd.beginEndWord = -1;
    feedback(GL_2D);
    gc->beginEnd.beginMode = GL_TRIANGLES;
    a.clipCodes = 2;
    a.edge = 1;
    _glSFProcessClipTriangle(gc, &a, &b, &c);
    EXPECT_EQ(written(), (std::vector<float>{kLineToken, 100, 37.5f, 100, 62.5f, kLineToken, 100, 62.5f, 50, 75,
                                             kLineToken, 50, 75, 50, 25, kLineToken, 50, 25, 100, 37.5f}));
    EXPECT_EQ(a.edge + b.edge + c.edge, 3) << "the records keep their flags";
}

TEST_F(SwGeomTest, TriangleCutByTwelvePlanesStaysInsideThemAll)
{
    feedback(GL_2D, 4096);
    gc->enable.clipEnables = kClipPlaneBits;
    // Six user planes that each cut a corner of the view square.
    const float planes[6][4] = {{1, 1, 0, 1.5f}, {-1, 1, 0, 1.5f}, {1, -1, 0, 1.5f},
                                {-1, -1, 0, 1.5f}, {1, 0, 0, 0.9f}, {0, 1, 0, 0.9f}};
    for (int i = 0; i < 6; ++i)
        std::copy(planes[i], planes[i] + 4, gc->transform.clipPlanes[i]);
    _out_Begin(GL_TRIANGLES);
    _fin_Vertex3f(-40, -40, -3);
    _fin_Vertex3f(40, -40, 3);
    _fin_Vertex3f(0, 60, 0.5f);
    _in_End();
    std::vector<float> f = written();
    ASSERT_FALSE(f.empty());
    ASSERT_EQ(f.size() % 8, 0u);
    EXPECT_LE(f.size() / 8, 13u) << "a fan of at most 15 vertices";
    for (size_t k = 0; k < f.size(); k += 8) {
        EXPECT_EQ(f[k], kPolygonToken);
        for (int v = 0; v < 3; ++v) {
            float x = (f[k + 2 + 2 * v] - 50) / 50, y = (f[k + 3 + 2 * v] - 50) / 50;
            EXPECT_GE(x, -0.9f - 1e-5f);
            EXPECT_GE(y, -0.9f - 1e-5f);
            EXPECT_LE(x, 1.0f + 1e-5f);
            EXPECT_LE(std::fabs(x) + std::fabs(y), 1.5f + 1e-4f);
        }
    }
    EXPECT_LE(gc->clipScratch.clipScratchNext - gc->clipScratch.clipScratch, kClipPoolSize);
}

// The interpolators: clip coordinates and 1/w, packed colour bytes in 16-bit
// fixed point, colour-index words with wrap-around.
TEST_F(SwGeomTest, InterpolatorsFollowTheirFixedPointRules)
{
    SFVertex p = clipVertex(1, 1, 1, 1), q = clipVertex(-1, -1, -1, -1), dst{};
    parameterClipProcTable[0](gc, &dst, &p, &q, 0.5f);
    EXPECT_EQ(dst.clipPos[3], 0.0f);
    EXPECT_EQ(dst.invW, 1.0e25f) << "a zero w gives 1e25, not infinity";

    p.frontColor = 0xFF00FF80, q.frontColor = 0x00FF0080;
    parameterClipProcTable[3](gc, &dst, &p, &q, 1.0f);
    EXPECT_EQ(dst.frontColor, 0xFE00FE80u) << "rising by 255 reaches 254, falling by 255 reaches 0";

    p.frontColor = 0xABCD0100, q.frontColor = 0xABCD0300;  // index 1.0 and 3.0 under upper bits
    parameterClipProcTable[1](gc, &dst, &p, &q, 0.5f);
    EXPECT_EQ(dst.frontColor & 0xFFFF, 0x0200u);

    p.texCoords[0][0] = 4, q.texCoords[0][0] = 0, dst.texCoords[0][0] = -1;
    parameterClipProcTable[3](gc, &dst, &p, &q, 0.25f);
    EXPECT_EQ(dst.texCoords[0][0], -1.0f) << "the texture-less entry leaves the coordinates alone";
    parameterClipProcTable[3 + 14](gc, &dst, &p, &q, 0.25f);
    EXPECT_EQ(dst.texCoords[0][0], 1.0f);
}

TEST_F(SwGeomTest, PickedInterpolatorsFollowShadingLightingFogAndTexture)
{
    struct Pick {
        bool rgba, smooth, twoSided, fog, texture;
        int line, triangle;
        GLenum type = GL_3D;
    };
    // The feedback types that return colours or texture coordinates have
    // them interpolated whatever the shading and texturing.
    for (Pick p : {Pick{true, false, true, false, false, 0, 0}, Pick{true, true, false, false, false, 3, 3},
                   Pick{true, true, true, true, false, 10, 11}, Pick{false, true, true, false, true, 15, 16},
                   Pick{false, false, false, true, true, 21, 21}, Pick{true, false, false, false, false, 3, 3, GL_3D_COLOR},
                   Pick{true, false, true, false, false, 17, 18, GL_4D_COLOR_TEXTURE},
                   Pick{false, true, false, true, false, 22, 22, GL_3D_COLOR_TEXTURE},
                   Pick{true, false, false, false, false, 0, 0, GL_2D}}) {
        gc->feedback.feedbackType = p.type;
        gc->visual.rgbaMode = p.rgba;
        gc->light.shadeModel = p.smooth ? GL_SMOOTH : GL_FLAT;
        gc->enable.lightEnables = p.twoSided ? kLightLighting : 0;
        gc->light.lightModelTwoSide = 1;
        gc->enable.rasterEnables = p.fog ? kRasterFog : 0;
        gc->enable.textureEnables = p.texture ? kTexture2D : 0;
        _glGenericPickParameterClipProcs(gc);
        EXPECT_EQ(gc->header.parameterClipProcs[0], parameterClipProcTable[p.line]) << p.line;
        EXPECT_EQ(gc->header.parameterClipProcs[1], parameterClipProcTable[p.triangle]) << p.triangle;
    }
}

// Per-vertex values a feedback vertex carries.
TEST_F(SwGeomTest, FeedbackVerticesCarryColourTexCoordsAndClipW)
{
    feedback(GL_4D_COLOR_TEXTURE);
    gc->current.colorTag = kColor4Tag;
    const float colour[4] = {1, 0, 0.5f, 1};
    std::copy(colour, colour + 4, gc->current.color);
    const float st[4] = {0.25f, 0.5f, 0, 1};
    std::copy(st, st + 4, gc->current.texCoord[0]);
    setMatrix(gc->transform.mvp, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2});
    _out_Begin(GL_POINTS);
    _fin_Vertex2f(1, 1);
    _in_End();
    EXPECT_EQ(written(), (std::vector<float>{kPointToken, 75, 75, 0.5f, 2, 1, 0, 0.50196081f, 1, 0.25f, 0.5f, 0, 1}));
}

// A line cut by the view volume, texturing off: the vertex the clipper
// makes returns the interpolated texture coordinates in the types that
// carry them, and the interpolated colour; flat shading gives both ends
// the colour of the second.
TEST_F(SwGeomTest, ClippedVertexInterpolatesWhatTheFeedbackTypeReturns)
{
    for (GLenum shade : {GL_SMOOTH, GL_FLAT}) {
        feedback(GL_4D_COLOR_TEXTURE);
        gc->light.shadeModel = shade;
        gc->enable.textureEnables = 0;
        gc->current.colorTag = kColor4Tag;
        _out_Begin(GL_LINES);
        const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
        std::copy(red, red + 4, gc->current.color);
        const float outside[4] = {0, 0, 0, 1}, inside[4] = {1, 1, 0, 1};
        std::copy(outside, outside + 4, gc->current.texCoord[0]);
        _fin_Vertex2f(-3, 0);
        std::copy(blue, blue + 4, gc->current.color);
        std::copy(inside, inside + 4, gc->current.texCoord[0]);
        _fin_Vertex2f(1, 0);
        _in_End();
        const std::vector<float> got = written();
        ASSERT_EQ(got.size(), 25u) << shade;
        // The made vertex lies halfway: coordinates halfway, smooth colour
        // halfway within a byte step.
        EXPECT_EQ(std::vector<float>(got.begin() + 9, got.begin() + 13), (std::vector<float>{0.5f, 0.5f, 0, 1}))
            << shade;
        const float madeRed = shade == GL_SMOOTH ? 0.5f : 0.0f, madeBlue = shade == GL_SMOOTH ? 0.5f : 1.0f;
        EXPECT_NEAR(got[5], madeRed, 1.0f / 255) << shade;
        EXPECT_NEAR(got[7], madeBlue, 1.0f / 255) << shade;
        EXPECT_EQ(got[6], 0.0f);
        EXPECT_EQ(std::vector<float>(got.begin() + 17, got.begin() + 21), (std::vector<float>{0, 0, 1, 1})) << shade;
    }
}

TEST_F(SwGeomTest, FeedbackColourOfClampedFloatsAndOfAnIndex)
{
    feedback(GL_3D_COLOR);
    gc->current.colorTag = kColor3Tag;
    const float colour[3] = {7, -2, 0};
    std::copy(colour, colour + 3, gc->current.color);
    _out_Begin(GL_POINTS);
    _fin_Vertex2f(0, 0);
    _in_End();
    EXPECT_EQ(written(), (std::vector<float>{kPointToken, 50, 50, 0.5f, 1, 0, 0, 1}));

    gc->visual.rgbaMode = false;
    gc->visual.colorIndexMode = true;
    gc->current.index = 5;
    feedback(GL_3D_COLOR);
    _out_Begin(GL_POINTS);
    _fin_Vertex2f(0, 0);
    gc->current.index = 3.5f;
    _fin_Vertex2f(0, 0);
    _in_End();
    EXPECT_EQ(written(), (std::vector<float>{kPointToken, 50, 50, 0.5f, 5, kPointToken, 50, 50, 0.5f, 3.5f}));
    EXPECT_EQ(gc->sfVertices.sfVertices[0].frontColor, 896u);
}

TEST_F(SwGeomTest, PointsOnTheBoundaryAreKeptAndBeyondItDropped)
{
    select();
    _out_Begin(GL_POINTS);
    _sin_Vertex4f(1, -1, 1, 1);     // on three planes: kept, depth 1.0
    _sin_Vertex4f(1.0001f, 0, 0, 1);  // dropped
    _sin_Vertex4f(0, 0, 0, 0);     // w = +0 at the origin: kept, NaN depth gives 0
    _in_End();
    EXPECT_EQ(selected(), (std::vector<uint32_t>{0, 0, 0xFFFFFFFF}));
    EXPECT_EQ(gc->sfVertices.sfVertices[0].invW, INFINITY);
}

TEST_F(SwGeomTest, SelectModeStoresNoFeedbackAttributes)
{
    select();
    _out_Begin(GL_LINES);
    gc->sfVertices.sfVertices[0].frontColor = 0x12345678;
    gc->sfVertices.sfVertices[0].objectPos[0] = -7;
    _sin_Vertex3f(0.5f, 0, 0);
    EXPECT_EQ(gc->sfVertices.sfVertices[0].frontColor, 0x12345678u);
    EXPECT_EQ(gc->sfVertices.sfVertices[0].objectPos[0], -7.0f);
    EXPECT_EQ(gc->sfVertices.sfVertices[0].clipPos[0], 0.5f);
    _in_End();
}

TEST_F(SwGeomTest, VerticesOutsideBeginEndAreKeptUntilTheSlotsAreFull)
{
    select();
    for (int i = 0; i < 6; ++i)
        _sin_Vertex2i(i, 0);
    EXPECT_EQ(gc->sfVertices.sfVertexCount, 4u);
    EXPECT_EQ(gc->sfVertices.sfVertices[3].clipPos[0], 3.0f);
    EXPECT_TRUE(selected().empty());
}

TEST_F(SwGeomTest, UserClipCodesComeFromTheEyePosition)
{
    setMatrix(*gc->transform.modelviewStack.top, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1});
    const float plane0[4] = {-1, 0, 0, 4}, plane3[4] = {0, 1, 0, 0};
    std::copy(plane0, plane0 + 4, gc->transform.clipPlanes[0]);
    std::copy(plane3, plane3 + 4, gc->transform.clipPlanes[3]);
    // Eye x = 5 + x: plane 0 keeps eye x <= 4, plane 3 keeps eye y >= 0.
    EXPECT_EQ(_glComputeUserClipCode(gc, 0x9, -1, 0, 0, 1), 0u) << "on both planes";
    EXPECT_EQ(_glComputeUserClipCode(gc, 0x9, 0, -1, 0, 1), 0x40u | 0x200u);
    EXPECT_EQ(_glComputeUserClipCode(gc, 0x8, 0, -1, 0, 1), 0x200u) << "only the planes in the mask";
}

}  // namespace
}  // namespace swgeomtest
