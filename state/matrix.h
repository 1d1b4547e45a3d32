// The matrix stacks and every matrix command.  The commands change the
// stored matrices and mark transformDirty; transform validation sends them.
#pragma once

#include "context.h"

void _glInitTransformState(GLContext* gc);

// The stack a matrix mode selects (GL_TEXTURE: the active unit's), or
// none for another enumerant.
MatrixStack* matrixStackOf(GLContext* gc, GLenum mode);

void out_MatrixMode(GLContext* gc, GLenum mode);
void out_LoadIdentity(GLContext* gc);
void out_LoadMatrixf(GLContext* gc, const GLfloat* m);
void out_LoadMatrixd(GLContext* gc, const GLdouble* m);
void out_LoadTransposeMatrixfARB(GLContext* gc, const GLfloat* m);
void out_LoadTransposeMatrixdARB(GLContext* gc, const GLdouble* m);
void out_MultMatrixf(GLContext* gc, const GLfloat* m);
void out_MultMatrixd(GLContext* gc, const GLdouble* m);
void out_MultTransposeMatrixfARB(GLContext* gc, const GLfloat* m);
void out_MultTransposeMatrixdARB(GLContext* gc, const GLdouble* m);
void out_Rotatef(GLContext* gc, GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void out_Rotated(GLContext* gc, GLdouble angle, GLdouble x, GLdouble y, GLdouble z);
void out_Scalef(GLContext* gc, GLfloat x, GLfloat y, GLfloat z);
void out_Scaled(GLContext* gc, GLdouble x, GLdouble y, GLdouble z);
void out_Translatef(GLContext* gc, GLfloat x, GLfloat y, GLfloat z);
void out_Translated(GLContext* gc, GLdouble x, GLdouble y, GLdouble z);
void out_PushMatrix(GLContext* gc);
void out_PopMatrix(GLContext* gc);
void out_Frustum(GLContext* gc, GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                 GLdouble zFar);
void out_Ortho(GLContext* gc, GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
               GLdouble zFar);
void out_LoadNamedMatrixIBM(GLContext* gc, GLenum mode, GLenum name);

// glLoadNamedMatrixIBM names.
inline constexpr GLenum kIdentityMatrixIBM = 103100;
inline constexpr GLenum kYCbCrToRgbMatrixIBM = 103101;
inline constexpr GLenum kRgbToYCbCrMatrixIBM = 103102;

// The sixteen values of the colour matrix the pixel paths apply, by
// matrixModeIndex.
const float* colorMatrixValues(const GLContext* gc);
