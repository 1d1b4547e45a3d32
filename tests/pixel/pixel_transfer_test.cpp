// The flag word and zoom steps the pixel validation condenses from the
// state, and the zoomed size and phases of one image.
#include "pixel/pixel_fixture.h"

#include "pixel/pixel_maps.h"
#include "pixel/pixel_transfer.h"

#include <cmath>
#include <string>

using namespace pixeltest;

namespace {

// Checks the pixel state that validation derives before an image is drawn. Each test sets fields
// in a new context, calls ZarnValidatePixels and compares the flag words or zoom steps it leaves
// behind. The size cases then pass an image and a raster position to ZarnValidateZoomHW, which
// needs that validation to have run first. Table rows supply the inputs and the expected results.
struct FlagCase {
    const char* name;
    // Edits the context before validation; a plain function pointer suffices because the lambdas
    // in the table capture nothing.
    void (*set)(GLContext*);
    // Expected word without PT_RGBA_MODE, which the test body adds for every row.
    uint32_t flags;
};

// A new context: RGBA mode and the colour-matrix class 3 with an identity
// stack top, which is "not the YCbCr-to-RGB class".
constexpr uint32_t kN = PT_NOT_YCBCR_CLASS;

class TransferFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(TransferFlags, StateGivesExactlyItsBits)
{
    PixelFixture px;
    // Two dirty bits go in so the last check can show that validation clears the flag-word bit and
    // leaves the map bit pending.
    px.gc->pixel.pixelDirty = kDirtyFlagWord | kDirtyMapR;
    GetParam().set(px.gc);
    ZarnValidatePixels(px.gc);
    // Compares the whole word, so a stray extra bit fails just as a missing one does.
    EXPECT_EQ(px.gc->pixel.pixelTransferFlags, GetParam().flags | PT_RGBA_MODE);
    EXPECT_EQ(px.gc->pixel.pixelDirty, uint32_t(kDirtyMapR));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransferFlags,
    ::testing::Values(
        FlagCase{"Defaults", [](GLContext*) {}, kN},
        FlagCase{"ZoomMinus2Half",
                 [](GLContext* gc) {
                     gc->pixel.zoomX = -2.0f;
                     gc->pixel.zoomY = 0.5f;
                 },
                 0x1 | 0x4 | 0x20 | kN},
        FlagCase{"ZoomXZeroMinifies", [](GLContext* gc) { gc->pixel.zoomX = 0.0f; }, 0x8 | kN},
        FlagCase{"RedScale", [](GLContext* gc) { gc->pixel.colorScale[0] = 0.5f; }, 0x440 | kN},
        FlagCase{"PostMatrixGreenBias", [](GLContext* gc) { gc->pixel.postColorMatrixBias[1] = 0.1f; }, 0x480 | kN},
        FlagCase{"NanAlphaScale", [](GLContext* gc) { gc->pixel.colorScale[3] = std::nanf(""); }, 0x600 | kN},
        FlagCase{"IndexOffset", [](GLContext* gc) { gc->pixel.indexOffset = 1; }, 0x800 | kN},
        FlagCase{"DepthBias", [](GLContext* gc) { gc->pixel.depthBias = 0.25f; }, 0x1000 | kN},
        FlagCase{"Maps",
                 [](GLContext* gc) {
                     gc->pixel.mapColor = 1;
                     gc->pixel.mapStencil = 1;
                 },
                 0x6000 | kN},
        FlagCase{"StoreBits",
                 [](GLContext* gc) {
                     PixelStoreState& s = gc->pixel.pixelStore;
                     // All four switches are set together, so this row proves the four bits as a
                     // group, not which switch owns which bit.
                     s.unpackSwapBytes = s.packSwapBytes = s.unpackLsbFirst = s.packLsbFirst = 1;
                 },
                 0xF0000 | kN},
        FlagCase{"ColorMatrixOnStack", [](GLContext* gc) { gc->transform.colorMatrices[0].nonIdentity = 1; },
                 0x8000 | kN},
        // The named matrices replace the class-3 bit.
        FlagCase{"NamedYCbCrToRgb", [](GLContext* gc) { gc->transform.matrixModeIndex = 1; },
                 0x8000},
        FlagCase{"NamedRgbToYCbCr", [](GLContext* gc) { gc->transform.matrixModeIndex = 2; }, 0x8000 | kN}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TransferFlags, IndexModeAndColorTableFlags)
{
    PixelFixture px;
    px.gc->visual.rgbaMode = false;
    px.gc->pixel.colorTableBias[2] = 0.5f;
    px.gc->pixel.colorTableScale[3] = 2.0f;
    px.gc->pixel.colorScale[1] = 3.0f;  // not a colour-table bit
    ZarnValidatePixels(px.gc);
    EXPECT_EQ(px.gc->pixel.pixelTransferFlags & PT_RGBA_MODE, 0u);
    // Blue bias gives 0x100, alpha scale 0x200, and 0x400 accompanies any such change: 0x700 in
    // total. The green colorScale would have added 0x80.
    EXPECT_EQ(px.gc->pixel.colorTableTransferFlags, 0x700u);
}

TEST(TransferFlags, ZoomSteps)
{
    struct Case {
        float zoom;
        uint16_t step;
    };
    // A step is a fraction of 0x8000: divided by the zoom's magnitude when magnifying, multiplied
    // by it when minifying, then truncated. So 3 gives 32768 / 3 = 10922, 0.25 gives 8192, and 2,
    // -2 and 0.5 share 16384; the step alone tells neither direction nor sign.
    for (Case c : {Case{1.0f, 0x8000}, {2.0f, 16384}, {-2.0f, 16384}, {0.5f, 16384}, {3.0f, 10922}, {0.0f, 0},
                   {0.25f, 8192}}) {
        // A new context for each zoom keeps state from the previous value out of the result.
        PixelFixture px;
        px.gc->pixel.zoomX = c.zoom;
        px.gc->pixel.zoomY = c.zoom;
        ZarnValidatePixels(px.gc);
        EXPECT_EQ(px.gc->pixel.zoomStepX, c.step) << c.zoom;
        EXPECT_EQ(px.gc->pixel.zoomStepY, c.step) << c.zoom;
    }
}

struct ZoomCase {
    const char* name;
    float zoomX, zoomY;
    int width, height;
    float x, y;
    // Phases use the units of the zoom steps, where 0x8000 is one whole pixel.
    uint32_t zoomedWidth, zoomedHeight, phaseX, phaseY;
};

class ZoomSize : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(ZoomSize, SizeAndPhases)
{
    const ZoomCase& c = GetParam();
    PixelFixture px;
    px.gc->pixel.zoomX = c.zoomX;
    px.gc->pixel.zoomY = c.zoomY;
    ZarnValidatePixels(px.gc);
    ZarnValidateZoomHW(px.gc, c.width, c.height, c.x, c.y);
    const PixelMapState& pm = px.gc->pixelMaps;
    // Sizes ignore the zoom's sign, and a half rounds up: 51 rows at 0.5 make 25.5, stored as 26.
    EXPECT_EQ(pm.zoomedWidth, c.zoomedWidth);
    EXPECT_EQ(pm.zoomedHeight, c.zoomedHeight);
    // At zoom 2 a corner position gives 511/1024 * 16384 = 8176; at 0.5 the rest is 513/1024 *
    // 32768 = 16416. For x = 10.25 at zoom -2, -10.25 + 511/1024 has the fraction 255/1024, giving
    // 4080. A minified remainder of a full pixel, 32768, becomes 0.
    EXPECT_EQ(pm.zoomPhaseX, c.phaseX);
    EXPECT_EQ(pm.zoomPhaseY, c.phaseY);
}

// A raster position on a pixel corner lies 511/1024 into its pixel: the
// magnified phase is that fraction of a source pixel, the minified one the
// rest of the destination pixel.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZoomSize,
    ::testing::Values(ZoomCase{"TwoByTwo", 2.0f, 2.0f, 100, 50, 10.0f, 20.0f, 200, 100, 8176, 8176},
                      ZoomCase{"Half", 0.5f, 0.5f, 100, 51, 10.0f, 20.0f, 50, 26, 16416, 16416},
                      ZoomCase{"OneIsUnchanged", 1.0f, 1.0f, 7, 3, 0.0f, 0.0f, 7, 3, 16416, 16416},
                      ZoomCase{"FullPhaseMinifyResetsToZero", 0.5f, 1.0f, 8, 2, 0.5009765625f, 0.0f, 4, 2, 0, 16416},
                      ZoomCase{"ThreeTimes", 3.0f, 1.5f, 5, 4, 0.0f, 0.0f, 15, 6, 5450, 10901},
                      ZoomCase{"ZeroDrawsNothing", 0.0f, 0.0f, 5, 4, 0.0f, 0.0f, 0, 0, 16416, 16416},
                      ZoomCase{"MirroredXUsesTheNegatedPosition", -2.0f, 1.0f, 4, 1, 10.25f, 0.0f, 8, 1, 4080, 16416}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
