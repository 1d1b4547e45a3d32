// Every folder's list of the functions its proc-table slots and services
// owe (<folder>/procs.def), one after the other.  No include guard: include
// it with KX_PROC, KX_PROC_GENERATED, KX_PROC_STAND_IN, KX_SERVICE and KX_SERVICE_STAND_IN
// defined; they are undefined again at the end.  KX_LIST_OWNER names the
// folder of the list being read.
#define KX_LIST_OWNER "core"
#include "core/procs.def"
#undef KX_LIST_OWNER
#define KX_LIST_OWNER "immediate"
#include "immediate/procs.def"
#undef KX_LIST_OWNER
#define KX_LIST_OWNER "state"
#include "state/procs.def"
#undef KX_LIST_OWNER
#define KX_LIST_OWNER "arrays"
#include "arrays/procs.def"
#undef KX_LIST_OWNER
#define KX_LIST_OWNER "dlist"
#include "dlist/procs.def"
#undef KX_LIST_OWNER
#define KX_LIST_OWNER "swgeom"
#include "swgeom/procs.def"
#undef KX_LIST_OWNER
#define KX_LIST_OWNER "pixel"
#include "pixel/procs.def"
#undef KX_LIST_OWNER
#undef KX_PROC
#undef KX_PROC_STAND_IN
#undef KX_PROC_GENERATED
#undef KX_SERVICE
#undef KX_SERVICE_STAND_IN
