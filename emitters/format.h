// The 48 common vertex formats, one compile-time trait over the 6-bit
// format key: bit 0 double positions, bits 1-2 the colour (none, four
// bytes, three floats, four floats), bit 3 float normals, bits 4-5 unit 0's
// texture coordinates (none, two floats, four floats).  Everything an
// emitter of a format needs is derived here, so a table slot and the
// template argument of its member cannot disagree.
#pragma once

#include "packets.h"

#include <cstdint>
#include <string>

inline constexpr unsigned kFormatCount = 48;

enum class ColorPart : uint8_t { Absent, C4UB, C3F, C4F };

template <unsigned K>
struct Fmt {
    static_assert(K < kFormatCount && ((K >> 4) & 3) != 3, "a format key has no texture field 3");
    static constexpr unsigned key = K;
    static constexpr bool v3d = K & 1;
    static constexpr ColorPart color = ColorPart((K >> 1) & 3);
    static constexpr bool n3f = K & 8;
    static constexpr unsigned tex = ((K >> 4) & 3) * 2;  // 0, 2 or 4 floats
    static constexpr unsigned colorDw = color == ColorPart::Absent ? 0 : color == ColorPart::C4UB ? 1
                                        : color == ColorPart::C3F ? 3 : 4;
    static constexpr unsigned dw = 3 + tex + colorDw + (n3f ? 3 : 0);
    // The VertexBank registers a vertex's words fill, in stream order.
    static constexpr uint32_t mask = vtx::XYZ | (tex == 2 ? vtx::ST : tex == 4 ? vtx::STRQ : 0)
                                     | (color == ColorPart::C4UB ? vtx::Packed
                                        : color == ColorPart::C3F ? vtx::RGB
                                        : color == ColorPart::C4F ? vtx::ARGB : 0)
                                     | (n3f ? vtx::Normal : 0);
    static constexpr uint32_t block = vertexHeader(mask);
    // The stream format word the array state computes for this format.
    static constexpr uint32_t streamFormat = stream::Vertex3 | (tex ? stream::texture(0, int(tex)) : 0)
                                             | (color == ColorPart::C4UB ? stream::PackedColor
                                                : color == ColorPart::C3F ? stream::Color3
                                                : color == ColorPart::C4F ? stream::Color4 : 0)
                                             | (n3f ? stream::Normal : 0);
    static constexpr bool preamble = color == ColorPart::Absent;  // sends a pending current colour first
    static constexpr bool cull = n3f;
    // The block copy takes the client's words as they lie: float positions
    // and no colour that needs reordering.
    static constexpr bool native = !v3d && (color == ColorPart::Absent || color == ColorPart::C3F);
    // The multi-draw block copy also takes four-byte colours, rewriting the
    // colour word of each vertex (at colorOffset) on the way.
    static constexpr bool multiNative = !v3d && color != ColorPart::C4F;
    static constexpr unsigned colorOffset = 3 + tex;
};

static_assert(Fmt<0>::dw == 3 && Fmt<0x2E>::dw == 14 && Fmt<0x1A>::dw == 9);
static_assert(Fmt<0x00>::block == 0x30000007 && Fmt<0x2E>::block == 0x3000FFE7 && Fmt<0x12>::block == 0x30000467);
static_assert(Fmt<0x1A>::streamFormat == 0x70800C0E && Fmt<0x2E>::streamFormat == 0x7F003C0E);
static_assert(dataWords(Fmt<0x2E>::mask) == Fmt<0x2E>::dw);

// A member's name: the family's prefix, then the key spelled out
// (V3F or V3D, _T2F0 or _T4F0, _C4UB, _C3F or _C4F, _N3F), then the suffix.
std::string kxFormatName(const char* prefix, unsigned key, const char* suffix = "");
