/*
 * Hands out blocks from arenas that it obtains by malloc or as kernel DMA pages, and gives each
 * arena back when its last block is freed. The arenas form a ring through an anchor inside the
 * heap record, and each keeps its free blocks in a circular, address-ordered list. An allocation
 * walks the ring from the last used arena and adds an arena only when none fits. A block's header
 * names its owning arena while allocated, which is how free, resize and the page lookup get from a
 * pointer back to the arena.
 */
#include "core/dma_heap.h"

#include <cstdlib>
#include <cstring>

namespace {

// Larger requests would wrap the unit count; no arena could hold them.
constexpr uint32_t kMaxRequestBytes = 0x7fffffe0;

inline uint32_t unitsFor(uint32_t bytes)
{
    // Rounds up to 8-byte units and adds one for the header: 1 to 8 bytes take 2 units, 9 to 16
    // take 3.
    return (bytes + 7) / 8 + 1;
}

inline QvaBlock* blockAt(QvaBlock* b, uint32_t units)
{
    return b + units;
}

inline QvaBlock* headerOf(void* p)
{
    return static_cast<QvaBlock*>(p) - 1;
}

inline QvaBlock* firstBlock(QvaArena* a)
{
    return reinterpret_cast<QvaBlock*>(a + 1);
}

inline uint32_t arenaBytes(const QvaArena* a)
{
    return uint32_t(sizeof(QvaArena)) + a->sizeUnits * 8;
}

// The free block after which b belongs in address order.  The list runs
// through the anchor, which lies below every block; at the wrap point (the
// highest free block) b belongs after it when above it or below its next.
QvaBlock* freePredecessor(QvaArena* a, QvaBlock* b)
{
    QvaBlock* p = a->freeRover;
    for (;;) {
        QvaBlock* n = p->next;
        if (p < b && b < n)
            return p;
        // The >= also covers a list holding just the anchor, where p and n are the same block and
        // the walk must still end.
        if (p >= n && (b > p || b < n))
            return p;
        p = n;
    }
}

QvaBlock* QvaHeapSearchArena(QvaHeap* heap, QvaArena* a, uint32_t units)
{
    // This also turns away the ring's anchor, whose size is 0, so callers can walk the ring
    // without a special case.
    if (a->sizeUnits < units)
        return nullptr;
    // A known largest block that is too small settles the answer without a walk. With no hint the
    // list has to be searched.
    if (a->largestHint && a->largestHint->size < units)
        return nullptr;
    QvaBlock* q = a->freeRover;
    QvaBlock* b = q->next;
    QvaBlock* largest = q;
    for (;;) {
        if (b->size >= units)
            break;
        if (b->size > largest->size)
            largest = b;
        // The rover is examined last, so reaching it means the whole list was seen and the largest
        // block found is exact. In a full arena that is the anchor with size 0.
        if (b == a->freeRover) {
            a->largestHint = largest;
            return nullptr;
        }
        q = b;
        b = b->next;
    }
    if (b == a->largestHint)
        a->largestHint = nullptr;
    if (b->size == units) {
        q->next = b->next;
    } else {
        // The request takes the low end and the remainder takes over b's place in the list, which
        // keeps address order. A one-unit remainder is a bare header, too small for any request
        // until a neighbour merges with it.
        QvaBlock* rest = blockAt(b, units);
        rest->size = b->size - units;
        rest->next = b->next;
        q->next = rest;
        b->size = units;
    }
    a->freeRover = q;
    // From here on the link field holds the owner; QvaHeapFree and QvaHeapReAlloc read the arena
    // from it.
    b->next = reinterpret_cast<QvaBlock*>(a);
    heap->rover = a;
    return b;
}

QvaArena* newArena(QvaHeap* heap, uint32_t units)
{
    uint32_t n = units > kQvaMinArenaUnits ? units : kQvaMinArenaUnits;
    uint64_t bytes = uint64_t(sizeof(QvaArena)) + uint64_t(n) * 8;
    QvaArena* a = nullptr;
    DmaBufferList* list = nullptr;
    if (heap->type == 0) {
        a = static_cast<QvaArena*>(std::malloc(size_t(bytes)));
        if (!a)
            return nullptr;
    } else {
        // The header counts towards the pages: the minimum arena is 40 + 0x4000 * 8 = 131112
        // bytes, hence 33 pages.
        uint32_t pages = uint32_t((bytes + kQvaPageBytes - 1) / kQvaPageBytes);
        if (korvex_AllocDMABufs(heap->fd, int(pages), &list, kxioctl::kBufHeapPages) != 0)
            return nullptr;
        // The arena is laid out as one run from the first entry's address, so a different page
        // size or a short list is handed back.
        if (list->size != kQvaPageBytes || list->count < pages) {
            korvex_FreeDMABufs(heap->fd, list);
            return nullptr;
        }
        a = static_cast<QvaArena*>(list->entries[0].address);
    }
    std::memset(a, 0, sizeof *a);
    a->sizeUnits = n;
    a->dmaList = list;
    QvaBlock* b = firstBlock(a);
    b->size = n;
    b->next = &a->freeHead;
    a->freeHead.next = b;
    a->freeHead.size = 0;
    a->freeRover = &a->freeHead;
    QvaArena* after = heap->rover;
    a->prev = after;
    a->next = after->next;
    after->next->prev = a;
    after->next = a;
    heap->allocatedBytes += arenaBytes(a);
    return a;
}

void releaseArena(QvaHeap* heap, QvaArena* a)
{
    // The rover must not stay on an arena about to be freed. The previous ring member may be the
    // anchor, which is a valid starting point too.
    if (heap->rover == a)
        heap->rover = a->prev;
    a->prev->next = a->next;
    a->next->prev = a->prev;
    heap->allocatedBytes -= arenaBytes(a);
    std::free(a->pageList);
    if (heap->type == 1)
        korvex_FreeDMABufs(heap->fd, a->dmaList);  // the arena lives in these pages
    else
        std::free(a);
}

void* allocateUnits(QvaHeap* heap, uint32_t units)
{
    QvaArena* start = heap->rover;
    QvaArena* a = start;
    QvaBlock* b = nullptr;
    do {
        b = QvaHeapSearchArena(heap, a, units);
        if (b)
            break;
        a = a->next;
    } while (a != start);
    if (!b) {
        a = newArena(heap, units);
        if (!a)
            return nullptr;
        b = QvaHeapSearchArena(heap, a, units);
    }
    ++a->useCount;
    return b + 1;
}

// Called after a block has grown or joined the list. If the hint named a block just swallowed by a
// merge, its old header still shows the smaller size, so the hint moves to the merged block. An
// unknown hint stays unknown.
void raiseHint(QvaArena* a, QvaBlock* b)
{
    if (a->largestHint && a->largestHint->size < b->size)
        a->largestHint = b;
}

}  // namespace

QvaHeap* QvaHeapCreate(int fd, uint32_t type)
{
    if (type > 1)
        return nullptr;
    auto* heap = static_cast<QvaHeap*>(std::calloc(1, sizeof(QvaHeap)));
    if (!heap)
        return nullptr;
    heap->fd = fd;
    heap->type = type;
    heap->ring.next = heap->ring.prev = &heap->ring;
    heap->ring.freeHead.next = &heap->ring.freeHead;
    heap->ring.freeRover = &heap->ring.freeHead;
    heap->rover = &heap->ring;
    return heap;
}

void QvaHeapDestroy(QvaHeap* heap)
{
    // Frees the record alone. Arenas go with their last block, so a heap whose blocks have all
    // been freed owns nothing more.
    std::free(heap);
}

void* QvaHeapAlloc(QvaHeap* heap, uint32_t bytes)
{
    if (bytes == 0 || bytes > kMaxRequestBytes)
        return nullptr;
    return allocateUnits(heap, unitsFor(bytes));
}

int QvaHeapFree(QvaHeap* heap, void* block)
{
    if (!block)
        return 0;
    QvaBlock* b = headerOf(block);
    auto* a = reinterpret_cast<QvaArena*>(b->next);
    --a->useCount;
    QvaBlock* p = freePredecessor(a, b);
    QvaBlock* n = p->next;
    // Merging upwards comes first, so that the merge below can join all three blocks at once. The
    // anchor lies below every block and has size 0, so neither test can match it.
    if (blockAt(b, b->size) == n) {
        b->size += n->size;
        b->next = n->next;
    } else {
        b->next = n;
    }
    QvaBlock* merged = b;
    if (blockAt(p, p->size) == b) {
        p->size += b->size;
        p->next = b->next;
        merged = p;
    } else {
        p->next = b;
    }
    raiseHint(a, merged);
    // p is still a list member after either merge, whereas the old rover may have been n, whose
    // header is now inside a larger block.
    a->freeRover = p;
    if (a->useCount > 0) {
        heap->rover = a;
        return 0;
    }
    releaseArena(heap, a);
    return 0;
}

// Unlike realloc, a null block gives null and no allocation. Zero bytes frees the block, and when
// no memory can be found the old block stays valid and unchanged.
void* QvaHeapReAlloc(QvaHeap* heap, void* block, uint32_t bytes)
{
    if (!block)
        return nullptr;
    if (bytes == 0) {
        QvaHeapFree(heap, block);
        return nullptr;
    }
    if (bytes > kMaxRequestBytes)
        return nullptr;
    QvaBlock* b = headerOf(block);
    auto* a = reinterpret_cast<QvaArena*>(b->next);
    uint32_t oldUnits = b->size;
    uint32_t newUnits = unitsFor(bytes);
    if (newUnits == oldUnits)
        return block;
    QvaBlock* p = freePredecessor(a, b);
    QvaBlock* n = p->next;
    if (newUnits < oldUnits) {
        QvaBlock* tail = blockAt(b, newUnits);
        tail->size = oldUnits - newUnits;
        b->size = newUnits;
        if (blockAt(tail, tail->size) == n) {
            tail->size += n->size;
            tail->next = n->next;
            // n's header has become part of the tail, so a rover left on it would start later
            // searches from a dead block.
            if (a->freeRover == n)
                a->freeRover = tail;
        } else {
            tail->next = n;
        }
        p->next = tail;
        raiseHint(a, tail);
        heap->rover = a;
        return block;
    }
    uint32_t growth = newUnits - oldUnits;
    // Growing in place needs the next free block to begin exactly where this one ends. Going from
    // 3 to 5 units takes 2 from it, and what is left becomes a free block at the new end.
    if (n == blockAt(b, oldUnits) && n->size >= growth) {
        if (n == a->largestHint)
            a->largestHint = nullptr;
        if (n->size == growth) {
            p->next = n->next;
            if (a->freeRover == n)
                a->freeRover = n->next;
        } else {
            QvaBlock* rest = blockAt(b, newUnits);
            rest->size = n->size - growth;
            rest->next = n->next;
            p->next = rest;
            if (a->freeRover == n)
                a->freeRover = rest;
        }
        b->size = newUnits;
        heap->rover = a;
        return block;
    }
    void* moved = allocateUnits(heap, newUnits);
    if (!moved)
        return nullptr;
    // Copies the old payload without its header unit. The old block is freed only afterwards, so
    // the new one cannot overlap it and its arena stays alive during the copy.
    std::memcpy(moved, block, (oldUnits - 1) * 8);
    QvaHeapFree(heap, block);
    return moved;
}

uint32_t* QvaHeapGetLockedPages(QvaHeap*, void* block)
{
    QvaBlock* b = headerOf(block);
    auto* a = reinterpret_cast<QvaArena*>(b->next);
    if (!a->dmaList)
        return nullptr;
    // Built once per arena and kept until releaseArena frees it, so the returned pointer is good
    // only while the arena has a block in use.
    if (!a->pageList) {
        uint32_t count = a->dmaList->count;
        a->pageList = static_cast<uint32_t*>(std::malloc(count * 2 * sizeof(uint32_t)));
        if (!a->pageList)
            return nullptr;
        for (uint32_t i = 0; i < count; ++i) {
            a->pageList[2 * i] = a->dmaList->entries[i].busAddress;
            a->pageList[2 * i + 1] = 0;
        }
    }
    // The index is that of the page holding the block's header, counted from the arena's first
    // page. With two words per page, a header in the third page gives word 4.
    uintptr_t page = reinterpret_cast<uintptr_t>(b) / kQvaPageBytes;
    uintptr_t firstPage = reinterpret_cast<uintptr_t>(firstBlock(a)) / kQvaPageBytes;
    return &a->pageList[2 * (page - firstPage)];
}

int QvaHeapFlushCache(QvaHeap* heap)
{
    return korvex_FlushCache(heap->fd);
}

// Counts whole arenas with their headers, not the bytes requested, so one small allocation in an
// ordinary heap already shows 131112.
uint32_t QvaHeapAllocatedBytes(const QvaHeap* heap)
{
    return heap->allocatedBytes;
}
