// Colour arrays in a colour-index visual: the colour array is ignored and
// the index array gives the colours, whether the arrays are drawn at once
// or from a list, and whatever other arrays come along.
#include <gtest/gtest.h>

#include "dlist/dlist_fixture.h"

#include "arrays/arrays.h"
#include "arrays/vertex_log.h"
#include "control/sim_control.h"
#include "dlist/compile.h"

#include <functional>

namespace listtest {
namespace {

constexpr int kVertices = 8;

class ColorIndexTest : public ListTest {
protected:
    void SetUp() override
    {
        visualSetup.rgba = false;
        ListTest::SetUp();
        _glInitVertexArrayState(gc);
        for (int i = 0; i < kVertices; ++i) {
            positions[3 * i] = float(i);
            positions[3 * i + 1] = float(i % 3);
            positions[3 * i + 2] = 0.25f;
            for (int c = 0; c < 4; ++c)
                colors[4 * i + c] = 0.125f * float(c + i % 4);
            indices[i] = float(3 + 5 * i);
            normals[3 * i + 2] = 1.0f;
            texCoords[2 * i] = float(i);
            texCoords[2 * i + 1] = 0.5f;
        }
        gc->current.index = 0;
    }

    void setVisual(bool rgba)
    {
        gc->visual.rgbaMode = rgba;
        gc->visual.colorIndexMode = !rgba;
    }

    // The arrays of a case; colours, indices, normals and texture
    // coordinates as the flags ask.
    void arraysOn(bool color, bool index, bool normal, bool tex)
    {
        ProcTable* t = procs();
        t->VertexPointer(gc, 3, GL_FLOAT, 0, positions);
        t->EnableClientState(gc, GL_VERTEX_ARRAY);
        auto set = [&](bool on, GLenum array, const std::function<void()>& pointer) {
            pointer();
            if (on)
                t->EnableClientState(gc, array);
            else
                t->DisableClientState(gc, array);
        };
        set(color, GL_COLOR_ARRAY, [&] { t->ColorPointer(gc, 4, GL_FLOAT, 0, colors); });
        set(index, GL_INDEX_ARRAY, [&] { t->IndexPointer(gc, GL_FLOAT, 0, indices); });
        set(normal, GL_NORMAL_ARRAY, [&] { t->NormalPointer(gc, GL_FLOAT, 0, normals); });
        set(tex, GL_TEXTURE_COORD_ARRAY, [&] { t->TexCoordPointer(gc, 2, GL_FLOAT, 0, texCoords); });
    }

    std::vector<std::string> drawn(const std::function<void()>& draw)
    {
        log.start();
        draw();
        sentWords();
        return log.take(false);
    }

    float positions[3 * kVertices]{};
    float colors[4 * kVertices]{};
    float indices[kVertices]{};
    float normals[3 * kVertices]{};
    float texCoords[2 * kVertices]{};
    arraytest::VertexLogFile log;
    static constexpr uint32_t passes = PASS_BEGIN_END_TO_ARRAYS | PASS_MERGE_ARRAYS;
};

const GLuint kElements[6] = {0, 1, 2, 2, 1, 3};

// One way of drawing vertices 0..5 as two triangles: at once (the entries
// of a colour-index visual) or as the commands a list compiles.
struct DrawCase {
    const char* name;
    void (*now)(GLContext*);
    void (*listed)(GLContext*, ProcTable*);
};

const DrawCase kDraws[] = {
    {"DrawArrays", [](GLContext* gc) { rout_DrawArrays_CI(gc, GL_TRIANGLES, 0, 6); },
     [](GLContext* gc, ProcTable* t) { t->DrawArrays(gc, GL_TRIANGLES, 0, 6); }},
    {"DrawElements", [](GLContext* gc) { rout_DrawElements_CI(gc, GL_TRIANGLES, 6, GL_UNSIGNED_INT, kElements); },
     [](GLContext* gc, ProcTable* t) { t->DrawElements(gc, GL_TRIANGLES, 6, GL_UNSIGNED_INT, kElements); }},
    {"MultiDrawArrays",
     [](GLContext* gc) {
         const GLint firsts[2] = {0, 3};
         const GLsizei counts[2] = {3, 3};
         rout_MultiDrawArraysEXT_CI(gc, GL_TRIANGLES, firsts, counts, 2);
     },
     [](GLContext* gc, ProcTable* t) {
         const GLint firsts[2] = {0, 3};
         const GLsizei counts[2] = {3, 3};
         t->MultiDrawArraysEXT(gc, GL_TRIANGLES, firsts, counts, 2);
     }},
    {"MultiDrawElements",
     [](GLContext* gc) {
         const GLsizei counts[2] = {3, 3};
         const GLvoid* lists[2] = {kElements, kElements + 3};
         rout_MultiDrawElementsEXT_CI(gc, GL_TRIANGLES, counts, GL_UNSIGNED_INT, lists, 2);
     },
     [](GLContext* gc, ProcTable* t) {
         const GLsizei counts[2] = {3, 3};
         const GLvoid* lists[2] = {kElements, kElements + 3};
         t->MultiDrawElementsEXT(gc, GL_TRIANGLES, counts, GL_UNSIGNED_INT, lists, 2);
     }},
    {"MultiModeDrawArrays",
     [](GLContext* gc) {
         const GLenum modes[2] = {GL_TRIANGLES, GL_TRIANGLES};
         const GLint firsts[2] = {0, 3};
         const GLsizei counts[2] = {3, 3};
         rout_MultiModeDrawArraysIBM_CI(gc, modes, firsts, counts, 2, sizeof(GLenum));
     },
     [](GLContext* gc, ProcTable* t) {
         const GLenum modes[2] = {GL_TRIANGLES, GL_TRIANGLES};
         const GLint firsts[2] = {0, 3};
         const GLsizei counts[2] = {3, 3};
         t->MultiModeDrawArraysIBM(gc, modes, firsts, counts, 2, sizeof(GLenum));
     }},
    {"ArrayElement",
     [](GLContext* gc) {
         gc->header.procs->Begin(GL_TRIANGLES);
         for (GLint i = 0; i < 6; ++i)
             rinv_ArrayElement(gc, i);
         gc->header.procs->End();
     },
     [](GLContext* gc, ProcTable* t) {
         t->Begin(GL_TRIANGLES);
         for (GLint i = 0; i < 6; ++i)
             t->ArrayElement(gc, i);
         t->End();
     }},
};

struct ArraysCase {
    const char* name;
    bool color, index, normal, tex, lit = false;
};

const ArraysCase kArrays[] = {
    {"Colors", true, false, false, false},
    {"ColorsAndIndices", true, true, false, false},
    {"ColorsIndicesNormals", true, true, true, false},
    {"ColorsIndicesTexCoords", true, true, false, true},
    {"ColorsNormalsTexCoords", true, false, true, true},
    // Lit vertices take their indices from lighting, not from either array:
    // no path sends the array's index word, and a list item without normals
    // lights with the current normal.
    {"LitColorsIndicesNormals", true, true, true, false, true},
    {"LitColors", true, false, false, false, true},
};

class ColorIndexDraw : public ColorIndexTest,
                       public ::testing::WithParamInterface<std::tuple<DrawCase, ArraysCase>> {};

TEST_P(ColorIndexDraw, IgnoresTheColorArray)
{
    const auto& [draw, arrays] = GetParam();
    if (arrays.lit)
        procs()->Enable(gc, GL_LIGHTING);
    arraysOn(false, arrays.index, arrays.normal, arrays.tex);
    const auto expected = drawn([&] { draw.now(gc); });
    ASSERT_EQ(expected.size(), 6u);
    arraysOn(arrays.color, arrays.index, arrays.normal, arrays.tex);
    EXPECT_EQ(drawn([&] { draw.now(gc); }), expected) << "at once";
    // As compiled, and after the EndList passes (which turn Begin/End
    // groups into array items).
    for (const uint32_t optMask : {0u, passes}) {
        gc->list.listOptions.optMask = optMask;
        out_NewList(gc, 1, GL_COMPILE);
        draw.listed(gc, procs());
        out_EndList(gc);
        EXPECT_EQ(drawn([&] { procs()->CallList(gc, 1); }), expected) << "from a list, passes " << optMask;
    }
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(kxsim::simErrors().empty()) << kxsim::simErrorText();
}

INSTANTIATE_TEST_SUITE_P(Arrays, ColorIndexDraw, ::testing::Combine(::testing::ValuesIn(kDraws), ::testing::ValuesIn(kArrays)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Lists are shared between contexts of either visual: an item compiled
// where colours stream is replayed where indices do, and the other way
// round.  The replay draws what the replaying context draws from the same
// arrays or calls at once: the stream of its own visual when the item
// holds that data, its current colour or index otherwise.
struct SharedCase {
    const char* name;
    bool compiledRgba;
    bool color, index;
    void (*commands)(GLContext*, ProcTable*);
};

const SharedCase kShared[] = {
    {"ColorArrayIntoIndexVisual", true, true, false,
     [](GLContext* gc, ProcTable* t) { t->DrawArrays(gc, GL_TRIANGLES, 0, 6); }},
    {"ColorAndIndexArraysIntoIndexVisual", true, true, true,
     [](GLContext* gc, ProcTable* t) { t->DrawElements(gc, GL_TRIANGLES, 6, GL_UNSIGNED_INT, kElements); }},
    {"ColorCallsIntoIndexVisual", true, false, false,
     [](GLContext*, ProcTable* t) {
         t->Begin(GL_TRIANGLES);
         for (int i = 0; i < 6; ++i) {
             t->Color3f(0.25f * float(i % 4), 0.5f, 1.0f);
             t->Vertex3f(float(i), float(i % 3), 0.25f);
         }
         t->End();
     }},
    {"IndexArrayIntoColorVisual", false, false, true,
     [](GLContext* gc, ProcTable* t) { t->DrawArrays(gc, GL_TRIANGLES, 0, 6); }},
};

class SharedList : public ColorIndexTest, public ::testing::WithParamInterface<SharedCase> {};

TEST_P(SharedList, ReplaysInTheOtherVisual)
{
    const SharedCase& c = GetParam();
    setVisual(!c.compiledRgba);
    arraysOn(c.color, c.index, false, false);
    const auto expected = drawn([&] { c.commands(gc, procs()); });
    ASSERT_EQ(expected.size(), 6u);
    setVisual(c.compiledRgba);
    arraysOn(c.color, c.index, false, false);
    for (const uint32_t optMask : {0u, passes}) {
        gc->list.listOptions.optMask = optMask;
        setVisual(c.compiledRgba);
        out_NewList(gc, 1, GL_COMPILE);
        c.commands(gc, procs());
        out_EndList(gc);
        setVisual(!c.compiledRgba);
        EXPECT_EQ(drawn([&] { procs()->CallList(gc, 1); }), expected) << "passes " << optMask;
    }
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(kxsim::simErrors().empty()) << kxsim::simErrorText();
}

INSTANTIATE_TEST_SUITE_P(Lists, SharedList, ::testing::ValuesIn(kShared), ByName());

}  // namespace
}  // namespace listtest
