// The rows a call specialises on what its transfer state makes constant
// (byte copies and rotations, per-format rows, per-call tables of the
// one-byte types, the row-by-row 4:2:2 expansion) against the general rows
// on the same call: random rows of every component type, natively and
// byte-swapped, in every colour format, under the transfer states that pick
// each kind of row, at widths that leave a partial step of the unrolled
// loops and at odd source addresses.  The whole destination (the words
// past the width included), the pending error and the dirty bits must agree.
#include "unpack/unpack_fixture.h"

#include "core/error.h"
#include "unpack/component.h"

#include <bit>
#include <cmath>
#include <limits>
#include <random>

using namespace unpacktest;

namespace {

struct TransferState {
    const char* name;
    void (*apply)(PixelContext&, std::mt19937&);
};

void randomScaleBias(PixelContext& p, std::mt19937& rng)
{
    std::uniform_real_distribution<float> s(-2.0f, 3.0f), b(-1.0f, 1.0f);
    for (int k = 0; k < 4; ++k) {
        p.setScale(k, s(rng));
        p.setBias(k, b(rng));
    }
}
void randomMaps(PixelContext& p, std::mt19937& rng)
{
    const int sizes[4] = {256, 5, 1000, 2};
    for (int k = 0; k < 4; ++k)
        p.setMap(k, randomMap(rng, sizes[k]));
    p.gc->pixel.mapColor = 1;
}
void randomPost(PixelContext& p, std::mt19937& rng)
{
    std::uniform_real_distribution<float> s(-1.0f, 2.5f), b(-0.5f, 0.5f);
    for (int k = 0; k < 4; ++k) {
        p.gc->pixel.postColorMatrixScale[k] = s(rng);
        p.gc->pixel.postColorMatrixBias[k] = b(rng);
    }
}
const TransferState kStates[] = {
    {"Identity", [](PixelContext&, std::mt19937&) {}},
    {"AlphaScaleOnly",  // the RGB formats' gate stays shut
     [](PixelContext& p, std::mt19937&) {
         p.setScale(3, 0.5f);
         p.setBias(3, 0.25f);
     }},
    {"ScaleBias", randomScaleBias},
    {"Maps", randomMaps},
    {"MapsScaleBias",
     [](PixelContext& p, std::mt19937& rng) {
         randomMaps(p, rng);
         randomScaleBias(p, rng);
     }},
    {"PostColorMatrix", randomPost},
    {"ScaleBiasPost",
     [](PixelContext& p, std::mt19937& rng) {
         randomScaleBias(p, rng);
         randomPost(p, rng);
     }},
    {"StackMatrix", randomStackMatrix},
    {"StackMatrixPost",
     [](PixelContext& p, std::mt19937& rng) {
         randomStackMatrix(p, rng);
         randomPost(p, rng);
     }},
    {"LumaChromaMatrix", [](PixelContext& p, std::mt19937&) { p.gc->transform.matrixModeIndex = 1; }},
    {"LumaChromaMatrixScaleBias",
     [](PixelContext& p, std::mt19937& rng) {
         p.gc->transform.matrixModeIndex = 1;
         randomScaleBias(p, rng);
     }},
    {"NamedIdentity", [](PixelContext& p, std::mt19937&) { p.gc->transform.matrixModeIndex = 0; }},
    {"RGBToLumaChromaMatrix", [](PixelContext& p, std::mt19937&) { p.gc->transform.matrixModeIndex = 2; }},
    {"IdentityMatrixFlagged", [](PixelContext& p, std::mt19937&) { p.extraFlags |= PT_COLOR_MATRIX; }},
};

struct Case {
    int routine;
    int state;
};

class Specialised : public ::testing::TestWithParam<Case> {};

struct GeneralRowsOnly {
    GeneralRowsOnly() { kxunpack::kxUnpackGeneralRowsOnly = true; }
    ~GeneralRowsOnly() { kxunpack::kxUnpackGeneralRowsOnly = false; }
};

// Source bytes: random, but for float sources mostly colour values, so the
// rounding and clamping of in-range values is exercised as well as the
// patterns random bytes make (NaNs, infinities, denormals).
std::vector<uint8_t> randomSource(std::mt19937& rng, size_t bytes, const Routine& r)
{
    std::vector<uint8_t> src(bytes);
    for (uint8_t& b : src)
        b = uint8_t(rng());
    if (r.type == PT_FLOAT) {
        std::uniform_real_distribution<float> colour(-0.25f, 1.25f);
        for (size_t i = 0; i + 4 <= bytes; i += 4) {
            if (rng() % 4 == 0)
                continue;
            float f = colour(rng);
            uint8_t b[4];
            std::memcpy(b, &f, 4);
            if (r.swap)
                std::reverse(b, b + 4);
            std::memcpy(&src[i], b, 4);
        }
    }
    return src;
}

TEST_P(Specialised, EqualsTheGeneralRows)
{
    const Routine& r = kComponentRoutines[GetParam().routine];
    const TransferState& state = kStates[GetParam().state];
    const UnpackPixProc proc = procOf(r);
    const int unit = BytesPerComponent[r.type];
    // Widths below, at and beyond one step of the unrolled loops; the widest
    // with enough rows for the one-byte types to tabulate, even and odd.
    const int sizes[][2] = {{1, 1}, {2, 1}, {3, 2}, {5, 1}, {9, 3}, {17, 2}, {130, 3}, {131, 2}};
    for (int format = PF_RED; format < PF_COUNT; ++format) {
        for (const auto& size : sizes) {
            for (int offset : {0, 1, 3}) {
                const int width = size[0], height = size[1], rowLength = width + 2;
                SCOPED_TRACE(testing::Message() << "format " << format << " size " << width << "x" << height
                                                << " offset " << offset);
                std::mt19937 rng(uint32_t(format * 7919 + width * 31 + offset));
                const int stride = ComponentsPerPixel[format] * unit * width + (offset & 1) * 3;
                const std::vector<uint8_t> src = randomSource(rng, size_t(stride) * height + size_t(offset) + 4, r);
                const uint32_t base = uint32_t(rng()) | 0xFF000000u;

                PixelContext general, special;
                std::mt19937 rngA(uint32_t(GetParam().state)), rngB(uint32_t(GetParam().state));
                state.apply(general, rngA);
                state.apply(special, rngB);
                PixelDescriptor dg = general.descriptor(stride), ds = special.descriptor(stride);
                std::vector<uint32_t> outGeneral(size_t(rowLength) * height, kSentinel), outSpecial = outGeneral;
                {
                    GeneralRowsOnly only;
                    proc(general.gc, width, height, src.data() + offset, outGeneral.data(), format, base, rowLength,
                         &dg);
                }
                proc(special.gc, width, height, src.data() + offset, outSpecial.data(), format, base, rowLength, &ds);
                ASSERT_EQ(outSpecial, outGeneral);
                EXPECT_EQ(special.gc->bind.error, general.gc->bind.error);
                EXPECT_EQ(special.gc->pixel.pixelDirty, general.gc->pixel.pixelDirty);
            }
        }
    }
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (int r = 0; r < int(std::size(kComponentRoutines)); ++r)
        for (int s = 0; s < int(std::size(kStates)); ++s)
            cases.push_back({r, s});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Unpack, Specialised, ::testing::ValuesIn(allCases()), [](const auto& info) {
    return std::string(kComponentRoutines[info.param.routine].name) + kStates[info.param.state].name;
});

// Floats as RGBA under the identity transfer take rows of their own per
// processor class.  Around every point where 255 x f is half way between
// two bytes the one rounding decides the byte, so every float within a few
// units in the last place of those points, the tie at one half and the
// values outside [0, 1] (NaNs, infinities, negative zero, denormals, the
// neighbours of 1) must give what the general rows give, in every lane of a
// pixel and at every phase of the rows' steps.
std::vector<float> floatsNearByteBoundaries()
{
    std::vector<float> v;
    for (int k = 0; k <= 255; ++k) {
        float f = (float(k) + 0.5f) / 255.0f;
        for (int i = 0; i < 12; ++i)
            f = std::nextafter(f, 0.0f);
        for (int i = 0; i < 25; ++i, f = std::nextafter(f, 2.0f))
            v.push_back(f);
    }
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = {0.0f, -0.0f, 0.5f, 1.0f, std::nextafter(1.0f, 0.0f), std::nextafter(1.0f, 2.0f),
                              2.0f, 128.5f, 1.0e10f, inf, -inf, std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::min(), -1.0f, -std::numeric_limits<float>::min(),
                              std::bit_cast<float>(0x7F800001u), std::bit_cast<float>(0xFFC00001u)};
    for (float f : specials)
        v.push_back(f);
    return v;
}

TEST(FloatRgbaRows, EveryRoundingPointAsTheGeneralRows)
{
    const std::vector<float> values = floatsNearByteBoundaries();
    const Routine& r = kComponentRoutines[std::size(kComponentRoutines) - 2];
    ASSERT_EQ(r.type, PT_FLOAT);
    ASSERT_FALSE(r.swap);
    // Each value in each lane: four rows, the values rotated by one lane a
    // row; 7 pixels of slack so that rows of any width see every value.
    const int width = int(values.size() + 3) / 4 + 7, height = 4, stride = width * 16;
    std::vector<float> src(size_t(width) * 4 * height, 0.25f);
    for (int y = 0; y < height; ++y)
        for (size_t i = 0; i < values.size(); ++i)
            src[size_t(y) * width * 4 + (i + size_t(y) + size_t(y) * 4) % (size_t(width) * 4)] = values[i];
    for (int offset : {0, 1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "first pixel " << offset);
        const uint8_t* first = reinterpret_cast<const uint8_t*>(src.data()) + offset * 16;
        const int w = width - offset;
        PixelContext general, special;
        PixelDescriptor dg = general.descriptor(stride), ds = special.descriptor(stride);
        std::vector<uint32_t> outGeneral(size_t(w) * height, kSentinel), outSpecial = outGeneral;
        {
            GeneralRowsOnly only;
            procOf(r)(general.gc, w, height, first, outGeneral.data(), PF_RGBA, 0, w, &dg);
        }
        procOf(r)(special.gc, w, height, first, outSpecial.data(), PF_RGBA, 0, w, &ds);
        ASSERT_EQ(outSpecial, outGeneral);
    }
}

// A 4:2:2 or YCbCr image of any size takes one buffer of one expanded row
// (none at all on the direct path), and converts as a one-row image does row
// by row.
size_t largestBlock = 0;
int blocks = 0;
bool recordBlock(uint32_t bytes)
{
    largestBlock = std::max<size_t>(largestBlock, bytes);
    ++blocks;
    return false;
}

TEST(LumaChromaBuffer, OneRowWhateverTheHeight)
{
    const int width = 256, height = 192;
    for (const Routine& r : kComponentRoutines) {
        const int unit = BytesPerComponent[r.type];
        const int stride = width * 2 * unit;
        std::mt19937 rng(5);
        const std::vector<uint8_t> src = randomSource(rng, size_t(stride) * height, r);
        for (int format = PF_422; format < PF_COUNT; ++format) {
            SCOPED_TRACE(testing::Message() << r.name << " format " << format);
            PixelContext px;
            px.setScale(0, 0.5f);  // the general rows, not a copy
            PixelDescriptor d = px.descriptor(stride);
            std::vector<uint32_t> out(size_t(width) * height, kSentinel);
            largestBlock = 0;
            blocks = 0;
            kxAllocFailHook = recordBlock;
            procOf(r)(px.gc, width, height, src.data(), out.data(), format,
                                                       0xFF000000, width, &d);
            kxAllocFailHook = nullptr;
            EXPECT_EQ(blocks, 1);
            EXPECT_LE(largestBlock, size_t(width) * 3 * unit);
            for (int y : {0, height / 2, height - 1}) {
                std::vector<uint32_t> one(size_t(width), kSentinel);
                procOf(r)(px.gc, width, 1, src.data() + size_t(y) * stride,
                                                           one.data(), format, 0xFF000000, width, &d);
                ASSERT_TRUE(std::equal(one.begin(), one.end(), out.begin() + ptrdiff_t(y) * width)) << "row " << y;
            }
        }
    }
}

}  // namespace
