/*
 * Turns the attribute state kept in a GL context into command words for the adapter. A writer
 * takes the position w, appends headers and values there and returns the position after them, so
 * calls can be chained or nested. kValidationSteps fixes the order of the groups and the room
 * reserved for them; _glValidateAttributeState walks it for a dirty mask, and rout_PopAttrib walks
 * the same table. Group steps raise flags that bring in the clip, raster and lights blocks at the
 * table's end, whose words mix enables with values of several groups. Some writers also store
 * derived state in the context for later writers to read.
 */
#include "proc_functions.h"
#include "state/attribute_groups.h"

#include "core/configuration.h"
#include "core/error.h"
#include "state/specialist.h"
#include "state/state_common.h"

#include <bit>
#include <cmath>

// Blend-equation words of register 0x037 by equation & 0xF (RGB code in
// bits 8-11, alpha code in bits 20-23).
const uint32_t __glBlendEquOpTable[16] = {
    0, 0, 0, 0, 0, 0, 0x00000000 /* FUNC_ADD */, 0x00400400 /* MIN */, 0x00300300 /* MAX */, 0,
    0x00100100 /* FUNC_SUBTRACT */, 0x00200200 /* FUNC_REVERSE_SUBTRACT */, 0, 0, 0, 0,
};

// Logic-op words of register 0x037 by op - GL_CLEAR: the opcode bit-reversed
// in both nibbles of bits 24-31.
constexpr uint32_t logicOpWord(uint32_t op)
{
    // Bit 0 moves to bit 3, bit 1 to bit 2, bit 2 to bit 1 and bit 3 to bit 0. Op 13 is binary
    // 1101 and becomes 1011, or 0xB, so its word is 0xBB000000.
    uint32_t r = ((op & 1) << 3) | ((op & 2) << 1) | ((op & 4) >> 1) | ((op & 8) >> 3);
    return (r << 28) | (r << 24);
}
const uint32_t __glLogicOpTable[16] = {
    logicOpWord(0), logicOpWord(1), logicOpWord(2),  logicOpWord(3),  logicOpWord(4),  logicOpWord(5),
    logicOpWord(6), logicOpWord(7), logicOpWord(8),  logicOpWord(9),  logicOpWord(10), logicOpWord(11),
    logicOpWord(12), logicOpWord(13), logicOpWord(14), logicOpWord(15),
};
static_assert(logicOpWord(1) == 0x88000000 && logicOpWord(3) == 0xCC000000 && logicOpWord(8) == 0x11000000 &&
              logicOpWord(13) == 0xBB000000);

namespace {

constexpr uint32_t kNoBlendEquationWord = GL_LOGIC_OP;  // this equation sends no blend-equation word

// ---------------------------------------------------------------------------
// Groups

uint32_t* writeCompareAlphaBlend(GLContext* gc, uint32_t* w)
{
    const RasterState& r = gc->raster;
    w = writeAlphaTestWords(gc, w);
    w = writeBlendFuncWords(gc, w);
    w = writeColorMaskWords(gc, w);
    w = writeBlendColorWords(gc, w);
    // With GL_LOGIC_OP as the blend equation, fragmentEnables turns on the logic op instead of
    // blending, so the register's equation fields are left as they are.
    if (r.blendEquation != kNoBlendEquationWord)
        w = writeBlendEquationWords(gc, w);
    return w;
}

// Sends the light model, colour material, materials and the parameters of the lights whether or
// not they are enabled; the enables themselves go out in writeLightChanges.
uint32_t* writeLightingRgba(GLContext* gc, uint32_t* w)
{
    LightState& l = gc->light;
    TransformState& t = gc->transform;
    const bool lighting = gc->enable.lightEnables & kLightLighting;
    w = putWords(w, blockHeader(bank::LightModelAmbient, 0x7));
    w = putFloats(w, l.lightModelAmbient, 3);
    w = putWords(w, registerHeader(reg::LocalViewer), uint32_t(l.lightModelLocalViewer != 0),
                 registerHeader(reg::TwoSided), uint32_t(l.lightModelTwoSide != 0));
    // This choice must come before the colour-material and material words: writeTwoSidedCase can
    // set negateMatrices, and both of those read it.
    if (lighting) {
        if (l.lightModelTwoSide)
            w = writeTwoSidedCase(gc, w);
        else
            w = putWords(w, stateHeader(statereg::Polygon, 0x04), 0u);
    }
    w = putWords(w, registerHeader(reg::ColorMaterialFace + colorMaterialFaceCode(l.colorMaterialFace, t.negateMatrices)),
                 colorMaterialParameterCode(l.colorMaterialParameter),
                 controlHeader(ctl::ShadingControl, 0x06),
                 (l.lightModelColorControl ? 0x100u : 0u) | (l.shadeModel == GL_FLAT ? 0x10u : 0u));
    // With negated matrices the back material goes to register set 1, matching
    // colorMaterialFaceCode, which then gives GL_BACK the code 1. Otherwise sets 1 and 2 take
    // materials 0 and 1. The 19 words reserved are exactly what writeMaterial writes.
    if (t.negateMatrices) {
        w = reserveAt(gc, w, 19);
        w = writeMaterial(w, l.materials[1], 1);
    } else {
        w = reserveAt(gc, w, 19);
        w = writeMaterial(w, l.materials[0], 1);
        w = reserveAt(gc, w, 19);
        w = writeMaterial(w, l.materials[1], 2);
    }
    for (int i = 0; i < kMaxLights; ++i) {
        const LightSource& s = l.lights[i];
        w = writeLightColors(gc, w, i);
        // A light flagged nullPosition gets a fixed direction along +z in place of its eye
        // position. writeLightColors zeroes its diffuse and specular colours, so the direction
        // adds no light and the ambient part remains.
        if (s.nullPosition) {
            static constexpr float kNeutralPosition[4] = {0, 0, 1.0f, 0};
            w = putWords(w, blockHeader(bank::LightPosition + i, 0xF));
            w = putFloats(w, kNeutralPosition, 4);
        } else {
            w = putWords(w, blockHeader(bank::LightPosition + i, 0xF));
            w = putFloats(w, s.eyePosition, 4);
        }
        w = putWords(w, registerHeader(reg::SpotCosCutoff + i), floatWord(s.spotCosCutoff),
                     blockHeader(bank::LightSpotDirection + i, 0x7));
        w = putFloats(w, s.spotDirectionUnit, 3);
        w = putWords(w, registerHeader(reg::SpotExponent + i), floatWord(s.spotExponent),
                     registerHeader(reg::ConstantAttenuation + i), floatWord(s.constantAttenuation),
                     registerHeader(reg::LinearAttenuation + i), floatWord(s.linearAttenuation),
                     registerHeader(reg::QuadraticAttenuation + i), floatWord(s.quadraticAttenuation));
    }
    return w;
}

}  // namespace

// A mask bit n in a state header goes with bits 4n to 4n+3 of the value: 0x04 covers bits 8-11 and
// 0xC0 bits 24-31. GL_LEQUAL minus GL_NEVER is 3 and gives 0x300; a reference of 0.5 gives 127.5 +
// 0.5 = 128, or 0x80000000. The reference must lie in 0 to 1 to fit its eight bits.
uint32_t* writeAlphaTestWords(GLContext* gc, uint32_t* w)
{
    const RasterState& r = gc->raster;
    return putWords(w, stateHeader(statereg::CompareFunctions, 0x04), uint32_t(r.alphaTestFunc - GL_NEVER) << 8,
                    stateHeader(statereg::AlphaReference, 0xC0), uint32_t(double(r.alphaTestRef) * 255.0 + 0.5) << 24);
}

// Blend functions, blend equation and logic op share one register. Their masks 0x1B, 0x24 and 0xC0
// do not overlap, so each of the three writers can run without disturbing the fields of the other
// two.
uint32_t* writeBlendFuncWords(GLContext* gc, uint32_t* w)
{
    return putWords(w, stateHeader(statereg::BlendAndLogicOp, 0x1B), gc->raster.blendFunc);
}

// The low four bits of the GL enum pick the entry: GL_MIN is 0x8007, so entry 7 gives 0x00400400.
uint32_t* writeBlendEquationWords(GLContext* gc, uint32_t* w)
{
    return putWords(w, stateHeader(statereg::BlendAndLogicOp, 0x24), __glBlendEquOpTable[gc->raster.blendEquation & 0xF]);
}

uint32_t* writeBlendColorWords(GLContext* gc, uint32_t* w)
{
    return putWords(w, stateHeader(statereg::BlendColor, 0xFF), gc->raster.blendColorPacked);
}

// The application's mask is cut down to what the selected draw buffer can write, so
// drawBufferWriteEnable must be up to date; writeDrawBufferWords sets it.
uint32_t* writeColorMaskWords(GLContext* gc, uint32_t* w)
{
    return putWords(w, stateHeader(statereg::ColorWriteMask, 0xFF),
                    gc->raster.colorWriteMask & gc->rasterDerived.drawBufferWriteEnable);
}

// The 8-bit index mask is repeated in the two low bytes, with the third byte all ones, before the
// draw buffer's enable is applied: 0x0F becomes 0xFF0F0F. An overlay visual has its mask in the
// top byte of its own register instead.
uint32_t* writeIndexMaskWords(GLContext* gc, uint32_t* w)
{
    const uint32_t m = gc->raster.indexWriteMask & 0xFF;
    const uint32_t enable = gc->rasterDerived.drawBufferWriteEnable;
    if (gc->visual.overlayMode != 0)
        return putWords(w, stateHeader(statereg::OverlayIndexWriteMask, 0xC0), (m << 24) & enable);
    return putWords(w, stateHeader(statereg::ColorWriteMask, 0x3F), (m | m << 8 | 0xFF0000) & enable);
}

uint32_t* writeLogicOpWords(GLContext* gc, uint32_t* w)
{
    return putWords(w, stateHeader(statereg::BlendAndLogicOp, 0xC0),
                    __glLogicOpTable[(gc->raster.logicOpMode - GL_CLEAR) & 0xF]);
}

// Copies the table entry of the current draw buffer into the context before sending it. drawBuffer
// is used directly as an index, so it must name an existing entry. The select words decide which
// fields of the two registers are replaced.
uint32_t* writeDrawBufferWords(GLContext* gc, uint32_t* w)
{
    RasterDerivedState& d = gc->rasterDerived;
    const DrawBufferEntry& e = d.drawBufferTable[d.drawBuffer];
    d.drawBufferRegister26 = e.register26;
    d.drawBufferRegister27 = e.register27;
    d.drawBufferWriteEnable = e.writeEnable;
    return putWords(w, stateHeader(statereg::DrawBufferSelect, d.drawBufferSelect26 & 0x78), d.drawBufferRegister26,
                    stateHeader(statereg::EightBitDrawBufferSelect, d.drawBufferSelect27 & 0x60),
                    d.drawBufferRegister27);
}

uint32_t* writeStencilWords(GLContext* gc, uint32_t* w)
{
    return putWords(w, stateHeader(statereg::Stencil, 0xFF), gc->raster.stencilState);
}

// The shift leaves just the low eight bits of the GL mask, in the top byte that header mask 0xC0
// covers.
uint32_t* writeStencilMaskWords(GLContext* gc, uint32_t* w)
{
    return putWords(w, stateHeader(statereg::StencilWriteMask, 0xC0), gc->raster.stencilWriteMask << 24);
}

// A smooth line is programmed one unit wider than the derived width. writeRasterBlock sends the
// same field with the same addition, so the two must be changed together.
uint32_t* writeLineWidthWords(GLContext* gc, uint32_t* w)
{
    const RasterState& r = gc->raster;
    const bool smooth = gc->enable.rasterEnables & kRasterLineSmooth;
    return putWords(w, stateHeader(statereg::LineWidth, 0x0F), uint32_t(r.lineWidthParamHigh << 8 | r.lineWidthParamLow),
                    stateHeader(statereg::Line, 0x0F), uint32_t(r.lineWidthDerived + (smooth ? 1 : 0)));
}

// The registers take the repeat count less one: a factor of 1 is sent as 0 and 256 as 255, which
// still fits the eight bits. A stored count of 0 would wrap, so it must be at least 1, as
// glLineStipple's clamping gives.
uint32_t* writeLineStippleWords(GLContext* gc, uint32_t* w)
{
    const RasterState& r = gc->raster;
    return putWords(w, stateHeader(statereg::LineStipple, 0xFF), r.lineStippleWord,
                    stateHeader(statereg::LineStippleRepeat, 0x03), uint32_t(r.lineStippleRepeat - 1),
                    stateHeader(statereg::LineStippleRepeat2, 0x03), uint32_t(r.lineStippleRepeat - 1));
}

// Negated matrices reverse the winding, so the bit is the exclusive or of the two conditions:
// GL_CW alone gives 0x10, GL_CW with negated matrices gives 0.
uint32_t* writeFrontFaceWords(GLContext* gc, uint32_t* w)
{
    const bool clockwise = gc->raster.frontFace == GL_CW;
    return putWords(w, stateHeader(statereg::Polygon, 0x02), clockwise != (gc->transform.negateMatrices != 0) ? 0x10u : 0u);
}

uint32_t* writePolygonOffsetWords(GLContext* gc, uint32_t* w)
{
    const RasterState& r = gc->raster;
    return putWords(w, stateHeader(statereg::PolygonOffsetFactor, 0xFF), uint32_t(r.polygonOffsetFactorWord),
                    stateHeader(statereg::PolygonOffsetUnits, 0xFF), uint32_t(r.polygonOffsetUnitsWord));
}

// Front and back are separate bits, exchanged when the matrices are negated. Both faces together
// are 3, which the exchange leaves unchanged.
uint32_t colorMaterialFaceCode(GLenum face, bool swapped)
{
    switch (face) {
    case GL_FRONT: return swapped ? 2 : 1;
    case GL_BACK: return swapped ? 1 : 2;
    default: return 3;
    }
}

// The codes are bits that add up: ambient 1 and diffuse 2 make the 3 of the combined parameter.
uint32_t colorMaterialParameterCode(GLenum parameter)
{
    switch (parameter) {
    case GL_AMBIENT: return 1;
    case GL_DIFFUSE: return 2;
    case GL_SPECULAR: return 4;
    case GL_EMISSION: return 8;
    default: return 3;  // GL_AMBIENT_AND_DIFFUSE
    }
}

// The registers argument is the offset of the material set within each bank, 1 or 2 in the calls
// here. Diffuse alone has four components, since its alpha is the one GL uses for the lit colour.
// The total is 19 words, which callers reserve.
uint32_t* writeMaterial(uint32_t* w, const MaterialState& m, uint32_t registers)
{
    w = putWords(w, blockHeader(bank::MaterialAmbient + registers, 0x7));
    w = putFloats(w, m.ambient, 3);
    w = putWords(w, blockHeader(bank::MaterialDiffuse + registers, 0xF));
    w = putFloats(w, m.diffuse, 4);
    w = putWords(w, blockHeader(bank::MaterialSpecular + registers, 0x7));
    w = putFloats(w, m.specular, 3);
    w = putWords(w, registerHeader(reg::Shininess + registers), floatWord(m.shininess),
                 blockHeader(bank::MaterialEmission + registers, 0x7));
    return putFloats(w, m.emission, 3);
}

uint32_t* writeLightColors(GLContext* gc, uint32_t* w, int light)
{
    static constexpr float kDark[3] = {0, 0, 0};
    const LightSource& s = gc->light.lights[light];
    w = putWords(w, blockHeader(bank::LightAmbient + light, 0x7));
    w = putFloats(w, s.ambient, 3);
    w = putWords(w, blockHeader(bank::LightDiffuse + light, 0x7));
    w = putFloats(w, s.nullPosition ? kDark : s.diffuse, 3);
    w = putWords(w, blockHeader(bank::LightSpecular + light, 0x7));
    return putFloats(w, s.nullPosition ? kDark : s.specular, 3);
}

uint32_t* writeLightEnable(uint32_t* w, int light, bool on)
{
    return putWords(w, registerHeader(reg::LightEnable + light), uint32_t(on));
}

// Decides how two-sided lighting is drawn under the current culling. With back faces culled the
// two-sided bit is cleared. With just front faces culled and no sphere mapping, the matrices are
// negated so that back faces are drawn as front faces, and no polygon word is sent. Other cases
// set the bit. The test of negateMatrices keeps EnableSWWConstAlpha from running again once the
// negation is in place.
uint32_t* writeTwoSidedCase(GLContext* gc, uint32_t* w)
{
    const uint32_t cull = gc->raster.cullFaceBits;
    if (gc->enable.rasterEnables & kRasterCullFace) {
        if (cull & 3)
            return putWords(w, stateHeader(statereg::Polygon, 0x04), 0u);
        if (cull == 0xC && gc->texture.sphereMapCoords == 0) {
            if (!gc->transform.negateMatrices) {
                w = EnableSWWConstAlpha(gc, w);
                gc->transform.negateMatrices = 1;
            }
            return w;
        }
    }
    return putWords(w, stateHeader(statereg::Polygon, 0x04), 0x100u);
}

uint32_t* writeColorBufferGroup(GLContext* gc, uint32_t* w)
{
    // The draw buffer must come first: it refreshes drawBufferWriteEnable, which both the colour
    // mask and the index mask are combined with. In an RGBA visual the group takes 4 words for the
    // draw buffer, 4 for the sync pair, 4 for the alpha test and 2 for each of five more
    // registers, the 22 of its step.
    w = putSyncPair(writeDrawBufferWords(gc, w));
    w = rgbaVisual(gc) ? writeCompareAlphaBlend(gc, w) : writeIndexMaskWords(gc, w);
    return writeLogicOpWords(gc, w);
}

uint32_t* writeCurrentIndexWords(GLContext* gc, uint32_t* w)
{
    // Adding 10485760, which is 2^23 + 2^21, puts the sum where neighbouring floats are 1 apart,
    // so the low mantissa bits hold the rounded integer. A scaled index of 5 gives the bits
    // 0x4B200005, and the mask leaves 5. This holds for scaled values from 0 to 65535.
    const float scaled = gc->current.index * gc->strings.indexScale + 10485760.0f;
    return putWords(w, kColorWordHeader, floatWord(scaled) & 0xFFFF);
}

// Once lighting goes off in a colour-index visual, the current index supplies the colour again and
// has to be resent. An RGBA visual needs no words.
uint32_t* writeLightingOffIndexWords(GLContext* gc, uint32_t* w)
{
    return rgbaVisual(gc) ? w : writeCurrentIndexWords(gc, w);
}

uint32_t* writeCurrentGroup(GLContext* gc, uint32_t* w)
{
    CurrentState& c = gc->current;
    if (rgbaVisual(gc)) {
        // The colour goes out in the form it was last given in. The packed form keeps its whole
        // word in the bits of color[0], so it must be passed on as bits and not converted. An
        // unknown kind sends no colour.
        switch (c.colorTag & colorKind) {
        case kColorKindRgb:
            *w++ = kColor3Header;
            w = putFloats(w, c.color, 3);
            break;
        case kColorKindRgba:
            *w++ = kColor4Header;
            w = putFloats(w, c.color, 4);
            break;
        case kColorKindPacked:
            w = putWords(w, kColorWordHeader, floatWord(c.color[0]));
            break;
        default:
            break;
        }
    } else {
        w = writeCurrentIndexWords(gc, w);
    }
    c.colorTag |= colorChanged;
    // The flag is reduced to its low byte and sent as exactly 0 or 1.
    w = putWords(w, kEdgeFlagHeader, uint32_t((c.edgeFlag & 0xFF) != 0), kNormalHeader);
    w = putFloats(w, c.normal, 3);
    for (int unit = 0; unit < 2; ++unit) {
        *w++ = __glTexOpcodes[unit] | 0xF;
        w = putFloats(w, c.texCoord[unit], 4);
    }
    return w;
}

// Sends just the comparison: GL_LESS is 1 above GL_NEVER and gives 0x10000. The depth test's
// enable and the depth write mask go out in the raster block, which this step's flag brings in.
uint32_t* writeDepthBufferGroup(GLContext* gc, uint32_t* w)
{
    w = putSyncPair(w);
    return putWords(w, stateHeader(statereg::CompareFunctions, 0x10), uint32_t(gc->raster.depthFunc - GL_NEVER) << 16);
}

// The parameters of every fog mode are sent whichever mode is set, so a later mode change finds
// them loaded. Whether fog applies at all is decided in fragmentEnables.
uint32_t* writeFogGroup(GLContext* gc, uint32_t* w)
{
    const FogState& f = gc->fog;
    return putWords(w, stateHeader(statereg::FogColor, 0xFF), f.fogColorPacked, registerHeader(reg::FogMode),
                    uint32_t(f.fogModeCode), registerHeader(reg::FogDensity, 0xFF), floatWord(f.fogDensity),
                    registerHeader(reg::FogStart, 0xFF), floatWord(f.fogStart), registerHeader(reg::FogEnd, 0xFF),
                    floatWord(f.fogEnd), registerHeader(reg::FogSource),
                    uint32_t(f.fogCoordinateSource == GL_FRAGMENT_DEPTH_EXT));
}

uint32_t* writeHintGroup(GLContext* gc, uint32_t* w)
{
    // GL_DONT_CARE, GL_FASTEST and GL_NICEST are consecutive and give 0, 1 and 2; the remainder
    // keeps the index within the three configured entries.
    uint32_t h = uint32_t(gc->raster.lineSmoothHint - GL_DONT_CARE) % 3;
    w = putWords(w, stateHeader(statereg::LineWidth, 0x40), GlobalConfiguration.aaLineControl[h]);
    if (gc->enable.rasterEnables & kRasterLineSmooth)
        w = putWords(w, stateHeader(statereg::Line, 0x10), GlobalConfiguration.aaLineWidth[h]);
    return w;
}

// A colour-index visual is lit on the processor, so the adapter needs at most the two-sided bit
// and none of the lights or materials.
uint32_t* writeLightingGroup(GLContext* gc, uint32_t* w)
{
    if (rgbaVisual(gc))
        return writeLightingRgba(gc, w);
    if (gc->enable.lightEnables & kLightLighting)
        w = putWords(w, stateHeader(statereg::Polygon, 0x04), gc->light.lightModelTwoSide ? 0x100u : 0u);
    return w;
}

uint32_t* writeLineGroup(GLContext* gc, uint32_t* w)
{
    return writeLineStippleWords(gc, writeLineWidthWords(gc, w));
}

// A smooth point is sent with the fixed value 0x10 in place of its derived size; its enable bit is
// sent by writeRasterBlock.
uint32_t* writePointGroup(GLContext* gc, uint32_t* w)
{
    const bool smooth = gc->enable.rasterEnables & kRasterPointSmooth;
    return putWords(w, stateHeader(statereg::Point, 0x07), smooth ? 0x10u : gc->raster.pointSizeDerived);
}

uint32_t* writePolygonGroup(GLContext* gc, uint32_t* w)
{
    return writePolygonOffsetWords(gc, writeFrontFaceWords(gc, w));
}

uint32_t* writePolygonStippleGroup(GLContext* gc, uint32_t* w)
{
    // The 32 rows go out as two packets of 16, each header's 0xFFFF naming the 16 words behind it;
    // with both headers that is 34 words.
    const uint32_t* rows = gc->raster.polygonStipple;
    *w++ = header(kBlockPacket, blk::StippleLow, 0xFFFF);
    for (int i = 0; i < 16; ++i)
        *w++ = rows[i];
    *w++ = header(kBlockPacket, blk::StippleHigh, 0xFFFF);
    for (int i = 16; i < 32; ++i)
        *w++ = rows[i];
    return w;
}

uint32_t* writeScissorGroup(GLContext* gc, uint32_t* w)
{
    return putWords(w, header(kBlockPacket, blk::Scissor, 0x3), gc->transform.scissorDerived[0],
                    gc->transform.scissorDerived[1]);
}

uint32_t* writeStencilBufferGroup(GLContext* gc, uint32_t* w)
{
    // The innermost call runs first, so the order in the stream is sync pair, write mask, stencil
    // state.
    return writeStencilWords(gc, writeStencilMaskWords(gc, putSyncPair(w)));
}

uint32_t* writeTextureGroup(GLContext* gc, uint32_t* w)
{
    // The eight records are two units of four coordinates: n = 6 is unit 1, coordinate 2, and its
    // enable is bit 6 of texGenEnables. A record takes 14 words, which makes the step's 112.
    for (int n = 0; n < 8; ++n) {
        const TexGenRecord& g = gc->texture.textureUnits[n >> 2].texGen[n & 3];
        w = putWords(w, texgenEnableCommands[n], (gc->enable.texGenEnables >> n) & 1, texgenModeCommands[n], g.mode,
                     texgenObjectPlaneCommands[n]);
        w = putFloats(w, g.objectPlane, 4);
        *w++ = texgenEyePlaneCommands[n];
        w = putFloats(w, g.eyePlane, 4);
    }
    return w;
}

uint32_t* writeClipPlaneSlot(uint32_t* w, int slot, const float plane[4])
{
    *w++ = __glClipPlaneOpcodes[slot] | 0xF;
    return putFloats(w, plane, 4);
}

// Puts a user plane in its own slot, which pushes out the frustum plane held there. That frustum
// plane moves to the slot selectPlane names, provided the slot exists, is a different one and is
// not taken by an enabled user plane. While plane 5 is off, slot 5 also receives the user plane.
// At most three slots are written, 15 words.
uint32_t* writeUserPlanePlacement(GLContext* gc, uint32_t* w, int plane)
{
    TransformState& t = gc->transform;
    const uint32_t enabled = gc->enable.clipEnables;
    int best[2];
    selectPlane(t.frustumPlanes, t.clipPlanes[plane], best);
    w = writeClipPlaneSlot(w, plane, t.clipPlanes[plane]);
    if (best[0] >= 0 && best[0] < kClipPlanes && best[0] != plane && !(enabled & (1u << best[0])))
        w = writeClipPlaneSlot(w, best[0], t.frustumPlanes[plane]);
    if (!(enabled & (1u << 5)))
        w = writeClipPlaneSlot(w, 5, t.clipPlanes[plane]);
    return w;
}

uint32_t* writeFrustumSlots(GLContext* gc, uint32_t* w)
{
    const uint32_t enabled = gc->enable.clipEnables;
    // Free slots are filled with their frustum planes before the user planes are placed. The other
    // order would overwrite the planes that writeUserPlanePlacement has put into free slots.
    for (int i = 0; i < kClipPlanes; ++i)
        if (!(enabled & (1u << i)))
            w = writeClipPlaneSlot(w, i, gc->transform.frustumPlanes[i]);
    for (int i = 0; i < kClipPlanes; ++i)
        if (enabled & (1u << i))
            w = writeUserPlanePlacement(gc, w, i);
    return w;
}

uint32_t* writeTransformGroup(GLContext* gc, uint32_t* w)
{
    // With the frustum planes loaded, a slot whose user plane is off belongs to a frustum plane
    // and must not be overwritten, so just the enabled planes are placed. Otherwise the slots
    // belong to the user planes, and all are sent because their enables travel separately.
    if (gc->transform.polyclipFlags & kFrustumPlanesLoaded) {
        for (int i = 0; i < kClipPlanes; ++i)
            if (gc->enable.clipEnables & (1u << i))
                w = writeUserPlanePlacement(gc, w, i);
        return w;
    }
    for (int i = 0; i < kClipPlanes; ++i)
        w = writeClipPlaneSlot(w, i, gc->transform.clipPlanes[i]);
    return w;
}

uint32_t* writeViewportWords(GLContext* gc, uint32_t* w)
{
    const float* t = gc->transform.windowTransform;
    const float xBias = t[1], negYBias = -t[3];
    // Truncated toward zero; a bias beyond the 32-bit range still has a
    // 64-bit integer part.
    const int64_t ix = int64_t(xBias), iy = int64_t(negYBias);
    // The window offset is split into an integer part for the offset word and a fraction sent as a
    // float. For biases of 320.5 and 240.25 the fractions become 0.50048828125 and 1.24951171875,
    // and the offset word is 0x014000F0. Truncation lets a negative bias keep a negative fraction:
    // -10.5 gives -10, stored as 0xFFF6, and -0.5. The y scale is negated along with the y bias.
    w = putWords(w, blockHeader(bank::Viewport, 0xF), floatWord((xBias - float(ix)) + 0.00048828125f),
                 floatWord(((negYBias - float(iy)) - 0.00048828125f) + 1.0f), floatWord(t[0]), floatWord(-t[2]));
    // The offset word in unsigned arithmetic: x in the high half, y in the low.
    return putWords(w, stateHeader(statereg::ViewportOffset, 0xFF), (uint32_t(ix) << 16) | (uint32_t(iy) & 0xFFFF));
}

uint32_t* writeDepthRangeWords(GLContext* gc, uint32_t* w)
{
    return putWords(w, blockHeader(bank::DepthRange, 0x3), floatWord(float(gc->transform.depthRange[0])),
                    floatWord(float(gc->transform.depthRange[1])));
}

uint32_t* writeViewportGroup(GLContext* gc, uint32_t* w)
{
    return writeDepthRangeWords(gc, writeViewportWords(gc, w));
}

// Brings the adapter up to date for the enable bits in changed; the values sent come from the
// current enables, so those must already be updated.
uint32_t* writeClipChanges(GLContext* gc, uint32_t* w, uint32_t changed)
{
    TransformState& t = gc->transform;
    const uint32_t enabled = gc->enable.clipEnables;
    if (t.polyclipFlags & kFrustumPlanesLoaded) {
        // A plane going on or off moves frustum planes between the spare
        // slots: every slot is reloaded.
        if (changed & kClipPlaneBits)
            w = writeFrustumSlots(gc, w);
    } else {
        for (int i = 0; i < kClipPlanes; ++i)
            if (changed & (1u << i))
                w = putWords(w, clipEnableHeader(i), (enabled >> i) & 1);
    }
    // This flag depends on whether any user plane is on now, so it is recomputed even when no
    // plane bit is in changed.
    if (GlobalConfiguration.polyClipMode & kTpPolyclip) {
        if (enabled & kClipPlaneBits)
            t.polyclipFlags |= kTpPolyclip;
        else
            t.polyclipFlags &= ~kTpPolyclip;
    }
    // Rescaling and normalizing share one register, so the word comes from both bits: turning one
    // off while the other stays on still sends 1.
    if (changed & (kClipRescaleNormal | kClipNormalize))
        w = putWords(w, registerHeader(reg::NormalizeEnable),
                     uint32_t((enabled & (kClipRescaleNormal | kClipNormalize)) != 0));
    return w;
}

// Marking every bit as changed makes the full state go out, as validation does not know what the
// adapter last received.
uint32_t* writeClipBlock(GLContext* gc, uint32_t* w) { return writeClipChanges(gc, w, ~0u); }

// Builds the fragment enable word without sending it. Tests on a depth or stencil buffer the
// visual lacks stay off, as GL requires. For an RGBA visual with a depth buffer, depth test,
// additive blending and fog give 0x11000100.
uint32_t fragmentEnables(const GLContext* gc)
{
    const uint32_t e = gc->enable.rasterEnables;
    uint32_t a = 0;
    if (gc->visual.hasDepthBuffer && (e & kRasterDepthTest))
        a |= 0x100;
    // The logic op is tested first because in GL it takes the place of blending when both are on.
    // Blending and the alpha test have no meaning for colour indices and are ignored there.
    if (rgbaVisual(gc)) {
        if (e & kRasterColorLogicOp)
            a |= 0x1;
        else if (e & kRasterBlend)
            a |= gc->raster.blendEquation == GL_LOGIC_OP ? 0x1 : 0x1000000;
        if (e & kRasterAlphaTest)
            a |= 0x100000;
    } else if (e & kRasterIndexLogicOp) {
        a |= 0x1;
    }
    if (gc->visual.hasStencilBuffer && (e & kRasterStencilTest))
        a |= 0x1000;
    if (e & kRasterFog)
        a |= 0x10000000;
    return a;
}

uint32_t* writeRasterBlock(GLContext* gc, uint32_t* w)
{
    const uint32_t e = gc->enable.rasterEnables;
    RasterDerivedState& d = gc->rasterDerived;
    const RasterState& r = gc->raster;
    uint32_t b = 0;
    // Depth writes need the test enabled as well as the write mask, because GL leaves the depth
    // buffer alone while the test is off.
    if (gc->visual.hasDepthBuffer && (e & kRasterDepthTest) && r.depthWriteMask)
        b = 0x1000;
    if (gc->visual.hasStencilBuffer && (e & kRasterStencilTest))
        b |= 0x10000;
    if (!rgbaVisual(gc))
        w = putWords(w, stateHeader(statereg::Dither, 0x40), (e & kRasterDither) ? 0x1000000u : 0u);
    // Both words are kept in the context as well as sent, so the context's copies must change with
    // the stream.
    d.fragmentEnableWord = fragmentEnables(gc);
    d.fragmentWriteWord = b;
    w = putSyncPair(w);
    w = putWords(w, controlHeader(ctl::FragmentEnable, 0xED), d.fragmentEnableWord,
                 controlHeader(ctl::FragmentWrite, 0) | (d.fragmentWriteSelect & 0x18), b, stateHeader(statereg::Point, 0x80),
                 (e & kRasterPointSmooth) ? 0x10000000u : 0u);

    uint32_t m = r.polygonModeBits;
    if (e & kRasterCullFace)
        m |= r.cullFaceBits;
    if (e & kRasterPolygonOffsetPoint)
        m |= 0x400000;
    if (e & kRasterPolygonOffsetLine)
        m |= 0x200000;
    if (e & kRasterPolygonOffsetFill)
        m |= 0x100000;
    if (e & kRasterPolygonStipple)
        m |= 0x30000;
    if (e & kRasterPolygonSmooth)
        m |= 0x10000000;
    if ((gc->enable.lightEnables & kLightLighting) && gc->light.lightModelTwoSide) {
        // Back faces culled: nothing to add.  Front faces only: the
        // front-cull set draws the back faces as front faces.
        const bool cull = e & kRasterCullFace;
        // The cull field is turned from front to back, 0xC to 3, in the local word alone.
        // cullFaceBits keeps the application's choice, so the same case is recognised next time,
        // and the test of negateMatrices stops a second negation.
        if (cull && r.cullFaceBits == 0xC && gc->texture.sphereMapCoords == 0) {
            m = (m & ~0xCu) | 3;
            if (!gc->transform.negateMatrices) {
                w = EnableSWWConstAlpha(gc, w);
                gc->transform.negateMatrices = 1;
            }
        } else if (!(cull && (r.cullFaceBits & 3))) {
            m |= 0x100;
        }
    }
    // Mask 0xB5 leaves out bits 4-7, where writeFrontFaceWords keeps the winding, so this word
    // does not undo it.
    w = putWords(w, stateHeader(statereg::Polygon, 0xB5), m);

    uint32_t line = uint32_t(r.lineWidthDerived);
    // A derived width of 8 becomes 9 with smoothing, or 0x10009 with the smooth bit; stippling
    // then makes it 0x3010009.
    if (e & kRasterLineSmooth)
        line = (line + 1) | 0x10000;
    if (e & kRasterLineStipple)
        line |= 0x3000000;
    return putWords(w, stateHeader(statereg::Line, 0x5F), line, stateHeader(statereg::ScissorEnable, 0x01),
                    uint32_t((e & kRasterScissorTest) != 0), controlHeader(ctl::ShadingControl, 0x08),
                    (e & kRasterColorSum) ? 0x1000u : 0u);
}

uint32_t* writeLightChanges(GLContext* gc, uint32_t* w, uint32_t changed)
{
    // Colour-index lighting runs on the processor: the adapter's lights
    // and the zero-intensity workaround light are RGBA matters only.
    if (!rgbaVisual(gc))
        return w;
    const uint32_t lights = gc->enable.lightEnables;
    const bool lighting = lights & kLightLighting;
    if (changed & kLightLighting) {
        w = putWords(w, controlHeader(ctl::ShadingControl, 0x10), lighting ? 0x10000u : 0u);
        // With culling on, the two-sided choice depends on which faces are culled, so it is made
        // again when lighting comes on.
        if (lighting && gc->light.lightModelTwoSide && (gc->enable.rasterEnables & kRasterCullFace))
            w = writeTwoSidedCase(gc, w);
    }
    for (int i = 0; i < kMaxLights; ++i)
        if (changed & (1u << i))
            w = writeLightEnable(w, i, lights & (1u << i));
    if (changed & kLightColorMaterial)
        w = putWords(w, registerHeader(reg::ColorMaterialEnable), uint32_t((lights & kLightColorMaterial) != 0));
    gc->light.enabledLightCount = std::popcount(lights & kLightBits);
    // Exactly two enabled lights call for the workaround light. EnableWALight writes through the
    // context's pointer, so w is stored before the call and read back after it; otherwise its
    // words and the following ones would overwrite each other. A slot of -1 means no workaround
    // light is placed.
    if (gc->light.enabledLightCount == 2) {
        gc->cmd.writePointer = w;
        gc->enable.waLightSlot = -1;
        gc->enable.waLightSlot = EnableWALight(gc);
        w = gc->cmd.writePointer;
    }
    return w;
}

uint32_t* writeLightsBlock(GLContext* gc, uint32_t* w) { return writeLightChanges(gc, w, ~0u); }

// ---------------------------------------------------------------------------
// Validation

namespace {

constexpr uint8_t kAllFlags = kFlagRaster | kFlagClip | kFlagLights;

}  // namespace

// The fixed order of validation and the room each step asks for.  The
// stencil group writes 8 words and the clip block up to 82 (frustum planes
// in the spare slots, plane 5 off, planes 0-4 on), so those are their rooms.
const ValidationStep kValidationSteps[19] = {
    {"COLOR_BUFFER", kGroupColorBuffer, 0, 22, writeColorBufferGroup, kFlagRaster},
    {"CURRENT", kGroupCurrent, 0, 21, writeCurrentGroup, 0},
    {"DEPTH_BUFFER", kGroupDepthBuffer, 0, 6, writeDepthBufferGroup, kFlagRaster},
    {"ENABLE", kGroupEnable, 0, 0, nullptr, kAllFlags},
    {"FOG", kGroupFog, 0, 12, writeFogGroup, kFlagRaster},
    {"HINT", kGroupHint, 0, 4, writeHintGroup, 0},
    {"LIGHTING", kGroupLighting, 0, 598, writeLightingGroup, kFlagLights},
    {"LINE", kGroupLine, 0, 10, writeLineGroup, kFlagRaster},
    {"POINT", kGroupPoint, 0, 2, writePointGroup, kFlagRaster},
    {"POLYGON", kGroupPolygon, 0, 6, writePolygonGroup, kFlagRaster},
    {"POLYGON_STIPPLE", kGroupPolygonStipple, 0, 34, writePolygonStippleGroup, 0},
    {"SCISSOR", kGroupScissor, 0, kScissorWords, writeScissorGroup, kFlagRaster},
    {"STENCIL_BUFFER", kGroupStencilBuffer, 0, 8, writeStencilBufferGroup, kFlagRaster},
    {"TEXTURE", kGroupTexture, 0, 112, writeTextureGroup, 0},
    {"TRANSFORM", kGroupTransform, 0, 75, writeTransformGroup, kFlagClip},
    {"VIEWPORT", kGroupViewport, 0, kViewportWords + kDepthRangeWords, writeViewportGroup, 0},
    {"clip block", 0, kFlagClip, kFrustumReloadWords + 2, writeClipBlock, 0},
    {"raster block", 0, kFlagRaster, 70, writeRasterBlock, 0},
    {"lights block", 0, kFlagLights, 88, writeLightsBlock, 0},
};

void _glValidateAttributeState(GLContext* gc, uint32_t mask)
{
    // The context's pointer stays behind while w moves on, so a writer that calls a function
    // working on that pointer must store w first and reload it afterwards.
    uint32_t* w = gc->cmd.writePointer;
    uint8_t flags = 0;
    for (const ValidationStep& s : kValidationSteps) {
        // The block steps name no groups and run by flag alone, so they must follow the groups
        // that raise their flags. A mask of kGroupFog writes the fog words, raises the raster flag
        // and thereby runs the raster block, while the clip and lights blocks are skipped.
        if (!(mask & s.groups) && !(flags & s.flag))
            continue;
        // Flags are raised before the writer is looked at, because the enable group has no writer
        // and acts purely by raising all three.
        flags |= s.raises;
        if (!s.write)
            continue;
        w = reserveAt(gc, w, s.room);
        w = s.write(gc, w);
    }
    // Groups outside the mask stay dirty for a later call.
    gc->attrib.attributeDirty &= ~mask;
    gc->cmd.writePointer = w;
}

// Empties both stacks by pointing their tops at the first slot. The slots are not cleared here;
// they must already be null, since a push allocates a record just where it finds null.
void _glInitAttributeState(GLContext* gc)
{
    gc->attrib.attribStackTop = gc->attrib.attribStack;
    gc->attrib.clientAttribStackTop = gc->attrib.clientAttribStack;
    gc->enable.rasterEnables = kRasterInitial;
    gc->attrib.attributeDirty = kAttributeDirtyInitial;
}

// Records are made in order from slot 0 and stay allocated after a pop, so the walk goes to the
// first null slot and ignores the stack tops. Clearing the slots makes a second call harmless.
void _icd_glFreeAttributeState(GLContext* gc)
{
    AttributeState& a = gc->attrib;
    for (int i = 0; i < kAttribStackDepth && a.attribStack[i]; ++i) {
        _glFree(gc, a.attribStack[i]);
        a.attribStack[i] = nullptr;
    }
    for (int i = 0; i < kAttribStackDepth && a.clientAttribStack[i]; ++i) {
        _glFree(gc, a.clientAttribStack[i]);
        a.clientAttribStack[i] = nullptr;
    }
}
