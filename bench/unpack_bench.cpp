// Instructions per output pixel of the colour unpack routines, counted on
// the emulated processor of this build's class: each case converts a
// 256-pixel-wide image twice, at two heights, under the instruction-counting
// plugin, and the difference of the two counts divided by the pixels added
// is the cost of one output pixel, free of everything done once per call or
// per process.  memcpy of the same output bytes runs the same way as the
// reference row.
//
//   unpack_bench                  every case, one table
//   unpack_bench CASE...          the named cases
//   unpack_bench --one CASE ROWS  one conversion of ROWS rows (what is counted)
//
// Counted as bench/insn_count.h says.
#include "insn_count.h"

#include "context.h"
#include "cpu_target.h"
#include "pixel/pixel_descriptor.h"
#include "pixel/pixel_maps.h"
#include "unpack/unpack.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kWidth = 256;
constexpr int kLowRows = 64;
constexpr int kHighRows = 256;

// A context as a new one starts (identity scale and bias, one-entry 0.0
// maps, identity colour matrix on the stack) with the changes a case makes.
struct BenchContext {
    GLContext* gc = static_cast<GLContext*>(std::calloc(1, sizeof(GLContext)));
    std::vector<float> ramp = std::vector<float>(256);
    float zero[1] = {0.0f};

    BenchContext()
    {
        PixelState& ps = gc->pixel;
        ps.activePixelStore = &ps.pixelStore;
        for (int i = 0; i < 256; ++i)
            ramp[size_t(i)] = float(255 - i) / 255.0f;
        for (int c = 0; c < 4; ++c) {
            ps.colorScale[c] = 1.0f;
            ps.postColorMatrixScale[c] = 1.0f;
            ps.pixelMapRgbaTables[c] = zero;
            ps.pixelMapRgbaSizes[c] = 1;
            ps.pixelMapIndexTables[c] = zero;
            ps.pixelMapIndexSizes[c] = 1;
        }
        gc->transform.colorStack.base = gc->transform.colorMatrices;
        gc->transform.colorStack.top = gc->transform.colorMatrices;
        gc->transform.matrixModeIndex = 3;
    }
    ~BenchContext()
    {
        freePixelMapLookups(gc);
        std::free(gc);
    }
};

// What a case changes in the new context, and the flag word the back end
// would compute for it.
enum class State { Identity, ScaleBias, Maps, MatrixLumaChroma, MatrixLumaChromaMaps };

uint32_t applyState(BenchContext& bc, State s)
{
    PixelState& ps = bc.gc->pixel;
    switch (s) {
    case State::Identity:
        return 0;
    case State::ScaleBias:
        for (int c = 0; c < 4; ++c) {
            ps.colorScale[c] = 0.75f;
            ps.colorBias[c] = 0.125f;
        }
        return PT_SCALE_BIAS_RGBA | PT_SCALE_BIAS;
    case State::Maps:
        for (int c = 0; c < 4; ++c) {
            ps.pixelMapRgbaTables[c] = bc.ramp.data();
            ps.pixelMapRgbaSizes[c] = 256;
        }
        ps.pixelDirty = kDirtyColorMaps;
        ps.mapColor = 1;
        return PT_MAP_COLOR;
    case State::MatrixLumaChroma:
        bc.gc->transform.matrixModeIndex = 1;
        return PT_COLOR_MATRIX;
    case State::MatrixLumaChromaMaps:
        applyState(bc, State::Maps);
        bc.gc->transform.matrixModeIndex = 1;
        return PT_COLOR_MATRIX | PT_MAP_COLOR;
    }
    return 0;
}

struct Case {
    const char* name;
    int type;  // -1: memcpy of the output bytes
    bool swapped;
    int format;
    State state;
    double target;  // instructions per pixel at most; 0: no target
    bool targetTimesMemcpy;
};

constexpr double kNone = 0.0;

const Case kCases[] = {
    {"memcpy", -1, false, 0, State::Identity, kNone, false},
    // The targets.
    {"UByte_RGBA", PT_UNSIGNED_BYTE, false, PF_RGBA, State::Identity, 2.0, true},
    {"UByte_BGRA", PT_UNSIGNED_BYTE, false, PF_BGRA, State::Identity, 5.0, false},
    {"UByte_RGB", PT_UNSIGNED_BYTE, false, PF_RGB, State::Identity, 5.0, false},
    {"UByte_LUMINANCE", PT_UNSIGNED_BYTE, false, PF_LUMINANCE, State::Identity, 4.0, false},
    {"US565_RGB", PT_UNSIGNED_SHORT_5_6_5, false, PF_RGB, State::Identity, 8.0, false},
    {"UShort_RGBA_Swapped", PT_UNSIGNED_SHORT, true, PF_RGBA, State::Identity, 8.0, false},
    {"Float_RGBA", PT_FLOAT, false, PF_RGBA, State::Identity, 15.0, false},
    {"UByte_422", PT_UNSIGNED_BYTE, false, PF_422, State::Identity, 25.0, false},
    {"UByte_422_REV_AVERAGE", PT_UNSIGNED_BYTE, false, PF_422_REV_AVERAGE, State::Identity, 25.0, false},
    {"UByte_422_AVERAGE_Direct", PT_UNSIGNED_BYTE, false, PF_422_AVERAGE, State::MatrixLumaChroma, 25.0, false},
    {"UByte_YCbCr8470", PT_UNSIGNED_BYTE, false, PF_YCBCR_8470, State::Identity, 25.0, false},
    {"UByte_YCbCr8474_Matrix", PT_UNSIGNED_BYTE, false, PF_YCBCR_8474, State::MatrixLumaChroma, 25.0, false},
    {"UByte_RGBA_ScaleBias", PT_UNSIGNED_BYTE, false, PF_RGBA, State::ScaleBias, 20.0, false},
    // Further rows without a target: the other kinds of routine and path.
    {"UByte_ABGR", PT_UNSIGNED_BYTE, false, PF_ABGR, State::Identity, kNone, false},
    {"UByte_BGR", PT_UNSIGNED_BYTE, false, PF_BGR, State::Identity, kNone, false},
    {"UByte_LUMINANCE_ALPHA", PT_UNSIGNED_BYTE, false, PF_LUMINANCE_ALPHA, State::Identity, kNone, false},
    {"UByte_RED", PT_UNSIGNED_BYTE, false, PF_RED, State::Identity, kNone, false},
    {"UByte_RGBA_Maps", PT_UNSIGNED_BYTE, false, PF_RGBA, State::Maps, kNone, false},
    {"UByte_RGB_ScaleBias", PT_UNSIGNED_BYTE, false, PF_RGB, State::ScaleBias, kNone, false},
    {"UByte_RGB_Matrix", PT_UNSIGNED_BYTE, false, PF_RGB, State::MatrixLumaChroma, kNone, false},
    {"UByte_RGB_MatrixMaps", PT_UNSIGNED_BYTE, false, PF_RGB, State::MatrixLumaChromaMaps, kNone, false},
    {"Byte_RGBA", PT_BYTE, false, PF_RGBA, State::Identity, kNone, false},
    {"UShort_RGBA", PT_UNSIGNED_SHORT, false, PF_RGBA, State::Identity, kNone, false},
    {"Short_LUMINANCE_ALPHA_ScaleBias_Swapped", PT_SHORT, true, PF_LUMINANCE_ALPHA, State::ScaleBias, kNone, false},
    {"UInt_RGBA", PT_UNSIGNED_INT, false, PF_RGBA, State::Identity, kNone, false},
    {"UInt_RGBA_ScaleBias", PT_UNSIGNED_INT, false, PF_RGBA, State::ScaleBias, kNone, false},
    {"Float_RGBA_Swapped", PT_FLOAT, true, PF_RGBA, State::Identity, kNone, false},
    {"Float_RGBA_ScaleBias", PT_FLOAT, false, PF_RGBA, State::ScaleBias, kNone, false},
    {"Float_BGR_Matrix_Swapped", PT_FLOAT, true, PF_BGR, State::MatrixLumaChroma, kNone, false},
    {"UShort_422", PT_UNSIGNED_SHORT, false, PF_422, State::Identity, kNone, false},
    {"UI8888Rev_RGBA", PT_UNSIGNED_INT_8_8_8_8_REV, false, PF_RGBA, State::Identity, kNone, false},
    {"UI8888_RGBA_Swapped", PT_UNSIGNED_INT_8_8_8_8, true, PF_RGBA, State::Identity, kNone, false},
    {"US4444_BGRA_Maps", PT_UNSIGNED_SHORT_4_4_4_4, false, PF_BGRA, State::Maps, kNone, false},
    {"US1555Rev_RGBA_ScaleBias_Swapped", PT_UNSIGNED_SHORT_1_5_5_5_REV, true, PF_RGBA, State::ScaleBias, kNone,
     false},
    {"UI1010102_ABGR_ScaleBias_Maps", PT_UNSIGNED_INT_10_10_10_2, false, PF_ABGR, State::ScaleBias, kNone, false},
};

const Case* findCase(const char* name)
{
    for (const Case& c : kCases)
        if (std::strcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

int sourcePixelBytes(const Case& c)
{
    const int unit = BytesPerComponent[c.type];
    return c.type >= PT_UNSIGNED_BYTE_3_3_2 ? unit : unit * ComponentsPerPixel[c.format];
}

// One conversion of `rows` rows.  Buffers and their contents do not depend
// on `rows`, so two runs differ only in the pixels converted.
int runOne(const Case& c, int rows)
{
    std::vector<uint32_t> destination(size_t(kWidth) * kHighRows);
    if (c.type < 0) {
        std::vector<uint32_t> source(destination.size(), 0x5A5A5A5Au);
        std::memcpy(destination.data(), source.data(), size_t(kWidth) * rows * 4);
        return destination[size_t(kWidth) * rows / 2] == 0x5A5A5A5Au ? 0 : 1;
    }
    BenchContext bc;
    PixelDescriptor d{};
    d.transferFlags = applyState(bc, c.state);
    d.scaleBias = bc.gc->pixel.colorScale;  // colorBias follows it
    const int pixelBytes = sourcePixelBytes(c);
    d.rowStride = kWidth * pixelBytes;
    std::vector<uint8_t> source(size_t(d.rowStride) * kHighRows);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 37 + 11);
    if (c.type == PT_FLOAT)
        for (size_t i = 0; i + 4 <= source.size(); i += 4) {
            float f = float(i % 1000) / 1000.0f;  // colour values in [0, 1)
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            if (c.swapped)
                bits = __builtin_bswap32(bits);
            std::memcpy(&source[i], &bits, 4);
        }
    const uint32_t base = ZarnValidateBasePixel(bc.gc, c.format, &d);
    unpackRGBTable[unpackSlot(c.type, c.swapped)](bc.gc, kWidth, rows, source.data(), destination.data(), c.format,
                                                  base, kWidth, &d);
    return 0;
}

// Instructions of one conversion of `rows` rows, or -1.
long long countRun(const kxbench::InsnCounter& counter, const Case& c, int rows)
{
    return counter.count(std::string("--one ") + c.name + " " + std::to_string(rows));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--one") == 0) {
        const Case* c = findCase(argv[2]);
        return c ? runOne(*c, std::atoi(argv[3])) : 2;
    }

    const kxbench::InsnCounter counter = kxbench::insnCounter();
    if (counter.self.empty())
        return 2;
    const CpuTarget target = kCpuTarget;

    std::vector<const Case*> cases;
    for (int i = 1; i < argc; ++i) {
        const Case* c = findCase(argv[i]);
        if (!c) {
            std::fprintf(stderr, "unknown case %s\n", argv[i]);
            return 2;
        }
        cases.push_back(c);
    }
    if (cases.empty())
        for (const Case& c : kCases)
            cases.push_back(&c);

    std::printf("Instructions per output pixel, width %d, rows %d to %d; build %s on qemu cpu %s\n", kWidth,
                kLowRows, kHighRows, cpuTargetTraits(target).name, counter.cpu.c_str());
    std::printf("%-40s %10s %10s\n", "case", "insns/px", "target");
    const double pixels = double(kWidth) * (kHighRows - kLowRows);
    double memcpyPerPixel = -1;
    int over = 0;
    for (const Case* c : cases) {
        long long low = countRun(counter, *c, kLowRows);
        long long high = countRun(counter, *c, kHighRows);
        if (low < 0 || high < 0) {
            std::printf("%-40s %10s\n", c->name, "failed");
            ++over;
            continue;
        }
        const double perPixel = double(high - low) / pixels;
        if (c->type < 0)
            memcpyPerPixel = perPixel;
        char target[64] = "";
        bool ok = true;
        if (c->target > 0) {
            if (c->targetTimesMemcpy) {
                if (memcpyPerPixel < 0)
                    memcpyPerPixel = double(countRun(counter, kCases[0], kHighRows) -
                                            countRun(counter, kCases[0], kLowRows)) / pixels;
                std::snprintf(target, sizeof target, "%.2f (%.0fx memcpy)", c->target * memcpyPerPixel, c->target);
                ok = perPixel <= c->target * memcpyPerPixel;
            } else {
                std::snprintf(target, sizeof target, "%.2f", c->target);
                ok = perPixel <= c->target;
            }
            over += !ok;
        }
        std::printf("%-40s %10.2f %10s%s\n", c->name, perPixel, target, ok ? "" : "  over");
    }
    return over ? 1 : 0;
}
