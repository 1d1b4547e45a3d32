// Pixel-store, pixel-transfer and pixel-map state of a context: what
// glPixelStore, glPixelTransfer, glPixelZoom and glPixelMap leave behind, and
// the change bits that tell the back end and the unpack routines which of
// their derived forms are stale.
#pragma once

#include <cstddef>
#include <cstdint>

// The store settings of one direction pair.  52 bytes without gaps; the copy
// operations save and restore it whole, so its layout is fixed.
struct PixelStoreState {
    int32_t packAlignment;
    int32_t packRowLength;
    int32_t packSkipRows;
    int32_t packSkipPixels;
    int32_t packSkipImages;
    int32_t packImageHeight;
    uint8_t packLsbFirst;
    uint8_t packSwapBytes;
    uint8_t unpackLsbFirst;
    uint8_t unpackSwapBytes;
    int32_t unpackAlignment;
    int32_t unpackRowLength;
    int32_t unpackSkipRows;
    int32_t unpackSkipPixels;
    int32_t unpackSkipImages;
    int32_t unpackImageHeight;
};
static_assert(sizeof(PixelStoreState) == 52);
static_assert(offsetof(PixelStoreState, packLsbFirst) == 24);
static_assert(offsetof(PixelStoreState, unpackSwapBytes) == 27);
static_assert(offsetof(PixelStoreState, unpackAlignment) == 28);

// pixelDirty bits.  The map bits are set by glPixelMap and cleared by the
// validator that rebuilds the derived lookup; the 0x3c00 group asks for the
// pixel-transfer flag word to be recomputed.
inline constexpr uint32_t kDirtyMapR = 0x1;
inline constexpr uint32_t kDirtyMapG = 0x2;
inline constexpr uint32_t kDirtyMapB = 0x4;
inline constexpr uint32_t kDirtyMapA = 0x8;
inline constexpr uint32_t kDirtyColorMaps = 0xF;      // R_TO_R .. A_TO_A
inline constexpr uint32_t kDirtyIndexToRgba = 0xF0;   // I_TO_R .. I_TO_A, and a new colour-matrix class
inline constexpr uint32_t kDirtyStencilMap = 0x100;   // S_TO_S
inline constexpr uint32_t kDirtyIndexToIndex = 0x200; // I_TO_I
inline constexpr uint32_t kDirtyUnpackStore = 0x400;
inline constexpr uint32_t kDirtyPackStore = 0x800;
inline constexpr uint32_t kDirtyTransfer = 0x1000;
inline constexpr uint32_t kDirtyFlagWord = 0x3C00;    // any of these: recompute pixelTransferFlags
// A new colour matrix for the pixel paths: the index maps and the flag word
// follow it.
inline constexpr uint32_t kDirtyColorMatrix = 0x20F0;

struct PixelState {
    int32_t indexShift;        // GL_INDEX_SHIFT: left for >= 0, logical right by the magnitude otherwise
    int32_t indexOffset;       // GL_INDEX_OFFSET, added after the shift
    float depthScale;
    float depthBias;
    // colorBias follows colorScale without a gap: together they are the
    // eight-float scale/bias block a pixel descriptor points at.
    float colorScale[4];
    float colorBias[4];
    float colorTableScale[4];  // followed by colorTableBias, the colour-table block
    float colorTableBias[4];
    float postColorMatrixScale[4];
    float postColorMatrixBias[4];
    float zoomX;
    float zoomY;
    uint8_t mapColor;
    uint8_t mapStencil;
    int32_t readBuffer;
    PixelStoreState pixelStore;
    uint32_t pixelDirty;
    uint32_t pixelPathRgba;
    const void* readBufferTable;
    float* pixelMapI2I;
    int32_t pixelMapI2ISize;
    int32_t* pixelMapS2S;      // stencil values themselves (float + 0.5, truncated)
    int32_t pixelMapS2SSize;
    float* pixelMapRgbaTables[4];   // R_TO_R .. A_TO_A as glPixelMap stored them
    int32_t pixelMapRgbaSizes[4];   // 0 or more entries
    float* pixelMapIndexTables[4];  // I_TO_R .. I_TO_A
    int32_t pixelMapIndexSizes[4];
    PixelStoreState* activePixelStore;
    PixelStoreState listPixelStore;
    uint32_t pixelSyncPending;
    uint32_t pixelTransferFlags;       // recomputed when pixelDirty has any of 0x3c00
    uint32_t colorTableTransferFlags;  // only the colour-table scale/bias bits
    uint16_t zoomStepX;
    uint16_t zoomStepY;
};
static_assert(offsetof(PixelState, colorBias) == offsetof(PixelState, colorScale) + 16,
              "the scale/bias block is eight consecutive floats");
static_assert(offsetof(PixelState, colorTableBias) == offsetof(PixelState, colorTableScale) + 16);

// What glReadBuffer finds for a read-buffer code (the GL enumerant less
// GL_FRONT_LEFT): an error, or the buffer the read set-up of the pixel
// paths selects and its second selection word.
struct ReadBufferEntry {
    uint32_t error;   // 0: the visual has this buffer
    uint32_t buffer;
    uint32_t second;
};
static_assert(sizeof(ReadBufferEntry) == 12);
inline constexpr uint32_t kReadBufferCodes = 13;  // GL_FRONT_LEFT .. GL_AUX3
