// Client array state: what the pointer setters, the client enables and
// InterleavedArrays leave in the record, and the stream format derived
// from it.
#include <gtest/gtest.h>

#include "arrays_fixture.h"

namespace {

using arraytest::ArraysTest;

// All zeros, since the tests compare addresses derived from this block and the shown assertions
// check no element values. Its 256 bytes are also the target for strides such as 40, which the
// tests only store and read back.
const float kData[64] = {};
// Entry 1 lies eight floats (32 bytes) past entry 0, so a lookup that ignores the list index gives
// a different address from one that follows it.
const void* const kList[2] = {kData, kData + 8};

// One setter call and the state it must leave in a fresh context. A rejected call expects codes 0,
// type bits 0 and which -1, which means that no array may have been written at all.
struct SetterCase {
    const char* name;
    // A plain function pointer, so a row's lambda cannot capture anything; whatever it needs must
    // come from gc or from constants of this file.
    void (*set)(GLContext*);
    uint32_t codes;     // streamTypeCodes afterwards (they start at 0)
    uint32_t typeBits;  // formatTypeBits afterwards
    int which;          // the ClientArray written (-1: none)
    // The stride the record ends up with, not the argument: a stride of 0 becomes the tight
    // element size, so three floats give 12 and three shorts give 6, while an explicit 40 stays
    // 40.
    int32_t stride;
    GLenum error;
};

class Setter : public ArraysTest, public ::testing::WithParamInterface<SetterCase> {};

// Runs the row's setter once and compares the whole of both derived words, not just the field of
// the array concerned, so a setter that disturbs a neighbouring array's bits fails too.
TEST_P(Setter, WritesCodesKeyBitsAndRecord)
{
    const SetterCase& c = GetParam();
    c.set(gc);
    const VertexArrayState& a = gc->vertexArray;
    EXPECT_EQ(a.streamTypeCodes, c.codes);
    EXPECT_EQ(a.formatTypeBits, c.typeBits);
    EXPECT_EQ(gc->bind.error, c.error);
    if (c.which >= 0) {
        EXPECT_EQ(a.clientArrays[c.which].stride, c.stride);
        EXPECT_EQ(arrayBase(&a, c.which, 0), reinterpret_cast<const uint8_t*>(kData));
    } else {
        // An erroneous call must leave every array as it started, so all pointers are checked and
        // not only that of the array the call named.
        for (const ClientArray& ca : a.clientArrays)
            EXPECT_EQ(ca.pointer, nullptr);
    }
}

// Turns the context into a colour-index one. The two flags are separate fields and must change
// together, and before the setter runs, because the colour and index setters derive stream codes
// only in their own mode.
void ci(GLContext* gc)
{
    gc->visual.rgbaMode = false;
    gc->visual.colorIndexMode = true;
}

// Each array has its own field in streamTypeCodes: vertex from bit 0, normal from 4, colour or
// index from 7, edge flag at 12, fog from 13, secondary colour from 15, and texture units 0 and 1
// from 20 and 25. Codes are written shifted, so four unsigned bytes of colour are 10 << 7 = 0x500.
// The same code 7 stands for two floats in the vertex and texture fields but for three floats in
// the secondary one.
INSTANTIATE_TEST_SUITE_P(
    Sim, Setter,
    ::testing::Values(
        SetterCase{"vertex_float3", [](GLContext* gc) { rinv_VertexPointer(gc, 3, GL_FLOAT, 0, kData); }, 8, 0,
                   kVertexArray, 12, 0},
        SetterCase{"vertex_float2_general", [](GLContext* gc) { rinv_VertexPointer(gc, 2, GL_FLOAT, 0, kData); }, 7,
                   0x1000, kVertexArray, 8, 0},
        SetterCase{"vertex_double3", [](GLContext* gc) { rinv_VertexPointer(gc, 3, GL_DOUBLE, 40, kData); }, 11, 0x1,
                   kVertexArray, 40, 0},
        SetterCase{"vertex_size5", [](GLContext* gc) { rinv_VertexPointer(gc, 5, GL_FLOAT, 0, kData); }, 0, 0, -1, 0,
                   GL_INVALID_VALUE},
        SetterCase{"vertex_negative_stride_before_type",
                   [](GLContext* gc) { rinv_VertexPointer(gc, 3, GL_UNSIGNED_BYTE, -4, kData); }, 0, 0, -1, 0,
                   GL_INVALID_VALUE},
        SetterCase{"vertex_ubyte", [](GLContext* gc) { rinv_VertexPointer(gc, 3, GL_UNSIGNED_BYTE, 0, kData); }, 0,
                   0, -1, 0, GL_INVALID_ENUM},
        SetterCase{"colour_ubyte4", [](GLContext* gc) { rinv_ColorPointer(gc, 4, GL_UNSIGNED_BYTE, 0, kData); },
                   10 << 7, 0x2, kColorArray, 4, 0},
        SetterCase{"colour_short3_general", [](GLContext* gc) { rinv_ColorPointer(gc, 3, GL_SHORT, 0, kData); },
                   3 << 7, 0x4000, kColorArray, 6, 0},
        SetterCase{"colour_in_colour_index_mode_stores_only",
                   [](GLContext* gc) {
                       // The mode has to change first: the pointer and its stride of 4 are then
                       // still recorded, but the code and type words stay 0.
                       ci(gc);
                       rinv_ColorPointer(gc, 4, GL_UNSIGNED_BYTE, 0, kData);
                   },
                   0, 0, kColorArray, 4, 0},
        SetterCase{"index_int", [](GLContext* gc) { ci(gc); rinv_IndexPointer(gc, GL_INT, 0, kData); }, 19 << 7,
                   0x4000, kIndexArray, 4, 0},
        SetterCase{"index_in_rgba_mode_stores_only", [](GLContext* gc) { rinv_IndexPointer(gc, GL_INT, 0, kData); },
                   0, 0, kIndexArray, 4, 0},
        SetterCase{"normal_short", [](GLContext* gc) { rinv_NormalPointer(gc, GL_SHORT, 0, kData); }, 2 << 4, 0x8000,
                   kNormalArray, 6, 0},
        SetterCase{"normal_ubyte", [](GLContext* gc) { rinv_NormalPointer(gc, GL_UNSIGNED_BYTE, 0, kData); }, 0, 0,
                   -1, 0, GL_INVALID_ENUM},
        SetterCase{"texture_unit1",
                   [](GLContext* gc) {
                       // Selects unit 1 directly in the record, so the setter writes
                       // kTexCoordArray1 and the field at bit 25 instead of unit 0's at bit 20.
                       gc->vertexArray.clientActiveTexture = 1;
                       rinv_TexCoordPointer(gc, 2, GL_FLOAT, 0, kData);
                   },
                   7u << 25, 0x80000, kTexCoordArray1, 8, 0},
        SetterCase{"texture_unit0_float4", [](GLContext* gc) { rinv_TexCoordPointer(gc, 4, GL_FLOAT, 0, kData); },
                   15u << 20, 0x20, kTexCoordArray0, 16, 0},
        SetterCase{"fog_double", [](GLContext* gc) { rinv_FogCoordPointer(gc, GL_DOUBLE, 0, kData); }, 2 << 13,
                   0x10000, kFogCoordArray, 8, 0},
        SetterCase{"secondary_float3", [](GLContext* gc) { rinv_SecondaryColorPointer(gc, 3, GL_FLOAT, 0, kData); },
                   7 << 15, 0x20000, kSecondaryColorArray, 12, 0},
        SetterCase{"edge_flag", [](GLContext* gc) { rinv_EdgeFlagPointer(gc, 0, kData); }, 1 << 12, 0x2000,
                   kEdgeFlagArray, 1, 0},
        SetterCase{"ext_negative_count",
                   [](GLContext* gc) { rinv_VertexPointerEXT(gc, 3, GL_FLOAT, 0, -1, kData); }, 0, 0, -1, 0,
                   GL_INVALID_VALUE},
        SetterCase{"first_error_sticks",
                   [](GLContext* gc) {
                       // Size 1 raises GL_INVALID_VALUE; the bad normal type after it would raise
                       // GL_INVALID_ENUM, but GL keeps the first error until it is read, so the
                       // row expects the former.
                       rinv_VertexPointer(gc, 1, GL_FLOAT, 0, kData);
                       rinv_NormalPointer(gc, GL_UNSIGNED_INT, 0, kData);
                   },
                   0, 0, -1, 0, GL_INVALID_VALUE}),
    immtest::ByName());

// A pointer list and a plain pointer exclude each other in the record: setting a list clears the
// pointer, and setting a pointer afterwards makes the list index irrelevant.
TEST_F(ArraysTest, PointerListKeepsItsStrideAndReadsThroughTheList)
{
    rinv_VertexPointerListIBM(gc, 3, GL_FLOAT, 0, const_cast<const void**>(kList), 4);
    const ClientArray& v = gc->vertexArray.clientArrays[kVertexArray];
    // Unlike the plain setter, which turns 0 into 12 for three floats, the list form keeps the 0
    // it was given.
    EXPECT_EQ(v.stride, 0);
    EXPECT_EQ(v.pointer, nullptr);
    EXPECT_EQ(arrayBase(&gc->vertexArray, kVertexArray, 1), reinterpret_cast<const uint8_t*>(kData + 8));
    rinv_VertexPointerEXT(gc, 3, GL_FLOAT, 0, 9, kData);
    EXPECT_EQ(v.count, 9);
    // Index 1 gave kData + 8 a moment ago; now it must give kData, which shows that the list no
    // longer takes part.
    EXPECT_EQ(arrayBase(&gc->vertexArray, kVertexArray, 1), reinterpret_cast<const uint8_t*>(kData));
}

// The format packs two texture floats (8 bytes), four colour bytes (4) and three vertex floats
// (12), hence the offsets 0, 8 and 12 and the common stride of 24.
TEST_F(ArraysTest, InterleavedSetsExactlyItsArrays)
{
    gc->vertexArray.formatEnableBits = 0x100000;  // outside every array: kept
    // Enabled beforehand so that the call has something to switch off: the normal array is not
    // part of the format and must be gone from the masks below.
    rinv_EnableClientState(gc, GL_NORMAL_ARRAY);
    rinv_InterleavedArrays(gc, GL_T2F_C4UB_V3F, 0, kData);
    const VertexArrayState& a = gc->vertexArray;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(kData);
    EXPECT_EQ(a.clientArrays[kTexCoordArray0].pointer, p);
    EXPECT_EQ(a.clientArrays[kColorArray].pointer, p + 8);
    EXPECT_EQ(a.clientArrays[kVertexArray].pointer, p + 12);
    for (int i : {kTexCoordArray0, kColorArray, kVertexArray})
        EXPECT_EQ(a.clientArrays[i].stride, 24);
    // 0x1 for vertex, 0x8 for colour and 0x80 for texture unit 0.
    EXPECT_EQ(a.clientArrayEnables, 0x89u);
    EXPECT_EQ(a.formatEnableBits, 0x145037u);
    // The full widths of the enabled fields: 0xF for vertex, 0xF80 for colour and 0x1F00000 for
    // texture unit 0. The normal field, bits 4 to 6, is empty.
    EXPECT_EQ(a.enabledStreamMask, 0x1F00F8Fu);
    EXPECT_EQ(formatKey(&a), 0x12u);
}

// The texture part of an interleaved format goes to the active client unit, so the enables hold
// 0x100 for unit 1 where unit 0 would give 0x80.
TEST_F(ArraysTest, InterleavedOnClientUnitOneAndErrors)
{
    gc->vertexArray.clientActiveTexture = 1;
    rinv_InterleavedArrays(gc, GL_T2F_C3F_V3F, 0, kData);
    EXPECT_EQ(gc->vertexArray.clientArrayEnables, 0x109u);
    // GL_V2F is the lowest of the consecutive interleaved format enums, so one below it is no
    // format. The call must fail before it changes any enable.
    rinv_InterleavedArrays(gc, GL_V2F - 1, 0, kData);
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(gc->vertexArray.clientArrayEnables, 0x109u);
}

// An enable is always remembered in clientArrayEnables, but it reaches the stream masks only if
// the visual can use the array.
TEST_F(ArraysTest, ClientEnablesFollowTheVisual)
{
    gc->visual.rgbaMode = false;
    gc->visual.colorIndexMode = true;
    rinv_EnableClientState(gc, GL_COLOR_ARRAY);
    EXPECT_EQ(gc->vertexArray.clientArrayEnables, 0x8u);
    // The two words are ORed so that one comparison shows both are still 0.
    EXPECT_EQ(gc->vertexArray.formatEnableBits | gc->vertexArray.enabledStreamMask, 0u);
    rinv_EnableClientState(gc, GL_INDEX_ARRAY);
    // The index array takes the same five bits, 7 to 11, that colour uses in an RGBA context; the
    // colour array enabled earlier adds nothing.
    EXPECT_EQ(gc->vertexArray.enabledStreamMask, 0xF80u);
    rinv_EnableClientState(gc, GL_TEXTURE_COORD_ARRAY + 0x100);
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_ENUM));
}

struct StreamCase {
    const char* name;
    bool rgba, lighting, twoSide;
    uint32_t format;
    int32_t dwords;
};

class StreamFormat : public ArraysTest, public ::testing::WithParamInterface<StreamCase> {};

// All rows set up and enable the same five arrays, so only the visual and the lighting state can
// make the format and size differ.
TEST_P(StreamFormat, FromTheEnabledArrays)
{
    const StreamCase& c = GetParam();
    gc->visual.rgbaMode = c.rgba;
    gc->visual.colorIndexMode = !c.rgba;
    gc->enable.lightEnables = c.lighting ? kLightLighting : 0;
    gc->light.lightModelTwoSide = c.twoSide;
    rinv_VertexPointer(gc, 3, GL_FLOAT, 0, kData);
    rinv_ColorPointer(gc, 4, GL_UNSIGNED_BYTE, 0, kData);
    rinv_IndexPointer(gc, GL_SHORT, 0, kData);
    rinv_TexCoordPointer(gc, 2, GL_FLOAT, 0, kData);
    rinv_NormalPointer(gc, GL_FLOAT, 0, kData);
    for (GLenum e : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_INDEX_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_NORMAL_ARRAY})
        rinv_EnableClientState(gc, e);
    EXPECT_EQ(_glComputeVtxStreamParameters(gc, &gc->vertexArray, drawStreams(&gc->vertexArray)), c.format);
    EXPECT_EQ(gc->vertexArray.vertexSizeDwords, c.dwords);
}

// The RGBA row's 9 dwords match three for position, one for packed colour, two for texture and
// three for the normal. The unlit index row has 4, one more than the position, although texture
// and normal arrays are enabled too; two-sided lighting adds one more.
INSTANTIATE_TEST_SUITE_P(Sim, StreamFormat,
                         ::testing::Values(StreamCase{"rgba", true, false, false, 0x70800C0E, 9},
                                           StreamCase{"index_two_sided_lit", false, true, true, 0x28000E, 5},
                                           StreamCase{"index_unlit", false, false, false, 0x80000E, 4}),
                         immtest::ByName());

// Errors are cleared between steps because the first one would otherwise hide those that follow.
// The lock of 2, 5 succeeds after the rejected one, and unlocking twice is an error.
TEST_F(ArraysTest, LockAndClientUnitErrors)
{
    out_LockArraysEXT(gc, 0, 0);
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_VALUE));
    gc->bind.error = 0;
    out_LockArraysEXT(gc, 2, 5);
    out_UnlockArraysEXT(gc);
    EXPECT_EQ(gc->bind.error, 0u);
    out_UnlockArraysEXT(gc);
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_OPERATION));
    // Unlocking ends the lock but leaves its first index in the record.
    EXPECT_EQ(gc->vertexArray.lockFirst, 2);
    gc->bind.error = 0;
    out_ClientActiveTextureARB(gc, GL_TEXTURE2_ARB);
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_ENUM));
}

// --- the Get rows ------------------------------------------------------------

struct GetCase {
    const char* name;
    GLenum pname;
    GLint want;
};

// Gives the arrays largely different sizes, types, strides and counts, so that a query answered
// from the wrong array tends to show up as a wrong number.
class ArrayGet : public ArraysTest, public ::testing::WithParamInterface<GetCase> {
protected:
    void SetUp() override
    {
        ArraysTest::SetUp();
        rinv_VertexPointerEXT(gc, 2, GL_SHORT, 12, 7, kData);
        rinv_NormalPointer(gc, GL_BYTE, 9, kData);
        rinv_ColorPointer(gc, 3, GL_UNSIGNED_BYTE, 0, kData);
        rinv_IndexPointerEXT(gc, GL_INT, 16, 5, kData);
        rinv_EdgeFlagPointer(gc, 3, kData);
        rinv_FogCoordPointer(gc, GL_DOUBLE, 24, kData);
        rinv_SecondaryColorPointerListIBM(gc, 3, GL_UNSIGNED_SHORT, 10, const_cast<const void**>(kList), 20);
        // Must come before the texture setter, which writes the active client unit; unit 0 thereby
        // keeps its initial values for the last test.
        out_ClientActiveTextureARB(gc, GL_TEXTURE1_ARB);
        rinv_TexCoordPointerEXT(gc, 1, GL_DOUBLE, 40, 11, kData);
        out_LockArraysEXT(gc, 2, 9);
        // A fatal failure in SetUp keeps the test body from running, so no query is judged against
        // a half-made state.
        ASSERT_EQ(gc->bind.error, 0u);
    }
};

TEST_P(ArrayGet, AnswersWhatTheSettersLeft)
{
    // No row wants -1, so a query that writes nothing fails even where the expected answer is 0.
    GLint v = -1;
    out_GetIntegerv(gc, GetParam().pname, &v);
    EXPECT_EQ(gc->bind.error, 0u);
    EXPECT_EQ(v, GetParam().want);
}

// The colour stride is answered as 0, the value passed in, not as the tight element size the
// record works with. Counts exist only through the EXT setters, so the normal array, set by the
// plain one, still reports 0.
INSTANTIATE_TEST_SUITE_P(
    Sim, ArrayGet,
    ::testing::Values(GetCase{"vertex_size", GL_VERTEX_ARRAY_SIZE, 2},
                      GetCase{"vertex_type", GL_VERTEX_ARRAY_TYPE, GL_SHORT},
                      GetCase{"vertex_stride", GL_VERTEX_ARRAY_STRIDE, 12},
                      GetCase{"vertex_count", GL_VERTEX_ARRAY_COUNT_EXT, 7},
                      GetCase{"normal_type", GL_NORMAL_ARRAY_TYPE, GL_BYTE},
                      GetCase{"normal_count_untouched_by_plain_setter", GL_NORMAL_ARRAY_COUNT_EXT, 0},
                      GetCase{"color_size", GL_COLOR_ARRAY_SIZE, 3},
                      GetCase{"color_stride_as_given", GL_COLOR_ARRAY_STRIDE, 0},
                      GetCase{"index_type", GL_INDEX_ARRAY_TYPE, GL_INT},
                      GetCase{"index_count", GL_INDEX_ARRAY_COUNT_EXT, 5},
                      GetCase{"edge_flag_stride", GL_EDGE_FLAG_ARRAY_STRIDE, 3},
                      GetCase{"fog_type", GL_FOG_COORDINATE_ARRAY_TYPE_EXT, GL_DOUBLE},
                      GetCase{"secondary_type", GL_SECONDARY_COLOR_ARRAY_TYPE_EXT, GL_UNSIGNED_SHORT},
                      GetCase{"secondary_stride", GL_SECONDARY_COLOR_ARRAY_STRIDE_EXT, 10},
                      GetCase{"secondary_list_stride", GL_SECONDARY_COLOR_ARRAY_LIST_STRIDE_IBM, 20},
                      GetCase{"vertex_list_stride", GL_VERTEX_ARRAY_LIST_STRIDE_IBM, 0},
                      GetCase{"client_unit", GL_CLIENT_ACTIVE_TEXTURE_ARB, GL_TEXTURE1_ARB},
                      GetCase{"client_unit_tex_size", GL_TEXTURE_COORD_ARRAY_SIZE, 1},
                      GetCase{"client_unit_tex_type", GL_TEXTURE_COORD_ARRAY_TYPE, GL_DOUBLE},
                      GetCase{"client_unit_tex_stride", GL_TEXTURE_COORD_ARRAY_STRIDE, 40},
                      GetCase{"client_unit_tex_count", GL_TEXTURE_COORD_ARRAY_COUNT_EXT, 11},
                      GetCase{"lock_first", GL_ARRAY_ELEMENT_LOCK_FIRST_EXT, 2},
                      GetCase{"lock_count", GL_ARRAY_ELEMENT_LOCK_COUNT_EXT, 9}),
    immtest::ByName());

// Shares the fixture's SetUp but has no row of its own, so it must not call GetParam. Back on unit
// 0, the queries return the initial size 4, GL_FLOAT and count 0 instead of unit 1's 1, GL_DOUBLE
// and 11.
TEST_F(ArrayGet, TextureRowsFollowTheClientUnit)
{
    out_ClientActiveTextureARB(gc, GL_TEXTURE0_ARB);
    GLint v[3] = {};
    out_GetIntegerv(gc, GL_TEXTURE_COORD_ARRAY_SIZE, &v[0]);
    out_GetIntegerv(gc, GL_TEXTURE_COORD_ARRAY_TYPE, &v[1]);
    out_GetIntegerv(gc, GL_TEXTURE_COORD_ARRAY_COUNT_EXT, &v[2]);
    EXPECT_EQ(v[0], 4);
    EXPECT_EQ(v[1], GL_FLOAT);
    EXPECT_EQ(v[2], 0);
}

}  // namespace
