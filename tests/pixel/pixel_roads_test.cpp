// Every road of DrawPixels, ReadPixels and Bitmap with every client-store
// field, through the whole stack: what the adapter keeps in its frame
// buffer against what GL puts there, and what comes back into client
// memory against GL's layout.
#include "pixel/pixel_ops_fixture.h"

namespace {

using namespace pixelops;

// Rows that overlap (a row length below the width) are legal GL: every row
// starts row-length pixels after the last and takes width pixels from
// there.  The small inline image must carry each row whole.
TEST_F(PixelOps, OverlappingRowsDrawEachRowWhole)
{
    constexpr int w = 8, h = 3, rowLength = 2;
    const Bytes image = pattern(size_t((h - 1) * rowLength + w) * 4, 1);
    gc->pixel.pixelStore.unpackRowLength = rowLength;
    rasterAt(4.0f, 6.0f);
    RenDrawPixels(gc, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.data(), &gc->rasterPos);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &image[size_t(y * rowLength + x) * 4];
            const uint32_t argb = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            EXPECT_EQ(windowPixel(4 + x, 6 + y), argb) << x << ", " << y;
        }
    EXPECT_EQ(errors(), "");
}

// --- 32-bit elements of 8-bit fields ----------------------------------------------------------------------

struct PackedWordCase {
    const char* name;
    GLenum format, type;
};

// The components of a pixel as GL reads an element of 8-bit fields: the
// format's first component in the top byte, or in the lowest with _REV;
// then R, G, B, A as a frame-buffer word 0xAARRGGBB.
uint32_t frameWordOf(const PackedWordCase& c, uint32_t element)
{
    uint32_t field[4];
    for (int k = 0; k < 4; ++k)
        field[k] = c.type == GL_UNSIGNED_INT_8_8_8_8 ? element >> (24 - 8 * k) & 0xFF : element >> (8 * k) & 0xFF;
    uint32_t r = field[0], g = field[1], b = field[2], a = field[3];
    if (c.format == GL_BGRA) {
        b = field[0];
        r = field[2];
    } else if (c.format == GL_ABGR_EXT) {
        a = field[0];
        b = field[1];
        g = field[2];
        r = field[3];
    }
    return a << 24 | r << 16 | g << 8 | b;
}

class PackedWords : public PixelOps, public ::testing::WithParamInterface<PackedWordCase> {};

TEST_P(PackedWords, DrawnAndReadAsGlLaysOutTheFields)
{
    const PackedWordCase& c = GetParam();
    const uint32_t elements[3] = {0x11223344u, 0x80FF017Fu, 0xC0A09010u};
    rasterAt(5.0f, 7.0f);
    RenDrawPixels(gc, 3, 1, c.format, c.type, elements, &gc->rasterPos);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(windowPixel(5 + x, 7), frameWordOf(c, elements[x])) << x;
    // Read back the same way: the elements as drawn.
    uint32_t back[4] = {0, 0, 0, 0xEEEEEEEEu};
    window();
    RenReadPixels(gc, 5, 7, 3, 1, c.format, c.type, back);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(back[x], elements[x]) << x;
    EXPECT_EQ(back[3], 0xEEEEEEEEu);
    EXPECT_EQ(errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, PackedWords,
                         ::testing::Values(PackedWordCase{"Rgba8888", GL_RGBA, GL_UNSIGNED_INT_8_8_8_8},
                                           PackedWordCase{"Rgba8888Rev", GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV},
                                           PackedWordCase{"Bgra8888", GL_BGRA, GL_UNSIGNED_INT_8_8_8_8},
                                           PackedWordCase{"Bgra8888Rev", GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV},
                                           PackedWordCase{"Abgr8888", GL_ABGR_EXT, GL_UNSIGNED_INT_8_8_8_8},
                                           PackedWordCase{"Abgr8888Rev", GL_ABGR_EXT, GL_UNSIGNED_INT_8_8_8_8_REV}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
