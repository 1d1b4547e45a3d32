// The software-geometry parts of a context: the vertex record of the
// select/feedback path, the primitive being assembled and the clipper's
// pool, the raster vertex, the feedback and select records, and the
// evaluator grids, maps and working values.
#pragma once

#include "gl.h"

#include <cstdint>

struct GLContext;

// One vertex of the software path: select and feedback vertices, the
// vertices the clipper makes, the records processor lighting works on and
// the raster vertex.  Colours are packed words: RGBA 0xAARRGGBB (blue in
// the low byte), secondary 0x00RRGGBB; in colour-index contexts the index
// times 256, rounded, in the low 16 bits.
struct SFVertex {
    uint8_t edge;              // the edge starting here is a boundary edge
    float objectPos[4];
    float eyePos[4];           // valid only where clip planes, texgen or lighting formed it
    const float* normalRef;    // the context's current normal while the vertex is stored
    float eyeNormal[3];        // written by lighting
    float windowPos[4];        // x, y, z by the feedback hooks; the raster vertex keeps 1/w in [3]
    float texCoords[2][4];     // s, t, r, q of units 0 and 1
    uint32_t clipCodes;        // kClipCode* and user plane i at 64 << i
    float clipPos[4];
    float invW;
    uint32_t frontColor;
    uint32_t frontSecondaryColor;
    uint32_t backColor;
    uint32_t backSecondaryColor;
    float fogFactor;
    uint8_t lineReset;         // feedback starts this vertex's outline with GL_LINE_RESET_TOKEN
};

// Clip code bits: outside x < -w, x > w, y < -w, y > w, z < -w, z > w,
// strict comparisons, then the user planes.
inline constexpr uint32_t kClipCodeFrustum = 0x3F;
inline constexpr uint32_t kClipCodeUserShift = 6;
inline constexpr int kClipPoolSize = 24;  // 12 planes, at most 2 new vertices each

// The interpolator of the clipper: dst = q + t (p - q) for what it carries.
using ParameterClipProc = void (*)(GLContext* gc, SFVertex* dst, const SFVertex* p, const SFVertex* q, float t);

// The raster position: one vertex record and GL_CURRENT_RASTER_POSITION_VALID.
struct RasterVertex {
    SFVertex rasterVertex;
    uint32_t rasterPosValid;
};

// The primitive being assembled on the software path: points and lines go
// on as soon as they are complete, triangles one vertex late, and a line
// loop keeps its first vertex in slot 2.
struct SFVertexScratch {
    SFVertex sfVertices[4];
    uint32_t sfVertexCount;
    uint8_t lineResetPending;  // set by Begin, cleared by the first feedback line
};

// The records the triangle clipper makes; reset at every triangle it cuts.
struct ClipScratch {
    SFVertex clipScratch[kClipPoolSize];
    SFVertex* clipScratchNext;
};

struct FeedbackState {
    uint8_t feedbackOverflow;  // a float did not fit; sticks until the buffer is reset
    float* feedbackBuffer;
    float* feedbackWritePointer;
    int32_t feedbackSize;      // floats
    GLenum feedbackType;       // GL_2D .. GL_4D_COLOR_TEXTURE
};

inline constexpr int kNameStackDepth = 128;

struct SelectState {
    uint8_t selectHitOpen;            // a hit record is being widened
    uint32_t nameStack[kNameStackDepth];
    uint32_t* nameStackTop;           // one past the top entry
    uint8_t selectOverflow;           // a word did not fit; sticks until the buffer is reset
    uint32_t* selectBuffer;
    uint32_t* selectWritePointer;
    int32_t selectSize;               // words
    int32_t selectHitCount;           // records begun since GL_SELECT was entered
    uint32_t* selectOpenRecord;       // minimum-depth word of the open record, maximum after it
};

// The three grids, saved and restored as one block by GL_EVAL_BIT.
struct EvaluatorGrids {
    float map1GridDomain[2];
    float map1GridStep;
    int32_t map1GridSegments;
    float map2GridDomainU[2];
    float map2GridStepU;
    int32_t map2GridSegmentsU;
    float map2GridDomainV[2];
    float map2GridStepV;
    int32_t map2GridSegmentsV;
};
static_assert(sizeof(EvaluatorGrids) == 12 * 4);

inline constexpr int kEvalTargets = 9;   // GL_MAP1_COLOR_4 .. GL_MAP1_VERTEX_4
inline constexpr int kMaxEvalOrder = 16;

struct EvalMap1 {
    int32_t k;      // components per control point
    int32_t order;
    float u1, u2;
};

struct EvalMap2 {
    int32_t k;
    int32_t uorder;
    int32_t vorder;
    float u1, u2, v1, v2;
};

// Control points are stored tight and point-major: 1-D point j at j k,
// 2-D point (i along u, j along v) at (i vorder + j) k.
struct EvaluatorMaps {
    EvalMap1 map1[kEvalTargets];
    EvalMap2 map2[kEvalTargets];
    float* map1Points[kEvalTargets];
    float* map2Points[kEvalTargets];
};

// The current attributes the software evaluators put back after issuing
// evaluated values through the attribute entries.
struct EvalSavedAttributes {
    uint32_t colorTag;
    float color[4];
    float index;
    float texCoord[4];
    float normal[3];
};

// One Bernstein basis per direction, keyed by (t, order, kind).  kind 1:
// basis and derivative valid; 2: basis only.
struct EvalBasisCache {
    float uParam;
    float uBasis[kMaxEvalOrder];
    float uDeriv[kMaxEvalOrder];
    float vParam;
    float vBasis[kMaxEvalOrder];
    float vDeriv[kMaxEvalOrder];
    int32_t uOrder;
    int32_t vOrder;
    int32_t uKind;
    int32_t vKind;
};

struct EvaluatorWork {
    EvalSavedAttributes evalSavedAttributes;
    EvalBasisCache basisCache;
};
