// Each build's library holds no instruction beyond its processor class, and
// the programs and libraries of the simulated platform none beyond the
// lowest class: every instruction objdump finds is sorted into the
// instruction-set extension it needs, and the extensions a class lacks must
// not occur.  Emulation alone cannot show this: the emulator runs a hint
// or a P6 instruction on processor models that never had it.
#include <gtest/gtest.h>

#include "cpu_target.h"

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What an instruction needs beyond the i586 with its x87.
enum Extension : unsigned {
    kP6 = 1u << 0,              // conditional moves, fcomi, long NOPs
    kMmx = 1u << 1,
    kSse = 1u << 2,             // SSE, with its hints, fences and MMX-register additions
    kSse2 = 1u << 3,
    kLater = 1u << 4,           // SSE3 and everything after it
    k3DNow = 1u << 5,           // femms and the 3DNow! arithmetic
    k3DNowPrefetch = 1u << 6,   // prefetch, prefetchw
};

constexpr std::pair<Extension, const char*> kExtensionNames[] = {
    {kP6, "P6"}, {kMmx, "MMX"}, {kSse, "SSE"}, {kSse2, "SSE2"},
    {kLater, "SSE3 or later"}, {k3DNow, "3DNow!"}, {k3DNowPrefetch, "3DNow! prefetch"},
};

bool in(std::string_view word, std::initializer_list<std::string_view> set)
{
    for (std::string_view s : set)
        if (word == s)
            return true;
    return false;
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Single-precision operations on XMM registers that SSE brought; every other
// XMM instruction needs SSE2 or later.
bool sseOnXmm(std::string_view m)
{
    if (in(m, {"movhlps", "movlhps", "comiss", "ucomiss", "cvtpi2ps", "cvtps2pi", "cvttps2pi", "cvtsi2ss",
               "cvtsi2ssl", "cvtss2si", "cvttss2si", "ldmxcsr", "stmxcsr"}))
        return true;
    if (!endsWith(m, "ps") && !endsWith(m, "ss"))
        return false;
    std::string_view op = m.substr(0, m.size() - 2);
    if (startsWith(op, "cmp"))
        return true;  // cmpps and its predicate forms
    return in(op, {"add", "sub", "mul", "div", "max", "min", "sqrt", "rcp", "rsqrt", "and", "andn", "or", "xor",
                   "mova", "movu", "movl", "movh", "movnt", "movmsk", "mov", "unpckl", "unpckh", "shuf"});
}

// The extensions one instruction needs, from its mnemonic and operands as
// objdump prints them (AT&T syntax, prefixes removed).
unsigned extensionsOf(std::string_view m, std::string_view operands)
{
    const bool xmm = operands.find("%xmm") != std::string_view::npos;
    const bool mm = operands.find("%mm") != std::string_view::npos;
    const bool wide = operands.find("%ymm") != std::string_view::npos ||
                      operands.find("%zmm") != std::string_view::npos;
    unsigned e = 0;
    if (m == "femms" || in(m, {"pi2fd", "pi2fw", "pf2id", "pf2iw", "pavgusb", "pmulhrw", "pswapd"}) ||
        (startsWith(m, "pf") && mm))
        e |= k3DNow;
    if (in(m, {"prefetch", "prefetchw"}))
        e |= k3DNowPrefetch;
    if (startsWith(m, "cmov") || startsWith(m, "fcmov") || in(m, {"fcomi", "fcomip", "fucomi", "fucomip", "nopw",
                                                                 "nopl", "sysenter", "sysexit", "rdpmc"}))
        e |= kP6;
    if (mm || m == "emms")
        e |= kMmx;
    if (in(m, {"sfence", "prefetchnta", "prefetcht0", "prefetcht1", "prefetcht2", "movntq", "maskmovq",
               "ldmxcsr", "stmxcsr"}) ||
        (mm && in(m, {"pavgb", "pavgw", "pextrw", "pinsrw", "pmaxsw", "pmaxub", "pminsw", "pminub", "pmovmskb",
                      "pmulhuw", "psadbw", "pshufw"})))
        e |= kSse;
    if (in(m, {"lfence", "mfence", "clflush", "movnti"}) ||
        (mm && in(m, {"paddq", "psubq", "pmuludq", "movdq2q", "movq2dq"})))
        e |= kSse2;
    if (wide || (startsWith(m, "v") && xmm) || startsWith(m, "fisttp") ||
        in(m, {"lddqu", "movddup", "movshdup", "movsldup", "addsubps", "addsubpd", "haddps", "haddpd", "hsubps",
               "hsubpd", "monitor", "mwait", "pshufb", "phaddw", "phaddd", "phaddsw", "phsubw", "phsubd", "phsubsw",
               "pmaddubsw", "pmulhrsw", "psignb", "psignw", "psignd", "pabsb", "pabsw", "pabsd", "palignr"}))
        e |= kLater;
    else if (xmm)
        e |= sseOnXmm(m) ? kSse : kSse2;
    return e;
}

// One line of objdump's disassembly split into mnemonic and operands, with
// lock, repeat, segment and size prefixes dropped.
struct Instruction {
    std::string_view mnemonic;
    std::string_view operands;
};

Instruction split(std::string_view text)
{
    for (;;) {
        size_t space = text.find(' ');
        std::string_view first = text.substr(0, space);
        std::string_view rest = space == std::string_view::npos ? std::string_view() : text.substr(space);
        rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
        if (in(first, {"lock", "rep", "repz", "repnz", "repe", "repne", "data16", "addr16", "cs", "ds", "es", "fs",
                       "gs", "ss", "notrack", "bnd"}) && !rest.empty()) {
            text = rest;
            continue;
        }
        size_t comment = rest.find(" #");
        return {first, rest.substr(0, comment)};
    }
}

struct Finding {
    unsigned extensions = 0;
    std::map<unsigned, std::vector<std::string>> examples;  // by extension, "function: instruction"
    size_t instructions = 0;
    std::map<std::string, size_t> counted;                  // occurrences of the texts asked for
};

Finding disassemble(const std::string& path, const std::vector<std::string>& count)
{
    Finding f;
    for (const std::string& c : count)
        f.counted[c] = 0;
    std::string command = std::string(KORVEX_OBJDUMP) + " -d --no-show-raw-insn -w '" + path + "' 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return f;
    std::string function;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, p)) {
        std::string_view line(buffer);
        if (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        if (endsWith(line, ">:")) {
            size_t open = line.find('<');
            if (open != std::string_view::npos)
                function = std::string(line.substr(open + 1, line.size() - open - 3));
            continue;
        }
        size_t tab = line.find(":\t");
        if (tab == std::string_view::npos || line.substr(0, tab).find_first_not_of(" 0123456789abcdef") !=
                                                 std::string_view::npos)
            continue;
        std::string_view text = line.substr(tab + 2);
        ++f.instructions;
        for (auto& [wanted, n] : f.counted)
            if (text.find(wanted) != std::string_view::npos)
                ++n;
        Instruction insn = split(text);
        unsigned e = extensionsOf(insn.mnemonic, insn.operands);
        f.extensions |= e;
        for (unsigned rest = e; rest; rest &= rest - 1) {
            auto& list = f.examples[rest & -rest];
            if (list.size() < 8)
                list.push_back(function + ": " + std::string(text));
        }
    }
    pclose(p);
    return f;
}

// ---- the classifier itself --------------------------------------------------

struct LineCase {
    const char* name;
    const char* text;
    unsigned extensions;
};

std::ostream& operator<<(std::ostream& os, const LineCase& c)
{
    return os << c.text;
}

const LineCase kLines[] = {
    {"X87Add", "fadds  0x8(%esp)", 0},
    {"X87Control", "fldcw  0x6(%esp)", 0},
    {"Integer", "lea    0x1(%eax,%edx,4),%ecx", 0},
    {"LockedFence", "lock orl $0x0,(%esp)", 0},
    {"ConditionalMove", "cmovne %edx,%eax", kP6},
    {"X87CompareToFlags", "fucomip %st(1),%st", kP6},
    {"LongNop", "nopl   0x0(%eax,%eax,1)", kP6},
    {"MmxMove", "movq   %mm0,(%eax)", kMmx},
    {"MmxEnd", "emms", kMmx},
    {"SingleAdd", "addss  %xmm1,%xmm0", kSse},
    {"SingleConvert", "cvttss2si %xmm0,%eax", kSse},
    {"SingleCompare", "cmpltps %xmm1,%xmm0", kSse},
    {"StoreFence", "sfence", kSse},
    {"NonTemporalHint", "prefetchnta 0x20(%eax)", kSse},
    {"MmxAverage", "pavgb  %mm1,%mm0", kSse | kMmx},
    {"DoubleAdd", "addsd  %xmm1,%xmm0", kSse2},
    {"SingleToDouble", "cvtss2sd %xmm0,%xmm0", kSse2},
    {"DoubleToSingle", "cvtsd2ss %xmm0,%xmm0", kSse2},
    {"IntegerOnXmm", "pxor   %xmm0,%xmm0", kSse2},
    {"StreamingStore", "movntdq %xmm0,(%edx)", kSse2},
    {"XmmMoveFromInteger", "movd   %eax,%xmm0", kSse2},
    {"HorizontalAdd", "haddps %xmm1,%xmm0", kLater},
    {"Avx", "vaddss %xmm2,%xmm1,%xmm0", kLater},
    {"TruncatingStore", "fisttpl (%esp)", kLater},
    {"ThreeDNowEnd", "femms", k3DNow},
    {"ThreeDNowAdd", "pfadd  %mm1,%mm0", k3DNow | kMmx},
    {"ThreeDNowHint", "prefetch 0x40(%eax)", k3DNowPrefetch},
    {"ThreeDNowWriteHint", "prefetchw (%eax)", k3DNowPrefetch},
};

class Classifier : public ::testing::TestWithParam<LineCase> {};

TEST_P(Classifier, SortsAnInstructionIntoItsExtension)
{
    Instruction insn = split(GetParam().text);
    EXPECT_EQ(extensionsOf(insn.mnemonic, insn.operands), GetParam().extensions);
}

INSTANTIATE_TEST_SUITE_P(Instructions, Classifier, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the builds and the platform --------------------------------------------

// The extensions each processor class may use, the fence instruction its
// submissions issue (none in the oldest class) and the prefetch hint of its
// hand-tuned vertex calls (none in most classes).
struct ClassRule {
    unsigned allowed;
    const char* fence;
    const char* hint;
};

constexpr const char* kSfence = "sfence";
constexpr const char* kLockedFence = "lock orl $0x0,(%esp)";
constexpr const char* kNonTemporalHint = "prefetchnta ";
constexpr const char* kThreeDNowHint = "prefetch ";

constexpr ClassRule kRules[kCpuTargetCount] = {
    {0, nullptr, nullptr},                                  // Pentium: i586 and the x87
    {kP6 | kMmx | kSse, kSfence, kNonTemporalHint},         // Pentium3
    {kP6 | kMmx, kLockedFence, nullptr},                    // Pentium3, ISSE not used
    {kP6 | kMmx | kSse | kSse2, kSfence, nullptr},          // Pentium4
    {kP6 | kMmx | k3DNowPrefetch, kLockedFence, kThreeDNowHint},  // ATHLON
};

struct FileCase {
    std::string name;
    std::string path;
    unsigned allowed;
    const char* fence;  // for a driver build: its fence; the other one must not occur
    const char* hint;   // likewise its prefetch hint
    bool driver;
};

std::ostream& operator<<(std::ostream& os, const FileCase& c)
{
    return os << c.path;
}

std::vector<FileCase> fileCases()
{
    std::vector<FileCase> cases;
#define KX_BUILT_DRIVER(id, target, path) \
    cases.push_back({#id, path, kRules[target].allowed, kRules[target].fence, kRules[target].hint, true});
#define KX_PLATFORM_FILE(id, path) cases.push_back({#id, path, kRules[0].allowed, nullptr, nullptr, false});
#include "built_files.def"
#undef KX_BUILT_DRIVER
#undef KX_PLATFORM_FILE
    return cases;
}

std::string describe(const Finding& f, unsigned extensions)
{
    std::string s;
    for (auto [bit, name] : kExtensionNames) {
        if (!(extensions & bit))
            continue;
        s += std::string(name) + ", for example:\n";
        for (const std::string& e : f.examples.at(bit))
            s += "    " + e + "\n";
    }
    return s;
}

class BuiltFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(BuiltFile, HoldsNoInstructionBeyondItsClass)
{
    const FileCase& c = GetParam();
    Finding f = disassemble(c.path, {kSfence, kLockedFence, kNonTemporalHint, kThreeDNowHint});
    ASSERT_GT(f.instructions, 1000u) << "objdump found no code in " << c.path;
    EXPECT_EQ(f.extensions & ~c.allowed, 0u) << c.path << " uses\n" << describe(f, f.extensions & ~c.allowed);
    if (!c.driver)
        return;
    // The per-build code is there and was compiled for the class: the
    // submission fence is the class's own.
    for (const char* fence : {kSfence, kLockedFence}) {
        if (fence == c.fence)
            EXPECT_GT(f.counted[fence], 0u) << c.path << " lacks its fence " << fence;
        else
            EXPECT_EQ(f.counted[fence], 0u) << c.path << " holds another class's fence " << fence;
    }
    for (const char* hint : {kNonTemporalHint, kThreeDNowHint}) {
        if (hint == c.hint)
            EXPECT_GT(f.counted[hint], 0u) << c.path << " lacks its prefetch hint " << hint;
        else
            EXPECT_EQ(f.counted[hint], 0u) << c.path << " holds another class's prefetch hint " << hint;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, BuiltFile, ::testing::ValuesIn(fileCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
