// The exported entry points, the host dispatch tables and the thread cells.
#include <gtest/gtest.h>

#include "core/entry_points.h"
#include "core/stubs.h"
#include "core/thread_state.h"
#include "support/context_fixture.h"
#include "support/test_host.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// One record serves the whole file. The thread test writes it on another thread and reads it after
// join(), so it needs no lock. A test that counts calls must first reset it.
struct Calls {
    GLContext* gc = nullptr;
    GLenum op = 0;
    GLfloat value = 0;
    GLenum mode = 0;
    int accum = 0, begin = 0, getError = 0;
} calls;

void recordAccum(GLContext* gc, GLenum op, GLfloat value)
{
    calls.gc = gc;
    calls.op = op;
    calls.value = value;
    ++calls.accum;
}
void recordBegin(GLenum mode)
{
    calls.mode = mode;
    ++calls.begin;
}
GLenum answerError(GLContext* gc)
{
    calls.gc = gc;
    ++calls.getError;
    return GL_STACK_OVERFLOW;
}

ProcTable recordingTable()
{
    ProcTable t;
    // Slots not replaced below keep their no-op functions, so an entry point that picks a wrong
    // slot shows up as a missing count.
    std::memcpy(&t, &_noopProcTable, sizeof t);
    t.Accum = recordAccum;
    t.Begin = recordBegin;
    t.GetError = answerError;
    return t;
}

TEST(EntryPoints, MainFormsCallTheirSlotWithTheContextFirst)
{
    auto gc = makeBareContext();
    ProcTable t = recordingTable();
    calls = {};
    // The plain entry points take their table from pMainPipeProcs and their context from
    // glCurrentGC, so these two globals are all the binding they need.
    pMainPipeProcs = &t;
    glCurrentGC = gc.get();
    iglAccum(GL_ACCUM, 0.5f);
    EXPECT_EQ(iglGetError(), GLenum(GL_STACK_OVERFLOW));
    glCurrentGC = nullptr;
    iglBegin(GL_QUADS);  // an APIENTRY slot does not read the context
    // The table lives on this test's stack, so the global must not keep pointing to it.
    pMainPipeProcs = nullptr;

    EXPECT_EQ(calls.accum, 1);
    EXPECT_EQ(calls.op, GLenum(GL_ACCUM));
    EXPECT_EQ(calls.value, 0.5f);
    EXPECT_EQ(calls.gc, gc.get());
    EXPECT_EQ(calls.begin, 1);
    EXPECT_EQ(calls.mode, GLenum(GL_QUADS));
}

TEST(EntryPoints, ThreadFormsUseTheCallingThreadsRecord)
{
    testhost::reset();
    auto gc = makeBareContext();
    ProcTable t = recordingTable();
    calls = {};
    KorvexGetTSD(nullptr, nullptr, nullptr);  // this thread becomes (or is) the main thread
    // The lambda borrows gc and t by reference, and the join() closing this statement keeps them
    // alive long enough. A failed ASSERT_* inside leaves the lambda, not the test.
    std::thread([&] {
        GLContext** cell = nullptr;
        ProcTable** procCell = nullptr;
        void** dispatch = nullptr;
        ThreadState* ts = KorvexGetTSD(&cell, &procCell, &dispatch);
        ASSERT_NE(ts, nullptr);
        EXPECT_EQ(cell, &ts->currentContext);
        EXPECT_EQ(procCell, &ts->currentProcs);
        EXPECT_EQ(dispatch, ts->threadDispatch);
        *cell = gc.get();
        *procCell = &t;
        // This must follow the two stores, because what is installed depends on them: the thread's
        // table while bound, null after both cells are cleared.
        KorvexSetTSD(ts);
        iglAccum_TS(GL_LOAD, 2.0f);
        iglBegin_TS(GL_LINES);
        EXPECT_EQ(KorvexGetCurrentContext(), gc.get());
        // Asking again finds the same record and table.
        EXPECT_EQ(KorvexGetTSD(nullptr, nullptr, nullptr), ts);
        *cell = nullptr;
        *procCell = nullptr;
        KorvexSetTSD(ts);
    }).join();
    EXPECT_EQ(calls.accum, 1);
    EXPECT_EQ(calls.gc, gc.get());
    EXPECT_EQ(calls.mode, GLenum(GL_LINES));
    // There is one install for each of the two KorvexSetTSD calls; KorvexGetTSD adds none.
    ASSERT_EQ(testhost::dispatchInstalls.size(), 2u);
    EXPECT_NE(testhost::dispatchInstalls[0], nullptr);  // bound: the thread's table
    EXPECT_EQ(testhost::dispatchInstalls[1], nullptr);  // unbound: none
    EXPECT_EQ(testhost::multithreadChecks, 2);
}

TEST(EntryPoints, MainThreadInstallsItsTableOnlyWhileBound)
{
    testhost::reset();
    void** dispatch = nullptr;
    // The main thread has no ThreadState, hence the null answer, yet it does have a dispatch
    // table. When this test runs alone, this call is what makes the thread the main one.
    EXPECT_EQ(KorvexGetTSD(nullptr, nullptr, &dispatch), nullptr);
    ASSERT_NE(dispatch, nullptr);
    // pMainPipeProcs is null here, which counts as unbound; the same call with &t in place
    // installs the table.
    KorvexSetTSD(nullptr);
    ProcTable t = recordingTable();
    pMainPipeProcs = &t;
    KorvexSetTSD(nullptr);
    pMainPipeProcs = nullptr;
    ASSERT_EQ(testhost::dispatchInstalls.size(), 2u);
    EXPECT_EQ(testhost::dispatchInstalls[0], nullptr);
    EXPECT_EQ(testhost::dispatchInstalls[1], static_cast<void*>(dispatch));
    void** again = nullptr;
    KorvexGetTSD(nullptr, nullptr, &again);
    EXPECT_EQ(again, dispatch);
}

TEST(DispatchTable, OffsetsHoldTheirEntryPoints)
{
    testhost::reset();
    testhost::dispatchTableSize = 700;
    void** main = korvexInitAPI();
    void** ts = korvexInitAPI_TS();
    auto fn = [](auto f) { return reinterpret_cast<void*>(f); };

    EXPECT_EQ(main[7], fn(&iglBegin));
    EXPECT_EQ(main[43], fn(&iglEnd));
    EXPECT_EQ(main[213], fn(&iglAccum));
    EXPECT_EQ(main[414], fn(&iglNoop));
    EXPECT_EQ(main[573], fn(&iglDrawElementsQUVA));
    EXPECT_EQ(main[621], fn(&iglFilterQualityQUVA));
    EXPECT_EQ(main[699], fn(&iglNoop));
    // Some functions sit at two offsets, and both must hold the same pointer.
    EXPECT_EQ(main[322], main[439]);
    EXPECT_EQ(main[322], fn(&iglAreTexturesResident));
    EXPECT_EQ(main[328], fn(&iglGenTextures));
    EXPECT_EQ(main[440], fn(&iglGenTextures));
    EXPECT_EQ(main[441], fn(&iglIsTexture));
    EXPECT_EQ(ts[7], fn(&iglBegin_TS));
    EXPECT_EQ(ts[441], fn(&iglIsTexture_TS));

    // No stray: a main table holds only plain entry points and iglNoop, a
    // thread table only _TS entry points and iglNoop; RenderPrimsHP nowhere.
    int noops = 0;
    for (int i = 0; i < 700; ++i) {
        noops += main[i] == fn(&iglNoop);
        EXPECT_NE(main[i], fn(&iglRenderPrimsHP));
        EXPECT_NE(ts[i], fn(&iglRenderPrimsHP_TS));
    }
    // The terms add up to 499 filled slots, which leaves 201 of the 700 with iglNoop.
    EXPECT_EQ(noops, 700 - (414 + 3 + 6 + 3 + 5 + 7 + 61));
    free(main);
    free(ts);
}

// Every offset the host gives a GL function holds that function's entry
// point, in both kinds of table, against the host's own list of offsets.
struct OffsetRow {
    int offset;
    const char* name;
    void* plain;
    void* threadSafe;
};

// Each KX_DISPATCH_OFFSET line of the included list becomes a row: igl is pasted before the name,
// _TS after it for the thread form, and the name is kept as text for messages. A name lacking
// either function does not compile.
const OffsetRow kHostOffsets[] = {
#define KX_DISPATCH_OFFSET(off, name) \
    {off, #name, reinterpret_cast<void*>(&igl##name), reinterpret_cast<void*>(&igl##name##_TS)},
#include "support/dispatch_offsets.def"
};

TEST(DispatchTable, EveryHostOffsetHoldsItsFunctionsEntryPoint)
{
    testhost::reset();
    testhost::dispatchTableSize = 700;
    void** main = korvexInitAPI();
    void** ts = korvexInitAPI_TS();
    // Marks the offsets the list names, so that the second loop can demand iglNoop in the others.
    std::vector<bool> stored(700);
    for (const OffsetRow& r : kHostOffsets) {
        EXPECT_EQ(main[r.offset], r.plain) << r.offset << " " << r.name;
        EXPECT_EQ(ts[r.offset], r.threadSafe) << r.offset << " " << r.name;
        stored[size_t(r.offset)] = true;
    }
    for (int i = 0; i < 700; ++i) {
        if (!stored[size_t(i)]) {
            EXPECT_EQ(main[i], reinterpret_cast<void*>(&iglNoop)) << i;
        }
    }
    // This counts distinct offsets, since a repeated row marks the same slot again.
    EXPECT_EQ(std::count(stored.begin(), stored.end(), true), 499);
    free(main);
    free(ts);
}

TEST(DispatchTable, AnUnusableSizeStillGivesAWholeTable)
{
    testhost::dispatchTableSize = 0;
    void** t = korvexInitAPI();
    ASSERT_NE(t, nullptr);
    // 621 is the highest offset with a named function, so finding it filled shows that the table
    // was not sized from the 0.
    EXPECT_EQ(t[621], reinterpret_cast<void*>(&iglFilterQualityQUVA));
    free(t);
    // The setting is shared with the other tests, so a usable size is left behind.
    testhost::dispatchTableSize = 1024;
}

TEST(DispatchTable, NoopEntryIgnoresItsArgumentsAndAnswersZero)
{
    // A slot is called with whatever signature its GL function has, so iglNoop is tried here with
    // integer, floating-point and pointer arguments.
    auto any = reinterpret_cast<int (*)(int, double, const void*)>(reinterpret_cast<void (*)()>(&iglNoop));
    EXPECT_EQ(any(7, 2.5, "x"), 0);
}

TEST(Registration, SixtyOneNamesAtTheirOffsetsEveryTime)
{
    testhost::reset();
    __driRegisterExtensions();
    __driRegisterExtensions();
    ASSERT_EQ(testhost::entrypoints.size(), 122u);
    for (unsigned i = 0; i < 61; ++i) {
        // Indices 0 to 60 map to offsets 561 to 621; index 12, for example, is 573, the slot of
        // iglDrawElementsQUVA in the dispatch table.
        EXPECT_EQ(testhost::entrypoints[i].second, 561 + i);
        EXPECT_EQ(testhost::entrypoints[i], testhost::entrypoints[61 + i]);
    }
    EXPECT_EQ(testhost::entrypoints[0].first, "glClipBoundingBoxIBM");
    EXPECT_EQ(testhost::entrypoints[12].first, "glDrawElementsQUVA");
    EXPECT_EQ(testhost::entrypoints[60].first, "glFilterQualityQUVA");
    // All of them as the host's list has them.
    using Names = std::vector<std::pair<std::string, unsigned>>;
    Names announced;
    for (const OffsetRow& r : kHostOffsets)
        if (r.offset >= 561)
            announced.emplace_back(std::string("gl") + r.name, unsigned(r.offset));
    // Takes the first registration alone. The vectors are compared element by element, so the
    // order of the names counts as well.
    const Names first(testhost::entrypoints.begin(), testhost::entrypoints.begin() + 61);
    EXPECT_EQ(first, announced);
}

}  // namespace
