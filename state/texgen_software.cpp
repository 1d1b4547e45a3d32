/*
 * Computes texture coordinates for one vertex and one unit on the processor, in place in the
 * vertex's coordinate array. Each entry point overwrites the generated coordinates, leaves the
 * others as they came in, and then runs the unit's texture matrix over all four. Generation must
 * come first, because the matrix mixes the components. The vertex overloads only wrap pointers to
 * a software vertex and forward to the same routines.
 */
#include "state/texgen_software.h"

#include <cmath>

namespace {

float planeValue(const float* p, const float* x)
{
    // The products are added strictly left to right; another grouping could round differently.
    // Plane (1, 0, 0, 2) and point (3, 5, 7, 1) give 5.
    const float a = p[0] * x[0];
    const float b = p[1] * x[1];
    const float c = p[2] * x[2];
    const float d = p[3] * x[3];
    return ((a + b) + c) + d;
}

void applyTextureMatrix(GLContext* gc, float* tc, int unit)
{
    // The nonIdentity flag alone decides whether the multiplication is skipped, so it has to be
    // kept in step with the elements.
    const Matrix& m = *gc->transform.textureStacks[unit].top;
    if (!m.nonIdentity)
        return;
    const float* e = m.elements;
    // Elements are stored by column, so a translation in s sits in e[12] and is scaled by q. The
    // results wait in out because every row reads all four old coordinates.
    float out[4];
    for (int r = 0; r < 4; ++r)
        out[r] = ((e[r] * tc[0] + e[4 + r] * tc[1]) + e[8 + r] * tc[2]) + e[12 + r] * tc[3];
    for (int r = 0; r < 4; ++r)
        tc[r] = out[r];
}

// Sphere mapping of the vertex: the eye direction reflected about the
// normal.  At the eye origin there is no direction; the centre of the map
// (0.5, 0.5) stands for it.
void sphereMap(const TexGenPoint& v, float& s, float& t)
{
    const float* e = v.eyeCoords;
    const float lengthSquared = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
    if (lengthSquared == 0.0f) {
        s = t = 0.5f;
        return;
    }
    const float inverseLength = 1.0f / std::sqrt(lengthSquared);
    const float u[3] = {e[0] * inverseLength, e[1] * inverseLength, e[2] * inverseLength};
    // The normal is used as it is, so it must already have unit length for a true reflection.
    const float* n = v.normalRef;
    const float d = u[0] * n[0] + u[1] * n[1] + u[2] * n[2];
    const float r[3] = {u[0] - 2.0f * d * n[0], u[1] - 2.0f * d * n[1], u[2] - 2.0f * d * n[2]};
    // Eye (0, 0, -5) with normal (0.6, 0, 0.8) reflects to (0.96, 0, 0.28); z is 1.28, m2 2.56,
    // and the result is s 0.8, t 0.5.
    const float z = r[2] + 1.0f;
    const float m2 = r[0] * r[0] + r[1] * r[1] + z * z;
    // A reflection of exactly (0, 0, -1) leaves nothing to divide by, so it takes the centre as
    // well.
    if (m2 == 0.0f) {
        s = t = 0.5f;
        return;
    }
    const float inverseM = 1.0f / std::sqrt(m2);
    s = (r[0] * inverseM + 1.0f) * 0.5f;
    t = (r[1] * inverseM + 1.0f) * 0.5f;
}

const TexGenRecord* records(GLContext* gc, int unit) { return gc->texture.textureUnits[unit].texGen; }

}  // namespace

void _glCalcObjectLinear(GLContext* gc, const TexGenPoint& v, int unit)
{
    // The enable bits and modes are not looked at here; the caller has to choose the routine that
    // matches them.
    const TexGenRecord* g = records(gc, unit);
    v.texCoords[0] = planeValue(g[0].objectPlane, v.objectCoords);
    v.texCoords[1] = planeValue(g[1].objectPlane, v.objectCoords);
    applyTextureMatrix(gc, v.texCoords, unit);
}

void _glCalcEyeLinear(GLContext* gc, const TexGenPoint& v, int unit)
{
    const TexGenRecord* g = records(gc, unit);
    v.texCoords[0] = planeValue(g[0].eyePlane, v.eyeCoords);
    v.texCoords[1] = planeValue(g[1].eyePlane, v.eyeCoords);
    applyTextureMatrix(gc, v.texCoords, unit);
}

void _glCalcSphereMap(GLContext* gc, const TexGenPoint& v, int unit)
{
    sphereMap(v, v.texCoords[0], v.texCoords[1]);
    applyTextureMatrix(gc, v.texCoords, unit);
}

void _glCalcMixedTexture(GLContext* gc, const TexGenPoint& v, int unit)
{
    const TexGenRecord* g = records(gc, unit);
    // Each unit has four enable bits, s lowest: for unit 1, 0x30 shifts down to 3, which is s and
    // t.
    const uint32_t enabled = gc->enable.texGenEnables >> (4 * unit);
    float sphere[2];
    bool sphereDone = false;
    for (int c = 0; c < 4; ++c) {
        if (!(enabled & (1u << c)))
            continue;
        switch (g[c].mode) {
        case 1: v.texCoords[c] = planeValue(g[c].objectPlane, v.objectCoords); break;
        case 2: v.texCoords[c] = planeValue(g[c].eyePlane, v.eyeCoords); break;
        case 3:
            // Sphere mapping yields only s and t, so r and q in this mode keep their incoming
            // values. The pair is computed once and shared.
            if (c < 2) {
                if (!sphereDone)
                    sphereMap(v, sphere[0], sphere[1]);
                sphereDone = true;
                v.texCoords[c] = sphere[c];
            }
            break;
        default: break;
        }
    }
    applyTextureMatrix(gc, v.texCoords, unit);
}

void _glCalcTexture(GLContext* gc, const TexGenPoint& v, int unit) { applyTextureMatrix(gc, v.texCoords, unit); }

namespace {

// The point holds pointers into the vertex, so results land in the vertex itself and the point
// must not outlive it.
TexGenPoint pointOf(SFVertex* v, int unit) { return {v->objectPos, v->eyePos, v->normalRef, v->texCoords[unit]}; }

}  // namespace

void _glCalcObjectLinear(GLContext* gc, SFVertex* v, int unit) { _glCalcObjectLinear(gc, pointOf(v, unit), unit); }
void _glCalcEyeLinear(GLContext* gc, SFVertex* v, int unit) { _glCalcEyeLinear(gc, pointOf(v, unit), unit); }
void _glCalcSphereMap(GLContext* gc, SFVertex* v, int unit) { _glCalcSphereMap(gc, pointOf(v, unit), unit); }
void _glCalcMixedTexture(GLContext* gc, SFVertex* v, int unit) { _glCalcMixedTexture(gc, pointOf(v, unit), unit); }
void _glCalcTexture(GLContext* gc, SFVertex* v, int unit) { _glCalcTexture(gc, pointOf(v, unit), unit); }
