// The strip pass of EndList.  A GL_TRIANGLES group of Vertex3fv items
// whose attributes are Normal3fv, Color3fv and TexCoord2fv items given
// before every vertex is rewritten triangle by triangle: triangles that
// share an edge in opposite directions (one winding) become
// GL_TRIANGLE_STRIP groups, the rest stay GL_TRIANGLES groups.  The result
// is kept only when a strip was made and the list did not grow.
#include "dlist/strips.h"

#include "core/error.h"
#include "dlist/list_items.h"
#include "dlist/list_pass.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// The items a rewritten group holds, in the order a vertex is written.
struct StripItem {
    uint32_t opcode;
    uint32_t flag;
    size_t offset;  // of the floats in StripVertex
    uint32_t floats;
    uint32_t& (*count)(ListGroupRecord&);
    uint32_t ListScanSummary::*total;
};


const StripItem kItems[] = {
    {kOpNormal3fv, StripHasNormal, offsetof(StripVertex, normal), 3, kxGroupField<&ListGroupRecord::normal>,
     &ListScanSummary::normalCount},
    {kOpColor3fv, StripHasColor, offsetof(StripVertex, color), 3, kxGroupField<&ListGroupRecord::color3>,
     &ListScanSummary::color3Count},
    {kOpTexCoord2fv, StripHasTexCoord, offsetof(StripVertex, texCoord), 2, kxGroupTexCount<2>, nullptr},
    {kOpVertex3fv, StripHasPosition, offsetof(StripVertex, position), 3, kxGroupField<&ListGroupRecord::vertex3>,
     &ListScanSummary::vertex3Count},
};
const StripItem* stripItem(uint32_t opcode)
{
    for (const StripItem& i : kItems)
        if (i.opcode == opcode)
            return &i;
    return nullptr;
}

float* floatsOf(StripVertex& v, const StripItem& i) { return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(&v) + i.offset); }
const float* floatsOf(const StripVertex& v, const StripItem& i)
{
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(&v) + i.offset);
}

// Equal when they have the same items and every item's floats are the
// same bits; `mask` limits the comparison to some of the items.
bool sameVertex(const StripVertex& a, const StripVertex& b, uint32_t mask = ~0u)
{
    if ((a.flags & mask) != (b.flags & mask))
        return false;
    for (const StripItem& i : kItems)
        if ((a.flags & mask & i.flag) && std::memcmp(floatsOf(a, i), floatsOf(b, i), 4 * i.floats) != 0)
            return false;
    return true;
}

uint32_t itemsBytes(const StripVertex& v, uint32_t mask)
{
    uint32_t n = 0;
    for (const StripItem& i : kItems)
        if (v.flags & mask & i.flag)
            n += 4 + 4 * i.floats;
    return n;
}

uint8_t* writeItems(uint8_t* out, const StripVertex& v, uint32_t mask)
{
    for (const StripItem& i : kItems) {
        if (!(v.flags & mask & i.flag))
            continue;
        storeWord(out, (4 * i.floats) << 16 | i.opcode);
        std::memcpy(out + 4, floatsOf(v, i), 4 * i.floats);
        out += 4 + 4 * i.floats;
    }
    return out;
}

constexpr uint32_t kAttributes = StripHasNormal | StripHasColor | StripHasTexCoord;

// Which groups may be rewritten, one entry per Begin item in list order: a
// GL_TRIANGLES group of the strip items only, every vertex preceded by the
// same attribute items (so that reordering the vertices moves no attribute
// from one to another) and nothing after its last vertex.
std::vector<bool> strippableGroups(const ListSource& source)
{
    std::vector<bool> groups;
    bool inside = false, ok = false, firstSeen = false;
    uint32_t first = 0, flags = 0;
    kxForEachItem(source, [&](const uint8_t* p) {
        const uint32_t op = loadWord(p) & 0xffff;
        if (op == kOpBegin) {
            if (inside)
                groups.push_back(false);
            inside = true;
            ok = loadWord(p + 4) == GL_TRIANGLES;
            firstSeen = false;
            flags = 0;
            return;
        }
        if (!inside)
            return;
        if (op == kOpEnd) {
            groups.push_back(ok && flags == 0);
            inside = false;
            return;
        }
        const StripItem* i = stripItem(op);
        if (!i || (loadWord(p) >> 16) != 4 * i->floats) {
            ok = false;
        } else if (i->flag == StripHasPosition) {
            if (firstSeen && flags != first)
                ok = false;
            first = flags;
            firstSeen = true;
            flags = 0;
        } else {
            flags |= i->flag;
        }
    });
    if (inside)
        groups.push_back(false);
    return groups;
}

class Stripper {
public:
    Stripper(GLContext* gc, uint8_t* out, uint32_t sourceBytes) : out(out), gc(gc), sourceBytes(sourceBytes) {}
    ~Stripper() { freeRecords(head); }

    void item(const uint8_t* p);

    bool failed = false;  // overflow, or a record could not be had
    bool madeStrip = false;
    uint8_t* out;
    ListGroupRecord* head = nullptr;
    uint32_t extraGroups = 0;
    uint32_t outsideItems[std::size(kItems)] = {};

    ListGroupRecord* oldRecord = nullptr;
    std::vector<bool> strippable;

    void freeRecords(ListGroupRecord* r)
    {
        while (r) {
            ListGroupRecord* next = r->next;
            _glFree(gc, r);
            r = next;
        }
    }

private:
    enum class Open { None, Triangles, Strip };

    // Room for `bytes` more, within the bytes of the source.
    uint8_t* take(uint32_t bytes)
    {
        if (failed || bytes > sourceBytes - written) {
            failed = true;
            return nullptr;
        }
        uint8_t* p = out;
        out += bytes;
        written += bytes;
        return p;
    }
    void copy(const uint8_t* p)
    {
        if (uint8_t* dst = take(itemBytes(p)))
            std::memcpy(dst, p, itemBytes(p));
    }
    ListGroupRecord* newRecord(const ListGroupRecord* from)
    {
        auto* r = static_cast<ListGroupRecord*>(_glCalloc(gc, 1, sizeof(ListGroupRecord)));
        if (!r) {
            failed = true;
            return nullptr;
        }
        if (from)
            *r = *from;
        r->next = nullptr;
        *tail = r;
        tail = &r->next;
        return r;
    }
    void openGroup(GLenum mode)
    {
        if (outputGroups++ > 0) {
            record = newRecord(nullptr);
            ++extraGroups;
        }
        if (uint8_t* p = take(8)) {
            storeWord(p, 4u << 16 | kOpBegin);
            storeWord(p + 4, mode);
        }
        open = mode == GL_TRIANGLES ? Open::Triangles : Open::Strip;
    }
    void closeGroup()
    {
        if (uint8_t* p = take(4))
            storeWord(p, kOpEnd);
        open = Open::None;
    }
    void emit(const StripVertex& v)
    {
        if (uint8_t* p = take(itemsBytes(v, ~0u)))
            EmitStripVertex(p, v);
        if (record)
            for (const StripItem& i : kItems)
                if (v.flags & i.flag)
                    ++i.count(*record);
        lastEmitted = v;
        beforeLast = last;
        last = v;
    }
    void emitTriangles(const StripVertex* v, int n)
    {
        if (open != Open::Triangles) {
            if (open == Open::Strip)
                closeGroup();
            openGroup(GL_TRIANGLES);
        }
        for (int k = 0; k < n; ++k)
            emit(v[k]);
    }
    void triangle();
    void beginStrip(const uint8_t* p, ListGroupRecord* r);
    void endStrip();

    GLContext* gc;
    const uint32_t sourceBytes;
    uint32_t written = 0;
    ListGroupRecord** tail = &head;

    bool inside = false;
    bool stripMode = false;
    Open open = Open::None;
    int outputGroups = 0;
    ListGroupRecord* record = nullptr;  // of the output group being written
    StripVertex vertex{};               // being gathered
    StripVertex gathered[3]{};
    int gatheredCount = 0;
    StripVertex pending[3]{};
    bool hasPending = false;
    int parity = 0;
    StripVertex beforeLast{}, last{};   // the strip's last two vertices
    StripVertex lastEmitted{}, lastInput{};
    size_t groupIndex = 0;
};

void Stripper::item(const uint8_t* p)
{
    const uint32_t op = loadWord(p) & 0xffff;
    if (!stripMode) {
        if (op == kOpBegin) {
            ListGroupRecord* old = oldRecord;
            if (old)
                oldRecord = old->next;
            const bool strip = !inside && old && old->vertex3 >= 6 && groupIndex < strippable.size() &&
                               strippable[groupIndex];
            ++groupIndex;
            inside = true;
            ListGroupRecord* r = newRecord(old);
            if (strip && r) {
                beginStrip(p, r);
                return;
            }
        } else if (op == kOpEnd) {
            inside = false;
        }
        copy(p);
        return;
    }
    if (op == kOpEnd) {
        endStrip();
        return;
    }
    // The strippable check lets only the strip items through.
    const StripItem& i = *stripItem(op);
    std::memcpy(floatsOf(vertex, i), p + 4, 4 * i.floats);
    vertex.flags |= i.flag;
    if (i.flag != StripHasPosition)
        return;
    lastInput = vertex;
    gathered[gatheredCount++] = vertex;
    vertex = StripVertex{};
    if (gatheredCount == 3) {
        gatheredCount = 0;
        triangle();
    }
}

void Stripper::beginStrip(const uint8_t*, ListGroupRecord* r)
{
    stripMode = true;
    record = r;
    for (const StripItem& i : kItems)
        i.count(*r) = 0;
    outputGroups = 0;
    open = Open::None;
    hasPending = false;
    gatheredCount = 0;
    vertex = StripVertex{};
}

void Stripper::triangle()
{
    const StripVertex* t = gathered;
    if (open == Open::Strip) {
        // The triangles of a strip alternate their winding: the next one
        // holds the strip's last edge as it is after an even count of
        // continuations, reversed after an odd one.
        const StripVertex& a = parity == 0 ? beforeLast : last;
        const StripVertex& b = parity == 0 ? last : beforeLast;
        for (int j = 0; j < 3; ++j) {
            if (sameVertex(t[j], a) && sameVertex(t[(j + 1) % 3], b)) {
                emit(t[(j + 2) % 3]);
                parity ^= 1;
                return;
            }
        }
        closeGroup();
        std::copy(t, t + 3, pending);
        hasPending = true;
        return;
    }
    if (!hasPending) {
        std::copy(t, t + 3, pending);
        hasPending = true;
        return;
    }
    const StripVertex* p = pending;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (sameVertex(p[i], t[j]) && sameVertex(p[(i + 1) % 3], t[(j + 2) % 3])) {
                if (open == Open::Triangles)
                    closeGroup();
                openGroup(GL_TRIANGLE_STRIP);
                emit(p[(i + 2) % 3]);
                emit(p[i]);
                emit(p[(i + 1) % 3]);
                emit(t[(j + 1) % 3]);
                hasPending = false;
                parity = 0;
                madeStrip = true;
                return;
            }
        }
    }
    emitTriangles(p, 3);
    std::copy(t, t + 3, pending);
}

void Stripper::endStrip()
{
    if (open == Open::Strip)
        closeGroup();
    if (hasPending)
        emitTriangles(pending, 3);
    if (gatheredCount > 0)
        emitTriangles(gathered, gatheredCount);
    if (open == Open::Triangles)
        closeGroup();
    // The values the group leaves current are its last vertex's: when the
    // rewritten group ends on another vertex they are given again.
    if (!sameVertex(lastEmitted, lastInput, kAttributes)) {
        if (uint8_t* p = take(itemsBytes(lastInput, kAttributes)))
            writeItems(p, lastInput, kAttributes);
        for (size_t k = 0; k < std::size(kItems); ++k)
            outsideItems[k] += (lastInput.flags & kAttributes & kItems[k].flag) != 0;
    }
    stripMode = false;
    inside = false;
    hasPending = false;
    gatheredCount = 0;
}

uint32_t sumOf(ListGroupRecord* r, const StripItem& i)
{
    uint32_t n = 0;
    for (; r; r = r->next)
        n += i.count(*r);
    return n;
}

}  // namespace

uint8_t* EmitStripVertex(uint8_t* out, const StripVertex& v) { return writeItems(out, v, ~0u); }

void StripifyList(GLContext* gc, DisplayList* list, ListScanSummary* summary)
{
    ListScanSummary& s = *summary;
    const ListSource source = kxPassSource(list);
    ListBlock* block = kxNewPassBlock(gc, source.bytes);
    if (!block)
        return;
    Stripper st(gc, block->items(), source.bytes);
    st.oldRecord = s.groups;
    st.strippable = strippableGroups(source);
    kxForEachItem(source, [&](const uint8_t* p) { st.item(p); });
    if (st.failed || !st.madeStrip) {
        kxListHeapFree(gc->list.listSharedState, block);
        return;
    }
    // The summary follows the rewritten groups: their counts replace the
    // old groups' counts, items given again after a group count outside.
    for (size_t k = 0; k < std::size(kItems); ++k) {
        const StripItem& i = kItems[k];
        uint32_t& total = i.total ? s.*i.total : s.texCoordCount[1];
        const uint32_t before = total;
        total = total - sumOf(s.groups, i) + sumOf(st.head, i) + st.outsideItems[k];
        if (i.flag == StripHasPosition)
            s.vertexTotal = s.vertexTotal - before + total;
    }
    s.beginCount += st.extraGroups;
    s.endCount += st.extraGroups;
    st.freeRecords(s.groups);
    s.groups = st.head;
    st.head = nullptr;
    kxInstallPassBlock(gc, list, block, uint32_t(st.out - block->items()));
}
