/*
 * Turns the float pixel maps of the GL state into integer tables, so that converters look a value
 * up instead of computing it. Each validate routine clears its bits of pixelDirty, sizes a heap
 * block, fills it and stores the pointer and entry count in gc->pixelMaps. Empty colour and
 * index-to-index maps share the static zeroLengthTable, so code that frees such a lookup must
 * first compare its pointer with that table. A failed allocation records GL_OUT_OF_MEMORY and
 * leaves something harmless to read.
 */
#include "pixel/pixel_maps.h"

#include "context.h"
#include "core/error.h"
#include "float_rounding.h"
#include "pixel/pixel_descriptor.h"

#include <bit>
#include <cstdlib>

const int32_t zeroLengthTable[1] = {0};

// Outputs are R, G, B, A from inputs Y, Cb, Cr, A. The last column holds the offsets and is
// multiplied by alpha, so they apply in full only at alpha 1. Y = 1 with both chromas 0.5 gives
// red 1.164 + 0.798 - 0.874 = 1.088, which relies on a later clamp.
const float YCbCrToRGBMatrix[16] = {1.164f, 1.164f, 1.164f, 0.0f,   0.0f,   -0.392f, 2.017f,  0.0f,
                                    1.596f, -0.813f, 0.0f,  0.0f,   -0.874f, 0.532f, -1.085f, 1.0f};
// Outputs are Y, Cb, Cr, A. White at alpha 1 gives Y 0.922 and Cb 0.502, the neutral chroma.
const float RGBToYCbCrMatrix[16] = {0.257f, -0.148f, 0.439f, 0.0f, 0.504f, -0.291f, -0.368f, 0.0f,
                                    0.098f, 0.439f,  -0.071f, 0.0f, 0.063f, 0.502f,  0.502f,  1.0f};

void* pixelHeapAlloc(size_t bytes)
{
    // The upper bound keeps the cast to uint32_t below from truncating the size handed to the
    // hook.
    if (bytes == 0 || bytes > UINT32_MAX)
        return nullptr;
    if (kxAllocFailHook && kxAllocFailHook(uint32_t(bytes)))
        return nullptr;
    return std::malloc(bytes);
}

void pixelHeapFree(void* block) { std::free(block); }

static void recordOutOfMemory(GLContext* gc)
{
    // Only the first error is kept; a later one must not overwrite it.
    if (gc->bind.error == GL_NO_ERROR)
        gc->bind.error = GL_OUT_OF_MEMORY;
}

// A float in [0, 1] to a byte: below 0 (and NaN) gives 0, above 1 gives
// 255, else v * 255 rounded once to nearest even.
static uint8_t mapEntryByte(float v)
{
    // Written as a negated test so that a NaN, which fails every comparison, also returns 0 and
    // never reaches the conversion.
    if (!(v > 0.0f))
        return 0;
    if (v > 1.0f)
        return 255;
    return uint8_t(roundedProduct<255>(v));
}

void ValidatePixelMaps(GLContext* gc, uint32_t bits)
{
    PixelState& ps = gc->pixel;
    PixelMapState& pm = gc->pixelMaps;
    // Bits outside the four colour maps are dropped, so their dirty state survives this call.
    bits &= kDirtyColorMaps;
    ps.pixelDirty &= ~bits;
    for (int c = 0; c < 4; ++c) {
        if (!(bits & (1u << c)))
            continue;
        const float* map = ps.pixelMapRgbaTables[c];
        int32_t n = map ? ps.pixelMapRgbaSizes[c] : 0;
        const uint8_t* current = pm.pixelMapRgbaLookups[c];
        // A null or shared pointer owns no heap block, so it can be neither freed nor written to.
        bool shared = current == nullptr || current == zeroLengthBytes();
        if (n <= 0) {
            if (!shared)
                pixelHeapFree(const_cast<uint8_t*>(current));
            pm.pixelMapRgbaLookups[c] = zeroLengthBytes();
            pm.pixelMapRgbaLookupSizes[c] = 1;
            continue;
        }
        uint8_t* table = shared ? nullptr : const_cast<uint8_t*>(current);
        // A block is reused when the new map fits the recorded size. That size follows the map,
        // not the block: going from 256 to 16 to 64 entries reallocates at 64.
        if (!table || n > pm.pixelMapRgbaLookupSizes[c]) {
            if (table)
                pixelHeapFree(table);
            table = static_cast<uint8_t*>(pixelHeapAlloc(size_t(n)));
            if (!table) {
                recordOutOfMemory(gc);
                // Marking the component dirty again makes the next ensureColorLookups retry; until
                // then its one-entry table gives 0.
                ps.pixelDirty |= 1u << c;
                pm.pixelMapRgbaLookups[c] = zeroLengthBytes();
                pm.pixelMapRgbaLookupSizes[c] = 1;
                continue;
            }
        }
        for (int32_t i = 0; i < n; ++i)
            table[i] = mapEntryByte(map[i]);
        pm.pixelMapRgbaLookups[c] = table;
        pm.pixelMapRgbaLookupSizes[c] = n;
    }
}

const float* activeColorMatrix(const GLContext* gc)
{
    switch (gc->transform.matrixModeIndex) {
    case 1:
        return YCbCrToRGBMatrix;
    case 2:
        return RGBToYCbCrMatrix;
    case 3: {
        const Matrix* top = gc->transform.colorStack.top;
        // An identity on top of the stack counts as no matrix, which spares callers the
        // multiplication.
        return top && top->nonIdentity ? top->elements : nullptr;
    }
    default:
        return nullptr;
    }
}

// Clamp by bit pattern: every pattern above that of 1.0 is either negative
// (sign set: 0.0) or above 1.0, +infinity or NaN (1.0).  v * 255 is then
// rounded once.
static uint32_t packUnit(float v)
{
    uint32_t bits = std::bit_cast<uint32_t>(v);
    if (bits > 0x3F800000u)
        return (bits & 0x80000000u) ? 0 : 255;
    return roundedProduct<255>(v);
}

uint32_t PackColorARGB(float a, float b, float c, float d)
{
    return packUnit(c) | packUnit(b) << 8 | packUnit(a) << 16 | packUnit(d) << 24;
}

// Builds one table as long as the largest of the four index maps, so that a single lookup yields
// all four components. Shorter maps repeat through their masks: with sizes 4 and 16, index 6 reads
// entry 6 & 3 = 2 of the shorter one.
void ValidatePixelItoMaps(GLContext* gc, uint32_t bits)
{
    PixelState& ps = gc->pixel;
    PixelMapState& pm = gc->pixelMaps;
    static const float kEmptyMap[1] = {0.0f};
    const float* maps[4];
    uint32_t masks[4];
    int32_t n = 1;
    for (int c = 0; c < 4; ++c) {
        int32_t size = ps.pixelMapIndexTables[c] ? ps.pixelMapIndexSizes[c] : 0;
        if (size <= 0) {
            // With one entry the mask becomes 0, so every index reads 0.0 for this component.
            maps[c] = kEmptyMap;
            size = 1;
        } else {
            maps[c] = ps.pixelMapIndexTables[c];
        }
        // Works as a wrap only for power-of-two sizes.
        masks[c] = uint32_t(size) - 1;
        if (size > n)
            n = size;
    }
    if (n > pm.pixelMapItoRgbaLookupSize && pm.pixelMapItoRgbaLookup) {
        pixelHeapFree(pm.pixelMapItoRgbaLookup);
        // The null is what triggers the allocation below; a block that is large enough stays and
        // is overwritten.
        pm.pixelMapItoRgbaLookup = nullptr;
    }
    if (!pm.pixelMapItoRgbaLookup) {
        pm.pixelMapItoRgbaLookup = static_cast<uint32_t*>(pixelHeapAlloc(size_t(n) * 4));
        if (!pm.pixelMapItoRgbaLookup) {
            recordOutOfMemory(gc);
            // A size of 0 skips the fill loop, which would otherwise write through the null
            // pointer.
            n = 0;
        }
    }
    ps.pixelDirty &= ~(bits & kDirtyIndexToRgba);
    pm.pixelMapItoRgbaLookupSize = n;
    const float* m = activeColorMatrix(gc);
    for (int32_t i = 0; i < n; ++i) {
        float v[4];
        for (int c = 0; c < 4; ++c)
            v[c] = maps[c][uint32_t(i) & masks[c]];
        uint32_t word;
        if (!m) {
            word = uint32_t(mapEntryByte(v[0])) | uint32_t(mapEntryByte(v[1])) << 8 |
                   uint32_t(mapEntryByte(v[2])) << 16 | uint32_t(mapEntryByte(v[3])) << 24;
        } else {
            float o[4];
            // The matrix is column-major, so output k gathers elements k, 4 + k, 8 + k and 12 + k.
            for (int k = 0; k < 4; ++k)
                o[k] = m[k] * v[0] + m[4 + k] * v[1] + m[8 + k] * v[2] + m[12 + k] * v[3];
            // Red goes in third and blue first because PackColorARGB puts its third argument in
            // the low byte; this matches the byte order of the branch without a matrix.
            word = PackColorARGB(o[2], o[1], o[0], o[3]);
        }
        pm.pixelMapItoRgbaLookup[i] = word;
    }
}

void ValidatePixelItoIMap(GLContext* gc)
{
    PixelState& ps = gc->pixel;
    PixelMapState& pm = gc->pixelMaps;
    ps.pixelDirty &= ~kDirtyIndexToIndex;
    if (pm.pixelMapItoILookup && pm.pixelMapItoILookup != zeroLengthTable)
        pixelHeapFree(const_cast<int32_t*>(pm.pixelMapItoILookup));
    // The shared table is installed before anything can fail, so both early returns leave a valid
    // one-entry lookup and no pointer to the freed block.
    pm.pixelMapItoILookup = zeroLengthTable;
    pm.pixelMapItoILookupSize = 1;
    int32_t n = ps.pixelMapI2I ? ps.pixelMapI2ISize : 0;
    if (n <= 0)
        return;
    auto* table = static_cast<int32_t*>(pixelHeapAlloc(size_t(n) * 4));
    if (!table) {
        recordOutOfMemory(gc);
        return;
    }
    // Scaling by 256 gives eight fraction bits, and adding 0.5 before truncation rounds
    // non-negative entries: 3.0 becomes 768.
    for (int32_t i = 0; i < n; ++i)
        table[i] = int32_t(ps.pixelMapI2I[i] * 256.0f + 0.5f);
    pm.pixelMapItoILookup = table;
    pm.pixelMapItoILookupSize = n;
}

// Leaves null pointers and zero sizes behind, so a second call frees nothing twice and
// ensureColorLookups would see the colour tables as never built.
void freePixelMapLookups(GLContext* gc)
{
    PixelMapState& pm = gc->pixelMaps;
    for (int c = 0; c < 4; ++c) {
        if (pm.pixelMapRgbaLookups[c] && pm.pixelMapRgbaLookups[c] != zeroLengthBytes())
            pixelHeapFree(const_cast<uint8_t*>(pm.pixelMapRgbaLookups[c]));
        pm.pixelMapRgbaLookups[c] = nullptr;
        pm.pixelMapRgbaLookupSizes[c] = 0;
    }
    pixelHeapFree(pm.pixelMapItoRgbaLookup);
    pm.pixelMapItoRgbaLookup = nullptr;
    pm.pixelMapItoRgbaLookupSize = 0;
    if (pm.pixelMapItoILookup && pm.pixelMapItoILookup != zeroLengthTable)
        pixelHeapFree(const_cast<int32_t*>(pm.pixelMapItoILookup));
    pm.pixelMapItoILookup = nullptr;
    pm.pixelMapItoILookupSize = 0;
}

void ensureColorLookups(GLContext* gc, uint32_t bits)
{
    // Only the requested components are considered; others that are dirty stay so until someone
    // asks for them.
    uint32_t stale = gc->pixel.pixelDirty & bits;
    for (int k = 0; k < 4; ++k)
        if ((bits & (1u << k)) && !gc->pixelMaps.pixelMapRgbaLookups[k])
            stale |= 1u << k;
    if (stale)
        ValidatePixelMaps(gc, stale);
}
