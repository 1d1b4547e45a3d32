// The packet decoder on the adapter's word sequences, and trace files.
#include <gtest/gtest.h>

#include "decoder/packet_decoder.h"
#include "packets.h"

#include <bit>

namespace {

using kxdecode::Kind;

// Puts a float into a stream as its bit pattern, so f(1) is 0x3F800000.
uint32_t f(float v) { return std::bit_cast<uint32_t>(v); }

// The outer list is one continuous stream cut into buffers; a packet may begin in one and end in
// the next.
kxdecode::Decoded decode(std::vector<std::vector<uint32_t>> buffers)
{
    return kxdecode::decodeBuffers(buffers);
}

// One call's words and the packets they must split into.
struct SequenceCase {
    const char* name;
    std::vector<uint32_t> words;
    // The count takes in every word after the header, fixed words and payload alike.
    std::vector<std::pair<Kind, uint32_t>> packets;  // kind, data word count
    const char* firstDescription;                    // substring of the first packet's description
};

class Sequences : public testing::TestWithParam<SequenceCase> {};

// Since no error may occur and the packet count must match, a wrong length in one packet shows up
// in the packets after it.
TEST_P(Sequences, SplitIntoTheirPackets)
{
    const SequenceCase& c = GetParam();
    auto d = decode({c.words});
    // The streamed message is evaluated only when the check fails, so errors[0] exists whenever it
    // is read.
    EXPECT_TRUE(d.errors.empty()) << d.errors[0].message;
    // Must be fatal, because the loop indexes d.packets by the expected count.
    ASSERT_EQ(d.packets.size(), c.packets.size());
    for (size_t i = 0; i < c.packets.size(); ++i) {
        EXPECT_EQ(d.packets[i].kind, c.packets[i].first) << i;
        EXPECT_EQ(d.packets[i].data.size(), c.packets[i].second) << i;
    }
    auto& p = d.packets[0];
    // describe() takes a Packet that points at its data, whereas a decoded packet owns it. The
    // view borrows p.data, so d has to stay alive while it is used.
    kxdecode::Packet view{p.kind, p.header, p.reg, p.mask, p.buffer, p.offset, p.data.data(),
                          uint32_t(p.data.size()), p.continued};
    EXPECT_NE(kxdecode::describe(view).find(c.firstDescription), std::string::npos) << kxdecode::describe(view);
}

// A register block has one data word for each bit of the header's low half: 0xFCEF has 13 bits
// set, so FullVertex carries 13 words. Other kinds count differently. A fill of 2 rectangles is
// the count and two words for each, 5 in all. The vertex stream is the format word and 2 vertices
// of 9 words, 19 in all. Many cases end in a second packet, which decodes properly only if the
// first took the right number of words.
INSTANTIATE_TEST_SUITE_P(
    CommandPackets, Sequences,
    testing::Values(
        SequenceCase{"FullVertex",
                     {0x3000FCEF, f(1), f(2), f(3), f(1), f(.25f), f(.5f), f(0), f(1), f(0), f(0), f(0), f(0), f(1),
                      kBeginHeader, beginWord(9)},
                     {{Kind::RegisterBlock, 13}, {Kind::Register, 1}},
                     "x=1 y=2 z=3 w=1 s=0.25 t=0.5 r=0 red=1 green=0 blue=0 nx=0 ny=0 nz=1"},
        SequenceCase{"AlphaBeforeRed",
                     {0x30001E07, f(1), f(2), f(3), f(.5f), f(1), f(0), f(0)},
                     {{Kind::RegisterBlock, 7}},
                     "x=1 y=2 z=3 alpha=0.5 red=1 green=0 blue=0"},
        SequenceCase{"BeginPolygon", {0x22000001, 0xCC9, 0x22200001, 0}, {{Kind::Register, 1}, {Kind::Register, 1}},
                     "Register Begin 00000CC9"},
        SequenceCase{"EdgeFlag", {0x22100001, 1}, {{Kind::Register, 1}}, "edge flag 00000001"},
        SequenceCase{"TexCoordUnit1", {0x30400003, f(.5f), f(.75f), 0x30300003, f(1), f(2)},
                     {{Kind::RegisterBlock, 2}, {Kind::RegisterBlock, 2}}, "TextureBank 1 s=0.5 t=0.75"},
        SequenceCase{"IndexFlush", {0xE00100FF, 0xFF102030, 0x30200007, f(1), f(0), f(0)},
                     {{Kind::StateRegister, 1}, {Kind::RegisterBlock, 3}}, "current colour FF102030"},
        SequenceCase{"ColourIndexWord", {0x30200001, 0x00000500}, {{Kind::RegisterBlock, 1}}, "red=0x00000500"},
        SequenceCase{"PackedVertexColour", {0x30000407, f(1), f(2), f(3), 0xFF00FF00},
                     {{Kind::RegisterBlock, 4}}, "red=0xFF00FF00"},
        SequenceCase{"PolyclipVertex", {0x224000FF, 0x500, 0x10900000, 0, 0x30000007, f(0), f(0), f(0)},
                     {{Kind::Register, 1}, {Kind::Control, 1}, {Kind::RegisterBlock, 3}}, "front colour index"},
        SequenceCase{"VertexStream",
                     {0xCC410002, 0x70800C0E, f(0), f(0), f(0), 0xFFFFFFFF, f(0), f(0), f(0), f(0), f(1),
                      f(1), f(1), f(1), 0xFFFFFFFF, f(0), f(0), f(0), f(0), f(1), 0x2EC00000, 0},
                     {{Kind::VertexStream, 1 + 2 * 9}, {Kind::Register, 1}},
                     "count 2 format 0x70800C0E (9 dwords a vertex)"},
        SequenceCase{"StateAndSync", {0xEF6100FF, 0, 0xEF6000FF, 0x87, 0xE03700C0, 0x66000000},
                     {{Kind::StateRegister, 1}, {Kind::StateRegister, 1}, {Kind::StateRegister, 1}}, "sync begin"},
        SequenceCase{"FillAndBlit", {0x65000007, 2, 0, 0x00100010, 0x00200020, 0x00400040, 0xA00000E0, 1, 2, 3},
                     {{Kind::Fill, 5}, {Kind::Rectangle, 3}}, "rectangle fill"},
        SequenceCase{"ScissorAndStipple", {0x80BE0003, 1, 2, 0x80E0FFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                     {{Kind::Block, 2}, {Kind::Block, 16}}, "scissor"},
        SequenceCase{"ImageRows",
                     // pitch 8 bytes, 3 rows: 6 data words after the 3 fixed ones
                     {0xB02000D0, 8u << 11, 0x0010FFF0, 0x0002FFFD, 1, 2, 3, 4, 5, 6, 0x22200001, 0},
                     {{Kind::Image, 9}, {Kind::Register, 1}}, "(9 data words)"},
        SequenceCase{"RegisterKeyedOnType", {0x23300001, f(30), 0x3330000F, f(0), f(0), f(1), f(0)},
                     {{Kind::Register, 1}, {Kind::RegisterBlock, 4}}, "light spot cutoff 0"}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

// The packet type is part of the key: number 0x331 is a spot cutoff under type 2 and a light
// position under type 3. A number without an entry gets a generic name instead of failing.
TEST(Decoder, RegisterNamesDependOnThePacketType)
{
    EXPECT_EQ(kxdecode::registerName(0x2, 0x331), "light spot cutoff 1");
    EXPECT_EQ(kxdecode::registerName(0x3, 0x331), "light position 1");
    EXPECT_EQ(kxdecode::registerName(0xE, 0xF61), "sync begin");
    EXPECT_EQ(kxdecode::registerName(0x2, 0x777), "reg 0x777");
}

TEST(Decoder, PacketsContinueAcrossBuffers)
{
    // A locked run: the stream header and part of its vertices in one
    // buffer, the rest in the next.
    std::vector<uint32_t> a = {0x22100001, 1, 0xCC510003, 0x0E, f(1), f(2), f(3), f(4)};
    // Supplies the other five words, then a register packet that shows the stream stopped at the
    // right place.
    std::vector<uint32_t> b = {f(5), f(6), f(7), f(8), f(9), 0x22200001, 0};
    auto d = decode({a, b});
    ASSERT_TRUE(d.errors.empty());
    ASSERT_EQ(d.packets.size(), 3u);
    EXPECT_EQ(d.packets[1].kind, Kind::VertexStream);
    EXPECT_TRUE(d.packets[1].continued);
    // Buffer and offset say where the header was, not where the data ended: word 2 of the first
    // buffer, after the edge flag packet.
    EXPECT_EQ(d.packets[1].buffer, 0u);
    EXPECT_EQ(d.packets[1].offset, 2u);
    EXPECT_EQ(d.packets[1].data.size(), 10u);
    EXPECT_EQ(d.packets[1].data.back(), f(9));
    EXPECT_EQ(d.packets[2].buffer, 1u);

    // A header whose fixed words lie in the next buffer.
    auto e = decode({{0x22000001, 0xCC4, 0x3000000F}, {f(1), f(2), f(3), f(4)}});
    ASSERT_TRUE(e.errors.empty());
    ASSERT_EQ(e.packets.size(), 2u);
    EXPECT_EQ(e.packets[1].data.size(), 4u);
    EXPECT_TRUE(e.packets[1].continued);
}

// The texture colour table: 256 entries after the header, which may run on
// into the next buffer like any packet.
TEST(Decoder, ColourTableTakesItsEntriesAcrossBuffers)
{
    // The low half counts bytes less 4: 0x3FC is 1020, plus 4 is 1024 bytes, or 256 words.
    std::vector<uint32_t> a = {0x22200001, 0, 0x710003FC};
    std::vector<uint32_t> b;
    // The first 100 entries share the header's buffer and the other 156 open the next one.
    for (uint32_t i = 0; i < 256; ++i)
        (i < 100 ? a : b).push_back(i * 0x01010101u);
    // If the table took one entry too many or too few, this register packet would not decode as
    // the third.
    b.insert(b.end(), {0x22200001, 0});
    auto d = decode({a, b});
    ASSERT_TRUE(d.errors.empty());
    ASSERT_EQ(d.packets.size(), 3u);
    EXPECT_EQ(d.packets[1].kind, Kind::Table);
    EXPECT_EQ(d.packets[1].reg, 0x100u);
    EXPECT_TRUE(d.packets[1].continued);
    ASSERT_EQ(d.packets[1].data.size(), 256u);
    // 255 * 0x01010101 fills every byte, so the last entry also proves that none was lost at the
    // buffer boundary.
    EXPECT_EQ(d.packets[1].data[255], 0xFFFFFFFFu);
    EXPECT_EQ(kxdecode::registerName(0x7, 0x100), "texture colour table");
}

TEST(Decoder, UnknownAndMalformedWordsAreReported)
{
    // Three faults with a good register packet between the first two, so decoding must pick up
    // again after a bad word. The closing 0 raises no error of its own, which means it is taken
    // along with the refused stream header; read as a header, it would be an unknown type 0x0.
    auto d = decode({{0x50000000, 0x22200001, 0, 0x30000000, 0xCCFFFFFF, 0}});
    ASSERT_EQ(d.errors.size(), 3u);
    EXPECT_EQ(d.errors[0].offset, 0u);
    EXPECT_NE(d.errors[0].message.find("unknown packet type 0x5"), std::string::npos);
    EXPECT_NE(d.errors[1].message.find("register mask is empty"), std::string::npos);
    EXPECT_NE(d.errors[2].message.find("vertex count above 0xFFFC"), std::string::npos);

    // The mask asks for 13 words and the stream ends after 2. Such a shortage can be reported only
    // at the end of the stream, since another buffer might have brought the rest.
    auto t = decode({{0x3000FCEF, f(1), f(2)}});
    ASSERT_EQ(t.errors.size(), 1u);
    EXPECT_NE(t.errors[0].message.find("truncated after 2 data words"), std::string::npos);
}

// Streams a client may send by mistake or on purpose: each must end in the
// errors named, with every word accounted for and nothing read past the
// data the stream has.
struct MalformedCase {
    const char* name;
    std::vector<std::vector<uint32_t>> buffers;
    // The list must be complete, because the test compares the number of errors as well as their
    // text.
    std::vector<const char*> errors;  // substrings, in order
    // Packets still delivered despite the errors, including good ones that follow the bad one.
    size_t packets;
};

class Malformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(Malformed, IsReportedAndDecodingGoesOn)
{
    const MalformedCase& c = GetParam();
    auto d = decode(c.buffers);
    // Fatal, so that the loop below cannot index past the errors that were reported.
    ASSERT_EQ(d.errors.size(), c.errors.size());
    for (size_t i = 0; i < c.errors.size(); ++i)
        EXPECT_NE(d.errors[i].message.find(c.errors[i]), std::string::npos) << d.errors[i].message;
    EXPECT_EQ(d.packets.size(), c.packets);
}

// When an image header is refused, the words after it are read as headers, so
// ImageWithOneFixedWord also gets an unknown type 0x0 for its 0. A fill length is 2n + 1: a count
// of 0x80000000 gives 4294967297, where 32-bit arithmetic would wrap to 1 and look harmless.
// TableOfPartWords names 6 + 4 = 10 bytes, so it takes two whole words and leaves the register
// packet after them intact.
INSTANTIATE_TEST_SUITE_P(
    Streams, Malformed,
    testing::Values(
        // Image headers whose mask names 1, 2 or 4 fixed words: no form has
        // them, so not even the fixed words are read.
        MalformedCase{"ImageWithOneFixedWord", {{0xB0000001, 0}},
                      {"image packet with an unknown set of fixed words", "unknown packet type 0x0"}, 0},
        MalformedCase{"ImageWithTwoFixedWords", {{0xB0200003, 8u << 11, 0x22200001, 0}},
                      {"image packet with an unknown set of fixed words", "unknown packet type 0x0"}, 1},
        MalformedCase{"ImageWithFourFixedWordsAtTheEnd", {{0x22200001, 0, 0xB020000F}},
                      {"image packet with an unknown set of fixed words"}, 1},
        // Counts whose payload would wrap in 32 bits.
        MalformedCase{"FillOf2To31Rectangles", {{0x65000007, 0x80000000, 0x22200001, 0}},
                      {"packet of 4294967297 data words"}, 1},
        MalformedCase{"FillOfAllOnes", {{0x65000007, 0xFFFFFFFF}}, {"packet of 8589934591 data words"}, 0},
        MalformedCase{"FillCountInTheNextBuffer", {{0x65000007}, {0x80000000, 0x22200001, 0}},
                      {"packet of 4294967297 data words"}, 1},
        MalformedCase{"ImageOfAHugePitchAndRows", {{0xB060009E, 0, 0, 0, 0xFFFFF800, 0xFFFF}},
                      {"data words, more than the"}, 0},
        MalformedCase{"EmptyRegisterMaskIsStillAPacket", {{0x30000000, 0x22200001, 0}}, {"register mask is empty"}, 2},
        MalformedCase{"VertexStreamCutShort", {{0xCC410003, 0x6, 0, 0}}, {"packet truncated after 3 data words"}, 0},
        // A table counts bytes less 4: a count that is not whole words is
        // reported, and the packet still takes the words it names.
        MalformedCase{"TableOfPartWords", {{0x71000006, 1, 2, 0x22200001, 0}}, {"byte count is not whole words"}, 2},
        MalformedCase{"TableCutShort", {{0x710003FC, 1, 2}}, {"packet truncated after 2 data words"}, 0}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

// Feeds the decoder directly to watch the refuse hook, which runs as soon as the fixed words are
// in and can turn a packet down by its length alone.
TEST(Decoder, RefusedLengthDropsThePacketBeforeItsPayloadIsGathered)
{
    kxdecode::Decoder d;
    std::vector<std::string> errors;
    std::vector<uint32_t> headers;
    uint64_t asked = 0;
    d.sink.packet = [&](const kxdecode::Packet& p) { headers.push_back(p.header); };
    d.sink.error = [&](const kxdecode::Error& e) { errors.push_back(e.message); };
    // A returned reason drops the packet and becomes the error message. The type is tested first,
    // so fixed[0] is read as a rectangle count only for a fill.
    d.sink.refuse = [&](uint32_t h, const uint32_t* fixed, uint64_t payload) -> std::string {
        asked = payload;
        return (h >> 28) == 0x6 && fixed[0] > 2 ? "too many rectangles" : "";
    };
    // Three rectangles need six payload words but only two are here, so the hook must run before
    // the payload is complete.
    std::vector<uint32_t> a = {0x65000007, 3, 1, 2};
    std::vector<uint32_t> b = {0x65000007, 1, 5, 6, 0x22200001, 0};
    kxdecode::feed(d, a.data(), a.size());
    // Checked before the second feed, because the hook overwrites asked for later packets. The
    // payload excludes the count word: 3 rectangles of two words are 6.
    EXPECT_EQ(asked, 6u);
    kxdecode::feed(d, b.data(), b.size());
    kxdecode::finish(d);
    // The count word goes with the refused header, which leaves the words 1 and 2, each an unknown
    // type 0x0. With the refusal itself that makes three errors.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "too many rectangles");
    // The refused packet's data words are decoded as what they are.
    EXPECT_NE(errors[1].find("unknown packet type 0x0"), std::string::npos);
    EXPECT_NE(errors[2].find("unknown packet type 0x0"), std::string::npos);
    // Only accepted packets reach the packet sink: the fill of one rectangle and the register
    // write after it.
    EXPECT_EQ(headers, (std::vector<uint32_t>{0x65000007, 0x22200001}));
}

struct MaskCase {
    uint32_t header;
    bool fault;
};

class Masks : public testing::TestWithParam<MaskCase> {};

// Splits the header as type in the top 4 bits, register in the next 12 and mask in the low 16, so
// 0x3010000F is type 3, register 0x010, mask 0x000F. maskFault returns a null pointer when the
// mask is acceptable.
TEST_P(Masks, AreCheckedAgainstTheBankOrTheForm)
{
    uint32_t h = GetParam().header;
    EXPECT_EQ(kxdecode::maskFault(h >> 28, (h >> 16) & 0xFFF, h & 0xFFFF) != nullptr, GetParam().fault);
}

// Many cases come in pairs on either side of a limit: register 0x010 accepts 0x7 but not 0xF.
// Image masks are matched as whole forms, not by size: 0xD0 passes and 0xB0 fails though each
// names three words.
INSTANTIATE_TEST_SUITE_P(Headers, Masks,
                         testing::Values(MaskCase{0x3010000F, true}, MaskCase{0x30100007, false},
                                         MaskCase{0x3020001F, true}, MaskCase{0x3020000F, false},
                                         MaskCase{0x310003FF, true}, MaskCase{0x310001FF, false},
                                         MaskCase{0x3A100007, true}, MaskCase{0x3A100003, false},
                                         MaskCase{0x3000FFFF, false}, MaskCase{0x3333001F, true},
                                         MaskCase{0x3333000F, false}, MaskCase{0x80B00FFF, true},
                                         MaskCase{0x80B007FF, false}, MaskCase{0x80BE0007, true},
                                         MaskCase{0xA00000E0, false}, MaskCase{0xA00000F0, true},
                                         MaskCase{0xB062009E, false}, MaskCase{0xB02000D0, false},
                                         MaskCase{0xB02000B0, true}, MaskCase{0xE0BB00FF, false}),
                         [](const testing::TestParamInfo<MaskCase>& info) {
                             // Room for H, eight hex digits and the terminator, ten characters in
                             // all. The header makes each test name unique, as gtest requires.
                             char name[16];
                             std::snprintf(name, sizeof name, "H%08X", unsigned(info.param.header));
                             return std::string(name);
                         });

// The index sits in the second hex digit, so mode 7 is 0x400 + 7 * 16 = 0x470, and a number in
// between such as 0x401 must stay unknown instead of being rounded to a neighbour. Clip plane
// enables stop at 5, so 0x660 is unknown too.
TEST(Decoder, TextureGenerationRegistersAreSixteenApart)
{
    EXPECT_EQ(kxdecode::registerName(0x2, 0x410), "texgen mode 1");
    EXPECT_EQ(kxdecode::registerName(0x2, 0x470), "texgen mode 7");
    EXPECT_FALSE(kxdecode::knownRegister(0x2, 0x401));
    EXPECT_EQ(kxdecode::registerName(0x3, 0x5F0), "texgen object plane unit 1 3");
    EXPECT_EQ(kxdecode::registerName(0x3, 0x510), "texgen eye plane unit 0 1");
    EXPECT_FALSE(kxdecode::knownRegister(0x3, 0x501));
    EXPECT_EQ(kxdecode::registerName(0x2, 0x650), "clip plane enable 5");
    EXPECT_FALSE(kxdecode::knownRegister(0x2, 0x660));
    EXPECT_EQ(kxdecode::registerName(0xB, 0x062), "texture load 2D");
    EXPECT_FALSE(kxdecode::knownRegister(0xB, 0x000));
}

TEST(TraceFile, RoundTrips)
{
    // The empty buffer in the middle must survive the trip. In the text it is nothing but a
    // separator line, so a reader that skipped empty buffers would return two instead of three.
    std::vector<std::vector<uint32_t>> buffers = {{0xEF600000, 0}, {}, {0x22000001, 0xCC4, 0x22200001, 0}};
    std::string text = kxdecode::formatTrace(buffers);
    // Two words of eight digits with their line ends and the separator line make exactly 24
    // characters. This pins the layout itself, which a round trip alone would not.
    EXPECT_EQ(text.substr(0, 24), "EF600000\r\n00000000\r\n//\r\n");
    std::vector<std::vector<uint32_t>> back;
    std::string error;
    ASSERT_TRUE(kxdecode::readTrace(text, back, error)) << error;
    EXPECT_EQ(back, buffers);
    EXPECT_EQ(kxdecode::formatTrace(back), text);
}

TEST(TraceFile, RejectsDamagedFiles)
{
    std::vector<std::vector<uint32_t>> b;
    std::string error;
    EXPECT_FALSE(kxdecode::readTrace("EF600000\r\nXYZ\r\n//\r\n", b, error));
    EXPECT_NE(error.find("line 2"), std::string::npos);
    // The last buffer has no separator line after it, so the text counts as cut short and is
    // refused although its one word is good.
    EXPECT_FALSE(kxdecode::readTrace("EF600000\r\n", b, error));
    // Reading is more lenient than writing: lower-case digits and bare line feeds are accepted,
    // while formatTrace writes upper case and CR LF.
    EXPECT_TRUE(kxdecode::readTrace("ef600000\n//\n", b, error));
}

}  // namespace
