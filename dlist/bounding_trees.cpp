// Bounding trees of hardware list items.  A large item is drawn whole
// even when most of it lies off screen; its tree of boxes (two children
// per node, built at EndList over the sub-draws' recorded positions) lets
// the replay classify whole subtrees with one box test each and submit
// only the sub-draws that can be visible, in runs of one class.
#include "dlist/bounding_trees.h"

#include "core/error.h"
#include "dlist/bounding_volumes.h"
#include "dlist/list_items.h"
#include "dlist/list_pass.h"
#include "dlist/name_space.h"
#include "state/transform_state.h"
#include "swgeom/swgeom.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// First word of an item once its tree is in place. The long form keeps the item's length in its
// second word, which has to grow along with the tree.
constexpr uint32_t kTreeItemWord = kLongItem | kOpHardwareMultiDrawTree;

SubDrawRecord* recordsOf(HWMultiDrawDescriptor* d) { return subDrawRecords(d); }

// Nodes of a full binary tree: 3 levels give 7 nodes, 7 levels give 127.
uint32_t nodeCountOf(uint32_t levels) { return (1u << levels) - 1; }

HWMultiDrawDescriptor* descriptorAt(uint8_t* item) { return reinterpret_cast<HWMultiDrawDescriptor*>(item + 8); }
const HWMultiDrawDescriptor* descriptorAt(const uint8_t* item)
{
    return reinterpret_cast<const HWMultiDrawDescriptor*>(item + 8);
}

// One group of a node's entries while it is split.
struct Group {
    uint32_t count = 0;
    uint32_t vertices = 0;
    BoxEntry* first = nullptr;
    BoxEntry* last = nullptr;
    float box[6];

    Group() { kxEmptyBox(box); }
    // Appending cuts the entry's old link, so a caller walking a list must read `next` before it
    // adds the entry to a group.
    void add(BoxEntry* e)
    {
        e->next = nullptr;
        (last ? last->next : first) = e;
        last = e;
        ++count;
        vertices += e->count;
        kxMergeBox(box, e->box);
    }
};

void toBucket(BoxBucket* buckets, BoxEntry* e)
{
    // The bucket is the bit width of the vertex count: 0 goes to bucket 0, 5 to bucket 3, and 512
    // or more to the last one, 10. Within a bucket entries keep their order of arrival.
    BoxBucket& b = buckets[std::min<int>(std::bit_width(e->count), kBoxBuckets - 1)];
    e->next = nullptr;
    (b.last ? b.last->next : b.first) = e;
    b.last = e;
    ++b.count;
}

void groupToBuckets(BoxBucket* buckets, Group& g)
{
    for (BoxEntry* e = g.first; e;) {
        BoxEntry* next = e->next;
        toBucket(buckets, e);
        e = next;
    }
}

uint32_t newNode(BoundingTreeNode* nodes, uint32_t* counter, const float* box)
{
    // Indices are handed out in sequence and nothing here checks them against the node count. The
    // build stays within it by counting levels down, the filling of spare nodes by testing the
    // counter.
    const uint32_t n = (*counter)++;
    BoundingTreeNode& node = nodes[n];
    std::memcpy(node.box, box, sizeof node.box);
    node.self = n;
    node.left = node.right = 0;
    return n;
}

// The group's own child node: its entries now belong to it.
uint32_t childOf(Group& g, uint32_t* primitiveNode, BoundingTreeNode* nodes, uint32_t* counter)
{
    const uint32_t n = newNode(nodes, counter, g.box);
    // Entries are claimed again at each deeper split, so a sub-draw ends up at the deepest node
    // whose group contained it.
    for (BoxEntry* e = g.first; e; e = e->next)
        primitiveNode[e->index] = n;
    return n;
}

// Runs of equal class with the submitter of that class.
void submitRuns(GLContext* gc, HWMultiDrawDescriptor* d, const uint8_t* classes, const HWSubmitProc submit[3])
{
    SubDrawRecord* records = recordsOf(d);
    const uint32_t n = d->subDrawCount;
    // Order of the records is kept, since the draws may depend on it. Classes 0 0 1 2 2 become
    // three calls: records 0-1, record 2 and records 3-4.
    for (uint32_t first = 0; first < n;) {
        uint32_t end = first + 1;
        while (end < n && classes[end] == classes[first])
            ++end;
        submit[classes[first]](gc, d, records, first, end - first);
        first = end;
    }
}

}  // namespace

// Finds the parts by address arithmetic alone, and reads the node and sub-draw counts from the
// header. The item must therefore already carry a built tree directly behind its records.
BoundingTreeView kxBoundingTree(HWMultiDrawDescriptor* d)
{
    auto* header = reinterpret_cast<BoundingTreeHeader*>(recordsOf(d) + d->subDrawCount);
    auto* nodes = reinterpret_cast<BoundingTreeNode*>(header + 1);
    auto* primitiveNode = reinterpret_cast<uint32_t*>(nodes + header->nodeCount);
    uint32_t* primitiveOwnNode = primitiveNode + header->subDrawCount;
    return {header, nodes, primitiveNode, primitiveOwnNode,
            reinterpret_cast<uint8_t*>(primitiveOwnNode + header->subDrawCount)};
}

// One level per doubling of the vertex count over minBBoxVerts: 10000 vertices at a minimum of 100
// give a ratio of 100 and so 7 levels. Fewer than 3 are raised to 3, but maxBTreeLevel has the
// last word. Sizing and building both derive their levels here from the same total, so their
// layouts agree.
extern "C" uint32_t _glBoundingTreeMaxLevel(GLContext* gc, uint32_t vertexCount)
{
    const ListOptions& o = gc->list.listOptions;
    const uint32_t ratio = o.minBBoxVerts > 0 ? vertexCount / uint32_t(o.minBBoxVerts) : 0;
    const uint32_t levels = std::max<uint32_t>(std::bit_width(ratio), 3);
    return std::min(levels, uint32_t(o.maxBTreeLevel));
}

// Must match the layout that kxBoundingTree walks and _glCreateBoundingTree clears. The 8 bytes
// per sub-draw are its two node indices. For 3 levels and 10 sub-draws: 12 + 36 * 7 + 80 + 8 = 352
// bytes.
extern "C" uint32_t _glBoundingTreeNumBytes(GLContext*, uint32_t levels, uint32_t n)
{
    const uint32_t nodes = nodeCountOf(levels);
    return uint32_t(sizeof(BoundingTreeHeader)) + uint32_t(sizeof(BoundingTreeNode)) * nodes + 8 * n +
           ((nodes + 3) & ~3u);
}

uint32_t _glGetPrimBBoxFromMultiDrawArraysHW(GLContext*, HWMultiDrawDescriptor* d, float* box, uint32_t i)
{
    const SubDrawRecord& r = recordsOf(d)[i];
    // The count is taken as signed, so a negative one is treated like zero and leaves the box
    // untouched.
    const int32_t count = int32_t(r.vertexCount);
    if (count <= 0)
        return 0;
    if ((d->storageKind & kHWStorageMask) != kHWStorageSystem) {
        // The positions have left system memory: nothing bounds them.
        kxExtendBox(box, -kBoxLimit, -kBoxLimit, -kBoxLimit);
        kxExtendBox(box, kBoxLimit, kBoxLimit, kBoxLimit);
        return uint32_t(count);
    }
    // Recorded positions are floats, first in each vertex: codes 7, 8, 9
    // for 2, 3 and 4 components.
    const uint32_t code = d->effectiveStreamCodes & 0xf;
    // With two components the third float is no z of this vertex, so z is taken as 0.
    const bool flat = code == 7;
    // Reading begins two floats past the recorded stream position. The pointer then advances by
    // whole vertices, stepping over whatever else is interleaved with the positions.
    const auto* v = reinterpret_cast<const float*>(uintptr_t(r.streamPosition)) + 2;
    for (int32_t k = 0; k < count; ++k, v += d->vertexDwords)
        kxExtendBox(box, v[0], v[1], flat ? 0.0f : v[2]);
    return uint32_t(count);
}

extern "C" uint32_t _glGetBBoxFromMultiDrawArraysHW(GLContext* gc, HWMultiDrawDescriptor* d, float* box)
{
    // The box is extended, not reset, so the caller has to empty it first. Sub-draws without a
    // positive count add neither extent nor vertices.
    uint32_t total = 0;
    for (uint32_t i = 0; i < d->subDrawCount; ++i)
        total += _glGetPrimBBoxFromMultiDrawArraysHW(gc, d, box, i);
    return total;
}

uint32_t _glGetBBoxFromBoundingTree(GLContext*, HWMultiDrawDescriptor* d, float* box)
{
    // The root's box was merged from the sub-draws when the tree was built, so no recorded stream
    // is read here.
    kxMergeBox(box, kxBoundingTree(d).nodes[0].box);
    return d->totalVertices;
}

void BuildBoundingTree(GLContext* gc, uint32_t node, BoxEntry* entries, uint32_t* primitiveNode, uint32_t count,
                       BoundingTreeNode* nodes, uint32_t* counter, BoxBucket* buckets, uint32_t levelsLeft)
{
    // Vertex count a group must exceed to be worth a child node of its own below; smaller groups
    // stay at the parent.
    const uint32_t large = uint32_t(gc->list.listOptions.minBBoxVerts);
    // Splits the left child by recursion and the right one by going round.
    while (levelsLeft > 1 && count > 1) {
        BoundingTreeNode& parent = nodes[node];
        // Two entries need no dividing plane: each gets a child with its exact box, whatever its
        // vertex count.
        if (count == 2) {
            BoxEntry* second = entries->next;
            parent.left = newNode(nodes, counter, entries->box);
            primitiveNode[entries->index] = parent.left;
            nodes[node].right = newNode(nodes, counter, second->box);
            primitiveNode[second->index] = nodes[node].right;
            return;
        }
        const float* b = parent.box;
        const float dx = std::fabs(b[1] - b[0]), dy = std::fabs(b[3] - b[2]), dz = std::fabs(b[5] - b[4]);
        // Longest side of the node's box. Ties between x and y go to y, so sides 4, 4, 2 split
        // along y; z is taken when it is strictly longer than the longer of the other two.
        const int axis = dx > dy ? (dx >= dz ? 0 : 2) : (dy >= dz ? 1 : 2);
        const float m = b[2 * axis] + 0.5f * (b[2 * axis + 1] - b[2 * axis]);
        Group below, above, straddle;
        for (BoxEntry* e = entries; e;) {
            BoxEntry* next = e->next;
            // Both tests are strict, so a box that merely touches the plane straddles it: for a
            // node from 10 to 30 the plane is at 20, and an entry from 10 to 20 belongs to neither
            // side.
            if (e->box[2 * axis + 1] < m)
                below.add(e);
            else if (e->box[2 * axis] > m)
                above.add(e);
            else
                straddle.add(e);
            e = next;
        }
        Group* left = nullptr;
        Group* right = nullptr;
        if (below.count && above.count) {
            // A straddling group that beats the smaller side in both entries and vertices takes
            // over its child. With 2 entries of 50 vertices below and 6 of 400 straddling, the six
            // may become the left child and the two wait in the buckets.
            Group* smaller = below.count < above.count ? &below : &above;
            if (smaller->count < straddle.count && smaller->vertices < straddle.vertices)
                std::swap(*smaller, straddle);
            if (below.vertices > large)
                left = &below;
            if (above.vertices > large)
                right = &above;
            groupToBuckets(buckets, straddle);
        } else if (below.count) {
            // With one side empty, the straddling entries can form the other child themselves.
            if (below.vertices > large)
                left = &below;
            else
                groupToBuckets(buckets, below);
            if (straddle.vertices > large)
                right = &straddle;
        } else if (above.count) {
            if (straddle.vertices > large)
                left = &straddle;
            if (above.vertices > large)
                right = &above;
            else
                groupToBuckets(buckets, above);
        }
        if (left) {
            const uint32_t child = childOf(*left, primitiveNode, nodes, counter);
            nodes[node].left = child;
            BuildBoundingTree(gc, child, left->first, primitiveNode, left->count, nodes, counter, buckets,
                              levelsLeft - 1);
        }
        // Also the way out when all entries straddle: no child is made and they stay at this node.
        if (!right)
            return;
        node = nodes[node].right = childOf(*right, primitiveNode, nodes, counter);
        // The group goes out of scope with this round, but its entries live in the caller's array,
        // so the list stays valid.
        entries = right->first;
        count = right->count;
        --levelsLeft;
    }
}

void _glCreateBoundingTree(GLContext* gc, const float* box, BoxEntry* entries, uint8_t* tree, uint32_t n,
                           uint32_t levels)
{
    const uint32_t nodeCount = nodeCountOf(levels);
    auto* header = reinterpret_cast<BoundingTreeHeader*>(tree);
    *header = {levels, nodeCount, n};
    auto* nodes = reinterpret_cast<BoundingTreeNode*>(header + 1);
    auto* primitiveNode = reinterpret_cast<uint32_t*>(nodes + nodeCount);
    uint32_t* primitiveOwnNode = primitiveNode + n;
    // The zeros carry meaning: no children, sub-draws held by the root until a split moves them,
    // and no own box.
    std::memset(nodes, 0, sizeof(BoundingTreeNode) * nodeCount);
    std::memset(primitiveNode, 0, 8 * n);
    std::memset(primitiveOwnNode + n, 0, (nodeCount + 3) & ~3u);
    uint32_t counter = 0;
    // The root has to be the first node made, because index 0 stands for "none" in the child links
    // and in the own-node table.
    newNode(nodes, &counter, box);
    BoxBucket buckets[kBoxBuckets] = {};
    BuildBoundingTree(gc, 0, entries, primitiveNode, n, nodes, &counter, buckets, levels);
    // Spare nodes hold the own boxes of sub-draws left at a node, largest
    // first, so that a partly visible node can still drop them one by one.
    for (int b = kBoxBuckets - 1; b >= 0 && counter < nodeCount; --b) {
        for (BoxEntry* e = buckets[b].first; e && counter < nodeCount; e = e->next) {
            // A spare node is linked to no parent, so the culling walk does not reach it; the
            // replay tests its box directly through this index.
            primitiveOwnNode[e->index] = counter;
            newNode(nodes, &counter, e->box);
        }
    }
}

bool _glConvertMultiDrawToBoundingTree(GLContext* gc, HWMultiDrawDescriptor* d, uint8_t* tree)
{
    const uint32_t n = d->subDrawCount;
    auto* entries = static_cast<BoxEntry*>(_glMalloc(gc, sizeof(BoxEntry) * n));
    if (!entries)
        return false;
    float overall[6];
    kxEmptyBox(overall);
    const SubDrawRecord* records = recordsOf(d);
    for (uint32_t i = 0; i < n; ++i) {
        BoxEntry& e = entries[i];
        kxEmptyBox(e.box);
        e.index = i;
        e.count = int32_t(records[i].vertexCount) > 0 ? records[i].vertexCount : 0;
        e.next = i + 1 < n ? &entries[i + 1] : nullptr;
        // An empty sub-draw keeps its empty box and stays out of the overall one, but still has an
        // entry so that the indices match the records.
        if (e.count) {
            _glGetPrimBBoxFromMultiDrawArraysHW(gc, d, e.box, i);
            kxMergeBox(overall, e.box);
        }
    }
    _glCreateBoundingTree(gc, overall, entries, tree, n, _glBoundingTreeMaxLevel(gc, d->totalVertices));
    // The tree refers to sub-draws by index, so nothing in it points into the working entries.
    _glFree(gc, entries);
    return true;
}

void _glInsertBoundingTrees(GLContext* gc, DisplayList* list, ListScanSummary* summary)
{
    if (summary->arrayPrimitiveCount == 0)
        return;
    const uint32_t minPrims = uint32_t(gc->list.listOptions.minBTreePrims);
    const ListSource source = kxPassSource(list);
    auto treeBytes = [&](const uint8_t* item) -> uint32_t {
        if ((loadWord(item) & 0xff) != kOpHardwareMultiDraw)
            return 0;
        const HWMultiDrawDescriptor* d = descriptorAt(item);
        // Strictly more: at a minimum of 16, an item of 17 sub-draws is the smallest to get a
        // tree.
        if (d->subDrawCount <= minPrims)
            return 0;
        return _glBoundingTreeNumBytes(gc, _glBoundingTreeMaxLevel(gc, d->totalVertices), d->subDrawCount);
    };
    uint32_t extra = 0;
    // A first walk adds up the room, a second one copies. Both ask treeBytes about the source
    // items, so they reach the same sizes.
    kxForEachItem(source, [&](const uint8_t* p) { extra += treeBytes(p); });
    if (extra == 0)
        return;
    ListBlock* block = kxNewPassBlock(gc, source.bytes + extra);
    if (!block)
        return;
    uint8_t* out = block->items();
    kxForEachItem(source, [&](const uint8_t* p) {
        const uint32_t bytes = itemBytes(p);
        std::memcpy(out, p, bytes);
        const uint32_t tree = treeBytes(p);
        // Without memory for the working entries the item stays one
        // without a tree: it must not be run through an unbuilt one.
        if (tree && _glConvertMultiDrawToBoundingTree(gc, descriptorAt(out), out + bytes)) {
            // The item is relabelled after its tree stands, and its length is raised by the tree's
            // bytes so that a walk over the list steps past them.
            storeWord(out, kTreeItemWord);
            storeWord(out + 4, loadWord(p + 4) + tree);
            out += tree;
        }
        out += bytes;
    });
    // The length written may be below the estimate, when a tree could not be built.
    kxInstallPassBlock(gc, list, block, uint32_t(out - block->items()));
}

uint32_t _glTransformBBox(GLContext* gc, const float* box)
{
    // The matrix is used as it stands, so the composite must be current before the call.
    const float* m = matrixValues(gc->transform.mvp);
    const uint32_t planes = gc->enable.clipEnables & 0x3f;
    // The user planes' codes lie above the six of the clip volume.
    uint32_t orCode = 0, andCode = ~0u;
    for (int k = 0; k < 8; ++k) {
        // The bits of k pick minimum or maximum per axis: k = 5 takes maximum x, minimum y and
        // maximum z.
        const float x = box[k & 1], y = box[2 + (k >> 1 & 1)], z = box[4 + (k >> 2 & 1)];
        uint32_t code = kxClipCode(m, x, y, z, 1.0f);
        if (planes)
            code |= _glComputeUserClipCode(gc, planes, x, y, z, 1.0f);
        orCode |= code;
        andCode &= code;
    }
    // Outside needs one plane that has all eight corners beyond it. A box that is off screen but
    // shares no such plane counts as partial, which costs a draw but loses nothing visible.
    return orCode == 0 ? kBoxInside : andCode != 0 ? kBoxOutside : kBoxPartial;
}

void CullBoundingTreeLeaf(GLContext*, uint32_t node, uint32_t cls, const BoundingTreeNode* nodes, uint8_t* nodeClass)
{
    // Left children by recursion, right ones by the loop, without testing a box.
    for (;;) {
        nodeClass[node] = uint8_t(cls);
        if (nodes[node].left)
            CullBoundingTreeLeaf(nullptr, nodes[node].left, cls, nodes, nodeClass);
        if (!nodes[node].right)
            return;
        node = nodes[node].right;
    }
}

void CullBoundingTree(GLContext* gc, uint32_t node, const BoundingTreeNode* nodes, uint8_t* nodeClass)
{
    for (;;) {
        // A child's box is merged from part of its parent's entries and so lies within the
        // parent's box; a class of inside or outside therefore holds for the whole subtree.
        const uint32_t cls = _glTransformBBox(gc, nodes[node].box);
        nodeClass[node] = uint8_t(cls);
        const BoundingTreeNode& n = nodes[node];
        if (cls != kBoxPartial) {
            // The whole subtree takes the node's class untested.
            if (n.left)
                CullBoundingTreeLeaf(gc, n.left, cls, nodes, nodeClass);
            if (n.right)
                CullBoundingTreeLeaf(gc, n.right, cls, nodes, nodeClass);
            return;
        }
        if (n.left)
            CullBoundingTree(gc, n.left, nodes, nodeClass);
        if (!n.right)
            return;
        node = n.right;
    }
}

void _glle_FlushBoundingTree(GLContext* gc, HWMultiDrawDescriptor* d)
{
    const HWSubmitProc table = RenMultiDrawArraysTable[d->storageKind & kHWStorageMask];
    // Indexed by BoxClass: inside, partial, outside. Partly visible runs take the unrolling
    // submitter when bit 0x2 of the polygon clip flags is set, and invisible ones go to the no-op.
    const HWSubmitProc submit[3] = {
        table, (gc->transform.polyclipFlags & 0x2) ? _glle_MultiDrawArraysHW_unroll : table,
        _glle_doMultiDrawArraysHW_NoOp};
    BoundingTreeView t = kxBoundingTree(d);
    const uint32_t nodeCount = t.header->nodeCount, n = d->subDrawCount;
    // The classes of this replay are the replaying context's own: lists are
    // shared, and another context may cull the same tree under another
    // matrix at the same time.  Without room for them everything is drawn.
    auto* nodeClass = static_cast<uint8_t*>(_glMalloc(gc, nodeCount + n));
    if (!nodeClass) {
        submit[kBoxPartial](gc, d, recordsOf(d), 0, n);
        return;
    }
    CullBoundingTree(gc, 0, t.nodes, nodeClass);
    // The one allocation holds the node classes and, behind them, the sub-draw classes. Bytes of
    // spare nodes stay unset, which is harmless as primitiveNode does not refer to those nodes.
    uint8_t* classes = nodeClass + nodeCount;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t cls = nodeClass[t.primitiveNode[i]];
        // The own box can refine a partial class; inside and outside already hold for everything
        // at the node, so the extra transform is saved.
        if (cls == kBoxPartial && t.primitiveOwnNode[i])
            cls = _glTransformBBox(gc, t.nodes[t.primitiveOwnNode[i]].box);
        classes[i] = uint8_t(cls);
    }
    submitRuns(gc, d, classes, submit);
    _glFree(gc, nodeClass);
}
