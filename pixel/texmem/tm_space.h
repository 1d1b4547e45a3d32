// Texture memory for the levels of registered objects: the footprint of a
// level in the adapter's tiled layout, its bank, and the eviction of whole
// objects, chosen from the LRU list of resident level blocks, when the heap
// has no room.  Callers hold the GlobalMutex.
#pragma once

#include "pixel/texmem/tm_area.h"

#include <cstdint>

// The bytes a level takes in texture memory, per bank it uses.  A level
// that fills whole 8192-byte tiles (64 texels wide, 8192 bytes of rows
// high) is aligned; any other is padded to 8 texels and to rows of whole
// 32-byte units.  Texels of 3 bytes are stored as 4.  The slices of a
// level deeper than 1 are divided over the two banks, so each bank holds
// (depth + 1) / 2 of them; a depth of 1 gives one slice's bytes.
// aligned (may be null) answers 1 when no padding was needed.  A size that
// does not fit in 32 bits answers UINT32_MAX.
uint32_t ZarnAlignedImageSize(uint64_t width, uint64_t height, uint64_t depth, uint32_t bytesPerTexel,
                              int* aligned);

extern "C" {
// Gives texture memory to the levels of levelMask that lack it; answers
// the levels of levelMask that hold memory afterwards.  When some failed,
// or the object held other levels, all its needed levels are placed afresh.
uint16_t TMAllocateSpaceForObject(TmInfo* tm, TMObject* object, uint16_t levelMask);
// One pass over the levels of levelMask; answers the object's
// allocatedLevels.
uint16_t _TMAllocateSpaceForObject(TmInfo* tm, TMObject* object, uint16_t levelMask);
void TMUnloadObject(TmInfo* tm, TMObject* object);
// Every unpinned level of every object of every process.
void TMUnloadAllObjects(TmInfo* tm);
void TMInsertLRU(TmInfo* tm, TMBlock* block);
void TMUnloadBlock(TmInfo* tm, TMBlock* block);
// Fresh use stamps for the level blocks of the object the descriptor
// registered.
void TMAdjustLRUCount(TmInfo* tm, TMDescriptor* descriptor);
}
