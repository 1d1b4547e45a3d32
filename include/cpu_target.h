// The processor class a build of the driver is made for.  It is fixed when
// the library is built and never detected at run time.
#pragma once

enum class CpuTarget : int {
    Pentium = 0,
    Pentium3 = 1,
    Pentium3NoIsse = 2,
    Pentium4 = 3,
    Athlon = 4,
};

constexpr const char* cpuTargetName(CpuTarget t)
{
    switch (t) {
    case CpuTarget::Pentium: return "Pentium";
    case CpuTarget::Pentium3: return "Pentium3";
    case CpuTarget::Pentium3NoIsse: return "Pentium3, ISSE not used";
    case CpuTarget::Pentium4: return "Pentium4";
    case CpuTarget::Athlon: return "ATHLON";
    }
    return "";
}

// Only the per-build translation units (files named *_cpu.cpp) see the
// build's target; code shared by the five builds cannot depend on it.
#ifdef KORVEX_CPU_TARGET
inline constexpr CpuTarget kCpuTarget = static_cast<CpuTarget>(KORVEX_CPU_TARGET);
static_assert(KORVEX_CPU_TARGET >= 0 && KORVEX_CPU_TARGET <= 4);
#endif
