// The byte-swapped routine of every component type against its native twin:
// for every format and transfer state, swapped(source) must equal
// native(source with the bytes of every unit exchanged) in every word of the
// destination (untouched words included), in the pending error and in the
// dirty bits the call leaves behind.  The routines are taken from
// unpackRGBTable, so the slots are checked on the way.
#include "unpack/unpack_fixture.h"

#include <random>

using namespace unpacktest;

namespace {

// The test runs apply on two contexts with equally seeded generators, so an entry may draw freely
// from the rng but must depend on nothing else that could differ between the two runs.
struct TransferState {
    const char* name;
    void (*apply)(PixelContext&, std::mt19937&);
};

// The lengths differ on purpose: 7 and 3 are no powers of two, 256 has an entry for every byte
// value, and map 2 is handed over empty.
void randomColorMaps(PixelContext& p, std::mt19937& rng)
{
    p.setMap(0, randomMap(rng, 7));
    p.setMap(1, randomMap(rng, 256));
    p.setMap(2, {});
    p.setMap(3, randomMap(rng, 3));
    p.gc->pixel.mapColor = 1;
}
// Takes the rng just to fit apply and draws nothing from it. Component 1 becomes 1 - c, and
// component 2 runs from -0.25 at c = 0 to 2.25 at c = 1, so results on both sides of [0, 1] occur.
void scaleAndBias(PixelContext& p, std::mt19937&)
{
    const float s[4] = {0.75f, -1.0f, 2.5f, 1.0f}, b[4] = {0.1f, 1.0f, -0.25f, 0.5f};
    for (int k = 0; k < 4; ++k) {
        p.setScale(k, s[k]);
        p.setBias(k, b[k]);
    }
}
const TransferState kStates[] = {
    {"Plain", [](PixelContext&, std::mt19937&) {}},
    {"ScaleBias", scaleAndBias},
    {"Maps", randomColorMaps},
    {"MapsScaleBias",
     [](PixelContext& p, std::mt19937& rng) {
         randomColorMaps(p, rng);
         scaleAndBias(p, rng);
     }},
    {"PostColorMatrix",
     [](PixelContext& p, std::mt19937&) {
         const float s[4] = {0.5f, 1.0f, 3.0f, 1.0f}, b[4] = {0.2f, 0.0f, -0.5f, 0.0f};
         for (int k = 0; k < 4; ++k) {
             p.gc->pixel.postColorMatrixScale[k] = s[k];
             p.gc->pixel.postColorMatrixBias[k] = b[k];
         }
     }},
    {"StackMatrix", randomStackMatrix},
    {"StackMatrixMapsScaleBias",
     [](PixelContext& p, std::mt19937& rng) {
         randomStackMatrix(p, rng);
         randomColorMaps(p, rng);
         scaleAndBias(p, rng);
     }},
    {"YCbCrMatrix", [](PixelContext& p, std::mt19937&) { p.gc->transform.matrixModeIndex = 1; }},
    {"RGBToYCbCrMatrixScaleBias",
     [](PixelContext& p, std::mt19937& rng) {
         p.gc->transform.matrixModeIndex = 2;
         scaleAndBias(p, rng);
     }},
    {"IdentityMatrixFlagged", [](PixelContext& p, std::mt19937&) { p.extraFlags |= PT_COLOR_MATRIX; }},
    {"IndexShiftOffset",
     [](PixelContext& p, std::mt19937& rng) {
         // Fills maps 4 to 7, where randomColorMaps fills 0 to 3, and leaves mapColor as the
         // fixture set it.
         for (int k = 4; k < 8; ++k)
             p.setMap(k, randomMap(rng, 64));
         p.gc->pixel.indexShift = -3;
         p.gc->pixel.indexOffset = 5;
     }},
};

const int kComponentTypes[] = {PT_BYTE, PT_UNSIGNED_BYTE, PT_SHORT, PT_UNSIGNED_SHORT,
                               PT_INT,  PT_UNSIGNED_INT,  PT_FLOAT};
// Runs parallel to kComponentTypes: typeSlot indexes both arrays, so a type added to one needs its
// name at the same place in the other.
const char* const kTypeNames[] = {"Byte", "UByte", "Short", "UShort", "Int", "UInt", "Float"};

struct Case {
    int typeSlot;  // index into kComponentTypes
    int state;
};

class SwapProperty : public ::testing::TestWithParam<Case> {};

// The source with the bytes of every unit of every row exchanged.
std::vector<uint8_t> exchanged(const std::vector<uint8_t>& src, size_t first, int rows, int stride, int unit)
{
    // Starting from a copy keeps the bytes before first and any row tail too short for a unit.
    // With the test's 3 bytes of row padding, a 4-byte unit leaves all three alone, while a 2-byte
    // unit exchanges the first two and leaves the last.
    std::vector<uint8_t> out = src;
    for (int r = 0; r < rows; ++r)
        for (int u = 0; u + unit <= stride; u += unit)
            std::reverse(out.begin() + first + size_t(r) * stride + u, out.begin() + first + size_t(r) * stride + u + unit);
    return out;
}

TEST_P(SwapProperty, SwappedEqualsNativeOnExchangedBytes)
{
    const int type = kComponentTypes[GetParam().typeSlot];
    const TransferState& state = kStates[GetParam().state];
    const UnpackPixProc native = unpackRGBTable[unpackSlot(type, false)];
    const UnpackPixProc swapped = unpackRGBTable[unpackSlot(type, true)];
    ASSERT_NE(native, nullptr);
    ASSERT_NE(swapped, nullptr);
    const int unit = BytesPerComponent[type];
    if (unit == 1) {
        EXPECT_EQ(native, swapped) << "a one-byte type has no byte order";
    }

    // Two words more than the width in each destination row, so that a write past the fifth pixel
    // shows.
    const int width = 5, height = 3, rowLength = 7;
    const int formats[] = {PF_COLOR_INDEX, PF_RED,   PF_GREEN, PF_BLUE, PF_ALPHA,  PF_RGB,
                           PF_RGBA,        PF_LUMINANCE, PF_LUMINANCE_ALPHA, PF_ABGR, PF_BGR,
                           PF_BGRA,        PF_422,   PF_422_REV, PF_422_AVERAGE, PF_422_REV_AVERAGE,
                           PF_YCBCR_8470,  PF_YCBCR_8474};
    for (int format : formats) {
        SCOPED_TRACE(format);
        for (int seed = 0; seed < 3; ++seed) {
            std::mt19937 rng(1000 * format + seed);
            // The odd padding moves the alignment from row to row. Rows start at 1 + y * stride,
            // which for a 4-byte unit is 1, 0 and 3 modulo 4, so multi-byte units are read at
            // misaligned addresses too.
            const int stride = ComponentsPerPixel[format] * unit * width + 3;
            std::vector<uint8_t> src(size_t(stride) * height + 1);
            for (uint8_t& b : src)
                b = uint8_t(rng());
            std::vector<uint8_t> other = exchanged(src, 1, height, stride, unit);

            // Separate contexts, because a call can leave an error and dirty bits behind that the
            // other call must not start from. Equal seeds give both the same maps and matrices.
            PixelContext a, b;
            std::mt19937 rngA(seed), rngB(seed);
            state.apply(a, rngA);
            state.apply(b, rngB);
            PixelDescriptor da = a.descriptor(stride), db = b.descriptor(stride);
            std::vector<uint32_t> outA(size_t(rowLength) * height, kSentinel), outB = outA;
            swapped(a.gc, width, height, src.data() + 1, outA.data(), format, 0xFF000000, rowLength, &da);
            native(b.gc, width, height, other.data() + 1, outB.data(), format, 0xFF000000, rowLength, &db);
            ASSERT_EQ(outA, outB) << "seed " << seed;
            EXPECT_EQ(a.gc->bind.error, b.gc->bind.error);
            EXPECT_EQ(a.gc->pixel.pixelDirty, b.gc->pixel.pixelDirty);
            // Looking at outA is enough, since the ASSERT_EQ above has already ended the test if
            // outB differs. This part catches what that comparison cannot: both routines skipping
            // a pixel or overrunning the row in the same way.
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x)
                    EXPECT_NE(outA[size_t(y) * rowLength + x], kSentinel) << "pixel " << x << " row " << y;
                for (int x = width; x < rowLength; ++x)
                    EXPECT_EQ(outA[size_t(y) * rowLength + x], kSentinel);
            }
        }
    }
}

std::vector<Case> allCases()
{
    // The full product, 7 types by 11 states; a new entry in either table is picked up here
    // without further change.
    std::vector<Case> cases;
    for (int t = 0; t < int(std::size(kComponentTypes)); ++t)
        for (int s = 0; s < int(std::size(kStates)); ++s)
            cases.push_back({t, s});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Unpack, SwapProperty, ::testing::ValuesIn(allCases()), [](const auto& info) {
    return std::string(kTypeNames[info.param.typeSlot]) + kStates[info.param.state].name;
});

}  // namespace
