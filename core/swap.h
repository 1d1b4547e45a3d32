// Buffer swap, glFinish and glFlush: how a context's commands and a
// double-buffered drawable's back buffer reach the screen.
#pragma once

#include "packets.h"

#include <cstdint>

struct GLContext;
struct PipeInfo;

// glFinish and glFlush of the render table: everything written goes to the
// adapter and a fresh buffer becomes current.  Finish also waits until the
// adapter has executed it.  Inside Begin/End both only record
// GL_INVALID_OPERATION.
void rout_Finish(GLContext* gc);
void rout_Flush(GLContext* gc);
// The feedback, select and compile tables: nothing reaches the adapter from
// them, so only the Begin/End check is left.
void out_Finish(GLContext* gc);
void out_Flush(GLContext* gc);

// An overlay that copies its front buffer to the back gets the copy when
// its commands are finished or it is released while drawing to both.
void kxCopyOverlayWhenDrawingBoth(GLContext* gc);

// Shows the back buffer of the drawable bound to pipe (gc's binding when
// pipe is none).  With a current context the drawable must have a hardware
// window id and is flipped; without one (a temporary binding) a window is
// flipped and any other drawable blitted.  forceSwap makes a swap without a
// context wait for retrace instead of being skipped.  Answers false when
// nothing was done; true when swapped, or skipped because the raster stream
// is discarded.
bool _icd_SwapBuffers(GLContext* gc, PipeInfo* pipe, int forceSwap);

// The two ways of showing the back buffer, called holding the HardwareLock.
void kxFlipWindow(PipeInfo* pipe);
void kxBlitBackToFront(PipeInfo* pipe);

// Fixed frames of the blit, around one rectangle packet per clip rectangle
// (kBlitRectHeader, packets.h).
namespace blitframe {
using namespace statereg;
inline constexpr uint32_t kOpen[] = {stateHeader(DrawBufferSelect, 0xf8), 0x01000000,
                                     stateHeader(ReadBufferSelect, 0x01), 3};
inline constexpr uint32_t kClose[] = {kSyncEndHeader, 0};
inline constexpr uint32_t kOpenEightBit[] = {
    stateHeader(BlitMode, 0x01),           1,
    stateHeader(PixelFormat, 0xaf),        0xc0003108,
    stateHeader(Dither, 0x7c),             0x00c00800,
    stateHeader(OverlayIndexWriteMask, 0xc0), 0xff000000,
    stateHeader(ColorWriteMask, 0xff),     0,
    kCurrentColorHeader,                   0,
    stateHeader(DrawBufferSelect, 0x78),   0,
    stateHeader(RasterPlaneControl, 0xff), 0,
    stateHeader(ReadBufferSelect, 0x01),   7,
    stateHeader(EightBitDrawBufferSelect, 0x60), 0x01000000};
inline constexpr uint32_t kCloseEightBit[] = {
    stateHeader(PixelFormat, 0xaf),        0xf20,
    stateHeader(BlitMode, 0x01),           2,
    stateHeader(Dither, 0xff),             0x88800,
    stateHeader(OverlayIndexWriteMask, 0xc0), 0,
    stateHeader(ColorWriteMask, 0xff),     0xffffffff,
    stateHeader(EightBitDrawBufferSelect, 0x60), 0,
    kCurrentColorHeader,                   0xffffffff};
static_assert(sizeof kOpen == 4 * 4 && sizeof kClose == 2 * 4);
static_assert(sizeof kOpenEightBit == 20 * 4 && sizeof kCloseEightBit == 14 * 4);
static_assert(kOpen[0] == 0xe02600f8 && kOpen[2] == 0xe02a0001 && kClose[0] == 0xef6000ff);
static_assert(kOpenEightBit[0] == 0xe0090001 && kOpenEightBit[18] == 0xe0270060 && kCloseEightBit[4] == 0xe02500ff);
}  // namespace blitframe

// The swap-interval queries of the window-system extensions: the interval
// is fixed, so setting it never succeeds.
extern "C" {
int out_GlSwapIntervalEXT(int interval);
int out_WglSwapIntervalEXT(int interval);
int out_GlGetSwapIntervalEXT(void);
int out_WglGetSwapIntervalEXT(void);
int out_GlxSwapIntervalSGI(int interval);
int out_GlxGetSwapIntervalSGI(void);
}
