// The queries of evaluator maps, client pointers and the texture colour
// table, on a context record holding the state they read.
#include <gtest/gtest.h>

#include "context.h"
#include "proc_functions.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Calls the query functions for evaluator maps, client pointers and the texture colour table
// directly on a hand-filled context record, and checks the answers, the error codes and that a
// refused query writes nothing. Each test builds its own record, places the state that a query
// reads straight into its fields, calls the query and compares the output array. The record comes
// zeroed from calloc and runs no initialisation besides the begin word, so whatever a test leaves
// unset reads as zero or null. Reading the error also clears it, so a check covers the calls made
// since the previous one.
struct Context {
    std::unique_ptr<GLContext, decltype(&std::free)> record{
        static_cast<GLContext*>(std::calloc(1, sizeof(GLContext))), &std::free};
    // Initialised from the owner above, so the two members must stay in this order.
    GLContext* gc = record.get();
    // GL_POINTS is 0, so a zeroed begin mode would look like an open glBegin; -1 is the value for
    // being outside one.
    Context() { gc->beginEnd.beginEndWord = -1; }
    GLenum error()
    {
        GLenum e = gc->bind.error;
        gc->bind.error = GL_NO_ERROR;
        return e;
    }
};

// ---------------------------------------------------------------------------
// Evaluator maps

TEST(GetMap, AnswersOrderDomainAndControlPointsInEveryForm)
{
    Context c;
    EvaluatorMaps& m = c.gc->evalMaps;
    float points1[6] = {1.5f, -2.5f, 3, 4.75f, 5, 6};
    // Maps are stored by their distance from the first target of their dimension: here 0x0D97 -
    // 0x0D90 = 7.
    const int v3 = GL_MAP1_VERTEX_3 - GL_MAP1_COLOR_4;
    // Three components per point, order 2, domain 0.5 to 2.5. That makes 3 x 2 = 6 control values,
    // the length of points1.
    m.map1[v3] = EvalMap1{3, 2, 0.5f, 2.5f};
    m.map1Points[v3] = points1;
    float points2[2 * 3 * 1] = {1, 2, 3, 4, 5, 6};
    const int index = GL_MAP2_INDEX - GL_MAP2_COLOR_4;
    // One component, u order 2, v order 3, u from 0 to 1 and v from -1 to 0.25, which gives 1 x 2
    // x 3 = 6 values.
    m.map2[index] = EvalMap2{1, 2, 3, 0, 1, -1, 0.25f};
    m.map2Points[index] = points2;

    GLint domain[2] = {};
    out_GetMapiv(c.gc, GL_MAP1_VERTEX_3, GL_DOMAIN, domain);
    EXPECT_EQ(domain[0], 0) << "the integer form truncates";
    EXPECT_EQ(domain[1], 2);
    GLint coeff[6] = {};
    out_GetMapiv(c.gc, GL_MAP1_VERTEX_3, GL_COEFF, coeff);
    // Truncation goes towards zero on both sides: -2.5 answers -2 and 4.75 answers 4.
    EXPECT_EQ(std::vector<GLint>(coeff, coeff + 6), (std::vector<GLint>{1, -2, 3, 4, 5, 6}));
    GLfloat coeffF[6] = {};
    out_GetMapfv(c.gc, GL_MAP1_VERTEX_3, GL_COEFF, coeffF);
    EXPECT_EQ(std::vector<float>(coeffF, coeffF + 6), std::vector<float>(points1, points1 + 6));

    GLdouble order[2] = {};
    out_GetMapdv(c.gc, GL_MAP2_INDEX, GL_ORDER, order);
    EXPECT_EQ(order[0], 2.0);
    EXPECT_EQ(order[1], 3.0);
    GLdouble domain2[4] = {};
    out_GetMapdv(c.gc, GL_MAP2_INDEX, GL_DOMAIN, domain2);
    EXPECT_EQ(std::vector<double>(domain2, domain2 + 4), (std::vector<double>{0, 1, -1, 0.25}));
    // The seventh entry is a marker behind the six values the map holds; it must still be -9 after
    // the query.
    GLfloat coeff2[7] = {0, 0, 0, 0, 0, 0, -9};
    out_GetMapfv(c.gc, GL_MAP2_INDEX, GL_COEFF, coeff2);
    EXPECT_EQ(coeff2[5], 6.0f);
    EXPECT_EQ(coeff2[6], -9.0f) << "uorder x vorder x k values, no more";
    EXPECT_EQ(c.error(), GL_NO_ERROR);
}

// A zeroed map has order 0 and no points, so its coefficient count is zero: the query succeeds and
// leaves the caller's array alone.
TEST(GetMap, EmptyMapWritesNoControlPoints)
{
    Context c;
    GLfloat v[2] = {-7, -7};
    out_GetMapfv(c.gc, GL_MAP1_COLOR_4, GL_COEFF, v);
    EXPECT_EQ(v[0], -7.0f);
    EXPECT_EQ(c.error(), GL_NO_ERROR);
}

struct MapErrorCase {
    const char* name;
    GLenum target;
    GLenum query;
    bool insideBeginEnd;
    GLenum error;
};

class GetMapErrors : public ::testing::TestWithParam<MapErrorCase> {};

TEST_P(GetMapErrors, RecordsAndWritesNothing)
{
    const MapErrorCase& e = GetParam();
    Context c;
    // GL_POINTS as the begin mode stands for an open glBegin, where the query must be refused even
    // though its target and name are valid.
    if (e.insideBeginEnd)
        c.gc->beginEnd.beginMode = GL_POINTS;
    GLint v[4] = {-5, -5, -5, -5};
    out_GetMapiv(c.gc, e.target, e.query, v);
    EXPECT_EQ(c.error(), e.error);
    // The marker survives only if the query returns before writing its first value.
    EXPECT_EQ(v[0], -5);
}

// The target cases probe both ends of the two ranges and the gap between them: 0x0D8F, 0x0D99 and
// 0x0DB9 each lie one step outside. GL_MAP2_GRID_DOMAIN is a real name, but one for glGet, so it
// is refused as a map query.
INSTANTIATE_TEST_SUITE_P(GetMap, GetMapErrors,
                         ::testing::Values(MapErrorCase{"TargetBelowMap1", GL_MAP1_COLOR_4 - 1, GL_ORDER, false,
                                                        GL_INVALID_ENUM},
                                           MapErrorCase{"TargetBetweenMaps", GL_MAP1_VERTEX_4 + 1, GL_ORDER, false,
                                                        GL_INVALID_ENUM},
                                           MapErrorCase{"TargetAboveMap2", GL_MAP2_VERTEX_4 + 1, GL_ORDER, false,
                                                        GL_INVALID_ENUM},
                                           MapErrorCase{"Query", GL_MAP2_VERTEX_3, GL_MAP2_GRID_DOMAIN, false,
                                                        GL_INVALID_ENUM},
                                           MapErrorCase{"InsideBeginEnd", GL_MAP1_VERTEX_3, GL_ORDER, true,
                                                        GL_INVALID_OPERATION}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Pointers

TEST(GetPointerv, ArraysAnswerTheirBasePointerAndListNamesTheAddressItIsReadThrough)
{
    Context c;
    // The arrays' contents don't matter, as the queries hand back addresses.
    static const float data[4] = {};
    static const float texture1[4] = {};
    VertexArrayState& a = c.gc->vertexArray;
    // Each array's list pointer is aimed at its own base pointer, so the list query has an address
    // to answer that differs from the data address.
    for (ClientArray& array : a.clientArrays)
        array.pointerList = &array.pointer;
    a.clientArrays[kVertexArray].pointer = data;
    a.clientArrays[kTexCoordArray1].pointer = texture1;
    // The texture coordinate query has to follow this unit and pick the second texture array
    // instead of the first.
    a.clientActiveTexture = 1;
    GLvoid* p = nullptr;
    rout_GetPointerv(c.gc, GL_VERTEX_ARRAY_POINTER, &p);
    EXPECT_EQ(p, data);
    rout_GetPointerv(c.gc, GL_VERTEX_ARRAY_LIST_IBM, &p);
    EXPECT_EQ(p, &a.clientArrays[kVertexArray].pointer);
    rout_GetPointerv(c.gc, GL_TEXTURE_COORD_ARRAY_POINTER, &p);
    EXPECT_EQ(p, texture1) << "the client's active unit";

    float feedback[4];
    GLuint select[4];
    c.gc->feedback.feedbackBuffer = feedback;
    c.gc->select.selectBuffer = select;
    rout_GetPointerv(c.gc, GL_FEEDBACK_BUFFER_POINTER, &p);
    EXPECT_EQ(p, feedback);
    rout_GetPointerv(c.gc, GL_SELECTION_BUFFER_POINTER, &p);
    EXPECT_EQ(p, select);
    EXPECT_EQ(c.error(), GL_NO_ERROR);

    // Holding its own address gives p a value unlike the answers above, so a write by the refused
    // query would show.
    p = &p;
    rout_GetPointerv(c.gc, GL_VERTEX_ARRAY_SIZE, &p);
    EXPECT_EQ(c.error(), GL_INVALID_ENUM);
    EXPECT_EQ(p, &p);
}

// ---------------------------------------------------------------------------
// Texture colour table

TEST(GetColorTableParameter, AnswersTheActiveUnitsRecord)
{
    Context c;
    c.gc->texture.activeTexture = 1;
    // The real and the proxy record differ in format and width, and both sit at unit 1, so reading
    // the wrong record or unit 0 gives a different answer.
    c.gc->texture.textureColorTables[1] = ColorTableRecord{GL_LUMINANCE_ALPHA, CT_LUMINANCE_ALPHA, 64, nullptr};
    c.gc->texture.proxyTextureColorTables[1] = ColorTableRecord{GL_RGB, CT_RGB, 16, nullptr};
    // The scale is kept with the pixel state and not in the unit's record; index 2 is checked to
    // show that more than the first value is copied.
    c.gc->pixel.colorTableScale[2] = 2.75f;
    GLint v[4] = {};
    rout_GetColorTableParameteriv(c.gc, GL_TEXTURE_COLOR_TABLE_SGI, GL_COLOR_TABLE_WIDTH_SGI, v);
    EXPECT_EQ(v[0], 64);
    rout_GetColorTableParameteriv(c.gc, GL_TEXTURE_COLOR_TABLE_SGI, GL_COLOR_TABLE_ALPHA_SIZE_SGI, v);
    EXPECT_EQ(v[0], 8);
    rout_GetColorTableParameteriv(c.gc, GL_TEXTURE_COLOR_TABLE_SGI, GL_COLOR_TABLE_RED_SIZE_SGI, v);
    // A luminance-alpha table has 8 bits of alpha but no red component, so the red size is 0.
    EXPECT_EQ(v[0], 0);
    rout_GetColorTableParameteriv(c.gc, GL_PROXY_TEXTURE_COLOR_TABLE_SGI, GL_COLOR_TABLE_FORMAT_SGI, v);
    EXPECT_EQ(v[0], GL_RGB);
    rout_GetColorTableParameteriv(c.gc, GL_PROXY_TEXTURE_COLOR_TABLE_SGI, GL_COLOR_TABLE_BLUE_SIZE_SGI, v);
    EXPECT_EQ(v[0], 8);
    GLfloat scale[4] = {};
    rout_GetColorTableParameterfv(c.gc, GL_TEXTURE_COLOR_TABLE_SGI, GL_COLOR_TABLE_SCALE_SGI, scale);
    EXPECT_EQ(scale[2], 2.75f);
    rout_GetColorTableParameteriv(c.gc, GL_TEXTURE_COLOR_TABLE_SGI, GL_COLOR_TABLE_SCALE_SGI, v);
    EXPECT_EQ(v[2], 2) << "the integer form truncates";
    EXPECT_EQ(c.error(), GL_NO_ERROR);
}

struct ParameterErrorCase {
    const char* name;
    GLenum target;
    GLenum pname;
};

class GetColorTableParameterErrors : public ::testing::TestWithParam<ParameterErrorCase> {};

TEST_P(GetColorTableParameterErrors, InvalidEnumAndNothingWritten)
{
    Context c;
    GLint v[4] = {-3, -3, -3, -3};
    rout_GetColorTableParameteriv(c.gc, GetParam().target, GetParam().pname, v);
    EXPECT_EQ(c.error(), GL_INVALID_ENUM);
    EXPECT_EQ(v[0], -3);
}

// Scale belongs to the real table, so asking the proxy target for it is an enum error like an
// unknown target or name.
INSTANTIATE_TEST_SUITE_P(
    GetColorTableParameter, GetColorTableParameterErrors,
    ::testing::Values(ParameterErrorCase{"ProxyScale", GL_PROXY_TEXTURE_COLOR_TABLE_SGI, GL_COLOR_TABLE_SCALE_SGI},
                      ParameterErrorCase{"UnknownTarget", GL_TEXTURE_2D, GL_COLOR_TABLE_WIDTH_SGI},
                      ParameterErrorCase{"UnknownPname", GL_TEXTURE_COLOR_TABLE_SGI, GL_TEXTURE_WIDTH}),
    [](const auto& info) { return std::string(info.param.name); });

// Each failing check replaces the code of an earlier one.
struct TableReadCase {
    const char* name;
    GLenum target;
    GLenum format;
    GLenum type;
    GLenum error;
};

class GetColorTableChecks : public ::testing::TestWithParam<TableReadCase> {};

TEST_P(GetColorTableChecks, LastFailingCheckWins)
{
    const TableReadCase& t = GetParam();
    Context c;
    uint8_t table[1024];
    // The zeroed record holds a table of width 0; what lands in the array is not looked at, just
    // the error.
    rout_GetColorTable(c.gc, t.target, t.format, t.type, table);
    EXPECT_EQ(c.error(), t.error);
}

// The cases fix the order target, type, format. With GL_TEXTURE_2D and GL_RGBA as 3_3_2, the
// target's GL_INVALID_ENUM is replaced by the mismatch's GL_INVALID_OPERATION. With GL_COLOR_INDEX
// as 5_6_5, the mismatch is in turn replaced by the format's GL_INVALID_ENUM.
INSTANTIATE_TEST_SUITE_P(
    GetColorTable, GetColorTableChecks,
    ::testing::Values(TableReadCase{"Valid", GL_TEXTURE_COLOR_TABLE_SGI, GL_RGBA, GL_UNSIGNED_BYTE, GL_NO_ERROR},
                      TableReadCase{"Target", GL_TEXTURE_2D, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_ENUM},
                      TableReadCase{"TypeAgainstFormatAfterTarget", GL_TEXTURE_2D, GL_RGBA,
                                    GL_UNSIGNED_BYTE_3_3_2, GL_INVALID_OPERATION},
                      TableReadCase{"FormatAfterType", GL_TEXTURE_COLOR_TABLE_SGI, GL_COLOR_INDEX,
                                    GL_UNSIGNED_SHORT_5_6_5, GL_INVALID_ENUM},
                      TableReadCase{"Bitmap", GL_TEXTURE_COLOR_TABLE_SGI, GL_RGBA, GL_BITMAP, GL_INVALID_ENUM}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
