// Feedback and selection on the whole simulated platform: the geometry
// probe, an unmodified GLX program, runs through korvex-run (host library,
// driver, kernel module, adapter) and on Debian's OSMesa as the reference
// GL; the feedback and selection buffers of every scene must agree within
// what the two GLs may differ by:
//  - window coordinates by single-precision rounding (the driver forms
//    them from 1/w times the viewport scale, the reference in its order);
//  - colours by the driver's packing of every colour into bytes, before
//    and after each clip plane interpolates them (half a step each) and,
//    for lit
//    vertices, by its power tables for the specular and spot powers (a few
//    steps);
//  - depths in hit records by the same rounding, scaled to 32 bits; the
//    reference scales in single precision, where a depth of 1.0 (a cut at
//    the far plane) becomes 2^32 and is stored as 0: depths are compared
//    modulo 2^32;
//  - quads, polygons and clipped triangles come out of both as triangles,
//    but split along other diagonals and starting at other vertices: a run
//    of polygon records is compared as the set of its vertices and the
//    area it covers (where a clip plane cuts a diagonal, that vertex lies
//    on an edge of the other split), a run of lines as a set of segments,
//    points as a set;
//  - the driver starts every independent line of GL_LINES with
//    GL_LINE_RESET_TOKEN (the stipple restarts there), the reference only
//    the first line after glBegin, so the two line tokens count as one;
//  - the reference flags the edge a clip plane adds to a polygon as no
//    boundary edge and the vertices clipping made as no polygon vertices,
//    where GL draws them: in polygon modes GL_LINE and GL_POINT the driver
//    also writes those lines and points, which must lie on a face of the
//    view volume (in GL_2D, which has no depth to show the near and far
//    faces, the extras are not checked; the other types show them);
//  - with GL_FLAT shading the reference writes polygons and the first
//    vertex of a line in their own colours, where GL gives every vertex
//    of a flat-shaded primitive the colour of its provoking vertex: the
//    reference draws the flat scenes smooth, each vertex of a line,
//    triangle, quad or polygon in its provoking vertex's colour.
// Hit records, culled polygons included, must be the reference's.  Every
// build of the driver runs the probe.
#include <gtest/gtest.h>

#include "support/korvex_run.h"

#include "swgeom/probe/geometry_scenes.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One feedback item: a token with its vertices, or a pass-through value.
struct Item {
    int token;
    std::vector<std::vector<double>> vertices;
    double value = 0;
};

// The components of one feedback vertex: position, colour, texture.
struct Layout {
    int position, color, texture;
    int size() const { return position + color + texture; }
};

Layout layoutOf(int type)
{
    switch (type) {
    case GL_2D: return {2, 0, 0};
    case GL_3D: return {3, 0, 0};
    case GL_3D_COLOR: return {3, 4, 0};
    case GL_3D_COLOR_TEXTURE: return {3, 4, 4};
    default: return {4, 4, 4};
    }
}

// The feedback floats as items; false when they do not parse.
bool parseItems(const std::vector<double>& f, Layout l, std::vector<Item>& items)
{
    size_t at = 0;
    auto vertex = [&](Item& item) {
        if (at + size_t(l.size()) > f.size())
            return false;
        item.vertices.emplace_back(f.begin() + long(at), f.begin() + long(at) + l.size());
        at += size_t(l.size());
        return true;
    };
    while (at < f.size()) {
        Item item{int(f[at++]), {}};
        int n = 0;
        switch (item.token) {
        case GL_PASS_THROUGH_TOKEN:
            if (at >= f.size())
                return false;
            item.value = f[at++];
            break;
        case GL_POINT_TOKEN:
        case GL_BITMAP_TOKEN:
        case GL_DRAW_PIXEL_TOKEN:
        case GL_COPY_PIXEL_TOKEN: n = 1; break;
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN: n = 2; break;
        case GL_POLYGON_TOKEN:
            if (at >= f.size())
                return false;
            n = int(f[at++]);
            break;
        default: return false;
        }
        for (int k = 0; k < n; ++k)
            if (!vertex(item))
                return false;
        items.push_back(std::move(item));
    }
    return true;
}

struct Tolerance {
    double window, depth, color, texture;
};

// Why vertex a differs from b beyond the tolerance, or nothing.
std::string vertexDifference(const std::vector<double>& a, const std::vector<double>& b, Layout l, const Tolerance& t)
{
    for (int k = 0; k < l.size(); ++k) {
        double limit;
        if (k < 2)
            limit = t.window;
        else if (k == 2)
            limit = t.depth;
        else if (k < l.position)
            limit = t.texture * std::fabs(b[size_t(k)]) + 1e-6;  // clip w
        else if (k < l.position + l.color)
            limit = t.color;
        else
            limit = t.texture * (1 + std::fabs(b[size_t(k)]));
        if (!(std::fabs(a[size_t(k)] - b[size_t(k)]) <= limit))
            return "component " + std::to_string(k) + ": " + std::to_string(a[size_t(k)]) + " against " +
                   std::to_string(b[size_t(k)]);
    }
    return "";
}

// What kind of run an item belongs to: polygons, lines, points, or the
// item alone.
int runClass(int token)
{
    switch (token) {
    case GL_POLYGON_TOKEN: return 1;
    case GL_LINE_TOKEN:
    case GL_LINE_RESET_TOKEN: return 2;
    case GL_POINT_TOKEN: return 3;
    default: return 10 + token;
    }
}

// Consecutive items of one class.
std::vector<std::vector<const Item*>> runsOf(const std::vector<Item>& items)
{
    std::vector<std::vector<const Item*>> runs;
    for (const Item& item : items) {
        if (runs.empty() || runClass(runs.back().front()->token) != runClass(item.token) ||
            runClass(item.token) >= 10)
            runs.emplace_back();
        runs.back().push_back(&item);
    }
    return runs;
}

double area(const Item& polygon)
{
    double twice = 0;
    const size_t n = polygon.vertices.size();
    for (size_t k = 0; k < n; ++k) {
        const auto &p = polygon.vertices[k], &q = polygon.vertices[(k + 1) % n];
        twice += p[0] * q[1] - q[0] * p[1];
    }
    return std::fabs(twice) / 2;
}

using Shape = std::vector<std::vector<double>>;  // a point, a segment, or one vertex

// Whether shapes a and b are the same within the tolerance; a segment
// matches in either direction.
bool sameShape(const Shape& a, const Shape& b, Layout l, const Tolerance& t)
{
    if (a.size() != b.size())
        return false;
    bool forward = true, backward = true;
    for (size_t k = 0; k < a.size(); ++k) {
        forward = forward && vertexDifference(a[k], b[k], l, t).empty();
        backward = backward && vertexDifference(a[k], b[a.size() - 1 - k], l, t).empty();
    }
    return forward || backward;
}

// Whether vertex v lies on the segment from p to q: its window position
// and depth within the tolerance (its other components interpolate in
// clip space and are not checked).  Two
// splits of one polygon into triangles, clipped, cut their diagonals at
// such points.
bool onSegment(const std::vector<double>& v, const std::vector<double>& p, const std::vector<double>& q, Layout l,
               const Tolerance& t)
{
    const double dx = q[0] - p[0], dy = q[1] - p[1], length2 = dx * dx + dy * dy;
    if (length2 == 0)
        return false;
    const double s = ((v[0] - p[0]) * dx + (v[1] - p[1]) * dy) / length2;
    if (s < 0 || s > 1)
        return false;
    if (std::fabs(p[0] + s * dx - v[0]) > t.window || std::fabs(p[1] + s * dy - v[1]) > t.window)
        return false;
    return l.position < 3 || std::fabs(p[2] + s * (q[2] - p[2]) - v[2]) <= t.depth;
}

// Whether every vertex of a shape lies on one face of the view volume:
// the window's edges, and in layouts with depth the near and far planes.
bool onViewFace(const Shape& s, Layout l, const Tolerance& t)
{
    const struct {
        int component;
        double at, tolerance;
    } faces[] = {{0, 0, t.window}, {0, kGeometryWidth, t.window}, {1, 0, t.window},
                 {1, kGeometryHeight, t.window}, {2, 0, t.depth}, {2, 1, t.depth}};
    for (const auto& f : faces) {
        if (f.component >= l.position)
            continue;
        bool all = true;
        for (const auto& v : s)
            all = all && std::fabs(v[size_t(f.component)] - f.at) <= f.tolerance;
        if (all)
            return true;
    }
    return false;
}

// The shapes of one side that the other side has none of, except those
// excused; with splits, a lone vertex may also lie between two of the
// other side's.
template <class Excused>
std::vector<std::string> unmatched(const std::vector<Shape>& a, const std::vector<Shape>& b, Layout l,
                                   const Tolerance& t, const std::string& what, bool splits, Excused excused)
{
    std::vector<std::string> problems;
    for (const Shape& s : a) {
        if (excused(s))
            continue;
        bool found = false;
        for (const Shape& o : b)
            found = found || sameShape(s, o, l, t);
        for (size_t i = 0; splits && !found && i < b.size(); ++i)
            for (size_t j = i + 1; !found && j < b.size(); ++j)
                found = onSegment(s[0], b[i][0], b[j][0], l, t);
        if (!found) {
            std::string text = what;
            for (const auto& v : s)
                for (size_t k = 0; k < v.size(); ++k)
                    text += (k ? " " : " (") + std::to_string(v[k]) + (k + 1 == v.size() ? ")" : "");
            problems.push_back(text);
        }
    }
    return problems;
}

std::vector<Shape> shapesOf(const std::vector<const Item*>& run, bool verticesAlone)
{
    std::vector<Shape> shapes;
    for (const Item* item : run) {
        if (verticesAlone)
            for (const auto& v : item->vertices)
                shapes.push_back({v});
        else
            shapes.push_back(item->vertices);
    }
    return shapes;
}

// The items of one feedback buffer against the reference's, a run of
// like items at a time: points and lines as sets of points and segments,
// polygons as the set of their vertices and the area they cover.
std::vector<std::string> compareFeedback(const GeometryRecord& ours, const GeometryRecord& ref, const Tolerance& t,
                                         bool clipMadeOutlines)
{
    const Layout l = layoutOf(ref.type);
    std::vector<Item> a, b;
    if (!parseItems(ours.values, l, a))
        return {"the driver's feedback does not parse"};
    if (!parseItems(ref.values, l, b))
        return {"the reference's feedback does not parse"};
    const auto runsA = runsOf(a), runsB = runsOf(b);
    std::vector<std::string> problems;
    if (runsA.size() != runsB.size())
        problems.push_back(std::to_string(runsA.size()) + " runs of items against " + std::to_string(runsB.size()));
    for (size_t r = 0; r < runsA.size() && r < runsB.size(); ++r) {
        const std::string where = "run " + std::to_string(r) + " ";
        const int kind = runClass(runsA[r].front()->token);
        if (kind != runClass(runsB[r].front()->token)) {
            problems.push_back(where + "token " + std::to_string(runsA[r].front()->token) + " against " +
                               std::to_string(runsB[r].front()->token));
            continue;
        }
        if (kind == 10 + GL_PASS_THROUGH_TOKEN) {
            if (runsA[r].front()->value != runsB[r].front()->value)
                problems.push_back(where + "pass-through value");
            continue;
        }
        const bool polygons = kind == 1;
        const auto shapesA = shapesOf(runsA[r], polygons), shapesB = shapesOf(runsB[r], polygons);
        const bool clipMade = clipMadeOutlines && (kind == 2 || kind == 3);
        auto excused = [&](const Shape& s) { return clipMade && (l.position < 3 || onViewFace(s, l, t)); };
        for (auto& p : unmatched(shapesA, shapesB, l, t, where + "the driver's", polygons, excused))
            problems.push_back(p);
        for (auto& p : unmatched(shapesB, shapesA, l, t, where + "the reference's", polygons,
                                 [](const Shape&) { return false; }))
            problems.push_back(p);
        if (polygons && l.position >= 2) {
            double areaA = 0, areaB = 0;
            for (const Item* item : runsA[r])
                areaA += area(*item);
            for (const Item* item : runsB[r])
                areaB += area(*item);
            if (std::fabs(areaA - areaB) > 1e-3 * (1 + areaB))
                problems.push_back(where + "area " + std::to_string(areaA) + " against " + std::to_string(areaB));
        }
    }
    return problems;
}

// Hit records: names exactly, depths within the tolerance.
std::vector<std::string> compareSelection(const GeometryRecord& ours, const GeometryRecord& ref, double depth)
{
    if (ours.values.size() != ref.values.size())
        return {std::to_string(ours.values.size()) + " words against " + std::to_string(ref.values.size())};
    std::vector<std::string> problems;
    for (size_t at = 0; at < ref.values.size();) {
        const size_t names = size_t(ref.values[at]);
        for (size_t k = 0; k < 3 + names && at + k < ref.values.size(); ++k) {
            const double a = ours.values[at + k], b = ref.values[at + k];
            const bool isDepth = k == 1 || k == 2;
            const double apart = std::fabs(a - b);
            if (isDepth ? std::min(apart, 4294967296.0 - apart) > depth : a != b)
                problems.push_back("word " + std::to_string(at + k) + ": " + std::to_string(a) + " against " +
                                   std::to_string(b));
        }
        at += 3 + names;
    }
    return problems;
}

bool litScene(const std::string& name) { return name.rfind("lit", 0) == 0 || name == "color_material"; }

// The reference's report, run once for every build.
const std::vector<GeometryRecord>& referenceReport()
{
    static const std::vector<GeometryRecord> report =
        parseGeometryReport(kxtest::runCaptured(GEOMETRY_OSMESA_PROBE).out);
    return report;
}

class GeometryWholeStack : public ::testing::TestWithParam<std::string> {};

TEST_P(GeometryWholeStack, FeedbackAndSelectionAgreeWithTheReferenceGl)
{
    const std::vector<GeometryRecord>& reference = referenceReport();
    ASSERT_GT(reference.size(), 50u) << "the reference probe ran";
    char reportPath[] = "/tmp/korvex-geometry-probe-XXXXXX";
    const int fd = mkstemp(reportPath);
    ASSERT_GE(fd, 0);
    close(fd);
    const kxtest::RunResult run = kxtest::runCaptured(std::string(KORVEX_RUN) + " --quiet --target " + GetParam() +
                                                      " --report json " + reportPath + " -- " + GEOMETRY_GLX_PROBE);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<GeometryRecord> ours = parseGeometryReport(run.out);
    const std::string report = kxtest::slurp(reportPath);
    unlink(reportPath);
    EXPECT_NE(report.find("\"protocol_errors\": []"), std::string::npos) << report;
    ASSERT_EQ(ours.size(), reference.size()) << run.out.substr(0, 2000);
    for (size_t r = 0; r < reference.size(); ++r) {
        const GeometryRecord &a = ours[r], &b = reference[r];
        SCOPED_TRACE(b.name + " " + b.kind + " " + std::to_string(b.type));
        ASSERT_EQ(a.name, b.name);
        ASSERT_EQ(a.kind, b.kind);
        if (b.kind == 'f' && b.count >= 0)
            EXPECT_GE(a.count, 0);
        else
            EXPECT_EQ(a.count, b.count);
        if (a.count < 0 || b.count < 0)
            continue;
        const double colors = (litScene(b.name) ? 3.0 : 2.01) / 255.0;
        const Tolerance t{2e-3, 2e-6, colors, 2e-6};
        std::vector<std::string> problems;
        if (b.kind == 's')
            problems = a.count == b.count ? compareSelection(a, b, 2e-6 * 4294967295.0)
                                          : std::vector<std::string>{"hit counts differ"};
        else if (b.kind == 'f')
            problems = compareFeedback(a, b, t,
                                       b.name == "polygon_modes" || b.name.find("outlines") != std::string::npos);
        else
            EXPECT_EQ(a.count, b.count) << "glGetError";
        std::string text;
        for (size_t k = 0; k < problems.size() && k < 12; ++k)
            text += problems[k] + "\n";
        EXPECT_TRUE(problems.empty()) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, GeometryWholeStack, ::testing::ValuesIn(kxtest::targetsIn(KORVEX_TARGET_LIST)),
                         [](const auto& info) { return kxtest::testNameOf(info.param); });

}  // namespace
