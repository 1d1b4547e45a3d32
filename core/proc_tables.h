// The proc tables of a context: the static templates, the nine per-context
// copies and how they are completed for the visual, refilled for the
// calling thread's kind, published, and switched between modes.
#pragma once

#include "proc_table.h"

struct GLContext;

// Static templates, one column each of include/slots.def.
extern const ProcTable _out_ProcTable;  // copied into the feedback and select tables
extern const ProcTable _com_ProcTable;  // copied into the compile table
extern const ProcTable _rout_ProcTable; // copied into the six render tables
