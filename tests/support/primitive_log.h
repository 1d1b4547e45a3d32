// The simulated adapter's vertex log read as what it draws: the whole
// points, segments and triangles of each primitive, in order, each vertex
// in the comparable form of arraytest::comparableVertex.  Two command
// streams that draw the same primitives read the same, however they cut
// them into packets: a strip or a fan split into pieces, a polygon drawn as
// a fan, triangles joined into strips, or a run whose vertices after the
// last whole primitive were left out.
#pragma once

#include "arrays/vertex_log.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace primlog {

// A triangle turned to start at its least vertex, its winding kept.
inline std::string triangle(const std::string& a, const std::string& b, const std::string& c)
{
    const std::string* v[3] = {&a, &b, &c};
    const int first = int(std::min_element(v, v + 3, [](auto* x, auto* y) { return *x < *y; }) - v);
    return "T " + *v[first] + "| " + *v[(first + 1) % 3] + "| " + *v[(first + 2) % 3];
}

// What one primitive of `mode` (0 to 9) draws of its vertices, appended to
// `out`.
inline void assemble(int mode, const std::vector<std::string>& v, std::vector<std::string>& out)
{
    const size_t n = v.size();
    auto segment = [&](size_t a, size_t b) { out.push_back("L " + v[a] + "| " + v[b]); };
    switch (mode) {
    case GL_POINTS:
        for (const std::string& p : v)
            out.push_back("P " + p);
        break;
    case GL_LINES:
        for (size_t i = 0; i + 1 < n; i += 2)
            segment(i, i + 1);
        break;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
        for (size_t i = 0; i + 1 < n; ++i)
            segment(i, i + 1);
        if (mode == GL_LINE_LOOP && n >= 2)
            segment(n - 1, 0);
        break;
    case GL_TRIANGLES:
        for (size_t i = 0; i + 2 < n; i += 3)
            out.push_back(triangle(v[i], v[i + 1], v[i + 2]));
        break;
    case GL_TRIANGLE_STRIP:
        for (size_t i = 0; i + 2 < n; ++i)
            out.push_back(i % 2 ? triangle(v[i + 1], v[i], v[i + 2]) : triangle(v[i], v[i + 1], v[i + 2]));
        break;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        for (size_t i = 1; i + 1 < n; ++i)
            out.push_back(triangle(v[0], v[i], v[i + 1]));
        break;
    case GL_QUADS:
        for (size_t i = 0; i + 3 < n; i += 4) {
            out.push_back(triangle(v[i], v[i + 1], v[i + 2]));
            out.push_back(triangle(v[i], v[i + 2], v[i + 3]));
        }
        break;
    case GL_QUAD_STRIP:
        for (size_t i = 0; i + 3 < n; i += 2) {
            out.push_back(triangle(v[i], v[i + 1], v[i + 3]));
            out.push_back(triangle(v[i], v[i + 3], v[i + 2]));
        }
        break;
    default: break;
    }
}

// The primitives of raw log lines ("primitive mode fields..."); lines of no
// primitive (vertices outside Begin/End) draw nothing.
inline std::vector<std::string> primitives(const std::vector<std::string>& lines, bool normals = true)
{
    std::vector<std::string> out, vertices;
    long current = -1;
    int mode = -1;
    auto close = [&] {
        assemble(mode, vertices, out);
        vertices.clear();
    };
    for (const std::string& line : lines) {
        char* end = nullptr;
        const long prim = std::strtol(line.c_str(), &end, 10);
        const int m = int(std::strtol(end, nullptr, 10));
        if (prim != current || m != mode) {
            close();
            current = prim;
            mode = m;
        }
        if (prim >= 0)
            vertices.push_back(arraytest::comparableVertex(line, normals).substr(std::to_string(m).size() + 1));
    }
    close();
    return out;
}

}  // namespace primlog
