/*
 * Finds the cells that hold a thread's context and proc table, and switches the GL dispatch to
 * match them. KorvexGetTSD hands out the addresses of the cells, creating whatever is still
 * lacking; a caller fills them and then passes the returned record to KorvexSetTSD, which reads
 * the proc table cell to decide what to install. A null record stands for the main thread in both
 * directions.
 */
#include "core/thread_state.h"

#include "core/entry_points.h"
#include "core/host.h"

#include <cstdio>
#include <cstdlib>

extern "C" {
GLContext* glCurrentGC = nullptr;
ProcTable* pMainPipeProcs = nullptr;
pthread_key_t TSDkey;
}

// The same cell under a name bound inside the library, for the hand-tuned
// vertex code, which reaches it relative to its own address instead of
// through the global offset table.
extern "C" GLContext* kxCurrentGC __attribute__((alias("glCurrentGC"), visibility("hidden")));

namespace {
// Meaningful only once tsdKeyCreated is true; both are set in the same step.
pthread_t mainThread;
bool tsdKeyCreated = false;
void** mainDispatchTable = nullptr;

[[noreturn]] void threadDataFailure(const char* message)
{
    std::perror(message);
    std::exit(-1);
}
}  // namespace

// Each out pointer may be null when the caller doesn't need that cell. Failure to get a key,
// record or table ends the process, so no error reaches the caller.
extern "C" ThreadState* KorvexGetTSD(GLContext*** contextCell, ProcTable*** procCell, void*** dispatchTable)
{
    pthread_t self = pthread_self();
    bool main = false;
    if (!tsdKeyCreated) {
        if (pthread_key_create(&TSDkey, nullptr) != 0)
            threadDataFailure("korvex23_dri: failed to allocate key for thread specific data");
        mainThread = self;
        tsdKeyCreated = true;
        main = true;
    } else {
        main = pthread_equal(self, mainThread);
    }

    if (main) {
        // Built on the first request and reused afterwards.
        if (!mainDispatchTable && !(mainDispatchTable = korvexInitAPI()))
            threadDataFailure("korvex23_dri: failed to allocate thread specific data");
        if (contextCell)
            *contextCell = &glCurrentGC;
        if (procCell)
            *procCell = &pMainPipeProcs;
        if (dispatchTable)
            *dispatchTable = mainDispatchTable;
        return nullptr;
    }

    auto* record = static_cast<ThreadState*>(pthread_getspecific(TSDkey));
    if (!record) {
        // Stored at once, so that a thread which asks again before it ever
        // binds finds the same record and dispatch table.
        record = static_cast<ThreadState*>(std::calloc(1, sizeof(ThreadState)));
        if (!record)
            threadDataFailure("korvex23_dri: failed to allocate thread specific data");
        if (pthread_setspecific(TSDkey, record) != 0)
            threadDataFailure("korvex23_dri: failed to set thread specific data");
    }
    // Tested apart from the record's creation, so a record that already exists without a table
    // gets one here.
    if (!record->threadDispatch && !(record->threadDispatch = korvexInitAPI_TS()))
        threadDataFailure("korvex23_dri: failed to allocate thread specific data");
    if (contextCell)
        *contextCell = &record->currentContext;
    if (procCell)
        *procCell = &record->currentProcs;
    if (dispatchTable)
        *dispatchTable = record->threadDispatch;
    return record;
}

// Call this after the proc table cell is written: a null cell uninstalls the thread's dispatch
// table, a filled one installs it.
extern "C" void KorvexSetTSD(ThreadState* record)
{
    _glapi_check_multithread();
    if (record) {
        if (pthread_setspecific(TSDkey, record) != 0)
            threadDataFailure("korvex23_dri: failed to set thread specific data");
        _glapi_set_dispatch(record->currentProcs ? record->threadDispatch : nullptr);
    } else {
        _glapi_set_dispatch(pMainPipeProcs ? mainDispatchTable : nullptr);
    }
}

extern "C" GLContext* KorvexGetCurrentContext(void)
{
    GLContext** cell = nullptr;
    KorvexGetTSD(&cell, nullptr, nullptr);
    return *cell;
}

GLContext* kxCurrentContextNoElect()
{
    // Before the election there is no key to query, so every thread is answered from the global.
    if (!tsdKeyCreated || pthread_equal(pthread_self(), mainThread))
        return glCurrentGC;
    // A thread without a record has never bound, and gets null without one being allocated.
    auto* record = static_cast<ThreadState*>(pthread_getspecific(TSDkey));
    return record ? record->currentContext : nullptr;
}
