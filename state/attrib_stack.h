// glPushAttrib, glPopAttrib, glPushClientAttrib, glPopClientAttrib and the
// copy of attribute groups from one context to another.  A save record
// holds one sub-record per group, each generated from the group's field
// list, so a push, a pop and a context copy move the same fields.
#pragma once

#include "context.h"

// Every table: saves the groups of mask on the attribute stack.
void rout_PushAttrib(GLContext* gc, GLbitfield mask);
// Feedback and select tables: restores and marks the groups for validation.
void out_PopAttrib(GLContext* gc);
// Render tables: restores and writes the groups' words at once.
void rout_PopAttrib(GLContext* gc);
void rout_PushClientAttrib(GLContext* gc, GLbitfield mask);
// Both forms restore; neither writes words.
void rout_PopClientAttrib(GLContext* gc);
void out_PopClientAttrib(GLContext* gc);

// Copies the groups of mask from source to destination as a pop would
// restore them, and marks them for the destination's next bind or return
// to rendering.  Answers 0 and copies nothing when either context is
// missing, both are one, or the destination is bound; the texture group is
// copied only between contexts that share texture names.
GLboolean PipeCopyContext(GLContext* source, GLContext* destination, GLbitfield mask);
