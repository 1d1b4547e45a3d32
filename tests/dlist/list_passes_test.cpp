// The EndList scan and the merging of neighbouring array draws.
#include <gtest/gtest.h>

#include "dlist/dlist_fixture.h"

#include "dlist/array_items.h"
#include "dlist/compile.h"

#include <cstring>

namespace listtest {
namespace {

class PassTest : public ListTest {
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        _glInitVertexArrayState(gc);
        for (int i = 0; i < 30; ++i) {
            positions[3 * i] = float(i);
            positions[3 * i + 1] = float(i % 7);
            positions[3 * i + 2] = 0.5f;
        }
        procs()->VertexPointer(gc, 3, GL_FLOAT, 0, positions);
        procs()->EnableClientState(gc, GL_VERTEX_ARRAY);
    }

    // The items of list 1 after compiling the commands, as (opcode, first
    // item word address) pairs.
    std::vector<const uint8_t*> items(const std::function<void(ProcTable*)>& commands)
    {
        // The merged items as the merging pass leaves them, before the
        // hardware pass records their streams.
        const uint32_t passes = gc->list.listOptions.optMask;
        gc->list.listOptions.optMask &= ~PASS_HW_ARRAYS;
        out_NewList(gc, 1, GL_COMPILE);
        commands(procs());
        out_EndList(gc);
        gc->list.listOptions.optMask = passes;
        std::vector<const uint8_t*> found;
        const DisplayList* list = kxFindList(names(), 1);
        for (const ListBlock* b = list ? list->firstBlock : nullptr; b; b = b->next)
            for (const uint8_t* p = b->items(); p < b->items() + b->used; p += itemBytes(p))
                found.push_back(p);
        return found;
    }
    static uint32_t opcode(const uint8_t* item) { return loadWord(item) & 0xff; }
    static DrawArraysDescriptor descriptor(const uint8_t* item)
    {
        DrawArraysDescriptor d;
        std::memcpy(&d, item + 8, sizeof d);
        return d;
    }
    // Word i of an item's payload after its descriptor.
    static uint32_t after(const uint8_t* item, uint32_t i) { return loadWord(item + 8 + 72 + 4 * i); }

    ListScanSummary scan(const std::function<void(ProcTable*)>& commands)
    {
        items(commands);
        ListScanSummary s{};
        _glScanList(gc, kxFindList(names(), 1), &s);
        _glFreeListGroups(gc, &s);
        return s;
    }

    float positions[90]{};
};

// Ten triangles drawn one by one, the sixth as a strip when asked.
void tenDraws(GLContext* gc, ProcTable* t, bool oneStrip)
{
    for (int i = 0; i < 10; ++i)
        t->DrawArrays(gc, oneStrip && i == 5 ? GL_TRIANGLE_STRIP : GL_TRIANGLES, 3 * i, 3);
}

TEST_F(PassTest, NeighbouringDrawsBecomeOneMultiDraw)
{
    auto found = items([&](ProcTable* t) { tenDraws(gc, t, false); });
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(opcode(found[0]), uint32_t(kOpMultiDrawArraysEXT));
    const DrawArraysDescriptor d = descriptor(found[0]);
    EXPECT_EQ(d.primitiveCount, 10u);
    EXPECT_EQ(d.vertexCount, 30u);
    EXPECT_EQ(d.modeStride, 0u);
    EXPECT_EQ(d.mode, GLenum(GL_TRIANGLES));
    EXPECT_EQ(d.vertexBytes, 30u * 12);
    EXPECT_EQ(loadWord(found[0] + 4), 72u + 30 * 12 + 2 * 40) << "firsts and counts, no modes";
    EXPECT_EQ(after(found[0], 90 + 9), 27u) << "the last first";
    EXPECT_EQ(after(found[0], 90 + 19), 3u) << "the last count";
}

TEST_F(PassTest, MergedDrawsReplayAsTheMultiDraw)
{
    items([&](ProcTable* t) { tenDraws(gc, t, true); });
    GLint firsts[10];
    GLsizei counts[10];
    GLenum modes[10];
    for (int i = 0; i < 10; ++i)
        firsts[i] = 3 * i, counts[i] = 3, modes[i] = i == 5 ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
    procs()->MultiModeDrawArraysIBM(gc, modes, firsts, counts, 10, sizeof(GLenum));
    sentWords();
    procs()->CallList(gc, 1);
    auto replayed = sent();
    procs()->MultiModeDrawArraysIBM(gc, modes, firsts, counts, 10, sizeof(GLenum));
    EXPECT_EQ(replayed, sent());
    EXPECT_EQ(takeError(), GL_NO_ERROR);
}

TEST_F(PassTest, DifferentModesGetAModesArray)
{
    auto found = items([&](ProcTable* t) { tenDraws(gc, t, true); });
    ASSERT_EQ(found.size(), 1u);
    const DrawArraysDescriptor d = descriptor(found[0]);
    EXPECT_EQ(d.modeStride, 4u);
    EXPECT_EQ(after(found[0], 90 + 20 + 5), uint32_t(GL_TRIANGLE_STRIP));
    EXPECT_EQ(after(found[0], 90 + 20 + 9), uint32_t(GL_TRIANGLES));
}

TEST_F(PassTest, OtherItemsAndOtherLayoutsKeepDrawsApart)
{
    float normals[90] = {};
    auto found = items([&](ProcTable* t) {
        t->DrawArrays(gc, GL_TRIANGLES, 0, 3);
        t->Color3f(1, 0, 0);
        t->DrawArrays(gc, GL_TRIANGLES, 3, 3);
        t->NormalPointer(gc, GL_FLOAT, 0, normals);
        t->EnableClientState(gc, GL_NORMAL_ARRAY);
        t->DrawArrays(gc, GL_TRIANGLES, 6, 3);
    });
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(opcode(found[0]), uint32_t(kOpDrawArrays)) << "a run of one is copied unchanged";
    EXPECT_EQ(opcode(found[1]), uint32_t(kOpColor3fv));
    EXPECT_EQ(opcode(found[2]), uint32_t(kOpDrawArrays));
    EXPECT_EQ(opcode(found[3]), uint32_t(kOpDrawArrays));
}

// Edge flags are one byte a vertex: the merged region holds them back to
// back, without each item's padding.
TEST_F(PassTest, EdgeFlagsStayOneBytePerVertex)
{
    GLboolean flags[30];
    for (int i = 0; i < 30; ++i)
        flags[i] = GLboolean(i % 2);
    auto found = items([&](ProcTable* t) {
        t->EdgeFlagPointer(gc, 0, flags);
        t->EnableClientState(gc, GL_EDGE_FLAG_ARRAY);
        t->DrawArrays(gc, GL_TRIANGLES, 0, 3);
        t->DrawArrays(gc, GL_TRIANGLES, 3, 3);
    });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(descriptor(found[0]).edgeFlagBytes, 8u);
    EXPECT_EQ(after(found[0], 0), 0x01000100u);
    EXPECT_EQ(after(found[0], 1), 0x00000100u);
}

TEST_F(PassTest, NoOptimisationKeepsTheListAsCompiled)
{
    gc->list.listOptions.optMask = 0;
    auto found = items([&](ProcTable* t) { tenDraws(gc, t, false); });
    EXPECT_EQ(found.size(), 10u);
}

// The scan: the boundability of a list shows in the global-box pass it
// asks for once the list has enough vertices.
struct ScanCase {
    const char* name;
    std::function<void(GLContext*, ProcTable*)> commands;
    bool globalBox;
};

void triangle(ProcTable* t)
{
    t->Begin(GL_TRIANGLES);
    t->Vertex3f(0, 0, 0);
    t->Vertex3f(1, 0, 0);
    t->Vertex3f(0, 1, 0);
    t->End();
}

const ScanCase kScanCases[] = {
    {"GeometryColorGeometry",
     [](GLContext*, ProcTable* t) {
         triangle(t);
         t->Color3f(1, 1, 0);
         triangle(t);
     },
     true},
    {"GeometryEnableGeometry",
     [](GLContext* gc, ProcTable* t) {
         triangle(t);
         t->Enable(gc, GL_LIGHTING);
         triangle(t);
     },
     false},
    {"LeadingStateChanges",
     [](GLContext* gc, ProcTable* t) {
         t->Enable(gc, GL_LIGHTING);
         t->LoadIdentity(gc);
         triangle(t);
     },
     true},
    {"FourComponentVertex",
     [](GLContext*, ProcTable* t) {
         triangle(t);
         t->Begin(GL_POINTS);
         t->Vertex4f(0, 0, 0, 1);
         t->End();
     },
     false},
    {"ArrayDraws", [](GLContext* gc, ProcTable* t) { t->DrawArrays(gc, GL_TRIANGLES, 0, 6); }, true},
};

class ScanTest : public PassTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanTest, AsksForTheGlobalBoxOnlyWhenBoundable)
{
    gc->list.listOptions.minBBoxVerts = 3;
    const ListScanSummary s = scan([&](ProcTable* t) { GetParam().commands(gc, t); });
    EXPECT_EQ((s.flags & PASS_GLOBAL_BOX) != 0, GetParam().globalBox) << std::hex << s.flags;
}

INSTANTIATE_TEST_SUITE_P(Lists, ScanTest, ::testing::ValuesIn(kScanCases), ByName());

TEST_F(PassTest, ScanCountsGroupsAndVertices)
{
    gc->list.listOptions.minBBoxVerts = 1000;
    const ListScanSummary s = scan([&](ProcTable* t) {
        triangle(t);
        t->Color3f(1, 1, 0);
        t->Begin(GL_LINES);
        t->Normal3f(0, 0, 1);
        t->Vertex2f(0, 0);
        t->Vertex2f(1, 1);
        t->End();
    });
    EXPECT_EQ(s.beginCount, 2u);
    EXPECT_EQ(s.endCount, 2u);
    EXPECT_EQ(s.vertexTotal, 5u);
    EXPECT_EQ(s.vertex2Count, 2u);
    EXPECT_EQ(s.color3Count, 1u);
    EXPECT_EQ(s.flags, PASS_BEGIN_END_TO_ARRAYS | PASS_MERGE_ARRAYS | PASS_HW_ARRAYS | PASS_BOUNDING_TREES);
    EXPECT_EQ(s.groups, nullptr) << "freed";
}

TEST_F(PassTest, EmptyListAllowsNoPass)
{
    EXPECT_EQ(scan([](ProcTable*) {}).flags, 0u);
}

}  // namespace
}  // namespace listtest
