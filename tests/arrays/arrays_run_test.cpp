// Vertex arrays on the whole simulated platform: the arrays probe, an
// unmodified GLX program, draws the same geometry by every array path (the
// multi-draws with batches of several primitives) and by glBegin/glEnd
// through korvex-run, the host library and each build of the driver; every
// path must give the adapter the vertices glBegin/glEnd gave, with no
// protocol error, with and without polygon clipping.
#include <gtest/gtest.h>

#include "support/korvex_run.h"

#include "arrays/vertex_log.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The vertex log cut at the probe's markers: case, then path, then the
// lines in comparable form.
using Sections = std::map<std::string, std::map<std::string, std::vector<std::string>>>;

struct ProbeRun {
    kxtest::RunResult result;
    std::string report;
    Sections sections;
};

ProbeRun runProbe(const std::string& target, const std::string& args, bool lit, const std::string& env = "")
{
    char dir[] = "/tmp/korvex-arrays-XXXXXX";
    if (!mkdtemp(dir))
        return {{-1, "", "no temporary directory"}, "", {}};
    const std::string report = std::string(dir) + "/report", log = std::string(dir) + "/vertices";
    ProbeRun run{kxtest::runCaptured("env -u LIBGL_DEBUG " + env + " KORVEX_SIM_VERTEX_LOG=" + log + " " KORVEX_RUN
                                     " --quiet --target " + target + " --report json " + report + " -- " +
                                     ARRAYS_PROBE + " " + args + (lit ? " lit" : "")),
                 kxtest::slurp(report), {}};
    std::stringstream lines(kxtest::slurp(log));
    std::vector<std::string> pending;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("# ", 0) == 0) {
            std::stringstream names(line.substr(2));
            std::string name, path;
            names >> name >> path;
            run.sections[name][path] = std::move(pending);
            pending.clear();
        } else {
            pending.push_back(arraytest::comparableVertex(line, lit));
        }
    }
    for (const char* f : {"/report", "/report.txt", "/vertices"})
        std::remove((std::string(dir) + f).c_str());
    rmdir(dir);
    return run;
}

// The paths every case of a kind must have been drawn by, beside
// begin_end: batches of one mode by the multi-draws of one mode and by the
// sequence of single draws, mixed modes by the multi-mode forms and the
// sequence, pointer lists by the multi-mode forms alone; single primitives
// by every path of GL 1.2 and the one-mode multi-draws.
struct CaseKind {
    const char* name;  // the end of the case's name; "" for the rest
    std::vector<std::string> paths;
};
const CaseKind kCaseKinds[] = {
    {"large_triangles", {"draw_arrays", "multi_elements_uint"}},
    {"large_batch", {"multi_mode_arrays", "multi_mode_elements_uint"}},
    {"_batch",
     {"draw_arrays", "multi_draw_arrays", "multi_elements_ubyte", "multi_elements_ushort", "multi_elements_uint"}},
    {"_modes",
     {"draw_arrays", "multi_mode_arrays", "multi_mode_elements_ubyte", "multi_mode_elements_ushort",
      "multi_mode_elements_uint"}},
    {"_lists",
     {"multi_mode_arrays", "multi_mode_elements_ubyte", "multi_mode_elements_ushort", "multi_mode_elements_uint"}},
    {"",
     {"draw_arrays", "elements_ubyte", "elements_ushort", "elements_uint", "range_elements", "array_element",
      "multi_draw_arrays", "multi_elements_uint"}},
};

const CaseKind& kindOf(const std::string& name)
{
    for (const CaseKind& k : kCaseKinds) {
        const size_t n = std::strlen(k.name);
        if (name.size() >= n && name.compare(name.size() - n, n, k.name) == 0)
            return k;
    }
    return kCaseKinds[std::size(kCaseKinds) - 1];
}

void expectSamePaths(const ProbeRun& r, size_t cases)
{
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_NE(r.report.find("\"protocol_errors\": []"), std::string::npos) << r.report;
    EXPECT_NE(r.result.out.find(" draws, 0 errors"), std::string::npos) << r.result.out;
    ASSERT_EQ(r.sections.size(), cases);
    for (const auto& [name, byPath] : r.sections) {
        const auto reference = byPath.find("begin_end");
        ASSERT_NE(reference, byPath.end()) << name;
        EXPECT_FALSE(reference->second.empty()) << name;
        for (const std::string& path : kindOf(name).paths)
            EXPECT_TRUE(byPath.count(path)) << name << " was not drawn by " << path;
        for (const auto& [path, lines] : byPath)
            EXPECT_TRUE(lines == reference->second) << name << " by " << path << ": " << lines.size() << " vertices, "
                                                    << reference->second.size() << " by glBegin/glEnd";
    }
}

// The adapter's count of VertexBank packets with this register mask, from
// the report; 0 when it has none.
unsigned vertexPackets(const std::string& report, uint32_t mask)
{
    const size_t table = report.find("\"vertex_packets\": {");
    if (table == std::string::npos)
        return 0;
    char key[16];
    std::snprintf(key, sizeof key, "\"0x%04X\": ", unsigned(mask));
    const size_t at = report.find(key, table);
    if (at == std::string::npos || at > report.find('}', table))
        return 0;
    return unsigned(std::strtoul(report.c_str() + at + std::strlen(key), nullptr, 10));
}

// The VertexBank register mask of a format's vertex sent vertex by vertex:
// position, texture coordinates, colour, normal.
uint32_t perVertexMask(uint32_t key)
{
    const uint32_t tex = (key >> 4) & 3, color = (key >> 1) & 3;
    return 0x7 | (tex == 1 ? 0x60 : tex == 2 ? 0x1E0 : 0) |
           (color == 1 ? 0x400 : color == 2 ? 0x1C00 : color == 3 ? 0x1E00 : 0) | (key & 8 ? 0xE000 : 0);
}

// The masks of the 48 formats but those immediate mode sends as well
// (position alone, and with three colour floats).
std::vector<uint32_t> formatOnlyMasks()
{
    std::vector<uint32_t> masks;
    for (uint32_t key = 0; key < 0x30; key += 2)
        if (((key >> 4) & 3) != 3 && perVertexMask(key) != 0x7 && perVertexMask(key) != 0x1C07)
            masks.push_back(perVertexMask(key));
    return masks;
}

// The vertices of the modes drawn vertex by vertex under polygon clipping
// (lines, line strips, fans, polygons) that the array paths of the format
// cases gave, by the format's mask.  glArrayElement sends the attributes
// apart, as immediate mode does.
std::map<uint32_t, unsigned> flaggedArrayVertices(const Sections& sections)
{
    std::map<uint32_t, unsigned> byMask;
    for (const auto& [name, byPath] : sections) {
        if (name.rfind("key", 0) != 0)
            continue;
        const uint32_t mask = perVertexMask(uint32_t(std::stoul(name.substr(3))));
        for (const auto& [path, lines] : byPath) {
            if (path == "begin_end" || path == "array_element")
                continue;
            for (const std::string& line : lines) {
                const int mode = std::atoi(line.c_str());
                byMask[mask] += mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_TRIANGLE_FAN ||
                                mode == GL_POLYGON;
            }
        }
    }
    return byMask;
}

// Four cases of each of the 48 formats (two single primitives, a batch of
// one mode, one of mixed modes), six by pointer lists, 10 of shorts,
// doubles and two units.
constexpr size_t kSmallCases = 4 * 48 + 6 + 10 + 2;

// Without lighting the specialised DrawArrays members of the first render
// variant send no normals, which only lighting reads: the normals are
// compared in a lit run.
class ArraysRun : public ::testing::TestWithParam<std::string> {};

TEST_P(ArraysRun, EveryPathGivesTheVerticesOfBeginEnd)
{
    const ProbeRun run = runProbe(GetParam(), "", false);
    expectSamePaths(run, kSmallCases);
    // Without polygon clipping every array vertex arrives in a stream.
    for (uint32_t mask : formatOnlyMasks())
        EXPECT_EQ(vertexPackets(run.report, mask), 0u) << std::hex << mask;
}

INSTANTIATE_TEST_SUITE_P(Builds, ArraysRun, ::testing::ValuesIn(kxtest::targetsIn(KORVEX_TARGET_LIST)),
                         [](const auto& info) { return kxtest::testNameOf(info.param); });

TEST(ArraysRunLit, EveryPathGivesTheVerticesAndNormalsOfBeginEnd)
{
    expectSamePaths(runProbe("pentium3", "", true), kSmallCases);
}

// Under polygon clipping the modes that need the clip marker leave the
// unrolled members vertex by vertex, every vertex of them one VertexBank
// packet of the whole format, and the other modes still go in streams; the
// vertices stay those of glBegin/glEnd.  On the last build of the list: of
// all five, the one whose unrolled members prefetch on their own terms.
TEST(ArraysRunPolyclip, FlaggedModesArriveVertexByVertexAsBeginEndDrewThem)
{
    const std::string build = kxtest::targetsIn(KORVEX_TARGET_LIST).back();
    const ProbeRun run = runProbe(build, "", false, "_OGL_SWW_TP_POLYCLIP=2");
    expectSamePaths(run, kSmallCases);
    const std::map<uint32_t, unsigned> flagged = flaggedArrayVertices(run.sections);
    for (uint32_t mask : formatOnlyMasks()) {
        const auto expected = flagged.find(mask);
        ASSERT_NE(expected, flagged.end()) << std::hex << mask;
        EXPECT_GT(expected->second, 0u) << std::hex << mask;
        EXPECT_EQ(vertexPackets(run.report, mask), expected->second) << std::hex << mask << " in " << run.report;
    }
}

// Draws above one packet's 65532 vertices, split by the emitters and by
// the multi-draw's general walker, alone and in the middle of a batch.
TEST(ArraysRunLarge, SplitDrawsGiveTheVerticesOfBeginEnd)
{
    expectSamePaths(runProbe("pentium3", "large", false), 2);
}

}  // namespace
