// What immediate mode reads and calls of the other subsystems' parts of the
// context: lighting, fog, the matrix and attribute dirty words, the texture
// generation, the select/feedback vertices, and the services it calls.
// Every access goes through here, so that a part changing shape is mended
// in one place.
#pragma once

#include "context.h"
#include "state/services.h"
#include "state/transform_validation.h"

#include <cstdint>

inline constexpr uint32_t kCurrentGroup = 0x1;  // attributeDirty: GL_CURRENT_BIT
// The matrix groups the record-path Begin re-sends: the composite matrix,
// the inverse modelview and every group from bit 13 up.
inline constexpr uint32_t kRecordPathMatrixGroups = 0xFFFFE012;

inline bool lightingEnabled(const GLContext* gc) { return gc->enable.lightEnables & kLightLighting; }
inline bool twoSidedLighting(const GLContext* gc) { return gc->light.lightModelTwoSide != 0; }
inline void markCurrentDirty(GLContext* gc) { gc->attrib.attributeDirty |= kCurrentGroup; }

inline uint32_t dirtyMatrixGroups(const GLContext* gc)
{
    return gc->transform.transformDirty & gc->transform.transformDirtyEnable;
}

// Other contexts advance the generation word at any time; one plain load
// per Begin is all that is asked of it.
inline uint32_t textureGenerationNow(const GLContext* gc) { return *gc->texture.textureGeneration; }
inline uint32_t& ownTextureGeneration(GLContext* gc) { return gc->textureShared.ownTextureGeneration; }

inline GLenum fogMode(const GLContext* gc) { return gc->fog.fogMode; }
inline float fogDensity(const GLContext* gc) { return gc->fog.fogDensity; }
inline float fogStart(const GLContext* gc) { return gc->fog.fogStart; }
inline float fogEnd(const GLContext* gc) { return gc->fog.fogEnd; }

inline SFVertex* sfVertices(GLContext* gc) { return gc->sfVertices.sfVertices; }
inline uint32_t& sfVertexCount(GLContext* gc) { return gc->sfVertices.sfVertexCount; }
inline void armLineStippleReset(GLContext* gc) { gc->sfVertices.lineResetPending = 1; }

// Services of the software geometry.
void _glLightVertex(GLContext* gc, SFVertex* v);
void _glSFProcessClipLine(GLContext* gc, SFVertex* a, SFVertex* b);
void _glSFProcessClipTriangle(GLContext* gc, SFVertex* a, SFVertex* b, SFVertex* c);
void _glSFFinishPrimitive(GLContext* gc);
