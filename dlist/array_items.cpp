// Array draws in lists.  GL reads the client arrays when an array draw is
// compiled, so the items hold copies: every array converted once into a
// tightly packed region of floats (colours possibly of bytes), laid out so
// that the replay feeds the specialised DrawArrays emitters as they are.
// Element draws become one DrawArrays item per primitive; ArrayElement
// becomes the per-vertex calls it stands for.
#include "dlist/array_items.h"

#include "arrays/arrays.h"
#include "arrays/record_draws.h"
#include "core/error.h"
#include "dlist/compile_forms.h"
#include "dlist/list_items.h"
#include "emitters/tables.h"
#include "float_rounding.h"
#include "proc_functions.h"

#include <array>
#include <cstring>
#include <span>
#include <tuple>
#include <vector>

namespace {

using compileform::executeFirst;
using compileform::roundUp4;

// GL primitive modes run without gaps from GL_POINTS (0) to GL_POLYGON (9), and GLenum is
// unsigned, so one greater-than test refuses every invalid mode.
constexpr uint32_t kLastListMode = GL_POLYGON;
// Items larger than this are refused as lack of memory: the sizes are
// computed in 64 bits and never wrap.
constexpr uint64_t kMaxArrayData = 0x10000000;

// The arrays of an item, in region order.
enum Region : int { RNormal, RColor, RIndex, RTex0, RTex1, REdge, RSecondary, RFog, RVertex, kRegionCount };
// Indexed by Region, like kRegionEnable below and the two tables in writeRegions. The set() calls
// of _glInitVAState walk the regions in this same order, so a change of order has to be made in
// all of these places.
constexpr int kRegionArray[kRegionCount] = {kNormalArray,   kColorArray,   kIndexArray,
                                            kTexCoordArray0, kTexCoordArray1, kEdgeFlagArray,
                                            kSecondaryColorArray, kFogCoordArray, kVertexArray};
// The bit of clientArrayEnables, and so of a descriptor's arrayEnables, that turns each region's
// array on.
constexpr uint32_t kRegionEnable[kRegionCount] = {0x10, 0x8, 0x4, 0x80, 0x100, 0x2, 0x40, 0x20, 0x1};

// One primitive's vertices: element `first + k`, or the k-th index, of
// each array as primitive p reads it.
struct Run {
    // The primitive's position in the caller's arrays, handed to arrayElement. It still counts the
    // empty primitives that were skipped, so it can differ from the run's position in its span.
    int p;
    int32_t first;
    int32_t count;
    const uint8_t* indices;  // none for an array draw
    uint32_t indexBytes;
};

// An array draw counts up from first; an element draw ignores first and looks the element up. With
// first 10 and no indices, k = 2 gives element 12; with indices {7, 3, 9} it gives 9.
int32_t elementOf(const Run& r, int32_t k)
{
    if (!r.indices)
        return r.first + k;
    switch (r.indexBytes) {
    case 1: return r.indices[k];
    case 2: {
        // Copied rather than dereferenced, because the client's index pointer need not be aligned
        // for the type.
        uint16_t v;
        std::memcpy(&v, r.indices + 2 * k, 2);
        return v;
    }
    default: return int32_t(loadWord(r.indices + 4 * k));
    }
}

// Hands f the address of each vertex's data, run after run, so a callback that appends its output
// packs all runs back to back. A run with no vertices adds nothing.
template <class F>
void forEachVertex(const VertexArrayState* a, int which, std::span<const Run> runs, F f)
{
    for (const Run& r : runs)
        for (int32_t k = 0; k < r.count; ++k)
            f(arrayElement(a, which, r.p, elementOf(r, k)));
}

// Calls f with a value of the array's type: f.template operator()<T>().
template <class F>
void withType(GLenum type, F f)
{
    // For a type not listed here f is not called at all, so a caller's result must already be
    // valid before the call.
    switch (type) {
    case GL_BYTE: return f.template operator()<GLbyte>();
    case GL_UNSIGNED_BYTE: return f.template operator()<GLubyte>();
    case GL_SHORT: return f.template operator()<GLshort>();
    case GL_UNSIGNED_SHORT: return f.template operator()<GLushort>();
    case GL_INT: return f.template operator()<GLint>();
    case GL_UNSIGNED_INT: return f.template operator()<GLuint>();
    case GL_FLOAT: return f.template operator()<GLfloat>();
    case GL_DOUBLE: return f.template operator()<GLdouble>();
    default: return;
    }
}

// Component j of the element at e. The copy allows any client stride and alignment.
template <class T>
T component(const uint8_t* e, int j)
{
    T v;
    std::memcpy(&v, e + j * int(sizeof(T)), sizeof(T));
    return v;
}

// The value as a float: integers and doubles rounded to nearest.
template <class T>
float valueFloat(T c)
{
    return asSingle(float(c));
}

// The normalised float of a colour or an integer normal component.
template <class T>
float normalizedFloat(T c)
{
    // Signed types map c to (2c + 1) / (2^bits - 1), which reaches both ends exactly but has no
    // zero: for bytes -128 gives -255/255 = -1, 127 gives 255/255 = 1, and 0 gives 1/255. Unsigned
    // types divide by their largest value. The product is rounded to single before the addition,
    // so merging the two steps could change the last bit.
    if constexpr (std::is_same_v<T, GLbyte>) {
        constexpr float k2 = 2.0f / 255.0f, k1 = 1.0f / 255.0f;
        return asSingle(asSingle(float(c) * k2) + k1);
    } else if constexpr (std::is_same_v<T, GLshort>) {
        constexpr float k2 = 2.0f / 65535.0f, k1 = 1.0f / 65535.0f;
        return asSingle(asSingle(float(c) * k2) + k1);
    } else if constexpr (std::is_same_v<T, GLubyte>) {
        return asSingle(float(c) / 255.0f);
    } else if constexpr (std::is_same_v<T, GLushort>) {
        return asSingle(float(c) / 65535.0f);
    } else if constexpr (std::is_same_v<T, GLint>) {
        // D is the float nearest 1 / 4294965000.
        const float d = std::bit_cast<float>(0x2F800004u), d2 = std::bit_cast<float>(0x30000004u);
        // d2 is exactly twice d, as only the exponent differs, so this is the same (2c + 1) form
        // as for bytes and shorts. The integer is rounded to a float first, because a float cannot
        // hold all 32 bits.
        return asSingle(asSingle(valueFloat(c) * d2) + d);
    } else if constexpr (std::is_same_v<T, GLuint>) {
        return asSingle(valueFloat(c) * std::bit_cast<float>(0x2F800004u));
    } else {
        // Floats and doubles count as normalised already and are neither scaled nor clamped.
        return valueFloat(c);
    }
}

// The byte of a colour component stored as bytes.
template <class T>
uint8_t colorByte(T c, bool clamp)
{
    if constexpr (std::is_same_v<T, GLbyte>) {
        // The same 2c + 1 as the float form, on a scale of 255: 0 gives 1, 64 gives 129, 127 gives
        // 255. Negative components become 0.
        return c < 0 ? 0 : uint8_t(2 * c + 1);
    } else if constexpr (std::is_same_v<T, GLubyte>) {
        return c;
    } else if constexpr (std::is_same_v<T, GLshort>) {
        // The sign bit is known to be clear, so the shift keeps the top eight of the 15 value
        // bits: 32767 >> 7 is 255, and anything below 128 becomes 0.
        return c < 0 ? 0 : uint8_t(c >> 7);
    } else if constexpr (std::is_same_v<T, GLushort>) {
        return uint8_t(c >> 8);
    } else if constexpr (std::is_same_v<T, GLint>) {
        // Keeps the top eight of the 31 value bits, so 2147483647 gives 255.
        return c < 0 ? 0 : uint8_t(c >> 23);
    } else if constexpr (std::is_same_v<T, GLuint>) {
        return uint8_t(c >> 24);
    } else {
        float v = valueFloat(c);
        // Only secondary colours ask for the clamp; primary float colours come here only after
        // ColorArrayIsByteExact found them within [0, 1]. A NaN fails both comparisons and becomes
        // 0.
        if (clamp)
            v = v > 1.0f ? 1.0f : v >= 0.0f ? v : 0.0f;
        return kxUnitColorByte(v);
    }
}

// How an array's components become a region's.
enum class Store { Values, Normals, ColorFloats, ColorBytes, SecondaryBytes, Flags };

// Writes one array's vertices, tightly packed, at dst. The caller has sized the region for the
// same runs and the same Store; nothing here checks the room.
void copyRegion(const VertexArrayState* a, int which, std::span<const Run> runs, Store how, uint8_t* dst)
{
    const ClientArray& c = a->clientArrays[which];
    const int size = c.size;
    if (how == Store::Flags) {
        // One byte per vertex, copied as it is and without looking at the array's type.
        forEachVertex(a, which, runs, [&](const uint8_t* e) { *dst++ = *e; });
        return;
    }
    // Float arrays packed as the region is copied whole.
    if (c.type == GL_FLOAT && how != Store::ColorBytes && how != Store::SecondaryBytes && runs.size() == 1 &&
        !runs[0].indices && c.stride == 4 * size) {
        // Only a single run without indices lies in one piece in client memory, and only a stride
        // of exactly 4 * size leaves no gaps. Floats need no conversion even as normals or
        // colours, since normalizedFloat returns them unscaled. Three floats at stride 12 for 100
        // vertices are one copy of 1200 bytes.
        std::memcpy(dst, arrayElement(a, which, runs[0].p, runs[0].first), 4 * size_t(size) * size_t(runs[0].count));
        return;
    }
    withType(c.type, [&]<class T>() {
        forEachVertex(a, which, runs, [&](const uint8_t* e) {
            if (how == Store::ColorBytes || how == Store::SecondaryBytes) {
                // The fourth byte starts at 0xFF, so a three-component colour is stored opaque and
                // every entry fills a whole word. Secondary colours take at most three components
                // and keep that 0xFF.
                uint8_t b[4] = {0, 0, 0, 0xFF};
                for (int j = 0; j < size && j < (how == Store::SecondaryBytes ? 3 : 4); ++j)
                    b[j] = colorByte(component<T>(e, j), how == Store::SecondaryBytes);
                std::memcpy(dst, b, 4);
                dst += 4;
                return;
            }
            for (int j = 0; j < size; ++j) {
                const T v = component<T>(e, j);
                // Colours are normalised from any type and normals only from integer types.
                // Indices, texture coordinates, fog and positions keep their numeric value, so a
                // short 5 becomes 5.0.
                const bool normalized = how == Store::ColorFloats || (how == Store::Normals && std::is_integral_v<T>);
                const float f = normalized ? normalizedFloat(v) : valueFloat(v);
                std::memcpy(dst, &f, 4);
                dst += 4;
            }
        });
    });
}

// Whether every colour of the runs fits a byte as it is: unsigned types
// always, signed ones without a negative component, floats within [0, 1].
bool ColorArrayIsByteExact(const VertexArrayState* a, std::span<const Run> runs)
{
    const ClientArray& c = a->clientArrays[kColorArray];
    bool exact = true;
    withType(c.type, [&]<class T>() {
        // std::is_signed is true for float and double as well as for the signed integers, so only
        // the unsigned types skip the scan.
        if constexpr (std::is_signed_v<T>) {
            for (const Run& r : runs) {
                // The first failure ends this loop, and the loops of any later runs end before
                // their first read.
                for (int32_t k = 0; k < r.count && exact; ++k) {
                    const uint8_t* e = arrayElement(a, kColorArray, r.p, elementOf(r, k));
                    for (int j = 0; j < c.size; ++j) {
                        const T v = component<T>(e, j);
                        // Only the range is tested, not precision: 0.3 passes although a byte has
                        // just 256 levels. A NaN fails both comparisons, so such an array stays in
                        // floats.
                        if constexpr (std::is_floating_point_v<T>)
                            exact = exact && v >= T(0) && v <= T(1);
                        else
                            exact = exact && v >= 0;
                    }
                }
            }
        }
    });
    return exact;
}

// The colour field of a recorded draw: in an RGBA visual the colour
// region streams, in a colour-index visual the index region does, and the
// other region is data only.  Lists are shared between contexts of either
// visual, so the replay asks again for the visual it draws in.
struct ColorStream {
    // key goes into the descriptor's typeBits and from there into the emitter choice; codes goes
    // into its streamCodes. Both are zero when no colour is streamed.
    uint32_t key, codes;
};
// The replay clears these bits from the recorded typeBits before it adds the key for its own
// visual. Every key that colorStreamOf can answer must lie within them.
constexpr uint32_t kColorKeyBits = kKeyColor | 0x4000;  // the colour kinds and the index
// Works from the descriptor's colour and index sizes alone, so compile and replay can share it.
// CompileArrayData must have filled those sizes before it asks.
ColorStream colorStreamOf(bool rgba, const DrawArraysDescriptor& d)
{
    if (!rgba)
        return (d.arrayEnables & 0x4) && d.indexBytes ? ColorStream{0x4000, 0xA00} : ColorStream{0, 0};
    if (!(d.arrayEnables & 0x8) || !d.colorBytes || !d.colorComponents)
        return {0, 0};
    // A stride of 4 marks byte colours, which are recorded with four components; float colours of
    // three or four components have a stride of 12 or 16.
    if (d.colorStride == 4)
        return {0x2, 0x500};
    return d.colorComponents == 3 ? ColorStream{0x4, 0x380} : ColorStream{0x6, 0x780};
}

// The region layout of the arrays enabled for `count` vertices: fills the
// descriptor's sizes, strides, type bits and stream codes, answers the
// data bytes (more than kMaxArrayData: too large to record).
uint64_t CompileArrayData(GLContext* gc, const VertexArrayState* a, DrawArraysDescriptor& d, uint32_t count,
                          bool compressColors)
{
    // Fills only the layout and reads no vertex data. The type bits and stream codes are added
    // with OR, so the descriptor must arrive with both at zero.
    const uint32_t en = d.arrayEnables;
    const ClientArray* c = a->clientArrays;
    const bool rgba = gc->visual.rgbaMode;
    uint64_t total = 0;
    // Adds one region if its array is enabled, rounded up to whole words: five edge flags take 8
    // bytes. The size kept in the descriptor is cut to 32 bits, which is harmless because the
    // total is summed in 64 bits and recordDraw refuses a large one before any region size is
    // used. With a count of 0 it still answers true, with a size of 0.
    auto region = [&](uint32_t bit, uint32_t perVertex, uint32_t& bytes) {
        if (!(en & bit))
            return false;
        const uint64_t b = (uint64_t(perVertex) * count + 3) & ~uint64_t(3);
        bytes = uint32_t(b);
        total += b;
        return true;
    };
    // Normals are stored as three floats whatever the client's type.
    if (region(0x10, 12, d.normalBytes)) {
        d.typeBits |= 0x8;
        d.streamCodes |= 0x40;
    }
    // Unsigned byte colours stay bytes regardless of the compression option, which only decides
    // about the other types.
    const bool colorBytes = c[kColorArray].type == GL_UNSIGNED_BYTE || compressColors;
    const uint32_t colorSize = uint32_t(c[kColorArray].size);
    // Byte colours take four bytes and count as four components even when the client supplies
    // three; copyRegion fills in the alpha.
    if (region(0x8, colorBytes ? 4 : 4 * colorSize, d.colorBytes)) {
        d.colorComponents = uint8_t(colorBytes ? 4 : colorSize);
        d.colorStride = uint8_t(colorBytes ? 4 : 4 * colorSize);
    }
    region(0x4, 4, d.indexBytes);
    // Has to follow the colour and index regions, whose byte sizes decide which stream exists.
    const ColorStream color = colorStreamOf(rgba, d);
    d.typeBits |= color.key;
    d.streamCodes |= color.codes;
    for (int unit = 0; unit < 2; ++unit) {
        const uint32_t size = uint32_t(c[unit ? kTexCoordArray1 : kTexCoordArray0].size);
        // A size outside 1 to 4 leaves the unit without a region. Its byte count stays 0, which
        // makes writeRegions skip it and moves the replay's region pointer by nothing.
        if (size < 1 || size > 4 || !region(0x80u << unit, 4 * size, d.texCoordBytes[unit]))
            continue;
        d.texCoordStride[unit] = uint8_t(4 * size);
        constexpr uint32_t kUnit0Codes[4] = {0x300000, 0x700000, 0xB00000, 0xF00000};
        constexpr uint32_t kUnit1Codes[4] = {0x6000000, 0xE000000, 0x16000000, 0x1E000000};
        // For unit 0 the type bit tells sizes 2 and 4 apart from the rest, while unit 1 has one
        // bit for all sizes. The stream code carries the exact size in both: two components on
        // unit 0 give 8 bytes per vertex, type bit 0x10 and code 0x700000.
        d.typeBits |= unit ? 0x80000 : size == 2 ? 0x10 : size == 4 ? 0x20 : 0x40000;
        d.streamCodes |= unit ? kUnit1Codes[size - 1] : kUnit0Codes[size - 1];
    }
    if (region(0x2, 1, d.edgeFlagBytes)) {
        d.typeBits |= 0x2000;
        d.streamCodes |= 0x1000;
    }
    if (region(0x40, 4, d.secondaryColorBytes)) {
        d.typeBits |= 0x20000;
        d.streamCodes |= 0x50000;
    }
    if (region(0x20, 4, d.fogBytes)) {
        d.typeBits |= 0x10000;
        d.streamCodes |= 0x2000;
    }
    const uint32_t vertexSize = uint32_t(c[kVertexArray].size);
    // With any other size, or no vertex array, no position code is set. The item is still
    // recorded, but replayItem finds nothing to draw in it.
    if (vertexSize >= 2 && vertexSize <= 4 && region(0x1, 4 * vertexSize, d.vertexBytes)) {
        d.vertexStride = uint8_t(4 * vertexSize);
        // Three components are the default and need no bit; two and four share 0x1000. The code
        // below tells them apart: 7, 8 and 9 for sizes 2, 3 and 4.
        d.typeBits |= vertexSize == 3 ? 0 : 0x1000;
        d.streamCodes |= 5 + vertexSize;
    }
    return total;
}

// The regions' data in region order; answers the end.
uint8_t* writeRegions(const VertexArrayState* a, const DrawArraysDescriptor& d, std::span<const Run> runs,
                      uint8_t* out)
{
    // In Region order, as are the stores below.
    const uint32_t bytes[kRegionCount] = {d.normalBytes,      d.colorBytes,       d.indexBytes,
                                          d.texCoordBytes[0], d.texCoordBytes[1], d.edgeFlagBytes,
                                          d.secondaryColorBytes, d.fogBytes,      d.vertexBytes};
    // The colour's form is read back from the stride that CompileArrayData chose, so the data
    // matches the layout already in the descriptor.
    const Store stores[kRegionCount] = {Store::Normals, d.colorStride == 4 ? Store::ColorBytes : Store::ColorFloats,
                                        Store::Values,  Store::Values, Store::Values, Store::Flags,
                                        Store::SecondaryBytes, Store::Values, Store::Values};
    for (int r = 0; r < kRegionCount; ++r) {
        if (!(d.arrayEnables & kRegionEnable[r]) || bytes[r] == 0)
            continue;
        // Must come before the copy, which then overwrites the part of this word that holds data.
        // Of the 8 bytes for five edge flags, the last three stay zero. A region that is not empty
        // has at least 4 bytes, so this cannot reach in front of it.
        std::memset(out + bytes[r] - 4, 0, 4);  // the padding of the region's last word
        copyRegion(a, kRegionArray[r], runs, stores[r], out);
        // Steps by the rounded size, which keeps each region aligned to a word.
        out += bytes[r];
    }
    return out;
}

// Records one DrawArrays or MultiDrawArraysEXT item of the runs; `tail`
// words follow the regions.
void recordDraw(GLContext* gc, uint8_t op, DrawArraysDescriptor d, std::span<const Run> runs,
                std::span<const uint32_t> tail)
{
    const VertexArrayState* a = &gc->vertexArray;
    bool compress = false;
    // The scan may read every colour in client memory, so it is made only when a colour array is
    // enabled and the list asks for compression.
    if ((d.arrayEnables & 0x8) && gc->list.listOptions.colorCompress)
        compress = ColorArrayIsByteExact(a, runs);
    const uint64_t data = CompileArrayData(gc, a, d, d.vertexCount, compress);
    // Tested before any room is taken. Once it passes, the data is at most 256 MB, so the 32-bit
    // payload size below cannot wrap.
    if (data + 4 * tail.size() > kMaxArrayData) {
        com_Error(gc, GL_OUT_OF_MEMORY);
        return;
    }
    const uint32_t payload = uint32_t(sizeof d + data + 4 * tail.size());
    // The 8 extra bytes are the item's header, in front of the payload. Without room the draw is
    // dropped and the list stays as it was.
    if (!kxListItemRoom(gc, 8 + payload))
        return;
    uint8_t* p = gc->list.listWritePointer + 8;
    std::memcpy(p, &d, sizeof d);
    // The tail goes directly behind the regions, because the replay finds it at the address where
    // _glInitVAState stops.
    p = writeRegions(a, d, runs, p + sizeof d);
    std::memcpy(p, tail.data(), 4 * tail.size());
    // Commits last, once the descriptor, regions and tail are all in place.
    kxCommitLongItem(gc, op, payload);
}

// The unnamed fields start at zero. CompileArrayData relies on that for the bits it adds, and a
// modeStride of 0 means that all primitives use mode.
DrawArraysDescriptor descriptorFor(GLContext* gc, uint32_t mode, uint32_t vertices, uint32_t primitives)
{
    DrawArraysDescriptor d{};
    d.mode = mode;
    d.vertexCount = vertices;
    d.arrayEnables = gc->vertexArray.clientArrayEnables;
    d.primitiveCount = primitives;
    return d;
}

// One element draw of primitive p as a DrawArrays item.
void CompileElementsAsArrays(GLContext* gc, GLenum mode, GLsizei count, GLenum type, const GLvoid* indices, int p)
{
    // Callers have passed the type through indexType, so what remains is GL_UNSIGNED_INT.
    const uint32_t width = type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 4;
    // The indices are resolved here and not kept: each one becomes a vertex of its own. Indices
    // {0, 1, 2, 2, 1, 3} are recorded as six vertices, with elements 1 and 2 stored twice.
    const Run run{p, 0, count, static_cast<const uint8_t*>(indices), width};
    recordDraw(gc, kOpDrawArrays, descriptorFor(gc, mode, uint32_t(count), 1), {&run, 1}, {});
}

bool indexType(GLenum type)
{
    return type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT || type == GL_UNSIGNED_INT;
}

}  // namespace

// ---------------------------------------------------------------------
// Compile entries.

void com_DrawArrays(GLContext* gc, GLenum mode, GLint first, GLsizei count)
{
    executeFirst<&ProcTable::DrawArrays>(gc, mode, first, count);
    if (mode > kLastListMode) {
        com_Error(gc, GL_INVALID_ENUM);
        return;
    }
    if (count < 0) {
        com_Error(gc, GL_INVALID_VALUE);
        return;
    }
    // Recorded also when it draws nothing: called inside Begin/End the
    // list must refuse it.
    const Run run{0, first, count, nullptr, 0};
    // The vertices are packed from 0 on, so first is used to read the client arrays but is not
    // recorded.
    recordDraw(gc, kOpDrawArrays, descriptorFor(gc, mode, uint32_t(count), 1), {&run, 1}, {});
}

void com_MultiModeDrawArraysIBM(GLContext* gc, const GLenum* modes, const GLint* firsts, const GLsizei* counts,
                                GLsizei primcount, GLint modeStride)
{
    executeFirst<&ProcTable::MultiModeDrawArraysIBM>(gc, modes, firsts, counts, primcount, modeStride);
    if (primcount <= 0) {
        com_Error(gc, GL_INVALID_VALUE);
        return;
    }
    // The stride is in bytes, and a stride of 0 gives every primitive the first mode. The copy
    // allows strides that leave a mode unaligned.
    auto modeOf = [&](GLsizei i) {
        GLenum m;
        std::memcpy(&m, reinterpret_cast<const uint8_t*>(modes) + i * modeStride, sizeof m);
        return m;
    };
    std::vector<Run> runs;
    std::vector<uint32_t> primitiveModes;
    uint64_t total = 0;
    for (GLsizei i = 0; i < primcount; ++i) {
        // Empty primitives are dropped before their mode is looked at, so an invalid mode on one
        // of them raises no error.
        if (counts[i] <= 0)
            continue;
        // Nothing has been recorded yet, so one bad mode drops the whole call, unlike in
        // com_MultiModeDrawElementsIBM below.
        if (modeOf(i) > kLastListMode) {
            com_Error(gc, GL_INVALID_ENUM);
            return;
        }
        // Keeps the caller's index i as the primitive number, so that arrayElement still reads as
        // that primitive after empty ones were skipped.
        runs.push_back({int(i), firsts[i], counts[i], nullptr, 0});
        primitiveModes.push_back(modeOf(i));
        total += uint64_t(counts[i]);
    }
    // Unlike com_DrawArrays, a call without vertices or without enabled arrays leaves no item in
    // the list.
    if (total == 0 || gc->vertexArray.clientArrayEnables == 0)
        return;
    // Besides refusing the draw early, this makes sure the total fits the 32-bit vertex count and
    // the running sums below.
    if (total > kMaxArrayData) {
        com_Error(gc, GL_OUT_OF_MEMORY);
        return;
    }
    const uint32_t n = uint32_t(runs.size());
    // With several modes the field is unused, since the modes then stand in the tail, and it is
    // set to 0.
    const uint32_t mode = modeStride == 0 ? modeOf(0) : n == 1 ? primitiveModes[0] : 0;
    DrawArraysDescriptor d = descriptorFor(gc, mode, uint32_t(total), n);
    std::vector<uint32_t> tail;
    // The tail holds n firsts, then n counts, then n modes if they vary. The firsts are running
    // sums, because the runs were packed together: counts {3, 0, 4} leave n = 2, firsts {0, 3},
    // counts {3, 4} and 7 vertices. A single primitive needs no tail, as its mode and count are in
    // the descriptor.
    if (n != 1) {
        uint32_t sum = 0;
        for (const Run& r : runs) {
            tail.push_back(sum);
            sum += uint32_t(r.count);
        }
        for (const Run& r : runs)
            tail.push_back(uint32_t(r.count));
        if (modeStride != 0) {
            // The modes are repacked as words, so the caller's stride no longer applies.
            d.modeStride = 4;
            tail.insert(tail.end(), primitiveModes.begin(), primitiveModes.end());
        }
    }
    recordDraw(gc, kOpMultiDrawArraysEXT, d, runs, tail);
}

void com_MultiDrawArraysEXT(GLContext* gc, GLenum mode, const GLint* firsts, const GLsizei* counts, GLsizei primcount)
{
    // The address of the one mode with a stride of 0 makes every primitive read it. The local only
    // has to last for this call, as the mode is copied into the descriptor.
    com_MultiModeDrawArraysIBM(gc, &mode, firsts, counts, primcount, 0);
}

void com_DrawElements(GLContext* gc, GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)
{
    executeFirst<&ProcTable::DrawElements>(gc, mode, count, type, indices);
    if (mode > kLastListMode)
        com_Error(gc, GL_INVALID_ENUM);
    else if (count < 0)
        com_Error(gc, GL_INVALID_VALUE);
    else if (!indexType(type))
        com_Error(gc, GL_INVALID_ENUM);
    else
        CompileElementsAsArrays(gc, mode, count, type, indices, 0);
}

// A range with start above end is refused at once, also while compiling
// only; start and end are not used further.
void com_DrawRangeElements(GLContext* gc, GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                           const GLvoid* indices)
{
    if (start > end) {
        _glSetError(gc, GL_INVALID_VALUE);
        return;
    }
    com_DrawElements(gc, mode, count, type, indices);
}

void com_MultiDrawElementsEXT(GLContext* gc, GLenum mode, const GLsizei* counts, GLenum type,
                              const void* const* indices, GLsizei primcount)
{
    executeFirst<&ProcTable::MultiDrawElementsEXT>(gc, mode, counts, type, indices, primcount);
    if (mode > kLastListMode || !indexType(type)) {
        com_Error(gc, GL_INVALID_ENUM);
        return;
    }
    if (primcount < 0) {
        com_Error(gc, GL_INVALID_VALUE);
        return;
    }
    // Each primitive that is not empty becomes an item of its own, so one that is too large is
    // refused without affecting the others.
    for (GLsizei i = 0; i < primcount; ++i)
        if (counts[i] > 0)
            CompileElementsAsArrays(gc, mode, counts[i], type, indices[i], int(i));
}

// A mode beyond the last is found when its primitive is reached: the items
// already recorded stay, the rest are dropped.
void com_MultiModeDrawElementsIBM(GLContext* gc, const GLenum* modes, const GLsizei* counts, GLenum type,
                                  const void* const* indices, GLsizei primcount, GLint modeStride)
{
    executeFirst<&ProcTable::MultiModeDrawElementsIBM>(gc, modes, counts, type, indices, primcount, modeStride);
    if (!indexType(type)) {
        com_Error(gc, GL_INVALID_ENUM);
        return;
    }
    if (primcount < 0) {
        com_Error(gc, GL_INVALID_VALUE);
        return;
    }
    for (GLsizei i = 0; i < primcount; ++i) {
        // As in the array version, the mode of an empty primitive is not checked.
        if (counts[i] <= 0)
            continue;
        GLenum mode;
        std::memcpy(&mode, reinterpret_cast<const uint8_t*>(modes) + i * modeStride, sizeof mode);
        if (mode > kLastListMode) {
            com_Error(gc, GL_INVALID_ENUM);
            return;
        }
        CompileElementsAsArrays(gc, mode, counts[i], type, indices[i], int(i));
    }
}

// The draw writes its stream at once in every table, the compile table
// included: it is never recorded.
void com_DrawElementsQUVA(GLContext* gc, GLenum mode, GLint count, const GLuint* index0, const GLuint* index1,
                          const GLuint* index2, const GLuint* index3)
{
    out_DrawElementsQUVA(gc, mode, count, index0, index1, index2, index3);
}

// ---------------------------------------------------------------------
// ArrayElement: the per-vertex compile entries of each selected array's
// element, in the order the arrays are sent.

namespace {

using ElementCall = void (*)(GLContext*, const uint8_t*);

// Picks the last parameter type out of a function pointer type. In the vector entries that is the
// data pointer.
template <class F>
struct LastParam;
template <class R, class... A>
struct LastParam<R (*)(A...)> {
    using type = std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>;
};

// The data pointer type of a ProcTable entry, for instance const GLfloat* for Vertex3fv.
template <auto Member>
using VectorOf = typename LastParam<std::remove_cvref_t<decltype(std::declval<ProcTable>().*Member)>>::type;

// Gives every vector entry the same ElementCall signature, so that the tables below can hold them
// side by side. The call goes through the compile table and is recorded just as if the application
// had made it.
template <auto Member>
void vectorCall(GLContext* gc, const uint8_t* e)
{
    compileform::callSlot<Member>(gc, gc->tables.compileProcs, reinterpret_cast<VectorOf<Member>>(e));
}

// The same for the MultiTexCoord entries, which take the texture unit in front of the data.
template <auto Member>
void unitOneCall(GLContext* gc, const uint8_t* e)
{
    compileform::callSlot<Member>(gc, gc->tables.compileProcs, GLenum(GL_TEXTURE1_ARB),
                                  reinterpret_cast<VectorOf<Member>>(e));
}

// By type: BYTE, UNSIGNED_BYTE, SHORT, UNSIGNED_SHORT, INT, UNSIGNED_INT,
// FLOAT, DOUBLE.
using ByType = std::array<ElementCall, 8>;

// GL_BYTE to GL_FLOAT are consecutive values and give 0 to 6. GL_DOUBLE lies apart from them and
// is mapped to 7 by hand. Any other type gives -1.
int typeIndex(GLenum type)
{
    if (type == GL_DOUBLE)
        return 7;
    return type >= GL_BYTE && type <= GL_FLOAT ? int(type - GL_BYTE) : -1;
}

// For calls that exist only for short, int, float and double; the other slots stay null and
// callElement skips them. The name is pasted from its parts: Vertex, 3 and an empty suffix give
// Vertex3sv, while MultiTexCoord, 2 and ARB give MultiTexCoord2svARB.
#define KX_SIFD(call, name, n, sfx)                                                                              \
    ByType{nullptr, nullptr, call<&ProcTable::name##n##sv##sfx>, nullptr, call<&ProcTable::name##n##iv##sfx>, \
           nullptr, call<&ProcTable::name##n##fv##sfx>, call<&ProcTable::name##n##dv##sfx>}
#define KX_ALL8(call, name, n, sfx)                                                                     \
    ByType{call<&ProcTable::name##n##bv##sfx>, call<&ProcTable::name##n##ubv##sfx>,                    \
           call<&ProcTable::name##n##sv##sfx>, call<&ProcTable::name##n##usv##sfx>,                    \
           call<&ProcTable::name##n##iv##sfx>, call<&ProcTable::name##n##uiv##sfx>,                    \
           call<&ProcTable::name##n##fv##sfx>, call<&ProcTable::name##n##dv##sfx>}

// Sizes 1 to 4 (unused sizes empty).
const std::array<ByType, 4> kVertexCalls = {ByType{}, KX_SIFD(vectorCall, Vertex, 2, ), KX_SIFD(vectorCall, Vertex, 3, ),
                                            KX_SIFD(vectorCall, Vertex, 4, )};
const std::array<ByType, 4> kTexCoordCalls = {KX_SIFD(vectorCall, TexCoord, 1, ), KX_SIFD(vectorCall, TexCoord, 2, ),
                                              KX_SIFD(vectorCall, TexCoord, 3, ), KX_SIFD(vectorCall, TexCoord, 4, )};
const std::array<ByType, 4> kUnitOneCalls = {
    KX_SIFD(unitOneCall, MultiTexCoord, 1, ARB), KX_SIFD(unitOneCall, MultiTexCoord, 2, ARB),
    KX_SIFD(unitOneCall, MultiTexCoord, 3, ARB), KX_SIFD(unitOneCall, MultiTexCoord, 4, ARB)};
// Colours have three or four components, so the first two rows are empty and an array of such a
// size sends nothing.
const std::array<ByType, 4> kColorCalls = {ByType{}, ByType{}, KX_ALL8(vectorCall, Color, 3, ),
                                           KX_ALL8(vectorCall, Color, 4, )};
const ByType kSecondaryCalls = KX_ALL8(vectorCall, SecondaryColor, 3, EXT);
const ByType kNormalCalls = {vectorCall<&ProcTable::Normal3bv>, nullptr, vectorCall<&ProcTable::Normal3sv>, nullptr,
                             vectorCall<&ProcTable::Normal3iv>, nullptr, vectorCall<&ProcTable::Normal3fv>,
                             vectorCall<&ProcTable::Normal3dv>};
const ByType kIndexCalls = {nullptr, vectorCall<&ProcTable::Indexubv>, vectorCall<&ProcTable::Indexsv>, nullptr,
                            vectorCall<&ProcTable::Indexiv>, nullptr, vectorCall<&ProcTable::Indexfv>,
                            vectorCall<&ProcTable::Indexdv>};
const ByType kFogCalls = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, vectorCall<&ProcTable::FogCoordfvEXT>,
                          vectorCall<&ProcTable::FogCoorddvEXT>};

#undef KX_SIFD
#undef KX_ALL8

// A type without an entry in the table is passed over without an error. The element is read as
// primitive 0 reads it, since ArrayElement has no primitive number.
void callElement(GLContext* gc, int which, GLint i, const ByType& calls)
{
    const ClientArray& c = gc->vertexArray.clientArrays[which];
    const int t = typeIndex(c.type);
    if (t >= 0 && calls[size_t(t)])
        calls[size_t(t)](gc, arrayElement(&gc->vertexArray, which, 0, i));
}

// The size picks the row, with size 1 in row 0; the test keeps any other size from indexing
// outside the table.
void callSized(GLContext* gc, int which, GLint i, const std::array<ByType, 4>& calls)
{
    const int size = gc->vertexArray.clientArrays[which].size;
    if (size >= 1 && size <= 4)
        callElement(gc, which, i, calls[size_t(size - 1)]);
}

}  // namespace

void com_ArrayElement(GLContext* gc, GLint i)
{
    const VertexArrayState* a = &gc->vertexArray;
    // This mask decides which attributes are sent; the tests below set the order in which they
    // enter the list.
    const uint32_t streams = drawStreams(a);
    if (streams & field::EdgeFlag)
        vectorCall<&ProcTable::EdgeFlagv>(gc, arrayElement(a, kEdgeFlagArray, 0, i));
    if (streams & field::Tex0)
        callSized(gc, kTexCoordArray0, i, kTexCoordCalls);
    if (streams & field::Tex1)
        callSized(gc, kTexCoordArray1, i, kUnitOneCalls);
    if (streams & field::Fog)
        callElement(gc, kFogCoordArray, i, kFogCalls);
    if (streams & field::Color) {
        // One stream bit stands for both colour arrays, so the enables decide which is sent. Both
        // are sent if both are enabled, whatever the visual.
        if (a->clientArrayEnables & 0x4)
            callElement(gc, kIndexArray, i, kIndexCalls);
        if (a->clientArrayEnables & 0x8)
            callSized(gc, kColorArray, i, kColorCalls);
    }
    if (streams & field::Normal)
        callElement(gc, kNormalArray, i, kNormalCalls);
    if (streams & field::Secondary)
        callElement(gc, kSecondaryColorArray, i, kSecondaryCalls);
    // Must stay last: a Vertex call issues the vertex with the attributes current at that moment,
    // so anything sent after it would belong to the next vertex.
    if (streams & field::Vertex)
        callSized(gc, kVertexArray, i, kVertexCalls);
}

// ---------------------------------------------------------------------
// Replay.

const uint8_t* _glInitVAState(GLContext* gc, const DrawArraysDescriptor* d, VertexArrayState* va)
{
    *va = VertexArrayState{};
    const auto* region = reinterpret_cast<const uint8_t*>(d + 1);
    const uint32_t en = d->arrayEnables;
    // Points one array at its region and steps past it. The calls below must keep the Region order
    // in which writeRegions stored the data, or each later array would read the wrong bytes. An
    // array that is not enabled has no region and keeps its default state.
    auto set = [&](int which, uint32_t bit, uint32_t bytes, int32_t size, GLenum type, int32_t stride) {
        if (!(en & bit))
            return;
        ClientArray& c = va->clientArrays[which];
        c.pointerListStride = 0;
        c.pointer = region;
        // The list of pointers is the single pointer in the same record, and with a list stride of
        // 0 every primitive reads that one. As it points into va itself, va must not be copied or
        // moved afterwards.
        c.pointerList = &c.pointer;
        c.size = size;
        c.type = type;
        c.stride = stride;
        c.userStride = stride;
        region += bytes;
    };
    // Four components in 4 bytes make one byte each; 12 / 3 and 16 / 4 give 4, meaning floats. The
    // first test avoids a division by zero when no colours were recorded.
    const bool byteColors = d->colorComponents && d->colorStride / d->colorComponents == 1;
    set(kNormalArray, 0x10, d->normalBytes, 3, GL_FLOAT, 12);
    set(kColorArray, 0x8, d->colorBytes, d->colorComponents, byteColors ? GL_UNSIGNED_BYTE : GL_FLOAT,
        d->colorStride);
    set(kIndexArray, 0x4, d->indexBytes, 1, GL_FLOAT, 4);
    for (int unit = 0; unit < 2; ++unit)
        set(unit ? kTexCoordArray1 : kTexCoordArray0, 0x80u << unit, d->texCoordBytes[unit],
            d->texCoordStride[unit] / 4, GL_FLOAT, d->texCoordStride[unit]);
    set(kEdgeFlagArray, 0x2, d->edgeFlagBytes, 1, 0x13FF, 1);
    set(kSecondaryColorArray, 0x40, d->secondaryColorBytes, 4, GL_UNSIGNED_BYTE, 4);
    set(kFogCoordArray, 0x20, d->fogBytes, 1, GL_FLOAT, 4);
    set(kVertexArray, 0x1, d->vertexBytes, d->vertexStride / 4, GL_FLOAT, d->vertexStride);
    const ColorStream color = colorStreamOf(gc->visual.rgbaMode, *d);
    va->clientArrayEnables = en;
    // Exchanges the colour bits recorded for the compiling context's visual for those of the
    // visual drawing now; the stream codes below get the same treatment.
    va->formatTypeBits = (d->typeBits & ~kColorKeyBits) | color.key;
    // Nothing needs masking out, here or in enabledStreamMask: CompileArrayData set bits only for
    // arrays that it gave a region.
    va->formatEnableBits = ~0u;
    va->streamTypeCodes = (d->streamCodes & ~field::Color) | color.codes;
    va->enabledStreamMask = ~0u;
    _glComputeVtxStreamParameters(gc, va, va->streamTypeCodes);
    // The end of the regions, which is where the tail of a MultiDrawArraysEXT item begins.
    return region;
}

namespace {

enum class Emitter { Record, General, Unrolled, Specialised };

// The order of the tests matters. Feedback and selection win over everything, then come formats
// and visuals that need the general emitter, and only what is left may use the tables indexed by
// key.
Emitter emitterFor(const GLContext* gc, uint32_t key)
{
    const GLenum mode = gc->header.renderMode;
    if (mode == GL_FEEDBACK || mode == GL_SELECT)
        return Emitter::Record;
    if ((key & kKeyGeneral) || gc->visual.colorIndexMode)
        return Emitter::General;
    if (gc->raster.clipVolumeClippingHint != GL_FASTEST && (gc->transform.polyclipFlags & 0x2))
        return Emitter::Unrolled;
    return Emitter::Specialised;
}

// What both replays do before their draw: refuse Begin/End, bring the
// textures, matrices and deferred attributes up to date, build the item's
// array state and choose the emitter; draw(d, va, tail, emitter) then
// draws.  An item without positions draws nothing and reads nothing.
template <class Draw>
void replayItem(GLContext* gc, const uint8_t* payload, Draw draw)
{
    // beginMode is negative outside Begin/End. The test comes first, so a refused item changes
    // nothing but the error.
    if (gc->beginEnd.beginMode >= 0) {
        _glSetError(gc, GL_INVALID_OPERATION);
        return;
    }
    kxPrepareArrayDraw(gc, true, true, true);
    const auto* d = reinterpret_cast<const DrawArraysDescriptor*>(payload);
    // Lives only for this draw and points into the list's own memory, so an emitter must not keep
    // either address after it returns.
    VertexArrayState va;
    const uint8_t* tail = _glInitVAState(gc, d, &va);
    // Looks at the recorded codes, which have a position code only if a vertex region was laid
    // out.
    if ((d->streamCodes & field::Vertex) && d->vertexCount > 0)
        draw(d, &va, tail, emitterFor(gc, formatKey(&va)));
}

}  // namespace

// Always starts at vertex 0, because the regions begin with the first vertex that was recorded.
void _glle_DrawArrays(GLContext* gc, const uint8_t* payload)
{
    replayItem(gc, payload, [&](const DrawArraysDescriptor* d, VertexArrayState* va, const uint8_t*, Emitter e) {
        const uint32_t key = formatKey(va);
        const GLenum mode = d->mode;
        const GLsizei count = GLsizei(d->vertexCount);
        switch (e) {
        case Emitter::Record: return _glnr_DrawArrays_General(gc, va, mode, 0, count);
        case Emitter::General: return _glDrawArray_General(gc, va, mode, 0, count);
        // The key indexes the table directly. Keys with kKeyGeneral set do not get this far, as
        // emitterFor has sent them to the general emitter.
        case Emitter::Unrolled: return __glDrawArrayTable_unroll[key](gc, va, mode, 0, count);
        case Emitter::Specialised: return __glDrawArrayTable[key](gc, va, mode, 0, count);
        }
    });
}

// One primitive: first 0 and the whole count; otherwise the tail's firsts
// and counts, and its modes after them when the item has a modes array.
void _glle_MultiDrawArraysEXT(GLContext* gc, const uint8_t* payload)
{
    replayItem(gc, payload, [&](const DrawArraysDescriptor* d, VertexArrayState* va, const uint8_t* tail, Emitter e) {
        const GLsizei n = GLsizei(d->primitiveCount);
        const GLint single = 0;
        const GLsizei total = GLsizei(d->vertexCount);
        // An item with one primitive has no tail, so the arrays the emitters expect are made from
        // the two locals above.
        const auto* firsts = n == 1 ? &single : reinterpret_cast<const GLint*>(tail);
        const auto* counts = n == 1 ? &total : reinterpret_cast<const GLsizei*>(tail) + n;
        // The modes follow n firsts and n counts of 4 bytes each: for n = 2 they start at byte 16
        // of the tail. Without a modes array the pointer goes to the descriptor's mode, and the
        // stride of 0 repeats it for every primitive.
        const auto* modes =
            d->modeStride ? reinterpret_cast<const GLenum*>(n == 1 ? tail : tail + 8 * size_t(n)) : &d->mode;
        const GLint stride = GLint(d->modeStride);
        const uint32_t key = formatKey(va);
        switch (e) {
        case Emitter::Record: return _glnr_MultiDrawArrays_General(gc, va, modes, firsts, counts, n, stride);
        case Emitter::General: return _glMultiDrawArray_General(gc, va, modes, firsts, counts, n, stride);
        case Emitter::Unrolled:
            return __glMultiDrawArrayTable_unroll[key](gc, va, modes, firsts, counts, n, stride);
        case Emitter::Specialised: return __glMultiDrawArrayTable[key](gc, va, modes, firsts, counts, n, stride);
        }
    });
}
