// Points, lines, polygons and rectangles: the helpers the setters share
// with the queries and the display-list compiler.
#pragma once

#include "context.h"

#include <array>
#include <cstdint>

// Each byte value with its bits in reverse order.
extern const std::array<uint8_t, 256> __glMsbToLsbTable;

// Copies count (at least 1) 32-bit words, reversing the bytes of each.
void memcpy_byteswapped(uint32_t count, const void* source, void* destination);

// A 16-bit value with its bits in reverse order: the line stipple pattern
// as the adapter takes it, and back.
uint16_t reverse16(uint16_t v);

// The rectangle's Begin(GL_QUADS), four Vertex2fv and End through the
// current vertex table, without the Begin/End test.
void _glRect(GLContext* gc, const float* a, const float* b, const float* c, const float* d);
