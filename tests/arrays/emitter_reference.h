// A small reference of the emitters written from the packet format, and
// the arrays of one format it reads: what a draw of given elements of the
// client arrays is, word for word.  Include gtest before this header.
#pragma once

#include "arrays_fixture.h"

#include <cstring>
#include <random>
#include <vector>

namespace arraytest {

// The arrays of one format in separate blocks with padded strides, or
// interleaved in stream order for the block copy.
struct FormatData {
    std::vector<uint8_t> bytes;
    unsigned key;
    bool interleaved;
    uint32_t count;

    int tex() const { return ((key >> 4) & 3) * 2; }
    int color() const { return (key >> 1) & 3; }
    bool normal() const { return key & 8; }
    bool v3d() const { return key & 1; }
};

// Sets the context's arrays for the format over data of count vertices
// (each array with 4 spare bytes per element unless interleaved).
inline void setFormatArrays(GLContext* gc, FormatData& d, uint32_t seed)
{
    const int t = d.tex(), c = d.color();
    const int vb = d.v3d() ? 24 : 12, tb = 4 * t, cb = c == 1 ? 4 : c == 2 ? 12 : c == 3 ? 16 : 0, nb = d.normal() ? 12 : 0;
    const int pad = d.interleaved ? 0 : 4;
    const int vertexBytes = vb + tb + cb + nb;
    const size_t n = size_t(d.count) + 1;
    // Separate arrays lie one after the other, each element padded.
    const size_t offsets[4] = {0, n * size_t(vb + pad), n * size_t(vb + tb + 2 * pad), n * size_t(vb + tb + cb + 3 * pad)};
    d.bytes = randomBytes(d.interleaved ? n * size_t(vertexBytes) : offsets[3] + n * size_t(nb + pad), seed);
    uint8_t* base = d.bytes.data();
    if (d.v3d()) {
        std::mt19937 rng(seed);
        for (size_t i = 0; i < n * 3; ++i) {
            double v = double(int32_t(rng())) / 65536.0;
            std::memcpy(base + (i / 3) * size_t(vb + pad) + (i % 3) * 8, &v, 8);
        }
    }
    auto at = [&](int offsetInterleaved, int block) {
        return d.interleaved ? base + offsetInterleaved : base + offsets[block];
    };
    const GLsizei stride = d.interleaved ? vertexBytes : 0;
    rinv_VertexPointer(gc, 3, d.v3d() ? GL_DOUBLE : GL_FLOAT, d.interleaved ? stride : vb + pad, at(0, 0));
    rinv_EnableClientState(gc, GL_VERTEX_ARRAY);
    if (t) {
        rinv_TexCoordPointer(gc, t, GL_FLOAT, d.interleaved ? stride : tb + pad, at(vb, 1));
        rinv_EnableClientState(gc, GL_TEXTURE_COORD_ARRAY);
    }
    if (c) {
        rinv_ColorPointer(gc, c == 1 ? 4 : c == 2 ? 3 : 4, c == 1 ? GL_UNSIGNED_BYTE : GL_FLOAT,
                          d.interleaved ? stride : cb + pad, at(vb + tb, 2));
        rinv_EnableClientState(gc, GL_COLOR_ARRAY);
    }
    if (d.normal()) {
        rinv_NormalPointer(gc, GL_FLOAT, d.interleaved ? stride : nb + pad, at(vb + tb + cb, 3));
        rinv_EnableClientState(gc, GL_NORMAL_ARRAY);
    }
}

inline uint32_t wordAt(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// Element e of array `which` for primitive p: from element p of the
// array's pointer list when it has one, else from its pointer.
inline const uint8_t* elementOf(const VertexArrayState* a, int which, int p, uint32_t e)
{
    const ClientArray& c = a->clientArrays[which];
    const uint8_t* base = static_cast<const uint8_t*>(c.pointer);
    if (c.pointerListStride != 0)
        std::memcpy(&base, reinterpret_cast<const uint8_t*>(c.pointerList) + p * c.pointerListStride, sizeof base);
    return base + e * c.stride;
}

// The reference: what the packet format says a draw of these elements of
// the arrays (those of primitive p) is.
inline std::vector<uint32_t> referenceWords(const VertexArrayState* a, unsigned key, GLenum mode,
                                            const std::vector<uint32_t>& elements, bool perVertex, bool marker,
                                            int p = 0)
{
    std::vector<uint32_t> out;
    auto element = [&](int which, uint32_t e) { return elementOf(a, which, p, e); };
    if (perVertex)
        out = {0x22000001, 0xCC0 + mode};
    else
        out = {0xCC000000 + (mode == 0 ? 0 : 0x10000 + mode * 0x100000) + uint32_t(elements.size()),
               a->vertexStreamFormat};
    uint32_t mask = 0x7 | (((key >> 4) & 3) == 1 ? 0x60 : ((key >> 4) & 3) == 2 ? 0x1E0 : 0);
    const int col = (key >> 1) & 3;
    mask |= col == 1 ? 0x400 : col == 2 ? 0x1C00 : col == 3 ? 0x1E00 : 0;
    mask |= key & 8 ? 0xE000 : 0;
    for (uint32_t i : elements) {
        if (perVertex) {
            out.push_back(0xEF600000);
            out.push_back(0);
            out.push_back(0x30000000 | mask);
        }
        for (int k = 0; k < 3; ++k) {
            if (key & 1) {
                double v;
                std::memcpy(&v, element(kVertexArray, i) + 8 * k, 8);
                out.push_back(f(float(v)));
            } else {
                out.push_back(wordAt(element(kVertexArray, i) + 4 * k));
            }
        }
        for (unsigned k = 0; k < ((key >> 4) & 3) * 2; ++k)
            out.push_back(wordAt(element(kTexCoordArray0, i) + 4 * k));
        const uint8_t* e = col ? element(kColorArray, i) : nullptr;
        if (col == 1)
            out.push_back(uint32_t(e[3]) << 24 | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2]);
        if (col == 3)
            out.push_back(wordAt(e + 12));
        for (int k = 0; col >= 2 && k < 3; ++k)
            out.push_back(wordAt(e + 4 * k));
        for (int k = 0; (key & 8) && k < 3; ++k)
            out.push_back(wordAt(element(kNormalArray, i) + 4 * k));
    }
    if (perVertex) {
        out.push_back(0x22200001);
        out.push_back(0);
    } else if (marker) {
        out.push_back(0x2EC00000);
        out.push_back(0);
    }
    return out;
}

// The elements first, first + 1, ... of a run of count.
inline std::vector<uint32_t> runOf(uint32_t first, uint32_t count)
{
    std::vector<uint32_t> e(count);
    for (uint32_t i = 0; i < count; ++i)
        e[i] = first + i;
    return e;
}

}  // namespace arraytest
