// The combined vertex calls (GL_SUN_vertex), context slots, from one
// descriptor table: the store form decomposes a call into the single-
// attribute slots of the active table; the RGB render form sends the whole
// vertex as one VertexBank packet; the colour-index render form stores the
// attributes, lights the vertex and sends the lit index and the position.
#include "immediate/color.h"
#include "immediate/emit.h"
#include "immediate/immediate.h"
#include "immediate/lit_index.h"
#include "immediate/tex_coord.h"

#include <array>

enum class SunColor { None, Floats3, Floats4, Bytes4 };

// What one operation carries, in the order of its arguments.
struct SunShape {
    int tex;  // texture-coordinate components of unit 0: 0, 2 or 4
    SunColor color;
    bool normal;
    int pos;  // position components: 2, 3 or 4

    constexpr int colorWords() const
    {
        return color == SunColor::None ? 0 : color == SunColor::Floats3 ? 3 : 4;
    }
    constexpr int words() const { return tex + colorWords() + (normal ? 3 : 0) + pos; }
    constexpr int colorAt() const { return tex; }
    constexpr int normalAt() const { return tex + colorWords(); }
    constexpr int posAt() const { return normalAt() + (normal ? 3 : 0); }
};

namespace {

template <SunShape S>
using SunWords = std::array<uint32_t, S.words()>;

// The arguments as words: floats bit for bit, colour bytes as their value.
inline uint32_t argumentWord(const GLfloat& f) { return floatBits(f); }
inline uint32_t argumentWord(const GLubyte& b) { return b; }

template <SunShape S, class... A>
SunWords<S> valueWords(const A&... a)
{
    static_assert(sizeof...(A) == S.words());
    return {argumentWord(a)...};
}

// The same from the pointer form's arguments, one pointer per attribute.
template <SunShape S, class... P>
SunWords<S> pointerWords(const P*... p)
{
    SunWords<S> out{};
    const void* from[] = {p...};
    int k = 0, next = 0;
    auto floats = [&](int n) {
        const GLfloat* f = static_cast<const GLfloat*>(from[next++]);
        for (int i = 0; i < n; ++i)
            out[k++] = floatBits(f[i]);
    };
    if (S.tex)
        floats(S.tex);
    if (S.color == SunColor::Bytes4) {
        const GLubyte* b = static_cast<const GLubyte*>(from[next++]);
        for (int i = 0; i < 4; ++i)
            out[k++] = b[i];
    } else if (S.color != SunColor::None) {
        floats(S.colorWords());
    }
    if (S.normal)
        floats(3);
    floats(S.pos);
    return out;
}

// Through the table that was active at entry, even when one of the calls (a
// texture-coordinate trap) switches it.
template <SunShape S>
void sunStore(GLContext* gc, const SunWords<S>& w)
{
    ProcTable* t = gc->header.procs;
    auto floats = [&](int at) { return reinterpret_cast<const GLfloat*>(w.data() + at); };
    if constexpr (S.tex == 2)
        t->TexCoord2fv(floats(0));
    if constexpr (S.tex == 4)
        t->TexCoord4fv(floats(0));
    if constexpr (S.color == SunColor::Floats3)
        t->Color3fv(floats(S.colorAt()));
    if constexpr (S.color == SunColor::Floats4)
        t->Color4fv(floats(S.colorAt()));
    if constexpr (S.color == SunColor::Bytes4) {
        const GLubyte c[4] = {GLubyte(w[S.colorAt()]), GLubyte(w[S.colorAt() + 1]), GLubyte(w[S.colorAt() + 2]),
                              GLubyte(w[S.colorAt() + 3])};
        t->Color4ubv(c);
    }
    if constexpr (S.normal)
        t->Normal3fv(floats(S.normalAt()));
    if constexpr (S.pos == 2)
        t->Vertex2fv(floats(S.posAt()));
    if constexpr (S.pos == 3)
        t->Vertex3fv(floats(S.posAt()));
    if constexpr (S.pos == 4)
        t->Vertex4fv(floats(S.posAt()));
}

// The carried colour as the four floats to store (bytes times 1/255) and
// whether the alpha is sent: a Color3 sends it only to put GL's 1.0 back.
template <SunShape S>
bool carriedColor(const CurrentState& cur, const SunWords<S>& w, uint32_t (&rgba)[4])
{
    for (int i = 0; i < S.colorWords(); ++i)
        rgba[i] = S.color == SunColor::Bytes4 ? normalizedBits(GLubyte(w[S.colorAt() + i])) : w[S.colorAt() + i];
    if (S.color != SunColor::Floats3)
        return true;
    rgba[3] = kOneBits;
    return !alphaReadsOne(cur);
}

// The carried attributes into CurrentState; the position is not kept, and
// the pending flags of what the call carries stay as they are.
template <SunShape S>
void storeCarried(CurrentState& cur, const SunWords<S>& w, const uint32_t (&rgba)[4], bool alphaSent)
{
    if constexpr (S.color != SunColor::None) {
        storeWords(cur.color, rgba, alphaSent ? 4 : 3);
        cur.colorTag = alphaSent ? kColor4Tag : kColorKindRgb | colorChanged;
    }
    if constexpr (S.normal)
        storeWords(cur.normal, w.data() + S.normalAt(), 3);
    if constexpr (S.tex == 2) {
        const uint32_t st[2] = {w[0], w[1]};
        storeTexCoord(cur, 0, st);
    }
    if constexpr (S.tex == 4) {
        const uint32_t strq[4] = {w[0], w[1], w[2], w[3]};
        storeTexCoord(cur, 0, strq);
    }
}

// The attributes the call does not carry and the adapter has not received.
template <SunShape S>
void sendPendingNotCarried(GLContext* gc)
{
    if constexpr (!S.normal)
        sendPendingNormal(gc);
    if constexpr (S.tex == 0)
        sendPendingTexCoord(gc);
}

constexpr uint32_t positionMask(int n) { return n == 2 ? vtx::XY : n == 3 ? vtx::XYZ : vtx::XYZW; }

// One VertexBank packet after one room check; no limit test after it.
template <SunShape S>
void sunRender(GLContext* gc, const SunWords<S>& w)
{
    CurrentState& cur = gc->current;
    sendPendingNotCarried<S>(gc);
    uint32_t rgba[4] = {};
    bool alphaSent = S.color != SunColor::None && carriedColor<S>(cur, w, rgba);
    uint32_t mask = positionMask(S.pos) | (S.tex == 2 ? vtx::ST : S.tex == 4 ? vtx::STRQ : 0) |
                    (S.color != SunColor::None ? (alphaSent ? vtx::ARGB : vtx::RGB) : 0) |
                    (S.normal ? vtx::Normal : 0);
    uint32_t* p = kxReserveWords(gc, 1 + dataWords(mask));
    *p++ = vertexHeader(mask);
    p = copyWords(p, w.data() + S.posAt(), S.pos);
    p = copyWords(p, w.data(), S.tex);
    if (S.color != SunColor::None) {
        if (alphaSent)
            *p++ = rgba[3];
        p = copyWords(p, rgba, 3);
    }
    if (S.normal)
        p = copyWords(p, w.data() + S.normalAt(), 3);
    storeCarried<S>(cur, w, rgba, alphaSent);
    gc->cmd.writePointer = p;
}

// Room for both lit index packets, sent or not, and the position packet.
template <SunShape S>
void sunRenderColorIndex(GLContext* gc, const SunWords<S>& w)
{
    CurrentState& cur = gc->current;
    sendPendingNotCarried<S>(gc);
    uint32_t* p = kxReserveWords(gc, 4 + 1 + S.pos);
    if constexpr (S.normal)
        storeWords(cur.normal, w.data() + S.normalAt(), 3);
    p = putLitIndex(gc, p, w.data() + S.posAt(), S.pos);
    *p++ = vertexHeader(positionMask(S.pos));
    p = copyWords(p, w.data() + S.posAt(), S.pos);
    uint32_t rgba[4] = {};
    bool alphaSent = S.color != SunColor::None && carriedColor<S>(cur, w, rgba);
    storeCarried<S>(cur, w, rgba, alphaSent);
    gc->cmd.writePointer = p;
}

}  // namespace

#define KX_DEFINE_SUN(op, shape, vparams, vargs, pparams, pargs)                                             \
    void inv_##op##SUN KX_WITH_GC_PARAMS vparams { sunStore<SunShape shape>(gc, valueWords<SunShape shape> vargs); } \
    void inv_##op##vSUN KX_WITH_GC_PARAMS pparams                                                            \
    {                                                                                                        \
        sunStore<SunShape shape>(gc, pointerWords<SunShape shape> pargs);                                    \
    }                                                                                                        \
    void rin_##op##SUN KX_WITH_GC_PARAMS vparams { sunRender<SunShape shape>(gc, valueWords<SunShape shape> vargs); } \
    void rin_##op##vSUN KX_WITH_GC_PARAMS pparams                                                            \
    {                                                                                                        \
        sunRender<SunShape shape>(gc, pointerWords<SunShape shape> pargs);                                   \
    }                                                                                                        \
    void rin_##op##SUN_cmap KX_WITH_GC_PARAMS vparams                                                        \
    {                                                                                                        \
        sunRenderColorIndex<SunShape shape>(gc, valueWords<SunShape shape> vargs);                           \
    }                                                                                                        \
    void rin_##op##vSUN_cmap KX_WITH_GC_PARAMS pparams                                                       \
    {                                                                                                        \
        sunRenderColorIndex<SunShape shape>(gc, pointerWords<SunShape shape> pargs);                         \
    }
KX_SUN_OPS(KX_DEFINE_SUN)
