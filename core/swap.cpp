// Buffer swap, glFinish and glFlush.
#include "core/swap.h"

#include "context.h"
#include "core/chip_status.h"
#include "core/configuration.h"
#include "core/error.h"
#include "core/flush.h"
#include "core/kernel.h"
#include "core/screen.h"
#include "core/shared_area.h"
#include "core/uqueue.h"
#include "proc_functions.h"

#include <unistd.h>

namespace {

constexpr uint32_t kDrawFrontAndBack = 8;  // the draw-buffer code of GL_FRONT_AND_BACK

// Finish and Flush do nothing between Begin and End but note the error.
bool insideBeginEnd(GLContext* gc)
{
    if (gc->beginEnd.beginMode < 0)
        return false;
    _glSetError(gc, GL_INVALID_OPERATION);
    return true;
}

bool discardingRasterStream()
{
    return GlobalConfiguration.discardRasterStream & 1;
}

// Bit 0 of the device record's settings: swaps wait for vertical retrace.
bool swapAtRetrace(const PipeInfo* pipe)
{
    const DriScreen* screen = pipe->driScreen;
    return screen && screen->devicePrivate && (screen->devicePrivate->settingsFlags & 1);
}

// The kernel flips stereo windows itself when the X server set the shared
// area's stereo mode to 1; the render buffer then comes from the kernel too.
bool kernelFlipsStereo(const PipeInfo* pipe)
{
    const DriScreen* screen = pipe->driScreen;
    return pipe->stereo && screen && screen->sharedArea &&
           *sareaWord(screen->sharedArea, sarea::kStereoMode) == 1;
}

void blitRectangles(PipeInfo* pipe)
{
    const XMesaBuffer* buffer = pipe->buffer;
    if (!buffer || !buffer->clipRects)
        return;
    for (int i = 0; i < buffer->numClipRects; ++i) {
        const ClipRect& r = buffer->clipRects[i];
        uint32_t origin = uint32_t(r.x1) << 16 | r.y1;
        kxFifoPut(pipe, {kBlitRectHeader, origin, origin, uint32_t(r.x2 - r.x1) << 16 | (uint32_t(r.y2 - r.y1) & 0xffff)});
    }
}

}  // namespace

void kxCopyOverlayWhenDrawingBoth(GLContext* gc)
{
    if ((GlobalConfiguration.settings.settingsFlags & overlayFrontToBackCopy) && gc->visual.overlayMode != 0 &&
        gc->rasterDerived.drawBuffer == kDrawFrontAndBack)
        _CopyOverlayFrontToBack(gc);
}

void rout_Finish(GLContext* gc)
{
    if (insideBeginEnd(gc))
        return;
    kxCopyOverlayWhenDrawingBoth(gc);
    // Everything written and pending goes to the FIFO and a fresh buffer is
    // claimed.  This waits for the device mutex and for a free buffer, not
    // for the adapter to execute the commands: reads of the frame buffer
    // synchronise on their own.
    _glUQUpdateFlush(gc);
    _glUQPoll(gc);
}

void rout_Flush(GLContext* gc)
{
    if (insideBeginEnd(gc))
        return;
    _glUQUpdateFlush(gc);
    _glUQPoll(gc);
}

void out_Finish(GLContext* gc)
{
    insideBeginEnd(gc);
}

void out_Flush(GLContext* gc)
{
    insideBeginEnd(gc);
}

void kxFlipWindow(PipeInfo* pipe)
{
    uint32_t e = windowTableIndex(pipe->windowId);
    WaitForChipIdle(pipe);
    if (pipe->eightBit) {
        // Only the low byte of the eight-bit word is written back; the
        // upper bits go out as 0.
        uint32_t at = aperture::eightBitWindowDisplayed(e);
        writeRegister(pipe, at, (readRegister(pipe, at) & 0xff) ^ 8);
    } else if (kernelFlipsStereo(pipe)) {
        korvex_VSStereo(pipe->fd, e);
    } else {
        uint32_t at = aperture::windowDisplayed(e);
        writeRegister(pipe, at, ~readRegister(pipe, at) & 1);
    }
}

void kxBlitBackToFront(PipeInfo* pipe)
{
    if (pipe->eightBit) {
        kxFifoPut(pipe, blitframe::kOpenEightBit);
        blitRectangles(pipe);
        kxFifoPut(pipe, blitframe::kCloseEightBit);
    } else {
        kxFifoPut(pipe, blitframe::kOpen);
        blitRectangles(pipe);
        kxFifoPut(pipe, blitframe::kClose);
    }
}

bool _icd_SwapBuffers(GLContext* gc, PipeInfo* pipe, int forceSwap)
{
    if (discardingRasterStream())
        return true;
    if (!pipe)
        pipe = gc ? gc->bind.pipeInfo : nullptr;
    if (!pipe)
        return false;
    bool retrace = swapAtRetrace(pipe);
    bool window = pipe->windowId < kNoWindowId;
    if (gc) {
        if (!window)
            return false;
        if (retrace)
            korvex_WaitForVerticalRetrace(pipe->fd);
        LockDrawableForSubmission(pipe, kLockProgramWindow);
        kxFlipWindow(pipe);
    } else {
        // Without a context only a forced swap may wait for retrace.
        if (retrace && !forceSwap)
            return false;
        if (retrace)
            korvex_WaitForVerticalRetrace(pipe->fd);
        LockDrawableForSubmission(pipe, 0);
        if (window)
            kxFlipWindow(pipe);
        else
            kxBlitBackToFront(pipe);
    }
    releaseHardwareLock(pipe->fd, pipe->hwLockWord, pipe->hwContext);
    // A swap timed to the retrace gives up the processor once before the
    // next frame is drawn.
    if (retrace)
        sleep(0);
    return true;
}

extern "C" {
int out_GlSwapIntervalEXT(int)
{
    return 0;
}
int out_WglSwapIntervalEXT(int)
{
    return 0;
}
int out_GlGetSwapIntervalEXT(void)
{
    return 1;
}
int out_WglGetSwapIntervalEXT(void)
{
    return 1;
}
int out_GlxSwapIntervalSGI(int)
{
    return 5;
}
int out_GlxGetSwapIntervalSGI(void)
{
    return 5;
}
}
