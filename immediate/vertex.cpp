// The vertex emitters: glVertex2-4 in s, i, f, d and their pointer forms,
// in the seven forms of the render tables, and their thread-safe twins.
// One call writes one VertexBank packet: the position, what the active
// variant carries in every vertex (unit 0's s, t, r; the normal), and a
// pending colour; the colour-index forms put the lit index packets in front
// and the clipping forms the polygon-clip marker.
#include "immediate/context_policy.h"
#include "immediate/emit.h"
#include "immediate/immediate.h"
#include "immediate/lit_index.h"

namespace {

enum class VertexForm { v, vn, vt, vnt, v_SWW_TP_POLYCLIP, v_cmap, v_cmap_SWW_TP_POLYCLIP };

struct FormTraits {
    bool normal;      // the current normal in every vertex (variants 1 and 3)
    bool texture;     // unit 0's s, t, r in every vertex (variants 2 and 3)
    bool polyclip;    // the marker in front while needsPolyclipMarker is set (variant 5)
    bool colorIndex;  // lit index packets with lighting on
};

constexpr FormTraits traitsOf(VertexForm f)
{
    switch (f) {
    case VertexForm::v: return {false, false, false, false};
    case VertexForm::vn: return {true, false, false, false};
    case VertexForm::vt: return {false, true, false, false};
    case VertexForm::vnt: return {true, true, false, false};
    case VertexForm::v_SWW_TP_POLYCLIP: return {false, false, true, false};
    case VertexForm::v_cmap: return {false, false, false, true};
    case VertexForm::v_cmap_SWW_TP_POLYCLIP: return {false, false, true, true};
    }
    return {};
}

constexpr uint32_t positionMask(int n) { return n == 2 ? vtx::XY : n == 3 ? vtx::XYZ : vtx::XYZW; }

// The largest group one call writes before the limit test: two lit index
// packets, the marker and a four-component vertex; or a textured vertex with
// normal and colour.
static_assert(2 + 2 + 2 + 1 + 4 <= kMaxTestAfterWords);
static_assert(1 + dataWords(vtx::XYZW | vtx::STR | vtx::RGB | vtx::Normal) <= kMaxTestAfterWords);

// A colour-index vertex never carries a colour: its VertexBank colour
// registers are the ColorBank's, whose register 0 holds the current index,
// so a pending colour waits for the next Index call, which sends it to the
// ColorBank and the index after it.
template <class Ctx, VertexForm F, int N>
[[gnu::always_inline]] inline void emitVertex(const uint32_t (&pos)[N])
{
    constexpr FormTraits k = traitsOf(F);
    constexpr uint32_t mask = positionMask(N) | (k.texture ? vtx::STR : 0) | (k.normal ? vtx::Normal : 0);
    GLContext* gc = Ctx::get();
    CurrentState& cur = gc->current;
    uint32_t* w = gc->cmd.writePointer;
    if constexpr (k.colorIndex)
        w = putLitIndex(gc, w, pos, N);
    if constexpr (k.polyclip)
        if (gc->tail.needsPolyclipMarker)
            w = putWords(w, kPolyclipMarkerHeader, 0u);
    bool pending = false;
    if constexpr (!k.colorIndex) {
        uint32_t tag = cur.colorTag;
        pending = tag & colorPending;
        if (pending)
            cur.colorTag = tag & ~colorPending;
    }
    *w++ = pending ? vertexHeader(mask | vtx::RGB) : vertexHeader(mask);
    w = copyWords(w, pos, N);
    if constexpr (k.texture)
        w = copyWords(w, cur.texCoord[0], 3);
    if (pending)
        w = copyWords(w, cur.color, 3);
    if constexpr (k.normal)
        w = copyWords(w, cur.normal, 3);
    kxCommitWords(gc, w);
}

}  // namespace

#define KX_DEFINE_VERTEX(N, t, T, form, Ctx, suffix)                                                         \
    void _rin_Vertex##N##t##_##form##suffix KX_VALUES_##N(T)                                                 \
    {                                                                                                        \
        const uint32_t c[N] = KX_CONVERT_VALUES_##N(valueBits);                                              \
        emitVertex<Ctx, VertexForm::form, N>(c);                                                             \
    }                                                                                                        \
    void _rin_Vertex##N##t##v_##form##suffix(const T* v)                                                     \
    {                                                                                                        \
        const uint32_t c[N] = KX_CONVERT_POINTER_##N(valueBits);                                             \
        emitVertex<Ctx, VertexForm::form, N>(c);                                                             \
    }
#define KX_DEFINE_VERTEX_FORM(form, ...)                                                                     \
    KX_VERTEX_CALLS(KX_DEFINE_VERTEX, form, FastContext, )                                                   \
    KX_VERTEX_CALLS(KX_DEFINE_VERTEX, form, ThreadContext, _TS)
KX_VERTEX_FORMS(KX_DEFINE_VERTEX_FORM)
