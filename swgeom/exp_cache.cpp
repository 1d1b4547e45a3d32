// The power tables of the specular and spot exponents: building one as 128
// linear segments, evaluating it, and the process-wide cache that keeps the
// first 17 tables of exponents of 1 or more for every context to copy.
#include "swgeom/exp_table.h"

#include "core/error.h"
#include "proc_functions.h"
#include "swgeom/swgeom.h"

#include <cmath>

namespace {

constexpr int kSegments = 128;
// Tables the cache creates at most; later exponents are built in place.
constexpr uint32_t kCachedTables = 17;

// x^e through exp(e log x) in double, as a float.
float power(float x, float e) { return float(std::exp(double(e) * std::log(double(x)))); }

// One segment from xa to xb; inverseWidth is 1 / (xb - xa).
void fitSegment(ExpTable* t, int i, float xa, float xb, float inverseWidth)
{
    const float e = t->exponent;
    const float ya = power(xa, e), yb = power(xb, e);
    t->slopes[i] = (yb - ya) * inverseWidth;
    t->intercepts[i] = (ya * xb - xa * yb) * inverseWidth;
}

// Segment i is centred on threshold + i h, h = 1 / scale: the first and
// the last are half segments ending at threshold and at 1.0, so that every
// argument from threshold to 1.0 rounds to the segment it lies in.
void buildTable(ExpTable* t, float e)
{
    t->exponent = e;
    const float x0 = power(1.0f / 512.0f, 1.0f / e);
    const float scale = 127.0f / (1.0f - x0);
    const float h = 1.0f / scale;
    const float half = 0.5f * h;
    t->threshold = x0;
    t->scale = scale;
    t->inUse = 1;
    fitSegment(t, 0, x0, x0 + half, 2.0f * scale);
    for (int i = 1; i < kSegments - 1; ++i) {
        const float centre = x0 + float(i) * h;
        fitSegment(t, i, centre - half, centre + half, scale);
    }
    fitSegment(t, kSegments - 1, 1.0f - half, 1.0f, 2.0f * scale);
}

// A table for the cache, linked behind link; none when the heap refused,
// in which case nothing was linked.
ExpTable* newCachedTable(GLContext* gc, ExpCacheNode* link)
{
    if (!link->table)
        return link->table = static_cast<ExpTable*>(_glCalloc(gc, 1, sizeof(ExpTable)));
    auto* node = static_cast<ExpCacheNode*>(_glCalloc(gc, 1, sizeof(ExpCacheNode)));
    auto* table = node ? static_cast<ExpTable*>(_glCalloc(gc, 1, sizeof(ExpTable))) : nullptr;
    if (!table) {
        _glFree(gc, node);
        return nullptr;
    }
    node->table = table;
    link->next = node;
    return table;
}

}  // namespace

// The segments cover the arguments up to 1.0, where unit vectors end.  A
// normal longer than 1 that lighting does not normalise takes it past that
// end: such an argument gets its power itself, which grows beyond 1 as the
// light's term does, rather than a segment's line.
float expTableValue(const ExpTable* t, float x)
{
    if (x < t->threshold)
        return 0.0f;
    if (!t->inUse || x > 1.0f)
        return float(std::pow(double(x), double(t->exponent)));
    const uint32_t i = roundedLowBits((x - t->threshold) * t->scale) & (kSegments - 1);
    return x * t->slopes[i] + t->intercepts[i];
}

void _glNewExpCacheEntry(GLContext* gc, ExpTable* dest, ExpCacheNode* link, int, float e)
{
    if (e == 0.0f) {
        // x^0 is 1 for every argument from 0 up.
        dest->threshold = 0.0f;
        dest->scale = 127.0f;
        dest->inUse = 1;
        for (int i = 0; i < kSegments; ++i) {
            dest->slopes[i] = 0.0f;
            dest->intercepts[i] = 1.0f;
        }
        return;
    }
    if (e < 1.0f) {
        // Below 1 the curve is too steep near 0 for the segments: pow().
        dest->threshold = 0.0f;
        dest->inUse = 0;
        return;
    }
    if (ExpCache.count >= kCachedTables) {
        buildTable(dest, e);
        return;
    }
    // A table the heap cannot supply is built in place and not counted.
    ExpTable* table = newCachedTable(gc, link);
    if (!table) {
        buildTable(dest, e);
        return;
    }
    ++ExpCache.count;
    buildTable(table, e);
    *dest = *table;
}
