// Corner values (zero, full scale, most negative) of every component type in
// every colour format, natively and byte-swapped, with no transfer
// operation: the component lands in its own byte of the word, the absent
// ones come from the base pixel the back end computes for the format.
#include "unpack/unpack_fixture.h"

using namespace unpacktest;

namespace {

struct Corner {
    const char* name;
    int type;
    std::vector<uint8_t> (*encode)(int which, bool swap);  // which: 0 zero, 1 full, 2 most negative
    uint8_t expect[3];
};

template <class T>
std::vector<uint8_t> encodeOf(T zero, T full, T low, int which, bool swap)
{
    std::vector<uint8_t> b;
    put(b, which == 0 ? zero : which == 1 ? full : low, swap);
    return b;
}

const Corner kCorners[] = {
    {"Byte", PT_BYTE, [](int w, bool s) { return encodeOf<int8_t>(0, 127, -128, w, s); }, {1, 255, 0}},
    {"UByte", PT_UNSIGNED_BYTE, [](int w, bool s) { return encodeOf<uint8_t>(0, 255, 0, w, s); }, {0, 255, 0}},
    {"Short", PT_SHORT, [](int w, bool s) { return encodeOf<int16_t>(0, 32767, -32768, w, s); }, {0, 255, 0}},
    {"UShort", PT_UNSIGNED_SHORT, [](int w, bool s) { return encodeOf<uint16_t>(0, 65535, 0, w, s); }, {0, 255, 0}},
    {"Int", PT_INT, [](int w, bool s) { return encodeOf<int32_t>(0, INT32_MAX, INT32_MIN, w, s); }, {0, 255, 0}},
    {"UInt", PT_UNSIGNED_INT, [](int w, bool s) { return encodeOf<uint32_t>(0, UINT32_MAX, 0, w, s); }, {0, 255, 0}},
    {"Float", PT_FLOAT, [](int w, bool s) { return encodeOf<float>(0.0f, 1.0f, -1.0f, w, s); }, {0, 255, 0}},
};

// Output component fed by each source value of a format, in memory order
// (-1 ends the list); LUMINANCE feeds red, green and blue.
struct Layout {
    int format;
    int comps[4];
};
const Layout kLayouts[] = {
    {PF_RED, {0, -1}},          {PF_GREEN, {1, -1}},       {PF_BLUE, {2, -1}},     {PF_ALPHA, {3, -1}},
    {PF_RGB, {0, 1, 2, -1}},    {PF_RGBA, {0, 1, 2, 3}},   {PF_LUMINANCE, {7, -1}}, {PF_LUMINANCE_ALPHA, {7, 3, -1}},
    {PF_ABGR, {3, 2, 1, 0}},    {PF_BGR, {2, 1, 0, -1}},   {PF_BGRA, {2, 1, 0, 3}},
};
constexpr int kLuminance = 7;

struct Param {
    int corner;
    bool swap;
};

class CornerValues : public ::testing::TestWithParam<Param> {};

TEST_P(CornerValues, EveryFormatPlacesEveryCorner)
{
    const Corner& c = kCorners[GetParam().corner];
    const bool swap = GetParam().swap;
    const UnpackPixProc proc = unpackRGBTable[unpackSlot(c.type, swap)];
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.format);
        int n = 0;
        while (n < 4 && l.comps[n] >= 0)
            ++n;
        // Pixel p takes corner (p + i) % 3 in its source value i.
        const int width = 3;
        std::vector<uint8_t> src;
        std::vector<uint32_t> expect(width);
        PixelContext px;
        PixelDescriptor d = px.descriptor(0);
        const uint32_t base = ZarnValidateBasePixel(px.gc, l.format, &d);
        for (int p = 0; p < width; ++p) {
            uint32_t word = base;
            for (int i = 0; i < n; ++i) {
                int which = (p + i) % 3;
                std::vector<uint8_t> v = c.encode(which, swap);
                src.insert(src.end(), v.begin(), v.end());
                uint32_t byte = c.expect[which];
                if (l.comps[i] == kLuminance)
                    word |= byte | byte << 8 | byte << 16;
                else
                    word |= byte << (8 * l.comps[i]);
            }
            expect[p] = word;
        }
        Output r = run(px, proc, width, 1, src, int(src.size()), l.format, base);
        for (int p = 0; p < width; ++p)
            EXPECT_EQ(r.at(p), expect[p]) << "pixel " << p;
        EXPECT_EQ(r.at(0, 1), kSentinel);
    }
}

// Formats 14 and 15 without a colour matrix: Y, Cb and Cr become red, green
// and blue, alpha from the base pixel; an odd width still writes every pixel.
TEST_P(CornerValues, RawLumaChromaPlacesEveryCorner)
{
    const Corner& c = kCorners[GetParam().corner];
    const bool swap = GetParam().swap;
    const UnpackPixProc proc = unpackRGBTable[unpackSlot(c.type, swap)];
    // Y0 full, Cb zero, Y1 most negative, Cr full; then a half pair of Y
    // full and Cb zero, in each format's memory order.
    struct Order {
        int format;
        int pair[4];
        int half[2];
    };
    const Order orders[] = {
        {PF_422, {0, 1, 1, 2}, {0, 1}},      // Cb Y0 Cr Y1
        {PF_422_REV, {1, 0, 2, 1}, {1, 0}},  // Y0 Cb Y1 Cr
    };
    for (const Order& o : orders) {
        SCOPED_TRACE(o.format);
        std::vector<uint8_t> src;
        for (int which : o.pair) {
            std::vector<uint8_t> v = c.encode(which, swap);
            src.insert(src.end(), v.begin(), v.end());
        }
        for (int which : o.half) {
            std::vector<uint8_t> v = c.encode(which, swap);
            src.insert(src.end(), v.begin(), v.end());
        }
        PixelContext px;
        Output r = run(px, proc, 3, 1, src, int(src.size()), o.format, 0xFF000000);
        const uint8_t* e = c.expect;
        EXPECT_EQ(r.at(0), rgba(e[1], e[0], e[1], 255));
        EXPECT_EQ(r.at(1), rgba(e[2], e[0], e[1], 255));
        // The last pixel of an odd width: its own luma and Cb, the pair's Cr.
        EXPECT_EQ(r.at(2), rgba(e[1], e[0], e[1], 255));
    }
}

std::vector<Param> allParams()
{
    std::vector<Param> v;
    for (int i = 0; i < int(std::size(kCorners)); ++i)
        for (bool s : {false, true})
            v.push_back({i, s});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Unpack, CornerValues, ::testing::ValuesIn(allParams()), [](const auto& info) {
    return std::string(kCorners[info.param.corner].name) + (info.param.swap ? "Swapped" : "Native");
});

}  // namespace
