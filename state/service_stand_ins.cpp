#include "state/services.h"

#include "stand_in.h"

KX_STAND_IN(core) void SetGLAPIDispatchTable(void** dispatch, const ProcTable* table)
{
    void* const* entries = procTableEntries(table);
    for (const SlotInfo& s : kSlotInfo) {
        if (s.kind != SlotKind::Apientry)
            continue;
        if (s.hostOffset >= 0)
            dispatch[s.hostOffset] = entries[s.number];
        if (s.hostAlias >= 0)
            dispatch[s.hostAlias] = entries[s.number];
    }
}

KX_STAND_IN(pixel) void RenValidateTexture(GLContext*) {}

KX_STAND_IN(state) void _glChangeMaterialColor(GLContext*) {}
