// Lights, materials, the light model, shade model and colour material on
// the simulated device: the words each render-form setter sends, the state
// both forms store, the errors; the lighting cache validation rebuilds from
// that state, colour-material tracking, the colour conversions and the
// light and material queries.
#include <gtest/gtest.h>

#include "state_fixture.h"

#include "proc_functions.h"

#include "state/get.h"
#include "state/light.h"
#include "state/lighting.h"
#include "state/matrix.h"

#include <climits>
#include <cstdlib>
#include <set>
#include <thread>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

using namespace statetest;

// NaN compares false with every number, so a range test written as "below 0 or above 128" would
// let it through; the NaN rows need it reported as GL_INVALID_VALUE.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr GLenum kOk = GL_NO_ERROR;

const VisualSetup kRgba{};
const VisualSetup kIndex{.rgba = false};

using Check = std::function<void(GLContext*)>;
// Serves both as an empty setup and as an empty final check.
void none(GLContext*) {}
// Writes the enable bit straight into the context instead of calling glEnable, so the enable
// path's own effects stay out of the case.
void lightingOn(GLContext* gc) { gc->enable.lightEnables |= kLightLighting; }

// (2c + 1) / 4294965000 of the extreme integers, and the factors' floats.
const float kIntMaxColor = float(4294967295.0 / 4294965000.0);
// 2 * INT_MIN + 1 is -4294967295, so this lies just past -1, at about -1.0000005; a conversion
// that clamped would give exactly -1 and fail the cases.
const float kIntMinColor = float(-4294967295.0 / 4294965000.0);
// The zeros matter too: 0 converts to 1 / 4294965000, not to 0, because of the + 1 in the formula.
constexpr GLint kExtremeColor[4] = {INT_MAX, 0, INT_MIN, 0};
constexpr GLfloat kRed[4] = {1.0f, 0.0f, 0.0f, 0.5f};

// Checks just the elements listed, so three values against a four-component colour leave alpha
// untested. The field expression is evaluated anew for each element and must have no side effects;
// a failure prints its text followed by the index.
#define EXPECT_FLOATS(field, ...)                                \
    do {                                                         \
        const float expected[] = {__VA_ARGS__};                  \
        for (size_t k = 0; k < std::size(expected); ++k)         \
            EXPECT_EQ(f((field)[k]), f(expected[k])) << #field << k; \
    } while (0)

// Each row gives a name, the visual, a setup step, the call in both forms, the words the render
// form must send, the group, the expected error and, if needed, a check of the stored state. Rows
// that expect an error list no words, because a rejected call must send nothing.
const SetterCase kLightCases[] = {
    // Colours: integers by (2c + 1) / 4294965000, unclamped.
    {"DiffuseIntegers", kRgba, none, BOTH(Lightiv(gc, GL_LIGHT1, GL_DIFFUSE, kExtremeColor)),
     {0x33110007, f(kIntMaxColor), f(float(1.0 / 4294965000.0)), f(kIntMinColor)}, kGroupLighting, kOk,
     [](GLContext* gc) {
         EXPECT_FLOATS(gc->light.lights[1].diffuse, kIntMaxColor, float(1.0 / 4294965000.0), kIntMinColor);
     }},
    {"AmbientFloats", kRgba, none, BOTH(Lightfv(gc, GL_LIGHT0 + 15, GL_AMBIENT, kRed)), {0x330F0007, f(1), 0, 0}, kGroupLighting, kOk,
     [](GLContext* gc) { EXPECT_FLOATS(gc->light.lights[15].ambient, 1, 0, 0, 0.5f); }},
    {"ColorThroughScalarForm", kRgba, none, BOTH(Lightf(gc, GL_LIGHT0, GL_AMBIENT, 1.0f)), {}, kGroupLighting, GL_INVALID_ENUM},
    {"LightPastFifteen", kRgba, none, BOTH(Lightfv(gc, GL_LIGHT0 + 16, GL_AMBIENT, kRed)), {}, kGroupLighting, GL_INVALID_ENUM},
    {"LightFarOutside", kRgba, none, BOTH(Lightfv(gc, GL_LIGHT0 + 40, GL_SPECULAR, kRed)), {}, kGroupLighting, GL_INVALID_ENUM},
    {"UnknownPname", kRgba, none, BOTH(Lightf(gc, GL_LIGHT0, GL_SHININESS, 1.0f)), {}, kGroupLighting, GL_INVALID_ENUM},
    // Positions: w divided out, w kept as given for the query.
    {"PositionWithWTwo", kRgba, none,
     [](GLContext* gc, bool render) {
         // Dividing by w = 2 turns (2, 4, 6, 2) into (1, 2, 3, 1) for the adapter and eyePosition,
         // while position keeps the four values as passed.
         const GLfloat p[4] = {2, 4, 6, 2};
         (render ? rout_Lightfv : out_Lightfv)(gc, GL_LIGHT2, GL_POSITION, p);
     },
     {0x3332000F, f(1), f(2), f(3), f(1)}, kGroupLighting, kOk,
     [](GLContext* gc) {
         EXPECT_FLOATS(gc->light.lights[2].position, 2, 4, 6, 2);
         EXPECT_FLOATS(gc->light.lights[2].eyePosition, 1, 2, 3, 1);
     }},
    // Straight down -z at infinity is tilted, so the half vector has a length.
    {"PositionDownZTilted", kRgba, [](GLContext* gc) { out_Scalef(gc, 1, 1, -1); },
     [](GLContext* gc, bool render) {
         // Position integers are taken at face value, not scaled like colours. The z scale of -1
         // in the setup turns (0, 0, 1, 0) into (0, 0, -1, 0), which would cancel against a viewer
         // direction of (0, 0, 1); adding 1e-5 to z keeps the sum from being zero.
         const GLint p[4] = {0, 0, 1, 0};
         (render ? rout_Lightiv : out_Lightiv)(gc, GL_LIGHT0, GL_POSITION, p);
     },
     {0x3330000F, 0, 0, f(-1.0f + 1e-5f), 0}, kGroupLighting, kOk,
     [](GLContext* gc) { EXPECT_FLOATS(gc->light.lights[0].eyePosition, 0, 0, -1.0f + 1e-5f, 0); }},
    // The adapter takes no light at (0, 0, 0, 0): a dark one down +z instead.
    {"PositionZeroSubstituted", kRgba, none,
     [](GLContext* gc, bool render) {
         // The substitute is a position of (0, 0, 1, 0) followed by two colours of zeros.
         // nullPosition remembers that the slot is dark, so the next two cases can keep later
         // colours back and restore them.
         const GLfloat p[4] = {0, 0, 0, 0};
         (render ? rout_Lightfv : out_Lightfv)(gc, GL_LIGHT3, GL_POSITION, p);
     },
     {0x3333000F, 0, 0, f(1), 0, 0x33130007, 0, 0, 0, 0x33230007, 0, 0, 0}, kGroupLighting, kOk,
     [](GLContext* gc) { EXPECT_EQ(gc->light.lights[3].nullPosition, 1); }},
    {"DiffuseWhileSubstituted", kRgba, [](GLContext* gc) { gc->light.lights[3].nullPosition = 1; },
     BOTH(Lightfv(gc, GL_LIGHT3, GL_DIFFUSE, kRed)), {0x33130007, 0, 0, 0}, kGroupLighting, kOk,
     [](GLContext* gc) { EXPECT_FLOATS(gc->light.lights[3].diffuse, 1, 0, 0, 0.5f); }},
    {"PositionAfterSubstitute", kRgba,
     [](GLContext* gc) {
         // Starts as if a zero position had been given earlier. The specular value is a marker:
         // the other colour components resent here are zero anyway, so 0.25 is what shows that the
         // stored colours come back.
         gc->light.lights[3].nullPosition = 1;
         gc->light.lights[3].specular[1] = 0.25f;
     },
     [](GLContext* gc, bool render) {
         // One non-zero component is enough to end the substitution, even with w at 0. The real
         // position goes out first, then the stored diffuse and specular colours.
         const GLfloat p[4] = {1, 0, 0, 0};
         (render ? rout_Lightfv : out_Lightfv)(gc, GL_LIGHT3, GL_POSITION, p);
     },
     {0x3333000F, f(1), 0, 0, 0, 0x33130007, 0, 0, 0, 0x33230007, 0, f(0.25f), 0}, kGroupLighting, kOk,
     [](GLContext* gc) { EXPECT_EQ(gc->light.lights[3].nullPosition, 0); }},
    // Spot direction: eye space, normalised for the adapter.
    {"SpotDirection", kRgba, none,
     [](GLContext* gc, bool render) {
         // The length of (3, 4, 0) is 5, so the adapter gets (0.6, 0.8, 0), while the stored
         // direction keeps its original length.
         const GLfloat d[3] = {3, 4, 0};
         (render ? rout_Lightfv : out_Lightfv)(gc, GL_LIGHT1, GL_SPOT_DIRECTION, d);
     },
     {0x33410007, f(0.6f), f(0.8f), 0}, kGroupLighting, kOk,
     [](GLContext* gc) { EXPECT_FLOATS(gc->light.lights[1].spotDirection, 3, 4, 0, 0); }},
    // Ranges: NaN is no exponent.  Both paths keep the power table.
    {"SpotExponentTop", kRgba, none, BOTH(Lightf(gc, GL_LIGHT0, GL_SPOT_EXPONENT, 128.0f)), {0x23400001, f(128)},
     kGroupLighting, kOk,
     [](GLContext* gc) {
         // 128 is the inclusive upper limit: it is accepted here, and 129 is refused in the next
         // row. The table must already belong to the new exponent when the setter returns.
         EXPECT_EQ(gc->light.lights[0].spotTable.exponent, 128.0f);
         EXPECT_EQ(gc->light.lightingChanged, 1);
     }},
    {"SpotExponentAbove", kRgba, none, BOTH(Lighti(gc, GL_LIGHT0, GL_SPOT_EXPONENT, 129)), {}, kGroupLighting,
     GL_INVALID_VALUE},
    {"SpotExponentNegative", kRgba, none, BOTH(Lightf(gc, GL_LIGHT0, GL_SPOT_EXPONENT, -0.5f)), {}, kGroupLighting,
     GL_INVALID_VALUE},
    {"SpotExponentNaN", kRgba, none, BOTH(Lightf(gc, GL_LIGHT0, GL_SPOT_EXPONENT, kNaN)), {}, kGroupLighting,
     GL_INVALID_VALUE},
    {"SpotCutoff180", kRgba, [](GLContext* gc) { gc->light.lights[0].spotCosCutoff = 0; },
     BOTH(Lightf(gc, GL_LIGHT0, GL_SPOT_CUTOFF, 180.0f)), {0x23300001, f(-1)}, kGroupLighting, kOk},
    {"SpotCutoff90", kRgba, none, BOTH(Lighti(gc, GL_LIGHT4, GL_SPOT_CUTOFF, 90)),
     {0x23340001, f(float(std::cos(90.0 * double(0.0174532924f))))}, kGroupLighting, kOk,
     [](GLContext* gc) { EXPECT_EQ(gc->light.lights[4].spotCutoff, 90.0f); }},
    {"SpotCutoffJustAbove90", kRgba, none, BOTH(Lightf(gc, GL_LIGHT0, GL_SPOT_CUTOFF, 90.5f)), {}, kGroupLighting,
     GL_INVALID_VALUE},
    {"SpotCutoff179", kRgba, none, BOTH(Lightf(gc, GL_LIGHT0, GL_SPOT_CUTOFF, 179.0f)), {}, kGroupLighting,
     GL_INVALID_VALUE},
    {"LinearAttenuation", kRgba, none, BOTH(Lightf(gc, GL_LIGHT2, GL_LINEAR_ATTENUATION, 0.5f)),
     {0x23620001, f(0.5f)}, kGroupLighting, kOk,
     [](GLContext* gc) { EXPECT_EQ(gc->light.lights[2].linearAttenuation, 0.5f); }},
    {"QuadraticAttenuationNegative", kRgba, none, BOTH(Lighti(gc, GL_LIGHT2, GL_QUADRATIC_ATTENUATION, -1)), {},
     kGroupLighting, GL_INVALID_VALUE},

    // Light model.
    {"LocalViewer", kRgba, none, BOTH(LightModeli(gc, GL_LIGHT_MODEL_LOCAL_VIEWER, 7)), {0x23800001, 1},
     kGroupLighting, kOk, [](GLContext* gc) { EXPECT_EQ(gc->light.lightModelLocalViewer, 1); }},
    {"TwoSideLightingOff", kRgba, none, BOTH(LightModelf(gc, GL_LIGHT_MODEL_TWO_SIDE, 1.0f)), {0x23900001, 1},
     kGroupLighting, kOk, [](GLContext* gc) { EXPECT_EQ(gc->light.lightModelTwoSide, 1); }},
    {"TwoSideLightingOn", kRgba, lightingOn, BOTH(LightModelf(gc, GL_LIGHT_MODEL_TWO_SIDE, 1.0f)),
     {0x23900001, 1, 0xE0060004, 0x100}, kGroupLighting, kOk},
    {"TwoSideBackCulled", kRgba,
     [](GLContext* gc) {
         // TwoSideLightingOn has the same lighting and model setting and ends its words with
         // 0x100. With the culling state set here the last word must be 0, although the stored
         // two-side flag is still sent as 1.
         lightingOn(gc);
         gc->enable.rasterEnables |= kRasterCullFace;
         gc->raster.cullFaceBits = 0x3;
     },
     BOTH(LightModeli(gc, GL_LIGHT_MODEL_TWO_SIDE, 1)), {0x23900001, 1, 0xE0060004, 0}, kGroupLighting, kOk},
    {"TwoSideOff", kRgba, lightingOn, BOTH(LightModeli(gc, GL_LIGHT_MODEL_TWO_SIDE, 0)),
     {0x23900001, 0, 0xE0060004, 0}, kGroupLighting, kOk},
    {"ModelAmbient", kRgba, none, BOTH(LightModelfv(gc, GL_LIGHT_MODEL_AMBIENT, kRed)), {0x33500007, f(1), 0, 0},
     kGroupLighting, kOk, [](GLContext* gc) { EXPECT_FLOATS(gc->light.lightModelAmbient, 1, 0, 0, 0.5f); }},
    {"ModelAmbientScalar", kRgba, none, BOTH(LightModelf(gc, GL_LIGHT_MODEL_AMBIENT, 1.0f)), {}, kGroupLighting,
     GL_INVALID_ENUM},
    {"SeparateSpecular", kRgba, none,
     BOTH(LightModelf(gc, GL_LIGHT_MODEL_COLOR_CONTROL, float(GL_SEPARATE_SPECULAR_COLOR) + 0.75f)),
     {0x10900004, 0x100}, kGroupLighting, kOk, [](GLContext* gc) { EXPECT_EQ(gc->light.lightModelColorControl, 1); }},
    {"ColorControlBad", kRgba, [](GLContext* gc) { gc->light.lightingChanged = 0; },
     BOTH(LightModeli(gc, GL_LIGHT_MODEL_COLOR_CONTROL, GL_SMOOTH)), {}, kGroupLighting, GL_INVALID_ENUM,
     [](GLContext* gc) { EXPECT_EQ(gc->light.lightingChanged, 1); }},
    {"ModelUnknownPname", kRgba, none, BOTH(LightModeli(gc, GL_LIGHTING, 1)), {}, kGroupLighting, GL_INVALID_ENUM},

    // Shade model and colour material.
    {"ShadeFlat", kRgba, none, BOTH(ShadeModel(gc, GL_FLAT)), {0x10900002, 0x10}, kGroupLighting, kOk,
     [](GLContext* gc) { EXPECT_EQ(gc->light.shadeModel, GLenum(GL_FLAT)); }},
    {"ShadeBad", kRgba, none, BOTH(ShadeModel(gc, GL_LINE)), {}, kGroupLighting, GL_INVALID_ENUM},
    {"ColorMaterialBackSpecular", kRgba, none, BOTH(ColorMaterial(gc, GL_BACK, GL_SPECULAR)), {0x23020001, 4},
     kGroupLighting, kOk, [](GLContext* gc) { EXPECT_EQ(gc->light.colorMaterialParameter, GLenum(GL_SPECULAR)); }},
    {"ColorMaterialFrontCullSet", kRgba, [](GLContext* gc) { gc->transform.negateMatrices = 1; },
     BOTH(ColorMaterial(gc, GL_FRONT, GL_EMISSION)), {0x23020001, 8}, kGroupLighting, kOk},
    {"ColorMaterialShininess", kRgba, none, BOTH(ColorMaterial(gc, GL_BACK, GL_SHININESS)), {}, kGroupLighting,
     GL_INVALID_ENUM,
     [](GLContext* gc) { EXPECT_EQ(gc->light.colorMaterialFace, GLenum(GL_FRONT_AND_BACK)); }},
    {"ColorMaterialBadFace", kRgba, none, BOTH(ColorMaterial(gc, GL_LEFT, GL_DIFFUSE)), {}, kGroupLighting,
     GL_INVALID_ENUM},
};

// GoogleTest builds the test names from the row names, so these must be unique and contain only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lights, Setters, ::testing::ValuesIn(kLightCases),
                         [](const auto& info) { return std::string(info.param.name); });

// glMaterial: legal inside Begin/End, one call for one face or both.
struct MaterialCase {
    const char* name;
    // Runs before the sent words and the dirty bits are cleared, so whatever it causes is not
    // counted against the call.
    Check before;
    // The flag picks the form: true for the rinv_ entry, false for the inv_ one.
    std::function<void(GLContext*, bool)> call;
    // What the render form must send; the record form is expected to send nothing, whatever is
    // listed here.
    std::vector<uint32_t> words;
    // Expected from both forms alike.
    GLenum error;
    // Runs last, for both forms, so it may only check state that the two of them store in the same
    // way.
    Check after;
};

// Pastes the rinv_ or inv_ prefix onto the call, so the argument has to start with the bare
// function name. A row that needs a local array cannot use it and writes the lambda out, as
// DiffuseAlphaClamped does.
#define MATERIAL(call)                       \
    [](GLContext* gc, bool render) {         \
        if (render)                          \
            rinv_##call;                     \
        else                                 \
            inv_##call;                      \
    }

// Three different values in the order ambient, diffuse, specular, so a mix-up between the fields
// would show.
constexpr GLint kIndexes[3] = {1, 2, 3};

// Face selection, the combined ambient and diffuse parameter, the ranges and the refused
// arguments. In SpecularFrontCullSet, negateMatrices changes the words sent but not the state: the
// colour must still land in materials[0], the front face.
const MaterialCase kMaterialCases[] = {
    {"SpecularFrontCullSet", [](GLContext* gc) { gc->transform.negateMatrices = 1; },
     MATERIAL(Materialfv(gc, GL_FRONT, GL_SPECULAR, kRed)), {0x33820007, f(1), 0, 0}, kOk,
     [](GLContext* gc) { EXPECT_FLOATS(gc->light.materials[0].specular, 1, 0, 0, 0.5f); }},
    {"AmbientAndDiffuseBoth", none, MATERIAL(Materialfv(gc, GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, kRed)),
     {0x33630007, f(1), 0, 0, 0x3373000F, f(1), 0, 0, f(0.5f)}, kOk,
     [](GLContext* gc) {
         // One call has to fill both parameters on both faces, alpha included.
         for (const MaterialState& m : gc->light.materials) {
             EXPECT_FLOATS(m.ambient, 1, 0, 0, 0.5f);
             EXPECT_FLOATS(m.diffuse, 1, 0, 0, 0.5f);
         }
         // An alpha of 0.5 gives 127.5 of 255, which rounds up to 128. run() calls no validation
         // before this check, so the setter itself has to keep the cached bytes up to date.
         EXPECT_EQ(gc->lightingCache.diffuseAlphaFront, 128);
         EXPECT_EQ(gc->lightingCache.diffuseAlphaBack, 128);
     }},
    {"EmissionBackIntegers", none, MATERIAL(Materialiv(gc, GL_BACK, GL_EMISSION, kExtremeColor)),
     {0x33920007, f(kIntMaxColor), f(float(1.0 / 4294965000.0)), f(kIntMinColor)}, kOk, none},
    {"DiffuseAlphaClamped", none,
     [](GLContext* gc, bool render) {
         // The adapter is sent the alpha as given, -3; only the cached byte is clamped to 0.
         const GLfloat c[4] = {0, 0, 0, -3.0f};
         (render ? rinv_Materialfv : inv_Materialfv)(gc, GL_FRONT, GL_DIFFUSE, c);
     },
     {0x3371000F, 0, 0, 0, f(-3.0f)}, kOk, [](GLContext* gc) { EXPECT_EQ(gc->lightingCache.diffuseAlphaFront, 0); }},
    {"Shininess", none, MATERIAL(Materiali(gc, GL_BACK, GL_SHININESS, 10)), {0x23B20001, f(10)}, kOk,
     [](GLContext* gc) { EXPECT_EQ(gc->light.materials[1].shininessTable.exponent, 10.0f); }},
    {"ShininessAbove", none, MATERIAL(Materialf(gc, GL_FRONT, GL_SHININESS, 128.5f)), {}, GL_INVALID_VALUE, none},
    {"ShininessNaN", none, MATERIAL(Materialf(gc, GL_FRONT, GL_SHININESS, kNaN)), {}, GL_INVALID_VALUE, none},
    {"ColorIndexesBoth", none, MATERIAL(Materialiv(gc, GL_FRONT_AND_BACK, GL_COLOR_INDEXES, kIndexes)), {}, kOk,
     [](GLContext* gc) {
         // Colour indexes are stored as plain numbers, so 1 becomes 1.0f and does not go through
         // the colour scaling. They cause no words.
         for (const MaterialState& m : gc->light.materials) {
             EXPECT_EQ(m.colorIndexAmbient, 1.0f);
             EXPECT_EQ(m.colorIndexDiffuse, 2.0f);
             EXPECT_EQ(m.colorIndexSpecular, 3.0f);
         }
     }},
    {"ColorThroughScalarForm", none, MATERIAL(Materiali(gc, GL_FRONT, GL_AMBIENT, 1)), {}, GL_INVALID_ENUM, none},
    {"BadFace", none, MATERIAL(Materialfv(gc, GL_LEFT, GL_AMBIENT, kRed)), {}, GL_INVALID_ENUM, none},
    {"UnknownPname", none, MATERIAL(Materialfv(gc, GL_FRONT, GL_POSITION, kRed)), {}, GL_INVALID_ENUM, none},
};

// Runs each row through one form per test on a context of its own. StateTest is already a test
// fixture, so the parameter comes in through WithParamInterface and not TestWithParam, which would
// bring in a second Test base.
class Materials : public StateTest, public ::testing::WithParamInterface<MaterialCase> {
protected:
    // Inside Begin/End, where glMaterial is legal.
    void run(bool render)
    {
        const MaterialCase& c = GetParam();
        makeContext();
        c.before(gc);
        // Called for its effect: it drops the words left by the context creation and the setup, so
        // the comparison below sees those of the call alone.
        sentWords();
        // Starts from no dirty groups, so the exact comparison below shows which ones the call
        // itself marks.
        gc->attrib.attributeDirty = 0;
        // Sets the mode by hand instead of through glBegin, so the setter finds itself inside a
        // primitive and no glBegin words are mixed in.
        gc->beginEnd.beginMode = GL_TRIANGLES;
        c.call(gc, render);
        // -1 is the value for outside Begin/End. It has to be back before the error is read,
        // because glGetError is itself illegal inside a primitive.
        gc->beginEnd.beginMode = -1;
        EXPECT_EQ(sent(), namedWords(render ? c.words : std::vector<uint32_t>{}));
        EXPECT_EQ(out_GetError(gc), c.error);
        // The record form must mark the lighting group even in the rows that end in an error,
        // while the render form marks nothing.
        EXPECT_EQ(gc->attrib.attributeDirty, render ? 0u : uint32_t(kGroupLighting));
        c.after(gc);
    }
};

TEST_P(Materials, RenderWordsStateAndErrors) { run(true); }
TEST_P(Materials, RecordStoresTheSameAndMarksTheGroup) { run(false); }

INSTANTIATE_TEST_SUITE_P(Sim, Materials, ::testing::ValuesIn(kMaterialCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same shininess twice: nothing changes the second time.
TEST_F(StateTest, UnchangedShininessLeavesTheCacheCurrent)
{
    makeContext();
    // Shininess starts at 0 in OpenGL, so 10 is a real change and must ask for a rebuild.
    inv_Materialf(gc, GL_FRONT, GL_SHININESS, 10.0f);
    EXPECT_EQ(gc->light.lightingChanged, 1);
    // Cleared by hand, as a validation would do, so that a needless mark from either of the next
    // two calls shows up.
    gc->light.lightingChanged = 0;
    inv_Materialf(gc, GL_FRONT, GL_SHININESS, 10.0f);
    // The render form must compare with the same stored value that the record form wrote.
    rinv_Materialf(gc, GL_FRONT, GL_SHININESS, 10.0f);
    EXPECT_EQ(gc->light.lightingChanged, 0);
}

// The zero-intensity light in a slot goes when the application gives that
// slot a colour; a bad light number leaves it.
TEST_F(StateTest, LightColourReleasesTheWorkaroundSlot)
{
    makeContext();
    // Slot 15 is taken by writing the field directly, without going through whatever normally
    // claims it.
    gc->enable.waLightSlot = 15;
    // Light 40 is past the last light, 15. The number has to be checked before the slot is
    // touched, so no words go out and the slot stays taken.
    rout_Lightfv(gc, GL_LIGHT0 + 40, GL_DIFFUSE, kRed);
    EXPECT_EQ(gc->enable.waLightSlot, 15);
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{});
    EXPECT_EQ(out_GetError(gc), GLenum(GL_INVALID_ENUM));
    rout_Lightfv(gc, GL_LIGHT0 + 15, GL_DIFFUSE, kRed);
    // -1 stands for no slot in use.
    EXPECT_EQ(gc->enable.waLightSlot, -1);
    const std::vector<uint32_t> release = {0x330F0007, 0,          0,          0,          0x331F0007, 0, 0, 0,
                                           0x332F0007, 0,          0,          0,          0x232F0001, 0};
    // The order counts: 0x331F0007 is sent twice, first with zeros as part of the release and then
    // with red. The other way round, the release would wipe out the colour just set.
    EXPECT_EQ(sent(), namedWords(release + std::vector<uint32_t>{0x331F0007, f(1), 0, 0}));
}

TEST(LightingSizes, CountsOfTheVectorForms)
{
    EXPECT_EQ(_icd_glLightfv_size(GL_SPOT_DIRECTION), 3);
    EXPECT_EQ(_icd_glLightiv_size(GL_POSITION), 4);
    EXPECT_EQ(_icd_glLightfv_size(GL_QUADRATIC_ATTENUATION), 1);
    // GL_EMISSION is a material parameter, not a light one. A wrong name gives the negated error
    // code, -GL_INVALID_ENUM, which is -1280, so a caller can tell it from a count.
    EXPECT_EQ(_icd_glLightfv_size(GL_EMISSION), -1280);
    EXPECT_EQ(_icd_glMaterialiv_size(GL_COLOR_INDEXES), 3);
    EXPECT_EQ(_icd_glMaterialfv_size(GL_AMBIENT_AND_DIFFUSE), 4);
    // The same test in reverse: the spot cutoff belongs to lights.
    EXPECT_EQ(_icd_glMaterialfv_size(GL_SPOT_CUTOFF), -1280);
    EXPECT_EQ(_icd_glLightModelfv_size(GL_LIGHT_MODEL_AMBIENT), 4);
    EXPECT_EQ(_icd_glLightModeliv_size(GL_LIGHT_MODEL_COLOR_CONTROL), 1);
    EXPECT_EQ(_icd_glLightModelfv_size(GL_AMBIENT), -1280);
}

// ---------------------------------------------------------------------------
// Queries

TEST_F(StateTest, LightQueriesAnswerAsStoredColoursNormalised)
{
    makeContext();
    const GLfloat p[4] = {2, 4, 6, 2};
    // The modelview matrix is still the identity here, so the position comes back unchanged, with
    // w at 2 and not divided out.
    rout_Lightfv(gc, GL_LIGHT1, GL_POSITION, p);
    rout_Lightf(gc, GL_LIGHT1, GL_SPOT_CUTOFF, 45.0f);
    rout_Lightf(gc, GL_LIGHT1, GL_SPOT_EXPONENT, 2.9f);
    GLfloat fv[4] = {};
    GLint iv[4] = {};
    out_GetLightfv(gc, GL_LIGHT1, GL_POSITION, fv);
    EXPECT_FLOATS(fv, 2, 4, 6, 2);
    out_GetLightiv(gc, GL_LIGHT0, GL_DIFFUSE, iv);
    // Light 0 starts with a white diffuse colour, and 1.0 maps to 2147482500, half of 4294965000,
    // and not to INT_MAX.
    EXPECT_EQ(std::vector<GLint>(iv, iv + 4), (std::vector<GLint>{2147482500, 2147482500, 2147482500, 2147482500}));
    out_GetLightiv(gc, GL_LIGHT1, GL_SPOT_EXPONENT, iv);
    // 2.9 comes back as 2; rounding would give 3.
    EXPECT_EQ(iv[0], 2) << "truncated";
    out_GetLightfv(gc, GL_LIGHT1, GL_SPOT_CUTOFF, fv);
    EXPECT_EQ(fv[0], 45.0f);
    // A marker: the spot direction has three components, so the query must leave the fourth
    // element at 99.
    fv[3] = 99;
    out_GetLightfv(gc, GL_LIGHT1, GL_SPOT_DIRECTION, fv);
    EXPECT_FLOATS(fv, 0, 0, -1, 99);
    // Confirms that the legal queries raised nothing, before the two bad ones below, whose errors
    // are read one at a time.
    EXPECT_EQ(out_GetError(gc), GLenum(GL_NO_ERROR));
    // Lights run from 0 to 15, so 16 is the first number refused.
    out_GetLightfv(gc, GL_LIGHT0 + 16, GL_AMBIENT, fv);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_INVALID_ENUM));
    out_GetLightfv(gc, GL_LIGHT0, GL_SHININESS, fv);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_INVALID_ENUM));
}

TEST_F(StateTest, MaterialQueriesFollowTheTrackedColour)
{
    makeContext();
    rinv_Materialiv(gc, GL_FRONT_AND_BACK, GL_COLOR_INDEXES, kIndexes);
    GLint iv[4] = {};
    out_GetMaterialiv(gc, GL_BACK, GL_COLOR_INDEXES, iv);
    EXPECT_EQ(std::vector<GLint>(iv, iv + 3), (std::vector<GLint>{1, 2, 3}));
    // Only the front diffuse colour is made to follow the current colour, so the back face can
    // serve as the control.
    rout_ColorMaterial(gc, GL_FRONT, GL_DIFFUSE);
    gc->enable.lightEnables |= kLightColorMaterial;
    // The tag says how the current colour is stored; here it is four floats, and the values copied
    // in below are of that kind.
    gc->current.colorTag = kColorKindRgba;
    const float current[4] = {0.5f, 0.25f, 1.0f, 0.0f};
    std::memcpy(gc->current.color, current, sizeof current);
    out_GetMaterialiv(gc, GL_FRONT, GL_DIFFUSE, iv);
    // Plain products with 2147482500: 0.5 gives 1073741250 and 0.25 gives 536870625. Zero gives
    // exactly 0, so the + 1 of the integer input formula plays no part on the way out.
    EXPECT_EQ(std::vector<GLint>(iv, iv + 4), (std::vector<GLint>{1073741250, 536870625, 2147482500, 0}));
    GLfloat fv[4] = {};
    out_GetMaterialfv(gc, GL_FRONT, GL_DIFFUSE, fv);
    EXPECT_FLOATS(fv, 0.5f, 0.25f, 1.0f, 0.0f);
    out_GetMaterialfv(gc, GL_BACK, GL_DIFFUSE, fv);
    // The back face is not tracked and still reports the OpenGL default of 0.8.
    EXPECT_FLOATS(fv, 0.8f, 0.8f, 0.8f, 1.0f);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_NO_ERROR));
    // A setter accepts both faces at once, but a query can answer for only one.
    out_GetMaterialfv(gc, GL_FRONT_AND_BACK, GL_DIFFUSE, fv);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_INVALID_ENUM));
    // GL_POINTS is 0, so this also checks that mode 0 counts as inside a primitive; a test for
    // non-zero would miss it.
    gc->beginEnd.beginMode = GL_POINTS;
    out_GetMaterialfv(gc, GL_FRONT, GL_DIFFUSE, fv);
    gc->beginEnd.beginMode = -1;
    EXPECT_EQ(out_GetError(gc), GLenum(GL_INVALID_OPERATION));
}

TEST_F(StateTest, LightModelGetRows)
{
    makeContext();
    rout_LightModeli(gc, GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    rout_ShadeModel(gc, GL_FLAT);
    GLint iv[4] = {};
    out_GetIntegerv(gc, GL_LIGHT_MODEL_COLOR_CONTROL, iv);
    // The state keeps this setting as 1, as the SeparateSpecular case shows, so the query has to
    // turn it back into the enum.
    EXPECT_EQ(iv[0], GL_SEPARATE_SPECULAR_COLOR);
    out_GetIntegerv(gc, GL_SHADE_MODEL, iv);
    EXPECT_EQ(iv[0], GL_FLAT);
    out_GetIntegerv(gc, GL_LIGHT_MODEL_AMBIENT, iv);
    // 0.2f is slightly more than 0.2, so its product is about 429496506.4 and the floor is
    // 429496506. Starting from the double 0.2 would give 429496500 and fail.
    const GLint fifth = GLint(std::floor(double(0.2f) * 2147482500.0));
    EXPECT_EQ(std::vector<GLint>(iv, iv + 4), (std::vector<GLint>{fifth, fifth, fifth, 2147482500}));
    // Neither GL_TRUE nor GL_FALSE, so a query that wrote nothing would be noticed.
    GLboolean b = 7;
    out_GetBooleanv(gc, GL_LIGHT_MODEL_TWO_SIDE, &b);
    EXPECT_EQ(b, GL_FALSE);
    out_GetIntegerv(gc, GL_COLOR_MATERIAL_PARAMETER, iv);
    EXPECT_EQ(iv[0], GL_AMBIENT_AND_DIFFUSE);
    EXPECT_EQ(out_GetError(gc), GLenum(GL_NO_ERROR));
}

// ---------------------------------------------------------------------------
// The lighting cache

TEST_F(StateTest, ValidationListsEnabledLightsHighestFirst)
{
    makeContext();
    // No light is enabled yet, so the list must be empty; the scene colour is still worked out.
    _glValidateLightState(gc);
    EXPECT_EQ(gc->lightingCache.enabledLights, nullptr);
    EXPECT_EQ(gc->light.enabledLightCount, 0);
    // The default material ambient, 0.2, times the default model ambient, 0.2. The default
    // emission is zero and adds nothing.
    EXPECT_FLOATS(gc->lightingCache.sceneColorFront, 0.2f * 0.2f, 0.2f * 0.2f, 0.2f * 0.2f);
    EXPECT_EQ(gc->lightingCache.diffuseAlphaFront, 255);

    gc->enable.lightEnables |= (1u << 2) | (1u << 5);
    // The bits above were written directly, so the request for a rebuild has to be made by hand
    // too.
    gc->light.lightingChanged = 1;
    _glValidateLightState(gc);
    LightingCache& c = gc->lightingCache;
    // The record index is the light number. Lights 5 and 2 are enabled, so the list starts at
    // record 5, goes on to record 2 and ends there.
    ASSERT_EQ(c.enabledLights, &c.lightRecords[5]);
    ASSERT_EQ(c.lightRecords[5].next, &c.lightRecords[2]);
    EXPECT_EQ(c.lightRecords[2].next, nullptr);
    EXPECT_EQ(gc->light.enabledLightCount, 2);
    // Validation clears the flag once the cache matches the state.
    EXPECT_EQ(gc->light.lightingChanged, 0);
}

// One set of attenuation factors, the w of the light's position and the factor the cache must hold
// for them.
struct AttenuationCase {
    const char* name;
    float constant, linear, quadratic, w;
    float attenuation;
};
// Constant 4 alone gives 1 / 4 = 0.25, while three zeros must give 1 and not a division by zero. A
// linear or quadratic term depends on the distance to the vertex, so the fixed factor is 0. With w
// = 0 the light is at infinity and the factors are ignored, which gives 1 despite the constant of
// 4.
const AttenuationCase kAttenuationCases[] = {
    {"NoneAtAll", 0, 0, 0, 1, 1.0f},
    {"ConstantFour", 4, 0, 0, 1, 0.25f},
    {"LinearPerVertex", 1, 0.5f, 0, 1, 0.0f},
    {"QuadraticPerVertex", 1, 0, 2, 1, 0.0f},
    {"Directional", 4, 0.5f, 0, 0, 1.0f},
};

class Attenuation : public StateTest, public ::testing::WithParamInterface<AttenuationCase> {};

TEST_P(Attenuation, FixedFactorOfTheLight)
{
    const AttenuationCase& a = GetParam();
    makeContext();
    const GLfloat p[4] = {1, 2, 3, a.w};
    // These calls use the record form, because the test looks at the stored state and the cache
    // and not at any words.
    out_Lightfv(gc, GL_LIGHT0, GL_POSITION, p);
    out_Lightf(gc, GL_LIGHT0, GL_CONSTANT_ATTENUATION, a.constant);
    out_Lightf(gc, GL_LIGHT0, GL_LINEAR_ATTENUATION, a.linear);
    out_Lightf(gc, GL_LIGHT0, GL_QUADRATIC_ATTENUATION, a.quadratic);
    gc->enable.lightEnables |= 1;
    _glValidateLightState(gc);
    EXPECT_EQ(gc->lightingCache.lightRecords[0].attenuation, a.attenuation);
}

INSTANTIATE_TEST_SUITE_P(Cache, Attenuation, ::testing::ValuesIn(kAttenuationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StateTest, HalfVectorOnlyForPlainDirectionalLights)
{
    makeContext();
    // With w = 0 this is a light at infinity along +y.
    const GLfloat down[4] = {0, 1, 0, 0};
    out_Lightfv(gc, GL_LIGHT0, GL_POSITION, down);
    out_Lightfv(gc, GL_LIGHT1, GL_POSITION, down);
    // The two lights differ only in this cutoff, which turns light 1 into a spotlight.
    out_Lightf(gc, GL_LIGHT1, GL_SPOT_CUTOFF, 45.0f);
    gc->enable.lightEnables |= 3;
    _glValidateLightState(gc);
    const LightRecord* r = gc->lightingCache.lightRecords;
    // The light direction (0, 1, 0) plus a viewer direction of (0, 0, 1) is (0, 1, 1); its length
    // is the square root of 2, so y and z are each about 0.7071.
    const float h = float(1.0 / std::sqrt(2.0));
    EXPECT_NEAR(r[0].halfVector[1], h, 1e-6f);
    EXPECT_NEAR(r[0].halfVector[2], h, 1e-6f);
    EXPECT_EQ(r[0].notSpot, 1);
    EXPECT_EQ(r[1].notSpot, 0);
    // A spotlight gets no precomputed half vector, even at infinity; its record keeps zeros.
    EXPECT_FLOATS(r[1].halfVector, 0, 0, 0);
    EXPECT_EQ(r[1].spotCosCutoff, gc->light.lights[1].spotCosCutoff);
}

TEST_F(StateTest, ProductsPerFaceAndTheBackOnlyWhenTwoSided)
{
    makeContext();
    gc->enable.lightEnables |= 1;
    _glValidateLightState(gc);
    LightRecord& r = gc->lightingCache.lightRecords[0];
    // The default material diffuse of 0.8 times the white diffuse colour of light 0.
    EXPECT_FLOATS(r.diffuseProductFront, 0.8f, 0.8f, 0.8f);
    // A marker that no real product here would match, so it shows whether validation writes the
    // back face.
    r.diffuseProductBack[0] = 42;
    inv_Materialfv(gc, GL_BACK, GL_DIFFUSE, kRed);
    _glValidateLightState(gc);
    EXPECT_EQ(r.diffuseProductBack[0], 42.0f) << "one-sided: the back products stay";
    out_LightModeli(gc, GL_LIGHT_MODEL_TWO_SIDE, 1);
    _glValidateLightState(gc);
    // With two-sided lighting on, the marker is replaced by the red back material times white. The
    // front material is still grey, so a mix-up of the faces would show as 0.8.
    EXPECT_FLOATS(r.diffuseProductBack, 1, 0, 0);
    EXPECT_EQ(gc->lightingCache.lightingCase, 1);
    EXPECT_EQ(gc->lightingCache.diffuseAlphaBack, 128);
}

TEST_F(StateTest, ColourIndexCacheCarriesLuminance)
{
    makeContext(kIndex);
    const GLfloat red[4] = {1, 0, 0, 1};
    out_Lightfv(gc, GL_LIGHT0, GL_DIFFUSE, red);
    out_LightModeli(gc, GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    gc->enable.lightEnables |= 1;
    _glValidateLightState(gc);
    EXPECT_EQ(gc->lightingCache.lightingCase, 6);
    // Red alone weighs 0.3 in the luminance. This is the light's own colour: multiplied by the
    // material's 0.8 it would be 0.24.
    EXPECT_EQ(gc->lightingCache.lightRecords[0].diffuseLuminance, 0.3f);
    // Light 0 has a white specular colour, so the channel weights add up to 1; the sum may be off
    // in the last bits, hence the tolerance.
    EXPECT_NEAR(gc->lightingCache.lightRecords[0].specularLuminance, 1.0f, 1e-6f);
}

// Colour material with each kind of current colour; a pending colour goes
// to the adapter before the material takes it.
TEST_F(StateTest, ColourMaterialTakesEachKindOfCurrentColour)
{
    makeContext();
    LightState& l = gc->light;
    CurrentState& c = gc->current;
    // The tracking fields are written directly, not through glColorMaterial, so the words and
    // dirty bits seen below come from the colour change alone.
    l.colorMaterialFace = GL_FRONT;
    l.colorMaterialParameter = GL_AMBIENT_AND_DIFFUSE;
    c.colorTag = kColorKindPacked;
    // A packed colour sits as raw bits in the first float. bit_cast keeps the bits, where an
    // ordinary conversion would store the number 2164195328 instead. The top byte, 0x80, is alpha
    // and the next, 0xFF, is red.
    c.color[0] = std::bit_cast<float>(0x80FF0000u);
    sentWords();
    _glChangeMaterialColor(gc);
    // 128 / 255 is about 0.50196, not 0.5. It is written as a product with 1 / 255 because the
    // comparison is exact and a direct division could round differently.
    const float half = float(0x80) * (1.0f / 255.0f);
    EXPECT_FLOATS(l.materials[0].ambient, 1, 0, 0, half);
    EXPECT_FLOATS(l.materials[0].diffuse, 1, 0, 0, half);
    // Only the front face is tracked, so the back keeps its default ambient colour.
    EXPECT_FLOATS(l.materials[1].ambient, 0.2f, 0.2f, 0.2f, 1);
    // Masked, because other groups may be marked as well; only the lighting group matters here.
    EXPECT_EQ(gc->attrib.attributeDirty & kGroupLighting, kGroupLighting);
    // The packed colour is not pending, so taking it into the material sends nothing.
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{});

    l.colorMaterialFace = GL_BACK;
    l.colorMaterialParameter = GL_EMISSION;
    c.colorTag = kColor3Tag;
    c.color[0] = 0.5f;
    c.color[1] = 0.25f;
    c.color[2] = 0.125f;
    // A three-component colour has no alpha of its own. This leftover 0 must not be used: the
    // material's emission ends with alpha 1.
    c.color[3] = 0.0f;
    _glChangeMaterialColor(gc);
    EXPECT_EQ(sent(), namedWords({0x30200007, f(0.5f), f(0.25f), f(0.125f)}));
    // Once sent, the colour is no longer pending and is tagged as a full four-component one.
    EXPECT_EQ(c.colorTag & (colorKind | colorPending), kColorKindRgba);
    EXPECT_FLOATS(l.materials[1].emission, 0.5f, 0.25f, 0.125f, 1.0f);

    c.colorTag = 0;  // an index: nothing to copy
    // A marker that the call must leave alone, as an index cannot be turned into a material
    // colour.
    l.materials[1].emission[0] = 7;
    _glChangeMaterialColor(gc);
    EXPECT_EQ(l.materials[1].emission[0], 7.0f);
}

TEST(ColourConversions, ScaleUnscaleAndClamp)
{
    const float ones[4] = {1.0f, -1.0f, 0.5f, 2.0f};
    int32_t i[4];
    // The conversions are given a null context throughout this test, so they may work only from
    // their other arguments. The last value, 2.0, gives 4294965000, which does not fit a signed
    // integer; it must keep its low 32 bits and read as -2296.
    _glUnScaleColori(nullptr, i, ones);
    EXPECT_EQ(std::vector<int32_t>(i, i + 4),
              (std::vector<int32_t>{2147482500, -2147482500, 1073741250, int32_t(uint32_t(4294965000u))}));
    // -1 gives (-2 + 1) / 4294965000, just below zero, so the clamping form returns 0 and the
    // plain one keeps the tiny negative value. 0 gives the same tiny positive value in both.
    const int32_t extremes[4] = {INT_MAX, INT_MIN, -1, 0};
    float v[4];
    _glClampAndScaleColori(nullptr, v, extremes);
    EXPECT_FLOATS(v, 1.0f, 0.0f, 0.0f, float(1.0 / 4294965000.0));
    _glScaleColori(nullptr, v, extremes);
    EXPECT_FLOATS(v, kIntMaxColor, kIntMinColor, float(-1.0 / 4294965000.0), float(1.0 / 4294965000.0));
    // A NaN is clamped by its sign: kNaN must become 1 and -kNaN must become 0. Negative zero must
    // come out as 0.
    const float wild[4] = {-0.0f, kNaN, 1.5f, -kNaN};
    _glClampAndScaleColorf(nullptr, v, wild);
    EXPECT_EQ(f(v[0]), f(0.0f));
    EXPECT_EQ(f(v[1]), f(1.0f));
    EXPECT_EQ(f(v[2]), f(1.0f));
    EXPECT_EQ(f(v[3]), f(0.0f));
    EXPECT_EQ(alphaByte(-3.0f), 0);
    EXPECT_EQ(alphaByte(2.0f), 255);
    // 0.5 * 255 is 127.5, which rounds up. The two lines above clamp first; without that, -3 and 2
    // would not fit in a byte.
    EXPECT_EQ(alphaByte(0.5f), 128);
}

// The lookup copies a table any context has cached for the same exponent.
TEST_F(StateTest, ExponentLookupCopiesACachedTable)
{
    makeContext();
    static ExpTable cached{};
    cached.exponent = 5.5f;
    // A marker: finding it in the result shows that this table was copied.
    cached.threshold = 0.25f;
    cached.inUse = 1;
    static ExpCacheNode second{nullptr, &cached};
    static ExpTable other{};
    // 5.25 has the same integer part as 5.5 and sits at the head of the list, so the lookup must
    // compare the whole exponent and go on to the second node.
    other.exponent = 5.25f;
    // The cache is shared by the whole process, so the real head is kept and put back before the
    // checks; otherwise later lookups would find these made-up tables.
    const ExpCacheNode saved = ExpCache.heads[5];
    ExpCache.heads[5] = {&second, &other};
    ExpTable t{};
    ExpTableLookup(gc, t, 5.5f);
    ExpCache.heads[5] = saved;
    EXPECT_EQ(t.exponent, 5.5f);
    EXPECT_EQ(t.threshold, 0.25f);
    EXPECT_EQ(t.inUse, 1u);
}

// Two contexts on two threads adding exponents of the same integer parts
// at once: each gets the table of its own exponent, and each list holds
// every cached exponent once, under its integer part.
TEST(ExponentCache, TwoThreadsAddingAtOnce)
{
    constexpr int kRounds = 3;
    auto lookups = [](float fraction, ExpTable* tables) {
        // There is no fixture here, so each thread makes a zeroed context of its own; the exponent
        // cache is what the two threads share.
        GLContext* gc = static_cast<GLContext*>(std::calloc(1, sizeof(GLContext)));
        // The second round asks for the same exponents again, which by then are cached and must
        // not be added twice.
        for (int round = 0; round < 2; ++round)
            for (int k = 0; k < kRounds; ++k)
                ExpTableLookup(gc, tables[k], 60.0f + float(k) + fraction);
        std::free(gc);
    };
    // Each thread writes to its own array, so the results cannot overwrite one another.
    ExpTable quarters[kRounds], halves[kRounds];
    std::thread a(lookups, 0.25f, quarters), b(lookups, 0.5f, halves);
    // Both threads must be finished before the tables and the lists are read, since the checks
    // below take no lock.
    a.join();
    b.join();
    for (int k = 0; k < kRounds; ++k) {
        EXPECT_EQ(quarters[k].exponent, 60.25f + float(k));
        EXPECT_EQ(halves[k].exponent, 60.5f + float(k));
        EXPECT_EQ(quarters[k].inUse, 1u);
        EXPECT_EQ(halves[k].inUse, 1u);
        std::set<float> seen;
        // The head is a node held in the array itself, so an empty list shows as a head without a
        // table, not as a null pointer.
        for (const ExpCacheNode* n = &ExpCache.heads[60 + k]; n && n->table; n = n->next) {
            // 60.25 and 60.5 both belong in list 60, and likewise for 61 and 62.
            EXPECT_EQ(int(n->table->exponent), 60 + k);
            // insert reports false for a value already in the set, which would mean that both
            // threads, or both rounds, had added the same exponent.
            EXPECT_TRUE(seen.insert(n->table->exponent).second) << n->table->exponent;
        }
    }
}

}  // namespace
