// The scene the immediate-mode probe draws and its test expects: one
// primitive of every mode, each vertex with its colour, normal and the
// texture coordinates of both units.  Values are exact in single precision
// except the colours given as bytes.
#pragma once

#include <GL/gl.h>

#include <array>

namespace scene {

inline constexpr int kModes = 10;
// Vertices per mode, each a whole number of the mode's primitives.
inline constexpr std::array<int, kModes> kCounts = {3, 4, 3, 4, 6, 5, 5, 8, 6, 5};

struct Vertex {
    float x, y, z;
    float r, g, b;          // odd vertices go as bytes: r, g, b times 255 exactly
    bool bytes;
    float nx, ny, nz;
    float s0, t0, s1, t1;
};

inline Vertex vertexOf(int mode, int k)
{
    Vertex v{};
    v.x = float(mode) + 0.5f * float(k);
    v.y = float(k) * 0.25f - 1.0f;
    v.z = -0.125f * float(mode);
    v.bytes = k % 2 == 1;
    v.r = v.bytes ? float(17 * k) / 255.0f : 0.125f * float(k);
    v.g = v.bytes ? float(25 * mode) / 255.0f : 0.0625f * float(mode);
    v.b = v.bytes ? 1.0f : 0.5f;
    v.nx = 0.0f;
    v.ny = k % 3 == 0 ? 1.0f : 0.0f;
    v.nz = k % 3 == 0 ? 0.0f : 1.0f;
    v.s0 = 0.25f * float(k);
    v.t0 = 0.125f * float(mode);
    v.s1 = 1.0f - 0.25f * float(k);
    v.t1 = 0.5f;
    return v;
}

inline int totalVertices()
{
    int n = 0;
    for (int c : kCounts)
        n += c;
    return n;
}

}  // namespace scene
