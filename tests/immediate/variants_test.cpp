// The render variants through a context's own proc tables: the texture-
// coordinate traps, the combined vertex calls in their three forms, and
// the tables of a colour-index context.
#include <gtest/gtest.h>

#include "immediate_fixture.h"

#include "immediate/neighbours.h"

#include <array>

namespace {

using immtest::f;
using immtest::ImmediateTest;
using immtest::words;

class Variants : public ImmediateTest {
protected:
    // Makes render variant v the active table, as the variant choice does.
    void use(int v)
    {
        ProcTable* t = gc->tables.renderProcs[v];
        gc->bind.specialistIndex = v;
        // The index, the context's three pointers and the thread's cell must agree before a test
        // starts, because the tests compare them after a trap.
        // TrapDuringCompileKeepsTheCompileTable then splits them on purpose.
        gc->header.procs = gc->tables.specialistProcs = gc->tables.executeTable = t;
        publishedProcs = t;
    }
    ProcTable* procs() const { return gc->header.procs; }

    void colorIndexTables()
    {
        // The order matters: the old tables are released before rgbaMode changes and the new ones
        // are made after it. use(0) comes last, to point the context and the thread's cell at the
        // new tables instead of the released ones.
        _glFreeProcTables(gc);
        gc->visual.rgbaMode = false;
        ASSERT_TRUE(_glCreateProcTables(gc));
        kxCompleteProcTables(gc);
        use(0);
    }
};

TEST_F(Variants, FourComponentCoordinateTrapsToVariantFour)
{
    use(2);
    _rinv_NormalDefer3f(0, 1, 0);
    gc->current.normalPending = 1;
    // This coordinate is still pending when the trap comes. The trap's own coordinate replaces it,
    // so 0.5 appears nowhere in the words expected below; the pending normal does go out, after
    // the trap's coordinate, as 0x30100007 0 1 0.
    procs()->TexCoord2f(0.5f, 0.5f);
    EXPECT_EQ(gc->current.texCoordPending, 1u);
    procs()->TexCoord4i(1, 2, 3, -4);
    EXPECT_EQ(gc->current.normalPending | gc->current.texCoordPending, 0u);
    EXPECT_EQ(gc->bind.specialistIndex, 4);
    EXPECT_EQ(procs(), gc->tables.renderProcs[4]);
    EXPECT_EQ(gc->tables.executeTable, gc->tables.renderProcs[4]);
    EXPECT_EQ(publishedProcs, gc->tables.renderProcs[4]) << "the thread's cell follows";
    procs()->TexCoord4f(5, 6, 7, 8);
    EXPECT_EQ(sent(), words({0x3030000F, f(1), f(2), f(3), f(-4), 0x30100007, 0, f(1), 0, 0x3030000F, f(5), f(6),
                             f(7), f(8)}));
}

TEST_F(Variants, MultiTextureTrapOfUnitOneStaysInTheVariant)
{
    use(3);
    procs()->MultiTexCoord4fARB(gc, GL_TEXTURE1_ARB, 1, 2, 3, 4);
    // Unit 2 leaves no trace: the words checked next hold unit 1's packet alone, and the table is
    // still variant 3's.
    procs()->MultiTexCoord4svARB(gc, GL_TEXTURE0_ARB + 2, std::array<GLshort, 4>{1, 1, 1, 1}.data());
    EXPECT_EQ(procs(), gc->tables.renderProcs[3]);
    EXPECT_EQ(sent(), words({0x3040000F, f(1), f(2), f(3), f(4)}));
    procs()->MultiTexCoord4dARB(gc, GL_TEXTURE0_ARB, 1, 2, 3, 4);
    EXPECT_EQ(procs(), gc->tables.renderProcs[4]);
    // Unit 0's trap sends its coordinate once, as glTexCoord4's does.
    EXPECT_EQ(sent(), words({0x3040000F, f(1), f(2), f(3), f(4), 0x3030000F, f(1), f(2), f(3), f(4)}));
}

TEST_F(Variants, TrapDuringCompileKeepsTheCompileTable)
{
    use(2);
    // The active table and the thread's cell become the compile table while executeTable stays
    // variant 2's. The trap is then called through executeTable, and must move executeTable and
    // specialistProcs to variant 4 without touching the active table.
    gc->header.procs = publishedProcs = gc->tables.compileProcs;
    gc->tables.executeTable->TexCoord4fv(std::array<GLfloat, 4>{1, 2, 3, 4}.data());
    EXPECT_EQ(procs(), gc->tables.compileProcs);
    EXPECT_EQ(gc->tables.executeTable, gc->tables.renderProcs[4]);
    EXPECT_EQ(gc->tables.specialistProcs, gc->tables.renderProcs[4]);
}

// The store form goes through the table active at entry: the trap moves the
// context to variant 4, and the vertex still goes through variant 2's
// emitter.
TEST_F(Variants, CombinedCallDecomposesThroughTheTableReadAtEntry)
{
    use(2);
    // The 13 words are a coordinate packet of 1 + 4 and a vertex packet of 1 + 4 + 3. Variant 2's
    // emitter repeats s, t and r in the vertex; q = 4 goes out in the coordinate packet alone.
    procs()->TexCoord4fVertex4fSUN(gc, 1, 2, 3, 4, 5, 6, 7, 8);
    EXPECT_EQ(procs(), gc->tables.renderProcs[4]);
    EXPECT_EQ(sent(), words({0x3030000F, f(1), f(2), f(3), f(4), 0x300000EF, f(5), f(6), f(7), f(8), f(1), f(2),
                             f(3)}));
    // Variant 0 is put back by hand, since the trap has left variant 4 active. The 7 new words are
    // a header, three coordinates and three colour components.
    use(0);
    procs()->Color3fVertex3fvSUN(gc, std::array<GLfloat, 3>{1, 0, 0}.data(), std::array<GLfloat, 3>{1, 2, 3}.data());
    EXPECT_EQ(sent().size(), 13u + 7u);
}

// The RGB render form, which no table holds: pending attributes the call
// does not carry go first, then one VertexBank packet.
struct CombinedCase {
    const char* name;
    void (*call)(GLContext*);
    std::vector<uint32_t> expect;
    uint32_t pendingAfter;  // normalPending << 1 | texCoordPending
};

class CombinedRender : public ImmediateTest, public ::testing::WithParamInterface<CombinedCase> {};

TEST_P(CombinedRender, SendsPendingAttributesThenTheVertex)
{
    _rinv_NormalDefer3f(0, 0, -1);
    _rinv_TexCoordDefer2f(0.5f, 0.25f);
    GetParam().call(gc);
    EXPECT_EQ(sent(), GetParam().expect);
    EXPECT_EQ(gc->current.normalPending << 1 | gc->current.texCoordPending, GetParam().pendingAfter);
}

// In these vertex headers each set bit among the low 16 stands for one data dword, in the order
// position, s t r q, alpha, red green blue, normal: 0x3000E067 is followed by 3 + 2 + 3 = 8
// dwords. An attribute the call carries is not sent ahead and keeps its pending flag, hence 3
// after the rows that carry both.
INSTANTIATE_TEST_SUITE_P(
    Sim, CombinedRender,
    ::testing::Values(
        CombinedCase{"color3_sends_both_pending",
                     [](GLContext* gc) { rin_Color3fVertex3fSUN(gc, 1, 0, 1, 4, 5, 6); },
                     words({0x30100007, 0, 0, f(-1), 0x3030000F, f(0.5f), f(0.25f), 0, f(1), 0x30001C07, f(4), f(5),
                            f(6), f(1), 0, f(1)}),
                     0},
        CombinedCase{"tex_normal_sends_neither",
                     [](GLContext* gc) { rin_TexCoord2fNormal3fVertex3fSUN(gc, 1, 2, 0, 1, 0, 4, 5, 6); },
                     words({0x3000E067, f(4), f(5), f(6), f(1), f(2), 0, f(1), 0}), 3},
        CombinedCase{"bytes_to_unit_floats",
                     [](GLContext* gc) {
                         const GLubyte c[4] = {0, 255, 0, 255};
                         rin_Color4ubVertex2fvSUN(gc, c, std::array<GLfloat, 2>{7, 8}.data());
                     },
                     words({0x30100007, 0, 0, f(-1), 0x3030000F, f(0.5f), f(0.25f), 0, f(1), 0x30001E03, f(7), f(8),
                            f(1), 0, f(1), 0}),
                     0},
        CombinedCase{"everything",
                     [](GLContext* gc) {
                         // The arguments run coordinate, colour, normal, vertex, but the packet
                         // starts with the vertex. It is 16 dwords long, with the alpha 0.75 ahead
                         // of 0.5, 0.25, 1.
                         rin_TexCoord4fColor4fNormal3fVertex4fSUN(gc, 1, 2, 3, 4, 0.5f, 0.25f, 1, 0.75f, 0, 1, 0, 5,
                                                                  6, 7, 8);
                     },
                     words({0x3000FFEF, f(5), f(6), f(7), f(8), f(1), f(2), f(3), f(4), f(0.75f), f(0.5f), f(0.25f),
                            f(1), 0, f(1), 0}),
                     3}),
    immtest::ByName());

TEST_F(ImmediateTest, CombinedCallsStoreWhatTheyCarry)
{
    rin_TexCoord2fColor3fVertex3fSUN(gc, 0.5f, 0.25f, 1, 0, 0, 1, 2, 3);
    EXPECT_EQ(gc->current.colorTag, 0x09u) << "changed, not pending: the vertex carried it";
    EXPECT_EQ(std::vector<uint32_t>(texWords(0), texWords(0) + 4), words({f(0.5f), f(0.25f), 0, f(1)}));
    rin_Color4ubVertex3fSUN(gc, 255, 0, 0, 0, 1, 2, 3);
    EXPECT_EQ(gc->current.colorTag, 0x0Au);
    EXPECT_EQ(std::vector<uint32_t>(colorWords(), colorWords() + 4), words({f(1), 0, 0, 0}));
    sent();
}

// The room check: a packet of N dwords is written in place while more than
// N dwords remain before limit, at the start of a fresh buffer otherwise.
TEST_F(ImmediateTest, CombinedRenderFormAsksForRoomFirst)
{
    // The packet is 7 dwords: a header, three coordinates and three colour components. With 8 left
    // it is written in place, and one dword remains.
    leaveBeforeLimit(8);
    rin_Color3fVertex3fSUN(gc, 1, 0, 1, 4, 5, 6);
    EXPECT_EQ(fetched(), 0u);
    EXPECT_EQ(gc->cmd.limit - gc->cmd.writePointer, 1);
    leaveBeforeLimit(7);
    // Read after leaveBeforeLimit, so that a fetch made by the helper is not counted. With 7 left
    // the room check fails, the buffer goes out first, and the 7 dwords open the fresh one.
    uint32_t before = fetched();
    rin_Color3fVertex3fSUN(gc, 1, 0, 1, 4, 5, 6);
    EXPECT_EQ(fetched(), before + 1);
    EXPECT_EQ(written(), 7u);
}

// --- a colour-index context's tables ------------------------------------------

TEST_F(Variants, ColourIndexTablesSendIndexesAndLitVertices)
{
    colorIndexTables();
    litColorIndex(true);
    procs()->Color3f(1, 0, 0);
    procs()->Indexf(2.0f);
    procs()->Normal3f(0, 1, 0);
    procs()->TexCoord2f(1, 2);
    procs()->Vertex2f(3, 4);
    // The expected indexes come from _glLightVertex on the same position and the current normal,
    // so the test checks where the lit words go, not the lighting formula. The vertex at 5, 6 is
    // expected with the same two words.
    SFVertex lit{};
    lit.objectPos[0] = 3, lit.objectPos[1] = 4, lit.objectPos[3] = 1;
    lit.normalRef = gc->current.normal;
    _glLightVertex(gc, &lit);
    procs()->Color4ubVertex2fSUN(gc, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(gc->current.colorTag, 0x0Au) << "stored, not sent";
    EXPECT_EQ(sent(), words({0xE00100FF, 0xFFFF0000, 0x30200007, f(1), 0, 0, 0x30100007, 0, f(1), 0, 0x30300003,
                             f(1), f(2), 0x224000FF, lit.frontColor, 0x226000FF, lit.backColor, 0x30000003, f(3),
                             f(4), 0x224000FF, lit.frontColor, 0x226000FF, lit.backColor, 0x30000003, f(5), f(6)}))
        << "with lighting the index itself is not sent; the pending colour is, by the Index call";
}

TEST_F(Variants, ColourIndexVariantFiveEndsDisarmed)
{
    colorIndexTables();
    use(5);
    procs()->Begin(GL_LINE_STRIP);
    procs()->Vertex2i(1, 2);
    procs()->Vertex2i(3, 4);
    // Both vertices got 0x10900000 0 in front without using the flag up: it is still 1 here, and
    // End is what clears it.
    EXPECT_EQ(gc->tail.needsPolyclipMarker, 1u);
    procs()->End();
    EXPECT_EQ(gc->tail.needsPolyclipMarker, 0u);
    EXPECT_EQ(sent(), words({0x22000001, 0xCC3, 0x10900000, 0, 0x30000003, f(1), f(2), 0x10900000, 0, 0x30000003,
                             f(3), f(4), 0x22200001, 0}));
}

}  // namespace
