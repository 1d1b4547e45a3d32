// Colour index on the whole simulated platform: the index probe, an
// unmodified GLX program, renders on the 8-bit PseudoColor visual of
// korvex-run --index-visual through the host library and each build of the
// driver.  What it draws is held against GL 1.2's rules computed here: the
// index every vertex reaches the adapter with (in the 8 fraction bits the
// adapter keeps), the lit index of colour-index lighting computed in long
// double from GL's formula, the fog factor of each fog coordinate, the
// window position and index of every feedback vertex and raster position;
// and every other path must give exactly what glBegin/glEnd gave.
#include <gtest/gtest.h>

#include "support/korvex_run.h"

#include "probe/index_scene.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace indexscene;
using Real = long double;

// ---- What the probe reports ---------------------------------------------------

// One vertex of the adapter's log: the fields after primitive and mode.
struct Logged {
    int mode;
    std::vector<double> f;  // x y z w, r g b a, secondary r g b, nx ny nz, s t r q (two units), fog, lit front, back
    std::string line;

    double x() const { return f[0]; }
    double y() const { return f[1]; }
    double z() const { return f[2]; }
    double w() const { return f[3]; }
    double fog() const { return f[22]; }
    double front() const { return f[23]; }
    double back() const { return f[24]; }
    // The one-word colour register, read back from its packed bytes: the
    // index in 8.8 fixed point, of which the low 16 bits are the 8-bit
    // buffer's index and fraction.
    unsigned indexWord() const
    {
        auto byte = [&](int i) { return unsigned(std::lround(f[size_t(i)] * 255.0)) & 0xff; };
        return byte(5) << 8 | byte(6);  // green: the integer byte, blue: the fraction
    }
};

struct ProbeRun {
    int status = -1;
    std::string out, err, report;
    std::map<std::string, std::map<std::string, std::vector<Logged>>> sections;  // case, path, vertices
    std::map<std::string, std::vector<double>> feedback, queries;
};

ProbeRun runProbe(const std::string& target, const std::string& env = "")
{
    ProbeRun run;
    char dir[] = "/tmp/korvex-index-XXXXXX";
    if (!mkdtemp(dir))
        return run;
    const std::string report = std::string(dir) + "/report", log = std::string(dir) + "/vertices";
    const kxtest::RunResult r =
        kxtest::runCaptured("env -u LIBGL_DEBUG " + env + " KORVEX_SIM_VERTEX_LOG=" + log + " " KORVEX_RUN
                            " --quiet --index-visual --target " + target + " --report json " + report + " -- " +
                            INDEX_PROBE);
    run.status = r.status;
    run.out = r.out;
    run.err = r.err;
    run.report = kxtest::slurp(report);
    std::stringstream lines(kxtest::slurp(log));
    std::vector<Logged> pending;
    for (std::string line; std::getline(lines, line);) {
        std::stringstream fields(line);
        if (line.rfind("# ", 0) == 0) {
            std::string hash, name, path;
            fields >> hash >> name >> path;
            run.sections[name][path] = std::move(pending);
            pending.clear();
            continue;
        }
        Logged v{};
        int primitive = 0;
        fields >> primitive >> v.mode;
        for (double x; fields >> x;)
            v.f.push_back(x);
        v.line = line.substr(line.find(' '));
        pending.push_back(v);
    }
    std::stringstream out(run.out);
    for (std::string line; std::getline(out, line);) {
        std::stringstream fields(line);
        std::string kind, name;
        fields >> kind >> name;
        auto* into = kind == "feedback" ? &run.feedback : kind == "query" ? &run.queries : nullptr;
        if (!into)
            continue;
        for (double x; fields >> x;)
            (*into)[name].push_back(x);
    }
    for (const char* f : {"/report", "/report.txt", "/vertices"})
        std::remove((std::string(dir) + f).c_str());
    rmdir(dir);
    return run;
}

// ---- GL 1.2, computed here ----------------------------------------------------

using Vec3 = std::array<Real, 3>;
using Vec4 = std::array<Real, 4>;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Real dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Real length(const Vec3& a) { return std::sqrt(dot(a, a)); }
Vec3 unit(const Vec3& a)
{
    const Real l = length(a);
    return {a[0] / l, a[1] / l, a[2] / l};
}

// The modelview applied to a point and, by its inverse transpose (a
// rotation's own upper 3 x 3), to a direction.
Vec4 transform(const Vec4& p)
{
    Vec4 out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[size_t(r)] += Real(kModelview[c * 4 + r]) * p[size_t(c)];
    return out;
}
Vec3 transformDirection(const Vec3& d)
{
    const Vec4 t = transform({d[0], d[1], d[2], 0});
    return {t[0], t[1], t[2]};
}

Real luminance(const float* c) { return Real(0.30L) * c[0] + Real(0.59L) * c[1] + Real(0.11L) * c[2]; }

// A power x^e as a table may give it: the table of GL implementations that
// tabulate x^e gives 0 where x^e is below 1/512 and interpolates above,
// within 2e-4 for the exponents here.
Real tabulatedPowerError(Real power)
{
    return power < 1.0L / 512 ? power : 2e-4L;
}

// Colour-index lighting of GL 1.2 for one face, and how far an
// implementation that tabulates the powers of the specular and spot terms
// and keeps the index with 8 fraction bits may stray from it.
struct LitIndex {
    Real index, tolerance;
};

// A vertex as GL lights it: its point and its normal, as GL converts the
// normal's type, and the enable that scales the normal in eye space.
struct LitVertex {
    Vec3 point, normal;
    GLenum normalEnable;
};

LitVertex litVertexOf(const Case& c, const Vertex& v)
{
    double n[3];
    normalOf(c, v, n);
    // Signed integers become (2c + 1) / (2^b - 1).
    const Real max = normalTypeMax(c.normalType);
    LitVertex out{{v.x, v.y, v.z}, {}, c.normalEnable};
    for (int i = 0; i < 3; ++i)
        out.normal[size_t(i)] = max ? (2 * Real(n[i]) + 1) / (2 * max + 1) : Real(n[i]);
    return out;
}

LitVertex litVertexOf(const Vertex& v)
{
    return {{v.x, v.y, v.z}, {v.nx, v.ny, v.nz}, 0};
}

LitIndex lightIndex(const Lighting& l, const LitVertex& v, bool front)
{
    const IndexMaterial& m = front ? kFront : kBack;
    const Real ma = m.indexes[0], md = m.indexes[1], ms = m.indexes[2];
    const Vec4 eye4 = transform({v.point[0], v.point[1], v.point[2], 1});
    const Vec3 eye = {eye4[0] / eye4[3], eye4[1] / eye4[3], eye4[2] / eye4[3]};
    Vec3 n = transformDirection(v.normal);
    // The modelview is a rotation: GL_RESCALE_NORMAL's factor (the inverse
    // length of the inverse modelview's third row) is 1 and leaves the
    // length the normal was given with; GL_NORMALIZE makes it 1.
    if (v.normalEnable == GL_NORMALIZE)
        n = unit(n);
    if (!front)
        n = {-n[0], -n[1], -n[2]};
    Real s = 0, d = 0, specularError = 0, diffuseError = 0;
    for (int i = 0; i < l.lights; ++i) {
        const LightSource& light = kLights[i];
        const Vec4 p = transform({light.position[0], light.position[1], light.position[2], light.position[3]});
        Vec3 vp;
        Real attenuation = 1;
        if (p[3] == 0) {
            vp = unit({p[0], p[1], p[2]});
        } else {
            const Vec3 toLight = sub({p[0] / p[3], p[1] / p[3], p[2] / p[3]}, eye);
            const Real distance = length(toLight);
            vp = unit(toLight);
            attenuation = 1 / (light.attenuation[0] + light.attenuation[1] * distance +
                               light.attenuation[2] * distance * distance);
        }
        Real spot = 1, spotError = 0;
        if (light.spotCutoff != 180.0f) {
            const Vec3 direction = unit(transformDirection(
                {light.spotDirection[0], light.spotDirection[1], light.spotDirection[2]}));
            const Real c = std::max<Real>(-dot(vp, direction), 0);
            const Real cutoff = std::cos(Real(light.spotCutoff) * std::acos(Real(-1)) / 180);
            spot = c >= cutoff ? std::pow(c, Real(light.spotExponent)) : 0;
            spotError = spot ? tabulatedPowerError(spot) : 0;
        }
        const Vec3 toEye = l.localViewer ? unit(Vec3{-eye[0], -eye[1], -eye[2]}) : Vec3{0, 0, 1};
        const Vec3 h = unit({vp[0] + toEye[0], vp[1] + toEye[1], vp[2] + toEye[2]});
        const Real nl = std::max<Real>(dot(n, vp), 0), nh = std::max<Real>(dot(n, h), 0);
        const Real facing = nl != 0 ? 1 : 0;
        const Real dl = luminance(light.diffuse), sl = luminance(light.specular);
        const Real specular = facing * std::pow(nh, Real(m.shininess));
        s += attenuation * spot * sl * specular;
        d += attenuation * spot * dl * nl;
        specularError += attenuation * sl * facing * (spot * tabulatedPowerError(specular) + specular * spotError);
        diffuseError += attenuation * dl * nl * spotError;
    }
    const Real s1 = std::min<Real>(s, 1);
    const Real c = ma + d * (1 - s1) * (md - ma) + s1 * (ms - ma);
    const Real tolerance = 0.6L / 256 + 1e-4L + diffuseError * std::fabs(md - ma) +
                           specularError * (std::fabs(ms - ma) + (d + diffuseError) * std::fabs(md - ma));
    return {std::min(c, ms), tolerance};
}

// GL 1.2's fog factor of a fog coordinate, clamped to [0, 1], and how far
// a table of e^-x in pieces of 1/8 and the adapter's 12 fraction bits may
// stray from it.
std::pair<Real, Real> fogFactor(GLenum mode, Real c)
{
    Real f = 1;
    if (mode == GL_LINEAR)
        f = (kFogEnd - c) / (kFogEnd - kFogStart);
    else if (mode == GL_EXP)
        f = std::exp(-kFogDensity * c);
    else
        f = std::exp(-(kFogDensity * c) * (kFogDensity * c));
    return {std::clamp<Real>(f, 0, 1), mode == GL_LINEAR ? 0.0005L : 0.0025L};
}

// The index word an unlit vertex reaches the adapter with: the index in
// 8.8 fixed point, its low 16 bits (the 8-bit buffer's index and fraction).
unsigned indexWord(Real index)
{
    return unsigned(std::llround(index * 256)) & 0xffff;
}

// Window coordinates of an object point: the modelview, the identity
// projection, the 64 x 64 viewport and the depth range [0, 1].
Vec3 windowOf(const Vertex& v)
{
    const Vec4 e = transform({v.x, v.y, v.z, 1});
    return {(e[0] / e[3] + 1) * kWindowSize / 2, (e[1] / e[3] + 1) * kWindowSize / 2, (e[2] / e[3] + 1) / 2};
}

int caseNumber(const std::string& name)
{
    for (size_t n = 0; n < kCaseCount; ++n)
        if (name == kCases[n].name)
            return int(n);
    return -1;
}

// ---- Checks ---------------------------------------------------------------------

// The paths every case was drawn by.
std::vector<std::string> pathsOf(const Case& c)
{
    std::vector<std::string> paths(std::begin(kCallPaths), std::end(kCallPaths));
    paths.push_back(kSunPath);
    if (c.indexType)
        paths.insert(paths.end(), std::begin(kArrayPaths), std::end(kArrayPaths));
    return paths;
}

// Vertex k of case n as path `path` delivered it, against GL.
void expectVertex(int n, int k, const std::string& path, const Logged& got)
{
    const Case& c = kCases[n];
    const Vertex v = vertexOf(n, k);
    const std::string at = std::string(c.name) + " by " + path + ", vertex " + std::to_string(k) + ":" + got.line;
    ASSERT_EQ(got.f.size(), 25u) << at;
    EXPECT_EQ(got.mode, int(c.mode)) << at;
    float p[4];
    positionOf(c, v, p);
    EXPECT_EQ(got.x(), double(p[0])) << at;
    EXPECT_EQ(got.y(), double(p[1])) << at;
    EXPECT_EQ(got.z(), double(p[2])) << at;
    EXPECT_EQ(got.w(), double(p[3])) << at;
    const Lighting& l = kLightings[c.lighting];
    if (!l.lights) {
        EXPECT_EQ(got.indexWord(), indexWord(v.index)) << at << " index " << double(v.index);
    } else {
        const LitIndex front = lightIndex(l, litVertexOf(c, v), true);
        EXPECT_NEAR(got.front(), double(front.index), double(front.tolerance)) << at << " front";
        if (l.twoSided) {
            const LitIndex back = lightIndex(l, litVertexOf(c, v), false);
            EXPECT_NEAR(got.back(), double(back.index), double(back.tolerance)) << at << " back";
        }
    }
    if (c.fog) {
        const auto [f, tolerance] = fogFactor(c.fog, v.fog);
        EXPECT_NEAR(std::clamp(got.fog(), 0.0, 1.0), double(f), double(tolerance)) << at << " fog";
    }
}

// What a path must give exactly as glBegin/glEnd gave it: the fields the
// case's state decides.
std::string decided(const Case& c, const Logged& v)
{
    std::ostringstream s;
    s << v.mode << " " << v.x() << " " << v.y() << " " << v.z() << " " << v.w();
    const Lighting& l = kLightings[c.lighting];
    if (!l.lights)
        s << " index " << v.indexWord();
    else
        s << " lit " << v.front() << " " << (l.twoSided ? v.back() : 0.0);
    if (c.fog)
        s << " fog " << v.fog();
    return s.str();
}

void expectCases(const ProbeRun& r)
{
    for (size_t n = 0; n < kCaseCount; ++n) {
        const Case& c = kCases[n];
        const auto found = r.sections.find(c.name);
        ASSERT_NE(found, r.sections.end()) << c.name << " was not drawn";
        const auto& byPath = found->second;
        const auto reference = byPath.find("immediate");
        ASSERT_NE(reference, byPath.end()) << c.name;
        for (const std::string& path : pathsOf(c)) {
            const auto lines = byPath.find(path);
            ASSERT_NE(lines, byPath.end()) << c.name << " was not drawn by " << path;
            ASSERT_EQ(lines->second.size(), size_t(c.vertices)) << c.name << " by " << path;
            for (int k = 0; k < c.vertices; ++k) {
                expectVertex(int(n), k, path, lines->second[size_t(k)]);
                EXPECT_EQ(decided(c, lines->second[size_t(k)]), decided(c, reference->second[size_t(k)]))
                    << c.name << " by " << path << ", vertex " << k << " against glBegin/glEnd";
            }
        }
    }
    // The index given while lighting was on colours the unlit point after
    // it, whether glDisable or glPopAttrib turned lighting off.
    for (const char* name : {"relit", "relit_pop"}) {
        const auto relit = r.sections.find(name);
        ASSERT_NE(relit, r.sections.end()) << name;
        for (const char* path : kCallPaths) {
            const auto lines = relit->second.find(path);
            ASSERT_NE(lines, relit->second.end()) << name << " " << path;
            ASSERT_EQ(lines->second.size(), 2u) << name << " " << path;
            const LitIndex lit = lightIndex(kLightings[1], litVertexOf(kRelitVertices[0]), true);
            EXPECT_NEAR(lines->second[0].front(), double(lit.index), double(lit.tolerance)) << name << " " << path;
            EXPECT_EQ(lines->second[1].indexWord(), indexWord(kLaterIndex))
                << name << " " << path << ":" << lines->second[1].line;
        }
    }
    // glPopAttrib gives the current index back to the vertices after it.
    const auto popped = r.sections.find("index_pop");
    ASSERT_NE(popped, r.sections.end());
    for (const char* path : kCallPaths) {
        const auto lines = popped->second.find(path);
        ASSERT_NE(lines, popped->second.end()) << "index_pop " << path;
        ASSERT_EQ(lines->second.size(), 2u) << "index_pop " << path;
        for (size_t k = 0; k < 2; ++k)
            EXPECT_EQ(lines->second[k].indexWord(), indexWord(kRelitVertices[k].index))
                << "index_pop " << path << ":" << lines->second[k].line;
    }
}

// ---- Evaluators ---------------------------------------------------------------

Vec3 curvePoint(Real u)
{
    const Real b[3] = {(1 - u) * (1 - u), 2 * u * (1 - u), u * u};
    Vec3 p{};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            p[size_t(c)] += b[i] * kCurvePoints[i][c];
    return p;
}

Real curveIndex(Real u)
{
    return (1 - u) * (1 - u) * kCurveIndexes[0] + 2 * u * (1 - u) * kCurveIndexes[1] + u * u * kCurveIndexes[2];
}

// The bilinear patch at (u, v) and its automatic normal, the unit cross
// product of the partials.
LitVertex patchVertex(Real u, Real v)
{
    auto at = [](int j, int i) {
        const float* p = kPatchPoints[j][i];
        return Vec3{p[0], p[1], p[2]};
    };
    Vec3 point{}, du{}, dv{};
    for (int c = 0; c < 3; ++c) {
        const size_t k = size_t(c);
        point[k] = (1 - u) * (1 - v) * at(0, 0)[k] + u * (1 - v) * at(0, 1)[k] + (1 - u) * v * at(1, 0)[k] +
                   u * v * at(1, 1)[k];
        du[k] = (1 - v) * (at(0, 1)[k] - at(0, 0)[k]) + v * (at(1, 1)[k] - at(1, 0)[k]);
        dv[k] = (1 - u) * (at(1, 0)[k] - at(0, 0)[k]) + u * (at(1, 1)[k] - at(0, 1)[k]);
    }
    const Vec3 n = {du[1] * dv[2] - du[2] * dv[1], du[2] * dv[0] - du[0] * dv[2], du[0] * dv[1] - du[1] * dv[0]};
    return {point, unit(n), 0};
}

bool samePoint(const Logged& got, const Vec3& p)
{
    return std::fabs(got.x() - double(p[0])) < 2e-6 && std::fabs(got.y() - double(p[1])) < 2e-6 &&
           std::fabs(got.z() - double(p[2])) < 2e-6 && got.w() == 1.0;
}

// The index word within one step of the 8 fraction bits of GL's index.
void expectIndexWord(unsigned got, Real index, const std::string& at)
{
    const long want = std::lround(double(index * 256));
    const long diff = (long(got) - want) & 0xffff;
    EXPECT_TRUE(diff <= 1 || diff == 0xffff) << at << ": word 0x" << std::hex << got << ", want 0x" << want;
}

void expectEvaluators(const ProbeRun& r)
{
    const auto curve = r.sections.find("eval_curve");
    ASSERT_NE(curve, r.sections.end());
    for (const char* path : kEvalPaths) {
        const auto lines = curve->second.find(path);
        ASSERT_NE(lines, curve->second.end()) << path;
        ASSERT_EQ(lines->second.size(), size_t(kCurveSteps + 1)) << "the curve by " << path;
        for (int i = 0; i <= kCurveSteps; ++i) {
            const Logged& got = lines->second[size_t(i)];
            const Real u = Real(i) / kCurveSteps;
            const std::string at = std::string("the curve by ") + path + " at " + std::to_string(i) + ":" + got.line;
            EXPECT_TRUE(samePoint(got, curvePoint(u))) << at;
            expectIndexWord(got.indexWord(), curveIndex(u), at);
        }
    }
    // Without an index map the point takes the current index, whatever
    // colour is pending.
    const auto pending = r.sections.find("eval_pending");
    ASSERT_NE(pending, r.sections.end());
    const std::vector<Logged>& point = pending->second.at("coord");
    ASSERT_EQ(point.size(), 1u);
    EXPECT_TRUE(samePoint(point[0], curvePoint(kPendingParameter))) << point[0].line;
    EXPECT_EQ(point[0].indexWord(), indexWord(kPendingIndex)) << point[0].line;

    // The lit patch: the front index in the vertex's colour register, the
    // back index in its own, each vertex one of the grid's points.
    const Lighting& l = kLightings[kPatchLighting];
    const auto patch = r.sections.find("eval_patch");
    ASSERT_NE(patch, r.sections.end());
    for (const char* path : kEvalPaths) {
        const auto lines = patch->second.find(path);
        ASSERT_NE(lines, patch->second.end()) << path;
        const size_t grid = size_t((kPatchSteps + 1) * (kPatchSteps + 1));
        EXPECT_EQ(lines->second.size(), std::string(path) == "mesh" ? 2 * kPatchSteps * (kPatchSteps + 1) : grid)
            << "the patch by " << path;
        std::vector<bool> seen(grid);
        for (const Logged& got : lines->second) {
            size_t g = 0;
            while (g < grid && !samePoint(got, patchVertex(Real(g % (kPatchSteps + 1)) / kPatchSteps,
                                                           Real(g / (kPatchSteps + 1)) / kPatchSteps).point))
                ++g;
            ASSERT_LT(g, grid) << "the patch by " << path << ": no grid point at" << got.line;
            seen[g] = true;
            const LitVertex v = patchVertex(Real(g % (kPatchSteps + 1)) / kPatchSteps,
                                            Real(g / (kPatchSteps + 1)) / kPatchSteps);
            const std::string at = std::string("the patch by ") + path + " at grid point " + std::to_string(g) + ":" +
                                   got.line;
            const LitIndex front = lightIndex(l, v, true), back = lightIndex(l, v, false);
            EXPECT_NEAR(got.indexWord() / 256.0, double(front.index), double(front.tolerance)) << at << " front";
            EXPECT_NEAR(got.back(), double(back.index), double(back.tolerance)) << at << " back";
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), long(grid)) << "the patch by " << path;
    }
}

// Arrays without an index array, and glVertex: every point takes the
// current index, with or without a Color3 colour pending.
void expectPendingPoints(const ProbeRun& r, const char* name, const std::string& path)
{
    const auto section = r.sections.find(name);
    ASSERT_NE(section, r.sections.end()) << name;
    const auto lines = section->second.find(path);
    ASSERT_NE(lines, section->second.end()) << name << " " << path;
    ASSERT_EQ(lines->second.size(), 3u) << name << " " << path;
    for (size_t k = 0; k < 3; ++k) {
        const Logged& got = lines->second[k];
        const float* p = kPendingPoints[k];
        EXPECT_TRUE(samePoint(got, Vec3{p[0], p[1], p[2]})) << name << " " << path << ":" << got.line;
        EXPECT_EQ(got.indexWord(), indexWord(kPendingIndex)) << name << " " << path << ":" << got.line;
    }
}

void expectPendingArrays(const ProbeRun& r)
{
    for (const char* path : kPendingArrayPaths)
        expectPendingPoints(r, "array_pending", path);
    for (const char* path : kCallPaths)
        expectPendingPoints(r, "vertex_pending", path);
}

// The feedback vertices of a case: each token's vertices (window x, y, z and
// the index), matched to the case's vertices by window position; polygons
// facing away take the back index under two-sided lighting, points and
// lines the front one.
void expectFeedback(const ProbeRun& r, const std::string& name)
{
    const int n = caseNumber(name);
    ASSERT_GE(n, 0) << name;
    const Case& c = kCases[n];
    const Lighting& l = kLightings[c.lighting];
    const auto found = r.feedback.find(name);
    ASSERT_NE(found, r.feedback.end()) << name;
    const std::vector<double>& b = found->second;
    int matched = 0;
    for (size_t at = 0; at < b.size();) {
        const int token = int(b[at++]);
        size_t count = 1;
        if (token == GL_POLYGON_TOKEN)
            count = size_t(b[at++]);
        else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN)
            count = 2;
        else
            ASSERT_EQ(token, GL_POINT_TOKEN) << name;
        ASSERT_LE(at + 4 * count, b.size()) << name;
        Real area = 0;
        for (size_t i = 0; i < count; ++i) {
            const size_t j = (i + 1) % count;
            area += Real(b[at + 4 * i]) * b[at + 4 * j + 1] - Real(b[at + 4 * j]) * b[at + 4 * i + 1];
        }
        const bool front = token != GL_POLYGON_TOKEN || !l.twoSided || area > 0;
        for (size_t i = 0; i < count; ++i, at += 4) {
            int k = 0;
            while (k < c.vertices && (std::fabs(double(windowOf(vertexOf(n, k))[0]) - b[at]) > 1e-3 ||
                                      std::fabs(double(windowOf(vertexOf(n, k))[1]) - b[at + 1]) > 1e-3))
                ++k;
            ASSERT_LT(k, c.vertices) << name << ": no vertex at " << b[at] << ", " << b[at + 1];
            const Vertex v = vertexOf(n, k);
            EXPECT_NEAR(b[at + 2], double(windowOf(v)[2]), 1e-6) << name << " vertex " << k;
            const LitIndex want = l.lights ? lightIndex(l, litVertexOf(c, v), front) : LitIndex{v.index, 0.5L / 256};
            EXPECT_NEAR(b[at + 3], double(want.index), double(want.tolerance))
                << name << " vertex " << k << (front ? " front" : " back");
            ++matched;
        }
    }
    EXPECT_EQ(matched, c.vertices) << name;
}

void expectRasterFeedback(const ProbeRun& r)
{
    for (const Lighting& l : kLightings) {
        const std::string name = std::string("raster_") + l.name;
        const auto found = r.feedback.find(name);
        ASSERT_NE(found, r.feedback.end()) << name;
        const std::vector<double>& b = found->second;
        ASSERT_EQ(b.size(), 15u) << name;
        const int tokens[3] = {GL_DRAW_PIXEL_TOKEN, GL_BITMAP_TOKEN, GL_COPY_PIXEL_TOKEN};
        const Vec3 window = windowOf(kRasterVertex);
        const LitIndex want =
            l.lights ? lightIndex(l, litVertexOf(kRasterVertex), true) : LitIndex{kRasterVertex.index, 0.5L / 256};
        for (int t = 0; t < 3; ++t) {
            const double* p = &b[size_t(5 * t)];
            EXPECT_EQ(int(p[0]), tokens[t]) << name;
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(p[1 + i], double(window[size_t(i)]), 1e-4) << name << " token " << t;
            EXPECT_NEAR(p[4], double(want.index), double(want.tolerance)) << name << " token " << t;
        }
        // The queries: the raster index, the current index, a valid
        // position, the front and back materials' indexes.
        const auto query = r.queries.find(name);
        ASSERT_NE(query, r.queries.end()) << name;
        const std::vector<double>& q = query->second;
        ASSERT_EQ(q.size(), 9u) << name;
        EXPECT_NEAR(q[0], double(want.index), double(want.tolerance)) << name << " raster index";
        EXPECT_EQ(q[1], double(kRasterVertex.index)) << name << " current index";
        EXPECT_EQ(q[2], 1.0) << name << " raster position valid";
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(q[size_t(3 + i)], double(kFront.indexes[i])) << name << " front material";
            EXPECT_EQ(q[size_t(6 + i)], double(kBack.indexes[i])) << name << " back material";
        }
    }
}

// Each feedback type gives the point's values and no others; the index is
// one value, as the colour of a colour-index vertex.
void expectFeedbackTypes(const ProbeRun& r)
{
    const Vec3 window = windowOf(kRasterVertex);
    for (const FeedbackType& t : kFeedbackTypes) {
        const std::string name = std::string("type_") + t.name;
        const auto found = r.feedback.find(name);
        ASSERT_NE(found, r.feedback.end()) << name;
        std::vector<double> want = {GL_POINT_TOKEN, double(window[0]), double(window[1])};
        if (t.z)
            want.push_back(double(window[2]));
        if (t.w)
            want.push_back(1.0);
        if (t.index)
            want.push_back(double(kRasterVertex.index));
        if (t.texture)
            want.insert(want.end(), std::begin(kFeedbackTexCoord), std::end(kFeedbackTexCoord));
        const std::vector<double>& got = found->second;
        ASSERT_EQ(got.size(), want.size()) << name;
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-4) << name << " value " << i;
    }
}

void expectCleanRun(const ProbeRun& r)
{
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(r.report.find("\"protocol_errors\": []"), std::string::npos) << r.report;
    EXPECT_EQ(r.out.find("gl_error"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\ndone\n"), std::string::npos) << r.out;
}

// ---- The runs -------------------------------------------------------------------

class IndexRun : public ::testing::TestWithParam<std::string> {};

TEST_P(IndexRun, ColourIndexRendersAsGlSays)
{
    const ProbeRun r = runProbe(GetParam());
    expectCleanRun(r);
    // An 8-bit PseudoColor window, chosen by GLX 1.3 and GLX 1.2 lists
    // alike, and a colour-index context of 8 index bits on it.
    EXPECT_NE(r.out.find("glx class 3 depth 8 rgba 0 buffer_size 8 same_visual 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("state index_mode 1 rgba_mode 0 index_bits 8\n"), std::string::npos) << r.out;
    expectCases(r);
    expectEvaluators(r);
    expectPendingArrays(r);
    for (const char* name : kFeedbackCases)
        expectFeedback(r, name);
    expectRasterFeedback(r);
    expectFeedbackTypes(r);
}

INSTANTIATE_TEST_SUITE_P(Builds, IndexRun, ::testing::ValuesIn(kxtest::targetsIn(KORVEX_TARGET_LIST)),
                         [](const auto& info) { return kxtest::testNameOf(info.param); });

// Under software polygon clipping the colour-index vertex functions of that
// render variant draw the same vertices.  On one build: the variant's code
// is shared by all five.
TEST(IndexRunPolyclip, TheClippingVariantGivesTheSameVertices)
{
    const ProbeRun r = runProbe(kxtest::targetsIn(KORVEX_TARGET_LIST).front(), "_OGL_SWW_TP_POLYCLIP=2");
    expectCleanRun(r);
    expectCases(r);
}

}  // namespace
