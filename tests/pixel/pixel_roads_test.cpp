// Every road of DrawPixels, ReadPixels and Bitmap with every client-store
// field, through the whole stack: what the adapter keeps in its frame
// buffer against what GL puts there, and what comes back into client
// memory against GL's layout.
#include "pixel/pixel_ops_fixture.h"

#include <array>
#include <cmath>
#include <tuple>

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

// --- packed reads ------------------------------------------------------------------------------------------

struct PackedReadCase {
    const char* name;
    GLenum format, type;
    int widths[4];  // field widths, the format's first component first
    bool rev;       // the first component in the lowest field
};

class PackedReads : public PixelOps, public ::testing::WithParamInterface<PackedReadCase> {
protected:
    // A row of 256 pixels whose components run through every byte value.
    static uint8_t component(int x, int k) { return uint8_t(x * (1 + 2 * k) + 64 * k); }
    void fillRow()
    {
        Bytes row(256 * 4);
        for (int x = 0; x < 256; ++x)
            for (int k = 0; k < 4; ++k)
                row[size_t(x * 4 + k)] = component(x, k);
        rasterAt(0.0f, 9.0f);
        RenDrawPixels(gc, 256, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data(), &gc->rasterPos);
    }
    // The frame buffer's components of pixel x in the format's order.
    static uint8_t inFormatOrder(GLenum format, int x, int k)
    {
        static const int kBgra[4] = {2, 1, 0, 3}, kAbgr[4] = {3, 2, 1, 0};
        const int c = format == GL_BGRA ? kBgra[k] : format == GL_ABGR_EXT ? kAbgr[k] : k;
        return component(x, c);
    }
};

// Every field of every pixel is the nearest field value to the component:
// c x (2^n - 1) / 255, whichever road the read takes (the adapter lays the
// fields out itself when it can; swapped bytes send it the converted way).
TEST_P(PackedReads, EveryFieldIsTheNearestValue)
{
    const PackedReadCase& c = GetParam();
    const int fields = c.widths[3] ? 4 : 3;
    const int bytes = c.type == GL_UNSIGNED_BYTE_3_3_2 || c.type == GL_UNSIGNED_BYTE_2_3_3_REV ? 1
                    : c.widths[0] >= 8                                                       ? 4
                                                                                             : 2;
    fillRow();
    for (const bool swap : {false, true}) {
        gc->pixel.pixelStore.packSwapBytes = swap;
        gc->pixel.pixelDirty |= 0x3C00;
        const Bytes back = read(0, 9, 256, 1, c.format, c.type, size_t(bytes));
        int total = 0;
        for (int k = 0; k < fields; ++k)
            total += c.widths[k];
        for (int x = 0; x < 256; ++x) {
            uint32_t e = 0;
            for (int i = 0; i < bytes; ++i)
                e |= uint32_t(back[size_t(x * bytes + (swap ? bytes - 1 - i : i))]) << (8 * i);
            for (int k = 0, at = 0; k < fields; at += c.widths[k], ++k) {
                const int shift = c.rev ? at : total - at - c.widths[k];
                const uint32_t top = (1u << c.widths[k]) - 1;
                const uint32_t want = uint32_t(std::llround(inFormatOrder(c.format, x, k) * double(top) / 255.0));
                ASSERT_EQ(e >> shift & top, want) << "pixel " << x << " field " << k << (swap ? " swapped" : "");
            }
        }
    }
    EXPECT_EQ(errors(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Types, PackedReads,
    ::testing::Values(PackedReadCase{"Rgb332", GL_RGB, GL_UNSIGNED_BYTE_3_3_2, {3, 3, 2}, false},
                      PackedReadCase{"Rgb233Rev", GL_RGB, GL_UNSIGNED_BYTE_2_3_3_REV, {3, 3, 2}, true},
                      PackedReadCase{"Rgb565", GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {5, 6, 5}, false},
                      PackedReadCase{"Rgb565Rev", GL_RGB, GL_UNSIGNED_SHORT_5_6_5_REV, {5, 6, 5}, true},
                      PackedReadCase{"Rgba4444", GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, {4, 4, 4, 4}, false},
                      PackedReadCase{"Bgra4444Rev", GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {4, 4, 4, 4}, true},
                      PackedReadCase{"Abgr4444", GL_ABGR_EXT, GL_UNSIGNED_SHORT_4_4_4_4, {4, 4, 4, 4}, false},
                      PackedReadCase{"Rgba5551", GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, {5, 5, 5, 1}, false},
                      PackedReadCase{"Bgra1555Rev", GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {5, 5, 5, 1}, true},
                      PackedReadCase{"Rgba1010102", GL_RGBA, GL_UNSIGNED_INT_10_10_10_2, {10, 10, 10, 2}, false},
                      PackedReadCase{"Bgra2101010Rev", GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, {10, 10, 10, 2}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- zoom ----------------------------------------------------------------------------------------------------

// A zoom of -1 (or 1 in the other direction) moves and turns the image:
// source pixel i lies on [x - i - 1, x - i), so the first pixel lands left
// of the raster position and the image runs leftwards (or down).
TEST_F(PixelZoom, MirrorsOfZoomOneTurnTheImage)
{
    const Bytes img = image(3, 2);
    for (const bool textured : {false, true}) {
        for (const auto& [zx, zy] : {std::pair{-1.0f, 1.0f}, std::pair{1.0f, -1.0f}}) {
            gc->pixel.zoomX = zx;
            gc->pixel.zoomY = zy;
            gc->pixel.pixelDirty |= 0x3C00;
            // Texturing on sends the image through the processor zoom.
            gc->enable.textureEnables = textured ? kTexture2D : 0;
            rasterAt(20.0f, 30.0f);
            RenDrawPixels(gc, 3, 2, GL_RGBA, GL_UNSIGNED_BYTE, img.data(), &gc->rasterPos);
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 3; ++i) {
                    const int x = zx < 0 ? 20 - i - 1 : 20 + i, y = zy < 0 ? 30 - j - 1 : 30 + j;
                    EXPECT_EQ(windowPixel(x, y), framed(img, 3, i, j))
                        << "zoom " << zx << ", " << zy << (textured ? " textured" : "") << ": " << i << ", " << j;
                }
        }
    }
    gc->enable.textureEnables = 0;
    EXPECT_EQ(errors(), "");
}

struct ZoomedFormatCase {
    const char* name;
    GLenum format, type;
    Bytes pixels;                      // two pixels
    std::array<uint32_t, 2> expected;  // frame words 0xAARRGGBB
};

class ZoomedFormats : public PixelZoom, public ::testing::WithParamInterface<ZoomedFormatCase> {};

// The zoomed rectangle shows each pixel in the colours GL gives its format,
// whatever the client's layout: the zoom texture holds RGBA8 texels.
TEST_P(ZoomedFormats, EachPixelInItsColours)
{
    const ZoomedFormatCase& c = GetParam();
    gc->pixel.zoomX = gc->pixel.zoomY = 2.0f;
    gc->pixel.pixelDirty |= 0x3C00;
    rasterAt(40.0f, 10.0f);
    RenDrawPixels(gc, 2, 1, c.format, c.type, c.pixels.data(), &gc->rasterPos);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(windowPixel(40 + x, 10 + y), c.expected[size_t(x / 2)]) << x << ", " << y;
    EXPECT_EQ(errors(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ZoomedFormats,
    ::testing::Values(
        ZoomedFormatCase{"Rgb", GL_RGB, GL_UNSIGNED_BYTE, {10, 20, 30, 40, 50, 60}, {0xFF0A141E, 0xFF28323C}},
        ZoomedFormatCase{"Bgra", GL_BGRA, GL_UNSIGNED_BYTE, {10, 20, 30, 40, 50, 60, 70, 80}, {0x281E140A, 0x50463C32}},
        ZoomedFormatCase{"Luminance", GL_LUMINANCE, GL_UNSIGNED_BYTE, {10, 200}, {0xFF0A0A0A, 0xFFC8C8C8}},
        ZoomedFormatCase{"LuminanceAlpha", GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, {10, 20, 30, 40},
                         {0x140A0A0A, 0x281E1E1E}},
        ZoomedFormatCase{"Alpha", GL_ALPHA, GL_UNSIGNED_BYTE, {10, 20}, {0x0A000000, 0x14000000}},
        ZoomedFormatCase{"Rgb565", GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {0x1F, 0xF8, 0xE0, 0x07}, {0xFFFF00FF, 0xFF00FF00}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- bitmaps -------------------------------------------------------------------------------------------------

// A bitmap's lower-left pixel is the raster position less its origin,
// rounded down: at an integer position it covers the pixels an image
// drawn there covers.
TEST_F(PixelOps, BitmapAtAnIntegerPositionLandsWhereAnImageDoes)
{
    gc->rasterPos.rasterVertex.frontColor = 0xFF00FF00;
    const uint8_t bits[2] = {0xC0, 0xC0};  // two rows of two pixels
    const Bytes image(2 * 2 * 4, 0xFF);
    struct Case {
        float rx, ry, xorig, yorig;
        int x, y;  // the lower-left pixel
    };
    for (const Case& c : {Case{10, 20, 0, 0, 10, 20}, Case{40, 20, 1, 2, 39, 18}, Case{70.75f, 20.25f, 0.5f, 0, 70, 20}}) {
        rasterAt(c.rx, c.ry);
        RenBitmap(gc, 2, 2, c.xorig, c.yorig, bits, &gc->rasterPos);
        for (int y = c.y - 1; y <= c.y + 2; ++y)
            for (int x = c.x - 1; x <= c.x + 2; ++x) {
                const bool inside = x >= c.x && x < c.x + 2 && y >= c.y && y < c.y + 2;
                EXPECT_EQ(windowPixel(x, y), inside ? 0xFF00FF00u : 0u) << c.rx << ": " << x << ", " << y;
            }
    }
    // The image at the same integer position covers the same pixels.
    rasterAt(10.0f, 40.0f);
    RenDrawPixels(gc, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, image.data(), &gc->rasterPos);
    rasterAt(20.0f, 40.0f);
    RenBitmap(gc, 2, 2, 0.0f, 0.0f, bits, &gc->rasterPos);
    for (int y = 39; y <= 42; ++y)
        for (int x = 9; x <= 12; ++x)
            EXPECT_EQ(windowPixel(x, y) != 0, windowPixel(x + 10, y) != 0) << x << ", " << y;
    EXPECT_EQ(errors(), "");
}

// --- sizes -----------------------------------------------------------------------------------------------------

// A zoom whose image covers far more pixels than the window (64 x 64 at
// 1024 x 258 is 65536 x 16512 pixels, more than 4 GB of RGBA words): the
// processor zoom (texturing on) makes only the part inside the window.
TEST_F(PixelOps, LargeProcessorZoomMakesOnlyTheWindowsPart)
{
    const Bytes img = pattern(64 * 64 * 4, 3);
    const uint32_t first = uint32_t(img[3]) << 24 | uint32_t(img[0]) << 16 | uint32_t(img[1]) << 8 | img[2];
    gc->enable.textureEnables = kTexture2D;
    for (const auto& [zx, zy, rx, ry, x, y] : {std::tuple{1024.0f, 258.0f, 3.0f, 5.0f, 3, 5},
                                               std::tuple{-1024.0f, -258.0f, 250.0f, 240.0f, 249, 239}}) {
        gc->pixel.zoomX = zx;
        gc->pixel.zoomY = zy;
        gc->pixel.pixelDirty |= 0x3C00;
        rasterAt(rx, ry);
        RenDrawPixels(gc, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, img.data(), &gc->rasterPos);
        // Source pixel (0, 0) covers every window pixel from the raster
        // position on, in the zoom's directions.
        const int farX = zx > 0 ? kWindow - 1 : 0, farY = zy > 0 ? kWindow - 1 : 0;
        for (const auto& [px, py] : {std::pair{x, y}, std::pair{farX, y}, std::pair{x, farY}, std::pair{farX, farY}})
            EXPECT_EQ(windowPixel(px, py), first) << zx << ": " << px << ", " << py;
    }
    gc->enable.textureEnables = 0;
    EXPECT_EQ(gc->bind.error, GLenum(GL_NO_ERROR));
    EXPECT_EQ(errors(), "");
}

// Reads whose own buffers the address space cannot hold: a stencil read
// into GL_BITMAP of 65536 x 65537 needs a byte a pixel (more than 4 GB),
// an RGBA read into an unaligned client rectangle of 65536 x 65537 an
// aligned copy of it.  Each records GL_OUT_OF_MEMORY and touches neither
// the frame buffer nor client memory (the client's buffer here is only a
// guard: nothing may be written).
TEST_F(PixelOps, ReadsOfMoreThanTheAddressSpaceRecordOutOfMemory)
{
    struct Case {
        GLenum format, type;
        size_t offset;  // of the client address from an 8-byte boundary
    };
    for (const Case& c : {Case{GL_STENCIL_INDEX, GL_BITMAP, 0}, Case{GL_RGBA, GL_UNSIGNED_BYTE, 4},
                          Case{GL_RGBA, GL_FLOAT, 0}}) {
        alignas(8) uint8_t guard[64];
        std::memset(guard, 0xEE, sizeof guard);
        gc->bind.error = GL_NO_ERROR;
        window();
        RenReadPixels(gc, 0, 0, 65536, 65537, c.format, c.type, guard + c.offset);
        EXPECT_EQ(gc->bind.error, GLenum(GL_OUT_OF_MEMORY)) << std::hex << c.format << " " << c.type;
        EXPECT_EQ(std::count(guard, guard + sizeof guard, 0xEE), ptrdiff_t(sizeof guard));
    }
    gc->bind.error = GL_NO_ERROR;
    EXPECT_EQ(errors(), "");
}

// --- client memory around a read ----------------------------------------------------------------------------

// A direct read into a client rectangle the adapter cannot write itself
// (its address 4 past an 8-byte boundary, rows of 5 pixels for 3 read)
// goes through an aligned copy; the copy back writes each row's 3 pixels
// and nothing else: the rest of each row and the bytes after the last row
// keep their values.
TEST_F(PixelOps, ReadCopyBackWritesOnlyTheClientsPixels)
{
    const Bytes img = pattern(3 * 2 * 4, 40);
    rasterAt(7.0f, 9.0f);
    RenDrawPixels(gc, 3, 2, GL_RGBA, GL_UNSIGNED_BYTE, img.data(), &gc->rasterPos);
    gc->pixel.pixelStore.packRowLength = 5;
    gc->pixel.pixelStore.packSkipPixels = 1;
    alignas(8) uint8_t client[4 + 2 * 20 + 16];
    std::memset(client, 0xEE, sizeof client);
    window();
    RenReadPixels(gc, 7, 9, 3, 2, GL_RGBA, GL_UNSIGNED_BYTE, client + 4);
    for (size_t i = 0; i < sizeof client; ++i) {
        const size_t at = i - 4;
        const bool pixel = i >= 4 && at < 40 && at % 20 >= 4 && at % 20 < 16;
        if (pixel)
            EXPECT_EQ(client[i], img[(at / 20) * 12 + at % 20 - 4]) << i;
        else
            EXPECT_EQ(client[i], 0xEE) << i;
    }
    EXPECT_EQ(errors(), "");
}

// A bitmap row whose bits cross from one byte into the next (11 pixels
// from skip pixel 5 span bits 5 .. 15 of the row), most and least
// significant bit first: each pixel set exactly where its bit is.
TEST_F(PixelOps, BitmapRowsCrossingAByteKeepEveryBit)
{
    gc->rasterPos.rasterVertex.frontColor = 0xFF00FF00;
    const uint8_t bits[2][4] = {{0x5A, 0xC3, 0x00, 0x00}, {0xA7, 0x1E, 0x00, 0x00}};
    gc->pixel.pixelStore.unpackSkipPixels = 5;
    gc->pixel.pixelStore.unpackAlignment = 4;  // rows of 2 bytes, 4 apart
    for (const bool lsb : {false, true}) {
        gc->pixel.pixelStore.unpackLsbFirst = lsb;
        gc->pixel.pixelDirty |= 0x3C00;
        const int left = lsb ? 60 : 20;
        rasterAt(float(left), 30.0f);
        RenBitmap(gc, 11, 2, 0.0f, 0.0f, &bits[0][0], &gc->rasterPos);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 11; ++x) {
                const int bit = 5 + x;
                const uint8_t byte = bits[y][bit / 8];
                const bool set = lsb ? (byte >> (bit % 8)) & 1 : (byte >> (7 - bit % 8)) & 1;
                EXPECT_EQ(windowPixel(left + x, 30 + y), set ? 0xFF00FF00u : 0u) << (lsb ? "lsb " : "msb ") << x
                                                                                << ", " << y;
            }
    }
    EXPECT_EQ(errors(), "");
}

// --- colour indices ------------------------------------------------------------------------------------------

struct IndexDrawCase {
    const char* name;
    GLenum type;
    int shift, offset;
    bool mapColor;
};

class IndexDraws : public PixelOps, public ::testing::WithParamInterface<IndexDrawCase> {
protected:
    void TearDown() override
    {
        for (int k = 0; k < 4; ++k)
            gc->pixel.pixelMapIndexTables[k] = gc->pixel.pixelMapRgbaTables[k] = nullptr;
        PixelOps::TearDown();
    }
    float maps[4][16];
    float zero = 0.0f;
};

// A colour-index image drawn in RGBA mode: each index shifted and offset,
// then the colour of the index-to-colour maps' entry (the maps wrap at
// their 16 entries).  GL_MAP_COLOR changes nothing here: the R_TO_R ..
// A_TO_A maps apply to RGBA images, not to colours looked up from indices.
TEST_P(IndexDraws, EveryIndexTakesItsMapsEntry)
{
    const IndexDrawCase& c = GetParam();
    for (int i = 0; i < 16; ++i) {
        maps[0][i] = float(i) / 15.0f;
        maps[1][i] = float(15 - i) / 15.0f;
        maps[2][i] = float((i * 7) % 16) / 15.0f;
        maps[3][i] = float((i * 3 + 5) % 16) / 15.0f;
    }
    for (int k = 0; k < 4; ++k) {
        gc->pixel.pixelMapIndexTables[k] = maps[k];
        gc->pixel.pixelMapIndexSizes[k] = 16;
        // The colour maps of a new context: one entry, 0.
        gc->pixel.pixelMapRgbaTables[k] = &zero;
        gc->pixel.pixelMapRgbaSizes[k] = 1;
    }
    gc->pixel.pixelDirty |= kDirtyIndexToRgba | kDirtyColorMaps | 0x3C00;
    gc->pixel.indexShift = c.shift;
    gc->pixel.indexOffset = c.offset;
    gc->pixel.mapColor = c.mapColor;
    const uint32_t indices[6] = {0, 1, 7, 200, 333, 1000};
    Bytes image(6 * 4);
    const int bytes = c.type == GL_UNSIGNED_BYTE ? 1 : c.type == GL_UNSIGNED_SHORT ? 2 : 4;
    for (int i = 0; i < 6; ++i)
        std::memcpy(&image[size_t(i * bytes)], &indices[i], size_t(bytes));
    rasterAt(30.0f, 12.0f);
    RenDrawPixels(gc, 6, 1, GL_COLOR_INDEX, c.type, image.data(), &gc->rasterPos);
    for (int i = 0; i < 6; ++i) {
        uint32_t index = indices[i] & (bytes == 1 ? 0xFF : bytes == 2 ? 0xFFFF : 0xFFFFFFFF);
        index = (c.shift >= 0 ? index << c.shift : index >> -c.shift) + uint32_t(c.offset);
        uint32_t want = 0;
        for (int k = 0; k < 4; ++k)
            want |= uint32_t(std::lround(maps[k][index & 15] * 255.0f)) << (k == 3 ? 24 : 16 - 8 * k);
        EXPECT_EQ(windowPixel(30 + i, 12), want) << "index " << indices[i];
    }
    EXPECT_EQ(errors(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, IndexDraws,
    ::testing::Values(IndexDrawCase{"Plain", GL_UNSIGNED_BYTE, 0, 0, false},
                      IndexDrawCase{"ShiftOneOffsetThree", GL_UNSIGNED_BYTE, 1, 3, false},
                      IndexDrawCase{"ShortShiftMinusTwo", GL_UNSIGNED_SHORT, -2, 0, false},
                      IndexDrawCase{"IntOffsetTwenty", GL_UNSIGNED_INT, 0, 20, false},
                      IndexDrawCase{"MapColor", GL_UNSIGNED_BYTE, 1, 3, true},
                      IndexDrawCase{"ShortMapColor", GL_UNSIGNED_SHORT, -2, 5, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
