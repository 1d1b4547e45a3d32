// Display-list records: the name space shared by the contexts that share
// lists, the lists and their blocks of items, and the list part of a
// context (the list base lies apart from the rest).
#pragma once

#include "gl.h"

#include <cstddef>
#include <cstdint>

struct QvaHeap;
struct ListBlock;

// Names first .. first + count - 1 are in use.  The ranges of a name space
// are sorted, never overlap, never touch (neighbours are merged), never
// empty, and never hold name 0.
struct ListNameRange {
    ListNameRange* next;
    GLuint first;
    uint32_t count;
};

// The words behind ListSharedState::lock: the name space's SharedSpinLock,
// and a second spin word that keeps the heap of list blocks to one caller
// at a time (contexts compile into it without the name-space lock while
// another context frees lists under it).
struct ListLockWords {
    uint32_t nameSpace;
    uint32_t blockHeap;
};

struct DisplayList;

struct ListSharedState {
    DisplayList** buckets;     // bucketMask + 1 chain heads; a list lives in chain name & bucketMask
    uint32_t bucketMask;       // 1023, then times 4 plus 3 whenever a chain passes 8 lists
    ListNameRange* usedRanges; // ascending
    int32_t shareCount;
    ListLockWords* lock;
    QvaHeap* blockHeap;        // ordinary memory: every list header and block
    QvaHeap* agpHeap;          // DMA pages: AGP copies of hardware list items
};
static_assert(!kLayoutChecked || sizeof(ListSharedState) == 28);

// A list: allocated from blockHeap, visible to lookups from its EndList on.
struct DisplayList {
    DisplayList* next;           // next list of the same chain
    ListBlock* firstBlock;
    ListBlock* currentBlock;     // block being written while compiling
    ListBlock* optimizedChain;   // chain the EndList passes build; null otherwise
    GLuint name;
    uint32_t size;               // item bytes; 0: the list is empty and never executed
};
static_assert(!kLayoutChecked || sizeof(DisplayList) == 24);

// A block of items: the next item is written at items() + used.
struct ListBlock {
    ListBlock* next;
    uint32_t used;
    uint32_t capacity;

    uint8_t* items() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* items() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};
static_assert(!kLayoutChecked || sizeof(ListBlock) == 12);

// Blocks hold whole multiples of this many item bytes; the first block of
// a list is one unit in 16,380 bytes.
inline constexpr uint32_t kListBlockUnit = 16368;
inline constexpr uint32_t kFirstListBlockBytes = 16380;
// Free item bytes every compile entry leaves behind its item, so that the
// next entry of up to 80 payload bytes writes without asking for room.
inline constexpr uint32_t kListSlackBytes = 84;

// The optimiser settings, read from the environment at context creation.
struct ListOptions {
    uint32_t optMask;        // which EndList passes may run
    int32_t minBBoxVerts;
    uint32_t maxBBoxVerts;
    float guardFactor;       // widens the x and y planes of the octagon test
    int32_t minBTreePrims;
    int32_t maxBTreeLevel;
    int32_t beToDAVerts;
    int32_t colorCompress;
};

struct ListBaseState {
    GLuint listBase;         // added to every name of CallLists
};

struct ListState {
    ListSharedState* listSharedState;
    DisplayList* currentList;    // list being compiled, or none
    uint8_t* listWritePointer;   // next item of currentList's currentBlock; null when not compiling
    GLenum listMode;             // mode of the last NewList
    int32_t listNesting;         // depth of list execution, 0 for the outermost list
    ListOptions listOptions;
};
