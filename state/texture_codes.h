// The codes the texture state stores and the GL enumerants they stand
// for: one table per kind, indexed by code.  The setters encode through
// them and the queries decode through them, so the two cannot disagree.
// A 0 entry is a code with no value.
#pragma once

#include "gl.h"

#include <array>
#include <cstdint>

inline constexpr std::array<GLenum, 6> TexEnvModeTable = {GL_MODULATE, GL_DECAL, GL_BLEND, GL_REPLACE, GL_ADD,
                                                          GL_COMBINE_EXT};
inline constexpr std::array<GLenum, 5> TexEnvCombineTable = {GL_REPLACE, GL_MODULATE, GL_ADD, GL_ADD_SIGNED_EXT,
                                                             GL_INTERPOLATE_EXT};
inline constexpr std::array<GLenum, 4> TexEnvSourceTable = {GL_TEXTURE, GL_CONSTANT_EXT, GL_PRIMARY_COLOR_EXT,
                                                            GL_PREVIOUS_EXT};
inline constexpr std::array<GLenum, 4> TexEnvOperandTable = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_COLOR,
                                                             GL_ONE_MINUS_SRC_COLOR};
inline constexpr std::array<float, 3> TexEnvScaleTable = {1.0f, 2.0f, 4.0f};
inline constexpr std::array<GLenum, 4> TexGenModeTable = {0, GL_OBJECT_LINEAR, GL_EYE_LINEAR, GL_SPHERE_MAP};
inline constexpr std::array<GLenum, 8> TexFilterTable = {GL_NEAREST, GL_LINEAR, 0, 0, GL_NEAREST_MIPMAP_NEAREST,
                                                         GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR,
                                                         GL_LINEAR_MIPMAP_LINEAR};
// Code 7 clamps to the border colour.
inline constexpr std::array<GLenum, 8> TexWrapModeTable = {GL_REPEAT, GL_MIRRORED_REPEAT_IBM, 0, 0,
                                                           GL_CLAMP_TO_EDGE, GL_CLAMP, 0, 0x8380};

// The code of value among the first `codes` entries, or -1.
template <class T, size_t N>
constexpr int encodeCode(const std::array<T, N>& table, T value, size_t codes = N)
{
    if (value == T(0))
        return -1;
    for (size_t c = 0; c < codes && c < N; ++c)
        if (table[c] == value)
            return int(c);
    return -1;
}

// The enumerant of a stored code; 0 for a code outside the table.
template <class T, size_t N>
constexpr T decodeCode(const std::array<T, N>& table, uint32_t code)
{
    return code < N ? table[code] : T(0);
}

static_assert(encodeCode(TexFilterTable, GLenum(GL_LINEAR_MIPMAP_LINEAR)) == 7);
static_assert(encodeCode(TexFilterTable, GLenum(0)) == -1);
static_assert(encodeCode(TexWrapModeTable, GLenum(0x8380)) == 7);

// The texture parameter of the texture-lock extension: a locked texture
// keeps no host copy and stays in texture memory.
inline constexpr GLenum kTextureLockParameter = 0x8480;
