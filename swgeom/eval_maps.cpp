// Evaluator maps and grids: glMap1, glMap2 and glMapGrid in both precisions,
// the helpers display lists compile and replay Map commands with, and the
// creation and release of a context's control-point arrays.
#include "swgeom/evaluator.h"

#include "core/error.h"
#include "proc_functions.h"
#include "state/state_common.h"

#include <algorithm>
#include <initializer_list>

namespace {

// The GL numbers the Map1 targets in one consecutive run and the Map2 targets in another, in the
// same sequence. One index therefore serves both dimensions: it selects the descriptor, the
// control-point array and the row of defaultMaps, and this count bounds it.
constexpr int kMapTargetCount = kEvalTargets;

// Index of a target of one dimension, -1 when it is not one.
int mapIndex(GLenum target, GLenum first)
{
    // The lower bound is tested first because GLenum is unsigned and a smaller target would wrap
    // in the subtraction. GL_MAP1_VERTEX_3 (0x0D97) against GL_MAP1_COLOR_4 (0x0D90) gives index
    // 7.
    return target >= first && target < first + kMapTargetCount ? int(target - first) : -1;
}

// The order is the number of control points in one direction, one more than the polynomial's
// degree, so 1 is a constant map. The upper limit also bounds the array sizes computed from it.
bool validOrder(GLint order) { return order >= 1 && order <= kMaxEvalOrder; }

// The array of a map resized to `floats`.  The caller's descriptor is
// committed only after this succeeded, so a failed resize leaves the map
// whole: its old array, order and domain.
bool resizePoints(GLContext* gc, float*& points, int floats)
{
    // The result goes through a local because points refers to the map's own slot: assigning a
    // null directly would lose the only pointer to the old array.
    void* block = _glRealloc(gc, points, uint32_t(floats) * sizeof(float));
    if (!block)
        return false;
    points = static_cast<float*>(block);
    return true;
}

// Packs the control points tightly as floats. The stride counts elements of T, not bytes: with k =
// 3, stride = 5 and order = 2 it reads elements 0 to 2 and 5 to 7 and writes six floats.
template <class T>
void fill1(GLint k, GLint order, GLint stride, const T* points, float* out)
{
    for (GLint j = 0; j < order; ++j, points += stride)
        for (GLint c = 0; c < k; ++c)
            *out++ = float(points[c]);
}

// Stores the points with v varying fastest, whatever the caller's strides: point (i, j) starts at
// out[(i * vorder + j) * k]. With k = 4 and vorder = 3, point (1, 2) starts at float 20.
template <class T>
void fill2(GLint k, GLint uorder, GLint vorder, GLint ustride, GLint vstride, const T* points, float* out)
{
    for (GLint i = 0; i < uorder; ++i)
        for (GLint j = 0; j < vorder; ++j) {
            const T* p = points + i * ustride + j * vstride;
            for (GLint c = 0; c < k; ++c)
                *out++ = float(p[c]);
        }
}

// The index of a Map command's target, -1 after recording the error of a
// call between Begin and End or of a target of the other dimension.
int acceptedTarget(GLContext* gc, GLenum target, GLenum first)
{
    if (refusedInsideBeginEnd(gc))
        return -1;
    int index = mapIndex(target, first);
    if (index < 0)
        recordError(gc, GL_INVALID_ENUM);
    return index;
}

// glMap1 of either type: domain ends already in single precision, so that
// two doubles rounding to one float are an empty domain.
template <class T>
void map1(GLContext* gc, GLenum target, float u1, float u2, GLint stride, GLint order, const T* points)
{
    int index = acceptedTarget(gc, target, GL_MAP1_COLOR_4);
    if (index < 0)
        return;
    // The stride has to be checked before the set-up call, which takes no stride and already
    // resizes the array and commits the new order and domain. A refused command must leave the map
    // as it was.
    if (stride < defaultMaps[index].k) {
        recordError(gc, GL_INVALID_VALUE);
        return;
    }
    // The set-up checks order and domain and records its own errors, so a null needs no further
    // handling here. The caller's points are read only once the order is known to be in range.
    EvalMap1* map = _icd_glSetUpMap1(gc, target, order, u1, u2);
    if (map)
        fill1(map->k, order, stride, points, gc->evalMaps.map1Points[index]);
}

template <class T>
void map2(GLContext* gc, GLenum target, float u1, float u2, GLint ustride, GLint uorder, float v1, float v2,
          GLint vstride, GLint vorder, const T* points)
{
    int index = acceptedTarget(gc, target, GL_MAP2_COLOR_4);
    if (index < 0)
        return;
    int k = defaultMaps[index].k;
    if (ustride < k || vstride < k) {
        recordError(gc, GL_INVALID_VALUE);
        return;
    }
    EvalMap2* map = _icd_glSetUpMap2(gc, target, uorder, vorder, u1, u2, v1, v2);
    if (map)
        fill2(k, uorder, vorder, ustride, vstride, points, gc->evalMaps.map2Points[index]);
}

// A grid's domain, step and segment count; refused for n <= 0.
bool setGrid(GLint n, float a, float b, float* domain, float& step, int32_t& segments)
{
    // Refusing before the first write keeps the old grid intact and the division below away from
    // zero.
    if (n <= 0)
        return false;
    domain[0] = a;
    domain[1] = b;
    // Four segments over 0 to 2 give a step of 0.5. A reversed domain is accepted and gives a
    // negative step.
    step = (b - a) / float(n);
    segments = n;
    return true;
}

void mapGrid1(GLContext* gc, GLint un, float u1, float u2)
{
    if (refusedInsideBeginEnd(gc))
        return;
    EvaluatorGrids& g = gc->evalGrids;
    if (!setGrid(un, u1, u2, g.map1GridDomain, g.map1GridStep, g.map1GridSegments))
        recordError(gc, GL_INVALID_VALUE);
}

void mapGrid2(GLContext* gc, GLint un, float u1, float u2, GLint vn, float v1, float v2)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // Both counts are tested before either direction is written: with un = 4 and vn = 0, setting u
    // first would leave a half-changed grid behind the error. The results of setGrid can then be
    // ignored.
    if (un <= 0 || vn <= 0) {
        recordError(gc, GL_INVALID_VALUE);
        return;
    }
    EvaluatorGrids& g = gc->evalGrids;
    setGrid(un, u1, u2, g.map2GridDomainU, g.map2GridStepU, g.map2GridSegmentsU);
    setGrid(vn, v1, v2, g.map2GridDomainV, g.map2GridStepV, g.map2GridSegmentsV);
}

}  // namespace

// Accepts targets of either dimension, since both share the component count, and answers -1 for
// anything else without recording an error.
int _icd_glEvalComputeK(GLenum target)
{
    int index = mapIndex(target, GL_MAP1_COLOR_4);
    if (index < 0)
        index = mapIndex(target, GL_MAP2_COLOR_4);
    return index < 0 ? -1 : defaultMaps[index].k;
}

// Makes room for k * order floats and commits the descriptor, but does not write the new control
// points: the caller must fill the array after a non-null return. It does not test for Begin and
// End; map1 does that beforehand.
EvalMap1* _icd_glSetUpMap1(GLContext* gc, GLenum target, GLint order, float u1, float u2)
{
    int index = mapIndex(target, GL_MAP1_COLOR_4);
    if (index < 0) {
        recordError(gc, GL_INVALID_ENUM);
        return nullptr;
    }
    // Evaluation maps u through (u - u1) / (u2 - u1), so equal ends have no meaning. Reversed ends
    // are accepted.
    if (u1 == u2 || !validOrder(order)) {
        recordError(gc, GL_INVALID_VALUE);
        return nullptr;
    }
    EvalMap1& map = gc->evalMaps.map1[index];
    if (!resizePoints(gc, gc->evalMaps.map1Points[index], map.k * order))
        return nullptr;
    map.u1 = u1;
    map.order = order;
    map.u2 = u2;
    return &map;
}

EvalMap2* _icd_glSetUpMap2(GLContext* gc, GLenum target, GLint uorder, GLint vorder, float u1, float u2, float v1,
                           float v2)
{
    int index = mapIndex(target, GL_MAP2_COLOR_4);
    if (index < 0) {
        recordError(gc, GL_INVALID_ENUM);
        return nullptr;
    }
    // All four conditions are settled before the array is touched, so an error in either direction
    // leaves the whole map unchanged.
    if (!validOrder(vorder) || !validOrder(uorder) || u1 == u2 || v1 == v2) {
        recordError(gc, GL_INVALID_VALUE);
        return nullptr;
    }
    EvalMap2& map = gc->evalMaps.map2[index];
    if (!resizePoints(gc, gc->evalMaps.map2Points[index], map.k * uorder * vorder))
        return nullptr;
    map.u1 = u1;
    map.u2 = u2;
    map.v1 = v1;
    map.v2 = v2;
    map.vorder = vorder;
    map.uorder = uorder;
    return &map;
}

void _icd_glFillMap1f(GLint k, GLint order, GLint stride, const GLfloat* points, float* out)
{
    fill1(k, order, stride, points, out);
}

void _icd_glFillMap1d(GLint k, GLint order, GLint stride, const GLdouble* points, float* out)
{
    fill1(k, order, stride, points, out);
}

void _icd_glFillMap2f(GLint k, GLint uorder, GLint vorder, GLint ustride, GLint vstride, const GLfloat* points,
                      float* out)
{
    fill2(k, uorder, vorder, ustride, vstride, points, out);
}

void _icd_glFillMap2d(GLint k, GLint uorder, GLint vorder, GLint ustride, GLint vstride, const GLdouble* points,
                      float* out)
{
    fill2(k, uorder, vorder, ustride, vstride, points, out);
}

// Sizes are in floats, not bytes, and the double variants agree with the float ones because points
// are stored in single precision. A 3 by 2 map with k = 4 needs 24.
GLint _icd_glMap1f_size(GLint k, GLint order) { return k * order; }
GLint _icd_glMap1d_size(GLint k, GLint order) { return k * order; }
GLint _icd_glMap2f_size(GLint k, GLint uorder, GLint vorder) { return k * uorder * vorder; }
GLint _icd_glMap2d_size(GLint k, GLint uorder, GLint vorder) { return k * uorder * vorder; }

void out_Map1f(GLContext* gc, GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order, const GLfloat* points)
{
    map1(gc, target, u1, u2, stride, order, points);
}

void out_Map1d(GLContext* gc, GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order,
               const GLdouble* points)
{
    map1(gc, target, float(u1), float(u2), stride, order, points);
}

void out_Map2f(GLContext* gc, GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1,
               GLfloat v2, GLint vstride, GLint vorder, const GLfloat* points)
{
    map2(gc, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
}

void out_Map2d(GLContext* gc, GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder, GLdouble v1,
               GLdouble v2, GLint vstride, GLint vorder, const GLdouble* points)
{
    map2(gc, target, float(u1), float(u2), ustride, uorder, float(v1), float(v2), vstride, vorder, points);
}

void out_MapGrid1f(GLContext* gc, GLint un, GLfloat u1, GLfloat u2) { mapGrid1(gc, un, u1, u2); }
// The ends are narrowed before the step is formed, so both precisions yield the same grid for ends
// that round alike.
void out_MapGrid1d(GLContext* gc, GLint un, GLdouble u1, GLdouble u2) { mapGrid1(gc, un, float(u1), float(u2)); }

void out_MapGrid2f(GLContext* gc, GLint un, GLfloat u1, GLfloat u2, GLint vn, GLfloat v1, GLfloat v2)
{
    mapGrid2(gc, un, u1, u2, vn, v1, v2);
}

void out_MapGrid2d(GLContext* gc, GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2)
{
    mapGrid2(gc, un, float(u1), float(u2), vn, float(v1), float(v2));
}

// Every map of order 1 on [0, 1] holding its initial value.  A control-point
// array that cannot be allocated stays missing: evaluation skips such a map
// and the next Map command of its target allocates it.
void _glInitEvaluatorState(GLContext* gc)
{
    EvaluatorMaps& m = gc->evalMaps;
    for (const DefaultMap& d : defaultMaps) {
        // The component count k is set here and left alone by the Map commands, which size their
        // arrays from it; this must therefore run before any of them.
        m.map1[d.index] = {d.k, 1, 0.0f, 1.0f};
        m.map2[d.index] = {d.k, 1, 1, 0.0f, 1.0f, 0.0f, 1.0f};
        // Each dimension gets its own copy of the initial value, because the two arrays are
        // resized and freed separately.
        for (float** points : {&m.map1Points[d.index], &m.map2Points[d.index]}) {
            *points = static_cast<float*>(_glMalloc(gc, uint32_t(d.k) * sizeof(float)));
            if (*points)
                std::copy(d.values, d.values + d.k, *points);
        }
    }
    EvaluatorGrids& g = gc->evalGrids;
    setGrid(1, 0.0f, 1.0f, g.map1GridDomain, g.map1GridStep, g.map1GridSegments);
    setGrid(1, 0.0f, 1.0f, g.map2GridDomainU, g.map2GridStepU, g.map2GridSegmentsU);
    setGrid(1, 0.0f, 1.0f, g.map2GridDomainV, g.map2GridStepV, g.map2GridSegmentsV);
}

// Clears the pointers but leaves the descriptors, so afterwards a map's order no longer says that
// an array exists.
void _glFreeEvaluatorState(GLContext* gc)
{
    EvaluatorMaps& m = gc->evalMaps;
    for (int i = 0; i < kMapTargetCount; ++i) {
        _glFree(gc, m.map1Points[i]);
        _glFree(gc, m.map2Points[i]);
        m.map1Points[i] = m.map2Points[i] = nullptr;
    }
}
