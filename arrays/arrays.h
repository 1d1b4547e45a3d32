// What the vertex-array code shares between its files and with the
// emitters: the bit fields of the derived words, the stream step, the
// element address and the services the draw paths call.
#pragma once

#include "arrays/array_state.h"
#include "context.h"
#include "core/flush.h"

#include <cstdint>
#include <functional>

// Stream fields of streamTypeCodes and enabledStreamMask, one per array.
namespace field {
inline constexpr uint32_t Vertex = 0xF, Normal = 0x70, Color = 0xF80, EdgeFlag = 0x1000, Fog = 0x6000;
inline constexpr uint32_t Secondary = 0xF8000, Tex0 = 0x1F00000, Tex1 = 0x3E000000;
}  // namespace field

// Format-key bits: the 48 specialised formats below 0x40, and the bits that
// send a draw to the general walkers.
inline constexpr uint32_t kKeyGeneral = 0xFF000;
inline constexpr uint32_t kKeyV3D = 0x1, kKeyColor = 0x6, kKeyN3F = 0x8, kKeyTex = 0x30;

// The stream word of a draw and the key of its arrays.
inline uint32_t drawStreams(const VertexArrayState* a) { return a->streamTypeCodes & a->enabledStreamMask; }
inline uint32_t formatKey(const VertexArrayState* a) { return a->formatTypeBits & a->formatEnableBits; }

// Recomputes vertexStreamFormat and vertexSizeDwords from codes; answers
// the format word.
uint32_t _glComputeVtxStreamParameters(GLContext* gc, VertexArrayState* a, uint32_t codes);

// The stream step of the draw entries: the format words follow codes.
inline void updateStream(GLContext* gc, VertexArrayState* a, uint32_t codes)
{
    if (codes != a->streamCacheCode)
        _glComputeVtxStreamParameters(gc, a, codes);
}

// Element k of array `which` for primitive p: the base is read through the
// pointer list (a plain array's list is its own pointer).
inline const uint8_t* arrayBase(const VertexArrayState* a, int which, int p)
{
    const ClientArray& c = a->clientArrays[which];
    const void* const* list =
        reinterpret_cast<const void* const*>(reinterpret_cast<const uint8_t*>(c.pointerList) + p * c.pointerListStride);
    return static_cast<const uint8_t*>(*list);
}
inline const uint8_t* arrayElement(const VertexArrayState* a, int which, int p, int32_t k)
{
    return arrayBase(a, which, p) + k * a->clientArrays[which].stride;
}

// Client array state of the enable calls (GL_VERTEX_ARRAY and the other
// client capabilities): false for a value that names no array.
bool kxSetClientArrayEnabled(GLContext* gc, GLenum array, bool on);
// Whether the array is enabled (IsEnabled).
bool kxClientArrayEnabled(const GLContext* gc, GLenum array);

// --- what the draw paths call ------------------------------------------------

using DrawArrayProc = void (*)(GLContext*, VertexArrayState*, GLenum mode, GLint first, GLsizei count);
using DrawElementsProc = void (*)(GLContext*, VertexArrayState*, GLenum mode, GLsizei count, GLenum type,
                                  const GLvoid* indices);
// Multi-draws: the mode of primitive p lies modeStride bytes after that of
// p - 1 (stride 0: one mode for every primitive).
using MultiDrawArrayProc = void (*)(GLContext*, VertexArrayState*, const GLenum* modes, const GLint* firsts,
                                    const GLsizei* counts, GLsizei primcount, GLint modeStride);
using MultiDrawElementsProc = void (*)(GLContext*, VertexArrayState*, const GLenum* modes, const GLsizei* counts,
                                       GLenum type, const GLvoid* const* indices, GLsizei primcount, GLint modeStride);

// What a draw depends on besides the arrays: textures when their
// generation moved, the matrices, and unit 0's deferred texture coordinate
// and the deferred normal when asked for.
void kxPrepareArrayDraw(GLContext* gc, bool textures, bool texCoord, bool normal);

// Sends the current colour before a draw without a colour stream when a
// setter changed it; answers where to go on writing.
uint32_t* PendingColorPreamble(GLContext* gc, uint32_t* w);
// The colour word of the current-colour register: the current colour
// packed 0xAARRGGBB by its kind.
uint32_t kxPackedCurrentColor(const GLContext* gc);

// Batch culling by normals (GL_CULL_VERTEX_IBM): true when every normal of
// the batch faces the culled side.
bool _glCullVertexDA_N3F(GLContext* gc, int32_t count, const uint8_t* normals, int32_t stride);
bool _glCullVertexDE_N3F(GLContext* gc, int32_t count, const uint8_t* normalBase, int32_t stride,
                         const void* indices, uint32_t indexStep, uint32_t indexMask);
bool _glCullVertexDAGeneral(GLContext* gc, VertexArrayState* a, int32_t count, int32_t first, int p);
bool _glCullVertexDEGeneral(GLContext* gc, VertexArrayState* a, int32_t count, const void* indices,
                            uint32_t indexStep, uint32_t indexMask, int p);

// The stream walkers (mode -1: no header; 10-12: continuation codes) and
// the splitter of draws above kMaxStreamVertices.
uint32_t* doDrawArray(GLContext* gc, VertexArrayState* a, int mode, int32_t first, int32_t count,
                      int32_t headerCount, int p, int recordFlag, uint32_t* recordPointer);
void doDrawElements(GLContext* gc, VertexArrayState* a, int mode, int32_t count, int32_t headerCount,
                    const void* indices, uint32_t indexStep, uint32_t indexMask, int p);
void doDrawArray_unroll(GLContext* gc, VertexArrayState* a, int mode, int32_t first, int32_t count,
                        int32_t headerCount, int p);
void doDrawElements_unroll(GLContext* gc, VertexArrayState* a, int mode, int32_t count, int32_t headerCount,
                           const void* indices, uint32_t indexStep, uint32_t indexMask, int p);
uint32_t* doLargeDrawArray(GLContext* gc, VertexArrayState* a, int mode, int32_t first, int32_t count, int p,
                           int recordFlag, uint32_t* recordPointer);
void doLargeDrawElements(GLContext* gc, VertexArrayState* a, int mode, int32_t count, const void* indices,
                         uint32_t indexStep, uint32_t indexMask, int p);

// The stream preamble some display-driver settings ask for before a draw,
// after a submission when fewer than room dwords remain before limit.
void kxPutStreamPreamble(GLContext* gc, int32_t room);

// Whether the arrays of format key k lie interleaved in stream order, so
// that the block copy can move count vertices whole: each array with the
// stream's vertex stride, no polygon clipping, at least 16 vertices.  The
// multi-draw copy also takes packed colours (it reorders their bytes).
bool kxBlockCopyFits(const GLContext* gc, const VertexArrayState* a, uint32_t key, uint32_t count, bool packedColor);

// DrawElementsQUVA for the compile entry: the first error of the call's
// arguments (the Begin/End test aside), or GL_NO_ERROR; and the call's
// count vertices, gathered from its three index lists (the fourth list of
// the call is the texture coordinates' one), as the context's only arrays
// while draw runs.  False, with GL_OUT_OF_MEMORY recorded, when they do not
// fit in memory.
GLenum kxQuvaArgumentError(const GLContext* gc, GLenum mode, GLint count, const GLuint* vertexIndices,
                           const GLuint* normalIndices, const GLuint* texCoordIndices);
bool kxWithQuvaArrays(GLContext* gc, GLint count, const GLuint* vertexIndices, const GLuint* normalIndices,
                      const GLuint* texCoordIndices, const std::function<void()>& draw);

// The general entries.
void _glDrawArray_General(GLContext* gc, VertexArrayState* a, GLenum mode, GLint first, GLsizei count);
void _glDrawElements_General(GLContext* gc, VertexArrayState* a, GLenum mode, GLsizei count, GLenum type,
                             const GLvoid* indices);
void _glMultiDrawArray_General(GLContext* gc, VertexArrayState* a, const GLenum* modes, const GLint* firsts,
                               const GLsizei* counts, GLsizei primcount, GLint modeStride);
void _glMultiDrawElements_General(GLContext* gc, VertexArrayState* a, const GLenum* modes, const GLsizei* counts,
                                  GLenum type, const GLvoid* const* indices, GLsizei primcount, GLint modeStride);
void _glArrayElement_General(GLContext* gc, VertexArrayState* a, GLint i);

// The end of a draw whose packet may have continued over several buffers:
// the buffers the queue holds go with the hardware lock released.
inline void kxReleaseContinuation(GLContext* gc)
{
    if (gc->cmd.directAccessLocked == 1)
        gc->cmd.writePointer = _glUQUpdateFlushPollUnlock(gc, gc->cmd.writePointer);
}

// Whether a stream of this mode ends with the closing marker.
inline bool closingMarkerDue(const GLContext* gc, uint32_t mode)
{
    return mode == GL_LINE_LOOP || ((mode == GL_QUADS || mode == GL_POLYGON) && gc->raster.polygonModeNotFill);
}
inline constexpr uint32_t kClosingMarker[2] = {kClosingMarkerHeader, 0};
