// The parts of GLContext that the state, vertex, array, list, pixel and
// software-geometry subsystems own.  Each subsystem replaces its part's
// declaration with the full record in a header of its own folder and
// includes it here; until then a part is an empty record.
#pragma once

struct EnableState {};
struct TransformState {};
struct LightState {};
struct FogState {};
struct EvaluatorGrids {};
struct ListBaseState {};
struct CurrentState {};
struct RasterVertex {};
struct VertexArrayState {};
struct RasterState {};
struct PixelState {};
struct TextureUnitsState {};
struct AttributeState {};
struct SFVertexScratch {};
struct LightingCache {};
struct EvaluatorMaps {};
struct TransformMatrices {};
struct ClipScratch {};
struct RasterDerivedState {};
struct FeedbackState {};
struct SelectState {};
struct VisibilityState {};
struct ListState {};
struct PixelMapState {};
struct TextureSharedWords {};
struct EvaluatorWork {};
