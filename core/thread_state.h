// The calling thread's current context and active proc table.  The first
// thread that binds, unbinds, destroys or swaps (or asks for its current
// context) is the main thread for the life of the process and runs on two
// process globals; every other thread keeps its cells in a ThreadState under
// TSDkey.
#pragma once

#include "proc_table.h"

#include <pthread.h>

struct ThreadState {
    GLContext* currentContext;
    ProcTable* currentProcs;
    void** threadDispatch;
};
static_assert(sizeof(ThreadState) == 12);

extern "C" {
extern GLContext* glCurrentGC;
extern ProcTable* pMainPipeProcs;
extern pthread_key_t TSDkey;

ThreadState* KorvexGetTSD(GLContext*** contextCell, ProcTable*** procCell, void*** dispatchTable);
void KorvexSetTSD(ThreadState* record);
GLContext* KorvexGetCurrentContext(void);
}

// The calling thread's current context, without electing a main thread or
// building tables: for code that may run before any bind.
GLContext* kxCurrentContextNoElect();
