// Processor lighting against the lighting equations evaluated in long
// double: each scene is set through the record-path light, material and
// light-model setters of a bare context, one vertex is lit, and every
// colour byte (or the index) is compared with the reference.  The power
// tables stand in for pow(), so the specular and spot terms may differ
// from the reference by the table's error; everything else by rounding.
#include <gtest/gtest.h>

#include "swgeom_fixture.h"

#include "proc_functions.h"
#include "state/enable_state.h"
#include "state/lighting.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace swgeomtest;
using LD = long double;
using V4 = std::array<float, 4>;

// One light as a scene gives it. The defaults describe a white directional or positional light
// with no cone (cutoff 180) and no falloff (k0 = 1, k1 = k2 = 0). The light constants below fill
// the fields by position, so their order matters.
struct LightSetup {
    // Offset from GL_LIGHT0 and also the light's bit in lightEnables. Two lights of one scene need
    // different numbers: the second would overwrite the first in the context while the reference
    // adds both.
    int number;
    // w = 0 makes the light directional; any other w divides x, y and z.
    V4 position;
    V4 ambient{0, 0, 0, 1};
    V4 diffuse{1, 1, 1, 1};
    V4 specular{1, 1, 1, 1};
    V4 spotDirection{0, 0, -1, 0};
    float spotExponent = 0;
    float spotCutoff = 180;
    float k0 = 1, k1 = 0, k2 = 0;
};

struct MaterialSetup {
    V4 ambient{0.2f, 0.2f, 0.2f, 1};
    V4 diffuse{0.8f, 0.8f, 0.8f, 1};
    V4 specular{0, 0, 0, 1};
    V4 emission{0, 0, 0, 1};
    float shininess = 0;
    // The fourth value only fills up the V4; neither reference reads it.
    V4 indexes{0, 1, 1, 0};  // ambient, diffuse, specular
};

// One scene and the parameter of one test. Scenes are brace-initialised by position, and fields
// left off the end keep these defaults: a vertex at the origin, a normal along +z, the identity
// modelview and normals as given.
struct LightCase {
    const char* name;
    std::vector<LightSetup> lights;
    MaterialSetup front;
    MaterialSetup back;
    // The scene table passes these four as bare booleans, so reordering them would silently change
    // what every listed scene tests.
    bool twoSide = false, separate = false, localViewer = false, colorIndex = false;
    V4 object{0, 0, 0, 1};
    std::array<float, 3> normal{0, 0, 1};
    // Column-major modelview, none for the identity.
    std::vector<float> modelview;
    // GL_NORMALIZE, GL_RESCALE_NORMAL, both (GL_NONE + 1), or the normal
    // as the modelview makes it (GL_NONE).
    GLenum normals = GL_NONE;
};

// A marker for the scene table only. It is compared in configure() and in the test, and is never
// passed to the GL as an enum.
constexpr GLenum kBothNormalRules = GL_NONE + 1;

// ----- The reference: the lighting equations in long double. -----

struct Vec {
    LD x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(LD s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
LD dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Needs a vector of non-zero length; a zero vector gives NaN, as when a vertex coincides with a
// positional light.
Vec unit(Vec a) { return (1.0L / std::sqrt(dot(a, a))) * a; }

// A column-major 4 x 4 matrix, as the GL stores it: element (row, col) is m[4 * col + row].
struct Mat {
    LD m[16];
    // Returns x, y and z before the homogeneous divide and hands w back separately, so the caller
    // must divide.
    Vec point(const LD* p, LD& w) const
    {
        LD o[4];
        for (int r = 0; r < 4; ++r)
            o[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] * p[3];
        w = o[3];
        return {o[0], o[1], o[2]};
    }
    // Cofactor (r, c) of the upper 3 x 3 and its determinant: the inverse
    // of that block is cofactor(c, r) / det.
    LD cofactor(int r, int c) const
    {
        auto a = [&](int row, int col) { return m[4 * col + row]; };
        // Stepping the indexes cyclically builds the cofactor's sign in. For (0, 1) it gives a12 *
        // a20 - a10 * a22, already the negated minor, so no separate (-1)^(r + c) is needed.
        int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
        return a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1);
    }
    // Expansion along the first row, whose elements are m[0], m[4] and m[8]. A singular block
    // gives 0, which normal() and rescale() then divide by.
    LD det() const { return m[0] * cofactor(0, 0) + m[4] * cofactor(0, 1) + m[8] * cofactor(0, 2); }
    // The inverse-transpose's upper 3 x 3 times n.
    Vec normal(Vec n) const
    {
        const LD in[3] = {n.x, n.y, n.z};
        LD out[3];
        // Transposing the inverse swaps the indexes back, hence cofactor(r, c) here. The length is
        // not corrected: under kHalved, which scales by 0.5, a unit normal comes out with length
        // 2.
        for (int r = 0; r < 3; ++r)
            out[r] = (cofactor(r, 0) * in[0] + cofactor(r, 1) * in[1] + cofactor(r, 2) * in[2]) / det();
        return {out[0], out[1], out[2]};
    }
    // The GL's rescale factor: 1 over the length of the third row of the
    // inverse of the upper 3 x 3.
    LD rescale() const
    {
        // For kHalved the third row of the inverse is (0, 0, 2), so the sum is 4 and the factor
        // 0.5, which undoes the doubling from normal(). Under an uneven scale such as kSkewed only
        // that row counts, so the length given is not restored in general.
        LD sum = 0;
        for (int c = 0; c < 3; ++c)
            sum += (cofactor(c, 2) / det()) * (cofactor(c, 2) / det());
        return 1 / std::sqrt(sum);
    }
};

Mat modelviewOf(const LightCase& c)
{
    Mat m{};
    // Indexes 0, 5, 10 and 15 are the diagonal. A modelview that is not empty must hold all 16
    // elements.
    for (int k = 0; k < 16; ++k)
        m.m[k] = c.modelview.empty() ? (k % 5 == 0 ? 1 : 0) : c.modelview[size_t(k)];
    return m;
}

// Per light: VP from the vertex, the attenuation-spot factor, the half
// vector, all in eye space.
struct LightGeometry {
    Vec vp;
    // Attenuation times the spot term. It scales the light's whole contribution, its ambient part
    // included.
    LD factor;
    Vec h;
};

// The light's position and direction are therefore used as eye coordinates without a transform.
// This holds only because configure() sets the lights before it loads the scene's modelview.
LightGeometry geometryOf(const LightCase& c, const LightSetup& l, Vec eye)
{
    // Lights are given with the identity modelview.
    const Vec p{l.position[0], l.position[1], l.position[2]};
    LightGeometry g{};
    LD attenuation = 1;
    // A directional light has no distance, so its attenuation stays 1, but the spot test further
    // down still applies to it.
    if (l.position[3] == 0) {
        g.vp = unit(p);
    } else {
        // Dividing by w first makes kNearTwice at (2, 4, 6, 2) the same light as kNear at (1, 2,
        // 3, 1).
        Vec d = (1.0L / l.position[3]) * p - eye;
        LD dist = std::sqrt(dot(d, d));
        g.vp = unit(d);
        // With kNear and the vertex at (0.5, -0.5, 0.25), d is (0.5, 2.5, 2.75) and dist 3.75, so
        // the attenuation is 1 / (1 + 0.75 + 0.703125), about 0.408.
        attenuation = 1 / (l.k0 + l.k1 * dist + l.k2 * dist * dist);
    }
    LD spot = 1;
    if (l.spotCutoff != 180) {
        // VP runs from the vertex to the light and the spot direction away from the light, so the
        // sign is turned to make the cosine positive inside the cone.
        LD s = -dot(g.vp, unit(Vec{l.spotDirection[0], l.spotDirection[1], l.spotDirection[2]}));
        s = s < 0 ? 0 : s;
        // For the vertex at (0.3, 0, 0) s is about 0.958. Under kSpot that exceeds cos 20 = 0.940
        // and gives s^8, about 0.708; under kNarrowSpot it is below cos 10 = 0.985 and gives 0.
        spot = s >= std::cos(LD(l.spotCutoff) * 3.14159265358979323846L / 180) ? std::pow(s, LD(l.spotExponent)) : 0;
    }
    g.factor = attenuation * spot;
    // A distant viewer lies along +z; a local one is at the eye-space origin, so its direction is
    // minus the unit vertex position. A local-viewer scene must therefore keep its vertex away
    // from the eye.
    g.h = unit(g.vp + (c.localViewer ? (-1.0L) * unit(eye) : Vec{0, 0, 1}));
    return g;
}

// Sums are kept unclamped here; byteOf() clamps them only at the comparison. The secondary colour
// has no alpha of its own, and the test expects 0 there.
struct FaceColor {
    LD primary[4];
    LD secondary[3];
};

// Computes one face. The caller passes the negated normal together with the back material to get
// the back colour.
FaceColor rgbaReference(const LightCase& c, const MaterialSetup& m, Vec eye, Vec n)
{
    FaceColor f{};
    // The GL's default light-model ambient. configure() does not set it, so the reference relies
    // on _glInitLightState() leaving that default in the context.
    const V4 model{0.2f, 0.2f, 0.2f, 1};
    for (int k = 0; k < 3; ++k)
        f.primary[k] = LD(m.emission[size_t(k)]) + LD(m.ambient[size_t(k)]) * model[size_t(k)];
    // Alpha comes from the material's diffuse alone; the lights do not touch it. That is why it
    // can be compared exactly.
    f.primary[3] = m.diffuse[3];
    for (const LightSetup& l : c.lights) {
        const LightGeometry g = geometryOf(c, l, eye);
        const LD nd = dot(n, g.vp);
        const LD nh = dot(n, g.h);
        for (int k = 0; k < 3; ++k) {
            const size_t i = size_t(k);
            LD term = LD(l.ambient[i]) * m.ambient[i];
            LD specular = 0;
            // Facing away from the light removes the specular term as well as the diffuse one. The
            // comparison is strict, so kGrazing with n.VP = 0 adds only its ambient part on both
            // faces.
            if (nd > 0) {
                term += nd * l.diffuse[i] * m.diffuse[i];
                // Keeps zero and negative bases away from pow(); with shininess 0 a base of zero
                // would otherwise give 1.
                if (nh > 0)
                    specular = std::pow(nh, LD(m.shininess)) * l.specular[i] * m.specular[i];
            }
            // With separate specular the highlight goes to the secondary colour only. It is never
            // added to both.
            f.primary[k] += g.factor * (term + (c.separate ? 0 : specular));
            f.secondary[k] += c.separate ? g.factor * specular : 0;
        }
    }
    return f;
}

// The weights add up to 1, so white has brightness 1 and (2, 2, 2) has brightness 2.
LD luminance(const V4& c) { return 0.30L * c[0] + 0.59L * c[1] + 0.11L * c[2]; }

// Gathers one diffuse and one specular brightness over all lights, then blends the three material
// indexes once at the end. Light and material colours for ambient and emission play no part.
LD indexReference(const LightCase& c, const MaterialSetup& m, Vec eye, Vec n)
{
    LD diffuseSum = 0, specularSum = 0;
    for (const LightSetup& l : c.lights) {
        const LightGeometry g = geometryOf(c, l, eye);
        const LD nd = dot(n, g.vp);
        // A light behind the face or outside its cone adds nothing, not even a highlight.
        if (nd <= 0 || g.factor == 0)
            continue;
        const LD nh = dot(n, g.h);
        specularSum += g.factor * (nh > 0 ? std::pow(nh, LD(m.shininess)) : 0) * luminance(l.specular);
        diffuseSum += g.factor * nd * luminance(l.diffuse);
    }
    const LD a = m.indexes[0], d = m.indexes[1], s = m.indexes[2];
    const LD s2 = specularSum < 1 ? specularSum : 1;
    // The highlight displaces the diffuse part rather than adding to it. With indexes 10, 20, 30,
    // a diffuse sum of 1 and s2 = 0.5 this gives 10 + 5 + 10 = 25.
    const LD index = a + diffuseSum * (1 - s2) * (d - a) + s2 * (s - a);
    // The diffuse sum has no limit of its own, so several bright lights could pass the specular
    // index: a sum of 3 without highlight gives 40, cut to 30.
    return index > s ? s : index;
}

// ----- The driver side. -----

class Lighting : public SwGeomTest, public ::testing::WithParamInterface<LightCase> {
protected:
    // Brings the fixture's context to the scene. The order matters: visual mode, default light
    // state, lights and materials, and only then the modelview.
    void configure(const LightCase& c)
    {
        gc->visual.rgbaMode = !c.colorIndex;
        gc->visual.colorIndexMode = c.colorIndex;
        _glInitLightState(gc);
        for (const LightSetup& l : c.lights) {
            const GLenum light = GLenum(GL_LIGHT0 + l.number);
            // The GL transforms positions and spot directions by the modelview current when they
            // are set. The identity is still in place here, which geometryOf() depends on.
            out_Lightfv(gc, light, GL_POSITION, l.position.data());
            out_Lightfv(gc, light, GL_AMBIENT, l.ambient.data());
            out_Lightfv(gc, light, GL_DIFFUSE, l.diffuse.data());
            out_Lightfv(gc, light, GL_SPECULAR, l.specular.data());
            out_Lightfv(gc, light, GL_SPOT_DIRECTION, l.spotDirection.data());
            out_Lightf(gc, light, GL_SPOT_EXPONENT, l.spotExponent);
            out_Lightf(gc, light, GL_SPOT_CUTOFF, l.spotCutoff);
            out_Lightf(gc, light, GL_CONSTANT_ATTENUATION, l.k0);
            out_Lightf(gc, light, GL_LINEAR_ATTENUATION, l.k1);
            out_Lightf(gc, light, GL_QUADRATIC_ATTENUATION, l.k2);
            // Per-light bits share this word with kLightLighting and kLightColorMaterial, so the
            // bit is or-ed in.
            gc->enable.lightEnables |= 1u << l.number;
        }
        // Both faces are always loaded, so in a one-sided scene the back material is present but
        // must have no effect.
        const MaterialSetup* faces[2] = {&c.front, &c.back};
        for (int k = 0; k < 2; ++k) {
            const GLenum face = k ? GL_BACK : GL_FRONT;
            const MaterialSetup& m = *faces[k];
            inv_Materialfv(gc, face, GL_AMBIENT, m.ambient.data());
            inv_Materialfv(gc, face, GL_DIFFUSE, m.diffuse.data());
            inv_Materialfv(gc, face, GL_SPECULAR, m.specular.data());
            inv_Materialfv(gc, face, GL_EMISSION, m.emission.data());
            inv_Materialf(gc, face, GL_SHININESS, m.shininess);
            inv_Materialfv(gc, face, GL_COLOR_INDEXES, m.indexes.data());
        }
        out_LightModeli(gc, GL_LIGHT_MODEL_TWO_SIDE, c.twoSide);
        out_LightModeli(gc, GL_LIGHT_MODEL_LOCAL_VIEWER, c.localViewer);
        out_LightModeli(gc, GL_LIGHT_MODEL_COLOR_CONTROL, c.separate ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
        // A failed assertion leaves only this function, so the test checks HasFatalFailure()
        // before lighting anything.
        ASSERT_EQ(gc->bind.error, GLenum(GL_NO_ERROR));
        gc->enable.lightEnables |= kLightLighting;
        // The enable bits are written straight into the context, so the change is flagged by hand.
        gc->light.lightingChanged = 1;
        if (!c.modelview.empty()) {
            Matrix& mv = *gc->transform.modelviewStack.top;
            // Writing the elements in place updates nothing else. The nonIdentity flag and both
            // dirty words have to follow, or the normals could be transformed with an inverse that
            // belongs to the old matrix.
            std::copy(c.modelview.begin(), c.modelview.end(), mv.elements);
            mv.nonIdentity = 1;
            gc->transform.transformDirty |= kDirtyInverse;
            gc->transform.transformDirtyEnable |= kDirtyInverse;
        }
        if (c.normals == GL_NORMALIZE || c.normals == kBothNormalRules)
            gc->enable.clipEnables |= kClipNormalize;
        if (c.normals == GL_RESCALE_NORMAL || c.normals == kBothNormalRules)
            gc->enable.clipEnables |= kClipRescaleNormal;
    }

    SFVertex lit(const LightCase& c)
    {
        SFVertex v{};
        std::copy(c.object.begin(), c.object.end(), v.objectPos);
        // Only a pointer is stored, so the case must outlive the vertex returned.
        v.normalRef = c.normal.data();
        // A marker in all four colours, so the test can tell an output left alone from one that
        // was written.
        v.frontColor = v.backColor = v.frontSecondaryColor = v.backSecondaryColor = 0xDEADBEEF;
        _glLightVertex(gc, &v);
        return v;
    }
};

// A byte of the reference colour: clamped, times 255, rounded.
int byteOf(LD c) { return int(std::lrint(std::clamp(c, 0.0L, 1.0L) * 255)); }

// Takes the word apart as alpha, red, green, blue from the top byte down. Colours may be off by
// one for rounding and the power tables; alpha passes through neither table nor sum and must match
// exactly.
void expectColorWord(uint32_t word, const LD* rgb, LD alpha, const char* what)
{
    const int got[4] = {int(word >> 16 & 0xFF), int(word >> 8 & 0xFF), int(word & 0xFF), int(word >> 24)};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], byteOf(rgb[k]), 1) << what << " channel " << k;
    EXPECT_EQ(got[3], byteOf(alpha)) << what << " alpha";
}

// Lights one vertex with the driver, repeats the scene in long double and compares each face.
// Outputs the scene does not ask for must still hold the marker.
TEST_P(Lighting, MatchesTheLightingEquations)
{
    const LightCase& c = GetParam();
    configure(c);
    if (HasFatalFailure())
        return;
    const SFVertex v = lit(c);
    const Mat mv = modelviewOf(c);
    LD w;
    const LD object[4] = {c.object[0], c.object[1], c.object[2], c.object[3]};
    Vec eye = mv.point(object, w);
    // Eye coordinates after the divide. Only positional lights and the local viewer read them; for
    // directional lights with a distant viewer they do not influence the result.
    eye = (1 / w) * eye;
    // Normalised where the case enables GL_NORMALIZE, else rescaled where
    // it enables GL_RESCALE_NORMAL.
    const Vec given = mv.normal({c.normal[0], c.normal[1], c.normal[2]});
    // Normalising is tested first, so it wins when both rules are on, and the rescale factor then
    // drops out.
    const Vec n = c.normals == GL_NORMALIZE || c.normals == kBothNormalRules ? unit(given)
                  : c.normals == GL_RESCALE_NORMAL                            ? mv.rescale() * given
                                                                              : given;
    if (c.colorIndex) {
        auto expectIndex = [&](uint32_t word, LD index, const char* what) {
            EXPECT_EQ(word >> 16, 0u) << what;
            // The index is held as fixed point with 8 fraction bits, so 20 is stored as 5120. The
            // tolerance is in those 1/256 steps: about half a step for rounding plus 0.002 of an
            // index for the power table.
            EXPECT_NEAR(LD(word), index * 256, 0.51L + 256 * 0.002L) << what;
        };
        expectIndex(v.frontColor, indexReference(c, c.front, eye, n), "front");
        // The back face uses the same eye position and lights, with its own material and the
        // normal reversed.
        if (c.twoSide)
            expectIndex(v.backColor, indexReference(c, c.back, eye, (-1.0L) * n), "back");
        else
            EXPECT_EQ(v.backColor, 0xDEADBEEFu);
        return;
    }
    const FaceColor front = rgbaReference(c, c.front, eye, n);
    expectColorWord(v.frontColor, front.primary, front.primary[3], "front");
    if (c.separate)
        expectColorWord(v.frontSecondaryColor, front.secondary, 0, "front secondary");
    else
        EXPECT_EQ(v.frontSecondaryColor, 0xDEADBEEFu);
    if (c.twoSide) {
        const FaceColor back = rgbaReference(c, c.back, eye, (-1.0L) * n);
        expectColorWord(v.backColor, back.primary, back.primary[3], "back");
        if (c.separate)
            expectColorWord(v.backSecondaryColor, back.secondary, 0, "back secondary");
    } else {
        EXPECT_EQ(v.backColor, 0xDEADBEEFu);
    }
}

// The diffuse alpha of 0.25 (byte 64) differs from every other alpha here, so an alpha taken from
// the wrong colour shows up.
const MaterialSetup kShiny{{0.1f, 0.2f, 0.3f, 1}, {0.6f, 0.5f, 0.4f, 0.25f}, {0.9f, 0.8f, 0.7f, 1}, {0.05f, 0, 0, 1}, 24};
const MaterialSetup kBackShiny{{0.3f, 0.1f, 0.1f, 1}, {0.2f, 0.7f, 0.3f, 0.5f}, {0.5f, 0.5f, 0.9f, 1}, {}, 10};
// Empty braces give all zeros, not the defaults of MaterialSetup. Colour-index lighting uses only
// the shininess and the indexes.
const MaterialSetup kIndexMaterial{{}, {}, {}, {}, 12, {10, 20, 30, 0}};
const LightSetup kOverhead{0, {0, 0, 1, 0}, {0.1f, 0.1f, 0.1f, 1}};
const LightSetup kSide{3, {1, 0, 1, 0}, {0, 0, 0, 1}, {0.5f, 0.6f, 0.7f, 1}, {0.9f, 0.9f, 0.2f, 1}};
const LightSetup kNear{1, {1, 2, 3, 1}, {0.2f, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, -1, 0}, 0, 180, 1, 0.2f, 0.05f};
const LightSetup kNearTwice{1, {2, 4, 6, 2}, {0.2f, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, -1, 0}, 0, 180, 1, 0.2f, 0.05f};
// A spot above the origin pointing down -z; the vertex at (0.3, 0, 0) is
// 16.7 degrees off its axis.
const LightSetup kSpot{2, {0, 0, 1, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, -1, 0}, 8, 20};
// The ambient of 0.5 is there to be suppressed: outside the cone it must vanish along with the
// diffuse and specular terms.
const LightSetup kNarrowSpot{2, {0, 0, 1, 1}, {0.5f, 0.5f, 0.5f, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, -1, 0}, 8, 10};
// A directional spot: at infinity along +z, its cone still selects by VP.
const LightSetup kDirectionalSpot{4, {0, 0.2f, 1, 0}, {0, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, -1, 0}, 2, 30};
// VP leans about 79 degrees off the axis, well outside the 30 degree cone; kDirectionalSpot leans
// only about 11.
const LightSetup kDirectionalSpotAway{4, {0, 1, 0.2f, 0}, {0.3f, 0.3f, 0.3f, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, -1, 0}, 2, 30};
// Diffuse 3 on a material of at least 0.4 drives each channel past 1, which exercises the clamp
// while alpha must stay at the material's value.
const LightSetup kBright{5, {0, 0, 1, 0}, {2, 2, 2, 1}, {3, 3, 3, 1}, {1, 1, 1, 1}};
const LightSetup kGrazing{6, {1, 0, 0, 0}, {0.25f, 0.5f, 0.125f, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
// Colour index: diffuse brightness 1, specular brightness 0 or 2.
const LightSetup kIndexDiffuse{0, {0, 0, 1, 0}, {}, {1, 1, 1, 1}, {0, 0, 0, 1}};
const LightSetup kIndexSpecular{0, {0, 0, 1, 0}, {}, {1, 1, 1, 1}, {2, 2, 2, 1}};
// Unequal diffuse channels make the luminance weights count: 0.15 + 0.413 + 0.099 = 0.662.
const LightSetup kIndexAngled{7, {0, 1, 1, 0}, {}, {0.5f, 0.7f, 0.9f, 1}, {0.3f, 0.3f, 0.3f, 1}};
// Shininess 0 turns the power into 1 for any positive n.h, so the expected index follows from the
// brightnesses alone.
const MaterialSetup kIndexNoShine{{}, {}, {}, {}, 0, {10, 20, 30, 0}};

// A modelview that rotates, scales unevenly and translates.
const std::vector<float> kSkewed = {0.8f, 0.6f, 0, 0, -1.2f, 1.6f, 0, 0, 0, 0, 0.5f, 0, 0.5f, -0.25f, -2, 1};
// One that rotates about z, halves every length and translates.
const std::vector<float> kHalved = {0.3f, 0.4f, 0, 0, -0.4f, 0.3f, 0, 0, 0, 0, 0.5f, 0, 0.2f, 0.1f, -1, 1};
// Overhead, specular only, dim enough not to saturate.
const LightSetup kSpecularOnly{0, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0.3f, 0.25f, 0.2f, 1}};

const LightCase kCases[] = {
    {"OneDirectionalLight", {kOverhead}, kShiny},
    {"TwoLightsAtAngles", {kOverhead, kSide}, kShiny, {}, false, false, false, false, {0.1f, 0.2f, 0}, {0, 0.6f, 0.8f}},
    {"PositionalAttenuated", {kNear}, kShiny, {}, false, false, false, false, {0.5f, -0.5f, 0.25f, 1}},
    {"PositionalWithWTwo", {kNearTwice}, kShiny, {}, false, false, false, false, {0.5f, -0.5f, 0.25f, 1}},
    {"VertexWithWTwo", {kNear}, kShiny, {}, false, false, false, false, {1, -1, 0.5f, 2}},
    {"SpotInsideCone", {kSpot}, kShiny, {}, false, false, false, false, {0.3f, 0, 0, 1}},
    {"SpotOutsideConeGivesSceneOnly", {kNarrowSpot}, kShiny, {}, false, false, false, false, {0.3f, 0, 0, 1}},
    {"DirectionalSpotInside", {kDirectionalSpot}, kShiny},
    {"DirectionalSpotOutside", {kDirectionalSpotAway}, kShiny},
    {"LocalViewer", {kNear, kSide}, kShiny, {}, false, false, true, false, {0.5f, 0.5f, -3, 1}},
    {"SkewedModelviewNormalized", {kNear, kSide}, kShiny, {}, false, false, false, false, {0.3f, 0.2f, 0.1f, 1},
     {0.2f, 0.3f, 0.9f}, kSkewed, GL_NORMALIZE},
    // Normals of other lengths than 1: as given the diffuse term scales
    // with the length and the specular one goes past its value for unit
    // vectors; rescaling undoes the modelview's scale and keeps the length
    // given; normalising wins over rescaling.
    {"SlightlyLongNormalAsGiven", {kSpecularOnly}, kShiny, {}, false, false, false, false, {0, 0, 0, 1},
     {0, 0, 1.002f}},
    {"LongNormalAsGiven", {kSpecularOnly, kSide}, kShiny, {}, false, false, false, false, {0, 0, 0, 1},
     {0.1f, 0, 1.3f}},
    {"ShortNormalAsGiven", {kSide}, kShiny, {}, false, false, false, false, {0, 0, 0, 1}, {0.3f, 0, 0.5f}},
    {"LongNormalNormalized", {kSpecularOnly, kSide}, kShiny, {}, false, false, false, false, {0, 0, 0, 1},
     {0.1f, 0, 1.3f}, {}, GL_NORMALIZE},
    {"ShortNormalRescaledUnderAUniformScale", {kSide, kSpecularOnly}, kShiny, {}, false, false, false, false,
     {0.1f, 0.2f, 0, 1}, {0.3f, 0.1f, 0.5f}, kHalved, GL_RESCALE_NORMAL},
    {"LongNormalRescaledUnderAUniformScale", {kSpecularOnly}, kShiny, {}, false, false, false, false,
     {0.1f, 0.2f, 0, 1}, {0, 0.02f, 1.01f}, kHalved, GL_RESCALE_NORMAL},
    {"RescaledUnderASkewedModelview", {kNear, kSide}, kShiny, {}, false, false, false, false, {0.3f, 0.2f, 0.1f, 1},
     {0.2f, 0.3f, 0.9f}, kSkewed, GL_RESCALE_NORMAL},
    {"NormalizeWinsOverRescale", {kNear, kSide}, kShiny, {}, false, false, false, false, {0.3f, 0.2f, 0.1f, 1},
     {0.2f, 0.3f, 0.9f}, kHalved, kBothNormalRules},
    {"IndexShortNormalRescaled", {kIndexAngled}, kIndexMaterial, {}, false, false, false, true, {0.1f, 0.2f, 0, 1},
     {0.05f, 0.2f, 0.5f}, kHalved, GL_RESCALE_NORMAL},
    {"SaturatesAndKeepsDiffuseAlpha", {kBright, kOverhead}, kShiny},
    {"TwoSidedFacingTheLight", {kSide, kNear}, kShiny, kBackShiny, true, false, false, false, {0.2f, 0.1f, 0, 1}},
    {"TwoSidedFacingAway", {kSide, kNear}, kShiny, kBackShiny, true, false, false, false, {0.2f, 0.1f, 0, 1},
     {0, 0, -1}},
    {"TwoSidedEdgeOnGetsAmbientOnly", {kGrazing}, kShiny, kBackShiny, true},
    {"SeparateSpecular", {kOverhead, kSide}, kShiny, {}, false, true, false, false, {0, 0, 0, 1}, {0.1f, 0, 1}},
    {"SeparateSpecularTwoSided", {kNear, kSide}, kShiny, kBackShiny, true, true, false, false, {0.2f, 0.1f, 0, 1},
     {0.3f, 0, -1}},
    {"IndexDiffuseOnly", {kIndexDiffuse}, kIndexNoShine, {}, false, false, false, true},
    {"IndexSpecularLimitedToOne", {kIndexSpecular}, kIndexNoShine, {}, false, false, false, true},
    {"IndexAngledShiny", {kIndexAngled, kNear}, kIndexMaterial, {}, false, false, false, true, {0.1f, 0.2f, 0, 1},
     {0.1f, 0.4f, 0.9f}},
    {"IndexTwoSided", {kIndexAngled, kNear}, kIndexMaterial, kIndexMaterial, true, false, false, true,
     {0.1f, 0.2f, 0, 1}, {0.1f, -0.4f, -0.9f}},
    {"IndexDirectionalSpot", {kDirectionalSpot}, kIndexMaterial, {}, false, false, false, true},
    {"IndexDirectionalSpotOutside", {kDirectionalSpotAway}, kIndexMaterial, {}, false, false, false, true},
    {"IndexLocalViewerSkewed", {kIndexAngled, kSpot}, kIndexMaterial, {}, false, false, true, true, {0.3f, 0, 0, 1},
     {0.2f, 0.3f, 0.9f}, kSkewed, GL_NORMALIZE},
};

// The scene name becomes the test's name, so it has to be unique and made of letters, digits or
// underscores only.
INSTANTIATE_TEST_SUITE_P(Scenes, Lighting, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LightingHelpers, Dot3ClampedAndHomogeneousDirection)
{
    const float a[3] = {1, 2, 3}, b[3] = {-4, 0.5f, 1}, nan[3] = {NAN, 0, 0};
    EXPECT_EQ(Dot3Clamped(a, a), 14.0f);
    EXPECT_EQ(Dot3Clamped(a, b), 0.0f);  // -4 + 1 + 3 = 0
    const float c[3] = {-4, 0.5f, 0.5f};
    EXPECT_EQ(Dot3Clamped(a, c), 0.0f);  // negative
    // NaN must come through; a clamp that turns it into 0 would fail here.
    EXPECT_TRUE(std::isnan(Dot3Clamped(a, nan)));
    struct Case {
        float p[4], q[4], want[3];
    };
    // The result points from p to q. A point at infinity enters as a bare direction, negated when
    // it is p. All values are exactly representable, so the comparison needs no tolerance.
    const Case cases[] = {
        {{1, 2, 3, 1}, {4, 8, 12, 2}, {1, 2, 3}},   // both finite: q/q.w - p/p.w
        {{1, 2, 3, 1}, {0, 0, 5, 0}, {0, 0, 5}},    // q at infinity
        {{1, 2, 3, 0}, {7, 7, 7, 1}, {-1, -2, -3}}, // p at infinity
        {{1, 2, 3, 0}, {4, 4, 4, 0}, {3, 2, 1}},    // both
    };
    for (const Case& k : cases) {
        float out[3];
        HomogeneousDirection(out, k.p, k.q);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(out[i], k.want[i]) << i;
    }
}

class LightingState : public SwGeomTest {};

// Colour-index lighting by hand: indexes 10, 20, 30, one light of diffuse
// brightness 1 straight on gives 20; a specular sum of 2 is limited to 1
// and gives 30.
TEST_F(LightingState, IndexWorkedExamplesAndColourMaterialTracking)
{
    gc->visual.rgbaMode = false;
    gc->visual.colorIndexMode = true;
    _glInitLightState(gc);
    const GLfloat indexes[3] = {10, 20, 30}, black[4] = {0, 0, 0, 1}, two[4] = {2, 2, 2, 1};
    inv_Materialfv(gc, GL_FRONT, GL_COLOR_INDEXES, indexes);
    // Light 0's specular is white by default, which would add a highlight to the first result.
    out_Lightfv(gc, GL_LIGHT0, GL_SPECULAR, black);
    gc->enable.lightEnables |= kLightLighting | 1u;
    gc->light.lightingChanged = 1;
    SFVertex v{};
    v.objectPos[3] = 1;
    const float normal[3] = {0, 0, 1};
    v.normalRef = normal;
    _glLightVertex(gc, &v);
    EXPECT_EQ(v.frontColor, 20u * 256);
    // lightingChanged is not set by hand this time, so the setter's own change has to reach the
    // next vertex.
    out_Lightfv(gc, GL_LIGHT0, GL_SPECULAR, two);
    _glLightVertex(gc, &v);
    EXPECT_EQ(v.frontColor, 30u * 256);

    // RGBA with colour material: each vertex takes the current colour.
    gc->visual.rgbaMode = true;
    gc->visual.colorIndexMode = false;
    // Starts over from default lights and materials, so the colour indexes and the doubled
    // specular do not leak into the RGBA half.
    _glInitLightState(gc);
    gc->enable.lightEnables = kLightLighting | kLightColorMaterial | 1u;
    gc->light.lightingChanged = 1;
    out_ColorMaterial(gc, GL_FRONT, GL_DIFFUSE);
    // Scene 0.2 x 0.2 per channel (10 of 255), light 0 straight on with
    // diffuse 1: each vertex adds the colour it had; alpha is the colour's.
    const float colors[2][4] = {{1, 0, 0, 0.5f}, {0, 0.5f, 1, 1}};
    // First vertex: red 0.04 + 1 clamps to FF, green and blue stay at 0.04 (0A), alpha 0.5 rounds
    // to 80. Second: green 0.04 + 0.5 = 0.54 gives 138, which is 8A.
    const uint32_t want[2] = {0x80FF0A0Au, 0xFF0A8AFFu};
    // Only the current colour changes between the two vertices, and nothing is flagged, so a
    // material cached from the first would fail on the second.
    for (int k = 0; k < 2; ++k) {
        gc->current.colorTag = kColor4Tag;
        std::copy(colors[k], colors[k] + 4, gc->current.color);
        _glLightVertex(gc, &v);
        EXPECT_EQ(v.frontColor, want[k]) << k;
    }
}

}  // namespace
