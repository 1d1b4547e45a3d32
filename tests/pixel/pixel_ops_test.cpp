// The pixel operations through the whole stack, by what the adapter
// decoded and the frame buffer it keeps.
#include "pixel/pixel_ops_fixture.h"

namespace {

using namespace pixelops;

// --- round trips ---------------------------------------------------------------------

struct RoundTripCase {
    const char* name;
    GLenum format, type;
    size_t bytesPerPixel;
};

class PixelRoundTrip : public PixelOps, public ::testing::WithParamInterface<RoundTripCase> {};

// What DrawPixels puts down, ReadPixels gives back: directly taken and
// delivered layouts, packed types and the converted roads alike.
TEST_P(PixelRoundTrip, DrawnPixelsReadBackUnchanged)
{
    const RoundTripCase& c = GetParam();
    constexpr int w = 7, h = 5;
    Bytes image = pattern(w * h * c.bytesPerPixel, 3);
    if (c.type == GL_FLOAT) {
        // Byte values as floats: exact in both directions.
        std::vector<float> f(image.size() / 4);
        for (size_t i = 0; i < f.size(); ++i)
            f[i] = float(uint8_t(i * 37 + 5)) / 255.0f;
        std::memcpy(image.data(), f.data(), image.size());
    }
    rasterAt(3.0f, 4.0f);
    RenDrawPixels(gc, w, h, c.format, c.type, image.data(), &gc->rasterPos);
    Bytes back = read(3, 4, w, h, c.format, c.type, c.bytesPerPixel);
    EXPECT_EQ(back, image);
    EXPECT_EQ(errors(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PixelRoundTrip,
    ::testing::Values(RoundTripCase{"RgbaUnsignedByte", GL_RGBA, GL_UNSIGNED_BYTE, 4},
                      RoundTripCase{"BgraUnsignedByte", GL_BGRA, GL_UNSIGNED_BYTE, 4},
                      RoundTripCase{"AbgrUnsignedByte", GL_ABGR_EXT, GL_UNSIGNED_BYTE, 4},
                      RoundTripCase{"RgbUnsignedByte", GL_RGB, GL_UNSIGNED_BYTE, 3},
                      RoundTripCase{"RgbaFloat", GL_RGBA, GL_FLOAT, 16},
                      RoundTripCase{"RgbaUnsignedShort4444", GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PixelOps, DirectDrawLandsAtTheRasterPositionInWindowRows)
{
    const Bytes image = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};  // two RGBA pixels
    rasterAt(10.0f, 20.0f);
    RenDrawPixels(gc, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, image.data(), &gc->rasterPos);
    const std::vector<uint32_t> words = sentWords();
    // One inline image: pitch 8 bytes, column 10, row -20, two pixels up one row.
    EXPECT_TRUE(containsRun(words, {0xEF610000, 0, 0xB02000D0, 8u << 11, 10u << 16 | 0xFFEC, 2u << 16 | 0xFFFF}));
    EXPECT_TRUE(containsRun(words, {0xE04200FF, 0xC7074787}));
    EXPECT_EQ(windowPixel(10, 20), 0x40102030u);
    EXPECT_EQ(windowPixel(11, 20), 0x80506070u);
    EXPECT_EQ(errors(), "");
}

// An image of `bytes` varied bytes starting `offset` bytes after an 8-byte
// boundary.
struct OffsetImage {
    std::vector<uint64_t> storage;
    uint8_t* image;
    OffsetImage(size_t bytes, size_t offset)
        : storage(bytes / 8 + 2), image(reinterpret_cast<uint8_t*>(storage.data()) + offset)
    {
        for (size_t i = 0; i < bytes; ++i)
            image[i] = uint8_t(i * 7 + i / 1024);
    }
};

struct SizeCase {
    const char* name;
    int width, height;
    size_t offset;  // of the image's first byte from an 8-byte boundary
    bool dma;       // the large-write slot
};

class PixelDrawSizes : public PixelOps, public ::testing::WithParamInterface<SizeCase> {};

// Small images go inline in one packet, rows longer than a buffer stream
// across buffers, taller ones in bands of whole rows; 0x31000 bytes or more
// from an 8-byte boundary go by DMA.  Every road puts down the same pixels.
TEST_P(PixelDrawSizes, EveryWriteRoadPutsDownTheWholeImage)
{
    const SizeCase& c = GetParam();
    const size_t bytes = size_t(c.width) * size_t(c.height) * 4;
    OffsetImage storage(bytes, c.offset);
    uint8_t* image = storage.image;
    rasterAt(0.0f, 0.0f);
    RenDrawPixels(gc, c.width, c.height, GL_RGBA, GL_UNSIGNED_BYTE, image, &gc->rasterPos);
    submit();
    uint32_t dmaWrites = 0;
    for (const kxsim::DmaRecord& d : kxsim::simDmaTransfers())
        dmaWrites += d.record[16] == 32;
    EXPECT_EQ(dmaWrites, c.dma ? 1u : 0u);
    // The transfer's frame reaches the adapter ahead of the DMA it places.
    const std::vector<kxsim::SimPacket> packets = kxsim::simPackets();
    EXPECT_EQ(std::count_if(packets.begin(), packets.end(), [](const auto& p) { return p.header == 0xA02000D0; }),
              c.dma ? 1 : 0);
    for (int y : {0, c.height / 2, c.height - 1})
        for (int x : {0, c.width / 3, c.width - 1}) {
            const uint8_t* p = image + (size_t(y) * size_t(c.width) + size_t(x)) * 4;
            EXPECT_EQ(windowPixel(x, y), uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2])
                << x << "," << y;
        }
    EXPECT_EQ(errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, PixelDrawSizes,
                         ::testing::Values(SizeCase{"Inline", 16, 8, 0, false},
                                           SizeCase{"Bands", 200, 40, 0, false},
                                           SizeCase{"LongRows", 1100, 3, 0, false},
                                           SizeCase{"LargeAligned", 256, 200, 0, true},
                                           SizeCase{"LargeUnaligned", 256, 200, 4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PixelOps, ReadIntoAnUnalignedBufferGoesThroughAnAlignedOne)
{
    const Bytes image = pattern(5 * 3 * 4);
    rasterAt(0.0f, 0.0f);
    RenDrawPixels(gc, 5, 3, GL_RGBA, GL_UNSIGNED_BYTE, image.data(), &gc->rasterPos);
    std::vector<uint64_t> storage(16);
    uint8_t* out = reinterpret_cast<uint8_t*>(storage.data()) + 4;
    RenReadPixels(gc, 0, 0, 5, 3, GL_RGBA, GL_UNSIGNED_BYTE, out);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), out));
    EXPECT_EQ(errors(), "");
}

// The image DMA methods close the visibility mode's open stream before
// their frame; without an open stream they send no occlusion words.
struct OcclusionCloseCase {
    const char* name;
    bool open;
    uint32_t frame;  // the DMA frame's header
    void (*call)(GLContext*);  // with the raster position at the window's corner
};

class PixelOcclusionClose : public PixelOps, public ::testing::WithParamInterface<OcclusionCloseCase> {};

TEST_P(PixelOcclusionClose, StreamIsClosedBeforeTheFrame)
{
    const OcclusionCloseCase& c = GetParam();
    gc->visibility.occlusionStreamsActive = c.open ? 1 : 0;
    rasterAt(0.0f, 0.0f);
    c.call(gc);
    const std::vector<uint32_t> words = sentWords();
    const std::vector<uint32_t> close = {0xE01F0001, 0, 0xEF6000FF, 0x5F, 0xE01F0001, 1};
    const auto at = std::search(words.begin(), words.end(), close.begin(), close.end());
    const auto frame = std::find(words.begin(), words.end(), c.frame);
    ASSERT_NE(frame, words.end());
    EXPECT_EQ(at != words.end(), c.open);
    EXPECT_TRUE(at == words.end() || at < frame);
    EXPECT_EQ(gc->visibility.occlusionStreamsActive, 0);
    EXPECT_EQ(errors(), "");
}

void drawLargeImage(GLContext* gc)
{
    OffsetImage storage(256 * 200 * 4, 0);
    RenDrawPixels(gc, 256, 200, GL_RGBA, GL_UNSIGNED_BYTE, storage.image, &gc->rasterPos);
}
void readSmallImage(GLContext* gc)
{
    uint32_t out[4];
    RenReadPixels(gc, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

INSTANTIATE_TEST_SUITE_P(Methods, PixelOcclusionClose,
                         ::testing::Values(OcclusionCloseCase{"DmaWriteOpen", true, 0xA02000D0, drawLargeImage},
                                           OcclusionCloseCase{"DmaWriteClosed", false, 0xA02000D0, drawLargeImage},
                                           OcclusionCloseCase{"DmaReadOpen", true, 0xA01000B0, readSmallImage}),
                         [](const auto& info) { return std::string(info.param.name); });

// A read-back through the queue's buffers: the caller's read frame names
// a window rectangle, and its rows arrive in the descriptor's rows, which
// lie further apart than the rows are long.  The image spans more chunks
// than the queue has buffers, and chunks end inside rows.
TEST_F(PixelOps, QueueReadBackFillsTheDescriptorsRows)
{
    constexpr int kWidth = 60, kHeight = 90, kStride = kWidth * 4 + 12;
    const Bytes image = pattern(size_t(kWidth) * kHeight * 4, 3);
    rasterAt(0.0f, 0.0f);
    RenDrawPixels(gc, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, image.data(), &gc->rasterPos);
    PixelDescriptor d{};
    d.bytesPerPixel = 4;
    d.rowBytes = kWidth * 4;
    d.rowStride = kStride;
    d.imageStride = kStride * kHeight;
    const uint32_t size = uint32_t(image.size());
    ASSERT_GT(size, 4 * 4064u);
    // Twice: the second read needs the buffers the first one gave back.
    for (int pass = 0; pass < 2; ++pass) {
        window();
        gc->cmd.writePointer = putWords(kxReserveWords(gc, 8), 0xE040002F, 0x3F20u, 0xE04100FF, 0xC7074787u,
                                        0xA01000B0, uint32_t(kStride * 8) << 8, 0u,
                                        uint32_t(kWidth) << 16 | uint16_t(-kHeight));
        Bytes out(size_t(kStride) * kHeight, 0xEE);
        d.start = out.data();
        ASSERT_EQ(ZarnUQExtractImageData(gc, size, &d), 0);
        for (int r = 0; r < kHeight; ++r) {
            const uint8_t* row = out.data() + size_t(r) * kStride;
            ASSERT_TRUE(std::equal(row, row + kWidth * 4, image.begin() + size_t(r) * kWidth * 4))
                << "pass " << pass << " row " << r;
            ASSERT_EQ(Bytes(row + kWidth * 4, row + kStride), Bytes(12, 0xEE)) << "pass " << pass << " row " << r;
        }
        EXPECT_TRUE(containsRun(sentWords(), {0xE04100FF, 0x074787C7, 0xE04200FF, 0x074787C7}));
    }
    EXPECT_EQ(errors(), "");

    // Nothing to read, or nothing to read into: no words, no waiting.
    EXPECT_EQ(ZarnUQExtractImageData(gc, 0, &d), 0);
    EXPECT_EQ(ZarnUQExtractImageData(gc, size, nullptr), 0);
}

TEST_F(PixelOps, ScaledReadTakesTheConvertedRoad)
{
    const Bytes image = {100, 60, 20, 255};
    rasterAt(0.0f, 0.0f);
    RenDrawPixels(gc, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, image.data(), &gc->rasterPos);
    gc->pixel.colorScale[0] = 2.0f;
    gc->pixel.pixelDirty |= 0x1000;
    EXPECT_EQ(read(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4), (Bytes{200, 60, 20, 255}));
    EXPECT_EQ(errors(), "");
}

TEST_F(PixelOps, StencilDrawOpensTheStencilPlanesAndPutsTheMasksBack)
{
    RasterDerivedState& r = gc->rasterDerived;
    r.fragmentEnableWord = 0x00101105;
    r.fragmentWriteSelect = 0x18;
    r.fragmentWriteWord = 0x1000;
    r.drawBufferSelect26 = 0x78;
    r.drawBufferSelect27 = 0x60;
    const DrawBufferEntry& e = r.drawBufferEntries[r.drawBuffer];
    const Bytes stencil = {1, 2, 3, 4};
    rasterAt(2.0f, 2.0f);
    RenDrawPixels(gc, 2, 2, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data(), &gc->rasterPos);
    const std::vector<uint32_t> words = sentWords();
    EXPECT_TRUE(containsRun(words, {0x1200002C, 0, 0x12800018, 0x10000, 0xE0260078, 0, 0xE0270060, 0}));
    EXPECT_TRUE(containsRun(words, {0xE04200FF, 0x07070707, 0xE04000AF, 0x3F08}));
    EXPECT_TRUE(containsRun(words, {0x1200002C, 0x00101105, 0x12800018, 0x1000, 0xE0260078, e.register26,
                                    0xE0270060, e.register27}));
    EXPECT_EQ(r.fragmentEnableWord, 0x00101105u);
    EXPECT_EQ(errors(), "");
}

TEST_F(PixelOps, DepthDrawSendsItsRasterDepthAndClosesTheImage)
{
    gc->enable.rasterEnables |= kRasterDepthTest;
    gc->rasterPos.rasterVertex.frontColor = 0xFF102030;
    const uint32_t depth[2] = {0x10000000, 0x20000000};
    rasterAt(2.0f, 2.0f);
    gc->rasterPos.rasterVertex.windowPos[2] = 0.5f;
    RenDrawPixels(gc, 2, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depth, &gc->rasterPos);
    const std::vector<uint32_t> words = sentWords();
    EXPECT_TRUE(containsRun(words, {0xC8B00001, 0x80008, 8388607, 0xFF102030}));
    EXPECT_TRUE(containsRun(words, {0xE04200FF, 0x00C78747, 0xE04000AF, 0x10003F20}));
    EXPECT_TRUE(containsRun(words, {0xE0400080, 0}));
    EXPECT_EQ(errors(), "");
}

struct UnitFlushCase {
    const char* name;
    uint32_t units;
    bool unitPairs;  // the 0xE0A00002 pairs around the flush
};

class PixelUnitFlush : public PixelOps, public ::testing::WithParamInterface<UnitFlushCase> {};

// Textured draws flush the texture units after the raster attributes; with
// one unit in use the flush names the unit count around its two packets.
TEST_P(PixelUnitFlush, FlushFollowsTheRasterAttributes)
{
    const UnitFlushCase& c = GetParam();
    gc->enable.textureEnables = kTexture2D;
    gc->texBackEnd.activeUnitCount = c.units;
    gc->raster.depthFunc = GL_LESS;
    const Bytes image = {1, 2, 3, 4};
    rasterAt(0.0f, 0.0f);
    sentWords();
    RenDrawPixels(gc, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, image.data(), &gc->rasterPos);
    const std::vector<uint32_t> words = sentWords();
    EXPECT_EQ(containsRun(words, {0xE0A00002, 0x10}), c.unitPairs);
    EXPECT_EQ(containsRun(words, {0xE0A00002, 0}), c.unitPairs);
    EXPECT_TRUE(containsRun(words, {0x800C0003, 0x80000000, 0, 0x800C0003, 0, 0}));
    EXPECT_TRUE(containsRun(words, {0xE0210010, 1u << 16}));
    EXPECT_EQ(errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Units, PixelUnitFlush,
                         ::testing::Values(UnitFlushCase{"OneUnit", 1, true}, UnitFlushCase{"TwoUnits", 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Index-to-RGBA maps of two entries: index 0 blue, index 1 red (opaque),
// in force while the object lives.
struct BlueRedIndexMaps {
    explicit BlueRedIndexMaps(GLContext* gc) : gc(gc)
    {
        static float red[2] = {0.0f, 1.0f}, green[2] = {0.0f, 0.0f}, blue[2] = {1.0f, 0.0f}, alpha[2] = {1.0f, 1.0f};
        float* maps[4] = {red, green, blue, alpha};
        for (int c = 0; c < 4; ++c) {
            gc->pixel.pixelMapIndexTables[c] = maps[c];
            gc->pixel.pixelMapIndexSizes[c] = 2;
        }
        gc->pixel.pixelDirty |= 0xF0;
    }
    ~BlueRedIndexMaps()
    {
        for (float*& m : gc->pixel.pixelMapIndexTables)
            m = nullptr;
    }
    GLContext* gc;
};

// A bitmap drawn as COLOR_INDEX in RGBA mode: its 1 bits take the colour of
// index 1, its 0 bits that of index 0, through the index-to-RGBA maps.
TEST_F(PixelOps, DrawnBitmapTakesTheColoursOfIndicesZeroAndOne)
{
    BlueRedIndexMaps maps(gc);
    const uint8_t bits[1] = {0x40};  // pixel 1 of 3 set
    rasterAt(4.0f, 6.0f);
    RenDrawPixelsBitmap(gc, 3, 1, GL_COLOR_INDEX, GL_BITMAP, bits, &gc->rasterPos);
    EXPECT_EQ(windowPixel(4, 6), 0xFF0000FFu);
    EXPECT_EQ(windowPixel(5, 6), 0xFFFF0000u);
    EXPECT_EQ(windowPixel(6, 6), 0xFF0000FFu);
    EXPECT_EQ(errors(), "");
}

// Zoomed, the bitmap's bits keep their places: each source pixel becomes
// zoomX pixels of its own colour, left to right, in both bit orders.
TEST_F(PixelOps, ZoomedBitmapKeepsEachBitInPlace)
{
    BlueRedIndexMaps maps(gc);
    gc->pixel.zoomX = 2.0f;
    gc->pixel.zoomY = 1.0f;
    const bool set[5] = {true, true, false, false, true};
    for (const bool lsbFirst : {false, true}) {
        const uint8_t bits[1] = {uint8_t(lsbFirst ? 0x13 : 0xC8)};
        gc->pixel.pixelStore.unpackLsbFirst = lsbFirst;
        gc->pixel.pixelDirty |= kDirtyFlagWord;
        rasterAt(4.0f, 6.0f);
        RenDrawPixelsBitmap(gc, 5, 1, GL_COLOR_INDEX, GL_BITMAP, bits, &gc->rasterPos);
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(windowPixel(4 + x, 6), set[x / 2] ? 0xFFFF0000u : 0xFF0000FFu)
                << "pixel " << x << (lsbFirst ? ", least significant bit first" : "");
    }
    gc->pixel.pixelStore.unpackLsbFirst = 0;
    EXPECT_EQ(errors(), "");
}

struct OutOfMemoryCase {
    const char* name;
    bool draw;  // else a read
};

class PixelOutOfMemory : public PixelOps, public ::testing::WithParamInterface<OutOfMemoryCase> {};

// A converted draw or read without memory for its buffer records
// GL_OUT_OF_MEMORY and moves no pixel: the read leaves the client's bytes.
TEST_P(PixelOutOfMemory, RecordsTheErrorAndMovesNothing)
{
    const std::vector<float> image(4 * 4, 0.5f);
    rasterAt(0.0f, 0.0f);
    sentWords();
    Bytes out(16 * 4, 0xEE);
    kxAllocFailHook = [](uint32_t) { return true; };
    if (GetParam().draw)
        RenDrawPixels(gc, 4, 1, GL_RGBA, GL_FLOAT, image.data(), &gc->rasterPos);
    else
        RenReadPixels(gc, 0, 0, 4, 1, GL_RGBA, GL_FLOAT, out.data());
    kxAllocFailHook = nullptr;
    EXPECT_EQ(gc->bind.error, GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(out, Bytes(16 * 4, 0xEE));
    const std::vector<uint32_t> words = sentWords();
    EXPECT_FALSE(containsRun(words, {0xB02000D0}));
    EXPECT_FALSE(containsRun(words, {0xA01000B0}));
}

INSTANTIATE_TEST_SUITE_P(Buffers, PixelOutOfMemory,
                         ::testing::Values(OutOfMemoryCase{"ConvertedDraw", true}, OutOfMemoryCase{"ConvertedRead", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the adapter's zoom -----------------------------------------------------------

// The texel load of one tile: the zoom texture's level 0, texel (0, 0),
// the level's shape, rows of width RGBA pixels.
std::vector<uint32_t> tileLoad(uint32_t origin, uint32_t log2W, uint32_t log2H, uint32_t width, uint32_t rows)
{
    return {0xB062009E, origin, 0, log2W << 24 | log2H << 20, width * 4 << 11, width << 16 | rows};
}
std::vector<uint32_t> rect(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1)
{
    std::vector<uint32_t> w(kTexturedRectWords);
    texturedRectWords(x0, y0, x1, y1, s0, t0, s1, t1, w.data());
    return w;
}

// Zoom 2 x 2 of a 100 x 50 image with the nicest filtering: one texture of
// 128 x 64, loaded inline, and one rectangle of 200 x 100 textured up to
// 100 / 128 and 50 / 64; the texture state is the application's again after.
TEST_F(PixelZoom, NicestZoomLoadsTheTextureAndDrawsOneRectangle)
{
    gc->pixel.zoomX = gc->pixel.zoomY = 2.0f;
    gc->raster.pixelFilterHint = GL_NICEST;
    TextureObject* bound = gc->texture.textureUnits[0].boundTexture2D;
    const Bytes img = image(100, 50);
    rasterAt(10.0f, 20.0f);
    sentWords();
    RenDrawPixels(gc, 100, 50, GL_RGBA, GL_UNSIGNED_BYTE, img.data(), &gc->rasterPos);
    const std::vector<uint32_t> words = sentWords();
    EXPECT_TRUE(containsRun(words, {0xE0060011, 0}));
    EXPECT_TRUE(containsRun(words, {0xE04200FF, 0xC7074787, 0xE04000AF}));
    EXPECT_TRUE(containsRun(words, tileLoad(zoomOrigin(), 7, 6, 100, 50)));
    EXPECT_TRUE(containsRun(words, rect(10, 20, 210, 120, 0, 0, 0.78125f, 0.78125f)));
    EXPECT_FALSE(containsRun(words, {0xB02000D0})) << "no image write";
    EXPECT_EQ(gc->texture.extraDefaultTexture->minFilter, 1);
    EXPECT_EQ(gc->texture.textureUnits[0].boundTexture2D, bound);
    EXPECT_EQ(gc->enable.textureEnables, 0u);
    EXPECT_EQ(gc->texBackEnd.activeTextureObjects[0], nullptr);
    EXPECT_EQ(errors(), "");
}

// The rectangle is drawn with coordinate generation and polygon modes
// off; what was on is written back after it.
TEST_F(PixelZoom, GenerationAndPolygonModeComeBack)
{
    gc->pixel.zoomX = 2.0f;
    gc->enable.texGenEnables = 0x1 | 0x8 | 0x10;  // unit 0's S and Q, unit 1's S
    gc->enable.rasterEnables |= kRasterCullFace;
    gc->raster.polygonModeBits = 0x5;
    gc->raster.cullFaceBits = 0x3;
    const Bytes img = image(2, 2);
    sentWords();
    rasterAt(0.0f, 0.0f);
    RenDrawPixels(gc, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, img.data(), &gc->rasterPos);
    const std::vector<uint32_t> words = sentWords();
    EXPECT_TRUE(containsRun(words, {0x20700001, 0, 0x20800001, 0, 0x20900001, 0, 0xE0060011, 0}));
    EXPECT_TRUE(containsRun(words, {0xE0060011, 0x7, 0x20700001, 1, 0x20900001, 1}));
    EXPECT_FALSE(containsRun(words, {0x20800001, 1}));
    EXPECT_EQ(gc->enable.texGenEnables, 0x1u | 0x8 | 0x10);
    EXPECT_EQ(errors(), "");
}

struct ZoomPixelsCase {
    const char* name;
    float zoomX, zoomY;
    int width, height;
};

class PixelZoomPixels : public PixelZoom, public ::testing::WithParamInterface<ZoomPixelsCase> {};

// What the zoomed rectangle puts down: every pixel of the zoomed image
// the source pixel it replicates, mirrored zooms running the other way.
TEST_P(PixelZoomPixels, EveryZoomedPixelShowsItsSourcePixel)
{
    const ZoomPixelsCase& c = GetParam();
    gc->pixel.zoomX = c.zoomX;
    gc->pixel.zoomY = c.zoomY;
    const Bytes img = image(c.width, c.height);
    rasterAt(100.0f, 100.0f);
    RenDrawPixels(gc, c.width, c.height, GL_RGBA, GL_UNSIGNED_BYTE, img.data(), &gc->rasterPos);
    const int zw = int(std::abs(c.zoomX) * float(c.width)), zh = int(std::abs(c.zoomY) * float(c.height));
    for (int y = 0; y < zh; ++y) {
        for (int x = 0; x < zw; ++x) {
            const int wx = c.zoomX < 0 ? 99 - x : 100 + x, wy = c.zoomY < 0 ? 99 - y : 100 + y;
            // The source pixel whose zoomed square holds the pixel's centre.
            const int i = int((float(x) + 0.5f) / std::abs(c.zoomX)), j = int((float(y) + 0.5f) / std::abs(c.zoomY));
            ASSERT_EQ(windowPixel(wx, wy), framed(img, c.width, i, j)) << "zoomed pixel " << x << ", " << y;
        }
    }
    EXPECT_EQ(errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Zooms, PixelZoomPixels,
                         ::testing::Values(ZoomPixelsCase{"TwoByThree", 2.0f, 3.0f, 5, 3},
                                           ZoomPixelsCase{"Half", 0.5f, 0.5f, 8, 6},
                                           ZoomPixelsCase{"MirroredX", -1.0f, 2.0f, 6, 2},
                                           ZoomPixelsCase{"MirroredY", 3.0f, -1.0f, 3, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// A texture the memory cannot hold is cut into tiles of the largest size
// it can: each tile keeps two loaded columns (one row) towards its
// neighbours undrawn, the next starts two columns before the drawn end of
// the last, and the drawn parts meet seamlessly.
TEST_F(PixelZoom, TilesKeepMarginsAndMeetAtTheirSeams)
{
    // Room for an 8 x 16 RGBA texture in each bank, no more: halving the
    // larger side (the width of a square) from 16 x 64 comes to it.
    const uint32_t room = ZarnAlignedImageSize(8, 16, 1, 4, nullptr);
    ASSERT_LT(room, ZarnAlignedImageSize(16, 16, 1, 4, nullptr));
    gc->raster.pixelFilterHint = GL_NICEST;
    const Bytes img = image(12, 40);
    const std::vector<uint32_t> words = drawWithRoom(room, [&] {
        rasterAt(30.0f, 40.0f);
        RenDrawPixels(gc, 12, 40, GL_RGBA, GL_UNSIGNED_BYTE, img.data(), &gc->rasterPos);
    });
    // Columns loaded [0, 8) [4, 12), drawn from 0, 6 to 12; rows loaded
    // [0, 16) [14, 30) [28, 40), drawn from 0, 15, 29 to 40.
    const uint32_t o = zoomOrigin();
    EXPECT_EQ(std::count(words.begin(), words.end(), 0xB062009Eu), 6);
    EXPECT_EQ(std::count(words.begin(), words.end(), 0xC8700004u), 6);
    EXPECT_TRUE(containsRun(words, tileLoad(o, 3, 4, 8, 16)));
    EXPECT_TRUE(containsRun(words, tileLoad(o, 3, 4, 8, 12)));
    EXPECT_TRUE(containsRun(words, rect(30, 40, 36, 55, 0, 0, 6 / 8.0f, 15 / 16.0f)));
    EXPECT_TRUE(containsRun(words, rect(36, 40, 42, 55, 2 / 8.0f, 0, 1.0f, 15 / 16.0f)));
    EXPECT_TRUE(containsRun(words, rect(30, 55, 36, 69, 0, 1 / 16.0f, 6 / 8.0f, 15 / 16.0f)));
    EXPECT_TRUE(containsRun(words, rect(36, 69, 42, 80, 2 / 8.0f, 1 / 16.0f, 1.0f, 12 / 16.0f)));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(windowPixel(30 + x, 40 + y), framed(img, 12, x, y)) << "pixel " << x << ", " << y;
    EXPECT_EQ(errors(), "");
}

class PixelZoomLoads : public PixelZoom, public ::testing::WithParamInterface<SizeCase> {};

// The zoom texture's load goes by DMA from the client's rows when they are
// contiguous, reach the write threshold and start on an 8-byte boundary;
// otherwise inline, streamed across buffers.  Both put the same texels
// down.
TEST_P(PixelZoomLoads, LargeAlignedRowsGoByDma)
{
    const SizeCase& c = GetParam();
    const size_t bytes = size_t(c.width) * size_t(c.height) * 4;
    OffsetImage storage(bytes, c.offset);
    uint8_t* img = storage.image;
    gc->pixel.zoomX = gc->pixel.zoomY = 1.0f;
    gc->raster.pixelFilterHint = GL_NICEST;
    sentWords();
    rasterAt(0.0f, 0.0f);
    RenDrawPixels(gc, c.width, c.height, GL_RGBA, GL_UNSIGNED_BYTE, img, &gc->rasterPos);
    submit();
    uint32_t dmaLoads = 0;
    for (const kxsim::DmaRecord& d : kxsim::simDmaTransfers())
        dmaLoads += d.record[16] == 32;
    EXPECT_EQ(dmaLoads, c.dma ? 1u : 0u);
    const std::vector<kxsim::SimPacket> packets = kxsim::simPackets();
    EXPECT_EQ(std::count_if(packets.begin(), packets.end(), [](const auto& p) { return p.header == 0xA062009E; }),
              c.dma ? 1 : 0);
    EXPECT_EQ(std::count_if(packets.begin(), packets.end(), [](const auto& p) { return p.header == 0xB062009E; }),
              c.dma ? 0 : 1);
    const Bytes copy(img, img + bytes);
    for (int y : {0, c.height / 2, c.height - 1})
        for (int x : {0, c.width / 3, c.width - 1})
            EXPECT_EQ(windowPixel(x, y), framed(copy, c.width, x, y)) << x << "," << y;
    EXPECT_EQ(errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, PixelZoomLoads,
                         ::testing::Values(SizeCase{"Small", 16, 8, 0, false},
                                           SizeCase{"LargeAligned", 256, 200, 0, true},
                                           SizeCase{"LargeUnaligned", 256, 200, 4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Client rows the kernel refuses are neither moved nor drawn: no DMA, no
// rectangle from what the texture held before.
TEST_F(PixelZoom, RefusedClientRowsDrawNothing)
{
    const size_t bytes = 256 * 200 * 4;
    void* locked = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(locked, MAP_FAILED);
    gc->raster.pixelFilterHint = GL_NICEST;
    sentWords();
    rasterAt(0.0f, 0.0f);
    RenDrawPixels(gc, 256, 200, GL_RGBA, GL_UNSIGNED_BYTE, locked, &gc->rasterPos);
    submit();
    EXPECT_TRUE(kxsim::simDmaTransfers().empty());
    const std::vector<uint32_t> words = sentWords();
    munmap(locked, bytes);
    for (uint32_t h : {0xA062009Eu, 0xC8700004u})
        EXPECT_EQ(std::count(words.begin(), words.end(), h), 0) << std::hex << h;
    EXPECT_EQ(errors(), "");
}

// With texturing on, or no tile size left that the memory takes, the
// processor zooms and writes the zoomed image.
TEST_F(PixelZoom, ProcessorZoomWhenTheAdapterCannot)
{
    gc->pixel.zoomX = gc->pixel.zoomY = 2.0f;
    const Bytes img = image(3, 2);
    for (bool textured : {true, false}) {
        if (textured)
            gc->enable.textureEnables = kTexture1D;
        // Textured: all the room there is; else none at all.
        const std::vector<uint32_t> words = drawWithRoom(textured ? tm.texMemInfo.freeBank0 : 0, [&] {
            rasterAt(5.0f, 5.0f);
            RenDrawPixels(gc, 3, 2, GL_RGBA, GL_UNSIGNED_BYTE, img.data(), &gc->rasterPos);
        });
        gc->enable.textureEnables = 0;
        EXPECT_FALSE(containsRun(words, {0xC8700004})) << textured;
        EXPECT_TRUE(containsRun(words, {0xB02000D0, 24u << 11, 5u << 16 | 0xFFFB, 6u << 16 | 0xFFFC})) << textured;
        EXPECT_EQ(windowPixel(10, 8), framed(img, 3, 2, 1)) << textured;
    }
    EXPECT_EQ(errors(), "");
}

struct YcbcrZoomCase {
    const char* name;
    bool textured;  // the processor zoom then converts
};

class PixelZoomYcbcr : public PixelZoom, public ::testing::WithParamInterface<YcbcrZoomCase> {};

// 4:2:2 pixels become RGBA on the way, through the texture or on the
// processor: Y 235 with neutral chroma is (254, 254, 254, 255), Y 16 black.
TEST_P(PixelZoomYcbcr, ConvertedToRgbaOnTheWay)
{
    gc->pixel.zoomX = gc->pixel.zoomY = 2.0f;
    gc->enable.textureEnables = GetParam().textured ? kTexture1D : 0;
    const Bytes img = {235, 128, 16, 128};  // Y0 Cb Y1 Cr
    sentWords();
    rasterAt(0.0f, 0.0f);
    RenDrawPixels(gc, 2, 1, 0x8470, GL_UNSIGNED_BYTE, img.data(), &gc->rasterPos);
    gc->enable.textureEnables = 0;
    const std::vector<uint32_t> words = sentWords();
    EXPECT_EQ(containsRun(words, {0xC8700004}), !GetParam().textured);
    EXPECT_TRUE(containsRun(words, {0xE04200FF, 0xC7074787, 0xE04000AF, 0x3F20}));
    window();
    for (int x : {0, 1})
        EXPECT_EQ(windowPixel(x, 1), 0xFFFEFEFEu) << x;
    for (int x : {2, 3})
        EXPECT_EQ(windowPixel(x, 1), 0xFF000000u) << x;
    EXPECT_EQ(errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Roads, PixelZoomYcbcr,
                         ::testing::Values(YcbcrZoomCase{"Texture", false}, YcbcrZoomCase{"Processor", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A converted copy that cannot be allocated records GL_OUT_OF_MEMORY and
// draws nothing, leaving the texture state alone.
TEST_F(PixelZoom, NoMemoryForTheConvertedCopyDrawsNothing)
{
    gc->pixel.zoomX = 2.0f;
    const Bytes img = {7, 8, 9, 10};
    sentWords();
    rasterAt(0.0f, 0.0f);
    kxAllocFailHook = [](uint32_t) { return true; };
    RenDrawPixels(gc, 4, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, img.data(), &gc->rasterPos);
    kxAllocFailHook = nullptr;
    EXPECT_EQ(gc->bind.error, GLenum(GL_OUT_OF_MEMORY));
    const std::vector<uint32_t> words = sentWords();
    for (uint32_t h : {0xB062009Eu, 0xC8700004u, 0xB02000D0u, 0xE0060011u})
        EXPECT_EQ(std::count(words.begin(), words.end(), h), 0) << std::hex << h;
    EXPECT_EQ(gc->texture.textureUnits[0].boundTexture2D, gc->texture.defaultTextures[1]);
}

// The zoom texture holds RGBA8 texels: a luminance image is converted to
// them for the load (the luminance in red, green and blue, alpha 255).
TEST_F(PixelZoom, LuminancePixelsLoadAsGreyTexels)
{
    gc->pixel.zoomX = 2.0f;
    const Bytes img = {7, 8, 9, 10};
    rasterAt(0.0f, 0.0f);
    sentWords();
    RenDrawPixels(gc, 4, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, img.data(), &gc->rasterPos);
    const std::vector<uint32_t> words = sentWords();
    std::vector<uint32_t> load = tileLoad(zoomOrigin(), 2, 0, 4, 1);
    for (uint8_t l : img)
        load.push_back(0xFF000000u | l * 0x010101u);
    EXPECT_TRUE(containsRun(words, {0xE04200FF, 0xC7074787, 0xE04000AF, 0x3F20}));
    EXPECT_TRUE(containsRun(words, load));
    EXPECT_EQ(errors(), "");
}

// --- Clear ---------------------------------------------------------------------------

TEST_F(PixelOps, ColorClearFillsTheWindowWithTheRoundedColour)
{
    const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    std::copy(color, color + 4, gc->raster.colorClearValue);
    RenClear(gc, GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(windowPixel(0, 0), 0xFFFF8000u);
    EXPECT_EQ(windowPixel(kWindow - 1, kWindow - 1), 0xFFFF8000u);
    EXPECT_EQ(windowPixel(kWindow, 0), 0u) << "outside the window";
    EXPECT_NE(gc->current.colorTag & 0x08, 0u);
    EXPECT_EQ(errors(), "");
}

TEST_F(PixelOps, ClearWithoutADrawBufferFillsNothing)
{
    gc->rasterDerived.drawBuffer = 13;
    gc->raster.colorClearValue[0] = 1.0f;
    RenClear(gc, GL_COLOR_BUFFER_BIT);
    const std::vector<uint32_t> words = sentWords();
    EXPECT_FALSE(containsRun(words, {0x6510000A}));
    EXPECT_TRUE(containsRun(words, {0xEF6100FF, 0, 0xEF6000FF, 0x87, 0x120000ED, 0}));
    EXPECT_EQ(windowPixel(0, 0), 0u);
}

struct DepthStencilClearCase {
    const char* name;
    GLbitfield mask;
    bool depthWriteMask;
    uint32_t enable, value;
};

class PixelDepthStencilClear : public PixelOps, public ::testing::WithParamInterface<DepthStencilClearCase> {};

// The fill of the depth and stencil planes: depth only where its writes
// are on, the stencil value in the top byte.
TEST_P(PixelDepthStencilClear, FillCarriesTheEnabledPlanesAndValues)
{
    const DepthStencilClearCase& c = GetParam();
    gc->raster.depthWriteMask = c.depthWriteMask;
    gc->raster.depthClearValue = 0.5f;
    gc->raster.stencilClearValue = 0x5A;
    gc->rasterDerived.fragmentWriteSelect = 0x18;
    RenClear(gc, c.mask);
    const std::vector<uint32_t> words = sentWords();
    EXPECT_TRUE(containsRun(words, {0x12800018, c.enable}));
    EXPECT_TRUE(containsRun(words, {0xE00100FF, c.value, 0xE0070040, 0x01000000, 0x6510000A, 0, 0x07FF07FF}));
    EXPECT_EQ(errors(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Planes, PixelDepthStencilClear,
    ::testing::Values(DepthStencilClearCase{"Depth", GL_DEPTH_BUFFER_BIT, true, 0x1000, 8388607},
                      DepthStencilClearCase{"DepthWritesOffWithStencil", GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
                                            false, 0x10000, 0x5A000000},
                      DepthStencilClearCase{"Both", GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, true, 0x11000,
                                            0x5A000000 | 8388607}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Bitmap --------------------------------------------------------------------------

TEST_F(PixelOps, BitmapDrawsItsSetBitsInTheRasterColour)
{
    gc->rasterPos.rasterVertex.frontColor = 0xFF00FF00;
    rasterAt(10.5f, 20.5f);
    const uint8_t bits[2] = {0xA0, 0x80};  // row 0: bits 0 and 2; row 1: bit 0
    RenBitmap(gc, 3, 2, 0.0f, 0.0f, bits, &gc->rasterPos);
    EXPECT_EQ(windowPixel(10, 20), 0xFF00FF00u);
    EXPECT_EQ(windowPixel(11, 20), 0u);
    EXPECT_EQ(windowPixel(12, 20), 0xFF00FF00u);
    EXPECT_EQ(windowPixel(10, 21), 0xFF00FF00u);
    EXPECT_EQ(windowPixel(11, 21), 0u);
    EXPECT_EQ(errors(), "");
}

TEST_F(PixelOps, BitmapOfNoPixelsWritesNothing)
{
    rasterAt(1.0f, 1.0f);
    sentWords();
    const uint8_t bits[1] = {0xFF};
    RenBitmap(gc, 0, 1, 0.0f, 0.0f, bits, &gc->rasterPos);
    EXPECT_TRUE(sentWords().empty());
}

// --- CopyPixels ----------------------------------------------------------------------

struct CopyCase {
    const char* name;
    int x, y, width, height;
    float dx, dy;
    size_t blits;
    uint32_t firstSource, firstDestination;  // rows of the first blit, as the packet carries them
};

class PixelCopy : public PixelOps, public ::testing::WithParamInterface<CopyCase> {};

// Disjoint rectangles move in one blit; overlapping ones row by row, in
// the order that reads each row before it is overwritten.
TEST_P(PixelCopy, CopiedRectangleMatchesTheSource)
{
    const CopyCase& c = GetParam();
    constexpr int w = 60, h = 60;
    const Bytes image = pattern(w * h * 4);
    rasterAt(0.0f, 0.0f);
    RenDrawPixels(gc, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.data(), &gc->rasterPos);
    const Bytes source = read(c.x, c.y, c.width, c.height, GL_RGBA, GL_UNSIGNED_BYTE, 4);
    sentWords();
    rasterAt(c.dx, c.dy);
    RenCopyPixels(gc, c.x, c.y, c.width, c.height, GL_COLOR, &gc->rasterPos);
    std::vector<kxsim::SimPacket> blits;
    for (const kxsim::SimPacket& p : kxsim::simPackets())
        if (p.header == 0xA00000E0 && !p.fromFifo)
            blits.push_back(p);
    ASSERT_EQ(blits.size(), c.blits);
    EXPECT_EQ(blits[0].data[0] & 0xFFFF, c.firstSource);
    EXPECT_EQ(blits[0].data[1] & 0xFFFF, c.firstDestination);
    EXPECT_EQ(read(int(c.dx), int(c.dy), c.width, c.height, GL_RGBA, GL_UNSIGNED_BYTE, 4), source);
    EXPECT_EQ(errors(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, PixelCopy,
    ::testing::Values(CopyCase{"Disjoint", 0, 0, 50, 25, 100.0f, 0.0f, 1, uint16_t(-24), uint16_t(-24)},
                      CopyCase{"OverlapUpwards", 10, 10, 30, 20, 10.0f, 20.0f, 20, uint16_t(-29), uint16_t(-39)},
                      CopyCase{"OverlapDownwards", 10, 10, 30, 20, 10.0f, 5.0f, 20, uint16_t(-10), uint16_t(-5)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PixelOps, ScaledCopyGoesThroughHostMemoryAndRestoresTheStore)
{
    const Bytes image = pattern(4 * 4 * 4);
    rasterAt(0.0f, 0.0f);
    RenDrawPixels(gc, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, image.data(), &gc->rasterPos);
    gc->pixel.pixelStore.packSkipRows = 3;
    gc->pixel.colorScale[0] = 0.5f;
    gc->pixel.pixelDirty |= 0x1000;
    const PixelStoreState before = gc->pixel.pixelStore;
    rasterAt(20.0f, 0.0f);
    RenCopyPixels(gc, 0, 0, 4, 4, GL_COLOR, &gc->rasterPos);
    EXPECT_EQ(std::memcmp(&before, &gc->pixel.pixelStore, sizeof before), 0);
    EXPECT_EQ(gc->pixel.pixelTransferFlags & 0x200000, 0u);
    // Red halved on the way, the rest as it was.
    const uint32_t src = windowPixel(1, 2), dst = windowPixel(21, 2);
    EXPECT_EQ(dst & 0xFF00FFFF, src & 0xFF00FFFF);
    EXPECT_NEAR(double((dst >> 16) & 0xFF), ((src >> 16) & 0xFF) / 2.0, 0.5);
    EXPECT_EQ(errors(), "");
}

TEST_F(PixelOps, CopyToAPositionOutsideTheAdapterRangeDoesNothing)
{
    rasterAt(40000.0f, 0.0f);
    sentWords();
    RenCopyPixels(gc, 0, 0, 4, 4, GL_COLOR, &gc->rasterPos);
    // The matrices are brought up to date first; then nothing of a copy.
    const std::vector<uint32_t> words = sentWords();
    EXPECT_FALSE(containsRun(words, {0xA00000E0}));
    EXPECT_FALSE(containsRun(words, {0xE02A0001}));
    EXPECT_EQ(gc->bind.error, GLenum(GL_NO_ERROR));
}

// --- accumulation --------------------------------------------------------------------

TEST_F(PixelOps, LoadedColoursComeBackOnReturn)
{
    gc->visual.hasAccumBuffer = true;
    const float first[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    std::copy(first, first + 4, gc->raster.colorClearValue);
    RenClear(gc, GL_COLOR_BUFFER_BIT);
    const uint32_t cleared = windowPixel(5, 5);
    RenAccumulate(gc, GL_LOAD, 1.0f);
    gc->raster.colorClearValue[0] = 0.9f;
    RenClear(gc, GL_COLOR_BUFFER_BIT);
    ASSERT_NE(windowPixel(5, 5), cleared);
    RenAccumulate(gc, GL_RETURN, 1.0f);
    EXPECT_EQ(windowPixel(5, 5), cleared);
    EXPECT_EQ(windowPixel(kWindow - 1, kWindow - 1), cleared);
    EXPECT_EQ(errors(), "");
}

TEST_F(PixelOps, AccumulatedHalvesAddUp)
{
    const Bytes image = {200, 100, 50, 255};
    rasterAt(7.0f, 9.0f);
    RenDrawPixels(gc, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, image.data(), &gc->rasterPos);
    RenClear(gc, GL_ACCUM_BUFFER_BIT);
    RenAccumulate(gc, GL_ACCUM, 0.5f);
    RenAccumulate(gc, GL_ACCUM, 0.5f);
    RenAccumulate(gc, GL_RETURN, 1.0f);
    EXPECT_EQ(read(7, 9, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4), image);
    EXPECT_EQ(errors(), "");
}

// --- colour tables -------------------------------------------------------------------

TEST_F(PixelOps, CopiedColourTableHoldsTheFrameBufferPixels)
{
    const Bytes image = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
    rasterAt(0.0f, 0.0f);
    RenDrawPixels(gc, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, image.data(), &gc->rasterPos);
    RenCopyColorTable(gc, GL_RGBA, 0, 0, 4);
    const ColorTableRecord& r = gc->texture.textureColorTables[0];
    ASSERT_NE(r.entries, nullptr);
    EXPECT_EQ(r.width, 4);
    EXPECT_EQ(r.entries[0], 0x280A141Eu);
    EXPECT_EQ(r.entries[63], 0x280A141Eu);
    EXPECT_EQ(r.entries[64], 0x50323C46u);
    EXPECT_EQ(r.entries[255], 0xA0828C96u);
    Bytes back(16);
    RenGetColorTable(gc, GL_TEXTURE_COLOR_TABLE_SGI, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back, image);
    std::free(r.entries);
    gc->texture.textureColorTables[0].entries = nullptr;
    EXPECT_EQ(errors(), "");
}

}  // namespace
