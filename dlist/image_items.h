// Items of the calls that take client memory by pointer: the image is
// captured at compile time, tightly packed with the unpack settings in
// force, and replayed with the packed settings of listPixelStore.
#pragma once

#include "context.h"

#include <cstdint>

// Bytes of a packed image of that size, format and type.
int _glGetImageSize(int width, int height, GLenum format, GLenum type);
// Captures a client image (rows, or images of rows) into list memory, as
// the context's unpack settings describe it.
void _icd_glFillImage(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type, const void* src,
                      void* dst);
void _glFillImage3D(GLContext* gc, GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                    const void* src, void* dst);
// Copies rows, swapping the bytes of elements of 2, 4 or 8 bytes when asked.
void CopyImageRows(void* dst, const void* src, uint32_t rowBytes, uint32_t rows, uint32_t srcStride,
                   uint32_t dstStride, bool swap, uint32_t elementSize);

// The replay routines, with the payload (after the size word of a long
// item).
void _glle_PolygonStipple(GLContext* gc, const uint8_t* payload);
void _glle_TexImage1D(GLContext* gc, const uint8_t* payload);
void _glle_TexImage2D(GLContext* gc, const uint8_t* payload);
void _glle_TexImage3D(GLContext* gc, const uint8_t* payload);
void _glle_TexSubImage1D(GLContext* gc, const uint8_t* payload);
void _glle_TexSubImage2D(GLContext* gc, const uint8_t* payload);
void _glle_TexSubImage3D(GLContext* gc, const uint8_t* payload);
void _glle_CopyTexImage1D(GLContext* gc, const uint8_t* payload);
void _glle_CopyTexImage2D(GLContext* gc, const uint8_t* payload);
void _glle_CopyTexSubImage1D(GLContext* gc, const uint8_t* payload);
void _glle_CopyTexSubImage2D(GLContext* gc, const uint8_t* payload);
void _glle_CopyTexSubImage3D(GLContext* gc, const uint8_t* payload);
void _glle_Map1f(GLContext* gc, const uint8_t* payload);
void _glle_Map1d(GLContext* gc, const uint8_t* payload);
void _glle_Map2f(GLContext* gc, const uint8_t* payload);
void _glle_Map2d(GLContext* gc, const uint8_t* payload);
// A map's k x order control points, packed as floats, loaded into the
// evaluator for a caller outside the driver.
extern "C" {
void _gllei_Map1f(GLContext* gc, GLenum target, GLint order, GLfloat u1, GLfloat u2, const GLfloat* points);
void _gllei_Map1d(GLContext* gc, GLenum target, GLint order, GLdouble u1, GLdouble u2, const GLfloat* points);
void _gllei_Map2f(GLContext* gc, GLenum target, GLint uorder, GLint vorder, GLfloat u1, GLfloat u2, GLfloat v1,
                  GLfloat v2, const GLfloat* points);
void _gllei_Map2d(GLContext* gc, GLenum target, GLint uorder, GLint vorder, GLdouble u1, GLdouble u2, GLdouble v1,
                  GLdouble v2, const GLfloat* points);
}
void _glle_Bitmap(GLContext* gc, const uint8_t* payload);
void _glle_DrawPixels(GLContext* gc, const uint8_t* payload);
void _glle_ColorTable(GLContext* gc, const uint8_t* payload);
void _glle_ColorSubTable(GLContext* gc, const uint8_t* payload);
void _glle_CopyColorTable(GLContext* gc, const uint8_t* payload);
void _glle_CopyColorSubTable(GLContext* gc, const uint8_t* payload);
