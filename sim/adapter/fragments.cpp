// The simulated adapter's pixel planes and fragment operations.
#include "adapter/fragments.h"

namespace kxsim {

namespace {

// Turns register state into a FragmentOps and applies it pixel by pixel to colour, depth and
// stencil planes held in device memory. The path for a write is fragmentOps (or screenCopyOps for
// plain copies), then writeFragment, which finds its pixels through the plane accessors. Reads go
// through readBufferPixel and share bufferPlane with the writes, so both agree on which plane a
// buffer name means. Nothing is cached here: geometry and registers are looked up on each call,
// while a FragmentOps stays a snapshot of the registers it was built from.
constexpr uint32_t kDrawBufferSelectReg = 0x026, kReadBufferSelectReg = 0x02A;
constexpr uint32_t kColorWriteMaskReg = 0x02B, kStencilWriteMaskReg = 0x02C;
constexpr uint32_t kCompareFunctionsReg = 0x021, kStencilReg = 0x024;
constexpr uint32_t kScissorEnableReg = 0x0BC, kScissorBank = 0x0BE, kWindowOriginReg = 0x0BB;
constexpr uint32_t kFragmentControlReg = 0x200, kFragmentWriteReg = 0x280;
constexpr uint32_t kDepthTestBit = 0x100, kStencilTestBit = 0x1000;
constexpr uint32_t kDepthWriteBit = 0x1000, kStencilWriteBit = 0x10000;
constexpr uint32_t kStencilMax = (1u << kStencilBits) - 1;
constexpr uint32_t kDepthMax = 0xFFFFFF;

struct PlaneGeometry {
    uint32_t width, height;
};
PlaneGeometry geometry(const Device* dev)
{
    const FrameBufferInfo fb = frameBufferInfo(dev);
    return {fb.width, fb.height};
}

// The pixel index of (x, y), or -1 outside the frame buffer.
int64_t pixelIndex(const Device* dev, int32_t x, int32_t y)
{
    // The sign tests come before the casts, which would otherwise turn a negative coordinate into
    // a huge unsigned one.
    const PlaneGeometry g = geometry(dev);
    if (x < 0 || y < 0 || uint32_t(x) >= g.width || uint32_t(y) >= g.height)
        return -1;
    return int64_t(y) * g.width + x;
}

uint8_t* planesBase(Device* dev) { return regionBase(dev, Region::Planes); }
uint64_t pixelCount(const Device* dev)
{
    const PlaneGeometry g = geometry(dev);
    return uint64_t(g.width) * g.height;
}

// The fragment's side is the left operand, so function 1 passes when the incoming value is less
// than the stored one.
bool compare(uint32_t function, uint32_t fragment, uint32_t stored)
{
    switch (function & 7) {
    case 0: return false;
    case 1: return fragment < stored;
    case 2: return fragment == stored;
    case 3: return fragment <= stored;
    case 4: return fragment > stored;
    case 5: return fragment != stored;
    case 6: return fragment >= stored;
    default: return true;
    }
}

// Code 1 (keep) falls to the default. Codes 3 and 4 clamp at 15 and 0, while 6 and 7 wrap: 15 + 1
// gives 0, and 0 - 1 gives 15.
uint32_t stencilOperation(uint32_t op, uint32_t value, uint32_t reference)
{
    switch (op & 7) {
    case 0: return 0;
    case 2: return reference;
    case 3: return value < kStencilMax ? value + 1 : kStencilMax;
    case 4: return value > 0 ? value - 1 : 0;
    case 5: return ~value & kStencilMax;
    case 6: return (value + 1) & kStencilMax;
    case 7: return (value - 1) & kStencilMax;
    default: return value;
    }
}

// A depth at the plane's precision: its top bits, repeated down to 24.
uint32_t planeDepth(uint32_t depth, uint32_t bits)
{
    // With 16 bits, 0x123456 becomes 0x1234 and then 0x123412. Zero and 0xFFFFFF map to themselves
    // at any precision.
    return repeatBits((depth & kDepthMax) >> (24 - bits), bits, 24);
}

void writeStencil(uint8_t* stencil, uint32_t value, uint32_t mask)
{
    *stencil = uint8_t((*stencil & ~mask) | (value & mask));
}

}  // namespace

uint32_t repeatBits(uint32_t v, uint32_t size, uint32_t width)
{
    uint32_t out = 0;
    // Copies are laid from the top down, the last one cut off by a right shift: 101 in 3 bits
    // widened to 8 uses shifts 5, 2 and -1 and gives 10110110. The size must not be 0, or the
    // shift would never change, and v must fit in size bits, or the copies would overlap.
    for (int shift = int(width - size); shift > -int(size); shift -= int(size))
        out |= shift >= 0 ? v << shift : v >> -shift;
    return out & ((1u << width) - 1);
}

uint32_t* colorPlanePixel(Device* dev, uint32_t plane, int32_t x, int32_t y)
{
    const int64_t i = pixelIndex(dev, x, y);
    if (i < 0 || plane >= kColorPlanes)
        return nullptr;
    if (plane == 0) {
        const FrameBufferInfo fb = frameBufferInfo(dev);
        if (fb.bytesPerPixel != 4)
            return nullptr;
        return reinterpret_cast<uint32_t*>(regionBase(dev, Region::FrameBuffer)) + i;
    }
    // The region starts with plane 1, hence plane - 1. The arithmetic is in 32-bit words, one per
    // pixel.
    return reinterpret_cast<uint32_t*>(planesBase(dev)) + uint64_t(plane - 1) * pixelCount(dev) + uint64_t(i);
}

uint32_t* depthPlanePixel(Device* dev, int32_t x, int32_t y)
{
    const int64_t i = pixelIndex(dev, x, y);
    if (i < 0)
        return nullptr;
    // Depth follows the last colour plane, and kColorPlanes - 1 of those precede it because plane
    // 0 lives in the frame buffer.
    return reinterpret_cast<uint32_t*>(planesBase(dev)) + uint64_t(kColorPlanes - 1) * pixelCount(dev) + uint64_t(i);
}

uint8_t* stencilPlanePixel(Device* dev, int32_t x, int32_t y)
{
    const int64_t i = pixelIndex(dev, x, y);
    if (i < 0)
        return nullptr;
    // Counted in bytes: the colour planes in this region plus the depth plane make kColorPlanes
    // planes of four bytes per pixel, and stencil follows with one byte each.
    return planesBase(dev) + uint64_t(kColorPlanes) * 4 * pixelCount(dev) + uint64_t(i);
}

uint32_t bufferPlane(const AdapterState* a, uint32_t buffer)
{
    const uint32_t select = a->regsE[kDrawBufferSelectReg] >> 28;
    const uint32_t shown = select & 1, stereo = (select >> 1) & 1;
    const uint32_t pair = buffer < 2 ? shown : shown ^ 1;
    // The AND keeps only bit 0 of buffer, the right eye. With a top nibble of 3, buffer 1 is plane
    // 3, buffer 2 is plane 0 and buffer 3 is plane 2.
    return pair + 2 * (stereo & buffer);
}

FragmentOps screenCopyOps(const AdapterState* a)
{
    FragmentOps ops;
    const uint32_t select = a->regsE[kDrawBufferSelectReg];
    // Buffer 0 is selected by bits 24-27 and buffer 3 by bits 12-15. In a mono window left and
    // right set the same plane bit, so the plane is written once.
    for (uint32_t b = 0; b < 4; ++b)
        if ((select >> (4 * (6 - b))) & 0xF)
            ops.colorPlanes |= 1u << bufferPlane(a, b);
    return ops;
}

FragmentOps fragmentOps(const Device* dev, const AdapterState* a)
{
    FragmentOps ops = screenCopyOps(a);
    ops.colorMask = a->regsE[kColorWriteMaskReg];
    if (a->regsE[kScissorEnableReg] & 1) {
        // Corners relative to the window origin, rows counted down the screen.
        const uint32_t origin = a->regsE[kWindowOriginReg];
        const int32_t ox = int32_t(origin >> 16), oy = int32_t(origin & 0xFFFF);
        const uint32_t c0 = a->banks8[kScissorBank][0], c1 = a->banks8[kScissorBank][1];
        ops.scissor = true;
        // Corners are signed 16-bit offsets: with the origin at x 100, a corner of 0xFFF6 is -10
        // and the left edge is 90.
        ops.left = ox + int16_t(c0 >> 16);
        ops.top = oy + int16_t(c0 & 0xFFFF);
        ops.right = ox + int16_t(c1 >> 16);
        ops.bottom = oy + int16_t(c1 & 0xFFFF);
    }
    const uint32_t control = a->regs1[kFragmentControlReg], writes = a->regs1[kFragmentWriteReg];
    ops.stencilTest = (control & kStencilTestBit) != 0;
    ops.stencilState = a->regsE[kStencilReg];
    ops.depthTest = (control & kDepthTestBit) != 0;
    ops.depthFunction = (a->regsE[kCompareFunctionsReg] >> 16) & 7;
    ops.depthWrite = (writes & kDepthWriteBit) != 0;
    // A knob of 0, or of 24 and more, leaves the default of 24, which keeps planeDepth's shift in
    // range and repeatBits' size above 0.
    if (const uint32_t bits = kernelState(dev)->knobs.depthBits; bits && bits < 24)
        ops.depthBits = bits;
    ops.stencilWrite = (writes & kStencilWriteBit) != 0;
    ops.stencilMask = (a->regsE[kStencilWriteMaskReg] >> 24) & kStencilMax;
    return ops;
}

void writeFragment(Device* dev, const FragmentOps& ops, int32_t x, int32_t y, const Fragment& f)
{
    if (ops.scissor && (x < ops.left || x > ops.right || y < ops.top || y > ops.bottom))
        return;
    // Looked up even when no depth or stencil operation is on, because a null here is what drops
    // fragments outside the frame buffer.
    uint32_t* depth = depthPlanePixel(dev, x, y);
    uint8_t* stencil = stencilPlanePixel(dev, x, y);
    if (!depth || !stencil)
        return;
    const uint32_t fragmentDepth = planeDepth(f.depth, ops.depthBits);
    if (ops.stencilTest) {
        // From the top: reference in bits 24-27, value mask 16-23, function 12-14, then the fail,
        // depth-fail and depth-pass operations at 8, 4 and 0. The helpers mask their code to three
        // bits, so a plain shift selects each one. For 0x010F1012 and a stored 3, 1 < 3 passes; a
        // depth pass then stores 1 and a depth failure keeps 3.
        const uint32_t s = ops.stencilState, reference = (s >> 24) & kStencilMax, valueMask = (s >> 16) & 0xFF;
        const uint32_t stored = *stencil & kStencilMax;
        const bool writable = ops.stencilWrite;
        if (!compare(s >> 12, reference & valueMask, stored & valueMask)) {
            if (writable)
                writeStencil(stencil, stencilOperation(s >> 8, stored, reference), ops.stencilMask);
            return;
        }
        // A disabled depth test counts as a pass, so the depth-pass operation runs.
        const bool depthPass = !ops.depthTest || compare(ops.depthFunction, fragmentDepth, *depth & kDepthMax);
        if (writable)
            writeStencil(stencil, stencilOperation(depthPass ? s : s >> 4, stored, reference), ops.stencilMask);
        if (!depthPass)
            return;
    } else {
        if (ops.depthTest && !compare(ops.depthFunction, fragmentDepth, *depth & kDepthMax))
            return;
        if (ops.stencilWrite)
            writeStencil(stencil, f.stencil, ops.stencilMask);
    }
    // Stores the reduced depth, so a later fragment of the same depth compares equal to it.
    if (ops.depthWrite)
        *depth = fragmentDepth;
    // A plane without an addressable pixel, such as plane 0 when the frame buffer is not four
    // bytes per pixel, is skipped and the others are still written.
    for (uint32_t p = 0; p < kColorPlanes; ++p)
        if ((ops.colorPlanes >> p) & 1)
            if (uint32_t* c = colorPlanePixel(dev, p, x, y))
                *c = (*c & ~ops.colorMask) | (f.color & ops.colorMask);
}

uint32_t readBufferPixel(Device* dev, const AdapterState* a, int32_t x, int32_t y)
{
    const uint32_t buffer = a->regsE[kReadBufferSelectReg];
    if (buffer == kDepthStencilBuffer) {
        const uint32_t* depth = depthPlanePixel(dev, x, y);
        const uint8_t* stencil = stencilPlanePixel(dev, x, y);
        return depth && stencil ? uint32_t(*stencil & kStencilMax) << 24 | (*depth & kDepthMax) : 0;
    }
    if (buffer > 3)
        return 0;
    const uint32_t* c = colorPlanePixel(dev, bufferPlane(a, buffer), x, y);
    return c ? *c : 0;
}

}  // namespace kxsim
