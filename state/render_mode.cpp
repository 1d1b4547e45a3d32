// glRenderMode: the switch between rendering, feedback and selection, and
// what the mode being left returns.
#include "proc_functions.h"

#include "core/proc_tables.h"
#include "state/attribute_groups.h"
#include "state/lighting.h"
#include "state/specialist.h"
#include "state/state_common.h"
#include "state/visibility.h"
#include "swgeom/swgeom.h"

namespace {

bool knownMode(GLenum mode)
{
    return mode == GL_RENDER || mode == GL_FEEDBACK || mode == GL_SELECT || mode == kVisibilityRenderMode;
}

// Whether the mode has the buffer it writes.
bool hasBuffer(const GLContext* gc, GLenum mode)
{
    switch (mode) {
    case GL_FEEDBACK: return gc->feedback.feedbackBuffer != nullptr;
    case GL_SELECT: return gc->select.selectBuffer != nullptr;
    case kVisibilityRenderMode: return gc->visibility.visibilityBuffer != nullptr;
    default: return true;
    }
}

bool occlusionTestOn(const GLContext* gc) { return gc->enable.rasterEnables & kRasterOcclusionTest; }

// What the mode being left returns: the floats or hits written, -1 after
// an overflow, 0 from rendering.
GLint leave(GLContext* gc)
{
    switch (gc->header.renderMode) {
    case GL_FEEDBACK: {
        const FeedbackState& f = gc->feedback;
        return f.feedbackOverflow ? -1 : GLint(f.feedbackWritePointer - f.feedbackBuffer);
    }
    case GL_SELECT: return gc->select.selectOverflow ? -1 : gc->select.selectHitCount;
    case kVisibilityRenderMode:
        _glFlushOcclusionStreams(gc);
        return gc->visibility.visibilityOverflow ? -1 : gc->visibility.visibilityRecordCount;
    case GL_RENDER:
        // The open interval's count is kept: rendering again re-arms a
        // stopped test (enter).
        if (occlusionTestOn(gc))
            _glTerminateOcclusionTest(gc);
        return 0;
    default: return 0;
    }
}

// The render table the state asks for, after the state the record tables
// only marked has been sent.
ProcTable* backToRendering(GLContext* gc)
{
    if (gc->attrib.attributeDirty) {
        _glValidateAttributeState(gc, gc->attrib.attributeDirty);
        _glSelectVertexSpecialist(gc);
    }
    ProcTableSet& t = gc->tables;
    return (gc->transform.polyclipFlags & kTpPolyclip) ? t.renderProcs[5] : t.renderProcs[gc->bind.specialistIndex];
}

// Enters mode; answers the table it runs on, or none to keep the tables.
ProcTable* enter(GLContext* gc, GLenum mode, GLenum old)
{
    ProcTableSet& t = gc->tables;
    switch (mode) {
    case GL_FEEDBACK: {
        FeedbackState& f = gc->feedback;
        f.feedbackWritePointer = f.feedbackBuffer;
        f.feedbackOverflow = 0;
        // Feedback lights on the processor from the cache.
        gc->light.lightingChanged = 1;
        if (gc->enable.lightEnables & kLightColorMaterial)
            _glChangeMaterialColor(gc);
        return t.feedbackProcs;
    }
    case GL_SELECT: {
        SelectState& s = gc->select;
        s.selectWritePointer = s.selectBuffer;
        s.nameStackTop = s.nameStack;
        s.selectOverflow = 0;
        s.selectHitOpen = 0;
        s.selectHitCount = 0;
        s.selectOpenRecord = nullptr;
        return t.selectProcs;
    }
    case kVisibilityRenderMode: {
        // Rendered as in GL_RENDER; every name-stack change starts a stream.
        VisibilityState& v = gc->visibility;
        v.visibilityWritePointer = v.visibilityBuffer;
        v.visibilityOverflow = 0;
        v.visibilityRecordCount = 0;
        gc->select.nameStackTop = gc->select.nameStack;
        ProcTable* table = old == GL_FEEDBACK || old == GL_SELECT ? backToRendering(gc) : nullptr;
        _glStartOcclusionStream(gc);
        return table;
    }
    default: {  // GL_RENDER
        ProcTable* table = old == GL_FEEDBACK || old == GL_SELECT ? backToRendering(gc) : nullptr;
        if (occlusionTestOn(gc))
            _glInitiateOcclusionTest(gc);
        return table;
    }
    }
}

}  // namespace

GLint out_RenderMode(GLContext* gc, GLenum mode)
{
    if (refusedInsideBeginEnd(gc))
        return 0;
    if (!knownMode(mode)) {
        recordError(gc, GL_INVALID_ENUM);
        return 0;
    }
    // A mode without its buffer is refused before anything changes: the
    // old mode, its count and a running occlusion test stay as they are.
    if (!hasBuffer(gc, mode)) {
        recordError(gc, GL_INVALID_OPERATION);
        return 0;
    }
    const GLenum old = gc->header.renderMode;
    const GLint result = leave(gc);
    if (ProcTable* table = enter(gc, mode, old)) {
        ProcTableSet& t = gc->tables;
        t.specialistProcs = t.executeTable = table;
        kxInstallProcTable(gc, table, ProcSwitch::RenderMode);
    }
    gc->header.renderMode = mode;
    return result;
}
