// Heap allocation that turns exhaustion into GL_OUT_OF_MEMORY, and the GL
// error rule: the first error sticks until GetError reads it.
#pragma once

#include "gl.h"

#include <cstdint>

struct GLContext;

void* _glMalloc(GLContext* gc, uint32_t size);
void* _glCalloc(GLContext* gc, uint32_t count, uint32_t size);
void* _glRealloc(GLContext* gc, void* block, uint32_t size);
void _glFree(GLContext* gc, void* block);
void _glSetError(GLContext* gc, GLenum code);

extern "C" {
[[noreturn]] void __glError(GLContext* gc, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void __glImplementationError(GLContext* gc, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void _glNop(void);
}

// Test seam: when set, the allocation helpers fail every request for which
// the hook answers true.  Never set by the driver itself.
extern bool (*kxAllocFailHook)(uint32_t bytes);
