// A zero-filled GLContext for tests of code that needs only a context
// record, not a bound context on the simulated platform.
#pragma once

#include "context.h"

#include <cstdlib>
#include <memory>

struct ContextDeleter {
    void operator()(GLContext* gc) const { std::free(gc); }
};
using ContextPtr = std::unique_ptr<GLContext, ContextDeleter>;

inline ContextPtr makeBareContext()
{
    return ContextPtr(static_cast<GLContext*>(std::calloc(1, sizeof(GLContext))));
}
