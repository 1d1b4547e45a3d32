// The Get machinery: the conversion matrix, the rows of the transform,
// enable, visual and constant state, errors, glGetError and glGetString.
#include <gtest/gtest.h>

#include "support/context_fixture.h"
#include "state_fixture.h"

#include "state/attribute_groups.h"
#include "state/enable.h"
#include "state/get.h"
#include "state/initial_state.h"
#include "state/matrix.h"
#include "state/viewport.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Checks what the Get calls answer, first the conversion routine alone, then whole queries against
// a context whose fields the tests set directly. Most queries go through the get helper, which
// picks the entry point from the value type and checks a guard element after the expected values.
// Pending errors outlive a query, so tests read out_GetError to prove a call clean and to clear
// the way for the next check. Begin/End is simulated by writing beginEndWord, where -1 means
// outside; it has to be put back before an error can be read.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Source values in one kind, and what each destination receives.
struct ConvertCase {
    const char* name;
    // The kind handed to the converter must agree with whichever of the three vectors below is
    // filled, because the values travel as an untyped pointer.
    GetSource source;
    std::vector<float> floats;
    std::vector<int32_t> ints;
    std::vector<uint8_t> bytes;
    // The count passed to the converter. The number of values expected back is asInt.size(), which
    // is larger for FourNormalized: 1 goes in and four numbers come out.
    int n;
    std::vector<GLint> asInt;
    // Sized separately from asInt, since a FourNormalized source writes only n booleans.
    std::vector<GLboolean> asBoolean;
};

class ConvertResult : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertResult, EveryDestination)
{
    const ConvertCase& c = GetParam();
    // Takes the first vector that is not empty, so a case fills exactly one of them.
    const void* values = !c.floats.empty() ? static_cast<const void*>(c.floats.data())
                         : !c.ints.empty() ? static_cast<const void*>(c.ints.data())
                                           : static_cast<const void*>(c.bytes.data());
    const size_t written = c.asInt.size();
    // Room for sixteen values, a whole matrix, and one guard element.
    GLfloat asFloat[17];
    GLdouble asDouble[17];
    GLint asInt[17];
    GLboolean asBoolean[17];
    // The fill values appear in no expected result, so an element that was not written stands out.
    std::fill(std::begin(asFloat), std::end(asFloat), -99.0f);
    std::fill(std::begin(asDouble), std::end(asDouble), -99.0);
    std::fill(std::begin(asInt), std::end(asInt), -99);
    std::fill(std::begin(asBoolean), std::end(asBoolean), 99);
    _glConvertResult(nullptr, c.source, values, GetDestination::Float, asFloat, c.n);
    _glConvertResult(nullptr, c.source, values, GetDestination::Double, asDouble, c.n);
    _glConvertResult(nullptr, c.source, values, GetDestination::Int, asInt, c.n);
    _glConvertResult(nullptr, c.source, values, GetDestination::Boolean, asBoolean, c.n);
    for (size_t k = 0; k < written; ++k) {
        // The conditional mixes float and integer operands, so its type is float and an integer
        // source passes through float before it becomes a double. The present integers survive
        // that exactly; a new row with 16777217 would not.
        double want = !c.floats.empty() ? c.floats[k] : !c.ints.empty() ? c.ints[k] : c.bytes[k];
        // A NaN never equals itself, so EXPECT_EQ cannot be used for it. The integer check below
        // still applies and expects 0.
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(asFloat[k]));
            EXPECT_TRUE(std::isnan(asDouble[k]));
        } else {
            EXPECT_EQ(asFloat[k], float(want)) << k;
            EXPECT_EQ(asDouble[k], want) << k;
        }
        EXPECT_EQ(asInt[k], c.asInt[k]) << k;
    }
    // The element just past the last expected value must still hold the fill.
    EXPECT_EQ(asFloat[written], -99.0f) << "no more than the row's values";
    EXPECT_EQ(asInt[written], -99);
    EXPECT_EQ(std::vector<GLboolean>(asBoolean, asBoolean + c.asBoolean.size()), c.asBoolean);
    EXPECT_EQ(asBoolean[c.asBoolean.size()], 99);
}

// 0.49999997 must read 0: adding 0.5 in single precision would round to 1.0 and answer 1, so the
// sum needs more precision. For 3e9 the low 32 bits give 3000000000 - 4294967296 = -1294967296. A
// normalised 5.0 is 10737412500, and taking off 2 * 4294967296 leaves 2147477908; it wraps and is
// not clamped.
const ConvertCase kConvertCases[] = {
    // To the nearest integer, halves up: floor(x + 0.5), negative values
    // too (a zoom of -1 reads -1); a NaN is true and answers 0.
    {"FloatsRoundHalfUp", GetSource::Float, {2.5f, -2.5f, 0.49999997f, -0.0f, kNaN, -1.0f, -2.2f, -0.6f, -1.5f},
     {}, {}, 9, {3, -2, 0, 0, 0, -1, -2, -1, -1}, {1, 1, 1, 0, 1, 1, 1, 1, 1}},
    // Beyond 32 bits: the low word of the 64-bit integer; beyond 64 bits: 0.
    {"FloatsBeyondThirtyTwoBits", GetSource::Float, {3e9f, -3e9f, 1e20f, -1e19f}, {}, {}, 4,
     {-1294967296, 1294967296, 0, 0}, {1, 1, 1, 1}},
    {"Ints", GetSource::Int, {}, {7, -1, 0, INT32_MIN}, {}, 4, {7, -1, 0, INT32_MIN}, {1, 1, 0, 1}},
    {"Booleans", GetSource::Boolean, {}, {}, {1, 0}, 2, {1, 0}, {1, 0}},
    // The normalised factor 4294965000 / 2: 1.0 is 2147482500.
    {"Normalized", GetSource::Normalized, {1.0f, -1.0f, 0.5f, 0.0f, 5.0f}, {}, {}, 5,
     {2147482500, -2147482500, 1073741250, 0, 2147477908}, {1, 1, 1, 0, 1}},
    // Four values whatever the count, except into booleans.
    {"FourNormalized", GetSource::FourNormalized, {0.25f, 0.0f, 1.0f, -0.5f}, {}, {}, 1,
     {536870625, 0, 2147482500, -1073741250}, {1}},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ConvertResult, ::testing::ValuesIn(kConvertCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Source kinds 1, 2 and 7 and destinations 0 and 5 lie outside the handled values. One output
// serves all five calls, so a write by any of them would show at the end.
TEST(ConvertResult, UnknownKindsWriteNothing)
{
    const float value = 1.0f;
    GLint out = -99;
    _glConvertResult(nullptr, GetSource(1), &value, GetDestination::Int, &out, 1);
    _glConvertResult(nullptr, GetSource(2), &value, GetDestination::Int, &out, 1);
    _glConvertResult(nullptr, GetSource(7), &value, GetDestination::Int, &out, 1);
    _glConvertResult(nullptr, GetSource::Float, &value, GetDestination(0), &out, 1);
    _glConvertResult(nullptr, GetSource::Float, &value, GetDestination(5), &out, 1);
    EXPECT_EQ(out, -99);
}

// ---------------------------------------------------------------------------
// Rows

ContextPtr newContext(bool rgba = true)
{
    ContextPtr gc = makeBareContext();
    // Outside Begin/End. Without this the queries would record GL_INVALID_OPERATION instead of
    // answering.
    gc->beginEnd.beginEndWord = -1;
    gc->header.renderMode = GL_RENDER;
    // Both flags come from the one argument, so exactly one of them is set.
    gc->visual.rgbaMode = rgba;
    gc->visual.colorIndexMode = !rgba;
    _glInitTransformState(gc.get());
    _glInitTextureState(gc.get());
    _glInitAttributeState(gc.get());
    return gc;
}

// Asks for pname in the form that matches T and returns the n values expected. The vector starts
// with n + 1 elements of 99; the last is checked and then removed. With n = 0 the check proves
// that nothing was written at all, and after a refused query the returned elements still read 99.
template <class T>
std::vector<T> get(GLContext* gc, GLenum pname, int n)
{
    std::vector<T> v(n + 1, T(99));
    if constexpr (std::is_same_v<T, GLboolean>)
        out_GetBooleanv(gc, pname, v.data());
    else if constexpr (std::is_same_v<T, GLint>)
        out_GetIntegerv(gc, pname, v.data());
    else if constexpr (std::is_same_v<T, GLfloat>)
        out_GetFloatv(gc, pname, v.data());
    else
        out_GetDoublev(gc, pname, v.data());
    EXPECT_EQ(v[n], T(99)) << "pname 0x" << std::hex << pname << " wrote past its " << std::dec << n << " values";
    v.pop_back();
    return v;
}

struct RowCase {
    const char* name;
    GLenum pname;
    // Its length is also the number of values the query must write.
    std::vector<GLint> ints;
};

class GetConstant : public ::testing::TestWithParam<RowCase> {};

// Asks for integers and doubles and expects the same numbers from both, so these values are not
// scaled on the way to integers.
TEST_P(GetConstant, AnswersTheImplementationsValue)
{
    const RowCase& c = GetParam();
    ContextPtr gc = newContext();
    EXPECT_EQ(get<GLint>(gc.get(), c.pname, int(c.ints.size())), c.ints);
    std::vector<GLdouble> d = get<GLdouble>(gc.get(), c.pname, int(c.ints.size()));
    for (size_t k = 0; k < c.ints.size(); ++k)
        EXPECT_EQ(d[k], double(c.ints[k]));
    EXPECT_EQ(gc->bind.error, GLenum(GL_NO_ERROR));
}

// Most rows are fixed limits, but the last five depend on what newContext sets up. A matrix stack
// counts its current matrix and so starts at depth 1, while the attribute stack starts at 0.
INSTANTIATE_TEST_SUITE_P(
    Constants, GetConstant,
    ::testing::Values(RowCase{"MaxViewportDims", GL_MAX_VIEWPORT_DIMS, {4000, 4000}},
                      RowCase{"MaxModelviewStackDepth", GL_MAX_MODELVIEW_STACK_DEPTH, {32}},
                      RowCase{"MaxProjectionStackDepth", GL_MAX_PROJECTION_STACK_DEPTH, {4}},
                      RowCase{"MaxTextureStackDepth", GL_MAX_TEXTURE_STACK_DEPTH, {4}},
                      RowCase{"MaxColorMatrixStackDepth", GL_MAX_COLOR_MATRIX_STACK_DEPTH, {2}},
                      RowCase{"MaxClipPlanes", GL_MAX_CLIP_PLANES, {6}},
                      RowCase{"MaxLights", GL_MAX_LIGHTS, {16}},
                      RowCase{"MaxAttribStackDepth", GL_MAX_ATTRIB_STACK_DEPTH, {16}},
                      RowCase{"MaxListNesting", GL_MAX_LIST_NESTING, {64}},
                      RowCase{"MaxPixelMapTable", GL_MAX_PIXEL_MAP_TABLE, {65536}},
                      RowCase{"MaxNameStackDepth", GL_MAX_NAME_STACK_DEPTH, {128}},
                      RowCase{"SubpixelBits", GL_SUBPIXEL_BITS, {10}},
                      RowCase{"MaxTextureUnits", GL_MAX_TEXTURE_UNITS_ARB, {2}},
                      RowCase{"MaxElementsVertices", GL_MAX_ELEMENTS_VERTICES, {0x7FFFFFFF}},
                      RowCase{"LineWidthRange", GL_LINE_WIDTH_RANGE, {1, 255}},
                      RowCase{"PointSizeRange", GL_POINT_SIZE_RANGE, {1, 1}},
                      RowCase{"AliasedPointSizeRange", GL_ALIASED_POINT_SIZE_RANGE, {1, 31}},
                      RowCase{"AliasedLineWidthRange", GL_ALIASED_LINE_WIDTH_RANGE, {1, 256}},
                      RowCase{"StackDepthOfAFreshContext", GL_MODELVIEW_STACK_DEPTH, {1}},
                      RowCase{"AttribStackDepth", GL_ATTRIB_STACK_DEPTH, {0}},
                      RowCase{"MatrixMode", GL_MATRIX_MODE, {GL_MODELVIEW}},
                      RowCase{"RenderMode", GL_RENDER_MODE, {GL_RENDER}},
                      RowCase{"ActiveTexture", GL_ACTIVE_TEXTURE_ARB, {GL_TEXTURE0_ARB}}),
    [](const auto& info) { return std::string(info.param.name); });

// The viewport is cut towards zero and does not follow the half-up rule: -2.75 reads -2, where
// rounding would give -3, and 3.5 reads 3, not 4. 2147483648 is one past the largest 32-bit
// integer and reads INT32_MIN.
TEST(GetRows, ViewportAnswersWholeNumbers)
{
    ContextPtr gc = newContext();
    gc->transform.viewport[0] = -2.75f;
    gc->transform.viewport[1] = 3.5f;
    gc->transform.viewport[2] = 100;
    gc->transform.viewport[3] = 2147483648.0f;
    EXPECT_EQ(get<GLint>(gc.get(), GL_VIEWPORT, 4), (std::vector<GLint>{-2, 3, 100, INT32_MIN}));
    // The row's values are integers, whatever the destination.
    EXPECT_EQ(get<GLfloat>(gc.get(), GL_VIEWPORT, 4), (std::vector<GLfloat>{-2, 3, 100, -2147483648.0f}));
}

TEST(GetRows, MatricesAndTheirTransposes)
{
    ContextPtr gc = newContext();
    // Sixteen different values, so that a swapped row and column cannot go unnoticed.
    const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    out_MatrixMode(gc.get(), GL_PROJECTION);
    out_LoadMatrixf(gc.get(), m);
    std::vector<GLfloat> plain = get<GLfloat>(gc.get(), GL_PROJECTION_MATRIX, 16);
    std::vector<GLdouble> transposed = get<GLdouble>(gc.get(), GL_TRANSPOSE_PROJECTION_MATRIX_ARB, 16);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            // Matrices are stored by column: the 2 at index 1 is column 0, row 1, and moves to
            // index 4 in the transposed answer.
            EXPECT_EQ(plain[4 * c + r], m[4 * c + r]);
            EXPECT_EQ(transposed[4 * r + c], m[4 * c + r]);
        }
    out_LoadIdentity(gc.get());
    EXPECT_EQ(get<GLfloat>(gc.get(), GL_PROJECTION_MATRIX, 16),
              std::vector<GLfloat>(identityMatrixValues, identityMatrixValues + 16));
    // The texture matrix and depth of the active unit.
    gc->texture.activeTexture = 1;
    out_MatrixMode(gc.get(), GL_TEXTURE);
    // Only unit 1 is pushed and loaded, so its depth becomes 2 while unit 0 must still answer
    // depth 1 and an identity matrix.
    out_PushMatrix(gc.get());
    out_LoadMatrixf(gc.get(), m);
    EXPECT_EQ(get<GLint>(gc.get(), GL_TEXTURE_STACK_DEPTH, 1), std::vector<GLint>{2});
    // Element 5 is on the diagonal: 6 in m, 1 in the identity, which is enough to tell the two
    // units apart.
    EXPECT_EQ(get<GLfloat>(gc.get(), GL_TEXTURE_MATRIX, 16)[5], 6.0f);
    gc->texture.activeTexture = 0;
    EXPECT_EQ(get<GLint>(gc.get(), GL_TEXTURE_STACK_DEPTH, 1), std::vector<GLint>{1});
    EXPECT_EQ(get<GLfloat>(gc.get(), GL_TEXTURE_MATRIX, 16)[5], 1.0f);
    EXPECT_EQ(get<GLint>(gc.get(), GL_ACTIVE_TEXTURE_ARB, 1), std::vector<GLint>{GL_TEXTURE0_ARB});
    // Integers of a matrix follow the float rule.
    out_LoadMatrixf(gc.get(), m);
    EXPECT_EQ(get<GLint>(gc.get(), GL_MODELVIEW_MATRIX, 16)[0], 1);
}

TEST(GetRows, DepthRangeAndScissorBox)
{
    ContextPtr gc = newContext();
    EXPECT_EQ(get<GLdouble>(gc.get(), GL_DEPTH_RANGE, 2), (std::vector<GLdouble>{0, 1}));
    // The near value is larger than the far one, and the pair must come back in the order given,
    // neither sorted nor swapped.
    storeDepthRange(gc.get(), 0.25, 0.125);
    EXPECT_EQ(get<GLfloat>(gc.get(), GL_DEPTH_RANGE, 2), (std::vector<GLfloat>{0.25f, 0.125f}));
    // Depth values follow the plain float rule and are not normalised: floor(0.25 + 0.5) is 0.
    EXPECT_EQ(get<GLint>(gc.get(), GL_DEPTH_RANGE, 2), (std::vector<GLint>{0, 0}));
    gc->transform.scissorBox[0] = -3;
    gc->transform.scissorBox[2] = 640;
    EXPECT_EQ(get<GLint>(gc.get(), GL_SCISSOR_BOX, 4), (std::vector<GLint>{-3, 0, 640, 0}));
    // Any value other than zero is true, the negative -3 included.
    EXPECT_EQ(get<GLboolean>(gc.get(), GL_SCISSOR_BOX, 4), (std::vector<GLboolean>{1, 0, 1, 0}));
}

TEST(GetRows, VisualRows)
{
    ContextPtr gc = newContext(false);
    gc->visual.doubleBuffer = true;
    gc->visual.indexBits = 8;
    gc->visual.depthBits = 24;
    // Index 2 is the blue entry, as the GL_BLUE_BITS query below shows.
    gc->visual.colorBits[2] = 5;
    EXPECT_EQ(get<GLboolean>(gc.get(), GL_RGBA_MODE, 1), std::vector<GLboolean>{GL_FALSE});
    EXPECT_EQ(get<GLboolean>(gc.get(), GL_INDEX_MODE, 1), std::vector<GLboolean>{GL_TRUE});
    EXPECT_EQ(get<GLint>(gc.get(), GL_DOUBLEBUFFER, 1), std::vector<GLint>{1});
    EXPECT_EQ(get<GLint>(gc.get(), GL_INDEX_BITS, 1), std::vector<GLint>{8});
    EXPECT_EQ(get<GLfloat>(gc.get(), GL_DEPTH_BITS, 1), std::vector<GLfloat>{24});
    EXPECT_EQ(get<GLint>(gc.get(), GL_BLUE_BITS, 1), std::vector<GLint>{5});
    EXPECT_EQ(get<GLint>(gc.get(), GL_STEREO, 1), std::vector<GLint>{0});
}

// Every capability glGet answers is answered as IsEnabled answers it.
TEST(GetRows, CapabilitiesAnswerAsIsEnabled)
{
    ContextPtr gc = newContext();
    // Outside GL_RENDER the occlusion test's enable starts no count on
    // the adapter, which this context without a command buffer lacks.
    gc->header.renderMode = GL_SELECT;
    int queried = 0;
    for (const Capability& c : capability::kTable) {
        // On comes before off, so each capability is disabled again before the next one is tried.
        for (bool on : {true, false}) {
            (on ? out_Enable : out_Disable)(gc.get(), c.cap);
            std::vector<GLboolean> b = get<GLboolean>(gc.get(), c.cap, 1);
            // A capability that cannot be queried must record an error and leave the output alone.
            // Reading the error here also clears it; left pending, it would fail the check after
            // the loops.
            if (!c.queried) {
                EXPECT_EQ(out_GetError(gc.get()), GLenum(GL_INVALID_ENUM)) << std::hex << c.cap;
                EXPECT_EQ(b[0], 99);
                continue;
            }
            EXPECT_EQ(b[0], on ? GL_TRUE : GL_FALSE) << std::hex << c.cap;
            EXPECT_EQ(get<GLint>(gc.get(), c.cap, 1)[0], on ? 1 : 0);
            EXPECT_EQ(get<GLdouble>(gc.get(), c.cap, 1)[0], on ? 1.0 : 0.0);
            // Adds one only in the pass with the capability on, so each capability counts once.
            queried += on;
        }
    }
    // Pins the number of queryable capabilities, so a change to the table's queried flags has to
    // be matched here.
    EXPECT_EQ(queried, 78);
    EXPECT_EQ(out_GetError(gc.get()), GLenum(GL_NO_ERROR));
}

// The current values and the raster position, in the forms the records
// hold them.
TEST(GetRows, CurrentColorByItsTagKind)
{
    ContextPtr gc = newContext();
    CurrentState& cur = gc->current;
    cur.colorTag = kColor4Tag;
    const float rgba[4] = {1.0f, 0.0f, 0.5f, 1.0f};
    std::memcpy(cur.color, rgba, sizeof rgba);
    // As integers, colours use the normalised factor: 1.0 becomes 2147482500 and 0.5 becomes
    // 1073741250.
    EXPECT_EQ(get<GLint>(gc.get(), GL_CURRENT_COLOR, 4),
              (std::vector<GLint>{2147482500, 0, 1073741250, 2147482500}));
    cur.colorTag = kColor3Tag;
    cur.color[3] = 0.25f;  // a Color3 reads alpha 1
    EXPECT_EQ(get<GLfloat>(gc.get(), GL_CURRENT_COLOR, 4), (std::vector<GLfloat>{1.0f, 0.0f, 0.5f, 1.0f}));
    cur.colorTag = kColorKindPacked;
    *reinterpret_cast<uint32_t*>(cur.color) = 0x80FF4000;  // alpha, red, green, blue
    // The single-precision value nearest to 1/255, given by its bits because the results are
    // compared exactly.
    const float byte = std::bit_cast<float>(0x3B808081u);
    // The packed word 0x80FF4000 splits into alpha 128, red 255, green 64 and blue 0, and is
    // answered in the order red, green, blue, alpha.
    EXPECT_EQ(get<GLfloat>(gc.get(), GL_CURRENT_COLOR, 4),
              (std::vector<GLfloat>{255 * byte, 64 * byte, 0.0f, 128 * byte}));
    cur.colorTag = kIndexTag;
    // A count of 0 makes get check that the first element was left alone; the next line shows that
    // this is not an error either.
    EXPECT_EQ(get<GLfloat>(gc.get(), GL_CURRENT_COLOR, 0), std::vector<GLfloat>{}) << "no colour kind: nothing";
    EXPECT_EQ(out_GetError(gc.get()), GLenum(GL_NO_ERROR));
}

TEST(GetRows, CurrentAttributes)
{
    ContextPtr gc = newContext();
    CurrentState& cur = gc->current;
    cur.normal[0] = -1.0f;
    cur.normal[1] = 0.5f;
    cur.normal[2] = 0.0f;
    // Red 255, green 128, blue 0 in the same packed layout. The query answers four values, the
    // last from the top byte, which is 0 here.
    cur.secondaryColor = 0x00FF8000;
    cur.index = 2.5f;
    cur.fogCoordinate = -1.5f;
    cur.edgeFlag = 0;
    const float unit1[4] = {0.5f, -2.0f, 3.0f, 4.0f};
    std::memcpy(cur.texCoord[1], unit1, sizeof unit1);
    // Normals are normalised as integers, while the index and fog coordinate below are rounded
    // half up: 2.5 reads 3 and -1.5 reads -1.
    EXPECT_EQ(get<GLint>(gc.get(), GL_CURRENT_NORMAL, 3), (std::vector<GLint>{-2147482500, 1073741250, 0}));
    const float byte = std::bit_cast<float>(0x3B808081u);
    EXPECT_EQ(get<GLfloat>(gc.get(), GL_CURRENT_SECONDARY_COLOR_EXT, 4),
              (std::vector<GLfloat>{255 * byte, 128 * byte, 0.0f, 0.0f}));
    EXPECT_EQ(get<GLint>(gc.get(), GL_CURRENT_INDEX, 1), std::vector<GLint>{3});
    EXPECT_EQ(get<GLint>(gc.get(), GL_CURRENT_FOG_COORDINATE_EXT, 1), std::vector<GLint>{-1});
    EXPECT_EQ(get<GLboolean>(gc.get(), GL_EDGE_FLAG, 1), std::vector<GLboolean>{GL_FALSE});
    EXPECT_EQ(get<GLfloat>(gc.get(), GL_CURRENT_TEXTURE_COORDS, 4), (std::vector<GLfloat>{0, 0, 0, 0}));
    // The texture coordinate query follows the active unit; unit 0 still held zeros in the check
    // above.
    gc->texture.activeTexture = 1;
    EXPECT_EQ(get<GLfloat>(gc.get(), GL_CURRENT_TEXTURE_COORDS, 4), std::vector<GLfloat>(unit1, unit1 + 4));
    EXPECT_EQ(out_GetError(gc.get()), GLenum(GL_NO_ERROR));
}

TEST(GetRows, RasterPositionInBothVisuals)
{
    for (bool rgba : {true, false}) {
        ContextPtr gc = newContext(rgba);
        // A raster index is stored scaled by 256 and multiplied back by this factor: 0x0380 is
        // 896, and 896 / 256 = 3.5.
        gc->strings.inverseIndexScale = 1.0f / 256.0f;
        SFVertex& r = gc->rasterPos.rasterVertex;
        r.frontColor = rgba ? 0x40FF0080u : 0x0380u;  // RGBA 0xAARRGGBB; an index of 3.5 times 256
        // The last window element, 0.125, and the last clip element, 8, differ so that the
        // position query shows which one it uses.
        const float window[4] = {10.5f, 20.25f, 0.5f, 0.125f}, clip[4] = {1, 2, 3, 8};
        std::memcpy(r.windowPos, window, sizeof window);
        std::memcpy(r.clipPos, clip, sizeof clip);
        // 9 + 16 + 144 = 169, so the distance is 13, the full length of the eye vector and not its
        // depth of 12.
        r.eyePos[0] = 3.0f;
        r.eyePos[1] = -4.0f;
        r.eyePos[2] = -12.0f;
        r.texCoords[0][0] = 0.75f;
        r.texCoords[0][3] = 1.0f;
        gc->rasterPos.rasterPosValid = 1;
        const float byte = std::bit_cast<float>(0x3B808081u);
        if (rgba) {
            // 0x40FF0080 is alpha 64, red 255, green 0 and blue 128.
            EXPECT_EQ(get<GLfloat>(gc.get(), GL_CURRENT_RASTER_COLOR, 4),
                      (std::vector<GLfloat>{255 * byte, 0.0f, 128 * byte, 64 * byte}));
            // An RGBA context answers 1 for the raster index, whatever colour word is stored.
            EXPECT_EQ(get<GLfloat>(gc.get(), GL_CURRENT_RASTER_INDEX, 1), std::vector<GLfloat>{1.0f});
        } else {
            // White, as floats: its integers are 1, not the normalised range.
            EXPECT_EQ(get<GLint>(gc.get(), GL_CURRENT_RASTER_COLOR, 4), (std::vector<GLint>{1, 1, 1, 1}));
            EXPECT_EQ(get<GLfloat>(gc.get(), GL_CURRENT_RASTER_INDEX, 1), std::vector<GLfloat>{3.5f});
        }
        // x, y and z come from the window position, but the fourth value is the clip w, 8.
        EXPECT_EQ(get<GLfloat>(gc.get(), GL_CURRENT_RASTER_POSITION, 4),
                  (std::vector<GLfloat>{10.5f, 20.25f, 0.5f, 8.0f}));
        // The half-up rule again: 10.5 reads 11, 20.25 reads 20 and 0.5 reads 1.
        EXPECT_EQ(get<GLint>(gc.get(), GL_CURRENT_RASTER_POSITION, 4), (std::vector<GLint>{11, 20, 1, 8}));
        EXPECT_EQ(get<GLfloat>(gc.get(), GL_CURRENT_RASTER_DISTANCE, 1), std::vector<GLfloat>{13.0f});
        EXPECT_EQ(get<GLfloat>(gc.get(), GL_CURRENT_RASTER_TEXTURE_COORDS, 4),
                  (std::vector<GLfloat>{0.75f, 0, 0, 1.0f}));
        EXPECT_EQ(get<GLboolean>(gc.get(), GL_CURRENT_RASTER_POSITION_VALID, 1), std::vector<GLboolean>{GL_TRUE});
        // Once the position is invalid the query answers zeros, although the vertex still holds
        // the old coordinates.
        gc->rasterPos.rasterPosValid = 0;
        EXPECT_EQ(get<GLfloat>(gc.get(), GL_CURRENT_RASTER_POSITION, 4), (std::vector<GLfloat>{0, 0, 0, 0}));
        EXPECT_EQ(get<GLboolean>(gc.get(), GL_CURRENT_RASTER_POSITION_VALID, 1), std::vector<GLboolean>{GL_FALSE});
        EXPECT_EQ(out_GetError(gc.get()), GLenum(GL_NO_ERROR));
    }
}

TEST(GetRows, GridsNamesAndBuffers)
{
    ContextPtr gc = newContext();
    EvaluatorGrids& g = gc->evalGrids;
    // All values differ, so an exchange of the U and V fields or of the two ends of a domain would
    // be caught.
    g.map1GridDomain[0] = -0.5f;
    g.map1GridDomain[1] = 2.0f;
    g.map1GridSegments = 7;
    g.map2GridDomainU[0] = 1.0f;
    g.map2GridDomainU[1] = 3.0f;
    g.map2GridDomainV[0] = -4.0f;
    g.map2GridDomainV[1] = 5.0f;
    g.map2GridSegmentsU = 9;
    g.map2GridSegmentsV = 11;
    EXPECT_EQ(get<GLfloat>(gc.get(), GL_MAP1_GRID_DOMAIN, 2), (std::vector<GLfloat>{-0.5f, 2.0f}));
    EXPECT_EQ(get<GLint>(gc.get(), GL_MAP1_GRID_SEGMENTS, 1), std::vector<GLint>{7});
    EXPECT_EQ(get<GLfloat>(gc.get(), GL_MAP2_GRID_DOMAIN, 4), (std::vector<GLfloat>{1, 3, -4, 5}));
    EXPECT_EQ(get<GLint>(gc.get(), GL_MAP2_GRID_SEGMENTS, 2), (std::vector<GLint>{9, 11}));
    // The depth is not stored as a number; it is the distance of the top pointer from the start of
    // the stack, 3 here.
    gc->select.nameStackTop = gc->select.nameStack + 3;
    gc->select.selectSize = 64;
    gc->feedback.feedbackSize = 100;
    gc->feedback.feedbackType = GL_3D_COLOR;
    EXPECT_EQ(get<GLint>(gc.get(), GL_NAME_STACK_DEPTH, 1), std::vector<GLint>{3});
    EXPECT_EQ(get<GLint>(gc.get(), GL_SELECTION_BUFFER_SIZE, 1), std::vector<GLint>{64});
    EXPECT_EQ(get<GLint>(gc.get(), GL_FEEDBACK_BUFFER_SIZE, 1), std::vector<GLint>{100});
    EXPECT_EQ(get<GLint>(gc.get(), GL_FEEDBACK_BUFFER_TYPE, 1), std::vector<GLint>{GL_3D_COLOR});
    EXPECT_EQ(out_GetError(gc.get()), GLenum(GL_NO_ERROR));
}

// The list mode reads 0 outside NewList/EndList, though the last mode is
// kept for the next list.
TEST(GetRows, ListModeOnlyWhileCompiling)
{
    ContextPtr gc = newContext();
    DisplayList compiling{};
    // The mode stays set for both queries. Only currentList changes between them, so the answer
    // has to depend on that pointer.
    gc->list.listMode = GL_COMPILE_AND_EXECUTE;
    gc->list.currentList = &compiling;
    EXPECT_EQ(get<GLint>(gc.get(), GL_LIST_MODE, 1), std::vector<GLint>{GL_COMPILE_AND_EXECUTE});
    gc->list.currentList = nullptr;
    EXPECT_EQ(get<GLint>(gc.get(), GL_LIST_MODE, 1), std::vector<GLint>{0});
}

// ---------------------------------------------------------------------------
// Every name of the query list, on a context as creation leaves it: each of
// the four forms answers exactly the name's count of values and records no
// error.

struct QueryName {
    GLenum pname;
    const char* name;
    // The exact number of values each form must write; 16 is the most the test's arrays can check.
    int count;
};

// Each KX_GET_NAME entry of the included list expands to one element, and #pname keeps the
// spelling of the name for failure messages.
constexpr QueryName kQueryNames[] = {
#define KX_GET_NAME(pname, count) QueryName{GLenum(pname), #pname, count},
#include "probe/get_names.def"
};
// Fixes the length of the list, so adding or removing a name fails to compile until the count here
// is updated.
static_assert(std::size(kQueryNames) == 316);

class EveryQueryName : public statetest::StateTest {};

// How many leading values differ from the fill a form started with.
template <class T>
int written(const T* v, T fill)
{
    int n = 0;
    // Compares bytes, because the float and double fills are NaNs and would differ from themselves
    // under !=. The bound stops the scan at the end of the 17-element arrays.
    while (n < 17 && std::memcmp(&v[n], &fill, sizeof(T)) != 0)
        ++n;
    return n;
}

TEST_F(EveryQueryName, AnswersItsValuesInEveryFormWithoutAnError)
{
    makeContext();
    // The fills are patterns that a real answer is unlikely to hold: a boolean that is neither 0
    // nor 1, and NaNs with a marked payload. An answer equal to its fill would end the count
    // early.
    const GLboolean fillB = 0x7E;
    const GLint fillI = 0x7EADBEEF;
    const GLfloat fillF = std::bit_cast<GLfloat>(0x7FC0BEEFu);
    const GLdouble fillD = std::bit_cast<GLdouble>(0x7FF8BEEFBEEFBEEFull);
    for (const QueryName& q : kQueryNames) {
        GLboolean b[17];
        GLint i[17];
        GLfloat f[17];
        GLdouble d[17];
        std::fill(std::begin(b), std::end(b), fillB);
        std::fill(std::begin(i), std::end(i), fillI);
        std::fill(std::begin(f), std::end(f), fillF);
        std::fill(std::begin(d), std::end(d), fillD);
        out_GetBooleanv(gc, q.pname, b);
        out_GetIntegerv(gc, q.pname, i);
        out_GetFloatv(gc, q.pname, f);
        out_GetDoublev(gc, q.pname, d);
        // One check covers all four calls, since the first error stays pending until it is read,
        // and reading it leaves nothing over for the next name.
        EXPECT_EQ(out_GetError(gc), GLenum(GL_NO_ERROR)) << q.name;
        EXPECT_EQ(written(b, fillB), q.count) << q.name << " as booleans";
        EXPECT_EQ(written(i, fillI), q.count) << q.name << " as integers";
        EXPECT_EQ(written(f, fillF), q.count) << q.name << " as floats";
        EXPECT_EQ(written(d, fillD), q.count) << q.name << " as doubles";
    }
}

TEST(GetRows, UnknownNamesAndBeginEnd)
{
    ContextPtr gc = newContext();
    // Some of these are genuine extension tokens, but this query refuses them like the made-up
    // numbers. Each error is read inside the loop, so each name is seen to raise its own.
    for (GLenum pname : {GLenum(0x1234), GLenum(GL_COLOR_SUM_EXT), GLenum(GL_FOG_COORDINATE_ARRAY_EXT),
                         GLenum(GL_SECONDARY_COLOR_ARRAY_EXT), GLenum(103050), GLenum(0x19300), GLenum(0xFFFFFFFF)}) {
        EXPECT_EQ(get<GLint>(gc.get(), pname, 0), std::vector<GLint>{});
        EXPECT_EQ(out_GetError(gc.get()), GLenum(GL_INVALID_ENUM)) << std::hex << pname;
    }
    gc->beginEnd.beginEndWord = GL_LINES;
    // The result itself is not examined; the guard check inside get shows that nothing was written
    // between Begin and End.
    std::vector<GLfloat> v = get<GLfloat>(gc.get(), GL_VIEWPORT, 0);
    // Must come before the error is read, because out_GetError inside Begin/End answers
    // GL_NO_ERROR.
    gc->beginEnd.beginEndWord = -1;
    EXPECT_EQ(out_GetError(gc.get()), GLenum(GL_INVALID_OPERATION));
}

TEST(GetError, ReturnsAndClearsThePendingError)
{
    ContextPtr gc = newContext();
    EXPECT_EQ(out_GetError(gc.get()), GLenum(GL_NO_ERROR));
    // The bad mode is refused, so the modelview stack, at depth 1, stays current and the pop on
    // the next line fails too.
    out_MatrixMode(gc.get(), 0x1234);
    out_PopMatrix(gc.get());  // the first error sticks
    gc->beginEnd.beginEndWord = GL_TRIANGLES;
    EXPECT_EQ(out_GetError(gc.get()), GLenum(GL_NO_ERROR)) << "inside Begin/End";
    gc->beginEnd.beginEndWord = -1;
    // The error from the bad mode has survived both the failed pop and the call inside Begin/End.
    // The next read finds nothing, so the later errors were dropped and not queued.
    EXPECT_EQ(out_GetError(gc.get()), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(out_GetError(gc.get()), GLenum(GL_NO_ERROR));
    gc->beginEnd.beginEndWord = GL_TRIANGLES;
    // Nothing is pending this time, so the error that this call raises is kept and can be read
    // once outside.
    out_GetError(gc.get());
    gc->beginEnd.beginEndWord = -1;
    EXPECT_EQ(out_GetError(gc.get()), GLenum(GL_INVALID_OPERATION)) << "recorded by the call inside Begin/End";
}

TEST(GetString, TheContextsStrings)
{
    ContextPtr gc = newContext();
    gc->strings.vendorString = "vendor";
    gc->strings.rendererString = "renderer";
    gc->strings.versionString = "version";
    gc->strings.extensionsString = "extensions";
    // Turns a null answer into "(none)", since a std::string must not be built from a null
    // pointer.
    auto text = [&](GLenum name) {
        const GLubyte* s = out_GetString(gc.get(), name);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("(none)");
    };
    EXPECT_EQ(text(GL_VENDOR), "vendor");
    EXPECT_EQ(text(GL_RENDERER), "renderer");
    EXPECT_EQ(text(GL_VERSION), "version");
    EXPECT_EQ(text(GL_EXTENSIONS), "extensions");
    EXPECT_EQ(out_GetError(gc.get()), GLenum(GL_NO_ERROR));
    // The value after GL_EXTENSIONS names no string here, so the answer is null and an error is
    // recorded.
    EXPECT_EQ(text(GL_EXTENSIONS + 1), "(none)");
    EXPECT_EQ(out_GetError(gc.get()), GLenum(GL_INVALID_ENUM));
    gc->beginEnd.beginEndWord = GL_POINTS;
    // Even a valid name answers null inside Begin/End, and the error is read only after the word
    // is back at -1.
    EXPECT_EQ(text(GL_VENDOR), "(none)");
    gc->beginEnd.beginEndWord = -1;
    EXPECT_EQ(out_GetError(gc.get()), GLenum(GL_INVALID_OPERATION));
}

}  // namespace
