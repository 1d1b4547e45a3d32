// Component colour unpack over a 256 x 256 RGBA image: the general path
// (plain, scale/bias, maps), the fixed-point and float colour-matrix rows
// and the 4:2:2 expansion, native and byte-swapped, against a memcpy of the
// same source bytes (the reference row).  Reported as source bytes per second.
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

// A value changes only the transfer flags, through flagsOf. The context is prepared alike for
// every path, so two rows with the same type, byte order and format differ in path alone.
enum Path { Plain, ScaleBias, Maps, MatrixFixed, MatrixFloat };

struct BenchContext {
    GLContext* gc = static_cast<GLContext*>(std::calloc(1, sizeof(GLContext)));
    std::vector<float> ramp = std::vector<float>(256);
    // Four scales, then four biases, read through the descriptor's one scaleBias pointer. A
    // component x becomes 0.75x + 0.125, so 0 gives 0.125 and 1 gives 0.875.
    float scaleBias[8] = {0.75f, 0.75f, 0.75f, 0.75f, 0.125f, 0.125f, 0.125f, 0.125f};

    BenchContext()
    {
        PixelState& ps = gc->pixel;
        // The ramp descends, so that mapping really changes a component: entry 0 is 1.0, entry 55
        // is 200/255 and entry 255 is 0.0.
        for (int i = 0; i < 256; ++i)
            ramp[size_t(i)] = float(255 - i) / 255.0f;
        for (int c = 0; c < 4; ++c) {
            ps.postColorMatrixScale[c] = 1.0f;
            ps.pixelMapRgbaTables[c] = ramp.data();
            ps.pixelMapRgbaSizes[c] = 256;
        }
        gc->transform.colorStack.top = gc->transform.colorMatrices;
        gc->transform.matrixModeIndex = 1;  // the named luma-chroma matrix: always multiplied
    }
    ~BenchContext()
    {
        // The lookups are reached through gc, so they must go before the context does. The ramp
        // that the map tables point into is a member and outlives this body.
        freePixelMapLookups(gc);
        std::free(gc);
    }
};

uint32_t flagsOf(Path p)
{
    switch (p) {
    case ScaleBias: return PT_SCALE_BIAS_RGBA | PT_SCALE_BIAS;
    case Maps: return PT_MAP_COLOR;
    case MatrixFixed: return PT_COLOR_MATRIX;
    // The map bit is the one difference from MatrixFixed, and it is what moves the row to the
    // float matrix path.
    case MatrixFloat: return PT_COLOR_MATRIX | PT_MAP_COLOR;
    default: return 0;
    }
}

void unpackImage(benchmark::State& state, int type, bool swapped, int format, Path path)
{
    BenchContext bc;
    const int unit = BytesPerComponent[type];
    // Component types take one unit per component: unsigned short RGBA needs 2 * 4 = 8 bytes a
    // pixel.
    const int pixelBytes = unit * ComponentsPerPixel[format];
    std::vector<uint8_t> source(size_t(kSide * kSide * pixelBytes));
    // Since 37 is odd, the low byte takes all 256 values before it repeats: 11, 48, 85 and so on.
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
    d.transferFlags = flagsOf(path);
    d.scaleBias = bc.scaleBias;
    // Looked up before the loop, so neither the table access nor the set-up above is timed.
    const UnpackPixProc routine = unpackRGBTable[unpackSlot(type, swapped)];
    for (auto _ : state) {
        routine(bc.gc, kSide, kSide, source.data(), destination.data(), format, 0xFF000000, kSide, &d);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    // The rate counts source bytes, not pixels: at equal rates a 16-byte float RGBA pixel converts
    // at a quarter of the speed of a 4-byte one.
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

BENCHMARK_CAPTURE(memcpyReference, Bytes4, 4);
// The reference for the 8-byte pixels of the unsigned short RGBA rows.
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

}  // namespace
BENCHMARK_MAIN();
