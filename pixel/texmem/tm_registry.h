// The registry of the texture-manager area: one slot per process that uses
// it, one record per rendering context, the texture objects each process
// registered and those each context activated.  The registry operations
// answer 0 for success and 1 for failure and assume the caller holds the
// GlobalMutex.
#pragma once

#include "pixel/texmem/tm_area.h"

#include <cstdint>

// The context's record in the area made again when the area was set up
// afresh since the context made it.  0, or 1 when there is no room.
int tmEnsureContextRecord(GLContext* gc);

// Sets a damaged area up afresh, with a message; nothing for an area found
// sound.  Called with the GlobalMutex held, when an entry is done with the
// area.
void tmRepairDamage(TmInfo* tm);

extern "C" {
// First-time set-up of the area's header and allocator.
int tm_Setup(TmInfo* tm);
// A slot for this process: its index, or 129 when every slot is taken.
int tm_AddGP(TmInfo* tm);
// The context's RCX, at its first binding.
int tm_CreatingRCX(GLContext* gc);
// Removes the RCX of pipe in the process pid, and its activation records.
int tm_DeletingRCX(TmInfo* tm, int pid, PipeInfo* pipe);
int tm_RegisterObject(TmInfo* tm, TMObject* object);
int tm_UnregisterObject(TmInfo* tm, int pid, TMObject* object);
int tm_ActivateObject(TmInfo* tm, TMObject* object, PipeInfo* pipe);
int tm_DeactivateObject(TmInfo* tm, TMObject* object, PipeInfo* pipe);
// Some needed level of the object has no texture memory.
bool tm_NeedTextureLoad(TMObject* object);
// Removes everything the process pid left in the registry.
int tm_ProcessExiting(TmInfo* tm, int pid);
// Reloads, through the restore callback, the textures of pipe's context in
// process pid when some of them lost their memory.
int tm_RestoreContext(TmInfo* tm, int pid, PipeInfo* pipe);

ShmMap* tm_GetShmMapPtr_from_tmInfo(TmInfo* tm);
TexMemInfo* tm_GetTexMemInfo(TmInfo* tm);
}
