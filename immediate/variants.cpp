// The render variants' substitution tables and the texture-coordinate traps
// of the texture-deferring variants 2 and 3.  Their vertex packets carry
// unit 0's coordinate without q, so a four-component coordinate sends all
// four at once and moves the context to variant 4, whose setters send their
// own packets.
#include "immediate/variants.h"

#include "immediate/context_policy.h"
#include "immediate/emit.h"
#include "immediate/immediate.h"
#include "immediate/neighbours.h"
#include "immediate/tex_coord.h"

#define KX_ENTRY(slot, fn) {Slot::slot, reinterpret_cast<void (*)()>(&fn)}

// Vertex tables: Vertex3, Vertex4, Vertex2, each in f, fv, d, dv, i, iv, s, sv.
#define KX_VERTEX_ENTRY(N, t, form) KX_ENTRY(Vertex##N##t, _rin_Vertex##N##t##_##form)
#define KX_VERTEX_ENTRIES_OF(N, form)                                                                        \
    KX_VERTEX_ENTRY(N, d, form), KX_VERTEX_ENTRY(N, dv, form), KX_VERTEX_ENTRY(N, i, form),                  \
        KX_VERTEX_ENTRY(N, iv, form), KX_VERTEX_ENTRY(N, s, form), KX_VERTEX_ENTRY(N, sv, form)
#define KX_VERTEX_TABLE(form, vertex3f, vertex3fv)                                                           \
    {KX_ENTRY(Vertex3f, vertex3f),        KX_ENTRY(Vertex3fv, vertex3fv),   KX_VERTEX_ENTRIES_OF(3, form),      \
     KX_VERTEX_ENTRY(4, f, form),         KX_VERTEX_ENTRY(4, fv, form),     KX_VERTEX_ENTRIES_OF(4, form),      \
     KX_VERTEX_ENTRY(2, f, form),         KX_VERTEX_ENTRY(2, fv, form),     KX_VERTEX_ENTRIES_OF(2, form)}

const SlotEntry _rin_ProcTable_Vertex_Cmap[24] =
    KX_VERTEX_TABLE(v_cmap, _rin_Vertex3f_v_cmap, _rin_Vertex3fv_v_cmap);
const SlotEntry _rin_ProcTable_Vertex_vn[24] = KX_VERTEX_TABLE(vn, _rin_Vertex3f_vn_asm, _rin_Vertex3fv_vn_asm);
const SlotEntry _rin_ProcTable_Vertex_vt[24] = KX_VERTEX_TABLE(vt, _rin_Vertex3f_vt_asm, _rin_Vertex3fv_vt_asm);
const SlotEntry _rin_ProcTable_Vertex_vnt[24] =
    KX_VERTEX_TABLE(vnt, _rin_Vertex3f_vnt_asm, _rin_Vertex3fv_vnt_asm);
const SlotEntry _rin_ProcTable_Vertex_v_SWW_TP_POLYCLIP[24] =
    KX_VERTEX_TABLE(v_SWW_TP_POLYCLIP, _rin_Vertex3f_v_SWW_TP_POLYCLIP, _rin_Vertex3fv_v_SWW_TP_POLYCLIP);
const SlotEntry _rin_ProcTable_Vertex_Cmap_SWW_TP_POLYCLIP[24] = KX_VERTEX_TABLE(
    v_cmap_SWW_TP_POLYCLIP, _rin_Vertex3f_v_cmap_SWW_TP_POLYCLIP, _rin_Vertex3fv_v_cmap_SWW_TP_POLYCLIP);

const SlotEntry _rinv_ProcTable_Defer_Normal[10] = {
    KX_ENTRY(Normal3b, _rinv_NormalDefer3b),       KX_ENTRY(Normal3bv, _rinv_NormalDefer3bv),
    KX_ENTRY(Normal3d, _rinv_NormalDefer3d),       KX_ENTRY(Normal3dv, _rinv_NormalDefer3dv),
    KX_ENTRY(Normal3f, _rinv_NormalDefer3f_asm),   KX_ENTRY(Normal3fv, _rinv_NormalDefer3fv_asm),
    KX_ENTRY(Normal3i, _rinv_NormalDefer3i),       KX_ENTRY(Normal3iv, _rinv_NormalDefer3iv),
    KX_ENTRY(Normal3s, _rinv_NormalDefer3s),       KX_ENTRY(Normal3sv, _rinv_NormalDefer3sv),
};

// Six groups in the type order d, dv, f, fv, i, iv, s, sv.
#define KX_TYPED(slot, fn, suffix, floats, floatsv)                                                          \
    KX_ENTRY(slot##d##suffix, fn##d##suffix), KX_ENTRY(slot##dv##suffix, fn##dv##suffix),                    \
        KX_ENTRY(slot##f##suffix, floats), KX_ENTRY(slot##fv##suffix, floatsv),                                        \
        KX_ENTRY(slot##i##suffix, fn##i##suffix), KX_ENTRY(slot##iv##suffix, fn##iv##suffix),                \
        KX_ENTRY(slot##s##suffix, fn##s##suffix), KX_ENTRY(slot##sv##suffix, fn##sv##suffix)
const SlotEntry _rinv_ProcTable_Defer_TexCoord[48] = {
    KX_TYPED(TexCoord1, _rinv_TexCoordDefer1, , _rinv_TexCoordDefer1f, _rinv_TexCoordDefer1fv),
    KX_TYPED(TexCoord2, _rinv_TexCoordDefer2, , _rinv_TexCoordDefer2f_asm, _rinv_TexCoordDefer2fv_asm),
    KX_TYPED(TexCoord4, _rinv_TexCoordTrap4, , _rinv_TexCoordTrap4f, _rinv_TexCoordTrap4fv),
    KX_TYPED(MultiTexCoord1, rinv_MultiTexCoordDefer1, ARB, rinv_MultiTexCoordDefer1fARB,
             rinv_MultiTexCoordDefer1fvARB),
    KX_TYPED(MultiTexCoord2, rinv_MultiTexCoordDefer2, ARB, rinv_MultiTexCoordDefer2fARB,
             rinv_MultiTexCoordDefer2fvARB),
    KX_TYPED(MultiTexCoord4, rinv_MultiTexCoordTrap4, ARB, rinv_MultiTexCoordTrap4fARB,
             rinv_MultiTexCoordTrap4fvARB),
};

#define KX_COLOR_ENTRY(N, t, suffix) KX_ENTRY(Color##N##t, _inv_Color##N##t##suffix)
#define KX_COLOR_ENTRIES(N)                                                                                  \
    KX_COLOR_ENTRY(N, b, _cmap), KX_COLOR_ENTRY(N, bv, _cmap), KX_COLOR_ENTRY(N, d, _cmap),                  \
        KX_COLOR_ENTRY(N, dv, _cmap), KX_COLOR_ENTRY(N, f, _cmap), KX_COLOR_ENTRY(N, fv, _cmap),             \
        KX_COLOR_ENTRY(N, i, _cmap), KX_COLOR_ENTRY(N, iv, _cmap), KX_COLOR_ENTRY(N, s, _cmap),              \
        KX_COLOR_ENTRY(N, sv, _cmap), KX_COLOR_ENTRY(N, ub, _cmap), KX_COLOR_ENTRY(N, ubv, _cmap),           \
        KX_COLOR_ENTRY(N, ui, _cmap), KX_COLOR_ENTRY(N, uiv, _cmap), KX_COLOR_ENTRY(N, us, _cmap),           \
        KX_COLOR_ENTRY(N, usv, _cmap)
#define KX_SECONDARY_ENTRY(t) KX_ENTRY(SecondaryColor3##t##EXT, inv_SecondaryColor3##t##_RGB)
#define KX_INDEX_ENTRY(t) KX_ENTRY(Index##t, _rinv_Index##t##_cmap)
const SlotEntry _rinv_ProcTable_Color_Cmap[58] = {
    KX_COLOR_ENTRIES(3),
    KX_COLOR_ENTRIES(4),
    KX_SECONDARY_ENTRY(b),
    KX_SECONDARY_ENTRY(bv),
    KX_SECONDARY_ENTRY(s),
    KX_SECONDARY_ENTRY(sv),
    KX_SECONDARY_ENTRY(i),
    KX_SECONDARY_ENTRY(iv),
    KX_SECONDARY_ENTRY(f),
    KX_SECONDARY_ENTRY(fv),
    KX_SECONDARY_ENTRY(d),
    KX_SECONDARY_ENTRY(dv),
    KX_SECONDARY_ENTRY(ub),
    KX_SECONDARY_ENTRY(ubv),
    KX_SECONDARY_ENTRY(us),
    KX_SECONDARY_ENTRY(usv),
    KX_SECONDARY_ENTRY(ui),
    KX_SECONDARY_ENTRY(uiv),
    KX_INDEX_ENTRY(d),
    KX_INDEX_ENTRY(dv),
    KX_INDEX_ENTRY(f),
    KX_INDEX_ENTRY(fv),
    KX_INDEX_ENTRY(s),
    KX_INDEX_ENTRY(sv),
    KX_INDEX_ENTRY(i),
    KX_INDEX_ENTRY(iv),
    KX_INDEX_ENTRY(ub),
    KX_INDEX_ENTRY(ubv),
};

void installTrapVariant(GLContext* gc)
{
    ProcTable* variant4 = gc->tables.renderProcs[4];
    gc->bind.specialistIndex = 4;
    gc->tables.specialistProcs = gc->tables.executeTable = variant4;
    ProcTable* active = gc->header.procs;
    if (active == gc->tables.compileProcs || active == variant4)
        return;
    gc->header.procs = variant4;
    *gc->header.procCell = variant4;
    if (gc->header.dispatchTable)
        SetGLAPIDispatchTable(gc->header.dispatchTable, variant4);
}

namespace {

// Unit 0's coordinate is in its packet already: a pending normal follows in
// the same group, then the limit test, and the variant changes.
void finishUnit0Trap(GLContext* gc, uint32_t* w)
{
    CurrentState& cur = gc->current;
    if (cur.normalPending) {
        *w++ = kNormalHeader;
        w = copyWords(w, cur.normal, 3);
        cur.normalPending = 0;
    }
    kxCommitWords(gc, w);
    cur.texCoordPending = 0;
    installTrapVariant(gc);
}

uint32_t* putTexCoord4(GLContext* gc, int unit, const uint32_t (&c)[4])
{
    storeTexCoord(gc->current, unit, c);
    uint32_t* w = gc->cmd.writePointer;
    *w++ = __glTexOpcodes[unit] | 0xF;
    return copyWords(w, c, 4);
}

template <class Ctx>
void texCoordTrap(const uint32_t (&c)[4])
{
    GLContext* gc = Ctx::get();
    finishUnit0Trap(gc, putTexCoord4(gc, 0, c));
}

// Unit 1 only sends its packet; the variant stays.
void multiTexCoordTrap(GLContext* gc, GLenum target, const uint32_t (&c)[4])
{
    int unit;
    if (!textureUnitOf(target, unit))
        return;
    uint32_t* w = putTexCoord4(gc, unit, c);
    if (unit == 1)
        kxCommitWords(gc, w);
    else
        finishUnit0Trap(gc, w);
}

}  // namespace

#define KX_DEFINE_TRAP_FORM(t, T, Ctx, twin)                                                                 \
    void _rinv_TexCoordTrap4##t##twin KX_VALUES_4(T)                                                         \
    {                                                                                                        \
        const uint32_t c[4] = KX_CONVERT_VALUES_4(valueBits);                                                \
        texCoordTrap<Ctx>(c);                                                                                \
    }                                                                                                        \
    void _rinv_TexCoordTrap4##t##v##twin(const T* v)                                                         \
    {                                                                                                        \
        const uint32_t c[4] = KX_CONVERT_POINTER_4(valueBits);                                               \
        texCoordTrap<Ctx>(c);                                                                                \
    }
#define KX_DEFINE_TRAP(N, t, T, ...)                                                                         \
    KX_DEFINE_TRAP_FORM(t, T, FastContext, )                                                                 \
    KX_DEFINE_TRAP_FORM(t, T, ThreadContext, _TS)                                                            \
    void rinv_MultiTexCoordTrap4##t##ARB KX_TARGET_VALUES_4(T)                                               \
    {                                                                                                        \
        const uint32_t c[4] = KX_CONVERT_VALUES_4(valueBits);                                                \
        multiTexCoordTrap(gc, target, c);                                                                    \
    }                                                                                                        \
    void rinv_MultiTexCoordTrap4##t##vARB(GLContext* gc, GLenum target, const T* v)                          \
    {                                                                                                        \
        const uint32_t c[4] = KX_CONVERT_POINTER_4(valueBits);                                               \
        multiTexCoordTrap(gc, target, c);                                                                    \
    }
KX_TEXCOORD_TRAP_CALLS(KX_DEFINE_TRAP, )
