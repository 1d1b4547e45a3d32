// The read-back packers: what the adapter's read path delivered (8-bit
// indices, 8-bit stencil values, 32-bit depth words, or 8-bit colour
// components in the client's component order, rows back to back) becomes
// the client's type, with the pixel-transfer operations of the read-back
// direction and the pack store's swap-bytes and LSB-first settings.  Each
// packer first builds, per output component, a 256-entry table of finished
// output elements, then runs one lookup loop.
#pragma once

#include <cstdint>

struct GLContext;
struct PixelDescriptor;

// (ctx, width, height, PixelFormatIndex, PixelTypeIndex, client descriptor,
//  source, destination): rows of the destination start rowStride apart.
using PackPixProc = void (*)(GLContext* gc, int width, int height, int formatIndex, int typeIndex,
                             const PixelDescriptor* d, const void* source, void* destination);
void PackPixelsI8(GLContext*, int, int, int, int, const PixelDescriptor*, const void*, void*);
void PackPixelsS8(GLContext*, int, int, int, int, const PixelDescriptor*, const void*, void*);
void PackPixelsZ24(GLContext*, int, int, int, int, const PixelDescriptor*, const void*, void*);
void PackPixelsRGB8(GLContext*, int, int, int, int, const PixelDescriptor*, const void*, void*);
void PackPixelsRGBI8(GLContext*, int, int, int, int, const PixelDescriptor*, const void*, void*);
void PackPixelsBitmap(GLContext*, int, int, int, int, const PixelDescriptor*, const void*, void*);

// The table builders: count 32-bit entries (FLOAT entries as float bits).
// component: 3 .. 6 for red .. alpha (the format index of the single
// component); PackPixItoRGBTable also takes 9 for luminance.
void PackPixItoITable(GLContext* gc, int typeIndex, int count, uint32_t* table);
void PackPixStoSTable(GLContext* gc, int typeIndex, int count, uint32_t* table);
void PackPixRGBTable(GLContext* gc, int component, int typeIndex, int count, uint32_t* table,
                     const PixelDescriptor* d);
void PackPixItoRGBTable(GLContext* gc, int component, int typeIndex, int count, uint32_t* table);
