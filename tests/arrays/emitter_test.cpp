// The emitters of the 48 formats against a small reference written from
// the packet format: every key, every form, counts at the single-packet
// and chunk boundaries (the larger ones continue over locked buffers), on
// random data; and the block copy of every build against plain moves.
#include <gtest/gtest.h>

#include "emitter_reference.h"

#include "emitters/emit_frame.h"

namespace {

using arraytest::ArraysTest;
using arraytest::FormatData;
using arraytest::referenceWords;
using arraytest::runOf;
using arraytest::setFormatArrays;
using arraytest::randomBytes;
using immtest::f;

// One draw to check. The key packs the format: bit 0 means double positions, bits 1 and 2 the
// colour kind, bit 3 normals, bits 4 and 5 the number of texture float pairs.
struct EmitterCase {
    unsigned key;
    Form form;
    uint32_t count;
    GLenum mode;
};

// gtest needs unique names, and one key and form recurs with other counts and modes, so all four
// fields go in. The strings are indexed by the Form value and must keep its order.
std::string caseName(const ::testing::TestParamInfo<EmitterCase>& info)
{
    const EmitterCase& c = info.param;
    static const char* const forms[] = {"plain", "unroll", "native"};
    return std::string(kxFormatName("", c.key)) + "_" + forms[int(c.form)] + "_" + std::to_string(c.count) + "_m"
           + std::to_string(c.mode);
}

class DrawArrayEmitter : public ArraysTest, public ::testing::WithParamInterface<EmitterCase> {};

TEST_P(DrawArrayEmitter, WritesWhatTheReferenceDoes)
{
    const EmitterCase& c = GetParam();
    // The draw starts at element 1, so an emitter that ignored its first argument would fail; the
    // extra vertex makes room for that. Native reads one interleaved block, the other forms
    // separate padded arrays.
    FormatData d{{}, c.key, c.form == Form::Native, c.count + 1};
    setFormatArrays(gc, d, c.key * 1000 + c.count);
    computeStream();
    // The key also picks the emitter below, so a mismatch here would run one format's emitter over
    // another's data.
    ASSERT_EQ(formatKey(arrays()), c.key);
    const DrawArrayProc proc = c.form == Form::Unroll ? __glDrawArrayTable_unroll[c.key]
                               : c.form == Form::Native ? __glDrawArrayTable[kFormatCount + c.key]
                                                        : __glDrawArrayTable[c.key];
    proc(gc, arrays(), c.mode, 1, GLsizei(c.count));
    EXPECT_LT(gc->cmd.writePointer, gc->cmd.limit);
    EXPECT_EQ(gc->cmd.directAccessLocked, 0u);
    // The unrolled emitters write the per-vertex form just for modes flagged in this table; for
    // other modes their words must equal the ordinary packet.
    const bool perVertex = c.form == Form::Unroll && __modeNeeds_SWW_TP_POLYCLIP[c.mode];
    EXPECT_EQ(sent(), referenceWords(arrays(), c.key, c.mode, runOf(1, c.count), perVertex, c.mode == GL_LINE_LOOP));
    EXPECT_TRUE(kxsim::simErrors().empty()) << kxsim::simErrorText();
}

std::vector<EmitterCase> emitterCases()
{
    std::vector<EmitterCase> cases;
    for (unsigned key = 0; key < kFormatCount; ++key) {
        // Words per vertex. Positions take three even as doubles, since they are sent as floats.
        // Key 0x2E gives 3 + 4 + 4 + 3 = 14, so single is 1011 / 14 = 72 and 73 vertices is the
        // first count beyond it.
        const unsigned dw = 3 + ((key >> 4) & 3) * 2 + (((key >> 1) & 3) == 0 ? 0 : ((key >> 1) & 3) == 1 ? 1 : ((key >> 1) & 3) + 1)
                            + (key & 8 ? 3 : 0);
        const uint32_t single = 1011 / dw;            // the largest single packet
        const uint32_t unrolledSingle = 1011 / (dw + 4);
        for (uint32_t count : {1u, single, single + 1, 1000u})
            cases.push_back({key, Form::Plain, count, GL_POINTS});
        cases.push_back({key, Form::Plain, 7, GL_LINE_LOOP});
        for (uint32_t count : {unrolledSingle, unrolledSingle + 1})
            for (GLenum mode : {GL_POINTS, GL_LINE_STRIP})
                cases.push_back({key, Form::Unroll, count, mode});
        // A block copy fits just the formats whose memory order is the stream order: doubles need
        // converting, byte colours are repacked and four-float colours go out alpha first.
        if (!(key & 1) && (((key >> 1) & 3) == 0 || ((key >> 1) & 3) == 2))
            for (uint32_t count : {16u, 17u, single + 1, 1000u})
                cases.push_back({key, Form::Native, count, GL_POINTS});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sim, DrawArrayEmitter, ::testing::ValuesIn(emitterCases()), caseName);

TEST_F(ArraysTest, DrawArrayChunksAtTheirBoundaries)
{
    // V3F_C4UB, 1000 vertices: one header with the full count, chunks of
    // 253, 253, 253 and 241 vertices in four buffers.
    FormatData d{{}, 0x2, false, 1001};
    setFormatArrays(gc, d, 7);
    computeStream();
    const uint32_t before = fetched();
    __glDrawArrayTable[0x2](gc, arrays(), GL_POINTS, 0, 1000);
    _glUQSyncPoll(gc, nullptr);
    EXPECT_EQ(fetched() - before, 4u);
    const auto packets = kxsim::simPackets();
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets.back().header, 0xCC000000u | 1000);
    // One format word and 1000 vertices of four words make 4001, counted as one packet although
    // four buffers carry it.
    EXPECT_EQ(packets.back().count, 1 + 1000 * 4u);
}

// The block copy of every build writes what plain moves write, for every
// length (whole rounds, units and single dwords) and misalignment, and
// nothing past its block; the x87 works behind it (no MMX state left).
template <BlockCopy C, PrefetchHint H>
void expectCopyMatches()
{
    const auto src = randomBytes(4 * 200 + 8, 3);
    for (uint32_t n : {0u, 1u, 3u, 4u, 5u, 15u, 16u, 17u, 31u, 32u, 33u, 35u, 48u, 63u, 64u, 65u, 127u, 128u, 199u})
        for (uint32_t skew : {0u, 1u, 2u, 3u}) {
            // Both vectors start as 0xA5, and at least nine bytes stay behind the block even at
            // skew 3, so a stray store before or after it shows when the whole vectors are
            // compared.
            std::vector<uint8_t> got(4 * (n + 2) + 4, 0xA5), want(got);
            const uint32_t* s = reinterpret_cast<const uint32_t*>(src.data() + skew);
            copyBlock<C, H>(reinterpret_cast<uint32_t*>(got.data() + skew), s, n);
            std::memcpy(want.data() + skew, s, 4 * n);
            ASSERT_EQ(got, want) << "n " << n << " skew " << skew;
            // volatile keeps the product from being folded at compile time. MMX registers share
            // the x87 stack, so MMX state left behind could spoil this result.
            volatile long double third = 1.5L;
            ASSERT_EQ(third * 3, 4.5L) << "n " << n;
        }
}

TEST(BlockCopy, EveryBuildsCopyEqualsPlainMoves)
{
    expectCopyMatches<BlockCopy::Integer, PrefetchHint::NoHint>();
    expectCopyMatches<BlockCopy::Sse, PrefetchHint::NonTemporal>();
    expectCopyMatches<BlockCopy::Sse, PrefetchHint::NoHint>();
    expectCopyMatches<BlockCopy::Mmx, PrefetchHint::NoHint>();
}

struct NameCase {
    EmitterTable table;
    unsigned slot;
    const char* name;
};

TEST(EmitterNames, SpellTheKey)
{
    using enum EmitterTable;
    // 0x1A is 01 1010 in binary: one texture pair, colour kind 1, normals, float positions. From
    // kFormatCount on, a format without a native emitter gets the plain name, or NoOp when its
    // positions are doubles.
    const NameCase cases[] = {
        {DrawArray, 0x1A, "_glDrawArray_V3F_T2F0_C4UB_N3F"},
        {DrawArrayUnroll, 0x5, "_glDrawArray_V3D_C3F_unroll"},
        {DrawArray, kFormatCount + 0x2C, "_glDrawArrayNative_V3F_T4F0_C3F_N3F"},
        {DrawArray, kFormatCount + 0x2, "_glDrawArray_V3F_C4UB"},
        {DrawArray, kFormatCount + 0x3, "_glDrawArray_NoOp"},
        {DrawElements, 0x2E, "_glDrawElements_V3F_T4F0_C4F_N3F"},
        {DrawElementsUnroll, 0x0, "_glDrawElements_V3F_unroll"},
        {MultiDrawArray, 0x1, "_glMultiDrawArray_V3D"},
        {MultiDrawArray, kFormatCount + 0x2, "_glMultiDrawArrayNative_V3F_C4UB"},
        {MultiDrawArray, kFormatCount + 0x2A, "_glMultiDrawArrayNative_V3F_T4F0_C4UB_N3F"},
        {MultiDrawArray, kFormatCount + 0x26, "_glMultiDrawArray_V3F_T4F0_C4F"},
        {MultiDrawArray, kFormatCount + 0x1F, "_glMultiDrawArray_NoOp"},
        {MultiDrawArrayUnroll, 0x20, "_glMultiDrawArray_V3F_T4F0_unroll"},
        {MultiDrawElements, 0x1D, "_glMultiDrawElements_V3D_T2F0_C3F_N3F"},
        {MultiDrawElementsUnroll, 0x0F, "_glMultiDrawElements_V3D_C4F_N3F_unroll"},
    };
    for (const NameCase& c : cases)
        EXPECT_STREQ(kxEmitterMemberName(c.table, c.slot), c.name) << c.slot;
    EXPECT_EQ(kxEmitterMemberName(MultiDrawElements, kFormatCount), nullptr);
}

}  // namespace
