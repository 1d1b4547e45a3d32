// The one- and two-dimensional evaluators: the maps and grids of a context
// (the records themselves are GLContext::evalMaps and GLContext::evalGrids,
// read as they stand by the map and grid queries), the helpers display
// lists compile and replay Map commands with, and the evaluation cores the
// EvalCoord, EvalPoint and EvalMesh entries share.
#pragma once

#include "context.h"

#include <cstdint>

// The nine targets of each dimension, by index = target - GL_MAP1_COLOR_4
// (or - GL_MAP2_COLOR_4), with k and the value of the initial order-1 map.
struct DefaultMap {
    int32_t index;
    int32_t k;
    float values[4];
};
inline constexpr DefaultMap defaultMaps[kEvalTargets] = {
    {0, 4, {1.0f, 1.0f, 1.0f, 1.0f}},  // colour
    {1, 1, {1.0f}},                    // index
    {2, 3, {0.0f, 0.0f, 1.0f}},        // normal
    {3, 1, {0.0f}},                    // texture coordinate 1
    {4, 2, {0.0f, 0.0f}},              // texture coordinate 2
    {5, 3, {0.0f, 0.0f, 0.0f}},        // texture coordinate 3
    {6, 4, {0.0f, 0.0f, 0.0f, 1.0f}},  // texture coordinate 4
    {7, 3, {0.0f, 0.0f, 0.0f}},        // vertex 3
    {8, 4, {0.0f, 0.0f, 0.0f, 1.0f}},  // vertex 4
};

// Map indices, which are also the bits of map1Enables and map2Enables.
enum EvalMapIndex : int {
    kEvalColor = 0,
    kEvalIndex = 1,
    kEvalNormal = 2,
    kEvalTexture1 = 3,
    kEvalTexture4 = 6,
    kEvalVertex3 = 7,
    kEvalVertex4 = 8,
};
inline constexpr uint32_t kEvalVertexBits = 1u << kEvalVertex3 | 1u << kEvalVertex4;
inline constexpr uint32_t kEvalTextureBits = 0xFu << kEvalTexture1;

// Components per control point of a 1-D or 2-D target, -1 for anything else.
int _icd_glEvalComputeK(GLenum target);

// Validate a Map command's target, orders and domain, store the descriptor
// and size the map's array for its control points; null after recording
// an error.  No control point is copied.
EvalMap1* _icd_glSetUpMap1(GLContext* gc, GLenum target, GLint order, float u1, float u2);
EvalMap2* _icd_glSetUpMap2(GLContext* gc, GLenum target, GLint uorder, GLint vorder, float u1, float u2, float v1,
                           float v2);

// Copy control points tight: the source advances by its strides, the
// destination by k per point.  No checks.
void _icd_glFillMap1f(GLint k, GLint order, GLint stride, const GLfloat* points, float* out);
void _icd_glFillMap1d(GLint k, GLint order, GLint stride, const GLdouble* points, float* out);
void _icd_glFillMap2f(GLint k, GLint uorder, GLint vorder, GLint ustride, GLint vstride, const GLfloat* points,
                      float* out);
void _icd_glFillMap2d(GLint k, GLint uorder, GLint vorder, GLint ustride, GLint vstride, const GLdouble* points,
                      float* out);

// Floats of a map's tight array.
GLint _icd_glMap1f_size(GLint k, GLint order);
GLint _icd_glMap1d_size(GLint k, GLint order);
GLint _icd_glMap2f_size(GLint k, GLint uorder, GLint vorder);
GLint _icd_glMap2d_size(GLint k, GLint uorder, GLint vorder);

// Bernstein basis of order n (1..16) at t, and its derivative basis.
void BernsteinBasis(int n, float* basis, float t);
void BernsteinBasisDeriv(int n, float* basis, float t, float* deriv);

// k values of a map at a parameter; a map without control points, or with
// equal domain ends, leaves out untouched.
void EvalMap1Point(GLContext* gc, const EvalMap1* map, float u, float* out, const float* points);
void EvalMap2Point(GLContext* gc, const EvalMap2* map, float u, float v, float* out, const float* points);
void EvalMap2PointDerivs(GLContext* gc, const EvalMap2* map, float u, float v, float* out, float* du, float* dv,
                         const float* points);
// The partials of a homogeneous point turned into those of its projection,
// up to a positive factor.
void RationalPartials(const float* value, float* du, float* dv);

// One vertex of a mesh row, kept for the next row: a length word (bytes of
// packet on the render path, floats on the software path; 0 is empty) and
// the words.
inline constexpr int kEvalCacheWords = 18;
struct EvalCacheEntry {
    uint32_t length;
    uint32_t words[kEvalCacheWords];
};

// One evaluated vertex: written as packets (render form) or issued through
// the current vertex table (software form).
void EvalCoord1Emit(GLContext* gc, float u);
void EvalCoord2Emit(GLContext* gc, EvalCacheEntry* cacheEntry, float u, float v);
void EvalCoord1Dispatch(GLContext* gc, float u);
void EvalCoord2Dispatch(GLContext* gc, EvalCacheEntry* cacheEntry, float u, float v);
// A vertex kept by a mesh row, again: its packet bytes copied into the
// command buffer (render form), or its values issued through the current
// vertex table (software form).  An empty entry gives nothing.
void sendCachedVtx(GLContext* gc, const EvalCacheEntry* entry);
void replayCachedVtx(GLContext* gc, const EvalCacheEntry* entry);
// The current attributes the evaluated ones displaced in the adapter, sent
// again after a render-form evaluation; enables is map1Enables or
// map2Enables.
void evalResendCurrent(GLContext* gc, uint32_t enables);
// Around a software-form evaluation: the current attributes the evaluated
// values pass through are saved and put back.
void evalSaveCurrent(GLContext* gc);
void evalRestoreCurrent(GLContext* gc);

// Grid parameters: the end exactly at the segment count, else i step + start.
float evalGridU1(const GLContext* gc, int i);
float evalGridU2(const GLContext* gc, int i);
float evalGridV2(const GLContext* gc, int j);
