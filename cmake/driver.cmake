# The driver library, in five CpuTarget builds from one tree.
#
# Sources under the subsystem folders are collected here.  A file whose name
# ends in "_cpu.cpp" depends on the CpuTarget (hot copy and vertex paths,
# renderer string, packet forms that differ between builds) and is compiled
# once per build with KORVEX_CPU_TARGET defined, for the build's processor
# class (cmake/cpu_targets.cmake); every other file is compiled once, for
# the lowest class, into an object library shared by all five builds.

set(KORVEX_DRIVER_DIRS core immediate state arrays emitters dlist pixel swgeom unpack)
set(driver_sources)
foreach(dir ${KORVEX_DRIVER_DIRS})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(APPEND driver_sources ${found})
endforeach()
set(driver_cpu_sources ${driver_sources})
list(FILTER driver_cpu_sources INCLUDE REGEX "_cpu\\.cpp$")
list(FILTER driver_sources EXCLUDE REGEX "_cpu\\.cpp$")

set(KORVEX_DRIVER_INCLUDES ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include
    ${DRM_INCLUDE_DIR} ${DRM_UAPI_DIR} ${GL_INCLUDE_DIR})

add_library(korvex_common OBJECT ${driver_sources})
target_include_directories(korvex_common PUBLIC ${KORVEX_DRIVER_INCLUDES})

set(KORVEX_EXPORT_MAP ${CMAKE_SOURCE_DIR}/core/exports.map)

foreach(t ${KORVEX_TARGETS})
  string(REPLACE "-" "_" tid ${t})
  korvex_cpu_index(${t} cpu)
  add_library(korvex_cpu_${tid} OBJECT ${driver_cpu_sources})
  target_include_directories(korvex_cpu_${tid} PUBLIC ${KORVEX_DRIVER_INCLUDES})
  target_compile_definitions(korvex_cpu_${tid} PUBLIC KORVEX_CPU_TARGET=${cpu})
  target_compile_options(korvex_cpu_${tid} PRIVATE ${korvex_cpu_flags_${t}})

  add_library(korvex23_dri_${tid} SHARED
      $<TARGET_OBJECTS:korvex_common> $<TARGET_OBJECTS:korvex_cpu_${tid}>)
  set_target_properties(korvex23_dri_${tid} PROPERTIES
      OUTPUT_NAME korvex23_dri PREFIX ""
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/dri/${t}
      LINK_DEPENDS ${KORVEX_EXPORT_MAP})
  target_link_options(korvex23_dri_${tid} PRIVATE
      -Wl,--version-script=${KORVEX_EXPORT_MAP})
  target_link_libraries(korvex23_dri_${tid} PRIVATE ${DRM_LIBRARY} ${XEXT_LIBRARY} ${X11_LIBRARY} Threads::Threads m)

  # Everything of this build in one archive, for tests that call internal
  # functions directly.
  add_library(korvex_driver_${tid} STATIC
      $<TARGET_OBJECTS:korvex_common> $<TARGET_OBJECTS:korvex_cpu_${tid}>)
  target_include_directories(korvex_driver_${tid} PUBLIC ${KORVEX_DRIVER_INCLUDES})
  target_compile_definitions(korvex_driver_${tid} INTERFACE KORVEX_CPU_TARGET=${cpu})
  target_link_libraries(korvex_driver_${tid} PUBLIC ${DRM_LIBRARY} ${XEXT_LIBRARY} ${X11_LIBRARY} Threads::Threads m)
endforeach()
