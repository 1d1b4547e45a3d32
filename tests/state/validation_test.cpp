// Attribute validation on the simulated device: the words of each group on
// a context as created, the order of a whole validation, the derived
// blocks, the zero-intensity light, the front-cull lighting set and the
// room each group asks for.
#include <gtest/gtest.h>

#include "expected_groups.h"
#include "state_fixture.h"

#include "state/state_common.h"

#include <algorithm>
#include <bit>
#include <functional>

namespace {

using namespace statetest;

// One group alone, on a context as created.
struct GroupCase {
    const char* name;
    uint32_t mask;
    bool rgba;
    std::function<std::vector<uint32_t>()> words;
};

class ValidationGroup : public StateTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(ValidationGroup, WritesTheGroupsWordsAndClearsItsBit)
{
    const GroupCase& c = GetParam();
    makeContext({.rgba = c.rgba});
    gc->attrib.attributeDirty = kAttributeDirtyInitial;
    _glValidateAttributeState(gc, c.mask);
    EXPECT_EQ(sent(), namedWords(c.words()));
    EXPECT_EQ(gc->attrib.attributeDirty, kAttributeDirtyInitial & ~c.mask);
}

const GroupCase kGroupCases[] = {
    {"ColorBufferRgba", kGroupColorBuffer, true, [] { return colorBufferRgba() + rasterBlockRgba(); }},
    {"ColorBufferIndex", kGroupColorBuffer, false,
     [] {
         return std::vector<uint32_t>{0xE0260078, 0x00001000, 0xE0270000, 0x00100000} + syncPair() +
                std::vector<uint32_t>{0xE02B003F, 0x00FFFFFF, 0xE03700C0, 0xCC000000, 0xE0250040, 0x1000000} + syncPair() +
                std::vector<uint32_t>{0x120000ED, 0, 0x12800018, 0, 0xE0040080, 0, 0xE00600B5, 0,
                                      0xE005005F, 1, 0xE0BC0001, 0, 0x10900008, 0};
     }},
    {"CurrentRgba", kGroupCurrent, true, currentRgba},
    // The index 1.0 scaled by 256 and rounded: the low half of 10486016.0's bits.
    {"CurrentIndex", kGroupCurrent, false,
     [] {
         return std::vector<uint32_t>{0x30200001, 0x0100, 0x22100001, 1, 0x30100007, f(0), f(0), f(1),
                                      0x3030000F, f(0), f(0), f(0), f(1), 0x3040000F, f(0), f(0), f(0), f(1)};
     }},
    {"DepthBuffer", kGroupDepthBuffer, true,
     [] { return syncPair() + std::vector<uint32_t>{0xE0210010, 0x10000} + rasterBlockRgba(); }},
    {"Fog", kGroupFog, true,
     [] {
         return std::vector<uint32_t>{0xE03600FF, 0, 0x25000001, 2, 0x251000FF, f(1), 0x252000FF, f(0),
                                      0x253000FF, f(1), 0x21200001, 1} +
                rasterBlockRgba();
     }},
    {"Hint", kGroupHint, true, [] { return std::vector<uint32_t>{0xE0180040, 0x1010}; }},
    {"LightingRgba", kGroupLighting, true, [] { return lightingRgba() + lightsBlockRgba(); }},
    {"LightingIndexWithLightingOff", kGroupLighting, false, [] { return std::vector<uint32_t>{}; }},
    {"Line", kGroupLine, true,
     [] {
         return std::vector<uint32_t>{0xE018000F, 0x1010, 0xE005000F, 1, 0xE05000FF, 0xFFFF0000,
                                      0xE0590003, 0,      0xE05A0003, 0} +
                rasterBlockRgba();
     }},
    {"Point", kGroupPoint, true, [] { return std::vector<uint32_t>{0xE0040007, 0x10} + rasterBlockRgba(); }},
    {"Polygon", kGroupPolygon, true,
     [] { return std::vector<uint32_t>{0xE0060002, 0, 0xE00B00FF, 0, 0xE00A00FF, 0} + rasterBlockRgba(); }},
    {"PolygonStipple", kGroupPolygonStipple, true, stipple},
    {"Scissor", kGroupScissor, true, [] { return std::vector<uint32_t>{0x80BE0003, 0, 0} + rasterBlockRgba(); }},
    {"StencilBuffer", kGroupStencilBuffer, true,
     [] {
         return syncPair() + std::vector<uint32_t>{0xE02C00C0, 0xFF000000, 0xE02400FF, 0x00FF7111} +
                rasterBlockRgba();
     }},
    {"Texture", kGroupTexture, true, texture},
    {"Transform", kGroupTransform, true, [] { return transformPlanes() + clipBlock(); }},
    // Width 0 before the first glViewport: scale 0, bias 0; depth 0..1.
    {"Viewport", kGroupViewport, true,
     [] {
         return std::vector<uint32_t>{0x3A00000F, f(0.00048828125f), f(1.0f - 0.00048828125f), f(0), f(-0.0f),
                                      0xE0C200FF, 0, 0x3A100003, f(0), f(1)};
     }},
    {"EnableAloneSendsTheThreeBlocks", kGroupEnable, true,
     [] { return clipBlock() + rasterBlockRgba() + lightsBlockRgba(); }},
    {"EnableIndexHasNoLightsBlock", kGroupEnable, false,
     [] {
         return clipBlock() + std::vector<uint32_t>{0xE0250040, 0x1000000} + syncPair() +
                std::vector<uint32_t>{0x120000ED, 0, 0x12800018, 0, 0xE0040080, 0, 0xE00600B5, 0,
                                      0xE005005F, 1, 0xE0BC0001, 0, 0x10900008, 0};
     }},
    {"GroupsWithoutWords", kGroupPixelMode | kGroupAccumBuffer | kGroupEval | kGroupList | 0x20000000, true,
     [] { return std::vector<uint32_t>{}; }},
};

INSTANTIATE_TEST_SUITE_P(Sim, ValidationGroup, ::testing::ValuesIn(kGroupCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A new context's first validation: every handled group once, in the
// fixed order, then the three blocks.
TEST_F(StateTest, WholeMaskSendsEveryGroupOnceInOrder)
{
    makeContext();
    _glValidateAttributeState(gc, kAttributeDirtyInitial);
    std::vector<uint32_t> expected = wholeValidationRgba({0, 0}, viewportWords(0, 0, 0, 0));
    EXPECT_EQ(sent(), namedWords(expected));
    EXPECT_EQ(gc->attrib.attributeDirty, 0u);
}

// Two enabled lights get a zero-intensity light in the highest free slot;
// one or three do not, nor does a colour-index context.
struct WaLightCase {
    const char* name;
    uint32_t lights;
    bool rgba;
    int slot;
};

class ValidationWaLight : public StateTest, public ::testing::WithParamInterface<WaLightCase> {};

TEST_P(ValidationWaLight, TwoLightsGetAZeroIntensityLight)
{
    const WaLightCase& c = GetParam();
    makeContext({.rgba = c.rgba});
    gc->enable.lightEnables = c.lights;
    _glValidateAttributeState(gc, kGroupEnable);
    std::vector<uint32_t> words = sentWords();
    EXPECT_EQ(gc->enable.waLightSlot, c.slot);
    const uint32_t h = uint32_t(c.slot) << 16;
    std::vector<uint32_t> zeroLight = {h | 0x33000007, 0, 0, 0, h | 0x33100007, 0, 0, 0,
                                       h | 0x33200007, 0, 0, 0, h | 0x23200001, 1};
    bool found = std::search(words.begin(), words.end(), zeroLight.begin(), zeroLight.end()) != words.end();
    EXPECT_EQ(found, c.slot >= 0);
    if (c.rgba) {
        EXPECT_EQ(gc->light.enabledLightCount, std::popcount(c.lights & 0xFFFF));
    }
}

INSTANTIATE_TEST_SUITE_P(Sim, ValidationWaLight,
                         ::testing::Values(WaLightCase{"TwoLights", 0x3, true, 15},
                                           WaLightCase{"TwoLightsWithFifteenOn", 0x8001, true, 14},
                                           WaLightCase{"OneLight", 0x1, true, -1},
                                           WaLightCase{"ThreeLights", 0x7, true, -1},
                                           WaLightCase{"ColourIndex", 0x3, false, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two-sided lighting with only front faces culled: the back material goes
// into the front registers with a negated normal matrix, once.
TEST_F(StateTest, FrontCullTwoSidedLightingLoadsTheNegatedSetOnce)
{
    makeContext();
    gc->enable.lightEnables = kLightLighting;
    gc->enable.rasterEnables |= kRasterCullFace;
    gc->light.lightModelTwoSide = 1;
    gc->raster.cullFaceBits = 0xC;
    gc->light.materials[1].ambient[0] = 0.5f;
    _glValidateAttributeState(gc, kGroupLighting | kGroupEnable);
    std::vector<uint32_t> words = sentWords();
    EXPECT_EQ(gc->transform.negateMatrices, 1u);
    std::vector<uint32_t> sww = {0xE0060007, 0x13, 0x310001FF, f(-1), f(-0.0f), f(-0.0f), f(-0.0f), f(-1),
                                 f(-0.0f), f(-0.0f), f(-0.0f), f(-1), 0x23030001, 3, 0x33610007, f(0.5f)};
    auto at = std::search(words.begin(), words.end(), sww.begin(), sww.end());
    ASSERT_NE(at, words.end()) << "the front-cull set";
    EXPECT_EQ(std::search(at + 1, words.end(), sww.begin(), sww.begin() + 2), words.end()) << "sent once";
    // The polygon word of the raster block marks back faces culled.
    std::vector<uint32_t> polygon = {0xE00600B5, 0x3};
    EXPECT_NE(std::search(words.begin(), words.end(), polygon.begin(), polygon.end()), words.end());

    _glValidateAttributeState(gc, kGroupLighting | kGroupEnable);
    words = sentWords();
    EXPECT_EQ(std::search(words.begin(), words.end(), sww.begin(), sww.begin() + 2), words.end())
        << "not repeated while the adapter holds it";
    // The back material is still what the front registers get.
    std::vector<uint32_t> backInFront = {0x33610007, f(0.5f)};
    EXPECT_NE(std::search(words.begin(), words.end(), backInFront.begin(), backInFront.end()), words.end());
}

TEST_F(StateTest, LogicOpBlendEquationSendsNoEquationWordAndTheLogicOpBit)
{
    makeContext();
    gc->raster.blendEquation = GL_LOGIC_OP;
    gc->enable.rasterEnables |= kRasterBlend;
    _glValidateAttributeState(gc, kGroupColorBuffer);
    std::vector<uint32_t> words = sentWords();
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_FALSE(words[i] == 0xE0370024) << "no blend-equation word";
    std::vector<uint32_t> enables = {0x120000ED, 0x1};
    EXPECT_NE(std::search(words.begin(), words.end(), enables.begin(), enables.end()), words.end());
}

// A group never straddles two buffers, nor ends at limit: it asks for the
// most it can write.
struct RoomCase {
    const char* name;
    uint32_t mask;
    uint32_t words;        // what the group writes in this state
    uint32_t firstHeader;  // its first word
    std::function<void(GLContext*)> setup;
};

class ValidationRoom : public StateTest, public ::testing::WithParamInterface<RoomCase> {};

// Frustum planes in the spare slots, planes 0-4 on and 5 off, each user
// plane displacing its frustum plane into slot 5.
void displacingPlanes(GLContext* gc)
{
    gc->transform.polyclipFlags = kFrustumPlanesLoaded;
    gc->enable.clipEnables = 0x1F;
    for (int i = 0; i < 5; ++i) {
        gc->transform.clipPlanes[i][2] = 1.0f;
        gc->transform.frustumPlanes[i][0] = 1.0f;
    }
    gc->transform.frustumPlanes[5][2] = 1.0f;
    gc->transform.frustumPlanes[5][3] = 1.0f;
}

TEST_P(ValidationRoom, GroupStartsAFreshBufferWhenItWouldReachLimit)
{
    const RoomCase& c = GetParam();
    makeContext();
    c.setup(gc);
    const uint32_t limit = kBufferDwords - kBufferSlackBytes / 4;
    for (uint32_t left : {c.words, c.words + 1}) {
        fillTo(limit - left);
        kxsim::simClear();
        _glValidateAttributeState(gc, c.mask);
        _glUQUpdateFlush(gc);
        _glUQPoll(gc);
        std::vector<kxsim::SimPacket> log = kxsim::simPackets();
        size_t at = 0;
        while (at < log.size() && (log[at].fromFifo || log[at].header != c.firstHeader))
            ++at;
        ASSERT_LT(at, log.size()) << "the group was sent";
        ASSERT_GT(at, 0u);
        EXPECT_EQ(log[at - 1].fromFifo, left == c.words)
            << left << " dwords left before limit: the group " << (left == c.words ? "starts" : "continues")
            << " a buffer";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sim, ValidationRoom,
    ::testing::Values(
        RoomCase{"StencilWritesEightWords", kGroupStencilBuffer, 8, 0xEF6100FF, [](GLContext*) {}},
        RoomCase{"ClipBlockWritesEightyTwoWords", kGroupEnable, 82, 0x3950000F, displacingPlanes},
        // The same planes through the transform group: three slots a plane.
        RoomCase{"TransformWritesSeventyFiveWords", kGroupTransform, 75, __glClipPlaneOpcodes[0] | 0xF,
                 displacingPlanes}),
    [](const auto& info) { return std::string(info.param.name); });

// Every step of the validation table, over a sweep of states that reach
// its writer's branches (both visuals, the overlay, every enable word,
// two-sided lighting with each cull set, the frustum planes in the spare
// slots, two enabled lights and their workaround light): what it writes in
// one go never passes the room it asks for, so no group writes past limit
// without the buffer being submitted first.
TEST_F(StateTest, EveryStepWritesWithinItsRoom)
{
    makeContext();
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    uint32_t most[std::size(kValidationSteps)] = {};
    const uint32_t savedPolyClip = GlobalConfiguration.polyClipMode;
    for (int round = 0; round < 250; ++round) {
        const bool rgba = next() & 1;
        gc->visual.rgbaMode = rgba;
        gc->visual.colorIndexMode = !rgba;
        gc->visual.overlayMode = int(next() % 3);
        EnableState& e = gc->enable;
        e.rasterEnables = next();
        // Two lights a third of the time, for the workaround light.
        e.lightEnables = (next() % 3 == 0 ? 0x5u : next() & 0xFFFF) | (next() & (kLightLighting | kLightColorMaterial));
        e.clipEnables = next() & 0x3FF;
        e.texGenEnables = next() & 0xFF;
        e.waLightSlot = -1;
        gc->light.lightModelTwoSide = next() & 1;
        gc->light.lightModelColorControl = next() & 1;
        gc->raster.cullFaceBits = (next() & 1) ? 0xC : (next() & 1) ? 0x3 : 0xF;
        gc->raster.blendEquation = (next() & 1) ? GLenum(GL_LOGIC_OP) : GLenum(GL_FUNC_ADD);
        gc->texture.sphereMapCoords = next() & 1;
        gc->transform.negateMatrices = next() & 1;
        gc->transform.polyclipFlags = next() & (kFrustumPlanesLoaded | kTpPolyclip);
        GlobalConfiguration.polyClipMode = next() & kTpPolyclip;
        gc->current.colorTag = uint32_t(1) << (next() % 3);
        for (int i = 0; i < kClipPlanes; ++i)
            for (int k = 0; k < 4; ++k) {
                gc->transform.clipPlanes[i][k] = float(int(next() % 5) - 2);
                gc->transform.frustumPlanes[i][k] = float(int(next() % 5) - 2);
            }
        for (LightSource& l : gc->light.lights)
            l.nullPosition = next() & 1;
        for (size_t k = 0; k < std::size(kValidationSteps); ++k) {
            const ValidationStep& step = kValidationSteps[k];
            if (!step.write)
                continue;
            uint32_t* w = reserveAt(gc, gc->cmd.writePointer, 2048);
            uint32_t* const start = w;
            gc->cmd.writePointer = w;
            w = step.write(gc, w);
            const uint32_t written = uint32_t(w - start);
            ASSERT_LE(written, step.room) << step.name << " in round " << round;
            most[k] = std::max(most[k], written);
            gc->cmd.writePointer = w;
        }
        if (round % 50 == 49)
            sentWords();
    }
    GlobalConfiguration.polyClipMode = savedPolyClip;
    for (size_t k = 0; k < std::size(kValidationSteps); ++k) {
        if (kValidationSteps[k].write) {
            EXPECT_GT(most[k], 0u) << kValidationSteps[k].name << " was never written";
        }
    }
    sentWords();
}

}  // namespace
