// Hit records and feedback records word for word, the name stack and the
// buffer calls' errors, and the raster position.
#include <gtest/gtest.h>

#include "swgeom_fixture.h"

#include <string>

namespace swgeomtest {
namespace {

// Points at window depths 0.25, 0.75 and 0.5 (clip z -0.5, 0.5, 0).
void threePoints(GLContext*)
{
    _out_Begin(GL_POINTS);
    _sin_Vertex3f(0, 0, -0.5f);
    _sin_Vertex3f(0, 0, 0.5f);
    // This depth lies between the other two, so it moves neither end of a record that has already
    // seen them.
    _sin_Vertex3f(0, 0, 0);
    _in_End();
}

// No name call separates the points, so all three hits share a record with a name count of 0.
// Depths are scaled by 4294967295 and rounded: 0.25 gives 1073741823.75, stored as 1073741824, and
// 0.75 gives 3221225471.25, stored as 3221225471.
TEST_F(SwGeomTest, HitsWithoutNameChangeWidenOneRecord)
{
    select();
    threePoints(gc);
    EXPECT_EQ(selected(), (std::vector<uint32_t>{0, 1073741824u, 3221225471u}));
    EXPECT_EQ(gc->select.selectHitCount, 1);
}

TEST_F(SwGeomTest, EveryNameStackChangeStartsANewRecord)
{
    select();
    out_PushName(gc, 7);
    threePoints(gc);
    out_PushName(gc, 9);
    threePoints(gc);
    // Nothing is drawn between this load and the pop, so name 10 never reaches the buffer: a name
    // change closes a record but does not write one by itself.
    out_LoadName(gc, 10);
    out_PopName(gc);
    threePoints(gc);
    const uint32_t lo = 1073741824u, hi = 3221225471u;
    // Each record is the name count, the least depth, the greatest depth, then the names from the
    // bottom of the stack up. The last one holds only 7 because 9, replaced by 10, was popped
    // before the final points.
    EXPECT_EQ(selected(), (std::vector<uint32_t>{1, lo, hi, 7, 2, lo, hi, 7, 9, 1, lo, hi, 7}));
    EXPECT_EQ(gc->select.selectHitCount, 3);
    EXPECT_EQ(gc->bind.error, GLenum(GL_NO_ERROR));
}

// Buffers too small for the records: every word goes in while there is
// room, then the overflow flag sticks.
struct OverflowCase {
    const char* name;
    // Size in 32-bit words, not in records. A record with one name takes four.
    int size;
    int records;
    std::vector<uint32_t> expected;
    int hitCount;
    bool overflow;
};

class SelectOverflow : public SwGeomTest, public ::testing::WithParamInterface<OverflowCase> {};

TEST_P(SelectOverflow, CutsTheRecordAtTheFirstWordThatDoesNotFit)
{
    const OverflowCase& c = GetParam();
    select(c.size);
    out_PushName(gc, 5);
    for (int r = 0; r < c.records; ++r) {
        // Loading the name already on top still ends the open record. Without that, a second round
        // would only widen the first record and the case with two records in four words would not
        // overflow.
        out_LoadName(gc, 5);
        threePoints(gc);
    }
    EXPECT_EQ(selected(), c.expected);
    EXPECT_EQ(gc->select.selectHitCount, c.hitCount);
    EXPECT_EQ(gc->select.selectOverflow, c.overflow ? 1 : 0);
}

// With three words, the first point writes count 1 and its own depth as both least and greatest,
// then name 5 finds no room. The later points leave the greatest depth at 1073741824 instead of
// raising it to 3221225471. A record cut short this way still counts as a hit, while one that
// stores no word at all does not, as the empty buffer and the second record show.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SelectOverflow,
    ::testing::Values(OverflowCase{"empty_buffer", 0, 1, {}, 0, true},
                      OverflowCase{"name_does_not_fit_and_nothing_widens_after", 3, 1, {1, 1073741824u, 1073741824u}, 1, true},
                      OverflowCase{"exact_fit", 4, 1, {1, 1073741824u, 3221225471u, 5}, 1, false},
                      OverflowCase{"second_record_overflows", 4, 2, {1, 1073741824u, 3221225471u, 5}, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The far plane cuts both edges to the third vertex a third of the way along, where z is 1. The
// depths left run from 0.5 to 1, and 0.5 * 4294967295 = 2147483647.5 rounds up to 2147483648. The
// vertex at z 3 adds no depth of its own.
TEST_F(SwGeomTest, ClippedTriangleReportsTheDepthsOfItsClippedVertices)
{
    select();
    _out_Begin(GL_TRIANGLES);
    _sin_Vertex3f(-0.5f, 0, 0);
    _sin_Vertex3f(0.5f, 0, 0);
    _sin_Vertex3f(0, 0.5f, 3);  // beyond the far plane
    _in_End();
    EXPECT_EQ(selected(), (std::vector<uint32_t>{0, 2147483648u, 4294967295u}));
}

// The uncut end points have depths 0 and 1, so taking them instead of the cut points would report
// 0 and 4294967295.
TEST_F(SwGeomTest, SelectLineAcrossTheViewTakesItsDepthsFromTheCutPoints)
{
    select();
    _out_Begin(GL_LINES);
    _sin_Vertex3f(-2, 0, -1);
    _sin_Vertex3f(2, 0, 1);  // cut at x = -1 (z -0.5) and x = 1 (z 0.5)
    _in_End();
    EXPECT_EQ(selected(), (std::vector<uint32_t>{0, 1073741824u, 3221225471u}));
}

// Errors of the selection and feedback calls; the first error sticks.
struct ErrorCase {
    const char* name;
    GLenum renderMode;
    bool insideBegin;
    // A plain function pointer, so the lambdas in the table must not capture anything; the context
    // comes in as the argument.
    void (*call)(GLContext*);
    GLenum error;
};

class BufferErrors : public SwGeomTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(BufferErrors, RecordTheirError)
{
    const ErrorCase& c = GetParam();
    gc->header.renderMode = c.renderMode;
    // GL_POINTS is 0, so zero cannot mean "no primitive open"; -1 marks that state.
    gc->beginEnd.beginMode = c.insideBegin ? GL_POINTS : -1;
    c.call(gc);
    EXPECT_EQ(gc->bind.error, c.error);
}

// Several rows pass more than one bad argument to pin the order of the checks. A size of -1 inside
// begin reports the begin error, and a bad feedback type with size -1 reports the type, so the
// size is judged last of these.
INSTANTIATE_TEST_SUITE_P(
    Calls, BufferErrors,
    ::testing::Values(
        ErrorCase{"select_buffer_inside_begin", GL_RENDER, true, [](GLContext* g) { out_SelectBuffer(g, -1, nullptr); },
                  GL_INVALID_OPERATION},
        ErrorCase{"select_buffer_negative", GL_RENDER, false, [](GLContext* g) { out_SelectBuffer(g, -1, nullptr); },
                  GL_INVALID_VALUE},
        ErrorCase{"select_buffer_in_select", GL_SELECT, false, [](GLContext* g) { out_SelectBuffer(g, 1, nullptr); },
                  GL_INVALID_OPERATION},
        ErrorCase{"load_name_empty_stack", GL_SELECT, false, [](GLContext* g) { out_LoadName(g, 1); },
                  GL_INVALID_OPERATION},
        ErrorCase{"pop_name_empty_stack", GL_SELECT, false, [](GLContext* g) { out_PopName(g); }, GL_STACK_UNDERFLOW},
        ErrorCase{"push_name_full_stack", GL_SELECT, false,
                  [](GLContext* g) {
                      // The bound is inclusive, which makes one push more than the stack has room
                      // for.
                      for (int i = 0; i <= kNameStackDepth; ++i)
                          out_PushName(g, GLuint(i));
                  },
                  GL_STACK_OVERFLOW},
        ErrorCase{"names_in_render_mode", GL_RENDER, false,
                  [](GLContext* g) {
                      // In GL_SELECT both calls fail on an empty stack, as the rows above show; in
                      // GL_RENDER they must return without recording an error.
                      out_PopName(g);
                      out_LoadName(g, 1);
                  },
                  GL_NO_ERROR},
        ErrorCase{"init_names_inside_begin", GL_SELECT, true, [](GLContext* g) { out_InitNames(g); },
                  GL_INVALID_OPERATION},
        ErrorCase{"feedback_buffer_inside_begin", GL_RENDER, true,
                  [](GLContext* g) { out_FeedbackBuffer(g, -1, 0, nullptr); }, GL_INVALID_OPERATION},
        ErrorCase{"feedback_buffer_bad_type", GL_RENDER, false,
                  [](GLContext* g) { out_FeedbackBuffer(g, -1, GL_4D_COLOR_TEXTURE + 1, nullptr); }, GL_INVALID_ENUM},
        ErrorCase{"feedback_buffer_negative", GL_RENDER, false,
                  [](GLContext* g) { out_FeedbackBuffer(g, -1, GL_3D, nullptr); }, GL_INVALID_VALUE},
        ErrorCase{"feedback_buffer_in_feedback", GL_FEEDBACK, false,
                  [](GLContext* g) { out_FeedbackBuffer(g, 4, GL_3D, nullptr); }, GL_INVALID_OPERATION},
        ErrorCase{"pass_through_inside_begin", GL_FEEDBACK, true, [](GLContext* g) { out_PassThrough(g, 1); },
                  GL_INVALID_OPERATION}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwGeomTest, NameStackCallsOutsideSelectChangeNothing)
{
    gc->header.renderMode = GL_RENDER;
    out_PushName(gc, 3);
    EXPECT_EQ(gc->select.nameStackTop, gc->select.nameStack);
}

TEST_F(SwGeomTest, PassThroughIsCutOffByAFullBuffer)
{
    // One float holds the token but not the value 42, so the token stays in the buffer and the
    // overflow flag is raised.
    feedback(GL_2D, 1);
    out_PassThrough(gc, 42);
    EXPECT_EQ(written(), (std::vector<float>{kPassThroughToken}));
    EXPECT_EQ(gc->feedback.feedbackOverflow, 1);
    // Three floats would hold the token and its value, so an empty result can only come from the
    // render mode. The mode is changed after this call because feedback() itself switches to
    // GL_FEEDBACK.
    feedback(GL_2D, 3);
    gc->header.renderMode = GL_RENDER;
    out_PassThrough(gc, 42);
    EXPECT_TRUE(written().empty()) << "only GL_FEEDBACK writes";
}

// The records of the pixel operations carry the raster position's texture
// coordinates, not the current ones, nor the current ones through the
// texture matrix.
TEST_F(SwGeomTest, PixelTokensCarryTheRasterVertex)
{
    feedback(GL_3D_COLOR_TEXTURE);
    SFVertex& r = gc->rasterPos.rasterVertex;
    r.windowPos[0] = 10, r.windowPos[1] = 20, r.windowPos[2] = 0.5f;
    r.frontColor = 0xFF00FF00;
    const float tc[4] = {1, 2, 3, 4}, current[4] = {9, 8, 7, 6};
    std::copy(tc, tc + 4, r.texCoords[0]);
    std::copy(current, current + 4, gc->current.texCoord[0]);
    // Doubles every coordinate, so a record wrongly built from the current ones would show 9, 8,
    // 7, 6 or 18, 16, 14, 12 instead of 1, 2, 3, 4.
    setMatrix(*gc->transform.textureStacks[0].top, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2});
    _glFeedbackBitmap(gc, &r);
    // Moving the vertex between calls shows that each record reads it afresh: the first has x 10,
    // the other three x 18.
    r.windowPos[0] += 8;
    _glFeedbackBitmap(gc, &r);
    _glFeedbackDrawPixels(gc, &r);
    _glFeedbackCopyPixels(gc, &r);
    // Eleven values follow each token for this type: window x, y, z, then red, green, blue, alpha,
    // then four texture coordinates. The packed colour 0xFF00FF00 unpacks to 0, 1, 0, 1.
    std::vector<float> rec{10, 20, 0.5f, 0, 1, 0, 1, 1, 2, 3, 4};
    std::vector<float> moved = rec;
    moved[0] = 18;
    std::vector<float> expect{1796};
    expect.insert(expect.end(), rec.begin(), rec.end());
    for (float token : {1796.0f, 1797.0f, 1798.0f}) {
        expect.push_back(token);
        expect.insert(expect.end(), moved.begin(), moved.end());
    }
    EXPECT_EQ(written(), expect);
}

// The raster position.
TEST_F(SwGeomTest, FreshRasterPositionIsTheOriginValidAndWhite)
{
    _glInitVertexState(gc);
    const SFVertex& r = gc->rasterPos.rasterVertex;
    EXPECT_EQ(std::vector<float>(r.windowPos, r.windowPos + 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(r.clipPos[3], 1.0f);
    EXPECT_EQ(gc->rasterPos.rasterPosValid, 1u);
    EXPECT_EQ(r.frontColor, 0xFFFFFFFFu);
    // The second texture unit is checked too, since its last coordinate must start at 1, not 0.
    EXPECT_EQ(r.texCoords[1][3], 1.0f);
}

struct RasterCase {
    const char* name;
    float x, z;
    bool unclipped;
    bool valid;
};

class RasterClip : public SwGeomTest, public ::testing::WithParamInterface<RasterCase> {};

TEST_P(RasterClip, TestsXAndYUnlessUnclippedAndZAlways)
{
    const RasterCase& c = GetParam();
    gc->enable.clipEnables = c.unclipped ? kClipRasterPositionUnclipped : 0;
    // Puts the window position at 0 and the colour at white, the old values that the invalid cases
    // must still find afterwards.
    _glInitVertexState(gc);
    gc->current.colorTag = kColor4Tag;
    // With green off, a newly stored colour is 0xFFFF00FF and cannot be mistaken for the initial
    // white.
    gc->current.color[1] = 0;
    out_RasterPos3f_RGB(gc, c.x, 0, c.z);
    const SFVertex& r = gc->rasterPos.rasterVertex;
    EXPECT_EQ(gc->rasterPos.rasterPosValid, c.valid ? 1u : 0u);
    // The object position is stored even when the position turns out invalid; only the window
    // position and colour are held back.
    EXPECT_EQ(r.objectPos[0], c.x);
    if (c.valid) {
        // The viewport is 100 wide, so x 0.5 lands at 75, and the unclipped x 1.5 at 125, outside
        // the viewport yet valid.
        EXPECT_EQ(r.windowPos[0], 50 * c.x + 50);
        EXPECT_EQ(r.frontColor, 0xFFFF00FFu);
    } else {
        EXPECT_EQ(r.windowPos[0], 0.0f) << "an invalid position keeps the old window position";
        EXPECT_EQ(r.frontColor, 0xFFFFFFFFu) << "and the old colour";
    }
}

// The boundary itself counts as inside, for x and z alike. The last row shows that lifting the x
// and y test does not lift the one on z.
INSTANTIATE_TEST_SUITE_P(Cases, RasterClip,
                         ::testing::Values(RasterCase{"inside", 0.5f, 0, false, true},
                                           RasterCase{"on_the_boundary", 1, 1, false, true},
                                           RasterCase{"beyond_x", 1.5f, 0, false, false},
                                           RasterCase{"beyond_x_unclipped", 1.5f, 0, true, true},
                                           RasterCase{"beyond_z_unclipped", 0, 1.5f, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwGeomTest, RasterPosConvertsItsArguments)
{
    // The two-coordinate forms fill in z 0 and w 1.
    out_RasterPos2s_CMAP(gc, 3, 4);
    const SFVertex& r = gc->rasterPos.rasterVertex;
    EXPECT_EQ(std::vector<float>(r.objectPos, r.objectPos + 4), (std::vector<float>{3, 4, 0, 1}));
    const GLdouble v[4] = {0.1, 0.2, 0.3, 0.4};
    out_RasterPos4dv_RGB(gc, v);
    EXPECT_EQ(std::vector<float>(r.objectPos, r.objectPos + 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    gc->beginEnd.beginMode = GL_POINTS;
    out_RasterPos2i_RGB(gc, 9, 9);
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_OPERATION));
    // The call inside begin is rejected before it stores anything, so the 0.1 from the double
    // version is still there.
    EXPECT_EQ(r.objectPos[0], 0.1f);
}

TEST_F(SwGeomTest, RasterColourClampsAndRoundsToEven)
{
    gc->current.colorTag = kColor4Tag;
    // 1.2 clamps to 255 and -0.5 to 0, while 0.5 * 255 = 127.5 goes to the even 128, or 0x80. The
    // packed word has alpha in the top byte, then red, green and blue, hence 0xFFFF0080.
    const float colour[4] = {1.2f, -0.5f, 0.5f, 1.0f};
    std::copy(colour, colour + 4, gc->current.color);
    gc->current.secondaryColor = 0x00102030;
    out_RasterPos2f_RGB(gc, 0, 0);
    EXPECT_EQ(gc->rasterPos.rasterVertex.frontColor, 0xFFFF0080u);
    EXPECT_EQ(gc->rasterPos.rasterVertex.frontSecondaryColor, 0x00102030u);
    gc->visual.rgbaMode = false, gc->visual.colorIndexMode = true;
    // A colour index is stored scaled by the fixture's indexScale of 256, which keeps its
    // fraction: 3.5 * 256 = 896.
    gc->current.index = 3.5f;
    out_RasterPos2f_CMAP(gc, 0, 0);
    EXPECT_EQ(gc->rasterPos.rasterVertex.frontColor, 896u);
}

TEST_F(SwGeomTest, RasterPosInSelectRecordsOneHitWhenValid)
{
    select();
    out_RasterPos3f_RGB(gc, 0, 0, 0.5f);
    // Beyond the far plane, so this position is invalid and must not widen the record. The single
    // hit at depth 0.75 serves as both least and greatest.
    out_RasterPos3f_RGB(gc, 0, 0, 1.5f);
    EXPECT_EQ(selected(), (std::vector<uint32_t>{0, 3221225471u, 3221225471u}));
}

TEST_F(SwGeomTest, RasterPosThroughTheCompositeMatrix)
{
    setMatrix(gc->transform.mvp, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 4});
    out_RasterPos2f_RGB(gc, 1, -1);
    const SFVertex& r = gc->rasterPos.rasterVertex;
    EXPECT_EQ(std::vector<float>(r.clipPos, r.clipPos + 4), (std::vector<float>{2, -2, 0, 4}));
    // The clip position is divided by w 4: x 0.5 maps to 75, y -0.5 to 25 and z 0 to depth 0.5.
    // The fourth component holds 1/w, here 0.25.
    EXPECT_EQ(std::vector<float>(r.windowPos, r.windowPos + 4), (std::vector<float>{75, 25, 0.5f, 0.25f}));
}

}  // namespace
}  // namespace swgeomtest
