// The fixed-function state parts of a context that have no area header of
// their own yet: the lighting cache and visibility.  Each grows into a
// header of its own area as its setters land.
#pragma once

#include <cstdint>

struct LightingCache {};
struct VisibilityState {
    uint8_t occlusionResult;  // GL_OCCLUSION_TEST_RESULT_HP
};
