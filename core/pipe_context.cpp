// Creation, binding, release, list sharing and destruction of a GLContext.
#include "core/pipe_context.h"

#include "context.h"
#include "core/build_identity.h"
#include "core/chip_status.h"
#include "core/configuration.h"
#include "core/error.h"
#include "core/flush.h"
#include "core/proc_tables.h"
#include "core/screen.h"
#include "core/stubs.h"
#include "proc_functions.h"

#include <cmath>

// Creates, binds, releases and destroys GL contexts. Creation allocates one zeroed record and
// fills it in a fixed order: proc tables, visual, initial state, shared name spaces,
// active-texture record; a failed step hands back what the earlier ones took. Binding publishes
// the context's proc table to the thread, attaches the pipe and the queue, and on the first bind
// does the hardware and texture-manager setup that needs a pipe. Release syncs the open command
// buffer and detaches; destruction frees the members and, last, the record. The version text is
// shared by the whole process.
const char* const kExtensionsString =
    "GL_ARB_multitexture GL_ARB_transpose_matrix GL_EXT_422_pixels GL_EXT_abgr GL_EXT_bgra GL_EXT_blend_color "
    "GL_EXT_blend_func_separate GL_EXT_blend_logic_op GL_EXT_blend_minmax GL_EXT_blend_subtract "
    "GL_EXT_color_subtable GL_EXT_compiled_vertex_array GL_EXT_fog_coord GL_EXT_multi_draw_arrays "
    "GL_EXT_packed_pixels GL_EXT_polygon_offset GL_EXT_rescale_normal GL_EXT_secondary_color "
    "GL_EXT_separate_specular_color GL_EXT_stencil_wrap GL_EXT_subtexture GL_EXT_texture3D "
    "GL_EXT_texture_color_table GL_EXT_texture_edge_clamp GL_EXT_texture_env_add GL_EXT_texture_env_combine "
    "GL_EXT_texture_lod GL_EXT_texture_object GL_EXT_vertex_array GL_KVX_lock_texture GL_HP_occlusion_test "
    "GL_IBM_clip_check GL_IBM_cull_vertex GL_IBM_load_named_matrix GL_IBM_multi_draw_arrays "
    "GL_IBM_multimode_draw_arrays GL_IBM_pixel_filter_hint GL_IBM_occlusion_cull GL_IBM_rasterpos_clip "
    "GL_IBM_rescale_normal GL_IBM_texture_clamp_nodraw GL_IBM_texture_mirrored_repeat GL_IBM_vertex_array_lists "
    "GL_IBM_YCbCr GL_SGI_texture_color_table GL_SUN_vertex GL_QUVA_YUV GL_SGI_color_matrix";

namespace {

// One writable copy per process: the first context replaces the X that
// stands for the minor version, and every later one reports the same.
char versionText[] = "1.X.2092 (X4.2.0-1.9.26)";
constexpr uint32_t kSettingsOpenGL11 = 0x4000000;  // settings word 0, bit 26

// The occlusion test's enable bit in rasterEnables.
constexpr uint32_t kOcclusionTestEnable = 0x80000;
// Compared with the derived draw-buffer field, which does not hold the GL enum: GL_FRONT_AND_BACK
// is 0x0408.
constexpr uint32_t kDrawFrontAndBack = 8;

// The first call gives 1.1.2092 when the settings bit is set and 1.2.2092 otherwise. The character
// is then no longer X, so later settings changes have no effect.
void latchVersion()
{
    if (versionText[2] == 'X')
        versionText[2] = GlobalConfiguration.settings.settingsFlags & kSettingsOpenGL11 ? '1' : '2';
}

// Masks every x87 exception on the calling thread; precision and rounding
// stay as they were.
void maskFloatingPointExceptions()
{
    unsigned short control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    // fldcw replaces the whole control word, so the bits are ORed into the value just read;
    // loading the constant alone would reset the precision and rounding fields.
    control |= kX87ControlBits;
    __asm__ volatile("fldcw %0" : : "m"(control));
}

// The generation word a context watches: the shared one in RGBA; in colour
// index a word of its own, where only its own texture changes count.
void watchTextureGeneration(GLContext* gc)
{
    TextureSharedWords& words = gc->textureShared;
    words.ownTextureGeneration = words.textureSharedState->generation;
    words.indexTextureGeneration = words.ownTextureGeneration;
    // In RGBA this points into the shared state itself, so the function must run again whenever
    // textureSharedState is replaced. It also needs visual.rgbaMode to be set already.
    gc->texture.textureGeneration =
        gc->visual.rgbaMode ? &words.textureSharedState->generation : &words.indexTextureGeneration;
}

// Frees the array before the record that holds its pointer, and clears the field so that a second
// call returns early.
void freeActiveTextureRecord(GLContext* gc)
{
    ActiveTextureRecord* record = gc->textureShared.activeTextureRecord;
    if (!record)
        return;
    _glFree(gc, record->objects);
    _glFree(gc, record);
    gc->textureShared.activeTextureRecord = nullptr;
}

// Everything the record owns, then the record; for creation that fails
// after the proc tables exist.
void releaseUnfinishedContext(GLContext* gc)
{
    // The members are reached through gc, so the record goes last. No kTmContextDeleted is sent,
    // because kTmContextCreated goes out only at the first bind.
    _glCleanContext(gc);
    freeActiveTextureRecord(gc);
    _glFree(gc, gc);
}

}  // namespace

// Hands out the process-wide buffer, which the caller must not free; until a context has been
// initialised it still reads 1.X.
const char* kxVersionString()
{
    return versionText;
}

GLContext* PipeCreateContext(const ContextModes* modes, int fd, DriContext* driContext)
{
    // A negative NumUQB counts as zero; a value of 4 adds room for four buffer pointers behind the
    // record.
    const uint32_t buffers = uint32_t(GlobalConfiguration.settings.NumUQB > 0 ? GlobalConfiguration.settings.NumUQB : 0);
    // Later code relies on the zeroes: null members tell the clean-up what was not built yet, and
    // boundOnce and threadSafeTables start false.
    auto* gc = static_cast<GLContext*>(_glCalloc(nullptr, 1, uint32_t(sizeof(GLContext) + buffers * sizeof(UQBuffer*))));
    if (!gc)
        return nullptr;
    gc->tail.driContextPrivate = driContext;
    gc->tail.drmFd = fd;
    if (driContext && driContext->driScreen)
        gc->bind.tmInfo = tm_GetTMInfo(driContext->driScreen->screenPrivate);
    // This points into the record itself, so a context cannot be moved or copied bytewise.
    gc->cmd.queueTail = gc->tail.queueTailWords;
    gc->cmd.bufferDwords = kBufferDwords;
    // The cell holds the address of the field, not its value, so it also follows the assignment
    // PipeSetupVisual makes later.
    gc->tables.executeTableCell = &gc->tables.executeTable;
    gc->strings.extensionsString = kExtensionsString;
    // On failure the function has already freed its own tables, which leaves only the record to
    // free.
    if (!_glCreateProcTables(gc)) {
        _glFree(gc, gc);
        return nullptr;
    }
    PipeSetupVisual(gc, modes);
    if (!_glInitializeContext(gc)) {
        releaseUnfinishedContext(gc);
        return nullptr;
    }
    // A width of -1 marks a viewport nobody has set; PipeSetContext looks for it and substitutes
    // the pipe's size.
    gc->transform.viewport[2] = -1.0f;

    // Creation fails as a whole when a name space or the active-texture
    // record is missing: later code relies on all three.
    gc->list.listSharedState = _glCreateListSharedState(gc);
    gc->textureShared.textureSharedState = _glCreateTextureSharedState(gc);
    if (!gc->list.listSharedState || !gc->textureShared.textureSharedState) {
        releaseUnfinishedContext(gc);
        return nullptr;
    }
    watchTextureGeneration(gc);
    auto* record = static_cast<ActiveTextureRecord*>(_glCalloc(gc, 1, sizeof(ActiveTextureRecord)));
    if (record)
        record->objects = static_cast<uint32_t*>(_glCalloc(gc, 4, sizeof(uint32_t)));
    // Stored before the test, so that the clean-up finds a record whose objects array could not be
    // allocated.
    gc->textureShared.activeTextureRecord = record;
    if (!record || !record->objects) {
        releaseUnfinishedContext(gc);
        return nullptr;
    }
    return gc;
}

void PipeSetupVisual(GLContext* gc, const ContextModes* modes)
{
    VisualState& v = gc->visual;
    v.rgbaMode = modes->rgbaMode != 0;
    v.colorIndexMode = !v.rgbaMode;
    // rgbaMode must be set by now: the visual rules choose their function families by it.
    kxCompleteProcTables(gc);
    gc->header.procs = gc->tables.executeTable = gc->tables.renderProcs[0];
    gc->strings.indexScale = 256.0f;
    gc->strings.inverseIndexScale = 1.0f / 256.0f;

    v.presentBuffers = GL_COLOR_BUFFER_BIT;
    const int accum[4] = {modes->accumRedBits, modes->accumGreenBits, modes->accumBlueBits, modes->accumAlphaBits};
    int accumSum = 0;
    for (int i = 0; i < 4; ++i) {
        v.accumBits[i] = accum[i];
        accumSum += accum[i];
    }
    v.hasAccumBuffer = accumSum != 0;
    if (v.hasAccumBuffer)
        v.presentBuffers |= GL_ACCUM_BUFFER_BIT;

    // 24 depth bits give a depthUnit of 2^-23 and 16 bits give 2^-15; without a depth buffer it is
    // 1.
    v.depthBits = modes->depthBits;
    v.hasDepthBuffer = v.depthBits != 0;
    // 1 / 2^(depthBits - 1): a power of two, exact in single precision.
    v.depthUnit = v.hasDepthBuffer ? std::ldexp(1.0f, 1 - v.depthBits) : 1.0f;
    if (v.hasDepthBuffer)
        v.presentBuffers |= GL_DEPTH_BUFFER_BIT;

    v.stencilBits = modes->stencilBits;
    v.hasStencilBuffer = v.stencilBits != 0;
    // 8 bits give 255. From 32 bits on the maximum is written out, because shifting a 32-bit value
    // by 32 is undefined.
    v.stencilMaxValue = !v.hasStencilBuffer ? 0 : v.stencilBits >= 32 ? 0xffffffffu : (1u << v.stencilBits) - 1;
    if (v.hasStencilBuffer)
        v.presentBuffers |= GL_STENCIL_BUFFER_BIT;

    v.auxBuffers = modes->auxBuffers;
    v.doubleBuffer = modes->doubleBuffer != 0;
    v.stereo = modes->stereo != 0;
    v.indexBits = v.colorIndexMode ? modes->colorBits : 0;  // an RGBA visual has no index bits
    v.colorBits[0] = modes->redBits;
    v.colorBits[1] = modes->greenBits;
    v.colorBits[2] = modes->blueBits;
    v.colorBits[3] = modes->alphaBits;
    // Taken from the byte in modes, whereas v.colorIndexMode is the negation of rgbaMode; the two
    // need not agree.
    v.overlayMode = modes->colorIndexMode;
    v.hasAlphaBits = modes->alphaBits != 0;
}

// Only the texture state can fail. The remaining initialisers still run after that, and the
// failure is reported at the end.
GLboolean _glInitializeContext(GLContext* gc)
{
    maskFloatingPointExceptions();
    // The evaluator basis cache is zero with the record, so the first
    // evaluation computes its basis.
    gc->header.renderMode = GL_RENDER;
    _glInitAttributeState(gc);
    _glInitRasterState(gc);
    _glInitPixelState(gc);
    _glInitVertexState(gc);
    _glInitCurrentState(gc);
    _glInitLightState(gc);
    _glInitFogState(gc);
    // Without its default texture objects a context has nothing to bind.
    const GLboolean texturesReady = _glInitTextureState(gc);
    _glInitTransformState(gc);
    _glInitVertexArrayState(gc);
    _glInitEvaluatorState(gc);
    _glInitFeedback(gc);
    _glInitSelect(gc);
    _glInitVisibility(gc);
    _glInitListState(gc);
    gc->strings.vendorString = kVendorString;
    latchVersion();
    gc->strings.versionString = versionText;
    gc->strings.rendererString = kRendererString;
    gc->beginEnd.beginEndWord = -1;
    gc->beginEnd.bboxTested = 0;
    return texturesReady;
}

void PipeSetContext(GLContext* gc, PipeBinding binding, ProcTable** procCell, void** dispatchTable, bool threadSafe)
{
    // Remembered so that kxInstallProcTable can publish later table switches and
    // PipeReleaseContext can put the no-op table there.
    gc->header.procCell = procCell;
    *procCell = gc->header.procs;
    gc->header.dispatchTable = dispatchTable;
    if (dispatchTable) {
        // The refill changes the tables in place and runs only when the thread kind differs from
        // the last one. It must precede the copy below, which would otherwise hand the host the
        // old functions.
        if (threadSafe != gc->bind.threadSafeTables) {
            if (threadSafe)
                SetupThreadSafeProcs(gc);
            else
                SetupFastProcs(gc);
            gc->bind.threadSafeTables = threadSafe;
        }
        SetGLAPIDispatchTable(dispatchTable, gc->header.procs);
    }

    PipeInfo* pipe = static_cast<PipeInfo*>(binding.bindingCell[0]);
    gc->bind.pipeInfo = pipe;
    gc->cmd.boundQueue = binding.queue;
    gc->bind.binding = binding.bindingCell;
    // With a trace prefix or discard bit 0 set, cmd.queue stays null while boundQueue still
    // records the real queue.
    const bool noSubmission = GlobalConfiguration.traceFilePrefix || (GlobalConfiguration.discardRasterStream & 1);
    gc->cmd.queue = noSubmission ? nullptr : binding.queue;
    _glUQPoll(gc);

    if (!gc->bind.boundOnce) {
        gc->bind.occlusionResultWord = &pipe->occlusionResult;
        kxOcclusionResultWord(pipe, &pipe->occlusionResult);
        gc->bind.boundOnce = true;
        pipe->textureRestore = 0;
        GLuint answer = 0;
        ZarnManageTexture(gc, kTmContextCreated, nullptr, &answer);
        ZarnInitHWContext(gc);
    }
    // GL viewport widths are not negative, so the mark cannot be mistaken for a width the
    // application set, and a viewport it did set survives rebinding.
    if (gc->transform.viewport[2] == -1.0f) {
        rout_Scissor(gc, 0, 0, pipe->width, pipe->height);
        rout_Viewport(gc, 0, 0, pipe->width, pipe->height);
    }
    AttributeState& a = gc->attrib;
    // Both words are cleared after validation, so a bit raised during validation is dropped too.
    if (a.attributeDirty | a.attributeDirty2) {
        _glValidateAttributeState(gc, a.attributeDirty | a.attributeDirty2);
        a.attributeDirty = a.attributeDirty2 = 0;
    }
    // The pending flag carries no direction; the enable bit as it stands now decides between
    // starting and ending the test.
    if (gc->visibility.occlusionTestPending) {
        gc->visibility.occlusionTestPending = 0;
        if (gc->enable.rasterEnables & kOcclusionTestEnable)
            _glInitiateOcclusionTest(gc);
        else
            _glTerminateOcclusionTest(gc);
    }
}

// header.procs keeps its value, so the next bind publishes the table that was active before the
// release.
void PipeReleaseContext(GLContext* gc)
{
    // A stray call through the thread's published table now does nothing;
    // the binding clears the thread's cells right after.
    if (gc->header.procCell)
        *gc->header.procCell = const_cast<ProcTable*>(&_noopProcTable);
    if (gc->cmd.currentBuffer) {
        // The copy comes before the sync so that anything it writes to the buffer lies before the
        // write pointer handed over.
        if ((GlobalConfiguration.settings.settingsFlags & overlayFrontToBackCopy) && gc->visual.overlayMode &&
            gc->rasterDerived.drawBuffer == kDrawFrontAndBack)
            _CopyOverlayFrontToBack(gc);
        _glUQSync(gc, gc->cmd.writePointer);
    }
    gc->cmd.currentBuffer = nullptr;
    gc->cmd.writePointer = nullptr;
    gc->cmd.queue = nullptr;
    gc->bind.pipeInfo = nullptr;
}

GLboolean PipeShareLists(GLContext* gc, GLContext* shareGc)
{
    // The context gives up its own name spaces before it takes those of shareGc. The generation
    // pointer leads into the old texture state, hence the new call to watchTextureGeneration.
    _glFreeListState(gc);
    _glFreeTextureSharedState(gc);
    gc->list.listSharedState = _glShareListSharedState(shareGc);
    gc->textureShared.textureSharedState = _glShareTextureSharedState(shareGc);
    watchTextureGeneration(gc);
    return GL_TRUE;
}

// Unlike releaseUnfinishedContext, this tells the texture manager, and does so while the record
// still exists.
void PipeDestroyContext(GLContext* gc)
{
    _glCleanContext(gc);
    GLuint answer = 0;
    ZarnManageTexture(gc, kTmContextDeleted, nullptr, &answer);
    freeActiveTextureRecord(gc);
    _glFree(gc, gc);
}

// Leaves the active-texture record and gc itself to the caller. header.procs still holds the
// address of a freed table afterwards, so the context must not be bound again.
void _glCleanContext(GLContext* gc)
{
    _glFree(gc, gc->visibility.occlusionSlots);
    gc->visibility.occlusionSlots = nullptr;
    _glFreeEvaluatorState(gc);
    _glFreeListState(gc);
    _icd_glFreeAttributeState(gc);
    _glFreePixelState(gc);
    _glFreeTexObjectMachine(gc);
    _glFreeProcTables(gc);
}
