// Small packet writers shared by the immediate-mode families: attribute
// words copied into a packet, the senders of pending attributes that every
// operation sending vertices without them calls first, and the error rule
// of Begin and End.
#pragma once

#include "context.h"
#include "core/flush.h"
#include "immediate/convert.h"
#include "packets.h"

#include <cstdint>

// Copies n attribute words (floats as they are stored) behind w.
inline uint32_t* copyWords(uint32_t* w, const float* from, int n)
{
    const Word* src = wordsOf(from);
    for (int i = 0; i < n; ++i)
        w[i] = src[i];
    return w + n;
}
inline uint32_t* copyWords(uint32_t* w, const uint32_t* from, int n)
{
    for (int i = 0; i < n; ++i)
        w[i] = from[i];
    return w + n;
}

// Stores n attribute words into floats of the context.
inline void storeWords(float* to, const uint32_t* from, int n)
{
    Word* dst = wordsOf(to);
    for (int i = 0; i < n; ++i)
        dst[i] = from[i];
}

// A normal set by a deferring setter and not yet in the NormalBank: its
// packet, then the flag cleared, then the limit test.
inline void sendPendingNormal(GLContext* gc)
{
    if (!gc->current.normalPending)
        return;
    uint32_t* w = gc->cmd.writePointer;
    *w++ = kNormalHeader;
    w = copyWords(w, gc->current.normal, 3);
    gc->current.normalPending = 0;
    kxCommitWords(gc, w);
}

// The same for unit 0's deferred texture coordinate: all four words.
inline void sendPendingTexCoord(GLContext* gc)
{
    if (!gc->current.texCoordPending)
        return;
    uint32_t* w = gc->cmd.writePointer;
    *w++ = __glTexOpcodes[0] | 0xF;
    w = copyWords(w, gc->current.texCoord[0], 4);
    gc->current.texCoordPending = 0;
    kxCommitWords(gc, w);
}

// The first error sticks until GetError reads it.
inline void recordError(GLContext* gc, GLenum code)
{
    if (!gc->bind.error)
        gc->bind.error = code;
}

inline int32_t& beginEndWord(GLContext* gc) { return gc->beginEnd.beginEndWord; }
inline bool insidePrimitive(const GLContext* gc) { return gc->beginEnd.beginEndWord >= 0; }
inline constexpr int32_t kOutsidePrimitive = -1;
inline constexpr uint32_t kLastMode = GL_POLYGON;
