// ReadPixels' choices: direct or converted, the plain layout a converted
// read asks for, the set-up words of each read path and the fixed-point
// 4:2:2 conversion.
#include "pixel/pixel_fixture.h"

#include "pixel/read_setup.h"

#include <string>
#include <vector>

using namespace pixeltest;

namespace {

// Pins the decisions and command words of a pixel read without drawing anything. A table of
// format, type and flag combinations decides between the direct and the converted read, and a
// second table settles which plain format a converted read fetches and whether a colour matrix
// step follows. The set-up builders are then compared word for word with literal blocks, and one
// short row goes through the 4:2:2 conversion. The tests share no state, so each can be read and
// changed alone.
struct RoadCase {
    const char* name;
    int format, type;
    uint32_t flags;
    bool direct;
};

class ReadRoad : public ::testing::TestWithParam<RoadCase> {};

TEST_P(ReadRoad, DirectOnlyWhenNothingForbidsIt)
{
    const RoadCase& c = GetParam();
    // The two mode flags are added to every row here, so a row lists only the flags whose effect
    // it shows.
    EXPECT_EQ(readIsDirect(c.format, c.type, c.flags | PT_RGBA_MODE | PT_NOT_YCBCR_CLASS), c.direct);
}

// Several rows work in pairs. An alpha scale leaves RGB direct but forces RGBA to convert, because
// only RGBA carries alpha; byte swapping forces 5_6_5 to convert but not unsigned bytes, which
// have nothing to swap. Keep both halves of a pair when editing. The names become test names, so
// they must be unique and use only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRoad,
    ::testing::Values(RoadCase{"RgbaUByte", PF_RGBA, PT_UNSIGNED_BYTE, 0, true},
                      RoadCase{"RgbaFloat", PF_RGBA, PT_FLOAT, 0, false},
                      RoadCase{"RgbRedScale", PF_RGB, PT_UNSIGNED_BYTE, PT_SCALE_BIAS_R | PT_SCALE_BIAS, false},
                      RoadCase{"RgbAlphaScale", PF_RGB, PT_UNSIGNED_BYTE, PT_SCALE_BIAS_A | PT_SCALE_BIAS, true},
                      RoadCase{"RgbaAlphaScale", PF_RGBA, PT_UNSIGNED_BYTE, PT_SCALE_BIAS_A | PT_SCALE_BIAS, false},
                      RoadCase{"Swapped565", PF_RGB, PT_UNSIGNED_SHORT_5_6_5, PT_PACK_SWAP_BYTES, false},
                      RoadCase{"SwappedUByte", PF_RGB, PT_UNSIGNED_BYTE, PT_PACK_SWAP_BYTES, true},
                      RoadCase{"Plain565", PF_RGB, PT_UNSIGNED_SHORT_5_6_5, 0, true},
                      RoadCase{"Rev2101010Never", PF_RGBA, PT_UNSIGNED_INT_2_10_10_10_REV, 0, false},
                      RoadCase{"DepthUInt", PF_DEPTH_COMPONENT, PT_UNSIGNED_INT, 0, true},
                      RoadCase{"DepthFloat", PF_DEPTH_COMPONENT, PT_FLOAT, 0, false},
                      RoadCase{"DepthScaled", PF_DEPTH_COMPONENT, PT_UNSIGNED_INT, PT_DEPTH_SCALE_BIAS, false},
                      RoadCase{"IndexShort", PF_COLOR_INDEX, PT_SHORT, 0, true},
                      RoadCase{"IndexByte", PF_COLOR_INDEX, PT_BYTE, 0, false},
                      RoadCase{"IndexMapped", PF_COLOR_INDEX, PT_UNSIGNED_BYTE, PT_MAP_COLOR, false},
                      RoadCase{"StencilInt", PF_STENCIL_INDEX, PT_INT, 0, true},
                      RoadCase{"StencilMapped", PF_STENCIL_INDEX, PT_UNSIGNED_BYTE, PT_MAP_STENCIL, false},
                      RoadCase{"LuminanceNever", PF_LUMINANCE, PT_UNSIGNED_BYTE, 0, false},
                      RoadCase{"FourTwoTwoNever", PF_422, PT_UNSIGNED_BYTE, 0, false},
                      RoadCase{"BgraColorMatrix", PF_BGRA, PT_UNSIGNED_BYTE, PT_COLOR_MATRIX, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadFormat, ChoiceByFormatModeAndMatrix)
{
    struct Case {
        int format;
        uint32_t flags;
        bool rgba, alphaBuffer;
        float alphaScale;
        int read;
        bool step;
    };
    // With the matrix flag, BGR and BGRA are read as RGB or RGBA and the step is on. RGBA is
    // chosen only when alpha would change and there is an alpha buffer: BGRA with scale 0.5 gives
    // RGBA, but with scale 1 or no alpha buffer it gives RGB. Depth ignores the matrix. Outside
    // RGBA mode the read is of colour indices, and the step still follows the flag.
    for (const Case& c : {Case{PF_DEPTH_COMPONENT, PT_COLOR_MATRIX, true, true, 2.0f, PF_DEPTH_COMPONENT, false},
                          Case{PF_BGR, 0, true, false, 1.0f, PF_BGR, false},
                          Case{PF_BGR, PT_COLOR_MATRIX, true, false, 1.0f, PF_RGB, true},
                          Case{PF_BGRA, PT_COLOR_MATRIX, true, true, 1.0f, PF_RGB, true},
                          Case{PF_BGRA, PT_COLOR_MATRIX, true, true, 0.5f, PF_RGBA, true},
                          Case{PF_BGRA, PT_COLOR_MATRIX, true, false, 0.5f, PF_RGB, true},
                          Case{PF_422, PT_COLOR_MATRIX, true, true, 0.5f, PF_RGB, true},
                          Case{PF_YCBCR_8474, 0, true, false, 1.0f, PF_RGB, true},
                          Case{PF_RGB, 0, false, false, 1.0f, PF_COLOR_INDEX, false},
                          Case{PF_RGB, PT_COLOR_MATRIX, false, false, 1.0f, PF_COLOR_INDEX, true}}) {
        ReadFormatChoice r = chooseReadFormat(c.format, c.flags, c.rgba, c.alphaBuffer, c.alphaScale, 0.0f);
        EXPECT_EQ(r.readFormat, c.read) << c.format;
        EXPECT_EQ(r.colorMatrixStep, c.step) << c.format;
    }
}

TEST(ReadSetup, BlocksOfEachPath)
{
    // Each builder returns the position just past its last word, so subtracting w gives the
    // block's length. The array starts uninitialised, which is why only the first 10 or 8 words
    // are compared.
    uint32_t w[16];
    EXPECT_EQ(ReadSetupIndex(w, 3, PT_UNSIGNED_SHORT) - w, 10);
    EXPECT_EQ(std::vector<uint32_t>(w, w + 10),
              (std::vector<uint32_t>{0xE02A0001, 3, 0xE00100FF, 0, 0xE04000A7, 0xC0000110, 0xE04100FF, 0x87C70747,
                                     0xE04200FF, 0x074787C7}));
    EXPECT_EQ(ReadSetupStencil(w, PT_UNSIGNED_BYTE) - w, 10);
    EXPECT_EQ(std::vector<uint32_t>(w, w + 10),
              (std::vector<uint32_t>{0xE02A0001, 5, 0xE00100FF, 0, 0xE04000A7, 0x808, 0xE04100FF, 0x234787C7,
                                     0xE04200FF, 0x234787C7}));
    EXPECT_EQ(ReadSetupDepth(w, PT_UNSIGNED_INT) - w, 10);
    EXPECT_EQ(std::vector<uint32_t>(w, w + 10),
              (std::vector<uint32_t>{0xE02A0001, 5, 0xE00100FF, 0, 0xE04000AF, 0x3720, 0xE04200FF, 0x074787C7,
                                     0xE04100FF, 0x07C78747}));
    EXPECT_EQ(ReadSetupColor(w, 1, 2, directColorPlacement(PF_RGB, PT_UNSIGNED_SHORT_5_6_5)) - w, 8);
    EXPECT_EQ(std::vector<uint32_t>(w, w + 8), (std::vector<uint32_t>{0xE02A0001, 1, 0xE040002F, 0x3F10, 0xE04200FF,
                                                                     0x074787C7, 0xE04100FF, 0x87042D5C}));
}

TEST(ReadSetup, DirectPlacementWords)
{
    // Placement words depend on both format and type, so these rows vary the two together;
    // ReadSetupColor above takes the same kind of word as its last argument.
    EXPECT_EQ(directColorPlacement(PF_BGRA, PT_UNSIGNED_BYTE), 0xC7874707u);
    EXPECT_EQ(directColorPlacement(PF_RED, PT_UNSIGNED_BYTE), 0x470787C7u);
    EXPECT_EQ(directColorPlacement(PF_ABGR, PT_UNSIGNED_INT_8_8_8_8_REV), 0xC7074787u);
    EXPECT_EQ(directColorPlacement(PF_BGRA, PT_UNSIGNED_SHORT_1_5_5_5_REV), 0x000C345Cu);
}

TEST(ReadYCbCr, FixedPointPairsAndOddEnd)
{
    // White, black, then a lone red pixel (Y 81, Cb 90).
    uint8_t rgb[15] = {255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0};
    // Filled with 0xEE so that a byte past the end of the converted row shows. Three pixels make
    // one full pair of four bytes and a lone pixel of two, its chroma and its Y, so byte 6 must
    // still be 0xEE.
    uint8_t out[12];
    std::fill(out, out + 12, 0xEE);
    rgbRowTo422(rgb, 3, true, out);
    // Y of white: (255 * (16842 + 33030 + 6422) + 1056964) >> 16 = 235.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 7), (std::vector<uint8_t>{128, 235, 128, 16, 90, 81, 0xEE}));
    // With false, each Y comes before its chroma byte, so every two bytes of the first result
    // change places: 128, 235 becomes 235, 128. Red's Y is (255 * 16842 + 1056964) >> 16 = 81.
    rgbRowTo422(rgb, 3, false, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{235, 128, 16, 128, 81, 90}));
}

}  // namespace
