// Texture coordinates generated on the processor, for the select and
// feedback paths and the raster position: one vertex, one unit.  The
// caller fills texCoords with the vertex's incoming coordinates of the
// unit; the routines replace the generated ones and apply the unit's
// texture matrix.
#pragma once

#include "context.h"

// What the routines read and write of a software vertex.
struct TexGenPoint {
    const float* objectCoords;  // x, y, z, w in object space
    const float* eyeCoords;     // x, y, z, w in eye space
    const float* normalRef;     // the three components of the vertex's normal
    float* texCoords;           // s, t, r, q of the unit
};

// S and T enabled alone, both in the one mode.
void _glCalcObjectLinear(GLContext* gc, const TexGenPoint& v, int unit);
void _glCalcEyeLinear(GLContext* gc, const TexGenPoint& v, int unit);
void _glCalcSphereMap(GLContext* gc, const TexGenPoint& v, int unit);
// Any other non-empty set of enabled coordinates or modes.
void _glCalcMixedTexture(GLContext* gc, const TexGenPoint& v, int unit);
// The texture matrix alone (pixel and bitmap feedback records).
void _glCalcTexture(GLContext* gc, const TexGenPoint& v, int unit);

// The same on a vertex of the select and feedback paths: its object and
// eye position, its normal and its coordinates of the unit.
void _glCalcObjectLinear(GLContext* gc, SFVertex* v, int unit);
void _glCalcEyeLinear(GLContext* gc, SFVertex* v, int unit);
void _glCalcSphereMap(GLContext* gc, SFVertex* v, int unit);
void _glCalcMixedTexture(GLContext* gc, SFVertex* v, int unit);
void _glCalcTexture(GLContext* gc, SFVertex* v, int unit);
