// The clipper of the select and feedback path: lines by moving their end
// points, triangles by cutting a vertex list plane by plane (user planes in
// eye space first, then the view volume in clip space) and handing on a fan.
// Feedback triangles then go through orientation, culling and polygon mode.
#include "swgeom/swgeom.h"

#include "state/transform_validation.h"

#include <array>
#include <cstring>
#include <utility>

namespace {

// The 16-bit fixed-point factor of t, formed once per new vertex.
int32_t colorFactor(float t) { return int32_t(roundedLowBits(t * 65535.0f) & 0xFFFF); }

// Four packed bytes, each q + floor((p - q) f / 65536).
uint32_t lerpBytes(uint32_t p, uint32_t q, int32_t f)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int32_t pb = int32_t((p >> shift) & 0xFF), qb = int32_t((q >> shift) & 0xFF);
        int32_t b = qb + (((pb - qb) * f) >> 16);
        out |= (uint32_t(b) & 0xFF) << shift;
    }
    return out;
}

// A colour-index word: only its low 16 bits carry the index, so the
// difference is taken with 32-bit wrap-around.
uint32_t lerpIndex(uint32_t p, uint32_t q, int32_t f)
{
    int64_t d = int32_t(p - q);
    return q + uint32_t(uint64_t((d * f) >> 16));
}

float lerp(float p, float q, float t) { return q + t * (p - q); }

// What an interpolator carries besides the clip coordinates.
enum ColorSet { kNoColor, kIndexFront, kIndexTwoSided, kRgbaFront, kRgbaTwoSided, kRgbaSecondary, kRgbaSecondaryTwoSided };

template <int Colors, bool Fog, bool Texture>
void parameterClip(GLContext* gc, SFVertex* dst, const SFVertex* p, const SFVertex* q, float t)
{
    for (int k = 0; k < 4; ++k)
        dst->clipPos[k] = lerp(p->clipPos[k], q->clipPos[k], t);
    float w = dst->clipPos[3];
    dst->invW = w == 0.0f ? 1.0e25f : 1.0f / w;
    if constexpr (Colors != kNoColor) {
        int32_t f = colorFactor(t);
        constexpr bool index = Colors == kIndexFront || Colors == kIndexTwoSided;
        auto mix = [f](uint32_t a, uint32_t b) { return index ? lerpIndex(a, b, f) : lerpBytes(a, b, f); };
        dst->frontColor = mix(p->frontColor, q->frontColor);
        if constexpr (Colors == kIndexTwoSided || Colors == kRgbaTwoSided || Colors == kRgbaSecondaryTwoSided)
            dst->backColor = mix(p->backColor, q->backColor);
        if constexpr (Colors == kRgbaSecondary || Colors == kRgbaSecondaryTwoSided)
            dst->frontSecondaryColor = mix(p->frontSecondaryColor, q->frontSecondaryColor);
        if constexpr (Colors == kRgbaSecondaryTwoSided)
            dst->backSecondaryColor = mix(p->backSecondaryColor, q->backSecondaryColor);
    }
    if constexpr (Fog) {
        dst->eyePos[2] = lerp(p->eyePos[2], q->eyePos[2], t);
        _glFogVertex(gc, dst);
    }
    if constexpr (Texture) {
        for (int u = 0; u < 2; ++u)
            for (int k = 0; k < 4; ++k)
                dst->texCoords[u][k] = lerp(p->texCoords[u][k], q->texCoords[u][k], t);
    }
}

template <size_t... I>
constexpr std::array<ParameterClipProc, 28> buildParameterClipProcs(std::index_sequence<I...>)
{
    return {{&parameterClip<int(I % 7), (I / 7) % 2 == 1, I / 14 == 1>...}};
}

constexpr std::array<ParameterClipProc, 28> kParameterClipProcs = buildParameterClipProcs(std::make_index_sequence<28>());

// A vertex the clipper makes starts as a copy of the nearer of the two it
// lies between, so that what the interpolator does not carry (colours of
// flat shading, texture coordinates and fog without texturing or fog) holds
// a defined value; then the interpolator writes what it carries.
void makeVertex(GLContext* gc, ParameterClipProc interp, SFVertex* dst, const SFVertex* p, const SFVertex* q, float t)
{
    SFVertex made = t <= 0.5f ? *q : *p;
    interp(gc, &made, p, q, t);
    made.lineReset = 0;
    *dst = made;
}

float planeDistance(const float* plane, const float* v)
{
    return plane[0] * v[0] + plane[1] * v[1] + plane[2] * v[2] + plane[3] * v[3];
}

void lerpEye(float* out, const float* from, const float* to, float t)
{
    for (int k = 0; k < 4; ++k)
        out[k] = from[k] + t * (to[k] - from[k]);
}

ParameterClipProc lineInterpolator(GLContext* gc)
{
    if (gc->header.renderMode != GL_FEEDBACK)
        return Clip;
    _glGenericPickParameterClipProcs(gc);
    return gc->header.parameterClipProcs[0];
}

ParameterClipProc triangleInterpolator(GLContext* gc)
{
    if (gc->header.renderMode != GL_FEEDBACK)
        return Clip;
    _glGenericPickParameterClipProcs(gc);
    return gc->header.parameterClipProcs[1];
}

// One plane of a line: bit, the plane's equation and whether it is read
// against the eye or the clip coordinates.
struct ClipPlane {
    uint32_t bit;
    const float* equation;
    bool user;
};

template <class Visit>
void forEachPlane(GLContext* gc, uint32_t codes, Visit visit)
{
    for (int i = 0; codes >= (0x40u << i) && i < 6; ++i)
        if (codes & (0x40u << i))
            visit(ClipPlane{0x40u << i, gc->transform.clipPlanes[i], true});
    uint32_t frustum = codes & kClipCodeFrustum;
    for (int i = 0; frustum >= (1u << i) && i < 6; ++i)
        if (frustum & (1u << i))
            visit(ClipPlane{1u << i, frustumClipPlanes[i], false});
}

const float* planeInput(const SFVertex* v, const ClipPlane& plane) { return plane.user ? v->eyePos : v->clipPos; }

// The line clipper's replacement of the outside end point out by the point
// at t from the inside end point in toward it: clip codes 0, and for a user
// plane the eye coordinates there, which later user planes read.
SFVertex* replaceEnd(GLContext* gc, ParameterClipProc interp, SFVertex* store, const SFVertex* out,
                     const SFVertex* in, float t, bool user)
{
    float eye[4];
    lerpEye(eye, in->eyePos, out->eyePos, t);
    makeVertex(gc, interp, store, out, in, t);
    store->clipCodes = 0;
    if (user)
        std::memcpy(store->eyePos, eye, sizeof eye);
    return store;
}

// Whether the triangle faces front, from the orientation of its normalised
// device coordinates; equal cross terms count as counter-clockwise, an
// unordered comparison (a NaN) as clockwise.
bool frontFacing(const GLContext* gc, const SFVertex* v)
{
    float x[3], y[3];
    for (int k = 0; k < 3; ++k) {
        x[k] = v[k].clipPos[0] * v[k].invW;
        y[k] = v[k].clipPos[1] * v[k].invW;
    }
    float A = (x[0] - x[2]) * (y[1] - y[2]);
    float B = (x[1] - x[2]) * (y[0] - y[2]);
    bool front = gc->raster.frontFace == GL_CCW;
    if (!(B <= A))  // B > A, or unordered
        front = !front;
    return front;
}

// Whether GL_CULL_FACE discards a triangle of this facing: feedback writes
// nothing for it and selection records no hit, as the GL culls before it
// selects.
bool culled(const GLContext* gc, bool front)
{
    if (!(gc->enable.rasterEnables & kRasterCullFace))
        return false;
    GLenum cull = gc->raster.cullFaceMode;
    return cull == GL_FRONT_AND_BACK || (cull == GL_FRONT && front) || (cull == GL_BACK && !front);
}

}  // namespace

const ParameterClipProc parameterClipProcTable[28] = {
    kParameterClipProcs[0],  kParameterClipProcs[1],  kParameterClipProcs[2],  kParameterClipProcs[3],
    kParameterClipProcs[4],  kParameterClipProcs[5],  kParameterClipProcs[6],  kParameterClipProcs[7],
    kParameterClipProcs[8],  kParameterClipProcs[9],  kParameterClipProcs[10], kParameterClipProcs[11],
    kParameterClipProcs[12], kParameterClipProcs[13], kParameterClipProcs[14], kParameterClipProcs[15],
    kParameterClipProcs[16], kParameterClipProcs[17], kParameterClipProcs[18], kParameterClipProcs[19],
    kParameterClipProcs[20], kParameterClipProcs[21], kParameterClipProcs[22], kParameterClipProcs[23],
    kParameterClipProcs[24], kParameterClipProcs[25], kParameterClipProcs[26], kParameterClipProcs[27],
};

void Clip(GLContext* gc, SFVertex* dst, const SFVertex* p, const SFVertex* q, float t)
{
    parameterClip<kNoColor, false, false>(gc, dst, p, q, t);
}

void _glGenericPickParameterClipProcs(GLContext* gc)
{
    // The feedback types that return colours or texture coordinates return
    // them interpolated for the vertices the clipper makes, whatever the
    // shading and the texture enables.
    const GLenum type = gc->feedback.feedbackType;
    const bool texturesFed = type == GL_3D_COLOR_TEXTURE || type == GL_4D_COLOR_TEXTURE;
    const bool colorsFed = texturesFed || type == GL_3D_COLOR;
    bool twoSided = (gc->enable.lightEnables & kLightLighting) && gc->light.lightModelTwoSide;
    int lineBase = 0, triangleBase = 0;
    if (gc->light.shadeModel != GL_FLAT || colorsFed) {
        int base = gc->visual.rgbaMode ? 3 : 1;
        lineBase = base;
        triangleBase = base + (twoSided ? 1 : 0);
    }
    int extra = ((gc->enable.rasterEnables & kRasterFog) ? 7 : 0) + (gc->enable.textureEnables || texturesFed ? 14 : 0);
    gc->header.parameterClipProcs[0] = parameterClipProcTable[lineBase + extra];
    gc->header.parameterClipProcs[1] = parameterClipProcTable[triangleBase + extra];
}

void sfProcessClippedLine(GLContext* gc, SFVertex* a, SFVertex* b)
{
    SFVertex pair[2] = {*a, *b};
    GLenum mode = GLenum(gc->beginEnd.beginMode);
    if (gc->header.renderMode == GL_SELECT)
        _glSelectLine(gc, 2, pair, mode);
    else
        _glFeedbackLine(gc, 2, pair, mode);
    a->lineReset = b->lineReset = 0;
}

void sfProcessClippedTriangle(GLContext* gc, SFVertex* a, SFVertex* b, SFVertex* c)
{
    SFVertex tri[3] = {*a, *b, *c};
    // Selection works the facing out only when culling is on.
    if (gc->header.renderMode != GL_SELECT)
        FeedbackCullTriangle(gc, tri);
    else if (!(gc->enable.rasterEnables & kRasterCullFace) || !culled(gc, frontFacing(gc, tri)))
        _glSelectTriangle(gc, 3, tri, GLenum(gc->beginEnd.beginMode));
    a->lineReset = b->lineReset = c->lineReset = 0;
}

void _glSFProcessClipLine(GLContext* gc, SFVertex* a, SFVertex* b)
{
    if (a->clipCodes & b->clipCodes)
        return;
    uint32_t codes = a->clipCodes | b->clipCodes;
    if (codes == 0) {
        sfProcessClippedLine(gc, a, b);
        return;
    }
    ParameterClipProc interp = lineInterpolator(gc);
    bool visible = true;
    SFVertex replacedA, replacedB;
    forEachPlane(gc, codes, [&](const ClipPlane& plane) {
        float da = planeDistance(plane.equation, planeInput(a, plane));
        float db = planeDistance(plane.equation, planeInput(b, plane));
        // A NaN distance counts as inside here and never clears a bit.
        bool aOut = da < 0, bOut = db < 0;
        if (!aOut && da == da)
            a->clipCodes &= ~plane.bit;
        if (!bOut && db == db)
            b->clipCodes &= ~plane.bit;
        if (aOut && bOut)
            visible = false;
        else if (aOut)
            a = replaceEnd(gc, interp, &replacedA, a, b, db / (db - da), plane.user);
        else if (bOut)
            b = replaceEnd(gc, interp, &replacedB, b, a, da / (da - db), plane.user);
    });
    if (visible)
        sfProcessClippedLine(gc, a, b);
}

void _glSFProcessClipTriangle(GLContext* gc, SFVertex* a, SFVertex* b, SFVertex* c)
{
    if (a->clipCodes & b->clipCodes & c->clipCodes)
        return;
    uint32_t codes = a->clipCodes | b->clipCodes | c->clipCodes;
    if (codes == 0) {
        sfProcessClippedTriangle(gc, a, b, c);
        return;
    }
    ParameterClipProc interp = triangleInterpolator(gc);
    gc->clipScratch.clipScratchNext = gc->clipScratch.clipScratch;
    SFVertex* lists[2][16];
    SFVertex** in = lists[0];
    SFVertex** out = lists[1];
    in[0] = a, in[1] = b, in[2] = c;
    int n = 3;
    bool discarded = false;
    forEachPlane(gc, codes, [&](const ClipPlane& plane) {
        if (discarded)
            return;
        int m = 0, crossings = 0;
        SFVertex* prev = in[n - 1];
        float dPrev = planeDistance(plane.equation, planeInput(prev, plane));
        for (int i = 0; i < n && !discarded; ++i) {
            SFVertex* cur = in[i];
            float dCur = planeDistance(plane.equation, planeInput(cur, plane));
            // A NaN distance counts as outside here.
            if (dCur >= 0) {
                cur->clipCodes &= ~plane.bit;
                if (!(dPrev >= 0)) {
                    if (++crossings > 2) {
                        discarded = true;
                        break;
                    }
                    SFVertex* made = gc->clipScratch.clipScratchNext++;
                    float t = dCur / (dCur - dPrev);
                    makeVertex(gc, interp, made, prev, cur, t);
                    if (plane.user)
                        lerpEye(made->eyePos, cur->eyePos, prev->eyePos, t);
                    made->edge = prev->edge;
                    out[m++] = made;
                }
                out[m++] = cur;
            } else if (dPrev >= 0) {
                if (++crossings > 2) {
                    discarded = true;
                    break;
                }
                SFVertex* made = gc->clipScratch.clipScratchNext++;
                float t = dPrev / (dPrev - dCur);
                makeVertex(gc, interp, made, cur, prev, t);
                if (plane.user)
                    lerpEye(made->eyePos, prev->eyePos, cur->eyePos, t);
                made->edge = 1;  // the edge along the clip plane is a boundary edge
                out[m++] = made;
            }
            prev = cur;
            dPrev = dCur;
        }
        if (m < 3)
            discarded = true;
        std::swap(in, out);
        n = m;
    });
    if (discarded)
        return;
    // The fan's inner edges, from the first vertex to the middle ones, are
    // no boundary edges of the clipped polygon: each triangle but the first
    // leaves out the edge from its first vertex, each but the last the edge
    // back to it.
    const uint8_t firstEdge = in[0]->edge;
    for (int i = 1; i + 1 < n; ++i) {
        const uint8_t closingEdge = in[i + 1]->edge;
        in[0]->edge = i == 1 ? firstEdge : 0;
        if (i + 2 < n)
            in[i + 1]->edge = 0;
        sfProcessClippedTriangle(gc, in[0], in[i], in[i + 1]);
        in[i + 1]->edge = closingEdge;
    }
    in[0]->edge = firstEdge;
}

void FeedbackCullTriangle(GLContext* gc, SFVertex* v)
{
    const bool front = frontFacing(gc, v);
    if (culled(gc, front))
        return;
    GLenum mode = gc->raster.polygonMode[front ? 0 : 1];
    // The hooks work on this array of copies, so the back colours need no
    // restoring.  Only two-sided lighting lights the back face: with
    // one-sided lighting the front colour serves both faces and the back
    // words hold nothing of this vertex.
    if (!front && (gc->enable.lightEnables & kLightLighting) && gc->light.lightModelTwoSide)
        for (int k = 0; k < 3; ++k)
            v[k].frontColor = v[k].backColor;
    switch (mode) {
    case GL_POINT: _glFeedbackPoint(gc, 3, v, GL_TRIANGLES); break;
    case GL_LINE: _glFeedbackLine(gc, 3, v, GL_TRIANGLES); break;
    default: _glFeedbackTriangle(gc, 3, v, GL_TRIANGLES); break;
    }
}
