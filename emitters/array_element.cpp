// ArrayElement of the 48 formats: element i of the format's arrays as the
// register packets the matching Color, Normal, TexCoord and Vertex calls
// would send, leaving them as the current attributes; and the render
// entry that picks a member by the format key.
#include "proc_functions.h"

#include "emitters/format_vertex.h"
#include "immediate/emit.h"

#include <array>
#include <utility>

namespace {

template <unsigned K>
void arrayElementMember(GLContext* gc, VertexArrayState* a, GLint i)
{
    using F = Fmt<K>;
    // Room for every part; a format without colour counts four for the
    // pending colour it may send.
    constexpr int32_t room = (F::tex ? F::tex + 1 : 0) + (F::color == ColorPart::Absent ? 4 : F::colorDw + 1)
                             + (F::n3f ? 4 : 0) + 4;
    static_assert(room >= 6 && room <= 18);
    const FormatArrays s = formatArrays<F>(a, 0);
    CurrentState& cur = gc->current;
    uint32_t* w = gc->cmd.writePointer;
    if (gc->cmd.limit - w < room)
        w = _glUQUpdateFlushPoll(gc, w);
    if constexpr (F::tex != 0) {
        uint32_t t[4] = {kZeroBits, kZeroBits, kZeroBits, kOneBits};
        std::memcpy(t, s.t + i * s.ts, 4 * F::tex);
        storeWords(cur.texCoord[0], t, 4);
        *w++ = __glTexOpcodes[0] | (F::tex == 2 ? vtx::XY : vtx::XYZW);
        w = copyWords(w, t, F::tex);
    }
    if constexpr (F::color == ColorPart::C4UB) {
        const uint32_t word = packedColorOf(s.c + i * s.cs);
        storeWords(cur.color, &word, 1);
        cur.colorTag = kColorKindPacked;
        w = putWords(w, kColorWordHeader, word);
    } else if constexpr (F::color != ColorPart::Absent) {
        constexpr int n = F::color == ColorPart::C3F ? 3 : 4;
        uint32_t c[4];
        std::memcpy(c, s.c + i * s.cs, 4 * n);
        storeWords(cur.color, c, n);
        cur.colorTag = n == 3 ? kColorKindRgb : kColorKindRgba;
        *w++ = n == 3 ? kColor3Header : kColor4Header;
        w = copyWords(w, c, n);
    } else if (cur.colorTag & colorPending) {
        cur.colorTag &= ~colorPending;
        *w++ = kColor3Header;
        w = copyWords(w, cur.color, 3);
    }
    if constexpr (F::n3f) {
        uint32_t n[3];
        std::memcpy(n, s.n + i * s.ns, 12);
        storeWords(cur.normal, n, 3);
        *w++ = kNormalHeader;
        w = copyWords(w, n, 3);
    }
    // The vertex, only inside Begin/End, as the general path makes it.
    if ((a->formatEnableBits & 0x1001) && gc->beginEnd.beginMode >= 0) {
        *w++ = vertexHeader(vtx::XYZ);
        if constexpr (F::v3d) {
            double d[3];
            std::memcpy(d, s.v + i * s.vs, sizeof d);
            w = putWords(w, roundedBits(d[0]), roundedBits(d[1]), roundedBits(d[2]));
        } else {
            std::memcpy(w, s.v + i * s.vs, 12);
            w += 3;
        }
    }
    kxCommitWords(gc, w);
}

using ArrayElementProc = void (*)(GLContext*, VertexArrayState*, GLint);

template <size_t... K>
constexpr std::array<ArrayElementProc, kFormatCount> elementTable(std::index_sequence<K...>)
{
    return {arrayElementMember<K>...};
}

}  // namespace

const std::array<ArrayElementProc, kFormatCount> __glArrayElementTable =
    elementTable(std::make_index_sequence<kFormatCount>());

void rinv_ArrayElement(GLContext* gc, GLint i)
{
    sendPendingTexCoord(gc);
    sendPendingNormal(gc);
    VertexArrayState* a = &gc->vertexArray;
    const uint32_t key = formatKey(a);
    if ((key & kKeyGeneral) || gc->visual.colorIndexMode)
        _glArrayElement_General(gc, a, i);
    else
        __glArrayElementTable[key](gc, a, i);
}
