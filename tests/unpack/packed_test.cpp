// Packed colour types: corner values natively and byte-swapped against a
// field-by-field model, the worked examples, the transfer paths, the swap
// property over every pair, and the cases that must write nothing.
#include <gtest/gtest.h>

#include "core/error.h"
#include "unpack/packed_fixture.h"
#include "unpack/unpack.h"

#include <bit>
#include <cmath>
#include <random>
#include <string>

namespace {

// Where the fields lie, written as bit ranges in the order they feed the
// format's components (first component of the format first).
struct FieldRange {
    // Both ends are inclusive and count from bit 0, the least significant bit of the unit once it
    // is in host order.
    int hi;
    int lo;
};

// One row of the field model that expected words are computed from, independent of the routines
// under test.
struct PackedType {
    const char* name;
    int type;
    int unitBytes;
    // Either 3 or 4. With 3, the last FieldRange is zero-filled and would pass for a one-bit field
    // at bit 0, so loops must stop at this count.
    int fieldCount;
    FieldRange field[4];
};

// Test cases keep pointers to these rows, so the array must outlive the tests, which its namespace
// scope ensures. In the REV types the first component sits in the lowest bits: red of 5_6_5 is
// bits 15 to 11, but red of 5_6_5_REV is bits 4 to 0.
const PackedType kTypes[] = {
    {"UB332", PT_UNSIGNED_BYTE_3_3_2, 1, 3, {{7, 5}, {4, 2}, {1, 0}}},
    {"UB233Rev", PT_UNSIGNED_BYTE_2_3_3_REV, 1, 3, {{2, 0}, {5, 3}, {7, 6}}},
    {"US4444", PT_UNSIGNED_SHORT_4_4_4_4, 2, 4, {{15, 12}, {11, 8}, {7, 4}, {3, 0}}},
    {"US4444Rev", PT_UNSIGNED_SHORT_4_4_4_4_REV, 2, 4, {{3, 0}, {7, 4}, {11, 8}, {15, 12}}},
    {"US5551", PT_UNSIGNED_SHORT_5_5_5_1, 2, 4, {{15, 11}, {10, 6}, {5, 1}, {0, 0}}},
    {"US1555Rev", PT_UNSIGNED_SHORT_1_5_5_5_REV, 2, 4, {{4, 0}, {9, 5}, {14, 10}, {15, 15}}},
    {"US565", PT_UNSIGNED_SHORT_5_6_5, 2, 3, {{15, 11}, {10, 5}, {4, 0}}},
    {"US565Rev", PT_UNSIGNED_SHORT_5_6_5_REV, 2, 3, {{4, 0}, {10, 5}, {15, 11}}},
    {"UI8888", PT_UNSIGNED_INT_8_8_8_8, 4, 4, {{31, 24}, {23, 16}, {15, 8}, {7, 0}}},
    {"UI8888Rev", PT_UNSIGNED_INT_8_8_8_8_REV, 4, 4, {{7, 0}, {15, 8}, {23, 16}, {31, 24}}},
    {"UI1010102", PT_UNSIGNED_INT_10_10_10_2, 4, 4, {{31, 22}, {21, 12}, {11, 2}, {1, 0}}},
    {"UI2101010Rev", PT_UNSIGNED_INT_2_10_10_10_REV, 4, 4, {{9, 0}, {19, 10}, {29, 20}, {31, 30}}},
};

int widthOf(FieldRange f) { return f.hi - f.lo + 1; }
// For 0x4321 and the range 15 to 12 this gives 4. Building the mask by a shift works while fields
// are narrower than 32 bits; the widest here has 10.
uint32_t fieldOf(uint32_t pixel, FieldRange f) { return (pixel >> f.lo) & ((1u << widthOf(f)) - 1); }

// Component fed by field i: RGBA/RGB in order, BGRA swaps red and blue,
// ABGR reverses.
int componentOf(int format, int i)
{
    // The table is its own inverse, so it serves for field to component and for component to field
    // alike.
    static const int bgra[4] = {2, 1, 0, 3};
    return format == PF_BGRA ? bgra[i] : format == PF_ABGR ? 3 - i : i;
}

// The plain path's 8-bit value: bits repeated downward up to 6 bits (equal
// to rounding for 4 bits or fewer), the top 8 bits of a 10-bit field.
uint32_t plainByte(uint32_t n, int bits)
{
    const uint32_t m = (1u << bits) - 1;
    switch (bits) {
    // Repeating the top bits is close to rounding but not the same: 24 gives 192 | 6 = 198, while
    // 24 * 255 / 31 rounds to 197.
    case 5: return n << 3 | n >> 2;
    case 6: return n << 2 | n >> 4;
    case 8: return n;
    case 10: return n >> 2;
    // Reached for 1 to 4 bits; adding half of m before dividing rounds to nearest. A 3-bit 2 gives
    // (510 + 3) / 7 = 73, or 0x49.
    default: return (n * 255 + m / 2) / m;
    }
}

// round(n * 255 / m): never a tie, since m is odd and 2n * 255 is even.
uint32_t roundedByte(uint32_t n, int bits)
{
    const uint32_t m = (1u << bits) - 1;
    // Numerator and denominator are doubled so that half of the odd m stays a whole number. For a
    // 6-bit 12 this is (6120 + 63) / 126 = 49, where the plain path gives 48.
    return (2 * n * 255 + m) / (2 * m);
}

// Builds the expected word with component 0 in the lowest byte. For 4_4_4_4 pixel 0x4321 as
// PF_RGBA the fields 4, 3, 2, 1 become bytes 0x44, 0x33, 0x22, 0x11 from the bottom up, so the
// word is 0x11223344. byteOf selects the path being modelled. The base is ORed in only for
// three-field types, which have no alpha of their own.
template <class F>
uint32_t modelWord(const PackedType& t, int format, uint32_t pixel, uint32_t base, F byteOf)
{
    uint32_t word = 0;
    for (int i = 0; i < t.fieldCount; ++i)
        word |= byteOf(fieldOf(pixel, t.field[i]), widthOf(t.field[i])) << (8 * componentOf(format, i));
    return t.fieldCount == 3 ? word | base : word;
}

// The single list of accepted formats: the positive tests loop over it, and refusedCases() takes
// everything outside it, so a change here moves formats from one group to the other.
std::vector<int> formatsOf(const PackedType& t)
{
    return t.fieldCount == 3 ? std::vector<int>{PF_RGB} : std::vector<int>{PF_RGBA, PF_ABGR, PF_BGRA};
}

// Declared early because the exhaustive test needs it before its definition next to the map tests.
void loadEntryNumberMaps(UnpackContext& uc, int n);

// Narrows each pixel to its unit size before taking bytes, since reversing a 32-bit value would
// put the bytes of a 16-bit unit in the wrong place. One-byte units ignore the reversed flag.
std::vector<uint8_t> pixelBytes(const PackedType& t, const std::vector<uint32_t>& pixels, bool reversed)
{
    if (t.unitBytes == 1) {
        std::vector<uint8_t> u(pixels.begin(), pixels.end());
        return u;
    }
    if (t.unitBytes == 2) {
        std::vector<uint16_t> u(pixels.begin(), pixels.end());
        return unitBytes(u, reversed);
    }
    return unitBytes(pixels, reversed);
}

// Runs one table slot over a single row, with a sentinel word after it.
std::vector<uint32_t> runRow(UnpackContext& uc, int slot, int format, const std::vector<uint8_t>& bytes,
                             int width, uint32_t flags, uint32_t base)
{
    std::vector<uint32_t> dst(size_t(width) + 1, kSentinel);
    // With a single row the stride is never needed to find a second one, so the total byte count
    // is enough.
    const PixelDescriptor d = uc.descriptor(int32_t(bytes.size()), flags);
    // The base argument reaches the routine unchanged, and the destination row length equals the
    // width, so the sentinel directly follows the last pixel.
    unpackRGBTable[slot](uc.gc(), width, 1, bytes.data(), dst.data(), format, base, width, &d);
    return dst;
}

// ---------------------------------------------------------------------------
// Corner values: 0, all ones, and the top and the lowest bit of each field
// alone, on the plain path and on the scale path with identity scale and
// bias, natively and from a byte-swapped source.

struct CornerCase {
    // Points into kTypes and is not owned.
    const PackedType* type;
    int format;
    bool swapped;
};

std::string formatName(int f)
{
    switch (f) {
    case PF_RGB: return "RGB";
    case PF_RGBA: return "RGBA";
    case PF_ABGR: return "ABGR";
    case PF_BGRA: return "BGRA";
    }
    // Gives formats without a name here, such as PF_LUMINANCE in the swap test, a readable label
    // in failure messages.
    return "F" + std::to_string(f);
}

std::vector<CornerCase> cornerCases()
{
    std::vector<CornerCase> cases;
    for (const PackedType& t : kTypes)
        for (int f : formatsOf(t))
            for (bool swapped : {false, true})
                cases.push_back({&t, f, swapped});
    return cases;
}

class PackedCorners : public ::testing::TestWithParam<CornerCase> {
protected:
    std::vector<uint32_t> corners() const
    {
        const PackedType& t = *GetParam().type;
        // The 32-bit mask is written out because shifting 1u by 32 is undefined; for two-byte
        // units the other branch gives 0xFFFF.
        std::vector<uint32_t> px{0, t.unitBytes == 4 ? 0xFFFFFFFFu : (1u << (8 * t.unitBytes)) - 1};
        for (int i = 0; i < t.fieldCount; ++i) {
            // For a one-bit field hi equals lo, so the same pixel is pushed twice.
            px.push_back(1u << t.field[i].hi);
            px.push_back(1u << t.field[i].lo);
        }
        return px;
    }
    int slot() const { return unpackSlot(GetParam().type->type, GetParam().swapped); }
};

TEST_P(PackedCorners, PlainPathExpandsEachFieldIntoItsComponent)
{
    const auto [t, format, swapped] = GetParam();
    // Set only in the top byte, which three-field types leave empty, so it must appear unchanged
    // there. Four-field types must ignore it, as modelWord does.
    const uint32_t base = 0xA5000000;
    const auto px = corners();
    UnpackContext uc;
    const auto dst = runRow(uc, slot(), format, pixelBytes(*t, px, swapped), int(px.size()), 0, base);
    for (size_t i = 0; i < px.size(); ++i)
        EXPECT_EQ(dst[i], modelWord(*t, format, px[i], base, plainByte)) << "pixel 0x" << std::hex << px[i];
    EXPECT_EQ(dst.back(), kSentinel);
}

TEST_P(PackedCorners, IdentityScaleRoundsEveryFieldToNearest)
{
    const auto [t, format, swapped] = GetParam();
    const auto px = corners();
    UnpackContext uc;
    // The red flag alone is meant to send every component through the scale path, which is why all
    // fields are compared with the rounded value and not just red.
    const auto dst = runRow(uc, slot(), format, pixelBytes(*t, px, swapped), int(px.size()), PT_SCALE_BIAS_R, 0);
    for (size_t i = 0; i < px.size(); ++i)
        EXPECT_EQ(dst[i], modelWord(*t, format, px[i], 0, roundedByte)) << "pixel 0x" << std::hex << px[i];
}

INSTANTIATE_TEST_SUITE_P(AllTypes, PackedCorners, ::testing::ValuesIn(cornerCases()),
                         [](const auto& info) {
                             return std::string(info.param.type->name) + "_" + formatName(info.param.format) +
                                    (info.param.swapped ? "_Swapped" : "_Native");
                         });

// The plain path truncates 10-bit fields and replicates 5- and 6-bit ones;
// the scale path rounds.  They part exactly at these field values.
struct WidthCase {
    const char* name;
    int type;
    int format;
    int field;  // index in the format's order
    // Field values in ascending order, because the test collects differences while counting up and
    // compares the lists as a whole.
    std::vector<uint32_t> differing;
};

class PackedPlainVersusScale : public ::testing::TestWithParam<WidthCase> {};

TEST_P(PackedPlainVersusScale, DifferOnlyAtTheDocumentedValues)
{
    const WidthCase& c = GetParam();
    // Stays null if the type is not in kTypes, and the next use dereferences it, so every
    // WidthCase must name a type from that table.
    const PackedType* t = nullptr;
    for (const PackedType& k : kTypes)
        if (k.type == c.type)
            t = &k;
    const FieldRange f = t->field[c.field];
    const uint32_t count = 1u << widthOf(f);
    std::vector<uint32_t> px;
    // Only the field under test is nonzero. The other fields are 0 on both paths, so any
    // difference between the words comes from this field.
    for (uint32_t n = 0; n < count; ++n)
        px.push_back(n << f.lo);
    UnpackContext uc;
    const auto bytes = pixelBytes(*t, px, false);
    const auto plain = runRow(uc, unpackSlot(c.type, false), c.format, bytes, int(count), 0, 0);
    // The green flag selects the scale path for the whole pixel, so it serves whichever field is
    // tested. The scale is still 1, leaving rounding as the only difference.
    const auto scaled = runRow(uc, unpackSlot(c.type, false), c.format, bytes, int(count), PT_SCALE_BIAS_G, 0);
    std::vector<uint32_t> differing;
    for (uint32_t n = 0; n < count; ++n)
        if (plain[n] != scaled[n])
            differing.push_back(n);
    EXPECT_EQ(differing, c.differing);
}

// Computes the list because it is too long to write out. Field value 3 is in it: the plain path
// gives 3 >> 2 = 0, while 3 * 255 / 1023 is about 0.75 and rounds to 1.
std::vector<uint32_t> tenBitDiffering()
{
    std::vector<uint32_t> v;
    for (uint32_t n = 0; n < 1024; ++n)
        if (n >> 2 != roundedByte(n, 10))
            v.push_back(n);
    return v;
}

// An empty list claims that both paths agree for every value, which holds for fields of 1 to 4
// bits and for 8 bits. For 6 bits, 12 is listed because replication gives 48 and rounding 49.
INSTANTIATE_TEST_SUITE_P(
    FieldWidths, PackedPlainVersusScale,
    ::testing::Values(WidthCase{"Red5Bit", PT_UNSIGNED_SHORT_5_6_5, PF_RGB, 0, {3, 7, 24, 28}},
                      WidthCase{"Green6Bit", PT_UNSIGNED_SHORT_5_6_5, PF_RGB, 1,
                                {11, 12, 13, 14, 15, 48, 49, 50, 51, 52}},
                      WidthCase{"Red4Bit", PT_UNSIGNED_SHORT_4_4_4_4, PF_RGBA, 0, {}},
                      WidthCase{"Red3Bit", PT_UNSIGNED_BYTE_3_3_2, PF_RGB, 0, {}},
                      WidthCase{"Blue2Bit", PT_UNSIGNED_BYTE_3_3_2, PF_RGB, 2, {}},
                      WidthCase{"Alpha1Bit", PT_UNSIGNED_SHORT_5_5_5_1, PF_RGBA, 3, {}},
                      WidthCase{"Red8Bit", PT_UNSIGNED_INT_8_8_8_8, PF_RGBA, 0, {}},
                      WidthCase{"Red10Bit", PT_UNSIGNED_INT_10_10_10_2, PF_RGBA, 0, tenBitDiffering()}),
    [](const auto& info) { return std::string(info.param.name); });

// Every 16-bit pixel value through every accepted format and all four
// paths, against the field model: plain and map-only (with maps that give
// back their index) expand, the 8-bit scale path rounds n * 255 / m, and the
// 16-bit scale path picks the entry nearest round(n * 65535 / m) * 255 / 65535.

uint32_t roundedWord16Entry(uint32_t n, int bits)
{
    const uint32_t m = (1u << bits) - 1;
    // First of two roundings: a 5-bit 3 becomes 6342 of 65535, and the next line turns that into
    // entry 25. Both steps double their terms to round to nearest in integers.
    const uint64_t v16 = (2 * uint64_t(n) * 65535 + m) / (2 * m);
    return uint32_t((2 * v16 * 255 + 65535) / (2 * 65535));
}

struct ExhaustiveCase {
    const PackedType* type;
    uint32_t flags;
};

class PackedExhaustive16 : public ::testing::TestWithParam<ExhaustiveCase> {};

TEST_P(PackedExhaustive16, EveryPixelValueMatchesTheModel)
{
    const auto [t, flags] = GetParam();
    // All 65536 pixel values go through one call as a single row, so a pixel's value is also its
    // index in dst.
    std::vector<uint32_t> px(65536);
    for (uint32_t v = 0; v < 65536; ++v)
        px[v] = v;
    const auto bytes = pixelBytes(*t, px, false);
    const bool scaled = flags & PT_SCALE_BIAS_R;
    const bool mapped = flags & PT_MAP_COLOR;
    for (int format : formatsOf(*t)) {
        UnpackContext uc;
        // 256 entries make each map return its own index, so a mapped result can be predicted by
        // the same kind of model as an unmapped one. The maps are loaded for the unmapped flags
        // too, where they must have no effect.
        loadEntryNumberMaps(uc, 256);
        const auto dst = runRow(uc, unpackSlot(t->type, false), format, bytes, 65536, flags, 0xFF000000);
        uint32_t mismatches = 0;
        for (uint32_t v = 0; v < 65536; ++v) {
            // The map flag does not matter without scaling, because looking up a plain byte in
            // these maps gives the same byte. With scaling it selects the 16-bit intermediate,
            // which has its own model.
            const uint32_t want = !scaled ? modelWord(*t, format, v, 0xFF000000, plainByte)
                                  : mapped ? modelWord(*t, format, v, 0xFF000000, roundedWord16Entry)
                                           : modelWord(*t, format, v, 0xFF000000, roundedByte);
            // The counter rises only for wrong pixels, and its old value limits the detailed
            // messages to four per format. The total is still checked after the loop.
            if (dst[v] != want && mismatches++ < 4)
                ADD_FAILURE() << formatName(format) << " pixel 0x" << std::hex << v << ": 0x" << dst[v]
                              << " instead of 0x" << want;
        }
        EXPECT_EQ(mismatches, 0u) << formatName(format);
        EXPECT_EQ(dst.back(), kSentinel);
    }
}

std::vector<ExhaustiveCase> exhaustiveCases()
{
    std::vector<ExhaustiveCase> cases;
    // Two-byte types only: their whole value range fits in one run, while one- and four-byte types
    // are covered by the corner cases.
    for (const PackedType& t : kTypes)
        if (t.unitBytes == 2)
            for (uint32_t flags : {0u, PT_MAP_COLOR, PT_SCALE_BIAS_R, PT_SCALE_BIAS_R | PT_MAP_COLOR})
                cases.push_back({&t, flags});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(SixteenBitTypes, PackedExhaustive16, ::testing::ValuesIn(exhaustiveCases()),
                         [](const auto& info) {
                             // The order of the tests matters: once 0 and the map flag alone are
                             // ruled out, a set map bit means scaling and mapping together, and
                             // what remains is scaling alone.
                             const uint32_t f = info.param.flags;
                             const char* path = f == 0                ? "Plain"
                                                : f == PT_MAP_COLOR ? "Map"
                                                : (f & PT_MAP_COLOR) ? "Scale16Map"
                                                                     : "Scale8";
                             return std::string(info.param.type->name) + "_" + path;
                         });

// ---------------------------------------------------------------------------
// Worked examples: one pixel through one slot, with the flags and the
// scale/bias changes the example names.

struct ScaleBiasSet {
    int index;  // 0-3 scale R, G, B, A; 4-7 bias R, G, B, A
    float value;
};

struct GoldenCase {
    const char* name;
    // Index into unpackRGBTable: twice the type for host order, plus one for swapped bytes.
    int slot;
    int format;
    std::vector<uint8_t> bytes;  // memory order
    uint32_t flags;
    // Only the entries that differ from scale 1 and bias 0 are listed; the rest keep the context's
    // identity values.
    std::vector<ScaleBiasSet> scaleBias;
    // Four-field types ignore it; for three-field types it is ORed into the word.
    uint32_t base;
    uint32_t expected;
};

class PackedGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(PackedGolden, StoresTheExpectedWord)
{
    const GoldenCase& c = GetParam();
    UnpackContext uc;
    // Written to the context first, since the descriptor built in runRow refers to the context's
    // scale and bias block.
    for (const ScaleBiasSet& s : c.scaleBias)
        uc.setScaleBias(s.index, s.value);
    const auto dst = runRow(uc, c.slot, c.format, c.bytes, 1, c.flags, c.base);
    EXPECT_EQ(dst[0], c.expected) << std::hex << dst[0];
    EXPECT_EQ(dst[1], kSentinel);
}

constexpr uint32_t kAllScale = PT_SCALE_BIAS_RGBA;
// These name the host-order slots; adding 1 gives the byte-swapped routine of the same type, as in
// S4444 + 1.
constexpr int S4444 = PT_UNSIGNED_SHORT_4_4_4_4 * 2, S4444R = PT_UNSIGNED_SHORT_4_4_4_4_REV * 2;
constexpr int S5551 = PT_UNSIGNED_SHORT_5_5_5_1 * 2, S1555R = PT_UNSIGNED_SHORT_1_5_5_5_REV * 2;
constexpr int S565 = PT_UNSIGNED_SHORT_5_6_5 * 2, S565R = PT_UNSIGNED_SHORT_5_6_5_REV * 2;
constexpr int S332 = PT_UNSIGNED_BYTE_3_3_2 * 2, S233R = PT_UNSIGNED_BYTE_2_3_3_REV * 2;
constexpr int S8888 = PT_UNSIGNED_INT_8_8_8_8 * 2, S8888R = PT_UNSIGNED_INT_8_8_8_8_REV * 2;
constexpr int S1010102 = PT_UNSIGNED_INT_10_10_10_2 * 2, S2101010R = PT_UNSIGNED_INT_2_10_10_10_REV * 2;

// Bytes C1 1F are 0x1FC1 in 5_5_5_1: red 3, green 31, blue 0, alpha 1. The plain path makes red 3
// << 3 = 0x18; with only the alpha flag set red becomes 0x19, as one flag switches every component
// to rounding. Types without an alpha field ignore that flag, so green 12 of 5_6_5 stays 0x30. In
// the swapped cases bytes FF C0 00 00 form 0xFFC00000, red 1023, and half of full scale, 127.5, is
// stored as 0x80. Results below 0 clamp to 0.
INSTANTIATE_TEST_SUITE_P(
    Examples, PackedGolden,
    ::testing::Values(
        GoldenCase{"US4444_RGBA", S4444, PF_RGBA, {0x21, 0x43}, 0, {}, 0, 0x11223344},
        GoldenCase{"US4444_BGRA", S4444, PF_BGRA, {0x21, 0x43}, 0, {}, 0, 0x11443322},
        GoldenCase{"US4444_ABGR", S4444, PF_ABGR, {0x21, 0x43}, 0, {}, 0, 0x44332211},
        GoldenCase{"US4444Rev_RGBA", S4444R, PF_RGBA, {0x21, 0x43}, 0, {}, 0, 0x44332211},
        GoldenCase{"US5551_Plain", S5551, PF_RGBA, {0xC1, 0x1F}, 0, {}, 0, 0xff00ff18},
        GoldenCase{"US5551_AlphaBitOnly", S5551, PF_RGBA, {0xC1, 0x1F}, PT_SCALE_BIAS_A, {}, 0, 0xff00ff19},
        GoldenCase{"US1555Rev_Alpha", S1555R, PF_RGBA, {0x00, 0x80}, 0, {}, 0, 0xff000000},
        GoldenCase{"US565_Red", S565, PF_RGB, {0x00, 0xF8}, 0, {}, 0xff000000, 0xff0000ff},
        GoldenCase{"US565_Green", S565, PF_RGB, {0xE0, 0x07}, 0, {}, 0, 0x0000ff00},
        GoldenCase{"US565Rev_Red", S565R, PF_RGB, {0x1F, 0x00}, 0, {}, 0xff000000, 0xff0000ff},
        GoldenCase{"US565_Green12", S565, PF_RGB, {0x80, 0x01}, 0, {}, 0, 0x00003000},
        GoldenCase{"US565_Green12Scaled", S565, PF_RGB, {0x80, 0x01}, PT_SCALE_BIAS_G, {}, 0, 0x00003100},
        GoldenCase{"US565_AlphaBitKeepsPlainPath", S565, PF_RGB, {0x80, 0x01}, PT_SCALE_BIAS_A, {{3, 0.0f}}, 0,
                   0x00003000},
        GoldenCase{"US565_BaseOredWhole", S565, PF_RGB, {0x00, 0x00}, 0, {}, 0x12345678, 0x12345678},
        GoldenCase{"UB332_White", S332, PF_RGB, {0xFF}, 0, {}, 0xff000000, 0xffffffff},
        GoldenCase{"UB332_Fields221", S332, PF_RGB, {0x49}, 0, {}, 0xff000000, 0xff554949},
        GoldenCase{"UB233Rev_Blue", S233R, PF_RGB, {0xC0}, 0, {}, 0, 0x00ff0000},
        GoldenCase{"UB332_AlphaBitKeepsPlainPath", S332, PF_RGB, {0x49}, PT_SCALE_BIAS_A, {{3, 0.0f}}, 0xff000000,
                   0xff554949},
        // red 1023, green 512, blue 3, alpha 2
        GoldenCase{"UI1010102_Plain", S1010102, PF_RGBA, {0x0E, 0x00, 0xE0, 0xFF}, 0, {}, 0, 0xAA0080FF},
        GoldenCase{"UI1010102_IdentityScale", S1010102, PF_RGBA, {0x0E, 0x00, 0xE0, 0xFF}, kAllScale, {}, 0,
                   0xAA0180FF},
        GoldenCase{"UI1010102_AbgrTwoBitRed", S1010102, PF_ABGR, {0x03, 0, 0, 0}, 0, {}, 0, 0x000000FF},
        GoldenCase{"UI8888Rev_RgbaCopies", S8888R, PF_RGBA, {0x12, 0x34, 0x56, 0x78}, 0, {}, 0, 0x78563412},
        GoldenCase{"UI8888_AbgrCopies", S8888, PF_ABGR, {0x12, 0x34, 0x56, 0x78}, 0, {}, 0, 0x78563412},
        GoldenCase{"UI8888_RgbaReverses", S8888, PF_RGBA, {0x12, 0x34, 0x56, 0x78}, 0, {}, 0, 0x12345678},
        GoldenCase{"UI8888_BgraRotates", S8888, PF_BGRA, {0x12, 0x34, 0x56, 0x78}, 0, {}, 0, 0x12785634},
        GoldenCase{"UI8888Rev_BgraExchanges", S8888R, PF_BGRA, {0x12, 0x34, 0x56, 0x78}, 0, {}, 0, 0x78123456},
        GoldenCase{"SwapUS4444_RGBA", S4444 + 1, PF_RGBA, {0x43, 0x21}, 0, {}, 0, 0x11223344},
        GoldenCase{"SwapUS565_Red", S565 + 1, PF_RGB, {0xF8, 0x00}, 0, {}, 0xff000000, 0xff0000ff},
        GoldenCase{"SwapUS1555Rev_Alpha", S1555R + 1, PF_RGBA, {0x80, 0x00}, 0, {}, 0, 0xff000000},
        GoldenCase{"SwapUI1010102_RGBA", S1010102 + 1, PF_RGBA, {0x12, 0x34, 0x56, 0x78}, 0, {}, 0, 0x0067D112},
        GoldenCase{"SwapUI1010102_ABGR", S1010102 + 1, PF_ABGR, {0x12, 0x34, 0x56, 0x78}, 0, {}, 0, 0x12D16700},
        GoldenCase{"SwapUI1010102_BGRA", S1010102 + 1, PF_BGRA, {0x12, 0x34, 0x56, 0x78}, 0, {}, 0, 0x0012D167},
        GoldenCase{"SwapUI1010102_TwoBitAlpha", S1010102 + 1, PF_RGBA, {0x80, 0, 0, 0x01}, 0, {}, 0, 0x55000080},
        GoldenCase{"SwapUI2101010Rev_RGBA", S2101010R + 1, PF_RGBA, {0x12, 0x34, 0x56, 0x78}, 0, {}, 0, 0x0048459E},
        GoldenCase{"SwapUI8888_RGBA", S8888 + 1, PF_RGBA, {0x12, 0x34, 0x56, 0x78}, 0, {}, 0, 0x78563412},
        GoldenCase{"SwapUI8888_ABGR", S8888 + 1, PF_ABGR, {0x12, 0x34, 0x56, 0x78}, 0, {}, 0, 0x12345678},
        GoldenCase{"SwapUI8888_BGRA", S8888 + 1, PF_BGRA, {0x12, 0x34, 0x56, 0x78}, 0, {}, 0, 0x78123456},
        GoldenCase{"SwapUI8888Rev_RGBA", S8888R + 1, PF_RGBA, {0x12, 0x34, 0x56, 0x78}, 0, {}, 0, 0x12345678},
        GoldenCase{"SwapUI1010102_OneScaleRoundsAll", S1010102 + 1, PF_RGBA, {0x00, 0x00, 0x00, 0x0C},
                   PT_SCALE_BIAS_B, {}, 0, 0x00010000},
        GoldenCase{"SwapUI1010102_HalfScale1023", S1010102 + 1, PF_RGBA, {0xFF, 0xC0, 0, 0}, PT_SCALE_BIAS_R,
                   {{0, 0.5f}}, 0, 0x00000080},
        GoldenCase{"SwapUI1010102_HalfScaleTwoBitOne", S1010102 + 1, PF_RGBA, {0, 0, 0, 0x01}, PT_SCALE_BIAS_A,
                   {{3, 0.5f}}, 0, 0x2A000000},
        GoldenCase{"SwapUI1010102_HalfBias", S1010102 + 1, PF_RGBA, {0, 0, 0, 0}, PT_SCALE_BIAS_R, {{4, 0.5f}}, 0,
                   0x00000080},
        GoldenCase{"SwapUI1010102_NegativeBias", S1010102 + 1, PF_RGBA, {0xFF, 0xC0, 0, 0}, PT_SCALE_BIAS_R,
                   {{4, -1.0f}}, 0, 0x00000000},
        GoldenCase{"US4444_NegativeAlphaBias", S4444, PF_RGBA, {0xFF, 0xFF}, PT_SCALE_BIAS_A, {{7, -1.0f}}, 0,
                   0x00FFFFFF},
        GoldenCase{"UI8888_BiasOneScaleZero", S8888, PF_RGBA, {0, 0, 0, 0}, PT_SCALE_BIAS_R, {{0, 0.0f}, {4, 1.0f}},
                   0, 0x000000FF}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Colour maps.  A map of n entries whose entry i is i / 255 gives a byte
// table whose entry i is i, so a stored byte names the entry that was read.

void loadEntryNumberMaps(UnpackContext& uc, int n)
{
    for (int c = 0; c < 4; ++c) {
        std::vector<float> m(static_cast<size_t>(n), 0.0f);
        // Sizes over 256 are allowed and put values above 1.0 in the top entries; entry 299 holds
        // about 1.17.
        for (int i = 0; i < n; ++i)
            m[size_t(i)] = float(i) / 255.0f;
        // Each load replaces the whole map and sets that component's stale bit, so the next mapped
        // call has to build its table anew.
        uc.loadColorMap(c, m);
    }
}

struct MapCase {
    const char* name;
    int slot;
    int format;
    std::vector<uint8_t> bytes;
    uint32_t flags;  // PT_MAP_COLOR is added
    std::vector<ScaleBiasSet> scaleBias;
    // Number of entries in each of the four maps. The largest index that can be stored is
    // therefore mapSize - 1.
    int mapSize;
    uint32_t expected;
};

class PackedMaps : public ::testing::TestWithParam<MapCase> {};

TEST_P(PackedMaps, ReadsTheExpectedEntries)
{
    const MapCase& c = GetParam();
    UnpackContext uc;
    // The maps have to be in place before the row runs, because their tables are built during that
    // call.
    loadEntryNumberMaps(uc, c.mapSize);
    for (const ScaleBiasSet& s : c.scaleBias)
        uc.setScaleBias(s.index, s.value);
    const auto dst = runRow(uc, c.slot, c.format, c.bytes, 1, c.flags | PT_MAP_COLOR, 0);
    EXPECT_EQ(dst[0], c.expected) << std::hex << dst[0];
    // The alpha bit is masked out because three-field types do not build that table and leave the
    // bit set. The red, green and blue bits must be clear after the call.
    EXPECT_EQ(uc.pixel().pixelDirty & kDirtyColorMaps & ~kDirtyMapA, 0u);
}

// A component picks entry round(c / 255 * (n - 1)). With 16 entries 0x80 gives 128 * 15 / 255 =
// 7.5 and a little more, so entry 8; with three entries 85 gives 0.67, so entry 1, and 255 gives
// entry 2. In the scaled cases results outside 0 to 1 stay within the map: a bias of 1 on a zero
// scale reads the last entry, 16 of a 17-entry map, and a bias of -2 reads entry 0.
INSTANTIATE_TEST_SUITE_P(
    Examples, PackedMaps,
    ::testing::Values(
        MapCase{"Identity256EqualsPlain", S4444, PF_RGBA, {0x21, 0x43}, 0, {}, 256, 0x11223344},
        MapCase{"Sixteen8888Red80", S8888 + 1, PF_RGBA, {0x80, 0, 0, 0}, 0, {}, 16, 0x00000008},
        MapCase{"ThreeEntries255And85", S4444, PF_RGBA, {0x50, 0xF0}, 0, {}, 3, 0x00010002},
        MapCase{"OneEntryAllZero", S8888, PF_RGBA, {0xFF, 0xFF, 0xFF, 0xFF}, 0, {}, 1, 0x00000000},
        MapCase{"Scaled16TenBit512", S1010102 + 1, PF_RGBA, {0x80, 0x00, 0x00, 0x00}, kAllScale, {}, 256,
                0x00000080},
        MapCase{"Scaled16HalfBias", S8888, PF_RGBA, {0, 0, 0, 0}, PT_SCALE_BIAS_A, {{7, 0.5f}}, 256, 0x80000000},
        MapCase{"Scaled16AboveTopReadsLast", S8888, PF_RGBA, {0, 0, 0, 200}, PT_SCALE_BIAS_R, {{0, 2.0f}}, 256,
                0x000000FF},
        MapCase{"Scaled16BiasOneReadsLast", S565, PF_RGB, {0, 0}, PT_SCALE_BIAS_B, {{2, 0.0f}, {6, 1.0f}}, 17,
                0x00100000},
        MapCase{"Scaled16NegativeReadsFirst", S565, PF_RGB, {0xFF, 0xFF}, PT_SCALE_BIAS_B, {{6, -2.0f}}, 17,
                0x00001010}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PackedMapsFreshContext, InitialOneEntryMapsGiveZeroAndBuildTheTables)
{
    UnpackContext uc;  // no glPixelMap, no table built
    const auto dst = runRow(uc, S4444, PF_RGBA, {0xFF, 0xFF}, 1, PT_MAP_COLOR, 0);
    EXPECT_EQ(dst[0], 0u);
    // No stale bit was set by a load, so the tables must have been built because they did not
    // exist yet. A size of 1 for all four, alpha included, follows from the four-field type.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(uc.gc()->pixelMaps.pixelMapRgbaLookupSizes[c], 1) << c;
}

TEST(PackedMapsValidation, ThreeFieldTypesLeaveTheAlphaTableAlone)
{
    UnpackContext uc;
    loadEntryNumberMaps(uc, 4);
    runRow(uc, S565, PF_RGB, {0, 0}, 1, PT_MAP_COLOR, 0);
    // Loading set all four bits. A 5_6_5 pixel reads three tables, so only the alpha bit may
    // remain.
    EXPECT_EQ(uc.pixel().pixelDirty, uint32_t(kDirtyMapA));
    // Changes the alpha map between the calls, then checks the swapped routine for the same rule.
    uc.loadColorMap(3, {0.0f, 1.0f});
    runRow(uc, S565 + 1, PF_RGB, {0, 0}, 1, PT_MAP_COLOR, 0);
    EXPECT_EQ(uc.pixel().pixelDirty, uint32_t(kDirtyMapA));
}

TEST(PackedMapsValidation, EmptyRectangleStillValidatesAndWritesNothing)
{
    // Covers zero and a negative width; the height of 3 is valid, so the width alone makes the
    // rectangle empty.
    for (int width : {0, -2}) {
        UnpackContext uc;
        loadEntryNumberMaps(uc, 8);
        std::vector<uint32_t> dst(4, kSentinel);
        const uint8_t src[8] = {};
        const PixelDescriptor d = uc.descriptor(8, PT_MAP_COLOR);
        unpackRGBTable[S4444](uc.gc(), width, 3, src, dst.data(), PF_RGBA, 0, 1, &d);
        // All four bits must be clear although no pixel is converted, so the tables have to be
        // brought up to date before the size check ends the call.
        EXPECT_EQ(uc.pixel().pixelDirty, 0u) << width;
        EXPECT_EQ(dst, std::vector<uint32_t>(4, kSentinel)) << width;
    }
}

TEST(PackedMapsValidation, FailedTableAllocationMapsToZeroAndReports)
{
    UnpackContext uc;
    loadEntryNumberMaps(uc, 64);
    // Makes every allocation that consults the hook fail. It is installed after the maps are
    // loaded, so that setup is not affected, and must be reset to nullptr straight after the call
    // because it is global and would carry over into later tests.
    kxAllocFailHook = [](uint32_t) { return true; };
    const auto dst = runRow(uc, S8888, PF_RGBA, {0x40, 0x30, 0x20, 0x10}, 1, PT_MAP_COLOR, 0);
    kxAllocFailHook = nullptr;
    // Without a table the components read as 0 instead of passing through unmapped; the source
    // bytes are all nonzero, so a pass-through would show.
    EXPECT_EQ(dst[0], 0u);
    EXPECT_EQ(uc.gc()->bind.error, GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(uc.pixel().pixelDirty, 0xFu);  // retried on the next call
}

// ---------------------------------------------------------------------------
// Formats a packed type does not take: nothing written, nothing validated.

struct RefusedCase {
    int type;
    int format;
};

class PackedRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PackedRefused, WritesAndValidatesNothing)
{
    const auto [type, format] = GetParam();
    // Both slots of the type are tried, each with a new context, so stale bits left by one run
    // cannot hide a change made by the other.
    for (bool swapped : {false, true}) {
        UnpackContext uc;
        loadEntryNumberMaps(uc, 8);
        std::vector<uint32_t> dst(4, kSentinel);
        const uint8_t src[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        // Asks for mapping and scaling together, so a routine that checks the format too late
        // would have tables to build and would clear stale bits.
        const PixelDescriptor d = uc.descriptor(16, PT_MAP_COLOR | kAllScale);
        // The base of all ones differs from the sentinel, so even storing the bare base would be
        // noticed.
        unpackRGBTable[unpackSlot(type, swapped)](uc.gc(), 2, 2, src, dst.data(), format, 0xFFFFFFFF, 2, &d);
        EXPECT_EQ(dst, std::vector<uint32_t>(4, kSentinel));
        // All four stale bits set by the load must survive, which means the format is rejected
        // before the maps are looked at.
        EXPECT_EQ(uc.pixel().pixelDirty, 0xFu);
    }
}

std::vector<RefusedCase> refusedCases()
{
    std::vector<RefusedCase> cases;
    for (const PackedType& t : kTypes)
        for (int f = -1; f <= PF_COUNT; ++f) {
            const auto ok = formatsOf(t);
            if (std::find(ok.begin(), ok.end(), f) == ok.end())
                cases.push_back({t.type, f});
        }
    return cases;
}

// The format is printed plus one because -1 would put a minus sign in the name, which gtest does
// not allow.
INSTANTIATE_TEST_SUITE_P(AllTypes, PackedRefused, ::testing::ValuesIn(refusedCases()), [](const auto& info) {
    return "Type" + std::to_string(info.param.type) + "_Format" + std::to_string(info.param.format + 1);
});

// ---------------------------------------------------------------------------
// A NaN scale or bias gives that component 0 and never reaches the bytes of
// its neighbours.

struct NanCase {
    const char* name;
    int slot;
    int format;
    std::vector<uint8_t> bytes;
    uint32_t flags;
    int index;  // scale/bias entry set to NaN
    uint32_t base;
    uint32_t expected;
};

class PackedNan : public ::testing::TestWithParam<NanCase> {};

TEST_P(PackedNan, ComponentBecomesZeroAndStaysInItsByte)
{
    const NanCase& c = GetParam();
    UnpackContext uc;
    // Entry i returns i, so a mapped neighbour at full value still reads 255. The cases without
    // the map flag do not use the maps.
    loadEntryNumberMaps(uc, 256);
    // A quiet NaN whose low 16 bits are all ones. If its raw bits were packed into the word, they
    // would spread over the neighbouring bytes instead of looking like a clean 0.
    uc.setScaleBias(c.index, std::bit_cast<float>(0x7FC0FFFFu));
    const auto dst = runRow(uc, c.slot, c.format, c.bytes, 1, c.flags, c.base);
    EXPECT_EQ(dst[0], c.expected) << std::hex << dst[0];
}

// All source fields are at full value, so each other component must stay 0xFF and only the NaN one
// drops to 0. The last case puts 0x7F in the base next to the blue byte, where a stray bit from
// blue would alter it.
INSTANTIATE_TEST_SUITE_P(
    Scales, PackedNan,
    ::testing::Values(
        NanCase{"Scale8RedOf4444", S4444, PF_RGBA, {0xFF, 0xFF}, PT_SCALE_BIAS_R, 0, 0, 0xFFFFFF00},
        NanCase{"Scale8GreenBiasOf8888", S8888, PF_RGBA, {0xFF, 0xFF, 0xFF, 0xFF}, PT_SCALE_BIAS_G, 5, 0,
                0xFFFF00FF},
        NanCase{"Scale16MapBlueOf565", S565 + 1, PF_RGB, {0xFF, 0xFF}, PT_SCALE_BIAS_B | PT_MAP_COLOR, 2, 0xFF000000,
                0xFF00FFFF},
        NanCase{"Scale8BlueOf565NextToBaseAlpha", S565, PF_RGB, {0xFF, 0xFF}, PT_SCALE_BIAS_B, 2, 0x7F000000,
                0x7F00FFFF}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The byte-swapped routines are the native ones on exchanged bytes: every
// pair, format (accepted or not) and path, random pixels, several rows with
// padding, an unaligned source and a destination wider than the image.

struct SwapPairCase {
    const PackedType* type;
    uint32_t flags;
};

class PackedSwapProperty : public ::testing::TestWithParam<SwapPairCase> {};

TEST_P(PackedSwapProperty, SwappedEqualsNativeOnExchangedBytes)
{
    const auto [t, flags] = GetParam();
    // The seed comes from type and flags, so each case has its own data and a failure can be
    // repeated.
    std::mt19937 rng(uint32_t(t->type * 131 + flags));
    const int width = 7, height = 3, destRow = 9;
    // Three bytes of padding make the stride odd for two- and four-byte units, so the alignment
    // changes from row to row.
    const int rowStride = width * t->unitBytes + 3;
    for (int format : {PF_RGB, PF_RGBA, PF_ABGR, PF_BGRA, PF_LUMINANCE}) {
        // The extra byte lets the image start at offset 1, which makes even the first pixel
        // unaligned.
        std::vector<uint8_t> source(size_t(rowStride * height) + 1);
        for (auto& b : source)
            b = uint8_t(rng());
        // Exchange the bytes of every unit of every row, leaving the padding.
        std::vector<uint8_t> exchanged = source;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Uses the same offset of 1 as the calls below; without it the reversal would
                // straddle two pixels.
                uint8_t* u = exchanged.data() + 1 + y * rowStride + x * t->unitBytes;
                std::reverse(u, u + t->unitBytes);
            }
        // The ranges reach below 0 and above 1 after scaling, so clamping at both ends is
        // compared. They are drawn once per format, before the two runs, so that both runs share
        // them.
        std::uniform_real_distribution<float> scale(-1.5f, 3.0f), bias(-0.6f, 0.6f);
        float scales[4], biases[4];
        for (int i = 0; i < 4; ++i) {
            scales[i] = scale(rng);
            biases[i] = bias(rng);
        }
        // Gives 1 to 300 entries, which includes the one-entry map and sizes above 256.
        const int mapSize = 1 + int(rng() % 300);
        std::vector<uint32_t> out[2];
        uint32_t dirty[2];
        for (int swapped = 0; swapped < 2; ++swapped) {
            UnpackContext uc;
            std::copy(scales, scales + 4, uc.pixel().colorScale);
            std::copy(biases, biases + 4, uc.pixel().colorBias);
            loadEntryNumberMaps(uc, mapSize);
            // The whole destination is compared later, so the two words after each row of 7 in a
            // row length of 9 are checked as well.
            out[swapped].assign(size_t(destRow * height), kSentinel);
            const PixelDescriptor d = uc.descriptor(rowStride, flags);
            // Run 1 reads the original bytes through the swapping slot and run 0 the exchanged
            // bytes through the native slot, so both see the same pixel values.
            const std::vector<uint8_t>& src = swapped ? source : exchanged;
            unpackRGBTable[unpackSlot(t->type, swapped)](uc.gc(), width, height, src.data() + 1,
                                                         out[swapped].data(), format, 0x80000000, destRow, &d);
            dirty[swapped] = uc.pixel().pixelDirty;
        }
        EXPECT_EQ(out[1], out[0]) << formatName(format);
        // The two routines must also agree on which tables they built, and for formats the type
        // refuses, on leaving all of them stale.
        EXPECT_EQ(dirty[1], dirty[0]) << formatName(format);
    }
}

std::vector<SwapPairCase> swapPairCases()
{
    std::vector<SwapPairCase> cases;
    for (const PackedType& t : kTypes)
        if (t.unitBytes > 1)
            for (uint32_t flags : {0u, PT_MAP_COLOR, PT_SCALE_BIAS_G, PT_SCALE_BIAS_A | PT_MAP_COLOR})
                cases.push_back({&t, flags});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllPairs, PackedSwapProperty, ::testing::ValuesIn(swapPairCases()), [](const auto& info) {
    const uint32_t f = info.param.flags;
    const char* path = f == 0 ? "Plain" : f == PT_MAP_COLOR ? "Map" : (f & PT_MAP_COLOR) ? "Scale16Map" : "Scale8";
    return std::string(info.param.type->name) + "_" + path;
});

// ---------------------------------------------------------------------------
// Row walk: row stride, destination row length, untouched words between rows.

TEST(PackedRows, StrideAndDestinationRowLengthAreHonoured)
{
    UnpackContext uc;
    // Two rows of two 4_4_4_4 pixels, 6 bytes apart (2 bytes of padding).
    const uint8_t src[12] = {0x21, 0x43, 0xF0, 0x0F, 0xAA, 0xAA, 0x00, 0xF0, 0xFF, 0xFF, 0x55, 0x55};
    // Two rows at a destination row length of 4, with two pixels each, leave two untouched words
    // at the end of each row.
    std::vector<uint32_t> dst(8, kSentinel);
    // The stride is 6, although the two pixels take 4 bytes. Reading rows without the padding
    // would start the second row at 0xAAAA instead of 0xF000, which is red 15 and gives
    // 0x000000FF.
    const PixelDescriptor d = uc.descriptor(6, 0);
    unpackRGBTable[S4444](uc.gc(), 2, 2, src, dst.data(), PF_RGBA, 0, 4, &d);
    EXPECT_EQ(dst, (std::vector<uint32_t>{0x11223344, 0x00FFFF00, kSentinel, kSentinel, 0x000000FF, 0xFFFFFFFF,
                                          kSentinel, kSentinel}));
}

// ---------------------------------------------------------------------------
// Table: every packed slot holds its routine; one-byte types twice.

struct SlotCase {
    int slot;
    UnpackPixProc routine;
};

TEST(PackedTable, EverySlotHoldsItsRoutine)
{
    // The slot numbers are written as literals instead of being computed from the type constants,
    // so a renumbered type is noticed too. Even slots are host order and odd ones swapped.
    const SlotCase slots[] = {
        {14, UnpackPixRGBUB332},          {15, UnpackPixRGBUB332},
        {16, UnpackPixRGBUS4444},         {17, UnpackPixRGBSwapUS4444},
        {18, UnpackPixRGBUS5551},         {19, UnpackPixRGBSwapUS5551},
        {20, UnpackPixRGBUI8888},         {21, UnpackPixRGBSwapUI8888},
        {22, UnpackPixRGBUI1010102},      {23, UnpackPixRGBSwapUI1010102},
        {24, UnpackPixRGBUB233Rev},       {25, UnpackPixRGBUB233Rev},
        {26, UnpackPixRGBUS565},          {27, UnpackPixRGBSwapUS565},
        {28, UnpackPixRGBUS565Rev},       {29, UnpackPixRGBSwapUS565Rev},
        {30, UnpackPixRGBUS4444Rev},      {31, UnpackPixRGBSwapUS4444Rev},
        {32, UnpackPixRGBUS1555Rev},      {33, UnpackPixRGBSwapUS1555Rev},
        {34, UnpackPixRGBUI8888Rev},      {35, UnpackPixRGBSwapUI8888Rev},
        {36, UnpackPixRGBUI2101010Rev},   {37, UnpackPixRGBSwapUI2101010Rev},
    };
    for (const SlotCase& s : slots)
        EXPECT_EQ(unpackRGBTable[s.slot], s.routine) << "slot " << s.slot;
}

}  // namespace
