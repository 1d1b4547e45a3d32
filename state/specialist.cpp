/*
 * Picks the proc table that rendering runs on from the texture, lighting and polygon-clip state,
 * and writes the register words of two lighting workarounds. The selection remembers its last
 * answer in the context and returns early while that still holds. The workaround writers come in
 * pairs: the second call rewrites from the context's state what the first one overrode. Reserving
 * room can move the write position, so each step continues from the pointer the previous one
 * returned.
 */
#include "state/specialist.h"

#include "core/proc_tables.h"
#include "state/attribute_groups.h"
#include "state/services.h"
#include "state/state_common.h"

#include <cmath>

void _glSelectVertexSpecialist(GLContext* gc)
{
    const uint32_t textures = gc->enable.textureEnables;
    int index;
    // A 3D texture takes variant 4, lit or not. Otherwise bit 0 means lighting and 2 means
    // textured, except that sphere-map coordinates force 3 even when unlit.
    if (textures & kAnyUnitTexture3D) {
        index = 4;
    } else {
        if (textures & kAnyUnitTexture) {
            index = (gc->enable.texGenEnables && gc->texture.sphereMapCoords) ? 3 : 2;
        } else {
            index = 0;
            uint32_t generation = *gc->texture.textureGeneration;
            if (generation != gc->textureShared.ownTextureGeneration) {
                gc->textureShared.ownTextureGeneration = generation;
                RenValidateTexture(gc);
            }
        }
        if (gc->enable.lightEnables & kLightLighting)
            index |= 1;
    }
    ProcTableSet& t = gc->tables;
    ProcTable* table = (gc->transform.polyclipFlags & kTpPolyclip) ? t.renderProcs[5] : t.renderProcs[index];
    // Both tests are needed: polygon clipping can change the table while the index stays, and
    // under clipping the index can change while the table stays renderProcs[5]. The index must
    // still be stored then, since returning from feedback or selection reads it.
    if (index == gc->bind.specialistIndex && table == t.specialistProcs)
        return;
    // A normal or texture coordinate the old variant deferred goes out now:
    // the new variant's vertices may not carry it.
    kxSendPendingAttributes(gc);
    gc->bind.specialistIndex = index;
    t.specialistProcs = t.executeTable = table;
    // While a list is compiled the compile table stays active; EndList
    // installs the specialist.
    kxInstallProcTable(gc, table, ProcSwitch::RenderVariant);
}

void selectPlane(const float frustumPlanes[6][4], const float plane[4], int result[2])
{
    // Only the frustum normals are normalised; the length of plane scales all six values alike and
    // leaves their order unchanged. Values 0.2, 0.9, 0.5 give planes 1 and 2. On a tie the lower
    // index stays best, and a zero-length frustum normal gives NaN, which fails both comparisons.
    double best = -2.0, second = -2.0;
    int bestIndex = -1, secondIndex = -1;
    for (int j = 0; j < 6; ++j) {
        const float* f = frustumPlanes[j];
        double dot = double(f[0]) * plane[0] + double(f[1]) * plane[1] + double(f[2]) * plane[2];
        double v = dot / std::sqrt(double(f[0]) * f[0] + double(f[1]) * f[1] + double(f[2]) * f[2]);
        if (v > best) {
            second = best;
            secondIndex = bestIndex;
            best = v;
            bestIndex = j;
        } else if (v > second) {
            second = v;
            secondIndex = j;
        }
    }
    result[0] = bestIndex;
    result[1] = secondIndex;
}

uint32_t* writeNormalMatrix(GLContext* gc, uint32_t* w, bool negate)
{
    // Skips elements 3, 7 and 11, so nine floats follow the header, one for each bit of 0x1FF.
    static constexpr int kUpperLeft[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    const float* m = matrixValues(gc->transform.inverseModelview);
    *w++ = blockHeader(bank::NormalMatrix, 0x1FF);
    for (int i : kUpperLeft)
        *w++ = floatWord(negate ? -m[i] : m[i]);
    return w;
}

namespace {

uint32_t* writeColorMaterialFace(GLContext* gc, uint32_t* w, bool swapped)
{
    const LightState& l = gc->light;
    return putWords(w, registerHeader(reg::ColorMaterialFace + colorMaterialFaceCode(l.colorMaterialFace, swapped)),
                    colorMaterialParameterCode(l.colorMaterialParameter));
}

}  // namespace

uint32_t* EnableSWWConstAlpha(GLContext* gc, uint32_t* w)
{
    // 2 polygon words, 10 for the matrix and 2 for the face code make 14; the material's 19 bring
    // the set to kEnableSwwWords.
    w = reserveAt(gc, w, 14);
    // Bit 0x10 follows the opposite winding to the one in DisableSWWConstAlpha, which exchanges
    // front and back.
    w = putWords(w, stateHeader(statereg::Polygon, 0x07), gc->raster.frontFace == GL_CW ? 0x3u : 0x13u);
    w = writeNormalMatrix(gc, w, true);
    w = writeColorMaterialFace(gc, w, true);
    w = reserveAt(gc, w, 19);
    return writeMaterial(w, gc->light.materials[1], 1);
}

uint32_t* DisableSWWConstAlpha(GLContext* gc, uint32_t* w)
{
    const bool twoSided = (gc->enable.lightEnables & kLightLighting) && gc->light.lightModelTwoSide;
    w = reserveAt(gc, w, 14);
    w = putWords(w, stateHeader(statereg::Polygon, 0x07),
                 gc->raster.polygonModeBits | (gc->raster.frontFace == GL_CW ? 0x10u : 0u) | (twoSided ? 0x100u : 0u));
    w = writeNormalMatrix(gc, w, false);
    w = writeColorMaterialFace(gc, w, false);
    w = reserveAt(gc, w, 19);
    // Both materials are sent, front to 1 and back to 2, because the enabling set put the back
    // material in the front registers.
    w = writeMaterial(w, gc->light.materials[0], 1);
    w = reserveAt(gc, w, 19);
    return writeMaterial(w, gc->light.materials[1], 2);
}

int EnableWALight(GLContext* gc)
{
    const EnableState& e = gc->enable;
    // Searches downward past lights that are enabled or already borrowed. The chosen slot is not
    // recorded here, so until the caller does that, a second call would find the same one.
    int slot = kMaxLights - 1;
    while (slot >= 0 && ((e.lightEnables & (1u << slot)) || slot == e.waLightSlot || (e.waLightMask & (1u << slot))))
        --slot;
    if (slot < 0)
        return -1;
    uint32_t* w = reserveAt(gc, gc->cmd.writePointer, 14);
    w = putWords(w, blockHeader(bank::LightAmbient + slot, 0x7), 0u, 0u, 0u, blockHeader(bank::LightDiffuse + slot, 0x7),
                 0u, 0u, 0u, blockHeader(bank::LightSpecular + slot, 0x7), 0u, 0u, 0u);
    gc->cmd.writePointer = writeLightEnable(w, slot, true);
    return slot;
}

void DisableWALight(GLContext* gc, int slot)
{
    // Accepts the -1 of a failed EnableWALight, so the caller can pass its answer on unchecked.
    if (slot < 0)
        return;
    uint32_t* w = reserveAt(gc, gc->cmd.writePointer, 14);
    w = writeLightColors(gc, w, slot);
    gc->cmd.writePointer = writeLightEnable(w, slot, false);
}
