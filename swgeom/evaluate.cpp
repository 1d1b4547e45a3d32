// Evaluation: the Bernstein basis and its cache, one map at a parameter
// (with the partials the automatic normal needs), and glEvalCoord and
// glEvalPoint in their two forms.  The render form writes one vertex packet
// itself and then sends again the current attributes the evaluated ones
// displaced in the adapter; the software form (feedback and select tables)
// issues the evaluated values through the current vertex table and puts
// the current attributes back afterwards.
#include "swgeom/evaluator.h"

#include "core/flush.h"
#include "immediate/neighbours.h"
#include "proc_functions.h"
#include "swgeom/swgeom.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// ---------------------------------------------------------------------------
// Basis

// Raises the basis in b from degree i - 1 (i values) to degree i in place.
// Every stored value, the carried product too, is a single-precision float.
void raiseDegree(float* b, int i, float t, float s)
{
    float carry = t * b[0];
    b[0] = s * b[0];
    for (int a = 1; a < i; ++a) {
        float old = carry;
        carry = t * b[a];
        b[a] = s * b[a] + old;
    }
    b[i] = carry;
}

// One direction of the basis cache: the u entry serves 1-D maps and the u
// direction of 2-D maps, the v entry the v direction.
struct BasisSlot {
    float& param;
    float* basis;
    float* deriv;
    int32_t& order;
    int32_t& kind;
};

constexpr int32_t kKindWithDeriv = 1;
constexpr int32_t kKindBasisOnly = 2;

BasisSlot uSlot(GLContext* gc)
{
    EvalBasisCache& c = gc->evalWork.basisCache;
    return {c.uParam, c.uBasis, c.uDeriv, c.uOrder, c.uKind};
}

BasisSlot vSlot(GLContext* gc)
{
    EvalBasisCache& c = gc->evalWork.basisCache;
    return {c.vParam, c.vBasis, c.vDeriv, c.vOrder, c.vKind};
}

// The entry is keyed by (t, order, kind); a NaN t never matches.  A value
// lookup takes an entry of either kind, since both hold the basis.
const float* basisAt(BasisSlot s, int n, float t)
{
    if (!(s.param == t && s.order == n && s.kind != 0)) {
        BernsteinBasis(n, s.basis, t);
        s.kind = kKindBasisOnly;
        s.order = n;
        s.param = t;
    }
    return s.basis;
}

void basisWithDerivAt(BasisSlot s, int n, float t)
{
    if (!(s.param == t && s.order == n && s.kind == kKindWithDeriv)) {
        BernsteinBasisDeriv(n, s.basis, t, s.deriv);
        s.kind = kKindWithDeriv;
        s.order = n;
        s.param = t;
    }
}

float normalised(float x, float a, float b) { return (x - a) / (b - a); }

// ---------------------------------------------------------------------------
// One evaluated vertex

// The values of the maps a vertex uses, by map index; the normal slot holds
// the automatic normal where that replaces the normal map.
struct Evaluated {
    uint32_t used = 0;
    float values[kEvalTargets][4] = {};
};

bool colorIndex(const GLContext* gc) { return gc->visual.colorIndexMode; }
bool bit(uint32_t word, int index) { return word >> index & 1u; }

int highestTexture(uint32_t enables)
{
    uint32_t tex = enables & kEvalTextureBits;
    return tex ? 31 - std::countl_zero(tex) : -1;
}

int vertexMap(uint32_t enables) { return bit(enables, kEvalVertex4) ? kEvalVertex4 : kEvalVertex3; }

// The maps one vertex reads.  The render form of a colour-index context
// sends an index only: lit from the position and normal, or the index map.
uint32_t usedMaps(const GLContext* gc, uint32_t enables, bool render)
{
    uint32_t used = 1u << vertexMap(enables);
    if (render && colorIndex(gc))
        return used | (enables & (lightingEnabled(gc) ? 1u << kEvalNormal : 1u << kEvalIndex));
    if (int tex = highestTexture(enables); tex >= 0)
        used |= 1u << tex;
    used |= enables & (1u << (colorIndex(gc) ? kEvalIndex : kEvalColor));
    return used | (enables & (1u << kEvalNormal));
}

void evaluate1(GLContext* gc, float u, uint32_t used, Evaluated& e)
{
    EvaluatorMaps& m = gc->evalMaps;
    e.used = used;
    for (int i = 0; i < kEvalTargets; ++i)
        if (bit(used, i))
            EvalMap1Point(gc, &m.map1[i], u, e.values[i], m.map1Points[i]);
}

// With the automatic normal the vertex map is evaluated with its partials
// and the normal map is not read: the normal slot holds the automatic one.
void evaluate2(GLContext* gc, float u, float v, uint32_t used, bool autoNormal, Evaluated& e)
{
    EvaluatorMaps& m = gc->evalMaps;
    uint32_t plain = used;
    if (autoNormal) {
        int vm = vertexMap(used);
        float du[4] = {}, dv[4] = {};
        float* p = e.values[vm];
        EvalMap2PointDerivs(gc, &m.map2[vm], u, v, p, du, dv, m.map2Points[vm]);
        if (vm == kEvalVertex4)
            RationalPartials(p, du, dv);
        float n[3] = {du[1] * dv[2] - du[2] * dv[1], du[2] * dv[0] - du[0] * dv[2], du[0] * dv[1] - du[1] * dv[0]};
        // No test for a zero length: a degenerate point gives non-finite
        // components, which the masked exceptions let through.
        float f = float(1.0 / std::sqrt(double(n[0] * n[0] + n[1] * n[1] + n[2] * n[2])));
        for (int c = 0; c < 3; ++c)
            e.values[kEvalNormal][c] = n[c] * f;
        plain &= ~(1u << vm | 1u << kEvalNormal);
        used |= 1u << kEvalNormal;
    }
    e.used = used;
    for (int i = 0; i < kEvalTargets; ++i)
        if (bit(plain, i))
            EvalMap2Point(gc, &m.map2[i], u, v, e.values[i], m.map2Points[i]);
}

// ---------------------------------------------------------------------------
// Render form

// The vertex packet of an evaluated vertex with, in colour-index contexts
// with two-sided lighting, the back index in front of it.  At most
// kEvalCacheWords words.
int vertexPacket(GLContext* gc, const Evaluated& e, uint32_t* out)
{
    int vm = vertexMap(e.used);
    int vertexSize = vm == kEvalVertex4 ? 4 : 3;
    const float* pos = e.values[vm];
    uint32_t* w = out;
    uint32_t words[16];
    int n = 0;
    uint32_t mask = vertexSize == 4 ? vtx::XYZW : vtx::XYZ;
    for (int c = 0; c < vertexSize; ++c)
        words[n++] = floatWord(pos[c]);
    const CurrentState& cur = gc->current;
    if (colorIndex(gc)) {
        if (lightingEnabled(gc)) {
            SFVertex v{};
            std::memcpy(v.objectPos, pos, sizeof v.objectPos);
            if (vertexSize == 3)
                v.objectPos[3] = 1.0f;
            v.normalRef = bit(e.used, kEvalNormal) ? e.values[kEvalNormal] : cur.normal;
            _glLightVertex(gc, &v);
            if (twoSidedLighting(gc))
                w = putWords(w, kBackIndexHeader, v.backColor);
            mask |= vtx::Red;
            words[n++] = v.frontColor;
        } else if (bit(e.used, kEvalIndex)) {
            mask |= vtx::Red;
            words[n++] = roundedIndex16(e.values[kEvalIndex][0] * gc->strings.indexScale);
        }
    } else {
        if (int tex = highestTexture(e.used); tex >= 0) {
            int size = tex - kEvalTexture1 + 1;
            constexpr uint32_t kTextureMasks[5] = {0, vtx::S, vtx::ST, vtx::STR, vtx::STRQ};
            mask |= kTextureMasks[size];
            for (int c = 0; c < size; ++c)
                words[n++] = floatWord(e.values[tex][c]);
        }
        if (bit(e.used, kEvalColor)) {
            const float* rgba = e.values[kEvalColor];
            mask |= vtx::ARGB;
            for (float c : {rgba[3], rgba[0], rgba[1], rgba[2]})
                words[n++] = floatWord(c);
        }
        if (bit(e.used, kEvalNormal)) {
            mask |= vtx::Normal;
            for (int c = 0; c < 3; ++c)
                words[n++] = floatWord(e.values[kEvalNormal][c]);
        }
    }
    *w++ = vertexHeader(mask);
    std::memcpy(w, words, size_t(n) * sizeof(uint32_t));
    return int(w - out) + n;
}

// A Color3 colour still owed to the adapter goes out before the vertex.  A
// colour-index context keeps it owed: its colour registers hold the current
// index, which a vertex without an index map takes, and the next Index call
// sends the colour and then the index.
void sendPendingColor(GLContext* gc)
{
    CurrentState& cur = gc->current;
    if (!(cur.colorTag & colorPending) || colorIndex(gc))
        return;
    uint32_t* w = kxReserveWords(gc, 4);
    gc->cmd.writePointer =
        putWords(w, kColor3Header, floatWord(cur.color[0]), floatWord(cur.color[1]), floatWord(cur.color[2]));
    cur.colorTag &= ~colorPending;
}

// Writes the evaluated vertex; the room asked for covers the polygon-clip
// marker and the largest packet.
void emitVertex(GLContext* gc, const Evaluated& e, EvalCacheEntry* cacheEntry)
{
    sendPendingColor(gc);
    uint32_t* w = kxReserveWords(gc, 2 + kEvalCacheWords);
    if (gc->tail.needsPolyclipMarker)
        w = putWords(w, kPolyclipMarkerHeader, 0u);
    int n = vertexPacket(gc, e, w);
    if (cacheEntry) {
        cacheEntry->length = uint32_t(n) * sizeof(uint32_t);
        std::memcpy(cacheEntry->words, w, size_t(n) * sizeof(uint32_t));
    }
    gc->cmd.writePointer = w + n;
}

// ---------------------------------------------------------------------------
// Software form

// The values of an evaluated vertex in the order they are issued: texture
// coordinates, index or colour, normal, position.  At most 15 floats.
int layOut(const GLContext* gc, const Evaluated& e, float* out)
{
    int n = 0;
    auto put = [&](int map, int count) {
        std::memcpy(out + n, e.values[map], size_t(count) * sizeof(float));
        n += count;
    };
    if (int tex = highestTexture(e.used); tex >= 0)
        put(tex, tex - kEvalTexture1 + 1);
    if (colorIndex(gc) && bit(e.used, kEvalIndex))
        put(kEvalIndex, 1);
    else if (!colorIndex(gc) && bit(e.used, kEvalColor))
        put(kEvalColor, 4);
    if (bit(e.used, kEvalNormal))
        put(kEvalNormal, 3);
    int vm = vertexMap(e.used);
    put(vm, vm == kEvalVertex4 ? 4 : 3);
    return n;
}

// Issues laid-out values through the current vertex table, reading which
// calls they are from the enables.
void issueValues(GLContext* gc, const float* f, uint32_t enables, bool autoNormal)
{
    ProcTable* procs = gc->tables.specialistProcs;
    switch (highestTexture(enables)) {
    case kEvalTexture1 + 3: procs->TexCoord4fv(f); f += 4; break;
    case kEvalTexture1 + 2: procs->TexCoord3fv(f); f += 3; break;
    case kEvalTexture1 + 1: procs->TexCoord2fv(f); f += 2; break;
    case kEvalTexture1: procs->TexCoord1fv(f); f += 1; break;
    default: break;
    }
    if (colorIndex(gc)) {
        if (bit(enables, kEvalIndex))
            procs->Indexf(*f++);
    } else if (bit(enables, kEvalColor)) {
        procs->Color4fv(f);
        f += 4;
    }
    if (autoNormal || bit(enables, kEvalNormal)) {
        procs->Normal3fv(f);
        f += 3;
    }
    if (bit(enables, kEvalVertex4))
        procs->Vertex4fv(f);
    else
        procs->Vertex3fv(f);
}

// ---------------------------------------------------------------------------
// Entries

bool insideBeginEnd(const GLContext* gc) { return gc->beginEnd.beginMode >= 0; }

float gridParameter(int i, int segments, float start, float end, float step)
{
    return i == segments ? end : float(i) * step + start;
}

void renderCoord1(GLContext* gc, float u)
{
    if (!insideBeginEnd(gc))
        return;
    EvalCoord1Emit(gc, u);
    evalResendCurrent(gc, gc->enable.map1Enables);
}

void renderCoord2(GLContext* gc, float u, float v)
{
    if (!insideBeginEnd(gc))
        return;
    EvalCoord2Emit(gc, nullptr, u, v);
    evalResendCurrent(gc, gc->enable.map2Enables);
}

void softwareCoord1(GLContext* gc, float u)
{
    if (!insideBeginEnd(gc))
        return;
    evalSaveCurrent(gc);
    EvalCoord1Dispatch(gc, u);
    evalRestoreCurrent(gc);
}

void softwareCoord2(GLContext* gc, float u, float v)
{
    if (!insideBeginEnd(gc))
        return;
    evalSaveCurrent(gc);
    EvalCoord2Dispatch(gc, nullptr, u, v);
    evalRestoreCurrent(gc);
}

}  // namespace

void BernsteinBasis(int n, float* basis, float t)
{
    if (n == 1) {
        basis[0] = 1.0f;
        return;
    }
    float s = 1.0f - t;
    basis[0] = s;
    basis[1] = t;
    for (int i = 2; i < n; ++i)
        raiseDegree(basis, i, t, s);
}

// The derivative values are those of the degree n - 1 basis divided by
// n - 1; only the direction of the automatic normal uses them, so neither
// that factor nor the domain's is applied.
void BernsteinBasisDeriv(int n, float* basis, float t, float* deriv)
{
    if (n == 1) {
        basis[0] = 1.0f;
        deriv[0] = 0.0f;
        return;
    }
    float s = 1.0f - t;
    basis[0] = s;
    basis[1] = t;
    if (n == 2) {
        deriv[0] = -1.0f;
        deriv[1] = 1.0f;
        return;
    }
    for (int i = 2; i < n - 1; ++i)
        raiseDegree(basis, i, t, s);
    deriv[0] = -basis[0];
    for (int c = 1; c < n - 1; ++c)
        deriv[c] = basis[c - 1] - basis[c];
    deriv[n - 1] = basis[n - 2];
    raiseDegree(basis, n - 1, t, s);
}

void EvalMap1Point(GLContext* gc, const EvalMap1* map, float u, float* out, const float* points)
{
    if (!points || map->u1 == map->u2)
        return;
    const int n = map->order, k = map->k;
    const float* b = basisAt(uSlot(gc), n, normalised(u, map->u1, map->u2));
    for (int c = 0; c < k; ++c) {
        double sum = 0.0;
        for (int j = 0; j < n; ++j)
            sum += double(b[j]) * points[j * k + c];
        out[c] = float(sum);
    }
}

void EvalMap2Point(GLContext* gc, const EvalMap2* map, float u, float v, float* out, const float* points)
{
    if (!points || map->u1 == map->u2 || map->v1 == map->v2)
        return;
    const int un = map->uorder, vn = map->vorder, k = map->k;
    const float* bu = basisAt(uSlot(gc), un, normalised(u, map->u1, map->u2));
    const float* bv = basisAt(vSlot(gc), vn, normalised(v, map->v1, map->v2));
    for (int c = 0; c < k; ++c) {
        double sum = 0.0;
        for (int i = 0; i < un; ++i) {
            double a = 0.0;
            for (int j = 0; j < vn; ++j)
                a += double(bv[j]) * points[(i * vn + j) * k + c];
            sum += double(bu[i]) * a;
        }
        out[c] = float(sum);
    }
}

void EvalMap2PointDerivs(GLContext* gc, const EvalMap2* map, float u, float v, float* out, float* du, float* dv,
                         const float* points)
{
    if (!points || map->u1 == map->u2 || map->v1 == map->v2)
        return;
    const int un = map->uorder, vn = map->vorder, k = map->k;
    BasisSlot us = uSlot(gc), vs = vSlot(gc);
    basisWithDerivAt(us, un, normalised(u, map->u1, map->u2));
    basisWithDerivAt(vs, vn, normalised(v, map->v1, map->v2));
    for (int c = 0; c < k; ++c) {
        double value = 0.0, dU = 0.0, dV = 0.0;
        for (int i = 0; i < un; ++i) {
            double a = 0.0, b = 0.0;
            for (int j = 0; j < vn; ++j) {
                float p = points[(i * vn + j) * k + c];
                a += double(vs.basis[j]) * p;
                b += double(vs.deriv[j]) * p;
            }
            value += us.basis[i] * a;
            dU += us.deriv[i] * a;
            dV += us.basis[i] * b;
        }
        out[c] = float(value);
        du[c] = float(dU);
        dv[c] = float(dV);
    }
}

// The partials of (x/w, y/w, z/w) times w squared.
void RationalPartials(const float* value, float* du, float* dv)
{
    const float w = value[3];
    for (float* d : {du, dv})
        for (int c = 0; c < 3; ++c)
            d[c] = d[c] * w - d[3] * value[c];
}

void EvalCoord1Emit(GLContext* gc, float u)
{
    const uint32_t enables = gc->enable.map1Enables;
    if (!(enables & kEvalVertexBits))
        return;
    Evaluated e;
    evaluate1(gc, u, usedMaps(gc, enables, true), e);
    emitVertex(gc, e, nullptr);
}

void EvalCoord2Emit(GLContext* gc, EvalCacheEntry* cacheEntry, float u, float v)
{
    const uint32_t enables = gc->enable.map2Enables;
    if (!(enables & kEvalVertexBits)) {
        if (cacheEntry)
            cacheEntry->length = 0;
        return;
    }
    Evaluated e;
    evaluate2(gc, u, v, usedMaps(gc, enables, true), gc->enable.autoNormal, e);
    emitVertex(gc, e, cacheEntry);
}

void evalResendCurrent(GLContext* gc, uint32_t enables)
{
    const CurrentState& cur = gc->current;
    uint32_t* w = kxReserveWords(gc, 14);
    if (colorIndex(gc)) {
        if (bit(enables, kEvalIndex))
            w = putWords(w, kColorWordHeader, roundedIndex16(cur.index * gc->strings.indexScale));
    } else if (bit(enables, kEvalColor)) {
        const float* c = cur.color;
        switch (cur.colorTag & colorKind) {
        case kColorKindRgb: w = putWords(w, kColor3Header, floatWord(c[0]), floatWord(c[1]), floatWord(c[2])); break;
        case kColorKindRgba:
            w = putWords(w, kColor4Header, floatWord(c[0]), floatWord(c[1]), floatWord(c[2]), floatWord(c[3]));
            break;
        case kColorKindPacked: w = putWords(w, kColorWordHeader, floatWord(c[0])); break;
        default: break;
        }
    }
    if (enables & kEvalTextureBits) {
        const float* t = cur.texCoord[0];
        w = putWords(w, __glTexOpcodes[0] | 0xF, floatWord(t[0]), floatWord(t[1]), floatWord(t[2]),
                     floatWord(t[3]));
    }
    if (bit(enables, kEvalNormal) || gc->enable.autoNormal) {
        const float* n = cur.normal;
        w = putWords(w, kNormalHeader, floatWord(n[0]), floatWord(n[1]), floatWord(n[2]));
    }
    gc->cmd.writePointer = w;
}

void EvalCoord1Dispatch(GLContext* gc, float u)
{
    const uint32_t enables = gc->enable.map1Enables;
    if (!(enables & kEvalVertexBits))
        return;
    Evaluated e;
    evaluate1(gc, u, usedMaps(gc, enables, false), e);
    float values[15];
    layOut(gc, e, values);
    issueValues(gc, values, enables, false);
}

void EvalCoord2Dispatch(GLContext* gc, EvalCacheEntry* cacheEntry, float u, float v)
{
    const uint32_t enables = gc->enable.map2Enables;
    if (!(enables & kEvalVertexBits)) {
        if (cacheEntry)
            cacheEntry->length = 0;
        return;
    }
    const bool autoNormal = gc->enable.autoNormal;
    Evaluated e;
    evaluate2(gc, u, v, usedMaps(gc, enables, false), autoNormal, e);
    float values[15];
    int n = layOut(gc, e, values);
    if (cacheEntry) {
        cacheEntry->length = uint32_t(n);
        std::memcpy(cacheEntry->words, values, size_t(n) * sizeof(float));
    }
    issueValues(gc, values, enables, autoNormal);
}

void evalSaveCurrent(GLContext* gc)
{
    const CurrentState& cur = gc->current;
    EvalSavedAttributes& s = gc->evalWork.evalSavedAttributes;
    s.colorTag = cur.colorTag;
    std::memcpy(s.color, cur.color, sizeof s.color);
    s.index = cur.index;
    std::memcpy(s.texCoord, cur.texCoord[0], sizeof s.texCoord);
    std::memcpy(s.normal, cur.normal, sizeof s.normal);
}

void evalRestoreCurrent(GLContext* gc)
{
    CurrentState& cur = gc->current;
    const EvalSavedAttributes& s = gc->evalWork.evalSavedAttributes;
    cur.colorTag = s.colorTag;
    std::memcpy(cur.color, s.color, sizeof s.color);
    cur.index = s.index;
    std::memcpy(cur.texCoord[0], s.texCoord, sizeof s.texCoord);
    std::memcpy(cur.normal, s.normal, sizeof s.normal);
}

float evalGridU1(const GLContext* gc, int i)
{
    const EvaluatorGrids& g = gc->evalGrids;
    return gridParameter(i, g.map1GridSegments, g.map1GridDomain[0], g.map1GridDomain[1], g.map1GridStep);
}

float evalGridU2(const GLContext* gc, int i)
{
    const EvaluatorGrids& g = gc->evalGrids;
    return gridParameter(i, g.map2GridSegmentsU, g.map2GridDomainU[0], g.map2GridDomainU[1], g.map2GridStepU);
}

float evalGridV2(const GLContext* gc, int j)
{
    const EvaluatorGrids& g = gc->evalGrids;
    return gridParameter(j, g.map2GridSegmentsV, g.map2GridDomainV[0], g.map2GridDomainV[1], g.map2GridStepV);
}

// The ten entries of each form: X(slot, parameters, core, core arguments).
#define KX_EVAL_COORD_ENTRIES(X)                                                                              \
    X(EvalCoord1f, (GLfloat u), Coord1, (gc, u))                                                              \
    X(EvalCoord1d, (GLdouble u), Coord1, (gc, float(u)))                                                      \
    X(EvalCoord1fv, (const GLfloat* u), Coord1, (gc, u[0]))                                                   \
    X(EvalCoord1dv, (const GLdouble* u), Coord1, (gc, float(u[0])))                                           \
    X(EvalCoord2f, (GLfloat u, GLfloat v), Coord2, (gc, u, v))                                                \
    X(EvalCoord2d, (GLdouble u, GLdouble v), Coord2, (gc, float(u), float(v)))                                \
    X(EvalCoord2fv, (const GLfloat* u), Coord2, (gc, u[0], u[1]))                                             \
    X(EvalCoord2dv, (const GLdouble* u), Coord2, (gc, float(u[0]), float(u[1])))                              \
    X(EvalPoint1, (GLint i), Coord1, (gc, evalGridU1(gc, i)))                                                 \
    X(EvalPoint2, (GLint i, GLint j), Coord2, (gc, evalGridU2(gc, i), evalGridV2(gc, j)))

#define KX_EVAL_COORD_DEFINE(slot, params, core, args)                                                        \
    void rin_##slot KX_WITH_GC_PARAMS params { render##core args; }                                           \
    void in_##slot KX_WITH_GC_PARAMS params { software##core args; }

KX_EVAL_COORD_ENTRIES(KX_EVAL_COORD_DEFINE)

// The entry holds the packet words after the polygon-clip marker, so a
// replayed vertex gets the marker again here, as every evaluated one does.
void sendCachedVtx(GLContext* gc, const EvalCacheEntry* entry)
{
    int32_t bytes = int32_t(entry->length);
    if (bytes <= 0)
        return;
    uint32_t words = uint32_t(bytes) / sizeof(uint32_t);
    uint32_t* w = kxReserveWords(gc, 2 + words);
    if (gc->tail.needsPolyclipMarker)
        w = putWords(w, kPolyclipMarkerHeader, 0u);
    std::memcpy(w, entry->words, size_t(words) * sizeof(uint32_t));
    gc->cmd.writePointer = w + words;
}

void replayCachedVtx(GLContext* gc, const EvalCacheEntry* entry)
{
    if (int32_t(entry->length) <= 0)
        return;
    float values[kEvalCacheWords];
    std::memcpy(values, entry->words, sizeof values);
    issueValues(gc, values, gc->enable.map2Enables, gc->enable.autoNormal);
}
