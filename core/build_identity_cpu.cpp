#include "core/build_identity.h"

const CpuTarget kBuildCpuTarget = kCpuTarget;

namespace {
constexpr const char* rendererFor(CpuTarget t)
{
    switch (t) {
    case CpuTarget::Pentium: return "Korvex2 / Korvex3 (Pentium)";
    case CpuTarget::Pentium3: return "Korvex2 / Korvex3 (Pentium3)";
    case CpuTarget::Pentium3NoIsse: return "Korvex2 / Korvex3 (Pentium3, ISSE not used)";
    case CpuTarget::Pentium4: return "Korvex2 / Korvex3 (Pentium4)";
    case CpuTarget::Athlon: return "Korvex2 / Korvex3 (ATHLON)";
    }
    return "";
}
}  // namespace

const char* const kRendererString = rendererFor(kCpuTarget);

const unsigned short kX87ControlBits = kCpuTarget == CpuTarget::Pentium ? 0x3f : 0x803f;
