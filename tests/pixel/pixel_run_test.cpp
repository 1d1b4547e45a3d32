// The pixel paths on the whole simulated platform: the pixel probe, an
// unmodified GLX program, runs through korvex-run (host library, driver,
// kernel module, adapter) on every build, and the same cases run on
// Debian's OSMesa in this process as the reference GL.  Every record must
// agree element by element, apart from the differences the README lists;
// each rule below is one of them, with its reason.
#include <gtest/gtest.h>

#include "support/korvex_run.h"
#include "support/osmesa_probe.h"

#include "pixel/probe/pixel_cases.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Cases of depth, stencil, masks and scissor agree once the adapter models
// the fragment operations of image writes and fills.
constexpr bool kFragmentCases = false;

enum class Compare {
    Reference,  // against another record of the reference: `other` (a regex replacement)
    Steps,      // each element within `steps` of the reference's (floats: steps x 1e-6)
    Luminance,  // Steps, and the type's largest value where the reference wrapped to its smallest
    Sampling,   // every pixel a pixel of the `other` record, the drawn area within a pixel of the reference's
};

struct Rule {
    const char* pattern;
    Compare compare;
    const char* other;
    double steps;
};

// The differences the README lists, first match first.
const Rule kRules[] = {
    // Signed bytes: GL 1.2 converts c to (2c + 1) / 255, the reference to
    // c / 127 (the rule of later versions): one step apart.
    {"^draw/[a-z]+/byte/.*/pixels$", Compare::Steps, nullptr, 1},
    // The reference mistakes swapped elements after skipped rows or pixels
    // (and runs past its buffer with a large image): the same image drawn
    // with only an alignment set is its reference.
    {"^draw/(.*)/swapskips(/w3)?/pixels$", Compare::Reference, "draw/$1/a2$2/pixels", 0},
    {"^teximage/(.*)/swapskips/texels$", Compare::Reference, "teximage/$1/a2/texels", 0},
    {"^road/(nicest|zoomed)/(.*)/swapskips/pixels$", Compare::Reference, "road/$1/$2/a2/pixels", 0},
    // The reference leaves GL_INDEX_SHIFT and GL_INDEX_OFFSET out of
    // colour-index draws in RGBA mode, truncates float indices and draws
    // the bits of a colour-index bitmap in other places: the indices
    // shifted and offset on the host, drawn as unsigned ints, are the
    // reference.  The driver takes a float index to its nearest
    // integer before the shift (GL 1.2 leaves an index's fraction open).
    {"^index/bitmap/(\\w+)/pixels$", Compare::Reference, "index/prebitmap/$1/pixels", 0},
    {"^bitmap/store/pixels/\\w+/pixels$", Compare::Reference, "bitmap/store/prepixels/pixels", 0},
    {"^index/(?!pre)(\\w+)/(\\w+)/pixels$", Compare::Reference, "index/pre/$1/$2/pixels", 0},
    // The reference leaves the blue and alpha maps out of draws: the image
    // mapped on the host by GL 1.2's rule is the reference.
    {"^transfer/draw/(.*)/(map|mapscale)/pixels$", Compare::Reference, "transfer/draw/$1/$2/pre/pixels", 0},
    // The texture colour table, which the reference does not have: the
    // records GL defines, which the probe computes, stand in.
    {"^ctable/(.*)/(table|widths)$", Compare::Reference, "ctable/$1/expected", 0},
    {"^ctable/(.*)/error$", Compare::Reference, "ctable/$1/expected-error", 0},
    // With a texture on, the reference samples a zoomed image wrongly;
    // under a white GL_MODULATE texture the image zoomed without it is the
    // reference.
    {"^zoom/2x2tex/pixels$", Compare::Reference, "zoom/2x2/pixels", 0},
    {"^zoom/mirrortex/pixels$", Compare::Reference, "zoom/mirror2/pixels", 0},
    // The zoom's sampling, a choice GL leaves: the driver steps through
    // the source with a 1.15 fixed-point accumulator, the reference takes
    // the source pixel whose zoomed square holds a pixel's centre.
    {"^zoom/(half|1\\.5x2\\.5)/pixels$", Compare::Sampling, "zoom/2x2/pixels", 0},
    {"^copy/zoom/pixels$", Compare::Sampling, "copy/zoom/pixels", 0},
    // 10-bit fields from 8-bit planes: GL rounds c x 1023 / 255, the
    // reference repeats the component's bits.
    {"^read/[a-z]+/(1010102|2101010rev)/.*/image$", Compare::Steps, nullptr, 1},
    // Luminance read as 32-bit integers: the reference sums in single
    // precision (within 2^8 of the exact element) and wraps a sum that
    // clamps to the type's smallest value; the driver converts exactly.
    {"^read/(l|la)/(int|uint)/.*/image$", Compare::Luminance, nullptr, 256},
    // Scale, bias and maps computed at other precisions (the reference's
    // also changes with the processor it runs on): one step apart.
    {"^(transfer/(draw|read)/|copy/scale/)", Compare::Steps, nullptr, 1},
    // The accumulation buffer holds 1.0 as 32640 in 16 bits, the
    // reference's as 32767: one step apart.
    {"^accum/", Compare::Steps, nullptr, 1},
};

const Rule* ruleFor(const std::string& name)
{
    for (const Rule& r : kRules)
        if (std::regex_search(name, std::regex(r.pattern)))
            return &r;
    return nullptr;
}

using Records = std::map<std::string, PixelRecord>;

Records byName(const std::vector<PixelRecord>& list)
{
    Records out;
    for (const PixelRecord& r : list)
        out[r.name] = r;
    return out;
}

const Records& referenceRecords()
{
    static const Records records = [] {
        setenv("MESA_GL_VERSION_OVERRIDE", "1.2", 1);
        OsmesaProbeContext c;
        if (!c.open(kPixelWidth, kPixelHeight, 24, 8, 16))
            return Records{};
        Records r = byName(parsePixelReport(runPixelCases(kFragmentCases)));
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

std::string shape(const PixelRecord& a, const PixelRecord& b)
{
    if (a.kind != b.kind || a.bits != b.bits || a.values.size() != b.values.size())
        return std::string("kind ") + a.kind + std::to_string(a.bits) + " of " + std::to_string(a.values.size()) +
               " against " + b.kind + std::to_string(b.bits) + " of " + std::to_string(b.values.size());
    return {};
}

// The pixels of an RGBA record (4 values each) that are not the window's
// clear colour, and their bounding box.
struct Drawn {
    std::set<std::vector<double>> colours;
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
};
Drawn drawnOf(const PixelRecord& r, int width)
{
    static const std::vector<double> kBackground = {51, 102, 153, 204};
    Drawn d;
    for (size_t i = 0; i + 3 < r.values.size(); i += 4) {
        std::vector<double> px(r.values.begin() + long(i), r.values.begin() + long(i) + 4);
        if (px == kBackground)
            continue;
        const int x = int(i / 4) % width, y = int(i / 4) / width;
        d.colours.insert(px);
        d.x0 = std::min(d.x0, x);
        d.y0 = std::min(d.y0, y);
        d.x1 = std::max(d.x1, x);
        d.y1 = std::max(d.y1, y);
    }
    return d;
}

// Why our record differs from the reference beyond what the rule allows.
std::string difference(const PixelRecord& ours, const PixelRecord& ref, const Rule* rule, const Records& reference)
{
    if (std::string s = shape(ours, ref); !s.empty())
        return s;
    // Errors and bytes written outside an image agree exactly.
    if (ours.kind == 'e' || ours.kind == 'w')
        rule = nullptr;
    if (rule && rule->compare == Compare::Sampling) {
        // The zoom records are 16 pixels wide.
        const auto colours = reference.find(rule->other);
        if (colours == reference.end())
            return std::string("no reference record ") + rule->other;
        const Drawn a = drawnOf(ours, 16), b = drawnOf(ref, 16), source = drawnOf(colours->second, 16);
        for (const auto& c : a.colours)
            if (!source.colours.count(c))
                return "a pixel that is no pixel of the image";
        if (std::abs(a.x0 - b.x0) > 1 || std::abs(a.y0 - b.y0) > 1 || std::abs(a.x1 - b.x1) > 1 ||
            std::abs(a.y1 - b.y1) > 1)
            return "drawn area (" + std::to_string(a.x0) + ", " + std::to_string(a.y0) + ") .. (" +
                   std::to_string(a.x1) + ", " + std::to_string(a.y1) + ") against (" + std::to_string(b.x0) + ", " +
                   std::to_string(b.y0) + ") .. (" + std::to_string(b.x1) + ", " + std::to_string(b.y1) + ")";
        return {};
    }
    const bool stepped = rule && (rule->compare == Compare::Steps || rule->compare == Compare::Luminance);
    const double allowed = !stepped ? 0 : ours.kind == 'f' ? rule->steps * 1e-6 : rule->steps;
    std::string text;
    int shown = 0;
    for (size_t i = 0; i < ours.values.size(); ++i) {
        const double a = ours.values[i], b = ref.values[i];
        if (std::fabs(a - b) <= allowed)
            continue;
        if (rule && rule->compare == Compare::Luminance && ours.bits == 32) {
            const bool isInt = ours.kind == 'i';
            if (a == (isInt ? 2147483647.0 : 4294967295.0) && b == (isInt ? -2147483648.0 : 0.0))
                continue;
        }
        if (shown++ < 8)
            text += " [" + std::to_string(i) + "] " + std::to_string(a) + " against " + std::to_string(b);
    }
    return text;
}

class PixelWholeStack : public ::testing::TestWithParam<std::string> {};

TEST_P(PixelWholeStack, AgreesWithTheReferenceGl)
{
    const Records& reference = referenceRecords();
    ASSERT_GT(reference.size(), 1000u) << "the reference ran";
    const ProbeRun p = runProbe(GetParam());
    EXPECT_EQ(p.run.status, 0) << p.run.err;
    EXPECT_NE(p.report.find("\"protocol_errors\": []"), std::string::npos) << p.report.substr(0, 3000);
    const Records ours = byName(parsePixelReport(p.run.out));
    ASSERT_EQ(ours.size(), reference.size()) << p.run.out.substr(0, 2000);
    int failures = 0;
    for (const auto& [name, mine] : ours) {
        const Rule* rule = ruleFor(name);
        std::string refName = name;
        if (rule && rule->compare == Compare::Reference)
            refName = std::regex_replace(name, std::regex(rule->pattern), rule->other);
        const auto ref = reference.find(refName);
        if (ref == reference.end()) {
            ADD_FAILURE() << name << ": no reference record " << refName;
            continue;
        }
        const std::string why = difference(mine, ref->second, rule, reference);
        if (!why.empty() && failures++ < 100)
            ADD_FAILURE() << name << ":" << why;
    }
}

std::vector<std::string> builds() { return kxtest::targetsIn(KORVEX_TARGET_LIST); }

INSTANTIATE_TEST_SUITE_P(Builds, PixelWholeStack, ::testing::ValuesIn(builds()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return kxtest::testNameOf(i.param); });

}  // namespace
