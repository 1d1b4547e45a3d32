// Declarations of every function a proc table holds and of the services
// context creation, binding and destruction call, from the folders' lists
// (<folder>/procs.def).  A table function is declared with the exact type of
// its slot's ProcTable member, so a definition with another parameter list
// declares a different function and the build fails to link.
//
// Table functions still standing in are not declared: their tables hold
// generated stand-ins (core/proc_addresses.h) that no code calls by name.
#pragma once

#include "proc_table.h"

#include <type_traits>

struct ExpCacheNode;
struct ExpTable;
struct ListSharedState;
struct RasterVertex;
struct ScreenPrivate;
struct SFVertex;
struct TextureSharedState;
struct TmInfo;

// The function type of a slot: what its ProcTable member points at.
#define KX_SLOT_FN(slot) std::remove_pointer_t<decltype(ProcTable::slot)>

#define KX_PROC(name, slot) KX_SLOT_FN(slot) name;
#define KX_PROC_STAND_IN(name, slot)
#define KX_PROC_GENERATED(name, slot)
#define KX_SERVICE(name, result, params) result name params;
#define KX_SERVICE_STAND_IN(name, result, params) result name params;
#include "proc_lists.h"
