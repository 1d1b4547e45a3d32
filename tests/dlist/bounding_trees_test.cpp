// Bounding trees of hardware list items: which items get one, how it is
// built, how boxes are classified, and that a replay submits only the
// sub-draws that can be visible.
#include <gtest/gtest.h>

#include "dlist/dlist_fixture.h"

#include "arrays/arrays.h"
#include "core/configuration.h"
#include "dlist/bounding_trees.h"
#include "dlist/bounding_volumes.h"
#include "dlist/compile.h"

#include <cstring>
#include <functional>
#include <numeric>

namespace listtest {
namespace {

// Triangles of three vertices: the first kLeft lie left of the centre,
// the next kRight far right of the view, the last kStraddle across its
// right plane.
constexpr int kLeft = 550, kRight = 550, kStraddle = 10;
// 1110 sub-draws, above the 1000 that an item must exceed to get a tree.
constexpr int kPrims = kLeft + kRight + kStraddle;

// Fixture whose one multi-draw has a sub-draw per triangle, so that sub-draw p, triangle p and the
// floats from positions[9 * p] correspond. Tests compile a prefix of the triangles and look at the
// first item, or compare its replay with immediate draws of chosen ranges.
class TreeTest : public ListTest {
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        _glInitVertexArrayState(gc);
        // Just the hardware-array pass, which makes the item, and the tree pass, which adds to it.
        gc->list.listOptions.optMask = PASS_HW_ARRAYS | PASS_BOUNDING_TREES;
        positions.resize(9 * kPrims);
        for (int p = 0; p < kPrims; ++p) {
            // Left triangles start at -0.9 to -0.351 and right ones at 2.55 to 3.099, each 0.05
            // wide. The last ten all span 0.5 to 1.5 and so cross x = 1.
            const float x = p < kLeft ? -0.9f + 0.001f * float(p) : p < kLeft + kRight ? 2.0f + 0.001f * float(p) : 0.5f;
            const float width = p < kLeft + kRight ? 0.05f : 1.0f;
            const float tri[9] = {x, -0.2f, 0.0f, x + width, -0.2f, 0.0f, x, 0.2f, 0.0f};
            std::memcpy(&positions[9 * p], tri, sizeof tri);
        }
        // GL keeps this address, so positions must not be resized after this point.
        procs()->VertexPointer(gc, 3, GL_FLOAT, 0, positions.data());
        procs()->EnableClientState(gc, GL_VERTEX_ARRAY);
    }

    // Triangles [first, first + count) as one multi-draw.
    void draw(ProcTable* t, int first, int count, GLenum mode = GL_TRIANGLES)
    {
        // Triangle first + i begins at vertex 3 * (first + i), with three vertices each. The same
        // helper serves the compile and the immediate reference, so both name the vertices alike.
        std::vector<GLint> firsts(count);
        std::vector<GLsizei> counts(count, 3);
        for (int i = 0; i < count; ++i)
            firsts[i] = 3 * (first + i);
        t->MultiDrawArraysEXT(gc, mode, firsts.data(), counts.data(), count);
    }

    // Returns the first item, or null for a list without blocks. The pointer leads into the list's
    // own storage, so read it before list 1 is compiled again.
    uint8_t* compile(int prims, GLenum mode = GL_TRIANGLES)
    {
        out_NewList(gc, 1, GL_COMPILE);
        draw(procs(), 0, prims, mode);
        out_EndList(gc);
        const DisplayList* list = kxFindList(names(), 1);
        return list && list->firstBlock ? list->firstBlock->items() : nullptr;
    }
    // Valid for hardware items alone: the cast checks nothing, so tests look at the item's header
    // word first.
    static HWMultiDrawDescriptor* hw(uint8_t* item) { return reinterpret_cast<HWMultiDrawDescriptor*>(item + 8); }

    std::vector<float> positions;
};

TEST_F(TreeTest, LevelsFollowTheVertexCount)
{
    struct Case {
        uint32_t vertices;
        int32_t maxLevel;
        uint32_t levels;
    };
    // The level count is the number of significant bits of vertices / 200, at least 3 and at most
    // maxLevel. 200 << 19 gives 1 << 19, which has 20 bits: cut to 14 in the fourth case, kept in
    // the fifth.
    const Case cases[] = {
        {10000, 14, 6},  // 50 has 6 significant bits
        {500, 14, 3},    // 2 has 2, raised to 3
        {0, 14, 3},
        {200u << 19, 14, 14},
        {200u << 19, 20, 20},
        {10000, 4, 4},
    };
    for (const Case& c : cases) {
        gc->list.listOptions.maxBTreeLevel = c.maxLevel;
        EXPECT_EQ(_glBoundingTreeMaxLevel(gc, c.vertices), c.levels) << c.vertices << " at most " << c.maxLevel;
    }
    // For L levels: a 12-byte header, 2^L - 1 nodes of 36 bytes, two words per sub-draw and 2^L
    // bytes more. Six levels give 63 nodes and 64 bytes.
    EXPECT_EQ(_glBoundingTreeNumBytes(gc, 6, 1001), 12u + 36 * 63 + 8 * 1001 + 64);
    EXPECT_EQ(_glBoundingTreeNumBytes(gc, 3, 5), 12u + 36 * 7 + 8 * 5 + 8);
}

TEST_F(TreeTest, OnlyItemsOfMoreThanMinBTreePrimsGetATree)
{
    // One value on each side of the limit: exactly 1000 sub-draws get no tree.
    for (int prims : {1000, 1001}) {
        uint8_t* item = compile(prims);
        ASSERT_NE(item, nullptr);
        const bool tree = prims > 1000;
        EXPECT_EQ(loadWord(item), tree ? 0x800000B1u : 0x800000B0u) << prims;
        // A 44-byte descriptor and one 16-byte record per sub-draw; the tree's bytes are added to
        // this in the length word.
        const uint32_t records = 44 + 16 * uint32_t(prims);
        const uint32_t levels = _glBoundingTreeMaxLevel(gc, 3 * uint32_t(prims));
        // 3000 / 200 and 3003 / 200 are both 15, four significant bits, hence the 2^4 - 1 = 15
        // nodes below.
        EXPECT_EQ(levels, 4u);
        EXPECT_EQ(loadWord(item + 4), records + (tree ? _glBoundingTreeNumBytes(gc, levels, prims) : 0)) << prims;
        if (tree) {
            BoundingTreeView t = kxBoundingTree(hw(item));
            EXPECT_EQ(t.header->levels, 4u);
            EXPECT_EQ(t.header->nodeCount, 15u);
            EXPECT_EQ(t.header->subDrawCount, uint32_t(prims));
            float box[6];
            // Starts from an empty box, so the extents checked below come from the tree alone.
            kxEmptyBox(box);
            EXPECT_EQ(_glGetBBoxFromBoundingTree(gc, hw(item), box), 3u * prims);
            EXPECT_FLOAT_EQ(box[0], -0.9f);
            // The last of the 1001 triangles is p = 1000, still a right one: it starts at 3.0 and
            // ends at 3.05.
            EXPECT_FLOAT_EQ(box[1], 2.0f + 0.001f * float(prims - 1) + 0.05f);
            EXPECT_EQ(box[2], -0.2f);
            EXPECT_EQ(box[3], 0.2f);
        }
    }
}

// The left and right halves become the root's children, each large
// enough for a node; the straddling triangles stay at the root and get
// spare nodes of their own.
TEST_F(TreeTest, HalvesBecomeChildrenAndLeftoversGetOwnNodes)
{
    uint8_t* item = compile(kPrims);
    ASSERT_EQ(loadWord(item), 0x800000B1u);
    BoundingTreeView t = kxBoundingTree(hw(item));
    const BoundingTreeNode& root = t.nodes[0];
    // Node 0 is the root and cannot be a child, so index 0 stands for no child.
    ASSERT_NE(root.left, 0u);
    ASSERT_NE(root.right, 0u);
    // The last left triangle starts at -0.9 + 0.549 and ends at -0.301. A box reaching further
    // would mean that a triangle of another group got in.
    EXPECT_FLOAT_EQ(t.nodes[root.left].box[1], -0.9f + 0.001f * float(kLeft - 1) + 0.05f) << "left half only";
    EXPECT_EQ(t.nodes[root.right].box[0], 2.0f + 0.001f * float(kLeft)) << "right half only";
    for (int i = kLeft + kRight; i < kPrims; ++i) {
        // Node 0 here means the triangle was left at the root; its own node is what gives it a
        // tight box, 0.5 to 1.5, in place of the root's.
        EXPECT_EQ(t.primitiveNode[i], 0u) << i;
        const uint32_t own = t.primitiveOwnNode[i];
        ASSERT_NE(own, 0u) << i;
        EXPECT_EQ(t.nodes[own].self, own);
        EXPECT_EQ(t.nodes[own].box[0], 0.5f);
        EXPECT_EQ(t.nodes[own].box[1], 1.5f);
    }
    for (int i = 0; i < kLeft; ++i) {
        uint32_t n = t.primitiveNode[i];
        // The node holding a left triangle lies in the root's left subtree.
        while (n != root.left && n != 0) {
            uint32_t parent = 0;
            // Finds the parent by searching for the node that names n as a child. The climb ends
            // at 0 if it misses the left child, and the assertion below then fails.
            for (uint32_t k = 0; k < t.header->nodeCount; ++k)
                if (t.nodes[k].left == n || t.nodes[k].right == n)
                    parent = k;
            n = parent;
        }
        ASSERT_EQ(n, root.left) << i;
    }
}

TEST_F(TreeTest, TwoEntriesBecomeTwoLeaves)
{
    // Two disjoint boxes for sub-draws 0 and 1 with 300 and 10 vertices, linked through their last
    // field; the list ends with null.
    BoxEntry entries[2] = {{{0, 1, 0, 1, 0, 1}, 0, 300, &entries[1]}, {{5, 6, 0, 1, 0, 1}, 1, 10, nullptr}};
    const float box[6] = {0, 6, 0, 1, 0, 1};
    std::vector<uint8_t> tree(_glBoundingTreeNumBytes(gc, 3, 2));
    _glCreateBoundingTree(gc, box, entries, tree.data(), 2, 3);
    const auto* nodes = reinterpret_cast<const BoundingTreeNode*>(tree.data() + 12);
    // Three levels reserve 2^3 - 1 = 7 nodes, and the per-sub-draw words follow all seven even
    // though this tree links just three.
    const auto* primitiveNode = reinterpret_cast<const uint32_t*>(nodes + 7);
    EXPECT_EQ(nodes[0].left, 1u);
    EXPECT_EQ(nodes[0].right, 2u);
    EXPECT_EQ(std::vector<float>(nodes[1].box, nodes[1].box + 6), std::vector<float>(entries[0].box, entries[0].box + 6));
    EXPECT_EQ(std::vector<float>(nodes[2].box, nodes[2].box + 6), std::vector<float>(entries[1].box, entries[1].box + 6));
    // Zero child indices on both nodes mean that neither was split further.
    EXPECT_EQ(nodes[1].left + nodes[1].right + nodes[2].left + nodes[2].right, 0u);
    EXPECT_EQ(primitiveNode[0], 1u);
    EXPECT_EQ(primitiveNode[1], 2u);
}

struct ClassCase {
    const char* name;
    float box[6];
    bool userPlane;  // keeps x >= 0
    uint32_t cls;
};
const ClassCase kClassCases[] = {
    {"Inside", {-0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f}, false, kBoxInside},
    {"BeyondRightPlane", {1.5f, 2.0f, -0.5f, 0.5f, 0, 0}, false, kBoxOutside},
    {"StraddlingLeftPlane", {-1.5f, 0.0f, -0.5f, 0.5f, 0, 0}, false, kBoxPartial},
    {"CutByAUserPlane", {-0.5f, 0.5f, -0.5f, 0.5f, 0, 0}, true, kBoxPartial},
    {"BehindAUserPlane", {-0.9f, -0.5f, -0.5f, 0.5f, 0, 0}, true, kBoxOutside},
};

class ClassTest : public TreeTest, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(ClassTest, ClassifiesTheBox)
{
    const ClassCase& c = GetParam();
    if (c.userPlane) {
        // The plane equation x >= 0. It cuts the box from -0.5 to 0.5 and leaves the one from -0.9
        // to -0.5 wholly behind, although both lie within the view's own planes.
        const GLdouble plane[4] = {1, 0, 0, 0};
        procs()->ClipPlane(gc, GL_CLIP_PLANE0, plane);
        procs()->Enable(gc, GL_CLIP_PLANE0);
    }
    EXPECT_EQ(_glTransformBBox(gc, c.box), c.cls);
}
INSTANTIATE_TEST_SUITE_P(Boxes, ClassTest, ::testing::ValuesIn(kClassCases), ByName());

// The replay sends the sub-draws that can be visible, and only those: the
// same packets as the application drawing just them.
struct CullCase {
    const char* name;
    float shift;     // a translation along x before the replay
    bool userPlane;  // keeps x >= 0
    std::vector<std::pair<int, int>> visible;
};
// Shifted by -2.6 the right triangles span about -0.05 to 0.549, while the left ones and the
// straddlers, now at -2.1 to -1.1, are out of view. The user plane drops the left ones, which end
// at -0.301.
const std::vector<CullCase> kCullCases = {
    {"LeftHalfAndStraddlers", 0.0f, false, {{0, kLeft}, {kLeft + kRight, kStraddle}}},
    {"RightHalfAfterAShift", -2.6f, false, {{kLeft, kRight}}},
    {"UserPlaneDropsTheLeftHalf", 0.0f, true, {{kLeft + kRight, kStraddle}}},
};

class TreeCullTest : public TreeTest, public ::testing::WithParamInterface<CullCase> {};

TEST_P(TreeCullTest, ReplaySubmitsTheVisibleSubDraws)
{
    const CullCase& c = GetParam();
    GlobalConfiguration.minAGPListSize = 0x7FFFFFFF;  // the streams stay in system memory
    uint8_t* item = compile(kPrims);
    ASSERT_EQ(loadWord(item), 0x800000B1u);
    // Moves the geometry after compiling, so visibility has to be decided at replay with the
    // current matrix and cannot come from the recording.
    procs()->Translatef(gc, c.shift, 0, 0);
    if (c.userPlane) {
        const GLdouble plane[4] = {1, 0, 0, 0};
        procs()->ClipPlane(gc, GL_CLIP_PLANE0, plane);
        procs()->Enable(gc, GL_CLIP_PLANE0);
    }
    // Sends the pending matrix and clip-plane state with a throwaway triangle; otherwise the first
    // of the two streams compared would carry it and the second not.
    draw(procs(), 0, 1);
    sentWords();
    // One immediate multi-draw per visible range, in list order, which is also the order the
    // replay must keep.
    for (const auto& [first, count] : c.visible)
        draw(procs(), first, count);
    const auto immediate = sent();
    procs()->CallList(gc, 1);
    EXPECT_EQ(sent(), immediate);
    EXPECT_EQ(takeError(), GL_NO_ERROR);
}
INSTANTIATE_TEST_SUITE_P(Trees, TreeCullTest, ::testing::ValuesIn(kCullCases), ByName());

// Under per-vertex polygon clipping the partly visible sub-draws of a
// mode that needs it are unrolled; the inside ones go as recorded.
TEST_F(TreeTest, PartlyVisibleFansAreUnrolledUnderPolygonClipping)
{
    GlobalConfiguration.minAGPListSize = 0x7FFFFFFF;
    uint8_t* item = compile(kPrims, GL_TRIANGLE_FAN);
    ASSERT_EQ(loadWord(item), 0x800000B1u);
    gc->transform.polyclipFlags |= 0x2;
    gc->raster.clipVolumeClippingHint = GL_NICEST;
    // Brings the draw state and the pending colour out ahead of the replay, and sentWords drops
    // them, so expected has to hold nothing but the sub-draws.
    kxPrepareArrayDraw(gc, true, true, true);
    kxCommitWords(gc, PendingColorPreamble(gc, gc->cmd.writePointer));
    sentWords();
    procs()->CallList(gc, 1);
    std::vector<uint32_t> expected;
    const SubDrawRecord* records = subDrawRecords(hw(item));
    for (int i = 0; i < kLeft; ++i) {
        // The record holds the stream's address as an integer. It can be read here because the
        // setting at the top of the test keeps streams in system memory.
        const auto* stream = reinterpret_cast<const uint32_t*>(uintptr_t(records[i].streamPosition));
        expected.insert(expected.end(), stream, stream + records[i].streamDwords);
    }
    // The right triangles between the two loops are out of view and add nothing. Each straddling
    // fan becomes an opening packet, three vertices of six words and a closing packet.
    for (int i = kLeft + kRight; i < kPrims; ++i) {
        expected.insert(expected.end(), {0x22000001, 0xCC0 + GL_TRIANGLE_FAN});
        for (int v = 0; v < 3; ++v) {
            const float* p = &positions[9 * i + 3 * v];
            expected.insert(expected.end(),
                            {0x30000007, statetest::f(p[0]), statetest::f(p[1]), statetest::f(p[2]), 0x10900000, 0});
        }
        expected.insert(expected.end(), {0x22200001, 0});
    }
    EXPECT_EQ(sentWords(), expected);
    gc->transform.polyclipFlags &= ~0x2u;
}

// A tree item inside a list's octagonal volume: the volume's box comes
// from the tree's root.
TEST_F(TreeTest, GlobalVolumeTakesTheTreesRootBox)
{
    gc->list.listOptions.optMask |= PASS_GLOBAL_BOX;
    uint8_t* item = compile(kPrims);
    ASSERT_EQ(loadWord(item) & 0xff, uint32_t(kOpOctagonTest));
    // With the global pass on, compile returns the octagon test, and the hardware item is the one
    // right behind it.
    const uint8_t* tree = item + itemBytes(item);
    ASSERT_EQ(loadWord(tree), 0x800000B1u);
    // The triangles reach from -0.2 to 0.2 in y, so this puts them at 4.8 to 5.2.
    procs()->Translatef(gc, 0, 5.0f, 0);
    // Flushes the new matrix first, so an empty stream after CallList means that the list was
    // skipped and no state was waiting either.
    draw(procs(), 0, 1);
    sentWords();
    procs()->CallList(gc, 1);
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{}) << "the whole list lies above the view";
}

}  // namespace
}  // namespace listtest
