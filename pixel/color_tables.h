// Texture colour tables in the form the adapter loads: 256 entries of
// 0xAARRGGBB whatever the table's width, each of a table's values repeated
// 256 / width times, the lanes its class lacks filled from the entry's
// position.
#pragma once

#include <cstdint>

struct GLContext;

struct ColorTableRecord {
    uint32_t internalFormat;
    uint32_t formatClass;  // TexHWClass code of the internal format
    int32_t width;         // 1 .. 256, a power of two; 0: no table
    uint32_t* entries;     // 256 words, allocated at the first load
};

// Classes of the internal formats a colour table takes.
enum ColorTableClass : uint32_t {
    CT_ALPHA = 0,
    CT_LUMINANCE = 1,
    CT_LUMINANCE_ALPHA = 3,
    CT_INTENSITY = 4,
    CT_RGB = 6,
    CT_RGBA = 8,
    CT_OTHER = 9,
};
uint32_t colorTableClass(uint32_t internalFormat);

// Unpacked RGBA8 words (red in the low byte) to entries: the class's
// copies of luminance and intensity, the red/blue exchange, the lane mask,
// and the position ramp of the lanes the class lacks.  Value i of a table
// of width W fills the 256 / W entries from (start + i) x 256 / W.
void fillColorTableEntries(uint32_t formatClass, int start, int count, int tableWidth, const uint32_t* unpacked,
                           uint32_t* entries);
// Unpacks count client values of a table of width tableWidth (the colour
// table's unpack descriptor, transfer and base pixel) and fills entries.
void StoreColorTable(GLContext* gc, uint32_t formatClass, int start, int count, int tableWidth, uint32_t format,
                     uint32_t type, const void* data, uint32_t* entries);
// The table's width values as the read-back sees them: the first entry of
// each value's run, with the class's lanes kept and alpha 255 where the
// class has none.
void colorTableValues(const ColorTableRecord* r, uint32_t* out);
// Bytes of count entries in a format's order (UNSIGNED_BYTE).
void WriteColorTableRow(uint8_t* destination, const uint32_t* entries, int count, int formatIndex);
// The table of record r into client memory in any format and type.
void getColorTable(GLContext* gc, const ColorTableRecord* r, uint32_t format, uint32_t type, void* pixels);
