// What the driver core needs of the texture memory manager: starting and
// stopping it per screen, the restore before a command batch, and its
// per-process record of a screen.
#pragma once

#include <cstdint>

struct GLContext;
struct PipeInfo;
struct UQueue;
struct UQBuffer;

// The largest free sizes at set-up, as the proxy-texture check reads them:
// per bank 0, bank 1 and both banks a word that stays 0, then the size in
// bytes.
struct TexMemInfo {
    uint32_t zero0, freeBank0;
    uint32_t zero1, freeBank1;
    uint32_t zero2, freeBothBanks;
};

// The texture memory manager's per-process record of one screen, embedded
// in its ScreenPrivate.  base is null before tm_Init and after
// tm_ExitCleanup: the manager runs on this screen exactly while it is set.
struct TmInfo {
    uint32_t texMemStart;          // first byte of texture memory, counted over both banks
    uint32_t texMemEnd;            // its end; both refreshed at every context creation
    uint8_t agp;                   // non-zero: the manager's queue uses AGP buffers
    TexMemInfo texMemInfo;
    uint8_t* base;                 // this process's mapping of the texture-manager area
    uint32_t headerOffset;         // where the ShmMap header lies in the area
    int pid;                       // the process's id with the kernel module and in the area
    uint32_t size;                 // bytes of the mapping
    void* unusedSave;              // nothing calls through this word
    // Reloads what other processes or contexts evicted of the textures the
    // context last loaded into its units.
    void (*restoreObjects)(GLContext*);
    UQueue* tmQueue;               // where submissions go; none while tracing or discarding
    UQueue* tmBoundQueue;          // the manager's own queue
    UQBuffer* tmBuffer;            // its buffer being filled
    uint32_t* tmWritePointer;
    uint32_t* tmEnd;
    uint32_t tmDwords;
};
#ifndef KORVEX_LAYOUT_FREE
static_assert(sizeof(TmInfo) == 84);
#endif

struct ScreenPrivate;

extern "C" {
// The manager's record of the screen; none for no screen.
TmInfo* tm_GetTMInfo(ScreenPrivate* screen);

// Starts the manager for this process on one screen: fills tm, sets the
// shared area up when it is the first process to arrive (texture memory
// [texMemStart, texMemEnd) counted over both banks), reclaims what
// processes that died left in it, registers the process with the kernel
// module and takes a process slot.  The screen's binding record (fd, mutex
// id and word) guards the whole start with the device mutex.  Non-zero when
// the manager started.
int tm_Init(TmInfo* tm, PipeInfo* binding, void* area, uint32_t areaSize, uint32_t texMemStart,
            uint32_t texMemEnd);
// Stops it again: the process's texture memory and registry entries go,
// the kernel forgets the process.  releaseKernelMutex: the process leaves
// its last screen and gives the kernel texture mutex back.  The area stays mapped;
// its mapping belongs to the screen.  Answers the kernel's unregistration,
// 0 when the manager was not running.
int tm_ExitCleanup(TmInfo* tm, PipeInfo* binding, bool releaseKernelMutex);

// Reloads the textures of the pipe's context that others evicted; called
// with the GlobalMutex held, when the pipe's textureRestore word is set.
void tm_RestoreContextIfRequired(PipeInfo* pipe);

// The binding record the mutex and flush code use when given none: none.
PipeInfo* tm_GetUctxPtr();
}
