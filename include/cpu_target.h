// The processor class a build of the driver is made for, and everything the
// five builds do differently.  The class is fixed when the library is built
// and never detected at run time; code that differs by class reads the
// constants below (if constexpr), never the build macro.
#pragma once

#include <cstdint>

enum class CpuTarget : int {
    Pentium = 0,
    Pentium3 = 1,
    Pentium3NoIsse = 2,
    Pentium4 = 3,
    Athlon = 4,
};
inline constexpr int kCpuTargetCount = 5;

// How a build orders its command stores ahead of the FIFO words that make
// the adapter fetch them.
enum class StoreFence : uint8_t {
    NoFence,  // the oldest class: plain stores only, nothing to order
    Sfence,   // the streaming-store fence of the classes with SSE
    Locked,   // a locked read-modify-write, the fence of the classes without SSE
};

// The prefetch hint a pointer form issues ahead of the caller's array.  A
// hint changes no result; a class whose processor lacks the instruction
// issues none.
enum class PrefetchHint : uint8_t {
    NoHint,
    NonTemporal,  // prefetchnta
    ThreeDNow,    // prefetch, the 3DNow! hint
};

// How the native block copy of the array emitters moves vertex data.
enum class BlockCopy : uint8_t {
    Integer,  // 32-bit integer moves
    Mmx,      // pairs of 8-byte MMX moves
    Sse,      // 16-byte unaligned SSE moves
};

struct CpuTargetTraits {
    const char* name;             // as the renderer string ends: "Korvex2 / Korvex3 (<name>)"
    bool mmx, sse, sse2;          // the instruction sets the build's own code may use
    uint16_t x87ExceptionMask;    // ORed into the x87 control word of a thread that creates a context
    bool vertexNormalSendsW;      // the hand-tuned position-and-normal packet carries w = 1.0
    bool stagedQueue;             // commands staged in plain memory, copied into the DMA buffer at submission
    StoreFence fence;
    PrefetchHint emitterHint;     // hint of the pointer forms of the vertex calls
    PrefetchHint blockCopyHint;   // hint ahead of each block of the native block copy
    BlockCopy blockCopy;
    // The processor predicts returns from a stack of call sites, which a
    // call that is never returned from upsets: code that needs its own
    // address calls a helper that returns it.  A processor without such a
    // stack gets the address by a call to the next instruction and a pop.
    bool returnStack;
};

// By CpuTarget, in its order.
inline constexpr CpuTargetTraits kCpuTargets[kCpuTargetCount] = {
    // name, MMX, SSE, SSE2, x87 mask, w sent, staged, fence,
    //     emitter hint, block copy hint, block copy, return stack
    {"Pentium", false, false, false, 0x003F, true, false, StoreFence::NoFence,
     PrefetchHint::NoHint, PrefetchHint::NoHint, BlockCopy::Integer, false},
    {"Pentium3", true, true, false, 0x803F, true, false, StoreFence::Sfence,
     PrefetchHint::NonTemporal, PrefetchHint::NonTemporal, BlockCopy::Sse, true},
    // A Pentium III that leaves SSE unused: prefetchnta and sfence belong
    // to SSE.
    {"Pentium3, ISSE not used", true, false, false, 0x803F, true, false, StoreFence::Locked,
     PrefetchHint::NoHint, PrefetchHint::NoHint, BlockCopy::Integer, true},
    {"Pentium4", true, true, true, 0x803F, false, true, StoreFence::Sfence,
     PrefetchHint::NoHint, PrefetchHint::NoHint, BlockCopy::Sse, true},
    // A first-generation Athlon: MMX and the 3DNow! hints, no SSE.
    {"ATHLON", true, false, false, 0x803F, false, false, StoreFence::Locked,
     PrefetchHint::ThreeDNow, PrefetchHint::ThreeDNow, BlockCopy::Mmx, true},
};

constexpr const CpuTargetTraits& cpuTargetTraits(CpuTarget t)
{
    return kCpuTargets[int(t)];
}

constexpr const char* cpuTargetName(CpuTarget t)
{
    return kCpuTargets[int(t)].name;
}

// Only the per-build translation units (files named *_cpu.cpp, and tests
// that name the build they link) see the build's target; code shared by
// the five builds cannot depend on it.
#ifdef KORVEX_CPU_TARGET
static_assert(KORVEX_CPU_TARGET >= 0 && KORVEX_CPU_TARGET < kCpuTargetCount);
inline constexpr CpuTarget kCpuTarget = static_cast<CpuTarget>(KORVEX_CPU_TARGET);
inline constexpr const CpuTargetTraits& kCpu = cpuTargetTraits(kCpuTarget);

inline constexpr bool kStagedQueue = kCpu.stagedQueue;
inline constexpr bool kVertexNormalSendsW = kCpu.vertexNormalSendsW;
inline constexpr uint16_t kX87ExceptionMask = kCpu.x87ExceptionMask;

// The fence between the last command store and the first FIFO word of a
// submission, by the build's own means; in the oldest class only the
// compiler is held back, its plain stores reaching memory in order.
inline void submissionFence()
{
    if constexpr (kCpu.fence == StoreFence::Sfence)
        asm volatile("sfence" ::: "memory");
    else if constexpr (kCpu.fence == StoreFence::Locked)
        asm volatile("lock orl $0, (%%esp)" ::: "memory", "cc");
    else
        asm volatile("" ::: "memory");
}

// The build's prefetch hint for data at p.  Written out rather than left to
// __builtin_prefetch, which picks an SSE hint for some classes without SSE.
template <PrefetchHint Hint>
inline void prefetchHint(const void* p)
{
    if constexpr (Hint == PrefetchHint::NonTemporal)
        asm volatile("prefetchnta %0" ::"m"(*static_cast<const char*>(p)));
    else if constexpr (Hint == PrefetchHint::ThreeDNow)
        asm volatile("prefetch %0" ::"m"(*static_cast<const char*>(p)));
}
#endif
