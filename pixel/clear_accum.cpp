// glClear and glAccum.  Clear parks the fragment state that would change
// the adapter's fill (colour sum, texturing, the write masks), loads the
// clear value and fills the window, then gives the parked state back.  The
// accumulation buffer lives in host memory beside the drawable; its
// operations move colours through the image read and write methods.
#include "proc_functions.h"

#include "context.h"
#include "core/configuration.h"
#include "core/flush.h"
#include "core/screen.h"
#include "core/shared_area.h"
#include "pixel/accumulation.h"
#include "pixel/clear_words.h"
#include "pixel/pixel_descriptor.h"
#include "pixel/pixel_ops.h"
#include "pixel/pixel_packets.h"
#include "pixel/texture_packets.h"
#include "pixel/transfer_methods.h"
#include "state/enable_state.h"
#include "state_packets.h"

namespace {

// The low byte is the nibble write mask and is left empty here; the saved colour-sum bits are ORed
// in when the header is sent.
constexpr uint32_t kColorSumHeader = header(ControlPacket, 0x090, 0x0000);
constexpr uint32_t kAccumFragmentWriteHeader = header(ControlPacket, 0x280, 0x0018);
constexpr uint32_t kFillSelectColorHeader = stateHeader(0x007, 0x0050);
constexpr uint32_t kFillSelectDepthHeader = stateHeader(0x007, 0x0040);
constexpr uint32_t kFillSelectWord = 0x01000000;
// The fill of the whole window: its corner words (0, 0) and (0x7ff, 0x7ff).
constexpr uint32_t kWindowFillHeader = header(kFillPacket, 0x510, 0x000A);
constexpr uint32_t kWindowFillCorner = 0x07FF07FF;
constexpr uint32_t kDrawBufferNone = 13;
static_assert(kColorSumHeader == 0x10900000 && kAccumFragmentWriteHeader == 0x12800018);
static_assert(kFillSelectColorHeader == 0xE0070050 && kFillSelectDepthHeader == 0xE0070040);
static_assert(kWindowFillHeader == 0x6510000A);

// What parking saves of the colour-sum register: 8 when the colour sum is
// on, 4 with separate specular colour (RGBA mode only in Clear).
uint32_t colorSumBits(const GLContext* gc, bool anyMode)
{
    // Clear passes false and leaves the register alone in colour-index mode; the accumulation
    // return passes true and parks it in either mode.
    if (!anyMode && !gc->visual.rgbaMode)
        return 0;
    // The results double as nibble masks: 8 selects nibble 3, which holds 0x1000 (colour sum), and
    // 4 selects nibble 2, which holds 0x100 (separate specular).
    return ((gc->enable.rasterEnables & kRasterColorSum) ? 8u : 0u) | (gc->light.lightModelColorControl ? 4u : 0u);
}

// Returns the advanced pointer without storing it in the context, so the caller must commit it.
// The matching writeRestoring call needs the same bits and accum values, or a parked register
// stays zeroed.
uint32_t* writeParking(GLContext* gc, uint32_t* w, uint32_t bits, bool accum)
{
    w = putWords(w, kSyncBeginHeader, 0u, kSyncEndHeader, kSyncPairEnd, kFragmentEnableHeader, 0u);
    if (bits)
        w = putWords(w, kColorSumHeader | bits, 0u);
    // Mask 0x18 opens nibbles 3 and 4 only. The word sent has 0x1000 and 0x10000 cleared and the
    // current values in the other bits of those nibbles.
    if (accum)
        w = putWords(w, kAccumFragmentWriteHeader, gc->rasterDerived.fragmentWriteWord & ~0x11000u);
    if (gc->enable.textureEnables)
        w = putWords(w, kSyncBeginHeader, 0u, kSyncEndHeader, kSyncPairEnd, textureControlHeader(0xC0), 0u,
                     unitFormatHeader(0, false), 0u, unitFormatHeader(1, false), 0u);
    return w;
}

uint32_t* writeRestoring(GLContext* gc, uint32_t* w, uint32_t bits, bool accum)
{
    const RasterDerivedState& r = gc->rasterDerived;
    w = putWords(w, kSyncBeginHeader, 0u, kSyncEndHeader, kSyncPairEnd, kFragmentEnableHeader, r.fragmentEnableWord);
    // The mask decides which bits of 0x1100 land: with bits = 8 only 0x1000 is set again, with 4
    // only 0x100, with 12 both.
    if (bits)
        w = putWords(w, kColorSumHeader | bits, 0x1100u);
    if (accum)
        w = putWords(w, kAccumFragmentWriteHeader, r.fragmentWriteWord);
    // The cached words are not in sending order: hw[2] belongs to the texture control register,
    // hw[0] and hw[1] to the formats of units 0 and 1.
    if (gc->enable.textureEnables) {
        const uint32_t* hw = gc->texture.textureHwWords;
        w = putWords(w, kSyncBeginHeader, 0u, kSyncEndHeader, kSyncPairEnd, textureControlHeader(0xC0), hw[2],
                     unitFormatHeader(0, false), hw[0], unitFormatHeader(1, false), hw[1]);
    }
    // Only the clear fills overwrite the full write mask and the draw-buffer selects. All three go
    // back even after a colour-only clear, from the derived state, which the fills never modify.
    if (!accum)
        w = putWords(w, fragmentWriteMaskHeader(r.fragmentWriteSelect & 0x98), r.fragmentWriteWord,
                     drawBufferRestoreHeader(r.drawBufferSelect26 & 0x78), r.drawBufferRegister26,
                     stateHeader(statereg::EightBitDrawBufferSelect, r.drawBufferSelect27 & 0x60),
                     r.drawBufferRegister27);
    return w;
}

// The record hangs off the drawable's buffer, not the context. The result is null while no pipe is
// bound or the pipe has no buffer.
AccumRecord* accumRecord(GLContext* gc)
{
    PipeInfo* pipe = gc->bind.pipeInfo;
    return pipe && pipe->buffer ? &pipe->buffer->accum : nullptr;
}

// The accumulation buffer sized to the drawable, or none.
AccumRecord* validAccum(GLContext* gc)
{
    AccumRecord* r = accumRecord(gc);
    if (!r)
        return nullptr;
    // ValidateAccumBuffer sizes the buffer from this pipe's width and height, so the drawable is
    // validated first.
    ValidateDrawableInfo(gc->bind.pipeInfo);
    // An empty drawable or a failed allocation gives null, and the callers then skip the operation
    // silently.
    return ValidateAccumBuffer(gc, r) ? r : nullptr;
}

AccumRegion accumRegionOf(GLContext* gc, const AccumRecord* r)
{
    return accumRegion(r, (gc->enable.rasterEnables & kRasterScissorTest) != 0, gc->transform.scissorBox);
}

}  // namespace

// Works wholly in host memory and sends no packets of its own. A clear component of 0.5 is stored
// as 16320.
void RenClearAccum(GLContext* gc)
{
    AccumRecord* r = validAccum(gc);
    if (!r)
        return;
    int16_t argb[4];
    accumClearComponents(gc->raster.accumClearValue, argb);
    clearAccumRegion(r, accumRegionOf(gc, r), argb);
}

void RenClear(GLContext* gc, GLbitfield mask)
{
    pixelValidateDrawState(gc);
    if (mask & GL_ACCUM_BUFFER_BIT) {
        mask &= ~GLbitfield(GL_ACCUM_BUFFER_BIT);
        RenClearAccum(gc);
    }
    if (mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) {
        const RasterDerivedState& rd = gc->rasterDerived;
        const uint32_t bits = colorSumBits(gc, false);
        // The longest path writes 64 words: 18 parking, 9 for colour, 13 for depth and stencil, 24
        // restoring. At 4 bytes each that is 256, within the 268 asked for; added packets must be
        // counted here.
        uint32_t* w = pixelRoom(gc, 268);
        w = writeParking(gc, w, bits, false);
        if ((mask & GL_COLOR_BUFFER_BIT) && rd.drawBuffer != kDrawBufferNone) {
            const uint32_t word = gc->visual.rgbaMode ? clearColorWord(gc->raster.colorClearValue)
                                                      : clearIndexWord(gc->raster.indexClearValue);
            w = putWords(w, kCurrentColorHeader, word, fragmentWriteMaskHeader(rd.fragmentWriteSelect & 0x98), 0u,
                         kFillSelectColorHeader, kFillSelectWord, kWindowFillHeader, 0u, kWindowFillCorner);
            // The clear value has replaced the current colour in the adapter's register, so the
            // tag is marked wherever this code does that.
            gc->current.colorTag |= 0x08;
        }
        // Depth and stencil need a second fill because the fill value travels in the same
        // current-colour register. It must follow the colour fill, since it zeroes the draw-buffer
        // selects that only writeRestoring gives back.
        if (mask & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) {
            const DepthStencilClear c =
                depthStencilClear(mask & GL_DEPTH_BUFFER_BIT, gc->raster.depthWriteMask, gc->raster.depthClearValue,
                                  mask & GL_STENCIL_BUFFER_BIT, gc->raster.stencilClearValue);
            w = putWords(w, drawBufferRestoreHeader(rd.drawBufferSelect26 & 0x78), 0u,
                         fragmentWriteMaskHeader(rd.fragmentWriteSelect & 0x98), c.enable,
                         stateHeader(statereg::EightBitDrawBufferSelect, rd.drawBufferSelect27 & 0x60), 0u);
            w = putWords(w, kCurrentColorHeader, c.value, kFillSelectDepthHeader, kFillSelectWord, kWindowFillHeader,
                         0u, kWindowFillCorner);
            gc->current.colorTag |= 0x08;
        }
        gc->cmd.writePointer = writeRestoring(gc, w, bits, false);
    }
    gc->cmd.writePointer = _glUQSyncPoll(gc, gc->cmd.writePointer);
}

void RenHWAccumulate(GLContext*, GLenum, GLfloat) {}

// GL_ACCUM and GL_LOAD first read the window into the staging words, GL_RETURN afterwards writes
// them to the window, and the other operations stay in host memory. At value 1.0 a byte of 255
// loads as 32640 and returns as 255.
void RenAccumulate(GLContext* gc, GLenum op, GLfloat value)
{
    AccumRecord* r = validAccum(gc);
    if (!r)
        return;
    pixelValidate(gc);
    const AccumRegion g = accumRegionOf(gc, r);
    if (g.x0 >= g.x1 || g.y0 >= g.y1)
        return;
    const int w = g.x1 - g.x0, h = g.y1 - g.y0;
    // Staging rows are packed to the region's width, not the buffer's, because accumulateRegion
    // walks the words without gaps: a region 100 pixels wide has rows of 400 bytes.
    PixelDescriptor d{4, reinterpret_cast<const uint8_t*>(accumStaging(r)), w * 4, w * 4, 0, 0, 0, nullptr};
    const GlobalConfigurationRecord& c = GlobalConfiguration;
    const uint32_t bytes = uint32_t(w) * 4 * uint32_t(h);
    if (op == GL_ACCUM || op == GL_LOAD) {
        uint32_t* p = pixelRoom(gc, 52);
        p = putWords(p, kReadBufferSelectHeader, readBufferSelect(gc));
        if (gc->visual.hasAlphaBits) {
            p = putWords(p, kPixelFormatColorHeader, 0x00000F20u);
        } else {
            // No alpha planes: the read takes alpha from the current colour.
            p = putWords(p, kCurrentColorHeader, 0xFFFFFFFFu, kPixelFormatColorHeader, 0x00000720u);
            gc->current.colorTag |= 0x08;
        }
        gc->cmd.writePointer = putWords(p, kPixelPlacementHeader, kPlacementRgba8, kReadPlacementHeader, 0xC7074787u);
        ImageReadRequest q{g.x0, g.y0, w, h, &d};
        // A transfer exactly at the threshold takes the large method; an unset method falls back
        // to the default one.
        TransferMethod m = bytes < uint32_t(c.readThreshold) ? c.readSmall : c.readLarge;
        (m ? m : ZarnDMAReadImage)(gc, &q);
    }
    accumulateRegion(r, g, op, value);
    if (op != GL_RETURN)
        return;
    const uint32_t bits = colorSumBits(gc, true);
    uint32_t* p = pixelRoom(gc, 96);
    p = writeParking(gc, p, bits, true);
    gc->cmd.writePointer = putWords(p, kPixelPlacementHeader, 0xC7074787u, kPixelFormatColorHeader, 0x00000F20u);
    const float position[2] = {float(g.x0), float(g.y0)};
    ImageWriteRequest q{position, w, h, &d, 0};
    TransferMethod m = bytes < uint32_t(c.writeThreshold) ? c.writeSmall : c.writeLarge;
    (m ? m : ZarnUQWriteImage)(gc, &q);
    // Room is requested afresh because the write method runs between parking and restoring, so the
    // earlier pointer p must not be continued.
    gc->cmd.writePointer = writeRestoring(gc, pixelRoom(gc, 80), bits, true);
}
