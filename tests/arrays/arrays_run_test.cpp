// Vertex arrays on the whole simulated platform: the arrays probe, an
// unmodified GLX program, draws the same geometry by every array path and
// by glBegin/glEnd through korvex-run, the host library and each build of
// the driver; every path must give the adapter the vertices glBegin/glEnd
// gave, with no protocol error.
#include <gtest/gtest.h>

#include "support/korvex_run.h"

#include "arrays/vertex_log.h"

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

ProbeRun runProbe(const std::string& target, const std::string& args, bool lit)
{
    char dir[] = "/tmp/korvex-arrays-XXXXXX";
    if (!mkdtemp(dir))
        return {{-1, "", "no temporary directory"}, "", {}};
    const std::string report = std::string(dir) + "/report", log = std::string(dir) + "/vertices";
    ProbeRun run{kxtest::runCaptured(std::string("env -u LIBGL_DEBUG KORVEX_SIM_VERTEX_LOG=") + log + " " KORVEX_RUN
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

void expectSamePaths(const ProbeRun& r, size_t cases, size_t paths)
{
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_NE(r.report.find("\"protocol_errors\": []"), std::string::npos) << r.report;
    EXPECT_NE(r.result.out.find(" draws, 0 errors"), std::string::npos) << r.result.out;
    ASSERT_EQ(r.sections.size(), cases);
    for (const auto& [name, byPath] : r.sections) {
        const auto reference = byPath.find("begin_end");
        ASSERT_NE(reference, byPath.end()) << name;
        EXPECT_FALSE(reference->second.empty()) << name;
        EXPECT_GE(byPath.size(), paths) << name;
        for (const auto& [path, lines] : byPath)
            EXPECT_TRUE(lines == reference->second) << name << " by " << path << ": " << lines.size() << " vertices, "
                                                    << reference->second.size() << " by glBegin/glEnd";
    }
}

// 96 cases of the 48 formats, 10 of shorts, doubles and two units; the
// paths that take every small case: all nine.
constexpr size_t kSmallCases = 96 + 10 + 2;

// Without lighting the specialised DrawArrays members of the first render
// variant send no normals, which only lighting reads: the normals are
// compared in a lit run.
class ArraysRun : public ::testing::TestWithParam<std::string> {};

TEST_P(ArraysRun, EveryPathGivesTheVerticesOfBeginEnd)
{
    expectSamePaths(runProbe(GetParam(), "", false), kSmallCases, 9);
}

INSTANTIATE_TEST_SUITE_P(Builds, ArraysRun, ::testing::ValuesIn(kxtest::targetsIn(KORVEX_TARGET_LIST)),
                         [](const auto& info) { return kxtest::testNameOf(info.param); });

TEST(ArraysRunLit, EveryPathGivesTheVerticesAndNormalsOfBeginEnd)
{
    expectSamePaths(runProbe("pentium3", "", true), kSmallCases, 9);
}

// A draw above one packet's 65532 vertices, split by the emitters and by
// the multi-draw's general walker.
TEST(ArraysRunLarge, SplitDrawsGiveTheVerticesOfBeginEnd)
{
    expectSamePaths(runProbe("pentium3", "large", false), 1, 3);
}

}  // namespace
