// Worked examples of the component routines: every type's conversions, the
// general path (scale and bias, maps, post-colour-matrix step), the colour
// index, the colour-matrix path and the 4:2:2 formats, each a small image
// with its hand-computed words.
#include "unpack/unpack_fixture.h"

#include <cmath>
#include <limits>

using namespace unpacktest;

namespace {

using Setup = std::function<void(PixelContext&)>;

// One row of the table: a single call of one conversion routine on a one-row image. The test body
// applies setup to a new context, calls proc with the remaining fields and compares the words
// written, so a row depends on nothing left by another row.
struct Example {
    const char* name;
    // The routine fixes the component type and byte order by itself, so src has to be encoded to
    // match it. Nothing in the struct checks that the two agree.
    UnpackPixProc proc;
    int format;
    // Raw bytes in memory order, so a four-value PF_RGBA pixel takes 4 bytes as unsigned bytes and
    // 8 as shorts.
    std::vector<uint8_t> src;
    // Has to agree with the length of src: the 4:2:2 formats hold two values per pixel, so four
    // bytes there make width 2, while the same four bytes in PF_RGBA make width 1.
    int width;  // pixels; one row
    // Supplies the components that the format lacks on the plain path. Where a matrix is loaded
    // and the source has no alpha, the rows expect alpha 255 even though base is 0, as in
    // UByteRedIntoGreen.
    uint32_t base;
    Setup setup;
    // Needs one word per pixel. The test compares whatever follows the last entry with kSentinel,
    // so a list shorter than width fails on the pixels that were converted but not listed.
    std::vector<uint32_t> expect;
};

// Rows without special state still need a callable here, because the test calls setup
// unconditionally and an empty std::function throws when called.
void noSetup(PixelContext&) {}

// These helpers capture by value because the returned function runs in the test body, long after
// the helper's arguments are gone. Component k counts red, green, blue, alpha from 0.
Setup scale(int k, float s) { return [=](PixelContext& p) { p.setScale(k, s); }; }
// The bias is in colour units, not byte steps: 0.5 on an unsigned short 0 gives 127.5, which comes
// out as 128.
Setup bias(int k, float b) { return [=](PixelContext& p) { p.setBias(k, b); }; }
// Gives all four components the same scale and bias. With -1 and 0 every nonzero source value
// turns negative and clamps, so UShortNegativeScale expects a word of 0.
Setup scaleBias(float s, float b)
{
    return [=](PixelContext& p) {
        for (int k = 0; k < 4; ++k) {
            p.setScale(k, s);
            p.setBias(k, b);
        }
    };
}
// Runs a first, so where both steps write the same state the value from b stands. Calls nest to
// combine more than two steps. Scale -1 with bias 1 inverts a component: signed byte 0 stands for
// 1/255 and comes out as 254.
Setup both(Setup a, Setup b)
{
    return [=](PixelContext& p) {
        a(p);
        b(p);
    };
}
// Entry i holds i / 255, so an 8-bit value maps to itself. Wider types pick the nearest entry
// instead of dropping low bits: unsigned short 255 lies at 0.99 of a step and gives 1 through the
// ramp, whereas the plain path takes its high byte, 0.
Setup ramp256Maps()
{
    return [](PixelContext& p) {
        std::vector<float> r(256);
        for (int i = 0; i < 256; ++i)
            r[i] = float(i) / 255.0f;
        for (int k = 0; k < 4; ++k)
            p.setMap(k, r);
        // Loading the tables is not enough, colour mapping has to be switched on too. The colour
        // index rows leave this switch alone and still go through their own index maps.
        p.gc->pixel.mapColor = 1;
    };
}
// With 256 ramp entries the final index shows directly as the grey level. The shift comes first,
// left when positive and right when negative, then the offset, then the mask to the table size: 3
// with shift 2 and offset 1 gives 13, and 258 with shift 1 gives 516, masked to 4.
Setup indexRamp(int shift, int offset)
{
    return [=](PixelContext& p) {
        p.rampIndexMaps(256);
        p.gc->pixel.indexShift = shift;
        p.gc->pixel.indexOffset = offset;
    };
}
// Writes scale and bias together, so a caller that wants only one must pass 1 for the scale or 0
// for the bias. This step truncates where the ordinary bias rounds: 255 at scale 0.5 is 127.5 and
// comes out as 127.
Setup post(int k, float s, float b)
{
    return [=](PixelContext& p) {
        p.gc->pixel.postColorMatrixScale[k] = s;
        p.gc->pixel.postColorMatrixBias[k] = b;
    };
}
// Sets only the selector and loads no coefficients. With selector 1, the triple 235, 128, 128
// comes out as 254, 254, 255 and 16, 128, 128 as black.
Setup namedMatrix(int index)
{
    return [=](PixelContext& p) { p.gc->transform.matrixModeIndex = index; };
}
// A colour matrix present but the stack top still the identity: the flag
// word says "matrix", the fixed rows skip the product.
Setup identityMatrixFlagged()
{
    // ORs the bit in so that flags set by another step survive. The flag alone can change a
    // result: full-scale signed short luminance gives 254 with it and 255 on the plain path.
    return [](PixelContext& p) { p.extraFlags |= PT_COLOR_MATRIX; };
}

// The colour bytes must stay zero, because the converted components are ORed into this word and
// bits already set there would show in the result.
constexpr uint32_t kOpaque = 0xFF000000;
// Alpha takes v as well, since a colour index is looked up in all four index maps.
uint32_t grey(uint32_t v) { return rgba(v, v, v, v); }

// The typed initializer lists make the compiler reject a constant that does not fit the component,
// such as 200 in sb.
std::vector<uint8_t> ub(std::initializer_list<uint8_t> v) { return bytesOf<uint8_t>(v); }
std::vector<uint8_t> sb(std::initializer_list<int8_t> v) { return bytesOf<int8_t>(v); }
// Pass swap as true only for the swapped routines. The swapped unsigned short rows use ub instead
// and spell out the bytes, high byte first: 0x12, 0x34 must give 0x12.
std::vector<uint8_t> us(std::initializer_list<uint16_t> v, bool swap = false) { return bytesOf<uint16_t>(v, swap); }
std::vector<uint8_t> ss(std::initializer_list<int16_t> v, bool swap = false) { return bytesOf<int16_t>(v, swap); }
// The 32-bit and float helpers take no swap flag, as the table holds swapped rows only for the two
// short types.
std::vector<uint8_t> si(std::initializer_list<int32_t> v) { return bytesOf<int32_t>(v); }
std::vector<uint8_t> ui(std::initializer_list<uint32_t> v) { return bytesOf<uint32_t>(v); }
std::vector<uint8_t> fl(std::initializer_list<float> v) { return bytesOf<float>(v); }

// Infinity saturates like any value above 1 and gives 255, and its negative gives 0.
constexpr float kInf = std::numeric_limits<float>::infinity();
// Built from its bits so that the pattern is exact. The expected result depends on the path: NaN
// becomes 0 in the plain and scaled conversions, but FloatNaNIntoMatrix expects every byte to be
// 255.
const float kNaN = std::bit_cast<float>(0x7FC00000u);
// The low 16 bits are all set, so a conversion that merely kept low bits of the word would give a
// nonzero byte here, while kNaN would hide that by giving 0.
const float kNaNPayload = std::bit_cast<float>(0x7FC0FFFFu);

// Red sits in the low byte of each expected word and alpha in the high one, so source bytes 0x10,
// 0x20, 0x30, 0x40 read as 0x40302010. Row names become test names, so each must be unique and
// hold only letters, digits and underscores.
const Example kExamples[] = {
    // Unsigned bytes: the plain path copies, absent components from the base pixel.
    {"UByteRgbaCopies", UnpackPixRGBUByte, PF_RGBA, ub({0x10, 0x20, 0x30, 0x40}), 1, 0x12345678, noSetup, {0x40302010}},
    {"UByteRgbOrsBase", UnpackPixRGBUByte, PF_RGB, ub({0x10, 0x20, 0x30}), 1, kOpaque, noSetup, {0xFF302010}},
    {"UByteBgrExchanges", UnpackPixRGBUByte, PF_BGR, ub({0x10, 0x20, 0x30}), 1, kOpaque, noSetup, {0xFF102030}},
    {"UByteRed", UnpackPixRGBUByte, PF_RED, ub({0x7F}), 1, kOpaque, noSetup, {0xFF00007F}},
    {"UByteAlpha", UnpackPixRGBUByte, PF_ALPHA, ub({0x7F}), 1, 0, noSetup, {0x7F000000}},
    {"UByteLuminanceAlpha", UnpackPixRGBUByte, PF_LUMINANCE_ALPHA, ub({9, 200}), 1, 0x00FFFFFF, noSetup,
     {rgba(9, 9, 9, 200)}},
    {"UByteAbgr", UnpackPixRGBUByte, PF_ABGR, ub({1, 2, 3, 4}), 1, 0, noSetup, {rgba(4, 3, 2, 1)}},
    {"UByteBgraRedScaleHalf", UnpackPixRGBUByte, PF_BGRA, ub({10, 20, 200, 40}), 1, 0, scale(0, 0.5f),
     {rgba(100, 20, 10, 40)}},
    {"UByteLuminanceThreeScales", UnpackPixRGBUByte, PF_LUMINANCE, ub({100}), 1, kOpaque,
     both(scale(0, 0.5f), both(scale(1, 2.0f), scale(2, 0.25f))), {rgba(50, 200, 25, 255)}},
    {"UBytePostScalesDoubleAndZero", UnpackPixRGBUByte, PF_RGB, ub({200, 100, 50}), 1, kOpaque,
     both(post(0, 2.0f, 0.0f), post(1, 0.0f, 0.0f)), {rgba(255, 0, 50, 255)}},
    // The post-colour-matrix bias is in colour units: 1.0 is full intensity.
    {"UBytePostBiasOneSaturates", UnpackPixRGBUByte, PF_RED, ub({0}), 1, 0, post(0, 1.0f, 1.0f), {0xFF}},
    {"UBytePostBiasHalf", UnpackPixRGBUByte, PF_RED, ub({0}), 1, 0, post(0, 1.0f, 0.5f), {127}},
    {"UBytePostBiasMinusOne", UnpackPixRGBUByte, PF_RED, ub({255}), 1, 0, post(0, 1.0f, -1.0f), {0}},
    // A post scale far beyond the 16.16 range saturates instead of wrapping.
    {"UBytePostScaleHugeSaturates", UnpackPixRGBUByte, PF_RED, ub({255}), 1, 0, post(0, 40000.0f, 0.0f), {255}},
    {"UBytePostBiasHugeSaturates", UnpackPixRGBUByte, PF_RED, ub({0}), 1, 0, post(0, 1.0f, 1.0e6f), {255}},
    {"UByteScaleHugeClamps", UnpackPixRGBUByte, PF_RED, ub({1}), 1, 0, scale(0, 1.0e30f), {255}},
    // Maps: a new context maps every component to the initial 0.0 entry.
    {"UByteNewContextMapsToZero", UnpackPixRGBUByte, PF_RGBA, ub({10, 20, 30, 40}), 1, 0,
     [](PixelContext& p) { p.gc->pixel.mapColor = 1; }, {0}},
    {"UByteMap256Identity", UnpackPixRGBUByte, PF_RGBA, ub({10, 20, 30, 40}), 1, 0, ramp256Maps(),
     {rgba(10, 20, 30, 40)}},
    // The entry nearest the value times size - 1: 63, 64, 191, 192 of 255
    // lie at 0.49, 0.50, 1.498, 1.506 of the two steps.
    {"UByteMapThreeEntriesNearest", UnpackPixRGBUByte, PF_RED, ub({63, 64, 191, 192}), 4, 0,
     [](PixelContext& p) {
         // The middle entry, 0.5, is 127.5 of 255 and rounds up, hence 128 for both 64 and 191.
         p.setMap(0, {0.0f, 0.5f, 1.0f});
         p.gc->pixel.mapColor = 1;
     },
     {0, 128, 128, 255}},
    // Colour index: shift, offset, mask; new context; shift 32 or more.
    {"UByteIndexShiftOffset", UnpackPixRGBUByte, PF_COLOR_INDEX, ub({3}), 1, 0, indexRamp(2, 1), {grey(13)}},
    {"UByteIndexShiftRight", UnpackPixRGBUByte, PF_COLOR_INDEX, ub({7}), 1, 0, indexRamp(-1, 0), {grey(3)}},
    {"UByteIndexShift40", UnpackPixRGBUByte, PF_COLOR_INDEX, ub({7, 200}), 2, 0, indexRamp(40, 5),
     {grey(5), grey(5)}},
    {"UByteIndexShiftMinus32", UnpackPixRGBUByte, PF_COLOR_INDEX, ub({255}), 1, 0, indexRamp(-32, 9), {grey(9)}},
    {"UByteIndexOffsetMinusOne", UnpackPixRGBUByte, PF_COLOR_INDEX, ub({0}), 1, 0, indexRamp(0, -1), {grey(255)}},
    {"UByteIndexNewContext", UnpackPixRGBUByte, PF_COLOR_INDEX, ub({0, 77}), 2, 0, noSetup, {0, 0}},
    // Colour-matrix path.
    {"UByteYCbCrMatrixIntegerRows", UnpackPixRGBUByte, PF_RGB, ub({235, 128, 128, 16, 128, 128}), 2, kOpaque,
     namedMatrix(1), {rgba(254, 254, 255, 255), rgba(0, 0, 0, 255)}},
    {"UByteLuminanceAlphaRedBiasHalf", UnpackPixRGBUByte, PF_LUMINANCE_ALPHA, ub({100, 50}), 1, 0,
     both(identityMatrixFlagged(), bias(0, 0.5f)), {rgba(227, 100, 100, 50)}},
    {"UByteRedIntoGreen", UnpackPixRGBUByte, PF_RED, ub({255}), 1, 0,
     [](PixelContext& p) {
         // The first four numbers say what red contributes to each output, so red 255 reaches red
         // and green alike.
         p.setColorMatrix({1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
         // The bias raises the source blue before the product, and the blue column is all zero, so
         // the result keeps blue at 0. A bias added after the product would have shown.
         p.setBias(2, 0.5f);
     },
     {rgba(255, 255, 0, 255)}},
    // 4:2:2: raw Y, Cb, Cr without a matrix; averaging; the direct path.
    {"UByte422Raw", UnpackPixRGBUByte, PF_422, ub({50, 100, 60, 110}), 2, kOpaque, noSetup,
     {rgba(100, 50, 60, 255), rgba(110, 50, 60, 255)}},
    {"UByte422Average", UnpackPixRGBUByte, PF_422_AVERAGE, ub({10, 1, 20, 2, 30, 3, 40, 4}), 4, kOpaque, noSetup,
     {rgba(1, 10, 20, 255), rgba(2, 20, 30, 255), rgba(3, 30, 40, 255), rgba(4, 30, 40, 255)}},
    {"UByte422RevAverage", UnpackPixRGBUByte, PF_422_REV_AVERAGE, ub({1, 10, 2, 20, 3, 31, 4, 41}), 4, kOpaque,
     noSetup, {rgba(1, 10, 20, 255), rgba(2, 20, 30, 255), rgba(3, 31, 41, 255), rgba(4, 31, 41, 255)}},
    {"UByteDirectYCbCr", UnpackPixRGBUByte, PF_422_AVERAGE, ub({128, 235, 128, 235, 128, 16, 128, 16}), 4, 0,
     namedMatrix(1), {rgba(254, 255, 253, 255), rgba(254, 255, 253, 255), rgba(0, 0, 0, 255), rgba(0, 0, 0, 255)}},
    {"UByteYCbCr8470Selector0", UnpackPixRGBUByte, PF_YCBCR_8470, ub({235, 128, 235, 128}), 2, kOpaque,
     namedMatrix(0), {rgba(254, 254, 255, 255), rgba(254, 254, 255, 255)}},
    {"UByteYCbCr8474IdentityStack", UnpackPixRGBUByte, PF_YCBCR_8474, ub({50, 100, 60, 110}), 2, kOpaque, noSetup,
     {rgba(100, 50, 60, 255), rgba(110, 50, 60, 255)}},

    // Signed bytes: (2c + 1) / 255.
    {"ByteConv8", UnpackPixRGBByte, PF_RED, sb({-128, -1, 0, 1, 63, 64, 127}), 7, 0, noSetup,
     {0, 0, 1, 3, 127, 129, 255}},
    {"ByteMap256", UnpackPixRGBByte, PF_RED, sb({0, 127, -5}), 3, 0, ramp256Maps(), {1, 255, 0}},
    {"ByteBiasHalf", UnpackPixRGBByte, PF_RED, sb({-1, 0, -128}), 3, 0, bias(0, 0.5f), {126, 128, 0}},
    {"ByteNegativeScale", UnpackPixRGBByte, PF_RED, sb({127, 0, -1, -128}), 4, 0, both(scale(0, -1), bias(0, 1)),
     {0, 254, 255, 255}},
    {"ByteBiasOne", UnpackPixRGBByte, PF_RED, sb({-1, -128}), 2, 0, bias(0, 1.0f), {254, 0}},
    {"BytePostOnOtherComponent", UnpackPixRGBByte, PF_RED, sb({64}), 1, 0, post(1, 2.0f, 0.0f), {129}},
    {"ByteIndexSignExtends", UnpackPixRGBByte, PF_COLOR_INDEX, sb({-1, -128}), 2, 0, indexRamp(0, 0),
     {grey(255), grey(128)}},
    {"ByteIndexLogicalShift", UnpackPixRGBByte, PF_COLOR_INDEX, sb({-128}), 1, 0, indexRamp(-4, 0), {grey(248)}},
    {"ByteLuminanceFixedRows", UnpackPixRGBByte, PF_LUMINANCE, sb({127}), 1, kOpaque, identityMatrixFlagged(),
     {rgba(255, 255, 255, 255)}},
    // Y 0 -> 1, Cb 127 -> 255, Cr 0 -> 1 through the fixed matrix: R < 0, G 36, B 237.
    {"ByteDirectYCbCrChroma", UnpackPixRGBByte, PF_422_AVERAGE, sb({127, 0, 0, 0}), 2, 0, namedMatrix(1),
     {rgba(0, 36, 237, 255), rgba(0, 36, 237, 255)}},

    // Signed shorts.
    {"ShortConv8", UnpackPixRGBShort, PF_RED, ss({-5, 0, 127, 128, 255, 256, 32767}), 7, 0, noSetup,
     {0, 0, 0, 1, 1, 2, 255}},
    {"ShortMap256", UnpackPixRGBShort, PF_RED, ss({0, 32767}), 2, 0, ramp256Maps(), {0, 255}},
    {"ShortBiasHalf", UnpackPixRGBShort, PF_RED, ss({-1}), 1, 0, bias(0, 0.5f), {127}},
    {"ShortBiasOne", UnpackPixRGBShort, PF_RED, ss({-1, -32768}), 2, 0, bias(0, 1.0f), {255, 0}},
    {"ShortIndex", UnpackPixRGBShort, PF_COLOR_INDEX, ss({-2}), 1, 0, indexRamp(0, 0), {grey(254)}},
    // The fixed rows weigh luminance by M = 65535 at scale 1: 255 becomes 254.
    {"ShortLuminanceFixedRows", UnpackPixRGBShort, PF_LUMINANCE, ss({32767}), 1, kOpaque, identityMatrixFlagged(),
     {rgba(254, 254, 254, 255)}},
    {"ShortRgbFixedRowsUnscaled", UnpackPixRGBShort, PF_RGB, ss({32767, 32767, 32767}), 1, kOpaque,
     identityMatrixFlagged(), {rgba(255, 255, 255, 255)}},
    {"SwapShortBytes", UnpackPixRGBSwapShort, PF_RED, ss({32767, 16384, 128, 127, -1, -32768}, true), 6, 0, noSetup,
     {255, 128, 1, 0, 0, 0}},
    {"SwapShortScaledBias", UnpackPixRGBSwapShort, PF_RED, ss({0}, true), 1, 0, bias(0, 0.5f), {128}},
    {"SwapShortScale2", UnpackPixRGBSwapShort, PF_RED, ss({16384, 8192}, true), 2, 0, scale(0, 2.0f), {255, 128}},
    {"SwapShortNegativeScale", UnpackPixRGBSwapShort, PF_RED, ss({-32768, -1, 5}, true), 3, 0, scale(0, -1.0f),
     {255, 0, 0}},
    {"SwapShortIndexShift", UnpackPixRGBSwapShort, PF_COLOR_INDEX, ss({1000, 128}, true), 2, 0, indexRamp(-2, 1),
     {grey(251), grey(33)}},

    // Unsigned shorts.
    {"UShortHighByte", UnpackPixRGBUShort, PF_RED, us({65535, 257, 255}), 3, 0, noSetup, {255, 1, 0}},
    {"UShortBiasHalf", UnpackPixRGBUShort, PF_RED, us({0}), 1, 0, bias(0, 0.5f), {128}},
    {"UShortScale2Clamps", UnpackPixRGBUShort, PF_RED, us({40000}), 1, 0, scale(0, 2.0f), {255}},
    {"UShortNegativeScale", UnpackPixRGBUShort, PF_RGBA, us({1, 2000, 65535, 9}), 1, 0, scaleBias(-1.0f, 0.0f),
     {0}},
    {"UShortMap256", UnpackPixRGBUShort, PF_RED, us({65535, 255, 128}), 3, 0, ramp256Maps(), {255, 1, 0}},
    {"UShortEmptyMap", UnpackPixRGBUShort, PF_RED, us({65535}), 1, 0,
     [](PixelContext& p) {
         // An empty map has no last entry to scale to and must read as a single 0.0, so even a
         // full-scale source gives 0.
         p.setMap(0, {});
         // Without the switch the same source would give 255, so the expected 0 shows that the map
         // was consulted.
         p.gc->pixel.mapColor = 1;
     },
     {0}},
    {"UShortMapBiasHalf", UnpackPixRGBUShort, PF_RED, us({0}), 1, 0, both(ramp256Maps(), bias(0, 0.5f)), {128}},
    {"UShortIndex", UnpackPixRGBUShort, PF_COLOR_INDEX, us({1000}), 1, 0, indexRamp(-2, 1), {grey(251)}},
    {"UShortYCbCrPremultiplied", UnpackPixRGBUShort, PF_RGB, us({65535, 32768, 32768}), 1, kOpaque, namedMatrix(1),
     {rgba(255, 255, 255, 255)}},
    {"UShortRedRowPost", UnpackPixRGBUShort, PF_RED, us({65535}), 1, 0,
     both([](PixelContext& p) { p.setColorMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}); },
          post(0, 0.5f, 0.25f)),
     {rgba(191, 0, 0, 255)}},
    {"UShortAlphaMapOnDefault", UnpackPixRGBUShort, PF_RGB, us({0, 0, 0}), 1, 0,
     [](PixelContext& p) {
         // The values are the identity, but the alpha expected from a base of 0 shows the
         // difference from the plain path: the absent alpha enters as 1.0.
         p.setColorMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
         // An alpha of 1.0 picks the last entry and stays 1.0, while a 0 taken from the base word
         // would pick the first and give 0.
         p.setMap(3, {0.0f, 1.0f});
         // The switch turns on all the maps. Red, green and blue still have the initial 0.0 entry,
         // which agrees with the black source.
         p.gc->pixel.mapColor = 1;
     },
     {rgba(0, 0, 0, 255)}},
    // Fixed-point rows beyond 32 bits saturate instead of wrapping.
    {"UByteFixedRowsHugeScale", UnpackPixRGBUByte, PF_LUMINANCE_ALPHA, ub({1, 1}), 1, 0,
     both(identityMatrixFlagged(), both(scale(0, 1.0e6f), scale(1, -1.0e6f))), {rgba(255, 0, 1, 1)}},
    {"UByteFixedRowsHugeMatrix", UnpackPixRGBUByte, PF_RGB, ub({1, 0, 0}), 1, kOpaque,
     [](PixelContext& p) { p.setColorMatrix({1.0e5f, -1.0e5f, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}); },
     {rgba(255, 0, 0, 255)}},
    {"UShortLuminanceAlphaFixed", UnpackPixRGBUShort, PF_LUMINANCE_ALPHA, us({0xFF00, 0x1234}), 1, 0,
     identityMatrixFlagged(), {rgba(255, 255, 255, 0x12)}},
    {"SwapUShortHighByte", UnpackPixRGBSwapUShort, PF_RED, ub({0x12, 0x34}), 1, 0, noSetup, {0x12}},
    {"SwapUShortMap", UnpackPixRGBSwapUShort, PF_RED, ub({0xFF, 0x01}), 1, 0, ramp256Maps(), {254}},
    {"SwapUShortIndex", UnpackPixRGBSwapUShort, PF_COLOR_INDEX, ub({0x01, 0x02}), 1, 0, indexRamp(0, 0), {grey(2)}},

    // 32-bit integers.
    {"IntConv8", UnpackPixRGBInt, PF_RED,
     si({INT32_MAX, 1 << 30, (1 << 30) - 1, 1 << 23, (1 << 23) - 1, -1, INT32_MIN}), 7, 0, noSetup,
     {255, 128, 127, 1, 0, 0, 0}},
    {"UIntConv8", UnpackPixRGBUInt, PF_RED, ui({UINT32_MAX, 1u << 31, 1u << 24, (1u << 24) - 1}), 4, 0, noSetup,
     {255, 128, 1, 0}},
    {"IntMapLast", UnpackPixRGBInt, PF_RED, si({INT32_MAX, 0, -7}), 3, 0, ramp256Maps(), {255, 0, 0}},
    {"UIntMapLast", UnpackPixRGBUInt, PF_RED, ui({UINT32_MAX}), 1, 0, ramp256Maps(), {255}},
    {"IntNegativeScale", UnpackPixRGBInt, PF_RED, si({INT32_MIN, 0, INT32_MAX}), 3, 0, both(scale(0, -1), bias(0, 1)),
     {255, 255, 0}},
    // The gate is the union: a green scale moves red from truncation to rounding.
    {"IntRoundingUnderGate", UnpackPixRGBInt, PF_RGB, si({(1 << 23) - 1, 0, 0}), 1, 0, scale(1, 2.0f),
     {rgba(1, 0, 0, 0)}},
    {"IntTruncationWithoutGate", UnpackPixRGBInt, PF_RGB, si({(1 << 23) - 1, 0, 0}), 1, 0, noSetup, {0}},
    {"UIntHalfRoundsUpScaled", UnpackPixRGBUInt, PF_RGB, ui({0x7FFFFFFF, 0, 0}), 1, 0, scale(2, 0.5f),
     {rgba(128, 0, 0, 0)}},
    {"UIntHalfUnscaled", UnpackPixRGBUInt, PF_RGB, ui({0x7FFFFFFF, 0, 0}), 1, 0, noSetup, {rgba(127, 0, 0, 0)}},
    {"IntLuminanceAlphaExchange", UnpackPixRGBInt, PF_LUMINANCE_ALPHA, si({INT32_MAX, INT32_MAX}), 1, 0,
     [](PixelContext& p) { p.setColorMatrix({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}); }, {grey(254)}},
    {"IntPostHalf", UnpackPixRGBInt, PF_RED, si({INT32_MAX}), 1, 0, post(0, 0.5f, 0.0f), {127}},
    {"UIntIndexWord", UnpackPixRGBUInt, PF_COLOR_INDEX, ui({258, 258}), 2, 0, indexRamp(1, 0), {grey(4), grey(4)}},

    // Floats.
    {"FloatConv8", UnpackPixRGBFloat, PF_RED, fl({0.0f, 1.0f, 0.5f, 1.0000001f, kInf, -0.0f, -kInf, -3.0f}), 8, 0,
     noSetup, {0, 255, 128, 255, 255, 0, 0, 0}},
    // 128.500015 and 128.49999994: each product rounded once, not first to
    // the half and then to even.
    {"FloatConv8RoundsTheExactProduct", UnpackPixRGBFloat, PF_RED,
     fl({std::bit_cast<float>(0x3F010102u), std::bit_cast<float>(0x3F010101u)}), 2, 0, noSetup, {129, 128}},
    {"FloatNaNIsZero", UnpackPixRGBFloat, PF_RGBA, fl({kNaN, kNaNPayload, kNaNPayload, kNaN}), 1, 0, noSetup, {0}},
    {"FloatNaNIsZeroScaled", UnpackPixRGBFloat, PF_RGBA, fl({kNaN, kNaNPayload, 0.5f, 1.0f}), 1, 0,
     [](PixelContext& p) { p.extraFlags |= PT_SCALE_BIAS_RGBA; }, {rgba(0, 0, 128, 255)}},
    {"FloatNaNScaleIsZero", UnpackPixRGBFloat, PF_RGB, fl({0.5f, 0.5f, 0.5f}), 1, kOpaque,
     scale(0, std::bit_cast<float>(0x7FC0FFFFu)), {rgba(0, 128, 128, 255)}},
    {"FloatMapEnds", UnpackPixRGBFloat, PF_RED, fl({0.0f, 1.0f}), 2, 0, ramp256Maps(), {0, 255}},
    {"FloatIndexRoundsFirst", UnpackPixRGBFloat, PF_COLOR_INDEX, fl({2.5f, 3.5f, -1.5f}), 3, 0, indexRamp(0, 0),
     {grey(2), grey(4), grey(254)}},
    {"FloatIndexJustBelowAHalf", UnpackPixRGBFloat, PF_COLOR_INDEX, fl({3.4999998f, -2.5000002f}), 2, 0,
     indexRamp(0, 0), {grey(3), grey(253)}},
    {"FloatIndexRoundsBeforeShift", UnpackPixRGBFloat, PF_COLOR_INDEX, fl({1.4f}), 1, 0, indexRamp(1, 0), {grey(2)}},
    {"FloatScale2", UnpackPixRGBFloat, PF_RED, fl({0.25f, 0.75f}), 2, 0, scale(0, 2.0f), {128, 255}},
    {"FloatUnclampedIntoMatrix", UnpackPixRGBFloat, PF_RED, fl({2.0f}), 1, 0,
     [](PixelContext& p) { p.setColorMatrix({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}); },
     {rgba(255, 0, 0, 255)}},
    {"FloatNaNIntoMatrix", UnpackPixRGBFloat, PF_RED, fl({kNaN}), 1, 0,
     [](PixelContext& p) { p.setColorMatrix({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}); },
     {0xFFFFFFFF}},
    {"FloatPostHalf", UnpackPixRGBFloat, PF_RED, fl({1.0f}), 1, 0, post(0, 0.5f, 0.0f), {127}},
};

// GoogleTest finds this overload through the namespace of Example, so it has to stay beside the
// struct. Without it a failure would print the parameter as raw bytes.
void PrintTo(const Example& e, std::ostream* os) { *os << e.name; }

class ComponentExample : public ::testing::TestWithParam<Example> {};

// Checks the converted pixels, then the untouched words after them, then the error state, so a
// routine that gives the right colours but writes too far still fails.
TEST_P(ComponentExample, WritesTheWorkedWords)
{
    const Example& e = GetParam();
    PixelContext px;
    // Has to come before the call, since the routine works from the scales, maps and matrix found
    // in the context.
    e.setup(px);
    // With a single row, the length of the whole source can serve as the row size.
    Output r = run(px, e.proc, e.width, 1, e.src, int(e.src.size()), e.format, e.base);
    for (size_t i = 0; i < e.expect.size(); ++i)
        EXPECT_EQ(r.at(int(i)), e.expect[i]) << "pixel " << i;
    // The output buffer starts out filled with kSentinel, so any other word after the expected
    // ones is a write past the row.
    for (size_t i = e.expect.size(); i < r.out.size(); ++i)
        EXPECT_EQ(r.out[i], kSentinel) << "word " << i << " past the row";
    // The index table and the 4:2:2 buffer are allocated during the call and a failure is recorded
    // here. The saturating rows must also leave the error clear.
    EXPECT_EQ(px.gc->bind.error, GLenum(GL_NO_ERROR));
}

// A new table row becomes a test of its own without further registration, named after its name
// field so that it can be filtered by it.
INSTANTIATE_TEST_SUITE_P(Unpack, ComponentExample, ::testing::ValuesIn(kExamples),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
