// Stand-in for the host-table copy of the proc-table code, until it lands.
// Weak, so that the real definition wins wherever both are linked.
#include "immediate/neighbours.h"
#include "stand_in.h"

KX_STAND_IN(core) [[gnu::weak]] void SetGLAPIDispatchTable(void** dispatch, ProcTable* table)
{
    void* const* entries = procTableEntries(table);
    for (int k = 0; k < kProcTableSlots; ++k)
        if (isApientrySlot(k) && kSlotInfo[k].hostOffset >= 0)
            dispatch[kSlotInfo[k].hostOffset] = entries[k];
}
