// The list name space and list storage: names, the hash of lists, blocks
// of items and the lock of a name space.
#pragma once

#include "context.h"
#include "dlist/list_state.h"

void _glInitListState(GLContext* gc);
ListSharedState* _glCreateListSharedState(GLContext* gc);
ListSharedState* _glShareListSharedState(GLContext* other);
void _glFreeListState(GLContext* gc);

void _glMarkListUsed(GLContext* gc, GLuint name);
void IncreaseBucketSize(GLContext* gc);
GLboolean _glAddItem(GLContext* gc, DisplayList* list);
void _glRemoveList(GLContext* gc, GLuint name);

void _glMakeSpaceInList(GLContext* gc, int bytes);
// EndList's work without its checks: what has been recorded becomes the
// list and the compile table is left (also when a block cannot be had).
void kxEndCompiling(GLContext* gc);
void _glTakeSpaceInList(GLContext* gc, int bytes);
void _glReclaimListSpace(GLContext* gc, DisplayList* list);

// The list of that name, or none.
DisplayList* kxFindList(const ListSharedState* ss, GLuint name);
// Unlinks the list of that name from its chain and answers it, or none.
DisplayList* kxUnlinkList(ListSharedState* ss, GLuint name);
// Gives a list's blocks (and the hardware storage its items hold) and its
// header back to the name space.
void kxDeleteList(GLContext* gc, ListSharedState* ss, DisplayList* list);
// Inserts a list at the head of its chain and grows the hash when the
// chain then holds more than 8 lists.
void kxInsertList(GLContext* gc, DisplayList* list);

// The block heap (agp: the heap of AGP copies), one caller at a time: the
// contexts that share the name space allocate from both.
void* kxListHeapAlloc(ListSharedState* ss, uint32_t bytes, bool agp = false);
void kxListHeapFree(ListSharedState* ss, void* block, bool agp = false);

// The name space's SharedSpinLock.
inline uint32_t* kxListLock(ListSharedState* ss) { return &ss->lock->nameSpace; }

// Free item bytes of the block being written.
inline int32_t kxListRoom(const GLContext* gc)
{
    const ListBlock* b = gc->list.currentList->currentBlock;
    return int32_t(b->capacity) - int32_t(b->used);
}
