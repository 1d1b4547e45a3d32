// The vertex step of the select and feedback tables: every vertex goes to
// clip coordinates through the composite matrix, gets its clip codes, and
// lands in one of the context's four vertex slots, from which points,
// lines and triangles are handed on as they complete.  Feedback vertices
// also carry what a feedback record can hold: unit 0's texture
// coordinates and the colour or index.
#include "swgeom/swgeom.h"

#include "immediate/context_policy.h"
#include "swgeom/position_forms.h"

#include <cstring>

namespace {

SFVertex* slots(GLContext* gc) { return gc->sfVertices.sfVertices; }
uint32_t& slotCount(GLContext* gc) { return gc->sfVertices.sfVertexCount; }

// What Transform_XYZW knows of the incoming vertex before it is stored.
struct IncomingVertex {
    float object[4];
    float clip[4];
    uint32_t codes;
    bool userPlanes;
    float eye[4];
};

uint32_t frustumCodes(const float* c)
{
    float w = c[3];
    uint32_t codes = 0;
    codes |= c[0] < -w ? 0x01u : 0u;
    codes |= c[0] > w ? 0x02u : 0u;
    codes |= c[1] < -w ? 0x04u : 0u;
    codes |= c[1] > w ? 0x08u : 0u;
    codes |= c[2] < -w ? 0x10u : 0u;
    codes |= c[2] > w ? 0x20u : 0u;
    return codes;
}

uint32_t planeCodes(GLContext* gc, uint32_t mask, const float* eye)
{
    uint32_t codes = 0;
    for (int i = 0; mask >> i; ++i) {
        if (!(mask & (1u << i)))
            continue;
        const float* p = gc->transform.clipPlanes[i];
        float s = p[0] * eye[0] + p[1] * eye[1] + p[2] * eye[2] + p[3] * eye[3];
        if (s < 0)
            codes |= 0x40u << i;
    }
    return codes;
}

void feedbackColor(GLContext* gc, SFVertex* v)
{
    const CurrentState& cur = gc->current;
    if (gc->enable.lightEnables & kLightLighting) {
        _glLightVertex(gc, v);
        return;
    }
    if (gc->visual.colorIndexMode) {
        v->frontColor = roundedIndex16(cur.index * gc->strings.indexScale);
        return;
    }
    switch (cur.colorTag & colorKind) {
    case kColorKindRgb: v->frontColor = PackColorARGB(cur.color[0], cur.color[1], cur.color[2], 1.0f); break;
    case kColorKindRgba: v->frontColor = PackColorARGB(cur.color[0], cur.color[1], cur.color[2], cur.color[3]); break;
    case kColorKindPacked: v->frontColor = bitsOf(cur.color[0]); break;
    default: break;
    }
}

// Edge flags mark the boundary of separate triangles, quads and polygons
// only; every edge of a strip or fan is a boundary edge.
bool takesEdgeFlags(int mode) { return mode == GL_TRIANGLES || mode == GL_QUADS || mode == GL_POLYGON; }

// Stores the incoming vertex, complete, in slot k.
void storeVertex(GLContext* gc, int k, const IncomingVertex& in)
{
    SFVertex* v = &slots(gc)[k];
    v->edge = takesEdgeFlags(gc->beginEnd.beginMode) ? uint8_t(gc->current.edgeFlag != 0) : uint8_t(1);
    std::memcpy(v->clipPos, in.clip, sizeof v->clipPos);
    v->clipCodes = in.codes;
    v->invW = 1.0f / in.clip[3];
    v->lineReset = gc->sfVertices.lineResetPending;
    if (in.userPlanes)
        std::memcpy(v->eyePos, in.eye, sizeof v->eyePos);
    if (gc->header.renderMode != GL_FEEDBACK)
        return;
    std::memcpy(v->objectPos, in.object, sizeof v->objectPos);
    v->normalRef = gc->current.normal;
    generateTexCoords(gc, v, 0);
    feedbackColor(gc, v);
}

// What a feedback primitive changes in the slot records of one of its
// lines or triangles for as long as the clipper and the hooks work on it.
struct SlotLooks {
    uint8_t edge;
    uint32_t colors[4];
};

constexpr uint32_t SFVertex::*kColorWords[4] = {&SFVertex::frontColor, &SFVertex::backColor,
                                                &SFVertex::frontSecondaryColor, &SFVertex::backSecondaryColor};

bool flatFeedback(GLContext* gc) { return gc->header.renderMode == GL_FEEDBACK && gc->light.shadeModel == GL_FLAT; }

// The edges of a triangle (i, j, k) that can lie inside the quad or
// polygon it is a piece of.
constexpr unsigned kInnerFromI = 1, kInnerFromJ = 2, kInnerFromK = 4;

// Hands on the triangle of slots i, j, k.  Feedback sees it as a piece of
// its primitive: the edges in inner are no boundary edges, and under flat
// shading every vertex carries the colours of the primitive's provoking
// slot.
void triangle(GLContext* gc, int i, int j, int k, int provoking, unsigned inner = 0)
{
    SFVertex* s = slots(gc);
    if (gc->header.renderMode != GL_FEEDBACK) {
        _glSFProcessClipTriangle(gc, &s[i], &s[j], &s[k]);
        return;
    }
    const int at[3] = {i, j, k};
    const bool flat = flatFeedback(gc);
    SlotLooks kept[3];
    for (int e = 0; e < 3; ++e) {
        SFVertex& v = s[at[e]];
        kept[e].edge = v.edge;
        if (inner & (1u << e))
            v.edge = 0;
        for (int c = 0; c < 4; ++c) {
            kept[e].colors[c] = v.*kColorWords[c];
            if (flat)
                v.*kColorWords[c] = s[provoking].*kColorWords[c];
        }
    }
    _glSFProcessClipTriangle(gc, &s[i], &s[j], &s[k]);
    for (int e = 0; e < 3; ++e) {
        SFVertex& v = s[at[e]];
        v.edge = kept[e].edge;
        for (int c = 0; c < 4; ++c)
            v.*kColorWords[c] = kept[e].colors[c];
    }
}

// Hands on the line from a to b; b is the provoking vertex of every line,
// so under flat shading a takes its colours (a is always a record the
// primitive no longer needs, or a copy).
void clipLine(GLContext* gc, SFVertex* a, SFVertex* b)
{
    if (flatFeedback(gc))
        for (uint32_t SFVertex::*color : kColorWords)
            a->*color = b->*color;
    _glSFProcessClipLine(gc, a, b);
}

void line(GLContext* gc, int i, int j)
{
    SFVertex* s = slots(gc);
    clipLine(gc, &s[i], &s[j]);
}

// Each triangle is handed on one vertex late, when the next vertex shows
// that it is not the last: the closing edge of a polygon (from the newest
// vertex back to the first) is a boundary edge only in the last triangle,
// which End hands on.  The provoking vertex is the last of a triangle,
// quad or strip step and the first of a polygon.
void assembleTriangles(GLContext* gc, GLenum mode, const IncomingVertex& in)
{
    SFVertex* s = slots(gc);
    uint32_t& count = slotCount(gc);
    if (count == 3) {
        if (mode == GL_TRIANGLES) {
            s[0].lineReset = 1;
            triangle(gc, 0, 1, 2, 2);
            count = 0;
        } else if (mode == GL_TRIANGLE_FAN) {
            triangle(gc, 0, 1, 2, 2);
            s[1] = s[2];
            count = 2;
        } else if (mode == GL_POLYGON) {
            triangle(gc, 0, 1, 2, 0, kInnerFromK);
            // From now on the edge from the first vertex is a diagonal.
            s[0].edge = 0;
            s[1] = s[2];
            count = 2;
        }
    }
    storeVertex(gc, int(count), in);
    if (++count != 4)
        return;
    if (mode == GL_QUADS) {
        triangle(gc, 0, 1, 2, 3, kInnerFromK);
        triangle(gc, 0, 2, 3, 3, kInnerFromI);
        count = 0;
    } else {
        // A quad strip's quad is 0, 1, 3, 2: its diagonal runs from 1 to 2.
        const bool quad = mode == GL_QUAD_STRIP;
        triangle(gc, 0, 1, 2, quad ? 3 : 2, quad ? kInnerFromJ : 0);
        triangle(gc, 2, 1, 3, 3, quad ? kInnerFromI : 0);
        s[1] = s[3];
        s[0] = s[2];
        count = 2;
    }
}

void assemblePointsAndLines(GLContext* gc, GLenum mode, const IncomingVertex& in)
{
    SFVertex* s = slots(gc);
    uint32_t& count = slotCount(gc);
    if (mode == GL_LINE_LOOP && count == 0) {
        storeVertex(gc, 2, in);
        s[0] = s[2];
        count = 1;
        return;
    }
    if (count == 2) {
        if (mode == GL_LINES) {
            line(gc, 0, 1);
            count = 0;
        } else {
            // Taken before the clipper clears bits of slot 1.
            SFVertex next = s[1];
            line(gc, 0, 1);
            s[0] = next;
            count = 1;
        }
    }
    storeVertex(gc, int(count), in);
    ++count;
    if (mode != GL_POINTS)
        return;
    if (s[0].clipCodes == 0) {
        if (gc->header.renderMode == GL_SELECT)
            _glSelectPoint(gc, 1, &s[0], GL_POINTS);
        else
            _glFeedbackPoint(gc, 1, &s[0], GL_POINTS);
    }
    count = 0;
}

}  // namespace

void storeEyePosition(GLContext* gc, SFVertex* v)
{
    const Matrix& mv = *gc->transform.modelviewStack.top;
    const float* o = v->objectPos;
    if (mv.nonIdentity)
        transformPoint(v->eyePos, mv.elements, o[0], o[1], o[2], o[3]);
    else
        std::memcpy(v->eyePos, o, sizeof v->eyePos);
}

void generateTexCoords(GLContext* gc, SFVertex* v, int unit)
{
    const float* cur = gc->current.texCoord[unit];
    float* tc = v->texCoords[unit];
    uint32_t gen = (gc->enable.texGenEnables >> (4 * unit)) & 0xF;
    if (gen == 0) {
        const Matrix& tm = *gc->transform.textureStacks[unit].top;
        if (tm.nonIdentity)
            transformPoint(tc, tm.elements, cur[0], cur[1], cur[2], cur[3]);
        else
            std::memcpy(tc, cur, 4 * sizeof(float));
        return;
    }
    std::memcpy(tc, cur, 4 * sizeof(float));
    const TexGenRecord* g = gc->texture.textureUnits[unit].texGen;
    if (gen == 3 && g[0].mode == g[1].mode) {
        switch (g[0].mode) {
        case 1: _glCalcObjectLinear(gc, v, unit); return;
        case 2: storeEyePosition(gc, v); _glCalcEyeLinear(gc, v, unit); return;
        case 3: storeEyePosition(gc, v); _glCalcSphereMap(gc, v, unit); return;
        default: break;
        }
    }
    storeEyePosition(gc, v);
    _glCalcMixedTexture(gc, v, unit);
}

uint32_t _glComputeUserClipCodes(GLContext* gc, SFVertex* v, uint32_t mask)
{
    storeEyePosition(gc, v);
    return planeCodes(gc, mask, v->eyePos);
}

uint32_t _glComputeUserClipCode(GLContext* gc, uint32_t mask, float x, float y, float z, float w)
{
    SFVertex v;
    v.objectPos[0] = x, v.objectPos[1] = y, v.objectPos[2] = z, v.objectPos[3] = w;
    return _glComputeUserClipCodes(gc, &v, mask);
}

uint8_t Transform_XYZW(GLContext* gc, float* clipOut, float x, float y, float z, float w)
{
    IncomingVertex in;
    in.object[0] = x, in.object[1] = y, in.object[2] = z, in.object[3] = w;
    transformPoint(in.clip, matrixValues(gc->transform.mvp), x, y, z, w);
    std::memcpy(clipOut, in.clip, sizeof in.clip);
    in.codes = frustumCodes(in.clip);
    uint32_t planes = gc->enable.clipEnables & kClipPlaneBits;
    in.userPlanes = planes != 0;
    if (in.userPlanes) {
        SFVertex eye;
        std::memcpy(eye.objectPos, in.object, sizeof in.object);
        in.codes |= _glComputeUserClipCodes(gc, &eye, planes);
        std::memcpy(in.eye, eye.eyePos, sizeof in.eye);
    }
    int mode = gc->beginEnd.beginMode;
    if (mode >= GL_TRIANGLES)
        assembleTriangles(gc, GLenum(mode), in);
    else if (mode >= 0)
        assemblePointsAndLines(gc, GLenum(mode), in);
    else if (slotCount(gc) < 4)
        storeVertex(gc, int(slotCount(gc)++), in);  // outside Begin/End: kept, never drawn
    return in.codes == 0;
}

void _glFeedbackVertex(GLContext* gc, SFVertex* v)
{
    float clip[4];
    const float* o = v->objectPos;
    Transform_XYZW(gc, clip, o[0], o[1], o[2], o[3]);
}

// At End at most one line or triangle is still held; a line loop of two
// vertices or more then closes from its last vertex to the first, kept in
// slot 2.
void _glSFFinishPrimitive(GLContext* gc)
{
    SFVertex* s = slots(gc);
    uint32_t count = slotCount(gc);
    switch (gc->beginEnd.beginMode) {
    case GL_TRIANGLES:
        if (count == 3) {
            s[0].lineReset = 1;
            triangle(gc, 0, 1, 2, 2);
        }
        break;
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN:
        if (count == 3)
            triangle(gc, 0, 1, 2, 2);
        break;
    case GL_POLYGON:
        if (count == 3)
            triangle(gc, 0, 1, 2, 0);
        break;
    case GL_LINES:
    case GL_LINE_STRIP:
        if (count == 2)
            line(gc, 0, 1);
        break;
    case GL_LINE_LOOP:
        // A loop of one vertex has no line to close: it draws nothing.
        if (count == 2) {
            SFVertex last = s[1];
            line(gc, 0, 1);
            clipLine(gc, &last, &s[2]);
        }
        break;
    default: break;
    }
}

// The 96 vertex entries: select entries go straight to Transform_XYZW,
// feedback entries through a vertex record's object position.  The fast
// forms find the context in the global, the _TS twins in the thread state.
namespace {

template <class Ctx, bool Feedback>
void submitVertex(const Position& p)
{
    GLContext* gc = Ctx::get();
    if constexpr (Feedback) {
        SFVertex v;
        std::memcpy(v.objectPos, p.data(), sizeof v.objectPos);
        _glFeedbackVertex(gc, &v);
    } else {
        float clip[4];
        Transform_XYZW(gc, clip, p[0], p[1], p[2], p[3]);
    }
}

}  // namespace

#define KX_SW_VERTEX_ONE(prefix, Ctx, feedback, suffix, n, t, T, params, args)                               \
    void prefix##Vertex##n##t##suffix params { submitVertex<Ctx, feedback>(positionOf args); }               \
    void prefix##Vertex##n##t##v##suffix(const T* v) { submitVertex<Ctx, feedback>(positionOfPointer<n>(v)); }

#define KX_SW_VERTEX_DEFINE(n, t, T, params, args)                                                            \
    KX_SW_VERTEX_ONE(_sin_, FastContext, false, , n, t, T, params, args)                                      \
    KX_SW_VERTEX_ONE(_sin_, ThreadContext, false, _TS, n, t, T, params, args)                                 \
    KX_SW_VERTEX_ONE(_fin_, FastContext, true, , n, t, T, params, args)                                       \
    KX_SW_VERTEX_ONE(_fin_, ThreadContext, true, _TS, n, t, T, params, args)

KX_POSITION_FORMS(KX_SW_VERTEX_DEFINE)
