// Registered texture objects in the texture-manager area, and the command
// entry through which drawing contexts change them.  A context's texture
// object keeps a TMDescriptor; registering copies it into a TMObject in the
// area, activating places the needed levels in texture memory.
#pragma once

#include "pixel/texmem/tm_area.h"

#include <cstdint>

struct GLContext;

// Command bits of ZarnManageTexture; those marked alone are sent alone.
namespace tmcmd {
inline constexpr uint32_t kUnregister = 0x1;
inline constexpr uint32_t kRegister = 0x2;
inline constexpr uint32_t kCopyLruKey = 0x4;
inline constexpr uint32_t kCopyRegions = 0x8;
inline constexpr uint32_t kCopyUnsaved = 0x10;
inline constexpr uint32_t kActivate = 0x20;
inline constexpr uint32_t kQueryResident = 0x80;
inline constexpr uint32_t kDeactivate = 0x100;
inline constexpr uint32_t kContextCreated = 0x200;  // alone
inline constexpr uint32_t kContextDeleted = 0x400;  // alone
inline constexpr uint32_t kUnloadAll = 0x800;       // alone
inline constexpr uint32_t kActivateUnrecorded = 0x1000;
inline constexpr uint32_t kKeepRegistry = 0x2000;   // with kDeactivate: the registry stays as it is
// The answer of a command that failed.
inline constexpr uint32_t kFailed = 0xf000;
}  // namespace tmcmd

// The object the descriptor registered, while its registration belongs
// to the area's present set-up; none otherwise.
TMObject* tmRegisteredObject(const TmInfo* tm, const TMDescriptor* descriptor);

extern "C" {
// A TMObject for the descriptor, linked to this process; null when the
// allocator has no room.
TMObject* ZarnRegisterObject(TmInfo* tm, TMDescriptor* descriptor);
// Takes the object out of texture memory and the registry and frees it.
void ZarnUnregisterObject(TmInfo* tm, int pid, TMObject* object);
// Gives every needed level texture memory and works out what to load;
// records the activation for the binding unless noRecord.  The object
// stays marked in use: its caller clears the mark.
bool ZarnActivateObject(TmInfo* tm, TMObject* object, PipeInfo* pipe, bool noRecord);
bool ZarnDeactivateObject(TmInfo* tm, TMObject* object, PipeInfo* pipe, bool noRecord);
// Every needed level is loaded.
bool ZarnIsResident(TMObject* object);
// Recomputes the address words of the object's levels.
void ZarnFillOrigins(TmInfo* tm, TMObject* object);
// Marks the texture banks of the area as set up (the first command of any
// context does the same).
void ZarnInitializeBanks(GLContext* gc);
}
