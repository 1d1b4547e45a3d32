// Items of the calls that take client memory: the capture of images with
// the unpack settings, the argument checks of the texture entries, and the
// replay of texture and map items.
#include <gtest/gtest.h>

#include "dlist/dlist_fixture.h"

#include "dlist/image_items.h"
#include "pixel/texture_object.h"
#include "swgeom/evaluator.h"

#include <numeric>

namespace listtest {
namespace {

// Byte i holds i + 1, so an expected value in the tests below names its source offset plus one: 17
// is the byte at offset 16. Values wrap to 0 after 255, which the short sources here do not reach.
std::vector<uint8_t> sequence(size_t n)
{
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), uint8_t(1));
    return v;
}

class ImageTest : public ListTest {
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        // Rows start on four-byte boundaries unless a test sets another alignment. Tests with
        // tightly packed sources set it to 1 themselves.
        store().unpackAlignment = 4;
    }
    PixelStoreState& store() { return gc->pixel.pixelStore; }

    // The item words of list 1 after compiling the commands.
    std::vector<uint32_t> compiled(const std::function<void(ProcTable*)>& commands)
    {
        // GL_COMPILE records without executing, so an error or draw belonging to the commands
        // shows up when the list is called, not here. Compiling again replaces list 1, and a test
        // that replays with CallList(gc, 1) gets the latest commands.
        out_NewList(gc, 1, GL_COMPILE);
        commands(procs());
        out_EndList(gc);
        std::vector<uint32_t> words;
        const DisplayList* list = kxFindList(names(), 1);
        // The used count is in bytes, hence the step of four. Words of successive blocks are
        // joined, so callers can compare one flat sequence. The list must exist by now, as its
        // pointer is followed without a check.
        for (const ListBlock* b = list->firstBlock; b; b = b->next)
            for (uint32_t i = 0; i < b->used; i += 4)
                words.push_back(loadWord(b->items() + i));
        return words;
    }
};

// Five RGB pixels make 15 bytes, which alignment 4 stretches to 16 in the source. The copy drops
// the sixteenth byte, so row 1 starts at 15 in the result and at 16 in the source, and three rows
// take 45 bytes rather than 48. The bytes after them keep their 0xEE filling.
TEST_F(ImageTest, RowsArePackedWithoutAlignmentGaps)
{
    EXPECT_EQ(_glGetImageSize(5, 3, GL_RGB, GL_UNSIGNED_BYTE), 45);
    const std::vector<uint8_t> src = sequence(3 * 16);  // rows of 15 bytes, aligned to 16
    std::vector<uint8_t> dst(48, 0xEE);
    _icd_glFillImage(gc, 5, 3, GL_RGB, GL_UNSIGNED_BYTE, src.data(), dst.data());
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 15; ++i)
            ASSERT_EQ(dst[row * 15 + i], src[row * 16 + i]) << row << " " << i;
    EXPECT_EQ(dst[45], 0xEE) << "nothing written past the image";
}

// A row length of 6 pixels makes the stride 12 bytes. One skipped row (12) and two skipped pixels
// (4) put the first wanted byte at offset 16, value 17. Three pixels give 17 to 22, and the second
// row starts 12 bytes later at value 29.
TEST_F(ImageTest, SkipsAndRowLengthSelectTheImage)
{
    store().unpackAlignment = 1;
    store().unpackRowLength = 6;
    store().unpackSkipRows = 1;
    store().unpackSkipPixels = 2;
    const std::vector<uint8_t> src = sequence(4 * 6 * 2);  // LUMINANCE_ALPHA: 2 bytes a pixel
    std::vector<uint8_t> dst(2 * 3 * 2);
    _icd_glFillImage(gc, 3, 2, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, src.data(), dst.data());
    const std::vector<uint8_t> expected = {17, 18, 19, 20, 21, 22, 29, 30, 31, 32, 33, 34};
    EXPECT_EQ(dst, expected);
}

// The unit of swapping is the element of the type, not the colour component. A packed type holds a
// whole RGBA pixel in one element, so the first call takes just src[0] and turns 0x0102 into
// 0x0201, while the 32-bit type reverses four bytes.
TEST_F(ImageTest, SwappedBytesAreSwappedOnceAtCapture)
{
    store().unpackSwapBytes = 1;
    const uint16_t src[4] = {0x0102, 0x0304, 0x0506, 0x0708};
    uint16_t dst[2] = {};
    _icd_glFillImage(gc, 1, 1, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, src, dst);
    EXPECT_EQ(dst[0], 0x0201);
    uint32_t words[1] = {};
    const uint32_t packed = 0x11223344;
    _icd_glFillImage(gc, 1, 1, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, &packed, words);
    EXPECT_EQ(words[0], 0x44332211u);
    uint8_t bytes[3] = {};
    const uint8_t rgb[3] = {1, 2, 3};
    _icd_glFillImage(gc, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb, bytes);
    EXPECT_EQ(bytes[0], 1) << "byte elements are never swapped";
}

// The capture has to undo both the bit order and the pixel offset, because the stored form begins
// at bit 7 of its first byte. The ten wanted pixels therefore fill one byte, 10110011, and the top
// two bits of the next, 10, with zeros after them.
TEST_F(ImageTest, BitmapsStartAtTheFirstWantedPixelMostSignificantFirst)
{
    store().unpackAlignment = 1;
    store().unpackLsbFirst = 1;
    store().unpackSkipPixels = 3;
    // Row bits, least significant first: pixels 3 .. 12 are 1,0,1,1,0,0,1,1,1,0.
    const uint8_t src[2] = {0b01101000, 0b00001110};
    uint8_t dst[2] = {};
    _icd_glFillImage(gc, 10, 1, GL_COLOR_INDEX, GL_BITMAP, src, dst);
    EXPECT_EQ(dst[0], 0b10110011);
    EXPECT_EQ(dst[1], 0b10000000);
}

// An image height of 3 makes the source images 6 bytes apart although two rows of each are wanted.
// Skipping one image starts at offset 6, value 7; rows 7,8 and 9,10 are taken, 11,12 passed over,
// and the next image starts at 13.
TEST_F(ImageTest, ThreeDimensionalImagesFollowEachOther)
{
    store().unpackAlignment = 1;
    store().unpackImageHeight = 3;
    store().unpackSkipImages = 1;
    const std::vector<uint8_t> src = sequence(3 * 3 * 2);  // three images of three rows of two
    std::vector<uint8_t> dst(2 * 2 * 2);
    _glFillImage3D(gc, 2, 2, 2, GL_LUMINANCE, GL_UNSIGNED_BYTE, src.data(), dst.data());
    const std::vector<uint8_t> expected = {7, 8, 9, 10, 13, 14, 15, 16};
    EXPECT_EQ(dst, expected);
}

// Arguments of one TexImage2D call that must be refused, and the error expected in the list. The
// height is fixed at 4 in the test, so a bad size comes from the width alone.
struct CheckCase {
    const char* name;
    GLsizei width;
    GLenum format;
    GLenum type;
    GLint internal;
    GLenum error;
};

// Several rows fix which error wins when two apply. Width 6 together with a mismatched packed type
// reports the size error. With a packed type, GL_DEPTH_COMPONENT is a real pixel format that does
// not match and gives GL_INVALID_OPERATION, while GL_RGBA8 is an internal format and no pixel
// format at all, so it gives GL_INVALID_ENUM.
const CheckCase kCheckCases[] = {
    {"WidthNotPowerOfTwo", 6, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA8, GL_INVALID_VALUE},
    {"PackedTypeWrongFormat", 4, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, GL_RGBA8, GL_INVALID_OPERATION},
    {"LaterCheckWins", 6, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, GL_RGBA8, GL_INVALID_VALUE},
    {"BadInternalFormat", 4, GL_RGBA, GL_UNSIGNED_BYTE, 0x1234, GL_INVALID_VALUE},
    {"BadFormat", 4, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, GL_RGBA8, GL_INVALID_ENUM},
    {"PackedTypeDepthFormat", 4, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT_5_6_5, GL_RGBA8, GL_INVALID_OPERATION},
    {"PackedTypeNoFormat", 4, GL_RGBA8, GL_UNSIGNED_SHORT_5_6_5, GL_RGBA8, GL_INVALID_ENUM},
    {"BitmapOnlyWithIndex", 4, GL_RGBA, GL_BITMAP, GL_RGBA8, GL_INVALID_ENUM},
};

class TexImageCheckTest : public ImageTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(TexImageCheckTest, RecordsAnErrorItem)
{
    const CheckCase& c = GetParam();
    const uint32_t texels[16] = {};
    auto words = compiled([&](ProcTable* t) {
        t->TexImage2D(gc, GL_TEXTURE_2D, 0, c.internal, c.width, 4, 0, c.format, c.type, texels);
    });
    // A short item keeps its payload size in bytes in the upper half of the first word and its
    // opcode below. An error item has a payload of 4 bytes, the error code, and stands in place of
    // the refused call.
    EXPECT_EQ(words, (std::vector<uint32_t>{4u << 16 | kOpError, c.error}));
    // The error waits in the list for replay, so compiling must leave the context's own error
    // untouched.
    EXPECT_EQ(takeError(), GL_NO_ERROR);
}

INSTANTIATE_TEST_SUITE_P(Arguments, TexImageCheckTest, ::testing::ValuesIn(kCheckCases), ByName());

TEST_F(ImageTest, TexImageWithoutPixelsStoresNoImage)
{
    auto words =
        compiled([&](ProcTable* t) { t->TexImage2D(gc, GL_TEXTURE_2D, 1, GL_RGB, 8, 4, 0, GL_RGB, GL_FLOAT, nullptr); });
    // A long item carries its payload size in a second word. Here that is 32, the eight arguments
    // of four bytes, with no image bytes after them because the pixel pointer was null.
    EXPECT_EQ(words, (std::vector<uint32_t>{kLongItem | kOpTexImage2D, 32, GL_TEXTURE_2D, 1, GL_RGB, 8, 4, 0, GL_RGB,
                                            GL_FLOAT}));
}

TEST_F(ImageTest, TexImageStoresThePackedImagePadded)
{
    store().unpackAlignment = 8;
    const std::vector<uint8_t> src = sequence(2 * 8);  // two rows of 3 bytes, 8 apart
    auto words = compiled([&](ProcTable* t) {
        t->TexImage1D(gc, GL_TEXTURE_1D, 0, GL_LUMINANCE, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, src.data());
    });
    // Two header words, seven arguments, then the image: two RGB pixels are 6 bytes, rounded up to
    // 8 so that the next item starts on a word. The size word counts the padding too, 28 + 8.
    ASSERT_EQ(words.size(), 2u + 7 + 2);
    EXPECT_EQ(words[1], 28u + 8);
    // The words are loaded little-endian, so image bytes 1, 2, 3, 4 read as 0x04030201.
    EXPECT_EQ(words[9], 0x04030201u);
    EXPECT_EQ(words[10], 0x00000605u) << "six image bytes, padded with zeros";
}

// The counter lives outside the test because a procedure table entry is a plain function pointer
// and cannot carry captured state.
int proxyCalls = 0;
void countTexImage2D(GLContext*, GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const GLvoid*)
{
    ++proxyCalls;
}

// A proxy call asks whether a texture would fit, and the program wants the answer immediately. It
// therefore goes straight to the render table even while a list is compiled, and leaves no item
// behind.
TEST_F(ImageTest, ProxyTexImageTakesEffectAtOnce)
{
    proxyCalls = 0;
    gc->tables.renderProcs[0]->TexImage2D = countTexImage2D;
    auto words = compiled([&](ProcTable* t) {
        t->TexImage2D(gc, GL_PROXY_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    });
    EXPECT_TRUE(words.empty());
    EXPECT_EQ(proxyCalls, 1);
}

// The list holds one image that is accepted and one at level 13 that is refused. The counters must
// rise by exactly one, which shows that the refused image does not mark the texture as changed,
// and the lock word must be back at 0 after both.
TEST_F(ImageTest, TexImageReplayLocksChangesAndRestoresTheStore)
{
    TextureObject* object = gc->texture.textureUnits[0].boundTexture2D;
    ASSERT_NE(object, nullptr);
    const uint32_t changes = object->changeCount, generation = *gc->texture.textureGeneration;
    compiled([&](ProcTable* t) {
        t->TexImage2D(gc, GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        t->TexImage2D(gc, GL_TEXTURE_2D, 13, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    });
    // Cleared here so that the bits tested below can come from the replay alone.
    gc->pixel.pixelDirty = 0;
    procs()->CallList(gc, 1);
    EXPECT_EQ(object->changeCount, changes + 1);
    EXPECT_EQ(*gc->texture.textureGeneration, generation + 1);
    EXPECT_EQ(*object->lockWord, 0u);
    // Captured images are already packed, so replay cannot read them with the application's unpack
    // settings. Afterwards the active store must again be the context's own, and the dirty bits
    // tell later code that the settings were exchanged.
    EXPECT_EQ(gc->pixel.activePixelStore, &gc->pixel.pixelStore);
    EXPECT_EQ(gc->pixel.pixelDirty & 0xC00, 0xC00u);
    EXPECT_EQ(takeError(), GL_INVALID_VALUE) << "level 13 refused when replayed";
}

// A replayed image keeps the context's own limits as the immediate entries
// do: the levels to log2 of the largest size, negative ones refused, and a
// copied rectangle with a negative side refused, an empty one outside the
// level too.
TEST_F(ImageTest, ReplayKeepsTheContextsLimits)
{
    // 64 is 2 to the 6th, so levels 0 to 6 exist and level 7 is the first one refused. The level 0
    // image of 2 x 2 defined here also serves the copy calls further down.
    gc->texture.maxTextureSize = 64;
    compiled([&](ProcTable* t) {
        t->TexImage2D(gc, GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        t->TexImage2D(gc, GL_TEXTURE_2D, 7, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    });
    procs()->CallList(gc, 1);
    EXPECT_EQ(takeError(), GL_INVALID_VALUE) << "level 7 beyond a limit of 64";
    // The unary plus turns the lambdas into function pointers of one type, without which the
    // braced list could not be deduced. In order, the calls have a negative level, a width of 128
    // above the limit of 64, a negative width, an empty rectangle at x offset -1, and an empty one
    // at y offset 3 above a level 2 high.
    for (auto call : {+[](ProcTable* t, GLContext* g) {
                          t->TexImage2D(g, GL_TEXTURE_2D, -1, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
                      },
                      +[](ProcTable* t, GLContext* g) {
                          t->TexImage2D(g, GL_TEXTURE_2D, 0, GL_RGBA, 128, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
                      },
                      +[](ProcTable* t, GLContext* g) { t->CopyTexSubImage2D(g, GL_TEXTURE_2D, 0, 0, 0, 0, 0, -2, 2); },
                      +[](ProcTable* t, GLContext* g) { t->CopyTexSubImage2D(g, GL_TEXTURE_2D, 0, -1, 0, 0, 0, 0, 2); },
                      +[](ProcTable* t, GLContext* g) { t->CopyTexSubImage2D(g, GL_TEXTURE_2D, 0, 0, 3, 0, 0, 2, 0); }}) {
        // One list for one call, so that an error can be traced to the call that raised it.
        compiled([&](ProcTable* t) { call(t, gc); });
        procs()->CallList(gc, 1);
        EXPECT_EQ(takeError(), GL_INVALID_VALUE);
    }
}

// Arguments of one Map1f call that must be refused. The lower bound u1 is 0 in the test, so a u2
// of 0 makes the range empty.
struct MapCase {
    const char* name;
    GLint order;
    GLfloat u2;
    GLenum target;
    GLenum error;
};

const MapCase kMapCases[] = {
    {"OrderAboveSixteen", 17, 1, GL_MAP1_VERTEX_3, GL_INVALID_VALUE},
    {"EmptyRange", 2, 0, GL_MAP1_VERTEX_3, GL_INVALID_VALUE},
    {"NotAMapTarget", 2, 1, GL_TEXTURE_2D, GL_INVALID_ENUM},
};

class MapCheckTest : public ImageTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(MapCheckTest, RecordsAnErrorItem)
{
    const MapCase& c = GetParam();
    // Large enough for the case of order 17, which at a stride of 3 spans 51 values.
    const GLfloat points[64] = {};
    auto words = compiled([&](ProcTable* t) { t->Map1f(gc, c.target, 0, c.u2, 3, c.order, points); });
    EXPECT_EQ(words, (std::vector<uint32_t>{4u << 16 | kOpError, c.error}));
}

INSTANTIATE_TEST_SUITE_P(Arguments, MapCheckTest, ::testing::ValuesIn(kMapCases), ByName());

// Points are captured as floats without the gaps of the caller's stride, so the doubles 1, 2, 3,
// -1, 4, 5, 6, -1 must arrive as the six values 1 to 6.
TEST_F(ImageTest, MapReplaySetsTheControlPoints)
{
    // The map tables must be set up before the replay stores into them, and are released at the
    // end of the test.
    _glInitEvaluatorState(gc);
    const GLdouble points[8] = {1, 2, 3, -1, 4, 5, 6, -1};  // stride 4: the fourth value of each is skipped
    compiled([&](ProcTable* t) { t->Map1d(gc, GL_MAP1_VERTEX_3, 0.5, 2, 4, 2, points); });
    procs()->CallList(gc, 1);
    // Maps are stored by the distance of their target from GL_MAP1_COLOR_4, the lowest of the
    // one-dimensional targets.
    const int index = GL_MAP1_VERTEX_3 - GL_MAP1_COLOR_4;
    EXPECT_EQ(gc->evalMaps.map1[index].order, 2);
    EXPECT_EQ(gc->evalMaps.map1[index].u1, 0.5f);
    const float* p = gc->evalMaps.map1Points[index];
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<float>(p, p + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(takeError(), GL_NO_ERROR);
    _glFreeEvaluatorState(gc);
}

// This entry takes no strides: the 2 x 2 points of three values follow one another, so all twelve
// floats must be stored in the order given.
TEST_F(ImageTest, ExportedMapLoadTakesPackedPoints)
{
    _glInitEvaluatorState(gc);
    const GLfloat points[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2 points of 3 values
    _gllei_Map2f(gc, GL_MAP2_VERTEX_3, 2, 2, 0, 1, -1, 1, points);
    const int index = GL_MAP2_VERTEX_3 - GL_MAP2_COLOR_4;
    EXPECT_EQ(gc->evalMaps.map2[index].uorder, 2);
    EXPECT_EQ(gc->evalMaps.map2[index].v1, -1.0f);
    const float* p = gc->evalMaps.map2Points[index];
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<float>(p, p + 12), std::vector<float>(points, points + 12));
    _gllei_Map1d(gc, GL_MAP1_COLOR_4, 17, 0, 1, points);
    EXPECT_EQ(takeError(), GL_INVALID_VALUE) << "an order above the limit is refused as by glMap1";
    _glFreeEvaluatorState(gc);
}

// A stipple is a 32 x 32 bitmap, 128 bytes, which still fits the size field of a short item: one
// header word and 32 data words. With the least significant bit first, 0x01 sets the first pixel
// of eight, which is stored as 0x80.
TEST_F(ImageTest, PolygonStippleIsCapturedAsABitmap)
{
    store().unpackAlignment = 1;
    store().unpackLsbFirst = 1;
    std::vector<uint8_t> mask(128, 0x01);
    auto words = compiled([&](ProcTable* t) { t->PolygonStipple(gc, mask.data()); });
    ASSERT_EQ(words.size(), 33u);
    EXPECT_EQ(words[0], 128u << 16 | kOpPolygonStipple);
    EXPECT_EQ(words[1], 0x80808080u) << "stored most significant bit first";
}

// ---------------------------------------------------------------------
// Pixel draws and colour tables.

TEST_F(ImageTest, BitmapStoresItsValuesThenTheBitsMostSignificantFirst)
{
    store().unpackAlignment = 1;
    store().unpackLsbFirst = 1;
    const uint8_t bits[4] = {0x01, 0x80, 0x03, 0x00};  // two rows of 10 pixels, two bytes each
    auto words = compiled([&](ProcTable* t) { t->Bitmap(gc, 10, 2, 1.5f, -2, 11, 0.25f, bits); });
    EXPECT_EQ(words, (std::vector<uint32_t>{kLongItem | kOpBitmap, 28, 10, 2, statetest::f(1.5f), statetest::f(-2),
                                            statetest::f(11), statetest::f(0.25f), 0x00c00180}));
}

// Null bits with an empty size are a legal way to move the raster position, so the item must still
// be recorded. Its payload is just the six values, 24 bytes.
TEST_F(ImageTest, BitmapWithoutBitsOnlyMovesTheRasterPosition)
{
    auto words = compiled([&](ProcTable* t) { t->Bitmap(gc, 0, 0, 0, 0, 3, 4, nullptr); });
    EXPECT_EQ(words, (std::vector<uint32_t>{kLongItem | kOpBitmap, 24, 0, 0, 0, 0, statetest::f(3), statetest::f(4)}));
}

// One call and its expected outcome. The call is a function object because the cases go to
// different entries with different arguments.
struct PixelCheckCase {
    const char* name;
    std::function<void(GLContext*, ProcTable*)> call;
    GLenum error;  // GL_NO_ERROR: an item of the call is recorded
};

// 256 bytes of zeros, enough for the cases that are recorded. The colour table of 512 RGBA entries
// would need 2048, so that case depends on the size being refused before the pixels are read.
const uint32_t kSomePixels[64] = {};

// The draw cases also fix the order of the checks: a negative width is reported even though the
// format 0x1234 is bad as well, and an unknown format gives GL_INVALID_ENUM before its mismatch
// with a packed type is considered. A bitmap may hold stencil indices but not colours.
const PixelCheckCase kPixelCheckCases[] = {
    {"DrawPixelsNegativeWidth",
     [](GLContext* gc, ProcTable* t) { t->DrawPixels(gc, -1, 2, 0x1234, GL_FLOAT, kSomePixels); }, GL_INVALID_VALUE},
    {"DrawPixelsBadFormat",
     [](GLContext* gc, ProcTable* t) { t->DrawPixels(gc, 1, 2, 0x1234, GL_UNSIGNED_SHORT_5_6_5, kSomePixels); },
     GL_INVALID_ENUM},
    {"DrawPixelsPackedTypeWrongFormat",
     [](GLContext* gc, ProcTable* t) { t->DrawPixels(gc, 1, 2, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, kSomePixels); },
     GL_INVALID_OPERATION},
    {"DrawPixelsBitmapOfStencil",
     [](GLContext* gc, ProcTable* t) { t->DrawPixels(gc, 8, 2, GL_STENCIL_INDEX, GL_BITMAP, kSomePixels); },
     GL_NO_ERROR},
    {"DrawPixelsBitmapOfColors",
     [](GLContext* gc, ProcTable* t) { t->DrawPixels(gc, 8, 2, GL_RGB, GL_BITMAP, kSomePixels); }, GL_INVALID_ENUM},
    {"BitmapNegativeHeight",
     [](GLContext* gc, ProcTable* t) { t->Bitmap(gc, 1, -1, 0, 0, 0, 0, nullptr); }, GL_INVALID_VALUE},
    {"ColorTableTooLarge",
     [](GLContext* gc, ProcTable* t) {
         t->ColorTable(gc, GL_TEXTURE_COLOR_TABLE_SGI, GL_RGBA, 512, GL_RGBA, GL_UNSIGNED_BYTE, kSomePixels);
     },
     GL_TABLE_TOO_LARGE},
    {"ColorTableWidthZero",
     [](GLContext* gc, ProcTable* t) {
         // Zero is accepted although it is no power of two, so an item is recorded.
         t->ColorTable(gc, GL_TEXTURE_COLOR_TABLE_SGI, GL_RGBA, 0, GL_RGBA, GL_UNSIGNED_BYTE, kSomePixels);
     },
     GL_NO_ERROR},
    {"ColorTableWidthNotPowerOfTwo",
     [](GLContext* gc, ProcTable* t) {
         t->ColorTable(gc, GL_TEXTURE_COLOR_TABLE_SGI, GL_RGBA, 6, GL_RGBA, GL_UNSIGNED_BYTE, kSomePixels);
     },
     GL_INVALID_VALUE},
    {"ColorTableBadTarget",
     [](GLContext* gc, ProcTable* t) {
         t->ColorTable(gc, GL_TEXTURE_2D, GL_RGBA, 4, GL_RGBA, GL_UNSIGNED_BYTE, kSomePixels);
     },
     GL_INVALID_ENUM},
    {"ColorTableBadFormatWinsOverWidth",
     [](GLContext* gc, ProcTable* t) {
         // Both the format and the width of 6 are wrong here; the format is reported. For
         // TexImage2D the table above has the size error win over a packed type mismatch.
         t->ColorTable(gc, GL_TEXTURE_COLOR_TABLE_SGI, GL_RGBA, 6, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, kSomePixels);
     },
     GL_INVALID_ENUM},
    {"ColorTableBadInternalFormat",
     [](GLContext* gc, ProcTable* t) {
         // A bad internal format is an invalid value, whereas a bad pixel format is an invalid
         // enum, the same split as for TexImage2D.
         t->ColorTable(gc, GL_TEXTURE_COLOR_TABLE_SGI, 0x1234, 4, GL_RGBA, GL_UNSIGNED_BYTE, kSomePixels);
     },
     GL_INVALID_VALUE},
    {"ColorSubTableNegativeCount",
     [](GLContext* gc, ProcTable* t) {
         t->ColorSubTable(gc, GL_TEXTURE_COLOR_TABLE_SGI, 0, -4, GL_RGBA, GL_UNSIGNED_BYTE, kSomePixels);
     },
     GL_INVALID_VALUE},
    {"CopyColorTableTooLarge",
     [](GLContext* gc, ProcTable* t) { t->CopyColorTable(gc, GL_TEXTURE_COLOR_TABLE_SGI, GL_RGB, 0, 0, 1024); },
     GL_TABLE_TOO_LARGE},
    {"CopyColorSubTableBadTarget",
     [](GLContext* gc, ProcTable* t) { t->CopyColorSubTable(gc, GL_TEXTURE_1D, 0, 0, 0, 4); }, GL_INVALID_ENUM},
};

class PixelCheckTest : public ImageTest, public ::testing::WithParamInterface<PixelCheckCase> {};

TEST_P(PixelCheckTest, RecordsTheErrorOrTheItem)
{
    const PixelCheckCase& c = GetParam();
    auto words = compiled([&](ProcTable* t) { c.call(gc, t); });
    // Both outcomes leave something in the list, and the first word is read below, so an empty
    // list has to stop the test.
    ASSERT_FALSE(words.empty());
    if (c.error)
        EXPECT_EQ(words, (std::vector<uint32_t>{4u << 16 | kOpError, c.error}));
    else
        EXPECT_NE(words[0] & 0xff, uint32_t(kOpError));
    EXPECT_EQ(takeError(), GL_NO_ERROR) << "compiling raises nothing";
}

INSTANTIATE_TEST_SUITE_P(Arguments, PixelCheckTest, ::testing::ValuesIn(kPixelCheckCases), ByName());

// The first item has five arguments and six bytes of entries padded to 8, so its size is 28. The
// short item for the copy follows directly on the padding, with 20 bytes for its five arguments.
TEST_F(ImageTest, ColorTableItemsHoldTheirArgumentsAndEntries)
{
    const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
    auto words = compiled([&](ProcTable* t) {
        t->ColorTable(gc, GL_TEXTURE_COLOR_TABLE_SGI, GL_RGB8, 2, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        t->CopyColorSubTable(gc, GL_TEXTURE_COLOR_TABLE_SGI, 1, 10, 20, 1);
    });
    EXPECT_EQ(words, (std::vector<uint32_t>{kLongItem | kOpColorTable, 28, GL_TEXTURE_COLOR_TABLE_SGI, GL_RGB8, 2,
                                            GL_RGB, GL_UNSIGNED_BYTE, 0x04030201, 0x0605,
                                            20u << 16 | kOpCopyColorSubTable, GL_TEXTURE_COLOR_TABLE_SGI, 1, 10, 20,
                                            1}));
}

TEST_F(ImageTest, ProxyColorTableIsNotRecorded)
{
    auto words = compiled([&](ProcTable* t) {
        t->ColorTable(gc, GL_PROXY_TEXTURE_COLOR_TABLE_SGI, GL_RGBA, 4, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    });
    EXPECT_TRUE(words.empty());
}

// Replayed bitmaps move the raster position in every render mode, and
// draw (or feed back) only with a valid one.
class BitmapReplayTest : public ImageTest {
protected:
    // List 1 holds a bitmap that moves the raster position by (5, -1) and then a pixel draw, so
    // the second command shows whether the move took effect. From (10, 20) a full replay ends at
    // (15, 19).
    void SetUp() override
    {
        ImageTest::SetUp();
        compiled([&](ProcTable* t) {
            const uint8_t bits[2] = {0xff, 0xff};
            t->Bitmap(gc, 8, 2, 0, 0, 5, -1, bits);
            t->DrawPixels(gc, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, kSomePixels);
        });
        window()[0] = 10, window()[1] = 20;
    }
    float* window() { return gc->rasterPos.rasterVertex.windowPos; }
};

// With an invalid position the bitmap does not even move it, and the draws are dropped silently,
// without an error.
TEST_F(BitmapReplayTest, InvalidRasterPositionStaysWhereItIs)
{
    gc->rasterPos.rasterPosValid = 0;
    procs()->CallList(gc, 1);
    EXPECT_EQ(window()[0], 10);
    EXPECT_EQ(window()[1], 20);
    EXPECT_EQ(takeError(), GL_NO_ERROR);
}

TEST_F(BitmapReplayTest, SelectionMovesWithoutDrawing)
{
    gc->rasterPos.rasterPosValid = 1;
    gc->header.renderMode = GL_SELECT;
    // The words sent so far are taken and dropped, so the check after the replay sees just what
    // the list sent.
    sentWords();
    procs()->CallList(gc, 1);
    gc->header.renderMode = GL_RENDER;
    EXPECT_EQ(window()[0], 15);
    EXPECT_EQ(window()[1], 19);
    EXPECT_TRUE(sentWords().empty());
}

// In GL_2D feedback a draw writes its token and the x and y of the raster position. The bitmap
// reports (10, 20), where it was before its own move, and the pixel draw reports (15, 19), after
// it.
TEST_F(BitmapReplayTest, FeedbackWritesTheTokensOfBothDraws)
{
    gc->rasterPos.rasterPosValid = 1;
    std::vector<float> buffer(64, -1);
    out_FeedbackBuffer(gc, 64, GL_2D, buffer.data());
    gc->header.renderMode = GL_FEEDBACK;
    procs()->CallList(gc, 1);
    gc->header.renderMode = GL_RENDER;
    // The range ends at the context's write pointer, so a surplus token would lengthen it and fail
    // the comparison.
    const std::vector<float> written(buffer.data(), gc->feedback.feedbackWritePointer);
    EXPECT_EQ(written, (std::vector<float>{GL_BITMAP_TOKEN, 10, 20, GL_DRAW_PIXEL_TOKEN, 15, 19}));
}

// Both draws read packed data from the list, so as with texture images the context's own store
// must be active again afterwards and the dirty bits set.
TEST_F(BitmapReplayTest, RenderingRestoresTheApplicationsStore)
{
    gc->rasterPos.rasterPosValid = 1;
    gc->pixel.pixelDirty = 0;
    sentWords();
    procs()->CallList(gc, 1);
    EXPECT_FALSE(sentWords().empty()) << "the bitmap and the pixels reach the adapter";
    EXPECT_EQ(gc->pixel.activePixelStore, &gc->pixel.pixelStore);
    EXPECT_EQ(gc->pixel.pixelDirty & 0xC00, 0xC00u);
    EXPECT_EQ(window()[0], 15);
}

// The mode is set directly to stand for an open glBegin, and -1 stands for none. The refused
// bitmap must leave the raster position alone, so x is still 10.
TEST_F(BitmapReplayTest, InsideBeginEndIsRefused)
{
    gc->rasterPos.rasterPosValid = 1;
    gc->beginEnd.beginMode = GL_POINTS;
    procs()->CallList(gc, 1);
    gc->beginEnd.beginMode = -1;
    EXPECT_EQ(takeError(), GL_INVALID_OPERATION);
    EXPECT_EQ(window()[0], 10);
}

}  // namespace
}  // namespace listtest
