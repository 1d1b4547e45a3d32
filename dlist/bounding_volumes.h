// Bounding volumes of display lists: the boxes the EndList passes compute
// from a list's positions, the test items they insert in front of its
// geometry, and what the executor does with those items.
#pragma once

#include "context.h"
#include "dlist/compile.h"

#include <cstdint>

// A box is six floats: minimum and maximum of x, then of y, then of z.
// The empty box holds the largest float as every minimum and its negation
// as every maximum, so that the first point sets both.
inline constexpr float kBoxLimit = 3.4028235e38f;
inline constexpr float kEmptyBox[6] = {kBoxLimit, -kBoxLimit, kBoxLimit, -kBoxLimit, kBoxLimit, -kBoxLimit};

inline void kxEmptyBox(float* box)
{
    for (int i = 0; i < 6; ++i)
        box[i] = kEmptyBox[i];
}

// A minimum falls only to a smaller value and a maximum rises only to a
// larger one: a NaN coordinate changes nothing.
inline void kxExtendBox(float* box, float x, float y, float z)
{
    const float p[3] = {x, y, z};
    for (int a = 0; a < 3; ++a) {
        if (p[a] < box[2 * a])
            box[2 * a] = p[a];
        if (p[a] > box[2 * a + 1])
            box[2 * a + 1] = p[a];
    }
}

inline void kxMergeBox(float* box, const float* other)
{
    kxExtendBox(box, other[0], other[2], other[4]);
    kxExtendBox(box, other[1], other[3], other[5]);
}

// The clip code of a point under the column-major matrix m: 0x01/0x02 left
// and right of X = -/+W*g, 0x04/0x08 below and above Y = -/+W*g, 0x10/0x20
// before and behind Z = -/+W.  A NaN compares false and sets nothing.
inline uint32_t kxClipCode(const float* m, float x, float y, float z, float g)
{
    const float X = m[0] * x + m[4] * y + m[8] * z + m[12];
    const float Y = m[1] * x + m[5] * y + m[9] * z + m[13];
    const float Z = m[2] * x + m[6] * y + m[10] * z + m[14];
    const float W = m[3] * x + m[7] * y + m[11] * z + m[15];
    const float gw = W * g;
    return (X < -gw ? 0x01u : 0u) | (X > gw ? 0x02u : 0u) | (Y < -gw ? 0x04u : 0u) | (Y > gw ? 0x08u : 0u) |
           (Z < -W ? 0x10u : 0u) | (Z > W ? 0x20u : 0u);
}

// The payload of an array-draw item (DrawArrays or MultiDrawArraysEXT):
// extends the box by its positions of two or three components (z 0 for
// two) and answers its vertex count; positions of four components are not
// read and count nothing.
uint32_t kxExtendBoxByArrayItem(const uint8_t* payload, float* box);

// The optimiser items.
inline constexpr uint32_t kOctagonPoints = 48;
inline constexpr uint32_t kOctagonTestBytes = 4 + kOctagonPoints * 12 + 4;  // first word, points, skip target
inline constexpr uint32_t kBoxTestBytes = 4 + 24;
inline constexpr uint32_t kJumpBytes = 8;
inline constexpr uint32_t kEndOfRegionBytes = 4;

// The EndList passes: one octagonal volume in front of a list's geometry,
// or box tests around its longer runs.  Each writes the list's next form
// into one new block; without memory the list keeps its form.
void _glInsertGlobalBoundingBox(GLContext* gc, DisplayList* list, ListScanSummary* summary);
void _glInsertLocalBoundingBoxes(GLContext* gc, DisplayList* list, ListScanSummary* summary);

// The 48 points (three prisms of 16) of the octagonal volume around the
// region box, from the positions of the list's current form.
void _glBuildOctagonalBoundingBox(GLContext* gc, const DisplayList* list, const float* box, float* points);
// The points from the box and the nine extents (minimum, maximum) of
// dx, dy, dz, k(dy-dz), k(dy+dz), k(dx-dz), k(dx+dz), k(dx-dy), k(dx+dy)
// about the box's centre.
void comp_boc(const float* box, const float extents[9][2], float* points);

// Execution.  The octagon test and the jump choose the next item: they
// answer where execution continues (`next` when it just goes on).
const uint8_t* _glle_OctagonTest(GLContext* gc, const uint8_t* payload, const uint8_t* next);
const uint8_t* _glle_Jump(GLContext* gc, const uint8_t* payload);
void _glle_BoxTest(GLContext* gc, const uint8_t* payload);
void _glle_EndOfRegion(GLContext* gc, const uint8_t* payload);
