// What the driver core needs of the texture memory manager: starting and
// stopping it per screen, and its per-process record of a screen.  The
// image and texture transfer methods named in the configuration record are
// declared here as well.
#pragma once

#include <cstdint>

struct ScreenPrivate;
struct UQueue;
struct UQBuffer;
struct GLContext;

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

// Non-zero when the manager started for this process on the screen.
int tm_Init(ScreenPrivate* priv);
void tm_ExitCleanup(ScreenPrivate* priv, bool last);

// Transfer methods the configuration chooses between.  One signature for
// all: the configuration only stores and compares their addresses.
using TransferMethod = int (*)(GLContext* gc, void* request);
int ZarnUQWriteImage(GLContext* gc, void* request);
int ZarnDMAWriteImage(GLContext* gc, void* request);
int ZarnDMAReadImage(GLContext* gc, void* request);
int ZarnUQLoadTexture(GLContext* gc, void* request);
int ZarnDMALoadTexture(GLContext* gc, void* request);
int ZarnDMAReadTexture(GLContext* gc, void* request);

struct PipeInfo;
// Reloads the texture objects of the pipe's context that the manager marked;
// called while the GlobalMutex is held, only when the pipe's textureRestore
// flag is set.
void tm_RestoreContextIfRequired(PipeInfo* pipe);
