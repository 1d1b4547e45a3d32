// glGetBooleanv, glGetIntegerv, glGetFloatv and glGetDoublev through one
// table of parameter names, glGetError and glGetString.
#pragma once

#include "context.h"

#include <cstdint>

void out_GetBooleanv(GLContext* gc, GLenum pname, GLboolean* params);
void out_GetIntegerv(GLContext* gc, GLenum pname, GLint* params);
void out_GetFloatv(GLContext* gc, GLenum pname, GLfloat* params);
void out_GetDoublev(GLContext* gc, GLenum pname, GLdouble* params);
GLenum out_GetError(GLContext* gc);
const GLubyte* out_GetString(GLContext* gc, GLenum name);

// What a row gathers, and what a caller wants.
enum class GetSource : uint8_t { Float = 0, Int = 3, Boolean = 4, Normalized = 5, FourNormalized = 6 };
enum class GetDestination : uint8_t { Float = 1, Double = 2, Int = 3, Boolean = 4 };

void _glDoGet(GLenum pname, void* params, GLContext* gc, GetDestination destination);
// Writes n elements of the destination kind (four for FourNormalized,
// except into booleans).
void _glConvertResult(GLContext* gc, GetSource source, const void* values, GetDestination destination, void* params,
                      int n);

// The integer answer of a float: the low 32 bits of the value truncated to
// a 64-bit integer (0 where no 64-bit integer holds it).
int32_t lowWordOfTruncation(double v);
