// The slot list and everything derived from it: numbering, the APIENTRY
// slots, host dispatch offsets and registered names.
#include <gtest/gtest.h>

#include "proc_table.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace {

// The expected numbering, written out as literals and not derived from kSlotInfo, so that it can
// check the table. The ranges hold 14 + 16 + 4 + 72 + 4 + 2 = 112 slots. Moving a slot across one
// of these borders means changing them here too.
bool inApientryRanges(int k)
{
    return (k >= 0 && k <= 13) || (k >= 15 && k <= 30) || (k >= 35 && k <= 38) || (k >= 75 && k <= 146) ||
           (k >= 297 && k <= 300) || k == 338 || k == 339;
}

TEST(SlotTable, NumberedWithoutGapsInDeclarationOrder)
{
    // Code such as kSlotInfo[int(Slot::RenderPrimsHP)] indexes the table by slot number, so each
    // entry's number has to equal its position.
    for (int k = 0; k < kProcTableSlots; ++k)
        EXPECT_EQ(kSlotInfo[k].number, k) << kSlotInfo[k].name;
    std::set<std::string> names;
    // insert() reports false in its second member when the name is already in the set.
    for (const SlotInfo& s : kSlotInfo)
        EXPECT_TRUE(names.insert(s.name).second) << "slot name twice: " << s.name;
}

TEST(SlotTable, ApientrySlotsAreThePerVertexCalls)
{
    int count = 0;
    for (int k = 0; k < kProcTableSlots; ++k) {
        EXPECT_EQ(isApientrySlot(k), inApientryRanges(k)) << k << " " << kSlotInfo[k].name;
        count += isApientrySlot(k);
    }
    EXPECT_EQ(count, kApientrySlots);

    // The APIENTRY slots are exactly Begin, End and the Vertex, Normal3,
    // Color3/4, Index, TexCoord1-4 and EdgeFlag calls.
    for (int k = 0; k < kProcTableSlots; ++k) {
        // A second check that goes by name instead of number. Prefixes match only at the start, so
        // a name like MultiTexCoord2f does not count as TexCoord. The exclusions remove the array
        // pointer calls, the combined SUN calls such as TexCoord2fColor4fNormal3fVertex3fSUN, and
        // IndexMask.
        std::string n = kSlotInfo[k].name;
        auto starts = [&](const char* prefix) { return n.rfind(prefix, 0) == 0; };
        auto has = [&](const char* part) { return n.find(part) != std::string::npos; };
        bool perVertex = n == "Begin" || n == "End" || n == "EdgeFlag" || n == "EdgeFlagv" ||
                         (starts("Vertex") && !has("Pointer")) || (starts("Normal3") && !has("SUN")) ||
                         ((starts("Color3") || starts("Color4")) && !has("SUN")) ||
                         (starts("Index") && !has("Pointer") && n != "IndexMask") ||
                         (starts("TexCoord") && !has("Pointer") && !has("SUN"));
        EXPECT_EQ(isApientrySlot(k), perVertex) << n;
    }
}

TEST(SlotTable, FixedLandmarks)
{
    struct Case {
        int slot;
        Slot id;
        const char* name;
    };
    // Ties the enumerator, the slot number and the name together at points across the table. A
    // slot inserted or removed in the middle shifts those after it and shows up here, even if the
    // numbering is still without gaps.
    const Case cases[] = {
        {0, Slot::Begin, "Begin"},
        {1, Slot::End, "End"},
        {14, Slot::Clear, "Clear"},
        {123, Slot::Color4ub, "Color4ub"},
        {196, Slot::Accum, "Accum"},
        {338, Slot::Indexub, "Indexub"},
        {472, Slot::LoadTransposeMatrixdARB, "LoadTransposeMatrixdARB"},
        {487, Slot::RenderPrimsHP, "RenderPrimsHP"},
        {490, Slot::CompressedTexImage1DARB, "CompressedTexImage1DARB"},
        {496, Slot::GetCompressedTexImageARB, "GetCompressedTexImageARB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(int(c.id), c.slot);
        EXPECT_STREQ(kSlotInfo[c.slot].name, c.name);
    }
    // Slot 14 lies between two APIENTRY ranges; the next line tests both edges of the range 297 to
    // 300.
    EXPECT_FALSE(isApientrySlot(14));
    EXPECT_TRUE(isApientrySlot(297) && isApientrySlot(300) && !isApientrySlot(296) && !isApientrySlot(301));
}

TEST(SlotTable, HostOffsetsCoverTheHostOrderOnce)
{
    std::map<int, int> slotAt;  // offset -> slot
    int stores = 0;
    for (const SlotInfo& s : kSlotInfo) {
        // A slot can be stored at two host offsets, its own and an alias; a negative value means
        // there is none.
        for (int off : {int(s.hostOffset), int(s.hostAlias)}) {
            if (off < 0)
                continue;
            ++stores;
            // emplace leaves the first entry in place and reports false when two slots claim the
            // same offset.
            EXPECT_TRUE(slotAt.emplace(off, s.number).second) << "offset stored twice: " << off;
        }
    }
    // The total closes the check: 414 offsets from 0 to 413, the 17 in extra, 7 from 554 to 560
    // and 61 from 561 to 621 make 499. With no offset stored twice, each permitted offset in the
    // middle must therefore be present, although the loop over them only rejects strangers.
    EXPECT_EQ(stores, 499);
    for (int off = 0; off <= 413; ++off)
        EXPECT_TRUE(slotAt.count(off)) << off;
    const std::set<int> extra = {439, 440, 441, 448, 449, 450, 451, 452, 453, 537, 540, 541, 545, 546, 547, 548, 549};
    for (const auto& [off, slot] : slotAt) {
        if (off > 413 && off < 561) {
            EXPECT_TRUE(extra.count(off) || (off >= 554 && off <= 560)) << off;
        }
    }
    for (int off = 561; off <= 621; ++off)
        EXPECT_TRUE(slotAt.count(off)) << off;
    // Has to come before the lookups below, because operator[] on a map adds an entry for a
    // missing offset. Such an entry would read as slot 0, which is Begin, so those lookups also
    // lean on the coverage loops above.
    EXPECT_EQ(slotAt.rbegin()->first, 621);

    // The host's order: Begin at 7, End at 43, Vertex3f at 136, Accum at 213,
    // the EXT aliases of three texture calls.
    EXPECT_EQ(slotAt[7], int(Slot::Begin));
    EXPECT_EQ(slotAt[43], int(Slot::End));
    EXPECT_EQ(slotAt[136], int(Slot::Vertex3f));
    EXPECT_EQ(slotAt[213], int(Slot::Accum));
    EXPECT_EQ(slotAt[315], int(Slot::Indexub));
    // Two offsets that lead to one slot: one is its hostOffset and the other its hostAlias.
    EXPECT_EQ(slotAt[322], slotAt[439]);
    EXPECT_EQ(slotAt[328], slotAt[440]);
    EXPECT_EQ(slotAt[330], slotAt[441]);
    EXPECT_EQ(slotAt[554], int(Slot::CompressedTexImage3DARB));
    EXPECT_EQ(slotAt[556], int(Slot::CompressedTexImage1DARB));
    EXPECT_EQ(slotAt[573], int(Slot::DrawElementsQUVA));
    EXPECT_EQ(slotAt[621], int(Slot::FilterQualityQUVA));
    EXPECT_EQ(kSlotInfo[int(Slot::RenderPrimsHP)].hostOffset, -1);

    // Every slot but RenderPrimsHP has an offset.
    for (const SlotInfo& s : kSlotInfo)
        EXPECT_EQ(s.hostOffset < 0, s.number == int(Slot::RenderPrimsHP)) << s.name;
}

TEST(SlotTable, ApientryOffsetsLieInTheHostsPerVertexRange)
{
    for (const SlotInfo& s : kSlotInfo) {
        if (s.kind != SlotKind::Apientry)
            continue;
        // Begin at 7 and Vertex3f at 136 fall inside the main range; Indexub at 315 is one of the
        // two offsets outside it.
        EXPECT_TRUE((s.hostOffset >= 7 && s.hostOffset <= 149) || s.hostOffset == 315 || s.hostOffset == 316)
            << s.name << " at " << s.hostOffset;
    }
}

TEST(SlotTable, RegisteredNamesRunAlphabeticallyExceptTheLast)
{
    std::vector<std::string> names;
    // Walking the offsets in the outer loop collects the names in host order, whatever their slot
    // numbers. Aliases are not searched, so each offset here must be some slot's main one.
    for (int off = 561; off <= 621; ++off) {
        for (const SlotInfo& s : kSlotInfo) {
            if (s.hostOffset == off)
                names.push_back(s.name);
        }
    }
    // Fatal because end() - 1, front() and back() below need a vector that is not empty. 621 - 561
    // + 1 gives the 61.
    ASSERT_EQ(names.size(), 61u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end() - 1));
    EXPECT_EQ(names.front(), "ClipBoundingBoxIBM");
    EXPECT_EQ(names.back(), "FilterQualityQUVA");
}

}  // namespace
