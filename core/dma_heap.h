// QvaHeap: a first-fit allocator in 8-byte units over arenas of ordinary
// memory (type 0) or of kernel DMA pages the adapter can fetch from (type 1).
#pragma once

#include "core/kernel.h"

#include <cstdint>

// Every block starts with one unit: word 0 (the next free block while free,
// the owning arena while allocated) and the size in units, header included.
struct QvaBlock {
    QvaBlock* next;
    uint32_t size;
};
static_assert(sizeof(QvaBlock) == 8);

struct QvaArena {
    QvaArena* next;
    QvaArena* prev;
    QvaBlock* freeRover;     // the search starts after this free block
    QvaBlock* largestHint;   // a free block no smaller than any other; none when unknown
    QvaBlock freeHead;       // anchor of the circular, address-ordered free list (size 0)
    uint32_t sizeUnits;      // units after this header
    uint32_t useCount;
    uint32_t* pageList;      // {bus address, 0} per page, built on first request
    DmaBufferList* dmaList;  // the kernel pages of a type-1 arena
};
static_assert(sizeof(QvaArena) == 40 && sizeof(QvaArena) % 8 == 0, "blocks follow the header at unit alignment");

struct QvaHeap {
    int fd;
    uint32_t type;           // 0 ordinary memory, 1 DMA pages
    QvaArena ring;           // anchor of the arena ring; it has no blocks and never fits
    QvaArena* rover;         // arena of the last allocation or free
    uint32_t allocatedBytes;
};

inline constexpr uint32_t kQvaMinArenaUnits = 0x4000;
inline constexpr uint32_t kQvaPageBytes = 4096;

QvaHeap* QvaHeapCreate(int fd, uint32_t type);
void QvaHeapDestroy(QvaHeap* heap);
void* QvaHeapAlloc(QvaHeap* heap, uint32_t bytes);
int QvaHeapFree(QvaHeap* heap, void* block);
void* QvaHeapReAlloc(QvaHeap* heap, void* block, uint32_t bytes);
uint32_t* QvaHeapGetLockedPages(QvaHeap* heap, void* block);
int QvaHeapFlushCache(QvaHeap* heap);
uint32_t QvaHeapAllocatedBytes(const QvaHeap* heap);
