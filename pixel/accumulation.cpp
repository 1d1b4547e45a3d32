#include "pixel/accumulation.h"

#include "context.h"
#include "core/shared_area.h"
#include "pixel/pixel_maps.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

void accumClearComponents(const float* rgba, int16_t* argb)
{
    static const int kStored[4] = {1, 2, 3, 0};  // R, G, B, A to their stored positions
    for (int c = 0; c < 4; ++c)
        argb[kStored[c]] = int16_t(uint16_t(int64_t(std::trunc(double(rgba[c]) * 32640.0))));
}

namespace {

void fillPixels(int16_t* p, size_t count, const int16_t* argb)
{
    for (size_t i = 0; i < count; ++i, p += 4)
        std::copy(argb, argb + 4, p);
}

}  // namespace

int ValidateAccumBufferSize(const float* accumClearValue, AccumRecord* r, int drawableWidth, int drawableHeight)
{
    uint32_t w = (uint32_t(std::max(drawableWidth, 0)) + 31) & ~31u;
    uint32_t h = (uint32_t(std::max(drawableHeight, 0)) + 31) & ~31u;
    if (w == 0 || h == 0) {
        std::free(r->accumBuffer);
        *r = AccumRecord{};
        return 0;
    }
    if (w == r->accumWidth && h == r->accumHeight && r->accumBuffer)
        return 1;
    int16_t clear[4];
    accumClearComponents(accumClearValue, clear);
    // Pixels (8 bytes) and staging words (4 bytes).
    uint64_t bytes = uint64_t(w) * h * 12;
    auto* buffer = bytes <= SIZE_MAX ? static_cast<int16_t*>(pixelHeapAlloc(size_t(bytes))) : nullptr;
    if (!buffer)
        return 0;
    uint32_t oldW = r->accumBuffer ? r->accumWidth : 0;
    uint32_t oldH = r->accumBuffer ? r->accumHeight : 0;
    uint32_t keepW = std::min(w, oldW), keepH = std::min(h, oldH);
    for (uint32_t y = 0; y < keepH; ++y) {
        int16_t* row = buffer + size_t(y) * w * 4;
        std::copy(r->accumBuffer + size_t(y) * oldW * 4, r->accumBuffer + (size_t(y) * oldW + keepW) * 4, row);
        fillPixels(row + size_t(keepW) * 4, w - keepW, clear);
    }
    if (h > keepH)
        fillPixels(buffer + size_t(keepH) * w * 4, size_t(h - keepH) * w, clear);
    std::free(r->accumBuffer);
    *r = AccumRecord{w, h, buffer};
    return 1;
}

int ValidateAccumBuffer(GLContext* gc, AccumRecord* r)
{
    const PipeInfo* pipe = gc->bind.pipeInfo;
    return ValidateAccumBufferSize(gc->raster.accumClearValue, r, pipe ? pipe->width : 0, pipe ? pipe->height : 0);
}

int FreeAccumBuffer(uint32_t, void* buffer)
{
    std::free(buffer);
    return 1;
}

AccumRegion accumRegion(const AccumRecord* r, bool scissor, const int32_t* box)
{
    AccumRegion g{0, 0, int32_t(r->accumWidth), int32_t(r->accumHeight)};
    if (scissor) {
        g.x0 = std::max(box[0], 0);
        g.y0 = std::max(box[1], 0);
        // The far edges in 64 bits: a box near the top of the int range
        // must not wrap into a small one.
        g.x1 = int32_t(std::min<int64_t>(int64_t(box[0]) + box[2], r->accumWidth));
        g.y1 = int32_t(std::min<int64_t>(int64_t(box[1]) + box[3], r->accumHeight));
    }
    return g;
}

void clearAccumRegion(AccumRecord* r, AccumRegion g, const int16_t* argb)
{
    if (!r->accumBuffer || g.x0 >= g.x1 || g.y0 >= g.y1)
        return;
    for (int32_t y = g.y0; y < g.y1; ++y)
        fillPixels(r->accumBuffer + (size_t(y) * r->accumWidth + uint32_t(g.x0)) * 4, size_t(g.x1 - g.x0), argb);
}

namespace {

// The 32-bit signed arithmetic of the operations saturates where it would
// overflow: a value or product beyond the range (GL_ADD of 1e6, a NaN)
// becomes the nearest 32-bit value, a NaN 0.
int32_t saturate32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// value x k rounded to the nearest integer (halves to even).
int32_t scaledValue(float value, double k)
{
    const double v = std::nearbyint(double(value) * k);
    if (v != v)
        return 0;
    return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

// Staging byte of stored component i (A, R, G, B).
constexpr int kStagingShift[4] = {0, 24, 16, 8};

// A component keeps the low 16 bits of its 32-bit result.
int16_t wrap16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }

}  // namespace

void accumulateRegion(AccumRecord* r, AccumRegion g, uint32_t op, float value)
{
    if (!r->accumBuffer || g.x0 >= g.x1 || g.y0 >= g.y1)
        return;
    static const double kScale[5] = {32768.0, 32768.0, 512.0, 65536.0, 32640.0};
    if (op < 0x100 || op > 0x104)
        return;
    int32_t s = scaledValue(value, kScale[op - 0x100]);
    uint32_t* staging = accumStaging(r);
    for (int32_t y = g.y0; y < g.y1; ++y) {
        int16_t* p = r->accumBuffer + (size_t(y) * r->accumWidth + uint32_t(g.x0)) * 4;
        for (int32_t x = g.x0; x < g.x1; ++x, p += 4, ++staging) {
            uint32_t word = *staging;
            uint32_t out = 0;
            for (int i = 0; i < 4; ++i) {
                // Products and sums in 32 bits, saturated; shifts arithmetic.
                const int64_t acc = p[i];
                const int64_t b = (word >> kStagingShift[i]) & 0xFF;
                switch (op) {
                case 0x100: p[i] = wrap16(saturate32(acc + (saturate32(b * s) >> 8))); break;
                case 0x101: p[i] = wrap16(saturate32(b * s) >> 8); break;
                case 0x104: p[i] = wrap16(saturate32(acc + s)); break;
                case 0x103: p[i] = wrap16(saturate32(acc * s) >> 16); break;
                default: {
                    const int64_t t = (acc * s + 0x8000) >> 16;
                    out |= uint32_t(std::clamp<int64_t>(t, 0, 255)) << kStagingShift[i];
                }
                }
            }
            if (op == 0x102)
                *staging = out;
        }
    }
}
