// Placement of texture levels: the footprint in the tiled layout, bank
// alternation of mipmap levels, three-dimensional levels over both banks,
// the LRU list's order, the choice of the object to evict, the fresh
// placement of an object whose levels grow, and the unload of everything
// but pinned objects.
#include <gtest/gtest.h>

#include "area_fixture.h"
#include "pixel/texmem/tm_malloc.h"
#include "pixel/texmem/tm_space.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using texmemtest::Area;

struct FootprintCase {
    uint64_t width, height;
    uint32_t texelBytes;
    uint32_t bytes;
    bool aligned;
    uint64_t depth = 1;
};

class TmFootprint : public ::testing::TestWithParam<FootprintCase> {};

TEST_P(TmFootprint, TiledSizePerBank)
{
    const FootprintCase& c = GetParam();
    int aligned = -1;
    EXPECT_EQ(ZarnAlignedImageSize(c.width, c.height, c.depth, c.texelBytes, &aligned), c.bytes);
    EXPECT_EQ(aligned, c.aligned ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    TmSpace, TmFootprint,
    ::testing::Values(FootprintCase{256, 256, 4, 262144, true}, FootprintCase{100, 30, 1, 3328, false},
                      FootprintCase{2, 2, 2, 256, false}, FootprintCase{64, 32, 4, 8192, true},
                      FootprintCase{64, 32, 3, 8192, true},  // three-byte texels are stored as four
                      FootprintCase{64, 128, 1, 8192, true}, FootprintCase{64, 64, 1, 4096, false},
                      FootprintCase{1, 1, 1, 256, false}, FootprintCase{1, 1, 4, 256, false},
                      FootprintCase{65536, 65536, 4, UINT32_MAX, true},
                      // Slices go to both banks: each holds (depth + 1) / 2 of them.
                      FootprintCase{100, 30, 1, 3 * 3328, false, 5}, FootprintCase{64, 32, 4, 2 * 8192, true, 4},
                      FootprintCase{64, 32, 4, 8192, true, 2},
                      // Sizes whose product passes 32 bits only through the depth, or
                      // whose factors alone would wrap 64 bits.
                      FootprintCase{1024, 1024, 4, UINT32_MAX, true, 2048},
                      FootprintCase{uint64_t(1) << 33, uint64_t(1) << 33, 4, UINT32_MAX, true}),
    [](const auto& info) {
        const auto& p = info.param;
        return std::to_string(p.width) + "x" + std::to_string(p.height) + "x" + std::to_string(p.depth) + "x" +
               std::to_string(p.texelBytes);
    });

// A texture object in the area: one-byte texels unless said.
TMObject* makeObject(Area& area, uint8_t log2Width, uint8_t log2Height, uint32_t lruKey, uint8_t texelSize = 1)
{
    TMObject* o = area.at<TMObject>(tm_malloc(&area.tm, sizeof(TMObject)));
    EXPECT_NE(o, nullptr);
    std::memset(o, 0, sizeof(TMObject));
    o->d.dimensions = 2;
    o->d.texelSizeCode = texelSize;
    o->d.log2Width = log2Width;
    o->d.log2Height = log2Height;
    o->d.lruKey = lruKey;
    return o;
}

TMBlock* blockOf(const Area& area, const TMObject* o, int level)
{
    return area.at<TMBlock>(o->levelBlocks[level]);
}

// The LRU list from its head: owner and level bit of each block, after
// checking the backward links.
std::vector<std::pair<uint32_t, uint32_t>> lruList(const Area& area)
{
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    uint32_t prev = 0;
    for (uint32_t at = area.shm()->lruHead; at; at = area.at<TMBlock>(at)->next) {
        const TMBlock* b = area.at<TMBlock>(at);
        EXPECT_EQ(b->prev, prev);
        blocks.emplace_back(b->owner, b->levelBit);
        prev = at;
    }
    EXPECT_EQ(area.shm()->lruTail, prev);
    return blocks;
}

TEST(TmSpace, MipmapLevelsAlternateBanks)
{
    Area area;
    TMObject* o = makeObject(area, 6, 6, 1, 4);
    o->d.neededLevels = 0x7f;
    ASSERT_EQ(TMAllocateSpaceForObject(&area.tm, o, 0x7f), 0x7f);
    for (int level = 0; level < 7; ++level) {
        const TMBlock* b = blockOf(area, o, level);
        ASSERT_NE(b, nullptr) << level;
        EXPECT_EQ(b->bank, level % 2) << level;
        EXPECT_EQ(b->address >> 28, uint32_t(level % 2));
        EXPECT_EQ(b->levelBit, 1u << level);
        EXPECT_EQ(b->owner, tmOffset(&area.tm, o));
    }
    EXPECT_EQ(blockOf(area, o, 0)->size, 16384u);  // 64 x 64 x 4, whole tiles
    EXPECT_EQ(o->alignedLevel[0], 1);
    EXPECT_EQ(blockOf(area, o, 1)->size, 32u * 32 * 4);
    EXPECT_EQ(o->alignedLevel[1], 0);
    EXPECT_EQ(o->loadedLevels, 0);
}

struct DepthCase {
    uint8_t log2Depth, border;
    int level;
    uint32_t sliceBytes, slicesPerBank;
    bool bothBanks;
};

class TmDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(TmDepth, SlicesAreDividedOverBothBanks)
{
    const DepthCase& c = GetParam();
    Area area;
    TMObject* o = makeObject(area, 4, 4, 1);
    o->d.dimensions = 3;
    o->d.log2Depth = c.log2Depth;
    o->d.border = c.border;
    const uint16_t bit = uint16_t(1u << c.level);
    o->d.neededLevels = bit;
    ASSERT_EQ(TMAllocateSpaceForObject(&area.tm, o, bit), bit);
    const TMBlock* b = blockOf(area, o, c.level);
    EXPECT_EQ(b->size, c.sliceBytes * c.slicesPerBank);
    const OH* node = area.at<OH>(b->node);
    EXPECT_EQ(node->cx, c.bothBanks ? 2u : 1u);
    EXPECT_EQ(b->bank, 0);
}

INSTANTIATE_TEST_SUITE_P(TmSpace, TmDepth,
                         ::testing::Values(
                             // 16 x 16 one-byte slices: 16 x 32 bytes after padding.
                             DepthCase{3, 0, 0, 512, 4, true},   // 8 slices, 4 per bank
                             DepthCase{2, 1, 0, 24 * 32, 3, true},  // 4 + 2 border: 3 per bank; 18 x 18 padded to 24 x 32
                             DepthCase{1, 0, 0, 512, 1, true},      // two slices, one per bank
                             DepthCase{2, 0, 1, 8 * 32, 1, true},   // level 1: two 8 x 8 slices
                             DepthCase{2, 0, 2, 8 * 32, 1, false}),  // level 2: one slice in one bank
                         [](const auto& info) {
                             const auto& p = info.param;
                             return "depth" + std::to_string(p.log2Depth) + "border" + std::to_string(p.border) +
                                    "level" + std::to_string(p.level);
                         });

TEST(TmSpace, LruListIsOrderedByKeyAndNewestLevelFirstWithinAnObject)
{
    Area area;
    TMObject* b = makeObject(area, 4, 4, 20);
    TMObject* a = makeObject(area, 4, 4, 10);
    TMObject* c = makeObject(area, 4, 4, 30);
    for (TMObject* o : {b, a, c})
        ASSERT_EQ(_TMAllocateSpaceForObject(&area.tm, o, 1), 1);
    TMObject* placing = makeObject(area, 4, 4, 0xffffffffu);
    ASSERT_EQ(_TMAllocateSpaceForObject(&area.tm, placing, 0x7), 0x7);
    const uint32_t p = tmOffset(&area.tm, placing);
    using Entry = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(lruList(area), (std::vector<Entry>{{tmOffset(&area.tm, a), 1},
                                                 {tmOffset(&area.tm, b), 1},
                                                 {tmOffset(&area.tm, c), 1},
                                                 {p, 4},
                                                 {p, 2},
                                                 {p, 1}}));
}

TEST(TmSpace, CorruptTailLeavesTheBlockOutOfTheList)
{
    Area area;
    TMObject* a = makeObject(area, 4, 4, 10);
    ASSERT_EQ(_TMAllocateSpaceForObject(&area.tm, a, 1), 1);
    area.at<TMBlock>(area.shm()->lruTail)->owner = 0;
    TMObject* b = makeObject(area, 4, 4, 20);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(_TMAllocateSpaceForObject(&area.tm, b, 1), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "korvex: texture manager shows signs of corruption for tailObject, expect missing textures.\n");
    EXPECT_EQ(lruList(area).size(), 1u);
    // The level holds its memory all the same and goes with its object.
    TMUnloadObject(&area.tm, b);
    EXPECT_EQ(b->allocatedLevels, 0);
}

// Texture memory of three 4096-byte rows per bank: six objects of one
// 64 x 64 one-byte level fill it, A, C, E in bank 0 and B, D, F in bank 1;
// 128 x 64 levels take 8192 bytes of one bank.
constexpr uint32_t kRowsStart = 128, kRowsEnd = 2 * (64 + 3 * 4096);

struct VictimCase {
    const char* name;
    std::vector<uint8_t> large;   // which residents are 128 x 64
    std::vector<int32_t> stamps;  // written over the residents' level-0 stamps
    std::vector<uint8_t> exempt;  // in use or pinned: never chosen
    bool needLarge;
    std::vector<int> evicted;
};

class TmVictims : public ::testing::TestWithParam<VictimCase> {};

TEST_P(TmVictims, WholeObjectsGoInTheOrderTheRuleGives)
{
    const VictimCase& c = GetParam();
    Area area(1u << 20, kRowsStart, kRowsEnd);
    std::vector<TMObject*> residents;
    for (size_t i = 0; i < c.large.size(); ++i) {
        TMObject* o = makeObject(area, c.large[i] ? 7 : 6, 6, uint32_t(i + 1));
        o->d.neededLevels = 1;
        ASSERT_EQ(TMAllocateSpaceForObject(&area.tm, o, 1), 1) << i;
        blockOf(area, o, 0)->stamp = c.stamps[i];
        residents.push_back(o);
    }
    for (size_t i = 0; i < c.exempt.size(); ++i) {
        if (c.exempt[i] == 1)
            residents[i]->inUse = 1;
        if (c.exempt[i] == 2)
            residents[i]->d.pinned = 1;
    }
    TMObject* incoming = makeObject(area, c.needLarge ? 7 : 6, 6, 0xffffffffu);
    incoming->inUse = 1;
    incoming->d.neededLevels = 1;
    ASSERT_EQ(TMAllocateSpaceForObject(&area.tm, incoming, 1), 1);
    std::vector<int> evicted;
    for (size_t i = 0; i < residents.size(); ++i) {
        if (residents[i]->allocatedLevels == 0) {
            evicted.push_back(int(i));
            EXPECT_EQ(residents[i]->levelBlocks[0], 0u);
        }
    }
    EXPECT_EQ(evicted, c.evicted);
}

INSTANTIATE_TEST_SUITE_P(
    TmSpace, TmVictims,
    ::testing::Values(
        // Equal sizes: each later candidate replaces the choice.
        VictimCase{"equalStampsLastLargeEnough", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {}, false, {5}},
        VictimCase{"sizeRulesOverNewerStamps", {0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6}, {}, false, {5}},
        VictimCase{"inUseAndPinnedAreSkipped", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 2, 1}, false, {3}},
        // None large enough: the first candidate, again and again.  Freed
        // rows merge only where nothing below still links to them, so room
        // for the larger level appears only once all are gone.
        VictimCase{"noneLargeEnoughTakesTheFirst", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {}, true, {0, 1, 2, 3, 4, 5}},
        // A small (bank 0), B large (bank 0), C small and D large (bank 1).
        VictimCase{"olderLargerReplaces", {0, 1, 0, 1}, {2, 1, 3, 4}, {}, false, {2}},
        VictimCase{"equalStampLargerReplaces", {0, 1, 0, 1}, {2, 1, 3, 3}, {}, false, {3}},
        VictimCase{"tooSmallNeverReplaces", {0, 1, 0, 1}, {1, 2, 0, 3}, {}, true, {0, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TmSpace, NothingToEvictLeavesTheLevelWithoutMemory)
{
    Area area(1u << 20, kRowsStart, kRowsEnd);
    // Half of texture memory pinned, the other half in use by the draw.
    std::vector<TMObject*> pinned;
    for (uint32_t i = 0; i < 6; ++i) {
        pinned.push_back(makeObject(area, 6, 6, i + 1));
        if (i < 3)
            pinned.back()->d.pinned = 1;
        else
            pinned.back()->inUse = 1;
        ASSERT_EQ(_TMAllocateSpaceForObject(&area.tm, pinned.back(), 1), 1) << i;
    }
    const int blockBucket = _whatbucket(&area.tm, sizeof(TMBlock));
    const uint32_t blocks = area.shm()->alloc.inUseCounts[blockBucket];
    TMObject* incoming = makeObject(area, 6, 6, 0xffffffffu);
    incoming->d.neededLevels = 1;
    EXPECT_EQ(TMAllocateSpaceForObject(&area.tm, incoming, 1), 0);
    EXPECT_EQ(incoming->levelBlocks[0], 0u);
    EXPECT_EQ(area.shm()->alloc.inUseCounts[blockBucket], blocks) << "the new level block is given back";
    for (const TMObject* o : pinned)
        EXPECT_EQ(o->allocatedLevels, 1);
    // Beyond half of texture memory nothing more is pinned.
    EXPECT_EQ(area.shm()->pinnedTotal, 3u * 4096);
}

TEST(TmSpace, GrowingObjectIsPlacedAfreshFromLevelZero)
{
    Area area;
    TMObject* o = makeObject(area, 5, 5, 1, 4);
    o->d.neededLevels = 0x3;
    ASSERT_EQ(TMAllocateSpaceForObject(&area.tm, o, 0x3), 0x3);
    o->loadedLevels = 0x3;
    const uint32_t level0 = blockOf(area, o, 0)->address;
    o->d.neededLevels = 0xf;
    EXPECT_EQ(TMAllocateSpaceForObject(&area.tm, o, 0xc), 0xc);
    EXPECT_EQ(o->allocatedLevels, 0xf);
    EXPECT_EQ(o->loadedLevels, 0) << "every level must be loaded again";
    for (int level = 0; level < 4; ++level)
        EXPECT_EQ(blockOf(area, o, level)->bank, level % 2);
    // The freed rectangle of level 0 is where level 0 went again.
    EXPECT_EQ(blockOf(area, o, 0)->address, level0);
    EXPECT_EQ(lruList(area).size(), 4u);
}

TEST(TmSpace, UnloadAllKeepsOnlyPinnedLevels)
{
    Area area;
    TMObject* a = makeObject(area, 6, 6, 1);
    TMObject* pinned = makeObject(area, 6, 6, 2);
    TMObject* c = makeObject(area, 6, 6, 3);
    pinned->d.pinned = 1;
    for (TMObject* o : {a, pinned, c})
        ASSERT_EQ(_TMAllocateSpaceForObject(&area.tm, o, 0x7), 0x7);
    const uint32_t heapBlocks = uint32_t(area.shm()->alloc.inUseCounts[_whatbucket(&area.tm, sizeof(TMBlock))]);
    TMUnloadAllObjects(&area.tm);
    EXPECT_EQ(a->allocatedLevels, 0);
    EXPECT_EQ(c->allocatedLevels, 0);
    EXPECT_EQ(pinned->allocatedLevels, 0x7);
    EXPECT_EQ(lruList(area).size(), 3u);
    EXPECT_EQ(area.shm()->alloc.inUseCounts[_whatbucket(&area.tm, sizeof(TMBlock))], heapBlocks - 6);
    for (const uint32_t block : a->levelBlocks)
        EXPECT_EQ(block, 0u);
}

}  // namespace
