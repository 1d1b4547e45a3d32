// The command trace file: one text file per process and context, one
// hexadecimal word per line, "//" after every buffer, lines ended with
// carriage return and line feed.
#pragma once

#include <cstddef>
#include <cstdint>

struct GLContext;

// The file name for prefix, process and context; false when it does not fit
// in size bytes (such a buffer is not traced rather than traced into a
// file of a cut-off name).
bool kxTraceFileName(char* name, size_t size, const char* prefix, int pid, const void* gc);
// Appends the words and the buffer's closing line to the context's trace
// file, created with mode 0600.  A name that is a symbolic link, or any
// other open failure, skips the buffer silently.
void kxTraceBuffer(GLContext* gc, const uint32_t* words, uint32_t count);
