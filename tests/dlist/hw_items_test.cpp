// Hardware list items: which array items EndList turns into recorded
// vertex streams and what they hold, that a replay reaches the adapter as
// the draw made at once does (from system memory and from an AGP object),
// the feedback and polygon-clipping replays, and that the AGP memory goes
// back when the list does.
#include <gtest/gtest.h>

#include "dlist/dlist_fixture.h"

#include "arrays/arrays.h"
#include "arrays/vertex_log.h"
#include "core/configuration.h"
#include "core/dma_heap.h"
#include "core/error.h"
#include "dlist/compile.h"
#include "dlist/hw_items.h"
#include "state/spin_lock.h"

#include <cstring>

namespace listtest {
namespace {

using statetest::f;

class HWItemTest : public ListTest {
public:
    static constexpr int kVertices = 70000;

    void SetUp() override
    {
        ListTest::SetUp();
        _glInitVertexArrayState(gc);
        gc->list.listOptions.optMask = PASS_HW_ARRAYS;
        GlobalConfiguration.minAGPListSize = kDefaultMinAGPListSize;
        GlobalConfiguration.maxAGPListSize = kDefaultMaxAGPListSize;
        positions.resize(3 * kVertices);
        for (int i = 0; i < kVertices; ++i) {
            positions[3 * i] = float(i % 97) / 97.0f - 0.5f;
            positions[3 * i + 1] = float(i % 13) / 13.0f - 0.5f;
            positions[3 * i + 2] = float(i % 5) * 0.125f;
        }
        colors.resize(4 * 600);
        for (size_t i = 0; i < colors.size(); ++i)
            colors[i] = float(i % 11) / 10.0f;
        for (int i = 0; i < 600; ++i)
            packed[i] = {uint8_t(0x10 + i), uint8_t(0x20 + i), uint8_t(0x30 + i), 0xFF};
    }

    void positionsOn(int size = 3)
    {
        procs()->VertexPointer(gc, size, GL_FLOAT, 0, positions.data());
        procs()->EnableClientState(gc, GL_VERTEX_ARRAY);
    }
    void colorsOn(GLint size, GLenum type, const void* data)
    {
        procs()->ColorPointer(gc, size, type, 0, data);
        procs()->EnableClientState(gc, GL_COLOR_ARRAY);
    }

    // List 1 from the commands; answers its first item.
    uint8_t* compile(const std::function<void(ProcTable*)>& commands)
    {
        out_NewList(gc, 1, GL_COMPILE);
        commands(procs());
        out_EndList(gc);
        const DisplayList* list = kxFindList(names(), 1);
        return list && list->firstBlock ? list->firstBlock->items() : nullptr;
    }
    // Matrices, deferred attributes and the changed current colour sent
    // and taken off the adapter, so that the next words are the item's.
    void settle()
    {
        kxPrepareArrayDraw(gc, true, true, true);
        kxCommitWords(gc, PendingColorPreamble(gc, gc->cmd.writePointer));
        sentWords();
    }
    static uint32_t opcode(const uint8_t* item) { return item ? loadWord(item) & 0xff : 0; }
    static HWMultiDrawDescriptor* hw(uint8_t* item) { return reinterpret_cast<HWMultiDrawDescriptor*>(item + 8); }

    std::vector<float> positions, colors;
    std::array<std::array<uint8_t, 4>, 600> packed{};
};

// ---------------------------------------------------------------------
// Which items convert, and what the converted item records.

struct ConvertCase {
    const char* name;
    std::function<void(GLContext*, HWItemTest*)> arrays;
    std::function<void(GLContext*, ProcTable*)> draw;
    bool converts;
    std::vector<uint32_t> streamDwords;  // per sub-draw, when it converts
};

class ConvertTest : public HWItemTest, public ::testing::WithParamInterface<ConvertCase> {};

const ConvertCase kConvertCases[] = {
    {"Triangles", [](GLContext*, HWItemTest* t) { t->positionsOn(); },
     [](GLContext* gc, ProcTable* p) { p->DrawArrays(gc, GL_TRIANGLES, 0, 6); }, true, {2 + 18}},
    {"LineLoopCarriesItsClosingPair", [](GLContext*, HWItemTest* t) { t->positionsOn(); },
     [](GLContext* gc, ProcTable* p) { p->DrawArrays(gc, GL_LINE_LOOP, 0, 4); }, true, {2 + 12 + 2}},
    {"QuadsCarryTheClosingPairInFillMode", [](GLContext*, HWItemTest* t) { t->positionsOn(); },
     [](GLContext* gc, ProcTable* p) { p->DrawArrays(gc, GL_QUADS, 0, 8); }, true, {2 + 24 + 2}},
    {"MultiDrawOneSubDrawPerPrimitive",
     [](GLContext*, HWItemTest* t) {
         t->positionsOn();
         t->colorsOn(4, GL_FLOAT, t->colors.data());
     },
     [](GLContext* gc, ProcTable* p) {
         const GLint firsts[3] = {0, 5, 9};
         const GLsizei counts[3] = {3, 0, 4};
         p->MultiDrawArraysEXT(gc, GL_TRIANGLE_STRIP, firsts, counts, 3);
     },
     true, {2 + 3 * 7, 2 + 4 * 7}},
    {"LargestSubDrawThatConverts", [](GLContext*, HWItemTest* t) { t->positionsOn(); },
     [](GLContext* gc, ProcTable* p) { p->DrawArrays(gc, GL_POINTS, 0, 65531); }, true, {2 + 3 * 65531}},
    {"SubDrawOf65532VerticesStays", [](GLContext*, HWItemTest* t) { t->positionsOn(); },
     [](GLContext* gc, ProcTable* p) { p->DrawArrays(gc, GL_POINTS, 0, 65532); }, false, {}},
    {"FogCoordinatesStay",
     [](GLContext* gc, HWItemTest* t) {
         t->positionsOn();
         gc->header.procs->FogCoordPointerEXT(gc, GL_FLOAT, 0, t->colors.data());
         gc->header.procs->EnableClientState(gc, GL_FOG_COORDINATE_ARRAY_EXT);
     },
     [](GLContext* gc, ProcTable* p) { p->DrawArrays(gc, GL_TRIANGLES, 0, 3); }, false, {}},
    {"NoPositionsStay",
     [](GLContext*, HWItemTest* t) { t->colorsOn(4, GL_FLOAT, t->colors.data()); },
     [](GLContext* gc, ProcTable* p) { p->DrawArrays(gc, GL_TRIANGLES, 0, 3); }, false, {}},
    {"ColorIndexContextKeepsArrayItems",
     [](GLContext* gc, HWItemTest* t) {
         t->positionsOn();
         gc->visual.colorIndexMode = true;
     },
     [](GLContext* gc, ProcTable* p) { p->DrawArrays(gc, GL_TRIANGLES, 0, 3); }, false, {}},
};

TEST_P(ConvertTest, RecordsOneStreamPerSubDraw)
{
    const ConvertCase& c = GetParam();
    c.arrays(gc, this);
    uint8_t* item = compile([&](ProcTable* t) { c.draw(gc, t); });
    gc->visual.colorIndexMode = false;
    ASSERT_NE(item, nullptr);
    if (!c.converts) {
        EXPECT_NE(opcode(item), uint32_t(kOpHardwareMultiDraw));
        return;
    }
    ASSERT_EQ(opcode(item), uint32_t(kOpHardwareMultiDraw));
    const uint32_t n = uint32_t(c.streamDwords.size());
    EXPECT_EQ(loadWord(item + 4), 44 + 16 * n);
    HWMultiDrawDescriptor* d = hw(item);
    EXPECT_EQ(d->subDrawCount, n);
    EXPECT_EQ(d->storageKind, kHWStorageSystem);
    uint32_t total = 0;
    const SubDrawRecord* r = subDrawRecords(d);
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(r[i].streamDwords, c.streamDwords[i]) << "sub-draw " << i;
        EXPECT_EQ(r[i].streamPosition, d->streamBase + 4 * total) << "streams lie back to back";
        const auto* w = reinterpret_cast<const uint32_t*>(uintptr_t(r[i].streamPosition));
        EXPECT_EQ(w[0], drwOpcodes[r[i].mode] | r[i].vertexCount);
        total += r[i].streamDwords;
    }
    EXPECT_EQ(d->streamBytes, (4 * total + 7) / 8 * 8);
}

INSTANTIATE_TEST_SUITE_P(Items, ConvertTest, ::testing::ValuesIn(kConvertCases), ByName());

// A stream buffer that cannot be had leaves the whole list as compiled:
// the items already converted give their streams back, and the list
// replays as before.
TEST_F(HWItemTest, FailedStreamAllocationKeepsTheListAsCompiled)
{
    positionsOn();
    auto draws = [&](ProcTable* t) {
        t->DrawArrays(gc, GL_TRIANGLES, 0, 3);
        t->Color3f(1, 0, 0);
        t->DrawArrays(gc, GL_TRIANGLES, 0, 30);
    };
    static uint32_t refused;
    refused = (30 * 3) * 4 + 8;
    kxAllocFailHook = [](uint32_t bytes) { return bytes == refused; };
    uint8_t* item = compile(draws);
    kxAllocFailHook = nullptr;
    EXPECT_EQ(takeError(), GL_OUT_OF_MEMORY);
    ASSERT_EQ(opcode(item), uint32_t(kOpDrawArrays));
    item += itemBytes(item);
    EXPECT_EQ(opcode(item), uint32_t(kOpColor3fv));
    EXPECT_EQ(opcode(item + itemBytes(item)), uint32_t(kOpDrawArrays));
    settle();
    procs()->CallList(gc, 1);
    const auto replayed = sent();
    draws(procs());
    EXPECT_EQ(replayed, sent());
}

TEST_F(HWItemTest, StreamSizeCountsVerticesHeaderAndClosingPair)
{
    positionsOn();
    VertexArrayState& va = gc->vertexArray;
    _glComputeVtxStreamParameters(gc, &va, va.streamTypeCodes & va.enabledStreamMask);
    struct Row {
        GLenum mode;
        GLint count;
        int bytes;
    };
    for (const Row& row : {Row{GL_TRIANGLES, 6, (18) * 4 + 8}, Row{GL_LINE_LOOP, 4, (12 + 2) * 4 + 8},
                           Row{GL_POLYGON, 5, (15 + 2) * 4 + 8}, Row{GL_QUAD_STRIP, 4, 12 * 4 + 8},
                           Row{GL_POINTS, -3, 8}, Row{GL_QUADS, -1, 2 * 4 + 8}})
        EXPECT_EQ(_glComputeDrawArrayHWSize(gc, &va, row.mode, row.count), row.bytes) << row.mode << " " << row.count;
}

// ---------------------------------------------------------------------
// Replay: the adapter decodes what the draw made at once sends, whether
// the streams stay in system memory or move into an AGP object.

struct ReplayCase {
    const char* name;
    std::function<void(GLContext*, HWItemTest*)> arrays;
    std::function<void(GLContext*, ProcTable*)> draw;
};

const ReplayCase kReplayCases[] = {
    {"TriangleStripOfPositions", [](GLContext*, HWItemTest* t) { t->positionsOn(); },
     [](GLContext* gc, ProcTable* p) { p->DrawArrays(gc, GL_TRIANGLE_STRIP, 1, 9); }},
    {"FanWithFloatColors",
     [](GLContext*, HWItemTest* t) {
         t->positionsOn();
         t->colorsOn(4, GL_FLOAT, t->colors.data());
     },
     [](GLContext* gc, ProcTable* p) { p->DrawArrays(gc, GL_TRIANGLE_FAN, 0, 7); }},
    {"ByteColors",
     [](GLContext*, HWItemTest* t) {
         t->positionsOn();
         t->colorsOn(4, GL_UNSIGNED_BYTE, t->packed.data());
     },
     [](GLContext* gc, ProcTable* p) { p->DrawArrays(gc, GL_TRIANGLES, 0, 9); }},
    // 3 dwords a vertex over more than one page of AGP memory and more
    // than one command buffer.
    {"LongStripCrossesPagesAndBuffers", [](GLContext*, HWItemTest* t) { t->positionsOn(); },
     [](GLContext* gc, ProcTable* p) { p->DrawArrays(gc, GL_TRIANGLE_STRIP, 0, 1500); }},
    {"MultiModeDraw",
     [](GLContext*, HWItemTest* t) {
         t->positionsOn();
         t->colorsOn(3, GL_FLOAT, t->colors.data());
     },
     [](GLContext* gc, ProcTable* p) {
         const GLenum modes[3] = {GL_POINTS, GL_LINES, GL_TRIANGLE_STRIP};
         const GLint firsts[3] = {0, 1, 2};
         const GLsizei counts[3] = {2, 4, 5};
         p->MultiModeDrawArraysIBM(gc, modes, firsts, counts, 3, sizeof(GLenum));
     }},
};

struct Storage {
    const char* name;
    int minWords;  // the smallest stream that moves into AGP memory
    uint32_t kind;
};
const Storage kStorages[] = {{"System", kDefaultMinAGPListSize * 1000, kHWStorageSystem}, {"Agp", 0, kHWStorageAgp}};

class HWReplayTest : public HWItemTest, public ::testing::WithParamInterface<std::tuple<ReplayCase, Storage>> {};

TEST_P(HWReplayTest, AdapterDecodesWhatTheImmediateDrawSends)
{
    const auto& [c, storage] = GetParam();
    GlobalConfiguration.minAGPListSize = storage.minWords;
    c.arrays(gc, this);
    c.draw(gc, procs());
    sentWords();
    uint8_t* item = compile([&](ProcTable* t) { c.draw(gc, t); });
    ASSERT_EQ(opcode(item), uint32_t(kOpHardwareMultiDraw));
    c.draw(gc, procs());
    const auto immediate = sent();
    ASSERT_FALSE(immediate.empty());
    for (int run = 0; run < 2; ++run) {
        procs()->CallList(gc, 1);
        EXPECT_EQ(kxsim::simCounters().agpChunks > 0, storage.kind == kHWStorageAgp) << "execution " << run;
        EXPECT_EQ(sent(), immediate) << "execution " << run;
        EXPECT_EQ(hw(item)->storageKind, storage.kind | kHWAgpAttempted);
    }
    EXPECT_EQ(takeError(), GL_NO_ERROR);
}

INSTANTIATE_TEST_SUITE_P(Draws, HWReplayTest,
                         ::testing::Combine(::testing::ValuesIn(kReplayCases), ::testing::ValuesIn(kStorages)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// The AGP copy: the streams, the end packet where its page has room for
// it, and the write-back word on the next 32-byte boundary.
TEST_F(HWItemTest, AgpCopyEndsWithTheEndPacketAndItsWriteBackWord)
{
    GlobalConfiguration.minAGPListSize = 0;
    positionsOn();
    uint8_t* item = compile([&](ProcTable* t) { t->DrawArrays(gc, GL_LINE_LOOP, 0, 5); });
    ASSERT_EQ(opcode(item), uint32_t(kOpHardwareMultiDraw));
    HWMultiDrawDescriptor* d = hw(item);
    const uint32_t streamBytes = d->streamBytes;
    std::vector<uint32_t> stream(streamBytes / 4);
    std::memcpy(stream.data(), reinterpret_cast<const void*>(uintptr_t(d->streamBase)), streamBytes);
    procs()->CallList(gc, 1);
    ASSERT_EQ(d->storageKind, kHWStorageAgp | kHWAgpAttempted);
    EXPECT_EQ(d->streamBytes, streamBytes + kHWAgpExtraBytes);
    const auto* agp = reinterpret_cast<const uint32_t*>(uintptr_t(d->agpBlock));
    const uint32_t words = subDrawRecords(d)[0].streamDwords;
    ASSERT_EQ(words, 2u + 15 + 2);
    EXPECT_EQ(std::vector<uint32_t>(agp, agp + words), std::vector<uint32_t>(stream.begin(), stream.begin() + words));
    EXPECT_EQ(stream[words], 0u) << "the buffer's padding word";
    const uint32_t end = d->agpBlock + 4 * words;
    ASSERT_LE(end & 0xFFF, kHWLastEndOffset) << "the heap's first block lies early in its page";
    EXPECT_EQ(agp[words], 0xEF6000FFu);
    EXPECT_EQ(agp[words + 1], 0u);
    EXPECT_EQ(d->writeBackWord, (end + 8 + 31) & ~31u);
    EXPECT_EQ(d->agpEndOffset, d->streamBase + 4 * words);
    EXPECT_EQ(subDrawRecords(d)[0].streamPosition, 0u);
}

// Where the AGP block lies in its page: an end packet that would start
// past 0xFD8 moves to the next page, and a block that starts a page counts
// its offsets from the page of its heap header.  The replay reads the
// pages the offsets name.
struct PageCase {
    const char* name;
    uint32_t blockOffset;  // of the block's first byte from the arena's first page
    GLsizei vertices;      // of two dwords each
    uint32_t streamBase, endOffset;
};

class AgpPageTest : public HWItemTest, public ::testing::WithParamInterface<PageCase> {
protected:
    void checkPages(const PageCase& c, void* filler, const std::function<void(ProcTable*)>& draw,
                    const HWMultiDrawDescriptor* d);
};

const PageCase kPageCases[] = {
    {"EndPacketStaysBelowTheLimit", 0xF00, 23, 0xF00, 0xFC0},
    {"EndPacketMovesToTheNextPage", 0xF00, 27, 0xF00, 0x1000},
    {"BlockStartingAPage", 0x1000, 23, 0x1000, 0x10C0},
};

TEST_P(AgpPageTest, EndPacketAndOffsetsFollowThePages)
{
    const PageCase& c = GetParam();
    GlobalConfiguration.minAGPListSize = 0;
    positionsOn(2);
    auto draw = [&](ProcTable* t) { t->DrawArrays(gc, GL_LINE_STRIP, 0, c.vertices); };
    uint8_t* item = compile(draw);
    ASSERT_EQ(opcode(item), uint32_t(kOpHardwareMultiDraw));
    // The arena's first block starts 48 bytes in, after the arena record
    // and its own header; the item's block follows the filler.
    void* filler = kxListHeapAlloc(names(), c.blockOffset - 8 - 48, true);
    ASSERT_NE(filler, nullptr);
    const HWMultiDrawDescriptor* d = hw(item);
    // However the checks end, the list and the filler go; after a failed
    // check the write-back word may lie where the adapter never writes, so
    // it is marked as written first and the list's release does not wait
    // for ever.
    struct Release {
        GLContext* gc;
        const HWMultiDrawDescriptor* d;
        void* filler;
        ~Release()
        {
            if (::testing::Test::HasFailure() && (d->storageKind & kHWStorageMask) == kHWStorageAgp)
                *reinterpret_cast<volatile uint32_t*>(uintptr_t(d->writeBackWord)) = 0;
            gc->header.procs->DeleteLists(gc, 1, 1);
            kxListHeapFree(gc->list.listSharedState, filler, true);
        }
    };
    {
        Release release{gc, d, filler};
        checkPages(c, filler, draw, d);
    }
    EXPECT_EQ(QvaHeapAllocatedBytes(names()->agpHeap), 0u);
}

void AgpPageTest::checkPages(const PageCase& c, void* filler, const std::function<void(ProcTable*)>& draw,
                             const HWMultiDrawDescriptor* d)
{
    ASSERT_EQ(reinterpret_cast<uintptr_t>(filler) & 0xFFF, 48u);
    draw(procs());
    settle();
    draw(procs());
    const auto immediate = sent();
    procs()->CallList(gc, 1);
    ASSERT_EQ(d->storageKind, kHWStorageAgp | kHWAgpAttempted);
    EXPECT_EQ(d->agpBlock - reinterpret_cast<uintptr_t>(filler) + 48, c.blockOffset);
    EXPECT_EQ(d->streamBase, c.streamBase);
    EXPECT_EQ(d->agpEndOffset, c.endOffset);
    const auto* pageStart = reinterpret_cast<const uint8_t*>(uintptr_t(d->agpBlock - d->streamBase));
    EXPECT_EQ(loadWord(pageStart + c.endOffset), 0xEF6000FFu);
    EXPECT_EQ(d->writeBackWord - uintptr_t(pageStart), (c.endOffset + 8 + 31) & ~31u);
    EXPECT_EQ(sent(), immediate);
}

INSTANTIATE_TEST_SUITE_P(Blocks, AgpPageTest, ::testing::ValuesIn(kPageCases), ByName());

// Deleting or replacing the list waits for the adapter's write-back and
// gives the AGP block back.
TEST_F(HWItemTest, DeletingOrReplacingTheListFreesTheAgpObject)
{
    GlobalConfiguration.minAGPListSize = 0;
    positionsOn();
    for (int replace = 0; replace < 2; ++replace) {
        uint8_t* item = compile([&](ProcTable* t) { t->DrawArrays(gc, GL_TRIANGLES, 0, 30); });
        ASSERT_EQ(opcode(item), uint32_t(kOpHardwareMultiDraw));
        procs()->CallList(gc, 1);
        ASSERT_EQ(hw(item)->storageKind, kHWStorageAgp | kHWAgpAttempted);
        EXPECT_GT(QvaHeapAllocatedBytes(names()->agpHeap), 0u);
        sentWords();
        const uint32_t fetched = kxsim::simCounters().bytesFetched;
        if (replace)
            compile([&](ProcTable* t) { t->Color3f(1, 0, 0); });
        else
            procs()->DeleteLists(gc, 1, 1);
        EXPECT_EQ(QvaHeapAllocatedBytes(names()->agpHeap), 0u);
        EXPECT_EQ(kxsim::simCounters().bytesFetched, fetched + 8) << "the end packet was fetched as the fence";
    }
    EXPECT_EQ(takeError(), GL_NO_ERROR);
}

TEST_F(HWItemTest, SmallStreamsStayInSystemMemoryAndDisablingAgpKeepsAll)
{
    positionsOn();
    uint8_t* item = compile([&](ProcTable* t) { t->DrawArrays(gc, GL_TRIANGLES, 0, 30); });
    procs()->CallList(gc, 1);
    EXPECT_EQ(hw(item)->storageKind, kHWStorageSystem | kHWAgpAttempted) << "below the default 1024 dwords";
    GlobalConfiguration.minAGPListSize = GlobalConfiguration.maxAGPListSize = 0;
    item = compile([&](ProcTable* t) { t->DrawArrays(gc, GL_POINTS, 0, 5000); });
    procs()->CallList(gc, 1);
    EXPECT_EQ(hw(item)->storageKind, kHWStorageSystem | kHWAgpAttempted);
    EXPECT_EQ(QvaHeapAllocatedBytes(names()->agpHeap), 0u);
}

// Another context replaying lists of the name space may be reading the
// item's system stream: the move into AGP memory waits until this context
// is the only reader, and the item draws from system memory meanwhile.
TEST_F(HWItemTest, AnotherReaderDefersTheMoveIntoAgpMemory)
{
    GlobalConfiguration.minAGPListSize = 0;
    positionsOn();
    uint8_t* item = compile([&](ProcTable* t) { t->DrawArrays(gc, GL_TRIANGLES, 0, 30); });
    uint32_t* lock = kxListLock(names());
    settle();
    SpinLockRead(lock);
    procs()->CallList(gc, 1);
    EXPECT_EQ(hw(item)->storageKind, kHWStorageSystem);
    EXPECT_FALSE(sentWords().empty());
    SpinUnlockRead(lock);
    procs()->CallList(gc, 1);
    EXPECT_EQ(hw(item)->storageKind, kHWStorageAgp | kHWAgpAttempted);
    EXPECT_EQ(*lock, 0u);
}

TEST_F(HWItemTest, DiscardedRasterStreamSubmitsNothingFromAgp)
{
    GlobalConfiguration.minAGPListSize = 0;
    positionsOn();
    compile([&](ProcTable* t) { t->DrawArrays(gc, GL_TRIANGLES, 0, 30); });
    settle();
    GlobalConfiguration.discardRasterStream = 1;
    procs()->CallList(gc, 1);
    GlobalConfiguration.discardRasterStream = 0;
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{});
    EXPECT_EQ(kxsim::simCounters().agpChunks, 0u);
}

TEST_F(HWItemTest, InsideBeginEndIsRefusedAndSendsNothing)
{
    positionsOn();
    compile([&](ProcTable* t) { t->DrawArrays(gc, GL_TRIANGLES, 0, 3); });
    sentWords();
    gc->beginEnd.beginMode = GL_TRIANGLES;
    procs()->CallList(gc, 1);
    gc->beginEnd.beginMode = -1;
    EXPECT_EQ(takeError(), GL_INVALID_OPERATION);
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{});
}

// A volume test in force: outside one plane draws nothing, inside draws.
TEST_F(HWItemTest, BoundingVolumeOutsideSkipsTheItem)
{
    positionsOn();
    compile([&](ProcTable* t) { t->DrawArrays(gc, GL_TRIANGLES, 0, 3); });
    settle();
    BeginEndState& be = gc->beginEnd;
    be.bboxTested = 1;
    be.outcodeOr = be.outcodeAnd = 0x4;
    procs()->CallList(gc, 1);
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{});
    be.outcodeOr = be.outcodeAnd = 0;
    procs()->CallList(gc, 1);
    EXPECT_FALSE(sentWords().empty());
    be.bboxTested = 0;
}

// Feedback and selection replay the recorded vertices through their
// tables: the same records as the application making the calls itself.
struct RecordModeCase {
    const char* name;
    GLenum mode;
};

class RecordModeTest : public HWItemTest, public ::testing::WithParamInterface<RecordModeCase> {
protected:
    // What the mode wrote while `draw` ran.
    std::vector<uint32_t> captured(const std::function<void()>& draw)
    {
        std::vector<uint32_t> buffer(1024, 0xDEADBEEF);
        if (GetParam().mode == GL_FEEDBACK)
            out_FeedbackBuffer(gc, GLsizei(buffer.size()), GL_3D_COLOR_TEXTURE, reinterpret_cast<GLfloat*>(buffer.data()));
        else
            out_SelectBuffer(gc, GLsizei(buffer.size()), buffer.data());
        out_RenderMode(gc, GetParam().mode);
        if (GetParam().mode == GL_SELECT) {
            out_InitNames(gc);
            out_PushName(gc, 7);
        }
        draw();
        const GLint n = out_RenderMode(gc, GL_RENDER);
        EXPECT_GT(n, 0);
        buffer.resize(GetParam().mode == GL_FEEDBACK ? size_t(std::max(n, 0)) : 4 * size_t(std::max(n, 0)));
        return buffer;
    }
};

// Each colour form a recorded stream can hold: packed bytes, three floats,
// four floats (which the stream keeps alpha first).
TEST_P(RecordModeTest, MatchesTheSameCallsMadeAtOnce)
{
    static const GLboolean edges[6] = {1, 0, 1, 1, 1, 0};
    for (GLint colorSize : {4, 3, -4}) {
        SCOPED_TRACE(colorSize);
        positionsOn();
        if (colorSize > 0)
            colorsOn(colorSize, colorSize == 4 ? GL_UNSIGNED_BYTE : GL_FLOAT,
                     colorSize == 4 ? static_cast<const void*>(packed.data()) : colors.data());
        else
            colorsOn(4, GL_FLOAT, colors.data());
        procs()->EdgeFlagPointer(gc, 0, edges);
        procs()->EnableClientState(gc, GL_EDGE_FLAG_ARRAY);
        procs()->TexCoordPointer(gc, 2, GL_FLOAT, 0, colors.data());
        procs()->EnableClientState(gc, GL_TEXTURE_COORD_ARRAY);
        uint8_t* item = compile([&](ProcTable* t) { t->DrawArrays(gc, GL_TRIANGLES, 0, 6); });
        ASSERT_EQ(opcode(item), uint32_t(kOpHardwareMultiDraw));
        // Outlines: the edge flags decide which edges are written.
        procs()->PolygonMode(gc, GL_FRONT_AND_BACK, GL_LINE);
        const auto replayed = captured([&] { procs()->CallList(gc, 1); });
        const auto immediate = captured([&] {
            ProcTable* t = procs();
            t->Begin(GL_TRIANGLES);
            for (int i = 0; i < 6; ++i) {
                t->EdgeFlag(edges[i]);
                t->TexCoord2fv(&colors[2 * i]);
                if (colorSize == 4)
                    t->Color4ub(packed[i][0], packed[i][1], packed[i][2], packed[i][3]);
                else if (colorSize == 3)
                    t->Color3fv(&colors[3 * i]);
                else
                    t->Color4fv(&colors[4 * i]);
                t->Vertex3fv(&positions[3 * i]);
            }
            t->End();
        });
        EXPECT_EQ(replayed, immediate);
        EXPECT_EQ(hw(item)->storageKind, kHWStorageSystem) << "only a render-mode execution tries the AGP copy";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RecordModeTest,
                         ::testing::Values(RecordModeCase{"Feedback", GL_FEEDBACK}, RecordModeCase{"Select", GL_SELECT}),
                         ByName());

// Polygon clipping: the modes that need it replay per vertex, the others
// as their recorded streams; the AGP copy waits for an execution without it.
TEST_F(HWItemTest, PolygonClippingUnrollsLinesWithThePackedColourAsFloats)
{
    positionsOn();
    colorsOn(4, GL_UNSIGNED_BYTE, packed.data());
    uint8_t* item = compile([&](ProcTable* t) {
        const GLenum modes[2] = {GL_LINES, GL_TRIANGLES};
        const GLint firsts[2] = {0, 2};
        const GLsizei counts[2] = {2, 3};
        t->MultiModeDrawArraysIBM(gc, modes, firsts, counts, 2, sizeof(GLenum));
    });
    ASSERT_EQ(opcode(item), uint32_t(kOpHardwareMultiDraw));
    GlobalConfiguration.minAGPListSize = 0;
    gc->transform.polyclipFlags |= 0x2;
    gc->raster.clipVolumeClippingHint = GL_NICEST;
    settle();
    procs()->CallList(gc, 1);
    std::vector<uint32_t> expected = {0x22000001, 0xCC1};
    for (int i = 0; i < 2; ++i) {
        const auto& c = packed[i];
        const std::vector<uint32_t> vertex = {0x3020000F, f(c[0] / 255.0f), f(c[1] / 255.0f), f(c[2] / 255.0f),
                                              f(c[3] / 255.0f), 0x30000007, f(positions[3 * i]),
                                              f(positions[3 * i + 1]), f(positions[3 * i + 2]), 0x10900000, 0};
        expected.insert(expected.end(), vertex.begin(), vertex.end());
    }
    expected.insert(expected.end(), {0x22200001, 0});
    const SubDrawRecord& triangles = subDrawRecords(hw(item))[1];
    const auto* stream = reinterpret_cast<const uint32_t*>(uintptr_t(triangles.streamPosition));
    expected.insert(expected.end(), stream, stream + triangles.streamDwords);
    EXPECT_EQ(sentWords(), expected);
    EXPECT_EQ(f(16 / 255.0f), expected[3]) << "red byte 0x10";
    EXPECT_EQ(hw(item)->storageKind, kHWStorageSystem);
    gc->transform.polyclipFlags &= ~0x2u;
    procs()->CallList(gc, 1);
    EXPECT_EQ(hw(item)->storageKind, kHWStorageAgp | kHWAgpAttempted);
}

// Four colour floats, which the recorded stream keeps alpha first, reach
// the adapter as the same calls made at once give them.
TEST_F(HWItemTest, PolygonClippingUnrollsFourFloatColoursAsTheCallsDo)
{
    positionsOn();
    colorsOn(4, GL_FLOAT, colors.data());
    uint8_t* item = compile([&](ProcTable* t) { t->DrawArrays(gc, GL_LINES, 0, 4); });
    ASSERT_EQ(opcode(item), uint32_t(kOpHardwareMultiDraw));
    gc->transform.polyclipFlags |= 0x2;
    gc->raster.clipVolumeClippingHint = GL_NICEST;
    settle();
    arraytest::VertexLogFile log;
    log.start();
    procs()->CallList(gc, 1);
    sentWords();
    const auto replayed = log.take();
    ProcTable* t = procs();
    t->Begin(GL_LINES);
    for (int i = 0; i < 4; ++i) {
        t->Color4fv(&colors[4 * i]);
        t->Vertex3fv(&positions[3 * i]);
    }
    t->End();
    sentWords();
    gc->transform.polyclipFlags &= ~0x2u;
    EXPECT_EQ(replayed, log.take());
    EXPECT_EQ(replayed.size(), 4u);
}

}  // namespace
}  // namespace listtest
