// The GL API of the host library: one exported function per dispatch
// offset, each jumping through the calling thread's current dispatch table,
// and the dispatch interface through which the driver installs tables and
// announces the names it adds.
#include "host.h"

#include "gl.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace kxhost {
namespace {

// Entries of a dispatch table.  The driver stores at offsets up to 621; the
// table is a little larger, as a host's always is.
constexpr unsigned kDispatchTableSize = 640;

// A thread without a table of the driver's calls this for everything: no
// effect, result 0.
int noop()
{
    return 0;
}

struct NoopTable {
    void* entries[kDispatchTableSize];
    NoopTable()
    {
        for (void*& e : entries) e = reinterpret_cast<void*>(&noop);
    }
};
const NoopTable noopTable;

thread_local void* const* currentTable = noopTable.entries;

// Names the driver announced beyond the exported ones.
std::mutex namesLock;
std::vector<std::pair<std::string, unsigned>> announced;

}  // namespace
}  // namespace kxhost

// The exported functions.  Each is a tail call through one table entry; the
// assembler name keeps them clear of the GL headers' prototypes.
#define KX_HOST_ENTRY(glname, ret, params, args, off)                                          \
    extern "C" __attribute__((visibility("default"))) ret kxhost_##glname params __asm__(#glname); \
    extern "C" ret kxhost_##glname params                                                     \
    {                                                                                          \
        return reinterpret_cast<ret(*) params>(kxhost::currentTable[off]) args;                \
    }
#include "host_entries.def"
#undef KX_HOST_ENTRY

namespace kxhost {
namespace {

struct EntryPoint {
    const char* name;
    void* address;
    int offset;
};

#define KX_HOST_ENTRY(glname, ret, params, args, off) {#glname, reinterpret_cast<void*>(&kxhost_##glname), off},
const EntryPoint entryPoints[] = {
#include "host_entries.def"
};
#undef KX_HOST_ENTRY

const EntryPoint* lookup(const char* name)
{
    for (const EntryPoint& e : entryPoints)
        if (std::strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

}  // namespace

void* findEntryPoint(const char* name)
{
    if (const EntryPoint* e = lookup(name)) return e->address;
    // An extension's name for a function the core already has (the EXT
    // form of a GL 1.1 or 1.2 function) reaches the same entry.
    static constexpr const char* suffixes[] = {"EXT", "ARB", "SGI"};
    const size_t len = std::strlen(name);
    for (const char* suffix : suffixes) {
        const size_t sl = std::strlen(suffix);
        if (len > sl && std::strcmp(name + len - sl, suffix) == 0) {
            const std::string core(name, len - sl);
            if (const EntryPoint* e = lookup(core.c_str())) return e->address;
        }
    }
    return nullptr;
}

int entryPointOffset(const char* name)
{
    if (const EntryPoint* e = lookup(name)) return e->offset;
    std::lock_guard<std::mutex> g(namesLock);
    for (const auto& [n, off] : announced)
        if (n == name) return int(off);
    return -1;
}

}  // namespace kxhost

extern "C" {

__attribute__((visibility("default"))) GLuint _glapi_get_dispatch_table_size(void)
{
    return kxhost::kDispatchTableSize;
}

__attribute__((visibility("default"))) void _glapi_set_dispatch(void* dispatch)
{
    kxhost::currentTable = dispatch ? static_cast<void* const*>(dispatch) : kxhost::noopTable.entries;
}

__attribute__((visibility("default"))) void _glapi_check_multithread(void)
{
    // Tables are per thread from the start; nothing to switch.
}

// Accepts a name at an offset when it does not contradict what the host
// already has there.
__attribute__((visibility("default"))) GLboolean _glapi_add_entrypoint(const char* name, GLuint offset)
{
    if (!name || offset >= kxhost::kDispatchTableSize) return GL_FALSE;
    const int known = kxhost::entryPointOffset(name);
    if (known >= 0) return known == int(offset) ? GL_TRUE : GL_FALSE;
    std::lock_guard<std::mutex> g(kxhost::namesLock);
    kxhost::announced.emplace_back(name, offset);
    return GL_TRUE;
}

// The table the calling thread runs on, for tests and tools.
__attribute__((visibility("default"))) void* const* korvexHostCurrentDispatch(void)
{
    return kxhost::currentTable;
}

}  // extern "C"
