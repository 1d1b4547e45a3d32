// The three static templates every context's tables are copied from, each
// one column of the slot list.  Never written: a context completes and
// refills its own copies.
#include "core/proc_tables.h"

#include "core/proc_addresses.h"

const ProcTable _out_ProcTable = {
#define KX_SLOT(n, name, kind, sig, ret, params, args, off, alias, group, out, com, rout) kxProc_##out,
#include "slots.def"
};

const ProcTable _com_ProcTable = {
#define KX_SLOT(n, name, kind, sig, ret, params, args, off, alias, group, out, com, rout) kxProc_##com,
#include "slots.def"
};

const ProcTable _rout_ProcTable = {
#define KX_SLOT(n, name, kind, sig, ret, params, args, off, alias, group, out, com, rout) kxProc_##rout,
#include "slots.def"
};
