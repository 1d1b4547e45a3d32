// Raster operations and the point, line and polygon state on the simulated
// device: the words each render-form setter sends, the group its record
// form marks, the stored values and the errors (the runner of these cases
// also runs the lighting cases of light_test.cpp); the draw-buffer entries per
// visual, the clear values, hints, glRect through the vertex table and the
// queries that decode the adapter's codes.
#include <gtest/gtest.h>

#include "state_fixture.h"

#include "proc_functions.h"

#include "state/fog.h"
#include "state/get.h"
#include "state/primitive_state.h"
#include "state/raster_ops.h"
#include "support/context_fixture.h"
#include "support/window_drawable.h"
#include "swgeom/swgeom.h"

#include <cstring>
#include <functional>
#include <limits>

namespace {

using namespace statetest;

// Each setter meets this value with its own rule: a blend colour of NaN becomes 0xFF, since its
// bit pattern lies above that of 1.0, a point size or line width becomes 1, a polygon offset
// factor becomes 0, and a fog density is refused.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// For rows whose starting state is the context just as it was made.
void none(GLContext*) {}
// Returns a setup that ORs the bits straight into the enable word, so a row can start with
// blending or culling on without going through an enable call. Bits already set stay set.
auto raster(uint32_t bits)
{
    return [bits](GLContext* gc) { gc->enable.rasterEnables |= bits; };
}
// With four planes, StencilFunc's reference 300 must come out as 15: it is clamped to the plane
// maximum, not masked, which would give 300 & 15 = 12. The mask 0xFF is cut down to 0x0F.
void fourStencilBits(GLContext* gc) { gc->visual.stencilMaxValue = 0xF; }
// All three settings are needed together for culling front faces to take the special path checked
// in CullFaceEntersAndLeavesTheFrontCullSet. The fields are written directly, so the driver has
// not yet reacted to them when the first setter runs.
void twoSidedLighting(GLContext* gc)
{
    gc->enable.lightEnables |= kLightLighting;
    gc->light.lightModelTwoSide = 1;
    gc->enable.rasterEnables |= kRasterCullFace;
}

// The visuals differ from this default only in the members they name. Which one a row uses decides
// whether a colour or an index call sends words: ColorMask on an index visual and IndexMask on an
// RGBA one send none, yet still mark their group.
const VisualSetup kRgba{};
const VisualSetup kIndex{.rgba = false};
const VisualSetup kOverlayIndex{.rgba = false, .overlay = 1};
const VisualSetup kSingle{.doubleBuffer = false};

// For setters that must send the sync pair ahead of their own words. Rows that use it fail if the
// pair is missing or comes after the state words.
std::vector<uint32_t> sync(std::vector<uint32_t> words) { return syncPair() + words; }

// The error expected of rows whose call is accepted.
constexpr GLenum kOk = GL_NO_ERROR;

// Covers in-range and out-of-range components at once. The expected word 0xFFFF8000 holds red
// 0xFF, green 0x80 and blue 0 (from -2); its top byte is 0xFF although alpha is 0.3, so the alpha
// given does not reach the adapter.
constexpr GLfloat kFogColor[4] = {1.0f, 0.5f, -2.0f, 0.3f};
// (2c + 1) / 4294965000: just above 1, below 0, just above one half, below 0.
constexpr GLint kFogColorInts[4] = {0x7FFFFFFF, -1, 0x40000000, INT32_MIN};

// Each row gives a name, visual, setup, call, the words of the render form, the group marked by
// the record form, and the error. No words with a group set means the value is stored but not sent
// now. The numbers show the conversions: LineStipple(3, 0x1234) sends the pattern bit-reversed as
// 0x2C48 in the upper half and the factor less one, 2. PolygonOffset's factor goes in sixteenths,
// rounded down: -1.03125 x 16 = -16.5 gives -17, while 100 is limited to 1008, which is 63 x 16.
const SetterCase kSetterCases[] = {
    // Alpha test: the reference clamped by its bit pattern.
    {"AlphaFuncNegativeReference", kRgba, none, BOTH(AlphaFunc(gc, GL_LESS, -0.5f)),
     {0xE0210004, 0x100, 0xE02200C0, 0}, kGroupColorBuffer, kOk},
    {"AlphaFuncReferenceAboveOne", kRgba, none, BOTH(AlphaFunc(gc, GL_GREATER, 2.0f)),
     {0xE0210004, 0x400, 0xE02200C0, 0xFF000000}, kGroupColorBuffer, kOk},
    {"AlphaFuncBadFunction", kRgba, none, BOTH(AlphaFunc(gc, GL_ALWAYS + 1, 0.5f)), {}, 0, GL_INVALID_ENUM},
    // Blend factors: each role has its own set.
    {"BlendFunc", kRgba, none, BOTH(BlendFunc(gc, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)), {0xE037001B, 0x00045045},
     kGroupColorBuffer, kOk},
    {"BlendFuncSourceColorAsSource", kRgba, none, BOTH(BlendFunc(gc, GL_SRC_COLOR, GL_ONE)), {}, 0, GL_INVALID_ENUM},
    {"BlendFuncSaturateAsDestination", kRgba, none, BOTH(BlendFunc(gc, GL_ONE, GL_SRC_ALPHA_SATURATE)), {}, 0,
     GL_INVALID_ENUM},
    {"BlendFuncSeparate", kRgba, none,
     BOTH(BlendFuncSeparate(gc, GL_ONE, GL_ZERO, GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_COLOR)),
     {0xE037001B, 0x000DC010}, kGroupColorBuffer, kOk},
    {"BlendFuncSeparateBadAlpha", kRgba, none, BOTH(BlendFuncSeparate(gc, GL_ONE, GL_ZERO, GL_ONE, GL_DST_COLOR)), {},
     0, GL_INVALID_ENUM},
    // Blend equation: the fragment enable follows only while blending.
    {"BlendEquationLogicOpBlendOff", kRgba, none, [](GLContext* gc, bool render) { (render ? rout_BlendEquation_rgb : out_BlendEquation)(gc, GL_LOGIC_OP); }, {}, kGroupColorBuffer, kOk},
    {"BlendEquationMinBlendOff", kRgba, none, [](GLContext* gc, bool render) { (render ? rout_BlendEquation_rgb : out_BlendEquation)(gc, GL_MIN); }, {0xE0370024, 0x00400400},
     kGroupColorBuffer, kOk},
    {"BlendEquationMaxBlendOn", kRgba, raster(kRasterBlend), [](GLContext* gc, bool render) { (render ? rout_BlendEquation_rgb : out_BlendEquation)(gc, GL_MAX); },
     {0xE0370024, 0x00300300, 0xEF6100FF, 0, 0xEF6000FF, 0x87, 0xE0200041, 0x01000000}, kGroupColorBuffer, kOk},
    {"BlendEquationLogicOpBlendOn", kRgba, raster(kRasterBlend), [](GLContext* gc, bool render) { (render ? rout_BlendEquation_rgb : out_BlendEquation)(gc, GL_LOGIC_OP); },
     sync({0xE0200041, 1}), kGroupColorBuffer, kOk},
    {"BlendEquationUnderColorLogicOp", kRgba, raster(kRasterBlend | kRasterColorLogicOp),
     [](GLContext* gc, bool render) { (render ? rout_BlendEquation_rgb : out_BlendEquation)(gc, GL_FUNC_SUBTRACT); }, {0xE0370024, 0x00100100}, kGroupColorBuffer, kOk},
    {"BlendEquationBad", kRgba, none, [](GLContext* gc, bool render) { (render ? rout_BlendEquation_rgb : out_BlendEquation)(gc, GL_ADD); }, {}, 0, GL_INVALID_ENUM},
    // Blend colour: clamped by pattern, bytes rounded to nearest even.
    {"BlendColor", kRgba, none, BOTH(BlendColor(gc, 1, 0.5f, 0, 1)), {0xE00200FF, 0xFFFF8000}, kGroupColorBuffer, kOk},
    {"BlendColorClamped", kRgba, none, BOTH(BlendColor(gc, -1, kNaN, 2, 0.25f)), {0xE00200FF, 0x4000FFFF},
     kGroupColorBuffer, kOk},
    {"LogicOpXor", kRgba, none, BOTH(LogicOp(gc, GL_XOR)), {0xE03700C0, 0x66000000}, kGroupColorBuffer, kOk},
    {"LogicOpBad", kRgba, none, BOTH(LogicOp(gc, GL_SET + 1)), {}, 0, GL_INVALID_ENUM},
    // Stencil: reference and mask limited to the visual's planes.
    {"StencilFuncFourBits", kRgba, fourStencilBits, BOTH(StencilFunc(gc, GL_EQUAL, 300, 0xFF)),
     {0xE02400FF, 0x0F0F2111}, kGroupStencilBuffer, kOk},
    {"StencilFuncNegativeReference", kRgba, none, BOTH(StencilFunc(gc, GL_NOTEQUAL, -5, 0xFFFFFFFF)),
     {0xE02400FF, 0x00FF5111}, kGroupStencilBuffer, kOk},
    {"StencilFuncBad", kRgba, none, BOTH(StencilFunc(gc, GL_NEVER - 1, 0, 0)), {}, 0, GL_INVALID_ENUM},
    {"StencilOp", kRgba, none, BOTH(StencilOp(gc, GL_ZERO, GL_INCR_WRAP, GL_INVERT)), {0xE02400FF, 0x00FF7065},
     kGroupStencilBuffer, kOk},
    {"StencilOpBad", kRgba, none, BOTH(StencilOp(gc, GL_KEEP, GL_KEEP, GL_ADD)), {}, 0, GL_INVALID_ENUM},
    {"StencilMask", kRgba, none, BOTH(StencilMask(gc, 0x1234)), sync({0xE02C00C0, 0x34000000}), kGroupStencilBuffer,
     kOk},
    // Depth.
    {"DepthFunc", kRgba, none, BOTH(DepthFunc(gc, GL_GEQUAL)), sync({0xE0210010, 0x60000}), kGroupDepthBuffer, kOk},
    {"DepthFuncBad", kRgba, none, BOTH(DepthFunc(gc, GL_ALWAYS + 1)), {}, 0, GL_INVALID_ENUM},
    {"DepthMaskTestOff", kRgba, none, BOTH(DepthMask(gc, GL_FALSE)), {}, kGroupDepthBuffer, kOk},
    {"DepthMaskTestOn", kRgba, raster(kRasterDepthTest), BOTH(DepthMask(gc, GL_FALSE)), {0x12800008, 0},
     kGroupDepthBuffer, kOk},
    // Write masks: each on its visual only, through the draw buffer's plane mask.
    {"ColorMask", kRgba, none, BOTH(ColorMask(gc, 1, 0, 1, 0)), sync({0xE02B00FF, 0x00FF00FF}), kGroupColorBuffer, kOk},
    {"ColorMaskIndexVisual", kIndex, none, BOTH(ColorMask(gc, 1, 0, 1, 0)), {}, kGroupColorBuffer, kOk},
    {"IndexMaskRgbaVisual", kRgba, none, BOTH(IndexMask(gc, 0x0F)), {}, kGroupColorBuffer, kOk},
    {"IndexMask", kIndex, none, BOTH(IndexMask(gc, 0x10F)), sync({0xE02B003F, 0x00FF0F0F}), kGroupColorBuffer, kOk},
    {"IndexMaskOverlay", kOverlayIndex, none, BOTH(IndexMask(gc, 0x0F)), sync({0xE02D00C0, 0x0F000000}),
     kGroupColorBuffer, kOk},
    // Draw buffers by visual.
    {"DrawBufferFront", kRgba, none, BOTH(DrawBuffer(gc, GL_FRONT)),
     {0xE0260078, 0x00100000, 0xE0270000, 0x01000000, 0xEF6100FF, 0, 0xEF6000FF, 0x87, 0xE02B00FF, 0xFFFFFFFF},
     kGroupColorBuffer, kOk},
    {"DrawBufferNoneMasksEverything", kRgba, none, BOTH(DrawBuffer(gc, GL_NONE)),
     {0xE0260078, 0x00100000, 0xE0270000, 0, 0xEF6100FF, 0, 0xEF6000FF, 0x87, 0xE02B00FF, 0}, kGroupColorBuffer, kOk},
    {"DrawBufferIndexOverlay", kOverlayIndex, none, BOTH(DrawBuffer(gc, GL_FRONT_AND_BACK)),
     {0xE0260000, 0x00101000, 0xE0270060, 0x01100000, 0xEF6100FF, 0, 0xEF6000FF, 0x87, 0xE02D00C0, 0xFF000000},
     kGroupColorBuffer, kOk},
    {"DrawBufferBackSingle", kSingle, none, BOTH(DrawBuffer(gc, GL_BACK)), {}, 0, GL_INVALID_OPERATION},
    {"DrawBufferAux", kRgba, none, BOTH(DrawBuffer(gc, GL_AUX0)), {}, 0, GL_INVALID_OPERATION},
    {"DrawBufferPastAux", kRgba, none, BOTH(DrawBuffer(gc, GL_AUX3 + 1)), {}, 0, GL_INVALID_ENUM},
    {"DrawBufferBelowFront", kRgba, none, BOTH(DrawBuffer(gc, GL_FRONT_LEFT - 1)), {}, 0, GL_INVALID_ENUM},

    // Fog: the record path marks its group also when the call fails.
    {"FogColor", kRgba, none, BOTH(Fogfv(gc, GL_FOG_COLOR, kFogColor)), {0xE03600FF, 0xFFFF8000}, kGroupFog, kOk},
    {"FogColorIntegers", kRgba, none, BOTH(Fogiv(gc, GL_FOG_COLOR, kFogColorInts)), {0xE03600FF, 0xFFFF0080},
     kGroupFog, kOk},
    {"FogColorIndexVisual", kIndex, none, BOTH(Fogfv(gc, GL_FOG_COLOR, kFogColor)), {}, kGroupFog, kOk},
    {"FogColorScalar", kRgba, none, BOTH(Fogf(gc, GL_FOG_COLOR, 1.0f)), {}, kGroupFog, GL_INVALID_ENUM},
    {"FogIndex", kIndex, none, BOTH(Fogf(gc, GL_FOG_INDEX, 3.0f)), {0xE03600FF, 0x300}, kGroupFog, kOk},
    {"FogIndexRgbaVisual", kRgba, none, BOTH(Fogi(gc, GL_FOG_INDEX, 3)), {}, kGroupFog, kOk},
    {"FogModeTruncated", kRgba, none, BOTH(Fogf(gc, GL_FOG_MODE, 2049.7f)), {0x25000001, 3}, kGroupFog, kOk},
    {"FogModeLinear", kRgba, none, BOTH(Fogi(gc, GL_FOG_MODE, GL_LINEAR)), {0x25000001, 1}, kGroupFog, kOk},
    {"FogModeHuge", kRgba, none, BOTH(Fogf(gc, GL_FOG_MODE, 1e10f)), {}, kGroupFog, GL_INVALID_ENUM},
    {"FogDensityZero", kRgba, none, BOTH(Fogf(gc, GL_FOG_DENSITY, 0.0f)), {0x251000FF, 0}, kGroupFog, kOk},
    {"FogDensityNegative", kRgba, none, BOTH(Fogf(gc, GL_FOG_DENSITY, -0.1f)), {}, kGroupFog, GL_INVALID_VALUE},
    {"FogDensityNaN", kRgba, none, BOTH(Fogf(gc, GL_FOG_DENSITY, kNaN)), {}, kGroupFog, GL_INVALID_VALUE},
    {"FogDensityNegativeInteger", kRgba, none, BOTH(Fogi(gc, GL_FOG_DENSITY, -1)), {}, kGroupFog, GL_INVALID_VALUE},
    {"FogStartInteger", kRgba, none, BOTH(Fogi(gc, GL_FOG_START, -3)), {0x252000FF, f(-3.0f)}, kGroupFog, kOk},
    {"FogEnd", kRgba, none, BOTH(Fogf(gc, GL_FOG_END, 7.5f)), {0x253000FF, f(7.5f)}, kGroupFog, kOk},
    {"FogCoordinateSource", kRgba, none, BOTH(Fogi(gc, GL_FOG_COORDINATE_SOURCE_EXT, GL_FOG_COORDINATE_EXT)),
     {0x21200001, 0}, kGroupFog, kOk},
    {"FogCoordinateSourceBad", kRgba, none, BOTH(Fogi(gc, GL_FOG_COORDINATE_SOURCE_EXT, GL_FOG_COORDINATE_EXT + 7)),
     {}, kGroupFog, GL_INVALID_ENUM},
    {"FogBadPname", kRgba, none, BOTH(Fogf(gc, GL_FOG_HINT, 1.0f)), {}, kGroupFog, GL_INVALID_ENUM},

    // Points.
    {"PointSizeZero", kRgba, none, BOTH(PointSize(gc, 0.0f)), {}, 0, GL_INVALID_VALUE},
    {"PointSizeBelowHalf", kRgba, none, BOTH(PointSize(gc, 0.3f)), {0xE0040007, 0}, kGroupPoint, kOk},
    {"PointSizeLarge", kRgba, none, BOTH(PointSize(gc, 100.0f)), {0xE0040007, 0x1F0}, kGroupPoint, kOk},
    {"PointSizeInfinite", kRgba, none, BOTH(PointSize(gc, std::numeric_limits<float>::infinity())),
     {0xE0040007, 0x1F0}, kGroupPoint, kOk},
    {"PointSizeNaN", kRgba, none, BOTH(PointSize(gc, kNaN)), {0xE0040007, 0x10}, kGroupPoint, kOk},
    {"PointSizeSmooth", kRgba, raster(kRasterPointSmooth), BOTH(PointSize(gc, 7.0f)), {0xE0040007, 0x10}, kGroupPoint,
     kOk},
    // Lines.
    {"LineWidthOne", kRgba, none, BOTH(LineWidth(gc, 1.0f)), {0xE018000F, 0x1010, 0xE005000F, 1}, kGroupLine, kOk},
    {"LineWidthThree", kRgba, none, BOTH(LineWidth(gc, 3.0f)), {0xE018000F, 0x1008, 0xE005000F, 3}, kGroupLine, kOk},
    {"LineWidthHuge", kRgba, none, BOTH(LineWidth(gc, 1000.0f)), {0xE018000F, 0x1F01, 0xE005000F, 256}, kGroupLine,
     kOk},
    {"LineWidthHugeSmooth", kRgba, raster(kRasterLineSmooth), BOTH(LineWidth(gc, 1e30f)),
     {0xE018000F, 0x1F01, 0xE005000F, 257}, kGroupLine, kOk},
    {"LineWidthNaN", kRgba, none, BOTH(LineWidth(gc, kNaN)), {0xE018000F, 0x1010, 0xE005000F, 1}, kGroupLine, kOk},
    {"LineWidthNegative", kRgba, none, BOTH(LineWidth(gc, -1.0f)), {}, 0, GL_INVALID_VALUE},
    {"LineStippleFactorBelowOne", kRgba, none, BOTH(LineStipple(gc, 0, 0x00FF)),
     {0xE05000FF, 0xFF000000, 0xE0590003, 0, 0xE05A0003, 0}, kGroupLine, kOk},
    {"LineStippleFactorAbove256", kRgba, none, BOTH(LineStipple(gc, 1000, 0x8001)),
     {0xE05000FF, 0x80010000, 0xE0590003, 255, 0xE05A0003, 255}, kGroupLine, kOk},
    {"LineStippleReversed", kRgba, none, BOTH(LineStipple(gc, 3, 0x1234)),
     {0xE05000FF, 0x2C480000, 0xE0590003, 2, 0xE05A0003, 2}, kGroupLine, kOk},
    // Polygons.
    {"CullFaceCullingOff", kRgba, none, BOTH(CullFace(gc, GL_FRONT)), {}, kGroupPolygon, kOk},
    {"CullFaceFront", kRgba, raster(kRasterCullFace), BOTH(CullFace(gc, GL_FRONT)), {0xE0060005, 0xC}, kGroupPolygon,
     kOk},
    {"CullFaceBad", kRgba, none, BOTH(CullFace(gc, GL_LEFT)), {}, 0, GL_INVALID_ENUM},
    {"CullFaceFrontTwoSidedSphereMap", kRgba,
     [](GLContext* gc) {
         // Same lighting and culling state as in CullFaceEntersAndLeavesTheFrontCullSet, where
         // culling front faces sends 0x3.
         twoSidedLighting(gc);
         // Sphere-map coordinates make the difference: the word keeps the ordinary front-culling
         // code 0xC, with 0x100 added, instead of the swapped code 0x3.
         gc->texture.sphereMapCoords = 1;
     },
     BOTH(CullFace(gc, GL_FRONT)), {0xE0060005, 0x10C}, kGroupPolygon, kOk},
    {"FrontFaceCw", kRgba, none, BOTH(FrontFace(gc, GL_CW)), {0xE0060002, 0x10}, kGroupPolygon, kOk},
    {"FrontFaceBad", kRgba, none, BOTH(FrontFace(gc, GL_FRONT)), {}, 0, GL_INVALID_ENUM},
    {"PolygonModeBothLine", kRgba, none, BOTH(PolygonMode(gc, GL_FRONT_AND_BACK, GL_LINE)), {0xE0060001, 0x5},
     kGroupPolygon, kOk},
    {"PolygonModeBothLineCulling", kRgba, raster(kRasterCullFace), BOTH(PolygonMode(gc, GL_FRONT_AND_BACK, GL_LINE)),
     {0xE0060001, 0x7}, kGroupPolygon, kOk},
    {"PolygonModeFrontPoint", kRgba, none, BOTH(PolygonMode(gc, GL_FRONT, GL_POINT)), {0xE0060001, 0x8}, kGroupPolygon,
     kOk},
    {"PolygonModeBadFace", kRgba, none, BOTH(PolygonMode(gc, GL_LEFT, GL_LINE)), {}, 0, GL_INVALID_ENUM},
    {"PolygonModeBadMode", kRgba, none, BOTH(PolygonMode(gc, GL_BACK, GL_FILL + 1)), {}, 0, GL_INVALID_ENUM},
    // Offsets: one depth unit in 24 bits is 1/16777215.
    {"PolygonOffsetClamped", kRgba, none, BOTH(PolygonOffset(gc, 100.0f, 1.0f)), {0xE00B00FF, 1008, 0xE00A00FF, 1},
     kGroupPolygon, kOk},
    {"PolygonOffsetNegative", kRgba, none, BOTH(PolygonOffset(gc, -1.03125f, -2.75f)),
     {0xE00B00FF, uint32_t(-17), 0xE00A00FF, uint32_t(-3)}, kGroupPolygon, kOk},
    {"PolygonOffsetUnitsBeyond32Bits", kRgba, none, BOTH(PolygonOffset(gc, kNaN, 1e30f)),
     {0xE00B00FF, 0, 0xE00A00FF, 0x7FFFFFFF}, kGroupPolygon, kOk},
};

// The render form must finish its work at once: the exact words go out, and no group is left dirty
// for a later validation. That holds for refused calls too, including the fog rows whose group
// applies only to the record form.
TEST_P(Setters, RenderWordsAndErrors)
{
    const SetterCase& c = GetParam();
    prepare(c);
    c.call(gc, true);
    EXPECT_EQ(sent(), namedWords(c.words));
    EXPECT_EQ(out_GetError(gc), c.error);
    EXPECT_EQ(gc->attrib.attributeDirty, 0u);
    // The row's own look at the stored values, run after the error has been read so that an error
    // raised by the setter is not mistaken for one of its own.
    c.after(gc);
}

// The same rows through the record form. The whole dirty mask is compared, so marking a group too
// many fails just like missing one, and a refused call outside the fog rows must leave the mask at
// zero.
TEST_P(Setters, RecordMarksTheGroupThatSendsTheSameState)
{
    const SetterCase& c = GetParam();
    prepare(c);
    c.call(gc, false);
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{});
    EXPECT_EQ(out_GetError(gc), c.error);
    EXPECT_EQ(gc->attrib.attributeDirty, c.group);
    c.after(gc);
}

// Between glBegin and glEnd both forms must refuse before they look at their arguments: rows with
// bad enums or values run here too, and still have to answer GL_INVALID_OPERATION.
TEST_P(Setters, InsideBeginEndNothingHappens)
{
    const SetterCase& c = GetParam();
    prepare(c);
    RasterState before;
    // Byte copies taken after the row's setup, so the setup's own changes do not count. memcpy
    // carries the padding along, which the memcmp below relies on.
    std::memcpy(&before, &gc->raster, sizeof before);
    FogState fogBefore;
    std::memcpy(&fogBefore, &gc->fog, sizeof fogBefore);
    LightState lightBefore;
    std::memcpy(&lightBefore, &gc->light, sizeof lightBefore);
    // Stands in for an open glBegin without drawing anything; -1 is the value for being outside a
    // pair.
    gc->beginEnd.beginMode = GL_TRIANGLES;
    c.call(gc, true);
    c.call(gc, false);
    // Has to be restored before the error is read, because glGetError is itself an error inside a
    // begin/end pair.
    gc->beginEnd.beginMode = -1;
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{});
    // One read covers both calls, as GL keeps the first error until it is fetched.
    EXPECT_EQ(out_GetError(gc), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(std::memcmp(&before, &gc->raster, sizeof before), 0);
    EXPECT_EQ(std::memcmp(&fogBefore, &gc->fog, sizeof fogBefore), 0);
    EXPECT_EQ(std::memcmp(&lightBefore, &gc->light, sizeof lightBefore), 0);
    EXPECT_EQ(gc->attrib.attributeDirty, 0u);
}

// The row's name becomes part of the test's name, so a new row needs a unique one made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Sim, Setters, ::testing::ValuesIn(kSetterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The count tells how many values a vector call carries for a pname: four for the colour, one for
// a scalar.
TEST(FogSize, CountsOfTheVectorForms)
{
    EXPECT_EQ(_icd_glFogfv_size(GL_FOG_COLOR), 4);
    EXPECT_EQ(_icd_glFogiv_size(GL_FOG_COORDINATE_SOURCE_EXT), 1);
    EXPECT_EQ(_icd_glFogfv_size(GL_FOG_MODE), 1);
    // GL_FOG_HINT is a hint target and not a fog parameter. The answer is the negated error code:
    // GL_INVALID_ENUM is 0x0500, or 1280.
    EXPECT_EQ(_icd_glFogiv_size(GL_FOG_HINT), -1280);
}

// The software fog factor of a vertex, by mode, from its eye-space depth
// or the current fog coordinate.
struct FogVertexCase {
    const char* name;
    GLenum mode;
    // Density matters to the two exponential modes, start and end to the linear one; rows fill in
    // the rest with harmless values.
    float density, start, end;
    // True takes the distance from eye-space depth, false from the current fog coordinate.
    bool fromDepth;
    float c;  // the depth (negated into eye z) or the fog coordinate
    // Not limited to 0..1: a linear row expects 2.0 and another -7.99.
    float factor;
};

class FogVertex : public ::testing::TestWithParam<FogVertexCase> {};

// Calls the vertex routine directly on a bare context, with fog state written by hand, so no
// setter or validation takes part in the result.
TEST_P(FogVertex, FactorFromTheTablesClampedToTheirRange)
{
    const FogVertexCase& c = GetParam();
    ContextPtr gc = makeBareContext();
    gc->fog.fogMode = c.mode;
    gc->fog.fogDensity = c.density;
    gc->fog.fogStart = c.start;
    gc->fog.fogEnd = c.end;
    gc->fog.fogCoordinateSource = c.fromDepth ? GL_FRAGMENT_DEPTH_EXT : GL_FOG_COORDINATE_EXT;
    // The source not chosen is given 99, so reading the wrong one shows: LinearMidway would land
    // far below zero instead of at (10 - 2.5) / 10 = 0.75.
    gc->current.fogCoordinate = c.fromDepth ? 99.0f : c.c;
    SFVertex v{};
    // Eye space looks down negative z, so a depth of 2.5 is stored as -2.5.
    v.eyePos[2] = c.fromDepth ? -c.c : 99.0f;
    _glFogVertex(gc.get(), &v);
    // The tolerance leaves room for the factor coming from tables rather than from an exact
    // exponential.
    EXPECT_NEAR(v.fogFactor, c.factor, 2e-3f);
}

// Exponential rows follow exp(-density x c): 0.5 x 4.1 = 2.05 gives 0.12873, and Exp2 squares the
// product, so 0.5 x 2 gives exp(-1). Linear rows follow (end - c) / (end - start): LinearAboveOne
// is 20 / 10 = 2, and LinearFarBelowClamps would be -9 but stops at -7.99. The odd inputs have
// fixed answers: equal start and end give 0, while a negative coordinate or a NaN density gives 1.
INSTANTIATE_TEST_SUITE_P(
    Modes, FogVertex,
    ::testing::Values(FogVertexCase{"LinearStartIsEnd", GL_LINEAR, 1, 5, 5, true, 3, 0.0f},
                      FogVertexCase{"LinearMidway", GL_LINEAR, 1, 0, 10, true, 2.5f, 0.75f},
                      FogVertexCase{"LinearFarBelowClamps", GL_LINEAR, 1, 0, 1, true, 10, -7.99f},
                      FogVertexCase{"ExpAtZero", GL_EXP, 1, 0, 1, true, 0, 1.0f},
                      FogVertexCase{"ExpOne", GL_EXP, 1, 0, 1, true, 1, 0.36788f},
                      FogVertexCase{"ExpBeyondTheTables", GL_EXP, 1, 0, 1, true, 8.5f, 0.0f},
                      FogVertexCase{"Exp2", GL_EXP2, 0.5f, 0, 1, false, 2, 0.36788f},
                      FogVertexCase{"ExpNegativeCoordinate", GL_EXP, 1, 0, 1, false, -3, 1.0f},
                      FogVertexCase{"ExpNaNDensity", GL_EXP, kNaN, 0, 1, false, 2, 1.0f},
                      FogVertexCase{"LinearAboveOne", GL_LINEAR, 1, 10, 20, true, 0, 2.0f},
                      FogVertexCase{"LinearFogCoordinate", GL_LINEAR, 1, 0, 4, false, 2, 0.5f},
                      FogVertexCase{"ExpBetweenSteps", GL_EXP, 0.5f, 0, 1, true, 4.1f, 0.12873f},
                      FogVertexCase{"ExpFogCoordinate", GL_EXP, 2, 0, 1, false, 0.75f, 0.22313f}),
    [](const auto& info) { return std::string(info.param.name); });

// The front-cull set of two-sided lighting: culling only front faces draws
// back faces as front faces; another face undoes it.
TEST_F(StateTest, CullFaceEntersAndLeavesTheFrontCullSet)
{
    makeContext();
    // Set before the first CullFace call, which is the one that has to notice the combination and
    // switch the matrices.
    twoSidedLighting(gc);
    // Empties what context creation sent, so that the next read holds only the words of CullFace.
    sentWords();
    rout_CullFace(gc, GL_FRONT);
    std::vector<uint32_t> words = sentWords();
    EXPECT_EQ(gc->transform.negateMatrices, 1);
    ASSERT_GE(words.size(), 2u);
    // Only the closing pair is compared, because entering the set may send other state ahead of
    // it. The code 0x3 replaces the 0xC that CullFaceFront expects without two-sided lighting.
    EXPECT_EQ(std::vector<uint32_t>(words.end() - 2, words.end()), (std::vector<uint32_t>{0xE0060005, 0x3}));

    // Changing the polygon mode while in the set checks that leaving it builds the face code from
    // the current mode. The result, 0x7, is the one PolygonModeBothLineCulling expects for lines
    // with back faces culled.
    rout_PolygonMode(gc, GL_FRONT_AND_BACK, GL_LINE);
    sentWords();
    rout_CullFace(gc, GL_BACK);
    words = sentWords();
    // Leaving must undo the negated matrices as well as the face code, or later drawing would
    // still use the swapped orientation.
    EXPECT_EQ(gc->transform.negateMatrices, 0);
    ASSERT_GE(words.size(), 2u);
    EXPECT_EQ(std::vector<uint32_t>(words.end() - 2, words.end()), (std::vector<uint32_t>{0xE0060005, 0x7}));
    EXPECT_EQ(out_GetError(gc), GLenum(GL_NO_ERROR));
}

// glHint stores every target; only a new line-smoothing mode with line
// smoothing on sends the adapter's antialiasing words.
TEST_F(StateTest, HintStoresAndSendsLineSmoothingOnce)
{
    makeContext();
    sentWords();
    // Stores GL_NICEST first, so that GL_FASTEST below is a real change of mode and not a repeat.
    rout_Hint(gc, GL_LINE_SMOOTH_HINT, GL_NICEST);
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{}) << "line smoothing off";
    gc->enable.rasterEnables |= kRasterLineSmooth;
    rout_Hint(gc, GL_LINE_SMOOTH_HINT, GL_FASTEST);
    // GL_FASTEST picks entry 1 of both antialiasing tables.
    EXPECT_EQ(sent(), namedWords({0xE0050010, kAaLineWidthDefault[1], 0xE0180040, kAaLineControlDefault[1]}));
    rout_Hint(gc, GL_LINE_SMOOTH_HINT, GL_FASTEST);
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{}) << "no change";

    // Targets that are stored and answered but send nothing; the empty read after the two refused
    // calls covers this whole loop as well.
    const GLenum targets[] = {GL_PERSPECTIVE_CORRECTION_HINT, GL_POINT_SMOOTH_HINT, GL_POLYGON_SMOOTH_HINT,
                              GL_FOG_HINT, GL_CLIP_VOLUME_CLIPPING_HINT_EXT, kAuxiliaryHint, kPixelFilterHint};
    for (GLenum t : targets) {
        rout_Hint(gc, t, GL_NICEST);
        GLint v = 0;
        out_GetIntegerv(gc, t, &v);
        EXPECT_EQ(v, GL_NICEST) << std::hex << t;
    }
    EXPECT_EQ(out_GetError(gc), GLenum(GL_NO_ERROR));
    // The hint targets run from 0x0C50 to 0x0C54 (GL_FOG_HINT), so this value, 0x0C57, lies past
    // them.
    rout_Hint(gc, GL_LINE_SMOOTH_HINT + 5, GL_NICEST);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_INVALID_ENUM));
    // GL_NICEST is the last of the three modes, so one more is no mode.
    rout_Hint(gc, GL_FOG_HINT, GL_NICEST + 1);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{});

    // In feedback the change waits for validation.
    gc->header.renderMode = GL_FEEDBACK;
    // Cleared so that the comparison below sees the hint's group and no other. Line smoothing is
    // still on and the stored mode is GL_FASTEST, so outside feedback this call would send words.
    gc->attrib.attributeDirty = 0;
    rout_Hint(gc, GL_LINE_SMOOTH_HINT, GL_NICEST);
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{});
    EXPECT_EQ(gc->attrib.attributeDirty, kGroupHint);

    // The filter quality and the pixel filter hint share one stored value. It was GL_NICEST after
    // the loop above, so the fast setting has to change it and the best one has to change it back.
    out_FilterQualityQUVA(gc, kFilterQualityFast);
    GLint v = 0;
    out_GetIntegerv(gc, kPixelFilterHint, &v);
    EXPECT_EQ(v, GL_FASTEST);
    out_FilterQualityQUVA(gc, kFilterQualityBest);
    out_GetIntegerv(gc, kPixelFilterHint, &v);
    EXPECT_EQ(v, GL_NICEST);
    out_FilterQualityQUVA(gc, 0x8474);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_INVALID_ENUM));
}

// The clear values: clamps, the stencil planes, and their groups.
TEST_F(StateTest, ClearValuesAreClampedAndAnswered)
{
    makeContext();
    // Four planes, so the stencil clear value 0x123 is cut to its low four bits.
    gc->visual.stencilMaxValue = 0xF;
    // Starts from a clean mask, because the check below compares it whole.
    gc->attrib.attributeDirty = 0;
    // NaN comes out as 1.0, the same as in the BlendColorClamped row.
    out_ClearColor(gc, -0.5f, 0.25f, 2.0f, kNaN);
    out_ClearDepth(gc, 1.5);
    out_ClearStencil(gc, 0x123);
    out_ClearIndex(gc, 7.5f);
    // The clear index has no group of its own here: it shares the colour buffer's with the clear
    // colour.
    EXPECT_EQ(gc->attrib.attributeDirty, kGroupColorBuffer | kGroupDepthBuffer | kGroupStencilBuffer);
    gc->attrib.attributeDirty = 0;
    out_ClearAccum(gc, -3.0f, 0.5f, 1.0f, 1.25f);
    // The accumulation clear value marks no group at all.
    EXPECT_EQ(gc->attrib.attributeDirty, 0u);
    // None of the clear-value calls sends a word; they only store values.
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{});

    GLfloat color[4], accum[4], depth, index;
    GLint stencil;
    out_GetFloatv(gc, GL_COLOR_CLEAR_VALUE, color);
    out_GetFloatv(gc, GL_ACCUM_CLEAR_VALUE, accum);
    out_GetFloatv(gc, GL_DEPTH_CLEAR_VALUE, &depth);
    out_GetFloatv(gc, GL_INDEX_CLEAR_VALUE, &index);
    out_GetIntegerv(gc, GL_STENCIL_CLEAR_VALUE, &stencil);
    // Colour is clamped to 0..1, while the accumulation values below keep a range of -1..1, so -3
    // becomes -1 there.
    EXPECT_EQ(std::vector<float>(color, color + 4), (std::vector<float>{0.0f, 0.25f, 1.0f, 1.0f}));
    EXPECT_EQ(std::vector<float>(accum, accum + 4), (std::vector<float>{-1.0f, 0.5f, 1.0f, 1.0f}));
    EXPECT_EQ(depth, 1.0f);
    EXPECT_EQ(index, 7.5f);
    // Masked and not clamped: 0x123 & 0xF is 3, where StencilFunc's reference would have been
    // limited to 15.
    EXPECT_EQ(stencil, 0x3);
    GLint colorInt[4];
    out_GetIntegerv(gc, GL_COLOR_CLEAR_VALUE, colorInt);
    EXPECT_EQ(colorInt[1], 536870625) << "floor(0.25 x 2147482500)";
    // Integer queries scale by 2147482500, half the divisor in the fog colour's integer
    // conversion, so 1.0 does not answer the largest integer.
    EXPECT_EQ(colorInt[2], 2147482500);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_NO_ERROR));

    out_Accum(gc, GL_ACCUM, 1.0f);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_INVALID_OPERATION)) << "no accumulation buffer";
    // Gives the visual an accumulation buffer, as the missing buffer would otherwise be reported
    // before the bad operation is looked at.
    gc->visual.hasAccumBuffer = true;
    // GL_ADD is the last of the five accumulation operations, so this is one past the valid range.
    out_Accum(gc, GL_ADD + 1, 1.0f);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_INVALID_ENUM));
    // A valid bit together with one that names no buffer: the whole call is refused.
    rout_Clear(gc, GL_COLOR_BUFFER_BIT | 0x0001);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_INVALID_VALUE));
}

// The queries that decode what the setters stored for the adapter.
TEST_F(StateTest, QueriesDecodeTheAdapterCodes)
{
    makeContext();
    // The unit of a 16-bit depth buffer. The bias query answers the offset units times this, so 3
    // units read back as 3 / 65535.
    gc->visual.depthUnit = 1.0f / 65535.0f;
    // Four different factors, so a query that mixes up source and destination, or colour and
    // alpha, gives a wrong answer.
    rout_BlendFuncSeparate(gc, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_COLOR, GL_CONSTANT_COLOR);
    // The mask is wider than the eight stencil planes; it reads back as 0xF3.
    rout_StencilFunc(gc, GL_LEQUAL, 9, 0x1F3);
    rout_StencilOp(gc, GL_DECR_WRAP, GL_REPLACE, GL_INCR);
    rout_StencilMask(gc, 0xFFFFFFFF);
    rout_ColorMask(gc, 0, 1, 0, 1);
    // Sent bit-reversed and with the factor less one, so the query must undo both to answer 0x1234
    // and 2.
    rout_LineStipple(gc, 2, 0x1234);
    rout_PolygonOffset(gc, 0.5f, 3.0f);
    // Only the back face changes, and the query must still answer GL_FILL for the front.
    rout_PolygonMode(gc, GL_BACK, GL_POINT);
    rout_DrawBuffer(gc, GL_NONE);
    struct Answer {
        GLenum pname;
        std::vector<GLint> values;
    };
    // The plain GL_BLEND_SRC and GL_BLEND_DST queries answer the colour factors, not the separate
    // alpha ones.
    const Answer answers[] = {
        {GL_BLEND_SRC, {GL_SRC_ALPHA}},
        {GL_BLEND_DST, {GL_ONE_MINUS_SRC_ALPHA}},
        {GL_BLEND_SRC_RGB_EXT, {GL_SRC_ALPHA}},
        {GL_BLEND_DST_RGB_EXT, {GL_ONE_MINUS_SRC_ALPHA}},
        {GL_BLEND_SRC_ALPHA_EXT, {GL_ONE_MINUS_DST_COLOR}},
        {GL_BLEND_DST_ALPHA_EXT, {GL_CONSTANT_COLOR}},
        {GL_STENCIL_FUNC, {GL_LEQUAL}},
        {GL_STENCIL_REF, {9}},
        {GL_STENCIL_VALUE_MASK, {0xF3}},
        {GL_STENCIL_WRITEMASK, {0xFF}},
        {GL_STENCIL_FAIL, {GL_DECR_WRAP}},
        {GL_STENCIL_PASS_DEPTH_FAIL, {GL_REPLACE}},
        {GL_STENCIL_PASS_DEPTH_PASS, {GL_INCR}},
        {GL_COLOR_WRITEMASK, {0, 1, 0, 1}},
        {GL_LINE_STIPPLE_PATTERN, {0x1234}},
        {GL_LINE_STIPPLE_REPEAT, {2}},
        {GL_POLYGON_MODE, {GL_FILL, GL_POINT}},
        {GL_DRAW_BUFFER, {GL_NONE}},
    };
    for (const Answer& a : answers) {
        // Filled with -1 so that a query which writes nothing cannot pass as an answer of zero.
        GLint v[4] = {-1, -1, -1, -1};
        out_GetIntegerv(gc, a.pname, v);
        EXPECT_EQ(std::vector<GLint>(v, v + a.values.size()), a.values) << std::hex << a.pname;
    }
    // Read as floats because the bias is far below 1 and would vanish in an integer query.
    GLfloat units = 0, bias = 0;
    out_GetFloatv(gc, GL_POLYGON_OFFSET_UNITS, &units);
    out_GetFloatv(gc, GL_POLYGON_OFFSET_BIAS_EXT, &bias);
    EXPECT_FLOAT_EQ(units, 3.0f);
    EXPECT_FLOAT_EQ(bias, 3.0f / 65535.0f);
    // Moves from GL_NONE to a real buffer, to show that the earlier answer was not a fixed one.
    rout_DrawBuffer(gc, GL_BACK);
    GLint buffer = 0;
    out_GetIntegerv(gc, GL_DRAW_BUFFER, &buffer);
    EXPECT_EQ(buffer, GL_BACK);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_NO_ERROR));
}

// Leaving GL_FRONT_AND_BACK on an overlay that copies front to back copies
// the overlay's front buffer into its back first: one blit of the drawable,
// the scissor test off around it when it is on, the current colour marked
// to go again, then the new draw buffer's words.
TEST_F(StateTest, OverlayCopyRunsWhenDrawingLeavesFrontAndBack)
{
    // Set before makeContext so that the context is built with the setting in force.
    GlobalConfiguration.settings.settingsFlags |= 0x10000;
    makeContext(kOverlayIndex);
    WindowDrawable window(300, 200);
    // Kept so that the fixture's own binding can be put back after each copy; the window is bound
    // only while the copy runs.
    PipeInfo* const bound = gc->bind.pipeInfo;
    rout_DrawBuffer(gc, GL_FRONT_AND_BACK);
    // The plain pass must come first, because the scissor bit is turned on for the second and
    // never off again.
    for (bool scissor : {false, true}) {
        SCOPED_TRACE(scissor ? "scissor" : "no scissor");
        if (scissor)
            gc->enable.rasterEnables |= kRasterScissorTest;
        rout_DrawBuffer(gc, GL_FRONT_AND_BACK);
        // Cleared so that the check at the end of the pass proves this copy set it, and not an
        // earlier one.
        gc->current.colorTag &= ~colorChanged;
        sentWords();
        // The drawable's size comes from the window: this one is 300 x 200.
        gc->bind.pipeInfo = &window.pipe;
        // Called directly, so the words of the copy are seen without those of a draw-buffer change
        // following it.
        _CopyOverlayFrontToBack(gc);
        gc->bind.pipeInfo = bound;
        // 1 minus the window height in 16 bits: for 200 rows it is -199, or 0xFF39. A different
        // window height would change this word and the size word.
        const uint32_t corner = (1 - 200) & 0xFFFF;
        std::vector<uint32_t> expected;
        if (scissor)
            expected = {0xE0BC0001, 0};
        // The block starts by selecting the overlay's back buffer through 0xE0270060 and ends by
        // writing the context's own draw-buffer value to the same place, so drawing goes on where
        // it did before.
        expected = expected + std::vector<uint32_t>{0xE0270060, 0x00100000, 0xE02A0001, 6, 0xE00100FF, 0,
                                                    0xE04000A4, 0xC0000100, 0xE04200FF, 0x074787C7, 0xA00000E0,
                                                    corner, corner, 300 << 16 | 200, 0xE0270060,
                                                    gc->rasterDerived.drawBufferRegister27};
        if (scissor)
            expected = expected + std::vector<uint32_t>{0xE0BC0001, 1};
        EXPECT_EQ(sent(), namedWords(expected));
        EXPECT_TRUE(gc->current.colorTag & colorChanged);
    }
    // Checked after both passes: a copy that kept the lock would leave it nonzero.
    EXPECT_EQ(window.drawLock, 0u) << "the drawable lock is given back";
}

// glFinish while drawing to both overlay buffers copies the front one into
// the back first, the same words as the copy made on its own; drawing to
// one of them it copies nothing.
TEST_F(StateTest, FinishCopiesTheOverlayWhileDrawingToBoth)
{
    GlobalConfiguration.settings.settingsFlags |= 0x10000;
    makeContext(kOverlayIndex);
    // The binding's drawable: the copy reads its geometry.
    WindowDrawable window(300, 200);
    PipeInfo* const bound = gc->bind.pipeInfo;
    XMesaBuffer* const boundBuffer = bound->buffer;
    // Only the buffer is swapped, inside the pipe already bound, because glFinish finds its
    // drawable through the context's binding.
    bound->buffer = &window.buffer;
    rout_DrawBuffer(gc, GL_FRONT_AND_BACK);
    sentWords();
    // A direct call records the words to expect, so this test does not repeat the list spelled out
    // in the copy's own test.
    _CopyOverlayFrontToBack(gc);
    const auto copy = sentWords();
    // Without this, two empty lists would compare equal and glFinish would pass without copying.
    ASSERT_FALSE(copy.empty());
    rout_Finish(gc);
    EXPECT_EQ(sentWords(), copy);
    // Leaving both buffers sends words of its own; the read after it discards them, so what
    // follows belongs to glFinish alone.
    rout_DrawBuffer(gc, GL_BACK);
    sentWords();
    rout_Finish(gc);
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{});
    // The window is local to this test and the pipe outlives it, so the pointer has to go back
    // before the window is destroyed.
    bound->buffer = boundBuffer;
}

// An overlay that copies front to back keeps its own draw-buffer entries:
// another context on the same kind of visual without an overlay does not
// see the change.
TEST_F(StateTest, OverlayDrawBufferEntryStaysWithItsContext)
{
    GlobalConfiguration.settings.settingsFlags |= 0x10000;
    makeContext({.rgba = false, .overlay = 1});
    // The context's entry lacks the 0x00100000 that the shared entry below has: drawing to both
    // then reaches only one buffer, and the copy fills the other.
    EXPECT_EQ(gc->rasterDerived.drawBufferTable[kDrawBufferFrontAndBack].register27, 0x01000000u);
    EXPECT_EQ(drawBufferTableFor(false, true)[kDrawBufferFrontAndBack].register27, 0x01100000u);
    // Raster state has to be initialised again for the change of visual to take effect, since the
    // table is chosen there.
    gc->visual.overlayMode = 0;
    _glInitRasterState(gc);
    EXPECT_EQ(gc->rasterDerived.drawBufferTable[kDrawBufferFrontAndBack].register27, 0x01100000u);
}

// glRect sends its four corners, in the same order whatever the corners,
// through the current vertex table.
struct RectCall {
    GLenum mode = 0;
    // The x and y of each vertex, one after the other, in the order they were sent.
    std::vector<float> vertices;
    // A count and not a flag, so that a second glEnd would show.
    int ends = 0;
};
RectCall* rectCall = nullptr;

TEST_F(StateTest, RectDrawsOneQuadThroughTheVertexTable)
{
    makeContext();
    RectCall call;
    rectCall = &call;
    // Replacing entries in the table the context uses shows that glRect goes through it and not
    // straight to the adapter.
    ProcTable& t = *gc->tables.specialistProcs;
    t.Begin = [](GLenum mode) { rectCall->mode = mode; };
    t.Vertex2fv = [](const GLfloat* v) { rectCall->vertices.insert(rectCall->vertices.end(), v, v + 2); };
    t.End = [] { ++rectCall->ends; };
    out_Rectf(gc, 5, 6, 1, 2);
    EXPECT_EQ(call.mode, GLenum(GL_QUADS));
    // From corners (5, 6) and (1, 2) the order is x1 y1, x2 y1, x2 y2, x1 y2. The corners are not
    // sorted, so the winding turns with their order.
    EXPECT_EQ(call.vertices, (std::vector<float>{5, 6, 1, 6, 1, 2, 5, 2}));
    EXPECT_EQ(call.ends, 1);

    // Resets the record in place; the pointer the table entries use stays valid.
    call = {};
    // Doubles reach the vertex entry as floats, so the expected values are the nearest floats to
    // 0.1 and -1e20.
    const GLdouble a[2] = {0.1, -1e20}, b[2] = {3, 4};
    out_Rectdv(gc, a, b);
    EXPECT_EQ(call.vertices, (std::vector<float>{0.1f, -1e20f, 3, -1e20f, 3, 4, 0.1f, 4}));
    call = {};
    const GLshort s1[2] = {-3, 2}, s2[2] = {7, 9};
    out_Rectsv(gc, s1, s2);
    EXPECT_EQ(call.vertices, (std::vector<float>{-3, 2, 7, 2, 7, 9, -3, 9}));

    call = {};
    // GL_POINTS is zero, so this also catches a check that takes any zero mode as being outside a
    // begin/end pair.
    gc->beginEnd.beginMode = GL_POINTS;
    out_Recti(gc, 0, 0, 1, 1);
    gc->beginEnd.beginMode = -1;
    EXPECT_EQ(call.ends, 0);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_INVALID_OPERATION));
    // The record is about to go out of scope, so the pointer must not be left aimed at it.
    rectCall = nullptr;
}

// The polygon stipple read with the unpack settings: rows as the adapter
// takes them, the first pixel of a row in bit 31.
struct StippleCase {
    const char* name;
    // A row length of 0 means that rows are as wide as the stipple, 32 pixels. The skips are
    // counted in pixels and rows, not bytes.
    int alignment, rowLength, skipRows, skipPixels;
    bool lsbFirst;
};

// Takes the context and word capture from the state fixture and adds the parameter on top.
class PolygonStipple : public StateTest, public ::testing::WithParamInterface<StippleCase> {};

// The pattern repeats every 5 pixels, which divides neither 8 nor 32, so a swapped bit order or a
// shift by a whole byte changes the rows.
bool stipplePixel(int x, int y) { return (x * 7 + y * 3) % 5 < 2; }

TEST_P(PolygonStipple, RowsFollowTheUnpackSettings)
{
    const StippleCase& c = GetParam();
    makeContext();
    PixelStoreState& ps = gc->pixel.pixelStore;
    ps.unpackAlignment = c.alignment;
    ps.unpackRowLength = c.rowLength;
    ps.unpackSkipRows = c.skipRows;
    ps.unpackSkipPixels = c.skipPixels;
    ps.unpackLsbFirst = c.lsbFirst;
    // The setter reads the unpack settings through this pointer, so it must lead to the values
    // just written.
    gc->pixel.activePixelStore = &ps;

    // The client image, as GL defines the unpacking of a bitmap.
    const int length = c.rowLength > 0 ? c.rowLength : 32;
    // Bits rounded up to whole alignment units, then given in bytes: a row length of 40 at
    // alignment 4 is (40 + 31) / 32 = 2 units, or 8 bytes.
    const int stride = (length + 8 * c.alignment - 1) / (8 * c.alignment) * c.alignment;
    std::vector<GLubyte> image(size_t(stride * (32 + c.skipRows)) + 1, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            if (!stipplePixel(x, y))
                continue;
            const int column = x + c.skipPixels;
            // With three pixels skipped, pixel 0 is column 3: bit 3 of the first byte when the
            // lowest bit comes first, and bit 4 otherwise.
            const int bit = c.lsbFirst ? column % 8 : 7 - column % 8;
            image[size_t((y + c.skipRows) * stride + column / 8)] |= GLubyte(1 << bit);
        }
    // Built from the pattern and not from the image, so a mistake in packing the image cannot hide
    // one in reading it.
    std::vector<uint32_t> rows(32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            rows[y] |= uint32_t(stipplePixel(x, y)) << (31 - x);

    sentWords();
    rout_PolygonStipple(gc, image.data());
    // The 32 rows go out as two groups of 16, each behind its own header word.
    std::vector<uint32_t> expected = {0x80E0FFFF};
    expected.insert(expected.end(), rows.begin(), rows.begin() + 16);
    expected.push_back(0x80F0FFFF);
    expected.insert(expected.end(), rows.begin() + 16, rows.end());
    EXPECT_EQ(sent(), namedWords(expected));
    // The context keeps the rows in the adapter's order too, not in the layout the client passed.
    EXPECT_EQ(std::vector<uint32_t>(gc->raster.polygonStipple, gc->raster.polygonStipple + 32), rows);
}

// A skip of 3 makes each row straddle byte boundaries, while 16 moves it by two whole bytes.
// WideAligned uses the full row: 1 skipped and 32 read out of 33, padded to 8 bytes.
INSTANTIATE_TEST_SUITE_P(Sim, PolygonStipple,
                         ::testing::Values(StippleCase{"Packed", 4, 0, 0, 0, false},
                                           StippleCase{"LsbFirst", 4, 0, 0, 0, true},
                                           StippleCase{"LsbFirstSkipThree", 4, 40, 2, 3, true},
                                           StippleCase{"SkipWholeBytes", 1, 49, 1, 16, false},
                                           StippleCase{"WideAligned", 8, 33, 0, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
