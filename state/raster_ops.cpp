// Raster operations: alpha test, blending, logic op, stencil, depth, the
// write masks, the clear values, the draw buffer, the hints, glClear and
// glAccum; and the initial raster state of a context.
#include "proc_functions.h"
#include "state/raster_ops.h"

#include "core/configuration.h"
#include "core/error.h"
#include "core/flush.h"
#include "core/shared_area.h"
#include "immediate/current_state.h"
#include "state/attribute_groups.h"
#include "state/initial_state.h"
#include "state/setter_path.h"
#include "state/state_common.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Checks and stores the fixed-function raster state of a context and turns it into command words
// for the adapter. Each record and render entry pair shares one setter template: it refuses a call
// inside Begin/End, validates the arguments, stores the state and hands settle a group bit, a word
// count and a writer. The clear values and hints are plain setters, while clears and accumulation
// are checked here and carried out by RenClear and RenAccumulate. _glInitRasterState fills the
// defaults and the context's own draw-buffer table, which drawBuffer needs before it can look up a
// mode.
constexpr DrawBufferEntry kRefused = {GL_INVALID_OPERATION, 0, 0, 0};
// An accepted entry has error 0, which is what drawBuffer tests for. The enable mask defaults to
// all ones, so only a buffer that must block writes names it.
constexpr DrawBufferEntry entry(uint32_t r26, uint32_t r27, uint32_t enable = 0xFFFFFFFF) { return {0, r26, r27, enable}; }
// GL_NONE is an accepted mode, not an error: it differs from the other accepted entries in its
// enable mask of 0.
constexpr DrawBufferEntry kNone = entry(0x00100000, 0, 0);

// By (stereo, double buffer), then draw-buffer code: FRONT_LEFT,
// FRONT_RIGHT, BACK_LEFT, BACK_RIGHT, FRONT, BACK, LEFT, RIGHT,
// FRONT_AND_BACK, AUX0-3, NONE.
constexpr DrawBufferEntry kDrawBufferTables[4][kDrawBufferCodes] = {
    {entry(0x00100000, 0x01000000), kRefused, kRefused, kRefused, entry(0x00100000, 0x01000000), kRefused,
     entry(0x00100000, 0x01000000), kRefused, entry(0x00100000, 0x01000000), kRefused, kRefused, kRefused, kRefused,
     kNone},
    {entry(0x00100000, 0x01000000), kRefused, entry(0x00001000, 0x00100000), kRefused, entry(0x00100000, 0x01000000),
     entry(0x00001000, 0x00100000), entry(0x00101000, 0x01100000), kRefused, entry(0x00101000, 0x01100000), kRefused,
     kRefused, kRefused, kRefused, kNone},
    {entry(0x01000000, 0x01000000), entry(0x00100000, 0), kRefused, kRefused, entry(0x01100000, 0x01000000), kRefused,
     entry(0x01000000, 0x01000000), entry(0x00100000, 0), entry(0x01100000, 0x01000000), kRefused, kRefused, kRefused,
     kRefused, kNone},
    {entry(0x01000000, 0x01000000), entry(0x00100000, 0), entry(0x00010000, 0x00100000), entry(0x00001000, 0),
     entry(0x01100000, 0x01000000), entry(0x00011000, 0x00100000), entry(0x01010000, 0x01100000),
     entry(0x00101000, 0), entry(0x01111000, 0x01100000), kRefused, kRefused, kRefused, kRefused, kNone},
};

// ---------------------------------------------------------------------------
// Adapter codes

// Blend factors: the adapter's code and whether the factor may be a source
// or a destination factor.
struct BlendFactor {
    GLenum factor;
    uint8_t code;
    // The two flags are separate because some factors fit one role only: GL_SRC_COLOR is a
    // destination factor alone, GL_SRC_ALPHA_SATURATE a source factor alone.
    bool source;
    bool destination;
};
// The table is read both ways, by blendFactorCode from the enum and by blendFactorOfCode from the
// code, so factors and codes must each stay unique. Codes must also fit four bits, the width
// blendFuncSeparate gives each one.
constexpr BlendFactor kBlendFactors[] = {
    {GL_ZERO, 0x0, true, true},
    {GL_ONE, 0x1, true, true},
    {GL_SRC_COLOR, 0x2, false, true},
    {GL_ONE_MINUS_SRC_COLOR, 0x3, false, true},
    {GL_SRC_ALPHA, 0x4, true, true},
    {GL_ONE_MINUS_SRC_ALPHA, 0x5, true, true},
    {GL_DST_ALPHA, 0x6, true, true},
    {GL_ONE_MINUS_DST_ALPHA, 0x7, true, true},
    {GL_DST_COLOR, 0x8, true, false},
    {GL_ONE_MINUS_DST_COLOR, 0x9, true, false},
    {GL_SRC_ALPHA_SATURATE, 0xA, true, false},
    {GL_CONSTANT_COLOR, 0xB, true, true},
    {GL_ONE_MINUS_CONSTANT_COLOR, 0xC, true, true},
    {GL_CONSTANT_ALPHA, 0xD, true, true},
    {GL_ONE_MINUS_CONSTANT_ALPHA, 0xE, true, true},
};
static_assert(std::size(kBlendFactors) == 15);

// The code of a factor in the given role, or -1.
int blendFactorCode(GLenum factor, bool source)
{
    // A factor that is known but not allowed in the asked role ends the search with -1, the same
    // answer as an unknown one, so the caller raises one error for both.
    for (const BlendFactor& b : kBlendFactors)
        if (b.factor == factor)
            return (source ? b.source : b.destination) ? b.code : -1;
    return -1;
}

// The position is the adapter code, so the order must not change: GL_KEEP is 1 and GL_DECR_WRAP is
// 7. stencilOpOfCode indexes the same array for the way back.
constexpr GLenum kStencilOps[8] = {GL_ZERO, GL_KEEP, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};

int stencilOpCode(GLenum op)
{
    for (int k = 0; k < 8; ++k)
        if (kStencilOps[k] == op)
            return k;
    return -1;
}

// The eight comparison enums are consecutive, so a range test is enough, and func - GL_NEVER gives
// 0 to 7 where stencilFunc packs it.
bool compareFunction(GLenum func) { return func >= GL_NEVER && func <= GL_ALWAYS; }

// A component clamped to [-1, 1] by its magnitude; a NaN stays.
float clampSigned(float v)
{
    // The comparison is false for a NaN, which is why it falls through to the plain return instead
    // of becoming 1.
    if (std::fabs(v) > 1.0f)
        return v < 0 ? -1.0f : 1.0f;
    return v;
}

// Round to nearest, ties to even, as the processor converts.
uint32_t byteOf(float unit) { return uint32_t(std::nearbyint(double(unit) * 255.0)); }

// ---------------------------------------------------------------------------
// Setters: check and store, then settle by path.

template <SetterPath P>
void alphaFunc(GLContext* gc, GLenum func, GLclampf ref)
{
    if (refusedInsideBeginEnd(gc))
        return;
    if (!compareFunction(func)) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    // Both fields are stored only after the function has passed, so a refused call leaves the
    // earlier test untouched.
    gc->raster.alphaTestFunc = func;
    gc->raster.alphaTestRef = clampUnitByBits(ref);
    settle<P>(gc, kGroupColorBuffer, kAlphaTestWords, writeAlphaTestWords);
}

template <SetterPath P>
void blendFuncSeparate(GLContext* gc, GLenum srcRgb, GLenum dstRgb, GLenum srcAlpha, GLenum dstAlpha)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // All four factors are looked up before anything is stored: one bad factor records a single
    // error and keeps the whole old blend function.
    const int sr = blendFactorCode(srcRgb, true), dr = blendFactorCode(dstRgb, false);
    const int sa = blendFactorCode(srcAlpha, true), da = blendFactorCode(dstAlpha, false);
    if (sr < 0 || dr < 0 || sa < 0 || da < 0) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    // One word holds the four codes: destination RGB at bit 0, source RGB at bit 4, destination
    // alpha at bit 12 and source alpha at bit 16. GL_SRC_ALPHA with GL_ONE_MINUS_SRC_ALPHA for
    // both pairs gives codes 4 and 5, hence 0x00045045.
    gc->raster.blendFunc = uint32_t(dr | sr << 4 | da << 12 | sa << 16);
    settle<P>(gc, kGroupColorBuffer, kRegisterWords, writeBlendFuncWords);
}

bool blendEquationMode(GLenum mode)
{
    // GL_LOGIC_OP is accepted beside the arithmetic equations; writeBlendEquation treats it apart,
    // as it has no equation word to send.
    switch (mode) {
    case GL_FUNC_ADD:
    case GL_MIN:
    case GL_MAX:
    case GL_FUNC_SUBTRACT:
    case GL_FUNC_REVERSE_SUBTRACT:
    case GL_LOGIC_OP: return true;
    default: return false;
    }
}

// The render form: GL_LOGIC_OP only turns blending into the logic op; any
// other equation sends its word, and either changes the fragment enable
// while blending is on without the colour logic op.
uint32_t* writeBlendEquation(GLContext* gc, uint32_t* w)
{
    const uint32_t e = gc->enable.rasterEnables;
    // The colour logic op takes precedence over blending, so while it is enabled a new equation
    // must leave the fragment enable alone.
    const bool blending = (e & kRasterBlend) && !(e & kRasterColorLogicOp);
    RasterDerivedState& d = gc->rasterDerived;
    const bool logicOp = gc->raster.blendEquation == GL_LOGIC_OP;
    if (!logicOp)
        w = writeBlendEquationWords(gc, w);
    if (!blending)
        return w;
    w = putSyncPair(w);
    // Bit 0 stands for the logic op and bit 24 for blending in the stored word, and each branch
    // clears the other's bit before setting its own. With only blending set, 0x01000000 becomes
    // 0x00000001. The stored word changes together with the words sent, so the two agree.
    if (logicOp) {
        d.fragmentEnableWord = (d.fragmentEnableWord & 0xF0FFFFF1) | 0x00000001;
        return putWords(w, stateHeader(statereg::FragmentEnable, 0x41), 0x00000001u);
    }
    d.fragmentEnableWord = (d.fragmentEnableWord & 0xF1FFFFF0) | 0x01000000;
    return putWords(w, stateHeader(statereg::FragmentEnable, 0x41), 0x01000000u);
}

template <SetterPath P>
void blendEquation(GLContext* gc, GLenum mode)
{
    if (refusedInsideBeginEnd(gc))
        return;
    if (!blendEquationMode(mode)) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->raster.blendEquation = mode;
    // The count covers the longest way through writeBlendEquation: the equation register, a
    // synchronisation pair and the fragment enable register. A writer that puts more words needs a
    // larger count here.
    settle<P>(gc, kGroupColorBuffer, kRegisterWords + kSyncPairWords + kRegisterWords, writeBlendEquation);
}

template <SetterPath P>
void blendColor(GLContext* gc, GLclampf r, GLclampf g, GLclampf b, GLclampf a)
{
    if (refusedInsideBeginEnd(gc))
        return;
    RasterState& s = gc->raster;
    // The components are clamped before packing because byteOf relies on the unit range. The
    // floats are kept as well, since the packed bytes have lost precision.
    const float v[4] = {clampUnitByBits(r), clampUnitByBits(g), clampUnitByBits(b), clampUnitByBits(a)};
    std::copy(std::begin(v), std::end(v), s.blendColor);
    // The packed order is alpha, red, green, blue from the top byte down, unlike the float array's
    // red first. Red 1, green 0.5, blue 0 and alpha 1 give 0xFFFF8000.
    s.blendColorPacked = byteOf(v[3]) << 24 | byteOf(v[0]) << 16 | byteOf(v[1]) << 8 | byteOf(v[2]);
    settle<P>(gc, kGroupColorBuffer, kRegisterWords, writeBlendColorWords);
}

// The masks: the render forms write on the visuals they concern only.
uint32_t* writeColorMask(GLContext* gc, uint32_t* w)
{
    // On a colour-index visual not even the synchronisation pair is put: the unchanged pointer
    // means no words were written. The mask itself is already stored by then.
    return rgbaVisual(gc) ? writeColorMaskWords(gc, putSyncPair(w)) : w;
}

uint32_t* writeIndexMask(GLContext* gc, uint32_t* w)
{
    // The mirror case of writeColorMask: an RGBA visual keeps the index mask as state but sends
    // nothing.
    return gc->visual.colorIndexMode ? writeIndexMaskWords(gc, putSyncPair(w)) : w;
}

template <SetterPath P>
void colorMask(GLContext* gc, GLboolean r, GLboolean g, GLboolean b, GLboolean a)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // Any nonzero flag opens the whole byte of its component, in the byte order of the packed
    // blend colour. Red and alpha on with green and blue off give 0xFFFF0000.
    auto byte = [](GLboolean on, int shift) { return on ? 0xFFu << shift : 0u; };
    gc->raster.colorWriteMask = byte(a, 24) | byte(r, 16) | byte(g, 8) | byte(b, 0);
    settle<P>(gc, kGroupColorBuffer, kSyncPairWords + kRegisterWords, writeColorMask);
}

template <SetterPath P>
void indexMask(GLContext* gc, GLuint mask)
{
    if (refusedInsideBeginEnd(gc))
        return;
    gc->raster.indexWriteMask = mask;
    settle<P>(gc, kGroupColorBuffer, kSyncPairWords + kRegisterWords, writeIndexMask);
}

// Depth writes follow the mask only while the depth test is on; enabling
// the test sends the mask then.
uint32_t* writeDepthMask(GLContext* gc, uint32_t* w)
{
    // With the depth test off the new mask stays in raster.depthWriteMask alone, and neither the
    // derived word nor the command stream changes.
    if (!(gc->enable.rasterEnables & kRasterDepthTest))
        return w;
    RasterDerivedState& d = gc->rasterDerived;
    const uint32_t on = gc->raster.depthWriteMask ? 0x1000u : 0u;
    // Only bit 12 belongs to the depth mask; the other bits of the shared fragment write word must
    // survive.
    d.fragmentWriteWord = (d.fragmentWriteWord & ~0x1000u) | on;
    // _glInitRasterState sets bit 0x08 of fragmentWriteSelect only when the visual has a depth
    // buffer, so without one the header goes out with that bit clear.
    return putWords(w, controlHeader(ctl::FragmentWrite, 0) | (d.fragmentWriteSelect & 0x08), on);
}

template <SetterPath P>
void depthMask(GLContext* gc, GLboolean flag)
{
    if (refusedInsideBeginEnd(gc))
        return;
    gc->raster.depthWriteMask = flag;
    settle<P>(gc, kGroupDepthBuffer, kRegisterWords, writeDepthMask);
}

template <SetterPath P>
void depthFunc(GLContext* gc, GLenum func)
{
    if (refusedInsideBeginEnd(gc))
        return;
    if (!compareFunction(func)) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->raster.depthFunc = uint16_t(func);
    settle<P>(gc, kGroupDepthBuffer, kSyncPairWords + kRegisterWords, writeDepthBufferGroup);
}

template <SetterPath P>
void stencilFunc(GLContext* gc, GLenum func, GLint ref, GLuint mask)
{
    if (refusedInsideBeginEnd(gc))
        return;
    if (!compareFunction(func)) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    // The reference is clamped to the visual's range and not masked: with a maximum of 255, -1
    // becomes 0 and 300 becomes 255. The sign is tested before the cast, as a negative value would
    // otherwise turn into a huge unsigned one and end at the maximum.
    const uint32_t max = gc->visual.stencilMaxValue;
    const uint32_t r = ref < 0 ? 0u : std::min(uint32_t(ref), max);
    uint32_t& s = gc->raster.stencilState;
    // The function lands at bit 12, the compare mask at bit 16 and the reference at bit 24, while
    // the low 12 bits keep the operations stored by stencilOp. GL_EQUAL with reference 1 and mask
    // 0xFF over operations 0x111 gives 0x01FF2111. The layout holds only for a stencil maximum of
    // at most eight bits, or mask and reference would overlap.
    s = ((((mask & max) | r << 8) << 4) | (func - GL_NEVER)) << 12 | (s & 0xFFF);
    settle<P>(gc, kGroupStencilBuffer, kRegisterWords, writeStencilWords);
}

template <SetterPath P>
void stencilOp(GLContext* gc, GLenum fail, GLenum zfail, GLenum zpass)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // The three operations are resolved before the error test so that one bad value leaves all
    // three as they were.
    const int f = stencilOpCode(fail), zf = stencilOpCode(zfail), zp = stencilOpCode(zpass);
    if (f < 0 || zf < 0 || zp < 0) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    // The function, mask and reference above bit 12 stay as they are.
    uint32_t& s = gc->raster.stencilState;
    // Each code takes four bits, with the stencil failure at bit 8, the depth failure at bit 4 and
    // the pass at bit 0. GL_KEEP, GL_KEEP, GL_REPLACE becomes 0x112.
    s = (s & 0xFFFFF000) | uint32_t(f << 8 | zf << 4 | zp);
    settle<P>(gc, kGroupStencilBuffer, kRegisterWords, writeStencilWords);
}

template <SetterPath P>
void stencilMask(GLContext* gc, GLuint mask)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // Bits beyond the visual's stencil planes are dropped at once, so the stored mask never
    // exceeds the maximum.
    gc->raster.stencilWriteMask = mask & gc->visual.stencilMaxValue;
    settle<P>(gc, kGroupStencilBuffer, kSyncPairWords + kRegisterWords,
              [](GLContext* c, uint32_t* w) { return writeStencilMaskWords(c, putSyncPair(w)); });
}

template <SetterPath P>
void logicOp(GLContext* gc, GLenum op)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // The sixteen logic operations are consecutive from GL_CLEAR to GL_SET, so the two ends bound
    // them all.
    if (op < GL_CLEAR || op > GL_SET) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->raster.logicOpMode = op;
    settle<P>(gc, kGroupColorBuffer, kRegisterWords, writeLogicOpWords);
}

// The select registers, then the write mask of the visual's kind through
// the new buffer's plane mask, behind one synchronisation pair.
uint32_t* writeDrawBuffer(GLContext* gc, uint32_t* w)
{
    // The inner call runs first, so the select words precede the synchronisation pair and the mask
    // follows it.
    w = putSyncPair(writeDrawBufferWords(gc, w));
    return rgbaVisual(gc) ? writeColorMaskWords(gc, w) : writeIndexMaskWords(gc, w);
}

template <SetterPath P>
void drawBuffer(GLContext* gc, GLenum mode)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // The code is the table column: GL_BACK minus GL_FRONT_LEFT is 5. A mode below GL_FRONT_LEFT
    // wraps to a huge unsigned value, so the single upper comparison catches both ends. GL_NONE
    // lies outside the run and is mapped by hand, which is why the test exempts it.
    const uint32_t code = mode == GL_NONE ? kDrawBufferNone : mode - GL_FRONT_LEFT;
    if (mode != GL_NONE && code >= kDrawBufferNone) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    RasterDerivedState& d = gc->rasterDerived;
    // A mode that is a valid enum may still name a buffer the visual lacks. GL_BACK on a
    // single-buffered visual finds kRefused and gives GL_INVALID_OPERATION.
    if (uint32_t error = d.drawBufferTable[code].error) {
        recordError(gc, error);
        return;
    }
    // The copy has to come before the new code is stored: the test needs the buffer being left,
    // and the copy ends by restoring the select register still in force. It runs only on leaving
    // GL_FRONT_AND_BACK, so choosing that mode again copies nothing.
    if ((GlobalConfiguration.settings.settingsFlags & overlayFrontToBackCopy) && gc->visual.overlayMode != 0 &&
        d.drawBuffer == kDrawBufferFrontAndBack && code != kDrawBufferFrontAndBack)
        _CopyOverlayFrontToBack(gc);
    d.drawBuffer = code;
    settle<P>(gc, kGroupColorBuffer, kDrawBufferWords + kSyncPairWords + kRegisterWords, writeDrawBuffer);
}

// The overlay planes' front buffer copied into their back buffer by one
// blit, with the scissor test off around it and the current overlay draw
// select restored after it.  The current-colour register carries the
// copy's colour, so the current colour goes again before the next vertex.
void copyOverlayFrontToBack(GLContext* gc)
{
    const bool scissor = (gc->enable.rasterEnables & kRasterScissorTest) != 0;
    // The reservation is exact: five register pairs make 10 words, and the blit's four with the
    // restored select make 6 more, 16 in all. Turning the scissor test off and on again adds two
    // pairs, hence 20. Any word added below must be counted here.
    uint32_t* w = kxReserveWords(gc, scissor ? 20 : 16);
    if (scissor)
        w = putWords(w, stateHeader(statereg::ScissorEnable, 0x0001), 0u);
    w = putWords(w, stateHeader(statereg::EightBitDrawBufferSelect, 0x0060), 0x00100000u,
                 stateHeader(statereg::ReadBufferSelect, 0x0001), 0x00000006u, kCurrentColorHeader, 0u,
                 stateHeader(statereg::PixelFormat, 0x00A4), 0xC0000100u,
                 stateHeader(statereg::PixelPlacement, 0x00FF), 0x074787C7u);
    gc->current.colorTag |= colorChanged;
    PipeInfo* pipe = gc->bind.pipeInfo;
    // The drawable is validated before its width and height are read, as the blit is sized from
    // them.
    ValidateDrawableInfo(pipe);
    const uint32_t width = uint32_t(pipe->width), height = uint32_t(pipe->height);
    // The corner is 1 - height kept to 16 bits, in two's complement: a height of 480 gives -479,
    // or 0xFE21. Source and destination use the same corner because the copy stays in place and
    // only changes buffers. For 640 by 480 the size word is 0x028001E0.
    const uint32_t corner = (1u - height) & 0xFFFF;
    w = putWords(w, kBlitRectHeader, corner, corner, width << 16 | (height & 0xFFFF),
                 stateHeader(statereg::EightBitDrawBufferSelect, 0x0060), gc->rasterDerived.drawBufferRegister27);
    if (scissor)
        w = putWords(w, stateHeader(statereg::ScissorEnable, 0x0001), 1u);
    gc->cmd.writePointer = w;
}

// A hint target's field, or none.
uint16_t* hintField(RasterState& r, GLenum target)
{
    // Returning the field's address lets rout_Hint check the target and store the mode through one
    // lookup; null marks an unknown target.
    switch (target) {
    case GL_PERSPECTIVE_CORRECTION_HINT: return &r.perspectiveCorrectionHint;
    case GL_POINT_SMOOTH_HINT: return &r.pointSmoothHint;
    case GL_LINE_SMOOTH_HINT: return &r.lineSmoothHint;
    case GL_POLYGON_SMOOTH_HINT: return &r.polygonSmoothHint;
    case GL_FOG_HINT: return &r.fogHint;
    case GL_CLIP_VOLUME_CLIPPING_HINT_EXT: return &r.clipVolumeClippingHint;
    case kAuxiliaryHint: return &r.auxiliaryHint;
    case kPixelFilterHint: return &r.pixelFilterHint;
    default: return nullptr;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Codes the queries decode

GLenum blendFactorOfCode(uint32_t code)
{
    for (const BlendFactor& b : kBlendFactors)
        if (b.code == code)
            return b.factor;
    // An unknown code gives 0, which is also the value of GL_ZERO, so the result cannot tell the
    // two apart.
    return 0;
}

// The mask lets a caller pass the stencil word merely shifted: 0x7111 >> 8 is 0x71, whose low
// three bits are 1, or GL_KEEP. It also keeps the index inside the eight entries.
GLenum stencilOpOfCode(uint32_t code) { return kStencilOps[code & 7]; }

// ---------------------------------------------------------------------------
// Table functions

void out_AlphaFunc(GLContext* gc, GLenum func, GLclampf ref) { alphaFunc<SetterPath::Record>(gc, func, ref); }
void rout_AlphaFunc(GLContext* gc, GLenum func, GLclampf ref) { alphaFunc<SetterPath::Render>(gc, func, ref); }

// The RGB pair is passed again as the alpha pair, so both entry points share the same checks and
// packing.
void out_BlendFunc(GLContext* gc, GLenum s, GLenum d) { blendFuncSeparate<SetterPath::Record>(gc, s, d, s, d); }
void rout_BlendFunc(GLContext* gc, GLenum s, GLenum d) { blendFuncSeparate<SetterPath::Render>(gc, s, d, s, d); }
void out_BlendFuncSeparate(GLContext* gc, GLenum sRgb, GLenum dRgb, GLenum sAlpha, GLenum dAlpha)
{
    blendFuncSeparate<SetterPath::Record>(gc, sRgb, dRgb, sAlpha, dAlpha);
}
void rout_BlendFuncSeparate(GLContext* gc, GLenum sRgb, GLenum dRgb, GLenum sAlpha, GLenum dAlpha)
{
    blendFuncSeparate<SetterPath::Render>(gc, sRgb, dRgb, sAlpha, dAlpha);
}

void out_BlendEquation(GLContext* gc, GLenum mode) { blendEquation<SetterPath::Record>(gc, mode); }
void rout_BlendEquation_rgb(GLContext* gc, GLenum mode) { blendEquation<SetterPath::Render>(gc, mode); }

void out_BlendColor(GLContext* gc, GLclampf r, GLclampf g, GLclampf b, GLclampf a)
{
    blendColor<SetterPath::Record>(gc, r, g, b, a);
}
void rout_BlendColor(GLContext* gc, GLclampf r, GLclampf g, GLclampf b, GLclampf a)
{
    blendColor<SetterPath::Render>(gc, r, g, b, a);
}

void out_ColorMask(GLContext* gc, GLboolean r, GLboolean g, GLboolean b, GLboolean a)
{
    colorMask<SetterPath::Record>(gc, r, g, b, a);
}
void rout_ColorMask(GLContext* gc, GLboolean r, GLboolean g, GLboolean b, GLboolean a)
{
    colorMask<SetterPath::Render>(gc, r, g, b, a);
}
void out_IndexMask(GLContext* gc, GLuint mask) { indexMask<SetterPath::Record>(gc, mask); }
void rout_IndexMask(GLContext* gc, GLuint mask) { indexMask<SetterPath::Render>(gc, mask); }
void out_DepthMask(GLContext* gc, GLboolean flag) { depthMask<SetterPath::Record>(gc, flag); }
void rout_DepthMask(GLContext* gc, GLboolean flag) { depthMask<SetterPath::Render>(gc, flag); }
void out_DepthFunc(GLContext* gc, GLenum func) { depthFunc<SetterPath::Record>(gc, func); }
void rout_DepthFunc(GLContext* gc, GLenum func) { depthFunc<SetterPath::Render>(gc, func); }
void out_StencilFunc(GLContext* gc, GLenum func, GLint ref, GLuint mask) { stencilFunc<SetterPath::Record>(gc, func, ref, mask); }
void rout_StencilFunc(GLContext* gc, GLenum func, GLint ref, GLuint mask) { stencilFunc<SetterPath::Render>(gc, func, ref, mask); }
void out_StencilOp(GLContext* gc, GLenum f, GLenum zf, GLenum zp) { stencilOp<SetterPath::Record>(gc, f, zf, zp); }
void rout_StencilOp(GLContext* gc, GLenum f, GLenum zf, GLenum zp) { stencilOp<SetterPath::Render>(gc, f, zf, zp); }
void out_StencilMask(GLContext* gc, GLuint mask) { stencilMask<SetterPath::Record>(gc, mask); }
void rout_StencilMask(GLContext* gc, GLuint mask) { stencilMask<SetterPath::Render>(gc, mask); }
void out_LogicOp(GLContext* gc, GLenum op) { logicOp<SetterPath::Record>(gc, op); }
void rout_LogicOp(GLContext* gc, GLenum op) { logicOp<SetterPath::Render>(gc, op); }
void out_DrawBuffer(GLContext* gc, GLenum mode) { drawBuffer<SetterPath::Record>(gc, mode); }
void rout_DrawBuffer(GLContext* gc, GLenum mode) { drawBuffer<SetterPath::Render>(gc, mode); }

// The clear values: one function in every table.
void out_ClearColor(GLContext* gc, GLclampf r, GLclampf g, GLclampf b, GLclampf a)
{
    if (refusedInsideBeginEnd(gc))
        return;
    float* c = gc->raster.colorClearValue;
    c[0] = clampUnitByBits(r);
    c[1] = clampUnitByBits(g);
    c[2] = clampUnitByBits(b);
    c[3] = clampUnitByBits(a);
    // Nothing is sent for a clear value; marking the group as changed is all that is left to do
    // after storing it.
    gc->attrib.attributeDirty |= kGroupColorBuffer;
}

void out_ClearIndex(GLContext* gc, GLfloat c)
{
    if (refusedInsideBeginEnd(gc))
        return;
    gc->raster.indexClearValue = c;
    gc->attrib.attributeDirty |= kGroupColorBuffer;
}

void out_ClearDepth(GLContext* gc, GLclampd depth)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // The value is narrowed to float before the clamp, so a depth finer than float precision is
    // rounded first.
    gc->raster.depthClearValue = clampUnitByBits(float(depth));
    gc->attrib.attributeDirty |= kGroupDepthBuffer;
}

void out_ClearStencil(GLContext* gc, GLint s)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // Unlike the reference in stencilFunc, the clear value is masked and not clamped: with a
    // maximum of 255, -1 becomes 255 and 256 becomes 0.
    gc->raster.stencilClearValue = int32_t(uint32_t(s) & gc->visual.stencilMaxValue);
    gc->attrib.attributeDirty |= kGroupStencilBuffer;
}

void out_ClearAccum(GLContext* gc, GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    if (refusedInsideBeginEnd(gc))
        return;
    float* c = gc->raster.accumClearValue;
    c[0] = clampSigned(r);
    c[1] = clampSigned(g);
    c[2] = clampSigned(b);
    c[3] = clampSigned(a);
}

void rout_Hint(GLContext* gc, GLenum target, GLenum mode)
{
    if (refusedInsideBeginEnd(gc))
        return;
    uint16_t* field = hintField(gc->raster, target);
    // The three hint modes are consecutive from GL_DONT_CARE to GL_NICEST, so the range test also
    // guarantees an index of 0 to 2 for the tables used below.
    if (!field || mode < GL_DONT_CARE || mode > GL_NICEST) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    if (target != GL_LINE_SMOOTH_HINT) {
        *field = uint16_t(mode);
        return;
    }
    // Repeating the current mode stops here, before any words are reserved.
    if (*field == mode)
        return;
    *field = uint16_t(mode);
    // While line smoothing is off the stored hint is enough, and the line registers are left
    // alone.
    if (!(gc->enable.rasterEnables & kRasterLineSmooth))
        return;
    // The feedback and select tables hold this function too: there the
    // group is sent when the context returns to rendering.
    if (gc->header.renderMode == GL_FEEDBACK || gc->header.renderMode == GL_SELECT) {
        gc->attrib.attributeDirty |= kGroupHint;
        return;
    }
    // The mode's offset picks one entry from each configuration table, so both need three entries
    // in the order don't care, fastest, nicest.
    const uint32_t h = mode - GL_DONT_CARE;
    gc->cmd.writePointer =
        putWords(kxReserveWords(gc, 2 * kRegisterWords), stateHeader(statereg::Line, 0x10),
                 GlobalConfiguration.aaLineWidth[h], stateHeader(statereg::LineWidth, 0x40),
                 GlobalConfiguration.aaLineControl[h]);
}

void out_FilterQualityQUVA(GLContext* gc, GLuint quality)
{
    // The three quality levels fold into two hint values: good and best both store GL_NICEST. An
    // unknown quality leaves the hint as it was.
    switch (quality) {
    case kFilterQualityFast: gc->raster.pixelFilterHint = GL_FASTEST; break;
    case kFilterQualityGood:
    case kFilterQualityBest: gc->raster.pixelFilterHint = GL_NICEST; break;
    default: _glSetError(gc, GL_INVALID_ENUM); break;
    }
}

namespace {

// The Begin/End rule, then the mask: a bit beyond the four buffers'.
bool clearAccepted(GLContext* gc, GLbitfield mask)
{
    if (refusedInsideBeginEnd(gc))
        return false;
    constexpr GLbitfield kBuffers = GL_COLOR_BUFFER_BIT | GL_ACCUM_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    // One unknown bit refuses the whole clear, even when valid buffers are named beside it.
    if (mask & ~kBuffers) {
        recordError(gc, GL_INVALID_VALUE);
        return false;
    }
    return true;
}

}  // namespace

void rout_Clear(GLContext* gc, GLbitfield mask)
{
    // Bits for buffers the visual does not have are dropped without an error, since naming them is
    // legal; the mask passed on may therefore be 0.
    if (clearAccepted(gc, mask))
        RenClear(gc, mask & gc->visual.presentBuffers);
}

// Feedback and selection draw no pixels: a clear there only answers the
// argument checks.
void out_Clear(GLContext* gc, GLbitfield mask)
{
    clearAccepted(gc, mask);
}

void out_Accum(GLContext* gc, GLenum op, GLfloat value)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // The missing buffer is tested before the operation, so without an accumulation buffer even an
    // invalid op reports GL_INVALID_OPERATION.
    if (!gc->visual.hasAccumBuffer) {
        recordError(gc, GL_INVALID_OPERATION);
        return;
    }
    if (op < GL_ACCUM || op > GL_ADD) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    RenAccumulate(gc, op, value);
}

// ---------------------------------------------------------------------------
// Initial state

const DrawBufferEntry* drawBufferTableFor(bool stereo, bool doubleBuffer)
{
    // Stereo selects the upper pair of rows and double buffering the second row of a pair: a mono
    // double-buffered visual uses row 1.
    return kDrawBufferTables[(stereo ? 2 : 0) + (doubleBuffer ? 1 : 0)];
}

void _glInitRasterState(GLContext* gc)
{
    RasterState& r = gc->raster;
    const VisualState& v = gc->visual;
    for (uint16_t* hint : {&r.pointSmoothHint, &r.lineSmoothHint, &r.polygonSmoothHint, &r.fogHint,
                           &r.perspectiveCorrectionHint, &r.auxiliaryHint, &r.clipVolumeClippingHint,
                           &r.pixelFilterHint})
        *hint = GL_DONT_CARE;
    r.depthWriteMask = 1;
    r.depthFunc = GL_LESS;
    r.depthClearValue = 1.0f;
    r.alphaTestRef = 0;
    r.alphaTestFunc = GL_ALWAYS;
    // In the packing of blendFuncSeparate this is source GL_ONE and destination GL_ZERO for both
    // colour and alpha.
    r.blendFunc = 0x00010010;
    r.blendEquation = GL_FUNC_ADD;
    r.logicOpMode = GL_COPY;
    r.colorWriteMask = 0xFFFFFFFF;
    r.indexWriteMask = 0xFFFFFFFF;
    r.stencilWriteMask = v.stencilMaxValue;
    // In the layout of stencilFunc and stencilOp this is GL_ALWAYS, reference 0, every stencil
    // plane in the compare mask, and GL_KEEP for all three operations.
    r.stencilState = (v.stencilMaxValue << 16) | 0x7111;
    r.pointSize = 1.0f;
    r.pointSizeDerived = 0x10;
    r.lineWidth = 1.0f;
    r.lineWidthDerived = 1;
    r.lineWidthParamHigh = 16;
    r.lineWidthParamLow = 16;
    r.lineStippleRepeat = 1;
    r.lineStippleWord = 0xFFFF0000;
    std::fill(std::begin(r.polygonStipple), std::end(r.polygonStipple), 0xFFFFFFFFu);
    r.frontFace = GL_CCW;
    r.cullFaceMode = GL_BACK;
    r.cullFaceBits = 0x3;
    r.polygonMode[0] = r.polygonMode[1] = GL_FILL;

    RasterDerivedState& d = gc->rasterDerived;
    // The shared table is constant, so each context takes its own copy, which the overlay case can
    // then change without touching other contexts.
    const DrawBufferEntry* shared = drawBufferTableFor(v.stereo, v.doubleBuffer);
    std::copy(shared, shared + kDrawBufferCodes, d.drawBufferEntries);
    // An overlay that copies its front buffer to the back when it leaves
    // GL_FRONT_AND_BACK draws that code into the front overlay only.
    if ((GlobalConfiguration.settings.settingsFlags & overlayFrontToBackCopy) && v.overlayMode != 0)
        d.drawBufferEntries[kDrawBufferFrontAndBack].register27 = 0x01000000;
    d.drawBufferTable = d.drawBufferEntries;
    // Both defaults are table columns, 5 for GL_BACK and 4 for GL_FRONT. GL_BACK is accepted in
    // both double-buffered rows and GL_FRONT in every row, so the entry read below is never a
    // refused one.
    d.drawBuffer = v.doubleBuffer ? GL_BACK - GL_FRONT_LEFT : GL_FRONT - GL_FRONT_LEFT;
    d.fragmentWriteSelect = uint8_t((v.hasStencilBuffer ? 0x10 : 0) | (v.hasDepthBuffer ? 0x08 : 0));
    d.drawBufferSelect26 = v.overlayMode ? 0x00 : 0x78;
    d.drawBufferSelect27 = v.overlayMode ? 0x60 : 0x00;
    // The entry is read after the overlay change so that the derived registers start from the
    // context's own table. They are only stored here; this function puts no command words.
    const DrawBufferEntry& e = d.drawBufferTable[d.drawBuffer];
    d.drawBufferRegister26 = e.register26;
    d.drawBufferRegister27 = e.register27;
    d.drawBufferWriteEnable = e.writeEnable;
}

// The copy itself is local to this source, and this wrapper gives it the external name through
// which drawBuffer calls it.
void _CopyOverlayFrontToBack(GLContext* gc) { copyOverlayFrontToBack(gc); }
