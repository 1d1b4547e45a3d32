// The allocator of the texture-manager area: every record the manager
// keeps in the area comes from it, as an area offset, so any process can
// free what another allocated.  Power-of-two buckets with a free list each,
// cut from the front of a pool and, once the pool is used up, from larger
// free blocks.  Callers hold the GlobalMutex.
#pragma once

#include "pixel/texmem/tm_area.h"

#include <cstdint>

// A block's 8-byte header: while handed out, word 0 is kBlockInUse and
// word 1 its bucket; while free, word 0 links the next free block of the
// bucket.
inline constexpr uint32_t kBlockInUse = 0xef;
inline constexpr uint32_t kBlockHeader = 8;

extern "C" {
// Set-up, once poolStart and poolRemaining are set.
void tm_initmalloc(TmInfo* tm);
// Area offset of at least n usable bytes, or 0 (n 0, or nothing found).
uint32_t tm_malloc(TmInfo* tm, uint32_t n);
// Returns a block; 0 and anything not handed out are ignored.
void tm_free(TmInfo* tm, uint32_t offset);
// The bucket of a request of n bytes, or -1 when none is large enough.
int _whatbucket(TmInfo* tm, uint32_t n);
// Turns the free block (of bucket from) into a block of the bucket n needs
// and hands the rest to the free lists.
void tm_splitbucket(TmInfo* tm, uint32_t block, int from, uint32_t n);
}

// The allocator's words in the area.
inline ShmAllocator* tmAllocator(const TmInfo* tm)
{
    return &tmShm(tm)->alloc;
}
