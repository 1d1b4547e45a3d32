// Pixel state on a bare context: the store, transfer and zoom setters with
// their Get answers and change bits, the pixel maps and their conversions,
// the read buffer per visual, the entry points' argument checks, the
// polygon stipple read back under the pack settings, and glBitmap's move of
// the raster position.
#include <gtest/gtest.h>

#include "state_fixture.h"

#include "proc_functions.h"
#include "proc_registry.h"

#include "state/get.h"
#include "state/pixel_setters.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

using namespace statetest;

// Runs the pixel entry points on a context made from a chosen visual and compares stored values,
// Get answers, errors, change bits and the command words that reach the back end. The fixture
// makes the context and clears the change bits, so a test sees just the marks of its own calls.
// Fixtures built on it fill in the visual first, because the context is made from it during
// set-up. Most tests are tables of cases: a case holds a callable that takes the context, and one
// shared body runs it, reads the error and then reads the state back. Errors are read before the
// Get calls, since a Get with a refused name records an error of its own.
class PixelState_ : public StateTest {
protected:
    void SetUp() override
    {
        StateTest::SetUp();
        makeContext(visual);
        // Making the context may leave change bits set; they are cleared last so that the tests
        // can compare the whole word.
        gc->pixel.pixelDirty = 0;
    }

    // The start value is returned unchanged when the query refuses the name, so -12345 in a result
    // means that nothing was written.
    GLint integer(GLenum pname)
    {
        GLint v = -12345;
        out_GetIntegerv(gc, pname, &v);
        return v;
    }
    // Works like the integer form. The case UnknownPnameRefused relies on it by expecting -12345
    // as the value read back.
    GLfloat real(GLenum pname)
    {
        GLfloat v = -12345.0f;
        out_GetFloatv(gc, pname, &v);
        return v;
    }

    // A derived fixture must change this before makeContext runs; later changes don't reach the
    // context.
    VisualSetup visual{};
};

// --- store and transfer --------------------------------------------------------------------

struct SetterCase {
    const char* name;
    // A callable and not a plain name and value, so that a case can also make several calls or
    // change the begin mode around one.
    std::function<void(GLContext*)> call;
    GLenum pname;     // read back with glGetFloatv
    float expected;   // the value after the call
    GLenum error;
    uint32_t dirty;   // pixelDirty after the call
};

// Joins the context fixture with the case parameter, as the base fixture is also used by plain
// TEST_F tests.
class PixelSetters : public PixelState_, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(PixelSetters, StoreTheirValueSetTheirBitAndRecordTheirError)
{
    const SetterCase& c = GetParam();
    c.call(gc);
    // Must come before the value is read back: for an unknown name that read fails too and would
    // add its own error.
    EXPECT_EQ(out_GetError(gc), c.error);
    // The whole word is compared, so a setter that marks an additional bit fails as well as one
    // that marks none.
    EXPECT_EQ(gc->pixel.pixelDirty, c.dirty);
    EXPECT_EQ(real(c.pname), c.expected);
}

// The same name is set and read back. The arguments are pasted into a lambda without captures, so
// they have to be constants or globals.
#define PS(name, pname, value, expected, error, dirty)                                                                \
    SetterCase { #name, [](GLContext* gc) { out_PixelStorei(gc, pname, value); }, pname, expected, error, dirty }
// The float form of the same case, used for the rounding of values on their way to integer
// settings.
#define PSF(name, pname, value, expected, error, dirty)                                                               \
    SetterCase { #name, [](GLContext* gc) { out_PixelStoref(gc, pname, value); }, pname, expected, error, dirty }
// Takes a separate name to read, because an unknown name can be passed to the setter but not read
// back. The change word follows from the error: 0x1000 for an accepted call, 0 for a refused one.
#define PTI(name, pname, value, read, expected, error)                                                                \
    SetterCase { #name, [](GLContext* gc) { out_PixelTransferi(gc, pname, value); }, read, expected, error,          \
                 error ? 0u : 0x1000u }
#define PTF(name, pname, value, read, expected, error)                                                                \
    SetterCase { #name, [](GLContext* gc) { out_PixelTransferf(gc, pname, value); }, read, expected, error,          \
                 error ? 0u : 0x1000u }

INSTANTIATE_TEST_SUITE_P(
    Calls, PixelSetters,
    ::testing::Values(
        PS(UnpackAlignment8, GL_UNPACK_ALIGNMENT, 8, 8, GL_NO_ERROR, 0x400),
        PS(UnpackAlignment3Refused, GL_UNPACK_ALIGNMENT, 3, 4, GL_INVALID_VALUE, 0),
        PS(PackAlignment2, GL_PACK_ALIGNMENT, 2, 2, GL_NO_ERROR, 0x800),
        PS(PackRowLengthNegativeRefused, GL_PACK_ROW_LENGTH, -1, 0, GL_INVALID_VALUE, 0),
        PS(UnpackSkipPixels, GL_UNPACK_SKIP_PIXELS, 5, 5, GL_NO_ERROR, 0x400),
        PS(UnpackSwapBytesAnyNonZero, GL_UNPACK_SWAP_BYTES, 7, 1, GL_NO_ERROR, 0x400),
        PS(PackLsbFirst, GL_PACK_LSB_FIRST, -2, 1, GL_NO_ERROR, 0x800),
        PS(UnpackImageHeight, GL_UNPACK_IMAGE_HEIGHT, 5, 5, GL_NO_ERROR, 0x400),
        // Negative image heights and skips would address outside the image.
        PS(UnpackImageHeightNegativeRefused, GL_UNPACK_IMAGE_HEIGHT, -5, 0, GL_INVALID_VALUE, 0),
        PS(PackSkipImagesNegativeRefused, GL_PACK_SKIP_IMAGES, -1, 0, GL_INVALID_VALUE, 0),
        PS(PackSkipImagesMarksTheUnpackBit, GL_PACK_SKIP_IMAGES, 3, 3, GL_NO_ERROR, 0x400),
        PS(UnknownPnameRefused, GL_PACK_ROW_LENGTH + 0x20, 1, -12345.0f, GL_INVALID_ENUM, 0),
        PSF(RowLengthRoundsHalfUp, GL_UNPACK_ROW_LENGTH, 2.5f, 3, GL_NO_ERROR, 0x400),
        PSF(SkipRowsRoundsToZero, GL_PACK_SKIP_ROWS, -0.4f, 0, GL_NO_ERROR, 0x800),
        PSF(SkipRowsRoundsAwayBelowZero, GL_PACK_SKIP_ROWS, -0.6f, 0, GL_INVALID_VALUE, 0),
        PSF(HugeFloatSaturates, GL_PACK_SKIP_PIXELS, 1e20f, 2147483648.0f, GL_NO_ERROR, 0x800),
        PTI(IntegerScaleStoredAsFloat, GL_RED_SCALE, 2, GL_RED_SCALE, 2.0f, GL_NO_ERROR),
        PTI(IndexShift, GL_INDEX_SHIFT, -3, GL_INDEX_SHIFT, -3.0f, GL_NO_ERROR),
        PTI(MapStencil, GL_MAP_STENCIL, 5, GL_MAP_STENCIL, 1.0f, GL_NO_ERROR),
        PTI(UnknownIntegerPname, 0x0D16, 1, GL_RED_SCALE, 1.0f, GL_INVALID_ENUM),
        PTF(UnknownFloatPname, 0x0D16, 1.0f, GL_RED_SCALE, 1.0f, GL_INVALID_ENUM),
        PTF(IndexOffsetRoundsHalfAway, GL_INDEX_OFFSET, -2.5f, GL_INDEX_OFFSET, -3.0f, GL_NO_ERROR),
        PTF(NaNMapsColours, GL_MAP_COLOR, std::numeric_limits<float>::quiet_NaN(), GL_MAP_COLOR, 1.0f, GL_NO_ERROR),
        PTF(DepthBias, GL_DEPTH_BIAS, 0.25f, GL_DEPTH_BIAS, 0.25f, GL_NO_ERROR),
        PTF(PostColorMatrixBlueBias, GL_POST_COLOR_MATRIX_BLUE_BIAS, -0.5f, GL_POST_COLOR_MATRIX_BLUE_BIAS, -0.5f,
            GL_NO_ERROR),
        PTF(AlphaScale, GL_ALPHA_SCALE, 3.0f, GL_ALPHA_SCALE, 3.0f, GL_NO_ERROR),
        SetterCase{"Zoom", [](GLContext* gc) { out_PixelZoom(gc, 2.0f, -1.5f); }, GL_ZOOM_Y, -1.5f, GL_NO_ERROR,
                   0x1000},
        SetterCase{"ColorTableBiasInteger",
                   [](GLContext* gc) {
                       // The bias values are checked in a test of their own below. This case looks
                       // at the error and the change bit, and reads GL_ZOOM_X merely to see that
                       // it kept its initial 1.
                       const GLint v[4] = {1, 2, 3, 4};
                       rout_ColorTableParameteriv(gc, GL_TEXTURE_COLOR_TABLE_SGI, GL_COLOR_TABLE_BIAS, v);
                   },
                   GL_ZOOM_X, 1.0f, GL_NO_ERROR, 0x1000},
        SetterCase{"ColorTableParameterWrongTarget",
                   [](GLContext* gc) {
                       // GL_COLOR_TABLE is a valid GL name but not the texture colour table's
                       // target, so the call ends with an enum error and no change bit.
                       const GLfloat v[4] = {1, 2, 3, 4};
                       rout_ColorTableParameterfv(gc, GL_COLOR_TABLE, GL_COLOR_TABLE_SCALE, v);
                   },
                   GL_ZOOM_X, 1.0f, GL_INVALID_ENUM, 0},
        SetterCase{"InsideBeginEnd",
                   [](GLContext* gc) {
                       gc->beginEnd.beginMode = GL_POINTS;
                       out_PixelStorei(gc, GL_UNPACK_ALIGNMENT, 1);
                       // Put back to -1 so that the error and value reads after the call run
                       // outside the begin/end pair.
                       gc->beginEnd.beginMode = -1;
                   },
                   GL_UNPACK_ALIGNMENT, 4.0f, GL_INVALID_OPERATION, 0}),
    [](const auto& info) { return std::string(info.param.name); });

#undef PS
#undef PSF
#undef PTI
#undef PTF

// Integers are converted to float as they are, 3 to 3.0, without the scaling to [0, 1] used for
// colours, and a negative scale such as -1 is kept unclamped.
TEST_F(PixelState_, ColorTableScaleAndBiasKeepTheirFourValues)
{
    const GLint bias[4] = {1, 2, 3, 4};
    const GLfloat scale[4] = {0.5f, 0.25f, 2.0f, -1.0f};
    rout_ColorTableParameteriv(gc, GL_TEXTURE_COLOR_TABLE_SGI, GL_COLOR_TABLE_BIAS, bias);
    rout_ColorTableParameterfv(gc, GL_TEXTURE_COLOR_TABLE_SGI, GL_COLOR_TABLE_SCALE, scale);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(gc->pixel.colorTableBias[k], float(bias[k]));
        EXPECT_EQ(gc->pixel.colorTableScale[k], scale[k]);
    }
    EXPECT_EQ(_glColorTableParameterfv_size(GL_COLOR_TABLE_SCALE), 4);
    EXPECT_EQ(_glColorTableParameteriv_size(GL_COLOR_TABLE_BIAS), 4);
    // The width can be queried but not set. The size function answers the negated error code for
    // such a name: GL_INVALID_ENUM is 0x500.
    EXPECT_EQ(_glColorTableParameteriv_size(GL_COLOR_TABLE_WIDTH), -0x500);
}

// --- pixel maps ----------------------------------------------------------------------------

struct MapCase {
    const char* name;
    std::function<void(GLContext*)> call;
    // The map that is read back, which need not be the one the call names: UnknownMap sets a name
    // past the last map and then reads R_TO_R to see it untouched.
    GLenum map;
    GLenum error;
    // Its length is also the size that the matching GL_PIXEL_MAP_..._SIZE query must answer, so an
    // empty list stands for an empty map.
    std::vector<float> asFloats;      // glGetPixelMapfv afterwards
    // Colour maps scale by 4294967295 and round: 0.25 gives 1073741823.75, answered as 1073741824.
    // Index maps truncate, so -2.75 becomes -2 and reads 0xFFFFFFFE.
    std::vector<GLuint> asUints;      // glGetPixelMapuiv
    // Colour maps scale by 65535: 0.75 gives 49151.25, answered as 49151. Index and stencil maps
    // keep the low 16 bits instead, so 70000 answers 70000 - 65536 = 4464.
    std::vector<GLushort> asUshorts;  // glGetPixelMapusv
};

class PixelMaps : public PixelState_, public ::testing::WithParamInterface<MapCase> {};

TEST_P(PixelMaps, StoreConvertAndAnswer)
{
    const MapCase& c = GetParam();
    c.call(gc);
    EXPECT_EQ(out_GetError(gc), c.error);
    // The size names run in the same order as the map names, so the distance carries over: R_TO_R
    // is 6 past I_TO_I, and its size name is 6 past the first size name.
    EXPECT_EQ(integer(GL_PIXEL_MAP_I_TO_I_SIZE + (c.map - GL_PIXEL_MAP_I_TO_I)), GLint(c.asFloats.size()));
    // One entry more than expected, filled with a marker. It shows writes past the end and also
    // keeps data() pointing at real storage when the map is empty.
    std::vector<float> fv(c.asFloats.size() + 1, -7.0f);
    std::vector<GLuint> uiv(c.asUints.size() + 1, 0xDEAD);
    std::vector<GLushort> usv(c.asUshorts.size() + 1, 0xDEAD);
    out_GetPixelMapfv(gc, c.map, fv.data());
    out_GetPixelMapuiv(gc, c.map, uiv.data());
    out_GetPixelMapusv(gc, c.map, usv.data());
    // The last entry is the marker and is left out of the comparison.
    EXPECT_EQ(std::vector<float>(fv.begin(), fv.end() - 1), c.asFloats);
    EXPECT_EQ(std::vector<GLuint>(uiv.begin(), uiv.end() - 1), c.asUints);
    EXPECT_EQ(std::vector<GLushort>(usv.begin(), usv.end() - 1), c.asUshorts);
    EXPECT_EQ(fv.back(), -7.0f) << "nothing past the map";
}

// Packs a map call for later. The lambda captures the array by value, so the pointer it passes is
// still good when the test body runs. The size is separate from the array length so that a case
// can claim more entries than it supplies, such as 65537 with one value; the setter has to refuse
// such a size before it reads the values.
template <class T, size_t N>
std::function<void(GLContext*)> mapCall(void (*f)(GLContext*, GLenum, GLsizei, const T*), GLenum map,
                                        std::array<T, N> values, GLsizei size = GLsizei(N))
{
    return [=](GLContext* gc) { f(gc, map, size, values.data()); };
}

const float kHalf = 0.5f;

// Maps indexed by colour index or stencil need a power of two, so 3 entries are refused for I_TO_R
// and 6 for S_TO_S, while R_TO_R takes 3. Size 0 is accepted and empties the map, whereas refused
// calls leave the initial single zero. Stencil entries are rounded when given, 2.5 to 3, and a
// stencil of 0xFFFFFFFF reads 4294967296 as a float because the nearest float lies one above it.
INSTANTIATE_TEST_SUITE_P(
    Maps, PixelMaps,
    ::testing::Values(
        MapCase{"InitialMapHoldsOneZero", [](GLContext*) {}, GL_PIXEL_MAP_R_TO_R, GL_NO_ERROR, {0.0f}, {0u}, {0}},
        MapCase{"ColorMapOfThreeAccepted", mapCall(out_PixelMapfv, GL_PIXEL_MAP_R_TO_R, std::array<float, 3>{0.0f, kHalf, 2.0f}),
                GL_PIXEL_MAP_R_TO_R, GL_NO_ERROR, {0.0f, 0.5f, 1.0f}, {0u, 2147483648u, 0xFFFFFFFFu}, {0, 32768, 65535}},
        // Colour entries are clamped to [0, 1] as they are given; the
        // integer forms answer the nearest integer of the scaled value.
        MapCase{"ColorEntriesClampedAndRoundedToNearest",
                mapCall(out_PixelMapfv, GL_PIXEL_MAP_I_TO_B, std::array<float, 4>{0.25f, 1000.7f, -0.5f, 0.75f}),
                GL_PIXEL_MAP_I_TO_B, GL_NO_ERROR, {0.25f, 1.0f, 0.0f, 0.75f},
                {1073741824u, 0xFFFFFFFFu, 0u, 3221225471u}, {16384, 65535, 0, 49151}},
        MapCase{"IndexMapOfThreeRefused", mapCall(out_PixelMapfv, GL_PIXEL_MAP_I_TO_R, std::array<float, 3>{0, 0, 0}),
                GL_PIXEL_MAP_I_TO_R, GL_INVALID_VALUE, {0.0f}, {0u}, {0}},
        MapCase{"StencilMapOfSixRefused", mapCall(out_PixelMapfv, GL_PIXEL_MAP_S_TO_S, std::array<float, 6>{}),
                GL_PIXEL_MAP_S_TO_S, GL_INVALID_VALUE, {0.0f}, {0u}, {0}},
        MapCase{"NegativeSizeRefused", mapCall(out_PixelMapfv, GL_PIXEL_MAP_G_TO_G, std::array<float, 1>{1}, -1),
                GL_PIXEL_MAP_G_TO_G, GL_INVALID_VALUE, {0.0f}, {0u}, {0}},
        MapCase{"AboveTheLimitRefused", mapCall(out_PixelMapfv, GL_PIXEL_MAP_B_TO_B, std::array<float, 1>{1}, 65537),
                GL_PIXEL_MAP_B_TO_B, GL_INVALID_VALUE, {0.0f}, {0u}, {0}},
        MapCase{"HugeSizeRefused", mapCall(out_PixelMapfv, GL_PIXEL_MAP_A_TO_A, std::array<float, 1>{1}, 1 << 30),
                GL_PIXEL_MAP_A_TO_A, GL_INVALID_VALUE, {0.0f}, {0u}, {0}},
        MapCase{"SizeZeroLeavesItEmpty", mapCall(out_PixelMapfv, GL_PIXEL_MAP_I_TO_I, std::array<float, 1>{3}, 0),
                GL_PIXEL_MAP_I_TO_I, GL_NO_ERROR, {}, {}, {}},
        MapCase{"UnknownMap", mapCall(out_PixelMapfv, GL_PIXEL_MAP_A_TO_A + 1, std::array<float, 1>{1}),
                GL_PIXEL_MAP_R_TO_R, GL_INVALID_ENUM, {0.0f}, {0u}, {0}},
        MapCase{"StencilFloatsRoundUp", mapCall(out_PixelMapfv, GL_PIXEL_MAP_S_TO_S, std::array<float, 2>{2.5f, 7.2f}),
                GL_PIXEL_MAP_S_TO_S, GL_NO_ERROR, {3.0f, 7.0f}, {3u, 7u}, {3, 7}},
        MapCase{"StencilUintsKept", mapCall(out_PixelMapuiv, GL_PIXEL_MAP_S_TO_S, std::array<GLuint, 2>{0xFFFFFFFFu, 70000u}),
                GL_PIXEL_MAP_S_TO_S, GL_NO_ERROR, {4294967296.0f, 70000.0f}, {0xFFFFFFFFu, 70000u}, {0xFFFF, 4464}},
        MapCase{"ColorUintsScaled", mapCall(out_PixelMapuiv, GL_PIXEL_MAP_R_TO_R, std::array<GLuint, 2>{0xFFFFFFFFu, 0u}),
                GL_PIXEL_MAP_R_TO_R, GL_NO_ERROR, {1.0f, 0.0f}, {0xFFFFFFFFu, 0u}, {65535, 0}},
        MapCase{"ColorUshortsScaled", mapCall(out_PixelMapusv, GL_PIXEL_MAP_I_TO_G, std::array<GLushort, 2>{65535, 0}),
                GL_PIXEL_MAP_I_TO_G, GL_NO_ERROR, {1.0f, 0.0f}, {0xFFFFFFFFu, 0u}, {65535, 0}},
        MapCase{"IndexToIndexUintsAsFloats", mapCall(out_PixelMapuiv, GL_PIXEL_MAP_I_TO_I, std::array<GLuint, 2>{3u, 4000000000u}),
                GL_PIXEL_MAP_I_TO_I, GL_NO_ERROR, {3.0f, 4000000000.0f}, {3u, 4000000000u}, {3, uint16_t(4000000000u)}},
        MapCase{"IndexToIndexNegativeTruncates", mapCall(out_PixelMapfv, GL_PIXEL_MAP_I_TO_I, std::array<float, 2>{-2.75f, 9.5f}),
                GL_PIXEL_MAP_I_TO_I, GL_NO_ERROR, {-2.75f, 9.5f}, {0xFFFFFFFEu, 9u}, {0xFFFE, 9}},
        MapCase{"ColorOutOfRangeClampedWhenGiven",
                mapCall(out_PixelMapfv, GL_PIXEL_MAP_A_TO_A, std::array<float, 2>{-0.5f, 3.0f}), GL_PIXEL_MAP_A_TO_A,
                GL_NO_ERROR, {0.0f, 1.0f}, {0u, 0xFFFFFFFFu}, {0, 65535}}),
    [](const auto& info) { return std::string(info.param.name); });

// The largest map the limit allows is taken whole and answered to its last
// entry; one more is refused (AboveTheLimitRefused).
TEST_F(PixelState_, MapOfTheLargestSizeIsTakenWhole)
{
    // 65536 is 2 to the 16th, so it also meets the power-of-two rule for this map. Each 16-bit
    // value occurs once, which means a lost, shifted or badly rounded entry shows in the
    // comparison.
    std::vector<GLushort> values(65536);
    for (size_t k = 0; k < values.size(); ++k)
        values[k] = GLushort(k);
    out_PixelMapusv(gc, GL_PIXEL_MAP_I_TO_A, GLsizei(values.size()), values.data());
    EXPECT_EQ(out_GetError(gc), GLenum(GL_NO_ERROR));
    EXPECT_EQ(integer(GL_PIXEL_MAP_I_TO_A_SIZE), 65536);
    // The additional entry catches a write behind the 65536th.
    std::vector<GLushort> back(values.size() + 1, 0xDEAD);
    out_GetPixelMapusv(gc, GL_PIXEL_MAP_I_TO_A, back.data());
    EXPECT_EQ(std::vector<GLushort>(back.begin(), back.end() - 1), values);
    EXPECT_EQ(back.back(), 0xDEAD);
}

TEST_F(PixelState_, EachMapSetsItsOwnChangeBit)
{
    const float one = 1.0f;
    // The ten map names are consecutive, and one entry is a power of two, so the same call is
    // accepted for each of them.
    for (GLenum map = GL_PIXEL_MAP_I_TO_I; map <= GL_PIXEL_MAP_A_TO_A; ++map) {
        // Cleared on each round, otherwise the bits of the earlier maps would add up in the word.
        gc->pixel.pixelDirty = 0;
        out_PixelMapfv(gc, map, 1, &one);
        const int i = int(map - GL_PIXEL_MAP_I_TO_I);
        // The bits don't follow the order of the names. I_TO_I is 0x200 and S_TO_S 0x100, I_TO_R
        // to I_TO_A take 0x10 to 0x80, and R_TO_R to A_TO_A take 0x1 to 0x8. For I_TO_A, i is 5
        // and the bit is 0x10 << 3 = 0x80.
        const uint32_t bit = i == 0 ? 0x200 : i == 1 ? 0x100 : i < 6 ? 0x10u << (i - 2) : 0x1u << (i - 6);
        EXPECT_EQ(gc->pixel.pixelDirty, bit) << std::hex << map;
    }
}

// --- read buffer ---------------------------------------------------------------------------

struct ReadBufferCase {
    const char* name;
    bool stereo, doubleBuffer;
    GLenum mode;
    GLenum error;
};

class ReadBuffer : public PixelState_, public ::testing::WithParamInterface<ReadBufferCase> {
protected:
    // Replaces the parent's set-up because the case decides the visual. Double buffering goes in
    // before the context is made; stereo is set on the finished context, so the pixel state is
    // then freed and initialised again to start from the final visual.
    void SetUp() override
    {
        visual.doubleBuffer = GetParam().doubleBuffer;
        StateTest::SetUp();
        makeContext(visual);
        gc->visual.stereo = GetParam().stereo;
        _glFreePixelState(gc);
        _glInitPixelState(gc);
    }
};

TEST_P(ReadBuffer, FollowsTheVisualsBuffers)
{
    const ReadBufferCase& c = GetParam();
    // The initial read buffer depends on double buffering alone: back when there is one, front
    // otherwise.
    const GLint initial = c.doubleBuffer ? GL_BACK : GL_FRONT;
    EXPECT_EQ(integer(GL_READ_BUFFER), initial);
    out_ReadBuffer(gc, c.mode);
    EXPECT_EQ(out_GetError(gc), c.error);
    // A refused mode must leave the initial buffer selected.
    EXPECT_EQ(integer(GL_READ_BUFFER), c.error ? initial : GLint(c.mode));
}

// Two kinds of refusal are told apart. A name that glReadBuffer knows but the visual lacks, such
// as the back buffer of a single-buffered visual, the right one of a mono visual or GL_AUX0 here,
// gives GL_INVALID_OPERATION. A name it doesn't take, such as GL_FRONT_AND_BACK, GL_NONE or the
// value after GL_AUX3, gives GL_INVALID_ENUM.
INSTANTIATE_TEST_SUITE_P(
    Visuals, ReadBuffer,
    ::testing::Values(ReadBufferCase{"MonoSingleFront", false, false, GL_FRONT, GL_NO_ERROR},
                      ReadBufferCase{"MonoSingleBackRefused", false, false, GL_BACK, GL_INVALID_OPERATION},
                      ReadBufferCase{"MonoSingleBackLeftRefused", false, false, GL_BACK_LEFT, GL_INVALID_OPERATION},
                      ReadBufferCase{"MonoDoubleBack", false, true, GL_BACK, GL_NO_ERROR},
                      ReadBufferCase{"MonoDoubleLeft", false, true, GL_LEFT, GL_NO_ERROR},
                      ReadBufferCase{"MonoDoubleRightRefused", false, true, GL_RIGHT, GL_INVALID_OPERATION},
                      ReadBufferCase{"StereoSingleFrontRight", true, false, GL_FRONT_RIGHT, GL_NO_ERROR},
                      ReadBufferCase{"StereoSingleBackRefused", true, false, GL_BACK, GL_INVALID_OPERATION},
                      ReadBufferCase{"StereoDoubleBackRight", true, true, GL_BACK_RIGHT, GL_NO_ERROR},
                      ReadBufferCase{"FrontAndBackIsAnEnumError", false, true, GL_FRONT_AND_BACK, GL_INVALID_ENUM},
                      ReadBufferCase{"AuxRefused", false, true, GL_AUX0, GL_INVALID_OPERATION},
                      ReadBufferCase{"NoneIsAnEnumError", false, true, GL_NONE, GL_INVALID_ENUM},
                      ReadBufferCase{"PastAux3IsAnEnumError", false, true, GL_AUX3 + 1, GL_INVALID_ENUM}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the entry points' checks --------------------------------------------------------------

// What the back end did with a call that reached it: the words the adapter
// decoded, or the state it keeps.
using Reached = std::function<void(const GLContext*, const std::vector<uint32_t>& words)>;

struct EntryCase {
    const char* name;
    VisualSetup visual;
    std::function<void(GLContext*)> call;
    GLenum error;
    const char* handedTo;  // the back-end function the call reaches, or none
    // Needed when the named back-end function is a written one; the test fails with a message if
    // it is missing then.
    Reached reached = nullptr;
};

// Declared ahead because the test body below uses it before its definition.
bool standingIn(const std::string& name);

class PixelEntries : public PixelState_, public ::testing::WithParamInterface<EntryCase> {
protected:
    void SetUp() override
    {
        // The case's visual has to be in place before the parent's set-up makes the context from
        // it.
        visual = GetParam().visual;
        PixelState_::SetUp();
        // Draws and copies do nothing at an invalid raster position, so it is made valid for the
        // cases; the one about an invalid position clears it again.
        gc->rasterPos.rasterPosValid = 1;
        // A window for the copies, which move only the pixels inside it.
        pipe.width = pipe.height = 64;
    }
    // Static so that its plain address fits the hook; for that reason the name it records is
    // static as well.
    static void note(const char* name) { reached = name; }
    static inline std::string reached;
};

TEST_P(PixelEntries, CheckTheirArgumentsBeforeHandingOn)
{
    const EntryCase& c = GetParam();
    // The recorded name outlives a single test, so the previous case's name has to go first.
    reached.clear();
    // The result is dropped on purpose: it takes out the words sent during set-up, so that the
    // later read holds what the call itself sent.
    sentWords();
    // The hook is set just around the call, so functions reached by the checks afterwards can't
    // overwrite the recorded name.
    kxStandInHook = note;
    c.call(gc);
    kxStandInHook = nullptr;
    EXPECT_EQ(out_GetError(gc), c.error);
    const std::vector<uint32_t> words = sentWords();
    // A stand-in says whether the call got through; a written back end
    // shows it in what it sent or keeps.  A refused call sends no image,
    // read or blit.
    if (!c.handedTo) {
        EXPECT_EQ(reached, "");
        // The headers that the checks in this file look for: an image write, a read and a blit, in
        // that order.
        for (uint32_t h : {0xB02000D0u, 0xA01000B0u, 0xA00000E0u})
            EXPECT_EQ(std::count(words.begin(), words.end(), h), 0) << std::hex << h;
    } else if (standingIn(c.handedTo)) {
        EXPECT_EQ(reached, c.handedTo);
    } else {
        // Has to be an ASSERT: it leaves the test before an empty function would be called.
        ASSERT_TRUE(c.reached) << c.handedTo << " is written: say what it shows";
        c.reached(gc, words);
    }
}

// The n words after the first packet with this header; none when it was
// not sent.
std::vector<uint32_t> after(const std::vector<uint32_t>& words, uint32_t header, size_t n)
{
    // Matches by value over the whole stream, so a data word equal to the header would be found
    // too. The distance to the end counts the header itself, which is why it must be greater than
    // n: three words need four left. A short or absent packet gives an empty list, which then
    // fails the caller's comparison.
    const auto at = std::find(words.begin(), words.end(), header);
    if (at == words.end() || size_t(words.end() - at) <= n)
        return {};
    return std::vector<uint32_t>(at + 1, at + 1 + ptrdiff_t(n));
}

// An inline image write of width x rows pixels, rows pitch bytes apart, at
// the raster position (0, 0), after the placement and format words.
Reached imageWrite(uint32_t placement, uint32_t pitch, int width, int rows)
{
    return [=](const GLContext*, const std::vector<uint32_t>& words) {
        EXPECT_EQ(after(words, 0xE04200FF, 1), std::vector<uint32_t>{placement});
        // The third word holds the width in its upper half and the negated row count in its lower.
        // For 2 x 2 pixels at a pitch of 8 bytes the words are 0x4000, 0 and 0x2FFFE. The cast to
        // 16 bits keeps the sign bits of -rows out of the width.
        EXPECT_EQ(after(words, 0xB02000D0, 3),
                  (std::vector<uint32_t>{pitch << 11, 0, uint32_t(width) << 16 | uint16_t(-rows)}));
    };
}
// A read of width x rows pixels from the window's corner, under this
// pixel-format word.
Reached imageRead(uint32_t formatHeader, uint32_t format, int width, int rows)
{
    return [=](const GLContext*, const std::vector<uint32_t>& words) {
        EXPECT_EQ(after(words, formatHeader, 1), std::vector<uint32_t>{format});
        // The first of the three words is not compared; the second must be 0 for the window's
        // corner, and the third is built like that of an image write.
        const std::vector<uint32_t> frame = after(words, 0xA01000B0, 3);
        // Stops here when the packet was not sent, as the lines below index into the list.
        ASSERT_EQ(frame.size(), 3u);
        EXPECT_EQ(frame[1], 0u);
        EXPECT_EQ(frame[2], uint32_t(width) << 16 | uint16_t(-rows));
    };
}

// Looks the name up in the registry. A name that isn't registered answers false and so counts as a
// written function, which makes the test ask for a check of its own.
bool standingIn(const std::string& name)
{
    for (const ProcRecord& r : kxProcRegistry())
        if (name == r.name)
            return r.standIn;
    return false;
}

const GLubyte kPixels[64] = {};
const GLubyte kTable[256 * 4] = {};
VisualSetup rgba() { return {}; }
// A colour index visual, in which RGBA draws are refused and index reads are allowed, the reverse
// of the default one.
VisualSetup colorIndex()
{
    VisualSetup v;
    v.rgba = false;
    return v;
}
// Lacks depth and stencil, so that draws, reads and copies of those buffers have to fail with
// GL_INVALID_OPERATION.
VisualSetup bare()
{
    VisualSetup v;
    v.depth = false;
    v.stencil = false;
    return v;
}

// The lambdas in these macros capture nothing; the pixel arrays are at namespace scope so that
// they can be named inside.
#define DRAW(w, h, f, t) [](GLContext* gc) { rout_DrawPixels(gc, w, h, f, t, kPixels); }
GLubyte readBack[64];
// Reads from the window's corner, which is why imageRead expects a zero position.
#define READ(w, h, f, t) [](GLContext* gc) { out_ReadPixels(gc, 0, 0, w, h, f, t, readBack); }
#define COPY(w, h, t) [](GLContext* gc) { rout_CopyPixels(gc, 0, 0, w, h, t); }
#define TABLE(target, ifmt, w, f, t) [](GLContext* gc) { rout_ColorTable(gc, target, ifmt, w, f, t, kPixels); }

// A null back-end name with GL_NO_ERROR marks a legal call that does nothing, such as a zero
// width. For colour tables a wrong target is recorded and checking goes on, so with width 100 the
// code ends as GL_INVALID_VALUE; a bad format ends the checks at once, as TableBadFormatFirst
// shows with its bad width still answering GL_INVALID_ENUM. A width of 512 is refused for the real
// table, but the proxy hands it on.
INSTANTIATE_TEST_SUITE_P(
    Calls, PixelEntries,
    ::testing::Values(
        EntryCase{"DrawRgba", rgba(), DRAW(2, 2, GL_RGBA, GL_UNSIGNED_BYTE), GL_NO_ERROR, "RenDrawPixels",
                  imageWrite(0xC7074787, 8, 2, 2)},
        EntryCase{"DrawBitmapIndex", colorIndex(), DRAW(8, 1, GL_COLOR_INDEX, GL_BITMAP), GL_NO_ERROR, "RenDrawPixelsBitmap",
                  [](const GLContext*, const std::vector<uint32_t>& words) {
                      EXPECT_EQ(after(words, 0xE04000FF, 1), std::vector<uint32_t>{0xF01});
                      // Eight bits fill one byte, padded to the default alignment of 4, hence the
                      // pitch of 4. The lower half 0xFFFF is -1 for the single row.
                      EXPECT_EQ(after(words, 0xB02000D0, 3), (std::vector<uint32_t>{4u << 11, 0, 8u << 16 | 0xFFFF}));
                  }},
        EntryCase{"DrawZeroWidthQuietly", rgba(), DRAW(0, 2, GL_RGBA, GL_UNSIGNED_BYTE), GL_NO_ERROR, nullptr},
        EntryCase{"DrawNegativeHeight", rgba(), DRAW(2, -1, GL_RGBA, GL_UNSIGNED_BYTE), GL_INVALID_VALUE, nullptr},
        EntryCase{"DrawStencilWithoutStencil", bare(), DRAW(2, 2, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE), GL_INVALID_OPERATION, nullptr},
        EntryCase{"DrawRgbBitmap", rgba(), DRAW(2, 2, GL_RGB, GL_BITMAP), GL_INVALID_ENUM, nullptr},
        EntryCase{"DrawRgbaInIndexMode", colorIndex(), DRAW(2, 2, GL_RGBA, GL_UNSIGNED_BYTE), GL_INVALID_OPERATION, nullptr},
        EntryCase{"DrawRgba565", rgba(), DRAW(2, 2, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5), GL_INVALID_OPERATION, nullptr},
        EntryCase{"DrawBgra4444", rgba(), DRAW(2, 2, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV), GL_NO_ERROR, "RenDrawPixels",
                  imageWrite(0x03234363, 4, 2, 2)},
        EntryCase{"DrawUnknownFormat", rgba(), DRAW(2, 2, GL_RGBA + 0x100, GL_UNSIGNED_BYTE), GL_INVALID_ENUM, nullptr},
        EntryCase{"DrawUnknownType", rgba(), DRAW(2, 2, GL_RGBA, GL_2_BYTES), GL_INVALID_ENUM, nullptr},
        EntryCase{"ReadZeroWidthQuietly", rgba(), READ(0, 4, GL_RGBA, GL_UNSIGNED_BYTE), GL_NO_ERROR, nullptr},
        EntryCase{"ReadRgba565", rgba(), READ(2, 2, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5), GL_INVALID_OPERATION, nullptr},
        EntryCase{"ReadIndexInRgbaMode", rgba(), READ(2, 2, GL_COLOR_INDEX, GL_UNSIGNED_BYTE), GL_INVALID_OPERATION, nullptr},
        EntryCase{"ReadIndexInIndexMode", colorIndex(), READ(2, 2, GL_COLOR_INDEX, GL_UNSIGNED_BYTE), GL_NO_ERROR, "RenReadPixels",
                  imageRead(0xE04000A7, 0xC0000108, 2, 2)},
        EntryCase{"ReadDepthWithoutDepth", bare(), READ(2, 2, GL_DEPTH_COMPONENT, GL_FLOAT), GL_INVALID_OPERATION, nullptr},
        EntryCase{"ReadYcbcrOddWidth", rgba(), READ(3, 2, 0x8470, GL_UNSIGNED_BYTE), GL_INVALID_ENUM, nullptr},
        EntryCase{"ReadYcbcrEvenWidth", rgba(), READ(4, 2, 0x8470, GL_UNSIGNED_BYTE), GL_NO_ERROR, "RenReadPixels",
                  imageRead(0xE040002F, 0x3F18, 4, 2)},
        EntryCase{"CopyColor", rgba(), COPY(4, 4, GL_COLOR), GL_NO_ERROR, "RenCopyPixels",
                  [](const GLContext*, const std::vector<uint32_t>& words) {
                      // One blit a row, each 4 pixels wide.
                      EXPECT_EQ(std::count(words.begin(), words.end(), 0xA00000E0u), 4);
                      // The last of the three words carries the width above and a height of one
                      // row below, positive here and not negated as in an image write.
                      EXPECT_EQ(after(words, 0xA00000E0, 3).back(), 4u << 16 | 1);
                  }},
        EntryCase{"CopyDepthWithoutDepth", bare(), COPY(4, 4, GL_DEPTH), GL_INVALID_OPERATION, nullptr},
        EntryCase{"CopyNegativeWidth", rgba(), COPY(-1, 4, GL_COLOR), GL_INVALID_VALUE, nullptr},
        EntryCase{"CopyUnknownType", rgba(), COPY(4, 4, GL_RGBA), GL_INVALID_ENUM, nullptr},
        EntryCase{"Table", rgba(), TABLE(GL_TEXTURE_COLOR_TABLE_SGI, GL_LUMINANCE, 256, GL_RGBA, GL_UNSIGNED_BYTE), GL_NO_ERROR, "RenColorTable",
                  [](const GLContext* gc, const std::vector<uint32_t>&) {
                      // Unit 0 is the active texture unit of a fresh context, so the table lands
                      // in its record.
                      const ColorTableRecord& r = gc->texture.textureColorTables[0];
                      EXPECT_EQ(r.width, 256);
                      EXPECT_EQ(r.internalFormat, uint32_t(GL_LUMINANCE));
                  }},
        EntryCase{"TableTooLarge", rgba(), TABLE(GL_TEXTURE_COLOR_TABLE_SGI, GL_RGBA, 512, GL_RGBA, GL_UNSIGNED_BYTE), GL_TABLE_TOO_LARGE, nullptr},
        EntryCase{"ProxyTableHasNoLimit", rgba(), TABLE(GL_PROXY_TEXTURE_COLOR_TABLE_SGI, GL_RGBA, 512, GL_RGBA, GL_UNSIGNED_BYTE), GL_NO_ERROR, "RenColorTable",
                  [](const GLContext* gc, const std::vector<uint32_t>&) {
                      // The back end's own limit: the proxy answers with an empty table.
                      const ColorTableRecord& r = gc->texture.proxyTextureColorTables[0];
                      EXPECT_EQ(r.width, 0);
                      EXPECT_EQ(r.internalFormat, 0u);
                  }},
        EntryCase{"TableWidthNotAPowerOfTwo", rgba(), TABLE(GL_TEXTURE_COLOR_TABLE_SGI, GL_RGBA, 100, GL_RGBA, GL_UNSIGNED_BYTE), GL_INVALID_VALUE, nullptr},
        EntryCase{"TableLaterCheckWins", rgba(), TABLE(GL_COLOR_TABLE, GL_RGBA, 100, GL_RGBA, GL_UNSIGNED_BYTE), GL_INVALID_VALUE, nullptr},
        EntryCase{"TableBadFormatFirst", rgba(), TABLE(GL_COLOR_TABLE, 7, 100, GL_COLOR_INDEX, GL_UNSIGNED_BYTE), GL_INVALID_ENUM, nullptr},
        EntryCase{"TableBadInternalFormat", rgba(), TABLE(GL_TEXTURE_COLOR_TABLE_SGI, 5, 16, GL_RGBA, GL_UNSIGNED_BYTE), GL_INVALID_VALUE, nullptr},
        EntryCase{"SubTableWrongTarget", rgba(),
                  [](GLContext* gc) { rout_ColorSubTable(gc, GL_PROXY_TEXTURE_COLOR_TABLE_SGI, 0, 4, GL_RGB, GL_FLOAT, kPixels); },
                  GL_INVALID_ENUM, nullptr},
        // The table takes the internal format it was given, not the target.
        EntryCase{"CopyTableKeepsItsInternalFormat", rgba(),
                  [](GLContext* gc) { rout_CopyColorTable(gc, GL_TEXTURE_COLOR_TABLE_SGI, GL_LUMINANCE_ALPHA, 0, 0, 16); },
                  GL_NO_ERROR, "RenCopyColorTable",
                  [](const GLContext* gc, const std::vector<uint32_t>&) {
                      const ColorTableRecord& r = gc->texture.textureColorTables[0];
                      EXPECT_EQ(r.internalFormat, uint32_t(GL_LUMINANCE_ALPHA));
                      EXPECT_EQ(r.width, 16);
                      GLint format = 0;
                      // The query takes a mutable context, as it may record an error, so the const
                      // of the check's parameter is cast away.
                      rout_GetColorTableParameteriv(const_cast<GLContext*>(gc), GL_TEXTURE_COLOR_TABLE_SGI,
                                                    GL_COLOR_TABLE_FORMAT_SGI, &format);
                      EXPECT_EQ(format, GL_LUMINANCE_ALPHA);
                  }},
        EntryCase{"CopyTableBadInternalFormat", rgba(),
                  [](GLContext* gc) { rout_CopyColorTable(gc, GL_TEXTURE_COLOR_TABLE_SGI, 0x804E, 0, 0, 16); },
                  GL_INVALID_VALUE, nullptr},
        EntryCase{"CopySubTable", rgba(),
                  [](GLContext* gc) {
                      // The sub-table copy needs a table to write into, so one of 256 entries is
                      // defined first, directly through the back end. Entries 2 to 17 then lie
                      // within it.
                      RenColorTable(gc, GL_TEXTURE_COLOR_TABLE_SGI, GL_RGBA, 256, GL_RGBA, GL_UNSIGNED_BYTE, kTable);
                      rout_CopyColorSubTable(gc, GL_TEXTURE_COLOR_TABLE_SGI, 2, 0, 0, 16);
                  },
                  GL_NO_ERROR, "RenCopyColorSubTable",
                  [](const GLContext*, const std::vector<uint32_t>& words) {
                      // Sixteen pixels of the window's bottom row read back.
                      const std::vector<uint32_t> frame = after(words, 0xA01000B0, 3);
                      ASSERT_EQ(frame.size(), 3u);
                      // Width 16 above, and 0xFFFF as -1 for one row below.
                      EXPECT_EQ(frame[2], 16u << 16 | 0xFFFF);
                  }},
        EntryCase{"InsideBeginEnd", rgba(),
                  [](GLContext* gc) {
                      gc->beginEnd.beginMode = GL_POINTS;
                      // The width of -1 would give GL_INVALID_VALUE by itself. The expected
                      // GL_INVALID_OPERATION shows that the begin/end check comes first and ends
                      // the call.
                      rout_DrawPixels(gc, -1, 2, GL_RGBA, GL_UNSIGNED_BYTE, kPixels);
                      gc->beginEnd.beginMode = -1;
                  },
                  GL_INVALID_OPERATION, nullptr},
        EntryCase{"InvalidRasterPositionDrawsNothing", rgba(),
                  [](GLContext* gc) {
                      // Neither call may draw or record an error, so both run in one case.
                      gc->rasterPos.rasterPosValid = 0;
                      rout_DrawPixels(gc, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, kPixels);
                      rout_CopyPixels(gc, 0, 0, 2, 2, GL_COLOR);
                  },
                  GL_NO_ERROR, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

#undef DRAW
#undef READ
#undef COPY
#undef TABLE

// --- glBitmap ------------------------------------------------------------------------------

TEST_F(PixelState_, BitmapMovesAValidRasterPositionOnly)
{
    const GLubyte bits[4] = {};
    // Points into the context, so the assignments below set the current raster position and later
    // reads see what glBitmap did to it.
    float* window = gc->rasterPos.rasterVertex.windowPos;
    window[0] = 10.0f;
    window[1] = 20.0f;
    // The render form draws through the back end, which needs a whole
    // context; here it meets only positions and sizes it refuses.
    for (bool render : {true, false}) {
        // Two ways of not moving are tried on both forms: an invalid position, and a valid one
        // with a width of -1. The error is taken each round so that it doesn't carry over to the
        // next.
        gc->rasterPos.rasterPosValid = 0;
        (render ? rout_Bitmap : out_Bitmap)(gc, 8, 1, 0, 0, 3.0f, -1.0f, bits);
        EXPECT_EQ(window[0], 10.0f);
        gc->rasterPos.rasterPosValid = 1;
        (render ? rout_Bitmap : out_Bitmap)(gc, -1, 1, 0, 0, 3.0f, -1.0f, bits);
        EXPECT_EQ(out_GetError(gc), GLenum(GL_INVALID_VALUE));
        EXPECT_EQ(window[0], 10.0f);
    }
    out_Bitmap(gc, 8, 1, 0, 0, 3.0f, -1.0f, bits);
    // The position moves by the given offsets, 10 + 3 and 20 - 1, even though the bitmap has no
    // bit set.
    EXPECT_EQ(window[0], 13.0f);
    EXPECT_EQ(window[1], 19.0f);
    BitmapRecord* b = _glAllocBitmap(gc, 8, 2, 0.5f, 1.5f, 9.0f, 0.0f);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->height, 2);
    EXPECT_EQ(b->xmove, 9.0f);
    // The allocated record belongs to the caller and is released with free.
    std::free(b);
}

// --- the polygon stipple read back ---------------------------------------------------------

struct PackCase {
    const char* name;
    // Row length and skips count pixels, which are single bits in a stipple; the alignment counts
    // bytes.
    GLint rowLength, skipRows, skipPixels, alignment;
    bool lsbFirst;
};

class StippleReadBack : public PixelState_, public ::testing::WithParamInterface<PackCase> {};

// The pattern read back under the pack settings and unpacked again under
// the same settings as unpack settings gives the stipple, and the bytes
// around the rows keep their values.
TEST_P(StippleReadBack, RoundTripsAndKeepsTheBytesAround)
{
    const PackCase& c = GetParam();
    // Gives the rows different values that don't read the same backwards, so swapped rows or a
    // reversed bit order show. Row 0 is 0x80000001 ^ 0x01020304 = 0x81020305.
    for (int y = 0; y < 32; ++y)
        gc->raster.polygonStipple[y] = 0x80000001u ^ (0x01020304u * uint32_t(y + 1));
    uint32_t original[32];
    std::copy(gc->raster.polygonStipple, gc->raster.polygonStipple + 32, original);
    PixelStoreState& ps = gc->pixel.pixelStore;
    // Pack and unpack get equal settings, so that unpacking undoes the packing.
    ps.packRowLength = ps.unpackRowLength = c.rowLength;
    ps.packSkipRows = ps.unpackSkipRows = c.skipRows;
    ps.packSkipPixels = ps.unpackSkipPixels = c.skipPixels;
    ps.packAlignment = ps.unpackAlignment = c.alignment;
    ps.packLsbFirst = ps.unpackLsbFirst = c.lsbFirst;
    // Larger than the layouts used here: the longest needs (3 + 32) rows of 8 bytes, 280 in all.
    // The fill value marks the bytes that must stay.
    std::vector<GLubyte> mask(4096, 0xA5);
    out_GetPolygonStipple(gc, mask.data());
    // The stipple is cleared in between, otherwise an unpack that did nothing would pass the
    // comparison.
    for (uint32_t& row : gc->raster.polygonStipple)
        row = 0;
    out_PolygonStipple(gc, mask.data());
    EXPECT_EQ(std::vector<uint32_t>(gc->raster.polygonStipple, gc->raster.polygonStipple + 32),
              std::vector<uint32_t>(original, original + 32));
    // The first byte is compared with the fill value only when skipped rows or at least 8 skipped
    // pixels put it outside the pattern. With fewer skipped pixels it shares bits with the first
    // row, and the check compares it with itself.
    EXPECT_EQ(mask[0], c.skipRows || c.skipPixels >= 8 ? 0xA5 : mask[0]) << "bytes before the first row";
    EXPECT_EQ(mask.back(), 0xA5) << "bytes after the last row";
    EXPECT_EQ(out_GetError(gc), GLenum(GL_NO_ERROR));
}

// Skips of 3 and 11 pixels start rows inside a byte. With a row length of 0 the rows are 4 bytes
// apart, so the end of one row and the start of the next share a byte and each must keep the
// other's bits. A row length of 40 takes 5 bytes, padded to 8 by the alignment.
INSTANTIATE_TEST_SUITE_P(Settings, StippleReadBack,
                         ::testing::Values(PackCase{"Default", 0, 0, 0, 4, false},
                                           PackCase{"LsbFirst", 0, 0, 0, 4, true},
                                           PackCase{"SkipThreePixels", 0, 0, 3, 1, false},
                                           PackCase{"SkipElevenLsb", 0, 0, 11, 1, true},
                                           PackCase{"RowLength40Aligned8", 40, 2, 5, 8, false},
                                           PackCase{"RowLength64SkipRows", 64, 3, 0, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PixelState_, StippleSkipOfThreeStartsAtBitFourKeepingTheHighBits)
{
    std::fill(gc->raster.polygonStipple, gc->raster.polygonStipple + 32, 0u);
    // Only the leftmost pixel of the first row is set, which makes its place in the packed bytes
    // easy to see.
    gc->raster.polygonStipple[0] = 0x80000000u;
    gc->pixel.pixelStore.packSkipPixels = 3;
    gc->pixel.pixelStore.packAlignment = 1;
    // Rows are 4 bytes apart and a shifted one touches 5, so the pattern ends after 31 x 4 + 5 =
    // 129 of these 160 bytes.
    GLubyte mask[32 * 5];
    std::fill(std::begin(mask), std::end(mask), 0xE0);
    out_GetPolygonStipple(gc, mask);
    EXPECT_EQ(mask[0], 0xF0);  // 0xE0 kept above the pattern, its first bit at 0x10
    // The last three pixels of row 0 fall on the top three bits of byte 4 and overwrite them with
    // zeros. The low five bits were already zero in 0xE0, so the byte becomes 0.
    EXPECT_EQ(mask[4], 0x00 | (0xE0 & 0x1F));
}

}  // namespace
