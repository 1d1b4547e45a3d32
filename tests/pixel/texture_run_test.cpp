// Textures on the whole simulated platform: the texture probe, an
// unmodified GLX program, runs through korvex-run (host library, each
// build of the driver, kernel module, adapter) and on Debian's OSMesa as
// the reference GL.  Every record must agree, with no protocol error, but
// for what the README lists as the driver's own answers:
//  - sizes must be powers of two (plus the border), as GL 1.2 has them;
//    the reference takes any size (a proxy target reports such a size as
//    unsupported, without an error);
//  - GL 1.2 has no stencil image in a texture and reads no colour indices
//    back from one: those formats are INVALID_ENUM (the reference answers
//    INVALID_OPERATION for the stencil format and reads indices);
//  - glCopyTexImage's internal formats 0 to 4 are INVALID_VALUE as every
//    wrong internal format of the image entries (the reference:
//    INVALID_ENUM);
//  - a level no image defines, and a proxy whose test failed, answer the
//    internal format 1 (the reference: GL_RGBA);
//  - the reference drops texture borders, the driver keeps them;
//  - each GL has its own limits ('l' records): the probe asks sizes and
//    levels relative to them;
//  - each GL chooses its own component resolutions: sizes agree in which
//    components a level has, texels within what both keep of them.
#include <gtest/gtest.h>

#include "support/korvex_run.h"

#include "pixel/probe/texture_probe.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Records = std::map<std::string, TextureRecord>;

Records byKey(const std::vector<TextureRecord>& records)
{
    Records m;
    for (const TextureRecord& r : records)
        m[r.key] = r;
    return m;
}

// The driver's answers where the reference's differ, and why.
struct Documented {
    const char* key;
    std::vector<double> ours;
};
constexpr double kNoImage = 1;  // the internal format of no image
const Documented kDocumented[] = {
    {"error.teximage2d.npot_width", {GL_INVALID_VALUE}},
    {"error.teximage2d.npot_height", {GL_INVALID_VALUE}},
    {"error.teximage2d.npot_bordered", {GL_INVALID_VALUE}},
    {"error.teximage1d.npot_width", {GL_INVALID_VALUE}},
    {"error.teximage3d.npot_depth", {GL_INVALID_VALUE}},
    {"error.copyteximage2d.npot_width", {GL_INVALID_VALUE}},
    {"error.teximage2d.format_stencil", {GL_INVALID_ENUM}},
    {"error.getteximage.format_stencil", {GL_INVALID_ENUM}},
    {"error.getteximage.format_color_index", {GL_INVALID_ENUM}},
    {"error.copyteximage2d.internal_3", {GL_INVALID_VALUE}},
    {"error.copyteximage2d.internal_0", {GL_INVALID_VALUE}},
    {"proxy.2d.twice_limit.shape", {0, 0, 0, 0, kNoImage, 0}},
    {"proxy.2d.npot_beyond_limit.shape", {0, 0, 0, 0, kNoImage, 0}},
    {"proxy.2d.beyond_at_level_2.shape", {0, 0, 0, 0, kNoImage, 0}},
    {"proxy.1d.twice_limit.shape", {0, 0, 0, 0, kNoImage, 0}},
    {"proxy.3d.twice_limit.shape", {0, 0, 0, 0, kNoImage, 0}},
    {"level.1d_undefined.shape", {0, 0, 0, 0, kNoImage, 0}},
    {"level.2d_undefined.shape", {0, 0, 0, 0, kNoImage, 0}},
    {"level.3d_undefined.shape", {0, 0, 0, 0, kNoImage, 0}},
    {"level.proxy_never_used.shape", {0, 0, 0, 0, kNoImage, 0}},
    {"level.default_object.shape", {0, 0, 0, 0, kNoImage, 0}},
    {"level.2d_bordered.shape", {6, 6, 1, 1, GL_RGB5_A1, 0}},
    {"level.2d_bordered.width_float", {6}},
    // Regions of bordered levels reach into the border, as GL has them.
    {"region.sub1d.border1", {0, 0, 0, 0, 0, 0, 0, 0}},
    {"region.sub2d.border1", {0, 0, 0, 0, 0, 0, 0, 0}},
    {"region.sub3d.border1", {0, 0, 0, 0, 0, 0, 0, 0}},
    {"region.copy1d.border1", {0, 0, 0, 0, 0, 0, 0, 0}},
    {"region.copy2d.border1", {0, 0, 0, 0, 0, 0, 0, 0}},
    {"region.copy3d.border1", {0, 0, 0, 0, 0, 0, 0, 0}},
};

const Documented* documented(const std::string& key)
{
    for (const Documented& d : kDocumented)
        if (key == d.key)
            return &d;
    return nullptr;
}

// The internal format a texel record is about ("read.<format>....",
// "copy.<road>.<kind>.<format>"), or "" for the RGBA levels of the rest.
std::string internalOf(const std::string& key)
{
    std::vector<std::string> parts;
    for (size_t at = 0; at <= key.size();) {
        const size_t dot = std::min(key.find('.', at), key.size());
        parts.push_back(key.substr(at, dot - at));
        at = dot + 1;
    }
    if (parts[0] == "read" && parts.size() > 1)
        return parts[1];
    if (parts[0] == "copy" && parts.size() > 3 && parts[2] != "layout")
        return parts[3];
    return "";
}

// The fewest bits a GL keeps of any component of a level of that format,
// from its own size records.
int leastBits(const Records& r, const std::string& internal)
{
    const auto sizes = r.find("format." + internal + ".sizes");
    if (internal.empty() || sizes == r.end())
        return 8;
    int least = 32;
    for (size_t k = 0; k < 6 && k < sizes->second.values.size(); ++k)
        if (sizes->second.values[k] > 0)
            least = std::min(least, int(sizes->second.values[k]));
    return least;
}

// The texel components are multiples of 0x11: a GL that keeps four or at
// least eight bits gives them back exactly, one that keeps other
// resolutions within half its step.
double slack(int bits) { return bits == 4 || bits >= 8 ? 0.0 : 0.5 / double((1 << bits) - 1); }

std::vector<std::string> compare(const Records& ours, const Records& reference)
{
    std::vector<std::string> problems;
    auto values = [](const std::vector<double>& v) {
        std::string s;
        for (size_t k = 0; k < v.size() && k < 12; ++k)
            s += " " + std::to_string(v[k]);
        return s;
    };
    for (const auto& [key, ref] : reference) {
        const auto found = ours.find(key);
        if (found == ours.end()) {
            problems.push_back(key + ": missing");
            continue;
        }
        const TextureRecord& a = found->second;
        if (const Documented* d = documented(key)) {
            if (a.values != d->ours)
                problems.push_back(key + ":" + values(a.values) + " where the README says" + values(d->ours));
            continue;
        }
        if (ref.kind == 'l')
            continue;
        if (a.values.size() != ref.values.size()) {
            problems.push_back(key + ": " + std::to_string(a.values.size()) + " values against " +
                               std::to_string(ref.values.size()));
            continue;
        }
        const std::string internal = internalOf(key);
        const double tolerance =
            1.5 / 255 + slack(leastBits(ours, internal)) + slack(leastBits(reference, internal));
        for (size_t k = 0; k < a.values.size(); ++k) {
            const double x = a.values[k], y = ref.values[k];
            const bool same = ref.kind == 'z' ? (x != 0) == (y != 0)
                              : ref.kind == 'f' ? std::fabs(x - y) <= tolerance
                                                : x == y;
            if (!same) {
                problems.push_back(key + ":" + values(a.values) + " against" + values(ref.values));
                break;
            }
        }
    }
    return problems;
}

// The reference's report as the suite made it once for every shard, or
// made here when the test runs alone.
const Records& reference()
{
    static const Records r = [] {
        const std::string made = kxtest::slurp(TEXTURE_REFERENCE_REPORT);
        return byKey(parseTextureReport(made.empty() ? kxtest::runCaptured(TEXTURE_OSMESA_PROBE).out : made));
    }();
    return r;
}

class TextureRun : public ::testing::TestWithParam<std::string> {};

TEST_P(TextureRun, EveryTextureEntryAnswersAsTheReferenceGl)
{
    ASSERT_GT(reference().size(), 1000u) << "the reference probe ran";
    char reportPath[] = "/tmp/korvex-texture-probe-XXXXXX";
    const int fd = mkstemp(reportPath);
    ASSERT_GE(fd, 0);
    close(fd);
    const kxtest::RunResult run = kxtest::runCaptured("env -u LIBGL_DEBUG " KORVEX_RUN " --quiet --target " +
                                                      GetParam() + " --report json " + reportPath + " -- " +
                                                      TEXTURE_GLX_PROBE);
    const std::string report = kxtest::slurp(reportPath);
    unlink(reportPath);
    std::remove((std::string(reportPath) + ".txt").c_str());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(report.find("\"protocol_errors\": []"), std::string::npos) << report.substr(0, 2000);
    const Records ours = byKey(parseTextureReport(run.out));
    EXPECT_EQ(ours.size(), reference().size());
    const std::vector<std::string> problems = compare(ours, reference());
    std::string text;
    for (size_t k = 0; k < problems.size() && k < 40; ++k)
        text += problems[k] + "\n";
    EXPECT_TRUE(problems.empty()) << problems.size() << " records differ:\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Builds, TextureRun, ::testing::ValuesIn(kxtest::targetsIn(KORVEX_TARGET_LIST)),
                         [](const auto& info) { return kxtest::testNameOf(info.param); });

}  // namespace
