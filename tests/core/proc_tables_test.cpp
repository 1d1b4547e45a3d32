// The nine proc tables of a context, checked slot by slot against the slot
// list's template columns and the naming rules of the render variants, the
// feedback, select and compile tables and the thread-safe twins; the
// dispatch copy and the switch protocol.
#include <gtest/gtest.h>

#include "context.h"
#include "core/error.h"
#include "core/proc_tables.h"
#include "proc_registry.h"
#include "support/context_fixture.h"

#include <array>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// The size test comes first: for an s shorter than tail the subtraction would wrap and compare
// would throw.
bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
bool startsWith(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

// The thread-safe name replaces a trailing "_asm" and is otherwise appended: "_rout_Begin_asm"
// gives "_rout_Begin_TS", "_rin_End" gives "_rin_End_TS".
std::string twinOf(const std::string& fast)
{
    return endsWith(fast, "_asm") ? fast.substr(0, fast.size() - 4) + "_TS" : fast + "_TS";
}

// Relies on the six render tables having consecutive numbers from kRenderTable0.
bool isRenderTable(int t) { return t >= kRenderTable0 && t < kRenderTable0 + 6; }

// What the first thread's tables hold in an APIENTRY slot.
std::string fastApientry(const SlotInfo& s, int t, bool rgba)
{
    const std::string n = s.name;
    // These two vertex calls take an "_asm" suffix in RGBA render variants 0 to 4.
    const bool hand3f = n == "Vertex3f" || n == "Vertex3fv";
    if (t == kCompileTable)
        return "_com_" + n;
    // The compile table has returned above, so feedback and select are left. They differ in the
    // vertex slots alone, and the visual's colour mode plays no part in their names.
    if (!isRenderTable(t)) {
        switch (s.group) {
        case SlotGroup::Begin: return "_out_Begin";
        case SlotGroup::End: return "_in_End";
        case SlotGroup::Vertex: return (t == kFeedbackTable ? "_fin_" : "_sin_") + n;
        case SlotGroup::Color:
        case SlotGroup::Index: return "_inv_" + n + "_RGB";
        default: return "_inv_" + n;
        }
    }
    // The variant number, 0 to 5, picks the names from here on; variant 5 is the one with the
    // SWW_TP_POLYCLIP functions.
    const int v = t - kRenderTable0;
    // A colour-index visual makes no difference between variants 0 to 4. Colour calls take the
    // "_inv_" prefix here and index calls "_rinv_", the reverse of the RGBA rules below.
    if (!rgba) {
        switch (s.group) {
        case SlotGroup::Begin: return v < 5 ? "_rout_Begin_asm" : "_rout_Begin_SWW_TP_POLYCLIP";
        case SlotGroup::End: return v < 5 ? "_rin_End" : "_rin_End_SWW_TP_POLYCLIP";
        case SlotGroup::Vertex: return "_rin_" + n + (v < 5 ? "_v_cmap" : "_v_cmap_SWW_TP_POLYCLIP");
        case SlotGroup::Color: return "_inv_" + n + "_cmap";
        case SlotGroup::Index: return "_rinv_" + n + "_cmap";
        default: return "_rinv_" + n;
        }
    }
    switch (s.group) {
    case SlotGroup::Begin:
        return v <= 1 ? "_rout_Begin_asm" : v <= 4 ? "_rout_Begin_texture_asm" : "_rout_Begin_SWW_TP_POLYCLIP";
    case SlotGroup::End: return "_rin_End";
    case SlotGroup::Vertex: {
        // Indexed by variant. Variant 4 has the textured Begin but the plain "_v" vertex
        // functions. Vertex3f gives "_rin_Vertex3f_vnt_asm" in variant 3 and
        // "_rin_Vertex3f_v_SWW_TP_POLYCLIP" in variant 5, where the "_asm" suffix is dropped.
        static const char* const suffix[6] = {"_v", "_vn", "_vt", "_vnt", "_v", "_v_SWW_TP_POLYCLIP"};
        return "_rin_" + n + suffix[v] + (v < 5 && hand3f ? "_asm" : "");
    }
    case SlotGroup::Color:
        return "_rinv_" + n + "_RGB" + (n == "Color3f" || n == "Color3fv" || n == "Color4f" || n == "Color4fv" ? "_asm" : "");
    case SlotGroup::Index: return "_inv_" + n + "_RGB";
    case SlotGroup::Normal:
        // Variants 1 and 3 are those whose vertex suffix has an n. "Normal3" is seven characters,
        // so substr(7) keeps the type: Normal3f becomes "_rinv_NormalDefer3f_asm".
        if (v == 1 || v == 3)
            return "_rinv_NormalDefer3" + n.substr(7) + (n == "Normal3f" || n == "Normal3fv" ? "_asm" : "");
        return "_rinv_" + n;
    case SlotGroup::TexCoord:
        // Variants 2 and 3 have a t in their vertex suffix. Character 8, just after "TexCoord", is
        // the component count: TexCoord4d goes to "_rinv_TexCoordTrap4d", TexCoord2f to
        // "_rinv_TexCoordDefer2f_asm".
        if (v == 2 || v == 3) {
            if (n[8] == '4')
                return "_rinv_TexCoordTrap4" + n.substr(9);
            return "_rinv_TexCoordDefer" + n.substr(8) + (n == "TexCoord2f" || n == "TexCoord2fv" ? "_asm" : "");
        }
        return "_rinv_" + n;
    default: return "_rinv_" + n;
    }
}

// The draw calls replaced as a group: in RGBA variant 5 and in every colour-index render table.
const std::set<std::string> kSevenDraws = {"DrawArrays",           "DrawElements",         "DrawRangeElements",
                                           "MultiDrawArraysEXT",   "MultiDrawElementsEXT", "MultiModeDrawArraysIBM",
                                           "MultiModeDrawElementsIBM"};

// What a context slot holds: its template's column, unless the visual step
// replaced it.
std::string contextSlot(const SlotInfo& s, int t, bool rgba)
{
    const std::string n = s.name;
    // Feedback and select share the out column, and the six render tables share rout; differences
    // between tables of one column come from the replacements below.
    const std::string column = t == kCompileTable ? s.com : isRenderTable(t) ? s.rout : s.out;
    const int v = t - kRenderTable0;
    if (rgba) {
        if (!isRenderTable(t))
            return column;
        // Both calls have a function for each kind of vertex data; variants 3 and 4 share the
        // "_NT_RGB" one.
        if (n == "DrawArrays" || n == "DrawElements") {
            static const char* const suffix[6] = {"_RGB", "_N_RGB", "_T_RGB", "_NT_RGB", "_NT_RGB", "_RGB_SWW"};
            return "rout_" + n + suffix[v];
        }
        // DrawArrays and DrawElements have already returned, so this covers the other five draw
        // calls.
        if (v == 5 && kSevenDraws.count(n))
            return "rout_" + n + "_RGB_SWW";
        // "MultiTexCoord" is thirteen characters, so n[13] is the component count. In variant 2,
        // MultiTexCoord4svARB becomes "rinv_MultiTexCoordTrap4svARB"; one and two components take
        // the Defer name, and three keep the template's column.
        if ((v == 2 || v == 3) && startsWith(n, "MultiTexCoord") && n[13] != '3')
            return "rinv_MultiTexCoord" + std::string(n[13] == '4' ? "Trap" : "Defer") + n.substr(13);
        return column;
    }
    // These colour-index replacements apply to feedback, select and render tables alike; the
    // compile table keeps its column.
    if (t != kCompileTable) {
        if (startsWith(n, "RasterPos"))
            return "out_" + n + "_CMAP";
        // "Light" is also a prefix of the LightModel calls, which have their own rule below and
        // must be kept out here.
        if (startsWith(n, "Light") && !startsWith(n, "LightModel"))
            return "out_" + n;
        if (startsWith(n, "LightModel"))
            return "rout_" + n + "_cmap";
        if (startsWith(n, "Material"))
            return "inv_" + n;
    }
    if (isRenderTable(t)) {
        // Drops the three-letter extension suffix: SecondaryColor3bEXT becomes
        // "inv_SecondaryColor3b_RGB", although the visual is colour-index.
        if (startsWith(n, "SecondaryColor3"))
            return "inv_" + n.substr(0, n.size() - 3) + "_RGB";
        if (endsWith(n, "SUN"))
            return "rin_" + n + "_cmap";
        if (kSevenDraws.count(n))
            return "rout_" + n + "_CI";
    }
    return column;
}

// Combines the two rule sets. The thread-safe flavour changes APIENTRY slots alone; a context slot
// is expected to hold the same function in both flavours.
std::string expectedName(int k, int t, bool rgba, bool threadSafe)
{
    const SlotInfo& s = kSlotInfo[k];
    if (!isApientrySlot(k))
        return contextSlot(s, t, rgba);
    std::string fast = fastApientry(s, t, rgba);
    return threadSafe ? twinOf(fast) : fast;
}

// Indexed by table number in failure messages, so the order must follow the table constants.
const char* const kTableNames[kContextTables] = {"feedback", "render0", "render1", "render2", "render3",
                                                 "render4",  "render5", "select",  "compile"};

// A context record with its nine tables built and completed for a visual.
class TablesTest : public testing::Test {
protected:
    // The visual's two mode flags are set as opposites before completion, because the functions
    // completion puts in depend on them. The function returns void because ASSERT_TRUE needs that.
    void build(bool rgba)
    {
        gc = makeBareContext();
        gc->visual.rgbaMode = rgba;
        gc->visual.colorIndexMode = !rgba;
        ASSERT_TRUE(_glCreateProcTables(gc.get()));
        kxCompleteProcTables(gc.get());
    }
    // A test may already have released its tables, as FastRefillReproducesCreation does, so the
    // free call must accept a context whose tables are gone.
    void TearDown() override
    {
        if (gc)
            _glFreeProcTables(gc.get());
    }
    // Reads the table as a flat array of function pointers and turns the address in slot k into
    // its registered name. An address missing from the registry comes back as "?", which shows up
    // as a mismatch.
    std::string nameAt(int t, int k) const
    {
        return kxProcName(procTableEntries(procTableAt(gc.get(), t))[k]);
    }
    ContextPtr gc;
};

struct FlavourCase {
    bool rgba;
    bool threadSafe;
};

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second testing::Test base.
class EveryTableEverySlot : public TablesTest, public testing::WithParamInterface<FlavourCase> {};

// Every slot of the nine tables holds what the rules name.  Table and slot
// are named on every mismatch.
TEST_P(EveryTableEverySlot, HoldsWhatTheRulesName)
{
    const FlavourCase c = GetParam();
    build(c.rgba);
    // The twins are put in over completed tables, the state a context is in when a second thread
    // appears.
    if (c.threadSafe)
        SetupThreadSafeProcs(gc.get());
    int mismatches = 0;
    for (int t = 0; t < kContextTables; ++t) {
        for (int k = 0; k < kProcTableSlots; ++k) {
            const std::string expected = expectedName(k, t, c.rgba, c.threadSafe);
            const std::string found = nameAt(t, k);
            // The counter is incremented only on a mismatch and goes on past 20, so one broken
            // rule prints at most 20 messages while the final check still shows the full number.
            if (found != expected && ++mismatches <= 20)
                ADD_FAILURE() << kTableNames[t] << " slot " << k << " " << kSlotInfo[k].name << ": expected "
                              << expected << ", holds " << found;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Tables, EveryTableEverySlot,
                         testing::Values(FlavourCase{true, false}, FlavourCase{true, true}, FlavourCase{false, false},
                                         FlavourCase{false, true}),
                         [](const auto& info) {
                             return std::string(info.param.rgba ? "Rgba" : "ColorIndex") +
                                    (info.param.threadSafe ? "ThreadSafe" : "Fast");
                         });

// The templates' APIENTRY columns are what the rules give the feedback,
// compile and first render table (the record template's vertex slots hold
// no-op stubs that the visual step replaces).
TEST(TemplateColumns, ApientryColumnsFollowTheRules)
{
    for (int k = 0; k < kProcTableSlots; ++k) {
        if (!isApientrySlot(k))
            continue;
        const SlotInfo& s = kSlotInfo[k];
        // Vertex slots are named from the signature instead of the rules: the out column has a
        // no-op there, while a completed feedback table holds a "_fin_" function.
        const std::string out = s.group == SlotGroup::Vertex ? std::string("Nop_") + s.signature + "_APIENTRY"
                                                             : fastApientry(s, kFeedbackTable, true);
        EXPECT_EQ(s.out, out) << s.name;
        EXPECT_EQ(s.com, fastApientry(s, kCompileTable, true)) << s.name;
        EXPECT_EQ(s.rout, fastApientry(s, kRenderTable0, true)) << s.name;
    }
}

// The fast refill puts back exactly what building and completing put in,
// so a context that never meets a second thread keeps its tables; a
// thread-safe refill followed by a fast one restores them.
TEST_F(TablesTest, FastRefillReproducesCreation)
{
    for (bool rgba : {true, false}) {
        build(rgba);
        // Whole tables are copied by value, so the refills below cannot alter what is compared
        // against.
        std::vector<ProcTable> created(kContextTables);
        for (int t = 0; t < kContextTables; ++t)
            created[t] = *procTableAt(gc.get(), t);
        // The thread-safe refill goes first so that the fast one has something to undo; without
        // it, a fast refill that did nothing would pass.
        SetupThreadSafeProcs(gc.get());
        SetupFastProcs(gc.get());
        for (int t = 0; t < kContextTables; ++t)
            for (int k = 0; k < kProcTableSlots; ++k)
                EXPECT_EQ(procTableEntries(&created[t])[k], procTableEntries(procTableAt(gc.get(), t))[k])
                    << (rgba ? "rgba " : "ci ") << kTableNames[t] << " " << kSlotInfo[k].name;
        // Releases the tables before the next round's build replaces gc.
        _glFreeProcTables(gc.get());
    }
}

// The names are written out here and not taken from expectedName, so a mistake in the rules
// themselves can show.
TEST_F(TablesTest, SpotChecksOfTheVariants)
{
    build(true);
    EXPECT_EQ(nameAt(kRenderTable0, 2), "_rin_Vertex3f_v_asm");
    EXPECT_EQ(nameAt(kRenderTable0 + 2, 443), "rinv_MultiTexCoordTrap4svARB");
    EXPECT_EQ(nameAt(kRenderTable0 + 3, 443), "rinv_MultiTexCoordTrap4svARB");
    _glFreeProcTables(gc.get());

    build(false);
    // Index calls have one function for the six variants of a colour-index visual, and one twin.
    for (int v = 0; v < 6; ++v)
        EXPECT_EQ(nameAt(kRenderTable0 + v, 83), "_rinv_Indexf_cmap");
    SetupThreadSafeProcs(gc.get());
    for (int v = 0; v < 6; ++v)
        EXPECT_EQ(nameAt(kRenderTable0 + v, 83), "_rinv_Indexf_cmap_TS");
    SetupFastProcs(gc.get());
    EXPECT_EQ(nameAt(kRenderTable0, 83), "_rinv_Indexf_cmap");
}

TEST(SubstitutionTables, SizesAndEntryOrder)
{
    struct Case {
        const char* name;
        ProcFamily table;
        size_t size;
        Slot first, last;
    };
    // The 24 vertex entries are two, three and four components in four types, each as scalar and
    // vector; the 10 normal entries are five types in the same two forms.
    const Case cases[] = {
        {"Vertex_Cmap", _rin_ProcTable_Vertex_Cmap, 24, Slot::Vertex3f, Slot::Vertex2sv},
        {"Vertex_vn", _rin_ProcTable_Vertex_vn, 24, Slot::Vertex3f, Slot::Vertex2sv},
        {"Vertex_vt", _rin_ProcTable_Vertex_vt, 24, Slot::Vertex3f, Slot::Vertex2sv},
        {"Vertex_vnt", _rin_ProcTable_Vertex_vnt, 24, Slot::Vertex3f, Slot::Vertex2sv},
        {"Vertex_v_SWW", _rin_ProcTable_Vertex_v_SWW_TP_POLYCLIP, 24, Slot::Vertex3f, Slot::Vertex2sv},
        {"Vertex_Cmap_SWW", _rin_ProcTable_Vertex_Cmap_SWW_TP_POLYCLIP, 24, Slot::Vertex3f, Slot::Vertex2sv},
        {"Defer_Normal", _rinv_ProcTable_Defer_Normal, 10, Slot::Normal3b, Slot::Normal3sv},
        {"Defer_TexCoord", _rinv_ProcTable_Defer_TexCoord, 48, Slot::TexCoord1d, Slot::MultiTexCoord4svARB},
        {"Color_Cmap", _rinv_ProcTable_Color_Cmap, 58, Slot::Color3b, Slot::Indexubv},
    };
    for (const Case& c : cases) {
        // The size is asserted before front and back are read, since neither may be used on an
        // empty table.
        ASSERT_EQ(c.table.size(), c.size) << c.name;
        EXPECT_EQ(c.table.front().slot, c.first) << c.name;
        EXPECT_EQ(c.table.back().slot, c.last) << c.name;
        // insert reports false for a slot it already holds, so a table may name a slot once at
        // most.
        std::set<Slot> slots;
        for (const ProcEntry& e : c.table)
            EXPECT_TRUE(slots.insert(e.slot).second) << c.name << ": slot twice";
    }
    // Entry 16 of the texture-coordinate table is the first trap, into
    // TexCoord4d; entry 32 of the colour table the first secondary colour.
    EXPECT_STREQ(kxProcName(_rinv_ProcTable_Defer_TexCoord[16].fast), "_rinv_TexCoordTrap4d");
    EXPECT_EQ(_rinv_ProcTable_Defer_TexCoord[16].slot, Slot::TexCoord4d);
    EXPECT_STREQ(kxProcName(_rinv_ProcTable_Color_Cmap[32].fast), "inv_SecondaryColor3b_RGB");
    EXPECT_EQ(_rinv_ProcTable_Color_Cmap[34].slot, Slot::SecondaryColor3sEXT);
}

// The dispatch copy writes the 112 APIENTRY offsets and nothing else.
TEST_F(TablesTest, DispatchCopyWritesTheApientryOffsetsOnly)
{
    build(true);
    // Uses the thread-safe flavour, so the copied names show that the current table contents were
    // taken.
    SetupThreadSafeProcs(gc.get());
    // Starts with null in every entry, so a non-null entry afterwards is one the copy wrote.
    std::vector<void*> dispatch(640, nullptr);
    SetGLAPIDispatchTable(dispatch.data(), gc->tables.renderProcs[0]);
    // Offsets 7, 43 and 136 are the host's places for Begin, End and Vertex3f.
    EXPECT_STREQ(kxProcName(dispatch[7]), "_rout_Begin_TS");
    EXPECT_STREQ(kxProcName(dispatch[43]), "_rin_End_TS");
    EXPECT_STREQ(kxProcName(dispatch[136]), "_rin_Vertex3f_v_TS");
    int written = 0;
    for (void* e : dispatch)
        written += e != nullptr;
    // The count alone would not notice entries at wrong offsets, and the loop below alone would
    // not notice extra ones; together they pin the copy down.
    EXPECT_EQ(written, kApientrySlots);
    for (int k = 0; k < kProcTableSlots; ++k) {
        if (isApientrySlot(k)) {
            EXPECT_EQ(dispatch[kSlotInfo[k].hostOffset], procTableEntries(gc->tables.renderProcs[0])[k]);
        }
    }
}

// A failed allocation releases the tables made so far and leaves the error.
TEST(CreateProcTables, FailedAllocationReleasesWhatWasMade)
{
    // Zero-based number of the allocation that fails, from the very first to the ninth.
    for (int failAt : {0, 1, 4, 8}) {
        ContextPtr gc = makeBareContext();
        // The hook's lambda captures nothing, so its counters are static, and they have to be
        // reset for every round.
        static int allocations;
        static int failing;
        allocations = 0;
        failing = failAt;
        // The postfix increment makes exactly one allocation fail: with failing at 4 the fifth
        // call returns true and later ones false.
        kxAllocFailHook = [](uint32_t) { return allocations++ == failing; };
        EXPECT_FALSE(_glCreateProcTables(gc.get())) << failAt;
        // The hook is global and would otherwise stay in force for later allocations.
        kxAllocFailHook = nullptr;
        // Null pointers everywhere show that no released table can still be reached through the
        // context.
        for (int t = 0; t < kContextTables; ++t)
            EXPECT_EQ(procTableAt(gc.get(), t), nullptr) << failAt << " " << kTableNames[t];
        EXPECT_EQ(gc->bind.error, GLenum(GL_OUT_OF_MEMORY));
    }
}

// The imaging calls the driver does not offer record GL_INVALID_OPERATION
// in every kind of table; Clear in the feedback and select tables clears
// nothing and only answers the Begin/End rule.
TEST_F(TablesTest, ImagingIsInvalidEverywhereAndRecordTablesDoNotClear)
{
    build(true);
    for (int t : {int(kRenderTable0), int(kCompileTable), int(kFeedbackTable), int(kSelectTable)}) {
        // The error is cleared before each call, so that a value left by an earlier one cannot
        // satisfy the check.
        gc->bind.error = GL_NO_ERROR;
        procTableAt(gc.get(), t)->Histogram(gc.get(), 0x8024, 256, GL_RGBA, GL_FALSE);
        EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_OPERATION)) << kTableNames[t];
        gc->bind.error = GL_NO_ERROR;
        procTableAt(gc.get(), t)->GetMinmax(gc.get(), 0x802e, GL_FALSE, GL_RGBA, GL_FLOAT, nullptr);
        EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_OPERATION)) << kTableNames[t];
    }
    for (int t : {int(kFeedbackTable), int(kSelectTable)}) {
        EXPECT_EQ(nameAt(t, int(Slot::Clear)), "out_Clear");
        // A negative word means outside Begin/End, where Clear leaves no error; GL_TRIANGLES
        // stands for an open primitive, where it records GL_INVALID_OPERATION.
        for (int32_t beginEnd : {-1, int32_t(GL_TRIANGLES)}) {
            gc->bind.error = GL_NO_ERROR;
            gc->beginEnd.beginEndWord = beginEnd;
            procTableAt(gc.get(), t)->Clear(gc.get(), GL_COLOR_BUFFER_BIT);
            EXPECT_EQ(gc->bind.error, GLenum(beginEnd < 0 ? GL_NO_ERROR : GL_INVALID_OPERATION)) << kTableNames[t];
        }
    }
}

// The switch protocol, as RenderMode, the variant choice, NewList and
// EndList drive it.
class SwitchTest : public TablesTest {
protected:
    // Starts with render table 0 as the active, specialist and execute table, and with the cell in
    // agreement, so a later difference comes from the switch under test.
    void SetUp() override
    {
        build(true);
        gc->header.procs = gc->tables.specialistProcs = gc->tables.executeTable = gc->tables.renderProcs[0];
        gc->header.procCell = &cell;
        cell = gc->header.procs;
    }
    // The word procCell points to; a switch has to keep it equal to header.procs.
    ProcTable* cell = nullptr;
};

TEST_F(SwitchTest, RenderModeInsideACompiledListWaitsForEndList)
{
    std::vector<void*> dispatch(640, nullptr);
    gc->header.dispatchTable = dispatch.data();
    kxInstallProcTable(gc.get(), gc->tables.compileProcs, ProcSwitch::NewList);
    EXPECT_EQ(gc->header.procs, gc->tables.compileProcs);
    EXPECT_EQ(cell, gc->tables.compileProcs);
    EXPECT_STREQ(kxProcName(dispatch[7]), "_com_Begin");

    // The new mode's table is recorded in the context before the install call. The compile table
    // stays active, and EndList later picks the choice up from specialistProcs.
    gc->tables.specialistProcs = gc->tables.executeTable = gc->tables.selectProcs;
    kxInstallProcTable(gc.get(), gc->tables.selectProcs, ProcSwitch::RenderMode);
    EXPECT_EQ(gc->header.procs, gc->tables.compileProcs);
    EXPECT_STREQ(kxProcName(dispatch[7]), "_com_Begin");

    // Ending the list is what brings the waiting select table into the header, the cell and the
    // dispatch table.
    kxInstallProcTable(gc.get(), gc->tables.specialistProcs, ProcSwitch::EndList);
    EXPECT_EQ(gc->header.procs, gc->tables.selectProcs);
    EXPECT_EQ(cell, gc->tables.selectProcs);
    EXPECT_STREQ(kxProcName(dispatch[7]), "_out_Begin");
    // Begin has the same name in the feedback and select tables; the "_sin_" vertex function
    // proves that select was installed.
    EXPECT_STREQ(kxProcName(dispatch[136]), "_sin_Vertex3f");
}

TEST_F(SwitchTest, WithoutADispatchTableOnlyTheCellChanges)
{
    // With no dispatch table set, the switch must still update the header and the cell.
    kxInstallProcTable(gc.get(), gc->tables.renderProcs[2], ProcSwitch::RenderVariant);
    EXPECT_EQ(gc->header.procs, gc->tables.renderProcs[2]);
    EXPECT_EQ(cell, gc->tables.renderProcs[2]);

    std::vector<void*> dispatch(640, nullptr);
    gc->header.dispatchTable = dispatch.data();
    // Installing the table that is already active copies nothing, even though the dispatch table
    // was attached after the first switch and is still empty.
    kxInstallProcTable(gc.get(), gc->tables.renderProcs[2], ProcSwitch::RenderVariant);
    for (void* e : dispatch)
        EXPECT_EQ(e, nullptr) << "the table was already active";
    // A different table does get copied; variant 4 is recognised by its textured Begin.
    kxInstallProcTable(gc.get(), gc->tables.renderProcs[4], ProcSwitch::Trap);
    EXPECT_STREQ(kxProcName(dispatch[7]), "_rout_Begin_texture_asm");
}

}  // namespace
