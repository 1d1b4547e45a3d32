#include "proc_functions.h"
#include "state/attrib_stack.h"

#include "core/error.h"
#include "state/attribute_groups.h"
#include "state/enable.h"
#include "state/matrix.h"
#include "state/spin_lock.h"
#include "state/specialist.h"
#include "state/state_common.h"
#include "state/texture_names.h"
#include "swgeom/swgeom.h"

#include <cstring>
#include <type_traits>
#include <utility>

// ---------------------------------------------------------------------------
// The groups' fields.  Each list names a field of the save record and the
// context field it holds; the sub-record and both copy directions are
// generated from the list.

#define KX_ACCUM_FIELDS(X) X(accumClearValue, raster.accumClearValue)
#define KX_COLOR_BUFFER_FIELDS(X)                                                                            \
    X(alphaTestRef, raster.alphaTestRef) X(alphaTestFunc, raster.alphaTestFunc)                               \
    X(drawBuffer, rasterDerived.drawBuffer) X(blendFunc, raster.blendFunc)                                    \
    X(blendEquation, raster.blendEquation) X(logicOpMode, raster.logicOpMode)                                 \
    X(colorClearValue, raster.colorClearValue) X(colorWriteMask, raster.colorWriteMask)                       \
    X(indexClearValue, raster.indexClearValue) X(indexWriteMask, raster.indexWriteMask)                       \
    X(blendColor, raster.blendColor) X(blendColorPacked, raster.blendColorPacked)
#define KX_CURRENT_FIELDS(X) X(current, current) X(rasterPos, rasterPos)
#define KX_DEPTH_BUFFER_FIELDS(X)                                                                            \
    X(depthWriteMask, raster.depthWriteMask) X(depthFunc, raster.depthFunc) X(depthClearValue, raster.depthClearValue)
#define KX_EVAL_FIELDS(X)                                                                                    \
    X(grids, evalGrids) X(map1Enables, enable.map1Enables) X(map2Enables, enable.map2Enables)                 \
    X(autoNormal, enable.autoNormal)
#define KX_FOG_FIELDS(X) X(fog, fog)
#define KX_HINT_FIELDS(X)                                                                                    \
    X(pointSmoothHint, raster.pointSmoothHint) X(lineSmoothHint, raster.lineSmoothHint)                       \
    X(polygonSmoothHint, raster.polygonSmoothHint) X(fogHint, raster.fogHint)                                 \
    X(perspectiveCorrectionHint, raster.perspectiveCorrectionHint) X(auxiliaryHint, raster.auxiliaryHint)     \
    X(clipVolumeClippingHint, raster.clipVolumeClippingHint) X(pixelFilterHint, raster.pixelFilterHint)
#define KX_LIGHTING_FIELDS(X) X(lightEnables, enable.lightEnables) X(light, light)
#define KX_LINE_FIELDS(X)                                                                                    \
    X(lineWidth, raster.lineWidth) X(lineWidthDerived, raster.lineWidthDerived)                               \
    X(lineStippleRepeat, raster.lineStippleRepeat) X(lineStippleWord, raster.lineStippleWord)                 \
    X(lineWidthParamHigh, raster.lineWidthParamHigh) X(lineWidthParamLow, raster.lineWidthParamLow)
#define KX_LIST_FIELDS(X) X(listBase, listBase)
#define KX_PIXEL_MODE_FIELDS(X)                                                                              \
    X(indexShift, pixel.indexShift) X(indexOffset, pixel.indexOffset) X(depthScale, pixel.depthScale)         \
    X(depthBias, pixel.depthBias) X(colorScale, pixel.colorScale) X(colorBias, pixel.colorBias)               \
    X(colorTableScale, pixel.colorTableScale) X(colorTableBias, pixel.colorTableBias)                         \
    X(postColorMatrixScale, pixel.postColorMatrixScale) X(postColorMatrixBias, pixel.postColorMatrixBias)     \
    X(zoomX, pixel.zoomX) X(zoomY, pixel.zoomY) X(mapColor, pixel.mapColor) X(mapStencil, pixel.mapStencil)   \
    X(readBuffer, pixel.readBuffer)
#define KX_POINT_FIELDS(X) X(pointSize, raster.pointSize) X(pointSizeDerived, raster.pointSizeDerived)
#define KX_POLYGON_FIELDS(X)                                                                                 \
    X(polygonOffsetFactor, raster.polygonOffsetFactor) X(polygonOffsetUnits, raster.polygonOffsetUnits)       \
    X(polygonOffsetFactorWord, raster.polygonOffsetFactorWord)                                                \
    X(polygonOffsetUnitsWord, raster.polygonOffsetUnitsWord) X(frontFace, raster.frontFace)                   \
    X(cullFaceMode, raster.cullFaceMode) X(cullFaceBits, raster.cullFaceBits) X(polygonMode, raster.polygonMode) \
    X(polygonModeBits, raster.polygonModeBits) X(polygonModeNotFill, raster.polygonModeNotFill)
#define KX_POLYGON_STIPPLE_FIELDS(X) X(polygonStipple, raster.polygonStipple)
#define KX_SCISSOR_FIELDS(X) X(scissorBox, transform.scissorBox) X(scissorDerived, transform.scissorDerived)
#define KX_STENCIL_BUFFER_FIELDS(X)                                                                          \
    X(stencilClearValue, raster.stencilClearValue) X(stencilWriteMask, raster.stencilWriteMask)               \
    X(stencilState, raster.stencilState)
// The matrix stack follows the mode (restoreEffects).
#define KX_TRANSFORM_FIELDS(X)                                                                               \
    X(matrixMode, transform.matrixMode) X(clipPlanes, transform.clipPlanes) X(clipEnables, enable.clipEnables)
#define KX_VIEWPORT_FIELDS(X)                                                                                \
    X(viewport, transform.viewport) X(depthRange, transform.depthRange)                                       \
    X(windowTransform, transform.windowTransform)

// The groups a pop restores by copying their fields: name, bit, the
// rasterEnables bits that come back with the group, and its field list.
// The enable words and the texture group have their own records below.
#define KX_COPIED_GROUPS(G)                                                          \
    G(accum, kGroupAccumBuffer, 0, KX_ACCUM_FIELDS)                                  \
    G(colorBuffer, kGroupColorBuffer, 0x20074, KX_COLOR_BUFFER_FIELDS)               \
    G(currentValues, kGroupCurrent, 0, KX_CURRENT_FIELDS)                            \
    G(depthBuffer, kGroupDepthBuffer, 0x80, KX_DEPTH_BUFFER_FIELDS)                  \
    G(eval, kGroupEval, 0, KX_EVAL_FIELDS)                                           \
    G(fog, kGroupFog, 0x2, KX_FOG_FIELDS)                                            \
    G(hint, kGroupHint, 0, KX_HINT_FIELDS)                                           \
    G(lighting, kGroupLighting, 0, KX_LIGHTING_FIELDS)                               \
    G(line, kGroupLine, 0x1800, KX_LINE_FIELDS)                                      \
    G(list, kGroupList, 0, KX_LIST_FIELDS)                                           \
    G(pixelMode, kGroupPixelMode, 0, KX_PIXEL_MODE_FIELDS)                           \
    G(point, kGroupPoint, 0x400, KX_POINT_FIELDS)                                    \
    G(polygon, kGroupPolygon, 0x4E300, KX_POLYGON_FIELDS)                            \
    G(polygonStipple, kGroupPolygonStipple, 0, KX_POLYGON_STIPPLE_FIELDS)            \
    G(scissor, kGroupScissor, 0x10000, KX_SCISSOR_FIELDS)                            \
    G(stencilBuffer, kGroupStencilBuffer, 0x8, KX_STENCIL_BUFFER_FIELDS)             \
    G(transform, kGroupTransform, 0, KX_TRANSFORM_FIELDS)                            \
    G(viewport, kGroupViewport, 0, KX_VIEWPORT_FIELDS)

namespace {

template <class T>
using FieldType = std::remove_reference_t<T>;

#define KX_SAVED_FIELD(name, field) FieldType<decltype(std::declval<GLContext&>().field)> name;
#define KX_GROUP_RECORD(name, bit, raster, fields) \
    struct name##Group {                           \
        fields(KX_SAVED_FIELD)                     \
    };
KX_COPIED_GROUPS(KX_GROUP_RECORD)
#undef KX_GROUP_RECORD

// The parameters of a texture object that the texture group carries.
struct SavedTextureObject {
    GLuint name;
    float borderColor[4];
    uint16_t minFilter;
    uint16_t magFilter;
    uint32_t wrapS, wrapT, wrapR;
    float maxLod, minLod;
    int32_t baseLevel, maxLevel;
    float priority;
};

struct TextureGroup {
    int activeTexture;
    uint32_t sphereMapCoords;
    uint32_t texGenEnables;
    uint32_t textureEnables;
    TextureUnit units[kTextureUnits];
    SavedTextureObject objects[kTextureUnits][3];  // by dimension code - 1
};

}  // namespace

// The save record of one level of the attribute stack.  The enable words
// are saved by every push; a group's record holds meaningful values only
// when its bit is in mask.
struct AttribStackEntry {
    uint32_t mask;
    EnableState enable;
#define KX_GROUP_MEMBER(name, bit, raster, fields) name##Group name;
    KX_COPIED_GROUPS(KX_GROUP_MEMBER)
#undef KX_GROUP_MEMBER
    TextureGroup texture;
};

struct ClientAttribStackEntry {
    uint32_t mask;
    VertexArrayState vertexArray;
    PixelStoreState pixelStore;
};

namespace {

enum class Direction { Save, Restore };

template <Direction D, class T>
void transfer(T& saved, T& live)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if constexpr (D == Direction::Save)
        std::memcpy(&saved, &live, sizeof(T));
    else
        std::memcpy(&live, &saved, sizeof(T));
}

#define KX_TRANSFER_FIELD(name, field) transfer<D>(record.name, gc->field);
#define KX_GROUP_TRANSFER(name, bit, raster, fields)                   \
    template <Direction D>                                             \
    void transfer_##name(GLContext* gc, AttribStackEntry& e)           \
    {                                                                  \
        [[maybe_unused]] auto& record = e.name;                        \
        fields(KX_TRANSFER_FIELD)                                      \
    }
KX_COPIED_GROUPS(KX_GROUP_TRANSFER)
#undef KX_GROUP_TRANSFER

struct CopiedGroup {
    uint32_t bit;
    uint32_t rasterBits;
    void (*save)(GLContext*, AttribStackEntry&);
    void (*restore)(GLContext*, AttribStackEntry&);
};

constexpr CopiedGroup kCopiedGroups[] = {
#define KX_GROUP_ROW(name, bit, raster, fields) \
    {bit, raster, transfer_##name<Direction::Save>, transfer_##name<Direction::Restore>},
    KX_COPIED_GROUPS(KX_GROUP_ROW)
#undef KX_GROUP_ROW
};

// The rasterEnables bits a group brings back even without the enable group.
constexpr uint32_t rasterBitsOf(uint32_t mask)
{
    if (mask & kGroupEnable)
        return ~0u;
    uint32_t r = 0;
    for (const CopiedGroup& g : kCopiedGroups)
        if (mask & g.bit)
            r |= g.rasterBits;
    return r;
}
static_assert(rasterBitsOf(kGroupColorBuffer | kGroupScissor) == 0x30074);

// Texture objects: the same fields in the object and in the save record.
template <class To, class From>
void copyTextureParameters(To& to, const From& from)
{
    std::memcpy(to.borderColor, from.borderColor, sizeof(to.borderColor));
    to.minFilter = from.minFilter;
    to.magFilter = from.magFilter;
    to.wrapS = from.wrapS;
    to.wrapT = from.wrapT;
    to.wrapR = from.wrapR;
    to.maxLod = from.maxLod;
    to.minLod = from.minLod;
    to.baseLevel = from.baseLevel;
    to.maxLevel = from.maxLevel;
    to.priority = from.priority;
}

constexpr GLenum kTextureTargets[3] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D};

void saveTexture(GLContext* gc, TextureGroup& s)
{
    const TextureState& t = gc->texture;
    s.activeTexture = t.activeTexture;
    s.sphereMapCoords = t.sphereMapCoords;
    s.texGenEnables = gc->enable.texGenEnables;
    s.textureEnables = gc->enable.textureEnables;
    for (int u = 0; u < kTextureUnits; ++u) {
        s.units[u] = t.textureUnits[u];
        for (int d = 0; d < 3; ++d) {
            TextureObject* o = t.textureUnits[u].boundTexture[d];
            SavedTextureObject& saved = s.objects[u][d];
            SpinReadHold hold(o->lockWord);
            saved.name = o->name;
            copyTextureParameters(saved, *o);
        }
    }
}

// Shared by both pops and the context copy: the unit state comes back,
// each target is bound to the saved name again and that object gets the
// saved parameters; every context watching the generation word then
// re-validates its textures.
void restoreTexture(GLContext* gc, const TextureGroup& s)
{
    TextureState& t = gc->texture;
    gc->enable.texGenEnables = s.texGenEnables;
    gc->enable.textureEnables = s.textureEnables;
    t.activeTexture = s.activeTexture;
    t.sphereMapCoords = s.sphereMapCoords;
    updateEyeSpaceNormalNeed(gc);
    if (gc->transform.matrixMode == GL_TEXTURE)
        gc->transform.currentMatrixStack = &gc->transform.textureStacks[t.activeTexture];
    for (int u = kTextureUnits - 1; u >= 0; --u) {
        TextureUnit& unit = t.textureUnits[u];
        const TextureUnit& saved = s.units[u];
        // Everything of the unit but its bindings, which follow the names.
        TextureUnit restored = saved;
        std::memcpy(restored.boundTexture, unit.boundTexture, sizeof(unit.boundTexture));
        unit = restored;
        unit.envModeChanged = 1;
        unit.envColorChanged = 1;
        for (int d = 0; d < 3; ++d) {
            const SavedTextureObject& object = s.objects[u][d];
            if (unit.boundTexture[d]->name != object.name)
                _glBindTexture(gc, u, kTextureTargets[d], object.name);
            TextureObject* o = unit.boundTexture[d];
            // A name that can no longer be bound to this target (another
            // context made it an object of another dimension) keeps the
            // object bound now untouched.
            if (o->name != object.name)
                continue;
            SpinWriteHold hold(o->lockWord);
            copyTextureParameters(*o, object);
            o->revalidate |= 1;
            ++o->changeCount;
        }
    }
    BumpTextureGeneration(gc->texture.textureGeneration);
}

void saveGroups(GLContext* gc, AttribStackEntry& e, uint32_t mask)
{
    e.mask = mask;
    e.enable = gc->enable;
    for (const CopiedGroup& g : kCopiedGroups)
        if (mask & g.bit)
            g.save(gc, e);
    if (mask & kGroupTexture)
        saveTexture(gc, e.texture);
}

enum class Restore { Pop, Copy };

// What a restore changed, for the render-path pop's enable blocks.
struct RestoreChanges {
    uint32_t lightEnables;
    uint32_t clipEnables;
    uint32_t rasterEnables;
};

// Restores the groups of mask from e with the side effects of each group;
// answers the enable words that changed.
template <Restore R>
RestoreChanges restoreGroups(GLContext* gc, AttribStackEntry& e, uint32_t mask)
{
    EnableState& en = gc->enable;
    const EnableState before = en;
    if (mask & kGroupEnable) {
        en = e.enable;
        // Which slots hold workaround lights is the adapter's state, not
        // the application's: it stays as the adapter has it.
        en.waLightSlot = before.waLightSlot;
        en.waLightMask = before.waLightMask;
        --gc->textureShared.ownTextureGeneration;
        if constexpr (R == Restore::Copy) {
            const bool differs = (before.rasterEnables ^ en.rasterEnables) & kRasterOcclusionTest;
            gc->visibility.occlusionTestPending = gc->header.renderMode == GL_RENDER && differs;
        }
    }
    for (const CopiedGroup& g : kCopiedGroups)
        if (mask & g.bit)
            g.restore(gc, e);
    // The processor's lighting cache follows the restored lights and their
    // enables, as glEnable of a light marks it.
    if (mask & (kGroupLighting | kGroupEnable))
        gc->light.lightingChanged = 1;
    if (mask & kGroupPixelMode)
        gc->pixel.pixelDirty |= kDirtyTransfer;
    if (mask & kGroupTransform) {
        TransformState& t = gc->transform;
        t.currentMatrixStack = matrixStackOf(gc, t.matrixMode);
    }
    if (mask & kGroupTexture)
        restoreTexture(gc, e.texture);
    if (mask & (kGroupEnable | kGroupLighting))
        updateEyeSpaceNormalNeed(gc);
    if (const uint32_t r = rasterBitsOf(mask))
        en.rasterEnables = (e.enable.rasterEnables & r) | (en.rasterEnables & ~r);
    return {before.lightEnables ^ en.lightEnables, before.clipEnables ^ en.clipEnables,
            before.rasterEnables ^ en.rasterEnables};
}

// The checks of both pops; answers the record to restore, or none.
AttribStackEntry* popEntry(GLContext* gc)
{
    if (refusedInsideBeginEnd(gc))
        return nullptr;
    AttributeState& a = gc->attrib;
    if (a.attribStackTop == a.attribStack) {
        recordError(gc, GL_STACK_UNDERFLOW);
        return nullptr;
    }
    return *--a.attribStackTop;
}

// The next level's record, allocated on the first push that reaches it,
// with top moved past it; none (GL_OUT_OF_MEMORY recorded when the record
// could not be made) when the stack is full or memory runs out.
template <class Entry>
Entry* pushSlot(GLContext* gc, Entry** stack, Entry**& top)
{
    if (refusedInsideBeginEnd(gc))
        return nullptr;
    if (top == stack + kAttribStackDepth) {
        recordError(gc, GL_STACK_OVERFLOW);
        return nullptr;
    }
    if (!*top)
        *top = static_cast<Entry*>(_glMalloc(gc, sizeof(Entry)));
    return *top ? *top++ : nullptr;
}

}  // namespace

void rout_PushAttrib(GLContext* gc, GLbitfield mask)
{
    AttributeState& a = gc->attrib;
    if (AttribStackEntry* e = pushSlot(gc, a.attribStack, a.attribStackTop))
        saveGroups(gc, *e, mask);
}

void out_PopAttrib(GLContext* gc)
{
    AttribStackEntry* e = popEntry(gc);
    if (!e)
        return;
    restoreGroups<Restore::Pop>(gc, *e, e->mask);
    gc->attrib.attributeDirty |= e->mask;
}

void rout_PopAttrib(GLContext* gc)
{
    AttribStackEntry* e = popEntry(gc);
    if (!e)
        return;  // refused: the render variant stays as it is
    const uint32_t mask = e->mask;
    const RestoreChanges changed = restoreGroups<Restore::Pop>(gc, *e, mask);
    uint32_t* w = gc->cmd.writePointer;
    // The groups' words in validation order; lighting after the
    // enable blocks, with the restored lights.
    const ValidationStep* lighting = nullptr;
    for (const ValidationStep& s : kValidationSteps) {
        if (!(mask & s.groups) || !s.write)
            continue;
        if (s.groups == kGroupLighting) {
            lighting = &s;
            continue;
        }
        w = reserveAt(gc, w, s.room);
        w = s.write(gc, w);
    }
    if (changed.lightEnables) {
        uint32_t lights = changed.lightEnables;
        // The workaround light gives its slot back first; the lights
        // block places it again when two lights remain.
        if (const int slot = gc->enable.waLightSlot; slot >= 0 && rgbaVisual(gc)) {
            gc->cmd.writePointer = w;
            DisableWALight(gc, slot);
            gc->enable.waLightSlot = -1;
            w = gc->cmd.writePointer;
            lights |= 1u << slot;
        }
        w = reserveAt(gc, w, 88 + kCurrentIndexWords);
        w = writeLightChanges(gc, w, lights);
        if ((lights & kLightLighting) && !(gc->enable.lightEnables & kLightLighting))
            w = writeLightingOffIndexWords(gc, w);
        updateEyeSpaceNormalNeed(gc);
    }
    if (changed.clipEnables) {
        w = reserveAt(gc, w, kFrustumReloadWords + 2);
        w = writeClipChanges(gc, w, changed.clipEnables);
    }
    if (rasterBitsOf(mask)) {
        w = reserveAt(gc, w, 70);
        w = writeRasterBlock(gc, w);
    }
    if (lighting) {
        w = reserveAt(gc, w, lighting->room);
        w = lighting->write(gc, w);
    }
    gc->cmd.writePointer = w;
    if ((changed.rasterEnables & kRasterOcclusionTest) && gc->header.renderMode == GL_RENDER) {
        if (gc->enable.rasterEnables & kRasterOcclusionTest)
            _glInitiateOcclusionTest(gc);
        else
            _glTerminateOcclusionTest(gc);
    }
    _glSelectVertexSpecialist(gc);
}

void rout_PushClientAttrib(GLContext* gc, GLbitfield mask)
{
    AttributeState& a = gc->attrib;
    ClientAttribStackEntry* e = pushSlot(gc, a.clientAttribStack, a.clientAttribStackTop);
    if (!e)
        return;
    e->mask = mask;
    if (mask & GL_CLIENT_VERTEX_ARRAY_BIT)
        e->vertexArray = gc->vertexArray;
    if (mask & GL_CLIENT_PIXEL_STORE_BIT)
        e->pixelStore = gc->pixel.pixelStore;
}

// The record form pops as the render form does: a push runs in every mode,
// so a pair in feedback or select mode must leave the stack as it found it.
void rout_PopClientAttrib(GLContext* gc)
{
    if (refusedInsideBeginEnd(gc))
        return;
    AttributeState& a = gc->attrib;
    if (a.clientAttribStackTop == a.clientAttribStack) {
        recordError(gc, GL_STACK_UNDERFLOW);
        return;
    }
    const ClientAttribStackEntry& e = **--a.clientAttribStackTop;
    if (e.mask & GL_CLIENT_VERTEX_ARRAY_BIT)
        gc->vertexArray = e.vertexArray;
    if (e.mask & GL_CLIENT_PIXEL_STORE_BIT) {
        gc->pixel.pixelStore = e.pixelStore;
        gc->pixel.pixelDirty |= kDirtyPackStore;
    }
}

void out_PopClientAttrib(GLContext* gc) { rout_PopClientAttrib(gc); }

GLboolean PipeCopyContext(GLContext* source, GLContext* destination, GLbitfield mask)
{
    // The destination must not be bound: a bound context belongs to the
    // thread drawing with it.
    if (!source || !destination || source == destination || destination->bind.pipeInfo)
        return GL_FALSE;
    // Texture names mean the same objects only within one name space.
    if (source->textureShared.textureSharedState != destination->textureShared.textureSharedState)
        mask &= ~kGroupTexture;
    auto* e = static_cast<AttribStackEntry*>(_glMalloc(destination, sizeof(AttribStackEntry)));
    if (!e)
        return GL_FALSE;
    saveGroups(source, *e, mask);
    restoreGroups<Restore::Copy>(destination, *e, mask);
    _glFree(destination, e);
    AttributeState& a = destination->attrib;
    const GLenum mode = destination->header.renderMode;
    if (mode == GL_RENDER || mode == kVisibilityRenderMode)
        a.attributeDirty2 |= mask;
    else
        a.attributeDirty |= mask;
    return GL_TRUE;
}
