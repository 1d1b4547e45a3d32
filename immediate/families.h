// The lists the immediate-mode families are generated from: the GL calls of
// each family (component count, type letter, C type) and the forms each call
// comes in.  Declarations (immediate/immediate.h) and definitions expand the
// same lists, so a member cannot be declared and not defined.
//
// A list macro takes the expansion X and passes any further arguments on:
// KX_VERTEX_CALLS(X, form) expands X(N, t, T, form) for every vertex call.
#pragma once

#include "gl.h"

// Parameter and argument lists of the value forms, by component count.
#define KX_VALUES_1(T) (T a0)
#define KX_VALUES_2(T) (T a0, T a1)
#define KX_VALUES_3(T) (T a0, T a1, T a2)
#define KX_VALUES_4(T) (T a0, T a1, T a2, T a3)
#define KX_TARGET_VALUES_1(T) (GLContext * gc, GLenum target, T a0)
#define KX_TARGET_VALUES_2(T) (GLContext * gc, GLenum target, T a0, T a1)
#define KX_TARGET_VALUES_3(T) (GLContext * gc, GLenum target, T a0, T a1, T a2)
#define KX_TARGET_VALUES_4(T) (GLContext * gc, GLenum target, T a0, T a1, T a2, T a3)
#define KX_GC_VALUES_1(T) (GLContext * gc, T a0)
#define KX_GC_VALUES_3(T) (GLContext * gc, T a0, T a1, T a2)
// The components converted by conv, from the arguments or through v.
#define KX_CONVERT_VALUES_1(conv) {conv(a0)}
#define KX_CONVERT_VALUES_2(conv) {conv(a0), conv(a1)}
#define KX_CONVERT_VALUES_3(conv) {conv(a0), conv(a1), conv(a2)}
#define KX_CONVERT_VALUES_4(conv) {conv(a0), conv(a1), conv(a2), conv(a3)}
#define KX_CONVERT_POINTER_1(conv) {conv(v[0])}
#define KX_CONVERT_POINTER_2(conv) {conv(v[0]), conv(v[1])}
#define KX_CONVERT_POINTER_3(conv) {conv(v[0]), conv(v[1]), conv(v[2])}
#define KX_CONVERT_POINTER_4(conv) {conv(v[0]), conv(v[1]), conv(v[2]), conv(v[3])}

// glVertex2-4 in s, i, f, d.
#define KX_VERTEX_CALLS(X, ...)                                                                             \
    X(2, s, GLshort, __VA_ARGS__) X(2, i, GLint, __VA_ARGS__) X(2, f, GLfloat, __VA_ARGS__)               \
    X(2, d, GLdouble, __VA_ARGS__) X(3, s, GLshort, __VA_ARGS__) X(3, i, GLint, __VA_ARGS__)              \
    X(3, f, GLfloat, __VA_ARGS__) X(3, d, GLdouble, __VA_ARGS__) X(4, s, GLshort, __VA_ARGS__)            \
    X(4, i, GLint, __VA_ARGS__) X(4, f, GLfloat, __VA_ARGS__) X(4, d, GLdouble, __VA_ARGS__)
// The emitter forms, one per kind of render table.
#define KX_VERTEX_FORMS(X, ...)                                                                             \
    X(v, __VA_ARGS__) X(vn, __VA_ARGS__) X(vt, __VA_ARGS__) X(vnt, __VA_ARGS__)                           \
    X(v_SWW_TP_POLYCLIP, __VA_ARGS__) X(v_cmap, __VA_ARGS__) X(v_cmap_SWW_TP_POLYCLIP, __VA_ARGS__)

// glColor3 and glColor4 in b, s, i, f, d, ub, us, ui.
#define KX_COLOR_TYPES(X, N, ...)                                                                           \
    X(N, b, GLbyte, __VA_ARGS__) X(N, s, GLshort, __VA_ARGS__) X(N, i, GLint, __VA_ARGS__)                \
    X(N, f, GLfloat, __VA_ARGS__) X(N, d, GLdouble, __VA_ARGS__) X(N, ub, GLubyte, __VA_ARGS__)           \
    X(N, us, GLushort, __VA_ARGS__) X(N, ui, GLuint, __VA_ARGS__)
#define KX_COLOR_CALLS(X, ...) KX_COLOR_TYPES(X, 3, __VA_ARGS__) KX_COLOR_TYPES(X, 4, __VA_ARGS__)
#define KX_SECONDARY_COLOR_CALLS(X, ...) KX_COLOR_TYPES(X, 3, __VA_ARGS__)

// glIndex in s, i, f, d, ub.
#define KX_INDEX_CALLS(X, ...)                                                                              \
    X(1, s, GLshort, __VA_ARGS__) X(1, i, GLint, __VA_ARGS__) X(1, f, GLfloat, __VA_ARGS__)               \
    X(1, d, GLdouble, __VA_ARGS__) X(1, ub, GLubyte, __VA_ARGS__)

// glNormal3 in b, s, i, f, d.
#define KX_NORMAL_CALLS(X, ...)                                                                             \
    X(3, b, GLbyte, __VA_ARGS__) X(3, s, GLshort, __VA_ARGS__) X(3, i, GLint, __VA_ARGS__)                \
    X(3, f, GLfloat, __VA_ARGS__) X(3, d, GLdouble, __VA_ARGS__)

// glTexCoord1-4 and glMultiTexCoord1-4 in s, i, f, d; the deferring forms
// exist for one and two components, the traps for four.
#define KX_TEXCOORD_TYPES(X, N, ...)                                                                        \
    X(N, s, GLshort, __VA_ARGS__) X(N, i, GLint, __VA_ARGS__) X(N, f, GLfloat, __VA_ARGS__)               \
    X(N, d, GLdouble, __VA_ARGS__)
#define KX_TEXCOORD_CALLS(X, ...)                                                                           \
    KX_TEXCOORD_TYPES(X, 1, __VA_ARGS__) KX_TEXCOORD_TYPES(X, 2, __VA_ARGS__)                             \
    KX_TEXCOORD_TYPES(X, 3, __VA_ARGS__) KX_TEXCOORD_TYPES(X, 4, __VA_ARGS__)
#define KX_TEXCOORD_DEFER_CALLS(X, ...) KX_TEXCOORD_TYPES(X, 1, __VA_ARGS__) KX_TEXCOORD_TYPES(X, 2, __VA_ARGS__)
#define KX_TEXCOORD_TRAP_CALLS(X, ...) KX_TEXCOORD_TYPES(X, 4, __VA_ARGS__)

// glFogCoordEXT in f, d.
#define KX_FOG_CALLS(X, ...) X(1, f, GLfloat, __VA_ARGS__) X(1, d, GLdouble, __VA_ARGS__)

// The combined vertex calls: operation, what it carries (texture-coordinate
// components, colour, normal, position components), the value form's
// parameters and arguments, the pointer form's parameters and arguments
// (one pointer per attribute, in the order texture coordinate, colour,
// normal, position).
#define KX_SUN_OPS(X)                                                                                        \
    X(Color4ubVertex2f, (0, SunColor::Bytes4, false, 2),                                                     \
      (GLubyte r, GLubyte g, GLubyte b, GLubyte a, GLfloat x, GLfloat y), (r, g, b, a, x, y),               \
      (const GLubyte* c, const GLfloat* v), (c, v))                                                          \
    X(Color4ubVertex3f, (0, SunColor::Bytes4, false, 3),                                                     \
      (GLubyte r, GLubyte g, GLubyte b, GLubyte a, GLfloat x, GLfloat y, GLfloat z), (r, g, b, a, x, y, z), \
      (const GLubyte* c, const GLfloat* v), (c, v))                                                          \
    X(Color3fVertex3f, (0, SunColor::Floats3, false, 3),                                                     \
      (GLfloat r, GLfloat g, GLfloat b, GLfloat x, GLfloat y, GLfloat z), (r, g, b, x, y, z),               \
      (const GLfloat* c, const GLfloat* v), (c, v))                                                          \
    X(Normal3fVertex3f, (0, SunColor::None, true, 3),                                                        \
      (GLfloat nx, GLfloat ny, GLfloat nz, GLfloat x, GLfloat y, GLfloat z), (nx, ny, nz, x, y, z),         \
      (const GLfloat* n, const GLfloat* v), (n, v))                                                          \
    X(Color4fNormal3fVertex3f, (0, SunColor::Floats4, true, 3),                                              \
      (GLfloat r, GLfloat g, GLfloat b, GLfloat a, GLfloat nx, GLfloat ny, GLfloat nz, GLfloat x, GLfloat y, \
       GLfloat z),                                                                                           \
      (r, g, b, a, nx, ny, nz, x, y, z), (const GLfloat* c, const GLfloat* n, const GLfloat* v), (c, n, v)) \
    X(TexCoord2fVertex3f, (2, SunColor::None, false, 3),                                                     \
      (GLfloat s, GLfloat t, GLfloat x, GLfloat y, GLfloat z), (s, t, x, y, z),                              \
      (const GLfloat* tc, const GLfloat* v), (tc, v))                                                        \
    X(TexCoord4fVertex4f, (4, SunColor::None, false, 4),                                                     \
      (GLfloat s, GLfloat t, GLfloat p, GLfloat q, GLfloat x, GLfloat y, GLfloat z, GLfloat w),             \
      (s, t, p, q, x, y, z, w), (const GLfloat* tc, const GLfloat* v), (tc, v))                              \
    X(TexCoord2fColor4ubVertex3f, (2, SunColor::Bytes4, false, 3),                                           \
      (GLfloat s, GLfloat t, GLubyte r, GLubyte g, GLubyte b, GLubyte a, GLfloat x, GLfloat y, GLfloat z),  \
      (s, t, r, g, b, a, x, y, z), (const GLfloat* tc, const GLubyte* c, const GLfloat* v), (tc, c, v))     \
    X(TexCoord2fColor3fVertex3f, (2, SunColor::Floats3, false, 3),                                           \
      (GLfloat s, GLfloat t, GLfloat r, GLfloat g, GLfloat b, GLfloat x, GLfloat y, GLfloat z),             \
      (s, t, r, g, b, x, y, z), (const GLfloat* tc, const GLfloat* c, const GLfloat* v), (tc, c, v))        \
    X(TexCoord2fNormal3fVertex3f, (2, SunColor::None, true, 3),                                              \
      (GLfloat s, GLfloat t, GLfloat nx, GLfloat ny, GLfloat nz, GLfloat x, GLfloat y, GLfloat z),          \
      (s, t, nx, ny, nz, x, y, z), (const GLfloat* tc, const GLfloat* n, const GLfloat* v), (tc, n, v))     \
    X(TexCoord2fColor4fNormal3fVertex3f, (2, SunColor::Floats4, true, 3),                                    \
      (GLfloat s, GLfloat t, GLfloat r, GLfloat g, GLfloat b, GLfloat a, GLfloat nx, GLfloat ny, GLfloat nz, \
       GLfloat x, GLfloat y, GLfloat z),                                                                     \
      (s, t, r, g, b, a, nx, ny, nz, x, y, z),                                                               \
      (const GLfloat* tc, const GLfloat* c, const GLfloat* n, const GLfloat* v), (tc, c, n, v))             \
    X(TexCoord4fColor4fNormal3fVertex4f, (4, SunColor::Floats4, true, 4),                                    \
      (GLfloat s, GLfloat t, GLfloat p, GLfloat q, GLfloat r, GLfloat g, GLfloat b, GLfloat a, GLfloat nx,   \
       GLfloat ny, GLfloat nz, GLfloat x, GLfloat y, GLfloat z, GLfloat w),                                  \
      (s, t, p, q, r, g, b, a, nx, ny, nz, x, y, z, w),                                                      \
      (const GLfloat* tc, const GLfloat* c, const GLfloat* n, const GLfloat* v), (tc, c, n, v))
