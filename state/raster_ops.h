// Raster operations: the codes and constants the setters, the initial
// state and the queries share.
#pragma once

#include "context.h"

#include <cstdint>

// Draw-buffer codes: the GL enumerant less GL_FRONT_LEFT, and GL_NONE.
inline constexpr uint32_t kDrawBufferCodes = 14;
inline constexpr uint32_t kDrawBufferFrontAndBack = 8;
inline constexpr uint32_t kDrawBufferNone = 13;

// Hint targets beside the GL ones: one only stored and answered, one that
// selects filtered pixel zoom.
inline constexpr GLenum kAuxiliaryHint = 0x19259;
inline constexpr GLenum kPixelFilterHint = 0x1925A;

// glFilterQualityQUVA's qualities.
inline constexpr GLuint kFilterQualityFast = 0x8471;
inline constexpr GLuint kFilterQualityGood = 0x8472;
inline constexpr GLuint kFilterQualityBest = 0x8473;

// The GL enumerants of the adapter's blend-factor codes (0 for code 15) and
// stencil-operation codes.
GLenum blendFactorOfCode(uint32_t code);
GLenum stencilOpOfCode(uint32_t code);
