// The registry of proc-table functions, and the generated stand-ins of the
// services that no folder has written yet.
#include "proc_registry.h"

#include "context.h"
#include "core/proc_addresses.h"

#include <algorithm>
#include <vector>

void (*kxStandInHook)(const char* name) = nullptr;

void kxStandInRan(const char* name)
{
    if (kxStandInHook)
        kxStandInHook(name);
}

namespace {
template <class R>
R zeroAnswer()
{
    // R() gives 0, false or null, and is also valid for void, so one macro body serves services of
    // every such result type.
    return R();
}
}  // namespace

#define KX_PROC(name, slot)
#define KX_PROC_STAND_IN(name, slot)
#define KX_PROC_GENERATED(name, slot)
#define KX_SERVICE(name, result, params)
#define KX_SERVICE_STAND_IN(name, result, params) \
    result name params                            \
    {                                             \
        kxStandInRan(#name);                      \
        return zeroAnswer<result>();              \
    }
#include "proc_lists.h"

namespace {

// The trailing comma lets expansions follow one another inside the initialiser.
#define KX_RECORD(address, name, owner, standIn, service) \
    {reinterpret_cast<const void*>(address), name, owner, standIn, service},
const ProcRecord kRecords[] = {
#define KX_PROC(name, slot) KX_RECORD(kxProc_##name, #name, KX_LIST_OWNER, false, false)
#define KX_PROC_STAND_IN(name, slot) KX_RECORD(kxProc_##name, #name, KX_LIST_OWNER, true, false)
#define KX_PROC_GENERATED(name, slot) KX_RECORD(kxProc_##name, #name, KX_LIST_OWNER, false, false)
#define KX_SERVICE(name, result, params) KX_RECORD(&name, #name, KX_LIST_OWNER, false, true)
#define KX_SERVICE_STAND_IN(name, result, params) KX_RECORD(&name, #name, KX_LIST_OWNER, true, true)
#include "proc_lists.h"
#define KX_STUB_RECORD_A(sig)                                                      \
    KX_RECORD(&Nop##sig##_APIENTRY, "Nop" #sig "_APIENTRY", "core", false, false)  \
    KX_RECORD(&InvalidOp##sig##_APIENTRY, "InvalidOp" #sig "_APIENTRY", "core", false, false)
#define KX_STUB_RECORD_C(sig)                                       \
    KX_RECORD(&Nop##sig, "Nop" #sig, "core", false, false)          \
    KX_RECORD(&InvalidOp##sig, "InvalidOp" #sig, "core", false, false)
#define KX_STUB(sig, kind, ret, types) KX_STUB_RECORD_##kind(sig)
#include "stub_signatures.def"
};

// The records by address, built at the first lookup.
const std::vector<const ProcRecord*>& byAddress()
{
    // A function-local static is initialised once, even with several threads arriving together.
    // Its pointers stay valid because kRecords has static lifetime.
    static const std::vector<const ProcRecord*> index = [] {
        std::vector<const ProcRecord*> v;
        for (const ProcRecord& r : kRecords)
            v.push_back(&r);
        std::sort(v.begin(), v.end(), [](const ProcRecord* a, const ProcRecord* b) { return a->address < b->address; });
        return v;
    }();
    return index;
}

}  // namespace

std::span<const ProcRecord> kxProcRegistry()
{
    return kRecords;
}

// lower_bound stops at the first record not below the address, so equality still has to be tested.
// If several records share an address, which one comes back is unspecified, since std::sort is not
// stable.
const ProcRecord* kxFindProc(const void* address)
{
    const auto& v = byAddress();
    auto it = std::lower_bound(v.begin(), v.end(), address,
                               [](const ProcRecord* r, const void* a) { return r->address < a; });
    return it != v.end() && (*it)->address == address ? *it : nullptr;
}

const char* kxProcName(const void* address)
{
    const ProcRecord* r = kxFindProc(address);
    // An unknown address gives a printable text, so callers need no null test.
    return r ? r->name : "?";
}
