// Window and clip programming on the adapter, from the drawable information
// of the driver's X extension (core/korvex_ext.h).  Every function here
// writes straight into the FIFO or the window table and runs under the
// HardwareLock.
#pragma once

#include <cstdint>

struct PipeInfo;

// Programs the bound buffer's origin, size and clipping: up to five clip
// rectangles in registers, more in the chip's clip mask.
void UpdateWinGeom(PipeInfo* pipe);
// Draws more than five clip rectangles into the clip mask, unless the mask
// is this binding's already and forced is false.
void UpdateComplexClipping(PipeInfo* pipe, bool forced);
// Sets or clears the stereo bit of the window's window-table entry.
void SetStereo(PipeInfo* pipe, bool on);
// The frame-buffer select words that open every submission.
void SelectRenderBuffer(PipeInfo* pipe);

// The two words of a clip rectangle for the adapter (inclusive corners).
inline uint32_t clipWordTopLeft(uint16_t x1, uint16_t y1)
{
    return uint32_t(x1) << 16 | y1;
}
inline uint32_t clipWordBottomRight(uint16_t x2, uint16_t y2)
{
    return uint32_t(uint16_t(x2 - 1)) << 16 | uint16_t(y2 - 1);
}
