// The simulated adapter's vertex log read as what it draws: the whole
// points, segments and triangles of each primitive, in order, each vertex
// in the comparable form of arraytest::comparableVertex.  Two command
// streams that draw the same primitives read the same, however they cut
// them into packets: a strip or a fan split into pieces, a polygon drawn as
// a fan, triangles joined into strips, or a run whose vertices after the
// last whole primitive were left out.  Asked to, the reading also leaves
// out what lies wholly beyond one side of the view volume (positions taken
// as clip coordinates: the drawing's matrices are the identity), which a
// stream that culls does not send.
#pragma once

#include "arrays/vertex_log.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace primlog {

struct Vertex {
    std::string text;             // comparable form, without primitive and mode
    std::array<double, 4> xyzw{};
};

// A point, segment or triangle wholly beyond one of the six planes.
inline bool outside(std::initializer_list<const Vertex*> vs)
{
    for (int axis = 0; axis < 3; ++axis)
        for (double side : {-1.0, 1.0}) {
            bool all = true;
            for (const Vertex* v : vs)
                all = all && side * v->xyzw[size_t(axis)] > v->xyzw[3];
            if (all)
                return true;
        }
    return false;
}

// A triangle turned to start at its least vertex, its winding kept.
inline std::string triangle(const Vertex& a, const Vertex& b, const Vertex& c)
{
    const Vertex* v[3] = {&a, &b, &c};
    const int first = int(std::min_element(v, v + 3, [](auto* x, auto* y) { return x->text < y->text; }) - v);
    return "T " + v[first]->text + "| " + v[(first + 1) % 3]->text + "| " + v[(first + 2) % 3]->text;
}

// What one primitive of `mode` (0 to 9) draws of its vertices, appended to
// `out`.
inline void assemble(int mode, const std::vector<Vertex>& v, bool clip, std::vector<std::string>& out)
{
    const size_t n = v.size();
    auto point = [&](size_t a) {
        if (!clip || !outside({&v[a]}))
            out.push_back("P " + v[a].text);
    };
    auto segment = [&](size_t a, size_t b) {
        if (!clip || !outside({&v[a], &v[b]}))
            out.push_back("L " + v[a].text + "| " + v[b].text);
    };
    auto tri = [&](size_t a, size_t b, size_t c) {
        if (!clip || !outside({&v[a], &v[b], &v[c]}))
            out.push_back(triangle(v[a], v[b], v[c]));
    };
    switch (mode) {
    case GL_POINTS:
        for (size_t i = 0; i < n; ++i)
            point(i);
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
            tri(i, i + 1, i + 2);
        break;
    case GL_TRIANGLE_STRIP:
        for (size_t i = 0; i + 2 < n; ++i) {
            if (i % 2)
                tri(i + 1, i, i + 2);
            else
                tri(i, i + 1, i + 2);
        }
        break;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        for (size_t i = 1; i + 1 < n; ++i)
            tri(0, i, i + 1);
        break;
    case GL_QUADS:
        for (size_t i = 0; i + 3 < n; i += 4) {
            tri(i, i + 1, i + 2);
            tri(i, i + 2, i + 3);
        }
        break;
    case GL_QUAD_STRIP:
        for (size_t i = 0; i + 3 < n; i += 2) {
            tri(i, i + 1, i + 3);
            tri(i, i + 3, i + 2);
        }
        break;
    default: break;
    }
}

// The primitives of raw log lines ("primitive mode fields..."); lines of no
// primitive (vertices outside Begin/End) draw nothing.
inline std::vector<std::string> primitives(const std::vector<std::string>& lines, bool normals = true,
                                           bool clip = false)
{
    std::vector<std::string> out;
    std::vector<Vertex> vertices;
    long current = -1;
    int mode = -1;
    for (const std::string& line : lines) {
        char* end = nullptr;
        const long prim = std::strtol(line.c_str(), &end, 10);
        const int m = int(std::strtol(end, &end, 10));
        if (prim != current || m != mode) {
            assemble(mode, vertices, clip, out);
            vertices.clear();
            current = prim;
            mode = m;
        }
        if (prim < 0)
            continue;
        Vertex v;
        for (double& c : v.xyzw)
            c = std::strtod(end, &end);
        v.text = arraytest::comparableVertex(line, normals).substr(std::to_string(m).size() + 1);
        vertices.push_back(std::move(v));
    }
    assemble(mode, vertices, clip, out);
    return out;
}

}  // namespace primlog
