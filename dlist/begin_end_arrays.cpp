// The EndList pass that turns Begin/End groups into DrawArrays items: a
// group whose vertices all carry the same kinds of attributes becomes one
// item with its positions and attributes in separate regions, so that the
// replay feeds the array emitters instead of one call per vertex.
#include "dlist/compile.h"

#include "core/configuration.h"
#include "core/error.h"
#include "dlist/array_items.h"
#include "dlist/list_items.h"
#include "dlist/list_pass.h"
#include "primitive_modes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

using Descriptor = DrawArraysDescriptor;

// The attribute kinds, in the order their regions follow the descriptor.
enum Kind : int { KNormal, KColor, KTexCoord, KSecondary, KFog, kKinds };

// One attribute item: the kind it sets, what its array adds to the
// descriptor, and its counter in a group record and in the summary.
struct AttributeItem {
    uint32_t opcode;
    Kind kind;
    uint32_t enable, typeBits, streamCode;
    uint8_t colorComponents;   // 0: leaves the colour bytes alone
    uint8_t stride;            // region bytes per vertex
    uint32_t& (*count)(ListGroupRecord&);
};


// Texture coordinates are those of unit 0: glTexCoord sets unit 0 whatever
// the active unit.
constexpr AttributeItem kAttributes[] = {
    {kOpNormal3fv, KNormal, 0x10, 0x8, 0x40, 0, 12, kxGroupField<&ListGroupRecord::normal>},
    {kOpColor3fv, KColor, 0x8, 0x4, 0x380, 3, 12, kxGroupField<&ListGroupRecord::color3>},
    {kOpColor4fv, KColor, 0x8, 0x6, 0x780, 4, 16, kxGroupField<&ListGroupRecord::color4>},
    {kOpColor4ubv, KColor, 0x8, 0x2, 0x500, 4, 4, kxGroupField<&ListGroupRecord::color4ub>},
    {kOpTexCoord1fv, KTexCoord, 0x80, 0x40000, 0x300000, 0, 4, kxGroupTexCount<1>},
    {kOpTexCoord2fv, KTexCoord, 0x80, 0x10, 0x700000, 0, 8, kxGroupTexCount<2>},
    {kOpTexCoord3fv, KTexCoord, 0x80, 0x40000, 0xB00000, 0, 12, kxGroupTexCount<3>},
    {kOpTexCoord4fv, KTexCoord, 0x80, 0x20, 0xF00000, 0, 16, kxGroupTexCount<4>},
    {kOpSecondaryColor3ubvEXT, KSecondary, 0x40, 0x20000, 0x10000, 4, 4, kxGroupField<&ListGroupRecord::secondaryColor>},
    {kOpFogCoordfvEXT, KFog, 0x20, 0x10000, 0x2000, 0, 4, kxGroupField<&ListGroupRecord::fog>},
};
constexpr int kAttributeItems = int(std::size(kAttributes));

// Scratch bytes per vertex of each kind: room for its largest item.
constexpr uint32_t kScratchStride[kKinds] = {12, 16, 16, 4, 4};
// Summary counters that tell whether the list holds a kind at all.
bool listHolds(const ListScanSummary& s, Kind k)
{
    switch (k) {
    case KNormal: return s.normalCount != 0;
    case KColor: return (s.color3Count | s.color4Count | s.color4ubCount) != 0;
    case KTexCoord: return (s.texCoordCount[0] | s.texCoordCount[1] | s.texCoordCount[2] | s.texCoordCount[3]) != 0;
    case KSecondary: return s.secondaryColorCount != 0;
    default: return s.fogCount != 0;
    }
}

uint32_t& regionBytes(Descriptor& d, Kind k)
{
    switch (k) {
    case KNormal: return d.normalBytes;
    case KColor: return d.colorBytes;
    case KTexCoord: return d.texCoordBytes[0];
    case KSecondary: return d.secondaryColorBytes;
    default: return d.fogBytes;
    }
}

int attributeRow(uint32_t opcode)
{
    for (int i = 0; i < kAttributeItems; ++i)
        if (kAttributes[i].opcode == opcode)
            return i;
    return -1;
}

// Vertex items by size: 0 for 2 components, 1 for 3, 2 for 4; -1 otherwise.
int vertexSize(uint32_t opcode)
{
    return opcode >= kOpVertex2fv && opcode <= kOpVertex4fv ? int(opcode - kOpVertex2fv) : -1;
}

uint32_t payloadBytes(const uint8_t* item) { return itemBytes(item) - ((loadWord(item) & kLongItem) ? 8 : 4); }
const uint8_t* payloadOf(const uint8_t* item) { return item + ((loadWord(item) & kLongItem) ? 8 : 4); }

// The last item of each kind seen so far, and whether an array has taken
// its place since (then the list must give it again before anything reads
// the current value).
struct Current {
    std::array<const uint8_t*, kKinds> last{};
    uint32_t pending = 0;  // bit per kind
};

class Converter {
public:
    Converter(GLContext* gc, ListScanSummary& s, uint8_t* out, uint32_t capacity)
        : out(out), gc(gc), s(s), limit(out + capacity)
    {
    }

    bool allocate(uint32_t largest);
    void release();
    void item(const uint8_t* p);
    void finish();

    bool overflowed = false;
    uint8_t* out;
    std::vector<ListGroupRecord*> converted;

private:
    // Output: false (and nothing more written) once the block would overflow.
    bool room(uint32_t bytes)
    {
        if (overflowed || bytes > uint32_t(limit - out))
            overflowed = true;
        return !overflowed;
    }
    void copy(const uint8_t* item)
    {
        const uint32_t n = itemBytes(item);
        if (room(n)) {
            std::memcpy(out, item, n);
            out += n;
        }
    }
    uint32_t pendingBytes(const Current& c) const
    {
        uint32_t n = 0;
        for (int k = 0; k < kKinds; ++k)
            if ((c.pending >> k) & 1)
                n += itemBytes(c.last[k]);
        return n;
    }
    // Writes the last item of each pending kind of `c` at `at`.
    uint8_t* writePending(const Current& c, uint8_t* at) const
    {
        for (int k = 0; k < kKinds; ++k) {
            if ((c.pending >> k) & 1) {
                std::memcpy(at, c.last[k], itemBytes(c.last[k]));
                at += itemBytes(c.last[k]);
            }
        }
        return at;
    }
    void flushPending()
    {
        if (cur.pending && room(pendingBytes(cur))) {
            out = writePending(cur, out);
            cur.pending = 0;
        }
    }
    void begin(const uint8_t* p);
    void end(const uint8_t* p);
    void attribute(const uint8_t* p, int row);
    void vertex(const uint8_t* p, int size);
    void convert();

    GLContext* gc;
    ListScanSummary& s;
    uint8_t* const limit;
    std::array<uint8_t*, kKinds> scratch{};
    uint8_t* positions = nullptr;
    uint32_t largest = 0;

    Current cur;
    uint8_t* mark = nullptr;          // after the last DrawArrays item written, or the last Begin
    ListGroupRecord** nextRecord = nullptr;

    // The open group.
    bool inside = false;
    Current atBegin;                  // the current values the group starts from
    ListGroupRecord* record = nullptr;
    bool convertible = false, followsArray = false, constantNormal = false;
    int groupVertexSize = 0;          // 0 for 2, 1 for 3, 2 for 4 components
    uint32_t required = 0, seen = 0;
    uint32_t vertices = 0;
    std::array<uint32_t, kAttributeItems> counts{};
    std::array<uint32_t, kKinds> used{};  // scratch bytes
    Descriptor d{};
};

bool Converter::allocate(uint32_t most)
{
    largest = most;
    nextRecord = &s.groups;
    for (int k = 0; k < kKinds; ++k) {
        if (!listHolds(s, Kind(k)))
            continue;
        scratch[size_t(k)] = static_cast<uint8_t*>(_glMalloc(gc, kScratchStride[k] * largest));
        if (!scratch[size_t(k)])
            return false;
    }
    positions = static_cast<uint8_t*>(_glMalloc(gc, 16 * largest));
    return positions != nullptr;
}

void Converter::release()
{
    for (uint8_t* p : scratch)
        _glFree(gc, p);
    _glFree(gc, positions);
}

void Converter::item(const uint8_t* p)
{
    const uint32_t op = loadWord(p) & 0xffff;
    if (op == kOpBegin) {
        begin(p);
        return;
    }
    if (op == kOpEnd) {
        copy(p);
        end(p);
        return;
    }
    const int row = attributeRow(op);
    if (row >= 0) {
        copy(p);
        attribute(p, row);
        return;
    }
    const int size = vertexSize(op);
    if (inside && size >= 0) {
        copy(p);
        vertex(p, size);
        return;
    }
    // Anything else: outside a group it may read the current values, so
    // they are given first; inside a group it keeps the group as it is.
    if (inside)
        convertible = false;
    else
        flushPending();
    copy(p);
}

void Converter::begin(const uint8_t* p)
{
    ListGroupRecord* r = nextRecord ? *nextRecord : nullptr;
    if (r)
        nextRecord = &r->next;
    if (inside) {
        // A Begin inside a group: neither group is converted.
        convertible = false;
        copy(p);
        return;
    }
    followsArray = out == mark;
    mark = out;
    inside = true;
    atBegin = cur;
    record = r;
    copy(p);

    convertible = r != nullptr;
    counts = {};
    used = {};
    vertices = 0;
    seen = required = 0;
    if (!r)
        return;
    const uint32_t n = r->vertex2 + r->vertex3 + r->vertex4;
    const int sizes = (r->vertex2 != 0) + (r->vertex3 != 0) + (r->vertex4 != 0);
    if (sizes > 1 || n > largest)
        convertible = false;
    groupVertexSize = r->vertex4 ? 2 : r->vertex3 ? 1 : 0;
    d = {};
    d.mode = loadWord(payloadOf(p));
    // A Begin of no mode raises its error when replayed; an array item
    // would not.
    if (d.mode > GL_POLYGON)
        convertible = false;
    d.primitiveCount = 1;
    d.arrayEnables = 0x1;
    if (groupVertexSize == 2) {
        d.typeBits = 0x1000;
        d.streamCodes = 9;
        d.vertexStride = 16;
    } else {
        d.streamCodes = 8;
        d.vertexStride = 12;
    }
    for (int i = 0; i < kAttributeItems; ++i) {
        const AttributeItem& a = kAttributes[i];
        const uint32_t c = a.count(*r);
        if (c != 0 && c != n)
            convertible = false;
        if (c == 0)
            continue;
        required |= 1u << a.kind;
        d.arrayEnables |= a.enable;
        // As for recorded colour arrays: colours are streamed in RGBA
        // visuals only, their data is kept in every visual.
        if (a.kind != KColor || gc->visual.rgbaMode) {
            d.typeBits |= a.typeBits;
            d.streamCodes |= a.streamCode;
        }
        // A colour kind decides the colour bytes over the secondary colour.
        if (a.colorComponents && (a.kind == KColor || !d.colorComponents)) {
            d.colorComponents = a.colorComponents;
            d.colorStride = a.stride;
        }
        if (a.kind == KTexCoord)
            d.texCoordStride[0] = a.stride;
    }
    if (required & (1u << KNormal))
        constantNormal = (GlobalConfiguration.settings.arrayFlags & 0x4) != 0;
}

void Converter::attribute(const uint8_t* p, int row)
{
    const AttributeItem& a = kAttributes[row];
    const Kind k = a.kind;
    const uint32_t bytes = payloadBytes(p);
    if (inside && convertible) {
        uint8_t* dst = scratch[size_t(k)];
        if (!dst || bytes != a.stride || used[size_t(k)] + bytes > kScratchStride[k] * largest) {
            convertible = false;
        } else {
            std::memcpy(dst + used[size_t(k)], payloadOf(p), bytes);
            used[size_t(k)] += bytes;
            ++counts[size_t(row)];
            if ((seen >> k) & 1)
                convertible = false;
            seen |= 1u << k;
        }
    }
    if (k == KNormal && cur.last[KNormal] &&
        std::memcmp(payloadOf(cur.last[KNormal]), payloadOf(p), bytes) != 0)
        constantNormal = false;
    cur.last[size_t(k)] = p;
    // Outside a group the copied item is the current value again.
    if (!inside)
        cur.pending &= ~(1u << k);
}

void Converter::vertex(const uint8_t* p, int size)
{
    if (!convertible)
        return;
    const uint32_t stride = groupVertexSize == 2 ? 16 : 12;
    if (size != groupVertexSize && !(groupVertexSize < 2 && size < 2)) {
        convertible = false;
        return;
    }
    if (vertices >= largest) {
        convertible = false;
        return;
    }
    float xyzw[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(xyzw, payloadOf(p), 4 * size_t(size + 2));
    std::memcpy(positions + stride * vertices, xyzw, stride);
    ++vertices;
    if (seen != required)
        convertible = false;
    seen = 0;
}

void Converter::end(const uint8_t*)
{
    if (!inside)
        return;
    inside = false;
    const uint32_t v = vertices;
    // An array item draws whole primitives only, as the group does; a group
    // too short for one keeps its Begin and End.
    bool convert = convertible && kxWholePrimitiveVertices(d.mode, v) != 0 &&
                   (v > uint32_t(std::max(gc->list.listOptions.beToDAVerts, 0)) || followsArray);
    int colours = 0, texSizes = 0;
    for (int i = 0; i < kAttributeItems && convert; ++i) {
        const uint32_t c = counts[size_t(i)];
        if (c != 0 && c != v)
            convert = false;
        colours += c && kAttributes[i].kind == KColor;
        texSizes += c && kAttributes[i].kind == KTexCoord;
    }
    if (convert && colours <= 1 && texSizes <= 1) {
        this->convert();
        return;
    }
    // The group stays as it is; it reads the current values, so the ones
    // an earlier array took go in before its Begin.
    if (atBegin.pending && room(pendingBytes(atBegin))) {
        uint8_t* groupStart = mark;
        const uint32_t shift = pendingBytes(atBegin);
        std::memmove(groupStart + shift, groupStart, size_t(out - groupStart));
        writePending(atBegin, groupStart);
        out += shift;
        cur.pending &= ~atBegin.pending;
    }
}

void Converter::convert()
{
    uint8_t* const saved = out;
    out = mark;
    // The vertices after the group's last whole primitive draw nothing; their
    // attributes still become the current values, through the items that
    // follow the array item.
    const uint32_t v = kxWholePrimitiveVertices(d.mode, vertices);
    // Kinds the group has no array of read the current value.
    Current before = cur;
    before.pending &= ~required;
    bool normalItem = false;
    if ((required & (1u << KNormal)) && constantNormal && cur.last[KNormal]) {
        normalItem = true;
        before.pending |= 1u << KNormal;
        d.arrayEnables &= ~0x10u;
        d.typeBits &= ~0x8u;
        d.streamCodes &= ~0x40u;
    }
    const uint32_t arrays = required & ~(normalItem ? 1u << KNormal : 0u);
    uint32_t regions = 0;
    std::array<uint32_t, kKinds> bytes{};
    for (int k = 0; k < kKinds; ++k)
        if ((arrays >> k) & 1)
            regions += regionBytes(d, Kind(k)) = bytes[size_t(k)] = used[size_t(k)] / vertices * v;
    d.vertexCount = v;
    d.vertexBytes = d.vertexStride * v;
    regions += d.vertexBytes;
    if (!room(pendingBytes(before) + 8 + sizeof d + regions)) {
        out = saved;
        return;
    }
    out = writePending(before, out);
    cur.pending &= ~before.pending;
    storeWord(out, kLongItem | kOpDrawArrays);
    storeWord(out + 4, uint32_t(sizeof d + regions));
    std::memcpy(out + 8, &d, sizeof d);
    out += 8 + sizeof d;
    for (int k = 0; k < kKinds; ++k) {
        if ((arrays >> k) & 1) {
            std::memcpy(out, scratch[size_t(k)], bytes[size_t(k)]);
            out += bytes[size_t(k)];
        }
    }
    std::memcpy(out, positions, d.vertexBytes);
    out += d.vertexBytes;
    cur.pending |= arrays;
    mark = out;
    converted.push_back(record);
}

void Converter::finish() { flushPending(); }

}  // namespace

void _glConvertBeginEndToDrawArray(GLContext* gc, DisplayList* list, ListScanSummary* summary)
{
    ListScanSummary& s = *summary;
    if (s.beginCount != s.endCount || s.beginCount == 0)
        return;
    uint32_t largest = 0;
    for (const ListGroupRecord* r = s.groups; r; r = r->next)
        largest = std::max(largest, r->vertex2 + r->vertex3 + r->vertex4);
    if (largest == 0)
        return;
    const ListSource source = kxPassSource(list);
    const uint32_t b = s.beginCount;
    uint64_t capacity = uint64_t(source.bytes) + 72ull * b - 4ull * s.endCount + 4ull * s.vertex2Count;
    const uint32_t perGroup[] = {s.normalCount ? 16u : 0u,         s.color3Count ? 16u : 0u,
                                 s.color4Count ? 20u : 0u,         s.color4ubCount ? 8u : 0u,
                                 s.texCoordCount[0] ? 8u : 0u,     s.texCoordCount[1] ? 12u : 0u,
                                 s.texCoordCount[2] ? 16u : 0u,    s.texCoordCount[3] ? 20u : 0u,
                                 s.fogCount ? 8u : 0u,             s.secondaryColorCount ? 8u : 0u};
    for (uint32_t bytes : perGroup)
        capacity += uint64_t(bytes) * b;
    if (capacity > 0x40000000u)
        return;
    ListBlock* block = kxNewPassBlock(gc, uint32_t(capacity));
    if (!block)
        return;
    Converter c(gc, s, block->items(), block->capacity);
    if (!c.allocate(largest)) {
        c.release();
        kxListHeapFree(gc->list.listSharedState, block);
        return;
    }
    kxForEachItem(source, [&](const uint8_t* p) { c.item(p); });
    c.finish();
    c.release();
    if (c.overflowed) {
        kxListHeapFree(gc->list.listSharedState, block);
        return;
    }
    // The converted groups leave the summary.
    ListGroupRecord** link = &s.groups;
    size_t next = 0;
    while (ListGroupRecord* r = *link) {
        if (next < c.converted.size() && c.converted[next] == r) {
            *link = r->next;
            _glFree(gc, r);
            ++next;
            --s.beginCount;
            --s.endCount;
            ++s.arrayPrimitiveCount;
        } else {
            link = &r->next;
        }
    }
    kxInstallPassBlock(gc, list, block, uint32_t(c.out - block->items()));
}
