// glEnable, glDisable and glIsEnabled on the simulated device: the words of
// every capability by visual and state, the groups the record path marks,
// errors, the zero-intensity and filler lights, clip planes in the spare
// slots and the render variant that follows.
#include <gtest/gtest.h>

#include "state_fixture.h"

#include "state/enable.h"
#include "state/specialist.h"

#include <cstring>
#include <functional>
#include <limits>

namespace {

using namespace statetest;

// One row drives two tests: the render path must send `words`, and the record path, starting from
// the same state, must mark `groups` and send nothing. A new row therefore needs both expectations
// to be right.
struct EnableCase {
    const char* name;
    GLenum cap;
    bool enable;
    // Handed to makeContext, so it is fixed before `before` runs. Words may depend on it while
    // groups do not: GL_ALPHA_TEST sends nothing on an index visual, yet marks 0x6000 on both.
    VisualSetup visual;
    // Runs on the finished context and writes state fields directly. That sends no words, so what
    // is read afterwards comes from the tested call alone.
    std::function<void(GLContext*)> before;
    // The complete expected stream in order. An empty list is a claim too: the call must send
    // nothing, as when the visual lacks the buffer or another state overrides the capability.
    std::vector<uint32_t> words;  // render path
    // Exact value of attributeDirty after it was cleared to 0, not a subset of bits. Zero means
    // the capability marks no group, as for GL_OCCLUSION_TEST_HP.
    uint32_t groups;              // record path
};

void none(GLContext*) {}
// The lambda holds its own copy of bits, so it stays valid in the table after this function
// returns. It ORs, leaving the context's default enables in place.
auto raster(uint32_t bits)
{
    return [bits](GLContext* gc) { gc->enable.rasterEnables |= bits; };
}

const VisualSetup kRgba{};
// Members not named in the initializer keep their defaults, so each of these visuals differs from
// kRgba in a single property.
const VisualSetup kIndex{.rgba = false};
const VisualSetup kNoDepth{.depth = false};

// Puts the synchronising pair in front of the words. Rows with 0x12...... headers need it and the
// other headers go out without it. A row that expects no words must stay {} and not sync({}),
// which would demand the pair itself.
std::vector<uint32_t> sync(std::vector<uint32_t> words) { return syncPair() + words; }

// A capability the visual cannot honour still changes state and marks its groups:
// DepthTestWithoutDepthBuffer expects no words, but 0x2100 on the record path and GL_TRUE from
// glIsEnabled. Where a capability depends on another state there is a row for each side, such as
// DepthTest sending a second pair that drops out once depthWriteMask is 0.
const EnableCase kEnableCases[] = {
    {"AlphaTest", GL_ALPHA_TEST, true, kRgba, none, sync({0x12000020, 0x100000}), 0x6000},
    {"AlphaTestIndex", GL_ALPHA_TEST, true, kIndex, none, {}, 0x6000},
    {"AlphaTestOffIndex", GL_ALPHA_TEST, false, kIndex, raster(kRasterAlphaTest), sync({0x12000020, 0}), 0x6000},
    {"Blend", GL_BLEND, true, kRgba, none, sync({0x12000041, 0x1000000}), 0x6000},
    {"BlendUnderColorLogicOp", GL_BLEND, true, kRgba, raster(kRasterColorLogicOp), {}, 0x6000},
    {"BlendWithLogicOpEquation", GL_BLEND, true, kRgba,
     [](GLContext* gc) { gc->raster.blendEquation = GL_LOGIC_OP; }, sync({0x12000041, 1}), 0x6000},
    {"BlendOff", GL_BLEND, false, kRgba, raster(kRasterBlend), sync({0x12000041, 0}), 0x6000},
    {"ColorLogicOp", GL_COLOR_LOGIC_OP, true, kRgba, none, sync({0x12000041, 1}), 0x6000},
    {"ColorLogicOpOffKeepsLogicOpBlend", GL_COLOR_LOGIC_OP, false, kRgba,
     [](GLContext* gc) {
         // Both users of the logic op are on. Switching off GL_COLOR_LOGIC_OP must still send 1,
         // because blending with the GL_LOGIC_OP equation needs it. With an ordinary equation, the
         // next row falls back to the blend value 0x1000000.
         gc->enable.rasterEnables |= kRasterBlend | kRasterColorLogicOp;
         gc->raster.blendEquation = GL_LOGIC_OP;
     },
     sync({0x12000041, 1}), 0x6000},
    {"ColorLogicOpOffKeepsBlend", GL_COLOR_LOGIC_OP, false, kRgba, raster(kRasterBlend | kRasterColorLogicOp),
     sync({0x12000041, 0x1000000}), 0x6000},
    {"ColorLogicOpIndex", GL_COLOR_LOGIC_OP, true, kIndex, none, {}, 0x6000},
    {"IndexLogicOp", GL_INDEX_LOGIC_OP, true, kIndex, none, sync({0x12000001, 1}), 0x6000},
    {"IndexLogicOpOff", GL_INDEX_LOGIC_OP, false, kIndex, raster(kRasterIndexLogicOp), sync({0x12000001, 0}), 0x6000},
    // The logic-op nibble belongs to GL_COLOR_LOGIC_OP in an RGBA context.
    {"IndexLogicOpOffRgbaLeavesColorLogicOp", GL_INDEX_LOGIC_OP, false, kRgba, raster(kRasterColorLogicOp), {},
     0x6000},
    {"DitherRgba", GL_DITHER, true, kRgba, none, {}, 0x6000},
    {"DitherOffRgba", GL_DITHER, false, kRgba, none, {0xE0250040, 0}, 0x6000},
    {"DitherIndex", GL_DITHER, true, kIndex, none, {0xE0250040, 0x1000000}, 0x6000},
    {"DepthTest", GL_DEPTH_TEST, true, kRgba, none, sync({0x12000004, 0x100, 0x12800008, 0x1000}), 0x2100},
    {"DepthTestWithoutWrites", GL_DEPTH_TEST, true, kRgba, [](GLContext* gc) { gc->raster.depthWriteMask = 0; },
     sync({0x12000004, 0x100}), 0x2100},
    {"DepthTestWithoutDepthBuffer", GL_DEPTH_TEST, true, kNoDepth, none, {}, 0x2100},
    {"DepthTestOff", GL_DEPTH_TEST, false, kRgba, raster(kRasterDepthTest),
     sync({0x12000004, 0, 0x12800008, 0}), 0x2100},
    {"StencilTest", GL_STENCIL_TEST, true, kRgba, none, sync({0x12000008, 0x1000, 0x12800010, 0x10000}), 0x2100},
    {"StencilTestWithoutStencil", GL_STENCIL_TEST, true, VisualSetup{.stencil = false}, none, {}, 0x2100},
    {"Fog", GL_FOG, true, kRgba, none, sync({0x12000080, 0x10000000}), 0x2080},
    {"FogIndex", GL_FOG, true, kIndex, none, sync({0x12000080, 0x10000000}), 0x2080},
    {"ColorSum", GL_COLOR_SUM_EXT, true, kRgba, none, {0x10900008, 0x1000}, 0x2080},
    {"ColorSumIndex", GL_COLOR_SUM_EXT, true, kIndex, none, {}, 0x2080},
    {"LineSmooth", GL_LINE_SMOOTH, true, kRgba, none, {0xE005001F, 0x10002}, 0x2004},
    {"LineSmoothOff", GL_LINE_SMOOTH, false, kRgba, raster(kRasterLineSmooth), {0xE005001F, 1}, 0x2004},
    {"LineStipple", GL_LINE_STIPPLE, true, kRgba, none, {0xE0050040, 0x3000000}, 0x2004},
    {"PointSmooth", GL_POINT_SMOOTH, true, kRgba, none, {0xE0040080, 0x10000000, 0xE0040007, 0x10}, 0x2002},
    {"PointSmoothOff", GL_POINT_SMOOTH, false, kRgba,
     [](GLContext* gc) {
         gc->enable.rasterEnables |= kRasterPointSmooth;
         // A value unlike the 0x10 that the PointSmooth row expects, so the last word shows that
         // switching smoothing off sends this stored size.
         gc->raster.pointSizeDerived = 0x40;
     },
     {0xE0040080, 0, 0xE0040007, 0x40}, 0x2002},
    {"PolygonSmooth", GL_POLYGON_SMOOTH, true, kRgba, none, {0xE0060080, 0x10000000}, 0x2008},
    {"PolygonStipple", GL_POLYGON_STIPPLE, true, kRgba, none, {0xE0060010, 0x30000}, 0x2008},
    {"PolygonOffsetLineWithFill", GL_POLYGON_OFFSET_LINE, true, kRgba, raster(kRasterPolygonOffsetFill),
     {0xE0060020, 0x300000}, 0x2008},
    {"PolygonOffsetPointOff", GL_POLYGON_OFFSET_POINT, false, kRgba, raster(kRasterPolygonOffsetPoint),
     {0xE0060020, 0}, 0x2008},
    {"ScissorTest", GL_SCISSOR_TEST, true, kRgba, none, {0xE0BC0001, 1}, 0x82000},
    {"CullFace", GL_CULL_FACE, true, kRgba, none, {0xE0060001, 3}, 0x2008},
    {"CullFaceTwoSidedBack", GL_CULL_FACE, true, kRgba,
     [](GLContext* gc) {
         // Two-sided lighting widens the header from 0xE0060001 to 0xE0060005, so one write also
         // covers the two-sided flag. The value stays 3, with that flag clear, since culled back
         // faces need no lighting of their own.
         gc->enable.lightEnables |= kLightLighting;
         gc->light.lightModelTwoSide = 1;
     },
     {0xE0060005, 3}, 0x2008},
    {"CullFaceOffTwoSided", GL_CULL_FACE, false, kRgba,
     [](GLContext* gc) {
         gc->enable.lightEnables |= kLightLighting;
         gc->enable.rasterEnables |= kRasterCullFace;
         gc->light.lightModelTwoSide = 1;
         // With culling off the mode bits return to the word: 0x5 from here plus 0x100 for
         // two-sided lighting gives 0x105.
         gc->raster.polygonModeBits = 0x5;
     },
     {0xE0060005, 0x105}, 0x2008},
    {"Normalize", GL_NORMALIZE, true, kRgba, none, {0x20300001, 1}, 0x3000},
    {"NormalizeUnderRescale", GL_NORMALIZE, true, kRgba,
     [](GLContext* gc) { gc->enable.clipEnables |= kClipRescaleNormal; }, {}, 0x3000},
    {"RescaleNormalOff", GL_RESCALE_NORMAL, false, kRgba,
     [](GLContext* gc) { gc->enable.clipEnables |= kClipRescaleNormal; }, {0x20300001, 0}, 0x3000},
    {"TexGenT", GL_TEXTURE_GEN_T, true, kRgba, none, {0x20800001, 1}, 0x42000},
    {"TexGenQUnit1", GL_TEXTURE_GEN_Q, true, kRgba, [](GLContext* gc) { gc->texture.activeTexture = 1; },
     {0x20D00001, 1}, 0x42000},
    {"Texture2D", GL_TEXTURE_2D, true, kRgba, none, {}, 0x42000},
    {"ClipPlane2", GL_CLIP_PLANE2, true, kRgba, none, {0x26200001, 1}, 0x3000},
    {"ClipPlane5Off", GL_CLIP_PLANE5, false, kRgba, [](GLContext* gc) { gc->enable.clipEnables |= 0x20; },
     {0x26500001, 0}, 0x3000},
    {"Lighting", GL_LIGHTING, true, kRgba, none, {0x10900010, 0x10000}, 0x2040},
    {"LightingIndex", GL_LIGHTING, true, kIndex, none, {}, 0x2040},
    {"LightingTwoSidedBackCulled", GL_LIGHTING, true, kRgba,
     [](GLContext* gc) {
         gc->light.lightModelTwoSide = 1;
         // Culling keeps the two-sided flag at 0 even as lighting goes on. The
         // LightingTwoSidedUnculled row has the same state without culling and expects 0x100.
         gc->enable.rasterEnables |= kRasterCullFace;
     },
     {0x10900010, 0x10000, 0xE0060004, 0}, 0x2040},
    {"LightingTwoSidedUnculled", GL_LIGHTING, true, kRgba, [](GLContext* gc) { gc->light.lightModelTwoSide = 1; },
     {0x10900010, 0x10000, 0xE0060004, 0x100}, 0x2040},
    {"LightingOffTwoSided", GL_LIGHTING, false, kRgba,
     [](GLContext* gc) {
         gc->enable.lightEnables |= kLightLighting;
         // Switching lighting off must also clear the two-sided flag, hence the second pair with
         // value 0.
         gc->light.lightModelTwoSide = 1;
     },
     {0x10900010, 0, 0xE0060004, 0}, 0x2040},
    // The index given while colour-index lighting was on went nowhere.
    {"LightingOffIndexSendsTheIndex", GL_LIGHTING, false, kIndex,
     [](GLContext* gc) {
         gc->enable.lightEnables |= kLightLighting;
         // The index is sent in steps of 1/256: 13.5 * 256 = 3456 = 0xD80. The fraction shows that
         // it is not rounded to a whole index first.
         gc->current.index = 13.5f;
     },
     {0x30200001, 0xD80}, 0x2040},
    {"LightingOffIndexTwoSided", GL_LIGHTING, false, kIndex,
     [](GLContext* gc) {
         gc->enable.lightEnables |= kLightLighting;
         gc->light.lightModelTwoSide = 1;
         // A negative index wraps within 16 bits: -1 * 256 = -256, whose low 16 bits are 0xFF00.
         // The index goes out before the two-sided flag is cleared.
         gc->current.index = -1.0f;
     },
     {0x30200001, 0xFF00, 0xE0060004, 0}, 0x2040},
    {"LightingOffIndexWhenOff", GL_LIGHTING, false, kIndex, none, {}, 0x2040},
    {"ColorMaterial", GL_COLOR_MATERIAL, true, kRgba, none, {0x23100001, 1}, 0x2040},
    {"ColorMaterialOffSendsPendingColour", GL_COLOR_MATERIAL, false, kRgba,
     [](GLContext* gc) {
         gc->enable.lightEnables |= kLightColorMaterial;
         // The pending bit marks a colour that has not been sent yet. It must go out ahead of the
         // word that ends colour material, while the material still follows the colour. Components
         // 1 and 2 keep their default of 1.
         gc->current.colorTag = kColorKindRgb | colorPending;
         gc->current.color[0] = 0.25f;
     },
     {0x30200007, f(0.25f), f(1), f(1), 0x23100001, 0}, 0x2040},
    {"ColorMaterialOffWhenOff", GL_COLOR_MATERIAL, false, kRgba, none, {}, 0x2040},
    {"Light3", GL_LIGHT3, true, kRgba, none, {0x23230001, 1}, 0x2040},
    {"Light3AlreadyOn", GL_LIGHT3, true, kRgba,
     [](GLContext* gc) {
         gc->enable.lightEnables |= 0x8;
         // The count has to agree with the mask: bit 0x8 is light 3, so one light is on. Enabling
         // it again must neither send words nor count it twice.
         gc->light.enabledLightCount = 1;
     },
     {}, 0x2040},
    {"Light3Index", GL_LIGHT3, true, kIndex, none, {}, 0x2040},
    {"Light3OffIndex", GL_LIGHT3, false, kIndex,
     [](GLContext* gc) {
         // On an index visual switching a light on sends nothing, but switching it off still sends
         // the off word.
         gc->enable.lightEnables |= 0x8;
         gc->light.enabledLightCount = 1;
     },
     {0x23230001, 0}, 0x2040},
    {"OcclusionTest", GL_OCCLUSION_TEST_HP, true, kRgba, none, {0xE01100FF, 2, 0xE01200E1, 0x02100000}, 0},
    {"Map2Vertex4", GL_MAP2_VERTEX_4, true, kRgba, none, {}, 0x12000},
    {"AutoNormal", GL_AUTO_NORMAL, true, kRgba, none, {}, 0x12000},
    {"RasterPositionUnclipped", 103010, true, kRgba, none, {}, 0x3000},
    {"CullVertex", 103050, true, kRgba, none, {}, 0},
    {"NormalArray", GL_NORMAL_ARRAY, true, kRgba, none, {}, 0},
};

class EnableCapability : public StateTest, public ::testing::WithParamInterface<EnableCase> {};

// Checks the full word stream, then that glIsEnabled reports the new state without an error. State
// set up by `before` must not disturb attributeDirty, which is compared with its value in a fresh
// context.
TEST_P(EnableCapability, RenderPathWritesTheCapabilitysWords)
{
    const EnableCase& c = GetParam();
    makeContext(c.visual);
    c.before(gc);
    (c.enable ? rout_Enable : rout_Disable)(gc, c.cap);
    EXPECT_EQ(sent(), namedWords(c.words));
    EXPECT_EQ(gc->bind.error, GLenum(GL_NO_ERROR));
    EXPECT_EQ(rout_IsEnabled(gc, c.cap), c.enable ? GL_TRUE : GL_FALSE);
    EXPECT_EQ(gc->attrib.attributeDirty, kAttributeDirtyInitial) << "the render path marks nothing";
}

// The record path stores the capability in the same state as the render path, so rout_IsEnabled
// can answer for it. What differs is that the hardware words are put off and replaced by dirty
// bits.
TEST_P(EnableCapability, RecordPathMarksItsGroupsAndWritesNothing)
{
    const EnableCase& c = GetParam();
    makeContext(c.visual);
    c.before(gc);
    // A fresh context starts with kAttributeDirtyInitial. Without this reset those bits would mix
    // with the ones the call marks.
    gc->attrib.attributeDirty = 0;
    gc->header.renderMode = GL_FEEDBACK;  // where the record tables run
    (c.enable ? out_Enable : out_Disable)(gc, c.cap);
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{});
    EXPECT_EQ(gc->attrib.attributeDirty, c.groups);
    EXPECT_EQ(rout_IsEnabled(gc, c.cap), c.enable ? GL_TRUE : GL_FALSE);
}

// gtest builds test names from `name`, so each must be unique in the table and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sim, EnableCapability, ::testing::ValuesIn(kEnableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Unknown capabilities and Begin/End.
struct EnableErrorCase {
    const char* name;
    GLenum cap;
    bool insideBeginEnd;
    GLenum error;
};

class EnableError : public StateTest, public ::testing::WithParamInterface<EnableErrorCase> {};

// Each of the four setters must record the error by itself and leave every enable bit as it was.
// glIsEnabled must answer GL_FALSE with the same error, even for a valid capability asked inside
// Begin/End.
TEST_P(EnableError, RecordsTheErrorAndChangesNothing)
{
    const EnableErrorCase& c = GetParam();
    makeContext();
    // A full copy taken before any call. The byte comparison below also catches a change to a
    // field that belongs to some other capability.
    const EnableState before = gc->enable;
    if (c.insideBeginEnd)
        gc->beginEnd.beginEndWord = GL_TRIANGLES;
    for (auto set : {rout_Enable, out_Enable, rout_Disable, out_Disable}) {
        set(gc, c.cap);
        EXPECT_EQ(gc->bind.error, c.error);
        EXPECT_EQ(std::memcmp(&before, &gc->enable, sizeof before), 0);
        // Cleared on each pass, since otherwise an error left by one setter would hide that the
        // next recorded none.
        gc->bind.error = GL_NO_ERROR;
    }
    EXPECT_EQ(rout_IsEnabled(gc, c.cap), GL_FALSE);
    EXPECT_EQ(gc->bind.error, c.error);
    // -1 stands for no open primitive. It is put back before the words are read and the fixture is
    // torn down.
    gc->beginEnd.beginEndWord = -1;
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{});
}

// GL_FOG_COORDINATE_ARRAY_EXT is a real GL name that is refused here like an unknown value.
// GL_BLEND is valid, so its error can only come from the open primitive.
INSTANTIATE_TEST_SUITE_P(Sim, EnableError,
                         ::testing::Values(EnableErrorCase{"UnknownCapability", 0x1234, false, GL_INVALID_ENUM},
                                           EnableErrorCase{"FogCoordinateArray", GL_FOG_COORDINATE_ARRAY_EXT, false,
                                                           GL_INVALID_ENUM},
                                           EnableErrorCase{"InsideBeginEnd", GL_BLEND, true, GL_INVALID_OPERATION}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StateTest, UnknownCapabilityStillSelectsTheRenderVariant)
{
    makeContext();
    // Set directly, so no variant has been chosen for it yet. Index 1 below can then only come
    // from the failing call, which must go on to the selection after recording its error.
    gc->enable.lightEnables |= kLightLighting;
    rout_Enable(gc, 0x1234);
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(gc->bind.specialistIndex, 1);
    EXPECT_EQ(publishedProcs, gc->tables.renderProcs[1]);
}

// Per-unit capabilities answer for the active unit, the texture
// coordinate array for the client active unit.
TEST_F(StateTest, PerUnitCapabilitiesFollowTheActiveUnits)
{
    makeContext();
    gc->texture.activeTexture = 1;
    rout_Enable(gc, GL_TEXTURE_GEN_S);
    rout_Enable(gc, GL_TEXTURE_1D);
    // Each unit has four bits, so coordinate S of unit 1 is 1 << (4 * 1 + 0) = 0x10. The texture
    // enables are laid out the same way.
    EXPECT_EQ(gc->enable.texGenEnables, 0x10u);
    EXPECT_EQ(gc->enable.textureEnables, 0x10u);
    // One behind the shared word makes this context's textures count as out of date.
    EXPECT_EQ(gc->textureShared.ownTextureGeneration, generationWord - 1) << "textures validated at the next Begin";
    EXPECT_EQ(rout_IsEnabled(gc, GL_TEXTURE_GEN_S), GL_TRUE);
    // The bits stay set for unit 1; the queries now look at unit 0's four bits and find them
    // clear.
    gc->texture.activeTexture = 0;
    EXPECT_EQ(rout_IsEnabled(gc, GL_TEXTURE_GEN_S), GL_FALSE);
    EXPECT_EQ(rout_IsEnabled(gc, GL_TEXTURE_1D), GL_FALSE);

    // The active unit is 0 at this point, so the array bits below can only follow the client unit.
    gc->vertexArray.clientActiveTexture = 1;
    rout_Enable(gc, GL_TEXTURE_COORD_ARRAY);
    EXPECT_EQ(gc->vertexArray.clientArrayEnables, 0x100u);
    EXPECT_EQ(gc->vertexArray.formatEnableBits, 0x80000u);
    // Each unit takes five stream bits: unit 0's 0x1F00000 shifted left by 5 is 0x3E000000. The
    // client bit moves by one, from 0x80 to 0x100.
    EXPECT_EQ(gc->vertexArray.enabledStreamMask, 0x3E000000u);
    EXPECT_EQ(rout_IsEnabled(gc, GL_TEXTURE_COORD_ARRAY), GL_TRUE);
    gc->vertexArray.clientActiveTexture = 0;
    EXPECT_EQ(rout_IsEnabled(gc, GL_TEXTURE_COORD_ARRAY), GL_FALSE);
}

struct ClientArrayCase {
    const char* name;
    GLenum cap;
    bool rgba;
    // The masks expected in clientArrayEnables, formatEnableBits and enabledStreamMask. The first
    // records what the application asked for; the other two stay 0 when the array has no use in
    // this kind of context.
    uint32_t enable, format, stream;
};

class EnableClientArray : public StateTest, public ::testing::WithParamInterface<ClientArrayCase> {};

// Enables through the record path and disables through the render path, so both must work on the
// same client state. The context starts with no arrays on, which lets one OR at the end prove that
// all three masks are clear again.
TEST_P(EnableClientArray, SetsTheArraysBitsAndDisableClearsThem)
{
    const ClientArrayCase& c = GetParam();
    makeContext({.rgba = c.rgba});
    out_Enable(gc, c.cap);
    const VertexArrayState& a = gc->vertexArray;
    EXPECT_EQ(a.clientArrayEnables, c.enable);
    EXPECT_EQ(a.formatEnableBits, c.format);
    EXPECT_EQ(a.enabledStreamMask, c.stream);
    rout_Disable(gc, c.cap);
    EXPECT_EQ(a.clientArrayEnables | a.formatEnableBits | a.enabledStreamMask, 0u);
}

// Colour and index arrays share format 0x4006 and stream 0xF80. Each claims them only in its own
// kind of context, so the two can never both hold them.
INSTANTIATE_TEST_SUITE_P(
    Sim, EnableClientArray,
    ::testing::Values(ClientArrayCase{"Vertex", GL_VERTEX_ARRAY, true, 0x1, 0x1001, 0xF},
                      ClientArrayCase{"Normal", GL_NORMAL_ARRAY, true, 0x10, 0x8008, 0x70},
                      ClientArrayCase{"Color", GL_COLOR_ARRAY, true, 0x8, 0x4006, 0xF80},
                      ClientArrayCase{"ColorIndexContext", GL_COLOR_ARRAY, false, 0x8, 0, 0},
                      ClientArrayCase{"Index", GL_INDEX_ARRAY, false, 0x4, 0x4006, 0xF80},
                      ClientArrayCase{"IndexRgbaContext", GL_INDEX_ARRAY, true, 0x4, 0, 0},
                      ClientArrayCase{"TexCoordUnit0", GL_TEXTURE_COORD_ARRAY, true, 0x80, 0x40030, 0x1F00000},
                      ClientArrayCase{"EdgeFlag", GL_EDGE_FLAG_ARRAY, true, 0x2, 0x2000, 0x1000}),
    [](const auto& info) { return std::string(info.param.name); });

// Two independent users need the eye-space normals, and the bits may go only when the last one
// does. Both paths keep the mask current: the final release goes through out_Disable.
TEST_F(StateTest, LightingAndSphereMapsDecideTheEyeSpaceNormals)
{
    makeContext();
    rout_Enable(gc, GL_LIGHTING);
    // Compared with the whole constant rather than with non-zero, so every bit of it must be set.
    EXPECT_EQ(gc->transform.transformDirtyEnable & kDirtyEyeSpaceNormals, kDirtyEyeSpaceNormals);
    // Says that coordinate S of unit 0 uses a sphere map. It has no effect on the normals until
    // generation for that coordinate is enabled in the next call.
    gc->texture.sphereMapCoords = 0x1;
    rout_Enable(gc, GL_TEXTURE_GEN_S);
    rout_Disable(gc, GL_LIGHTING);
    EXPECT_EQ(gc->transform.transformDirtyEnable & kDirtyEyeSpaceNormals, kDirtyEyeSpaceNormals)
        << "a sphere-mapped coordinate still needs them";
    out_Disable(gc, GL_TEXTURE_GEN_S);
    EXPECT_EQ(gc->transform.transformDirtyEnable & kDirtyEyeSpaceNormals, 0u);
}

// ---------------------------------------------------------------------------
// The zero-intensity light and the filler lights.

std::vector<uint32_t> zeroLight(int slot)
{
    // The slot sits in bits 16 and up: for slot 15, 0x33000007 becomes 0x330F0007. Three colours
    // are zeroed before the last pair switches the light on, so it never shines with old colours.
    // That makes 4 + 4 + 4 + 2 = 14 words.
    const uint32_t h = uint32_t(slot) << 16;
    return {h | 0x33000007, 0, 0, 0, h | 0x33100007, 0, 0, 0, h | 0x33200007, 0, 0, 0, h | 0x23200001, 1};
}

std::vector<uint32_t> releasedLight(int slot, float diffuse)
{
    // Releasing a slot sends the application's stored colours again and leaves the light off. Only
    // the second colour is a parameter, since the tests change nothing but diffuse, and always to
    // a grey.
    const uint32_t h = uint32_t(slot) << 16;
    return {h | 0x33000007, f(0), f(0), f(0), h | 0x33100007, f(diffuse), f(diffuse), f(diffuse),
            h | 0x33200007, f(0), f(0), f(0), h | 0x23200001, 0};
}

std::vector<uint32_t> lightOn(int slot, bool on) { return {uint32_t(slot) << 16 | 0x23200001, uint32_t(on)}; }

// Walks the count 1, 2, 3, 2, 1: the extra light exists at exactly two lights and takes the
// highest free slot. Going up, it is loaded or released before the application's light goes on;
// going down, the application's light goes off first.
TEST_F(StateTest, TwoLightsKeepAZeroIntensityLightOn)
{
    makeContext();
    rout_Enable(gc, GL_LIGHT0);
    EXPECT_EQ(sent(), namedWords(lightOn(0, true)));
    rout_Enable(gc, GL_LIGHT1);
    EXPECT_EQ(sent(), namedWords(zeroLight(15) + lightOn(1, true)));
    EXPECT_EQ(gc->enable.waLightSlot, 15);
    rout_Enable(gc, GL_LIGHT2);
    EXPECT_EQ(sent(), namedWords(releasedLight(15, 0) + lightOn(2, true)));
    EXPECT_EQ(gc->enable.waLightSlot, -1);
    rout_Disable(gc, GL_LIGHT2);
    EXPECT_EQ(sent(), namedWords(lightOn(2, false) + zeroLight(15)));
    rout_Disable(gc, GL_LIGHT1);
    EXPECT_EQ(sent(), namedWords(lightOn(1, false) + releasedLight(15, 0)));
    // The extra light is not counted; otherwise the count could not tell when two lights are on.
    EXPECT_EQ(gc->light.enabledLightCount, 1);
}

// The application's light in the slot of the zero-intensity light gets
// its own colours back before it goes on.
TEST_F(StateTest, EnablingTheWorkaroundSlotRestoresTheApplicationsColours)
{
    makeContext();
    // Light 15 is still off, so these colours sit in state unsent. The release must fetch them
    // from here.
    gc->light.lights[15].diffuse[0] = gc->light.lights[15].diffuse[1] = gc->light.lights[15].diffuse[2] = 0.75f;
    rout_Enable(gc, GL_LIGHT0);
    rout_Enable(gc, GL_LIGHT1);
    // An assertion that stops the test, because everything after it depends on slot 15 being
    // taken.
    ASSERT_EQ(gc->enable.waLightSlot, 15);
    // Reading the words also uses them up, so the next check sees just those of the following
    // call.
    sentWords();
    rout_Enable(gc, GL_LIGHT0 + 15);
    EXPECT_EQ(sent(), namedWords(releasedLight(15, 0.75f) + lightOn(15, true)));
    EXPECT_EQ(gc->enable.waLightSlot, -1);
    EXPECT_EQ(gc->light.enabledLightCount, 3);
}

TEST_F(StateTest, FillerLightsFollowTheLightCount)
{
    // Chosen before makeContext. In this mode filler lights join the zero-intensity light once two
    // lights are on.
    GlobalConfiguration.settings.driverVariant = 0;
    makeContext();
    rout_Enable(gc, GL_LIGHT0);
    sentWords();
    rout_Enable(gc, GL_LIGHT1);
    EXPECT_EQ(sent(), namedWords(zeroLight(15) + zeroLight(14) + zeroLight(13) + zeroLight(12) + zeroLight(11) +
                                    lightOn(1, true)));
    // Bits 11 to 14, the four fillers. Slot 15 is tracked by waLightSlot alone and is not part of
    // this mask.
    EXPECT_EQ(gc->enable.waLightMask, 0x7800u);
    // A filler slot taken by the application: released first.
    gc->light.lights[13].diffuse[0] = gc->light.lights[13].diffuse[1] = gc->light.lights[13].diffuse[2] = 0.5f;
    rout_Enable(gc, GL_LIGHT0 + 13);
    std::vector<uint32_t> words = sentWords();
    std::vector<uint32_t> released = releasedLight(13, 0.5f);
    // Compares just the leading words, as more may follow the release. The min keeps the range
    // inside a stream that is too short, which then fails the comparison instead of reading past
    // the end.
    EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + std::min(words.size(), released.size())), released);
    EXPECT_EQ(gc->enable.waLightMask & (1u << 13), 0u);
    EXPECT_EQ(gc->enable.waLightSlot, -1) << "three lights";
    // Down to one light: every filler goes.
    rout_Disable(gc, GL_LIGHT0 + 13);
    // Lights 0, 1 and 13 were on, so this second disable brings the count from two to one.
    rout_Disable(gc, GL_LIGHT1);
    EXPECT_EQ(gc->enable.waLightMask, 0u);
    EXPECT_EQ(gc->enable.waLightSlot, -1);
}

TEST_F(StateTest, ZeroIntensityLightNeedsAFreeSlot)
{
    makeContext();
    gc->enable.lightEnables = 0xFFFF;
    // EnableWALight is called directly here, so room for the 14 words of one zero light is
    // reserved first. With all 16 slots taken it must return -1 and use none of it.
    gc->cmd.writePointer = kxReserveWords(gc, 14);
    EXPECT_EQ(EnableWALight(gc), -1);
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{});
}

// Enabling is noted in lightingChanged instead of being sent. Two lights bring no extra light
// here, and disabling sends the off word alone.
TEST_F(StateTest, ColourIndexLightsHaveNoZeroIntensityLight)
{
    makeContext({.rgba = false});
    rout_Enable(gc, GL_LIGHT0);
    rout_Enable(gc, GL_LIGHT1);
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{});
    EXPECT_EQ(gc->light.lightingChanged, 1);
    rout_Disable(gc, GL_LIGHT1);
    EXPECT_EQ(sent(), namedWords(lightOn(1, false)));
    EXPECT_EQ(gc->enable.waLightSlot, -1);
}

// ---------------------------------------------------------------------------
// Clip planes while frustum planes occupy the spare slots.

class EnableClipPlanes : public StateTest {
protected:
    void SetUp() override
    {
        StateTest::SetUp();
        // Has to be set before makeContext so that the context is built with it in place.
        GlobalConfiguration.polyClipMode = 3;
        makeContext();
        TransformState& t = gc->transform;
        t.polyclipFlags = kFrustumPlanesLoaded;
        // Every component is distinct, such as 40, 41, 42, 43 for plane 4, so a plane loaded into
        // the wrong slot shows up in the words.
        for (int k = 0; k < 6; ++k)
            for (int c = 0; c < 4; ++c)
                t.frustumPlanes[k][c] = float(10 * k + c);
        // User plane 2 leans towards frustum plane 3's direction.
        t.frustumPlanes[3][0] = 0;
        t.frustumPlanes[3][1] = 1;
        t.frustumPlanes[3][2] = 0;
        // (0, 2, 0) is parallel to plane 3's (0, 1, 0), cosine 1. The next best is plane 5 at
        // about 0.5773, barely ahead of plane 4 at 0.5772. The expected slots depend on this
        // order, so take care when changing the fill values.
        const float user[4] = {0, 2, 0, 7};
        std::memcpy(t.clipPlanes[2], user, sizeof user);
    }

    std::vector<uint32_t> plane(int slot, const float* v)
    {
        // The slot is added from bit 20 up: slot 2 gives 0x3920000F, followed by the four plane
        // coefficients.
        return {0x3900000F + (uint32_t(slot) << 20), f(v[0]), f(v[1]), f(v[2]), f(v[3])};
    }
};

// User plane 2 takes its own slot. The frustum plane it displaces moves to slot 3, whose plane
// points the same way and is the one best replaced. Slot 5, the second-best match, receives a copy
// of the user plane.
TEST_F(EnableClipPlanes, EnableLoadsTheUserPlaneAndMovesTheFrustumPlane)
{
    const TransformState& t = gc->transform;
    rout_Enable(gc, GL_CLIP_PLANE2);
    EXPECT_EQ(sent(), namedWords(plane(2, t.clipPlanes[2]) + plane(3, t.frustumPlanes[2]) +
                                    plane(5, t.clipPlanes[2])));
    EXPECT_EQ(t.polyclipFlags, kFrustumPlanesLoaded | kTpPolyclip);
    EXPECT_EQ(publishedProcs, gc->tables.renderProcs[5]) << "polygon clipping variant";
}

TEST_F(EnableClipPlanes, DisableReloadsEverySlot)
{
    const TransformState& t = gc->transform;
    rout_Enable(gc, GL_CLIP_PLANE2);
    rout_Enable(gc, GL_CLIP_PLANE0);
    sentWords();
    rout_Disable(gc, GL_CLIP_PLANE2);
    std::vector<uint32_t> expected;
    // Slots 1 to 5 get their own frustum planes back, which undoes the earlier moves. Slot 0 is
    // left out because user plane 0 is still on; it is loaded after them, together with its copy
    // in slot 5.
    for (int k = 1; k < 6; ++k)
        expected = expected + plane(k, t.frustumPlanes[k]);
    EXPECT_EQ(sent(), namedWords(expected + plane(0, t.clipPlanes[0]) + plane(5, t.clipPlanes[0])));
    EXPECT_EQ(t.polyclipFlags & kTpPolyclip, kTpPolyclip) << "plane 0 still on";
    rout_Disable(gc, GL_CLIP_PLANE0);
    // The flag and the clipping table go with the last user plane, not with the first one
    // disabled.
    EXPECT_EQ(t.polyclipFlags, kFrustumPlanesLoaded);
    EXPECT_EQ(publishedProcs, gc->tables.renderProcs[0]);
}

// ---------------------------------------------------------------------------
// The render variant.

struct SpecialistCase {
    const char* name;
    uint32_t textures, texGen, sphereMap, lights, polyclip;
    // The variant that textures and lighting call for. It differs from `table` under polygon
    // clipping, where table 5 is installed while the index still reads 0 or 1.
    int index;
    int table;
};

class Specialist : public StateTest, public ::testing::WithParamInterface<SpecialistCase> {};

TEST_P(Specialist, InstallsTheVariantOfTheState)
{
    const SpecialistCase& c = GetParam();
    makeContext();
    // Starts out all null, so a non-null entry must have been copied in by the selection.
    void* dispatch[700] = {};
    gc->header.dispatchTable = dispatch;
    // These addresses are compared and never called. With a different one in each table, an entry
    // copied from the wrong variant is noticed.
    for (int i = 0; i < 6; ++i)  // a Begin entry of its own in each variant
        procTableEntries(&tables[i])[int(Slot::Begin)] = reinterpret_cast<void*>(uintptr_t(0x1000 + i));
    gc->enable.textureEnables = c.textures;
    gc->enable.texGenEnables = c.texGen;
    gc->texture.sphereMapCoords = c.sphereMap;
    gc->enable.lightEnables = c.lights;
    gc->transform.polyclipFlags = c.polyclip;
    _glSelectVertexSpecialist(gc);
    ProcTable* table = gc->tables.renderProcs[c.table];
    EXPECT_EQ(gc->bind.specialistIndex, c.index);
    EXPECT_EQ(gc->tables.specialistProcs, table);
    EXPECT_EQ(gc->header.procs, table);
    EXPECT_EQ(publishedProcs, table);
    // Table 0 is skipped: the test makes no claim about the host table when the plain variant is
    // installed.
    if (table != gc->tables.renderProcs[0]) {
        EXPECT_EQ(dispatch[kSlotInfo[int(Slot::Begin)].hostOffset], reinterpret_cast<void*>(table->Begin))
            << "the host table takes the variant's per-vertex entries";
    }
}

// Lighting counts 1 and a texture on any unit 2, which add up to 3. A sphere-mapped coordinate
// counts like lighting, but only with its generation enabled. A 3D texture gives 4 regardless of
// lighting. A colour table alone does not count as a texture.
INSTANTIATE_TEST_SUITE_P(
    Sim, Specialist,
    ::testing::Values(SpecialistCase{"Plain", 0, 0, 0, 0, 0, 0, 0},
                      SpecialistCase{"Lit", 0, 0, 0, kLightLighting, 0, 1, 1},
                      SpecialistCase{"Textured", kTexture2D, 0, 0, 0, 0, 2, 2},
                      SpecialistCase{"TexturedLit", kTexture2D << 4, 0, 0, kLightLighting, 0, 3, 3},
                      SpecialistCase{"SphereMapped", kTexture2D, 0x1, 0x1, 0, 0, 3, 3},
                      SpecialistCase{"TexGenWithoutSphereMap", kTexture1D, 0x1, 0, 0, 0, 2, 2},
                      SpecialistCase{"Texture3DIgnoresLighting", kTexture3D, 0, 0, kLightLighting, 0, 4, 4},
                      SpecialistCase{"ColourTableAloneIsNoTexture", kTextureColorTable, 0, 0, 0, 0, 0, 0},
                      SpecialistCase{"PolygonClipping", 0, 0, 0, 0, kTpPolyclip, 0, 5},
                      SpecialistCase{"PolygonClippingLit", 0, 0, 0, kLightLighting, kTpPolyclip | 1, 1, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// While the compile table is installed, a state change may only note the new variant in
// specialistProcs. Replacing the current table would end the recording of the list.
TEST_F(StateTest, CompileTableStaysActiveWhileTheVariantChanges)
{
    makeContext();
    gc->header.procs = gc->tables.compileProcs;
    publishedProcs = gc->tables.compileProcs;
    rout_Enable(gc, GL_LIGHTING);
    EXPECT_EQ(gc->bind.specialistIndex, 1);
    EXPECT_EQ(gc->tables.specialistProcs, gc->tables.renderProcs[1]);
    EXPECT_EQ(gc->header.procs, gc->tables.compileProcs);
    EXPECT_EQ(publishedProcs, gc->tables.compileProcs);
}

TEST_F(StateTest, UntexturedVariantValidatesTexturesWhenTheGenerationMoved)
{
    makeContext();
    // Moves the shared word ahead of this context's copy. With no texture enabled the selection
    // itself must catch up, unlike the textured case, where that waits for Begin.
    generationWord += 3;
    _glSelectVertexSpecialist(gc);
    EXPECT_EQ(gc->textureShared.ownTextureGeneration, generationWord);
}

// result[0] is the index with the largest cosine and result[1] the runner-up. For (-2, 0, 0.1)
// plane 1 scores about 0.999 and plane 4 about 0.05, while the rest are 0 or negative. Ties go to
// the lower index.
TEST(SelectPlane, BestAndSecondBestByCosine)
{
    const float frustum[6][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1}};
    struct Case {
        float plane[4];
        int best, second;
    } cases[] = {
        {{0, 0, 1, 5}, 4, 0},     // along +z; the rest tie at 0 and keep the lowest index
        {{1, 1, 0, 0}, 0, 2},     // equal best values: the lower index wins
        {{-2, 0, 0.1f, 0}, 1, 4},
    };
    for (const Case& c : cases) {
        int result[2];
        selectPlane(frustum, c.plane, result);
        EXPECT_EQ(result[0], c.best);
        EXPECT_EQ(result[1], c.second);
    }
    // Every ordered comparison with NaN is false, so no plane can become best. Both results must
    // then be -1, and a caller has to check for that before using them as indices.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float nanPlane[4] = {nan, 0, 0, 0};
    int result[2];
    selectPlane(frustum, nanPlane, result);
    EXPECT_EQ(result[0], -1);
    EXPECT_EQ(result[1], -1);
}

}  // namespace
