// The proc tables of a context: the static templates, the nine per-context
// copies and how they are completed for the visual, refilled for the
// calling thread's kind, published, and switched between modes.
#pragma once

#include "proc_table.h"

#include <cstdint>
#include <span>

struct GLContext;

// Static templates, one column each of include/slots.def.
extern const ProcTable _out_ProcTable;   // copied into the feedback and select tables
extern const ProcTable _com_ProcTable;   // copied into the compile table
extern const ProcTable _rout_ProcTable;  // copied into the six render tables

// One function of a family: the slot it goes into, its form in the tables
// of the first thread and its thread-safe twin (none for a context slot,
// whose entry point passes the context).
struct ProcEntry {
    Slot slot;
    void* fast;
    void* threadSafe;
};
using ProcFamily = std::span<const ProcEntry>;

// The substitution tables the visual completion takes the render variants'
// contents from, each in its fixed entry order.
extern const ProcFamily _rin_ProcTable_Vertex_Cmap;
extern const ProcFamily _rin_ProcTable_Vertex_vn;
extern const ProcFamily _rin_ProcTable_Vertex_vt;
extern const ProcFamily _rin_ProcTable_Vertex_vnt;
extern const ProcFamily _rin_ProcTable_Vertex_v_SWW_TP_POLYCLIP;
extern const ProcFamily _rin_ProcTable_Vertex_Cmap_SWW_TP_POLYCLIP;
extern const ProcFamily _rinv_ProcTable_Defer_Normal;
extern const ProcFamily _rinv_ProcTable_Defer_TexCoord;
extern const ProcFamily _rinv_ProcTable_Color_Cmap;

// The nine tables of a context in allocation order.
enum ProcTableIndex : int {
    kFeedbackTable = 0,
    kRenderTable0 = 1,  // render variant v is kRenderTable0 + v
    kSelectTable = 7,
    kCompileTable = 8,
    kContextTables = 9,
};
ProcTable* procTableAt(GLContext* gc, int index);

// Allocates the nine tables (feedback, render 0 to 5, select, compile) and
// copies the templates into them.  On a failed allocation releases what it
// allocated and answers false.
GLboolean _glCreateProcTables(GLContext* gc);
void _glFreeProcTables(GLContext* gc);

// The visual step's table completion: the render variants' vertex, normal,
// texture-coordinate, colour, index, Begin and End entries, the draws, and
// for a colour-index visual its lighting and raster-position entries; the
// feedback and select vertex slots.  Reads the context's rgbaMode.
void kxCompleteProcTables(GLContext* gc);

// Rewrite the 112 APIENTRY slots of all nine tables with the functions of
// the first thread (fast) or of any other thread (_TS).
void SetupFastProcs(GLContext* gc);
void SetupThreadSafeProcs(GLContext* gc);
void SetupFastFeedbackProcs(GLContext* gc);
void SetupFastSelectProcs(GLContext* gc);
void SetupFastCompileProcs(GLContext* gc);
void SetupFastRenderProcs(GLContext* gc, int variant);
void SetupThreadSafeFeedbackProcs(GLContext* gc);
void SetupThreadSafeSelectProcs(GLContext* gc);
void SetupThreadSafeCompileProcs(GLContext* gc);
void SetupThreadSafeRenderProcs(GLContext* gc, int variant);

// Copies the 112 APIENTRY slots of table into a host dispatch table at
// their host offsets; no other entry is touched.
void SetGLAPIDispatchTable(void** dispatch, const ProcTable* table);

// Who asks for a table switch.  Only NewList and EndList switch while the
// compile table is active: a switch asked for by anyone else meanwhile
// waits for EndList, which installs specialistProcs.
enum class ProcSwitch : uint8_t { RenderVariant, Trap, RenderMode, NewList, EndList };

// The one way a context changes its active table: the caller has already
// set specialistProcs and executeTable as its mode requires.  Unless the
// table is already active (or the compile table is and the caller is not
// NewList or EndList), it becomes procs, is published in the bound
// thread's cell and, when the thread has a host dispatch table, copied
// into it.
void kxInstallProcTable(GLContext* gc, ProcTable* table, ProcSwitch caller);
