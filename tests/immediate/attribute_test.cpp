// The current attributes and their setters on a context bound to the
// simulated device: conversions of every component type, what is stored,
// and what the adapter received.
#include <gtest/gtest.h>

#include "immediate_fixture.h"

#include <array>
#include <limits>

namespace {

using immtest::f;
using immtest::ImmediateTest;
using immtest::words;

// The setters are expected to hand NaN bit patterns through unchanged, so both are kept as integer
// words and compared as words; a float comparison would fail, because NaN never equals itself.
constexpr uint32_t kQuietNan = 0x7fc00001;    // a payload survives every move
constexpr uint32_t kSignalNan = 0x7f800001;   // quieted by any load into the x87 stack
inline float bits(uint32_t w) { return std::bit_cast<float>(w); }

TEST_F(ImmediateTest, InitialCurrentState)
{
    // The state of a context on which no setter has run: white, a normal along z, and texture
    // coordinates 0, 0, 0, 1. Cases below that leave an attribute alone count on these values, for
    // instance the tag 0x0A in the texture sequences.
    const CurrentState& cur = gc->current;
    EXPECT_EQ(cur.colorTag, 0x0Au);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(colorWords()[i], f(1.0f));
    EXPECT_EQ(normalWords()[2], f(1.0f));
    EXPECT_EQ(texWords(1)[3], f(1.0f));
    EXPECT_EQ(texWords(0)[0], 0u);
    EXPECT_EQ(cur.secondaryColor, 0u);  // black, alpha 0
    EXPECT_EQ(cur.index, 1.0f);
    EXPECT_EQ(cur.edgeFlag, 1u);
    // Neither deferral flag may start raised; the deferring setters below raise them, and the
    // plain render forms do not take them down again.
    EXPECT_EQ(cur.normalPending | cur.texCoordPending, 0u);
}

// --- colour ---------------------------------------------------------------

struct StoreCase {
    const char* name;
    void (*call)();
    // Bit patterns, not floats, so that a result one unit off in the last place, a negative zero
    // or a NaN is told apart.
    std::array<uint32_t, 4> expect;
    // Only the first count entries of expect are compared; the aggregate leaves the others zero
    // and they are not looked at.
    int count;
};

class ColorConversion : public ImmediateTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(ColorConversion, StoresOneRoundingOfTheExactValue)
{
    const StoreCase& c = GetParam();
    c.call();
    for (int i = 0; i < c.count; ++i)
        EXPECT_EQ(colorWords()[i], c.expect[i]) << "component " << i;
    // A three-component colour is left pending and a four-component one is not. The pending mark
    // is bit 0x10: the tests below see 0x19 become 0x09 once the colour has gone out.
    EXPECT_EQ(gc->current.colorTag, c.count == 3 ? 0x19u : 0x0Au);
}

// Goes in through the pointer form. The case expects 0x7f800001 back bit for bit, so the vector
// setter has to copy the component without loading it as a float on the x87 stack.
const GLfloat kSignalling[3] = {2.0f, -1.0f, bits(kSignalNan)};

// Signed types convert as (2c + 1) / (2^n - 1), so zero does not give 0: byte 0 gives 1/255,
// 0x3b808081, and -128 gives exactly -1. The int scale is the float 0x2f800004, slightly above
// 2^-32, which is why the int extremes land on 0x3f800004, just past one. For 1000000, 2c + 1 is
// 2000001, and scaling it with a single rounding gives 0x39f42410. Floats are neither clamped nor
// altered, and doubles overflow to infinity or underflow to a signed zero.
INSTANTIATE_TEST_SUITE_P(
    Sim, ColorConversion,
    ::testing::Values(
        StoreCase{"ub_255_0_128", [] { _rinv_Color3ub_RGB(255, 0, 128); }, {0x3f800000, 0, 0x3f008081}, 3},
        StoreCase{"b_extremes_and_zero",
                  [] { _rinv_Color4b_RGB(127, -128, 0, -1); },
                  {0x3f800000, 0xbf800000, 0x3b808081, 0xbb808081},
                  4},
        StoreCase{"s_extremes", [] { _inv_Color3s_RGB(32767, -32768, 0); }, {0x3f800000, 0xbf800000, 0x37800080}, 3},
        StoreCase{"us_extremes", [] { _inv_Color3us_cmap(65535, 0, 0); }, {0x3f800000, 0, 0}, 3},
        StoreCase{"i_extremes_beyond_one",
                  [] { _rinv_Color3i_RGB(2147483647, -2147483648, 0); },
                  {0x3f800004, 0xbf800004, 0x2f800004},
                  3},
        StoreCase{"ui_extremes",
                  [] { _rinv_Color4ui_RGB(4294967295u, 2147483648u, 0, 1); },
                  {0x3f800004, 0x3f000004, 0, 0x2f800004},
                  4},
        StoreCase{"iv_through_the_pointer",
                  [] {
                      const GLint v[3] = {1000000, 0, -1};
                      _rinv_Color3iv_RGB(v);
                  },
                  {0x39f42410, 0x2f800004, 0xaf800004},
                  3},
        StoreCase{"f_unclamped_nan_kept",
                  [] { _rinv_Color3f_RGB(2.0f, -1.0f, bits(kQuietNan)); },
                  {0x40000000, 0xbf800000, kQuietNan},
                  3},
        StoreCase{"fv_signalling_nan_kept", [] { _rinv_Color3fv_RGB(kSignalling); }, {0x40000000, 0xbf800000, kSignalNan},
                  3},
        StoreCase{"d_rounded_overflow_underflow",
                  [] { _rinv_Color3d_RGB(0.1, 1e300, -1e-50); },
                  {0x3dcccccd, 0x7f800000, 0x80000000},
                  3}),
    immtest::ByName());

// Render-path packet sequences: what a run of colour and vertex calls sends.
struct SequenceCase {
    const char* name;
    void (*calls)();
    // The complete word stream, headers included, so a packet too many fails a case just as a
    // missing one does.
    std::vector<uint32_t> expect;
    // The colour tag after the last call, which tells whether a three-component colour is still
    // waiting to be sent.
    uint32_t tag;
};

class RenderSequence : public ImmediateTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(RenderSequence, SendsExactlyTheseWords)
{
    const SequenceCase& c = GetParam();
    c.calls();
    // The tag is read before sent(), so it is the one the calls themselves left behind.
    EXPECT_EQ(gc->current.colorTag, c.tag);
    EXPECT_EQ(sent(), c.expect);
}

// The low bits of a header mask the components that follow: 0x3020000F carries four colour
// components. In 0x30001C03 the bits 0x3 are x and y and 0x1C00 the three colour components, which
// come after the coordinates in the same packet.
INSTANTIATE_TEST_SUITE_P(
    Sim, RenderSequence,
    ::testing::Values(
        SequenceCase{"color3_twice_then_vertex_sends_the_second",
                     [] {
                         // The first colour is overwritten while still pending and is never sent.
                         // The first vertex carries the second colour and clears the pending bit,
                         // so the next vertex has coordinates only.
                         _rinv_Color3f_RGB(1, 0, 0);
                         _rinv_Color3f_RGB(0, 0, 1);
                         _rin_Vertex2f_v(1, 2);
                         _rin_Vertex2f_v(3, 4);
                     },
                     words({0x30001C03, f(1), f(2), f(0), f(0), f(1), 0x30000003, f(3), f(4)}),
                     0x09},
        SequenceCase{"color3_then_color4_sends_only_the_color4",
                     [] {
                         // The four-component colour goes out at once and replaces the pending
                         // one, so the red never appears in the stream.
                         _rinv_Color3f_RGB(1, 0, 0);
                         _rinv_Color4f_RGB(0, 1, 0, 0.5f);
                     },
                     words({0x3020000F, f(0), f(1), f(0), f(0.5f)}),
                     0x0A},
        SequenceCase{"color3_after_half_alpha_puts_alpha_one_back",
                     [] {
                         // With alpha 0.5 sent last, a three-component colour cannot just wait for
                         // a vertex, since the vertex packet has no alpha. The ub call therefore
                         // sends four words with alpha 1 at once; the final call finds alpha one
                         // in place and only leaves its colour pending.
                         _rinv_Color4f_RGB(1, 0, 0, 0.5f);
                         _rinv_Color3ub_RGB(0, 255, 0);
                         _rinv_Color3f_RGB(0, 0, 1);
                     },
                     words({0x3020000F, f(1), f(0), f(0), f(0.5f), 0x3020000F, f(0), f(1), f(0), f(1)}),
                     0x19},
        SequenceCase{"record_and_colour_index_forms_send_nothing",
                     [] {
                         // Nothing is sent, but the second call still leaves a three-component
                         // colour pending, hence the tag 0x19.
                         _inv_Color4f_RGB(1, 0, 0, 1);
                         _inv_Color3f_cmap(0, 1, 0);
                     },
                     words({}), 0x19},
        SequenceCase{"edge_flag_sends_zero_or_one",
                     [] {
                         // The packet value is normalised: 2 goes out as 1. The stored byte is
                         // not, as the edge flag test further down shows.
                         _rinv_EdgeFlag(2);
                         const GLboolean off = 0;
                         _rinv_EdgeFlagv(&off);
                     },
                     words({0x22100001, 1, 0x22100001, 0}), 0x0A}),
    immtest::ByName());

TEST_F(ImmediateTest, RecordFormsMarkTheCurrentAttributes)
{
    // Of the forms called here, the _inv_ RGB colour and the _inv_ normal mark the attributes; the
    // _inv_ cmap colour and the _rinv_ colour do not. The flag is cleared by hand in between so
    // that each step is seen alone.
    _inv_Color3b_RGB(1, 2, 3);
    EXPECT_EQ(gc->attrib.attributeDirty, 1u);
    gc->attrib.attributeDirty = 0;
    _inv_Color3b_cmap(1, 2, 3);
    _rinv_Color4b_RGB(1, 2, 3, 4);
    EXPECT_EQ(gc->attrib.attributeDirty, 0u);
    _inv_Normal3s(1, 2, 3);
    EXPECT_EQ(gc->attrib.attributeDirty, 1u);
}

TEST_F(ImmediateTest, EdgeFlagStoresTheByteAndAsksForRoomFirst)
{
    _inv_EdgeFlag(2);
    EXPECT_EQ(gc->current.edgeFlag, 2u);
    EXPECT_EQ(written(), 0u);
    // An edge flag takes two words. From three before the limit it ends one short of it; the
    // second call finds room for one word only, so the old buffer is submitted first and both
    // words open the new one.
    leaveBeforeLimit(3);
    _rinv_EdgeFlag(1);
    EXPECT_EQ(fetched(), 0u) << "two words fit with one to spare";
    EXPECT_EQ(gc->cmd.limit - gc->cmd.writePointer, 1);
    _rinv_EdgeFlag(1);
    EXPECT_EQ(fetched(), 1u) << "one word left: a fresh buffer first";
    EXPECT_EQ(written(), 2u);
}

TEST_F(ImmediateTest, Color4LandingOnLimitFlushesAfterWriting)
{
    // A four-component colour is five words: a header and four components. Starting six before the
    // limit leaves one free. Starting five before it puts the write pointer exactly on the limit,
    // and the buffer is submitted after the packet, leaving nothing written. The edge flag setter
    // differs: it makes room before it writes.
    leaveBeforeLimit(6);
    _rinv_Color4s_RGB(1, 2, 3, 4);
    EXPECT_EQ(fetched(), 0u);
    EXPECT_EQ(gc->cmd.limit - gc->cmd.writePointer, 1);
    leaveBeforeLimit(5);
    uint32_t before = fetched();
    _rinv_Color4s_RGB(1, 2, 3, 4);
    EXPECT_EQ(fetched(), before + 1);
    EXPECT_EQ(written(), 0u);
}

// --- index ----------------------------------------------------------------

struct IndexCase {
    const char* name;
    void (*call)();
    uint32_t word;    // the ColorBank register-0 word
    // The value kept in current.index, as a float and without the scaling of the word sent.
    float stored;
};

class IndexWord : public ImmediateTest, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(IndexWord, RenderFormSendsTheScaledIndex)
{
    // The index packet goes out only in colour-index mode; in RGBA mode the index is merely
    // stored, as a later test checks.
    gc->visual.rgbaMode = false;
    const IndexCase& c = GetParam();
    c.call();
    EXPECT_EQ(gc->current.index, c.stored);
    EXPECT_EQ(gc->current.colorTag, 0x08u);
    // No colour was pending, so the stream holds the index packet alone: a header for one
    // component and the scaled word.
    EXPECT_EQ(sent(), words({0x30200001, c.word}));
}

// The word is the index times 256. Integer forms shift the whole word, so 300 gives 0x12C00; float
// forms keep only the low 16 bits, 0x2C00. Fractions round to nearest, ties to even: 0.001953125 *
// 256 is 0.5 and gives 0, 0.005859375 * 256 is 1.5 and gives 2. The double form scales before
// narrowing, so a value just above the 0.5 tie gives 1 although the stored float is the tie
// itself.
INSTANTIATE_TEST_SUITE_P(
    Sim, IndexWord,
    ::testing::Values(IndexCase{"s_minus_one_keeps_the_sign", [] { _rinv_Indexs_cmap(-1); }, 0xFFFFFF00, -1.0f},
                      IndexCase{"f_minus_one_low_half", [] { _rinv_Indexf_cmap(-1.0f); }, 0x0000FF00, -1.0f},
                      IndexCase{"i_300_whole_word", [] { _rinv_Indexi_cmap(300); }, 0x00012C00, 300.0f},
                      IndexCase{"f_300_low_half", [] { _rinv_Indexf_cmap(300.0f); }, 0x00002C00, 300.0f},
                      IndexCase{"f_one_and_a_half", [] { _rinv_Indexf_cmap(1.5f); }, 0x180, 1.5f},
                      IndexCase{"f_tie_to_even_down", [] { _rinv_Indexf_cmap(0.001953125f); }, 0, 0.001953125f},
                      IndexCase{"f_tie_to_even_up", [] { _rinv_Indexf_cmap(0.005859375f); }, 2, 0.005859375f},
                      IndexCase{"ub_255", [] {
                                    const GLubyte v = 255;
                                    _rinv_Indexubv_cmap(&v);
                                }, 0xFF00, 255.0f},
                      IndexCase{"d_uses_the_double_not_the_float",
                                [] { _rinv_Indexd_cmap(0.0019531250000001); }, 1, 0.001953125f}),
    immtest::ByName());

TEST_F(ImmediateTest, IndexSendsAPendingColourFirstClampedInThePackedWord)
{
    gc->visual.rgbaMode = false;
    _inv_Color3f_cmap(2.0f, -0.5f, 0.5f);
    _rinv_Indexs_cmap(1);
    // The pending colour goes out twice before the index: packed as alpha, red, green, blue with
    // 2.0 clamped to FF, -0.5 to 00 and 0.5 rounded to 80, then as three unclamped floats.
    EXPECT_EQ(sent(), words({0xE00100FF, 0xFFFF0080, 0x30200007, f(2.0f), f(-0.5f), f(0.5f), 0x30200001, 0x100}));
    EXPECT_EQ(gc->current.colorTag, 0x08u);
}

TEST_F(ImmediateTest, IndexWithLightingSendsOnlyThePendingColour)
{
    gc->visual.rgbaMode = false;
    // With this bit set the index is stored but its packet is held back. A pending colour is still
    // flushed.
    gc->enable.lightEnables = 0x20000;
    // A four-component colour is not left pending, so the index call that follows has nothing to
    // flush and sends nothing at all.
    _inv_Color4f_cmap(0, 0, 1, 0.5f);
    _rinv_Indexf_cmap(3.0f);
    EXPECT_EQ(sent(), words({}));
    _inv_Color3f_cmap(0, 0, 1);
    _rinv_Indexf_cmap(4.0f);
    EXPECT_EQ(sent(), words({0xE00100FF, 0xFF0000FF, 0x30200007, f(0), f(0), f(1)}));
    EXPECT_EQ(gc->current.index, 4.0f);
}

TEST_F(ImmediateTest, IndexInRgbaClearsOnlyThePendingBit)
{
    _rinv_Color3f_RGB(0.25f, 0.5f, 1.0f);
    _inv_Indexi_RGB(7);
    // 0x19 loses only its 0x10 bit. A colour-index setter in colour-index mode would have replaced
    // the whole tag with 0x08.
    EXPECT_EQ(gc->current.colorTag, 0x09u) << "the colour still reads and validates";
    EXPECT_EQ(gc->current.index, 7.0f);
    // The colour alone is sent, packed and as floats; no index packet follows in RGBA mode.
    EXPECT_EQ(sent(), words({0xE00100FF, 0xFF4080FF, 0x30200007, f(0.25f), f(0.5f), f(1.0f)}));
    _inv_Indexi_cmap(8);
    EXPECT_EQ(gc->attrib.attributeDirty, 1u) << "the marking store form";
}

// Six words before limit are not enough: the run would leave the write
// pointer on limit.
TEST_F(ImmediateTest, PendingColourFlushAsksForSevenWords)
{
    // The flush is six words, two for the packed colour and four for the float one. Seven before
    // the limit leaves one free, so no new buffer is needed.
    leaveBeforeLimit(7);
    _rinv_Color3f_RGB(1, 0, 0);
    _inv_Indexs_RGB(1);
    EXPECT_EQ(fetched(), 0u);
    EXPECT_EQ(gc->cmd.limit - gc->cmd.writePointer, 1);
    _inv_Indexs_RGB(1);
    EXPECT_EQ(gc->cmd.limit - gc->cmd.writePointer, 1) << "nothing pending: nothing written";
    leaveBeforeLimit(6);
    uint32_t before = fetched();
    // The colour setter only marks the colour pending. The fetch comes from the index call, which
    // submits the old buffer first and then writes all six words into the new one.
    _rinv_Color3f_RGB(1, 0, 0);
    _inv_Indexs_RGB(1);
    EXPECT_EQ(fetched(), before + 1);
    EXPECT_EQ(written(), 6u);
}

// --- normal, texture coordinates, secondary colour -----------------------

class AttributeStore : public ImmediateTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(AttributeStore, StoresTheConvertedComponents)
{
    const StoreCase& c = GetParam();
    c.call();
    // The name of a case selects the attribute that is read back: "normal" and "unit1" are
    // significant prefixes, and any other name reads texture unit 0. A new case must be named
    // accordingly or it checks the wrong words.
    const uint32_t* stored = std::string(c.name).starts_with("normal") ? normalWords()
                             : std::string(c.name).starts_with("unit1")  ? texWords(1)
                                                                         : texWords(0);
    for (int i = 0; i < c.count; ++i)
        EXPECT_EQ(stored[i], c.expect[i]) << "component " << i;
}

// Normals are scaled like colours, so a zero byte stores 1/255. Texture coordinates are converted
// by value instead: 16777217 rounds to 16777216.0, 0x4b800000, and a short -2 stays -2. Components
// that a call does not give are stored as 0, with 1 for the fourth.
INSTANTIATE_TEST_SUITE_P(
    Sim, AttributeStore,
    ::testing::Values(
        StoreCase{"normal_b_zero_is_one_255th", [] { _rinv_Normal3b(0, 0, 0); }, {0x3b808081, 0x3b808081, 0x3b808081}, 3},
        StoreCase{"normal_b_extremes", [] { _inv_Normal3b(127, -128, 0); }, {0x3f800000, 0xbf800000, 0x3b808081}, 3},
        StoreCase{"normal_i_extremes",
                  [] { _rinv_NormalDefer3i(2147483647, 0, -2147483648); },
                  {0x3f800004, 0x2f800004, 0xbf800004},
                  3},
        StoreCase{"tex_1s_defaults", [] { _rinv_TexCoord1s(5); }, {f(5), 0, 0, f(1)}, 4},
        StoreCase{"tex_3i_by_value", [] { _inv_TexCoord3i(16777217, -3, 0); }, {0x4b800000, f(-3), 0, f(1)}, 4},
        StoreCase{"tex_2d_rounded", [] { _rinv_TexCoordDefer2d(0.1, 1e39); }, {0x3dcccccd, 0x7f800000, 0, f(1)}, 4},
        StoreCase{"unit1_multi_2f", [] { rinv_MultiTexCoord2fARB(glCurrentGC, GL_TEXTURE1_ARB, 0.5f, 0.25f); },
                  {f(0.5f), f(0.25f), 0, f(1)}, 4},
        StoreCase{"unit1_multi_4sv", [] {
                      const GLshort v[4] = {1, -2, 3, -4};
                      inv_MultiTexCoord4svARB(glCurrentGC, GL_TEXTURE1_ARB, v);
                  }, {f(1), f(-2), f(3), f(-4)}, 4}),
    immtest::ByName());

// A second instantiation of the same suite, which GoogleTest accepts only under a different
// prefix. The attribute is in the upper header half: 0x3010 for the normal, 0x3030 for unit 0 and
// 0x3040 for unit 1. The low bits mask just the components the call gave, so the stored defaults
// are not sent.
INSTANTIATE_TEST_SUITE_P(
    SimPackets, RenderSequence,
    ::testing::Values(
        SequenceCase{"normal_render_sends_at_once",
                     [] { _rinv_Normal3f(0, 1, 0); },
                     words({0x30100007, f(0), f(1), f(0)}), 0x0A},
        SequenceCase{"tex_1s_sends_only_s", [] { _rinv_TexCoord1s(5); }, words({0x30300001, f(5)}), 0x0A},
        SequenceCase{"tex_4i", [] { _rinv_TexCoord4i(1, 2, 3, 4); },
                     words({0x3030000F, f(1), f(2), f(3), f(4)}), 0x0A},
        SequenceCase{"tex_4f_then_2f_sends_no_r_or_q",
                     [] {
                         _rinv_TexCoord4f(1, 2, 3, 4);
                         _rinv_TexCoord2f(5, 6);
                     },
                     words({0x3030000F, f(1), f(2), f(3), f(4), 0x30300003, f(5), f(6)}), 0x0A},
        SequenceCase{"multi_unit1", [] { rinv_MultiTexCoord2fARB(glCurrentGC, GL_TEXTURE1_ARB, 0.5f, 0.25f); },
                     words({0x30400003, f(0.5f), f(0.25f)}), 0x0A},
        SequenceCase{"multi_other_targets_ignored",
                     [] {
                         // Targets just past the last unit, just below the first and zero are
                         // dropped without a packet, in the deferring form too.
                         rinv_MultiTexCoord2fARB(glCurrentGC, GL_TEXTURE0_ARB + 2, 1, 1);
                         rinv_MultiTexCoord2fARB(glCurrentGC, GL_TEXTURE0_ARB - 1, 1, 1);
                         rinv_MultiTexCoordDefer1sARB(glCurrentGC, 0, 1);
                     },
                     words({}), 0x0A},
        SequenceCase{"deferred_unit0_waits_unit1_goes",
                     [] {
                         // Deferral applies to unit 0 only, through either entry point: the
                         // deferring call on unit 1 sends at once. The later plain call sends unit
                         // 0 with its own values, and the deferred ones never appear.
                         _rinv_TexCoordDefer2f(0.5f, 0.5f);
                         rinv_MultiTexCoordDefer2fARB(glCurrentGC, GL_TEXTURE0_ARB, 1, 1);
                         rinv_MultiTexCoordDefer1dARB(glCurrentGC, GL_TEXTURE1_ARB, 2.0);
                         _rinv_TexCoord3f(1, 2, 3);
                     },
                     words({0x30400001, f(2), 0x30300007, f(1), f(2), f(3)}), 0x0A},
        SequenceCase{"record_forms_send_nothing",
                     [] {
                         _inv_TexCoord2f(1, 2);
                         inv_MultiTexCoord3sARB(glCurrentGC, GL_TEXTURE0_ARB, 1, 2, 3);
                         // The temporary array lives until the end of the full expression, so its
                         // pointer is valid for the whole call.
                         inv_SecondaryColor3fv_RGB(glCurrentGC, std::array<GLfloat, 3>{1, 1, 1}.data());
                         inv_FogCoordf(glCurrentGC, 1.0f);
                     },
                     words({}), 0x0A}),
    immtest::ByName());

TEST_F(ImmediateTest, DeferringSettersRaiseTheirFlagsAndRenderFormsLeaveThem)
{
    // The deferred normal is stored and flagged but not sent. The render form after it sends its
    // own normal and leaves the flag at 1; the texture coordinate pair repeats this.
    _rinv_NormalDefer3f(0, 1, 0);
    _rinv_Normal3f(1, 0, 0);
    EXPECT_EQ(gc->current.normalPending, 1u);
    _rinv_TexCoordDefer1i(3);
    EXPECT_EQ(texWords(0)[1], 0u);
    _rinv_TexCoord3f(1, 2, 3);
    EXPECT_EQ(gc->current.texCoordPending, 1u);
    EXPECT_EQ(sent(), words({0x30100007, f(1), f(0), f(0), 0x30300007, f(1), f(2), f(3)}));
}

struct WordCase {
    const char* name;
    void (*call)(GLContext* gc);
    // Serves both checks: the packed word kept in the context and the one sent are the same.
    uint32_t word;
};

class SecondaryColor : public ImmediateTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(SecondaryColor, StoresAndSendsTheEightBitComponents)
{
    GetParam().call(gc);
    EXPECT_EQ(gc->current.secondaryColor, GetParam().word);
    EXPECT_EQ(sent(), words({0x228003FF, GetParam().word}));
}

// Components are packed as red, green, blue from bit 16 down. Bytes use 2c + 1 clamped at zero, so
// 0 gives 1 and -1 gives 0. Wider integers are cut to their top eight value bits without rounding:
// short 128 >> 7 is 1, int 1 << 23 gives 1, and unsigned 0x80FFFFFF gives 80. Floats are clamped
// and rounded, 0.5 * 255 = 127.5 becoming 80 hex.
INSTANTIATE_TEST_SUITE_P(
    Sim, SecondaryColor,
    ::testing::Values(
        WordCase{"b", [](GLContext* gc) { rinv_SecondaryColor3b_RGB(gc, 0, 127, -1); }, 0x0001FF00},
        WordCase{"f_clamped_ties_to_even", [](GLContext* gc) { rinv_SecondaryColor3f_RGB(gc, 0.5f, 1.5f, -0.0f); },
                 0x0080FF00},
        WordCase{"f_nan_patterns", [](GLContext* gc) {
                     // A NaN is clamped by its sign: the positive pattern gives FF and the
                     // negative one 00.
                     const GLfloat v[3] = {bits(kSignalNan), bits(0xffc00000), 0.25f};
                     rinv_SecondaryColor3fv_RGB(gc, v);
                 }, 0x00FF0040},
        WordCase{"us_high_bytes", [](GLContext* gc) { rinv_SecondaryColor3us_RGB(gc, 0x00FF, 0xFF00, 0xFFFF); },
                 0x0000FFFF},
        WordCase{"i_negative_is_zero",
                 [](GLContext* gc) {
                     const GLint v[3] = {-1, 2147483647, 1 << 23};
                     rinv_SecondaryColor3iv_RGB(gc, v);
                 },
                 0x0000FF01},
        WordCase{"s_negative_is_zero", [](GLContext* gc) { rinv_SecondaryColor3s_RGB(gc, -5, 32767, 128); },
                 0x0000FF01},
        WordCase{"ui_high_byte", [](GLContext* gc) { rinv_SecondaryColor3ui_RGB(gc, 0xFF000000u, 0x80FFFFFFu, 0); },
                 0x00FF8000},
        WordCase{"d_rounded_first", [](GLContext* gc) { rinv_SecondaryColor3d_RGB(gc, 1.0 / 255, 2.0, 0.5); },
                 0x0001FF80}),
    immtest::ByName());

// The fog word: f + 3120.0 in single precision, f in 4.12 fixed point in
// its low half.
struct FogCase {
    const char* name;
    uint32_t mode;
    float density, start, end;
    float z;
    uint32_t word;
};

class FogWord : public ImmediateTest, public ::testing::WithParamInterface<FogCase> {};

// Writes the fog fields directly, which sends nothing, so the stream compared afterwards holds
// only the fog coordinate packet.
void setFog(GLenum mode, float density, float start, float end)
{
    FogState& fog = glCurrentGC->fog;
    fog.fogMode = mode;
    fog.fogDensity = density;
    fog.fogStart = start;
    fog.fogEnd = end;
}

TEST_P(FogWord, SendsTheFactorOfTheCoordinate)
{
    const FogCase& c = GetParam();
    setFog(c.mode, c.density, c.start, c.end);
    rinv_FogCoordfv(gc, &c.z);
    EXPECT_EQ(sent(), words({0x22300001, c.word}));
    // Compared as bits because two of the coordinates are NaN, which would not equal itself as a
    // float.
    EXPECT_EQ(std::bit_cast<uint32_t>(gc->current.fogCoordinate), std::bit_cast<uint32_t>(c.z));
}

const float kNan = std::numeric_limits<float>::quiet_NaN();
// Since 3120.0 is 0x45430000, a factor of one adds 0x1000 and 0.75 adds 0xC00. The linear factor
// is not capped at one: (1 + 100) / 1 = 101 is limited to 0x7FD7, about 7.99. Exponential factors
// are the table's, not exact ones: e^-1 would be about 0x5E3, but the expected word has 0x5E6.
// Density 2 times 4 is 8, past the table's end, and gives zero.
INSTANTIATE_TEST_SUITE_P(
    Sim, FogWord,
    ::testing::Values(FogCase{"exp_beyond_the_table_is_zero", GL_EXP, 2.0f, 0, 1, 4.0f, 0x45430000},
                      FogCase{"linear_start_equals_end_is_one", GL_LINEAR, 1, 3.0f, 3.0f, 100.0f, 0x45431000},
                      FogCase{"linear_three_quarters", GL_LINEAR, 1, 0.0f, 10.0f, 2.5f, 0x45430C00},
                      FogCase{"linear_clamped", GL_LINEAR, 1, 0.0f, 1.0f, -100.0f, 0x45437FD7},
                      FogCase{"exp_entry_8", GL_EXP, 1.0f, 0, 1, 1.0f, 0x454305E6},
                      FogCase{"exp2_entry_32", GL_EXP2, 1.0f, 0, 1, 2.0f, 0x4543004B},
                      FogCase{"exp_negative_coordinate_is_no_fog", GL_EXP, 1.0f, 0, 1, -3.0f, 0x45431000},
                      FogCase{"exp_nan_is_no_fog", GL_EXP, 1.0f, 0, 1, kNan, 0x45431000},
                      FogCase{"linear_nan_is_no_fog", GL_LINEAR, 1, 0.0f, 10.0f, kNan, 0x45431000}),
    immtest::ByName());

TEST_F(ImmediateTest, FogDoubleIsRoundedForStorage)
{
    setFog(GL_EXP, 1.0f, 0, 1);
    // The render form sends the factor for 1.0, the same word as in the exp_entry_8 case. The
    // record form after it replaces the stored coordinate with 0.1 rounded to float and marks the
    // attributes, but adds no packet.
    rinv_FogCoordd(gc, 1.0);
    inv_FogCoorddv(gc, std::array<GLdouble, 1>{0.1}.data());
    EXPECT_EQ(std::bit_cast<uint32_t>(gc->current.fogCoordinate), 0x3dcccccdu);
    EXPECT_EQ(gc->attrib.attributeDirty, 1u);
    EXPECT_EQ(sent(), words({0x22300001, 0x454305E6}));
}

}  // namespace
