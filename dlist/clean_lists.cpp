// A group-combining pass for callers outside the driver (EndList does not
// run it): empty Begin/End groups go, neighbouring groups of one layout
// become one group, and with colour compression on, colours that fit a
// byte become Color4ubv items.
#include "dlist/strips.h"

#include "core/error.h"
#include "dlist/array_items.h"
#include "dlist/list_items.h"
#include "dlist/list_pass.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// What a group's colours are when all fit a byte.
enum class ByteColors : uint8_t { None, Color3, Color4 };

// Items legal inside and outside Begin/End alike: a group of nothing else
// and no vertex draws nothing and may go.
bool attributeOnly(uint32_t op)
{
    switch (op) {
    case kOpNormal3fv:
    case kOpColor3fv:
    case kOpColor4fv:
    case kOpColor4ubv:
    case kOpTexCoord1fv:
    case kOpTexCoord2fv:
    case kOpTexCoord3fv:
    case kOpTexCoord4fv:
    case kOpFogCoordfvEXT:
    case kOpSecondaryColor3ubvEXT: return true;
    default: return false;
    }
}

// Items whose targets are addresses in the block: a list holding them is
// not moved.
bool holdsTarget(uint32_t op)
{
    return op == kOpOctagonTest || op == kOpJump || op == kOpHardwareMultiDraw || op == kOpHardwareMultiDrawTree;
}

// Vertices a primitive of the mode takes; 0 for modes whose groups never
// join.
uint32_t primitiveVertices(uint32_t mode)
{
    switch (mode) {
    case GL_POINTS: return 1;
    case GL_LINES: return 2;
    case GL_TRIANGLES: return 3;
    case GL_QUADS: return 4;
    default: return 0;
    }
}

// The per-kind counters of a record, in one array for comparing and adding.
constexpr std::array<uint32_t ListGroupRecord::*, 9> kCounters = {
    &ListGroupRecord::fog,     &ListGroupRecord::secondaryColor, &ListGroupRecord::color3,
    &ListGroupRecord::color4,  &ListGroupRecord::color4ub,       &ListGroupRecord::normal,
    &ListGroupRecord::vertex2, &ListGroupRecord::vertex3,        &ListGroupRecord::vertex4,
};
constexpr size_t kCounterFields = kCounters.size();

uint32_t counter(const ListGroupRecord& r, size_t i)
{
    return i < kCounterFields ? r.*kCounters[i] : r.texCoord[i - kCounterFields];
}
uint32_t& counter(ListGroupRecord& r, size_t i)
{
    return i < kCounterFields ? r.*kCounters[i] : r.texCoord[i - kCounterFields];
}

int kindsUsed(std::initializer_list<uint32_t> counts)
{
    int n = 0;
    for (uint32_t c : counts)
        n += c != 0;
    return n;
}

struct GroupInfo {
    ListGroupRecord* record;  // none when the scan had none for it
    uint32_t mode;
    ByteColors bytes;
    bool dropped;             // joined into the group before it
};

// Whether two neighbouring groups may become one.
bool joins(const GroupInfo& a, const GroupInfo& b, uint32_t beCombineThresh)
{
    if (!a.record || !b.record)
        return false;
    const ListGroupRecord& x = *a.record;
    const ListGroupRecord& y = *b.record;
    const uint32_t per = primitiveVertices(a.mode);
    if (a.mode != b.mode || per == 0 || a.bytes != b.bytes)
        return false;
    for (size_t i = 0; i < kCounterFields + 4; ++i)
        if ((counter(x, i) != 0) != (counter(y, i) != 0))
            return false;
    for (const ListGroupRecord* r : {&x, &y}) {
        if (kindsUsed({r->color3, r->color4, r->color4ub}) != 1 ||
            kindsUsed({r->texCoord[0], r->texCoord[1], r->texCoord[2], r->texCoord[3]}) != 1 ||
            kindsUsed({r->vertex2, r->vertex3, r->vertex4}) != 1)
            return false;
        // A group's leftover vertices would start the next one's primitives.
        if ((r->vertex2 + r->vertex3 + r->vertex4) % per != 0)
            return false;
    }
    return x.vertex2 + y.vertex2 < beCombineThresh && x.vertex3 + y.vertex3 < beCombineThresh &&
           x.vertex4 + y.vertex4 < beCombineThresh;
}

uint8_t colorByte(float v) { return kxUnitColorByte(v > 1.0f ? 1.0f : v >= 0.0f ? v : 0.0f); }

uint32_t combineThreshold()
{
    const char* v = std::getenv("_OGL_BE_COMBINE_THRESH");
    return v ? uint32_t(std::strtoul(v, nullptr, 0)) : 65531u;
}

}  // namespace

extern "C" void _glCleanLists(GLContext* gc, DisplayList* list, ListScanSummary* summary)
{
    ListScanSummary& s = *summary;
    if (s.beginCount < 1)
        return;
    const uint32_t groupsBefore = s.beginCount;
    const bool compress = gc->list.listOptions.colorCompress != 0;
    ListBlock* const first = list->optimizedChain ? list->optimizedChain : list->firstBlock;

    // A Begin inside a group pairs no End the way the records do: such a
    // list is left alone.  Items with block addresses keep it in place.
    bool nested = false, targets = false;
    {
        bool inside = false;
        kxForEachItem(kxPassSource(list), [&](const uint8_t* p) {
            const uint32_t op = loadWord(p) & 0xffff;
            nested = nested || (op == kOpBegin && inside);
            targets = targets || holdsTarget(op);
            inside = op == kOpBegin ? true : op == kOpEnd ? false : inside;
        });
    }
    if (nested)
        return;

    // First walk, in place: empty groups become no-op items, groups whose
    // colours fit a byte are marked.
    std::vector<GroupInfo> groups;
    {
        ListGroupRecord** link = &s.groups;
        uint8_t* begin = nullptr;
        ListGroupRecord** groupLink = nullptr;
        bool empty = false;
        int colors3 = 0, colors4 = 0, others = 0;
        for (ListBlock* b = first; b; b = b->next) {
            for (uint8_t* p = b->items(); p < b->items() + b->used; p += itemBytes(p)) {
                const uint32_t op = loadWord(p) & 0xffff;
                if (op == kOpBegin) {
                    begin = p;
                    groupLink = link;
                    if (*link)
                        link = &(*link)->next;
                    empty = true;
                    colors3 = colors4 = others = 0;
                    continue;
                }
                if (!begin)
                    continue;
                if (op != kOpEnd) {
                    empty = empty && attributeOnly(op);
                    auto fits = [&](int n) {
                        for (int i = 0; i < n; ++i) {
                            const float c = std::bit_cast<float>(loadWord(p + 4 + 4 * size_t(i)));
                            if (!(c >= 0.0f && c <= 1.0f))
                                return false;
                        }
                        return true;
                    };
                    if (op == kOpColor3fv)
                        (fits(3) ? colors3 : others) += 1;
                    else if (op == kOpColor4fv)
                        (fits(4) ? colors4 : others) += 1;
                    else if (op == kOpColor4ubv)
                        ++others;
                    continue;
                }
                ListGroupRecord* r = groupLink ? *groupLink : nullptr;
                if (empty && r) {
                    storeWord(begin, (loadWord(begin) & ~0xffffu) | kOpUnused);
                    storeWord(p, (loadWord(p) & ~0xffffu) | kOpUnused);
                    *groupLink = r->next;
                    if (link == &r->next)
                        link = groupLink;
                    _glFree(gc, r);
                    --s.beginCount;
                    --s.endCount;
                } else {
                    ByteColors bytes = ByteColors::None;
                    if (compress && others == 0 && (colors3 != 0) != (colors4 != 0))
                        bytes = colors3 ? ByteColors::Color3 : ByteColors::Color4;
                    groups.push_back({r, loadWord(begin + 4), bytes, false});
                }
                begin = nullptr;
            }
        }
    }
    if (groupsBefore <= 1 || targets)
        return;

    // Second walk, into a new block: without the no-op items, neighbouring
    // groups joined, marked groups' colours as bytes.
    const ListSource source = kxPassSource(list);
    ListBlock* block = kxNewPassBlock(gc, source.bytes);
    if (!block)
        return;
    const uint32_t beCombineThresh = combineThreshold();
    uint8_t* out = block->items();
    size_t next = 0;              // the group the next Begin opens
    GroupInfo* open = nullptr;
    GroupInfo* joined = nullptr;  // group whose End is held back
    uint8_t* heldEnd = nullptr;
    kxForEachItem(source, [&](const uint8_t* p) {
        const uint32_t op = loadWord(p) & 0xffff;
        if (op == kOpUnused)
            return;
        if (op == kOpBegin && next < groups.size()) {
            GroupInfo& g = groups[next++];
            if (joined && joins(*joined, g, beCombineThresh)) {
                // One group from here: the End held back and this Begin go.
                for (size_t i = 0; i < kCounterFields + 4; ++i)
                    counter(*joined->record, i) += counter(*g.record, i);
                g.dropped = true;
                out = heldEnd;
                open = joined;
                heldEnd = nullptr;
                return;
            }
            joined = nullptr;
            open = &g;
        } else if (op == kOpEnd && open) {
            heldEnd = out;
            joined = open;
            open = nullptr;
        } else {
            joined = nullptr;
        }
        if (open && open->bytes != ByteColors::None && (op == kOpColor3fv || op == kOpColor4fv)) {
            const int n = op == kOpColor3fv ? 3 : 4;
            uint8_t c[4] = {0, 0, 0, 0xFF};
            for (int i = 0; i < n; ++i)
                c[i] = colorByte(std::bit_cast<float>(loadWord(p + 4 + 4 * size_t(i))));
            storeWord(out, 4u << 16 | kOpColor4ubv);
            std::memcpy(out + 4, c, 4);
            out += 8;
            return;
        }
        std::memcpy(out, p, itemBytes(p));
        out += itemBytes(p);
    });
    // The counts follow: rewritten colours, joined groups.
    for (const GroupInfo& g : groups) {
        if (g.bytes == ByteColors::None || g.dropped || !g.record)
            continue;
        ListGroupRecord& r = *g.record;
        uint32_t& from = g.bytes == ByteColors::Color3 ? r.color3 : r.color4;
        uint32_t& total = g.bytes == ByteColors::Color3 ? s.color3Count : s.color4Count;
        total -= from;
        s.color4ubCount += from;
        r.color4ub += from;
        from = 0;
    }
    for (ListGroupRecord** l = &s.groups; *l;) {
        ListGroupRecord* r = *l;
        const bool gone = std::any_of(groups.begin(), groups.end(),
                                      [r](const GroupInfo& g) { return g.dropped && g.record == r; });
        if (!gone) {
            l = &r->next;
            continue;
        }
        *l = r->next;
        _glFree(gc, r);
        --s.beginCount;
        --s.endCount;
    }
    kxInstallPassBlock(gc, list, block, uint32_t(out - block->items()));
}
