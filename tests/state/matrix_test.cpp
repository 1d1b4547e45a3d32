// Matrix commands on every stack against a double-precision reference,
// stack limits and errors, the identity flag, the named matrices and the
// glOrtho half-pixel rule.
#include <gtest/gtest.h>

#include "support/context_fixture.h"
#include "support/window_drawable.h"

#include "core/configuration.h"
#include "core/screen.h"
#include "core/shared_area.h"
#include "pixel/pixel_maps.h"
#include "state/get.h"
#include "state/initial_state.h"
#include "state/matrix.h"

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Column-major, as GL stores matrices.
using Ref = std::array<double, 16>;

Ref identity()
{
    Ref m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}

// Computes a * b with element (row, column) at index 4 * column + row. GL commands compose the
// same way, current matrix on the left, so callers pass the old top as a and the command's matrix
// as b. The result is a separate array, which lets callers assign it back over an argument.
Ref multiply(const Ref& a, const Ref& b)
{
    // The braces zero the array. The inner loop only adds to its elements, so they must start at
    // 0.
    Ref r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                r[4 * c + row] += a[4 * k + row] * b[4 * c + k];
    return r;
}

// Reads sixteen floats from v. Widening to double is exact, so the reference gets precisely the
// values handed to GL.
Ref fromFloats(const float* v)
{
    Ref m;
    for (int i = 0; i < 16; ++i)
        m[i] = v[i];
    return m;
}

Ref transposed(const Ref& m)
{
    Ref t;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            t[4 * r + c] = m[4 * c + r];
    return t;
}

// The angle is in degrees. The axis may have any length but zero, which would divide by zero here;
// the zero axis has a test of its own further down.
Ref rotation(double angle, double x, double y, double z)
{
    double n = std::sqrt(x * x + y * y + z * z);
    x /= n;
    y /= n;
    z /= n;
    double a = angle * M_PI / 180, s = std::sin(a), c = std::cos(a), t = 1 - c;
    // Each group of four values is a column, not a row. About the z axis this gives a first column
    // of (c, s, 0, 0) and a second of (-s, c, 0, 0).
    return {x * x * t + c, x * y * t + z * s, x * z * t - y * s, 0, x * y * t - z * s, y * y * t + c,
            y * z * t + x * s, 0, x * z * t + y * s, y * z * t - x * s, z * z * t + c, 0, 0, 0, 0, 1};
}

// For (-1, 2, -0.5, 1.5, 0.5, 20) the scales are 1 / 3 and 1 / 2, and the third column is (1/3,
// 1/2, -20.5/19.5, -1). Planes that coincide divide by zero, so they appear only in the error
// table, which needs no reference.
Ref frustum(double l, double r, double b, double t, double n, double f)
{
    return {2 * n / (r - l), 0, 0, 0, 0, 2 * n / (t - b), 0, 0, (r + l) / (r - l), (t + b) / (t - b),
            -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n), 0};
}

// A bottom above the top is legal and flips y: with b = 5 and t = -5 the y scale is 2 / -10 =
// -0.2. The x offset for l = -10 and r = 30 is -20 / 40 = -0.5.
Ref ortho(double l, double r, double b, double t, double n, double f)
{
    return {2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, -2 / (f - n), 0,
            -(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1};
}

// Both samples hold values that a float stores exactly, so loading the double one loses nothing.
// Neither is symmetric, so a missed transpose shows, and their bottom rows differ from 0 0 0 1, so
// code that assumes an affine matrix fails too.
constexpr float kSample[16] = {0.5f, 1.5f, -2, 0.25f, 3, -1, 0.75f, 2, 1, 4, -0.5f, 1, -3, 2.5f, 6, 1};
constexpr double kSampleD[16] = {2, -1, 0.125, 0, 0.5, 3, -2, 1, 1.5, 0, 1, -0.25, 4, -6, 2, 1};

// One command on the current stack, and what it does to the reference.
struct Command {
    // Becomes part of a test name, so it must keep to letters and digits.
    const char* name;
    std::function<void(GLContext*)> run;
    // Maps the top before the command to the top after it. The loads ignore their argument; the
    // other commands multiply on its right.
    std::function<Ref(const Ref&)> apply;
};

// Two suites share this table. Besides matching its reference, an entry must mark the stack's
// dirty bits, and it may push at most one entry, because the colour stack holds only two.
const Command kCommands[] = {
    {"LoadIdentity", [](GLContext* gc) { out_LoadIdentity(gc); }, [](const Ref&) { return identity(); }},
    {"LoadMatrixf", [](GLContext* gc) { out_LoadMatrixf(gc, kSample); }, [](const Ref&) { return fromFloats(kSample); }},
    {"LoadMatrixd", [](GLContext* gc) { out_LoadMatrixd(gc, kSampleD); },
     [](const Ref&) { return Ref(std::to_array(kSampleD)); }},
    {"LoadTransposeMatrixf", [](GLContext* gc) { out_LoadTransposeMatrixfARB(gc, kSample); },
     [](const Ref&) { return transposed(fromFloats(kSample)); }},
    {"LoadTransposeMatrixd", [](GLContext* gc) { out_LoadTransposeMatrixdARB(gc, kSampleD); },
     [](const Ref&) { return transposed(std::to_array(kSampleD)); }},
    {"MultMatrixf", [](GLContext* gc) { out_MultMatrixf(gc, kSample); },
     [](const Ref& m) { return multiply(m, fromFloats(kSample)); }},
    {"MultMatrixd", [](GLContext* gc) { out_MultMatrixd(gc, kSampleD); },
     [](const Ref& m) { return multiply(m, std::to_array(kSampleD)); }},
    {"MultTransposeMatrixf", [](GLContext* gc) { out_MultTransposeMatrixfARB(gc, kSample); },
     [](const Ref& m) { return multiply(m, transposed(fromFloats(kSample))); }},
    {"MultTransposeMatrixd", [](GLContext* gc) { out_MultTransposeMatrixdARB(gc, kSampleD); },
     [](const Ref& m) { return multiply(m, transposed(std::to_array(kSampleD))); }},
    {"Rotatef", [](GLContext* gc) { out_Rotatef(gc, 30, 1, 2, 3); },
     [](const Ref& m) { return multiply(m, rotation(30, 1, 2, 3)); }},
    {"Rotated", [](GLContext* gc) { out_Rotated(gc, -75, 0, 0, 2); },
     [](const Ref& m) { return multiply(m, rotation(-75, 0, 0, 1)); }},
    {"Scalef", [](GLContext* gc) { out_Scalef(gc, 2, -3, 0.5f); },
     [](const Ref& m) { return multiply(m, Ref{2, 0, 0, 0, 0, -3, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1}); }},
    {"Scaled", [](GLContext* gc) { out_Scaled(gc, 4, 1, -1); },
     [](const Ref& m) { return multiply(m, Ref{4, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}); }},
    {"Translatef", [](GLContext* gc) { out_Translatef(gc, 1, -2, 3); },
     [](const Ref& m) { return multiply(m, Ref{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, -2, 3, 1}); }},
    {"Translated", [](GLContext* gc) { out_Translated(gc, -0.5, 0.25, 8); },
     [](const Ref& m) { return multiply(m, Ref{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.5, 0.25, 8, 1}); }},
    {"Frustum", [](GLContext* gc) { out_Frustum(gc, -1, 2, -0.5, 1.5, 0.5, 20); },
     [](const Ref& m) { return multiply(m, frustum(-1, 2, -0.5, 1.5, 0.5, 20)); }},
    {"Ortho", [](GLContext* gc) { out_Ortho(gc, -10, 30, 5, -5, -1, 100); },
     [](const Ref& m) { return multiply(m, ortho(-10, 30, 5, -5, -1, 100)); }},
    {"PushThenScale",
     [](GLContext* gc) {
         // The push has to copy the top, or the scale would not compose with the earlier matrix.
         // The extra entry stays on the stack for the caller to unwind.
         out_PushMatrix(gc);
         out_Scalef(gc, 3, 3, 3);
     },
     [](const Ref& m) { return multiply(m, Ref{3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1}); }},
    {"PushScalePop",
     [](GLContext* gc) {
         // The top ends as it began, so the reference is unchanged, yet the dirty bits must still
         // be set at the end.
         out_PushMatrix(gc);
         out_Scalef(gc, 3, 3, 3);
         out_PopMatrix(gc);
     },
     [](const Ref& m) { return m; }},
};

struct StackCase {
    const char* name;
    GLenum mode;
    // The active texture unit. It is what separates the two texture rows, which share their mode
    // and query.
    int unit;
    GLenum query;
};

const StackCase kStacks[] = {
    {"Modelview", GL_MODELVIEW, 0, GL_MODELVIEW_MATRIX},
    {"Projection", GL_PROJECTION, 0, GL_PROJECTION_MATRIX},
    {"Texture0", GL_TEXTURE, 0, GL_TEXTURE_MATRIX},
    {"Texture1", GL_TEXTURE, 1, GL_TEXTURE_MATRIX},
    {"Color", GL_COLOR, 0, GL_COLOR_MATRIX},
};

ContextPtr newContext()
{
    ContextPtr gc = makeBareContext();
    // Here -1 stands for being outside glBegin and glEnd. Zero would not do, since it equals
    // GL_POINTS, a valid primitive mode.
    gc->beginEnd.beginEndWord = -1;
    _glInitTransformState(gc.get());
    _glInitTextureState(gc.get());
    return gc;
}

// Goes through glGet instead of reading the stack's elements, because those can be stale while the
// top is flagged as identity. The name must be that of a sixteen-element matrix, as v has no
// initial values.
Ref queried(GLContext* gc, GLenum pname)
{
    float v[16];
    out_GetFloatv(gc, pname, v);
    return fromFloats(v);
}

// The tolerance is 2e-6 up to magnitude 1 and grows with the expected value beyond that: an
// expected -6 allows 1.2e-5. A mismatch doesn't stop the loop, so all differing elements are
// reported.
void expectNear(const Ref& got, const Ref& want, const std::string& what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], want[i], 2e-6 * std::max(1.0, std::fabs(want[i]))) << what << ", element " << i;
}

// Crosses the stacks with the commands, so a new row in either table is run against the whole of
// the other.
class MatrixCommand : public ::testing::TestWithParam<std::tuple<StackCase, Command>> {};

// Each command twice on a stack that holds a non-trivial matrix: once on
// an identity top and once composed.
TEST_P(MatrixCommand, MatchesTheReference)
{
    const auto& [stack, command] = GetParam();
    ContextPtr gc = newContext();
    // Set before the mode is chosen, so that the selection, the command and the query all see the
    // same unit.
    gc->texture.activeTexture = stack.unit;
    out_MatrixMode(gc.get(), stack.mode);
    Ref ref = identity();
    ref = command.apply(ref);
    command.run(gc.get());
    expectNear(queried(gc.get(), stack.query), ref, "on the identity");
    // Removes the entry that PushThenScale leaves. Without this its second run would overflow the
    // two-entry colour stack. This depth counts from 0, unlike the one glGet reports, which starts
    // at 1.
    while (gc->transform.currentMatrixStack->depth > 0)
        out_PopMatrix(gc.get());
    out_LoadMatrixd(gc.get(), kSampleD);
    out_Rotatef(gc.get(), 10, 0, 1, 0);
    // Built from the same two steps as the GL calls above, so both sides start the second run from
    // an equal, non-identity matrix.
    ref = multiply(std::to_array(kSampleD), rotation(10, 0, 1, 0));
    ref = command.apply(ref);
    command.run(gc.get());
    expectNear(queried(gc.get(), stack.query), ref, "composed");
    // A GL error stays recorded until it is read, so this one check covers both runs.
    EXPECT_EQ(gc->bind.error, GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(AllStacks, MatrixCommand, ::testing::Combine(::testing::ValuesIn(kStacks),
                                                                      ::testing::ValuesIn(kCommands)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Which dirty bits each stack's top marks.
struct DirtyCase {
    const char* name;
    GLenum mode;
    // Compared for equality, so an extra bit fails as well as a missing one. The colour row
    // expects 0 here because its changes are recorded in the pixel bits instead.
    uint32_t transformBits;
    uint32_t pixelBits;
};

class MatrixDirty : public ::testing::TestWithParam<DirtyCase> {};

TEST_P(MatrixDirty, TopChangesMarkTheStacksBits)
{
    const DirtyCase& c = GetParam();
    for (const Command& command : kCommands) {
        // A fresh context per command keeps one command's bits from satisfying the check of the
        // next.
        ContextPtr gc = newContext();
        out_MatrixMode(gc.get(), c.mode);
        // Cleared after the mode is set, so that only bits raised by the command itself are
        // counted.
        gc->transform.transformDirty = 0;
        gc->pixel.pixelDirty = 0;
        command.run(gc.get());
        EXPECT_EQ(gc->transform.transformDirty, c.transformBits) << command.name;
        EXPECT_EQ(gc->pixel.pixelDirty, c.pixelBits) << command.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Stacks, MatrixDirty,
                         ::testing::Values(DirtyCase{"Modelview", GL_MODELVIEW, 0x17, 0},
                                           DirtyCase{"Projection", GL_PROJECTION, 0x18, 0},
                                           DirtyCase{"Texture", GL_TEXTURE, 0x1FE0, 0},
                                           DirtyCase{"ColorMarksThePixelPaths", GL_COLOR, 0, 0x20F0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DepthCase {
    const char* name;
    GLenum mode;
    GLenum depthQuery;
    // The stack's capacity, counted as glGet counts it, with the initial matrix as the first
    // entry.
    int entries;
};

class MatrixStackLimits : public ::testing::TestWithParam<DepthCase> {};

TEST_P(MatrixStackLimits, OverflowAtTheLastEntryAndUnderflowAtTheFirst)
{
    const DepthCase& c = GetParam();
    ContextPtr gc = newContext();
    out_MatrixMode(gc.get(), c.mode);
    GLint depth = 0;
    out_GetIntegerv(gc.get(), c.depthQuery, &depth);
    EXPECT_EQ(depth, 1);
    // Only the initial entry exists, so this pop must be refused. The push count below also relies
    // on the refusal leaving the depth at 1.
    out_PopMatrix(gc.get());
    EXPECT_EQ(out_GetError(gc.get()), GLenum(GL_STACK_UNDERFLOW));
    // Starts at 1 because one entry is already there: 31 pushes fill the modelview stack and a
    // single push fills the colour stack.
    for (int i = 1; i < c.entries; ++i)
        out_PushMatrix(gc.get());
    EXPECT_EQ(out_GetError(gc.get()), GLenum(GL_NO_ERROR));
    out_GetIntegerv(gc.get(), c.depthQuery, &depth);
    EXPECT_EQ(depth, c.entries);
    // Marks the last entry. Those below it are identity with 0 in element 12, so the final check
    // can tell whether the refused push moved the top.
    out_Translatef(gc.get(), 1, 2, 3);
    out_PushMatrix(gc.get());
    EXPECT_EQ(out_GetError(gc.get()), GLenum(GL_STACK_OVERFLOW));
    out_GetIntegerv(gc.get(), c.depthQuery, &depth);
    EXPECT_EQ(depth, c.entries) << "a refused push changes nothing";
    float m[16];
    out_GetFloatv(gc.get(), c.mode == GL_COLOR ? GL_COLOR_MATRIX : c.mode == GL_MODELVIEW ? GL_MODELVIEW_MATRIX
                                                     : c.mode == GL_PROJECTION         ? GL_PROJECTION_MATRIX
                                                                                       : GL_TEXTURE_MATRIX,
                  m);
    EXPECT_EQ(m[12], 1.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Stacks, MatrixStackLimits,
    ::testing::Values(DepthCase{"Modelview", GL_MODELVIEW, GL_MODELVIEW_STACK_DEPTH, 32},
                      DepthCase{"Projection", GL_PROJECTION, GL_PROJECTION_STACK_DEPTH, 4},
                      DepthCase{"Texture", GL_TEXTURE, GL_TEXTURE_STACK_DEPTH, 4},
                      DepthCase{"Color", GL_COLOR, GL_COLOR_MATRIX_STACK_DEPTH, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// LoadIdentity only clears a flag and leaves the elements alone, so every reader has to look at
// nonIdentity first. The test follows the flag through a query, a push and a multiplication.
TEST(Matrix, IdentityFlagHidesStaleElements)
{
    ContextPtr gc = newContext();
    out_LoadMatrixf(gc.get(), kSample);
    out_LoadIdentity(gc.get());
    EXPECT_EQ(gc->transform.modelviewStack.top->elements[1], kSample[1]) << "the old values stay";
    expectNear(queried(gc.get(), GL_MODELVIEW_MATRIX), identity(), "after LoadIdentity");
    // The push must carry the flag to the new entry, or old values such as the 1.5 in element 1
    // could surface.
    out_PushMatrix(gc.get());
    expectNear(queried(gc.get(), GL_MODELVIEW_MATRIX), identity(), "pushed identity");
    EXPECT_EQ(gc->transform.modelviewStack.top->nonIdentity, 0u);
    // The product must be the sample itself. Multiplying by the stale elements would give the
    // sample squared.
    out_MultMatrixf(gc.get(), kSample);
    expectNear(queried(gc.get(), GL_MODELVIEW_MATRIX), fromFloats(kSample), "identity times M");
}

// An axis of zero length can't be normalised, so the call must leave the matrix, its flag and the
// dirty bits as they were, and it records no error.
TEST(Matrix, RotationWithoutAxisDoesNothing)
{
    ContextPtr gc = newContext();
    gc->transform.transformDirty = 0;
    out_Rotatef(gc.get(), 30, 0, 0, 0);
    EXPECT_EQ(gc->transform.transformDirty, 0u);
    EXPECT_EQ(gc->transform.modelviewStack.top->nonIdentity, 0u);
    EXPECT_EQ(out_GetError(gc.get()), GLenum(GL_NO_ERROR));
}

struct MatrixErrorCase {
    const char* name;
    // May make several calls, but must leave the context outside glBegin and glEnd, since the test
    // queries it afterwards.
    std::function<void(GLContext*)> call;
    GLenum error;
};

class MatrixError : public ::testing::TestWithParam<MatrixErrorCase> {};

TEST_P(MatrixError, RecordsTheErrorAndLeavesTheStack)
{
    ContextPtr gc = newContext();
    // A non-identity matrix makes an unwanted reset or multiplication visible. The load sets dirty
    // bits of its own, which is why they are cleared next.
    out_LoadMatrixf(gc.get(), kSample);
    gc->transform.transformDirty = 0;
    GetParam().call(gc.get());
    EXPECT_EQ(out_GetError(gc.get()), GetParam().error);
    expectNear(queried(gc.get(), GL_MODELVIEW_MATRIX), fromFloats(kSample), "unchanged");
    EXPECT_EQ(gc->transform.transformDirty, 0u);
    // Matters for the rows that call MatrixMode: a refused mode must not become current.
    EXPECT_EQ(gc->transform.matrixMode, GLenum(GL_MODELVIEW));
}

// The frustum and ortho rows break one rule at a time. Frustum needs positive near and far planes,
// while ortho accepts a negative near plane and rejects only pairs that are equal.
const MatrixErrorCase kMatrixErrors[] = {
    {"MatrixModeUnknown", [](GLContext* gc) { out_MatrixMode(gc, GL_TEXTURE_2D); }, GL_INVALID_ENUM},
    {"FrustumNearZero", [](GLContext* gc) { out_Frustum(gc, -1, 1, -1, 1, 0, 10); }, GL_INVALID_VALUE},
    {"FrustumFarNegative", [](GLContext* gc) { out_Frustum(gc, -1, 1, -1, 1, 1, -10); }, GL_INVALID_VALUE},
    {"FrustumLeftIsRight", [](GLContext* gc) { out_Frustum(gc, 1, 1, -1, 1, 1, 10); }, GL_INVALID_VALUE},
    {"FrustumBottomIsTop", [](GLContext* gc) { out_Frustum(gc, -1, 1, 2, 2, 1, 10); }, GL_INVALID_VALUE},
    {"FrustumNearIsFar", [](GLContext* gc) { out_Frustum(gc, -1, 1, -1, 1, 5, 5); }, GL_INVALID_VALUE},
    {"OrthoLeftIsRight", [](GLContext* gc) { out_Ortho(gc, 3, 3, -1, 1, -1, 1); }, GL_INVALID_VALUE},
    {"OrthoBottomIsTop", [](GLContext* gc) { out_Ortho(gc, -1, 1, 0, 0, -1, 1); }, GL_INVALID_VALUE},
    {"OrthoNearIsFar", [](GLContext* gc) { out_Ortho(gc, -1, 1, -1, 1, 2, 2); }, GL_INVALID_VALUE},
    {"NamedMatrixUnknownName", [](GLContext* gc) { out_LoadNamedMatrixIBM(gc, GL_MODELVIEW, 103103); },
     GL_INVALID_ENUM},
    {"NamedColourMatrixUnknownName", [](GLContext* gc) { out_LoadNamedMatrixIBM(gc, GL_COLOR, 103099); },
     GL_INVALID_ENUM},
    {"NamedMatrixUnknownMode", [](GLContext* gc) { out_LoadNamedMatrixIBM(gc, GL_TEXTURE_2D, 103101); },
     GL_INVALID_ENUM},
    {"InsideBeginEnd",
     [](GLContext* gc) {
         // Enters the begin state by writing the field directly. It goes back to -1 before
         // returning, because the error and matrix queries that follow are themselves not allowed
         // between glBegin and glEnd.
         gc->beginEnd.beginEndWord = GL_QUADS;
         out_LoadIdentity(gc);
         out_Translatef(gc, 1, 1, 1);
         out_PushMatrix(gc);
         out_MatrixMode(gc, GL_PROJECTION);
         gc->beginEnd.beginEndWord = -1;
     },
     GL_INVALID_OPERATION},
};

INSTANTIATE_TEST_SUITE_P(Errors, MatrixError, ::testing::ValuesIn(kMatrixErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Matrix, NamedMatrices)
{
    ContextPtr gc = newContext();
    gc->pixel.pixelDirty = 0;
    // A named colour matrix is selected beside the colour stack, not loaded into it. The mode
    // index becomes 1 where plain GL_COLOR gives 3, and the stack's own top is still identity when
    // it is selected again below.
    out_LoadNamedMatrixIBM(gc.get(), GL_COLOR, kYCbCrToRgbMatrixIBM);
    EXPECT_EQ(gc->pixel.pixelDirty, 0x20F0u);
    EXPECT_EQ(gc->transform.matrixModeIndex, 1);
    gc->pixel.pixelDirty = 0;
    out_LoadNamedMatrixIBM(gc.get(), GL_COLOR, kYCbCrToRgbMatrixIBM);
    // Naming the matrix already in use must not mark the pixel paths again.
    EXPECT_EQ(gc->pixel.pixelDirty, 0u) << "the same matrix again";
    expectNear(queried(gc.get(), GL_COLOR_MATRIX), fromFloats(YCbCrToRGBMatrix), "named colour matrix");
    // Column 3, row 0, which is the constant added to the first output component.
    EXPECT_FLOAT_EQ(YCbCrToRGBMatrix[4 * 3 + 0], -0.874f);
    out_MatrixMode(gc.get(), GL_COLOR);
    EXPECT_EQ(gc->transform.matrixModeIndex, 3);
    // The bits were 0 before the MatrixMode call, so they come from the switch back to the stack's
    // matrix.
    EXPECT_EQ(gc->pixel.pixelDirty, 0x20F0u) << "back to the stack's matrix";
    expectNear(queried(gc.get(), GL_COLOR_MATRIX), identity(), "colour stack top");

    // Named matrices load into the stack the mode names, whatever the
    // current mode.
    gc->transform.transformDirty = 0;
    out_LoadNamedMatrixIBM(gc.get(), GL_PROJECTION, kRgbToYCbCrMatrixIBM);
    EXPECT_EQ(gc->transform.transformDirty, 0x18u);
    expectNear(queried(gc.get(), GL_PROJECTION_MATRIX), fromFloats(RGBToYCbCrMatrix), "projection");
    // The current mode is still GL_COLOR here, so this shows that the load went to the projection
    // stack alone.
    EXPECT_EQ(gc->transform.colorStack.top->nonIdentity, 0u);
    out_LoadNamedMatrixIBM(gc.get(), GL_PROJECTION, kIdentityMatrixIBM);
    expectNear(queried(gc.get(), GL_PROJECTION_MATRIX), identity(), "identity by name");
}

// With the settings' half-pixel flag, a projection of exactly the window
// moves its right edge half a pixel in.
struct OrthoCase {
    const char* name;
    double right, top;
    bool adjust;
    // The right edge the resulting matrix should be built from: half a pixel less than right when
    // the rule applies, otherwise right itself.
    double expectedRight;
};

class OrthoHalfPixel : public ::testing::TestWithParam<OrthoCase> {};

TEST_P(OrthoHalfPixel, OnlyTheWindowsOwnProjection)
{
    const OrthoCase& c = GetParam();
    ContextPtr gc = newContext();
    WindowDrawable window(640, 480);
    gc->bind.pipeInfo = &window.pipe;
    // The configuration is global to the process, so the flags are saved here and put back right
    // after the call, before any check, to keep them from reaching other tests.
    const uint32_t saved = GlobalConfiguration.settings.settingsFlags;
    GlobalConfiguration.settings.settingsFlags = c.adjust ? 0x200 : 0;
    out_Ortho(gc.get(), 0, c.right, 0, c.top, -1, 1);
    GlobalConfiguration.settings.settingsFlags = saved;
    // No mode was set, so the call acts on the initial modelview stack. The shift is small: 2 /
    // 639.5 and 2 / 640 differ by about 2.44e-6, just above the 2e-6 tolerance, so a looser
    // expectNear would no longer tell the two apart.
    expectNear(queried(gc.get(), GL_MODELVIEW_MATRIX), ortho(0, c.expectedRight, 0, c.top, -1, 1), c.name);
    EXPECT_EQ(window.drawLock, 0u) << "the drawable lock is given back";
}

// The window is 640 by 480. Each row after the first changes one condition, and a single pixel of
// difference in width or height is enough to leave the right edge alone.
INSTANTIATE_TEST_SUITE_P(Settings, OrthoHalfPixel,
                         ::testing::Values(OrthoCase{"WindowSize", 640, 480, true, 639.5},
                                           OrthoCase{"OtherHeight", 640, 479, true, 640},
                                           OrthoCase{"OtherWidth", 641, 480, true, 641},
                                           OrthoCase{"FlagOff", 640, 480, false, 640}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
