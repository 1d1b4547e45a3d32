// Viewport, depth range, scissor and clip planes on the simulated device:
// the exact register words, clamps and errors, both paths; the clip checks
// and glGetClipPlane.
#include <gtest/gtest.h>

#include "state_fixture.h"

#include "core/error.h"
#include "state/get.h"
#include "state/transform_validation.h"
#include "state/viewport.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace statetest;

// Exactly 2^-11, so it and 1 minus it are exact floats and the expected words can be compared bit
// for bit. The x bias fraction has it added, the negated y bias fraction has it taken away.
constexpr float kHalfPixel = 0.00048828125f;

// The words are two packets: 0x3A00000F with the x and y bias fractions and the x and y scales,
// then 0xE0C200FF with the integer biases, x in the high half and y in the low half. The stored
// box is what the query returns, after the size clamp.
struct ViewportCase {
    const char* name;
    GLint x, y;
    GLsizei w, h;
    std::vector<uint32_t> words;
    GLint stored[4];
};

class Viewport : public StateTest, public ::testing::WithParamInterface<ViewportCase> {};

// Goes through the immediate path, so the words are there without a validation.
TEST_P(Viewport, WordsAndStoredBox)
{
    const ViewportCase& c = GetParam();
    makeContext();
    rout_Viewport(gc, c.x, c.y, c.w, c.h);
    EXPECT_EQ(sent(), namedWords(c.words));
    GLint box[4];
    out_GetIntegerv(gc, GL_VIEWPORT, box);
    EXPECT_EQ(std::vector<GLint>(box, box + 4), std::vector<GLint>(c.stored, c.stored + 4));
    EXPECT_EQ(gc->bind.error, GLenum(GL_NO_ERROR));
}

// The scales are w/2 and -h/2; the biases are the box centre, y negated, split into integer and
// fraction. OddSize has its centre at 50.5, 25.5: x gives 50 (0x32) and a fraction of 0.5, y gives
// -25 (0xFFE7) and -0.5, raised by 1. ClampedTo4000 halves the clamped width, hence 2000 and not
// 2500. In FarOrigin 70000 - 65536 leaves 4464 (0x1170), and the zero height makes the y scale
// -0.0f, whose bits differ from 0.
INSTANTIATE_TEST_SUITE_P(
    Sim, Viewport,
    ::testing::Values(
        // x bias 60, y bias 45: ix 60, iy -45.
        ViewportCase{"Offset", 10, 20, 100, 50,
                     {0x3A00000F, f(kHalfPixel), f(1.0f - kHalfPixel), f(50), f(-25), 0xE0C200FF, 0x003CFFD3},
                     {10, 20, 100, 50}},
        ViewportCase{"OddSize", 0, 0, 101, 51,
                     {0x3A00000F, f(0.5f + kHalfPixel), f((-0.5f - kHalfPixel) + 1.0f), f(50.5f), f(-25.5f),
                      0xE0C200FF, 0x0032FFE7},
                     {0, 0, 101, 51}},
        ViewportCase{"ClampedTo4000", 0, 0, 5000, 300,
                     {0x3A00000F, f(kHalfPixel), f(1.0f - kHalfPixel), f(2000), f(-150), 0xE0C200FF, 0x07D0FF6A},
                     {0, 0, 4000, 300}},
        // Negative and far origins: the word keeps the low 16 bits of each.
        ViewportCase{"NegativeOrigin", -100, -40, 40, 20,
                     {0x3A00000F, f(kHalfPixel), f(1.0f - kHalfPixel), f(20), f(-10), 0xE0C200FF, 0xFFB0001E},
                     {-100, -40, 40, 20}},
        ViewportCase{"FarOrigin", 70000, 0, 0, 0,
                     {0x3A00000F, f(kHalfPixel), f(1.0f - kHalfPixel), f(0), f(-0.0f), 0xE0C200FF, 0x11700000},
                     {70000, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The rout_ calls send their words at once; the out_ calls store the state and mark its group, and
// validation sends the words later.
TEST_F(StateTest, ViewportErrorsAndTheRecordPath)
{
    makeContext();
    rout_Viewport(gc, 0, 0, 200, 100);
    // Drains the words of the valid call, so that the empty result below belongs to the refused
    // one.
    sentWords();
    rout_Viewport(gc, 1, 2, -1, 5);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{});
    // The refused call must leave the earlier box in place, not just send nothing.
    EXPECT_EQ(gc->transform.viewport[2], 200.0f);

    // Starts from no dirty groups, so the exact comparison below shows what the refused call
    // marked.
    gc->attrib.attributeDirty = 0;
    out_Viewport(gc, 0, 0, 3, -1);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(gc->attrib.attributeDirty, kGroupViewport) << "marked before the test";
    out_Viewport(gc, 4, 6, 8, 10);
    out_DepthRange(gc, 0.25, 0.75);
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{});
    // One group carries both the viewport and the depth range, in that order. The box centre is 4
    // + 4 = 8 and 6 + 5 = 11, so the integer word is 0x0008 and -11 (0xFFF5).
    _glValidateAttributeState(gc, gc->attrib.attributeDirty);
    EXPECT_EQ(sent(), namedWords({0x3A00000F, f(kHalfPixel), f(1.0f - kHalfPixel), f(4), f(-5), 0xE0C200FF,
                                     0x0008FFF5, 0x3A100003, f(0.25f), f(0.75f)}));
}

struct DepthRangeCase {
    const char* name;
    double zNear, zFar;
    float storedNear, storedFar;
};

class DepthRange : public StateTest, public ::testing::WithParamInterface<DepthRangeCase> {};

// The range is compared by bits because -0.0 equals 0.0 as a float and would hide a sign that was
// not removed.
TEST_P(DepthRange, ClampedByBitPattern)
{
    const DepthRangeCase& c = GetParam();
    makeContext();
    rout_DepthRange(gc, c.zNear, c.zFar);
    EXPECT_EQ(sent(), namedWords({0x3A100003, f(c.storedNear), f(c.storedFar)}));
    float range[2];
    out_GetFloatv(gc, GL_DEPTH_RANGE, range);
    EXPECT_EQ(f(range[0]), f(c.storedNear));
    EXPECT_EQ(f(range[1]), f(c.storedFar));
    // Half the difference and half the sum map -1..1 onto near..far. Reversed, 0.7 to 0.2, gives
    // -0.25 and 0.45: at -1 that is 0.7, at 1 it is 0.2.
    EXPECT_FLOAT_EQ(gc->transform.windowTransform[4], (c.storedFar - c.storedNear) * 0.5f);
    EXPECT_FLOAT_EQ(gc->transform.windowTransform[5], (c.storedFar + c.storedNear) * 0.5f);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A set sign bit gives 0 and a pattern above that of 1.0 gives 1, which also settles the NaNs by
// their sign; ordinary comparisons with a NaN are false and would let it through. Reversed stays
// reversed, as near may lie beyond far.
INSTANTIATE_TEST_SUITE_P(Sim, DepthRange,
                         ::testing::Values(DepthRangeCase{"OutsideBothEnds", -0.5, 2.0, 0.0f, 1.0f},
                                           DepthRangeCase{"Reversed", 0.7, 0.2, 0.7f, 0.2f},
                                           DepthRangeCase{"NegativeZero", -0.0, 1.0, 0.0f, 1.0f},
                                           DepthRangeCase{"Infinities", -kInf, kInf, 0.0f, 1.0f},
                                           DepthRangeCase{"NaNs", -kNaN, kNaN, 0.0f, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each word holds x in its high half and negated y in its low half: word0 is the left edge and the
// last row, word1 the last column and the first row, with both ends inclusive.
struct ScissorCase {
    const char* name;
    GLint x, y;
    GLsizei w, h;
    uint32_t word0, word1;
};

class Scissor : public StateTest, public ::testing::WithParamInterface<ScissorCase> {};

// Feedback mode is set to show that the words are still sent there. The query returns the caller's
// box even where the register edges were clamped.
TEST_P(Scissor, WordsInEveryModeAndTheBoxAsGiven)
{
    const ScissorCase& c = GetParam();
    makeContext();
    gc->header.renderMode = GL_FEEDBACK;
    rout_Scissor(gc, c.x, c.y, c.w, c.h);
    EXPECT_EQ(sent(), namedWords({0x80BE0003, c.word0, c.word1}));
    GLint box[4];
    out_GetIntegerv(gc, GL_SCISSOR_BOX, box);
    EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{c.x, c.y, c.w, c.h}));
}

// Window ends at column 639 (0x027F) and row 479, negated to 0xFE21. Edges beyond 16 bits stop at
// 0x7FFF, and INT_MAX + INT_MAX must not overflow on the way. EmptyBox runs from column 5 to
// column 4, so its right edge lies before its left and it covers nothing.
INSTANTIATE_TEST_SUITE_P(
    Sim, Scissor,
    ::testing::Values(ScissorCase{"Window", 0, 0, 640, 480, 0x0000FE21, 0x027F0000},
                      ScissorCase{"RightClamped", 0, 0, 100000, 10, 0x0000FFF7, 0x7FFF0000},
                      ScissorCase{"Negative", -10, -20, 5, 5, 0xFFF60010, 0xFFFA0014},
                      ScissorCase{"FarEdgesDoNotWrap", INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0x7FFF8001, 0x7FFF8001},
                      ScissorCase{"EmptyBox", 5, 5, 0, 0, 0x0005FFFC, 0x0004FFFB}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StateTest, ScissorWithANegativeSizeIsRefused)
{
    makeContext();
    rout_Scissor(gc, 0, 0, 10, -1);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{});
}

// ---------------------------------------------------------------------------
// Clip planes

TEST_F(StateTest, ClipPlaneIsStoredInEyeSpace)
{
    makeContext();
    const GLdouble equation[4] = {1, 0, 0, -2};
    rout_ClipPlane(gc, GL_CLIP_PLANE1, equation);
    EXPECT_EQ(sent(), namedWords({0x3910000F, f(1), f(0), f(0), f(-2)})) << "identity modelview: unchanged";

    // Under a translation by (5, 0, 0) the plane x = 2 moves to x = 7.
    out_Translatef(gc, 5, 0, 0);
    // A plane is multiplied by the inverse modelview, so the distance becomes -2 - 5 = -7. The
    // header carries the plane's number: 0x391 for plane 1, 0x393 for plane 3.
    rout_ClipPlane(gc, GL_CLIP_PLANE3, equation);
    EXPECT_EQ(sent(), namedWords({0x3930000F, f(1), f(0), f(0), f(-7)}));
    GLdouble back[4];
    out_GetClipPlane(gc, GL_CLIP_PLANE3, back);
    EXPECT_EQ(std::vector<GLdouble>(back, back + 4), (std::vector<GLdouble>{1, 0, 0, -7}));
    EXPECT_EQ(gc->transform.transformDirty & kDirtyInverse, 0u) << "the inverse was brought up to date";
}

TEST_F(StateTest, ClipPlaneErrorsAndTheRecordPath)
{
    makeContext();
    const GLdouble equation[4] = {0, 1, 0, 0};
    gc->attrib.attributeDirty = 0;
    // The first name past the six planes; the call with GL_CLIP_PLANE0 - 1 below tries the other
    // end of the range.
    out_ClipPlane(gc, GL_CLIP_PLANE0 + 6, equation);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(gc->attrib.attributeDirty, kGroupTransform) << "marked all the same";
    rout_ClipPlane(gc, GL_CLIP_PLANE0 - 1, equation);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_INVALID_ENUM));
    // Filled with a value no plane here has, so a write by the refused query would show.
    GLdouble back[4] = {9, 9, 9, 9};
    out_GetClipPlane(gc, GL_CLIP_PLANE0 + 6, back);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(back[0], 9.0);
    out_ClipPlane(gc, GL_CLIP_PLANE4, equation);
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{});
    // The plane is stored when recorded, so the query sees it although no validation has sent it.
    out_GetClipPlane(gc, GL_CLIP_PLANE4, back);
    EXPECT_EQ(back[1], 1.0);
}

TEST_F(StateTest, ClipPlaneWithFrustumPlanesInTheSpareSlots)
{
    makeContext();
    TransformState& t = gc->transform;
    t.polyclipFlags = kFrustumPlanesLoaded;
    std::memcpy(t.frustumPlanes, frustumClipPlanes, sizeof t.frustumPlanes);
    const GLdouble equation[4] = {-1, 0, 0, 3};  // leans towards the right plane, slot 1
    rout_ClipPlane(gc, GL_CLIP_PLANE2, equation);
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{}) << "a disabled plane's slot holds a frustum plane";
    // Written directly instead of through an enable call, so the words below come from the plane
    // call alone. Bit 2 is plane 2.
    gc->enable.clipEnables = 0x4;
    rout_ClipPlane(gc, GL_CLIP_PLANE2, equation);
    // One call now rewrites three slots: 2 with the user plane, 1 with (0, 1, 0, 1) and 5 with the
    // user plane again.
    EXPECT_EQ(sent(), namedWords({0x3920000F, f(-1), f(0), f(0), f(3), 0x3910000F, f(0), f(1), f(0), f(1),
                                     0x3950000F, f(-1), f(0), f(0), f(3)}));
}

// ---------------------------------------------------------------------------
// Clip checks

struct ClipCheckCase {
    // The box is the minimum corner, then the maximum. The answers are 103090 for wholly outside
    // one plane, 103092 for wholly inside and 103091 for anything between.
    const char* name;
    float box[6];
    uint32_t userPlanes;
    GLuint answer;
};

class ClipBoundingBox : public StateTest, public ::testing::WithParamInterface<ClipCheckCase> {};

TEST_P(ClipBoundingBox, ClassifiesAgainstTheFrustumAndUserPlanes)
{
    const ClipCheckCase& c = GetParam();
    makeContext();
    // User plane 0 keeps z <= 0.5 (eye space), plane 1 keeps x >= 0.
    const GLdouble below[4] = {0, 0, -1, 0.5}, right[4] = {1, 0, 0, 0};
    out_ClipPlane(gc, GL_CLIP_PLANE0, below);
    out_ClipPlane(gc, GL_CLIP_PLANE1, right);
    // Both planes are defined in every case, but count only when their bit is set here.
    gc->enable.clipEnables = c.userPlanes;
    const float* b = c.box;
    EXPECT_EQ(out_ClipBoundingBoxIBM(gc, b[0], b[1], b[2], b[3], b[4], b[5]), c.answer);
    EXPECT_EQ(gc->bind.error, GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(
    Sim, ClipBoundingBox,
    ::testing::Values(ClipCheckCase{"LeftOfTheFrustum", {-5, -0.5f, -0.5f, -2, 0.5f, 0.5f}, 0, 103090},
                      ClipCheckCase{"StraddlesTheLeftPlane", {-2, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}, 0, 103091},
                      ClipCheckCase{"Inside", {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}, 0, 103092},
                      ClipCheckCase{"OutsideAUserPlane", {-0.5f, -0.5f, 0.6f, 0.5f, 0.5f, 0.9f}, 0x1, 103090},
                      ClipCheckCase{"CrossesAUserPlane", {-0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.9f}, 0x1, 103091},
                      ClipCheckCase{"InsideTheUserPlanes", {0.1f, -0.5f, -0.5f, 0.5f, 0.5f, 0.4f}, 0x3, 103092},
                      // The corners at z -5 lie outside the frustum, those
                      // at z 0.9 outside the user plane: no one plane has
                      // every corner outside, and the box reaches into the
                      // visible part.
                      ClipCheckCase{"OutsideDifferentPlanes", {-0.5f, -0.5f, -5, 0.5f, 0.5f, 0.9f}, 0x1, 103091}),
    [](const auto& info) { return std::string(info.param.name); });

// The box is the centre plus and minus the radius: 0.9 gives 0.4 to 1.4, across the plane x = 1,
// and 3 gives 2.5 to 3.5, beyond it.
TEST_F(StateTest, ClipBoundingSphereIsItsBox)
{
    makeContext();
    EXPECT_EQ(out_ClipBoundingSphereIBM(gc, 0, 0, 0, 0.5f), 103092u);
    EXPECT_EQ(out_ClipBoundingSphereIBM(gc, 0.9f, 0, 0, 0.5f), 103091u);
    EXPECT_EQ(out_ClipBoundingSphereIBM(gc, 3, 0, 0, 0.5f), 103090u);
    // GL_POINTS is 0, so a zero word means inside glBegin. The call then returns 0, which is none
    // of the three answers.
    gc->beginEnd.beginEndWord = GL_POINTS;
    EXPECT_EQ(out_ClipBoundingSphereIBM(gc, 0, 0, 0, 1), 0u);
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_OPERATION));
}

TEST_F(StateTest, ClipCheckUsesTheCompositeMatrix)
{
    makeContext();
    out_Translatef(gc, 10, 0, 0);
    EXPECT_EQ(out_ClipBoundingBoxIBM(gc, -0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f), 103090u);
    EXPECT_EQ(gc->transform.transformDirty & kDirtyComposite, 0u);
    // Must mark the composite matrix dirty again, or the second check would still see the box at
    // 9.5 to 10.5.
    out_LoadIdentity(gc);
    EXPECT_EQ(out_ClipBoundingBoxIBM(gc, -0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f), 103092u);
}

struct VerticesCase {
    const char* name;
    GLint size;
    GLenum type;
    GLint stride;
    std::vector<uint8_t> bytes;
    GLint count;
    GLuint answer;
    GLenum error;
};

// The list converts its literals to T, so the bytes have the width and layout that the GL type of
// the case names.
template <class T>
std::vector<uint8_t> bytesOf(std::initializer_list<T> values)
{
    std::vector<uint8_t> b(values.size() * sizeof(T));
    std::memcpy(b.data(), values.begin(), b.size());
    return b;
}

class ClipBoundingVertices : public StateTest, public ::testing::WithParamInterface<VerticesCase> {};

TEST_P(ClipBoundingVertices, ConvertsEveryTypeAndChecksItsArguments)
{
    const VerticesCase& c = GetParam();
    makeContext();
    // A copy, because the parameter is const and the call takes a non-const pointer.
    std::vector<uint8_t> data = c.bytes;
    EXPECT_EQ(out_ClipBoundingVerticesIBM(gc, c.size, c.type, c.stride, c.count, data.data()), c.answer);
    EXPECT_EQ(gc->bind.error, c.error);
}

// FloatsWithW tests x against w: 2/1 and 4/2 both lie at 2, outside. The stride is in bytes, and
// 99 is padding that must be skipped. A zero count is answered before the type is looked at.
// Errors return 103091, so a caller that ignores them does not drop the object. At 16 bytes for
// four floats, 0x10000000 points need 2^32 bytes, which wraps to 0 in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Sim, ClipBoundingVertices,
    ::testing::Values(
        VerticesCase{"FloatsInPlace", 3, GL_FLOAT, 0, bytesOf<float>({0, 0, 0, 0.5f, 0.5f, 0.5f}), 2, 103092, 0},
        VerticesCase{"FloatsWithW", 4, GL_FLOAT, 0, bytesOf<float>({2, 0, 0, 1, 4, 0, 0, 2}), 2, 103090, 0},
        // Two floats a point: z is 0.
        VerticesCase{"TwoFloats", 2, GL_FLOAT, 0, bytesOf<float>({0.5f, 0.5f, -0.5f, 3}), 2, 103091, 0},
        VerticesCase{"Shorts", 3, GL_SHORT, 0, bytesOf<int16_t>({-3, 0, 0, -2, 0, 0}), 2, 103090, 0},
        VerticesCase{"IntsWithStride", 3, GL_INT, 16, bytesOf<int32_t>({0, 0, 0, 99, 2, 0, 0, 99}), 2, 103091, 0},
        VerticesCase{"Doubles", 3, GL_DOUBLE, 0, bytesOf<double>({0.25, 0.25, 0.25}), 1, 103092, 0},
        VerticesCase{"NoPointsEvenOfAnUnknownType", 3, GL_UNSIGNED_BYTE, 0, {}, 0, 103090, 0},
        VerticesCase{"SizeFive", 5, GL_FLOAT, 0, {}, 1, 103091, GL_INVALID_VALUE},
        VerticesCase{"SizeOne", 1, GL_FLOAT, 0, {}, 1, 103091, GL_INVALID_VALUE},
        VerticesCase{"NegativeCount", 3, GL_FLOAT, 0, {}, -1, 103091, GL_INVALID_VALUE},
        VerticesCase{"UnknownType", 3, GL_UNSIGNED_INT, 0, bytesOf<uint32_t>({0, 0, 0}), 1, 103091, GL_INVALID_ENUM},
        // More points than a 32-bit allocation holds: refused before
        // anything is allocated or read.
        VerticesCase{"CountBeyondTheAllocation", 3, GL_SHORT, 0, {}, 0x10000000, 103091, GL_INVALID_VALUE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StateTest, ClipBoundingVerticesScratchFailureIsAnError)
{
    makeContext();
    // Makes allocations fail. Points of two floats cannot be used in place, so this call needs the
    // scratch memory.
    kxAllocFailHook = [](uint32_t) { return true; };
    const float points[6] = {0, 0, 0, 1, 1, 1};
    GLuint answer = out_ClipBoundingVerticesIBM(gc, 2, GL_FLOAT, 0, 3, const_cast<float*>(points));
    // The hook is global, so it is removed before the checks and cannot reach later tests.
    kxAllocFailHook = nullptr;
    EXPECT_EQ(answer, 103091u);
    EXPECT_NE(gc->bind.error, GLenum(GL_NO_ERROR));
}

}  // namespace
