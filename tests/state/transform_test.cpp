// Transform validation on the simulated device: the first Begin's words by
// polygon-clipping setting, the normal matrix, the inverse and composite,
// the texture matrices and the frustum planes in the spare clip slots.
#include <gtest/gtest.h>

#include "state_fixture.h"

#include "state/enable.h"
#include "state/transform_validation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

using namespace statetest;

// Gives 17 words: the header, then the sixteen elements in stored order as bit patterns. Tests
// that slice the sent words count on that length.
std::vector<uint32_t> matrixWords(uint32_t headerWord, const float* m)
{
    std::vector<uint32_t> w = {headerWord};
    for (int i = 0; i < 16; ++i)
        w.push_back(f(m[i]));
    return w;
}

// The slot number sits from bit 20 up in the header, so slot 3 gives 0x3930000F; the four plane
// coefficients follow.
std::vector<uint32_t> plane(int slot, const float* v)
{
    return {0x3900000F + (uint32_t(slot) << 20), f(v[0]), f(v[1]), f(v[2]), f(v[3])};
}

// The slot is placed as in plane(): slot 2 gives 0x26200001, and the 1 after it switches the slot
// on.
std::vector<uint32_t> enableWord(int slot) { return {0x26000001 + (uint32_t(slot) << 20), 1}; }

// What a draw validates.
void validateForDraw(GLContext* gc)
{
    // A dirty bit whose enable is off is left marked and not sent, so its matrix is brought up to
    // date once something needs it.
    const uint32_t bits = gc->transform.transformDirty & gc->transform.transformDirtyEnable;
    if (bits)
        _glValidateTransformState(gc, bits);
}

// table is the index in renderProcs of the set that must be published once the first validation is
// done.
struct FirstBeginCase {
    const char* name;
    int polyclipSetting;
    bool frustumPlanes;
    int table;
};

class FirstBegin : public StateTest, public ::testing::WithParamInterface<FirstBeginCase> {};

TEST_P(FirstBegin, SendsTheTwoMatricesAndThePlanesTheSettingAsksFor)
{
    const FirstBeginCase& c = GetParam();
    // Set before makeContext, so both the creation of the context and its first validation see it.
    GlobalConfiguration.polyClipMode = c.polyclipSetting;
    makeContext();
    validateForDraw(gc);
    std::vector<uint32_t> expected = matrixWords(0x3200FFFF, identityMatrixValues) +
                                     matrixWords(0x3800FFFF, identityMatrixValues);
    // The order counts, as the words are compared in sequence: for each slot its enable goes out
    // before its plane.
    if (c.frustumPlanes)
        for (int k = 0; k < 6; ++k)
            expected = expected + enableWord(k) + plane(k, frustumClipPlanes[k]);
    EXPECT_EQ(sent(), namedWords(expected));
    // The expected value is 0x1FE6: three of the thirteen bits were handled and the others remain
    // marked.
    EXPECT_EQ(gc->transform.transformDirty, 0x1FFFu & ~0x19u) << "normal and texture words wait for their enables";
    EXPECT_EQ(publishedProcs, gc->tables.renderProcs[c.table]);

    // The slot enables go out once.
    out_Scalef(gc, 2, 2, 2);
    // Together with the scale above this changes both the modelview and the projection, so the
    // second validation has real work to do and could send the enables again.
    out_MatrixMode(gc, GL_PROJECTION);
    out_LoadIdentity(gc);
    validateForDraw(gc);
    std::vector<uint32_t> words = sentWords();
    for (int k = 0; k < 6; ++k) {
        std::vector<uint32_t> e = enableWord(k);
        // Looks for the header and its value next to each other; a result of end() means that the
        // pair is absent.
        EXPECT_EQ(std::search(words.begin(), words.end(), e.begin(), e.end()), words.end()) << "slot " << k;
    }
}

// Setting 1 asks for the frustum planes, 2 for polygon clipping and 3 for both. With 3 the planes
// do the work at first, so table 0 is published; table 5 appears at once only when polygon
// clipping stands alone.
INSTANTIATE_TEST_SUITE_P(Sim, FirstBegin,
                         ::testing::Values(FirstBeginCase{"FrustumPlanesAndPolygonClipping", 3, true, 0},
                                           FirstBeginCase{"FrustumPlanesOnly", 1, true, 0},
                                           FirstBeginCase{"PolygonClippingOnly", 2, false, 5},
                                           FirstBeginCase{"Neither", 0, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StateTest, LightingAddsTheNormalMatrixAfterTheModelview)
{
    makeContext();
    validateForDraw(gc);
    // Takes out the words of the first validation, and the same call after the enable takes out
    // its words, so what is compared below comes from the rotation.
    sentWords();
    rout_Enable(gc, GL_LIGHTING);
    sentWords();
    out_Rotatef(gc, 90, 0, 0, 1);
    validateForDraw(gc);
    const float* mv = gc->transform.modelviewStack.top->elements;
    std::vector<uint32_t> words = sentWords();
    // 17 words for the modelview and 10 for the normal matrix, which is a header and nine
    // elements. It is an ASSERT because the lines below index up to word 26.
    ASSERT_EQ(words.size(), 17u + 10u);
    EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + 17), matrixWords(0x3200FFFF, mv));
    EXPECT_EQ(words[17], 0x310001FFu);
    // The inverse-transpose of a rotation is the rotation itself.
    const int upperLeft[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(std::bit_cast<float>(words[18 + i]), mv[upperLeft[i]], 1e-6) << i;
}

TEST_F(StateTest, NegatedNormalMatrixWhileTheFrontCullSetIsLoaded)
{
    makeContext();
    gc->transform.negateMatrices = 1;
    // The inverse is asked for as well, because the normal matrix is taken from it.
    _glValidateTransformState(gc, kDirtyInverse | kDirtyNormalMatrix);
    // Negating the identity turns its zeros into -0.0. The words are compared as bits, so the sign
    // matters: f(-0.0f) is not f(0.0f).
    EXPECT_EQ(sent(), namedWords({0x310001FF, f(-1), f(-0.0f), f(-0.0f), f(-0.0f), f(-1), f(-0.0f), f(-0.0f),
                                     f(-0.0f), f(-1)}));
}

TEST_F(StateTest, InverseAndCompositeAloneWriteNothing)
{
    makeContext();
    out_Translatef(gc, 1, 2, 3);
    out_MatrixMode(gc, GL_PROJECTION);
    out_Scalef(gc, 2, 2, 2);
    // Called with two bits directly and not through validateForDraw, which would also send the
    // modelview and projection that these calls marked.
    _glValidateTransformState(gc, kDirtyInverse | kDirtyComposite);
    EXPECT_EQ(sentWords(), std::vector<uint32_t>{});
    const TransformState& t = gc->transform;
    EXPECT_EQ(t.transformDirty & (kDirtyInverse | kDirtyComposite), 0u);
    EXPECT_EQ(t.transformDirty & kDirtyModelview, kDirtyModelview) << "other bits stay marked";
    // mvp = P x MV: x' = 2 (x + 1).
    EXPECT_FLOAT_EQ(t.mvp.elements[12], 2.0f);
    EXPECT_FLOAT_EQ(t.mvp.elements[0], 2.0f);
    // The inverse of a translation, stored transposed.
    EXPECT_FLOAT_EQ(t.inverseModelview.elements[3], -1.0f);
    EXPECT_FLOAT_EQ(t.inverseModelview.elements[7], -2.0f);
    EXPECT_FLOAT_EQ(t.inverseModelview.elements[11], -3.0f);
}

// The inverse against a double-precision inverse.
TEST_F(StateTest, InverseOfAGeneralMatrix)
{
    makeContext();
    const double m[16] = {2, 1, 0, 0, -1, 3, 0.5, 0, 0, 0.25, 4, 0, 5, -6, 7, 1};
    out_LoadMatrixd(gc, m);
    _glValidateTransformState(gc, kDirtyInverse);
    const float* inv = gc->transform.inverseModelview.elements;
    // inverseModelview read as a matrix is the inverse-transpose: M^T x it = I.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Both factors are walked along their rows, since the stored inverse is transposed
            // already. Exchanging the indices of inv would test the wrong matrix.
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[4 * r + k] * inv[4 * c + k];
            EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-5) << r << "," << c;
        }
    // The view direction is refreshed together with the inverse; its first and last components are
    // elements 2 and 10.
    EXPECT_FLOAT_EQ(gc->transform.viewDirection[0], inv[2]);
    EXPECT_FLOAT_EQ(gc->transform.viewDirection[2], inv[10]);
}

TEST_F(StateTest, SingularModelviewGivesThePartlyReducedInverseAndNoError)
{
    makeContext();
    // A scale of 0 in x makes the determinant 0, so no inverse exists.
    out_Scalef(gc, 0, 1, 1);
    _glValidateTransformState(gc, kDirtyInverse);
    const Matrix& inv = gc->transform.inverseModelview;
    // The elements equal the identity but the flag says otherwise, so code must not infer one from
    // the other after a singular matrix.
    EXPECT_EQ(inv.nonIdentity, 1u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(inv.elements[i], identityMatrixValues[i]) << i;
    EXPECT_EQ(gc->bind.error, GLenum(GL_NO_ERROR));

    out_LoadIdentity(gc);
    // A wrong value is planted so that the check shows the identity case writes the view direction
    // too and does not just skip the work.
    gc->transform.viewDirection[0] = 5;
    _glValidateTransformState(gc, kDirtyInverse);
    EXPECT_EQ(gc->transform.viewDirection[0], 0.0f);
    EXPECT_EQ(gc->transform.viewDirection[2], 1.0f);
    EXPECT_EQ(gc->transform.inverseModelview.nonIdentity, 0u);
}

TEST_F(StateTest, AnyTextureBitSendsBothUnits)
{
    makeContext();
    gc->texture.activeTexture = 1;
    out_MatrixMode(gc, GL_TEXTURE);
    out_Translatef(gc, 0.5f, 0, 0);
    // One bit is marked, yet both units are sent. The headers differ in bit 20, which holds the
    // unit: 0x3700FFFF for unit 0 with its identity and 0x3710FFFF for unit 1 with the
    // translation.
    _glValidateTransformState(gc, 0x40);
    EXPECT_EQ(sent(), namedWords(matrixWords(0x3700FFFF, identityMatrixValues) +
                                    matrixWords(0x3710FFFF, gc->transform.textureMatrices[1][0].elements)));
}

// A user plane while the frustum planes take the spare slots.
TEST_F(StateTest, UserPlaneDisplacesTheFrustumPlaneItLeansTowards)
{
    GlobalConfiguration.polyClipMode = 3;
    makeContext();
    // Bit 2 enables user plane 2. It is set in the state directly, so no enable call sends words
    // of its own.
    gc->enable.clipEnables = 0x4;
    const float user[4] = {0, -1, 0, 2};  // leans towards the top plane, slot 3
    std::memcpy(gc->transform.clipPlanes[2], user, sizeof user);
    validateForDraw(gc);
    std::vector<uint32_t> expected = matrixWords(0x3200FFFF, identityMatrixValues) +
                                     matrixWords(0x3800FFFF, identityMatrixValues);
    // Slot 2 is left out of the first round because the user plane occupies it.
    for (int k : {0, 1, 3, 4, 5})
        expected = expected + enableWord(k) + plane(k, frustumClipPlanes[k]);
    // Later words replace earlier ones: slot 2 ends with the user plane, slot 3 with frustum plane
    // 2 in place of the top plane, and slot 5 with the user plane once more.
    expected = expected + plane(2, user) + plane(3, frustumClipPlanes[2]) + plane(5, user);
    EXPECT_EQ(sent(), namedWords(expected));
}

TEST_F(StateTest, ProjectionWithoutUserPlanesEndsPolygonClipping)
{
    GlobalConfiguration.polyClipMode = 3;
    makeContext();
    validateForDraw(gc);
    rout_Enable(gc, GL_CLIP_PLANE0);
    // Enabling a user plane switches to table 5 at once. The rest of the test is about leaving
    // that state, so it stops here if it was never reached.
    ASSERT_EQ(publishedProcs, gc->tables.renderProcs[5]);
    out_Disable(gc, GL_CLIP_PLANE0);  // record path: the flag stays until the next projection words
    EXPECT_EQ(gc->transform.polyclipFlags & kTpPolyclip, kTpPolyclip);
    out_MatrixMode(gc, GL_PROJECTION);
    out_Ortho(gc, -1, 1, -1, 1, -1, 1);
    validateForDraw(gc);
    // Compared as a whole and not masked: the polygon-clipping flag is gone and the frustum planes
    // are still marked as loaded.
    EXPECT_EQ(gc->transform.polyclipFlags, kFrustumPlanesLoaded);
    EXPECT_EQ(publishedProcs, gc->tables.renderProcs[0]);
}

TEST_F(StateTest, FrustumPlanesAreTheClipPlanesCarriedBackThroughTheProjection)
{
    GlobalConfiguration.polyClipMode = 1;
    makeContext();
    out_MatrixMode(gc, GL_PROJECTION);
    out_Frustum(gc, -1, 1, -1, 1, 1, 10);
    validateForDraw(gc);
    const float (*planes)[4] = gc->transform.frustumPlanes;
    // Eye-space points on the near plane's corner lie on the left, bottom
    // and near planes.
    const float corner[4] = {-1, -1, -1, 1};
    // A point lies on a plane when the four products add up to 0. For this frustum z + w in clip
    // space is -(20/9)(z + 1): zero at the corner's z of -1 and negative at the eye, where just
    // the plane's fourth coefficient counts.
    for (int k : {0, 2, 4}) {
        const float* p = planes[k];
        EXPECT_NEAR(p[0] * corner[0] + p[1] * corner[1] + p[2] * corner[2] + p[3] * corner[3], 0.0f, 1e-5) << k;
    }
    // The origin of the eye lies outside the near plane.
    EXPECT_LT(planes[4][3], 0.0f);
}

}  // namespace
