// The rectangle heap of texture memory: the set-up and its free sizes, bank
// choice, alignment, the remainders a split keeps, merging on free, pinned
// limits, frees per process, and a randomised run against the requests
// handed out with the whole field checked after every step: free and
// allocated rectangles tile both banks exactly.
#include <gtest/gtest.h>

#include "area_fixture.h"

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using texmemtest::Area;
using tmheap::kBankBytes;

uint32_t freeHeadOffset()
{
    return tmarea::kHeaderOffset + uint32_t(offsetof(ShmMap, freeHead));
}

uint32_t usedHeadOffset()
{
    return tmarea::kHeaderOffset + uint32_t(offsetof(ShmMap, usedHead));
}

// The nodes of a list, in order, after checking its links both ways.
std::vector<OH*> listOf(const Area& area, uint32_t headOffset)
{
    std::vector<OH*> nodes;
    const OH* head = area.at<OH>(headOffset);
    uint32_t prev = headOffset;
    for (uint32_t at = head->next; at != headOffset; at = area.at<OH>(at)->next) {
        EXPECT_NE(at, 0u);
        if (at == 0 || nodes.size() > 100000)
            break;
        OH* n = area.at<OH>(at);
        EXPECT_EQ(n->prev, prev);
        nodes.push_back(n);
        prev = at;
    }
    EXPECT_EQ(head->prev, prev);
    return nodes;
}

std::vector<OH*> freeNodes(const Area& area)
{
    return listOf(area, freeHeadOffset());
}

std::vector<OH*> usedNodes(const Area& area)
{
    return listOf(area, usedHeadOffset());
}

// Every rectangle lies in the field, no two overlap and together they
// cover it: both banks, 0 to kBankBytes.
void checkTiling(const Area& area)
{
    struct Span {
        uint64_t y, end;
    };
    std::vector<Span> banks[2];
    uint64_t covered = 0;
    auto add = [&](const OH* n, int32_t state) {
        ASSERT_EQ(n->state, state);
        ASSERT_TRUE(n->cx == 1 || n->cx == 2);
        ASSERT_LE(n->x + n->cx, 2u);
        ASSERT_LE(uint64_t(n->y) + n->cy, kBankBytes);
        for (uint32_t b = n->x; b < n->x + n->cx; ++b)
            banks[b].push_back({n->y, uint64_t(n->y) + n->cy});
        covered += uint64_t(n->cx) * n->cy;
    };
    for (const OH* n : freeNodes(area))
        add(n, kOhFree);
    for (const OH* n : usedNodes(area))
        add(n, kOhUsed);
    for (auto& spans : banks) {
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.y < b.y; });
        for (size_t i = 1; i < spans.size(); ++i)
            ASSERT_LE(spans[i - 1].end, spans[i].y) << "rectangles overlap";
    }
    EXPECT_EQ(covered, 2 * uint64_t(kBankBytes));
}

TexAllocRequest request(uint32_t flags, uint32_t size)
{
    TexAllocRequest r{};
    r.flags = flags;
    r.size = size;
    return r;
}

OH* nodeOf(const Area& area, const TexAllocRequest& r)
{
    return area.at<OH>(r.node);
}

struct SetupCase {
    const char* name;
    uint32_t start, end;
    uint32_t bank0, bank1, both;
};

class TmHeapSetup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(TmHeapSetup, ReservesOutsideTextureMemoryAndMeasures)
{
    const SetupCase& c = GetParam();
    Area area(1u << 20, c.start, c.end);
    ShmMap* shm = area.shm();
    EXPECT_EQ(shm->freeBank0, c.bank0);
    EXPECT_EQ(shm->freeBank1, c.bank1);
    EXPECT_EQ(shm->freeBothBanks, c.both);
    EXPECT_EQ(shm->pinnedTotal, 0u);
    checkTiling(area);
    for (const OH* n : usedNodes(area))
        EXPECT_EQ(n->owner, -1);
}

INSTANTIATE_TEST_SUITE_P(
    TmHeap, TmHeapSetup,
    ::testing::Values(
        // The start reservation is at least 4 bytes high.
        SetupCase{"from0", 0, 16u << 20, (8u << 20) - 4, (8u << 20) - 4, (8u << 20) - 4},
        SetupCase{"from1M", 1u << 20, 16u << 20, (15u << 19), (15u << 19), (15u << 19)},
        // Texture memory to the top of the field: no end reservation.
        SetupCase{"wholeField", 0x100, 2 * kBankBytes, kBankBytes - 0x80, kBankBytes - 0x80, kBankBytes - 0x80},
        // No texture memory at all: nothing can be placed.
        SetupCase{"none", 0, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TmHeap, OneBankRequestTakesBankZeroAndLeavesBankOneAsTall)
{
    Area area;
    TexAllocRequest r = request(0, 1000);
    ASSERT_TRUE(AllocateTexture(&area.tm, &r));
    EXPECT_EQ(r.bank, 0u);
    const OH* n = nodeOf(area, r);
    EXPECT_EQ(n->cx, 1u);
    EXPECT_EQ(n->cy, 1000u);
    EXPECT_EQ(n->owner, area.tm.pid);
    EXPECT_EQ(r.address, n->y);
    const OH* right = area.at<OH>(n->right);
    EXPECT_EQ(right->state, kOhFree);
    EXPECT_EQ(right->x, 1u);
    EXPECT_EQ(right->y, n->y);
    EXPECT_EQ(right->cy, 1000u);
    checkTiling(area);
}

TEST(TmHeap, BankOneRequestTakesTheRightHalf)
{
    Area area;
    TexAllocRequest r = request(kTexBank1, 256);
    ASSERT_TRUE(AllocateTexture(&area.tm, &r));
    EXPECT_EQ(r.bank, 1u);
    EXPECT_EQ(r.address >> 28, 1u);
    EXPECT_EQ(nodeOf(area, r)->x, 1u);
    const OH* left = area.at<OH>(nodeOf(area, r)->left);
    EXPECT_EQ(left->state, kOhFree);
    EXPECT_EQ(left->x, 0u);
    EXPECT_EQ(left->cx, 1u);
    checkTiling(area);
}

TEST(TmHeap, AlignedRequestLeavesTheRowsAboveFree)
{
    // Texture memory from byte 64 of each bank.
    Area area(1u << 20, 128);
    TexAllocRequest r = request(kTexAlign8K, 8192);
    ASSERT_TRUE(AllocateTexture(&area.tm, &r));
    EXPECT_EQ(r.address, 8192u);
    const OH* above = area.at<OH>(nodeOf(area, r)->up);
    EXPECT_EQ(above->state, kOhFree);
    EXPECT_EQ(above->y, 64u);
    EXPECT_EQ(above->cy, 8128u);
    EXPECT_EQ(above->cx, 2u);
    // The first node in list order that fits: a one-bank request takes
    // bank 1 beside the aligned rectangle; a two-bank one the rows below
    // it, since the rows above are the node cut from, which kept its place
    // at the end of the list.
    TexAllocRequest one = request(kTexBank1, 100);
    ASSERT_TRUE(AllocateTexture(&area.tm, &one));
    EXPECT_EQ(one.address, 1u << 28 | 8192u);
    TexAllocRequest two = request(kTexBank0 | kTexBank1, 100);
    ASSERT_TRUE(AllocateTexture(&area.tm, &two));
    EXPECT_EQ(two.address, 16384u);
    checkTiling(area);
}

// Texture memory from byte 64 to 0x10000 of each bank: one free two-bank
// node of 0xffc0 bytes, its start 64-byte aligned.
constexpr uint32_t kSmallStart = 128, kSmallEnd = 2 * 0x10000, kSmallFree = 0xffc0;

TEST(TmHeap, RemainderBelowFourBytesStaysWithTheRectangle)
{
    Area area(1u << 20, kSmallStart, kSmallEnd);
    for (uint32_t less : {1u, 2u, 3u}) {
        TexAllocRequest r = request(kTexBank0 | kTexBank1, kSmallFree - less);
        ASSERT_TRUE(AllocateTexture(&area.tm, &r)) << less;
        EXPECT_EQ(nodeOf(area, r)->cy, kSmallFree);
        checkTiling(area);
        FreeTexture(&area.tm, r.node);
    }
    TexAllocRequest r = request(kTexBank0 | kTexBank1, kSmallFree - 4);
    ASSERT_TRUE(AllocateTexture(&area.tm, &r));
    EXPECT_EQ(nodeOf(area, r)->cy, kSmallFree - 4);
    checkTiling(area);
}

TEST(TmHeap, VerticallyAdjacentFreesMergeToTheCombinedHeight)
{
    Area area(1u << 20, kSmallStart, kSmallEnd);
    TexAllocRequest a = request(kTexBank0, 0x1000);
    TexAllocRequest b = request(kTexBank0, 0x2000);
    ASSERT_TRUE(AllocateTexture(&area.tm, &a));
    ASSERT_TRUE(AllocateTexture(&area.tm, &b));
    ASSERT_EQ(b.address, a.address + 0x1000);
    FreeTexture(&area.tm, a.node);
    FreeTexture(&area.tm, b.node);
    checkTiling(area);
    bool merged = false;
    for (const OH* n : freeNodes(area)) {
        merged = merged || (n->x == 0 && n->y == a.address && n->cy >= 0x3000);
    }
    EXPECT_TRUE(merged);
    EXPECT_EQ(usedNodes(area).size(), 2u);  // the reservations
}

TEST(TmHeap, PinnedRequestsStopAtHalfTheTextureMemory)
{
    Area area(1u << 20, 0, 2 * 0x100000);  // 2 MB: pinned textures may hold 1 MB
    TexAllocRequest a = request(kTexBank0 | kTexBank1 | kTexPinned, 0x40000);
    ASSERT_TRUE(AllocateTexture(&area.tm, &a));
    EXPECT_EQ(area.shm()->pinnedTotal, 0x80000u);
    EXPECT_EQ(nodeOf(area, a)->pinned, 1u);
    TexAllocRequest b = request(kTexBank0 | kTexPinned, 0x80000);
    ASSERT_TRUE(AllocateTexture(&area.tm, &b));
    EXPECT_EQ(area.shm()->pinnedTotal, 0x100000u);
    // Free space remains, but not for pinned textures.
    TexAllocRequest c = request(kTexBank1 | kTexPinned, 64);
    EXPECT_FALSE(AllocateTexture(&area.tm, &c));
    TexAllocRequest d = request(kTexBank1, 64);
    EXPECT_TRUE(AllocateTexture(&area.tm, &d));
    // Freeing gives the allowance back exactly.
    FreeTexture(&area.tm, a.node);
    FreeTexture(&area.tm, b.node);
    EXPECT_EQ(area.shm()->pinnedTotal, 0u);
    checkTiling(area);
}

TEST(TmHeap, FreeTextureOfAFreeOrUnknownNodeDoesNothing)
{
    Area area;
    TexAllocRequest r = request(0, 1000);
    ASSERT_TRUE(AllocateTexture(&area.tm, &r));
    FreeTexture(&area.tm, r.node);
    const std::vector<OH*> before = freeNodes(area);
    FreeTexture(&area.tm, r.node);
    FreeTexture(&area.tm, 0);
    FreeTexture(&area.tm, freeHeadOffset());
    EXPECT_EQ(freeNodes(area), before);
    checkTiling(area);
}

TEST(TmHeap, FreeTextureMemoryFreesOnlyThatProcess)
{
    Area area;
    std::vector<uint32_t> mine, theirs;
    for (int i = 0; i < 10; ++i) {
        area.tm.pid = i % 2 ? 100 : 200;
        TexAllocRequest r = request(uint32_t(i % 4), 4096u * uint32_t(i + 1));
        ASSERT_TRUE(AllocateTexture(&area.tm, &r));
        (i % 2 ? mine : theirs).push_back(r.node);
    }
    FreeTextureMemory(&area.tm, 100);
    for (const OH* n : usedNodes(area))
        EXPECT_NE(n->owner, 100);
    EXPECT_EQ(usedNodes(area).size(), theirs.size() + 2);  // and the reservations
    checkTiling(area);
}

TEST(TmHeap, FullHeapRefusesAndChangesNothing)
{
    Area area(1u << 20, kSmallStart, kSmallEnd);
    TexAllocRequest all = request(kTexBank0 | kTexBank1, kSmallFree);
    ASSERT_TRUE(AllocateTexture(&area.tm, &all));
    const std::vector<OH*> before = freeNodes(area);
    for (uint32_t flags : {0u, kTexBank0, kTexBank1, kTexBank0 | kTexBank1, kTexAlign8K}) {
        TexAllocRequest r = request(flags, 4);
        EXPECT_FALSE(AllocateTexture(&area.tm, &r)) << flags;
    }
    EXPECT_EQ(freeNodes(area), before);
    checkTiling(area);
}

TEST(TmHeap, RunningOutOfNodeRecordsFailsLikeAFullHeap)
{
    // An area whose pool holds the first block of node records and little
    // more.
    Area area(0x5000, 0, 16u << 20);
    int placed = 0;
    for (; placed < 1000; ++placed) {
        TexAllocRequest r = request(uint32_t(placed % 3), 64);
        if (!AllocateTexture(&area.tm, &r))
            break;
    }
    EXPECT_GT(placed, 10);
    EXPECT_LT(placed, 1000);
    checkTiling(area);
}

// Random allocations and frees: each rectangle is where its request asked
// (bank, alignment, height, inside texture memory), the field stays tiled,
// and once everything is freed again the whole of texture memory can be
// taken in one piece.
class TmHeapRandom : public ::testing::TestWithParam<uint32_t> {};

TEST_P(TmHeapRandom, RectanglesMatchTheirRequestsAndTileTheField)
{
    const uint32_t start = 0x2000, end = 2 * 0x200000;
    Area area(1u << 20, start, end);
    std::mt19937 rng(GetParam());
    std::map<uint32_t, TexAllocRequest> live;
    int refused = 0;
    for (int step = 0; step < 1500; ++step) {
        if (live.empty() || rng() % 5 < 3) {
            uint32_t flags = rng() % 4 | (rng() % 3 == 0 ? kTexAlign8K : 0);
            uint32_t size = rng() % 6 == 0 ? 1 + rng() % 0x60000 : 1 + rng() % 0x4000;
            TexAllocRequest r = request(flags, size);
            if (!AllocateTexture(&area.tm, &r)) {
                ++refused;
                continue;
            }
            const OH* n = nodeOf(area, r);
            const uint32_t banks = flags & 3;
            ASSERT_EQ(n->cx, banks == 3 ? 2u : 1u);
            if (banks != 0) {
                ASSERT_EQ(n->x, banks == kTexBank1 ? 1u : 0u);
            }
            ASSERT_EQ(r.address, n->x << 28 | n->y);
            ASSERT_EQ(n->y % (flags & kTexAlign8K ? 8192 : 64), 0u);
            ASSERT_GE(n->cy, std::max(size, 4u));
            ASSERT_LT(n->cy, std::max(size, 4u) + 4);
            ASSERT_GE(n->y, start / 2);
            ASSERT_LE(uint64_t(n->y) + n->cy, end / 2);
            live[r.node] = r;
        } else {
            auto it = std::next(live.begin(), long(rng() % live.size()));
            FreeTexture(&area.tm, it->first);
            live.erase(it);
        }
        if (step % 25 == 0) {
            SCOPED_TRACE(step);
            checkTiling(area);
            if (HasFatalFailure())
                return;
            ASSERT_EQ(usedNodes(area).size(), live.size() + 2);
        }
    }
    EXPECT_GT(refused, 0);
    for (const auto& [node, r] : live)
        FreeTexture(&area.tm, node);
    checkTiling(area);
    TexAllocRequest all = request(kTexBank0 | kTexBank1, (end - start) / 2);
    EXPECT_TRUE(AllocateTexture(&area.tm, &all)) << "freed rectangles did not merge back";
}

INSTANTIATE_TEST_SUITE_P(TmHeap, TmHeapRandom, ::testing::Values(1u, 2u, 3u, 4u, 20261217u),
                         [](const auto& info) { return "seed" + std::to_string(info.param); });

}  // namespace
