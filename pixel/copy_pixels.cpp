#include "pixel/copy_pixels.h"

#include "gl.h"
#include "pixel/pixel_descriptor.h"
#include "pixel/pixel_transfer.h"

#include <algorithm>

namespace {

constexpr uint32_t kZoomBits = PT_ZOOM_ANY;

uint32_t rowField(int32_t row) { return uint32_t(row) & 0xFFFF; }
uint32_t pointWord(int32_t x, int32_t row) { return uint32_t(x) << 16 | rowField(row); }

// One axis of clipCopyToWindow: the run [from, from + size) and its image
// [to, to + size) both inside [0, extent).
bool clipAxis(int32_t& from, int32_t& to, int32_t& size, int32_t extent)
{
    const int64_t lo = std::max({int64_t{0}, -int64_t{from}, -int64_t{to}});
    const int64_t hi = std::min({int64_t{size}, int64_t{extent} - from, int64_t{extent} - to});
    if (hi <= lo)
        return false;
    from += int32_t(lo);
    to += int32_t(lo);
    size = int32_t(hi - lo);
    return true;
}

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
    int ddx = dx - x, ddy = dy - y;
    *overlapping = (ddx < 0 ? -ddx : ddx) < width && (ddy < 0 ? -ddy : ddy) < height;
    if (!*overlapping) {
        out[0] = {pointWord(x, 1 - y - height), pointWord(dx, 1 - dy - height),
                  uint32_t(width) << 16 | rowField(height)};
        return 1;
    }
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

bool clipCopyToWindow(CopyRect& r, int32_t windowWidth, int32_t windowHeight)
{
    return clipAxis(r.x, r.dx, r.width, windowWidth) && clipAxis(r.y, r.dy, r.height, windowHeight);
}

int32_t copyDestination(float c) { return windowFixed(c) >> 10; }
