/*
 * Recomputes the matrices derived from the tops of the modelview and projection stacks and writes
 * matrix and plane packets to the command buffer, one step per requested dirty bit. The composite
 * and the inverse are only kept in the context; the other bits put words through a local cursor
 * that passes from writer to writer and is stored back once at the end. A projection change also
 * settles the clipping mode, which can reload the frustum planes or select the vertex specialist
 * again.
 */
#include "state/transform_validation.h"

#include "core/configuration.h"
#include "state/attribute_groups.h"
#include "state/specialist.h"
#include "state/state_common.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

// One header word and the sixteen elements.
constexpr uint32_t kMatrixWords = 17;
constexpr uint32_t kPacketBits = kDirtyAllTransform & ~(kDirtyInverse | kDirtyComposite);  // 0x1fed

// The caller must have reserved kMatrixWords words at w; the returned cursor stands just past the
// last one.
uint32_t* writeMatrix(uint32_t* w, uint32_t headerWord, const Matrix& m)
{
    *w++ = headerWord;
    const float* v = matrixValues(m);
    for (int i = 0; i < 16; ++i)
        *w++ = floatWord(v[i]);
    return w;
}

void validateComposite(TransformState& t)
{
    const Matrix& mv = *t.modelviewStack.top;
    const Matrix& p = *t.projectionStack.top;
    // Copying the other factor copies its nonIdentity flag too, so two identities give an mvp that
    // is still marked as identity.
    if (!mv.nonIdentity) {
        t.mvp = p;
    } else if (!p.nonIdentity) {
        t.mvp = mv;
    } else {
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) {
                // Elements are stored by columns, so this is row r of the projection times column
                // c of the modelview: a point passes through the modelview first.
                float sum = p.elements[r] * mv.elements[4 * c];
                for (int k = 1; k < 4; ++k)
                    sum += p.elements[4 * k + r] * mv.elements[4 * c + k];
                t.mvp.elements[4 * c + r] = sum;
            }
        t.mvp.nonIdentity = 1;
    }
}

// Gauss-Jordan elimination with partial pivoting on the modelview viewed
// as four rows of four consecutive elements; a zero pivot stops it and
// leaves the partly reduced result.
void validateInverse(TransformState& t)
{
    const Matrix& mv = *t.modelviewStack.top;
    if (!mv.nonIdentity) {
        t.inverseModelview = mv;
        t.viewDirection[0] = 0.0f;
        t.viewDirection[1] = 0.0f;
        t.viewDirection[2] = 1.0f;
        return;
    }
    float a[4][4], b[4][4];
    std::memcpy(a, mv.elements, sizeof a);
    std::memcpy(b, identityMatrixValues, sizeof b);
    for (int i = 0; i < 4; ++i) {
        if (i < 3) {
            int best = i;
            for (int j = i + 1; j < 4; ++j)
                if (std::fabs(a[j][i]) > std::fabs(a[best][i]))
                    best = j;
            if (best != i) {
                std::swap(a[i], a[best]);
                std::swap(b[i], b[best]);
            }
        }
        if (a[i][i] == 0.0f)
            break;
        const float inv = 1.0f / a[i][i];
        for (int k = 0; k < 4; ++k) {
            a[i][k] *= inv;
            b[i][k] *= inv;
        }
        // Rows above the pivot are cleared as well as those below, so no back substitution is
        // needed.
        for (int r = 0; r < 4; ++r) {
            if (r == i)
                continue;
            // Kept in a local because the inner loop changes a[r][i] itself.
            const float f = a[r][i];
            for (int k = 0; k < 4; ++k) {
                a[r][k] -= f * a[i][k];
                b[r][k] -= f * b[i][k];
            }
        }
    }
    // The elimination ran on the transpose, so swapping the indices here leaves each row of the
    // true inverse in four consecutive elements. A translation by 5 in x has elements[12] = 5 and
    // ends with b[3][0] = -5, stored in e[3].
    float* e = t.inverseModelview.elements;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            e[4 * i + j] = b[j][i];
    t.inverseModelview.nonIdentity = 1;
    t.viewDirection[0] = e[2];
    t.viewDirection[1] = e[6];
    t.viewDirection[2] = e[10];
}

// The clip-space frustum planes carried back to eye space: plane x P.
void deriveFrustumPlanes(TransformState& t)
{
    const Matrix& p = *t.projectionStack.top;
    if (!p.nonIdentity) {
        std::memcpy(t.frustumPlanes, frustumClipPlanes, sizeof t.frustumPlanes);
        return;
    }
    for (int k = 0; k < kClipPlanes; ++k)
        for (int c = 0; c < 4; ++c) {
            const float* col = p.elements + 4 * c;
            const float* f = frustumClipPlanes[k];
            // A row vector times column c. The plane {1, 0, 0, 1} becomes the sum of the first and
            // last rows of the projection.
            t.frustumPlanes[k][c] = f[0] * col[0] + f[1] * col[1] + f[2] * col[2] + f[3] * col[3];
        }
}

uint32_t* reselectSpecialist(GLContext* gc, uint32_t* w)
{
    // The context must hold the local cursor during the call, and the cursor is read back
    // afterwards in case the call moved it.
    gc->cmd.writePointer = w;
    _glSelectVertexSpecialist(gc);
    return gc->cmd.writePointer;
}

uint32_t* loadFrustumPlanes(GLContext* gc, uint32_t* w)
{
    TransformState& t = gc->transform;
    const uint32_t enabled = gc->enable.clipEnables;
    deriveFrustumPlanes(t);
    w = reserveAt(gc, w, 117);
    for (int k = 0; k < kClipPlanes; ++k) {
        if (enabled & (1u << k))
            continue;
        // The slots are switched on by the first load only, so the loaded flag may not be set
        // until this loop is done.
        if (!(t.polyclipFlags & kFrustumPlanesLoaded))
            w = putWords(w, clipEnableHeader(k), 1u);
        w = writeClipPlaneSlot(w, k, t.frustumPlanes[k]);
    }
    for (int i = 0; i < kClipPlanes; ++i)
        if (enabled & (1u << i))
            w = writeUserPlanePlacement(gc, w, i);
    t.polyclipFlags |= kFrustumPlanesLoaded;
    // With no user plane enabled the flag is dropped, and it changes before the specialist is
    // selected again.
    if ((t.polyclipFlags & kTpPolyclip) && !(enabled & kClipPlaneBits)) {
        t.polyclipFlags &= ~kTpPolyclip;
        w = reselectSpecialist(gc, w);
    }
    return w;
}

}  // namespace

void _glValidateTransformState(GLContext* gc, uint32_t bits)
{
    TransformState& t = gc->transform;
    if (bits & kDirtyComposite)
        validateComposite(t);
    if (bits & kDirtyInverse)
        validateInverse(t);
    // A request for the composite or inverse alone leaves the command buffer untouched.
    if (bits & kPacketBits) {
        uint32_t* w = gc->cmd.writePointer;
        if (bits & kDirtyModelview)
            w = writeMatrix(reserveAt(gc, w, kMatrixWords), blockHeader(bank::Modelview, 0xFFFF), *t.modelviewStack.top);
        if (bits & kDirtyProjection) {
            w = writeMatrix(reserveAt(gc, w, kMatrixWords), blockHeader(bank::Projection, 0xFFFF),
                            *t.projectionStack.top);
            const int mode = GlobalConfiguration.polyClipMode;
            if (mode & kFrustumPlanesLoaded) {
                // This branch selects the specialist only when the flag is newly set, not on every
                // projection change.
                w = loadFrustumPlanes(gc, w);
            } else if (!(t.polyclipFlags & kTpPolyclip) && (mode & kTpPolyclip)) {
                t.polyclipFlags |= kTpPolyclip;
                w = reselectSpecialist(gc, w);
            }
        }
        if (bits & kDirtyNormalMatrix)
            w = writeNormalMatrix(gc, reserveAt(gc, w, kNormalMatrixWords), t.negateMatrices != 0);
        if (bits & kDirtyTextureMatrices)
            for (int unit = 0; unit < kTextureUnits; ++unit)
                w = writeMatrix(reserveAt(gc, w, kMatrixWords), textureMatrixOpcodes[unit] | 0xFFFF,
                                *t.textureStacks[unit].top);
        gc->cmd.writePointer = w;
    }
    // Bits that were not requested stay marked, so a caller can refresh the inverse alone and
    // leave the packets for later.
    t.transformDirty &= ~bits;
}
