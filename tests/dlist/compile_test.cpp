// Compiling and executing lists: what the compile entries store, that a
// replayed list reaches the adapter as the immediate calls do, NewList and
// EndList, nesting and CallLists.
#include <gtest/gtest.h>

#include "dlist/dlist_fixture.h"

#include "dlist/compile_entries.h"
#include "dlist/executor.h"

#include <bit>
#include <functional>
#include <pthread.h>
#include <thread>

namespace listtest {
namespace {

using statetest::f;

using Commands = std::function<void(GLContext*, ProcTable*)>;

// The words of the items a list holds, first words included.
std::vector<uint32_t> itemWords(const DisplayList* list)
{
    // A null list gives an empty vector, so a name that was not stored and a list without items
    // look alike here; tests that care look the list up themselves.
    std::vector<uint32_t> words;
    // Items are packed back to back and blocks follow their next links, so the words come out in
    // recording order with no mark where one block ends.
    for (const ListBlock* b = list ? list->firstBlock : nullptr; b; b = b->next)
        for (uint32_t i = 0; i < b->used; i += 4)
            words.push_back(loadWord(b->items() + i));
    // Copies whole 32-bit words, so byte and short payloads appear with their padding included.
    return words;
}

// Shared by the tests below: compile() records through the real entries and leaves the list stored
// under its name, so a test can inspect the returned words and then replay the same list with
// CallList.
class CompileTest : public ListTest {
protected:
    // Compiles the commands, called through the active (compile) table,
    // into list `name`, and answers its item words.
    std::vector<uint32_t> compile(const Commands& commands, GLuint name = 1, GLenum mode = GL_COMPILE)
    {
        // Must come before procs() is read: NewList switches the active table to the compile
        // table, and commands called through the earlier table would run at once instead of being
        // recorded.
        out_NewList(gc, name, mode);
        commands(gc, procs());
        out_EndList(gc);
        // The lookup follows EndList, which files the finished list under its name. The words are
        // copies, so they stay valid when the name is compiled again.
        return itemWords(kxFindList(names(), name));
    }
};

// ---------------------------------------------------------------------
// Items: what a compile entry stores for a call, word by word.

struct ItemCase {
    const char* name;
    Commands commands;
    // The expected content, header word first. An empty vector means the call records nothing,
    // except for EdgeFlagKeepsByte, which the test body checks by itself.
    std::vector<uint32_t> words;
};

// Builds an item's first word: the opcode in the low 16 bits and the payload size in bytes,
// without this word, in the high 16. Three floats give 12, so the word is 0x000C0000 | op; End has
// no payload and gives the bare opcode. A long item instead carries its size in a second word, as
// PrioritizeNoTextures shows with 4.
constexpr uint32_t item(uint32_t op, uint32_t payload) { return payload << 16 | op; }
// Packs four bytes so that the first lands lowest, as a little-endian load of them would:
// bytes(10, 20, 30, 255) is 0xFF1E140A. The cast on d is needed because 255 << 24 does not fit a
// signed int.
constexpr uint32_t bytes(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return uint32_t(d) << 24 | c << 16 | b << 8 | a; }

// Sixteen different values, so a misplaced element shows: the transposed load must store 1, 5, 9,
// 13 first. The light cases reuse the start of the array, where the parameter name decides whether
// three or four floats are taken.
const GLfloat kMatrix[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// Values that a double holds exactly with a zero low half, which keeps the expected words
// readable: 1.0 is stored as 0 followed by 0x3ff00000, low word first.
const GLdouble kEquation[4] = {1.0, -2.0, 0.5, 4.0};

const ItemCase kItemCases[] = {
    {"Color3bNormalised",
     [](GLContext*, ProcTable* t) { t->Color3b(-128, 0, 127); },
     {item(kOpColor3fv, 12), f(-1.0f), 0x3b808081, f(1.0f)}},
    {"Color3iNotClamped",
     [](GLContext*, ProcTable* t) { t->Color3i(2147483647, -2147483647 - 1, 0); },
     {item(kOpColor3fv, 12), 0x3F800004, 0xBF800004, 0x2F800004}},
    {"Color4usvNormalised",
     [](GLContext*, ProcTable* t) {
         // Unsigned components are divided by 65535, so zero stays exactly zero, unlike the signed
         // forms. The value 1 becomes 0x37800080 and 32768 becomes 0x3f000080, just above one
         // half.
         const GLushort c[4] = {65535, 0, 1, 32768};
         t->Color4usv(c);
     },
     {item(kOpColor4fv, 16), f(1.0f), 0, 0x37800080, 0x3f000080}},
    {"Color3ubKeepsBytes", [](GLContext*, ProcTable* t) { t->Color3ub(10, 20, 30); },
     {item(kOpColor4ubv, 4), bytes(10, 20, 30, 255)}},
    {"Color4ubKeepsAlpha", [](GLContext*, ProcTable* t) { t->Color4ub(10, 20, 30, 40); },
     {item(kOpColor4ubv, 4), bytes(10, 20, 30, 40)}},
    {"Normal3sNormalised", [](GLContext*, ProcTable* t) { t->Normal3s(32767, -32768, 0); },
     {item(kOpNormal3fv, 12), f(1.0f), f(-1.0f), 0x37800080}},
    {"Vertex2iRoundsToNearest", [](GLContext*, ProcTable* t) { t->Vertex2i(16777217, 3); },
     {item(kOpVertex2fv, 8), f(16777216.0f), f(3.0f)}},
    {"Vertex3dOverflowsToInfinity", [](GLContext*, ProcTable* t) { t->Vertex3d(1e39, 0, -1e39); },
     {item(kOpVertex3fv, 12), 0x7f800000, 0, 0xff800000}},
    {"Vertex4svFromPointer",
     [](GLContext*, ProcTable* t) {
         // Coordinates convert by value and are not normalised, so -2 is stored as -2.0f.
         const GLshort v[4] = {1, -2, 3, -4};
         t->Vertex4sv(v);
     },
     {item(kOpVertex4fv, 16), f(1), f(-2), f(3), f(-4)}},
    {"TexCoord1dRounded", [](GLContext*, ProcTable* t) { t->TexCoord1d(0.1); }, {item(kOpTexCoord1fv, 4), f(0.1f)}},
    {"IndexsAsInteger", [](GLContext*, ProcTable* t) { t->Indexs(-1); }, {item(kOpIndexiv, 4), 0xffffffff}},
    {"IndexubAsInteger", [](GLContext*, ProcTable* t) { t->Indexub(200); }, {item(kOpIndexiv, 4), 200}},
    {"IndexdAsFloat", [](GLContext*, ProcTable* t) { t->Indexd(2.5); }, {item(kOpIndexfv, 4), f(2.5f)}},
    {"SecondaryColor3fBytes", [](GLContext* gc, ProcTable* t) { t->SecondaryColor3fEXT(gc, 0.5f, -0.25f, 1.5f); },
     {item(kOpSecondaryColor3ubvEXT, 4), bytes(128, 0, 255, 255)}},
    {"SecondaryColor3sBytes", [](GLContext* gc, ProcTable* t) { t->SecondaryColor3sEXT(gc, 32767, -1, 128); },
     {item(kOpSecondaryColor3ubvEXT, 4), bytes(255, 0, 1, 255)}},
    {"SecondaryColor3bBytes", [](GLContext* gc, ProcTable* t) { t->SecondaryColor3bEXT(gc, 5, -2, 127); },
     {item(kOpSecondaryColor3ubvEXT, 4), bytes(11, 0, 255, 255)}},
    {"SecondaryColor3usBytes", [](GLContext* gc, ProcTable* t) { t->SecondaryColor3usEXT(gc, 40000, 255, 65535); },
     {item(kOpSecondaryColor3ubvEXT, 4), bytes(156, 0, 255, 255)}},
    {"FogCoorddRounded", [](GLContext* gc, ProcTable* t) { t->FogCoorddEXT(gc, 0.5); },
     {item(kOpFogCoordfvEXT, 4), f(0.5f)}},
    {"RasterPos3iAsFloats", [](GLContext* gc, ProcTable* t) { t->RasterPos3i(gc, 1, 2, 3); },
     {item(kOpRasterPos3fv, 12), f(1), f(2), f(3)}},
    {"MultiTexCoordUnitZeroIsPlain", [](GLContext* gc, ProcTable* t) { t->MultiTexCoord2fARB(gc, GL_TEXTURE0_ARB, 1, 2); },
     {item(kOpTexCoord2fv, 8), f(1), f(2)}},
    {"MultiTexCoordUnitOneKeepsTarget",
     [](GLContext* gc, ProcTable* t) { t->MultiTexCoord2fARB(gc, GL_TEXTURE1_ARB, 1, 2); },
     {item(kOpMultiTexCoord2fvARB, 12), GL_TEXTURE1_ARB, f(1), f(2)}},
    {"MultiTexCoordOtherUnitRecordsNothing",
     [](GLContext* gc, ProcTable* t) { t->MultiTexCoord2fARB(gc, GL_TEXTURE2_ARB, 1, 2); },
     {}},
    {"RectdAsFloats", [](GLContext* gc, ProcTable* t) { t->Rectd(gc, 0.5, 1.5, 2.5, 3.5); },
     {item(kOpRectfv, 16), f(0.5f), f(1.5f), f(2.5f), f(3.5f)}},
    {"RectivAsFloats",
     [](GLContext* gc, ProcTable* t) {
         // The two corners come from separate pointers but are stored as one run of four floats,
         // the same payload layout as the scalar form.
         const GLint a[2] = {1, 2}, b[2] = {3, 4};
         t->Rectiv(gc, a, b);
     },
     {item(kOpRectfv, 16), f(1), f(2), f(3), f(4)}},
    {"LightfvSpotDirection", [](GLContext* gc, ProcTable* t) { t->Lightfv(gc, GL_LIGHT1, GL_SPOT_DIRECTION, kMatrix); },
     {item(kOpLightfv, 20), GL_LIGHT1, GL_SPOT_DIRECTION, f(1), f(2), f(3)}},
    {"LightfvAmbient", [](GLContext* gc, ProcTable* t) { t->Lightfv(gc, GL_LIGHT0, GL_AMBIENT, kMatrix); },
     {item(kOpLightfv, 24), GL_LIGHT0, GL_AMBIENT, f(1), f(2), f(3), f(4)}},
    {"LightfvUnknownPname", [](GLContext* gc, ProcTable* t) { t->Lightfv(gc, GL_LIGHT0, GL_FOG_MODE, kMatrix); },
     {item(kOpError, 4), GL_INVALID_ENUM}},
    {"TexGendvDoubles", [](GLContext* gc, ProcTable* t) { t->TexGendv(gc, GL_S, GL_OBJECT_PLANE, kEquation); },
     {item(kOpTexGendv, 40), GL_S, GL_OBJECT_PLANE, 0, 0x3ff00000, 0, 0xc0000000, 0, 0x3fe00000, 0, 0x40100000}},
    {"PixelMapNegativeSize", [](GLContext* gc, ProcTable* t) { t->PixelMapfv(gc, GL_PIXEL_MAP_I_TO_R, -1, kMatrix); },
     {item(kOpError, 4), GL_INVALID_VALUE}},
    {"PixelMapusvPadded",
     [](GLContext* gc, ProcTable* t) {
         // Three shorts take 6 bytes and are padded to 8; with the map and the size that makes 16.
         // The last word must be 0x3, so the padding has to be zero.
         const GLushort v[3] = {1, 2, 3};
         t->PixelMapusv(gc, GL_PIXEL_MAP_I_TO_I, 3, v);
     },
     {item(kOpPixelMapusv, 16), GL_PIXEL_MAP_I_TO_I, 3, 0x00020001, 0x3}},
    {"LoadTransposeMatrixf", [](GLContext* gc, ProcTable* t) { t->LoadTransposeMatrixfARB(gc, kMatrix); },
     {item(kOpLoadMatrixf, 64), f(1), f(5), f(9), f(13), f(2), f(6), f(10), f(14), f(3), f(7), f(11), f(15), f(4),
      f(8), f(12), f(16)}},
    {"ClipPlaneEquationFirst", [](GLContext* gc, ProcTable* t) { t->ClipPlane(gc, GL_CLIP_PLANE2, kEquation); },
     {item(kOpClipPlane, 36), 0, 0x3ff00000, 0, 0xc0000000, 0, 0x3fe00000, 0, 0x40100000, GL_CLIP_PLANE2}},
    {"ColorMaskBytes", [](GLContext* gc, ProcTable* t) { t->ColorMask(gc, 1, 0, 1, 0); },
     {item(kOpColorMask, 4), bytes(1, 0, 1, 0)}},
    {"EdgeFlagKeepsByte", [](GLContext*, ProcTable* t) { t->EdgeFlag(5); }, {}},  // checked below by its first byte
    {"LineStippleWord", [](GLContext* gc, ProcTable* t) { t->LineStipple(gc, 3, 0xF0F0); },
     {item(kOpLineStipple, 8), 3, 0xF0F0}},
    {"EnableClientArrayAtOnce", [](GLContext* gc, ProcTable* t) { t->Enable(gc, GL_VERTEX_ARRAY); }, {}},
    {"EnableLightingRecorded", [](GLContext* gc, ProcTable* t) { t->Enable(gc, GL_LIGHTING); },
     {item(kOpEnable, 4), GL_LIGHTING}},
    {"ActiveTextureOtherUnit", [](GLContext* gc, ProcTable* t) { t->ActiveTextureARB(gc, GL_TEXTURE2_ARB); },
     {item(kOpError, 4), GL_INVALID_ENUM}},
    {"PrioritizeNoTextures", [](GLContext* gc, ProcTable* t) { t->PrioritizeTextures(gc, 0, nullptr, nullptr); },
     {kLongItem | kOpPrioritizeTextures, 4, 0}},
    {"CallListsBadType",
     [](GLContext* gc, ProcTable* t) {
         // The bad type is found while compiling, but what gets stored is an error item in place
         // of the call; the error is raised when the list runs.
         const GLint n[2] = {1, 2};
         t->CallLists(gc, 2, GL_DOUBLE, n);
     },
     {item(kOpError, 4), GL_INVALID_ENUM}},
    {"CallLists3Bytes",
     [](GLContext* gc, ProcTable* t) {
         // The names stay raw bytes and are not decoded: two 3-byte names take 6 bytes, padded to
         // 8, after the count and the type. Read high byte first, they are 1 and 256.
         const GLubyte n[6] = {0, 0, 1, 0, 1, 0};
         t->CallLists(gc, 2, GL_3_BYTES, n);
     },
     {item(kOpCallLists, 16), 2, GL_3_BYTES, 0x00010000, 0x0001}},
    {"BeginEnd", [](GLContext*, ProcTable* t) { t->Begin(GL_TRIANGLES), t->End(); },
     {item(kOpBegin, 4), GL_TRIANGLES, item(kOpEnd, 0)}},
    {"ImmediateCommandsRecordNothing",
     [](GLContext* gc, ProcTable* t) {
         // These commands are carried out at once even while a list is open, so no item may appear
         // for them.
         t->GenLists(gc, 2);
         t->IsList(gc, 1);
         t->PixelStorei(gc, GL_UNPACK_ALIGNMENT, 1);
     },
     {}},
};

class ItemTest : public CompileTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(ItemTest, StoresTheCall)
{
    const ItemCase& c = GetParam();
    std::vector<uint32_t> words = compile(c.commands);
    // The payload is one byte in a 4-byte slot, so the low byte alone is compared, and 5 must
    // arrive unchanged rather than as 1. The other three bytes are left unchecked.
    if (std::string(c.name) == "EdgeFlagKeepsByte") {
        ASSERT_EQ(words.size(), 2u);
        EXPECT_EQ(words[0], item(kOpEdgeFlagv, 4));
        EXPECT_EQ(words[1] & 0xff, 5u);
        return;
    }
    EXPECT_EQ(words, c.words);
    // Holds for the cases with bad arguments too, since their errors are stored as items.
    EXPECT_EQ(takeError(), GL_NO_ERROR) << "compiling raises nothing";
}

INSTANTIATE_TEST_SUITE_P(Calls, ItemTest, ::testing::ValuesIn(kItemCases), ByName());

// Every type form of a call stores the same item as its vector form.
TEST_F(CompileTest, ScalarAndVectorFormsStoreTheSameItem)
{
    // 1e-3 has no exact float, so both forms must round it the same way to give equal words.
    const GLdouble d[4] = {0.25, -3.5, 1e-3, 7};
    // The largest int rounds up to 2147483648 as a float; a form that converted by another route
    // could differ here.
    const GLint i[4] = {-7, 100000, 3, 2147483647};
    auto scalars = compile([](GLContext* gc, ProcTable* t) {
        t->Color4d(0.25, -3.5, 1e-3, 7);
        t->Vertex4i(-7, 100000, 3, 2147483647);
        t->Normal3i(-7, 100000, 3);
        t->RasterPos4d(gc, 0.25, -3.5, 1e-3, 7);
        t->MultiTexCoord3iARB(gc, GL_TEXTURE1_ARB, -7, 100000, 3);
        t->SecondaryColor3iEXT(gc, -7, 100000, 3);
    });
    auto vectors = compile(
        [&](GLContext* gc, ProcTable* t) {
            t->Color4dv(d);
            t->Vertex4iv(i);
            t->Normal3iv(i);
            t->RasterPos4dv(gc, d);
            t->MultiTexCoord3ivARB(gc, GL_TEXTURE1_ARB, i);
            t->SecondaryColor3ivEXT(gc, i);
        },
        2);
    // Compares the forms with each other and not with fixed words; the item cases above pin down
    // the actual values.
    EXPECT_EQ(scalars, vectors);
}

// The recording forms outside the compile table: the EXT polygon offset
// stores the core call's item; the visibility threshold, which the compile
// table runs at once, is recorded only through its exported form.
TEST_F(CompileTest, ExportedFormsRecordTheirCommandsItems)
{
    auto core = compile([](GLContext* gc, ProcTable* t) { t->PolygonOffset(gc, 1.5f, -2.0f); });
    auto ext = compile([](GLContext* gc, ProcTable*) { com_PolygonOffsetEXT(gc, 1.5f, -2.0f); }, 2);
    EXPECT_EQ(ext, core);
    // The low half of the first word is the opcode. at() throws on an empty vector, so two calls
    // that both recorded nothing cannot pass as equal.
    EXPECT_EQ(ext.at(0) & 0xFFFF, uint32_t(kOpPolygonOffset));
    EXPECT_TRUE(compile([](GLContext* gc, ProcTable* t) { t->VisibilityThresholdIBM(gc, 9); }, 3).empty());
    auto threshold = compile([](GLContext* gc, ProcTable*) { com_VisibilityThresholdIBM(gc, 9); }, 4);
    // Stops here on a wrong size, because the next checks index both words.
    ASSERT_EQ(threshold.size(), 2u);
    EXPECT_EQ(threshold[0] & 0xFFFF, uint32_t(kOpVisibilityThresholdIBM));
    EXPECT_EQ(threshold[1], 9u);
}

// ---------------------------------------------------------------------
// Replay: a list reaches the adapter as the same calls made at once.

struct ReplayCase {
    const char* name;
    // Runs three times for each case: at once, while compiling, and at once again. It must
    // therefore send the same output when repeated from the state it leaves behind.
    Commands commands;
};

const ReplayCase kReplayCases[] = {
    {"RasterOps",
     [](GLContext* gc, ProcTable* t) {
         // No draw follows these commands, yet the test demands that they send something.
         t->AlphaFunc(gc, GL_GREATER, 0.25f);
         t->BlendFunc(gc, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
         t->DepthFunc(gc, GL_LEQUAL);
         t->StencilFunc(gc, GL_EQUAL, 3, 0xff);
         t->StencilOp(gc, GL_KEEP, GL_INCR, GL_REPLACE);
         t->ColorMask(gc, 1, 0, 1, 1);
         t->DepthMask(gc, 0);
         t->Enable(gc, GL_BLEND);
         t->Disable(gc, GL_DEPTH_TEST);
     }},
    {"Matrices",
     [](GLContext* gc, ProcTable* t) {
         t->MatrixMode(gc, GL_MODELVIEW);
         // Both matrices start from identity, so repeated runs do not pile transforms on top of
         // each other, which would make the replay differ from the second immediate run.
         t->LoadIdentity(gc);
         t->Translatef(gc, 1, 2, 3);
         t->Rotated(gc, 30, 0, 0, 1);
         t->Scalef(gc, 2, 2, 2);
         t->MultTransposeMatrixfARB(gc, kMatrix);
         t->MatrixMode(gc, GL_PROJECTION);
         t->LoadIdentity(gc);
         t->Ortho(gc, -1, 1, -1, 1, -1, 1);
         t->MatrixMode(gc, GL_MODELVIEW);
         t->Begin(GL_POINTS);  // the matrices reach the adapter with a draw
         t->Vertex2f(0, 0);
         t->End();
     }},
    {"ViewportAndFog",
     [](GLContext* gc, ProcTable* t) {
         t->Viewport(gc, 10, 20, 300, 200);
         t->Scissor(gc, 1, 2, 3, 4);
         // This array is gone once the commands return, long before CallList, so the list has to
         // hold its own copy of the values.
         const GLfloat color[4] = {0.5f, 0.25f, 1, 1};
         t->Fogfv(gc, GL_FOG_COLOR, color);
         t->Fogi(gc, GL_FOG_MODE, GL_LINEAR);
         t->Fogf(gc, GL_FOG_END, 4);
         t->Enable(gc, GL_FOG);
     }},
    {"Primitives",
     [](GLContext* gc, ProcTable* t) {
         t->ShadeModel(gc, GL_FLAT);
         t->Begin(GL_TRIANGLES);
         // The calls mix argument types on purpose: a list stores converted values, and these must
         // give the same output as the conversions made by the immediate entries.
         t->Color3b(10, -20, 127);
         t->Normal3s(100, -200, 32767);
         t->TexCoord2i(1, 2);
         t->Vertex3d(0.5, 1.5, 2.5);
         // Attributes change between vertices, so a replay that applied one colour to the whole
         // primitive would not match.
         t->Color4ub(1, 2, 3, 4);
         t->Vertex2s(4, 5);
         t->Color4f(0.1f, 0.2f, 0.3f, 0.4f);
         t->Vertex4f(1, 2, 3, 1);
         t->End();
     }},
    {"PrimitivesAfterState",
     [](GLContext* gc, ProcTable* t) {
         t->LineWidth(gc, 3);
         t->PointSize(gc, 2);
         t->PolygonMode(gc, GL_FRONT_AND_BACK, GL_LINE);
         t->Begin(GL_LINE_STRIP);
         t->Vertex2f(0, 0);
         t->Vertex2f(1, 0);
         t->Vertex2f(1, 1);
         t->End();
     }},
};

class ReplayTest : public CompileTest, public ::testing::WithParamInterface<ReplayCase> {};

// The calls are made at once first, so that the replay and the second
// immediate run start from the same state.
TEST_P(ReplayTest, SendsWhatTheImmediateCallsSend)
{
    const ReplayCase& c = GetParam();
    c.commands(gc, procs());
    // Takes and discards the output of the first run, so that the check after compiling sees what
    // compiling alone sent.
    sentWords();
    compile(c.commands);
    EXPECT_TRUE(sentWords().empty()) << "GL_COMPILE draws nothing";
    procs()->CallList(gc, 1);
    // Has to be taken before the second immediate run, or the two outputs would be mixed.
    auto replayed = sent();
    c.commands(gc, procs());
    auto immediate = sent();
    // Guards the comparison below, which two empty outputs would also satisfy.
    EXPECT_FALSE(immediate.empty());
    EXPECT_EQ(replayed, immediate);
    EXPECT_EQ(takeError(), GL_NO_ERROR);
}

INSTANTIATE_TEST_SUITE_P(Commands, ReplayTest, ::testing::ValuesIn(kReplayCases), ByName());

// ---------------------------------------------------------------------
// NewList, EndList and execution.

struct ErrorCase {
    const char* name;
    Commands commands;
    // What must be pending after the call; GL_NO_ERROR marks a call that is valid and does
    // nothing, such as CallLists with a count of zero.
    GLenum error;
};

// The CallLists cases fix the order of its checks: the type comes before the count. A count of -1
// gives GL_INVALID_VALUE with GL_INT but GL_INVALID_ENUM with GL_DOUBLE, and a bad type is an
// error even for zero lists. The bad NewList mode, 0x1302, is one past GL_COMPILE_AND_EXECUTE.
const ErrorCase kErrorCases[] = {
    {"NewListNameZero", [](GLContext* gc, ProcTable*) { out_NewList(gc, 0, GL_COMPILE); }, GL_INVALID_VALUE},
    {"NewListBadMode", [](GLContext* gc, ProcTable*) { out_NewList(gc, 5, 0x1302); }, GL_INVALID_ENUM},
    {"EndListWithoutNewList", [](GLContext* gc, ProcTable*) { out_EndList(gc); }, GL_INVALID_OPERATION},
    {"CallListsNegative", [](GLContext* gc, ProcTable* t) { t->CallLists(gc, -1, GL_INT, nullptr); }, GL_INVALID_VALUE},
    {"CallListsBadType",
     [](GLContext* gc, ProcTable* t) {
         const GLint n[2] = {1, 2};
         t->CallLists(gc, 2, GL_DOUBLE, n);
     },
     GL_INVALID_ENUM},
    {"CallListsNone", [](GLContext* gc, ProcTable* t) { t->CallLists(gc, 0, GL_INT, nullptr); }, GL_NO_ERROR},
    {"CallListsNoneBadType", [](GLContext* gc, ProcTable* t) { t->CallLists(gc, 0, GL_DOUBLE, nullptr); },
     GL_INVALID_ENUM},
    {"CallListsNegativeBadType", [](GLContext* gc, ProcTable* t) { t->CallLists(gc, -1, GL_DOUBLE, nullptr); },
     GL_INVALID_ENUM},
};

class ListErrorTest : public CompileTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ListErrorTest, RecordsTheError)
{
    GetParam().commands(gc, procs());
    EXPECT_EQ(takeError(), GetParam().error);
    // A refused NewList must leave no list open and must not switch tables, or later calls would
    // be recorded instead of run.
    EXPECT_EQ(gc->list.currentList, nullptr);
    EXPECT_EQ(procs(), gc->tables.renderProcs[0]);
}

INSTANTIATE_TEST_SUITE_P(Calls, ListErrorTest, ::testing::ValuesIn(kErrorCases), ByName());

TEST_F(CompileTest, NewListInsideNewListKeepsTheFirstList)
{
    out_NewList(gc, 4, GL_COMPILE);
    out_NewList(gc, 5, GL_COMPILE);
    // The error is raised at once and not recorded in list 4, which stays open with the compile
    // table active.
    EXPECT_EQ(takeError(), GL_INVALID_OPERATION);
    ASSERT_NE(gc->list.currentList, nullptr);
    EXPECT_EQ(gc->list.currentList->name, 4u);
    EXPECT_EQ(procs(), gc->tables.compileProcs);
    out_EndList(gc);
    EXPECT_TRUE(out_IsList(gc, 4));
    // The refused name must not come into being, not even as an empty list.
    EXPECT_FALSE(out_IsList(gc, 5));
}

TEST_F(CompileTest, EmptyListHoldsNoBlocks)
{
    compile([](GLContext*, ProcTable*) {}, 9);
    const DisplayList* list = kxFindList(names(), 9);
    // An empty list still exists under its name; it differs from an unused name, for which the
    // lookup finds nothing.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size, 0u);
    // NewList gives the open list a block before any command arrives, as the slack test below
    // relies on, so EndList has to drop it when it stayed empty.
    EXPECT_EQ(list->firstBlock, nullptr);
    procs()->CallList(gc, 9);
    EXPECT_TRUE(sentWords().empty());
}

// PassThrough stands for any command: its calls are counted with their
// token.
std::vector<float> passed;
// A table entry is a plain function pointer and cannot capture anything, which is why the tokens
// go to a variable outside the fixture.
void countPassThrough(GLContext*, GLfloat token) { passed.push_back(token); }

class ExecuteTest : public CompileTest {
protected:
    void SetUp() override
    {
        // Must run first: it sets up the context whose table is changed below.
        CompileTest::SetUp();
        // The vector outlives each test, so tokens from an earlier one have to be cleared.
        passed.clear();
        // Replaces the entry in the render table. Recording goes through the compile table and is
        // not counted; immediate calls and replayed items are.
        gc->tables.renderProcs[0]->PassThrough = countPassThrough;
    }
};

TEST_F(ExecuteTest, SelfCallingListRunsSixtyFourDeep)
{
    compile([](GLContext* gc, ProcTable* t) {
        // Comes before the nested call, so each level counts itself before going deeper: the outer
        // call and 63 nested ones give 64, and the next one is refused with GL_INVALID_OPERATION.
        t->PassThrough(gc, 1);
        t->CallList(gc, 1);
    });
    procs()->CallList(gc, 1);
    EXPECT_EQ(passed.size(), 64u);
    EXPECT_EQ(takeError(), GL_INVALID_OPERATION);
    // The depth has to unwind fully after the refusal, or later lists would have fewer levels
    // left.
    EXPECT_EQ(gc->list.listNesting, 0);
}

TEST_F(ExecuteTest, CallListsNamesByTypeAndBase)
{
    // Each list reports its own name. List 1 is a decoy: if the base were ignored, the offset 1
    // would run it and a 1 would show up among the tokens.
    for (GLuint n : {11u, 12u, 258u + 10u, 1u})
        compile([n](GLContext* gc, ProcTable* t) { t->PassThrough(gc, GLfloat(n)); }, n);
    out_ListBase(gc, 10);
    // Float offsets are truncated, so 1.7 and 2.2 become 1 and 2, and with the base 10 they name
    // lists 11 and 12.
    const GLfloat floats[2] = {1.7f, 2.2f};
    procs()->CallLists(gc, 2, GL_FLOAT, floats);
    // GL_2_BYTES reads the high byte first: 1 * 256 + 2 = 258, and the base makes it 268.
    const GLubyte twoBytes[2] = {1, 2};
    procs()->CallLists(gc, 1, GL_2_BYTES, twoBytes);
    EXPECT_EQ(passed, (std::vector<float>{11, 12, 268}));
    EXPECT_EQ(takeError(), GL_NO_ERROR);
}

TEST_F(ExecuteTest, ListBaseInAListAppliesToLaterCallLists)
{
    compile([](GLContext* gc, ProcTable* t) { t->PassThrough(gc, 21); }, 21);
    compile(
        [](GLContext* gc, ProcTable* t) {
            const GLint one = 1;
            // The base is recorded and takes effect during replay, before the next item: 20 + 1
            // names list 21.
            t->ListBase(gc, 20);
            t->CallLists(gc, 1, GL_INT, &one);
        },
        2);
    procs()->CallList(gc, 2);
    EXPECT_EQ(passed, (std::vector<float>{21}));
    // The base set inside a list remains in force after the list ends.
    EXPECT_EQ(gc->listBase.listBase, 20u);
}

TEST_F(ExecuteTest, CompileAndExecuteRunsAtOnceAndWhenCalled)
{
    compile([](GLContext* gc, ProcTable* t) { t->PassThrough(gc, 1); }, 5);
    passed.clear();
    // The name 5 keeps referring to the old list until EndList, which is why the CallList below
    // still finds the one that passes 1.
    out_NewList(gc, 5, GL_COMPILE_AND_EXECUTE);
    procs()->PassThrough(gc, 2);
    procs()->CallList(gc, 5);  // runs the old list at once, and is recorded
    EXPECT_EQ(passed, (std::vector<float>{2, 1}));
    out_EndList(gc);
    // EndList leaves the mode as NewList set it, so the mode does not tell whether a list is open;
    // currentList does.
    EXPECT_EQ(gc->list.listMode, GLenum(GL_COMPILE_AND_EXECUTE));
    passed.clear();
    procs()->CallList(gc, 5);  // the new list calls itself 63 levels deep
    ASSERT_EQ(passed.size(), 64u);
    // A 2 shows that the new list has replaced the old one, which passed 1.
    EXPECT_EQ(passed[0], 2);
    EXPECT_EQ(takeError(), GL_INVALID_OPERATION);
}

TEST_F(ExecuteTest, ErrorItemRaisedWhenTheListRuns)
{
    // The parameter name is invalid and the pointer null, so the entry has to reject the name
    // before it reads any values.
    compile([](GLContext* gc, ProcTable* t) { t->Fogfv(gc, GL_LIGHTING, nullptr); }, 3);
    EXPECT_EQ(takeError(), GL_NO_ERROR);
    procs()->CallList(gc, 3);
    EXPECT_EQ(takeError(), GL_INVALID_ENUM);
}

// The compile entries keep 84 bytes free behind every item: an item that
// leaves exactly 84 stays in the block, one that leaves 83 starts a new
// one for the next item.
TEST_F(CompileTest, SlackOfEightyFourBytes)
{
    for (uint32_t leftAfter : {84u, 83u}) {
        out_NewList(gc, 1, GL_COMPILE);
        ListBlock* first = gc->list.currentList->currentBlock;
        // A PassThrough item is a header word and one float, 8 bytes. With used at 0 the capacity
        // becomes 92 or 91, leaving 84 or 83 bytes after the first item.
        first->capacity = first->used + 8 + leftAfter;  // room for one PassThrough item and leftAfter
        procs()->PassThrough(gc, 1);
        // The new block is started right after the item that used up the slack, not when the next
        // item arrives.
        EXPECT_EQ(gc->list.currentList->currentBlock != first, leftAfter < 84) << leftAfter;
        procs()->PassThrough(gc, 2);
        // With 84 left, the second item still goes into the first block and brings it to 16 bytes,
        // although just 76 then remain; with 83 left, the first block stays at 8.
        EXPECT_EQ(first->used, leftAfter < 84 ? 8u : 16u) << "the next item follows in the new block";
        out_EndList(gc);
    }
}

TEST_F(CompileTest, ThreadSafeTwinWritesToItsThreadsContext)
{
    out_NewList(gc, 6, GL_COMPILE);
    GLContext* other = nullptr;
    glCurrentGC = other;  // the main thread's global points elsewhere
    KorvexGetTSD(nullptr, nullptr, nullptr);
    // Joined before the list is closed, so the other thread's write is complete when EndList and
    // itemWords use the list.
    std::thread([&] {
        // Lives on this thread's stack and ties the thread to the context whose list is open.
        ThreadState state{gc, gc->header.procs, nullptr};
        pthread_setspecific(TSDkey, &state);
        // Takes no context argument and must find it through the thread's own state; the global
        // one is null at this point.
        _com_Vertex3f_TS(1, 2, 3);
        // Cleared before state goes out of scope, so the key does not keep a pointer to a dead
        // stack object while the thread exits.
        pthread_setspecific(TSDkey, nullptr);
    }).join();
    // Put back for the rest of the test and for the fixture, which use the main thread's context
    // again.
    glCurrentGC = gc;
    out_EndList(gc);
    EXPECT_EQ(itemWords(kxFindList(names(), 6)), (std::vector<uint32_t>{item(kOpVertex3fv, 12), f(1), f(2), f(3)}));
}

}  // namespace
}  // namespace listtest
