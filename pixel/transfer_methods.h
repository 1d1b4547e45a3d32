// The adapter-level image and texture transfers: image writes and reads, and
// texture loads and reads, through the command queue or by DMA.  The
// configuration record chooses one of each pair by transfer size and keeps
// its address.
#pragma once

#include <cstdint>

struct GLContext;
struct PixelDescriptor;
struct TextureLevel;

// One signature for all: the configuration only stores and compares their
// addresses.  Each method reads its own request record.
using TransferMethod = int (*)(GLContext* gc, void* request);
int ZarnUQWriteImage(GLContext* gc, void* request);
int ZarnDMAWriteImage(GLContext* gc, void* request);
int ZarnDMAReadImage(GLContext* gc, void* request);
int ZarnUQLoadTexture(GLContext* gc, void* request);
int ZarnDMALoadTexture(GLContext* gc, void* request);
int ZarnDMAReadTexture(GLContext* gc, void* request);
// A 4:2:2 level (TexDataFormat 12 or 13) by the kernel's converting DMA.
int ZarnYUVLoadTexture(GLContext* gc, void* request);

// Reads size bytes of the image the adapter's last read frame named back
// through the command queue's buffers, into the descriptor's rows: rowBytes
// of them at a time, rowStride apart.  The caller has written that frame
// (and the read set-up) into the command buffer; it reaches the adapter
// first.  0, or -1 when the context has no queue to read through.
extern "C" int ZarnUQExtractImageData(GLContext* gc, uint32_t size, const PixelDescriptor* descriptor);

// The display driver's four words for the converting 4:2:2 texture DMA,
// when it offers that transfer (the last two both at least 0x20), else
// null.
const uint32_t* yuvDmaWords(const GLContext* gc);
// Whether a 4:2:2 level can go by that transfer: the display driver offers
// it and the level has no border.  The transfer's box counts from the
// level's first texel and says nothing of a border, so the kernel could
// not place a bordered box; such levels load with the 4:2:2 load format.
bool yuvConvertingLoad(const GLContext* gc, const TextureLevel& level);

// What the image writes are given: the window position of the image's
// lower-left pixel (as the raster position holds it), its size and its
// pixels.  flags: bit 0 the image runs right to left, bit 1 top to bottom
// (the negative zooms).
struct ImageWriteRequest {
    const float* position;  // x, y
    int width, height;
    const PixelDescriptor* descriptor;
    uint32_t flags;
};
inline constexpr uint32_t kImageRightToLeft = 0x1;
inline constexpr uint32_t kImageTopToBottom = 0x2;

// What the image read is given: the window rectangle and where its rows go
// (start and rowStride multiples of 8).
struct ImageReadRequest {
    int x, y, width, height;
    const PixelDescriptor* descriptor;
};

// What the texture loads are given: a box of one level's texels.  The
// host texels start at the level record's image; their rows and slices
// are those of the level, or of levelRegion when region is not the
// level's own region.
struct TexLoadRequest {
    int dimensions;
    uint32_t origin;             // the level's texture-memory address word
    int bitsPerTexel;
    const TextureLevel* level;
    const uint16_t* region;      // x, y, z, width, height, depth to load
    const uint16_t* levelRegion; // the host texels' own box
};

// A copy of a frame-buffer rectangle into a level, one row at a time: the
// level's address word, its destination box corner (border included), the
// source rectangle in window coordinates and the border flag of the
// level's shape.  The adapter forms the texels by the level's layout
// (TexDataFormat), which the copy tells it first; a level without a layout
// yet is not copied into (-1).
struct TexCopyRequest {
    int dimensions;
    uint32_t origin;
    int x, y, z;
    int sourceX, sourceY;
    int width, rows;
    int border;
    const TextureLevel* level;
};
int ZarnCopyTexture(GLContext* gc, const TexCopyRequest& copy);

// The inline load into the texture manager's own queue, for the restore
// that runs inside a command submission.
int ZarnTMUQLoadTexture(GLContext* gc, void* request);

// A client pixel rectangle into a level at its texel (0, 0): the source
// rectangle of the descriptor's rows, the level's address and shape words
// (border flag, log2 of the width and height) and the placement and format
// words that turn the client pixels into the level's texels.
struct PixelLoadRequest {
    const PixelDescriptor* descriptor;
    int x, y;  // first source pixel and row
    int width, rows;
    uint32_t origin;
    uint32_t shapeWord;
    uint32_t placement, format;
};
// Goes by DMA when the rows are contiguous, at least the image-write
// threshold and 8-byte aligned; otherwise inline.  A DMA source the kernel
// refuses writes nothing and answers -1.
int ZarnUQLoadTexturePixels(GLContext* gc, const PixelLoadRequest& load);
