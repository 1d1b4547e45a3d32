/*
 * Implements the GL matrix commands on the modelview, projection, colour and per-unit texture
 * stacks held in the context. Most commands build a column-major float matrix and load it into, or
 * multiply it onto, the top that currentMatrixStack leads to; the named-matrix load picks its
 * target from its own argument. A top whose nonIdentity is 0 stands for the identity and its
 * elements may be stale, so the flag is tested before they are used. Changes set dirty bits for
 * later validation. _glInitTransformState has to run first, because it sets the stack pointers.
 */
#include "proc_functions.h"
#include "state/matrix.h"

#include "core/configuration.h"
#include "core/shared_area.h"
#include "pixel/pixel_maps.h"
#include "state/state_common.h"
#include "state/viewport.h"

#include <cmath>
#include <cstring>

namespace {


// Leaves the stack holding one entry, the identity. The elements of storage[0] are not written,
// since a clear nonIdentity flag says they do not count. The storage must have room for depth
// entries, because pushes can move top as far as base + depth - 1.
void initStack(MatrixStack& s, Matrix* storage, int depth, uint32_t dirtyBits)
{
    s.base = s.top = storage;
    s.maxDepth = depth;
    s.depth = 0;
    s.dirtyBits = dirtyBits;
    storage[0].nonIdentity = 0;
}

// The top changed: mark what validation must redo, and the pixel paths'
// colour matrix when it is the colour stack's.
void topChanged(GLContext* gc, MatrixStack& s)
{
    // For the colour stack dirtyBits is 0, so this line changes nothing and the pixel flag below
    // carries the news instead.
    gc->transform.transformDirty |= s.dirtyBits;
    if (&s == &gc->transform.colorStack)
        gc->pixel.pixelDirty |= kDirtyColorMatrix;
}

MatrixStack& current(GLContext* gc) { return *gc->transform.currentMatrixStack; }

void loadTop(GLContext* gc, const float m[16])
{
    MatrixStack& s = current(gc);
    std::memcpy(s.top->elements, m, sizeof s.top->elements);
    // The flag is set without looking at the values, so a loaded matrix that happens to equal the
    // identity still takes the general path.
    s.top->nonIdentity = 1;
    topChanged(gc, s);
}

// top = top x m (GL post-multiplication), or m itself on an identity top.
void composeTop(GLContext* gc, const float m[16])
{
    MatrixStack& s = current(gc);
    Matrix& top = *s.top;
    // An identity top may hold stale elements, so they must not enter a product; identity x m is
    // m, which a copy gives.
    if (!top.nonIdentity) {
        std::memcpy(top.elements, m, sizeof top.elements);
    } else {
        // Each result element needs a whole row of the old top, so the product is gathered apart
        // and copied back once complete. Writing into top directly would feed new values into
        // later sums.
        float product[16];
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) {
                // Element (row r, column c) lives at 4 * c + r. For c = 3, r = 0 the sum is
                // top[0]*m[12] + top[4]*m[13] + top[8]*m[14] + top[12]*m[15].
                float sum = top.elements[r] * m[4 * c];
                for (int k = 1; k < 4; ++k)
                    sum += top.elements[4 * k + r] * m[4 * c + k];
                product[4 * c + r] = sum;
            }
        std::memcpy(top.elements, product, sizeof product);
    }
    top.nonIdentity = 1;
    topChanged(gc, s);
}

// LoadMatrix and MultMatrix in float and double, plain and transposed.
template <class T, bool Transpose, bool Multiply>
void matrixCommand(GLContext* gc, const T* m)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // The caller's values are narrowed to float and put in column-major order before the stack is
    // touched. In the transposed form v[12] (c = 3, r = 0) comes from m[3], so a row-major
    // translation lands in the last column.
    float v[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            v[4 * c + r] = float(Transpose ? m[4 * r + c] : m[4 * c + r]);
    if constexpr (Multiply)
        composeTop(gc, v);
    else
        loadTop(gc, v);
}

// Returns null for the identity name as well as for unknown names, so the caller has to handle the
// identity first.
const float* namedMatrix(GLenum name)
{
    switch (name) {
    case kYCbCrToRgbMatrixIBM: return YCbCrToRGBMatrix;
    case kRgbToYCbCrMatrixIBM: return RGBToYCbCrMatrix;
    default: return nullptr;
    }
}

}  // namespace

void _glInitTransformState(GLContext* gc)
{
    TransformState& t = gc->transform;
    initStack(t.modelviewStack, t.modelviewMatrices, kModelviewStackDepth, kDirtyModelviewStack);
    initStack(t.projectionStack, t.projectionMatrices, kProjectionStackDepth, kDirtyProjectionStack);
    for (int u = 0; u < kTextureUnits; ++u)
        initStack(t.textureStacks[u], t.textureMatrices[u], kTextureStackDepth, kDirtyTextureMatrices);
    // The colour stack gets no transform dirty bits, because its changes are reported through
    // pixelDirty.
    initStack(t.colorStack, t.colorMatrices, kColorStackDepth, 0);
    t.mvp.nonIdentity = 0;
    t.inverseModelview.nonIdentity = 0;
    t.matrixMode = GL_MODELVIEW;
    t.currentMatrixStack = &t.modelviewStack;
    // Index 3 makes colorMatrixValues read the top of the colour stack; 0 to 2 select a named
    // matrix.
    t.matrixModeIndex = 3;
    // Everything starts out dirty, so the first validation cannot rely on anything set earlier.
    t.transformDirty = kDirtyAllTransform;
    t.transformDirtyEnable = kDirtyEnableInitial;
    storeDepthRange(gc, 0.0, 1.0);
}

MatrixStack* matrixStackOf(GLContext* gc, GLenum mode)
{
    TransformState& t = gc->transform;
    switch (mode) {
    case GL_MODELVIEW: return &t.modelviewStack;
    case GL_PROJECTION: return &t.projectionStack;
    // The unit is looked up at the time of the call, so the result belongs to the unit active
    // then.
    case GL_TEXTURE: return &t.textureStacks[gc->texture.activeTexture];
    case GL_COLOR: return &t.colorStack;
    default: return nullptr;
    }
}

void out_MatrixMode(GLContext* gc, GLenum mode)
{
    if (refusedInsideBeginEnd(gc))
        return;
    TransformState& t = gc->transform;
    MatrixStack* stack = matrixStackOf(gc, mode);
    // The mode is checked before anything is stored, so a bad enumerant leaves both the mode and
    // the current stack as they were.
    if (!stack) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    if (mode == GL_COLOR) {
        // Back from a named colour matrix: the pixel paths take the stack's.
        if (t.matrixModeIndex != 3)
            gc->pixel.pixelDirty |= kDirtyColorMatrix;
        t.matrixModeIndex = 3;
    }
    t.matrixMode = mode;
    t.currentMatrixStack = stack;
}

void out_LoadIdentity(GLContext* gc)
{
    if (refusedInsideBeginEnd(gc))
        return;
    MatrixStack& s = current(gc);
    // Clearing the flag is enough; the old elements stay behind and are ignored until a load or
    // product overwrites them.
    s.top->nonIdentity = 0;
    topChanged(gc, s);
}

void out_LoadMatrixf(GLContext* gc, const GLfloat* m) { matrixCommand<GLfloat, false, false>(gc, m); }
void out_LoadMatrixd(GLContext* gc, const GLdouble* m) { matrixCommand<GLdouble, false, false>(gc, m); }
void out_LoadTransposeMatrixfARB(GLContext* gc, const GLfloat* m) { matrixCommand<GLfloat, true, false>(gc, m); }
void out_LoadTransposeMatrixdARB(GLContext* gc, const GLdouble* m) { matrixCommand<GLdouble, true, false>(gc, m); }
void out_MultMatrixf(GLContext* gc, const GLfloat* m) { matrixCommand<GLfloat, false, true>(gc, m); }
void out_MultMatrixd(GLContext* gc, const GLdouble* m) { matrixCommand<GLdouble, false, true>(gc, m); }
void out_MultTransposeMatrixfARB(GLContext* gc, const GLfloat* m) { matrixCommand<GLfloat, true, true>(gc, m); }
void out_MultTransposeMatrixdARB(GLContext* gc, const GLdouble* m) { matrixCommand<GLdouble, true, true>(gc, m); }

void out_Rotatef(GLContext* gc, GLfloat angle, GLfloat x, GLfloat y, GLfloat z)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // A zero axis has no direction and would divide by zero below, so the call leaves the matrix
    // alone and records no error.
    if (x == 0.0f && y == 0.0f && z == 0.0f)
        return;
    // The formula below needs a unit axis. For (0, 0, 2) inv is 0.5 and the axis becomes (0, 0,
    // 1).
    const float inv = 1.0f / std::sqrt(x * x + y * y + z * z);
    x *= inv;
    y *= inv;
    z *= inv;
    const float radians = angle * 0.0174532924f;  // pi/180 in single precision
    const float s = std::sin(radians), c = std::cos(radians), t = 1.0f - c;
    // Each source row is one column of the matrix. For 90 degrees about z, s is about 1 and c
    // about 0, so the first column is (0, 1, 0, 0) and x turns into y.
    const float m[16] = {
        x * x * t + c,     x * y * t + z * s, x * z * t - y * s, 0,
        x * y * t - z * s, y * y * t + c,     y * z * t + x * s, 0,
        x * z * t + y * s, y * z * t - x * s, z * z * t + c,     0,
        0,                 0,                 0,                 1,
    };
    composeTop(gc, m);
}

void out_Rotated(GLContext* gc, GLdouble angle, GLdouble x, GLdouble y, GLdouble z)
{
    out_Rotatef(gc, float(angle), float(x), float(y), float(z));
}

namespace {

// Scale and translate write their result directly on an identity top and
// change the affected elements in place otherwise.
template <class InPlace>
void changeTop(GLContext* gc, const float (&onIdentity)[16], InPlace inPlace)
{
    if (refusedInsideBeginEnd(gc))
        return;
    MatrixStack& s = current(gc);
    if (!s.top->nonIdentity)
        std::memcpy(s.top->elements, onIdentity, sizeof onIdentity);
    else
        inPlace(s.top->elements);
    s.top->nonIdentity = 1;
    topChanged(gc, s);
}

}  // namespace

void out_Scalef(GLContext* gc, GLfloat x, GLfloat y, GLfloat z)
{
    const float scale[16] = {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
    // top x scale multiplies column 0 by x, column 1 by y and column 2 by z, and leaves column 3
    // alone, so no full product is needed.
    changeTop(gc, scale, [=](float* e) {
        for (int r = 0; r < 4; ++r) {
            e[r] *= x;
            e[4 + r] *= y;
            e[8 + r] *= z;
        }
    });
}

void out_Scaled(GLContext* gc, GLdouble x, GLdouble y, GLdouble z) { out_Scalef(gc, float(x), float(y), float(z)); }

void out_Translatef(GLContext* gc, GLfloat x, GLfloat y, GLfloat z)
{
    const float translation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    // top x translation changes column 3 alone, to the top applied to (x, y, z, 1). With a top
    // that scales x by 2, translating by (3, 0, 0) adds 3 * 2 = 6 to e[12].
    changeTop(gc, translation, [=](float* e) {
        for (int r = 0; r < 4; ++r)
            e[12 + r] = z * e[8 + r] + e[12 + r] + y * e[4 + r] + x * e[r];
    });
}

void out_Translated(GLContext* gc, GLdouble x, GLdouble y, GLdouble z)
{
    out_Translatef(gc, float(x), float(y), float(z));
}

void out_PushMatrix(GLContext* gc)
{
    if (refusedInsideBeginEnd(gc))
        return;
    MatrixStack& s = current(gc);
    // depth counts the entries below the top, so a stack with maxDepth 2 takes one push and
    // refuses the second.
    if (s.depth + 1 >= s.maxDepth) {
        recordError(gc, GL_STACK_OVERFLOW);
        return;
    }
    // The new top equals the old one, so nothing is marked dirty. An identity is pushed by its
    // flag alone, without copying stale elements.
    const Matrix* old = s.top;
    ++s.depth;
    ++s.top;
    if (old->nonIdentity)
        *s.top = *old;
    else
        s.top->nonIdentity = 0;
}

void out_PopMatrix(GLContext* gc)
{
    if (refusedInsideBeginEnd(gc))
        return;
    MatrixStack& s = current(gc);
    if (s.depth - 1 < 0) {
        recordError(gc, GL_STACK_UNDERFLOW);
        return;
    }
    --s.depth;
    --s.top;
    // The uncovered matrix may differ from the popped one, and no comparison is made, so it is
    // marked as changed.
    topChanged(gc, s);
}

void out_Frustum(GLContext* gc, GLdouble leftD, GLdouble rightD, GLdouble bottomD, GLdouble topD, GLdouble nearD,
                 GLdouble farD)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // The limits are narrowed before they are checked, so two doubles that differ but round to the
    // same float are refused as equal too.
    const float left = float(leftD), right = float(rightD), bottom = float(bottomD), top = float(topD);
    const float zNear = float(nearD), zFar = float(farD);
    // A degenerate frustum has no matrix: refused, as GL requires, rather
    // than stored as infinities.
    if (zNear <= 0.0f || zFar <= 0.0f || left == right || bottom == top || zNear == zFar) {
        recordError(gc, GL_INVALID_VALUE);
        return;
    }
    const float a = 1.0f / (right - left), b = 1.0f / (top - bottom), f = 1.0f / (zFar - zNear);
    // With left = bottom = -1, right = top = 1, near 1 and far 3, a, b and f are 0.5. The z terms
    // become -2 and -3, which puts eye z = -1 at depth -1 and z = -3 at depth 1 after the divide
    // by w.
    const float m[16] = {
        2 * zNear * a,        0,                    0,                    0,
        0,                    2 * zNear * b,        0,                    0,
        (right + left) * a,   (top + bottom) * b,   -(zFar + zNear) * f,  -1,
        0,                    0,                    -2 * zFar * zNear * f, 0,
    };
    composeTop(gc, m);
}

void out_Ortho(GLContext* gc, GLdouble leftD, GLdouble rightD, GLdouble bottomD, GLdouble topD, GLdouble nearD,
               GLdouble farD)
{
    if (refusedInsideBeginEnd(gc))
        return;
    const float left = float(leftD), bottom = float(bottomD), top = float(topD);
    const float zNear = float(nearD), zFar = float(farD);
    float right = float(rightD);
    // Unlike a frustum, near and far may be zero or negative here; just an empty extent is
    // refused.
    if (left == right || bottom == top || zNear == zFar) {
        recordError(gc, GL_INVALID_VALUE);
        return;
    }
    // A projection of exactly the window moves its right edge half a pixel
    // in, so that pixel centres fall inside the last column.
    if (GlobalConfiguration.settings.settingsFlags & orthoPixelAdjust) {
        PipeInfo* pipe = gc->bind.pipeInfo;
        // Called before width and height are read, as the comparison needs an exact match. A
        // 0..640 by 0..480 projection on a 640 x 480 window goes on with right = 639.5.
        ValidateDrawableInfo(pipe);
        if (left == 0.0f && right == float(uint32_t(pipe->width)) && bottom == 0.0f &&
            top == float(uint32_t(pipe->height)))
            right -= 0.5f;
    }
    const float a = 1.0f / (right - left), b = 1.0f / (top - bottom), f = 1.0f / (zFar - zNear);
    const float m[16] = {
        2 * a,                0,                    0,                    0,
        0,                    2 * b,                0,                    0,
        0,                    0,                    -2 * f,               0,
        -(right + left) * a,  -(top + bottom) * b,  -(zFar + zNear) * f,  1,
    };
    composeTop(gc, m);
}

void out_LoadNamedMatrixIBM(GLContext* gc, GLenum mode, GLenum name)
{
    if (refusedInsideBeginEnd(gc))
        return;
    TransformState& t = gc->transform;
    if (mode == GL_COLOR) {
        if (name < kIdentityMatrixIBM || name > kRgbToYCbCrMatrixIBM) {
            recordError(gc, GL_INVALID_ENUM);
            return;
        }
        // The three names are consecutive, so they map to 0, 1 and 2, the indices
        // colorMatrixValues tests. The colour stack itself is not modified.
        int index = int(name - kIdentityMatrixIBM);
        if (index != t.matrixModeIndex) {
            t.matrixModeIndex = index;
            gc->pixel.pixelDirty |= kDirtyColorMatrix;
        }
        return;
    }
    MatrixStack* s;
    switch (mode) {
    case GL_MODELVIEW: s = &t.modelviewStack; break;
    case GL_PROJECTION: s = &t.projectionStack; break;
    case GL_TEXTURE: s = &t.textureStacks[gc->texture.activeTexture]; break;
    default: recordError(gc, GL_INVALID_ENUM); return;
    }
    if (name == kIdentityMatrixIBM) {
        // The target stack comes from the mode argument, so the current matrix mode and
        // currentMatrixStack stay unchanged.
        s->top->nonIdentity = 0;
    } else if (const float* m = namedMatrix(name)) {
        std::memcpy(s->top->elements, m, sizeof s->top->elements);
        s->top->nonIdentity = 1;
    } else {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    topChanged(gc, *s);
}

const float* colorMatrixValues(const GLContext* gc)
{
    switch (gc->transform.matrixModeIndex) {
    case 1: return YCbCrToRGBMatrix;
    case 2: return RGBToYCbCrMatrix;
    case 3: return matrixValues(*gc->transform.colorStack.top);
    // Index 0, the named identity, ends up here.
    default: return identityMatrixValues;
    }
}
