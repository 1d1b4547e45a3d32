#include "core/entry_points.h"

#include "core/host.h"
#include "core/thread_state.h"

#include <algorithm>
#include <array>
#include <cstdlib>

// Each entry point makes exactly one call: it reads the thread's published
// table (and, for a context slot, its context) afresh, so a table switch made
// by one GL call serves the next.  No test, lock or conversion.
#define KX_ENTRY_A(name, ret, params, args, procs, context) \
    ret igl##name params { return (procs)->name args; }
#define KX_ENTRY_C(name, ret, params, args, procs, context) \
    ret igl##name params                                    \
    {                                                       \
        GLContext* gc = (context);                          \
        return (procs)->name KX_WITH_GC_ARGS args;          \
    }

static inline ThreadState* callingThread()
{
    return static_cast<ThreadState*>(pthread_getspecific(TSDkey));
}

extern "C" {
#define KX_SLOT(n, name, kind, sig, ret, params, args, ...) \
    KX_ENTRY_##kind(name, ret, params, args, pMainPipeProcs, glCurrentGC)
#include "slots.def"

// The _TS forms: the same with the cells of the calling thread's record.
#define KX_ENTRY_TS_A(name, ret, params, args) \
    ret igl##name##_TS params { return callingThread()->currentProcs->name args; }
#define KX_ENTRY_TS_C(name, ret, params, args)                   \
    ret igl##name##_TS params                                    \
    {                                                            \
        ThreadState* ts = callingThread();                       \
        GLContext* gc = ts->currentContext;                      \
        return ts->currentProcs->name KX_WITH_GC_ARGS args;      \
    }
#define KX_SLOT(n, name, kind, sig, ret, params, args, ...) KX_ENTRY_TS_##kind(name, ret, params, args)
#include "slots.def"

// The filler of every offset the driver does not serve: called with any
// arguments (the caller pops them), does nothing, answers 0.
int iglNoop(void)
{
    return 0;
}
}

namespace {

using EntryPoint = void (*)();

#define KX_ENTRY_ADDRESS(name) reinterpret_cast<EntryPoint>(&igl##name)
#define KX_ENTRY_ADDRESS_TS(name) reinterpret_cast<EntryPoint>(&igl##name##_TS)
const EntryPoint kMainEntries[kProcTableSlots] = {
#define KX_SLOT(n, name, ...) KX_ENTRY_ADDRESS(name),
#include "slots.def"
};
const EntryPoint kThreadEntries[kProcTableSlots] = {
#define KX_SLOT(n, name, ...) KX_ENTRY_ADDRESS_TS(name),
#include "slots.def"
};

void** buildDispatchTable(const EntryPoint* entries)
{
    GLuint n = _glapi_get_dispatch_table_size();
    // A table too small for the offsets the driver stores is widened: every
    // store below stays inside the block.
    size_t count = std::max<size_t>(n, kLastHostOffset + 1);
    auto** table = static_cast<void**>(std::malloc(count * sizeof(void*)));
    if (!table)
        return nullptr;
    for (size_t i = 0; i < count; ++i)
        table[i] = reinterpret_cast<void*>(&iglNoop);
    for (int k = 0; k < kProcTableSlots; ++k) {
        const SlotInfo& s = kSlotInfo[k];
        if (s.hostOffset >= 0)
            table[s.hostOffset] = reinterpret_cast<void*>(entries[k]);
        if (s.hostAlias >= 0)
            table[s.hostAlias] = reinterpret_cast<void*>(entries[k]);
    }
    return table;
}

constexpr const char* kGlNames[kProcTableSlots] = {
#define KX_SLOT(n, name, ...) "gl" #name,
#include "slots.def"
};

// The slots whose names are registered with the host, in offset order.
constexpr auto kRegisteredSlots = [] {
    std::array<uint16_t, kLastHostOffset - kFirstRegisteredOffset + 1> slots{};
    for (int k = 0; k < kProcTableSlots; ++k) {
        int off = kSlotInfo[k].hostOffset;
        if (off >= kFirstRegisteredOffset)
            slots[off - kFirstRegisteredOffset] = uint16_t(k);
    }
    return slots;
}();
static_assert(std::all_of(kRegisteredSlots.begin(), kRegisteredSlots.end(), [](uint16_t k) { return k != 0; }),
              "every registered offset has a slot");

}  // namespace

extern "C" void** korvexInitAPI(void)
{
    return buildDispatchTable(kMainEntries);
}

extern "C" void** korvexInitAPI_TS(void)
{
    return buildDispatchTable(kThreadEntries);
}

extern "C" void __driRegisterExtensions(void)
{
    // No record is kept: every call announces the same names again, and the
    // host's answers change nothing.
    for (size_t i = 0; i < kRegisteredSlots.size(); ++i)
        _glapi_add_entrypoint(kGlNames[kRegisteredSlots[i]], GLuint(kFirstRegisteredOffset + i));
}
