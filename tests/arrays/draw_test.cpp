// The draw entries and the general walkers on the simulated device: the
// error order, the preamble words, culling silence, the conversions of
// the general walkers, the pieces of large draws, ArrayElement, and the
// same geometry drawn in immediate mode and by every array call giving
// the same vertices at the adapter.
#include <gtest/gtest.h>

#include "arrays_fixture.h"

#include <numeric>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using arraytest::ArraysTest;
using immtest::f;
using immtest::words;

// Positions of n vertices spread over a grid, three floats each.
std::vector<float> grid(size_t n)
{
    // Every coordinate is a small whole number, so it is exact as a float and also survives a cast
    // to a short. Vertex 252, for example, is (1, 1, 0). Neighbours always differ in x, so a
    // skipped or doubled vertex shows up in a comparison.
    std::vector<float> v(3 * n);
    for (size_t i = 0; i < n; ++i) {
        v[3 * i] = float(i % 251);
        v[3 * i + 1] = float(i / 251);
        v[3 * i + 2] = float(i % 7);
    }
    return v;
}

// Client arrays are read when a draw runs, not when the pointer is set, so the data passed to
// vertexArray() must stay alive until the last draw that uses it. Size 3 with stride 0 means
// tightly packed positions, 12 bytes apart.
class Draw : public ArraysTest {
protected:
    void vertexArray(const float* v, GLint size = 3)
    {
        rinv_VertexPointer(gc, size, GL_FLOAT, 0, v);
        rinv_EnableClientState(gc, GL_VERTEX_ARRAY);
    }
};

// --- the entries' argument checks -------------------------------------------

struct ErrorCase {
    const char* name;
    // Makes the test put a primitive mode in beginEndWord before the call, so that the entry
    // believes it runs between Begin and End.
    bool inside;
    void (*call)(GLContext*);
    // The value expected in gc->bind.error; 0 stands for no error recorded.
    GLenum error;
};

class DrawErrors : public Draw, public ::testing::WithParamInterface<ErrorCase> {};

// The corners of a unit square in the plane z = 0, in order round its edge. Vertex 1 is (1, 0, 0),
// which the tests use to tell a draw starting at 1 from one starting at 0.
const float kFour[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
const GLubyte kIndices[4] = {0, 1, 2, 3};

TEST_P(DrawErrors, RecordTheFirstAndDrawNothing)
{
    // A usable vertex array is in place, so an empty output comes from the arguments and not from
    // a lack of vertices.
    vertexArray(kFour);
    if (GetParam().inside)
        gc->beginEnd.beginEndWord = GL_TRIANGLES;
    GetParam().call(gc);
    // The word was written directly, without Begin, so it is put back by hand and no End runs. The
    // output then holds nothing but what the entry itself wrote.
    gc->beginEnd.beginEndWord = -1;
    EXPECT_EQ(gc->bind.error, GetParam().error);
    EXPECT_EQ(sent(), words({}));
}

// Cases with two faults at once pin down the order of the checks. Mode 10 with count -1 inside
// Begin gives GL_INVALID_OPERATION, so that state is judged first. Count -4 with GL_SHORT gives
// GL_INVALID_VALUE, so the count comes before the index type. An empty draw still has its index
// type checked. For DrawRangeElements the range 5 to 4 is reported even inside Begin, ahead of the
// Begin/End check.
INSTANTIATE_TEST_SUITE_P(
    Sim, DrawErrors,
    ::testing::Values(
        ErrorCase{"count_zero_silent", false, [](GLContext* gc) { rout_DrawArrays_RGB(gc, GL_TRIANGLES, 0, 0); }, 0},
        ErrorCase{"bad_mode", false, [](GLContext* gc) { rout_DrawArrays_RGB(gc, 10, 0, 3); }, GL_INVALID_ENUM},
        ErrorCase{"negative_count", false, [](GLContext* gc) { rout_DrawArrays_N_RGB(gc, GL_POINTS, 0, -1); },
                  GL_INVALID_VALUE},
        ErrorCase{"inside_begin_first", true, [](GLContext* gc) { rout_DrawArrays_CI(gc, 10, 0, -1); },
                  GL_INVALID_OPERATION},
        ErrorCase{"index_type_after_count", false,
                  [](GLContext* gc) { rout_DrawElements_RGB(gc, GL_POINTS, 4, GL_SHORT, kIndices); }, GL_INVALID_ENUM},
        ErrorCase{"index_type_of_an_empty_draw", false,
                  [](GLContext* gc) { rout_DrawElements_NT_RGB(gc, GL_TRIANGLES, 0, 0xabcde, kIndices); },
                  GL_INVALID_ENUM},
        ErrorCase{"count_before_index_type", false,
                  [](GLContext* gc) { rout_DrawElements_T_RGB(gc, GL_POINTS, -4, GL_SHORT, kIndices); },
                  GL_INVALID_VALUE},
        ErrorCase{"range_before_begin_end", true,
                  [](GLContext* gc) { rout_DrawRangeElements_RGB(gc, GL_POINTS, 5, 4, 4, GL_UNSIGNED_BYTE, kIndices); },
                  GL_INVALID_VALUE}),
    immtest::ByName());

// An enabled colour array is not enough: without GL_VERTEX_ARRAY neither entry writes a word, not
// even a packet header.
TEST_F(Draw, NoVertexArrayDrawsNothing)
{
    const float colors[16] = {};
    rinv_ColorPointer(gc, 4, GL_FLOAT, 0, colors);
    rinv_EnableClientState(gc, GL_COLOR_ARRAY);
    rout_DrawArrays_NT_RGB(gc, GL_POINTS, 0, 4);
    rout_DrawElements_CI(gc, GL_POINTS, 4, GL_UNSIGNED_BYTE, kIndices);
    EXPECT_EQ(sent(), words({}));
}

// --- preamble, pending colour, culling ----------------------------------------

TEST_F(Draw, StreamPreambleWhenTheSettingsAskForIt)
{
    vertexArray(kFour);
    GlobalConfiguration.settings.arrayOptions = 0x800;
    rout_DrawArrays_RGB(gc, GL_POINTS, 0, 3);
    rout_DrawArrays_RGB(gc, GL_POINTS, 0, 4);
    rout_DrawElements_RGB(gc, GL_POINTS, 4, GL_UNSIGNED_BYTE, kIndices);
    const auto w = sent();
    const std::vector<uint32_t> preamble = {0xEF6100FF, 0, 0xEF6000FF, 0x87};
    // The first draw takes words 0 to 10: a header, a format word and 3 x 3 floats. The preamble
    // therefore starts at word 11 and the header of the four-point draw follows at word 15. The
    // search from there to the end shows that the third draw does not repeat the preamble.
    ASSERT_GE(w.size(), 11u + 4);
    EXPECT_EQ(std::vector<uint32_t>(w.begin() + 11, w.begin() + 15), preamble);
    EXPECT_EQ(w[15], 0xCC000004u);
    EXPECT_EQ(std::search(w.begin() + 15, w.end(), preamble.begin(), preamble.end()), w.end());
}

TEST_F(Draw, PendingColourGoesOutOnceBeforeADrawWithoutColour)
{
    vertexArray(kFour);
    // Red 1, green 0.5 and blue 0 become the bytes FF, 80 and 00 of the packed word 0xFFFF8000,
    // whose top byte is FF.
    gc->current.color[0] = 1.0f;
    gc->current.color[1] = 0.5f;
    gc->current.color[2] = 0.0f;
    gc->current.colorTag = kColor3Tag;
    rout_DrawArrays_RGB(gc, GL_POINTS, 0, 1);
    rout_DrawArrays_RGB(gc, GL_POINTS, 1, 1);
    EXPECT_EQ(sent(), words({0xE00100FF, 0xFFFF8000, 0xCC000001, 0xE, 0, 0, 0, 0xCC000001, 0xE, f(1), 0, 0}));
    // Sending the colour clears the colorChanged bit and leaves the rest of the tag alone. That is
    // why the second draw goes straight to its own header.
    EXPECT_EQ(gc->current.colorTag, kColor3Tag & ~colorChanged);
}

struct CullCase {
    const char* name;
    GLenum face;
    float lastNormalZ;  // the others are (0, 0, -1)
    bool drawn;
};

// Runs each face setting through three draws: float normals by arrays, float normals by elements,
// and short normals by arrays. Either all three give a stream packet or none does, so the emitters
// and the general walker must agree.
class Culling : public Draw, public ::testing::WithParamInterface<CullCase> {};

TEST_P(Culling, BacksideBatchesWriteNothing)
{
    const CullCase& c = GetParam();
    // The view direction is set to (0, 0, 1) below, so a normal's z is its dot product with it: -1
    // faces away and 1 faces the viewer. With GL_BACK a single facing normal, here the last, is
    // enough to keep the whole batch, so the cull has to look at every vertex before it drops one.
    const float normals[12] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, c.lastNormalZ};
    vertexArray(kFour);
    rinv_NormalPointer(gc, GL_FLOAT, 0, normals);
    rinv_EnableClientState(gc, GL_NORMAL_ARRAY);
    gc->enable.clipEnables |= kClipCullVertex;
    gc->raster.cullFaceMode = c.face;
    gc->transform.viewDirection[2] = 1.0f;
    rout_DrawArrays_N_RGB(gc, GL_POINTS, 0, 4);             // the N3F emitter
    rout_DrawElements_N_RGB(gc, GL_POINTS, 4, GL_UNSIGNED_BYTE, kIndices);
    // The last z is 1 or -1 in every case, so the cast to a short loses nothing and the verdict
    // must match the float draws.
    const GLshort shorts[12] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, GLshort(c.lastNormalZ)};
    rinv_NormalPointer(gc, GL_SHORT, 0, shorts);             // the general walker
    rout_DrawArrays_N_RGB(gc, GL_POINTS, 0, 4);
    _glUQSyncPoll(gc, nullptr);
    size_t streams = 0;
    for (const auto& p : kxsim::simPackets())
        streams += packetType(p.header) == VertexStreamPacket;
    EXPECT_EQ(streams, c.drawn ? 3u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Sim, Culling,
                         ::testing::Values(CullCase{"back_all_away", GL_BACK, -1, false},
                                           CullCase{"back_one_facing", GL_BACK, 1, true},
                                           CullCase{"front_all_away", GL_FRONT, -1, true},
                                           CullCase{"front_and_back", GL_FRONT_AND_BACK, 1, false}),
                         immtest::ByName());

// The block copy takes interleaved V3F data from 16 vertices on, never
// under polygon clipping; the multi-draws judge by the first primitive.
TEST_F(Draw, BlockCopyFromSixteenVertices)
{
    // 32 vertices cover every count asked about below, the largest being 17.
    const auto v = grid(32);
    vertexArray(v.data());
    computeStream();
    ASSERT_EQ(formatKey(arrays()), 0u);
    for (bool multi : {false, true}) {
        EXPECT_FALSE(kxBlockCopyFits(gc, arrays(), 0, 15, multi)) << multi;
        EXPECT_TRUE(kxBlockCopyFits(gc, arrays(), 0, 16, multi)) << multi;
        EXPECT_TRUE(kxBlockCopyFits(gc, arrays(), 0, 17, multi)) << multi;
    }
    gc->transform.polyclipFlags = 0x2;
    EXPECT_FALSE(kxBlockCopyFits(gc, arrays(), 0, 16, false));
    // Clipping is switched off again so that the refusal below can only come from the stride.
    gc->transform.polyclipFlags = 0;
    // A stride of 16 leaves a gap of one word after each 12-byte position, so the source is no
    // longer a plain run of stream words. The stream has to be computed again after the pointer
    // changes, because kxBlockCopyFits is called here without a draw entry to do it.
    rinv_VertexPointer(gc, 3, GL_FLOAT, 16, v.data());
    computeStream();
    EXPECT_FALSE(kxBlockCopyFits(gc, arrays(), 0, 16, false)) << "not the stream's vertex stride";
}

// Byte indices that end at an unreadable page: the cull reads each at its
// own width (every normal faces away, so it reads them all).
TEST_F(Draw, CullReadsByteIndicesAtTheirWidth)
{
    const float normals[12] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    const GLshort shortNormals[12] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    vertexArray(kFour);
    rinv_EnableClientState(gc, GL_NORMAL_ARRAY);
    gc->enable.clipEnables |= kClipCullVertex;
    gc->raster.cullFaceMode = GL_BACK;
    gc->transform.viewDirection[2] = 1.0f;
    const long page = sysconf(_SC_PAGESIZE);
    // Two adjacent pages, the second made unreadable below: any read past the end of the first one
    // faults and ends the test. Protection works on whole pages, hence the page size from sysconf.
    auto* map = static_cast<uint8_t*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(mprotect(map + page, page, PROT_NONE), 0);
    // The three indices fill the last three bytes of the readable page. Reading the last of them
    // as a 16-bit or 32-bit value would run into the protected page.
    uint8_t* indices = map + page - 3;
    indices[0] = 2, indices[1] = 0, indices[2] = 3;
    // Only the normal pointer changes between the two draws; the indices are the same, so both
    // cull loops face the same page boundary.
    rinv_NormalPointer(gc, GL_FLOAT, 0, normals);  // the N3F emitter's cull
    rout_DrawElements_N_RGB(gc, GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, indices);
    rinv_NormalPointer(gc, GL_SHORT, 0, shortNormals);  // the general walker's
    rout_DrawElements_N_RGB(gc, GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, indices);
    _glUQSyncPoll(gc, nullptr);
    for (const auto& p : kxsim::simPackets())
        EXPECT_NE(packetType(p.header), VertexStreamPacket) << "culled";
    munmap(map, 2 * page);
}

// GL_DOUBLE normals are judged as they are given: a normal whose dot
// product with the view direction is positive only in double precision
// faces the drawn side.
TEST_F(Draw, DoubleNormalsAreCulledInDoublePrecision)
{
    // 1e-50 lies below the smallest float, about 1.4e-45, and would become 0 in single precision.
    // The last normal would then no longer face the viewer and GL_BACK would drop the batch.
    const GLdouble normals[12] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 1e-50};
    vertexArray(kFour);
    rinv_NormalPointer(gc, GL_DOUBLE, 0, normals);
    rinv_EnableClientState(gc, GL_NORMAL_ARRAY);
    gc->enable.clipEnables |= kClipCullVertex;
    gc->raster.cullFaceMode = GL_BACK;
    gc->transform.viewDirection[2] = 1.0f;
    rout_DrawArrays_N_RGB(gc, GL_POINTS, 0, 4);
    rout_DrawElements_N_RGB(gc, GL_POINTS, 4, GL_UNSIGNED_BYTE, kIndices);
    _glUQSyncPoll(gc, nullptr);
    size_t streams = 0;
    for (const auto& p : kxsim::simPackets())
        streams += packetType(p.header) == VertexStreamPacket;
    // One stream from the arrays call and one from the elements call.
    EXPECT_EQ(streams, 2u);
}

// --- the general walkers' conversions -------------------------------------------

TEST_F(Draw, GeneralWalkerConvertsEveryType)
{
    const float xy[2] = {1, 2};
    // Signed bytes map to floats by (2c + 1) / 255: 127 gives 1, 0 gives 1/255 (0x3B808081) and
    // -128 gives -1. Zero does not stay zero, which the expected words show.
    const GLbyte normal[3] = {127, 0, -128};
    // Packed with alpha on top, then red, green and blue: 40, 10, 20, 30 is 0x280A141E.
    const GLubyte color[4] = {10, 20, 30, 40};
    const float fog = 0.5f;
    vertexArray(xy, 2);  // size 2: the general walker
    rinv_NormalPointer(gc, GL_BYTE, 0, normal);
    rinv_ColorPointer(gc, 4, GL_UNSIGNED_BYTE, 0, color);
    rinv_FogCoordPointer(gc, GL_FLOAT, 0, &fog);
    for (GLenum e : {GLenum(GL_NORMAL_ARRAY), GLenum(GL_COLOR_ARRAY), GLenum(GL_FOG_COORDINATE_ARRAY_EXT)})
        rinv_EnableClientState(gc, e);
    gc->fog.fogMode = GL_LINEAR;
    // Equal start and end make the divisor of GL's linear fog formula zero. The fog word expected
    // for this is still a finite float, 0x45431000 or 3121.0.
    gc->fog.fogStart = gc->fog.fogEnd = 2.0f;
    rout_DrawArrays_N_RGB(gc, GL_POINTS, 0, 1);
    EXPECT_EQ(sent(), words({0xCC000001, 0x70840006, f(1), f(2), 0x45431000, 0x280A141E, 0x3F800000, 0x3B808081,
                             0xBF800000}));
}

TEST_F(Draw, RecordModeWritesTheWholePacketToTheCaller)
{
    vertexArray(kFour);
    // doDrawArray is called directly, past the draw entries, so the stream step they would do has
    // to run first.
    computeStream();
    uint32_t out[32];
    uint32_t* end = doDrawArray(gc, arrays(), GL_QUADS, 0, 4, 4, 0, 1, out);
    // 16 words: a header, a format word, 4 x 3 floats and a closing pair that starts at out[14].
    // The return value points just past the last word written.
    ASSERT_EQ(end - out, 16);
    EXPECT_EQ(out[0], 0xCC710004u);
    EXPECT_EQ(out[14], 0x2EC00000u);
    // With a buffer from the caller, nothing may reach the command stream.
    EXPECT_EQ(written(), 0u);
}

TEST_F(Draw, UnrolledWalkerUnderPolygonClipping)
{
    const float rgba[12] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    const GLshort xyz[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    rinv_VertexPointer(gc, 3, GL_SHORT, 0, xyz);
    rinv_EnableClientState(gc, GL_VERTEX_ARRAY);
    rinv_ColorPointer(gc, 4, GL_FLOAT, 0, rgba);
    rinv_EnableClientState(gc, GL_COLOR_ARRAY);
    gc->transform.polyclipFlags = 0x2;
    rout_DrawArrays_RGB_SWW(gc, GL_TRIANGLE_FAN, 0, 3);
    std::vector<uint32_t> want = {0x22000001, 0xCC6};
    for (int i = 0; i < 3; ++i) {
        // Each vertex is sent apart: four colour floats, a two-word entry, then the position with
        // its shorts widened to floats. The colour comes before the position. Alpha is 1 in all
        // three rows of rgba, so it is written as a constant.
        want.insert(want.end(), {0x3020000F, f(rgba[4 * i]), f(rgba[4 * i + 1]), f(rgba[4 * i + 2]), f(1),
                                 0xEF600000, 0, 0x30000007, f(xyz[3 * i]), f(xyz[3 * i + 1]), f(xyz[3 * i + 2])});
    }
    // The closing pair appears once, after the last vertex of the fan.
    want.insert(want.end(), {0x22200001, 0});
    EXPECT_EQ(sent(), want);
}

// --- large draws ---------------------------------------------------------------------

struct LargeCase {
    GLenum mode;
    GLsizei count;
    std::vector<uint32_t> headers;  // of the stream packets, in order
    // The pieces together carry count + repeated vertices: a strip cut in two sends the vertices
    // at the cut again so that no primitive is lost.
    uint32_t repeated;              // vertices the pieces send twice
    uint32_t incomplete = 0;        // pieces that leave vertices over
};

// Draws each case by arrays and by elements and expects identical packet headers, so the two paths
// must cut at the same vertex.
class LargeDraw : public Draw, public ::testing::WithParamInterface<LargeCase> {};

TEST_P(LargeDraw, SplitsIntoPiecesTheAdapterAccepts)
{
    const LargeCase& c = GetParam();
    const auto v = grid(size_t(c.count));
    vertexArray(v.data());
    for (bool elements : {false, true}) {
        std::vector<uint32_t> indices(size_t(c.count));
        // Index i names vertex i, so the elements draw describes the same geometry as the arrays
        // draw.
        std::iota(indices.begin(), indices.end(), 0u);
        // Starts each pass with an empty packet log; otherwise the headers of the arrays pass
        // would be counted again in the elements pass.
        kxsim::simClear();
        if (elements)
            rout_DrawElements_RGB(gc, c.mode, c.count, GL_UNSIGNED_INT, indices.data());
        else
            rout_DrawArrays_RGB(gc, c.mode, 0, c.count);
        // The lock must be released when the entry returns, however many pieces it wrote.
        EXPECT_EQ(gc->cmd.directAccessLocked, 0u);
        _glUQSyncPoll(gc, nullptr);
        std::vector<uint32_t> headers;
        uint32_t vertices = 0;
        for (const auto& p : kxsim::simPackets())
            if (packetType(p.header) == VertexStreamPacket) {
                headers.push_back(p.header);
                // The payload is one format word and then three floats for each vertex; the header
                // is not part of p.count.
                vertices += (p.count - 1) / 3;
            }
        EXPECT_EQ(headers, c.headers) << (elements ? "elements" : "arrays");
        EXPECT_EQ(vertices, uint32_t(c.count) + c.repeated) << (elements ? "elements" : "arrays");
        EXPECT_EQ(kxsim::simCounters().incompletePrimitives, c.incomplete) << (elements ? "elements" : "arrays");
        EXPECT_TRUE(kxsim::simErrors().empty()) << kxsim::simErrorText();
    }
}

std::string largeName(const ::testing::TestParamInfo<LargeCase>& info)
{
    // Test names must be unique within the suite. A mode may come twice, as GL_TRIANGLES does, as
    // long as its counts differ.
    return "mode" + std::to_string(info.param.mode) + "_" + std::to_string(info.param.count);
}

// The low 16 bits of a header are the vertex count, and 65532 (0xFFFC) divides by 2, 3 and 4, so a
// cut never splits a line, triangle or quad. 70000 points leave 4468. A line strip repeats one
// vertex and leaves 4469; triangle strips, quad strips, fans and polygons repeat two and leave
// 4470. A line loop goes out as line strips, with a last piece of two vertices to close it: 65532
// + 4469 + 2 = 70003, three more than the count.
INSTANTIATE_TEST_SUITE_P(
    Sim, LargeDraw,
    ::testing::Values(LargeCase{GL_POINTS, 70000, {0xCC00FFFC, 0xCC000000 | 4468}, 0},
                      LargeCase{GL_LINES, 70000, {0xCC11FFFC, 0xCC110000 | 4468}, 0},
                      LargeCase{GL_LINE_LOOP, 70000, {0xCC31FFFC, 0xCC300000 | 4469, 0xCC300002}, 3},
                      LargeCase{GL_LINE_STRIP, 70000, {0xCC31FFFC, 0xCC300000 | 4469}, 1},
                      LargeCase{GL_TRIANGLES, 69999, {0xCC41FFFC, 0xCC410000 | 4467}, 0},
                      LargeCase{GL_TRIANGLE_STRIP, 70000, {0xCC51FFFC, 0xCC510000 | 4470}, 2},
                      LargeCase{GL_TRIANGLE_FAN, 70000, {0xCC61FFFC, 0xCC610000 | 4470}, 2},
                      LargeCase{GL_QUADS, 70000, {0xCC71FFFC, 0xCC710000 | 4468}, 0},
                      LargeCase{GL_QUAD_STRIP, 70000, {0xCC81FFFC, 0xCC810000 | 4470}, 2},
                      LargeCase{GL_POLYGON, 70000, {0xCC91FFFC, 0xCC900000 | 4470}, 2},
                      // The remainder after the whole primitives is a piece of its own.
                      LargeCase{GL_TRIANGLES, 65533, {0xCC41FFFC, 0xCC410001}, 0, 1},
                      LargeCase{GL_LINES, 65533, {0xCC11FFFC, 0xCC110001}, 0, 1},
                      LargeCase{GL_QUADS, 65535, {0xCC71FFFC, 0xCC710003}, 0, 1}),
    largeName);

// A polygon above one packet's vertices drawn as lines keeps the
// application's edge flags (the pivot with its own flag in the first
// piece, with 0 in the later ones, where its edges lie inside the polygon)
// and ends with the closing marker, in a colour-index visual as in an RGBA
// one.  Without an edge-flag array the current flag (1) goes with every
// vertex.
struct SplitPolygonCase {
    const char* name;
    bool colorIndex;
    bool edgeArray;
};

// Reads the edge flags back out of the stream packets and compares them, in order, with the flags
// of the vertices each piece should hold.
class SplitPolygon : public Draw, public ::testing::WithParamInterface<SplitPolygonCase> {};

TEST_P(SplitPolygon, KeepsTheEdgeFlagsAndTheClosingMarker)
{
    const SplitPolygonCase& c = GetParam();
    constexpr GLsizei n = 70000;
    const auto v = grid(size_t(n));
    std::vector<GLboolean> flags(static_cast<size_t>(n));
    // The flags run 1, 0, 1, 1, 0, 1 and so on, so a shift by one vertex is noticed. The pivot,
    // vertex 0, has 1, which sets its own flag apart from the 0 it carries in the second piece.
    for (GLsizei k = 0; k < n; ++k)
        flags[size_t(k)] = k % 3 != 1;
    if (c.colorIndex) {
        gc->visual.rgbaMode = false;
        gc->visual.colorIndexMode = true;
    }
    vertexArray(v.data());
    if (c.edgeArray) {
        rinv_EdgeFlagPointer(gc, 0, flags.data());
        rinv_EnableClientState(gc, GL_EDGE_FLAG_ARRAY);
    }
    gc->current.edgeFlag = 1;
    // Polygons are now drawn other than filled, which is what makes the edge flags matter.
    gc->raster.polygonModeNotFill = 1;
    kxsim::simClear();
    if (c.colorIndex)
        rout_DrawArrays_CI(gc, GL_POLYGON, 0, n);
    else
        rout_DrawArrays_RGB(gc, GL_POLYGON, 0, n);
    _glUQSyncPoll(gc, nullptr);
    std::vector<uint8_t> sentFlags, expected;
    std::vector<uint32_t> headers;
    for (const auto& p : kxsim::simPackets()) {
        if (packetType(p.header) == VertexStreamPacket) {
            headers.push_back(p.header);
            // Bit 0x200 of the format word says that each vertex carries a flag, making it four
            // words instead of three. The loop below relies on that step of four.
            ASSERT_EQ(p.data[0] & 0x200u, 0x200u) << "an edge flag with every vertex";
            // Word 0 is the format and words 1 to 3 are the first position, so the first flag is
            // word 4.
            for (uint32_t at = 1 + 3; at < p.count; at += 4)
                sentFlags.push_back(uint8_t(p.data[at]));
        } else if (p.header == kClosingMarkerHeader && !headers.empty()) {
            // A marker counts only once a stream packet has been seen, so one written ahead of the
            // polygon does not upset the expected order.
            headers.push_back(p.header);
        }
    }
    EXPECT_EQ(headers, (std::vector<uint32_t>{0xCC91FFFC, 0xCC900000 | 4470, kClosingMarkerHeader}));
    auto flagOf = [&](GLsizei k) { return uint8_t(c.edgeArray ? flags[size_t(k)] : 1); };
    for (GLsizei k = 0; k < 65532; ++k)
        expected.push_back(flagOf(k));
    // The second piece starts with the pivot again, its flag forced to 0 even when no edge-flag
    // array is enabled.
    expected.push_back(0);
    // Vertex 65531, the last of the first piece, is sent again with its own flag to join the
    // pieces. The second piece thus holds 1 + 4469 = 4470 vertices, the count in its header.
    for (GLsizei k = 65531; k < n; ++k)
        expected.push_back(flagOf(k));
    EXPECT_TRUE(sentFlags == expected) << sentFlags.size() << " flags sent";
    EXPECT_TRUE(kxsim::simErrors().empty()) << kxsim::simErrorText();
    gc->raster.polygonModeNotFill = 0;
}

INSTANTIATE_TEST_SUITE_P(Sim, SplitPolygon,
                         ::testing::Values(SplitPolygonCase{"RgbaEdgeArray", false, true},
                                           SplitPolygonCase{"RgbaCurrentFlag", false, false},
                                           SplitPolygonCase{"ColorIndexEdgeArray", true, true},
                                           SplitPolygonCase{"ColorIndexCurrentFlag", true, false}),
                         immtest::ByName());

// --- ArrayElement ------------------------------------------------------------------------

TEST_F(Draw, ArrayElementSendsAttributesAndTheVertexOnlyInsideBeginEnd)
{
    const float xyz[3] = {1, 2, 3};
    const GLubyte color[4] = {10, 20, 30, 40};
    vertexArray(xyz);
    rinv_ColorPointer(gc, 4, GL_UNSIGNED_BYTE, 0, color);
    rinv_EnableClientState(gc, GL_COLOR_ARRAY);
    rinv_ArrayElement(gc, 0);  // outside: the colour alone
    // The call outside Begin and End still updates the current colour, now held in packed form.
    EXPECT_EQ(gc->current.colorTag, kColorKindPacked);
    gc->beginEnd.beginEndWord = GL_POINTS;
    rinv_ArrayElement(gc, 0);
    gc->beginEnd.beginEndWord = -1;
    // The colour packet appears twice, once for each call, but the position only once, for the
    // call made inside.
    EXPECT_EQ(sent(), words({0x30200001, 0x280A141E, 0x30200001, 0x280A141E, 0x30000007, f(1), f(2), f(3)}));
}

// In colour index the colour registers hold the current index, which the
// vertex takes: a pending Color3 colour stays pending.
TEST_F(Draw, ColourIndexArrayElementLeavesAPendingColourPending)
{
    const float xyz[3] = {1, 2, 3};
    gc->visual.rgbaMode = false;
    gc->visual.colorIndexMode = true;
    vertexArray(xyz);
    // In an RGBA visual a draw without a colour array would send this colour and clear its changed
    // bit. Here both the output and the tag must show that nothing of the kind happened.
    gc->current.colorTag = kColor3Tag;
    gc->beginEnd.beginEndWord = GL_POINTS;
    rinv_ArrayElement(gc, 0);
    gc->beginEnd.beginEndWord = -1;
    EXPECT_EQ(sent(), words({0x30000007, f(1), f(2), f(3)}));
    EXPECT_EQ(gc->current.colorTag, kColor3Tag);
}

// --- the same geometry by every path ------------------------------------------------------

struct PathCase {
    const char* name;
    // Draws n vertices of mode from the arrays the fixture set.
    void (*draw)(GLContext*, GLenum mode, GLsizei n, const void* ubyte, const void* ushort, const void* uint);
};

// Draws every mode first in immediate mode and then by the path under test, and compares the
// adapter's vertex logs line by line. The immediate-mode log is the reference, so a path passes
// only if it delivers the same vertices in the same order.
class SamePrimitives : public Draw, public ::testing::WithParamInterface<PathCase> {};

TEST_P(SamePrimitives, AsImmediateMode)
{
    // 12 divides by 2, 3 and 4, so no mode leaves an unfinished primitive.
    constexpr GLsizei n = 12;
    const auto v = grid(n);
    std::vector<GLubyte> colors(4 * n);
    std::vector<float> tex(2 * n);
    // The product wraps at 256, so entry 7 is 259 - 256 = 3. Because 37 is odd, all 48 colour
    // bytes differ.
    for (int i = 0; i < 4 * n; ++i)
        colors[size_t(i)] = GLubyte(i * 37);
    // Steps of 1/8 are exact in binary, so the texture coordinates compare without rounding.
    for (int i = 0; i < 2 * n; ++i)
        tex[size_t(i)] = float(i) / 8;
    std::vector<GLubyte> i8(n);
    std::vector<GLushort> i16(n);
    std::vector<GLuint> i32(n);
    for (GLsizei i = 0; i < n; ++i)
        i8[size_t(i)] = GLubyte(i), i16[size_t(i)] = GLushort(i), i32[size_t(i)] = GLuint(i);
    startVertexLog();
    for (GLenum mode = GL_POINTS; mode <= GL_POLYGON; ++mode) {
        ProcTable* t = gc->header.procs;
        t->Begin(mode);
        for (GLsizei i = 0; i < n; ++i) {
            t->Color4ubv(&colors[size_t(4 * i)]);
            t->TexCoord2fv(&tex[size_t(2 * i)]);
            t->Vertex3fv(&v[size_t(3 * i)]);
        }
        t->End();
        // Reading the log also empties it, so the next lines() holds the array draw alone.
        const auto immediate = lines();
        ASSERT_EQ(immediate.size(), size_t(n)) << "mode " << mode;

        // The pointers are set anew for each mode because a path may replace them, as the one with
        // strided shorts does with the vertex pointer.
        rinv_VertexPointer(gc, 3, GL_FLOAT, 0, v.data());
        rinv_ColorPointer(gc, 4, GL_UNSIGNED_BYTE, 0, colors.data());
        rinv_TexCoordPointer(gc, 2, GL_FLOAT, 0, tex.data());
        for (GLenum e : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY})
            rinv_EnableClientState(gc, e);
        GetParam().draw(gc, mode, n, i8.data(), i16.data(), i32.data());
        EXPECT_EQ(lines(), immediate) << "mode " << mode;
        EXPECT_TRUE(kxsim::simErrors().empty()) << kxsim::simErrorText();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sim, SamePrimitives,
    ::testing::Values(
        PathCase{"draw_arrays", [](GLContext* gc, GLenum m, GLsizei n, const void*, const void*, const void*) {
                     rout_DrawArrays_RGB(gc, m, 0, n);
                 }},
        PathCase{"draw_arrays_textured_variant",
                 [](GLContext* gc, GLenum m, GLsizei n, const void*, const void*, const void*) {
                     rout_DrawArrays_T_RGB(gc, m, 0, n);
                 }},
        PathCase{"draw_elements_ubyte", [](GLContext* gc, GLenum m, GLsizei n, const void* i, const void*,
                                           const void*) { rout_DrawElements_RGB(gc, m, n, GL_UNSIGNED_BYTE, i); }},
        PathCase{"draw_elements_ushort", [](GLContext* gc, GLenum m, GLsizei n, const void*, const void* i,
                                            const void*) { rout_DrawElements_RGB(gc, m, n, GL_UNSIGNED_SHORT, i); }},
        PathCase{"draw_range_elements_uint",
                 [](GLContext* gc, GLenum m, GLsizei n, const void*, const void*, const void* i) {
                     // The end of the range is inclusive, hence n - 1.
                     rout_DrawRangeElements_RGB(gc, m, 0, GLuint(n - 1), n, GL_UNSIGNED_INT, i);
                 }},
        PathCase{"array_element",
                 [](GLContext* gc, GLenum m, GLsizei n, const void*, const void*, const void*) {
                     // Positions are sent only between Begin and End, so this path has to open and
                     // close the primitive itself.
                     gc->header.procs->Begin(m);
                     for (GLsizei i = 0; i < n; ++i)
                         rinv_ArrayElement(gc, i);
                     gc->header.procs->End();
                 }},
        PathCase{"general_walker_strided_shorts",
                 [](GLContext* gc, GLenum m, GLsizei n, const void*, const void*, const void*) {
                     // Positions as shorts with a stride: the general walker.
                     static std::vector<GLshort> s;
                     const auto v = grid(size_t(n));
                     // Static storage keeps the shorts alive after the function returns, while the
                     // vertex pointer still refers to them. Four shorts per vertex leave one
                     // unused.
                     s.assign(size_t(4 * n), 0);
                     // Component i of the packed floats moves to a row of four: i = 5, the z of
                     // vertex 1, goes to 1 * 4 + 2 = 6. The stride of 8 bytes below matches this
                     // layout.
                     for (GLsizei i = 0; i < 3 * n; ++i)
                         s[size_t(i / 3 * 4 + i % 3)] = GLshort(v[size_t(i)]);
                     rinv_VertexPointer(gc, 3, GL_SHORT, 8, s.data());
                     rout_DrawArrays_RGB(gc, m, 0, n);
                 }},
        PathCase{"unrolled_under_polygon_clipping",
                 [](GLContext* gc, GLenum m, GLsizei n, const void*, const void*, const void*) {
                     gc->transform.polyclipFlags = 0x2;
                     gc->raster.clipVolumeClippingHint = GL_NICEST;
                     rout_DrawArrays_RGB_SWW(gc, m, 0, n);
                     // Clipping is cleared before returning, since the next mode's reference is
                     // drawn in immediate mode on the same context.
                     gc->transform.polyclipFlags = 0;
                 }}),
    immtest::ByName());

}  // namespace
