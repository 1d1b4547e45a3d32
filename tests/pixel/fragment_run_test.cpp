// The fragment operations of the pixel paths on the whole simulated
// platform: the fragment probe, an unmodified GLX program, runs through
// korvex-run (host library, driver, kernel module, adapter) and on
// Debian's OSMesa as the reference GL, and every pixel it reads back must
// agree: colours and stencil values exactly, depths within the 24-bit
// step (the driver truncates a raster position's depth to 24 bits, the
// reference rounds).  The run also writes the window's front and back
// buffers as PNG pictures, which must hold what the probe read from them.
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
        const double tolerance = b.kind == 'd' ? 2.0 / 16777215.0 : 0.0;
        std::string differences;
        int count = 0;
        for (size_t k = 0; k < b.values.size(); ++k)
            if (!(std::fabs(a.values[k] - b.values[k]) <= tolerance) && count++ < 12)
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
