// Hardware list items: array draws whose vertex stream packets were
// written once at EndList and are handed to the adapter as they are, from
// system memory or, after the first execution, from an AGP object.
#pragma once

#include "arrays/array_state.h"
#include "context.h"
#include "dlist/array_items.h"
#include "dlist/list_state.h"

#include <cstddef>
#include <cstdint>

// Storage kinds (bits 0-1 of storageKind) and the bit that says the move
// into AGP memory has been tried.
inline constexpr uint32_t kHWStorageAgp = 0;
inline constexpr uint32_t kHWStorageSystem = 2;
inline constexpr uint32_t kHWStorageMask = 3;
inline constexpr uint32_t kHWAgpAttempted = 0x80000000u;

// The payload of a MultiDrawArraysHW item: this record, then subDrawCount
// SubDrawRecords, then (tree items only) the bounding tree.
struct HWMultiDrawDescriptor {
    uint32_t effectiveStreamCodes;  // streamTypeCodes & enabledStreamMask of the recorded arrays
    uint32_t vertexDwords;          // dwords per recorded vertex
    uint32_t subDrawCount;
    uint32_t totalVertices;         // sum of the positive counts
    uint32_t storageKind;           // kHWStorage* | kHWAgpAttempted
    uint32_t streamBytes;           // system: stream buffer bytes (multiple of 8); AGP: block bytes
    uint32_t streamBase;            // system: the buffer's address; AGP: the block's offset in its first page
    uint32_t agpEndOffset;          // AGP: end packet's offset from the block's first page
    uint32_t writeBackWord;         // AGP: address of the word the adapter rewrites after the end packet
    uint32_t agpBlock;              // AGP: the block of the name space's agpHeap
    uint32_t lockedPages;           // AGP: the block's page list
};
static_assert(sizeof(HWMultiDrawDescriptor) == 44);
static_assert(offsetof(HWMultiDrawDescriptor, storageKind) == 16);
static_assert(offsetof(HWMultiDrawDescriptor, lockedPages) == 40);

// One primitive of the item, in primitive order; their streams lie back to
// back.
struct SubDrawRecord {
    uint32_t mode;
    uint32_t vertexCount;
    uint32_t streamDwords;    // header, format word, vertices and closing pair
    uint32_t streamPosition;  // system: address of the first word; AGP: byte offset in the AGP copy
};
static_assert(sizeof(SubDrawRecord) == 16);

inline SubDrawRecord* subDrawRecords(HWMultiDrawDescriptor* d) { return reinterpret_cast<SubDrawRecord*>(d + 1); }

// The end packet closing an AGP copy, and the value its write-back word
// holds until the adapter has read the copy through.
inline constexpr uint32_t kHWEndPacket[2] = {0xEF6000FF, 0};
inline constexpr uint32_t kHWWriteBackInitial = 15;
// An end packet starting beyond this offset within a page moves to the next
// page, so that it and its write-back word share one page.
inline constexpr uint32_t kHWLastEndOffset = 0xFD8;
// AGP block bytes beyond the streams: room for the move to the next page,
// the end packet and the write-back word on its 32-byte boundary.
inline constexpr uint32_t kHWAgpExtraBytes = 80;
// Sub-draws of this many vertices or more stay array items.
inline constexpr uint32_t kHWMaxSubDrawVertices = 0xFFFC;

struct ListScanSummary;

// The EndList pass and its parts.
void _glConvertDrawArrayToHW(GLContext* gc, DisplayList* list, ListScanSummary* summary);
bool _glCanConvertDrawArrayToHW(GLContext* gc, const DrawArraysDescriptor* d);
uint8_t* _glInsertMultiDrawArraysHW(GLContext* gc, const DrawArraysDescriptor* d, uint8_t* out);
void CreateDLObject(GLContext* gc, HWMultiDrawDescriptor* d, SubDrawRecord* records);
void _glFreeHWVaState(GLContext* gc, HWMultiDrawDescriptor* d);

// Copies into AGP memory, and into the command buffer in a locked run,
// by the build's means.
void memcpy_stream(void* dst, const void* src, uint32_t dwords);
void kxCopyStreamWords(uint32_t* dst, const uint32_t* src, uint32_t dwords);
// Writes the processor's cache back after an AGP copy was filled, in the
// builds whose copy can leave words in it.
struct QvaHeap;
void kxFlushAgpCopy(QvaHeap* heap);

extern "C" {
void DestroyDLObject(GLContext* gc, HWMultiDrawDescriptor* d);
void _glInitHWVaState(GLContext* gc, HWMultiDrawDescriptor* d, uint32_t bytes);
int _glComputeDrawArrayHWSize(GLContext* gc, const VertexArrayState* va, GLenum mode, GLint count);
void _glCleanupMultiDrawArraysHW(GLContext* gc, uint8_t* first, uint8_t* end);
void _glFreeMultiDrawArrayHW(GLContext* gc, DisplayList* list);
}

// Execution.
using HWSubmitProc = void (*)(GLContext*, HWMultiDrawDescriptor*, SubDrawRecord*, uint32_t first, uint32_t count);
extern const HWSubmitProc RenMultiDrawArraysTable[3];
void SubmitHWStreamAGP(GLContext* gc, HWMultiDrawDescriptor* d, SubDrawRecord* r, uint32_t first, uint32_t count);
void CopyHWStreamToBuffer(GLContext* gc, HWMultiDrawDescriptor* d, SubDrawRecord* r, uint32_t first, uint32_t count);
void _glle_doMultiDrawArraysHW_NoOp(GLContext* gc, HWMultiDrawDescriptor* d, SubDrawRecord* r, uint32_t first,
                                    uint32_t count);
void _glle_MultiDrawArraysHW_unroll(GLContext* gc, HWMultiDrawDescriptor* d, SubDrawRecord* r, uint32_t first,
                                    uint32_t count);
void _glle_MultiDrawArraysHW(GLContext* gc, HWMultiDrawDescriptor* d, int hasTree);
void _glDrawArraysHW_unroll(GLContext* gc, GLenum mode, uint32_t count, uint32_t streamCodes, uint32_t vertexDwords,
                            const uint32_t* stream);
void _glDrawArraysHW_RenderMode(GLContext* gc, GLenum mode, uint32_t count, uint32_t streamCodes,
                                uint32_t vertexDwords, const uint32_t* stream);
