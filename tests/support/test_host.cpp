/*
 * Answers the driver's _glapi_ calls and records their arguments in globals that tests read back.
 * Call reset() before a test that counts on empty lists and a table size of 1024.
 */
#include "support/test_host.h"

#include "core/host.h"

#include <mutex>

namespace testhost {
unsigned dispatchTableSize = 1024;
std::vector<std::pair<std::string, unsigned>> entrypoints;
std::vector<void*> dispatchInstalls;
int multithreadChecks = 0;
// Keeps calls from several threads from corrupting the vectors, which do not synchronise push_back
// themselves.
static std::mutex lock;

void reset()
{
    std::lock_guard<std::mutex> g(lock);
    dispatchTableSize = 1024;
    entrypoints.clear();
    dispatchInstalls.clear();
    multithreadChecks = 0;
}
}  // namespace testhost

extern "C" GLuint _glapi_get_dispatch_table_size(void)
{
    return testhost::dispatchTableSize;
}

extern "C" void _glapi_set_dispatch(void* dispatch)
{
    std::lock_guard<std::mutex> g(testhost::lock);
    testhost::dispatchInstalls.push_back(dispatch);
}

extern "C" void _glapi_check_multithread(void)
{
    std::lock_guard<std::mutex> g(testhost::lock);
    ++testhost::multithreadChecks;
}

// Accepts repeated names too, storing each call as its own entry.
extern "C" GLboolean _glapi_add_entrypoint(const char* name, GLuint offset)
{
    std::lock_guard<std::mutex> g(testhost::lock);
    testhost::entrypoints.emplace_back(name, offset);
    return GL_TRUE;
}
