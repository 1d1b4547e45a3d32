// The DMA heap: unit arithmetic, arenas, coalescing, resizing, page lookup,
// and a randomised run against a simple model with the heap's invariants
// checked after every step.
#include <gtest/gtest.h>

#include "core/dma_heap.h"
#include "fake_kernel.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <unistd.h>
#include <random>
#include <set>

namespace {

// Walks every arena: the free list is address-ordered, fully coalesced and
// inside the arena; free and allocated units add up to the arena.
void checkInvariants(QvaHeap* heap, uint32_t allocatedUnitsExpected)
{
    uint32_t bytes = 0, allocatedUnits = 0;
    // The ring head is a sentinel inside the heap, not an arena. With no arenas it points to
    // itself, the body is skipped and both sums stay 0.
    for (QvaArena* a = heap->ring.next; a != &heap->ring; a = a->next) {
        ASSERT_EQ(a->next->prev, a);
        bytes += uint32_t(sizeof(QvaArena)) + a->sizeUnits * 8;
        // Blocks start right after the arena header. A QvaBlock takes one 8-byte unit, so pointer
        // steps count units: b + b->size is where the block after b begins.
        auto* first = reinterpret_cast<QvaBlock*>(a + 1);
        QvaBlock* end = first + a->sizeUnits;
        uint32_t freeUnits = 0;
        QvaBlock* prev = nullptr;
        // The rover may rest on the list head itself, which the loop below does not visit, so that
        // case is settled here.
        bool roverOnList = a->freeRover == &a->freeHead;
        for (QvaBlock* b = a->freeHead.next; b != &a->freeHead; b = b->next) {
            ASSERT_GE(b, first);
            ASSERT_LE(b + b->size, end);
            ASSERT_GT(b->size, 0u);
            // The first free block has nothing to compare with. After it, rising addresses prove
            // the order, and prev + prev->size landing on b would mean two touching blocks that
            // should have been joined.
            if (prev) {
                ASSERT_GT(b, prev);
                ASSERT_NE(prev + prev->size, b) << "adjacent free blocks not merged";
            }
            if (a->freeRover == b)
                roverOnList = true;
            freeUnits += b->size;
            prev = b;
        }
        ASSERT_TRUE(roverOnList) << "freeRover is not on the free list";
        if (a->largestHint) {
            // Only a hint, but never smaller than a free block it claims to beat.
            for (QvaBlock* b = a->freeHead.next; b != &a->freeHead; b = b->next)
                ASSERT_LE(b->size, a->largestHint->size);
        }
        // Allocated blocks are on no list, so their units are what the free list leaves over. A
        // free block lost from the list would count as allocated and break the total below.
        allocatedUnits += a->sizeUnits - freeUnits;
        ASSERT_GT(a->useCount, 0u) << "an arena without blocks is kept";
    }
    // allocatedBytes counts whole arenas, header and free space included, not the bytes handed
    // out: one 64-byte block in a fresh arena already makes it sizeof(QvaArena) + 131072.
    EXPECT_EQ(heap->allocatedBytes, bytes);
    EXPECT_EQ(allocatedUnits, allocatedUnitsExpected);
}

uint32_t unitsOf(void* p)
{
    // The header sits one unit before the pointer the caller holds, and its size includes that
    // header.
    return (static_cast<QvaBlock*>(p) - 1)->size;
}

struct HeapDeleter {
    void operator()(QvaHeap* h) const { QvaHeapDestroy(h); }
};
using HeapPtr = std::unique_ptr<QvaHeap, HeapDeleter>;

TEST(QvaHeap, CreateRefusesUnknownTypes)
{
    EXPECT_EQ(QvaHeapCreate(-1, 2), nullptr);
    HeapPtr h(QvaHeapCreate(-1, 0));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(QvaHeapAllocatedBytes(h.get()), 0u);
    QvaHeapDestroy(nullptr);
}

// The expected count is the bytes rounded up to 8-byte units, plus one unit for the header: 9
// bytes give 2 + 1 = 3, and 4096 give 512 + 1 = 513.
struct UnitCase {
    uint32_t bytes, units;
};

class QvaHeapUnits : public ::testing::TestWithParam<UnitCase> {};

TEST_P(QvaHeapUnits, RequestTakesHeaderPlusWholeUnits)
{
    HeapPtr h(QvaHeapCreate(-1, 0));
    void* p = QvaHeapAlloc(h.get(), GetParam().bytes);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(unitsOf(p), GetParam().units);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    QvaHeapFree(h.get(), p);
}

INSTANTIATE_TEST_SUITE_P(QvaHeap, QvaHeapUnits,
                         ::testing::Values(UnitCase{1, 2}, UnitCase{8, 2}, UnitCase{9, 3}, UnitCase{16, 3},
                                           UnitCase{17, 4}, UnitCase{4096, 513}),
                         [](const auto& info) { return "bytes" + std::to_string(info.param.bytes); });

TEST(QvaHeap, ZeroBytesAndHugeRequestsAnswerNone)
{
    HeapPtr h(QvaHeapCreate(-1, 0));
    EXPECT_EQ(QvaHeapAlloc(h.get(), 0), nullptr);
    // Rounding up adds 7, and 0xfffffff9 + 7 is 2^32, which becomes 0 in 32 bits; the request
    // would then look like a header with no data.
    EXPECT_EQ(QvaHeapAlloc(h.get(), 0xfffffff9u), nullptr);  // would wrap the unit count
    EXPECT_EQ(QvaHeapAllocatedBytes(h.get()), 0u);
    EXPECT_EQ(QvaHeapFree(h.get(), nullptr), 0);
}

TEST(QvaHeap, ArenaSizes)
{
    HeapPtr h(QvaHeapCreate(-1, 0));
    void* small = QvaHeapAlloc(h.get(), 100);
    EXPECT_EQ(QvaHeapAllocatedBytes(h.get()), sizeof(QvaArena) + 0x4000 * 8);
    // 0x5000 units including the header: an arena of exactly that size.
    void* big = QvaHeapAlloc(h.get(), (0x5000 - 1) * 8);
    // The first arena still has free space, but not 0x5000 units, so a second arena joins the
    // ring.
    EXPECT_EQ(QvaHeapAllocatedBytes(h.get()), 2 * sizeof(QvaArena) + (0x4000 + 0x5000) * 8);
    EXPECT_EQ(unitsOf(big), 0x5000u);
    checkInvariants(h.get(), unitsOf(small) + unitsOf(big));
    // The last block of an arena takes the arena with it.
    QvaHeapFree(h.get(), big);
    EXPECT_EQ(QvaHeapAllocatedBytes(h.get()), sizeof(QvaArena) + 0x4000 * 8);
    QvaHeapFree(h.get(), small);
    EXPECT_EQ(QvaHeapAllocatedBytes(h.get()), 0u);
    EXPECT_EQ(h->ring.next, &h->ring);
}

// The parameter is the order in which blocks 0, 1 and 2 are freed. With 1 last, a single free must
// join both sides; 1, 0, 2 joins the block after and then the one before; 0, 1, 2 joins backwards
// each time.
class QvaHeapFreeOrder : public ::testing::TestWithParam<std::array<int, 3>> {};

TEST_P(QvaHeapFreeOrder, AdjacentBlocksCoalesce)
{
    HeapPtr h(QvaHeapCreate(-1, 0));
    void* b[4];
    for (auto& p : b)
        p = QvaHeapAlloc(h.get(), 64);
    for (int i : GetParam())
        QvaHeapFree(h.get(), b[i]);
    // The three freed blocks form one, followed by the arena's free tail
    // after the fourth.
    QvaArena* a = h->ring.next;
    // 64 bytes make 8 + 1 = 9 units, so the merged block must have 27 units and the tail 0x4000 -
    // 36 = 16348. Block 3 stays in use to keep the two apart.
    uint32_t u = unitsOf(b[3]);
    QvaBlock* merged = a->freeHead.next;
    EXPECT_EQ(merged, static_cast<QvaBlock*>(b[0]) - 1);
    EXPECT_EQ(merged->size, 3 * u);
    QvaBlock* tail = merged->next;
    EXPECT_EQ(tail, static_cast<QvaBlock*>(b[3]) - 1 + u);
    EXPECT_EQ(tail->size, a->sizeUnits - 4 * u);
    EXPECT_EQ(tail->next, &a->freeHead);
    checkInvariants(h.get(), u);
    QvaHeapFree(h.get(), b[3]);
}

INSTANTIATE_TEST_SUITE_P(QvaHeap, QvaHeapFreeOrder,
                         ::testing::Values(std::array<int, 3>{0, 2, 1}, std::array<int, 3>{2, 0, 1},
                                           std::array<int, 3>{1, 0, 2}, std::array<int, 3>{0, 1, 2}),
                         [](const auto& info) {
                             return "order" + std::to_string(info.param[0]) + std::to_string(info.param[1]) +
                                    std::to_string(info.param[2]);
                         });

TEST(QvaHeap, FreeingFirstThirdSecondLeavesOneFreeBlockBetweenNeighbours)
{
    HeapPtr h(QvaHeapCreate(-1, 0));
    void* b[5];
    for (auto& p : b)
        p = QvaHeapAlloc(h.get(), 40);
    // Blocks 0 and 4 stay allocated, so the merge must stop at both ends. 40 bytes take 5 + 1 = 6
    // units, and the three freed blocks together 18.
    QvaHeapFree(h.get(), b[1]);
    QvaHeapFree(h.get(), b[3]);
    QvaHeapFree(h.get(), b[2]);
    QvaArena* a = h->ring.next;
    QvaBlock* first = a->freeHead.next;
    EXPECT_EQ(first, static_cast<QvaBlock*>(b[1]) - 1);
    EXPECT_EQ(first->size, 3 * unitsOf(b[0]));
    EXPECT_EQ(first->next, static_cast<QvaBlock*>(b[4]) - 1 + unitsOf(b[4]));  // then the tail
    checkInvariants(h.get(), 2 * unitsOf(b[0]));
    QvaHeapFree(h.get(), b[0]);
    QvaHeapFree(h.get(), b[4]);
}

TEST(QvaHeap, ReAllocEdgeArguments)
{
    HeapPtr h(QvaHeapCreate(-1, 0));
    // Unlike C realloc, a null block is not treated as a request to allocate.
    EXPECT_EQ(QvaHeapReAlloc(h.get(), nullptr, 64), nullptr);
    EXPECT_EQ(QvaHeapAllocatedBytes(h.get()), 0u);
    void* p = QvaHeapAlloc(h.get(), 64);
    EXPECT_EQ(QvaHeapReAlloc(h.get(), p, 60), p);  // same unit count
    // Size 0 frees the block, and as it was the last one in its arena, the arena goes too.
    EXPECT_EQ(QvaHeapReAlloc(h.get(), p, 0), nullptr);
    EXPECT_EQ(QvaHeapAllocatedBytes(h.get()), 0u);
}

TEST(QvaHeap, GrowingIntoFreeNeighbourKeepsAddressElseMoves)
{
    HeapPtr h(QvaHeapCreate(-1, 0));
    auto* a = static_cast<uint8_t*>(QvaHeapAlloc(h.get(), 64));
    auto* b = static_cast<uint8_t*>(QvaHeapAlloc(h.get(), 64));
    auto* c = static_cast<uint8_t*>(QvaHeapAlloc(h.get(), 64));
    for (int i = 0; i < 64; ++i)
        a[i] = uint8_t(i);
    // Each 64-byte block takes 9 units, or 72 bytes. Growing a by 72 bytes asks for 17 + 1 = 18
    // units, exactly its own 9 and the 9 of b, with nothing left to split off.
    QvaHeapFree(h.get(), b);
    // Exactly the freed neighbour.
    EXPECT_EQ(QvaHeapReAlloc(h.get(), a, 64 + 72), a);
    checkInvariants(h.get(), unitsOf(a) + unitsOf(c));
    // No room after a any more: the contents move.
    auto* moved = static_cast<uint8_t*>(QvaHeapReAlloc(h.get(), a, 400));
    // 400 bytes need 50 + 1 = 51 units, but a has 18 and c follows it directly. The old 18 units
    // must return to the free list, which the unit count below confirms.
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(moved[i], uint8_t(i));
    checkInvariants(h.get(), unitsOf(moved) + unitsOf(c));
    // The block before the arena's free tail grows in place, leaving the rest.
    auto* grown = static_cast<uint8_t*>(QvaHeapReAlloc(h.get(), moved, 1000));
    // The moved block lies behind c with the free tail after it, so it can go from 51 to 126 units
    // without a copy.
    EXPECT_EQ(grown, moved);
    checkInvariants(h.get(), unitsOf(grown) + unitsOf(c));
    // Shrinking returns the tail, merged with the free space after it.
    EXPECT_EQ(QvaHeapReAlloc(h.get(), grown, 8), grown);
    EXPECT_EQ(unitsOf(grown), 2u);
    checkInvariants(h.get(), 2 + unitsOf(c));
    QvaHeapFree(h.get(), grown);
    QvaHeapFree(h.get(), c);
    EXPECT_EQ(QvaHeapAllocatedBytes(h.get()), 0u);
}

TEST(QvaHeap, OrdinaryMemoryHasNoPageList)
{
    HeapPtr h(QvaHeapCreate(-1, 0));
    void* p = QvaHeapAlloc(h.get(), 64);
    EXPECT_EQ(QvaHeapGetLockedPages(h.get(), p), nullptr);
    QvaHeapFree(h.get(), p);
}

// Model test: random allocations, frees and resizes; every live block keeps
// its own fill pattern and no two overlap.
class QvaHeapRandom : public ::testing::TestWithParam<unsigned> {};

TEST_P(QvaHeapRandom, AgreesWithModel)
{
    HeapPtr h(QvaHeapCreate(-1, 0));
    std::mt19937 rng(GetParam());
    std::map<uint8_t*, std::pair<uint32_t, uint8_t>> live;  // block -> bytes, fill
    // The fill value wraps after 255, so live blocks can share one. The patterns alone therefore
    // cannot prove that blocks are apart; the address check below does.
    uint8_t nextFill = 1;
    auto fill = [](uint8_t* p, uint32_t n, uint8_t v) { std::memset(p, v, n); };
    auto intact = [](const uint8_t* p, uint32_t n, uint8_t v) {
        for (uint32_t i = 0; i < n; ++i)
            if (p[i] != v)
                return false;
        return true;
    };
    auto sizeDraw = [&]() -> uint32_t {
        switch (rng() % 8) {
        case 0: return 1 + rng() % 8;
        case 1: return 0x4000 * 8 + rng() % 20000;  // larger than an arena
        default: return 1 + rng() % 3000;
        }
    };
    for (int step = 0; step < 1500; ++step) {
        unsigned op = rng() % 10;
        // About half the steps allocate, three in ten free and two in ten resize. With nothing
        // live the step has to allocate, since there is no block to pick and rng() % 0 is
        // undefined.
        if (op < 5 || live.empty()) {
            uint32_t n = sizeDraw();
            auto* p = static_cast<uint8_t*>(QvaHeapAlloc(h.get(), n));
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(live.count(p), 0u);
            fill(p, n, nextFill);
            live[p] = {n, nextFill++};
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            // This copies the entry, so p and info stay valid after the erase. The entry goes
            // before the call because a resize may change the address that is its key.
            auto [p, info] = *it;
            ASSERT_TRUE(intact(p, info.first, info.second)) << "block overwritten at step " << step;
            live.erase(it);
            if (op < 8) {
                QvaHeapFree(h.get(), p);
            } else {
                uint32_t n = sizeDraw();
                auto* q = static_cast<uint8_t*>(QvaHeapReAlloc(h.get(), p, n));
                ASSERT_NE(q, nullptr);
                ASSERT_TRUE(intact(q, std::min(n, info.first), info.second)) << "contents lost at step " << step;
                // The part gained by growing holds no pattern yet, so the whole block is filled
                // again and later checks can cover all n bytes.
                fill(q, n, info.second);
                live[q] = {n, info.second};
            }
        }
        if (step % 50 == 0) {
            uint32_t units = 0;
            for (auto& [p, info] : live)
                units += unitsOf(p);
            checkInvariants(h.get(), units);
            // No two live blocks overlap (the map walks them by address).
            uint8_t* end = nullptr;
            // A block's extent includes its 8-byte header: it starts at p - 8 and ends after size
            // - 1 units of data.
            for (auto& [p, info] : live) {
                ASSERT_TRUE(end == nullptr || p - 8 >= end) << "blocks overlap at step " << step;
                end = p + (unitsOf(p) - 1) * 8;
            }
        }
    }
    for (auto& [p, info] : live) {
        ASSERT_TRUE(intact(p, info.first, info.second));
        QvaHeapFree(h.get(), p);
    }
    EXPECT_EQ(QvaHeapAllocatedBytes(h.get()), 0u);
    EXPECT_EQ(h->ring.next, &h->ring);
}

INSTANTIATE_TEST_SUITE_P(QvaHeap, QvaHeapRandom, ::testing::Values(1u, 2u, 3u, 20261217u));

// Type-1 heaps live in kernel heap pages.
class QvaDmaHeap : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakekernel::open(4 << 20);
        nextHandle = 0x1000;
        fakekernel::handler = [this](uint32_t code, uint32_t* r) {
            // r[2] is the number of buffers asked for; the answers are the handle in r[1] and the
            // size of one buffer in r[3]. Other requests succeed with nothing written.
            if (code == kxioctl::kAllocDMABufs) {
                r[1] = nextHandle;
                r[3] = bufferSize;
                for (uint32_t i = 0; i < r[2]; ++i) {
                    // The pages lie 0x10000 apart, 0x40001000 and then 0x40011000, so a lookup
                    // cannot get the second by adding a page size to the first.
                    uint32_t bus = 0x40000000u + nextHandle + 0x10000 * i;  // scattered on the bus
                    EXPECT_EQ(pwrite(fakekernel::fd, &bus, 4, off_t(nextHandle + bufferSize * i)), 4);
                }
                nextHandle += r[2] * bufferSize;
            }
            return 0;
        };
    }
    // The tests keep their HeapPtr in the test body, so the heap is destroyed before this closes
    // the fake kernel it calls.
    void TearDown() override { fakekernel::close(); }
    uint32_t nextHandle = 0;
    uint32_t bufferSize = 4096;
};

TEST_F(QvaDmaHeap, ArenaTakesWholePagesOfTypeTwo)
{
    HeapPtr h(QvaHeapCreate(fakekernel::fd, 1));
    void* p = QvaHeapAlloc(h.get(), 64);
    ASSERT_NE(p, nullptr);
    // The words are those sent, before the handler puts its answers in r[1] and r[3]. The 33 is
    // 131112 / 4096 rounded up.
    ASSERT_EQ(fakekernel::calls.size(), 1u);
    // Header and 0x4000 units: 131112 bytes, 33 pages.
    EXPECT_EQ(fakekernel::calls[0].words, (std::vector<uint32_t>{20, 0, 33, 0, 2}));
    EXPECT_EQ(QvaHeapAllocatedBytes(h.get()), sizeof(QvaArena) + 0x4000 * 8);
    fakekernel::calls.clear();
    QvaHeapFree(h.get(), p);
    ASSERT_EQ(fakekernel::calls.size(), 1u);
    EXPECT_EQ(fakekernel::calls[0].code, 0x40146441u);
    EXPECT_EQ(QvaHeapAllocatedBytes(h.get()), 0u);
}

TEST_F(QvaDmaHeap, PageLookupAnswersTheBlocksPage)
{
    HeapPtr h(QvaHeapCreate(fakekernel::fd, 1));
    // First block right after the arena header; the next one 5000 bytes in.
    auto* first = static_cast<uint8_t*>(QvaHeapAlloc(h.get(), 5000 - sizeof(QvaArena) - 8));
    auto* second = static_cast<uint8_t*>(QvaHeapAlloc(h.get(), 64));
    auto* arena = reinterpret_cast<uint8_t*>(h->ring.next);
    // The arena header is 40 bytes, so the first block asks for 4952 bytes and takes 619 + 1
    // units, or 4960 bytes. 40 + 4960 puts the second header at 5000, inside page 1.
    ASSERT_EQ(second - 8 - arena, 5000);
    uint32_t* e0 = QvaHeapGetLockedPages(h.get(), first);
    uint32_t* e1 = QvaHeapGetLockedPages(h.get(), second);
    ASSERT_NE(e0, nullptr);
    // An entry is two words long, so the next page's entry is two words on.
    EXPECT_EQ(e1, e0 + 2);
    EXPECT_EQ(e0[0], 0x40000000u + 0x1000);
    EXPECT_EQ(e1[0], 0x40000000u + 0x1000 + 0x10000);
    EXPECT_EQ(e1[1], 0u);
    QvaHeapFree(h.get(), first);
    QvaHeapFree(h.get(), second);
}

TEST_F(QvaDmaHeap, KernelRefusalOrWrongBufferSizeGivesNone)
{
    HeapPtr h(QvaHeapCreate(fakekernel::fd, 1));
    auto handler = fakekernel::handler;
    fakekernel::handler = [](uint32_t, uint32_t*) { return fakekernel::fail(ENOMEM); };
    EXPECT_EQ(QvaHeapAlloc(h.get(), 64), nullptr);
    fakekernel::handler = handler;
    // The handler reads this member when it is called, so the restored copy now answers with
    // 8192-byte buffers.
    bufferSize = 8192;
    fakekernel::calls.clear();
    EXPECT_EQ(QvaHeapAlloc(h.get(), 64), nullptr);
    ASSERT_EQ(fakekernel::calls.size(), 2u);
    EXPECT_EQ(fakekernel::calls[1].code, 0x40146441u);  // the wrong buffers go back
    EXPECT_EQ(QvaHeapAllocatedBytes(h.get()), 0u);
}

TEST_F(QvaDmaHeap, FlushCacheAsksTheKernel)
{
    HeapPtr h(QvaHeapCreate(fakekernel::fd, 1));
    // A heap without arenas still sends the request, and creating the heap sends none, so exactly
    // one call is recorded.
    EXPECT_EQ(QvaHeapFlushCache(h.get()), 0);
    ASSERT_EQ(fakekernel::calls.size(), 1u);
    EXPECT_EQ(fakekernel::calls[0].code, 0x644eu);
}

}  // namespace
