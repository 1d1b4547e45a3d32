// Array draws in lists: what the items hold (the arrays' data converted
// at compile time), that a replayed item reaches the adapter as the draw
// made at once does, and that changing the arrays after EndList changes
// nothing in the replay.
#include <gtest/gtest.h>

#include "dlist/dlist_fixture.h"

#include "dlist/array_items.h"

#include <cstring>

namespace listtest {
namespace {

using statetest::f;

// Draws from client arrays of known values, compiles the same draws into list 1, and checks the
// list either word by word or by the packets its replay sends. SetUp fills eight vertices,
// positionsOn and colorsOn point the GL state at them, and compiled returns the list's words,
// which descriptor and data take apart. An array item is a header word, a length word, an 18-word
// descriptor, the vertex data and, for several primitives, a tail. Tests that compare packets
// first draw once and discard what was sent, because that draw also carries pending state.
class ArrayItemTest : public ListTest {
public:
    void SetUp() override
    {
        ListTest::SetUp();
        _glInitVertexArrayState(gc);
        // The items as compiled: no EndList pass merges them.
        gc->list.listOptions.optMask = 0;
        // Vertex i gets position (i, i/2, -i), colour (i/8, 0.25, 1, 0.5), bytes (10i, i, 255-i)
        // and texture coordinate (i, 1-i). Element 2 is thus (2, 1, -2) with bytes 20, 2, 253, so
        // a wrong element or component shows as a wrong number. Draws must stay within elements
        // 0..7.
        for (int i = 0; i < 8; ++i) {
            const float v = float(i);
            const float position[3] = {v, v * 0.5f, -v}, color[4] = {0.125f * v, 0.25f, 1.0f, 0.5f};
            const uint8_t byteColor[3] = {uint8_t(10 * i), uint8_t(i), uint8_t(255 - i)};
            std::copy_n(position, 3, positions + 3 * i);
            std::copy_n(color, 4, colors + 4 * i);
            std::copy_n(byteColor, 3, bytes + 3 * i);
            texCoords[2 * i] = v;
            texCoords[2 * i + 1] = 1 - v;
        }
    }

    // With size 2 and stride 0 the same floats are read as packed pairs: vertex 1 becomes
    // positions[2] and positions[3], which are -0 and 1, not the x and y that SetUp gave vertex 1.
    void positionsOn(int size = 3)
    {
        procs()->VertexPointer(gc, size, GL_FLOAT, 0, positions);
        procs()->EnableClientState(gc, GL_VERTEX_ARRAY);
    }
    // GL keeps the pointer and not a copy, so data must stay alive until the last draw that reads
    // it, whether that draw is sent at once or compiled.
    void colorsOn(GLint size, GLenum type, const void* data)
    {
        procs()->ColorPointer(gc, size, type, 0, data);
        procs()->EnableClientState(gc, GL_COLOR_ARRAY);
    }

    // Public because the replay cases are free lambdas that reach these arrays through an
    // ArrayItemTest pointer.
    float positions[24]{};
    float colors[32]{};
    uint8_t bytes[24]{};
    float texCoords[16]{};

protected:
    // The words of list 1's items after compiling the commands.
    std::vector<uint32_t> compiled(const std::function<void(ProcTable*)>& commands, GLenum mode = GL_COMPILE)
    {
        // List 1 is defined anew by each call. The words are returned by value, so a test can
        // compile again and still hold the earlier result.
        out_NewList(gc, 1, mode);
        // procs() is called after out_NewList, so the commands go through whatever table is
        // current while the list is open.
        commands(procs());
        out_EndList(gc);
        std::vector<uint32_t> words;
        // A missing list or one without blocks gives an empty vector, which is how a test sees
        // that nothing was recorded. Several blocks are joined without a gap, so offsets count
        // from the first item.
        const DisplayList* list = kxFindList(names(), 1);
        for (const ListBlock* b = list ? list->firstBlock : nullptr; b; b = b->next)
            for (uint32_t i = 0; i < b->used; i += 4)
                words.push_back(loadWord(b->items() + i));
        return words;
    }

    // The descriptor of the item whose words start at `words`.
    static DrawArraysDescriptor descriptor(const std::vector<uint32_t>& words)
    {
        // Zeroed so that a list too short for a descriptor fails the expectation and yields zeros,
        // instead of copying past the end of the vector. The copy starts at word 2, behind the
        // header and length words.
        DrawArraysDescriptor d{};
        EXPECT_GE(words.size(), 2 + sizeof d / 4);
        if (words.size() >= 2 + sizeof d / 4)
            std::memcpy(&d, words.data() + 2, sizeof d);
        return d;
    }
    // Word i of the data after the descriptor.
    static uint32_t data(const std::vector<uint32_t>& words, size_t i) { return words.at(2 + 18 + i); }
};

// ---------------------------------------------------------------------
// Replay: the adapter receives what the same draw sends at once.

struct ReplayCase {
    const char* name;
    std::function<void(GLContext*, ProcTable*, ArrayItemTest*)> arrays;
    // Run three times per case: twice at once and once into the list. It must therefore send the
    // same thing on each run and leave no state behind that the next run would see.
    std::function<void(GLContext*, ProcTable*)> draw;
};

class ArrayReplayTest : public ArrayItemTest, public ::testing::WithParamInterface<ReplayCase> {};

const ReplayCase kReplayCases[] = {
    {"TrianglesOfPositions", [](GLContext*, ProcTable*, ArrayItemTest* t) { t->positionsOn(3); },
     [](GLContext* gc, ProcTable* t) { t->DrawArrays(gc, GL_TRIANGLES, 1, 6); }},
    {"StripWithFloatColorsAndTexCoords",
     [](GLContext* gc, ProcTable* p, ArrayItemTest* t) {
         t->positionsOn(3);
         t->colorsOn(4, GL_FLOAT, t->colors);
         p->TexCoordPointer(gc, 2, GL_FLOAT, 0, t->texCoords);
         p->EnableClientState(gc, GL_TEXTURE_COORD_ARRAY);
     },
     [](GLContext* gc, ProcTable* t) { t->DrawArrays(gc, GL_TRIANGLE_STRIP, 0, 5); }},
    {"FanWithByteColors",
     [](GLContext*, ProcTable*, ArrayItemTest* t) {
         t->positionsOn(3);
         t->colorsOn(3, GL_UNSIGNED_BYTE, t->bytes);
     },
     [](GLContext* gc, ProcTable* t) { t->DrawArrays(gc, GL_TRIANGLE_FAN, 2, 4); }},
    {"TwoDimensionalPositionsTakeTheGeneralWalker", [](GLContext*, ProcTable*, ArrayItemTest* t) { t->positionsOn(2); },
     [](GLContext* gc, ProcTable* t) { t->DrawArrays(gc, GL_LINE_LOOP, 0, 5); }},
    {"MultiDrawSkipsEmptyPrimitives",
     [](GLContext*, ProcTable*, ArrayItemTest* t) {
         t->positionsOn(3);
         t->colorsOn(4, GL_FLOAT, t->colors);
     },
     [](GLContext* gc, ProcTable* t) {
         // The counts 0 and -2 drop their primitives, which leaves the strips of vertices 1..3 and
         // 4..7. The replay must skip the same two as the immediate draw.
         const GLint firsts[4] = {0, 1, 0, 4};
         const GLsizei counts[4] = {0, 3, -2, 4};
         t->MultiDrawArraysEXT(gc, GL_TRIANGLE_STRIP, firsts, counts, 4);
     }},
    {"MultiModeDraw", [](GLContext*, ProcTable*, ArrayItemTest* t) { t->positionsOn(3); },
     [](GLContext* gc, ProcTable* t) {
         const GLenum modes[3] = {GL_POINTS, GL_LINES, GL_TRIANGLES};
         const GLint firsts[3] = {0, 1, 2};
         const GLsizei counts[3] = {2, 2, 3};
         t->MultiModeDrawArraysIBM(gc, modes, firsts, counts, 3, sizeof(GLenum));
     }},
};

// The list and the immediate call run the same lambda from the same arrays, so a difference in
// packets can come from the recording or the replay.
TEST_P(ArrayReplayTest, SendsWhatTheImmediateDrawSends)
{
    const ReplayCase& c = GetParam();
    c.arrays(gc, procs(), this);
    c.draw(gc, procs());
    // Discards the first draw's packets, which include state that later draws need not send again.
    // Without this the replay, coming first, would carry that state and the immediate draw would
    // not.
    sentWords();
    compiled([&](ProcTable* t) { c.draw(gc, t); });
    EXPECT_TRUE(sentWords().empty()) << "GL_COMPILE draws nothing";
    procs()->CallList(gc, 1);
    auto replayed = sent();
    c.draw(gc, procs());
    auto immediate = sent();
    // Two empty streams would compare equal, so the immediate draw has to have sent something for
    // the next check to mean anything.
    EXPECT_FALSE(immediate.empty());
    EXPECT_EQ(replayed, immediate);
    EXPECT_EQ(takeError(), GL_NO_ERROR);
}

INSTANTIATE_TEST_SUITE_P(Draws, ArrayReplayTest, ::testing::ValuesIn(kReplayCases), ByName());

// The data are captured when the draw is compiled.
TEST_F(ArrayItemTest, ArraysChangedAfterEndListDoNotChangeTheReplay)
{
    positionsOn();
    colorsOn(4, GL_FLOAT, colors);
    auto draw = [&](ProcTable* t) { t->DrawArrays(gc, GL_TRIANGLES, 0, 6); };
    draw(procs());
    sentWords();  // the first draw brings the matrices along
    // The second draw is the reference: it sends the draw alone, as the replay is expected to.
    draw(procs());
    const auto before = sent();
    compiled(draw);
    std::fill(std::begin(positions), std::end(positions), 9.0f);
    std::fill(std::begin(colors), std::end(colors), 0.0f);
    // Changes the array's size, type and address too, so a replay that still consulted the client
    // state would go wrong. The 24 bytes hold six vertices of two shorts, enough for elements
    // 0..5.
    procs()->VertexPointer(gc, 2, GL_SHORT, 0, bytes);
    sentWords();
    procs()->CallList(gc, 1);
    EXPECT_EQ(sent(), before);
}

// Runs the items one by one instead of through CallList: GL holds an error until it is read, so
// two refusals in one replay could not be told from one.
TEST_F(ArrayItemTest, ListInsideBeginEndRefusesEachArrayItem)
{
    positionsOn();
    compiled([&](ProcTable* t) {
        t->DrawArrays(gc, GL_POINTS, 0, 2);
        t->DrawArrays(gc, GL_POINTS, 2, 2);
    });
    int errors = 0;
    // Set by hand to put the executor inside a Begin without sending one; -1 below is the value
    // for outside.
    gc->beginEnd.beginMode = GL_POINTS;
    // Count the refusals: each one records GL_INVALID_OPERATION afresh.
    const DisplayList* list = kxFindList(names(), 1);
    // Walks the first block alone, which these two small items are expected to fit into; itemBytes
    // gives the step from one item to the next.
    for (const uint8_t* p = list->firstBlock->items(); p < list->firstBlock->items() + list->firstBlock->used;
         p += itemBytes(p)) {
        // The executor takes the address of the descriptor, 8 bytes behind the item's header and
        // length words.
        _glle_DrawArrays(gc, p + 8);
        errors += takeError() == GL_INVALID_OPERATION;
    }
    gc->beginEnd.beginMode = -1;
    // Two refusals also show that the two adjoining point draws stayed separate items, as optMask
    // 0 asks.
    EXPECT_EQ(errors, 2);
    EXPECT_TRUE(sentWords().empty());
}

// ---------------------------------------------------------------------
// Item contents.

// A draw of nothing is recorded all the same, as an item without vertices
// or without arrays: called between Begin and End the list must refuse
// it, and outside it draws nothing.
TEST_F(ArrayItemTest, EmptyAndNegativeCounts)
{
    positionsOn();
    const std::vector<uint32_t> none = compiled([&](ProcTable* t) { t->DrawArrays(gc, GL_POINTS, 0, 0); });
    ASSERT_FALSE(none.empty());
    EXPECT_EQ(none[0], kLongItem | kOpDrawArrays);
    EXPECT_EQ(descriptor(none).vertexCount, 0u);
    // Unlike a zero count, a negative one is recorded as an error item: a single header word with
    // the payload's byte count, 4, in the upper half, then the error code.
    EXPECT_EQ(compiled([&](ProcTable* t) { t->DrawArrays(gc, GL_POINTS, 0, -1); }),
              (std::vector<uint32_t>{4u << 16 | kOpError, GL_INVALID_VALUE}));
    // 10 is one past GL_POLYGON, which is 9.
    EXPECT_EQ(compiled([&](ProcTable* t) { t->DrawArrays(gc, 10, 0, 3); }),
              (std::vector<uint32_t>{4u << 16 | kOpError, GL_INVALID_ENUM}));
    // With the position array off no array is enabled, and both kinds of draw must still leave an
    // item behind.
    procs()->DisableClientState(gc, GL_VERTEX_ARRAY);
    // The two lambdas have different types, so each is wrapped in std::function to share one
    // initializer list.
    for (auto draw : {std::function<void(ProcTable*)>([&](ProcTable* t) { t->DrawArrays(gc, GL_POINTS, 0, 3); }),
                      std::function<void(ProcTable*)>([&](ProcTable* t) {
                          const GLubyte indices[2] = {0, 1};
                          t->DrawElements(gc, GL_POINTS, 2, GL_UNSIGNED_BYTE, indices);
                      })}) {
        const std::vector<uint32_t> words = compiled(draw);
        ASSERT_FALSE(words.empty()) << "no array enabled";
        EXPECT_EQ(descriptor(words).arrayEnables, 0u);
        procs()->CallList(gc, 1);
        EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
        // The same list is replayed a second time with only the Begin state changed, so the error
        // below comes from that state.
        gc->beginEnd.beginMode = GL_POINTS;
        procs()->CallList(gc, 1);
        gc->beginEnd.beginMode = -1;
        EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION)) << "refused inside Begin/End";
    }
}

TEST_F(ArrayItemTest, ThreeByteColorsGetAnOpaqueFourthByte)
{
    positionsOn();
    colorsOn(3, GL_UNSIGNED_BYTE, bytes);
    // Starts at element 1, so data taken from element 0 by mistake would not match.
    auto words = compiled([&](ProcTable* t) { t->DrawArrays(gc, GL_LINES, 1, 2); });
    ASSERT_EQ(words[0], kLongItem | kOpDrawArrays);
    // The length word leaves out the header and itself: 72 bytes of descriptor, 2 colours of 4
    // bytes and 2 positions of 12 make 104.
    EXPECT_EQ(words[1], 72u + 8 + 24);
    const DrawArraysDescriptor d = descriptor(words);
    EXPECT_EQ(d.mode, GLenum(GL_LINES));
    EXPECT_EQ(d.vertexCount, 2u);
    EXPECT_EQ(d.arrayEnables, 0x9u);
    EXPECT_EQ(d.typeBits, 0x2u);
    EXPECT_EQ(d.streamCodes, 0x500u | 8);
    // Four components although the array has three: the item describes the data as stored, with
    // the added byte.
    EXPECT_EQ(d.colorComponents, 4);
    EXPECT_EQ(d.colorStride, 4);
    EXPECT_EQ(d.vertexStride, 12);
    EXPECT_EQ(d.colorBytes, 8u);
    EXPECT_EQ(d.vertexBytes, 24u);
    EXPECT_EQ(d.primitiveCount, 1u);
    // Colour region first (elements 1 and 2), then the positions.
    EXPECT_EQ(data(words, 0), 0xFFFE010Au);
    // Element 2 has the bytes 20, 2, 253, or 0x14, 0x02, 0xFD. The first component lies in the
    // lowest byte and the added 0xFF in the highest.
    EXPECT_EQ(data(words, 1), 0xFFFD0214u);
    EXPECT_EQ(data(words, 2), f(1.0f));
    // Two colour words and the three words of element 1's position come first, so word 5 is the x
    // of element 2.
    EXPECT_EQ(data(words, 5), f(2.0f));
}

struct CompressCase {
    const char* name;
    float bad;          // written into one component; within [0, 1] keeps the compression
    bool compressed;
};

// 1.0 itself still counts as fitting; one value past either end is enough to keep the whole region
// as floats.
const CompressCase kCompressCases[] = {
    {"AllWithinZeroAndOneAreBytes", 1.0f, true},
    {"OneComponentAboveOneKeepsFloats", 1.5f, false},
    {"OneNegativeComponentKeepsFloats", -0.25f, false},
};

class ColorCompressTest : public ArrayItemTest, public ::testing::WithParamInterface<CompressCase> {};

TEST_P(ColorCompressTest, StoresBytesOnlyWhenEveryComponentFits)
{
    gc->list.listOptions.colorCompress = 1;
    // Index 9 is the second component of vertex 2, the last vertex drawn, so the decision has to
    // look at all three vertices.
    colors[4 * 2 + 1] = GetParam().bad;
    positionsOn();
    colorsOn(4, GL_FLOAT, colors);
    auto words = compiled([&](ProcTable* t) { t->DrawArrays(gc, GL_TRIANGLES, 0, 3); });
    const DrawArraysDescriptor d = descriptor(words);
    if (GetParam().compressed) {
        EXPECT_EQ(d.typeBits, 0x2u);
        // Three vertices of 4 bytes; kept as floats they take 48.
        EXPECT_EQ(d.colorBytes, 12u);
        // Vertex 1: 0.125, 0.25, 1, 0.5 as bytes rounded to nearest.
        EXPECT_EQ(data(words, 1), 0x80FF4020u);
    } else {
        EXPECT_EQ(d.typeBits, 0x6u);
        EXPECT_EQ(d.colorBytes, 48u);
        EXPECT_EQ(data(words, 4 * 2 + 1), f(GetParam().bad)) << "floats copied as they are";
    }
}

INSTANTIATE_TEST_SUITE_P(Colors, ColorCompressTest, ::testing::ValuesIn(kCompressCases), ByName());

// Colours of the integer types: floats by the normalised rule, the
// 32-bit types with the divisor 4294965000.
TEST_F(ArrayItemTest, IntegerColorsAreNormalised)
{
    positionsOn();
    // The rule is (2c + 1) / 65535: 32767 gives exactly 1, -32768 exactly -1, and 0 gives 1 /
    // 65535 and not zero.
    const GLshort shorts[4] = {32767, -32768, 0, -1};
    colorsOn(4, GL_SHORT, shorts);
    auto words = compiled([&](ProcTable* t) { t->DrawArrays(gc, GL_POINTS, 0, 1); });
    EXPECT_EQ(data(words, 0), f(1.0f));
    EXPECT_EQ(data(words, 1), f(-1.0f));
    EXPECT_EQ(data(words, 2), 0x37800080u) << "1 / 65535";
    // With (2c + 1) over 4294965000 the largest value comes to about 1.0000005, four float steps
    // above 1, and the smallest to its negative. The smallest is written as a difference because
    // 2147483648 does not fit an int.
    const GLint ints[4] = {2147483647, 0, -2147483647 - 1, 1};
    procs()->ColorPointer(gc, 4, GL_INT, 0, ints);
    words = compiled([&](ProcTable* t) { t->DrawArrays(gc, GL_POINTS, 0, 1); });
    EXPECT_EQ(data(words, 0), 0x3F800004u);
    EXPECT_EQ(data(words, 1), 0x2F800004u);
    EXPECT_EQ(data(words, 2), 0xBF800004u);
}

TEST_F(ArrayItemTest, MultiDrawRecordsOnlyNonEmptyPrimitives)
{
    positionsOn();
    // Leaves vertices 1..5 and 5..7. Vertex 5 belongs to both strips and is stored twice, so the
    // item holds 8 vertices.
    const GLint firsts[4] = {0, 1, 0, 5};
    const GLsizei counts[4] = {0, 5, -2, 3};
    auto words = compiled([&](ProcTable* t) { t->MultiDrawArraysEXT(gc, GL_LINE_STRIP, firsts, counts, 4); });
    ASSERT_EQ(words[0], kLongItem | kOpMultiDrawArraysEXT);
    const DrawArraysDescriptor d = descriptor(words);
    EXPECT_EQ(d.primitiveCount, 2u);
    EXPECT_EQ(d.vertexCount, 8u);
    EXPECT_EQ(d.mode, GLenum(GL_LINE_STRIP));
    EXPECT_EQ(d.modeStride, 0u);
    // Descriptor 72, positions 96, and a tail of two firsts and two counts, 16 bytes: 184 in all.
    EXPECT_EQ(words[1], 72u + 8 * 12 + 16);
    // Positions of vertices 1..5 then 5..7; the tail: firsts, counts.
    EXPECT_EQ(data(words, 0), f(1.0f));
    EXPECT_EQ(data(words, 15), f(5.0f));
    // The recorded firsts index the item's own data: source vertex 1 becomes 0, and the second
    // strip starts at 5 because the first has five vertices, not because its source first was 5.
    EXPECT_EQ(std::vector<uint32_t>(words.end() - 4, words.end()), (std::vector<uint32_t>{0, 5, 5, 3}));
}

TEST_F(ArrayItemTest, MultiModeDrawOfOnePrimitiveKeepsItsModeAndNoTail)
{
    positionsOn();
    // The points have count 0 and drop out, so the mode to keep is the second one, not the first
    // in the array.
    const GLenum modes[2] = {GL_POINTS, GL_TRIANGLE_STRIP};
    const GLint firsts[2] = {0, 2};
    const GLsizei counts[2] = {0, 4};
    auto words = compiled([&](ProcTable* t) { t->MultiModeDrawArraysIBM(gc, modes, firsts, counts, 2, 4); });
    const DrawArraysDescriptor d = descriptor(words);
    EXPECT_EQ(d.primitiveCount, 1u);
    EXPECT_EQ(d.mode, GLenum(GL_TRIANGLE_STRIP));
    EXPECT_EQ(d.modeStride, 0u);
    EXPECT_EQ(words[1], 72u + 4 * 12) << "no tail";
}

TEST_F(ArrayItemTest, MultiModeDrawRecordsItsModes)
{
    positionsOn();
    const GLenum modes[3] = {GL_POINTS, GL_LINES, GL_TRIANGLES};
    const GLint firsts[3] = {0, 1, 2};
    const GLsizei counts[3] = {1, 2, 3};
    auto words = compiled([&](ProcTable* t) { t->MultiModeDrawArraysIBM(gc, modes, firsts, counts, 3, 4); });
    const DrawArraysDescriptor d = descriptor(words);
    // GL_POINTS is also 0, so the mode alone tells nothing here; the nonzero modeStride shows that
    // the modes are in the tail.
    EXPECT_EQ(d.mode, 0u);
    EXPECT_EQ(d.modeStride, 4u);
    // Nine tail words: firsts, counts, modes. Counts 1, 2, 3 put the primitives at 0, 1 and 3,
    // although the source ranges overlap.
    EXPECT_EQ(std::vector<uint32_t>(words.end() - 9, words.end()),
              (std::vector<uint32_t>{0, 1, 3, 1, 2, 3, GL_POINTS, GL_LINES, GL_TRIANGLES}));
}

TEST_F(ArrayItemTest, ElementDrawsBecomeArrayItems)
{
    positionsOn();
    const GLubyte indices[4] = {2, 0, 2, 7};  // the fourth byte is not read
    auto words = compiled([&](ProcTable* t) { t->DrawElements(gc, GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, indices); });
    ASSERT_EQ(words[0], kLongItem | kOpDrawArrays);
    EXPECT_EQ(descriptor(words).vertexCount, 3u);
    // Index 2 is used twice and its position is stored twice; the indices are not kept. The words
    // are compared as bits, so vertex 0's z has to be -0.0, as SetUp's negation made it.
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + 20, words.end()),
              (std::vector<uint32_t>{f(2), f(1), f(-2), f(0), f(0), f(-0.0f), f(2), f(1), f(-2)}));
    const GLuint wide[2] = {7, 1};
    auto multi = compiled([&](ProcTable* t) {
        const GLsizei counts[3] = {1, 0, 1};
        // The null list goes with count 0 and so has nothing to be read from it.
        const void* lists[3] = {wide, nullptr, wide + 1};
        t->MultiDrawElementsEXT(gc, GL_POINTS, counts, GL_UNSIGNED_INT, lists, 3);
    });
    EXPECT_EQ(multi.size(), 2u * (2 + 18 + 3)) << "one item per non-empty primitive";
}

TEST_F(ArrayItemTest, ElementDrawErrors)
{
    positionsOn();
    const GLushort indices[2] = {0, 1};
    // Element indices must be of an unsigned type, so GL_SHORT is refused.
    EXPECT_EQ(compiled([&](ProcTable* t) { t->DrawElements(gc, GL_POINTS, 2, GL_SHORT, indices); }),
              (std::vector<uint32_t>{4u << 16 | kOpError, GL_INVALID_ENUM}));
    EXPECT_EQ(compiled([&](ProcTable* t) { t->DrawElements(gc, GL_POINTS, -2, GL_SHORT, indices); }),
              (std::vector<uint32_t>{4u << 16 | kOpError, GL_INVALID_VALUE}))
        << "the count is tested before the type";
    // A range with start above end is refused at once, and nothing is
    // recorded or drawn.
    auto words = compiled([&](ProcTable* t) {
        t->DrawRangeElements(gc, GL_POINTS, 5, 4, 2, GL_UNSIGNED_SHORT, indices);
    });
    EXPECT_TRUE(words.empty());
    // The error is pending right after compiling, unlike the two cases above, which leave it in
    // the list as an item.
    EXPECT_EQ(takeError(), GL_INVALID_VALUE);
}

// ArrayElement is the per-vertex calls of the selected arrays.
TEST_F(ArrayItemTest, ArrayElementRecordsThePerVertexCalls)
{
    positionsOn();
    colorsOn(3, GL_UNSIGNED_BYTE, bytes);
    procs()->TexCoordPointer(gc, 2, GL_FLOAT, 0, texCoords);
    procs()->EnableClientState(gc, GL_TEXTURE_COORD_ARRAY);
    auto viaArrays = compiled([&](ProcTable* t) {
        t->Begin(GL_POINTS);
        t->ArrayElement(gc, 3);
        t->End();
    });
    // Element 3 starts at 3 * 2 = 6 in the texture coordinates and 3 * 3 = 9 in the bytes and
    // positions. The position comes last because it is the call that emits the vertex.
    auto viaCalls = compiled([&](ProcTable* t) {
        t->Begin(GL_POINTS);
        t->TexCoord2fv(texCoords + 6);
        t->Color3ubv(bytes + 9);
        t->Vertex3fv(positions + 9);
        t->End();
    });
    EXPECT_EQ(viaArrays, viaCalls);
    // In words: Begin 2, texture coordinate 3, colour 2 (its bytes share one word), position 4,
    // End 1.
    EXPECT_EQ(viaArrays.size(), 2u + 3 + 2 + 4 + 1);
}

}  // namespace
}  // namespace listtest
