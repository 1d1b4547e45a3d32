// The allocator of the texture-manager area.  Bucket b holds blocks of
// 8 << b bytes below the page bucket and of (8 << b) + pageSize bytes from
// it on; every block starts with its 8-byte header.  Freed blocks stay in
// their bucket's list: the pool only shrinks.
#include "pixel/texmem/tm_malloc.h"

#include <algorithm>
#include <unistd.h>

namespace {

// How many blocks of each bucket are cut from the pool at a time: small
// records come 16 KB at a time, so the pool is touched rarely.
constexpr uint32_t kCarveCounts[tmarea::kBuckets] = {256, 256, 256, 256, 128, 64, 32, 16, 2, 1, 1, 1, 1, 1, 1,
                                                     1,   1,   1,   1,   1,   1,  1,  1,  1, 1, 1, 1, 1, 1, 1};
// Blocks of 2^31 bytes and more are never cut.
constexpr uint64_t kBlockLimit = uint64_t(1) << 31;

uint32_t* headerAt(const TmInfo* tm, uint32_t block)
{
    return tmAt<uint32_t>(tm, block);
}

// Bytes of one block of bucket b, header included.
uint64_t blockBytes(const ShmAllocator* a, int b)
{
    return (uint64_t(8) << b) + (uint32_t(b) >= a->pageBucket ? a->pageSize : 0);
}

// The size rule: the smallest bucket whose blocks hold n usable bytes.
int bucketOf(const ShmAllocator* a, uint64_t n)
{
    if (n + kBlockHeader <= a->pageSize) {
        for (int b = 0; b < tmarea::kBuckets; ++b)
            if (n + kBlockHeader <= uint64_t(8) << b)
                return b;
        return -1;
    }
    for (int b = int(a->pageBucket); b < tmarea::kBuckets; ++b) {
        if ((uint64_t(8) << b) > kBlockLimit)
            return -1;
        if (n + kBlockHeader <= (uint64_t(8) << b) + a->pageSize)
            return b;
    }
    return -1;
}

void push(const TmInfo* tm, ShmAllocator* a, int b, uint32_t block)
{
    uint32_t* h = headerAt(tm, block);
    h[0] = a->freeLists[b];
    h[1] = uint32_t(b);
    a->freeLists[b] = block;
}

// Cuts `count` blocks of `bytes` at the pool break into bucket b, chained
// in address order.
void carve(const TmInfo* tm, ShmAllocator* a, int b, uint32_t count, uint32_t bytes)
{
    uint32_t first = a->poolBreak;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t block = first + i * bytes;
        uint32_t* h = headerAt(tm, block);
        h[0] = i + 1 < count ? block + bytes : a->freeLists[b];
        h[1] = uint32_t(b);
    }
    a->freeLists[b] = first;
    a->poolBreak += count * bytes;
    a->poolRemaining -= count * bytes;
}

// The pool's bounds and the page bucket as the set-up left them; any
// other values are damage, and a damaged allocator hands nothing out.
bool allocatorSound(const TmInfo* tm, const ShmAllocator* a)
{
    const bool sound = a->poolStart == tm->headerOffset + tmarea::kHeaderSize && a->poolBreak >= a->poolStart &&
                       a->poolBreak <= tm->size && a->poolRemaining <= tm->size - a->poolBreak &&
                       a->pageBucket >= 1 && a->pageBucket < uint32_t(tmarea::kBuckets) &&
                       (uint64_t(8) << a->pageBucket) >= a->pageSize;
    if (!sound)
        tmMarkDamaged(tm, "an allocator beyond its pool");
    return sound;
}

}  // namespace

extern "C" void tm_initmalloc(TmInfo* tm)
{
    ShmAllocator* a = tmAllocator(tm);
    a->pageSize = uint32_t(sysconf(_SC_PAGESIZE));
    a->pageBucket = 0;
    while ((uint64_t(8) << a->pageBucket) < a->pageSize)
        ++a->pageBucket;
    a->cleared[0] = a->cleared[1] = 0;
    a->recentFreeCount = a->recentFreeIndex = 0;
    for (int b = 0; b < tmarea::kBuckets; ++b) {
        a->freeLists[b] = 0;
        a->inUseCounts[b] = 0;
        a->carveCounts[b] = kCarveCounts[b];
        a->recentFree[b] = 0;
    }
    // The pool starts at the next page boundary, a whole page on when the
    // header already ends on one.
    uint32_t skip = a->pageSize - a->poolStart % a->pageSize;
    a->poolBreak = a->poolStart + skip;
    a->poolRemaining = a->poolRemaining > skip ? a->poolRemaining - skip : 0;
}

extern "C" int _whatbucket(TmInfo* tm, uint32_t n)
{
    return bucketOf(tmAllocator(tm), n);
}

extern "C" void tm_splitbucket(TmInfo* tm, uint32_t block, int from, uint32_t n)
{
    ShmAllocator* a = tmAllocator(tm);
    int c = bucketOf(a, n);
    if (c < 0)
        return;
    headerAt(tm, block)[1] = uint32_t(c);
    const uint64_t total = blockBytes(a, from);
    const uint64_t small = uint64_t(8) << c;
    const uint64_t page = a->pageSize;
    uint64_t rest;
    uint64_t cursor;
    if (small < page) {
        // The rest of the block's first page becomes more blocks of c.
        uint64_t first = std::min(total, page);
        for (uint64_t at = small; at + small <= first; at += small)
            push(tm, a, c, block + uint32_t(at));
        rest = total - first;
        cursor = block + first;
    } else {
        rest = total - (small + page);
        cursor = block + small + page;
    }
    // Beyond the first page: the largest blocks of the page bucket and up
    // that fit, then pieces of the kept size (or half pages).
    while (rest > page) {
        int k = bucketOf(a, rest - kBlockHeader);
        if (k < 0)
            break;
        if ((uint64_t(8) << k) + page > rest)
            --k;
        uint64_t piece = (uint64_t(8) << k) + page;
        if (uint32_t(k) < a->pageBucket || piece > rest)
            break;
        push(tm, a, k, uint32_t(cursor));
        cursor += piece;
        rest -= piece;
    }
    int tailBucket = small < page ? c : int(a->pageBucket) - 1;
    uint64_t tailPiece = small < page ? small : page / 2;
    for (; rest >= tailPiece; rest -= tailPiece, cursor += tailPiece)
        push(tm, a, tailBucket, uint32_t(cursor));
}

extern "C" uint32_t tm_malloc(TmInfo* tm, uint32_t n)
{
    ShmAllocator* a = tmAllocator(tm);
    if (n == 0 || !allocatorSound(tm, a))
        return 0;
    int b = bucketOf(a, n);
    if (b < 0)
        return 0;
    if (!a->freeLists[b]) {
        const uint64_t s = uint64_t(8) << b;
        if (s < kBlockLimit) {
            const bool small = uint32_t(b) < a->pageBucket;
            const uint64_t bytes = small ? s : s + a->pageSize;
            const uint32_t count = small ? a->carveCounts[b] : 1;
            if (bytes * count < a->poolRemaining) {
                carve(tm, a, b, count, uint32_t(bytes));
            } else {
                for (int j = b + 1; j < tmarea::kBuckets; ++j) {
                    uint32_t block = a->freeLists[j];
                    if (!block)
                        continue;
                    a->freeLists[j] = headerAt(tm, block)[0];
                    tm_splitbucket(tm, block, j, uint32_t(bytes - kBlockHeader));
                    push(tm, a, b, block);
                    break;
                }
            }
        }
    }
    uint32_t block = a->freeLists[b];
    if (!block)
        return 0;
    // A free block lies in the part of the pool cut so far, and links to
    // the next one, which lies past the header: one marked in use is on
    // two lists at once.
    if (block < a->poolStart || block >= a->poolBreak) {
        tmMarkDamaged(tm, "a free block outside the pool");
        return 0;
    }
    uint32_t* h = headerAt(tm, block);
    if (h[0] == kBlockInUse) {
        tmMarkDamaged(tm, "a block both free and in use");
        return 0;
    }
    a->freeLists[b] = h[0];
    h[0] = kBlockInUse;
    h[1] = uint32_t(b);
    ++a->inUseCounts[b];
    if (a->recentFreeCount)
        a->recentFreeCount = a->recentFreeIndex = 0;
    return block + kBlockHeader;
}

extern "C" void tm_free(TmInfo* tm, uint32_t offset)
{
    ShmAllocator* a = tmAllocator(tm);
    // Only blocks cut from the pool can be handed out.
    if (!allocatorSound(tm, a) || offset < a->poolStart + kBlockHeader || offset > a->poolBreak)
        return;
    uint32_t block = offset - kBlockHeader;
    uint32_t* h = headerAt(tm, block);
    if (h[0] != kBlockInUse || h[1] >= uint32_t(tmarea::kBuckets))
        return;
    int b = int(h[1]);
    push(tm, a, b, block);
    if (uint32_t(b) >= a->pageBucket && a->recentFreeCount < uint32_t(tmarea::kBuckets))
        a->recentFree[a->recentFreeCount++] = block;
    --a->inUseCounts[b];
}
