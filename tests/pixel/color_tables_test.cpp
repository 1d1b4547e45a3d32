// Colour tables as the adapter loads them: the fill of all 256 entries by
// class, loads from client memory and the read-back in client formats.
#include "pixel/pixel_fixture.h"

#include "pixel/color_tables.h"
#include "pixel/pixel_maps.h"
#include "proc_functions.h"

#include <vector>

using namespace pixeltest;

namespace {

// Follows a colour table from its internal format to the read-back. The format gives a class, and
// the class decides which lanes of the 256 entries come from the loaded values and which are made
// up. A table of fewer values is spread over all 256 entries in equal runs, and the read-back
// returns one value for each run. Loaded values carry red in their lowest byte, while entries are
// words with alpha on top, then red, green and blue.
TEST(ColorTableClass, InternalFormats)
{
    struct Case {
        uint32_t f, c;
    };
    // 1, 2 and 3 are the old component counts that GL accepts in place of a format name. Formats
    // outside the known classes give CT_OTHER.
    for (Case c : {Case{GL_ALPHA8, CT_ALPHA}, {1, CT_LUMINANCE}, {GL_LUMINANCE12, CT_LUMINANCE}, {2, CT_LUMINANCE_ALPHA},
                   {GL_LUMINANCE12_ALPHA4, CT_LUMINANCE_ALPHA}, {GL_INTENSITY, CT_INTENSITY}, {3, CT_RGB},
                   {GL_R3_G3_B2, CT_RGB}, {GL_RGB10, CT_RGB}, {GL_RGBA2, CT_RGBA}, {GL_RGBA16, CT_RGBA},
                   {0x804E, CT_OTHER}, {0x8470, CT_OTHER}, {GL_RGBA, CT_RGBA}})
        EXPECT_EQ(colorTableClass(c.f), c.c) << std::hex << c.f;
}

struct Table : PixelFixture {
    uint32_t entries[256];
    // The pattern makes an entry that a fill has missed stand out.
    Table() { std::fill(entries, entries + 256, 0xDEADBEEFu); }
};

TEST(ColorTableFill, SixteenRgbValuesRepeatWithARampedAlpha)
{
    Table t;
    std::vector<uint8_t> rgb(16 * 3);
    for (int i = 0; i < 16; ++i) {
        rgb[3 * i] = uint8_t(i);
        rgb[3 * i + 1] = 100;
        rgb[3 * i + 2] = 200;
    }
    t.store().unpackAlignment = 1;
    // Each of the 16 values covers 256 / 16 = 16 entries, and the RGB class takes the entry's own
    // index as alpha. Entry 37 holds value 2 with alpha 37, so it is 0x250264C8.
    StoreColorTable(t.gc, CT_RGB, 0, 16, 16, GL_RGB, GL_UNSIGNED_BYTE, rgb.data(), t.entries);
    for (uint32_t k = 0; k < 256; ++k)
        ASSERT_EQ(t.entries[k], k << 24 | (k / 16) << 16 | 100u << 8 | 200u) << k;
}

TEST(ColorTableFill, ClassesFillTheirLanes)
{
    Table t;
    uint32_t value = 0x44332211u;  // R 0x11, G 0x22, B 0x33, A 0x44
    struct Case {
        uint32_t c;
        uint32_t entry0, entry5;
    };
    // A lane that the class lacks takes the entry's index: entry 5 of an alpha table is
    // 0x44050505, of a luminance table 0x05111111. Luminance and intensity come from the red byte.
    // CT_OTHER runs last, over entries the earlier cases have filled, so its zeros must really be
    // written.
    for (Case c : {Case{CT_ALPHA, 0x44000000u, 0x44050505u}, Case{CT_LUMINANCE, 0x00111111u, 0x05111111u},
                   Case{CT_LUMINANCE_ALPHA, 0x44111111u, 0x44111111u}, Case{CT_INTENSITY, 0x11111111u, 0x11111111u},
                   Case{CT_RGBA, 0x44112233u, 0x44112233u}, Case{CT_OTHER, 0, 5 * 0u}}) {
        fillColorTableEntries(c.c, 0, 1, 1, &value, t.entries);
        EXPECT_EQ(t.entries[0], c.entry0) << c.c;
        EXPECT_EQ(t.entries[5], c.entry5) << c.c;
        // Only the blue lane is compared, because the alpha of a luminance table follows the index
        // and differs from entry 0.
        EXPECT_EQ(t.entries[255] & 0xFF, c.c == CT_ALPHA ? 0xFFu : c.entry0 & 0xFF) << c.c;
    }
}

TEST(ColorTableFill, SubTableRewritesItsRunsOnly)
{
    Table t;
    uint32_t four[4] = {0, 0, 0, 0};
    fillColorTableEntries(CT_RGB, 0, 4, 4, four, t.entries);
    uint32_t two[2] = {0x00FF00FFu, 0x00FF00FFu};  // red and blue 255
    // Start 2, count 2 of a table of width 4: each value covers 64 entries, so entries 128 to 255
    // are rewritten and 127 keeps its black.
    fillColorTableEntries(CT_RGB, 2, 2, 4, two, t.entries);
    EXPECT_EQ(t.entries[127], 127u << 24);
    for (uint32_t k = 128; k < 256; ++k)
        ASSERT_EQ(t.entries[k], k << 24 | 0xFF00FFu) << k;
}

TEST(ColorTableReadBack, LuminanceAndUnsignedShort)
{
    Table t;
    ColorTableRecord r{GL_LUMINANCE, CT_LUMINANCE, 2, t.entries};
    uint32_t v[2] = {200, 10};
    fillColorTableEntries(CT_LUMINANCE, 0, 2, 2, v, t.entries);
    // Two RGBA pixels take eight bytes. The ninth shows a write past the end.
    uint8_t rgba[9];
    std::fill(rgba, rgba + 9, 0xEE);
    getColorTable(t.gc, &r, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Luminance reads back in red alone, with green and blue 0. Alpha is 255 and not the index
    // ramp that the entries hold.
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 9), (std::vector<uint8_t>{200, 0, 0, 255, 10, 0, 0, 255, 0xEE}));
    uint16_t la[4];
    getColorTable(t.gc, &r, GL_LUMINANCE_ALPHA, GL_UNSIGNED_SHORT, la);
    // A byte widens to 16 bits as v x 257, so 255 becomes exactly 65535. Here 200 becomes 51400.
    EXPECT_EQ(la[0], 200 * 257);
    EXPECT_EQ(la[1], 65535);
    // Scale, bias and maps never apply to the read-back.
    t.gc->pixel.colorScale[0] = 0.0f;
    // If the transfer were applied, the red scale of 0 would turn the 51400 below into 0.
    t.gc->pixel.pixelTransferFlags = PT_SCALE_BIAS_R | PT_SCALE_BIAS | PT_MAP_COLOR;
    uint16_t red[2];
    getColorTable(t.gc, &r, GL_RED, GL_UNSIGNED_SHORT, red);
    EXPECT_EQ(red[0], 200 * 257);
}

TEST(ColorTableReadBack, RowOrders)
{
    uint32_t e[1] = {0x44112233u};  // A 0x44, R 0x11, G 0x22, B 0x33
    struct Case {
        int f;
        std::vector<uint8_t> bytes;
    };
    // Luminance is the sum of the colours, 0x11 + 0x22 + 0x33 = 0x66. A 4:2:2 format writes no
    // byte at all.
    for (const Case& c : {Case{PF_RGBA, {0x11, 0x22, 0x33, 0x44}}, Case{PF_ABGR, {0x44, 0x33, 0x22, 0x11}},
                          Case{PF_BGR, {0x33, 0x22, 0x11}}, Case{PF_BGRA, {0x33, 0x22, 0x11, 0x44}},
                          Case{PF_LUMINANCE_ALPHA, {0x66, 0x44}}, Case{PF_ALPHA, {0x44}}, Case{PF_422, {}}}) {
        // One byte more than the longest pixel, so that each case has a guard byte after its
        // output.
        std::vector<uint8_t> out(5, 0xEE);
        WriteColorTableRow(out.data(), e, 1, c.f);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.bytes.size()), c.bytes) << c.f;
        EXPECT_EQ(out[c.bytes.size()], 0xEE) << c.f;
    }
}

// The proxy target answers for widths up to the table's 256 entries and
// refuses more, without touching the unit's real table.
TEST(ColorTableProxy, TakesWidthsUpToTwoHundredFiftySix)
{
    constexpr GLenum kProxy = 0x80BD;
    struct Case {
        GLsizei width;
        ColorTableRecord expected;
    };
    for (const Case& c : {Case{256, {GL_RGBA8, CT_RGBA, 256, nullptr}}, Case{128, {GL_RGBA8, CT_RGBA, 128, nullptr}},
                          Case{512, {0, CT_OTHER, 0, nullptr}}, Case{1, {GL_RGBA8, CT_RGBA, 1, nullptr}}}) {
        PixelFixture f;
        // The proxy takes no pixels, so the data pointer may be null.
        RenColorTable(f.gc, kProxy, GL_RGBA8, c.width, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        const ColorTableRecord& p = f.gc->texture.proxyTextureColorTables[0];
        EXPECT_EQ(p.internalFormat, c.expected.internalFormat) << c.width;
        EXPECT_EQ(p.formatClass, c.expected.formatClass) << c.width;
        EXPECT_EQ(p.width, c.expected.width) << c.width;
        EXPECT_EQ(f.gc->texture.textureColorTables[0].width, 0) << c.width;
        EXPECT_EQ(f.gc->texture.textureColorTables[0].entries, nullptr) << c.width;
        // A refusal shows only in the zeroed proxy record. It raises no GL error.
        EXPECT_EQ(f.gc->bind.error, GLenum(GL_NO_ERROR)) << c.width;
    }
}

}  // namespace
