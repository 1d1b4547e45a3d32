// Draws above kMaxStreamVertices vertices: pieces of at most 65532
// vertices, one stream walk each, chosen per mode so that together they
// draw exactly the primitives of the whole batch.  Strips overlap, fans
// and polygons re-send their pivot, a line loop becomes strips closed by a
// two-vertex strip back to its first vertex, and a polygon drawn as lines
// or points keeps its edge flags.  65532 = 4 * 3 * 43 * 127, so pieces of
// independent primitives hold whole ones and strip pieces keep parity.
#include "arrays/arrays.h"

#include <algorithm>

namespace {

constexpr int kLineStripContinued = 10, kPolygonFirstPiece = 11, kPolygonLaterPiece = 12, kNoHeader = -1;

// A walk over vertices [start, start + n) of the draw with headerCount in
// the header, for arrays (start a vertex number) or elements (start an
// index number).
struct Walker {
    GLContext* gc;
    VertexArrayState* a;
    int p;
    int32_t first;          // arrays: the draw's first vertex
    const uint8_t* indices; // elements: the index list, or none
    uint32_t indexStep, indexMask;

    void walk(int mode, int32_t start, int32_t n, int32_t headerCount) const
    {
        if (indices)
            doDrawElements(gc, a, mode, n, headerCount, indices + start * indexStep, indexStep, indexMask, p);
        else
            doDrawArray(gc, a, mode, first + start, n, headerCount, p, 0, nullptr);
    }
    uint32_t element(int32_t k) const
    {
        if (!indices)
            return uint32_t(first + k);
        const uint8_t* q = indices + k * indexStep;
        return (indexStep == 1 ? *q : indexStep == 2 ? *reinterpret_cast<const uint16_t*>(q)
                                                     : *reinterpret_cast<const uint32_t*>(q)) & indexMask;
    }
};

// The pivot's edge flag during a split polygon drawn as lines or points:
// the pieces after the first send it as 0 (its edges there are interior),
// the first piece its own flag.  Either the draw's edge-flag array is
// pointed at one flag byte for the pivot walks, or, without such an array
// and with the current edge flag set, a temporary edge-flag stream is
// installed for the whole draw.
class PolygonEdges {
public:
    explicit PolygonEdges(const Walker& w) : w_(w)
    {
        VertexArrayState* a = w.a;
        savedCacheCode_ = a->streamCacheCode;
        // What the draw streams, from the arrays themselves: colour-index
        // draws keep no stream cache word.
        streams_ = drawStreams(a);
        if (!w.gc->raster.polygonModeNotFill)
            return;
        saved_ = a->clientArrays[kEdgeFlagArray];
        if (streams_ & field::EdgeFlag) {
            mode_ = Mode::Override;
            pivotOwn_ = *(arrayBase(a, kEdgeFlagArray, w.p) + w.element(0) * saved_.stride) != 0;
        } else if (w.gc->current.edgeFlag) {
            mode_ = Mode::Temporary;
            pivotOwn_ = 1;
            savedCodes_ = a->streamTypeCodes & field::EdgeFlag;
            savedEnables_[0] = a->clientArrayEnables & 0x2;
            savedEnables_[1] = a->formatEnableBits & 0x2000;
            savedEnables_[2] = a->enabledStreamMask & field::EdgeFlag;
            savedEnables_[3] = a->vertexStreamFormat & stream::EdgeFlag;
            pointTo(&flag_);
            a->clientArrayEnables |= 0x2;
            a->formatEnableBits |= 0x2000;
            a->enabledStreamMask |= field::EdgeFlag;
            a->streamTypeCodes = (a->streamTypeCodes & ~field::EdgeFlag) | field::EdgeFlag;
            a->vertexStreamFormat |= stream::EdgeFlag;
            a->vertexSizeDwords += 1;
            a->streamCacheCode = a->streamTypeCodes & a->enabledStreamMask;
        }
    }

    // Around the pivot walk of piece number `piece`.
    void beforePivot(int piece)
    {
        flag_ = piece == 0 ? pivotOwn_ : 0;
        if (mode_ == Mode::Override && piece > 0)
            pointTo(&flag_);
    }
    void afterPivot()
    {
        if (mode_ == Mode::Override)
            w_.a->clientArrays[kEdgeFlagArray] = saved_;
        flag_ = 1;
    }

    // The closing marker and the restore.
    void finish()
    {
        GLContext* gc = w_.gc;
        VertexArrayState* a = w_.a;
        if (gc->raster.polygonModeNotFill && (streams_ & field::Vertex)) {
            uint32_t* o = gc->cmd.writePointer;
            if (gc->cmd.limit - o < 2)
                o = _glUQUpdateFlushPoll(gc, o);
            gc->cmd.writePointer = putWords(o, kClosingMarkerHeader, 0u);
        }
        if (mode_ != Mode::Temporary)
            return;
        a->clientArrays[kEdgeFlagArray] = saved_;
        a->clientArrayEnables = (a->clientArrayEnables & ~0x2u) | savedEnables_[0];
        a->formatEnableBits = (a->formatEnableBits & ~0x2000u) | savedEnables_[1];
        a->enabledStreamMask = (a->enabledStreamMask & ~field::EdgeFlag) | savedEnables_[2];
        a->vertexStreamFormat = (a->vertexStreamFormat & ~stream::EdgeFlag) | savedEnables_[3];
        a->streamTypeCodes = (a->streamTypeCodes & ~field::EdgeFlag) | savedCodes_;
        a->vertexSizeDwords -= 1;
        a->streamCacheCode = savedCacheCode_;
    }

private:
    enum class Mode { None, Override, Temporary };

    // The edge-flag array reads flag_ for every element.
    void pointTo(const uint8_t* byte)
    {
        ClientArray& e = w_.a->clientArrays[kEdgeFlagArray];
        flagPointer_ = byte;
        e.pointerList = &flagPointer_;
        e.pointerListStride = 0;
        e.stride = 0;
        e.userStride = 0;
    }

    const Walker& w_;
    Mode mode_ = Mode::None;
    ClientArray saved_{};
    uint32_t savedCacheCode_ = 0, savedCodes_ = 0, streams_ = 0;
    uint32_t savedEnables_[4] = {};
    uint8_t flag_ = 1;
    uint8_t pivotOwn_ = 1;
    const void* flagPointer_ = nullptr;
};

void splitDraw(const Walker& w, int mode, int32_t count)
{
    constexpr int32_t kPiece = int32_t(kMaxStreamVertices);
    int32_t start = 0, rest;
    switch (mode) {
    case GL_POINTS:
    case GL_LINES:
    case GL_TRIANGLES:
    case GL_QUADS:
        for (rest = count; rest > 0;) {
            const int32_t n = std::min(rest, kPiece);
            w.walk(mode, start, n, n);
            start += n;
            rest -= n;
        }
        return;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP: {
        int code = GL_LINE_STRIP;
        for (rest = count - 1; rest > 0;) {
            const int32_t n = std::min(rest + 1, kPiece);
            w.walk(code, start, n, n);
            code = kLineStripContinued;
            start += n - 1;
            rest -= n - 1;
        }
        if (mode == GL_LINE_LOOP) {
            w.walk(kLineStripContinued, start, 1, 2);
            w.walk(kNoHeader, 0, 1, 0);
        }
        return;
    }
    case GL_TRIANGLE_STRIP:
    case GL_QUAD_STRIP:
        for (rest = count - 2; rest > 0;) {
            const int32_t n = std::min(rest + 2, kPiece);
            w.walk(mode, start, n, n);
            start += n - 2;
            rest -= n - 2;
        }
        return;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON: {
        const bool polygon = mode == GL_POLYGON;
        PolygonEdges edges(w);
        int code = polygon ? kPolygonFirstPiece : GL_TRIANGLE_FAN;
        start = 1;
        for (int piece = 0, left = count - 2; left > 0; ++piece) {
            const int32_t n = std::min(left + 2, kPiece);
            if (polygon)
                edges.beforePivot(piece);
            w.walk(code, 0, 1, n);
            if (polygon) {
                edges.afterPivot();
                code = kPolygonLaterPiece;
            }
            w.walk(kNoHeader, start, n - 1, 0);
            start += n - 2;
            left -= n - 2;
        }
        if (polygon)
            edges.finish();
        return;
    }
    default: return;
    }
}

}  // namespace

uint32_t* doLargeDrawArray(GLContext* gc, VertexArrayState* a, int mode, int32_t first, int32_t count, int p,
                           int recordFlag, uint32_t* recordPointer)
{
    if (uint32_t(mode) > 9)
        return recordFlag ? recordPointer : nullptr;
    // Under polygon clipping every vertex goes out in its own packet: one
    // unrolled walk takes the whole primitive, with no count to split.
    if (gc->transform.polyclipFlags & 0x2) {
        doDrawArray_unroll(gc, a, mode, first, count, count, p);
        return nullptr;
    }
    splitDraw(Walker{gc, a, p, first, nullptr, 0, 0}, mode, count);
    return nullptr;
}

void doLargeDrawElements(GLContext* gc, VertexArrayState* a, int mode, int32_t count, const void* indices,
                         uint32_t indexStep, uint32_t indexMask, int p)
{
    if (uint32_t(mode) > 9)
        return;
    if (gc->transform.polyclipFlags & 0x2)
        return doDrawElements_unroll(gc, a, mode, count, count, indices, indexStep, indexMask, p);
    splitDraw(Walker{gc, a, p, 0, static_cast<const uint8_t*>(indices), indexStep, indexMask}, mode, count);
}
