// The texture-coordinate traps of the texture-deferring render variants 2
// and 3.  Their vertex packets carry unit 0's coordinate without q, so a
// four-component coordinate sends all four at once and moves the context to
// variant 4, whose setters send their own packets.
#include "core/proc_tables.h"
#include "immediate/context_policy.h"
#include "immediate/emit.h"
#include "immediate/immediate.h"
#include "immediate/neighbours.h"
#include "immediate/tex_coord.h"

namespace {

// Variant 4 becomes the context's variant: the specialist and execute
// tables follow at once, the active table unless a list is being compiled.
void installTrapVariant(GLContext* gc)
{
    ProcTable* variant4 = gc->tables.renderProcs[4];
    gc->bind.specialistIndex = 4;
    gc->tables.specialistProcs = gc->tables.executeTable = variant4;
    kxInstallProcTable(gc, variant4, ProcSwitch::Trap);
}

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
