// The fixed-function state parts of a context that have no area header of
// their own: visibility and occlusion counting.
#pragma once

#include "state/lighting_cache.h"

#include <cstdint>

inline constexpr int kOcclusionSlots = 16;
inline constexpr int kOcclusionSlotNames = 128;  // the whole name stack

// One counting slot of the visibility mode: the stream started in it and
// the name stack at that moment.
struct OcclusionStreamSlot {
    uint32_t inUse;      // the stream's result has not been read yet
    uint32_t nameCount;
    uint32_t names[kOcclusionSlotNames];
};
static_assert(sizeof(OcclusionStreamSlot) == 520);

struct VisibilityState {
    OcclusionStreamSlot* occlusionSlots;  // kOcclusionSlots of them, or none
    int32_t currentOcclusionSlot;         // the slot counting now, -1 when no stream is open
    int32_t visibilityRecordCount;        // records begun since the visibility mode was entered
    uint8_t visibilityOverflow;           // the buffer filled up; RenderMode answers -1
    uint32_t* visibilityBuffer;           // glVisibilityBufferIBM's buffer, or none
    int32_t visibilitySize;               // in words
    uint32_t* visibilityWritePointer;
    int32_t visibilityThreshold;
    uint8_t occlusionStreamsActive;       // a stream started since the streams were last flushed
    uint8_t occlusionResult;              // GL_OCCLUSION_TEST_RESULT_HP
    uint8_t occlusionTestPending;         // the occlusion test is started or stopped at the next bind
};
