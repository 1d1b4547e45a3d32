// glRenderMode on the simulated device: the table each mode runs on, what
// leaving a mode returns, the state the record tables marked reaching the
// adapter on the way back, and the refusals that change nothing.
#include <gtest/gtest.h>

#include "state_fixture.h"

#include "proc_functions.h"

#include "state/get.h"

#include <algorithm>

namespace {

using namespace statetest;

class RenderMode : public StateTest {
protected:
    void SetUp() override
    {
        StateTest::SetUp();
        makeContext();
        out_FeedbackBuffer(gc, 8, GL_3D, feedback);
        out_SelectBuffer(gc, 8, select);
        sentWords();
        gc->attrib.attributeDirty = 0;
    }

    GLfloat feedback[8] = {};
    GLuint select[8] = {};
};

TEST_F(RenderMode, FeedbackCountsFloatsAndOverflowAnswersMinusOne)
{
    EXPECT_EQ(out_RenderMode(gc, GL_FEEDBACK), 0);
    EXPECT_EQ(gc->header.procs, gc->tables.feedbackProcs);
    EXPECT_EQ(gc->tables.executeTable, gc->tables.feedbackProcs);
    EXPECT_EQ(gc->light.lightingChanged, 1);
    gc->feedback.feedbackWritePointer += 5;
    EXPECT_EQ(out_RenderMode(gc, GL_FEEDBACK), 5);
    EXPECT_EQ(gc->feedback.feedbackWritePointer, feedback) << "re-entering starts the buffer again";
    gc->feedback.feedbackOverflow = 1;
    EXPECT_EQ(out_RenderMode(gc, GL_SELECT), -1);
    EXPECT_EQ(gc->header.procs, gc->tables.selectProcs);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_NO_ERROR));
}

TEST_F(RenderMode, SelectCountsHitsAndStartsAnEmptyNameStack)
{
    gc->select.nameStackTop = gc->select.nameStack + 3;
    gc->select.selectHitCount = 9;
    EXPECT_EQ(out_RenderMode(gc, GL_SELECT), 0);
    EXPECT_EQ(gc->select.nameStackTop, gc->select.nameStack);
    EXPECT_EQ(gc->select.selectHitCount, 0);
    gc->select.selectHitCount = 3;
    EXPECT_EQ(out_RenderMode(gc, GL_RENDER), 3);
    gc->select.selectHitCount = 0;
    out_RenderMode(gc, GL_SELECT);
    gc->select.selectOverflow = 1;
    EXPECT_EQ(out_RenderMode(gc, GL_RENDER), -1);
}

// What the record tables marked goes to the adapter on the way back, and
// the render table of the state is active again.
TEST_F(RenderMode, ReturningSendsTheMarkedGroups)
{
    out_RenderMode(gc, GL_FEEDBACK);
    out_DepthFunc(gc, GL_GEQUAL);
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{});
    EXPECT_EQ(out_RenderMode(gc, GL_RENDER), 0);
    EXPECT_EQ(gc->attrib.attributeDirty, 0u);
    const std::vector<uint32_t> words = sentWords();
    const std::vector<uint32_t> depth = syncPair() + std::vector<uint32_t>{0xE0210010, 0x60000};
    EXPECT_NE(std::search(words.begin(), words.end(), depth.begin(), depth.end()), words.end())
        << "the depth-buffer group";
    EXPECT_EQ(gc->header.procs, gc->tables.renderProcs[gc->bind.specialistIndex]);
    GLint mode = 0;
    out_GetIntegerv(gc, GL_RENDER_MODE, &mode);
    EXPECT_EQ(mode, GL_RENDER);
}

// A refused mode changes nothing: the old mode keeps its count.
TEST_F(RenderMode, RefusalsLeaveTheModeAndItsCount)
{
    out_RenderMode(gc, GL_FEEDBACK);
    gc->feedback.feedbackWritePointer += 2;
    gc->select.selectBuffer = nullptr;
    struct Refusal {
        GLenum mode;
        GLenum error;
    };
    for (Refusal r : {Refusal{GL_SELECT, GL_INVALID_OPERATION}, Refusal{103110, GL_INVALID_OPERATION},
                      Refusal{GL_RENDER + 3, GL_INVALID_ENUM}}) {
        EXPECT_EQ(out_RenderMode(gc, r.mode), 0) << r.mode;
        EXPECT_EQ(out_GetError(gc), r.error) << r.mode;
        EXPECT_EQ(gc->header.renderMode, GLenum(GL_FEEDBACK));
        EXPECT_EQ(gc->header.procs, gc->tables.feedbackProcs);
    }
    gc->beginEnd.beginMode = GL_POINTS;
    EXPECT_EQ(out_RenderMode(gc, GL_RENDER), 0);
    gc->beginEnd.beginMode = -1;
    EXPECT_EQ(out_GetError(gc), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(out_RenderMode(gc, GL_RENDER), 2);
}

}  // namespace
