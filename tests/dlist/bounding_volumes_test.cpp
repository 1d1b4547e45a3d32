// Bounding volumes of lists: what the EndList passes insert, and how the
// replay culls a list whose volume lies off screen.
#include <gtest/gtest.h>

#include "dlist/dlist_fixture.h"

#include "dlist/bounding_volumes.h"
#include "dlist/compile.h"

#include <cmath>
#include <array>
#include <cstring>
#include <functional>

namespace listtest {
namespace {

constexpr int kVertices = 210;

class VolumeTest : public ListTest {
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        _glInitVertexArrayState(gc);
        procs()->VertexPointer(gc, 3, GL_FLOAT, 0, positions);
        procs()->EnableClientState(gc, GL_VERTEX_ARRAY);
        // Only the passes under test, whatever else EndList could do.
        gc->list.listOptions.optMask = PASS_GLOBAL_BOX | PASS_LOCAL_BOXES;
    }

    // Positions spread over [x0, x1] x [-0.5, 0.5] at depth z.
    void place(float x0, float x1, float z = 0.0f)
    {
        for (int i = 0; i < kVertices; ++i) {
            const float t = float(i) / float(kVertices - 1);
            positions[3 * i] = x0 + (x1 - x0) * t;
            positions[3 * i + 1] = float(i % 3) * 0.5f - 0.5f;
            positions[3 * i + 2] = z;
        }
    }

    void compile(const std::function<void(ProcTable*)>& commands)
    {
        out_NewList(gc, 1, GL_COMPILE);
        commands(procs());
        out_EndList(gc);
    }

    std::vector<uint32_t> opcodes() const
    {
        std::vector<uint32_t> ops;
        const DisplayList* list = kxFindList(names(), 1);
        for (const ListBlock* b = list ? list->firstBlock : nullptr; b; b = b->next)
            for (const uint8_t* p = b->items(); p < b->items() + b->used; p += itemBytes(p))
                ops.push_back(loadWord(p) & 0xff);
        return ops;
    }
    const uint8_t* item(size_t i) const
    {
        const ListBlock* b = kxFindList(names(), 1)->firstBlock;
        const uint8_t* p = b->items();
        while (i--)
            p += itemBytes(p);
        return p;
    }

    float positions[3 * kVertices]{};
};

// Two draws with a colour between them: the geometry of one stretch that
// the global pass wraps.
void twoDraws(GLContext* gc, ProcTable* t)
{
    t->DrawArrays(gc, GL_TRIANGLES, 0, kVertices / 2);
    t->Color3f(0.0f, 1.0f, 0.0f);
    t->DrawArrays(gc, GL_TRIANGLES, kVertices / 2, kVertices / 2);
}

TEST_F(VolumeTest, GlobalPassWrapsTheRegion)
{
    place(-0.5f, 0.5f);
    compile([&](ProcTable* t) {
        t->Color3f(1.0f, 0.0f, 0.0f);
        twoDraws(gc, t);
        t->Enable(gc, GL_DEPTH_TEST);
    });
    const std::vector<uint32_t> expected = {kOpColor3fv, kOpOctagonTest, kOpBoxTest, kOpDrawArrays, kOpColor3fv,
                                            kOpDrawArrays, kOpJump,      kOpColor3fv, kOpEnable};
    ASSERT_EQ(opcodes(), expected);
    const uint8_t* octagon = item(1);
    EXPECT_EQ(loadWord(octagon), 0x0244000Cu);
    EXPECT_EQ(loadWord(octagon + 4 + 576), uint32_t(uintptr_t(item(7)))) << "skip target: the colour copy";
    EXPECT_EQ(loadWord(item(6) + 4), uint32_t(uintptr_t(item(8)))) << "jump target: after the copy";
    EXPECT_EQ(std::memcmp(item(7), item(4), 16), 0) << "the copy is the last colour of the region";
    float box[6];
    std::memcpy(box, item(2) + 4, sizeof box);
    EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{-0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 0.0f}));
}

// Runs longer than maxBBoxVerts inside the region: each gets a box test
// of its own, the first one's reserved behind the octagon test.
TEST_F(VolumeTest, LongRunsInTheRegionGetTheirOwnBoxTests)
{
    std::vector<float> many(3 * 1200);
    for (int i = 0; i < 1200; ++i)
        many[3 * i] = i < 600 ? -0.5f : 0.25f, many[3 * i + 1] = float(i % 2), many[3 * i + 2] = float(i % 3);
    procs()->VertexPointer(gc, 3, GL_FLOAT, 0, many.data());
    compile([&](ProcTable* t) {
        t->DrawArrays(gc, GL_POINTS, 0, 600);
        t->Color3f(0.0f, 1.0f, 0.0f);
        t->DrawArrays(gc, GL_POINTS, 600, 600);
    });
    const std::vector<uint32_t> expected = {kOpOctagonTest, kOpBoxTest,    kOpDrawArrays, kOpColor3fv,
                                            kOpBoxTest,     kOpDrawArrays, kOpJump,       kOpColor3fv};
    ASSERT_EQ(opcodes(), expected);
    for (auto [at, x] : {std::pair{1, -0.5f}, std::pair{4, 0.25f}}) {
        float box[6];
        std::memcpy(box, item(at) + 4, sizeof box);
        EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{x, x, 0, 1, 0, 2})) << "box test " << at;
    }
}

// Where the geometry lies decides whether the replay draws it; the
// colour after the list is the list's last colour either way.
struct CullCase {
    const char* name;
    float x0, x1, z;
    float guard;
    bool drawn;
};
const CullCase kCullCases[] = {
    {"Inside", -0.5f, 0.5f, 0.0f, 1.15f, true},
    {"BeyondLeftPlane", -3.0f, -2.0f, 0.0f, 1.15f, false},
    {"BeyondRightPlane", 1.2f, 4.0f, 0.0f, 1.15f, false},
    {"StraddlingRightPlane", 0.5f, 4.0f, 0.0f, 1.15f, true},
    {"InGuardBand", 1.02f, 1.12f, 0.0f, 1.15f, true},
    {"InGuardBandWithoutGuard", 1.02f, 1.12f, 0.0f, 1.0f, false},
    {"BehindFarPlane", -0.5f, 0.5f, 1.5f, 1.15f, false},
};

class CullTest : public VolumeTest, public ::testing::WithParamInterface<CullCase> {};

TEST_P(CullTest, ReplayDrawsOnlyAVisibleVolume)
{
    const CullCase& c = GetParam();
    gc->list.listOptions.guardFactor = c.guard;
    place(c.x0, c.x1, c.z);
    compile([&](ProcTable* t) { twoDraws(gc, t); });
    ASSERT_EQ(opcodes()[0], uint32_t(kOpOctagonTest));

    procs()->Color3f(1.0f, 0.0f, 0.0f);
    twoDraws(gc, procs());
    procs()->Color3f(1.0f, 0.0f, 0.0f);
    sentWords();
    procs()->CallList(gc, 1);
    const auto replayed = sent();
    EXPECT_EQ(gc->current.color[1], 1.0f);
    EXPECT_EQ(gc->current.color[0], 0.0f);

    procs()->Color3f(1.0f, 0.0f, 0.0f);
    sentWords();
    if (c.drawn)
        twoDraws(gc, procs());
    else
        procs()->Color3f(0.0f, 1.0f, 0.0f);
    EXPECT_EQ(replayed, sent());
    EXPECT_EQ(gc->beginEnd.bboxTested, 0u) << "the jump ends the test's validity";
    EXPECT_EQ(takeError(), GL_NO_ERROR);
}
INSTANTIATE_TEST_SUITE_P(Volumes, CullTest, ::testing::ValuesIn(kCullCases), ByName());

// Every pass EndList runs by default: the groups become a hardware item
// inside the octagon test, and the test still decides the replay.
TEST_F(VolumeTest, EveryPassTogetherStillCullsTheList)
{
    gc->list.listOptions.optMask = 0xffff;
    for (float x : {3.0f, 0.0f}) {
        compile([&](ProcTable* t) {
            for (int g = 0; g < 2; ++g) {
                t->Begin(GL_TRIANGLES);
                for (int i = 0; i < kVertices / 2; ++i)
                    t->Vertex3f(x + 0.5f * float(i % 2), 0.5f * float(i % 3) - 0.5f, 0.0f);
                t->End();
            }
        });
        const std::vector<uint32_t> ops = opcodes();
        ASSERT_EQ(ops.front(), uint32_t(kOpOctagonTest)) << x;
        EXPECT_EQ(ops[1], uint32_t(kOpBoxTest)) << x;
        EXPECT_EQ(ops[2], uint32_t(kOpHardwareMultiDraw)) << x;
        sentWords();
        procs()->CallList(gc, 1);
        EXPECT_EQ(sentWords().empty(), x != 0.0f) << x;
    }
    EXPECT_EQ(takeError(), GL_NO_ERROR);
}

// A fog coordinate or secondary colour inside a group would end the
// region between a Begin and its End, where an invisible volume would
// continue without the Begin: such a list keeps its form and replays in
// full.
TEST_F(VolumeTest, RegionEndingInsideAGroupLeavesTheListAsItWas)
{
    auto group = [&](ProcTable* t) {
        t->Begin(GL_TRIANGLES);
        t->SecondaryColor3fEXT(gc, 0.5f, 0.5f, 0.5f);
        for (int i = 0; i < kVertices; ++i)
            t->Vertex3f(3.0f + float(i % 2), float(i % 3), 0.0f);
        t->End();
    };
    auto commands = [&](ProcTable* t) {
        t->Begin(GL_TRIANGLES);
        for (int i = 0; i < kVertices; ++i)
            t->Vertex3f(3.0f + float(i % 2), float(i % 3), 0.0f);
        t->End();
        group(t);
    };
    compile(commands);
    // The scan allows the global pass (the secondary colour does not move
    // its automaton), the pass gives up.
    for (uint32_t op : opcodes())
        EXPECT_NE(op, uint32_t(kOpOctagonTest));
    commands(procs());
    sentWords();
    procs()->CallList(gc, 1);
    const auto replayed = sent();
    commands(procs());
    EXPECT_EQ(replayed, sent());
    EXPECT_EQ(takeError(), GL_NO_ERROR);
}

TEST_F(VolumeTest, FogCoordinateClosesTheRegion)
{
    place(-0.5f, 0.5f);
    compile([&](ProcTable* t) {
        t->DrawArrays(gc, GL_TRIANGLES, 0, kVertices / 2);
        t->FogCoordfEXT(gc, 0.5f);
        t->DrawArrays(gc, GL_TRIANGLES, kVertices / 2, kVertices / 2);
    });
    const std::vector<uint32_t> expected = {kOpOctagonTest, kOpBoxTest,  kOpDrawArrays, kOpJump, kOpFogCoordfvEXT,
                                            kOpDrawArrays};
    EXPECT_EQ(opcodes(), expected) << "the later draw stays outside any test";
}

// The octagon test leaves a result in force when the volume lies inside,
// skips when it lies outside, and does nothing inside Begin/End; the box
// test records outcodes unless an inside octagon result is in force.
TEST_F(VolumeTest, TestItemsSetTheExecutorState)
{
    place(-0.5f, 0.5f);
    compile([&](ProcTable* t) { twoDraws(gc, t); });
    const uint8_t* octagon = item(0);
    const uint8_t* next = octagon + itemBytes(octagon);
    const uint8_t* skip = item(6);
    BeginEndState& be = gc->beginEnd;

    EXPECT_EQ(_glle_OctagonTest(gc, octagon + 4, next), next);
    EXPECT_EQ(be.bboxTested, 1u);
    EXPECT_EQ(be.bboxTestKind, 3);
    EXPECT_EQ(be.outcodeOr, 0);
    const float outside[6] = {2, 3, -1, 1, 0, 0};
    _glle_BoxTest(gc, reinterpret_cast<const uint8_t*>(outside));
    EXPECT_EQ(be.bboxTestKind, 3) << "ignored under an inside octagon result";
    _glle_EndOfRegion(gc, nullptr);
    EXPECT_EQ(be.bboxTested, 0u);

    _glle_BoxTest(gc, reinterpret_cast<const uint8_t*>(outside));
    EXPECT_EQ(be.bboxTested, 1u);
    EXPECT_EQ(be.bboxTestKind, 1);
    EXPECT_EQ(be.outcodeOr, 0x02);
    EXPECT_EQ(be.outcodeAnd, 0x02);
    const float straddling[6] = {-2, 0, -0.5f, 0.5f, 0, 0};
    _glle_BoxTest(gc, reinterpret_cast<const uint8_t*>(straddling));
    EXPECT_EQ(be.outcodeOr, 0x01);
    EXPECT_EQ(be.outcodeAnd, 0);

    // Moving the geometry off screen through the matrix: mvp is brought
    // up to date before the test.
    be.bboxTested = 0;
    procs()->Translatef(gc, 5.0f, 0.0f, 0.0f);
    EXPECT_EQ(_glle_OctagonTest(gc, octagon + 4, next), skip);
    EXPECT_EQ(be.bboxTested, 0u);

    be.beginMode = GL_TRIANGLES;
    EXPECT_EQ(_glle_OctagonTest(gc, octagon + 4, next), next) << "ignored inside Begin/End";
    be.beginMode = -1;
}

// A volume that straddles the view is neither skipped nor taken as inside:
// no result is left in force, its outcodes name the plane it crosses, and
// the box tests of its region still test.
TEST_F(VolumeTest, StraddlingVolumeLeavesNoResultInForce)
{
    place(0.5f, 4.0f);
    compile([&](ProcTable* t) { twoDraws(gc, t); });
    ASSERT_EQ(opcodes()[0], uint32_t(kOpOctagonTest));
    const uint8_t* octagon = item(0);
    const uint8_t* next = octagon + itemBytes(octagon);
    BeginEndState& be = gc->beginEnd;
    be.bboxTested = 0;
    EXPECT_EQ(_glle_OctagonTest(gc, octagon + 4, next), next);
    EXPECT_EQ(be.bboxTested, 0u);
    EXPECT_EQ(be.outcodeOr, 0x02);
    const float inside[6] = {-0.5f, 0.5f, -0.5f, 0.5f, 0, 0};
    _glle_BoxTest(gc, reinterpret_cast<const uint8_t*>(inside));
    EXPECT_EQ(be.bboxTestKind, 1);
    EXPECT_EQ(be.outcodeOr, 0);
    _glle_EndOfRegion(gc, nullptr);
}

// The local pass: runs between matrix changes, boxed when longer than
// minBBoxVerts.  An edge flag in the first group keeps the list from the
// global pass.
struct RunCase {
    const char* name;
    int vertices;
    bool boxed;
};
const RunCase kRunCases[] = {{"ShortRun", 150, false}, {"LongRun", 250, true}};

class LocalBoxTest : public VolumeTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(LocalBoxTest, LongRunsGetABoxTest)
{
    const RunCase& c = GetParam();
    compile([&](ProcTable* t) {
        t->Begin(GL_POINTS);
        t->EdgeFlag(GL_TRUE);
        t->Vertex3f(0, 0, 0);
        t->End();
        t->Rotatef(gc, 10.0f, 0, 0, 1);
        for (int g = 0; g < 2; ++g) {
            t->Begin(GL_POINTS);
            for (int i = 0; i < c.vertices / 2; ++i)
                t->Vertex3f(float(i), float(g), -1.0f);
            t->End();
        }
        t->Rotatef(gc, 10.0f, 0, 0, 1);
    });
    const std::vector<uint32_t> ops = opcodes();
    std::vector<uint32_t> outline;  // everything but the vertices
    for (uint32_t op : ops)
        if (op != kOpVertex3fv)
            outline.push_back(op);
    std::vector<uint32_t> expected = {kOpBegin, kOpEdgeFlagv, kOpEnd, kOpRotatef};
    if (c.boxed)
        expected.push_back(kOpBoxTest);
    for (uint32_t op : {kOpBegin, kOpEnd, kOpBegin, kOpEnd})
        expected.push_back(op);
    if (c.boxed)
        expected.push_back(kOpEndOfRegion);
    expected.push_back(kOpRotatef);
    EXPECT_EQ(outline, expected);
    if (c.boxed) {
        float box[6];
        std::memcpy(box, item(5) + 4, sizeof box);
        const float last = float(c.vertices / 2 - 1);
        EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{0, last, 0, 1, -1, -1}));
    }
    procs()->CallList(gc, 1);
    sentWords();
    EXPECT_EQ(gc->beginEnd.bboxTested, 0u) << "the end of the region ends the result";
    EXPECT_EQ(takeError(), GL_NO_ERROR);
}
INSTANTIATE_TEST_SUITE_P(Runs, LocalBoxTest, ::testing::ValuesIn(kRunCases), ByName());

// The octagon of a box about the origin: each prism's points lie on the
// box's faces or its diagonal cuts, and a point set's own positions stay
// inside the volume.
TEST(OctagonTest, PointsFollowTheBoxAndTheDiagonalExtents)
{
    const float box[6] = {-1, 1, -2, 2, -3, 3};
    float extents[9][2];
    const float k = 0.70710677f;
    // Extents of the eight corners of the box: the octagons are the
    // rectangles themselves.
    for (int i = 0; i < 9; ++i)
        extents[i][0] = 3.4028235e38f, extents[i][1] = -3.4028235e38f;
    for (int i = 0; i < 8; ++i) {
        const float d[3] = {box[i & 1], box[2 + (i >> 1 & 1)], box[4 + (i >> 2 & 1)]};
        const float e[9] = {d[0],
                            d[1],
                            d[2],
                            k * (d[1] - d[2]),
                            k * (d[1] + d[2]),
                            k * (d[0] - d[2]),
                            k * (d[0] + d[2]),
                            k * (d[0] - d[1]),
                            k * (d[0] + d[1])};
        for (int j = 0; j < 9; ++j)
            extents[j][0] = std::fmin(extents[j][0], e[j]), extents[j][1] = std::fmax(extents[j][1], e[j]);
    }
    float points[144];
    comp_boc(box, extents, points);
    for (int g = 0; g < 3; ++g) {
        const int third = g;  // the extrusion axis: x, y, z
        for (int i = 0; i < 16; ++i) {
            const float* p = points + 3 * (16 * g + i);
            EXPECT_EQ(p[third], box[2 * third + (i % 2 ? 0 : 1)]) << "group " << g << " point " << i;
            for (int a = 0; a < 3; ++a) {
                EXPECT_GE(p[a], box[2 * a] - 1e-5f) << "group " << g << " point " << i;
                EXPECT_LE(p[a], box[2 * a + 1] + 1e-5f) << "group " << g << " point " << i;
            }
        }
    }
    // y-z octagon: corner 1 (umax, vmax) lies at (y, z) = (5, 0), so
    // vertex 0 (amax, b1 - (a1 - amax)) is the box corner (2, -3) and
    // vertex 1 the corner (2, 3); each at the larger x, then the smaller.
    const std::vector<float> expected = {1, 2, -3, -1, 2, -3, 1, 2, 3, -1, 2, 3};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(points[i], expected[i], 1e-5f) << i;
}

// Positions on a circle: the x-y prism is the regular octagon around it,
// its corners cut by the diagonal extents, and every position lies inside
// each prism.
TEST_F(VolumeTest, OctagonOfACircleCutsTheSquaresCorners)
{
    constexpr int kSteps = 64;
    std::vector<std::array<float, 3>> circle;
    for (int i = 0; i < kSteps; ++i)
        for (float z : {-1.0f, 1.0f})
            circle.push_back({std::cos(6.2831853f * float(i) / kSteps), std::sin(6.2831853f * float(i) / kSteps), z});
    compile([&](ProcTable* t) {
        t->Begin(GL_POINTS);
        for (const auto& p : circle)
            t->Vertex3f(p[0], p[1], p[2]);
        t->End();
    });
    const float box[6] = {-1, 1, -1, 1, -1, 1};
    float points[144];
    _glBuildOctagonalBoundingBox(gc, kxFindList(names(), 1), box, points);
    constexpr int kAxes[3][3] = {{1, 2, 0}, {0, 2, 1}, {0, 1, 2}};  // a, b, extrusion
    for (int g = 0; g < 3; ++g) {
        const int a = kAxes[g][0], b = kAxes[g][1];
        auto vertex = [&](int i) { return points + 3 * (16 * g + 2 * i); };
        for (int i = 0; i < 16; ++i) {
            const float* p = points + 3 * (16 * g + i);
            EXPECT_EQ(p[kAxes[g][2]], i % 2 ? -1.0f : 1.0f) << "group " << g << " point " << i;
            if (g == 2) {
                EXPECT_LE(std::fabs(p[0] + p[1]), 1.4143f) << "corner cut, point " << i;
                EXPECT_LE(std::fabs(p[0] - p[1]), 1.4143f) << "corner cut, point " << i;
            }
        }
        // Inside the polygon V0..V7 (counter-clockwise in a, b).
        for (const auto& q : circle) {
            for (int i = 0; i < 8; ++i) {
                const float* v = vertex(i);
                const float* w = vertex((i + 1) % 8);
                const float cross = (w[a] - v[a]) * (q[b] - v[b]) - (w[b] - v[b]) * (q[a] - v[a]);
                EXPECT_GE(cross, -1e-4f) << "group " << g << " edge " << i;
            }
        }
    }
}

}  // namespace
}  // namespace listtest
