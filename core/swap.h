// Buffer swap, glFinish and glFlush: how a context's commands and a
// double-buffered drawable's back buffer reach the screen.
#pragma once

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

// Fixed frames of the blit, around one rectangle packet per clip rectangle.
inline constexpr uint32_t kBlitRectHeader = 0xa00000e0u;
inline constexpr uint32_t kBlitRectWords = 4;
inline constexpr uint32_t kBlitOpen[] = {0xe02600f8u, 0x01000000u, 0xe02a0001u, 3};
inline constexpr uint32_t kBlitClose[] = {0xef6000ffu, 0};
inline constexpr uint32_t kBlitOpenEightBit[] = {
    0xe0090001u, 1,    0xe04000afu, 0xc0003108u, 0xe025007cu, 0x00c00800u, 0xe02d00c0u,
    0xff000000u, 0xe02b00ffu, 0, 0xe00100ffu, 0,   0xe0260078u, 0,
    0xe02800ffu, 0,    0xe02a0001u, 7,           0xe0270060u, 0x01000000u};
inline constexpr uint32_t kBlitCloseEightBit[] = {
    0xe04000afu, 0xf20, 0xe0090001u, 2, 0xe02500ffu, 0x88800, 0xe02d00c0u,
    0,           0xe02b00ffu, 0xffffffffu, 0xe0270060u, 0, 0xe00100ffu, 0xffffffffu};
static_assert(sizeof kBlitOpen == 4 * 4 && sizeof kBlitClose == 2 * 4);
static_assert(sizeof kBlitOpenEightBit == 20 * 4 && sizeof kBlitCloseEightBit == 14 * 4);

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
