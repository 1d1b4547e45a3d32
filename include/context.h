// GLContext: the record of one GL rendering context.  One zero-filled heap
// block holds the fixed record followed by one word per command-queue buffer
// (queueTailWords).  Its parts lie in a fixed order; each part is declared
// by the subsystem that owns it and set up by that subsystem's initialiser.
#pragma once

#include "gl.h"
#include "packets.h"
#include "proc_table.h"

#include "state/context_parts.h"
#include "pixel/texture_backend_state.h"

#include <cstdint>

struct UQueue;
struct UQBuffer;
struct PipeInfo;
struct TmInfo;
struct DriContext;

// Active table, its publication and the render mode.
struct ContextHeader {
    ProcTable* procs;             // active table; what internal callers call through
    ProcTable** procCell;         // where procs is published for the bound thread
    void** dispatchTable;         // the bound thread's host dispatch table, or none
    GLenum renderMode;            // GL_RENDER, GL_FEEDBACK, GL_SELECT or the visibility mode
    ParameterClipProc parameterClipProcs[2];  // select/feedback clip interpolators (lines, triangles)
};

// The context's side of its command queue.  Between packets writePointer
// stays below limit, so a fixed-size packet group of up to
// kMaxTestAfterWords words can be written before the limit is tested
// (packets.h).
struct CommandBuffer {
    UQueue* queue;                // none while tracing or discarding
    UQueue* boundQueue;
    UQBuffer* currentBuffer;
    uint32_t queueBookkeeping;    // closed buffers waiting in the pending list
    UQBuffer** queueTail;         // the pending list, oldest first (queueTailWords)
    uint32_t directAccessLocked;  // HardwareLock kept after a locked submission
    uint32_t* writePointer;
    uint32_t* end;
    uint32_t* limit;              // end less 52 bytes
    uint32_t bufferDwords;        // 1016
};

inline constexpr uint32_t kBufferDwords = 1016;
static_assert(kBufferSlackBytes % 4 == 0 && kBufferSlackBytes / 4 < kBufferDwords);

// Binding words, pending error and specialist index.
struct ContextBinding {
    bool boundOnce;
    PipeInfo* pipeInfo;
    void* binding;                 // the bound driver context's bindingCell
    TmInfo* tmInfo;
    uint32_t* occlusionResultWord;
    bool threadSafeTables;
    GLenum error;                  // pending GL error, written only while 0
    int specialistIndex;           // VertexSpecialist 0..4
};

// The drawing visual, written once by context creation.
struct VisualState {
    bool colorIndexMode;
    bool rgbaMode;
    int auxBuffers;
    bool hasAccumBuffer;
    bool doubleBuffer;
    bool hasDepthBuffer;
    bool hasStencilBuffer;
    bool hasAlphaBits;
    bool stereo;
    int overlayMode;
    int indexBits;
    int colorBits[4];
    int accumBits[4];
    int depthBits;
    int stencilBits;
    uint32_t stencilMaxValue;
    float depthUnit;
    GLbitfield presentBuffers;
};

struct ProcTableSet {
    ProcTable* specialistProcs;
    ProcTable* executeTable;
    ProcTable** executeTableCell;
    ProcTable* feedbackProcs;
    ProcTable* renderProcs[6];
    ProcTable* selectProcs;
    ProcTable* compileProcs;
};

struct ContextStrings {
    const char* vendorString;
    const char* versionString;
    const char* rendererString;
    const char* extensionsString;
    float indexScale;         // 256.0
    float inverseIndexScale;  // 1/256
};

// beginMode and flushCounter form one word: Begin stores the primitive with
// a zero high half, End stores 0xFFFFFFFF, so the word is negative exactly
// outside Begin/End.
struct BeginEndState {
    union {
        struct {
            int16_t beginMode;     // primitive of the open Begin, -1 outside
            int16_t flushCounter;  // buffer flushes since Begin, -1 outside
        };
        int32_t beginEndWord;
    };
    uint32_t bboxTested;
    uint16_t outcodeOr;
    uint16_t outcodeAnd;
    uint8_t bboxTestKind;  // 3: an octagon test found the volume inside; 1: a box test recorded outcodes
};
static_assert(sizeof(int16_t) * 2 == sizeof(int32_t));

struct ContextTail {
    uint32_t needsPolyclipMarker;
    DriContext* driContextPrivate;
    int drmFd;
    uint32_t arrayDrawnAttributes;  // kArrayDrawn* bits: what an array draw may have left in the adapter
    UQBuffer* queueTailWords[];  // NumUQB words follow the fixed record
};

struct GLContext {
    ContextHeader header;
    CommandBuffer cmd;
    ContextBinding bind;
    EnableState enable;
    TransformState transform;
    LightState light;
    FogState fog;
    EvaluatorGrids evalGrids;
    ListBaseState listBase;
    CurrentState current;
    RasterVertex rasterPos;
    VertexArrayState vertexArray;
    RasterState raster;
    PixelState pixel;
    TextureState texture;
    TextureBackEndState texBackEnd;
    AttributeState attrib;
    SFVertexScratch sfVertices;
    LightingCache lightingCache;
    EvaluatorMaps evalMaps;
    ClipScratch clipScratch;
    VisualState visual;
    RasterDerivedState rasterDerived;
    FeedbackState feedback;
    SelectState select;
    VisibilityState visibility;
    ListState list;
    PixelMapState pixelMaps;
    TextureSharedWords textureShared;
    ProcTableSet tables;
    ContextStrings strings;
    BeginEndState beginEnd;
    EvaluatorWork evalWork;
    ContextTail tail;
};

static_assert(offsetof(GLContext, header) == 0);
