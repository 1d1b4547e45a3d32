// The power tables of the specular and spot exponents and the process-wide
// cache they are taken from.  A light or material keeps its own copy of the
// table of its exponent; the cache spares building one that any context of
// the process has built before.
#pragma once

#include <cstdint>

// x^exponent for x in [0, 1] as 128 linear segments above threshold (0
// below it); inUse 0 asks the lighting for the power function instead.
struct ExpTable {
    float exponent;
    float threshold;
    float scale;  // segments per unit above threshold
    float slopes[128];
    float intercepts[128];
    uint32_t inUse;
};
static_assert(sizeof(ExpTable) == 260 * 4, "a table is copied as 260 words");

// A list element; the heads of the cache have the same layout, so a head
// is the first element of its list.
struct ExpCacheNode {
    ExpCacheNode* next;
    ExpTable* table;
};

// List k holds the cached tables of the exponents whose integer part is k.
// Tables and nodes are never freed.  The lookup of the light and material
// setters walks the lists and calls _glNewExpCacheEntry under one process
// mutex, so no two threads read a list while another extends it.
struct ExpCacheRecord {
    uint32_t count;
    ExpCacheNode heads[129];
};

inline ExpCacheRecord ExpCache{};
