// The dispatch interface of a host library, as unit tests need it: records
// what the driver announced and installed.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testhost {
extern unsigned dispatchTableSize;                            // answer of _glapi_get_dispatch_table_size
extern std::vector<std::pair<std::string, unsigned>> entrypoints;  // _glapi_add_entrypoint calls
extern std::vector<void*> dispatchInstalls;                    // _glapi_set_dispatch arguments
extern int multithreadChecks;
void reset();
}  // namespace testhost
