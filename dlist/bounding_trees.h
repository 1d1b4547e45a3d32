// Bounding trees of hardware list items: a hierarchy of boxes over an
// item's sub-draws, so that a replay submits only the sub-draws that can
// be visible.
#pragma once

#include "context.h"
#include "dlist/compile.h"
#include "dlist/hw_items.h"

#include <cstddef>
#include <cstdint>

// Appended to a tree item right after its SubDrawRecords: this header, the
// nodes (node 0 the root), per sub-draw the node that holds it and the
// spare node that holds its own box (0: none), and a class byte per node
// rounded up to whole words.
struct BoundingTreeHeader {
    uint32_t levels;
    uint32_t nodeCount;  // 2^levels - 1
    uint32_t subDrawCount;
};
static_assert(sizeof(BoundingTreeHeader) == 12);

struct BoundingTreeNode {
    float box[6];  // minX, maxX, minY, maxY, minZ, maxZ
    uint32_t self;
    uint32_t left, right;  // 0: no child (the root is never a child)
};
static_assert(sizeof(BoundingTreeNode) == 36);

// Classes of a box against the clip volume and the user clip planes.
enum BoxClass : uint8_t { kBoxInside = 0, kBoxPartial = 1, kBoxOutside = 2 };

// A working entry per sub-draw while a tree is built.
struct BoxEntry {
    float box[6];
    uint32_t index;
    uint32_t count;  // vertices, 0 when not positive
    BoxEntry* next;
};
static_assert(!kLayoutChecked || sizeof(BoxEntry) == 36);

// Entries waiting for a spare node, by the magnitude of their vertex count
// (its significant bits, at most 10).
struct BoxBucket {
    uint32_t count;
    BoxEntry* first;
    BoxEntry* last;
};
inline constexpr int kBoxBuckets = 11;

// The parts of the tree that follows an item's records.
struct BoundingTreeView {
    BoundingTreeHeader* header;
    BoundingTreeNode* nodes;
    uint32_t* primitiveNode;
    uint32_t* primitiveOwnNode;
    uint8_t* nodeClass;
};
BoundingTreeView kxBoundingTree(HWMultiDrawDescriptor* d);

// The EndList pass: items of more than minBTreePrims sub-draws get a tree.
void _glInsertBoundingTrees(GLContext* gc, DisplayList* list, ListScanSummary* summary);
// Builds the tree of one item at `tree`; false (nothing built) without
// memory for the working entries.
bool _glConvertMultiDrawToBoundingTree(GLContext* gc, HWMultiDrawDescriptor* d, uint8_t* tree);
void _glCreateBoundingTree(GLContext* gc, const float* box, BoxEntry* entries, uint8_t* tree, uint32_t n,
                           uint32_t levels);
void BuildBoundingTree(GLContext* gc, uint32_t node, BoxEntry* entries, uint32_t* primitiveNode, uint32_t count,
                       BoundingTreeNode* nodes, uint32_t* counter, BoxBucket* buckets, uint32_t levelsLeft);

// Box helpers, also used by the bounding volumes.  The first two read the
// recorded streams and work only while these are in system memory (at
// EndList); each extends the box and answers the vertices it covered.
uint32_t _glGetPrimBBoxFromMultiDrawArraysHW(GLContext* gc, HWMultiDrawDescriptor* d, float* box, uint32_t i);
uint32_t _glGetBBoxFromBoundingTree(GLContext* gc, HWMultiDrawDescriptor* d, float* box);
uint32_t _glTransformBBox(GLContext* gc, const float* box);

// Execution: classify the tree and submit its sub-draws in runs of one
// class.  The classes go to `nodeClass` (one byte per node).
void _glle_FlushBoundingTree(GLContext* gc, HWMultiDrawDescriptor* d);
void CullBoundingTree(GLContext* gc, uint32_t node, const BoundingTreeNode* nodes, uint8_t* nodeClass);
void CullBoundingTreeLeaf(GLContext* gc, uint32_t node, uint32_t cls, const BoundingTreeNode* nodes,
                          uint8_t* nodeClass);

extern "C" {
uint32_t _glGetBBoxFromMultiDrawArraysHW(GLContext* gc, HWMultiDrawDescriptor* d, float* box);
uint32_t _glBoundingTreeMaxLevel(GLContext* gc, uint32_t vertexCount);
uint32_t _glBoundingTreeNumBytes(GLContext* gc, uint32_t levels, uint32_t n);
}
