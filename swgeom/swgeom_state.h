// The software-geometry parts of a context: evaluator grids, maps and
// working values, the raster position, the select/feedback vertex and
// clipper scratch, and the feedback and select records.  Owned by the
// software-geometry code; empty records until it lands.
#pragma once

struct EvaluatorGrids {};
struct RasterVertex {};
struct SFVertexScratch {};
struct EvaluatorMaps {};
struct ClipScratch {};
struct FeedbackState {};
struct SelectState {};
struct EvaluatorWork {};
