# The unpack tests, by executable, as paths below tests/.  The i386 suite
# and the x86-64 sanitizer build (tests/native) both take them from here.
set(KORVEX_UNPACK_PACKED_TESTS unpack/packed_test.cpp)
set(KORVEX_UNPACK_INDEX_TESTS unpack/index_test.cpp unpack/depth_test.cpp unpack/rounding_test.cpp)
# The component unpack routines, the pixel-map lookups and the routine table.
set(KORVEX_UNPACK_COMPONENT_TESTS unpack/component_examples_test.cpp unpack/component_swap_test.cpp
    unpack/component_corner_test.cpp unpack/component_guard_test.cpp unpack/pixel_maps_test.cpp
    unpack/component_cross_type_test.cpp unpack/component_specialised_test.cpp)
