// Texture-coordinate generation on the simulated device: what the render
// path sends, what the record path marks, and the answers of the queries.
#include <gtest/gtest.h>

#include "state_fixture.h"

#include "proc_functions.h"
#include "state/enable.h"

namespace {

using namespace statetest;

class TexGen : public StateTest {
protected:
    void SetUp() override
    {
        StateTest::SetUp();
        makeContext();
    }
    // Reading clears the recorded error, so a second call reports only what happened in between.
    GLenum error()
    {
        GLenum e = gc->bind.error;
        gc->bind.error = GL_NO_ERROR;
        return e;
    }
};

// Unit 1's T coordinate: table index 5.
TEST_F(TexGen, RenderPathSendsTheModeAndPlanesOfTheActiveUnit)
{
    // Cleared first, so that a texture mark found at the end could only come from the calls below.
    gc->attrib.attributeDirty = 0;
    out_ActiveTextureARB(gc, GL_TEXTURE1_ARB);
    rout_TexGeni(gc, GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    // Integer plane values convert to floats unscaled: 1 is sent as 1.0f.
    const GLint plane[4] = {1, 2, 3, 4};
    rout_TexGeniv(gc, GL_T, GL_OBJECT_PLANE, plane);
    EXPECT_EQ(sent(), namedWords({0x24600001, 1, 0x35E0000F, f(1), f(2), f(3), f(4)}));
    EXPECT_EQ(gc->attrib.attributeDirty & kGroupTexture, 0u);
    GLint mode = 0;
    out_GetTexGeniv(gc, GL_T, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_OBJECT_LINEAR);
}

// (0, 0, 1, 0) under a translation by (0, 0, -5) is stored as (0, 0, 1, 5).
TEST_F(TexGen, EyePlanesAreStoredAndSentInEyeSpace)
{
    // The translation has to precede the plane, which is multiplied by the inverse of the
    // modelview matrix current at the call. With z_object = z_eye + 5, the plane z = 0 becomes z +
    // 5 = 0.
    out_Translatef(gc, 0, 0, -5);
    const GLdouble plane[4] = {0, 0, 1, 0};
    rout_TexGendv(gc, GL_R, GL_EYE_PLANE, plane);
    EXPECT_EQ(sent(), namedWords({0x3500000F, f(0), f(0), f(1), f(5)}));
    GLint stored[4] = {};
    // The query answers with the stored eye-space plane, not the (0, 0, 1, 0) passed in.
    out_GetTexGeniv(gc, GL_R, GL_EYE_PLANE, stored);
    EXPECT_EQ(stored[3], 5);
}

// Sphere mapping is defined for S and T only, so Q refuses it. The group is marked all the same,
// while the mode keeps its initial 2, eye linear.
TEST_F(TexGen, RecordPathMarksTheGroupEvenOnAnError)
{
    gc->attrib.attributeDirty = 0;
    out_TexGeni(gc, GL_Q, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    EXPECT_EQ(error(), GL_INVALID_ENUM);
    EXPECT_EQ(gc->attrib.attributeDirty, kGroupTexture);
    EXPECT_EQ(gc->texture.textureUnits[0].texGen[3].mode, 2u) << "left as it was";
    EXPECT_TRUE(sentWords().empty());
}

struct TexGenError {
    const char* name;
    GLenum coord, pname;
    double value;
    // Chooses the single-value call over the array call.
    bool scalar;
};

class TexGenRefused : public TexGen, public ::testing::WithParamInterface<TexGenError> {};

// Uses the render path, where an accepted call sends its packet at once, so an empty stream shows
// the refusal came first.
TEST_P(TexGenRefused, RecordsInvalidEnumAndSendsNothing)
{
    const TexGenError& e = GetParam();
    // Four elements, enough for a plane as well as for a mode.
    const GLdouble v[4] = {e.value, 0, 0, 0};
    if (e.scalar)
        rout_TexGend(gc, e.coord, e.pname, e.value);
    else
        rout_TexGendv(gc, e.coord, e.pname, v);
    EXPECT_EQ(error(), GL_INVALID_ENUM);
    EXPECT_TRUE(sentWords().empty());
}

// Each row breaks one rule. ScalarPlane has a valid coordinate and name, but a plane needs four
// values and so has no single-value form.
INSTANTIATE_TEST_SUITE_P(Sim, TexGenRefused,
                         ::testing::Values(TexGenError{"SphereMapForR", GL_R, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP, false},
                                           TexGenError{"UnknownMode", GL_S, GL_TEXTURE_GEN_MODE, GL_LINEAR, false},
                                           TexGenError{"CoordBeyondQ", GL_Q + 1, GL_TEXTURE_GEN_MODE,
                                                       GL_EYE_LINEAR, false},
                                           TexGenError{"ScalarPlane", GL_S, GL_EYE_PLANE, 1.0, true},
                                           TexGenError{"UnknownPname", GL_S, GL_TEXTURE_ENV_MODE, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sphere mapping of an enabled coordinate needs eye-space normals.
TEST_F(TexGen, SphereMapTruncatesItsValueAndAsksForEyeSpaceNormals)
{
    // The coordinate is enabled first because sphereMapCoords follows enabled coordinates; the
    // words this sends are then dropped, leaving only the two mode packets for the last check.
    rout_Enable(gc, GL_TEXTURE_GEN_S);
    sentWords();
    // Cleared so that finding the bit set afterwards proves the mode change set it.
    gc->transform.transformDirtyEnable &= ~kDirtyEyeSpaceNormals;
    rout_TexGenf(gc, GL_S, GL_TEXTURE_GEN_MODE, float(GL_SPHERE_MAP) + 0.9f);
    EXPECT_EQ(error(), GL_NO_ERROR);
    EXPECT_EQ(gc->texture.sphereMapCoords, 1u);
    EXPECT_EQ(gc->transform.transformDirtyEnable & kDirtyEyeSpaceNormals, kDirtyEyeSpaceNormals);
    // Truncation gives 9216, eye linear; rounding would give 9217, which is GL_OBJECT_LINEAR and
    // would be accepted without an error.
    rout_TexGenf(gc, GL_S, GL_TEXTURE_GEN_MODE, 9216.7f);  // GL_EYE_LINEAR
    EXPECT_EQ(gc->texture.sphereMapCoords, 0u);
    EXPECT_EQ(sent(), namedWords({0x24100001, 3, 0x24100001, 2}));
}

}  // namespace
