// The texture-manager area: one block of memory that the kernel module
// shares between every process of the adapter, holding the registry of
// processes and contexts, the allocator of its own records, the rectangle
// heap of texture memory and the resident level blocks.
//
// Each process maps the area at its own address, so no record in it holds
// a pointer to another: every link is a byte offset from the start of the
// area, 0 meaning none.  Every record below is read and written byte-wise by
// other processes; their layouts are pinned by static_assert and must not
// change.  The area is changed only under the device's GlobalMutex.
#pragma once

#include "pixel/texmem/tm_services.h"

#include <cstddef>
#include <cstdint>

namespace tmarea {
inline constexpr uint32_t kSetupFlag = 0x40;     // 0 until the first process set the area up, then 1
inline constexpr uint32_t kHeaderOffset = 0x44;  // where the ShmMap header starts
inline constexpr uint32_t kHeaderSize = 3248;
inline constexpr uint32_t kMagic = 0xfeedbac1u;
inline constexpr int kMaxProcesses = 128;
inline constexpr int kNoSlot = 129;              // tm_AddGP's answer when every slot is taken
inline constexpr int kLevels = 13;
inline constexpr int kBuckets = 30;
}  // namespace tmarea

// One process that uses the area.
struct GP {
    uint32_t inUse;       // 1 while the slot belongs to a process
    uint32_t pid;         // the system's process id when the slot was taken
    uint32_t tmPid;       // the id kept in the process's TmInfo; every lookup compares this word
    uint32_t rcxList;     // first RCX
    uint32_t objectList;  // first TMObjectLink
};
static_assert(sizeof(GP) == 20);

// One rendering context of a process.  pipe and context are addresses in
// that process; other processes only compare them.
struct RCX {
    uint32_t pipe;        // the context's PipeInfo: the key the record is found by
    uint32_t context;     // its GLContext
    uint32_t unused8;
    uint32_t activeList;  // first TMActiveRecord
    uint32_t next;
};
static_assert(sizeof(RCX) == 20);

// A texture object the process registered.
struct TMObjectLink {
    uint32_t unused0;
    uint32_t object;      // its TMObject
    uint32_t next;
    uint32_t unused12;
};
static_assert(sizeof(TMObjectLink) == 16);

// A texture object a context activated.
struct TMActiveRecord {
    uint32_t loadCount;   // the object's loadCount at the activation
    uint32_t object;      // its TMObject
    uint32_t next;
    uint32_t unused12;
};
static_assert(sizeof(TMActiveRecord) == 16);

// A rectangle of the texture-memory field: x is the bank (0 or 1, width 2),
// y the byte offset within the bank.
struct OH {
    int32_t state;        // kOhSpare, kOhFree, kOhUsed or kOhOrphan
    int32_t owner;        // owning process id; -1 for the heap's own reservations
    uint32_t pinned;      // 1 while the rectangle counts in pinnedTotal
    uint32_t x, y, cx, cy;
    uint32_t next, prev;  // its list: free list, used list or spareNodes
    uint32_t left, up, right, down;  // neighbours; freeHead at the edges of the field
};
static_assert(sizeof(OH) == 52);
inline constexpr int32_t kOhSpare = -1;   // record in spareNodes
inline constexpr int32_t kOhFree = 0;
inline constexpr int32_t kOhUsed = 1;
inline constexpr int32_t kOhOrphan = 2;   // allocated rectangle left behind by DisableOffscreenHeap

// The allocator's words at the end of the header.
struct ShmAllocator {
    uint32_t poolStart;        // first byte after the header
    uint32_t poolBreak;        // first byte of the pool not yet cut
    uint32_t poolRemaining;    // bytes of the pool not yet cut
    uint32_t pageSize;
    uint32_t pageBucket;       // smallest k with 8 << k >= pageSize
    uint32_t unused14;
    uint32_t cleared[2];
    uint32_t recentFreeCount;
    uint32_t recentFreeIndex;
    uint32_t freeLists[tmarea::kBuckets];
    uint32_t recentFree[tmarea::kBuckets];   // recently freed blocks of the page bucket and above
    uint32_t carveCounts[tmarea::kBuckets];  // blocks cut from the pool at a time
    uint32_t inUseCounts[tmarea::kBuckets];  // blocks handed out and not freed
};
static_assert(sizeof(ShmAllocator) == 520);

// The header of the area.
struct ShmMap {
    uint32_t lastPipe;         // PipeInfo of the last context that set it; only written
    uint32_t setupCount;       // set-ups of the area so far: registrations of an earlier one are gone
    uint32_t magic;
    uint32_t setupPid;
    uint32_t gpCount;          // slots in use
    GP gp[tmarea::kMaxProcesses];
    uint32_t banksInitialised;
    uint32_t freeBank0;        // largest free block of bank 0 at set-up, bytes
    uint32_t freeBank1;
    uint32_t freeBothBanks;    // largest free block spanning both banks, bytes per bank
    OH freeHead;               // head of the free list, sorted by cx then cy
    OH usedHead;               // head of the used list
    uint32_t spareNodes;       // OH records not in use
    uint32_t nodeBlocks;       // the 4096-byte blocks OH records are cut from
    uint32_t pinnedTotal;      // bytes of pinned rectangles, over both banks
    uint32_t unusedA98;
    uint32_t lruHead;          // TMBlock list, ascending by the owners' lruKey
    uint32_t lruTail;
    uint32_t stampCounter;     // next use stamp
    ShmAllocator alloc;
};
static_assert(sizeof(ShmMap) == tmarea::kHeaderSize);
static_assert(offsetof(ShmMap, gp) == 0x14 && offsetof(ShmMap, banksInitialised) == 0xa14);
static_assert(offsetof(ShmMap, freeHead) == 0xa24 && offsetof(ShmMap, usedHead) == 0xa58);
static_assert(offsetof(ShmMap, spareNodes) == 0xa8c && offsetof(ShmMap, pinnedTotal) == 0xa94);
static_assert(offsetof(ShmMap, lruHead) == 0xa9c && offsetof(ShmMap, stampCounter) == 0xaa4);
static_assert(offsetof(ShmMap, alloc) == 0xaa8);
static_assert(offsetof(ShmMap, alloc.recentFreeCount) == 0xac8 && offsetof(ShmMap, alloc.freeLists) == 0xad0);
static_assert(offsetof(ShmMap, alloc.recentFree) == 0xb48 && offsetof(ShmMap, alloc.carveCounts) == 0xbc0);
static_assert(offsetof(ShmMap, alloc.inUseCounts) == 0xc38);

// The part of a level box that is loaded or that the adapter wrote.
struct TMRegion {
    uint16_t x, y, z, width, height, depth;
};
static_assert(sizeof(TMRegion) == 12);

struct TMLevelEntry {
    uint32_t image;            // address of the level's host copy in the process that wrote it
    uint32_t unused4;
    TMRegion region;           // part to load
    TMRegion unsavedRegion;    // part the adapter wrote that the host copy lacks
};
static_assert(sizeof(TMLevelEntry) == 32);

// The texture-manager part of a texture object; copied whole into its
// TMObject, so its offsets are part of the area's format.
struct TMDescriptor {
    uint8_t dimensions;        // 1, 2 or 3
    uint8_t texelSizeCode;     // bytes per texel: 1, 2, 3 or 4 (3 is placed as 4)
    uint8_t log2Width;         // counted from level 0
    uint8_t log2Height;
    uint8_t log2Depth;
    uint8_t border;
    uint16_t neededLevels;     // levels that must be resident
    uint16_t dirtyLevels;
    uint16_t regionLevels;
    uint32_t lruKey;           // sort key of the LRU list, compared unsigned
    TMLevelEntry levelEntries[tmarea::kLevels];
    uint32_t pinned;           // nonzero: never evicted
    uint32_t sharedOffset;     // the TMObject's offset; 0 = not registered
    uint32_t loadedStamp;
    uint32_t origins[tmarea::kLevels];  // texture-memory address word, + 0x80000000 when unpadded
    uint32_t areaSetup;        // the area's setupCount when the object was registered
    uint16_t loadLevels;
    uint16_t unused502;
    uint32_t loadCount;
    uint16_t unsavedLevels;
    uint8_t needsActivation;
    uint8_t unused511;
};
static_assert(sizeof(TMDescriptor) == 512);
static_assert(offsetof(TMDescriptor, neededLevels) == 6 && offsetof(TMDescriptor, lruKey) == 12);
static_assert(offsetof(TMDescriptor, pinned) == 432 && offsetof(TMDescriptor, origins) == 444);
static_assert(offsetof(TMDescriptor, loadLevels) == 500 && offsetof(TMDescriptor, loadCount) == 504);
static_assert(offsetof(TMDescriptor, unsavedLevels) == 508 && offsetof(TMDescriptor, needsActivation) == 510);

// A registered texture object in the area.
struct TMObject {
    TMDescriptor d;
    uint16_t allocatedLevels;  // levels with texture memory
    uint16_t loadedLevels;     // levels whose texels were loaded
    uint32_t unused516;
    uint32_t levelBlocks[tmarea::kLevels];  // TMBlock per level
    uint32_t activeCount;      // recorded activations; only zero or nonzero matters
    uint8_t alignedLevel[tmarea::kLevels];  // 1 when the level needed no padding
    uint8_t inUse;             // 1 while a validation or restore works on it: never evicted
    uint8_t unused590[54];
};
static_assert(sizeof(TMObject) == 644);
static_assert(offsetof(TMObject, levelBlocks) == 520 && offsetof(TMObject, activeCount) == 572);
static_assert(offsetof(TMObject, alignedLevel) == 576 && offsetof(TMObject, inUse) == 589);

// A resident texture level.
struct TMBlock {
    int32_t stamp;             // use stamp, compared signed when a victim is chosen
    uint16_t bank;             // 0 or 1; 0 for two-bank levels
    uint16_t unused6;
    uint32_t size;             // bytes per bank
    uint32_t address;          // bank << 28 | byte offset
    uint32_t node;             // its OH
    uint32_t unused20;
    uint16_t levelBit;         // 1 << level
    uint16_t unused26;
    uint32_t owner;            // its TMObject
    uint32_t next, prev;       // LRU list
    uint32_t unused40;
};
static_assert(sizeof(TMBlock) == 44);
static_assert(offsetof(TMBlock, levelBit) == 24 && offsetof(TMBlock, owner) == 28 && offsetof(TMBlock, next) == 32);

// Every link and offset in the area was written by some process, and a
// faulty one may have written anything.  Each is bounded here by this
// process's mapping: the record must lie whole in it, past the set-up
// flag, at a boundary of its alignment.  One that does not is damage: the
// area is marked damaged and the access lands on a zero-filled record of
// this process instead, so that no walk follows the link and no write
// leaves the mapping.  Every walk of a list counts its steps (TmWalk) and
// stops as damage once it has taken more than the area has room for
// records.  The manager's entries repair a damaged area before they let
// the GlobalMutex go (tmRepairDamage): it is set up afresh, and every
// process finds its registrations gone and makes them again.
void tmMarkDamaged(const TmInfo* tm, const char* what);
// What damage this process found in the area since its last repair, or
// none.
const char* tmDamage(const TmInfo* tm);
void tmClearDamage();

// `bytes` bytes of the area at offset, aligned to `alignment`; none for
// offset 0.
uint8_t* tmCheckedBytes(const TmInfo* tm, uint32_t offset, uint32_t bytes, uint32_t alignment);

template <class T>
inline T* tmAt(const TmInfo* tm, uint32_t offset)
{
    return reinterpret_cast<T*>(tmCheckedBytes(tm, offset, sizeof(T), alignof(T)));
}

// The offset of a record of this process's mapping; 0 for none and for
// anything outside it.
inline uint32_t tmOffset(const TmInfo* tm, const void* record)
{
    const auto* p = static_cast<const uint8_t*>(record);
    return p && p >= tm->base && p < tm->base + tm->size ? uint32_t(p - tm->base) : 0;
}

// The header of this process's mapping.
inline ShmMap* tmShm(const TmInfo* tm)
{
    return tmAt<ShmMap>(tm, tm->headerOffset);
}

// One walk of a list in the area: step() answers false, with the area
// marked damaged, once the walk has taken more steps than the area has
// room for records of that size (the list runs in a circle).
struct TmWalk {
    const TmInfo* tm;
    uint32_t left;
    TmWalk(const TmInfo* area, uint32_t recordBytes) : tm(area), left(area->size / recordBytes + 1) {}
    bool step()
    {
        if (left) {
            --left;
            return true;
        }
        tmMarkDamaged(tm, "a list that runs in a circle");
        return false;
    }
};

// Process-local addresses kept in the area as 32-bit words.
inline uint32_t tmAddressWord(const void* p)
{
    return uint32_t(reinterpret_cast<uintptr_t>(p));
}
