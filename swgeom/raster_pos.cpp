// The current raster position, computed on the processor in every render
// mode: no RasterPos ever writes a packet.  The raster vertex is read later
// by Bitmap, DrawPixels, CopyPixels, the raster queries and, in GL_SELECT,
// it records one hit.
#include "swgeom/swgeom.h"

#include "state/state_common.h"
#include "swgeom/position_forms.h"
#include "state/transform_validation.h"

#include <cstring>

namespace {

// Transform validation RasterPos needs: the inverse modelview, the
// composite matrix and every group from bit 13 up; not the texture-matrix
// and matrix-packet groups.
constexpr uint32_t kRasterPosMatrixGroups = kDirtyInverse | kDirtyComposite | 0xFFFFE000u;

SFVertex& raster(GLContext* gc) { return gc->rasterPos.rasterVertex; }

// Takes the position through clip coordinates, clip codes and window coordinates into the raster
// vertex. A clipped position stops after the codes: the vertex then holds the new object and clip
// coordinates but the earlier window position and colours, and rasterPosValid is 0.
void rasterPos(GLContext* gc, const Position& p)
{
    if (refusedInsideBeginEnd(gc))
        return;
    SFVertex& v = raster(gc);
    std::memcpy(v.objectPos, p.data(), sizeof v.objectPos);
    // Must come before mvp is read below, or the point would be transformed by a stale composite
    // matrix.
    if (uint32_t groups = gc->transform.transformDirty & gc->transform.transformDirtyEnable & kRasterPosMatrixGroups)
        _glValidateTransformState(gc, groups);
    const Matrix& mvp = gc->transform.mvp;
    if (mvp.nonIdentity)
        transformPoint(v.clipPos, mvp.elements, p[0], p[1], p[2], p[3]);
    else
        std::memcpy(v.clipPos, v.objectPos, sizeof v.clipPos);
    const float* c = v.clipPos;
    float cw = c[3];
    uint32_t codes = 0;
    // The enable lifts the x and y limits only; depth and the user planes are still tested.
    if (!(gc->enable.clipEnables & kClipRasterPositionUnclipped)) {
        codes |= c[0] > cw ? 0x02u : 0u;
        codes |= c[0] < -cw ? 0x01u : 0u;
        codes |= c[1] > cw ? 0x08u : 0u;
        codes |= c[1] < -cw ? 0x04u : 0u;
    }
    // A point on a limit is inside: with w = 2, z = 2 passes and z = 2.5 sets 0x20. A negative w
    // fails whatever z is, since no z is both <= w and >= -w.
    codes |= c[2] > cw ? 0x20u : 0u;
    codes |= c[2] < -cw ? 0x10u : 0u;
    if (uint32_t planes = gc->enable.clipEnables & kClipPlaneBits)
        codes |= _glComputeUserClipCodes(gc, &v, planes);
    v.clipCodes = codes;
    gc->rasterPos.rasterPosValid = codes == 0;
    if (codes)
        return;
    const float* wt = gc->transform.windowTransform;
    // For x = 1, w = 2, scale 320 and offset 320 the window x is 320 * 1 * 0.5 + 320 = 480. invW
    // is kept in the vertex because the selection depth is computed from it.
    v.invW = 1.0f / cw;
    v.windowPos[0] = (wt[0] * c[0]) * v.invW + wt[1];
    v.windowPos[1] = (wt[2] * c[1]) * v.invW + wt[3];
    v.windowPos[2] = (v.invW * wt[4]) * c[2] + wt[5];
    v.windowPos[3] = v.invW;
    _glValidateVertex(gc, &v);
    // Comes last because _glSelectPoint works out the hit depth from clipPos and invW. A clipped
    // position has returned earlier and records no hit.
    if (gc->header.renderMode == GL_SELECT)
        _glSelectPoint(gc, 1, &v, 0);
}

}  // namespace

void _glValidateVertex(GLContext* gc, SFVertex* v)
{
    storeEyePosition(gc, v);
    // Set before lighting, which transforms normalRef into the eye normal.
    v->normalRef = gc->current.normal;
    generateTexCoords(gc, v, 0);
    generateTexCoords(gc, v, 1);
    _glFogVertex(gc, v);
    // Lighting writes the colours itself; the return keeps the current colour from overwriting
    // them.
    if (gc->enable.lightEnables & kLightLighting) {
        _glLightVertex(gc, v);
        return;
    }
    const CurrentState& cur = gc->current;
    if (gc->visual.colorIndexMode) {
        v->frontColor = roundedIndex16(cur.index * gc->strings.indexScale);
        return;
    }
    v->frontSecondaryColor = cur.secondaryColor;
    switch (cur.colorTag & colorKind) {
    // A packed colour is already a colour word stored in the bits of color[0], so it is copied as
    // bits and not converted as a number.
    case kColorKindPacked: v->frontColor = bitsOf(cur.color[0]); break;
    case kColorKindRgba: v->frontColor = PackColorARGB(cur.color[0], cur.color[1], cur.color[2], cur.color[3]); break;
    // This kind has no alpha of its own, so 1.0 stands in.
    case kColorKindRgb: v->frontColor = PackColorARGB(cur.color[0], cur.color[1], cur.color[2], 1.0f); break;
    default: break;
    }
}

// Leaves a valid raster position at window origin with w = 1, so the pixel operations and queries
// have something to read before the first RasterPos.
void _glInitVertexState(GLContext* gc)
{
    SFVertex& v = raster(gc);
    v.windowPos[0] = v.windowPos[1] = v.windowPos[2] = 0.0f;
    v.clipPos[3] = 1.0f;
    v.invW = 1.0f;
    // The starting colour is index 1 in the scaled form that _glValidateVertex also stores, or
    // opaque white.
    v.frontColor = gc->visual.colorIndexMode ? roundedIndex16(1.0f * gc->strings.indexScale) : 0xFFFFFFFFu;
    v.texCoords[0][3] = v.texCoords[1][3] = 1.0f;
    gc->rasterPos.rasterPosValid = 1;
    gc->current.normalPending = 0;
    gc->current.texCoordPending = 0;
    gc->bind.specialistIndex = 0;
    // Entry 0 matches the specialistIndex set just above; the two have to change together.
    gc->tables.specialistProcs = gc->tables.renderProcs[0];
    VertexArrayState& va = gc->vertexArray;
    va.streamTypeCodes = 0;
    va.enabledStreamMask = 0;
    va.formatTypeBits = 0;
    va.formatEnableBits = 0;
}

// The 48 entries: RGB and CMAP members behave alike; _glValidateVertex
// picks the colour or index result from the visual.
#define KX_RASTER_POS_ONE(suffix, n, t, T, params, args)                                                      \
    void out_RasterPos##n##t##suffix KX_WITH_GC_PARAMS params { rasterPos(gc, positionOf args); }         \
    void out_RasterPos##n##t##v##suffix(GLContext* gc, const T* v) { rasterPos(gc, positionOfPointer<n>(v)); }

#define KX_RASTER_POS_DEFINE(n, t, T, params, args)                                                           \
    KX_RASTER_POS_ONE(_RGB, n, t, T, params, args)                                                            \
    KX_RASTER_POS_ONE(_CMAP, n, t, T, params, args)

// Each of the twelve forms yields four functions, for example out_RasterPos3f_RGB,
// out_RasterPos3fv_RGB and their _CMAP twins.
KX_POSITION_FORMS(KX_RASTER_POS_DEFINE)
