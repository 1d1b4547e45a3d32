/*
 * Turns GL capabilities on and off and answers whether they are on. An enumerant is looked up in
 * the sorted table of enable.h, whose row names the enable word and bit, an optional effect and an
 * optional writer. changeCapability reads the old state, stores the new one and runs the effect,
 * then marks attribute groups on the record path or lets the writer append command words on the
 * render path. Because the store comes first, effects and writers find the new enables in
 * gc->enable and know the old state from wasOn alone.
 */
#include "proc_functions.h"
#include "state/enable.h"

#include "arrays/arrays.h"
#include "core/configuration.h"
#include "state/attribute_groups.h"
#include "state/services.h"
#include "state/specialist.h"
#include "state/state_common.h"

#include <algorithm>
#include <array>
#include <bit>

namespace {

bool visualAllows(const GLContext* gc, Visuals v)
{
    return v == Visuals::Any || (v == Visuals::Rgba) == gc->visual.rgbaMode;
}

}  // namespace

namespace capability {

// ---------------------------------------------------------------------------
// Effects on both paths.

void textureTargetChanged(GLContext* gc, const Capability&, bool, bool)
{
    --gc->textureShared.ownTextureGeneration;  // the next Begin or draw validates textures
}

void lightChanged(GLContext* gc, const Capability&, bool, bool) { gc->light.lightingChanged = 1; }

// Lighting alone is reason enough for eye-space normals, so enabling sets the bit outright. After
// a disable a sphere-mapped coordinate may still need them, so the need is worked out again.
void lightingChanged(GLContext* gc, const Capability&, bool enable, bool)
{
    if (enable)
        gc->transform.transformDirtyEnable |= kDirtyEyeSpaceNormals;
    else
        updateEyeSpaceNormalNeed(gc);
}

void texGenChanged(GLContext* gc, const Capability&, bool, bool) { updateEyeSpaceNormalNeed(gc); }

// Enabling a test that is already on restarts it: the running test ends, the result goes back to 0
// and a new test begins. Outside GL_RENDER an enable only resets the result.
void occlusionTestChanged(GLContext* gc, const Capability&, bool enable, bool wasOn)
{
    const bool rendering = gc->header.renderMode == GL_RENDER;
    if (enable) {
        if (wasOn && rendering)
            _glTerminateOcclusionTest(gc);
        gc->visibility.occlusionResult = 0;
        if (rendering)
            _glInitiateOcclusionTest(gc);
    } else if (wasOn && rendering) {
        _glTerminateOcclusionTest(gc);
    }
}

// ---------------------------------------------------------------------------
// Render-path words.

uint32_t* registerWord(GLContext* gc, uint32_t* w, const Capability& c, bool enable, bool)
{
    // The enable bit is already stored here, so on a visual that does not match only the register
    // write is skipped; the query still reports the new state.
    if (!visualAllows(gc, enable ? c.enableVisuals : c.disableVisuals))
        return w;
    return putWords(w, c.header, enable ? c.value : 0u);
}

// A fragment-enable bit: the sync pair, the register's nibble and the shadow.
uint32_t* fragmentEnableBit(GLContext* gc, uint32_t* w, const Capability& c, bool enable, bool)
{
    if (!visualAllows(gc, enable ? c.enableVisuals : c.disableVisuals))
        return w;
    uint32_t& shadow = gc->rasterDerived.fragmentEnableWord;
    // The header selects one nibble, so a 0 sent on disable clears this capability alone; the
    // shadow has to clear the same bits by mask.
    shadow = enable ? (shadow | c.value) : (shadow & ~c.value);
    w = putSyncPair(w);
    return putWords(w, c.header, enable ? c.value : 0u);
}

// Blend and colour logic op share the register's nibbles 0 and 6.
constexpr uint32_t kBlendLogicNibbles = 0xF0FFFFF0;
static uint32_t blendValue(const GLContext* gc) { return gc->raster.blendEquation == GL_LOGIC_OP ? 0x1 : 0x1000000; }

static uint32_t* blendLogicWord(GLContext* gc, uint32_t* w, uint32_t v)
{
    uint32_t& shadow = gc->rasterDerived.fragmentEnableWord;
    // Both nibbles are replaced together, so turning one on turns the other off: a shadow of
    // 0x01000100 with v = 1 becomes 0x00000101.
    shadow = (shadow & kBlendLogicNibbles) | v;
    w = putSyncPair(w);
    return putWords(w, controlHeader(ctl::FragmentEnable, 0x41), v);
}

uint32_t* blend(GLContext* gc, uint32_t* w, const Capability&, bool enable, bool)
{
    // Colour logic op takes precedence over blending, as in GL, so the register is left alone
    // while logic op is on. The blend bit is stored all the same, and colorLogicOp reads it when
    // logic op goes off.
    if (!rgbaVisual(gc) || (gc->enable.rasterEnables & kRasterColorLogicOp))
        return w;
    return blendLogicWord(gc, w, enable ? blendValue(gc) : 0);
}

uint32_t* colorLogicOp(GLContext* gc, uint32_t* w, const Capability&, bool enable, bool)
{
    if (!rgbaVisual(gc))
        return w;
    uint32_t v = enable ? 1 : (gc->enable.rasterEnables & kRasterBlend) ? blendValue(gc) : 0;
    return blendLogicWord(gc, w, v);
}

uint32_t* depthTest(GLContext* gc, uint32_t* w, const Capability& c, bool enable, bool wasOn)
{
    if (enable && !gc->visual.hasDepthBuffer)
        return w;
    RasterDerivedState& d = gc->rasterDerived;
    w = fragmentEnableBit(gc, w, c, enable, wasOn);
    const uint32_t writeHeader = controlHeader(ctl::FragmentWrite, 0) | (d.fragmentWriteSelect & 0x08);
    if (!enable) {
        // Depth writes go off with the test, since GL leaves the depth buffer unchanged while the
        // test is disabled.
        d.fragmentWriteWord &= ~0x1000u;
        return putWords(w, writeHeader, 0u);
    }
    if (gc->raster.depthWriteMask) {
        d.fragmentWriteWord |= 0x1000;
        w = putWords(w, writeHeader, 0x1000u);
    }
    return w;
}

uint32_t* stencilTest(GLContext* gc, uint32_t* w, const Capability& c, bool enable, bool wasOn)
{
    if (enable && !gc->visual.hasStencilBuffer)
        return w;
    RasterDerivedState& d = gc->rasterDerived;
    w = fragmentEnableBit(gc, w, c, enable, wasOn);
    d.fragmentWriteWord = enable ? (d.fragmentWriteWord | 0x10000) : (d.fragmentWriteWord & ~0x10000u);
    return putWords(w, controlHeader(ctl::FragmentWrite, 0) | (d.fragmentWriteSelect & 0x10), d.fragmentWriteWord);
}

uint32_t* pointSmooth(GLContext* gc, uint32_t* w, const Capability&, bool enable, bool)
{
    // While smoothing is on, the low three nibbles take the fixed 0x10 in place of the point size;
    // turning it off has to put pointSizeDerived back, or the size would be lost.
    return putWords(w, stateHeader(statereg::Point, 0x80), enable ? 0x10000000u : 0u, stateHeader(statereg::Point, 0x07),
                    enable ? 0x10u : gc->raster.pointSizeDerived);
}

uint32_t* lineSmooth(GLContext* gc, uint32_t* w, const Capability&, bool enable, bool)
{
    uint32_t width = uint32_t(gc->raster.lineWidthDerived);
    // Mask 0x1F covers the width and the smooth bit, so one word sets both. A derived width of 3
    // is sent as 0x10004 with smoothing on and as 3 with it off.
    return putWords(w, stateHeader(statereg::Line, 0x1F), enable ? (width + 1) | 0x10000 : width);
}

uint32_t* polygonOffset(GLContext* gc, uint32_t* w, const Capability&, bool, bool)
{
    // The three offset capabilities share one nibble, so it is rebuilt from the stored bits and
    // the arguments are not needed. With fill and line on, v is 0x300000; disabling fill leaves
    // 0x200000.
    const uint32_t e = gc->enable.rasterEnables;
    uint32_t v = ((e & kRasterPolygonOffsetPoint) ? 0x400000 : 0) | ((e & kRasterPolygonOffsetLine) ? 0x200000 : 0) |
                 ((e & kRasterPolygonOffsetFill) ? 0x100000 : 0);
    return putWords(w, stateHeader(statereg::Polygon, 0x20), v);
}

// GL_NORMALIZE and GL_RESCALE_NORMAL drive one register.
uint32_t* normalize(GLContext* gc, uint32_t* w, const Capability& c, bool enable, bool)
{
    // The register has to stay on while either capability is on. With both on, disabling
    // GL_NORMALIZE finds kClipRescaleNormal still set and writes nothing.
    const uint32_t other = (kClipNormalize | kClipRescaleNormal) & ~c.bit;
    if (gc->enable.clipEnables & other)
        return w;
    return putWords(w, registerHeader(reg::NormalizeEnable), uint32_t(enable));
}

uint32_t* texGen(GLContext* gc, uint32_t* w, const Capability& c, bool enable, bool)
{
    int n = 4 * gc->texture.activeTexture + std::countr_zero(c.bit);
    return putWords(w, texgenEnableCommands[n], uint32_t(enable));
}

uint32_t* clipPlane(GLContext* gc, uint32_t* w, const Capability& c, bool enable, bool)
{
    TransformState& t = gc->transform;
    const int plane = std::countr_zero(c.bit);
    // Without kFrustumPlanesLoaded a user plane is switched by one enable word. With it, enabling
    // places this single plane, while disabling writes the frustum slots again.
    if (!(t.polyclipFlags & kFrustumPlanesLoaded))
        return putWords(w, clipEnableHeader(plane), uint32_t(enable));
    if (enable) {
        w = reserveAt(gc, w, kPlacementWords);
        w = writeUserPlanePlacement(gc, w, plane);
        if (GlobalConfiguration.polyClipMode & kTpPolyclip)
            t.polyclipFlags |= kTpPolyclip;
        return w;
    }
    // changeCapability reserves only 9 words, too few for this rewrite, so room for 117 is asked
    // for before anything is written.
    w = reserveAt(gc, w, 117);
    w = writeFrustumSlots(gc, w);
    t.polyclipFlags |= kFrustumPlanesLoaded;
    if ((t.polyclipFlags & kTpPolyclip) && !(gc->enable.clipEnables & kClipPlaneBits))
        t.polyclipFlags &= ~kTpPolyclip;
    return w;
}

// The zero-intensity lights that keep the adapter away from exactly two
// enabled lights, and the filler lights some settings ask for.
static void releaseWorkaroundSlot(GLContext* gc, int light)
{
    EnableState& e = gc->enable;
    // A slot holding a zero-intensity light gets the application's colours
    // back before the application's light goes on in it.
    if (light == e.waLightSlot) {
        DisableWALight(gc, light);
        e.waLightSlot = -1;
    } else if (e.waLightMask & (1u << light)) {
        DisableWALight(gc, light);
        e.waLightMask &= ~(1u << light);
    }
}

static void followLightCount(GLContext* gc, bool enabling)
{
    EnableState& e = gc->enable;
    const int count = gc->light.enabledLightCount;
    // The count has already changed when this runs. Two can be reached from one light or from
    // three, and both ways need the extra light; going on to three or down to one removes it
    // again.
    if (count == 2) {
        e.waLightSlot = -1;
        e.waLightSlot = EnableWALight(gc);
    } else if (count == (enabling ? 3 : 1)) {
        DisableWALight(gc, e.waLightSlot);
        e.waLightSlot = -1;
    }
    if (GlobalConfiguration.settings.driverVariant != 0)
        return;
    if (count < 2) {
        for (int s = 0; s < kMaxLights; ++s)
            if (e.waLightMask & (1u << s)) {
                DisableWALight(gc, s);
                e.waLightMask &= ~(1u << s);
            }
    } else if (enabling) {
        // The aim is 4 filler lights for two or three enabled lights and 16 from four on. Enabling
        // the fourth light with 4 fillers in place asks for 12 more, and the loop ends early when
        // EnableWALight returns a negative slot.
        int n = (count >= 4 ? 16 : 4) - std::popcount(e.waLightMask);
        for (; n > 0; --n) {
            int s = EnableWALight(gc);
            if (s < 0)
                break;
            e.waLightMask |= 1u << s;
        }
    }
}

uint32_t* light(GLContext* gc, uint32_t* w, const Capability& c, bool enable, bool wasOn)
{
    // A repeated enable or disable must not move enabledLightCount again, or the test for exactly
    // two lights would act on a wrong count.
    if (enable == wasOn)
        return w;
    const int s = std::countr_zero(c.bit);
    gc->light.enabledLightCount += enable ? 1 : -1;
    if (!rgbaVisual(gc)) {
        // Colour-index lighting runs on the processor; only the enable
        // word goes out when a light goes off.
        return enable ? w : writeLightEnable(w, s, false);
    }
    // The workaround helpers are given no write position, so w is stored in the context before
    // they run and read back from there afterwards.
    gc->cmd.writePointer = w;
    if (enable) {
        releaseWorkaroundSlot(gc, s);
        followLightCount(gc, true);
        w = reserveAt(gc, gc->cmd.writePointer, 2);
        return writeLightEnable(w, s, true);
    }
    w = writeLightEnable(reserveAt(gc, gc->cmd.writePointer, 2), s, false);
    gc->cmd.writePointer = w;
    followLightCount(gc, false);
    return gc->cmd.writePointer;
}

uint32_t* lighting(GLContext* gc, uint32_t* w, const Capability&, bool enable, bool wasOn)
{
    const bool twoSided = gc->light.lightModelTwoSide;
    if (enable) {
        if (rgbaVisual(gc))
            w = putWords(w, controlHeader(ctl::ShadingControl, 0x10), 0x10000u);
        else
            gc->light.lightingChanged = 1;
        return twoSided ? writeTwoSidedCase(gc, w) : w;
    }
    if (rgbaVisual(gc))
        w = putWords(w, controlHeader(ctl::ShadingControl, 0x10), 0u);
    if (wasOn)
        w = writeLightingOffIndexWords(gc, w);
    gc->current.colorTag |= colorChanged;
    if (twoSided) {
        w = putWords(w, stateHeader(statereg::Polygon, 0x04), 0u);
        // negateMatrices records that EnableSWWConstAlpha is in force, so it is undone once and
        // only if it was set; cullFace uses the same flag.
        if (gc->transform.negateMatrices) {
            w = DisableSWWConstAlpha(gc, w);
            gc->transform.negateMatrices = 0;
        }
    }
    return w;
}

uint32_t* cullFace(GLContext* gc, uint32_t* w, const Capability&, bool enable, bool)
{
    const RasterState& r = gc->raster;
    const bool twoSided = (gc->enable.lightEnables & kLightLighting) && gc->light.lightModelTwoSide;
    if (!enable) {
        if (!twoSided)
            return putWords(w, stateHeader(statereg::Polygon, 0x01), r.polygonModeBits);
        // Mask 0x05 covers nibble 0 and also nibble 2, where 0x100 marks two-sided lighting; the
        // lighting writer clears that nibble when lighting goes off.
        w = putWords(w, stateHeader(statereg::Polygon, 0x05), r.polygonModeBits | 0x100);
        if (gc->transform.negateMatrices) {
            w = DisableSWWConstAlpha(gc, w);
            gc->transform.negateMatrices = 0;
        }
        return w;
    }
    const uint32_t word = r.polygonModeBits | r.cullFaceBits;
    if (twoSided && (r.cullFaceBits & 3))
        return putWords(w, stateHeader(statereg::Polygon, 0x05), word);
    // With two-sided lighting, cull bits of 0xC are handled through EnableSWWConstAlpha and not
    // the polygon register, unless a coordinate is sphere-mapped. The flag keeps a repeated enable
    // from doing it twice.
    if (twoSided && r.cullFaceBits == 0xC && gc->texture.sphereMapCoords == 0) {
        if (!gc->transform.negateMatrices) {
            w = EnableSWWConstAlpha(gc, w);
            gc->transform.negateMatrices = 1;
        }
        return w;
    }
    return putWords(w, stateHeader(statereg::Polygon, 0x01), word);
}

uint32_t* colorMaterial(GLContext* gc, uint32_t* w, const Capability&, bool enable, bool wasOn)
{
    const bool rgba = rgbaVisual(gc);
    if (enable)
        return rgba ? putWords(w, registerHeader(reg::ColorMaterialEnable), 1u) : w;
    if (!wasOn)
        return w;
    if (rgba) {
        CurrentState& cur = gc->current;
        // A colour still pending must go out while the register is on, because colour material
        // makes the material follow the current colour; sent after the 0 it would no longer reach
        // the material.
        if (cur.colorTag & colorPending) {
            *w++ = kColor3Header;
            w = putFloats(w, cur.color, 3);
            cur.colorTag &= ~colorPending;
        }
        w = putWords(w, registerHeader(reg::ColorMaterialEnable), 0u);
    }
    gc->cmd.writePointer = w;
    _glChangeMaterialColor(gc);
    return gc->cmd.writePointer;
}

}  // namespace capability

namespace {

// Per-unit words: the active unit's nibble.
uint32_t unitShift(const GLContext* gc, const Capability& c)
{
    // On unit 2 the shift is 8, so GL_TEXTURE_2D, bit 0x2 in the table, lands on 0x200.
    return (c.word == EnableWord::TexGen || c.word == EnableWord::Texture) ? 4 * gc->texture.activeTexture : 0;
}

void setCapability(GLContext* gc, const Capability& c, bool on)
{
    EnableState& e = gc->enable;
    auto apply = [on](auto& word, uint32_t bit) { word = on ? (word | bit) : (word & ~bit); };
    const uint32_t bit = c.bit << unitShift(gc, c);
    switch (c.word) {
    case EnableWord::Clip: apply(e.clipEnables, bit); break;
    case EnableWord::Light: apply(e.lightEnables, bit); break;
    case EnableWord::Raster: apply(e.rasterEnables, bit); break;
    case EnableWord::TexGen: apply(e.texGenEnables, bit); break;
    case EnableWord::Texture: apply(e.textureEnables, bit); break;
    case EnableWord::Map1: e.map1Enables = uint16_t(on ? (e.map1Enables | bit) : (e.map1Enables & ~bit)); break;
    case EnableWord::Map2: e.map2Enables = uint16_t(on ? (e.map2Enables | bit) : (e.map2Enables & ~bit)); break;
    case EnableWord::AutoNormal: e.autoNormal = on; break;
    // Here bit is an index from 0 to 5 and not a mask; added to GL_VERTEX_ARRAY it gives the
    // enumerant back.
    case EnableWord::ClientArray: kxSetClientArrayEnabled(gc, GL_VERTEX_ARRAY + c.bit, on); break;
    }
}

enum class Path { Record, Render };

template <Path P>
void changeCapability(GLContext* gc, GLenum cap, bool enable)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // Nine words are the budget of a writer that does not reserve for itself; a longer one calls
    // reserveAt.
    if constexpr (P == Path::Render)
        gc->cmd.writePointer = kxReserveWords(gc, 9);
    if (const Capability* c = findCapability(cap)) {
        const bool wasOn = capabilityOn(gc, *c);
        setCapability(gc, *c, enable);
        // The effect runs before the write pointer is read for the writer, so the writer starts
        // from wherever the effect left it.
        if (c->effect)
            c->effect(gc, *c, enable, wasOn);
        if constexpr (P == Path::Record) {
            gc->attrib.attributeDirty |= c->groups;
        } else if (c->write) {
            gc->cmd.writePointer = c->write(gc, gc->cmd.writePointer, *c, enable, wasOn);
        }
    } else {
        recordError(gc, GL_INVALID_ENUM);
    }
    if constexpr (P == Path::Render)
        _glSelectVertexSpecialist(gc);
}

}  // namespace

const Capability* findCapability(GLenum cap)
{
    auto it = std::lower_bound(capability::kTable.begin(), capability::kTable.end(), cap,
                               [](const Capability& c, GLenum v) { return c.cap < v; });
    // lower_bound stops at the first row not below cap, which may be a different capability:
    // 103011 stops at the row of 103050. The equality test turns that into null.
    return (it != capability::kTable.end() && it->cap == cap) ? &*it : nullptr;
}

bool capabilityOn(const GLContext* gc, const Capability& c)
{
    const EnableState& e = gc->enable;
    const uint32_t bit = c.bit << unitShift(gc, c);
    switch (c.word) {
    case EnableWord::Clip: return e.clipEnables & bit;
    case EnableWord::Light: return e.lightEnables & bit;
    case EnableWord::Raster: return e.rasterEnables & bit;
    case EnableWord::TexGen: return e.texGenEnables & bit;
    case EnableWord::Texture: return e.textureEnables & bit;
    case EnableWord::Map1: return e.map1Enables & bit;
    case EnableWord::Map2: return e.map2Enables & bit;
    case EnableWord::AutoNormal: return e.autoNormal;
    case EnableWord::ClientArray: return kxClientArrayEnabled(gc, GL_VERTEX_ARRAY + c.bit);
    }
    return false;
}

void updateEyeSpaceNormalNeed(GLContext* gc)
{
    uint32_t& enable = gc->transform.transformDirtyEnable;
    // Both texgen masks use the same bit order, so a sphere-mapped coordinate counts only if its
    // own generation is enabled, whichever unit it is on.
    if ((gc->enable.lightEnables & kLightLighting) || (gc->enable.texGenEnables & gc->texture.sphereMapCoords))
        enable |= kDirtyEyeSpaceNormals;
    else
        enable &= ~kDirtyEyeSpaceNormals;
}

void out_Enable(GLContext* gc, GLenum cap) { changeCapability<Path::Record>(gc, cap, true); }
void out_Disable(GLContext* gc, GLenum cap) { changeCapability<Path::Record>(gc, cap, false); }
void rout_Enable(GLContext* gc, GLenum cap) { changeCapability<Path::Render>(gc, cap, true); }
void rout_Disable(GLContext* gc, GLenum cap) { changeCapability<Path::Render>(gc, cap, false); }

GLboolean rout_IsEnabled(GLContext* gc, GLenum cap)
{
    if (refusedInsideBeginEnd(gc))
        return GL_FALSE;
    const Capability* c = findCapability(cap);
    if (!c) {
        recordError(gc, GL_INVALID_ENUM);
        return GL_FALSE;
    }
    return capabilityOn(gc, *c) ? GL_TRUE : GL_FALSE;
}
