// The substitution tables from which the render variants take their per-
// vertex entries (entry k goes into the slot of the GL function it
// implements), as the fast tables hold them; the thread-safe tables hold
// each entry's twin.
#pragma once

#include "proc_table.h"

struct SlotEntry {
    Slot slot;
    void (*function)();
};

extern const SlotEntry _rin_ProcTable_Vertex_Cmap[24];
extern const SlotEntry _rin_ProcTable_Vertex_vn[24];
extern const SlotEntry _rin_ProcTable_Vertex_vt[24];
extern const SlotEntry _rin_ProcTable_Vertex_vnt[24];
extern const SlotEntry _rin_ProcTable_Vertex_v_SWW_TP_POLYCLIP[24];
extern const SlotEntry _rin_ProcTable_Vertex_Cmap_SWW_TP_POLYCLIP[24];
extern const SlotEntry _rinv_ProcTable_Defer_Normal[10];
extern const SlotEntry _rinv_ProcTable_Defer_TexCoord[48];
extern const SlotEntry _rinv_ProcTable_Color_Cmap[58];

// Makes render variant 4 the context's variant, as the traps do: the
// specialist and execute tables follow, the active table too unless a list
// is being compiled, and with it the thread's cell and host table.
void installTrapVariant(GLContext* gc);
