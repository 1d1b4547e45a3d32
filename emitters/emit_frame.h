// The emitter pattern of the 48 formats: one vertex writer per format, the
// vertex sources (a run of elements, or elements by index), the block
// copy, and the frame every member follows - one VertexStreamPacket written
// whole when its budget fits a buffer, else continued over locked buffers
// in chunks.  The DrawArrays members instantiate it with a run source, the
// DrawElements and multi-draw members with theirs.
#pragma once

#include "arrays/arrays.h"
#include "core/flush.h"
#include "cpu_target.h"
#include "emitters/block_copy.h"
#include "emitters/format.h"
#include "emitters/format_vertex.h"
#include "emitters/tables.h"
#include "immediate/convert.h"

#include <algorithm>
#include <array>
#include <cstring>

extern const uint8_t __modeNeeds_SWW_TP_POLYCLIP[10];

// Plain and Native write the stream packet; Unroll writes the per-vertex
// form for the modes that need the polygon-clip marker and the stream
// packet, with the per-vertex budget, for the others.
enum class Form : uint8_t { Plain, Unroll, Native };

template <class F, Form M>
inline constexpr uint32_t kVertexDwords = F::dw + (M == Form::Unroll ? 4 : 0);
// A fresh buffer takes the two opening words and a whole chunk.
inline constexpr uint32_t kChunkDwords = kBufferDwords - 4;
static_assert(kChunkDwords == 1012);
template <class F, Form M>
inline constexpr uint32_t kChunkVertices = kChunkDwords / kVertexDwords<F, M>;

// The build's prefetch ahead of a run's next elements.
template <class F, PrefetchHint H>
inline void prefetchRun(const FormatArrays& s, uint32_t e)
{
    if constexpr (H != PrefetchHint::NoHint) {
        constexpr uint32_t ahead = H == PrefetchHint::NonTemporal ? 32 : 64;
        prefetchHint<H>(s.v + (e + 1) * s.vs + ahead);
        if constexpr (F::tex != 0)
            prefetchHint<H>(s.t + (e + 1) * s.ts + ahead);
        if constexpr (F::color != ColorPart::Absent)
            prefetchHint<H>(s.c + (e + 1) * s.cs + ahead);
        if constexpr (F::n3f)
            prefetchHint<H>(s.n + (e + 1) * s.ns + ahead);
    }
}

// n vertices from the source; in the per-vertex form each is preceded by
// the polygon-clip marker and the VertexBank header of the format.
template <class F, PrefetchHint H, class Source>
inline uint32_t* putFormatVertices(uint32_t* o, const FormatArrays& s, Source& src, uint32_t n, bool perVertex)
{
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t e = src.next();
        if constexpr (std::is_same_v<Source, RunSource>)
            prefetchRun<F, H>(s, e);
        if (perVertex)
            o = putWords(o, kFlushSyncHeader, 0u, F::block);
        o = putFormatVertex<F>(o, s, e);
    }
    return o;
}

// The closing words of a packet, and the opening pair.
struct PacketShape {
    uint32_t open[2];
    bool perVertex;
    bool marker;
};

inline PacketShape streamShape(const GLContext* gc, const VertexArrayState* va, uint32_t mode, uint32_t count,
                               bool perVertex)
{
    if (perVertex)
        return {{kBeginHeader, beginWord(mode)}, true, false};
    return {{drwOpcodes[mode] | count, va->vertexStreamFormat}, false, closingMarkerDue(gc, mode)};
}

inline uint32_t* putClosing(uint32_t* w, const PacketShape& shape)
{
    if (shape.perVertex)
        return putWords(w, kEndHeader, 0u);
    if (shape.marker)
        return putWords(w, kClosingMarkerHeader, 0u);
    return w;
}

// The frame after the large-draw, cull and preamble steps: one packet of
// count vertices at w, whole or over locked buffers.  run(w, n, perVertex)
// writes the next n vertices.  Answers the write pointer to store.
template <class F, Form M, class Run>
uint32_t* emitPacket(GLContext* gc, const VertexArrayState* va, uint32_t mode, uint32_t count, uint32_t* w, Run run)
{
    const bool perVertex = M == Form::Unroll && __modeNeeds_SWW_TP_POLYCLIP[mode];
    const PacketShape shape = streamShape(gc, va, mode, count, perVertex);
    const uint32_t budget = count * kVertexDwords<F, M> + 4;  // count <= 0xFFFC: no overflow
    if (budget < gc->cmd.bufferDwords) {
        if (gc->cmd.limit - w < ptrdiff_t(budget))
            w = _glUQUpdateFlushPoll(gc, w);
        w = putWords(w, shape.open[0], shape.open[1]);
        w = run(w, count, perVertex);
        w = putClosing(w, shape);
        // The packet may end between limit and end; the next writer must
        // find the pointer below limit.
        if (w >= gc->cmd.limit)
            w = _glUQUpdateFlushPoll(gc, w);
        return w;
    }
    w = _glUQUpdateFlushPollLock(gc, w);
    w = putWords(w, shape.open[0], shape.open[1]);
    for (uint32_t left = count;;) {
        const uint32_t n = std::min(left, kChunkVertices<F, M>);
        w = run(w, n, perVertex);
        left -= n;
        if (left == 0)
            break;
        w = _glUQUpdateFlushPollLock(gc, w);
    }
    if ((M == Form::Unroll || shape.marker) && gc->cmd.limit - w < 2)
        w = _glUQUpdateFlushPollLock(gc, w);
    w = putClosing(w, shape);
    return _glUQUpdateFlushPollUnlock(gc, w);
}

// After a draw handed to the splitter: submit, releasing the hardware lock
// a continued packet may have kept.
inline void finishLargeDraw(GLContext* gc)
{
    gc->cmd.writePointer = gc->cmd.directAccessLocked ? _glUQUpdateFlushPollUnlock(gc, gc->cmd.writePointer)
                                                      : _glUQUpdateFlushPoll(gc, gc->cmd.writePointer);
}

// The cull step of the N3F formats for the vertices named by src.
template <class F>
inline bool culledRun(GLContext* gc, const VertexArrayState* va, int32_t first, int32_t count)
{
    if constexpr (F::cull) {
        if (gc->enable.clipEnables & kClipCullVertex) {
            const int32_t stride = va->clientArrays[kNormalArray].stride;
            return _glCullVertexDA_N3F(gc, count, arrayBase(va, kNormalArray, 0) + first * stride, stride);
        }
    }
    return false;
}

// A single DrawArrays member of format K in form M.
template <unsigned K, Form M, PrefetchHint H, BlockCopy C, PrefetchHint CopyHint>
void drawArrayMember(GLContext* gc, VertexArrayState* va, GLenum mode, GLint first, GLsizei count)
{
    using F = Fmt<K>;
    if (uint32_t(count) > kMaxStreamVertices) {
        doLargeDrawArray(gc, va, int(mode), first, count, 0, 0, nullptr);
        finishLargeDraw(gc);
        return;
    }
    if (culledRun<F>(gc, va, first, count))
        return;
    uint32_t* w = gc->cmd.writePointer;
    if constexpr (F::preamble)
        w = PendingColorPreamble(gc, w);
    if constexpr (M == Form::Native) {
        static_assert(F::native);
        const uint32_t* src = reinterpret_cast<const uint32_t*>(arrayElement(va, kVertexArray, 0, first));
        w = emitPacket<F, M>(gc, va, mode, uint32_t(count), w, [&src](uint32_t* o, uint32_t n, bool) {
            copyBlock<C, CopyHint>(o, src, n * F::dw);
            src += n * F::dw;
            return o + n * F::dw;
        });
    } else {
        const FormatArrays s = formatArrays<F>(va, 0);
        RunSource src{uint32_t(first)};
        w = emitPacket<F, M>(gc, va, mode, uint32_t(count), w, [&](uint32_t* o, uint32_t n, bool perVertex) {
            return putFormatVertices<F, H>(o, s, src, n, perVertex);
        });
    }
    gc->cmd.writePointer = w;
}

// A single DrawElements member of format K in form M (no block copy: the
// vertices are gathered by index).  The index type picks the inner loop
// once per call; indices are read at exactly their width.
template <unsigned K, Form M>
void drawElementsMember(GLContext* gc, VertexArrayState* va, GLenum mode, GLsizei count, GLenum type,
                        const GLvoid* indices)
{
    using F = Fmt<K>;
    static_assert(M != Form::Native);
    if (count < 0)
        return;
    const uint32_t step = type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 4;
    const uint32_t mask = step == 1 ? 0xFFu : step == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    if (uint32_t(count) > kMaxStreamVertices) {
        doLargeDrawElements(gc, va, int(mode), count, indices, step, mask, 0);
        finishLargeDraw(gc);
        return;
    }
    if constexpr (F::cull) {
        if (gc->enable.clipEnables & kClipCullVertex) {
            const int32_t stride = va->clientArrays[kNormalArray].stride;
            if (_glCullVertexDE_N3F(gc, count, arrayBase(va, kNormalArray, 0), stride, indices, step, mask))
                return;
        }
    }
    uint32_t* w = gc->cmd.writePointer;
    if constexpr (F::preamble)
        w = PendingColorPreamble(gc, w);
    const FormatArrays s = formatArrays<F>(va, 0);
    auto gather = [&](auto src) {
        return emitPacket<F, M>(gc, va, mode, uint32_t(count), w, [&](uint32_t* o, uint32_t n, bool perVertex) {
            return putFormatVertices<F, PrefetchHint::NoHint>(o, s, src, n, perVertex);
        });
    };
    switch (step) {
    case 1: w = gather(IndexSource<uint8_t>{static_cast<const uint8_t*>(indices)}); break;
    case 2: w = gather(IndexSource<uint16_t>{static_cast<const uint16_t*>(indices)}); break;
    default: w = gather(IndexSource<uint32_t>{static_cast<const uint32_t*>(indices)}); break;
    }
    gc->cmd.writePointer = w;
}

