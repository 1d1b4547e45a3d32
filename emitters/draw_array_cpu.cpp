// The single DrawArrays and DrawElements members of the 48 formats in this build: plain,
// native block copy and unrolled, and their two tables, generated over the
// format key.
#include "emitters/emit_frame.h"

#include <array>
#include <utility>

void _glDrawArray_NoOp(GLContext*, VertexArrayState*, GLenum, GLint, GLsizei) {}

namespace {

template <unsigned K, Form M>
void member(GLContext* gc, VertexArrayState* va, GLenum mode, GLint first, GLsizei count)
{
    drawArrayMember<K, M, kCpu.emitterHint, kCpu.blockCopy, kCpu.blockCopyHint>(gc, va, mode, first, count);
}

// Native slot of key k: the block copy where the format takes one, the
// plain member for the reordered colours, nothing for double positions
// (never chosen).
template <unsigned K>
constexpr DrawArrayProc nativeSlot()
{
    if constexpr (Fmt<K>::v3d)
        return _glDrawArray_NoOp;
    else if constexpr (Fmt<K>::native)
        return member<K, Form::Native>;
    else
        return member<K, Form::Plain>;
}

template <size_t... K>
constexpr std::array<DrawArrayProc, 2 * kFormatCount> drawArrayTable(std::index_sequence<K...>)
{
    return {member<K, Form::Plain>..., nativeSlot<K>()...};
}
template <size_t... K>
constexpr std::array<DrawElementsProc, kFormatCount> elementsTable(std::index_sequence<K...>)
{
    return {drawElementsMember<K, Form::Plain>...};
}
template <size_t... K>
constexpr std::array<DrawElementsProc, kFormatCount> elementsUnrollTable(std::index_sequence<K...>)
{
    return {drawElementsMember<K, Form::Unroll>...};
}
template <size_t... K>
constexpr std::array<DrawArrayProc, kFormatCount> unrollTable(std::index_sequence<K...>)
{
    return {member<K, Form::Unroll>...};
}

}  // namespace

const std::array<DrawArrayProc, 2 * kFormatCount> __glDrawArrayTable =
    drawArrayTable(std::make_index_sequence<kFormatCount>());
const std::array<DrawArrayProc, kFormatCount> __glDrawArrayTable_unroll =
    unrollTable(std::make_index_sequence<kFormatCount>());

const std::array<DrawElementsProc, kFormatCount> __glDrawElementsTable =
    elementsTable(std::make_index_sequence<kFormatCount>());
const std::array<DrawElementsProc, kFormatCount> __glDrawElementsTable_unroll =
    elementsUnrollTable(std::make_index_sequence<kFormatCount>());
