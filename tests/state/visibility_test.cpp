// Occlusion counting against the simulated adapter: the visibility mode's
// streams and records, the occlusion test's answers and the bounding-box
// test.  A slot passes when a primitive was drawn while it counted (and the
// occlusion knob is off), so a stream without geometry stands for hidden
// geometry.
#include <gtest/gtest.h>

#include "state_fixture.h"

#include "proc_functions.h"
#include "control/sim_control.h"

#include "state/get.h"
#include "state/visibility.h"
#include "swgeom/swgeom.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using namespace statetest;

// Driver and simulated adapter share one result word in the pipe, so what the adapter reports is
// what the driver reads. GoogleTest builds a new fixture for each test, so slots, names and buffer
// contents do not carry over.
class Visibility : public StateTest {
protected:
    // The base set-up and makeContext() come first because the later calls use gc and
    // pipe.hwContext. The closing sentWords() drops the words queued so far, so a test's first
    // comparison sees its own commands alone.
    void SetUp() override
    {
        StateTest::SetUp();
        makeContext();
        _glInitVisibility(gc);
        gc->bind.occlusionResultWord = &pipe.occlusionResult;
        kxsim::simSetOcclusionResultWord(pipe.hwContext, &pipe.occlusionResult);
        sentWords();
    }

    // The knob is set without naming a context, so it is switched off here lest it reach the next
    // test. The slots go back through std::free while gc can still be read, before the base class
    // tears down.
    void TearDown() override
    {
        kxsim::simSetKnob(kxsim::Knob::OcclusionFails, false);
        // The word dies with the fixture; a later test's reports must not
        // land in it.
        kxsim::simSetOcclusionResultWord(pipe.hwContext, nullptr);
        std::free(gc->visibility.occlusionSlots);
        StateTest::TearDown();
    }

    // One triangle straight into the command buffer.
    void drawTriangle()
    {
        // Two words of begin, three vertices of four words (header, x, y, z) and two words of end
        // make 2 + 12 + 2 = 16, the whole reservation; one more vertex would need a larger one.
        uint32_t* w = kxReserveWords(gc, 16);
        w = putWords(w, kBeginHeader, beginWord(GL_TRIANGLES));
        // The corners come out as (0, 0, 0.5), (1, 1, 0.5) and (2, 0, 0.5), so the triangle has an
        // area.
        for (int k = 0; k < 3; ++k)
            w = putWords(w, vertexHeader(vtx::XYZ), f(float(k)), f(float(k & 1)), f(0.5f));
        gc->cmd.writePointer = putWords(w, kEndHeader, 0u);
    }

    GLuint buffer[512] = {};
};

TEST_F(Visibility, EachStreamArmsAndStartsTheNextSlot)
{
    out_VisibilityBufferIBM(gc, 512, buffer);
    EXPECT_EQ(out_RenderMode(gc, kVisibilityRenderMode), 0);
    // The second word moves with the slot as 1 << (2 * slot + 1): 2 for slot 0, 8 for slot 1 and 1
    // << 9 for slot 4 below. The last word ends in the slot number.
    EXPECT_EQ(sentWords(), (std::vector<uint32_t>{0xE01100FF, 2, 0xE0120061, 0x02100000}));
    out_PushName(gc, 7);
    EXPECT_EQ(sentWords(), (std::vector<uint32_t>{0xE01100FF, 8, 0xE0120061, 0x02100001}));
    // These two streams take slots 2 and 3; their words are dropped so that the next comparison
    // holds the fifth stream alone.
    out_LoadName(gc, 8);
    out_LoadName(gc, 9);
    sentWords();
    // The fifth stream starts group 4 with a report and submits; slot 4 was
    // never used, so nothing is harvested first.
    out_LoadName(gc, 10);
    EXPECT_EQ(sentWords(), (std::vector<uint32_t>{0xE01100FF, 1u << 9, 0xE01200E1, 0x12100004}));
    EXPECT_EQ(gc->visibility.currentOcclusionSlot, 4);
    // LoadName replaces the top of the stack, which PushName(7) made one deep, so the slot keeps
    // 10 alone and none of the earlier names.
    EXPECT_EQ(gc->visibility.occlusionSlots[4].nameCount, 1u);
    EXPECT_EQ(gc->visibility.occlusionSlots[4].names[0], 10u);
    // Nothing was drawn, so the five streams leave no record and the answer is 0. Leaving still
    // has to stop the open slot 4, after which -1 says that no slot is open.
    EXPECT_EQ(out_RenderMode(gc, GL_RENDER), 0);
    EXPECT_EQ(sentWords(), (std::vector<uint32_t>{0xE01200C1, 0x11000004}));
    EXPECT_EQ(gc->visibility.currentOcclusionSlot, -1);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_NO_ERROR));
}

// Streams: the one entering the mode starts (no names), then PushName(1000)
// and LoadName(k) for the rest; `drawn` says which streams draw.
struct StreamCase {
    const char* name;
    int streams;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    bool (*drawn)(int stream);
};

class VisibilityStreams : public Visibility, public ::testing::WithParamInterface<StreamCase> {};

// Builds the expected buffer beside the calls: a record is the name count followed by the names,
// and a hidden stream adds nothing. FiveEveryOther draws streams 0, 2 and 4, which gives {0}, {1,
// 2} and {1, 4}: the words 0, 1, 2, 1, 4, an answer of 3 and a write pointer at buffer + 5.
TEST_P(VisibilityStreams, RecordsFollowTheStartOrderOfTheVisibleStreams)
{
    const StreamCase& c = GetParam();
    out_VisibilityBufferIBM(gc, 512, buffer);
    std::vector<uint32_t> expected;
    int records = 0;
    for (int s = 0; s < c.streams; ++s) {
        std::vector<uint32_t> names;
        if (s == 0) {
            out_RenderMode(gc, kVisibilityRenderMode);
        } else if (s == 1) {
            out_PushName(gc, 1000);
            names = {1000};
        } else {
            out_LoadName(gc, GLuint(s));
            names = {uint32_t(s)};
        }
        // The triangle must follow the name call, since that call starts the stream whose slot is
        // to count it.
        if (c.drawn(s)) {
            drawTriangle();
            ++records;
            expected.push_back(uint32_t(names.size()));
            expected.insert(expected.end(), names.begin(), names.end());
        }
    }
    EXPECT_EQ(out_RenderMode(gc, GL_RENDER), records);
    EXPECT_EQ(std::vector<uint32_t>(buffer, buffer + expected.size()), expected);
    EXPECT_EQ(gc->visibility.visibilityWritePointer, buffer + expected.size());
    EXPECT_EQ(out_GetError(gc), GLenum(GL_NO_ERROR));
    // Leaving the mode has to release each slot, those of hidden streams included, or a later
    // session would find them still taken.
    for (int k = 0; k < kOcclusionSlots; ++k)
        EXPECT_EQ(gc->visibility.occlusionSlots[k].inUse, 0u) << k;
}

// The cases run from a single stream to 40, so slots get reused while earlier results are still to
// be recorded in order. TwentyThirdsHidden hides the 7 streams 1, 4, ... 19 and expects 13
// records; FortyOverTwoLaps hides 8 and expects 32 records in 64 words, well inside the 512.
INSTANTIATE_TEST_SUITE_P(
    Laps, VisibilityStreams,
    ::testing::Values(StreamCase{"OneStreamDrawn", 1, [](int) { return true; }},
                      StreamCase{"OneStreamHidden", 1, [](int) { return false; }},
                      StreamCase{"FiveEveryOther", 5, [](int s) { return s % 2 == 0; }},
                      StreamCase{"SixteenAll", 16, [](int) { return true; }},
                      StreamCase{"SeventeenWrapOnce", 17, [](int s) { return s != 3; }},
                      StreamCase{"TwentyThirdsHidden", 20, [](int s) { return s % 3 != 1; }},
                      StreamCase{"FortyOverTwoLaps", 40, [](int s) { return s % 5 != 0; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The first visible stream has three names, so its record would be 3, 1, 2, 3. Only three words
// fit: the cut record 3, 1, 2 stays, and the fourth element, beyond the size given, must keep its
// 0xAAAA.
TEST_F(Visibility, AFullBufferAnswersMinusOneAndKeepsTheCutRecord)
{
    GLuint small[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    out_VisibilityBufferIBM(gc, 3, small);
    out_RenderMode(gc, kVisibilityRenderMode);
    out_PushName(gc, 1);
    out_PushName(gc, 2);
    out_PushName(gc, 3);
    drawTriangle();
    // Enough streams to wrap the ring twice: every later harvest stops at
    // once, and no wait is left for a report the cleared word lost.
    for (int s = 0; s < 40; ++s) {
        // LoadName changes only the top name, so the stack stays three deep and each of these
        // streams would add four more words.
        out_LoadName(gc, GLuint(10 + s));
        drawTriangle();
    }
    EXPECT_EQ(out_RenderMode(gc, GL_RENDER), -1);
    EXPECT_EQ((std::vector<GLuint>(small, small + 4)), (std::vector<GLuint>{3, 1, 2, 0xAAAA}));
    EXPECT_EQ(gc->visibility.currentOcclusionSlot, -1);
    // A new session starts clean.
    out_VisibilityBufferIBM(gc, 512, buffer);
    // The overflow must not stick: one drawn stream without names answers 1 again, its record
    // being the single word 0.
    out_RenderMode(gc, kVisibilityRenderMode);
    drawTriangle();
    EXPECT_EQ(out_RenderMode(gc, GL_RENDER), 1);
    EXPECT_EQ(buffer[0], 0u);
}

// With the knob on, drawn geometry does not count as passed. Seven streams start here, one on
// entering the mode and six by PushName, and the triangles in the last six still give no record.
TEST_F(Visibility, AFailingAdapterGivesNoRecords)
{
    kxsim::simSetKnob(kxsim::Knob::OcclusionFails, true);
    out_VisibilityBufferIBM(gc, 512, buffer);
    out_RenderMode(gc, kVisibilityRenderMode);
    for (int s = 0; s < 6; ++s) {
        out_PushName(gc, GLuint(s));
        drawTriangle();
    }
    EXPECT_EQ(out_RenderMode(gc, GL_RENDER), 0);
}

// The visibility calls' refusals, one table.
struct Refusal {
    const char* name;
    bool inMode;
    bool insideBeginEnd;
    // Receives a pointer that differs from the buffer already set, so a call that took it in spite
    // of the error would show in visibilityBuffer.
    void (*call)(GLContext*, GLuint*);
    GLenum error;
};

class VisibilityRefusals : public Visibility, public ::testing::WithParamInterface<Refusal> {};

// Begin/End is imitated by writing beginMode directly. It goes back to -1, outside, before
// out_GetError, because GL does not allow glGetError between Begin and End.
TEST_P(VisibilityRefusals, RecordTheirErrorAndKeepTheBuffer)
{
    const Refusal& r = GetParam();
    out_VisibilityBufferIBM(gc, 512, buffer);
    if (r.inMode)
        out_RenderMode(gc, kVisibilityRenderMode);
    if (r.insideBeginEnd)
        gc->beginEnd.beginMode = GL_POINTS;
    r.call(gc, buffer + 1);
    gc->beginEnd.beginMode = -1;
    EXPECT_EQ(out_GetError(gc), r.error);
    EXPECT_EQ(gc->visibility.visibilityBuffer, buffer);
    EXPECT_EQ(gc->visibility.visibilitySize, 512);
}

// NegativeSizeInTheMode breaks two rules at once and fixes their order: the size is judged before
// the mode, so GL_INVALID_VALUE wins. The accepted calls would set a size of 4, which the check
// for 512 would catch.
INSTANTIATE_TEST_SUITE_P(
    Calls, VisibilityRefusals,
    ::testing::Values(
        Refusal{"NegativeSizeInTheMode", true, false, [](GLContext* gc, GLuint* b) { out_VisibilityBufferIBM(gc, -1, b); },
                GL_INVALID_VALUE},
        Refusal{"NegativeSize", false, false, [](GLContext* gc, GLuint* b) { out_VisibilityBufferIBM(gc, -1, b); },
                GL_INVALID_VALUE},
        Refusal{"BufferInTheMode", true, false, [](GLContext* gc, GLuint* b) { out_VisibilityBufferIBM(gc, 4, b); },
                GL_INVALID_OPERATION},
        Refusal{"BufferInsideBeginEnd", false, true, [](GLContext* gc, GLuint* b) { out_VisibilityBufferIBM(gc, 4, b); },
                GL_INVALID_OPERATION},
        Refusal{"ThresholdInTheMode", true, false, [](GLContext* gc, GLuint*) { out_VisibilityThresholdIBM(gc, 3); },
                GL_INVALID_OPERATION},
        Refusal{"ThresholdInsideBeginEnd", false, true, [](GLContext* gc, GLuint*) { out_VisibilityThresholdIBM(gc, 3); },
                GL_INVALID_OPERATION}),
    [](const auto& info) { return std::string(info.param.name); });

// A threshold of 17 is accepted without an error, yet the query answers 0. The values start at -1,
// so a query that wrote nothing could not pass for a zero.
TEST_F(Visibility, QueriesAnswerTheSizeAndAThresholdOfZero)
{
    out_VisibilityBufferIBM(gc, 96, buffer);
    out_VisibilityThresholdIBM(gc, 17);
    GLint v[3] = {-1, -1, -1};
    out_GetIntegerv(gc, kVisibilityBufferSize, &v[0]);
    out_GetIntegerv(gc, kVisibilityThreshold, &v[1]);
    out_GetIntegerv(gc, kVisibilityReserved, &v[2]);
    EXPECT_EQ(v[0], 96);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 0);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_NO_ERROR));
}

// GL_OCCLUSION_TEST_RESULT_HP covers what was drawn since the last query.
struct IntervalCase {
    const char* name;
    bool fails;
    bool drawFirst, drawSecond;
    GLboolean first, second;
};

class OcclusionTest : public Visibility, public ::testing::WithParamInterface<IntervalCase> {};

// Asking for the result closes the interval: the count is stopped, read and started again on slot
// 0. Hence DrawnThenNothing answers GL_TRUE, then GL_FALSE, with no trace of the first triangle in
// the second answer.
TEST_P(OcclusionTest, EachQueryAnswersItsOwnInterval)
{
    const IntervalCase& c = GetParam();
    kxsim::simSetKnob(kxsim::Knob::OcclusionFails, c.fails);
    rout_Enable(gc, GL_OCCLUSION_TEST_HP);
    EXPECT_EQ(sentWords(), (std::vector<uint32_t>{0xE01100FF, 2, 0xE01200E1, 0x02100000}));
    // 9 is neither GL_TRUE nor GL_FALSE, so a query that left its answer unwritten fails.
    GLboolean answer[2] = {9, 9};
    if (c.drawFirst)
        drawTriangle();
    out_GetBooleanv(gc, GL_OCCLUSION_TEST_RESULT_HP, &answer[0]);
    const std::vector<uint32_t> restart = sentWords();
    // Words of the triangle may come before the restart, so just the last six are compared; the
    // assertion keeps end() - 6 inside the vector.
    ASSERT_GE(restart.size(), 6u);
    EXPECT_EQ(std::vector<uint32_t>(restart.end() - 6, restart.end()),
              (std::vector<uint32_t>{0xE01200C1, 0x11000000, 0xE01100FF, 2, 0xE01200E1, 0x02100000}))
        << "stopped and started again";
    if (c.drawSecond)
        drawTriangle();
    out_GetBooleanv(gc, GL_OCCLUSION_TEST_RESULT_HP, &answer[1]);
    EXPECT_EQ(answer[0], c.first);
    EXPECT_EQ(answer[1], c.second);
    rout_Disable(gc, GL_OCCLUSION_TEST_HP);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Intervals, OcclusionTest,
                         ::testing::Values(IntervalCase{"DrawnThenNothing", false, true, false, GL_TRUE, GL_FALSE},
                                           IntervalCase{"NothingThenDrawn", false, false, true, GL_FALSE, GL_TRUE},
                                           IntervalCase{"BothDrawn", false, true, true, GL_TRUE, GL_TRUE},
                                           IntervalCase{"AdapterFails", true, true, true, GL_FALSE, GL_FALSE}),
                         [](const auto& info) { return std::string(info.param.name); });

// Leaving GL_RENDER stops the test; coming back starts it again.
TEST_F(Visibility, RenderModeStopsAndRestartsTheTest)
{
    GLfloat feedback[8];
    // GL refuses to enter feedback mode until a feedback buffer has been given.
    out_FeedbackBuffer(gc, 8, GL_3D, feedback);
    rout_Enable(gc, GL_OCCLUSION_TEST_HP);
    drawTriangle();
    sentWords();
    out_RenderMode(gc, GL_FEEDBACK);
    EXPECT_EQ(sentWords(), (std::vector<uint32_t>{0xE01200C1, 0x11000000}));
    // Stopping reads the count into occlusionResult at once, so the triangle's result outlives the
    // time spent in feedback.
    EXPECT_EQ(gc->visibility.occlusionResult, 1);
    out_RenderMode(gc, GL_RENDER);
    const std::vector<uint32_t> words = sentWords();
    const std::vector<uint32_t> start{0xE01100FF, 2, 0xE01200E1, 0x02100000};
    EXPECT_TRUE(std::equal(start.begin(), start.end(), words.end() - 4)) << "the test runs again";
    // Nothing was drawn after the restart, so GL_TRUE can only come from the result saved before
    // feedback.
    GLboolean answer = 0;
    out_GetBooleanv(gc, GL_OCCLUSION_TEST_RESULT_HP, &answer);
    EXPECT_EQ(answer, GL_TRUE) << "the interval before feedback";
}

// Entering GL_RENDER while in it stops the count of the open interval
// before arming it again, so what was counted is kept.
TEST_F(Visibility, RenderModeAgainKeepsTheOpenInterval)
{
    rout_Enable(gc, GL_OCCLUSION_TEST_HP);
    drawTriangle();
    sentWords();
    EXPECT_EQ(out_RenderMode(gc, GL_RENDER), 0);
    EXPECT_EQ(sentWords(), (std::vector<uint32_t>{0xE01200C1, 0x11000000, 0xE01100FF, 2, 0xE01200E1, 0x02100000}));
    EXPECT_EQ(gc->visibility.occlusionResult, 1) << "the triangle's interval was harvested";
    GLboolean answer = 0;
    out_GetBooleanv(gc, GL_OCCLUSION_TEST_RESULT_HP, &answer);
    EXPECT_EQ(answer, GL_TRUE);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_NO_ERROR));
}

struct BoxCase {
    const char* name;
    bool fails;
    bool textured;
    GLboolean hidden;
};

class BoxTest : public Visibility, public ::testing::WithParamInterface<BoxCase> {};

// Follows one box test through its three calls: the first saves nothing visible but switches state
// off and starts slot 0, the second draws the box, the third stops the count, puts the state back
// and answers.
TEST_P(BoxTest, AnswersWhetherTheBoxIsHiddenAndRestoresTheState)
{
    const BoxCase& c = GetParam();
    kxsim::simSetKnob(kxsim::Knob::OcclusionFails, c.fails);
    RasterDerivedState& d = gc->rasterDerived;
    // The start must send the enable word as 0 and the write word as 0x234, that is 0x11234
    // without the bits 0x11000. The end must send both values back whole.
    d.fragmentEnableWord = 0x01000105;
    d.fragmentWriteWord = 0x00011234;
    gc->enable.textureEnables = c.textured ? 2 : 0;
    // Three different values show a mix-up in the restore, which sends word 2 first, then words 0
    // and 1. An untextured case expects no texture words at either end.
    gc->texture.textureHwWords[0] = 0x11;
    gc->texture.textureHwWords[1] = 0x22;
    gc->texture.textureHwWords[2] = 0x33;
    _glInitiateBBoxOcclusionTest(gc);
    const std::vector<uint32_t> textureOff = c.textured
        ? syncPair() + std::vector<uint32_t>{0xE02F00C0, 0, 0x16200080, 0, 0x17200080, 0}
        : std::vector<uint32_t>{};
    const std::vector<uint32_t> start = std::vector<uint32_t>{0x12800018, 0x00000234} + syncPair() +
                                        std::vector<uint32_t>{0x120000E1, 0} + textureOff +
                                        std::vector<uint32_t>{0xE01100FF, 2, 0xE01200E1, 0x12000000};
    EXPECT_EQ(sentWords(), start);
    // The order is xmin, xmax, ymin, ymax, zmin, zmax: the corner (-1, -2, -3) takes elements 0, 2
    // and 4.
    const float box[6] = {-1, 1, -2, 2, -3, 3};
    _glRenderBBox(gc, box);
    const std::vector<uint32_t> quads = sentWords();
    // Six faces of four corners at four words each, between two words of begin and two of end,
    // make 100. It is an assertion because the checks below index into the words.
    ASSERT_EQ(quads.size(), 2u + 24 * 4 + 2);
    EXPECT_EQ(quads[0], 0x22000001u);
    EXPECT_EQ(quads[1], 0xCC7u);
    // The first face at zmin, the first corner of the y faces, and the
    // last corner of the x = xmax face.
    EXPECT_EQ((std::vector<uint32_t>(quads.begin() + 2, quads.begin() + 6)),
              (std::vector<uint32_t>{0x30000007, f(-1), f(-2), f(-3)}));
    // Corner 8 is the first after the two z faces, at word 2 + 8 * 4 = 34.
    EXPECT_EQ((std::vector<uint32_t>(quads.begin() + 2 + 8 * 4, quads.begin() + 6 + 8 * 4)),
              (std::vector<uint32_t>{0x30000007, f(-1), f(-2), f(-3)}));
    EXPECT_EQ((std::vector<uint32_t>(quads.end() - 6, quads.end())),
              (std::vector<uint32_t>{0x30000007, f(1), f(-2), f(3), 0x22200001, 0}));
    EXPECT_EQ(_glTerminateBBoxOcclusionTest(gc), c.hidden);
    const std::vector<uint32_t> textureBack = c.textured
        ? syncPair() + std::vector<uint32_t>{0xE02F00C0, 0x33, 0x16200080, 0x11, 0x17200080, 0x22}
        : std::vector<uint32_t>{};
    // The count stops before any state is restored, so the slot covers the box alone.
    const std::vector<uint32_t> end = std::vector<uint32_t>{0xE01200C1, 0x11000000} + textureBack + syncPair() +
                                      std::vector<uint32_t>{0x120000ED, 0x01000105, 0x12800018, 0x00011234};
    EXPECT_EQ(sentWords(), end);
}

// The box is drawn in each case and the simulated adapter does no depth comparison here, so a
// hidden box has to come from the failing knob.
INSTANTIATE_TEST_SUITE_P(Boxes, BoxTest,
                         ::testing::Values(BoxCase{"Visible", false, false, GL_FALSE},
                                           BoxCase{"Hidden", true, false, GL_TRUE},
                                           BoxCase{"TexturedVisible", false, true, GL_FALSE},
                                           BoxCase{"TexturedHidden", true, true, GL_TRUE}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
