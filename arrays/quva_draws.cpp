// DrawElementsQUVA: positions, normals and texture coordinates picked by
// three separate index lists from tightly packed three-float elements.
// The vertices are gathered into one interleaved block, which is then
// drawn as a DrawArrays of the matching common format: through the emitter
// tables in render mode, through the software vertex path in feedback and
// select mode.  So the stream format word always describes the words that
// follow it, and a long draw splits like any other.
#include "proc_functions.h"

#include "arrays/arrays.h"
#include "arrays/record_draws.h"
#include "core/configuration.h"
#include "emitters/tables.h"
#include "immediate/emit.h"

#include <cstdlib>
#include <cstring>

namespace {

struct QuvaLists {
    const GLuint* vertex;
    const GLuint* normal;
    const GLuint* texCoord;  // the fourth list of the call; its third is never read
};

// One gathered vertex: x, y, z; s, t when texture coordinates are sent (0, 0
// from no array in the padded layout); nx, ny, nz when normals are.
struct QuvaLayout {
    bool tex, texArray, normal;
    uint32_t dwords() const { return 3 + (tex ? 2 : 0) + (normal ? 3 : 0); }
};

// The first error of a call's arguments, in order, or GL_NO_ERROR; a
// count of 0 is no error and draws nothing.
GLenum argumentError(const GLContext* gc, GLenum mode, GLint count, const QuvaLists& l)
{
    const uint32_t enables = gc->vertexArray.clientArrayEnables;
    return mode > kLastMode     ? GLenum(GL_INVALID_ENUM)
           : count == 0         ? GLenum(GL_NO_ERROR)
           : count < 0 || !l.vertex || !(enables & 0x1) || ((enables & 0x10) && !l.normal)
                   || ((enables & 0x80) && !l.texCoord)
               ? GLenum(GL_INVALID_VALUE)
               : GLenum(GL_NO_ERROR);
}

GLenum quvaError(const GLContext* gc, GLenum mode, GLint count, const QuvaLists& l)
{
    return insidePrimitive(gc) ? GLenum(GL_INVALID_OPERATION) : argumentError(gc, mode, count, l);
}

bool quvaDrawable(GLContext* gc, GLenum mode, GLint count, const QuvaLists& l)
{
    if (const GLenum e = quvaError(gc, mode, count, l)) {
        recordError(gc, e);
        return false;
    }
    return count > 0;
}

QuvaLayout layoutOf(const GLContext* gc, bool padded)
{
    const uint32_t enables = gc->vertexArray.clientArrayEnables;
    const bool texArray = enables & 0x80;
    return {texArray || padded, texArray, (enables & 0x10) != 0};
}

// The calling thread's block, grown as needed; null (GL_OUT_OF_MEMORY
// recorded) when count vertices do not fit in memory.
uint32_t* gather(GLContext* gc, GLint count, const QuvaLists& l, const QuvaLayout& layout)
{
    static thread_local uint32_t* block = nullptr;
    static thread_local size_t capacity = 0;
    const uint32_t h = layout.dwords();
    if (size_t(count) > SIZE_MAX / 4 / h) {
        recordError(gc, GL_OUT_OF_MEMORY);
        return nullptr;
    }
    const size_t words = size_t(count) * h;
    if (words > capacity) {
        void* grown = std::realloc(block, words * 4);
        if (!grown) {
            recordError(gc, GL_OUT_OF_MEMORY);
            return nullptr;
        }
        block = static_cast<uint32_t*>(grown);
        capacity = words;
    }
    const ClientArray* c = gc->vertexArray.clientArrays;
    const uint8_t* v = static_cast<const uint8_t*>(c[kVertexArray].pointer);
    const uint8_t* n = static_cast<const uint8_t*>(c[kNormalArray].pointer);
    const uint8_t* t = static_cast<const uint8_t*>(c[kTexCoordArray0].pointer);
    uint32_t* o = block;
    for (GLint k = 0; k < count; ++k) {
        std::memcpy(o, v + size_t(12) * l.vertex[k], 12);
        o += 3;
        if (layout.texArray)
            std::memcpy(o, t + size_t(12) * l.texCoord[k], 8);
        else if (layout.tex)
            o[0] = o[1] = 0;
        o += layout.tex ? 2 : 0;
        if (layout.normal) {
            std::memcpy(o, n + size_t(12) * l.normal[k], 12);
            o += 3;
        }
    }
    return block;
}

// Runs draw(arrays) with the block as the context's only arrays, then puts
// the application's arrays back.
template <class Draw>
void withBlockArrays(GLContext* gc, const uint32_t* block, const QuvaLayout& layout, Draw draw)
{
    const VertexArrayState saved = gc->vertexArray;
    _glInitVertexArrayState(gc);
    const GLsizei stride = GLsizei(4 * layout.dwords());
    rinv_VertexPointer(gc, 3, GL_FLOAT, stride, block);
    rinv_EnableClientState(gc, GL_VERTEX_ARRAY);
    if (layout.tex) {
        rinv_TexCoordPointer(gc, 2, GL_FLOAT, stride, block + 3);
        rinv_EnableClientState(gc, GL_TEXTURE_COORD_ARRAY);
    }
    if (layout.normal) {
        rinv_NormalPointer(gc, GL_FLOAT, stride, block + (layout.tex ? 5 : 3));
        rinv_EnableClientState(gc, GL_NORMAL_ARRAY);
    }
    draw(&gc->vertexArray);
    gc->vertexArray = saved;
}

}  // namespace

void rout_DrawElementsQUVA(GLContext* gc, GLenum mode, GLint count, const GLuint* vertexIndices,
                           const GLuint* normalIndices, const GLuint*, const GLuint* texCoordIndices)
{
    const QuvaLists lists{vertexIndices, normalIndices, texCoordIndices};
    if (!quvaDrawable(gc, mode, count, lists))
        return;
    // With four lights or more the adapter takes vertices with texture
    // words even when none are sent.
    const bool padded = GlobalConfiguration.settings.driverVariant == 0 && gc->light.enabledLightCount >= 4;
    kxPrepareArrayDraw(gc, true, false, false);
    const QuvaLayout layout = layoutOf(gc, padded);
    const uint32_t* block = gather(gc, count, lists, layout);
    if (!block)
        return;
    if (padded && count > 64)
        kxPutStreamPreamble(gc, 4);
    withBlockArrays(gc, block, layout, [&](VertexArrayState* a) {
        updateStream(gc, a, drawStreams(a));
        const uint32_t key = formatKey(a);
        if ((key & kKeyGeneral) || gc->visual.colorIndexMode)
            return _glDrawArray_General(gc, a, mode, 0, count);
        const bool native = kxBlockCopyFits(gc, a, key, uint32_t(count), false);
        __glDrawArrayTable[native ? kFormatCount + key : key](gc, a, mode, 0, count);
    });
}

// Feedback and select: Begin, the gathered vertices with their normals and
// texture coordinates, End; the current normal and texture coordinates
// are left as they were.
void out_DrawElementsQUVA(GLContext* gc, GLenum mode, GLint count, const GLuint* vertexIndices,
                          const GLuint* normalIndices, const GLuint*, const GLuint* texCoordIndices)
{
    const QuvaLists lists{vertexIndices, normalIndices, texCoordIndices};
    if (!quvaDrawable(gc, mode, count, lists))
        return;
    const QuvaLayout layout = layoutOf(gc, false);
    const uint32_t* block = gather(gc, count, lists, layout);
    if (!block)
        return;
    CurrentState& cur = gc->current;
    float normal[3], texCoord[4];
    std::memcpy(normal, cur.normal, sizeof normal);
    std::memcpy(texCoord, cur.texCoord[0], sizeof texCoord);
    withBlockArrays(gc, block, layout,
                    [&](VertexArrayState* a) { _glnr_DrawArrays_General(gc, a, mode, 0, count); });
    std::memcpy(cur.normal, normal, sizeof normal);
    std::memcpy(cur.texCoord[0], texCoord, sizeof texCoord);
}

GLenum kxQuvaArgumentError(const GLContext* gc, GLenum mode, GLint count, const GLuint* vertexIndices,
                           const GLuint* normalIndices, const GLuint* texCoordIndices)
{
    return argumentError(gc, mode, count, {vertexIndices, normalIndices, texCoordIndices});
}

bool kxWithQuvaArrays(GLContext* gc, GLint count, const GLuint* vertexIndices, const GLuint* normalIndices,
                      const GLuint* texCoordIndices, const std::function<void()>& draw)
{
    const QuvaLists lists{vertexIndices, normalIndices, texCoordIndices};
    const QuvaLayout layout = layoutOf(gc, false);
    const uint32_t* block = gather(gc, count, lists, layout);
    if (!block)
        return false;
    withBlockArrays(gc, block, layout, [&](VertexArrayState*) { draw(); });
    return true;
}
