// The adapter's zoom of a pixel rectangle through the zoom texture, and
// what it and the processor zoom need of the pixel conversions.
#pragma once

#include <cstdint>
#include <vector>

struct GLContext;
struct PixelDescriptor;

// One tile of a zoomed axis: the source pixels loaded into the texture
// (from loadStart, loadCount of them) and the part drawn, [drawStart,
// drawEnd), which leaves `margin` loaded pixels undrawn towards each
// neighbouring tile.  The next tile starts `margin` before the previous
// one's drawn end, so that the drawn parts meet without overlap.  One tile
// when the size fits; none when a smaller tile cannot draw anything beside
// its margins.
struct ZoomTile {
    int loadStart, loadCount;
    int drawStart, drawEnd;
    bool operator==(const ZoomTile&) const = default;
};
std::vector<ZoomTile> zoomTiles(int size, int tile, int margin);

// Spreads the rows of 1- or 2-byte pixels over RGBA8 words at destination,
// rows as far apart in pixels as the source's: byte 0 the first byte, byte
// 1 the second (255 for 1-byte pixels), bytes 2 and 3 zero.  False when
// there is no source or no destination.
bool ZarnConvert2rgba(int rows, const PixelDescriptor* d, uint8_t* destination);

// The processor zoom of 4:2:2 pixels: converted to RGBA8 first, written as
// such.
void ZarnSWZoomImageYUV(GLContext* gc, const float* position, int width, int height, const PixelDescriptor* d,
                        uint32_t flags, int formatIndex);
