# The five CpuTarget builds, in the order of enum CpuTarget
# (include/cpu_target.h), which numbers them by their place in this list.
set(KORVEX_ALL_TARGETS pentium pentium3 pentium3-noisse pentium4 athlon)

# korvex_cpu_index(<build> <var>): the build's CpuTarget value.
function(korvex_cpu_index build var)
  list(FIND KORVEX_ALL_TARGETS ${build} index)
  if(index LESS 0)
    message(FATAL_ERROR "unknown CpuTarget build '${build}' (known: ${KORVEX_ALL_TARGETS})")
  endif()
  set(${var} ${index} PARENT_SCOPE)
endfunction()
