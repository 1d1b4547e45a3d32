// The renderer string of the build the test executable links, as the GL
// program reads it: composed from the processor name, it must come out
// exactly as each build's text.
#include <gtest/gtest.h>

#include "core/build_identity.h"

namespace {

TEST(BuildIdentity, RendererStringNamesTheProcessorClass)
{
    const char* const expected[kCpuTargetCount] = {
        "Korvex2 / Korvex3 (Pentium)",
        "Korvex2 / Korvex3 (Pentium3)",
        "Korvex2 / Korvex3 (Pentium3, ISSE not used)",
        "Korvex2 / Korvex3 (Pentium4)",
        "Korvex2 / Korvex3 (ATHLON)",
    };
    EXPECT_EQ(kBuildCpuTarget, kCpuTarget);
    EXPECT_STREQ(kRendererString, expected[int(kCpuTarget)]);
}

}  // namespace
