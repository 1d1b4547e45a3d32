// The record-path array draws that display lists replay in feedback and
// select mode.
#pragma once

#include "arrays/arrays.h"

void _glnr_ArrayElement(GLContext* gc, VertexArrayState* a, GLint i);
void _glnr_DrawArrays_General(GLContext* gc, VertexArrayState* a, GLenum mode, GLint first, GLsizei count);
void _glnr_DrawElements_General(GLContext* gc, VertexArrayState* a, GLenum mode, GLsizei count, GLenum type,
                                const GLvoid* indices);
void _glnr_MultiDrawArrays_General(GLContext* gc, VertexArrayState* a, const GLenum* modes, const GLint* firsts,
                                   const GLsizei* counts, GLsizei primcount, GLint modeStride);
