# The component unpack routines, the pixel-map lookups and the routine table.
korvex_test(test_unpack unpack/component_examples_test.cpp unpack/component_swap_test.cpp
            unpack/component_corner_test.cpp unpack/component_guard_test.cpp unpack/pixel_maps_test.cpp
            unpack/component_cross_type_test.cpp unpack/component_specialised_test.cpp)
