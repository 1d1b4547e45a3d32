// What the component routines must never do, whatever they are handed:
// write outside width words of each row, write for formats they do not
// convert or for empty rectangles, overflow the 4:2:2 buffer size, read an
// empty map out of bounds, or lose the allocation failure.  And the
// rectangle geometry they see: row strides with padding, unaligned sources,
// destination rows longer than the width.
#include "unpack/unpack_fixture.h"

#include "core/error.h"
#include "unpack/component.h"

#include <random>

using namespace unpacktest;

namespace {

int allocations = 0;
bool countAndFail(uint32_t) { return ++allocations, true; }
bool countOnly(uint32_t) { return ++allocations, false; }

struct AllocationHook {
    explicit AllocationHook(bool (*hook)(uint32_t)) { allocations = 0, kxAllocFailHook = hook; }
    ~AllocationHook() { kxAllocFailHook = nullptr; }
};

class ComponentGuard : public ::testing::TestWithParam<Routine> {};

TEST_P(ComponentGuard, FormatsNotConvertedWriteNothing)
{
    PixelContext px;
    std::vector<uint8_t> src(64, 0x5A);
    for (int format : {int(PF_STENCIL_INDEX), int(PF_DEPTH_COMPONENT), int(PF_COUNT), -1, 1000}) {
        Output r = run(px, procOf(GetParam()), 2, 2, src, 16, format, 0xFF000000);
        for (uint32_t w : r.out)
            EXPECT_EQ(w, kSentinel) << "format " << format;
    }
    EXPECT_EQ(px.gc->bind.error, GLenum(GL_NO_ERROR));
}

// Empty rectangles write nothing, and the 4:2:2 formats allocate nothing for
// them, even when both sides are negative and their product is positive.
TEST_P(ComponentGuard, EmptyRectanglesWriteNothing)
{
    AllocationHook hook(countOnly);
    std::vector<uint8_t> src(256, 0x5A);
    const int sizes[][2] = {{0, 3}, {3, 0}, {-3, 2}, {2, -3}, {-3, -3}};
    for (int format = 0; format < PF_COUNT; ++format) {
        for (auto& s : sizes) {
            allocations = 0;
            PixelContext px;
            std::vector<uint32_t> out(64, kSentinel);
            PixelDescriptor d = px.descriptor(32);
            procOf(GetParam())(px.gc, s[0], s[1], src.data(), out.data(), format, 0xFF000000, 4, &d);
            for (uint32_t w : out)
                EXPECT_EQ(w, kSentinel) << "format " << format << " size " << s[0] << "x" << s[1];
            EXPECT_EQ(px.gc->bind.error, GLenum(GL_NO_ERROR));
            if (format >= PF_422) {
                EXPECT_EQ(allocations, 0) << "format " << format;
            }
        }
    }
}

TEST_P(ComponentGuard, LumaChromaAllocationFailureWritesNothing)
{
    std::vector<uint8_t> src(256, 0x40);
    for (GLenum pending : {GLenum(GL_NO_ERROR), GLenum(GL_INVALID_ENUM)}) {
        PixelContext px;
        px.gc->bind.error = pending;
        AllocationHook hook(countAndFail);
        Output r = run(px, procOf(GetParam()), 4, 2, src, 64, PF_422_AVERAGE, 0xFF000000);
        for (uint32_t w : r.out)
            EXPECT_EQ(w, kSentinel);
        EXPECT_EQ(px.gc->bind.error, pending ? pending : GLenum(GL_OUT_OF_MEMORY));
        EXPECT_EQ(allocations, 1);
    }
}

// A buffer of width x height x bytes beyond what a heap block can hold is
// refused before anything is allocated or read, instead of wrapping to a
// small size.
TEST_P(ComponentGuard, OversizedLumaChromaBufferIsRefused)
{
    AllocationHook hook(countOnly);
    PixelContext px;
    uint8_t src[16] = {};
    uint32_t out[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
    PixelDescriptor d = px.descriptor(0x7FFFFFFF);
    for (int format : {PF_422, PF_YCBCR_8474}) {
        procOf(GetParam())(px.gc, 0x10000, 0x10000 + 2, src, out, format, 0, 1, &d);
        EXPECT_EQ(px.gc->bind.error, GLenum(GL_OUT_OF_MEMORY));
    }
    EXPECT_EQ(allocations, 0);
    for (uint32_t w : out)
        EXPECT_EQ(w, kSentinel);
}

// Rows: a padded, unaligned source and a destination row longer than the
// width give, row for row, what one-row calls give; the words past the
// width stay untouched.
TEST_P(ComponentGuard, RowStrideAndDestinationRowLength)
{
    const int unit = BytesPerComponent[GetParam().type];
    for (int format : {PF_RGB, PF_LUMINANCE_ALPHA, PF_BGRA, PF_COLOR_INDEX, PF_422_REV_AVERAGE}) {
        SCOPED_TRACE(format);
        const int width = 3, height = 4, rowLength = 5;
        const int stride = ComponentsPerPixel[format] * unit * width + 5;
        std::vector<uint8_t> src(size_t(stride) * height + 1);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(i * 37 + 11);
        PixelContext px;
        px.rampIndexMaps(256);
        PixelDescriptor d = px.descriptor(stride);
        std::vector<uint32_t> whole(size_t(rowLength) * height, kSentinel);
        procOf(GetParam())(px.gc, width, height, src.data() + 1, whole.data(), format, 0xFF000000, rowLength, &d);
        for (int y = 0; y < height; ++y) {
            std::vector<uint32_t> one(width, kSentinel);
            procOf(GetParam())(px.gc, width, 1, src.data() + 1 + size_t(y) * stride, one.data(), format, 0xFF000000,
                               width, &d);
            for (int x = 0; x < width; ++x)
                EXPECT_EQ(whole[size_t(y) * rowLength + x], one[x]) << x << "," << y;
            for (int x = width; x < rowLength; ++x)
                EXPECT_EQ(whole[size_t(y) * rowLength + x], kSentinel);
        }
    }
}

// With the colour matrix on and the maps on, an empty float map reads as a
// single entry 0.0, and a map above 65536 entries is indexed without wrap.
TEST_P(ComponentGuard, FloatMapsOfAnySize)
{
    std::vector<uint8_t> full;
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> v;
        switch (GetParam().type) {
        case PT_BYTE: v = bytesOf<int8_t>({127}); break;
        case PT_UNSIGNED_BYTE: v = bytesOf<uint8_t>({255}); break;
        case PT_SHORT: v = bytesOf<int16_t>({32767}, GetParam().swap); break;
        case PT_UNSIGNED_SHORT: v = bytesOf<uint16_t>({65535}, GetParam().swap); break;
        case PT_INT: v = bytesOf<int32_t>({INT32_MAX}, GetParam().swap); break;
        case PT_UNSIGNED_INT: v = bytesOf<uint32_t>({UINT32_MAX}, GetParam().swap); break;
        default: v = bytesOf<float>({1.0f}, GetParam().swap); break;
        }
        full.insert(full.end(), v.begin(), v.end());
    }
    PixelContext px;
    px.setColorMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    px.gc->pixel.mapColor = 1;
    px.setMap(0, {});
    std::vector<float> big(70000, 0.0f);
    big.back() = 1.0f;  // full scale, of 8 or 16 bits, picks the last entry
    px.setMap(1, big);
    px.setMap(2, big);
    Output r = run(px, procOf(GetParam()), 1, 1, full, int(full.size()), PF_RGBA, 0);
    EXPECT_EQ(r.at(0), rgba(0, 255, 255, 0));
    EXPECT_EQ(px.gc->bind.error, GLenum(GL_NO_ERROR));
}

// The byte lookups of the general path: built for the components a format
// reads when stale or never built, and only those.
TEST_P(ComponentGuard, MapsValidatedForTheComponentsRead)
{
    PixelContext px;
    px.gc->pixel.mapColor = 1;
    for (int k = 0; k < 4; ++k)
        px.setMap(k, {1.0f});
    std::vector<uint8_t> src(16, 0);
    run(px, procOf(GetParam()), 1, 1, src, 16, PF_GREEN, 0);
    EXPECT_EQ(px.gc->pixel.pixelDirty, kDirtyMapR | kDirtyMapB | kDirtyMapA);
    EXPECT_EQ(px.gc->pixelMaps.pixelMapRgbaLookups[0], nullptr);
    Output r = run(px, procOf(GetParam()), 1, 1, src, 16, PF_LUMINANCE, 0);
    EXPECT_EQ(r.at(0), rgba(255, 255, 255, 0));
    EXPECT_EQ(px.gc->pixel.pixelDirty, kDirtyMapA);
}

INSTANTIATE_TEST_SUITE_P(Unpack, ComponentGuard, ::testing::ValuesIn(kComponentRoutines),
                         [](const auto& info) { return std::string(info.param.name); });

// The index table: absent after a failed allocation (nothing written, the
// error recorded), built on the next call.
TEST(ComponentIndexTable, FailedBuildWritesNothingThenRecovers)
{
    PixelContext px;
    px.rampIndexMaps(16);
    std::vector<uint8_t> src = bytesOf<uint8_t>({3, 4});
    {
        AllocationHook hook(countAndFail);
        Output r = run(px, UnpackPixRGBUByte, 2, 1, src, 2, PF_COLOR_INDEX);
        EXPECT_EQ(r.at(0), kSentinel);
        EXPECT_EQ(r.at(1), kSentinel);
        EXPECT_EQ(px.gc->bind.error, GLenum(GL_OUT_OF_MEMORY));
    }
    Output r = run(px, UnpackPixRGBUByte, 2, 1, src, 2, PF_COLOR_INDEX);
    EXPECT_EQ(r.at(0), rgba(3, 3, 3, 3));
    EXPECT_EQ(r.at(1), rgba(4, 4, 4, 4));
}

}  // namespace

namespace {

// The 32-bit fixed-point rows are an exact shortcut of the 64-bit ones: for
// coefficients the call admits to them, both give the same words.
TEST(ComponentFixedRows, NarrowRowsEqualWideRowsWhereAdmitted)
{
    using namespace kxunpack;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> coef(-3 * 65536, 3 * 65536), bias(-300 * 65536, 300 * 65536);
    const int width = 8, height = 2;
    std::vector<uint8_t> src(size_t(width) * height * 4 * 2);
    int admitted = 0;
    for (int round = 0; round < 200; ++round) {
        for (uint8_t& b : src)
            b = uint8_t(rng());
        MatrixArgs a{};
        for (int i = 0; i < 16; ++i)
            a.m16[i] = coef(rng);
        for (int k = 0; k < 4; ++k) {
            a.comp[k] = k;
            a.M[k] = coef(rng);
            a.K[k] = bias(rng);
            a.ps16[k] = coef(rng);
            a.pb16[k] = bias(rng);
        }
        a.fourth = int32_t(rng() % 512);
        a.base = 0xFF000000;
        for (int g = G3; g < kGroups; ++g) {
            const int index = g * 16 + 4 + 2 + 1;  // scaled, multiplied, post step
            if (!fixedRowsFitIn32(a, Group(g), true, true, true))
                continue;
            ++admitted;
            std::vector<uint32_t> narrow(size_t(width) * height), wide(narrow.size());
            a.g = Geometry{width, height, src.data(), width * 4 * 2, narrow.data(), width};
            kFixedRows<ShortTraits, false>[index + 8](a);
            a.g.dst = wide.data();
            kFixedRows<ShortTraits, false>[index](a);
            ASSERT_EQ(narrow, wide) << "round " << round << " group " << g;
        }
    }
    EXPECT_GT(admitted, 100);
}

}  // namespace
