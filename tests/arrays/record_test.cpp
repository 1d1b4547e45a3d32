// The record-path array draws of the feedback and select tables: Begin,
// the elements' attributes and a vertex through the software geometry per
// element, End - observed through a table whose Begin and End record and
// through the feedback the software geometry makes of the vertices.
#include <gtest/gtest.h>

#include "arrays_fixture.h"

#include "arrays/record_draws.h"
#include "proc_registry.h"


namespace {

using arraytest::ArraysTest;

// Three vertices at texture coordinate 0, as feedback shows a triangle.
const std::string kTriangle = "polygon 3 s 0.000000 s 0.000000 s 0.000000";

// Draws from client arrays with known contents and checks what each draw leaves behind: the Begin
// and End events in seen, the feedback text of its primitives, and the current attributes in gc.
// SetUp arms both recorders before it sets and enables the arrays, so a test only has to draw and
// compare. The last element's colour stays current after a draw, which is how colorWord shows
// where a draw ended. Stopping feedback hands back its events, so a test that compares them stops
// it before TearDown does.
class RecordPath : public ArraysTest {
protected:
    void SetUp() override
    {
        ArraysTest::SetUp();
        arraytest::recordBeginEnd(gc, table, seen);
        feedback.start(gc);
        rinv_VertexPointer(gc, 3, GL_FLOAT, 0, xyz);
        rinv_ColorPointer(gc, 4, GL_UNSIGNED_BYTE, 0, colors);
        rinv_EnableClientState(gc, GL_VERTEX_ARRAY);
        rinv_EnableClientState(gc, GL_COLOR_ARRAY);
    }
    void TearDown() override
    {
        feedback.stop(gc);
        // The pointer outlives the fixture, while the events it is used to record belong to this
        // one test.
        arraytest::recordedEvents = nullptr;
        ArraysTest::TearDown();
    }

    // The packed colour lies as raw bits in the float color[0], so it is bit-cast and not
    // converted. Alpha is the top byte, then red, green and blue: element 1 with bytes 5, 6, 7, 8
    // reads as 0x08050607.
    uint32_t colorWord() const { return std::bit_cast<uint32_t>(gc->current.color[0]); }

    ProcTable table{};
    std::vector<std::string> seen;
    arraytest::FeedbackEvents feedback;
    // Four elements, so that a draw of three starting at element 1 stays inside both arrays.
    const float xyz[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const GLubyte colors[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
};

TEST_F(RecordPath, DrawArraysIsBeginElementsEnd)
{
    out_DrawArrays(gc, GL_TRIANGLES, 0, 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"Begin 4", "End"}));
    EXPECT_EQ(feedback.stop(gc), std::vector<std::string>{kTriangle});
    EXPECT_EQ(colorWord(), 0x0C09'0A0Bu);
    EXPECT_EQ(gc->current.colorTag, kColorKindPacked);
    EXPECT_EQ(sent(), immtest::words({}));
}

TEST_F(RecordPath, DrawElementsTakesElementsInIndexOrder)
{
    const GLubyte indices[3] = {2, 0, 1};
    // One index ends the draw on element 2 and two end it on element 0, so the colour shows that
    // index values, not positions, pick the elements.
    out_DrawElements(gc, GL_POINTS, 1, GL_UNSIGNED_BYTE, indices);
    EXPECT_EQ(colorWord(), 0x0C09'0A0Bu);
    out_DrawElements(gc, GL_POINTS, 2, GL_UNSIGNED_BYTE, indices);
    EXPECT_EQ(colorWord(), 0x0401'0203u);
}

TEST_F(RecordPath, ArrayElementOutsideBeginEndSetsAttributesOnly)
{
    inv_ArrayElement(gc, 1);
    EXPECT_EQ(seen, std::vector<std::string>{});
    EXPECT_EQ(colorWord(), 0x0805'0607u);
}

TEST_F(RecordPath, MultiDrawSkipsEmptyPrimitivesSilently)
{
    // Only the first and last entries draw, elements 0 to 2 and 1 to 3; the counts 0 and -1 leave
    // neither a Begin nor an error.
    const GLint firsts[4] = {0, 0, 0, 1};
    const GLsizei counts[4] = {3, 0, -1, 3};
    out_MultiDrawArraysEXT(gc, GL_TRIANGLES, firsts, counts, 4);
    EXPECT_EQ(seen, (std::vector<std::string>{"Begin 4", "End", "Begin 4", "End"}));
    EXPECT_EQ(feedback.stop(gc), (std::vector<std::string>{kTriangle, kTriangle}));
    EXPECT_EQ(gc->bind.error, 0u);
}

TEST_F(RecordPath, Errors)
{
    const GLubyte indices[1] = {0};
    // The range start 5 lies above its end 4, so the draw is refused before any Begin; seen below
    // holds only the later point.
    out_DrawRangeElements(gc, GL_POINTS, 5, 4, 1, GL_UNSIGNED_BYTE, indices);
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_VALUE));
    gc->bind.error = 0;
    // The valid first mode is drawn before the invalid 12 raises its error.
    const GLenum modes[2] = {GL_POINTS, 12};
    const GLint firsts[2] = {0, 0};
    const GLsizei counts[2] = {1, 1};
    out_MultiModeDrawArraysIBM(gc, modes, firsts, counts, 2, sizeof(GLenum));
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(seen, (std::vector<std::string>{"Begin 0", "End"}));
    EXPECT_EQ(feedback.stop(gc), std::vector<std::string>{"point s 0.000000"});
}

TEST_F(RecordPath, ColourIndexElementSetsTheIndex)
{
    const GLint index[1] = {5};
    gc->visual.rgbaMode = false;
    gc->visual.colorIndexMode = true;
    rinv_IndexPointer(gc, GL_INT, 0, index);
    rinv_EnableClientState(gc, GL_INDEX_ARRAY);
    inv_ArrayElement(gc, 0);
    EXPECT_EQ(gc->current.index, 5.0f);
}

}  // namespace
