// What the software geometry offers the rest of the driver and its own
// files: the select/feedback vertex step and clipper, the selection and
// feedback hooks, the raster vertex, processor lighting and the evaluator
// helpers the display lists use.
#pragma once

#include "context.h"
#include "pixel/pixel_maps.h"
#include "proc_functions.h"

#include <bit>
#include <cstdint>

// The per-vertex step of the select and feedback tables: clip coordinates
// into clipOut, clip codes, primitive assembly.  1 when the codes are 0.
uint8_t Transform_XYZW(GLContext* gc, float* clipOut, float x, float y, float z, float w);
void _glFeedbackVertex(GLContext* gc, SFVertex* v);
// Ends the primitive the software tables assembled (End of those tables).
void _glSFFinishPrimitive(GLContext* gc);

// User-plane clip codes of the planes in mask: of a vertex record, whose
// eye position is stored, and of a loose object-space point.
uint32_t _glComputeUserClipCodes(GLContext* gc, SFVertex* v, uint32_t mask);
uint32_t _glComputeUserClipCode(GLContext* gc, uint32_t mask, float x, float y, float z, float w);

// The clipper.
void _glSFProcessClipLine(GLContext* gc, SFVertex* a, SFVertex* b);
void _glSFProcessClipTriangle(GLContext* gc, SFVertex* a, SFVertex* b, SFVertex* c);
void sfProcessClippedLine(GLContext* gc, SFVertex* a, SFVertex* b);
void sfProcessClippedTriangle(GLContext* gc, SFVertex* a, SFVertex* b, SFVertex* c);
void FeedbackCullTriangle(GLContext* gc, SFVertex* v);
void _glGenericPickParameterClipProcs(GLContext* gc);
// index = base + 7 fog + 14 texture; base 0 carries clip coordinates only.
extern const ParameterClipProc parameterClipProcTable[28];
void Clip(GLContext* gc, SFVertex* dst, const SFVertex* p, const SFVertex* q, float t);

// Selection.
void _glSelectPoint(GLContext* gc, int n, SFVertex* v, GLenum mode);
void _glSelectLine(GLContext* gc, int n, SFVertex* v, GLenum mode);
void _glSelectTriangle(GLContext* gc, int n, SFVertex* v, GLenum mode);
void _glSelectHit(GLContext* gc, float z);
// The scaled depth of a hit record.
uint32_t selectDepthWord(float z);

// Feedback.
void _glFeedbackPoint(GLContext* gc, int n, SFVertex* v, GLenum mode);
void _glFeedbackLine(GLContext* gc, int n, SFVertex* v, GLenum mode);
void _glFeedbackTriangle(GLContext* gc, int n, SFVertex* v, GLenum mode);
void _glFeedbackBitmap(GLContext* gc, SFVertex* v);
void _glFeedbackDrawPixels(GLContext* gc, SFVertex* v);
void _glFeedbackCopyPixels(GLContext* gc, SFVertex* v);
void FeedbackWriteFloat(GLContext* gc, float value);
void FeedbackWriteVertex(GLContext* gc, const SFVertex* v);

// Raster position.
void _glValidateVertex(GLContext* gc, SFVertex* v);

// Processor lighting: the colour words of v from its object position and
// the normal it refers to; the eye position and eye normal on the way.
void _glLightVertex(GLContext* gc, SFVertex* v);
// The lit index of one face (front 1, back 0) of a lit vertex record, as
// the adapter's 16-bit index word.
uint32_t LightIndexFace(GLContext* gc, SFVertex* v, uint8_t front);
// a . b summed z, y, x; a negative result is 0 (NaN passes).
float Dot3Clamped(const float* a, const float* b);
// The 3-vector from homogeneous point p to q; a point at infinity (w 0)
// counts by its direction.
void HomogeneousDirection(float* out, const float* p, const float* q);
// A power table at x: 0 below its threshold, else x^exponent from its
// segments (or from pow() for a table that asks for it).
float expTableValue(const ExpTable* t, float x);

// Texture generation and fog of the state code, on one vertex record.
void _glCalcObjectLinear(GLContext* gc, SFVertex* v, int unit);
void _glCalcEyeLinear(GLContext* gc, SFVertex* v, int unit);
void _glCalcSphereMap(GLContext* gc, SFVertex* v, int unit);
void _glCalcMixedTexture(GLContext* gc, SFVertex* v, int unit);
void _glFogVertex(GLContext* gc, SFVertex* v);
void _glStartOcclusionStream(GLContext* gc);


// The context's visibility render mode, in which the name stack also runs.
inline constexpr GLenum kVisibilityRenderMode = 103110;

inline uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

// Nearest integer, ties to even, of v as the hot paths form it: adding
// 1.25 * 2^23 in single precision leaves it in the low bits of the sum's
// pattern, exact within +-2^21.
inline uint32_t roundedLowBits(float v) { return bitsOf(v + 10485760.0f); }
inline uint32_t roundedIndex16(float v) { return roundedLowBits(v) & 0xFFFF; }

// matrix (column-major) times (x, y, z, w), in single precision in the
// order m0 x + m4 y + m8 z + m12 w.
inline void transformPoint(float* out, const float* m, float x, float y, float z, float w)
{
    for (int r = 0; r < 4; ++r)
        out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r] * w;
}

// The eye position of v from its object position: a copy for an identity
// modelview.
void storeEyePosition(GLContext* gc, SFVertex* v);
// The unit's texture coordinates of v from the current ones and the unit's
// generation enables and modes, then its texture matrix.
void generateTexCoords(GLContext* gc, SFVertex* v, int unit);
