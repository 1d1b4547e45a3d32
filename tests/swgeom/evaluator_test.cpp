// The evaluators on a bare context: Map and MapGrid validation, the
// Bernstein basis and map evaluation against closed forms, the automatic
// normal, and the software form of EvalCoord and EvalMesh observed through
// a table that records the calls it receives.
#include <gtest/gtest.h>

#include "swgeom_fixture.h"

#include "core/error.h"
#include "swgeom/evaluator.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <unistd.h>

namespace swgeomtest {
namespace {

// Builds the product step by step, so after step i the value is C(n-k+i, i), a whole number, and
// the division leaves no remainder. binomial(4, 2) runs 1, then 1 * 3 / 1 = 3, then 3 * 4 / 2 = 6.
// With k = 0 the loop does not run and the answer is 1.
long double binomial(int n, int k)
{
    long double r = 1;
    for (int i = 1; i <= k; ++i)
        r = r * (n - k + i) / i;
    return r;
}

// B(n-1, j) at t, exactly enough.
long double bernstein(int n, int j, long double t)
{
    // The derivative formulas below ask for j - 1 at the first basis function and for j at the
    // last, where one neighbour does not exist. Answering 0 there lets them use one expression
    // throughout. It also covers n = 0, which the order 1 case asks for.
    if (j < 0 || j > n - 1)
        return 0;
    // std::pow(0, 0) is 1, so the end points need no special case: at t = 0 the function j = 0
    // gives 1 and the others 0, and at t = 1 the same holds for j = n - 1.
    return binomial(n - 1, j) * std::pow(t, j) * std::pow(1 - t, n - 1 - j);
}

// ---------------------------------------------------------------------------
// Basis

class Basis : public ::testing::TestWithParam<int> {};

// The basis has two producers, the plain routine and the one that also yields derivatives, and
// both are held to the same closed form. The last two parameters lie outside [0, 1], where the
// basis functions can be negative or larger than 1, so a clamped parameter would fail here.
TEST_P(Basis, MatchesTheClosedFormAndItsDerivative)
{
    const int n = GetParam();
    for (float t : {0.0f, 0.125f, 0.3f, 0.5f, 0.77f, 1.0f, -0.5f, 1.5f}) {
        float b[16], b2[16], d[16];
        BernsteinBasis(n, b, t);
        BernsteinBasisDeriv(n, b2, t, d);
        for (int j = 0; j < n; ++j) {
            long double exact = bernstein(n, j, t);
            // The tolerance is relative, with 1e-30 only to admit a difference of zero. Where the
            // exact value is 0, as for j > 0 at t = 0, the result must therefore be 0 for
            // practical purposes.
            EXPECT_NEAR(b[j], double(exact), 4e-6 * std::fabs(double(exact)) + 1e-30) << "t " << t << " j " << j;
            EXPECT_NEAR(b2[j], double(exact), 4e-6 * std::fabs(double(exact)) + 1e-30) << "t " << t << " j " << j;
            // d/dt of the degree n-1 basis, divided by n-1.
            long double a = bernstein(n - 1, j - 1, t), c = bernstein(n - 1, j, t);
            // An order 1 basis is the constant 1 and has derivative 0. For order 2 and j = 0 the
            // difference is 0 - 1 = -1, the slope of 1 - t.
            long double deriv = n == 1 ? 0 : a - c;
            // The tolerance scales with the two terms and not with their difference, because they
            // can cancel. For order 3, j = 1 and t = 0.5 both are 0.5 and the derivative is 0,
            // which would leave no room for rounding.
            EXPECT_NEAR(d[j], double(deriv), 4e-6 * double(std::fabs(a) + std::fabs(c)) + 1e-30)
                << "t " << t << " j " << j;
        }
    }
}

// Range leaves out its end, so the orders run from 1 to 16. That is the largest order the Map
// calls below accept, and the size of the arrays in the test.
INSTANTIATE_TEST_SUITE_P(Orders, Basis, ::testing::Range(1, 17),
                         [](const auto& info) { return "order" + std::to_string(info.param); });

// ---------------------------------------------------------------------------
// Maps and grids

class EvalTest : public SwGeomTest {
protected:
    void SetUp() override
    {
        SwGeomTest::SetUp();
        _glInitEvaluatorState(gc);
    }
    void TearDown() override
    {
        // The evaluator state hangs on gc, so it is released before the base fixture tears down,
        // the reverse of the order in SetUp.
        _glFreeEvaluatorState(gc);
        SwGeomTest::TearDown();
    }

    // Writes the word directly, without a Begin call, so nothing is recorded or sent. Any
    // primitive mode counts as inside; -1 is the value for outside, as 0 is already GL_POINTS.
    void beginInside() { gc->beginEnd.beginEndWord = GL_POINTS; }
    void endOutside() { gc->beginEnd.beginEndWord = -1; }

    // Copies the control points as they are stored: packed, k floats per point, order points. The
    // index is the kEval number of the map, not its GL target.
    std::vector<float> points1(int index) const
    {
        const EvalMap1& m = gc->evalMaps.map1[index];
        const float* p = gc->evalMaps.map1Points[index];
        return std::vector<float>(p, p + m.k * m.order);
    }
    std::vector<float> points2(int index) const
    {
        const EvalMap2& m = gc->evalMaps.map2[index];
        const float* p = gc->evalMaps.map2Points[index];
        return std::vector<float>(p, p + m.k * m.uorder * m.vorder);
    }

    // Everything a Map or MapGrid call may change, as bytes.
    std::string snapshot() const
    {
        // Raw bytes are comparable here because both snapshots of a test come from the same
        // objects. The control points live outside these structures and are appended by value
        // below, so an overwrite in place shows up even when order and domain stay the same.
        std::string s(reinterpret_cast<const char*>(&gc->evalGrids), sizeof gc->evalGrids);
        s.append(reinterpret_cast<const char*>(gc->evalMaps.map1), sizeof gc->evalMaps.map1);
        s.append(reinterpret_cast<const char*>(gc->evalMaps.map2), sizeof gc->evalMaps.map2);
        for (int i = 0; i < kEvalTargets; ++i) {
            for (float f : points1(i))
                s.append(reinterpret_cast<const char*>(&f), sizeof f);
            for (float f : points2(i))
                s.append(reinterpret_cast<const char*>(&f), sizeof f);
        }
        return s;
    }
};

// Long enough for the largest map read from it, order 16 with 4 components in the failed resize
// test: 16 * 4 = 64 floats.
const float kPoints[64] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                           23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
                           43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64};
// Four values serve both double forms: order 4 with one component, and 2 x 2 with one component.
const double kPointsD[4] = {1, 2, 3, 4};

// One call made on a context that already holds known maps and grids, with the error it must leave
// and whether the stored state must differ afterwards.
struct MapCase {
    const char* name;
    std::function<void(GLContext*)> call;
    GLenum error;
    // An accepted call has to store something different from what the test set up first, or the
    // snapshots would be equal and the case would fail. Map1StrideK, for example, uses order 3
    // against the order 2 already there.
    bool changes;
    bool insideBeginEnd = false;
};

class MapCalls : public EvalTest, public ::testing::WithParamInterface<MapCase> {};

// The vertex maps and the two-dimensional grid are first given values other than the initial ones,
// so a rejected call that wrote part of its arguments, or reset the map, would show in the
// snapshot.
TEST_P(MapCalls, RecordTheirErrorAndChangeNothingWhenRejected)
{
    const MapCase& c = GetParam();
    out_Map1f(gc, GL_MAP1_VERTEX_3, 0, 1, 3, 2, kPoints);
    out_Map2f(gc, GL_MAP2_VERTEX_3, 0, 1, 6, 2, 0, 1, 3, 2, kPoints);
    out_MapGrid2f(gc, 4, 0, 1, 5, 0, 2);
    // The setup calls must leave no error behind, or the comparison after the call could see
    // theirs instead.
    ASSERT_EQ(gc->bind.error, GLenum(GL_NO_ERROR));
    std::string before = snapshot();
    if (c.insideBeginEnd)
        beginInside();
    c.call(gc);
    endOutside();
    EXPECT_EQ(gc->bind.error, c.error);
    EXPECT_EQ(snapshot() != before, c.changes);
}

// The inside Begin/End cases also carry a bad target or a segment count of 0, so
// GL_INVALID_OPERATION shows that the Begin/End check comes before the others. In
// Map1dDomainRoundingToOneFloat the two ends differ as doubles, but floats near 1 are about 1e-7
// apart, so 1 + 1e-12 becomes 1 and the domain is empty: it has to be compared after conversion.
// Equal ends are an error for a map but not for a grid, and a reversed domain is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapCalls,
    ::testing::Values(
        MapCase{"Map1OrderSixteen", [](GLContext* gc) { out_Map1f(gc, GL_MAP1_VERTEX_3, 0, 1, 3, 16, kPoints); },
                GL_NO_ERROR, true},
        MapCase{"Map1OrderSeventeen", [](GLContext* gc) { out_Map1f(gc, GL_MAP1_VERTEX_3, 0, 1, 3, 17, kPoints); },
                GL_INVALID_VALUE, false},
        MapCase{"Map1OrderZero", [](GLContext* gc) { out_Map1f(gc, GL_MAP1_VERTEX_3, 0, 1, 3, 0, kPoints); },
                GL_INVALID_VALUE, false},
        MapCase{"Map1EqualDomain", [](GLContext* gc) { out_Map1f(gc, GL_MAP1_VERTEX_3, 2, 2, 3, 2, kPoints); },
                GL_INVALID_VALUE, false},
        MapCase{"Map1ReversedDomain", [](GLContext* gc) { out_Map1f(gc, GL_MAP1_VERTEX_3, 1, 0, 3, 2, kPoints); },
                GL_NO_ERROR, true},
        MapCase{"Map1StrideK", [](GLContext* gc) { out_Map1f(gc, GL_MAP1_VERTEX_3, 0, 1, 3, 3, kPoints); },
                GL_NO_ERROR, true},
        MapCase{"Map1StrideBelowK", [](GLContext* gc) { out_Map1f(gc, GL_MAP1_VERTEX_3, 0, 1, 2, 3, kPoints); },
                GL_INVALID_VALUE, false},
        MapCase{"Map1WithMap2Target", [](GLContext* gc) { out_Map1f(gc, GL_MAP2_VERTEX_3, 0, 1, 3, 2, kPoints); },
                GL_INVALID_ENUM, false},
        MapCase{"Map1TargetAfterLast", [](GLContext* gc) { out_Map1f(gc, 0x0D99, 0, 1, 4, 2, kPoints); },
                GL_INVALID_ENUM, false},
        MapCase{"Map1dDomainRoundingToOneFloat",
                [](GLContext* gc) { out_Map1d(gc, GL_MAP1_INDEX, 1.0, 1.0 + 1e-12, 1, 2, kPointsD); },
                GL_INVALID_VALUE, false},
        MapCase{"Map1dAccepted", [](GLContext* gc) { out_Map1d(gc, GL_MAP1_INDEX, 1.0, 3.0, 1, 4, kPointsD); },
                GL_NO_ERROR, true},
        MapCase{"Map1InsideBeginEndWithBadTarget", [](GLContext* gc) { out_Map1f(gc, 0, 0, 1, 3, 2, kPoints); },
                GL_INVALID_OPERATION, false, true},
        MapCase{"Map2VOrderSeventeen",
                [](GLContext* gc) { out_Map2f(gc, GL_MAP2_VERTEX_3, 0, 1, 3, 1, 0, 1, 3, 17, kPoints); },
                GL_INVALID_VALUE, false},
        MapCase{"Map2UStrideBelowK",
                [](GLContext* gc) { out_Map2f(gc, GL_MAP2_VERTEX_3, 0, 1, 2, 2, 0, 1, 6, 2, kPoints); },
                GL_INVALID_VALUE, false},
        MapCase{"Map2EqualVDomain",
                [](GLContext* gc) { out_Map2f(gc, GL_MAP2_VERTEX_3, 0, 1, 3, 2, 5, 5, 6, 2, kPoints); },
                GL_INVALID_VALUE, false},
        MapCase{"Map2WithMap1Target",
                [](GLContext* gc) { out_Map2f(gc, GL_MAP1_VERTEX_3, 0, 1, 3, 2, 0, 1, 6, 2, kPoints); },
                GL_INVALID_ENUM, false},
        MapCase{"Map2dAccepted",
                [](GLContext* gc) { out_Map2d(gc, GL_MAP2_INDEX, 0, 1, 1, 2, 0, 1, 2, 2, kPointsD); },
                GL_NO_ERROR, true},
        MapCase{"MapGrid1ZeroSegments", [](GLContext* gc) { out_MapGrid1f(gc, 0, 0, 1); }, GL_INVALID_VALUE, false},
        MapCase{"MapGrid1EqualEnds", [](GLContext* gc) { out_MapGrid1d(gc, 3, 2, 2); }, GL_NO_ERROR, true},
        MapCase{"MapGrid2NegativeV", [](GLContext* gc) { out_MapGrid2d(gc, 2, 0, 1, -1, 0, 1); }, GL_INVALID_VALUE,
                false},
        MapCase{"MapGrid2InsideBeginEnd", [](GLContext* gc) { out_MapGrid2f(gc, 0, 0, 1, 2, 0, 1); },
                GL_INVALID_OPERATION, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EvalTest, Map2StoresPointsTightAndUMajorWhateverTheCallersLayout)
{
    // Control point (i, j) of a 3 x 2 map of 3 components, laid out
    // v-fastest and then u-fastest.
    float vFastest[18], uFastest[18], expected[18];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            for (int c = 0; c < 3; ++c) {
                // The value names its own place, so a swapped index is visible in a failure. Point
                // (1, 0) starts with 100: it belongs at float 6 of the v-fastest array, at float 3
                // of the u-fastest one, and at float 6 of the stored form.
                float value = float(100 * i + 10 * j + c);
                vFastest[(i * 2 + j) * 3 + c] = value;
                uFastest[(j * 3 + i) * 3 + c] = value;
                expected[(i * 2 + j) * 3 + c] = value;
            }
    out_Map2f(gc, GL_MAP2_NORMAL, 0, 1, 6, 3, 0, 1, 3, 2, vFastest);
    EXPECT_EQ(points2(kEvalNormal), std::vector<float>(expected, expected + 18));
    // The same points with the strides exchanged in role: 3 floats from one i to the next and 9
    // from one j to the next, against 6 and 3 above. Storage must come out identical, so the
    // caller's strides do not survive into the map.
    out_Map2f(gc, GL_MAP2_NORMAL, 0, 1, 3, 3, 0, 1, 9, 2, uFastest);
    EXPECT_EQ(points2(kEvalNormal), std::vector<float>(expected, expected + 18));
    EXPECT_EQ(gc->bind.error, GLenum(GL_NO_ERROR));
}

// Going from order 2 to order 16 raises the need from 8 floats to 64, so new storage must be
// requested. When that fails, order, domain and points must all stay as they were; a new order
// beside the old points would make later evaluation read past their end.
TEST_F(EvalTest, AFailedResizeKeepsTheWholeMap)
{
    out_Map1f(gc, GL_MAP1_VERTEX_4, 0, 1, 4, 2, kPoints);
    std::string before = snapshot();
    kxAllocFailHook = [](uint32_t) { return true; };
    out_Map1f(gc, GL_MAP1_VERTEX_4, 0, 1, 4, 16, kPoints);
    // The hook is global and would make later allocations fail too, so it is cleared before the
    // results are looked at.
    kxAllocFailHook = nullptr;
    EXPECT_EQ(gc->bind.error, GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(snapshot(), before);
}

// Evaluates the initial maps in both dimensions and expects the table's values exactly, at
// parameters with no special role, which works because the initial maps are constant.
TEST_F(EvalTest, AFreshContextHoldsTheInitialMapsAndGrids)
{
    for (const DefaultMap& d : defaultMaps) {
        // The -7 marks components the evaluation must not touch: a map with k = 1 writes the first
        // float and leaves the other three at -7.
        float one[4] = {-7, -7, -7, -7}, two[4] = {-7, -7, -7, -7};
        EvalMap1Point(gc, &gc->evalMaps.map1[d.index], 0.37f, one, gc->evalMaps.map1Points[d.index]);
        EvalMap2Point(gc, &gc->evalMaps.map2[d.index], 0.37f, 1.6f, two, gc->evalMaps.map2Points[d.index]);
        for (int c = 0; c < 4; ++c) {
            float expected = c < d.k ? d.values[c] : -7.0f;
            EXPECT_EQ(one[c], expected) << d.index << " " << c;
            EXPECT_EQ(two[c], expected) << d.index << " " << c;
        }
    }
    const EvaluatorGrids& g = gc->evalGrids;
    for (const float* domain : {g.map1GridDomain, g.map2GridDomainU, g.map2GridDomainV}) {
        EXPECT_EQ(domain[0], 0.0f);
        EXPECT_EQ(domain[1], 1.0f);
    }
    EXPECT_EQ(g.map1GridSegments, 1);
    EXPECT_EQ(g.map2GridSegmentsU, 1);
    EXPECT_EQ(g.map2GridSegmentsV, 1);
    EXPECT_EQ(g.map1GridStep, 1.0f);
}

// Probes the first and last target of each range and the values just outside, 0x0D8F and 0x0D99
// for one-dimensional maps, 0x0DAF and 0x0DB9 for two-dimensional ones. Outside, the answer is -1,
// which cannot be mistaken for a component count.
TEST(EvalComputeK, AnswersKForTheEighteenTargetsOnly)
{
    const std::pair<GLenum, int> cases[] = {{0x0D8F, -1}, {0x0D90, 4}, {0x0D91, 1}, {0x0D92, 3}, {0x0D95, 3},
                                            {0x0D98, 4}, {0x0D99, -1}, {0x0DAF, -1}, {0x0DB0, 4}, {0x0DB4, 2},
                                            {0x0DB7, 3}, {0x0DB8, 4}, {0x0DB9, -1}};
    for (auto [target, k] : cases)
        EXPECT_EQ(_icd_glEvalComputeK(target), k) << std::hex << target;
}

// ---------------------------------------------------------------------------
// Evaluation

TEST_F(EvalTest, OneDimensionalMapsFollowTheClosedFormInsideAndOutsideTheDomain)
{
    // The domain [2, 6] is neither unit length nor based at 0, so the mapping t = (u - 2) / 4
    // matters: u = 3 gives 0.25. The last two parameters give t = 1.25 and -0.5, where the curve
    // continues as the same polynomial and is not clamped.
    const float p[4][3] = {{1, -2, 0.5f}, {3, 4, -1}, {-2, 7, 2}, {5, 0, 1}};
    out_Map1f(gc, GL_MAP1_VERTEX_3, 2, 6, 3, 4, &p[0][0]);
    for (float u : {2.0f, 3.0f, 4.5f, 6.0f, 7.0f, 0.0f}) {
        float out[3];
        EvalMap1Point(gc, &gc->evalMaps.map1[kEvalVertex3], u, out, gc->evalMaps.map1Points[kEvalVertex3]);
        long double t = (u - 2.0L) / 4.0L;
        for (int c = 0; c < 3; ++c) {
            long double e = 0;
            for (int j = 0; j < 4; ++j)
                e += bernstein(4, j, t) * p[j][c];
            EXPECT_NEAR(out[c], double(e), 1e-5 * (1 + std::fabs(double(e)))) << "u " << u << " c " << c;
        }
    }
}

// An order 1 map returns its single point whatever the parameter. The order 2 map gives 0.75 * 8 +
// 0.25 * 16 = 10, and these products and their sum are exact in single precision, so equality can
// be asked for.
TEST_F(EvalTest, LowOrdersEvaluateExactly)
{
    const float constant[1] = {42.5f}, line[2] = {8.0f, 16.0f};
    out_Map1f(gc, GL_MAP1_INDEX, 0, 1, 1, 1, constant);
    out_Map1f(gc, GL_MAP1_TEXTURE_COORD_1, 0, 1, 1, 2, line);
    for (float u : {-3.0f, 0.25f, 9.0f}) {
        float out = 0;
        EvalMap1Point(gc, &gc->evalMaps.map1[kEvalIndex], u, &out, gc->evalMaps.map1Points[kEvalIndex]);
        EXPECT_EQ(out, 42.5f);
    }
    float out = 0;
    EvalMap1Point(gc, &gc->evalMaps.map1[kEvalTexture1], 0.25f, &out, gc->evalMaps.map1Points[kEvalTexture1]);
    EXPECT_EQ(out, 0.75f * 8.0f + 0.25f * 16.0f);
}

// A 3 x 4 rational patch with its exact value and partials.
struct Patch {
    // Indexed by u point, v point and component, which makes the strides 16 floats along u and 4
    // along v. Component 3 is the weight; it runs from 1 to 1.625, so dividing by it is well
    // defined inside the domain.
    float p[3][4][4];
    Patch()
    {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) {
                p[i][j][0] = float(i) + 0.3f * float(j * j);
                p[i][j][1] = float(j) - 0.5f * float(i);
                p[i][j][2] = 0.25f * float(i * j) - 1.0f;
                p[i][j][3] = 1.0f + 0.125f * float(i + j);
            }
    }
    // Value (d = 0), or partial along u (d = 1, divided by uorder - 1) or v
    // (d = 2, divided by vorder - 1), of component c at (s, t).
    long double at(int c, long double s, long double t, int d) const
    {
        // Sums the tensor product of the two bases, replacing one of them by its derivative when a
        // partial is asked for. The parameters are already mapped to [0, 1], so the partials are
        // with respect to those and not to the caller's u and v.
        long double sum = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) {
                long double bu = d == 1 ? bernstein(2, i - 1, s) - bernstein(2, i, s) : bernstein(3, i, s);
                long double bv = d == 2 ? bernstein(3, j - 1, t) - bernstein(3, j, t) : bernstein(4, j, t);
                sum += bu * bv * p[i][j][c];
            }
        return sum;
    }
};

// The domain is [-1, 1] x [0, 2], so (0.2, 1.5) maps to (0.6, 0.75), and the last pair lies
// outside at (1.25, -0.25). The partials du and dv are compared without a factor for the domain's
// length or the degree; code that needs true partials in u and v has to apply both.
TEST_F(EvalTest, TwoDimensionalMapsAndPartialsFollowTheClosedForm)
{
    Patch patch;
    out_Map2f(gc, GL_MAP2_VERTEX_4, -1, 1, 16, 3, 0, 2, 4, 4, &patch.p[0][0][0]);
    const EvalMap2* map = &gc->evalMaps.map2[kEvalVertex4];
    const float* points = gc->evalMaps.map2Points[kEvalVertex4];
    for (auto [u, v] : {std::pair{-1.0f, 0.0f}, {0.2f, 1.5f}, {1.0f, 2.0f}, {1.5f, -0.5f}}) {
        float value[4], withDerivs[4], du[4], dv[4];
        EvalMap2Point(gc, map, u, v, value, points);
        EvalMap2PointDerivs(gc, map, u, v, withDerivs, du, dv, points);
        long double s = (u + 1.0L) / 2.0L, t = v / 2.0L;
        for (int c = 0; c < 4; ++c) {
            auto near = [](float got, long double e) { return std::fabs(got - double(e)) <= 1e-5 * (1 + std::fabs(double(e))); };
            EXPECT_TRUE(near(value[c], patch.at(c, s, t, 0))) << u << "," << v << " c " << c;
            EXPECT_TRUE(near(withDerivs[c], patch.at(c, s, t, 0))) << u << "," << v << " c " << c;
            EXPECT_TRUE(near(du[c], patch.at(c, s, t, 1))) << u << "," << v << " c " << c;
            EXPECT_TRUE(near(dv[c], patch.at(c, s, t, 2))) << u << "," << v << " c " << c;
        }
    }
}

// The basis cache is keyed by parameter and order: a stale basis of
// another order must never serve.
TEST_F(EvalTest, TheBasisCacheServesEqualOrdersAndRecomputesOthers)
{
    // At 0.5 the order 3 basis is 0.25, 0.5, 0.25, so a gives 0.25 + 1 + 0.75 = 2 and b would give
    // 20.
    const float a[3] = {1, 2, 3}, b[3] = {10, 20, 30}, c[4] = {1, 1, 1, 1};
    out_Map1f(gc, GL_MAP1_INDEX, 0, 1, 1, 3, a);
    out_Map1f(gc, GL_MAP1_TEXTURE_COORD_1, 0, 1, 1, 3, b);
    out_Map1f(gc, GL_MAP1_NORMAL, 0, 1, 3, 1, c);
    out_Map1f(gc, GL_MAP1_VERTEX_3, 0, 1, 3, 1, c);
    EvaluatorMaps& m = gc->evalMaps;
    auto eval = [&](int index) {
        float out[4] = {};
        EvalMap1Point(gc, &m.map1[index], 0.5f, out, m.map1Points[index]);
        return out[0];
    };
    EXPECT_EQ(eval(kEvalIndex), 2.0f);
    // Poisoning the cached basis shows which evaluation reuses it.
    std::fill(std::begin(gc->evalWork.basisCache.uBasis), std::end(gc->evalWork.basisCache.uBasis), 0.0f);
    // Same order and parameter as the evaluation before, so the zeroed basis is used again and the
    // result is 0 instead of 20. A recomputed basis would show here as 20.
    EXPECT_EQ(eval(kEvalTexture1), 0.0f);
    float order4[16];
    std::fill(order4, order4 + 16, 4.0f);
    out_Map1f(gc, GL_MAP1_TEXTURE_COORD_4, 0, 1, 4, 4, order4);
    // Order 4 at the same parameter must not use the zeroed order 3 basis. With equal control
    // points the result is 4 because the basis sums to 1. Going back to order 3 afterwards must
    // recompute again, which gives the 2 of the first evaluation.
    EXPECT_EQ(eval(kEvalTexture4), 4.0f);
    EXPECT_EQ(eval(kEvalIndex), 2.0f);
}

// ---------------------------------------------------------------------------
// Software form

// What the current vertex table received, as text.
std::vector<std::string>* calls = nullptr;

// Nine significant digits tell any two different floats apart, so comparing the recorded text is
// as strict as comparing the values, while whole numbers still print short, as in 2,3.
std::string floats(const float* v, int n)
{
    std::ostringstream s;
    s << std::setprecision(9);
    for (int i = 0; i < n; ++i)
        s << (i ? "," : "") << v[i];
    return s.str();
}

// The table entries are plain function pointers and receive only the vector, so the letter and the
// component count are fixed at compile time. N is a character: it is printed as it is and turned
// into a number for the count, so record<'T', '2'> on (2, 3) stores T2(2,3).
template <char Tag, int N>
void record(const GLfloat* v)
{
    calls->push_back(std::string{Tag, N, '('} + floats(v, N - '0') + ')');
}

// Puts a recording table in the place of the context's current one, so what the evaluators issue
// can be read as text. Entries not filled in here are null, and an evaluator that began to use
// another one would need it added.
class SoftwareForm : public EvalTest {
protected:
    void SetUp() override
    {
        EvalTest::SetUp();
        table.Begin = [](GLenum mode) {
            // Begin and End keep the Begin/End word as well as recording, because EvalCoord does
            // nothing while it is -1. They find the context through glCurrentGC, since the entries
            // take no context argument.
            glCurrentGC->beginEnd.beginEndWord = int32_t(mode);
            calls->push_back("B" + std::to_string(mode));
        };
        table.End = [] {
            glCurrentGC->beginEnd.beginEndWord = -1;
            calls->push_back("E");
        };
        table.TexCoord1fv = record<'T', '1'>;
        table.TexCoord2fv = record<'T', '2'>;
        table.TexCoord3fv = record<'T', '3'>;
        table.TexCoord4fv = record<'T', '4'>;
        table.Color4fv = record<'C', '4'>;
        table.Normal3fv = record<'N', '3'>;
        table.Vertex3fv = record<'V', '3'>;
        table.Vertex4fv = record<'V', '4'>;
        table.Indexf = [](GLfloat i) { calls->push_back("I(" + floats(&i, 1) + ")"); };
        gc->tables.specialistProcs = &table;
        calls = &seen;
    }
    void TearDown() override
    {
        // The recorder writes through a global pointer to a member of this fixture, so it must be
        // cleared before the fixture goes away.
        calls = nullptr;
        // Tests that run without the row cache may leave the hook set and rely on this line to
        // clear it.
        kxAllocFailHook = nullptr;
        EvalTest::TearDown();
    }

    std::string joined() const
    {
        std::string s;
        for (const std::string& c : seen)
            s += (s.empty() ? "" : " ") + c;
        return s;
    }

    ProcTable table{};
    std::vector<std::string> seen;
};

struct DispatchCase {
    const char* name;
    bool colorIndex;
    // Bit n enables the map whose target is GL_MAP1_COLOR_4 + n: 0x080 is the three-component
    // vertex and 0x098 adds the one- and two-component texture maps.
    uint16_t enables;  // 1-D map bits
    const char* expected;
};

class Dispatch1 : public SoftwareForm, public ::testing::WithParamInterface<DispatchCase> {};

// Loads the same two points into the nine one-dimensional maps with a stride of 4, enough for the
// widest. On the domain [0, 2] the parameter 1 is the midpoint, (2, 3, 4, 5), and a map with fewer
// components issues the front part of it.
TEST_P(Dispatch1, IssuesTheEnabledMapsInCallOrder)
{
    const DispatchCase& c = GetParam();
    gc->visual.colorIndexMode = c.colorIndex;
    gc->visual.rgbaMode = !c.colorIndex;
    const float pts[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (GLenum target = GL_MAP1_COLOR_4; target <= GL_MAP1_VERTEX_4; ++target)
        out_Map1f(gc, target, 0, 2, 4, 2, pts);
    gc->enable.map1Enables = c.enables;
    beginInside();
    in_EvalCoord1f(gc, 1.0f);
    EXPECT_EQ(joined(), c.expected);
}

// Without a vertex map nothing is issued, whatever else is enabled. Of several texture maps only
// the one with most components is sent, and Vertex4 displaces Vertex3. The visual decides between
// colour and index, never both. The order is texture, colour or index, normal, and the vertex
// last, since the vertex takes up the attributes before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Dispatch1,
    ::testing::Values(DispatchCase{"NoVertexMap", false, 0x07F, ""},
                      DispatchCase{"Vertex3Only", false, 0x080, "V3(2,3,4)"},
                      DispatchCase{"EverythingRgba", false, 0x1FF, "T4(2,3,4,5) C4(2,3,4,5) N3(2,3,4) V4(2,3,4,5)"},
                      DispatchCase{"TexCoord2AndTexCoord1", false, 0x098, "T2(2,3) V3(2,3,4)"},
                      DispatchCase{"EverythingColorIndex", true, 0x1FF, "T4(2,3,4,5) I(2) N3(2,3,4) V4(2,3,4,5)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoftwareForm, EvalCoordOutsideBeginEndDoesNothing)
{
    gc->enable.map1Enables = gc->enable.map2Enables = 0x1FF;
    in_EvalCoord1f(gc, 0.5f);
    in_EvalPoint2(gc, 0, 0);
    EXPECT_EQ(joined(), "");
}

TEST_F(SoftwareForm, EvalPointAtTheSegmentCountIsTheDomainEnd)
{
    // 0.1 + 3 * 0.3 is not 1.0 in single precision.
    const float line[6] = {0, 0, 0, 1, 0, 0};
    out_Map1f(gc, GL_MAP1_VERTEX_3, 0.1f, 1.0f, 3, 2, line);
    out_MapGrid1f(gc, 3, 0.1f, 1.0f);
    gc->enable.map1Enables = 1u << kEvalVertex3;
    beginInside();
    // At the last grid index the domain end itself must be used, not start plus index times step,
    // which would miss 1.0 by a rounding error that the nine printed digits would show.
    in_EvalPoint1(gc, 3);
    in_EvalPoint1(gc, 0);
    EXPECT_EQ(joined(), "V3(1,0,0) V3(0,0,0)");
}

TEST_F(SoftwareForm, AutoNormalOfAFlatPatchIsTheUnitZAxis)
{
    // A quadratic patch in the z = 0 plane with irregular x and y.
    float p[3][3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Along u the x of neighbouring points grows by 1, along v the y does, while the cross
            // terms are at most 0.2 * 3 = 0.6 and 0.1 * 3 = 0.3. The z of the cross product stays
            // at or above 1 - 0.18, so the normal points to +z over the whole patch.
            p[i][j][0] = float(i) + 0.2f * float(j * j);
            p[i][j][1] = float(j) + 0.1f * float(i * i);
            p[i][j][2] = 0;
        }
    out_Map2f(gc, GL_MAP2_VERTEX_3, 0, 1, 9, 3, 0, 1, 3, 3, &p[0][0][0]);
    gc->enable.map2Enables = 1u << kEvalVertex3;
    gc->enable.autoNormal = 1;
    beginInside();
    in_EvalCoord2f(gc, 0.3f, 0.6f);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].substr(0, 3), "N3(");
    EXPECT_EQ(seen[1].substr(0, 3), "V3(");
    // Given an entry, the dispatch also leaves what it issued as raw words: three floats of
    // normal, then three of position. The exact bits can be read back with memcpy instead of from
    // text.
    EvalCacheEntry flat{};
    EvalCoord2Dispatch(gc, &flat, 0.3f, 0.6f);
    ASSERT_EQ(flat.length, 6u);
    float normal[3];
    std::memcpy(normal, flat.words, sizeof normal);
    EXPECT_EQ(normal[0], 0.0f);
    EXPECT_EQ(normal[1], 0.0f);
    EXPECT_NEAR(normal[2], 1.0f, 1e-6);
    // Every point equal: no tangent plane, no finite normal.
    float same[27];
    // With equal points both partials are zero and the cross product has no length. The normal is
    // still written, with at least one component that is not finite, so the entry keeps its six
    // words.
    std::fill(same, same + 27, 2.0f);
    // Map2 is refused inside Begin/End, so the word must go back first. The dispatch after it runs
    // outside and still fills its entry, unlike in_EvalCoord2f, which would do nothing there.
    endOutside();
    out_Map2f(gc, GL_MAP2_VERTEX_3, 0, 1, 9, 3, 0, 1, 3, 3, same);
    EvalCacheEntry entry{};
    EvalCoord2Dispatch(gc, &entry, 0.5f, 0.5f);
    ASSERT_EQ(entry.length, 6u);
    float n[3];
    std::memcpy(n, entry.words, sizeof n);
    EXPECT_FALSE(std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2]));
}

TEST_F(SoftwareForm, AutoNormalOfARationalPatchIsTheNormalOfItsProjection)
{
    Patch patch;
    out_Map2f(gc, GL_MAP2_VERTEX_4, -1, 1, 16, 3, 0, 2, 4, 4, &patch.p[0][0][0]);
    gc->enable.map2Enables = 1u << kEvalVertex4;
    gc->enable.autoNormal = 1;
    EvalCacheEntry entry{};
    beginInside();
    EvalCoord2Dispatch(gc, &entry, 0.2f, 1.5f);
    // Three words of normal and four of position, as the vertex map has four components.
    ASSERT_EQ(entry.length, 7u);
    float n[3];
    std::memcpy(n, entry.words, sizeof n);
    // The parameters (0.2, 1.5) on [-1, 1] x [0, 2], mapped to [0, 1].
    long double s = 0.6L, t = 0.75L, w = patch.at(3, s, t, 0);
    long double pu[3], pv[3];
    for (int c = 0; c < 3; ++c) {
        long double x = patch.at(c, s, t, 0);
        // Quotient rule for x / w: the normal belongs to the projected surface, so the weight's
        // own change along u and v enters. The degrees and domain lengths missing from the
        // partials are positive factors, which scale pu and pv without turning their cross
        // product, and normalising removes them.
        pu[c] = (patch.at(c, s, t, 1) * w - patch.at(3, s, t, 1) * x) / (w * w);
        pv[c] = (patch.at(c, s, t, 2) * w - patch.at(3, s, t, 2) * x) / (w * w);
    }
    long double e[3] = {pu[1] * pv[2] - pu[2] * pv[1], pu[2] * pv[0] - pu[0] * pv[2], pu[0] * pv[1] - pu[1] * pv[0]};
    long double len = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(n[c], double(e[c] / len), 1e-5) << c;
}

// A bilinear vertex map and colour map on [0, 4] x [0, 4] with a grid of
// unit steps: grid vertex (i, j) sits at (i, j, 0) with colour
// (i / 4, j / 4, 0, 1), so every recorded call names its grid point.
class Meshes : public SoftwareForm {
protected:
    void SetUp() override
    {
        SoftwareForm::SetUp();
        // The four corners in u-major order, (0,0), (0,4), (4,0), (4,4), so x follows u and y
        // follows v. Four segments over a length of 4 give steps of exactly 1, and positions come
        // out as whole numbers.
        const float xyz[12] = {0, 0, 0, 0, 4, 0, 4, 0, 0, 4, 4, 0};
        const float rgba[16] = {0, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1};
        out_Map2f(gc, GL_MAP2_VERTEX_3, 0, 4, 6, 2, 0, 4, 3, 2, xyz);
        out_Map2f(gc, GL_MAP2_COLOR_4, 0, 4, 8, 2, 0, 4, 4, 2, rgba);
        out_MapGrid2f(gc, 4, 0, 4, 4, 0, 4);
        out_MapGrid1f(gc, 4, 0, 4);
        const float line[6] = {0, 0, 0, 4, 0, 0};
        out_Map1f(gc, GL_MAP1_VERTEX_3, 0, 4, 3, 2, line);
        gc->enable.map1Enables = 1u << kEvalVertex3;
        gc->enable.map2Enables = 1u << kEvalVertex3 | 1u << kEvalColor;
    }

    // The calls as grid points: (i,j) per vertex, after checking that the
    // colour issued before it belongs to the same point.
    std::string gridPoints() const
    {
        // Turns the recorded text into a list of grid points, passing Begin and End marks through.
        // A colour is held back until its vertex arrives: the vertex at (1, 2) needs
        // C4(0.25,0.5,0,1) before it, otherwise the output reads !colour: and cannot match the
        // expected string. With the two-dimensional maps off, only the first index is printed and
        // no colour is asked for.
        std::string s, color;
        for (const std::string& c : seen) {
            std::string item;
            if (c[0] == 'C') {
                color = c;
                continue;
            }
            if (c[0] == 'V') {
                float x, y;
                std::sscanf(c.c_str(), "V3(%f,%f", &x, &y);
                std::ostringstream expectedColor;
                expectedColor << "C4(" << x / 4 << ',' << y / 4 << ",0,1)";
                if (gc->enable.map2Enables & 1u << kEvalColor && color != expectedColor.str())
                    item = "!colour:" + color;
                else
                    item = "(" + std::to_string(int(x)) + (gc->enable.map2Enables ? "," + std::to_string(int(y)) : "") + ")";
                // Each vertex must bring its own colour; without the reset, a vertex that sent
                // none could pass on the colour of the one before.
                color.clear();
            } else {
                item = c;
            }
            s += (s.empty() ? "" : " ") + item;
        }
        return s;
    }
};

struct MeshCase {
    const char* name;
    int dimensions;
    GLenum mode;
    int i1, i2, j1, j2;
    const char* expected;
    GLenum error = GL_NO_ERROR;
    // Leaves only the colour map enabled: the walk then still issues its Begin and End pairs, with
    // nothing between them.
    bool noVertexMap = false;
};

class MeshWalks : public Meshes, public ::testing::WithParamInterface<MeshCase> {
protected:
    void run()
    {
        const MeshCase& c = GetParam();
        if (c.noVertexMap)
            gc->enable.map2Enables = 1u << kEvalColor;
        if (c.dimensions == 1) {
            // Besides matching the one-dimensional walk, this tells gridPoints to print single
            // indices and to skip the colour check.
            gc->enable.map2Enables = 0;
            out_EvalMesh1(gc, c.mode, c.i1, c.i2);
        } else {
            out_EvalMesh2(gc, c.mode, c.i1, c.i2, c.j1, c.j2);
        }
    }
};

TEST_P(MeshWalks, IssueTheirStripsWithTheRowCache)
{
    const MeshCase& c = GetParam();
    const float color[4] = {0.5f, 0.25f, 0.125f, 1.0f};
    // The current colour is given a value that no grid point has, and must be the same bytes after
    // the walk: evaluated colours are issued but do not become current.
    std::memcpy(gc->current.color, color, sizeof color);
    run();
    EXPECT_EQ(gridPoints(), c.expected);
    EXPECT_EQ(gc->bind.error, c.error);
    EXPECT_EQ(std::memcmp(gc->current.color, color, sizeof color), 0);
}

// The hook is set after SetUp has stored the maps, so only what the walk itself requests fails.
// The walk must then evaluate shared points again and issue the same calls in the same order.
TEST_P(MeshWalks, IssueTheSameWithoutTheRowCache)
{
    kxAllocFailHook = [](uint32_t) { return true; };
    run();
    EXPECT_EQ(gridPoints(), GetParam().expected);
}

// Fill draws one quad strip per column, j from high to low, alternating i and i + 1. Line draws
// for each cell its left and lower edge as one strip, then each column's top edge, and at the end
// the right side of the mesh. For three by three points that is 4 cells + 2 tops + 1 side = 7
// strips with 12 + 4 + 3 = 19 vertices. Empty two-dimensional fill and line ranges issue nothing,
// while a reversed one-dimensional range still issues Begin and End.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeshWalks,
    ::testing::Values(
        MeshCase{"FillThreeByThree", 2, GL_FILL, 0, 2, 0, 2,
                 "B8 (0,2) (1,2) (0,1) (1,1) (0,0) (1,0) E B8 (1,2) (2,2) (1,1) (2,1) (1,0) (2,0) E"},
        MeshCase{"FillReversedJ", 2, GL_FILL, 0, 2, 2, 1, ""},
        MeshCase{"FillOneColumn", 2, GL_FILL, 1, 1, 0, 2, ""},
        MeshCase{"FillWithoutVertexMap", 2, GL_FILL, 0, 2, 0, 1, "B8 E B8 E", GL_NO_ERROR, true},
        MeshCase{"LineTwoByTwo", 2, GL_LINE, 0, 1, 0, 1, "B3 (0,1) (0,0) (1,0) E B3 (0,1) (1,1) E B3 (1,1) (1,0) E"},
        MeshCase{"LineThreeByThree", 2, GL_LINE, 0, 2, 0, 2,
                 "B3 (0,1) (0,0) (1,0) E B3 (0,2) (0,1) (1,1) E B3 (0,2) (1,2) E "
                 "B3 (1,1) (1,0) (2,0) E B3 (1,2) (1,1) (2,1) E B3 (1,2) (2,2) E B3 (2,2) (2,1) (2,0) E"},
        MeshCase{"LineOneColumn", 2, GL_LINE, 1, 1, 0, 2, ""},
        MeshCase{"PointTwoByTwo", 2, GL_POINT, 1, 2, 3, 4, "B0 (1,3) (1,4) (2,3) (2,4) E"},
        MeshCase{"BadMode2", 2, GL_FILL + 1, 0, 1, 0, 1, "", GL_INVALID_ENUM},
        MeshCase{"Mesh1Line", 1, GL_LINE, 1, 4, 0, 0, "B3 (1) (2) (3) (4) E"},
        MeshCase{"Mesh1ReversedRange", 1, GL_LINE, 2, 1, 0, 0, "B3 E"},
        MeshCase{"Mesh1Point", 1, GL_POINT, 0, 1, 0, 0, "B0 (0) (1) E"},
        MeshCase{"Mesh1Fill", 1, GL_FILL, 0, 1, 0, 0, "", GL_INVALID_ENUM}),
    [](const auto& info) { return std::string(info.param.name); });

// Ranges that end at INT_MAX or start at INT_MIN: the walk ends there, with
// the primitives and vertices of a range of that length anywhere else.  A
// walk that wrapped round would run for ever, so it runs in a child that an
// alarm ends.
struct ExtremeCase {
    const char* name;
    int dimensions;
    GLenum mode;
    GLint i1, i2, j1, j2;
    int primitives, vertices;
};

class ExtremeMeshes : public Meshes, public ::testing::WithParamInterface<ExtremeCase> {
protected:
    // Static, because the table entries are function pointers and their lambdas cannot capture.
    // The counting happens in the child process, so the parent's counters stay 0 for the next
    // case.
    static inline int begins = 0, vertices = 0;
};

TEST_P(ExtremeMeshes, EndAtTheEndOfTheirRange)
{
    const ExtremeCase& c = GetParam();
    // Counting entries replace the recording ones, so a walk that does not end would not fill
    // memory with text. Colours are accepted and ignored, as the two-dimensional walks send one
    // per vertex.
    table.Begin = [](GLenum) { ++begins; };
    table.End = [] {};
    table.Color4fv = [](const GLfloat*) {};
    table.Vertex3fv = [](const GLfloat*) { ++vertices; };
    if (c.dimensions == 1)
        gc->enable.map2Enables = 0;
    // If the walk never ends, the alarm's signal kills the child, which is not an exit with code
    // 0, so the case fails instead of hanging. _exit leaves without running exit handlers in the
    // child, and the counts on stderr appear in the failure message.
    EXPECT_EXIT(
        {
            alarm(60);
            if (c.dimensions == 1)
                out_EvalMesh1(gc, c.mode, c.i1, c.i2);
            else
                out_EvalMesh2(gc, c.mode, c.i1, c.i2, c.j1, c.j2);
            std::fprintf(stderr, "%d primitives, %d vertices\n", begins, vertices);
            _exit(begins == c.primitives && vertices == c.vertices ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

constexpr GLint kMax = INT_MAX, kMin = INT_MIN;

// One cell of a line mesh gives strips of 3, 2 and 2 vertices, hence 3 primitives and 7 vertices;
// one fill column gives 1 and 4. A loop of the form i <= i2 cannot end when i2 is INT_MAX, nor j
// >= j1 when j1 is INT_MIN, so the walks have to stop on reaching the last index, before stepping
// past it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtremeMeshes,
    ::testing::Values(ExtremeCase{"Mesh1PointsToMax", 1, GL_POINT, kMax - 2, kMax, 0, 0, 1, 3},
                      ExtremeCase{"Mesh1LineToMax", 1, GL_LINE, kMax - 1, kMax, 0, 0, 1, 2},
                      ExtremeCase{"PointsToMax", 2, GL_POINT, kMax - 1, kMax, kMax - 1, kMax, 1, 4},
                      ExtremeCase{"FillToMaxDownToMin", 2, GL_FILL, kMax - 1, kMax, kMin, kMin + 1, 1, 4},
                      ExtremeCase{"LineToMax", 2, GL_LINE, kMax - 1, kMax, kMax - 1, kMax, 3, 7},
                      ExtremeCase{"LineFromMin", 2, GL_LINE, kMin, kMin + 1, kMin, kMin + 1, 3, 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Meshes, AreRefusedInsideBeginEnd)
{
    beginInside();
    // The mode is wrong as well, so finding GL_INVALID_OPERATION shows that the Begin/End check
    // comes before the mode check.
    out_EvalMesh2(gc, GL_FILL + 7, 0, 1, 0, 1);
    out_EvalMesh1(gc, GL_POINT, 0, 1);
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(joined(), "");
}

// The same vertices as EvalCoord at the grid parameters, one by one.
TEST_F(Meshes, MatchTheEvalCoordSequenceOfTheirGridPoints)
{
    // The v domain runs backwards, with a step of (0.2 - 3.9) / 5 = -0.74 that is not exact in
    // single precision, and the j range starts at 1, so neither a positive step nor a range from 0
    // can be taken for granted.
    out_MapGrid2f(gc, 3, 0.5f, 3.5f, 5, 3.9f, 0.2f);
    out_EvalMesh2(gc, GL_FILL, 0, 3, 1, 5);
    std::vector<std::string> mesh = std::move(seen);
    // A moved-from vector has no guaranteed contents, so it is emptied before recording the second
    // sequence.
    seen.clear();
    const EvaluatorGrids& g = gc->evalGrids;
    for (int i = 0; i < 3; ++i) {
        table.Begin(GL_QUAD_STRIP);
        for (int j = 5; j >= 1; --j)
            for (int r : {i, i + 1}) {
                // Index times step plus start, in this order and in single precision, must match
                // the mesh's own arithmetic, as the text comparison allows no rounding difference.
                // The last index takes the domain end directly.
                float u = r == 3 ? 3.5f : float(r) * g.map2GridStepU + 0.5f;
                float v = j == 5 ? 0.2f : float(j) * g.map2GridStepV + 3.9f;
                in_EvalCoord2f(gc, u, v);
            }
        table.End();
    }
    EXPECT_EQ(mesh, seen);
}

// In feedback mode the evaluated values become feedback vertices through
// the feedback table's entries, and the current attributes stay.
TEST_F(SoftwareForm, FeedbackVerticesCarryTheEvaluatedValues)
{
    const float xyz[6] = {-0.5f, 0, 0, 0.5f, 0.5f, 0};
    const float rgba[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    out_Map1f(gc, GL_MAP1_VERTEX_3, 0, 1, 3, 2, xyz);
    out_Map1f(gc, GL_MAP1_COLOR_4, 0, 1, 4, 2, rgba);
    gc->enable.map1Enables = 1u << kEvalVertex3 | 1u << kEvalColor;
    // The recording entries give way to the feedback ones for this test, so the evaluated colour
    // and vertex go through clipping and the viewport and end up in the feedback buffer.
    table.Begin = _out_Begin;
    table.End = _in_End;
    table.Vertex3fv = _fin_Vertex3fv;
    table.Color4fv = _inv_Color4fv_RGB;
    const float color[4] = {0.5f, 0.25f, 0.125f, 1.0f};
    std::memcpy(gc->current.color, color, sizeof color);
    feedback(GL_3D_COLOR);
    _out_Begin(GL_POINTS);
    in_EvalCoord1f(gc, 1.0f);
    _in_End();
    // At u = 1 the vertex is (0.5, 0.5, 0). A viewport centre and half size of 50 give 50 + 0.5 *
    // 50 = 75 for x and y, and the depth range puts z = 0 at 0.5. The colour is the second control
    // point, all ones, and not the current colour set above.
    EXPECT_EQ(written(), (std::vector<float>{kPointToken, 75, 75, 0.5f, 1, 1, 1, 1}));
    EXPECT_EQ(std::memcmp(gc->current.color, color, sizeof color), 0);
    EXPECT_EQ(gc->current.colorTag, uint32_t(kColor4Tag));
}

}  // namespace
}  // namespace swgeomtest
