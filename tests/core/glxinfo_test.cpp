// Debian's glxinfo, unmodified, on the whole simulated platform: direct
// rendering through the real driver of each build, the driver's strings
// and extension list, a clean exit and no protocol error at the adapter.
#include <gtest/gtest.h>

#include "support/korvex_run.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A target outside the four named here gets the ATHLON string, so a new build needs its own branch
// or its renderer check compares against the wrong name.
std::string rendererOf(const std::string& target)
{
    if (target == "pentium")
        return "Korvex2 / Korvex3 (Pentium)";
    if (target == "pentium3")
        return "Korvex2 / Korvex3 (Pentium3)";
    if (target == "pentium3-noisse")
        return "Korvex2 / Korvex3 (Pentium3, ISSE not used)";
    if (target == "pentium4")
        return "Korvex2 / Korvex3 (Pentium4)";
    return "Korvex2 / Korvex3 (ATHLON)";
}

// glxinfo's extension list: the names after "OpenGL extensions:", split at
// its commas and line breaks.
std::vector<std::string> extensionsIn(const std::string& out)
{
    std::vector<std::string> names;
    size_t at = out.find("OpenGL extensions:\n");
    if (at == std::string::npos)
        return names;
    // 19 is the length of "OpenGL extensions:\n", so reading starts on the first line below the
    // heading.
    std::stringstream lines(out.substr(at + 19));
    // rfind with position 0 only tests the prefix: the list ends at the first line not indented by
    // four spaces.
    for (std::string line; std::getline(lines, line) && line.rfind("    ", 0) == 0;) {
        std::stringstream items(line);
        for (std::string item; std::getline(items, item, ',');) {
            // Trims the blanks around a name. A piece made only of blanks, such as the one after a
            // trailing ", ", has no first non-blank and is dropped.
            size_t b = item.find_first_not_of(' '), e = item.find_last_not_of(' ');
            if (b != std::string::npos)
                names.push_back(item.substr(b, e - b + 1));
        }
    }
    return names;
}

class Glxinfo : public ::testing::TestWithParam<std::string> {};

TEST_P(Glxinfo, ReportsTheDriverAndExitsCleanly)
{
    const std::string target = GetParam();
    char report[] = "/tmp/korvex-glxinfo-XXXXXX";
    // mkstemp creates the file and fills in its unique name. Only the name is needed, for the
    // run's --report option, so the descriptor is closed at once.
    const int fd = mkstemp(report);
    ASSERT_GE(fd, 0);
    close(fd);
    // LIBGL_DEBUG is removed from the environment so that a setting in the caller's shell cannot
    // change the output. KORVEX_RUN must be a string literal, because it is joined to its
    // neighbours at compile time.
    const std::string command = std::string("env -u LIBGL_DEBUG " KORVEX_RUN " --quiet --target ") + target +
                                " --report json " + report + " -- glxinfo";
    const kxtest::RunResult r = kxtest::runCaptured(command);
    EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
    const std::string& text = r.out;
    EXPECT_NE(text.find("direct rendering: Yes\n"), std::string::npos) << text;
    EXPECT_NE(text.find("OpenGL vendor string: VYQ\n"), std::string::npos) << text;
    EXPECT_NE(text.find("OpenGL renderer string: " + rendererOf(target) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("OpenGL version string: 1.2.2092 (X4.2.0-1.9.26)\n"), std::string::npos) << text;
    const std::vector<std::string> names = extensionsIn(text);
    // The exact count catches a name that is added, lost or listed twice; the loop below only
    // samples four names.
    EXPECT_EQ(names.size(), 48u) << text;
    for (const char* name : {"GL_ARB_multitexture", "GL_KVX_lock_texture", "GL_SUN_vertex", "GL_SGI_color_matrix"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    const std::string json = kxtest::slurp(report);
    EXPECT_NE(json.find("\"protocol_errors\": []"), std::string::npos) << json;
    std::remove(report);
    // Removes a companion file named after the report. The result is ignored, so its absence does
    // no harm.
    std::remove((std::string(report) + ".txt").c_str());
}

INSTANTIATE_TEST_SUITE_P(Builds, Glxinfo, ::testing::ValuesIn(kxtest::targetsIn(KORVEX_TARGET_LIST)),
                         [](const auto& info) { return kxtest::testNameOf(info.param); });

}  // namespace
