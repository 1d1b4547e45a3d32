// The registry of proc-table functions: the address of every function a
// table can hold (the folders' list entries, real or standing in, and the
// stubs) with the name the tables give it and the folder that owes it.
// The table checks and debug dumps read tables through it; nothing on a GL
// path does.
#pragma once

#include <cstddef>
#include <span>

struct ProcRecord {
    const void* address;
    const char* name;
    const char* owner;  // the folder whose procs.def lists it; "core" for the stubs
    bool standIn;       // a generated stand-in: the real function is not written yet
    bool service;       // called by context creation or binding, not held in a table
};

// Every record, in list order.
std::span<const ProcRecord> kxProcRegistry();
// The record of a function address, or none.
const ProcRecord* kxFindProc(const void* address);
// The name of a function address; "?" when the registry does not know it.
const char* kxProcName(const void* address);

// Test seam: called with its name whenever a generated stand-in runs.
extern void (*kxStandInHook)(const char* name);
void kxStandInRan(const char* name);

// A generated stand-in: a function of the slot's type that does nothing and
// answers 0, GL_FALSE or a null pointer.  The name parameter makes every
// stand-in a function of its own, with an address of its own.
template <size_t N>
struct KxName {
    char text[N];
    constexpr KxName(const char (&s)[N])
    {
        for (size_t i = 0; i < N; ++i)
            text[i] = s[i];
    }
};

template <class F, KxName Name>
struct KxStandIn;
template <class R, class... A, KxName Name>
struct KxStandIn<R(A...), Name> {
    static R fn(A...)
    {
        kxStandInRan(Name.text);
        return R();
    }
};
