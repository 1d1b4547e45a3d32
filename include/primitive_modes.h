// What each primitive mode draws of a run of vertices: nothing below its
// least count, and beyond that whole primitives of `step` vertices; the
// vertices after the last whole primitive draw nothing.
#pragma once

#include <cstdint>

struct PrimitiveShape {
    uint32_t least, step;
};

// By mode, GL_POINTS (0) to GL_POLYGON (9).
inline constexpr PrimitiveShape kPrimitiveShapes[10] = {
    {1, 1}, {2, 2}, {2, 1}, {2, 1}, {3, 3}, {3, 1}, {3, 1}, {4, 4}, {4, 2}, {3, 1},
};

// The vertices of a run of `count` that its whole primitives take.
inline constexpr uint32_t kxWholePrimitiveVertices(uint32_t mode, uint32_t count)
{
    if (mode >= 10)
        return 0;
    const PrimitiveShape s = kPrimitiveShapes[mode];
    return count < s.least ? 0 : count - (count - s.least) % s.step;
}

static_assert(kxWholePrimitiveVertices(4, 8) == 6 && kxWholePrimitiveVertices(1, 5) == 4 &&
              kxWholePrimitiveVertices(8, 7) == 6 && kxWholePrimitiveVertices(7, 3) == 0 &&
              kxWholePrimitiveVertices(9, 5) == 5);
