// The initial current attributes and the edge-flag setters.
#include "immediate/context_policy.h"
#include "immediate/emit.h"
#include "immediate/immediate.h"

void kxSendPendingAttributes(GLContext* gc)
{
    sendPendingNormal(gc);
    sendPendingTexCoord(gc);
}

void _glInitCurrentState(GLContext* gc)
{
    CurrentState& cur = gc->current;
    cur.colorTag = kColor4Tag;
    for (float& c : cur.color)
        c = 1.0f;
    cur.normal[0] = cur.normal[1] = 0.0f;
    cur.normal[2] = 1.0f;
    for (auto& unit : cur.texCoord) {
        unit[0] = unit[1] = unit[2] = 0.0f;
        unit[3] = 1.0f;
    }
    cur.secondaryColor = 0;  // black, alpha 0: the extension's initial value
    cur.index = 1.0f;
    cur.edgeFlag = 1;
}

namespace {

// The store form only records the flag; the render form sends it at once,
// asking for room first so that writePointer stays below limit after it.
template <class Ctx, bool Render>
[[gnu::always_inline]] inline void setEdgeFlag(GLboolean flag)
{
    GLContext* gc = Ctx::get();
    gc->current.edgeFlag = flag;
    if constexpr (Render) {
        uint32_t* w = kxReserveWords(gc, 2);
        gc->cmd.writePointer = putWords(w, kEdgeFlagHeader, flag ? 1u : 0u);
    }
}

}  // namespace

#define KX_DEFINE_EDGE_FLAG(prefix, Render, Ctx, suffix)                                                     \
    void prefix##EdgeFlag##suffix(GLboolean flag) { setEdgeFlag<Ctx, Render>(flag); }                        \
    void prefix##EdgeFlagv##suffix(const GLboolean* flag) { setEdgeFlag<Ctx, Render>(*flag); }
KX_DEFINE_EDGE_FLAG(_inv_, false, FastContext, )
KX_DEFINE_EDGE_FLAG(_inv_, false, ThreadContext, _TS)
KX_DEFINE_EDGE_FLAG(_rinv_, true, FastContext, )
KX_DEFINE_EDGE_FLAG(_rinv_, true, ThreadContext, _TS)
