// Array draws in lists: the client arrays are copied into the item when
// the draw is compiled, converted to floats (or packed bytes) in separate
// tightly packed regions, and replayed through the DrawArrays emitters.
#pragma once

#include "arrays/array_state.h"
#include "context.h"
#include "float_rounding.h"

#include <bit>
#include <cstddef>
#include <cstdint>

// The byte of a float colour component already in [0, 1]: rounded through
// the bits of v x 255 + 1.25 x 2^23.
inline uint8_t kxUnitColorByte(float v)
{
    return uint8_t(std::bit_cast<uint32_t>(asSingle(asSingle(v * 255.0f) + 10485760.0f)));
}

// The payload of a DrawArrays or MultiDrawArraysEXT item: this record, the
// data regions it sizes (in region order), and for a multi-draw the tail
// of firsts, counts and modes.
struct DrawArraysDescriptor {
    uint32_t mode;              // shared by every primitive; 0 when the tail holds modes
    uint32_t vertexCount;       // over all primitives
    uint32_t arrayEnables;      // clientArrayEnables bits of the regions present
    uint32_t typeBits;          // format key of the recorded data
    uint32_t streamCodes;       // stream type codes of the recorded data
    uint8_t colorComponents;    // 4 when the colours are bytes
    uint8_t vertexStride;       // 4 x position size
    uint8_t colorStride;        // 4 (bytes), 12 or 16 (floats)
    uint8_t texCoordStride[2];  // 4 x size of units 0 and 1
    uint8_t unused[3];
    uint32_t vertexBytes;
    uint32_t normalBytes;
    uint32_t colorBytes;
    uint32_t indexBytes;
    uint32_t texCoordBytes[2];
    uint32_t edgeFlagBytes;
    uint32_t fogBytes;
    uint32_t secondaryColorBytes;
    uint32_t primitiveCount;    // 1 for a DrawArrays item
    uint32_t modeStride;        // 0: one mode for all; 4: the tail ends with the modes
};
static_assert(sizeof(DrawArraysDescriptor) == 72);
static_assert(offsetof(DrawArraysDescriptor, colorComponents) == 20);
static_assert(offsetof(DrawArraysDescriptor, vertexBytes) == 28);
static_assert(offsetof(DrawArraysDescriptor, primitiveCount) == 64);

// Builds the array state that reads the item's regions; answers the
// address after the last region, where a multi-draw's tail starts.
const uint8_t* _glInitVAState(GLContext* gc, const DrawArraysDescriptor* d, VertexArrayState* va);

// The replay of the two items, with the payload (the descriptor).
void _glle_DrawArrays(GLContext* gc, const uint8_t* payload);
void _glle_MultiDrawArraysEXT(GLContext* gc, const uint8_t* payload);
