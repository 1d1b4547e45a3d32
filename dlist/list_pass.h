// What every EndList pass shares: the current form of the list it reads
// (the block an earlier pass built, else the compiled chain) and the one
// block it writes.
#pragma once

#include "dlist/list_items.h"
#include "dlist/name_space.h"

#include <algorithm>

// The list as the previous passes left it: its first block and its bytes.
struct ListSource {
    const ListBlock* first;
    uint32_t bytes;
};

inline ListSource kxPassSource(const DisplayList* list)
{
    if (list->optimizedChain)
        return {list->optimizedChain, list->optimizedChain->used};
    return {list->firstBlock, list->size};
}

// Calls f(item) for every item of the chain from `first` in order; the
// items are writable when the blocks are.
template <class Block, class F>
void kxForEachItem(Block* first, F f)
{
    for (Block* b = first; b; b = b->next)
        for (auto* p = b->items(); p < b->items() + b->used; p += itemBytes(p))
            f(p);
}

template <class F>
void kxForEachItem(const ListSource& source, F f)
{
    kxForEachItem(source.first, f);
}

// A new empty block of at least `capacity` item bytes (never below one
// block unit), or none.
inline ListBlock* kxNewPassBlock(GLContext* gc, uint32_t capacity)
{
    capacity = std::max(capacity, kListBlockUnit);
    auto* block = static_cast<ListBlock*>(kxListHeapAlloc(gc->list.listSharedState, sizeof(ListBlock) + capacity));
    if (block)
        *block = {nullptr, 0, capacity};
    return block;
}

// The pass's block becomes the list's current form: the previous pass's
// block is given back, the list's size follows the new block.
inline void kxInstallPassBlock(GLContext* gc, DisplayList* list, ListBlock* block, uint32_t used)
{
    block->used = used;
    list->size = used;
    if (list->optimizedChain)
        kxListHeapFree(gc->list.listSharedState, list->optimizedChain);
    list->optimizedChain = block;
}
