// The address of every function the folders' lists name, as kxProc_<name>,
// and of every stub: what the templates, substitution tables and refills of
// core/ are built from.  A list entry still standing in gets the address of
// its generated stand-in here.
#pragma once

#include "core/stubs.h"
#include "dlist/compile_entries.h"
#include "proc_functions.h"
#include "proc_registry.h"

#define KX_PROC(name, slot) inline constexpr auto kxProc_##name = &name;
#define KX_PROC_GENERATED(name, slot)                       \
    inline constexpr auto kxProc_##name = name;              \
    static_assert(std::is_same_v<decltype(kxProc_##name), KX_SLOT_FN(slot)* const>, #name " has its slot's type");
#define KX_PROC_STAND_IN(name, slot) \
    inline constexpr auto kxProc_##name = &KxStandIn<KX_SLOT_FN(slot), #name>::fn;
#define KX_SERVICE(name, result, params)
#define KX_SERVICE_STAND_IN(name, result, params)
#include "proc_lists.h"

#define KX_STUB_ADDRESS_A(sig)                                                  \
    inline constexpr auto kxProc_Nop##sig##_APIENTRY = &Nop##sig##_APIENTRY;    \
    inline constexpr auto kxProc_InvalidOp##sig##_APIENTRY = &InvalidOp##sig##_APIENTRY;
#define KX_STUB_ADDRESS_C(sig)                                 \
    inline constexpr auto kxProc_Nop##sig = &Nop##sig;         \
    inline constexpr auto kxProc_InvalidOp##sig = &InvalidOp##sig;
#define KX_STUB(sig, kind, ret, types) KX_STUB_ADDRESS_##kind(sig)
#include "stub_signatures.def"
