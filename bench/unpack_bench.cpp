// Colour unpack over a 256 x 256 image, every kind of routine: the
// component types on the general path (plain, scale/bias, maps), the
// fixed-point and float colour-matrix rows and the 4:2:2 expansion, and the
// packed types on each transfer path, native and byte-swapped, against a
// memcpy of the same source bytes (the reference rows).  Reported as source
// bytes per second.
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

// Scale 0.75 and bias 0.125 on every component, a descending ramp in every
// colour map, and the named luma-chroma colour matrix, which is always
// multiplied.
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
            ps.colorScale[c] = 0.75f;
            ps.colorBias[c] = 0.125f;
            ps.postColorMatrixScale[c] = 1.0f;
            ps.pixelMapRgbaTables[c] = ramp.data();
            ps.pixelMapRgbaSizes[c] = 256;
        }
        ps.pixelDirty = kDirtyColorMaps;
        gc->transform.colorStack.top = gc->transform.colorMatrices;
        gc->transform.matrixModeIndex = 1;
    }
    ~BenchContext()
    {
        freePixelMapLookups(gc);
        std::free(gc);
    }
};

constexpr uint32_t Plain = 0;
constexpr uint32_t ScaleBias = PT_SCALE_BIAS_RGBA | PT_SCALE_BIAS;
constexpr uint32_t Maps = PT_MAP_COLOR;
constexpr uint32_t MatrixFixed = PT_COLOR_MATRIX;
constexpr uint32_t MatrixFloat = PT_COLOR_MATRIX | PT_MAP_COLOR;

bool packedType(int type)
{
    return type >= PT_UNSIGNED_BYTE_3_3_2;
}

void unpackImage(benchmark::State& state, int type, bool swapped, int format, uint32_t flags)
{
    BenchContext bc;
    const int unit = BytesPerComponent[type];
    const int pixelBytes = packedType(type) ? unit : unit * ComponentsPerPixel[format];
    std::vector<uint8_t> source(size_t(kSide * kSide * pixelBytes));
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 37 + 11);
    if (type == PT_FLOAT)  // values in [0, 1)
        for (size_t i = 0; i + 4 <= source.size(); i += 4) {
            float f = float(i % 1000) / 1000.0f;
            std::memcpy(&source[i], &f, 4);
        }
    std::vector<uint32_t> destination(size_t(kSide * kSide));
    PixelDescriptor d{};
    d.rowStride = kSide * pixelBytes;
    d.transferFlags = flags;
    d.scaleBias = bc.gc->pixel.colorScale;  // colorBias follows it
    const UnpackPixProc routine = unpackRGBTable[unpackSlot(type, swapped)];
    for (auto _ : state) {
        routine(bc.gc, kSide, kSide, source.data(), destination.data(), format, 0xFF000000, kSide, &d);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

void memcpyReference(benchmark::State& state, int bytesPerPixel)
{
    std::vector<uint8_t> source(size_t(kSide * kSide * bytesPerPixel), 0x5A);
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
BENCHMARK_CAPTURE(memcpyReference, Bytes8, 8);
BENCHMARK_CAPTURE(unpackImage, UByte_RGBA_Plain, PT_UNSIGNED_BYTE, false, PF_RGBA, Plain);
BENCHMARK_CAPTURE(unpackImage, UByte_RGBA_ScaleBias, PT_UNSIGNED_BYTE, false, PF_RGBA, ScaleBias);
BENCHMARK_CAPTURE(unpackImage, UByte_RGBA_Maps, PT_UNSIGNED_BYTE, false, PF_RGBA, Maps);
BENCHMARK_CAPTURE(unpackImage, UByte_RGB_MatrixFixed, PT_UNSIGNED_BYTE, false, PF_RGB, MatrixFixed);
BENCHMARK_CAPTURE(unpackImage, UByte_RGB_MatrixFloat, PT_UNSIGNED_BYTE, false, PF_RGB, MatrixFloat);
BENCHMARK_CAPTURE(unpackImage, UByte_422_Plain, PT_UNSIGNED_BYTE, false, PF_422, Plain);
BENCHMARK_CAPTURE(unpackImage, UShort_RGBA_Plain, PT_UNSIGNED_SHORT, false, PF_RGBA, Plain);
BENCHMARK_CAPTURE(unpackImage, UShort_RGBA_PlainSwapped, PT_UNSIGNED_SHORT, true, PF_RGBA, Plain);
BENCHMARK_CAPTURE(unpackImage, Short_LA_ScaleBiasSwapped, PT_SHORT, true, PF_LUMINANCE_ALPHA, ScaleBias);
BENCHMARK_CAPTURE(unpackImage, UInt_RGBA_ScaleBias, PT_UNSIGNED_INT, false, PF_RGBA, ScaleBias);
BENCHMARK_CAPTURE(unpackImage, Float_RGBA_Plain, PT_FLOAT, false, PF_RGBA, Plain);
BENCHMARK_CAPTURE(unpackImage, Float_BGR_MatrixFixedSwapped, PT_FLOAT, true, PF_BGR, MatrixFixed);
BENCHMARK_CAPTURE(unpackImage, UI8888Rev_RGBA_Plain, PT_UNSIGNED_INT_8_8_8_8_REV, false, PF_RGBA, Plain);
BENCHMARK_CAPTURE(unpackImage, UI8888_RGBA_PlainSwapped, PT_UNSIGNED_INT_8_8_8_8, true, PF_RGBA, Plain);
BENCHMARK_CAPTURE(unpackImage, US565_RGB_Plain, PT_UNSIGNED_SHORT_5_6_5, false, PF_RGB, Plain);
BENCHMARK_CAPTURE(unpackImage, US4444_BGRA_Map, PT_UNSIGNED_SHORT_4_4_4_4, false, PF_BGRA, PT_MAP_COLOR);
BENCHMARK_CAPTURE(unpackImage, US1555Rev_RGBA_Scale8Swapped, PT_UNSIGNED_SHORT_1_5_5_5_REV, true, PF_RGBA,
                  PT_SCALE_BIAS_RGBA);
BENCHMARK_CAPTURE(unpackImage, UI1010102_ABGR_Scale16Map, PT_UNSIGNED_INT_10_10_10_2, false, PF_ABGR,
                  PT_SCALE_BIAS_RGBA | PT_MAP_COLOR);

}  // namespace
BENCHMARK_MAIN();
