/*
 * Condenses the pixel-transfer state into flag words and fixed-point zoom steps, so that pixel
 * operations test bits instead of comparing floats. ZarnValidatePixels writes the flags and steps
 * into the context, and ZarnValidateZoomHW reads them back to find the start phase and size of a
 * zoomed image. The flags must therefore be up to date, through validatePixelFlagsIfDirty, before
 * a zoom is set up.
 */
#include "pixel/pixel_transfer.h"

#include "context.h"
#include "pixel/pixel_descriptor.h"
#include "pixel/pixel_maps.h"

namespace {

// The colour-matrix class gives the two matrix bits: 0 the identity, 1 the
// YCbCr-to-RGB matrix (the class the adapter's 4:2:2 draw applies itself),
// 2 the RGB-to-YCbCr matrix, 3 the stack top.
uint32_t colorMatrixBits(const GLContext* gc)
{
    switch (gc->transform.matrixModeIndex) {
    case 0: return PT_NOT_YCBCR_CLASS;
    case 1: return PT_COLOR_MATRIX;
    case 2: return PT_COLOR_MATRIX | PT_NOT_YCBCR_CLASS;
    case 3: {
        const Matrix* top = gc->transform.colorStack.top;
        return PT_NOT_YCBCR_CLASS | (top && top->nonIdentity ? PT_COLOR_MATRIX : 0);
    }
    default: return 0;
    }
}

// Exact comparisons: a NaN differs from both.
bool notIdentity(float scale, float bias) { return !(scale == 1.0f) || !(bias == 0.0f); }

// The step is 1.15 fixed point, 0x8000 being 1.0. It never exceeds that, so 16 bits suffice.
struct AxisZoom {
    uint32_t flags;
    uint16_t step;
};

AxisZoom axisZoom(float z, uint32_t negative, uint32_t magnify, uint32_t minify)
{
    AxisZoom a{0, 0x8000};
    if (z < 0.0f) {
        a.flags |= negative;
        z = -z;
    }
    if (z > 1.0f) {
        a.flags |= magnify;
        // The reciprocal is stored when magnifying, so zoom 2 and zoom 0.5 both give 0x4000; only
        // the flag tells them apart.
        a.step = uint16_t(int32_t(32768.0f / z));
    } else if (z < 1.0f) {
        a.flags |= minify;
        a.step = uint16_t(int32_t(z * 32768.0f));
    }
    return a;
}

}  // namespace

void ZarnValidatePixels(GLContext* gc)
{
    PixelState& ps = gc->pixel;
    ps.pixelDirty &= ~kDirtyFlagWord;
    uint32_t f = colorMatrixBits(gc);
    AxisZoom zx = axisZoom(ps.zoomX, PT_ZOOM_X_NEGATIVE, PT_ZOOM_X_MAGNIFY, PT_ZOOM_X_MINIFY);
    AxisZoom zy = axisZoom(ps.zoomY, PT_ZOOM_Y_NEGATIVE, PT_ZOOM_Y_MAGNIFY, PT_ZOOM_Y_MINIFY);
    f |= zx.flags | zy.flags;
    ps.zoomStepX = zx.step;
    ps.zoomStepY = zy.step;
    // A component's bit is set if either its scale/bias or its post-matrix pair differs from 1 and
    // 0; blue, c = 2, sets 0x40 << 2 = 0x100.
    for (int c = 0; c < 4; ++c)
        if (notIdentity(ps.colorScale[c], ps.colorBias[c]) ||
            notIdentity(ps.postColorMatrixScale[c], ps.postColorMatrixBias[c]))
            f |= PT_SCALE_BIAS | (PT_SCALE_BIAS_R << c);
    if (ps.indexShift != 0 || ps.indexOffset != 0)
        f |= PT_INDEX_SHIFT_OFFSET;
    if (notIdentity(ps.depthScale, ps.depthBias))
        f |= PT_DEPTH_SCALE_BIAS;
    if (ps.mapColor)
        f |= PT_MAP_COLOR;
    if (ps.mapStencil)
        f |= PT_MAP_STENCIL;
    const PixelStoreState* s = ps.activePixelStore ? ps.activePixelStore : &ps.pixelStore;
    if (s->unpackSwapBytes)
        f |= PT_UNPACK_SWAP_BYTES;
    if (s->unpackLsbFirst)
        f |= PT_UNPACK_LSB_FIRST;
    if (s->packSwapBytes)
        f |= PT_PACK_SWAP_BYTES;
    if (s->packLsbFirst)
        f |= PT_PACK_LSB_FIRST;
    if (gc->visual.rgbaMode)
        f |= PT_RGBA_MODE;
    ps.pixelTransferFlags = f;
    // The colour-table word is kept apart and carries scale/bias bits only.
    uint32_t t = 0;
    for (int c = 0; c < 4; ++c)
        if (notIdentity(ps.colorTableScale[c], ps.colorTableBias[c]))
            t |= PT_SCALE_BIAS | (PT_SCALE_BIAS_R << c);
    ps.colorTableTransferFlags = t;
}

void validatePixelFlagsIfDirty(GLContext* gc)
{
    if (gc->pixel.pixelDirty & kDirtyFlagWord)
        ZarnValidatePixels(gc);
}

// Window coordinate to fixed point with ten fraction bits. The 511 shifts it by just under half a
// pixel: 10.5 gives 11263, still pixel 10 with fraction 1023.
int32_t windowFixed(float c) { return int32_t(c * 1024.0f + 511.0f); }

namespace {

struct AxisResult {
    uint32_t phase;
    uint32_t size;
};

// f: the sub-pixel position of the first pixel in 1/1024 pixel units.
AxisResult zoomAxis(bool magnify, uint32_t step, uint32_t f, uint32_t size)
{
    if (magnify) {
        // A zoom beyond 32768 truncates its step to 0: nothing to draw
        // rather than a division by zero.
        if (step == 0)
            return {0, 0};
        uint32_t phase = (step * f) >> 10;
        // Rounds the division up. Four pixels at zoom 2 with f = 511 have step 16384 and phase
        // 8176, giving 139279 / 16384 = 8 pixels.
        return {phase, ((size << 15) - phase + step - 1) / step};
    }
    uint32_t phase = (1024 - f) << 5;
    // At f = 0 the phase would be a whole pixel and add one too many: four pixels at zoom 0.5
    // would give 3 instead of 2.
    if (phase == 0x8000)
        phase = 0;
    return {phase, (size * step + phase) >> 15};
}

}  // namespace

void ZarnValidateZoomHW(GLContext* gc, int width, int height, float x, float y)
{
    uint32_t flags = gc->pixel.pixelTransferFlags;
    // A mirrored axis is negated so that the fraction is measured along the drawing direction. The
    // mask below keeps it in 0 to 1023 even for negative positions: -10.25 gives -9985, fraction
    // 255.
    if (flags & PT_ZOOM_X_NEGATIVE)
        x = -x;
    if (flags & PT_ZOOM_Y_NEGATIVE)
        y = -y;
    uint32_t fx = uint32_t(windowFixed(x)) & 0x3FF;
    uint32_t fy = uint32_t(windowFixed(y)) & 0x3FF;
    AxisResult ax = zoomAxis(flags & PT_ZOOM_X_MAGNIFY, gc->pixel.zoomStepX, fx, uint32_t(width));
    AxisResult ay = zoomAxis(flags & PT_ZOOM_Y_MAGNIFY, gc->pixel.zoomStepY, fy, uint32_t(height));
    PixelMapState& pm = gc->pixelMaps;
    pm.zoomPhaseX = ax.phase;
    pm.zoomedWidth = ax.size;
    pm.zoomPhaseY = ay.phase;
    pm.zoomedHeight = ay.size;
}
