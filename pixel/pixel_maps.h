// The derived forms of the GL pixel maps that the converters index cheaply:
// byte tables from the colour maps, an RGBA8 table from the index-to-colour
// maps (with the colour matrix folded in), and a 24.8 table from I_TO_I.
// They are built lazily from the pixelDirty bits and kept across rebuilds.
#pragma once

#include <cstddef>
#include <cstdint>

struct GLContext;
struct PixelDescriptor;

struct PixelMapState {
    // Byte tables from R_TO_R .. A_TO_A: absent (null, 0) until first built,
    // afterwards at least one entry.  Index with (v8 * size) >> 8 or
    // (v16 * size) >> 16.
    const uint8_t* pixelMapRgbaLookups[4];
    int32_t pixelMapRgbaLookupSizes[4];
    // One RGBA8 word per colour index, a power of two entries; absent after
    // a failed allocation (every index then converts to nothing).
    uint32_t* pixelMapItoRgbaLookup;
    int32_t pixelMapItoRgbaLookupSize;
    // I_TO_I as 24.8 fixed point.
    const int32_t* pixelMapItoILookup;
    int32_t pixelMapItoILookupSize;
    // The zoomed size and the 1.15 start phases of the image a zoom routine
    // has at hand; scratch, set by ZarnValidateZoomHW.
    uint32_t zoomedWidth;
    uint32_t zoomedHeight;
    uint32_t zoomPhaseX;
    uint32_t zoomPhaseY;
};

// The one-entry table, entry 0, that stands in for an empty map or a failed
// allocation.  Read only; never freed.
extern const int32_t zeroLengthTable[1];
inline const uint8_t* zeroLengthBytes() { return reinterpret_cast<const uint8_t*>(zeroLengthTable); }

// Heap blocks of the lookups and the unpack temporaries: the plain process
// heap, refused when the test allocation hook says so.
void* pixelHeapAlloc(size_t bytes);
void pixelHeapFree(void* block);

// Rebuild the byte tables of the colour components whose bits (subset of
// 0xF) are given; clears those bits of pixelDirty.
void ValidatePixelMaps(GLContext* gc, uint32_t bits);
// Rebuilds the byte tables of the components in bits (0x1 red .. 0x8 alpha)
// when glPixelMap marked them stale or when they were never built: a new
// context's one-entry maps become tables on first use.
void ensureColorLookups(GLContext* gc, uint32_t bits);
// Rebuild the index-to-RGBA table; clears the given bits (of 0xF0).
void ValidatePixelItoMaps(GLContext* gc, uint32_t bits);
// Rebuild the 24.8 I_TO_I lookup; clears 0x200.
void ValidatePixelItoIMap(GLContext* gc);
// Four floats to a word: each clamped to [0, 1] by its bit pattern (negative
// values and -0.0 give 0, anything above 1.0 and NaN patterns above it give
// 1.0), times 255, rounded to nearest even; c | b << 8 | a << 16 | d << 24.
// Called with (blue, green, red, alpha) it gives the RGBA8 word.
uint32_t PackColorARGB(float a, float b, float c, float d);
// Release the derived lookups (context destruction).
void freePixelMapLookups(GLContext* gc);

// The named colour matrices of the pixel paths (column-major, 16 floats).
extern const float YCbCrToRGBMatrix[16];
extern const float RGBToYCbCrMatrix[16];
// The colour matrix the pixel paths apply for the context's colour-matrix
// class, or null when none applies (class 0, or 3 with an identity stack top).
const float* activeColorMatrix(const GLContext* gc);
