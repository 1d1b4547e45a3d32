// Points, lines and polygons: point size, line width and stipple, cull
// face, front face, polygon mode, offset and stipple; and glRect, which
// draws through the current vertex table.
#include "byte_swap.h"
#include "proc_functions.h"
#include "state/primitive_state.h"

#include "state/attribute_groups.h"
#include "state/setter_path.h"
#include "state/specialist.h"
#include "state/state_common.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

// Each byte value with its bits in reverse order.
const std::array<uint8_t, 256> __glMsbToLsbTable = [] {
    // Moves bit k to bit 7 - k, so 0x01 becomes 0x80 and 0x06 becomes 0x60. Reversing twice gives
    // the byte back, so the table serves both directions.
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        int r = 0;
        for (int k = 0; k < 8; ++k)
            r |= ((b >> k) & 1) << (7 - k);
        t[b] = uint8_t(r);
    }
    return t;
}();

// count is in 32-bit words, not bytes. Going through memcpy lets either pointer be unaligned, as a
// client's bitmap may be.
void memcpy_byteswapped(uint32_t count, const void* source, void* destination)
{
    const auto* s = static_cast<const uint8_t*>(source);
    auto* d = static_cast<uint8_t*>(destination);
    for (uint32_t i = 0; i < count; ++i, s += 4, d += 4) {
        uint32_t word;
        std::memcpy(&word, s, 4);
        word = swapUnitBytes(word);
        std::memcpy(d, &word, 4);
    }
}

uint16_t reverse16(uint16_t v)
{
    // The bytes trade places as well as being reversed: for 0x1234 the low byte 0x34 becomes 0x2C
    // on top and 0x12 becomes 0x48 below, giving 0x2C48.
    return uint16_t(__glMsbToLsbTable[v & 0xFF] << 8 | __glMsbToLsbTable[v >> 8]);
}

namespace {

// The integer conversions below clamp in floating point first, so that no
// value (NaN, infinities, huge sizes) reaches a conversion out of range.

uint32_t pointSizeRegister(float size)
{
    // The size is rounded to a whole number, limited to 31 and placed from bit 4 up: 2.6 gives 3
    // << 4 = 0x30, and 31 or more gives 0x1F0.
    const double n = double(size) + 0.5;
    if (!(n >= 1.0))
        return n >= 0.0 ? 0 : 1 << 4;  // 0 stays 0; below 0, and NaN, give 1
    return uint32_t(n >= 31.0 ? 31 : int(n)) << 4;
}

// Rounds to a whole width in 1..256: 0.3 gives 1 and 2.5 gives 3. The inverted test also sends a
// NaN to 1. lineWidth divides by the result plus 1 and relies on it being positive.
int lineWidthCode(float width)
{
    const double w = double(width) + 0.5;
    if (!(w >= 1.0))
        return 1;
    return w >= 256.0 ? 256 : int(w);
}

// f limited to [-limit, limit] by its magnitude; a NaN passes unchanged.
double clampMagnitude(double f, double limit)
{
    if (std::fabs(f) > limit)
        return f < 0 ? -limit : limit;
    return f;
}

// A register word: v times scale rounded half away from zero, limited to
// the 32-bit range; a NaN gives 0.
int32_t fixedWord(double v, double scale)
{
    if (v != v)
        return 0;
    // Limiting before the cast keeps it in range: 2147483647.5 still truncates to 2147483647.
    // Adding or subtracting 0.5 by sign makes 0.5 give 1 and -0.5 give -1.
    const double x = clampMagnitude(v * scale, 2147483647.0);
    return int32_t(x >= 0 ? x + 0.5 : x - 0.5);
}

// The setters here share one pattern: refuse inside begin/end, check the arguments, store the
// client's value and its derived words, then hand the group and its writer to settle for path P.
// The state has to be stored first, because a writer such as writePolygonMode reads it from the
// context.
template <SetterPath P>
void pointSize(GLContext* gc, GLfloat size)
{
    if (refusedInsideBeginEnd(gc))
        return;
    if (size <= 0.0f) {
        recordError(gc, GL_INVALID_VALUE);
        return;
    }
    gc->raster.pointSize = size;
    gc->raster.pointSizeDerived = pointSizeRegister(size);
    settle<P>(gc, kGroupPoint, kRegisterWords, writePointGroup);
}

template <SetterPath P>
void lineWidth(GLContext* gc, GLfloat width)
{
    if (refusedInsideBeginEnd(gc))
        return;
    if (width <= 0.0f) {
        recordError(gc, GL_INVALID_VALUE);
        return;
    }
    RasterState& r = gc->raster;
    const int w = lineWidthCode(width);
    // This is 32 / (w + 1) rounded up, the smallest q for which q * (w + 1) reaches 32. Width 3
    // gives 35 / 4 = 8, so the high value is 32 >> 1 = 16 and the low one 8. Width 100 gives q =
    // 1, and 101 >> 1 = 50 is cut to 31.
    const int q = (w + 32) / (w + 1);
    r.lineWidth = width;
    r.lineWidthDerived = w;
    r.lineWidthParamHigh = std::min((q * (w + 1)) >> 1, 31);
    r.lineWidthParamLow = std::min(q, 31);
    settle<P>(gc, kGroupLine, kLineWidthWords, writeLineWidthWords);
}

template <SetterPath P>
void lineStipple(GLContext* gc, GLint factor, GLushort pattern)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // An out-of-range factor is clamped without an error, so 0 counts as 1.
    gc->raster.lineStippleRepeat = std::clamp(factor, 1, 256);
    // Pattern bit 0, the first one GL uses along a line, ends up in bit 31: 0x00FF becomes
    // 0xFF000000.
    gc->raster.lineStippleWord = uint32_t(reverse16(pattern)) << 16;
    settle<P>(gc, kGroupLine, kLineStippleWords, writeLineStippleWords);
}

// Two bits for each face, front in bits 2-3 and back in bits 0-1. No valid face gives 0, so
// cullFace and polygonMode also use this as their check of the argument.
uint32_t cullCode(GLenum mode)
{
    switch (mode) {
    case GL_FRONT: return 0xC;
    case GL_BACK: return 0x3;
    case GL_FRONT_AND_BACK: return 0xF;
    default: return 0;
    }
}

// The polygon register for a new cull face while culling is on.  With
// two-sided lighting, culling only front faces switches to the front-cull
// set (back faces drawn as front faces); any other face leaves it.
uint32_t* writeCullFace(GLContext* gc, uint32_t* w)
{
    // With culling off nothing is written; the new face stays in the context, where a later writer
    // finds it.
    if (!(gc->enable.rasterEnables & kRasterCullFace))
        return w;
    const RasterState& r = gc->raster;
    TransformState& t = gc->transform;
    uint32_t m = r.polygonModeBits;
    if ((gc->enable.lightEnables & kLightLighting) && gc->light.lightModelTwoSide) {
        // Culling front faces is done here by setting the back-face cull bits, 0x3, while
        // negateMatrices is on, so that the back faces pass as front faces. It applies only with
        // no sphere-map coordinates in use.
        if (r.cullFaceBits == 0xC && gc->texture.sphereMapCoords == 0) {
            m |= 0x3;
            // The switch is written only when negateMatrices changes, so repeated calls do not
            // emit it again. The flag has to follow the written words, or the next call would skip
            // a switch it needs.
            if (!t.negateMatrices) {
                w = EnableSWWConstAlpha(gc, w);
                t.negateMatrices = 1;
            }
        } else {
            if (t.negateMatrices) {
                w = DisableSWWConstAlpha(gc, w);
                t.negateMatrices = 0;
            }
            // 0x100 is added only when back faces are kept. cullFaceBits is then 0xC, and this
            // branch is reached with it when sphere-map coordinates are in use.
            m |= r.cullFaceBits | ((r.cullFaceBits & 3) ? 0 : 0x100);
        }
    } else {
        m |= r.cullFaceBits;
    }
    // Room is reserved only now, from the current w, because the switch above may already have
    // moved it forward.
    return putWords(reserveAt(gc, w, kRegisterWords), stateHeader(statereg::Polygon, 0x05), m);
}

template <SetterPath P>
void cullFace(GLContext* gc, GLenum mode)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // The code is worked out before anything is stored, so a bad mode leaves both the enumerant
    // and its bits unchanged.
    const uint32_t code = cullCode(mode);
    if (!code) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->raster.cullFaceMode = mode;
    gc->raster.cullFaceBits = code;
    // The workaround sets ask for their own room.
    settle<P>(gc, kGroupPolygon, 0, writeCullFace);
}

template <SetterPath P>
void frontFace(GLContext* gc, GLenum mode)
{
    if (refusedInsideBeginEnd(gc))
        return;
    if (mode != GL_CW && mode != GL_CCW) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->raster.frontFace = mode;
    settle<P>(gc, kGroupPolygon, kRegisterWords, writeFrontFaceWords);
}

uint32_t* writePolygonMode(GLContext* gc, uint32_t* w)
{
    const RasterState& r = gc->raster;
    // Mode and cull bits share the same two-bit fields. A culled face has 3 there, which wins over
    // any mode when the two are combined, so polygonModeBits can stay free of culling and the mode
    // returns once culling is turned off.
    const uint32_t cull = (gc->enable.rasterEnables & kRasterCullFace) ? r.cullFaceBits : 0;
    return putWords(w, stateHeader(statereg::Polygon, 0x01), r.polygonModeBits | cull);
}

template <SetterPath P>
void polygonMode(GLContext* gc, GLenum face, GLenum mode)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // Relies on GL_POINT, GL_LINE and GL_FILL being consecutive enumerants.
    if (mode < GL_POINT || mode > GL_FILL || !cullCode(face)) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    RasterState& r = gc->raster;
    const uint32_t c = 2 - (mode - GL_POINT);
    switch (face) {
    case GL_FRONT:
        r.polygonModeBits = (r.polygonModeBits & ~0xCu) | c << 2;
        r.polygonMode[0] = mode;
        break;
    case GL_BACK:
        r.polygonModeBits = (r.polygonModeBits & ~0x3u) | c;
        r.polygonMode[1] = mode;
        break;
    // Only GL_FRONT_AND_BACK gets here, since the check above has refused other faces. Both fields
    // are replaced, so no old bits need masking.
    default:
        r.polygonModeBits = c << 2 | c;
        r.polygonMode[0] = r.polygonMode[1] = mode;
        break;
    }
    // Zero bits mean that both faces are filled, so this is true as soon as one face is drawn as
    // lines or points.
    r.polygonModeNotFill = (r.polygonModeBits & 0xF) != 0;
    settle<P>(gc, kGroupPolygon, kRegisterWords, writePolygonMode);
}

template <SetterPath P>
void polygonOffset(GLContext* gc, GLfloat factor, GLfloat units)
{
    if (refusedInsideBeginEnd(gc))
        return;
    RasterState& r = gc->raster;
    r.polygonOffsetFactor = factor;
    r.polygonOffsetUnits = units * gc->visual.depthUnit;
    // The factor is held to 63 either way and kept in sixteenths: 1.5 gives 24, and the largest
    // word is 63 * 16 = 1008. The unrounded factor stays in polygonOffsetFactor.
    r.polygonOffsetFactorWord = fixedWord(clampMagnitude(factor, 63.0), 16.0);
    // The product can still exceed 32 bits after this limit, from an offset of about 128 upwards;
    // fixedWord then holds it at 2147483647.
    r.polygonOffsetUnitsWord = fixedWord(clampMagnitude(r.polygonOffsetUnits, 16777215.0), 16777215.0);
    settle<P>(gc, kGroupPolygon, kPolygonOffsetWords, writePolygonOffsetWords);
}

// The store settings an unpack reads with.
const PixelStoreState& unpackStore(GLContext* gc)
{
    return gc->pixel.activePixelStore ? *gc->pixel.activePixelStore : gc->pixel.pixelStore;
}

// Turns the client's 32 x 32 bitmap into one word for each row with the first pixel in bit 31,
// whatever the row length, skips and bit order of the store. out_GetPolygonStipple reads the rows
// in this same form.
void unpackStipple(GLContext* gc, const GLubyte* mask, uint32_t rows[32])
{
    const PixelStoreState& ps = unpackStore(gc);
    const size_t length = ps.unpackRowLength > 0 ? size_t(ps.unpackRowLength) : 32;
    const size_t a = size_t(ps.unpackAlignment);
    // Bytes from row to row, rounded up to the alignment. Length 32 with alignment 4 gives 63 / 8
    // = 7, 7 / 4 = 1, so 4 bytes; with alignment 8 it gives 95 / 8 = 11, 11 / 8 = 1, so 8 bytes.
    const size_t stride = (length + 8 * a - 1) / 8 / a * a;
    const int skipPixels = ps.unpackSkipPixels;
    // Whole bytes of the pixel skip go into the pointer and the rest into s: a skip of 10 moves
    // one byte on and leaves 2 bits.
    const uint8_t* row = mask + size_t(ps.unpackSkipRows) * stride + size_t(skipPixels >> 3);
    const int s = skipPixels & 7;
    const bool lsb = ps.unpackLsbFirst != 0;
    // Rows that are tightly packed, byte-aligned and high bit first need only their bytes swapped,
    // all 32 in one pass.
    if (!lsb && s == 0 && stride == 4) {
        memcpy_byteswapped(32, row, rows);
        return;
    }
    for (int y = 0; y < 32; ++y, row += stride) {
        // The fifth byte is read only when the row starts inside a byte; otherwise the last row
        // would be read one byte past its end. LSB-first bytes are reversed here, so the shifts
        // below serve both orders.
        uint8_t b[5];
        for (int i = 0; i < (s ? 5 : 4); ++i)
            b[i] = lsb ? __glMsbToLsbTable[row[i]] : row[i];
        uint32_t word = 0;
        for (int i = 0; i < 4; ++i) {
            // Joins the low bits of one byte with the high bits of the next. With s = 2, 0x3F and
            // 0xC0 give 0xFC | 0x03 = 0xFF; the cast drops the skipped pixels shifted out on top.
            const uint32_t v = s ? uint8_t(b[i] << s | b[i + 1] >> (8 - s)) : b[i];
            word |= v << (24 - 8 * i);
        }
        rows[y] = word;
    }
}

template <SetterPath P>
void polygonStipple(GLContext* gc, const GLubyte* mask)
{
    if (refusedInsideBeginEnd(gc))
        return;
    unpackStipple(gc, mask, gc->raster.polygonStipple);
    settle<P>(gc, kGroupPolygonStipple, 34, writePolygonStippleGroup);
}

// The rectangle: four corners through the current vertex table.
void rect(GLContext* gc, float x1, float y1, float x2, float y2)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // Goes round the rectangle from (x1, y1) through (x2, y1) and (x2, y2) to (x1, y2). The arrays
    // are temporaries that live until the call returns, so _glRect must not keep the pointers.
    _glRect(gc, std::array{x1, y1}.data(), std::array{x2, y1}.data(), std::array{x2, y2}.data(),
            std::array{x1, y2}.data());
}

}  // namespace

// Makes no begin/end check, so the caller must be outside a pair, as rect ensures. Each corner is
// two floats.
void _glRect(GLContext* gc, const float* a, const float* b, const float* c, const float* d)
{
    // Read once, so Begin, the four vertices and End all go through the same table even if the
    // context's pointer changes in between.
    ProcTable* t = gc->tables.specialistProcs;
    t->Begin(GL_QUADS);
    for (const float* v : {a, b, c, d})
        t->Vertex2fv(v);
    t->End();
}

void out_PointSize(GLContext* gc, GLfloat size) { pointSize<SetterPath::Record>(gc, size); }
void rout_PointSize(GLContext* gc, GLfloat size) { pointSize<SetterPath::Render>(gc, size); }
void out_LineWidth(GLContext* gc, GLfloat width) { lineWidth<SetterPath::Record>(gc, width); }
void rout_LineWidth(GLContext* gc, GLfloat width) { lineWidth<SetterPath::Render>(gc, width); }
void out_LineStipple(GLContext* gc, GLint factor, GLushort pattern) { lineStipple<SetterPath::Record>(gc, factor, pattern); }
void rout_LineStipple(GLContext* gc, GLint factor, GLushort pattern) { lineStipple<SetterPath::Render>(gc, factor, pattern); }
void out_CullFace(GLContext* gc, GLenum mode) { cullFace<SetterPath::Record>(gc, mode); }
void rout_CullFace(GLContext* gc, GLenum mode) { cullFace<SetterPath::Render>(gc, mode); }
void out_FrontFace(GLContext* gc, GLenum mode) { frontFace<SetterPath::Record>(gc, mode); }
void rout_FrontFace(GLContext* gc, GLenum mode) { frontFace<SetterPath::Render>(gc, mode); }
void out_PolygonMode(GLContext* gc, GLenum face, GLenum mode) { polygonMode<SetterPath::Record>(gc, face, mode); }
void rout_PolygonMode(GLContext* gc, GLenum face, GLenum mode) { polygonMode<SetterPath::Render>(gc, face, mode); }
void out_PolygonOffset(GLContext* gc, GLfloat factor, GLfloat units) { polygonOffset<SetterPath::Record>(gc, factor, units); }
void rout_PolygonOffset(GLContext* gc, GLfloat factor, GLfloat units) { polygonOffset<SetterPath::Render>(gc, factor, units); }
void out_PolygonStipple(GLContext* gc, const GLubyte* mask) { polygonStipple<SetterPath::Record>(gc, mask); }

// The stipple as a 32 x 32 bitmap under the context's pack settings.  Bit
// i of a row (from its first pixel) lands at bit position skip + i counted
// from the first byte's high bit, or from its low bit with LSB-first order;
// the bits of the partial bytes around the row keep their values.
void out_GetPolygonStipple(GLContext* gc, GLubyte* mask)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // Uses the context's own store, not activePixelStore as the unpack does.
    const PixelStoreState& ps = gc->pixel.pixelStore;
    const size_t length = ps.packRowLength > 0 ? size_t(ps.packRowLength) : 32;
    const size_t a = size_t(ps.packAlignment);
    const size_t stride = (length + 8 * a - 1) / (8 * a) * a;
    const size_t skipPixels = size_t(std::max(ps.packSkipPixels, 0));
    uint8_t* row = mask + size_t(std::max(ps.packSkipRows, 0)) * stride + skipPixels / 8;
    const size_t s = skipPixels % 8;
    const bool lsb = ps.packLsbFirst != 0;
    for (int y = 0; y < 32; ++y, row += stride) {
        const uint32_t word = gc->raster.polygonStipple[y];
        for (size_t i = 0; i < 32; ++i) {
            // With a skip of 3, pixel 6 is at p = 9: byte 1 of the row, mask 0x40 high bit first
            // or 0x02 LSB first.
            const size_t p = s + i;
            const uint8_t bit = uint8_t(1u << (lsb ? p % 8 : 7 - p % 8));
            if ((word >> (31 - i)) & 1)
                row[p / 8] |= bit;
            else
                row[p / 8] &= uint8_t(~bit);
        }
    }
}
void rout_PolygonStipple(GLContext* gc, const GLubyte* mask) { polygonStipple<SetterPath::Render>(gc, mask); }

// The rectangle forms: corners converted to float, doubles rounded.
template <class T>
void rectOf(GLContext* gc, T x1, T y1, T x2, T y2)
{
    // Integers beyond 24 bits are rounded too, so 16777217 becomes 16777216.
    rect(gc, float(x1), float(y1), float(x2), float(y2));
}

void out_Rectf(GLContext* gc, GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2) { rectOf(gc, x1, y1, x2, y2); }
void out_Rectd(GLContext* gc, GLdouble x1, GLdouble y1, GLdouble x2, GLdouble y2) { rectOf(gc, x1, y1, x2, y2); }
void out_Recti(GLContext* gc, GLint x1, GLint y1, GLint x2, GLint y2) { rectOf(gc, x1, y1, x2, y2); }
void out_Rects(GLContext* gc, GLshort x1, GLshort y1, GLshort x2, GLshort y2) { rectOf(gc, x1, y1, x2, y2); }
// In the vector forms a and b are opposite corners, each an x followed by a y.
void out_Rectfv(GLContext* gc, const GLfloat* a, const GLfloat* b) { rectOf(gc, a[0], a[1], b[0], b[1]); }
void out_Rectdv(GLContext* gc, const GLdouble* a, const GLdouble* b) { rectOf(gc, a[0], a[1], b[0], b[1]); }
void out_Rectiv(GLContext* gc, const GLint* a, const GLint* b) { rectOf(gc, a[0], a[1], b[0], b[1]); }
void out_Rectsv(GLContext* gc, const GLshort* a, const GLshort* b) { rectOf(gc, a[0], a[1], b[0], b[1]); }
