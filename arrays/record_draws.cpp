// Array draws of the feedback and select tables: no vertex reaches the
// adapter, so a draw becomes what the application could have written by
// hand - Begin, then per element the current attributes from the arrays
// and the vertex through the software geometry, then End - through the
// table that is active.  Display lists replay array draws in those modes
// through the _glnr_ helpers.
#include "proc_functions.h"

#include "arrays/convert_streams.h"
#include "arrays/record_draws.h"
#include "immediate/emit.h"
#include "immediate/neighbours.h"

namespace {

// A type other than byte or short gets 4, so the caller must already have refused anything but the
// three index types, as _glnr_DrawElements_General does.
uint32_t stepOfType(GLenum type) { return type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 4; }

uint32_t indexAt(const void* indices, uint32_t step, int32_t k)
{
    // The list is addressed in bytes: with step 2, k = 3 reads bytes 6 and 7. The wider reads go
    // through memcpy, so the list needs no particular alignment.
    const uint8_t* p = static_cast<const uint8_t*>(indices) + k * step;
    if (step == 1)
        return *p;
    if (step == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Reads `n` components of array `which`, element i, by role.
template <Role R>
void read(const VertexArrayState* a, int which, GLint i, uint32_t* out, int n)
{
    const ClientArray& c = a->clientArrays[which];
    // The converter gets neither a context nor an index scale, so this helper suits only roles
    // that need neither.
    streamPut<R>(c.type)(WalkConstants{nullptr, 0}, out, arrayElement(a, which, 0, i), n);
}

bool badMode(GLContext* gc, GLenum mode)
{
    if (mode <= kLastMode)
        return false;
    recordError(gc, GL_INVALID_ENUM);
    return true;
}

}  // namespace

// Copies element i into the current values and, inside Begin/End, sends its position through the
// software transform. The position comes last so that the vertex is processed with this element's
// attributes and not the previous one's. The values stay current afterwards, so a caller that must
// preserve them, such as out_DrawElementsQUVA, saves and restores them itself.
void _glnr_ArrayElement(GLContext* gc, VertexArrayState* a, GLint i)
{
    const uint32_t s = drawStreams(a);
    const ClientArray* c = a->clientArrays;
    CurrentState& cur = gc->current;
    if (s & field::EdgeFlag)
        cur.edgeFlag = *arrayElement(a, kEdgeFlagArray, 0, i);
    for (int unit = 0; unit < 2; ++unit) {
        if (!(s & (unit ? field::Tex1 : field::Tex0)))
            continue;
        const int which = unit ? kTexCoordArray1 : kTexCoordArray0;
        // Components the array lacks take these defaults: a two-component array yields (s, t, 0,
        // 1). Storing four words keeps leftovers of an earlier, larger coordinate out of the
        // current value.
        uint32_t t[4] = {kZeroBits, kZeroBits, kZeroBits, kOneBits};
        read<Role::Value>(a, which, i, t, c[which].size);
        storeWords(cur.texCoord[unit], t, 4);
    }
    if (s & field::Fog) {
        uint32_t f;
        read<Role::Value>(a, kFogCoordArray, i, &f, 1);
        storeWords(&cur.fogCoordinate, &f, 1);
    }
    if (s & field::Color) {
        if (gc->visual.rgbaMode) {
            const ClientArray& col = c[kColorArray];
            if (col.type == GL_UNSIGNED_BYTE) {
                uint32_t word;
                // A byte colour stays one packed word in the first slot of cur.color. The tag
                // tells readers such as kxPackedCurrentColor to take that slot as bits and not as
                // a float.
                read<Role::StreamColor>(a, kColorArray, i, &word, col.size);
                storeWords(cur.color, &word, 1);
                cur.colorTag = kColorKindPacked;
            } else {
                uint32_t rgba[4];
                read<Role::Normalized>(a, kColorArray, i, rgba, col.size);
                // With three components cur.color[3] keeps its old value; the kColorKindRgb tag is
                // what makes readers use an alpha of 1 instead.
                storeWords(cur.color, rgba, col.size);
                cur.colorTag = col.size == 3 ? kColorKindRgb : kColorKindRgba;
            }
        } else {
            uint32_t v;
            read<Role::Value>(a, kIndexArray, i, &v, 1);
            storeWords(&cur.index, &v, 1);
        }
        // Materials that track the colour must follow it before the position below is processed.
        if (gc->enable.lightEnables & kLightColorMaterial)
            _glChangeMaterialColor(gc);
    }
    if (s & field::Normal) {
        uint32_t n[3];
        read<Role::Normalized>(a, kNormalArray, i, n, 3);
        storeWords(cur.normal, n, 3);
    }
    if (s & field::Secondary) {
        // Alpha is 0xFF unless the array has a fourth component. It then replaces the top byte of
        // the packed word: alpha 0x80 over 0xFF112233 gives 0x80112233.
        uint32_t word, alpha = 0xFF;
        read<Role::Secondary>(a, kSecondaryColorArray, i, &word, 3);
        if (c[kSecondaryColorArray].size == 4)
            read<Role::SecondaryAlpha>(a, kSecondaryColorArray, i, &alpha, 4);
        cur.secondaryColor = (word & 0x00FFFFFF) | alpha << 24;
    }
    // Outside Begin/End beginMode is negative and the element only updates the current values.
    if ((s & field::Vertex) && gc->beginEnd.beginMode >= 0) {
        uint32_t v[4] = {kZeroBits, kZeroBits, kZeroBits, kOneBits};
        read<Role::Value>(a, kVertexArray, i, v, c[kVertexArray].size);
        float clip[4];
        Transform_XYZW(gc, clip, std::bit_cast<float>(v[0]), std::bit_cast<float>(v[1]), std::bit_cast<float>(v[2]),
                       std::bit_cast<float>(v[3]));
    }
}

// Both argument checks come before Begin, so a refused draw never leaves a primitive open. A count
// of 0 passes them and still issues Begin and End. The table pointer is read once, so the pair
// goes through the same table.
void _glnr_DrawArrays_General(GLContext* gc, VertexArrayState* a, GLenum mode, GLint first, GLsizei count)
{
    if (badMode(gc, mode))
        return;
    if (count < 0)
        return recordError(gc, GL_INVALID_VALUE);
    ProcTable* t = gc->tables.specialistProcs;
    t->Begin(mode);
    for (GLint i = first; i < first + count; ++i)
        _glnr_ArrayElement(gc, a, i);
    t->End();
}

void _glnr_DrawElements_General(GLContext* gc, VertexArrayState* a, GLenum mode, GLsizei count, GLenum type,
                                const GLvoid* indices)
{
    if (badMode(gc, mode))
        return;
    if (count < 0)
        return recordError(gc, GL_INVALID_VALUE);
    // This must precede stepOfType, which would treat an unknown type as four-byte indices and
    // read the list at the wrong width.
    if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT)
        return recordError(gc, GL_INVALID_ENUM);
    const uint32_t step = stepOfType(type);
    ProcTable* t = gc->tables.specialistProcs;
    t->Begin(mode);
    for (GLsizei k = 0; k < count; ++k)
        _glnr_ArrayElement(gc, a, GLint(indexAt(indices, step, k)));
    t->End();
}

namespace {

// The multi-draws of the record path: the out_ entries are refused inside
// Begin/End before anything else, primitives with no vertex are skipped
// and a bad mode skips its primitive.  The mode of primitive p lies
// modeStride bytes after that of p - 1.
template <class Draw>
void eachPrimitive(GLContext* gc, const GLenum* modes, GLint modeStride, const GLsizei* counts, GLsizei primcount,
                   bool refuseInside, Draw draw)
{
    if (refuseInside && insidePrimitive(gc))
        return recordError(gc, GL_INVALID_OPERATION);
    const uint8_t* m = reinterpret_cast<const uint8_t*>(modes);
    // The mode pointer advances in the loop header so that skipped primitives keep it in step. A
    // stride of 0 rereads one mode for the whole batch, which is how the EXT entries pass their
    // single mode.
    for (GLsizei p = 0; p < primcount; ++p, m += modeStride) {
        if (counts[p] <= 0)
            continue;
        GLenum mode;
        // The stride is in bytes and chosen by the caller, so a mode may lie at an unaligned
        // address.
        std::memcpy(&mode, m, sizeof mode);
        // The mode is checked inside the draw, so a bad one records its error and the loop goes on
        // with the next primitive.
        draw(mode, p);
    }
}

void multiDrawArrays(GLContext* gc, VertexArrayState* a, const GLenum* modes, const GLint* firsts,
                     const GLsizei* counts, GLsizei primcount, GLint modeStride, bool refuseInside)
{
    eachPrimitive(gc, modes, modeStride, counts, primcount, refuseInside, [&](GLenum mode, GLsizei p) {
        _glnr_DrawArrays_General(gc, a, mode, firsts[p], counts[p]);
    });
}

// The type is checked once for each primitive drawn, not up front: a batch whose counts are all 0
// records no error for a bad type.
void multiDrawElements(GLContext* gc, const GLenum* modes, const GLsizei* counts, GLenum type,
                       const void* const* indices, GLsizei primcount, GLint modeStride)
{
    eachPrimitive(gc, modes, modeStride, counts, primcount, true, [&](GLenum mode, GLsizei p) {
        _glnr_DrawElements_General(gc, &gc->vertexArray, mode, counts[p], type, indices[p]);
    });
}

}  // namespace

void _glnr_MultiDrawArrays_General(GLContext* gc, VertexArrayState* a, const GLenum* modes, const GLint* firsts,
                                   const GLsizei* counts, GLsizei primcount, GLint modeStride)
{
    // No Begin/End refusal here, unlike the out_ entries, and the arrays are the caller's, not
    // necessarily those of the context.
    multiDrawArrays(gc, a, modes, firsts, counts, primcount, modeStride, false);
}

// Needs no Begin/End check: outside a primitive the element just sets current values.
void inv_ArrayElement(GLContext* gc, GLint i) { _glnr_ArrayElement(gc, &gc->vertexArray, i); }

void out_DrawArrays(GLContext* gc, GLenum mode, GLint first, GLsizei count)
{
    if (insidePrimitive(gc))
        return recordError(gc, GL_INVALID_OPERATION);
    _glnr_DrawArrays_General(gc, &gc->vertexArray, mode, first, count);
}

void out_DrawElements(GLContext* gc, GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)
{
    if (insidePrimitive(gc))
        return recordError(gc, GL_INVALID_OPERATION);
    _glnr_DrawElements_General(gc, &gc->vertexArray, mode, count, type, indices);
}

void out_DrawRangeElements(GLContext* gc, GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                           const GLvoid* indices)
{
    // The range is used for this test only; indices outside it are not detected. The test comes
    // before the Begin/End check, so a call that fails both records GL_INVALID_VALUE.
    if (start > end)
        return recordError(gc, GL_INVALID_VALUE);
    out_DrawElements(gc, mode, count, type, indices);
}

void out_MultiDrawArraysEXT(GLContext* gc, GLenum mode, const GLint* firsts, const GLsizei* counts, GLsizei primcount)
{
    // One mode serves the batch: its address with stride 0 makes eachPrimitive read the same value
    // each time.
    multiDrawArrays(gc, &gc->vertexArray, &mode, firsts, counts, primcount, 0, true);
}

void out_MultiModeDrawArraysIBM(GLContext* gc, const GLenum* modes, const GLint* firsts, const GLsizei* counts,
                                GLsizei primcount, GLint modeStride)
{
    multiDrawArrays(gc, &gc->vertexArray, modes, firsts, counts, primcount, modeStride, true);
}

void out_MultiDrawElementsEXT(GLContext* gc, GLenum mode, const GLsizei* counts, GLenum type,
                              const void* const* indices, GLsizei primcount)
{
    multiDrawElements(gc, &mode, counts, type, indices, primcount, 0);
}

void out_MultiModeDrawElementsIBM(GLContext* gc, const GLenum* modes, const GLsizei* counts, GLenum type,
                                  const void* const* indices, GLsizei primcount, GLint modeStride)
{
    multiDrawElements(gc, modes, counts, type, indices, primcount, modeStride);
}
