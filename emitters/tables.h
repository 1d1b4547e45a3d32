// The emitter tables the draw entries call through, by format key.
#pragma once

#include "arrays/arrays.h"
#include "emitters/format.h"

#include <array>

void _glDrawArray_NoOp(GLContext* gc, VertexArrayState* va, GLenum mode, GLint first, GLsizei count);

// The tables: slot k the member of format key k; __glDrawArrayTable's slot
// 48 + k the native slot of key k.
extern const std::array<DrawArrayProc, 2 * kFormatCount> __glDrawArrayTable;
extern const std::array<DrawArrayProc, kFormatCount> __glDrawArrayTable_unroll;
extern const std::array<DrawElementsProc, kFormatCount> __glDrawElementsTable;
extern const std::array<DrawElementsProc, kFormatCount> __glDrawElementsTable_unroll;
// The multi-draw tables: __glMultiDrawArrayTable's slot 48 + k the block
// copy of key k.
extern const std::array<MultiDrawArrayProc, 2 * kFormatCount> __glMultiDrawArrayTable;
extern const std::array<MultiDrawArrayProc, kFormatCount> __glMultiDrawArrayTable_unroll;
extern const std::array<MultiDrawElementsProc, kFormatCount> __glMultiDrawElementsTable;
extern const std::array<MultiDrawElementsProc, kFormatCount> __glMultiDrawElementsTable_unroll;
// The members' names by slot, for traces and dumps.
const char* kxDrawArrayMemberName(unsigned slot, bool unroll);
