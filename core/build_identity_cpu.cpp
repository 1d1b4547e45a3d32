#include "core/build_identity.h"

#include <array>
#include <string_view>

const CpuTarget kBuildCpuTarget = kCpuTarget;

namespace {

constexpr std::string_view kRendererPrefix = "Korvex2 / Korvex3 (";
constexpr std::string_view kProcessorName = kCpu.name;

// "Korvex2 / Korvex3 (<processor name>)", formed at compile time from the
// one spelling of the name.
constexpr auto kRendererText = [] {
    std::array<char, kRendererPrefix.size() + kProcessorName.size() + 2> text{};
    size_t n = 0;
    for (char c : kRendererPrefix)
        text[n++] = c;
    for (char c : kProcessorName)
        text[n++] = c;
    text[n++] = ')';
    text[n] = '\0';
    return text;
}();

}  // namespace

const char* const kRendererString = kRendererText.data();

const unsigned short kX87ControlBits = kX87ExceptionMask;
