// The scan EndList starts with: one walk over a finished list that counts
// its per-vertex items, records its Begin/End groups, follows the
// boundability automaton and decides which optimising passes may run.
#include "dlist/compile.h"

#include "core/configuration.h"
#include "core/error.h"
#include "dlist/array_items.h"
#include "dlist/list_items.h"

#include <algorithm>

// Each item of the compiled chain is turned into a scan class, which updates the summary's
// counters and the open group's record, then into an input that moves the state through this
// table, indexed [state][input]. Passes are requested along the way and from the final state and
// vertex counts; the flags keep those that the options and the configuration also permit. State 0
// has drawn nothing, 1 is inside a group, 2 has finished bounded geometry, 3 has met another item
// since, and 4 is final: the list cannot be boxed as a whole.
const uint8_t gbbStates[5][8] = {
    {1, 0, 4, 0, 2, 4, 0, 0}, {1, 2, 1, 1, 2, 4, 4, 0}, {1, 2, 4, 2, 2, 4, 3, 0},
    {3, 3, 4, 3, 4, 4, 3, 0}, {4, 4, 4, 4, 4, 4, 4, 0},
};

namespace {

// The values are column numbers of gbbStates, so the order here and the table's columns must
// change together. The table's eighth column has no input.
enum Input : int { InBegin, InEnd, InVertex, InAttribute, InBoundedDraw, InUnbounded, InOther };

// Input classes of listScanClass.
enum ScanClass : int {
    // The order is fixed twice over: the values must equal the class numbers in listScanClass,
    // whose fill value 19 is ScanOther, and the vertex and texture coordinate classes must stay
    // consecutive because the scan subtracts the first of each to get an array index.
    ScanBegin, ScanEnd, ScanVertex2, ScanVertex3, ScanVertex4, ScanEnable, ScanNormal, ScanColor3, ScanColor4,
    ScanColor4ub, ScanTexCoord1, ScanTexCoord2, ScanTexCoord3, ScanTexCoord4, ScanListCall, ScanEvaluator,
    ScanArrayDraw, ScanRect, ScanMatrix, ScanOther, ScanFog, ScanSecondaryColor,
};

// The passes the configuration allows: none when the scanner is off, the
// strip pass only when asked for.
uint32_t allowedPasses()
{
    const DriverSettings& s = GlobalConfiguration.settings;
    if (s.settingsFlags & (1u << 29))
        return 0;
    // Bit 23 only cancels the default of variants 2 and 3; a nonzero dlStripify enables strips
    // whatever that bit says.
    const bool strips = GlobalConfiguration.dlStripify != 0 ||
                        ((s.driverVariant == 2 || s.driverVariant == 3) && !(s.settingsFlags & (1u << 23)));
    return strips ? 0x3f80 : 0x3f00;
}

// The items that keep a list from the strip pass wherever they stand.
bool notStrippable(int scanClass)
{
    switch (scanClass) {
    case ScanVertex2:
    case ScanVertex4:
    case ScanColor4:
    case ScanColor4ub:
    case ScanTexCoord1:
    case ScanTexCoord3:
    case ScanTexCoord4: return true;
    default: return false;
    }
}

// The counters of an attribute item; fog and secondary colours leave the
// automaton where it is.
struct AttributeCounter {
    uint32_t ListScanSummary::*total;
    uint32_t ListGroupRecord::*group;
    bool movesAutomaton;
};

const AttributeCounter& attributeCounter(int scanClass)
{
    static constexpr AttributeCounter kNormal{&ListScanSummary::normalCount, &ListGroupRecord::normal, true},
        kColor3{&ListScanSummary::color3Count, &ListGroupRecord::color3, true},
        kColor4{&ListScanSummary::color4Count, &ListGroupRecord::color4, true},
        kColor4ub{&ListScanSummary::color4ubCount, &ListGroupRecord::color4ub, true},
        kFog{&ListScanSummary::fogCount, &ListGroupRecord::fog, false},
        kSecondary{&ListScanSummary::secondaryColorCount, &ListGroupRecord::secondaryColor, false};
    switch (scanClass) {
    case ScanColor3: return kColor3;
    case ScanColor4: return kColor4;
    case ScanColor4ub: return kColor4ub;
    case ScanFog: return kFog;
    case ScanSecondaryColor: return kSecondary;
    // Among the classes the scan passes in, only ScanNormal ends up here.
    default: return kNormal;
    }
}

uint32_t listBytes(const DisplayList* list)
{
    uint32_t size = 0;
    for (const ListBlock* b = list->firstBlock; b; b = b->next)
        size += b->used;
    return size;
}

}  // namespace

void _glFreeListGroups(GLContext* gc, ListScanSummary* summary)
{
    // The link is read before the record is freed. Clearing the head afterwards makes a second
    // call harmless.
    for (ListGroupRecord* g = summary->groups; g;) {
        ListGroupRecord* next = g->next;
        _glFree(gc, g);
        g = next;
    }
    summary->groups = nullptr;
}

// The summary must arrive zeroed, since the counters are only added to and the group records are
// appended from its head. The records belong to the summary until _glFreeListGroups releases them.
void _glScanList(GLContext* gc, DisplayList* list, ListScanSummary* summary)
{
    ListScanSummary& s = *summary;
    // Set before the early return, so the size is right even when no pass will run.
    list->size = listBytes(list);
    const ListOptions& o = gc->list.listOptions;
    if (!list->firstBlock || o.optMask == 0) {
        s.flags = 0;
        return;
    }
    uint32_t allowed = allowedPasses();
    uint32_t requested = 0;
    int state = 0;
    bool inside = false;
    ListGroupRecord* group = nullptr;
    ListGroupRecord** tail = &s.groups;
    // A run counts vertices across neighbouring groups and draws; Begin and End do not reset it.
    // Groups of 3 and 5 vertices give a longest run of 8, but with a matrix item between them it
    // is 5.
    uint32_t run = 0, longest = 0;
    auto lengthen = [&](uint32_t n) {
        run += n;
        longest = std::max(longest, run);
    };
    for (const ListBlock* b = list->firstBlock; b; b = b->next) {
        for (const uint8_t* p = b->items(); p < b->items() + b->used; p += itemBytes(p)) {
            const uint32_t word = loadWord(p);
            const uint32_t op = word & 0xffff;
            const uint8_t* payload = p + ((word & kLongItem) ? 8 : 4);
            // The opcode field is 16 bits wide but the table has 256 entries, so larger opcodes
            // must be caught before indexing.
            const int scanClass = (op < listScanClass.size() ? int(listScanClass[op]) : int(ScanOther)) % 32;
            if (notStrippable(scanClass))
                allowed &= ~PASS_STRIPIFY;
            // The group's counter of a kind, while inside a group.
            auto count = [&](uint32_t& total, uint32_t ListGroupRecord::*field) {
                ++total;
                // The group pointer stays set after a group ends, so this flag, not the pointer,
                // decides whether the record still counts.
                if (inside)
                    ++(group->*field);
            };
            Input input = InOther;
            switch (scanClass) {
            case ScanBegin: {
                requested |= 0x3c00 | (loadWord(payload) == GL_TRIANGLES ? PASS_STRIPIFY : 0);
                ++s.beginCount;
                group = static_cast<ListGroupRecord*>(_glCalloc(gc, 1, sizeof(ListGroupRecord)));
                if (!group) {
                    // Without its record no pass may trust the counts.
                    _glFreeListGroups(gc, summary);
                    s.flags = 0;
                    return;
                }
                *tail = group;
                // Keeping the address of the last link appends in constant time and leaves the
                // records in list order.
                tail = &group->next;
                inside = true;
                input = InBegin;
                break;
            }
            case ScanEnd:
                inside = false;
                // Vertices between Begin and End only raise the run, so the maximum is brought up
                // to date here.
                longest = std::max(longest, run);
                ++s.endCount;
                input = InEnd;
                break;
            case ScanVertex2:
            case ScanVertex3:
            case ScanVertex4: {
                ++s.vertexTotal;
                const int size = scanClass - ScanVertex2;
                constexpr uint32_t ListGroupRecord::*kVertex[3] = {&ListGroupRecord::vertex2,
                                                                   &ListGroupRecord::vertex3,
                                                                   &ListGroupRecord::vertex4};
                uint32_t* totals[3] = {&s.vertex2Count, &s.vertex3Count, &s.vertex4Count};
                count(*totals[size], kVertex[size]);
                if (inside)
                    ++run;
                // A four-component vertex drives the automaton to state 4, which rules out the
                // whole-list box however many vertices follow.
                input = scanClass == ScanVertex4 ? InUnbounded : InVertex;
                break;
            }
            case ScanNormal:
            case ScanColor3:
            case ScanColor4:
            case ScanColor4ub:
            case ScanFog:
            case ScanSecondaryColor: {
                const AttributeCounter& c = attributeCounter(scanClass);
                count(s.*c.total, c.group);
                // The continue belongs to the item loop: it skips the state step below, while the
                // loop still advances to the next item.
                if (!c.movesAutomaton)
                    continue;
                input = InAttribute;
                break;
            }
            case ScanTexCoord1:
            case ScanTexCoord2:
            case ScanTexCoord3:
            case ScanTexCoord4: {
                const int i = scanClass - ScanTexCoord1;
                ++s.texCoordCount[i];
                if (inside)
                    ++group->texCoord[i];
                continue;  // the automaton does not move
            }
            case ScanEnable: input = InOther; break;
            case ScanListCall:
                // Vertices after the call no longer count towards the group or extend the run from
                // before it.
                inside = false;
                run = 0;
                break;
            case ScanEvaluator:
                // Removed from the allowed set, so a single evaluator item bars local boxes for
                // the entire list, wherever it stands.
                allowed &= ~PASS_LOCAL_BOXES;
                inside = false;
                run = 0;
                input = InUnbounded;
                break;
            case ScanArrayDraw: {
                const auto* d = reinterpret_cast<const DrawArraysDescriptor*>(payload);
                s.arrayPrimitiveCount += d->primitiveCount;
                requested |= 0x3800;
                inside = false;
                const uint32_t code = d->streamCodes & 0xf;
                if (code == 3 || code == 6 || code == 9 || code == 12) {
                    // These codes add nothing to the vertex total and break the run, although
                    // their primitives have been counted.
                    run = 0;
                    input = InUnbounded;
                } else {
                    s.vertexTotal += d->vertexCount;
                    lengthen(d->vertexCount);
                    input = InBoundedDraw;
                }
                break;
            }
            case ScanRect:
                // A rectangle counts as two vertices.
                s.vertexTotal += 2;
                lengthen(2);
                input = InBoundedDraw;
                break;
            case ScanMatrix: run = 0; break;
            default: break;
            }
            state = gbbStates[state][input];
        }
    }
    // The cast turns a negative minimum into a huge unsigned value, which in practice no list
    // reaches.
    if (s.vertexTotal >= uint32_t(o.minBBoxVerts)) {
        if (state == 2 || state == 3)
            requested |= 0x2100 | (longest >= o.maxBBoxVerts ? PASS_LOCAL_BOXES : 0);
        // This depends on the longest run alone, not on the state. With a minimum of 8, groups of
        // 3 and 5 vertices split by a matrix item pass the total test above but fail here with 5.
        if (longest >= uint32_t(o.minBBoxVerts))
            requested |= 0x2200;
    }
    // A pass needs its bit in all three masks: a triangle list holding one four-component colour
    // requests the strip pass but has lost it from the allowed set.
    s.flags = requested & o.optMask & allowed;
}
