// The render form of the evaluators on a context bound to the simulated
// device: the vertex packet of one evaluated vertex and the attributes sent
// again after it, and EvalMesh against the EvalCoord sequence of its grid
// points, with and without the row cache.
#include <gtest/gtest.h>

#include "immediate/immediate_fixture.h"

#include "core/error.h"
#include "immediate/neighbours.h"
#include "swgeom/evaluator.h"

#include <algorithm>
#include <cstring>

namespace {

using immtest::f;
using immtest::ImmediateTest;

class EvalRender : public ImmediateTest {
protected:
    void SetUp() override
    {
        ImmediateTest::SetUp();
        _glInitEvaluatorState(gc);
        // Maps whose value at u = 0.5 (v = 0.5) is P = (1, 2, 3, 4) cut to k.
        const float p1[8] = {0, 1, 2, 3, 2, 3, 4, 5};
        for (GLenum target = GL_MAP1_COLOR_4; target <= GL_MAP1_VERTEX_4; ++target)
            out_Map1f(gc, target, 0, 1, 4, 2, p1);
        const float p2[16] = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4};
        for (GLenum target = GL_MAP2_COLOR_4; target <= GL_MAP2_VERTEX_4; ++target)
            out_Map2f(gc, target, 0, 1, 8, 2, 0, 1, 4, 2, p2);
        const float index[2] = {5.0f, 5.8f};
        out_Map1f(gc, GL_MAP1_INDEX, 0, 1, 1, 2, index);  // 5.4 at u = 0.5
        ASSERT_EQ(gc->bind.error, GLenum(GL_NO_ERROR));
        const float current[4] = {0.125f, 0.25f, 0.375f, 0.5f};
        std::memcpy(gc->current.color, current, sizeof current);
        gc->current.colorTag = kColorKindRgba;
        std::memcpy(gc->current.normal, current, 3 * sizeof(float));
        std::memcpy(gc->current.texCoord[0], current, sizeof current);
        gc->current.index = 7.0f;
    }
    void TearDown() override
    {
        kxAllocFailHook = nullptr;
        _glFreeEvaluatorState(gc);
        ImmediateTest::TearDown();
    }

    void colorIndexVisual()
    {
        gc->visual.colorIndexMode = true;
        gc->visual.rgbaMode = false;
    }
};

struct PacketCase {
    const char* name;
    bool colorIndex;
    bool lighting;
    uint16_t enables;  // 1-D map bits
    std::vector<uint32_t> expected;  // vertex packet, then what is sent again
};

class OneVertex : public EvalRender, public ::testing::WithParamInterface<PacketCase> {};

TEST_P(OneVertex, IsOnePacketThenTheDisplacedAttributes)
{
    const PacketCase& c = GetParam();
    if (c.colorIndex)
        colorIndexVisual();
    gc->enable.map1Enables = c.enables;
    gc->beginEnd.beginEndWord = GL_POINTS;
    rin_EvalCoord1f(gc, 0.5f);
    EXPECT_EQ(sent(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OneVertex,
    ::testing::Values(
        PacketCase{"Vertex3TexCoord2ColorNormal", false, false, 0x095,
                   {0x3000FE67, f(1), f(2), f(3), f(1), f(2), f(4), f(1), f(2), f(3), f(1), f(2), f(3),
                    0x3020000F, f(0.125f), f(0.25f), f(0.375f), f(0.5f), 0x3030000F, f(0.125f), f(0.25f),
                    f(0.375f), f(0.5f), 0x30100007, f(0.125f), f(0.25f), f(0.375f)}},
        PacketCase{"Vertex4WinsOverVertex3", false, false, 0x180, {0x3000000F, f(1), f(2), f(3), f(4)}},
        PacketCase{"TexCoord4WinsOverTexCoord2", false, false, 0x0D0,
                   {0x300001E7, f(1), f(2), f(3), f(1), f(2), f(3), f(4), 0x3030000F, f(0.125f), f(0.25f),
                    f(0.375f), f(0.5f)}},
        PacketCase{"ColourWithoutVertexMapOnlySendsAgain", false, false, 0x001,
                   {0x3020000F, f(0.125f), f(0.25f), f(0.375f), f(0.5f)}},
        PacketCase{"ColorIndexUnlit", true, false, 0x082,
                   {0x30000407, f(1), f(2), f(3), 1382, 0x30200001, 1792}},
        PacketCase{"ColorIndexIgnoresColourAndTexture", true, false, 0x0BD,
                   {0x30000007, f(1), f(2), f(3), 0x3030000F, f(0.125f), f(0.25f), f(0.375f), f(0.5f), 0x30100007,
                    f(0.125f), f(0.25f), f(0.375f)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EvalRender, LitColorIndexVertexCarriesTheLitIndicesAroundThePacket)
{
    colorIndexVisual();
    litColorIndex(true);
    gc->enable.map1Enables = 1u << kEvalVertex3;
    // What lighting makes of the evaluated position with the current normal.
    SFVertex v{};
    const float pos[4] = {1, 2, 3, 1};
    std::memcpy(v.objectPos, pos, sizeof pos);
    v.normalRef = gc->current.normal;
    _glLightVertex(gc, &v);
    gc->beginEnd.beginEndWord = GL_POINTS;
    EvalCoord1Emit(gc, 0.5f);
    EXPECT_EQ(sent(), (std::vector<uint32_t>{0x226000FF, v.backColor, 0x30000407, f(1), f(2), f(3), v.frontColor}));
}

TEST_F(EvalRender, PendingColourAndPolyclipMarkerPrecedeTheVertex)
{
    gc->current.colorTag = kColor3Tag;
    gc->tail.needsPolyclipMarker = 1;
    gc->enable.map2Enables = 1u << kEvalVertex3;
    gc->beginEnd.beginEndWord = GL_POINTS;
    rin_EvalCoord2f(gc, 0.5f, 0.5f);
    EXPECT_EQ(sent(), (std::vector<uint32_t>{0x30200007, f(0.125f), f(0.25f), f(0.375f), 0x10900000, 0, 0x30000007,
                                             f(1), f(2), f(3)}));
    EXPECT_EQ(gc->current.colorTag & colorPending, 0u);
}

// In colour index the colour registers hold the current index, which a
// vertex without an index map takes: a pending colour stays pending.
TEST_F(EvalRender, ColorIndexVertexLeavesAPendingColourPending)
{
    colorIndexVisual();
    gc->current.colorTag = kColor3Tag;
    gc->enable.map2Enables = 1u << kEvalVertex3;
    gc->beginEnd.beginEndWord = GL_POINTS;
    rin_EvalCoord2f(gc, 0.5f, 0.5f);
    EXPECT_EQ(sent(), (std::vector<uint32_t>{0x30000007, f(1), f(2), f(3)}));
    EXPECT_EQ(gc->current.colorTag, kColor3Tag);
}

TEST_F(EvalRender, AutoNormalIsSentAndSentAgainAfterOneDimensionalVertices)
{
    gc->enable.autoNormal = 1;
    gc->enable.map1Enables = 1u << kEvalVertex3;
    gc->beginEnd.beginEndWord = GL_POINTS;
    rin_EvalCoord1f(gc, 0.5f);
    std::vector<uint32_t> words = sent();
    ASSERT_EQ(words.size(), 8u);
    EXPECT_EQ(words[4], 0x30100007u);
}

TEST_F(EvalRender, EvalCoordOutsideBeginEndWritesNothing)
{
    gc->enable.map1Enables = gc->enable.map2Enables = 0x1FF;
    rin_EvalCoord1f(gc, 0.5f);
    rin_EvalPoint2(gc, 1, 1);
    EXPECT_EQ(sent(), std::vector<uint32_t>{});
}

// The packets of a mesh are those of Begin, EvalCoord2Emit at its grid
// points in the walk's order, End, and one re-send.
struct RenderMeshCase {
    const char* name;
    GLenum mode;
    bool cacheFails;
};

class RenderMesh : public EvalRender, public ::testing::WithParamInterface<RenderMeshCase> {};

TEST_P(RenderMesh, MatchesTheEvalCoordSequence)
{
    const RenderMeshCase& c = GetParam();
    const float xyz[12] = {0, 0, 0, 0, 4, 0, 4, 0, 0, 4, 4, 1};
    out_Map2f(gc, GL_MAP2_VERTEX_3, 0, 4, 6, 2, 0, 4, 3, 2, xyz);
    out_MapGrid2f(gc, 4, 0, 4, 4, 0, 4);
    gc->enable.map2Enables = 1u << kEvalVertex3 | 1u << kEvalNormal | 1u << kEvalColor;
    // The polygon-clip variant, whose Begin arms the marker for every
    // vertex, evaluated or replayed from the row cache.
    gc->tables.specialistProcs = gc->tables.renderProcs[5];
    if (c.cacheFails)
        kxAllocFailHook = [](uint32_t) { return true; };
    rout_EvalMesh2(gc, c.mode, 0, 2, 0, 2);
    std::vector<uint32_t> mesh = sent();
    kxAllocFailHook = nullptr;
    if (c.mode == GL_LINE) {  // strips arm the marker, quad strips do not: one per vertex
        EXPECT_EQ(std::count(mesh.begin(), mesh.end(), 0x10900000u), 19);
    }

    // Replayed vertices carry the marker as evaluated ones do, so the mesh
    // is the same with the row cache and without.
    ProcTable* procs = gc->tables.specialistProcs;
    auto vertex = [&](int i, int j) { EvalCoord2Emit(gc, nullptr, float(i), float(j)); };
    if (c.mode == GL_FILL) {
        for (int i = 0; i < 2; ++i) {
            procs->Begin(GL_QUAD_STRIP);
            for (int j = 2; j >= 0; --j) {
                vertex(i, j);
                vertex(i + 1, j);
            }
            procs->End();
        }
    } else {
        const int strips[][3][2] = {{{0, 1}, {0, 0}, {1, 0}}, {{0, 2}, {0, 1}, {1, 1}}, {{0, 2}, {1, 2}, {-1}},
                                    {{1, 1}, {1, 0}, {2, 0}}, {{1, 2}, {1, 1}, {2, 1}}, {{1, 2}, {2, 2}, {-1}},
                                    {{2, 2}, {2, 1}, {2, 0}}};
        for (const auto& strip : strips) {
            procs->Begin(GL_LINE_STRIP);
            for (const auto& v : strip)
                if (v[0] >= 0)
                    vertex(v[0], v[1]);
            procs->End();
        }
    }
    evalResendCurrent(gc, gc->enable.map2Enables);
    // sent() answers everything the adapter decoded so far: the mesh, then
    // the sequence.
    std::vector<uint32_t> both = sent();
    ASSERT_EQ(both.size(), 2 * mesh.size());
    EXPECT_EQ(mesh, std::vector<uint32_t>(both.begin() + long(mesh.size()), both.end()));
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderMesh,
                         ::testing::Values(RenderMeshCase{"Fill", GL_FILL, false},
                                           RenderMeshCase{"FillUncached", GL_FILL, true},
                                           RenderMeshCase{"Line", GL_LINE, false},
                                           RenderMeshCase{"LineUncached", GL_LINE, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EvalRender, EmptyMeshesSendWhatTheirModeRequires)
{
    gc->enable.map2Enables = gc->enable.map1Enables = 1u << kEvalVertex3 | 1u << kEvalNormal;
    rout_EvalMesh2(gc, GL_FILL, 0, 2, 2, 1);  // reversed j: nothing at all
    rout_EvalMesh2(gc, GL_LINE, 1, 1, 0, 2);  // one column: nothing at all
    EXPECT_EQ(sent(), std::vector<uint32_t>{});
    rout_EvalMesh2(gc, GL_FILL, 1, 1, 0, 2);  // one column: the re-send only
    EXPECT_EQ(sent(), (std::vector<uint32_t>{0x30100007, f(0.125f), f(0.25f), f(0.375f)}));
    // What would reach End with too few vertices for its mode is not sent:
    // the adapter refuses such a Begin.  The re-send still goes.
    rout_EvalMesh1(gc, GL_LINE, 2, 1);
    rout_EvalMesh1(gc, GL_LINE, 2, 2);
    rout_EvalMesh2(gc, GL_POINT, 0, 1, 1, 0);
    rout_EvalMesh2(gc, GL_FILL, 0, 2, 1, 1);
    gc->enable.map2Enables = 1u << kEvalNormal;
    rout_EvalMesh2(gc, GL_LINE, 0, 2, 0, 2);
    std::vector<uint32_t> resend = {0x30100007, f(0.125f), f(0.25f), f(0.375f)}, all = resend;
    for (int k = 0; k < 5; ++k)
        all.insert(all.end(), resend.begin(), resend.end());
    EXPECT_EQ(sent(), all);
}

}  // namespace
