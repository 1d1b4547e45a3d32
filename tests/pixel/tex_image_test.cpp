// Texture images on the back-end side: the texel layouts a level gets, the
// conversion of client bytes into each of them, the way back to the
// canonical layouts, and store, sub-image, read-back and level queries on
// an object of a bare context.
#include "pixel/pixel_fixture.h"

#include "pixel/pixel_transfer.h"
#include "pixel/tex_formats.h"
#include "pixel/tex_image.h"
#include "proc_functions.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

using namespace pixeltest;

namespace {

using Bytes = std::vector<uint8_t>;

// Drives texture levels from client bytes to stored texels and back on a context with no window.
// One group of tests calls the conversion and the layout choice directly, with a hand-made
// descriptor or level; the other goes through the image, sub-image, read-back and query entry
// points on the object bound here. Layouts are written as numbers throughout, and the case tables
// show the byte order behind each. Every test builds its own fixture, so pixel store, transfer
// state and errors do not carry over. Pixel state has to be validated before a conversion depends
// on it, which the constructor does first.
struct TexFixture : PixelFixture {
    TextureObject* object = nullptr;
    // The pixel state is marked dirty and validated so that what is derived from it is ready
    // before the first conversion. One object is bound to all three dimension slots of unit 0, so
    // a 1D and a 2D call reach the same levels; the level queries below rely on that.
    TexFixture()
    {
        gc->pixel.pixelDirty = 0x3C00;
        ZarnValidatePixels(gc);
        object = RenCreateTextureObject(gc);
        object->dimension = 2;
        for (int d = 0; d < 3; ++d)
            gc->texture.textureUnits[0].boundTexture[d] = object;
    }
    // 4:2:2 data goes direct only under the YCbCr-to-RGB named matrix.
    void matrixFor(GLenum format)
    {
        const int f = pixelFormatIndex(format);
        if (f == PF_422 || f == PF_422_REV) {
            // The constructor validated under the earlier matrix index, so the state is marked
            // dirty and validated again after the change. Call this before converting or choosing
            // a layout; for other formats it does nothing.
            gc->transform.matrixModeIndex = 1;
            gc->pixel.pixelDirty = 0x3C00;
            ZarnValidatePixels(gc);
        }
    }
    ~TexFixture()
    {
        // Runs before the base fixture's destructor, so the context is still there to release the
        // object.
        RenDestroyTextureObject(gc, object);
    }
    // The level's texels in its own layout.
    Bytes convert(int dataFormat, GLenum format, GLenum type, const void* pixels, int width, int height = 1)
    {
        // Describes a tightly packed destination: rowStride equals rowBytes, with no padding.
        // Layout 10 at 3 bytes a texel, 1 wide and 2 high, gives rows of 3 bytes and an image of
        // 6. The 0xEE fill makes a texel byte that was not written fail the comparison. The source
        // is read by the unpack state in force, so callers set its alignment first.
        const int bytes = TextureDataFormatSizes[dataFormat];
        Bytes out(size_t(width * height * bytes), 0xEE);
        PixelDescriptor d{};
        d.bytesPerPixel = bytes;
        d.start = out.data();
        d.rowBytes = d.rowStride = width * bytes;
        d.imageStride = width * height * bytes;
        EXPECT_TRUE(ConvertTexImage(gc, pixelFormatIndex(format), pixelTypeIndex(type), dataFormat, width, height,
                                    1, pixels, &d));
        return out;
    }
    Bytes readBack(GLenum format, GLenum type, size_t bytes, GLenum target = GL_TEXTURE_2D)
    {
        // Reads level 0 only. The caller's byte count must cover all that the read writes under
        // the current pack state, row padding included, since the entry point is given no size. A
        // count larger than needed leaves 0xEE at the end.
        Bytes out(bytes, 0xEE);
        RenGetTexImage(gc, target, 0, format, type, out.data());
        return out;
    }
    GLint levelInt(GLenum target, GLenum pname, GLint level = 0)
    {
        // The value -7 is no valid answer to a query, so getting it back means that the call wrote
        // nothing.
        GLint v = -7;
        RenGetTexLevelParameteriv(gc, target, level, pname, &v);
        return v;
    }
};

// --- the direct path: one texel of unsigned-byte data into each layout ---------------

struct DirectCase {
    // A row holds client bytes and the texels they must become. The width is not stored but
    // derived from the texel bytes, so these must make up whole texels: 8 bytes in the 4-byte
    // layout 8 mean a width of 2.
    const char* name;
    int dataFormat;
    GLenum format;
    Bytes source;
    Bytes texel;
};

class DirectConversion : public ::testing::TestWithParam<DirectCase> {};

TEST_P(DirectConversion, FormsTheTexelFromTheNamedBytes)
{
    TexFixture t;
    t.store().unpackAlignment = 1;
    const DirectCase& c = GetParam();
    t.matrixFor(c.format);
    const int width = int(c.texel.size()) / TextureDataFormatSizes[c.dataFormat];
    EXPECT_EQ(t.convert(c.dataFormat, c.format, GL_UNSIGNED_BYTE, c.source.data(), width), c.texel);
}

// Byte values are chosen so that each component can be told apart in the result. ABGR sources hold
// alpha first and red last, so layout 0 takes byte 0 and layout 1 byte 3. The 4-bit layouts keep
// the high half of each byte: luminance 0x9C and alpha 0x5A make 0x59, alpha in the upper half.
// RGB 0x12, 0x34, 0x56 makes 0xF1, 0x35: red 1 below a filled alpha F, then green 3 above blue 5.
const DirectCase kDirectCases[] = {
    {"A8FromLuminanceAlpha", 0, GL_LUMINANCE_ALPHA, {10, 40}, {40}},
    {"A8FromAbgr", 0, GL_ABGR_EXT, {1, 2, 3, 4}, {1}},
    {"A8FromBgra", 0, GL_BGRA, {1, 2, 3, 4}, {4}},
    {"L8FromBgra", 1, GL_BGRA, {1, 2, 3, 4}, {3}},
    {"L8FromAbgr", 1, GL_ABGR_EXT, {1, 2, 3, 4}, {4}},
    {"I8FromRgbTakesRed", 4, GL_RGB, {7, 8, 9}, {7}},
    {"L4A4FromLuminanceAlpha", 2, GL_LUMINANCE_ALPHA, {0x9C, 0x5A}, {0x59}},
    {"L4A4FromBgra", 2, GL_BGRA, {0, 0, 0x9C, 0x5A}, {0x59}},
    {"L8A8FromRgba", 3, GL_RGBA, {10, 20, 30, 40}, {10, 40}},
    {"L8A8FromAbgr", 3, GL_ABGR_EXT, {40, 30, 20, 10}, {10, 40}},
    {"Rgb4FromRgb", 5, GL_RGB, {0x12, 0x34, 0x56}, {0xF1, 0x35}},
    {"Rgb4FromBgr", 5, GL_BGR, {0x56, 0x34, 0x12}, {0xF1, 0x35}},
    {"Rgb8FromAbgr", 6, GL_ABGR_EXT, {4, 3, 2, 1}, {1, 2, 3}},
    {"Rgb8FromBgra", 6, GL_BGRA, {3, 2, 1, 9}, {1, 2, 3}},
    {"Rgba4FromRgba", 7, GL_RGBA, {0x12, 0x34, 0x56, 0x78}, {0x71, 0x35}},
    {"Rgba4FromAbgr", 7, GL_ABGR_EXT, {0x78, 0x56, 0x34, 0x12}, {0x71, 0x35}},
    {"Rgba8FromBgra", 8, GL_BGRA, {3, 2, 1, 4}, {1, 2, 3, 4}},
    {"Rgba8Copied", 8, GL_RGBA, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    {"Abgr8FromRgba", 9, GL_RGBA, {1, 2, 3, 4}, {4, 3, 2, 1}},
    {"Abgr8FromBgra", 9, GL_BGRA, {3, 2, 1, 4}, {4, 3, 2, 1}},
    {"Bgr8FromAbgr", 10, GL_ABGR_EXT, {4, 3, 2, 1}, {3, 2, 1}},
    {"Bgr8FromRgba", 10, GL_RGBA, {1, 2, 3, 4}, {3, 2, 1}},
    {"Bgra8FromAbgr", 11, GL_ABGR_EXT, {4, 3, 2, 1}, {3, 2, 1, 4}},
    {"Bgra8Copied", 11, GL_BGRA, {3, 2, 1, 4}, {3, 2, 1, 4}},
    {"YFirstPairsFromChromaFirst", 12, GL_422_EXT, {1, 2, 3, 4}, {2, 1, 4, 3}},
    {"ChromaFirstPairsCopied", 13, GL_422_EXT, {1, 2, 3, 4}, {1, 2, 3, 4}},
};
INSTANTIATE_TEST_SUITE_P(Layouts, DirectConversion, ::testing::ValuesIn(kDirectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows of the source keep their unpack padding; the level's rows do not.
TEST(TexConversion, DirectPathSkipsTheUnpackRowPadding)
{
    // The alignment is left as the fixture has it, unlike in the table test. If rows were taken 3
    // bytes apart, the second texel would start at the padding and come out as 5, 4, 0xAA.
    TexFixture t;
    const uint8_t rows[8] = {1, 2, 3, 0xAA, 4, 5, 6, 0xAA};  // RGB, alignment 4
    EXPECT_EQ(t.convert(10, GL_RGB, GL_UNSIGNED_BYTE, rows, 1, 2), (Bytes{3, 2, 1, 6, 5, 4}));
}

// Anything but unsigned bytes, and any colour transfer, goes through
// RGBA8 and then into the layout.
TEST(TexConversion, GeneralPathUnpacksThenShuffles)
{
    TexFixture t;
    const float rgba[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    EXPECT_EQ(t.convert(8, GL_RGBA, GL_FLOAT, rgba, 1), (Bytes{255, 0, 255, 0}));
    EXPECT_EQ(t.convert(3, GL_RGBA, GL_FLOAT, rgba, 1), (Bytes{255, 0}));
    // Full-scale red in 16 bits becomes 255 in 8, and layout 10 stores it last, as blue, green,
    // red.
    const uint16_t shorts[3] = {0xFFFF, 0, 0};
    EXPECT_EQ(t.convert(10, GL_RGB, GL_UNSIGNED_SHORT, shorts, 1), (Bytes{0, 0, 255}));
    // No validation follows the change: the dirty mark alone must be enough for the next
    // conversion to apply it. A plain copy of the bytes would leave red at 200 instead of 0.
    t.gc->pixel.colorScale[0] = 0.0f;
    t.gc->pixel.pixelDirty = 0x3C00;
    const uint8_t bytes[4] = {200, 100, 50, 25};
    EXPECT_EQ(t.convert(8, GL_RGBA, GL_UNSIGNED_BYTE, bytes, 1), (Bytes{0, 100, 50, 25}));
}

// --- the choice of layout ---------------------------------------------------------------

struct ChoiceCase {
    // A row gives the level's class, the client format and type, the layout the level has now, and
    // two switches: whether the choice may replace that layout, and whether the width is odd.
    const char* name;
    int hwClass;
    GLenum format;
    GLenum type;
    int current;
    bool forced;
    bool oddWidth;
    int expected;
};

class LayoutChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(LayoutChoice, FollowsClassAndSource)
{
    TexFixture t;
    const ChoiceCase& c = GetParam();
    t.matrixFor(c.format);
    EXPECT_EQ(ChooseTexDataFormat(t.gc, pixelFormatIndex(c.format), pixelTypeIndex(c.type), c.hwClass, c.current,
                                  c.forced, c.oddWidth),
              c.expected);
}

// The forced flag and the current layout work together. Unforced BGRA bytes get layout 11 when the
// current one is 14, but stay in 8 when the level is already in 8, since a partial update must not
// change the order of texels around it. Forced ABGR bytes turn 8 into 9. Pairs need an even width
// because two texels share their chroma; an odd width falls back to layout 6.
const ChoiceCase kChoiceCases[] = {
    {"RgbaBytesKeepTheirOrder", 8, GL_RGBA, GL_UNSIGNED_BYTE, 14, true, false, 8},
    {"BgraBytesOnAFreshLevel", 8, GL_BGRA, GL_UNSIGNED_BYTE, 14, false, false, 11},
    {"AbgrBytesReplacingTheLevel", 8, GL_ABGR_EXT, GL_UNSIGNED_BYTE, 8, true, false, 9},
    {"BgraBytesIntoPartOfAnRgbaLevel", 8, GL_BGRA, GL_UNSIGNED_BYTE, 8, false, false, 8},
    {"BgraFloatsTakeTheCanonicalLayout", 8, GL_BGRA, GL_FLOAT, 14, true, false, 8},
    {"BgrBytesIntoRgbClass", 6, GL_BGR, GL_UNSIGNED_BYTE, 14, true, false, 10},
    {"PairsOfEvenWidthStayPairs", 6, GL_422_EXT, GL_UNSIGNED_BYTE, 14, true, false, 13},
    {"PairsOfOddWidthBecomeRgb", 6, GL_422_EXT, GL_UNSIGNED_BYTE, 14, true, true, 6},
    {"AveragedPairsAreUnpacked", 6, GL_422_AVERAGE_EXT, GL_UNSIGNED_BYTE, 14, true, false, 6},
    {"SmallClassesAreTheirOwnLayout", 7, GL_BGRA, GL_UNSIGNED_BYTE, 14, true, false, 7},
    {"UnknownClassKeepsTheLayout", 9, GL_RGBA, GL_UNSIGNED_BYTE, 14, true, false, 14},
};
INSTANTIATE_TEST_SUITE_P(Classes, LayoutChoice, ::testing::ValuesIn(kChoiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TexConversion, InternalFormatsReduceToClasses)
{
    // The bare numbers 1, 2 and 3 are the old component counts, standing for luminance, luminance
    // with alpha, and RGB. Classes 0 to 8 carry the same numbers as the canonical layouts. Class 9
    // breaks the pattern: it is the answer for a format that has no class, whereas layout 9 is
    // ABGR8. RGB5_A1 falls into class 7, whose layout has 4 bits a component.
    const std::pair<uint32_t, int> cases[] = {
        {GL_ALPHA12, 0}, {1, 1}, {GL_LUMINANCE4_ALPHA4, 2}, {2, 3}, {GL_INTENSITY, 4}, {GL_R3_G3_B2, 5},
        {3, 6}, {GL_RGB5_A1, 7}, {GL_RGB10_A2, 8}, {0x8470, 9}, {GL_RGBA + 1000, 9},
    };
    for (auto [format, hwClass] : cases)
        EXPECT_EQ(TexInternalFormatClass(format), hwClass) << std::hex << format;
}

// --- back to the canonical layouts -------------------------------------------------------

TEST(TexConversion, AlternativeLayoutsReturnToTheCanonicalOneInPlace)
{
    TexFixture t;
    // Each stored buffer must be large enough for the canonical form, because the conversion
    // writes over it. Pairs take 2 bytes a texel and RGB 3, so two texels grow from 4 bytes to 6;
    // the two trailing zeros are that room.
    struct Case {
        int hwClass, dataFormat, width;
        Bytes stored, canonical;
    } cases[] = {
        {6, 10, 2, {3, 2, 1, 6, 5, 4}, {1, 2, 3, 4, 5, 6}},
        {8, 9, 1, {4, 3, 2, 1}, {1, 2, 3, 4}},
        {8, 11, 1, {3, 2, 1, 4}, {1, 2, 3, 4}},
        // Y0 = 16, Y1 = 235 around neutral chroma: black and near white.
        {6, 12, 2, {16, 128, 235, 128, 0, 0}, {0, 0, 0, 254, 254, 253}},
        {6, 13, 2, {128, 16, 128, 235, 0, 0}, {0, 0, 0, 254, 254, 253}},
    };
    // Taken by reference, since the conversion rewrites the stored bytes. The level only points
    // into that vector and does not own it, and the box covers the whole level.
    for (Case& c : cases) {
        TextureLevel level{};
        level.image = c.stored.data();
        level.hwClass = uint8_t(c.hwClass);
        level.dataFormat = uint8_t(c.dataFormat);
        level.width = uint16_t(c.width);
        level.height = level.depth = 1;
        const uint16_t box[6] = {0, 0, 0, uint16_t(c.width), 1, 1};
        ZarnConvertTexToHWFormat(t.gc, &level, c.stored.data(), 0, box);
        EXPECT_EQ(c.stored, c.canonical) << c.dataFormat;
    }
}

// --- store, sub-image and read-back on an object --------------------------------------

struct RoundTrip {
    // One texel stored in one client format and read back in another. The read bytes also set the
    // size of the read-back buffer.
    const char* name;
    GLint internalFormat;
    GLenum storeFormat;
    Bytes stored;
    GLenum readFormat;
    Bytes read;
};

class TexRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(TexRoundTrip, ReadsBackWhatTheLevelHolds)
{
    TexFixture t;
    t.store().unpackAlignment = t.store().packAlignment = 1;
    const RoundTrip& c = GetParam();
    RenTexImage2D(t.gc, GL_TEXTURE_2D, 0, c.internalFormat, 1, 1, 0, c.storeFormat, GL_UNSIGNED_BYTE,
                  c.stored.data());
    EXPECT_EQ(t.gc->bind.error, 0u);
    EXPECT_EQ(t.readBack(c.readFormat, GL_UNSIGNED_BYTE, c.read.size()), c.read);
}

// Most rows return the stored components in another order or number. The 4-bit rows lose the low
// half of each byte and repeat the high half on the way back: 0xA0 keeps A and returns 0xAA, which
// is 170, and red 0x10 returns 0x11.
const RoundTrip kRoundTrips[] = {
    {"RgbaAsRgba", GL_RGBA8, GL_RGBA, {1, 2, 3, 4}, GL_RGBA, {1, 2, 3, 4}},
    {"BgraStoredReadAsRgb", GL_RGBA, GL_BGRA, {3, 2, 1, 4}, GL_RGB, {1, 2, 3}},
    {"RgbaAsAbgr", GL_RGBA, GL_RGBA, {1, 2, 3, 4}, GL_ABGR_EXT, {4, 3, 2, 1}},
    {"Rgba4ExpandsItsNibbles", GL_RGBA4, GL_RGBA, {0xA0, 0xC0, 0x30, 0x50}, GL_RGBA, {170, 204, 51, 85}},
    {"LuminanceThroughThePacker", GL_LUMINANCE, GL_LUMINANCE, {77}, GL_LUMINANCE, {77}},
    {"LuminanceAlphaFromRgba", GL_LUMINANCE_ALPHA, GL_RGBA, {10, 20, 30, 40}, GL_LUMINANCE_ALPHA, {10, 40}},
    {"AlphaAsAlpha", GL_ALPHA8, GL_ALPHA, {9}, GL_ALPHA, {9}},
    {"RgbAsBgr", GL_RGB, GL_RGB, {1, 2, 3}, GL_BGR, {3, 2, 1}},
    {"Rgb4ReadAsRed", GL_RGB4, GL_RGB, {0x10, 0x20, 0x30}, GL_RED, {0x11}},
};
INSTANTIATE_TEST_SUITE_P(Levels, TexRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// Every layout read back as RGBA and as luminance: each component from
// where the layout keeps it (a missing colour 0, a missing alpha 255, a
// 4-bit field widened by repeating it), luminance the red component alone.
struct LayoutReadCase {
    const char* name;
    GLint internalFormat;
    GLenum format;
    Bytes source;  // two pixels
    uint8_t dataFormat;
    Bytes rgba;    // the two texels read back
};

class TexLayoutRead : public ::testing::TestWithParam<LayoutReadCase> {};

TEST_P(TexLayoutRead, EveryComponentComesFromItsPlace)
{
    TexFixture t;
    t.store().unpackAlignment = t.store().packAlignment = 1;
    const LayoutReadCase& c = GetParam();
    RenTexImage2D(t.gc, GL_TEXTURE_2D, 0, c.internalFormat, 2, 1, 0, c.format, GL_UNSIGNED_BYTE, c.source.data());
    // Checked before any read, because a level put in the canonical layout would read back the
    // same bytes and the row would pass without touching the layout it is meant for.
    ASSERT_EQ(t.object->levels[0].dataFormat, c.dataFormat);
    EXPECT_EQ(t.readBack(GL_RGBA, GL_UNSIGNED_BYTE, 8), c.rgba);
    // The expected bytes for the other formats are picked from the RGBA answer: red is at 0 and 4,
    // alpha at 3 and 7. One list per row therefore covers four read formats.
    EXPECT_EQ(t.readBack(GL_LUMINANCE, GL_UNSIGNED_BYTE, 2), (Bytes{c.rgba[0], c.rgba[4]}));
    EXPECT_EQ(t.readBack(GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 4), (Bytes{c.rgba[0], c.rgba[3], c.rgba[4], c.rgba[7]}));
    EXPECT_EQ(t.readBack(GL_BGR, GL_UNSIGNED_BYTE, 6), (Bytes{c.rgba[2], c.rgba[1], c.rgba[0], c.rgba[6], c.rgba[5], c.rgba[4]}));
}

// The client format steers the layout: RGBA8 ends in layout 8, 9 or 11 as the source is RGBA, ABGR
// or BGRA, with the same expected texels. In the L4A4 row 0x9C and 0x5A keep 9 and 5 and read back
// as 0x99 and 0x55. Intensity comes back in red only, with alpha 255.
const LayoutReadCase kLayoutReads[] = {
    {"A8", GL_ALPHA8, GL_ALPHA, {0x12, 0x34}, 0, {0, 0, 0, 0x12, 0, 0, 0, 0x34}},
    {"L8", GL_LUMINANCE8, GL_LUMINANCE, {0x12, 0x34}, 1, {0x12, 0, 0, 255, 0x34, 0, 0, 255}},
    {"L4A4", GL_LUMINANCE4_ALPHA4, GL_LUMINANCE_ALPHA, {0x9C, 0x5A, 0x3F, 0xC0}, 2,
     {0x99, 0, 0, 0x55, 0x33, 0, 0, 0xCC}},
    {"L8A8", GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, {1, 2, 3, 4}, 3, {1, 0, 0, 2, 3, 0, 0, 4}},
    {"I8", GL_INTENSITY8, GL_LUMINANCE, {7, 9}, 4, {7, 0, 0, 255, 9, 0, 0, 255}},
    {"RGB4", GL_RGB4, GL_RGB, {0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF}, 5, {0x11, 0x33, 0x55, 255, 0xAA, 0xCC, 0xEE, 255}},
    {"RGB8", GL_RGB8, GL_RGB, {1, 2, 3, 4, 5, 6}, 6, {1, 2, 3, 255, 4, 5, 6, 255}},
    {"RGBA4", GL_RGBA4, GL_RGBA, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}, 7,
     {0x11, 0x33, 0x55, 0x77, 0x99, 0xBB, 0xDD, 0xFF}},
    {"RGBA8", GL_RGBA8, GL_RGBA, {1, 2, 3, 4, 5, 6, 7, 8}, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
    {"ABGR8", GL_RGBA8, GL_ABGR_EXT, {4, 3, 2, 1, 8, 7, 6, 5}, 9, {1, 2, 3, 4, 5, 6, 7, 8}},
    {"BGR8", GL_RGB8, GL_BGR, {3, 2, 1, 6, 5, 4}, 10, {1, 2, 3, 255, 4, 5, 6, 255}},
    {"BGRA8", GL_RGBA8, GL_BGRA, {3, 2, 1, 4, 7, 6, 5, 8}, 11, {1, 2, 3, 4, 5, 6, 7, 8}},
};
INSTANTIATE_TEST_SUITE_P(Layouts, TexLayoutRead, ::testing::ValuesIn(kLayoutReads),
                         [](const auto& info) { return std::string(info.param.name); });

// The two 4:2:2 layouts of the same pairs read back alike, and a grey pair
// (both chroma bytes at the middle) reads back grey, to the conversion's
// rounding.
TEST(TexImage, BothPairLayoutsReadBackAlike)
{
    TexFixture t;
    t.store().unpackAlignment = t.store().packAlignment = 1;
    const Bytes yFirst = {0x80, 0x80, 0x40, 0x80, 0xC0, 0x30, 0x60, 0xD0};  // Y0 Cb Y1 Cr per pair
    // The same two pairs with every two bytes exchanged, so both stores describe the same four
    // texels. The first pair is grey with Y 0x80 and 0x40; the second has colour and is covered by
    // the comparison of the two reads alone.
    const Bytes chromaFirst = {0x80, 0x80, 0x80, 0x40, 0x30, 0xC0, 0xD0, 0x60};
    RenTexImage2D(t.gc, GL_TEXTURE_2D, 0, GL_RGB8, 4, 1, 0, 0x8470, GL_UNSIGNED_BYTE, yFirst.data());
    ASSERT_EQ(t.object->levels[0].dataFormat, 12);
    const Bytes a = t.readBack(GL_RGBA, GL_UNSIGNED_BYTE, 16);
    RenTexImage2D(t.gc, GL_TEXTURE_2D, 0, GL_RGB8, 4, 1, 0, 0x8474, GL_UNSIGNED_BYTE, chromaFirst.data());
    ASSERT_EQ(t.object->levels[0].dataFormat, 13);
    EXPECT_EQ(t.readBack(GL_RGBA, GL_UNSIGNED_BYTE, 16), a);
    // Indices 0 to 2 are the first texel's colour and 4 to 6 the second's. Y 0x40 is below 0x80,
    // so the second must be darker.
    EXPECT_NEAR(a[0], a[1], 2);
    EXPECT_NEAR(a[1], a[2], 2);
    EXPECT_NEAR(a[4], a[6], 2);
    EXPECT_LT(a[4], a[0]) << "the second texel is the darker";
}

TEST(TexImage, ReadBackAsFloatsGoesThroughThePacker)
{
    TexFixture t;
    // Only 0 and 255 are used, because they become exactly 0 and 1 and can be compared without a
    // tolerance. The -1 fill below shows any float left unwritten.
    const uint8_t texel[4] = {255, 0, 255, 0};
    RenTexImage2D(t.gc, GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    float out[4] = {-1, -1, -1, -1};
    RenGetTexImage(t.gc, GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, out);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 0, 1, 0}));
}

TEST(TexImage, SameSizeKeepsTheHostBufferAndANewSizeReplacesIt)
{
    TexFixture t;
    const uint8_t texels[16] = {};
    RenTexImage2D(t.gc, GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    uint8_t* first = t.object->levels[0].image;
    // Size and class stay the same and only the client order changes, so the level moves to layout
    // 11 while its buffer stays at the same address.
    RenTexImage2D(t.gc, GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
    EXPECT_EQ(t.object->levels[0].image, first);
    EXPECT_EQ(t.object->levels[0].dataFormat, 11);
    // Halving the height needs another buffer size. The old pointer must not be used from here on,
    // so what follows looks only at the level's fields and the marks left on the object.
    RenTexImage2D(t.gc, GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    EXPECT_EQ(t.object->levels[0].width, 2);
    EXPECT_EQ(t.object->levels[0].height, 1);
    EXPECT_EQ(t.object->tmDescriptor.dirtyLevels, 1);
    EXPECT_EQ(t.object->revalidate & 0x02, 0x02);
}

// A level stored without pixels takes its layout and region from the
// sub-images that fill it.
TEST(TexImage, SubImagesFillALevelStoredWithoutPixels)
{
    TexFixture t;
    t.store().unpackAlignment = t.store().packAlignment = 1;
    RenTexImage2D(t.gc, GL_TEXTURE_2D, 0, GL_RGBA, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(t.object->levels[0].dataFormat, kDataFormatUnset);
    EXPECT_EQ(t.object->tmDescriptor.regionLevels, 1);
    const uint8_t bgra[8] = {3, 2, 1, 4, 7, 6, 5, 8};
    // The first data to arrive settles the layout: BGRA bytes give 11, and the region becomes
    // exactly the box written.
    RenTexSubImage2D(t.gc, GL_TEXTURE_2D, 0, 1, 1, 2, 1, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
    EXPECT_EQ(t.object->levels[0].dataFormat, 11);
    // Held by reference, so the later check sees the region after the second sub-image without
    // fetching it again.
    const TMRegion& r = t.object->tmDescriptor.levelEntries[0].region;
    EXPECT_EQ((std::vector<int>{r.x, r.y, r.width, r.height}), (std::vector<int>{1, 1, 2, 1}));
    const uint8_t rgba[4] = {9, 10, 11, 12};
    // The region grows to the smallest box around both writes: the texel at 0, 0 and the box from
    // 1, 1 to 3, 2 together give 0, 0, 3, 2. The RGBA bytes are reordered to fit layout 11.
    RenTexSubImage2D(t.gc, GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(t.object->levels[0].dataFormat, 11);  // a part keeps the layout
    EXPECT_EQ((std::vector<int>{r.x, r.y, r.width, r.height}), (std::vector<int>{0, 0, 3, 2}));
    // The level is 4 by 2, so 32 bytes. Texel 1, 1 starts at (1 * 4 + 1) * 4 = 20, and two texels
    // end at 28. The others were never given pixels, so their bytes are not compared.
    const Bytes all = t.readBack(GL_RGBA, GL_UNSIGNED_BYTE, 32);
    EXPECT_EQ(Bytes(all.begin(), all.begin() + 4), (Bytes{9, 10, 11, 12}));
    EXPECT_EQ(Bytes(all.begin() + 20, all.begin() + 28), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(TexImage, SubImageBoxesOutsideTheLevelAreRefused)
{
    TexFixture t;
    const uint8_t texels[64] = {};
    RenTexSubImage2D(t.gc, GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    EXPECT_EQ(t.gc->bind.error, GLenum(GL_INVALID_OPERATION));  // no image yet
    // Cleared after each expected error, so that the next check sees only what its own call
    // recorded.
    t.gc->bind.error = 0;
    // A width of 4 with a border of 1 leaves 2 inner texels, so valid x runs from -1 to 2. A box
    // starting at -2 is outside on the left; one at 2 with width 2 would end at 4, one past the
    // limit of 3.
    RenTexImage2D(t.gc, GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    RenTexSubImage2D(t.gc, GL_TEXTURE_2D, 0, -1, -1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    EXPECT_EQ(t.gc->bind.error, 0u);  // the border
    RenTexSubImage2D(t.gc, GL_TEXTURE_2D, 0, -2, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    EXPECT_EQ(t.gc->bind.error, GLenum(GL_INVALID_VALUE));
    t.gc->bind.error = 0;
    RenTexSubImage2D(t.gc, GL_TEXTURE_2D, 0, 2, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    EXPECT_EQ(t.gc->bind.error, GLenum(GL_INVALID_VALUE));
}

TEST(TexImage, LevelQueriesReadTheLevelAndProxyRecords)
{
    TexFixture t;
    const uint8_t texels[16] = {};
    // Stored at level 1 so that level 0 of the same object stays undefined and can be queried as
    // such. RGB5 reports 4 bits of red because it is kept in the 4-bit layout, though the internal
    // format still answers as requested.
    RenTexImage2D(t.gc, GL_TEXTURE_2D, 1, GL_RGB5, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    EXPECT_EQ(t.levelInt(GL_TEXTURE_2D, GL_TEXTURE_RED_SIZE, 1), 4);
    EXPECT_EQ(t.levelInt(GL_TEXTURE_2D, GL_TEXTURE_ALPHA_SIZE, 1), 0);
    EXPECT_EQ(t.levelInt(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT, 1), GL_RGB5);
    EXPECT_EQ(t.levelInt(GL_TEXTURE_2D, GL_TEXTURE_DEPTH, 1), 1);
    // The fixture binds the same object to the 1D target, so this reaches the level stored as 2 by
    // 2. Its height is nevertheless 1, because the target decides the answer.
    EXPECT_EQ(t.levelInt(GL_TEXTURE_1D, GL_TEXTURE_HEIGHT, 1), 1);
    // An undefined level answers as no image: no size, no component, the
    // internal format 1.
    EXPECT_EQ(t.levelInt(GL_TEXTURE_2D, GL_TEXTURE_RED_SIZE, 0), 0);
    EXPECT_EQ(t.levelInt(GL_TEXTURE_2D, GL_TEXTURE_DEPTH, 0), 0);
    EXPECT_EQ(t.levelInt(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT, 0), 0);
    EXPECT_EQ(t.levelInt(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT, 0), 1);
    EXPECT_EQ(t.levelInt(GL_PROXY_TEXTURE_2D, GL_TEXTURE_ALPHA_SIZE, 4), 0) << "proxy never asked";
    // No level has depth or stencil components.
    EXPECT_EQ(t.levelInt(GL_TEXTURE_2D, kTextureDepthSize, 1), 0);
    EXPECT_EQ(t.levelInt(GL_TEXTURE_2D, kTextureStencilSize, 1), 0);
    EXPECT_EQ(t.levelInt(GL_TEXTURE_2D, GL_TEXTURE_COMPRESSED_ARB, 1), -7);  // not answered here
    GLfloat f = -1;
    RenGetTexLevelParameterfv(t.gc, GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &f);
    EXPECT_EQ(f, 2.0f);

    // A proxy call stores no texels, only the record that the queries then read; the null pointer
    // is therefore fine.
    RenTexImage1D(t.gc, GL_PROXY_TEXTURE_1D, 0, GL_RGBA, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(t.levelInt(GL_PROXY_TEXTURE_1D, GL_TEXTURE_WIDTH), 64);
    EXPECT_EQ(t.levelInt(GL_PROXY_TEXTURE_1D, GL_TEXTURE_HEIGHT), 1);
    EXPECT_EQ(t.levelInt(GL_PROXY_TEXTURE_1D, GL_TEXTURE_RED_SIZE), 8);
    // A width of 8192 is refused by clearing the record, not by an error. The queries then answer
    // as for an undefined level, with internal format 1 and zeros elsewhere, and the error checked
    // at the end is still 0.
    RenTexImage1D(t.gc, GL_PROXY_TEXTURE_1D, 0, GL_RGBA, 8192, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(t.levelInt(GL_PROXY_TEXTURE_1D, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(t.levelInt(GL_PROXY_TEXTURE_1D, GL_TEXTURE_HEIGHT), 0);
    EXPECT_EQ(t.levelInt(GL_PROXY_TEXTURE_1D, GL_TEXTURE_INTERNAL_FORMAT), 1);
    EXPECT_EQ(t.levelInt(GL_PROXY_TEXTURE_1D, GL_TEXTURE_DEPTH), 0);
    EXPECT_EQ(t.levelInt(GL_PROXY_TEXTURE_1D, GL_TEXTURE_RED_SIZE), 0);
    EXPECT_EQ(t.gc->bind.error, 0u);
}

}  // namespace
