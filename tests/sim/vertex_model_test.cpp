// The simulated adapter's vertex model: what writes that leave components
// out leave in the registers, the attribute registers shared with the
// attribute banks, the vertex log and the count of vertex packets by
// register mask.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "control/sim_fixture.h"
#include "sim_client.h"

namespace kxsim::test {
namespace {

// Vertex words are raw bits, so floats are sent and compared as bit patterns. A plain 0 in the
// tables is the same word as f(0).
uint32_t f(float v) { return std::bit_cast<uint32_t>(v); }

// Gives each test an open, locked client whose buffer mapping has been checked, and a way to feed
// words and read back the vertex they end with.
class VertexModel : public SimDeviceTest {
protected:
    void SetUp() override
    {
        SimDeviceTest::SetUp();
        ASSERT_TRUE(client.open());
        client.lock();
        bufs = client.alloc(2);
        ASSERT_NE(bufs.map, nullptr);
    }
    void TearDown() override
    {
        client.unlock();
        client.free(bufs);
        client.close();
        SimDeviceTest::TearDown();
    }

    // The VertexBank image and unit 1 (words 0-19) of the last vertex the
    // words assemble.
    std::vector<uint32_t> lastVertex(const std::vector<uint32_t>& words)
    {
        // The simulator's primitives are read after the submit, and the last vertex of the last
        // one is taken as the result. An empty vector means no vertex came out, so a caller must
        // check the size before it indexes.
        client.submit(bufs, 0, words);
        std::vector<SimPrimitive> prims = simPrimitives();
        if (prims.empty() || prims.back().vertices.empty())
            return {};
        const VertexRecord& v = prims.back().vertices.back();
        return std::vector<uint32_t>(v.words, v.words + 20);
    }

    Client client;
    Buffers bufs;
};

struct PartialCase {
    const char* name;
    std::vector<uint32_t> before;  // inside Begin/End, ahead of the last vertex
    std::vector<std::pair<int, uint32_t>> expect;  // vertex word, value
    std::vector<uint32_t> stream = {};  // ahead of Begin: what the vertex then finds in the registers
};

class PartialWrite : public VertexModel, public ::testing::WithParamInterface<PartialCase> {};

// Registers keep what a packet leaves out; a position, an attribute bank's
// write and a stream's attribute are whole, completed with GL's defaults.
TEST_P(PartialWrite, LeavesWhatTheRuleSays)
{
    const PartialCase& c = GetParam();
    // Streamed attributes go first, then Begin, the case's own packets and End. In
    // stream_completes_its_texture_and_colour the stream brings s = 5 without t, r or q, and the
    // vertex finds 5, 0, 0, 1 instead of the 2, 3, 4 written earlier.
    std::vector<uint32_t> words = c.stream;
    words.insert(words.end(), {0x22000001, 0xCC0});
    words.insert(words.end(), c.before.begin(), c.before.end());
    words.insert(words.end(), {0x22200001, 0});
    std::vector<uint32_t> v = lastVertex(words);
    ASSERT_EQ(v.size(), 20u);
    for (auto [at, value] : c.expect)
        EXPECT_EQ(v[at], value) << "word " << at;
}

// The cases set two rules side by side. A vertex packet with s and t alone (0x30000067) leaves r
// and q at the earlier 3 and 4, while a bank write of s alone (0x30300001) turns 1, 2, 3, 4 into
// 9, 0, 0, 1. Colour follows suit: three floats in a vertex packet keep alpha 0.5, three through
// the colour bank set it to 1. A position keeps nothing: xy after xyzw gets z 0 and w 1.
INSTANTIATE_TEST_SUITE_P(
    Sim, PartialWrite,
    ::testing::Values(
        PartialCase{"xy_after_xyzw_is_z0_w1",
                    {0x3000000F, f(1), f(2), f(3), f(4), 0x30000003, f(5), f(6)},
                    {{0, f(5)}, {1, f(6)}, {2, 0}, {3, f(1)}}},
        PartialCase{"xyz_keeps_no_w", {0x3000000F, f(1), f(2), f(3), f(4), 0x30000007, f(5), f(6), f(7)},
                    {{2, f(7)}, {3, f(1)}}},
        PartialCase{"texture_bank_s_alone",
                    {0x3030000F, f(1), f(2), f(3), f(4), 0x30300001, f(9), 0x30000003, 0, 0},
                    {{5, f(9)}, {6, 0}, {7, 0}, {8, f(1)}}},
        PartialCase{"vertex_s_t_keeps_r_and_q",
                    {0x3030000F, f(1), f(2), f(3), f(4), 0x30000067, 0, 0, 0, f(8), f(9)},
                    {{5, f(8)}, {6, f(9)}, {7, f(3)}, {8, f(4)}}},
        PartialCase{"vertex_s_t_r_keeps_q",
                    {0x3030000F, f(1), f(2), f(3), f(4), 0x300001EF, 0, 0, 0, f(5), f(6), f(7), f(8), f(9),
                     0x300000E7, 0, 0, 0, f(10), f(11), f(12)},
                    {{5, f(10)}, {6, f(11)}, {7, f(12)}, {8, f(9)}}},
        PartialCase{"texture_bank_s_t_after_vertex_q",
                    {0x300001EF, 0, 0, 0, f(5), f(6), f(7), f(8), f(9), 0x30300003, f(1), f(2), 0x30000003, 0, 0},
                    {{5, f(1)}, {6, f(2)}, {7, 0}, {8, f(1)}}},
        PartialCase{"unit1_s_t_r", {0x3040000F, f(1), f(2), f(3), f(4), 0x30400007, f(5), f(6), f(7), 0x30000003, 0, 0},
                    {{16, f(5)}, {17, f(6)}, {18, f(7)}, {19, f(1)}}},
        PartialCase{"rgb_keeps_alpha",
                    {0x3020000F, f(0.1f), f(0.2f), f(0.3f), f(0.5f), 0x30001C03, 0, 0, f(1), f(0), f(1)},
                    {{9, f(0.5f)}, {10, f(1)}, {11, 0}, {12, f(1)}}},
        PartialCase{"color_bank_rgb_sets_alpha_one",
                    {0x3020000F, f(0.1f), f(0.2f), f(0.3f), f(0.5f), 0x30200007, f(1), 0, f(1), 0x30000003, 0, 0},
                    {{9, f(1)}, {10, f(1)}, {11, 0}, {12, f(1)}}},
        PartialCase{"stream_completes_its_texture_and_colour",
                    {0x30000003, 0, 0},
                    {{5, f(5)}, {6, 0}, {7, 0}, {8, f(1)}, {9, f(1)}, {10, f(0.25f)}, {16, f(6)}, {17, f(7)},
                     {18, 0}, {19, f(1)}},
                    {0x3030000F, f(1), f(2), f(3), f(4), 0x3020000F, f(0.1f), f(0.2f), f(0.3f), f(0.5f), 0x3040000F,
                     f(1), f(2), f(3), f(4), 0xCC000001, 0x0E00C40E, f(1), f(2), f(3), f(5), f(6), f(7), f(0.25f),
                     f(0.5f), f(0.75f)}},
        PartialCase{"stream_keeps_its_alpha",
                    {0x30000003, 0, 0},
                    {{9, f(0.5f)}, {10, f(0.25f)}, {12, f(1)}},
                    {0xCC000001, 0x0F00000E, f(1), f(2), f(3), f(0.5f), f(0.25f), f(0.125f), f(1)}},
        PartialCase{"attributes_stay_between_vertices",
                    {0x30100007, f(0), f(1), f(0), 0x30000003, 0, 0, 0x30000003, f(1), f(1)},
                    {{13, 0}, {14, f(1)}, {15, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VertexModel, LogsEveryVertexAsOneLineAndCountsVertexPacketsByMask)
{
    // mkstemp writes the chosen name into this array, so it cannot be a string constant. Only the
    // name is needed, hence the close right after.
    char path[] = "/tmp/korvex-vertex-log-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // Set just ahead of the submit that makes the vertices and unset right after it, so later
    // tests in the same process do not inherit the log path.
    setenv("KORVEX_SIM_VERTEX_LOG", path, 1);
    client.submit(bufs, 0,
                  {0x22000001, 0xCC1, 0x30200001, 0x80FF4000, 0x228003FF, 0x00FF0000, 0x22300001, f(3120.5f),
                   0x3000000F, f(1), f(2), f(3), f(4), 0x3020000F, f(0.25f), f(0.5f), f(1), f(0.75f), 0x224000FF,
                   0x180, 0x30000003, f(-1), f(-2), 0x22200001, 0});
    unsetenv("KORVEX_SIM_VERTEX_LOG");
    std::ifstream log(path);
    std::stringstream text;
    text << log.rdbuf();
    std::remove(path);
    // The one-word colour 0x80FF4000 splits into alpha 0x80, red 0xFF, green 0x40 and blue 0: 0x40
    // / 255 is 0.250980407 and 0x80 / 255 is 0.501960814. The index word 0x180 is 384 / 256 = 1.5;
    // it comes between the two positions, so only the second line shows it.
    EXPECT_EQ(text.str(),
              "0 1  1 2 3 4  1 0.250980407 0 0.501960814  1 0 0  0 0 0  0 0 0 0  0 0 0 0  0.5  0 0\n"
              "0 1  -1 -2 0 1  0.25 0.5 1 0.75  1 0 0  0 0 0  0 0 0 0  0 0 0 0  0.5  1.5 0\n")
        << "a one-word colour reads as packed bytes, a float colour as floats, a lit index in 8.8 fixed point";
    std::string json = simReportJson();
    // The colour packet 0x3020000F has mask 0x000F as well, yet the count for that mask is 1: bank
    // writes are not vertex packets.
    EXPECT_NE(json.find("\"vertex_packets\": {\"0x000F\": 1, \"0x0003\": 1}"), std::string::npos) << json;
}

}  // namespace
}  // namespace kxsim::test
