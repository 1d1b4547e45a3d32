// The queries of evaluator maps, client pointers and the texture colour
// table.
#include "proc_functions.h"

#include "state/get.h"
#include "state/state_common.h"
#include "state/texture_image.h"

#include <algorithm>
#include <type_traits>

namespace {

// Targets of each kind are consecutive enumerants, so subtracting the first gives a map index. The
// assertion ties both ranges to kEvalTargets, which keeps that index below kEvalTargets for either
// kind.
constexpr GLenum kMap1First = GL_MAP1_COLOR_4, kMap1Last = GL_MAP1_VERTEX_4;
constexpr GLenum kMap2First = GL_MAP2_COLOR_4, kMap2Last = GL_MAP2_VERTEX_4;
static_assert(kMap1Last - kMap1First + 1 == kEvalTargets && kMap2Last - kMap2First + 1 == kEvalTargets);

// A float answer in the caller's type: the integer form truncates.
template <class T>
T fromFloat(float v)
{
    // A stored 2.75 reaches an integer caller as 2, while float and double callers get the value
    // unrounded.
    if constexpr (std::is_integral_v<T>)
        return T(lowWordOfTruncation(double(v)));
    else
        return T(v);
}

// Answers a map query in the caller's type. The caller's array must have room for the whole
// answer: all coefficients, one or two orders, or two or four domain limits, depending on the
// query and on whether the map is one- or two-dimensional.
template <class T>
void getMap(GLContext* gc, GLenum target, GLenum query, T* v)
{
    if (refusedInsideBeginEnd(gc))
        return;
    const bool one = target >= kMap1First && target <= kMap1Last;
    const bool two = target >= kMap2First && target <= kMap2Last;
    if (!one && !two) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    const EvaluatorMaps& m = gc->evalMaps;
    // One of the two ranges matched, so if it is not the first kind it must be the second.
    const int i = int(target - (one ? kMap1First : kMap2First));
    switch (query) {
    case GL_COEFF: {
        // The product is taken in 64 bits so that multiplying the orders does not overflow an int.
        // A 4 by 4 map with k = 3 gives 48 values.
        const int64_t n = one ? int64_t(m.map1[i].order) * m.map1[i].k
                              : int64_t(m.map2[i].uorder) * m.map2[i].vorder * m.map2[i].k;
        // Without stored points, or with a count of zero, v is left untouched and no error is
        // recorded.
        const float* points = one ? m.map1Points[i] : m.map2Points[i];
        if (n > 0 && points)
            std::transform(points, points + n, v, fromFloat<T>);
        return;
    }
    case GL_ORDER:
        if (one) {
            v[0] = T(m.map1[i].order);
        } else {
            v[0] = T(m.map2[i].uorder);
            v[1] = T(m.map2[i].vorder);
        }
        return;
    case GL_DOMAIN: {
        // Both arrays are filled whichever kind was asked for; that works because i is a valid
        // index for both kinds. The flag then picks the one to copy, u limits before v limits.
        const float one1[2] = {m.map1[i].u1, m.map1[i].u2};
        const float two2[4] = {m.map2[i].u1, m.map2[i].u2, m.map2[i].v1, m.map2[i].v2};
        if (one)
            std::transform(one1, one1 + 2, v, fromFloat<T>);
        else
            std::transform(two2, two2 + 4, v, fromFloat<T>);
        return;
    }
    default: recordError(gc, GL_INVALID_ENUM); return;
    }
}

// The client array a pointer name reads; the texture coordinates of the
// client's active unit.
int arrayOfPointerName(const GLContext* gc, GLenum pname)
{
    // This follows the client's active unit, which is kept apart from the activeTexture that the
    // colour-table queries use.
    const int texture = kTexCoordArray0 + gc->vertexArray.clientActiveTexture;
    switch (pname) {
    case GL_VERTEX_ARRAY_POINTER:
    case GL_VERTEX_ARRAY_LIST_IBM: return kVertexArray;
    case GL_NORMAL_ARRAY_POINTER:
    case GL_NORMAL_ARRAY_LIST_IBM: return kNormalArray;
    case GL_COLOR_ARRAY_POINTER:
    case GL_COLOR_ARRAY_LIST_IBM: return kColorArray;
    case GL_INDEX_ARRAY_POINTER:
    case GL_INDEX_ARRAY_LIST_IBM: return kIndexArray;
    case GL_TEXTURE_COORD_ARRAY_POINTER:
    case GL_TEXTURE_COORD_ARRAY_LIST_IBM: return texture;
    case GL_EDGE_FLAG_ARRAY_POINTER:
    case GL_EDGE_FLAG_ARRAY_LIST_IBM: return kEdgeFlagArray;
    case GL_FOG_COORDINATE_ARRAY_POINTER_EXT:
    case GL_FOG_COORDINATE_ARRAY_LIST_IBM: return kFogCoordArray;
    case GL_SECONDARY_COLOR_ARRAY_POINTER_EXT:
    case GL_SECONDARY_COLOR_ARRAY_LIST_IBM: return kSecondaryColorArray;
    // -1 cannot be an array index, so the caller takes it as an unknown name and records the
    // error.
    default: return -1;
    }
}

constexpr GLenum kVisibilityBufferPointer = 103112;

// The colour-table record a parameter query reads: the active unit's
// table or proxy table.
const ColorTableRecord* colorTableOf(GLContext* gc, GLenum target)
{
    // Table and proxy are both kept per texture unit, so the same query can answer differently
    // after the active unit changes.
    const int unit = gc->texture.activeTexture;
    switch (target) {
    case GL_TEXTURE_COLOR_TABLE_SGI: return &gc->texture.textureColorTables[unit];
    case GL_PROXY_TEXTURE_COLOR_TABLE_SGI: return &gc->texture.proxyTextureColorTables[unit];
    default: return nullptr;
    }
}

// Component bits by class: red, green, blue, alpha, luminance, intensity.
constexpr uint8_t kClassSizes[10][6] = {
    {0, 0, 0, 8, 0, 0}, {0, 0, 0, 0, 8, 0}, {}, {0, 0, 0, 8, 8, 0}, {0, 0, 0, 0, 0, 8},
    {},                 {8, 8, 8, 0, 0, 0}, {}, {8, 8, 8, 8, 0, 0}, {},
};

// Answers a colour-table parameter for the float and integer entry points. Scale and bias write
// four values, the other names one, and a refused query leaves params untouched.
template <class T>
void getColorTableParameter(GLContext* gc, GLenum target, GLenum pname, T* params)
{
    if (refusedInsideBeginEnd(gc))
        return;
    const ColorTableRecord* r = colorTableOf(gc, target);
    if (!r) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    const PixelState& p = gc->pixel;
    switch (pname) {
    case GL_COLOR_TABLE_SCALE_SGI:
    case GL_COLOR_TABLE_BIAS_SGI:
        // Scale and bias belong to the real table; asking the proxy for them is an error, though
        // it does answer format, width and component sizes.
        if (target != GL_TEXTURE_COLOR_TABLE_SGI) {
            recordError(gc, GL_INVALID_ENUM);
            return;
        }
        // These come from the pixel state, which holds one set for the context, not from the
        // record of the active unit.
        std::transform(pname == GL_COLOR_TABLE_SCALE_SGI ? p.colorTableScale : p.colorTableBias,
                       (pname == GL_COLOR_TABLE_SCALE_SGI ? p.colorTableScale : p.colorTableBias) + 4, params,
                       fromFloat<T>);
        return;
    case GL_COLOR_TABLE_FORMAT_SGI: params[0] = T(r->internalFormat); return;
    case GL_COLOR_TABLE_WIDTH_SGI: params[0] = T(r->width); return;
    default:
        // The size names run red, green, blue, alpha, luminance, intensity without gaps, so the
        // offset from the red name is the column in kClassSizes.
        if (pname >= GL_COLOR_TABLE_RED_SIZE_SGI && pname <= GL_COLOR_TABLE_INTENSITY_SIZE_SGI) {
            // Class 3 answers 8 for alpha and for luminance and 0 for the rest. A class of 10 or
            // more has no row and reads as 0 for each component.
            const uint32_t c = r->formatClass;
            params[0] = T(c < 10 ? kClassSizes[c][pname - GL_COLOR_TABLE_RED_SIZE_SGI] : 0);
            return;
        }
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
}

}  // namespace

void out_GetMapfv(GLContext* gc, GLenum target, GLenum query, GLfloat* v) { getMap(gc, target, query, v); }
void out_GetMapdv(GLContext* gc, GLenum target, GLenum query, GLdouble* v) { getMap(gc, target, query, v); }
void out_GetMapiv(GLContext* gc, GLenum target, GLenum query, GLint* v) { getMap(gc, target, query, v); }

void rout_GetPointerv(GLContext* gc, GLenum pname, GLvoid** params)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // The three buffer pointers are answered first, as arrayOfPointerName does not know their
    // names and would report them as errors.
    switch (pname) {
    case GL_FEEDBACK_BUFFER_POINTER: *params = gc->feedback.feedbackBuffer; return;
    case GL_SELECTION_BUFFER_POINTER: *params = gc->select.selectBuffer; return;
    case kVisibilityBufferPointer: *params = gc->visibility.visibilityBuffer; return;
    default: break;
    }
    const int array = arrayOfPointerName(gc, pname);
    if (array < 0) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    // When the array has a pointer list, a plain pointer name answers the first entry of that
    // list; otherwise it answers the stored pointer. Unknown names are already gone, so the range
    // test below merely tells list names from plain ones.
    const ClientArray& a = gc->vertexArray.clientArrays[array];
    // The list names answer the address the base pointer is read through.
    if (pname >= GL_VERTEX_ARRAY_LIST_IBM && pname <= GL_SECONDARY_COLOR_ARRAY_LIST_IBM)
        *params = const_cast<const void**>(a.pointerList);
    else
        *params = const_cast<void*>(a.pointerList ? *a.pointerList : a.pointer);
}

// The checks in order, a later failure replacing the code of an earlier
// one; then the back end packs the active unit's table.
void rout_GetColorTable(GLContext* gc, GLenum target, GLenum format, GLenum type, GLvoid* table)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // The proxy target is refused here, unlike in the parameter queries, so past the checks the
    // target can be just the texture table.
    GLenum code = target == GL_TEXTURE_COLOR_TABLE_SGI ? 0 : GLenum(GL_INVALID_ENUM);
    if (const GLenum t = readBackTypeError(format, type))
        code = t;
    // Being last, the format check wins: a call with both a bad target and a bad format reports
    // the format's code, and one error is recorded, not two.
    if (const GLenum f = readBackFormatError(format))
        code = f;
    if (code) {
        recordError(gc, code);
        return;
    }
    RenGetColorTable(gc, target, format, type, table);
}

void rout_GetColorTableParameterfv(GLContext* gc, GLenum target, GLenum pname, GLfloat* params)
{
    getColorTableParameter(gc, target, pname, params);
}

// Scale and bias are truncated on this path, so a scale of 1.5 reads back as 1.
void rout_GetColorTableParameteriv(GLContext* gc, GLenum target, GLenum pname, GLint* params)
{
    getColorTableParameter(gc, target, pname, params);
}
