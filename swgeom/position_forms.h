// The twelve argument forms of a position call (Vertex, RasterPos): two,
// three or four shorts, ints, floats or doubles, and the conversion to four
// floats with z = 0.0 and w = 1.0 where the call has none.
#pragma once

#include "gl.h"

#include <array>

// X(components, type letter, GL type, parameter list, argument list)
#define KX_POSITION_FORMS(X)                                                                                  \
    X(2, s, GLshort, (GLshort x, GLshort y), (x, y))                                                          \
    X(2, i, GLint, (GLint x, GLint y), (x, y))                                                                \
    X(2, f, GLfloat, (GLfloat x, GLfloat y), (x, y))                                                          \
    X(2, d, GLdouble, (GLdouble x, GLdouble y), (x, y))                                                       \
    X(3, s, GLshort, (GLshort x, GLshort y, GLshort z), (x, y, z))                                            \
    X(3, i, GLint, (GLint x, GLint y, GLint z), (x, y, z))                                                    \
    X(3, f, GLfloat, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                            \
    X(3, d, GLdouble, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))                                        \
    X(4, s, GLshort, (GLshort x, GLshort y, GLshort z, GLshort w), (x, y, z, w))                              \
    X(4, i, GLint, (GLint x, GLint y, GLint z, GLint w), (x, y, z, w))                                        \
    X(4, f, GLfloat, (GLfloat x, GLfloat y, GLfloat z, GLfloat w), (x, y, z, w))                              \
    X(4, d, GLdouble, (GLdouble x, GLdouble y, GLdouble z, GLdouble w), (x, y, z, w))

using Position = std::array<float, 4>;

// Shorts convert exactly, ints and doubles to the nearest float, floats
// pass unchanged.
template <class... T>
Position positionOf(T... c)
{
    static_assert(sizeof...(T) >= 2 && sizeof...(T) <= 4);
    Position p{0.0f, 0.0f, 0.0f, 1.0f};
    int i = 0;
    ((p[i++] = float(c)), ...);
    return p;
}

template <int N, class T>
Position positionOfPointer(const T* v)
{
    Position p{0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < N; ++i)
        p[i] = float(v[i]);
    return p;
}
