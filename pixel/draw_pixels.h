// The blocks the image draws share with CopyPixels, and the zoom routines
// the draws hand zoomed images to.
#pragma once

#include <cstdint>

struct GLContext;
struct PixelDescriptor;

// Which raster attributes a pixel draw sends: the texture enables of its
// units (RGBA mode) and the enables of colour sum 0x1, fog 0x2 and depth
// test 0x80.
struct DrawAttributes {
    uint32_t textures;
    uint32_t enables;
};
DrawAttributes drawAttributeEnables(const GLContext* gc);

// The writers of the blocks, at w; each returns the word after its last.
// The raster-attribute block reports the depth word it sent (0: none) for
// the texture-unit flush that may follow it.
uint32_t* RasterAttributeBlock(GLContext* gc, uint32_t* w, DrawAttributes a, uint32_t* depthWord);
uint32_t* TextureUnitFlushSequence(GLContext* gc, uint32_t* w, uint32_t depthWord);
uint32_t* writeTextureSync(GLContext* gc, uint32_t* w);
// The stencil writes park the fragment control bits that would stop them
// (kept in *savedControl) and open the stencil planes alone; the restore
// gives back the draw buffer's masks.
uint32_t* writeStencilPlanesOnly(GLContext* gc, uint32_t* w);
uint32_t* StencilWriteSetup(GLContext* gc, uint32_t* w, uint32_t* savedControl);
uint32_t* StencilWriteRestore(GLContext* gc, uint32_t* w, uint32_t savedControl);

// Zoomed and filtered writes: (ctx, window position, width, height, pixels,
// flag word) and, for the filter, the format index, placement word and
// format-register word in force.
void ZarnSWZoomImage(GLContext* gc, const float* position, int width, int height, const PixelDescriptor* d,
                     uint32_t flags);
// The same for a bitmap (one bit a pixel, bytesPerPixel 0).
void ZarnSWZoomBitmapImage(GLContext* gc, const float* position, int width, int height, const PixelDescriptor* d,
                           uint32_t flags);
void ZarnScaleFilterImage(GLContext* gc, const float* position, int width, int height, const PixelDescriptor* d,
                          uint32_t flags, int formatIndex, uint32_t placement, uint32_t formatWord);
