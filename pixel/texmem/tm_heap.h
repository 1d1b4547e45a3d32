// The rectangle heap of texture memory.  The adapter's texture memory is a
// field two banks wide (x) and kBankBytes high (y, the byte offset within a
// bank); a level takes a rectangle of one bank, or of both banks at the same
// offsets.  Free and allocated rectangles are OH records in the area: free
// ones in one list sorted by width then height, allocated ones in another,
// and each knows a neighbour on every side so that a freed rectangle merges
// with free neighbours.  Callers hold the GlobalMutex.
#pragma once

#include "pixel/texmem/tm_area.h"

#include <cstdint>

namespace tmheap {
inline constexpr uint32_t kBankBytes = 0x8000000;  // the field's height
inline constexpr uint32_t kMinHeight = 4;           // no rectangle is lower
inline constexpr uint32_t kNodeBlockBytes = 4096;   // OH records come in blocks of this size
inline constexpr uint32_t kNodesPerBlock = 78;      // after the block's link word
static_assert(4 + kNodesPerBlock * sizeof(OH) <= kNodeBlockBytes);
inline constexpr uint32_t kFieldEdge = 0x7fffffff;  // freeHead's width and height: every sorted walk stops there
}  // namespace tmheap

// Request flags of AllocateTexture.
inline constexpr uint32_t kTexBank0 = 1, kTexBank1 = 2;  // both: the two banks; neither: any one bank
inline constexpr uint32_t kTexAlign8K = 4;               // 8192-byte alignment instead of 64
inline constexpr uint32_t kTexPinned = 8;

// What a level asks of the heap, and where it got it.
struct TexAllocRequest {
    uint32_t flags;
    uint32_t size;     // bytes per bank
    uint32_t node;     // out: the OH
    uint32_t bank;     // out: its first bank
    uint32_t address;  // out: bank << 28 | offset, the word the texture units take
};
static_assert(sizeof(TexAllocRequest) == 20);

extern "C" {
// Builds the heap over the whole field and reserves what lies outside
// [texMemStart, texMemEnd) of the TmInfo, both counted over the two banks.
void EnableOffscreenHeap(TmInfo* tm);
// Empties the heap; allocated rectangles of processes stay behind as
// orphans in the used list.
void DisableOffscreenHeap(TmInfo* tm);
// A rectangle cx banks wide and cy bytes high for owner.  textureMode: x is
// a bank (-1 any) and yOrAlignment the alignment of y; otherwise (x,
// yOrAlignment) is the exact place.
OH* pohAllocate(TmInfo* tm, int32_t owner, int32_t x, uint32_t yOrAlignment, uint32_t cx, uint32_t cy,
                bool textureMode);
// Shrinks a free node to width x height; what is cut off becomes free nodes
// to its right and below.
bool bFreeRightAndBottomSpace(TmInfo* tm, OH* node, uint32_t width, uint32_t height);
void pohFree(TmInfo* tm, OH* node);
OH* pohNewNode(TmInfo* tm);
void vOhFreeNode(TmInfo* tm, OH* node);
bool AllocateTexture(TmInfo* tm, TexAllocRequest* request);
// Frees the rectangle when it is still allocated.
void FreeTexture(TmInfo* tm, uint32_t nodeOffset);
// Frees every rectangle a process owns.
void FreeTextureMemory(TmInfo* tm, int pid);
}
