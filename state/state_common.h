// Small helpers every state setter shares: the error rule, the Begin/End
// test, room in the command buffer and float data words.
#pragma once

#include "context.h"
#include "core/flush.h"
#include "packets.h"

#include <cstdint>

// The first error sticks: a code is recorded only while none is pending.
inline void recordError(GLContext* gc, GLenum code)
{
    if (gc->bind.error == GL_NO_ERROR)
        gc->bind.error = code;
}

// Every state call but glMaterial is refused between Begin and End.
inline bool refusedInsideBeginEnd(GLContext* gc)
{
    if (gc->beginEnd.beginMode < 0)
        return false;
    recordError(gc, GL_INVALID_OPERATION);
    return true;
}

// Room for `words` at w, which may lie past writePointer inside a group
// being written: the buffer goes when what is left before limit is not
// larger than the request.
inline uint32_t* reserveAt(GLContext* gc, uint32_t* w, uint32_t words)
{
    if (gc->cmd.limit - w <= ptrdiff_t(words))
        w = _glUQUpdateFlushPoll(gc, w);
    return w;
}

inline uint32_t* putFloats(uint32_t* w, const float* v, int n)
{
    for (int i = 0; i < n; ++i)
        *w++ = floatWord(v[i]);
    return w;
}

inline bool rgbaVisual(const GLContext* gc) { return gc->visual.rgbaMode; }

// A value clamped to [0, 1]; negative zero and NaN give 0.
inline float clampToUnit(float v) { return !(v > 0.0f) ? 0.0f : v > 1.0f ? 1.0f : v; }
