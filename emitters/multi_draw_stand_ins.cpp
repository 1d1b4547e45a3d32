// The multi-draw tables until their specialised members exist: every slot
// draws through the general walkers, which give the same primitives.
#include "emitters/tables.h"
#include "stand_in.h"

#include <array>
#include <utility>

namespace {

// The arguments carry neither slot nor format key, so this one function fits every slot of both
// array tables.
KX_STAND_IN(emitters) void multiDrawArrayStandIn(GLContext* gc, VertexArrayState* va, const GLenum* modes,
                                                 const GLint* firsts, const GLsizei* counts, GLsizei primcount,
                                                 GLint modeStride)
{
    _glMultiDrawArray_General(gc, va, modes, firsts, counts, primcount, modeStride);
}

KX_STAND_IN(emitters) void multiDrawElementsStandIn(GLContext* gc, VertexArrayState* va, const GLenum* modes,
                                                    const GLsizei* counts, GLenum type, const GLvoid* const* indices,
                                                    GLsizei primcount, GLint modeStride)
{
    _glMultiDrawElements_General(gc, va, modes, counts, type, indices, primcount, modeStride);
}

// Gives a table whose N slots all hold f; fill replaces each null left by the value
// initialisation.
template <class T, size_t N>
constexpr std::array<T, N> filled(T f)
{
    std::array<T, N> t{};
    t.fill(f);
    return t;
}

}  // namespace

// The native half is filled too, so slot 48 + k of a double-position key draws here, where
// multi_draw_cpu.cpp has a no-op. That file defines these same four arrays, so a program can link
// only one of the two.
const std::array<MultiDrawArrayProc, 2 * kFormatCount> __glMultiDrawArrayTable =
    filled<MultiDrawArrayProc, 2 * kFormatCount>(multiDrawArrayStandIn);
const std::array<MultiDrawArrayProc, kFormatCount> __glMultiDrawArrayTable_unroll =
    filled<MultiDrawArrayProc, kFormatCount>(multiDrawArrayStandIn);
// The elements tables have no native half: their index is the bare format key, 0 to 47.
const std::array<MultiDrawElementsProc, kFormatCount> __glMultiDrawElementsTable =
    filled<MultiDrawElementsProc, kFormatCount>(multiDrawElementsStandIn);
const std::array<MultiDrawElementsProc, kFormatCount> __glMultiDrawElementsTable_unroll =
    filled<MultiDrawElementsProc, kFormatCount>(multiDrawElementsStandIn);
