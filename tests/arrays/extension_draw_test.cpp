// DrawElementsQUVA and RenderPrimsHP on the simulated device: the words
// and vertices the adapter receives, their checks, and the record path of
// DrawElementsQUVA.
#include <gtest/gtest.h>

#include "arrays_fixture.h"

#include "proc_registry.h"

#include <cstring>

namespace {

using arraytest::ArraysTest;
using immtest::f;
using immtest::words;

// Eight elements of three floats per attribute, drawn through a separate index list for each
// attribute.
class Quva : public ArraysTest {
protected:
    void SetUp() override
    {
        ArraysTest::SetUp();
        // The values are exact in binary and tell the attributes apart: positions run from 0 to
        // 23, normals stay below 1 and texture coordinates start at 100.
        for (int i = 0; i < 3 * 8; ++i) {
            position[i] = float(i);
            normal[i] = float(i) / 32;
            texCoord[i] = float(i) / 4 + 100;
        }
    }
    // The normal and texture pointers are set in either case, so the enables alone decide whether
    // a draw uses them. Following the declared two shorts would step 4 bytes between vertices
    // instead of 12.
    void arrays(bool normals, bool texture)
    {
        // The arrays' own sizes and types do not matter: every element is
        // three floats.
        rinv_VertexPointer(gc, 2, GL_SHORT, 0, position);
        rinv_EnableClientState(gc, GL_VERTEX_ARRAY);
        rinv_NormalPointer(gc, GL_BYTE, 0, normal);
        rinv_TexCoordPointer(gc, 4, GL_FLOAT, 0, texCoord);
        if (normals)
            rinv_EnableClientState(gc, GL_NORMAL_ARRAY);
        if (texture)
            rinv_EnableClientState(gc, GL_TEXTURE_COORD_ARRAY);
    }
    float position[24], normal[24], texCoord[24];
    // The lists differ so that a draw using one list for all attributes fails. Vertex 0 takes
    // position 2 (6, 7, 8), normal 5 (15/32, 16/32, 17/32) and texture element 1 (100.75, 101,
    // 101.25).
    const GLuint vertexList[4] = {2, 0, 1, 7};
    const GLuint normalList[4] = {5, 5, 3, 0};
    const GLuint texList[4] = {1, 6, 2, 4};
};

// With four lights on, each bare position is followed by two zero words, five words a vertex. The
// header is 0xCC000000 + 0x10000 + 2 * 0x100000 for the line loop, plus the count 3, and the loop
// ends with its two-word marker.
TEST_F(Quva, PaddedVertexOnlyWithFourLights)
{
    arrays(false, false);
    gc->light.enabledLightCount = 4;
    rout_DrawElementsQUVA(gc, GL_LINE_LOOP, 3, vertexList, nullptr, nullptr, nullptr);
    std::vector<uint32_t> want = {0xCC210003, 0x00000C0E};
    for (int k = 0; k < 3; ++k) {
        const float* v = position + 3 * vertexList[k];
        want.insert(want.end(), {f(v[0]), f(v[1]), f(v[2]), 0, 0});
    }
    want.insert(want.end(), {0x2EC00000, 0});
    EXPECT_EQ(sent(), want);
}

TEST_F(Quva, SameVerticesAsImmediateModeWhateverTheArraysDeclare)
{
    arrays(true, true);
    startVertexLog();
    ProcTable* t = gc->header.procs;
    t->Begin(GL_TRIANGLE_STRIP);
    // Vertex3fv emits the vertex with the attributes current at that moment, so the other two
    // calls must come first.
    for (int k = 0; k < 4; ++k) {
        t->TexCoord2fv(texCoord + 3 * texList[k]);
        t->Normal3fv(normal + 3 * normalList[k]);
        t->Vertex3fv(position + 3 * vertexList[k]);
    }
    t->End();
    // Taken before the draw, so that the later call to lines() can be compared with these four
    // vertices as a whole.
    const auto immediate = lines();
    ASSERT_EQ(immediate.size(), 4u);
    // Immediate mode left the last attributes current; the draw changes none.
    float current[3];
    std::memcpy(current, gc->current.normal, sizeof current);
    rout_DrawElementsQUVA(gc, GL_TRIANGLE_STRIP, 4, vertexList, normalList, nullptr, texList);
    EXPECT_EQ(lines(), immediate);
    EXPECT_EQ(std::memcmp(current, gc->current.normal, sizeof current), 0);
    EXPECT_TRUE(kxsim::simErrors().empty()) << kxsim::simErrorText();
    // The application's arrays are as it left them.
    EXPECT_EQ(gc->vertexArray.clientArrays[kVertexArray].type, GLenum(GL_SHORT));
    EXPECT_EQ(gc->vertexArray.clientArrays[kVertexArray].pointerList[0], position);
}

// A header holds 16 bits of count, so 70000 vertices need two packets. The first takes 0xFFFC =
// 65532; the second repeats the strip's last two vertices to keep it connected: 70000 - 65532 + 2
// = 4470. The even first count also keeps the winding.
TEST_F(Quva, LongDrawsSplitLikeOtherDraws)
{
    arrays(true, false);
    std::vector<GLuint> list(70000);
    for (size_t k = 0; k < list.size(); ++k)
        list[k] = GLuint(k % 8);
    rout_DrawElementsQUVA(gc, GL_TRIANGLE_STRIP, GLint(list.size()), list.data(), list.data(), nullptr, nullptr);
    EXPECT_EQ(gc->cmd.directAccessLocked, 0u);
    _glUQSyncPoll(gc, nullptr);
    std::vector<uint32_t> headers;
    for (const auto& p : kxsim::simPackets())
        if (packetType(p.header) == VertexStreamPacket)
            headers.push_back(p.header);
    EXPECT_EQ(headers, words({0xCC51FFFC, 0xCC510000 | 4470}));
    EXPECT_TRUE(kxsim::simErrors().empty()) << kxsim::simErrorText();
}

struct QuvaErrorCase {
    const char* name;
    bool inside, vertexArray;
    GLenum mode;
    GLint count;
    bool vertexList, normalList;
    GLenum error;
};

class QuvaErrors : public Quva, public ::testing::WithParamInterface<QuvaErrorCase> {};

// The same bad call goes through both the rout_ and the out_ entry, and neither may add a word to
// the stream.
TEST_P(QuvaErrors, RecordAndDrawNothing)
{
    const QuvaErrorCase& c = GetParam();
    if (c.vertexArray)
        arrays(true, false);
    if (c.inside)
        gc->beginEnd.beginEndWord = GL_TRIANGLES;
    for (auto draw : {rout_DrawElementsQUVA, out_DrawElementsQUVA})
        draw(gc, c.mode, c.count, c.vertexList ? vertexList : nullptr, c.normalList ? normalList : nullptr, nullptr,
             nullptr);
    gc->beginEnd.beginEndWord = -1;
    EXPECT_EQ(gc->bind.error, c.error);
    EXPECT_EQ(sent(), words({}));
}

// Cases with several faults fix the order of the checks: inside Begin/End wins over the bad mode
// 12, and the bad mode over the negative count. A zero count returns without an error even when
// the arrays and lists are missing. Enabled normals need their own list.
INSTANTIATE_TEST_SUITE_P(
    Sim, QuvaErrors,
    ::testing::Values(QuvaErrorCase{"inside_begin_end", true, true, 12, 3, true, true, GL_INVALID_OPERATION},
                      QuvaErrorCase{"bad_mode_first", false, false, 12, -1, false, false, GL_INVALID_ENUM},
                      QuvaErrorCase{"count_zero_silent", false, false, GL_POINTS, 0, false, false, 0},
                      QuvaErrorCase{"negative_count", false, true, GL_POINTS, -1, true, true, GL_INVALID_VALUE},
                      QuvaErrorCase{"no_vertex_array", false, false, GL_POINTS, 3, true, true, GL_INVALID_VALUE},
                      QuvaErrorCase{"no_vertex_list", false, true, GL_POINTS, 3, false, true, GL_INVALID_VALUE},
                      QuvaErrorCase{"normals_without_their_list", false, true, GL_POINTS, 3, true, false,
                                    GL_INVALID_VALUE}),
    immtest::ByName());

TEST_F(Quva, FeedbackAndSelectGetTheVerticesWithTheirAttributes)
{
    arrays(true, true);
    ProcTable table{};
    std::vector<std::string> seen;
    arraytest::recordBeginEnd(gc, table, seen);
    arraytest::FeedbackEvents feedback;
    feedback.start(gc, 1.0f / 32);
    // A marker no normal in the array can equal, since the largest is 23/32 = 0.71875; it must
    // survive the draw.
    gc->current.normal[0] = 0.75f;
    out_DrawElementsQUVA(gc, GL_POINTS, 2, vertexList, normalList, nullptr, texList);
    const auto events = feedback.stop(gc);
    // Cleared before seen, which receives the recorded calls, goes out of scope.
    arraytest::recordedEvents = nullptr;
    const std::string s0 = std::to_string(texCoord[3 * texList[0]]), s1 = std::to_string(texCoord[3 * texList[1]]);
    EXPECT_EQ(seen, (std::vector<std::string>{"Begin 0", "End"}));
    EXPECT_EQ(events, (std::vector<std::string>{"point s " + s0, "point s " + s1}));
    EXPECT_EQ(gc->current.normal[0], 0.75f);
    EXPECT_EQ(sent(), words({}));
}

// --- RenderPrimsHP --------------------------------------------------------------

class RenderPrims : public ArraysTest {
protected:
    void SetUp() override
    {
        ArraysTest::SetUp();
        for (int i = 0; i < 16 * 7; ++i)
            data[i] = float(i);
    }
    // One block of floats, 28 bytes a vertex; each format reads its
    // texture, colour, normal and vertex arrays at these pointers.
    float data[16 * 7];
    // The pointers overlap on purpose: colour reads floats 3 to 6 of a vertex, normal 4 to 6, and
    // texture and vertex both start at 0. Nothing reads past the seven floats of its vertex.
    const GLvoid* pointers[4] = {data, data + 3, data + 4, data};
    const GLint strides[4] = {28, 28, 28, 28};

    std::vector<uint32_t> streamHeaders()
    {
        _glUQSyncPoll(gc, nullptr);
        std::vector<uint32_t> h;
        for (const auto& p : kxsim::simPackets())
            if (packetType(p.header) == VertexStreamPacket)
                h.push_back(p.header);
        return h;
    }
};

// Neighbouring entries bound one primitive, so three starts give two: 4 - 0 = 4 and 10 - 4 = 6
// vertices.
TEST_F(RenderPrims, StartListDrawsOnePrimitivePerGap)
{
    const GLint list[3] = {0, 4, 10};
    rout_RenderPrimsHP(gc, GL_POINTS, 0, 0, GL_V3F, pointers, strides, nullptr, list, 3);
    EXPECT_EQ(streamHeaders(), words({0xCC000004, 0xCC000006}));
    EXPECT_TRUE(kxsim::simErrors().empty()) << kxsim::simErrorText();
}

// The counts cut the list into runs: 5, 1, 2, then an empty run that uses no index and draws
// nothing, then 9, 8, 7, 0.
TEST_F(RenderPrims, IndexRunsGiveTheVerticesOfDrawElements)
{
    const GLint counts[3] = {3, 0, 4};
    const GLint list[7] = {5, 1, 2, 9, 8, 7, 0};
    startVertexLog();
    rout_RenderPrimsHP(gc, GL_LINE_STRIP, 0, 1, GL_C4F_N3F_V3F, pointers, strides, counts, list, 3);
    const auto prims = lines();
    ASSERT_EQ(prims.size(), 7u);
    const GLuint first[3] = {5, 1, 2}, second[4] = {9, 8, 7, 0};
    // These draws set up no arrays of their own; they read the ones RenderPrimsHP left set.
    rout_DrawElements_RGB(gc, GL_LINE_STRIP, 3, GL_UNSIGNED_INT, first);
    rout_DrawElements_RGB(gc, GL_LINE_STRIP, 4, GL_UNSIGNED_INT, second);
    EXPECT_EQ(lines(), prims);
    EXPECT_TRUE(kxsim::simErrors().empty()) << kxsim::simErrorText();
}

// The call resets the enables before it looks at the format. Colour, enabled beforehand, is
// therefore off after the good format, and after the rejected one just the vertex array (0x1)
// remains, without texture or colour.
TEST_F(RenderPrims, InterleavedOnlySetsTheArraysAndBadFormatsKeepTheReset)
{
    rinv_ColorPointer(gc, 4, GL_FLOAT, 0, data);
    rinv_EnableClientState(gc, GL_COLOR_ARRAY);
    const GLint list[2] = {0, 4};
    rout_RenderPrimsHP(gc, GL_POINTS, 1, 0, GL_T2F_V3F, pointers, strides, nullptr, list, 2);
    EXPECT_EQ(gc->vertexArray.clientArrayEnables, 0x81u);  // vertex and texture unit 0
    EXPECT_EQ(streamHeaders(), words({}));
    rinv_EnableClientState(gc, GL_COLOR_ARRAY);
    rout_RenderPrimsHP(gc, GL_POINTS, 0, 0, GL_T4F_V4F, pointers, strides, nullptr, list, 2);
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(gc->vertexArray.clientArrayEnables, 0x1u);
    // GL keeps the first error until it is read, so the old one would hide the next.
    gc->bind.error = 0;
    rout_RenderPrimsHP(gc, GL_POINTS, 0, 0, GL_V3F, pointers, strides, nullptr, list, -1);
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(streamHeaders(), words({}));
}

// Each run gets its own Begin and End, even the second, whose single vertex makes no line. In the
// second call the starts 3 and 0 give a gap of -3, so not even a Begin is recorded.
TEST_F(RenderPrims, FeedbackAndSelectDrawThroughTheSoftwarePath)
{
    ProcTable table{};
    std::vector<std::string> seen;
    arraytest::recordBeginEnd(gc, table, seen);
    arraytest::FeedbackEvents feedback;
    feedback.start(gc, 1.0f / 32);
    const GLint counts[2] = {2, 1};
    const GLint list[3] = {3, 0, 5};
    rout_RenderPrimsHP(gc, GL_LINES, 0, 1, GL_V3F, pointers, strides, counts, list, 2);
    rout_RenderPrimsHP(gc, GL_POINTS, 0, 0, GL_V3F, pointers, strides, nullptr, list, 2);  // no gap above 0
    const auto events = feedback.stop(gc);
    arraytest::recordedEvents = nullptr;
    EXPECT_EQ(seen, (std::vector<std::string>{"Begin 1", "End", "Begin 1", "End"}));
    ASSERT_EQ(events.size(), 1u);  // the second line has one vertex only
    EXPECT_EQ(events[0].rfind("line", 0), 0u);
    EXPECT_EQ(streamHeaders(), words({}));
}

}  // namespace
