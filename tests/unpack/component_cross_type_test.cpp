// One colour written in every component type gives one byte: every 8-bit
// value v, encoded as the value each type uses for v / 255, comes out as v
// through the plain conversion and through a 256-entry identity map, natively
// and byte-swapped.  And the chroma means of the 4:2:2 expansion per type.
#include "unpack/unpack_fixture.h"

#include "unpack/component_traits.h"

using namespace unpacktest;

namespace {

struct Encoding {
    const char* name;
    int type;
    bool (*represents)(int v);  // whether the type has an exact code for v / 255
    void (*encode)(std::vector<uint8_t>& out, int v, bool swap);
};

const Encoding kEncodings[] = {
    {"UByte", PT_UNSIGNED_BYTE, [](int) { return true; },
     [](std::vector<uint8_t>& o, int v, bool s) { put(o, uint8_t(v), s); }},
    // (2c + 1) / 255: the odd values only.
    {"Byte", PT_BYTE, [](int v) { return v % 2 == 1; },
     [](std::vector<uint8_t>& o, int v, bool s) { put(o, int8_t((v - 1) / 2), s); }},
    {"UShort", PT_UNSIGNED_SHORT, [](int) { return true; },
     [](std::vector<uint8_t>& o, int v, bool s) { put(o, uint16_t(v * 257), s); }},
    {"Short", PT_SHORT, [](int) { return true; },
     [](std::vector<uint8_t>& o, int v, bool s) { put(o, int16_t((v * 257) >> 1), s); }},
    {"UInt", PT_UNSIGNED_INT, [](int) { return true; },
     [](std::vector<uint8_t>& o, int v, bool s) { put(o, uint32_t(v) * 0x01010101u, s); }},
    {"Int", PT_INT, [](int) { return true; },
     [](std::vector<uint8_t>& o, int v, bool s) { put(o, int32_t((uint32_t(v) * 0x01010101u) >> 1), s); }},
    {"Float", PT_FLOAT, [](int) { return true; },
     [](std::vector<uint8_t>& o, int v, bool s) { put(o, float(v) / 255.0f, s); }},
};

struct Param {
    int encoding;
    bool swap;
    bool maps;
};

class CrossType : public ::testing::TestWithParam<Param> {};

TEST_P(CrossType, EveryByteValueSurvives)
{
    const Encoding& e = kEncodings[GetParam().encoding];
    const bool swap = GetParam().swap;
    const UnpackPixProc proc = unpackRGBTable[unpackSlot(e.type, swap)];
    std::vector<int> values;
    for (int v = 0; v < 256; ++v)
        if (e.represents(v))
            values.push_back(v);
    std::vector<uint8_t> src;
    for (int v : values)
        e.encode(src, v, swap);
    PixelContext px;
    if (GetParam().maps) {
        std::vector<float> ramp(256);
        for (int i = 0; i < 256; ++i)
            ramp[i] = float(i) / 255.0f;
        px.setMap(0, ramp);
        px.gc->pixel.mapColor = 1;
    }
    Output r = run(px, proc, int(values.size()), 1, src, int(src.size()), PF_RED, 0);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(r.at(int(i)), uint32_t(values[i])) << values[i];
}

std::vector<Param> allParams()
{
    std::vector<Param> v;
    for (int e = 0; e < int(std::size(kEncodings)); ++e)
        for (bool swap : {false, true})
            for (bool maps : {false, true})
                v.push_back({e, swap, maps});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Unpack, CrossType, ::testing::ValuesIn(allParams()), [](const auto& info) {
    return std::string(kEncodings[info.param.encoding].name) + (info.param.swap ? "Swapped" : "Native") +
           (info.param.maps ? "Mapped" : "Plain");
});

// The chroma the expansion gives the second pixel of a pair: signed types
// halve toward zero, 32-bit types halve each word before the sum so nothing
// overflows, and mixed signs average to the signed mean.
TEST(ChromaMean, PerTypeRules)
{
    using namespace kxunpack;
    EXPECT_EQ(ByteTraits::chromaMean(-1, 1), 0);
    EXPECT_EQ(ByteTraits::chromaMean(-1, -2), -1);
    EXPECT_EQ(ByteTraits::chromaMean(-128, -127), -127);
    EXPECT_EQ(ShortTraits::chromaMean(32767, 32765), 32766);
    EXPECT_EQ(ShortTraits::chromaMean(1, -3), -1);
    EXPECT_EQ(ShortTraits::chromaMean(-2, -4), -3);
    EXPECT_EQ(ShortTraits::chromaMean(511, 1), 256);
    EXPECT_EQ(UShortTraits::chromaMean(65535, 65533), 65534);
    EXPECT_EQ(UByteTraits::chromaMean(255, 254), 254);
    EXPECT_EQ(IntTraits::chromaMean(-2, INT32_MAX), (1 << 30) - 2);
    EXPECT_EQ(IntTraits::chromaMean(-4, -2), -3);
    EXPECT_EQ(IntTraits::chromaMean(INT32_MIN, INT32_MIN), INT32_MIN);
    EXPECT_EQ(UIntTraits::chromaMean(UINT32_MAX, UINT32_MAX), UINT32_MAX - 1);
    EXPECT_EQ(FloatTraits::chromaMean(0.25f, 0.5f), 0.375f);
    // The direct conversion averages 8-bit values; 32-bit types halve first.
    EXPECT_EQ(UByteTraits::directMean(3, 5), 4u);
    EXPECT_EQ(IntTraits::directMean(3, 5), 3u);
    EXPECT_EQ(UIntTraits::directMean(255, 255), 254u);
}

// The 16.16 factor of the fixed-point rows at scale 1: one short of 65536
// for the signed short and both 32-bit types, exact for the others.
TEST(FixedFactor, AtScaleOne)
{
    using namespace kxunpack;
    EXPECT_EQ(UByteTraits::fixedM(1.0f), 65536);
    EXPECT_EQ(ByteTraits::fixedM(1.0f), 65536);
    EXPECT_EQ(ShortTraits::fixedM(1.0f), 65535);
    EXPECT_EQ(UShortTraits::fixedM(1.0f), 65536);
    EXPECT_EQ(IntTraits::fixedM(1.0f), 65535);
    EXPECT_EQ(UIntTraits::fixedM(1.0f), 65535);
    EXPECT_EQ(FloatTraits::fixedM(1.0f), 65536);
    EXPECT_EQ(IntTraits::fixedM(0.5f), 32767);
    // Beyond the 32-bit range the factors saturate.
    EXPECT_EQ(UByteTraits::fixedM(1.0e9f), INT32_MAX);
    EXPECT_EQ(UByteTraits::fixedK(1.0f, -1.0e9f), INT32_MIN);
}

}  // namespace
