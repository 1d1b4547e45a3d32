// Packed colour unpack over a 256 x 256 image: each transfer path, native
// and byte-swapped, against a memcpy of the same source bytes (the
// reference row).  Reported as source bytes per second.
#include <benchmark/benchmark.h>

#include "context.h"
#include "pixel/pixel_descriptor.h"
#include "pixel/pixel_maps.h"
#include "unpack/unpack.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kSide = 256;

// One context serves every path: scales, biases and maps are all filled in, and the flags passed
// to unpackImage select among them.
struct BenchContext {
    GLContext* gc = static_cast<GLContext*>(std::calloc(1, sizeof(GLContext)));
    std::vector<float> ramp = std::vector<float>(256);

    BenchContext()
    {
        PixelState& ps = gc->pixel;
        ps.activePixelStore = &ps.pixelStore;
        for (int i = 0; i < 256; ++i)
            ramp[size_t(i)] = float(255 - i) / 255.0f;
        for (int c = 0; c < 4; ++c) {
            // The descriptor receives only the address of colorScale and the biases are found
            // behind it, so colorBias has to follow colorScale directly in PixelState.
            ps.colorScale[c] = 0.75f;
            ps.colorBias[c] = 0.125f;
            ps.pixelMapRgbaTables[c] = ramp.data();
            ps.pixelMapRgbaSizes[c] = 256;
        }
        // Marks the maps installed above as changed, so it belongs with any change to the tables
        // or sizes.
        ps.pixelDirty = kDirtyColorMaps;
    }
    ~BenchContext()
    {
        freePixelMapLookups(gc);
        std::free(gc);
    }
};

void unpackImage(benchmark::State& state, int type, bool swapped, int format, uint32_t flags)
{
    BenchContext bc;
    const int unit = BytesPerComponent[type];
    // A packed pixel is one whole unit whatever its format, so the component count plays no part:
    // 5_6_5 needs 256 * 256 * 2 = 131072 bytes.
    std::vector<uint8_t> source(size_t(kSide * kSide * unit));
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 37 + 11);
    std::vector<uint32_t> destination(size_t(kSide * kSide));
    PixelDescriptor d{};
    d.rowStride = kSide * unit;
    d.transferFlags = flags;
    d.scaleBias = bc.gc->pixel.colorScale;
    const UnpackPixProc routine = unpackRGBTable[unpackSlot(type, swapped)];
    for (auto _ : state) {
        routine(bc.gc, kSide, kSide, source.data(), destination.data(), format, 0xFF000000, kSide, &d);
        // Exposing the pointer and clobbering memory make the compiler treat the pixels as used;
        // otherwise it could drop stores nobody reads.
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

// The unit is the packed pixel size, 2 or 4 bytes, so an unpack row can be set against a copy of
// equally many source bytes.
void memcpyReference(benchmark::State& state, int unit)
{
    std::vector<uint8_t> source(size_t(kSide * kSide * unit), 0x5A);
    std::vector<uint8_t> destination(source.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

BENCHMARK_CAPTURE(memcpyReference, Bytes2, 2);
BENCHMARK_CAPTURE(memcpyReference, Bytes4, 4);
BENCHMARK_CAPTURE(unpackImage, UI8888Rev_RGBA_Plain, PT_UNSIGNED_INT_8_8_8_8_REV, false, PF_RGBA, 0u);
BENCHMARK_CAPTURE(unpackImage, UI8888_RGBA_PlainSwapped, PT_UNSIGNED_INT_8_8_8_8, true, PF_RGBA, 0u);
BENCHMARK_CAPTURE(unpackImage, US565_RGB_Plain, PT_UNSIGNED_SHORT_5_6_5, false, PF_RGB, 0u);
BENCHMARK_CAPTURE(unpackImage, US4444_BGRA_Map, PT_UNSIGNED_SHORT_4_4_4_4, false, PF_BGRA, PT_MAP_COLOR);
BENCHMARK_CAPTURE(unpackImage, US1555Rev_RGBA_Scale8Swapped, PT_UNSIGNED_SHORT_1_5_5_5_REV, true, PF_RGBA,
                  PT_SCALE_BIAS_RGBA);
// Needs the scales and the ramp in the same run, which works because the constructor sets up both
// regardless of the flags.
BENCHMARK_CAPTURE(unpackImage, UI1010102_ABGR_Scale16Map, PT_UNSIGNED_INT_10_10_10_2, false, PF_ABGR,
                  PT_SCALE_BIAS_RGBA | PT_MAP_COLOR);

}  // namespace
BENCHMARK_MAIN();
