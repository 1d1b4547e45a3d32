// The list name space (the hash of lists, the ranges of names in use, the
// share count and the lock) and the blocks that list items are written to.
#include "dlist/name_space.h"

#include "core/dma_heap.h"
#include "core/error.h"
#include "dlist/compile.h"
#include "dlist/hw_items.h"
#include "proc_functions.h"
#include "state/state_common.h"
#include "state/spin_lock.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Keeps the display lists of a share group and the memory they live in. Names in use are a sorted
// chain of ranges, separate from the hash that maps a name to its compiled list, so a name can be
// in use with no list behind it. GenLists and DeleteLists change the ranges under the name space
// lock, while the heap functions take a second lock of their own. During compilation, space is
// made in the current block, then taken once an item is written, and at the end the blocks are
// trimmed to what they hold.
constexpr uint32_t kInitialBucketMask = 1023;
constexpr uint32_t kMaxChainLength = 8;

// An environment variable read as "%d"; false when it is absent or holds
// no number.
bool envNumber(const char* name, int& value)
{
    const char* text = std::getenv(name);
    // Text after the number is ignored, so "12abc" reads as 12. On failure value keeps what it
    // had, so callers use it only after a true result.
    return text && std::sscanf(text, "%d", &value) == 1;
}

ListOptions readListOptions()
{
    // These defaults stand wherever the environment gives no number; the tests below replace them
    // one field at a time.
    ListOptions o{0xffff, 200, 576, 1.15f, 1000, 14, 3, 0};
    int v = 0;
    if (envNumber("_OGL_DL_OPT_LVL", v)) {
        switch (v) {
        case 1: o.optMask = 0xf; break;
        case 2: o.optMask = 0xff; break;
        case 3: o.optMask = 0xffff; break;
        case 4: {
            int level = 0;
            unsigned mask = 0;
            // The "%d" above stops at the comma, so "4,ff" arrives here as level 4 and is read
            // again for its hexadecimal mask, giving 0xff. A plain "4" matches only one field and
            // keeps the default 0xffff.
            if (std::sscanf(std::getenv("_OGL_DL_OPT_LVL"), "%d,%x", &level, &mask) == 2)
                o.optMask = mask;
            break;
        }
        // Any other number, 0 and negatives included, clears the whole mask.
        default: o.optMask = 0; break;
        }
    }
    if (envNumber("_OGL_MIN_BBOX_VERTS", v))
        o.minBBoxVerts = v < 32 ? 32 : v;
    if (envNumber("_OGL_MAX_BBOX_VERTS", v))
        o.maxBBoxVerts = uint32_t(v);
    // Compared unsigned: a negative setting stays, as a very large value.
    if (o.maxBBoxVerts < 2 * uint32_t(o.minBBoxVerts))
        o.maxBBoxVerts = 2 * uint32_t(o.minBBoxVerts);
    if (std::getenv("_OGL_DISABLE_VIEWPORT_SCISSOR"))
        o.guardFactor = 1.0f;
    if (envNumber("_OGL_MIN_BTREE_PRIMS", v))
        o.minBTreePrims = v < 1 ? 1000 : v;
    // A level outside 1 to 20 falls back to the default 14 instead of being clamped to the nearer
    // end.
    if (envNumber("_OGL_MAX_BTREE_LEVEL", v))
        o.maxBTreeLevel = v < 1 || v > 20 ? 14 : v;
    if (envNumber("_OGL_BE_TO_DA_VERTS", v))
        o.beToDAVerts = v < 0 ? 0 : v;
    if (std::getenv("_OGL_ENABLE_COLOR_COMPRESS"))
        o.colorCompress = 1;
    return o;
}

// Returns null when memory runs out. The new record is not linked in yet; the caller does that, so
// a failure leaves the chain as it was.
ListNameRange* newRange(GLContext* gc, ListNameRange* next, GLuint first, uint32_t count)
{
    auto* r = static_cast<ListNameRange*>(_glMalloc(gc, sizeof(ListNameRange)));
    if (r)
        *r = {next, first, count};
    return r;
}

// Absorbs r's successor when the two now touch.
void mergeWithNext(GLContext* gc, ListNameRange* r)
{
    ListNameRange* n = r->next;
    // Ranges are half open: first 1 with count 3 covers 1 to 3 and touches a successor that starts
    // at 4.
    if (n && r->first + r->count == n->first) {
        r->count += n->count;
        r->next = n->next;
        _glFree(gc, n);
    }
}

void freeBlocks(ListSharedState* ss, ListBlock* block)
{
    while (block) {
        // The link lies inside the block, so it is read before the block goes back to the heap.
        ListBlock* next = block->next;
        kxListHeapFree(ss, block);
        block = next;
    }
}

}  // namespace

void* kxListHeapAlloc(ListSharedState* ss, uint32_t bytes, bool agp)
{
    // One lock word guards both heaps. It is separate from the name space lock, so this may be
    // called while that one is held, as DeleteLists does.
    SpinWriteHold hold(&ss->lock->blockHeap);
    return QvaHeapAlloc(agp ? ss->agpHeap : ss->blockHeap, bytes);
}

// The agp flag must match the one used for the allocation, because it alone selects the heap the
// block returns to.
void kxListHeapFree(ListSharedState* ss, void* block, bool agp)
{
    SpinWriteHold hold(&ss->lock->blockHeap);
    QvaHeapFree(agp ? ss->agpHeap : ss->blockHeap, block);
}

void _glInitListState(GLContext* gc)
{
    gc->listBase.listBase = 0;
    ListState& l = gc->list;
    l.listSharedState = nullptr;
    l.currentList = nullptr;
    l.listWritePointer = nullptr;
    l.listOptions = readListOptions();
}

ListSharedState* _glCreateListSharedState(GLContext* gc)
{
    // Zeroed memory gives an empty range chain, and the zeroed bucket array below gives empty hash
    // chains.
    auto* ss = static_cast<ListSharedState*>(_glCalloc(gc, 1, sizeof(ListSharedState)));
    if (!ss)
        return nullptr;
    ss->bucketMask = kInitialBucketMask;
    ss->buckets = static_cast<DisplayList**>(_glCalloc(gc, kInitialBucketMask + 1, sizeof(DisplayList*)));
    ss->lock = static_cast<ListLockWords*>(_glCalloc(gc, 1, sizeof(ListLockWords)));
    ss->shareCount = 1;
    if (ss->buckets && ss->lock) {
        ss->blockHeap = QvaHeapCreate(gc->tail.drmFd, 0);
        if (ss->blockHeap) {
            ss->agpHeap = QvaHeapCreate(gc->tail.drmFd, 1);
            if (ss->agpHeap)
                return ss;
            // Reached only when the second heap fails; the code then falls through to release the
            // rest, so a caller gets a complete name space or null.
            QvaHeapDestroy(ss->blockHeap);
        }
    }
    _glFree(gc, ss->lock);
    _glFree(gc, ss->buckets);
    _glFree(gc, ss);
    return nullptr;
}

ListSharedState* _glShareListSharedState(GLContext* other)
{
    ListSharedState* ss = other->list.listSharedState;
    // The count is changed under the same lock that _glFreeListState holds when it decides whether
    // it is the last user.
    SpinWriteHold hold(kxListLock(ss));
    ++ss->shareCount;
    return ss;
}

void _glFreeListState(GLContext* gc)
{
    ListSharedState* ss = gc->list.listSharedState;
    if (!ss)
        return;
    gc->list.listSharedState = nullptr;
    SpinLockWrite(kxListLock(ss));
    if (ss->shareCount > 1) {
        --ss->shareCount;
        SpinUnlockWrite(kxListLock(ss));
        return;
    }
    // The lock is released before the teardown because its own memory is freed below.
    SpinUnlockWrite(kxListLock(ss));
    // The last user: nobody else can reach the name space any more.  Its
    // hardware items give their AGP blocks back through the context's
    // name space while the lists go.
    gc->list.listSharedState = ss;
    // The mask is the bucket count less one, so the last bucket is the one at the mask itself.
    for (uint32_t b = 0; b <= ss->bucketMask; ++b) {
        for (DisplayList* list = ss->buckets[b]; list;) {
            DisplayList* next = list->next;
            kxDeleteList(gc, ss, list);
            list = next;
        }
    }
    for (ListNameRange* r = ss->usedRanges; r;) {
        ListNameRange* next = r->next;
        _glFree(gc, r);
        r = next;
    }
    gc->list.listSharedState = nullptr;
    QvaHeapDestroy(ss->blockHeap);
    QvaHeapDestroy(ss->agpHeap);
    _glFree(gc, ss->buckets);
    _glFree(gc, ss->lock);
    _glFree(gc, ss);
}

DisplayList* kxFindList(const ListSharedState* ss, GLuint name)
{
    DisplayList* list = ss->buckets[name & ss->bucketMask];
    while (list && list->name != name)
        list = list->next;
    return list;
}

DisplayList* kxUnlinkList(ListSharedState* ss, GLuint name)
{
    // Walks the links instead of the lists, so removing the head of a chain needs no special case.
    // The caller becomes the owner of the list returned.
    DisplayList** link = &ss->buckets[name & ss->bucketMask];
    while (*link && (*link)->name != name)
        link = &(*link)->next;
    DisplayList* list = *link;
    if (list)
        *link = list->next;
    return list;
}

void kxDeleteList(GLContext* gc, ListSharedState* ss, DisplayList* list)
{
    // The hardware storage goes first, while the list and its blocks still exist. The header goes
    // last, since the block chains are reached through it.
    _glFreeMultiDrawArrayHW(gc, list);
    if (list->optimizedChain)
        freeBlocks(ss, list->optimizedChain);
    freeBlocks(ss, list->firstBlock);
    kxListHeapFree(ss, list);
}

// Does not look for a list of the same name; an older one has to be unlinked beforehand or both
// stay in the chain. Takes no lock itself.
void kxInsertList(GLContext* gc, DisplayList* list)
{
    ListSharedState* ss = gc->list.listSharedState;
    DisplayList** head = &ss->buckets[list->name & ss->bucketMask];
    list->next = *head;
    *head = list;
    uint32_t length = 0;
    for (DisplayList* l = *head; l; l = l->next)
        ++length;
    if (length > kMaxChainLength)
        IncreaseBucketSize(gc);
}

void IncreaseBucketSize(GLContext* gc)
{
    ListSharedState* ss = gc->list.listSharedState;
    // Quadruples the buckets and keeps the mask all ones: 1023 becomes 4095. Names 5 and 1029
    // share bucket 5 before and are apart afterwards.
    const uint32_t mask = ss->bucketMask * 4 + 3;
    auto* heads = static_cast<DisplayList**>(_glCalloc(gc, mask + 1, sizeof(DisplayList*)));
    if (!heads)
        return;  // longer chains, still correct lookups
    for (uint32_t b = 0; b <= ss->bucketMask; ++b) {
        for (DisplayList* list = ss->buckets[b]; list;) {
            DisplayList* next = list->next;
            // Lists are relinked, not copied, so pointers to them stay valid. The old array is
            // freed only after every chain has moved.
            list->next = heads[list->name & mask];
            heads[list->name & mask] = list;
            list = next;
        }
    }
    _glFree(gc, ss->buckets);
    ss->buckets = heads;
    ss->bucketMask = mask;
}

GLboolean _glAddItem(GLContext* gc, DisplayList* list)
{
    kxInsertList(gc, list);
    return GL_TRUE;
}

// Removes only the compiled list; the name stays in its used range.
void _glRemoveList(GLContext* gc, GLuint name)
{
    ListSharedState* ss = gc->list.listSharedState;
    if (DisplayList* list = kxUnlinkList(ss, name))
        kxDeleteList(gc, ss, list);
}

void out_ListBase(GLContext* gc, GLuint base)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // The base belongs to the context and not to the shared name space, so no lock is needed.
    gc->listBase.listBase = base;
}

GLuint out_GenLists(GLContext* gc, GLsizei range)
{
    if (refusedInsideBeginEnd(gc))
        return 0;
    if (range < 0) {
        _glSetError(gc, GL_INVALID_VALUE);
        return 0;
    }
    if (range == 0)
        return 0;
    ListSharedState* ss = gc->list.listSharedState;
    SpinWriteHold hold(kxListLock(ss));
    if (!ss->usedRanges) {
        // The first range starts at 1, because 0 is the answer for failure.
        ss->usedRanges = newRange(gc, nullptr, 1, uint32_t(range));
        return ss->usedRanges ? 1 : 0;
    }
    for (ListNameRange* r = ss->usedRanges; r; r = r->next) {
        const GLuint c = r->first + r->count;  // first free name after r
        if (int32_t(c + uint32_t(range) - 1) < 0)
            return 0;  // would pass 0x7fffffff
        ListNameRange* n = r->next;
        // With 1 to 3 and 10 onwards in use, c is 4. A request for 5 names ends at 8 and leaves 9
        // free, so r simply grows; a request for 6 fills the gap exactly and the two ranges are
        // joined below.
        if (!n || c + uint32_t(range) < n->first) {
            r->count += uint32_t(range);
            return c;
        }
        if (c + uint32_t(range) == n->first) {
            r->count += uint32_t(range);
            mergeWithNext(gc, r);
            return c;
        }
    }
    return 0;
}

GLboolean out_IsList(GLContext* gc, GLuint name)
{
    if (refusedInsideBeginEnd(gc))
        return GL_FALSE;
    // Read under the lock: another context may be changing the ranges.
    ListSharedState* ss = gc->list.listSharedState;
    SpinReadHold hold(kxListLock(ss));
    // The ranges ascend, so the search stops at the first one that starts above name. The hash is
    // not consulted: a name from GenLists counts even before a list is compiled for it.
    for (const ListNameRange* r = ss->usedRanges; r && r->first <= name; r = r->next)
        if (name - r->first < r->count)
            return GL_TRUE;
    return GL_FALSE;
}

void _glMarkListUsed(GLContext* gc, GLuint name)
{
    ListSharedState* ss = gc->list.listSharedState;
    ListNameRange* r = ss->usedRanges;
    // A name that neither lies in nor touches the first range from below becomes a new head, which
    // keeps the chain sorted.
    if (!r || name < r->first - 1) {
        if (ListNameRange* added = newRange(gc, r, name, 1))
            ss->usedRanges = added;
        return;
    }
    // Stops at the range that holds or touches name, or else at the last one before it. A name
    // just past r stays with r even if it also touches the next range, so that growing r can then
    // join both: 1 to 3 and 5 to 6 with name 4 become 1 to 6.
    while (r->next && name > r->first + r->count && name >= r->next->first - 1)
        r = r->next;
    if (name >= r->first && name - r->first < r->count)
        return;
    if (name == r->first - 1) {
        --r->first;
        ++r->count;
    } else if (name == r->first + r->count) {
        ++r->count;
        mergeWithNext(gc, r);
    } else if (ListNameRange* added = newRange(gc, r->next, name, 1)) {
        r->next = added;
    }
}

void out_DeleteLists(GLContext* gc, GLuint list, GLsizei range)
{
    if (refusedInsideBeginEnd(gc))
        return;
    if (range < 0) {
        _glSetError(gc, GL_INVALID_VALUE);
        return;
    }
    if (range == 0)
        return;
    ListSharedState* ss = gc->list.listSharedState;
    SpinWriteHold hold(kxListLock(ss));
    // Names are 32-bit: a range running past the last name ends there.
    const uint64_t end = uint64_t(list) + uint64_t(range);
    ListNameRange** link = &ss->usedRanges;
    while (ListNameRange* r = *link) {
        const uint64_t first = r->first, rend = first + r->count;
        if (end <= first)
            break;
        if (list >= rend) {
            link = &r->next;
            continue;
        }
        const uint64_t lo = list > first ? list : first, hi = end < rend ? end : rend;
        // Only names inside used ranges are looked up, so a huge request costs no more than the
        // names in use.
        for (uint64_t name = lo; name < hi; ++name)
            if (DisplayList* dl = kxUnlinkList(ss, GLuint(name)))
                kxDeleteList(gc, ss, dl);
        if (lo > first) {
            if (hi < rend) {
                // Without a record for the upper part the range stays whole:
                // the names lo .. hi - 1 stay in use rather than the lists
                // above them losing theirs.
                ListNameRange* upper = newRange(gc, r->next, GLuint(hi), uint32_t(rend - hi));
                if (!upper)
                    break;
                r->next = upper;
            }
            // Deleting 4 to 6 from a range of 1 to 10 gives lo 4 and hi 7: the upper record takes
            // 7 to 10 and r keeps 1 to 3.
            r->count = uint32_t(lo - first);
            link = &r->next;
        } else if (hi < rend) {
            r->first = GLuint(hi);
            r->count = uint32_t(rend - hi);
            link = &r->next;
        } else {
            *link = r->next;
            // The link already points past r, so it stays where it is and the loop goes on with
            // the successor.
            _glFree(gc, r);
        }
    }
}

void _glMakeSpaceInList(GLContext* gc, int bytes)
{
    ListState& l = gc->list;
    ListBlock* b = l.currentList->currentBlock;
    if (bytes <= int32_t(b->capacity) - int32_t(b->used)) {
        l.listWritePointer = b->items() + b->used;
        return;
    }
    // Rounds up to whole units, so an item larger than one unit still fits in a single block. The
    // 16 bytes added below hold the block's header.
    const uint32_t capacity = (uint32_t(bytes) + kListBlockUnit - 1) / kListBlockUnit * kListBlockUnit;
    auto* block = static_cast<ListBlock*>(kxListHeapAlloc(l.listSharedState, capacity + 16));
    if (!block) {
        // What has been recorded becomes the list, inside Begin/End too.
        kxEndCompiling(gc);
        return;
    }
    *block = {nullptr, 0, capacity};
    // Linked only once its header is filled in. Room left in the old block stays unused, as items
    // are not split across blocks.
    b->next = block;
    l.currentList->currentBlock = block;
    l.listWritePointer = block->items();
}

// Makes no check of its own: the bytes must fit in the room that _glMakeSpaceInList found.
void _glTakeSpaceInList(GLContext* gc, int bytes)
{
    ListBlock* b = gc->list.currentList->currentBlock;
    b->used += uint32_t(bytes);
    gc->list.listWritePointer = b->items() + b->used;
}

void _glReclaimListSpace(GLContext* gc, DisplayList* list)
{
    ListSharedState* ss = gc->list.listSharedState;
    // An optimized chain replaces the recorded blocks, which are freed here. The size is then
    // taken from its first block alone.
    if (list->optimizedChain) {
        freeBlocks(ss, list->firstBlock);
        list->firstBlock = list->optimizedChain;
        list->size = list->firstBlock->used;
        list->optimizedChain = nullptr;
    }
    ListBlock** link = &list->firstBlock;
    while (ListBlock* b = *link) {
        ListBlock* resized;
        {
            SpinWriteHold hold(&ss->lock->blockHeap);
            // Shrinks the block to its header and used bytes. If this fails, the old block stays
            // in the chain with its old capacity.
            resized = static_cast<ListBlock*>(QvaHeapReAlloc(ss->blockHeap, b, b->used + 16));
        }
        if (resized) {
            if (resized != b) {
                *link = resized;
                // The block may have moved, so both the link that led to it and the list's current
                // block must follow.
                if (list->currentBlock == b)
                    list->currentBlock = resized;
            }
            // With capacity equal to used, the block reports no free room.
            resized->capacity = resized->used;
            b = resized;
        }
        link = &b->next;
    }
}
