// The adapter's planes and fragment operations on a device in this
// process's memory: image writes, window fills, blits and reads against
// the scissor box, the write masks, the depth and stencil tests and the
// draw- and read-buffer selects, each case with the pixels GL's rules give.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "adapter/adapter.h"
#include "adapter/fragments.h"
#include "device/device.h"
#include "device/device_state.h"
#include "sim/memory_device.h"

namespace kxsim::test {
namespace {

constexpr uint32_t kCtx = 5;
constexpr int32_t kTop = 63;  // the 64-line window's bottom line is screen line 63

// Preset of every plane before a case: colour plane p holds
// kPlaneColor[p], depth 0x800000, stencil 5.
constexpr uint32_t kPlaneColor[kColorPlanes] = {0x10101010, 0x20202020, 0x30303030, 0x40404040};
constexpr uint32_t kDepth = 0x800000, kStencil = 5;
constexpr uint32_t kColor = 0xAABBCCDD;

// Words of the cases.
std::vector<uint32_t> reg(uint32_t r, uint32_t value) { return {0xE00000FFu | r << 16, value}; }
std::vector<uint32_t> control(uint32_t r, uint32_t value) { return {0x100000FFu | r << 16, value}; }
std::vector<uint32_t> operator+(std::vector<uint32_t> a, const std::vector<uint32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The scissor box of window pixels x0..x1, y0..y1, enabled.
std::vector<uint32_t> scissor(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return reg(0x0BC, 1) + std::vector<uint32_t>{0x80BE0003, uint32_t(x0) << 16 | (uint32_t(-y1) & 0xFFFF),
                                                 uint32_t(x1) << 16 | (uint32_t(-y0) & 0xFFFF)};
}
std::vector<uint32_t> depthTest(uint32_t function, bool write)
{
    return control(0x200, 0x100) + reg(0x021, function << 16) + control(0x280, write ? 0x1000 : 0);
}
std::vector<uint32_t> rasterAttributes(uint32_t depth, uint32_t color)
{
    return {0xC8B00001, 0x80008, depth, color};
}
// An image at window pixel (x, y), rows going up, of pixels of the format
// word's bits packed into whole words per row.  By default 32-bit pixels
// placed so that a host word 0xAARRGGBB is that colour.
std::vector<uint32_t> image(int32_t x, int32_t y, uint32_t width, const std::vector<uint32_t>& words,
                            uint32_t format = 0x3F20, uint32_t placement = 0xC7874707)
{
    const uint32_t pitch = width * (format & 0xFF) / 8, rows = uint32_t(words.size()) * 4 / pitch;
    std::vector<uint32_t> w = reg(0x040, format) + reg(0x042, placement);
    w.insert(w.end(), {0xB02000D0, pitch << 11, uint32_t(x) << 16 | (uint32_t(-y) & 0xFFFF),
                       width << 16 | (uint32_t(-int32_t(rows)) & 0xFFFF)});
    w.insert(w.end(), words.begin(), words.end());
    return w;
}
// A window fill of the colour planes, or of the depth and stencil planes.
std::vector<uint32_t> colorFill(uint32_t value)
{
    return reg(0x001, value) + std::vector<uint32_t>{0xE0070050, 0x01000000, 0x6510000A, 0, 0x07FF07FF};
}
std::vector<uint32_t> depthStencilFill(uint32_t value)
{
    return reg(0x001, value) + std::vector<uint32_t>{0xE0070040, 0x01000000, 0x6510000A, 0, 0x07FF07FF};
}
// Stencil only: no colour buffer, no depth writes, stencil writes on.
std::vector<uint32_t> stencilOnly(uint32_t mask)
{
    return reg(0x026, 0) + control(0x200, 0) + control(0x280, 0x10000) + reg(0x02C, mask << 24);
}
// A blit of width x rows window pixels from (sx, sy) to (dx, dy), rows
// counted up the window from the rectangles' bottom rows.
std::vector<uint32_t> blit(int32_t sx, int32_t sy, int32_t dx, int32_t dy, uint32_t width, uint32_t rows)
{
    const int32_t top = int32_t(rows) - 1;
    return {0xA00000E0, uint32_t(sx) << 16 | (uint32_t(-sy - top) & 0xFFFF),
            uint32_t(dx) << 16 | (uint32_t(-dy - top) & 0xFFFF), width << 16 | rows};
}

// Where an expected value lies.
enum class At { Plane0, Plane1, Plane2, Plane3, Depth, Stencil };
struct Expect {
    At at;
    int32_t x, y;  // window pixel
    uint32_t value;
};

struct FragmentCase {
    const char* name;
    std::vector<uint32_t> words;
    std::vector<Expect> expect;
    std::function<void(Device*)> preset = nullptr;  // after the planes' preset
};

class PlanesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = makeEngineDevice(kCtx);
        dev = device.dev;
        ASSERT_NE(dev, nullptr);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                for (uint32_t p = 0; p < kColorPlanes; ++p)
                    *colorPlanePixel(dev, p, x, y) = kPlaneColor[p];
                *depthPlanePixel(dev, x, y) = kDepth;
                *stencilPlanePixel(dev, x, y) = kStencil;
            }
        run(reg(0x0BB, kTop) + reg(0x0C0, 64u << 16 | 64));
    }
    void TearDown() override
    {
        adapterFinishStream(dev);
        const AdapterState* a = adapterState(dev);
        EXPECT_EQ(a->errorCount, 0u) << (a->errorCount ? a->errors[0].text : "");
        detachDevice(dev);
    }

public:
    // Runs words from a queue buffer, as the driver's command buffers do.
    void run(const std::vector<uint32_t>& ws)
    {
        uint32_t* at = reinterpret_cast<uint32_t*>(dev->base + device.queue.bus(0));
        std::memcpy(at, ws.data(), ws.size() * 4);
        const uint32_t bytes = uint32_t(ws.size() * 4);
        at[((bytes + 31) & ~31u) / 4] = 11;
        for (uint32_t w : {0x4217f000u | (bytes - 4), device.queue.bus(0)})
            adapterFifoWord(dev, w, kCtx);
    }
    uint32_t at(At where, int32_t x, int32_t y)
    {
        const int32_t sy = kTop - y;
        switch (where) {
        case At::Depth: return *depthPlanePixel(dev, x, sy);
        case At::Stencil: return *stencilPlanePixel(dev, x, sy);
        default: return *colorPlanePixel(dev, uint32_t(where), x, sy);
        }
    }

    MemoryDevice device;
    Device* dev = nullptr;
};

class Fragments : public PlanesTest, public ::testing::WithParamInterface<FragmentCase> {};

TEST_P(Fragments, LeaveThePlanesAsGlWould)
{
    const FragmentCase& c = GetParam();
    if (c.preset)
        c.preset(dev);
    run(c.words);
    for (const Expect& e : c.expect)
        EXPECT_EQ(at(e.at, e.x, e.y), e.value) << "plane " << int(e.at) << " at (" << e.x << ", " << e.y << ")";
}

void presetDepth(Device* dev, int32_t x, int32_t y, uint32_t depth) { *depthPlanePixel(dev, x, kTop - y) = depth; }
void presetStencil(Device* dev, int32_t x, int32_t y, uint32_t s) { *stencilPlanePixel(dev, x, kTop - y) = uint8_t(s); }

// The stencil register word: reference, value mask, function and the
// fail, depth-fail and depth-pass operations.
constexpr uint32_t stencilWord(uint32_t ref, uint32_t mask, uint32_t func, uint32_t fail, uint32_t zfail,
                               uint32_t zpass)
{
    return ref << 24 | mask << 16 | func << 12 | fail << 8 | zfail << 4 | zpass;
}
constexpr uint32_t kNever = 0, kLess = 1, kEqual = 2, kAlways = 7;
constexpr uint32_t kZero = 0, kKeep = 1, kReplace = 2, kIncr = 3, kDecrWrap = 7;

const std::vector<uint32_t> k2x2 = {kColor, kColor, kColor, kColor};
const std::vector<uint32_t> k4x4(16, kColor);

INSTANTIATE_TEST_SUITE_P(
    Cases, Fragments,
    ::testing::Values(
        // The scissor box.
        FragmentCase{"ScissorCutsAnImage",
                     scissor(1, 1, 2, 2) + image(0, 0, 4, k4x4),
                     {{At::Plane0, 1, 1, kColor}, {At::Plane0, 2, 2, kColor}, {At::Plane0, 0, 0, kPlaneColor[0]},
                      {At::Plane0, 3, 2, kPlaneColor[0]}, {At::Plane0, 1, 3, kPlaneColor[0]}}},
        FragmentCase{"ScissorCutsAColourFill",
                     scissor(2, 3, 2, 3) + colorFill(kColor),
                     {{At::Plane0, 2, 3, kColor}, {At::Plane0, 2, 2, kPlaneColor[0]},
                      {At::Plane0, 3, 3, kPlaneColor[0]}, {At::Plane0, 40, 40, kPlaneColor[0]}}},
        FragmentCase{"ScissorCutsADepthAndStencilFill",
                     scissor(0, 0, 0, 0) + control(0x200, 0) + control(0x280, 0x11000) + reg(0x02C, 0x0F000000) +
                         depthStencilFill(0x0A123456),
                     {{At::Depth, 0, 0, 0x123456}, {At::Stencil, 0, 0, 0xA}, {At::Depth, 1, 0, kDepth},
                      {At::Stencil, 0, 1, kStencil}, {At::Plane0, 0, 0, kPlaneColor[0]}}},
        FragmentCase{"ScissorOffLetsTheFillCoverTheWindow",
                     scissor(1, 1, 1, 1) + reg(0x0BC, 0) + colorFill(kColor),
                     {{At::Plane0, 0, 0, kColor}, {At::Plane0, 63, 63, kColor}}},
        // The colour write mask.
        FragmentCase{"ColourMaskKeepsMaskedLanesOfAnImage",
                     reg(0x02B, 0x00FF00FF) + image(0, 0, 2, k2x2),
                     {{At::Plane0, 1, 1, (kPlaneColor[0] & 0xFF00FF00) | (kColor & 0x00FF00FF)}}},
        FragmentCase{"ColourMaskKeepsMaskedLanesOfAFill",
                     reg(0x02B, 0xFF000000) + colorFill(kColor),
                     {{At::Plane0, 5, 5, (kPlaneColor[0] & 0x00FFFFFF) | (kColor & 0xFF000000)}}},
        // Draw-buffer selection: the back buffer lies in the pair not shown.
        FragmentCase{"BackBufferOfAWindowShowingTheFirstPair",
                     reg(0x026, 0x00001000) + image(0, 0, 2, k2x2),
                     {{At::Plane1, 0, 0, kColor}, {At::Plane0, 0, 0, kPlaneColor[0]}}},
        FragmentCase{"BackBufferOfAWindowShowingTheSecondPair",
                     reg(0x026, 0x10001000) + image(0, 0, 2, k2x2),
                     {{At::Plane0, 0, 0, kColor}, {At::Plane1, 0, 0, kPlaneColor[1]}}},
        FragmentCase{"FrontOfAWindowShowingTheSecondPair",
                     reg(0x026, 0x10100000) + colorFill(kColor),
                     {{At::Plane1, 0, 0, kColor}, {At::Plane0, 0, 0, kPlaneColor[0]}}},
        FragmentCase{"FrontAndBack",
                     reg(0x026, 0x00101000) + colorFill(kColor),
                     {{At::Plane0, 7, 7, kColor}, {At::Plane1, 7, 7, kColor}, {At::Plane2, 7, 7, kPlaneColor[2]}}},
        FragmentCase{"NoBuffer",
                     reg(0x026, 0) + image(0, 0, 2, k2x2) + colorFill(kColor),
                     {{At::Plane0, 0, 0, kPlaneColor[0]}, {At::Plane1, 0, 0, kPlaneColor[1]}}},
        FragmentCase{"MonoLeftAndRightAreOnePlane",
                     reg(0x026, 0x01000000) + image(0, 0, 2, k2x2),
                     {{At::Plane0, 0, 0, kColor}, {At::Plane2, 0, 0, kPlaneColor[2]}}},
        FragmentCase{"StereoRightBuffersAreTheirOwnPlanes",
                     reg(0x026, 0x20101000) + colorFill(kColor),
                     {{At::Plane2, 0, 0, kColor}, {At::Plane3, 0, 0, kColor}, {At::Plane0, 0, 0, kPlaneColor[0]},
                      {At::Plane1, 0, 0, kPlaneColor[1]}}},
        FragmentCase{"StereoBackRightOfTheSecondPairShown",
                     reg(0x026, 0x30001000) + colorFill(kColor),
                     {{At::Plane2, 0, 0, kColor}, {At::Plane3, 0, 0, kPlaneColor[3]}}},
        // The depth test: an image's fragments take the raster depth.
        FragmentCase{"DepthTestPassesNearerFragmentsAndWritesTheirDepth",
                     rasterAttributes(0x400000, 0) + depthTest(kLess, true) + image(0, 0, 2, {kColor, kColor}),
                     {{At::Plane0, 0, 0, kPlaneColor[0]}, {At::Depth, 0, 0, 0x200000}, {At::Plane0, 1, 0, kColor},
                      {At::Depth, 1, 0, 0x400000}},
                     [](Device* d) { presetDepth(d, 0, 0, 0x200000); }},
        FragmentCase{"DepthTestWithoutDepthWritesKeepsTheDepth",
                     rasterAttributes(0x400000, 0) + depthTest(kLess, false) + image(0, 0, 2, {kColor, kColor}),
                     {{At::Plane0, 0, 0, kPlaneColor[0]}, {At::Plane0, 1, 0, kColor}, {At::Depth, 1, 0, kDepth}},
                     [](Device* d) { presetDepth(d, 0, 0, 0x200000); }},
        FragmentCase{"DepthFunctionNeverDrawsNothing",
                     rasterAttributes(0x400000, 0) + depthTest(kNever, true) + image(0, 0, 2, k2x2),
                     {{At::Plane0, 0, 0, kPlaneColor[0]}, {At::Depth, 0, 0, kDepth}}},
        // Depth images: the pixels are depths, the fragments take the
        // raster colour; without the depth test no depth is written.
        FragmentCase{"DepthImageIsDepthTestedAndTakesTheRasterColour",
                     rasterAttributes(0, 0xFF112233) + depthTest(kLess, true) +
                         image(0, 0, 2, {0x40000000, 0xF0000000}, 0x10003F20, 0x00C78747),
                     {{At::Depth, 0, 0, 0x400000}, {At::Plane0, 0, 0, 0xFF112233}, {At::Depth, 1, 0, kDepth},
                      {At::Plane0, 1, 0, kPlaneColor[0]}}},
        FragmentCase{"DepthImageWithoutTheDepthTestWritesTheColourOnly",
                     rasterAttributes(0, 0xFF112233) + image(0, 0, 1, {0x40000000}, 0x10003F20, 0x00C78747),
                     {{At::Depth, 0, 0, kDepth}, {At::Plane0, 0, 0, 0xFF112233}}},
        FragmentCase{"DepthImageOfIntegersKeepsTheirTop24Bits",
                     rasterAttributes(0, 0) + depthTest(kAlways, true) +
                         image(0, 0, 1, {0x12345678}, 0x10003F20, 0x00C78747),
                     {{At::Depth, 0, 0, 0x123456}}},
        FragmentCase{"DepthImageOfBytesRepeatsThem",
                     rasterAttributes(0, 0) + depthTest(kAlways, true) +
                         image(0, 0, 4, {0x000000AB}, 0x10003F08, 0x00070707),
                     {{At::Depth, 0, 0, 0xABABAB}, {At::Depth, 1, 0, 0}}},
        // A depth plane of 16 bits keeps a depth's top 16 bits and tests at
        // that precision.
        FragmentCase{"SixteenBitDepthPlaneKeepsTheTopBits",
                     rasterAttributes(0, 0) + depthTest(kAlways, true) +
                         image(0, 0, 1, {0x12345678}, 0x10003F20, 0x00C78747),
                     {{At::Depth, 0, 0, 0x123412}},
                     [](Device* d) { kernelState(d)->knobs.depthBits = 16; }},
        FragmentCase{"SixteenBitDepthPlaneTestsAtItsPrecision",
                     rasterAttributes(0x1234FF, 0) + depthTest(kEqual, false) + image(0, 0, 1, {kColor}),
                     {{At::Plane0, 0, 0, kColor}},
                     [](Device* d) {
                         kernelState(d)->knobs.depthBits = 16;
                         presetDepth(d, 0, 0, 0x123412);
                     }},
        // Stencil images and fills write through the stencil write mask.
        FragmentCase{"StencilImageWritesItsValuesOnly",
                     stencilOnly(0xF) + image(0, 0, 4, {0x0B0B0B0B}, 0x3F08, 0x07070707),
                     {{At::Stencil, 0, 0, 0xB}, {At::Plane0, 0, 0, kPlaneColor[0]}, {At::Depth, 0, 0, kDepth}}},
        FragmentCase{"StencilImageKeepsTheMaskedBits",
                     stencilOnly(0x6) + image(0, 0, 4, {0x0B0B0B0B}, 0x3F08, 0x07070707),
                     {{At::Stencil, 0, 0, (kStencil & ~6u) | (0xB & 6u)}}},
        FragmentCase{"StencilFillOfMask2",
                     stencilOnly(0x2) + depthStencilFill(0x0A000000), {{At::Stencil, 3, 3, 0x7}}},
        FragmentCase{"StencilFillOfMask4",
                     stencilOnly(0x4) + depthStencilFill(0x0A000000), {{At::Stencil, 3, 3, 0x1}}},
        FragmentCase{"StencilFillOfMask8",
                     stencilOnly(0x8) + depthStencilFill(0x0A000000), {{At::Stencil, 3, 3, 0xD}}},
        FragmentCase{"DepthFillLeavesStencilAndColour",
                     control(0x200, 0) + control(0x280, 0x1000) + depthStencilFill(0x0A123456),
                     {{At::Depth, 9, 9, 0x123456}, {At::Stencil, 9, 9, kStencil}, {At::Plane0, 9, 9, kPlaneColor[0]}}},
        FragmentCase{"ColourFillLeavesDepthAndStencil",
                     control(0x280, 0x11000) + colorFill(0x0A123456),
                     {{At::Depth, 9, 9, kDepth}, {At::Stencil, 9, 9, kStencil}, {At::Plane0, 9, 9, 0x0A123456}}},
        // The stencil test and its operations.
        FragmentCase{"StencilTestPassIncrementsAndDraws",
                     control(0x200, 0x1000) + control(0x280, 0x10000) + reg(0x02C, 0x0F000000) +
                         reg(0x024, stencilWord(5, 0xF, kEqual, kZero, kKeep, kIncr)) + image(0, 0, 2, {kColor, kColor}),
                     {{At::Stencil, 0, 0, 6}, {At::Plane0, 0, 0, kColor}, {At::Stencil, 1, 0, 0},
                      {At::Plane0, 1, 0, kPlaneColor[0]}},
                     [](Device* d) { presetStencil(d, 1, 0, 4); }},
        FragmentCase{"StencilValueMaskAndWriteMask",
                     control(0x200, 0x1000) + control(0x280, 0x10000) + reg(0x02C, 0x0C000000) +
                         reg(0x024, stencilWord(0xD, 0x1, kEqual, kKeep, kKeep, kReplace)) + image(0, 0, 1, {kColor}),
                     {{At::Stencil, 0, 0, (kStencil & 3u) | (0xD & 0xCu)}, {At::Plane0, 0, 0, kColor}}},
        FragmentCase{"DepthFailOperationOfAStencilPass",
                     rasterAttributes(0x900000, 0) + depthTest(kLess, true) + control(0x200, 0x1100) +
                         control(0x280, 0x11000) + reg(0x02C, 0x0F000000) +
                         reg(0x024, stencilWord(0, 0, kAlways, kKeep, kDecrWrap, kIncr)) + image(0, 0, 1, {kColor}),
                     {{At::Stencil, 0, 0, 4}, {At::Plane0, 0, 0, kPlaneColor[0]}, {At::Depth, 0, 0, kDepth}}},
        // Blits: from the read buffer, through the fragment operations.
        FragmentCase{"ColourBlitFromTheBackToTheFront",
                     reg(0x02A, 3) + scissor(10, 10, 10, 10) + blit(0, 0, 10, 10, 2, 2),
                     {{At::Plane0, 10, 10, kPlaneColor[1]}, {At::Plane0, 11, 11, kPlaneColor[0]}}},
        FragmentCase{"OverlappingBlitCopiesTheSource",
                     reg(0x02A, 1) + image(0, 0, 3, {1, 2, 3}) + blit(0, 0, 1, 0, 3, 1),
                     {{At::Plane0, 0, 0, 1}, {At::Plane0, 1, 0, 1}, {At::Plane0, 2, 0, 2}, {At::Plane0, 3, 0, 3}}},
        FragmentCase{"DepthBlitCopiesDepthsInTheRasterColour",
                     rasterAttributes(0, 0xFF445566) + depthTest(kAlways, true) + reg(0x02A, 5) +
                         reg(0x040, 0x10000F00) + blit(0, 0, 4, 4, 1, 1),
                     {{At::Depth, 4, 4, 0x123456}, {At::Plane0, 4, 4, 0xFF445566}, {At::Stencil, 4, 4, kStencil}},
                     [](Device* d) { presetDepth(d, 0, 0, 0x123456); }},
        FragmentCase{"StencilBlitCopiesStencilValues",
                     stencilOnly(0xF) + reg(0x02A, 5) + reg(0x040, 0xF00) + blit(0, 0, 4, 4, 1, 1),
                     {{At::Stencil, 4, 4, 9}, {At::Depth, 4, 4, kDepth}, {At::Plane0, 4, 4, kPlaneColor[0]}},
                     [](Device* d) { presetStencil(d, 0, 0, 9); }},
        // Bitmaps: the 1 bits in the current colour, the 0 bits left.
        FragmentCase{"BitmapInsideTheScissorBox",
                     scissor(1, 0, 7, 0) + reg(0x001, kColor) + reg(0x040, 0x13F01) +
                         std::vector<uint32_t>{0xB02000D0, 4u << 11, 0, 8u << 16 | 0xFFFF, 0x000000C3},
                     {{At::Plane0, 0, 0, kPlaneColor[0]}, {At::Plane0, 1, 0, kColor}, {At::Plane0, 2, 0, kPlaneColor[0]},
                      {At::Plane0, 7, 0, kColor}}},
        // 4:2:2 pairs, chroma first (Cb Y0 Cr Y1) and luma first (Y0 Cb Y1 Cr).
        FragmentCase{"LumaChromaPairsChromaFirst",
                     image(0, 0, 2, {0xEB801080}, 0x40A710, 0xC7874707),
                     {{At::Plane0, 0, 0, 0xFF000000}, {At::Plane0, 1, 0, 0xFFFEFFFD}}},
        FragmentCase{"LumaChromaPairsLumaFirst",
                     image(0, 0, 2, {0x80EB8010}, 0x402710, 0xC7874707),
                     {{At::Plane0, 0, 0, 0xFF000000}, {At::Plane0, 1, 0, 0xFFFEFFFD}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads: the read buffer's pixels placed into host pixels by the read
// set-up the driver's read paths send.
struct ReadCase {
    const char* name;
    std::vector<uint32_t> words;  // the read set-up
    std::vector<uint8_t> host;    // the bytes of window pixel (0, 0)
};

class Reads : public PlanesTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(Reads, PlaceTheReadBuffersPixels)
{
    *colorPlanePixel(dev, 0, 0, kTop) = 0x01020304;
    *colorPlanePixel(dev, 1, 0, kTop) = 0x11223344;
    *depthPlanePixel(dev, 0, kTop) = 0x123456;
    *stencilPlanePixel(dev, 0, kTop) = 9;
    run(GetParam().words);
    const uint32_t bits = adapterState(dev)->regsE[0x040] & 0xFF;
    std::vector<uint8_t> row(bits / 8, 0xEE);
    const uint32_t fixed[3] = {bits << 8, 0, 1u << 16 | 0xFFFF};
    imageRead(dev, fixed, [&](uint32_t) { return row.data(); });
    EXPECT_EQ(row, GetParam().host);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Reads,
    ::testing::Values(
        ReadCase{"StencilAsBytes", reg(0x02A, 5) + reg(0x001, 0) + reg(0x040, 0x808) + reg(0x041, 0x234787C7), {9}},
        ReadCase{"StencilAsShorts", reg(0x02A, 5) + reg(0x001, 0) + reg(0x040, 0x810) + reg(0x041, 0x634787C7),
                 {9, 0}},
        ReadCase{"DepthAsIntegers", reg(0x02A, 5) + reg(0x001, 0) + reg(0x040, 0x3720) + reg(0x041, 0x07C78747),
                 {0, 0x56, 0x34, 0x12}},
        ReadCase{"DepthAsShorts", reg(0x02A, 5) + reg(0x001, 0) + reg(0x040, 0x3710) + reg(0x041, 0xC7470787),
                 {0x34, 0x12}},
        ReadCase{"DepthAsBytes", reg(0x02A, 5) + reg(0x001, 0) + reg(0x040, 0x3708) + reg(0x041, 0xC7074787), {0x12}},
        ReadCase{"BackBufferOfTheFirstPairShown", reg(0x02A, 3) + reg(0x040, 0x3F20) + reg(0x041, 0xC7074787),
                 {0x22, 0x33, 0x44, 0x11}},
        ReadCase{"BackBufferOfTheSecondPairShown",
                 reg(0x026, 0x10001000) + reg(0x02A, 3) + reg(0x040, 0x3F20) + reg(0x041, 0xC7074787),
                 {0x02, 0x03, 0x04, 0x01}},
        // The accumulation's read: host words R << 24 | G << 16 | B << 8 | A,
        // alpha from the current colour where the visual has no alpha planes.
        ReadCase{"FrontBufferAsWordsWithoutAlphaPlanes",
                 reg(0x02A, 1) + reg(0x001, 0xFFFFFFFF) + reg(0x040, 0x720) + reg(0x041, 0xC7074787),
                 {0xFF, 0x04, 0x03, 0x02}}),
    [](const auto& info) { return std::string(info.param.name); });

// The pixel zoom's loads into texture memory: pixels placed by a fresh
// pixel placement become RGBA texels; a load after the neutral placement
// (the pixel paths leave it after every load) keeps its bytes.
TEST_F(PlanesTest, TexelLoadOfImagePixelsPlacesThemAsTexels)
{
    const std::vector<uint32_t> load = {0xB062009E, 0, 0, 1u << 24, 6u << 11, 2u << 16 | 1, 0x44332211, 0x00006655};
    run(reg(0x042, 0x00074787) + reg(0x040, 0x3718) + load);
    const uint8_t* texels = textureMemoryAt(dev, 0, 8);
    ASSERT_NE(texels, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(texels, texels + 8),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0xFF, 0x44, 0x55, 0x66, 0xFF}));
    run(reg(0x042, 0x074787C7) + load);
    EXPECT_EQ(std::vector<uint8_t>(texels, texels + 6), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
}

}  // namespace
}  // namespace kxsim::test
