// The array draw calls of the render tables: each checks its arguments in
// GL's order, brings up to date what the draw depends on (textures,
// matrices, the attributes its render variant defers, the stream format)
// and hands the draw to exactly one routine: a specialised emitter chosen
// by the format key, or a general walker.  The entries of one call differ
// only in their steps, so each is one instance of a step list.
#include "proc_functions.h"

#include "arrays/arrays.h"
#include "core/configuration.h"
#include "emitters/tables.h"
#include "immediate/emit.h"
#include "immediate/neighbours.h"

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

inline constexpr uint32_t kPreambleWords[4] = {kSyncBeginHeader, 0, kSyncEndHeader, 0x87};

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

// The preparation shared by every entry: textures, matrices, deferred
// attributes.
void prepare(GLContext* gc, uint32_t steps)
{
    if (steps & Textures) {
        const uint32_t now = textureGenerationNow(gc);
        if (now != ownTextureGeneration(gc)) {
            ownTextureGeneration(gc) = now;
            RenValidateTexture(gc);
        }
    }
    if (const uint32_t v = dirtyMatrixGroups(gc))
        _glValidateTransformState(gc, v);
    if (steps & TexCoord)
        sendPendingTexCoord(gc);
    if (steps & Normal)
        sendPendingNormal(gc);
}

// The unrolled tables serve polygon clipping unless the clip-volume hint
// asks for speed.
bool unrollChosen(const GLContext* gc)
{
    return gc->raster.clipVolumeClippingHint != GL_FASTEST && (gc->transform.polyclipFlags & 0x2);
}

// The block copy fits when the arrays already lie interleaved in stream
// order, each with the stream's vertex stride.
bool nativeFits(const VertexArrayState* a, uint32_t key, uint32_t count)
{
    if (count < 16 || (key & 0x1001) || ((key & 0x4006) != 0 && (key & 0x4006) != 0x4))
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
    if ((key & 0x4006) == 0x4 && !follows(kColorArray, 12))
        return false;
    if ((key & 0x8008) == 0x8 && !follows(kNormalArray, 12))
        return false;
    return true;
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
        if (count > 3 && settings.driverVariant == 0 && (settings.arrayOptions & 0x800)) {
            uint32_t* w = gc->cmd.writePointer;
            if (gc->cmd.limit - w < 2)
                w = _glUQUpdateFlushPoll(gc, w);
            kxCommitWords(gc, putWords(w, kPreambleWords[0], kPreambleWords[1], kPreambleWords[2], kPreambleWords[3]));
        }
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
    __glDrawArrayTable[nativeFits(a, key, uint32_t(count)) ? kFormatCount + key : key](gc, a, mode, first, count);
}

template <uint32_t Steps>
void drawElements(GLContext* gc, GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)
{
    if (refusedInside(gc) || badMode(gc, mode) || nothingToDraw(gc, count) || badIndexType(gc, type))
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
