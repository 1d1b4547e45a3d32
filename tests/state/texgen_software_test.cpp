// Texture coordinates generated on the processor for one vertex, against
// answers worked out by hand.
#include <gtest/gtest.h>

#include "state/matrix.h"
#include "state/texgen_software.h"
#include "support/context_fixture.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

// The unit's texture matrix: none, one scaling s, t and r by 2, or one
// adding q to s (not symmetric, so a transposed application shows).
enum class TextureMatrix { None, Double, SPlusQ };

// One row: a routine, the texture unit's setup, one vertex and the coordinates expected back. In
// modes, 1 is object linear, 2 eye linear and 3 sphere map.
struct SoftwareCase {
    const char* name;
    void (*routine)(GLContext*, const TexGenPoint&, int);
    uint32_t modes[4];       // S, T, R, Q generation modes
    // Bit 0 enables S and bit 3 enables Q, so 0x3 generates s and t and leaves r and q to the
    // incoming values.
    uint32_t enables;        // of the unit
    TextureMatrix matrix;
    float object[4], eye[4], normal[3];
    float expected[4];       // from incoming (9, 8, 7, 6)
};

class SoftwareTexGen : public ::testing::TestWithParam<SoftwareCase> {};

// The form of a routine that the select and feedback paths call on their
// vertex records.
using PointRoutine = void (*)(GLContext*, const TexGenPoint&, int);
using VertexRoutine = void (*)(GLContext*, SFVertex*, int);
// Finds the vertex-record overload that matches a point routine. The caller calls the result
// without testing it, so a routine newly used in the case table needs a pair here too.
VertexRoutine vertexForm(PointRoutine r)
{
    // Both halves of a pair use the same name; the declared pointer types pick the overload for
    // each half.
    const std::pair<PointRoutine, VertexRoutine> forms[] = {
        {_glCalcObjectLinear, _glCalcObjectLinear}, {_glCalcEyeLinear, _glCalcEyeLinear},
        {_glCalcSphereMap, _glCalcSphereMap},       {_glCalcMixedTexture, _glCalcMixedTexture},
        {_glCalcTexture, _glCalcTexture},
    };
    for (const auto& [point, vertex] : forms)
        if (point == r)
            return vertex;
    return nullptr;
}

// Runs each row twice, through the point form and the vertex-record form, and expects the same
// four coordinates from both.
TEST_P(SoftwareTexGen, GivesTheCoordinatesOfItsModes)
{
    const SoftwareCase& c = GetParam();
    ContextPtr ctx = makeBareContext();
    GLContext* gc = ctx.get();
    _glInitTransformState(gc);
    // Unit 1 makes the unit number count: a routine that read unit 0's planes, enables or matrix
    // would miss the setup below.
    const int unit = 1;
    TexGenRecord* g = gc->texture.textureUnits[unit].texGen;
    // These planes give s = x, t = y, r = z + w and q = 2w. Object point (3, 4, 5, 1) therefore
    // yields (3, 4, 6, 2).
    const float planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 2}};
    for (int k = 0; k < 4; ++k) {
        g[k].mode = c.modes[k];
        for (int j = 0; j < 4; ++j) {
            g[k].objectPlane[j] = planes[k][j];
            // Eye planes are twice the object planes, so taking the wrong set shows in the result:
            // eye point (1, 2, 3, 1) yields (2, 4, 8, 4).
            g[k].eyePlane[j] = 2 * planes[k][j];
        }
    }
    // Each unit has four enable bits; 0x3 for unit 1 becomes 0x30.
    gc->enable.texGenEnables = c.enables << (4 * unit);
    if (c.matrix != TextureMatrix::None) {
        Matrix& m = *gc->transform.textureStacks[unit].top;
        const bool doubled = c.matrix == TextureMatrix::Double;
        // Multiples of 5 are the diagonal. Element 15 stays 1 in both matrices, so doubling never
        // touches q.
        for (int k = 0; k < 16; ++k)
            m.elements[k] = (k % 5 == 0) ? (k == 15 || !doubled ? 1.0f : 2.0f) : 0.0f;
        if (!doubled)
            m.elements[12] = 1.0f;  // column q, row s
        // The elements are written directly, so the flag that the matrix is no longer the identity
        // has to be set by hand.
        m.nonIdentity = 1;
    }
    // Input and output share this array: a coordinate that is not generated must keep its value
    // here, before the matrix applies.
    float tc[4] = {9, 8, 7, 6};
    c.routine(gc, TexGenPoint{c.object, c.eye, c.normal, tc}, unit);
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(tc[k], c.expected[k]) << "coordinate " << k;

    SFVertex v{};
    std::copy(c.object, c.object + 4, v.objectPos);
    std::copy(c.eye, c.eye + 4, v.eyePos);
    v.normalRef = c.normal;
    // A fresh copy is needed because the first call has overwritten tc.
    const float incoming[4] = {9, 8, 7, 6};
    std::copy(incoming, incoming + 4, v.texCoords[unit]);
    vertexForm(c.routine)(gc, &v, unit);
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(v.texCoords[unit][k], c.expected[k]) << "vertex record, coordinate " << k;
    EXPECT_EQ(v.texCoords[1 - unit][0], 0.0f) << "the other unit's coordinates stay";
}

// Sphere rows follow s = rx / m + 0.5 with m = 2 * sqrt(rx² + ry² + (rz + 1)²); sideways that is
// -1 / 2.828 + 0.5 = 0.1464. At the eye the view vector has no length, and the answer must still
// be 0.5. In the last row the matrix adds the generated q, not the incoming one: 3 + 4 = 7.
INSTANTIATE_TEST_SUITE_P(
    Texture, SoftwareTexGen,
    ::testing::Values(
        SoftwareCase{"ObjectLinear", _glCalcObjectLinear, {1, 1, 2, 2}, 0x3, TextureMatrix::None, {3, 4, 5, 1}, {},
                     {}, {3, 4, 7, 6}},
        SoftwareCase{"EyeLinearThroughTheTextureMatrix", _glCalcEyeLinear, {2, 2, 2, 2}, 0x3, TextureMatrix::Double,
                     {}, {1, 2, 3, 1}, {}, {4, 8, 14, 6}},
        SoftwareCase{"SphereMapFacingTheViewer", _glCalcSphereMap, {3, 3, 2, 2}, 0x3, TextureMatrix::None, {},
                     {0, 0, -1, 1}, {0, 0, 1}, {0.5f, 0.5f, 7, 6}},
        SoftwareCase{"SphereMapAtTheEye", _glCalcSphereMap, {3, 3, 2, 2}, 0x3, TextureMatrix::None, {}, {0, 0, 0, 1},
                     {0, 0, 1}, {0.5f, 0.5f, 7, 6}},
        // u = (1, 0, 0), n = (-1, 0, 0): r = (-1, 0, 0), m² = 2.
        SoftwareCase{"SphereMapSideways", _glCalcSphereMap, {3, 3, 2, 2}, 0x3, TextureMatrix::None, {}, {4, 0, 0, 1},
                     {-1, 0, 0}, {0.14644661f, 0.5f, 7, 6}},
        SoftwareCase{"MixedEyeSAlone", _glCalcMixedTexture, {2, 2, 2, 2}, 0x1, TextureMatrix::None, {},
                     {1, 2, 3, 1}, {}, {2, 8, 7, 6}},
        SoftwareCase{"MixedSphereOnlyS", _glCalcMixedTexture, {3, 3, 2, 2}, 0x1, TextureMatrix::None, {},
                     {0, 0, -1, 1}, {0, 0, 1}, {0.5f, 8, 7, 6}},
        SoftwareCase{"MixedAllModes", _glCalcMixedTexture, {1, 2, 1, 2}, 0xF, TextureMatrix::None, {3, 4, 5, 1},
                     {1, 2, 3, 1}, {}, {3, 4, 6, 4}},
        SoftwareCase{"MatrixOnly", _glCalcTexture, {1, 1, 1, 1}, 0xF, TextureMatrix::Double, {}, {}, {},
                     {18, 16, 14, 6}},
        SoftwareCase{"MatrixOnlyAddingQToS", _glCalcTexture, {1, 1, 1, 1}, 0xF, TextureMatrix::SPlusQ, {}, {}, {},
                     {15, 8, 7, 6}},
        // Eye planes give s and t (2, 4), r and q stay (7, 6); the matrix
        // adds q to s.
        SoftwareCase{"EyeLinearThroughAMatrixAddingQToS", _glCalcEyeLinear, {2, 2, 2, 2}, 0x3, TextureMatrix::SPlusQ,
                     {}, {1, 2, 3, 1}, {}, {8, 4, 7, 6}},
        SoftwareCase{"MixedThroughAMatrixAddingQToS", _glCalcMixedTexture, {1, 2, 1, 2}, 0xF, TextureMatrix::SPlusQ,
                     {3, 4, 5, 1}, {1, 2, 3, 1}, {}, {7, 4, 6, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
