// Window and clip programming on the adapter: the window's origin, size and
// clip rectangles written straight into the FIFO, the chip's clip mask for
// windows with more rectangles than the registers hold, the stereo bit of a
// window's table entry, and the render-buffer select that opens every
// submission.  All of it runs under the HardwareLock.
#include "core/window.h"

#include "core/chip_status.h"
#include "core/kernel.h"
#include "core/screen.h"
#include "packets.h"

namespace {

// Ends a clip programming step: the adapter takes the new clip state.
void clipSync(PipeInfo* pipe)
{
    kxFifoPut(pipe, {kSyncBeginHeader, 0, kSyncEndHeader, 0});
}

void writeClipRects(PipeInfo* pipe, const XMesaBuffer* buffer)
{
    for (int i = 0; i < buffer->numClipRects; ++i) {
        const ClipRect& r = buffer->clipRects[i];
        kxFifoPut(pipe, {clipWordTopLeft(r.x1, r.y1), clipWordBottomRight(r.x2, r.y2)});
    }
}

// The clip-rectangle register block: E enables the first n rectangles, G
// selects them.  With no rectangle the window is clipped away entirely.
struct ClipEnable {
    uint32_t e, g;
};
constexpr ClipEnable kClipEnables[6] = {
    {0x1, 0x20003}, {0x7, 0x3}, {0x1f, 0xf}, {0x7f, 0x3f}, {0x1ff, 0xff}, {0x7ff, 0x3ff},
};
constexpr int kMaxRegisterClipRects = 5;

// The registers complex clipping overwrites and puts back, with the byte
// masks of their restore writes.
struct SavedRegister {
    uint32_t reg, mask;
};
constexpr SavedRegister kSavedRegisters[14] = {
    {statereg::WindowOrigin, 0xff},          {statereg::WindowSize, 0xff},
    {statereg::FragmentEnable, 0xed},        {statereg::TextureControl, 0xc0},
    {statereg::TextureUnit0Control, 0x80},   {statereg::TextureUnit1Control, 0x80},
    {statereg::ScissorEnable, 0x01},         {statereg::PixelFormat, 0xaf},
    {statereg::PixelPlacement, 0xff},        {statereg::DrawBufferSelect, 0x78},
    {statereg::RasterPlaneControl, 0xff},    {statereg::OverlayIndexWriteMask, 0xc0},
    {statereg::Dither, 0xff},                {statereg::CurrentColor, 0xff},
};

}  // namespace

void UpdateWinGeom(PipeInfo* pipe)
{
    XMesaBuffer* buffer = pipe->buffer;
    int n = buffer->numClipRects;
    if (n <= kMaxRegisterClipRects) {
        kxFifoPut(pipe, {windowClipHeader(kClipEnables[n].e), kClipEnables[n].g});
        writeClipRects(pipe, buffer);
        clipSync(pipe);
        kxFifoPut(pipe, {kClipMaskEnableHeader, 0});
        pipe->complexClip = 0;
    } else {
        UpdateComplexClipping(pipe, true);
        pipe->complexClip = 1;
    }
    // The origin register takes the window's bottom row.
    kxFifoPut(pipe, {kWindowOriginHeader, uint32_t(uint16_t(buffer->x)) << 16 | uint16_t(buffer->y + buffer->h - 1),
                     kWindowSizeHeader, uint32_t(uint16_t(buffer->w)) << 16 | uint16_t(buffer->h)});
}

void UpdateComplexClipping(PipeInfo* pipe, bool forced)
{
    XMesaBuffer* buffer = pipe->buffer;
    volatile uint32_t* owner = sareaWord(pipe->driScreen->sharedArea, sarea::kClipMaskOwner);
    if (buffer->numClipRects <= kMaxRegisterClipRects || (!forced && *owner == pipe->hwContext))
        return;
    WaitForChipIdle(pipe);
    uint32_t saved[14];
    for (int i = 0; i < 14; ++i)
        saved[i] = readRegister(pipe, aperture::kReadBack + 4 * kSavedRegisters[i].reg);
    clipSync(pipe);

    const DriScreen* screen = pipe->driScreen;
    uint32_t s = uint32_t(uint16_t(screen->fbWidth - 1)) << 16 | uint16_t(screen->fbHeight - 1);
    using namespace statereg;
    kxFifoPut(pipe, {
        kWindowOriginHeader, 0,                             // window origin 0
        kWindowSizeHeader, s,                               // window size: the whole screen
        stateHeader(FragmentEnable, 0xef), 0,
        stateHeader(TextureControl, 0xc0), 0,
        stateHeader(TextureUnit0Control, 0x80), 0,
        stateHeader(TextureUnit1Control, 0x80), 0,
        stateHeader(ScissorEnable, 0x01), 0,
        stateHeader(PixelFormat, 0xaf), 0x3f20,
        stateHeader(PixelPlacement, 0xff), 0x074787c7,
        windowClipHeader(kClipEnables[1].e), kClipEnables[1].g, 0, s,  // one clip rectangle: the whole screen
        stateHeader(DrawBufferSelect, 0x78), 0,
        stateHeader(RasterPlaneControl, 0xff), 0x10,
        stateHeader(OverlayIndexWriteMask, 0xc0), 0xf0000000,
        stateHeader(Dither, 0xff), 0x00400800,
        kCurrentColorHeader, 0,                             // clear the mask ...
        kRectangleFillHeader, 1, 0, s,                      // ... over the whole screen
        kCurrentColorHeader, 0x11111111,                    // then mark the window's rectangles
        kRectangleFillHeader, uint32_t(buffer->numClipRects),
    });
    writeClipRects(pipe, buffer);
    clipSync(pipe);
    for (int i = 0; i < 14; ++i)
        kxFifoPut(pipe, {stateHeader(kSavedRegisters[i].reg, kSavedRegisters[i].mask), saved[i]});
    kxFifoPut(pipe, {kClipMaskEnableHeader, 0x10, stateHeader(ClipMaskTest, 0xf0), 0x10f00000});
    *owner = pipe->hwContext;
}

void SetStereo(PipeInfo* pipe, bool on)
{
    uint32_t entry = windowTableIndex(pipe->windowId);
    volatile uint32_t* word = &pipe->registers[(aperture::kWindowTable + 0xc + aperture::kWindowEntryBytes * entry) / 4];
    bool stereoByKernel = *sareaWord(pipe->driScreen->sharedArea, sarea::kStereoMode) == 1;
    uint32_t value = *word;
    *word = on && !stereoByKernel ? value | 2u : value & ~2u;
}

void SelectRenderBuffer(PipeInfo* pipe)
{
    uint32_t e = windowTableIndex(pipe->windowId);
    uint32_t display = readRegister(pipe, aperture::windowDisplayed(e));
    uint32_t stereoMode = 0;
    if (pipe->driScreen && pipe->driScreen->sharedArea)
        stereoMode = *sareaWord(pipe->driScreen->sharedArea, sarea::kStereoMode);
    if (pipe->eightBit) {
        uint32_t b = readRegister(pipe, aperture::eightBitWindowDisplayed(e)) & 8;
        if (b != pipe->lastFrameBit) {
            kxFifoPut(pipe, {kEightBitDrawSelectHeader, b ? kSelectStereoSecond : kSelectStereoFirst});
            pipe->lastFrameBit = b;
        }
    } else if (pipe->stereo && stereoMode == 1) {
        pipe->lastFrameBit = korvex_ValidateCurrentFrameRenderingBuffer(pipe->fd, e, pipe->lastFrameBit);
    } else if (pipe->stereo) {
        // Sent at every submission, and like every FIFO write only once the
        // FIFO has room for it.
        kxFifoPut(pipe, {kDrawSelectHeader, (display & 1) ? kSelectStereoSecond : kSelectStereoFirst});
    } else {
        uint32_t b = display & 1;
        if (b != pipe->lastFrameBit) {
            kxFifoPut(pipe, {kDrawSelectHeader, b ? kSelectSecond : kSelectFirst});
            pipe->lastFrameBit = b;
        }
    }
}
