// Packed colour pixels: one pixel is one 8-, 16- or 32-bit unit whose bit
// fields carry three or four colour components.  Every packed routine of
// unpackRGBTable, native and byte-swapped, is one instance of the template
// in packed.cpp over a row of kPackedLayouts, named by the type list.
#pragma once

#include "unpack/unpack.h"

#include <cstdint>

// One bit field of a packed pixel: its lowest bit and its width.
struct PackedField {
    uint8_t shift;
    uint8_t bits;
};

// Fields are listed in the order they feed the format's components: field 0
// feeds the format's first component (red of GL_RGBA, blue of GL_BGRA,
// alpha of GL_ABGR_EXT).
struct PackedLayout {
    uint8_t unitBytes;   // the whole pixel, and the unit a byte swap reverses
    uint8_t fieldCount;  // 3: GL_RGB only, base pixel ORed in; 4: RGBA, ABGR, BGRA
    PackedField field[4];
};

enum class PackedKind : uint8_t {
    UB332,
    UB233Rev,
    US4444,
    US4444Rev,
    US5551,
    US1555Rev,
    US565,
    US565Rev,
    UI8888,
    UI8888Rev,
    UI1010102,
    UI2101010Rev,
    Count,
};

inline constexpr PackedLayout kPackedLayouts[int(PackedKind::Count)] = {
    {1, 3, {{5, 3}, {2, 3}, {0, 2}, {0, 0}}},          // 3_3_2
    {1, 3, {{0, 3}, {3, 3}, {6, 2}, {0, 0}}},          // 2_3_3_REV
    {2, 4, {{12, 4}, {8, 4}, {4, 4}, {0, 4}}},         // 4_4_4_4
    {2, 4, {{0, 4}, {4, 4}, {8, 4}, {12, 4}}},         // 4_4_4_4_REV
    {2, 4, {{11, 5}, {6, 5}, {1, 5}, {0, 1}}},         // 5_5_5_1
    {2, 4, {{0, 5}, {5, 5}, {10, 5}, {15, 1}}},        // 1_5_5_5_REV
    {2, 3, {{11, 5}, {5, 6}, {0, 5}, {0, 0}}},         // 5_6_5
    {2, 3, {{0, 5}, {5, 6}, {11, 5}, {0, 0}}},         // 5_6_5_REV
    {4, 4, {{24, 8}, {16, 8}, {8, 8}, {0, 8}}},        // 8_8_8_8
    {4, 4, {{0, 8}, {8, 8}, {16, 8}, {24, 8}}},        // 8_8_8_8_REV
    {4, 4, {{22, 10}, {12, 10}, {2, 10}, {0, 2}}},     // 10_10_10_2
    {4, 4, {{0, 10}, {10, 10}, {20, 10}, {30, 2}}},    // 2_10_10_10_REV
};

// The fields of a layout tile its unit exactly: no gap, no overlap.
static_assert([] {
    for (const PackedLayout& l : kPackedLayouts) {
        uint32_t seen = 0;
        for (int i = 0; i < l.fieldCount; ++i) {
            const uint32_t m = ((1u << l.field[i].bits) - 1) << l.field[i].shift;
            if (seen & m)
                return false;
            seen |= m;
        }
        if (seen != (l.unitBytes == 4 ? 0xFFFFFFFFu : (1u << (8 * l.unitBytes)) - 1))
            return false;
    }
    return true;
}());
