// Client array state: the pointer setters in their plain, EXT and pointer-
// list forms, InterleavedArrays, the client enables, the client active
// texture unit, the array lock, and the stream format derived from the
// enabled arrays.  Nothing here writes a packet; draws read the record.
#include "proc_functions.h"

#include "arrays/arrays.h"
#include "state/state_common.h"

#include <array>

namespace {

// Bytes per component by type - GL_BYTE (GL_BYTE .. GL_DOUBLE).
constexpr uint8_t VertexArrayTypeSizes[11] = {1, 1, 2, 2, 4, 4, 4, 2, 3, 4, 8};

// Indexes by distance from GL_BYTE without a range check, so type must already lie in GL_BYTE ..
// GL_DOUBLE; setArray tests that before it gets here.
uint32_t typeBytes(GLenum type) { return VertexArrayTypeSizes[type - GL_BYTE]; }

// Index of type among the list (-1: not there).
template <size_t N>
int typeIndex(GLenum type, const std::array<GLenum, N>& types)
{
    for (size_t i = 0; i < N; ++i)
        if (types[i] == type)
            return int(i);
    return -1;
}

// The position in each of these lists is part of the stream code computed below, so reordering or
// inserting a type changes the codes that draws see.
constexpr std::array<GLenum, 4> kPositionTypes = {GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE};
constexpr std::array<GLenum, 5> kNormalTypes = {GL_BYTE, GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE};
constexpr std::array<GLenum, 8> kColorTypes = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
                                               GL_INT, GL_UNSIGNED_INT, GL_FLOAT, GL_DOUBLE};
constexpr std::array<GLenum, 5> kIndexTypes = {GL_UNSIGNED_BYTE, GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE};
constexpr std::array<GLenum, 2> kFogTypes = {GL_FLOAT, GL_DOUBLE};

// Stream codes by array kind (0: the type is not accepted).
uint32_t vertexCode(GLenum t, int size) { int i = typeIndex(t, kPositionTypes); return i < 0 ? 0 : 3 * i + size - 1; }
// The -1 of an unlisted type becomes 0, the refusal value. GL_FLOAT is entry 3 and gives 4, and
// the highest code, 5, fits the three-bit field.
uint32_t normalCode(GLenum t, int) { return uint32_t(typeIndex(t, kNormalTypes) + 1); }
// Three components give 1 .. 8 and four give 9 .. 16: four GL_UNSIGNED_BYTE are 1 + 1 + 8 = 10.
// Secondary colours use the same codes in a field of their own.
uint32_t colorCode(GLenum t, int size) { int i = typeIndex(t, kColorTypes); return i < 0 ? 0 : i + 1 + (size == 4 ? 8 : 0); }
// Codes 17 .. 21 start just past the colour codes, because both kinds share the field at bit 7 and
// must stay distinguishable there.
uint32_t indexCode(GLenum t, int) { int i = typeIndex(t, kIndexTypes); return i < 0 ? 0 : 17 + i; }
uint32_t edgeCode(GLenum, int) { return 1; }
uint32_t fogCode(GLenum t, int) { return uint32_t(typeIndex(t, kFogTypes) + 1); }
// Four types per size: two GL_FLOAT give 2 + 1 + 4 = 7, and the largest code, four GL_DOUBLE, is
// 16, which still fits five bits.
uint32_t texCode(GLenum t, int size) { int i = typeIndex(t, kPositionTypes); return i < 0 ? 0 : i + 1 + 4 * (size - 1); }

// Format-key bits by array kind: the bits the setter clears, and what it
// sets for (type, size).
uint32_t vertexKey(GLenum t, int size) { return size == 3 && t == GL_DOUBLE ? 0x1 : size == 3 && t == GL_FLOAT ? 0 : 0x1000; }
// Only float normals get a low key bit; the other types set a bit inside kKeyGeneral, which sends
// the draw to the general walkers.
uint32_t normalKey(GLenum t, int) { return t == GL_FLOAT ? 0x8 : 0x8000; }
// The two bits of 0x6 tell three colour layouts apart (0x2 packed bytes, 0x4 three floats, 0x6
// four floats), and 0 is left for no colour array. Any other layout sets the general bit 0x4000
// instead.
uint32_t colorKey(GLenum t, int size)
{
    if (t == GL_UNSIGNED_BYTE && size == 4)
        return 0x2;
    if (t == GL_FLOAT)
        return size == 3 ? 0x4 : 0x6;
    return 0x4000;
}
// Two and four floats have specialised keys; one or three floats, or another type, fall to the
// general bit 0x40000.
uint32_t tex0Key(GLenum t, int size) { return t == GL_FLOAT && size == 2 ? 0x10 : t == GL_FLOAT && size == 4 ? 0x20 : 0x40000; }
// For kinds without a specialised format: whatever the type, the key gets the same general bit, so
// enabling such an array rules out the specialised draws.
template <uint32_t Bit>
uint32_t fixedKey(GLenum, int) { return Bit; }

// Rgba and ColorIndex let a row act only in a visual of that mode. Colours and colour indices
// share stream field and key bits, and their gates decide which of the two may write them.
enum class Gate : uint8_t { Always, Rgba, ColorIndex };

// One row per kind of array; texture coordinates take the row of the
// client active unit.
struct ArrayKind {
    int index;                 // into clientArrays
    // A stride factor means that this count, times the bytes per component, gives the step of a
    // tightly packed array.
    int sizeMin, sizeMax;      // 0: no size argument, the array has sizeMin components (stride factor)
    uint32_t (*code)(GLenum, int);
    uint32_t fieldShift;       // of the stream field
    // Must cover every bit that key can return; otherwise bits of an earlier type would survive
    // the next setter call.
    uint32_t keyClear;
    uint32_t (*key)(GLenum, int);
    Gate gate;                 // which visual's setter writes codes and key bits
};
// The values index kKinds directly, so the rows there must keep this order.
enum Kind { kVertex, kNormal, kColor, kIndex, kFog, kTex0, kTex1, kSecondary, kEdge };
constexpr ArrayKind kKinds[] = {
    {kVertexArray, 2, 4, vertexCode, 0, 0x1001, vertexKey, Gate::Always},
    {kNormalArray, 3, 0, normalCode, 4, 0x8008, normalKey, Gate::Always},
    {kColorArray, 3, 4, colorCode, 7, 0x4006, colorKey, Gate::Rgba},
    {kIndexArray, 1, 0, indexCode, 7, 0x4006, fixedKey<0x4000>, Gate::ColorIndex},
    {kFogCoordArray, 1, 0, fogCode, 13, 0x10000, fixedKey<0x10000>, Gate::Always},
    {kTexCoordArray0, 1, 4, texCode, 20, 0x40030, tex0Key, Gate::Always},
    {kTexCoordArray1, 1, 4, texCode, 25, 0x80000, fixedKey<0x80000>, Gate::Always},
    {kSecondaryColorArray, 3, 4, colorCode, 15, 0x20000, fixedKey<0x20000>, Gate::Always},
    {kEdgeFlagArray, 1, 0, edgeCode, 12, 0x2000, fixedKey<0x2000>, Gate::Always},
};

// Callers name texture coordinates as kTex0, and the client active unit picks the row here. With
// unit 1 active the result is the kTex1 row, with its own record, field and key bits.
const ArrayKind& kindOf(const GLContext* gc, Kind k)
{
    if (k == kTex0 && gc->vertexArray.clientActiveTexture == 1)
        return kKinds[kTex1];
    return kKinds[k];
}

bool gateOpen(const GLContext* gc, Gate g)
{
    return g == Gate::Always || (g == Gate::Rgba ? gc->visual.rgbaMode : gc->visual.colorIndexMode);
}

// Codes and key bits of the array, whatever the visual.
void writeTypeWords(VertexArrayState& a, const ArrayKind& k, GLenum type, int size)
{
    // Field widths are 1 bit for the edge flag, 4 for vertices, 3 for normals, 2 for fog and 5 for
    // the rest. Shifted, they must equal the constants in namespace field and the streamBits of
    // kEnables: a colour gives 0x1F << 7 = 0xF80.
    const uint32_t fieldMask = (k.index == kEdgeFlagArray ? 0x1u : k.index == kVertexArray ? 0xFu
                                : k.index == kNormalArray ? 0x7u : k.index == kFogCoordArray ? 0x3u : 0x1Fu)
                               << k.fieldShift;
    // The shift binds tighter than the OR. Three-float vertices have code 3 * 2 + 3 - 1 = 8 in
    // bits 0 .. 3, while float normals have 4 << 4 = 0x40, so neither disturbs the other.
    a.streamTypeCodes = (a.streamTypeCodes & ~fieldMask) | k.code(type, size) << k.fieldShift;
    // Clearing first matters most for three-float vertices, whose key is 0: without it a general
    // bit left by an earlier type would stay and misroute the draw.
    a.formatTypeBits = (a.formatTypeBits & ~k.keyClear) | k.key(type, size);
}

enum class Form : uint8_t { Plain, Ext, List };

// One argument set for all three forms. size is ignored for kinds without a size argument, count
// is read only for Ext, and list and listStride only for List.
struct SetterArgs {
    int size;
    GLenum type;
    GLint stride;
    GLsizei count;
    const void* pointer;
    const void* const* list;
    GLint listStride;
};

// The model of every pointer setter: checks in GL's order, then the record.
void setArray(GLContext* gc, Kind which, Form form, const SetterArgs& s)
{
    // Every check returns before anything is written, so a refused call leaves the previous array
    // intact.
    if (refusedInsideBeginEnd(gc))
        return;
    const ArrayKind& k = kindOf(gc, which);
    const bool sized = k.sizeMax != 0;
    // Normals, indices, fog coordinates and edge flags pass 0 as size; their fixed count from the
    // table takes its place here.
    const int size = sized ? s.size : k.sizeMin;
    if (sized && (size < k.sizeMin || size > k.sizeMax))
        return recordError(gc, GL_INVALID_VALUE);
    // The list form may have a negative stride, which then steps backwards from each base pointer.
    if (form != Form::List && s.stride < 0)
        return recordError(gc, GL_INVALID_VALUE);
    if (form == Form::Ext && s.count < 0)
        return recordError(gc, GL_INVALID_VALUE);
    const GLenum type = which == kEdge ? GLenum(GL_UNSIGNED_BYTE) : s.type;
    // Code 0 is the table's refusal, for instance GL_UNSIGNED_SHORT for vertices. The size check
    // has to come first: vertexCode would also give 0 for GL_SHORT with one component.
    if (which != kEdge && (type < GL_BYTE || type > GL_DOUBLE || k.code(type, size) == 0))
        return recordError(gc, GL_INVALID_ENUM);

    VertexArrayState& a = gc->vertexArray;
    // With the gate closed, as for a colour array in a colour-index visual, the record below is
    // still stored but the derived words keep their old contents.
    if (gateOpen(gc, k.gate))
        writeTypeWords(a, k, type, size);
    ClientArray& c = a.clientArrays[k.index];
    c.type = type;
    c.size = size;
    // Kept exactly as the caller gave it, 0 included; address arithmetic uses c.stride instead.
    c.userStride = s.stride;
    if (form == Form::List) {
        c.pointer = nullptr;
        // The caller's list itself is referenced, not copied, so it has to stay valid until the
        // draws that read their base pointers from it are done.
        c.pointerList = s.list;
        c.pointerListStride = s.listStride;
        // No packed default in this form: a stride of 0 stays 0, and arrayElement then answers the
        // same address for every element.
        c.stride = s.stride;
        return;
    }
    c.pointer = s.pointer;
    // A plain array is a list of one that points into its own record, and with a list stride of 0
    // every primitive reads the same base. The record therefore must not be copied bytewise
    // elsewhere: the copy's pointerList would still refer to this one.
    c.pointerList = &c.pointer;
    c.pointerListStride = 0;
    // Stride 0 means tightly packed: three GL_FLOAT give 4 * 3 = 12 bytes, and an edge flag gives
    // 1.
    c.stride = s.stride ? s.stride : int32_t(typeBytes(type) * size);
    // The other forms leave count as the last EXT call set it, so it does not describe the current
    // pointer after them.
    if (form == Form::Ext)
        c.count = s.count;
}

// --- the client enables ----------------------------------------------------

struct EnableRow {
    GLenum array;
    Kind kind;
    // The bits of one array in clientArrayEnables, formatEnableBits and enabledStreamMask. The
    // last two must cover all that the setters can write for the array, since draws AND them with
    // formatTypeBits and streamTypeCodes.
    uint32_t enable, formatBits, streamBits;
    // Separate gates for on and off: texture and secondary-colour arrays join the draw words only
    // in an RGBA visual, but their bits can be cleared in any visual.
    Gate enableGate, disableGate;
};
// GL_TEXTURE_COORD_ARRAY has two rows, one per texture unit; enableRow chooses between them by the
// client active unit.
constexpr EnableRow kEnables[] = {
    {GL_VERTEX_ARRAY, kVertex, 0x1, 0x1001, 0xF, Gate::Always, Gate::Always},
    {GL_NORMAL_ARRAY, kNormal, 0x10, 0x8008, 0x70, Gate::Always, Gate::Always},
    {GL_COLOR_ARRAY, kColor, 0x8, 0x4006, 0xF80, Gate::Rgba, Gate::Rgba},
    {GL_INDEX_ARRAY, kIndex, 0x4, 0x4006, 0xF80, Gate::ColorIndex, Gate::ColorIndex},
    {GL_TEXTURE_COORD_ARRAY, kTex0, 0x80, 0x40030, 0x1F00000, Gate::Rgba, Gate::Always},
    {GL_TEXTURE_COORD_ARRAY, kTex1, 0x100, 0x80000, 0x3E000000, Gate::Rgba, Gate::Always},
    {GL_EDGE_FLAG_ARRAY, kEdge, 0x2, 0x2000, 0x1000, Gate::Always, Gate::Always},
    {GL_FOG_COORDINATE_ARRAY_EXT, kFog, 0x20, 0x10000, 0x6000, Gate::Always, Gate::Always},
    {GL_SECONDARY_COLOR_ARRAY_EXT, kSecondary, 0x40, 0x20000, 0xF8000, Gate::Rgba, Gate::Always},
};

// Null means that the value names no client array, which the callers turn into GL_INVALID_ENUM or
// a plain false.
const EnableRow* enableRow(const GLContext* gc, GLenum array)
{
    for (const EnableRow& r : kEnables)
        if (r.array == array && (r.kind != kTex0 || gc->vertexArray.clientActiveTexture == 0)
            && (r.kind != kTex1 || gc->vertexArray.clientActiveTexture == 1))
            return &r;
    return nullptr;
}

// The enable row of an array kind (texture coordinates: of the client
// active unit).
const EnableRow& enableRowOf(const GLContext* gc, Kind kind)
{
    if (kind == kTex0 && gc->vertexArray.clientActiveTexture == 1)
        kind = kTex1;
    // Matches by kind rather than by position, as this table is in a different order from Kind.
    // Each kind has a row here.
    for (const EnableRow& r : kEnables)
        if (r.kind == kind)
            return r;
    return kEnables[0];
}

// --- interleaved formats ---------------------------------------------------

struct InterleavedPart {
    Kind kind;
    int size;
    GLenum type;
    // In bytes from the start of one interleaved vertex.
    int offset;
};
struct InterleavedFormat {
    // In bytes, and used when the caller passes stride 0; it equals the sum of the sizes of the
    // parts.
    int defaultStride;
    std::array<InterleavedPart, 4> parts;  // texture, colour, normal, vertex; size 0 past the last
};
constexpr GLenum T_F = GL_FLOAT, T_UB = GL_UNSIGNED_BYTE;
// Indexed by format - GL_V2F, so the rows must follow the numeric order of the GL constants.
// Unlisted parts are zero-initialised, and their size of 0 ends the loop in
// rinv_InterleavedArrays.
constexpr InterleavedFormat kInterleaved[] = {
    {8, {{{kVertex, 2, T_F, 0}}}},                                                                  // GL_V2F
    {12, {{{kVertex, 3, T_F, 0}}}},                                                                 // GL_V3F
    {12, {{{kColor, 4, T_UB, 0}, {kVertex, 2, T_F, 4}}}},                                           // GL_C4UB_V2F
    {16, {{{kColor, 4, T_UB, 0}, {kVertex, 3, T_F, 4}}}},                                           // GL_C4UB_V3F
    {24, {{{kColor, 3, T_F, 0}, {kVertex, 3, T_F, 12}}}},                                           // GL_C3F_V3F
    {24, {{{kNormal, 3, T_F, 0}, {kVertex, 3, T_F, 12}}}},                                          // GL_N3F_V3F
    {40, {{{kColor, 4, T_F, 0}, {kNormal, 3, T_F, 16}, {kVertex, 3, T_F, 28}}}},                    // GL_C4F_N3F_V3F
    {20, {{{kTex0, 2, T_F, 0}, {kVertex, 3, T_F, 8}}}},                                             // GL_T2F_V3F
    {32, {{{kTex0, 4, T_F, 0}, {kVertex, 4, T_F, 16}}}},                                            // GL_T4F_V4F
    {24, {{{kTex0, 2, T_F, 0}, {kColor, 4, T_UB, 8}, {kVertex, 3, T_F, 12}}}},                      // GL_T2F_C4UB_V3F
    {32, {{{kTex0, 2, T_F, 0}, {kColor, 3, T_F, 8}, {kVertex, 3, T_F, 20}}}},                       // GL_T2F_C3F_V3F
    {32, {{{kTex0, 2, T_F, 0}, {kNormal, 3, T_F, 8}, {kVertex, 3, T_F, 20}}}},                      // GL_T2F_N3F_V3F
    {48, {{{kTex0, 2, T_F, 0}, {kColor, 4, T_F, 8}, {kNormal, 3, T_F, 24}, {kVertex, 3, T_F, 36}}}},  // GL_T2F_C4F_N3F_V3F
    {60, {{{kTex0, 4, T_F, 0}, {kColor, 4, T_F, 16}, {kNormal, 3, T_F, 32}, {kVertex, 4, T_F, 44}}}},  // GL_T4F_C4F_N3F_V4F
};
// Catches a missing or extra row, but not two rows in the wrong order.
static_assert(std::size(kInterleaved) == GL_T4F_C4F_N3F_V4F - GL_V2F + 1);

// The bits every array's enable row owns in the three words.
constexpr uint32_t ownedBits(uint32_t EnableRow::*word)
{
    uint32_t bits = 0;
    for (const EnableRow& r : kEnables)
        bits |= r.*word;
    return bits;
}
// Ties the table to the words: the six low key bits plus kKeyGeneral, and all 30 bits of the
// stream fields. A row that loses a bit stops the build, instead of leaving that bit set when
// InterleavedArrays clears the words.
static_assert(ownedBits(&EnableRow::formatBits) == 0xFF03F && ownedBits(&EnableRow::streamBits) == 0x3FFFFFFF);

}  // namespace

// Does no Begin/End test and records no error, leaving both to the caller; a false result means
// that nothing was changed.
bool kxSetClientArrayEnabled(GLContext* gc, GLenum array, bool on)
{
    const EnableRow* r = enableRow(gc, array);
    if (!r)
        return false;
    VertexArrayState& a = gc->vertexArray;
    auto apply = [on](uint32_t& word, uint32_t bits) { word = on ? (word | bits) : (word & ~bits); };
    // Set whatever the visual, so that kxClientArrayEnabled reports what the client asked for even
    // when the gate below keeps the array out of the draw words.
    apply(a.clientArrayEnables, r->enable);
    if (gateOpen(gc, on ? r->enableGate : r->disableGate)) {
        apply(a.formatEnableBits, r->formatBits);
        apply(a.enabledStreamMask, r->streamBits);
    }
    return true;
}

bool kxClientArrayEnabled(const GLContext* gc, GLenum array)
{
    const EnableRow* r = enableRow(gc, array);
    return r && (gc->vertexArray.clientArrayEnables & r->enable);
}

void rinv_EnableClientState(GLContext* gc, GLenum array)
{
    if (refusedInsideBeginEnd(gc))
        return;
    if (!kxSetClientArrayEnabled(gc, array, true))
        recordError(gc, GL_INVALID_ENUM);
}

void rinv_DisableClientState(GLContext* gc, GLenum array)
{
    if (refusedInsideBeginEnd(gc))
        return;
    if (!kxSetClientArrayEnabled(gc, array, false))
        recordError(gc, GL_INVALID_ENUM);
}

// --- pointer setters -------------------------------------------------------

void rinv_VertexPointer(GLContext* gc, GLint size, GLenum type, GLsizei stride, const GLvoid* p)
{
    setArray(gc, kVertex, Form::Plain, {size, type, stride, 0, p, nullptr, 0});
}
void rinv_ColorPointer(GLContext* gc, GLint size, GLenum type, GLsizei stride, const GLvoid* p)
{
    setArray(gc, kColor, Form::Plain, {size, type, stride, 0, p, nullptr, 0});
}
void rinv_TexCoordPointer(GLContext* gc, GLint size, GLenum type, GLsizei stride, const GLvoid* p)
{
    // kTex0 stands for the client active unit here; setArray resolves it through kindOf.
    setArray(gc, kTex0, Form::Plain, {size, type, stride, 0, p, nullptr, 0});
}
void rinv_SecondaryColorPointer(GLContext* gc, GLint size, GLenum type, GLsizei stride, const void* p)
{
    setArray(gc, kSecondary, Form::Plain, {size, type, stride, 0, p, nullptr, 0});
}
void rinv_NormalPointer(GLContext* gc, GLenum type, GLsizei stride, const GLvoid* p)
{
    // The size of 0 is a filler that setArray replaces with the three components of a normal.
    setArray(gc, kNormal, Form::Plain, {0, type, stride, 0, p, nullptr, 0});
}
void rinv_IndexPointer(GLContext* gc, GLenum type, GLsizei stride, const GLvoid* p)
{
    setArray(gc, kIndex, Form::Plain, {0, type, stride, 0, p, nullptr, 0});
}
void rinv_FogCoordPointer(GLContext* gc, GLenum type, GLsizei stride, const void* p)
{
    setArray(gc, kFog, Form::Plain, {0, type, stride, 0, p, nullptr, 0});
}
void rinv_EdgeFlagPointer(GLContext* gc, GLsizei stride, const GLvoid* p)
{
    setArray(gc, kEdge, Form::Plain, {0, GL_UNSIGNED_BYTE, stride, 0, p, nullptr, 0});
}

void rinv_VertexPointerEXT(GLContext* gc, GLint size, GLenum type, GLsizei stride, GLsizei count, const void* p)
{
    setArray(gc, kVertex, Form::Ext, {size, type, stride, count, p, nullptr, 0});
}
void rinv_ColorPointerEXT(GLContext* gc, GLint size, GLenum type, GLsizei stride, GLsizei count, const void* p)
{
    setArray(gc, kColor, Form::Ext, {size, type, stride, count, p, nullptr, 0});
}
void rinv_TexCoordPointerEXT(GLContext* gc, GLint size, GLenum type, GLsizei stride, GLsizei count, const void* p)
{
    setArray(gc, kTex0, Form::Ext, {size, type, stride, count, p, nullptr, 0});
}
void rinv_NormalPointerEXT(GLContext* gc, GLenum type, GLsizei stride, GLsizei count, const void* p)
{
    setArray(gc, kNormal, Form::Ext, {0, type, stride, count, p, nullptr, 0});
}
void rinv_IndexPointerEXT(GLContext* gc, GLenum type, GLsizei stride, GLsizei count, const void* p)
{
    setArray(gc, kIndex, Form::Ext, {0, type, stride, count, p, nullptr, 0});
}
void rinv_EdgeFlagPointerEXT(GLContext* gc, GLsizei stride, GLsizei count, const GLboolean* p)
{
    setArray(gc, kEdge, Form::Ext, {0, GL_UNSIGNED_BYTE, stride, count, p, nullptr, 0});
}

void rinv_VertexPointerListIBM(GLContext* gc, GLint size, GLenum type, GLint stride, const void** list, GLint ls)
{
    setArray(gc, kVertex, Form::List, {size, type, stride, 0, nullptr, list, ls});
}
void rinv_ColorPointerListIBM(GLContext* gc, GLint size, GLenum type, GLint stride, const void** list, GLint ls)
{
    setArray(gc, kColor, Form::List, {size, type, stride, 0, nullptr, list, ls});
}
void rinv_TexCoordPointerListIBM(GLContext* gc, GLint size, GLenum type, GLint stride, const void** list, GLint ls)
{
    setArray(gc, kTex0, Form::List, {size, type, stride, 0, nullptr, list, ls});
}
void rinv_SecondaryColorPointerListIBM(GLContext* gc, GLint size, GLenum type, GLint stride, const void** list,
                                       GLint ls)
{
    setArray(gc, kSecondary, Form::List, {size, type, stride, 0, nullptr, list, ls});
}
void rinv_NormalPointerListIBM(GLContext* gc, GLenum type, GLint stride, const void** list, GLint ls)
{
    setArray(gc, kNormal, Form::List, {0, type, stride, 0, nullptr, list, ls});
}
void rinv_IndexPointerListIBM(GLContext* gc, GLenum type, GLint stride, const void** list, GLint ls)
{
    setArray(gc, kIndex, Form::List, {0, type, stride, 0, nullptr, list, ls});
}
void rinv_FogCoordPointerListIBM(GLContext* gc, GLenum type, GLint stride, const void** list, GLint ls)
{
    setArray(gc, kFog, Form::List, {0, type, stride, 0, nullptr, list, ls});
}
void rinv_EdgeFlagPointerListIBM(GLContext* gc, GLint stride, const GLboolean** list, GLint ls)
{
    // The cast is needed because a pointer to GLboolean pointers does not convert implicitly to a
    // pointer to void pointers; arrayBase later reads the entries as plain addresses.
    setArray(gc, kEdge, Form::List,
             {0, GL_UNSIGNED_BYTE, stride, 0, nullptr, reinterpret_cast<const void* const*>(list), ls});
}

// Acts like a run of enables and pointer calls from one table row. For GL_T2F_C4UB_V3F with stride
// 0, unit 0 active and an RGBA visual, the arrays start at bytes 0, 8 and 12 with stride 24. The
// stream codes become 7 << 20 | 10 << 7 | 8 = 0x700508, and the format key is 0x10 | 0x2 = 0x12.
void rinv_InterleavedArrays(GLContext* gc, GLenum format, GLsizei stride, const GLvoid* pointer)
{
    if (refusedInsideBeginEnd(gc))
        return;
    if (stride < 0)
        return recordError(gc, GL_INVALID_VALUE);
    if (format < GL_V2F || format > GL_T4F_C4F_N3F_V4F)
        return recordError(gc, GL_INVALID_ENUM);
    const InterleavedFormat& f = kInterleaved[format - GL_V2F];
    VertexArrayState& a = gc->vertexArray;
    // All enables go off first, so arrays that the format lacks, including those of the other
    // texture unit, do not stay in the next draw.
    a.clientArrayEnables = 0;
    a.formatEnableBits &= ~ownedBits(&EnableRow::formatBits);
    a.enabledStreamMask &= ~ownedBits(&EnableRow::streamBits);
    for (const InterleavedPart& part : f.parts) {
        if (part.size == 0)
            break;
        const ArrayKind& k = kindOf(gc, part.kind);
        // Unlike setArray this asks no gate, so a colour part writes its code and key bits in a
        // colour-index visual too; only the enable bits below depend on the visual.
        writeTypeWords(a, k, part.type, part.size);
        ClientArray& c = a.clientArrays[k.index];
        // Offsets apply to the caller's pointer as it is, and each array gets its own base, so a
        // later single pointer call can replace one of them without touching the others.
        c.pointer = static_cast<const uint8_t*>(pointer) + part.offset;
        c.pointerList = &c.pointer;
        c.pointerListStride = 0;
        c.type = part.type;
        c.size = part.size;
        c.userStride = stride;
        c.stride = stride ? stride : f.defaultStride;
        const EnableRow& r = enableRowOf(gc, part.kind);
        a.clientArrayEnables |= r.enable;
        if (gateOpen(gc, r.enableGate)) {
            a.formatEnableBits |= r.formatBits;
            a.enabledStreamMask |= r.streamBits;
        }
    }
}

void out_ClientActiveTextureARB(GLContext* gc, GLenum texture)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // The subtraction is unsigned: a value below GL_TEXTURE0_ARB wraps to a huge number and is
    // refused by the same test as one above unit 1.
    if (texture - GL_TEXTURE0_ARB > 1)
        return recordError(gc, GL_INVALID_ENUM);
    gc->vertexArray.clientActiveTexture = int32_t(texture - GL_TEXTURE0_ARB);
}

// Only records the range and the flag; no array data is read or copied here. An empty range is
// refused, and so is a second lock before the unlock, which leaves the first range in force.
void out_LockArraysEXT(GLContext* gc, GLint first, GLsizei count)
{
    if (refusedInsideBeginEnd(gc))
        return;
    if (first < 0 || count <= 0)
        return recordError(gc, GL_INVALID_VALUE);
    VertexArrayState& a = gc->vertexArray;
    if (a.arraysLocked)
        return recordError(gc, GL_INVALID_OPERATION);
    a.arraysLocked = 1;
    a.lockFirst = first;
    a.lockCount = count;
}

void out_UnlockArraysEXT(GLContext* gc)
{
    if (refusedInsideBeginEnd(gc))
        return;
    if (!gc->vertexArray.arraysLocked)
        return recordError(gc, GL_INVALID_OPERATION);
    // lockFirst and lockCount keep their old values, so they mean something only while
    // arraysLocked is set.
    gc->vertexArray.arraysLocked = 0;
}

void _glInitVertexArrayState(GLContext* gc)
{
    struct Initial {
        int size;
        GLenum type;
    };
    // In the order of ClientArrayIndex: vertex, normal, colour, index, fog, both texture units,
    // secondary colour, edge flag.
    constexpr Initial kInitial[kClientArrayCount] = {
        {4, GL_FLOAT}, {3, GL_FLOAT}, {4, GL_FLOAT}, {1, GL_FLOAT}, {1, GL_FLOAT},
        {4, GL_FLOAT}, {4, GL_FLOAT}, {3, GL_FLOAT}, {1, GL_UNSIGNED_BYTE},
    };
    VertexArrayState& a = gc->vertexArray;
    // Zeroes everything first: arrays off, unit 0 active, no lock, derived words empty. The
    // self-pointing pointerList has to be set after this, or it would be wiped to null.
    a = VertexArrayState{};
    for (int i = 0; i < kClientArrayCount; ++i) {
        ClientArray& c = a.clientArrays[i];
        c.size = kInitial[i].size;
        c.type = kInitial[i].type;
        c.pointerList = &c.pointer;
    }
}

// codes only tells which streams are present; component counts come from the array records.
// Three-float vertices, packed colours and two-float texture coordinates in an RGBA visual make 3
// + 1 + 2 = 6 dwords per vertex.
uint32_t _glComputeVtxStreamParameters(GLContext* gc, VertexArrayState* a, uint32_t codes)
{
    const ClientArray* c = a->clientArrays;
    uint32_t w = 0;
    int32_t n = 0;
    // Keeps the format bits and the vertex size in step; setting a bit without its dwords would
    // make the size disagree with the layout.
    auto add = [&](uint32_t bits, int32_t dwords) {
        w |= bits;
        n += dwords;
    };
    if (codes & field::Vertex)
        add(((1u << c[kVertexArray].size) - 1) << 1, c[kVertexArray].size);  // 0x6, 0xE, 0x1E
    if (codes & field::EdgeFlag)
        add(stream::EdgeFlag, 1);
    if (codes & field::Fog)
        add(stream::FogCoord, 1);
    if (gc->visual.rgbaMode) {
        if (codes & field::Color) {
            // Byte colours take one packed dword whether they have three or four components; other
            // types are sent as one dword per component.
            if (c[kColorArray].type == GL_UNSIGNED_BYTE)
                add(stream::PackedColor, 1);
            else
                add(c[kColorArray].size == 3 ? stream::Color3 : stream::Color4, c[kColorArray].size);
        }
        if (codes & field::Normal)
            add(stream::Normal, 3);
        // One dword for any type or size, since secondary colours travel packed.
        if (codes & field::Secondary)
            add(stream::SecondaryColor, 1);
        if (codes & field::Tex0)
            add(stream::texture(0, c[kTexCoordArray0].size), c[kTexCoordArray0].size);
        if (codes & field::Tex1)
            add(stream::texture(1, c[kTexCoordArray1].size), c[kTexCoordArray1].size);
        // updateStream skips the recomputation while codes stays the same. That holds here because
        // type and size are both part of the codes, so a change of either alters them.
        a->streamCacheCode = codes;
    } else {
        // With lighting on, the vertex carries a front index, and a back one for two-sided
        // lighting, whether or not an index array is enabled. Normals, secondary colours and
        // textures add nothing in this mode.
        if (gc->enable.lightEnables & kLightLighting) {
            add(stream::FrontIndex, 1);
            if (gc->light.lightModelTwoSide)
                add(stream::BackIndex, 1);
        } else if (codes & field::Color) {
            add(stream::PackedColor, 1);
        }
        // Lighting state also decides this layout and is not part of codes, so the result is not
        // cached: 0 makes updateStream recompute for any nonzero codes.
        a->streamCacheCode = 0;
    }
    a->vertexStreamFormat = w;
    a->vertexSizeDwords = n;
    return w;
}
