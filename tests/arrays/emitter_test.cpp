// The emitters of the 48 formats against a small reference written from
// the packet format: every key, every form, counts at the single-packet
// and chunk boundaries (the larger ones continue over locked buffers), on
// random data; and the block copy of every build against plain moves.
#include <gtest/gtest.h>

#include "arrays_fixture.h"

#include "emitters/emit_frame.h"

namespace {

using arraytest::ArraysTest;
using arraytest::randomBytes;
using immtest::f;

// The arrays of one format in separate blocks with padded strides, or
// interleaved in stream order for the block copy.
struct FormatData {
    std::vector<uint8_t> bytes;
    unsigned key;
    bool interleaved;
    uint32_t count;

    int tex() const { return ((key >> 4) & 3) * 2; }
    int color() const { return (key >> 1) & 3; }
    bool normal() const { return key & 8; }
    bool v3d() const { return key & 1; }
};

// Sets the context's arrays for the format over data of count vertices
// (each array with 4 spare bytes per element unless interleaved).
void setFormatArrays(GLContext* gc, FormatData& d, uint32_t seed)
{
    const int t = d.tex(), c = d.color();
    const int vb = d.v3d() ? 24 : 12, tb = 4 * t, cb = c == 1 ? 4 : c == 2 ? 12 : c == 3 ? 16 : 0, nb = d.normal() ? 12 : 0;
    const int pad = d.interleaved ? 0 : 4;
    const int vertexBytes = vb + tb + cb + nb;
    const size_t n = size_t(d.count) + 1;
    // Separate arrays lie one after the other, each element padded.
    const size_t offsets[4] = {0, n * size_t(vb + pad), n * size_t(vb + tb + 2 * pad), n * size_t(vb + tb + cb + 3 * pad)};
    d.bytes = randomBytes(d.interleaved ? n * size_t(vertexBytes) : offsets[3] + n * size_t(nb + pad), seed);
    uint8_t* base = d.bytes.data();
    if (d.v3d()) {
        std::mt19937 rng(seed);
        for (size_t i = 0; i < n * 3; ++i) {
            double v = double(int32_t(rng())) / 65536.0;
            std::memcpy(base + (i / 3) * size_t(vb + pad) + (i % 3) * 8, &v, 8);
        }
    }
    auto at = [&](int offsetInterleaved, int block) {
        return d.interleaved ? base + offsetInterleaved : base + offsets[block];
    };
    const GLsizei stride = d.interleaved ? vertexBytes : 0;
    rinv_VertexPointer(gc, 3, d.v3d() ? GL_DOUBLE : GL_FLOAT, d.interleaved ? stride : vb + pad, at(0, 0));
    rinv_EnableClientState(gc, GL_VERTEX_ARRAY);
    if (t) {
        rinv_TexCoordPointer(gc, t, GL_FLOAT, d.interleaved ? stride : tb + pad, at(vb, 1));
        rinv_EnableClientState(gc, GL_TEXTURE_COORD_ARRAY);
    }
    if (c) {
        rinv_ColorPointer(gc, c == 1 ? 4 : c == 2 ? 3 : 4, c == 1 ? GL_UNSIGNED_BYTE : GL_FLOAT,
                          d.interleaved ? stride : cb + pad, at(vb + tb, 2));
        rinv_EnableClientState(gc, GL_COLOR_ARRAY);
    }
    if (d.normal()) {
        rinv_NormalPointer(gc, GL_FLOAT, d.interleaved ? stride : nb + pad, at(vb + tb + cb, 3));
        rinv_EnableClientState(gc, GL_NORMAL_ARRAY);
    }
}

uint32_t wordAt(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// The reference: what the packet format says a draw of these arrays is.
std::vector<uint32_t> referenceWords(const VertexArrayState* a, unsigned key, GLenum mode, uint32_t first,
                                     uint32_t count, bool perVertex, bool marker)
{
    std::vector<uint32_t> out;
    const ClientArray* c = a->clientArrays;
    auto element = [&](int which, uint32_t e) { return static_cast<const uint8_t*>(c[which].pointer) + e * c[which].stride; };
    if (perVertex)
        out = {0x22000001, 0xCC0 + mode};
    else
        out = {0xCC000000 + (mode == 0 ? 0 : 0x10000 + mode * 0x100000) + count, a->vertexStreamFormat};
    uint32_t mask = 0x7 | (((key >> 4) & 3) == 1 ? 0x60 : ((key >> 4) & 3) == 2 ? 0x1E0 : 0);
    const int col = (key >> 1) & 3;
    mask |= col == 1 ? 0x400 : col == 2 ? 0x1C00 : col == 3 ? 0x1E00 : 0;
    mask |= key & 8 ? 0xE000 : 0;
    for (uint32_t i = first; i < first + count; ++i) {
        if (perVertex) {
            out.push_back(0xEF600000);
            out.push_back(0);
            out.push_back(0x30000000 | mask);
        }
        for (int k = 0; k < 3; ++k) {
            if (key & 1) {
                double v;
                std::memcpy(&v, element(kVertexArray, i) + 8 * k, 8);
                out.push_back(f(float(v)));
            } else {
                out.push_back(wordAt(element(kVertexArray, i) + 4 * k));
            }
        }
        for (unsigned k = 0; k < ((key >> 4) & 3) * 2; ++k)
            out.push_back(wordAt(element(kTexCoordArray0, i) + 4 * k));
        const uint8_t* e = col ? element(kColorArray, i) : nullptr;
        if (col == 1)
            out.push_back(uint32_t(e[3]) << 24 | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2]);
        if (col == 3)
            out.push_back(wordAt(e + 12));
        for (int k = 0; col >= 2 && k < 3; ++k)
            out.push_back(wordAt(e + 4 * k));
        for (int k = 0; (key & 8) && k < 3; ++k)
            out.push_back(wordAt(element(kNormalArray, i) + 4 * k));
    }
    if (perVertex) {
        out.push_back(0x22200001);
        out.push_back(0);
    } else if (marker) {
        out.push_back(0x2EC00000);
        out.push_back(0);
    }
    return out;
}

struct EmitterCase {
    unsigned key;
    Form form;
    uint32_t count;
    GLenum mode;
};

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
    FormatData d{{}, c.key, c.form == Form::Native, c.count + 1};
    setFormatArrays(gc, d, c.key * 1000 + c.count);
    computeStream();
    ASSERT_EQ(formatKey(arrays()), c.key);
    const DrawArrayProc proc = c.form == Form::Unroll ? __glDrawArrayTable_unroll[c.key]
                               : c.form == Form::Native ? __glDrawArrayTable[kFormatCount + c.key]
                                                        : __glDrawArrayTable[c.key];
    proc(gc, arrays(), c.mode, 1, GLsizei(c.count));
    EXPECT_LT(gc->cmd.writePointer, gc->cmd.limit);
    EXPECT_EQ(gc->cmd.directAccessLocked, 0u);
    const bool perVertex = c.form == Form::Unroll && __modeNeeds_SWW_TP_POLYCLIP[c.mode];
    EXPECT_EQ(sent(), referenceWords(arrays(), c.key, c.mode, 1, c.count, perVertex, c.mode == GL_LINE_LOOP));
    EXPECT_TRUE(kxsim::simErrors().empty()) << kxsim::simErrorText();
}

std::vector<EmitterCase> emitterCases()
{
    std::vector<EmitterCase> cases;
    for (unsigned key = 0; key < kFormatCount; ++key) {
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
    EXPECT_EQ(packets.back().count, 1 + 1000 * 4u);
}

// The block copy of every build writes what plain moves write, for every
// length (whole rounds, units and single dwords) and misalignment, and
// nothing past its block.
template <BlockCopy C, PrefetchHint H>
void expectCopyMatches()
{
    const auto src = randomBytes(4 * 200 + 8, 3);
    for (uint32_t n : {0u, 1u, 3u, 4u, 5u, 15u, 16u, 17u, 35u, 63u, 64u, 65u, 199u})
        for (uint32_t skew : {0u, 1u, 2u, 3u}) {
            std::vector<uint8_t> got(4 * (n + 2) + 4, 0xA5), want(got);
            const uint32_t* s = reinterpret_cast<const uint32_t*>(src.data() + skew);
            copyBlock<C, H>(reinterpret_cast<uint32_t*>(got.data() + skew), s, n);
            std::memcpy(want.data() + skew, s, 4 * n);
            ASSERT_EQ(got, want) << "n " << n << " skew " << skew;
        }
}

TEST(BlockCopy, EveryBuildsCopyEqualsPlainMoves)
{
    expectCopyMatches<BlockCopy::Integer, PrefetchHint::NoHint>();
    expectCopyMatches<BlockCopy::Sse, PrefetchHint::NonTemporal>();
    expectCopyMatches<BlockCopy::Sse, PrefetchHint::NoHint>();
    expectCopyMatches<BlockCopy::Mmx, PrefetchHint::NoHint>();
}

TEST(EmitterNames, SpellTheKey)
{
    EXPECT_STREQ(kxDrawArrayMemberName(0x1A, false), "_glDrawArray_V3F_T2F0_C4UB_N3F");
    EXPECT_STREQ(kxDrawArrayMemberName(0x5, true), "_glDrawArray_V3D_C3F_unroll");
    EXPECT_STREQ(kxDrawArrayMemberName(kFormatCount + 0x2C, false), "_glDrawArrayNative_V3F_T4F0_C3F_N3F");
    EXPECT_STREQ(kxDrawArrayMemberName(kFormatCount + 0x2, false), "_glDrawArray_V3F_C4UB");
    EXPECT_STREQ(kxDrawArrayMemberName(kFormatCount + 0x3, false), "_glDrawArray_NoOp");
}

}  // namespace
