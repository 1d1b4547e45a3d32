// The array draw calls of the render tables: each checks its arguments in
// GL's order, brings up to date what the draw depends on (textures,
// matrices, the attributes its render variant defers, the stream format)
// and hands the draw to exactly one routine: a specialised emitter chosen
// by the format key, or a general walker.  The entries of one call differ
// only in their steps, so each is one instance of a step list.
#include "proc_functions.h"

#include "arrays/arrays.h"
#include "arrays/record_draws.h"
#include "core/configuration.h"
#include "emitters/tables.h"
#include "immediate/emit.h"
#include "immediate/neighbours.h"

void kxPrepareArrayDraw(GLContext* gc, bool textures, bool texCoord, bool normal)
{
    // The draw's last vertex stays in the adapter's attribute registers.
    gc->tail.arrayDrawnAttributes = kArrayDrawnAll;
    if (textures) {
        const uint32_t now = textureGenerationNow(gc);
        if (now != ownTextureGeneration(gc)) {
            ownTextureGeneration(gc) = now;
            RenValidateTexture(gc);
        }
    }
    if (const uint32_t v = dirtyMatrixGroups(gc))
        _glValidateTransformState(gc, v);
    if (texCoord)
        sendPendingTexCoord(gc);
    if (normal)
        sendPendingNormal(gc);
}

void kxPutStreamPreamble(GLContext* gc, int32_t room)
{
    uint32_t* w = gc->cmd.writePointer;
    if (gc->cmd.limit - w < room)
        w = _glUQUpdateFlushPoll(gc, w);
    kxCommitWords(gc, putWords(w, kSyncBeginHeader, 0u, kSyncEndHeader, 0x87u));
}

bool kxBlockCopyFits(const GLContext* gc, const VertexArrayState* a, uint32_t key, uint32_t count, bool packedColor)
{
    const uint32_t color = key & 0x4006;
    if (count < 16 || (gc->transform.polyclipFlags & 0x2) || (key & 0x1001)
        || (color != 0 && color != 0x4 && !(packedColor && color == 0x2)))
        return false;
    const ClientArray* c = a->clientArrays;
    const int32_t stride = 4 * a->vertexSizeDwords;
    if (c[kVertexArray].stride != stride)
        return false;
    const uint8_t* next = static_cast<const uint8_t*>(c[kVertexArray].pointer) + 12;
    auto follows = [&](int which, int bytes) {
        if (c[which].stride != stride || c[which].pointer != next)
            return false;
        next += bytes;
        return true;
    };
    if ((key & 0x30) && !follows(kTexCoordArray0, (key & 0x30) == 0x10 ? 8 : 16))
        return false;
    if (color != 0 && !follows(kColorArray, color == 0x2 ? 4 : 12))
        return false;
    if ((key & 0x8008) == 0x8 && !follows(kNormalArray, 12))
        return false;
    return true;
}

namespace {

// The steps an entry runs besides the argument checks.
enum Step : uint32_t {
    Textures = 0x1,    // validate textures when the generation moved
    TexCoord = 0x2,    // send unit 0's deferred texture coordinate
    Normal = 0x4,      // send the deferred normal
    PerVertex = 0x8,   // the driver setting that draws every DrawArrays vertex by vertex
    Preamble = 0x10,   // the stream preamble the driver settings ask for
    DropNormal = 0x20, // specialised DrawArrays emitters of variant 0 send no normals
    Unroll = 0x40,     // the unrolled tables under polygon clipping
    General = 0x80,    // always the general walker (colour-index visuals)
};

// DrawArrays entries: RGB, N_RGB, T_RGB, NT_RGB, RGB_SWW, CI.
constexpr uint32_t kArraysRgb = PerVertex | Preamble | DropNormal;
constexpr uint32_t kArraysNRgb = Normal | PerVertex | Preamble;
constexpr uint32_t kArraysTRgb = Textures | TexCoord | PerVertex | Preamble;
constexpr uint32_t kArraysNTRgb = Textures | TexCoord | Normal | PerVertex | Preamble;
constexpr uint32_t kArraysSww = Textures | TexCoord | Normal | Unroll;
constexpr uint32_t kArraysCi = Textures | TexCoord | Normal | General;
// DrawElements entries.
constexpr uint32_t kElementsRgb = 0;
constexpr uint32_t kElementsNRgb = Normal;
constexpr uint32_t kElementsTRgb = Textures | TexCoord;
constexpr uint32_t kElementsNTRgb = Textures | TexCoord | Normal;
constexpr uint32_t kElementsSww = Textures | TexCoord | Normal | Unroll;
constexpr uint32_t kElementsCi = Textures | TexCoord | Normal | General;

bool refusedInside(GLContext* gc)
{
    if (!insidePrimitive(gc))
        return false;
    recordError(gc, GL_INVALID_OPERATION);
    return true;
}

bool badMode(GLContext* gc, GLenum mode)
{
    if (mode <= kLastMode)
        return false;
    recordError(gc, GL_INVALID_ENUM);
    return true;
}

// count < 0 is an error, count 0 draws nothing.
bool nothingToDraw(GLContext* gc, GLsizei count)
{
    if (count < 0)
        recordError(gc, GL_INVALID_VALUE);
    return count <= 0;
}

bool badIndexType(GLContext* gc, GLenum type)
{
    if (type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT || type == GL_UNSIGNED_INT)
        return false;
    recordError(gc, GL_INVALID_ENUM);
    return true;
}

void prepare(GLContext* gc, uint32_t steps)
{
    kxPrepareArrayDraw(gc, steps & Textures, steps & TexCoord, steps & Normal);
}

// The unrolled tables serve polygon clipping unless the clip-volume hint
// asks for speed.
bool unrollChosen(const GLContext* gc)
{
    return gc->raster.clipVolumeClippingHint != GL_FASTEST && (gc->transform.polyclipFlags & 0x2);
}


template <uint32_t Steps>
void drawArrays(GLContext* gc, GLenum mode, GLint first, GLsizei count)
{
    if (refusedInside(gc) || badMode(gc, mode) || nothingToDraw(gc, count))
        return;
    prepare(gc, Steps);
    VertexArrayState* a = &gc->vertexArray;
    const DriverSettings& settings = GlobalConfiguration.settings;
    if constexpr ((Steps & PerVertex) != 0) {
        if (settings.arrayFlags & 0x1) {
            updateStream(gc, a, drawStreams(a));
            return doDrawArray_unroll(gc, a, int(mode), first, count, 0, 0);
        }
    }
    if constexpr ((Steps & Preamble) != 0) {
        if (count > 3 && settings.driverVariant == 0 && (settings.arrayOptions & 0x800))
            kxPutStreamPreamble(gc, 2);
    }
    uint32_t codes = drawStreams(a);
    uint32_t key = formatKey(a);
    if constexpr ((Steps & DropNormal) != 0) {
        key &= ~0x8008u;
        if ((key & kKeyGeneral) == 0 && uint32_t(count) <= kMaxStreamVertices)
            codes &= ~field::Normal;
    }
    updateStream(gc, a, codes);
    if (!(codes & field::Vertex))
        return;
    if ((Steps & General) || (key & kKeyGeneral))
        return _glDrawArray_General(gc, a, mode, first, count);
    if ((Steps & Unroll) && unrollChosen(gc))
        return __glDrawArrayTable_unroll[key](gc, a, mode, first, count);
    const bool native = kxBlockCopyFits(gc, a, key, uint32_t(count), false);
    __glDrawArrayTable[native ? kFormatCount + key : key](gc, a, mode, first, count);
}

template <uint32_t Steps>
void drawElements(GLContext* gc, GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)
{
    // An empty draw still has its index type checked.
    if (refusedInside(gc) || badMode(gc, mode) || (count < 0 && nothingToDraw(gc, count)) ||
        badIndexType(gc, type) || count == 0)
        return;
    prepare(gc, Steps);
    VertexArrayState* a = &gc->vertexArray;
    const uint32_t codes = drawStreams(a);
    updateStream(gc, a, codes);
    if (!(codes & field::Vertex))
        return;
    const uint32_t key = formatKey(a);
    if ((Steps & General) || (key & kKeyGeneral))
        return _glDrawElements_General(gc, a, mode, count, type, indices);
    if ((Steps & Unroll) && unrollChosen(gc))
        return __glDrawElementsTable_unroll[key](gc, a, mode, count, type, indices);
    __glDrawElementsTable[key](gc, a, mode, count, type, indices);
}

// The multi-draws test no mode or count of their own (the callees skip
// such primitives), keep normals in every variant and run every
// preparation step.
constexpr uint32_t kMultiRgb = Textures | TexCoord | Normal;
constexpr uint32_t kMultiSww = kMultiRgb | Unroll;
constexpr uint32_t kMultiCi = kMultiRgb | General;

// The multi-draw preparation: answers the format key, or kKeyGeneral
// when nothing is to be called (no vertex array).
template <uint32_t Steps>
bool prepareMulti(GLContext* gc, uint32_t& key)
{
    VertexArrayState* a = &gc->vertexArray;
    const uint32_t codes = drawStreams(a);
    updateStream(gc, a, codes);
    prepare(gc, Steps);
    key = (Steps & General) ? kKeyGeneral : formatKey(a);
    return codes & field::Vertex;
}

template <uint32_t Steps>
void multiDrawArrays(GLContext* gc, const GLenum* modes, const GLint* firsts, const GLsizei* counts,
                     GLsizei primcount, GLint modeStride)
{
    uint32_t key;
    if (refusedInside(gc) || !prepareMulti<Steps>(gc, key))
        return;
    VertexArrayState* a = &gc->vertexArray;
    if (key & kKeyGeneral)
        return _glMultiDrawArray_General(gc, a, modes, firsts, counts, primcount, modeStride);
    if ((Steps & Unroll) && unrollChosen(gc))
        return __glMultiDrawArrayTable_unroll[key](gc, a, modes, firsts, counts, primcount, modeStride);
    const bool native = primcount >= 1 && kxBlockCopyFits(gc, a, key, uint32_t(counts[0]), true);
    __glMultiDrawArrayTable[native ? kFormatCount + key : key](gc, a, modes, firsts, counts, primcount, modeStride);
}

template <uint32_t Steps>
void multiDrawElements(GLContext* gc, const GLenum* modes, const GLsizei* counts, GLenum type,
                       const GLvoid* const* indices, GLsizei primcount, GLint modeStride)
{
    uint32_t key;
    if (refusedInside(gc) || badIndexType(gc, type) || !prepareMulti<Steps>(gc, key))
        return;
    VertexArrayState* a = &gc->vertexArray;
    if (key & kKeyGeneral)
        return _glMultiDrawElements_General(gc, a, modes, counts, type, indices, primcount, modeStride);
    if ((Steps & Unroll) && unrollChosen(gc))
        return __glMultiDrawElementsTable_unroll[key](gc, a, modes, counts, type, indices, primcount, modeStride);
    __glMultiDrawElementsTable[key](gc, a, modes, counts, type, indices, primcount, modeStride);
}

bool badRange(GLContext* gc, GLuint start, GLuint end)
{
    if (start <= end)
        return false;
    recordError(gc, GL_INVALID_VALUE);
    return true;
}

}  // namespace

#define KX_DRAW_ENTRIES(X)                                                                                      \
    X(RGB, kArraysRgb, kElementsRgb)                                                                          \
    X(N_RGB, kArraysNRgb, kElementsNRgb)                                                                      \
    X(T_RGB, kArraysTRgb, kElementsTRgb)                                                                      \
    X(NT_RGB, kArraysNTRgb, kElementsNTRgb)                                                                   \
    X(RGB_SWW, kArraysSww, kElementsSww)                                                                      \
    X(CI, kArraysCi, kElementsCi)
#define KX_DEFINE_DRAW_ENTRIES(family, arraySteps, elementSteps)                                               \
    void rout_DrawArrays_##family(GLContext* gc, GLenum mode, GLint first, GLsizei count)                     \
    {                                                                                                          \
        drawArrays<arraySteps>(gc, mode, first, count);                                                        \
    }                                                                                                          \
    void rout_DrawElements_##family(GLContext* gc, GLenum mode, GLsizei count, GLenum type, const GLvoid* i)  \
    {                                                                                                          \
        drawElements<elementSteps>(gc, mode, count, type, i);                                                  \
    }
KX_DRAW_ENTRIES(KX_DEFINE_DRAW_ENTRIES)

// DrawRangeElements tests its range before everything else, then is the
// DrawElements of its family: variants 0 to 4 through the table the
// current calls go through.
void rout_DrawRangeElements_RGB(GLContext* gc, GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                                const GLvoid* indices)
{
    if (!badRange(gc, start, end))
        gc->tables.executeTable->DrawElements(gc, mode, count, type, indices);
}
void rout_DrawRangeElements_RGB_SWW(GLContext* gc, GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                                    const GLvoid* indices)
{
    if (!badRange(gc, start, end))
        rout_DrawElements_RGB_SWW(gc, mode, count, type, indices);
}
void rout_DrawRangeElements_CI(GLContext* gc, GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                               const GLvoid* indices)
{
    if (!badRange(gc, start, end))
        rout_DrawElements_CI(gc, mode, count, type, indices);
}

// The multi-draws of each family: the EXT forms draw every primitive in
// their one mode (mode stride 0), the IBM forms pass their mode list on.
#define KX_MULTI_ENTRIES(X) X(RGB, kMultiRgb) X(RGB_SWW, kMultiSww) X(CI, kMultiCi)
#define KX_DEFINE_MULTI_ENTRIES(family, steps)                                                                 \
    void rout_MultiDrawArraysEXT_##family(GLContext* gc, GLenum mode, const GLint* firsts, const GLsizei* counts, \
                                          GLsizei primcount)                                                   \
    {                                                                                                          \
        multiDrawArrays<steps>(gc, &mode, firsts, counts, primcount, 0);                                       \
    }                                                                                                          \
    void rout_MultiModeDrawArraysIBM_##family(GLContext* gc, const GLenum* modes, const GLint* firsts,         \
                                              const GLsizei* counts, GLsizei primcount, GLint modeStride)      \
    {                                                                                                          \
        multiDrawArrays<steps>(gc, modes, firsts, counts, primcount, modeStride);                              \
    }                                                                                                          \
    void rout_MultiDrawElementsEXT_##family(GLContext* gc, GLenum mode, const GLsizei* counts, GLenum type,    \
                                            const void* const* indices, GLsizei primcount)                     \
    {                                                                                                          \
        multiDrawElements<steps>(gc, &mode, counts, type, indices, primcount, 0);                              \
    }                                                                                                          \
    void rout_MultiModeDrawElementsIBM_##family(GLContext* gc, const GLenum* modes, const GLsizei* counts,     \
                                                GLenum type, const void* const* indices, GLsizei primcount,    \
                                                GLint modeStride)                                              \
    {                                                                                                          \
        multiDrawElements<steps>(gc, modes, counts, type, indices, primcount, modeStride);                     \
    }
KX_MULTI_ENTRIES(KX_DEFINE_MULTI_ENTRIES)

namespace {

// The interleaved formats RenderPrimsHP draws from separate pointers: the
// sizes of its texture, colour and vertex arrays (0: none) and whether it
// has normals.  Pointers and strides come in that order: texture, colour,
// normal, vertex.
struct PrimsFormat {
    uint8_t tex, color;
    GLenum colorType;
    bool normal;
    uint8_t vertex;
};
constexpr PrimsFormat kNoPrimsFormat = {};
constexpr PrimsFormat kPrimsFormats[] = {
    {0, 0, 0, false, 2},                 // GL_V2F
    {0, 0, 0, false, 3},                 // GL_V3F
    {0, 4, GL_UNSIGNED_BYTE, false, 2},  // GL_C4UB_V2F
    {0, 4, GL_UNSIGNED_BYTE, false, 3},  // GL_C4UB_V3F
    {0, 3, GL_FLOAT, false, 3},          // GL_C3F_V3F
    {0, 0, 0, true, 3},                  // GL_N3F_V3F
    {0, 4, GL_FLOAT, true, 3},           // GL_C4F_N3F_V3F
    {2, 0, 0, false, 3},                 // GL_T2F_V3F
    kNoPrimsFormat,                      // GL_T4F_V4F
    kNoPrimsFormat,                      // GL_T2F_C4UB_V3F
    kNoPrimsFormat,                      // GL_T2F_C3F_V3F
    {2, 0, 0, true, 3},                  // GL_T2F_N3F_V3F
    {2, 4, GL_FLOAT, true, 3},           // GL_T2F_C4F_N3F_V3F
    {4, 4, GL_FLOAT, true, 4},           // GL_T4F_C4F_N3F_V4F
};
static_assert(GL_T4F_C4F_N3F_V4F - GL_V2F + 1 == std::size(kPrimsFormats));

}  // namespace

// A batch of primitives from one interleaved format given as separate
// arrays: by start indices (primitive i draws list[i] .. list[i + 1] - 1)
// or by index runs (primitive i takes the next counts[i] indices of list).
// Every table holds this entry; in feedback and select mode the
// primitives go through the software vertex path, as the other array
// draws of those tables do, instead of reaching the adapter.
void rout_RenderPrimsHP(GLContext* gc, GLenum mode, GLubyte interleaved, GLubyte indexed, GLuint format,
                        const GLvoid* const* pointers, const GLint* strides, const GLint* counts, const GLint* list,
                        GLint n)
{
    if (refusedInside(gc) || badMode(gc, mode))
        return;
    if (n < 0)
        return recordError(gc, GL_INVALID_VALUE);
    if (n == 0)
        return;
    if (interleaved)
        return rinv_InterleavedArrays(gc, format, strides[0], pointers[0]);
    for (GLenum e : {GL_INDEX_ARRAY, GL_EDGE_FLAG_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY})
        rinv_DisableClientState(gc, e);
    rinv_EnableClientState(gc, GL_VERTEX_ARRAY);
    const PrimsFormat& f = format >= GL_V2F && format <= GL_T4F_C4F_N3F_V4F ? kPrimsFormats[format - GL_V2F]
                                                                             : kNoPrimsFormat;
    if (f.vertex == 0)
        return recordError(gc, GL_INVALID_ENUM);
    if (f.tex) {
        rinv_TexCoordPointer(gc, f.tex, GL_FLOAT, strides[0], pointers[0]);
        rinv_EnableClientState(gc, GL_TEXTURE_COORD_ARRAY);
    }
    if (f.color) {
        rinv_ColorPointer(gc, f.color, f.colorType, strides[1], pointers[1]);
        rinv_EnableClientState(gc, GL_COLOR_ARRAY);
    }
    if (f.normal) {
        rinv_NormalPointer(gc, GL_FLOAT, strides[2], pointers[2]);
        rinv_EnableClientState(gc, GL_NORMAL_ARRAY);
    }
    rinv_VertexPointer(gc, f.vertex, GL_FLOAT, strides[3], pointers[3]);
    VertexArrayState* a = &gc->vertexArray;
    const bool record = gc->header.renderMode == GL_FEEDBACK || gc->header.renderMode == GL_SELECT;
    if (!record) {
        kxPrepareArrayDraw(gc, f.tex, f.tex, !f.tex || f.normal);
        updateStream(gc, a, drawStreams(a));
    }
    const uint32_t key = formatKey(a);
    // A colour-index visual has no specialised member.
    const bool general = (key & kKeyGeneral) || gc->visual.colorIndexMode;
    if (indexed) {
        const DrawElementsProc draw = record    ? _glnr_DrawElements_General
                                      : general ? _glDrawElements_General
                                                : __glDrawElementsTable[key];
        const GLint* p = list;
        for (GLint i = 0; i < n; ++i) {
            if (counts[i] <= 0)
                continue;
            draw(gc, a, mode, counts[i], GL_UNSIGNED_INT, p);
            p += counts[i];
        }
        return;
    }
    // The block-copy test weighs the number of primitives, not vertices.
    const DrawArrayProc draw = record    ? _glnr_DrawArrays_General
                               : general ? _glDrawArray_General
                                         : __glDrawArrayTable[kxBlockCopyFits(gc, a, key, uint32_t(n), false)
                                                                  ? kFormatCount + key
                                                                  : key];
    for (GLint i = 0; i + 1 < n; ++i) {
        const int64_t count = int64_t(list[i + 1]) - list[i];
        if (count > 0 && count <= INT32_MAX)
            draw(gc, a, mode, list[i], GLsizei(count));
    }
}
