// The fixed-function state parts of a context that have no area header of
// their own yet: visibility.  Each grows into a
// header of its own area as its setters land.
#pragma once

#include "state/lighting_cache.h"

#include <cstdint>

struct VisibilityState {
    void* occlusionSlots;          // the 16 occlusion stream slots, or none
    uint8_t occlusionTestPending;  // the occlusion test is started or stopped at the next bind
    uint8_t occlusionResult;       // GL_OCCLUSION_TEST_RESULT_HP
    void* visibilityBuffer;        // the application's visibility buffer, or none
};
