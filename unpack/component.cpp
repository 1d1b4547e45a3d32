// Per-call set-up of the component unpack template that does not depend on
// the component type: gates, post-colour-matrix factors, matrix choice,
// lookup validation and the expansion buffer size.
#include "unpack/component.h"

#include <algorithm>
#include <cstdlib>

namespace kxunpack {

// Works out, once per call, the coefficients and choices that the row loops of the component
// template run on. planColour takes the scale/bias gate, post-matrix factors and colour matrix
// from here, then asks whether the fixed-point rows may use 32-bit arithmetic. For luma-chroma
// pairs a matrix of the right shape is reduced to a few terms, which are tabulated when their sums
// stay inside the clamp tables. Results go to the caller's structures; the only context state
// written is the error code.
bool kxUnpackGeneralRowsOnly = false;

// Decimal values of the named luma-chroma-to-RGB matrix, column-major, as
// 16.16 words; the translation column carries 8-bit units (x 256 more).
static constexpr double kYCbCrToRGBDecimal[16] = {1.164, 1.164, 1.164, 0.0,    0.0,    -0.392, 2.017,  0.0,
                                                  1.596, -0.813, 0.0,  0.0,    -0.874, 0.532,  -1.085, 1.0};
static constexpr double kRGBToYCbCrDecimal[16] = {0.257, -0.148, 0.439, 0.0, 0.504, -0.291, -0.368, 0.0,
                                                  0.098, 0.439,  -0.071, 0.0, 0.063, 0.502,  0.502,  1.0};

// The cast truncates toward zero: 1.164 gives 76283 and -0.813 gives -53280. The translation
// factor applies from element 12 on, which includes the corner element 15.
static constexpr std::array<int32_t, 16> fixedOf(const double (&m)[16], double translation)
{
    std::array<int32_t, 16> out{};
    for (int i = 0; i < 16; ++i)
        out[i] = int32_t(m[i] * 65536.0 * (i >= 12 ? translation : 1.0));
    return out;
}
static constexpr auto kYCbCrFixed = fixedOf(kYCbCrToRGBDecimal, 1.0);
// Scaling by 256 happens before truncation, so element 12 is -14663286 and not -57278 * 256 =
// -14663168.
static constexpr auto kYCbCrFixedPremultiplied = fixedOf(kYCbCrToRGBDecimal, 256.0);
static constexpr auto kRGBToYCbCrFixed = fixedOf(kRGBToYCbCrDecimal, 1.0);
static constexpr auto kRGBToYCbCrFixedPremultiplied = fixedOf(kRGBToYCbCrDecimal, 256.0);
static_assert(kYCbCrFixed[0] == 76283 && kYCbCrFixed[9] == -53280 && kYCbCrFixed[12] == -57278 &&
              kYCbCrFixed[13] == 34865 && kYCbCrFixed[14] == -71106);
static_assert(kYCbCrFixedPremultiplied[12] == -14663286 && kYCbCrFixedPremultiplied[13] == 8925478 &&
              kYCbCrFixedPremultiplied[14] == -18203279 && kYCbCrFixedPremultiplied[15] == 16777216);

// The direct route passes this to lumaChromaShape without testing the answer, so elements 0 to 2
// must stay equal and elements 4 and 10 zero.
const int32_t YCbCrToRGBFixed[16] = {
    kYCbCrFixedPremultiplied[0],  kYCbCrFixedPremultiplied[1],  kYCbCrFixedPremultiplied[2],
    kYCbCrFixedPremultiplied[3],  kYCbCrFixedPremultiplied[4],  kYCbCrFixedPremultiplied[5],
    kYCbCrFixedPremultiplied[6],  kYCbCrFixedPremultiplied[7],  kYCbCrFixedPremultiplied[8],
    kYCbCrFixedPremultiplied[9],  kYCbCrFixedPremultiplied[10], kYCbCrFixedPremultiplied[11],
    kYCbCrFixedPremultiplied[12], kYCbCrFixedPremultiplied[13], kYCbCrFixedPremultiplied[14],
    kYCbCrFixedPremultiplied[15],
};

static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void recordOutOfMemory(GLContext* gc)
{
    // An error already recorded is kept, since GL reports the first one until it is read.
    if (gc->bind.error == GL_NO_ERROR)
        gc->bind.error = GL_OUT_OF_MEMORY;
}

PostSetup postColorMatrixSetup(const GLContext* gc)
{
    const PixelState& p = gc->pixel;
    PostSetup s{};
    for (int k = 0; k < 4; ++k) {
        if (p.postColorMatrixScale[k] != 1.0f || p.postColorMatrixBias[k] != 0.0f)
            s.active = true;
        // The bias is in colour units: 1.0 is a full 8-bit step of 255.
        s.ps16[k] = fixedFactor((long double)p.postColorMatrixScale[k] * 65536.0L);
        // A bias of 0.5 becomes 8355840, which the post step's shift by 16 turns into 127 for an
        // input of 0.
        s.pb16[k] = fixedFactor((long double)p.postColorMatrixBias[k] * 255.0L * 65536.0L);
    }
    return s;
}

bool scaleBiasActive(int format, uint32_t flags, const float* sb)
{
    switch (groupOf(format)) {
    case G1: {
        int k = format - PF_RED;
        // The block holds four scales, then four biases: blue (k = 2) is inactive only when sb[2]
        // is 1 and sb[6] is 0. The flags are not consulted.
        return sb[k] != 1.0f || sb[4 + k] != 0.0f;
    }
    case G3:
    case GL:
        return flags & PT_SCALE_BIAS_RGB;
    default:
        return flags & PT_SCALE_BIAS_RGBA;
    }
}

uint32_t mapBitsOf(int format)
{
    switch (groupOf(format)) {
    // This relies on the map bits starting at bit 0 in the order red, green, blue, alpha.
    case G1: return 1u << (format - PF_RED);
    case G3:
    case GL: return kDirtyMapR | kDirtyMapG | kDirtyMapB;
    default: return kDirtyColorMaps;
    }
}

bool chooseColorMatrix(const GLContext* gc, bool premultiplied, float m[16], int32_t m16[16])
{
    const float* src = kIdentity;
    const int32_t* fixed = nullptr;
    switch (gc->transform.matrixModeIndex) {
    case 0:  // reached only by the YCbCr formats
    case 1:
        src = YCbCrToRGBMatrix;
        fixed = premultiplied ? kYCbCrFixedPremultiplied.data() : kYCbCrFixed.data();
        break;
    case 2:
        src = RGBToYCbCrMatrix;
        fixed = premultiplied ? kRGBToYCbCrFixedPremultiplied.data() : kRGBToYCbCrFixed.data();
        break;
    case 3: {
        const Matrix* top = gc->transform.colorStack.top;
        if (top && top->nonIdentity)
            src = top->elements;
        break;
    }
    default:
        break;
    }
    for (int i = 0; i < 16; ++i) {
        m[i] = src[i];
        // Built-in matrices use their truncated constants; a matrix from the stack is converted
        // from its floats here.
        m16[i] = fixed ? fixed[i] : fixedFactor((long double)src[i] * 65536.0L);
    }
    // The test compares addresses, not values: a missing or identity stack top leaves src at
    // kIdentity.
    return src != kIdentity;
}

void floatMapOf(const GLContext* gc, int k, const float** table, uint32_t* size)
{
    // Static because the caller keeps the pointer in its MatrixArgs after this returns.
    static const float kEmpty[1] = {0.0f};
    const float* t = gc->pixel.pixelMapRgbaTables[k];
    int32_t n = gc->pixel.pixelMapRgbaSizes[k];
    if (!t || n <= 0) {
        t = kEmpty;
        n = 1;
    }
    *table = t;
    *size = uint32_t(n);
}

bool directYCbCrApplies(const GLContext* gc, int format, uint32_t flags)
{
    if (format != PF_422_AVERAGE && format != PF_422_REV_AVERAGE)
        return false;
    // The direct rows carry matrix terms only, so a call with scale, bias or maps must take the
    // buffered route.
    if (!(flags & PT_COLOR_MATRIX) || (flags & (PT_SCALE_BIAS_RGBA | PT_MAP_COLOR)))
        return false;
    return gc->transform.matrixModeIndex == 1 && !postColorMatrixSetup(gc).active;
}

bool fixedRowsFitIn32(const MatrixArgs& a, Group group, bool scaled, bool mult, bool post)
{
    constexpr int64_t kLimit = INT32_MAX;
    const bool ownAlpha = group == G4 || group == GLA;
    int64_t in[4];
    for (int k = 0; k < 4; ++k) {
        if (!ownAlpha && k == 3) {
            // Widening before the negation keeps the magnitude of INT32_MIN representable.
            in[k] = a.fourth < 0 ? -int64_t(a.fourth) : a.fourth;
            continue;
        }
        if (!scaled) {
            in[k] = 255;
            continue;
        }
        int64_t m = a.M[k] < 0 ? -int64_t(a.M[k]) : a.M[k];
        int64_t c = a.K[k] < 0 ? -int64_t(a.K[k]) : a.K[k];
        if (255 * m + c > kLimit)
            return false;
        // From here in[k] is a bound on the input's magnitude. The extra 1 covers negative values,
        // which the shift rounds downward: -1 >> 16 is -1, while 1 >> 16 is 0.
        in[k] = ((255 * m + c) >> 16) + 1;
    }
    for (int i = 0; i < (ownAlpha ? 4 : 3); ++i) {
        int64_t o = in[i];
        if (mult) {
            int64_t sum = 0;
            for (int j = 0; j < 4; ++j) {
                int64_t m = a.m16[4 * j + i];
                // Summing magnitudes bounds every partial sum, whatever the signs or order. The
                // red row of the pre-multiplied luma-chroma matrix, with a fourth input of 1,
                // gives 255 * (76283 + 104595) + 14663286 = 60787176, well within the limit.
                sum += in[j] * (m < 0 ? -m : m);
            }
            if (sum > kLimit)
                return false;
            o = (sum >> 16) + 1;
        }
        if (post) {
            int64_t s = a.ps16[i] < 0 ? -int64_t(a.ps16[i]) : a.ps16[i];
            int64_t b = a.pb16[i] < 0 ? -int64_t(a.pb16[i]) : a.pb16[i];
            if (o * s + b > kLimit)
                return false;
        }
    }
    return true;
}

bool lumaChromaShape(const int32_t m16[16], int32_t fourth, uint32_t alpha, LumaChromaArgs& a)
{
    // Column-major order: elements 0 to 2 weigh luma, element 4 is chroma 1 into red and element
    // 10 chroma 2 into blue. On a mismatch the output is left untouched.
    if (m16[1] != m16[0] || m16[2] != m16[0] || m16[4] != 0 || m16[10] != 0)
        return false;
    a.mY = m16[0];
    a.mR2 = m16[8];
    a.mG1 = m16[5];
    a.mG2 = m16[9];
    a.mB1 = m16[6];
    // These 32-bit products rely on the caller: the fourth input is 1, or fixedRowsFitIn32 has
    // already bounded them. The caller also fills in the geometry.
    a.kR = m16[12] * fourth;
    a.kG = m16[13] * fourth;
    a.kB = m16[14] * fourth;
    a.alpha = alpha;
    return true;
}

void lumaChromaTabulate(const LumaChromaArgs& a, LumaChromaTables& t, bool means)
{
    for (int i = 0; i < kClampSpan; ++i)
        t.blueAlpha[i] = kClampWords[2][size_t(i)] | a.alpha;
    for (int v = 0; v < 256; ++v) {
        t.y[v] = a.mY * v;
        t.r[v] = a.mR2 * v + a.kR;
        t.g1[v] = a.mG1 * v + a.kG;
        // Green adds g1 and g2, so the translation sits in g1 alone; here it would count twice.
        t.g2[v] = a.mG2 * v;
        t.b[v] = a.mB1 * v + a.kB;
    }
    // Only rows that average chroma read the sum tables, so otherwise they stay unset.
    if (means)
        for (int s = 0; s < 511; ++s) {
            // The index is the sum of two bytes, 0 to 510, and s >> 1 is their mean rounded down:
            // 10 + 13 = 23 uses entry 11.
            t.rSum[s] = t.r[s >> 1];
            t.g1Sum[s] = t.g1[s >> 1];
            t.g2Sum[s] = t.g2[s >> 1];
            t.bSum[s] = t.b[s >> 1];
        }
}

bool lumaChromaFitsClampTables(const LumaChromaArgs& a)
{
    // Every term is linear in its byte, so a sum's extremes are the sums of
    // its terms' extremes, at bytes 0 and 255.
    auto lo = [](int32_t m, int32_t k) { return std::min<int64_t>(k, int64_t(m) * 255 + k); };
    auto hi = [](int32_t m, int32_t k) { return std::max<int64_t>(k, int64_t(m) * 255 + k); };
    const int64_t lows[3] = {lo(a.mY, 0) + lo(a.mR2, a.kR), lo(a.mY, 0) + lo(a.mG1, a.kG) + lo(a.mG2, 0),
                             lo(a.mY, 0) + lo(a.mB1, a.kB)};
    const int64_t highs[3] = {hi(a.mY, 0) + hi(a.mR2, a.kR), hi(a.mY, 0) + hi(a.mG1, a.kG) + hi(a.mG2, 0),
                              hi(a.mY, 0) + hi(a.mB1, a.kB)};
    // The table rows index without a range check, so integer parts must lie in -512 to 767. Red
    // under the pre-multiplied luma-chroma matrix spans -224 to 480 and passes.
    for (int k = 0; k < 3; ++k)
        if ((lows[k] >> 16) < kClampLow || (highs[k] >> 16) >= kClampLow + kClampSpan)
            return false;
    return true;
}

size_t expansionBytes(int width, int height, size_t pixelBytes)
{
    uint64_t bytes = uint64_t(uint32_t(width)) * uint32_t(height) * pixelBytes;
    // Zero makes unpackComponent refuse the image, although it allocates only one row: 20000 x
    // 20000 pixels at 12 bytes need 4.8 billion bytes, beyond UINT32_MAX.
    return bytes > UINT32_MAX ? 0 : size_t(bytes);
}

}  // namespace kxunpack
