// Viewport, depth range, scissor box and user clip planes, and the clip
// checks that classify a bounding volume against them.
#pragma once

#include "context.h"

void rout_Viewport(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height);
void out_Viewport(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height);
void rout_DepthRange(GLContext* gc, GLclampd zNear, GLclampd zFar);
void out_DepthRange(GLContext* gc, GLclampd zNear, GLclampd zFar);
void rout_Scissor(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height);
void rout_ClipPlane(GLContext* gc, GLenum plane, const GLdouble* equation);
void out_ClipPlane(GLContext* gc, GLenum plane, const GLdouble* equation);
void out_GetClipPlane(GLContext* gc, GLenum plane, GLdouble* equation);

// Answers of the clip checks.
inline constexpr GLuint kClipEntirelyOutside = 103090;
inline constexpr GLuint kClipPartlyOutside = 103091;
inline constexpr GLuint kClipEntirelyInside = 103092;
GLuint out_ClipBoundingBoxIBM(GLContext* gc, GLfloat xmin, GLfloat ymin, GLfloat zmin, GLfloat xmax, GLfloat ymax,
                              GLfloat zmax);
GLuint out_ClipBoundingSphereIBM(GLContext* gc, GLfloat x, GLfloat y, GLfloat z, GLfloat radius);
GLuint out_ClipBoundingVerticesIBM(GLContext* gc, GLint size, GLenum type, GLint stride, GLint count,
                                   GLvoid* pointer);

// A plane given in object space carried into eye space by the inverse of
// the current modelview, as clip planes and spot directions are.
void planeToEyeSpace(GLContext* gc, const float plane[4], float eye[4]);

// Stores a depth range clamped to [0, 1] and its window transform.
void storeDepthRange(GLContext* gc, double zNear, double zFar);
