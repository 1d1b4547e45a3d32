// The area's record allocator: the size rule, refills from the pool and by
// splitting larger free blocks, frees that are not frees, and a randomised
// run against a model of the blocks handed out, with every free list and
// every live block checked after each step.
#include <gtest/gtest.h>

#include "area_fixture.h"
#include "pixel/texmem/tm_malloc.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>

namespace {

using texmemtest::Area;

constexpr uint32_t kPage = 4096;

struct BucketCase {
    uint32_t bytes;
    int bucket;
    uint32_t blockBytes;  // the block handed out, header included
};

class TmBuckets : public ::testing::TestWithParam<BucketCase> {};

TEST_P(TmBuckets, SizeRuleAndBlockHandedOut)
{
    Area area;
    ASSERT_EQ(area.alloc()->pageSize, kPage);
    ASSERT_EQ(area.alloc()->pageBucket, 9u);
    const BucketCase& c = GetParam();
    EXPECT_EQ(_whatbucket(&area.tm, c.bytes), c.bucket);
    const uint32_t inUse = area.alloc()->inUseCounts[c.bucket];  // the heap's node block is one
    uint32_t first = tm_malloc(&area.tm, c.bytes);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(area.at<uint32_t>(first - 8)[0], kBlockInUse);
    EXPECT_EQ(area.at<uint32_t>(first - 8)[1], uint32_t(c.bucket));
    // The next block of the same bucket follows one block further on.
    EXPECT_EQ(tm_malloc(&area.tm, c.bytes), first + c.blockBytes);
    EXPECT_EQ(area.alloc()->inUseCounts[c.bucket], inUse + 2);
}

INSTANTIATE_TEST_SUITE_P(TmMalloc, TmBuckets,
                         ::testing::Values(BucketCase{1, 1, 16}, BucketCase{8, 1, 16}, BucketCase{16, 2, 32},
                                           BucketCase{20, 2, 32}, BucketCase{44, 3, 64}, BucketCase{644, 7, 1024},
                                           BucketCase{2040, 8, 2048}, BucketCase{2041, 9, 8192},
                                           BucketCase{4096, 9, 8192}, BucketCase{8184, 9, 8192},
                                           BucketCase{8185, 10, 12288}),
                         [](const auto& info) { return "bytes" + std::to_string(info.param.bytes); });

TEST(TmMalloc, NothingForZeroOrBlocksOfTwoGigabytes)
{
    Area area;
    EXPECT_EQ(tm_malloc(&area.tm, 0), 0u);
    EXPECT_EQ(_whatbucket(&area.tm, 0xffffffffu), -1);
    EXPECT_EQ(tm_malloc(&area.tm, 0x80000000u), 0u);
    EXPECT_EQ(tm_malloc(&area.tm, 0xffffffffu), 0u);
    // The largest bucket that exists, beyond what the pool holds.
    EXPECT_EQ(_whatbucket(&area.tm, 0x40000000u), 27);
    EXPECT_EQ(tm_malloc(&area.tm, 0x40000000u), 0u);
}

TEST(TmMalloc, PoolStartsAtTheNextPageBoundaryEvenFromOne)
{
    Area area;
    // The header ends at 0xcf4: the pool starts at the page after it.
    EXPECT_EQ(area.alloc()->poolStart, 0xcf4u);
    // Since then the heap cut its first block of node records.
    EXPECT_EQ(area.alloc()->poolRemaining + (area.alloc()->poolBreak - kPage),
              area.tm.size - 0x44 - 3252 - (kPage - 0xcf4));
    area.alloc()->poolStart = 2 * kPage;
    area.alloc()->poolRemaining = 100000;
    tm_initmalloc(&area.tm);
    EXPECT_EQ(area.alloc()->poolBreak, 3 * kPage);
    EXPECT_EQ(area.alloc()->poolRemaining, 100000 - kPage);
}

TEST(TmMalloc, SmallBlocksAreCutInBatches)
{
    Area area;
    const uint32_t before = area.alloc()->poolRemaining;
    uint32_t first = tm_malloc(&area.tm, 20);
    // 256 blocks of 32 bytes at once, chained in address order.
    EXPECT_EQ(area.alloc()->poolRemaining, before - 256 * 32);
    for (int i = 1; i < 256; ++i)
        ASSERT_EQ(tm_malloc(&area.tm, 20), first + uint32_t(i) * 32);
    EXPECT_EQ(area.alloc()->poolRemaining, before - 256 * 32);
    tm_malloc(&area.tm, 20);
    EXPECT_EQ(area.alloc()->poolRemaining, before - 512 * 32);
}

TEST(TmMalloc, ExhaustedPoolSplitsALargerFreeBlock)
{
    Area area;
    ShmAllocator* a = area.alloc();
    uint32_t blocks[16];
    for (uint32_t& b : blocks)
        b = tm_malloc(&area.tm, 644);
    a->poolRemaining = 0;
    tm_free(&area.tm, blocks[5]);
    const uint32_t block = blocks[5] - 8;
    // The only free memory is that 1024-byte block: a 44-byte record takes
    // its first 64 bytes and the other fifteen go to bucket 3.
    EXPECT_EQ(tm_malloc(&area.tm, 44), block + 8);
    EXPECT_EQ(a->freeLists[7], 0u);
    std::set<uint32_t> bucket3;
    for (uint32_t f = a->freeLists[3]; f; f = area.at<uint32_t>(f)[0])
        bucket3.insert(f);
    std::set<uint32_t> expected;
    for (uint32_t i = 1; i < 16; ++i)
        expected.insert(block + 64 * i);
    EXPECT_EQ(bucket3, expected);
    // Nothing larger is free any more: the next 644-byte request fails.
    EXPECT_EQ(tm_malloc(&area.tm, 644), 0u);
}

TEST(TmMalloc, SplittingALargeBlockKeepsEveryByteInSomeFreeList)
{
    Area area;
    ShmAllocator* a = area.alloc();
    uint32_t big = tm_malloc(&area.tm, 60000);  // bucket 13: 65536 + 4096 bytes
    ASSERT_NE(big, 0u);
    ASSERT_EQ(area.at<uint32_t>(big - 8)[1], 13u);
    a->poolRemaining = 0;
    tm_free(&area.tm, big);
    uint32_t got = tm_malloc(&area.tm, 10000);  // bucket 10: 8192 + 4096 bytes
    ASSERT_EQ(got, big);
    uint64_t freeBytes = 0;
    for (int b = 0; b < tmarea::kBuckets; ++b)
        for (uint32_t f = a->freeLists[b]; f; f = area.at<uint32_t>(f)[0]) {
            EXPECT_GE(f, big - 8 + 12288) << "bucket " << b;
            freeBytes += (uint64_t(8) << b) + (uint32_t(b) >= a->pageBucket ? kPage : 0);
        }
    EXPECT_EQ(freeBytes, 65536u + 4096u - 12288u);
}

TEST(TmMalloc, FreeIgnoresWhatIsNotHandedOut)
{
    Area area;
    ShmAllocator* a = area.alloc();
    uint32_t p = tm_malloc(&area.tm, 100);
    uint32_t q = tm_malloc(&area.tm, 100);
    tm_free(&area.tm, p);
    const uint32_t head = a->freeLists[4];
    EXPECT_EQ(head, p - 8);
    // Twice, zero, the header, an offset inside a block, outside the pool.
    for (uint32_t bogus : {p, 0u, q - 8, q + 16, 8u, area.tm.size - 8})
        tm_free(&area.tm, bogus);
    EXPECT_EQ(a->freeLists[4], head);
    EXPECT_EQ(a->inUseCounts[4], 1u);
    EXPECT_EQ(area.at<uint32_t>(head)[0], p - 8 + 128 * 2);  // the rest of the batch behind it
}

// Random allocations and frees against the set of blocks handed out: every
// block lies in the cut part of the pool, no two overlap, their contents
// survive every other operation, no free list runs into a live block, and
// the in-use counts match.
class TmMallocRandom : public ::testing::TestWithParam<uint32_t> {};

TEST_P(TmMallocRandom, BlocksNeverOverlapAndKeepTheirContents)
{
    Area area(256u << 10);
    ShmAllocator* a = area.alloc();
    std::mt19937 rng(GetParam());
    struct Live {
        uint32_t bytes;
        uint8_t fill;
    };
    std::map<uint32_t, Live> live;
    auto blockEnd = [&](uint32_t headerAt) {
        uint32_t b = area.at<uint32_t>(headerAt)[1];
        return headerAt + (8u << b) + (b >= a->pageBucket ? kPage : 0);
    };
    uint32_t baseline[tmarea::kBuckets];
    std::copy(std::begin(a->inUseCounts), std::end(a->inUseCounts), baseline);
    int failures = 0;
    for (int step = 0; step < 3000; ++step) {
        const bool allocate = live.empty() || rng() % 5 < 3;
        if (allocate) {
            uint32_t bytes = rng() % 8 == 0 ? 1 + rng() % 20000 : 1 + rng() % 700;
            uint32_t p = tm_malloc(&area.tm, bytes);
            if (!p) {
                ++failures;
                continue;
            }
            ASSERT_GE(p - 8, a->poolStart);
            ASSERT_LE(p + bytes, a->poolBreak);
            ASSERT_EQ(area.at<uint32_t>(p - 8)[1], uint32_t(_whatbucket(&area.tm, bytes))) << "step " << step;
            auto next = live.lower_bound(p);
            if (next != live.end()) {
                ASSERT_LE(blockEnd(p - 8), next->first - 8) << "overlaps the next block, step " << step;
            }
            if (next != live.begin()) {
                auto prev = std::prev(next);
                ASSERT_LE(blockEnd(prev->first - 8), p - 8) << "overlaps the previous block, step " << step;
            }
            uint8_t fill = uint8_t(rng());
            std::memset(area.at<uint8_t>(p), fill, bytes);
            live[p] = {bytes, fill};
        } else {
            auto it = std::next(live.begin(), long(rng() % live.size()));
            tm_free(&area.tm, it->first);
            live.erase(it);
        }
        if (step % 50)
            continue;
        uint32_t counts[tmarea::kBuckets];
        std::copy(std::begin(baseline), std::end(baseline), counts);
        for (const auto& [p, l] : live) {
            ASSERT_EQ(area.at<uint32_t>(p - 8)[0], kBlockInUse);
            ++counts[area.at<uint32_t>(p - 8)[1]];
            const uint8_t* bytes = area.at<uint8_t>(p);
            for (uint32_t i = 0; i < l.bytes; ++i)
                ASSERT_EQ(bytes[i], l.fill) << "block " << p << " overwritten, step " << step;
        }
        for (int b = 0; b < tmarea::kBuckets; ++b) {
            ASSERT_EQ(a->inUseCounts[b], counts[b]) << "bucket " << b;
            int guard = 0;
            for (uint32_t f = a->freeLists[b]; f; f = area.at<uint32_t>(f)[0]) {
                ASSERT_LT(++guard, 100000) << "free list of bucket " << b << " loops";
                ASSERT_NE(area.at<uint32_t>(f)[0], kBlockInUse);
                ASSERT_EQ(live.count(f + 8), 0u) << "a live block is on a free list";
                auto next = live.lower_bound(f + 8);
                uint32_t end = f + (8u << b) + (uint32_t(b) >= a->pageBucket ? kPage : 0);
                if (next != live.end()) {
                    ASSERT_LE(end, next->first - 8) << "free block of bucket " << b << " runs into a live one";
                }
            }
        }
    }
    // The small pool runs out now and then; most requests still succeed.
    EXPECT_GT(failures, 0);
    EXPECT_LT(failures, 1500);
}

INSTANTIATE_TEST_SUITE_P(TmMalloc, TmMallocRandom, ::testing::Values(1u, 2u, 3u, 20261217u),
                         [](const auto& info) { return "seed" + std::to_string(info.param); });

}  // namespace
