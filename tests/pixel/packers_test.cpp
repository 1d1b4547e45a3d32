// The read-back packers: the adapter's bytes to every client type, with
// the read-back transfer operations and the pack store's byte order.
#include "pixel/pixel_fixture.h"

#include "pixel/packers.h"
#include "pixel/pixel_maps.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace pixeltest;

namespace {

// Runs small hand-made images through the read-back packers and compares the bytes written with
// values worked out beforehand or by a formula. Packing owns a context whose pixel state the tests
// change between calls; pack() takes the transfer flags and scales from that state at the time of
// the call, so a setting must be in place before it. The output buffer starts as 0xEE, so a byte
// just past the packed pixels shows whether the packer stopped in time. The small readers below
// then take elements out of the returned bytes.
struct Packing : PixelFixture {
    // Blocks handed out by floats(). The context gets only raw pointers to them, so they stay
    // allocated until the destructor.
    std::vector<float*> owned;
    // The body runs before the PixelFixture base is destroyed, so gc is still valid here. free()
    // accepts null, which covers a map pointer left null.
    ~Packing()
    {
        for (float* p : owned)
            std::free(p);
        // Both maps are released with free(), so a test must fill these fields with malloc memory.
        std::free(gc->pixel.pixelMapI2I);
        std::free(gc->pixel.pixelMapS2S);
        freePixelMapLookups(gc);
    }
    // Copies the values into a block that outlives the vector. Setting a map a second time leaves
    // the earlier block valid, since blocks are released only at the end.
    float* floats(std::vector<float> v)
    {
        auto* p = static_cast<float*>(std::malloc(v.size() * sizeof(float)));
        std::memcpy(p, v.data(), v.size() * sizeof(float));
        owned.push_back(p);
        return p;
    }
    // Tables 0 to 3 are red, green, blue and alpha, each with its own size, so one component may
    // have two entries while the others have one.
    void indexMaps(std::vector<float> r, std::vector<float> g, std::vector<float> b, std::vector<float> a)
    {
        std::vector<float>* maps[4] = {&r, &g, &b, &a};
        for (int k = 0; k < 4; ++k) {
            gc->pixel.pixelMapIndexTables[k] = floats(*maps[k]);
            gc->pixel.pixelMapIndexSizes[k] = int32_t(maps[k]->size());
        }
    }
    // Packs width x height source pixels into a sentinel-filled buffer of
    // rowStride-byte rows; returns the buffer.
    std::vector<uint8_t> pack(PackPixProc packer, int format, int type, std::vector<uint8_t> source, int width,
                              int height = 1, int rowStride = 64)
    {
        PixelDescriptor d{};
        d.rowStride = rowStride;
        d.transferFlags = gc->pixel.pixelTransferFlags;
        d.scaleBias = gc->pixel.colorScale;
        // The eight spare bytes keep a check just past a full last row in bounds: one row of 64
        // gives 72 bytes.
        std::vector<uint8_t> out(size_t(rowStride) * height + 8, 0xEE);
        // The packer sees bare pointers, so the source must hold all width x height pixels and
        // rowStride must cover a packed row.
        packer(gc, width, height, format, type, &d, source.data(), out.data());
        return out;
    }
};

// Low byte first whatever the host: bytes 00 80 read as 0x8000. The shift binds tighter than the
// or.
uint16_t u16(const std::vector<uint8_t>& b, size_t i) { return uint16_t(b[i] | b[i + 1] << 8); }
// Reads in host order; memcpy allows any offset, aligned or not.
uint32_t u32(const std::vector<uint8_t>& b, size_t i)
{
    uint32_t v;
    std::memcpy(&v, b.data() + i, 4);
    return v;
}
// Reinterprets the four bytes as a float's bits; no numeric conversion takes place.
float f32(const std::vector<uint8_t>& b, size_t i) { return std::bit_cast<float>(u32(b, i)); }

TEST(PackIndex, ShiftOffsetMaskAndSwap)
{
    Packing p;
    p.gc->pixel.indexShift = 1;
    p.gc->pixel.indexOffset = 3;
    EXPECT_EQ(p.pack(PackPixelsI8, PF_COLOR_INDEX, PT_UNSIGNED_BYTE, {200}, 1)[0], 147);  // (400 + 3) & 0xFF
    // A signed type loses its sign bit too: 147 is 0x93, and the mask leaves 0x13, which is 19.
    EXPECT_EQ(p.pack(PackPixelsI8, PF_COLOR_INDEX, PT_BYTE, {200}, 1)[0], 147 & 0x7F);
    // A negative shift divides by a power of two: 3 x 2^-1 is 1.5.
    p.gc->pixel.indexShift = -1;
    p.gc->pixel.indexOffset = 0;
    EXPECT_EQ(f32(p.pack(PackPixelsI8, PF_COLOR_INDEX, PT_FLOAT, {3}, 1), 0), 1.5f);  // the fraction stays
    p.gc->pixel.indexShift = 0;
    p.store().packSwapBytes = 1;
    // 128 is 0x0080 and is stored as bytes 00 80. Masking after the swap would act on 0x8000 and
    // leave 0.
    auto s = p.pack(PackPixelsI8, PF_COLOR_INDEX, PT_SHORT, {128, 1}, 2);
    EXPECT_EQ(s[0], 0x00);  // masked to 0x7FFF first, then swapped
    EXPECT_EQ(s[1], 0x80);
    EXPECT_EQ(s[2], 0x00);
    EXPECT_EQ(s[3], 0x01);
    EXPECT_EQ(s[4], 0xEE);
}

TEST(PackIndex, IndexMapThroughTheFixedPointLookup)
{
    Packing p;
    p.gc->pixel.mapColor = 1;
    p.gc->pixel.pixelMapI2I = static_cast<float*>(std::malloc(4 * sizeof(float)));
    float values[4] = {3.7f, 9.0f, 1.25f, 0.0f};
    std::memcpy(p.gc->pixel.pixelMapI2I, values, sizeof values);
    p.gc->pixel.pixelMapI2ISize = 4;
    // The lookup has to be built from the map before use. The bit requests that, and its being
    // clear after the pack shows that the work was done.
    p.gc->pixel.pixelDirty = kDirtyIndexToIndex;
    // With eight fraction bits 3.7 becomes 947 (3.7 x 256 = 947.2), and the shift drops the
    // fraction instead of rounding to 4. An index beyond the map wraps by size - 1, which works as
    // a mask because the size is a power of two.
    auto u = p.pack(PackPixelsI8, PF_COLOR_INDEX, PT_UNSIGNED_BYTE, {0, 1, 6}, 3);
    EXPECT_EQ(u[0], 3);  // 947 >> 8
    EXPECT_EQ(u[1], 9);
    EXPECT_EQ(u[2], 1);  // 6 & 3 = 2
    EXPECT_EQ(p.gc->pixel.pixelDirty & kDirtyIndexToIndex, 0u);
    // 1.25 is exactly 320 / 256, so the fixed-point form loses nothing and the float can be
    // compared for equality.
    EXPECT_EQ(f32(p.pack(PackPixelsI8, PF_COLOR_INDEX, PT_FLOAT, {2}, 1), 0), 1.25f);
}

TEST(PackStencil, MapAndEmptyMap)
{
    Packing p;
    p.gc->pixel.mapStencil = 1;
    p.gc->pixel.pixelMapS2S = static_cast<int32_t*>(std::malloc(2 * sizeof(int32_t)));
    p.gc->pixel.pixelMapS2S[0] = 5;
    p.gc->pixel.pixelMapS2S[1] = 300;
    p.gc->pixel.pixelMapS2SSize = 2;
    // Index 4 wraps to entry 0 in a map of two; clamping to the last entry would have given 300.
    EXPECT_EQ(f32(p.pack(PackPixelsS8, PF_STENCIL_INDEX, PT_FLOAT, {4}, 1), 0), 5.0f);
    EXPECT_EQ(p.pack(PackPixelsS8, PF_STENCIL_INDEX, PT_UNSIGNED_BYTE, {1}, 1)[0], 300 & 0xFF);
    // An empty map gives 0, not the unmapped stencil value. It needs its own case, as size - 1
    // would be a mask of all ones.
    p.gc->pixel.pixelMapS2SSize = 0;
    EXPECT_EQ(p.pack(PackPixelsS8, PF_STENCIL_INDEX, PT_UNSIGNED_INT, {1}, 1)[0], 0);
    // With mapping off the map's size, still 0 here, no longer matters and 77 passes through.
    p.gc->pixel.mapStencil = 0;
    EXPECT_EQ(u32(p.pack(PackPixelsS8, PF_STENCIL_INDEX, PT_UNSIGNED_INT, {77}, 1), 0), 77u);
}

// Builds the depth source: one word per pixel with the 24-bit depth in the top three bytes, so
// 0x80000000 stands for depth 0x800000.
std::vector<uint8_t> depthWords(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> b(words.size() * 4);
    size_t i = 0;
    for (uint32_t w : words)
        std::memcpy(&b[4 * i++], &w, 4);
    return b;
}

TEST(PackDepth, ScaleBiasClampAndSwap)
{
    Packing p;
    // The factor is (2^32 - 1) / (2^24 - 1), slightly more than 256, so full depth reaches all
    // ones. For 0x800000 the excess over a plain shift is 2^23 x 255 / (2^24 - 1) = 127.50001,
    // rounded to 128, the final 0x80.
    auto full = p.pack(PackPixelsZ24, PF_DEPTH_COMPONENT, PT_UNSIGNED_INT, depthWords({0xFFFFFF00u, 0x80000000u}), 2);
    EXPECT_EQ(u32(full, 0), 0xFFFFFFFFu);
    EXPECT_EQ(u32(full, 4), 0x80000080u);  // 0x800000 / 0xFFFFFF of the full range, rounded
    EXPECT_EQ(full[8], 0xEE);
    // 0x800000 / 0xFFFFFF x 65535 is 32767.502, which rounds up.
    EXPECT_EQ(u16(p.pack(PackPixelsZ24, PF_DEPTH_COMPONENT, PT_UNSIGNED_SHORT, depthWords({0x80000000u}), 1), 0),
              32768);
    EXPECT_EQ(f32(p.pack(PackPixelsZ24, PF_DEPTH_COMPONENT, PT_FLOAT, depthWords({0xFFFFFF00u}), 1), 0), 1.0f);
    p.gc->pixel.depthScale = 2.0f;
    // Doubled, 0x900000 is 1.125 of the range and clamps, while 0x400000 becomes 0x800000 and
    // gives the same 32768 as above.
    auto scaled = p.pack(PackPixelsZ24, PF_DEPTH_COMPONENT, PT_UNSIGNED_SHORT,
                         depthWords({0x90000000u, 0x40000000u}), 2);
    EXPECT_EQ(u16(scaled, 0), 65535);  // above half the range: the maximum
    EXPECT_EQ(u16(scaled, 2), 32768);
    p.gc->pixel.depthScale = 1.0f;
    // Full depth minus 1 lands on 0, the lower end of the range.
    p.gc->pixel.depthBias = -1.0f;
    EXPECT_EQ(p.pack(PackPixelsZ24, PF_DEPTH_COMPONENT, PT_BYTE, depthWords({0xFFFFFF00u}), 1)[0], 0);
    p.gc->pixel.depthBias = 0.0f;
    p.store().packSwapBytes = 1;
    // All ones and zero look alike in either byte order, so this pair checks how many elements are
    // written; the float after it shows the bytes turning.
    auto swapped = p.pack(PackPixelsZ24, PF_DEPTH_COMPONENT, PT_UNSIGNED_INT, depthWords({0xFFFFFF00u, 0}), 2);
    EXPECT_EQ(u32(swapped, 0), 0xFFFFFFFFu);
    EXPECT_EQ(u32(swapped, 4), 0u);
    EXPECT_EQ(swapped[8], 0xEE);  // exactly width elements
    auto fswap = p.pack(PackPixelsZ24, PF_DEPTH_COMPONENT, PT_FLOAT, depthWords({0xFFFFFF00u}), 1);
    // Compared as bits, because the swapped pattern 0x0000803F is no longer the number 1.0.
    EXPECT_EQ(u32(fswap, 0), __builtin_bswap32(std::bit_cast<uint32_t>(1.0f)));
}

TEST(PackColor, ComponentConversions)
{
    Packing p;
    // The source holds just the format's own components: one byte per pixel for PF_RED, three for
    // PF_RGB.
    auto b = p.pack(PackPixelsRGB8, PF_RED, PT_BYTE, {255, 128, 0}, 3);
    EXPECT_EQ(b[0], 127);
    EXPECT_EQ(b[1], 64);  // 128/255 * 127 = 63.75
    EXPECT_EQ(b[2], 0);
    auto us = p.pack(PackPixelsRGB8, PF_RGB, PT_UNSIGNED_SHORT, {255, 0, 1}, 1);
    EXPECT_EQ(u16(us, 0), 65535);
    EXPECT_EQ(u16(us, 2), 0);
    // 65535 / 255 is exactly 257, so a byte is simply repeated: 1 becomes 0x0101.
    EXPECT_EQ(u16(us, 4), 257);
    auto ui = p.pack(PackPixelsRGB8, PF_ALPHA, PT_UNSIGNED_INT, {255}, 1);
    EXPECT_EQ(u32(ui, 0), 0xFFFFFFFFu);
    auto f = p.pack(PackPixelsRGB8, PF_BLUE, PT_FLOAT, {255, 0}, 2);
    EXPECT_EQ(f32(f, 0), 1.0f);
    EXPECT_EQ(f32(f, 4), 0.0f);
}

TEST(PackColor, FormatOrders)
{
    Packing p;
    // The read path delivers the components in the client's order; each
    // position goes through its own component's table.
    p.gc->pixel.colorScale[0] = 0.0f;  // red becomes 0 wherever it stands
    p.gc->pixel.pixelTransferFlags = PT_SCALE_BIAS_R | PT_SCALE_BIAS;
    struct Case {
        int format;
        std::vector<uint8_t> in, out;
    };
    // The zero shows where the packer takes red to be: first in RGBA and RGB, third in BGRA and
    // BGR, last in ABGR. The bytes are not reordered, so the others stay in place.
    for (const Case& c : {Case{PF_RGBA, {10, 20, 30, 40}, {0, 20, 30, 40}}, Case{PF_BGRA, {10, 20, 30, 40}, {10, 20, 0, 40}},
                          Case{PF_ABGR, {10, 20, 30, 40}, {10, 20, 30, 0}}, Case{PF_BGR, {10, 20, 30}, {10, 20, 0}},
                          Case{PF_RGB, {10, 20, 30}, {0, 20, 30}}}) {
        auto out = p.pack(PackPixelsRGB8, c.format, PT_UNSIGNED_BYTE, c.in, 1);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.out.size()), c.out) << c.format;
        EXPECT_EQ(out[c.out.size()], 0xEE);
    }
}

TEST(PackColor, ScaleBiasAndColorMap)
{
    Packing p;
    p.gc->pixel.colorScale[1] = 0.5f;
    p.gc->pixel.colorBias[1] = 0.25f;
    p.gc->pixel.pixelTransferFlags = PT_SCALE_BIAS_G | PT_SCALE_BIAS;
    // Scale comes first, then bias: 0 x 0.5 + 0.25 gives 63.75, rounded to 64, and 1 x 0.5 + 0.25
    // gives 191.25, rounded to 191.
    auto g = p.pack(PackPixelsRGB8, PF_GREEN, PT_UNSIGNED_BYTE, {0, 255}, 2);
    EXPECT_EQ(g[0], 64);   // 0.25
    EXPECT_EQ(g[1], 191);  // 0.75
    // With the map: the entry nearest the scaled value times size - 1, its
    // value clamped.
    p.gc->pixel.pixelMapRgbaTables[1] = p.floats({0.0f, 0.5f, 2.0f, -1.0f});
    p.gc->pixel.pixelMapRgbaSizes[1] = 4;
    p.gc->pixel.pixelTransferFlags |= PT_MAP_COLOR;
    auto m = p.pack(PackPixelsRGB8, PF_GREEN, PT_UNSIGNED_BYTE, {0, 255}, 2);
    EXPECT_EQ(m[0], 128);  // 0.25 * 3 -> entry 1
    EXPECT_EQ(m[1], 255);  // 0.75 * 3 -> entry 2, clamped
    // Without scale/bias the same rule on the component's own value; an
    // empty map gives 0.
    p.gc->pixel.pixelTransferFlags = PT_MAP_COLOR;
    // Four entries spread over 0 to 255 lie 85 apart, so the nearest entry changes at 42.5 and
    // 212.5; each pair of inputs straddles one of these points.
    auto n = p.pack(PackPixelsRGB8, PF_GREEN, PT_UNSIGNED_BYTE, {42, 43, 212, 213}, 4);
    EXPECT_EQ(n[0], 0);    // 42 / 255 * 3 = 0.494
    EXPECT_EQ(n[1], 128);  // 0.506
    EXPECT_EQ(n[2], 255);  // 2.494: 2.0, clamped
    EXPECT_EQ(n[3], 0);    // 2.506: -1.0, clamped
    p.gc->pixel.pixelMapRgbaSizes[1] = 0;
    EXPECT_EQ(p.pack(PackPixelsRGB8, PF_GREEN, PT_UNSIGNED_BYTE, {200}, 1)[0], 0);
}

TEST(PackColor, LuminanceClampsTheSum)
{
    Packing p;
    // Luminance is the plain sum R + G + B without weights: 350 clamps to 255, and the next source
    // gives 35.
    EXPECT_EQ(p.pack(PackPixelsRGB8, PF_LUMINANCE, PT_UNSIGNED_BYTE, {200, 100, 50}, 1)[0], 255);
    EXPECT_EQ(p.pack(PackPixelsRGB8, PF_LUMINANCE, PT_UNSIGNED_BYTE, {20, 10, 5}, 1)[0], 35);
    // Luminance with alpha still reads four source bytes per pixel and writes two elements. The
    // sum 3 is widened by 257, to 771.
    auto la = p.pack(PackPixelsRGB8, PF_LUMINANCE_ALPHA, PT_UNSIGNED_SHORT, {1, 1, 1, 255}, 1);
    EXPECT_EQ(u16(la, 0), 3 * 257);
    EXPECT_EQ(u16(la, 2), 65535);
    p.store().packSwapBytes = 1;
    // The sum is clamped to 1.0 before the bytes are swapped.
    auto f = p.pack(PackPixelsRGB8, PF_LUMINANCE, PT_FLOAT, {200, 100, 50}, 1);
    EXPECT_EQ(u32(f, 0), __builtin_bswap32(std::bit_cast<uint32_t>(1.0f)));
    auto las = p.pack(PackPixelsRGB8, PF_LUMINANCE_ALPHA, PT_UNSIGNED_SHORT, {0, 0, 1, 255}, 1);
    EXPECT_EQ(u16(las, 0), __builtin_bswap16(257));
    EXPECT_EQ(u16(las, 2), 0xFFFF);
}

// One pixel and the whole element expected for it, written as a number before any byte swap.
struct PackedCase {
    const char* name;
    int format, type;
    std::vector<uint8_t> in;
    uint32_t element;
};

class PackColorPacked : public ::testing::TestWithParam<PackedCase> {};

// Checks where each field lands: the first component sits in the highest bits, or in the lowest
// for the REV types. For {255, 128, 0} in 5-6-5 the fields are 31, 32 and 0, so 31 << 11 | 32 << 5
// is 0xFC00, and reversed 31 | 32 << 5 is 0x041F.
TEST_P(PackColorPacked, FieldsTakeTheTopBits)
{
    const PackedCase& c = GetParam();
    Packing p;
    auto out = p.pack(PackPixelsRGB8, c.format, c.type, c.in, 1);
    // For a packed type the table gives the size of the whole element, not of one field.
    int bytes = BytesPerComponent[c.type];
    uint32_t e = bytes == 1 ? out[0] : bytes == 2 ? u16(out, 0) : u32(out, 0);
    EXPECT_EQ(e, c.element);
    EXPECT_EQ(out[size_t(bytes)], 0xEE);
    p.store().packSwapBytes = 1;
    // The element is swapped as a unit, so turning it back must restore the same number; a
    // one-byte element has nothing to turn.
    auto swapped = p.pack(PackPixelsRGB8, c.format, c.type, c.in, 1);
    uint32_t s = bytes == 1 ? swapped[0] : bytes == 2 ? __builtin_bswap16(u16(swapped, 0)) : __builtin_bswap32(u32(swapped, 0));
    EXPECT_EQ(s, c.element);
}

// The name becomes part of the GoogleTest name, so it must be unique and use only letters, digits
// and underscores. In the 10-10-10-2 case 1023 << 22, 1023 << 2 and alpha 3 add up to 0xFFC00FFF.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackColorPacked,
    ::testing::Values(
        PackedCase{"RGB565", PF_RGB, PT_UNSIGNED_SHORT_5_6_5, {255, 128, 0}, 0xFC00},
        PackedCase{"RGB565Rev", PF_RGB, PT_UNSIGNED_SHORT_5_6_5_REV, {255, 128, 0}, 0x041F},
        PackedCase{"RGB332", PF_RGB, PT_UNSIGNED_BYTE_3_3_2, {255, 0, 255}, 0xE3},
        PackedCase{"RGB233Rev", PF_RGB, PT_UNSIGNED_BYTE_2_3_3_REV, {255, 0, 255}, 0xC7},
        PackedCase{"RGBA4444", PF_RGBA, PT_UNSIGNED_SHORT_4_4_4_4, {0x10, 0x20, 0x30, 0xFF}, 0x123F},
        PackedCase{"BGRA4444Rev", PF_BGRA, PT_UNSIGNED_SHORT_4_4_4_4_REV, {0x10, 0x20, 0x30, 0xFF}, 0xF321},
        PackedCase{"RGBA5551", PF_RGBA, PT_UNSIGNED_SHORT_5_5_5_1, {255, 0, 0, 255}, 0xF801},
        PackedCase{"RGBA1555Rev", PF_RGBA, PT_UNSIGNED_SHORT_1_5_5_5_REV, {255, 0, 0, 255}, 0x801F},
        PackedCase{"ABGR8888", PF_ABGR, PT_UNSIGNED_INT_8_8_8_8, {1, 2, 3, 4}, 0x01020304},
        PackedCase{"RGBA8888Rev", PF_RGBA, PT_UNSIGNED_INT_8_8_8_8_REV, {1, 2, 3, 4}, 0x04030201},
        PackedCase{"RGBA1010102", PF_RGBA, PT_UNSIGNED_INT_10_10_10_2, {255, 0, 255, 255}, 0xFFC00FFF},
        PackedCase{"RGBA2101010Rev", PF_RGBA, PT_UNSIGNED_INT_2_10_10_10_REV, {255, 0, 0, 255}, 0xC00003FF}),
    [](const auto& info) { return std::string(info.param.name); });

// Every 8-bit component value c as an element or packed field of n bits:
// the nearest integer to c x (2^n - 1) / 255 (2^(n-1) - 1 for the signed
// types), the way GL converts it, not the top bits of a wider value.
struct ByteRuleCase {
    const char* name;
    int type;
    int widths[4];  // packed field widths, first component first; {0} for a component type
    // True puts the first component in the lowest bits. The widths stay in component order, so the
    // 2-3-3 reversed type is listed as {3, 3, 2}.
    bool rev;
};

class PackByteRule : public ::testing::TestWithParam<ByteRuleCase> {};

// For example 5 in a five-bit field is 5 x 31 / 255 = 0.61, so 1, where its top five bits would
// give 0. Exact halves cannot occur: 2 x c x top is even, while 255 times an odd number is odd.
// The product stays below 2^40, exact in a double.
uint32_t nearest(uint32_t c, double top) { return uint32_t(std::llround(double(c) * top / 255.0)); }

TEST_P(PackByteRule, EveryByteByGlRounding)
{
    const ByteRuleCase& t = GetParam();
    Packing p;
    const bool packed = t.widths[0] != 0;
    // A zero fourth width marks a three-field type.
    const int fields = packed ? (t.widths[3] ? 4 : 3) : 1;
    const int format = fields == 4 ? PF_RGBA : fields == 3 ? PF_RGB : PF_RED;
    std::vector<uint8_t> source;
    // The fields of a pixel are 85 apart, so pixel 0 is 0, 85, 170, 255. Fields taken from the
    // wrong component therefore differ from the expected ones.
    for (int c = 0; c < 256; ++c)
        for (int k = 0; k < fields; ++k)
            source.push_back(uint8_t((c + 85 * k) & 0xFF));  // each field meets every value
    const int bytes = BytesPerComponent[t.type];
    // 256 elements do not fit the default 64-byte row, so the stride is set to the exact row
    // length.
    auto out = p.pack(PackPixelsRGB8, format, t.type, source, 256, 1, 256 * bytes);
    for (int c = 0; c < 256; ++c) {
        // Cleared first because the copy fills only the element's own bytes. The signed results
        // are not negative, so they need no sign extension.
        uint32_t e = 0;
        std::memcpy(&e, &out[size_t(c * bytes)], size_t(bytes));
        if (!packed) {
            const double top = t.type == PT_BYTE ? 127 : t.type == PT_SHORT ? 32767 : t.type == PT_INT ? 2147483647.0
                             : t.type == PT_UNSIGNED_BYTE ? 255 : t.type == PT_UNSIGNED_SHORT ? 65535 : 4294967295.0;
            ASSERT_EQ(e, nearest(uint32_t(c), top)) << c;
            continue;
        }
        int total = 0;
        for (int k = 0; k < fields; ++k)
            total += t.widths[k];
        // at counts the bits of the fields before this one; the step must add widths[k] before k
        // moves on. For 5-6-5 the shifts are 11, 5, 0, and reversed 0, 5, 11.
        for (int k = 0, at = 0; k < fields; at += t.widths[k], ++k) {
            const int shift = t.rev ? at : total - at - t.widths[k];
            const uint32_t field = e >> shift & ((1u << t.widths[k]) - 1);
            ASSERT_EQ(field, nearest(uint32_t((c + 85 * k) & 0xFF), double((1u << t.widths[k]) - 1))) << c << " " << k;
        }
    }
}

// Empty braces leave all four widths zero, which the test reads as a plain component type.
INSTANTIATE_TEST_SUITE_P(
    Types, PackByteRule,
    ::testing::Values(ByteRuleCase{"Byte", PT_BYTE, {}, false}, ByteRuleCase{"Short", PT_SHORT, {}, false},
                      ByteRuleCase{"UnsignedShort", PT_UNSIGNED_SHORT, {}, false},
                      ByteRuleCase{"Int", PT_INT, {}, false}, ByteRuleCase{"UnsignedInt", PT_UNSIGNED_INT, {}, false},
                      ByteRuleCase{"Packed332", PT_UNSIGNED_BYTE_3_3_2, {3, 3, 2}, false},
                      ByteRuleCase{"Packed233Rev", PT_UNSIGNED_BYTE_2_3_3_REV, {3, 3, 2}, true},
                      ByteRuleCase{"Packed565", PT_UNSIGNED_SHORT_5_6_5, {5, 6, 5}, false},
                      ByteRuleCase{"Packed565Rev", PT_UNSIGNED_SHORT_5_6_5_REV, {5, 6, 5}, true},
                      ByteRuleCase{"Packed4444", PT_UNSIGNED_SHORT_4_4_4_4, {4, 4, 4, 4}, false},
                      ByteRuleCase{"Packed4444Rev", PT_UNSIGNED_SHORT_4_4_4_4_REV, {4, 4, 4, 4}, true},
                      ByteRuleCase{"Packed5551", PT_UNSIGNED_SHORT_5_5_5_1, {5, 5, 5, 1}, false},
                      ByteRuleCase{"Packed1555Rev", PT_UNSIGNED_SHORT_1_5_5_5_REV, {5, 5, 5, 1}, true},
                      ByteRuleCase{"Packed8888", PT_UNSIGNED_INT_8_8_8_8, {8, 8, 8, 8}, false},
                      ByteRuleCase{"Packed1010102", PT_UNSIGNED_INT_10_10_10_2, {10, 10, 10, 2}, false},
                      ByteRuleCase{"Packed2101010Rev", PT_UNSIGNED_INT_2_10_10_10_REV, {10, 10, 10, 2}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Each pixel yields two bytes: a chroma value and its Y. A pair takes Cb and Cr from its first
// pixel, or the mean of both pixels in the averaging formats: (10 + 30) / 2 = 20 and (20 + 40) / 2
// = 30. A last pixel without a partner writes its own Cb, 60, and no Cr.
TEST(PackColor, FourTwoTwoPairsAndOddEnd)
{
    Packing p;
    // Y, Cb, Cr per pixel.
    std::vector<uint8_t> three = {100, 10, 20, 200, 30, 40, 50, 60, 70};
    auto plain = p.pack(PackPixelsRGB8, PF_422, PT_UNSIGNED_BYTE, three, 3);
    EXPECT_EQ(std::vector<uint8_t>(plain.begin(), plain.begin() + 7),
              (std::vector<uint8_t>{10, 100, 20, 200, 60, 50, 0xEE}));
    auto rev = p.pack(PackPixelsRGB8, PF_422_REV, PT_UNSIGNED_BYTE, three, 3);
    EXPECT_EQ(std::vector<uint8_t>(rev.begin(), rev.begin() + 6), (std::vector<uint8_t>{100, 10, 200, 20, 50, 60}));
    auto avg = p.pack(PackPixelsRGB8, PF_422_AVERAGE, PT_UNSIGNED_BYTE, three, 3);
    EXPECT_EQ(std::vector<uint8_t>(avg.begin(), avg.begin() + 6), (std::vector<uint8_t>{20, 100, 30, 200, 60, 50}));
    // Averages are taken on values, then swapped.
    p.store().packSwapBytes = 1;
    // Cb 1 and 2 widen to 257 and 514. Half their sum, cut to 385, is 0x0181 and is stored swapped
    // as 0x8101.
    auto avgs = p.pack(PackPixelsRGB8, PF_422_REV_AVERAGE, PT_UNSIGNED_SHORT, {0, 1, 0, 0, 2, 0}, 2);
    EXPECT_EQ(u16(avgs, 2), __builtin_bswap16(uint16_t((257 + 514) / 2)));
}

TEST(PackColorIndex, IndexMapsAndSignedRule)
{
    Packing p;
    p.indexMaps({1.0f, 0.5f}, {0.0f}, {0.25f}, {1.0f});
    // Map values follow another signed rule than colour bytes: 0.5 gives 63 here, while 0.5 x 127
    // = 63.5 would round to 64.
    auto b = p.pack(PackPixelsRGBI8, PF_RED, PT_BYTE, {0, 1}, 2);
    EXPECT_EQ(b[0], 127);
    EXPECT_EQ(b[1], 63);  // 0.5 * 127.5 - 0.5 = 63.25
    // Index 3 wraps in each map by its own size: entry 1 in the red map of two, entry 0 in the
    // maps of one.
    auto rgba = p.pack(PackPixelsRGBI8, PF_BGRA, PT_UNSIGNED_BYTE, {3}, 1);
    EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4), (std::vector<uint8_t>{64, 0, 128, 255}));
    auto lum = p.pack(PackPixelsRGBI8, PF_LUMINANCE, PT_UNSIGNED_BYTE, {1}, 1);
    EXPECT_EQ(lum[0], 191);  // 0.5 + 0 + 0.25
    // The five-bit field is the top of the 32-bit value: 2^30 >> 27 is 8, where cutting to 2^30 -
    // 1 would leave 7.
    auto packed = p.pack(PackPixelsRGBI8, PF_RGB, PT_UNSIGNED_SHORT_5_6_5, {0}, 1);
    EXPECT_EQ(u16(packed, 0), (31u << 11) | 8u);  // 0.25 of 2^32 - 1 rounds to 2^30
    // The named RGB-to-YCbCr class runs the maps through its matrix.
    p.gc->transform.matrixModeIndex = 2;
    // With black maps only the matrix's constant terms remain: 0.063 x 255 is 16.07 and 0.502 x
    // 255 is 128.01.
    p.indexMaps({0.0f}, {0.0f}, {0.0f}, {1.0f});
    auto y = p.pack(PackPixelsRGBI8, PF_RGB, PT_UNSIGNED_BYTE, {0}, 1);
    EXPECT_EQ(y[0], 16);   // 0.063
    EXPECT_EQ(y[1], 128);  // 0.502
}

TEST(PackBitmap, KeepsTheBitsOutsideTheRow)
{
    Packing p;
    // Set up by hand, since pack() offers neither a bit offset nor a choice of what the output
    // holds beforehand.
    PixelDescriptor d{};
    d.rowStride = 2;
    d.bitOffset = 3;
    uint8_t out[4] = {0xFF, 0xFF, 0x00, 0x00};
    // One byte per pixel. The first row writes zeros over ones and the second writes ones over
    // zeros, so both clearing and setting show, along with the neighbouring bits left alone.
    uint8_t src[4] = {0, 0, 1, 3};
    p.store().packLsbFirst = 1;
    PackPixelsBitmap(p.gc, 2, 2, PF_COLOR_INDEX, PT_BITMAP, &d, src, out);
    EXPECT_EQ(out[0], 0xFF & ~0x18);  // bits 3 and 4 cleared
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 0x18);
    EXPECT_EQ(out[3], 0x00);
    p.store().packLsbFirst = 0;
    uint8_t msb[2] = {0, 0};
    uint8_t ones[6] = {1, 1, 1, 1, 1, 1};
    // Six bits from offset 6 cross a byte boundary. Most significant bit first, two fill the low
    // end of byte 0 (0x03) and four the high end of byte 1 (0xF0).
    d.bitOffset = 6;
    d.rowStride = 2;
    PackPixelsBitmap(p.gc, 6, 1, PF_COLOR_INDEX, PT_BITMAP, &d, ones, msb);
    EXPECT_EQ(msb[0], 0x03);
    EXPECT_EQ(msb[1], 0xF0);
}

}  // namespace
