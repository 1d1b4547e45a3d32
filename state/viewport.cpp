/*
 * Stores viewport, depth range, scissor and clip plane state in the context's transform state,
 * together with the scale and offset values derived from it, and then either writes the packets at
 * once or marks an attribute group as dirty. Clip planes are kept in eye space, which needs a
 * current inverse modelview; the clip checks need a current composite, and both are validated on
 * demand. The checks reduce each point to outcodes, gather their AND and OR over the whole set,
 * and turn these into one of three answers.
 */
#include "proc_functions.h"
#include "state/viewport.h"

#include "core/error.h"
#include "state/attribute_groups.h"
#include "state/setter_path.h"
#include "state/state_common.h"
#include "state/transform_validation.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

// Render writes the packet immediately, while Record only marks the attribute group. The choice is
// a template argument, so the rout_ and out_ entries share one body.
enum class Path { Record, Render };

template <Path P>
void viewport(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // The group is marked before the arguments are checked, so a call refused for a negative size
    // has marked it as well.
    if constexpr (P == Path::Record)
        gc->attrib.attributeDirty |= kGroupViewport;
    if (width < 0 || height < 0) {
        recordError(gc, GL_INVALID_VALUE);
        return;
    }
    TransformState& t = gc->transform;
    // Oversized dimensions are cut silently; only negative ones are errors.
    width = std::min(width, kMaxViewportDim);
    height = std::min(height, kMaxViewportDim);
    t.viewport[0] = float(x);
    t.viewport[1] = float(y);
    t.viewport[2] = float(width);
    t.viewport[3] = float(height);
    // Pairs of scale and offset: half the size, then the centre. With x = 10 and width = 640 they
    // are 320 and 330, which take -1 to 10 and +1 to 650.
    t.windowTransform[0] = float(width) * 0.5f;
    t.windowTransform[1] = t.windowTransform[0] + float(x);
    t.windowTransform[2] = float(height) * 0.5f;
    t.windowTransform[3] = t.windowTransform[2] + float(y);
    // The writer is given only the context, so the fields above must be stored first.
    if constexpr (P == Path::Render)
        gc->cmd.writePointer = writeViewportWords(gc, kxReserveWords(gc, kViewportWords));
}

template <Path P>
void depthRange(GLContext* gc, GLclampd zNear, GLclampd zFar)
{
    if (refusedInsideBeginEnd(gc))
        return;
    if constexpr (P == Path::Record)
        gc->attrib.attributeDirty |= kGroupViewport;
    storeDepthRange(gc, zNear, zFar);
    if constexpr (P == Path::Render)
        gc->cmd.writePointer = writeDepthRangeWords(gc, kxReserveWords(gc, kDepthRangeWords));
}

}  // namespace

void planeToEyeSpace(GLContext* gc, const float plane[4], float eye[4])
{
    TransformState& t = gc->transform;
    // Only the inverse is brought up to date; any other marked work stays pending and no packet is
    // written.
    if (t.transformDirty & kDirtyInverse)
        _glValidateTransformState(gc, kDirtyInverse);
    // plane x inverse(modelview); inverseModelview is stored transposed.
    if (!t.inverseModelview.nonIdentity) {
        std::memcpy(eye, plane, 4 * sizeof(float));
        return;
    }
    const float* inv = t.inverseModelview.elements;
    // The plane is read again for every component, so eye must not overlap it. After a translation
    // by 5 in x, inv[3] is -5 and the plane (1, 0, 0, 0) becomes (1, 0, 0, -5).
    for (int c = 0; c < 4; ++c)
        eye[c] = plane[0] * inv[c] + plane[1] * inv[4 + c] + plane[2] * inv[8 + c] + plane[3] * inv[12 + c];
}

namespace {

template <Path P>
void clipPlane(GLContext* gc, GLenum plane, const GLdouble* equation)
{
    if (refusedInsideBeginEnd(gc))
        return;
    if constexpr (P == Path::Record)
        gc->attrib.attributeDirty |= kGroupTransform;
    // The subtraction is unsigned, so a value below GL_CLIP_PLANE0 wraps to a huge index and the
    // single comparison refuses both ends.
    const uint32_t i = plane - GL_CLIP_PLANE0;
    if (i >= kClipPlanes) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    const float e[4] = {float(equation[0]), float(equation[1]), float(equation[2]), float(equation[3])};
    TransformState& t = gc->transform;
    float* eye = t.clipPlanes[i];
    // The modelview current at this call is the one that counts; later changes to it do not move
    // the stored plane.
    planeToEyeSpace(gc, e, eye);
    if constexpr (P == Path::Render) {
        // While the slots hold no frustum planes, the user plane is written to its own slot
        // whether or not it is enabled.
        if (!(t.polyclipFlags & kFrustumPlanesLoaded)) {
            gc->cmd.writePointer = writeClipPlaneSlot(kxReserveWords(gc, kPlaneWords), int(i), eye);
        } else if (gc->enable.clipEnables & (1u << i)) {
            // The slot of a disabled plane holds a frustum plane.
            gc->cmd.writePointer = writeUserPlanePlacement(gc, kxReserveWords(gc, kPlacementWords), int(i));
        }
    }
}

// ---------------------------------------------------------------------------
// Clip checks

inline void transformPoint(const Matrix& m, const float p[4], float out[4])
{
    if (!m.nonIdentity) {
        std::memcpy(out, p, 4 * sizeof(float));
        return;
    }
    // Elements are stored by columns, so e[12] to e[14] hold the translation.
    const float* e = m.elements;
    for (int r = 0; r < 4; ++r)
        out[r] = e[r] * p[0] + e[4 + r] * p[1] + e[8 + r] * p[2] + e[12 + r] * p[3];
}

// Outcodes of a set of points: the AND says a plane has every point
// outside, the OR that some point is outside some plane.  User planes add
// their codes for every point, so that a user plane's AND bit means every
// point of the set lies outside it.
struct ClipCodes {
    // The AND masks start with all six bits set so that the first point's code replaces them.
    uint32_t frustumAnd = 0x3F, frustumOr = 0;
    uint32_t userAnd = 0x3F, userOr = 0;
    // The planes enabled when the check starts. When this is zero, userAnd keeps its starting
    // value and must not be read.
    uint32_t userPlanes = 0;
};

// Validates only the composite; classify takes the modelview straight from its stack, which needs
// no derived state.
ClipCodes startClipCheck(GLContext* gc)
{
    if (gc->transform.transformDirty & kDirtyComposite)
        _glValidateTransformState(gc, kDirtyComposite);
    ClipCodes c;
    c.userPlanes = gc->enable.clipEnables & kClipPlaneBits;
    return c;
}

void classify(const GLContext* gc, ClipCodes& c, const float p[4])
{
    const TransformState& t = gc->transform;
    float clip[4];
    transformPoint(t.mvp, p, clip);
    uint32_t code = 0;
    // Bits 2 * axis and 2 * axis + 1 follow the order of frustumClipPlanes. The clip point (2, 0,
    // -3, 1) sets 0x02 and 0x10. The two tests are independent because a negative w can satisfy
    // both, and a point exactly on a plane counts as inside.
    for (int axis = 0; axis < 3; ++axis) {
        if (clip[axis] < -clip[3])
            code |= 1u << (2 * axis);
        if (clip[axis] > clip[3])
            code |= 2u << (2 * axis);
    }
    c.frustumAnd &= code;
    c.frustumOr |= code;
    if (!c.userPlanes)
        return;
    float eye[4];
    // User planes are stored in eye space, so the point takes the modelview alone, without the
    // projection.
    transformPoint(*t.modelviewStack.top, p, eye);
    uint32_t user = 0;
    for (int i = 0; i < kClipPlanes; ++i) {
        const float* q = t.clipPlanes[i];
        if ((c.userPlanes & (1u << i)) && eye[0] * q[0] + eye[1] * q[1] + eye[2] * q[2] + eye[3] * q[3] < 0.0f)
            user |= 1u << i;
    }
    c.userAnd &= user;
    c.userOr |= user;
}

GLuint clipAnswer(const ClipCodes& c)
{
    // The user masks are merged only when planes are enabled; otherwise the untouched userAnd
    // would report every set as outside.
    uint32_t all = c.frustumAnd, any = c.frustumOr;
    if (c.userPlanes) {
        all |= c.userAnd;
        any |= c.userOr;
    }
    // The AND is tested first, since its bits also appear in the OR. Points with codes 0x01 and
    // 0x04 give an AND of 0 and an OR of 0x05: partly outside, even if the shape between them
    // misses the frustum.
    return all ? kClipEntirelyOutside : any ? kClipPartlyOutside : kClipEntirelyInside;
}

// A source point of ClipBoundingVerticesIBM as floats.
template <class T>
void loadPoint(const uint8_t* src, int size, float* out)
{
    for (int k = 0; k < size; ++k) {
        T v;
        // The caller's stride may leave values unaligned for T, so each is copied out bytewise.
        // Components past size are left as they were.
        std::memcpy(&v, src + k * sizeof(T), sizeof(T));
        out[k] = float(v);
    }
}

// Zero marks a type the vertices check does not accept.
int typeBytes(GLenum type)
{
    switch (type) {
    case GL_SHORT: return 2;
    case GL_INT:
    case GL_FLOAT: return 4;
    case GL_DOUBLE: return 8;
    default: return 0;
    }
}

}  // namespace

void storeDepthRange(GLContext* gc, double zNear, double zFar)
{
    TransformState& t = gc->transform;
    const float n = clampUnitByBits(float(zNear)), f = clampUnitByBits(float(zFar));
    t.depthRange[0] = n;
    t.depthRange[1] = f;
    // Scale and offset for depth. A reversed range is kept: near 1 and far 0 give -0.5 and 0.5.
    t.windowTransform[4] = (f - n) * 0.5f;
    t.windowTransform[5] = (f + n) * 0.5f;
}

void rout_Viewport(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height)
{
    viewport<Path::Render>(gc, x, y, width, height);
}
void out_Viewport(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height)
{
    viewport<Path::Record>(gc, x, y, width, height);
}
void rout_DepthRange(GLContext* gc, GLclampd zNear, GLclampd zFar) { depthRange<Path::Render>(gc, zNear, zFar); }
void out_DepthRange(GLContext* gc, GLclampd zNear, GLclampd zFar) { depthRange<Path::Record>(gc, zNear, zFar); }
void rout_ClipPlane(GLContext* gc, GLenum plane, const GLdouble* equation)
{
    clipPlane<Path::Render>(gc, plane, equation);
}
void out_ClipPlane(GLContext* gc, GLenum plane, const GLdouble* equation)
{
    clipPlane<Path::Record>(gc, plane, equation);
}

void rout_Scissor(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height)
{
    if (refusedInsideBeginEnd(gc))
        return;
    if (width < 0 || height < 0) {
        recordError(gc, GL_INVALID_VALUE);
        return;
    }
    TransformState& t = gc->transform;
    t.scissorBox[0] = x;
    t.scissorBox[1] = y;
    t.scissorBox[2] = width;
    t.scissorBox[3] = height;
    // Edges of the box in the adapter's range; the adapter's y runs down.
    auto edge = [](int64_t v) { return uint32_t(std::clamp<int64_t>(v, -32767, 32767)); };
    const uint32_t left = edge(x), bottom = edge(y);
    // Edges are inclusive, hence the -1, and the sums are 64-bit because x + width can exceed an
    // int. A width of 0 puts the right edge one short of the left.
    const uint32_t right = edge(int64_t(x) + width - 1), top = edge(int64_t(y) + height - 1);
    // x goes in the high half and the negated y in the low half, so the top edge pairs with the
    // left one. The box 10, 20, 100, 50 has right 109 and top 69 and gives 0x000AFFBB and
    // 0x006DFFEC.
    t.scissorDerived[0] = (left << 16) | ((0u - top) & 0xFFFF);
    t.scissorDerived[1] = (right << 16) | ((0u - bottom) & 0xFFFF);
    gc->cmd.writePointer = writeScissorGroup(gc, kxReserveWords(gc, kScissorWords));
}

void out_GetClipPlane(GLContext* gc, GLenum plane, GLdouble* equation)
{
    if (refusedInsideBeginEnd(gc))
        return;
    const uint32_t i = plane - GL_CLIP_PLANE0;
    if (i >= kClipPlanes) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    // Returns the eye-space plane as stored in floats, not the equation the application passed.
    for (int k = 0; k < 4; ++k)
        equation[k] = gc->transform.clipPlanes[i][k];
}

GLuint out_ClipBoundingBoxIBM(GLContext* gc, GLfloat xmin, GLfloat ymin, GLfloat zmin, GLfloat xmax, GLfloat ymax,
                              GLfloat zmax)
{
    // Zero is none of the three answers, so the caller can tell a refused check apart.
    if (refusedInsideBeginEnd(gc))
        return 0;
    ClipCodes c = startClipCheck(gc);
    for (int n = 0; n < 8; ++n) {
        // Without user planes a box already crossing the frustum is at
        // least partly outside, whatever its other corners.
        if (n > 0 && !c.userPlanes && c.frustumAnd == 0 && c.frustumOr != 0)
            break;
        // The bits of n choose the corner: n = 5 takes xmax, ymin and zmax.
        const float p[4] = {(n & 1) ? xmax : xmin, (n & 2) ? ymax : ymin, (n & 4) ? zmax : zmin, 1.0f};
        classify(gc, c, p);
    }
    return clipAnswer(c);
}

GLuint out_ClipBoundingSphereIBM(GLContext* gc, GLfloat x, GLfloat y, GLfloat z, GLfloat radius)
{
    // Tests the cube around the sphere, which also does the Begin/End check. A cube corner can
    // cross a plane that the sphere does not reach, so the answer may be partly outside for a
    // sphere that is entirely inside.
    return out_ClipBoundingBoxIBM(gc, x - radius, y - radius, z - radius, x + radius, y + radius, z + radius);
}

GLuint out_ClipBoundingVerticesIBM(GLContext* gc, GLint size, GLenum type, GLint stride, GLint count, GLvoid* pointer)
{
    if (refusedInsideBeginEnd(gc))
        return 0;
    if (size < 2 || size > 4 || count < 0) {
        recordError(gc, GL_INVALID_VALUE);
        return kClipPartlyOutside;
    }
    // An empty set is answered before type and pointer are looked at.
    if (count == 0)
        return kClipEntirelyOutside;
    const int perPoint = size == 4 ? 4 : 3;  // floats of a converted point
    const float* points = static_cast<const float*>(pointer);
    float* scratch = nullptr;
    // Only tightly packed floats with three or four components are read in place; everything else
    // is converted into scratch.
    if (!(type == GL_FLOAT && size >= 3 && stride == 0)) {
        // Sixteen bytes a point, computed wide: a count the allocation
        // cannot hold is refused before anything is allocated.
        const uint64_t bytes = uint64_t(count) * 16;
        // The largest accepted count is 268435455, which needs 4294967280 bytes; one more point is
        // refused.
        if (bytes > UINT32_MAX) {
            recordError(gc, GL_INVALID_VALUE);
            return kClipPartlyOutside;
        }
        scratch = static_cast<float*>(_glMalloc(gc, uint32_t(bytes)));
        if (!scratch) {
            recordError(gc, GL_INVALID_VALUE);
            return kClipPartlyOutside;
        }
        const int bytesPerValue = typeBytes(type);
        if (!bytesPerValue) {
            // The type is checked after the allocation, so this exit has to release it.
            _glFree(gc, scratch);
            recordError(gc, GL_INVALID_ENUM);
            return kClipPartlyOutside;
        }
        // A stride of 0 means tightly packed: two GL_SHORT components step by 4 bytes.
        const ptrdiff_t step = stride ? ptrdiff_t(stride) : ptrdiff_t(size * bytesPerValue);
        const uint8_t* src = static_cast<const uint8_t*>(pointer);
        for (GLint k = 0; k < count; ++k, src += step) {
            float* out = scratch + size_t(k) * perPoint;
            // Set before loading, so two-component points get z = 0 and larger ones overwrite it.
            out[2] = 0.0f;
            switch (type) {
            case GL_SHORT: loadPoint<GLshort>(src, size, out); break;
            case GL_INT: loadPoint<GLint>(src, size, out); break;
            case GL_FLOAT: loadPoint<GLfloat>(src, size, out); break;
            // Only GL_DOUBLE gets here, because typeBytes has ruled out other types.
            default: loadPoint<GLdouble>(src, size, out); break;
            }
        }
        points = scratch;
    }
    ClipCodes c = startClipCheck(gc);
    for (GLint k = 0; k < count; ++k) {
        const float* q = points + size_t(k) * perPoint;
        // The fourth component is read only for size 4, as other points occupy just three floats.
        const float p[4] = {q[0], q[1], q[2], size == 4 ? q[3] : 1.0f};
        classify(gc, c, p);
    }
    if (scratch)
        _glFree(gc, scratch);
    return clipAnswer(c);
}
