// Bounding volumes of display lists.  The global pass puts one octagonal
// volume in front of a list's geometry, so that a list called while its
// geometry lies off screen costs one test of 48 points; the local pass
// puts box tests around long runs of geometry, whose clip codes tell the
// hardware items whether they may skip clipping or drawing.  Box tests
// never skip anything themselves.
#include "dlist/bounding_volumes.h"

#include "dlist/array_items.h"
#include "dlist/bounding_trees.h"
#include "dlist/list_items.h"
#include "dlist/list_pass.h"
#include "dlist/name_space.h"
#include "state/transform_state.h"
#include "state/transform_validation.h"

#include <algorithm>
#include <cstring>

namespace {

// First words of the optimiser items.
constexpr uint32_t kOctagonTestWord = (kOctagonTestBytes - 4) << 16 | kOpOctagonTest;
constexpr uint32_t kJumpWord = (kJumpBytes - 4) << 16 | kOpJump;
constexpr uint32_t kBoxTestWord = (kBoxTestBytes - 4) << 16 | kOpBoxTest;
constexpr uint32_t kEndOfRegionWord = kOpEndOfRegion;
static_assert(kOctagonTestWord == 0x0244000C && kJumpWord == 0x0004000D && kBoxTestWord == 0x0018000E &&
              kEndOfRegionWord == 0x10);

// The nearest float to 1/sqrt(2).
constexpr float kDiagonal = 0.70710677f;

// Room the global pass adds: the octagon test, the jump and copies of the
// last colour, normal and texture coordinate (20 + 16 + 20 bytes at most).
constexpr uint32_t kGlobalExtraBytes = kOctagonTestBytes + kJumpBytes + 56;
static_assert(kGlobalExtraBytes == 648);

float loadFloat(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void storeFloats(uint8_t* p, const float* f, uint32_t n) { std::memcpy(p, f, 4 * n); }

uint32_t opcodeOf(const uint8_t* item) { return loadWord(item) & 0xff; }

const uint8_t* payloadOf(const uint8_t* item) { return item + ((loadWord(item) & kLongItem) ? 8 : 4); }

// Targets are absolute item addresses, one word each.
void storeAddress(uint8_t* p, const uint8_t* target) { storeWord(p, uint32_t(reinterpret_cast<uintptr_t>(target))); }
const uint8_t* loadAddress(const uint8_t* p) { return reinterpret_cast<const uint8_t*>(uintptr_t(loadWord(p))); }

// Positions of an array-draw item.  The position region is the last one;
// the stream code names its type and size (1..12: SHORT, INT, FLOAT,
// DOUBLE with 2, 3 or 4 components each).  Answers the vertex count, 0
// for positions of four components, which are not read.
template <class F>
uint32_t forEachArrayPosition(const uint8_t* payload, F f)
{
    DrawArraysDescriptor d;
    std::memcpy(&d, payload, sizeof d);
    const uint32_t code = d.streamCodes & 0xf;
    if (code < 1 || code > 12)
        return 0;
    const uint32_t size = (code - 1) % 3 + 2;
    const uint32_t type = (code - 1) / 3;
    if (size == 4)
        return 0;
    const uint32_t before = d.normalBytes + d.colorBytes + d.indexBytes + d.texCoordBytes[0] + d.texCoordBytes[1] +
                            d.edgeFlagBytes + d.fogBytes + d.secondaryColorBytes;
    const uint8_t* v = payload + sizeof d + before;
    for (uint32_t i = 0; i < d.vertexCount; ++i, v += d.vertexStride) {
        float c[3] = {0, 0, 0};
        for (uint32_t j = 0; j < size; ++j) {
            switch (type) {
            case 0: {
                int16_t s;
                std::memcpy(&s, v + 2 * j, 2);
                c[j] = float(s);
                break;
            }
            case 1: c[j] = float(int32_t(loadWord(v + 4 * j))); break;
            case 2: c[j] = loadFloat(v + 4 * j); break;
            default: {
                double e;
                std::memcpy(&e, v + 8 * j, 8);
                c[j] = float(e);
                break;
            }
            }
        }
        f(c[0], c[1], c[2]);
    }
    return d.vertexCount;
}

bool arrayDraw(uint32_t op) { return op == kOpDrawArrays || op == kOpMultiDrawArraysEXT; }

// A Vertex2fv (z 0) or Vertex3fv item's position.
void extendByVertex(const uint8_t* item, float* box)
{
    const uint8_t* v = payloadOf(item);
    kxExtendBox(box, loadFloat(v), loadFloat(v + 4), opcodeOf(item) == kOpVertex3fv ? loadFloat(v + 8) : 0.0f);
}

// A rectangle's two given corners at z = 0.
void extendByRect(const uint8_t* item, float* box)
{
    const uint8_t* v = payloadOf(item);
    kxExtendBox(box, loadFloat(v), loadFloat(v + 4), 0.0f);
    kxExtendBox(box, loadFloat(v + 8), loadFloat(v + 12), 0.0f);
}

// Extends the box by a draw item's positions; answers its vertex count.
uint32_t extendBoxByDraw(GLContext* gc, const uint8_t* item, float* box)
{
    const uint32_t op = opcodeOf(item);
    if (arrayDraw(op))
        return kxExtendBoxByArrayItem(payloadOf(item), box);
    auto* d = reinterpret_cast<HWMultiDrawDescriptor*>(const_cast<uint8_t*>(payloadOf(item)));
    if (op == kOpHardwareMultiDraw)
        return _glGetBBoxFromMultiDrawArraysHW(gc, d, box);
    if (op == kOpHardwareMultiDrawTree)
        return _glGetBBoxFromBoundingTree(gc, d, box);
    return 0;
}

// Every position an item holds, for the extents of the octagon: vertices,
// the four corners of a rectangle at z = 0, the positions of array draws.
template <class F>
void forEachPosition(GLContext* gc, const uint8_t* item, F f)
{
    const uint8_t* v = payloadOf(item);
    switch (opcodeOf(item)) {
    case kOpVertex2fv: f(loadFloat(v), loadFloat(v + 4), 0.0f); break;
    case kOpVertex3fv: f(loadFloat(v), loadFloat(v + 4), loadFloat(v + 8)); break;
    case kOpRectfv: {
        const float x1 = loadFloat(v), y1 = loadFloat(v + 4), x2 = loadFloat(v + 8), y2 = loadFloat(v + 12);
        f(x1, y1, 0.0f);
        f(x2, y1, 0.0f);
        f(x2, y2, 0.0f);
        f(x1, y2, 0.0f);
        break;
    }
    case kOpDrawArrays:
    case kOpMultiDrawArraysEXT: forEachArrayPosition(v, f); break;
    case kOpHardwareMultiDraw:
    case kOpHardwareMultiDrawTree: {
        // The corners of the item's box.
        float box[6];
        kxEmptyBox(box);
        extendBoxByDraw(gc, item, box);
        for (int i = 0; i < 8; ++i)
            f(box[i & 1], box[2 + (i >> 1 & 1)], box[4 + (i >> 2 & 1)]);
        break;
    }
    default: break;
    }
}

// The output block of a pass.  It is allocated four bytes larger than its
// capacity, so that the final trim of the list never has to grow it: the
// trim must leave it in place, since the items in it hold addresses of
// items in it.
struct Output {
    ListBlock* block;
    uint8_t* p;
    uint8_t* end;

    // Room for n bytes at the write position, or none when the pass's
    // estimate was short.
    uint8_t* take(uint32_t n)
    {
        if (uint32_t(end - p) < n)
            return nullptr;
        uint8_t* at = p;
        p += n;
        return at;
    }
    bool copy(const uint8_t* item)
    {
        const uint32_t n = itemBytes(item);
        uint8_t* at = take(n);
        if (at)
            std::memcpy(at, item, n);
        return at != nullptr;
    }
};

bool startOutput(ListSharedState* ss, uint32_t capacity, Output& out)
{
    auto* block = static_cast<ListBlock*>(kxListHeapAlloc(ss, sizeof(ListBlock) + capacity + 4));
    if (!block)
        return false;
    *block = {nullptr, 0, capacity};
    out = {block, block->items(), block->items() + capacity};
    return true;
}

// The new block becomes the list's current form.
void finishOutput(GLContext* gc, DisplayList* list, const Output& out)
{
    kxInstallPassBlock(gc, list, out.block, uint32_t(out.p - out.block->items()));
}

uint32_t passCapacity(uint32_t sourceBytes, uint32_t extra, uint32_t perBox, const GLContext* gc,
                      const ListScanSummary* s)
{
    uint32_t bytes = sourceBytes + extra;
    if (perBox && s->vertexTotal)
        bytes += perBox * (s->vertexTotal / uint32_t(gc->list.listOptions.minBBoxVerts) + 1);
    return std::max(bytes, kListBlockUnit);
}

void writeBoxTest(uint8_t* at, const float* box)
{
    storeWord(at, kBoxTestWord);
    storeFloats(at + 4, box, 6);
}

const float* currentMvp(GLContext* gc)
{
    if (gc->transform.transformDirty & kDirtyComposite)
        _glValidateTransformState(gc, kDirtyComposite);
    return matrixValues(gc->transform.mvp);
}

}  // namespace

uint32_t kxExtendBoxByArrayItem(const uint8_t* payload, float* box)
{
    return forEachArrayPosition(payload, [&](float x, float y, float z) { kxExtendBox(box, x, y, z); });
}

void comp_boc(const float* box, const float extents[9][2], float* points)
{
    constexpr float k = kDiagonal;
    // Per prism: the axes of its octagon (a, b), its extrusion axis and the
    // extents of u = k(da + db) and v = k(da - db).
    struct Plane {
        int a, b, third, u, v;
    };
    constexpr Plane kPlanes[3] = {{1, 2, 0, 4, 3}, {0, 2, 1, 6, 5}, {0, 1, 2, 8, 7}};
    for (int g = 0; g < 3; ++g) {
        const Plane& pl = kPlanes[g];
        const float amin = box[2 * pl.a], amax = box[2 * pl.a + 1];
        const float bmin = box[2 * pl.b], bmax = box[2 * pl.b + 1];
        const float ca = 0.5f * (amin + amax), cb = 0.5f * (bmin + bmax);
        const float umin = extents[pl.u][0], umax = extents[pl.u][1];
        const float vmin = extents[pl.v][0], vmax = extents[pl.v][1];
        // Corners 1..4 of the diagonal square, (umax, vmax), (umax, vmin),
        // (umin, vmin), (umin, vmax), back in (a, b).
        const float cu[4] = {umax, umax, umin, umin}, cv[4] = {vmax, vmin, vmin, vmax};
        float ac[4], bc[4];
        for (int n = 0; n < 4; ++n) {
            ac[n] = ca + k * (cu[n] + cv[n]);
            bc[n] = cb + k * (cu[n] - cv[n]);
        }
        // Where the diagonal edges meet the sides of the box.
        const float va[8] = {amax, amax, ac[1] + (bc[1] - bmax), ac[1] - (bc[1] - bmax),
                             amin, amin, ac[3] + (bc[3] - bmin), ac[3] - (bc[3] - bmin)};
        const float vb[8] = {bc[0] - (ac[0] - amax), bc[0] + (ac[0] - amax), bmax, bmax,
                             bc[2] - (ac[2] - amin), bc[2] + (ac[2] - amin), bmin, bmin};
        const float ends[2] = {box[2 * pl.third + 1], box[2 * pl.third]};
        for (int i = 0; i < 8; ++i) {
            for (int e = 0; e < 2; ++e) {
                float* p = points + 3 * (16 * g + 2 * i + e);
                p[pl.a] = va[i];
                p[pl.b] = vb[i];
                p[pl.third] = ends[e];
            }
        }
    }
}

void _glBuildOctagonalBoundingBox(GLContext* gc, const DisplayList* list, const float* box, float* points)
{
    const float c[3] = {0.5f * (box[0] + box[1]), 0.5f * (box[2] + box[3]), 0.5f * (box[4] + box[5])};
    float extents[9][2];
    for (auto& e : extents)
        e[0] = kBoxLimit, e[1] = -kBoxLimit;
    constexpr float k = kDiagonal;
    auto extend = [&](float x, float y, float z) {
        const float dx = x - c[0], dy = y - c[1], dz = z - c[2];
        const float d[9] = {dx, dy, dz, k * (dy - dz), k * (dy + dz), k * (dx - dz), k * (dx + dz), k * (dx - dy),
                            k * (dx + dy)};
        for (int i = 0; i < 9; ++i) {
            if (d[i] < extents[i][0])
                extents[i][0] = d[i];
            if (d[i] > extents[i][1])
                extents[i][1] = d[i];
        }
    };
    kxForEachItem(kxPassSource(list), [&](const uint8_t* item) { forEachPosition(gc, item, extend); });
    comp_boc(box, extents, points);
}

void _glInsertGlobalBoundingBox(GLContext* gc, DisplayList* list, ListScanSummary* summary)
{
    ListSharedState* ss = gc->list.listSharedState;
    const ListOptions& o = gc->list.listOptions;
    const bool local = (summary->flags & PASS_LOCAL_BOXES) != 0;
    const uint32_t threshold = local ? o.maxBBoxVerts : 2147483647u;
    Output out;
    const uint32_t sourceBytes = kxPassSource(list).bytes;
    if (!startOutput(ss, passCapacity(sourceBytes, kGlobalExtraBytes, local ? kBoxTestBytes : 0, gc, summary), out))
        return;

    enum { NotOpened, Open, Closed } region = NotOpened;
    float live[6], regionBox[6];
    uint32_t liveCount = 0;
    uint8_t* octagon = nullptr;
    uint8_t* pendingBox = nullptr;
    const uint8_t* last[3] = {};  // colour, normal, texture coordinate
    bool insideGroup = false;
    bool ok = true;

    // The octagon covers the region, the jump goes over the attribute
    // copies that an invisible volume continues at.  The region must not
    // end between a Begin and its End: skipping to the copies would then
    // run the rest of the group without its Begin.
    auto close = [&] {
        region = Closed;
        if (insideGroup)
            return false;
        if (local)
            writeBoxTest(pendingBox, live);
        kxMergeBox(regionBox, live);
        float points[3 * kOctagonPoints];
        _glBuildOctagonalBoundingBox(gc, list, regionBox, points);
        storeWord(octagon, kOctagonTestWord);
        storeFloats(octagon + 4, points, 3 * kOctagonPoints);
        uint8_t* jump = out.take(kJumpBytes);
        if (!jump)
            return false;
        storeAddress(octagon + 4 + 12 * kOctagonPoints, out.p);
        for (const uint8_t* item : last)
            if (item && !out.copy(item))
                return false;
        storeWord(jump, kJumpWord);
        storeAddress(jump + 4, out.p);
        return true;
    };

    kxForEachItem(kxPassSource(list), [&](const uint8_t* item) {
        if (!ok)
            return;
        switch (listBoxClass[opcodeOf(item)]) {
        case 0:
        case 1:
        case 7:
            if (region == Open && liveCount > threshold) {
                writeBoxTest(pendingBox, live);
                pendingBox = out.take(kBoxTestBytes);
                liveCount = 0;
                kxMergeBox(regionBox, live);
                kxEmptyBox(live);
            } else if (region == NotOpened) {
                region = Open;
                octagon = out.take(kOctagonTestBytes);
                pendingBox = local ? out.take(kBoxTestBytes) : nullptr;
                last[0] = last[1] = last[2] = nullptr;
                kxEmptyBox(live);
                kxEmptyBox(regionBox);
            }
            if (!octagon || (local && !pendingBox)) {
                ok = false;
                return;
            }
            if (opcodeOf(item) == kOpBegin)
                insideGroup = true;
            else if (opcodeOf(item) == kOpRectfv) {
                extendByRect(item, live);
                liveCount += 2;
            } else {
                liveCount += extendBoxByDraw(gc, item, live);
            }
            break;
        case 2:
        case 3:
        case 4: last[listBoxClass[opcodeOf(item)] - 2] = item; break;
        case 5:
        case 6:
            extendByVertex(item, live);
            ++liveCount;
            break;
        case 9: insideGroup = false; break;
        default:
            if (region == Open && !close()) {
                ok = false;
                return;
            }
            break;
        }
        ok = out.copy(item);
    });
    if (ok && region == Open)
        ok = close();
    if (!ok || region == NotOpened) {
        kxListHeapFree(ss, out.block);
        return;
    }
    finishOutput(gc, list, out);
}

void _glInsertLocalBoundingBoxes(GLContext* gc, DisplayList* list, ListScanSummary* summary)
{
    ListSharedState* ss = gc->list.listSharedState;
    const uint32_t minVerts = uint32_t(gc->list.listOptions.minBBoxVerts);
    Output out;
    const uint32_t sourceBytes = kxPassSource(list).bytes;
    if (!startOutput(ss, passCapacity(sourceBytes, 0, kBoxTestBytes + kEndOfRegionBytes, gc, summary), out))
        return;
    uint8_t* const base = out.block->items();

    bool open = false;
    float live[6], endBox[6];
    uint32_t liveCount = 0, endCount = 0;
    uint32_t start = 0, end = 0;  // output offsets of the region's first item and of its last end
    bool ok = true;

    auto markEnd = [&] {
        endCount = liveCount;
        std::memcpy(endBox, live, sizeof live);
        end = uint32_t(out.p - base);
    };
    // The box test goes in front of the region's first item and the end of
    // the region after its last end; the items between move up.
    auto close = [&] {
        open = false;
        if (endCount <= minVerts)
            return true;
        if (!out.take(kBoxTestBytes + kEndOfRegionBytes))
            return false;
        const uint32_t tail = uint32_t(out.p - base) - (kBoxTestBytes + kEndOfRegionBytes) - end;
        std::memmove(base + end + kBoxTestBytes + kEndOfRegionBytes, base + end, tail);
        std::memmove(base + start + kBoxTestBytes, base + start, end - start);
        writeBoxTest(base + start, endBox);
        storeWord(base + end + kBoxTestBytes, kEndOfRegionWord);
        return true;
    };

    kxForEachItem(kxPassSource(list), [&](const uint8_t* item) {
        if (!ok)
            return;
        const uint32_t op = opcodeOf(item);
        const int cls = listRegionClass[op];
        if (cls == 5 && open && !close()) {
            ok = false;
            return;
        }
        if (!open && (cls == 0 || cls == 1 || cls == 4)) {
            open = true;
            start = uint32_t(out.p - base);
            liveCount = endCount = 0;
            kxEmptyBox(live);
        }
        if (!(ok = out.copy(item)) || !open)
            return;
        switch (cls) {
        case 1:
            liveCount += extendBoxByDraw(gc, item, live);
            if (arrayDraw(op))
                markEnd();
            break;
        case 2:
        case 3:
            extendByVertex(item, live);
            ++liveCount;
            break;
        case 4:
            extendByRect(item, live);
            markEnd();
            break;
        case 6: markEnd(); break;
        default: break;
        }
    });
    if (ok && open)
        ok = close();
    if (!ok) {
        kxListHeapFree(ss, out.block);
        return;
    }
    finishOutput(gc, list, out);
}

const uint8_t* _glle_OctagonTest(GLContext* gc, const uint8_t* payload, const uint8_t* next)
{
    BeginEndState& be = gc->beginEnd;
    if (be.beginMode >= 0)
        return next;
    const float* m = currentMvp(gc);
    const float g = gc->list.listOptions.guardFactor;
    uint32_t ors = 0x3f;
    bool outside = false;
    for (int group = 0; group < 3; ++group) {
        uint32_t orCode = 0, andCode = 0x3f;
        for (int i = 0; i < 16; ++i) {
            const uint8_t* p = payload + 12 * (16 * group + i);
            const uint32_t code = kxClipCode(m, loadFloat(p), loadFloat(p + 4), loadFloat(p + 8), g);
            orCode |= code;
            andCode &= code;
        }
        ors &= orCode;
        outside = outside || andCode != 0;
    }
    be.outcodeOr = uint16_t(ors);
    if (outside)
        return loadAddress(payload + 12 * kOctagonPoints);
    if (ors == 0) {
        be.bboxTested = 1;
        be.bboxTestKind = 3;
        be.outcodeAnd = 0;
    }
    return next;
}

const uint8_t* _glle_Jump(GLContext* gc, const uint8_t* payload)
{
    gc->beginEnd.bboxTested = 0;
    return loadAddress(payload);
}

void _glle_BoxTest(GLContext* gc, const uint8_t* payload)
{
    BeginEndState& be = gc->beginEnd;
    if (be.beginMode >= 0 || (be.bboxTested && (be.bboxTestKind & 0x2)))
        return;
    const float* m = currentMvp(gc);
    float box[6];
    std::memcpy(box, payload, sizeof box);
    uint32_t orCode = 0, andCode = 0x3f;
    for (int i = 0; i < 8; ++i) {
        const uint32_t code = kxClipCode(m, box[i & 1], box[2 + (i >> 1 & 1)], box[4 + (i >> 2 & 1)], 1.0f);
        orCode |= code;
        andCode &= code;
    }
    be.outcodeOr = uint16_t(orCode);
    be.outcodeAnd = uint16_t(andCode);
    be.bboxTestKind = 1;
    be.bboxTested = 1;
}

void _glle_EndOfRegion(GLContext* gc, const uint8_t*) { gc->beginEnd.bboxTested = 0; }
