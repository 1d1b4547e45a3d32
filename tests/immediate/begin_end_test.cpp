// Begin and End of every table kind on a context bound to the simulated
// device: the error rules, the packets, the polygon-clip marker, the texture
// revalidation and the limit.
#include <gtest/gtest.h>

#include "immediate_fixture.h"

namespace {

using immtest::f;
using immtest::ImmediateTest;
using immtest::words;

// One row pairs a Begin and an End of the same proc table. A null vertex marks the record path:
// the test then emits no vertices and expects no words in the command buffer.
struct BeginEndCase {
    const char* name;
    void (*begin)(GLenum);
    void (*end)();
    void (*vertex)(GLfloat, GLfloat);  // the emitter of the same table; none on the record path
    bool secondThread;
};

class BeginEnd : public ImmediateTest, public ::testing::WithParamInterface<BeginEndCase> {
protected:
    template <class F>
    void run(F f)
    {
        // onSecondThread joins its thread before it returns, so the context can be read here as
        // soon as run() is done, whichever thread made the calls.
        if (GetParam().secondThread)
            onSecondThread(f);
        else
            f();
    }
    // Reads and clears the error as glGetError would. Since the first error sticks, one left in
    // place would hide the error of the next case.
    GLenum takeError()
    {
        GLenum e = gc->bind.error;
        gc->bind.error = 0;
        return e;
    }
};

TEST_P(BeginEnd, ErrorTableAndPackets)
{
    const BeginEndCase& c = GetParam();
    // GL_POLYGON is 9, the highest mode, so 10 is the first value that must be refused.
    run([&] { c.begin(GL_POLYGON + 1); });
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_ENUM));
    run([&] { c.begin(GLenum(-1)); });
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_ENUM)) << "-1 is a mode above 9, unsigned";
    run([&] { c.end(); });
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION)) << "End outside Begin/End";
    EXPECT_EQ(written(), 0u) << "a refused call writes nothing";

    run([&] {
        c.begin(GL_POLYGON);
        // The vertices are (0, 0), (1, 1) and (2, 4), so a swapped or repeated coordinate shows in
        // the words compared at the end.
        for (int k = 0; c.vertex && k < 3; ++k)
            c.vertex(float(k), float(k * k));
    });
    // The word holds the mode while a primitive is open and -1 while none is; 0 cannot mean closed
    // because it is GL_POINTS.
    EXPECT_EQ(gc->beginEnd.beginEndWord, 9);
    run([&] { c.begin(GL_LINES + 100); });
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION)) << "the open primitive is tested before the mode";
    EXPECT_EQ(gc->beginEnd.beginMode, GL_POLYGON);
    run([&] { c.end(); });
    EXPECT_EQ(gc->beginEnd.beginEndWord, -1);
    EXPECT_EQ(gc->bind.error, 0u);

    // The refused Begin opens nothing, so End is an error too, but GL_INVALID_OPERATION must not
    // replace the GL_INVALID_ENUM already held.
    run([&] {
        c.begin(GL_POLYGON + 1);
        c.end();
    });
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_ENUM)) << "the first error sticks";
    // Thirteen words: two from Begin, three for each of the three vertices (a header, x and y) and
    // two from End. The refused calls before, between and after them add none.
    EXPECT_EQ(sent(), c.vertex ? words({0x22000001, 0xCC9, 0x30000003, 0, 0, 0x30000003, f(1), f(1), 0x30000003,
                                        f(2), f(4), 0x22200001, 0})
                               : words({}));
}

INSTANTIATE_TEST_SUITE_P(
    Sim, BeginEnd,
    ::testing::Values(BeginEndCase{"plain_hand_tuned", _rout_Begin_asm, _rin_End, _rin_Vertex2f_v, false},
                      BeginEndCase{"plain", _rout_Begin, _rin_End, _rin_Vertex2f_v, false},
                      BeginEndCase{"plain_twin", _rout_Begin_TS, _rin_End_TS, _rin_Vertex2f_v_TS, true},
                      BeginEndCase{"texture_hand_tuned", _rout_Begin_texture_asm, _rin_End, _rin_Vertex2f_v, false},
                      BeginEndCase{"texture_twin", _rout_Begin_texture_TS, _rin_End_TS, _rin_Vertex2f_v_TS, true},
                      BeginEndCase{"polyclip", _rout_Begin_SWW_TP_POLYCLIP, _rin_End_SWW_TP_POLYCLIP,
                                   _rin_Vertex2f_v, false},
                      BeginEndCase{"polyclip_twin", _rout_Begin_SWW_TP_POLYCLIP_TS, _rin_End_SWW_TP_POLYCLIP_TS,
                                   _rin_Vertex2f_v_TS, true},
                      BeginEndCase{"record", _out_Begin, _in_End, nullptr, false},
                      BeginEndCase{"record_twin", _out_Begin_TS, _in_End_TS, nullptr, true}),
    immtest::ByName());

// Variant 5 arms the marker by mode; every End disarms it, the plain End of
// an RGBA context's variant 5 included.
TEST_F(ImmediateTest, PolyclipBeginArmsTheMarkerByModeAndEveryEndDisarmsIt)
{
    // Indexed by mode: lines (1), line strips (3), triangle fans (6) and polygons (9) arm the
    // marker.
    const uint8_t expect[10] = {0, 1, 0, 1, 0, 0, 1, 0, 0, 1};
    for (GLenum mode = 0; mode < 10; ++mode) {
        _rout_Begin_SWW_TP_POLYCLIP(mode);
        EXPECT_EQ(gc->tail.needsPolyclipMarker, expect[mode]) << "mode " << mode;
        _rin_End();
        EXPECT_EQ(gc->tail.needsPolyclipMarker, 0u);
    }
}

TEST_F(ImmediateTest, TextureBeginsCatchUpWithTheGenerationWord)
{
    // The context's texture state points at this word, so changing it is what makes the context's
    // own copy out of date.
    generation = 7;
    _rout_Begin_asm(GL_POINTS);
    _rin_End();
    EXPECT_EQ(gc->textureShared.ownTextureGeneration, 0u) << "the plain Begin does not look";
    _rout_Begin_texture_asm(GL_POINTS);
    _rin_End();
    EXPECT_EQ(gc->textureShared.ownTextureGeneration, 7u);
    // A new value is needed because the context already caught up with 7; the polygon-clip twin
    // has to notice the change by itself.
    generation = 8;
    onSecondThread([] {
        _rout_Begin_SWW_TP_POLYCLIP_TS(GL_POINTS);
        _rin_End_TS();
    });
    EXPECT_EQ(gc->textureShared.ownTextureGeneration, 8u);
}

TEST_F(ImmediateTest, RecordBeginOpensThePrimitiveForTheSoftwarePath)
{
    // A count left from before, to show that Begin starts the primitive with no held vertices.
    gc->sfVertices.sfVertexCount = 2;
    _out_Begin(GL_LINE_LOOP);
    EXPECT_EQ(gc->beginEnd.beginEndWord, 2);
    EXPECT_EQ(gc->sfVertices.lineResetPending, 1u);
    EXPECT_EQ(gc->sfVertices.sfVertexCount, 0u);
    gc->sfVertices.sfVertexCount = 3;
    _in_End();
    EXPECT_EQ(gc->sfVertices.sfVertexCount, 0u);
    EXPECT_EQ(gc->beginEnd.beginEndWord, -1);
    // No primitive is open any more, so this End must be refused.
    gc->sfVertices.sfVertexCount = 1;
    _in_End();
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(gc->sfVertices.sfVertexCount, 0u) << "a refused End still lets the held vertices go";
}

// Begin and End write their two words and then test the limit; a flush
// End causes does not count toward the primitive's flushes.
TEST_F(ImmediateTest, BeginAndEndFlushOnlyWhenEndingOnLimit)
{
    // Begin's two words leave one dword before the limit, so nothing is submitted yet; the vertex
    // that follows crosses it.
    leaveBeforeLimit(3);
    _rout_Begin_asm(GL_POINTS);
    EXPECT_EQ(fetched(), 0u);
    _rin_Vertex2s_v(1, 2);
    uint32_t before = fetched();
    EXPECT_EQ(before, 1u);
    EXPECT_EQ(gc->beginEnd.flushCounter, 1) << "the vertex's flush happened inside the primitive";
    // End's two words now land exactly on the limit, which is enough to flush. The buffer is
    // nearly empty after the vertex's flush, so moving the pointer submits nothing itself.
    leaveBeforeLimit(2);
    _rin_End();
    EXPECT_EQ(fetched(), before + 1);
    EXPECT_EQ(gc->beginEnd.beginEndWord, -1);
}

}  // namespace
