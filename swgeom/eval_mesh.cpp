// glEvalMesh1 and glEvalMesh2: walks over the grids that issue Begin,
// evaluated vertices and End.  Begin and End always go through the current
// vertex table, so the render tables get the render variant's packets and
// the feedback and select tables their primitive assembly.  The LINE and
// FILL walks of EvalMesh2 keep the vertices one row evaluated for the next
// row, which replays them instead of evaluating them again.
#include "swgeom/evaluator.h"

#include "core/error.h"
#include "proc_functions.h"
#include "state/state_common.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// The two forms of a mesh: the render form writes packets and replays
// packet bytes, the software form issues calls and replays values.
struct RenderForm {
    static void vertex1(GLContext* gc, float u) { EvalCoord1Emit(gc, u); }
    static void vertex2(GLContext* gc, EvalCacheEntry* e, float u, float v) { EvalCoord2Emit(gc, e, u, v); }
    static void replay(GLContext* gc, const EvalCacheEntry* e) { sendCachedVtx(gc, e); }
    static void begin(GLContext*) {}
    static void end(GLContext* gc, uint32_t enables) { evalResendCurrent(gc, enables); }
    // The adapter refuses a Begin that reaches End with fewer vertices than
    // its mode draws with, so such a primitive is not sent at all: without
    // a vertex map, or for a range too short.
    static bool draws(uint32_t enables, int64_t least, int64_t vertices)
    {
        return (enables & kEvalVertexBits) && vertices >= least;
    }
};

struct SoftwareForm {
    static void vertex1(GLContext* gc, float u) { EvalCoord1Dispatch(gc, u); }
    static void vertex2(GLContext* gc, EvalCacheEntry* e, float u, float v) { EvalCoord2Dispatch(gc, e, u, v); }
    static void replay(GLContext* gc, const EvalCacheEntry* e) { replayCachedVtx(gc, e); }
    static void begin(GLContext* gc) { evalSaveCurrent(gc); }
    static void end(GLContext* gc, uint32_t) { evalRestoreCurrent(gc); }
    // Primitive assembly takes empty and short primitives.
    static bool draws(uint32_t, int64_t, int64_t) { return true; }
};

// The checks every mesh makes; modes from GL_POINT to lastMode are accepted.
bool meshRefused(GLContext* gc, GLenum mode, GLenum lastMode)
{
    if (refusedInsideBeginEnd(gc))
        return true;
    if (mode < GL_POINT || mode > lastMode) {
        recordError(gc, GL_INVALID_ENUM);
        return true;
    }
    return false;
}

void beginPrimitive(GLContext* gc, GLenum primitive) { gc->tables.specialistProcs->Begin(primitive); }
void endPrimitive(GLContext* gc) { gc->tables.specialistProcs->End(); }

// The row cache of one call, from the process heap.  When it cannot be had
// the walks evaluate every vertex instead; no error is recorded.
struct RowCache {
    explicit RowCache(int64_t count)
    {
        if (uint64_t(count) > SIZE_MAX / sizeof(EvalCacheEntry))
            return;
        size_t bytes = size_t(count) * sizeof(EvalCacheEntry);
        if (!(kxAllocFailHook && kxAllocFailHook(uint32_t(bytes))))
            entries = static_cast<EvalCacheEntry*>(std::malloc(bytes));
    }
    ~RowCache() { std::free(entries); }
    RowCache(const RowCache&) = delete;
    RowCache& operator=(const RowCache&) = delete;

    EvalCacheEntry* at(int64_t e) const { return entries ? &entries[e] : nullptr; }

    EvalCacheEntry* entries = nullptr;
};

// Grid indices run in 64 bits: a range that ends at INT_MAX (or starts at
// INT_MIN) then ends where it should instead of wrapping round for ever.
using GridIndex = int64_t;

// A vertex that a row cache may hold: replayed when it does, else evaluated.
template <class Form>
void cachedOrEvaluated(GLContext* gc, const RowCache& cache, GridIndex e, GridIndex i, GridIndex j)
{
    if (cache.entries)
        Form::replay(gc, cache.at(e));
    else
        Form::vertex2(gc, nullptr, evalGridU2(gc, int(i)), evalGridV2(gc, int(j)));
}

template <class Form>
void evaluated(GLContext* gc, EvalCacheEntry* store, GridIndex i, GridIndex j)
{
    Form::vertex2(gc, store, evalGridU2(gc, int(i)), evalGridV2(gc, int(j)));
}

template <class Form>
void mesh1(GLContext* gc, GLenum mode, GLint i1, GLint i2)
{
    if (meshRefused(gc, mode, GL_LINE))
        return;
    const uint32_t enables = gc->enable.map1Enables;
    Form::begin(gc);
    if (Form::draws(enables, mode == GL_POINT ? 1 : 2, int64_t(i2) - i1 + 1)) {
        beginPrimitive(gc, mode == GL_POINT ? GL_POINTS : GL_LINE_STRIP);
        for (GridIndex i = i1; i <= i2; ++i)
            Form::vertex1(gc, evalGridU1(gc, int(i)));
        endPrimitive(gc);
    }
    Form::end(gc, enables);
}

template <class Form>
void meshPoints(GLContext* gc, GLint i1, GLint i2, GLint j1, GLint j2)
{
    const uint32_t enables = gc->enable.map2Enables;
    // One point is all a Begin needs: the grid has one unless a range is empty.
    const int64_t shorterSide = std::min(int64_t(i2) - i1 + 1, int64_t(j2) - j1 + 1);
    Form::begin(gc);
    if (Form::draws(enables, 1, shorterSide)) {
        beginPrimitive(gc, GL_POINTS);
        for (GridIndex i = i1; i <= i2; ++i)
            for (GridIndex j = j1; j <= j2; ++j)
                evaluated<Form>(gc, nullptr, i, j);
        endPrimitive(gc);
    }
    Form::end(gc, enables);
}

// Quad strips between rows i and i + 1, j descending; row i + 1 is kept
// for the next strip.
template <class Form>
void meshFill(GLContext* gc, GLint i1, GLint i2, GLint j1, GLint j2)
{
    const int64_t count = int64_t(j2) - j1 + 1;
    if (count <= 0)
        return;
    Form::begin(gc);
    const GLint lastRow = Form::draws(gc->enable.map2Enables, 4, 2 * count) ? i2 : i1;
    RowCache cache(count);
    for (GridIndex i = i1; i < lastRow; ++i) {
        beginPrimitive(gc, GL_QUAD_STRIP);
        for (GridIndex j = j2; j >= j1; --j) {
            const GridIndex e = j2 - j;
            if (i == i1)
                evaluated<Form>(gc, nullptr, i, j);
            else
                cachedOrEvaluated<Form>(gc, cache, e, i, j);
            evaluated<Form>(gc, cache.at(e), i + 1, j);
        }
        endPrimitive(gc);
    }
    Form::end(gc, gc->enable.map2Enables);
}

// L-shaped strips (i, j+1) - (i, j) - (i+1, j), then one strip along the
// last row.  Entry j - j1 + 1 holds (i, j+1) for the strip of (i, j); the
// entry before it receives (i+1, j).
template <class Form>
void meshLines(GLContext* gc, GLint i1, GLint i2, GLint j1, GLint j2)
{
    const int64_t count = int64_t(j2) - j1 + 2;
    if (count <= 0 || int64_t(i2) - i1 <= 0)
        return;
    const uint32_t enables = gc->enable.map2Enables;
    Form::begin(gc);
    const GLint lastRow = Form::draws(enables, 2, 2) ? i2 : i1;
    RowCache cache(count);
    for (GridIndex i = i1; i < lastRow; ++i) {
        const bool firstRow = i == i1;
        for (GridIndex j = j1; j <= j2; ++j) {
            const GridIndex e = j - j1 + 1;
            beginPrimitive(gc, GL_LINE_STRIP);
            if (j < j2) {
                if (firstRow)
                    evaluated<Form>(gc, cache.at(e), i, j + 1);
                else
                    cachedOrEvaluated<Form>(gc, cache, e, i, j + 1);
            }
            if (firstRow && j > j1)
                cachedOrEvaluated<Form>(gc, cache, e - 1, i, j);
            else
                evaluated<Form>(gc, nullptr, i, j);
            evaluated<Form>(gc, cache.at(e - 1), i + 1, j);
            endPrimitive(gc);
        }
    }
    if (Form::draws(enables, 2, count - 1)) {
        beginPrimitive(gc, GL_LINE_STRIP);
        for (GridIndex j = j2; j >= j1; --j)
            cachedOrEvaluated<Form>(gc, cache, j - j1, i2, j);
        endPrimitive(gc);
    }
    Form::end(gc, enables);
}

template <class Form>
void mesh2(GLContext* gc, GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2)
{
    if (meshRefused(gc, mode, GL_FILL))
        return;
    switch (mode) {
    case GL_POINT: meshPoints<Form>(gc, i1, i2, j1, j2); break;
    case GL_LINE: meshLines<Form>(gc, i1, i2, j1, j2); break;
    default: meshFill<Form>(gc, i1, i2, j1, j2); break;
    }
}

}  // namespace

void rout_EvalMesh1(GLContext* gc, GLenum mode, GLint i1, GLint i2) { mesh1<RenderForm>(gc, mode, i1, i2); }
void out_EvalMesh1(GLContext* gc, GLenum mode, GLint i1, GLint i2) { mesh1<SoftwareForm>(gc, mode, i1, i2); }

void rout_EvalMesh2(GLContext* gc, GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2)
{
    mesh2<RenderForm>(gc, mode, i1, i2, j1, j2);
}

void out_EvalMesh2(GLContext* gc, GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2)
{
    mesh2<SoftwareForm>(gc, mode, i1, i2, j1, j2);
}
