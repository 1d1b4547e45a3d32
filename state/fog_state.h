// The fog state of a context.
#pragma once

#include "gl.h"

#include <cstdint>

struct FogState {
    float fogDensity;
    float fogStart;
    float fogEnd;
    float fogColor[4];
    float fogIndex;
    uint32_t fogColorPacked;  // the fog register word of the context's visual
    GLenum fogMode;
    uint8_t fogModeCode;      // GL_LINEAR 1, GL_EXP 2, GL_EXP2 3
    GLenum fogCoordinateSource;
};
