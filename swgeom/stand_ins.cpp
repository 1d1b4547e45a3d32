// What the software geometry calls of subsystems not built yet: texture
// generation and the texture matrix on one vertex record, the fog value of
// a vertex and the occlusion streams of the visibility mode.  Weak, so that
// the real definitions win wherever both are linked.
#include "swgeom/swgeom.h"

#include "proc_registry.h"
#include "stand_in.h"
#include "immediate/neighbours.h"

#include <cmath>
#include <cstring>

namespace {

// Unit's texture matrix applied in place, when it is not the identity.
void applyTextureMatrix(GLContext* gc, SFVertex* v, int unit)
{
    const Matrix& tm = *gc->transform.textureStacks[unit].top;
    if (!tm.nonIdentity)
        return;
    float* tc = v->texCoords[unit];
    float out[4];
    transformPoint(out, tm.elements, tc[0], tc[1], tc[2], tc[3]);
    std::memcpy(tc, out, sizeof out);
}

}  // namespace

KX_STAND_IN(state) [[gnu::weak]] void _glCalcObjectLinear(GLContext* gc, SFVertex* v, int unit)
{
    applyTextureMatrix(gc, v, unit);
}

KX_STAND_IN(state) [[gnu::weak]] void _glCalcEyeLinear(GLContext* gc, SFVertex* v, int unit)
{
    applyTextureMatrix(gc, v, unit);
}

KX_STAND_IN(state) [[gnu::weak]] void _glCalcSphereMap(GLContext* gc, SFVertex* v, int unit)
{
    applyTextureMatrix(gc, v, unit);
}

KX_STAND_IN(state) [[gnu::weak]] void _glCalcMixedTexture(GLContext* gc, SFVertex* v, int unit)
{
    applyTextureMatrix(gc, v, unit);
}

KX_STAND_IN(state) [[gnu::weak]] void _glCalcTexture(GLContext* gc, SFVertex* v, int unit)
{
    applyTextureMatrix(gc, v, unit);
}

KX_STAND_IN(state) [[gnu::weak]] void _glFogVertex(GLContext*, SFVertex* v) { v->fogFactor = 1.0f; }

KX_STAND_IN(state) [[gnu::weak]] void _glStartOcclusionStream(GLContext*) {}

// Unlit: the current index, scaled and rounded, on both faces.
KX_STAND_IN(swgeom) [[gnu::weak]] void _glLightVertex(GLContext* gc, SFVertex* v)
{
    kxStandInRan("_glLightVertex");
    long scaled = std::lrint(double(gc->current.index) * gc->strings.indexScale);
    v->frontColor = v->backColor = uint32_t(scaled) & 0xFFFF;
}
