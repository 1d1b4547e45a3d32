// The block-copy members of the build this executable links, run in the
// build's own code on its processor class (each build copies by its own
// means: string moves, SSE with or without a prefetch, MMX with the 3DNow!
// prefetch): each writes what the reference says the draw is, in one
// buffer and continued over several.
#include <gtest/gtest.h>

#include "arrays/emitter_reference.h"

#include "emitters/tables.h"

namespace {

using arraytest::ArraysTest;
using arraytest::FormatData;
using arraytest::referenceWords;
using arraytest::runOf;
using arraytest::setFormatArrays;

struct NativeCase {
    unsigned key;
    bool multi;
    uint32_t count;  // of each primitive; a multi-draw draws two
};

std::string nativeName(const ::testing::TestParamInfo<NativeCase>& info)
{
    const NativeCase& c = info.param;
    return std::string(kxFormatName("", c.key)) + (c.multi ? "_multi_" : "_") + std::to_string(c.count);
}

class NativeMember : public ArraysTest, public ::testing::WithParamInterface<NativeCase> {};

TEST_P(NativeMember, WritesWhatTheReferenceDoes)
{
    const NativeCase& c = GetParam();
    FormatData d{{}, c.key, true, 2 * c.count + 1};
    setFormatArrays(gc, d, c.key * 100 + c.count);
    computeStream();
    ASSERT_EQ(formatKey(arrays()), c.key);
    std::vector<uint32_t> expected = referenceWords(arrays(), c.key, GL_POINTS, runOf(1, c.count), false, false);
    if (c.multi) {
        const GLenum mode = GL_POINTS;
        const GLint firsts[2] = {1, GLint(c.count) + 1};
        const GLsizei counts[2] = {GLsizei(c.count), GLsizei(c.count)};
        __glMultiDrawArrayTable[kFormatCount + c.key](gc, arrays(), &mode, firsts, counts, 2, 0);
        const auto second = referenceWords(arrays(), c.key, GL_POINTS, runOf(c.count + 1, c.count), false, false);
        expected.insert(expected.end(), second.begin(), second.end());
    } else {
        __glDrawArrayTable[kFormatCount + c.key](gc, arrays(), GL_POINTS, 1, GLsizei(c.count));
    }
    EXPECT_EQ(gc->cmd.directAccessLocked, 0u);
    EXPECT_EQ(sent(), expected);
    EXPECT_TRUE(kxsim::simErrors().empty()) << kxsim::simErrorText();
}

INSTANTIATE_TEST_SUITE_P(Sim, NativeMember,
                         ::testing::Values(NativeCase{0x00, false, 16}, NativeCase{0x00, false, 200},
                                           NativeCase{0x00, false, 1000}, NativeCase{0x2C, false, 200},
                                           NativeCase{0x00, true, 100}, NativeCase{0x02, true, 200},
                                           NativeCase{0x2C, true, 400}),
                         nativeName);

}  // namespace
