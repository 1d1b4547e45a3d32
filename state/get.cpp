/*
 * Answers the glGet family, glGetError and glGetString from the context. A typed entry point goes
 * through getv, which refuses calls between Begin and End, to _glDoGet; that finds the pname's row
 * by array index, collects the values into a GetValues buffer (from a context field, a constant or
 * a gather function) and hands them to the converter for the row's source kind and the caller's
 * type. The rows, the page index and the converter table are built at compile time, so a new pname
 * needs a row and a page that covers it. A query can change state: reading the occlusion result or
 * the error clears it.
 */
#include "proc_functions.h"
#include "state/get.h"

#include "state/enable.h"
#include "state/matrix.h"
#include "state/primitive_state.h"
#include "state/raster_ops.h"
#include "state/state_common.h"
#include "state/visibility.h"
#include "pixel/texture_object.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// A row gathers its values into this buffer, in the row's source kind.  A
// row whose kind or count depends on the state (the raster colour of a
// colour-index context, a current colour of no known kind) changes them.
struct GetValues {
    // Must stay the first member: _glDoGet passes the address of the whole struct to the
    // converters, which read it as a bare array. Sixteen elements hold a 4x4 matrix, the largest
    // count a row has.
    union {
        float f[16];
        int32_t i[16];
        uint8_t b[16];
    };
    // Names the union member that was filled: f for the Float, Normalized and FourNormalized
    // kinds, i for Int, b for Boolean. A gather function that writes another member has to change
    // this as well.
    GetSource source;
    // Number of elements to convert. At 0 the converters for Normalized rows write nothing and the
    // caller's array keeps its contents.
    int count;
};

using Gather = void (*)(GLContext* gc, GLenum pname, GetValues& v);

// Where a row's values live: a field of the context (its storage type and
// offset), a constant, or code.
enum class Store : uint8_t { Computed, Constant, F32, F64, I32, U16, U8 };

// One glGet pname. The store decides which of the last two members counts: where for fields and
// constants, gather for computed values.
struct GetRow {
    GLenum pname;
    // Elements, not bytes; gatherField steps through the context by this count times the storage
    // size, so a count too large would read the neighbouring fields.
    uint8_t count;
    GetSource source;
    Store store;
    // For a field this is the byte offset from the start of GLContext, which lets a row be a
    // compile-time constant that serves whichever context is asked.
    uint32_t where;  // field offset, or the constant
    // Null unless the store is Computed; _glDoGet calls it without a test.
    Gather gather;
};

// ---------------------------------------------------------------------------
// Computed values

void capabilityState(GLContext* gc, GLenum pname, GetValues& v) { v.b[0] = rout_IsEnabled(gc, pname); }

// The values are template arguments so that the function keeps the Gather signature and a row
// needs no room for a second constant.
template <int A, int B>
void twoInts(GLContext*, GLenum, GetValues& v)
{
    v.i[0] = A;
    v.i[1] = B;
}

// Writes both floats even for a row of count 1, such as the granularities; the count then keeps
// the second from reaching the caller.
template <float A, float B>
void twoFloats(GLContext*, GLenum, GetValues& v)
{
    v.f[0] = A;
    v.f[1] = B;
}

// The elements are truncated toward zero on the way to integers, so a stored 639.9 answers 639.
void viewportBox(GLContext* gc, GLenum, GetValues& v)
{
    for (int k = 0; k < 4; ++k)
        v.i[k] = lowWordOfTruncation(gc->transform.viewport[k]);
}

// Picks the matrix stack that a depth, matrix or transposed-matrix pname refers to. The texture
// pnames have no case of their own and take the default, so a row for a further stack must get a
// case here or it would silently answer for the active unit's texture stack.
const MatrixStack& stackOf(GLContext* gc, GLenum pname)
{
    TransformState& t = gc->transform;
    switch (pname) {
    case GL_MODELVIEW_STACK_DEPTH:
    case GL_MODELVIEW_MATRIX:
    case GL_TRANSPOSE_MODELVIEW_MATRIX_ARB: return t.modelviewStack;
    case GL_PROJECTION_STACK_DEPTH:
    case GL_PROJECTION_MATRIX:
    case GL_TRANSPOSE_PROJECTION_MATRIX_ARB: return t.projectionStack;
    case GL_COLOR_MATRIX_STACK_DEPTH: return t.colorStack;
    default: return t.textureStacks[gc->texture.activeTexture];
    }
}

// The stored depth counts from 0 while GL counts the bottom matrix too: a stack with nothing
// pushed holds 0 and answers 1.
void stackDepth(GLContext* gc, GLenum pname, GetValues& v) { v.i[0] = stackOf(gc, pname).depth + 1; }

// Copies a column-major matrix, where column c, row r is element 4c + r, either as it is or with
// rows and columns exchanged. The x translation (c = 3, r = 0) is read from m[12] and lands in
// element 12, or in element 3 when transposed.
template <bool Transpose>
void putMatrix(GetValues& v, const float* m)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            v.f[Transpose ? 4 * r + c : 4 * c + r] = m[4 * c + r];
}

// Reads the top of the stack, the current matrix. The transposed pnames share the stack choice
// with the plain ones and differ in the template argument alone.
template <bool Transpose>
void stackMatrix(GLContext* gc, GLenum pname, GetValues& v)
{
    putMatrix<Transpose>(v, matrixValues(*stackOf(gc, pname).top));
}

// Takes the matrix from colorMatrixValues instead of going through stackOf, whose cases include
// the colour stack's depth but not its matrix.
template <bool Transpose>
void colorMatrix(GLContext* gc, GLenum, GetValues& v)
{
    putMatrix<Transpose>(v, colorMatrixValues(gc));
}

// Both ends are narrowed to float because the buffer has no double member, so even glGetDoublev
// receives single precision.
void depthRange(GLContext* gc, GLenum, GetValues& v)
{
    v.f[0] = float(gc->transform.depthRange[0]);
    v.f[1] = float(gc->transform.depthRange[1]);
}

// The distance between two pointers counts the pushed entries, so an empty stack answers 0; no 1
// is added as stackDepth does for matrices.
void attribStackDepth(GLContext* gc, GLenum, GetValues& v)
{
    v.i[0] = int32_t(gc->attrib.attribStackTop - gc->attrib.attribStack);
}

// Same pointer distance as for the server attributes, on the separate client stack.
void clientAttribStackDepth(GLContext* gc, GLenum, GetValues& v)
{
    v.i[0] = int32_t(gc->attrib.clientAttribStackTop - gc->attrib.clientAttribStack);
}

// The unit is stored as an index from 0 and answered as an enumerant: index 1 gives
// GL_TEXTURE1_ARB. This is the server unit; clientActiveTexture answers for the one that selects
// client arrays.
void activeTexture(GLContext* gc, GLenum, GetValues& v) { v.i[0] = GL_TEXTURE0_ARB + gc->texture.activeTexture; }

// Client arrays: the texture-coordinate rows answer for the client unit.
void clientActiveTexture(GLContext* gc, GLenum, GetValues& v)
{
    v.i[0] = GL_TEXTURE0_ARB + gc->vertexArray.clientActiveTexture;
}

// Which array to read depends on the client unit at the time of the query, so these pnames can't
// be KX_ARRAY rows, whose offsets are fixed at compile time.
void clientTexCoordArray(GLContext* gc, GLenum pname, GetValues& v)
{
    // The arrays of the texture units lie one after another from kTexCoordArray0, so the client
    // unit is simply added to the index.
    const ClientArray& c = gc->vertexArray.clientArrays[kTexCoordArray0 + gc->vertexArray.clientActiveTexture];
    switch (pname) {
    case GL_TEXTURE_COORD_ARRAY_SIZE: v.i[0] = c.size; break;
    case GL_TEXTURE_COORD_ARRAY_TYPE: v.i[0] = int32_t(c.type); break;
    case GL_TEXTURE_COORD_ARRAY_STRIDE: v.i[0] = c.userStride; break;
    case GL_TEXTURE_COORD_ARRAY_COUNT_EXT: v.i[0] = c.count; break;
    default: v.i[0] = c.pointerListStride; break;  // the list stride
    }
}

// Raster operations: the GL values behind the adapter's codes.
template <int Shift>
void blendFactor(GLContext* gc, GLenum, GetValues& v)
{
    // Source and destination factors are four-bit codes packed in one word; the rows use shifts 0
    // and 4 for colour, 12 and 16 for alpha. A low byte of 0x25 gives destination code 5 and
    // source code 2.
    v.i[0] = int32_t(blendFactorOfCode((gc->raster.blendFunc >> Shift) & 0xF));
}

// Cuts Bits bits from the packed stencil word, starting at Shift. With 8 bits the mask is (1 << 8)
// - 1 = 0xFF; the rows take the compare mask from bits 16-23 and the reference from bits 24-31.
template <int Shift, int Bits>
void stencilField(GLContext* gc, GLenum, GetValues& v)
{
    v.i[0] = int32_t((gc->raster.stencilState >> Shift) & ((1u << Bits) - 1));
}

// The comparison functions are consecutive enumerants from GL_NEVER (0x0200), so the code in bits
// 12-15 is just added: code 3 answers 0x0203, GL_LEQUAL.
void stencilFunction(GLContext* gc, GLenum, GetValues& v)
{
    v.i[0] = GL_NEVER + int32_t((gc->raster.stencilState >> 12) & 0xF);
}

// The three operations are three-bit codes at shifts 0, 4 and 8 of the same word. Unlike the
// function they go through a lookup, because the GL values of the operations are not consecutive.
template <int Shift>
void stencilOperation(GLContext* gc, GLenum, GetValues& v)
{
    v.i[0] = int32_t(stencilOpOfCode((gc->raster.stencilState >> Shift) & 0x7));
}

// One byte per channel, placed as in packedColor. A channel counts as writable when any bit of its
// byte is set: 0x00FF00FF answers red 1, green 0, blue 1, alpha 0.
void colorWriteMask(GLContext* gc, GLenum, GetValues& v)
{
    const uint32_t m = gc->raster.colorWriteMask;
    v.b[0] = (m >> 16) & 0xFF ? 1 : 0;
    v.b[1] = (m >> 8) & 0xFF ? 1 : 0;
    v.b[2] = m & 0xFF ? 1 : 0;
    // The top byte needs no mask, since the shift of an unsigned word brings in zeros.
    v.b[3] = m >> 24 ? 1 : 0;
}

// Codes are offsets from GL_FRONT_LEFT (0x0400), so code 2 answers GL_BACK_LEFT. GL_NONE is 0 and
// lies outside that run, which is why it has a code of its own that must be tested first.
void drawBuffer(GLContext* gc, GLenum, GetValues& v)
{
    const uint32_t code = gc->rasterDerived.drawBuffer;
    v.i[0] = code == kDrawBufferNone ? GL_NONE : int32_t(GL_FRONT_LEFT + code);
}

void readBuffer(GLContext* gc, GLenum, GetValues& v) { v.i[0] = GL_FRONT_LEFT + gc->pixel.readBuffer; }

// The pattern sits in the upper half of the stipple word, and reverse16 turns its bits back into
// the order glGet answers.
void lineStipplePattern(GLContext* gc, GLenum, GetValues& v)
{
    v.i[0] = reverse16(uint16_t(gc->raster.lineStippleWord >> 16));
}

// The field holds the units already multiplied by the visual's depth unit, so the division
// restores the value in units. The GL_POLYGON_OFFSET_BIAS_EXT row reads the same field undivided.
void polygonOffsetUnits(GLContext* gc, GLenum, GetValues& v)
{
    v.f[0] = gc->raster.polygonOffsetUnits / gc->visual.depthUnit;
}

// The context keeps a flag, not the enumerant: nonzero stands for a separate specular colour.
void colorControl(GLContext* gc, GLenum, GetValues& v)
{
    v.i[0] = gc->light.lightModelColorControl ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR;
}

// The mode of the list being compiled, 0 outside NewList/EndList (the
// field keeps the last NewList's mode).
void listMode(GLContext* gc, GLenum, GetValues& v)
{
    // The test is on the list pointer, not on the mode, because the mode alone can't tell whether
    // a list is still open.
    v.i[0] = gc->list.currentList ? int32_t(gc->list.listMode) : 0;
}

// The name of the list being compiled, 0 outside NewList/EndList.
void listIndex(GLContext* gc, GLenum, GetValues& v)
{
    v.i[0] = gc->list.currentList ? int32_t(gc->list.currentList->name) : 0;
}

// Asking for the result ends the interval it covers: a running test is
// stopped and started again, and the answer is cleared.
void occlusionTestResult(GLContext* gc, GLenum, GetValues& v)
{
    // Restarting applies only when the test is enabled and the context renders; in selection or
    // feedback mode the stored result is answered as it stands.
    if ((gc->enable.rasterEnables & kRasterOcclusionTest) && gc->header.renderMode == GL_RENDER) {
        _glTerminateOcclusionTest(gc);
        _glInitiateOcclusionTest(gc);
    }
    // Copied out before the clear; in the opposite order the query would answer 0 each time. A
    // second query in a row therefore sees only what was recorded since the first.
    v.b[0] = gc->visibility.occlusionResult;
    gc->visibility.occlusionResult = 0;
}

// The name comes from the object bound to the active unit, so the slot must hold an object: the
// pointer is followed without a test.
void textureBinding(GLContext* gc, GLenum pname, GetValues& v)
{
    const TextureUnit& u = gc->texture.textureUnits[gc->texture.activeTexture];
    // The 1D, 2D and 3D binding pnames are consecutive, so the difference is the slot: 0, 1 or 2.
    // A row for a binding outside that run couldn't use this function.
    v.i[0] = int32_t(u.boundTexture[pname - GL_TEXTURE_BINDING_1D]->name);
}

// The four bytes of a packed colour word, red from bits 16-23, green 8-15,
// blue 0-7 and alpha 24-31, each times the single-precision 1/255.
void packedColor(uint32_t word, GetValues& v)
{
    // Given by its bits so that the factor is the same single-precision number wherever it is
    // compiled. A byte of 255 still comes out as exactly 1.0 after rounding, and 128 as about
    // 0.502.
    constexpr float kByteScale = std::bit_cast<float>(0x3B808081u);
    v.f[0] = float((word >> 16) & 0xFF) * kByteScale;
    v.f[1] = float((word >> 8) & 0xFF) * kByteScale;
    v.f[2] = float(word & 0xFF) * kByteScale;
    v.f[3] = float(word >> 24) * kByteScale;
}

// The current colour as its tag holds it; a tag of no colour kind (a
// colour-index context) answers nothing.
void currentColor(GLContext* gc, GLenum, GetValues& v)
{
    // The tag says how many of the stored floats are meaningful, or that they aren't floats at
    // all, so it has to be consulted before the colour is read.
    const CurrentState& cur = gc->current;
    switch (cur.colorTag & colorKind) {
    case kColorKindRgb:
        std::memcpy(v.f, cur.color, 3 * sizeof(float));
        // An RGB colour carries no alpha, and the fourth stored element may be stale, so opaque is
        // answered instead.
        v.f[3] = 1.0f;
        break;
    case kColorKindRgba: std::memcpy(v.f, cur.color, 4 * sizeof(float)); break;
    // The packed word occupies the storage of the first float. bit_cast takes its bits unchanged;
    // an ordinary conversion would turn the float's numeric value into an integer and lose the
    // bytes.
    case kColorKindPacked: packedColor(std::bit_cast<uint32_t>(cur.color[0]), v); break;
    // The caller's array is left untouched and no error is recorded.
    default: v.count = 0; break;
    }
}

// The secondary colour is kept packed at all times, so no tag is looked at.
void currentSecondaryColor(GLContext* gc, GLenum, GetValues& v) { packedColor(gc->current.secondaryColor, v); }

// The coordinates belong to the active server unit, not to the client unit that the array queries
// use.
void currentTexCoords(GLContext* gc, GLenum, GetValues& v)
{
    std::memcpy(v.f, gc->current.texCoord[gc->texture.activeTexture], 4 * sizeof(float));
}

// Shared access for the raster rows, by reference so that a whole vertex isn't copied for one
// value. Of its users only rasterPosition looks at the valid flag; the others answer what the
// vertex holds.
const SFVertex& rasterVertex(const GLContext* gc) { return gc->rasterPos.rasterVertex; }

// Colour-index contexts hold the raster index in the colour word and
// answer white; RGBA contexts answer the colour and an index of 1.
void rasterColor(GLContext* gc, GLenum, GetValues& v)
{
    if (gc->visual.colorIndexMode) {
        // Changes the row's Normalized kind, so that glGetIntegerv answers 1 for each component;
        // left Normalized, 1.0 would be scaled to 2147482500.
        v.source = GetSource::Float;
        v.f[0] = v.f[1] = v.f[2] = v.f[3] = 1.0f;
        return;
    }
    packedColor(rasterVertex(gc).frontColor, v);
}

// In a colour-index context the index is the low 16 bits of the colour word, scaled on storing;
// the inverse scale brings it back to the application's range.
void rasterIndex(GLContext* gc, GLenum, GetValues& v)
{
    v.f[0] = gc->visual.colorIndexMode
                 ? float(rasterVertex(gc).frontColor & 0xFFFF) * gc->strings.inverseIndexScale
                 : 1.0f;
}

// Texture coordinates are chosen by the unit active now, not by the one active when the raster
// position was set.
void rasterTexCoords(GLContext* gc, GLenum, GetValues& v)
{
    std::memcpy(v.f, rasterVertex(gc).texCoords[gc->texture.activeTexture], 4 * sizeof(float));
}

// Window x, y and z with the clip w; zeros while the position is invalid.
void rasterPosition(GLContext* gc, GLenum, GetValues& v)
{
    const SFVertex& r = rasterVertex(gc);
    // Tested before anything is copied, because an invalid position leaves no guarantee about the
    // vertex's window coordinates.
    if (!gc->rasterPos.rasterPosValid) {
        v.f[0] = v.f[1] = v.f[2] = v.f[3] = 0.0f;
        return;
    }
    // Three window components and one clip component come from different members, so this can't be
    // a plain field row.
    std::memcpy(v.f, r.windowPos, 3 * sizeof(float));
    v.f[3] = r.clipPos[3];
}

// The distance of the eye-space position from the eye.
void rasterDistance(GLContext* gc, GLenum, GetValues& v)
{
    const float* e = rasterVertex(gc).eyePos;
    // One factor of each product is widened first, so the squares are formed in double and large
    // coordinates don't overflow a float. Eye coordinates (3, 4, 12) give the root of 169, which
    // is 13.
    v.f[0] = float(std::sqrt(double(e[0]) * e[0] + double(e[1]) * e[1] + double(e[2]) * e[2]));
}

// GL wants u1, u2, v1, v2 in one array, but the context keeps the two directions in separate
// members; the one-dimensional grid is a single member and gets a field row.
void map2GridDomain(GLContext* gc, GLenum, GetValues& v)
{
    const EvaluatorGrids& g = gc->evalGrids;
    v.f[0] = g.map2GridDomainU[0];
    v.f[1] = g.map2GridDomainU[1];
    v.f[2] = g.map2GridDomainV[0];
    v.f[3] = g.map2GridDomainV[1];
}

void map2GridSegments(GLContext* gc, GLenum, GetValues& v)
{
    v.i[0] = gc->evalGrids.map2GridSegmentsU;
    v.i[1] = gc->evalGrids.map2GridSegmentsV;
}

// Pointer distance again: 0 while no name is pushed.
void nameStackDepth(GLContext* gc, GLenum, GetValues& v)
{
    v.i[0] = int32_t(gc->select.nameStackTop - gc->select.nameStack);
}

// ---------------------------------------------------------------------------
// The table

#define KX_FIELD(pname, n, source, store, member) \
    GetRow { pname, n, GetSource::source, Store::store, uint32_t(offsetof(GLContext, member)), nullptr }
// The value is kept in where as an unsigned word and turned back into a signed one by _glDoGet.
#define KX_CONSTANT(pname, value) \
    GetRow { pname, 1, GetSource::Int, Store::Constant, uint32_t(value), nullptr }
// A gather function with two template arguments must be wrapped in parentheses at the use, or the
// preprocessor takes its comma for an argument separator.
#define KX_COMPUTED(pname, n, source, gather) \
    GetRow { pname, n, GetSource::source, Store::Computed, 0, gather }
// Fixed to one I32, so the named member must be four bytes wide and the array index a compile-time
// constant.
#define KX_ARRAY(pname, which, member) KX_FIELD(pname, 1, Int, I32, vertexArray.clientArrays[which].member)

// clang-format off
constexpr GetRow kStateRows[] = {
    // Transform, viewport and clipping.
    KX_COMPUTED(GL_VIEWPORT, 4, Int, viewportBox),
    KX_COMPUTED(GL_DEPTH_RANGE, 2, Float, depthRange),
    KX_FIELD(GL_SCISSOR_BOX, 4, Int, I32, transform.scissorBox),
    KX_COMPUTED(GL_MAX_VIEWPORT_DIMS, 2, Int, (twoInts<kMaxViewportDim, kMaxViewportDim>)),
    KX_FIELD(GL_MATRIX_MODE, 1, Int, I32, transform.matrixMode),
    KX_COMPUTED(GL_MODELVIEW_STACK_DEPTH, 1, Int, stackDepth),
    KX_COMPUTED(GL_PROJECTION_STACK_DEPTH, 1, Int, stackDepth),
    KX_COMPUTED(GL_TEXTURE_STACK_DEPTH, 1, Int, stackDepth),
    KX_COMPUTED(GL_COLOR_MATRIX_STACK_DEPTH, 1, Int, stackDepth),
    KX_COMPUTED(GL_MODELVIEW_MATRIX, 16, Float, stackMatrix<false>),
    KX_COMPUTED(GL_PROJECTION_MATRIX, 16, Float, stackMatrix<false>),
    KX_COMPUTED(GL_TEXTURE_MATRIX, 16, Float, stackMatrix<false>),
    KX_COMPUTED(GL_TRANSPOSE_MODELVIEW_MATRIX_ARB, 16, Float, stackMatrix<true>),
    KX_COMPUTED(GL_TRANSPOSE_PROJECTION_MATRIX_ARB, 16, Float, stackMatrix<true>),
    KX_COMPUTED(GL_TRANSPOSE_TEXTURE_MATRIX_ARB, 16, Float, stackMatrix<true>),
    KX_COMPUTED(GL_COLOR_MATRIX, 16, Float, colorMatrix<false>),
    KX_COMPUTED(GL_TRANSPOSE_COLOR_MATRIX_ARB, 16, Float, colorMatrix<true>),
    KX_COMPUTED(GL_ACTIVE_TEXTURE_ARB, 1, Int, activeTexture),
    KX_COMPUTED(GL_TEXTURE_BINDING_1D, 1, Int, textureBinding),
    KX_COMPUTED(GL_TEXTURE_BINDING_2D, 1, Int, textureBinding),
    KX_COMPUTED(GL_TEXTURE_BINDING_3D, 1, Int, textureBinding),
    KX_FIELD(GL_MAX_TEXTURE_SIZE, 1, Int, I32, texture.maxTextureSize),
    KX_FIELD(GL_MAX_3D_TEXTURE_SIZE, 1, Int, I32, texture.max3DTextureSize),
    KX_COMPUTED(GL_ATTRIB_STACK_DEPTH, 1, Int, attribStackDepth),
    KX_COMPUTED(GL_CLIENT_ATTRIB_STACK_DEPTH, 1, Int, clientAttribStackDepth),
    KX_FIELD(GL_RENDER_MODE, 1, Int, I32, header.renderMode),
    KX_FIELD(GL_LIST_BASE, 1, Int, I32, listBase.listBase),
    KX_COMPUTED(GL_LIST_MODE, 1, Int, listMode),
    KX_COMPUTED(GL_LIST_INDEX, 1, Int, listIndex),

    // Current values and the raster position.
    KX_COMPUTED(GL_CURRENT_COLOR, 4, Normalized, currentColor),
    KX_FIELD(GL_CURRENT_INDEX, 1, Float, F32, current.index),
    KX_FIELD(GL_CURRENT_NORMAL, 3, Normalized, F32, current.normal),
    KX_COMPUTED(GL_CURRENT_TEXTURE_COORDS, 4, Float, currentTexCoords),
    KX_COMPUTED(GL_CURRENT_SECONDARY_COLOR_EXT, 4, Normalized, currentSecondaryColor),
    KX_FIELD(GL_CURRENT_FOG_COORDINATE_EXT, 1, Float, F32, current.fogCoordinate),
    KX_FIELD(GL_EDGE_FLAG, 1, Boolean, U8, current.edgeFlag),
    KX_COMPUTED(GL_CURRENT_RASTER_COLOR, 4, Normalized, rasterColor),
    KX_COMPUTED(GL_CURRENT_RASTER_INDEX, 1, Float, rasterIndex),
    KX_COMPUTED(GL_CURRENT_RASTER_TEXTURE_COORDS, 4, Float, rasterTexCoords),
    KX_COMPUTED(GL_CURRENT_RASTER_POSITION, 4, Float, rasterPosition),
    KX_FIELD(GL_CURRENT_RASTER_POSITION_VALID, 1, Boolean, U8, rasterPos.rasterPosValid),
    KX_COMPUTED(GL_CURRENT_RASTER_DISTANCE, 1, Float, rasterDistance),

    // Evaluator grids, selection and feedback.
    KX_FIELD(GL_MAP1_GRID_DOMAIN, 2, Float, F32, evalGrids.map1GridDomain),
    KX_FIELD(GL_MAP1_GRID_SEGMENTS, 1, Int, I32, evalGrids.map1GridSegments),
    KX_COMPUTED(GL_MAP2_GRID_DOMAIN, 4, Float, map2GridDomain),
    KX_COMPUTED(GL_MAP2_GRID_SEGMENTS, 2, Int, map2GridSegments),
    KX_COMPUTED(GL_NAME_STACK_DEPTH, 1, Int, nameStackDepth),
    KX_FIELD(GL_SELECTION_BUFFER_SIZE, 1, Int, I32, select.selectSize),
    KX_FIELD(GL_FEEDBACK_BUFFER_SIZE, 1, Int, I32, feedback.feedbackSize),
    KX_FIELD(GL_FEEDBACK_BUFFER_TYPE, 1, Int, I32, feedback.feedbackType),

    // Client arrays.
    KX_ARRAY(GL_VERTEX_ARRAY_SIZE, kVertexArray, size),
    KX_ARRAY(GL_VERTEX_ARRAY_TYPE, kVertexArray, type),
    KX_ARRAY(GL_VERTEX_ARRAY_STRIDE, kVertexArray, userStride),
    KX_ARRAY(GL_VERTEX_ARRAY_COUNT_EXT, kVertexArray, count),
    KX_ARRAY(GL_NORMAL_ARRAY_TYPE, kNormalArray, type),
    KX_ARRAY(GL_NORMAL_ARRAY_STRIDE, kNormalArray, userStride),
    KX_ARRAY(GL_NORMAL_ARRAY_COUNT_EXT, kNormalArray, count),
    KX_ARRAY(GL_COLOR_ARRAY_SIZE, kColorArray, size),
    KX_ARRAY(GL_COLOR_ARRAY_TYPE, kColorArray, type),
    KX_ARRAY(GL_COLOR_ARRAY_STRIDE, kColorArray, userStride),
    KX_ARRAY(GL_COLOR_ARRAY_COUNT_EXT, kColorArray, count),
    KX_ARRAY(GL_INDEX_ARRAY_TYPE, kIndexArray, type),
    KX_ARRAY(GL_INDEX_ARRAY_STRIDE, kIndexArray, userStride),
    KX_ARRAY(GL_INDEX_ARRAY_COUNT_EXT, kIndexArray, count),
    KX_ARRAY(GL_EDGE_FLAG_ARRAY_STRIDE, kEdgeFlagArray, userStride),
    KX_ARRAY(GL_EDGE_FLAG_ARRAY_COUNT_EXT, kEdgeFlagArray, count),
    KX_ARRAY(GL_FOG_COORDINATE_ARRAY_TYPE_EXT, kFogCoordArray, type),
    KX_ARRAY(GL_FOG_COORDINATE_ARRAY_STRIDE_EXT, kFogCoordArray, userStride),
    KX_ARRAY(GL_SECONDARY_COLOR_ARRAY_SIZE_EXT, kSecondaryColorArray, size),
    KX_ARRAY(GL_SECONDARY_COLOR_ARRAY_TYPE_EXT, kSecondaryColorArray, type),
    KX_ARRAY(GL_SECONDARY_COLOR_ARRAY_STRIDE_EXT, kSecondaryColorArray, userStride),
    KX_COMPUTED(GL_TEXTURE_COORD_ARRAY_SIZE, 1, Int, clientTexCoordArray),
    KX_COMPUTED(GL_TEXTURE_COORD_ARRAY_TYPE, 1, Int, clientTexCoordArray),
    KX_COMPUTED(GL_TEXTURE_COORD_ARRAY_STRIDE, 1, Int, clientTexCoordArray),
    KX_COMPUTED(GL_TEXTURE_COORD_ARRAY_COUNT_EXT, 1, Int, clientTexCoordArray),
    KX_COMPUTED(GL_CLIENT_ACTIVE_TEXTURE_ARB, 1, Int, clientActiveTexture),
    KX_ARRAY(GL_VERTEX_ARRAY_LIST_STRIDE_IBM, kVertexArray, pointerListStride),
    KX_ARRAY(GL_NORMAL_ARRAY_LIST_STRIDE_IBM, kNormalArray, pointerListStride),
    KX_ARRAY(GL_COLOR_ARRAY_LIST_STRIDE_IBM, kColorArray, pointerListStride),
    KX_ARRAY(GL_INDEX_ARRAY_LIST_STRIDE_IBM, kIndexArray, pointerListStride),
    KX_COMPUTED(GL_TEXTURE_COORD_ARRAY_LIST_STRIDE_IBM, 1, Int, clientTexCoordArray),
    KX_ARRAY(GL_EDGE_FLAG_ARRAY_LIST_STRIDE_IBM, kEdgeFlagArray, pointerListStride),
    KX_ARRAY(GL_FOG_COORDINATE_ARRAY_LIST_STRIDE_IBM, kFogCoordArray, pointerListStride),
    KX_ARRAY(GL_SECONDARY_COLOR_ARRAY_LIST_STRIDE_IBM, kSecondaryColorArray, pointerListStride),
    KX_FIELD(GL_ARRAY_ELEMENT_LOCK_FIRST_EXT, 1, Int, I32, vertexArray.lockFirst),
    KX_FIELD(GL_ARRAY_ELEMENT_LOCK_COUNT_EXT, 1, Int, I32, vertexArray.lockCount),

    // Raster operations.
    KX_FIELD(GL_ALPHA_TEST_FUNC, 1, Int, I32, raster.alphaTestFunc),
    KX_FIELD(GL_ALPHA_TEST_REF, 1, Float, F32, raster.alphaTestRef),
    KX_COMPUTED(GL_BLEND_DST, 1, Int, blendFactor<0>),
    KX_COMPUTED(GL_BLEND_SRC, 1, Int, blendFactor<4>),
    KX_COMPUTED(GL_BLEND_DST_RGB_EXT, 1, Int, blendFactor<0>),
    KX_COMPUTED(GL_BLEND_SRC_RGB_EXT, 1, Int, blendFactor<4>),
    KX_COMPUTED(GL_BLEND_DST_ALPHA_EXT, 1, Int, blendFactor<12>),
    KX_COMPUTED(GL_BLEND_SRC_ALPHA_EXT, 1, Int, blendFactor<16>),
    KX_FIELD(GL_BLEND_EQUATION, 1, Int, I32, raster.blendEquation),
    KX_FIELD(GL_BLEND_COLOR, 4, Normalized, F32, raster.blendColor),
    KX_FIELD(GL_LOGIC_OP_MODE, 1, Int, I32, raster.logicOpMode),
    KX_FIELD(GL_DEPTH_FUNC, 1, Int, U16, raster.depthFunc),
    KX_FIELD(GL_DEPTH_WRITEMASK, 1, Boolean, U8, raster.depthWriteMask),
    KX_FIELD(GL_DEPTH_CLEAR_VALUE, 1, Float, F32, raster.depthClearValue),
    KX_FIELD(GL_COLOR_CLEAR_VALUE, 4, FourNormalized, F32, raster.colorClearValue),
    KX_FIELD(GL_INDEX_CLEAR_VALUE, 1, Float, F32, raster.indexClearValue),
    KX_FIELD(GL_ACCUM_CLEAR_VALUE, 4, Normalized, F32, raster.accumClearValue),
    KX_FIELD(GL_STENCIL_CLEAR_VALUE, 1, Int, I32, raster.stencilClearValue),
    KX_FIELD(GL_STENCIL_WRITEMASK, 1, Int, I32, raster.stencilWriteMask),
    KX_FIELD(GL_INDEX_WRITEMASK, 1, Int, I32, raster.indexWriteMask),
    KX_COMPUTED(GL_COLOR_WRITEMASK, 4, Boolean, colorWriteMask),
    KX_COMPUTED(GL_STENCIL_FUNC, 1, Int, stencilFunction),
    KX_COMPUTED(GL_STENCIL_VALUE_MASK, 1, Int, (stencilField<16, 8>)),
    KX_COMPUTED(GL_STENCIL_REF, 1, Int, (stencilField<24, 8>)),
    KX_COMPUTED(GL_STENCIL_FAIL, 1, Int, stencilOperation<8>),
    KX_COMPUTED(GL_STENCIL_PASS_DEPTH_FAIL, 1, Int, stencilOperation<4>),
    KX_COMPUTED(GL_STENCIL_PASS_DEPTH_PASS, 1, Int, stencilOperation<0>),
    KX_COMPUTED(GL_DRAW_BUFFER, 1, Int, drawBuffer),
    KX_FIELD(GL_PERSPECTIVE_CORRECTION_HINT, 1, Int, U16, raster.perspectiveCorrectionHint),
    KX_FIELD(GL_POINT_SMOOTH_HINT, 1, Int, U16, raster.pointSmoothHint),
    KX_FIELD(GL_LINE_SMOOTH_HINT, 1, Int, U16, raster.lineSmoothHint),
    KX_FIELD(GL_POLYGON_SMOOTH_HINT, 1, Int, U16, raster.polygonSmoothHint),
    KX_FIELD(GL_FOG_HINT, 1, Int, U16, raster.fogHint),
    KX_FIELD(GL_CLIP_VOLUME_CLIPPING_HINT_EXT, 1, Int, U16, raster.clipVolumeClippingHint),
    KX_FIELD(kAuxiliaryHint, 1, Int, U16, raster.auxiliaryHint),
    KX_FIELD(kPixelFilterHint, 1, Int, U16, raster.pixelFilterHint),

    // Fog.
    KX_FIELD(GL_FOG_INDEX, 1, Float, F32, fog.fogIndex),
    KX_FIELD(GL_FOG_DENSITY, 1, Float, F32, fog.fogDensity),
    KX_FIELD(GL_FOG_START, 1, Float, F32, fog.fogStart),
    KX_FIELD(GL_FOG_END, 1, Float, F32, fog.fogEnd),
    KX_FIELD(GL_FOG_MODE, 1, Int, I32, fog.fogMode),
    KX_FIELD(GL_FOG_COLOR, 4, FourNormalized, F32, fog.fogColor),

    // Lighting.
    KX_FIELD(GL_SHADE_MODEL, 1, Int, I32, light.shadeModel),
    KX_FIELD(GL_COLOR_MATERIAL_FACE, 1, Int, I32, light.colorMaterialFace),
    KX_FIELD(GL_COLOR_MATERIAL_PARAMETER, 1, Int, I32, light.colorMaterialParameter),
    KX_FIELD(GL_LIGHT_MODEL_LOCAL_VIEWER, 1, Boolean, U8, light.lightModelLocalViewer),
    KX_FIELD(GL_LIGHT_MODEL_TWO_SIDE, 1, Boolean, U8, light.lightModelTwoSide),
    KX_FIELD(GL_LIGHT_MODEL_AMBIENT, 4, FourNormalized, F32, light.lightModelAmbient),
    KX_COMPUTED(GL_LIGHT_MODEL_COLOR_CONTROL, 1, Int, colorControl),

    // Occlusion and visibility.
    KX_COMPUTED(GL_OCCLUSION_TEST_RESULT_HP, 1, Boolean, occlusionTestResult),
    KX_FIELD(kVisibilityBufferSize, 1, Int, I32, visibility.visibilitySize),
    KX_FIELD(kVisibilityThreshold, 1, Int, I32, visibility.visibilityThreshold),
    KX_CONSTANT(kVisibilityReserved, 0),

    // Points, lines and polygons.
    KX_FIELD(GL_POINT_SIZE, 1, Float, F32, raster.pointSize),
    KX_FIELD(GL_LINE_WIDTH, 1, Float, F32, raster.lineWidth),
    KX_FIELD(GL_LINE_STIPPLE_REPEAT, 1, Int, I32, raster.lineStippleRepeat),
    KX_COMPUTED(GL_LINE_STIPPLE_PATTERN, 1, Int, lineStipplePattern),
    KX_FIELD(GL_CULL_FACE_MODE, 1, Int, I32, raster.cullFaceMode),
    KX_FIELD(GL_FRONT_FACE, 1, Int, I32, raster.frontFace),
    KX_FIELD(GL_POLYGON_MODE, 2, Int, I32, raster.polygonMode),
    KX_FIELD(GL_POLYGON_OFFSET_FACTOR, 1, Float, F32, raster.polygonOffsetFactor),
    KX_COMPUTED(GL_POLYGON_OFFSET_UNITS, 1, Float, polygonOffsetUnits),
    KX_FIELD(GL_POLYGON_OFFSET_BIAS_EXT, 1, Float, F32, raster.polygonOffsetUnits),

    // Pixel store, transfer, zoom and maps.
    KX_FIELD(GL_UNPACK_SWAP_BYTES, 1, Boolean, U8, pixel.pixelStore.unpackSwapBytes),
    KX_FIELD(GL_UNPACK_LSB_FIRST, 1, Boolean, U8, pixel.pixelStore.unpackLsbFirst),
    KX_FIELD(GL_UNPACK_ROW_LENGTH, 1, Int, I32, pixel.pixelStore.unpackRowLength),
    KX_FIELD(GL_UNPACK_SKIP_ROWS, 1, Int, I32, pixel.pixelStore.unpackSkipRows),
    KX_FIELD(GL_UNPACK_SKIP_PIXELS, 1, Int, I32, pixel.pixelStore.unpackSkipPixels),
    KX_FIELD(GL_UNPACK_ALIGNMENT, 1, Int, I32, pixel.pixelStore.unpackAlignment),
    KX_FIELD(GL_UNPACK_SKIP_IMAGES, 1, Int, I32, pixel.pixelStore.unpackSkipImages),
    KX_FIELD(GL_UNPACK_IMAGE_HEIGHT, 1, Int, I32, pixel.pixelStore.unpackImageHeight),
    KX_FIELD(GL_PACK_SWAP_BYTES, 1, Boolean, U8, pixel.pixelStore.packSwapBytes),
    KX_FIELD(GL_PACK_LSB_FIRST, 1, Boolean, U8, pixel.pixelStore.packLsbFirst),
    KX_FIELD(GL_PACK_ROW_LENGTH, 1, Int, I32, pixel.pixelStore.packRowLength),
    KX_FIELD(GL_PACK_SKIP_ROWS, 1, Int, I32, pixel.pixelStore.packSkipRows),
    KX_FIELD(GL_PACK_SKIP_PIXELS, 1, Int, I32, pixel.pixelStore.packSkipPixels),
    KX_FIELD(GL_PACK_ALIGNMENT, 1, Int, I32, pixel.pixelStore.packAlignment),
    KX_FIELD(GL_PACK_SKIP_IMAGES, 1, Int, I32, pixel.pixelStore.packSkipImages),
    KX_FIELD(GL_PACK_IMAGE_HEIGHT, 1, Int, I32, pixel.pixelStore.packImageHeight),
    KX_FIELD(GL_MAP_COLOR, 1, Boolean, U8, pixel.mapColor),
    KX_FIELD(GL_MAP_STENCIL, 1, Boolean, U8, pixel.mapStencil),
    KX_FIELD(GL_INDEX_SHIFT, 1, Int, I32, pixel.indexShift),
    KX_FIELD(GL_INDEX_OFFSET, 1, Int, I32, pixel.indexOffset),
    KX_FIELD(GL_RED_SCALE, 1, Float, F32, pixel.colorScale[0]),
    KX_FIELD(GL_GREEN_SCALE, 1, Float, F32, pixel.colorScale[1]),
    KX_FIELD(GL_BLUE_SCALE, 1, Float, F32, pixel.colorScale[2]),
    KX_FIELD(GL_ALPHA_SCALE, 1, Float, F32, pixel.colorScale[3]),
    KX_FIELD(GL_RED_BIAS, 1, Float, F32, pixel.colorBias[0]),
    KX_FIELD(GL_GREEN_BIAS, 1, Float, F32, pixel.colorBias[1]),
    KX_FIELD(GL_BLUE_BIAS, 1, Float, F32, pixel.colorBias[2]),
    KX_FIELD(GL_ALPHA_BIAS, 1, Float, F32, pixel.colorBias[3]),
    KX_FIELD(GL_DEPTH_SCALE, 1, Float, F32, pixel.depthScale),
    KX_FIELD(GL_DEPTH_BIAS, 1, Float, F32, pixel.depthBias),
    KX_FIELD(GL_POST_COLOR_MATRIX_RED_SCALE, 1, Float, F32, pixel.postColorMatrixScale[0]),
    KX_FIELD(GL_POST_COLOR_MATRIX_GREEN_SCALE, 1, Float, F32, pixel.postColorMatrixScale[1]),
    KX_FIELD(GL_POST_COLOR_MATRIX_BLUE_SCALE, 1, Float, F32, pixel.postColorMatrixScale[2]),
    KX_FIELD(GL_POST_COLOR_MATRIX_ALPHA_SCALE, 1, Float, F32, pixel.postColorMatrixScale[3]),
    KX_FIELD(GL_POST_COLOR_MATRIX_RED_BIAS, 1, Float, F32, pixel.postColorMatrixBias[0]),
    KX_FIELD(GL_POST_COLOR_MATRIX_GREEN_BIAS, 1, Float, F32, pixel.postColorMatrixBias[1]),
    KX_FIELD(GL_POST_COLOR_MATRIX_BLUE_BIAS, 1, Float, F32, pixel.postColorMatrixBias[2]),
    KX_FIELD(GL_POST_COLOR_MATRIX_ALPHA_BIAS, 1, Float, F32, pixel.postColorMatrixBias[3]),
    KX_FIELD(GL_ZOOM_X, 1, Float, F32, pixel.zoomX),
    KX_FIELD(GL_ZOOM_Y, 1, Float, F32, pixel.zoomY),
    KX_COMPUTED(GL_READ_BUFFER, 1, Int, readBuffer),
    KX_FIELD(GL_PIXEL_MAP_I_TO_I_SIZE, 1, Int, I32, pixel.pixelMapI2ISize),
    KX_FIELD(GL_PIXEL_MAP_S_TO_S_SIZE, 1, Int, I32, pixel.pixelMapS2SSize),
    KX_FIELD(GL_PIXEL_MAP_I_TO_R_SIZE, 1, Int, I32, pixel.pixelMapIndexSizes[0]),
    KX_FIELD(GL_PIXEL_MAP_I_TO_G_SIZE, 1, Int, I32, pixel.pixelMapIndexSizes[1]),
    KX_FIELD(GL_PIXEL_MAP_I_TO_B_SIZE, 1, Int, I32, pixel.pixelMapIndexSizes[2]),
    KX_FIELD(GL_PIXEL_MAP_I_TO_A_SIZE, 1, Int, I32, pixel.pixelMapIndexSizes[3]),
    KX_FIELD(GL_PIXEL_MAP_R_TO_R_SIZE, 1, Int, I32, pixel.pixelMapRgbaSizes[0]),
    KX_FIELD(GL_PIXEL_MAP_G_TO_G_SIZE, 1, Int, I32, pixel.pixelMapRgbaSizes[1]),
    KX_FIELD(GL_PIXEL_MAP_B_TO_B_SIZE, 1, Int, I32, pixel.pixelMapRgbaSizes[2]),
    KX_FIELD(GL_PIXEL_MAP_A_TO_A_SIZE, 1, Int, I32, pixel.pixelMapRgbaSizes[3]),

    // The drawing visual.
    KX_FIELD(GL_RGBA_MODE, 1, Boolean, U8, visual.rgbaMode),
    KX_FIELD(GL_INDEX_MODE, 1, Boolean, U8, visual.colorIndexMode),
    KX_FIELD(GL_DOUBLEBUFFER, 1, Boolean, U8, visual.doubleBuffer),
    KX_FIELD(GL_STEREO, 1, Boolean, U8, visual.stereo),
    KX_FIELD(GL_AUX_BUFFERS, 1, Int, I32, visual.auxBuffers),
    KX_FIELD(GL_INDEX_BITS, 1, Int, I32, visual.indexBits),
    KX_FIELD(GL_RED_BITS, 1, Int, I32, visual.colorBits[0]),
    KX_FIELD(GL_GREEN_BITS, 1, Int, I32, visual.colorBits[1]),
    KX_FIELD(GL_BLUE_BITS, 1, Int, I32, visual.colorBits[2]),
    KX_FIELD(GL_ALPHA_BITS, 1, Int, I32, visual.colorBits[3]),
    KX_FIELD(GL_DEPTH_BITS, 1, Int, I32, visual.depthBits),
    KX_FIELD(GL_STENCIL_BITS, 1, Int, I32, visual.stencilBits),
    KX_FIELD(GL_ACCUM_RED_BITS, 1, Int, I32, visual.accumBits[0]),
    KX_FIELD(GL_ACCUM_GREEN_BITS, 1, Int, I32, visual.accumBits[1]),
    KX_FIELD(GL_ACCUM_BLUE_BITS, 1, Int, I32, visual.accumBits[2]),
    KX_FIELD(GL_ACCUM_ALPHA_BITS, 1, Int, I32, visual.accumBits[3]),

    // Implementation constants.
    KX_COMPUTED(GL_POINT_SIZE_RANGE, 2, Float, (twoFloats<1.0f, 1.0f>)),
    KX_COMPUTED(GL_POINT_SIZE_GRANULARITY, 1, Float, (twoFloats<1.0f, 0.0f>)),
    KX_COMPUTED(GL_LINE_WIDTH_GRANULARITY, 1, Float, (twoFloats<1.0f, 0.0f>)),
    KX_COMPUTED(GL_LINE_WIDTH_RANGE, 2, Float, (twoFloats<1.0f, 255.0f>)),
    KX_COMPUTED(GL_ALIASED_POINT_SIZE_RANGE, 2, Float, (twoFloats<1.0f, 31.0f>)),
    KX_COMPUTED(GL_ALIASED_LINE_WIDTH_RANGE, 2, Float, (twoFloats<1.0f, 256.0f>)),
    KX_CONSTANT(GL_MAX_LIST_NESTING, 64),
    KX_CONSTANT(GL_MAX_EVAL_ORDER, 16),
    KX_CONSTANT(GL_MAX_LIGHTS, 16),
    KX_CONSTANT(GL_MAX_ATTRIB_STACK_DEPTH, kAttribStackDepth),
    KX_CONSTANT(GL_MAX_CLIENT_ATTRIB_STACK_DEPTH, kAttribStackDepth),
    KX_CONSTANT(GL_MAX_CLIP_PLANES, kClipPlanes),
    KX_CONSTANT(GL_MAX_PIXEL_MAP_TABLE, 65536),
    KX_CONSTANT(GL_MAX_MODELVIEW_STACK_DEPTH, kModelviewStackDepth),
    KX_CONSTANT(GL_MAX_NAME_STACK_DEPTH, 128),
    KX_CONSTANT(GL_MAX_PROJECTION_STACK_DEPTH, kProjectionStackDepth),
    KX_CONSTANT(GL_MAX_TEXTURE_STACK_DEPTH, kTextureStackDepth),
    KX_CONSTANT(GL_SUBPIXEL_BITS, 10),
    KX_CONSTANT(GL_MAX_COLOR_MATRIX_STACK_DEPTH, kColorStackDepth),
    KX_CONSTANT(GL_MAX_TEXTURE_UNITS_ARB, kTextureUnits),
    KX_CONSTANT(GL_MAX_ELEMENTS_VERTICES, 0x7FFFFFFF),
    KX_CONSTANT(GL_MAX_ELEMENTS_INDICES, 0x7FFFFFFF),
};
// clang-format on

#undef KX_FIELD
#undef KX_CONSTANT
#undef KX_COMPUTED
#undef KX_ARRAY

// The rows: the capabilities glGet answers, then the state rows.
constexpr size_t queriedCapabilities()
{
    // Adding the flag counts 1 for each capability that glGet answers. The builder of kGetRows
    // tests the same flag, so the array is filled exactly.
    size_t n = 0;
    for (const Capability& c : capability::kTable)
        n += c.queried;
    return n;
}

// Row order is free, because lookups go through kGetIndex. It is only essential that the array is
// complete before that index is built from it.
constexpr auto kGetRows = [] {
    std::array<GetRow, queriedCapabilities() + std::size(kStateRows)> t{};
    size_t k = 0;
    // Queried capabilities share one gather function, which passes the pname on to rout_IsEnabled,
    // so glGet and glIsEnabled give the same answer.
    for (const Capability& c : capability::kTable)
        if (c.queried)
            t[k++] = GetRow{c.cap, 1, GetSource::Boolean, Store::Computed, 0, capabilityState};
    for (const GetRow& r : kStateRows)
        t[k++] = r;
    return t;
}();
// Stops the build when the capability table gains or loses a queried entry, so that a change there
// is noticed here.
static_assert(queriedCapabilities() == 78);

// Dense lookup: the pnames fall into a few pages; each page maps a pname
// to its row (+1) by one array index.
struct GetPage {
    // A page covers first up to, but not including, first + size.
    GLenum first;
    uint32_t size;
};
// Slots are handed out in this order: the first page takes 0 to 767, the next starts at 768. Pages
// must not overlap, as the first match wins. A pname outside them needs a new or longer page, at a
// cost of two bytes of index per value covered.
constexpr GetPage kGetPages[] = {
    {0x0B00, 0x300},   // GL 1.0 state
    {0x2A00, 0x10},    // polygon offset
    {0x3000, 0x10},    // clip planes
    {0x4000, 0x10},    // lights
    {0x8000, 0x600},   // GL 1.2 and extensions
    {0x19200, 0x100},  // the IBM extensions
};

// Length of the index array: 768 + 3 * 16 + 1536 + 256 = 2608 entries.
constexpr size_t kPageEntries = [] {
    size_t n = 0;
    for (const GetPage& p : kGetPages)
        n += p.size;
    return n;
}();

// Turns a pname into its position in the concatenated pages, or -1 when no page covers it.
// GL_FOG_MODE (0x0B65) gives 0x65 = 101; 0x3000 skips the 768 and 16 entries of the first two
// pages and gives 784.
constexpr int pageSlot(GLenum pname)
{
    int base = 0;
    for (const GetPage& p : kGetPages) {
        if (pname >= p.first && pname < p.first + p.size)
            return base + int(pname - p.first);
        // Advances past the whole page, used or not, so that each page keeps its own range of
        // slots.
        base += int(p.size);
    }
    return -1;
}

// Built by the compiler from the finished rows, so the index can't drift from the table.
constexpr auto kGetIndex = [] {
    // Starts zeroed, and 0 means no row; that is why rows are stored one higher than their
    // position.
    std::array<uint16_t, kPageEntries> index{};
    for (size_t k = 0; k < kGetRows.size(); ++k) {
        int slot = pageSlot(kGetRows[k].pname);
        // The throw is reached only during constant evaluation, where it becomes a build error. It
        // catches a row outside the pages and a pname listed twice, including a state row that
        // repeats a queried capability.
        if (slot < 0 || index[slot] != 0)
            throw "every Get row lies in a page, once";
        index[slot] = uint16_t(k + 1);
    }
    return index;
}();

// Null covers two cases: a pname outside the pages, and one inside a page that has no row.
const GetRow* findGetRow(GLenum pname)
{
    int slot = pageSlot(pname);
    if (slot < 0 || kGetIndex[slot] == 0)
        return nullptr;
    // Undoes the + 1 of the index; the test above has already ruled out 0.
    return &kGetRows[kGetIndex[slot] - 1];
}

// Copies a row's values straight out of the context. The storage type must match the real member,
// since nothing but the row tells how wide it is. Results land in the union member that fits the
// row's source kind.
void gatherField(GLContext* gc, const GetRow& row, GetValues& v)
{
    // Offsets are in bytes, hence the char pointer; the values are then fetched with memcpy, which
    // avoids reading them through a pointer of the wrong type.
    const char* base = reinterpret_cast<const char*>(gc) + row.where;
    for (int k = 0; k < row.count; ++k) {
        switch (row.store) {
        case Store::F32: std::memcpy(&v.f[k], base + 4 * k, 4); break;
        case Store::F64: {
            double d;
            std::memcpy(&d, base + 8 * k, 8);
            v.f[k] = float(d);
            break;
        }
        case Store::I32: std::memcpy(&v.i[k], base + 4 * k, 4); break;
        // Sixteen-bit enumerants, such as the hints and the depth function, are widened without a
        // sign, so values above 0x7FFF would stay positive.
        case Store::U16: {
            uint16_t h;
            std::memcpy(&h, base + 2 * k, 2);
            v.i[k] = h;
            break;
        }
        // Any nonzero byte becomes 1, so an integer or float query of a flag answers 1 and not the
        // raw byte.
        case Store::U8: v.b[k] = uint8_t(base[k] != 0); break;
        // Computed values and constants don't arrive here; _glDoGet handles them itself.
        default: break;
        }
    }
}

// ---------------------------------------------------------------------------
// Conversion

constexpr double kNormalizedToInt = 4294965000.0 * 0.5;  // 1.0 answers 2147482500

// Maps a destination kind to the element type written. The general template has no body, so a kind
// without a specialization fails to compile instead of writing elements of the wrong size.
template <GetDestination D>
struct Element;
template <> struct Element<GetDestination::Float> { using type = GLfloat; };
template <> struct Element<GetDestination::Double> { using type = GLdouble; };
template <> struct Element<GetDestination::Int> { using type = GLint; };
template <> struct Element<GetDestination::Boolean> { using type = GLboolean; };

// Converts element k by the rules of one source and destination pair. The choice is made at
// compile time, so each converter contains a single path.
template <GetSource S, GetDestination D>
typename Element<D>::type convertOne(const void* values, int k)
{
    if constexpr (S == GetSource::Float || S == GetSource::Normalized || S == GetSource::FourNormalized) {
        // Integers are the case where the three float kinds part. Float rounds: 2.5 gives 3 and
        // -2.5 gives -2. The normalized kinds scale and round down: 0.5 gives 1073741250 and -1.0
        // gives -2147482500. For a boolean, anything but zero is true, NaN included.
        const float x = static_cast<const float*>(values)[k];
        if constexpr (D == GetDestination::Float)
            return x;
        else if constexpr (D == GetDestination::Double)
            return double(x);
        else if constexpr (D == GetDestination::Boolean)
            return x == 0.0f ? GL_FALSE : GL_TRUE;
        else if constexpr (S == GetSource::Float)
            return lowWordOfTruncation(std::floor(double(x) + 0.5));  // to nearest, halves up
        else
            return lowWordOfTruncation(std::floor(double(x) * kNormalizedToInt));
    } else if constexpr (S == GetSource::Int) {
        // Integers aren't scaled, whatever the destination. A float holds them exactly only up to
        // 2^24 in magnitude, so 16777217 answers 16777216 through glGetFloatv.
        const int32_t x = static_cast<const int32_t*>(values)[k];
        if constexpr (D == GetDestination::Boolean)
            return x != 0 ? GL_TRUE : GL_FALSE;
        else
            return typename Element<D>::type(x);
    } else {
        // Flags become 0 or 1 in the destination type.
        const uint8_t x = static_cast<const uint8_t*>(values)[k];
        if constexpr (D == GetDestination::Boolean)
            return x != 0 ? GL_TRUE : GL_FALSE;
        else
            return typename Element<D>::type(x);
    }
}

// Runs one conversion over the array. The destination must have room for the elements written,
// which this function can't check through an untyped pointer.
template <GetSource S, GetDestination D>
void convertAll(const void* values, void* params, int n)
{
    // FourNormalized writes four elements whatever count is passed, except to booleans, which
    // follow the count. The rows of that kind in this table have count 4 anyway, so it matters to
    // callers of _glConvertResult that pass another count.
    if constexpr (S == GetSource::FourNormalized && D != GetDestination::Boolean)
        n = 4;
    auto* out = static_cast<typename Element<D>::type*>(params);
    for (int k = 0; k < n; ++k)
        out[k] = convertOne<S, D>(values, k);
}

using Converter = void (*)(const void*, void*, int);

// One row of the converter table. Positions 1 to 4 must agree with the numeric values of
// GetDestination: float, double, int, boolean. Position 0 is no destination and stays null.
template <GetSource S>
constexpr std::array<Converter, 5> convertersFrom()
{
    return {nullptr, convertAll<S, GetDestination::Float>, convertAll<S, GetDestination::Double>,
            convertAll<S, GetDestination::Int>, convertAll<S, GetDestination::Boolean>};
}

// By source kind, then destination kind; kinds 1 and 2 of the source
// convert nothing.
constexpr std::array<std::array<Converter, 5>, 7> kConverters = {
    convertersFrom<GetSource::Float>(), std::array<Converter, 5>{}, std::array<Converter, 5>{},
    convertersFrom<GetSource::Int>(), convertersFrom<GetSource::Boolean>(), convertersFrom<GetSource::Normalized>(),
    convertersFrom<GetSource::FourNormalized>(),
};

// The kind D and the pointer type T are given separately and must match, since _glDoGet receives
// an untyped pointer and sizes its writes by D alone.
template <GetDestination D, class T>
void getv(GLContext* gc, GLenum pname, T* params)
{
    // Comes before anything else, so a refused query leaves both params and the state that a query
    // may clear untouched.
    if (refusedInsideBeginEnd(gc))
        return;
    _glDoGet(pname, params, gc, D);
}

}  // namespace

// Truncates toward zero and keeps the low 32 bits, so out-of-range values wrap instead of
// saturating: -1.9 gives -1, 3000000000.0 gives -1294967296 and 2^32 + 5 gives 5. The fog index
// conversion depends on it too.
int32_t lowWordOfTruncation(double v)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, takes this
    // branch. Without the bound the cast to a 64-bit integer would be undefined.
    if (!(std::fabs(v) < 9223372036854775808.0))  // beyond 64 bits, or NaN
        return 0;
    // The value goes through unsigned types so that dropping the upper half is plain arithmetic
    // modulo 2^32.
    return int32_t(uint32_t(uint64_t(int64_t(v))));
}

// Looks the converter up by source and destination kind and runs it. A pair without a converter is
// ignored silently: nothing is written and no error is recorded.
void _glConvertResult(GLContext*, GetSource source, const void* values, GetDestination destination, void* params,
                      int n)
{
    // As unsigned indices, negative kinds become huge and fail the same range check.
    const size_t s = size_t(source), d = size_t(destination);
    // The ranges are tested before the table is read; the null test then catches the empty source
    // rows and destination 0.
    if (s >= kConverters.size() || d >= kConverters[0].size() || !kConverters[s][d])
        return;
    kConverters[s][d](values, params, n);
}

// Fetches and converts one pname. It doesn't check for Begin/End itself; getv does so for the
// public entry points, and any other caller has to see to it.
void _glDoGet(GLenum pname, void* params, GLContext* gc, GetDestination destination)
{
    const GetRow* row = findGetRow(pname);
    if (!row) {
        // An unknown pname leaves params unwritten.
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    GetValues v;
    // Kind and count are set before the gather runs, because it may replace them; set afterwards,
    // they would undo the changes of rasterColor and currentColor.
    v.source = row->source;
    v.count = row->count;
    switch (row->store) {
    case Store::Computed: row->gather(gc, pname, v); break;
    case Store::Constant: v.i[0] = int32_t(row->where); break;
    // The remaining stores are all context fields.
    default: gatherField(gc, *row, v); break;
    }
    // Uses the kind and count from v and not from the row, so that what the gather function
    // changed takes effect.
    _glConvertResult(gc, v.source, &v, destination, params, v.count);
}

// The four entry points differ only in the destination. For a fog colour component of 1.0 this one
// answers GL_TRUE, glGetIntegerv 2147482500, and the float and double forms 1.0.
void out_GetBooleanv(GLContext* gc, GLenum pname, GLboolean* params) { getv<GetDestination::Boolean>(gc, pname, params); }
void out_GetIntegerv(GLContext* gc, GLenum pname, GLint* params) { getv<GetDestination::Int>(gc, pname, params); }
void out_GetFloatv(GLContext* gc, GLenum pname, GLfloat* params) { getv<GetDestination::Float>(gc, pname, params); }
// Values are widened from the float or 32-bit buffer, so a double gives no more precision than
// glGetFloatv for float state.
void out_GetDoublev(GLContext* gc, GLenum pname, GLdouble* params) { getv<GetDestination::Double>(gc, pname, params); }

// Returns the recorded error and resets it, so the next call answers GL_NO_ERROR unless something
// fails in between. A call between Begin and End answers GL_NO_ERROR without clearing what is
// recorded.
GLenum out_GetError(GLContext* gc)
{
    if (refusedInsideBeginEnd(gc))
        return GL_NO_ERROR;
    // Saved before the reset, since the field is overwritten on the next line.
    GLenum e = gc->bind.error;
    gc->bind.error = GL_NO_ERROR;
    return e;
}

// The pointer returned belongs to the context's strings; the caller must not free or change it.
// Null is returned for an unknown name as well as for a refused call.
const GLubyte* out_GetString(GLContext* gc, GLenum name)
{
    if (refusedInsideBeginEnd(gc))
        return nullptr;
    const ContextStrings& s = gc->strings;
    const char* answer;
    switch (name) {
    case GL_VENDOR: answer = s.vendorString; break;
    case GL_RENDERER: answer = s.rendererString; break;
    case GL_VERSION: answer = s.versionString; break;
    case GL_EXTENSIONS: answer = s.extensionsString; break;
    default: recordError(gc, GL_INVALID_ENUM); return nullptr;
    }
    // Changes only the character type that GL prescribes; the bytes are the same.
    return reinterpret_cast<const GLubyte*>(answer);
}
