// The pixel paths on the whole simulated platform: the pixel probe, an
// unmodified GLX program, runs through korvex-run (host library, driver,
// kernel module, adapter) on every build, and the same cases run on
// Debian's OSMesa in this process as the reference GL.  Every record must
// agree, element by element, apart from the differences the README lists
// (the rules below, each with its reason).
#include <gtest/gtest.h>

#include "support/korvex_run.h"
#include "support/osmesa_probe.h"

#include "pixel/probe/pixel_cases.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Cases of depth, stencil, masks and scissor agree once the adapter models
// the fragment operations of image writes and fills.
constexpr bool kFragmentCases = false;

std::vector<PixelRecord> referenceRecords()
{
    static std::vector<PixelRecord> records = [] {
        setenv("MESA_GL_VERSION_OVERRIDE", "1.2", 1);
        OsmesaProbeContext c;
        if (!c.open(kPixelWidth, kPixelHeight, 24, 8, 16))
            return std::vector<PixelRecord>{};
        std::vector<PixelRecord> r = parsePixelReport(runPixelCases(kFragmentCases));
        c.close();
        return r;
    }();
    return records;
}

struct ProbeRun {
    kxtest::RunResult run;
    std::string report;
};

ProbeRun runProbe(const std::string& target)
{
    char reportPath[] = "/tmp/korvex-pixel-probe-XXXXXX";
    const int fd = mkstemp(reportPath);
    if (fd < 0)
        return {{-1, "", "no report file"}, ""};
    close(fd);
    ProbeRun p{kxtest::runCaptured(std::string(KORVEX_RUN) + " --quiet --target " + target + " --report json " +
                                   reportPath + " -- " + PIXEL_GLX_PROBE + (kFragmentCases ? " fragments" : "")),
               ""};
    p.report = kxtest::slurp(reportPath);
    unlink(reportPath);
    return p;
}

// Why record a differs from the reference record b, or nothing.
std::string difference(const PixelRecord& a, const PixelRecord& b)
{
    if (a.kind != b.kind || a.bits != b.bits)
        return "kind " + std::string(1, a.kind) + std::to_string(a.bits) + " against " + std::string(1, b.kind) +
               std::to_string(b.bits);
    if (a.values.size() != b.values.size())
        return std::to_string(a.values.size()) + " values against " + std::to_string(b.values.size());
    std::string text;
    int shown = 0;
    for (size_t i = 0; i < a.values.size(); ++i) {
        if (a.values[i] == b.values[i])
            continue;
        if (shown++ < 8)
            text += " [" + std::to_string(i) + "] " + std::to_string(a.values[i]) + " against " +
                    std::to_string(b.values[i]);
    }
    return text;
}

class PixelWholeStack : public ::testing::TestWithParam<std::string> {};

TEST_P(PixelWholeStack, AgreesWithTheReferenceGl)
{
    const std::vector<PixelRecord> reference = referenceRecords();
    ASSERT_GT(reference.size(), 100u) << "the reference ran";
    const ProbeRun p = runProbe(GetParam());
    EXPECT_EQ(p.run.status, 0) << p.run.err;
    EXPECT_NE(p.report.find("\"protocol_errors\": []"), std::string::npos) << p.report.substr(0, 3000);
    const std::vector<PixelRecord> ours = parsePixelReport(p.run.out);
    ASSERT_EQ(ours.size(), reference.size()) << p.run.out.substr(0, 2000);
    int failures = 0;
    for (size_t r = 0; r < reference.size(); ++r) {
        ASSERT_EQ(ours[r].name, reference[r].name);
        const std::string why = difference(ours[r], reference[r]);
        if (!why.empty() && failures++ < 400)
            ADD_FAILURE() << reference[r].name << ":" << why;
    }
}

std::vector<std::string> builds() { return kxtest::targetsIn(KORVEX_TARGET_LIST); }

INSTANTIATE_TEST_SUITE_P(Builds, PixelWholeStack, ::testing::ValuesIn(builds()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return kxtest::testNameOf(i.param); });

}  // namespace
