// A vertex of one of the 48 formats as the stream and the register packets
// carry it, read from the format's arrays, and the vertex sources of the
// emitters (a run of elements, or elements by index).
#pragma once

#include "arrays/arrays.h"
#include "emitters/format.h"
#include "immediate/convert.h"

#include <bit>
#include <cstring>

// Where the arrays of a format start: element e of an array lies at
// base + e * stride.
struct FormatArrays {
    const uint8_t* v;
    const uint8_t* t;
    const uint8_t* c;
    const uint8_t* n;
    int32_t vs, ts, cs, ns;
};

template <class F>
inline FormatArrays formatArrays(const VertexArrayState* a, int p)
{
    FormatArrays s{};
    s.v = arrayBase(a, kVertexArray, p);
    s.vs = a->clientArrays[kVertexArray].stride;
    if constexpr (F::tex != 0) {
        s.t = arrayBase(a, kTexCoordArray0, p);
        s.ts = a->clientArrays[kTexCoordArray0].stride;
    }
    if constexpr (F::color != ColorPart::Absent) {
        s.c = arrayBase(a, kColorArray, p);
        s.cs = a->clientArrays[kColorArray].stride;
    }
    if constexpr (F::n3f) {
        s.n = arrayBase(a, kNormalArray, p);
        s.ns = a->clientArrays[kNormalArray].stride;
    }
    return s;
}

// Four colour bytes R, G, B, A as the adapter's packed word 0xAARRGGBB:
// the little-endian word 0xAABBGGRR with bytes 0 and 2 exchanged, which is
// its byte reversal rotated by one byte.
inline uint32_t packedColorOf(const uint8_t* c)
{
    uint32_t w;
    std::memcpy(&w, c, 4);
    return std::rotr(__builtin_bswap32(w), 8);
}

// One vertex of the format in stream order from its elements at v, t, c
// and n: position, texture coordinates, colour (C4UB packed 0xAARRGGBB,
// C4F alpha first), normal.  Every word but a double position is moved as
// an integer.
template <class F>
inline uint32_t* putFormatElements(uint32_t* o, const uint8_t* v, const uint8_t* t, const uint8_t* c,
                                   const uint8_t* n)
{
    if constexpr (F::v3d) {
        double d[3];
        std::memcpy(d, v, sizeof d);
        o[0] = roundedBits(d[0]);
        o[1] = roundedBits(d[1]);
        o[2] = roundedBits(d[2]);
    } else {
        std::memcpy(o, v, 12);
    }
    o += 3;
    if constexpr (F::tex != 0) {
        std::memcpy(o, t, 4 * F::tex);
        o += F::tex;
    }
    if constexpr (F::color == ColorPart::C4UB) {
        *o++ = packedColorOf(c);
    } else if constexpr (F::color == ColorPart::C3F) {
        std::memcpy(o, c, 12);
        o += 3;
    } else if constexpr (F::color == ColorPart::C4F) {
        std::memcpy(o, c + 12, 4);
        std::memcpy(o + 1, c, 12);
        o += 4;
    }
    if constexpr (F::n3f) {
        std::memcpy(o, n, 12);
        o += 3;
    }
    return o;
}

// The arrays of s moved on to element e (the format's arrays only).
template <class F>
inline FormatArrays elementsAt(FormatArrays s, uint32_t e)
{
    s.v += e * s.vs;
    if constexpr (F::tex != 0)
        s.t += e * s.ts;
    if constexpr (F::color != ColorPart::Absent)
        s.c += e * s.cs;
    if constexpr (F::n3f)
        s.n += e * s.ns;
    return s;
}

// The same for element e of the format's arrays.
template <class F>
inline uint32_t* putFormatVertex(uint32_t* o, const FormatArrays& s, uint32_t e)
{
    const FormatArrays at = elementsAt<F>(s, e);
    return putFormatElements<F>(o, at.v, at.t, at.c, at.n);
}

// Vertex sources: the element number of each next vertex.
struct RunSource {
    uint32_t e;
    uint32_t next() { return e++; }
};
// Indices read at exactly their width, unsigned.
template <class I>
struct IndexSource {
    const I* p;
    uint32_t next() { return *p++; }
};

