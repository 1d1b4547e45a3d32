// The state probe on the driver, in this process, against the same probe
// on the reference GL: the answers agree apart from what the driver
// documents as its own.
#include <gtest/gtest.h>

#include "state_fixture.h"

#include "core/entry_points.h"
#include "core/proc_tables.h"
#include "core/thread_state.h"
#include "probe/state_probe.h"
#include "proc_functions.h"
#include "state/viewport.h"
#include "support/korvex_run.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <unistd.h>
#include <string>

namespace {

using namespace statetest;

// What a command line prints on its standard output.
std::string run(const std::string& command)
{
    return kxtest::runCaptured(command).out;
}

// The reference probe's report, run once for every test that compares.
const std::vector<ProbeRecord>& referenceReport()
{
    static const std::vector<ProbeRecord> reference = parseProbe(run(KORVEX_OSMESA_PROBE));
    return reference;
}

// The GLX probe run through korvex-run with the given words before the
// command, korvex-run's options and the probe's arguments; `report` gets
// the adapter's report.
kxtest::RunResult runGlxProbe(const std::string& environment, const std::string& options,
                              const std::string& arguments, std::string* report)
{
    char reportPath[] = "/tmp/korvex-state-probe-XXXXXX";
    int fd = mkstemp(reportPath);
    if (fd < 0)
        return {-1, "", "no report file"};
    close(fd);
    kxtest::RunResult result = kxtest::runCaptured(environment + " " + KORVEX_RUN + " --quiet " + options +
                                                   " --report json " + reportPath + " -- " + KORVEX_GLX_PROBE + " " +
                                                   arguments);
    *report = kxtest::slurp(reportPath);
    unlink(reportPath);
    return result;
}

bool noProtocolError(const std::string& report)
{
    return report.find("\"protocol_errors\": []") != std::string::npos;
}

class StateProbe : public StateTest {
protected:
    // The render table of a context as its first bind leaves it, published
    // for the calling thread, so that the exported entry points reach it.
    void bindForEntryPoints()
    {
        makeContext();
        tables[0] = _rout_ProcTable;
        gc->header.procs = &tables[0];
        glCurrentGC = gc;
        pMainPipeProcs = &tables[0];
        rout_Scissor(gc, 0, 0, kProbeWidth, kProbeHeight);
        rout_Viewport(gc, 0, 0, kProbeWidth, kProbeHeight);
        _glValidateAttributeState(gc, gc->attrib.attributeDirty);
        gc->textureShared.textureSharedState = _glCreateTextureSharedState(gc);
    }

    void TearDown() override
    {
        if (gc)
            _glFreeTexObjectMachine(gc);
        glCurrentGC = nullptr;
        pMainPipeProcs = nullptr;
        StateTest::TearDown();
    }
};

TEST_F(StateProbe, AnswersAsTheReferenceGlApartFromTheDocumentedDifferences)
{
    // The command part calls the program's GL directly, and the walk of
    // every name reads the initial state of a whole context: whole stack
    // only.
    auto wholeStackOnly = [](const ProbeRecord& r) {
        return r.key.compare(0, 4, "cmd.") == 0 || r.key.compare(0, 4, "get.") == 0;
    };
    std::vector<ProbeRecord> reference = referenceReport();
    std::erase_if(reference, wholeStackOnly);
    ASSERT_GT(reference.size(), 1000u) << "the reference probe ran";
    bindForEntryPoints();
    ProbeGl gl{};
#define KX_PROBE_FROM_DRIVER(name, result, params) gl.name = igl##name;
    KX_PROBE_FUNCTIONS(KX_PROBE_FROM_DRIVER)
#undef KX_PROBE_FROM_DRIVER
    gl.LoadNamedMatrixIBM = iglLoadNamedMatrixIBM;
    std::vector<ProbeRecord> ours = runStateProbe(gl);
    std::erase_if(ours, wholeStackOnly);
    std::vector<std::string> problems = compareWithReference(ours, reference);
    std::string text;
    for (size_t k = 0; k < problems.size() && k < 60; ++k)
        text += problems[k] + "\n";
    EXPECT_EQ(problems.size(), 0u) << text;
    sentWords();  // what the setters wrote reached the adapter without a protocol error
}

// The probe as an unmodified GL program on the whole simulated platform,
// on every build: the host library, the driver, the kernel module and the
// adapter.
class StateProbeWholeStack : public ::testing::TestWithParam<std::string> {};

TEST_P(StateProbeWholeStack, GlProgramAnswersAsTheReferenceAndTheAdapterSeesNoProtocolError)
{
    const std::vector<ProbeRecord>& reference = referenceReport();
    ASSERT_GT(reference.size(), 1000u) << "the reference probe ran";
    std::string report;
    const kxtest::RunResult result = runGlxProbe("", "--target " + GetParam(), "", &report);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string& out = result.out;
    const std::vector<ProbeRecord> ours = parseProbe(out);
    ASSERT_EQ(ours.size(), reference.size()) << out.substr(0, 2000);
    std::vector<std::string> problems = compareWithReference(ours, reference);
    std::string text;
    for (size_t k = 0; k < problems.size() && k < 60; ++k)
        text += problems[k] + "\n";
    EXPECT_EQ(problems.size(), 0u) << text;
    EXPECT_TRUE(noProtocolError(report)) << report;
}

INSTANTIATE_TEST_SUITE_P(Builds, StateProbeWholeStack, ::testing::ValuesIn(kxtest::targetsIn(KORVEX_TARGET_LIST)),
                         [](const auto& info) { return kxtest::testNameOf(info.param); });

// With the settings' half-pixel flag (bit 9 of device-record word 9), a
// projection of exactly the window the X server gave moves its right edge
// half a pixel in.
struct OrthoCase {
    const char* name;
    const char* settings;
    double windowRight;
};

class StateProbeOrtho : public ::testing::TestWithParam<OrthoCase> {};

TEST_P(StateProbeOrtho, HalfPixelOnlyForTheWindowsOwnSize)
{
    const OrthoCase& c = GetParam();
    const std::vector<ProbeRecord> got = parseProbe(
        run(std::string(KORVEX_RUN) + " --quiet " + c.settings + " -- " + KORVEX_GLX_PROBE + " ortho"));
    ASSERT_EQ(got.size(), 2u);
    auto expectOrtho = [](const ProbeRecord& r, double right, double top) {
        const double want[16] = {2 / right, 0, 0, 0, 0, 2 / top, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(r.values[k], want[k], 1e-6) << r.key << " element " << k;
    };
    expectOrtho(got[0], c.windowRight, kProbeHeight);
    expectOrtho(got[1], kProbeWidth, kProbeHeight - 1);
}

INSTANTIATE_TEST_SUITE_P(WholeStack, StateProbeOrtho,
                         ::testing::Values(OrthoCase{"Adjusted", "--settings 9=0x200", kProbeWidth - 0.5},
                                           OrthoCase{"SettingOff", "", kProbeWidth}),
                         [](const auto& info) { return std::string(info.param.name); });

// The occlusion test and the visibility render mode on the whole platform:
// the answers are the adapter's, so with the simulated adapter's knob that
// makes every counting slot fail nothing is visible.
struct OcclusionCase {
    const char* name;
    const char* environment;
    bool passes;
};

class StateProbeOcclusion : public ::testing::TestWithParam<OcclusionCase> {};

TEST_P(StateProbeOcclusion, AnswersAreWhatTheAdapterReported)
{
    const OcclusionCase& c = GetParam();
    std::string report;
    const kxtest::RunResult result = runGlxProbe(c.environment, "", "occlusion", &report);
    EXPECT_EQ(result.status, 0) << result.err;
    std::map<std::string, std::vector<double>> got;
    for (const ProbeRecord& r : parseProbe(result.out))
        got[r.key] = r.values;
    using V = std::vector<double>;
    const V named = c.passes ? V{1, 1, 2, 2, 3} : V{};
    V lap;
    for (double name = 1; c.passes && name <= 20; name += 2)
        lap.insert(lap.end(), {1, name});
    const std::map<std::string, V> want = {
        {"occlusion.test.drawn", {c.passes ? 1.0 : 0.0}},
        {"occlusion.test.again", {0}},
        {"occlusion.test.renderModeAgain", {c.passes ? 1.0 : 0.0}},
        {"occlusion.streams.named.count", {double(named.empty() ? 0 : 2)}},
        {"occlusion.streams.named.buffer", named},
        {"occlusion.streams.lap.count", {double(lap.size() / 2)}},
        {"occlusion.streams.lap.buffer", lap},
        {"occlusion.error", {GL_NO_ERROR}},
    };
    EXPECT_EQ(got, want) << result.out;
    EXPECT_TRUE(noProtocolError(report)) << report;
}

INSTANTIATE_TEST_SUITE_P(WholeStack, StateProbeOcclusion,
                         ::testing::Values(OcclusionCase{"FragmentsPass", "", true},
                                           OcclusionCase{"AdapterSaysNothingPassed", "KORVEX_SIM_OCCLUSION_FAILS=1",
                                                         false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
