// A context for display-list tests: the state fixture's context with its
// nine proc tables built from the templates (render variant 0 active),
// current in the main thread, with its own list name space.  Include gtest
// before this header.
#pragma once

#include "state/state_fixture.h"

#include "core/proc_tables.h"
#include "core/thread_state.h"
#include "dlist/list_items.h"
#include "dlist/name_space.h"
#include "proc_functions.h"

#include <string>
#include <vector>

namespace listtest {

class ListTest : public statetest::StateTest {
protected:
    void SetUp() override
    {
        StateTest::SetUp();
        makeContext(visualSetup);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(_glCreateProcTables(gc));
        kxCompleteProcTables(gc);
        ProcTableSet& t = gc->tables;
        gc->header.procs = t.specialistProcs = t.executeTable = t.renderProcs[0];
        gc->tables.executeTableCell = &gc->tables.executeTable;
        publishedProcs = gc->header.procs;
        _glInitListState(gc);
        gc->list.listSharedState = _glCreateListSharedState(gc);
        ASSERT_NE(gc->list.listSharedState, nullptr);
        glCurrentGC = gc;
    }

    void TearDown() override
    {
        glCurrentGC = nullptr;
        if (gc) {
            _glFreeListState(gc);
            _glFreeProcTables(gc);
        }
        StateTest::TearDown();
    }

    ProcTable* procs() const { return gc->header.procs; }
    GLenum takeError()
    {
        GLenum e = gc->bind.error;
        gc->bind.error = GL_NO_ERROR;
        return e;
    }
    ListSharedState* names() const { return gc->list.listSharedState; }

    // The visual the context and its tables are made for (set before SetUp).
    statetest::VisualSetup visualSetup{};
};

// Test names of case tables whose rows carry a `name`.
struct ByName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& info) const
    {
        return info.param.name;
    }
};

}  // namespace listtest
