// ProcTable: one function address per GL function the driver answers, in the
// driver's own slot order (include/slots.def).  A context owns nine of these
// and marks one active; the slot a GL function occupies never changes.
#pragma once

#include "gl.h"

#include <cstddef>
#include <cstdint>

struct GLContext;

// Parameter and argument lists of a slot function by kind: an APIENTRY slot
// takes the GL arguments unchanged, a context slot takes the GLContext first.
#define KX_WITH_GC_PARAMS(...) (GLContext* gc __VA_OPT__(, ) __VA_ARGS__)
#define KX_WITH_GC_ARGS(...) (gc __VA_OPT__(, ) __VA_ARGS__)
#define KX_PARAMS_A(params) params
#define KX_PARAMS_C(params) KX_WITH_GC_PARAMS params
#define KX_ARGS_A(args) args
#define KX_ARGS_C(args) KX_WITH_GC_ARGS args

struct ProcTable {
#define KX_SLOT(n, name, kind, sig, ret, params, args, ...) ret(*name) KX_PARAMS_##kind(params);
#include "slots.def"
};

inline constexpr int kProcTableSlots = 497;
inline constexpr int kApientrySlots = 112;
static_assert(!kLayoutChecked || sizeof(ProcTable) == kProcTableSlots * 4, "497 function addresses of 4 bytes");

// Slot numbers by name: Slot::Accum == 196.
enum class Slot : uint16_t {
#define KX_SLOT(n, name, ...) name = n,
#include "slots.def"
};

#define KX_SLOT(n, name, ...) static_assert(offsetof(ProcTable, name) == (n) * sizeof(void*), #name);
#include "slots.def"

enum class SlotKind : uint8_t { Apientry, Context };

// The per-vertex call an APIENTRY slot is; the refills and render variants
// change APIENTRY slots group by group.  TexCoord stands for the one-, two-
// and four-component calls, which the texture-deferring variants replace.
enum class SlotGroup : uint8_t { Context, Begin, End, Vertex, Normal, Color, Index, TexCoord, TexCoord3, EdgeFlag };

// What the build knows of each slot, for the host-table installer, the table
// checks and the tools.  Nothing at run time looks a slot up by name.
struct SlotInfo {
    uint16_t number;
    SlotKind kind;
    SlotGroup group;
    const char* name;
    const char* signature;  // stub code, without the leading underscore
    int16_t hostOffset;     // host dispatch offset, -1 for none
    int16_t hostAlias;      // second host dispatch offset, -1 for none
    const char* out;        // what the three static templates hold
    const char* com;
    const char* rout;
};

#define KX_SLOT_KIND_A SlotKind::Apientry
#define KX_SLOT_KIND_C SlotKind::Context
inline constexpr SlotInfo kSlotInfo[kProcTableSlots] = {
#define KX_SLOT(n, name, kind, sig, ret, params, args, off, alias, group, out, com, rout)                    \
    {n, KX_SLOT_KIND_##kind, SlotGroup::group, #name, #sig[0] == '_' ? #sig + 1 : #sig, off, alias, #out, #com, \
     #rout},
#include "slots.def"
};

constexpr bool isApientrySlot(int k) { return kSlotInfo[k].kind == SlotKind::Apientry; }

namespace slotlist {
constexpr bool startsWith(const char* s, const char* prefix)
{
    for (; *prefix; ++s, ++prefix)
        if (*s != *prefix)
            return false;
    return true;
}
constexpr bool equal(const char* a, const char* b)
{
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}
}  // namespace slotlist

// The imaging calls the driver does not offer: their slots hold
// invalid-operation stubs in every table a context copies.
constexpr bool isImagingSlot(int k)
{
    return slotlist::startsWith(kSlotInfo[k].out, "InvalidOp");
}

// A table seen as its 497 untyped entries, for code that walks every slot.
inline void* const* procTableEntries(const ProcTable* t) { return reinterpret_cast<void* const*>(t); }
inline void** procTableEntries(ProcTable* t) { return reinterpret_cast<void**>(t); }
