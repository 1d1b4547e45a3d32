// The DrawElements and multi-draw emitters of the 48 formats against the
// reference of the packet format: batches that fit a buffer and batches
// that continue over locked buffers, bad modes and empty counts among the
// primitives, pointer lists, the normal cull, the pending colour, the
// buffer fills of the first-chunk rule, indices read at their width at the
// end of readable memory, and the adapter's vertex log of a batch against
// the same primitives drawn one by one.
#include <gtest/gtest.h>

#include "emitter_reference.h"

#include "emitters/emit_frame.h"
#include "emitters/tables.h"

#include <functional>
#include <utility>

#include <sys/mman.h>

namespace {

using namespace arraytest;

// The families under test: single DrawElements, then the multi-draws.
enum class Family : uint8_t {
    Elements,
    ElementsUnroll,
    Arrays,
    ArraysUnroll,
    ArraysNative,
    MultiElements,
    MultiElementsUnroll,
};
constexpr const char* kFamilyNames[] = {"DE", "DEunroll", "MDA", "MDAunroll", "MDAnative", "MDE", "MDEunroll"};

bool unrolled(Family f) { return f == Family::ElementsUnroll || f == Family::ArraysUnroll || f == Family::MultiElementsUnroll; }
bool indexed(Family f) { return f == Family::Elements || f == Family::ElementsUnroll || f == Family::MultiElements || f == Family::MultiElementsUnroll; }
bool single(Family f) { return f == Family::Elements || f == Family::ElementsUnroll; }

unsigned indexBytes(GLenum type) { return type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 4; }

// One primitive of a batch; `elements` are its vertices' element numbers
// (a run from first for the arrays forms, a list of indices otherwise).
struct Prim {
    GLenum mode;
    int32_t first;
    int32_t count;
};

// Index lists of the width of the draw, kept for the batch's duration.
struct IndexLists {
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<const void*> pointers;
    std::vector<std::vector<uint32_t>> elements;
};

// Pseudo-random indices below `elementCount` for every primitive.
IndexLists makeIndices(const std::vector<Prim>& prims, GLenum type, uint32_t elementCount, uint32_t seed)
{
    std::mt19937 rng(seed);
    const unsigned width = indexBytes(type);
    IndexLists l;
    for (const Prim& p : prims) {
        const uint32_t n = p.count > 0 ? uint32_t(p.count) : 0;
        std::vector<uint32_t> e(n);
        std::vector<uint8_t> b(n * width + 1);
        for (uint32_t k = 0; k < n; ++k) {
            e[k] = rng() % std::min(elementCount, width == 1 ? 256u : elementCount);
            std::memcpy(b.data() + k * width, &e[k], width);
        }
        l.elements.push_back(std::move(e));
        l.bytes.push_back(std::move(b));
    }
    for (const auto& b : l.bytes)
        l.pointers.push_back(b.data());
    return l;
}

// Runs a batch through a member of the family, straight from its table
// (multi forms) or one call per drawable primitive (single forms).
// native: the native proc to use instead of the table's.
void runBatch(GLContext* gc, VertexArrayState* va, unsigned key, Family family, GLenum type,
              const std::vector<Prim>& prims, const IndexLists& lists, MultiDrawArrayProc native = nullptr)
{
    std::vector<GLenum> modes;
    std::vector<GLint> firsts;
    std::vector<GLsizei> counts;
    for (const Prim& p : prims) {
        modes.push_back(p.mode);
        firsts.push_back(p.first);
        counts.push_back(p.count);
    }
    const GLsizei n = GLsizei(prims.size());
    switch (family) {
    case Family::Elements:
    case Family::ElementsUnroll: {
        const auto& table = family == Family::Elements ? __glDrawElementsTable : __glDrawElementsTable_unroll;
        for (size_t i = 0; i < prims.size(); ++i)
            if (prims[i].mode <= GL_POLYGON && prims[i].count > 0)
                table[key](gc, va, prims[i].mode, prims[i].count, type, lists.pointers[i]);
        return;
    }
    case Family::Arrays: return __glMultiDrawArrayTable[key](gc, va, modes.data(), firsts.data(), counts.data(), n, 4);
    case Family::ArraysUnroll:
        return __glMultiDrawArrayTable_unroll[key](gc, va, modes.data(), firsts.data(), counts.data(), n, 4);
    case Family::ArraysNative:
        return (native ? native : __glMultiDrawArrayTable[kFormatCount + key])(gc, va, modes.data(), firsts.data(),
                                                                             counts.data(), n, 4);
    case Family::MultiElements:
        return __glMultiDrawElementsTable[key](gc, va, modes.data(), counts.data(), type, lists.pointers.data(), n, 4);
    case Family::MultiElementsUnroll:
        return __glMultiDrawElementsTable_unroll[key](gc, va, modes.data(), counts.data(), type, lists.pointers.data(),
                                                      n, 4);
    }
}

// What the reference says the batch is: the drawable primitives' packets
// back to back (primitive i's arrays at element i of pointer lists).
std::vector<uint32_t> expectedWords(const GLContext* gc, const VertexArrayState* va, unsigned key, Family family,
                                    const std::vector<Prim>& prims, const IndexLists& lists)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < prims.size(); ++i) {
        const Prim& p = prims[i];
        if (p.mode > GL_POLYGON || p.count <= 0)
            continue;
        const bool perVertex = unrolled(family) && __modeNeeds_SWW_TP_POLYCLIP[p.mode];
        const bool marker = !perVertex && closingMarkerDue(gc, p.mode);
        const auto words = referenceWords(va, key, p.mode, indexed(family) ? lists.elements[i] : runOf(p.first, p.count),
                                          perVertex, marker, int(i));
        out.insert(out.end(), words.begin(), words.end());
    }
    return out;
}

// A batch that fits a buffer, with a bad mode and empty counts among its
// primitives, and one that continues over locked buffers (a primitive
// ending a buffer, a closing marker at a buffer's end, quads closed in a
// non-fill polygon mode).
const std::vector<Prim> kWholeBatch = {{GL_TRIANGLES, 0, 3},  {12, 2, 3},         {GL_LINE_LOOP, 5, 4},
                                       {GL_TRIANGLES, 9, 0},  {GL_POLYGON, 11, 5}, {GL_LINE_STRIP, 20, -2},
                                       {GL_QUADS, 1, 4},      {GL_LINES, 30, 2}};
const std::vector<Prim> kContinuedBatch = {{GL_TRIANGLE_STRIP, 0, 400}, {GL_TRIANGLE_FAN, 400, 7}, {0xFFFFFFFF, 0, 5},
                                           {GL_POINTS, 0, 0},           {GL_LINE_LOOP, 410, 337},  {GL_LINES, 750, 6},
                                           {GL_QUADS, 760, 8},          {GL_POLYGON, 3, 90}};
constexpr uint32_t kElements = 800;

struct FamilyCase {
    unsigned key;
    Family family;
    GLenum type;
    int copy;  // native family: index into kNativeProcs, -1 the build's table
};

// The block copy of every build's kind for the 18 formats that take one.
template <unsigned K, BlockCopy C, PrefetchHint H>
constexpr MultiDrawArrayProc nativeOrNone()
{
    if constexpr (Fmt<K>::multiNative)
        return multiDrawArraysMember<K, Form::Native, PrefetchHint::NoHint, C, H>;
    else
        return nullptr;
}
template <BlockCopy C, PrefetchHint H, size_t... K>
constexpr std::array<MultiDrawArrayProc, kFormatCount> nativeProcs(std::index_sequence<K...>)
{
    return {nativeOrNone<K, C, H>()...};
}
const std::array<MultiDrawArrayProc, kFormatCount> kNativeProcs[] = {
    nativeProcs<BlockCopy::Integer, PrefetchHint::NoHint>(std::make_index_sequence<kFormatCount>()),
    nativeProcs<BlockCopy::Sse, PrefetchHint::NonTemporal>(std::make_index_sequence<kFormatCount>()),
    nativeProcs<BlockCopy::Sse, PrefetchHint::NoHint>(std::make_index_sequence<kFormatCount>()),
    nativeProcs<BlockCopy::Mmx, PrefetchHint::NoHint>(std::make_index_sequence<kFormatCount>()),
};
constexpr const char* kCopyNames[] = {"integer", "ssePrefetch", "sse", "mmx"};

std::string familyCaseName(const ::testing::TestParamInfo<FamilyCase>& info)
{
    const FamilyCase& c = info.param;
    std::string name = kxFormatName("", c.key) + "_" + kFamilyNames[int(c.family)];
    if (indexed(c.family))
        name += "_u" + std::to_string(8 * indexBytes(c.type));
    if (c.copy >= 0)
        name += std::string("_") + kCopyNames[c.copy];
    return name;
}

class FamilyEmitter : public ArraysTest, public ::testing::WithParamInterface<FamilyCase> {
protected:
    void expectBatch(const std::vector<Prim>& prims, uint32_t seed, GLenum errorAfter)
    {
        const FamilyCase& c = GetParam();
        const IndexLists lists = makeIndices(prims, c.type, kElements, seed);
        const GLenum pending = gc->bind.error;
        _glUQSyncPoll(gc, nullptr);
        kxsim::simClear();
        runBatch(gc, arrays(), c.key, c.family, c.type, prims, lists,
                 c.copy >= 0 ? kNativeProcs[c.copy][c.key] : nullptr);
        EXPECT_LT(gc->cmd.writePointer, gc->cmd.limit);
        EXPECT_EQ(gc->cmd.directAccessLocked, 0u);
        EXPECT_EQ(sent(), expectedWords(gc, arrays(), c.key, c.family, prims, lists));
        EXPECT_EQ(gc->bind.error, single(c.family) ? pending : errorAfter);
        EXPECT_TRUE(kxsim::simErrors().empty()) << kxsim::simErrorText();
    }
};

TEST_P(FamilyEmitter, WritesWhatTheReferenceDoes)
{
    const FamilyCase& c = GetParam();
    FormatData d{{}, c.key, c.family == Family::ArraysNative, kElements};
    setFormatArrays(gc, d, c.key * 31 + uint32_t(c.family));
    computeStream();
    ASSERT_EQ(formatKey(arrays()), c.key);
    expectBatch(kWholeBatch, 1, GL_INVALID_ENUM);
    // A later bad mode keeps the error already pending.
    gc->bind.error = GL_INVALID_VALUE;
    gc->raster.polygonModeNotFill = 1;
    expectBatch(kContinuedBatch, 2, GL_INVALID_VALUE);
}

std::vector<FamilyCase> familyCases()
{
    constexpr GLenum types[] = {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT};
    std::vector<FamilyCase> cases;
    for (unsigned key = 0; key < kFormatCount; ++key) {
        if (((key >> 4) & 3) == 3)
            continue;
        for (Family f : {Family::Elements, Family::ElementsUnroll, Family::MultiElements, Family::MultiElementsUnroll})
            cases.push_back({key, f, types[(key + unsigned(f)) % 3], -1});
        for (Family f : {Family::Arrays, Family::ArraysUnroll})
            cases.push_back({key, f, GL_UNSIGNED_INT, -1});
        if (!(key & 1) && ((key >> 1) & 3) != 3)
            for (int copy = -1; copy < int(std::size(kNativeProcs)); ++copy)
                cases.push_back({key, Family::ArraysNative, GL_UNSIGNED_INT, copy});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sim, FamilyEmitter, ::testing::ValuesIn(familyCases()), familyCaseName);

// --- pointer lists -----------------------------------------------------------

// Primitive i draws from element i of each array's pointer list: five
// primitives, two of them skipped for their counts and one for its mode.
class PointerLists : public ArraysTest, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(PointerLists, PrimitiveIDrawsFromListElementI)
{
    const FamilyCase& c = GetParam();
    FormatData d{{}, c.key, c.family == Family::ArraysNative, 120};
    setFormatArrays(gc, d, 5);
    // Each list element lies 20 elements further into the data.
    const int which[] = {kVertexArray, kTexCoordArray0, kColorArray, kNormalArray};
    std::vector<const void*> lists[4];
    for (int a = 0; a < 4; ++a) {
        const ClientArray& r = arrays()->clientArrays[which[a]];
        for (int p = 0; p < 5; ++p)
            lists[a].push_back(static_cast<const uint8_t*>(r.pointer) + p * 20 * r.stride);
    }
    const ClientArray* r = arrays()->clientArrays;
    const GLint ls = GLint(sizeof(void*));
    rinv_VertexPointerListIBM(gc, 3, r[kVertexArray].type, r[kVertexArray].stride, lists[0].data(), ls);
    if (d.tex())
        rinv_TexCoordPointerListIBM(gc, d.tex(), GL_FLOAT, r[kTexCoordArray0].stride, lists[1].data(), ls);
    if (d.color())
        rinv_ColorPointerListIBM(gc, r[kColorArray].size, r[kColorArray].type, r[kColorArray].stride, lists[2].data(), ls);
    if (d.normal())
        rinv_NormalPointerListIBM(gc, GL_FLOAT, r[kNormalArray].stride, lists[3].data(), ls);
    computeStream();
    ASSERT_EQ(formatKey(arrays()), c.key);
    const std::vector<Prim> prims = {{GL_TRIANGLES, 0, 3}, {12, 1, 3}, {GL_TRIANGLES, 2, 0}, {GL_TRIANGLES, 3, -2},
                                     {GL_TRIANGLES, 4, 3}};
    const IndexLists indices = makeIndices(prims, c.type, 20, 9);
    runBatch(gc, arrays(), c.key, c.family, c.type, prims, indices);
    EXPECT_EQ(sent(), expectedWords(gc, arrays(), c.key, c.family, prims, indices));
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_ENUM));
    // The records keep their lists: the cursors were the emitter's own.
    EXPECT_EQ(arrays()->clientArrays[kVertexArray].pointerList, lists[0].data());
}

INSTANTIATE_TEST_SUITE_P(Sim, PointerLists,
                         ::testing::Values(FamilyCase{0x1A, Family::Arrays, GL_UNSIGNED_INT, -1},
                                           FamilyCase{0x1B, Family::ArraysUnroll, GL_UNSIGNED_INT, -1},
                                           FamilyCase{0x00, Family::ArraysNative, GL_UNSIGNED_INT, -1},
                                           FamilyCase{0x2E, Family::MultiElements, GL_UNSIGNED_SHORT, -1},
                                           FamilyCase{0x0D, Family::MultiElementsUnroll, GL_UNSIGNED_BYTE, -1}),
                         familyCaseName);

// --- batch rules -------------------------------------------------------------

// Batches that write nothing at all: no primitive, or no positive count
// (no error for a bad mode and no pending colour sent then).
struct EmptyCase {
    const char* name;
    std::vector<GLenum> modes;
    std::vector<GLsizei> counts;
    GLsizei primcount;
};

class EmptyBatch : public ArraysTest, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyBatch, WritesAndRecordsNothing)
{
    const EmptyCase& c = GetParam();
    FormatData d{{}, 0x00, false, 16};
    setFormatArrays(gc, d, 3);
    computeStream();
    gc->current.colorTag = kColorKindRgba | colorChanged;
    std::vector<GLint> firsts(c.modes.size(), 0);
    std::vector<const void*> indices(c.modes.size(), d.bytes.data());
    const uint32_t* before = gc->cmd.writePointer;
    __glMultiDrawArrayTable[0](gc, arrays(), c.modes.data(), firsts.data(), c.counts.data(), c.primcount, 4);
    __glMultiDrawArrayTable_unroll[0](gc, arrays(), c.modes.data(), firsts.data(), c.counts.data(), c.primcount, 4);
    __glMultiDrawElementsTable[0](gc, arrays(), c.modes.data(), c.counts.data(), GL_UNSIGNED_SHORT, indices.data(),
                                  c.primcount, 4);
    __glMultiDrawElementsTable_unroll[0](gc, arrays(), c.modes.data(), c.counts.data(), GL_UNSIGNED_BYTE,
                                         indices.data(), c.primcount, 4);
    EXPECT_EQ(gc->cmd.writePointer, before);
    EXPECT_EQ(gc->bind.error, GLenum(0));
    EXPECT_EQ(gc->current.colorTag, kColorKindRgba | colorChanged);
}

INSTANTIATE_TEST_SUITE_P(Sim, EmptyBatch,
                         ::testing::Values(EmptyCase{"NoPrimitive", {GL_TRIANGLES}, {3}, 0},
                                           EmptyCase{"NegativePrimcount", {GL_TRIANGLES}, {3}, -1},
                                           EmptyCase{"NoPositiveCount", {GL_TRIANGLES, 12, GL_TRIANGLES}, {0, -1, 0}, 3}),
                         immtest::ByName{});

// modeStride 0 draws every primitive in the first mode.
TEST_F(ArraysTest, ModeStrideZeroRepeatsTheFirstMode)
{
    FormatData d{{}, 0x02, false, 16};
    setFormatArrays(gc, d, 4);
    computeStream();
    const GLenum modes[] = {GL_LINE_LOOP, 12};
    const GLint firsts[] = {0, 4};
    const GLsizei counts[] = {3, 5};
    __glMultiDrawArrayTable[0x02](gc, arrays(), modes, firsts, counts, 2, 0);
    auto want = referenceWords(arrays(), 0x02, GL_LINE_LOOP, runOf(0, 3), false, true);
    const auto second = referenceWords(arrays(), 0x02, GL_LINE_LOOP, runOf(4, 5), false, true);
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(sent(), want);
    EXPECT_EQ(gc->bind.error, GLenum(0));
}

// DrawElements of no indices (the per-primitive render path's empty
// primitive) sends a stream packet of count 0, which the adapter takes
// without drawing; a negative count sends nothing.
TEST_F(ArraysTest, DrawElementsOfNoIndicesSendsAnEmptyStream)
{
    FormatData d{{}, 0x04, false, 4};
    setFormatArrays(gc, d, 2);
    computeStream();
    const uint16_t index = 0;
    for (const DrawElementsProc proc : {__glDrawElementsTable[0x04], __glDrawElementsTable_unroll[0x04]}) {
        proc(gc, arrays(), GL_TRIANGLES, -1, GL_UNSIGNED_SHORT, &index);
        proc(gc, arrays(), GL_TRIANGLES, 0, GL_UNSIGNED_SHORT, &index);
    }
    const uint32_t empty[] = {0xCC410000, arrays()->vertexStreamFormat};
    EXPECT_EQ(sent(), std::vector<uint32_t>({empty[0], empty[1], empty[0], empty[1]}));
    EXPECT_EQ(kxsim::simCounters().vertices, 0u);
    EXPECT_TRUE(kxsim::simErrors().empty()) << kxsim::simErrorText();
}

// The pending colour of a colour-less format goes once, in front of the
// whole batch; in the unrolled forms too when the first primitive goes
// vertex by vertex.  Packed: clamped, a tie (0.5 x 255) rounded to even,
// and 0x3B008081 x 255, just above one half, rounded once from the exact
// product to 1 (a product rounded to single precision first gives 0).
TEST_F(ArraysTest, PendingColourGoesOncePerBatch)
{
    FormatData d{{}, 0x10, false, 16};
    setFormatArrays(gc, d, 6);
    computeStream();
    const GLenum modes[] = {GL_LINE_STRIP, GL_TRIANGLES};
    const GLint firsts[] = {0, 4};
    const GLsizei counts[] = {3, 3};
    struct Packing {
        uint32_t rgb[3];
        uint32_t word;
    };
    const Packing packings[] = {{{0x3FC00000u, 0xBE800000u, 0x3F000000u}, 0xFFFF0080u},
                                {{0x3B008081u, 0x00000000u, 0x3F800000u}, 0xFF0100FFu}};
    for (const Packing& p : packings)
        for (const MultiDrawArrayProc proc : {__glMultiDrawArrayTable[0x10], __glMultiDrawArrayTable_unroll[0x10]}) {
            std::memcpy(gc->current.color, p.rgb, sizeof p.rgb);
            gc->current.color[3] = 1.0f;
            gc->current.colorTag = kColorKindRgb | colorChanged;
            proc(gc, arrays(), modes, firsts, counts, 2, 4);
            const auto words = sent();
            ASSERT_GE(words.size(), 3u);
            EXPECT_EQ(words[0], kCurrentColorHeader);
            EXPECT_EQ(words[1], p.word) << std::hex << p.rgb[0];
            EXPECT_NE(words[2], kCurrentColorHeader);
            EXPECT_EQ(gc->current.colorTag, kColorKindRgb);
            kxsim::simClear();
        }
}

// GL_CULL_VERTEX_IBM culls primitive by primitive, each with its own
// normals; the batch's other primitives still go.
class CulledPrimitive : public ArraysTest, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(CulledPrimitive, LeavesOnlyItsOwnPacketOut)
{
    const FamilyCase& c = GetParam();
    FormatData d{{}, c.key, c.family == Family::ArraysNative, 12};
    setFormatArrays(gc, d, 8);
    computeStream();
    // Elements 0-3 face the viewer, 4-7 away, 8-11 the viewer again.
    const ClientArray& n = arrays()->clientArrays[kNormalArray];
    for (uint32_t e = 0; e < 12; ++e) {
        const float normal[3] = {0.0f, 0.0f, e >= 4 && e < 8 ? -1.0f : 1.0f};
        std::memcpy(const_cast<uint8_t*>(static_cast<const uint8_t*>(n.pointer)) + e * n.stride, normal, 12);
    }
    gc->enable.clipEnables |= kClipCullVertex;
    gc->raster.cullFaceMode = GL_BACK;
    gc->transform.viewDirection[0] = gc->transform.viewDirection[1] = 0.0f;
    gc->transform.viewDirection[2] = 1.0f;
    const std::vector<Prim> prims = {{GL_TRIANGLES, 0, 3}, {GL_TRIANGLES, 4, 3}, {GL_TRIANGLES, 8, 3}};
    IndexLists lists = makeIndices(prims, c.type, 12, 1);
    for (size_t i = 0; i < prims.size(); ++i)
        for (uint32_t k = 0; k < 3; ++k) {
            lists.elements[i][k] = uint32_t(prims[i].first) + k;
            std::memcpy(lists.bytes[i].data() + k * indexBytes(c.type), &lists.elements[i][k], indexBytes(c.type));
        }
    runBatch(gc, arrays(), c.key, c.family, c.type, prims, lists);
    const std::vector<Prim> drawn = {prims[0], {12, 4, 3}, prims[2]};
    EXPECT_EQ(sent(), expectedWords(gc, arrays(), c.key, c.family, drawn, lists));
}

INSTANTIATE_TEST_SUITE_P(Sim, CulledPrimitive,
                         ::testing::Values(FamilyCase{0x08, Family::Arrays, GL_UNSIGNED_INT, -1},
                                           FamilyCase{0x0A, Family::ArraysNative, GL_UNSIGNED_INT, -1},
                                           FamilyCase{0x19, Family::ArraysUnroll, GL_UNSIGNED_INT, -1},
                                           FamilyCase{0x2C, Family::MultiElements, GL_UNSIGNED_BYTE, -1},
                                           FamilyCase{0x0F, Family::MultiElementsUnroll, GL_UNSIGNED_SHORT, -1}),
                         familyCaseName);

// --- buffer fills of the locked continuation ---------------------------------

// How a batch that does not fit a buffer fills the buffers it continues
// over: the first chunk of each primitive is what is left before the
// buffer's end, less the opening and closing words, over the dwords of a
// vertex (4 more in the unrolled forms).
struct FillCase {
    const char* name;
    unsigned key;
    Family family;
    std::vector<Prim> prims;
    uint32_t buffers;
    uint32_t dwords;  // in all buffers
};

class LockedFill : public ArraysTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(LockedFill, FillsTheBuffersAsTheFirstChunkRuleSays)
{
    const FillCase& c = GetParam();
    FormatData d{{}, c.key, false, 1000};
    setFormatArrays(gc, d, 2);
    computeStream();
    _glUQSyncPoll(gc, nullptr);
    const kxsim::Counters before = kxsim::simCounters();
    const IndexLists lists = makeIndices(c.prims, GL_UNSIGNED_BYTE, 1000, 6);
    runBatch(gc, arrays(), c.key, c.family, GL_UNSIGNED_BYTE, c.prims, lists);
    _glUQSyncPoll(gc, nullptr);
    const kxsim::Counters after = kxsim::simCounters();
    EXPECT_EQ(after.buffersFetched - before.buffersFetched, c.buffers);
    EXPECT_EQ(after.bytesFetched - before.bytesFetched, 4 * c.dwords);
    EXPECT_TRUE(kxsim::simErrors().empty()) << kxsim::simErrorText();
}

INSTANTIATE_TEST_SUITE_P(
    Sim, LockedFill,
    ::testing::Values(
        // 2 + 337 x 3; 63 x 3 + 2 + 274 x 3; 126 x 3.
        FillCase{"TwoStripsOf400", 0x00, Family::Arrays, {{GL_TRIANGLE_STRIP, 0, 400}, {GL_TRIANGLE_STRIP, 0, 400}},
                 3, 1013 + 1013 + 378},
        // 3 dwords left: the next header ends the buffer, its vertices open the next.
        FillCase{"HeaderEndsTheBuffer", 0x00, Family::Arrays, {{GL_POINTS, 0, 337}, {GL_TRIANGLES, 0, 3}}, 2, 1015 + 9},
        // The same after 337 GL_TRIANGLES: 112 triangles and a vertex over.
        FillCase{"HeaderEndsTheBufferAfterTriangles", 0x00, Family::Arrays,
                 {{GL_TRIANGLES, 0, 337}, {GL_TRIANGLES, 0, 3}}, 2, 1015 + 9},
        // 1 dword left after the marker: the next header opens a fresh buffer.
        FillCase{"MarkerLeavesOneDword", 0x00, Family::Arrays, {{GL_LINE_LOOP, 0, 337}, {GL_TRIANGLES, 0, 3}}, 2,
                 1015 + 11},
        // Nothing left after the marker.
        FillCase{"MarkerEndsTheBuffer", 0x02, Family::Arrays, {{GL_LINE_LOOP, 0, 253}, {GL_TRIANGLES, 0, 3}}, 2,
                 1016 + 14},
        FillCase{"IndexedMarkerEndsTheBuffer", 0x03, Family::MultiElements,
                 {{GL_LINE_LOOP, 0, 253}, {GL_TRIANGLES, 0, 3}}, 2, 1016 + 14},
        // 2 + 337 x 3; 337 x 3; 326 x 3.
        FillCase{"ThreeBuffersOfOnePrimitive", 0x00, Family::MultiElements, {{GL_POINTS, 0, 1000}}, 3,
                 1013 + 1011 + 978},
        // Room before the end 1016, 999, 571, 87, 23 and 7: the last header
        // ends the buffer and its vertices open the next.
        FillCase{"UnrolledRoomBeforeEnd", 0x00, Family::ArraysUnroll,
                 {{GL_POINTS, 0, 5}, {GL_POINTS, 5, 142}, {GL_LINES, 0, 80}, {GL_LINES, 80, 10}, {GL_LINE_STRIP, 1, 2},
                  {GL_POINTS, 0, 3}},
                 2, 1011 + 9},
        // Begin pair and 126 entries of 7; 126 entries; 48 entries and the End pair.
        FillCase{"UnrolledIndexedStripOf300", 0x03, Family::MultiElementsUnroll, {{GL_LINE_STRIP, 0, 300}}, 3,
                 884 + 882 + 338}),
    immtest::ByName{});

// --- indices at the end of readable memory -----------------------------------

// Index lists that end at an unreadable page: each index is read at its
// own width, never with a wider load.
class IndicesAtPageEnd : public ArraysTest, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(IndicesAtPageEnd, AreReadAtTheirWidth)
{
    const FamilyCase& c = GetParam();
    FormatData d{{}, c.key, false, 256};
    setFormatArrays(gc, d, 12);
    computeStream();
    const long page = sysconf(_SC_PAGESIZE);
    uint8_t* map = static_cast<uint8_t*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(mprotect(map + page, page, PROT_NONE), 0);
    const unsigned width = indexBytes(c.type);
    const std::vector<Prim> prims = {{GL_TRIANGLE_STRIP, 0, 5}, {GL_POINTS, 0, 1}};
    IndexLists lists = makeIndices(prims, c.type, 256, 4);
    // Each list ends at the page's end, the second one last.
    uint8_t* at = map + page;
    for (size_t i = prims.size(); i-- > 0;) {
        at -= lists.bytes[i].size() - 1;
        std::memcpy(at, lists.bytes[i].data(), lists.bytes[i].size() - 1);
        lists.pointers[i] = at;
    }
    ASSERT_EQ(static_cast<const uint8_t*>(lists.pointers[1]) + width, map + page);
    runBatch(gc, arrays(), c.key, c.family, c.type, prims, lists);
    EXPECT_EQ(sent(), expectedWords(gc, arrays(), c.key, c.family, prims, lists));
    munmap(map, 2 * page);
}

std::vector<FamilyCase> pageEndCases()
{
    std::vector<FamilyCase> cases;
    for (GLenum type : {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT})
        for (Family f : {Family::Elements, Family::ElementsUnroll, Family::MultiElements, Family::MultiElementsUnroll})
            cases.push_back({0x00, f, type, -1});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sim, IndicesAtPageEnd, ::testing::ValuesIn(pageEndCases()), familyCaseName);

// --- the adapter's view: a batch against single draws ----------------------

// A batch and the same primitives drawn one by one assemble the same
// vertices at the adapter, the unrolled forms under polygon clipping too;
// and with a primitive above the stream count in the middle of the batch
// and at its end they send the same packets.
struct EquivalenceCase {
    const char* name;
    bool elements;
    bool polyclip;
};

class BatchEquivalence : public ArraysTest, public ::testing::WithParamInterface<EquivalenceCase> {
protected:
    // The packets the adapter decoded from what draw() sends, and the
    // vertices it assembled when asked for.
    std::pair<std::vector<uint32_t>, std::vector<std::string>> drawn(const std::function<void()>& draw, bool log)
    {
        _glUQSyncPoll(gc, nullptr);
        kxsim::simClear();
        if (log)
            startVertexLog();
        draw();
        auto words = sent();
        return {std::move(words), log ? lines() : std::vector<std::string>{}};
    }
};

TEST_P(BatchEquivalence, AssemblesWhatSingleDrawsAssemble)
{
    const EquivalenceCase& c = GetParam();
    constexpr unsigned key = 0x1A;
    constexpr int32_t large = 65540;
    FormatData d{{}, key, false, uint32_t(large) + 20};
    setFormatArrays(gc, d, 21);
    computeStream();
    if (c.polyclip)
        gc->transform.polyclipFlags |= 0x2;
    const Family family = c.elements ? (c.polyclip ? Family::MultiElementsUnroll : Family::MultiElements)
                                     : (c.polyclip ? Family::ArraysUnroll : Family::Arrays);
    // The large primitive (slow on the simulated adapter) in the middle of
    // the arrays batch and at the end of the indexed one.
    std::vector<std::vector<Prim>> batches = {
        {{GL_TRIANGLES, 0, 6}, {GL_TRIANGLE_STRIP, 3, 40}, {GL_LINE_LOOP, 10, 5}, {GL_POLYGON, 2, 7}, {GL_TRIANGLE_FAN, 1, 9}}};
    if (!c.polyclip)
        batches.push_back(c.elements ? std::vector<Prim>{{GL_POLYGON, 2, 7}, {GL_TRIANGLE_FAN, 1, large}}
                                     : std::vector<Prim>{{GL_TRIANGLES, 0, 6}, {GL_TRIANGLE_STRIP, 3, large},
                                                         {GL_LINE_LOOP, 10, 5}});
    for (const std::vector<Prim>& prims : batches) {
        const bool log = prims.size() > 3;  // the vertex log of the batch without a large primitive
        const IndexLists lists = makeIndices(prims, GL_UNSIGNED_INT, uint32_t(large) + 20, 3);
        const auto batch = drawn([&] { runBatch(gc, arrays(), key, family, GL_UNSIGNED_INT, prims, lists); }, log);
        const auto singles = drawn(
            [&] {
                for (size_t i = 0; i < prims.size(); ++i) {
                    const Prim& p = prims[i];
                    if (c.elements)
                        (c.polyclip ? __glDrawElementsTable_unroll : __glDrawElementsTable)[key](
                            gc, arrays(), p.mode, p.count, GL_UNSIGNED_INT, lists.pointers[i]);
                    else
                        (c.polyclip ? __glDrawArrayTable_unroll[key] : __glDrawArrayTable[key])(gc, arrays(), p.mode,
                                                                                                p.first, p.count);
                }
            },
            log);
        EXPECT_EQ(batch.first, singles.first);
        EXPECT_EQ(batch.second, singles.second);
        EXPECT_FALSE(batch.first.empty());
        EXPECT_EQ(log, !batch.second.empty());
        EXPECT_EQ(gc->cmd.directAccessLocked, 0u);
        EXPECT_TRUE(kxsim::simErrors().empty()) << kxsim::simErrorText();
    }
}

INSTANTIATE_TEST_SUITE_P(Sim, BatchEquivalence,
                         ::testing::Values(EquivalenceCase{"MultiDrawArrays", false, false},
                                           EquivalenceCase{"MultiDrawArraysPolyclip", false, true},
                                           EquivalenceCase{"MultiDrawElements", true, false},
                                           EquivalenceCase{"MultiDrawElementsPolyclip", true, true}),
                         immtest::ByName{});

}  // namespace
