// The texel layouts of the adapter and the conversion of client pixels
// into them.  An internal format reduces to a texel class (TexHWClass); the
// class and the client data pick the level's layout (TexDataFormat),
// preferring one the client bytes can be copied or shuffled into.
#pragma once

#include "pixel/pixel_descriptor.h"

#include <cstdint>

struct GLContext;
struct TextureLevel;

// TexHWClass 0 .. 9: alpha, luminance, L4A4, luminance-alpha, intensity,
// 16-bit RGB, RGB, 16-bit RGBA, RGBA, not a known format.
inline constexpr int kTexClasses = 10;
// Bytes per texel of each class (the host copy is sized by it).
inline constexpr uint8_t TextureHWFormatSizes[kTexClasses] = {1, 1, 1, 2, 1, 2, 3, 2, 4, 0};
// Component bits R, G, B, A, L, I of each class, as the level queries report them.
extern const uint8_t TexClassComponentBits[kTexClasses][6];

// TexDataFormat 0 .. 13 (14: not chosen): A8, L8, L4A4, L8A8, I8, RGB4, RGB8,
// RGBA4, RGBA8, ABGR8, BGR8, BGRA8, 4:2:2 with Y first, 4:2:2 with chroma
// first.  0 .. 8 are the canonical layouts of classes 0 .. 8.
inline constexpr int kTexDataFormats = 14;
inline constexpr uint8_t TextureDataFormatSizes[kTexDataFormats] = {1, 1, 1, 2, 1, 2, 3, 2, 4, 4, 3, 4, 2, 2};

uint8_t TexInternalFormatClass(uint32_t internalFormat);

// Whether unsigned-byte data of that format and type, under the pixel
// transfer state of flags, must go through the unpack routines.
bool texNeedsGeneralPath(GLContext* gc, int formatIndex, int typeIndex, uint32_t flags);

// Whether the layout takes data of that format and type without the
// unpack routines.
bool texLayoutTakes(GLContext* gc, int dataFormat, int formatIndex, int typeIndex);

// Whether client texels of that format and type are the layout's texels
// byte for byte: the adapter can load them as they stand.
bool texLayoutIsClientLayout(GLContext* gc, int dataFormat, int formatIndex, int typeIndex);

// The layout of a level of class hwClass that receives data of that format
// and type.  current: the level's layout now (14 none); forced: the data
// replaces everything the level holds, so the layout may change.
uint8_t ChooseTexDataFormat(GLContext* gc, int formatIndex, int typeIndex, int hwClass, int current, bool forced,
                            bool oddWidth);

// Fills the texels the destination describes (bytesPerPixel, start,
// rowBytes, rowStride, imageStride) in dataFormat from the application's
// width x height x depth pixels under the unpack store.  False when a
// buffer could not be had (GL_OUT_OF_MEMORY recorded).
bool ConvertTexImage(GLContext* gc, int formatIndex, int typeIndex, int dataFormat, int width, int height,
                     int depth, const void* pixels, PixelDescriptor* destination);

// Rewrites the box of the level's host copy from its alternative layout
// into its class's canonical one, into destination (rows of rowBytes, 0:
// the class's row of the level).  Source and destination may be the same
// buffer.  The caller records the new layout.
void ZarnConvertTexToHWFormat(GLContext* gc, const TextureLevel* level, uint8_t* destination, uint32_t rowBytes,
                              const uint16_t box[6]);

// One pair of 4:2:2 texels to RGB8 with the offsets of the named
// colour-matrix conversion: R, G, B of texel 0 then of texel 1.
void yuvPairToRgb(int y0, int y1, int cb, int cr, const int32_t offsets[3], uint8_t* out);
inline constexpr int32_t kYuvStoreOffsets[3] = {-14663287, 8872199, -18203280};
inline constexpr int32_t kYuvReadOffsets[3] = {-14663286, 8872198, -18203279};
