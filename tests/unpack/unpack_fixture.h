// A context with the pixel state of a new context (identity transfer, one
// entry 0.0 in every pixel map, identity colour matrix on the stack), and
// helpers to build descriptors, load maps and call routines on small images
// with sentinel-filled destinations.
#pragma once

#include <gtest/gtest.h>

#include "pixel/pixel_maps.h"
#include "support/context_fixture.h"
#include "unpack/unpack.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace unpacktest {

inline constexpr uint32_t kSentinel = 0xDEADBEEF;

inline float* mapOf(std::initializer_list<float> values)
{
    auto* t = static_cast<float*>(std::malloc(sizeof(float) * (values.size() ? values.size() : 1)));
    size_t i = 0;
    for (float v : values)
        t[i++] = v;
    return t;
}

struct PixelContext {
    ContextPtr owner = makeBareContext();
    GLContext* gc = owner.get();
    float scaleBias[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    uint32_t extraFlags = 0;  // bits the back end would carry for state not modelled here

    PixelContext()
    {
        PixelState& p = gc->pixel;
        for (int k = 0; k < 4; ++k) {
            p.colorScale[k] = 1.0f;
            p.postColorMatrixScale[k] = 1.0f;
            p.pixelMapRgbaTables[k] = mapOf({0.0f});
            p.pixelMapRgbaSizes[k] = 1;
            p.pixelMapIndexTables[k] = mapOf({0.0f});
            p.pixelMapIndexSizes[k] = 1;
        }
        gc->transform.colorStack.base = gc->transform.colorMatrices;
        gc->transform.colorStack.top = gc->transform.colorMatrices;
        gc->transform.colorStack.maxDepth = 2;
        gc->transform.matrixModeIndex = 3;
    }
    ~PixelContext()
    {
        for (int k = 0; k < 4; ++k) {
            std::free(gc->pixel.pixelMapRgbaTables[k]);
            std::free(gc->pixel.pixelMapIndexTables[k]);
        }
        std::free(gc->pixel.pixelMapI2I);
        freePixelMapLookups(gc);
    }
    PixelContext(const PixelContext&) = delete;
    PixelContext& operator=(const PixelContext&) = delete;

    // glPixelMap of a colour map (k 0..3) or an index-to-colour map (k 4..7).
    void setMap(int k, std::vector<float> values)
    {
        float*& t = k < 4 ? gc->pixel.pixelMapRgbaTables[k] : gc->pixel.pixelMapIndexTables[k - 4];
        int32_t& n = k < 4 ? gc->pixel.pixelMapRgbaSizes[k] : gc->pixel.pixelMapIndexSizes[k - 4];
        std::free(t);
        t = values.empty() ? nullptr : static_cast<float*>(std::malloc(values.size() * sizeof(float)));
        if (t)
            std::memcpy(t, values.data(), values.size() * sizeof(float));
        n = int32_t(values.size());
        gc->pixel.pixelDirty |= 1u << k;
    }
    // An identity-valued index-to-colour table of n entries: entry i = i/255.
    void rampIndexMaps(int n)
    {
        std::vector<float> ramp(n);
        for (int i = 0; i < n; ++i)
            ramp[i] = float(i % 256) / 255.0f;
        for (int k = 4; k < 8; ++k)
            setMap(k, ramp);
    }
    void setColorMatrix(std::initializer_list<float> columnMajor)
    {
        Matrix& m = *gc->transform.colorStack.top;
        std::copy(columnMajor.begin(), columnMajor.end(), m.elements);
        m.nonIdentity = 1;
        gc->transform.matrixModeIndex = 3;
    }
    void setScale(int k, float s) { scaleBias[k] = s; }
    void setBias(int k, float b) { scaleBias[4 + k] = b; }

    // The flag word the back end would compute for this state.
    uint32_t flags() const
    {
        uint32_t f = 0;
        const PixelState& p = gc->pixel;
        for (int k = 0; k < 4; ++k)
            if (scaleBias[k] != 1.0f || scaleBias[4 + k] != 0.0f || p.postColorMatrixScale[k] != 1.0f ||
                p.postColorMatrixBias[k] != 0.0f)
                f |= (PT_SCALE_BIAS_R << k) | PT_SCALE_BIAS;
        if (p.mapColor)
            f |= PT_MAP_COLOR;
        if (activeColorMatrix(gc))
            f |= PT_COLOR_MATRIX;
        return f | extraFlags;
    }
    PixelDescriptor descriptor(int rowStride) const
    {
        PixelDescriptor d{};
        d.rowStride = rowStride;
        d.transferFlags = flags();
        d.scaleBias = scaleBias;
        return d;
    }
};

template <class T>
inline void put(std::vector<uint8_t>& bytes, T value, bool swap)
{
    uint8_t b[sizeof(T)];
    std::memcpy(b, &value, sizeof(T));
    if (swap)
        std::reverse(b, b + sizeof(T));
    bytes.insert(bytes.end(), b, b + sizeof(T));
}

// Run a routine on width x height pixels into a destination of rowLength
// words a row (plus one spare row) filled with the sentinel.
struct Output {
    std::vector<uint32_t> out;
    int rowLength;
    uint32_t at(int x, int y = 0) const { return out[size_t(y) * rowLength + x]; }
};
inline Output run(PixelContext& px, UnpackPixProc proc, int width, int height, const std::vector<uint8_t>& src,
               int rowStride, int format, uint32_t base = 0, int rowLength = -1)
{
    Output r;
    r.rowLength = rowLength < 0 ? (width > 0 ? width : 1) : rowLength;
    r.out.assign(size_t(r.rowLength) * (height > 0 ? height + 1 : 2), kSentinel);
    PixelDescriptor d = px.descriptor(rowStride);
    proc(px.gc, width, height, src.data(), r.out.data(), format, base, r.rowLength, &d);
    return r;
}

template <class T>
inline std::vector<uint8_t> bytesOf(std::initializer_list<T> values, bool swap = false)
{
    std::vector<uint8_t> b;
    for (T v : values)
        put(b, v, swap);
    return b;
}

inline uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// The component routines of the table, natively and byte-swapped.
struct Routine {
    const char* name;
    int type;
    bool swap;
};
inline constexpr Routine kComponentRoutines[] = {
    {"Byte", PT_BYTE, false},     {"UByte", PT_UNSIGNED_BYTE, false}, {"Short", PT_SHORT, false},
    {"SwapShort", PT_SHORT, true}, {"UShort", PT_UNSIGNED_SHORT, false}, {"SwapUShort", PT_UNSIGNED_SHORT, true},
    {"Int", PT_INT, false},       {"SwapInt", PT_INT, true},          {"UInt", PT_UNSIGNED_INT, false},
    {"SwapUInt", PT_UNSIGNED_INT, true}, {"Float", PT_FLOAT, false},   {"SwapFloat", PT_FLOAT, true},
};
inline UnpackPixProc procOf(const Routine& r) { return unpackRGBTable[unpackSlot(r.type, r.swap)]; }

// n map entries, a little outside [0, 1] on both sides.
inline std::vector<float> randomMap(std::mt19937& rng, int n)
{
    std::uniform_real_distribution<float> d(-0.2f, 1.2f);
    std::vector<float> m = std::vector<float>(size_t(n));
    for (float& v : m)
        v = d(rng);
    return m;
}

// A colour matrix on the stack with every element random.
inline void randomStackMatrix(PixelContext& p, std::mt19937& rng)
{
    std::uniform_real_distribution<float> d(-1.5f, 1.5f);
    Matrix& m = *p.gc->transform.colorStack.top;
    for (float& e : m.elements)
        e = d(rng);
    m.nonIdentity = 1;
}

}  // namespace unpacktest
