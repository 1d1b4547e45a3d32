// Client vertex arrays of a context: the nine array records, the enable
// mask, the format-key words, the stream format and the compiled range.
// Owned by the vertex-array code.
#pragma once

#include "gl.h"

#include <cstdint>

struct ClientArray {
    int32_t pointerListStride;
    const void* const* pointerList;  // where draws read the base pointer
    const void* pointer;
    int32_t size;
    GLenum type;
    int32_t stride;                  // effective stride in bytes
    int32_t userStride;
    int32_t count;                   // of the last EXT setter
};

// Array order of clientArrays.
enum ClientArrayIndex : int {
    kVertexArray, kNormalArray, kColorArray, kIndexArray, kFogCoordArray,
    kTexCoordArray0, kTexCoordArray1, kSecondaryColorArray, kEdgeFlagArray,
    kClientArrayCount,
};

struct VertexArrayState {
    ClientArray clientArrays[kClientArrayCount];
    uint32_t clientArrayEnables;  // 0x1 vertex, 0x2 edge flag, 0x4 index, 0x8 colour, 0x10 normal,
                                  // 0x20 fog coordinate, 0x40 secondary colour, 0x80/0x100 texture units
    int32_t clientActiveTexture;
    uint32_t formatTypeBits;
    uint32_t formatEnableBits;
    uint32_t streamTypeCodes;
    uint32_t enabledStreamMask;
    uint32_t streamCacheCode;
    uint32_t vertexStreamFormat;
    int32_t vertexSizeDwords;
    int32_t unrolledMode;
    uint8_t arraysLocked;
    int32_t lockFirst;
    int32_t lockCount;
};
