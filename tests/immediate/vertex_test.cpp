// The vertex emitters and the hand-tuned members on a context bound to the
// simulated device: the words of every form, the pending colour, the lit
// index and the polygon-clip marker, the limit, the twins on a second
// thread, and the vertices the adapter assembled.
#include <gtest/gtest.h>

#include "immediate_fixture.h"

#include "cpu_target.h"
#include "immediate/neighbours.h"

namespace {

using immtest::f;
using immtest::ImmediateTest;
using immtest::words;

struct EmitCase {
    const char* name;
    // The calls get no context passed in: the functions find the current one themselves, and a row
    // that needs a field of it goes through glCurrentGC.
    void (*calls)();
    std::vector<uint32_t> expect;
};

class Emitter : public ImmediateTest, public ::testing::WithParamInterface<EmitCase> {
protected:
    void SetUp() override
    {
        ImmediateTest::SetUp();
        // Current attributes every row can see: a normal and unit 0's s, t, r.
        _inv_Normal3f(0.25f, 0.5f, 0.75f);
        // Neither call leaves a packet or anything pending, so the plain v rows show no trace of
        // them. r = 10 matters to the rows that defer a two-component coordinate: that changes r,
        // which forces a packet.
        _inv_TexCoord3f(8, 9, 10);
    }
};

TEST_P(Emitter, SendsTheseWords)
{
    GetParam().calls();
    EXPECT_EQ(sent(), GetParam().expect);
}

const float kInf = std::numeric_limits<float>::infinity();

// In the row i_rounded_to_even, 16777217 lies halfway between the floats 16777216 and 16777218,
// and 16777219 halfway between 16777218 and 16777220. Ties go to the even mantissa, which gives
// 16777216 (0x4b800000) and 16777220 (0x4b800002). Truncation would turn the second into
// 0x4b800001.
INSTANTIATE_TEST_SUITE_P(
    Sim, Emitter,
    ::testing::Values(
        EmitCase{"s_exact", [] { _rin_Vertex2s_v(-32768, 32767); }, words({0x30000003, f(-32768), f(32767)})},
        EmitCase{"i_rounded_to_even", [] { _rin_Vertex3i_v(16777217, 16777219, -1); },
                 words({0x30000007, 0x4b800000, 0x4b800002, f(-1)})},
        EmitCase{"d_overflows_to_infinity", [] { _rin_Vertex2d_v(1e300, -1e300); },
                 words({0x30000003, f(kInf), f(-kInf)})},
        EmitCase{"f_w_zero_kept", [] { _rin_Vertex4f_v(1, 2, 3, 0); }, words({0x3000000F, f(1), f(2), f(3), 0})},
        EmitCase{"pending_colour_once",
                 [] {
                     // The colour travels in the first vertex packet, as three words without alpha
                     // under the bits 0x1C00. It is then no longer pending, so the second vertex
                     // is a bare 0x30000007.
                     _rinv_Color3f_RGB(0.5f, 0, 1);
                     _rin_Vertex3f_v(1, 2, 3);
                     _rin_Vertex3f_v(4, 5, 6);
                 },
                 words({0x30001C07, f(1), f(2), f(3), f(0.5f), 0, f(1), 0x30000007, f(4), f(5), f(6)})},
        EmitCase{"vn_carries_the_normal", [] { _rin_Vertex3sv_vn(std::array<GLshort, 3>{1, 2, 3}.data()); },
                 words({0x3000E007, f(1), f(2), f(3), f(0.25f), f(0.5f), f(0.75f)})},
        // The coordinate before had r = 10: the deferred one goes out at
        // once, so that no vertex finds that r.
        EmitCase{"vt_carries_s_t_r",
                 [] {
                     _rinv_TexCoordDefer2f(0.5f, 0.25f);
                     _rin_Vertex2f_vt(1, 2);
                 },
                 words({0x30300003, f(0.5f), f(0.25f), 0x300000E3, f(1), f(2), f(0.5f), f(0.25f), 0})},
        EmitCase{"vnt_four_with_colour_is_fourteen_words",
                 [] {
                     // The fourteen words are a header, four coordinates, s t r, red green blue
                     // and the normal: 1 + 4 + 3 + 3 + 3.
                     _rinv_Color3f_RGB(1, 1, 0);
                     _rin_Vertex4dv_vnt(std::array<GLdouble, 4>{1, 2, 3, 4}.data());
                 },
                 words({0x3000FCEF, f(1), f(2), f(3), f(4), f(8), f(9), f(10), f(1), f(1), 0, f(0.25f), f(0.5f),
                        f(0.75f)})},
        EmitCase{"marker_while_armed",
                 [] {
                     // The emitter looks at the flag at each vertex: clearing it between the two
                     // calls drops the marker pair from the second.
                     glCurrentGC->tail.needsPolyclipMarker = 1;
                     _rin_Vertex2i_v_SWW_TP_POLYCLIP(1, 2);
                     glCurrentGC->tail.needsPolyclipMarker = 0;
                     _rin_Vertex2i_v_SWW_TP_POLYCLIP(3, 4);
                 },
                 words({0x10900000, 0, 0x30000003, f(1), f(2), 0x30000003, f(3), f(4)})},
        EmitCase{"colour_index_never_carries_a_colour",
                 [] {
                     _inv_Color3f_cmap(1, 0, 0);
                     _rin_Vertex2f_v_cmap(1, 2);
                 },
                 words({0x30000003, f(1), f(2)})}),
    immtest::ByName());

// With lighting the lit index goes in front: front alone, or front and back.
class LitIndex : public ImmediateTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LitIndex, PacketsCarryTheLitVertexColours)
{
    bool twoSided = GetParam();
    litColorIndex(twoSided);
    // 3.5 appears in no expected word of its own: with lighting on, the lit index goes out and the
    // current one does not.
    gc->current.index = 3.5f;
    gc->tail.needsPolyclipMarker = 1;
    _rin_Vertex3f_v_cmap_SWW_TP_POLYCLIP(1, 2, 3);
    // The expected colours come from the driver's own _glLightVertex, given the same point with w
    // = 1 and the current normal. The test therefore pins the order of the packets, lit front, lit
    // back, marker, vertex, rather than the lighting results.
    SFVertex lit{};
    lit.objectPos[0] = 1, lit.objectPos[1] = 2, lit.objectPos[2] = 3, lit.objectPos[3] = 1;
    lit.normalRef = gc->current.normal;
    _glLightVertex(gc, &lit);
    std::vector<uint32_t> expect{0x224000FF, lit.frontColor};
    if (twoSided)
        expect.insert(expect.end(), {0x226000FF, lit.backColor});
    expect.insert(expect.end(), {0x10900000, 0, 0x30000007, f(1), f(2), f(3)});
    EXPECT_EQ(sent(), expect);
}

INSTANTIATE_TEST_SUITE_P(Sim, LitIndex, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "two_sided" : "one_sided"; });

TEST_F(ImmediateTest, ColourIndexWithoutLightingSendsOnlyTheVertex)
{
    gc->visual.rgbaMode = false;
    _rin_Vertex2s_v_cmap(1, 2);
    EXPECT_EQ(sent(), words({0x30000003, f(1), f(2)}));
}

// A packet ending exactly on limit sends the buffer at once; one ending a
// word before does not.  The hand-tuned members write first and flush
// after, like the general forms.
struct LimitCase {
    const char* name;
    void (*write)();
    // The full length of what write() emits, headers and marker included, because the test places
    // the write pointer by it. 4 is a header and x, y, z; 7 is the two marker words, a header and
    // four coordinates.
    uint32_t words;
};

class PacketAtLimit : public ImmediateTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(PacketAtLimit, FlushesOnlyWhenEndingOnLimit)
{
    leaveBeforeLimit(GetParam().words + 1);
    GetParam().write();
    EXPECT_EQ(fetched(), 0u);
    leaveBeforeLimit(GetParam().words);
    // Read after the pointer is placed, so that just the flush of write() counts. The packet is
    // already in the buffer when that goes out, so the new buffer is empty; the combined render
    // form, which makes room first, leaves its packet in the new one.
    uint32_t before = fetched();
    GetParam().write();
    EXPECT_EQ(fetched(), before + 1);
    EXPECT_EQ(written(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Sim, PacketAtLimit,
    ::testing::Values(LimitCase{"general", [] { _rin_Vertex3f_v(1, 2, 3); }, 4},
                      LimitCase{"general_marker", [] {
                                    glCurrentGC->tail.needsPolyclipMarker = 1;
                                    _rin_Vertex4f_v_SWW_TP_POLYCLIP(1, 2, 3, 4);
                                }, 7},
                      LimitCase{"hand_tuned", [] { _rin_Vertex3f_v_asm(1, 2, 3); }, 4},
                      LimitCase{"hand_tuned_pointer",
                                [] { _rin_Vertex3fv_vnt_asm(std::array<GLfloat, 3>{1, 2, 3}.data()); }, 9},
                      LimitCase{"hand_tuned_colour4", [] { _rinv_Color4f_RGB_asm(1, 1, 1, 1); }, 5}),
    immtest::ByName());

// --- the hand-tuned members ------------------------------------------------

std::vector<uint32_t> normalVertexWords()
{
    // With w the header gains bit 3, 0x3000E00F instead of 0x3000E007, and a fourth coordinate of
    // 1 goes before the normal: 8 words against 7.
    if (kVertexNormalSendsW)
        return words({0x3000E00F, f(1), f(2), f(3), f(1), f(0.25f), f(0.5f), f(0.75f)});
    return words({0x3000E007, f(1), f(2), f(3), f(0.25f), f(0.5f), f(0.75f)});
}

// A second set of rows for Emitter: the test body and the attributes stored by SetUp are the same
// as above, now applied to the _asm functions.
INSTANTIATE_TEST_SUITE_P(
    HandTuned, Emitter,
    ::testing::Values(
        EmitCase{"v", [] { _rin_Vertex3f_v_asm(1, 2, 3); }, words({0x30000007, f(1), f(2), f(3)})},
        EmitCase{"fv", [] { _rin_Vertex3fv_v_asm(std::array<GLfloat, 3>{1, 2, 3}.data()); },
                 words({0x30000007, f(1), f(2), f(3)})},
        EmitCase{"v_pending",
                 [] {
                     _rinv_Color3f_RGB_asm(1, 0, 0);
                     _rin_Vertex3f_v_asm(1, 2, 3);
                     _rin_Vertex3f_v_asm(4, 5, 6);
                 },
                 words({0x30001C07, f(1), f(2), f(3), f(1), 0, 0, 0x30000007, f(4), f(5), f(6)})},
        EmitCase{"vn", [] { _rin_Vertex3f_vn_asm(1, 2, 3); }, normalVertexWords()},
        EmitCase{"fv_vn", [] { _rin_Vertex3fv_vn_asm(std::array<GLfloat, 3>{1, 2, 3}.data()); },
                 normalVertexWords()},
        EmitCase{"vn_pending_has_no_w_in_any_build",
                 [] {
                     // The pending colour decides the form here: even where kVertexNormalSendsW is
                     // set, x, y, z are followed directly by the colour and the normal, 1 + 3 + 3
                     // + 3 = 10 words.
                     _rinv_Color3fv_RGB_asm(std::array<GLfloat, 3>{0, 1, 0}.data());
                     _rin_Vertex3f_vn_asm(1, 2, 3);
                 },
                 words({0x3000FC07, f(1), f(2), f(3), 0, f(1), 0, f(0.25f), f(0.5f), f(0.75f)})},
        EmitCase{"vt_sends_s_t_only",
                 [] {
                     _rinv_TexCoordDefer2f_asm(0.25f, 0.75f);
                     _rin_Vertex3f_vt_asm(1, 2, 3);
                     // The first deferred coordinate replaced r = 10 and so went out at once. Now
                     // r is already 0, so this one is just stored, and its s and t reach the
                     // device in the vertex packet, under 0x67 where the general form has 0xE7
                     // with r.
                     _rinv_TexCoordDefer2f_asm(0.5f, 0.25f);
                     _rin_Vertex3f_vt_asm(4, 5, 6);
                 },
                 words({0x30300003, f(0.25f), f(0.75f), 0x30000067, f(1), f(2), f(3), f(0.25f), f(0.75f), 0x30000067,
                        f(4), f(5), f(6), f(0.5f), f(0.25f)})},
        EmitCase{"fv_vt_pending",
                 [] {
                     _rinv_Color3f_RGB_asm(1, 1, 1);
                     _rin_Vertex3fv_vt_asm(std::array<GLfloat, 3>{1, 2, 3}.data());
                 },
                 words({0x30001C67, f(1), f(2), f(3), f(8), f(9), f(1), f(1), f(1)})},
        EmitCase{"vnt",
                 [] {
                     _rinv_NormalDefer3fv_asm(std::array<GLfloat, 3>{0, 0, -1}.data());
                     _rin_Vertex3f_vnt_asm(1, 2, 3);
                 },
                 words({0x3000E067, f(1), f(2), f(3), f(8), f(9), 0, 0, f(-1)})},
        EmitCase{"fv_vnt_pending",
                 [] {
                     _rinv_Color3f_RGB_asm(0, 0, 1);
                     _rin_Vertex3fv_vnt_asm(std::array<GLfloat, 3>{1, 2, 3}.data());
                 },
                 words({0x3000FC67, f(1), f(2), f(3), f(8), f(9), 0, 0, f(1), f(0.25f), f(0.5f), f(0.75f)})},
        EmitCase{"color4_stores_and_sends",
                 [] { _rinv_Color4fv_RGB_asm(std::array<GLfloat, 4>{1, 0, 1, 0.5f}.data()); },
                 words({0x3020000F, f(1), 0, f(1), f(0.5f)})},
        EmitCase{"color3_after_half_alpha_puts_alpha_one_back",
                 [] {
                     // A Color4 is sent at once. The Color3 after it must bring alpha back from
                     // 0.5 to 1, which a three-component colour in a vertex packet could not do,
                     // so it goes out as a four-component packet too. Nothing is left pending, and
                     // the vertex carries no colour.
                     _rinv_Color4f_RGB_asm(0, 1, 0, 0.5f);
                     _rinv_Color3f_RGB_asm(1, 0, 0);
                     _rin_Vertex3f_v_asm(1, 2, 3);
                 },
                 words({0x3020000F, 0, f(1), 0, f(0.5f), 0x3020000F, f(1), 0, 0, f(1), 0x30000007, f(1), f(2),
                        f(3)})}),
    immtest::ByName());

TEST_F(ImmediateTest, HandTunedAttributeMembersOnlyStore)
{
    _rinv_NormalDefer3f_asm(1, 2, 3);
    _rinv_TexCoordDefer2fv_asm(std::array<GLfloat, 2>{4, 5}.data());
    _rinv_Color3f_RGB_asm(6, 7, 8);
    EXPECT_EQ(written(), 0u);
    EXPECT_EQ(gc->current.normalPending, 1u);
    EXPECT_EQ(gc->current.texCoordPending, 1u);
    // 0x19 is the tag 0x09 of a Color3 that a vertex has already carried, plus the pending bit
    // 0x10.
    EXPECT_EQ(gc->current.colorTag, 0x19u);
    EXPECT_EQ(std::vector<uint32_t>(texWords(0), texWords(0) + 4), words({f(4), f(5), 0, f(1)}));
    EXPECT_EQ(std::vector<uint32_t>(normalWords(), normalWords() + 3), words({f(1), f(2), f(3)}));
}

// --- the twins -----------------------------------------------------------------

// The same script through the fast forms on the main thread and through the
// twins on a second thread: the same words, except where the hand-tuned
// forms differ.
TEST_F(ImmediateTest, TwinsOnASecondThreadSendTheGeneralForms)
{
    // The auto parameters let one body take functions of different types, so both runs are certain
    // to make the same calls with the same values.
    auto script = [](auto begin, auto color3, auto texCoord2, auto vertex3, auto end) {
        begin(GL_LINES);
        color3(1.0f, 0.5f, 0.0f);
        texCoord2(0.25f, 0.75f);
        vertex3(1.0f, 2.0f, 3.0f);
        vertex3(4.0f, 5.0f, 6.0f);
        end();
    };
    script(_rout_Begin_texture_asm, _rinv_Color3f_RGB_asm, _rinv_TexCoordDefer2f_asm, _rin_Vertex3f_vt_asm, _rin_End);
    std::vector<uint32_t> fast = sent();
    // sent() gathers what was sent since the last clear; without this the twins' stream would
    // begin with the words of the fast run.
    kxsim::simClear();
    onSecondThread([&] {
        script(_rout_Begin_texture_TS, _rinv_Color3f_RGB_TS, _rinv_TexCoordDefer2f_TS, _rin_Vertex3f_vt_TS,
               _rin_End_TS);
    });
    std::vector<uint32_t> twins = sent();
    std::vector<uint32_t> begin{0x22000001, 0xCC1}, end{0x22200001, 0};
    // The first vector is taken by value, so begin stays whole for the second comparison.
    auto body = [](std::vector<uint32_t> first, std::initializer_list<std::vector<uint32_t>> rest) {
        for (const auto& r : rest)
            first.insert(first.end(), r.begin(), r.end());
        return first;
    };
    // The fast form leaves r out, which makes its first vertex 9 words; the twin sends r = 0 under
    // 0xE7 and needs 10. In both runs the colour goes with the first vertex alone.
    EXPECT_EQ(fast, body(begin, {words({0x30001C67, f(1), f(2), f(3), f(0.25f), f(0.75f), f(1), f(0.5f), 0}),
                                 words({0x30000067, f(4), f(5), f(6), f(0.25f), f(0.75f)}), end}));
    EXPECT_EQ(twins, body(begin, {words({0x30001CE7, f(1), f(2), f(3), f(0.25f), f(0.75f), 0, f(1), f(0.5f), 0}),
                                  words({0x300000E7, f(4), f(5), f(6), f(0.25f), f(0.75f), 0}), end}));
}

TEST_F(ImmediateTest, TwinOfEachFamilyFindsTheThreadsContext)
{
    onSecondThread([] {
        // A signed byte c becomes (2c + 1) / 255, so 0 gives 1/255 and not 0: that is the
        // 0x3b808081 expected three times.
        _rinv_Normal3b_TS(0, 0, 0);
        _rinv_EdgeFlag_TS(0);
        _rin_Vertex2s_v_cmap_TS(1, 2);
        _rinv_TexCoord1d_TS(0.5);
        _rinv_Color4ub_RGB_TS(255, 0, 0, 255);
    });
    EXPECT_EQ(sent(), words({0x30100007, 0x3b808081, 0x3b808081, 0x3b808081, 0x22100001, 0, 0x30000003, f(1), f(2),
                             0x30300001, f(0.5f), 0x3020000F, f(1), 0, 0, f(1)}));
}

// --- what the adapter assembled ----------------------------------------------

TEST_F(ImmediateTest, AdapterAssemblesPrimitivesWithDefaultsForMissingComponents)
{
    _rout_Begin(GL_LINES);
    _rinv_Color4f_RGB(0, 0, 1, 0.5f);
    _rinv_TexCoord4f(1, 2, 3, 4);
    _rin_Vertex4f_v(1, 2, 3, 2);
    // The second vertex gives fewer components than the first, so leftovers would show: z = 3, w =
    // 2, r = 3, q = 4 and alpha 0.5 must all give way to the defaults.
    _rinv_Color3f_RGB(1, 0, 0);
    _rinv_TexCoord2f(5, 6);
    _rin_Vertex2f_v(7, 8);
    _rin_End();
    // Called for its effect: the words must reach the simulated device before simPrimitives can
    // report what was assembled from them.
    sent();
    std::vector<kxsim::SimPrimitive> prims = kxsim::simPrimitives();
    ASSERT_EQ(prims.size(), 1u);
    EXPECT_EQ(prims[0].opcode, 0xCC1u);
    EXPECT_TRUE(prims[0].closed);
    ASSERT_EQ(prims[0].vertices.size(), 2u);
    const uint32_t* a = prims[0].vertices[0].words;
    const uint32_t* b = prims[0].vertices[1].words;
    EXPECT_EQ(std::vector<uint32_t>(a, a + 4), words({f(1), f(2), f(3), f(2)}));
    EXPECT_EQ(std::vector<uint32_t>(b, b + 4), words({f(7), f(8), 0, f(1)})) << "z = 0, w = 1";
    EXPECT_EQ(std::vector<uint32_t>(b + 5, b + 9), words({f(5), f(6), 0, f(1)})) << "r = 0, q = 1";
    EXPECT_EQ(std::vector<uint32_t>(b + 9, b + 13), words({f(1), f(1), 0, 0}))
        << "alpha back to 1.0 with the Color3, red from the vertex packet";
}

}  // namespace
