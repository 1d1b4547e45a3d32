// The exported GL entry points (igl<Slot> for the main thread, igl<Slot>_TS
// for every other thread) and the host dispatch tables built from them.
#pragma once

#include "proc_table.h"

extern "C" {
#define KX_SLOT(n, name, kind, sig, ret, params, args, ...) \
    ret igl##name params;                                          \
    ret igl##name##_TS params;
#include "slots.def"

int iglNoop(void);
void** korvexInitAPI(void);
void** korvexInitAPI_TS(void);
void __driRegisterExtensions(void);
}

// Offsets below this are the host's own; the driver registers names for
// the offsets from here to kLastHostOffset.
inline constexpr int kFirstRegisteredOffset = 561;
inline constexpr int kLastHostOffset = 621;
