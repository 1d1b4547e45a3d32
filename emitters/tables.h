// The emitter tables the draw entries call through, by format key.
#pragma once

#include "arrays/arrays.h"
#include "emitters/format.h"

#include <array>

void _glDrawArray_NoOp(GLContext* gc, VertexArrayState* va, GLenum mode, GLint first, GLsizei count);
void _glMultiDrawArray_NoOp(GLContext* gc, VertexArrayState* va, const GLenum* modes, const GLint* firsts,
                            const GLsizei* counts, GLsizei primcount, GLint modeStride);

// The tables: slot k the member of format key k; slot 48 + k of the two
// 96-slot tables the native slot of key k (the block copy where the
// format has one).
extern const std::array<DrawArrayProc, 2 * kFormatCount> __glDrawArrayTable;
extern const std::array<DrawArrayProc, kFormatCount> __glDrawArrayTable_unroll;
extern const std::array<DrawElementsProc, kFormatCount> __glDrawElementsTable;
extern const std::array<DrawElementsProc, kFormatCount> __glDrawElementsTable_unroll;
extern const std::array<MultiDrawArrayProc, 2 * kFormatCount> __glMultiDrawArrayTable;
extern const std::array<MultiDrawArrayProc, kFormatCount> __glMultiDrawArrayTable_unroll;
extern const std::array<MultiDrawElementsProc, kFormatCount> __glMultiDrawElementsTable;
extern const std::array<MultiDrawElementsProc, kFormatCount> __glMultiDrawElementsTable_unroll;

// The members' names by table and slot, for traces and dumps.
enum class EmitterTable : uint8_t {
    DrawArray,
    DrawArrayUnroll,
    DrawElements,
    DrawElementsUnroll,
    MultiDrawArray,
    MultiDrawArrayUnroll,
    MultiDrawElements,
    MultiDrawElementsUnroll,
};
const char* kxEmitterMemberName(EmitterTable table, unsigned slot);
