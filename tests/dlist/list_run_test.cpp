// Display lists on the whole simulated platform: the every-form list
// program runs through korvex-run, and every scene its lists draw under
// each EndList pass set must draw what its calls draw at once.
#include <gtest/gtest.h>

#include "support/korvex_run.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

TEST(ListRun, ListsDrawWhatTheirCallsDrawUnderEveryPass)
{
    char dir[] = "/tmp/korvex-lists-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string log = std::string(dir) + "/vertices";
    // The strip pass allowed; the adapter's protocol errors are the
    // program's to compare (the calls' own are there as well).
    const kxtest::RunResult r = kxtest::runCaptured("env -u LIBGL_DEBUG _OGL_DL_STRIPIFY=1 KORVEX_SIM_VERTEX_LOG=" + log +
                                                    " " KORVEX_RUN " --quiet --lenient -- " LIST_PROBE);
    std::remove(log.c_str());
    rmdir(dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::stringstream lines(r.out);
    int scenes = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" differences") != std::string::npos)
            continue;
        ++scenes;
        EXPECT_NE(line.find(" same"), std::string::npos) << line;
    }
    EXPECT_EQ(scenes, 10 * 8) << "every scene under every pass set";
    EXPECT_NE(r.out.find("\n0 differences\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

}  // namespace
