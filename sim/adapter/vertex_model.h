// How the simulated adapter assembles vertices from register writes.
//
// The VertexBank (bank 0x000) holds one vertex: x y z w in registers 0-3,
// unit 0's s t r q in 5-8, alpha in 9, red green blue in 10-12, the normal
// in 13-15.  Its attribute registers are the attribute banks' registers -
// ColorBank 0x020 (red green blue alpha), NormalBank 0x010, TextureBank
// 0x030 - one state written two ways; unit 1's coordinates live in
// TextureBank 0x040 only.  Every register keeps its last value until it is
// written again, and each vertex takes the attribute registers as they are
// when its position arrives.
//
// Writes that leave components out:
// - every register keeps the last value written to it: a VertexBank packet
//   writes exactly the registers its mask names, so a texture coordinate
//   written as s, t (or s, t, r) there keeps its other components, and a
//   colour written as red, green, blue keeps its alpha;
// - an attribute bank takes a whole attribute: a TextureBank write of fewer
//   than four components sets the ones above the last written to t = 0.0,
//   r = 0.0, q = 1.0, and a ColorBank write of red, green and blue sets
//   alpha to 1.0, as GL's TexCoord1-3 and Color3 do;
// - a vertex's position is its own: a VertexBank packet that writes the
//   position but not z or w sets z = 0.0 and w = 1.0;
// - a stream vertex writes its attributes through the banks, whole, and its
//   position as a VertexBank packet does;
// - the colour registers written one word alone (ColorBank register 0, or
//   VertexBank register 10 without 9, 11, 12) hold a packed 0xAARRGGBB
//   colour or, in colour-index mode, the index in 8.8 fixed point; the
//   adapter notes that they hold one word, not floats.
//
// A VertexBank packet that writes any position register assembles a vertex
// (the primitive opened by the last Begin, or none outside Begin/End).  A
// stream vertex writes the registers its format word names and is logged
// the same way, so both forms of one geometry give the same lines.  The
// adapter counts such packets by register mask (the report's vertex
// packets), which tells the forms of vertex submission apart.
//
// KORVEX_SIM_VERTEX_LOG=path appends one text line per assembled vertex to
// path: the primitive's number (-1 outside Begin/End) and mode (0-9), then
// as decimal floats the position x y z w, the colour r g b a (a one-word
// colour read as packed bytes / 255), the secondary colour r g b, the normal,
// unit 0's and unit 1's s t r q, the fog factor (1 until a fog
// coordinate was sent), and the lit front and back colour indices of
// colour-index lighting (registers 0x240 and 0x260, 0 until written).  Two
// programs that should draw the same thing give the same lines.
#pragma once

#include "device/device_state.h"

#include <cstdint>

namespace kxsim {

// After a RegisterBlockPacket wrote its registers: the defaults of a
// partial write, and how the colour registers were written.
void vertexModelWrite(AdapterState* a, uint32_t bank, uint32_t mask);
// A vertex just assembled from the registers: its colour form and its log
// line.
void vertexModelAssembled(AdapterState* a, VertexRecord& v);

}  // namespace kxsim
