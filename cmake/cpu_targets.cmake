# The five CpuTarget builds, in the order of enum CpuTarget
# (include/cpu_target.h), which numbers them by their place in this list.
#
# Each build's per-build code (files named *_cpu.cpp) is compiled for its
# processor class; everything else in the tree, the shared part of the
# driver, the simulated platform, the host library, the tools and the tests,
# is compiled once for the lowest class (KORVEX_BASE_CPU_FLAGS), so that
# every build runs it and all five compute the same bits from the same
# machine code.
#
# korvex_cpu_model_<build> is the processor model of the user-mode emulator
# (QEMU_CPU) that stands for the build's class wherever i386 programs run
# under emulation: the tests and korvex-run run a build under it.  The
# emulator cannot run the system's i686 libraries on a Pentium (they use
# P6 conditional moves), so the lowest class runs as a Pentium II, which
# adds only MMX and P6 instructions; the instruction check of the tests
# covers what emulation cannot.
set(KORVEX_ALL_TARGETS pentium pentium3 pentium3-noisse pentium4 athlon)

# i586 with x87 floating point: no MMX, no SSE, no P6 instructions.
set(KORVEX_BASE_CPU_FLAGS -march=i586 -mfpmath=387)
set(KORVEX_BASE_CPU_MODEL pentium2)

set(korvex_cpu_flags_pentium -march=i586 -mfpmath=387)
set(korvex_cpu_model_pentium ${KORVEX_BASE_CPU_MODEL})

# SSE for single-precision arithmetic; doubles stay on the x87.
set(korvex_cpu_flags_pentium3 -march=pentium3 -mfpmath=sse)
set(korvex_cpu_model_pentium3 pentium3)

# A Pentium III that leaves SSE unused: MMX and the x87.
set(korvex_cpu_flags_pentium3-noisse -march=pentium3 -mno-sse -mfpmath=387)
set(korvex_cpu_model_pentium3-noisse ${KORVEX_BASE_CPU_MODEL})

set(korvex_cpu_flags_pentium4 -march=pentium4 -mfpmath=sse)
set(korvex_cpu_model_pentium4 pentium3,+sse2)

# A first-generation Athlon without the 3DNow! arithmetic: MMX, the x87 and
# the 3DNow! prefetch hints.  The emulator's Athlon lists SSE, which that
# processor did not have.
set(korvex_cpu_flags_athlon -march=athlon -mno-3dnow -mfpmath=387)
set(korvex_cpu_model_athlon athlon,-sse,-sse2,-3dnow,-3dnowext,+3dnowprefetch)

# korvex_cpu_index(<build> <var>): the build's CpuTarget value.
function(korvex_cpu_index build var)
  list(FIND KORVEX_ALL_TARGETS ${build} index)
  if(index LESS 0)
    message(FATAL_ERROR "unknown CpuTarget build '${build}' (known: ${KORVEX_ALL_TARGETS})")
  endif()
  set(${var} ${index} PARENT_SCOPE)
endfunction()

# The user-mode emulator, to run a program under a given processor model
# even where the kernel runs i386 programs itself.
find_program(KORVEX_I386_EMULATOR NAMES qemu-i386-static qemu-i386)
