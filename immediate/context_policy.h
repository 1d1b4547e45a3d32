// How an APIENTRY function finds its context: the fast form reads the main
// thread's global, its thread-safe twin the calling thread's ThreadState.
// Every family takes the policy as a template parameter, so a twin is one
// more instantiation of the same code.
#pragma once

#include "core/thread_state.h"

struct FastContext {
    static GLContext* get() { return glCurrentGC; }
};

struct ThreadContext {
    static GLContext* get() { return static_cast<ThreadState*>(pthread_getspecific(TSDkey))->currentContext; }
};
