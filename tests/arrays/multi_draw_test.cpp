// The multi-draw entries on the simulated device: a batch gives the
// adapter the same vertices as the single draws of its primitives, with
// skipped primitives, bad modes, pointer lists and polygon clipping; and
// the entries' own checks.
#include <gtest/gtest.h>

#include "arrays_fixture.h"

#include <numeric>

namespace {

using arraytest::ArraysTest;
using immtest::words;

// Enough for every run in kMixed: the highest element drawn is 18, from the run of nine that
// starts at 10.
constexpr GLsizei kVertices = 24;

// Parallel lists: entry p of each describes primitive p. The multi-draws receive them as raw
// pointers with one shared length, so all three must stay equally long.
struct Batch {
    std::vector<GLenum> modes;
    std::vector<GLint> firsts;
    std::vector<GLsizei> counts;
};

// Triangles, a skipped empty primitive, a strip, a bad mode and a polygon,
// some of them over the same vertices; every count draws whole triangles
// too, the one mode of the EXT forms.
const Batch kMixed = {{GL_TRIANGLES, GL_LINES, GL_LINE_STRIP, 12, GL_POLYGON, GL_TRIANGLE_FAN},
                      {0, 3, 6, 0, 10, 2},
                      {6, 0, 6, -1, 9, 9}};

// The three flags choose one multi-draw entry and the single draw it is compared with; single()
// and batch() must read them alike.
struct MultiCase {
    const char* name;
    bool elements;
    bool ibm;      // one mode per primitive (else the first mode for all)
    bool clipped;  // polygon clipping: the unrolled forms
};

// Holds one set of arrays that single() draws a primitive at a time and batch() draws in one call,
// so a difference in the log comes from the entry used.
class MultiDraw : public ArraysTest, public ::testing::WithParamInterface<MultiCase> {
protected:
    void SetUp() override
    {
        ArraysTest::SetUp();
        for (GLsizei i = 0; i < kVertices; ++i) {
            // The pair (i % 5, i / 5) is unique to each vertex, so a wrong or reordered vertex
            // shows in the log. Vertex 7 is at (2, 1, 1).
            const float p[3] = {float(i % 5), float(i / 5), float(i % 3)};
            position.insert(position.end(), p, p + 3);
            // The sum wraps to a byte: vertex 7, component 1 is 203 + 71 = 274, stored as 18.
            for (int c = 0; c < 4; ++c)
                color.push_back(GLubyte(i * 29 + c * 71));
        }
        // The pointers are taken only once both vectors are full, since growing them afterwards
        // could move their storage. Stride 0 means tightly packed.
        rinv_VertexPointer(gc, 3, GL_FLOAT, 0, position.data());
        rinv_ColorPointer(gc, 4, GL_UNSIGNED_BYTE, 0, color.data());
        rinv_EnableClientState(gc, GL_VERTEX_ARRAY);
        rinv_EnableClientState(gc, GL_COLOR_ARRAY);
        // The indices of a primitive name its vertices backwards.
        for (size_t p = 0; p < kMixed.counts.size(); ++p) {
            std::vector<GLushort> list;
            // Primitive 2 (first 6, count 6) gives 11, 10, ... 6. Counts of 0 and -1 never enter
            // the loop and leave an empty list, which keeps indices[p] in step with primitive p.
            for (GLsizei k = kMixed.counts[p] - 1; k >= 0; --k)
                list.push_back(GLushort(kMixed.firsts[p] + k));
            indices.push_back(list);
        }
        for (const auto& list : indices)
            indexPointers.push_back(list.data());
    }

    // The mode is a parameter because the EXT cases draw primitive p with the first mode of the
    // batch, not its own.
    void single(const MultiCase& c, GLenum mode, size_t p)
    {
        const GLsizei n = kMixed.counts[p];
        if (c.elements)
            (c.clipped ? rout_DrawElements_RGB_SWW : rout_DrawElements_RGB)(gc, mode, n, GL_UNSIGNED_SHORT,
                                                                           indices[p].data());
        else
            (c.clipped ? rout_DrawArrays_RGB_SWW : rout_DrawArrays_RGB)(gc, mode, kMixed.firsts[p], n);
    }

    // Hands over all six primitives, including those the test leaves out of its single draws;
    // skipping them is the entry's job.
    void batch(const MultiCase& c)
    {
        const GLsizei n = GLsizei(kMixed.modes.size());
        const GLenum mode = kMixed.modes[0];
        // Bytes from one mode to the next in the list; the modes lie side by side here.
        const GLint stride = sizeof(GLenum);
        if (c.elements && c.ibm)
            (c.clipped ? rout_MultiModeDrawElementsIBM_RGB_SWW : rout_MultiModeDrawElementsIBM_RGB)(
                gc, kMixed.modes.data(), kMixed.counts.data(), GL_UNSIGNED_SHORT, indexPointers.data(), n, stride);
        else if (c.elements)
            (c.clipped ? rout_MultiDrawElementsEXT_RGB_SWW : rout_MultiDrawElementsEXT_RGB)(
                gc, mode, kMixed.counts.data(), GL_UNSIGNED_SHORT, indexPointers.data(), n);
        else if (c.ibm)
            (c.clipped ? rout_MultiModeDrawArraysIBM_RGB_SWW : rout_MultiModeDrawArraysIBM_RGB)(
                gc, kMixed.modes.data(), kMixed.firsts.data(), kMixed.counts.data(), n, stride);
        else
            (c.clipped ? rout_MultiDrawArraysEXT_RGB_SWW : rout_MultiDrawArraysEXT_RGB)(
                gc, mode, kMixed.firsts.data(), kMixed.counts.data(), n);
    }

    // The vertex and colour pointers refer into these vectors, so they must not change after
    // SetUp.
    std::vector<float> position;
    std::vector<GLubyte> color;
    std::vector<std::vector<GLushort>> indices;
    std::vector<const void*> indexPointers;
};

TEST_P(MultiDraw, SameVerticesAsTheSingleDrawsOfItsPrimitives)
{
    const MultiCase& c = GetParam();
    if (c.clipped) {
        // Set before the single draws, so that both they and the batch run under the same clipping
        // state.
        gc->transform.polyclipFlags = 0x2;
        gc->raster.clipVolumeClippingHint = GL_NICEST;
    }
    startVertexLog();
    for (size_t p = 0; p < kMixed.modes.size(); ++p) {
        const GLenum mode = c.ibm ? kMixed.modes[p] : kMixed.modes[0];
        // Leaves out what the batch must skip: the empty primitive, and the one with mode 12 and
        // count -1. In the EXT forms that one has a valid mode and drops out by its count alone.
        // Either way four primitives remain, 6 + 6 + 9 + 9 = 30 vertices.
        if (kMixed.counts[p] > 0 && mode <= GL_POLYGON)
            single(c, mode, p);
    }
    const auto singles = lines();
    // Without this, two empty logs would compare equal and the test would pass having drawn
    // nothing.
    ASSERT_FALSE(singles.empty());
    // A clean error word here ties the error checked after the batch to the batch itself.
    ASSERT_EQ(gc->bind.error, 0u);

    batch(c);
    EXPECT_EQ(lines(), singles);
    // The emitters test a primitive's mode before its count: the bad mode
    // records GL_INVALID_ENUM although its primitive has no vertex.
    EXPECT_EQ(gc->bind.error, c.ibm ? GLenum(GL_INVALID_ENUM) : 0u);
    EXPECT_EQ(gc->cmd.directAccessLocked, 0u);
    EXPECT_TRUE(kxsim::simErrors().empty()) << kxsim::simErrorText();
}

// All eight combinations of the three flags, one for each entry that batch() can call.
INSTANTIATE_TEST_SUITE_P(Sim, MultiDraw,
                         ::testing::Values(MultiCase{"arrays_ext", false, false, false},
                                           MultiCase{"arrays_ibm", false, true, false},
                                           MultiCase{"elements_ext", true, false, false},
                                           MultiCase{"elements_ibm", true, true, false},
                                           MultiCase{"arrays_ext_clipped", false, false, true},
                                           MultiCase{"arrays_ibm_clipped", false, true, true},
                                           MultiCase{"elements_ext_clipped", true, false, true},
                                           MultiCase{"elements_ibm_clipped", true, true, true}),
                         immtest::ByName());

class MultiDrawEntries : public ArraysTest {
protected:
    // The corners of a unit square. Both runs start at element 0 and take three and four vertices,
    // so they stay within it.
    const float xyz[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const GLsizei counts[2] = {3, 4};
    const GLint firsts[2] = {0, 0};
};

TEST_F(MultiDrawEntries, BadModeAmongGoodOnesDrawsTheGoodOnesAndRecordsOnce)
{
    rinv_VertexPointer(gc, 3, GL_FLOAT, 0, xyz);
    rinv_EnableClientState(gc, GL_VERTEX_ARRAY);
    // The valid modes end at GL_POLYGON, 9. A bad mode on each side of the good one shows that the
    // loop goes on after an error and still draws.
    const GLenum modes[3] = {11, GL_POINTS, 10};
    const GLsizei three[3] = {3, 4, 1};
    const GLint starts[3] = {0, 0, 0};
    rout_MultiModeDrawArraysIBM_RGB(gc, modes, starts, three, 3, sizeof(GLenum));
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_ENUM));
    gc->bind.error = GL_INVALID_VALUE;  // an earlier error sticks
    rout_MultiModeDrawArraysIBM_CI(gc, modes, starts, three, 3, sizeof(GLenum));
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_VALUE));
    _glUQSyncPoll(gc, nullptr);
    size_t streams = 0;
    for (const auto& p : kxsim::simPackets())
        streams += packetType(p.header) == VertexStreamPacket;
    // One stream for each of the two calls, from its GL_POINTS primitive; the bad modes add none.
    EXPECT_EQ(streams, 2u);
}

TEST_F(MultiDrawEntries, RefuseInsideBeginEndAndBadIndexTypesAndNeedAVertexArray)
{
    const GLubyte list[4] = {0, 1, 2, 3};
    const void* lists[2] = {list, list};
    // A missing vertex array is no error: the call draws nothing, which the check of sent() at the
    // end confirms.
    rout_MultiDrawArraysEXT_RGB(gc, GL_POINTS, firsts, counts, 2);  // no vertex array yet
    EXPECT_EQ(gc->bind.error, 0u);
    rinv_VertexPointer(gc, 3, GL_FLOAT, 0, xyz);
    rinv_EnableClientState(gc, GL_VERTEX_ARRAY);
    // Index types must be unsigned, so GL_SHORT is refused.
    rout_MultiDrawElementsEXT_RGB_SWW(gc, GL_POINTS, counts, GL_SHORT, lists, 2);
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_ENUM));
    gc->bind.error = 0;
    // Puts the context inside a glBegin without sending one. GL_POINTS is 0, so the value for
    // outside has to be -1, restored right after the call.
    gc->beginEnd.beginEndWord = GL_POINTS;
    rout_MultiDrawArraysEXT_CI(gc, GL_POINTS, firsts, counts, 2);
    gc->beginEnd.beginEndWord = -1;
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_OPERATION));
    gc->bind.error = 0;
    rout_MultiDrawElementsEXT_RGB(gc, GL_POINTS, counts, GL_UNSIGNED_BYTE, lists, 0);  // empty batch
    // With a count of zero the lists are not needed, so null ones must pass without an error.
    rout_MultiDrawArraysEXT_RGB(gc, GL_POINTS, nullptr, nullptr, 0);
    EXPECT_EQ(gc->bind.error, 0u);
    // Covers all five calls above: neither the refused ones nor the empty ones may send a word.
    EXPECT_EQ(sent(), words({}));
}

TEST_F(MultiDrawEntries, PointerListsGiveEachPrimitiveItsOwnArrays)
{
    // The same square moved by 5 on each axis, so the log tells which array a vertex came from.
    const float other[12] = {5, 5, 5, 6, 5, 5, 6, 6, 5, 5, 6, 5};
    const void* bases[2] = {xyz, other};
    rinv_VertexPointer(gc, 3, GL_FLOAT, 0, other);
    rinv_EnableClientState(gc, GL_VERTEX_ARRAY);
    startVertexLog();
    rinv_VertexPointer(gc, 3, GL_FLOAT, 0, xyz);
    rout_DrawArrays_RGB(gc, GL_TRIANGLES, 0, 3);
    rinv_VertexPointer(gc, 3, GL_FLOAT, 0, other);
    rout_DrawArrays_RGB(gc, GL_QUADS, 0, 4);
    const auto singles = lines();
    // Three vertices of the triangle from xyz and four of the quad from the moved square.
    ASSERT_EQ(singles.size(), 7u);

    // The arrays' stride is 12 bytes, three floats; the last argument is the step between entries
    // of the pointer list.
    rinv_VertexPointerListIBM(gc, 3, GL_FLOAT, 12, bases, sizeof(void*));
    const GLenum modes[2] = {GL_TRIANGLES, GL_QUADS};
    // Both firsts are 0, so only the pointer list can give the second primitive different
    // vertices.
    rout_MultiModeDrawArraysIBM_RGB(gc, modes, firsts, counts, 2, sizeof(GLenum));
    EXPECT_EQ(lines(), singles);
    const GLubyte list[4] = {0, 1, 2, 3};
    const void* lists[2] = {list, list};
    // Both primitives use the same indices 0 to 3, so again the vertices differ only by each
    // primitive's base pointer.
    rout_MultiModeDrawElementsIBM_RGB(gc, modes, counts, GL_UNSIGNED_BYTE, lists, 2, sizeof(GLenum));
    EXPECT_EQ(lines(), singles);
    EXPECT_TRUE(kxsim::simErrors().empty()) << kxsim::simErrorText();
}

}  // namespace
