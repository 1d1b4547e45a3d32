// The item format of display lists.  A short item is one word
// (payload bytes << 16 | opcode) and its payload; a long item is
// 0x80000000 | opcode, a word with the payload bytes, then the payload.
// Items are 4-byte aligned little-endian words.
#pragma once

#include "context.h"
#include "dlist/list_state.h"

#include <array>
#include <cstdint>
#include <cstring>

enum ListOpcode : uint8_t {
#define KX_LIST_OP(op, name, exec, scan, box, region) kOp##name = op,
#include "dlist/list_ops.def"
};
inline constexpr uint32_t kListOpcodes = 179;

inline constexpr uint32_t kLongItem = 0x80000000u;

inline uint32_t loadWord(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

inline void storeWord(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }

// Bytes an item spans, first word included.
inline uint32_t itemBytes(const uint8_t* item)
{
    const uint32_t word = loadWord(item);
    return (word & kLongItem) ? 8 + loadWord(item + 4) : 4 + (word >> 16);
}

// The class tables of the list scan and the bounding-volume passes, by
// opcode; every opcode beyond the table takes the "other" class.
struct ListClassTables {
    std::array<uint8_t, 256> scan, box, region;
};
inline constexpr ListClassTables kListClasses = [] {
    ListClassTables t{};
    t.scan.fill(19);
    t.box.fill(8);
    t.region.fill(7);
#define KX_LIST_OP(op, name, exec, scanClass, boxClass, regionClass) \
    t.scan[op] = scanClass;                                           \
    t.box[op] = boxClass;                                             \
    t.region[op] = regionClass;
#include "dlist/list_ops.def"
    return t;
}();
inline constexpr const auto& listScanClass = kListClasses.scan;
inline constexpr const auto& listBoxClass = kListClasses.box;
inline constexpr const auto& listRegionClass = kListClasses.region;

// Writing an item while compiling.  The compile entries leave
// kListSlackBytes free after every item, so an item of up to 80 payload
// bytes is written without asking for room; larger ones ask first
// (kxListItemRoom).

// Makes room for an item of `bytes` (first words included) plus one word;
// false when the list has been ended for lack of memory and nothing may be
// written.
bool kxListItemRoom(GLContext* gc, uint32_t bytes);
// Commits the short item of `payload` bytes written at listWritePointer:
// stores its first word, advances and keeps the slack.
void kxCommitShortItem(GLContext* gc, uint32_t opcode, uint32_t payload);
// Commits a long item of `payload` bytes (after its size word).
void kxCommitLongItem(GLContext* gc, uint32_t opcode, uint32_t payload);

// A short item's payload field holds at most this many bytes; an item of
// variable size (a count the application chose) larger than that is
// written as a long item.
inline constexpr uint32_t kMaxShortPayload = 0x7FFC;
inline constexpr bool kxNeedsLongItem(uint32_t payload) { return payload > kMaxShortPayload; }
// Room for an item of variable size: where its payload goes (after the
// first word, or after the size word of a long item), or null when the
// list has been ended for lack of memory.
uint8_t* kxVariableItemRoom(GLContext* gc, uint32_t payload);
// Commits it in the form its size needs.
void kxCommitVariableItem(GLContext* gc, uint32_t opcode, uint32_t payload);

// Appends the error item: the code becomes the pending error when the list
// runs.
void com_Error(GLContext* gc, GLenum code);
