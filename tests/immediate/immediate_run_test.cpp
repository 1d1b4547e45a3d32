// Immediate mode on the whole simulated platform: the probe, an unmodified
// GLX program, draws through korvex-run, the host library and each build of
// the driver; the adapter's report and vertex log say what arrived.
#include <gtest/gtest.h>

#include "support/korvex_run.h"

#include "probe/immediate_scene.h"

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool built(const std::string& target)
{
    for (const std::string& t : kxtest::targetsIn(KORVEX_TARGET_LIST))
        if (t == target)
            return true;
    return false;
}

// One vertex of the adapter's log.
struct Logged {
    int primitive, mode;
    std::vector<float> v;  // after primitive and mode: x y z w, r g b a, secondary r g b, nx ny nz, unit 0 s t r q, unit 1 s t r q, fog, lit front and back index
    std::string attributes;  // the line without the primitive number
};

struct ProbeRun {
    int status;
    std::string out, err, report;
    std::vector<Logged> vertices;

    // A number of the JSON report, by key.
    long count(const std::string& key) const
    {
        size_t at = report.find("\"" + key + "\": ");
        return at == std::string::npos ? -1 : std::stol(report.substr(at + key.size() + 4));
    }
    // The report's vertex packets, mask to count.
    std::map<std::string, long> masks() const
    {
        std::map<std::string, long> out;
        size_t at = report.find("\"vertex_packets\": {");
        if (at == std::string::npos)
            return out;
        std::stringstream s(report.substr(at + 19, report.find('}', at) - at - 19));
        for (std::string item; std::getline(s, item, ',');) {
            size_t q = item.find('"');
            out[item.substr(q + 1, 6)] = std::stol(item.substr(item.find(':') + 1));
        }
        return out;
    }
    bool clean() const { return report.find("\"protocol_errors\": []") != std::string::npos; }
};

ProbeRun runProbe(const std::string& target, const std::string& args, bool log = true)
{
    char dir[] = "/tmp/korvex-immediate-XXXXXX";
    if (!mkdtemp(dir))
        return {-1, "", "no temporary directory", "", {}};
    const std::string report = std::string(dir) + "/report", vertexLog = std::string(dir) + "/vertices";
    std::string command = "env -u LIBGL_DEBUG";
    if (log)
        command += " KORVEX_SIM_VERTEX_LOG=" + vertexLog;
    command += std::string(" " KORVEX_RUN " --quiet --target ") + target + " --report json " + report + " -- " +
               IMMEDIATE_PROBE + " " + args;
    kxtest::RunResult r = kxtest::runCaptured(command);
    ProbeRun run{r.status, r.out, r.err, kxtest::slurp(report), {}};
    std::stringstream lines(kxtest::slurp(vertexLog));
    for (std::string line; std::getline(lines, line);) {
        std::stringstream fields(line);
        Logged v{};
        fields >> v.primitive >> v.mode;
        for (float x; fields >> x;)
            v.v.push_back(x);
        v.attributes = line.substr(line.find(' '));
        run.vertices.push_back(v);
    }
    for (const char* f : {"/report", "/report.txt", "/vertices"})
        std::remove((std::string(dir) + f).c_str());
    rmdir(dir);
    return run;
}

void expectNear(float got, float want, const std::string& what)
{
    EXPECT_NEAR(got, want, 1e-6) << what;
}

// The log holds the scene's vertices in order, each with the position,
// colour, normal and both units' coordinates it was given (w, r and q at
// their defaults, alpha 1).
void expectScene(const std::vector<Logged>& log, size_t first)
{
    size_t i = first;
    for (int mode = 0; mode < scene::kModes; ++mode) {
        for (int k = 0; k < scene::kCounts[mode]; ++k, ++i) {
            ASSERT_LT(i, log.size());
            const Logged& got = log[i];
            ASSERT_EQ(got.v.size(), 25u);
            scene::Vertex want = scene::vertexOf(mode, k);
            std::string at = "mode " + std::to_string(mode) + " vertex " + std::to_string(k);
            EXPECT_EQ(got.mode, mode) << at;
            const float expect[] = {want.x,  want.y,  want.z,  1, want.r,  want.g, want.b, 1,
                                    want.nx, want.ny, want.nz, want.s0, want.t0, 0, 1, want.s1, want.t1, 0, 1};
            const int column[] = {0, 1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
            for (size_t c = 0; c < std::size(column); ++c)
                expectNear(got.v[column[c]], expect[c], at + " column " + std::to_string(column[c]));
        }
    }
}

class Scene : public ::testing::TestWithParam<std::string> {};

TEST_P(Scene, EveryModeArrivesWithItsAttributes)
{
    ProbeRun r = runProbe(GetParam(), "scene");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.clean()) << r.report;
    EXPECT_EQ(r.count("primitives"), scene::kModes);
    EXPECT_EQ(r.count("vertices"), scene::totalVertices());
    EXPECT_EQ(r.count("stray_vertices"), 0);
    ASSERT_EQ(r.vertices.size(), size_t(scene::totalVertices()));
    expectScene(r.vertices, 0);
}

INSTANTIATE_TEST_SUITE_P(Builds, Scene, ::testing::ValuesIn(kxtest::targetsIn(KORVEX_TARGET_LIST)),
                         [](const auto& info) { return kxtest::testNameOf(info.param); });

// Every render variant draws the same vertices, each with the vertex
// packets of its own emitters: the hand-tuned members of the fast tables,
// with a Color3 colour pending in every other vertex.
struct VariantCase {
    const char* name;
    const char* target;
    const char* variant;
    std::map<std::string, long> masks;
};

class Variant : public ::testing::TestWithParam<VariantCase> {};

TEST_P(Variant, DrawsTheSameVerticesWithItsOwnPackets)
{
    const VariantCase& c = GetParam();
    if (!built(c.target))
        GTEST_SKIP() << c.target << " is not built";
    static std::map<std::string, ProbeRun> plainRuns;
    if (!plainRuns.count(c.target))
        plainRuns[c.target] = runProbe(c.target, "scene 0");
    const ProbeRun& plain = plainRuns[c.target];
    ProbeRun r = runProbe(c.target, std::string("scene ") + c.variant);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.clean()) << r.report;
    ASSERT_EQ(r.vertices.size(), plain.vertices.size());
    for (size_t i = 0; i < r.vertices.size(); ++i)
        EXPECT_EQ(r.vertices[i].attributes, plain.vertices[i].attributes) << "vertex " << i;
    EXPECT_EQ(r.masks(), c.masks) << r.report;
}

// Even vertices carry their Color3 colour (0x1C00); odd ones follow a Color4.
const long kEven = 27, kOdd = 22;
INSTANTIATE_TEST_SUITE_P(
    Sim, Variant,
    ::testing::Values(VariantCase{"plain", "pentium3", "0", {{"0x0007", kOdd}, {"0x1C07", kEven}}},
                      VariantCase{"normals_with_w", "pentium3", "1", {{"0xE00F", kOdd}, {"0xFC07", kEven}}},
                      VariantCase{"normals_without_w", "pentium4", "1", {{"0xE007", kOdd}, {"0xFC07", kEven}}},
                      VariantCase{"texture", "pentium3", "2", {{"0x0067", kOdd}, {"0x1C67", kEven}}},
                      VariantCase{"texture_and_normals", "pentium3", "3", {{"0xE067", kOdd}, {"0xFC67", kEven}}},
                      VariantCase{"texture_3d", "pentium3", "4", {{"0x0007", kOdd}, {"0x1C07", kEven}}},
                      VariantCase{"trapped", "pentium3", "trap", {{"0x0007", kOdd}, {"0x1C07", kEven}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The context current on a second thread runs the thread-safe twins, which
// send the general forms: the same vertices, with s, t and r in the
// texture variant where the hand-tuned members send s and t.
TEST(Threads, SecondThreadDrawsTheSameVertices)
{
    ProbeRun r = runProbe("pentium3", "threads 2");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.clean()) << r.report;
    const size_t n = size_t(scene::totalVertices());
    ASSERT_EQ(r.vertices.size(), 3 * n);
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(r.vertices[n + i].attributes, r.vertices[i].attributes) << "vertex " << i;
        EXPECT_EQ(r.vertices[2 * n + i].attributes, r.vertices[i].attributes) << "vertex " << i;
    }
    expectScene(r.vertices, n);
    const std::map<std::string, long> masks{
        {"0x0067", 2 * kOdd}, {"0x1C67", 2 * kEven}, {"0x00E7", kOdd}, {"0x1CE7", kEven}};
    EXPECT_EQ(r.masks(), masks);
}

TEST(Errors, BeginEndErrorTable)
{
    ProbeRun r = runProbe("pentium3", "errors");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "begin_mode_above_polygon 0x0500\n"
                     "begin_mode_minus_one 0x0500\n"
                     "end_outside 0x0502\n"
                     "begin_inside_begin 0x0502\n"
                     "first_error_sticks 0x0500\n"
                     "after_a_good_primitive 0x0000\n");
    EXPECT_TRUE(r.clean()) << r.report;
    EXPECT_EQ(r.count("primitives"), 2);
    EXPECT_EQ(r.count("vertices"), 4);
}

// Legal GL: primitives with too few vertices, or vertices over after their
// whole primitives, by every road.  The run succeeds and the adapter counts
// them; every vertex still arrives.
TEST(Incomplete, PrimitivesRunCleanAndAreCounted)
{
    ProbeRun r = runProbe("pentium3", "incomplete", false);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.clean()) << r.report;
    EXPECT_EQ(r.count("incomplete_primitives"), 7);
    EXPECT_EQ(r.count("primitives"), 8);
    EXPECT_EQ(r.count("vertices"), 354 + 3);
}

// One primitive across more buffers than the flush layer's sync interval.
TEST(Long, PrimitiveAcrossManyBuffers)
{
    const int n = 80000;
    ProbeRun r = runProbe("pentium3", "long " + std::to_string(n), false);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.clean()) << r.report;
    EXPECT_EQ(r.count("primitives"), 1);
    EXPECT_EQ(r.count("vertices"), n);
    EXPECT_GT(r.count("buffers_fetched"), 191);
}

}  // namespace
