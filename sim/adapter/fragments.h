// The simulated adapter's pixel planes and the fragment operations of the
// pixel paths: image writes, window fills, blits and the pixel zoom's
// textured rectangle.
//
// Planes.  Every plane is as large as the frame buffer and addressed by
// screen position, so each window (and its back buffer) has its pixels at
// its place on the screen in each plane.  Colour planes hold 0xAARRGGBB
// pixels: plane 0 is the frame buffer itself, 1 to 3 lie in the device's
// planes region.  The depth plane holds a 24-bit depth per pixel, the
// stencil plane a 4-bit stencil value.
//
// Buffers, as the registers name them: 0 front left, 1 front right, 2 back
// left, 3 back right.  The draw-buffer select (state register 0x026) writes
// buffer b when its nibble 6 - b is set; its top nibble says which pair of
// colour planes the window shows (bit 0: the second pair) and whether the
// window is stereo (bit 1).  Buffer b lies in plane pair + 2 x eye, the
// front buffers in the pair shown, the back buffers in the other, the eye
// 1 for the right buffers of a stereo window and 0 otherwise (a mono
// window's left and right buffers are one plane).  The read-buffer select
// (state register 0x02A) reads buffer 0 to 3, or with 5 the depth and
// stencil planes as one word, stencil << 24 | depth.
//
// Fragment operations, in the order they act: the scissor test (register
// 0x0BC bit 0 enables it; block 0x0BE holds its corners as x << 16 | row,
// relative to the window origin like the image words), the stencil test
// and its operations (control register 0x200 bit 0x1000; state register
// 0x024: reference, value mask, function and the fail, depth-fail and
// depth-pass operations), the depth test (control register 0x200 bit
// 0x100, the function in state register 0x021 bits 16-18), then the
// writes: depth when control register 0x280 has 0x1000, the fragment's own
// stencil value when it has 0x10000 while the stencil test is off, and the
// colour through the colour write mask (state register 0x02B) into every
// selected colour plane.  A depth plane of fewer bits than the 24 of the
// depth words (KORVEX_SIM_GLX_DEPTH, the visuals' depth size) keeps a
// depth's top bits, repeated down to 24, and tests fragments at that
// precision.  The stencil planes take the stencil write mask
// (state register 0x02C, top byte) in every write.  Functions and
// operations use the GL codes less their base (GL_NEVER 0 .. GL_ALWAYS 7;
// GL_ZERO 0, GL_KEEP 1, GL_REPLACE 2, GL_INCR 3, GL_DECR 4, GL_INVERT 5,
// GL_INCR_WRAP 6, GL_DECR_WRAP 7).
//
// Blits written straight to the FIFO (the swap's) address the screen: they
// copy whole pixels from the read buffer into the selected colour planes,
// outside every fragment operation.
#pragma once

#include <cstdint>

#include "device/device.h"
#include "device/device_state.h"

namespace kxsim {

constexpr uint32_t kDepthStencilBuffer = 5;  // the read-buffer select of the depth and stencil planes
constexpr uint32_t kStencilBits = 4;

// A value of `size` bits repeated down to `width` bits (below 32), its top
// bit first.
uint32_t repeatBits(uint32_t v, uint32_t size, uint32_t width);

// A pixel of colour plane p, of the depth or stencil plane; null outside
// the frame buffer.
uint32_t* colorPlanePixel(Device* dev, uint32_t plane, int32_t x, int32_t y);
uint32_t* depthPlanePixel(Device* dev, int32_t x, int32_t y);
uint8_t* stencilPlanePixel(Device* dev, int32_t x, int32_t y);

// The colour plane of buffer 0 to 3 under the draw-buffer select's top
// nibble.
uint32_t bufferPlane(const AdapterState* a, uint32_t buffer);

// The fragment operations in force for one packet.
struct FragmentOps {
    uint32_t colorPlanes = 0;  // bit p: colour plane p is written
    uint32_t colorMask = 0xFFFFFFFF;
    bool scissor = false;
    int32_t left = 0, top = 0, right = -1, bottom = -1;  // screen, inclusive
    bool stencilTest = false;
    uint32_t stencilState = 0;
    bool depthTest = false;
    uint32_t depthFunction = 7;
    bool depthWrite = false;
    uint32_t depthBits = 24;  // the depth plane keeps this many top bits of a depth
    bool stencilWrite = false;
    uint32_t stencilMask = 0;
};
FragmentOps fragmentOps(const Device* dev, const AdapterState* a);
// The FIFO's screen-space copies: the selected colour planes, whole pixels.
FragmentOps screenCopyOps(const AdapterState* a);

// What a fragment brings: its colour, its depth (24 bits) and the stencil
// value a stencil write takes (the colour's top byte for images and fills).
struct Fragment {
    uint32_t color;
    uint32_t depth;
    uint32_t stencil;
};
void writeFragment(Device* dev, const FragmentOps& ops, int32_t x, int32_t y, const Fragment& f);

// The pixel at (x, y) of the read buffer: a colour, or with the depth and
// stencil buffer stencil << 24 | depth; 0 outside the frame buffer and for
// buffers the model does not keep (overlays).
uint32_t readBufferPixel(Device* dev, const AdapterState* a, int32_t x, int32_t y);

}  // namespace kxsim
