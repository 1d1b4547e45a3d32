/*
 * Wraps the C heap so that a failed request returns null and records GL_OUT_OF_MEMORY in the
 * context, and ends the process with a printed message on fatal errors. The allocators ask the
 * refusal hook before they touch the heap.
 */
#include "core/error.h"

#include "context.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

bool (*kxAllocFailHook)(uint32_t bytes) = nullptr;

static bool allocationRefused(uint32_t bytes)
{
    return kxAllocFailHook && kxAllocFailHook(bytes);
}

void _glSetError(GLContext* gc, GLenum code)
{
    if (gc && gc->bind.error == GL_NO_ERROR)
        gc->bind.error = code;
}

void* _glMalloc(GLContext* gc, uint32_t size)
{
    // Null for a zero size records no error, so null alone does not mean memory ran out.
    if (size == 0)
        return nullptr;
    void* p = allocationRefused(size) ? nullptr : std::malloc(size);
    if (!p)
        _glSetError(gc, GL_OUT_OF_MEMORY);
    return p;
}

void* _glCalloc(GLContext* gc, uint32_t count, uint32_t size)
{
    if (count == 0 || size == 0)
        return nullptr;
    // The product is taken in 64 bits: 65536 * 65536 gives 4294967296, above UINT32_MAX, and fails
    // instead of wrapping to 0.
    uint64_t total = uint64_t(count) * size;
    void* p = nullptr;
    if (total <= UINT32_MAX && !allocationRefused(uint32_t(total)))
        p = std::calloc(count, size);
    if (!p)
        _glSetError(gc, GL_OUT_OF_MEMORY);
    return p;
}

void* _glRealloc(GLContext* gc, void* block, uint32_t size)
{
    if (!block)
        return _glMalloc(gc, size);
    // This null means the block is gone, while null after a failed resize leaves it allocated.
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    void* p = allocationRefused(size) ? nullptr : std::realloc(block, size);
    if (!p)
        _glSetError(gc, GL_OUT_OF_MEMORY);  // the old block stays the caller's
    return p;
}

void _glFree(GLContext*, void* block)
{
    std::free(block);
}

[[noreturn]] static void printAndAbort(const char* label, const char* format, va_list args)
{
    char message[2000];
    std::vsnprintf(message, sizeof message, format, args);  // truncates to 1999 characters
    std::printf("GL: %s: %s\n", label, message);
    // abort need not flush stdio buffers, so without this the message could be lost.
    std::fflush(stdout);
    std::abort();
}

extern "C" void __glError(GLContext*, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printAndAbort("error", format, args);
}

extern "C" void __glImplementationError(GLContext*, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printAndAbort("implementation error", format, args);
}

extern "C" void _glNop(void) {}
