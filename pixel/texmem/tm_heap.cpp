// The rectangle heap of texture memory.
//
// Both lists are circular through next/prev around a head record in the
// header.  A free node that a split shrinks in place keeps its place in the
// free list, so the list is sorted exactly only for inserted nodes;
// allocation takes the first node in list order that fits.  Heights and
// sums of offsets are compared in 64 bits: a request near the top of the
// field must not wrap into a fit.
#include "pixel/texmem/tm_heap.h"

#include "pixel/texmem/tm_malloc.h"

#include <algorithm>
#include <cstring>

namespace {

using tmheap::kBankBytes;
using tmheap::kMinHeight;

OH* node(const TmInfo* tm, uint32_t offset)
{
    return tmAt<OH>(tm, offset);
}

uint32_t freeHeadOffset(const TmInfo* tm)
{
    return tm->headerOffset + uint32_t(offsetof(ShmMap, freeHead));
}

uint32_t usedHeadOffset(const TmInfo* tm)
{
    return tm->headerOffset + uint32_t(offsetof(ShmMap, usedHead));
}

bool isFree(const TmInfo* tm, const OH* n)
{
    return n && n->state == kOhFree && tmOffset(tm, n) != freeHeadOffset(tm);
}

// Takes a node out of whichever list holds it.
void unlink(const TmInfo* tm, OH* n)
{
    OH* prev = node(tm, n->prev);
    OH* next = node(tm, n->next);
    if (prev)
        prev->next = n->next;
    if (next)
        next->prev = n->prev;
    n->next = n->prev = 0;
}

void insertBefore(const TmInfo* tm, OH* at, OH* n)
{
    OH* prev = node(tm, at->prev);
    if (!prev) {
        tmMarkDamaged(tm, "a heap list without a way back");
        return;
    }
    n->next = tmOffset(tm, at);
    n->prev = at->prev;
    prev->next = tmOffset(tm, n);
    at->prev = tmOffset(tm, n);
}

// In front of the first node that is wider, or as wide and not lower.
void insertFree(const TmInfo* tm, OH* n)
{
    OH* head = node(tm, freeHeadOffset(tm));
    OH* at = node(tm, head->next);
    TmWalk walk(tm, sizeof(OH));
    while (at && at != head && at->cx < n->cx && walk.step())
        at = node(tm, at->next);
    while (at && at != head && at->cx == n->cx && at->cy < n->cy && walk.step())
        at = node(tm, at->next);
    insertBefore(tm, at ? at : head, n);
}

void insertUsed(const TmInfo* tm, OH* n)
{
    OH* head = node(tm, usedHeadOffset(tm));
    OH* first = node(tm, head->next);
    insertBefore(tm, first ? first : head, n);
}

// Follows a neighbour link and asks whether its link back (by `back`)
// points at n; links at the edge of the field end at freeHead, whose own
// links point nowhere.
bool linksBack(const TmInfo* tm, uint32_t neighbour, uint32_t OH::*back, const OH* n)
{
    const OH* m = node(tm, neighbour);
    return m && m->*back == tmOffset(tm, n);
}

// A free rectangle, not yet linked.
OH freeRect(uint32_t x, uint32_t y, uint32_t cx, uint32_t cy)
{
    OH r{};
    r.state = kOhFree;
    r.x = x;
    r.y = y;
    r.cx = cx;
    r.cy = cy;
    return r;
}

// One direction of the field for merging: forward is the neighbour the
// merge grows toward, grow the extent that adds up, same the extent both
// must share, sideA and sideB the neighbour links both must share.
struct MergeAxis {
    uint32_t OH::*forward;
    uint32_t OH::*back;
    uint32_t OH::*grow;
    uint32_t OH::*same;
    uint32_t OH::*sideA;
    uint32_t OH::*sideB;
};
constexpr MergeAxis kAcross{&OH::right, &OH::left, &OH::cx, &OH::cy, &OH::up, &OH::down};
constexpr MergeAxis kDownward{&OH::down, &OH::up, &OH::cy, &OH::cx, &OH::left, &OH::right};

// The merges a freed node tries, in order: the free neighbour to the right
// or below joins it; or it joins the free neighbour to its left or above.
struct MergeStep {
    MergeAxis axis;
    bool backward;  // the neighbour keeps its record and the freed node goes
};
constexpr MergeStep kMergeSteps[] = {{kAcross, false}, {kDownward, false}, {kAcross, true}, {kDownward, true}};

// gone lies next to keep along the axis, exactly as wide (or high), with
// the same neighbours on both sides, and nothing beyond gone still links
// back to it: keep can take gone's place.
bool joins(const TmInfo* tm, const OH* keep, const OH* gone, const MergeAxis& axis)
{
    return keep->*axis.forward == tmOffset(tm, gone) && gone->*axis.same == keep->*axis.same &&
           gone->*axis.sideA == keep->*axis.sideA && gone->*axis.sideB == keep->*axis.sideB &&
           !linksBack(tm, gone->*axis.forward, axis.back, gone);
}

void setSizes(ShmMap* shm, uint32_t bank0, uint32_t bank1, uint32_t both)
{
    shm->freeBank0 = bank0;
    shm->freeBank1 = bank1;
    shm->freeBothBanks = both;
}

// The largest free sizes, read from the end of the free list.
void measure(const TmInfo* tm)
{
    ShmMap* shm = tmShm(tm);
    OH* head = node(tm, freeHeadOffset(tm));
    OH* last = node(tm, head->prev);
    if (!last || last == head) {
        setSizes(shm, 0, 0, 0);
        return;
    }
    const OH* bank0 = nullptr;
    const OH* bank1 = nullptr;
    TmWalk walk(tm, sizeof(OH));
    for (OH* n = last; n && n != head && walk.step(); n = node(tm, n->prev)) {
        if (!bank0 && n->cx == 1 && n->x == 0)
            bank0 = n;
        if (!bank1 && n->x == 1)
            bank1 = n;
    }
    auto largest = [&](const OH* own, uint32_t bank) {
        uint32_t size = own ? own->cy : 0;
        if (last->x <= bank && last->x + last->cx > bank)
            size = std::max(size, last->cy);
        return size;
    };
    setSizes(shm, largest(bank0, 0), largest(bank1, 1), last->cx == 2 ? last->cy : 0);
}

}  // namespace

extern "C" OH* pohNewNode(TmInfo* tm)
{
    ShmMap* shm = tmShm(tm);
    if (!shm->spareNodes) {
        uint32_t block = tm_malloc(tm, tmheap::kNodeBlockBytes);
        if (!block)
            return nullptr;
        std::memset(tmCheckedBytes(tm, block, tmheap::kNodeBlockBytes, 4), 0, tmheap::kNodeBlockBytes);
        *tmAt<uint32_t>(tm, block) = shm->nodeBlocks;
        shm->nodeBlocks = block;
        uint32_t first = block + 4;
        for (uint32_t i = 0; i < tmheap::kNodesPerBlock; ++i) {
            OH* n = node(tm, first + i * uint32_t(sizeof(OH)));
            n->state = kOhSpare;
            n->next = i + 1 < tmheap::kNodesPerBlock ? first + (i + 1) * uint32_t(sizeof(OH)) : 0;
        }
        shm->spareNodes = first;
    }
    OH* n = node(tm, shm->spareNodes);
    shm->spareNodes = n->next;
    return n;
}

extern "C" void vOhFreeNode(TmInfo* tm, OH* n)
{
    ShmMap* shm = tmShm(tm);
    n->state = kOhSpare;
    n->next = shm->spareNodes;
    n->prev = 0;
    shm->spareNodes = tmOffset(tm, n);
}

extern "C" bool bFreeRightAndBottomSpace(TmInfo* tm, OH* n, uint32_t width, uint32_t height)
{
    OH* right = nullptr;
    OH* below = nullptr;
    if (n->cx > width) {
        right = pohNewNode(tm);
        if (!right)
            return false;
    }
    if (n->cy - height >= kMinHeight) {
        below = pohNewNode(tm);
        if (!below) {
            if (right)
                vOhFreeNode(tm, right);
            return false;
        }
        *below = freeRect(n->x, n->y + height, n->cx, n->cy - height);
        below->left = n->left;
        below->up = tmOffset(tm, n);
        below->right = n->right;
        below->down = n->down;
        insertFree(tm, below);
        n->cy = height;
    }
    if (right) {
        *right = freeRect(n->x + width, n->y, n->cx - width, n->cy);
        right->left = tmOffset(tm, n);
        right->up = n->up;
        right->right = n->right;
        right->down = n->down;
        insertFree(tm, right);
        n->cx = width;
    }
    if (below) {
        n->down = tmOffset(tm, below);
        if (right)
            right->down = tmOffset(tm, below);
    }
    if (right)
        n->right = tmOffset(tm, right);
    return true;
}

extern "C" void pohFree(TmInfo* tm, OH* n)
{
    if (!n)
        return;
    ShmMap* shm = tmShm(tm);
    if (n->state == kOhOrphan) {
        unlink(tm, n);
        vOhFreeNode(tm, n);
        return;
    }
    if (n->pinned) {
        shm->pinnedTotal -= n->cx * n->cy;
        n->pinned = 0;
    }
    // Merge with free neighbours until none fits; after every merge the
    // tries start again from the right.  Every merge gives a record back,
    // so there are no more merges than records.
    TmWalk merges(tm, sizeof(OH));
    for (bool merged = true; merged && merges.step();) {
        merged = false;
        for (const MergeStep& step : kMergeSteps) {
            OH* neighbour = node(tm, n->*(step.backward ? step.axis.back : step.axis.forward));
            if (!isFree(tm, neighbour))
                continue;
            OH* keep = step.backward ? neighbour : n;
            OH* gone = step.backward ? n : neighbour;
            if (!joins(tm, keep, gone, step.axis))
                continue;
            keep->*step.axis.grow += gone->*step.axis.grow;
            keep->*step.axis.forward = gone->*step.axis.forward;
            unlink(tm, gone);
            vOhFreeNode(tm, gone);
            n = keep;
            merged = true;
            break;
        }
    }
    unlink(tm, n);
    insertFree(tm, n);
    n->state = kOhFree;
}

extern "C" OH* pohAllocate(TmInfo* tm, int32_t owner, int32_t x, uint32_t yOrAlignment, uint32_t cx, uint32_t cy,
                           bool textureMode)
{
    cy = std::max(cy, kMinHeight);
    OH* head = node(tm, freeHeadOffset(tm));
    OH* n = node(tm, head->next);
    uint32_t y = 0;
    uint32_t placeX = 0;
    TmWalk walk(tm, sizeof(OH));
    for (; n && n != head; n = node(tm, n->next)) {
        if (!walk.step())
            return nullptr;
        uint64_t nodeEnd = uint64_t(n->y) + n->cy;
        if (textureMode) {
            bool banks = x < 0 ? n->cx >= cx : n->x <= uint32_t(x) && n->x + n->cx >= uint32_t(x) + cx;
            uint64_t alignment = std::max<uint32_t>(yOrAlignment, 1);
            uint64_t top = (uint64_t(n->y) + alignment - 1) / alignment * alignment;
            if (banks && nodeEnd >= top + cy) {
                y = uint32_t(top);
                placeX = x < 0 ? n->x : uint32_t(x);
                break;
            }
        } else if (x >= 0 && n->x <= uint32_t(x) && n->y <= yOrAlignment && n->x + n->cx >= uint32_t(x) + cx &&
                   nodeEnd >= uint64_t(yOrAlignment) + cy) {
            y = yOrAlignment;
            placeX = uint32_t(x);
            break;
        }
    }
    if (!n || n == head)
        return nullptr;
    // Cut the rows above the rectangle off into n; go on in the part below.
    OH* top = nullptr;
    OH* m = n;
    if (y > n->y) {
        if (!bFreeRightAndBottomSpace(tm, n, n->cx, y - n->y))
            return nullptr;
        top = n;
        m = node(tm, n->down);
    }
    OH* taken = m;
    uint32_t dx = placeX - m->x;
    bool cut = dx > 0 ? bFreeRightAndBottomSpace(tm, m, dx, cy) : bFreeRightAndBottomSpace(tm, m, cx, cy);
    if (!cut) {
        if (top)
            pohFree(tm, top);
        return nullptr;
    }
    if (dx > 0)
        taken = node(tm, m->right);
    unlink(tm, taken);
    taken->state = kOhUsed;
    taken->owner = owner;
    taken->pinned = 0;
    insertUsed(tm, taken);
    return taken;
}

extern "C" void DisableOffscreenHeap(TmInfo* tm)
{
    ShmMap* shm = tmShm(tm);
    OH* used = node(tm, usedHeadOffset(tm));
    TmWalk usedWalk(tm, sizeof(OH));
    for (OH* n = node(tm, used->next); n && n != used && usedWalk.step();) {
        OH* next = node(tm, n->next);
        if (n->owner == -1) {
            unlink(tm, n);
            vOhFreeNode(tm, n);
        } else {
            n->state = kOhOrphan;
        }
        n = next;
    }
    OH* head = node(tm, freeHeadOffset(tm));
    TmWalk freeWalk(tm, sizeof(OH));
    for (OH* n = node(tm, head->next); n && n != head && freeWalk.step();) {
        OH* next = node(tm, n->next);
        unlink(tm, n);
        vOhFreeNode(tm, n);
        n = next;
    }
    shm->pinnedTotal = 0;
}

extern "C" void EnableOffscreenHeap(TmInfo* tm)
{
    ShmMap* shm = tmShm(tm);
    DisableOffscreenHeap(tm);
    OH* whole = pohNewNode(tm);
    if (!whole) {
        setSizes(shm, 0, 0, 0);
        return;
    }
    const uint32_t headOffset = freeHeadOffset(tm);
    OH* head = node(tm, headOffset);
    *whole = OH{};
    whole->state = kOhFree;
    whole->cx = 2;
    whole->cy = kBankBytes;
    whole->next = whole->prev = headOffset;
    whole->left = whole->up = whole->right = whole->down = headOffset;
    head->next = head->prev = tmOffset(tm, whole);
    head->cx = head->cy = tmheap::kFieldEdge;
    head->state = kOhFree;
    OH* used = node(tm, usedHeadOffset(tm));
    if (used->next == 0) {
        used->next = used->prev = usedHeadOffset(tm);
        used->state = kOhUsed;
    }
    // Texture memory per bank, as the display driver gave it; bounds beyond
    // the field end at its edge.
    const uint32_t end = std::min(tm->texMemEnd / 2, kBankBytes);
    const uint32_t start = std::min(tm->texMemStart / 2, end);
    bool reserved = pohAllocate(tm, -1, 0, 0, 2, start, false) != nullptr;
    if (reserved && end != kBankBytes)
        reserved = pohAllocate(tm, -1, 0, end, 2, kBankBytes - end, false) != nullptr;
    if (!reserved) {
        setSizes(shm, 0, 0, 0);
        return;
    }
    measure(tm);
    shm->pinnedTotal = 0;
}

extern "C" bool AllocateTexture(TmInfo* tm, TexAllocRequest* request)
{
    ShmMap* shm = tmShm(tm);
    const uint32_t banks = request->flags & (kTexBank0 | kTexBank1);
    int32_t x = banks == kTexBank1 ? 1 : banks == 0 ? -1 : 0;
    uint32_t cx = banks == (kTexBank0 | kTexBank1) ? 2 : 1;
    uint32_t alignment = request->flags & kTexAlign8K ? 8192 : 64;
    const bool pinned = request->flags & kTexPinned;
    const uint64_t bytes = uint64_t(cx) * request->size;
    if (pinned && shm->pinnedTotal + bytes > (tm->texMemEnd - tm->texMemStart) / 2)
        return false;
    OH* n = pohAllocate(tm, tm->pid, x, alignment, cx, request->size, true);
    if (!n)
        return false;
    request->node = tmOffset(tm, n);
    request->bank = n->x;
    request->address = n->x << 28 | n->y;
    if (pinned) {
        // What the free takes off again: the rectangle as cut, which keeps
        // a remainder too low to split off.
        shm->pinnedTotal += n->cx * n->cy;
        n->pinned = 1;
    }
    return true;
}

extern "C" void FreeTexture(TmInfo* tm, uint32_t nodeOffset)
{
    OH* used = node(tm, usedHeadOffset(tm));
    TmWalk walk(tm, sizeof(OH));
    for (OH* n = node(tm, used->next); n && n != used && walk.step(); n = node(tm, n->next))
        if (tmOffset(tm, n) == nodeOffset) {
            pohFree(tm, n);
            return;
        }
}

extern "C" void FreeTextureMemory(TmInfo* tm, int pid)
{
    OH* used = node(tm, usedHeadOffset(tm));
    TmWalk walk(tm, sizeof(OH));
    for (OH* n = node(tm, used->next); n && n != used && walk.step();) {
        OH* next = node(tm, n->next);
        if (n->owner == pid)
            pohFree(tm, n);
        n = next;
    }
}
