// The fragment operations of the pixel paths on the whole simulated
// platform: the fragment probe, an unmodified GLX program, runs through
// korvex-run (host library, driver, kernel module, adapter) and on
// Debian's OSMesa as the reference GL, and every pixel it reads back must
// agree within the tolerances below.  The run also writes the window's
// front and back buffers as PNG pictures, which must hold what the probe
// read from them.
#include <gtest/gtest.h>

#include "support/korvex_run.h"

#include "pixel/probe/fragment_scenes.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The pixels of a PNG picture, RGB rows from the top; empty when it cannot
// be read.
std::vector<unsigned char> readPng(const std::string& path, unsigned& width, unsigned& height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    width = image.width;
    height = image.height;
    return pixels;
}

// How far a value of ours may lie from the reference's.
//  - Depths: the driver truncates a depth to 24 bits where the reference
//    rounds (one step), and reads them as integers from the top bits of
//    the 24 where the reference converts exactly: one unit of the smaller
//    types, 512 of the 32-bit ones (a step of 2^-24 of their range for
//    each).
//  - Depth images of signed bytes and shorts: GL 1.2 converts a signed
//    component c to (2c + 1) / (2^b - 1); Mesa, the reference, converts
//    it to c / (2^(b-1) - 1), as later GLs do.  The two differ by up to
//    1 / (2^b - 1); GL 1.2 decides.
//  - Colours and stencil values exactly.
double tolerance(const FragmentRecord& r)
{
    constexpr double depthStep = 2.0 / 16777215.0;
    auto named = [&](const char* prefix) { return r.name.rfind(prefix, 0) == 0; };
    if (r.name == "depth_image_byte")
        return 1.0 / 255 + depthStep;
    if (r.name == "depth_image_short")
        return 1.0 / 65535 + depthStep;
    if (r.kind == 'd' || r.name == "depth_read_float")
        return depthStep;
    if (named("depth_read_"))
        return named("depth_read_uint") || named("depth_read_int") ? 512.0 : 1.0;
    return 0.0;
}

// A record of the report by name, or null.
const FragmentRecord* record(const std::vector<FragmentRecord>& report, const std::string& name)
{
    for (const FragmentRecord& r : report)
        if (r.name == name)
            return &r;
    return nullptr;
}

// The picture against what the probe read from the same buffer (RGBA
// rows from the bottom).
void expectPicture(const std::string& path, const FragmentRecord* read)
{
    ASSERT_NE(read, nullptr);
    unsigned width = 0, height = 0;
    const std::vector<unsigned char> png = readPng(path, width, height);
    ASSERT_EQ(width, unsigned(kFragmentWidth)) << path;
    ASSERT_EQ(height, unsigned(kFragmentHeight)) << path;
    int wrong = 0;
    for (int y = 0; y < kFragmentHeight; ++y)
        for (int x = 0; x < kFragmentWidth; ++x)
            for (int k = 0; k < 3; ++k) {
                const double a = png[(size_t(kFragmentHeight - 1 - y) * kFragmentWidth + x) * 3 + k];
                const double b = read->values[(size_t(y) * kFragmentWidth + x) * 4 + k];
                wrong += a != b;
            }
    EXPECT_EQ(wrong, 0) << path << " against " << read->name;
}

TEST(FragmentWholeStack, PixelsAgreeWithTheReferenceGl)
{
    const std::vector<FragmentRecord> reference = parseFragmentReport(kxtest::runCaptured(FRAGMENT_OSMESA_PROBE).out);
    ASSERT_GT(reference.size(), 8u) << "the reference probe ran";
    char dir[] = "/tmp/korvex-fragment-probe-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string report = std::string(dir) + "/report.json", front = std::string(dir) + "/front.png",
                      back = std::string(dir) + "/back.png";
    const kxtest::RunResult run = kxtest::runCaptured(std::string(KORVEX_RUN) + " --quiet --report json " + report +
                                                      " --snapshot " + front + " -- " + FRAGMENT_GLX_PROBE);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(kxtest::slurp(report).find("\"protocol_errors\": []"), std::string::npos) << kxtest::slurp(report);
    const std::vector<FragmentRecord> ours = parseFragmentReport(run.out);
    ASSERT_EQ(ours.size(), reference.size()) << run.out.substr(0, 2000) << run.err;
    for (size_t r = 0; r < reference.size(); ++r) {
        const FragmentRecord &a = ours[r], &b = reference[r];
        SCOPED_TRACE(b.name + " " + b.kind);
        ASSERT_EQ(a.name, b.name);
        ASSERT_EQ(a.kind, b.kind);
        ASSERT_EQ(a.values.size(), b.values.size());
        const double limit = tolerance(b);
        std::string differences;
        int count = 0;
        for (size_t k = 0; k < b.values.size(); ++k)
            if (!(std::fabs(a.values[k] - b.values[k]) <= limit) && count++ < 12)
                differences += "value " + std::to_string(k) + ": " + std::to_string(a.values[k]) + " against " +
                               std::to_string(b.values[k]) + "\n";
        EXPECT_EQ(count, 0) << differences;
    }
    expectPicture(front, record(ours, "swap_front"));
    // The back buffer's picture: the same run once more.
    const kxtest::RunResult again = kxtest::runCaptured(std::string(KORVEX_RUN) + " --quiet --snapshot " + back +
                                                        " --snapshot-back -- " + FRAGMENT_GLX_PROBE);
    EXPECT_EQ(again.status, 0) << again.err;
    expectPicture(back, record(ours, "swap_back"));
    for (const std::string& f : {report, front, back})
        std::remove(f.c_str());
    rmdir(dir);
}

}  // namespace
