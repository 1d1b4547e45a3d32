// The list name space: names handed out, used and given back, the hash of
// lists, the blocks of a list and the optimiser settings from the
// environment.
#include <gtest/gtest.h>

#include "dlist/dlist_fixture.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace listtest {
namespace {

// One step of a script on a fresh name space: GenLists(a) answers
// `expected`, DeleteLists(a, b), or a compiled (empty) list a.
struct Step {
    // For Gen, a is the count and expected the first name returned, 0 when none is handed out. For
    // Delete, a is the first name and b the count. Compile uses a alone as the list's name.
    enum Kind { Gen, Delete, Compile } kind;
    GLint a;
    GLint b;
    GLuint expected;
};

struct NamesCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<GLuint> inUse;      // IsList true
    std::vector<GLuint> notInUse;   // IsList false
    // Taken once, after the whole script has run, so a case can expect one error at most.
    GLenum error;
};

// Ranges are consecutive names. In GenTooLargeForGapGoesToEnd, names 1 to 9 are taken and 3 to 5
// given back; a request for 4 does not fit the gap of 3 and starts at 10, where a request for 3
// would have got 3 again. A gap below the first range is not refilled: with 1 to 4 given back out
// of 1 to 10, the next request gets 11.
const NamesCase kNamesCases[] = {
    {"GenZeroGivesNothing", {{Step::Gen, 0, 0, 0}}, {}, {0, 1}, GL_NO_ERROR},
    {"GenNegativeIsInvalid", {{Step::Gen, -1, 0, 0}}, {}, {1}, GL_INVALID_VALUE},
    {"FirstGenStartsAtOne", {{Step::Gen, 5, 0, 1}, {Step::Gen, 5, 0, 6}}, {1, 5, 6, 10}, {0, 11}, GL_NO_ERROR},
    {"GenFillsGapAndMerges",
     {{Step::Gen, 9, 0, 1}, {Step::Delete, 3, 3, 0}, {Step::Gen, 3, 0, 3}},
     {1, 2, 3, 4, 5, 6, 9},
     {10},
     GL_NO_ERROR},
    {"GenTooLargeForGapGoesToEnd",
     {{Step::Gen, 9, 0, 1}, {Step::Delete, 3, 3, 0}, {Step::Gen, 4, 0, 10}},
     {1, 2, 6, 9, 10, 13},
     {3, 4, 5, 14},
     GL_NO_ERROR},
    {"NamesBelowFirstRangeStayUnused",
     {{Step::Gen, 10, 0, 1}, {Step::Delete, 1, 4, 0}, {Step::Gen, 2, 0, 11}},
     {5, 10, 11, 12},
     {1, 4, 13},
     GL_NO_ERROR},
    {"DeleteSplitsRange", {{Step::Gen, 10, 0, 1}, {Step::Delete, 4, 2, 0}}, {3, 6, 10}, {4, 5}, GL_NO_ERROR},
    {"DeleteWholeRanges", {{Step::Gen, 4, 0, 1}, {Step::Delete, 0, 100, 0}}, {}, {1, 4}, GL_NO_ERROR},
    {"DeleteNegativeIsInvalid", {{Step::Gen, 2, 0, 1}, {Step::Delete, 1, -1, 0}}, {1, 2}, {}, GL_INVALID_VALUE},
    {"DeleteAcrossTwoRanges",
     {{Step::Gen, 9, 0, 1}, {Step::Delete, 4, 2, 0}, {Step::Delete, 3, 5, 0}},
     {1, 2, 8, 9},
     {3, 6, 7},
     GL_NO_ERROR},
    {"EndListMarksBeforeFirstRange", {{Step::Gen, 3, 0, 1}, {Step::Compile, 20, 0, 0}, {Step::Gen, 2, 0, 4}},
     {1, 4, 5, 20},
     {6, 19, 21},
     GL_NO_ERROR},
    {"EndListJoinsNeighbours",
     {{Step::Gen, 3, 0, 1}, {Step::Compile, 5, 0, 0}, {Step::Compile, 4, 0, 0}, {Step::Gen, 1, 0, 6}},
     {1, 4, 5, 6},
     {7},
     GL_NO_ERROR},
    {"EndListOfNameInUseAddsNothing", {{Step::Gen, 3, 0, 1}, {Step::Compile, 2, 0, 0}, {Step::Gen, 1, 0, 4}},
     {1, 2, 3, 4},
     {5},
     GL_NO_ERROR},
};

class NamesTest : public ListTest, public ::testing::WithParamInterface<NamesCase> {};

TEST_P(NamesTest, HandsOutAndGivesBackNames)
{
    const NamesCase& c = GetParam();
    for (const Step& s : c.steps) {
        switch (s.kind) {
        case Step::Gen: EXPECT_EQ(out_GenLists(gc, s.a), s.expected) << "GenLists(" << s.a << ")"; break;
        case Step::Delete: out_DeleteLists(gc, GLuint(s.a), s.b); break;
        // A list with no calls in it still makes its name used, which is all these scripts need.
        case Step::Compile:
            out_NewList(gc, GLuint(s.a), GL_COMPILE);
            out_EndList(gc);
            break;
        }
    }
    EXPECT_EQ(takeError(), c.error);
    for (GLuint n : c.inUse)
        EXPECT_TRUE(out_IsList(gc, n)) << n;
    for (GLuint n : c.notInUse)
        EXPECT_FALSE(out_IsList(gc, n)) << n;
}

INSTANTIATE_TEST_SUITE_P(Scripts, NamesTest, ::testing::ValuesIn(kNamesCases), ByName());

// The ranges stay sorted, apart and non-empty, whatever order names come
// and go in: random operations against a set of names, fixed seeds.
TEST_F(ListTest, RangesFollowAModelOfUsedNames)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::srand(seed);
        // Indexed by name. The highest name a step can touch is 150 + 8 - 1 = 157, so 200 entries
        // keep every write in bounds and leave a tail of names that must stay unused.
        std::vector<bool> used(200, false);
        for (int i = 0; i < 300; ++i) {
            const GLuint name = 1 + GLuint(std::rand() % 150);
            const GLsizei count = 1 + std::rand() % 8;
            if (std::rand() % 3 == 0) {
                // The run may cover names that are not in use; deleting those is expected to
                // change nothing, so the model clears the whole run without looking.
                out_DeleteLists(gc, name, count);
                for (GLsizei k = 0; k < count; ++k)
                    used[name + GLuint(k)] = false;
            } else {
                out_NewList(gc, name, GL_COMPILE);
                out_EndList(gc);
                used[name] = true;
            }
        }
        // One past the last name of the range before. The strict comparison rejects touching
        // ranges as well as overlapping ones: after first 1 and count 3 this is 4, so a range
        // starting at 4 should have been merged, while one starting at 5 is apart. Starting from 0
        // also keeps name 0 out of the first range.
        GLuint previousEnd = 0;
        for (const ListNameRange* r = names()->usedRanges; r; r = r->next) {
            ASSERT_GT(r->count, 0u);
            ASSERT_GT(r->first, previousEnd) << "ranges overlap or touch";
            previousEnd = r->first + r->count;
        }
        for (GLuint n = 0; n < used.size(); ++n)
            ASSERT_EQ(out_IsList(gc, n) == GL_TRUE, bool(used[n])) << "seed " << seed << " name " << n;
        // Gives back names 0 to 999, so that the next seed begins with no names used, as its new
        // model does.
        out_DeleteLists(gc, 0, 1000);
    }
}

TEST_F(ListTest, HashGrowsWhenAChainPassesEightLists)
{
    // The names 1, 1025, 2049 and so on are all 1 under the mask 1023, so they crowd one bucket.
    // Eight are tolerated; the ninth brings the mask to 4095.
    for (GLuint k = 0; k < 9; ++k) {
        out_NewList(gc, 1 + 1024 * k, GL_COMPILE);
        out_EndList(gc);
        EXPECT_EQ(names()->bucketMask, k < 8 ? 1023u : 4095u) << "after list " << k;
    }
    // Growing the table must not lose lists already in it, while 9217, which has the same low bits
    // but was never compiled, must not be found.
    for (GLuint k = 0; k < 9; ++k)
        EXPECT_NE(kxFindList(names(), 1 + 1024 * k), nullptr) << k;
    EXPECT_EQ(kxFindList(names(), 1 + 1024 * 9), nullptr);
}

TEST_F(ListTest, RoomBeyondABlockTakesWholeUnits)
{
    out_NewList(gc, 3, GL_COMPILE);
    ListBlock* first = gc->list.currentList->currentBlock;
    EXPECT_EQ(first->capacity, 16368u);
    _glMakeSpaceInList(gc, 84);
    EXPECT_EQ(gc->list.currentList->currentBlock, first) << "room enough: same block";
    // 20000 is more than the 16368 a first block holds, so the new block gets two units, 2 * 16368
    // = 32736. It is chained behind the first, and writing goes on at its first item.
    _glMakeSpaceInList(gc, 20000);
    ListBlock* second = gc->list.currentList->currentBlock;
    ASSERT_NE(second, first);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(second->capacity, 32736u);
    EXPECT_EQ(gc->list.listWritePointer, second->items());
    out_EndList(gc);
}

TEST_F(ListTest, BlocksThatCannotBeHadEndTheList)
{
    out_NewList(gc, 3, GL_COMPILE);
    ASSERT_EQ(procs(), gc->tables.compileProcs);
    _glMakeSpaceInList(gc, 0x7ffffff0);  // more than any block may hold
    // The failure closes the list without EndList: the context goes back to its render procs, the
    // name still counts as used, and no GL error is left.
    EXPECT_EQ(gc->list.currentList, nullptr);
    EXPECT_EQ(procs(), gc->tables.renderProcs[0]);
    EXPECT_TRUE(out_IsList(gc, 3));
    EXPECT_EQ(takeError(), GL_NO_ERROR);
}

TEST_F(ListTest, SharedNameSpaceOutlivesOneUser)
{
    out_NewList(gc, 7, GL_COMPILE);
    out_EndList(gc);
    GLContext other{};
    other.beginEnd.beginEndWord = -1;  // outside Begin/End, as context set-up leaves it
    other.list.listSharedState = _glShareListSharedState(gc);
    EXPECT_EQ(names()->shareCount, 2);
    // With only 7 in use, the two names are 8 and 9. Name 9 is looked up through the first context
    // below, after this one has gone.
    EXPECT_EQ(out_GenLists(&other, 2), 8u) << "names of the other context are shared";
    // Drops this context's share only: its pointer is cleared and the count falls from 2 to 1,
    // leaving the lists in place for the remaining user.
    _glFreeListState(&other);
    EXPECT_EQ(other.list.listSharedState, nullptr);
    EXPECT_EQ(names()->shareCount, 1);
    EXPECT_NE(kxFindList(names(), 7), nullptr);
    EXPECT_TRUE(out_IsList(gc, 9));
}

struct OptionCase {
    const char* name;
    const char* variable;
    const char* value;
    size_t offset;  // of the 32-bit field in ListOptions
    // The field's raw bits, whatever its type: -1 is written 0xffffffff, and the float 1.0 is
    // 0x3f800000.
    uint32_t expected;
};

#define KX_OPTION(f) offsetof(ListOptions, f)
// Values out of range are either raised to a limit or replaced by the default. A maximum box of
// 100 becomes 400, twice the default minimum of 200, whereas a tree level of 21 falls back to 14
// although 20 is accepted.
const OptionCase kOptionCases[] = {
    {"LevelFourWithMask", "_OGL_DL_OPT_LVL", "4,ff", KX_OPTION(optMask), 0xff},
    {"LevelFourWithoutMask", "_OGL_DL_OPT_LVL", "4", KX_OPTION(optMask), 0xffff},
    {"LevelTwo", "_OGL_DL_OPT_LVL", "2", KX_OPTION(optMask), 0xff},
    {"UnknownLevel", "_OGL_DL_OPT_LVL", "7", KX_OPTION(optMask), 0},
    {"MaxBoxNegativeStays", "_OGL_MAX_BBOX_VERTS", "-1", KX_OPTION(maxBBoxVerts), 0xffffffff},
    {"MaxBoxAtLeastTwiceMin", "_OGL_MAX_BBOX_VERTS", "100", KX_OPTION(maxBBoxVerts), 400},
    {"MinBoxAtLeast32", "_OGL_MIN_BBOX_VERTS", "5", KX_OPTION(minBBoxVerts), 32},
    {"TreePrimsBelowOne", "_OGL_MIN_BTREE_PRIMS", "0", KX_OPTION(minBTreePrims), 1000},
    {"TreeLevelOutOfRange", "_OGL_MAX_BTREE_LEVEL", "21", KX_OPTION(maxBTreeLevel), 14},
    {"TreeLevelInRange", "_OGL_MAX_BTREE_LEVEL", "20", KX_OPTION(maxBTreeLevel), 20},
    {"BeginEndVertsNegative", "_OGL_BE_TO_DA_VERTS", "-4", KX_OPTION(beToDAVerts), 0},
    {"ColorCompressPresent", "_OGL_ENABLE_COLOR_COMPRESS", "", KX_OPTION(colorCompress), 1},
    {"GuardFactorOff", "_OGL_DISABLE_VIEWPORT_SCISSOR", "", KX_OPTION(guardFactor), 0x3f800000},
};
#undef KX_OPTION

class OptionsTest : public ListTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionsTest, ReadFromTheEnvironment)
{
    const OptionCase& c = GetParam();
    ASSERT_EQ(setenv(c.variable, c.value, 1), 0);
    // Sets the list state up again, now with the variable present; it is unset straight afterwards
    // so that later tests in this process do not see it.
    _glInitListState(gc);
    unsetenv(c.variable);
    uint32_t value;
    // Copying four bytes lets one check serve integer and float fields without reading a float
    // through an integer pointer.
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&gc->list.listOptions) + c.offset, 4);
    EXPECT_EQ(value, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Variables, OptionsTest, ::testing::ValuesIn(kOptionCases), ByName());

// Several expected values in the table above rest on these defaults, so a change here has to be
// carried over there.
TEST_F(ListTest, OptionDefaults)
{
    const ListOptions& o = gc->list.listOptions;
    EXPECT_EQ(o.optMask, 0xffffu);
    EXPECT_EQ(o.minBBoxVerts, 200);
    EXPECT_EQ(o.maxBBoxVerts, 576u);
    EXPECT_EQ(o.guardFactor, 1.15f);
    EXPECT_EQ(o.minBTreePrims, 1000);
    EXPECT_EQ(o.maxBTreeLevel, 14);
    EXPECT_EQ(o.beToDAVerts, 3);
    EXPECT_EQ(o.colorCompress, 0);
}

}  // namespace
}  // namespace listtest
