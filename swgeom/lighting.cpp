// Lighting on the processor: the vertices the adapter cannot light itself
// (colour-index contexts on every path, feedback vertices, the raster
// position, evaluated colour-index vertices).  Everything that does not
// depend on the vertex comes from the lighting cache of the state code;
// the specular and spot powers come from the power tables.
#include "swgeom/swgeom.h"

#include "state/lighting.h"
#include "state/transform_validation.h"

#include <cmath>
#include <cstring>

namespace {

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float length3(const float* v) { return std::sqrt(dot3(v, v)); }

// v / |v|; a zero vector gives non-finite values (exceptions are masked).
void normalize3(float* v)
{
    const float r = 1.0f / length3(v);
    for (int k = 0; k < 3; ++k)
        v[k] *= r;
}

// out = m (upper 3 x 3, column-major) times v.
void transformNormal(float* out, const float* m, const float* v)
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2];
}

void eyeGeometry(GLContext* gc, SFVertex* v)
{
    TransformState& t = gc->transform;
    if (t.transformDirty & kDirtyInverse)
        _glValidateTransformState(gc, kDirtyInverse);
    storeEyePosition(gc, v);
    const Matrix& it = t.inverseModelview;
    if (it.nonIdentity)
        transformNormal(v->eyeNormal, it.elements, v->normalRef);
    else
        std::memcpy(v->eyeNormal, v->normalRef, sizeof v->eyeNormal);
    const uint32_t enables = gc->enable.clipEnables;
    if (enables & kClipNormalize) {
        normalize3(v->eyeNormal);
    } else if ((enables & kClipRescaleNormal) && it.nonIdentity) {
        // GL_RESCALE_NORMAL undoes a uniform scale of the modelview and
        // leaves the length the normal was given with: the factor is the
        // inverse length of the third row of the inverse modelview, which
        // is the third column of the inverse-transpose held here.
        const float* e = it.elements;
        const float f = 1.0f / std::sqrt(e[8] * e[8] + e[9] * e[9] + e[10] * e[10]);
        for (float& c : v->eyeNormal)
            c *= f;
    }
}

// The colour sums of one face.
struct FaceSums {
    float primary[3];
    float secondary[3];
};

// The two faces' materials and products of one light, as one view.
struct FaceTerms {
    const float* ambient;
    const float* diffuse;
    const float* specular;
    const ExpTable* shininess;
};

FaceTerms frontTerms(const LightRecord& r, const MaterialState& m)
{
    return {r.ambientProductFront, r.diffuseProductFront, r.specularProductFront, &m.shininessTable};
}

FaceTerms backTerms(const LightRecord& r, const MaterialState& m)
{
    return {r.ambientProductBack, r.diffuseProductBack, r.specularProductBack, &m.shininessTable};
}

// One light's contribution to one face.  nd and hn are n . VP and n . H
// with the face's own normal; lit tells whether the diffuse and specular
// terms apply (n . VP > 0 in front, <= 0 behind).
void addLight(FaceSums& s, const FaceTerms& t, float factor, float nd, float hn, bool lit, bool specularLit,
              bool separate)
{
    float a[3] = {t.ambient[0], t.ambient[1], t.ambient[2]};
    if (lit) {
        for (int k = 0; k < 3; ++k)
            a[k] += nd * t.diffuse[k];
        const float sp = expTableValue(t.shininess, hn);
        if (specularLit && sp > 0.0f) {
            if (separate)
                for (int k = 0; k < 3; ++k)
                    s.secondary[k] += sp * factor * t.specular[k];
            else
                for (int k = 0; k < 3; ++k)
                    a[k] += sp * t.specular[k];
        }
    }
    for (int k = 0; k < 3; ++k)
        s.primary[k] += a[k] * factor;
}

// The direction VP towards light r from the vertex and the light's factor
// (attenuation times spot); 0 when the light does not reach the vertex.
float lightDirection(const LightRecord& r, const float* eye, float* vp)
{
    float attenuation = 1.0f;
    if (r.eyePosition[3] == 0.0f) {
        std::memcpy(vp, r.lightDirection, 3 * sizeof(float));
    } else {
        float point[3] = {eye[0], eye[1], eye[2]};
        if (eye[3] != 1.0f && eye[3] != 0.0f)
            for (float& c : point)
                c /= eye[3];
        for (int k = 0; k < 3; ++k)
            vp[k] = r.eyePosition[k] / r.eyePosition[3] - point[k];
        const float d = length3(vp);
        for (int k = 0; k < 3; ++k)
            vp[k] /= d;
        attenuation = r.attenuation != 0.0f
                          ? r.attenuation
                          : 1.0f / ((r.quadraticAttenuation * d + r.linearAttenuation) * d + r.constantAttenuation);
    }
    if (r.notSpot)
        return attenuation;
    float c = -dot3(r.spotDirectionUnit, vp);
    if (c < 0.0f)
        c = 0.0f;
    const float spot = c < r.spotCosCutoff ? 0.0f : expTableValue(&r.spotTable, c);
    return attenuation * spot;
}

// A channel of a lit colour as a byte: clamped on its bit pattern, times
// 255, rounded to nearest even; the same conversion as the colour words.
uint32_t colorWord(const float* c, uint32_t alpha) { return PackColorARGB(c[0], c[1], c[2], 0.0f) | alpha << 24; }

template <bool TwoSided, bool Separate>
void lightRgba(GLContext* gc, SFVertex* v)
{
    const LightingCache& cache = gc->lightingCache;
    const LightState& l = gc->light;
    FaceSums front{{cache.sceneColorFront[0], cache.sceneColorFront[1], cache.sceneColorFront[2]}, {}};
    FaceSums back{{cache.sceneColorBack[0], cache.sceneColorBack[1], cache.sceneColorBack[2]}, {}};
    const float* eye = v->eyePos;
    const float* n = v->eyeNormal;
    float toEye[3] = {0.0f, 0.0f, 1.0f};
    const bool localViewer = l.lightModelLocalViewer != 0;
    if (localViewer) {
        const float r = 1.0f / length3(eye);
        for (int k = 0; k < 3; ++k)
            toEye[k] = -eye[k] * r;
    }
    for (const LightRecord* r = cache.enabledLights; r; r = r->next) {
        float vp[3];
        const float factor = lightDirection(*r, eye, vp);
        if (factor == 0.0f)
            continue;
        float h[3] = {vp[0] + toEye[0], vp[1] + toEye[1], vp[2] + toEye[2]};
        normalize3(h);
        const float nd = dot3(vp, n);
        const float hn = dot3(h, n);
        addLight(front, frontTerms(*r, l.materials[0]), factor, nd, hn, nd > 0.0f, true, Separate);
        if constexpr (TwoSided)
            addLight(back, backTerms(*r, l.materials[1]), factor, -nd, -hn, nd <= 0.0f, nd < 0.0f, Separate);
    }
    v->frontColor = colorWord(front.primary, uint32_t(cache.diffuseAlphaFront));
    if constexpr (Separate)
        v->frontSecondaryColor = colorWord(front.secondary, 0);
    if constexpr (TwoSided) {
        v->backColor = colorWord(back.primary, uint32_t(cache.diffuseAlphaBack));
        if constexpr (Separate)
            v->backSecondaryColor = colorWord(back.secondary, 0);
    }
}

void lightIndexOneFace(GLContext* gc, SFVertex* v) { v->frontColor = LightIndexFace(gc, v, 1); }

void lightIndexTwoFaces(GLContext* gc, SFVertex* v)
{
    v->frontColor = LightIndexFace(gc, v, 1);
    v->backColor = LightIndexFace(gc, v, 0);
}

using LightCaseProc = void (*)(GLContext*, SFVertex*);

// By lightingCase: 1 two-sided, 2 separate specular, 4 colour index (which
// has no separate specular colour).
constexpr LightCaseProc kLightCases[8] = {
    lightRgba<false, false>, lightRgba<true, false>, lightRgba<false, true>, lightRgba<true, true>,
    lightIndexOneFace,       lightIndexTwoFaces,     lightIndexOneFace,      lightIndexTwoFaces,
};

}  // namespace

float Dot3Clamped(const float* a, const float* b)
{
    const float d = a[2] * b[2] + a[1] * b[1] + a[0] * b[0];
    return d < 0.0f ? 0.0f : d;
}

void HomogeneousDirection(float* out, const float* p, const float* q)
{
    const bool pFinite = p[3] != 0.0f, qFinite = q[3] != 0.0f;
    for (int k = 0; k < 3; ++k) {
        if (pFinite && qFinite)
            out[k] = q[k] / q[3] - p[k] / p[3];
        else if (pFinite)
            out[k] = q[k];
        else if (qFinite)
            out[k] = -p[k];
        else
            out[k] = q[k] - p[k];
    }
}

uint32_t LightIndexFace(GLContext* gc, SFVertex* v, uint8_t front)
{
    const LightState& l = gc->light;
    const MaterialState& m = l.materials[front ? 0 : 1];
    float n[3];
    for (int k = 0; k < 3; ++k)
        n[k] = front ? v->eyeNormal[k] : -v->eyeNormal[k];
    float toEye[3] = {0.0f, 0.0f, 1.0f};
    if (l.lightModelLocalViewer) {
        constexpr float kEyePoint[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        HomogeneousDirection(toEye, v->eyePos, kEyePoint);
        normalize3(toEye);
    }
    float diffuseSum = 0.0f, specularSum = 0.0f;
    for (const LightRecord* r = gc->lightingCache.enabledLights; r; r = r->next) {
        float dir[3];
        HomogeneousDirection(dir, v->eyePos, r->eyePosition);
        const float d = length3(dir);
        for (float& c : dir)
            c /= d;
        float factor = 1.0f;
        if (r->eyePosition[3] != 0.0f)
            factor = r->linearAttenuation != 0.0f || r->quadraticAttenuation != 0.0f
                         ? 1.0f / (r->constantAttenuation + r->linearAttenuation * d + r->quadraticAttenuation * d * d)
                         : r->attenuation;
        if (!r->notSpot) {
            const float away[3] = {-dir[0], -dir[1], -dir[2]};
            const float c = Dot3Clamped(away, r->spotDirectionUnit);
            if (c < r->spotCosCutoff)
                continue;
            factor *= expTableValue(&r->spotTable, c);
        }
        if (factor == 0.0f)
            continue;
        const float diffuse = Dot3Clamped(n, dir);
        if (diffuse == 0.0f)
            continue;
        float h[3] = {dir[0] + toEye[0], dir[1] + toEye[1], dir[2] + toEye[2]};
        normalize3(h);
        const float specular = expTableValue(&m.shininessTable, Dot3Clamped(n, h));
        specularSum += specular * r->specularLuminance * factor;
        diffuseSum += diffuse * r->diffuseLuminance * factor;
    }
    const float a = m.colorIndexAmbient, d = m.colorIndexDiffuse, s = m.colorIndexSpecular;
    const float sClamped = specularSum < 1.0f ? specularSum : 1.0f;
    float index = a + diffuseSum * (1.0f - sClamped) * (d - a) + sClamped * (s - a);
    if (index > s)
        index = s;
    return roundedIndex16(index * gc->strings.indexScale);
}

void _glLightVertex(GLContext* gc, SFVertex* v)
{
    if (gc->enable.lightEnables & kLightColorMaterial)
        _glChangeMaterialColor(gc);
    if (gc->light.lightingChanged)
        _glValidateLightState(gc);
    eyeGeometry(gc, v);
    kLightCases[gc->lightingCache.lightingCase & 7](gc, v);
}
