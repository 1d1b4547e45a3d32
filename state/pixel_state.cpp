// Pixel state: the store, transfer and zoom settings, the ten pixel maps,
// the read buffer and the colour-table scale and bias.  None of these
// setters writes a packet: they change the context and set the pixelDirty
// bits the pixel paths re-derive their set-up from.
#include "proc_functions.h"
#include "state/pixel_setters.h"

#include "core/error.h"
#include "state/get.h"
#include "state/state_common.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// Read buffers by visual.  A buffer the visual lacks is refused with
// GL_INVALID_OPERATION, GL_FRONT_AND_BACK with GL_INVALID_ENUM.

constexpr ReadBufferEntry kNoBuffer{GL_INVALID_OPERATION, 0, 0};

// The entries stand in the order of the GL enumerants from GL_FRONT_LEFT, because out_ReadBuffer
// indexes them with the mode less GL_FRONT_LEFT. GL_BACK (0x405), for instance, is code 5 and
// finds backLeft. Moving an entry would give a mode another mode's buffer.
constexpr std::array<ReadBufferEntry, kReadBufferCodes> readBufferTable(bool stereo, bool doubleBuffer)
{
    // The front and back buffers of the left eye (the only eye of a mono
    // visual) and of the right eye.
    const ReadBufferEntry frontLeft = stereo ? ReadBufferEntry{0, 0, 6} : ReadBufferEntry{0, 1, 6};
    const ReadBufferEntry backLeft = !doubleBuffer ? kNoBuffer : stereo ? ReadBufferEntry{0, 2, 7} : ReadBufferEntry{0, 3, 7};
    const ReadBufferEntry frontRight = stereo ? ReadBufferEntry{0, 1, 0} : kNoBuffer;
    const ReadBufferEntry backRight = stereo && doubleBuffer ? ReadBufferEntry{0, 3, 0} : kNoBuffer;
    return {frontLeft, frontRight, backLeft,  backRight,
            frontLeft,                               // GL_FRONT
            backLeft,                                // GL_BACK
            frontLeft,                               // GL_LEFT
            frontRight,                              // GL_RIGHT
            ReadBufferEntry{GL_INVALID_ENUM, 0, 0},  // GL_FRONT_AND_BACK
            kNoBuffer, kNoBuffer, kNoBuffer, kNoBuffer};
}

// By stereo, then double buffer.
constexpr std::array<ReadBufferEntry, kReadBufferCodes> kReadBufferTables[2][2] = {
    {readBufferTable(false, false), readBufferTable(false, true)},
    {readBufferTable(true, false), readBufferTable(true, true)},
};

// ---------------------------------------------------------------------------
// Pixel maps: where map i lives and which change bit it has.

struct MapPlace {
    // Points at the PixelState field itself, not at the entries, so a caller can replace or clear
    // the table through it. The void type lets float and integer tables share one path; floats
    // tells which cast to use.
    void** table;
    int32_t* size;
    uint32_t dirty;
    bool floats;  // S_TO_S alone holds integers
};

constexpr int kMapCount = 10;

// Expects i in 0..9 and does not check it: mapIndex or a loop up to kMapCount must supply it. The
// result points into p, so it holds only as long as p does.
MapPlace mapPlace(PixelState& p, int i)
{
    switch (i) {
    case kMapIToI: return {reinterpret_cast<void**>(&p.pixelMapI2I), &p.pixelMapI2ISize, kDirtyIndexToIndex, true};
    case kMapSToS: return {reinterpret_cast<void**>(&p.pixelMapS2S), &p.pixelMapS2SSize, kDirtyStencilMap, false};
    default:
        // Indices 2..5 are I_TO_R .. I_TO_A and each has its own bit in the 0xF0 group. I_TO_B is
        // index 4, so it uses table 2 and bit 0x10 << 2 = 0x40.
        if (i < kMapRToR)
            return {reinterpret_cast<void**>(&p.pixelMapIndexTables[i - kMapIToR]), &p.pixelMapIndexSizes[i - kMapIToR],
                    kDirtyIndexToRgba & (0x10u << (i - kMapIToR)), true};
        // Indices 6..9 are R_TO_R .. A_TO_A. B_TO_B is index 8, so it uses table 2 and bit 0x1 <<
        // 2 = 0x4, which is kDirtyMapB.
        return {reinterpret_cast<void**>(&p.pixelMapRgbaTables[i - kMapRToR]), &p.pixelMapRgbaSizes[i - kMapRToR],
                kDirtyMapR << (i - kMapRToR), true};
    }
}

// The index of a map from GL_PIXEL_MAP_I_TO_I, or -1 with the call's
// error recorded.
int mapIndex(GLContext* gc, GLenum map)
{
    if (refusedInsideBeginEnd(gc))
        return -1;
    if (map < GL_PIXEL_MAP_I_TO_I || map >= GL_PIXEL_MAP_I_TO_I + kMapCount) {
        recordError(gc, GL_INVALID_ENUM);
        return -1;
    }
    return int(map - GL_PIXEL_MAP_I_TO_I);
}

// An integer of v + 0.5, truncated; out-of-range values saturate, NaN is 0.
int32_t roundedUp(double v)
{
    // The range tests run on the double before the cast, since converting a NaN or an out-of-range
    // value to int32_t is undefined in C++. Both limits are exact in double precision; 2.5 becomes
    // 3.0 and gives 3.
    const double d = v + 0.5;
    if (!(d == d))
        return 0;
    if (d >= 2147483647.0)
        return INT32_MAX;
    if (d <= -2147483648.0)
        return INT32_MIN;
    return int32_t(d);
}

// Half away from zero, as the float forms of the integer setters round.
int32_t roundedHalfAway(float v)
{
    // Negative values are rounded by magnitude and negated, so -2.5 gives -3 just as 2.5 gives 3.
    // roundedUp gets no negative value here, so its result is at most INT32_MAX and the negation
    // cannot overflow: a huge negative input ends at -2147483647. Zero and NaN take the second
    // branch and give 0.
    return v > 0.0f ? roundedUp(double(v)) : -roundedUp(-double(v));
}

// How one client value of a glPixelMap form becomes an entry.
template <class T>
struct MapIn;
template <>
struct MapIn<GLfloat> {
    // A map to colour components holds values in [0, 1]: they are clamped
    // as they are given, for the queries and the pixel paths alike.
    static float toFloat(GLfloat v, bool colour) { return colour ? clampToUnit(v) : v; }
    static int32_t toInt(GLfloat v) { return roundedUp(double(v)); }
};
// No clamp is needed for colours: 4294967295 converts to the float 4294967296, and the factor is
// exactly 2 to the power -32, so the largest input gives exactly 1.0.
template <>
struct MapIn<GLuint> {
    // 0x2F800000: 1/4294967295 rounded to single precision.
    static float toFloat(GLuint v, bool colour) { return colour ? float(v) * std::bit_cast<float>(0x2F800000u) : float(v); }
    // Keeps all 32 bits: 0xffffffff is stored as -1, and the unsigned query form turns it back
    // into 0xffffffff.
    static int32_t toInt(GLuint v) { return int32_t(v); }
};
// The largest input, 65535, times the factor rounds to exactly 1.0, so these colours need no clamp
// either.
template <>
struct MapIn<GLushort> {
    // 0x37800080: 1/65535 rounded to single precision.
    static float toFloat(GLushort v, bool colour) { return colour ? float(v) * std::bit_cast<float>(0x37800080u) : float(v); }
    static int32_t toInt(GLushort v) { return v; }
};

// Replaces one map. The checks come before the old table is touched, so a refused call leaves the
// map as it was. After them the old table is freed first, and a failed allocation therefore leaves
// the map empty rather than restoring it.
template <class T>
void pixelMap(GLContext* gc, GLenum map, GLsizei size, const T* values)
{
    const int i = mapIndex(gc, map);
    if (i < 0)
        return;
    const bool indexMap = i < kMapRToR;
    // The six maps looked up by an index or a stencil value need a power-of-two size: 8 & 7 is 0
    // and passes, 6 & 5 is 4 and is refused. A size of 0 passes too and empties the map. The
    // component maps, R_TO_R onwards, take any size up to the limit.
    if (size < 0 || size > kMaxPixelMapTable || (indexMap && (size & (size - 1)) != 0)) {
        recordError(gc, GL_INVALID_VALUE);
        return;
    }
    PixelState& p = gc->pixel;
    const MapPlace place = mapPlace(p, i);
    _glFree(gc, *place.table);
    *place.table = nullptr;
    *place.size = 0;
    const size_t n = size_t(size);
    // Each entry takes four bytes, float or integer, so the largest block is 65536 * 4 = 262144
    // bytes and fits the 32-bit size.
    void* block = n ? _glMalloc(gc, uint32_t(n * 4)) : nullptr;
    if (block) {
        if (place.floats) {
            float* t = static_cast<float*>(block);
            // I_TO_I holds colour indices, so its values are stored without clamping or scaling;
            // the other float maps hold components.
            for (size_t k = 0; k < n; ++k)
                t[k] = MapIn<T>::toFloat(values[k], i != kMapIToI);
        } else {
            int32_t* t = static_cast<int32_t*>(block);
            for (size_t k = 0; k < n; ++k)
                t[k] = MapIn<T>::toInt(values[k]);
        }
        *place.table = block;
        *place.size = size;
    }
    // Set for an empty map and after a failed allocation as well, because the old table is gone
    // and a lookup derived from it is stale.
    p.pixelDirty |= place.dirty;
}

// The nearest integer of v times top, v taken in [0, 1].
double nearestOfUnit(float v, double top)
{
    // The work is done in double because a float cannot hold 4294967295.5. With top 65535, 0.5
    // gives floor(32768.0) = 32768, and 1.0 gives exactly top, so the callers' casts stay in
    // range.
    return std::floor(double(clampToUnit(v)) * top + 0.5);
}

// How one entry is answered by a glGetPixelMap form.
template <class T>
struct MapOut;
template <>
struct MapOut<GLfloat> {
    static GLfloat ofFloat(float v, bool) { return v; }
    // Goes through uint32_t so that a stencil entry with its high bit set reads back as a large
    // positive value, not a negative one.
    static GLfloat ofInt(int32_t v) { return float(uint32_t(v)); }
};
template <>
struct MapOut<GLuint> {
    // A colour entry in [0, 1] scaled to the whole unsigned range and
    // rounded to the nearest integer, so 1.0 answers 0xffffffff.
    static GLuint ofFloat(float v, bool colour)
    {
        // I_TO_I entries are indices, so they are answered without the scaling that colour entries
        // get.
        if (!colour)
            return uint32_t(lowWordOfTruncation(v));
        return uint32_t(nearestOfUnit(v, 4294967295.0));
    }
    static GLuint ofInt(int32_t v) { return uint32_t(v); }
};
template <>
struct MapOut<GLushort> {
    static GLushort ofFloat(float v, bool colour)
    {
        if (!colour)
            return uint16_t(lowWordOfTruncation(v));
        return uint16_t(nearestOfUnit(v, 65535.0));
    }
    // Keeps the low 16 bits only: an entry of 65537 answers 1.
    static GLushort ofInt(int32_t v) { return uint16_t(v); }
};

// Copies a whole map to the client in the form T asks for. No length is passed, so values must
// have room for as many entries as the map holds.
template <class T>
void getPixelMap(GLContext* gc, GLenum map, T* values)
{
    const int i = mapIndex(gc, map);
    if (i < 0)
        return;
    const MapPlace place = mapPlace(gc->pixel, i);
    // An empty map writes nothing and records no error.
    if (!*place.table)
        return;
    for (int32_t k = 0; k < *place.size; ++k) {
        if (place.floats)
            values[k] = MapOut<T>::ofFloat(static_cast<const float*>(*place.table)[k], i != kMapIToI);
        else
            values[k] = MapOut<T>::ofInt(static_cast<const int32_t*>(*place.table)[k]);
    }
}

// ---------------------------------------------------------------------------
// Pixel store.

struct StoreRow {
    GLenum pname;
    // out_PixelStorei adds this to the address of pixelStore to reach the field, so one loop
    // serves all the settings.
    size_t offset;   // in PixelStoreState
    // Also tells the field's width: the flags are single bytes, the other settings are int32_t.
    bool flag;       // stored as param != 0
    enum Rule : uint8_t { Any, NotNegative, Alignment } rule;
    uint32_t dirty;
};

#define KX_STORE(pname, field, flag, rule, dirty) \
    StoreRow { pname, offsetof(PixelStoreState, field), flag, StoreRow::rule, dirty }
// One row for each setting. A new setting needs only a row here, provided its field is a uint8_t
// when flag is true and an int32_t otherwise.
constexpr StoreRow kStoreRows[] = {
    KX_STORE(GL_UNPACK_SWAP_BYTES, unpackSwapBytes, true, Any, kDirtyUnpackStore),
    KX_STORE(GL_UNPACK_LSB_FIRST, unpackLsbFirst, true, Any, kDirtyUnpackStore),
    KX_STORE(GL_UNPACK_ROW_LENGTH, unpackRowLength, false, NotNegative, kDirtyUnpackStore),
    KX_STORE(GL_UNPACK_SKIP_ROWS, unpackSkipRows, false, NotNegative, kDirtyUnpackStore),
    KX_STORE(GL_UNPACK_SKIP_PIXELS, unpackSkipPixels, false, NotNegative, kDirtyUnpackStore),
    KX_STORE(GL_UNPACK_ALIGNMENT, unpackAlignment, false, Alignment, kDirtyUnpackStore),
    KX_STORE(GL_PACK_SWAP_BYTES, packSwapBytes, true, Any, kDirtyPackStore),
    KX_STORE(GL_PACK_LSB_FIRST, packLsbFirst, true, Any, kDirtyPackStore),
    KX_STORE(GL_PACK_ROW_LENGTH, packRowLength, false, NotNegative, kDirtyPackStore),
    KX_STORE(GL_PACK_SKIP_ROWS, packSkipRows, false, NotNegative, kDirtyPackStore),
    KX_STORE(GL_PACK_SKIP_PIXELS, packSkipPixels, false, NotNegative, kDirtyPackStore),
    KX_STORE(GL_PACK_ALIGNMENT, packAlignment, false, Alignment, kDirtyPackStore),
    KX_STORE(GL_PACK_SKIP_IMAGES, packSkipImages, false, NotNegative, kDirtyUnpackStore),
    KX_STORE(GL_PACK_IMAGE_HEIGHT, packImageHeight, false, NotNegative, kDirtyUnpackStore),
    KX_STORE(GL_UNPACK_SKIP_IMAGES, unpackSkipImages, false, NotNegative, kDirtyUnpackStore),
    KX_STORE(GL_UNPACK_IMAGE_HEIGHT, unpackImageHeight, false, NotNegative, kDirtyUnpackStore),
};
#undef KX_STORE

// The alignment rule also protects later arithmetic: the polygon stipple code divides by the
// stored alignment, so a 0 must not get through.
bool storeValueAccepted(StoreRow::Rule rule, GLint param)
{
    switch (rule) {
    case StoreRow::NotNegative: return param >= 0;
    case StoreRow::Alignment: return param == 1 || param == 2 || param == 4 || param == 8;
    default: return true;
    }
}

// ---------------------------------------------------------------------------
// Pixel transfer: the float parameters and where they are kept.

float* transferField(PixelState& p, GLenum pname)
{
    // Returns the field a float parameter lives in, or null for a name it does not know, which the
    // caller turns into GL_INVALID_ENUM. The flags and the index shift and offset are not floats
    // and are handled by the callers.
    switch (pname) {
    case GL_RED_SCALE: return &p.colorScale[0];
    case GL_GREEN_SCALE: return &p.colorScale[1];
    case GL_BLUE_SCALE: return &p.colorScale[2];
    case GL_ALPHA_SCALE: return &p.colorScale[3];
    case GL_RED_BIAS: return &p.colorBias[0];
    case GL_GREEN_BIAS: return &p.colorBias[1];
    case GL_BLUE_BIAS: return &p.colorBias[2];
    case GL_ALPHA_BIAS: return &p.colorBias[3];
    case GL_DEPTH_SCALE: return &p.depthScale;
    case GL_DEPTH_BIAS: return &p.depthBias;
    default:
        // The four names of each group are consecutive enumerants in R, G, B, A order, so the
        // difference is the component's position in the array.
        if (pname >= GL_POST_COLOR_MATRIX_RED_SCALE && pname <= GL_POST_COLOR_MATRIX_ALPHA_SCALE)
            return &p.postColorMatrixScale[pname - GL_POST_COLOR_MATRIX_RED_SCALE];
        if (pname >= GL_POST_COLOR_MATRIX_RED_BIAS && pname <= GL_POST_COLOR_MATRIX_ALPHA_BIAS)
            return &p.postColorMatrixBias[pname - GL_POST_COLOR_MATRIX_RED_BIAS];
        return nullptr;
    }
}

// Both the target and the name must be right before anything is stored. The four values are
// converted without scaling or clamping, so an integer 1 becomes 1.0.
template <class T>
void colorTableParameter(GLContext* gc, GLenum target, GLenum pname, const T* params)
{
    if (refusedInsideBeginEnd(gc))
        return;
    PixelState& p = gc->pixel;
    if (target != GL_TEXTURE_COLOR_TABLE_SGI || (pname != GL_COLOR_TABLE_SCALE && pname != GL_COLOR_TABLE_BIAS)) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    float* to = pname == GL_COLOR_TABLE_SCALE ? p.colorTableScale : p.colorTableBias;
    for (int k = 0; k < 4; ++k)
        to[k] = float(params[k]);
    p.pixelDirty |= kDirtyTransfer;
}

// A count of values, not of bytes. An unknown name gives the negated error, -1280 for
// GL_INVALID_ENUM (0x500), which cannot be mistaken for a count.
constexpr int colorTableParameterCount(GLenum pname)
{
    return pname == GL_COLOR_TABLE_SCALE || pname == GL_COLOR_TABLE_BIAS ? 4 : -int(GL_INVALID_ENUM);
}

}  // namespace

// The tables are static constants: the caller owns nothing and the pointer stays valid for the
// whole run.
const ReadBufferEntry* readBufferEntries(bool stereo, bool doubleBuffer)
{
    return kReadBufferTables[stereo ? 1 : 0][doubleBuffer ? 1 : 0].data();
}

// Reads the visual, which must be filled in first. The map pointers are overwritten without being
// freed, so running this on a context that already has maps would leak them; _glFreePixelState
// must come first.
void _glInitPixelState(GLContext* gc)
{
    PixelState& p = gc->pixel;
    const VisualState& vis = gc->visual;
    p.indexShift = p.indexOffset = 0;
    p.depthScale = 1.0f;
    p.depthBias = 0.0f;
    for (int k = 0; k < 4; ++k) {
        p.colorScale[k] = p.colorTableScale[k] = p.postColorMatrixScale[k] = 1.0f;
        p.colorBias[k] = p.colorTableBias[k] = p.postColorMatrixBias[k] = 0.0f;
    }
    p.zoomX = p.zoomY = 1.0f;
    p.mapColor = p.mapStencil = 0;
    // Kept as a code, not as an enumerant: 5 for GL_BACK, 4 for GL_FRONT, the same form
    // out_ReadBuffer stores.
    p.readBuffer = vis.doubleBuffer ? GL_BACK - GL_FRONT_LEFT : GL_FRONT - GL_FRONT_LEFT;
    p.pixelStore = PixelStoreState{};
    p.pixelStore.packAlignment = p.pixelStore.unpackAlignment = 4;
    p.listPixelStore = PixelStoreState{};
    // Alignment 1 means that rows in the list store are packed without padding bytes, unlike the
    // client default of 4.
    p.listPixelStore.packAlignment = p.listPixelStore.unpackAlignment = 1;
    p.activePixelStore = &p.pixelStore;
    p.pixelPathRgba = vis.rgbaMode ? 1 : 0;
    p.readBufferTable = readBufferEntries(vis.stereo, vis.doubleBuffer);
    p.pixelSyncPending = 0;
    // Every map starts with one entry of 0; a failed allocation leaves it
    // empty with GL_OUT_OF_MEMORY pending.
    for (int i = 0; i < kMapCount; ++i) {
        // Four zero bytes are both 0.0f and integer 0, so one allocation suits float and stencil
        // maps alike.
        const MapPlace place = mapPlace(p, i);
        *place.table = _glCalloc(gc, 1, 4);
        *place.size = *place.table ? 1 : 0;
    }
}

// Clears pointer and size together, so a later query finds an empty map instead of freed memory.
void _glFreePixelState(GLContext* gc)
{
    for (int i = 0; i < kMapCount; ++i) {
        const MapPlace place = mapPlace(gc->pixel, i);
        _glFree(gc, *place.table);
        *place.table = nullptr;
        *place.size = 0;
    }
}

void out_PixelStorei(GLContext* gc, GLenum pname, GLint param)
{
    if (refusedInsideBeginEnd(gc))
        return;
    for (const StoreRow& row : kStoreRows) {
        if (row.pname != pname)
            continue;
        // The value is checked before the field is written, so a refused one leaves the old
        // setting in place.
        if (!storeValueAccepted(row.rule, param)) {
            recordError(gc, GL_INVALID_VALUE);
            return;
        }
        // Writes the context's own store, even when activePixelStore points elsewhere.
        char* field = reinterpret_cast<char*>(&gc->pixel.pixelStore) + row.offset;
        // A flag must be written as one byte: a four-byte store would overwrite the flags beside
        // it. Comparing with 0 first matters as well, since 256 cut to a byte would read as false.
        if (row.flag)
            *reinterpret_cast<uint8_t*>(field) = param != 0;
        else
            std::memcpy(field, &param, sizeof param);
        gc->pixel.pixelDirty |= row.dirty;
        return;
    }
    recordError(gc, GL_INVALID_ENUM);
}

void out_PixelStoref(GLContext* gc, GLenum pname, GLfloat param)
{
    // An alignment of 3.5 becomes 4 and is accepted; a NaN becomes 0 and is refused. The begin/end
    // check and all errors are left to the integer form.
    out_PixelStorei(gc, pname, roundedHalfAway(param));
}

// The two transfer setters call each other: this one passes on only the index shift and offset,
// which out_PixelTransferi stores itself, and that one passes on only names other than its own
// four. The sets must stay disjoint, or the calls would never end.
void out_PixelTransferf(GLContext* gc, GLenum pname, GLfloat value)
{
    if (refusedInsideBeginEnd(gc))
        return;
    PixelState& p = gc->pixel;
    switch (pname) {
    case GL_MAP_COLOR: p.mapColor = value != 0.0f; break;  // NaN maps
    case GL_MAP_STENCIL: p.mapStencil = value != 0.0f; break;
    case GL_INDEX_SHIFT:
    // Returns instead of breaking, because the integer form has already set the change bit.
    case GL_INDEX_OFFSET: out_PixelTransferi(gc, pname, roundedHalfAway(value)); return;
    default:
        if (float* field = transferField(p, pname)) {
            *field = value;
            break;
        }
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    p.pixelDirty |= kDirtyTransfer;
}

void out_PixelTransferi(GLContext* gc, GLenum pname, GLint value)
{
    if (refusedInsideBeginEnd(gc))
        return;
    PixelState& p = gc->pixel;
    switch (pname) {
    case GL_MAP_COLOR: p.mapColor = value != 0; break;
    case GL_MAP_STENCIL: p.mapStencil = value != 0; break;
    case GL_INDEX_SHIFT: p.indexShift = value; break;
    case GL_INDEX_OFFSET: p.indexOffset = value; break;
    // Scales and biases come here, and so do unknown names, for which the float form records the
    // error.
    default: out_PixelTransferf(gc, pname, float(value)); return;
    }
    p.pixelDirty |= kDirtyTransfer;
}

// Any factor is stored as given, including zero and negative ones.
void out_PixelZoom(GLContext* gc, GLfloat x, GLfloat y)
{
    if (refusedInsideBeginEnd(gc))
        return;
    gc->pixel.zoomX = x;
    gc->pixel.zoomY = y;
    gc->pixel.pixelDirty |= kDirtyTransfer;
}

void out_PixelMapfv(GLContext* gc, GLenum map, GLsizei size, const GLfloat* values) { pixelMap(gc, map, size, values); }
void out_PixelMapuiv(GLContext* gc, GLenum map, GLsizei size, const GLuint* values) { pixelMap(gc, map, size, values); }
void out_PixelMapusv(GLContext* gc, GLenum map, GLsizei size, const GLushort* values) { pixelMap(gc, map, size, values); }

void out_GetPixelMapfv(GLContext* gc, GLenum map, GLfloat* values) { getPixelMap(gc, map, values); }
void out_GetPixelMapuiv(GLContext* gc, GLenum map, GLuint* values) { getPixelMap(gc, map, values); }
void out_GetPixelMapusv(GLContext* gc, GLenum map, GLushort* values) { getPixelMap(gc, map, values); }

void out_ReadBuffer(GLContext* gc, GLenum mode)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // The subtraction is unsigned, so a mode below GL_FRONT_LEFT such as GL_NONE wraps to a huge
    // code and cannot index the table.
    const uint32_t code = uint32_t(mode) - GL_FRONT_LEFT;
    if (mode < GL_FRONT_LEFT || code >= kReadBufferCodes) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    const ReadBufferEntry& e = static_cast<const ReadBufferEntry*>(gc->pixel.readBufferTable)[code];
    // GL_FRONT_AND_BACK is within the range and gets its GL_INVALID_ENUM from its entry. Any error
    // returns before readBuffer changes.
    if (e.error) {
        recordError(gc, e.error);
        return;
    }
    gc->pixel.readBuffer = int32_t(code);
}

void rout_ColorTableParameterfv(GLContext* gc, GLenum target, GLenum pname, const GLfloat* params)
{
    colorTableParameter(gc, target, pname, params);
}

void rout_ColorTableParameteriv(GLContext* gc, GLenum target, GLenum pname, const GLint* params)
{
    colorTableParameter(gc, target, pname, params);
}

int _glColorTableParameterfv_size(GLenum pname) { return colorTableParameterCount(pname); }
int _glColorTableParameteriv_size(GLenum pname) { return colorTableParameterCount(pname); }
