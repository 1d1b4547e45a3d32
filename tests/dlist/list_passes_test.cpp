// The EndList scan and its passes: Begin/End groups become array draws,
// neighbouring array draws merge.
#include <gtest/gtest.h>

#include "dlist/dlist_fixture.h"

#include "arrays/vertex_log.h"
#include "control/sim_control.h"
#include "core/configuration.h"
#include "core/error.h"
#include "dlist/array_items.h"
#include "dlist/compile.h"
#include "dlist/strips.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace listtest {
namespace {

// Compiles commands into display list 1 and checks what the passes at EndList make of them, either
// by reading the stored items word by word or by comparing a replay with the same calls made
// directly. PassTest supplies a vertex array and the item readers. Fixtures built on it narrow the
// pass mask to watch one pass alone, or compile with no pass and then run scan and clean-up by
// hand. Masks and options must be set before items() is called, since that call compiles. The
// pointers it returns lead into the list's own blocks, so read them before the list changes again.
class PassTest : public ListTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first, because everything below works on gc and procs(). The
        // array state is likewise initialised before the pointer and the enable are recorded in
        // it.
        ListTest::SetUp();
        _glInitVertexArrayState(gc);
        for (int i = 0; i < 30; ++i) {
            positions[3 * i] = float(i);
            positions[3 * i + 1] = float(i % 7);
            positions[3 * i + 2] = 0.5f;
        }
        // Stride 0 means tightly packed, so a vertex takes 12 bytes and vertex i starts at
        // positions[3 * i]. With only this array enabled, a merged item holds nothing but
        // positions ahead of its firsts and counts.
        procs()->VertexPointer(gc, 3, GL_FLOAT, 0, positions);
        procs()->EnableClientState(gc, GL_VERTEX_ARRAY);
    }

    // The items of list 1 after compiling the commands, as (opcode, first
    // item word address) pairs.
    std::vector<const uint8_t*> items(const std::function<void(ProcTable*)>& commands)
    {
        // The merged items as the merging pass leaves them, before the
        // hardware pass records their streams.
        const uint32_t passes = gc->list.listOptions.optMask;
        // Only this one bit is cleared and the saved mask is put back after EndList, so a test may
        // choose its own mask beforehand and still find it in place for a later compile or replay.
        gc->list.listOptions.optMask &= ~PASS_HW_ARRAYS;
        out_NewList(gc, 1, GL_COMPILE);
        commands(procs());
        out_EndList(gc);
        gc->list.listOptions.optMask = passes;
        return listItems();
    }
    // The items of list 1 as it stands.
    std::vector<const uint8_t*> listItems()
    {
        std::vector<const uint8_t*> found;
        const DisplayList* list = kxFindList(names(), 1);
        // A list that does not exist gives an empty result, as the loop then starts at null.
        // Within a block the items lie back to back, so itemBytes alone finds the next one, and
        // `used` rather than the block's capacity ends the walk.
        for (const ListBlock* b = list ? list->firstBlock : nullptr; b; b = b->next)
            for (const uint8_t* p = b->items(); p < b->items() + b->used; p += itemBytes(p))
                found.push_back(p);
        return found;
    }
    // The opcode is the low byte of an item's first word and the upper bits are masked off:
    // 0x8000009E gives 0x9E.
    static uint32_t opcode(const uint8_t* item) { return loadWord(item) & 0xff; }
    // An array item starts with its header word and a size word, which puts the descriptor at byte
    // 8. It is copied out because the item is only a byte pointer, and so the result stays usable
    // after the list is gone.
    static DrawArraysDescriptor descriptor(const uint8_t* item)
    {
        DrawArraysDescriptor d;
        std::memcpy(&d, item + 8, sizeof d);
        return d;
    }
    // Word i of an item's payload after its descriptor.
    static uint32_t after(const uint8_t* item, uint32_t i) { return loadWord(item + 8 + 72 + 4 * i); }

    ListScanSummary scan(const std::function<void(ProcTable*)>& commands)
    {
        // The scan here sees the list after the compile has already run its passes, so the counts
        // describe what those passes left. The groups are freed before returning, while the flags
        // and the counts stay in the summary; a caller must not expect records in s.groups.
        items(commands);
        ListScanSummary s{};
        _glScanList(gc, kxFindList(names(), 1), &s);
        _glFreeListGroups(gc, &s);
        return s;
    }

    // Client memory for 30 vertices of three floats. It is a member so that the pointer given in
    // SetUp stays valid through the whole test, including draws made directly after a compile.
    float positions[90]{};
};

// Ten triangles drawn one by one, the sixth as a strip when asked.
void tenDraws(GLContext* gc, ProcTable* t, bool oneStrip)
{
    // Draw i starts at vertex 3 * i, so the firsts run 0, 3, ... 27 and the last draw ends on
    // vertex 29, the last one in positions. A strip of three vertices is also a single triangle,
    // so asking for it changes the mode and nothing else.
    for (int i = 0; i < 10; ++i)
        t->DrawArrays(gc, oneStrip && i == 5 ? GL_TRIANGLE_STRIP : GL_TRIANGLES, 3 * i, 3);
}

// The ten draws take 30 vertices of 12 bytes, which is 360 bytes or 90 words of positions. The ten
// firsts follow as words 90 to 99 and the ten counts as words 100 to 109. With equal modes no
// third array is stored and modeStride is 0, so the size word is 72 + 360 + 80 = 512.
TEST_F(PassTest, NeighbouringDrawsBecomeOneMultiDraw)
{
    auto found = items([&](ProcTable* t) { tenDraws(gc, t, false); });
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(opcode(found[0]), uint32_t(kOpMultiDrawArraysEXT));
    const DrawArraysDescriptor d = descriptor(found[0]);
    EXPECT_EQ(d.primitiveCount, 10u);
    EXPECT_EQ(d.vertexCount, 30u);
    EXPECT_EQ(d.modeStride, 0u);
    EXPECT_EQ(d.mode, GLenum(GL_TRIANGLES));
    EXPECT_EQ(d.vertexBytes, 30u * 12);
    EXPECT_EQ(loadWord(found[0] + 4), 72u + 30 * 12 + 2 * 40) << "firsts and counts, no modes";
    EXPECT_EQ(after(found[0], 90 + 9), 27u) << "the last first";
    EXPECT_EQ(after(found[0], 90 + 19), 3u) << "the last count";
}

TEST_F(PassTest, MergedDrawsReplayAsTheMultiDraw)
{
    items([&](ProcTable* t) { tenDraws(gc, t, true); });
    GLint firsts[10];
    GLsizei counts[10];
    GLenum modes[10];
    for (int i = 0; i < 10; ++i)
        firsts[i] = 3 * i, counts[i] = 3, modes[i] = i == 5 ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
    // This draw and the sentWords after it come before the compared part. Both captures then start
    // right after a multi-draw of the same arrays, so a difference between them comes from the
    // replay and not from what went before.
    procs()->MultiModeDrawArraysIBM(gc, modes, firsts, counts, 10, sizeof(GLenum));
    sentWords();
    procs()->CallList(gc, 1);
    auto replayed = sent();
    procs()->MultiModeDrawArraysIBM(gc, modes, firsts, counts, 10, sizeof(GLenum));
    EXPECT_EQ(replayed, sent());
    EXPECT_EQ(takeError(), GL_NO_ERROR);
}

// One strip among the triangles is enough to add a modes array of four bytes an entry. It follows
// the firsts and counts, so it starts at word 90 + 20 = 110 and the sixth draw's mode is word 115.
TEST_F(PassTest, DifferentModesGetAModesArray)
{
    auto found = items([&](ProcTable* t) { tenDraws(gc, t, true); });
    ASSERT_EQ(found.size(), 1u);
    const DrawArraysDescriptor d = descriptor(found[0]);
    EXPECT_EQ(d.modeStride, 4u);
    EXPECT_EQ(after(found[0], 90 + 20 + 5), uint32_t(GL_TRIANGLE_STRIP));
    EXPECT_EQ(after(found[0], 90 + 20 + 9), uint32_t(GL_TRIANGLES));
}

// Six calls leave four items, since the pointer and enable calls record none. The colour separates
// the first two draws. The last two are neighbours, but the third draw also carries normals, and
// items of different layout cannot share one descriptor.
TEST_F(PassTest, OtherItemsAndOtherLayoutsKeepDrawsApart)
{
    float normals[90] = {};
    auto found = items([&](ProcTable* t) {
        t->DrawArrays(gc, GL_TRIANGLES, 0, 3);
        t->Color3f(1, 0, 0);
        t->DrawArrays(gc, GL_TRIANGLES, 3, 3);
        t->NormalPointer(gc, GL_FLOAT, 0, normals);
        t->EnableClientState(gc, GL_NORMAL_ARRAY);
        t->DrawArrays(gc, GL_TRIANGLES, 6, 3);
    });
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(opcode(found[0]), uint32_t(kOpDrawArrays)) << "a run of one is copied unchanged";
    EXPECT_EQ(opcode(found[1]), uint32_t(kOpColor3fv));
    EXPECT_EQ(opcode(found[2]), uint32_t(kOpDrawArrays));
    EXPECT_EQ(opcode(found[3]), uint32_t(kOpDrawArrays));
}

// Edge flags are one byte a vertex: the merged region holds them back to
// back, without each item's padding.
TEST_F(PassTest, EdgeFlagsStayOneBytePerVertex)
{
    GLboolean flags[30];
    for (int i = 0; i < 30; ++i)
        flags[i] = GLboolean(i % 2);
    // The flags alternate from 0, so the first draw brings 0, 1, 0 and the second 1, 0, 1. Joined
    // without padding they are the bytes 0, 1, 0, 1, 0, 1, which read as little-endian words give
    // 0x01000100 and 0x00000100. Only the end of the joined region is padded, from 6 bytes to 8.
    // The flags lie ahead of the positions, hence words 0 and 1.
    auto found = items([&](ProcTable* t) {
        t->EdgeFlagPointer(gc, 0, flags);
        t->EnableClientState(gc, GL_EDGE_FLAG_ARRAY);
        t->DrawArrays(gc, GL_TRIANGLES, 0, 3);
        t->DrawArrays(gc, GL_TRIANGLES, 3, 3);
    });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(descriptor(found[0]).edgeFlagBytes, 8u);
    EXPECT_EQ(after(found[0], 0), 0x01000100u);
    EXPECT_EQ(after(found[0], 1), 0x00000100u);
}

TEST_F(PassTest, NoOptimisationKeepsTheListAsCompiled)
{
    // With an empty mask no pass runs, so each of the ten calls keeps its own item. This is the
    // counterpart of the merge test, which compiles the same commands under the fixture's mask.
    gc->list.listOptions.optMask = 0;
    auto found = items([&](ProcTable* t) { tenDraws(gc, t, false); });
    EXPECT_EQ(found.size(), 10u);
}

// The scan: the boundability of a list shows in the global-box pass it
// asks for once the list has enough vertices.
struct ScanCase {
    const char* name;
    std::function<void(GLContext*, ProcTable*)> commands;
    bool globalBox;
};

// Three vertices are too few for a group at the start of a list to be converted, so the scan tests
// still find Begin and End items after the compile.
void triangle(ProcTable* t)
{
    t->Begin(GL_TRIANGLES);
    t->Vertex3f(0, 0, 0);
    t->Vertex3f(1, 0, 0);
    t->Vertex3f(0, 1, 0);
    t->End();
}

// A colour between two pieces of geometry does not move them, so one box can still enclose the
// list. A state change is harmless ahead of the first geometry but not between two pieces, which
// is why Enable appears in a case of each kind. A single four-component vertex rules the box out,
// even with w = 1.
const ScanCase kScanCases[] = {
    {"GeometryColorGeometry",
     [](GLContext*, ProcTable* t) {
         triangle(t);
         t->Color3f(1, 1, 0);
         triangle(t);
     },
     true},
    {"GeometryEnableGeometry",
     [](GLContext* gc, ProcTable* t) {
         triangle(t);
         t->Enable(gc, GL_LIGHTING);
         triangle(t);
     },
     false},
    {"LeadingStateChanges",
     [](GLContext* gc, ProcTable* t) {
         t->Enable(gc, GL_LIGHTING);
         t->LoadIdentity(gc);
         triangle(t);
     },
     true},
    {"FourComponentVertex",
     [](GLContext*, ProcTable* t) {
         triangle(t);
         t->Begin(GL_POINTS);
         t->Vertex4f(0, 0, 0, 1);
         t->End();
     },
     false},
    {"ArrayDraws", [](GLContext* gc, ProcTable* t) { t->DrawArrays(gc, GL_TRIANGLES, 0, 6); }, true},
};

class ScanTest : public PassTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanTest, AsksForTheGlobalBoxOnlyWhenBoundable)
{
    // The cases hold between 3 and 6 vertices, so with a minimum of 3 the vertex count is never
    // the reason for a missing box. LeadingStateChanges has exactly 3 and still expects it, so
    // reaching the minimum is enough.
    gc->list.listOptions.minBBoxVerts = 3;
    const ListScanSummary s = scan([&](ProcTable* t) { GetParam().commands(gc, t); });
    EXPECT_EQ((s.flags & PASS_GLOBAL_BOX) != 0, GetParam().globalBox) << std::hex << s.flags;
}

INSTANTIATE_TEST_SUITE_P(Lists, ScanTest, ::testing::ValuesIn(kScanCases), ByName());

TEST_F(PassTest, ScanCountsGroupsAndVertices)
{
    // Five vertices stay far below 1000, so the global-box bit is absent from the flags expected
    // below although nothing else here speaks against a box. The vertices are the triangle's three
    // and two Vertex2f of the lines; the latter are also counted on their own.
    gc->list.listOptions.minBBoxVerts = 1000;
    const ListScanSummary s = scan([&](ProcTable* t) {
        triangle(t);
        t->Color3f(1, 1, 0);
        t->Begin(GL_LINES);
        t->Normal3f(0, 0, 1);
        t->Vertex2f(0, 0);
        t->Vertex2f(1, 1);
        t->End();
    });
    EXPECT_EQ(s.beginCount, 2u);
    EXPECT_EQ(s.endCount, 2u);
    EXPECT_EQ(s.vertexTotal, 5u);
    EXPECT_EQ(s.vertex2Count, 2u);
    EXPECT_EQ(s.color3Count, 1u);
    EXPECT_EQ(s.flags, PASS_BEGIN_END_TO_ARRAYS | PASS_MERGE_ARRAYS | PASS_HW_ARRAYS | PASS_BOUNDING_TREES);
    EXPECT_EQ(s.groups, nullptr) << "freed";
}

TEST_F(PassTest, EmptyListAllowsNoPass)
{
    EXPECT_EQ(scan([](ProcTable*) {}).flags, 0u);
}

// ---------------------------------------------------------------------
// Begin/End groups become DrawArrays items.

using Commands = std::function<void(GLContext*, ProcTable*)>;

// Six vertices of GL_TRIANGLES with what `each` gives every vertex before
// it; vertex i of a group starting at `base` lies at (base + i, i % 3).
void group(ProcTable* t, int base, const std::function<void(int)>& each, GLenum mode = GL_TRIANGLES, int n = 6)
{
    t->Begin(mode);
    for (int i = 0; i < n; ++i) {
        // The callback gets base + i, not i, and runs before the vertex, so what it sets belongs
        // to that vertex. In a group with base 6 the first vertex is therefore the one for which
        // it sees 6, which is what the cases testing `i != 6` rely on.
        each(base + i);
        t->Vertex3f(float(base + i), float(i % 3), 0.25f * float(i));
    }
    t->End();
}

auto colored(ProcTable* t)
{
    // Red repeats every ten vertices and blue falls by 0.05 a vertex, so neighbouring vertices
    // differ and a shifted or lost colour shows. Vertex 5 gets (0.5, 0.5, 0.75), and the highest
    // index used, 15, still has a blue of 0.25, inside the range 0 to 1.
    return [t](int i) { t->Color3f(0.1f * float(i % 10), 0.5f, 1.0f - 0.05f * float(i)); };
}

struct ReplayCase {
    const char* name;
    Commands commands;
    uint32_t beginsLeft;  // Begin items the list keeps
    // Runs before both the direct drawing and the compile, and is not itself part of the list. A
    // case that leaves it out gets a function that does nothing.
    Commands before = [](GLContext*, ProcTable*) {};
};

const ReplayCase kReplayCases[] = {
    {"ColorsAndNormals",
     [](GLContext*, ProcTable* t) {
         for (int g = 0; g < 2; ++g)
             group(t, 10 * g, [t](int i) {
                 colored(t)(i);
                 t->Normal3f(0.0f, float(i % 2), 1.0f);
             });
     },
     0},
    {"TwoComponentVertices",
     [](GLContext*, ProcTable* t) {
         t->Begin(GL_LINE_STRIP);
         for (int i = 0; i < 5; ++i)
             t->Vertex2f(float(i), float(i * i));
         t->End();
     },
     0},
    {"FourComponentVerticesWithTexture",
     [](GLContext*, ProcTable* t) {
         t->Begin(GL_QUADS);
         for (int i = 0; i < 8; ++i) {
             const GLubyte c[4] = {GLubyte(30 * i), 200, GLubyte(255 - i), 128};
             t->Color4ubv(c);
             t->TexCoord2f(0.125f * float(i), 1.0f);
             t->Vertex4f(float(i), 1.0f, 2.0f, 2.0f);
         }
         t->End();
     },
     0},
    {"FogAndSecondaryColors",
     [](GLContext* gc, ProcTable* t) {
         group(t, 0, [gc, t](int i) {
             t->FogCoordfEXT(gc, 0.5f * float(i));
             // The casts and factors keep the bytes from wrapping: i reaches 5, so the largest red
             // is 200.
             t->SecondaryColor3ubEXT(gc, GLubyte(40 * i), 7, 250);
         });
     },
     0},
    {"SmallGroupRightAfterAnArrayDraw",
     [](GLContext*, ProcTable* t) {
         // The first group becomes an array draw, and the three-vertex group directly behind it is
         // converted too. The same small group stays as it is when it opens a list or when a
         // colour lies in between, as the next case shows.
         group(t, 0, colored(t));
         group(t, 6, colored(t), GL_TRIANGLES, 3);
     },
     0},
    {"SmallGroupAfterAColor",
     [](GLContext*, ProcTable* t) {
         group(t, 0, colored(t));
         // This item breaks the neighbourhood of the two groups, so the second one is judged by
         // its three vertices alone and keeps its Begin.
         t->Color3f(1.0f, 0.0f, 0.0f);
         group(t, 6, colored(t), GL_TRIANGLES, 3);
     },
     1},
    // The group left as it is starts with the colour of the converted one.
    {"ColorMissingOnTheFirstVertex",
     [](GLContext*, ProcTable* t) {
         group(t, 0, colored(t));
         // The callback skips vertex 6, the first of this group, leaving five colours for six
         // vertices. That vertex takes the current colour, which a colour array could not express.
         group(t, 6, [t](int i) {
             if (i != 6)
                 colored(t)(i);
         });
     },
     1},
    // A rectangle between two groups is drawn in the colour the first one
    // left.
    {"RectangleAfterAnArrayDraw",
     [](GLContext* gc, ProcTable* t) {
         group(t, 0, colored(t));
         t->Rectf(gc, 0.0f, 0.0f, 2.0f, 1.0f);
         group(t, 6, colored(t));
     },
     0},
    // glTexCoord is unit 0's coordinate, whichever unit is active.
    {"TextureUnitOneActive",
     [](GLContext*, ProcTable* t) { group(t, 0, [t](int i) { t->TexCoord2f(float(i), 0.5f); }); }, 0,
     [](GLContext* gc, ProcTable* t) { t->ActiveTextureARB(gc, GL_TEXTURE1_ARB); }},
};

class BeginEndReplay : public PassTest, public ::testing::WithParamInterface<ReplayCase> {
protected:
    // What the adapter assembled for the commands and a point after them
    // (which shows the current values they leave).
    std::vector<std::string> drawn(const std::function<void()>& commands)
    {
        // The adapter's colour as the context's: sentWords clears the
        // registers, and a Color3 leaves the alpha to them.
        procs()->Color4f(1, 1, 1, 1);
        commands();
        ProcTable* t = procs();
        // The extra point sets no attributes of its own, so its log entry carries whatever colour,
        // normal or texture coordinate the commands left behind. A list that draws correctly but
        // leaves wrong current values fails through this point.
        t->Begin(GL_POINTS);
        t->Vertex3f(0.5f, 0.5f, 0.5f);
        t->End();
        sentWords();
        return log.take();
    }
    arraytest::VertexLogFile log;
};

// The calls are first made directly, then compiled, then replayed, and the two vertex logs must
// agree line by line. Counting the items guards against a hollow success: without the check for at
// least one array draw, a list that was never converted would replay correctly as well.
TEST_P(BeginEndReplay, DrawsWhatTheCallsDraw)
{
    const ReplayCase& c = GetParam();
    c.before(gc, procs());
    log.start();
    const auto immediate = drawn([&] { c.commands(gc, procs()); });
    // Two empty logs would compare equal, so the test stops here if the direct calls left nothing
    // in the log.
    ASSERT_FALSE(immediate.empty());
    auto found = items([&](ProcTable* t) { c.commands(gc, t); });
    uint32_t begins = 0, arrays = 0;
    for (const uint8_t* p : found) {
        begins += opcode(p) == kOpBegin;
        arrays += opcode(p) == kOpDrawArrays || opcode(p) == kOpMultiDrawArraysEXT;
    }
    EXPECT_EQ(begins, c.beginsLeft);
    EXPECT_GT(arrays, 0u) << "a group became an array draw";
    EXPECT_EQ(drawn([&] { procs()->CallList(gc, 1); }), immediate);
    EXPECT_EQ(takeError(), GL_NO_ERROR);
    EXPECT_TRUE(kxsim::simErrors().empty()) << kxsim::simErrorText();
}

INSTANTIATE_TEST_SUITE_P(Lists, BeginEndReplay, ::testing::ValuesIn(kReplayCases), ByName());

// The conversion alone, item by item.
class ConversionTest : public PassTest {
protected:
    void SetUp() override
    {
        PassTest::SetUp();
        // With only the conversion enabled, neighbouring converted groups stay separate DrawArrays
        // items, which the merging pass would otherwise join. Each group can so be checked by its
        // own descriptor.
        gc->list.listOptions.optMask = PASS_BEGIN_END_TO_ARRAYS;
    }
    // Payload float i of an item.
    static float payloadFloat(const uint8_t* item, uint32_t i)
    {
        // Attribute items have no size word, so their payload starts 4 bytes in, right behind the
        // header, while an array item's descriptor starts at 8.
        return std::bit_cast<float>(loadWord(item + 4 + 4 * i));
    }
};

// Four vertices with three arrays of 12 bytes each give 48 bytes an array. Normals fill words 0 to
// 11, colours 12 to 23 and positions 24 to 35, so word 12 + 9 + 1 = 22 is the fourth colour's
// green. The normal and colour items that restore the current values come once, after the second
// group, because a converted group follows the first and needs no restoring.
TEST_F(ConversionTest, GroupsBecomeArrayItemsAndTheLastValuesFollow)
{
    auto found = items([&](ProcTable* t) {
        for (int g = 0; g < 2; ++g) {
            t->Begin(GL_TRIANGLES);
            for (int i = 0; i < 4; ++i) {
                t->Color3f(0.25f * float(i), float(g), 0.5f);
                t->Normal3f(float(i), 0.0f, 1.0f);
                t->Vertex3f(float(i), float(g), 0.0f);
            }
            t->End();
        }
    });
    ASSERT_EQ(found.size(), 4u);
    for (int g = 0; g < 2; ++g) {
        ASSERT_EQ(loadWord(found[size_t(g)]), 0x8000009Eu);
        const DrawArraysDescriptor d = descriptor(found[size_t(g)]);
        EXPECT_EQ(d.mode, GLenum(GL_TRIANGLES));
        EXPECT_EQ(d.vertexCount, 4u);
        EXPECT_EQ(d.primitiveCount, 1u);
        // Positions alone give 0x1 and positions with colours 0x9 in the tests below, so the bit
        // that the normals add here is 0x10.
        EXPECT_EQ(d.arrayEnables, 0x19u);
        EXPECT_EQ(d.typeBits, 0xCu);
        EXPECT_EQ(d.streamCodes, 0x3C8u);
        EXPECT_EQ(d.normalBytes, 48u);
        EXPECT_EQ(d.colorBytes, 48u);
        EXPECT_EQ(d.vertexBytes, 48u);
        EXPECT_EQ(d.colorStride, 12u);
        EXPECT_EQ(loadWord(found[size_t(g)] + 4), 72u + 3 * 48) << "size word";
        // Normals, then colours, then positions.
        EXPECT_EQ(std::bit_cast<float>(after(found[size_t(g)], 3 * 3)), 3.0f) << "the fourth normal's x";
        EXPECT_EQ(std::bit_cast<float>(after(found[size_t(g)], 12 + 3 * 3 + 1)), float(g)) << "colour green";
        EXPECT_EQ(std::bit_cast<float>(after(found[size_t(g)], 24 + 3 * 2)), 2.0f) << "the third position's x";
    }
    EXPECT_EQ(opcode(found[2]), uint32_t(kOpNormal3fv));
    EXPECT_EQ(payloadFloat(found[2], 0), 3.0f);
    EXPECT_EQ(opcode(found[3]), uint32_t(kOpColor3fv));
    EXPECT_EQ(payloadFloat(found[3], 1), 1.0f) << "the second group's last colour";
}

// Five equal normals take 5 x 12 = 60 bytes as an array. Once the flag is set they shrink to one
// Normal item ahead of the draw, and the descriptor then describes positions only. The item count
// is two either way: without the flag the normal item stands behind the draw to leave the right
// current normal, with it the one in front serves both purposes.
TEST_F(ConversionTest, EqualNormalsBecomeOneNormalItemWhenConfigured)
{
    auto compile = [&] {
        return items([&](ProcTable* t) {
            t->Begin(GL_TRIANGLE_FAN);
            for (int i = 0; i < 5; ++i) {
                t->Normal3f(0.0f, 0.6f, 0.8f);
                t->Vertex3f(float(i), 1.0f, 0.0f);
            }
            t->End();
        });
    };
    auto found = compile();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(descriptor(found[0]).normalBytes, 60u) << "not configured: a normal array";
    GlobalConfiguration.settings.arrayFlags |= 0x4;
    found = compile();
    ASSERT_EQ(found.size(), 2u) << "the normal item is also the current normal after the list";
    EXPECT_EQ(opcode(found[0]), uint32_t(kOpNormal3fv));
    EXPECT_EQ(payloadFloat(found[0], 2), 0.8f);
    const DrawArraysDescriptor d = descriptor(found[1]);
    EXPECT_EQ(d.arrayEnables, 0x1u);
    EXPECT_EQ(d.normalBytes, 0u);
    EXPECT_EQ(d.streamCodes, 8u);
}

// Groups that cannot become one array draw keep their items.
struct KeptCase {
    const char* name;
    std::function<void(ProcTable*)> commands;
};

// Apart from the group that tests few vertices and the empty one, each of these has four vertices,
// a number that ConversionTest shows to be enough for a conversion. What keeps them is therefore
// the property in the case's name.
const KeptCase kKeptCases[] = {
    {"SecondColorBeforeAVertex",
     [](ProcTable* t) {
         t->Begin(GL_LINES);
         for (int i = 0; i < 4; ++i) {
             t->Color3f(1.0f, 0.0f, 0.0f);
             // Vertex 2 gets two colours, so the group has five colours for four vertices and they
             // no longer pair up one to one.
             if (i == 2)
                 t->Color3f(0.0f, 1.0f, 0.0f);
             t->Vertex3f(float(i), 0.0f, 0.0f);
         }
         t->End();
     }},
    {"ColorKindsMixed",
     [](ProcTable* t) {
         t->Begin(GL_LINES);
         for (int i = 0; i < 4; ++i) {
             // Even vertices carry four components and odd ones three. Every vertex has a colour,
             // but one array has a single size and stride for all its entries.
             if (i % 2)
                 t->Color3f(1.0f, 0.0f, 0.0f);
             else
                 t->Color4f(0.0f, 1.0f, 0.0f, 1.0f);
             t->Vertex3f(float(i), 0.0f, 0.0f);
         }
         t->End();
     }},
    {"FewVerticesFirstInTheList",
     [](ProcTable* t) {
         t->Begin(GL_TRIANGLES);
         for (int i = 0; i < 3; ++i)
             t->Vertex3f(float(i), 0.0f, 0.0f);
         t->End();
     }},
    {"MixedVertexSizes",
     [](ProcTable* t) {
         t->Begin(GL_LINES);
         t->Vertex2f(1.0f, 2.0f);
         t->Vertex3f(3.0f, 4.0f, 5.0f);
         t->Vertex2f(6.0f, 7.0f);
         t->Vertex3f(8.0f, 9.0f, 1.0f);
         t->End();
     }},
    // Replayed, the Begin raises its error and nothing is drawn.
    {"ModeBeyondTheLast",
     [](ProcTable* t) {
         t->Begin(0x20);
         for (int i = 0; i < 4; ++i)
             t->Vertex3f(float(i), 0.0f, 0.0f);
         t->End();
     }},
    {"EmptyGroup",
     [](ProcTable* t) {
         t->Begin(GL_POINTS);
         t->End();
     }},
};

class KeptGroups : public ConversionTest, public ::testing::WithParamInterface<KeptCase> {};

// Each case records a single group, so a Begin at the front, an End at the back and no array draw
// between them mean that the group was left whole. The check for an empty list has to come first,
// since front() and back() need an item.
TEST_P(KeptGroups, StayBeginEnd)
{
    auto found = items([&](ProcTable* t) { GetParam().commands(t); });
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(opcode(found.front()), uint32_t(kOpBegin));
    EXPECT_EQ(opcode(found.back()), uint32_t(kOpEnd));
    for (const uint8_t* p : found)
        EXPECT_NE(opcode(p), uint32_t(kOpDrawArrays));
}

INSTANTIATE_TEST_SUITE_P(Lists, KeptGroups, ::testing::ValuesIn(kKeptCases), ByName());

// After a converted group its last colour is current again before
// anything but another converted group follows: the driver's current
// colour would otherwise still be the one from before the group.
struct ReadsCurrentCase {
    const char* name;
    std::function<void(GLContext*, ProcTable*)> next;
    uint32_t nextOpcode;
};

// Each of these needs the colour restored for its own reason: the raster position takes the
// current colour along, and the kept group gives its first vertex none. The state change does not
// draw, yet it ends the run of converted groups all the same.
const ReadsCurrentCase kReadsCurrent[] = {
    {"StateChange", [](GLContext* gc, ProcTable* t) { t->Enable(gc, GL_LIGHTING); }, kOpEnable},
    {"RasterPosition", [](GLContext* gc, ProcTable* t) { t->RasterPos2f(gc, 1.0f, 2.0f); }, kOpRasterPos2fv},
    {"KeptGroup",
     [](GLContext*, ProcTable* t) {
         group(t, 6, [t](int i) {
             if (i != 6)
                 colored(t)(i);
         });
     },
     kOpBegin},
};

class ReadsCurrent : public ConversionTest, public ::testing::WithParamInterface<ReadsCurrentCase> {};

TEST_P(ReadsCurrent, FollowsTheLastColorOfTheArray)
{
    auto found = items([&](ProcTable* t) {
        group(t, 0, colored(t));
        GetParam().next(gc, t);
    });
    // The list is the array draw, the restored colour and then the next command's items. The kept
    // group adds several items where the others add one, hence a lower bound. Vertex 5 is the last
    // of the first group and its red is 0.1 x 5 = 0.5.
    ASSERT_GE(found.size(), 3u);
    EXPECT_EQ(opcode(found[0]), uint32_t(kOpDrawArrays));
    ASSERT_EQ(opcode(found[1]), uint32_t(kOpColor3fv));
    EXPECT_EQ(payloadFloat(found[1], 0), 0.5f) << "vertex 5's red";
    EXPECT_EQ(opcode(found[2]), GetParam().nextOpcode);
}

INSTANTIATE_TEST_SUITE_P(Lists, ReadsCurrent, ::testing::ValuesIn(kReadsCurrent), ByName());

// In a colour-index visual the colours are kept but not streamed, as in
// recorded colour arrays; the replay draws the vertices.
TEST_F(ConversionTest, ColorIndexVisualKeepsColorsUnstreamed)
{
    // The visual is changed before the compile, since the descriptor is built at EndList and
    // settles there what is streamed. The colours still count in arrayEnables and take 6 x 12 = 72
    // bytes, but streamCodes is 8, the same value as for a draw with positions alone.
    gc->visual.rgbaMode = false;
    gc->visual.colorIndexMode = true;
    auto found = items([&](ProcTable* t) { group(t, 0, colored(t)); });
    ASSERT_EQ(opcode(found[0]), uint32_t(kOpDrawArrays));
    const DrawArraysDescriptor d = descriptor(found[0]);
    EXPECT_EQ(d.arrayEnables, 0x9u);
    EXPECT_EQ(d.colorBytes, 6u * 12);
    EXPECT_EQ(d.streamCodes, 8u);
    EXPECT_EQ(d.typeBits, 0u);
    arraytest::VertexLogFile log;
    log.start();
    procs()->CallList(gc, 1);
    sentWords();
    EXPECT_EQ(log.take().size(), 6u);
    EXPECT_EQ(takeError(), GL_NO_ERROR);
    EXPECT_TRUE(kxsim::simErrors().empty()) << kxsim::simErrorText();
}

TEST_F(ConversionTest, WithoutScratchMemoryTheListStaysAsCompiled)
{
    // Only requests of exactly 16 x 6 = 96 bytes fail, six being the group's vertex count, so the
    // allocations of the compile itself go through. The hook is global and has to be cleared
    // before anything else allocates; a different vertex count in the group would need a different
    // size here.
    kxAllocFailHook = [](uint32_t bytes) { return bytes == 16 * 6; };
    auto found = items([&](ProcTable* t) { group(t, 0, colored(t)); });
    kxAllocFailHook = nullptr;
    // The untouched list is a Begin, six pairs of colour and vertex, and an End: 1 + 12 + 1 = 14
    // items. The failure is reported as an error but the list remains usable, so the replay
    // afterwards raises none.
    EXPECT_EQ(found.size(), 14u);
    EXPECT_EQ(opcode(found[0]), uint32_t(kOpBegin));
    EXPECT_EQ(takeError(), GL_OUT_OF_MEMORY);
    procs()->CallList(gc, 1);
    EXPECT_EQ(takeError(), GL_NO_ERROR);
}

// ---------------------------------------------------------------------
// The strip pass.

// Six points of a strip: triangle k of the strip is (k, k+1, k+2), the odd
// ones turned round so that all keep one winding.
void stripPoint(ProcTable* t, int k, float normalZ = 1.0f)
{
    // All attributes follow from k and normalZ, so two calls with the same arguments record
    // identical vertices, which is what lets triangles be recognised as sharing an edge. The
    // integer division lays the points out in a zigzag: 0 to 3 lie at (0,0), (0,1), (1,0) and
    // (1,1).
    t->Color3f(0.1f * float(k), 0.5f, 0.25f);
    t->Normal3f(0.0f, 0.0f, normalZ);
    t->TexCoord2f(float(k), float(k % 2));
    t->Vertex3f(float(k / 2), float(k % 2), 0.0f);
}

// The strip's four triangles as GL_TRIANGLES, each given from `rotate[k]`.
void stripTriangles(ProcTable* t, const int (&rotate)[4])
{
    t->Begin(GL_TRIANGLES);
    for (int k = 0; k < 4; ++k) {
        // Triangle 1 is (2, 1, 3) rather than (1, 2, 3), which gives it the winding of triangle 0.
        // The rotation below only changes the starting corner: with rotate 1 it is sent as 1, 3,
        // 2, the same triangle with the same winding.
        const int v[3] = {k % 2 ? k + 1 : k, k % 2 ? k : k + 1, k + 2};
        for (int i = 0; i < 3; ++i)
            stripPoint(t, v[(i + rotate[k]) % 3]);
    }
    t->End();
}

struct StripCase {
    const char* name;
    std::function<void(ProcTable*)> commands;
    std::vector<std::pair<GLenum, int>> groups;  // mode and vertices of each group after the pass
};

// One GL_TRIANGLES group of the strip's points in the order given; from
// vertex `flipFrom` on the normals point the other way.
std::function<void(ProcTable*)> pointGroup(std::vector<int> points, size_t flipFrom = ~size_t(0))
{
    // The points are captured by value because the returned function runs long after this call has
    // ended. The default flipFrom is the largest size_t, which no index reaches, so no normal is
    // turned.
    return [points, flipFrom](ProcTable* t) {
        t->Begin(GL_TRIANGLES);
        for (size_t n = 0; n < points.size(); ++n)
            stripPoint(t, points[n], n < flipFrom ? 1.0f : -1.0f);
        t->End();
    };
}

// Triangles join when they run along a common edge in opposite directions: (0, 1, 2) uses 1 to 2
// and (2, 1, 3) uses 2 to 1, giving a strip of four vertices. In (0, 1, 2), (1, 2, 3) both use 1
// to 2, so their windings disagree and they stay. Equal positions with different normals are
// different vertices. Five vertices are not a whole number of triangles, and that group is left
// unchanged.
const StripCase kStripCases[] = {
    {"FourTrianglesOfOneStrip", [](ProcTable* t) { stripTriangles(t, {0, 0, 0, 0}); }, {{GL_TRIANGLE_STRIP, 6}}},
    {"StripAndALoneTriangle", pointGroup({0, 1, 2, 2, 1, 3, 7, 8, 9}), {{GL_TRIANGLE_STRIP, 4}, {GL_TRIANGLES, 3}}},
    {"FiveVertices", pointGroup({0, 1, 2, 2, 1}), {{GL_TRIANGLES, 5}}},
    {"SharedEdgeInOneDirection", pointGroup({0, 1, 2, 1, 2, 3}), {{GL_TRIANGLES, 6}}},
    {"SharedPositionsOtherNormals", pointGroup({0, 1, 2, 2, 1, 3}, 3), {{GL_TRIANGLES, 6}}},
    {"TwoIsolatedTriangles", pointGroup({0, 1, 2, 7, 8, 9}), {{GL_TRIANGLES, 6}}},
    // A colour given once for the group would move to other vertices.
    {"AttributesNotOnEveryVertex",
     [](ProcTable* t) {
         t->Begin(GL_TRIANGLES);
         t->Color3f(1.0f, 0.0f, 0.0f);
         for (int k : {0, 1, 2, 2, 1, 3})
             t->Vertex3f(float(k / 2), float(k % 2), 0.0f);
         t->End();
     },
     {{GL_TRIANGLES, 6}}},
};

class StripTest : public PassTest {
protected:
    void SetUp() override
    {
        PassTest::SetUp();
        GlobalConfiguration.dlStripify = 1;
    }
    // Mode and vertex items of each group of the list.
    std::vector<std::pair<GLenum, int>> groups(const std::vector<const uint8_t*>& found)
    {
        std::vector<std::pair<GLenum, int>> out;
        for (const uint8_t* p : found) {
            // A Begin item carries its mode in the word after the header. Only three-component
            // vertices are counted, so a group drawn with Vertex2f shows up with 0 vertices. A
            // Begin inside another group opens an entry of its own, and a vertex ahead of the
            // first Begin is passed over.
            if (opcode(p) == kOpBegin)
                out.push_back({GLenum(loadWord(p + 4)), 0});
            else if (opcode(p) == kOpVertex3fv && !out.empty())
                ++out.back().second;
        }
        return out;
    }
};

class StripPass : public StripTest, public ::testing::WithParamInterface<StripCase> {};

TEST_P(StripPass, RewritesTrianglesThatShareEdges)
{
    // The strip pass runs alone so that its result stays in Begin/End form; the conversion to
    // arrays would leave groups() nothing to count.
    gc->list.listOptions.optMask = PASS_STRIPIFY;
    EXPECT_EQ(groups(items([&](ProcTable* t) { GetParam().commands(t); })), GetParam().groups);
}

INSTANTIATE_TEST_SUITE_P(Lists, StripPass, ::testing::ValuesIn(kStripCases), ByName());

// The triangles the adapter assembled (neighbouring primitives of one mode
// taken as one), each from its smallest vertex line on, sorted; then the
// lines outside triangles.
std::vector<std::string> triangles(const std::vector<std::string>& lines)
{
    std::vector<std::string> out, rest;
    std::vector<std::string> strip;
    // Matches no real mode, so the first triangle or strip line always triggers a flush, which
    // does nothing while the strip is empty.
    GLenum mode = ~0u;
    auto flush = [&] {
        // Separate triangles advance by three vertices and strips by one. The bound leaves out an
        // incomplete end: five vertices of GL_TRIANGLES give one triangle.
        for (size_t k = 0; k + 2 < strip.size(); k += mode == GL_TRIANGLES ? 3 : 1) {
            std::string v[3] = {strip[k], strip[k + 1], strip[k + 2]};
            // Every second triangle of a strip runs the other way round, so its first two corners
            // are exchanged: from points 0, 1, 2, 3 the second triangle becomes 2, 1, 3, just as
            // stripTriangles sends it.
            if (mode == GL_TRIANGLE_STRIP && k % 2)
                std::swap(v[0], v[1]);
            // Starting at the smallest corner and keeping the cyclic order removes the choice of
            // first corner but not the winding, so a triangle that was turned over still compares
            // as different.
            const int first = int(std::min_element(v, v + 3) - v);
            out.push_back(v[first] + "|" + v[(first + 1) % 3] + "|" + v[(first + 2) % 3]);
        }
        strip.clear();
    };
    for (const std::string& line : lines) {
        const GLenum m = GLenum(std::stoul(line));
        const std::string vertex = line.substr(line.find(' ') + 1);
        if (m != GL_TRIANGLES && m != GL_TRIANGLE_STRIP) {
            rest.push_back(line);
            continue;
        }
        // The flush must come before the mode is updated, as it cuts up the collected vertices by
        // the mode they were drawn with. Lines of other modes never get here and so do not end a
        // run.
        if (m != mode)
            flush();
        mode = m;
        strip.push_back(vertex);
    }
    flush();
    // The strip pass may draw the triangles in another order, so they are sorted. The remaining
    // lines keep their order and go last.
    std::sort(out.begin(), out.end());
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

TEST_F(StripTest, StripsDrawTheSameTrianglesAndLeaveTheSameValues)
{
    arraytest::VertexLogFile log;
    log.start();
    // With these rotations the last triangle (4, 3, 5) is sent as 3, 5, 4, so the current values
    // after the group are those of point 4. A strip through all six points in order would end on
    // point 5, and the point drawn afterwards shows whether the values of point 4 were restored.
    const int rotate[4] = {1, 2, 0, 1};
    auto commands = [&](ProcTable* t) { stripTriangles(t, rotate); };
    auto drawn = [&](const std::function<void()>& draw) {
        procs()->Color4f(1, 1, 1, 1);  // the adapter's alpha as the context's, as in BeginEndReplay
        draw();
        procs()->Begin(GL_POINTS);
        procs()->Vertex3f(0.5f, 0.5f, 0.5f);
        procs()->End();
        sentWords();
        return triangles(log.take());
    };
    const auto immediate = drawn([&] { commands(procs()); });
    ASSERT_EQ(immediate.size(), 5u) << "four triangles and the point";
    for (uint32_t mask : {uint32_t(PASS_STRIPIFY), 0xffffu}) {
        gc->list.listOptions.optMask = mask;
        auto found = items(commands);
        // As given the group has 50 items: a Begin, twelve vertices of four items each and an End.
        // A strip of six vertices needs 26, which leaves room under 30 for items that restore the
        // last values.
        EXPECT_LT(found.size(), 30u) << "fewer vertices";
        EXPECT_EQ(drawn([&] { procs()->CallList(gc, 1); }), immediate) << std::hex << mask;
    }
    EXPECT_TRUE(kxsim::simErrors().empty()) << kxsim::simErrorText();
}

// ---------------------------------------------------------------------
// The clean-up pass for outside callers.

// Three vertices of GL_TRIANGLES from `base` on, each with a colour and a
// texture coordinate; `n` vertices when given.
void texturedGroup(ProcTable* t, int base, float red = 0.5f, int n = 3, GLenum mode = GL_TRIANGLES)
{
    t->Begin(mode);
    for (int i = 0; i < n; ++i) {
        // Every vertex has the same set of attributes, and with the default red all components lie
        // between 0 and 1. Only a caller passing a larger red produces a colour that does not fit
        // into bytes.
        t->Color3f(red, 0.25f * float(i), 1.0f);
        t->TexCoord2f(float(i), 0.0f);
        t->Vertex3f(float(base + i), float(i), 0.0f);
    }
    t->End();
}

void twoGroups(GLContext*, ProcTable* t)
{
    texturedGroup(t, 0);
    texturedGroup(t, 3);
}

struct CleanCase {
    const char* name;
    std::function<void(GLContext*, ProcTable*)> commands;
    bool compress;
    std::vector<std::pair<GLenum, int>> groups;  // mode and vertices of each group after the pass
    int byteColors;                              // Color4ubv items after the pass
};

// Groups join only if the drawing stays the same. A fourth vertex in GL_TRIANGLES draws nothing by
// itself but would form a triangle with the next group's first two. Two strips of four vertices
// draw four triangles, while one strip of eight would draw six. With compression, a red of 1.5 has
// no byte form, so that group keeps float colours and differs in layout from its neighbour,
// leaving 3 byte colours instead of 6.
const CleanCase kCleanCases[] = {
    {"NeighboursJoin",
     twoGroups,
     false, {{GL_TRIANGLES, 6}}, 0},
    {"LeftoverVertexKeepsGroupsApart",
     [](GLContext*, ProcTable* t) {
         texturedGroup(t, 0, 0.5f, 4);
         texturedGroup(t, 4);
     },
     false, {{GL_TRIANGLES, 4}, {GL_TRIANGLES, 3}}, 0},
    {"EmptyGroupGoesAndItsNeighboursJoin",
     [](GLContext*, ProcTable* t) {
         texturedGroup(t, 0);
         t->Begin(GL_POINTS);
         t->End();
         texturedGroup(t, 3);
     },
     false, {{GL_TRIANGLES, 6}}, 0},
    // The colour stays, between the two groups.
    {"EmptyGroupGoesItsColorStays",
     [](GLContext*, ProcTable* t) {
         texturedGroup(t, 0);
         t->Begin(GL_POINTS);
         t->Color3f(1.0f, 0.0f, 0.0f);
         t->End();
         texturedGroup(t, 3);
     },
     false, {{GL_TRIANGLES, 3}, {GL_TRIANGLES, 3}}, 0},
    // Replayed without its Begin the state change would take effect.
    {"GroupOfAStateChangeStays",
     [](GLContext* gc, ProcTable* t) {
         texturedGroup(t, 0);
         t->Begin(GL_POINTS);
         t->Enable(gc, GL_LIGHTING);
         t->End();
     },
     false, {{GL_TRIANGLES, 3}, {GL_POINTS, 0}}, 0},
    {"ItemBetweenKeepsGroupsApart",
     [](GLContext* gc, ProcTable* t) {
         texturedGroup(t, 0);
         t->LineWidth(gc, 2.0f);
         texturedGroup(t, 3);
     },
     false, {{GL_TRIANGLES, 3}, {GL_TRIANGLES, 3}}, 0},
    {"BeginInsideAGroupLeavesTheListAlone",
     [](GLContext*, ProcTable* t) {
         texturedGroup(t, 0);
         t->Begin(GL_POINTS);
         t->Begin(GL_POINTS);
         t->End();
         t->End();
         texturedGroup(t, 3);
     },
     false, {{GL_TRIANGLES, 3}, {GL_POINTS, 0}, {GL_POINTS, 0}, {GL_TRIANGLES, 3}}, 0},
    {"StripsDoNotJoin",
     [](GLContext*, ProcTable* t) {
         texturedGroup(t, 0, 0.5f, 4, GL_TRIANGLE_STRIP);
         texturedGroup(t, 4, 0.5f, 4, GL_TRIANGLE_STRIP);
     },
     false, {{GL_TRIANGLE_STRIP, 4}, {GL_TRIANGLE_STRIP, 4}}, 0},
    {"ColorsThatFitBecomeBytes",
     twoGroups,
     true, {{GL_TRIANGLES, 6}}, 6},
    {"ColorBeyondOneKeepsItsGroupApart",
     [](GLContext*, ProcTable* t) {
         texturedGroup(t, 0);
         texturedGroup(t, 3, 1.5f);
     },
     true, {{GL_TRIANGLES, 3}, {GL_TRIANGLES, 3}}, 3},
};

class CleanLists : public StripTest {
protected:
    // Compiles list 1 as it is given, runs the clean-up pass on it and
    // answers its items; checks that the summary still counts its groups.
    std::vector<const uint8_t*> cleaned(const std::function<void(ProcTable*)>& commands)
    {
        // The list is compiled without any pass so that the clean-up meets the items exactly as
        // recorded. The full mask is set only afterwards, for the scan and the clean-up called by
        // hand.
        gc->list.listOptions.optMask = 0;
        items(commands);
        gc->list.listOptions.optMask = 0xffff;
        DisplayList* list = kxFindList(names(), 1);
        ListScanSummary s{};
        // The order matters: the clean-up works from the group records that the scan fills in, and
        // the items are read only after the space has been reclaimed, because pointers taken
        // earlier would lead into the old layout.
        _glScanList(gc, list, &s);
        _glCleanLists(gc, list, &s);
        _glReclaimListSpace(gc, list);
        uint32_t records = 0, color4ub = 0;
        for (const ListGroupRecord* r = s.groups; r; r = r->next, ++records)
            color4ub += r->color4ub;
        const auto found = listItems();
        const auto count = [&](uint32_t op) {
            return uint32_t(std::count_if(found.begin(), found.end(), [&](const uint8_t* p) { return opcode(p) == op; }));
        };
        // The clean-up changes the list and its summary together, so the totals, the chain of
        // records and the items actually present must agree. Later passes that trust the summary
        // would otherwise work with groups that are gone. The records are freed last, after the
        // loop above has read them.
        EXPECT_EQ(s.beginCount, records);
        EXPECT_EQ(s.endCount, records);
        EXPECT_EQ(count(kOpBegin), records);
        EXPECT_EQ(s.color4ubCount, count(kOpColor4ubv));
        EXPECT_EQ(color4ub, count(kOpColor4ubv));
        _glFreeListGroups(gc, &s);
        return found;
    }
};

class CleanCases : public CleanLists, public ::testing::WithParamInterface<CleanCase> {};

TEST_P(CleanCases, JoinsAndDropsGroups)
{
    const CleanCase& c = GetParam();
    // Has to be set before cleaned() runs, as the option decides there whether float colours turn
    // into bytes.
    gc->list.listOptions.colorCompress = c.compress;
    const auto found = cleaned([&](ProcTable* t) { c.commands(gc, t); });
    EXPECT_EQ(groups(found), c.groups);
    EXPECT_EQ(std::count_if(found.begin(), found.end(), [](const uint8_t* p) { return opcode(p) == kOpColor4ubv; }),
              c.byteColors);
}

INSTANTIATE_TEST_SUITE_P(Lists, CleanCases, ::testing::ValuesIn(kCleanCases), ByName());

TEST_F(CleanLists, ByteColorsAreTheNearestBytes)
{
    gc->list.listOptions.colorCompress = 1;
    const auto found = cleaned([&](ProcTable* t) {
        for (int g = 0; g < 2; ++g) {
            t->Begin(GL_LINES);
            t->Color4f(0.5f, 1.0f, 0.0f, 0.2f);
            t->TexCoord1f(0.0f);
            t->Vertex2f(0.0f, 0.0f);
            t->Color4f(0.3f, 0.7f, 0.999f, 0.0f);
            t->TexCoord1f(1.0f);
            t->Vertex2f(1.0f, 1.0f);
            t->End();
        }
    });
    std::vector<uint32_t> colors;
    for (const uint8_t* p : found)
        if (opcode(p) == kOpColor4ubv)
            colors.push_back(loadWord(p + 4));
    // Bytes R, G, B, A: 127.5 and 76.5 go to the even byte; 0.999 x 255
    // rounds up to 255.
    const uint32_t first = 0x3300FF80u, second = 0x00FFB24Cu;
    // Red is the lowest byte and alpha the highest. In the first colour 0.5 gives 128 = 0x80 and
    // 0.2 gives 51 = 0x33, so the word is 0x3300FF80. In the second, 0.3 gives 76 = 0x4C and 0.7
    // gives 178 = 0xB2. Both groups record the same two colours, hence the repetition.
    EXPECT_EQ(colors, (std::vector<uint32_t>{first, second, first, second}));
    // One entry means that the two groups were joined. Its count is 0 because the vertices are
    // Vertex2f, which groups() does not count.
    EXPECT_EQ(groups(found), (std::vector<std::pair<GLenum, int>>{{GL_LINES, 0}}));
}

TEST_F(CleanLists, JoinedGroupsDrawTheSame)
{
    arraytest::VertexLogFile log;
    log.start();
    auto commands = [&](ProcTable* t) {
        texturedGroup(t, 0);
        t->Begin(GL_POINTS);
        t->End();
        texturedGroup(t, 3);
    };
    commands(procs());
    sentWords();
    const auto immediate = log.take();
    ASSERT_EQ(immediate.size(), 6u);
    EXPECT_EQ(groups(cleaned(commands)), (std::vector<std::pair<GLenum, int>>{{GL_TRIANGLES, 6}}));
    procs()->CallList(gc, 1);
    sentWords();
    // The logs are compared directly, without triangles(), because joining keeps the vertices in
    // their order. The empty group of points adds no line to the direct drawing either, so six
    // lines are expected both times.
    EXPECT_EQ(log.take(), immediate);
}

}  // namespace
}  // namespace listtest
