// The geometry probe: scenes of points, lines and polygons (clipped by
// each plane of the view volume and a user plane, culled, flat and smooth,
// lit with normals of any length, in every polygon mode), line loops and
// the pixel operations, drawn in GL_FEEDBACK with each feedback type and
// in GL_SELECT with a name stack.  The same
// scenes run on any GL 1.2 made current on a window of kGeometryWidth x
// kGeometryHeight: one record a line, "name count value...", the values
// the feedback floats or the selection words that glRenderMode counted.
#pragma once

#include <string>
#include <vector>

inline constexpr int kGeometryWidth = 64;
inline constexpr int kGeometryHeight = 48;

// Runs every scene on the current GL and formats the report.  With
// flatScenesSmooth the scenes that shade flat are drawn smooth instead,
// each vertex of a line, triangle, quad or polygon in the colour of its
// provoking vertex: what flat shading gives them on a GL that follows
// the rules.
std::string runGeometryScenes(bool flatScenesSmooth);

// One record of a report.
struct GeometryRecord {
    std::string name;
    char kind;   // 'f' feedback of some type, 's' selection
    int type;    // the feedback type (GL_2D ...), 0 for selection
    long count;  // what glRenderMode answered
    std::vector<double> values;
};

std::vector<GeometryRecord> parseGeometryReport(const std::string& text);
