// Pure parts of the X server side: clip-region arithmetic and the framing of
// the byte streams it relays.
#include <gtest/gtest.h>

#include "geometry.h"
#include "relay.h"

#include <map>
#include <string>
#include <vector>

namespace {

using kxserver::Rect;
using kxserver::Region;

// Area of a region of disjoint rectangles.
long area(const Region& r)
{
    long a = 0;
    for (const Rect& x : r) a += long(x.x2 - x.x1) * (x.y2 - x.y1);
    return a;
}

bool disjoint(const Region& r)
{
    for (size_t i = 0; i < r.size(); ++i)
        for (size_t j = i + 1; j < r.size(); ++j)
            if (!(r[i].x2 <= r[j].x1 || r[j].x2 <= r[i].x1 || r[i].y2 <= r[j].y1 || r[j].y2 <= r[i].y1))
                return false;
    return true;
}

struct SubtractCase {
    const char* name;
    Rect cut;
    Region expected;  // of the window {100, 100, 300, 200}, normalised
};

class SubtractTest : public testing::TestWithParam<SubtractCase> {};

TEST_P(SubtractTest, LeavesExactlyWhatTheCutDoesNotCover)
{
    const SubtractCase& c = GetParam();
    Region r{{100, 100, 300, 200}};
    kxserver::subtract(r, c.cut);
    kxserver::normalise(r);
    EXPECT_EQ(r, c.expected);
    EXPECT_TRUE(disjoint(r));
}

INSTANTIATE_TEST_SUITE_P(
    Regions, SubtractTest,
    testing::Values(
        SubtractCase{"Apart", {400, 400, 500, 500}, {{100, 100, 300, 200}}},
        SubtractCase{"TouchingEdgeOnly", {300, 100, 400, 200}, {{100, 100, 300, 200}}},
        SubtractCase{"Covering", {0, 0, 1000, 1000}, {}},
        SubtractCase{"Middle", {150, 120, 250, 180},
                     {{100, 100, 300, 120}, {100, 120, 150, 180}, {250, 120, 300, 180}, {100, 180, 300, 200}}},
        SubtractCase{"TopLeftCorner", {50, 50, 150, 150}, {{150, 100, 300, 150}, {100, 150, 300, 200}}},
        SubtractCase{"RightStrip", {250, 0, 400, 400}, {{100, 100, 250, 200}}},
        SubtractCase{"BottomBand", {0, 190, 400, 400}, {{100, 100, 300, 190}}}),
    [](const testing::TestParamInfo<SubtractCase>& i) { return std::string(i.param.name); });

TEST(Regions, OverlappingCutsKeepTheAreaExact)
{
    // Three overlapping windows above one: the visible area is what inclusion
    // and exclusion say it is.
    Region r{{0, 0, 100, 100}};
    kxserver::subtract(r, {10, 10, 60, 60});   // 2500
    kxserver::subtract(r, {40, 40, 90, 90});   // 2500, 400 shared with the first
    kxserver::subtract(r, {50, 0, 100, 20});   // 1000, 100 shared with the first
    kxserver::normalise(r);
    EXPECT_TRUE(disjoint(r));
    EXPECT_EQ(area(r), 10000 - (2500 + 2500 - 400) - (1000 - 100));
}

TEST(Regions, IntersectClipsToTheScreen)
{
    Region r{{-50, -20, 100, 60}, {1200, 900, 1400, 1100}};
    kxserver::intersect(r, {0, 0, 1280, 1024});
    kxserver::normalise(r);
    EXPECT_EQ(r, (Region{{0, 0, 100, 60}, {1200, 900, 1280, 1024}}));
}

// Request framing: the length field in 4-byte units, or, once the client
// enabled BIG-REQUESTS, 0 and a 32-bit length after it.
struct LengthCase {
    const char* name;
    bool bigRequests;
    std::vector<uint8_t> bytes;
    size_t expected;
};

class RequestLengthTest : public testing::TestWithParam<LengthCase> {};

TEST_P(RequestLengthTest, FramesCompleteRequestsOnly)
{
    const LengthCase& c = GetParam();
    EXPECT_EQ(kxserver::requestLength(c.bytes.data(), c.bytes.size(), c.bigRequests), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Framing, RequestLengthTest,
    testing::Values(LengthCase{"Short", false, {43, 0, 1, 0}, 4},
                    LengthCase{"HeaderIncomplete", false, {43, 0, 1}, 0},
                    LengthCase{"BodyIncomplete", false, {1, 0, 3, 0, 0, 0, 0, 0}, 0},
                    LengthCase{"BodyComplete", false, {1, 0, 2, 0, 9, 9, 9, 9, 7}, 8},
                    // Without BIG-REQUESTS a length of 0 is a request of its
                    // header alone (which the X server answers with BadLength).
                    LengthCase{"ZeroLengthWithoutBigRequests", false, {43, 0, 0, 0, 43, 0, 1, 0}, 4},
                    LengthCase{"BigRequest", true, {72, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3, 4}, 12},
                    LengthCase{"BigRequestIncomplete", true, {72, 0, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4}, 0},
                    LengthCase{"BigRequestLengthNotYetThere", true, {72, 0, 0, 0, 4}, 0},
                    LengthCase{"PlainRequestOfABigRequestsClient", true, {43, 0, 1, 0}, 4},
                    // 2^30 words would wrap a 32-bit byte count to 0.
                    LengthCase{"BigRequestPastAnyServer", true, {72, 0, 0, 0, 0, 0, 0, 0x40}, kxserver::kTooLong},
                    LengthCase{"BigRequestJustBelowTheCap", true, {72, 0, 0, 0, 0, 0, 0x40, 0}, 0}),
    [](const testing::TestParamInfo<LengthCase>& i) { return std::string(i.param.name); });

TEST(Framing, ServerMessagesAreThirtyTwoBytesExceptRepliesAndGenericEvents)
{
    std::vector<uint8_t> m(64, 0);
    m[0] = 1;  // reply with one extra word
    m[4] = 1;
    EXPECT_EQ(kxserver::serverMessageLength(m.data(), 36), 36u);
    EXPECT_EQ(kxserver::serverMessageLength(m.data(), 35), 0u);
    m[0] = 35;  // generic event, two extra words
    m[4] = 2;
    EXPECT_EQ(kxserver::serverMessageLength(m.data(), 64), 40u);
    m[0] = 0x80 | 12;  // a sent event (high bit) of a plain type
    m[4] = 9;
    EXPECT_EQ(kxserver::serverMessageLength(m.data(), 64), 32u);
    m[0] = 0;  // error
    EXPECT_EQ(kxserver::serverMessageLength(m.data(), 31), 0u);
}

TEST(Framing, ListExtensionsGainsTheNamesAndKeepsItsOwn)
{
    // A reply listing "AB" and "XYZ": 1+2+1+3 = 7 bytes, padded to 8.
    std::vector<uint8_t> reply(32, 0);
    reply[0] = 1;
    reply[1] = 2;
    reply[2] = 0x34;
    reply[4] = 2;
    const std::vector<uint8_t> names = {2, 'A', 'B', 3, 'X', 'Y', 'Z', 0};
    reply.insert(reply.end(), names.begin(), names.end());
    const std::vector<uint8_t> out = kxserver::withExtensionNames(reply.data(), reply.size(), {"KORVEX23DRI"});
    ASSERT_EQ(out.size() % 4, 0u);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(out[2], 0x34);  // sequence untouched
    const uint32_t words = uint32_t(out[4] | out[5] << 8);
    EXPECT_EQ(32 + 4 * words, out.size());
    const std::string body(out.begin() + 32, out.begin() + 32 + 7 + 12);
    EXPECT_EQ(body, std::string("\2AB\3XYZ\13KORVEX23DRI", 19));
}

// ---- The screens' second visuals --------------------------------------------

// A connection-setup reply as an X server sends it, built field by field:
// one pixmap format, one screen with the given depths and visual ids.
struct SetupDepth {
    uint8_t depth;
    std::vector<uint32_t> visuals;
};

void put16(std::vector<uint8_t>& v, uint16_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }
void put32(std::vector<uint8_t>& v, uint32_t x)
{
    put16(v, uint16_t(x));
    put16(v, uint16_t(x >> 16));
}
uint16_t get16(const std::vector<uint8_t>& v, size_t at) { return uint16_t(v[at] | v[at + 1] << 8); }
uint32_t get32(const std::vector<uint8_t>& v, size_t at) { return get16(v, at) | uint32_t(get16(v, at + 2)) << 16; }

std::vector<uint8_t> setupReply(const std::vector<SetupDepth>& depths)
{
    std::vector<uint8_t> r = {1, 0};
    put16(r, 11), put16(r, 0), put16(r, 0);  // version; length below
    put32(r, 0), put32(r, 0x200000), put32(r, 0x1fffff), put32(r, 256);
    put16(r, 5), put16(r, 0xffff);  // vendor length, maximum request length
    r.insert(r.end(), {1, 1, 0, 0, 32, 32, 8, 255});  // screens, formats, orders, units, keycodes
    put32(r, 0);
    r.insert(r.end(), {'V', 'e', 'n', 'd', 'r', 0, 0, 0});
    r.insert(r.end(), {24, 32, 32, 0, 0, 0, 0, 0});  // format: depth, bits per pixel, pad
    put32(r, 0x1d8), put32(r, 0x20), put32(r, 0xffffff), put32(r, 0), put32(r, 0);
    put16(r, 1280), put16(r, 1024), put16(r, 340), put16(r, 270), put16(r, 1), put16(r, 1);
    put32(r, depths.front().visuals.front());
    r.insert(r.end(), {0, 0, 24, uint8_t(depths.size())});
    for (const SetupDepth& d : depths) {
        r.insert(r.end(), {d.depth, 0});
        put16(r, uint16_t(d.visuals.size()));
        put32(r, 0);
        for (uint32_t id : d.visuals) {
            put32(r, id);
            r.insert(r.end(), {4, 8});  // TrueColor, bits per RGB value
            put16(r, 256);
            put32(r, 0xff0000), put32(r, 0xff00), put32(r, 0xff), put32(r, 0);
        }
    }
    const uint16_t words = uint16_t((r.size() - 8) / 4);
    r[6] = uint8_t(words), r[7] = uint8_t(words >> 8);
    return r;
}

// Reads a reply setupReply could have built: the depths and their visuals.
std::vector<SetupDepth> depthsOf(const std::vector<uint8_t>& r)
{
    std::vector<SetupDepth> out;
    size_t at = 40 + ((get16(r, 24) + 3u) & ~3u) + 8 * size_t(r[29]);
    const size_t count = r[at + 39];
    at += 40;
    for (size_t d = 0; d < count; ++d) {
        SetupDepth depth{r[at], {}};
        const size_t n = get16(r, at + 2);
        at += 8;
        for (size_t v = 0; v < n; ++v, at += 24) {
            depth.visuals.push_back(get32(r, at));
            EXPECT_EQ(std::vector<uint8_t>(r.begin() + long(at) + 4, r.begin() + long(at) + 24),
                      std::vector<uint8_t>({4, 8, 0, 1, 0, 0, 0xff, 0, 0, 0xff, 0, 0, 0xff, 0, 0, 0, 0, 0, 0, 0}))
                << "visual " << get32(r, at) << " keeps its kind";
        }
        out.push_back(std::move(depth));
    }
    EXPECT_EQ(at, r.size()) << "nothing after the last visual";
    return out;
}

bool operator==(const SetupDepth& a, const SetupDepth& b) { return a.depth == b.depth && a.visuals == b.visuals; }

TEST(SecondVisuals, FollowEachVisualUnderIdsPastTheLargest)
{
    const std::vector<uint8_t> setup = setupReply({{24, {0x21, 0x22}}, {1, {}}, {32, {0x40}}});
    std::map<uint32_t, uint32_t> seconds;
    const std::vector<uint8_t> out = kxserver::withSecondVisuals(setup.data(), setup.size(), &seconds);
    EXPECT_EQ(out.size(), setup.size() + 3 * 24);
    EXPECT_EQ(8 + 4 * size_t(get16(out, 6)), out.size()) << "the length counts the new visuals";
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6), std::vector<uint8_t>(setup.begin(), setup.begin() + 6));
    EXPECT_EQ(get32(out, 40 + 8 + 8 + 32), 0x21u) << "the root visual stays the X server's";
    const std::vector<SetupDepth> expected = {{24, {0x21, 0x41, 0x22, 0x42}}, {1, {}}, {32, {0x40, 0x43}}};
    EXPECT_EQ(depthsOf(out), expected);
    EXPECT_EQ(seconds, (std::map<uint32_t, uint32_t>{{0x41, 0x21}, {0x42, 0x22}, {0x43, 0x40}}));
}

TEST(SecondVisuals, LeaveRepliesTheyCannotReadAlone)
{
    std::vector<uint8_t> setup = setupReply({{24, {0x21}}});
    std::map<uint32_t, uint32_t> seconds;
    std::vector<uint8_t> failed = setup;
    failed[0] = 0;  // a refused connection
    EXPECT_EQ(kxserver::withSecondVisuals(failed.data(), failed.size(), &seconds), failed);
    // A screen claiming more visuals than the reply holds.
    std::vector<uint8_t> cut(setup.begin(), setup.end() - 24);
    EXPECT_EQ(kxserver::withSecondVisuals(cut.data(), cut.size(), &seconds), cut);
    EXPECT_TRUE(seconds.empty());
}

}  // namespace
