// The per-type conversions of the general walkers: one template over the
// component type and the role of the array (position and texture
// coordinates by value, colours and normals normalised, the packed colour
// and secondary-colour bytes, the colour-index word, the fog factor word,
// the edge flag), picked once per draw by the array's type.
#pragma once

#include "arrays/arrays.h"
#include "immediate/convert.h"
#include "immediate/immediate.h"
#include "pixel/pixel_maps.h"

#include <bit>
#include <cstring>
#include <type_traits>

enum class Role : uint8_t {
    Value,       // floats by value (positions, texture coordinates)
    Normalized,  // floats by the colour rule, in element order (normals, register colours)
    StreamColor, // the stream's colour: packed bytes, or floats with alpha first
    IndexWord,   // the colour-index word
    Secondary,   // the packed secondary colour 0xFFRRGGBB
    SecondaryAlpha,  // the byte of a secondary colour's fourth component
    Fog,         // the fog factor word
    Edge,        // 1 or 0
};

struct WalkConstants {
    const GLContext* gc;
    float indexScale;
};

// One stream's words for an element at e with n components.
using StreamPut = uint32_t* (*)(const WalkConstants&, uint32_t* o, const uint8_t* e, int n);

template <class T>
inline T loadComponent(const uint8_t* e, int i)
{
    T c;
    std::memcpy(&c, e + i * sizeof(T), sizeof(T));
    return c;
}

// The colour-index word: v * indexScale rounded to an integer, its low 16
// bits (v * indexScale + 10485760.0 in single precision).
inline uint32_t indexWordOf(float v, float indexScale)
{
    float s = float((long double)std::bit_cast<float>(roundedBits((long double)v * indexScale)) + 10485760.0L);
    return std::bit_cast<uint32_t>(s) & 0xFFFF;
}

template <class T>
inline uint32_t secondaryByteOf(T c)
{
    if constexpr (std::is_same_v<T, GLbyte>)
        return uint32_t(std::max(0, 2 * int(c) + 1));
    else if constexpr (std::is_same_v<T, GLubyte>)
        return c;
    else if constexpr (std::is_same_v<T, GLshort>)
        return uint32_t(std::max(0, int(c) >> 7));
    else if constexpr (std::is_same_v<T, GLushort>)
        return uint32_t(c) >> 8;
    else if constexpr (std::is_same_v<T, GLint>)
        return c < 0 ? 0 : uint32_t(c) >> 23;
    else if constexpr (std::is_same_v<T, GLuint>)
        return c >> 24;
    else
        return PackColorARGB(0.0f, 0.0f, std::bit_cast<float>(valueBits(c)), 0.0f);
}

template <class T, Role R>
uint32_t* putStream(const WalkConstants& k, uint32_t* o, const uint8_t* e, int n)
{
    if constexpr (R == Role::Value) {
        for (int i = 0; i < n; ++i)
            *o++ = valueBits(loadComponent<T>(e, i));
    } else if constexpr (R == Role::Normalized) {
        for (int i = 0; i < n; ++i)
            *o++ = normalizedBits(loadComponent<T>(e, i));
    } else if constexpr (R == Role::StreamColor) {
        if constexpr (std::is_same_v<T, GLubyte>) {
            uint32_t a = n == 4 ? e[3] : 0xFF;
            *o++ = a << 24 | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
        } else {
            if (n == 4)
                *o++ = normalizedBits(loadComponent<T>(e, 3));
            for (int i = 0; i < 3; ++i)
                *o++ = normalizedBits(loadComponent<T>(e, i));
        }
    } else if constexpr (R == Role::IndexWord) {
        if constexpr (std::is_floating_point_v<T>)
            *o++ = indexWordOf(std::bit_cast<float>(valueBits(loadComponent<T>(e, 0))), k.indexScale);
        else
            *o++ = uint32_t(int32_t(loadComponent<T>(e, 0))) << 8;
    } else if constexpr (R == Role::Secondary) {
        *o++ = 0xFF000000u | secondaryByteOf(loadComponent<T>(e, 0)) << 16 | secondaryByteOf(loadComponent<T>(e, 1)) << 8
               | secondaryByteOf(loadComponent<T>(e, 2));
    } else if constexpr (R == Role::SecondaryAlpha) {
        *o++ = secondaryByteOf(loadComponent<T>(e, 3));
    } else if constexpr (R == Role::Fog) {
        *o++ = kxFogFactorWord(k.gc, std::bit_cast<float>(valueBits(loadComponent<T>(e, 0))));
    } else {
        *o++ = e[0] != 0;
    }
    return o;
}

// The conversion of (type, role); the setters let no other type through.
template <Role R>
inline StreamPut streamPut(GLenum type)
{
    switch (type) {
    case GL_BYTE: return putStream<GLbyte, R>;
    case GL_UNSIGNED_BYTE: return putStream<GLubyte, R>;
    case GL_SHORT: return putStream<GLshort, R>;
    case GL_UNSIGNED_SHORT: return putStream<GLushort, R>;
    case GL_INT: return putStream<GLint, R>;
    case GL_UNSIGNED_INT: return putStream<GLuint, R>;
    case GL_DOUBLE: return putStream<GLdouble, R>;
    default: return putStream<GLfloat, R>;
    }
}
