// What the driver core needs of the texture memory manager: starting and
// stopping it per screen, and its per-process record of a screen.
#pragma once

#include <cstdint>

struct PipeInfo;
struct UQueue;
struct UQBuffer;

// The texture memory manager's per-process record of one screen, embedded
// in its ScreenPrivate.
struct TmInfo {
    uint32_t texMemStart;          // word 0: refreshed at every context creation
    uint32_t texMemEnd;            // word 1
    uint8_t agp;                   // non-zero: the manager's queue uses AGP buffers
    int pid;
    void* area;                    // the mapped texture-manager area
    uint32_t areaSize;
    void (*save)(TmInfo*);
    void (*restore)(TmInfo*);
    UQueue* tmQueue;               // where submissions go; none while tracing or discarding
    UQueue* tmBoundQueue;
    UQBuffer* tmBuffer;
    uint32_t* tmWritePointer;
    uint32_t* tmEnd;
    uint32_t tmDwords;
    uint32_t clientId;             // passed to korvex_RegisterTexture / korvex_UnregisterTexture
    uint32_t started;              // tm_Init succeeded on this screen
};

// Starts the manager for this process on one screen: fills the screen's
// record tm, working through the screen's binding record (its device mutex
// guards the whole start) on the mapped texture-manager area.  Non-zero when
// the manager started.
int tm_Init(TmInfo* tm, PipeInfo* binding, void* area, uint32_t areaSize);
// Stops it again; last: the process leaves its last screen.
void tm_ExitCleanup(TmInfo* tm, PipeInfo* binding, bool last);

// Reloads the texture objects of the pipe's context that the manager marked;
// called while the GlobalMutex is held, only when the pipe's textureRestore
// flag is set.
void tm_RestoreContextIfRequired(PipeInfo* pipe);
