// The software-geometry parts of a context: evaluator grids, maps and
// working values, the raster position, the select/feedback vertex and
// clipper scratch, and the feedback and select records.  Owned by the
// software-geometry code; mostly empty records until it lands.
#pragma once

#include <cstdint>

// A vertex of the select/feedback path and of processor lighting.  Colour-
// index lighting leaves the lit index times 256, rounded, in the low half of
// frontColor (and backColor with two-sided lighting).
struct SFVertex {
    float x, y, z, w;     // object position
    const float* normal;  // the normal to light with
    uint32_t frontColor;
    uint32_t backColor;
};

struct EvaluatorGrids {};
struct RasterVertex {};
// The open primitive's vertices on the software path: a line goes out when
// the vertex after it arrives, a triangle likewise, and a line loop keeps
// its first vertex in the third record.
struct SFVertexScratch {
    SFVertex sfVertices[4];
    uint32_t sfVertexCount;
    uint8_t lineStippleReset;  // the next feedback line reports GL_LINE_RESET_TOKEN
};
struct EvaluatorMaps {};
struct ClipScratch {};
struct FeedbackState {};
struct SelectState {};
struct EvaluatorWork {};
