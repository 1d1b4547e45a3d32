/*
 * Plans a copy in plain integers: copyThroughHost picks the road, copyDestination places the
 * raster position, and planCopyBlits turns the two rectangles into packet words. No state is kept
 * between the calls.
 */
#include "pixel/copy_pixels.h"

#include "gl.h"
#include "pixel/pixel_descriptor.h"
#include "pixel/pixel_transfer.h"

namespace {

constexpr uint32_t kZoomBits = PT_ZOOM_ANY;

uint32_t rowField(int32_t row) { return uint32_t(row) & 0xFFFF; }
uint32_t pointWord(int32_t x, int32_t row) { return uint32_t(x) << 16 | rowField(row); }

}  // namespace

bool copyThroughHost(uint32_t type, uint32_t f, uint32_t textureEnables, uint32_t pixelFilterHint, bool rgbaMode)
{
    switch (type) {
    case GL_STENCIL: return f & (kZoomBits | PT_INDEX_SHIFT_OFFSET | PT_MAP_STENCIL);
    case GL_DEPTH: return (f & (kZoomBits | PT_DEPTH_SCALE_BIAS)) || textureEnables;
    default:
        // The colour matrix is not part of the test: a hardware colour copy
        // does not apply it.
        if (rgbaMode)
            return (f & (kZoomBits | PT_SCALE_BIAS_RGBA | PT_MAP_COLOR)) || textureEnables ||
                   pixelFilterHint == GL_NICEST;
        return f & (kZoomBits | PT_INDEX_SHIFT_OFFSET | PT_MAP_COLOR);
    }
}

int planCopyBlits(int x, int y, int dx, int dy, int width, int height, BlitWords* out, bool* overlapping)
{
    // The rectangles overlap when the shift is smaller than their size on both axes; a shift of
    // exactly the width leaves them disjoint.
    int ddx = dx - x, ddy = dy - y;
    *overlapping = (ddx < 0 ? -ddx : ddx) < width && (ddy < 0 ? -ddy : ddy) < height;
    if (!*overlapping) {
        out[0] = {pointWord(x, 1 - y - height), pointWord(dx, 1 - dy - height),
                  uint32_t(width) << 16 | rowField(height)};
        return 1;
    }
    // Copying 4 rows from y 0 to y 2 sends row 3 to row 5 first (-3 to -5), then 2 to 4, and so
    // reads rows 2 and 3 before they are overwritten.
    uint32_t size = uint32_t(width) << 16 | 1;
    if (y > dy) {
        // Moving down: the bottom row first.
        for (int i = 0; i < height; ++i)
            out[i] = {pointWord(x, -y - i), pointWord(dx, -dy - i), size};
    } else {
        // Moving up (or sideways): the top row first.
        for (int k = height, i = 0; k >= 1; --k, ++i)
            out[i] = {pointWord(x, 1 - y - k), pointWord(dx, 1 - dy - k), size};
    }
    return height;
}

// Halves go down: 10.5 becomes 11263 and then pixel 10, while 10.6 gives pixel 11.
int32_t copyDestination(float c) { return windowFixed(c) >> 10; }
