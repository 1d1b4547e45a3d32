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
#include "immediate/emit.h"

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

// The words before each vertex of a packet: in the per-vertex form the
// polygon-clip marker and the VertexBank header of the format, else none
// (known at compile time outside the unrolled form).
template <class F, Form M>
inline uint32_t* putVertexPrefix(uint32_t* o, bool perVertex)
{
    if constexpr (M == Form::Unroll) {
        if (perVertex)
            return putWords(o, kFlushSyncHeader, 0u, F::block);
    }
    return o;
}

// A run's cursor moved on by one element, and the build's hint ahead of it.
template <PrefetchHint H>
inline void stepCursor(const uint8_t*& p, int32_t stride)
{
    p += stride;
    if constexpr (H != PrefetchHint::NoHint)
        prefetchHint<H>(p + (H == PrefetchHint::NonTemporal ? 32 : 64));
}

// n vertices of a run from the element cursors of s, which move on past
// them.  Cursors and strides are held in locals: the words stored through
// o could alias the record, which would reload them every vertex.
template <class F, Form M, PrefetchHint H>
inline uint32_t* putRunVertices(uint32_t* o, FormatArrays& s, uint32_t n, bool perVertex)
{
    const uint8_t *v = s.v, *t = s.t, *c = s.c, *nr = s.n;
    const int32_t vs = s.vs, ts = s.ts, cs = s.cs, ns = s.ns;
    for (; n; --n) {
        o = putVertexPrefix<F, M>(o, perVertex);
        o = putFormatElements<F>(o, v, t, c, nr);
        stepCursor<H>(v, vs);
        if constexpr (F::tex != 0)
            stepCursor<H>(t, ts);
        if constexpr (F::color != ColorPart::Absent)
            stepCursor<H>(c, cs);
        if constexpr (F::n3f)
            stepCursor<H>(nr, ns);
    }
    s.v = v;
    s.t = t;
    s.c = c;
    s.n = nr;
    return o;
}

// n vertices by index (no prefetch: the elements are wherever the indices
// send them).
template <class F, Form M, class I>
inline uint32_t* putIndexedVertices(uint32_t* o, const FormatArrays& s, IndexSource<I>& src, uint32_t n,
                                    bool perVertex)
{
    for (; n; --n) {
        o = putVertexPrefix<F, M>(o, perVertex);
        o = putFormatVertex<F>(o, s, src.next());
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

// A packet written whole where the write pointer stands.
template <class Run>
inline uint32_t* putWhole(uint32_t* w, const PacketShape& shape, uint32_t count, Run& run)
{
    w = putWords(w, shape.open[0], shape.open[1]);
    w = run(w, count, shape.perVertex);
    return putClosing(w, shape);
}

// The vertices of a packet on a locked continuation: its opening words and
// the first `first` vertices where the write pointer stands, the rest in
// chunks on fresh buffers (a vertex never straddles two).  Answers the
// pointer behind the last vertex; the closing words are the caller's.
template <class F, Form M, class Run>
uint32_t* putContinued(GLContext* gc, const PacketShape& shape, uint32_t count, uint32_t first, uint32_t* w, Run& run)
{
    w = putWords(w, shape.open[0], shape.open[1]);
    for (uint32_t left = count, n = std::min(count, first);;) {
        w = run(w, n, shape.perVertex);
        left -= n;
        if (left == 0)
            return w;
        w = _glUQUpdateFlushPollLock(gc, w);
        n = std::min(left, kChunkVertices<F, M>);
    }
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
        w = putWhole(w, shape, count, run);
        // The packet may end between limit and end; the next writer must
        // find the pointer below limit.
        if (w >= gc->cmd.limit)
            w = _glUQUpdateFlushPoll(gc, w);
        return w;
    }
    // The packet starts a fresh buffer, so its first chunk is a whole one.
    w = _glUQUpdateFlushPollLock(gc, w);
    w = putContinued<F, M>(gc, shape, count, kChunkVertices<F, M>, w, run);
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

// The cull steps of the N3F formats for primitive p: a run of count
// elements from first, or count elements by index.
template <class F>
inline bool culledRun(GLContext* gc, const VertexArrayState* va, int p, int32_t first, int32_t count)
{
    if constexpr (F::cull) {
        if (gc->enable.clipEnables & kClipCullVertex) {
            const int32_t stride = va->clientArrays[kNormalArray].stride;
            return _glCullVertexDA_N3F(gc, count, arrayBase(va, kNormalArray, p) + first * stride, stride);
        }
    }
    return false;
}
template <class F>
inline bool culledIndexed(GLContext* gc, const VertexArrayState* va, int p, int32_t count, const void* indices,
                          uint32_t step, uint32_t mask)
{
    if constexpr (F::cull) {
        if (gc->enable.clipEnables & kClipCullVertex) {
            const int32_t stride = va->clientArrays[kNormalArray].stride;
            return _glCullVertexDE_N3F(gc, count, arrayBase(va, kNormalArray, p), stride, indices, step, mask);
        }
    }
    return false;
}

// The C4UB colour word as the block holds it (bytes R, G, B, A: 0xAABBGGRR)
// becomes the stream's 0xAARRGGBB.
inline uint32_t streamColorWord(uint32_t lying)
{
    return (lying & 0xFF00FF00u) | (lying >> 16 & 0xFFu) | (lying & 0xFFu) << 16;
}

// The vertex writer of a run of primitive p from element `first`: in the
// native form a block copy of the interleaved vertices as they lie (only
// the C4UB colour word rewritten), else a gather attribute by attribute.
template <class F, Form M, PrefetchHint H, BlockCopy C, PrefetchHint CopyHint>
inline auto runWriter(const VertexArrayState* va, int p, int32_t first)
{
    if constexpr (M == Form::Native) {
        static_assert(F::multiNative);
        const uint32_t* src = reinterpret_cast<const uint32_t*>(arrayElement(va, kVertexArray, p, first));
        return [src](uint32_t* o, uint32_t n, bool) mutable {
            copyBlock<C, CopyHint>(o, src, n * F::dw);
            // The colour words are rewritten from the source: the command
            // buffer is only ever written, never read back.
            if constexpr (F::color == ColorPart::C4UB) {
                for (uint32_t v = 0, k = F::colorOffset; v < n; ++v, k += F::dw)
                    o[k] = streamColorWord(src[k]);
            }
            src += n * F::dw;
            return o + n * F::dw;
        };
    } else {
        return [s = elementsAt<F>(formatArrays<F>(va, p), uint32_t(first))](uint32_t* o, uint32_t n,
                                                                          bool perVertex) mutable {
            return putRunVertices<F, M, H>(o, s, n, perVertex);
        };
    }
}

// The vertex writer of primitive p by index.
template <class F, Form M, class I>
inline auto indexWriter(const VertexArrayState* va, int p, const void* indices)
{
    return [s = formatArrays<F>(va, p), src = IndexSource<I>{static_cast<const I*>(indices)}](
               uint32_t* o, uint32_t n, bool perVertex) mutable {
        return putIndexedVertices<F, M>(o, s, src, n, perVertex);
    };
}

inline uint32_t indexStepOf(GLenum type) { return type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 4; }
template <class I>
inline constexpr uint32_t kIndexMask = uint32_t(I(~0u));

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
    if (culledRun<F>(gc, va, 0, first, count))
        return;
    uint32_t* w = gc->cmd.writePointer;
    if constexpr (F::preamble)
        w = PendingColorPreamble(gc, w);
    static_assert(M != Form::Native || F::native);
    gc->cmd.writePointer = emitPacket<F, M>(gc, va, mode, uint32_t(count), w, runWriter<F, M, H, C, CopyHint>(va, 0, first));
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
    const uint32_t step = indexStepOf(type);
    const uint32_t mask = step == 1 ? kIndexMask<uint8_t> : step == 2 ? kIndexMask<uint16_t> : kIndexMask<uint32_t>;
    if (uint32_t(count) > kMaxStreamVertices) {
        doLargeDrawElements(gc, va, int(mode), count, indices, step, mask, 0);
        finishLargeDraw(gc);
        return;
    }
    if (culledIndexed<F>(gc, va, 0, count, indices, step, mask))
        return;
    uint32_t* w = gc->cmd.writePointer;
    if constexpr (F::preamble)
        w = PendingColorPreamble(gc, w);
    auto gather = [&](auto writer) { return emitPacket<F, M>(gc, va, mode, uint32_t(count), w, writer); };
    switch (step) {
    case 1: w = gather(indexWriter<F, M, uint8_t>(va, 0, indices)); break;
    case 2: w = gather(indexWriter<F, M, uint16_t>(va, 0, indices)); break;
    default: w = gather(indexWriter<F, M, uint32_t>(va, 0, indices)); break;
    }
    gc->cmd.writePointer = w;
}

// --- the multi-draw frame ---------------------------------------------------

// The modes of a batch: primitive i's lies modeStride bytes after
// primitive i - 1's (stride 0: every primitive takes the first).
struct BatchModes {
    const GLenum* modes;
    int32_t stride;
    uint32_t operator[](int32_t i) const
    {
        uint32_t m;
        std::memcpy(&m, reinterpret_cast<const uint8_t*>(modes) + i * stride, sizeof m);
        return m;
    }
};

// What a batch of runs (MultiDrawArrays) gives the frame for primitive i.
// The arrays of primitive i are found at element i of each array's
// pointer list, as the list cursor of the primitive's turn stands; the
// records are never written.
template <PrefetchHint H, BlockCopy C, PrefetchHint CopyHint>
struct RunBatch {
    const GLint* firsts;
    const GLsizei* counts;

    void large(GLContext* gc, VertexArrayState* va, uint32_t mode, int32_t i) const
    {
        doLargeDrawArray(gc, va, int(mode), firsts[i], counts[i], i, 0, nullptr);
    }
    template <class F>
    bool culled(GLContext* gc, const VertexArrayState* va, int32_t i) const
    {
        return culledRun<F>(gc, va, i, firsts[i], counts[i]);
    }
    template <class F, Form M>
    auto writer(const VertexArrayState* va, int32_t i) const
    {
        return runWriter<F, M, H, C, CopyHint>(va, i, firsts[i]);
    }
};

// The same for a batch of index lists of one index type (MultiDrawElements).
template <class I>
struct IndexBatch {
    const GLsizei* counts;
    const void* const* indices;

    void large(GLContext* gc, VertexArrayState* va, uint32_t mode, int32_t i) const
    {
        doLargeDrawElements(gc, va, int(mode), counts[i], indices[i], sizeof(I), kIndexMask<I>, i);
    }
    template <class F>
    bool culled(GLContext* gc, const VertexArrayState* va, int32_t i) const
    {
        return culledIndexed<F>(gc, va, i, counts[i], indices[i], sizeof(I), kIndexMask<I>);
    }
    template <class F, Form M>
    auto writer(const VertexArrayState* va, int32_t i) const
    {
        return indexWriter<F, M, I>(va, i, indices[i]);
    }
};

// One batch of primitives: one budget for all of them.  A batch that fits
// a buffer goes into the current one after one room test; any other is one
// locked continuation over all its primitives, each header right behind
// the previous primitive's last word.  Bad modes and empty counts are
// skipped primitive by primitive.
template <class F, Form M, class Batch>
void multiDraw(GLContext* gc, VertexArrayState* va, BatchModes modes, const GLsizei* counts, GLsizei primcount,
               const Batch& batch)
{
    if (primcount <= 0)
        return;
    // Fewer than 2^31 counts below 2^31 each: the sum fits 64 bits.
    uint64_t sum = 0;
    for (int32_t i = 0; i < primcount; ++i)
        if (counts[i] > 0)
            sum += uint32_t(counts[i]);
    if (sum == 0)
        return;
    uint32_t* w = gc->cmd.writePointer;
    if constexpr (F::preamble)
        w = PendingColorPreamble(gc, w);
    // Header and closing words of every primitive, drawn or not, count 4.
    const uint64_t bufferDwords = gc->cmd.bufferDwords;
    const uint64_t budget = sum < bufferDwords ? sum * kVertexDwords<F, M> + 4 * uint64_t(primcount) : bufferDwords;
    const bool whole = budget < bufferDwords;
    if (whole) {
        if (gc->cmd.limit - w < ptrdiff_t(budget))
            w = _glUQUpdateFlushPoll(gc, w);
    } else if (gc->cmd.limit - w < ptrdiff_t(bufferDwords)) {
        w = _glUQUpdateFlushPollLock(gc, w);
    }
    for (int32_t i = 0; i < primcount; ++i) {
        const uint32_t mode = modes[i];
        const int32_t count = counts[i];
        if (mode > kLastMode) {
            recordError(gc, GL_INVALID_ENUM);
            continue;
        }
        if (!whole && count > int32_t(kMaxStreamVertices)) {
            gc->cmd.writePointer = w;
            batch.large(gc, va, mode, i);
            w = gc->cmd.writePointer;
            if (i + 1 < primcount && gc->cmd.limit - w < ptrdiff_t(bufferDwords))
                w = _glUQUpdateFlushPollLock(gc, w);
            continue;
        }
        if (count <= 0 || batch.template culled<F>(gc, va, i))
            continue;
        const bool perVertex = M == Form::Unroll && __modeNeeds_SWW_TP_POLYCLIP[mode];
        const PacketShape shape = streamShape(gc, va, mode, uint32_t(count), perVertex);
        auto run = batch.template writer<F, M>(va, i);
        if (whole) {
            w = putWhole(w, shape, uint32_t(count), run);
            continue;
        }
        // The first chunk keeps 2 dwords for the opening words and 2 for
        // the closing ones; signed, it is 0 when fewer than a vertex's worth
        // and 4 remain, and the vertices then start the next buffer.
        if (gc->cmd.end - w < 2)
            w = _glUQUpdateFlushPollLock(gc, w);
        const int32_t first = (int32_t(gc->cmd.end - w) - 4) / int32_t(kVertexDwords<F, M>);
        w = putContinued<F, M>(gc, shape, uint32_t(count), uint32_t(first), w, run);
        w = putClosing(w, shape);
    }
    if (!whole)
        w = _glUQUpdateFlushPollUnlock(gc, w);
    else if (w >= gc->cmd.limit)
        w = _glUQUpdateFlushPoll(gc, w);
    gc->cmd.writePointer = w;
}

// A MultiDrawArrays member of format K in form M.
template <unsigned K, Form M, PrefetchHint H, BlockCopy C, PrefetchHint CopyHint>
void multiDrawArraysMember(GLContext* gc, VertexArrayState* va, const GLenum* modes, const GLint* firsts,
                           const GLsizei* counts, GLsizei primcount, GLint modeStride)
{
    multiDraw<Fmt<K>, M>(gc, va, {modes, modeStride}, counts, primcount, RunBatch<H, C, CopyHint>{firsts, counts});
}

// A MultiDrawElements member of format K in form M: the index type picks
// the inner loop once per call.
template <unsigned K, Form M>
void multiDrawElementsMember(GLContext* gc, VertexArrayState* va, const GLenum* modes, const GLsizei* counts,
                             GLenum type, const void* const* indices, GLsizei primcount, GLint modeStride)
{
    using F = Fmt<K>;
    const BatchModes m{modes, modeStride};
    switch (indexStepOf(type)) {
    case 1: return multiDraw<F, M>(gc, va, m, counts, primcount, IndexBatch<uint8_t>{counts, indices});
    case 2: return multiDraw<F, M>(gc, va, m, counts, primcount, IndexBatch<uint16_t>{counts, indices});
    default: return multiDraw<F, M>(gc, va, m, counts, primcount, IndexBatch<uint32_t>{counts, indices});
    }
}
