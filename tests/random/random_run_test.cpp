// Seeded random GL call sequences on the whole simulated platform: the
// random program, an unmodified GLX program, runs through korvex-run on
// every build (a seed of its own per build, so that the builds together
// cover more sequences) and must end with no crash, no mismatch between
// the errors GL 1.2 records and what the driver recorded, and no protocol
// error at the adapter.  The same program on OSMesa holds the program's
// expectations against a GL this project did not write.  Seeds that once
// found a fault run on every build.
//
// A failing sequence is reproduced by the command line the failure
// prints, with --verbose for every action and call.
#include <gtest/gtest.h>

#include "support/korvex_run.h"

#include <string>
#include <vector>

namespace {

constexpr int kSteps = 600;  // and half as many on the second thread

// Seeds that found a fault, with what it was.
struct Regression {
    unsigned seed;
    const char* fault;
};
constexpr Regression kRegressions[] = {
    {1000, "the two threads' first binds to one new window raced; one failed"},
    {1003, "the adapter refused another context's packets inside an open Begin"},
    {1005, "an empty glCopyPixels recorded no error for a bad type"},
    {1010, "glPixelStorei took a negative image height"},
    {1035, "an empty glCopyTexSubImage2D past its level recorded no error"},
    {1056, "an empty glDrawElements recorded no error for a bad index type"},
};

std::string randomCommand(const std::string& target, unsigned seed, int steps)
{
    return std::string("env -u LIBGL_DEBUG " KORVEX_RUN " --quiet --target ") + target + " -- " RANDOM_GL_GLX +
           " --seed " + std::to_string(seed) + " --steps " + std::to_string(steps);
}

void expectClean(const std::string& command)
{
    const kxtest::RunResult r = kxtest::runCaptured(command);
    EXPECT_EQ(r.status, 0) << "reproduce with: " << command << " --verbose\n" << r.out << r.err;
}

class RandomCalls : public ::testing::TestWithParam<std::string> {};

TEST_P(RandomCalls, RunCleanOnEveryBuild)
{
    const std::vector<std::string> targets = kxtest::targetsIn(KORVEX_TARGET_LIST);
    unsigned index = 0;
    while (targets[index] != GetParam())
        ++index;
    expectClean(randomCommand(GetParam(), 1000 + index, kSteps));
}

TEST_P(RandomCalls, RegressionSeeds)
{
    for (const Regression& r : kRegressions) {
        SCOPED_TRACE(r.fault);
        expectClean(randomCommand(GetParam(), r.seed, kSteps));
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, RandomCalls, ::testing::ValuesIn(kxtest::targetsIn(KORVEX_TARGET_LIST)),
                         [](const auto& info) { return kxtest::testNameOf(info.param); });

// The program's expectations hold on the reference GL.  Its vertex fetch
// compiled at run time does not survive the i386 emulator, so it runs
// without.
TEST(RandomCallsOnReference, ExpectationsHold)
{
    for (unsigned seed = 1; seed <= 3; ++seed)
        expectClean("env DRAW_USE_LLVM=0 " RANDOM_GL_OSMESA " --steps 600 --seed " + std::to_string(seed));
}

}  // namespace
