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
#define KX_SLOT(n, name, kind, sig, ret, params, args, off, alias) ret(*name) KX_PARAMS_##kind(params);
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

// What the build knows of each slot, for the host-table installer, the table
// checks and the tools.  Nothing at run time looks a slot up by name.
struct SlotInfo {
    uint16_t number;
    SlotKind kind;
    const char* name;
    const char* signature;  // stub code, without the leading underscore
    int16_t hostOffset;     // host dispatch offset, -1 for none
    int16_t hostAlias;      // second host dispatch offset, -1 for none
};

#define KX_SLOT_KIND_A SlotKind::Apientry
#define KX_SLOT_KIND_C SlotKind::Context
inline constexpr SlotInfo kSlotInfo[kProcTableSlots] = {
#define KX_SLOT(n, name, kind, sig, ret, params, args, off, alias) \
    {n, KX_SLOT_KIND_##kind, #name, #sig[0] == '_' ? #sig + 1 : #sig, off, alias},
#include "slots.def"
};

constexpr bool isApientrySlot(int k) { return kSlotInfo[k].kind == SlotKind::Apientry; }

// A table seen as its 497 untyped entries, for code that walks every slot.
inline void* const* procTableEntries(const ProcTable* t) { return reinterpret_cast<void* const*>(t); }
inline void** procTableEntries(ProcTable* t) { return reinterpret_cast<void**>(t); }
