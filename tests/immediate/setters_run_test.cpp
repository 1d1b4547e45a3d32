// Every attribute setter form through the whole stack: the setters probe,
// an unmodified GLX program, runs one sequence of every Color,
// SecondaryColor, Normal, TexCoord, MultiTexCoord, FogCoord, Index and
// EdgeFlag form and every combined vertex call inside Begin/End, in each
// RGBA render variant, on the main thread (the fast and hand-tuned tables)
// and on a second thread (the thread-safe tables), through korvex-run on
// every build.  The two threads' vertex logs must be identical, and each
// vertex must carry what GL gives it: the same sequence on Debian's OSMesa
// says so through its current-value queries.  Within GL's rules the two
// may differ by the rounding of normalised integer components (the driver
// divides by 2^32 - 2296 for 32-bit integers) and by the adapter keeping
// the secondary colour as bytes of the colour clamped to [0, 1].  The fog
// factor the adapter logs is compared between the threads only.
#include <gtest/gtest.h>

#include "support/korvex_run.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Line {
    std::vector<double> values;
    std::string text;  // as logged, without the primitive number
};

// The lines of each marker's section: "# NAME [THREAD]" ends a section.
using Sections = std::map<std::string, std::vector<Line>>;

Sections parse(const std::string& text, bool logged)
{
    Sections out;
    std::vector<Line> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# ", 0) == 0) {
            out[line.substr(2)] = std::move(lines);
            lines.clear();
            continue;
        }
        std::stringstream fields(line);
        Line l;
        if (logged) {
            int primitive, mode;
            fields >> primitive >> mode;
            l.text = line.substr(line.find(' '));
        }
        for (double v; fields >> v;)
            l.values.push_back(v);
        lines.push_back(std::move(l));
    }
    return out;
}

const Sections& reference()
{
    static const Sections sections = [] {
        kxtest::RunResult r = kxtest::runCaptured(SETTERS_OSMESA_PROBE);
        EXPECT_EQ(r.status, 0) << r.err;
        return parse(r.out, false);
    }();
    return sections;
}

const char* const kVariants[] = {"plain", "normals", "texture", "texture_and_normals", "texture_3d", "polygon_clip"};

// Columns of a logged vertex (after primitive and mode) and the reference's;
// the log adds the fog factor and the two lit colour indices.
enum Column { kPosition = 0, kColor = 4, kSecondary = 8, kNormal = 11, kTexCoord0 = 14, kTexCoord1 = 18, kColumns = 22 };
constexpr size_t kLoggedColumns = kColumns + 3;

std::string columnName(int c)
{
    static const char* const names[] = {"x", "y", "z", "w", "red", "green", "blue", "alpha", "secondary red",
                                        "secondary green", "secondary blue", "nx", "ny", "nz", "s0", "t0", "r0", "q0",
                                        "s1", "t1", "r1", "q1"};
    return names[c];
}

bool agrees(int column, double logged, double gl)
{
    if (column >= kSecondary && column < kNormal)
        return std::fabs(logged - std::clamp(gl, 0.0, 1.0)) <= 1.0 / 255 + 1e-6;
    if (column >= kColor && column < kTexCoord0)
        return std::fabs(logged - gl) <= 2e-6;
    return logged == gl;
}

class Setters : public ::testing::TestWithParam<std::string> {};

TEST_P(Setters, EveryFormGivesGLsValuesOnBothThreads)
{
    const Sections& want = reference();
    ASSERT_EQ(want.size(), std::size(kVariants));
    char dir[] = "/tmp/korvex-setters-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string log = std::string(dir) + "/vertices", report = std::string(dir) + "/report";
    kxtest::RunResult r = kxtest::runCaptured("env -u LIBGL_DEBUG KORVEX_SIM_VERTEX_LOG=" + log + " " KORVEX_RUN
                                              " --quiet --target " + GetParam() + " --report json " + report +
                                              " -- " SETTERS_GLX_PROBE);
    const std::string json = kxtest::slurp(report);
    const Sections got = parse(kxtest::slurp(log), true);
    for (const char* f : {"/vertices", "/report", "/report.txt"})
        std::remove((std::string(dir) + f).c_str());
    rmdir(dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(json.find("\"protocol_errors\": []"), std::string::npos) << json;
    for (const char* variant : kVariants) {
        const std::vector<Line>& gl = want.at(variant);
        const std::vector<Line>& main = got.at(std::string(variant) + " main");
        const std::vector<Line>& thread = got.at(std::string(variant) + " thread");
        ASSERT_EQ(main.size(), gl.size()) << variant;
        ASSERT_EQ(thread.size(), gl.size()) << variant;
        int wrong = 0;
        for (size_t i = 0; i < gl.size() && wrong < 10; ++i) {
            const std::string at = std::string(variant) + " vertex " + std::to_string(i);
            EXPECT_EQ(thread[i].text, main[i].text) << at << ": the second thread's vertex";
            ASSERT_EQ(main[i].values.size(), kLoggedColumns) << at;
            ASSERT_EQ(gl[i].values.size(), size_t(kColumns)) << at;
            for (int c = 0; c < kColumns; ++c)
                if (!agrees(c, main[i].values[c], gl[i].values[c])) {
                    ADD_FAILURE() << at << ": " << columnName(c) << " " << main[i].values[c] << ", GL gives "
                                  << gl[i].values[c];
                    ++wrong;
                }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, Setters, ::testing::ValuesIn(kxtest::targetsIn(KORVEX_TARGET_LIST)),
                         [](const auto& info) { return kxtest::testNameOf(info.param); });

}  // namespace
