// Begin and End on the render path (packets 0x22000001, 0xCC0 + mode and
// 0x22200001, 0) and on the record path of the feedback and select tables,
// which only opens and closes the primitive for the software vertex path.
#include "immediate/context_policy.h"
#include "immediate/emit.h"
#include "immediate/immediate.h"
#include "immediate/neighbours.h"

const uint8_t __modeNeeds_SWW_TP_POLYCLIP[10] = {0, 1, 0, 1, 0, 0, 1, 0, 0, 1};

namespace {

enum class BeginKind {
    Plain,     // variants 0 and 1, every colour-index variant but 5
    Texture,   // variants 2 to 4: textures brought up to date first
    Polyclip,  // variant 5: arms the polygon-clip marker as well
};

// Begin inside a primitive, then a mode beyond GL_POLYGON, are refused
// with nothing changed.
bool beginAllowed(GLContext* gc, GLenum mode)
{
    if (insidePrimitive(gc)) {
        recordError(gc, GL_INVALID_OPERATION);
        return false;
    }
    if (mode > kLastMode) {
        recordError(gc, GL_INVALID_ENUM);
        return false;
    }
    return true;
}

// The mode goes into the beginMode/flushCounter word in one store, after
// the matrix validation in the texturing and clipping Begins, so that the
// flushes validation causes do not count as flushes inside the primitive.
template <class Ctx, BeginKind K>
void beginRender(GLenum mode)
{
    GLContext* gc = Ctx::get();
    if (!beginAllowed(gc, mode))
        return;
    if constexpr (K == BeginKind::Polyclip)
        gc->tail.needsPolyclipMarker = __modeNeeds_SWW_TP_POLYCLIP[mode];
    if constexpr (K != BeginKind::Plain) {
        // Texture revalidation first: it sets the texture-matrix bits of
        // transformDirtyEnable that the matrix test reads.
        uint32_t generation = textureGenerationNow(gc);
        if (generation != ownTextureGeneration(gc)) {
            ownTextureGeneration(gc) = generation;
            RenValidateTexture(gc);
        }
    }
    if constexpr (K == BeginKind::Plain)
        beginEndWord(gc) = int32_t(mode);
    if (uint32_t groups = dirtyMatrixGroups(gc))
        _glValidateTransformState(gc, groups);
    if constexpr (K != BeginKind::Plain)
        beginEndWord(gc) = int32_t(mode);
    kxCommitWords(gc, putWords(gc->cmd.writePointer, kBeginHeader, beginWord(mode)));
}

// Every End disarms the polygon-clip marker, so that no later vertex of
// another variant or of an evaluator carries it.
template <class Ctx>
void endRender()
{
    GLContext* gc = Ctx::get();
    if (!insidePrimitive(gc)) {
        recordError(gc, GL_INVALID_OPERATION);
        return;
    }
    beginEndWord(gc) = kOutsidePrimitive;
    gc->tail.needsPolyclipMarker = 0;
    kxCommitWords(gc, putWords(gc->cmd.writePointer, kEndHeader, 0u));
}

template <class Ctx>
void beginRecord(GLenum mode)
{
    GLContext* gc = Ctx::get();
    if (!beginAllowed(gc, mode))
        return;
    if (uint32_t groups = dirtyMatrixGroups(gc) & kRecordPathMatrixGroups)
        _glValidateTransformState(gc, groups);
    beginEndWord(gc) = int32_t(mode);
    armLineStippleReset(gc);
    sfVertexCount(gc) = 0;
}

// The software path hands out a line or a triangle only when the vertex
// after it arrives, so at End at most one is still held; the software
// geometry finishes it.
template <class Ctx>
void endRecord()
{
    GLContext* gc = Ctx::get();
    if (insidePrimitive(gc))
        _glSFFinishPrimitive(gc);
    else
        recordError(gc, GL_INVALID_OPERATION);
    sfVertexCount(gc) = 0;
    beginEndWord(gc) = kOutsidePrimitive;
}

}  // namespace

#define KX_DEFINE_BEGIN_END(Ctx, suffix)                                                                     \
    void _rout_Begin##suffix(GLenum mode) { beginRender<Ctx, BeginKind::Plain>(mode); }                      \
    void _rout_Begin_texture##suffix(GLenum mode) { beginRender<Ctx, BeginKind::Texture>(mode); }            \
    void _rout_Begin_SWW_TP_POLYCLIP##suffix(GLenum mode) { beginRender<Ctx, BeginKind::Polyclip>(mode); }   \
    void _out_Begin##suffix(GLenum mode) { beginRecord<Ctx>(mode); }                                         \
    void _rin_End##suffix() { endRender<Ctx>(); }                                                            \
    void _rin_End_SWW_TP_POLYCLIP##suffix() { endRender<Ctx>(); }                                            \
    void _in_End##suffix() { endRecord<Ctx>(); }
KX_DEFINE_BEGIN_END(FastContext, )
KX_DEFINE_BEGIN_END(ThreadContext, _TS)

// The fast tables' Begins: the same work with the context from the global;
// one load of the beginMode/flushCounter word decides the first test.
void _rout_Begin_asm(GLenum mode) { beginRender<FastContext, BeginKind::Plain>(mode); }
void _rout_Begin_texture_asm(GLenum mode) { beginRender<FastContext, BeginKind::Texture>(mode); }
