// Compiling a list: NewList, EndList and the scan EndList starts its
// passes with.
#pragma once

#include "context.h"
#include "dlist/list_state.h"

// One Begin/End group of a list: its items of each kind between the Begin
// and the next End, counted up to the first item that ends the group's
// conversion.
struct ListGroupRecord {
    uint32_t fog, secondaryColor, color3, color4, color4ub;
    uint32_t texCoord[4];
    uint32_t normal;
    uint32_t vertex2, vertex3, vertex4;
    ListGroupRecord* next;
};

// What the scan of a finished list found, and which EndList passes it
// allows.  The attribute and vertex counters count items anywhere in the
// list.
// A group record's counter as a function, for the passes' tables of item
// kinds: a named counter, or the texture coordinates of one size.
template <uint32_t ListGroupRecord::*F>
uint32_t& kxGroupField(ListGroupRecord& r)
{
    return r.*F;
}
template <int Size>
uint32_t& kxGroupTexCount(ListGroupRecord& r)
{
    return r.texCoord[Size - 1];
}

struct ListScanSummary {
    uint32_t flags;  // PASS_* bits that may run
    uint32_t beginCount;
    uint32_t endCount;
    uint32_t arrayPrimitiveCount;  // sum of the array items' primitive counts
    uint32_t fogCount;
    uint32_t secondaryColorCount;
    uint32_t color3Count;
    uint32_t color4Count;
    uint32_t color4ubCount;
    uint32_t texCoordCount[4];
    uint32_t normalCount;
    uint32_t vertex2Count, vertex3Count, vertex4Count;
    uint32_t vertexTotal;  // vertex items, array vertices of 2 or 3 components, 2 per rectangle
    ListGroupRecord* groups;
};
static_assert(!kLayoutChecked || sizeof(ListScanSummary) == 19 * 4);

// The EndList passes, by their bit in ListScanSummary::flags.
inline constexpr uint32_t PASS_STRIPIFY = 0x80;
inline constexpr uint32_t PASS_GLOBAL_BOX = 0x100;
inline constexpr uint32_t PASS_LOCAL_BOXES = 0x200;
inline constexpr uint32_t PASS_BEGIN_END_TO_ARRAYS = 0x400;
inline constexpr uint32_t PASS_MERGE_ARRAYS = 0x800;
inline constexpr uint32_t PASS_HW_ARRAYS = 0x1000;
inline constexpr uint32_t PASS_BOUNDING_TREES = 0x2000;

// The boundability automaton of the scan: the next state by state (row)
// and input (column).  States: 0 nothing drawn, 1 inside a group, 2
// geometry and then only attributes, 3 geometry then state changes, 4 not
// boundable.  Inputs: Begin, End, a vertex of 2 or 3 components, a normal
// or colour, an array draw or rectangle of 2 or 3 components, anything of
// 4 components or an evaluator item, any other item.
extern const uint8_t gbbStates[5][8];

// Walks the list once: fills the summary (its group records come from
// _glMalloc, freed by _glFreeListGroups) and sets the list's size.
void _glScanList(GLContext* gc, DisplayList* list, ListScanSummary* summary);
void _glFreeListGroups(GLContext* gc, ListScanSummary* summary);

// The Begin/End conversion: groups whose vertices carry the same kinds of
// attributes become DrawArrays items.
void _glConvertBeginEndToDrawArray(GLContext* gc, DisplayList* list, ListScanSummary* summary);

// The merging pass: runs of neighbouring array items of one vertex layout
// become one MultiDrawArraysEXT item.
void _glConvertDrawArrayToMulti(GLContext* gc, DisplayList* list, ListScanSummary* summary);
