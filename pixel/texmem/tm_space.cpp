// Placement and eviction of texture levels.
//
// The LRU list holds every resident level block, ascending by its owner's
// lruKey (compared unsigned).  Only level-0 blocks are eviction candidates,
// so one victim frees a whole object.  A new block's stamp is the next
// value of the area's stampCounter: among candidates large enough, the one
// placed longest ago goes first.
#include "pixel/texmem/tm_space.h"

#include "pixel/texmem/tm_heap.h"
#include "pixel/texmem/tm_malloc.h"

#include <algorithm>
#include <cstdio>

namespace {

// Both the largest size a level can have and the answer for one that would exceed 32 bits. It is
// 64 bits wide so that the division in the size loop is too.
constexpr uint64_t kNoFit = UINT32_MAX;

TMBlock* blockAt(const TmInfo* tm, uint32_t offset)
{
    return tmAt<TMBlock>(tm, offset);
}

TMObject* ownerOf(const TmInfo* tm, const TMBlock* b)
{
    return tmAt<TMObject>(tm, b->owner);
}

// 2^log2 >> level, at least 1.
uint64_t levelSize(uint8_t log2, int level)
{
    // A side that has shrunk to one texel stays there: log2 5 gives 8 at level 2 and 1 from level
    // 5 on.
    if (log2 <= level)
        return 1;
    int shift = log2 - level;
    // The cap keeps the shift defined for any log2 byte. A side of 2^32 then fails the overflow
    // check in ZarnAlignedImageSize, which answers kNoFit.
    return shift >= 32 ? uint64_t(1) << 32 : uint64_t(1) << shift;
}

struct LevelPlace {
    uint32_t bytes;  // per bank
    bool aligned;
    bool bothBanks;  // slices divided over the two banks
};

LevelPlace placeOf(const TMObject* o, int level)
{
    uint64_t w = levelSize(o->d.log2Width, level);
    uint64_t h = levelSize(o->d.log2Height, level);
    uint64_t d = levelSize(o->d.log2Depth, level);
    // The border lies on both sides of each dimension the texture has, so a 64-texel side with
    // border 1 becomes 66. It is added after the mipmap reduction, since it does not shrink with
    // the level.
    if (o->d.border > 0) {
        w += 2 * o->d.border;
        if (o->d.dimensions > 1)
            h += 2 * o->d.border;
        if (o->d.dimensions > 2)
            d += 2 * o->d.border;
    }
    int aligned = 0;
    const uint32_t bytes = ZarnAlignedImageSize(w, h, d, o->d.texelSizeCode, &aligned);
    // The depth tested here includes the border: a 3D level reduced to one slice fits in one bank
    // without a border, but with border 1 it has three slices and uses both.
    return {bytes, aligned != 0, d > 1};
}

// A block that was never linked has zero links and is neither head nor tail, so the list stays as
// it is.
void unlinkLRU(const TmInfo* tm, TMBlock* b)
{
    ShmMap* shm = tmShm(tm);
    const uint32_t self = tmOffset(tm, b);
    if (TMBlock* prev = blockAt(tm, b->prev))
        prev->next = b->next;
    else if (shm->lruHead == self)
        shm->lruHead = b->next;
    if (TMBlock* next = blockAt(tm, b->next))
        next->prev = b->prev;
    else if (shm->lruTail == self)
        shm->lruTail = b->prev;
    b->next = b->prev = 0;
}

// The level-0 block whose owner goes to make room for a level of `needed`
// bytes: the first candidate in list order, replaced by any later one large
// enough that is no newer, or no larger.  Objects in use or pinned are
// never chosen.
TMBlock* chooseVictim(const TmInfo* tm, uint32_t needed)
{
    TMBlock* chosen = nullptr;
    TmWalk walk(tm, sizeof(TMBlock));
    for (TMBlock* b = blockAt(tm, tmShm(tm)->lruHead); b && walk.step(); b = blockAt(tm, b->next)) {
        const TMObject* owner = ownerOf(tm, b);
        if (b->levelBit != 1 || !owner || owner->inUse || owner->d.pinned)
            continue;
        // The first candidate is taken whatever its size, so eviction can go on even when no
        // single block is large enough. With 4096 needed, a first block of 8192 bytes and stamp 9
        // gives way to a later one of 4096 bytes and stamp 12, because that is no larger.
        if (!chosen)
            chosen = b;
        else if (b->size >= needed && (b->stamp <= chosen->stamp || b->size <= chosen->size))
            chosen = b;
    }
    return chosen;
}

void unloadLevels(TmInfo* tm, TMObject* o)
{
    // Clearing loadedLevels as well means that the contents must be loaded again once the levels
    // have new memory.
    o->allocatedLevels = o->loadedLevels = 0;
    for (uint32_t& level : o->levelBlocks) {
        if (TMBlock* b = blockAt(tm, level))
            TMUnloadBlock(tm, b);
        level = 0;
    }
}

}  // namespace

uint32_t ZarnAlignedImageSize(uint64_t width, uint64_t height, uint64_t depth, uint32_t bytesPerTexel, int* aligned)
{
    // Sizes of 3 and more count as 4 bytes and 0 counts as 1, leaving only 1, 2 and 4.
    const uint32_t bytes = bytesPerTexel >= 3 ? 4 : std::max<uint32_t>(bytesPerTexel, 1);
    const uint32_t shift = bytes == 1 ? 0 : bytes == 2 ? 1 : 2;
    // The smallest tiled image is 8192 bytes at each texel size: 64x128x1, 64x64x2 or 64x32x4.
    // This is why aligned levels ask for kTexAlign8K.
    const bool tiled = width % 64 == 0 && height % (uint64_t(128) >> shift) == 0;
    if (!tiled) {
        // Untiled images take at least 256 bytes. A 5x5 image of 4-byte texels has k = 2, so its
        // width becomes 8 and its height 8, giving 8 * 8 * 4 = 256.
        const uint64_t k = uint64_t(8) >> shift;
        width = (width + 7) / 8 * 8;
        height = std::max((height + 2 * k - 1) / (2 * k) * (2 * k), 4 * k);
    }
    if (aligned)
        *aligned = tiled ? 1 : 0;
    // Every factor is checked against what is left of 32 bits, so no
    // product can wrap.
    uint64_t size = bytes;
    // Slices are shared between the two banks and the larger share counts: 5 slices need room for
    // 3 in each bank.
    for (const uint64_t factor : {width, height, depth > 1 ? (depth + 1) / 2 : uint64_t(1)}) {
        if (factor && size > kNoFit / factor)
            return uint32_t(kNoFit);
        size *= factor;
    }
    return uint32_t(size);
}

extern "C" void TMInsertLRU(TmInfo* tm, TMBlock* block)
{
    ShmMap* shm = tmShm(tm);
    const uint32_t self = tmOffset(tm, block);
    // The block's owner must be set before this call, as the sort key is read through it.
    const uint32_t key = ownerOf(tm, block)->d.lruKey;
    TMBlock* tail = blockAt(tm, shm->lruTail);
    if (!tail) {
        block->next = block->prev = 0;
        shm->lruHead = shm->lruTail = self;
        return;
    }
    const TMObject* tailOwner = ownerOf(tm, tail);
    if (!tailOwner) {
        std::fprintf(stderr, "korvex: texture manager shows signs of corruption for tailObject, expect missing textures.\n");
        return;
    }
    TMBlock* before = nullptr;
    // A key above the tail's goes straight to the end without a walk. Otherwise the block goes
    // before the first key that is not smaller: key 5 entering 3, 5, 5, 8 lands right after the 3.
    // Position among equal keys therefore does not show age; the stamps do.
    if (key <= tailOwner->d.lruKey) {
        TmWalk walk(tm, sizeof(TMBlock));
        for (TMBlock* b = blockAt(tm, shm->lruHead); b && walk.step(); b = blockAt(tm, b->next)) {
            const TMObject* owner = ownerOf(tm, b);
            if (owner && owner->d.lruKey >= key) {
                before = b;
                break;
            }
        }
    }
    if (!before) {
        block->prev = shm->lruTail;
        block->next = 0;
        tail->next = self;
        shm->lruTail = self;
        return;
    }
    block->next = tmOffset(tm, before);
    block->prev = before->prev;
    if (TMBlock* prev = blockAt(tm, before->prev))
        prev->next = self;
    else
        shm->lruHead = self;
    // Must come last, because the lines above still read the old before->prev to find the
    // neighbour.
    before->prev = self;
}

extern "C" void TMUnloadBlock(TmInfo* tm, TMBlock* block)
{
    // Unlinking needs the block's links and offset, so it comes before the record goes back to the
    // allocator at the end.
    unlinkLRU(tm, block);
    const uint32_t self = tmOffset(tm, block);
    if (TMObject* owner = ownerOf(tm, block)) {
        owner->loadedLevels &= uint16_t(~block->levelBit);
        owner->allocatedLevels &= uint16_t(~block->levelBit);
        for (uint32_t& level : owner->levelBlocks)
            if (level == self)
                level = 0;
    }
    block->owner = 0;
    block->address = 0;
    FreeTexture(tm, block->node);
    tm_free(tm, self);
}

extern "C" void TMUnloadObject(TmInfo* tm, TMObject* object)
{
    if (object)
        unloadLevels(tm, object);
}

extern "C" void TMUnloadAllObjects(TmInfo* tm)
{
    TmWalk walk(tm, sizeof(TMBlock));
    for (TMBlock* b = blockAt(tm, tmShm(tm)->lruHead); b && walk.step();) {
        // Read before the unload, which zeroes the links. Blocks go one at a time, since unloading
        // the whole object could free the very block saved here.
        TMBlock* next = blockAt(tm, b->next);
        const TMObject* owner = ownerOf(tm, b);
        if (!owner || !owner->d.pinned)
            TMUnloadBlock(tm, b);
        b = next;
    }
}

// Answers all levels of the object that have memory, including those placed earlier, or 0 for an
// empty mask. When room runs out, the levels placed so far stay and the caller decides what to do
// with them.
extern "C" uint16_t _TMAllocateSpaceForObject(TmInfo* tm, TMObject* o, uint16_t mask)
{
    if (!mask)
        return 0;
    ShmMap* shm = tmShm(tm);
    for (int level = 0; level < tmarea::kLevels; ++level) {
        const uint16_t bit = uint16_t(1u << level);
        if (!(mask & bit) || (o->allocatedLevels & bit))
            continue;
        const LevelPlace place = placeOf(o, level);
        TMBlock* block = blockAt(tm, tm_malloc(tm, sizeof(TMBlock)));
        if (!block)
            return o->allocatedLevels;
        // Consecutive mipmap levels alternate banks; levels of several
        // slices lie in both.
        TexAllocRequest request{};
        // Without a previous block the request names no bank; if level 2 lies in bank 0, level 3
        // asks for bank 1.
        request.size = place.bytes;
        if (place.bothBanks)
            request.flags = kTexBank0 | kTexBank1;
        else if (const TMBlock* previous = level > 0 ? blockAt(tm, o->levelBlocks[level - 1]) : nullptr)
            request.flags = previous->bank == 0 ? kTexBank1 : kTexBank0;
        if (place.aligned)
            request.flags |= kTexAlign8K;
        if (o->d.pinned)
            request.flags |= kTexPinned;
        TmWalk evictions(tm, sizeof(TMBlock));
        // Each failed attempt evicts one whole object and tries again. An object being placed must
        // be marked in use by the caller, or its own level 0 could be chosen here.
        while (!AllocateTexture(tm, &request)) {
            TMBlock* victim = evictions.step() ? chooseVictim(tm, place.bytes) : nullptr;
            if (!victim) {
                tm_free(tm, tmOffset(tm, block));
                return o->allocatedLevels;
            }
            unloadLevels(tm, ownerOf(tm, victim));
            // Every pass takes the chosen block out of the list, even one
            // its owner does not list.
            if (victim->owner)
                TMUnloadBlock(tm, victim);
        }
        *block = TMBlock{};
        block->stamp = int32_t(shm->stampCounter++);
        block->bank = uint16_t(request.bank);
        block->size = place.bytes;
        block->address = request.address;
        block->node = request.node;
        block->levelBit = bit;
        block->owner = tmOffset(tm, o);
        o->alignedLevel[level] = place.aligned ? 1 : 0;
        o->levelBlocks[level] = tmOffset(tm, block);
        o->allocatedLevels |= bit;
        // Comes after the owner is stored, which the insertion needs to find the key.
        TMInsertLRU(tm, block);
    }
    return o->allocatedLevels;
}

extern "C" uint16_t TMAllocateSpaceForObject(TmInfo* tm, TMObject* o, uint16_t levelMask)
{
    // The answer equals levelMask only if every requested level fitted and no other level holds
    // memory. Otherwise, as when 0x7 is asked and 0x3 fits, the object gives up all its memory and
    // its needed levels are placed from scratch.
    uint16_t placed = _TMAllocateSpaceForObject(tm, o, levelMask);
    if (placed == levelMask)
        return placed;
    unloadLevels(tm, o);
    return _TMAllocateSpaceForObject(tm, o, o->d.neededLevels) & levelMask;
}

// Makes the object's blocks the newest for chooseVictim without moving them in the list, which is
// ordered by key. With the counter at 40, three resident levels get 40, 41 and 42. A descriptor
// with no object in the area changes nothing.
extern "C" void TMAdjustLRUCount(TmInfo* tm, TMDescriptor* descriptor)
{
    TMObject* o = tmAt<TMObject>(tm, descriptor->sharedOffset);
    if (!o)
        return;
    ShmMap* shm = tmShm(tm);
    for (uint32_t level : o->levelBlocks)
        if (TMBlock* b = blockAt(tm, level))
            b->stamp = int32_t(shm->stampCounter++);
}
