// The configuration record: the display driver's settings words and the
// _OGL_ environment, case by case.
#include <gtest/gtest.h>

#include "core/configuration.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Names that initWith clears before and after an initialisation. A variable that a case sets but
// this list lacks would stay in the process environment and change the results of later tests, so
// a new variable has to be added here first.
const char* const kVariables[] = {
    "_OGL_DL_STRIPIFY",           "_OGL_UQ_TRACE_FILE",          "_OGL_DISCARD_RASTER_STREAM",
    "_OGL_AA_LINE_SETTINGS",      "_OGL_WRITE_METHOD",           "_OGL_WRITE_METHOD_THRESHOLD",
    "_OGL_WRITE_METHOD_SMALL",    "_OGL_WRITE_METHOD_LARGE",     "_OGL_TEXLOAD_METHOD",
    "_OGL_TEXLOAD_METHOD_THRESHOLD", "_OGL_TEXLOAD_METHOD_SMALL", "_OGL_TEXLOAD_METHOD_LARGE",
    "_OGL_DISABLE_AGP_DLIST",     "_OGL_MIN_AGP_DLIST_SIZE",     "_OGL_MAX_AGP_DLIST_SIZE",
    "_OGL_SWW_TP_POLYCLIP",
};

using Env = std::vector<std::pair<const char*, const char*>>;

// Sets exactly the given variables for one initialisation.
void initWith(const Env& env, const DriverSettings& settings = {})
{
    // Variables inherited from the shell would otherwise override the defaults that the cases
    // expect.
    for (const char* v : kVariables)
        unsetenv(v);
    // An empty value still defines the variable, which the DisableAgpEmpty case depends on.
    for (auto& [name, value] : env)
        setenv(name, value, 1);
    InitGlobalConfiguration(&settings);
    // Clearing again keeps the settings from reaching the next test. The record can hold a pointer
    // into the environment, so traceFilePrefix must not be read after this helper has set that
    // variable.
    for (const char* v : kVariables)
        unsetenv(v);
}

// A reference to the one global record, not a snapshot: what it shows changes with each
// InitGlobalConfiguration, so a test has to initialise before it reads.
const GlobalConfigurationRecord& cfg = GlobalConfiguration;

TEST(GlobalConfiguration, DefaultsWithoutEnvironment)
{
    initWith({});
    EXPECT_EQ(cfg.dlStripify, 0);
    EXPECT_EQ(cfg.traceFilePrefix, nullptr);
    EXPECT_EQ(cfg.discardRasterStream, 0u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cfg.aaLineControl[i], kAaLineControlDefault[i]);
        EXPECT_EQ(cfg.aaLineWidth[i], kAaLineWidthDefault[i]);
    }
    // 200704 is 196 * 1024. The same default serves writes and texture loads, but the two
    // thresholds are separate fields, as TexLoadThresholdLeavesWrite checks.
    EXPECT_EQ(cfg.writeThreshold, 200704);
    EXPECT_EQ(cfg.writeSmall, &ZarnUQWriteImage);
    EXPECT_EQ(cfg.writeLarge, &ZarnDMAWriteImage);
    // Both read methods default to DMA, so this threshold changes nothing about which function is
    // used until one of them differs.
    EXPECT_EQ(cfg.readThreshold, 10000);
    EXPECT_EQ(cfg.readSmall, &ZarnDMAReadImage);
    EXPECT_EQ(cfg.readLarge, &ZarnDMAReadImage);
    EXPECT_EQ(cfg.texLoadThreshold, 200704);
    EXPECT_EQ(cfg.texLoadSmall, &ZarnUQLoadTexture);
    EXPECT_EQ(cfg.texLoadLarge, &ZarnDMALoadTexture);
    EXPECT_EQ(cfg.texReadThreshold, 10000);
    EXPECT_EQ(cfg.texReadSmall, &ZarnDMAReadTexture);
    EXPECT_EQ(cfg.texReadLarge, &ZarnDMAReadTexture);
    EXPECT_EQ(cfg.minAGPListSize, 1024);
    // One below the largest 32-bit signed value.
    EXPECT_EQ(cfg.maxAGPListSize, 0x7ffffffe);
    EXPECT_EQ(cfg.polyClipMode, 3);
}

TEST(GlobalConfiguration, SettingsWordsAndTheirQueries)
{
    // The initialiser is positional: flags, array flags, array options, NumUQB, the QueryNumTMUQs
    // value and the driver variant. No field is zero, so one left out of a copy into a zeroed
    // record shows up below.
    DriverSettings s = {0x04000001, 0x5, 0x800, 4, 3, 2};
    initWith({}, s);
    EXPECT_EQ(cfg.settings.settingsFlags, 0x04000001u);
    EXPECT_EQ(cfg.settings.arrayFlags, 0x5u);
    EXPECT_EQ(cfg.settings.arrayOptions, 0x800u);
    EXPECT_EQ(QueryNumUQB(), 4);
    EXPECT_EQ(QueryNumTMUQs(), 3);
    DriverSettings out{};
    QueryDriverSettings(&out);
    EXPECT_EQ(out.driverVariant, 2);
    // Compares the whole record bytewise, which also covers the fields that have no expectation of
    // their own on the copy.
    EXPECT_EQ(std::memcmp(&out, &s, sizeof s), 0);
    // A later screen's values replace the earlier ones.
    initWith({}, DriverSettings{0, 0, 0, 2, 2, 0});
    EXPECT_EQ(QueryNumUQB(), 2);
}

// One environment, one field.
struct EnvCase {
    // Becomes the last part of the generated test name, so it must be unique in its table and hold
    // just letters, digits and underscores.
    const char* name;
    Env env;
    // A pointer to member lets one test body check whichever field a row names. Its type admits
    // int fields alone; pointers and unsigned values are checked by separate tests.
    int GlobalConfigurationRecord::*field;
    int expected;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const EnvCase& c)
{
    return os << c.name;
}

// Thresholds must be positive: "0", "-3" and "big" all give 200704, while "1" is accepted. The AGP
// disable switch works by presence, not value, so both "" and "0" force the two list sizes to 0,
// even when a size variable is set to 10. For polyClipMode a parsed 0 is a real setting, whereas
// "off" leaves the default 3.
const EnvCase kEnvCases[] = {
    {"StripifyDecimal", {{"_OGL_DL_STRIPIFY", "7"}}, &GlobalConfigurationRecord::dlStripify, 7},
    {"StripifyNotANumber", {{"_OGL_DL_STRIPIFY", "yes"}}, &GlobalConfigurationRecord::dlStripify, 0},
    {"WriteThresholdZero", {{"_OGL_WRITE_METHOD_THRESHOLD", "0"}}, &GlobalConfigurationRecord::writeThreshold,
     200704},
    {"WriteThresholdNoDigits", {{"_OGL_WRITE_METHOD_THRESHOLD", "big"}},
     &GlobalConfigurationRecord::writeThreshold, 200704},
    {"WriteThresholdNegative", {{"_OGL_WRITE_METHOD_THRESHOLD", "-3"}}, &GlobalConfigurationRecord::writeThreshold,
     200704},
    {"WriteThreshold5000", {{"_OGL_WRITE_METHOD_THRESHOLD", "5000"}}, &GlobalConfigurationRecord::writeThreshold,
     5000},
    {"TexLoadThreshold1", {{"_OGL_TEXLOAD_METHOD_THRESHOLD", "1"}}, &GlobalConfigurationRecord::texLoadThreshold,
     1},
    {"TexLoadThresholdLeavesWrite", {{"_OGL_TEXLOAD_METHOD_THRESHOLD", "1"}},
     &GlobalConfigurationRecord::writeThreshold, 200704},
    {"DisableAgpEmpty", {{"_OGL_DISABLE_AGP_DLIST", ""}, {"_OGL_MIN_AGP_DLIST_SIZE", "10"}},
     &GlobalConfigurationRecord::minAGPListSize, 0},
    {"DisableAgpMax", {{"_OGL_DISABLE_AGP_DLIST", "0"}, {"_OGL_MAX_AGP_DLIST_SIZE", "10"}},
     &GlobalConfigurationRecord::maxAGPListSize, 0},
    {"MinAgpSize", {{"_OGL_MIN_AGP_DLIST_SIZE", "4096"}}, &GlobalConfigurationRecord::minAGPListSize, 4096},
    {"MinAgpNegative", {{"_OGL_MIN_AGP_DLIST_SIZE", "-1"}}, &GlobalConfigurationRecord::minAGPListSize, 1024},
    {"MaxAgpSize", {{"_OGL_MAX_AGP_DLIST_SIZE", "65536"}}, &GlobalConfigurationRecord::maxAGPListSize, 65536},
    // A negative maximum becomes the minimum's default, not its own.
    {"MaxAgpNegative", {{"_OGL_MAX_AGP_DLIST_SIZE", "-5"}}, &GlobalConfigurationRecord::maxAGPListSize, 1024},
    {"MaxAgpNotANumber", {{"_OGL_MAX_AGP_DLIST_SIZE", "lots"}}, &GlobalConfigurationRecord::maxAGPListSize,
     0x7ffffffe},
    {"PolyClip", {{"_OGL_SWW_TP_POLYCLIP", "0"}}, &GlobalConfigurationRecord::polyClipMode, 0},
    {"PolyClipNotANumber", {{"_OGL_SWW_TP_POLYCLIP", "off"}}, &GlobalConfigurationRecord::polyClipMode, 3},
};

// Empty because the state under test is global and initWith rebuilds it for every row.
class GlobalConfigurationEnv : public ::testing::TestWithParam<EnvCase> {};

TEST_P(GlobalConfigurationEnv, ReadsVariable)
{
    initWith(GetParam().env);
    // The member pointer is applied to the global record, so a row for MinAgpSize reads
    // cfg.minAGPListSize and expects 4096.
    EXPECT_EQ(cfg.*GetParam().field, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Config, GlobalConfigurationEnv, ::testing::ValuesIn(kEnvCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct DiscardCase {
    const char* name;
    const char* value;
    // The stored flag is normalised to 0 or 1: "-2" yields 1, not the parsed number.
    uint32_t expected;
};

class DiscardRasterStream : public ::testing::TestWithParam<DiscardCase> {};

// Text that does not parse as a number counts as zero, so "on" and the empty string both leave
// discarding off.
TEST_P(DiscardRasterStream, OnlyNonZeroIntegersDiscard)
{
    initWith({{"_OGL_DISCARD_RASTER_STREAM", GetParam().value}});
    EXPECT_EQ(cfg.discardRasterStream, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Config, DiscardRasterStream,
                         ::testing::Values(DiscardCase{"One", "1", 1}, DiscardCase{"Zero", "0", 0},
                                           DiscardCase{"Negative", "-2", 1}, DiscardCase{"Word", "on", 0},
                                           DiscardCase{"Empty", "", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GlobalConfiguration, TraceFilePointsIntoEnvironment)
{
    // initWith does not fit here: it unsets the variable before returning, and the getenv
    // comparison below would then see null.
    for (const char* v : kVariables)
        unsetenv(v);
    setenv("_OGL_UQ_TRACE_FILE", "/tmp/kvx", 1);
    DriverSettings s{};
    InitGlobalConfiguration(&s);
    EXPECT_STREQ(cfg.traceFilePrefix, "/tmp/kvx");
    // Comparing addresses, not text, shows that the record keeps the environment's own string and
    // makes no copy. The variable must therefore stay set and unchanged for as long as the prefix
    // is in use.
    EXPECT_EQ(cfg.traceFilePrefix, std::getenv("_OGL_UQ_TRACE_FILE"));
    // The record still holds the old pointer after this, so nothing may read it until another
    // initialisation has run.
    unsetenv("_OGL_UQ_TRACE_FILE");
}

// Methods: Q = command queue, D = DMA.
struct MethodCase {
    const char* name;
    Env env;
    // Expected letters in the order small write, large write, small texture load, large texture
    // load.
    char writeSmall, writeLarge, texSmall, texLarge;
};

std::ostream& operator<<(std::ostream& os, const MethodCase& c)
{
    return os << c.name;
}

// Method names match in any letter case. In PlainWinsOverSmall the small variable first selects
// DMA, then the plain one sets both sizes to the queue, giving Q and Q. In UnknownNameIgnored
// "FAST" changes neither size, so the small method keeps its DMA and the large one its default.
// Write variables never alter the texture letters here, nor the reverse.
const MethodCase kMethodCases[] = {
    {"Defaults", {}, 'Q', 'D', 'Q', 'D'},
    {"SmallDma", {{"_OGL_WRITE_METHOD_SMALL", "DMA"}}, 'D', 'D', 'Q', 'D'},
    {"LargeUqLowerCase", {{"_OGL_WRITE_METHOD_LARGE", "uq"}}, 'Q', 'Q', 'Q', 'D'},
    // The plain variable comes last and wins.
    {"PlainWinsOverSmall", {{"_OGL_WRITE_METHOD_SMALL", "dma"}, {"_OGL_WRITE_METHOD", "UQ"}}, 'Q', 'Q', 'Q', 'D'},
    {"PlainDma", {{"_OGL_WRITE_METHOD", "Dma"}}, 'D', 'D', 'Q', 'D'},
    {"UnknownNameIgnored", {{"_OGL_WRITE_METHOD", "FAST"}, {"_OGL_WRITE_METHOD_SMALL", "DMA"}}, 'D', 'D', 'Q', 'D'},
    {"TexLoadPlainUq", {{"_OGL_TEXLOAD_METHOD", "uq"}}, 'Q', 'D', 'Q', 'Q'},
    {"TexLoadSmallDmaLargeUq", {{"_OGL_TEXLOAD_METHOD_SMALL", "DMA"}, {"_OGL_TEXLOAD_METHOD_LARGE", "UQ"}}, 'Q',
     'D', 'D', 'Q'},
};

class TransferMethods : public ::testing::TestWithParam<MethodCase> {};

TEST_P(TransferMethods, ChoosesByVariable)
{
    initWith(GetParam().env);
    // Turns function pointers into letters so that a mismatch reads clearly; a pointer to neither
    // function becomes '?' and fails against every row.
    auto write = [](TransferMethod m) { return m == &ZarnUQWriteImage ? 'Q' : m == &ZarnDMAWriteImage ? 'D' : '?'; };
    auto tex = [](TransferMethod m) { return m == &ZarnUQLoadTexture ? 'Q' : m == &ZarnDMALoadTexture ? 'D' : '?'; };
    EXPECT_EQ(write(cfg.writeSmall), GetParam().writeSmall);
    EXPECT_EQ(write(cfg.writeLarge), GetParam().writeLarge);
    EXPECT_EQ(tex(cfg.texLoadSmall), GetParam().texSmall);
    EXPECT_EQ(tex(cfg.texLoadLarge), GetParam().texLarge);
}

INSTANTIATE_TEST_SUITE_P(Config, TransferMethods, ::testing::ValuesIn(kMethodCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Smoothed-line settings: the three register values per hint.
struct AaCase {
    const char* name;
    const char* value;
    // Indexed by hint. Judging by the rows, bits 0-7 hold the first width times 16 and bits 8-12
    // the second width times 16, capped at 31. Bits 19 and 24 depend on the fields after the
    // count.
    uint32_t control[3];
    // The low bits of a programmed entry carry the clamped count, so 300 gives 0x100ff.
    uint32_t width[3];
};

std::ostream& operator<<(std::ostream& os, const AaCase& c)
{
    return os << c.name;
}

// The fields are count, mode, P, a second flag and two widths. ALWAYS programs all three hints;
// other modes change hint 0 alone. Under ALWAYS, P = 0 leaves bit 24 clear, and a second flag of 0
// sets bit 19: "4,ALWAYS,0,0" gives 0x81008. For "8,ALWAYS,1,1,0.25,40", 0.25 * 16 = 4 and 40 * 16
// = 640 is capped at 31, hence 0x1001f04.
const AaCase kAaCases[] = {
    // N = 4: k = 8, U = 0.5, V = 1.0, r1 = 8, r2 = 16.
    {"Count4", "4", {0x1001008, 0x1010, 0x110b}, {0x10004, 0x90002, 0x10003}},
    {"Count4Always", "4,ALWAYS,0,0", {0x81008, 0x81008, 0x81008}, {0x10004, 0x10004, 0x10004}},
    {"AlwaysIsCaseSensitive", "4,always,0,0", {0x1081008, 0x1010, 0x110b}, {0x10004, 0x90002, 0x10003}},
    // Other modes set bit 24 whatever P says.
    {"OtherModeIgnoresP", "4,NICEST,0,1", {0x1001008, 0x1010, 0x110b}, {0x10004, 0x90002, 0x10003}},
    // N clamps to 2: k = 16, U = 1.0, V = 1.0.
    {"Count1ClampsTo2", "1", {0x1001010, 0x1010, 0x110b}, {0x10002, 0x90002, 0x10003}},
    // N clamps to 255: k = 1, U = 0.0625, V = 127 * 0.0625 = 7.9375 -> 31.
    {"Count300ClampsTo255", "300", {0x1001f01, 0x1010, 0x110b}, {0x100ff, 0x90002, 0x10003}},
    {"CountNotANumber", "x", {0x1001010, 0x1010, 0x110b}, {0x10002, 0x90002, 0x10003}},
    // Explicit widths override the derived ones; out of range clamps.
    {"ExplicitWidths", "8,ALWAYS,1,1,0.25,40", {0x1001f04, 0x1001f04, 0x1001f04}, {0x10008, 0x10008, 0x10008}},
    {"NegativeWidthClampsToZero", "8,ALWAYS,1,1,-1,0.5", {0x1000800, 0x1000800, 0x1000800},
     {0x10008, 0x10008, 0x10008}},
    {"FieldsBeyondSixIgnored", "4,ALWAYS,1,1,0.5,1,9,9", {0x1001008, 0x1001008, 0x1001008},
     {0x10004, 0x10004, 0x10004}},
};

class AaLineSettings : public ::testing::TestWithParam<AaCase> {};

TEST_P(AaLineSettings, ProgramsHints)
{
    initWith({{"_OGL_AA_LINE_SETTINGS", GetParam().value}});
    // All three hints are compared in each row, so a setting that spills into a hint it should
    // leave alone is caught too.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cfg.aaLineControl[i], GetParam().control[i]) << "hint " << i;
        EXPECT_EQ(cfg.aaLineWidth[i], GetParam().width[i]) << "hint " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Config, AaLineSettings, ::testing::ValuesIn(kAaCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
