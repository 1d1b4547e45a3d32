// The list executor.
#pragma once

#include "context.h"

// Replays the list of that name through the execute table; a name without
// a list, or an empty list, does nothing.
void ExecuteList(GLContext* gc, GLuint name);
// Replays the lists a CallLists array names, each offset by the list base.
void ExecuteListArray(GLContext* gc, GLsizei n, GLenum type, const void* lists);
// Bytes of a CallLists array, or the negated GL error of n or type.
int _icd_glCallLists_size(GLsizei n, GLenum type);
