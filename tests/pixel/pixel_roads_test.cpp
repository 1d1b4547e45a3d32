// Every road of DrawPixels, ReadPixels and Bitmap with every client-store
// field, through the whole stack: what the adapter keeps in its frame
// buffer against what GL puts there, and what comes back into client
// memory against GL's layout.
#include "pixel/pixel_ops_fixture.h"

namespace {

using namespace pixelops;

// Rows that overlap (a row length below the width) are legal GL: every row
// starts row-length pixels after the last and takes width pixels from
// there.  The small inline image must carry each row whole.
TEST_F(PixelOps, OverlappingRowsDrawEachRowWhole)
{
    constexpr int w = 8, h = 3, rowLength = 2;
    const Bytes image = pattern(size_t((h - 1) * rowLength + w) * 4, 1);
    gc->pixel.pixelStore.unpackRowLength = rowLength;
    rasterAt(4.0f, 6.0f);
    RenDrawPixels(gc, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.data(), &gc->rasterPos);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &image[size_t(y * rowLength + x) * 4];
            const uint32_t argb = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            EXPECT_EQ(windowPixel(4 + x, 6 + y), argb) << x << ", " << y;
        }
    EXPECT_EQ(errors(), "");
}

}  // namespace
