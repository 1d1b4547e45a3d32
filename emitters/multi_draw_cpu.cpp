// The multi-draw members of the 48 formats in this build: MultiDrawArrays
// plain, block copy and unrolled, MultiDrawElements plain and unrolled,
// and their tables, generated over the format key.
#include "emitters/emit_frame.h"

#include <array>
#include <utility>

void _glMultiDrawArray_NoOp(GLContext*, VertexArrayState*, const GLenum*, const GLint*, const GLsizei*, GLsizei, GLint)
{
}

namespace {

template <unsigned K, Form M>
void arraysMember(GLContext* gc, VertexArrayState* va, const GLenum* modes, const GLint* firsts, const GLsizei* counts,
                  GLsizei primcount, GLint modeStride)
{
    multiDrawArraysMember<K, M, kCpu.emitterHint, kCpu.blockCopy, kCpu.blockCopyHint>(gc, va, modes, firsts, counts,
                                                                                      primcount, modeStride);
}

// Native slot of key k: the block copy for float positions without a
// four-float colour, the plain member for four-float colours, nothing for
// double positions (never chosen).
template <unsigned K>
constexpr MultiDrawArrayProc nativeSlot()
{
    if constexpr (Fmt<K>::v3d)
        return _glMultiDrawArray_NoOp;
    else if constexpr (Fmt<K>::multiNative)
        return arraysMember<K, Form::Native>;
    else
        return arraysMember<K, Form::Plain>;
}

template <size_t... K>
constexpr std::array<MultiDrawArrayProc, 2 * kFormatCount> arraysTable(std::index_sequence<K...>)
{
    return {arraysMember<K, Form::Plain>..., nativeSlot<K>()...};
}
template <size_t... K>
constexpr std::array<MultiDrawArrayProc, kFormatCount> arraysUnrollTable(std::index_sequence<K...>)
{
    return {arraysMember<K, Form::Unroll>...};
}
template <Form M, size_t... K>
constexpr std::array<MultiDrawElementsProc, kFormatCount> elementsTable(std::index_sequence<K...>)
{
    return {multiDrawElementsMember<K, M>...};
}

}  // namespace

const std::array<MultiDrawArrayProc, 2 * kFormatCount> __glMultiDrawArrayTable =
    arraysTable(std::make_index_sequence<kFormatCount>());
const std::array<MultiDrawArrayProc, kFormatCount> __glMultiDrawArrayTable_unroll =
    arraysUnrollTable(std::make_index_sequence<kFormatCount>());
const std::array<MultiDrawElementsProc, kFormatCount> __glMultiDrawElementsTable =
    elementsTable<Form::Plain>(std::make_index_sequence<kFormatCount>());
const std::array<MultiDrawElementsProc, kFormatCount> __glMultiDrawElementsTable_unroll =
    elementsTable<Form::Unroll>(std::make_index_sequence<kFormatCount>());
